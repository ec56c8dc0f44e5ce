/*
 * Checks unpacking, opening transition packs and searching folders by running the real code on
 * files in temporary folders and then looking at the disk. Ordinary archives are made by the zip
 * tool, those with unusual entry names by CraftZip. The unpacking tests compare the target tree
 * and, where an entry is refused, what Skipped reports. The transition tests write files whose
 * caption acts as a marker, open one through OpenTransitionPack and read the caption back to learn
 * which file was chosen.
 */
#include "editor/styles/packs/kvFileUnzipper.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/archives/kvArchive.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "editor/styles/StylePackTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::TreeOf;

TEST(Unzip, FoldersAndTimesOfAZipComeBack) {
  SLM_REQUIRE(test::HaveTools({"zip", "touch"}), "zip missing");
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
  };
  // The 70000 bytes exceed 65536, so a copy that stops after one 64 KiB block fails the content
  // check. The other rows bring nested folders, a space and names beyond ASCII.
  const Case cases[] = {
      {"style.xml", "<template/>"},
      {"pics/a.jpg", std::string(70000, 'j')},
      {"pics/deep/b c.png", "png"},
      {"Grüße/ü.txt", "umlaut"},
  };
  for (const Case& c : cases) {
    fs::create_directories(fs::path(dir / ("src/" + std::string(c.name))).parent_path());
    test::WriteBytes(dir / ("src/" + std::string(c.name)), c.content);
    bool ok = false;
    // ZIP's basic time field counts in steps of two seconds, so an even second such as 08 survives
    // the round trip exactly.
    test::RunOutput({"touch", "-d", "2021-03-04 05:06:08", dir / ("src/" + std::string(c.name))}, &ok);
    ASSERT_TRUE(ok);
  }
  bool ok = false;
  // The word after the script becomes $0 and the folder $1, so the path needs no quoting inside
  // the script. The archive is written one level up and therefore does not pack itself.
  test::RunOutput({"sh", "-c", "cd \"$1\" && zip -qr ../pack.zip .", "sh", dir / "src"}, &ok);
  ASSERT_TRUE(ok) << "zip";

  auto unzipper = MakeRef<TFileUnzipper>();
  // The target and its parents are made.
  unzipper->Unzip(dir.WPath("pack.zip"), dir.WPath("out/new"));
  EXPECT_TRUE(unzipper->Skipped.empty());
  struct stat reference {};
  // All sources were touched with the same time, so one of them stands for the rest. Reading it
  // from the disk keeps the local time zone out of the comparison.
  ASSERT_EQ(::stat((dir / "src/style.xml").c_str(), &reference), 0);
  for (const Case& c : cases) {
    const std::string out = dir / ("out/new/" + std::string(c.name));
    // Asked before the file is read, which moves its access time.
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mtime, reference.st_mtime) << c.name;
    // Compared with the source's modification time, because zip has read the sources and may have
    // moved their access times.
    EXPECT_EQ(st.st_atime, reference.st_mtime) << c.name;
    EXPECT_EQ(test::ReadBytes(out), c.content) << c.name;
  }
  // Unpacking again replaces what is there.
  test::WriteBytes(dir / "out/new/style.xml", "changed");
  unzipper->Unzip(dir.WPath("pack.zip"), dir.WPath("out/new/"));
  EXPECT_EQ(test::ReadBytes(dir / "out/new/style.xml"), "<template/>");
  EXPECT_EQ(TreeOf(dir / "out/new"), TreeOf(dir / "src"));
}

// The target lies one level below the case's own root, so an entry that climbs a single step still
// lands in the tree that is compared and shows up there.
TEST(Unzip, CraftedNamesWriteNothingOutsideTheTarget) {
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  TempDir dir;
  struct Case {
    const char* what;
    test::TCraftedEntry entry;
  };
  // "a/../../y" goes down one folder and up two, ending beside the target. The backslash row
  // climbs the same way only for a reader that takes backslashes as separators; on Linux they are
  // ordinary letters of a name. In the link rows the second text is the link's target.
  const Case cases[] = {
      {"climbing", {"../x", "climbed"}},
      {"climbing deeper", {"a/../../y", "climbed"}},
      {"absolute", {"/abs" , "absolute"}},
      {"backslashes", {"a\\..\\..\\b", "climbed"}},
      {"drive letter", {"C:/evil.txt", "drive"}},
      {"link", {"link", "/etc/passwd", true}},
      {"link to a folder", {"up", "..", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = dir / c.what;
    fs::create_directories(root + "/target");
    ASSERT_TRUE(test::CraftZip(root + "/crafted.zip", {{"good.txt", "kept"}, c.entry, {"sub/after.txt", "after"}}));
    auto unzipper = MakeRef<TFileUnzipper>();
    unzipper->Unzip(UTF8ToWide(root + "/crafted.zip"), UTF8ToWide(root + "/target"));
    // The safe entries on both sides are written, the crafted one is named and nothing else exists.
    EXPECT_EQ(TreeOf(root), (std::vector<std::string>{"crafted.zip", "target", "target/good.txt", "target/sub",
                                                       "target/sub/after.txt"}));
    EXPECT_EQ(test::ReadBytes(root + "/target/sub/after.txt"), "after");
    ASSERT_EQ(unzipper->Skipped.size(), 1u);
    EXPECT_FALSE(test::Exists("/abs"));
    // Two levels above the target, where the tree of the case's root does not reach.
    EXPECT_FALSE(test::Exists(dir / "x"));
  }
}

TEST(Unzip, ADamagedEntryLeavesNoFile) {
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  TempDir dir;
  ASSERT_TRUE(test::CraftZip(dir / "bad.zip", {{"first.txt", "first"}, {"broken.txt", "ABCDEFGHIJ"}, {"last.txt", "last"}}));
  // Stored data: one changed letter breaks the entry's check sum.
  std::string bytes = test::ReadBytes(dir / "bad.zip");
  const size_t at = bytes.find("ABCDEFGHIJ");
  ASSERT_NE(at, std::string::npos);
  // D becomes x and the length stays the same, so sizes and offsets in the archive still fit and
  // only the check sum disagrees.
  bytes[at + 3] = 'x';
  test::WriteBytes(dir / "bad.zip", bytes);
  auto unzipper = MakeRef<TFileUnzipper>();
  unzipper->Unzip(dir.WPath("bad.zip"), dir.WPath("out"));
  // Not even a partly written broken.txt may remain, and last.txt proves that unpacking goes on
  // after the failure.
  EXPECT_EQ(TreeOf(dir / "out"), (std::vector<std::string>{"first.txt", "last.txt"}));
  ASSERT_EQ(unzipper->Skipped.size(), 1u);
  EXPECT_NE(WideToUTF8(unzipper->Skipped[0]).find("broken.txt"), std::string::npos);
}

TEST(Unzip, AMissingArchiveRaisesAndJunkUnpacksToNothing) {
  TempDir dir;
  auto unzipper = MakeRef<TFileUnzipper>();
  EXPECT_ANY_THROW(unzipper->Unzip(dir.WPath("none.zip"), dir.WPath("out")));
  // The failure has to come before the target folder is made.
  EXPECT_FALSE(test::Exists(dir / "out"));
  test::WriteBytes(dir / "junk.zip", std::string("PK\x05\x06", 4) + std::string(300, '\xff'));
  unzipper->Unzip(dir.WPath("junk.zip"), dir.WPath("out2"));
  EXPECT_TRUE(TreeOf(dir / "out2").empty());
}

// A transition file of the current format holding one custom transition's name.
std::string TransitionFileText(const std::string& caption, int minorVersion = 33) {
  // The caption in [Packed] is the marker that CaptionOf reads back. The bfn value has no folder,
  // so opening the file has to resolve it. Version 33 is accepted; the tests pass 34 for a file
  // that is too new.
  return "\xEF\xBB\xBF[Main]\r\nMinorVersion=" + std::to_string(minorVersion) +
         "\r\nopt_scr_width=1280\r\nopt_scr_height=720\r\nglobalversion=1\r\n[Times]\r\nopt_slidescount=1\r\n"
         "opt_synchpos1=2000\r\n[Slide1]\r\nbfn=back.jpg\r\nbstyle=2\r\n[Packed]\r\ncaption=" +
         caption + "\r\n";
}

class TransitionPack : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetProgram(); }
  // The caption of the document the pack opens as; empty for nil.
  std::string CaptionOf(const std::string& path) {
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(OpenTransitionPack(UTF8ToWide(path)));
    // The default "?" keeps an opened document without a caption apart from nil, which gives an
    // empty text.
    return document ? WideToUTF8(document->ReadString(u"Packed", u"caption", u"?")) : std::string();
  }
  TempDir mDir;
};

TEST_F(TransitionPack, FilesAndArchivesOpenByExtension) {
  SLM_REQUIRE(test::HaveTools({"zip"}), "zip missing");
  test::WriteBytes(mDir / "Plain.SLMF", TransitionFileText("plain"));
  test::WriteBytes(mDir / "back.jpg", "jpeg");
  test::WriteBytes(mDir / "newer.slmf", TransitionFileText("newer", 34));
  // The content is a valid transition file, so a nil result for it can only come from the
  // extension.
  test::WriteBytes(mDir / "other.txt", TransitionFileText("text"));
  fs::create_directories(mDir / "pack/media");
  test::WriteBytes(mDir / "pack/media/wipe.slmf", TransitionFileText("zipped"));
  test::WriteBytes(mDir / "pack/media/back.jpg", "jpeg");
  fs::create_directories(mDir / "pictures");
  test::WriteBytes(mDir / "pictures/only.jpg", "jpeg");
  bool ok = false;
  test::RunOutput({"sh", "-c", "cd \"$1\" && zip -qr ../wipe.zip . && cp ../wipe.zip ../Wipe.SlmEff && "
                   "cd ../pictures && zip -qr ../pictures.slmeff .", "sh", mDir / "pack"}, &ok);
  ASSERT_TRUE(ok) << "zip";
  struct Case {
    const char* file;
    const char* caption;  // empty: nil
  };
  const Case cases[] = {
      {"Plain.SLMF", "plain"},     {"wipe.zip", "zipped"},      {"Wipe.SlmEff", "zipped"},
      {"pictures.slmeff", ""},     {"newer.slmf", ""},          {"other.txt", ""},
      {"missing.slmf", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CaptionOf(mDir / c.file), c.caption) << c.file;

  // References are resolved against the transition file's own folder, also inside an archive.
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(OpenTransitionPack(mDir.WPath("wipe.zip")));
  ASSERT_TRUE(document);
  const std::string background = WideToUTF8(document->ReadString(u"Slide1", u"bfn", u""));
  EXPECT_EQ(fs::path(background).filename(), "back.jpg");
  EXPECT_TRUE(test::Exists(background)) << background;
  // The folder of the archive holds a back.jpg too; the reference must lead to the unpacked one
  // beside wipe.slmf.
  EXPECT_NE(background, mDir / "back.jpg");
}

TEST_F(TransitionPack, TheFirstTransitionFileTheListingMeetsIsTaken) {
  SLM_REQUIRE(test::HaveTools({"zip", "python3"}), "zip or python3 missing");
  for (const char* name : {"b/one.slmf", "a/two.SlmF", "c/d/three.slmf", "c/four.slmf"}) {
    fs::create_directories(fs::path(mDir / ("pack/" + std::string(name))).parent_path());
    // The caption is the file's own name without extension, so the opened document tells which of
    // the four was taken.
    test::WriteBytes(mDir / ("pack/" + std::string(name)), TransitionFileText(fs::path(name).stem().string()));
  }
  bool ok = false;
  test::RunOutput({"sh", "-c", "cd \"$1\" && zip -qr ../two.zip .", "sh", mDir / "pack"}, &ok);
  ASSERT_TRUE(ok) << "zip";
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(OpenTransitionPack(mDir.WPath("two.zip")));
  ASSERT_TRUE(document);
  // The same archive unpacked the same way lists alike; the walk over the system's listing
  // (Python's scandir, depth first where folders are met) names the expected file.
  auto unzipper = MakeRef<TFileUnzipper>();
  unzipper->Unzip(mDir.WPath("two.zip"), mDir.WPath("again"));
  // The walk enters a folder at the point where the listing meets it and goes on with the next
  // entry when nothing was found inside. The listing is not sorted and its order depends on the
  // file system, so no fixed name can be expected here.
  const std::string walk =
      "import os,sys\ndef w(p):\n  for e in os.scandir(p):\n    if e.is_dir(follow_symlinks=False):\n"
      "      r=w(e.path)\n      if r: return r\n    elif e.name.lower().endswith('.slmf'): return e.name\n"
      "print(os.path.splitext(w(sys.argv[1]))[0])";
  const std::string expected = test::RunOutput({"python3", "-c", walk, mDir / "again"}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(WideToUTF8(document->ReadString(u"Packed", u"caption", u"")), expected);
}

TEST(FindFiles, MatchesAnyCaseAndRecursesOnlyWhenAsked) {
  TempDir dir;
  for (const char* name : {"style.xml", "STYLE.XML", "a/style.xml", "a/b/Style.Xml", "a/other.xml", "c/style.xml.bak"})
  {
    fs::create_directories(fs::path(dir / name).parent_path());
    test::WriteBytes(dir / name, "x");
  }
  // If the folder link were followed, linked/style.xml and linked/b/Style.Xml would be found as
  // well and the recursive search would give six names instead of four.
  fs::create_symlink(dir / "a", dir / "linked");
  fs::create_symlink(dir / "style.xml", dir / "linked-style.xml");
  std::vector<std::u16string> found;
  FindFilesRecursive(dir.WPath(), u"style.xml", found, false);
  EXPECT_EQ(found.size(), 2u);
  found.clear();
  FindFilesRecursive(dir.WPath() + u"/", u"style.xml", found, true);
  std::vector<std::string> names;
  for (const std::u16string& f : found) names.push_back(fs::relative(WideToUTF8(f), dir.Path()).string());
  // Sorted by byte value, which puts capitals before small letters, so STYLE.XML comes first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"STYLE.XML", "a/b/Style.Xml", "a/style.xml", "style.xml"}));
  found.clear();
  FindFilesRecursive(dir.WPath("missing"), u"*", found, true);
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace slm
