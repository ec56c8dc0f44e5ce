// The wave cache: locators follow the file's name, size and time; maps are built on the worker,
// reported on the main thread and found again by the next cache over the same folder, even when
// the clean-up took the map's empty folder; a new request cancels a build without leaving a
// file; old maps are cleared; registered temporary folders are deleted only inside the cache.
#include "media/waves/kvWaveCache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/locale/kvTime.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/playback/CompositeAudio.h"
#include "media/waves/WaveMapper.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm::test {

namespace {

struct WaveCacheFixture : ApplicationFixture {
  void SetUp() override {
    ApplicationFixture::SetUp();
    InstallCompositeAudio();
  }
  void TearDown() override {
    for (TWaveCache* cache : caches) {
      cache->Terminate();
      cache->WaitFor();
      cache->Free();
    }
    ApplicationFixture::TearDown();
  }
  TWaveCache* NewCache() {
    TWaveCache* cache = nullptr;
    CreateWaveCache(cache, UTF8ToWide(dir / "cache"));
    caches.push_back(cache);
    cache->OnWaveFinished = [this](TWaveCache*, TWaveLocator* locator) { finished.push_back(locator); };
    return cache;
  }
  std::string Tone(const std::string& name, int seconds) {
    const std::string file = dir / name;
    EXPECT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=" + std::to_string(seconds), "-ac", "2",
                        "-ar", "44100", "-b:a", "128k", file}));
    return file;
  }
  std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file()) files.push_back(e.path().filename().string());
    return files;
  }

  TempDir dir;
  std::vector<TWaveCache*> caches;
  std::vector<TWaveLocator*> finished;
};

}  // namespace

TEST_F(WaveCacheFixture, LocatorsFollowTheFileAndMapsAreBuiltOnceForAllRuns) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  const std::string song = Tone("song.mp3", 3);
  TWaveCache* cache = NewCache();
  TWaveLocator* locator = cache->GetLocator(UTF8ToWide(song));
  EXPECT_EQ(cache->GetLocator(UTF8ToWide(song)), locator);
  EXPECT_FALSE(locator->Ready);
  // The path: hash and size folder, then the name's word XOR and the write time.
  TFileParams params;
  ASSERT_TRUE(GetFileParams(UTF8ToWide(song), params));
  const std::u16string path = TWaveCache::MapPathOf(cache->Folder(), UTF8ToWide(song), params);
  EXPECT_EQ(locator->MapPath, path);
  EXPECT_EQ(path.substr(path.size() - 4), u".WMC");
  EXPECT_EQ(path.size() - ExtractFilePathW(path, true).size(), 4u + 17u + 4u);

  cache->SetRequest(locator);
  ASSERT_TRUE(PumpUntil(app, [&] { return !finished.empty(); }));
  EXPECT_EQ(finished[0], locator);
  EXPECT_TRUE(locator->Ready);
  EXPECT_FALSE(locator->Failed);
  TWaveMapper mapper;
  int32_t s0 = 0;
  ASSERT_TRUE(mapper.Open(locator->MapPath, s0));
  EXPECT_NEAR(mapper.S0(), 3 * 176400 / 2, 176400 / 10);
  // The map and nothing else: no temporary file is left.
  EXPECT_EQ(FilesIn(dir / "cache"), std::vector<std::string>{WideToUTF8(ExtractFileNameW(locator->MapPath))});

  // A second cache over the folder (another run) finds the map ready without a build.
  TWaveCache* second = NewCache();
  TWaveLocator* again = second->GetLocator(UTF8ToWide(song));
  EXPECT_TRUE(again->Ready);
  EXPECT_EQ(again->MapPath, locator->MapPath);

  // Touching the file gives a new locator and a new path.
  std::filesystem::last_write_time(song, std::filesystem::last_write_time(song) + std::chrono::seconds(5));
  TWaveLocator* touched = second->GetLocator(UTF8ToWide(song));
  EXPECT_NE(touched, again);
  EXPECT_NE(touched->MapPath, again->MapPath);
  EXPECT_FALSE(touched->Ready);

  // A file that cannot be decoded fails and is reported like a completion.
  WriteBytes(dir / "noise.mp3", std::string(5000, 'x'));
  finished.clear();
  TWaveLocator* bad = second->GetLocator(UTF8ToWide(dir / "noise.mp3"));
  second->SetRequest(bad);
  ASSERT_TRUE(PumpUntil(app, [&] { return !finished.empty(); }));
  EXPECT_TRUE(bad->Failed);
  EXPECT_FALSE(Exists(WideToUTF8(bad->MapPath)));
}

TEST_F(WaveCacheFixture, AMapIsBuiltAfterTheCleanUpRemovedItsEmptyFolder) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  const std::string song = Tone("song.mp3", 2);
  TWaveCache* cache = NewCache();
  TWaveLocator* locator = cache->GetLocator(UTF8ToWide(song));
  const std::u16string folder = ExtractFilePathW(locator->MapPath, true);
  ASSERT_TRUE(DirectoryExistsW(folder));
  cache->ListOldWmcFiles(0);
  ASSERT_FALSE(DirectoryExistsW(folder)) << "the clean-up takes the empty folder";
  cache->SetRequest(locator);
  ASSERT_TRUE(PumpUntil(app, [&] { return !finished.empty(); }));
  EXPECT_TRUE(locator->Ready);
  EXPECT_FALSE(locator->Failed);
}

TEST_F(WaveCacheFixture, ANewRequestCancelsTheBuildInProgress) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  const std::string longSong = Tone("long.mp3", 300);
  const std::string shortSong = Tone("short.mp3", 2);
  TWaveCache* cache = NewCache();
  TWaveLocator* a = cache->GetLocator(UTF8ToWide(longSong));
  TWaveLocator* b = cache->GetLocator(UTF8ToWide(shortSong));
  cache->SetRequest(a);
  // Once the build has reported progress, the request changes while the worker is held at its
  // next report.
  ASSERT_TRUE(WaitUntil([&] { return a->Progress > 0; }));
  cache->Enter();
  cache->SetRequest(b);
  cache->Leave();
  ASSERT_TRUE(PumpUntil(app, [&] { return b->Ready.load(); }));
  EXPECT_FALSE(a->Ready);
  EXPECT_FALSE(a->IsDone());  // built again when asked again
  EXPECT_FALSE(Exists(WideToUTF8(a->MapPath)));
  for (const std::string& name : FilesIn(dir / "cache")) EXPECT_NE(name[0], '{') << name;
}

TEST_F(WaveCacheFixture, OldMapsAreListedAndOnlyOwnFoldersDeleted) {
  const std::string cacheDir = dir / "cache";
  std::filesystem::create_directories(cacheDir + "/00AB10");
  std::filesystem::create_directories(cacheDir + "/empty");
  WriteBytes(cacheDir + "/00AB10/old.WMC", "x");
  WriteBytes(cacheDir + "/00AB10/new.WMC", "x");
  TSystemTime now = GetLocalSystemTime();
  TSystemTime old = now;
  old.wYear = static_cast<uint16_t>(now.wYear - 1);
  ASSERT_TRUE(SetFileTimes(UTF8ToWide(cacheDir + "/00AB10/old.WMC"), old, old, old));
  // Registered temporary folders: one inside the cache, one outside, one inside through a link.
  std::filesystem::create_directories(cacheDir + "/tmp1/sub");
  WriteBytes(cacheDir + "/tmp1/sub/f", "x");
  std::filesystem::create_directories(dir / "outside");
  WriteBytes(dir / "outside/keep", "x");
  std::filesystem::create_directory_symlink(dir / "outside", cacheDir + "/linked");
  WriteBytes(cacheDir + "/temp_folders.ini", "[" + cacheDir + "/tmp1]\r\n[" + dir.Path() + "/outside]\r\n[" + cacheDir +
                                                 "/linked]\r\n");
  TWaveCache* cache = NewCache();
  EXPECT_FALSE(Exists(cacheDir + "/tmp1/sub/f"));
  EXPECT_TRUE(Exists(dir / "outside/keep"));
  std::vector<std::u16string> names;
  cache->EditFolderIndex(u"", true, &names);
  EXPECT_TRUE(names.empty());

  const std::vector<std::u16string> listed = cache->ListOldWmcFiles(SystemDateToDays(now) - TWaveCache::kKeepDays);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(WideToUTF8(listed[0]), cacheDir + "/00AB10/old.WMC");
  EXPECT_FALSE(std::filesystem::exists(cacheDir + "/empty"));
  // The idle worker deletes it.
  ASSERT_TRUE(WaitUntil([&] { return !Exists(cacheDir + "/00AB10/old.WMC"); }));
  EXPECT_TRUE(Exists(cacheDir + "/00AB10/new.WMC"));

  // The index keeps "[" and "]" of names as braces.
  cache->EditFolderIndex(u"/x/[a]", true, nullptr);
  cache->EditFolderIndex(u"", true, &names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], u"/x/[a]");
  EXPECT_NE(ReadBytes(cacheDir + "/temp_folders.ini").find("[/x/{a}]"), std::string::npos);
}

}  // namespace slm::test
