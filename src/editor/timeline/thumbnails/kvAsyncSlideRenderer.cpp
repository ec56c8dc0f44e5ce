/*
 * Turns one slide or picture file at a time into a scaled image on a worker thread and passes it
 * to a callback on the main thread. StartJob copies what the job needs out of the project into
 * mMessage under the monitor; Execute picks it up, works with the monitor released and sends the
 * picture through the post box. The job stays pending until its result is handled or dropped, so a
 * second one is refused until then. While a slide is being drawn, the worker may ask for more
 * project sections through the same post box, and HandleMessage answers with clones.
 */
#include "editor/timeline/thumbnails/kvAsyncSlideRenderer.h"

#include <chrono>
#include <exception>
#include <thread>

#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/app/kvAppPostman.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kxWideStrUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/geometry/SysImageUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

// TFileListTag stores and looks up names through this one function; folding them differently in
// the two places would make stored files unfindable.
std::string FileKey(const std::u16string& fileName) { return WideToUTF8(UpperCaseW(fileName)); }

// A finished job on its way to the main thread; a picture nobody took goes with it.
class TSlideResult : public TRefObject {
 public:
  void Dispose() override {
    ReleaseImageRef(Picture);
    TRefObject::Dispose();
  }
  std::string Key;
  TImage* Picture = nullptr;

 protected:
  ~TSlideResult() override = default;
};

// "Slide" + n of the project (from 1); nil beyond its slides.
TIniList* ProjectSlideSection(TSlmProject* project, int32_t index) {
  // The index counts from 0, so "Slide3" is index 2.
  TSlide* slide = index >= 0 ? project->GetSlides()->GetItem(index) : nullptr;
  return slide != nullptr ? slide->GetSection() : nullptr;
}

}  // namespace

// --- TFileListTag ---------------------------------------------------------------------------------

TFileListTag::TFileListTag(TIniList* sections) {
  // Init comes before the nil check, so that Contains can search the list of a nil section too.
  mNames.Init();
  if (sections == nullptr) return;
  WalkObjects(sections, false, [this](TIniObject* object) {
    if (!IsObjectOfClass(object, u"image")) return;
    const std::u16string name = KeyText(object, u"ImageName");
    if (name.empty()) return;
    const std::string key = FileKey(name);
    // "a.png" and "A.PNG" give the same key and count once.
    if (mNames.IndexOf(key) < 0) {
      mNames.SetValue(key, 1);
      ++mCount;
    }
  });
}

bool TFileListTag::Contains(const std::u16string& fileName) const { return mNames.IndexOf(FileKey(fileName)) >= 0; }

// --- TGetSectionInfo ------------------------------------------------------------------------------

void TGetSectionInfo::Dispose() {
  // RequestSection sets Section to nil when it takes the clone, so only an unclaimed one is freed
  // here.
  FreeAndNil(Section);
  TRefObject::Dispose();
}

void TSlideMessage::Clear() {
  // The sections must go before the assignment below overwrites their pointers. A plain copy of
  // the struct shares them, so only one copy may ever be cleared.
  FreeAndNil(Main);
  FreeAndNil(Slide);
  FreeAndNil(Times);
  *this = TSlideMessage{};
}

// --- TAsyncSlideRenderer --------------------------------------------------------------------------

TAsyncSlideRenderer::TAsyncSlideRenderer(TSlmProject* project, TRendererCreator creator)
    : mProject(project), mCreator(std::move(creator)) {
  // Without a postman mPostBox stays nil; jobs then still end, but OnDone is not called.
  if (TAppPostman* postman = AppPostman())
    mPostBox = postman->CreatePostBox([this](int32_t id, TObject*& object) { HandleMessage(id, object); });
  // The worker starts last, because Execute uses the project, the creator and the post box set up
  // above.
  Start(false, [this] { Execute(); });
}

void TAsyncSlideRenderer::Dispose() {
  // The worker sends through the post box and reads mMessage, so it must have ended before either
  // is freed.
  Stop();
  FreeAndNil(mPostBox);
  mMessage.Clear();
  TActiveMonitor::Dispose();
}

void TAsyncSlideRenderer::Terminate() {
  TActiveMonitor::Terminate();
  // Closing comes before Stop waits: the worker may be inside Send, waiting for the main thread,
  // which would itself be waiting for the worker.
  if (mPostBox != nullptr) mPostBox->Close();
}

void TAsyncSlideRenderer::Stop() {
  Terminate();
  WaitFor();
}

bool TAsyncSlideRenderer::IsBusy() {
  Enter();
  // Pending covers drawing and delivery as well, and is already false when OnDone is called.
  const bool busy = mMessage.Pending;
  Leave();
  return busy;
}

void TAsyncSlideRenderer::SetProject(TSlmProject* project) {
  Enter();
  mProject = project;
  Leave();
}

TIniList* TAsyncSlideRenderer::ProjectSection(const std::u16string& name) {
  if (mProject == nullptr) return nullptr;
  // "Slide12" gives number 12 and so index 11. "Slide" alone, or a tail that is no number from 1
  // up, is looked up in the ini file like other names.
  if (name.size() > 5 && SameTextW(name.substr(0, 5), u"Slide")) {
    const int32_t number = StrToIntDefW(name.substr(5), 0);
    if (number >= 1) return ProjectSlideSection(mProject, number - 1);
  }
  return mProject->GetIniFile()->FindSection(name);
}

bool TAsyncSlideRenderer::StartJob(const std::string& key, int32_t slideIndex, bool pictureOnly, int32_t width,
                                   int32_t height) {
  Enter();
  // Leaves the monitor on every return path below.
  struct TLeave {
    TMonitor* Monitor;
    ~TLeave() { Monitor->Leave(); }
  } leave{this};
  if (mMessage.Pending || State() != kStateRunning || Terminated() || mProject == nullptr) return false;
  TSlideMessage job;
  if (pictureOnly) {
    job.FileName = KeyText(ProjectSlideSection(mProject, slideIndex), u"Picture");
    if (job.FileName.empty()) return false;
  } else {
    TIniList* main = mProject->GetIniFile()->FindSection(u"Main");
    TIniList* slide = ProjectSlideSection(mProject, slideIndex);
    // Checked before anything is cloned: TSlideMessage has no destructor, so a refusal after Clone
    // would leak the copies.
    if (main == nullptr || slide == nullptr) return false;
    job.Main = main->Clone();
    job.Slide = slide->Clone();
    // The project's own "Times" lags behind edits: the times are written as a show would get them.
    job.Times = New<TIniSection>();
    WriteProjectTimes(job.Times, mProject);
    TSlides* slides = mProject->GetSlides();
    job.TransitionIn = slides->GetTransitionDuration(slideIndex, true);
    // The way out of a slide is the way into the next: with 5 slides, index 3 takes the duration
    // of index 4, and index 4 gets 0.
    job.TransitionOut = slideIndex + 1 < slides->GetCount() ? slides->GetTransitionDuration(slideIndex + 1, true) : 0;
  }
  job.Key = key;
  job.SlideIndex = slideIndex;
  job.Width = width;
  job.Height = height;
  job.Pending = true;
  mMessage.Clear();
  // The copy hands the section pointers to mMessage, which owns them from here on.
  mMessage = job;
  return true;
}

void TAsyncSlideRenderer::Execute() {
  // Made and freed here: the drawer's context belongs to this thread.
  TRef<TSlideRenderer> renderer;
  // The monitor is held at the top of each pass and given up for the work itself.
  Enter();
  for (;;) {
    while (!Terminated() && !mMessage.Pending) Wait();
    // A job that is pending but not begun is dropped on termination; the Clear after the loop
    // frees it.
    if (Terminated()) break;
    // The sections pass to the worker; the message keeps the rest until the result is handled.
    TSlideMessage job = mMessage;
    mMessage.Main = mMessage.Slide = mMessage.Times = nullptr;
    // The main thread must be able to enter the monitor while the worker draws, and HandleMessage
    // enters it while Deliver waits.
    Leave();
    TImage* picture = nullptr;
    try {
      if (!job.FileName.empty()) {
        picture = RunPictureJob(job);
      } else {
        SLM_ASSERT(job.Main != nullptr && job.Slide != nullptr && job.Times != nullptr, "Assertion failure");
        // Made at the first slide job and reused by later ones; picture-only jobs need none.
        if (!renderer)
          renderer = TRef<TSlideRenderer>::Adopt(
              mCreator ? mCreator([this](const std::u16string& name) { return RequestSection(name); })
                       : New<TSlideRenderer>([this](const std::u16string& name) { return RequestSection(name); }));
        picture = RunSlideJob(renderer.Get(), job);
      }
    } catch (const std::exception&) {
      // A slide that cannot be read or drawn gives no thumbnail; the renderer goes on.
      ReleaseImageRef(picture);
    }
    // Copied first, since Clear empties the key.
    const std::string key = job.Key;
    // Frees the sections only if the job failed before RunSlideJob passed them on.
    job.Clear();
    for (TIniList*& section : mBorrowed) FreeAndNil(section);
    mBorrowed.clear();
    // Failed jobs are delivered too, with a nil picture; otherwise Pending would stay set and
    // StartJob would refuse all later jobs.
    Deliver(key, picture);
    Enter();
  }
  mMessage.Clear();
  Leave();
  renderer.Reset();
}

TImage* TAsyncSlideRenderer::RunPictureJob(const TSlideMessage& job) {
  TImage* image = LoadImageFile(job.FileName);
  if (image == nullptr) return nullptr;
  return ScaleImageToBox(image, true, job.Width, u"pic:" + job.FileName, false, job.Height);
}

TImage* TAsyncSlideRenderer::RunSlideJob(TSlideRenderer* renderer, TSlideMessage& job) {
  TIniList* main = job.Main;
  TIniList* slide = job.Slide;
  TIniList* times = job.Times;
  // The renderer takes the sections over.
  job.Main = job.Slide = job.Times = nullptr;
  // Read before Prepare, which takes the slide section over.
  TRef<TFileListTag> files = MakeRef<TFileListTag>(slide);
  const TPoint size = renderer->Prepare(slide, main, job.Width, job.Height, job.TransitionIn, job.TransitionOut,
                                        job.SlideIndex, true, times);
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  TRef<TSysBitmap> surface = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(size.X, size.Y, FormatR8G8B8));
  // A slide whose resources never finish loading is given up after a bounded number of attempts:
  // it gets no thumbnail, and the next job is not held up behind it.
  bool complete = false;
  // With the defaults the pauses alone add up to 300 * 10 ms = 3 s, so termination is checked in
  // each pass to keep Stop from waiting that long.
  for (int32_t attempt = 0; attempt < MaxRenderAttempts && !Terminated(); ++attempt) {
    complete = renderer->RenderStep(surface.Get());
    if (complete || Terminated()) break;
    if (RetryPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(RetryPauseMs));
  }
  if (!complete || Terminated()) return nullptr;
  TImage* picture = ImageFromBitmap(surface.Detach(), true, u"slide:" + UTF8ToWide(job.Key));
  // The tag travels with the picture, so its holder can ask through Contains whether the thumbnail
  // used a given file.
  if (picture != nullptr) picture->GetTags()->Add(files.Detach());
  return picture;
}

void TAsyncSlideRenderer::Deliver(const std::string& key, TImage* picture) {
  TRef<TSlideResult> result = MakeRef<TSlideResult>();
  result->Key = key;
  result->Picture = picture;
  bool handled = false;
  if (mPostBox != nullptr && !Terminated()) {
    result->AddRef();
    handled = mPostBox->Send(kMessageResult, result.Get());
  }
  // Nobody on the main thread took the result (closing down): the job still ends.
  if (!handled) {
    Enter();
    mMessage.Clear();
    Leave();
  }
}

TIniList* TAsyncSlideRenderer::RequestSection(const std::u16string& name) {
  if (mPostBox == nullptr || Terminated()) return nullptr;
  TRef<TGetSectionInfo> info = MakeRef<TGetSectionInfo>(name);
  // A second reference goes with the message, so that info is still alive when Section is read
  // after Send.
  info->AddRef();
  if (!mPostBox->Send(kMessageSection, info.Get())) return nullptr;
  TIniList* section = info->Section;
  info->Section = nullptr;
  // The caller does not take the section over; Execute frees it when the job is done.
  if (section != nullptr) mBorrowed.push_back(section);
  return section;
}

void TAsyncSlideRenderer::HandleMessage(int32_t messageId, TObject*& object) {
  if (messageId == kMessageSection) {
    auto* info = dynamic_cast<TGetSectionInfo*>(object);
    SLM_ASSERT(info != nullptr, "Unhandled Message");
    if (TIniList* section = ProjectSection(info->Name)) info->Section = section->Clone();
    return;
  }
  SLM_ASSERT(messageId == kMessageResult, "Unhandled Message");
  auto* result = dynamic_cast<TSlideResult*>(object);
  SLM_ASSERT(result != nullptr, "Unhandled Message");
  Enter();
  // Cleared before OnDone and with the monitor left again, so the callback can start the next job
  // at once.
  mMessage.Clear();
  Leave();
  if (OnDone) OnDone(this, result->Key, result->Picture);
  // Here, not when the worker lets the result go: the owner's reference is the only one left.
  ReleaseImageRef(result->Picture);
}

}  // namespace slm
