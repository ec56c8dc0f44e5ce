// The first project of a start, chosen on fresh configuration and data folders as a user's
// machine has them: a crash's recovery copy, a project file argument (any case of its extension),
// a picture argument, the last project, the sample project and the default template; and the
// auto-save timer's setting.
#include "editor/app/program/SlmStartupProject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/undo/SlmRecoveryProject.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

const char* RuleName(TStartupRule rule) {
  switch (rule) {
    case TStartupRule::Recovery: return "recovery";
    case TStartupRule::ProjectArgument: return "argument";
    case TStartupRule::LastProject: return "last project";
    case TStartupRule::SampleProject: return "sample";
    case TStartupRule::DefaultTemplate: return "template";
    case TStartupRule::EmptyProject: return "empty";
  }
  return "?";
}

// A user's folders made fresh: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME in a new folder; with
// settings, the per-user folder exists with them in "nvo.ini" (no first start). The process's
// program-settings object is made over them and freed at the end.
class TFreshStart {
 public:
  explicit TFreshStart(const std::string& settings, bool firstStart = false) {
    if (!firstStart) {
      std::filesystem::create_directories(mHome / "config/slidemill");
      test::WriteBytes(mHome / "config/slidemill/nvo.ini", settings);
    }
    SetSlmProgram(nullptr);
    Program = GetSlmProgram();
  }
  ~TFreshStart() { SetSlmProgram(nullptr); }
  std::string Path(const std::string& name) const { return mHome / name; }

  TSlmProgram* Program = nullptr;

 private:
  test::TempDir mHome;
  test::ScopedEnv mHomeVar{"HOME", mHome.Path()};
  test::ScopedEnv mConfig{"XDG_CONFIG_HOME", mHome / "config"};
  test::ScopedEnv mData{"XDG_DATA_HOME", mHome / "data"};
};

TEST(StartupProject, TheFirstRuleThatAppliesChoosesTheProject) {
  struct Case {
    const char* Name;
    bool FirstStart;
    std::string Settings;       // nvo.ini; "%last%" stands for the last project's path
    bool LastExists;            // the last project's file is made
    const char* Argument;       // "%home%/" stands for the user's folder
    bool Orphan;                // a recovery copy nobody holds is left
    bool French;
    TStartupRule Rule;
    const char* File;           // "%last%", "%arg%", "%orphan%", "%sample%" or ""
  };
  const std::string reopen = "[Options]\nopt_flastop=1\nopt_lastop=%last%\n";
  const Case cases[] = {
      {"a crash left a copy", false, reopen, true, "%home%/Show.slm", true, false, TStartupRule::Recovery, "%orphan%"},
      {"argument in capitals", false, reopen, true, "%home%/SHOW.SLM", false, false, TStartupRule::ProjectArgument, "%arg%"},
      {"argument that is not there yet", false, "", false, "%home%/New.Slm", false, false, TStartupRule::ProjectArgument, "%arg%"},
      {"picture argument, last project", false, reopen, true, "%home%/Photo.jpg", false, false, TStartupRule::LastProject, "%last%"},
      {"picture argument, first start", true, "", false, "%home%/Photo.jpg", false, false, TStartupRule::SampleProject, "%sample%"},
      {"the last project", false, reopen, true, "", false, false, TStartupRule::LastProject, "%last%"},
      {"a last project that is gone", false, reopen, false, "", false, false, TStartupRule::EmptyProject, ""},
      {"reopening off", false, "[Options]\nopt_flastop=0\nopt_lastop=%last%\n", true, "", false, false,
       TStartupRule::DefaultTemplate, ""},
      {"no last project recorded", false, "[Options]\nopt_flastop=1\n", false, "", false, false, TStartupRule::DefaultTemplate, ""},
      {"first start", true, "", false, "", false, false, TStartupRule::SampleProject, "%sample%"},
      {"French first start", true, "", false, "", false, true, TStartupRule::DefaultTemplate, ""},
      {"French later start", false, "[Options]\nopt_flastop=1\n", false, "", false, true, TStartupRule::DefaultTemplate, ""},
  };
  for (const Case& c : cases) {
    test::TempDir place;
    const std::string last = place / "Last project.slm";
    auto expand = [&](std::string text) {
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"%last%", last}, {"%home%", place.Path()}})
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
      return text;
    };
    if (c.LastExists) test::WriteBytes(last, "[Main]\n");
    TFreshStart start(expand(c.Settings), c.FirstStart);
    ASSERT_EQ(start.Program->FirstStart, c.FirstStart) << c.Name;
    if (c.French) {
      test::WriteBytes(WideToUTF8(start.Program->AllUsersFolder) + "/French.ini", "[Messages]\nDefaultProjectName=Projet1\n");
      start.Program->LoadLanguage("French");
      ASSERT_EQ(CurrentLanguageName(), "French") << c.Name;
    }
    TRef<TSlmRecoveryProject> recovery = MakeRef<TSlmRecoveryProject>();
    std::string orphan;
    if (c.Orphan) {
      std::filesystem::create_directories(WideToUTF8(recovery->GetFolder()));
      orphan = WideToUTF8(recovery->GetFolder()) + "/0F1E2D3C-0000-4000-8000-123456789ABC.slm";
      test::WriteBytes(orphan, "[Main]\n");
    }
    const std::string argument = expand(c.Argument);
    const TStartupChoice choice =
        ChooseStartupProject(GatherStartupFacts(start.Program, recovery.Get(), UTF8ToWide(argument)));
    EXPECT_STREQ(RuleName(choice.Rule), RuleName(c.Rule)) << c.Name;
    std::string file = c.File;
    if (file == "%last%") file = last;
    if (file == "%arg%") file = argument;
    if (file == "%orphan%") file = orphan;
    if (file == "%sample%") {
      file = WideToUTF8(start.Program->SampleProject);
      EXPECT_TRUE(FileExistsW(start.Program->SampleProject)) << c.Name << ": the sample project ships";
    }
    EXPECT_EQ(WideToUTF8(choice.File), file) << c.Name;
  }
}

// A project named relative to the folder the editor started in is kept by its full path.
TEST(StartupProject, ARelativeProjectArgumentBecomesAFullPath) {
  const std::u16string here = GetCurrentDirW(true);
  ASSERT_EQ(here.back(), u'/');
  EXPECT_EQ(LongProjectPath(u"shows/Show.SLM"), here + u"shows/Show.SLM");
  EXPECT_EQ(LongProjectPath(u"/media/Show.slm"), u"/media/Show.slm");
  TStartupFacts facts;
  facts.FirstArgument = u"Show.SLM";
  const TStartupChoice choice = ChooseStartupProject(facts);
  EXPECT_STREQ(RuleName(choice.Rule), "argument");
  EXPECT_EQ(choice.File, here + u"Show.SLM");
}

TEST(StartupProject, TheAutoSaveIntervalIsTheMinutesButAtLeastOne) {
  struct Case {
    const char* Settings;
    int32_t Interval;
    bool Enabled;
  };
  const Case cases[] = {
      {"", 7 * 60000, false},
      {"[Main]\nsav_autosave=1\nsav_autosaveminutes=0\n", 60000, true},
      {"[Main]\nsav_autosave=1\nsav_autosaveminutes=3\n", 180000, true},
      {"[Main]\nsav_autosaveminutes=-5\n", 60000, false},
      {"[Main]\nsav_autosaveminutes=soon\n", 60000, false},
      // Minutes whose milliseconds do not fit a timer's interval keep the longest one.
      {"[Main]\nsav_autosaveminutes=99999999\n", 2147483647, false},
  };
  for (const Case& c : cases) {
    TFreshStart start(c.Settings);
    const TAutoSaveTimerSetting setting = AutoSaveTimerSetting(start.Program);
    EXPECT_EQ(setting.Interval, c.Interval) << c.Settings;
    EXPECT_EQ(setting.Enabled, c.Enabled) << c.Settings;
  }
}

}  // namespace
}  // namespace slm
