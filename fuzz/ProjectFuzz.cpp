// The project loader on arbitrary bytes: the text read as an extended-INI document, a project filled
// from it (slides from the stored count, times, header, orphan video clips), then the document to save
// built and written, and loaded once more. A document the loader refuses is a declared outcome; any
// assertion or exception is a finding, and so is a saved project that does not load again with the
// same slide count.
// Links: slm_document
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"

using namespace slm;

namespace {

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAssertHook(&fuzz::AbortOnAssertion);
  // Settings of the run's own, never the user's.
  static std::string home = [] {
    std::string pattern = "/tmp/slm-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  GetSlmProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  TRef<TIniFile> document = MakeRef<TIniFile>();
  document->LoadFromStream(stream);
  stream->Free();
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  if (!LoadProjectFromIni(document.Get(), project.Get())) return 0;
  volatile int32_t total = project->GetTotalDuration();
  (void)total;
  TRef<TIniFile> saved = MakeRef<TIniFile>();
  if (!BuildProjectIni(saved.Get(), u"/fuzz/Project.slm", u"Save", project.Get(), 0)) std::abort();
  TRef<TMemoryStream> bytes = MakeRef<TMemoryStream>();
  if (!saved->SaveToStream(bytes.Get(), true)) std::abort();
  bytes->SetPosition(0);
  TRef<TIniFile> reread = MakeRef<TIniFile>();
  reread->LoadFromStream(bytes.Get());
  TRef<TSlmProject> again = MakeRef<TSlmProject>();
  if (!LoadProjectFromIni(reread.Get(), again.Get())) std::abort();
  if (again->GetSlides()->GetCount() != project->GetSlides()->GetCount()) std::abort();
  return 0;
}
