// Opening and saving a generated 1,000-slide project file, as the editor does: read the file into a
// document, fill the project (slides, times, header, orphan clips), then build the document to save
// and write it through a temporary file. Goal: under 1 s each. Also the recovery copy written after
// every change, and the show password's hash.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>

#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmShowPassword.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmRecoveryProject.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"

namespace {

using namespace slm;

constexpr int kSlides = 1000;

// A folder of its own for settings and files.
const std::string& WorkFolder() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/slm-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    ::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
    return pattern;
  }();
  return folder;
}

// Slides with a picture, a text and a video object each, keyframes and a transition.
std::u16string MakeProjectFile() {
  const std::u16string name = UTF8ToWide(WorkFolder() + "/Big.slm");
  std::mt19937 rng(7);
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  SetNewProjectDefaults(project.Get(), true);
  for (int i = 0; i < kSlides; ++i) {
    TSlide* slide = project->GetSlides()->AddSlide();
    slide->SetDuration(3000 + static_cast<int32_t>(rng() % 5000));
    TIniObject* root = slide->GetRootObject();
    TIniObject* image = TIniObject::Create(root, u"img" + std::u16string(1, u'a' + i % 26), u"Image");
    image->WriteString(u"ImageName", u"C:\\Photos\\Holiday\\IMG_" + UTF8ToWide(std::to_string(rng() % 100000)) + u".jpg");
    image->WriteString(u"ImageIndex", u"1");
    for (int k = 1; k <= 3; ++k) {
      TIniObject* key = TIniObject::Create(image, u"KeyPoint" + UTF8ToWide(std::to_string(k)), u"KeyPoint");
      key->WriteString(u"Time", UTF8ToWide(std::to_string(k * 1000)));
      key->WriteString(u"ScaleX", u"100");
      key->WriteString(u"PosX", UTF8ToWide(std::to_string(rng() % 100)));
    }
    TIniObject* text = TIniObject::Create(root, u"Text1", u"Text");
    text->WriteString(u"Text", u"Caf\u00e9 \U0001F600 slide " + UTF8ToWide(std::to_string(i)));
    text->WriteString(u"FontName", u"Arial");
    slide->GetTransitionNode();
  }
  if (!SaveProjectFile(name, u"Save", u"", project.Get(), 0)) std::abort();
  return name;
}

const std::u16string& ProjectFile() {
  static const std::u16string name = [] {
    WorkFolder();
    return MakeProjectFile();
  }();
  return name;
}

void BM_OpenProject(benchmark::State& state) {
  const std::u16string& name = ProjectFile();
  for (auto _ : state) {
    TRef<TIniFile> document = MakeRef<TIniFile>();
    if (!document->LoadFromFile(name)) std::abort();
    TRef<TSlmProject> project = MakeRef<TSlmProject>();
    if (!LoadProjectFromIni(document.Get(), project.Get()) || project->GetSlides()->GetCount() != kSlides) std::abort();
    benchmark::DoNotOptimize(project->GetTotalDuration());
  }
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

void BM_SaveProject(benchmark::State& state) {
  const std::u16string& name = ProjectFile();
  TRef<TIniFile> document = MakeRef<TIniFile>();
  document->LoadFromFile(name);
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  LoadProjectFromIni(document.Get(), project.Get());
  const std::u16string target = UTF8ToWide(WorkFolder() + "/Saved.slm");
  for (auto _ : state) {
    if (!SaveProjectFile(target, u"Save", u"", project.Get(), 0)) std::abort();
  }
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

// The recovery copy the editor writes after every change, against the save above.
void BM_WriteRecoveryCopy(benchmark::State& state) {
  const std::u16string& name = ProjectFile();
  TRef<TIniFile> document = MakeRef<TIniFile>();
  document->LoadFromFile(name);
  TRef<TSlmRecoveryProject> recovery = MakeRef<TSlmRecoveryProject>(UTF8ToWide(WorkFolder() + "/Recovered"));
  for (auto _ : state) recovery->Write(document.Get(), false);
  if (!recovery->HasCopy()) std::abort();
}
BENCHMARK(BM_WriteRecoveryCopy)->Unit(benchmark::kMillisecond);

// The cost of hashing a show password once (the first save of a clear-text one).
void BM_HashShowPassword(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HashShowPassword(u"open sesame"));
}
BENCHMARK(BM_HashShowPassword)->Unit(benchmark::kMillisecond);

}  // namespace
