/*
 * The pool keeps waiting tasks in a list with an index by key, and copies the first one into the
 * loader's single slot when that is free. The worker empties the slot, makes an icon, a scaled
 * picture or a folder composite, and posts the task back. LoaderDone then caches icons, calls the
 * handler and starts the next task. Only the slot is guarded by the monitor; the queue and the
 * icon cache have no lock and stay on the main thread. The drawing helpers build the folder
 * composite on the worker.
 */
#include "editor/filebrowser/background/kvThreadImageLoader2.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

#include "document/preview/SlmProjectUtils.h"
#include "editor/filebrowser/explorer/kvFileMask.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvFileUtils.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/geometry/SysBilinearUtils.h"
#include "imaging/geometry/winImageUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/lists/kvIconUtils.h"

namespace slm {

namespace {

// The folder thumbnail picks its pictures among these.
constexpr const char16_t* kFolderPictureMask = u"*.jpg,*.jpeg;*.png,*.bmp,*.gif";
// One more than is drawn: the composite uses the two largest of the first three that load.
constexpr int32_t kFolderPictureCount = 3;
constexpr int32_t kPictureAreaBox = 100;

struct TFolderPictures {
  TImage* Whole = nullptr;
  TImage* Back = nullptr;
  TImage* Front = nullptr;
};

// Loaded once, for the life of the program.
const TFolderPictures& FolderPictures() {
  // The worker and GetFolderPicture's caller may arrive here at the same time; the flag makes one
  // load and the other wait.
  static std::once_flag once;
  static TFolderPictures pictures;
  std::call_once(once, [] {
    pictures.Whole = LoadImageFile(u"RES:FOLDERWHOLE.png");
    pictures.Back = LoadImageFile(u"RES:FOLDERBACK.png");
    pictures.Front = LoadImageFile(u"RES:FOLDERFRONT.png");
  });
  return pictures;
}

struct TVec {
  double X = 0, Y = 0;
};

// Premultiplied bilinear sample of a straight-alpha "A8R8G8B8" bitmap at (u, v), edges clamped.
void SampleBilinear(TSysBitmap* source, double u, double v, double out[4]) {
  const int32_t w = source->Width(), h = source->Height();
  // Pixel centres lie at half coordinates: u = 0.5 is exactly pixel 0, while u = 2.0 becomes 1.5
  // and mixes pixels 1 and 2 equally.
  u = std::clamp(u - 0.5, 0.0, double(w - 1));
  v = std::clamp(v - 0.5, 0.0, double(h - 1));
  const int32_t x0 = int32_t(u), y0 = int32_t(v);
  // At the last column or row both taps fall on the same pixel, which keeps the reads inside the
  // bitmap.
  const int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const double fx = u - x0, fy = v - y0;
  const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  const uint8_t* taps[4] = {source->ScanLine(y0) + 4 * x0, source->ScanLine(y0) + 4 * x1,
                            source->ScanLine(y1) + 4 * x0, source->ScanLine(y1) + 4 * x1};
  for (int c = 0; c < 4; ++c) out[c] = 0;
  for (int t = 0; t < 4; ++t) {
    // Colours are weighted by alpha as well, so transparent neighbours add no colour to an edge.
    const double a = taps[t][3] * weights[t];
    out[0] += taps[t][0] * a;
    out[1] += taps[t][1] * a;
    out[2] += taps[t][2] * a;
    out[3] += a;
  }
  // Brings the colours back to 0..255; the alpha is there already. A lone pixel of colour 200 and
  // alpha 128 gives about 100.4.
  for (int c = 0; c < 3; ++c) out[c] /= 255.0;
}

// Draws the bitmap mapped by origin and axes (source pixel (u, v) lands on origin + u x + v y)
// over a premultiplied "A8r8g8b8" canvas, sampling bilinearly. A degenerate mapping draws nothing.
void DrawBitmapOver(TSysBitmap* canvas, TSysBitmap* source, TVec origin, TVec x, TVec y) {
  // The determinant is zero when the axes are parallel or one has no length; it is the divisor
  // below.
  const double det = x.X * y.Y - y.X * x.Y;
  if (std::fabs(det) < 1e-9) return;
  const double w = source->Width(), h = source->Height();
  const TVec corners[4] = {origin,
                           {origin.X + w * x.X, origin.Y + w * x.Y},
                           {origin.X + w * x.X + h * y.X, origin.Y + w * x.Y + h * y.Y},
                           {origin.X + h * y.X, origin.Y + h * y.Y}};
  double left = corners[0].X, right = left, top = corners[0].Y, bottom = top;
  // The bounding box of the four mapped corners, clipped to the canvas below, limits the pixels
  // that are tried.
  for (const TVec& c : corners) {
    left = std::min(left, c.X);
    right = std::max(right, c.X);
    top = std::min(top, c.Y);
    bottom = std::max(bottom, c.Y);
  }
  const int32_t x0 = std::max(0, int32_t(std::floor(left))), x1 = std::min(canvas->Width(), int32_t(std::ceil(right)));
  const int32_t y0 = std::max(0, int32_t(std::floor(top))), y1 = std::min(canvas->Height(), int32_t(std::ceil(bottom)));
  double sample[4];
  for (int32_t py = y0; py < y1; ++py) {
    uint8_t* row = canvas->ScanLine(py);
    for (int32_t px = x0; px < x1; ++px) {
      // Works backwards from each canvas pixel's centre to a source point, so an enlarged picture
      // has no holes. With origin (0, 0) and axes (2, 0) and (0, 2), canvas column 5 gives dx =
      // 5.5, det = 4 and u = 5.5 * 2 / 4 = 2.75.
      const double dx = px + 0.5 - origin.X, dy = py + 0.5 - origin.Y;
      const double u = (dx * y.Y - y.X * dy) / det;
      const double v = (x.X * dy - dx * x.Y) / det;
      // A pixel whose centre misses the source is skipped whole, so a soft edge has to come from
      // the source's own alpha.
      if (u < 0 || v < 0 || u >= w || v >= h) continue;
      SampleBilinear(source, u, v, sample);
      uint8_t* pixel = row + 4 * px;
      // Source over canvas for premultiplied colours: an opaque sample keeps nothing of the
      // canvas, a fully transparent one keeps it all. The cap at 255 stops a byte from wrapping
      // round.
      const double keep = 1.0 - sample[3] / 255.0;
      for (int c = 0; c < 4; ++c) pixel[c] = uint8_t(std::lround(std::min(255.0, sample[c] + pixel[c] * keep)));
    }
  }
}

// The picture fitted into the box, centred, along the two axes.
void DrawPictureAffine(TSysBitmap* canvas, TImage* picture, const TRect& box, TVec x, TVec y) {
  TPoint fitted;
  FitSize(picture->Width(), picture->Height(), box.Right - box.Left, box.Bottom - box.Top, fitted);
  const int32_t level = MipLevelForSize(picture->Size(), fitted.X, fitted.Y);
  auto* source = static_cast<TSysBitmap*>(picture->Store()->GetMipLevel(level, FormatA8R8G8B8, TSysBitmap::Class()));
  if (source == nullptr) return;
  // The scale is measured from the mip level, not the full picture: 400 x 200 fitted to 100 x 50
  // from a 200 x 100 level gives 0.5. The smaller ratio keeps both sides within the fitted size
  // when rounding makes them differ.
  const double scale =
      std::min(double(fitted.X) / source->Width(), double(fitted.Y) / source->Height());
  x = {x.X * scale, x.Y * scale};
  y = {y.X * scale, y.Y * scale};
  // Centring uses the untilted size; tilted axes then swing the picture about this top-left point
  // and may carry it outside the box.
  const TVec origin{box.Left + (box.Right - box.Left - fitted.X) * 0.5, box.Top + (box.Bottom - box.Top - fitted.Y) * 0.5};
  DrawBitmapOver(canvas, source, origin, x, y);
}

// The picture with a 2-pixel margin that repeats its edge colours at alpha 0, so that tilted
// edges blend into the canvas under bilinear sampling.
TRef<TImage> MakeFramedPicture(TImage* picture, const TPoint& size) {
  // The wanted size can be 0 here, since 0.8 of a 1-pixel canvas is cut to 0.
  const int32_t level = MipLevelForSize(picture->Size(), std::max(1, size.X), std::max(1, size.Y));
  auto* source = static_cast<TSysBitmap*>(picture->Store()->GetMipLevel(level, FormatA8R8G8B8, TSysBitmap::Class()));
  if (source == nullptr) return {};
  const int32_t w = source->Width(), h = source->Height();
  TRef<TSysBitmap> framed = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(w + 4, h + 4, FormatA8R8G8B8));
  for (int32_t y = 0; y < h + 4; ++y) {
    // Rows are clamped to the source: with h = 10, rows 0 and 1 repeat source row 0, and rows 12
    // and 13 repeat row 9.
    const uint32_t* from = source->ScanLine32(std::clamp(y - 2, 0, h - 1));
    uint32_t* to = framed->ScanLine32(y);
    const bool edgeRow = y < 2 || y >= h + 2;
    for (int32_t x = 0; x < w + 4; ++x) {
      const uint32_t pixel = from[std::clamp(x - 2, 0, w - 1)];
      to[x] = edgeRow || x < 2 || x >= w + 2 ? pixel & 0x00FFFFFFu : pixel;
    }
  }
  // Converted after framing, so the margin's colours change together with the edge they repeat.
  if (TColorTransform* transform = CreateColorTransform(picture->Store()->ColorProfile(), nullptr)) {
    TRef<TColorTransform> held = TRef<TColorTransform>::Adopt(transform);
    transform->Transform(framed.Get());
  }
  return TRef<TImage>::Adopt(ImageFromBitmap(framed.Detach(), true, picture->Name()));
}

// Ranks pictures by shape, not resolution: 400 x 300 and 4000 x 3000 both fit as 100 x 75 and
// score 7500, while 1000 x 200 scores 2000.
int64_t FittedArea(TImage* picture) {
  TPoint fitted;
  FitSize(picture->Width(), picture->Height(), kPictureAreaBox, kPictureAreaBox, fitted);
  return int64_t(fitted.X) * fitted.Y;
}

// Up to count pictures of the folder that load, in listing order, then the largest first.
std::vector<TRef<TImage>> CollectFolderPictures(const std::u16string& folder, int32_t count) {
  std::vector<TRef<TImage>> pictures;
  try {
    std::u16string path = folder;
    SetTrailingBackslash(path, true);
    TRef<TList> list = MakeRef<TList>();
    // Frees the entries on every way out of the block, including a throw. It is declared after the
    // list, so it runs while the list still exists.
    struct TFree {
      TList* List;
      ~TFree() { List->FreeItems(); }
    } freeItems{list.Get()};
    ListFolder(path, list.Get());
    // A mask of this worker's own: masks are used by one thread at a time.
    TRef<TCompoundFileMask> mask = MakeRef<TCompoundFileMask>();
    mask->SetMask(kFolderPictureMask);
    for (int32_t i = 0; i < list->Count() && int32_t(pictures.size()) < count; ++i) {
      const auto* info = static_cast<const TFileInfo*>(list->GetItem(i));
      if (!info->IsFile || !mask->Matches(info->Params.Name)) continue;
      // A picture that comes back nil is passed over and does not use up the count.
      if (TImage* picture = LoadImageFile(path + info->Params.Name))
        pictures.push_back(TRef<TImage>::Adopt(picture));
    }
  } catch (const std::exception&) {
    // A folder that cannot be read shows no pictures.
    pictures.clear();
  }
  // The stable sort keeps pictures of equal area in listing order.
  std::stable_sort(pictures.begin(), pictures.end(),
                   [](const TRef<TImage>& a, const TRef<TImage>& b) { return FittedArea(a.Get()) > FittedArea(b.Get()); });
  return pictures;
}

}  // namespace

// --- sizes and scaled copies --------------------------------------------------------------------------

void FitSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, TPoint& size) {
  // A very thin picture can round to nothing: 1000 x 2 in a 100 x 100 box gives 100 x 0, which is
  // raised to 100 x 1.
  size = FitSize(width, height, boxWidth, boxHeight);
  size.X = std::max(size.X, 1);
  size.Y = std::max(size.Y, 1);
}

TImage* ScaleImageToFit(TImage* picture, const TPoint& size) {
  TPoint fitted;
  FitSize(picture->Width(), picture->Height(), size.X, size.Y, fitted);
  const int32_t level = MipLevelForSize(picture->Size(), fitted.X, fitted.Y);
  TRef<TColorTransform> transform =
      TRef<TColorTransform>::Adopt(CreateColorTransform(picture->Store()->ColorProfile(), nullptr));
  TPixelFormat* format = picture->PixelFormat();
  // A colour transform is given 32-bit pixels when the picture has alpha and 24-bit pixels
  // otherwise, also when its own format is nil.
  if (transform) format = format != nullptr && format->HasAlpha() ? FormatA8R8G8B8 : FormatR8G8B8;
  if (format == nullptr) return nullptr;
  auto* source = static_cast<TSysBitmap*>(picture->Store()->GetMipLevel(level, format, TSysBitmap::Class()));
  if (source == nullptr) return nullptr;
  const int32_t w = source->Width(), h = source->Height();
  TRef<TSysBitmap> copy;
  // A level that already fills the box on one side and fits on the other is copied without
  // resampling. For a 100 x 100 box, a 100 x 75 level is copied, while a 200 x 150 level is
  // stretched to 100 x 75.
  if ((w == size.X && h <= size.Y) || (h == size.Y && w <= size.X)) {
    copy = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(w, h, format));
    copy->CopyFrom(source);
  } else {
    copy = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(fitted.X, fitted.Y, format));
    if (!StretchBilinear(copy.Get(), source)) return nullptr;
  }
  // Changes the copy alone, so the picture's own mip level keeps its original colours.
  if (transform) transform->Transform(copy.Get());
  return ImageFromBitmap(copy.Detach(), true, picture->Name());
}

TImage* GetFolderPicture() { return FolderPictures().Whole; }

// --- TThreadImageData ---------------------------------------------------------------------------------

void TThreadImageData::Dispose() {
  ReleaseImageRef(Picture);
  TRefObject::Dispose();
}

// --- TThreadImageLoader -------------------------------------------------------------------------------

TThreadImageLoader::TThreadImageLoader(int32_t resultCode, TPostBoxHandler handler) : mResultCode(resultCode) {
  if (TAppPostman* postman = AppPostman()) mPostBox = postman->CreatePostBox(std::move(handler));
  // Started after the post box is made, because the worker reads it without the lock.
  Start(false, [this] { Execute(); });
}

void TThreadImageLoader::Dispose() {
  if (mPostBox != nullptr) {
    mPostBox->Close();
    FreeAndNil(mPostBox);
  }
  // Frees a request that the worker never took. The slot is read without the lock, so the worker
  // must have ended.
  if (mSlot != nullptr) FreeAndNil(mSlot);
  TActiveMonitor::Dispose();
}

void TThreadImageLoader::Terminate() {
  TActiveMonitor::Terminate();
  // Closed but not freed, since the worker may still be using the box until it has ended; Dispose
  // frees it.
  if (mPostBox != nullptr) mPostBox->Close();
}

void TThreadImageLoader::SetRequest(const std::u16string& key, const std::u16string& file, bool thumbnail,
                                    const TPoint& size) {
  TLocked<TMonitor> lock(this);
  // An untaken request is overwritten in place and its old key never gets a result, so the pool
  // asks IsSlotFree first.
  if (mSlot == nullptr) mSlot = New<TThreadImageData>();
  mSlot->Key = key;
  mSlot->File = file;
  mSlot->Thumbnail = thumbnail;
  mSlot->Size = size;
}

bool TThreadImageLoader::IsSlotFree() {
  TLocked<TMonitor> lock(this);
  // The slot is free as soon as the worker takes the task, so one request can wait while another
  // is being loaded.
  return mSlot == nullptr;
}

void TThreadImageLoader::Execute() {
  for (;;) {
    Enter();
    while (!Terminated() && mSlot == nullptr) Wait();
    // Taking the task and emptying the slot under one lock moves ownership to the worker. On
    // termination the slot is left as it is, for Dispose.
    TThreadImageData* task = Terminated() ? nullptr : mSlot;
    if (task != nullptr) mSlot = nullptr;
    Leave();
    if (task == nullptr) return;
    try {
      LoadOne(task);
    } catch (const std::exception&) {
      // The task still goes back, without a picture: the owner learns that it is done.
      ReleaseImageRef(task->Picture);
    }
    // Tested again because loading may take long: a task that nobody will receive is freed here,
    // otherwise ownership goes to the post box.
    if (Terminated() || mPostBox == nullptr)
      task->Free();
    else
      mPostBox->Post(mResultCode, task);
  }
}

bool TThreadImageLoader::IsLoadableMedia(const std::u16string& file) {
  return TImageTaskPool::IsPictureOrVideo(file) || ExtIndexInList(file, kAudioExtList) >= 0;
}

void TThreadImageLoader::LoadOne(TThreadImageData* task) {
  // Icons are square, so the shorter side decides: a 100 x 80 request asks for an 80-pixel icon.
  const int32_t side = std::min(task->Size.X, task->Size.Y);
  if (!task->Thumbnail) {
    task->Picture = LoadIconImage(task->File, 1, side, side);
    return;
  }
  if (IsDriveRoot(task->File) || DirectoryExistsW(task->File)) {
    try {
      task->Picture = BuildFolderThumbnail(task->File, task->Size);
    } catch (const std::exception&) {
      ReleaseImageRef(task->Picture);
    }
    return;
  }
  if (!IsLoadableMedia(task->File)) {
    task->Picture = FileIconImage(task->File, side, side);
    return;
  }
  TImage* loaded = nullptr;
  try {
    loaded = LoadImageFile(task->File);
    // A media file that yields no image shows its type icon, whereas one that throws goes back
    // without a picture.
    if (loaded == nullptr) {
      task->Picture = FileIconImage(task->File, side, side);
      return;
    }
    // Noted before scaling, so the full size is known even if the scaled copy fails.
    task->SourceSize = loaded->Size();
    task->Picture = ScaleImageToFit(loaded, task->Size);
  } catch (const std::exception&) {
    ReleaseImageRef(task->Picture);
  }
  // Reached after success and after an exception alike: the full picture is dropped and only the
  // scaled copy travels with the task.
  ReleaseImageRef(loaded);
}

TImage* TThreadImageLoader::BuildFolderThumbnail(const std::u16string& folder, const TPoint& size) {
  const TFolderPictures& builtIn = FolderPictures();
  if (builtIn.Back == nullptr || builtIn.Front == nullptr) return nullptr;
  const std::vector<TRef<TImage>> pictures = CollectFolderPictures(folder, kFolderPictureCount);
  TPoint canvasSize;
  // The canvas takes the proportions of the folder's back, so it may be smaller than the wanted
  // size on one side.
  FitSize(builtIn.Back->Width(), builtIn.Back->Height(), size.X, size.Y, canvasSize);
  TRef<TSysBitmap> canvasRef = TRef<TSysBitmap>::Adopt(
      CreateDirectSysBitmap(canvasSize.X, canvasSize.Y, FormatA8R8G8B8Premul));
  TSysBitmap* canvas = canvasRef.Get();
  {
    // Starts fully transparent; the layers then go on from back to front, each covering the ones
    // before.
    canvas->FillRect(TRect{0, 0, canvasSize.X, canvasSize.Y}, TArgbColor(0));
    const TRect whole{0, 0, canvasSize.X, canvasSize.Y};
    DrawPictureAffine(canvas, builtIn.Back, whole, {1, 0}, {0, 1});
    if (!pictures.empty()) {
      // The pictures get 80 percent of the canvas: 100 x 80 leaves a box of 80 x 64.
      const TPoint inner{int32_t(0.8 * canvasSize.X), int32_t(0.8 * canvasSize.Y)};
      const TRect box{0, 0, inner.X, inner.Y};
      // The largest leans back 10 degrees; the second 20 degrees, narrowed, behind it in front.
      const double a1 = 0.17453292519943295, a2 = 0.3490658503988659;
      // Only the x axis turns, so upright edges stay upright and the right side sinks: a picture
      // 80 wide drops by 80 * sin 10°, about 14 pixels.
      if (TRef<TImage> framed = MakeFramedPicture(pictures[0].Get(), inner))
        DrawPictureAffine(canvas, framed.Get(), box, {std::cos(a1), std::sin(a1)}, {0, 1});
      // Drawn later, so it overlaps the first. At 80 wide it shrinks to 80 * 0.75 * cos 20°, about
      // 56 pixels, and drops about 27.
      if (pictures.size() > 1)
        if (TRef<TImage> framed = MakeFramedPicture(pictures[1].Get(), inner))
          DrawPictureAffine(canvas, framed.Get(), box, {0.75 * std::cos(a2), std::sin(a2)}, {0, 1});
    }
    TPoint frontSize;
    FitSize(builtIn.Front->Width(), builtIn.Front->Height(), canvasSize.X, canvasSize.Y, frontSize);
    // The box is the front's own fitted size, which places it at the top left instead of centring
    // it.
    DrawPictureAffine(canvas, builtIn.Front, TRect{0, 0, frontSize.X, frontSize.Y}, {1, 0}, {0, 1});
  }
  return ImageFromBitmap(canvasRef.Detach(), true, folder);
}

// --- TImageTaskPool -----------------------------------------------------------------------------------

void TImageTaskPool::Dispose() {
  Clear();
  TRefObject::Dispose();
}

bool TImageTaskPool::AddTask(const std::u16string& key, const std::u16string& file, const TPoint& size,
                             bool thumbnail, bool front) {
  // A key has at most one queued task. A repeated request updates that task and, unless front is
  // set, keeps its place.
  auto found = mIndex.find(key);
  if (found != mIndex.end()) {
    TThreadImageData* task = *found->second;
    task->Size = size;
    task->File = file;
    task->Thumbnail = thumbnail;
    // Splicing moves the list node itself, so the iterator stored in mIndex stays valid.
    if (front) mQueue.splice(mQueue.begin(), mQueue, found->second);
    return true;
  }
  TThreadImageData* task = New<TThreadImageData>();
  task->Key = key;
  task->File = file;
  task->Size = size;
  task->Thumbnail = thumbnail;
  // Tasks added to the front are served newest first: A and then B gives B, A.
  mIndex[key] = front ? mQueue.insert(mQueue.begin(), task) : mQueue.insert(mQueue.end(), task);
  return true;
}

bool TImageTaskPool::Cancel(const std::u16string& key) {
  auto found = mIndex.find(key);
  if (found == mIndex.end()) return false;
  TThreadImageData* task = *found->second;
  // The list node goes first, because its iterator is read from the index entry that is erased
  // next. A task already handed to the loader is not found here and is still delivered.
  mQueue.erase(found->second);
  mIndex.erase(found);
  task->Free();
  return true;
}

bool TImageTaskPool::Prioritize(const std::u16string& key) {
  auto found = mIndex.find(key);
  if (found == mIndex.end()) return false;
  mQueue.splice(mQueue.begin(), mQueue, found->second);
  return true;
}

void TImageTaskPool::Clear() {
  std::list<TThreadImageData*> queue;
  // Both containers are empty before the first task is freed.
  queue.swap(mQueue);
  mIndex.clear();
  for (TThreadImageData* task : queue) task->Free();
}

std::vector<std::u16string> TImageTaskPool::QueuedKeys() const {
  std::vector<std::u16string> keys;
  for (const TThreadImageData* task : mQueue) keys.push_back(task->Key);
  return keys;
}

TThreadImageData* TImageTaskPool::FindTask(const std::u16string& key) const {
  auto found = mIndex.find(key);
  return found == mIndex.end() ? nullptr : *found->second;
}

TThreadImageData* TImageTaskPool::TakeFirst() {
  if (mQueue.empty()) return nullptr;
  TThreadImageData* task = mQueue.front();
  mQueue.pop_front();
  // Erased by the task's own key, so the key must not change while the task is queued.
  mIndex.erase(task->Key);
  return task;
}

void TImageTaskPool::StartNext() {
  if (mLoader == nullptr || mQueue.empty() || !mLoader->IsSlotFree()) return;
  // SetRequest copies the fields, so the queued task is released when this returns; the loader
  // makes a new object for the result.
  TRef<TThreadImageData> task = TRef<TThreadImageData>::Adopt(TakeFirst());
  mLoader->SetRequest(task->Key, task->File, task->Thumbnail, task->Size);
}

TImage* TImageTaskPool::GetCachedImage(const std::u16string&, const TPoint&) { return nullptr; }

bool TImageTaskPool::IsPictureOrVideo(const std::u16string& file) {
  return ExtIndexInList(file, kPictureExtList) >= 0 || ExtIndexInList(file, kVideoExtList) >= 0;
}

// --- TImageTaskPoolEx ---------------------------------------------------------------------------------

TImageTaskPoolEx::TImageTaskPoolEx(TImageTaskHandler handler) : mHandler(std::move(handler)) {
  // The callback holds a plain pointer to the pool, so the loader must end before the pool does.
  mLoader = New<TThreadImageLoader>(0, [this](int32_t code, TObject*& object) { LoaderDone(code, object); });
}

void TImageTaskPoolEx::Dispose() {
  if (mLoader != nullptr) {
    // Terminating closes the post box and waiting lets the worker finish its current picture; only
    // then can the loader be freed.
    mLoader->Terminate();
    mLoader->WaitFor();
    FreeAndNil(mLoader);
  }
  for (auto& [location, pictures] : mIconCache)
    for (TImage*& picture : pictures) ReleaseImageRef(picture);
  mIconCache.clear();
  TImageTaskPool::Dispose();
}

bool TImageTaskPoolEx::LoaderFree() { return mLoader != nullptr && mLoader->IsSlotFree(); }

void TImageTaskPoolEx::SetPaused(bool paused) {
  TImageTaskPool::SetPaused(paused);
  if (!paused && LoaderFree()) StartNext();
}

bool TImageTaskPoolEx::AddTask(const std::u16string& key, const std::u16string& file, const TPoint& size,
                               bool thumbnail, bool front) {
  TImageTaskPool::AddTask(key, file, size, thumbnail, front);
  // A cached icon is answered inside this call, so the handler may run before AddTask returns.
  if (LoaderFree()) StartNext();
  return true;
}

void TImageTaskPoolEx::StartNext() {
  for (;;) {
    // Looked up afresh on each round, since the handler may have changed the queue. The loop stops
    // at the first thumbnail or uncached icon, even if cached icons wait behind it.
    TThreadImageData* first = First();
    TImage* cached = nullptr;
    if (first == nullptr || first->Thumbnail || !FindCached(first->File, first->Size, cached)) break;
    // Answered here: the icon was loaded at this size before.
    TObject* slot = TakeFirst();
    TThreadImageData* task = static_cast<TThreadImageData*>(slot);
    task->Picture = cached;
    // The cache keeps its own reference and the task releases this one.
    cached->AddRef();
    if (mHandler) mHandler(0, slot);
    GiveBackObject(slot);
  }
  TImageTaskPool::StartNext();
}

bool TImageTaskPoolEx::FindCached(const std::u16string& file, const TPoint& size, TImage*& picture) const {
  picture = nullptr;
  auto found = mIconCache.find(file);
  if (found == mIconCache.end()) return false;
  // One equal side is enough, because a fitted icon may be shorter on the other: 32 x 20 answers a
  // request for 32 x 32.
  for (TImage* candidate : found->second)
    if (candidate != nullptr && (candidate->Width() == size.X || candidate->Height() == size.Y)) {
      picture = candidate;
      return true;
    }
  return false;
}

TImage* TImageTaskPoolEx::GetCachedImage(const std::u16string& file, const TPoint& size) {
  TImage* picture = nullptr;
  FindCached(file, size, picture);
  return picture;
}

void TImageTaskPoolEx::LoaderDone(int32_t code, TObject*& object) {
  auto* task = static_cast<TThreadImageData*>(object);
  TImage* cached = nullptr;
  // Thumbnails are not cached, and an icon is added only when no cached one already answers this
  // size.
  if (!task->Thumbnail && task->Picture != nullptr && !FindCached(task->File, task->Size, cached)) {
    task->Picture->AddRef();
    mIconCache[task->File].push_back(task->Picture);
  }
  // Called after caching, because the handler may keep the task or let it go; the task is not
  // touched afterwards.
  if (mHandler) mHandler(code, object);
  // Comes after the handler, so tasks it adds or cancels are taken into account.
  if (!Paused() && LoaderFree()) StartNext();
}

TImageTaskPoolEx* CreateImageTaskPool(TImageTaskHandler handler) { return New<TImageTaskPoolEx>(std::move(handler)); }

}  // namespace slm
