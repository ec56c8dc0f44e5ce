/*
 * Tests the loader that answers a music file name with a 256 pixel icon labelled with the file's
 * extension, never reading the stream. Stores are shared through a cache with one slot per
 * extension, which does not keep them alive: when the last holder lets go, the slot is free again.
 * The cache, the label renderer hook and the recorder put in its place are all global state, so
 * the fixture resets them around its tests. The last test checks BlendDirectOnto on small bitmaps.
 */
#include "imaging/codecs/SysMusIcoLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/streams/kvStream.h"
#include "imaging/text/kvTextProducer2.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

using test::MemoryOf;

// Opens through the loader routine itself, as the registry would with owns set.
TRef<TBitmapStore> OpenMusic(const std::u16string& name) {
  // The stream's only reference passes to the loader because owns is true, so nothing is released
  // here. Adopt takes over the returned reference without adding one; the RefCount checks below
  // rely on that.
  TMemoryStream* stream = New<TMemoryStream>();
  return TRef<TBitmapStore>::Adopt(OpenMusIcoStore(stream, name, true, nullptr, nullptr));
}

// Asking for this format and class is what makes the cast and the later Row32 calls valid. The
// bitmap belongs to the store and must not outlive it.
TDirectBitmap* Level0(TBitmapStore* store) {
  return static_cast<TDirectBitmap*>(store->GetMipLevel(0, FormatA8R8G8B8, TDirectBitmap::Class()));
}

// Records what the label renderer was asked and answers a solid opaque label of a fixed size.
struct LabelRecorder {
  // The fields are static because the hook is a plain function with no data argument. SetUp clears
  // only Texts; the others keep the values of the last call, so read them only after a render in
  // the same test.
  static inline std::vector<std::u16string> Texts;
  static inline TFontParams Font;
  static inline TArgbColor Text = 0, Back = 0;
  static inline int32_t Height = 0;
  // An odd width makes the centring round: (256 - 41) / 2 is 107.5 and must land on 107.
  static constexpr int32_t kWidth = 41, kHeight = 20;
  static constexpr TArgbColor kColour = 0xFF102030;

  static TImage* Render(const std::u16string& text, const TFontParams& font, TArgbColor textColour,
                        TArgbColor backColour, int32_t height) {
    Texts.push_back(text);
    Font = font;
    Text = textColour;
    Back = backColour;
    Height = height;
    TDirectBitmap* label = New<TDirectBitmap>(kWidth, kHeight, FormatA8R8G8B8);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) label->Row32(y)[x] = kColour;
    return SysImageFromBitmap(label, true, u"label");
  }
};

class MusIcoLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMusicIconCache();
    LabelRecorder::Texts.clear();
    ExtensionLabelRenderer = LabelRecorder::Render;
  }
  // Puts the real renderer back even after the test that sets the hook to null, and drops cache
  // entries so that no labels drawn by the recorder reach later tests.
  void TearDown() override {
    ExtensionLabelRenderer = &RenderVectorTextLabel;
    ClearMusicIconCache();
  }
};

TEST_F(MusIcoLoader, StoredIconIsA256PixelPngWithAlpha) {
  EXPECT_EQ(MusicIconPngData().size(), 22610u);
  auto image = TRef<TImage>::Adopt(LoadImageFromBytes(MusicIconPngData(), u"icon.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Size(), (TPoint{256, 256}));
  EXPECT_TRUE(image->PixelFormat()->HasAlpha());
  // Transparent corners around the card, an opaque middle.
  TDirectBitmap* bitmap = Level0(image->Store());
  EXPECT_EQ(bitmap->Row32(0)[0] >> 24, 0u);
  EXPECT_EQ(bitmap->Row32(128)[128] >> 24, 255u);
}

TEST_F(MusIcoLoader, OneStorePerExtensionWhileHeld) {
  TRef<TBitmapStore> first = OpenMusic(u"/music/a.mp3");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->RefCount(), 1);
  // The extension is compared without regard to case, and a cache hit adds a reference for the new
  // holder, hence the count of 2 below.
  TRef<TBitmapStore> second = OpenMusic(u"/music/b.MP3");
  EXPECT_EQ(second.Get(), first.Get());
  EXPECT_EQ(first->RefCount(), 2);
  TRef<TBitmapStore> other = OpenMusic(u"/music/c.wav");
  EXPECT_NE(other.Get(), first.Get());
  const int32_t slot = static_cast<TMusIcoStore*>(first.Get())->CacheIndex();
  EXPECT_NE(static_cast<TMusIcoStore*>(other.Get())->CacheIndex(), slot);

  // Both holders must let go before the store dies and its slot is freed. That is why the slot
  // number was saved first.
  first = nullptr;
  second = nullptr;
  TRef<TBitmapStore> third = OpenMusic(u"/music/d.mp3");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->RefCount(), 1);  // a new store ...
  EXPECT_EQ(static_cast<TMusIcoStore*>(third.Get())->CacheIndex(), slot);  // ... in the same slot
}

TEST_F(MusIcoLoader, ClearingTheCacheLeavesHeldStoresWorking) {
  TRef<TBitmapStore> held = OpenMusic(u"a.ogg");
  ClearMusicIconCache();
  // An index of -1 marks a store that no longer has a slot, so that its release has nothing to
  // clear.
  EXPECT_EQ(static_cast<TMusIcoStore*>(held.Get())->CacheIndex(), -1);
  TRef<TBitmapStore> fresh = OpenMusic(u"b.ogg");
  EXPECT_NE(fresh.Get(), held.Get());
  ASSERT_TRUE(Level0(held.Get()));
  held = nullptr;  // its release leaves the new store's slot alone
  TRef<TBitmapStore> again = OpenMusic(u"c.ogg");
  // Had the release of the old store emptied the slot, this open would have made a third store
  // instead of finding the fresh one.
  EXPECT_EQ(again.Get(), fresh.Get());
}

TEST_F(MusIcoLoader, LabelIsTheUpperCaseExtensionBlendedAboveTheBottom) {
  TRef<TBitmapStore> store = OpenMusic(u"/x/Song.Mp3");
  EXPECT_EQ(store->Params().Size, (TPoint{256, 256}));
  EXPECT_EQ(store->Params().PixelFormat, FormatA8R8G8B8);
  TDirectBitmap* level = Level0(store.Get());
  ASSERT_TRUE(level);
  ASSERT_EQ(LabelRecorder::Texts, std::vector<std::u16string>{u"MP3"});
  EXPECT_EQ(LabelRecorder::Font.Name, u"Arial");
  EXPECT_EQ(LabelRecorder::Font.Size, 72);
  EXPECT_EQ(LabelRecorder::Font.Style, kFontBold);
  EXPECT_EQ(LabelRecorder::Text, RGBAToColor32(98, 98, 98, 255));
  // The background is the text colour with alpha 0, so only the alpha differs between the two.
  EXPECT_EQ(LabelRecorder::Back, RGBAToColor32(98, 98, 98, 0));
  EXPECT_EQ(LabelRecorder::Height, 50);

  // x = (256 - 41) div 2 = 107, y = 256 - 20 - 21 = 215: the opaque label covers exactly that box.
  auto base = TRef<TImage>::Adopt(LoadImageFromBytes(MusicIconPngData(), u"icon.png"));
  TDirectBitmap* icon = Level0(base->Store());
  const int32_t left = 107, top = 215;
  // The loops go one pixel beyond the box on each side, x from 106 to 148 and y from 214 to 235,
  // so a label shifted or oversized by one pixel is caught; outside the box the plain icon must
  // show unchanged.
  for (int32_t y = top - 1; y <= top + LabelRecorder::kHeight; ++y) {
    for (int32_t x = left - 1; x <= left + LabelRecorder::kWidth; ++x) {
      const bool inside = x >= left && x < left + LabelRecorder::kWidth && y >= top && y < top + LabelRecorder::kHeight;
      EXPECT_EQ(level->Row32(y)[x], inside ? LabelRecorder::kColour : icon->Row32(y)[x]) << x << "," << y;
    }
  }
  // The level is made once and kept by the store.
  EXPECT_EQ(Level0(store.Get()), level);
  EXPECT_EQ(LabelRecorder::Texts.size(), 1u);
}

TEST_F(MusIcoLoader, RegistryOffersOnlyItsExtensionsAndTheStreamIsReleased) {
  // Only the last extension counts, so "a.mp3.txt" is declined.
  struct Case {
    std::u16string Name;
    bool Music;
  } cases[] = {{u"a.mp3", true}, {u"a.WMA", true}, {u"a.ogg", true}, {u"b.wav", true},
               {u"a.flac", false}, {u"noextension", false}, {u"", false}, {u"a.mp3.txt", false}};
  for (const Case& c : cases) {
    TRef<TMemoryStream> stream = MemoryOf(std::vector<uint8_t>{1, 2, 3, 4});
    stream->SetPosition(2);
    // The count is now 2. With owns set, the call must give one reference back whether or not a
    // loader accepts the name, which leaves 1.
    stream->AddRef();  // the reference handed over
    auto image = TRef<TImage>::Adopt(LoadImageFromStream(stream.Get(), c.Name, true));
    EXPECT_EQ(image && image->Width() == 256, c.Music) << WideToUTF8(c.Name);
    EXPECT_EQ(stream->RefCount(), 1) << WideToUTF8(c.Name);
    EXPECT_EQ(stream->GetPosition(), 2) << WideToUTF8(c.Name);  // never read
  }
}

TEST_F(MusIcoLoader, WithoutLabelRendererTheIconIsPlain) {
  ExtensionLabelRenderer = nullptr;  // restored by TearDown
  TRef<TBitmapStore> store = OpenMusic(u"a.wma");
  auto base = TRef<TImage>::Adopt(LoadImageFromBytes(MusicIconPngData(), u"icon.png"));
  EXPECT_EQ(test::BytesOf(Level0(store.Get())), test::BytesOf(Level0(base->Store())));
}

TEST_F(MusIcoLoader, MissingPngLoaderIsReported) {
  // The registry is global, so the copy has to be put back before the final open here and for the
  // tests that follow.
  const std::vector<TImageLoader> saved = ImageLoaders();
  ImageLoaders().clear();
  TRef<TMemoryStream> stream = test::MemoryOf(std::vector<uint8_t>{});  // a loader that raises keeps no stream
  test::ExpectAssertion([&] { OpenMusIcoStore(stream.Get(), u"a.mp3", false, nullptr, nullptr); },
                        "Need \"xxxPngLoader.pas\" in .dpr file");
  ImageLoaders() = saved;
  // The failed attempt must not have left a broken entry for mp3 in the cache.
  EXPECT_TRUE(OpenMusic(u"a.mp3"));
}

TEST(BlendDirectOnto, ClipsToTheTargetAndTakesNegativeOffsetsAsZero) {
  // Half-transparent red over opaque blue and over a transparent pixel, at offsets in and out.
  struct Case {
    int32_t X, Y;
    int32_t Left, Top;  // where the source's first pixel lands
  } cases[] = {{0, 0, 0, 0}, {2, 1, 2, 1}, {-3, -1, 0, 0}, {3, 2, 3, 2}, {9, 9, 9, 9}};
  for (const Case& c : cases) {
    auto target = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(4, 3, FormatA8R8G8B8));
    auto source = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(2, 2, FormatA8R8G8B8));
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) target->Row32(y)[x] = (x + y) % 2 ? 0xFF0000FF : 0x00000000;
    // The low byte numbers the four source pixels 0 to 3, so a misplaced pixel can be told from
    // its neighbour.
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x) source->Row32(y)[x] = 0x80FF0000 + uint32_t(x + 2 * y);
    BlendDirectOnto(target.Get(), source.Get(), c.X, c.Y);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        TArgbColor expected = (x + y) % 2 ? 0xFF0000FF : 0x00000000;
        const int32_t sx = x - c.Left, sy = y - c.Top;
        // The expected value uses the same per-pixel blend, so this test is about placement and
        // clipping, not the blend formula. At offset 3,2 only source pixel 0,0 falls inside the 4
        // by 3 target; at 9,9 none does.
        if (sx >= 0 && sx < 2 && sy >= 0 && sy < 2) BlendColor32Over(&expected, source->Row32(sy)[sx]);
        EXPECT_EQ(target->Row32(y)[x], expected) << c.X << "," << c.Y << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace slm
