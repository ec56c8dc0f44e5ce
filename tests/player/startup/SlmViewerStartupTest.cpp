/*
 * Checks how the viewer turns its command line, the screen's profile and the show's document into
 * start-up decisions: start position, return window, cover mode, colour profile, exclusive full
 * screen and the video library. Most tests run a table of command lines or settings through one
 * function. Some functions take a storage, which Store fills from a string; others read the
 * process's command line, which LoadCommandLine must set first. Much of the outcome lands in
 * global state, so the fixtures save or reset it around each test.
 */
#include "player/startup/SlmViewerStartup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/show/kvSlmLoader2.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvLcms2.h"
#include "media/video/FFMpegDll.h"
#include "player/PlayerDocumentSupport.h"
#include "render/gl/DXDev3D.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// A shipped profile that is not sRGB (an sRGB one would come back as the shared sRGB object).
const char* const kShippedProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Parses into a storage of its own and leaves the process's command line alone, so tests that use
// it need no clean-up.
TRef<TCommandsStorage> Store(const std::u16string& text) {
  auto store = MakeRef<TCommandsStorage>();
  ParseCommandLine(text, store.Get());
  return store;
}

TEST(ViewerCommandLine, StartPosition) {
  struct Case {
    std::u16string args;
    int32_t position;
    bool isTime;
  };
  // Values count from one and positions from zero, so -slide 3 gives 2 and -time 5000 gives 4999.
  // Zero, text and a missing value all give 0. The largest 32-bit value 2147483647 still works and
  // gives 2147483646, while one more is out of range and gives 0. A bad -time value still reports
  // a time; a missing one does not.
  const Case cases[] = {
      {u"p -Slide 3", 2, false},
      {u"p -slide 3", 2, false},
      {u"p -SLIDE 1", 0, false},
      {u"p -slide 0", 0, false},
      {u"p -slide -2", 0, false},  // "-2" is a switch: "slide" has no value
      {u"p -slide x", 0, false},
      {u"p -slide", 0, false},
      {u"p -slide \" 7\"", 6, false},
      {u"p -time 5000", 4999, true},
      {u"p -Time 1", 0, true},
      {u"p -time 0", 0, true},
      {u"p -time abc", 0, true},
      {u"p -time", 0, false},
      {u"p -time 5000 -slide 3", 2, false},
      {u"p -slide 3 -time 5000", 2, false},
      {u"p -slide x -time 5000", 0, false},  // slide wins even with a bad value
      {u"p -slide 3 9", 2, false},           // the first value counts
      {u"p -slide 2147483647", 2147483646, false},
      {u"p -slide 2147483648", 0, false},
      {u"p", 0, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
    // fails.
    bool isTime = !c.isTime;
    EXPECT_EQ(GetStartPosition(Store(c.args).Get(), isTime), c.position) << WideToUTF8(c.args);
    EXPECT_EQ(isTime, c.isTime) << WideToUTF8(c.args);
  }
}

TEST(ViewerCommandLine, SwitchValuesByNameAndIndex) {
  TRef<TCommandsStorage> store = Store(u"p -FileName \"/a/My Show.slm\" -display 2 3 -cover");
  struct Case {
    std::u16string name;
    int32_t index;
    bool found;
    std::u16string value;
  };
  // The index picks among a switch's values: for -display 2 3, index 1 is "3" and index 2 is past
  // the end. A switch without values, such as -cover, counts as not found here. The empty name
  // reaches what stands before the first switch, the program itself.
  const Case cases[] = {
      {u"filename", 0, true, u"/a/My Show.slm"},
      {u"FILENAME", 0, true, u"/a/My Show.slm"},
      {u"display", 1, true, u"3"},
      {u"display", 2, false, u""},
      {u"display", -1, false, u""},
      {u"cover", 0, false, u""},
      {u"exename", 0, false, u""},
      {u"", 0, true, u"p"},
  };
  for (const Case& c : cases) {
    // Old text shows that a failed lookup empties the value. The same is checked below for a null
    // storage.
    std::u16string value = u"stale";
    EXPECT_EQ(GetSwitchValue(store.Get(), c.name, c.index, value), c.found) << WideToUTF8(c.name) << c.index;
    EXPECT_EQ(value, c.value) << WideToUTF8(c.name) << c.index;
  }
  std::u16string value = u"stale";
  EXPECT_FALSE(GetSwitchValue(nullptr, u"display", 0, value));
  EXPECT_EQ(value, u"");
}

class ViewerProcess : public ::testing::Test {
 protected:
  void TearDown() override {
    // The command line and the program state belong to the whole process and would leak into later
    // tests.
    FinalizeCommandLine();
    ViewerProgramState() = TViewerProgramState{};
  }
};

TEST_F(ViewerProcess, RawArgumentsAreWholeTokensComparedExactly) {
  struct Case {
    std::u16string args;
    bool lower, upper, startup;
  };
  // The slash, the case and the length all matter: /s is neither /S, -s nor /s2. Quotes are
  // removed before the comparison, so "/s" in quotes matches, but "x /s" is one token and does
  // not.
  const Case cases[] = {
      {u"p.scr /s", true, false, false},
      {u"p.scr /S", false, true, false},
      {u"p.scr -s", false, false, false},
      {u"p.scr /s2", false, false, false},
      {u"p.scr \"x /s\"", false, false, false},
      {u"p.scr \"/s\"", true, false, false},
      {u"p -startup 12", false, false, true},
      {u"p -Startup", false, false, false},
  };
  for (const Case& c : cases) {
    LoadCommandLine(c.args);
    const std::string row = WideToUTF8(c.args);
    EXPECT_EQ(HasRawArgument(u"/s"), c.lower) << row;
    EXPECT_EQ(HasRawArgument(u"/S"), c.upper) << row;
    EXPECT_EQ(HasRawArgument(u"-startup"), c.startup) << row;
  }
  // The same -s that is no raw /s is still found as a switch, so the two lookups cannot stand in
  // for each other.
  LoadCommandLine(u"p -s");
  EXPECT_TRUE(HasSwitch(u"s"));
}

TEST_F(ViewerProcess, ReturnWindowIsTheLastOfAtLeastTwoArguments) {
  struct Case {
    std::u16string args;
    intptr_t window;
  };
  // The last argument must be a whole number, and an optional plus sign is accepted.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // would end in 992. Twenty nines exceed 64 bits and give 0. A leading space also gives 0, unlike
  // the " 7" that -slide accepts.
  const Case cases[] = {
      {u"p -startup 4242", 4242},
      {u"p -startup +17", 17},
      {u"p -startup 9007199254740993", static_cast<intptr_t>(9007199254740993LL)},
      {u"p -startup 0", 0},
      {u"p 4242", 0},  // one argument is not enough
      {u"p", 0},
      {u"p -startup 42x", 0},
      {u"p -startup x42", 0},
      {u"p -startup \"\"", 0},
      {u"p -startup \" 42\"", 0},
      {u"p -startup 99999999999999999999", 0},
      {u"p 17 -startup", 0},  // only the last counts
  };
  for (const Case& c : cases) {
    LoadCommandLine(c.args);
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetReturnWindowArgument()), c.window) << WideToUTF8(c.args);
  }
}

TEST_F(ViewerProcess, ProgramStateComesFromTheCommandLine) {
  LoadCommandLine(u"/opt/show -COVER");
  InitViewerProgramState();
  EXPECT_TRUE(ViewerProgramState().CoverMode);
  EXPECT_EQ(ViewerProgramState().DefaultShowFile, CommandLineProgramPath());
  // Without the dash, cover is an ordinary argument. The second call must also clear the CoverMode
  // that the first one set.
  LoadCommandLine(u"/opt/show cover");
  InitViewerProgramState();
  EXPECT_FALSE(ViewerProgramState().CoverMode);
}

class ColourSwitches : public ::testing::Test {
 protected:
  void SetUp() override {
    // The built-in profiles have to exist before a test puts their pointers into its table.
    EnsureColorProfiles();
    savedScreen = ScreenProfileName;
    // Replaces the real screen query with one that reports no profile, so the result does not
    // depend on the machine's display.
    ScreenProfileName = [] { return std::u16string(); };
  }
  void TearDown() override {
    FinalizeShowLocators();
    ShowColorState() = TShowColorState{};
    ScreenProfileName = savedScreen;
  }
  TScreenProfileNameGetter savedScreen = nullptr;
};

// The screen's profile for "auto" and an empty value.
std::u16string gScreenProfile;

TEST_F(ColourSwitches, TheIccValueChoosesTheDisplayProfile) {
  ASSERT_TRUE(std::filesystem::exists(kShippedProfile)) << "icc-profiles-free is not installed";
  test::TempDir folder;
  // Exists and can be read, but 400 letters x are no colour profile. missing.icc is never written,
  // which covers the other way a file can fail.
  test::WriteBytes(folder / "junk.icc", std::string(400, 'x'));
  const std::u16string shipped = UTF8ToWide(kShippedProfile);
  const std::u16string junk = folder.WPath("junk.icc");
  const std::u16string missing = folder.WPath("missing.icc");
  struct Case {
    std::u16string args;
    std::u16string screen;  // what the display reports
    TColorProfile* builtIn;  // the expected built-in profile, or nil
    std::u16string file;     // else the expected profile's file ("" none)
    bool off;
  };
  // A row with neither a built-in profile nor a file expects no forced profile at all. The screen
  // is asked when -icc has no value or says auto, in any case. -noicc wins on either side of -icc.
  const Case cases[] = {
      {u"p -icc sRGB", u"", SRGBProfile, u"", false},
      {u"p -icc srgb", u"", SRGBProfile, u"", false},
      {u"p -ICC adobergb", u"", AdobeRGBProfile, u"", false},
      {u"p -icc VOZADIRE", u"", VozadIREProfile, u"", false},
      {u"p -icc \"" + shipped + u"\"", u"", nullptr, shipped, false},
      {u"p -icc \"" + missing + u"\"", u"", nullptr, u"", false},
      {u"p -icc \"" + junk + u"\"", u"", nullptr, u"", false},
      {u"p -icc", shipped, nullptr, shipped, false},
      {u"p -icc auto", shipped, nullptr, shipped, false},
      {u"p -icc AUTO", shipped, nullptr, shipped, false},
      {u"p -icc", u"", nullptr, u"", false},
      {u"p -icc \"\" sRGB", u"", SRGBProfile, u"", false},  // the empty token is no value
      {u"p -noicc -icc sRGB", u"", nullptr, u"", true},
      {u"p -icc sRGB -NOICC", u"", nullptr, u"", true},
      {u"p", u"", nullptr, u"", false},
  };
  for (const Case& c : cases) {
    const std::string row = WideToUTF8(c.args);
    // A fresh state for each row; otherwise the flag set by a -noicc row would still be there in
    // the next.
    ShowColorState() = TShowColorState{};
    gScreenProfile = c.screen;
    // The getter reads gScreenProfile only when it is called, which happens while the switches are
    // applied, so the row's value is stored before that.
    ScreenProfileName = [] { return gScreenProfile; };
    ApplyColorProfileSwitches(Store(c.args).Get());
    TColorProfile* profile = ShowColorState().ForcedProfile;
    EXPECT_EQ(ShowColorState().ColorManagementSwitchedOff, c.off) << row;
    if (c.builtIn != nullptr) {
      EXPECT_EQ(profile, c.builtIn) << row;
    } else if (!c.file.empty()) {
      ASSERT_NE(profile, nullptr) << row;
      EXPECT_EQ(profile->Name(), c.file) << row;
      // The shipped profile is the only file any row expects, so its size on disk is the right
      // measure for the loaded bytes.
      EXPECT_EQ(profile->Bytes()->size(), std::filesystem::file_size(kShippedProfile)) << row;
    } else {
      EXPECT_EQ(profile, nullptr) << row;
    }
    // Lets go of the row's profile before the next reset overwrites the pointer. Several rows
    // expect the same SRGBProfile object, so this release must leave the built-in profiles usable.
    FreeAndNil(ShowColorState().ForcedProfile);
  }
}

TEST_F(ColourSwitches, HooksAreInstalledWithTheSystemProfile) {
  gScreenProfile = UTF8ToWide(kShippedProfile);
  ScreenProfileName = [] { return gScreenProfile; };
  // The screen getter has to be in place by now, because the hooks take the default profile's name
  // from it.
  InstallStartupHooks();
  EXPECT_EQ(ShowColorState().DefaultProfileName, gScreenProfile);
  // Fatal on purpose: the next line calls the hook, and an empty one must not be called.
  ASSERT_TRUE(ShowColorState().ColorManagementAvailable);
  // The library is linked: it answers with or without a show.
  EXPECT_TRUE(ShowColorState().ColorManagementAvailable(nullptr));
  EXPECT_TRUE(ViewerProgramState().VideoLibraryHook);
  EXPECT_TRUE(ViewerProgramState().ExclusiveHook);
  // This fixture's TearDown resets only the colour state, so the program state is cleared here.
  ViewerProgramState() = TViewerProgramState{};
}

class ExclusiveDecision : public ::testing::Test {
 protected:
  void SetUp() override { saved = GetExclusiveFullScreenAllowed(); }
  void TearDown() override { SetExclusiveFullScreenAllowed(saved); }
  bool saved = true;
};

TEST_F(ExclusiveDecision, TheShowMayRefuseExclusiveFullScreen) {
  struct Case {
    const char* main;
    bool exclusive;
  };
  // Only the value 1 refuses exclusive mode. Text, an empty value, 0 and a missing key all allow
  // it.
  const Case cases[] = {
      {"", true},
      {"opt_scr_noexclusive=0", true},
      {"opt_scr_noexclusive=1", false},
      {"OPT_SCR_NOEXCLUSIVE=1", false},  // the document's own lookups ignore case
      {"opt_scr_noexclusive=yes", true},
      {"opt_scr_noexclusive=", true},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> document = test::MakePlayerDocument(std::string("[Main]\n") + c.main + "\n");
    ASSERT_TRUE(document) << c.main;
    // The locator owns its document.
    auto locator = MakeRef<TSlmShowLocator>(nullptr, false, TRef<TIniFile>(document).Detach());
    // Set to the opposite first, so the check after the decision proves that it was also stored
    // and not merely returned.
    SetExclusiveFullScreenAllowed(!c.exclusive);
    EXPECT_EQ(DecideExclusiveFullScreen(locator.Get()), c.exclusive) << c.main;
    EXPECT_EQ(GetExclusiveFullScreenAllowed(), c.exclusive) << c.main;
  }
  EXPECT_TRUE(DecideExclusiveFullScreen(nullptr));
}

class VideoLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLoader = VideoLibraryLoader;
    // Drops a binding left by an earlier test, so the hold counts below start from zero.
    FinalizeFFMpegDll();
    ASSERT_EQ(FFMpegDllHolds(), 0) << "someone still holds the video library";
  }
  void TearDown() override {
    VideoLibraryLoader = savedLoader;
    FinalizeFFMpegDll();
    ViewerProgramState() = TViewerProgramState{};
  }
  TVideoLibraryLoader savedLoader = nullptr;
};

TEST_F(VideoLibrary, IsBoundOnceAndNeverTakenFromTheShow) {
  // Without the library videos stay off, quietly, and the next show tries again.
  VideoLibraryLoader = [](const std::u16string&) -> const platform::TVideoLibraryExports* { return nullptr; };
  ExtractVideoLibrary(nullptr);
  EXPECT_EQ(ViewerProgramState().ExtractedVideoLibraryPath, u"");
  EXPECT_EQ(FFMpegDllHolds(), 0);

  // With the real loader back, the second attempt must succeed: the earlier failure may not be
  // remembered as final.
  VideoLibraryLoader = savedLoader;
  TRef<TIniFile> document = test::MakePlayerDocument("[Main]\n");
  auto locator = MakeRef<TSlmShowLocator>(nullptr, false, TRef<TIniFile>(document).Detach());
  ExtractVideoLibrary(locator.Get());
  const std::u16string path = ViewerProgramState().ExtractedVideoLibraryPath;
  EXPECT_FALSE(path.empty());
  // The binding stays, held by its unit alone.
  EXPECT_EQ(FFMpegDllHolds(), 1);

  // From here on a call to the loader is itself a failure.
  VideoLibraryLoader = [](const std::u16string&) -> const platform::TVideoLibraryExports* {
    ADD_FAILURE() << "the library was bound twice";
    return nullptr;
  };
  // Gives up the one hold, so the count is 0. Extracting again must then keep the known path and
  // leave the count at 0, without asking the loader.
  FinalizeFFMpegDll();
  ExtractVideoLibrary(locator.Get());
  EXPECT_EQ(ViewerProgramState().ExtractedVideoLibraryPath, path);
  EXPECT_EQ(FFMpegDllHolds(), 0);
}

}  // namespace
}  // namespace slm
