/*
 * Tests the suppressing and restoring of the screen saver, and the lock that tells whether the
 * same program is already running. The fixture swaps the system's switch for a fake one kept in
 * two globals, so the tests do not change the user's real setting, and afterwards puts the former
 * switch back and resets the process hooks. The lock tests work without the fixture, on
 * TInstanceLock objects whose locks lie in temporary folders.
 */
#include "player/system/kvScreenSaver.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/core/kvHashUtils.h"
#include "player/system/kvProcessHooks.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// The system's switch as a variable; every change is counted.
bool gFakeSaverActive = true;
// Counts calls, including those that set the value already there, so 0 proves that the switch was
// left alone.
int gFakeSaverChanges = 0;
bool FakeSaverIsActive() { return gFakeSaverActive; }
void FakeSaverSetActive(bool active) {
  gFakeSaverActive = active;
  ++gFakeSaverChanges;
}

class ScreenSaver : public ::testing::Test {
 protected:
  void SetUp() override {
    gFakeSaverChanges = 0;
    gFakeSaverActive = true;
    // The call returns the switch it replaces, which TearDown needs to put it back.
    mPrevious = SetScreenSaverSwitch({&FakeSaverIsActive, &FakeSaverSetActive});
  }
  void TearDown() override {
    SetScreenSaverSwitch(mPrevious);
    ResetProcessHooks();
  }
  TScreenSaverSwitch mPrevious{};
};

TEST_F(ScreenSaver, AnOrdinaryRunGivesBackTheStateTheUserHad) {
  for (bool before : {true, false}) {
    SetScreenSaverSwitch({&FakeSaverIsActive, &FakeSaverSetActive});
    // Must be set before suppressing, since that is the state to be given back later.
    gFakeSaverActive = before;
    // True even when the saver was already off: the result tells that suppression began, not that
    // the setting changed.
    EXPECT_TRUE(SuppressScreenSaver()) << before;
    EXPECT_FALSE(gFakeSaverActive);
    EXPECT_TRUE(ScreenSaverSuppressed());
    EXPECT_FALSE(SuppressScreenSaver()) << "only once";
    FinalizeScreenSaver();
    EXPECT_EQ(gFakeSaverActive, before) << "a saver the user had switched off stays off";
    EXPECT_FALSE(ScreenSaverSuppressed());
    EXPECT_FALSE(RestoreScreenSaver());
  }
}

TEST_F(ScreenSaver, RestoringActsOnlyAfterSuppressing) {
  EXPECT_FALSE(RestoreScreenSaver());
  EXPECT_EQ(gFakeSaverChanges, 0);
  ASSERT_TRUE(SuppressScreenSaver());
  EXPECT_TRUE(RestoreScreenSaver());
  EXPECT_TRUE(gFakeSaverActive);
  EXPECT_FALSE(RestoreScreenSaver());
  // Suppressed again after a restore.
  EXPECT_TRUE(SuppressScreenSaver());
  EXPECT_FALSE(gFakeSaverActive);
}

TEST_F(ScreenSaver, ScreenSaverModeBeginsOnceAndIsNeverSuppressed) {
  // Starting from off shows that this mode turns the saver on, and that FinalizeScreenSaver below
  // does not return it to off.
  gFakeSaverActive = false;
  EXPECT_TRUE(BeginScreenSaverMode());
  EXPECT_TRUE(gFakeSaverActive);
  EXPECT_TRUE(InScreenSaverMode());
  EXPECT_FALSE(BeginScreenSaverMode());
  EXPECT_FALSE(SuppressScreenSaver());
  EXPECT_TRUE(gFakeSaverActive);
  FinalizeScreenSaver();
  EXPECT_TRUE(gFakeSaverActive);
}

TEST_F(ScreenSaver, HooksAnswerFalseUntilTheRoutinesAreInstalled) {
  // The reference is taken before the routines are installed and used again afterwards, so
  // installing must fill this same object.
  TProcessHooks& hooks = ProcessHooks();
  EXPECT_FALSE(hooks.BeginScreenSaverMode());
  EXPECT_FALSE(hooks.SuppressScreenSaver());
  EXPECT_FALSE(hooks.RestoreScreenSaver());
  EXPECT_FALSE(hooks.IsAnotherInstanceRunning());
  EXPECT_EQ(gFakeSaverChanges, 0);
  InstallScreenSaverHooks();
  EXPECT_TRUE(hooks.SuppressScreenSaver());
  EXPECT_FALSE(gFakeSaverActive);
  EXPECT_TRUE(hooks.RestoreScreenSaver());
  // This process took the program's lock when the hooks were installed.
  EXPECT_FALSE(hooks.IsAnotherInstanceRunning());
  FinalizeScreenSaver();
}

TEST(InstanceLock, TheSameProgramFileSharesOneLockAndACopyElsewhereHasItsOwn) {
  test::TempDir dir;
  // Held by pointer so that this lock can be ended in the middle of the test, while the others
  // live on.
  auto first = std::make_unique<TInstanceLock>(u"/opt/shows/Trip.scr", dir.WPath());
  EXPECT_TRUE(first->Held());
  EXPECT_FALSE(first->IsAnotherInstanceRunning());
  // The trailing slash must not make a different lock of the same folder.
  TInstanceLock second(u"/opt/shows/Trip.scr", dir.WPath() + u"/");
  EXPECT_FALSE(second.Held());
  EXPECT_TRUE(second.IsAnotherInstanceRunning());
  // Same file name and lock folder, but another program path, so it does not compete with the
  // first.
  TInstanceLock copy(u"/home/ann/Trip.scr", dir.WPath());
  EXPECT_FALSE(copy.IsAnotherInstanceRunning());
  // When the first ends its lock is free: the second takes it.
  first.reset();
  EXPECT_FALSE(second.IsAnotherInstanceRunning());
  EXPECT_TRUE(second.Held());
  // The lock has passed to the second, so a newcomer finds it taken again.
  TInstanceLock third(u"/opt/shows/Trip.scr", dir.WPath());
  EXPECT_TRUE(third.IsAnotherInstanceRunning());
}

TEST(InstanceLock, ALockThatCannotBeMadeCountsAsAnotherInstance) {
  test::TempDir dir;
  // The folder does not exist, so no lock can be made in it.
  TInstanceLock lock(u"/opt/shows/Trip.scr", dir.WPath("missing/folder"));
  EXPECT_FALSE(lock.Held());
  EXPECT_TRUE(lock.IsAnotherInstanceRunning());
}

TEST(InstanceLock, TheNameHashesPathFolderAndFileName) {
  struct Case {
    std::u16string path, folder, file;
    std::string fileUtf8;
  };
  // The second case has its file directly in the root: the folder hashed is then "/", not an empty
  // string. Its accented letters show that the hashes take the wide text while the name ends in
  // UTF-8.
  const Case cases[] = {{u"/opt/shows/Trip.scr", u"/opt/shows", u"Trip.scr", "Trip.scr"},
                        {u"/R\u00E9sum\u00E9", u"/", u"R\u00E9sum\u00E9", "R\xC3\xA9sum\xC3\xA9"}};
  for (const Case& c : cases) {
    // The three hashes are written in decimal with nothing between them, in the order path,
    // folder, file.
    EXPECT_EQ(InstanceLockName(c.path), "Instance_ID" + std::to_string(ElfHashW(c.path)) +
                                            std::to_string(ElfHashW(c.folder)) + std::to_string(ElfHashW(c.file)) +
                                            c.fileUtf8)
        << c.fileUtf8;
  }
  EXPECT_NE(InstanceLockName(u"/a/Show"), InstanceLockName(u"/b/Show"));
}

}  // namespace
}  // namespace slm
