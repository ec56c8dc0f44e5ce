// Wave-form tiles: the columns of a 5-minute MP3 against the extremes of ffmpeg's decoding of the
// frames each column covers; tiles kept on a scroll and dropped on a zoom; the pictures of both
// modes; tracks of one file sharing one build.
#include "media/waves/kvSlmWaveForm.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "media/audio/AudioTestSupport.h"
#include "media/playback/CompositeAudio.h"
#include "media/waves/WaveMapper.h"
#include "media/waves/kvWaveCache.h"
#include "support/FileTestSupport.h"

namespace slm::test {

namespace {

struct WaveFormFixture : ApplicationFixture {
  void SetUp() override {
    ApplicationFixture::SetUp();
    InstallCompositeAudio();
    store = MakeRef<TWaveFormStore>(UTF8ToWide(dir / "cache"));
  }
  void TearDown() override {
    store.Reset();
    ApplicationFixture::TearDown();
  }
  TempDir dir;
  TRef<TWaveFormStore> store;
};

// The sample byte of the map: a 16-bit sample / 256, toward zero.
int32_t SampleByte(int16_t s) { return s / 256; }

}  // namespace

TEST(WaveFormColumns, TheLevelKeepsAPeakNarrowerThanAColumn) {
  struct Case {
    double PixelsPerMs;
    int32_t Level;
  };
  const Case cases[] = {{1.0, 5}, {44.1, 0}, {22.05, 0}, {10.0, 2}, {0.1, 8}, {0.01, 12}, {0.0001, 18}};
  for (const Case& c : cases) EXPECT_EQ(WaveColumnLevel(c.PixelsPerMs / 44.1), c.Level) << c.PixelsPerMs;
}

TEST_F(WaveFormFixture, TilesOfAFiveMinuteMp3MatchTheDecodedExtremes) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  const std::string song = dir / "song.mp3";
  // A tone whose loudness rises and falls every 5 s, so that every column has its own extremes.
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc=0.45*(1+sin(2*PI*0.2*t))*sin(2*PI*330*t)|0.3*(1+cos(2*PI*0.3*t))*sin(2*PI*220*t):s=44100:d=300",
                      "-b:a", "192k", song}));
  const TSamples samples = FfmpegSamples(song);
  ASSERT_GT(samples.size(), size_t(44100) * 2 * 299);
  TRef<TWaveFormData> data = TRef<TWaveFormData>::Adopt(store->GetData("track", UTF8ToWide(song)));
  ASSERT_TRUE(PumpUntil(app, [&] { return data->HasMap(); }, 120000));
  float progress = 0;
  EXPECT_EQ(data->GetState(progress), TWaveFormData::kStateReady);
  EXPECT_EQ(progress, 1.0f);

  struct Case {
    double Scale;  // pixels per ms
    int32_t FirstPixel, Width;
  };
  const Case cases[] = {{0.01, 0, 3000}, {0.2, 20000, 1500}, {1.0, 150000, 700}, {5.0, 700000, 600}};
  for (const Case& c : cases) {
    data->UpdateTiles(c.FirstPixel, c.Width, c.Scale);
    const double perFrame = c.Scale / 44.1;
    const int64_t peak = int64_t{1} << WaveColumnLevel(perFrame);
    int32_t checked = 0;
    for (const TRef<TWaveTile>& tile : data->Tiles()) {
      ASSERT_TRUE(tile->Rendered) << c.Scale;
      for (int32_t i = 1; i < kWaveTileColumns - 1; ++i) {
        const double from = double(tile->FirstFrame) + i / perFrame;
        const double to = double(tile->FirstFrame) + (i + 1) / perFrame;
        // Frames surely inside the column, and all a column can have taken (one peak and the
        // middle toward a neighbour either side).
        const int64_t innerFrom = int64_t(from) + peak, innerTo = int64_t(to) - peak;
        const int64_t outerFrom = int64_t(from) - 2 * peak - int64_t(1 / perFrame), outerTo = int64_t(to) + 2 * peak + int64_t(1 / perFrame);
        if (outerFrom < 44100 || outerTo > 44100 * 299) continue;  // away from the de-click fades
        auto range = [&](int64_t a, int64_t b) {
          int32_t lo = 127, hi = -128;
          for (int64_t f = a; f < b; ++f)
            for (int ch = 0; ch < 2; ++ch) {
              lo = std::min(lo, SampleByte(samples[size_t(f) * 2 + size_t(ch)]));
              hi = std::max(hi, SampleByte(samples[size_t(f) * 2 + size_t(ch)]));
            }
          return std::pair{lo, hi};
        };
        const TWaveColumn& col = tile->Columns[i];
        const auto [outerLo, outerHi] = range(outerFrom, outerTo);
        EXPECT_GE(col.Low + 1, outerLo + 127) << c.Scale << " tile " << tile->Index << " column " << i;
        EXPECT_LE(col.High, outerHi + 127 + 1) << c.Scale << " tile " << tile->Index << " column " << i;
        if (innerTo > innerFrom) {
          const auto [innerLo, innerHi] = range(innerFrom, innerTo);
          EXPECT_LE(col.Low, innerLo + 127 + 1) << c.Scale << " tile " << tile->Index << " column " << i;
          EXPECT_GE(col.High + 1, innerHi + 127) << c.Scale << " tile " << tile->Index << " column " << i;
        }
        ++checked;
      }
    }
    EXPECT_GT(checked, 400) << c.Scale;
  }
}

TEST_F(WaveFormFixture, ScrollingKeepsTilesZoomingDropsThemAndTracksShareOneBuild) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  const std::string song = dir / "song.mp3";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=20", "-ac", "2", "-b:a", "128k", song}));
  TRef<TWaveFormData> one = TRef<TWaveFormData>::Adopt(store->GetData("one", UTF8ToWide(song)));
  TRef<TWaveFormData> two = TRef<TWaveFormData>::Adopt(store->GetData("two", UTF8ToWide(song)));
  EXPECT_EQ(one->Locator(), two->Locator());
  EXPECT_EQ(store->Queue().size(), 1u);  // one build for both
  float progress = 0;
  EXPECT_NE(one->GetState(progress), TWaveFormData::kStateReady);
  ASSERT_TRUE(PumpUntil(app, [&] { return one->HasMap() && two->HasMap(); }));
  EXPECT_TRUE(store->Queue().empty());
  // A third track asking later gets the finished map at once.
  TRef<TWaveFormData> three = TRef<TWaveFormData>::Adopt(store->GetData("three", UTF8ToWide(song)));
  EXPECT_TRUE(three->HasMap());
  // The same key gives the same data.
  TRef<TWaveFormData> again = TRef<TWaveFormData>::Adopt(store->GetData("one", UTF8ToWide(song)));
  EXPECT_EQ(again.Get(), one.Get());

  one->UpdateTiles(-1, 600, 1.0);
  EXPECT_EQ(one->FirstTile(), 0);
  one->UpdateTiles(100, 600, 1.0);
  ASSERT_EQ(one->Tiles().size(), 3u);
  EXPECT_EQ(one->Tiles()[0]->FirstFrame, 0);
  EXPECT_EQ(one->Tiles()[1]->FirstFrame, 11290);  // round(256 x 44.1)
  const TWaveTile* kept = one->Tiles()[1].Get();
  const TWaveTile* last = one->Tiles()[2].Get();
  one->UpdateTiles(300, 600, 1.0);  // scrolled by 200 pixels
  ASSERT_EQ(one->FirstTile(), 1);
  EXPECT_EQ(one->Tiles()[0].Get(), kept);
  EXPECT_EQ(one->Tiles()[1].Get(), last);
  one->UpdateTiles(300, 600, 2.0);  // zoomed: every tile made anew at the new scale
  ASSERT_EQ(one->Tiles().size(), 3u);
  for (const auto& tile : one->Tiles()) EXPECT_EQ(tile->Scale, 2.0 / 44.1);
  EXPECT_EQ(one->Tiles()[0]->FirstFrame, 5645);  // round(256 x 44.1 / 2)

  // Pictures: the span of each column, or bars from the bottom; cached per height.
  TWaveTile* tile = one->Tiles()[0].Get();
  ASSERT_NE(ImageFromBitmap, nullptr);
  for (TWaveColumn& c : tile->Columns) c = TWaveColumn{64, 192};
  struct Case {
    bool Bars;
    int32_t FirstRow, LastRow;
  };
  const Case cases[] = {{false, 25, 75}, {true, 50, 99}};
  for (const Case& c : cases) {
    TWaveTile* fresh = New<TWaveTile>(0, 0, 1.0);
    std::copy(std::begin(tile->Columns), std::end(tile->Columns), fresh->Columns);
    TImage* image = fresh->GetImage(100, 0xFF336699u, c.Bars);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(fresh->GetImage(100, 0xFF000000u, !c.Bars), image);
    TDirectBitmap* bitmap = GetImageDirectBitmap(image);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->Width(), 256);
    ASSERT_EQ(bitmap->Height(), 100);
    for (int32_t y = 0; y < 100; ++y) {
      const bool inside = y >= c.FirstRow && y <= c.LastRow;
      EXPECT_EQ(bitmap->Row32(y)[7], inside ? 0xFF336699u : 0u) << (c.Bars ? "bars" : "span") << " row " << y;
    }
    fresh->Free();
  }

  // Releasing the unused data frees those nobody holds.
  three.Reset();
  store->ReleaseUnused();
  TRef<TWaveFormData> anew = TRef<TWaveFormData>::Adopt(store->GetData("three", UTF8ToWide(song)));
  EXPECT_TRUE(anew->HasMap());
}

TEST_F(WaveFormFixture, AMissingFileFailsWithoutHoldingUpTheNextAndNoScaleDrawsNothing) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  const std::string song = dir / "song.mp3";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=3", "-ac", "2", "-b:a", "128k", song}));
  // The missing file is asked for first: it heads the queue.
  TRef<TWaveFormData> gone = TRef<TWaveFormData>::Adopt(store->GetData("gone", UTF8ToWide(dir / "gone.mp3")));
  TRef<TWaveFormData> present = TRef<TWaveFormData>::Adopt(store->GetData("present", UTF8ToWide(song)));
  ASSERT_TRUE(PumpUntil(app, [&] { return present->HasMap(); }));
  float progress = 0;
  EXPECT_EQ(gone->GetState(progress), TWaveFormData::kStateFailed);
  EXPECT_FALSE(gone->HasMap());
  EXPECT_TRUE(store->Queue().empty());
  // Once the file is there, the next request builds it.
  ASSERT_TRUE(Ffmpeg({"-i", song, "-c", "copy", dir / "gone.mp3"}));
  gone.Reset();
  store->ReleaseUnused();
  TRef<TWaveFormData> back = TRef<TWaveFormData>::Adopt(store->GetData("gone", UTF8ToWide(dir / "gone.mp3")));
  ASSERT_TRUE(PumpUntil(app, [&] { return back->HasMap(); }));

  // A zoom of 0 pixels per ms (a timeline not laid out yet) asks for no tile.
  present->UpdateTiles(0, 600, 1.0);
  ASSERT_EQ(present->Tiles().size(), 3u);
  present->UpdateTiles(0, 600, 0.0);
  EXPECT_TRUE(present->Tiles().empty());
  present->UpdateTiles(0, 0, 1.0);
  EXPECT_TRUE(present->Tiles().empty());
}

}  // namespace slm::test
