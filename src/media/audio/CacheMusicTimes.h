// The music-duration cache: durations of audio files kept across runs and across running editors
// in "MusicTimes.dat", shared through an exclusive lock file in the same folder. Entries follow
// the file's modification stamp; entries unused for a month are pruned once there are many.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "foundation/core/SysObj2.h"
#include "media/audio/CacheMusicClass.h"

namespace slm {

class TFileStream;
class TGetMusicDuration;

class TMusicTimesCache : public TRefObject {
 public:
  // folder: where the program settings keep the cache (must exist when the lock is taken).
  explicit TMusicTimesCache(const std::u16string& folder);
  void Dispose() override;

  // Brackets a batch of queries; the outermost Lock takes the lock file and loads what another
  // process changed, the outermost Unlock saves a change and lets go.
  void Lock();
  void Unlock();
  // 0 for a missing file (without locking); else the cached or measured duration in ms (measured
  // without keeping it when the cache folder cannot be locked).
  int32_t GetDuration(const std::u16string& fileName);
  bool IsValid(const std::u16string& fileName);
  void Refresh(const std::u16string& fileName);
  int32_t Use(const std::u16string& fileName);

  TMusicTimeItems* Items() const { return mItems.Get(); }
  std::u16string DataPath() const { return mFolder + u"MusicTimes.dat"; }
  std::u16string LockPath() const { return mFolder + u"LockedMusicTimesCache.plf"; }
  // A stamp as the cache writes it: "year,month,0,day,hour,minute,second,ms"; empty for no file.
  static std::u16string FileStamp(const std::u16string& fileName);

 protected:
  ~TMusicTimesCache() override;

 private:
  void OpenCache();
  void CloseCache();
  void Prune();
  void Save();

  std::u16string mFolder;
  std::u16string mSeenStamp;
  int64_t mSeenSize = -1;
  TRef<TMusicTimeItems> mItems;
  std::set<std::u16string> mUsed;
  std::unique_ptr<TGetMusicDuration> mMeasure;
  TFileStream* mLockFile = nullptr;
  bool mModified = false;
  std::atomic<int32_t> mDepth{0};
};

// The process's cache over the folder set by SetMusicTimesFolder (made on first use).
TMusicTimesCache* GetMusicTimesCache();
void SetMusicTimesFolder(const std::u16string& folder);
int32_t GetCachedMusicDuration(const std::u16string& fileName);
void FinalizeMusicTimesCache();

}  // namespace slm
