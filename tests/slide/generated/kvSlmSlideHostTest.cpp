/*
 * Checks the host that turns generated names, such as those starting with Text:, Mask:, Shadow: or
 * Button:, into pictures and hands out shared video extractors. Constructing a host over a file
 * accessor connects the two: LoadImage on the accessor then resolves such names as well, while
 * ResolveResourceKey asks the host directly and may return null. Video goes from AcquireExtractor
 * through SetClip, PrepareTextures and Seek to AcquireFrame, with one ReleaseFrame for each frame
 * taken.
 */
#include "slide/generated/kvSlmSlideHost.h"

#include <cstring>

#include <gtest/gtest.h>

#include "foundation/streams/kvStream.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvGlyphCache.h"
#include "media/video/FFMpegVideoSource.h"
#include "media/video/SysVideoPreviewLoader.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/ButtonGenerator2.h"
#include "slide/generated/ShadowGenerator2.h"
#include "slide/generated/kvSlmTextThread.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::TempDir;
using test::TMemoryPack;
using test::W;


// Members are destroyed in reverse order, so the host goes before the accessor it was given, and
// the folder goes last.
class SlideHost : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallTextServices();
    mAccessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
    // The 320 x 240 here and the screen's 64 x 48 below differ, so the size of a picture shows
    // which of the two it was made from.
    TSlmHostCallbacks callbacks = StandaloneHostCallbacks(320, 240);
    callbacks.EffectResource = [this](int32_t n) -> TImage* {
      Resources.push_back(n);
      auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(8, 8, FormatR8G8B8));
      bitmap->FillRect(TRect{0, 0, 8, 8}, 0xFF204060u);
      return ImageFromBitmap(bitmap.Detach(), true, u"resource");
    };
    mHost = TRef<TSlmSlideHost>::Adopt(New<TSlmSlideHost>(mAccessor.Get(), false, mDir.WPath() + u"/", callbacks));
    mHost->ScreenWidth = 64;
    mHost->ScreenHeight = 48;
  }
  TImage* Load(const std::u16string& name) { return mAccessor->LoadImage(name); }

  TempDir mDir;
  TRef<TFileAccessor> mAccessor;
  TRef<TSlmSlideHost> mHost;
  std::vector<int32_t> Resources;
};

TEST_F(SlideHost, GeneratedNamesByPrefix) {
  struct Case {
    const char16_t* Key;
    bool Made;
    const char16_t* Name;  // null: any
  };
  // A prefix has to match exactly, including its blank where it has one. EffectResource needs a
  // number after it. A zero width, or a theme that cannot be loaded, gives null and no substitute
  // picture.
  const Case cases[] = {
      {u"Text: Arial:2:0:0::1:1.000000:0:\"Hi\"", true, nullptr},
      {u"Text:Arial:2:0:0::1:1.000000:0:\"Hi\"", false, nullptr},  // no blank: a file name
      {u"PresetedMask:32:16:1:10:0", true, u"PresetedMask:32:16:1:10:0"},
      {u"Shadow: 0:0:20:10:0:0:255:4:0:8:255:255:0:N\\A", true, nullptr},
      {u"SlideEffectBuffer1, 64, 48", true, u"zaglushka for slide-effect buffer"},
      {u"EffectResource7, 64, 48", true, u"effect resource"},
      {u"EffectResource12, 64, 48", true, u"effect resource"},
      {u"EffectResource", false, nullptr},
      {u"EffectResourcex", false, nullptr},
      {u"TextWithSize:120:60:\"Photo\"", true, u"Sized Text Zaglushka"},
      {u"TextWithSize:0:60:x", false, nullptr},
      {u"Button: ../secret:0:40:0:0:0", false, nullptr},
      {u"Button: missing:0:40:0:0:0", false, nullptr},
      {u"Something else", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::U8(c.Key));
    auto picture = TRef<TImage>::Adopt(mHost->ResolveResourceKey(c.Key));
    EXPECT_EQ(static_cast<bool>(picture), c.Made);
    if (picture && c.Name) {
      EXPECT_EQ(picture->Name(), c.Name);
    }
  }
  // The 12 shows that the number is read with all its digits, and the two keys without a number
  // never reached the callback. This check has to come before EffectResource3 adds another entry.
  EXPECT_EQ(Resources, (std::vector<int32_t>{7, 12}));
  auto buffer = TRef<TImage>::Adopt(mHost->ResolveResourceKey(u"SlideEffectBuffer1"));
  // A buffer key without a size takes the size given to the callbacks. The effect resource below
  // takes the screen size, although the callback's own picture is 8 x 8.
  EXPECT_EQ(buffer->Size(), (TPoint{320, 240}));
  auto resource = TRef<TImage>::Adopt(mHost->ResolveResourceKey(u"EffectResource3"));
  EXPECT_EQ(resource->Size(), (TPoint{64, 48}));
  auto sized = TRef<TImage>::Adopt(mHost->ResolveResourceKey(u"TextWithSize:120:60:\"Photo\""));
  EXPECT_EQ(sized->Size(), (TPoint{120, 60}));
}

TEST_F(SlideHost, MasksTakeTheirAlphaFromBrightnessUnlessTheyHaveOne) {
  test::WriteBmp(mDir / "grey.bmp", 4, 4, TRgbColor{.B = 200, .G = 200, .R = 200});
  auto mask = TRef<TImage>::Adopt(Load(u"Mask: " + mDir.WPath("grey.bmp")));
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->Name(), u"Mask: " + mDir.WPath("grey.bmp"));
  // Three equal channels of 200 have a brightness of 200, which becomes the alpha.
  EXPECT_EQ(test::PixelsOf(mask.Get())[0] >> 24, 200u);
  auto missing = TRef<TImage>::Adopt(mHost->ResolveResourceKey(u"Mask: " + mDir.WPath("none.bmp")));
  ASSERT_TRUE(missing);  // the missing-picture image, as a mask
}

TEST_F(SlideHost, GeneratedPicturesShareADecodeOnlyWhenTheirFilesDo) {
  // Two files whose names differ only in case, and one file named in two ways.
  test::WriteBmp(mDir / "Mixed.BMP", 4, 4, TRgbColor{.B = 250, .G = 250, .R = 250});
  // Needs a file system that tells upper from lower case; on one that does not, this would
  // overwrite the file above and the unshared cases would fail.
  test::WriteBmp(mDir / "mixed.bmp", 4, 4, TRgbColor{.B = 20, .G = 20, .R = 20});
  test::WriteBmp(mDir / "Only.bmp", 4, 4, TRgbColor{.B = 120, .G = 120, .R = 120});
  // Holds all 13 numbers of a shadow name, so whatever is appended is the source, here a mask
  // name.
  const std::u16string shadow = u"Shadow: 0:0:4:4:0:0:255:2:0:8:255:255:0:";
  struct Case {
    std::u16string A, B;
    bool Shared;
  };
  // Where both spellings exist, each name must get its own file; where just Only.bmp exists,
  // another spelling still finds it and shares its store. The nested names check that the same
  // holds for a name within a name.
  const Case cases[] = {
      {u"Mask: " + mDir.WPath("Mixed.BMP"), u"Mask: " + mDir.WPath("mixed.bmp"), false},
      {u"Mask: " + mDir.WPath("Only.bmp"), u"Mask: " + mDir.WPath("ONLY.BMP"), true},
      {u"Mask: Mask: " + mDir.WPath("Mixed.BMP"), u"Mask: Mask: " + mDir.WPath("mixed.bmp"), false},
      {shadow + u"Mask: " + mDir.WPath("Mixed.BMP"), shadow + u"Mask: " + mDir.WPath("mixed.bmp"), false},
      {shadow + u"Mask: " + mDir.WPath("Only.bmp"), shadow + u"Mask: " + mDir.WPath("only.BMP"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::U8(c.A) + " and " + test::U8(c.B));
    auto a = TRef<TImage>::Adopt(Load(c.A));
    auto b = TRef<TImage>::Adopt(Load(c.B));
    ASSERT_TRUE(a && b);
    // Both images are alive here, so equal addresses mean one shared store and not memory used a
    // second time.
    EXPECT_EQ(a->Store() == b->Store(), c.Shared);
    // Each shows its own file: the light one's mask is opaque where the dark one's is nearly clear.
    if (!c.Shared) {
      EXPECT_NE(test::PixelsOf(a.Get()), test::PixelsOf(b.Get()));
    }
  }
}

TEST_F(SlideHost, ButtonFacesThroughTheirName) {
  std::filesystem::create_directories(mDir / "aqua");
  test::WriteBmp(mDir / "aqua/p.bmp", 12, 6, TRgbColor{.B = 10, .G = 20, .R = 30});
  std::string ini;
  // Each part is the whole 12 x 6 picture, in all three states. The face is therefore 6 high, and
  // at width 40 two corners of 12 leave 16 columns for the middle.
  for (const char* state : {"NormalState", "HoverState", "ClickState"}) {
    ini += std::string("[") + state + "]\n";
    for (const char* key : {"LeftTop", "Top", "RightTop", "Right", "RightBottom", "Bottom", "LeftBottom", "Left", "Center"})
      ini += std::string(key) + "=p.bmp,0,0,12,6\n";
  }
  test::WriteBytes(mDir / "aqua/btn.ini", ini);
  auto face = TRef<TImage>::Adopt(Load(u"Button: aqua:0:40:0:0:0"));
  ASSERT_TRUE(face);
  EXPECT_EQ(face->Size(), (TPoint{40, 6}));
  EXPECT_TRUE(mHost->GetButtonProducer(u"aqua")->Loaded);
  // The cache outlives this test and would otherwise keep pictures from its folder.
  ClearButtonPartCache();
}

TEST_F(SlideHost, TextPicturesRenderFromTheirName) {
  const std::u16string name = u"Text: Liberation Sans:3:0:0::1:1.000000:0:\"<S>lide <M>ill\"";
  auto picture = TRef<TImage>::Adopt(Load(name));
  ASSERT_TRUE(picture);
  auto* store = dynamic_cast<TTextBitmapStore*>(picture->Store());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->Params().Scale, 3);
  EXPECT_GT(store->GetLineHeight(), 0);
  EXPECT_LE(store->GetLineHeight(), picture->Height());
  test::ExpectMatchesReference(picture.Get(), "text_slide_mill");
  // A scale far beyond any screen is lowered to the generated-picture caps.
  auto huge = TRef<TImage>::Adopt(Load(u"Text: Arial:1e9:0:0::1:1.000000:0:\"x\""));
  ASSERT_TRUE(huge);
  EXPECT_LE(int64_t(huge->Width()) * huge->Height(), 10000000);
}

TEST_F(SlideHost, ThePackSuppliesOutlinesAndGlyphCachesAndKeysTheFontCache) {
  // Prepared outlines as a show carries them, and its glyph cache.
  const std::u16string vectorName = u"VectTxt2: Liberation Sans::\"Packed\"";
  // Building the outlines has to leave glyphs in the process-wide font cache, which the loop below
  // saves into the pack. Both steps must come before the host is made, because its new key empties
  // that cache.
  auto outlines = TRef<TMemoryStream>::Adopt(BuildVectorTextStream(vectorName));
  auto pack = MakeRef<TMemoryPack>();
  // Shows store the outlines under the name as the text name gives it (case marks kept).
  const std::u16string packedName = u"VectTxt2: Liberation Sans::\"<P>acked\"";
  pack->Items[packedName] = std::string(reinterpret_cast<const char*>(outlines->Memory()), size_t(outlines->GetSize()));
  {
    std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
    ASSERT_GT(FontCache()->Count(), 0);
    for (int32_t i = 0; i < FontCache()->Count(); ++i) {
      auto saved = MakeRef<TMemoryStream>();
      FontCache()->GetCache(i)->SaveToStream(saved.Get());
      pack->Items[u"VectTextCache: " + FontCache()->GetCache(i)->Name()] =
          std::string(reinterpret_cast<const char*>(saved->Memory()), size_t(saved->GetSize()));
    }
  }
  // The key is stored as a 32-bit character count, low byte first, followed by UTF-16 text: 0x26
  // is 38, the 36 characters of the GUID plus two braces. The explicit length of 4 keeps the zero
  // bytes, at which a plain literal would end.
  std::string guid = std::string("\x26\0\0\0", 4);
  for (char16_t c : std::u16string(u"{01234567-89AB-CDEF-0123-456789ABCDEF}")) guid += {char(c), char(c >> 8)};
  pack->Items[u"ExeGUID"] = guid;
  auto packAccessor = TRef<TFileAccessor>::Adopt(New<TFileAccessor>(pack.Get()));
  // Making the host reads ExeGUID from the pack and makes it the key of the font cache. The
  // variable has to stay in scope, because the loads below reach the host through the accessor.
  auto host = TRef<TSlmSlideHost>::Adopt(
      New<TSlmSlideHost>(packAccessor.Get(), false, u"", StandaloneHostCallbacks(320, 240)));
  {
    std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
    EXPECT_EQ(FontCache()->Key(), u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(FontCache()->Count(), 0);  // a new key empties the cache
  }
  auto picture = TRef<TImage>::Adopt(packAccessor->LoadImage(u"Text: Liberation Sans:2:0:0::1:1.000000:0:\"<P>acked\""));
  ASSERT_TRUE(dynamic_cast<TTextBitmapStore*>(picture->Store()));
  {
    std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
    EXPECT_GT(FontCache()->Count(), 0);  // brought in from the pack
  }
  EXPECT_GT(picture->Width(), 20);

  // Damaged outlines give the missing picture, never a crash.
  picture.Reset();
  // The first picture was let go above, so the same name is resolved again and not shared with a
  // living image. Ten good bytes stay in front, so the damage is met only after reading has begun.
  pack->Items[packedName] = pack->Items[packedName].substr(0, 10) + std::string(40, '\xFF');
  auto damaged = TRef<TImage>::Adopt(packAccessor->LoadImage(u"Text: Liberation Sans:2:0:0::1:1.000000:0:\"<P>acked\""));
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->Name().rfind(u"Image not found", 0), 0u);
}

TEST(ShowKeys, DamagedKeysAreIgnored) {
  struct Case {
    std::string Bytes;
    bool Read;
  };
  // The first four bytes count the characters, which take two bytes each. A count of 5 promises
  // ten bytes where two follow, 0x7FFFFFFF would overflow 32 bits when doubled, and the last case
  // is too short for the count itself.
  const Case cases[] = {
      {std::string("\x02\0\0\0A\0B\0", 8), true},
      {std::string("\x05\0\0\0A\0", 6), false},
      {std::string("\xFF\xFF\xFF\x7F", 4), false},
      {std::string("\x01\0", 2), false},
  };
  for (const Case& c : cases) {
    auto pack = MakeRef<TMemoryPack>();
    pack->Items[u"ExeGUID"] = c.Bytes;
    auto accessor = TRef<TFileAccessor>::Adopt(New<TFileAccessor>(pack.Get()));
    std::u16string key;
    EXPECT_EQ(ReadShowKey(accessor.Get(), key), c.Read) << c.Bytes.size();
    if (c.Read) {
      EXPECT_EQ(key, u"AB");
    }
  }
}

// A 2 s H.264 clip of 25 frames a second, 160 x 120, a key frame every 10 frames.
std::string MakeWrapperClip(const TempDir& dir) {
  const std::string path = dir / "clip.mp4";
  // An empty result tells the caller that ffmpeg failed. With key frames 10 apart, showing frame
  // 25 means decoding on from frame 20.
  if (!test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v", "libx264", "-g", "10",
                     "-pix_fmt", "yuv420p", path}))
    return std::string();
  return path;
}

TEST_F(SlideHost, ExtractorsAreSharedByExactKey) {
  // The text after the colon becomes FileName. Equal keys return the same wrapper with one more
  // reference, and case makes a key different.
  TExtractorWrapper* a = mHost->AcquireExtractor(u"3:Video 1");
  TExtractorWrapper* b = mHost->AcquireExtractor(u"3:Video 1");
  TExtractorWrapper* c = mHost->AcquireExtractor(u"3:video 1");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->FileName, u"Video 1");
  EXPECT_EQ(mHost->ExtractorCount(), 2);
  // Each acquire needs its own Free. The wrapper leaves the host with the last one, so the count
  // stays at 2 while a is still held.
  b->Free();
  EXPECT_EQ(mHost->ExtractorCount(), 2);
  a->Free();
  c->Free();
  EXPECT_EQ(mHost->ExtractorCount(), 0);
}

TEST_F(SlideHost, ClipsThatCannotPlayReportWhy) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  InstallFrameSources();
  const std::string clip = MakeWrapperClip(mDir);
  ASSERT_FALSE(clip.empty());
  test::WriteBytes(mDir / "notes.mp4", "not a video at all");
  struct Case {
    const char* Name;
    // 0 means the clip is ready, 1 that the file exists but is no video, and 2 that it was not
    // found: ../clip.mp4 points to the parent folder, where no clip was written.
    uint8_t Error;
  } const cases[] = {{"clip.mp4", 0}, {"notes.mp4", 1}, {"missing.mp4", 2}, {"../clip.mp4", 2}};
  for (const Case& c : cases) {
    auto wrapper = TRef<TExtractorWrapper>::Adopt(mHost->AcquireExtractor(u"1:" + W(c.Name)));
    wrapper->IsPlainFile = true;
    wrapper->SetClip(mDir.WPath(c.Name));
    EXPECT_EQ(wrapper->LoadError, c.Error) << c.Name;
    EXPECT_EQ(wrapper->Extractor != nullptr, c.Error == 0) << c.Name;
    if (c.Error != 0) { EXPECT_EQ(wrapper->GetDuration(), 0) << c.Name; }
  }
}

// The frame the wrapper hands out for a time is the one ffmpeg decodes at that index, with the
// duration and frame windows ffprobe's frame count and rate give.
TEST_F(SlideHost, WrapperFramesMatchFfmpeg) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  InstallFrameSources();
  const std::string clip = MakeWrapperClip(mDir);
  ASSERT_FALSE(clip.empty());
  auto probe = test::Probe(clip, {"-count_frames", "-select_streams", "v:0"});
  const double rate = test::RateOf(probe["streams.stream.0.avg_frame_rate"]);
  const int32_t count = std::stoi(probe["streams.stream.0.nb_read_frames"]);
  const int32_t w = std::stoi(probe["streams.stream.0.width"]), h = std::stoi(probe["streams.stream.0.height"]);
  const std::string yuv = test::FfmpegFrames(clip, "yuv420p");
  // One luma plane and two chroma planes of half the width and height, rounded up: 160 x 120 gives
  // 19200 + 2 x 4800 = 28800 bytes a frame.
  const size_t frameBytes = size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2);
  ASSERT_EQ(yuv.size(), frameBytes * size_t(count));

  auto wrapper = TRef<TExtractorWrapper>::Adopt(mHost->AcquireExtractor(u"2:clip"));
  wrapper->IsPlainFile = true;
  wrapper->SetClip(W(clip));
  ASSERT_EQ(wrapper->LoadError, 0);
  EXPECT_DOUBLE_EQ(wrapper->GetDuration(), count / rate * 1000.0);
  double from = 0, to = 0;
  // A window reaches half a frame to either side of the frame's time. At 40 ms a frame, frame 25
  // stands at 1000 ms and owns 980 to 1020, which is why 1019 below gives 25 and 1021 gives 26.
  wrapper->GetFrameWindow(25, from, to);
  EXPECT_DOUBLE_EQ(from, 24.5 * 1000.0 / rate);
  EXPECT_DOUBLE_EQ(to, 25.5 * 1000.0 / rate);

  // Without buffers there is nothing to hand out.
  TExtractorEntry record;
  EXPECT_FALSE(wrapper->AcquireFrame(record, 1000, 1000));
  EXPECT_EQ(wrapper->UseCount, 0);

  auto drawer = TRef<test::TRecordingDrawer>::Adopt(New<test::TRecordingDrawer>());
  ASSERT_TRUE(wrapper->PrepareTextures(drawer.Get()));
  ASSERT_TRUE(wrapper->PrepareTextures(drawer.Get()));
  const std::string made = "CreateYUVImage " + std::to_string(w) + "x" + std::to_string(h);
  EXPECT_EQ(drawer->Calls, (std::vector<std::string>{made, made}));

  // 1960 ms is the time of the last of the 50 frames; 60000, far past the end, gives that same
  // frame.
  struct Case {
    double Ms;
    int32_t Frame;
  } const cases[] = {{1000, 25}, {0, 0}, {1019, 25}, {1021, 26}, {1960, count - 1}, {60000, count - 1}, {440, 11}};
  for (const Case& c : cases) {
    wrapper->Seek(true, c.Ms);
    ASSERT_TRUE(wrapper->AcquireFrame(record, c.Ms, c.Ms)) << c.Ms;
    TExtractorEntry again;
    // Asks for a time 500 ms later while the first frame is held: the picture must not change
    // under its holder.
    ASSERT_TRUE(wrapper->AcquireFrame(again, c.Ms + 500, c.Ms + 500)) << c.Ms;
    EXPECT_EQ(again.Image, record.Image) << c.Ms << ": a held frame is shared";
    EXPECT_EQ(wrapper->UseCount, 2);
    EXPECT_EQ(record.Held, c.Frame) << c.Ms;
    auto* image = static_cast<TDirectYUVImage*>(record.Image);
    const char* want = yuv.data() + size_t(c.Frame) * frameBytes;
    // Compares row by row, since plane rows may be padded while ffmpeg's output is packed. Only
    // the luma plane is checked.
    for (int32_t y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(image->Plane(kPlaneY)->RowBytes(y), want + size_t(y) * w, size_t(w)), 0)
          << c.Ms << " row " << y;
    // Two acquires need two releases; with a hold left over, the next case would be given the old
    // picture.
    wrapper->ReleaseFrame();
    wrapper->ReleaseFrame();
    EXPECT_EQ(wrapper->UseCount, 0);
  }
}

// A wrapper still held when its host goes loses its decoder, and is released safely later.
TEST(SlideHostLifetime, WrappersOutliveTheirHost) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  InstallFrameSources();
  TempDir dir;
  const std::string clip = MakeWrapperClip(dir);
  ASSERT_FALSE(clip.empty());
  auto accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  auto* host = New<TSlmSlideHost>(accessor.Get(), false, u"", StandaloneHostCallbacks(64, 48));
  TExtractorWrapper* wrapper = host->AcquireExtractor(u"1:clip");
  wrapper->IsPlainFile = true;
  wrapper->SetClip(W(clip));
  // Without a decoder at this point, finding null after the host is gone would prove nothing.
  ASSERT_NE(wrapper->Extractor, nullptr);
  host->Free();
  EXPECT_EQ(wrapper->Extractor, nullptr);
  EXPECT_EQ(wrapper->Host, nullptr);
  // Host is null by now, so this last release has to work without the host that once listed the
  // wrapper.
  wrapper->Free();
}

}  // namespace
}  // namespace slm
