/*
 * Tests the clipboard object against the platform clipboard, SDL's clipboard and, under X, another
 * program. The fixture detaches the text backend and empties the clipboard, so a test starts with
 * no text and no picture; the tests that need the system attach SDL's backend themselves. Some
 * tests go past the object and open the platform clipboard directly, either to play another holder
 * or to plant foreign bytes. Pictures travel as DIB data, which is checked both by direct
 * conversion and through GetImage.
 */
#include "toolkit/system/winClipbrd.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "imaging/codecs/BmpTestSupport.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/kvImage.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/system/XClipboardSupport.h"

namespace slm {
namespace {

// A clipboard object of its own for each test, on an emptied platform clipboard.
class ClipboardTest : public ::testing::Test {
 protected:
  // The backend goes first, so that Clear works on the platform clipboard alone. The fatal assert
  // keeps Clear from being called through a null pointer if the installed object is of another
  // class.
  void SetUp() override {
    mPreviousBackend = platform::SetClipboardTextBackend(nullptr);
    InstallClipboard();
    mClip = dynamic_cast<TClipboard*>(Clipbrd());
    ASSERT_NE(mClip, nullptr);
    mClip->Clear();
  }
  // Runs even when SetUp stopped at its assert, so the former backend comes back in that case too.
  void TearDown() override {
    UninstallClipboard();
    platform::SetClipboardTextBackend(mPreviousBackend);
  }
  TClipboard* mClip = nullptr;
  std::shared_ptr<platform::IClipboardTextBackend> mPreviousBackend;
};

// Both callers turn the result into a bitmap with CreateBitmap(true) and then free only that
// bitmap, not the DIB.
TFastDIB* MakeDib(int32_t width, int32_t height, int32_t bits) {
  TFastDIB* dib = New<TFastDIB>();
  dib->SetSize(width, height, bits);
  return dib;
}

TEST_F(ClipboardTest, TextReadsBackUpToItsFirstZero) {
  std::u16string text;
  mClip->GetText(text);
  EXPECT_TRUE(text.empty());
  mClip->SetText(u"Gr\u00fc\u00dfe \U0001F600");
  mClip->GetText(text);
  EXPECT_EQ(text, u"Gr\u00fc\u00dfe \U0001F600");
  // The explicit length keeps the inner zero and the "cd" after it; without it the string itself
  // would end at "ab" and the test would prove nothing.
  mClip->SetText(std::u16string(u"ab\0cd", 5));
  mClip->GetText(text);
  EXPECT_EQ(text, u"ab");
  EXPECT_EQ(mClip->OpenCount(), 0);
}

TEST_F(ClipboardTest, TextStartsWithFollowsCaseRule) {
  struct Case {
    const char16_t* Clip;  // nil: no text on the clipboard
    const char16_t* Text;
    bool IgnoreCase;
    bool Expected;
  };
  // An empty prefix matches an empty text but not a clipboard that holds no text, and a prefix
  // longer than the text fails. In the row with the sharp s only the four letters before it are
  // compared.
  const Case cases[] = {
      {u"Hello world", u"Hello", false, true},  {u"Hello world", u"hello", false, false},
      {u"Hello world", u"hELLO", true, true},   {u"Hi", u"Hi there", false, false},
      {u"Hi", u"HI THERE", true, false},        {u"", u"", false, true},
      {u"Stra\u00dfe", u"STRA", true, true},    {nullptr, u"", false, false},
      {nullptr, u"", true, false},
  };
  for (const Case& c : cases) {
    if (c.Clip) mClip->SetText(c.Clip);
    else mClip->Clear();
    EXPECT_EQ(mClip->TextStartsWith(c.Text, c.IgnoreCase), c.Expected)
        << "clip '" << (c.Clip ? "set" : "none") << "' text of " << std::u16string(c.Text).size() << " units, ignore "
        << c.IgnoreCase;
  }
}

TEST_F(ClipboardTest, SequenceKeyChangesWithTheContents) {
  std::string before, after, again;
  mClip->GetSequenceKey(before);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(before.find_first_not_of("0123456789"), std::string::npos);
  mClip->SetText(u"x");
  mClip->GetSequenceKey(after);
  // Read twice with nothing changed in between, to show that reading does not move the key.
  mClip->GetSequenceKey(again);
  EXPECT_NE(before, after);
  EXPECT_EQ(after, again);
}

TEST_F(ClipboardTest, HeldElsewhereEveryOperationDoesNothing) {
  mClip->SetText(u"kept");
  // Opened past mClip, so its own count stays 0 and the platform sees a different holder.
  ASSERT_TRUE(platform::OpenClipboard(nullptr));
  // Not empty at the start, so the check below shows that GetText clears its output even when it
  // cannot open the clipboard.
  std::u16string text = u"stale";
  mClip->GetText(text);
  EXPECT_TRUE(text.empty());
  mClip->SetText(u"lost");
  // An empty prefix would match the text "kept", so false can only come from the failed open.
  EXPECT_FALSE(mClip->TextStartsWith(u"", false));
  EXPECT_FALSE(mClip->Open());
  EXPECT_EQ(mClip->GetImage(), nullptr);
  EXPECT_EQ(mClip->OpenCount(), 0);
  platform::CloseClipboard();
  mClip->GetText(text);
  EXPECT_EQ(text, u"kept");
}

TEST_F(ClipboardTest, NestedOpensOnlyCount) {
  ASSERT_TRUE(mClip->Open());
  ASSERT_TRUE(mClip->Open());
  EXPECT_EQ(mClip->OpenCount(), 2);
  // Opens and closes once more on its own, which must bring the count back to 2 and not release
  // the clipboard.
  mClip->SetText(u"inside");
  EXPECT_EQ(mClip->OpenCount(), 2);
  mClip->Close();
  EXPECT_FALSE(platform::OpenClipboard(nullptr)) << "still ours after the inner close";
  mClip->Close();
  EXPECT_EQ(mClip->OpenCount(), 0);
  ASSERT_TRUE(platform::OpenClipboard(nullptr));
  platform::CloseClipboard();
}

TEST_F(ClipboardTest, DibsRoundTripWithTablesAndMasks) {
  struct Case {
    int32_t Bits;
    int32_t RedBits, GreenBits, BlueBits;  // 0: no bit fields
    size_t HeaderPart;
  };
  // The header takes 40 bytes. A colour table adds 4 bytes an entry, 256 * 4 = 1024 or 16 * 4 =
  // 64, and bit fields add three 4-byte masks, 40 + 12 = 52. Plain 24 and 32 bits add nothing.
  const Case cases[] = {{8, 0, 0, 0, 40 + 1024}, {4, 0, 0, 0, 40 + 64}, {24, 0, 0, 0, 40},
                        {32, 8, 8, 8, 52},       {16, 5, 6, 5, 52},     {32, 0, 0, 0, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Bits << " bits, masks " << c.RedBits);
    TFastDIB* dib = New<TFastDIB>();
    dib->SetSizeEx(nullptr, 5, 3, c.Bits, c.RedBits, c.GreenBits, c.BlueBits);
    if (c.Bits <= 8)
      for (int i = 0; i < (1 << c.Bits); ++i) dib->Colors()[i] = TRGBQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    // Palette indexes run from 0 to 14 over the fifteen pixels, and true colours step red by 70 a
    // row and green by 50 a column, so exchanged rows or columns show.
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t x = 0; x < 5; ++x) {
        if (c.Bits <= 8) dib->SetIndex(r, x, uint8_t((r * 5 + x) % (1 << c.Bits)));
        else dib->SetPixel(r, x, 0xFF000000u | uint32_t(r * 70) << 16 | uint32_t(x * 50) << 8 | 0x40);
      }
    const std::vector<uint8_t> data = DibToClipboardData(dib);
    EXPECT_EQ(data.size(), c.HeaderPart + size_t(dib->RowSize()) * 3);
    TFastDIB* back = DibFromClipboardData(data);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->BitCount(), c.Bits);
    EXPECT_EQ(back->BitFields(), dib->BitFields());
    // Compared with what the source DIB reads back, not with the colours written, because 16 bits
    // keep only 5 or 6 bits of a channel. The mask drops the top byte, which is not colour.
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(back->GetPixel(r, x) & 0xFFFFFF, dib->GetPixel(r, x) & 0xFFFFFF) << r << "," << x;
    back->Free();
    dib->Free();
  }
}

TEST_F(ClipboardTest, BitmapsAndImagesGoThroughTheClipboard) {
  TFastDIB* dib = MakeDib(4, 2, 24);
  dib->SetPixel(0, 0, 0x123456);
  dib->SetPixel(1, 3, 0xABCDEF);
  TDibBitmap* bitmap = dib->CreateBitmap(true);
  ASSERT_TRUE(mClip->SetBitmap(bitmap, u"pic"));
  EXPECT_EQ(mClip->BitmapName(), u"pic");
  TImage* image = mClip->GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 4);
  EXPECT_EQ(image->Height(), 2);
  auto* read = dynamic_cast<TDibBitmap*>(image->Store()->GetMipLevel(0, nullptr, TDibBitmap::Class()));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Dib()->GetPixel(0, 0) & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(read->Dib()->GetPixel(1, 3) & 0xFFFFFF, 0xABCDEFu);

  // The image goes back on the clipboard under its own name.
  mClip->SetText(u"text");
  ASSERT_TRUE(mClip->SetImage(image));
  TImage* again = mClip->GetImage();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Width(), 4);
  // A GetImage result is the caller's to release, and the bitmap is still freed here after
  // SetBitmap, so the clipboard does not take over what it is given.
  again->Release();
  image->Release();
  bitmap->Free();
}

TEST_F(ClipboardTest, EmptyBitmapLeavesTheClipboardAsItWas) {
  mClip->SetText(u"before");
  std::string key, after;
  mClip->GetSequenceKey(key);
  TDibBitmap* empty = MakeDib(0, 0, 24)->CreateBitmap(true);
  EXPECT_FALSE(mClip->SetBitmap(empty, u"none"));
  EXPECT_FALSE(mClip->SetImage(nullptr));
  // An equal key shows that the refused calls did not even empty the clipboard on their way out.
  mClip->GetSequenceKey(after);
  EXPECT_EQ(key, after);
  std::u16string text;
  mClip->GetText(text);
  EXPECT_EQ(text, u"before");
  empty->Free();
}

// Foreign DIBs: bytes put straight on the platform clipboard.
std::vector<uint8_t> Header(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colours = 0) {
  // Fields not written below stay zero, among them the image size at offset 20.
  std::vector<uint8_t> h(40, 0);
  // Writes the low n bytes, lowest first: 24 in two bytes becomes 18 00 in hex. A negative height
  // keeps its bit pattern through the cast to uint32_t.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h[at + i] = uint8_t(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, uint32_t(width), 4);
  put(8, uint32_t(height), 4);
  put(12, 1, 2);
  put(14, bits, 2);
  put(16, compression, 4);
  put(32, colours, 4);
  return h;
}

TEST_F(ClipboardTest, DamagedForeignDibsAreRefused) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Data;
  };
  auto with = [](std::vector<uint8_t> head, size_t extra) {
    head.resize(head.size() + extra, 0x11);
    return head;
  };
  std::vector<uint8_t> bigHeader = Header(2, 2, 24, 0);
  // Only the low byte changes, so the claimed size goes from 40 to 255 while the data has 56
  // bytes.
  bigHeader[0] = 0xFF;  // header size far beyond the data
  // 100 by 100 at 24 bits needs 30000 bytes of rows against 64. At 8 bits a colour count of 0
  // means the full table, 1024 bytes against 100. The oversized rows declare 2 colours, hence
  // their 8 table bytes, and the negative height is a top-down DIB, so the limit must hold for its
  // magnitude. RLE8 is defined for 8 bits only.
  const Case cases[] = {
      {"shorter than a header", std::vector<uint8_t>(39, 0)},
      {"header size beyond the data", with(bigHeader, 16)},
      {"header size too small", with([] { auto h = Header(2, 2, 24, 0); h[0] = 12; return h; }(), 16)},
      {"rows claim more than the data", with(Header(100, 100, 24, 0), 64)},
      {"colour table cut short", with(Header(2, 2, 8, 0), 100)},
      {"zero width", with(Header(0, 2, 24, 0), 16)},
      {"too wide", with(Header(kClipboardMaxSide + 1, 1, 8, 0, 2), 8 + 40000)},
      {"too tall", with(Header(1, -kClipboardMaxSide - 1, 8, 0, 2), 8)},
      {"bad bit count", with(Header(2, 2, 7, 0), 64)},
      {"RLE8 on 24 bits", with(Header(2, 2, 24, 1), 64)},
  };
  for (const Case& c : cases) {
    // Refused twice: by the conversion itself, then when the same bytes lie on the clipboard as if
    // from another program.
    EXPECT_EQ(DibFromClipboardData(c.Data), nullptr) << c.Name;
    ASSERT_TRUE(platform::OpenClipboard(nullptr));
    platform::EmptyClipboard();
    platform::SetClipboardData(platform::CF_DIB, c.Data);
    platform::CloseClipboard();
    EXPECT_EQ(mClip->GetImage(), nullptr) << c.Name;
  }
}

// BMP3 files ImageMagick writes, their file header cut off, read to the pixels ImageMagick reports.
TEST_F(ClipboardTest, DibsCutFromImageMagickBmpsReadAsImageMagickDoes) {
  SLM_REQUIRE(test::HaveConvert(), "ImageMagick is missing");
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
  };
  const Case cases[] = {{"pal8", {"-colors", "60", "-type", "Palette", "-compress", "None"}},
                        {"rle8", {"-colors", "60", "-type", "Palette", "-compress", "RLE"}},
                        {"rgb24", {"-type", "TrueColor"}}};
  test::TempDir dir;
  const std::string source = dir / "src.png";
  // 29 pixels make rows of 29 bytes at 8 bits and 87 at 24, padded to 32 and 88, so a reader that
  // mishandles the padding is caught.
  ASSERT_TRUE(test::Run({"convert", "-size", "29x17", "gradient:red-blue", "-fill", "yellow", "-draw",
                         "circle 14,8 14,2", source}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir / (std::string(c.Name) + ".bmp");
    std::vector<std::string> args = {"convert", source};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    args.push_back("BMP3:" + file);
    ASSERT_TRUE(test::Run(args));
    int32_t w = 0, h = 0;
    const std::string ref = test::MagickRgba(dir, file, w, h);
    ASSERT_EQ(ref.size(), size_t(w) * size_t(h) * 4);
    const std::string bytes = test::ReadBytes(file);
    // 54 is the 14-byte file header plus the 40-byte info header, so the cut below stays within
    // the data.
    ASSERT_GT(bytes.size(), 54u);
    const std::vector<uint8_t> dibData(bytes.begin() + 14, bytes.end());
    ASSERT_TRUE(platform::OpenClipboard(nullptr));
    platform::EmptyClipboard();
    platform::SetClipboardData(platform::CF_DIB, dibData);
    platform::CloseClipboard();
    TImage* image = mClip->GetImage();
    ASSERT_NE(image, nullptr);
    auto* bitmap = dynamic_cast<TDibBitmap*>(image->Store()->GetMipLevel(0, nullptr, TDibBitmap::Class()));
    ASSERT_NE(bitmap, nullptr);
    TFastDIB* dib = bitmap->Dib();
    ASSERT_EQ(dib->Width(), w);
    ASSERT_EQ(dib->Height(), h);
    int bad = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const auto* r = reinterpret_cast<const uint8_t*>(ref.data()) + (size_t(y) * w + x) * 4;
        // Row 0 of the DIB is the bottom one while the reference runs from the top: with h = 17, y
        // = 0 reads row 16.
        const uint32_t p = dib->GetPixel(h - 1 - y, x);
        // The colours are compared first, so bad counts wrong pixels only, and no more than five
        // are printed. The reference's fourth byte is ignored.
        if ((((p >> 16) & 255) != r[0] || ((p >> 8) & 255) != r[1] || (p & 255) != r[2]) && bad++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << p;
      }
    image->Release();
  }
}

// Text reaches SDL's clipboard, which stands for the system's.
TEST_F(ClipboardTest, TextCrossesToTheSystemClipboard) {
  // SDL's clipboard needs its video subsystem, so this comes before the backend is installed, and
  // the backend is taken out again before the video stops.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  platform::InstallSdlClipboardText();
  mClip->SetText(u"caf\u00e9 \u20ac");
  char* utf8 = SDL_GetClipboardText();
  ASSERT_NE(utf8, nullptr);
  EXPECT_STREQ(utf8, "caf\xC3\xA9 \xE2\x82\xAC");
  SDL_free(utf8);
  // Set behind mClip's back: GetText must ask the backend and not answer with the text set
  // earlier.
  SDL_SetClipboardText("from elsewhere");
  std::u16string text;
  mClip->GetText(text);
  EXPECT_EQ(text, u"from elsewhere");
  platform::SetClipboardTextBackend(nullptr);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Under an X server of its own, text copied here reads back with xclip, and text set with xclip
// pastes here.
TEST_F(ClipboardTest, TextCrossesToOtherProgramsUnderX) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xclip"}), "Xvfb or xclip missing");
  // The name is the child's test filter and must match this test exactly. The parent returns here,
  // and only the child goes on.
  if (test::RunXChild("ClipboardTest.TextCrossesToOtherProgramsUnderX")) return;
  // Destroyed at the end of the body, so the backend is detached and the video stopped before
  // TearDown runs.
  test::TXClipboardSession x;
  ASSERT_TRUE(x.Ready) << SDL_GetError();
  mClip->SetText(u"copied \u00e9");
  EXPECT_EQ(x.ReadWithXclip(), "copied \xC3\xA9");
  // The last argument must be the text now on the clipboard, since the wait ends as soon as
  // something different is read.
  ASSERT_TRUE(x.WriteWithXclip("pasted \xE2\x82\xAC", mClip, u"copied \u00e9"));
  std::u16string text;
  mClip->GetText(text);
  EXPECT_EQ(text, u"pasted \u20ac");
  EXPECT_TRUE(mClip->TextStartsWith(u"PASTED", true));
}

}  // namespace
}  // namespace slm
