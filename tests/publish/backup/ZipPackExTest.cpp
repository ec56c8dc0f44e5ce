/*
 * Checks the zip writer from its queue of entries to the finished file. BeginArchive opens an
 * archive, AddFile and AddFolder queue sources under an archive folder, EntryNames shows the queue
 * and Commit writes the zip. Failures come back as false, with the reason in LastError or
 * ErrorText. The first test has outside tools judge the zip, and sources and targets live in a
 * temporary folder made by the test.
 */
#include "publish/backup/ZipPackEx.h"

#include <gtest/gtest.h>

#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

TEST(ZipPackEx, EntriesGoUnderTheirFoldersWithSlashesAndPassUnzip) {
  SLM_REQUIRE_TOOLS("unzip", "zipinfo");
  TempDir dir;
  std::filesystem::create_directories(dir / "res/Styles/deep");
  test::WriteBytes(dir / "one.jpg", "first");
  test::WriteBytes(dir / "res/a.txt", "aaa");
  test::WriteBytes(dir / "res/Styles/s.ini", "sss");
  test::WriteBytes(dir / "res/Styles/deep/d.png", "ddd");
  auto pack = MakeRef<TZipPackEx>();
  ASSERT_TRUE(pack->BeginArchive(dir.WPath("out.zip")));
  EXPECT_TRUE(pack->AddFile(dir.WPath("one.jpg"), u""));
  EXPECT_TRUE(pack->AddFolder(dir.WPath("res"), u"res", true));
  // A folder that does not exist counts as success and queues nothing, so the list below has no
  // entry under x.
  EXPECT_TRUE(pack->AddFolder(dir.WPath("nowhere"), u"x", true));
  // The queue holds names with backslashes, a folder's own files before those of its subfolders.
  // The zip's listing further down has the same order, with slashes.
  EXPECT_EQ(pack->EntryNames(),
            (std::vector<std::u16string>{u"one.jpg", u"res\\a.txt", u"res\\Styles\\s.ini", u"res\\Styles\\deep\\d.png"}));
  ASSERT_TRUE(pack->Commit());
  EXPECT_EQ(pack->EntryCount, 4);
  EXPECT_EQ(pack->WrittenCount, 4);
  EXPECT_EQ(test::RunTool({"unzip", "-t", dir / "out.zip"}), 0);
  ASSERT_EQ(test::RunTool({"zipinfo", "-1", dir / "out.zip"}, dir / "list.txt"), 0);
  EXPECT_EQ(test::ReadBytes(dir / "list.txt"), "one.jpg\nres/a.txt\nres/Styles/s.ini\nres/Styles/deep/d.png\n");
  ASSERT_EQ(test::RunTool({"unzip", "-p", dir / "out.zip", "res/Styles/deep/d.png"}, dir / "d.out"), 0);
  EXPECT_EQ(test::ReadBytes(dir / "d.out"), "ddd");
}

TEST(ZipPackEx, FlattenedSubfoldersKeepTheFirstFileOfAName) {
  TempDir dir;
  std::filesystem::create_directories(dir / "f/sub");
  test::WriteBytes(dir / "f/a.txt", "top");
  // Differs from a.txt in case alone, which is enough to collide once the subfolder's name is
  // dropped.
  test::WriteBytes(dir / "f/sub/A.TXT", "below");
  test::WriteBytes(dir / "f/sub/b.txt", "b");
  auto pack = MakeRef<TZipPackEx>();
  ASSERT_TRUE(pack->BeginArchive(dir.WPath("out.zip")));
  EXPECT_TRUE(pack->AddFolder(dir.WPath("f"), u"", false));
  EXPECT_EQ(pack->EntryNames(), (std::vector<std::u16string>{u"a.txt", u"b.txt"}));
  // AddFolder passed over the taken name and still succeeded, whereas adding that file by itself
  // is refused.
  EXPECT_FALSE(pack->AddFile(dir.WPath("f/sub/A.TXT"), u""));
  EXPECT_EQ(pack->LastError, kZipPackNameTaken);
}

TEST(ZipPackEx, CallsOutOfOrderFailWithErrorOne) {
  TempDir dir;
  auto pack = MakeRef<TZipPackEx>();
  EXPECT_FALSE(pack->AddFile(dir.WPath("x"), u""));
  EXPECT_EQ(pack->LastError, kZipPackNotOpen);
  EXPECT_FALSE(pack->Commit());
  ASSERT_TRUE(pack->BeginArchive(dir.WPath("a.zip")));
  // Cleared so that the next check proves the second BeginArchive set the error itself.
  pack->LastError = 0;
  EXPECT_FALSE(pack->BeginArchive(dir.WPath("b.zip")));
  EXPECT_EQ(pack->LastError, kZipPackNotOpen);
}

// A source that cannot be read (or a stop) leaves the zip's old bytes and no partial file beside it.
TEST(ZipPackEx, AFailedWriteKeepsTheOldZipAndLeavesNothingBeside) {
  struct Case {
    const char* name;
    bool missingSource;
    bool stop;
  };
  const Case cases[] = {{"unreadable source", true, false}, {"stopped by the progress", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::WriteBytes(dir / "old.zip", "the old zip");
    test::WriteBytes(dir / "a.txt", "a");
    auto pack = MakeRef<TZipPackEx>();
    if (c.stop) pack->OnProgress = [](TZipPackEx*, const std::string&, bool& stop, int32_t, int32_t) { stop = true; };
    ASSERT_TRUE(pack->BeginArchive(dir.WPath("old.zip")));
    pack->AddFile(dir.WPath("a.txt"), u"");
    // The result is left unchecked: what counts is that Commit fails for the missing source.
    if (c.missingSource) pack->AddFile(dir.WPath("gone.txt"), u"");
    EXPECT_FALSE(pack->Commit());
    EXPECT_FALSE(pack->ErrorText.empty());
    EXPECT_EQ(test::ReadBytes(dir / "old.zip"), "the old zip");
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.txt", "old.zip"}));
  }
}

}  // namespace
}  // namespace slm
