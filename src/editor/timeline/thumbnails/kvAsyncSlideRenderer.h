// TAsyncSlideRenderer: a monitor with one worker thread that renders slide thumbnails (or scales a
// slide's picture) one job at a time and hands each result to the main thread through a post box.
// The worker never touches the project: the sections of a job are copied on the main thread, at
// StartJob and when a slide asks for another section. TFileListTag is the list of picture files a
// thumbnail was made from; TGetSectionInfo a worker's request for a project section.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/timeline/thumbnails/SlideRenderer.h"
#include "foundation/app/kvMonitors.h"
#include "foundation/core/kvHashUtils.h"

namespace slm {

class TAppPostBox;
class TImage;
class TIniList;
class TSlmProject;

// At most this many renderers work for one list: thumbnails draw on at most two threads.
constexpr int32_t kMaxSlideRenderers = 2;

// The picture files below a slide section: the "ImageName" of every "image" object, upper-cased
// UTF-8, each once.
class TFileListTag : public TRefObject {
 public:
  // Nil gives an empty list.
  explicit TFileListTag(TIniList* sections);
  // Case-insensitive, as the names were stored.
  bool Contains(const std::u16string& fileName) const;
  int32_t Count() const { return mCount; }

 protected:
  ~TFileListTag() override = default;

 private:
  TIntHashList mNames;
  int32_t mCount = 0;
};

// A worker's request for a project section; the main thread fills in a copy (nil when missing).
class TGetSectionInfo : public TRefObject {
 public:
  explicit TGetSectionInfo(std::u16string name) : Name(std::move(name)) {}
  void Dispose() override;
  std::u16string Name;
  TIniList* Section = nullptr;  // owned until taken

 protected:
  ~TGetSectionInfo() override = default;
};

// The one job of a renderer; its sections are copies it owns.
struct TSlideMessage {
  std::string Key;
  std::u16string FileName;  // not empty for a picture-only job
  bool Pending = false;
  int32_t SlideIndex = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  TIniList* Main = nullptr;
  TIniList* Slide = nullptr;
  TIniList* Times = nullptr;
  int32_t TransitionIn = 0;   // into this slide, ms
  int32_t TransitionOut = 0;  // into the next one, ms
  // Frees the sections and empties every field.
  void Clear();
};

class TAsyncSlideRenderer : public TActiveMonitor {
 public:
  // Messages of the post box.
  static constexpr int32_t kMessageResult = 1;
  static constexpr int32_t kMessageSection = 2;
  // A slide still loading after this many attempts gives no thumbnail.
  static constexpr int32_t kMaxRenderAttempts = 300;

  // The owner's callback on the main thread: the job's key and its picture (nil when the job
  // failed). The renderer releases what the variable holds afterwards: keep the picture with a
  // reference of your own, or take the renderer's by setting the variable to nil.
  using TDoneCallback = std::function<void(TAsyncSlideRenderer* renderer, const std::string& key, TImage*& picture)>;
  // Makes the worker's slide renderer, on the worker's thread.
  using TRendererCreator = std::function<TSlideRenderer*(TSectionCallback sections)>;

  // Starts the worker at once. The project is not held; a creator replaces the real renderer.
  explicit TAsyncSlideRenderer(TSlmProject* project, TRendererCreator creator = nullptr);
  void Dispose() override;

  // Main thread. Refused while a job is pending or the worker does not run, and when the slide's
  // sections (or, picture-only, its "Picture") are missing. The key comes back with the result:
  // "pic:" + file or "slide:" + key is what the picture is named.
  bool StartJob(const std::string& key, int32_t slideIndex, bool pictureOnly, int32_t width, int32_t height);
  bool IsBusy();
  // Terminates and waits for the worker.
  void Stop();
  // Also closes the post box: results still on their way are dropped.
  void Terminate() override;
  // Main thread, between jobs.
  void SetProject(TSlmProject* project);
  TSlmProject* Project() const { return mProject; }

  TDoneCallback OnDone;
  // Attempts at a slide that keeps loading, and the pause between two.
  int32_t MaxRenderAttempts = kMaxRenderAttempts;
  uint32_t RetryPauseMs = 10;

 protected:
  ~TAsyncSlideRenderer() override = default;

 private:
  void Execute();
  TImage* RunPictureJob(const TSlideMessage& job);
  TImage* RunSlideJob(TSlideRenderer* renderer, TSlideMessage& job);
  // Worker: sends the result and waits until the main thread has handled it.
  void Deliver(const std::string& key, TImage* picture);
  // Worker: a copy of the project section through the main thread (kept until the job ends).
  TIniList* RequestSection(const std::u16string& name);
  // Main thread.
  void HandleMessage(int32_t messageId, TObject*& object);
  TIniList* ProjectSection(const std::u16string& name);

  TSlmProject* mProject;
  TRendererCreator mCreator;
  TAppPostBox* mPostBox = nullptr;
  TSlideMessage mMessage;              // under the monitor
  std::vector<TIniList*> mBorrowed;    // worker only: sections asked for during the job
};

}  // namespace slm
