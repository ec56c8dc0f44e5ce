// What the editor's preview pane plays: a preview source hands out a playable document, its length
// and a play position shared with the rest of the editor. TProjectPreview follows the open project
// and its timeline position; TFilePreview shows one picture, video or sound file as a one-slide
// show; TAsyncPreviewCreator builds such file previews on a worker thread so that browsing files
// stays responsive. Main thread, except the creator's worker.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "document/preview/SlmProjectUtils.h"
#include "foundation/app/kvEvents.h"
#include "foundation/app/kvMonitors.h"

namespace slm {

class TAppPostBox;
class TIniFile;
class TSlmProject;

class TSlmPreviewSource : public TEventHandler {
 public:
  // Nothing when both are unchanged; else stores them and calls OnPositionChanged.
  virtual void SetPosition(int32_t ms, bool following);
  virtual bool HasShow() = 0;
  virtual int32_t GetLength() = 0;
  // A new document (one reference for the caller), or nil.
  virtual TIniFile* GetDocument(bool forPlayback) = 0;

  int32_t Position = 0;
  bool Following = false;  // the position is being driven by the user
  std::function<void(TSlmPreviewSource* sender, bool following)> OnPositionChanged;
  std::function<void(TSlmPreviewSource* sender)> OnChanged;

 protected:
  ~TSlmPreviewSource() override = default;
};

class TFilePreview : public TSlmPreviewSource {
 public:
  void Dispose() override;
  // No file, position 0, no document.
  void Clear();
  // Builds the preview here; OnChanged when a document was there before or one was made. True
  // when one was made.
  bool SetFile(const std::u16string& fileName, uint32_t colour);
  // Takes a built preview (its document, or a copy of it without takeDocument); true when the
  // record had a document.
  bool SetPrepared(const std::u16string& fileName, TFilePreviewInfo& info, bool takeDocument);
  bool HasShow() override { return Info.Document != nullptr; }
  int32_t GetLength() override { return Info.Duration; }
  // None for playing a sound file (it plays in the file list); a copy for display or of an
  // animated picture; else the file's preview built anew on black.
  TIniFile* GetDocument(bool forPlayback) override;

  std::u16string FileName;
  TFilePreviewInfo Info;  // owns its document

 protected:
  ~TFilePreview() override = default;
};

class TProjectPreview : public TSlmPreviewSource {
 public:
  // Follows the active project and its shared time position.
  TProjectPreview();
  void HandleEvent(TObject* sender, int32_t kind, void* data) override;
  // Moves the project's shared time position (which comes back as a project event).
  void SetPosition(int32_t ms, bool following) override;
  // A project with slides whose last slide ends after 0 ms.
  bool HasShow() override;
  int32_t GetLength() override;
  // A copy of the project's document that plays straight through once (Algorithms of the unit).
  TIniFile* GetDocument(bool forPlayback) override;

  TSlmProject* Project = nullptr;  // the active project, not held
  int32_t Nesting = 0;             // the preview's own slide selection is under way

 protected:
  ~TProjectPreview() override = default;
};

// The document prepared for previewing: played once, no pause at slide ends, on when inactive.
void PrepareDocumentForPreview(TIniFile* document);

// The code of a finished preview on its way to the main thread.
constexpr int32_t kPreviewReady = 123;

class TAsyncPreviewCreator : public TActiveMonitor {
 public:
  // Its post box on the application's postman, then the worker.
  TAsyncPreviewCreator();
  void Dispose() override;
  // False for an empty name or a file that does not exist (the previous request stays).
  bool Request(const std::u16string& fileName);
  void Cancel();
  // The inherited terminate, then the post box closes.
  void Terminate() override;

  // Main thread; the handler may take the document over by clearing it in the record.
  std::function<void(const std::u16string& fileName, TFilePreviewInfo& info)> OnPreviewReady;

  // Under the monitor.
  std::u16string Requested;
  std::u16string Working;

 protected:
  ~TAsyncPreviewCreator() override = default;

 private:
  void Execute();
  void Deliver(TObject* result);

  TAppPostBox* mPostBox = nullptr;
  uint32_t mRequestSerial = 0;  // under the monitor: every Request counts
};

}  // namespace slm
