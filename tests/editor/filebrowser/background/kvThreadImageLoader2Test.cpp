// The thumbnail loader: fitted sizes, picture thumbnails from files ImageMagick makes, corrupt
// files falling back to their icon, folder thumbnails, and the pool's queue, icon cache and pause.
#include "editor/filebrowser/background/kvThreadImageLoader2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/filebrowser/background/BackgroundTestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/RotationsLib2.h"
#include "imaging/pixels/SysBitmap.h"
#include "media/video/SysVideoPreviewLoader.h"
#include "slide/files/SlideImagingServices.h"
#include "imaging/pixels/kvImage.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

// Checks thumbnails and icons at two levels: single tasks loaded directly on the test's thread,
// and tasks that go through the pool's queue and worker and come back as results while the
// application is pumped. Both use TFakeIcons, whose record of loads shows whether a result came
// from the file, from an icon or from the cache. Icons are plain grey squares of the size asked
// for, so a picture's size tells what was requested. Tests of queue order hold the worker first,
// wait until it is held, queue their tasks, then release it and pump.
TImage* MakeGreyIcon(int32_t width, int32_t height) {
  TSysBitmap* bitmap = CreateDirectSysBitmap(width, height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, width, height}, 0xFF808080u);
  return ImageFromBitmap(bitmap, true, u"icon");
}

// The straight-alpha colour of one pixel, 0xAARRGGBB.
uint32_t PixelAt(TImage* picture, int32_t x, int32_t y) {
  // The format asked for matches ScanLine32, which reads 32-bit pixels. x and y index the row
  // directly, so callers must stay inside the picture.
  auto* bitmap = static_cast<TSysBitmap*>(picture->Store()->GetMipLevel(0, FormatA8R8G8B8, TSysBitmap::Class()));
  return bitmap->ScanLine32(y)[x];
}

// A picture made by ImageMagick: one colour, or the built-in rose.
std::u16string MakePicture(const test::TempDir& dir, const std::string& name, const std::string& source) {
  // A gtest ASSERT needs a function returning void, so a failed run is just recorded and the path
  // is still returned. The extension in the name decides the format that is written.
  EXPECT_EQ(test::RunTool({"convert", "-size", "200x200", source, dir / name}), 0) << name;
  return dir.WPath(name);
}

class ThumbnailLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    // Without a maker the fake answers null for each icon, and the tests of the icon fallback
    // would have no picture to measure.
    Icons.MakeIcon = &MakeGreyIcon;
  }
  // LoadOne works on the calling thread, so the task is complete on return and no pool or
  // application is needed. With thumbnail false, file is taken as an icon location and not as a
  // path.
  TRef<TThreadImageData> Load(const std::u16string& file, TPoint size, bool thumbnail = true) {
    TRef<TThreadImageData> task = MakeRef<TThreadImageData>();
    task->File = file;
    task->Size = size;
    task->Thumbnail = thumbnail;
    TThreadImageLoader::LoadOne(task.Get());
    return task;
  }

  test::TempDir Dir;
  test::TFakeIcons Icons;
};

TEST(ThumbnailFitSize, BoxesKeepTheShapeWithEverySideAtLeastOne) {
  struct Case {
    int32_t W, H, BoxW, BoxH;
    TPoint Expected;
  };
  // The smaller of the two ratios scales both sides: 300 x 200 in 100 x 100 uses 1/3, giving 100 x
  // 66.67, rounded to 67. For 100000 x 1 the height would be 0.001 and is raised to 1. Small
  // sources grow: 5 x 5 in 100 x 50 becomes 50 x 50.
  const Case cases[] = {
      {1000, 10, 100, 100, {100, 1}}, {200, 200, 120, 80, {80, 80}}, {10, 1000, 100, 100, {1, 100}},
      {100000, 1, 100, 100, {100, 1}}, {300, 200, 100, 100, {100, 67}}, {5, 5, 100, 50, {50, 50}},
      // 2.5 rounds to the even 2.
      {40, 5, 20, 20, {20, 2}}, {640, 480, 256, 256, {256, 192}},
  };
  for (const Case& c : cases) {
    TPoint size;
    FitSize(c.W, c.H, c.BoxW, c.BoxH, size);
    EXPECT_EQ(size, c.Expected) << c.W << "x" << c.H << " in " << c.BoxW << "x" << c.BoxH;
  }
}

TEST_F(ThumbnailLoader, APictureIsFittedIntoTheWantedSizeAndKeepsItsSourceSize) {
  struct Case {
    const char* Geometry;
    TPoint Source;
    TPoint Wanted;
    TPoint Expected;
  };
  // 400 x 100 shrinks by 4 to 100 x 25, while 30 x 60 is enlarged to 50 x 100, so the fit works in
  // both directions.
  const Case cases[] = {{"200x200", {200, 200}, {120, 80}, {80, 80}},
                        {"400x100", {400, 100}, {100, 100}, {100, 25}},
                        {"100x100", {100, 100}, {100, 100}, {100, 100}},
                        {"30x60", {30, 60}, {100, 100}, {50, 100}}};
  for (const Case& c : cases) {
    const std::string name = std::string("p") + c.Geometry + ".png";
    ASSERT_EQ(test::RunTool({"convert", "-size", c.Geometry, "xc:#3366CC", Dir / name}), 0) << name;
    TRef<TThreadImageData> task = Load(Dir.WPath(name), c.Wanted);
    ASSERT_NE(task->Picture, nullptr) << c.Geometry;
    EXPECT_EQ(task->Picture->Size(), c.Expected) << c.Geometry;
    EXPECT_EQ(task->SourceSize, c.Source) << c.Geometry;
    // The centre is away from edges that scaling might blend, and the mask drops alpha so that
    // just the colour is compared.
    EXPECT_EQ(PixelAt(task->Picture, c.Expected.X / 2, c.Expected.Y / 2) & 0xFFFFFFu, 0x3366CCu) << c.Geometry;
    // An icon would also give a picture. No recorded load proves that this one came from the file.
    EXPECT_TRUE(Icons.Loads().empty()) << c.Geometry;
  }
}

TEST_F(ThumbnailLoader, AFileThatDoesNotLoadGivesItsIconSquare) {
  std::ofstream(Dir / "broken.jpg") << "this is no JPEG at all";
  std::ofstream(Dir / "notes.txt") << "text";
  struct Case {
    const char* Name;
    TPoint Wanted;
    int32_t Side;
  };
  // The icon is square with the smaller wanted side: 120 x 80 gives 80 and 48 x 200 gives 48. It
  // is not a fit of any source shape.
  const Case cases[] = {{"broken.jpg", {120, 80}, 80}, {"broken.jpg", {48, 200}, 48}, {"notes.txt", {64, 64}, 64}};
  for (const Case& c : cases) {
    const std::u16string path = Dir.WPath(c.Name);
    // The fake's record grows over all cases, so this count marks where the current case's loads
    // begin.
    const size_t before = Icons.Loads().size();
    TRef<TThreadImageData> task = Load(path, c.Wanted);
    ASSERT_NE(task->Picture, nullptr) << c.Name;
    EXPECT_EQ(task->Picture->Size(), (TPoint{c.Side, c.Side})) << c.Name;
    // The source size stays zero for an icon, which lets a caller tell it from a real thumbnail.
    EXPECT_EQ(task->SourceSize, (TPoint{0, 0})) << c.Name;
    const std::vector<std::u16string> loads = Icons.Loads();
    ASSERT_GT(loads.size(), before) << c.Name;
    const std::string side = std::to_string(c.Side);
    // The location is asked for by the file's full path, even for a .txt file, whose folder
    // listing entry would use the extension. Just the first load of the case is compared; further
    // ones are allowed.
    EXPECT_EQ(loads[before], u"file:" + path + UTF8ToWide("@1:" + side + "x" + side)) << c.Name;
  }
}

TEST_F(ThumbnailLoader, AnIconTaskLoadsTheLocationAtTheSmallerSide) {
  TRef<TThreadImageData> task = Load(u"ext:.txt", {40, 24}, false);
  ASSERT_NE(task->Picture, nullptr);
  EXPECT_EQ(task->Picture->Size(), (TPoint{24, 24}));
  // The location is passed on unchanged, with no lookup that would put "file:" in front, and 40 x
  // 24 becomes a square of 24.
  EXPECT_EQ(Icons.Loads(), (std::vector<std::u16string>{u"ext:.txt@1:24x24"}));
}

TEST_F(ThumbnailLoader, TurnedPhotosVideosAndSongsComeThroughTheirLoaders) {
  SLM_REQUIRE(test::HaveTools({"ffmpeg", "exiftool"}), "ffmpeg or exiftool missing");
  // As the program does at start-up: EXIF turns and video previews.
  InstallSlideImagingServices();
  InstallRotationProcessor();
  InstallPreviewLoaders();
  // Stored 200 x 100, shown a quarter turn clockwise.
  ASSERT_EQ(test::RunTool({"convert", "-size", "200x100", "xc:#FF0000", Dir / "turned.jpg"}), 0);
  ASSERT_EQ(test::RunTool({"exiftool", "-q", "-n", "-Orientation=6", "-overwrite_original", Dir / "turned.jpg"}), 0);
  ASSERT_EQ(test::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "1",
                           "-pix_fmt", "yuv420p", Dir / "clip.mp4"}),
            0);
  ASSERT_EQ(test::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", Dir / "song.mp3"}),
            0);
  struct Case {
    const char* Name;
    TPoint Wanted;
  };
  const Case cases[] = {{"turned.jpg", {120, 80}}, {"clip.mp4", {120, 80}}, {"song.mp3", {64, 64}}};
  for (const Case& c : cases) {
    const std::u16string path = Dir.WPath(c.Name);
    // The full-size picture supplies the expected values, so the test need not know how large a
    // picture the loader makes for a song.
    TRef<TImage> full = TRef<TImage>::Adopt(LoadImageFile(path));
    ASSERT_TRUE(full) << c.Name;
    TPoint fitted;
    FitSize(full->Width(), full->Height(), c.Wanted.X, c.Wanted.Y, fitted);
    TRef<TThreadImageData> task = Load(path, c.Wanted);
    ASSERT_NE(task->Picture, nullptr) << c.Name;
    EXPECT_EQ(task->SourceSize, full->Size()) << c.Name;
    EXPECT_EQ(task->Picture->Size(), fitted) << c.Name;
    // An empty record shows that even the song got its picture from its loader and not from the
    // icon fallback.
    EXPECT_TRUE(Icons.Loads().empty()) << c.Name;
  }
  // The photo is shown upright: 100 wide, 200 high, so 40 x 80 in the box.
  EXPECT_EQ(Load(Dir.WPath("turned.jpg"), {120, 80})->Picture->Size(), (TPoint{40, 80}));
}

TEST_F(ThumbnailLoader, AFolderThumbnailIsTheBackSizeFittedWithUpToTwoPicturesInside) {
  std::filesystem::create_directories(Dir / "empty");
  std::filesystem::create_directories(Dir / "red");
  MakePicture(Dir, "red/a.png", "xc:#FF0000");
  // A file that is no picture lies beside the red one; the folder must still get its thumbnail.
  std::ofstream(Dir / "red/b.txt") << "not a picture";
  TRef<TThreadImageData> empty = Load(Dir.WPath("empty"), {120, 80});
  TRef<TThreadImageData> red = Load(Dir.WPath("red"), {120, 80});
  ASSERT_NE(empty->Picture, nullptr);
  ASSERT_NE(red->Picture, nullptr);
  // The back is 200 x 200: fitted into 120 x 80 it is 80 x 80.
  EXPECT_EQ(empty->Picture->Size(), (TPoint{80, 80}));
  EXPECT_EQ(red->Picture->Size(), (TPoint{80, 80}));
  int32_t reddish = 0, reddishEmpty = 0;
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      // The limits leave room for scaling and blending: nearly opaque, strong red, little green.
      // Blue is not looked at.
      auto isRed = [](uint32_t p) { return (p >> 24) > 200 && ((p >> 16) & 255) > 200 && ((p >> 8) & 255) < 60; };
      reddish += isRed(PixelAt(red->Picture, x, y));
      reddishEmpty += isRed(PixelAt(empty->Picture, x, y));
    }
  // The empty folder is the control: the folder drawing itself has no pixel that counts as red, so
  // those found in the other thumbnail come from a.png.
  EXPECT_EQ(reddishEmpty, 0);
  // 100 of the 6400 pixels is a low bar that does not depend on where or how large the picture is
  // drawn.
  EXPECT_GT(reddish, 100);
  // The corner outside the folder stays transparent.
  EXPECT_EQ(PixelAt(empty->Picture, 0, 0) >> 24, 0u);
  ASSERT_NE(GetFolderPicture(), nullptr);
  EXPECT_EQ(GetFolderPicture()->Size(), (TPoint{200, 200}));
}

// A folder's pictures are the files its mask takes, "*.jpg,*.jpeg;*.png,*.bmp,*.gif": whole names,
// literals without case, whatever else the name holds.
TEST_F(ThumbnailLoader, AFolderPicksItsPicturesThroughItsMask) {
  struct Case {
    const char* Folder;
    const char* Name;  // the red picture's name in the folder
    const char* Made;  // the kind ImageMagick writes it as
    bool Shown;
  };
  // Each file holds a real red picture, so the name alone decides. "red.png.txt" contains ".png"
  // but does not end with it, "gif" lacks the dot that "*.gif" asks for, and ".jpe" is on no list.
  const Case cases[] = {
      {"upper", "Photo.JPG", ".jpg", true},       {"dots", "a.b.jpeg", ".jpg", true},
      {"bitmap", "x.bmp", ".bmp", true},          {"text", "red.png.txt", ".png", false},
      {"no dot", "gif", ".gif", false},           {"other kind", "x.jpe", ".jpg", false},
  };
  for (const Case& c : cases) {
    const std::string name = c.Name;
    std::filesystem::create_directories(Dir / c.Folder);
    // Written under a name ImageMagick knows, then given the case's name.
    const std::string ext = c.Made;
    MakePicture(Dir, std::string(c.Folder) + "/made" + ext, "xc:#FF0000");
    std::filesystem::rename(Dir / (std::string(c.Folder) + "/made" + ext), Dir / (std::string(c.Folder) + "/" + name));
    TRef<TThreadImageData> task = Load(Dir.WPath(c.Folder), {120, 80});
    ASSERT_NE(task->Picture, nullptr) << c.Folder;
    int32_t reddish = 0;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 80; ++x) {
        const uint32_t p = PixelAt(task->Picture, x, y);
        reddish += (p >> 24) > 200 && ((p >> 16) & 255) > 200 && ((p >> 8) & 255) < 60;
      }
    // The same limit serves both outcomes: a shown picture must exceed 100 red pixels, a rejected
    // one must not.
    EXPECT_EQ(reddish > 100, c.Shown) << c.Folder << ": " << reddish << " red pixels";
  }
}

TEST(ImageTaskPoolQueue, AddingAKeyAgainUpdatesItsTaskAndFrontMovesIt) {
  TRef<TImageTaskPool> pool = MakeRef<TImageTaskPool>();
  // This pool is made directly, without a worker of its own, so tasks stay queued and the order
  // can be read at leisure.
  for (const char16_t* key : {u"a", u"b", u"c"}) pool->AddTask(key, std::u16string(key) + u".jpg", {10, 10}, true, false);
  EXPECT_EQ(pool->QueuedKeys(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // A key is queued at most once. Adding "c" again replaces its file, size and kind but leaves it
  // in third place, as the last argument is false.
  pool->AddTask(u"c", u"new.jpg", {20, 30}, false, false);
  EXPECT_EQ(pool->QueuedKeys(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // With the last argument true the existing task moves to the front instead of being added twice:
  // a, b, c becomes b, a, c.
  pool->AddTask(u"b", u"newer.jpg", {40, 50}, true, true);
  EXPECT_EQ(pool->QueuedKeys(), (std::vector<std::u16string>{u"b", u"a", u"c"}));
  ASSERT_NE(pool->FindTask(u"c"), nullptr);
  EXPECT_EQ(pool->FindTask(u"c")->File, u"new.jpg");
  EXPECT_EQ(pool->FindTask(u"c")->Size, (TPoint{20, 30}));
  EXPECT_FALSE(pool->FindTask(u"c")->Thumbnail);
  pool->AddTask(u"d", u"d.jpg", {1, 1}, true, true);
  EXPECT_EQ(pool->QueuedKeys(), (std::vector<std::u16string>{u"d", u"b", u"a", u"c"}));

  // Visible items prioritised from the last to the first: the first is served first.
  EXPECT_TRUE(pool->Prioritize(u"c"));
  EXPECT_TRUE(pool->Prioritize(u"a"));
  EXPECT_FALSE(pool->Prioritize(u"zz"));
  // From d, b, a, c, moving "c" gives c, d, b, a, and then "a" gives a, c, d, b. The unknown key
  // "zz" is refused and changes nothing.
  EXPECT_EQ(pool->QueuedKeys(), (std::vector<std::u16string>{u"a", u"c", u"d", u"b"}));
  EXPECT_TRUE(pool->Cancel(u"d"));
  // The first call removed the task, so the key is unknown now and the result is false.
  EXPECT_FALSE(pool->Cancel(u"d"));
  EXPECT_EQ(pool->QueuedKeys(), (std::vector<std::u16string>{u"a", u"c", u"b"}));
  pool->Clear();
  EXPECT_TRUE(pool->QueuedKeys().empty());
  EXPECT_EQ(pool->FindTask(u"a"), nullptr);
  EXPECT_EQ(pool->GetCachedImage(u"a.jpg", {10, 10}), nullptr);
}

TEST(ImageTaskPoolQueue, PicturesAndVideosAreToldByTheirExtension) {
  struct Case {
    const char16_t* Name;
    bool PictureOrVideo, Loadable;
  };
  // Songs can be loaded for a thumbnail but count as neither picture nor video. The dot in
  // "/a.b/readme" belongs to the folder, "x." has an empty extension, and "mp" is just the
  // beginning of known ones, which is not enough.
  const Case cases[] = {{u"/a/Photo.JPG", true, true}, {u"/a/clip.mkv", true, true}, {u"/a/song.mp3", false, true},
                        {u"/a.b/readme", false, false}, {u"x.", false, false}, {u"x.mp", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(TImageTaskPool::IsPictureOrVideo(c.Name), c.PictureOrVideo) << WideToUTF8(c.Name);
    EXPECT_EQ(TThreadImageLoader::IsLoadableMedia(c.Name), c.Loadable) << WideToUTF8(c.Name);
  }
}

// Runs a complete pool with its worker. Results reach the handler on the test's thread, either
// while pumping or, for a cached icon, before AddTask returns, so Results may grow without any
// wait.
class ImageTaskPool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetApplication(), nullptr);
    App = New<test::TPumpApplication>();
    Icons.MakeIcon = &MakeGreyIcon;
    Pool = TRef<TImageTaskPoolEx>::Adopt(CreateImageTaskPool([this](int32_t code, TObject*& object) {
      EXPECT_EQ(code, 0);
      Results.push_back(TRef<TThreadImageData>::Adopt(static_cast<TThreadImageData*>(object)));
      // Results has taken over the reference, so the caller's pointer is cleared to leave a single
      // owner.
      object = nullptr;
    }));
  }
  void TearDown() override {
    // A test that stopped early may leave the worker held in the fake, where it could not end. It
    // is let go before the pool is dropped, and the results and the application follow once no
    // handler can need them.
    Icons.Release();
    Pool.Reset();
    Results.clear();
    App->Free();
  }
  bool WaitForResults(size_t count) {
    return App->PumpUntil([&] { return Results.size() >= count; });
  }
  std::vector<std::u16string> ResultKeys() const {
    std::vector<std::u16string> keys;
    for (const auto& result : Results) keys.push_back(result->Key);
    return keys;
  }

  test::TFakeIcons Icons;
  test::TPumpApplication* App = nullptr;
  TRef<TImageTaskPoolEx> Pool;
  std::vector<TRef<TThreadImageData>> Results;
};

TEST_F(ImageTaskPool, AnIconLoadedBeforeAtTheSameWidthOrHeightIsAnsweredWithoutTheWorker) {
  Pool->AddTask(u"one", u"loc", {32, 32}, false, false);
  ASSERT_TRUE(WaitForResults(1));
  ASSERT_NE(Results[0]->Picture, nullptr);
  // One matching side is enough: the width of 32 fits although 99 does not. At 16 x 16 neither
  // side matches.
  EXPECT_EQ(Pool->GetCachedImage(u"loc", {32, 99}), Results[0]->Picture);
  EXPECT_EQ(Pool->GetCachedImage(u"loc", {16, 16}), nullptr);

  struct Case {
    const char16_t* Key;
    TPoint Size;
    bool FromCache;
  };
  // "other" has to be last. Its 16 x 16 icon joins the cache, and 32 x 16 would then match it by
  // height as well, so "width" could be given a different picture.
  const Case cases[] = {{u"same", {32, 32}, true}, {u"width", {32, 16}, true}, {u"height", {64, 32}, true},
                        {u"other", {16, 16}, false}};
  for (const Case& c : cases) {
    const size_t before = Results.size();
    Pool->AddTask(c.Key, u"loc", c.Size, false, false);
    // A cached answer arrives inside AddTask, before any pumping.
    EXPECT_EQ(Results.size(), before + (c.FromCache ? 1 : 0)) << WideToUTF8(c.Key);
    if (!c.FromCache) {
      ASSERT_TRUE(WaitForResults(before + 1)) << WideToUTF8(c.Key);
    }
    EXPECT_EQ(Results.back()->Key, c.Key) << WideToUTF8(c.Key);
    if (c.FromCache) {
      // The same object is expected, not an equal copy: all results for a cached icon share one
      // picture.
      EXPECT_EQ(Results.back()->Picture, Results[0]->Picture) << WideToUTF8(c.Key);
    }
  }
  // Five tasks led to two loads; the three between them were answered from the cache.
  EXPECT_EQ(Icons.Loads(), (std::vector<std::u16string>{u"loc@1:32x32", u"loc@1:16x16"}));
}

TEST_F(ImageTaskPool, AQueuedIconIsAnsweredFromTheCacheWhenItsLocationArrives) {
  // Loading an icon passes its location to the same check as an extension, so this holds the
  // worker at the location "loc".
  Icons.HoldAt(u"loc");
  Pool->AddTask(u"k1", u"loc", {24, 24}, false, false);
  Icons.WaitUntilHeld();
  // "k2" takes the free slot; "k3" waits in the queue until "loc" has been loaded once.
  Pool->AddTask(u"k2", u"other", {24, 24}, false, false);
  Pool->AddTask(u"k3", u"loc", {24, 24}, false, false);
  Icons.Release();
  ASSERT_TRUE(WaitForResults(3));
  // "k1" was running and must be first. The order of "k2" and "k3" is left open, since "k3" is
  // answered from the cache and "k2" by the worker; the keys are sorted before they are compared.
  std::vector<std::u16string> keys = ResultKeys();
  EXPECT_EQ(keys[0], u"k1");
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"k1", u"k2", u"k3"}));
  // Answered inside the handling of a result, from the cache: the worker loaded "loc" once.
  for (const auto& result : Results)
    if (result->Key == u"k3") {
      EXPECT_EQ(result->Picture, Results[0]->Picture);
    }
  EXPECT_EQ(Icons.Loads(), (std::vector<std::u16string>{u"loc@1:24x24", u"other@1:24x24"}));
}

TEST_F(ImageTaskPool, ATerminatedLoaderReleasesItsResultInsteadOfPostingIt) {
  Icons.HoldAt(u"held");
  Pool->AddTask(u"a", u"held", {16, 16}, false, false);
  Icons.WaitUntilHeld();
  // The stop is requested while the icon is still being loaded. Releasing first would let the
  // worker post its result before it saw the request.
  Pool->Loader()->Terminate();
  Icons.Release();
  Pool->Loader()->WaitFor();
  App->PumpUntil([] { return true; });
  EXPECT_TRUE(Results.empty());
}

TEST_F(ImageTaskPool, AnIconThatFailsToLoadStillAnswersItsTaskAndTheWorkerGoesOn) {
  // A width of 13 picks the task that fails, and the exception is thrown on the worker's thread.
  // The lambda captures nothing because MakeIcon is a plain function pointer.
  Icons.MakeIcon = [](int32_t width, int32_t height) -> TImage* {
    if (width == 13) throw Exception("broken icon file");
    return MakeGreyIcon(width, height);
  };
  Pool->AddTask(u"broken", u"bad.ico", {13, 13}, false, false);
  Pool->AddTask(u"next", u"good.ico", {16, 16}, false, false);
  ASSERT_TRUE(WaitForResults(2));
  EXPECT_EQ(ResultKeys(), (std::vector<std::u16string>{u"broken", u"next"}));
  // A null picture is how a failed load shows. The task is still answered under its key, so
  // whoever asked is not left waiting, and the next task is served normally.
  EXPECT_EQ(Results[0]->Picture, nullptr);
  ASSERT_NE(Results[1]->Picture, nullptr);
  EXPECT_EQ(Results[1]->Picture->Size(), (TPoint{16, 16}));
}

TEST_F(ImageTaskPool, WhilePausedResultsArriveButOnlyAddTaskHandsOverTheNext) {
  Icons.HoldAt(u"held");
  Pool->AddTask(u"a", u"held", {16, 16}, false, false);
  Icons.WaitUntilHeld();
  Pool->SetPaused(true);
  // The slot is free while the worker is held at "a": "b" takes it, "c" waits in the queue.
  Pool->AddTask(u"b", u"b", {16, 16}, false, false);
  Pool->AddTask(u"c", u"c", {16, 16}, false, false);
  // "b" has already been handed to the worker's slot, so it no longer counts as queued although it
  // has not been loaded.
  EXPECT_EQ(Pool->QueuedKeys(), (std::vector<std::u16string>{u"c"}));
  Icons.Release();
  ASSERT_TRUE(WaitForResults(2));
  EXPECT_EQ(ResultKeys(), (std::vector<std::u16string>{u"a", u"b"}));
  // Normally a result makes room for the next task. While paused, neither of the two results that
  // arrived took "c" from the queue.
  EXPECT_EQ(Pool->QueuedKeys(), (std::vector<std::u16string>{u"c"}));
  Pool->SetPaused(false);
  // Ending the pause hands "c" over at once, before any pumping; otherwise it would wait for
  // another AddTask, since no result is due that could move the queue.
  EXPECT_TRUE(Pool->QueuedKeys().empty());
  ASSERT_TRUE(WaitForResults(3));
  EXPECT_EQ(ResultKeys(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST_F(ImageTaskPool, ThumbnailsComeBackThroughTheWorkerInQueueOrder) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  test::TempDir dir;
  const std::u16string picture = MakePicture(dir, "p.png", "xc:#20A040");
  Icons.HoldAt(u"held");
  Pool->AddTask(u"gate", u"held", {16, 16}, false, false);
  Icons.WaitUntilHeld();
  // This task fills the free slot while the worker is held, so x, y and z all stay in the queue,
  // where they can still be cancelled or moved.
  Pool->AddTask(u"slot", picture, {50, 50}, true, false);
  for (const char16_t* key : {u"x", u"y", u"z"}) Pool->AddTask(key, picture, {120, 80}, true, false);
  EXPECT_TRUE(Pool->Cancel(u"y"));
  EXPECT_TRUE(Pool->Prioritize(u"z"));
  Icons.Release();
  ASSERT_TRUE(WaitForResults(4));
  // After "y" is cancelled and "z" is moved forward, the queue is z, x. "gate" and "slot" had left
  // it before that and keep their places.
  EXPECT_EQ(ResultKeys(), (std::vector<std::u16string>{u"gate", u"slot", u"z", u"x"}));
  ASSERT_NE(Results[2]->Picture, nullptr);
  // The 200 x 200 picture is fitted into 120 x 80 by the factor 0.4, and its source size travels
  // with the result.
  EXPECT_EQ(Results[2]->Picture->Size(), (TPoint{80, 80}));
  EXPECT_EQ(Results[2]->SourceSize, (TPoint{200, 200}));
  // Thumbnails are never cached.
  EXPECT_EQ(Pool->GetCachedImage(picture, {80, 80}), nullptr);
}

}  // namespace
}  // namespace slm
