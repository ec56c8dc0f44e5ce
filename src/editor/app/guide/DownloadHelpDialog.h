// The user guide's download window and its download thread. The thread fetches the index document
// over https, finds the guide of the program's version (the section) and the interface language
// (the key), asks the window for the target (message 1025, the save dialog), downloads the guide
// with its progress shown, saves it and opens it through the desktop's allow-list; the end
// callback then gets the run's result code and the window message 1024. Download, cancel and
// closing each end the process (EndProcess).
//
// The guide is kept only as what it must be: a PDF file (its name from the index cleaned of
// folders and characters a file name cannot hold, the target given the ".pdf" extension, the data
// beginning like a PDF document). Main thread only, but for the thread's own work.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/app/kxThreads2.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/vclForms.h"

namespace slm {

class TFrameButton;
class TFrameCaption;
class TFramePanel;
class TFrameProgressBar;
class TCustomTimer;
class TEventHandler;
class TStream;

// The result codes of a download run.
constexpr int32_t kGuideIndexNotDownloaded = 0;
constexpr int32_t kGuideIndexUnreadable = 1;
constexpr int32_t kGuideNotListed = 2;  // no guide for the version and language, or no size
constexpr int32_t kGuideSaveCancelled = 3;
constexpr int32_t kGuideNotDownloaded = 4;
constexpr int32_t kGuideNotSaved = 5;  // saving or opening failed
constexpr int32_t kGuideOpened = 6;

// The window messages of the run: posted at the end, and sent with the guide's name to ask for
// the target.
constexpr platform::UINT kGuideDownloadEndedMessage = 1024;
constexpr platform::UINT kGuideAskTargetMessage = 1025;

using TUserGuideDoneCallback = std::function<void(int32_t result)>;

// One text carried between the thread and the window: the guide's file name there, the chosen
// target (empty: cancelled) back.
class TStringObject : public TRefObject {
 public:
  std::u16string Text;

 protected:
  ~TStringObject() override = default;
};

// The file name a guide is saved under: the last part of the index's name, without control
// characters, characters that a file name cannot hold (: ? " \ / | * > <) and leading dots; empty
// when that is not a ".pdf" name (any case) of at most 200 characters.
std::u16string CleanGuideFileName(const std::u16string& name);
// The save dialog's filter for the file name: "*" + extension + "|*" + extension + "|*.*|*.*"
// (the extension with its point; a bare "*" without one); defaultExt the extension without point.
std::u16string GuideDialogFilter(const std::u16string& fileName, std::u16string& defaultExt);
// A target the user chose, with ".pdf" appended unless it ends so (any case).
std::u16string WithPdfExtension(const std::u16string& target);
// The data begins like a PDF document: "%PDF-" within its first 1024 bytes.
bool LooksLikePdf(TStream* data);

class TInetThread : public TThread {
 public:
  TInetThread() = default;

  HWND Window = nullptr;  // gets messages 1025 (sent) and 1024 (posted)
  std::string IndexAddress;
  std::u16string Section;
  std::u16string Key;
  TUserGuideDoneCallback OnDone;

  // After each block of the guide: the received count for the progress timer. Continues unless
  // the thread was asked to end.
  bool OnProgress(double received);
  int64_t Received() const { return mReceived.load(std::memory_order_acquire); }
  int64_t Total() const { return mTotal.load(std::memory_order_acquire); }
  // -1 until the run has ended.
  int32_t Result() const { return mResult.load(std::memory_order_acquire); }
  // Held while the guide is written and opened and while the end callback runs: the process
  // ends only outside it, so that no half-written guide or half-started opener is left.
  std::mutex& SaveLock() { return mSaveLock; }

 protected:
  ~TInetThread() override = default;
  void Execute() override;

 private:
  int32_t Run();

  std::atomic<int64_t> mReceived{0};
  std::atomic<int64_t> mTotal{0};
  std::atomic<int32_t> mResult{-1};
  std::mutex mSaveLock;
};

class TDownloadHelpForm : public TVclForm {
 public:
  // The designed window (FormCreate): client 385 x 150 design pixels, single border with system
  // menu and minimise button, centred on the primary screen, its own taskbar button; the status
  // and progress texts, the progress bar and the Cancel button on the bottom panel. The start
  // timer runs (200 ms).
  TDownloadHelpForm();
  // Ends the timers; a running thread is asked to end and waited for (sent messages are answered
  // meanwhile, the target question as cancelled).
  void Dispose() override;
  // Closing the window ends the process; the window stays where EndProcess returns (tests).
  void CloseQuery(uint8_t& answer) override;

  // The steps of the run, also for tests.
  void StartTimerTimer();
  void ProgressTimerTimer();
  void CancelButtonClick();
  // Message 1025: the text object's guide name becomes the chosen target, or empty.
  void AskTargetFile(TStringObject* name);
  // Message 1024.
  void DownloadEnded();

  std::string IndexAddress;
  std::u16string Section;  // the program's version text
  std::u16string Key;      // the interface language's name
  TUserGuideDoneCallback OnDone;
  // Ends the process (exit code 0); empty does nothing. Runs under the thread's save lock.
  std::function<void()> EndProcess;
  // The save question (tests): fileName in, the chosen name out; true for OK. Empty: the save
  // dialog of the dialog hooks, asking before it overwrites.
  std::function<bool(std::u16string& fileName, const std::u16string& defaultExt, const std::u16string& filter)>
      SaveDialog;

  TFrameCaption* Label2 = nullptr;  // byte counts
  TFrameCaption* Label3 = nullptr;  // status
  TFrameCaption* Label4 = nullptr;  // progress heading
  TFrameProgressBar* ProgressBar1 = nullptr;
  TFramePanel* Panel1 = nullptr;
  TFrameButton* CancelButton = nullptr;
  TCustomTimer* StartTimer() const { return mStartTimer; }
  TCustomTimer* ProgressTimer() const { return mProgressTimer; }
  TInetThread* DownloadThread() const { return mThread; }
  // The window that receives the thread's messages.
  HWND MessageWindow() const { return mMessageWindow; }
  int32_t ProgressTag() const { return mProgressTag; }

 protected:
  ~TDownloadHelpForm() override = default;

 private:
  void FormCreate();
  void Layout();
  int32_t Scale(int32_t designPixels) const;
  bool RunSaveDialog(std::u16string& fileName, const std::u16string& defaultExt, const std::u16string& filter);
  void EndDownloadProcess();

  TFramePanel* mBackground = nullptr;
  TEventHandler* mClicks = nullptr;
  TCustomTimer* mStartTimer = nullptr;
  TCustomTimer* mProgressTimer = nullptr;
  TInetThread* mThread = nullptr;
  HWND mMessageWindow = nullptr;
  int32_t mProgressTag = 0;
  bool mClosing = false;
  double mScale = 1.0;
};

}  // namespace slm
