/*
 * Checks the picture shown while files are dragged and the data the drag carries. The picture
 * tests compose a stack from plain one-colour images and read single pixels, so the colour found
 * tells which image lies on top there. The offset that composing hands back is then needed to
 * place the stack under the pointer. The data test writes paths into a drag object and reads them
 * back from its stream.
 */
#include "editor/filebrowser/filelist/kvFileListDrag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// A picture of one colour, w x h.
TRef<TImage> Plain(int32_t w, int32_t h, TArgbColor colour) {
  auto* bitmap = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, w, h}, colour);
  return TRef<TImage>::Adopt(ImageFromBitmap(bitmap, true, u""));
}

TEST(FileListDrag, SixFilesStackFivePicturesFiveApartAtFiveEighthsAlpha) {
  const TArgbColor colours[] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000, 0xFF500000};
  // The vector of raw pointers owns nothing; held keeps the references that keep the pictures
  // alive while composing.
  std::vector<TRef<TImage>> held;
  std::vector<TImage*> others;
  for (TArgbColor c : colours) {
    held.push_back(Plain(20, 10, c));
    others.push_back(held.back().Get());
  }
  TRef<TImage> top = Plain(20, 10, 0xFF00FF00);
  int32_t offset = -1;
  auto bitmap = TRef<TDirectBitmap>::Adopt(ComposeStackedDragImage(top.Get(), others, offset));
  ASSERT_TRUE(bitmap);
  // Four steps of 5 pixels make 20, which also widens 20 x 10 to 40 x 30. The same offset is taken
  // off when placing the stack: 500 - 7 - 20 = 473 and 300 - 3 - 20 = 277.
  EXPECT_EQ(offset, 20);
  EXPECT_EQ(bitmap->Width(), 40);
  EXPECT_EQ(bitmap->Height(), 30);
  // 1275 >> 3 = 159. The wanted pixels hold this alpha and the plain colour even where pictures
  // overlap, so a later picture replaces those beneath instead of blending with them, and colours
  // are not premultiplied.
  const uint32_t alpha = (255u * 5) >> 3;
  struct Case {
    int32_t X, Y;
    uint32_t Want;
  };
  // Of five others the first four are spread over the stack; the top lies last at (20, 20).
  const Case cases[] = {
      {0, 0, 0x100000},  {4, 4, 0x100000},  {5, 5, 0x200000},  {10, 10, 0x300000},
      {15, 15, 0x400000}, {20, 20, 0x00FF00}, {39, 29, 0x00FF00}, {24, 24, 0x00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    EXPECT_EQ(bitmap->Row32(c.Y)[c.X], (alpha << 24) | c.Want);
  }
  EXPECT_EQ(bitmap->Row32(29)[0], 0u);  // outside every picture: transparent
  // The fifth of the other pictures is left out of the stack, so its colour must not turn up
  // anywhere.
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_NE(bitmap->Row32(y)[x] & 0xFFFFFF, 0x500000u) << x << "," << y;

  // The top picture lands exactly over the cell: pointer 7,3 inside it.
  EXPECT_EQ(StackedDragImagePosition(TPoint{500, 300}, TPoint{7, 3}, offset), (TPoint{473, 277}));
}

TEST(FileListDrag, StackSizeFollowsTheCountUpToFive) {
  struct Case {
    int32_t Others;
    int32_t Offset;
  };
  // The offset is 5 times the number of others, with that number capped at 4: three give 15, nine
  // give 20.
  const Case cases[] = {{0, 0}, {1, 5}, {3, 15}, {4, 20}, {9, 20}};
  TRef<TImage> picture = Plain(8, 6, 0xFFFFFFFF);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Others);
    std::vector<TImage*> others(static_cast<size_t>(c.Others), picture.Get());
    int32_t offset = -1;
    auto bitmap = TRef<TDirectBitmap>::Adopt(ComposeStackedDragImage(picture.Get(), others, offset));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(offset, c.Offset);
    EXPECT_EQ(bitmap->Width(), 8 + c.Offset);
  }
  int32_t offset = -1;
  // Without a top picture there is no drag image, and null comes back.
  EXPECT_EQ(ComposeStackedDragImage(nullptr, {}, offset), nullptr);
}

TEST(FileListDrag, CarriesTheFilesButNoFolders) {
  test::TempDir dir;
  test::WriteBytes(dir / "a.jpg", "a");
  std::filesystem::create_directory(dir / "sub");
  // The folder is given with and without a trailing slash and must be dropped both times. The
  // missing file is kept, so being a folder is what excludes a path, not failing to exist.
  const std::vector<std::u16string> paths = {dir.WPath("a.jpg"), dir.WPath("sub"), dir.WPath("sub/"),
                                             dir.WPath("gone.jpg")};
  auto data = MakeRef<TDragDropData>();
  EXPECT_EQ(FillFileListDragData(data.Get(), paths), 2);
  TMemoryStream* stream = data->FindFormat("DragDrop_FileList", kDragDropKindFiles);
  ASSERT_NE(stream, nullptr);
  // Reading goes on from the stream's current position, so it is rewound first.
  stream->SetPosition(0);
  auto back = MakeRef<TStringList>();
  EXPECT_EQ(ReadDragDropStrings(stream, back.Get()), 2);
  EXPECT_EQ(back->GetString(0), dir.WPath("a.jpg"));
  EXPECT_EQ(back->GetString(1), dir.WPath("gone.jpg"));

  auto folders = MakeRef<TDragDropData>();
  EXPECT_EQ(FillFileListDragData(folders.Get(), {dir.WPath("sub/")}), 0);
  EXPECT_EQ(folders->Count(), 0);
}

}  // namespace
}  // namespace slm
