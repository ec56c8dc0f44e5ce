/*
 * Checks button faces put together from nine picture parts: four corners, four edges and a centre.
 * The fixture writes small pictures of known colours, Ini describes a theme over them, and
 * Producer loads that theme with a loader that reads from the temporary folder. MakeButton then
 * returns either a face or a message picture, and the image's name tells which. The part cache is
 * shared by the whole process, so the fixture clears it before and after each test.
 */
#include "slide/generated/ButtonGenerator2.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "imaging/codecs/kvBitmapSaver.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

// A 30 x 20 part picture: nine regions of distinct colours, the state in the blue channel.
void WriteParts(const std::string& path, int32_t width, uint8_t state) {
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, 20, FormatA8R8G8B8));
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Red tells the column and green the row, in steps of 90 from 40: the centre has red 130 and
      // green 130, the bottom edge red 130 and green 220. The outermost columns are half
      // transparent, so a test can recognise them in a finished face.
      const uint32_t column = x < 10 ? 0 : x < 20 ? 1 : 2, row = y < 5 ? 0 : y < 15 ? 1 : 2;
      const uint32_t alpha = (x == 0 || x == width - 1) ? 0x80 : 0xFF;
      bitmap->Row32(y)[x] = alpha << 24 | (40 + column * 90) << 16 | (40 + row * 90) << 8 | state * 100u;
    }
  auto stream = MakeRef<TMemoryStream>();
  ASSERT_TRUE(SaveBitmapAsBMP(bitmap.Get(), stream.Get()));
  ASSERT_TRUE(SaveStreamToFile(stream.Get(), UTF8ToWide(path)));
}

std::string StateSection(const char* section, const char* file, int32_t shift = 0) {
  auto r = [&](int l, int t, int rr, int b) {
    return std::string(file) + "," + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(rr + shift) +
           "," + std::to_string(b);
  };
  // Each entry reads file,left,top,right,bottom. With no shift the nine rectangles tile a 30 x 20
  // picture without gaps: corners of 10 x 5 and a centre of 10 x 10.
  return std::string("[") + section + "]\nLeftTop=" + r(0, 0, 10, 5) + "\nTop=" + r(10, 0, 20, 5) +
         "\nRightTop=" + r(20, 0, 30, 5) + "\nRight=" + r(20, 5, 30, 15) + "\nRightBottom=" + r(20, 15, 30, 20) +
         "\nBottom=" + r(10, 15, 20, 20) + "\nLeftBottom=" + r(0, 15, 10, 20) + "\nLeft=" + r(0, 5, 10, 15) +
         "\nCenter=" + r(10, 5, 20, 15) + "\n";
}

class ButtonFaces : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallTextServices();
    // Parts cached by an earlier test came from another temporary folder, and the cache count
    // checked after the threads has to start from zero.
    ClearButtonPartCache();
    std::filesystem::create_directories(mDir / "aqua");
    WriteParts(mDir / "aqua/normal.bmp", 30, 0);
    WriteParts(mDir / "aqua/hover.bmp", 30, 1);
    WriteParts(mDir / "aqua/narrow.bmp", 29, 2);
    mAccessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  }
  void TearDown() override { ClearButtonPartCache(); }

  TRef<TButtonProducer> Producer(const std::string& ini) {
    auto producer = MakeRef<TButtonProducer>();
    TFileAccessor* accessor = mAccessor.Get();
    const std::u16string folder = mDir.WPath() + u"/";
    // The loader holds a plain pointer to the accessor, so a producer must not outlive the
    // fixture. The names it receives have to include the theme folder, since the pictures lie
    // under aqua.
    producer->PartLoader = [accessor, folder](const std::u16string& name) { return accessor->LoadImage(folder + name); };
    auto stream = MakeRef<TStringStream>(ini);
    EXPECT_TRUE(producer->LoadTheme(stream.Get(), u"aqua"));
    return producer;
  }
  std::string Ini() const {
    // The click state uses the same rectangles on a picture 29 wide, one column short of the
    // theme's 30.
    return StateSection("NormalState", "normal.bmp") + StateSection("HoverState", "hover.bmp") +
           StateSection("ClickState", "narrow.bmp") + "[TextParams]\nColor=#FFFF00\nBtnOffset=25\nBtnMinWidth=150\n"
           "Filtering=Bilinear\n";
  }

  TempDir mDir;
  TRef<TFileAccessor> mAccessor;
};

TEST_F(ButtonFaces, ThemeSettingsAreRead) {
  auto producer = Producer(Ini());
  EXPECT_TRUE(producer->Loaded);
  EXPECT_EQ(producer->ThemeWidth, 30);
  EXPECT_EQ(producer->ThemeHeight, 20);
  EXPECT_EQ(producer->TextColor, (TRgbColor{.B = 0, .G = 255, .R = 255}));
  EXPECT_EQ(producer->BtnOffset, 25);
  EXPECT_EQ(producer->BtnMinWidth, 150);
  EXPECT_EQ(producer->Filtering, 1);
  EXPECT_EQ(producer->Parts[kPartCenter].Picture, u"normal.bmp");
  EXPECT_EQ(producer->Parts[kPartCenter].Left, 10);
}

TEST_F(ButtonFaces, FacesWidenTheMiddleAndMatchTheReferences) {
  auto producer = Producer(Ini());
  // At width 80 the corners keep their 10 columns and the middle fills columns 10 to 69. Column 40
  // therefore shows the centre part, and column 79 the half transparent last column of the source.
  auto wide = TRef<TImage>::Adopt(producer->MakeButton(0, 80, 0, 0, 0));
  ASSERT_EQ(wide->Size(), (TPoint{80, 20}));
  EXPECT_EQ(wide->Name(), u"Button: aqua:0:80:0:0:0");
  test::ExpectMatchesReference(wide.Get(), "button_normal_80");
  auto hover = TRef<TImage>::Adopt(producer->MakeButton(1, 50, 120, 20, -10));
  test::ExpectMatchesReference(hover.Get(), "button_hover_shifted_50");

  // Without shifts the colours are the parts' own: a corner, the repeated centre column, an edge.
  const std::vector<uint32_t> p = test::PixelsOf(wide.Get());
  EXPECT_EQ(p[size_t(2) * 80 + 5], 0xFF282800u);          // left top
  EXPECT_EQ(p[size_t(10) * 80 + 40], 0xFF828200u);        // centre
  EXPECT_EQ(p[size_t(17) * 80 + 60], 0xFF82DC00u);        // bottom edge
  EXPECT_EQ(p[size_t(10) * 80 + 79] >> 24, 0x80u);        // the right part's last column
}

TEST_F(ButtonFaces, NarrowFacesOverlapTheirCorners) {
  auto producer = Producer(Ini());
  // Two corners need 20 columns: at 20 the middle vanishes, at 19 the corners share a column, and
  // 1 and 5 are narrower than a single corner. The face still gets exactly the width asked for.
  for (int32_t width : {1, 5, 19, 20}) {
    auto face = TRef<TImage>::Adopt(producer->MakeButton(0, width, 0, 0, 0));
    EXPECT_EQ(face->Size(), (TPoint{width, 20})) << width;
  }
}

TEST_F(ButtonFaces, APartOfTheWrongSizeGivesTheMessagePicture) {
  auto producer = Producer(Ini());
  auto face = TRef<TImage>::Adopt(producer->MakeButton(2, 60, 0, 0, 0));
  EXPECT_EQ(face->Name(), u"Incorrect Image: narrow.bmp");
  // No theme was ever loaded into this producer; the caller still gets a picture and has to look
  // at its name.
  auto unloaded = MakeRef<TButtonProducer>();
  auto message = TRef<TImage>::Adopt(unloaded->MakeButton(0, 60, 0, 0, 0));
  EXPECT_EQ(message->Name(), u"FileOpenError");
}

TEST_F(ButtonFaces, RectanglesBeyondTheirPictureAreClipped) {
  // Rectangles reaching past the picture and the face, and one turned inside out; the theme size
  // (the Right and Bottom parts) stays right.
  const std::string bad =
      "[NormalState]\nLeftTop=normal.bmp,-5,-5,40,40\nTop=normal.bmp,10,0,9999,5\nRight=normal.bmp,20,5,30,15\n"
      "Bottom=normal.bmp,10,15,20,20\nCenter=normal.bmp,-50,-50,9999,9999\nLeft=normal.bmp,0,-100,10,100\n"
      "RightTop=normal.bmp,20,0,30,5\nRightBottom=normal.bmp,20,15,30,20\nLeftBottom=normal.bmp,0,15,10,20\n"
      "[HoverState]\nCenter=hover.bmp,-50,-50,9999,9999\nTop=hover.bmp,20,5,10,0\n"
      "Right=hover.bmp,20,5,30,15\nBottom=hover.bmp,10,15,20,20\n";
  auto producer = Producer(bad);
  ASSERT_EQ(producer->ThemeHeight, 20);
  for (int32_t width : {3, 70}) {
    auto face = TRef<TImage>::Adopt(producer->MakeButton(0, width, 0, 0, 0));
    EXPECT_EQ(face->Size(), (TPoint{width, 20})) << width;
    // Searching backwards from position 0 tests for a prefix. Without it, a message picture of the
    // right size would pass too.
    EXPECT_EQ(face->Name().rfind(u"Button: ", 0), 0u);
  }
  // The hover state names no corner pictures: the message, not a crash.
  auto hover = TRef<TImage>::Adopt(producer->MakeButton(1, 70, 0, 0, 0));
  EXPECT_EQ(hover->Name(), u"Incorrect Image: ");
}

TEST_F(ButtonFaces, ManyThreadsShareThePartCache) {
  auto producer = Producer(Ini());
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] {
      // Six widths but just two states, so the threads compete for the same two part pictures; a
      // count of 2 afterwards shows that neither was cached twice.
      auto face = TRef<TImage>::Adopt(producer->MakeButton(i % 2, 40 + i, 0, 0, 0));
      if (face && face->Width() == 40 + i) ++good;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, 6);
  EXPECT_EQ(ButtonPartCacheCount(), 2);
}

TEST(ButtonNames, RoundTripAndUnreadableNumbers) {
  std::u16string name;
  BuildButtonName(TButtonNameParams{u"glass", 2, 140, -30, 15, 5}, name);
  EXPECT_EQ(name, u"Button: glass:2:140:-30:15:5");
  TButtonNameParams p;
  ParseButtonName(name, p);
  EXPECT_EQ(p.Theme, u"glass");
  EXPECT_EQ(p.State, 2);
  EXPECT_EQ(p.Width, 140);
  EXPECT_EQ(p.Hue, -30);
  // p still holds the previous name's values, so the zeros must come from this parse: "wide" is no
  // number and the fifth number is absent. A bad field leaves its neighbours alone, as State
  // shows.
  ParseButtonName(u"Button: glass:1:wide:0:0", p);
  EXPECT_EQ(p.Width, 0);
  EXPECT_EQ(p.State, 1);
  EXPECT_EQ(p.Lightness, 0);
}

}  // namespace
}  // namespace slm
