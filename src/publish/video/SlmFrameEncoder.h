// The encoder mode's window: a preview of the frames being encoded, a progress bar with elapsed and
// remaining time, Cancel and Close. It starts the encoding from the encoder string and, once the
// encoding program reports completion, finishes by kind: an upload to the video service, which
// ends with the video's address as a link (or says that the upload failed, and the file stays), a
// page around the video (HTML5), or the done mark; a preview encoding opens with the desktop. When
// the encoding program cannot start or ends before the video is complete, the window says so.
// Closing the window ends the process. Main thread only, but for the upload's two callbacks.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "publish/upload/VideoUploadDll.h"
#include "publish/video/SlmEncoderString.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFormServices;
class TFrameButton;
class TFrameMemo;
class TFrameProgressBar;
class TImage;
class TEncoderPreviewArea;

// Why an encoding failed.
enum class TEncodingFailure { None, NotStarted, EndedEarly };

// What the window asks of the encoding: the controller in the program, a double in tests.
class IEncodingControl {
 public:
  virtual ~IEncodingControl() = default;
  // Starts the encoding; a project that cannot be read starts nothing (and may throw).
  virtual void Encode(const TEncoderParams& params) = 0;
  virtual double GetProgress() = 0;   // percent
  virtual int32_t GetElapsed() = 0;   // ms of encoding
  virtual bool IsFinished() = 0;
  // The last rendered frame as a new image (the caller releases it), or nil.
  virtual TImage* GetPreview() = 0;
  virtual void Stop() = 0;
  virtual TEncodingFailure Failure() = 0;
  // The failure in the encoding program's own words, when it left any.
  virtual std::u16string FailureReason() { return std::u16string(); }
};

// The control over the encoder controller of the program.
std::unique_ptr<IEncodingControl> NewEncoderControl();

// Makes the control of one encoding; the publishing units fill it with the controller's.
using TEncodingControlFactory = std::function<std::unique_ptr<IEncodingControl>()>;
extern TEncodingControlFactory EncodingControlFactory;

// What the window asks of the upload: the video-service client in the program, a double in tests.
class IUploadControl {
 public:
  virtual ~IUploadControl() = default;
  // Opens the connection on the client's worker and asks it for the upload of the job.
  virtual void Start(const TEncoderParams& params, const std::u16string& password, const TUploadProgressEvent& onProgress) = 0;
  // Asks for the result (the worker drops a callback given while it is busy: asked again each tick).
  virtual void AskForResult(const TUploadDoneEvent& onDone) = 0;
  // Ends the client's worker; nothing is called after it returns.
  virtual void Stop() = 0;
};
std::unique_ptr<IUploadControl> NewUploadControl();
using TUploadControlFactory = std::function<std::unique_ptr<IUploadControl>()>;
extern TUploadControlFactory UploadControlFactory;

// Hours, minutes and seconds of the whole seconds, each of at least two digits, joined by ":"
// (65999 ms gives "00:01:05").
std::u16string FormatDuration(int64_t milliseconds);
// The time left at progress p (percent) after e ms: 0 while p <= 0.000001, else
// round((100 - p) x e / p), halves to even.
int64_t RemainingMs(double progress, int64_t elapsedMs);

class TSlmFrameEncoder : public TFrameDialogForm {
 public:
  TSlmFrameEncoder(TFrameControl* host, bool fitToHost);
  void Dispose() override;
  void CreateContent() override;
  void AfterResize() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void RefreshTick() override;

  // Reads the string, sets caption and output line, and starts the encoding and the ticks.
  void Start(const std::u16string& encoderString);
  // The video service's password, which never travels in the string (before Start).
  void SetServicePassword(const std::u16string& password) { mPassword = password; }
  // The upload's reports, on the client's worker thread: the progress (true cancels) and the
  // result address (empty when the upload gave none).
  bool UploadProgress(int64_t progress, int64_t speed, int64_t sent, int64_t total, int64_t timeToEnd);
  void UploadDone(const std::u16string& address);
  // One refresh tick (also for tests).
  void Tick();
  void CancelClick();
  void CloseClick();
  void OutputClick();
  // The host's question before the window closes: true once Close was confirmed.
  bool CloseQuery();

  // Seams (tests): the question of Cancel and Close (the index of the button chosen, -1 when the
  // box closed otherwise), and opening a file with the desktop. Empty: the frame message box and
  // the desktop's opener.
  std::function<int32_t(const std::u16string& text, const std::u16string& caption,
                        const std::u16string& first, const std::u16string& second)>
      AskHook;
  std::function<void(const std::u16string& file)> ShellOpenHook;

  const TEncoderParams& Params() const { return mParams; }
  bool IsPreview() const { return mParams.PreviewSeconds > 0; }
  bool Finished() const { return mFinished; }
  bool Cancelled() const { return mCancelled; }
  TEncodingFailure FailureShown() const { return mFailure; }
  IEncodingControl* Control() const { return mControl.get(); }
  TFrameCaption* OutputLine() const { return mOutputLine; }
  TFrameCaption* ProgressLabel() const { return mProgressLabel; }
  TFrameCaption* ElapsedCaption() const { return mElapsed; }
  TFrameCaption* RemainingCaption() const { return mRemaining; }
  TFrameProgressBar* ProgressBar() const { return mBar; }
  TFrameButton* CancelButton() const { return mCancel; }
  TFrameButton* CloseButton() const { return mClose; }
  TFrameMemo* CodeBox() const { return mCodeBox; }
  TEncoderPreviewArea* PreviewArea() const { return mPreview; }
  TFrameCaption* ResultLink() const { return mResultLink; }
  bool Uploading() const { return mUploader != nullptr && !mResultShown; }
  // The address the upload gave (empty before, or when it gave none).
  const std::u16string& UploadedAddress() const { return mUploaded; }
  bool DoneMarkShown() const;
  // The page's values and sections.
  std::u16string GetTemplateValue(const std::u16string& name) const;
  bool IsTemplateSection(const std::u16string& name) const;
  // The page written for kind 4 (empty before).
  const std::u16string& PageFile() const { return mPageFile; }

 protected:
  ~TSlmFrameEncoder() override = default;

 private:
  // Close's question while the encoding runs; on yes the placement is kept and the encoding stopped.
  bool ConfirmClose();
  void Finish();
  void ShowFailure(TEncodingFailure failure);
  void ShowTimes(int64_t elapsed, int64_t remaining);
  void SetBar(double percent);
  void EndButtons();
  void PlaceButtons();
  void WritePage();
  void StartUpload();
  void UploadTick();
  void ShowUploadResult(const std::u16string& address);
  bool Ask(const std::u16string& firstSection, const char16_t* firstKey, const std::u16string& secondSection,
           const char16_t* secondKey);
  void OpenWithDesktop(const std::u16string& file);

  TEncoderParams mParams;
  std::unique_ptr<IEncodingControl> mControl;
  bool mStarted = false;
  bool mFinished = false;
  bool mCancelled = false;
  bool mPreviewOpened = false;
  bool mClosing = false;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  TEncodingFailure mFailure = TEncodingFailure::None;
  int64_t mLastTimeUpdate = 0;
  int64_t mLastPreviewUpdate = 0;
  std::u16string mPageFile;
  // The upload: what the client's worker reports, under its lock.
  struct TUploadState {
    std::mutex Lock;
    bool Cancelled = false;
    int64_t Progress = 0;
    int64_t TimeToEnd = 0;
    std::u16string Result;
    bool HasResult = false;
  };
  std::shared_ptr<TUploadState> mUpload = std::make_shared<TUploadState>();
  std::unique_ptr<IUploadControl> mUploader;
  std::u16string mPassword;
  std::u16string mUploaded;
  bool mResultShown = false;

  TEncoderPreviewArea* mPreview = nullptr;
  TFramePanel* mSeparator = nullptr;
  TFrameCaption* mOutputLine = nullptr;
  TFrameCaption* mResultLink = nullptr;
  TFrameCaption* mProgressLabel = nullptr;
  TFrameProgressBar* mBar = nullptr;
  TFrameCaption* mElapsed = nullptr;
  TFrameCaption* mRemaining = nullptr;
  TFramePanel* mHelpPanel = nullptr;
  TFrameCaption* mHelpCaption = nullptr;
  TFrameMemo* mCodeBox = nullptr;
  TFrameButton* mCancel = nullptr;
  TFrameButton* mClose = nullptr;
};

// The placement file "encoderprogress.ini" in the user's data folder: "FormPlacement" of section
// "EncoderProgress". Load applies it with a default of 800 x 600 design pixels.
std::u16string EncoderPlacementFile();
void LoadEncoderPlacement(TFormServices* services);
void SaveEncoderPlacement(TFormServices* services);

// The encoder mode: the window as the application's main form, placed, shown and started. Nil
// without a host-form factory.
TSlmFrameEncoder* RunEncoderMode(const std::u16string& encoderString);
// Fills the program block's "-encoder" hook with RunEncoderMode and the encoding factory with the
// encoder controller.
void InstallEncoderMode();

}  // namespace slm
