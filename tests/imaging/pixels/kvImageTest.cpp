/*
 * Checks the path from encoded bytes to a picture: the loader registry picks a loader, the loader
 * returns a store, the store decodes and caches levels, and images share the store. Fake loaders
 * log their calls and a fake store counts its decodes, so the tests can see which steps ran and
 * how often. Objects are reference counted; many tests take an extra reference beforehand so that
 * the count can still be read after the code under test has let go. Tests that register loaders
 * need a TLoaderSandbox first, because the registry is shared by the whole process.
 */
#include "imaging/pixels/kvImage.h"

#include <gtest/gtest.h>

#include "imaging/codecs/BmpTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysImage.h"
#include "support/TestSupport.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"

namespace slm {
namespace {

// Replaces the registry for one test and puts the real one back.
class TLoaderSandbox {
 public:
  // The copy is taken in the initialiser list, before the body empties the registry; the other
  // order would save an empty list.
  TLoaderSandbox() : mSaved(ImageLoaders()) { ImageLoaders().clear(); }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early.
  ~TLoaderSandbox() { ImageLoaders() = mSaved; }

 private:
  std::vector<TImageLoader> mSaved;
};

// Loaders that record their calls; the "png" one accepts streams that begin with the signature.
std::vector<std::string> gCalls;

// Delivers level 0 only. Every byte encodes its position as 16 * byte column + row, so a test can
// tell where a pixel came from after a conversion or a turn.
class TOneStore : public TSysBitmapStore {
 public:
  TOneStore(const std::u16string& name, TPixelFormat* format, int32_t width, int32_t height,
            TLevelProcessorFactory factory = nullptr, void* data = nullptr)
      : TSysBitmapStore(name, TPoint{width, height}, format, factory, data), mStored{width, height} {}
  int32_t AnswerLevel = 0;  // the level LoadLevel claims for level 0
  bool Fail = false;
  int32_t Loads = 0;

 protected:
  void LoadLevel(int32_t level, TLoadRecord& record) override {
    // Returning with the record unfilled is how a loader reports that it has no such level.
    if (level != 0 || Fail) return;
    ++Loads;
    // The picture as stored; a level processor may turn it.
    TDirectBitmap* bitmap = New<TDirectBitmap>(mStored.X, mStored.Y, PixelFormat());
    for (int32_t y = 0; y < mStored.Y; ++y)
      for (int32_t x = 0; x < mStored.X * PixelFormat()->BytesPerPixel(); ++x)
        bitmap->RowBytes(y)[x] = static_cast<uint8_t>(16 * x + y);
    // The wrapper takes over the bitmap's reference, and Owned passes the wrapper on to the store,
    // so nothing is released here.
    record.Bitmap = New<TSysDirectWrapper>(bitmap, true);
    record.Owned = true;
    record.Level = AnswerLevel;
  }

 private:
  TPoint mStored;
};

TBitmapStore* PngLikeLoader(TStream* stream, const std::u16string&, bool owns, TLevelProcessorFactory, void*) {
  gCalls.push_back("png");
  uint8_t b[8] = {};
  const int64_t at = stream->GetPosition();
  const int32_t n = stream->ReadBuf(b, 8);
  // The position is put back before deciding, so that the next loader, or the real decoder, starts
  // at the same byte.
  stream->SetPosition(at);
  // Declining must leave the stream's reference alone: the registry may still offer the stream to
  // other loaders.
  if (n < 8 || b[0] != 0x89) return nullptr;
  // Only a loader that accepts the stream releases it, and only when ownership was passed in.
  if (owns) stream->Free();
  return New<TOneStore>(u"png", FormatR8G8B8, 1, 1);
}
TBitmapStore* BmpLikeLoader(TStream*, const std::u16string&, bool, TLevelProcessorFactory, void*) {
  gCalls.push_back("bmp");
  return nullptr;
}
TBitmapStore* AnyLoader(TStream*, const std::u16string&, bool, TLevelProcessorFactory, void*) {
  gCalls.push_back("any");
  return nullptr;
}
TBitmapStore* RaisingLoader(TStream*, const std::u16string&, bool, TLevelProcessorFactory, void*) {
  gCalls.push_back("raise");
  throw EStreamReadError("broken");
}

const std::string kPngBytes = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";

TEST(ImageRegistry, NormalisesExtensionsAndKeepsTheUnitOrder) {
  TLoaderSandbox sandbox;
  // Blanks and a leading star are dropped and a missing dot is added, so "  *gif" becomes ".gif".
  // Case is kept, and a lone star ends up as the empty extension.
  RegisterImageLoader(AnyLoader, {u"  *gif", u"mp3", u".JPG", u"*", u""});
  RegisterImageLoader(BmpLikeLoader, {u".bmp"}, TLoaderRank::Bitmap);
  RegisterImageLoader(PngLikeLoader, {u".png"}, TLoaderRank::Png);
  RegisterImageLoader(AnyLoader, {u".x"}, TLoaderRank::Jpeg);
  const std::vector<TImageLoader>& loaders = ImageLoaders();
  ASSERT_EQ(loaders.size(), 4u);
  // The list is ordered by rank, not by time of registration: the loader registered last comes
  // first, and the one without a rank, registered first, comes last.
  EXPECT_EQ(loaders[0].Extensions, std::vector<std::u16string>{u".x"});
  EXPECT_EQ(loaders[1].Loader, BmpLikeLoader);
  EXPECT_EQ(loaders[2].Loader, PngLikeLoader);
  EXPECT_EQ(loaders[3].Extensions, (std::vector<std::u16string>{u".gif", u".mp3", u".JPG", u"", u""}));
}

TEST(ImageRegistry, ChoosesLoadersByExtension) {
  TLoaderSandbox sandbox;
  RegisterImageLoader(BmpLikeLoader, {u".bmp", u".dib"}, TLoaderRank::Bitmap);
  RegisterImageLoader(PngLikeLoader, {u".png"}, TLoaderRank::Png);
  RegisterImageLoader(AnyLoader, {u".gif"}, TLoaderRank::Gif);
  // Extensions match without regard to case and come from the last path component, so
  // "dir.png/a.Dib" asks the bitmap loader alone. Without a name the loaders are tried in list
  // order until one accepts, which is why "any" is not called once "png" has taken the stream. An
  // unknown extension tries none.
  struct Case {
    const char16_t* Name;
    std::string Bytes;
    std::vector<std::string> Calls;
    bool Opens;
  } cases[] = {
      {u"a.bmp", kPngBytes, {"png"}, true},  // PNG bytes under ".bmp" go to the PNG loaders
      {u"a.BMP", kPngBytes, {"bmp"}, false},  // only the exact ".bmp" is re-routed
      {u"dir.png/a.Dib", "BMxx", {"bmp"}, false},
      {u"", "BMxx", {"bmp", "png", "any"}, false},
      {u"", kPngBytes, {"bmp", "png"}, true},
      {u"a.tif", kPngBytes, {}, false},
      {u"a.bmp", "\x89PNG", {"bmp"}, false},  // too short for the signature
  };
  for (const Case& c : cases) {
    gCalls.clear();
    TStream* stream = test::StreamOf(c.Bytes);
    stream->AddRef();  // ours, to watch the references
    TBitmapStore* store = OpenImageStore(stream, c.Name, true, nullptr, nullptr);
    EXPECT_EQ(gCalls, c.Calls) << std::string(c.Name, c.Name + std::char_traits<char16_t>::length(c.Name));
    EXPECT_EQ(store != nullptr, c.Opens);
    // Accepted or not, the caller's reference is gone and the position is where it was.
    EXPECT_EQ(stream->RefCount(), 1);
    EXPECT_EQ(stream->GetPosition(), 0);
    // Called for the refused cases too, where store is null.
    Free(store);
    stream->Free();
  }
}

TEST(ImageRegistry, LoaderErrorsPassThroughOpenButNotTheFileEntryPoints) {
  TLoaderSandbox sandbox;
  RegisterImageLoader(RaisingLoader, {u".bad"});
  TStream* stream = test::StreamOf("data");
  stream->AddRef();
  // Ownership was passed in, so the stream's reference is released even though the loader raised
  // instead of returning.
  EXPECT_THROW(OpenImageStore(stream, u"x.bad", true, nullptr, nullptr), EStreamReadError);
  EXPECT_EQ(stream->RefCount(), 1);
  // This entry point leaves the caller's reference in place, so the count is still 1 after the
  // error.
  EXPECT_THROW(LoadImageFromStreamKept(stream, u"x.bad"), EStreamReadError);
  EXPECT_EQ(stream->RefCount(), 1);
  stream->Free();
  // Here the loader's exception is swallowed and the caller sees only a null image, the same
  // answer as for a missing file below.
  EXPECT_EQ(LoadImageFromBytes("data", u"x.bad"), nullptr);

  test::TempDir dir;
  test::WriteBytes(dir / "x.bad", "data");
  EXPECT_EQ(LoadImageFile(dir.WPath("x.bad")), nullptr);
  EXPECT_EQ(LoadImageFile(dir.WPath("missing.bad")), nullptr);
}

// --- stores --------------------------------------------------------------------------------------

TEST(BitmapStore, LevelsAreMadeOnceAndCachedPerFormatAndClass) {
  EnsurePixelFormats();
  TOneStore* store = New<TOneStore>(u"s", FormatB8G8R8, 5, 3);
  // No format and no class means the bitmap as decoded, here with blue and red in the store's own
  // order.
  TBitmap* first = store->GetMipLevel(0, nullptr, nullptr);
  EXPECT_EQ(store->GetMipLevel(0, nullptr, nullptr), first);
  EXPECT_EQ(store->Loads, 1);
  TBitmap* rgb = store->GetMipLevel(0, FormatR8G8B8, nullptr);
  ASSERT_NE(rgb, first);
  EXPECT_EQ(rgb->PixelFormat(), FormatR8G8B8);
  // The converted bitmap is cached next to the decoded one, so the same request returns the same
  // pointer without a second conversion.
  EXPECT_EQ(store->GetMipLevel(0, FormatR8G8B8, nullptr), rgb);
  ASSERT_EQ(store->LevelAt(0).Bitmaps.size(), 2u);
  EXPECT_EQ(store->LevelAt(0).Bitmaps[1], rgb);
  // The conversion exchanged red and blue.
  uint8_t a[3], b[3];
  first->GetPixels(a, 3, 0, 1, 1, 1);
  rgb->GetPixels(b, 3, 0, 1, 1, 1);
  EXPECT_EQ(a[0], b[2]);
  EXPECT_EQ(a[2], b[0]);
  // A TDirectBitmap request is answered with the bitmap the wrapper holds.
  TBitmap* direct = store->GetMipLevel(0, FormatB8G8R8, TDirectBitmap::Class());
  EXPECT_EQ(direct, static_cast<TSysDirectWrapper*>(first)->Bitmap());

  // Level 3 of 5 x 3 derives 3 x 2, 2 x 1 and 1 x 1 in "R8G8B8".
  TBitmap* l3 = store->GetMipLevel(3, nullptr, nullptr);
  // Each level halves the one before and rounds up: 5 x 3, 3 x 2, 2 x 1, 1 x 1. Asking for level 3
  // creates the levels in between as well.
  EXPECT_EQ(l3->Size(), (TPoint{1, 1}));
  EXPECT_EQ(store->GetMipLevel(1, nullptr, nullptr)->Size(), (TPoint{3, 2}));
  EXPECT_EQ(store->GetMipLevel(2, nullptr, nullptr)->Size(), (TPoint{2, 1}));
  EXPECT_EQ(store->GetMipLevel(2, nullptr, nullptr)->PixelFormat(), FormatR8G8B8);
  // Smaller levels are computed from level 0 already in memory; the loader was not asked to decode
  // again.
  EXPECT_EQ(store->Loads, 1);
  EXPECT_GE(store->LevelCount(), 4);
  store->Free();
}

TEST(BitmapStore, FailuresOfTheLoader) {
  EnsurePixelFormats();
  test::CaptureReports reports;
  TOneStore* wrong = New<TOneStore>(u"w", FormatR8G8B8, 4, 4);
  // The loader will claim to have delivered level 1 when asked for level 0. Storing that would put
  // a picture under the wrong level, so the store refuses it.
  wrong->AnswerLevel = 1;
  EXPECT_THROW(wrong->GetMipLevel(0, nullptr, nullptr), EAbort);
  ASSERT_FALSE(reports.DebugLines().empty());
  EXPECT_NE(reports.DebugLines().back().find("Incorrect MipLevelIndex"), std::string::npos);
  EXPECT_THROW(wrong->GetMipLevel(-1, nullptr, nullptr), EAbort);
  EXPECT_NE(reports.DebugLines().back().find("TSysBitmapStore.GetMipLevel - Index<0"), std::string::npos);
  wrong->Free();

  // A level 0 the decoder cannot deliver is the decoder's error, not an assertion.
  const size_t before = reports.DebugLines().size();
  TOneStore* failing = New<TOneStore>(u"f", FormatR8G8B8, 4, 4);
  failing->Fail = true;
  EXPECT_THROW(failing->GetMipLevel(0, nullptr, nullptr), EImageDecodeError);
  // Level 2 has to be derived from level 0, so the same decode error surfaces for it.
  EXPECT_THROW(failing->GetMipLevel(2, nullptr, nullptr), EImageDecodeError);
  // No new debug line: a damaged picture is an ordinary failure and is not reported as a
  // programming error.
  EXPECT_EQ(reports.DebugLines().size(), before);
  failing->Free();
}

TEST(BitmapStore, TagsAndProfileAreReleasedWithTheStore) {
  TOneStore* store = New<TOneStore>(u"t", FormatR8G8B8, 1, 1);
  TList* tag = New<TList>();
  // One reference goes to the store's tag list with Add, the other stays with the test so that the
  // count can be read after the store is gone.
  tag->AddRef();
  store->GetTags()->Add(tag);
  EXPECT_EQ(store->GetTags(), store->GetTags());
  TImage* image = New<TImage>(store);
  TImage* clone = image->Clone();
  EXPECT_EQ(clone->Store(), store);
  // The test, the image and its clone hold one reference each: a clone shares the store instead of
  // copying it.
  EXPECT_EQ(store->RefCount(), 3);
  store->Free();
  image->Free();
  // The clone still keeps the store alive, so the tag is held twice until the clone is freed too.
  EXPECT_EQ(tag->RefCount(), 2);
  clone->Free();
  EXPECT_EQ(tag->RefCount(), 1);
  tag->Free();
}

// A quarter turn: the factory exchanges the sides and answers the processor.
TLevelProcessor QuarterRight(void* data, TImageParams& params) {
  ++*static_cast<int*>(data);
  // The size must be exchanged here, before anything is decoded, so that the store already reports
  // the turned size when it is created.
  std::swap(params.Size.X, params.Size.Y);
  return RotateRightProcessor;
}

TEST(BitmapStore, LevelProcessorsTurnTheDecodedLevel) {
  EnsurePixelFormats();
  int asked = 0;
  TOneStore* store = New<TOneStore>(u"r", FormatR8G8B8, 3, 2, QuarterRight, &asked);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(store->Size(), (TPoint{2, 3}));
  TSysBitmap* turned = static_cast<TSysBitmap*>(store->GetMipLevel(0, FormatR8G8B8, TSysBitmap::Class()));
  ASSERT_EQ(turned->Size(), (TPoint{2, 3}));
  // Clockwise: target (x, y) = source (y, height - 1 - x); source bytes were 16 * byte + row.
  EXPECT_EQ(turned->ScanLine24(0)[0].B, 16 * 0 + 1);
  // Target (1,2) comes from source (2, 2 - 1 - 1) = (2,0), whose first byte is number 6 in its
  // row: 16 * 6 + 0 = 96.
  EXPECT_EQ(turned->ScanLine24(2)[1].B, 16 * 6 + 0);

  // A half turn in place, and a counter-clockwise quarter.
  TDirectBitmap* source = New<TDirectBitmap>(3, 2, FormatA8R8G8B8);
  // Values read as row and column: the rows are 0, 1, 2 and 10, 11, 12. The half turn therefore
  // starts with 12, and the left turn with 2, the top right pixel.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) source->Row32(y)[x] = uint32_t(10 * y + x);
  for (TLevelProcessor p : {Rotate180Processor, RotateLeftProcessor}) {
    // Owned is false, so the processor must not release the source. It answers with a new bitmap
    // and sets Owned, and the caller frees that one; the source's count of 1 at the end confirms
    // it.
    TLoadRecord record{source, false, 0};
    p(store, record);
    ASSERT_NE(record.Bitmap, source);
    EXPECT_TRUE(record.Owned);
    TSysBitmap* out = static_cast<TSysBitmap*>(record.Bitmap);
    if (p == Rotate180Processor) {
      EXPECT_EQ(out->ScanLine32(0)[0], 12u);
      EXPECT_EQ(out->ScanLine32(1)[2], 0u);
    } else {
      ASSERT_EQ(out->Size(), (TPoint{2, 3}));
      EXPECT_EQ(out->ScanLine32(0)[0], 2u);  // target (x, y) = source (width - 1 - y, x)
      EXPECT_EQ(out->ScanLine32(2)[1], 10u);
    }
    out->Free();
  }
  EXPECT_EQ(source->RefCount(), 1);
  source->Free();
  store->Free();
}

// --- images from bitmaps ---------------------------------------------------------------------------

TEST(ImageFromBitmap, OwnershipFollowsTheFlag) {
  EnsurePixelFormats();
  EXPECT_EQ(ImageFromBitmap(nullptr, true, u"x"), nullptr);

  TSysBitmap* sys = CreateDirectSysBitmap(2, 2, FormatR8G8B8);
  TImage* image = ImageFromBitmap(sys, false, u"kept");
  EXPECT_EQ(image->Name(), u"kept");
  // A system bitmap is handed back as the same object, with no copy or wrapper around it.
  EXPECT_EQ(image->GetBitmap(), sys);
  image->Free();
  EXPECT_EQ(sys->RefCount(), 1);  // still the caller's

  sys->AddRef();
  image = ImageFromBitmap(sys, true, u"given");
  image->Free();
  EXPECT_EQ(sys->RefCount(), 1);  // the image released the reference it was given
  sys->Free();

  TDirectBitmap* direct = New<TDirectBitmap>(2, 1, FormatA8R8G8B8);
  direct->AddRef();
  image = ImageFromBitmap(direct, true, u"direct");
  EXPECT_TRUE(image->GetBitmap()->IsClass(TSysDirectWrapper::Class()));
  // A direct bitmap is wrapped for the image, and this call looks through the wrapper to the
  // original object.
  EXPECT_EQ(GetImageDirectBitmap(image), direct);
  EXPECT_EQ(GetImageSysBitmap(image, true, true)->PixelFormat(), FormatA8R8G8B8);
  // With the first flag false the alpha channel is not wanted, and the answer is a 24-bit bitmap.
  EXPECT_EQ(GetImageSysBitmap(image, false, true)->PixelFormat(), FormatR8G8B8);
  image->Free();
  EXPECT_EQ(direct->RefCount(), 1);
  direct->Free();
}

TEST(ImageHelpers, MipLevelsScalesAndReferences) {
  struct Case {
    TPoint Size;
    int32_t W, H, Level;
  } cases[] = {{{1000, 1000}, 300, 300, 1}, {{1000, 1000}, 500, 500, 0}, {{1000, 1000}, 499, 499, 1},
               {{1000, 1000}, 2000, 10, 0},  {{1000, 1000}, 1, 1, 9},     {{5, 3}, 1, 1, 1}};
  // The answer is the deepest level whose sides are both still larger than asked for. At 1000 x
  // 1000, level 1 is 500 wide: enough for 499 but not for 500, which gets level 0. A wish larger
  // than the picture also gets level 0.
  for (const Case& c : cases) EXPECT_EQ(MipLevelForSize(c.Size, c.W, c.H), c.Level) << c.W;
  {
    test::CaptureReports reports;
    // A width of 0 has no sensible level and is refused as a programming error.
    EXPECT_THROW(MipLevelForSize(TPoint{10, 10}, 0, 10), EAbort);
  }
  // The table holds percentages in ascending order. The first entry not below the scale wins, so
  // 1.25 still takes 125 while 1.26 moves on to 150; beyond the end the last entry is used.
  const std::vector<int32_t> table = {100, 125, 150};
  EXPECT_EQ(SelectScaleIndex(table, 1.0), 0);
  EXPECT_EQ(SelectScaleIndex(table, 1.2), 1);
  EXPECT_EQ(SelectScaleIndex(table, 1.25), 1);
  EXPECT_EQ(SelectScaleIndex(table, 1.26), 2);
  EXPECT_EQ(SelectScaleIndex(table, 3.0), 2);

  TOneStore* store = New<TOneStore>(u"i", FormatR8G8B8, 1, 1);
  TImage* images[3] = {New<TImage>(store), nullptr, New<TImage>(store)};
  store->Free();
  // The last argument is the highest index to release: -1 releases nothing, and images[0] is still
  // set on the next line.
  EXPECT_EQ(ReleaseImageRefs(images, 3, -1), 0);
  EXPECT_TRUE(ReleaseImageRef(images[0]));
  EXPECT_EQ(images[0], nullptr);
  EXPECT_FALSE(ReleaseImageRef(images[1]));
  // An index past the end is cut to the array. The result counts the entries gone through,
  // including the two that are already null.
  EXPECT_EQ(ReleaseImageRefs(images, 3, 7), 3);
  EXPECT_EQ(images[2], nullptr);
}

}  // namespace
}  // namespace slm
