// The side data of projects: which file holds a key, the text written, sharing of a file by keys
// that hash alike, and an editor that finds the file held by another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/app/project/SlmProjectExtraData.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {


// Counts the waits between attempts in place of sleeping.
struct TWaitCounter {
  // Static because Wait is static and has no object to record into. The list therefore outlives
  // each counter, and the constructor has to clear it.
  static inline std::vector<uint32_t> Waits;
  static void Wait(uint32_t ms) { Waits.push_back(ms); }
  // Initialised before the constructor body runs, so it holds the hook that was set before Wait
  // and the destructor can put that back.
  TExtraDataWaitHook Old = ExtraDataWaitHook;
  TWaitCounter() {
    Waits.clear();
    ExtraDataWaitHook = Wait;
  }
  ~TWaitCounter() { ExtraDataWaitHook = Old; }
};

// The modulo leaves 127 possible file names, so different keys must be able to share one: Show 2
// and Show 76 both give 66. As a worked case, NewProject hashes to 0x07914764, and that modulo 127
// is 116.
TEST(ProjectExtraData, FileNameIsTheElfHashOfTheKeyModulo127) {
  test::TempDir dir;
  auto data = MakeRef<TSlmProjectExtraData>(dir.WPath("Extra"));
  // Numbers worked out by hand from the System V hash over the key's characters.
  struct Case {
    std::u16string Key;
    std::string File;
  } const cases[] = {
      {u"NewProject", "116.dat"},
      {TSlmProjectExtraData::KeyOf(u""), "116.dat"},
      {u"/home/u/Show 2.slm", "66.dat"},
      {u"/home/u/Show 76.slm", "66.dat"},
      {u"/home/u/a;b=[c]%d.slm", "18.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToUTF8(data->GetDataFileName(c.Key)), dir / ("Extra/" + c.File)) << WideToUTF8(c.Key);
  }
}

TEST(ProjectExtraData, ConstructionMakesTheFolderWithItsParents) {
  test::TempDir dir;
  auto data = MakeRef<TSlmProjectExtraData>(dir.WPath("a/b/ProjectsExtraData"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/ProjectsExtraData"));
  // Reading an absent key answers empty and makes no file.
  EXPECT_EQ(data->ReadFileListPath(u"/x/y.slm"), u"");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "a/b/ProjectsExtraData"));
}

// The hash only picks the file; the section inside it tells the keys apart. Writing the second key
// must therefore keep the section of the first.
TEST(ProjectExtraData, KeysThatHashAlikeShareOneFileInTwoEscapedSections) {
  test::TempDir dir;
  TWaitCounter waits;
  auto data = MakeRef<TSlmProjectExtraData>(dir.WPath());
  ASSERT_TRUE(data->WriteFileListPath(u"/home/u/Show 2.slm", u"/pics/one"));
  ASSERT_TRUE(data->WriteFileListPath(u"/home/u/Show 76.slm", u"/pics/two"));
  ASSERT_TRUE(data->WriteFileListPath(u"", u"/pics/new"));
  EXPECT_EQ(data->ReadFileListPath(u"/home/u/Show 2.slm"), u"/pics/one");
  EXPECT_EQ(data->ReadFileListPath(u"/home/u/Show 76.slm"), u"/pics/two");
  EXPECT_EQ(data->ReadFileListPath(u""), u"/pics/new");
  EXPECT_EQ(data->ReadFileListPath(u"/home/u/Show 3.slm"), u"");
  // Three keys leave exactly two files, with no helper file beside them.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"66.dat", "116.dat"}));
  // Fixes the layout byte for byte: a UTF-8 byte order mark once at the start, CRLF line ends, an
  // empty line after each section, and a space in the key written as %20.
  EXPECT_EQ(test::ReadBytes(dir / "66.dat"),
            "\xEF\xBB\xBF[/home/u/Show%202.slm]\r\nFileListPath=/pics/one\r\n\r\n"
            "[/home/u/Show%2076.slm]\r\nFileListPath=/pics/two\r\n\r\n");
  // No attempt had to be repeated, so each call had let go of the file before the next one opened
  // it.
  EXPECT_TRUE(waits.Waits.empty());
}

// The brackets, the equals sign and the semicolon have a meaning in ini text. The percent sign
// must be escaped as well, or a key that really contains %3B would read back as a semicolon.
TEST(ProjectExtraData, EveryReservedCharacterOfTheKeyIsEscapedInTheSectionName) {
  test::TempDir dir;
  auto data = MakeRef<TSlmProjectExtraData>(dir.WPath());
  ASSERT_TRUE(data->WriteFileListPath(u"/home/u/a;b=[c]%d.slm", u"/p"));
  EXPECT_EQ(test::ReadBytes(dir / "18.dat"), "\xEF\xBB\xBF[/home/u/a%3Bb%3D%5Bc%5D%25d.slm]\r\nFileListPath=/p\r\n\r\n");
  EXPECT_EQ(data->ReadFileListPath(u"/home/u/a;b=[c]%d.slm"), u"/p");
}

// The second text is shorter than the first. If the file kept its old length, the tail of the long
// folder name would remain after the new section, which comparing all the bytes would show.
TEST(ProjectExtraData, AShorterTextCutsTheFileAtItsEnd) {
  test::TempDir dir;
  auto data = MakeRef<TSlmProjectExtraData>(dir.WPath());
  ASSERT_TRUE(data->WriteFileListPath(u"", u"/a/very/long/folder/name/that/is/longer"));
  ASSERT_TRUE(data->WriteFileListPath(u"", u"/b"));
  EXPECT_EQ(test::ReadBytes(dir / "116.dat"), "\xEF\xBB\xBF[NewProject]\r\nFileListPath=/b\r\n\r\n");
}

// Sixteen attempts have fifteen pauses between them, and none after the last: 15 times 100 ms, or
// 1.5 seconds in real use. Reading and writing follow the same count.
TEST(ProjectExtraData, AFileHeldByAnotherOpenerIsTriedSixteenTimesThenLeftAlone) {
  test::TempDir dir;
  TWaitCounter waits;
  auto data = MakeRef<TSlmProjectExtraData>(dir.WPath());
  ASSERT_TRUE(data->WriteFileListPath(u"/s.slm", u"/before"));
  const std::string file = WideToUTF8(data->GetDataFileName(u"/s.slm"));
  const std::string before = test::ReadBytes(file);
  {
    // Another editor holds the file as the editor itself does: read and write, sharing nothing.
    auto other = TRef<TFileStream>::Adopt(
        TFileStream::CreateOpen(UTF8ToWide(file), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS));
    EXPECT_FALSE(data->WriteFileListPath(u"/s.slm", u"/after"));
    EXPECT_EQ(waits.Waits, std::vector<uint32_t>(15, 100));
    waits.Waits.clear();
    // A read that gives up answers empty, the same as for an absent key, so the caller cannot tell
    // the two apart.
    EXPECT_EQ(data->ReadFileListPath(u"/s.slm"), u"");
    EXPECT_EQ(waits.Waits.size(), 15u);
  }
  // Compared once the other opener is gone. The failed write must not have emptied or shortened
  // the file.
  EXPECT_EQ(test::ReadBytes(file), before);
  waits.Waits.clear();
  EXPECT_EQ(data->ReadFileListPath(u"/s.slm"), u"/before");
  EXPECT_TRUE(data->WriteFileListPath(u"/s.slm", u"/after"));
  EXPECT_EQ(data->ReadFileListPath(u"/s.slm"), u"/after");
  EXPECT_TRUE(waits.Waits.empty());
}

}  // namespace
}  // namespace slm
