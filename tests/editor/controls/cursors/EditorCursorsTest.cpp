/*
 * Checks the mapping between sort key names and numbers, and the registration of the editor's
 * cursors without any window. The cursor tests register a table, turn each number into a handle
 * and read the picture back from the platform layer, comparing it with the file as ImageMagick
 * decodes it. Registered cursors are state that outlives a test's body, so the fixture clears them
 * after each test.
 */
#include "editor/controls/cursors/EditorCursors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "editor/controls/cursors/CursorFileSupport.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/native/winMouseCursor.h"

namespace slm {
namespace {

namespace p = platform;

TEST(EditorSortKeys, NamesMatchExactlyAndAnythingElseSortsByName) {
  struct Case {
    std::u16string Name;
    int32_t Key;
  };
  // The last name is built with an explicit length of 4 to keep its trailing NUL; a comparison
  // that stopped at the NUL would take it for "Ext" and give 1.
  const Case cases[] = {{u"Name", 0},          {u"Ext", 1},           {u"Size", 2},  {u"ModifiedDate", 3},
                        {u"modifieddate", 0},  {u"MODIFIEDDATE", 0},  {u"Size ", 0}, {u"", 0},
                        {u"Date", 0},          {std::u16string(u"Ext\0", 4), 0}};
  for (const Case& c : cases)
    EXPECT_EQ(SortKeyFromName(c.Name), c.Key) << std::string(c.Name.begin(), c.Name.end());
  // What is written reads back as the same key.
  for (int32_t key = 0; key < 4; ++key) EXPECT_EQ(SortKeyFromName(SortKeyName(key)), key) << key;
  EXPECT_EQ(SortKeyName(3), u"ModifiedDate");
  // Keys outside 0 to 3 fall back to the name of key 0.
  EXPECT_EQ(SortKeyName(4), u"Name");
  EXPECT_EQ(SortKeyName(-1), u"Name");
}

class EditorCursors : public ::testing::Test {
 protected:
  void SetUp() override { SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing"); }
  void TearDown() override { ClearCursors(); }
};

TEST_F(EditorCursors, EachNumberShowsItsPictureWithItsHotSpot) {
  ASSERT_EQ(RegisterEditorCursors(), std::size(kEditorCursors));
  std::set<int32_t> numbers;
  // Sets drop duplicates, so two rows sharing a picture would leave fewer entries than the table
  // has rows.
  std::set<std::vector<uint32_t>> pictures;
  for (const TEditorCursor& c : kEditorCursors) {
    SCOPED_TRACE(c.Resource);
    numbers.insert(c.Number);
    int32_t w = 0, h = 0;
    TPoint hot;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(p::GetCursorPixels(CursorHandleOfKind(c.Number), w, h, hot, pixels));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(hot, c.HotSpot);
    EXPECT_EQ(pixels, test::CursorFilePixels(c.Resource));
    // Every picture marks its hot spot with an opaque black dot.
    EXPECT_EQ(pixels[static_cast<size_t>(hot.Y * 32 + hot.X)], 0xFF000000u);
    pictures.insert(pixels);
  }
  EXPECT_EQ(numbers, (std::set<int32_t>{7701, 7702, 7703, 7704, 7705, 7706, 7707, 7708, 7709, 7710, 7711, 7712,
                                        7713, 7714, 7715, 7716}));
  EXPECT_EQ(pictures.size(), std::size(kEditorCursors));
  // The rows that swap names and numbers.
  EXPECT_STREQ(kEditorCursors[4].Resource, "SLM_CURSOR_5");
  EXPECT_EQ(kEditorCursors[4].Number, 7701);
  EXPECT_STREQ(kEditorCursors[15].Resource, "SLM_CURSOR_3DBottomRight");
  EXPECT_EQ(kEditorCursors[15].Number, 7716);
}

TEST_F(EditorCursors, AMissingPictureEndsTheRegistrationKeepingTheEarlierOnes) {
  const TEditorCursor cursors[] = {{"SLM_CURSOR_5", 9001, {7, 1}},
                                   {"SLM_CURSOR_NONE", 9002, {0, 0}},
                                   {"SLM_CURSOR_1", 9003, {4, 4}}};
  EXPECT_EQ(RegisterCursors(cursors, std::size(cursors)), 1u);
  EXPECT_NE(CursorHandleOfKind(9001), p::IDC_ARROW);
  EXPECT_EQ(CursorHandleOfKind(9002), p::IDC_ARROW);
  // Row 9003 follows the failing one, so it is not registered and its number still gives the
  // arrow, the answer for an unregistered kind.
  EXPECT_EQ(CursorHandleOfKind(9003), p::IDC_ARROW);
  EXPECT_EQ(RegisterCursors(cursors, 0), 0u);
}

}  // namespace
}  // namespace slm
