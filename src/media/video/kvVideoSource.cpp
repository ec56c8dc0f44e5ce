/*
 * Implements the shared parts of frame buffers and frame sources, and opens sources through two
 * replaceable hooks. CreateFrameSource asks the filter, then the factory, and records the
 * parameters of each source it gets in a process-wide table keyed by file name and write time.
 * GetVideoFileParams looks in that table first and opens the file only on a miss, so a changed
 * write time leads to a fresh look. The table has its own mutex; the two hooks are plain globals
 * read without a lock.
 */
#include "media/video/kvVideoSource.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <vector>

#include "imaging/cache/SlmFileDate.h"
#include "foundation/core/kvHashUtils.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"
#include "foundation/locale/kvTime.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/kxFileStream.h"

namespace slm {

TFrameSourceFactory FrameSourceFactory = nullptr;
TFrameSourceOpenFilter FrameSourceOpenFilter = nullptr;

// --- TYUVImage ------------------------------------------------------------------------------------

TYUVImage::TYUVImage(int32_t width, int32_t height) : mWidth(width), mHeight(height) {}

// The handler goes first, so nothing it captured stays referenced while the monitor is torn down.
void TYUVImage::Dispose() {
  SetOnContentLost(nullptr);
  TMonitor::Dispose();
}

void TYUVImage::Lock() { Enter(); }

void TYUVImage::Unlock() { Leave(); }

// The flag is set before the call, so the handler already sees ContentLost as true. The handler is
// copied under the mutex but called outside it: it may call SetOnContentLost itself, which would
// deadlock on this non-recursive mutex otherwise.
void TYUVImage::MarkContentLost() {
  SetContentLost(true);
  TContentLostEvent handler;
  {
    std::lock_guard<std::mutex> guard(mHandlerLock);
    handler = mOnContentLost;
  }
  if (handler) handler(this);
}

void TYUVImage::SetOnContentLost(TContentLostEvent handler) {
  std::lock_guard<std::mutex> guard(mHandlerLock);
  mOnContentLost = std::move(handler);
}

// --- TFrameSource ---------------------------------------------------------------------------------

void TFrameSource::Dispose() {
  if (mAttached != nullptr) {
    // The items are released before the list that holds their pointers.
    mAttached->FreeItems();
    FreeAndNil(mAttached);
  }
  TRefObject::Dispose();
}

TList* TFrameSource::GetAttachedObjects() {
  if (mAttached == nullptr) mAttached = New<TList>();
  return mAttached;
}

const TVideoMatrix& VideoMatrixOf(uint8_t matrix) {
  static constexpr TVideoMatrix kBt601{104597, 132201, 25675, 53279}, kBt709{117489, 138438, 13975, 34925},
      kFcc{104448, 132798, 24759, 53109}, kSmpte240{117579, 136230, 16907, 35559},
      kBt2020{110013, 140363, 12277, 42626};
  switch (matrix) {
    case 1: return kBt709;
    case 4: return kFcc;
    case 7: return kSmpte240;
    case 9:
    case 10: return kBt2020;
    default: return kBt601;
  }
}

// --- the parameter cache --------------------------------------------------------------------------

namespace {

// Nothing runs under the lock but the table's own work, so a plain mutex serves.
struct TParamsCache {
  std::mutex Lock;
  TIntHashList Keys;                 // key -> index into Entries
  std::vector<TVideoParams> Entries;  // 16 entries at first, doubled whenever full
};

// Never destroyed, so code that runs during static destruction can still use the cache.
TParamsCache& Cache() {
  static TParamsCache* cache = new TParamsCache();  // lives until the process ends
  return *cache;
}

bool FindVideoParams(const std::string& key, TVideoParams& params) {
  TParamsCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  const int32_t index = cache.Keys.GetValue(key, -1);
  if (index < 0 || static_cast<size_t>(index) >= cache.Entries.size()) return false;
  params = cache.Entries[static_cast<size_t>(index)];
  return true;
}

}  // namespace

bool VideoParamsKey(const std::u16string& fileName, std::string& key) {
  TSystemTime time;
  if (!GetFileDate(fileName, time)) return false;
  key = WideToUTF8(fileName + u":" + SystemTimeToStrW(time, u"DD.MM.YYYY", kTimeHours | kTimeMinutes | kTimeSeconds));
  return true;
}

void StoreVideoParams(const std::string& key, const TVideoParams& params) {
  TParamsCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  if (cache.Keys.IndexOf(key) >= 0) return;
  // Growth goes 16, 32, 64 and so on; references into Entries do not survive it, which is why
  // lookups copy the record out under the lock.
  if (cache.Entries.size() == cache.Entries.capacity())
    cache.Entries.reserve(cache.Entries.empty() ? 16 : cache.Entries.size() * 2);
  // The entry is added before its key, so a key never points past the end of Entries.
  cache.Entries.push_back(params);
  cache.Keys.SetValue(key, static_cast<int32_t>(cache.Entries.size() - 1));
}

int32_t VideoDurationMs(const TVideoParams& params) {
  // Written as a negation so that a NaN rate also gives 0.
  if (!(params.FrameRate > 0)) return 0;
  const double ms = std::nearbyint(params.FrameCount / params.FrameRate * 1000.0);
  // Clamped while still a double, because converting an out-of-range double to int32_t is
  // undefined. 250 frames at 25 a second give 10000.
  return static_cast<int32_t>(std::clamp(ms, -2147483648.0, 2147483647.0));
}

bool IsLargeH264Video(const TVideoParams& params) {
  // Widened to 64 bits before multiplying, so large sides cannot overflow. 1280 x 720 is 921600
  // and counts as large.
  return params.Codec == "H264" && int64_t{params.Width} * params.Height > 920000;
}

// --- sources --------------------------------------------------------------------------------------

TFrameSource* CreateFrameSource(TStream* stream, bool ownsStream, const std::u16string& fileName) {
  // The caller handed an owned stream over: it is released whenever nobody takes it.
  if (FrameSourceFactory == nullptr ||
      (FrameSourceOpenFilter != nullptr && !FrameSourceOpenFilter(fileName))) {
    if (ownsStream) slm::Free(stream);
    return nullptr;
  }
  TFrameSource* source = FrameSourceFactory(stream, ownsStream, fileName);
  if (source != nullptr) {
    std::string key;
    if (VideoParamsKey(fileName, key)) StoreVideoParams(key, source->Params());
  }
  return source;
}

void GetVideoFileParams(const std::u16string& fileName, TVideoParams& params) {
  params = TVideoParams{};
  std::string key;
  if (!VideoParamsKey(fileName, key)) return;
  if (FindVideoParams(key, params)) return;
  TStream* stream = OpenFileForRead(fileName);
  if (stream == nullptr) return;
  TFrameSource* source = nullptr;
  try {
    source = CreateFrameSource(stream, true, fileName);
  } catch (...) {
    // A decoder that fails on the file leaves the default record.
    return;
  }
  // A refusal stores nothing, so the next call for this file opens it again.
  if (source == nullptr) return;
  params = source->Params();
  // CreateFrameSource has normally stored the same record under this key already, and then this
  // call changes nothing.
  StoreVideoParams(key, params);
  source->Free();
}

}  // namespace slm
