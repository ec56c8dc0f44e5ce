/*
 * Gives document tests a private home folder, a fresh program-settings object, and helpers that
 * turn text into projects and back. A global test environment, registered during static
 * initialisation, sets the folders up before the first test and drops the settings object after
 * the last. The project makers return a reference that the caller must take over.
 */
#include "document/DocumentTestSupport.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "document/project/SlmLoadSave.h"
#include "foundation/text/kvUTF8.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm::test {

namespace {

// Set before any test runs, so that no test reads or writes the user's own settings.
class TDocumentEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { DocumentTestHome(); }
  void TearDown() override { SetSlmProgram(nullptr); }
};

// The comma expression registers the environment as a side effect of initialising the constant;
// the test framework then owns the object.
const bool gRegistered = (::testing::AddGlobalTestEnvironment(new TDocumentEnvironment), true);

}  // namespace

const std::string& DocumentTestHome() {
  static TempDir home;
  // Runs once, after the folder above exists; the final 1 makes setenv replace values that are
  // already set.
  static const bool ready = [] {
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home / "etc").c_str(), 1);
    return true;
  }();
  (void)ready;
  (void)gRegistered;
  return home.Path();
}

TSlmProgram* ResetProgram(const std::string& mainSettings) {
  DocumentTestHome();
  // The old object goes first, so that GetSlmProgram has to make a new one.
  SetSlmProgram(nullptr);
  TSlmProgram* program = GetSlmProgram();
  size_t start = 0;
  while (start < mainSettings.size()) {
    size_t end = mainSettings.find('\n', start);
    std::string line = mainSettings.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Splits at the first equals sign: "A=x=y" stores "x=y" under "A". Lines without one are
    // skipped.
    size_t eq = line.find('=');
    if (eq != std::string::npos)
      program->GetIniFile()->WriteString(u"Main", UTF8ToWide(line.substr(0, eq)), UTF8ToWide(line.substr(eq + 1)));
    start = end == std::string::npos ? mainSettings.size() : end + 1;
  }
  return program;
}

TSlmProject* LoadProjectText(const std::string& text) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(LoadIniText(text));
  if (!document) return nullptr;
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  // On refusal the TRef releases the half-loaded project.
  if (!LoadProjectFromIni(document.Get(), project.Get())) return nullptr;
  return project.Detach();
}

std::string SavedProjectText(TSlmProject* project, const std::u16string& fileName) {
  TRef<TIniFile> document = MakeRef<TIniFile>();
  // A failed build is recorded as a test failure, but the text is still returned.
  EXPECT_TRUE(BuildProjectIni(document.Get(), fileName, u"Save", project, 0));
  return IniText(document.Get());
}

TSlmProject* ProjectWithSlides(const std::vector<int32_t>& durations) {
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  SetNewProjectDefaults(project.Get(), false);
  for (int32_t duration : durations) project->GetSlides()->AddSlide()->SetDuration(duration);
  return project.Detach();
}

void ExpectKeyValues(TIniList* node, const std::vector<TKeyValue>& expected) {
  for (const TKeyValue& k : expected) EXPECT_EQ(ReadString(node, k.Key, u""), k.Value) << WideToUTF8(k.Key);
}

}  // namespace slm::test
