// The trash against the desktop's own reader: items trashed here show in `trash-list` with the path
// they had, and the item is moved, never copied or deleted.
#include "foundation/desktop/winTrash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

// A home trash of the test's own: $XDG_DATA_HOME points into a fresh folder.
class TrashTest : public ::testing::Test {
 protected:
  // The trash folder itself is not made here, so the first MoveToTrash in a test has to create it
  // below data.
  void SetUp() override {
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(home / "items");
  }
  std::string Items(const std::string& name) const { return home / ("items/" + name); }
  // Tests search this text for a space, the full path and a newline, so that a path which is
  // merely the beginning of a longer one does not match. The added newline lets the last line
  // match too.
  std::string TrashList() {
    bool ok = false;
    const std::string out = test::RunOutput({"trash-list"}, &ok);
    EXPECT_TRUE(ok) << "trash-list failed";
    return out + "\n";  // one line per item, the last one too
  }

  test::TempDir home;
  // Must stay below home, because members are initialised in order and this one uses its path. It
  // is set during construction, before SetUp and the test body run.
  test::ScopedEnv dataHome{"XDG_DATA_HOME", home / "data"};
};

// lstat looks at a link itself and not at its target. A missing item gives 0, so two missing items
// would compare as equal.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(TrashTest, TrashedItemsShowInTrashListWithTheirPaths) {
  SLM_REQUIRE(test::HaveTools({"trash-list"}), "trash-list (trash-cli) missing");
  struct Case {
    const char* name;
    bool folder;
  };
  // The names hold spaces, a percent sign and characters outside ASCII, which must come through
  // the written record and back out of the reader unchanged. The folder shows that its contents
  // move along.
  const Case cases[] = {{"plain.txt", false}, {"with space & 100%.txt", false}, {"caf\xc3\xa9 \xe2\x82\xac.jpg", false},
                        {"a folder", true}};
  for (const Case& c : cases) {
    const std::string path = Items(c.name);
    if (c.folder) {
      std::filesystem::create_directories(path + "/inner");
      test::WriteBytes(path + "/inner/kept.txt", "inside");
    } else {
      test::WriteBytes(path, std::string("bytes of ") + c.name);
    }
    // Taken before the move, as nothing is left at the old path afterwards.
    const ino_t inode = InodeOf(path);
    const TTrashResult r = MoveToTrash(UTF8ToWide(path));
    ASSERT_TRUE(r.Ok) << c.name << ": " << r.Error;
    EXPECT_FALSE(test::Exists(path)) << c.name;
    const std::string trashed = WideToUTF8(r.TrashedAs);
    // No two cases share a name, so each item keeps its own in the trash.
    EXPECT_EQ(trashed, home / "data/Trash/files/" + std::string(c.name)) << c.name;
    // Renamed, not copied: the same inode, the same content.
    EXPECT_EQ(InodeOf(trashed), inode) << c.name;
    if (c.folder) EXPECT_EQ(test::ReadBytes(trashed + "/inner/kept.txt"), "inside") << c.name;
    else EXPECT_EQ(test::ReadBytes(trashed), std::string("bytes of ") + c.name) << c.name;
    // Only the permission bits are compared: the record names the item's old path and is readable
    // and writable by the owner alone.
    EXPECT_EQ(test::ModeOf(WideToUTF8(r.InfoFile)) & 0777, 0600u) << c.name;
  }
  // The reader runs once after all the moves, so this also shows that later items do not displace
  // the records of earlier ones.
  const std::string listed = TrashList();
  for (const Case& c : cases) EXPECT_NE(listed.find(" " + Items(c.name) + "\n"), std::string::npos)
      << c.name << " not listed in:\n" << listed;
}

// Two files called same.txt come from different folders, so the second cannot keep that name in
// the trash. Both contents must survive, and both old paths must be listed in full.
TEST_F(TrashTest, TheSameNameTwiceKeepsBothItems) {
  SLM_REQUIRE(test::HaveTools({"trash-list"}), "trash-list (trash-cli) missing");
  std::filesystem::create_directories(Items("one"));
  std::filesystem::create_directories(Items("two"));
  test::WriteBytes(Items("one/same.txt"), "first");
  test::WriteBytes(Items("two/same.txt"), "second");
  const TTrashResult first = MoveToTrash(UTF8ToWide(Items("one/same.txt")));
  const TTrashResult second = MoveToTrash(UTF8ToWide(Items("two/same.txt")));
  ASSERT_TRUE(first.Ok && second.Ok) << first.Error << second.Error;
  EXPECT_NE(first.TrashedAs, second.TrashedAs);
  EXPECT_EQ(test::ReadBytes(WideToUTF8(first.TrashedAs)), "first");
  EXPECT_EQ(test::ReadBytes(WideToUTF8(second.TrashedAs)), "second");
  const std::string listed = TrashList();
  EXPECT_NE(listed.find(" " + Items("one/same.txt") + "\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" " + Items("two/same.txt") + "\n"), std::string::npos) << listed;
}

// Following the link would trash the target and leave a dangling link behind.
TEST_F(TrashTest, ALinkIsTrashedAsTheLinkAndItsTargetStays) {
  test::WriteBytes(Items("target.txt"), "target");
  ASSERT_EQ(::symlink(Items("target.txt").c_str(), Items("link").c_str()), 0);
  const TTrashResult r = MoveToTrash(UTF8ToWide(Items("link")));
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(test::ReadBytes(Items("target.txt")), "target");
  struct stat st {};
  // stat would follow the link and report a regular file, so the type is read with lstat.
  ASSERT_EQ(::lstat(WideToUTF8(r.TrashedAs).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(TrashTest, RefusedItemsStayAndLeaveNoRecord) {
  test::WriteBytes(Items("inside.txt"), "x");
  // This move has to succeed first: it creates the trash and puts an item in it for the cases
  // below to name, and it leaves the one record counted at the end.
  ASSERT_TRUE(MoveToTrash(UTF8ToWide(Items("inside.txt"))).Ok);
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {{"missing", Items("missing.txt")},
                        {"root", "/"},
                        {"the trash", home / "data/Trash"},
                        {"inside the trash", home / "data/Trash/files/inside.txt"},
                        {"a mount point", "/dev/shm"}};
  for (const Case& c : cases) {
    // The missing file must stay missing and the others must stay in place, so the state before
    // the call is what is compared.
    const bool existed = test::Exists(c.path);
    const TTrashResult r = MoveToTrash(UTF8ToWide(c.path));
    EXPECT_FALSE(r.Ok) << c.name;
    EXPECT_FALSE(r.Error.empty()) << c.name;
    EXPECT_EQ(test::Exists(c.path), existed) << c.name;
  }
  std::vector<std::string> infos;
  for (const auto& e : std::filesystem::directory_iterator(home / "data/Trash/info")) infos.push_back(e.path());
  // One record belongs to the item trashed at the start, so a second one would come from a refused
  // item.
  EXPECT_EQ(infos.size(), 1u) << "a refused item left a record";
}

// An item on another volume goes to that volume's trash, its path recorded from the volume's top.
TEST_F(TrashTest, AnItemOnAnotherVolumeGoesToThatVolumesTrash) {
  SLM_REQUIRE(test::HaveTools({"trash-list"}), "trash-list (trash-cli) missing");
  struct stat shm {}, tmp {};
  // Different device numbers mean different volumes. On a single volume the item would go to the
  // home trash and the test would show nothing.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(home.Path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second writable volume at /dev/shm";
  const std::string volumeTrash = "/dev/shm/.Trash-" + std::to_string(::getuid());
  // Remembers whether the user already had a trash on this volume, so that the cleanup removes the
  // whole folder only if this test brought it about.
  const bool hadTrash = test::Exists(volumeTrash);
  // mkdtemp writes the final name into this array, so it cannot be a string literal, and from then
  // on pattern is the real path.
  char pattern[] = "/dev/shm/slm-trash-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string item = std::string(pattern) + "/away.txt";
  test::WriteBytes(item, "away");
  const TTrashResult r = MoveToTrash(UTF8ToWide(item));
  // Read before the cleanup, which deletes the record the listing depends on.
  const std::string listed = r.Ok ? TrashList() : std::string();
  // The removals report errors through this variable instead of throwing, so one that fails does
  // not keep the later ones from running.
  std::error_code ec;
  if (r.Ok) {
    std::filesystem::remove(WideToUTF8(r.TrashedAs), ec);
    std::filesystem::remove(WideToUTF8(r.InfoFile), ec);
  }
  // The cleanup stands before the assertions because a failed ASSERT returns at once and would
  // leave these files on a volume shared with other programs.
  std::filesystem::remove_all(pattern, ec);
  if (!hadTrash) std::filesystem::remove_all(volumeTrash, ec);
  ASSERT_TRUE(r.Ok) << r.Error;
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // path begins with this volume's trash.
  EXPECT_EQ(WideToUTF8(r.TrashedAs).rfind(volumeTrash + "/files/", 0), 0u) << WideToUTF8(r.TrashedAs);
  // The record holds a path relative to the volume's top, and the reader has to turn it back into
  // the full path.
  EXPECT_NE(listed.find(" " + item), std::string::npos) << listed;
}

}  // namespace
}  // namespace slm
