#include "toolkit/system/winTabletUtils.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/app/vclApplication.h"
#include "foundation/core/kxExceptions.h"
#include "intermode/Intermode.h"
#include "platform/base/PlatformSystem.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

// Sets what the stand-in library answers for one scope.
class FakeAnswer {
 public:
  // Null removes the variable. The destructor removes it too and does not bring back an earlier
  // value, so two of these must not be nested.
  explicit FakeAnswer(const char* how) {
    if (how) ::setenv("SLM_FAKE_INTERMODE", how, 1);
    else ::unsetenv("SLM_FAKE_INTERMODE");
  }
  ~FakeAnswer() { ::unsetenv("SLM_FAKE_INTERMODE"); }
};

// Makes a folder current for one scope.
class CurrentFolder {
 public:
  // The old folder is stored before the switch. A local of this type is destroyed before the
  // fixture's temporary folder, so the process is no longer inside that folder when it is removed.
  explicit CurrentFolder(const std::string& folder) : mPrevious(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(mPrevious); }

 private:
  std::filesystem::path mPrevious;
};

// A folder holding a copy of the touch-answering stand-in under the real library's file name.
class TabletLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(FAKE_INTERMODE_LIBRARY, dir / kIntermodeLibraryName);
  }
  test::TempDir dir;
};

TEST_F(TabletLibraries, QueryAnswersMouseModeForEveryFailure) {
  struct Case {
    const char* what;
    std::string library;
    const char* answer;
    int32_t mode;
  };
  const Case cases[] = {
      {"the real library on a system without the service", INTERMODE_LIBRARY, "touch", 0},
      {"touch", FAKE_INTERMODE_LIBRARY, "touch", 1},
      {"mouse", FAKE_INTERMODE_LIBRARY, "mouse", 0},
      {"another answer passes through", FAKE_INTERMODE_LIBRARY, "other", 2},
      {"a failure status after writing touch", FAKE_INTERMODE_LIBRARY, "negative", 0},
      {"an exception inside the library", FAKE_INTERMODE_LIBRARY, "raise", 0},
      {"no such export", FAKE_INTERMODE_PLAIN_LIBRARY, "touch", 0},
      {"no such file", dir / (std::string("missing/") + kIntermodeLibraryName), "touch", 0},
      {"a bare name, present in the current folder", kIntermodeLibraryName, "touch", 0},
      {"a relative path into the current folder", std::string("./") + kIntermodeLibraryName, "touch", 0},
      {"an empty path", "", "touch", 0},
  };
  CurrentFolder current(dir.Path());
  for (const Case& c : cases) {
    FakeAnswer answer(c.answer);
    EXPECT_EQ(QueryUserInteractionModeFrom(c.library, nullptr), c.mode) << c.what;
  }
}

TEST_F(TabletLibraries, OnlyTheProgramFoldersLibraryIsAsked) {
  ASSERT_EQ(IntermodeLibraryPath(), platform::ProgramFolder() + kIntermodeLibraryName);
  EXPECT_EQ(std::filesystem::canonical(IntermodeLibraryPath()), std::filesystem::canonical(INTERMODE_LIBRARY))
      << "the build puts the library beside the programs";
  // Loading the library directly and calling its test export shows that it can be opened, so the 0
  // expected further down does not come from a file that fails to load.
  void* lib = dlopen(IntermodeLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto testFunc = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(lib, kTestFuncExport));
  ASSERT_NE(testFunc, nullptr);
  EXPECT_EQ(testFunc(0), 42);
  dlclose(lib);

  // A touch-answering library in the current folder is never taken.
  CurrentFolder current(dir.Path());
  FakeAnswer answer("touch");
  // The copy in the current folder would answer 1 here, so 0 shows it was not asked.
  EXPECT_EQ(QueryUserInteractionMode(nullptr), 0);
  EXPECT_FALSE(IsTabletMode(nullptr));
}

TEST(TabletMode, VersionDecidesHowTheModeIsRead) {
  struct Case {
    const char* what;
    uint32_t major;
    uint32_t minor;
    bool tablet;
  };
  // The metric depends on the machine, so the expected value is read at run time. Versions 6.3 and
  // 9.4 must agree with it, while 6.2 and below answer false.
  const bool slate = IsSlateModeOn81();
  const Case cases[] = {
      {"10.0 asks the library, which finds no service here", 10, 0, false},
      {"8.1 reads the slate metric", 6, 3, slate},
      {"a later 6.x reads the slate metric", 9, 4, slate},
      {"8.0", 6, 2, false},
      {"7", 6, 1, false},
      {"a failed version query", 0, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTabletModeForVersion(nullptr, c.major, c.minor), c.tablet) << c.what;
  uint32_t major = 0;
  uint32_t minor = 0;
  EXPECT_TRUE(GetWorkstationVersion(major, minor));
  EXPECT_EQ(major, 10u);
}

TEST(TabletMode, OnlyTheVersionsSettingNameSignalsAChange) {
  struct Case {
    uint32_t major;
    UINT message;
    const char16_t* text;
    bool change;
  };
  // The setting's name must match whole and in its exact case: a trailing X or small letters are
  // not a change. Version 10 and version 6 each ignore the other's name, and a null text answers
  // false.
  const Case cases[] = {
      {10, kSettingChangeMessage, u"UserInteractionMode", true},
      {10, kSettingChangeMessage, u"ConvertibleSlateMode", false},
      {6, kSettingChangeMessage, u"ConvertibleSlateMode", true},
      {6, kSettingChangeMessage, u"UserInteractionMode", false},
      {10, kSettingChangeMessage, u"userinteractionmode", false},
      {10, kSettingChangeMessage, u"UserInteractionModeX", false},
      {10, kSettingChangeMessage, nullptr, false},
      {6, kSettingChangeMessage, nullptr, false},
      {10, 0x001B, u"UserInteractionMode", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TMessage message;
    message.Msg = c.message;
    message.LParam = reinterpret_cast<LPARAM>(c.text);
    EXPECT_EQ(IsTabletModeSettingChangeForVersion(message, c.major), c.change) << "row " << i;
  }
}

TEST(TabletModeMonitor, HookedSettingChangesReachTheOwnerUntilFreed) {
  // Installing replaces this global creator, so the old one is kept and put back at the end for
  // tests that run later.
  TTabletModeMonitorCreator previous = TabletModeMonitorCreator;
  {
    test::CaptureReports reports;
    EXPECT_THROW(TabletModeMonitorCreator(), EAbort) << "nothing installed yet";
    EXPECT_THROW(CreateTabletModeMonitor(), EAbort) << "no application";
  }
  // The application has to exist before a monitor is created, since without one the creation above
  // throws EAbort.
  TVCLApplication* app = CreateVCLApplication(true, true);
  InstallTabletModeMonitor();
  TTabletModeMonitor* monitor = TabletModeMonitorCreator();
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->ClassName(), "TWinTabletModeMonitor");
  int changes = 0;
  monitor->OnChange = [&](TTabletModeMonitor* sender) {
    EXPECT_EQ(sender, monitor);
    ++changes;
  };
  EXPECT_FALSE(monitor->IsTabletMode());
  struct Case {
    const char16_t* text;
    int changes;
  };
  const Case cases[] = {{u"UserInteractionMode", 1}, {u"ConvertibleSlateMode", 0}, {nullptr, 0}, {u"Other", 0}};
  for (const Case& c : cases) {
    changes = 0;
    // The handler has run by the time the call returns, so the counter can be read at once.
    // Setting it to 0 in each round makes the expected number belong to one message.
    platform::SendMessage(app->Handle(), kSettingChangeMessage, 0, reinterpret_cast<LPARAM>(c.text));
    EXPECT_EQ(changes, c.changes) << (c.text ? "text" : "null");
  }
  // The monitor goes before the application whose window it hooks. The next message would still
  // raise the counter if the hook had stayed behind.
  FreeObj(monitor);
  changes = 0;
  platform::SendMessage(app->Handle(), kSettingChangeMessage, 0, reinterpret_cast<LPARAM>(u"UserInteractionMode"));
  EXPECT_EQ(changes, 0) << "the hook left with the monitor";
  app->Shutdown();
  app->Free();
  TabletModeMonitorCreator = previous;
}

}  // namespace
}  // namespace slm
