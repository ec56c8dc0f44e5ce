#include "imaging/cache/CacheConvertor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <fcntl.h>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "support/FileTestSupport.h"
#include "imaging/codecs/GfxTestSupport.h"
#include "imaging/cache/SlmFileDate.h"
#include "imaging/codecs/SysGFXLoader.h"
#include "imaging/codecs/kvBitmapSaver.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvStrings.h"
#include "foundation/locale/kvTime.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/sysCorrectInvisiblePixels.h"

namespace slm {
namespace {

using test::Bytes;
using test::TempDir;

// --- stamps and escaping -------------------------------------------------------------------------

TEST(CacheStamps, TextAndBack) {
  TSystemTime t;
  t.wYear = 2024;
  t.wMonth = 2;
  t.wDayOfWeek = 4;
  t.wDay = 29;
  t.wHour = 13;
  t.wMinute = 5;
  t.wSecond = 9;
  t.wMilliseconds = 7;
  std::u16string text;
  SystemTimeToString(t, text);
  EXPECT_EQ(text, u"2024,2,0,29,13,5,9,7");  // the weekday is always written as 0
  TSystemTime back;
  StringToSystemTime(text, back);
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wDay, 29);
  EXPECT_EQ(back.wDayOfWeek, 0);
  EXPECT_EQ(back.wMilliseconds, 7);
  EXPECT_TRUE(TryStringToSystemTime(u" 2024, 2,0,29,13,5,9,7", back));

  {
    test::CaptureReports reports;
    EXPECT_THROW(StringToSystemTime(u"2024,2,0,29,13,5,9", back), EAbort);
    bool found = false;
    for (const std::string& line : reports.DebugLines())
      if (line.find("SrcString does not contain date for StringToSystemTime function:\r2024,2,0,29,13,5,9") !=
          std::string::npos)
        found = true;
    EXPECT_TRUE(found);
  }
  EXPECT_THROW(StringToSystemTime(u"2024,2,0,29,13,x,9,7", back), EConvertError);
  for (const char16_t* damaged : {u"", u"2024,2,0,29,13,5,9", u"2024,13,0,1,0,0,0,0", u"2023,2,0,29,0,0,0,0",
                                  u"2024,2,0,29,24,0,0,0", u"a,b,c,d,e,f,g,h", u"2024,2,0,29,13,5,9,7,1"})
    EXPECT_FALSE(TryStringToSystemTime(damaged, back)) << WideToUTF8(damaged);
}

TEST(CacheStamps, MonthOld) {
  struct TCase {
    uint16_t Y, M, D;     // last access
    uint16_t TY, TM, TD;  // today
    bool Old;
  } cases[] = {
      {2024, 1, 15, 2024, 2, 14, false}, {2024, 1, 15, 2024, 2, 15, true},  {2023, 12, 20, 2024, 1, 19, false},
      {2023, 12, 20, 2024, 1, 20, true}, {2024, 1, 31, 2024, 2, 28, false}, {2024, 1, 31, 2024, 2, 29, true},
      {2023, 1, 31, 2023, 2, 28, true},  {2024, 3, 1, 2024, 3, 1, false},
  };
  for (const TCase& c : cases) {
    TSystemTime access, today;
    access.wYear = c.Y, access.wMonth = c.M, access.wDay = c.D;
    today.wYear = c.TY, today.wMonth = c.TM, today.wDay = c.TD;
    EXPECT_EQ(IsMonthOldAt(access, today), c.Old) << c.Y << "-" << c.M << "-" << c.D;
  }
}

TEST(CacheKeys, EscapeAndUnescape) {
  struct TCase {
    std::u16string Plain, Escaped;
  } cases[] = {
      {u"/home/a/My Pictures/x.png", u"/home/a/My%20Pictures/x.png"},
      {u"a%b;c=d[e]f", u"a%25b%3Bc%3Dd%5Be%5Df"},
      {u"line\r\nbreak\ttab\x7F", u"line%0D%0Abreak%09tab%7F"},
      {u"\u00e9t\u00e9|framesatlas?", u"\u00e9t\u00e9|framesatlas?"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(EscapedCacheKey(c.Plain), c.Escaped);
    EXPECT_EQ(UnescapedCacheKey(c.Escaped), c.Plain);
  }
  EXPECT_EQ(UnescapedCacheKey(u"%4a%4A%zz%4%"), u"JJ%zz%4%");
}

TEST(CacheFileDate, StampOfAFileTouchedByAnOutsideTool) {
  TempDir dir;
  for (const char* name : {"plain.png", "odd * name?.png"}) {
    const std::string path = dir / name;
    test::WriteBytes(path, "x");
    test::WriteBytes(dir / "odd other.png", "y");  // a mask would also find this one
    ASSERT_EQ(test::RunShell("touch -d '2021-03-04 05:06:07.891' '" + path + "'"), 0);
    std::u16string text;
    GetFileDateText(UTF8ToWide(path), text);
    EXPECT_EQ(text, u"2021,3,0,4,5,6,7,891") << name;
    EXPECT_TRUE(FileDateEquals(UTF8ToWide(path), text));
    EXPECT_FALSE(FileDateDiffers(UTF8ToWide(path), text));
    EXPECT_TRUE(FileDateDiffers(UTF8ToWide(path), u""));
  }
  std::u16string missing;
  GetFileDateText(dir.WPath("missing.png"), missing);
  EXPECT_EQ(missing, u"0,0,0,0,0,0,0,0");
}

// --- BMP writer and invisible pixels --------------------------------------------------------------

TEST(BitmapSaver, RowsArePaddedAndReadByOutsideTools) {
  SLM_REQUIRE(test::HaveTools({"convert-im6.q16"}), "ImageMagick missing");
  TempDir dir;
  EnsurePixelFormats();
  const Bytes pixels = test::Noise(3 * 2 * 3, 5);
  auto bitmap = TRef<TDirectBitmap>::Adopt(test::DirectFromBytes(3, 2, FormatR8G8B8, pixels));
  auto stream = MakeRef<TMemoryStream>();
  ASSERT_TRUE(SaveBitmapAsBMP(bitmap.Get(), stream.Get()));
  ASSERT_EQ(stream->GetSize(), 54 + 2 * 12);
  const uint8_t* d = stream->Memory();
  EXPECT_EQ(d[54 + 9], 0);  // the three padding bytes of the bottom row
  EXPECT_EQ(d[54 + 10], 0);
  EXPECT_EQ(d[54 + 11], 0);
  EXPECT_EQ(std::memcmp(d + 54, pixels.data() + 9, 9), 0);  // bottom row first
  ASSERT_TRUE(SaveStreamToFile(stream.Get(), dir.WPath("a.bmp")));
  ASSERT_EQ(test::RunShell("convert-im6.q16 " + dir / "a.bmp" + " PAM:" + dir / "a.pam"), 0);
  int32_t w, h;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(test::ReadPamRgba(dir / "a.pam", w, h, rgba));
  ASSERT_EQ(w * h, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rgba[size_t(i) * 4], pixels[size_t(i) * 3 + 2]);
    EXPECT_EQ(rgba[size_t(i) * 4 + 2], pixels[size_t(i) * 3]);
  }

  auto grey = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(3, 2, FormatY8));
  auto none = MakeRef<TMemoryStream>();
  EXPECT_FALSE(SaveBitmapAsBMP(grey.Get(), none.Get()));
  EXPECT_EQ(none->GetSize(), 0);
  EXPECT_FALSE(SaveBitmapAsBMP(nullptr, none.Get()));
  auto wide = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(3, 1, FormatB5G6R5));
  EXPECT_TRUE(SaveBitmapAsBMP(wide.Get(), none.Get()));
  EXPECT_EQ(none->GetSize(), 54 + 8);
}

uint32_t Px(uint8_t a, uint8_t r, uint8_t g, uint8_t b) { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

TEST(InvisiblePixels, HalvingRules) {
  // One visible pixel at (3, 3) of 8 x 8: the phase decides which level pixels see it.
  std::vector<uint32_t> source(64, 0);
  source[3 * 8 + 3] = Px(255, 200, 100, 50);
  std::vector<uint32_t> level;
  int32_t w = 0, h = 0;
  HalveVisiblePixels(source.data(), 8, 8, 1, level, w, h);
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 4);
  EXPECT_EQ(level[1 * 4 + 1], Px(255, 200, 100, 50));
  EXPECT_EQ(level[2 * 4 + 2], 0u);
  HalveVisiblePixels(source.data(), 8, 8, 0, level, w, h);
  EXPECT_EQ(level[1 * 4 + 1], Px(255, 200, 100, 50));
  EXPECT_EQ(level[2 * 4 + 2], Px(255, 200, 100, 50));
  // The weighted divisions are the multiplications the format fixes: a full 3 x 3 block of 200
  // (weights 10) keeps 200, while with one outer pixel invisible (weights 9: 1800 * 116508 >> 20)
  // and with all outer pixels but one invisible (weights 3: 600 * 21845 >> 16) the result rounds
  // down to 199 (and alpha 255 to 254).
  std::vector<uint32_t> flat(64, Px(255, 200, 200, 200));
  HalveVisiblePixels(flat.data(), 8, 8, 1, level, w, h);
  EXPECT_EQ(level[1 * 4 + 1], Px(255, 200, 200, 200));
  EXPECT_EQ(level[0], Px(255, 200, 200, 200));  // corners: four pixels, a shift
  flat[2 * 8 + 2] = 0;  // inside the block of level pixel (1, 1), phase 1: source rows and columns 2..4
  HalveVisiblePixels(flat.data(), 8, 8, 1, level, w, h);
  EXPECT_EQ(level[1 * 4 + 1], Px(254, 199, 199, 199));
  for (int32_t i : {2 * 8 + 3, 2 * 8 + 4, 3 * 8 + 2, 3 * 8 + 4, 4 * 8 + 2, 4 * 8 + 3}) flat[size_t(i)] = 0;
  HalveVisiblePixels(flat.data(), 8, 8, 1, level, w, h);
  EXPECT_EQ(level[1 * 4 + 1], Px(254, 199, 199, 199));
  // An odd width copies the last column; small sources pad to 4 x 4 and stay inside.
  std::vector<uint32_t> odd(5 * 5);
  for (size_t i = 0; i < odd.size(); ++i) odd[i] = Px(255, uint8_t(i * 9), 0, 0);
  HalveVisiblePixels(odd.data(), 5, 5, 1, level, w, h);
  ASSERT_EQ(w, 4);
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(level[size_t(y) * 4 + 2], level[size_t(y) * 4 + 1]);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(level[2 * 4 + size_t(x)], level[1 * 4 + size_t(x)]);
  const uint32_t one = Px(255, 1, 2, 3);
  HalveVisiblePixels(&one, 1, 1, 0, level, w, h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(level[0], one);
}

TEST(InvisiblePixels, Correction) {
  EnsurePixelFormats();
  // Left half opaque red, right half invisible: the invisible pixels take red, alpha stays 0.
  const int32_t W = 16, H = 8;
  Bytes bytes(size_t(W * H * 4), 0);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W / 2; ++x) {
      uint8_t* p = &bytes[size_t((y * W + x) * 4)];
      p[2] = 255;
      p[3] = 255;
    }
  auto bitmap = TRef<TDirectBitmap>::Adopt(test::DirectFromBytes(W, H, FormatA8R8G8B8, bytes));
  CorrectInvisiblePixels(bitmap.Get());
  for (int32_t y = 0; y < H; ++y) {
    // Next to the edge: red (the weighted divisions may round it down to 254), alpha still 0.
    const uint32_t filled = bitmap->Row32(y)[W / 2];
    EXPECT_EQ(filled & 0xFF00FFFFu, 0u) << y;
    EXPECT_GE((filled >> 16) & 0xFF, 254u) << y;
    EXPECT_EQ(bitmap->Row32(y)[0], Px(255, 255, 0, 0));
  }
  // Fully opaque and fully transparent pictures stay as they are.
  for (uint8_t alpha : {uint8_t(255), uint8_t(0)}) {
    Bytes all = test::Noise(size_t(W * H * 4), alpha + 3u);
    for (size_t i = 3; i < all.size(); i += 4) all[i] = alpha;
    auto b = TRef<TDirectBitmap>::Adopt(test::DirectFromBytes(W, H, FormatA8R8G8B8, all));
    CorrectInvisiblePixels(b.Get());
    EXPECT_EQ(test::BytesOf(b.Get()), all);
  }
}

// --- the cache ------------------------------------------------------------------------------------

std::atomic<int> gDecodes{0};

TBitmapStore* CountingLoader(TStream*, const std::u16string&, bool, TLevelProcessorFactory, void*) {
  ++gDecodes;
  return nullptr;
}

std::string Stamp(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,0,%d,%d,%d,%d,0", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return text;
}

void SetMTime(const std::string& path, std::time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void MakeSparse(const std::string& path, int64_t size) {
  test::WriteBytes(path, "");
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

class ConvertedImageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert-im6.q16"}), "ImageMagick missing");
    mSavedLoaders = ImageLoaders();
    RegisterImageLoader(CountingLoader, {u".png", u".bmp", u".gif|framesatlas", u".jpg"}, static_cast<TLoaderRank>(0));
    mSavedPoll = FileGonePollMs;
    FileGonePollMs = 50;
    gDecodes = 0;
    mSources = mDir / "My Photos [2024]";
    ASSERT_EQ(test::RunShell("mkdir -p '" + mSources + "'"), 0);
    for (int i = 0; i < 5; ++i) {
      const std::string name = mSources + "/photo " + std::to_string(i) + ".png";
      ASSERT_EQ(test::RunShell("convert-im6.q16 -size " + std::to_string(30 + i) + "x20 plasma:fractal -seed " +
                               std::to_string(i + 1) + " PNG24:'" + name + "'"),
                0);
      mNames.push_back(UTF8ToWide(name));
    }
    mFolder = mDir.WPath("ConvertedImages");
  }
  void TearDown() override {
    if (!mSavedLoaders.empty()) ImageLoaders() = mSavedLoaders;
    FileGonePollMs = mSavedPoll ? mSavedPoll : 500;
    CacheHook = nullptr;
  }
  TRef<TCacheConvertor> NewCache() { return MakeRef<TCacheConvertor>(mFolder); }
  std::string IndexText() { return test::ReadBytes(WideToUTF8(mFolder) + "/SlmCache.ini"); }
  std::u16string Cached(TFilesCache* cache, const std::u16string& name) {
    std::u16string path;
    cache->GetCachedFile(name, path);
    return path;
  }
  // Every cached file of the sources decodes to the source's pixels.
  void ExpectCacheMatchesSources(TCacheConvertor* cache) {
    for (const std::u16string& name : mNames) {
      const std::u16string path = Cached(cache, name);
      ASSERT_FALSE(path.empty());
      auto source = TRef<TImage>::Adopt(LoadImageFile(name));
      auto cached = TRef<TImage>::Adopt(LoadImageFile(path));
      ASSERT_TRUE(source && cached);
      EXPECT_NE(dynamic_cast<TGfxBitmapStore*>(cached->Store()), nullptr);
      EXPECT_EQ(test::RgbaOf(source.Get()), test::RgbaOf(cached.Get())) << WideToUTF8(path);
    }
  }

  TempDir mDir;
  std::string mSources;
  std::vector<std::u16string> mNames;
  std::u16string mFolder;
  std::vector<TImageLoader> mSavedLoaders;
  uint32_t mSavedPoll = 0;
};

TEST_F(ConvertedImageCache, ConvertsOnceThenReuses) {
  std::vector<std::u16string> first;
  {
    auto cache = NewCache();
    for (const auto& name : mNames) first.push_back(Cached(cache.Get(), name));
    EXPECT_EQ(gDecodes.load(), 5);
    EXPECT_TRUE(cache->Locked());
    EXPECT_NE(::access((WideToUTF8(mFolder) + "/LockedSlmCache.plf").c_str(), F_OK), -1);
    cache->Unlock();
    EXPECT_FALSE(cache->Locked());
    EXPECT_EQ(::access((WideToUTF8(mFolder) + "/LockedSlmCache.plf").c_str(), F_OK), -1);
  }
  EXPECT_EQ(WideToUTF8(first[0]), WideToUTF8(mFolder) + "/photo 0.png_slmconv_.kvgfx");
  // The folder of the sources stands escaped in the index.
  const std::string index = IndexText();
  EXPECT_NE(index.find("My%20Photos%20%5B2024%5D/photo%200.png="), std::string::npos) << index;
  EXPECT_NE(index.find("photo%200.png_Date?="), std::string::npos);
  EXPECT_NE(index.find("photo%200.png_LastAccess?="), std::string::npos);

  // A second run (a new process would be the same) converts nothing.
  gDecodes = 0;
  auto cache = NewCache();
  for (size_t i = 0; i < mNames.size(); ++i) EXPECT_EQ(Cached(cache.Get(), mNames[i]), first[i]);
  EXPECT_EQ(gDecodes.load(), 0);
  cache->Unlock();
  ExpectCacheMatchesSources(cache.Get());
  cache->Unlock();
}

TEST_F(ConvertedImageCache, NoticesAChangedSource) {
  auto cache = NewCache();
  const std::u16string before = Cached(cache.Get(), mNames[0]);
  cache->Unlock();
  const std::string stale = test::ReadBytes(WideToUTF8(before));
  // A new last-write time: the old file goes and a new conversion takes its place.
  ASSERT_EQ(test::RunShell("convert-im6.q16 -size 30x20 xc:blue PNG24:'" + WideToUTF8(mNames[0]) + "'"), 0);
  SetMTime(WideToUTF8(mNames[0]), std::time(nullptr) - 3600);
  gDecodes = 0;
  EXPECT_EQ(Cached(cache.Get(), mNames[0]), before);
  EXPECT_EQ(gDecodes.load(), 1);
  EXPECT_NE(test::ReadBytes(WideToUTF8(before)), stale);
  cache->Unlock();
  ExpectCacheMatchesSources(cache.Get());
  cache->Unlock();

  // A name already taken by a file the index does not know: the conversion takes the infix and 0.
  const std::string taken = WideToUTF8(mFolder) + "/photo 4.png_slmconv_.kvgfx";
  test::WriteBytes(taken, "someone else's file");
  SetMTime(WideToUTF8(mNames[4]), std::time(nullptr) - 7200);
  cache->Lock();
  cache->RemoveIndexKey(mNames[4]);
  const std::u16string moved = Cached(cache.Get(), mNames[4]);
  EXPECT_EQ(WideToUTF8(moved), WideToUTF8(mFolder) + "/photo 4.png_slmconv_0.kvgfx");
  EXPECT_EQ(test::ReadBytes(taken), "someone else's file");
  cache->Unlock();
}

TEST_F(ConvertedImageCache, DamagedStampsCountAsStale) {
  auto cache = NewCache();
  Cached(cache.Get(), mNames[1]);
  cache->WriteIndexValue(mNames[1] + u"_Date?", u"2024,2,0,31,x");
  cache->WriteIndexValue(mNames[1] + u"_LastAccess?", u"not a stamp");
  EXPECT_NO_THROW(cache->Unlock());
  gDecodes = 0;
  Cached(cache.Get(), mNames[1]);
  EXPECT_EQ(gDecodes.load(), 1);
  cache->Unlock();
}

TEST_F(ConvertedImageCache, NamesWithLineBreaksAndCase) {
  const std::string odd = mSources + "/two\nlines\r.png";
  const std::string upper = mSources + "/PHOTO 1.png";
  ASSERT_EQ(std::rename(WideToUTF8(mNames[2]).c_str(), odd.c_str()), 0);
  ASSERT_EQ(test::RunShell("convert-im6.q16 -size 9x9 xc:red PNG24:'" + upper + "'"), 0);
  auto cache = NewCache();
  const std::u16string a = Cached(cache.Get(), UTF8ToWide(odd));
  const std::u16string b = Cached(cache.Get(), mNames[1]);
  const std::u16string c = Cached(cache.Get(), UTF8ToWide(upper));
  cache->Unlock();
  EXPECT_NE(b, c);
  EXPECT_NE(IndexText().find("two%0Alines%0D.png="), std::string::npos);
  // Read back by a fresh cache from the saved index: every entry is found again.
  gDecodes = 0;
  auto second = NewCache();
  EXPECT_EQ(Cached(second.Get(), UTF8ToWide(odd)), a);
  EXPECT_EQ(Cached(second.Get(), mNames[1]), b);
  EXPECT_EQ(Cached(second.Get(), UTF8ToWide(upper)), c);
  EXPECT_EQ(gDecodes.load(), 0);
  auto red = TRef<TImage>::Adopt(LoadImageFile(c));
  ASSERT_TRUE(red);
  EXPECT_EQ(red->Width(), 9);
  second->Unlock();
}

TEST_F(ConvertedImageCache, TrimsByTheLimits) {
  const std::string folder = WideToUTF8(mFolder);
  auto cache = NewCache();
  const std::u16string used = Cached(cache.Get(), mNames[0]);
  cache->Unlock();
  const std::string old40 = Stamp(std::time(nullptr) - 40 * 86400);
  auto fakeEntry = [&](const std::string& source, int64_t size) {
    const std::string file = folder + "/" + source + "_slmconv_.kvgfx";
    MakeSparse(file, size);
    cache->WriteIndexValue(UTF8ToWide("/gone/" + source), UTF8ToWide(file));
    cache->WriteIndexValue(UTF8ToWide("/gone/" + source + "_Date?"), u"2020,1,0,1,0,0,0,0");
    cache->WriteIndexValue(UTF8ToWide("/gone/" + source + "_LastAccess?"), UTF8ToWide(old40));
    return file;
  };
  // 11,000,000 bytes in all: nothing goes, whatever the dates.
  cache->Lock();
  const std::string a = fakeEntry("a.png", 5500000);
  const int64_t usedSize = int64_t(test::ReadBytes(WideToUTF8(used)).size());
  const std::string b = fakeEntry("b.png", 5500000 - usedSize);
  cache->Unlock();
  EXPECT_EQ(::access(a.c_str(), F_OK), 0);
  EXPECT_EQ(::access(b.c_str(), F_OK), 0);

  // 13,000,000: the entries not used for 40 days go, with their three keys; one used in this lock
  // period survives although its last access is old.
  cache->Lock();
  const std::string c = fakeEntry("c.png", 2000000);
  Cached(cache.Get(), mNames[0]);
  cache->WriteIndexValue(mNames[0] + u"_LastAccess?", UTF8ToWide(old40));
  cache->Unlock();
  EXPECT_EQ(::access(a.c_str(), F_OK), -1);
  EXPECT_EQ(::access(b.c_str(), F_OK), -1);
  EXPECT_EQ(::access(c.c_str(), F_OK), -1);
  EXPECT_EQ(::access(WideToUTF8(used).c_str(), F_OK), 0);
  const std::string index = IndexText();
  EXPECT_EQ(index.find("/gone/a.png"), std::string::npos) << index;
  EXPECT_EQ(index.find("/gone/c.png"), std::string::npos) << index;
  EXPECT_NE(index.find("photo%200.png_Date?"), std::string::npos);

  // Above the hard limit, files go from the end of the listing until the total is under it;
  // the one used in this period stays.
  cache->SetSoftLimit(INT32_MAX);
  cache->SetHardLimit(3000000);
  cache->Lock();
  std::vector<std::string> fresh;
  for (int i = 0; i < 4; ++i) {
    fresh.push_back(fakeEntry("f" + std::to_string(i) + ".png", 1000000));
    cache->WriteIndexValue(UTF8ToWide("/gone/f" + std::to_string(i) + ".png_LastAccess?"),
                           UTF8ToWide(Stamp(std::time(nullptr))));
  }
  Cached(cache.Get(), mNames[0]);
  cache->Unlock();
  int64_t total = 0;
  int left = 0;
  for (const std::string& f : fresh)
    if (::access(f.c_str(), F_OK) == 0) {
      ++left;
      total += 1000000;
    }
  total += usedSize;
  EXPECT_EQ(left, 2);
  EXPECT_LE(total, 3000000);
  EXPECT_EQ(::access(WideToUTF8(used).c_str(), F_OK), 0);
}

TEST_F(ConvertedImageCache, NeverDeletesOutsideItsFolder) {
  const std::string victim = mDir / "victim.kvgfx";
  test::WriteBytes(victim, "precious");
  auto cache = NewCache();
  cache->Lock();
  cache->WriteIndexValue(mNames[3], UTF8ToWide(victim));
  cache->WriteIndexValue(mNames[3] + u"_Date?", u"1999,1,0,1,0,0,0,0");
  cache->WriteIndexValue(u"/x/y.png", UTF8ToWide(victim));
  cache->WriteIndexValue(u"/x/y.png_LastAccess?", u"1999,1,0,1,0,0,0,0");
  cache->SetHardLimit(1);
  cache->SetSoftLimit(1);
  const std::u16string path = Cached(cache.Get(), mNames[3]);
  EXPECT_NE(WideToUTF8(path), victim);
  cache->Unlock();
  EXPECT_EQ(test::ReadBytes(victim), "precious");
}

TEST_F(ConvertedImageCache, LockRules) {
  const std::string lockFile = WideToUTF8(mFolder) + "/LockedSlmCache.plf";
  auto cache = NewCache();
  // A lock file left by a process that ended holds nobody: taken over, and gone at the unlock.
  ASSERT_EQ(test::RunShell("mkdir -p '" + WideToUTF8(mFolder) + "'"), 0);
  test::WriteBytes(lockFile, "left over");
  cache->Lock();
  EXPECT_TRUE(cache->Locked());
  test::ExpectAssertion([&] { cache->Lock(); }, "Attempt to lock already locked cache.");
  EXPECT_TRUE(cache->Locked());
  cache->Unlock();
  EXPECT_FALSE(test::Exists(lockFile));
  cache->Unlock();  // nothing when not locked

  // Another process holding the lock makes Lock wait (not fail) until it lets go: when Lock
  // returns, the holder has finished its period.
  int held[2], go[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(go), 0);
  const std::string released = mDir / "released";
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto other = NewCache();
    other->Lock();
    char c = 0;
    bool ok = ::write(held[1], "h", 1) == 1 && ::read(go[0], &c, 1) == 1;
    test::WriteBytes(released, "yes");
    other->Unlock();
    ::_exit(ok ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  // While the holder has it, an outside flock cannot take it either.
  EXPECT_NE(test::RunShell("flock -n -x '" + lockFile + "' true"), 0);
  std::thread letGo([&] { EXPECT_EQ(::write(go[1], "g", 1), 1); });
  EXPECT_NO_THROW(cache->Lock());
  letGo.join();
  EXPECT_EQ(test::ReadBytes(released), "yes");
  EXPECT_EQ(test::ExitCodeOf(holder), 0);
  EXPECT_NE(test::RunShell("flock -n -x '" + lockFile + "' true"), 0);
  cache->Unlock();
  for (int fd : {held[0], held[1], go[0], go[1]}) ::close(fd);
}

TEST_F(ConvertedImageCache, FailuresDoNotKeepTheLock) {
  const std::string bad = mSources + "/broken.png";
  test::WriteBytes(bad, "\x89PNG\r\n\x1a\n but nothing else");
  auto cache = NewCache();
  test::ExpectAssertion([&] { Cached(cache.Get(), UTF8ToWide(bad)); }, "Assertion failure");
  EXPECT_FALSE(cache->Locked());
  EXPECT_EQ(::access((WideToUTF8(mFolder) + "/LockedSlmCache.plf").c_str(), F_OK), -1);
  // The cache still works afterwards.
  EXPECT_FALSE(Cached(cache.Get(), mNames[0]).empty());
  cache->Unlock();

  auto base = MakeRef<TFilesCache>(mFolder);
  test::ExpectAssertion([&] { Cached(base.Get(), mNames[0]); }, "Assertion failure");
  base->SetExtension(u".x");
  base->SetInfix(u"_i_");
  base->SetSoftLimit(1);
  base->SetHardLimit(1);
  test::ExpectAssertion([&] { Cached(base.Get(), mNames[0]); }, "Convert method in TFilesCache is not overrided.");
  EXPECT_FALSE(base->Locked());
}

TEST_F(ConvertedImageCache, Convertibility) {
  const std::string dir = mSources + "/";
  test::WriteBytes(dir + "a.BMP", "x");
  test::WriteBytes(dir + "b.jpg", "x");
  test::WriteBytes(dir + "c.gif", "x");
  test::WriteBytes(dir + "d.PNG", "x");
  struct TCase {
    std::string Name;
    bool AllowBmp, Expected;
  } cases[] = {
      {dir + "photo 0.png", false, true}, {dir + "d.PNG", false, true},       {dir + "a.BMP", false, false},
      {dir + "a.BMP", true, true},        {dir + "b.jpg", true, false},       {dir + "missing.png", true, false},
      {dir + "c.gif|framesatlas", false, true}, {dir + "c.gif", true, false}, {dir + "x.gif|framesatlas", false, false},
      {dir + "photo 0.png|framesatlas", false, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsConvertibleToCache(UTF8ToWide(c.Name), c.AllowBmp), c.Expected) << c.Name;
}

// A child process stopped with SIGKILL at each hook point leaves a cache that the next run finds
// consistent: no temporary files, every entry a complete container of its source.
TEST_F(ConvertedImageCache, SurvivesAProcessKilledMidWrite) {
  const std::time_t firstTime = std::time(nullptr);
  for (TCacheHookPoint point : {TCacheHookPoint::ConvertedFileHalfWritten, TCacheHookPoint::EntryMade,
                                TCacheHookPoint::IndexWritten}) {
    SCOPED_TRACE(static_cast<int>(point));
    // A first complete run, so that killed runs replace existing files and the index.
    {
      auto cache = NewCache();
      for (const auto& name : mNames) Cached(cache.Get(), name);
      cache->Unlock();
    }
    // A last-write time of its own for each round (not taken from the clock, which may have moved
    // on by the same amount), so that every source is stale for the killed run.
    for (const auto& name : mNames) SetMTime(WideToUTF8(name), firstTime - 100 * (1 + static_cast<int>(point)));
    static TCacheHookPoint target;
    static int hits;
    target = point;
    hits = 0;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CacheHook = [](TFilesCache*, TCacheHookPoint p) {
        if (p == target && ++hits == (p == TCacheHookPoint::IndexWritten ? 1 : 3)) ::kill(::getpid(), SIGKILL);
      };
      auto cache = NewCache();
      for (const auto& name : mNames) Cached(cache.Get(), name);
      cache->Unlock();
      cache->Unlock();
      for (const auto& name : mNames) Cached(cache.Get(), name);
      cache->Unlock();
      cache->Unlock();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    auto cache = NewCache();
    ExpectCacheMatchesSources(cache.Get());
    cache->Unlock();
    for (const auto& entry : std::filesystem::directory_iterator(WideToUTF8(mFolder))) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) << name;
      EXPECT_NE(name, "LockedSlmCache.plf");
      if (name.find(".kvgfx") != std::string::npos) {
        auto image = TRef<TImage>::Adopt(LoadImageFile(UTF8ToWide(entry.path().string())));
        ASSERT_TRUE(image) << name;
        EXPECT_NO_THROW(image->GetBitmap()) << name;
      }
    }
  }
}

// --- between processes ----------------------------------------------------------------------------

// A cache whose conversion is the source name itself: lock and index rules without pictures.
class TTinyCache : public TFilesCache {
 public:
  explicit TTinyCache(const std::u16string& folder) : TFilesCache(folder) {
    mSoftLimit = INT32_MAX;
    mHardLimit = INT32_MAX;
    mExtension = u".tiny";
    mInfix = u"_t_";
  }
  TMemoryStream* Convert(const std::u16string& name) override {
    auto stream = MakeRef<TMemoryStream>();
    const std::string bytes = WideToUTF8(name);
    stream->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
    return stream.Detach();
  }

 protected:
  ~TTinyCache() override = default;
};

struct TTinyFolder {
  TempDir Dir;
  std::u16string Folder = Dir.WPath("cache");
  std::string Index = Dir / "cache/SlmCache.ini";
  std::u16string Source(int i) {
    const std::string path = Dir / ("s" + std::to_string(i) + ".src");
    if (!test::Exists(path)) test::WriteBytes(path, "x");
    return UTF8ToWide(path);
  }
  TRef<TTinyCache> Cache() { return MakeRef<TTinyCache>(Folder); }
};

// Six processes taking turns on one cache: no two hold the lock at once, and every entry any of
// them made is in the index at the end.
TEST(CacheBetweenProcesses, SixProcessesNeverOverlapAndLoseNoEntry) {
  constexpr int kProcesses = 6;
  constexpr int kRounds = 30;
  TTinyFolder f;
  for (int i = 0; i < kProcesses * kRounds; ++i) f.Source(i);
  // Exists only while some process is inside its lock period.
  const std::string inside = f.Dir / "inside";
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileGonePollMs = 1;  // eager waiters: the most chances to meet
      int overlaps = 0, empty = 0;
      auto cache = f.Cache();
      for (int r = 0; r < kRounds; ++r) {
        cache->Lock();
        const int fd = ::open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0) ++overlaps;
        std::u16string path;
        cache->GetCachedFile(f.Source(p * kRounds + r), path);
        if (path.empty()) ++empty;
        // Entries of the other processes are looked up too: a longer period, more chances to meet.
        cache->GetCachedFile(f.Source(((p + 1) % kProcesses) * kRounds + r), path);
        if (fd >= 0) {
          ::close(fd);
          ::unlink(inside.c_str());
        }
        cache->Unlock();
      }
      ::_exit(overlaps > 0 ? 1 : empty > 0 ? 2 : 0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) EXPECT_EQ(test::ExitCodeOf(child), 0) << "1: lock periods overlapped, 2: no entry";
  auto cache = f.Cache();
  cache->Lock();
  int lost = 0;
  for (int i = 0; i < kProcesses * kRounds; ++i) {
    const std::u16string path = cache->ReadIndexValue(f.Source(i));
    if (path.empty() || !test::Exists(WideToUTF8(path))) ++lost;
  }
  cache->Unlock();
  EXPECT_EQ(lost, 0);
}

// Two saves that leave the same time stamp on the index (quick saves, a coarse clock) are still
// two versions: the later lock reads the other process's save before writing its own.
TEST(CacheBetweenProcesses, SavesWithTheSameStampAreNoticed) {
  TTinyFolder f;
  auto a = f.Cache();
  auto b = f.Cache();
  std::u16string path;
  a->GetCachedFile(f.Source(1), path);
  a->Unlock();
  struct stat afterA {};
  ASSERT_EQ(::stat(f.Index.c_str(), &afterA), 0);
  b->GetCachedFile(f.Source(2), path);
  b->Unlock();
  const struct timespec same[2] = {afterA.st_atim, afterA.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.Index.c_str(), same, 0), 0);
  a->GetCachedFile(f.Source(3), path);
  a->Unlock();
  auto fresh = f.Cache();
  fresh->Lock();
  for (int i : {1, 2, 3}) EXPECT_FALSE(fresh->ReadIndexValue(f.Source(i)).empty()) << i;
  fresh->Unlock();
}

// Links planted in the folder are replaced, never written through.
TEST(CacheBetweenProcesses, NeverWritesThroughASymbolicLink) {
  TTinyFolder f;
  const std::string folder = WideToUTF8(f.Folder);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string victim = f.Dir / "victim.ini";
  const std::string planted = f.Dir / "planted";
  test::WriteBytes(victim, "[main]\nprecious=1\n");
  ASSERT_EQ(::symlink(victim.c_str(), f.Index.c_str()), 0);
  ASSERT_EQ(::symlink(planted.c_str(), (folder + "/s1.src_t_.tiny").c_str()), 0);
  auto cache = f.Cache();
  std::u16string path;
  cache->GetCachedFile(f.Source(1), path);
  cache->Unlock();
  EXPECT_EQ(test::ReadBytes(victim), "[main]\nprecious=1\n");
  EXPECT_FALSE(test::Exists(planted));
  struct stat st {};
  ASSERT_EQ(::lstat(f.Index.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(test::ReadBytes(WideToUTF8(path)), WideToUTF8(f.Source(1)));
  // The index it wrote is its own, not the planted one.
  EXPECT_EQ(test::ReadBytes(f.Index).find("precious"), std::string::npos);
}

// Above the hard limit, the entries used longest ago go first, whatever the folder listing's order.
TEST(CacheBetweenProcesses, HardLimitTrimsOldestAccessFirst) {
  TTinyFolder f;
  auto cache = f.Cache();
  std::vector<std::u16string> paths;
  for (int i = 0; i < 4; ++i) {
    std::u16string path;
    cache->GetCachedFile(f.Source(i), path);
    paths.push_back(path);
  }
  cache->Unlock();
  // The listing's own order, so that the oldest entries come first in it (the end would go first
  // if the listing decided).
  std::vector<std::string> listed;
  for (const auto& e : std::filesystem::directory_iterator(WideToUTF8(f.Folder)))
    if (e.path().extension() == ".tiny") listed.push_back(e.path().string());
  ASSERT_EQ(listed.size(), 4u);
  cache->Lock();
  const char* stamps[] = {"2020,1,0,1,0,0,0,0", "2021,1,0,1,0,0,0,0", "2022,1,0,1,0,0,0,0", "2023,1,0,1,0,0,0,0"};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i)
      if (WideToUTF8(paths[i]) == listed[k]) cache->WriteIndexValue(f.Source(i) + u"_LastAccess?", UTF8ToWide(stamps[k]));
  const int64_t each = int64_t(test::ReadBytes(listed[0]).size());
  cache->SetHardLimit(int32_t(each * 2));
  cache->Unlock();
  EXPECT_FALSE(test::Exists(listed[0]));
  EXPECT_FALSE(test::Exists(listed[1]));
  EXPECT_TRUE(test::Exists(listed[2]));
  EXPECT_TRUE(test::Exists(listed[3]));
}

}  // namespace
}  // namespace slm
