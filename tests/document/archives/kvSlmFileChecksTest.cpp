/*
 * Covers three groups of file helpers: the duplicate-name check, the clearing of read-only
 * protection, and the mapping of mode numbers, mode names and path macros. The duplicate check
 * reports through a message hook shared by the whole process, so its test installs a hook, reads
 * the captured text and removes the hook again.
 */
#include "document/archives/kvSlmFileChecks.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FileTestSupport.h"

namespace slm {
namespace {

TEST(FileChecks, DuplicateNamesAreFoundByFileNameOrWholeMacroPath) {
  struct Case {
    const char* what;
    std::vector<std::u16string> paths;
    bool collide;
    std::u16string shownTail;  // the two paths as the message ends
  };
  const Case cases[] = {
      {"same name, other folders and case", {u"/a/Photo.JPG", u"/b/c/photo.jpg"}, true, u"/b/c/photo.jpg\r/a/Photo.JPG"},
      {"distinct names", {u"/a/one.jpg", u"/a/two.jpg"}, false, u""},
      {"macro paths differ", {u"%styles%\\a\\x.png", u"%STYLES%\\b\\x.png"}, false, u""},
      {"macro paths equal but case", {u"%styles%\\a\\x.png", u"%Styles%\\A\\X.png"}, true,
       u"%Styles%\\A\\X.png\r%styles%\\a\\x.png"},
      {"empty list", {}, false, u""},
  };
  for (const Case& c : cases) {
    std::u16string shown;
    // The hook refers to this round's local string, so each round installs its own and the loop is
    // followed by a reset; a hook left behind would write into a dead object.
    SetFileCheckMessageHook([&](TObject*, const std::u16string& text, const std::u16string&, const std::u16string&) { shown = text; });
    EXPECT_EQ(CheckDuplicateFileNames(nullptr, c.paths), c.collide) << c.what;
    EXPECT_TRUE(shown.size() >= c.shownTail.size() && shown.compare(shown.size() - c.shownTail.size(), std::u16string::npos, c.shownTail) == 0)
        << c.what;
    EXPECT_EQ(shown.empty(), !c.collide) << c.what;
  }
  SetFileCheckMessageHook(nullptr);
}

TEST(FileChecks, ProtectionIsClearedAndModeNamesRoundTrip) {
  test::TempDir dir;
  test::WriteBytes(dir / "ro.txt", "x");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  ClearFileProtection(dir.WPath("ro.txt"));
  // 0444 becomes 0644: the owner gains write permission and the other bits stay.
  EXPECT_EQ(test::ModeOf(dir / "ro.txt") & 0777, 0644u);
  // A missing file neither raises nor gets created.
  ClearFileProtection(dir.WPath("missing.txt"));
  EXPECT_FALSE(test::Exists(dir / "missing.txt"));
  EXPECT_EQ(EditorModeName(1), u"timeline");
  EXPECT_EQ(EditorModeName(0), u"slides");
  // A number without a mode of its own falls back to slides.
  EXPECT_EQ(EditorModeName(7), u"slides");
  EXPECT_TRUE(IsTimelineMode(u"TimeLine"));
  EXPECT_FALSE(IsTimelineMode(u"slides"));
  EXPECT_TRUE(IsPathMacroName(u"%EFFECTS%\\x"));
  // The macro must lead the path.
  EXPECT_FALSE(IsPathMacroName(u"/home/%styles%"));
}

}  // namespace
}  // namespace slm
