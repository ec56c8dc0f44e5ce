// The pictures of the file list's items, made off the main thread: thumbnails of pictures, videos
// and audio files, composite thumbnails of folders and file-type icons. TImageTaskPoolEx queues
// one task per item key (visible items first), answers icon tasks it has loaded before from its
// cache, and feeds its TThreadImageLoader, whose worker makes one picture at a time and posts it
// back to the main thread. The pool itself is used on the main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/app/kvAppPostman.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TImage;

// One task, and later its result.
class TThreadImageData : public TRefObject {
 public:
  void Dispose() override;

  std::u16string Key;
  std::u16string File;     // the file or folder; for an icon task an icon location
  bool Thumbnail = false;  // false: the icon at the location
  TPoint Size;             // wanted width and height
  TImage* Picture = nullptr;  // the result, released with the task
  TPoint SourceSize;       // the full picture's size when a picture file was loaded, else 0 x 0

 protected:
  ~TThreadImageData() override = default;
};

// The worker: one request slot, made pictures posted with the result code.
class TThreadImageLoader : public TActiveMonitor {
 public:
  TThreadImageLoader(int32_t resultCode, TPostBoxHandler handler);
  void Dispose() override;
  // Also closes the post box: results still in flight are released.
  void Terminate() override;

  // Puts a copy of the request in the slot (replacing one the worker has not taken yet).
  void SetRequest(const std::u16string& key, const std::u16string& file, bool thumbnail, const TPoint& size);
  bool IsSlotFree();

  // Makes the task's picture on the calling thread (the worker's work).
  static void LoadOne(TThreadImageData* task);
  // The extension is in the picture, video or audio list.
  static bool IsLoadableMedia(const std::u16string& file);
  // The composite thumbnail of a folder: up to two of its pictures between the folder's back and
  // front; nil when the built-in pictures are missing. The caller's reference.
  static TImage* BuildFolderThumbnail(const std::u16string& folder, const TPoint& size);

 protected:
  ~TThreadImageLoader() override = default;

 private:
  void Execute();

  TAppPostBox* mPostBox = nullptr;
  int32_t mResultCode;
  TThreadImageData* mSlot = nullptr;  // under the monitor
};

// Runs on the main thread with the code and the task; clearing the variable keeps the task.
using TImageTaskHandler = std::function<void(int32_t code, TObject*& task)>;

class TImageTaskPool : public TRefObject {
 public:
  TImageTaskPool() = default;
  void Dispose() override;

  virtual void SetPaused(bool paused) { mPaused = paused; }
  // Updates the key's task (moving it to the front when asked) or queues a new one. Always true.
  virtual bool AddTask(const std::u16string& key, const std::u16string& file, const TPoint& size, bool thumbnail,
                       bool front);
  // Hands the first queued task to the loader when its slot is free.
  virtual void StartNext();
  // A cached icon of the location at the size, not referenced for the caller; nil in the base.
  virtual TImage* GetCachedImage(const std::u16string& file, const TPoint& size);

  bool Cancel(const std::u16string& key);
  bool Prioritize(const std::u16string& key);
  // Releases every queued task.
  void Clear();
  bool Paused() const { return mPaused; }
  // The queued keys in service order (for inspection).
  std::vector<std::u16string> QueuedKeys() const;
  // The queued task of a key, nil when none (not referenced).
  TThreadImageData* FindTask(const std::u16string& key) const;

  // The extension is in the picture or the video list.
  static bool IsPictureOrVideo(const std::u16string& file);

 protected:
  ~TImageTaskPool() override = default;
  // Takes the first task out of queue and index; the caller's reference.
  TThreadImageData* TakeFirst();
  TThreadImageData* First() const { return mQueue.empty() ? nullptr : mQueue.front(); }

  TThreadImageLoader* mLoader = nullptr;  // set by the descendant that owns one

 private:
  std::list<TThreadImageData*> mQueue;  // owned
  std::unordered_map<std::u16string, std::list<TThreadImageData*>::iterator> mIndex;
  bool mPaused = false;
};

class TImageTaskPoolEx : public TImageTaskPool {
 public:
  explicit TImageTaskPoolEx(TImageTaskHandler handler);
  // Ends the loader first: results in flight never reach the handler.
  void Dispose() override;

  void SetPaused(bool paused) override;
  bool AddTask(const std::u16string& key, const std::u16string& file, const TPoint& size, bool thumbnail,
               bool front) override;
  // Answers cached icon tasks at the front at once, then hands the next task to the loader.
  void StartNext() override;
  TImage* GetCachedImage(const std::u16string& file, const TPoint& size) override;

  // The first cached picture of the location whose width or height equals the wanted one.
  bool FindCached(const std::u16string& file, const TPoint& size, TImage*& picture) const;
  TThreadImageLoader* Loader() const { return mLoader; }

 protected:
  ~TImageTaskPoolEx() override = default;

 private:
  void LoaderDone(int32_t code, TObject*& object);
  bool LoaderFree();

  TImageTaskHandler mHandler;
  std::unordered_map<std::u16string, std::vector<TImage*>> mIconCache;  // one reference each
};

// A new pool; the caller's reference.
TImageTaskPoolEx* CreateImageTaskPool(TImageTaskHandler handler);

// The size of width x height fitted into the box (halves to even), each side at least 1.
void FitSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, TPoint& size);
// A copy of the picture fitted into the size, from the smallest mip level that covers it, in the
// display's colours when colour management is on; nil when the format cannot be resampled. The
// caller's reference.
TImage* ScaleImageToFit(TImage* picture, const TPoint& size);
// The closed folder shown until a folder's thumbnail arrives (not referenced; nil when missing).
TImage* GetFolderPicture();

}  // namespace slm
