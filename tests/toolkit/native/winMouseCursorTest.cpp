/*
 * Covers the table that turns cursor kinds into system cursors. Small numbers are built in;
 * images, handles and named pictures are registered and get running kinds from
 * kFirstRegisteredCursor on, and a program can assign its own numbers to those. SetCursorKind
 * looks a kind up and shows it, with the arrow standing in for unknown ones. The table is shared
 * by the process, so each test ends up calling ClearCursors, which also makes earlier kinds
 * invalid.
 */
#include "toolkit/native/winMouseCursor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "toolkit/forms/kvForms.h"

namespace slm {
namespace {

namespace p = platform;

TEST(WinMouseCursor, KindsNameTheirCursors) {
  struct Case {
    int32_t Kind;
    uintptr_t Cursor;
  };
  // Kinds 0 to 8 are built in. The last three rows lie outside them and nothing is registered
  // under 1005, so they show the arrow and the call still reports success.
  const Case cases[] = {{0, p::IDC_ARROW},    {1, p::IDC_SIZEWE},   {2, p::IDC_SIZENS},   {3, p::IDC_IBEAM},
                        {4, p::IDC_HAND},     {5, p::IDC_CROSS},    {6, p::IDC_SIZENESW}, {7, p::IDC_SIZENWSE},
                        {8, p::IDC_SIZEALL},  {9, p::IDC_ARROW},    {-2, p::IDC_ARROW},   {1005, p::IDC_ARROW}};
  for (const Case& c : cases) {
    EXPECT_TRUE(SetCursorKind(c.Kind));
    EXPECT_EQ(p::GetCursor(), c.Cursor) << c.Kind;
  }
  // Kind -1 has no cursor: setting it changes nothing.
  SetCursorKind(3);
  EXPECT_TRUE(SetCursorKind(-1));
  EXPECT_EQ(p::GetCursor(), p::IDC_IBEAM);
  ClearCursors();
}

TEST(WinMouseCursor, ImagesAndHandlesBecomeRegisteredKinds) {
  EnsurePixelFormats();
  TDirectBitmap* bitmap = New<TDirectBitmap>(4, 4, FormatA8R8G8B8);
  bitmap->FillRect(TRect{1, 1, 3, 3}, 0xFF000000);
  TImage* image = ImageFromBitmap(bitmap, true, u"arrow");
  const int32_t kind = CursorFromImage(image, TPoint{1, 1});
  EXPECT_GE(kind, kFirstRegisteredCursor);
  SetCursorKind(kind);
  TRect bounds;
  GetCursorBounds(bounds);
  // The bounds cover the visible pixels and are counted from the hot spot: the square from 1 to 3
  // with the hot spot at 1 gives 0 to 2.
  EXPECT_EQ(bounds, (TRect{0, 0, 2, 2}));
  const uintptr_t handle = p::GetCursor();
  // A handle that is already in the table gives back its kind instead of a second entry, so the
  // next new handle gets the number right after it.
  EXPECT_EQ(RegisterCursorHandle(handle), kind);  // already registered
  const int32_t other = RegisterCursorHandle(p::LoadCursor(p::IDC_HELP));
  EXPECT_EQ(other, kind + 1);
  // Without an image the answer is 0, which is the arrow's kind, so it can still be passed on as a
  // cursor.
  EXPECT_EQ(CursorFromImage(nullptr, TPoint{}), 0);
  ClearCursors();
  EXPECT_EQ(CursorHandleOfKind(kind), p::IDC_ARROW);  // gone with the table
  int32_t w = 0, h = 0;
  TPoint hot;
  std::vector<uint32_t> pixels;
  // The handle was saved before the clearing, because the table can no longer be asked for it.
  EXPECT_FALSE(p::GetCursorPixels(handle, w, h, hot, pixels));  // an owned cursor is destroyed
  image->Free();
}

TEST(WinMouseCursor, NumbersShowTheirAssignedKindsUntilCleared) {
  EnsurePixelFormats();
  TDirectBitmap* bitmap = New<TDirectBitmap>(2, 2, FormatA8R8G8B8);
  TImage* image = ImageFromBitmap(bitmap, true, u"dot");
  const int32_t first = CursorFromImage(image, TPoint{0, 0});
  const int32_t second = CursorFromImage(image, TPoint{1, 1});
  ASSERT_GE(first, kFirstRegisteredCursor);
  ASSERT_TRUE(AssignCursorNumber(7701, second));
  // A number equal to a running kind shows the cursor assigned to it.
  ASSERT_TRUE(AssignCursorNumber(first, second));
  EXPECT_EQ(CursorHandleOfKind(7701), CursorHandleOfKind(second));
  EXPECT_EQ(CursorHandleOfKind(first), CursorHandleOfKind(second));
  EXPECT_NE(CursorHandleOfKind(7701), p::IDC_ARROW);
  SetCursorKind(7701);
  EXPECT_EQ(p::GetCursor(), CursorHandleOfKind(second));
  struct Case {
    int32_t Number, Kind;
  };
  // 5 is a built-in kind and cannot be given a new meaning. As targets, 0 and 3 are built in
  // rather than registered, and second + 1 has not been given out yet.
  const Case refused[] = {{5, second}, {7702, 0}, {7702, 3}, {7702, second + 1}};
  for (const Case& c : refused) EXPECT_FALSE(AssignCursorNumber(c.Number, c.Kind)) << c.Number << " -> " << c.Kind;
  EXPECT_EQ(CursorHandleOfKind(7702), p::IDC_ARROW);
  ClearCursors();
  EXPECT_EQ(CursorHandleOfKind(7701), p::IDC_ARROW);
  image->Free();
}

TEST(WinMouseCursor, NamedCursorsAreLoadedOnceOrAnswerZero) {
  test::TempDir dir;
  const std::string file = dir.Path() + "/pointer.png";
  // The picture is made by an outside tool.
  const std::string command = "convert -size 3x5 xc:'rgba(255,0,0,1)' '" + file + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    if (std::getenv("CI")) FAIL() << "ImageMagick is missing";
    GTEST_SKIP() << "ImageMagick is missing";
  }
  // Widens the path one char at a time, which is correct as long as the temporary path is plain
  // ASCII.
  const std::u16string name(file.begin(), file.end());
  const int32_t kind = CursorFromName(name);
  ASSERT_GE(kind, kFirstRegisteredCursor);
  // The second request must find the first one's entry; loading again would register another
  // cursor under a new kind.
  EXPECT_EQ(CursorFromName(name), kind);
  int32_t w = 0, h = 0;
  TPoint hot;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(p::GetCursorPixels(CursorHandleOfKind(kind), w, h, hot, pixels));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  EXPECT_EQ(CursorFromName(u"@107"), 0);  // program resources do not exist here
  EXPECT_EQ(CursorFromName(name + u".missing"), 0);
  InstallCursorHooks();
  // Once installed, the hook leads to the same table, so it finds the kind registered by the
  // direct call.
  EXPECT_EQ(CursorFromNameHook(name), kind);
  ClearCursors();
}

}  // namespace
}  // namespace slm
