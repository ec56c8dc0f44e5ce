/*
 * Turns text picture names into bitmaps, and makes such pictures and their shadows on one
 * background thread. A store parses its name, takes vector outlines from the accessor or builds
 * them from the fonts, and renders them when level 0 is loaded. The producer keeps one list: the
 * first mTaken tasks are with the worker or the post box, the rest wait. Its lock guards the list,
 * the count and the task states. Run loads outside the lock and posts the task; Deliver takes it
 * off the list and calls back. Stop joins the worker before the tasks are freed.
 */
#include "slide/generated/kvSlmTextThread.h"

#include <algorithm>
#include <cmath>

#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kvLists.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/geometry/kvRectUtils.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvGlyphCache.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/ShadowGenerator2.h"
#include "slide/generated/kvSlmTextParams.h"

namespace slm {

// --- the text store ------------------------------------------------------------------------------

TTextBitmapStore::TTextBitmapStore(const std::u16string& name, const TPoint& size, TPixelFormat* format,
                                   TCachedVectorText* outlines, const TTextParams& params, TStopCheck stop)
    : TSysBitmapStore(name, size, format, nullptr, nullptr), mOutlines(outlines), mParams(params),
      mStop(std::move(stop)) {}

TTextBitmapStore* TTextBitmapStore::Create(const std::u16string& name, TFileAccessor* accessor, TStopCheck stop,
                                           TPixelFormat* format) {
  // Two forms of the name are in use: the case-marked one keys the store and the accessor's
  // stream, while the parsers get the unmarked one.
  std::u16string vectorName, unmarked;
  VectorTextNameOfTextName(name, vectorName);
  UnmarkTextCase(name, unmarked);
  TTextLines lines;
  TTextParams params = DefaultTextParams();
  ParseTextPictureName(unmarked, lines, params);

  TRef<TStream> stream;
  if (accessor != nullptr) stream = TRef<TStream>::Adopt(accessor->OpenStream(EscapeIniValue(vectorName).ToWide()));
  // Without an accessor, or when it has no such stream, the outlines are built now and pass
  // through the same reader as a stored stream.
  if (!stream) {
    std::u16string plain;
    UnmarkTextCase(vectorName, plain);
    stream = TRef<TStream>::Adopt(BuildVectorTextStream(plain));
  }
  TCachedVectorText* loaded = nullptr;
  // The accessor travels as the loader's data pointer and comes back in LoadShowGlyphCache, which
  // does nothing when it is null.
  LoadCachedVectorText(loaded, stream.Get(), LoadShowGlyphCache, accessor);
  auto outlines = TRef<TCachedVectorText>::Adopt(loaded);

  // A scale from a name is outside input: the picture stays within the generated-picture caps.
  if (!(params.Scale > 0) || !std::isfinite(params.Scale)) params.Scale = DefaultTextParams().Scale;
  TFloatPoint size = MeasureVectorText(outlines.Get(), params.LineSpacing, params.Scale);
  // Halving keeps the proportions of the text. A text three times too wide at scale 1 is still 1.5
  // times too wide at 0.5 and fits at 0.25. The lower bound on the scale ends the loop even if the
  // measured size never falls under the caps.
  while (params.Scale > 1e-6 && (size.X > kMaxGeneratedSide || size.Y > kMaxGeneratedSide ||
                                 double(size.X) * size.Y > double(kMaxGeneratedPixels))) {
    params.Scale /= 2;
    size = MeasureVectorText(outlines.Get(), params.LineSpacing, params.Scale);
  }
  // Rounded up so that a partly covered last pixel is kept: 12.2 gives 13. An empty text measures
  // 0 and still gets a bitmap of 1 by 1.
  const TPoint pixels{std::max(1, static_cast<int32_t>(std::ceil(size.X))),
                      std::max(1, static_cast<int32_t>(std::ceil(size.Y)))};
  // Detach hands the outlines' reference to the store, which gives it back in Dispose.
  auto* store = new TTextBitmapStore(name, pixels, format, outlines.Detach(), params, std::move(stop));
  store->AfterConstruction();
  return store;
}

void TTextBitmapStore::Dispose() {
  FreeAndNil(mOutlines);
  TSysBitmapStore::Dispose();
}

TFloatPoint TTextBitmapStore::GetSize() const {
  return MeasureVectorText(mOutlines, mParams.LineSpacing, mParams.Scale);
}

void TTextBitmapStore::GetLineRects(std::vector<TRect>& rects, double scale) const {
  // A negative line count is taken as no lines, since it would become a huge vector size in the
  // cast.
  const int32_t n = std::max(0, mOutlines->LineCount());
  std::vector<TFloatPoint> origins(static_cast<size_t>(n));
  rects.assign(static_cast<size_t>(n), TRect{});
  TTextLayout layout;
  ComputeTextLayout(mOutlines, mParams.LineSpacing, scale != 0 ? scale : mParams.Scale, origins.data(), rects.data(),
                    n, layout);
}

double TTextBitmapStore::GetLineHeight() const { return TSimpleVectorText::GetLineHeight(mOutlines, mParams.Scale); }

void TTextBitmapStore::GetTextRect(TFloatRect& rect) const {
  GetVectorTextRect(mOutlines, rect, mParams.LineSpacing, mParams.Scale);
}

void TTextBitmapStore::LoadLevel(int32_t level, TLoadRecord& record) {
  // Only the full-size level is rendered; for others the record is left as it came.
  if (level != 0) return;
  auto producer = MakeRef<TTextProducer>();
  producer->SetText(mOutlines, false);
  producer->Alignment = mParams.Alignment;
  producer->LineSpacing = static_cast<float>(mParams.LineSpacing);
  // The lambda holds a bare this, which is enough because the producer does not outlive this call.
  if (mStop) producer->OnProgress = [this](TTextProducer*, bool& stop) { stop = mStop(); };
  auto image = TRef<TImage>::Adopt(producer->ProduceEx(0xFFFFFFFFu, 0x00FFFFFFu, mParams.Scale, (mParams.Style & 4) != 0,
                                                       (mParams.Style & 8) != 0,
                                                       TFloatPoint{mParams.OffsetX, mParams.OffsetY}, u"txtbitmapstore"));
  // A null image leaves the record empty and adds no tag.
  if (!image) return;
  GetTags()->Add(New<TRectListWrapper>(producer->LineRects));
  TBitmap* bitmap = image->GetBitmap();
  // The image gives up its own reference when this method returns, so the record needs one of its
  // own; Owned says that it has it.
  bitmap->AddRef();
  record.Bitmap = bitmap;
  record.Owned = true;
  record.Level = 0;
}

TMemoryStream* BuildVectorTextStream(const std::u16string& vectorTextName) {
  TTextLines lines;
  TFontParams font;
  ParseVectorTextName(vectorTextName, lines, font);
  auto text = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(font, lines));
  auto stream = MakeRef<TMemoryStream>();
  text->SaveToStream(stream.Get());
  // Saving leaves the position at the end, and the reader starts from wherever the stream stands.
  stream->SetPosition(0);
  return stream.Detach();
}

void EnsureGlyphCache(TFileAccessor* accessor, const std::u16string& fontKey) {
  if (accessor == nullptr) return;
  // Held from the lookup to the end of the load, so that two threads asking for one key cannot
  // both add it, nor see a cache that is half read.
  std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
  int32_t index = -1;
  if (FontCache()->FindCache(fontKey, index) != nullptr) return;
  auto stream = TRef<TStream>::Adopt(accessor->OpenStream(std::u16string(kGlyphCacheNamePrefix) + fontKey));
  if (!stream) return;
  // The cache is registered before it is read. After a damaged stream the key is therefore still
  // known, and later requests return at the lookup instead of reading and logging again.
  TGlyphCache* cache = FontCache()->AddNamedCache(fontKey, index);
  try {
    stream->SetPosition(0);
    cache->LoadFromStream(stream.Get());
  } catch (const std::exception& e) {
    GetLog()->Write(u"Glyph cache \"" + fontKey + u"\" of the show is damaged: " + UTF8ToWide(e.what()));
  }
  // The entry answers for the key it was asked for, whatever name it carries.
  cache->SetName(fontKey);
}

void LoadShowGlyphCache(void* data, const std::u16string& fontKey) {
  EnsureGlyphCache(static_cast<TFileAccessor*>(data), fontKey);
}

// --- tasks ---------------------------------------------------------------------------------------

void TImageTask::Dispose() {
  // Frees a result that Deliver did not hand over, as with a cancelled task; Deliver nulls both
  // fields when the callback takes them.
  FreeAndNil(Picture);
  FreeAndNil(Shadow);
  TRefObject::Dispose();
}

TAsynTextProducer::TAsynTextProducer(TFileAccessor* accessor) : mAccessor(accessor) {
  // The box must exist before Start, because Run reads mPostBox without the lock. Without a
  // postman it stays null, and results stay with their tasks until the list is cleared.
  if (TAppPostman* postman = AppPostman())
    mPostBox = postman->CreatePostBox([this](int32_t, TObject*& object) { Deliver(object); });
  Start(false, [this] { Run(); });
}

void TAsynTextProducer::Dispose() {
  // The worker may be posting until it is joined, so the box can be freed only after Stop.
  Stop();
  if (mPostBox != nullptr) {
    mPostBox->Close();
    FreeAndNil(mPostBox);
  }
  ClearTasks();
  TActiveMonitor::Dispose();
}

void TAsynTextProducer::Terminate() {
  TActiveMonitor::Terminate();
  if (mPostBox != nullptr) mPostBox->Close();
}

void TAsynTextProducer::ClearTasks() {
  std::vector<TImageTask*> tasks;
  Enter();
  // The list is emptied under the lock but freed outside it, so that disposing of pictures does
  // not hold up other threads. A task that the post box still refers to outlives this.
  tasks.swap(mTasks);
  mTaken = 0;
  Leave();
  for (TImageTask* t : tasks) t->Free();
}

bool TAsynTextProducer::Finished() {
  Enter();
  const bool finished = mFinished;
  Leave();
  return finished;
}

int32_t TAsynTextProducer::WaitingCount() {
  Enter();
  // Taken tasks stay in the list until delivery: five tasks with two taken give 3.
  const int32_t n = static_cast<int32_t>(mTasks.size()) - mTaken;
  Leave();
  return n;
}

void TAsynTextProducer::AddTask(const std::u16string& key, const std::u16string& pictureName, bool releasePicture,
                                const std::u16string& shadowDescription, TImageTaskCallback callback) {
  TImageTask* replaced = nullptr;
  Enter();
  if (mFinished || Terminated()) {
    Leave();
    return;
  }
  // Starts behind the taken tasks, so a task already being worked on still delivers its own
  // result. As each add drops the waiting task of its key, there is at most one to find. The new
  // task goes to the end, not to the old one's place.
  for (size_t i = static_cast<size_t>(mTaken); i < mTasks.size(); ++i)
    if (mTasks[i]->Key == key) {
      replaced = mTasks[i];
      mTasks.erase(mTasks.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  TImageTask* task = New<TImageTask>();
  task->Key = key;
  task->PictureName = pictureName;
  task->ReleasePicture = releasePicture;
  task->ShadowDescription = shadowDescription;
  task->Callback = std::move(callback);
  mTasks.push_back(task);
  Leave();
  slm::Free(replaced);
}

void TAsynTextProducer::CancelTasks(const std::u16string& key) {
  TImageTask* dropped = nullptr;
  Enter();
  if (mFinished || mTasks.empty()) {
    Leave();
    return;
  }
  // A taken task cannot be removed here, as the worker uses it and Deliver looks for it in the
  // list. State 2 makes Deliver drop the result without a callback.
  for (int32_t i = 0; i < mTaken; ++i)
    if (mTasks[static_cast<size_t>(i)]->Key == key) mTasks[static_cast<size_t>(i)]->State = 2;
  for (size_t i = static_cast<size_t>(mTaken); i < mTasks.size(); ++i)
    if (mTasks[i]->Key == key) {
      dropped = mTasks[i];
      mTasks.erase(mTasks.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  Leave();
  slm::Free(dropped);
}

void TAsynTextProducer::Stop() {
  Enter();
  // Set under the lock, so that the worker cannot test the flag, miss the change and then go to
  // sleep. The wait below is outside the lock, because the worker needs it to finish.
  Terminate();
  Leave();
  // Joined, never abandoned: the worker uses the accessor, which may go with the host.
  WaitFor();
  Enter();
  mFinished = true;
  Leave();
  ClearTasks();
}

void TAsynTextProducer::Run() {
  for (;;) {
    Enter();
    while (!Terminated() && static_cast<int32_t>(mTasks.size()) <= mTaken) Wait();
    if (Terminated()) {
      mFinished = true;
      Leave();
      return;
    }
    TImageTask* task = mTasks[static_cast<size_t>(mTaken)];
    // The worker's own reference, besides the list's. State changes to 1 under the same lock that
    // counts the task as taken, so it cannot overwrite a cancel.
    task->AddRef();
    ++mTaken;
    task->State = 1;
    // Copied under the lock so that the slow loading below runs without it.
    const std::u16string pictureName = task->PictureName, description = task->ShadowDescription;
    const bool release = task->ReleasePicture;
    Leave();

    // Declared outside the try block: if the shadow fails after the picture was loaded, the
    // picture is still delivered, with a null shadow.
    TImage* picture = nullptr;
    TShadow* shadow = nullptr;
    try {
      TShadowParams params;
      if (!description.empty()) ParseShadowName(description, params);
      if (!pictureName.empty()) {
        picture = mAccessor->LoadImage(pictureName);
        if (picture != nullptr && !description.empty()) {
          double factor;
          if (auto* text = dynamic_cast<TTextBitmapStore*>(picture->Store())) {
            // The shadow factor follows the letters, not the length of the text: a line height of
            // 200 gives 200 / 400 * 1.1 = 0.55.
            factor = text->GetLineHeight() / 400 * 1.1;
            params.Rect = TFloatRect{0, 0, float(picture->Width()), float(picture->Height())};
            params.MarginX = params.MarginY = 0;
            params.FillAlpha = 255;
          } else {
            // Here it follows the mean side, margins included: 300 by 300 with margins of 50 gives
            // sqrt(400 * 400) / 400 = 1. The max keeps a negative area from giving a NaN.
            factor = std::sqrt(std::max(0.0, (double(params.Rect.Right - params.Rect.Left) + 2.0 * params.MarginX) *
                                                 (double(params.Rect.Bottom - params.Rect.Top) + 2.0 * params.MarginY))) /
                     400;
          }
          params.AnimatedSource = 0;
          shadow = ShadowForPicture(picture, pictureName, params, mAccessor, factor);
        }
      } else if (!description.empty()) {
        shadow = ShadowForRectangle(params, mAccessor);
      }
    } catch (const std::exception& e) {
      GetLog()->Write(u"Text producer: \"" + pictureName + u"\" failed: " + UTF8ToWide(e.what()));
    }
    // Freed only now, since the shadow is made from it. The callback then gets a null picture and
    // an empty name.
    if (release) FreeAndNil(picture);

    Enter();
    task->Picture = picture;
    task->Shadow = shadow;
    Leave();
    if (mPostBox != nullptr) mPostBox->Post(0, task);  // the box gives the worker's reference back
    else task->Free();
  }
}

void TAsynTextProducer::Deliver(TObject*& object) {
  auto* task = dynamic_cast<TImageTask*>(object);
  if (task == nullptr) return;
  Enter();
  // Searches the taken part alone. A task is missing there when the list was cleared before its
  // message arrived.
  auto it = std::find(mTasks.begin(), mTasks.begin() + mTaken, task);
  const bool found = it != mTasks.begin() + mTaken;
  if (found) {
    mTasks.erase(it);
    // Keeps the border between taken and waiting tasks in place: two taken of five become one of
    // four.
    --mTaken;
  }
  TImage* picture = nullptr;
  TShadow* shadow = nullptr;
  TImageTaskCallback callback;
  if (found && task->State != 2 && task->Callback) {
    // Taken out of the task, so that its Dispose does not free what the receiver now owns.
    picture = std::exchange(task->Picture, nullptr);
    shadow = std::exchange(task->Shadow, nullptr);
    callback = task->Callback;
  }
  Leave();
  if (!found) {
    GetLog()->Write("Text/Shadow task not found in TaskList");
    return;
  }
  // Called outside the lock, so the receiver may add or cancel tasks. The list's reference keeps
  // the task alive until the line below.
  if (callback) callback(picture ? task->PictureName : std::u16string(), picture, shadow);
  task->Free();  // the list's reference
}

// These three wrappers accept a null producer, so a caller without one need not test for it.
void AddTextTask(TAsynTextProducer* producer, const std::u16string& key, const std::u16string& pictureName,
                 bool releasePicture, const std::u16string& shadowDescription, TImageTaskCallback callback) {
  if (producer != nullptr) producer->AddTask(key, pictureName, releasePicture, shadowDescription, std::move(callback));
}

void CancelTextTasks(TAsynTextProducer* producer, const std::u16string& key) {
  if (producer != nullptr) producer->CancelTasks(key);
}

void StopTextProducer(TAsynTextProducer* producer) {
  if (producer != nullptr) producer->Stop();
}

}  // namespace slm
