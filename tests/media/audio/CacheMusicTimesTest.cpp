// The music-duration cache over a folder of its own: durations measured once and kept in
// "MusicTimes.dat" (read back by a second cache as another editor would), measured again when the
// file changes, missing files answered without the lock, damaged data files loaded up to the
// damage, and pruning of entries unused for a month only from 170 entries on.
#include "media/audio/CacheMusicTimes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/text/kvUTF8.h"
#include "media/audio/AudioTestSupport.h"

namespace slm::test {

namespace {

std::string Tone(const TempDir& dir, const std::string& name, const std::string& seconds) {
  const std::string file = dir.Path() + "/" + name;
  EXPECT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", seconds, "sine", "440"}), 0);
  return file;
}

// A data file of n records, each last used on the date given.
std::string DataFile(int n, const std::u16string& lastUse) {
  TRef<TMusicTimeItems> items = MakeRef<TMusicTimeItems>();
  for (int i = 0; i < n; ++i) {
    TMusicTimeItem* item = items->Get(UTF8ToWide("/old/file" + std::to_string(i) + ".mp3"));
    item->Duration = 1000 + i;
    item->ModifiedStamp = u"2020,1,0,1,0,0,0,0";
    item->LastUse = lastUse;
  }
  return items->SaveToBytes();
}

}  // namespace

TEST(MusicTimesCache, KeepsDurationsAcrossCachesAndMeasuresChangedFilesAgain) {
  SLM_REQUIRE_TOOLS("sox");
  TempDir dir;
  const std::string a = Tone(dir, "a.wav", "1.5");
  TRef<TMusicTimesCache> cache = MakeRef<TMusicTimesCache>(UTF8ToWide(dir.Path()));
  EXPECT_EQ(cache->GetDuration(UTF8ToWide(dir.Path() + "/missing.wav")), 0);
  EXPECT_FALSE(Exists(WideToUTF8(cache->LockPath()))) << "a missing file takes no lock";
  EXPECT_EQ(cache->GetDuration(UTF8ToWide(a)), 1500);
  const std::string data = ReadBytes(WideToUTF8(cache->DataPath()));
  ASSERT_GE(data.size(), 4u + 36 + 4 + 2);
  EXPECT_EQ(data.substr(0, 4), std::string("\x12\0\0\0", 4));
  EXPECT_EQ(data[4], 'S');

  // Another editor reads what this one saved; its own query measures nothing.
  TRef<TMusicTimesCache> other = MakeRef<TMusicTimesCache>(UTF8ToWide(dir.Path()));
  other->Lock();
  EXPECT_TRUE(other->IsValid(UTF8ToWide(a)));
  EXPECT_EQ(other->Items()->Find(UTF8ToWide(a))->Duration, 1500);
  other->Unlock();

  // Only last-use updates do not rewrite the file.
  const std::string before = ReadBytes(WideToUTF8(cache->DataPath()));
  EXPECT_EQ(cache->GetDuration(UTF8ToWide(a)), 1500);
  EXPECT_EQ(ReadBytes(WideToUTF8(cache->DataPath())), before);

  // A changed file (other length, later time) is measured again and rewritten.
  Tone(dir, "a.wav", "2.5");
  ASSERT_EQ(RunTool({"touch", "-d", "2030-01-01 12:00:00", a}), 0);
  EXPECT_EQ(cache->GetDuration(UTF8ToWide(a)), 2500);
  other->Lock();
  EXPECT_EQ(other->Items()->Find(UTF8ToWide(a))->Duration, 2500) << "reloaded after the other's save";
  other->Unlock();
}

TEST(MusicTimesCache, AFolderThatCannotBeLockedStillGivesMeasuredDurations) {
  SLM_REQUIRE_TOOLS("sox");
  TempDir dir;
  const std::string a = Tone(dir, "a.wav", "1.5");
  {
    std::ofstream plain(dir.Path() + "/plain.txt");
    plain << "not a folder";
  }
  struct Case {
    const char* What;
    std::string Folder;
  };
  const Case cases[] = {{"missing folder", dir.Path() + "/later"},
                        {"folder below a file", dir.Path() + "/plain.txt/times"},
                        {"no folder set", ""}};
  for (const Case& c : cases) {
    TRef<TMusicTimesCache> cache = MakeRef<TMusicTimesCache>(UTF8ToWide(c.Folder));
    EXPECT_EQ(cache->GetDuration(UTF8ToWide(a)), 1500) << c.What;
    EXPECT_EQ(cache->GetDuration(UTF8ToWide(a)), 1500) << c.What << ", asked again";
    EXPECT_FALSE(Exists(WideToUTF8(cache->DataPath()))) << c.What;
  }
  // A lock file that no one holds but no one can open either fails at once instead of being
  // waited for: a folder in its place, a read-only file.
  for (const bool folder : {true, false}) {
    TempDir locked;
    TRef<TMusicTimesCache> cache = MakeRef<TMusicTimesCache>(UTF8ToWide(locked.Path()));
    const std::string lock = WideToUTF8(cache->LockPath());
    if (folder) {
      ASSERT_TRUE(std::filesystem::create_directory(lock));
    } else {
      std::ofstream(lock) << "";
      std::filesystem::permissions(lock, std::filesystem::perms::owner_read);
    }
    EXPECT_EQ(cache->GetDuration(UTF8ToWide(a)), 1500) << (folder ? "folder" : "read-only file");
  }
  // The failed lock left no depth behind: once the folder is there the answer is kept.
  TRef<TMusicTimesCache> cache = MakeRef<TMusicTimesCache>(UTF8ToWide(dir.Path() + "/later"));
  EXPECT_EQ(cache->GetDuration(UTF8ToWide(a)), 1500);
  ASSERT_TRUE(std::filesystem::create_directories(dir.Path() + "/later"));
  EXPECT_EQ(cache->GetDuration(UTF8ToWide(a)), 1500);
  EXPECT_TRUE(Exists(WideToUTF8(cache->DataPath())));
}

TEST(MusicTimesCache, DamagedDataLoadsUpToTheDamage) {
  TempDir dir;
  const std::string full = DataFile(3, u"2026,1,0,1,0,0,0,0");
  struct Case {
    const char* Name;
    std::string Bytes;
    int Items;
  };
  std::string wrongHeader = full;
  wrongHeader[4] = 'X';
  std::string hugeLength = full;
  hugeLength.replace(hugeLength.size() - 40, 4, std::string("\xff\xff\xff\x7f", 4));
  const Case cases[] = {
      {"complete", full, 3},
      {"cut inside the last record", full.substr(0, full.size() - 3), 2},
      {"cut after a name", full.substr(0, 46 + 4 + 28 + 6), 0},
      {"wrong header", wrongHeader, 0},
      {"empty", std::string(), 0},
      {"a length beyond the data", hugeLength, 2},
  };
  for (const Case& c : cases) {
    TRef<TMusicTimeItems> items = MakeRef<TMusicTimeItems>();
    items->LoadFromBytes(c.Bytes);
    EXPECT_EQ(items->Count(), c.Items) << c.Name;
  }
}

TEST(MusicTimesCache, PrunesMonthOldEntriesFrom170On) {
  SLM_REQUIRE_TOOLS("sox");
  TempDir dir;
  const std::string fresh = Tone(dir, "fresh.wav", "1");
  struct Case {
    int Entries;  // besides the fresh file's
    const char16_t* LastUse;
    int Left;  // entries after a save that follows a change (the fresh file's)
  };
  const Case cases[] = {
      {168, u"2020,3,0,31,10,0,0,0", 169},  // 169 with the fresh one: none pruned
      {169, u"2020,3,0,31,10,0,0,0", 1},
      {170, u"", 171},
      {200, u"9999,1,0,1,0,0,0,0", 201},
      {170, u"not a stamp", 171},
  };
  for (const Case& c : cases) {
    TempDir folder;
    TRef<TMusicTimesCache> cache = MakeRef<TMusicTimesCache>(UTF8ToWide(folder.Path()));
    std::ofstream(WideToUTF8(cache->DataPath()), std::ios::binary) << DataFile(c.Entries, c.LastUse);
    EXPECT_EQ(cache->GetDuration(UTF8ToWide(fresh)), 1000);
    TRef<TMusicTimeItems> saved = MakeRef<TMusicTimeItems>();
    saved->LoadFromBytes(ReadBytes(WideToUTF8(cache->DataPath())));
    EXPECT_EQ(saved->Count(), c.Left) << c.Entries << " entries last used " << WideToUTF8(c.LastUse);
  }
}

}  // namespace slm::test
