/*
 * Downloads the user guide on a worker thread while a small window shows progress and answers the
 * worker's one question. A one-shot timer copies the window's settings into the thread and starts
 * it; the worker reads the index, sends the window a message that blocks until a target is chosen,
 * then downloads, checks, saves and opens the guide. Received and total byte counts cross over as
 * atomics that a second timer polls. The thread's save lock orders the worker's final steps
 * against the end of the process, so whoever holds it must not wait for the other side.
 */
#include "editor/app/guide/DownloadHelpDialog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "document/options/SlmLanguage.h"
#include "editor/controls/forms/ExplorerTreeMac.h"
#include "foundation/app/kvEvents.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/app/kxLog.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/desktop/winShellOpen.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace p = platform;

namespace {

// The designed window, in design pixels.
constexpr int32_t kGuideClientWidth = 385;
constexpr int32_t kGuideClientHeight = 150;
constexpr int32_t kGuidePreVistaExtraHeight = 8;
constexpr int32_t kGuideLabelLeft = 16;
constexpr int32_t kGuideLabel3Top = 21;
constexpr int32_t kGuideLabel4Top = 53;
constexpr int32_t kGuideBarTop = 72;
constexpr int32_t kGuideBarWidth = 353;
constexpr int32_t kGuideBarHeight = 17;
constexpr int32_t kGuidePanelHeight = 41;
constexpr int32_t kGuideCancelLeft = 280;
constexpr int32_t kGuideCancelTop = 8;
constexpr int32_t kGuideCancelWidth = 89;
constexpr int32_t kGuideCancelHeight = 25;
constexpr uint32_t kGuideStartDelayMs = 200;
constexpr uint32_t kGuideProgressPeriodMs = 300;
constexpr TArgbColor kGuideWhite = 0xFFFFFFFF;
// The index is a small document: more than this is no index.
constexpr TDownloadOptions kGuideIndexDownload{1024 * 1024, true};
// Counted in UTF-16 units, extension included, and compared after cleaning, so a longer listed
// path can still yield an accepted name.
constexpr size_t kGuideMaxGuideName = 200;
constexpr int64_t kGuidePdfMarkWindow = 1024;
constexpr char16_t kGuideMessageWindowClass[] = u"TDownloadHelpMessages";
// How long Dispose answers the thread's messages while it waits for the thread to end.
constexpr auto kGuideDisposeWait = std::chrono::milliseconds(3000);

std::u16string GuideFormText(const char16_t* key, const char16_t* def) { return GetLangText(u"DownloadHelpForm", key, def); }

// Looks at the last extension alone: "Guide.PDF" passes, "guide.pdf.exe" does not.
bool IsGuidePdfName(const std::u16string& name) { return LowerCaseW(ExtractFileExtW(name)) == u".pdf"; }

// Makes a message-only window, registering its class on the first call only. The class procedure
// handles nothing itself; the form's constructor hooks the window for the two download messages.
// The result is null when creation fails.
HWND MakeGuideMessageWindow() {
  p::WNDCLASS existing;
  if (!p::GetClassInfo(kGuideMessageWindowClass, existing)) {
    p::WNDCLASS wc;
    wc.ClassName = kGuideMessageWindowClass;
    wc.WndProc = p::MakeWndProc(
        [](HWND window, p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
          return p::DefWindowProc(window, message, wParam, lParam);
        });
    p::RegisterClass(wc);
  }
  return p::CreateWindowEx(0, kGuideMessageWindowClass, u"", 0, 0, 0, 0, 0, p::HWND_MESSAGE, 0, nullptr);
}

// A caption draws alike in both states: a disabled label takes the system's grey text colour.
void SetGuideLabelEnabled(TFrameCaption* label, bool enabled) {
  label->SetEnabled(enabled);
  if (enabled) {
    label->SetFontInherit(label->Font, 15);
    return;
  }
  const uint32_t grey = p::GetSysColor(p::COLOR_GRAYTEXT);
  label->SetFontColor(TRgbColor{static_cast<uint8_t>(grey >> 16), static_cast<uint8_t>(grey >> 8), static_cast<uint8_t>(grey)});
}

// Keeps a bare pointer that does not hold the form alive; the form creates the handler and
// releases it in its own Dispose.
class TGuideCancelClick : public TEventHandler {
 public:
  explicit TGuideCancelClick(TDownloadHelpForm* form) : mForm(form) {}
  void HandleEvent(TObject*, int32_t, void*) override { mForm->CancelButtonClick(); }

 protected:
  ~TGuideCancelClick() override = default;

 private:
  TDownloadHelpForm* mForm;
};

}  // namespace

// Turns the name from the index into a plain local file name, or into an empty one that Run
// reports as not listed. For example "v3/ .Guide.pdf " loses its folder, then the leading blank
// and dot, then the trailing blank, leaving "Guide.pdf".
std::u16string CleanGuideFileName(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"/\\");
  std::u16string text = slash == std::u16string::npos ? name : name.substr(slash + 1);
  std::erase_if(text, [](char16_t c) { return c < 0x20 || c == 0x7F; });
  text = MakeFileNameSafe(text);
  // A leading dot would hide the file; blanks at either end are easily overlooked.
  const size_t first = text.find_first_not_of(u". ");
  text = first == std::u16string::npos ? std::u16string() : text.substr(first);
  while (!text.empty() && text.back() == u' ') text.pop_back();
  // Tested last because the steps above change both length and ending: a name with a trailing
  // blank has the ".pdf" extension only once the blank is gone, and a bare ".pdf" has by now
  // become "pdf" and fails.
  if (text.size() > kGuideMaxGuideName || !IsGuidePdfName(text) || text.size() <= 4) return {};
  return text;
}

// "Guide.pdf" gives the filter "*.pdf|*.pdf|*.*|*.*" and the default extension "pdf"; a name
// without an extension gives "*|*|*.*|*.*" and an empty default.
std::u16string GuideDialogFilter(const std::u16string& fileName, std::u16string& defaultExt) {
  const std::u16string extension = ExtractFileExtW(fileName);
  defaultExt = extension.empty() ? std::u16string() : extension.substr(1);
  return u"*" + extension + u"|*" + extension + u"|*.*|*.*";
}

// Another extension is kept, not replaced: "Guide.txt" becomes "Guide.txt.pdf".
std::u16string WithPdfExtension(const std::u16string& target) {
  return IsGuidePdfName(target) ? target : target + u".pdf";
}

// Searches for the mark instead of comparing at offset 0, so bytes in front of it are tolerated.
// The five bytes must lie wholly inside the window: a mark at offset 1019 is found, one at 1020 is
// not.
bool LooksLikePdf(TStream* data) {
  if (data == nullptr) return false;
  const int64_t keep = data->GetPosition();
  std::string head(static_cast<size_t>(std::min<int64_t>(data->GetSize(), kGuidePdfMarkWindow)), '\0');
  // Reads from the start wherever the stream stands; the caller's position is put back before
  // returning.
  data->SetPosition(0);
  const int32_t read =
      data->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(head.data()), head.size()), 0, static_cast<int32_t>(head.size()));
  data->SetPosition(keep);
  // A failed read with a negative count leaves an empty head, which counts as no PDF; a short read
  // keeps only the bytes that arrived.
  head.resize(static_cast<size_t>(std::max(read, 0)));
  return head.find("%PDF-") != std::string::npos;
}

// --- the download thread ---------------------------------------------------------------------------

bool TInetThread::OnProgress(double received) {
  mReceived.store(static_cast<int64_t>(received), std::memory_order_release);
  return !Terminated();
}

void TInetThread::Execute() {
  // Also the code reported after an exception, whichever step threw it, because the assignment
  // below happens only when Run returns normally.
  int32_t result = kGuideIndexNotDownloaded;
  try {
    result = Run();
  } catch (const std::exception& e) {
    // Nothing of the run may stay without its end: the callback and the window hear of it.
    LogWrite(std::string("TInetThread: the download failed: ") + e.what());
  }
  {
    // The callback runs on this worker thread, not on the main one. Run has released the same lock
    // by returning, which matters because a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> saving(mSaveLock);
    if (OnDone) OnDone(result);
  }
  // Stored before the message is posted, so that whoever handles the message already finds the
  // final code. Posting, unlike sending, does not make the worker wait for a window that may
  // itself be waiting for the thread.
  mResult.store(result, std::memory_order_release);
  p::PostMessage(Window, kGuideDownloadEndedMessage, 0, 0);
}

// Each step returns its own code as soon as it fails, and the order spares the user a pointless
// question: the save dialog appears only after the guide is listed and has a size.
int32_t TInetThread::Run() {
  TRef<TMemoryStream> index = MakeRef<TMemoryStream>();
  if (!DownloadToStream(IndexAddress, index.Get(), {}, kGuideIndexDownload)) return kGuideIndexNotDownloaded;
  index->SetPosition(0);
  TRef<TIniFile> document = MakeRef<TIniFile>();
  if (!document->LoadFromStream(index.Get())) return kGuideIndexUnreadable;
  index = nullptr;
  const std::u16string listed = document->ReadString(Section, Key, u"");
  const std::u16string fileName = CleanGuideFileName(listed);
  if (fileName.empty()) return kGuideNotListed;
  // The address uses the name as listed, sub-folders included, while the cleaned name serves only
  // for the local file. Nothing is inserted between the parts, so the Folder entry has to bring
  // its own closing slash.
  const std::string address = WideToUTF8(document->ReadString(Section, u"Folder", u"") + listed);
  document = nullptr;
  const int64_t total = GetContentLength(address, kSuiteFileDownload);
  if (total <= 0) return kGuideNotListed;
  // Published before the target question, because the progress display that starts with the answer
  // divides by it.
  mTotal.store(total, std::memory_order_release);

  // Shared with the window as a raw pointer. That holds because SendMessage returns only after the
  // window has answered, and this reference outlives the call.
  TRef<TStringObject> target = MakeRef<TStringObject>();
  target->Text = fileName;
  // A window that is gone answers 0: nobody chose a target.
  if (p::SendMessage(Window, kGuideAskTargetMessage, reinterpret_cast<p::WPARAM>(target.Get()), 0) == 0 ||
      target->Text.empty())
    return kGuideSaveCancelled;

  // The whole guide is gathered in memory, so the chosen file is not touched until the download is
  // complete and its content has been checked.
  TRef<TMemoryStream> guide = MakeRef<TMemoryStream>();
  if (!DownloadToStream(address, guide.Get(), [this](double received) { return OnProgress(received); },
                        kSuiteFileDownload) ||
      !LooksLikePdf(guide.Get()))
    return kGuideNotDownloaded;
  // Taken only now, so that cancelling during the long download does not have to wait. It stays
  // held through writing and opening, until Run returns.
  std::lock_guard<std::mutex> saving(mSaveLock);
  if (!SaveStreamToFile(guide.Get(), target->Text)) return kGuideNotSaved;
  // A guide the desktop would not open is no success either.
  if (ShellExec(nullptr, u"open", target->Text, u"", u"", p::SW_SHOWNORMAL) != kShellExecOpened) return kGuideNotSaved;
  return kGuideOpened;
}

// --- the window ------------------------------------------------------------------------------------

TDownloadHelpForm::TDownloadHelpForm() {
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  // 144 dpi gives 1.5; an unusable value of zero or less falls back to unscaled design pixels.
  mScale = dpiY > 0 ? dpiY / 96.0 : 1.0;
  SetBorderStyle(kFormBorderSingle);
  SetBorderIcons(kIconSystemMenu | kIconMinimize);
  TRootControl* root = RootControl();
  mBackground = New<TFramePanel>(root->CreateChildFrame(), nullptr);
  mBackground->Name = "Background";
  Label3 = CreateFrameCaption(root->CreateChildFrame());
  Label3->Name = "Label3";
  Label4 = CreateFrameCaption(root->CreateChildFrame());
  Label4->Name = "Label4";
  // This label's enabled state also marks the phase of the run: while it is disabled, the progress
  // timer animates the connecting text instead of showing byte counts.
  SetGuideLabelEnabled(Label4, false);
  Label2 = CreateFrameCaption(root->CreateChildFrame());
  Label2->Name = "Label2";
  Label2->SetAlignment(kCaptionAlignRight);
  SetGuideLabelEnabled(Label2, false);
  Label2->SetVisible(false);
  ProgressBar1 = _AllocFrameProgressBar(root->CreateChildFrame(), nullptr);
  ProgressBar1->Name = "ProgressBar1";
  ProgressBar1->SetEnabled(false);
  Panel1 = New<TFramePanel>(root->CreateChildFrame(), nullptr);
  Panel1->Name = "Panel1";
  CancelButton = AllocFrameButton(Panel1->CreateChildFrame(), nullptr);
  CancelButton->Name = "CancelButton";
  CancelButton->SetWidthFlags(0);
  CancelButton->SetHeightFlags(0);
  CancelButton->SetCancel(true);
  mClicks = New<TGuideCancelClick>(this);
  CancelButton->Events()->AddHandler(kCtlClick, mClicks);

  mMessageWindow = MakeGuideMessageWindow();
  if (mMessageWindow) {
    // The hook runs on the thread that created the window, even for messages sent by the worker,
    // so the handlers may touch controls freely.
    p::AddWindowHook(mMessageWindow, [this](HWND, p::UINT message, p::WPARAM wParam, p::LPARAM, p::LRESULT& result) {
      if (message == kGuideAskTargetMessage) {
        AskTargetFile(reinterpret_cast<TStringObject*>(wParam));
        // Must not be 0, since the worker reads 0 as a window that is gone and gives up.
        result = 1;
        return true;
      }
      if (message == kGuideDownloadEndedMessage) {
        DownloadEnded();
        result = 0;
        return true;
      }
      return false;
    });
  }
  const TTimerCreator creator = GetTimerCreator();
  SLM_ASSERT(creator != nullptr, "No timer creator is registered");
  mStartTimer = creator();
  mStartTimer->SetInterval(kGuideStartDelayMs);
  mStartTimer->SetOnTimer([this](TObject*) { StartTimerTimer(); });
  mProgressTimer = creator();
  mProgressTimer->SetInterval(kGuideProgressPeriodMs);
  mProgressTimer->SetOnTimer([this](TObject*) { ProgressTimerTimer(); });
  FormCreate();
  // Enabled last. The tick copies IndexAddress, Section, Key and OnDone into the thread, so the
  // creator has to set them before its message loop delivers that tick.
  mStartTimer->SetEnabled(true);
}

void TDownloadHelpForm::FormCreate() {
  SetShowInTaskbar(true);
  // The form already has the desktop's interface font, which is also its status-bar font.
  TPoint client{Scale(kGuideClientWidth), Scale(kGuideClientHeight)};
  if (IsVistaOrLater()) mBackground->SetColor(kGuideWhite);
  else client.Y += Scale(kGuidePreVistaExtraHeight);
  // Panel1 keeps the styles' face colour, the button face.
  CancelButton->Caption()->SetCaption(GetLangText(u"CommonDialogs", u"Cancel", u"Cancel"));
  SetCaption(GuideFormText(u"0", u"User Guide"));
  Label3->SetCaption(GuideFormText(u"1", u"Connecting to the download service"));
  Label4->SetCaption(GuideFormText(u"2", u"Download progress"));
  SetClientSize(client);
  const TRect work = PrimaryWorkArea();
  TPoint frame;
  if (Controller()) Controller()->GetNonClientSize(frame);
  // The outer size is centred in the work area: a width of 400 on an area from 0 to 1920 gives a
  // left edge of 760. Without a controller the frame counts as zero.
  const int32_t width = client.X + frame.X, height = client.Y + frame.Y;
  const int32_t left = (work.Left + work.Right - width) / 2, top = (work.Top + work.Bottom - height) / 2;
  SetBounds(TRect{left, top, left + width, top + height});
  Layout();
}

void TDownloadHelpForm::Dispose() {
  // Set before anything else, so that a target question arriving during the wait below is answered
  // as cancelled instead of opening a dialog.
  mClosing = true;
  if (mStartTimer) mStartTimer->SetEnabled(false);
  if (mProgressTimer) mProgressTimer->SetEnabled(false);
  if (mThread) {
    mThread->Terminate();
    // The thread may be waiting for its target question: it is answered (as cancelled) meanwhile.
    const auto giveUp = std::chrono::steady_clock::now() + kGuideDisposeWait;
    p::TMsg pending;
    // PeekMessage delivers messages sent by other threads even though it removes nothing from the
    // queue. With a plain wait, a worker inside SendMessage and this thread would block each other
    // until the time ran out.
    while (!mThread->WaitForTimeout(10) && std::chrono::steady_clock::now() < giveUp)
      p::PeekMessage(pending, mMessageWindow, 0, 0, p::PM_NOREMOVE);
    FreeAndNil(mThread);
  }
  // Destroyed only after the wait, because the worker may still send to it. A thread that outlasts
  // the wait then gets 0 from SendMessage and ends as cancelled.
  if (mMessageWindow) p::DestroyWindow(mMessageWindow);
  mMessageWindow = nullptr;
  FreeAndNil(mStartTimer);
  FreeAndNil(mProgressTimer);
  FreeAndNil(mClicks);
  TVclForm::Dispose();
}

int32_t TDownloadHelpForm::Scale(int32_t designPixels) const {
  // Halves go to the even neighbour in the default rounding mode: 385 at 1.5 is 577.5 and gives
  // 578, while 150 at 1.75 is 262.5 and gives 262.
  return static_cast<int32_t>(std::nearbyint(designPixels * mScale));
}

void TDownloadHelpForm::Layout() {
  TRootControl* root = RootControl();
  if (!root || !Panel1) return;
  const int32_t w = root->Width(), h = root->Height();
  mBackground->SetBounds(TRect{0, 0, w, h});
  const auto line = [&](TFrameCaption* label, int32_t left, int32_t top, int32_t right) {
    const int32_t height = label->GetPreferredHeight(std::max(right - left, 1));
    label->SetBounds(TRect{left, top, right, top + height});
  };
  const int32_t left = Scale(kGuideLabelLeft), right = Scale(kGuideLabelLeft + kGuideBarWidth);
  line(Label3, left, Scale(kGuideLabel3Top), w - left);
  line(Label4, left, Scale(kGuideLabel4Top), right);
  // Right-aligned over the bar's end: the counts grow to the left.
  line(Label2, left, Scale(kGuideLabel4Top), right);
  ProgressBar1->SetBounds(TRect{left, Scale(kGuideBarTop), right, Scale(kGuideBarTop + kGuideBarHeight)});
  // Measured from the bottom, so the extra height of older systems goes above the panel: a height
  // of 150 puts it at 109, one of 158 at 117. The button's right edge, 280 + 89 = 369, meets the
  // bar's, 16 + 353.
  const int32_t panelTop = std::max(0, h - Scale(kGuidePanelHeight));
  Panel1->SetBounds(TRect{0, panelTop, w, h});
  CancelButton->SetBounds(TRect{Scale(kGuideCancelLeft), Scale(kGuideCancelTop), Scale(kGuideCancelLeft + kGuideCancelWidth),
                                Scale(kGuideCancelTop + kGuideCancelHeight)});
}

void TDownloadHelpForm::CloseQuery(uint8_t& answer) {
  // Refuses the ordinary close; the window goes away with the process when EndProcess ends it.
  answer = 0;
  EndDownloadProcess();
}

void TDownloadHelpForm::StartTimerTimer() {
  // The timer would repeat, so it is switched off first; the check for an existing thread makes a
  // further direct call harmless too.
  mStartTimer->SetEnabled(false);
  if (mThread) return;
  mThread = New<TInetThread>();
  // Everything the worker reads is copied before Start, since these fields have no lock of their
  // own.
  mThread->Window = mMessageWindow;
  mThread->IndexAddress = IndexAddress;
  mThread->Section = Section;
  mThread->Key = Key;
  mThread->OnDone = OnDone;
  if (!mThread->Start()) {
    // Without its thread the run ends as a failed download does.
    LogWrite("TDownloadHelpForm: the download thread did not start");
    if (OnDone) OnDone(kGuideIndexNotDownloaded);
    DownloadEnded();
    return;
  }
  mProgressTimer->SetEnabled(true);
}

void TDownloadHelpForm::ProgressTimerTimer() {
  if (Label4->IsEnabled()) {
    const int64_t received = mThread ? mThread->Received() : 0;
    const int64_t total = mThread ? mThread->Total() : 0;
    // With 1500 of 4000 bytes the value 37.5 rounds to 38, and the bar gets 0.38. An unknown total
    // shows 0, and the clamp covers a server that sends more than it announced.
    const int32_t position = std::clamp(
        total > 0 ? static_cast<int32_t>(std::lround(static_cast<double>(received) / static_cast<double>(total) * 100.0)) : 0,
        0, 100);
    ProgressBar1->Position = static_cast<float>(position) / 100.0f;
    ProgressBar1->PositionChanged();
    SetCaption(UTF8ToWide(std::to_string(position)) + u"% - " + GuideFormText(u"0", u"User Guide"));
    std::string done, all;
    ByteSizeText(done, received);
    ByteSizeText(all, total);
    Label2->SetCaption(UTF8ToWide(done + " / " + all));
    Label2->SetVisible(true);
    Layout();
    return;
  }
  static constexpr const char16_t* kDots[] = {u"", u".", u"..", u"..."};
  // Counted before use, so the first tick shows one dot; the text then runs through two, three and
  // none, repeating every four ticks.
  ++mProgressTag;
  Label3->SetCaption(GuideFormText(u"1", u"Connecting to the download service") + kDots[mProgressTag % 4]);
}

void TDownloadHelpForm::CancelButtonClick() { EndDownloadProcess(); }

bool TDownloadHelpForm::RunSaveDialog(std::u16string& fileName, const std::u16string& defaultExt,
                                      const std::u16string& filter) {
  if (SaveDialog) return SaveDialog(fileName, defaultExt, filter);
  // Plain form services own the dialog: its run disables this window and gives it the focus back.
  auto services = MakeRef<TKvFormServices>(this);
  TRef<TFrameFormSaveDialog> dialog = CreateSaveFileDialog(services.Get(), nullptr);
  if (!dialog) return false;
  dialog->Flags = kSaveOverwritePrompt;
  dialog->FileName = fileName;
  dialog->DefaultExt = defaultExt;
  dialog->Filter = filter;
  dialog->InitialDir = ExtractFilePathW(fileName, false);
  if (!dialog->Execute()) return false;
  // The caller's name changes only after OK; a missing or cancelled dialog leaves it as it was.
  fileName = dialog->FileName;
  return true;
}

// Runs on the main thread while the worker is blocked in SendMessage, which is why the text can be
// read and replaced without a lock.
void TDownloadHelpForm::AskTargetFile(TStringObject* name) {
  if (name == nullptr) return;
  if (mClosing) {
    name->Text.clear();
    return;
  }
  // The dialog runs its own message loop, in which further ticks would overwrite the status text
  // set here with the connecting text.
  mProgressTimer->SetEnabled(false);
  Label3->SetCaption(GuideFormText(u"3", u"Downloading the user guide"));
  std::u16string defaultExt;
  const std::u16string filter = GuideDialogFilter(name->Text, defaultExt);
  std::u16string fileName = GetDocumentsFolder(false, true) + name->Text;
  bool chosen = false;
  // A dialog that throws counts as cancelled, so the waiting worker still gets its answer.
  try {
    chosen = RunSaveDialog(fileName, defaultExt, filter);
  } catch (const std::exception& e) {
    LogWrite(std::string("TDownloadHelpForm: the save dialog failed: ") + e.what());
  }
  if (chosen && !fileName.empty()) {
    // Kept only as a PDF document; a name that gains the extension is confirmed as the dialog
    // confirms its own.
    const std::u16string target = WithPdfExtension(fileName);
    // The dialog asked about overwriting the name as typed. If "Guide" turns into "Guide.pdf",
    // that is a different file which nobody has confirmed yet.
    if (target != fileName && FileExistsW(target) && !SaveDialog) {
      auto services = MakeRef<TKvFormServices>(this);
      chosen = ConfirmReplaceFile(services.Get(), target);
    }
    fileName = target;
  }
  // Closing is checked again because it can begin while the dialog is open.
  name->Text = chosen && !mClosing ? fileName : std::u16string();
  SetGuideLabelEnabled(Label4, true);
  ProgressBar1->SetEnabled(true);
  SetGuideLabelEnabled(Label2, true);
  mProgressTimer->SetEnabled(true);
}

// Ends the process after success and failure alike; the result code reaches the outside through
// OnDone, not through this message.
void TDownloadHelpForm::DownloadEnded() { EndDownloadProcess(); }

void TDownloadHelpForm::EndDownloadProcess() {
  if (mProgressTimer) mProgressTimer->SetEnabled(false);
  if (!EndProcess) return;
  // A guide being written or opened is finished first, and no write starts after.
  std::unique_lock<std::mutex> saving;
  // Blocks the main thread until the worker lets go. The worker therefore must not send to the
  // window while holding this lock: Run asks for the target before taking it, and Execute posts
  // after releasing it. Without a thread the guard stays empty.
  if (mThread) saving = std::unique_lock<std::mutex>(mThread->SaveLock());
  EndProcess();
}

}  // namespace slm
