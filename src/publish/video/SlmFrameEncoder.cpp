/*
 * Runs one encoding job in its own window, from the encoder string to the finished video, web page
 * or upload. RunEncoderMode builds the window and calls Start, which parses the string and starts
 * an IEncodingControl; a timer then drives Tick, which copies progress, times and preview into the
 * controls. Tick leads to Finish or ShowFailure, and for a video service it goes on with
 * UploadTick. The upload's worker thread passes its numbers to the window through mUpload, under a
 * lock. Dispose stops encoder and uploader before it deletes temporary files and lets the controls
 * go.
 */
#include "publish/video/SlmFrameEncoder.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/app/program/SlmProgramModes.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/vclApplication.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/winExec.h"
#include "foundation/desktop/winShellOpen.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "publish/encoder/SlmVideoEncoder.h"
#include "publish/video/MustacheParser.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

// Without an encoding factory Start shows a failure to start, while without an upload factory
// StartUpload falls back to NewUploadControl.
TEncodingControlFactory EncodingControlFactory;
TUploadControlFactory UploadControlFactory;

namespace {

constexpr int32_t kEncoderMargin = 8;
constexpr int32_t kRowGap = 4;
constexpr int32_t kDoneMarkSize = 64;
constexpr int32_t kDefaultWidth = 800;
constexpr int32_t kDefaultHeight = 600;
// Tick compares both steps with ">" against the encoder's elapsed time, so at least 1000 ms lie
// between two changes of the times and 501 ms between two requests for a picture.
constexpr int64_t kTimeStepMs = 999;
constexpr int64_t kPreviewStepMs = 500;
constexpr const char kCancelName[] = "encoder_cancel";
constexpr const char kCloseName[] = "encoder_close";
constexpr char16_t kPlacementSection[] = u"EncoderProgress";
constexpr char16_t kPlacementKey[] = u"FormPlacement";

std::u16string VideoText(const char16_t* key) { return GetLangText(u"VideoOutput", key, u""); }

std::u16string Quoted(const std::u16string& file) { return u"\"" + file + u"\""; }

// Whether the file lies under the temporary root: the editor's project copy and preview output sit
// in its folder there, not in this process's own. A ".." part could lead out of the root.
bool InTempFolder(const std::u16string& file) {
  const std::u16string root = IncludeTrailingBackslashW(GetTempRoot());
  // A root of "/" alone, or an empty one, is refused: otherwise any absolute path would count as
  // temporary, and Dispose deletes files on the strength of this answer.
  if (file.empty() || root.size() <= 1 || file.compare(0, root.size(), root) != 0) return false;
  // Looks at the parts between the slashes below the root: "a/../b" is refused, while a name such
  // as "..a" passes. For the last part end is the size of the text, so start moves beyond it and
  // the loop stops.
  size_t start = root.size();
  while (start <= file.size()) {
    const size_t end = std::min(file.find(u'/', start), file.size());
    if (file.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// A failure is logged and goes no further, because Dispose calls this midway and still has the
// controls to let go.
void DeleteQuietly(const std::u16string& file) {
  try {
    ForceDeleteFile(file);
  } catch (const std::exception& e) {
    // Still open elsewhere (a preview playing): the file stays, the window still closes.
    LogWrite(std::string("TSlmFrameEncoder: not deleted: ") + e.what());
  }
}

// A green disc with a white tick, drawn at the size asked.
TImage* MakeDoneMark(int32_t size) {
  TRef<TDirectBitmap> bitmap = MakeRef<TDirectBitmap>(size, size, PixelFormatByName("A8R8G8B8"));
  const double r = size / 2.0;
  // The tick: two strokes through these points, in units of the size.
  const double ax = 0.27 * size, ay = 0.52 * size, bx = 0.44 * size, by = 0.69 * size, cx = 0.75 * size, cy = 0.33 * size;
  const double stroke = 0.055 * size;
  // Distance from a point to a stroke. Clamping the projection to 0..1 keeps the nearest point
  // between the two ends, which rounds the stroke's ends and the joint. The ends must differ, or
  // the divisor is zero.
  auto segmentDistance = [](double px, double py, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double t = std::clamp(((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
  };
  for (int32_t y = 0; y < size; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap->RowBytes(y));
    for (int32_t x = 0; x < size; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // The disc's share of the pixel, with an edge one pixel wide. At size 64 the radius is 32,
      // so a pixel centre 31.5 from the middle gets 0.5 and with it an alpha of 128.
      const double disc = std::clamp(r - std::hypot(px - r, py - r), 0.0, 1.0);
      // stroke is half the width of the tick. At size 64 it is 3.52, so the white is full up to
      // 3.02 pixels from the line and gone at 4.02.
      const double tick = std::clamp(stroke - std::min(segmentDistance(px, py, ax, ay, bx, by),
                                                       segmentDistance(px, py, bx, by, cx, cy)) + 0.5,
                                     0.0, 1.0);
      // Blends the green (red 60, green 160, blue 70) towards white by the tick's share. Alpha
      // comes from the disc alone, and the colours are not multiplied by it.
      const double g = 160 + (255 - 160) * tick, red = 60 + (255 - 60) * tick, b = 70 + (255 - 70) * tick;
      const auto alpha = static_cast<uint32_t>(std::lround(disc * 255));
      row[x] = alpha << 24 | static_cast<uint32_t>(std::lround(red)) << 16 | static_cast<uint32_t>(std::lround(g)) << 8 |
               static_cast<uint32_t>(std::lround(b));
    }
  }
  return ImageFromBitmap(bitmap.Detach(), true, u"encoder_done_mark");
}

// The encoder controller behind the window.
class TEncoderControl : public IEncodingControl {
 public:
  TEncoderControl() : mEncoder(MakeRef<TSlmEncoder>()) {}
  ~TEncoderControl() override {
    mEncoder->Stop();
  }
  void Encode(const TEncoderParams& p) override {
    // Set before the call, so that an encoder still idle afterwards reads as not started in
    // Failure. Idle without an Encode is no failure.
    mEncoded = true;
    // The encoder takes its arguments in another order than the fields of the string, and several
    // neighbours are plain integers that the compiler would not tell apart.
    mEncoder->Encode(p.ProjectFile, p.OutputFile, TEncodeFlags::FromBits(p.Flags), p.PreviewSeconds, p.SampleRate,
                     p.AudioBitRate, p.Fps, p.VideoRate, TPoint{p.Width, p.Height}, p.CmdLine, p.AudioCodec,
                     p.VideoCodec);
  }
  double GetProgress() override { return mEncoder->GetProgress(); }
  int32_t GetElapsed() override { return mEncoder->GetElapsed(); }
  bool IsFinished() override { return mEncoder->IsFinished(); }
  TImage* GetPreview() override { return mEncoder->GetPreview(); }
  void Stop() override { mEncoder->Stop(); }
  TEncodingFailure Failure() override {
    switch (mEncoder->GetState()) {
      // A project that cannot be opened (or is newer than the program) starts nothing.
      case TEncoderState::Idle: return mEncoded ? TEncodingFailure::NotStarted : TEncodingFailure::None;
      case TEncoderState::FailedToStart: return TEncodingFailure::NotStarted;
      case TEncoderState::EndedEarly: return TEncodingFailure::EndedEarly;
      default: return TEncodingFailure::None;
    }
  }
  std::u16string FailureReason() override { return mEncoder->GetFailure(); }

 private:
  TRef<TSlmEncoder> mEncoder;
  bool mEncoded = false;
};

// The video-service client behind the window, with the service's settings of the program.
class TUploadControl : public IUploadControl {
 public:
  TUploadControl() : mClient(MakeRef<TVideoUploadDll>(ProgramVideoServiceSettings())) {}
  ~TUploadControl() override { mClient->Stop(); }
  void Start(const TEncoderParams& p, const std::u16string& password, const TUploadProgressEvent& onProgress) override {
    mClient->OpenInternet(true);
    // The private bit becomes 1 or 0. The password comes from its own argument, not from p, since
    // the encoder string does not carry it.
    mClient->SetJob(p.Login, password, (p.Flags & kEncPrivateOrControls) != 0 ? 1 : 0, onProgress, p.Category, p.Keywords,
                    p.Description, p.Title, p.OutputFile);
    mClient->RequestUpload();
  }
  void AskForResult(const TUploadDoneEvent& onDone) override { mClient->SetDoneCallback(onDone); }
  void Stop() override { mClient->Stop(); }

 private:
  TRef<TVideoUploadDll> mClient;
};

}  // namespace

std::unique_ptr<IEncodingControl> NewEncoderControl() { return std::make_unique<TEncoderControl>(); }
std::unique_ptr<IUploadControl> NewUploadControl() { return std::make_unique<TUploadControl>(); }

// The preview area: the window's background with the picture fitted and centred, and the done
// mark over it at the end.
class TEncoderPreviewArea : public TFrameControl {
 public:
  explicit TEncoderPreviewArea(TDrawFrame* frame) : TFrameControl(frame) {}
  // The area holds a reference to both images, so they are released before the base class takes
  // the control down.
  void Dispose() override {
    ReleaseImageRef(mPicture);
    ReleaseImageRef(mDoneMark);
    TFrameControl::Dispose();
  }
  void Paint(TDrawSurface* surface) override {
    const TRect whole{0, 0, Width(), Height()};
    surface->FillRect(whole, Background);
    if (mPicture != nullptr && mPicture->Width() > 0 && mPicture->Height() > 0) {
      // The smaller ratio fits the whole picture without distortion: 1280 x 720 in an area of 800
      // x 400 scales by 0.556 to 711 x 400, with x at 44. A picture smaller than the area is
      // enlarged.
      const double scale = std::min(double(Width()) / mPicture->Width(), double(Height()) / mPicture->Height());
      const int32_t w = static_cast<int32_t>(std::lround(mPicture->Width() * scale));
      const int32_t h = static_cast<int32_t>(std::lround(mPicture->Height() * scale));
      const int32_t x = (Width() - w) / 2, y = (Height() - h) / 2;
      // Top left, top right and bottom left, which together fix the target rectangle.
      const TPoint corners[3] = {{x, y}, {x + w, y}, {x, y + h}};
      surface->DrawTransformed(mPicture, corners, true, whole);
    }
    if (mDoneMark != nullptr && DoneShown)
      surface->DrawBitmap(mDoneMark, whole, (Width() - mDoneMark->Width()) / 2, (Height() - mDoneMark->Height()) / 2);
  }
  // Takes over the image's reference.
  void SetPicture(TImage* picture) {
    ReleaseImageRef(mPicture);
    mPicture = picture;
    Invalidate();
  }
  void ShowDone(int32_t size) {
    // The mark is drawn once and then kept, so the size of a later call has no effect.
    if (mDoneMark == nullptr) mDoneMark = MakeDoneMark(size);
    DoneShown = true;
    Invalidate();
  }
  TImage* Picture() const { return mPicture; }

  TArgbColor Background = 0xFF000000;
  bool DoneShown = false;

 protected:
  ~TEncoderPreviewArea() override = default;

 private:
  TImage* mPicture = nullptr;
  TImage* mDoneMark = nullptr;
};

std::u16string FormatDuration(int64_t milliseconds) {
  // A negative time reads as zero and part seconds are cut off: 3725999 ms gives 01:02:05. Hours
  // do not wrap at a day, and from 100 on they take three digits.
  const int64_t seconds = std::max<int64_t>(milliseconds, 0) / 1000;
  auto two = [](int64_t value) {
    std::u16string text = UTF8ToWide(std::to_string(value));
    return text.size() < 2 ? u"0" + text : text;
  };
  return two(seconds / 3600) + u":" + two(seconds / 60 % 60) + u":" + two(seconds % 60);
}

int64_t RemainingMs(double progress, int64_t elapsedMs) {
  // With hardly any progress the division would give a huge number or fail, so 0 is returned.
  // Otherwise the time so far is extended in proportion: 25 percent after 30000 ms leaves 75 x
  // 30000 / 25 = 90000 ms.
  if (progress <= 0.000001) return 0;
  return static_cast<int64_t>(std::nearbyint((100.0 - progress) * double(elapsedMs) / progress));
}

TSlmFrameEncoder::TSlmFrameEncoder(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}

// Builds the controls; Start fills in their texts. The output line gets no click handler yet,
// because there is no finished video to open before Finish. The result link starts hidden and
// takes the output line's place after an upload. The help panel and the code box are left to
// WritePage.
void TSlmFrameEncoder::CreateContent() {
  TFrameDialogForm::CreateContent();
  TFramePanel* client = ClientPanel();
  mPreview = New<TEncoderPreviewArea>(client->CreateChildFrame());
  mPreview->Background = client->GetColor();
  mSeparator = New<TFramePanel>(client->CreateChildFrame(), nullptr);
  mSeparator->SetColor(0xFFA0A0A0);
  auto caption = [&](const std::u16string& text) {
    TFrameCaption* c = CreateFrameCaption(client->CreateChildFrame());
    c->SetCaption(text);
    return c;
  };
  mOutputLine = caption(u"");
  mResultLink = caption(u"");
  GetHyperlinkHelper(mResultLink)->SetLinkColor(true);
  mResultLink->Events()->AddHandler(kCtlClick, this);
  mResultLink->SetVisible(false);
  mProgressLabel = caption(VideoText(u"ProgressLabel"));
  mBar = _AllocFrameProgressBar(client->CreateChildFrame(), GetStyles());
  mElapsed = caption(u"");
  mRemaining = caption(u"");
  mCancel = ButtonsPanel()->AddButton(CommonLanguageText("BtnCancel", u"Cancel"), kCancelName, this);
  mClose = ButtonsPanel()->AddButton(CommonLanguageText("BtnClose", u"Close"), kCloseName, this);
  mCancel->SetCancel(true);
  mClose->SetVisible(false);
  Layout();
}

void TSlmFrameEncoder::Dispose() {
  // The timer goes first, so that no tick meets a window half taken down. The flag cleared next
  // tells the close handler left with the host that this object must not be used any more.
  StopRefreshTimer(this);
  *mAlive = false;
  // The encoder is stopped before the project and output files it works with are deleted below.
  if (mControl) {
    mControl->Stop();
    mControl.reset();
  }
  // The client's worker ends (and calls nothing more) before anything of the window goes.
  if (mUploader) {
    mUploader->Stop();
    mUploader.reset();
  }
  // Without a Start, mParams holds only defaults and names no files of this window.
  if (mStarted) {
    // The options dialog keeps the project file while a preview runs.
    if (!IsPreview() && InTempFolder(mParams.ProjectFile) && FileExistsW(mParams.ProjectFile))
      DeleteQuietly(mParams.ProjectFile);
    // A video for the service goes once the service has it, unless it is to stay; one the upload
    // did not take is kept. Other outputs in the temporary folder are previews.
    if (mParams.Kind == kVideoService) {
      // ShowUploadResult sets mUploaded, and it is not empty only after a successful upload. A
      // failed or cancelled one therefore keeps the video.
      if (!mUploaded.empty() && (mParams.Flags & kEncKeepOrAutoPlay) == 0 && FileExistsW(mParams.OutputFile))
        DeleteQuietly(mParams.OutputFile);
    } else if (InTempFolder(mParams.OutputFile) && FileExistsW(mParams.OutputFile)) {
      DeleteQuietly(mParams.OutputFile);
    }
  }
  // Cleared before the base class goes on, since AfterResize, PlaceButtons and DoneMarkShown test
  // these pointers and then leave the controls alone.
  mPreview = nullptr;
  mOutputLine = mResultLink = mProgressLabel = mElapsed = mRemaining = mHelpCaption = nullptr;
  mBar = nullptr;
  mSeparator = mHelpPanel = nullptr;
  mCodeBox = nullptr;
  mCancel = mClose = nullptr;
  TFrameDialogForm::Dispose();
}

// Needs the controls to exist and, for a service, the password to be set, since StartUpload hands
// it on when the encoding ends. An encoding that does not start leaves the window open with a
// message.
void TSlmFrameEncoder::Start(const std::u16string& encoderString) {
  mParams = ParseEncoderString(encoderString);
  mStarted = true;
  const char16_t* captionKey = u"HDFormCaption";
  switch (mParams.Kind) {
    case kVideoAvi: captionKey = u"AVIFormCaption"; break;
    case kVideoMobile: captionKey = u"MobileFormCaption"; break;
    case kVideoService: captionKey = u"YoutubeFormCaption"; break;
    case kVideoHtml5: captionKey = u"HTML5FormCaption"; break;
    default: break;
  }
  // The handler keeps its own share of mAlive and tests it before it touches this. When the window
  // is gone it lets the host close.
  if (TFormServices* services = Services()) {
    services->SetCaption(VideoText(captionKey) + u" " + mParams.Summary);
    // The host may ask after the window went (the form outlives its content).
    services->OnCloseQuery = [this, alive = mAlive](TFormServices*) { return !*alive || CloseQuery(); };
  }
  mOutputLine->SetCaption(IsPreview() ? mParams.ProjectFile : mParams.OutputFile);
  mProgressLabel->SetCaption(VideoText(u"ProgressLabel"));
  ShowTimes(0, 0);
  // No factory and a factory that returns nothing end alike, in a failure shown at once.
  mControl = EncodingControlFactory ? EncodingControlFactory() : nullptr;
  if (!mControl) {
    ShowFailure(TEncodingFailure::NotStarted);
  } else {
    try {
      mControl->Encode(mParams);
    } catch (const std::exception& e) {
      // A project that cannot be read: the window says that nothing was made.
      LogWrite(std::string("TSlmFrameEncoder: the encoding did not start: ") + e.what());
      ShowFailure(TEncodingFailure::NotStarted);
    }
  }
  // The output line and the labels have new texts, and AfterResize takes their places from the
  // preferred sizes.
  AfterResize();
  // After a failed start ShowFailure has already set mFinished, and the timer has nothing to
  // follow.
  if (!mFinished) StartRefreshTimer(this);
}

void TSlmFrameEncoder::RefreshTick() {
  TFrameDialogForm::RefreshTick();
  Tick();
}

void TSlmFrameEncoder::SetBar(double percent) {
  // The bar runs from 0 to 1; the encoding reports percent.
  const double share = std::clamp(percent / 100.0, 0.0, 1.0);
  mBar->Position = static_cast<float>(share);
  mBar->PositionChanged();
  if (TFormServices* services = Services()) services->SetTaskbarProgress(kProgressNormal, share);
}

void TSlmFrameEncoder::ShowTimes(int64_t elapsed, int64_t remaining) {
  mElapsed->SetCaption(VideoText(u"TimeElapsed") + u": " + FormatDuration(elapsed));
  mRemaining->SetCaption(VideoText(u"TimeRemaining") + u": " + FormatDuration(remaining));
  AfterResize();
}

// Moves the cancel role and the focus to Close and hides Cancel. CancelClick and ConfirmClose
// judge by the visibility of these buttons, so this call also decides that closing no longer asks.
void TSlmFrameEncoder::EndButtons() {
  mCancel->SetCancel(false);
  mCancel->SetVisible(false);
  mClose->SetVisible(true);
  mClose->SetCancel(true);
  mClose->SetFocus();
  PlaceButtons();
}

void TSlmFrameEncoder::PlaceButtons() {
  // The buttons are null before CreateContent has made them and after Dispose, and AfterResize
  // calls this without a test of its own.
  if (!mCancel || !mClose) return;
  ButtonsPanel()->LayoutButtons();
  // One of the two shows at a time, in the place at the right.
  if (!mClose->IsVisible()) {
    // LayoutButtons has run just before, so the hidden Close gives the rectangle that Cancel takes
    // over.
    TRect right;
    mClose->GetBoundsRect(right);
    mCancel->SetBounds(right);
  }
}

void TSlmFrameEncoder::Tick() {
  // Once the encoding is over the ticks serve the upload alone, until its result is shown.
  if (mFinished) {
    if (mUploader && !mResultShown) UploadTick();
    return;
  }
  if (!mControl) return;
  // Completion is tested before failure, so a control that reports both counts as finished.
  if (mControl->IsFinished()) {
    Finish();
    return;
  }
  const TEncodingFailure failure = mControl->Failure();
  if (failure != TEncodingFailure::None) {
    // Stopped but not released, because ShowFailure still asks the control for its reason.
    mControl->Stop();
    ShowFailure(failure);
    return;
  }
  const double p = mControl->GetProgress();
  LogWrite(u"prog rate= " + FloatToStrW(6, p));
  // The bar holds a share from 0 to 1, so it is scaled back to percent. Differences up to 0.001
  // are passed over, which spares the bar and the taskbar needless updates.
  if (std::fabs(p - mBar->Position * 100.0) > 0.001) SetBar(p);
  const int64_t e = mControl->GetElapsed();
  if (e - mLastTimeUpdate > kTimeStepMs) {
    ShowTimes(e, RemainingMs(p, e));
    mLastTimeUpdate = e;
  }
  if (e - mLastPreviewUpdate > kPreviewStepMs) {
    // Without a new picture the old one stays. SetPicture takes over the reference, so there is
    // nothing to release here. The time is noted in both cases, and the next request waits for a
    // full step.
    if (TImage* picture = mControl->GetPreview()) mPreview->SetPicture(picture);
    mLastPreviewUpdate = e;
  }
}

void TSlmFrameEncoder::Finish() {
  // From here on Tick no longer asks mControl.
  mFinished = true;
  mControl->Stop();
  // Now there is a video to open, so the output line becomes a link whose click reaches
  // OutputClick through HandleEvent.
  GetHyperlinkHelper(mOutputLine)->SetLinkColor(true);
  mOutputLine->Events()->AddHandler(kCtlClick, this);
  // For a service the job is only half done: the bar starts again at 0, the timer keeps running
  // and Cancel stays. The closing steps below are left to UploadTick and ShowUploadResult.
  if (mParams.Kind == kVideoService && !IsPreview()) {
    // The ticks go on and follow the upload.
    mProgressLabel->SetCaption(VideoText(u"ProgressLabel2"));
    SetBar(0);
    StartUpload();
    AfterResize();
    return;
  }
  StopRefreshTimer(this);
  // The last progress a tick has read can lie below 100.
  if (mBar->Position < 1) SetBar(100);
  // The page is written only when there is a video for it to show. HTML5 gets no done mark; its
  // code box takes the lower half of the preview area.
  if (mParams.Kind == kVideoHtml5 && FileExistsW(mParams.OutputFile)) WritePage();
  if (mParams.Kind != kVideoHtml5) mPreview->ShowDone(Scale(kDoneMarkSize));
  EndButtons();
  mRemaining->SetVisible(false);
  if (IsPreview() && !mPreviewOpened) {
    mPreviewOpened = true;
    OpenWithDesktop(mParams.OutputFile);
  }
  AfterResize();
}

// Ends the job for good: mFinished keeps Tick idle and, when Start is the caller, keeps the timer
// from starting. mFailure makes OutputClick ignore clicks.
void TSlmFrameEncoder::ShowFailure(TEncodingFailure failure) {
  mFinished = true;
  mFailure = failure;
  StopRefreshTimer(this);
  std::u16string text = VideoText(failure == TEncodingFailure::EndedEarly ? u"EncoderEndedEarly" : u"EncoderNotStarted");
  // mControl is null when no factory made one, and the message then goes without a reason in
  // brackets.
  const std::u16string reason = mControl ? mControl->FailureReason() : std::u16string();
  if (!reason.empty()) text += u" (" + reason + u")";
  mProgressLabel->SetCaption(text);
  mProgressLabel->SetFontColor(TRgbColor{0, 0, 192});  // dark red (B, G, R)
  mBar->SetVisible(false);
  mRemaining->SetVisible(false);
  if (TFormServices* services = Services()) services->SetTaskbarProgress(kProgressError, 1.0);
  EndButtons();
  AfterResize();
}

void TSlmFrameEncoder::StartUpload() {
  mUploader = UploadControlFactory ? UploadControlFactory() : NewUploadControl();
  // The callbacks run on the client's worker, which Dispose ends before the window goes.
  mUploader->Start(mParams, mPassword, [this](int64_t progress, int64_t speed, int64_t sent, int64_t total, int64_t toEnd) {
    return UploadProgress(progress, speed, sent, total, toEnd);
  });
  // The client has the password now, so the window does not keep it.
  mPassword.clear();
}

// Runs on the worker and so touches no control: it leaves two numbers for UploadTick and returns
// the cancel flag, which is how a cancel in the window gets back to the client. After a cancel the
// numbers stay as they were.
bool TSlmFrameEncoder::UploadProgress(int64_t progress, int64_t, int64_t, int64_t, int64_t timeToEnd) {
  LogWrite("UploadCallBack, prog=" + std::to_string(progress) + ", timetoend= " + std::to_string(timeToEnd));
  std::lock_guard lock(mUpload->Lock);
  if (!mUpload->Cancelled) {
    mUpload->Progress = progress;
    mUpload->TimeToEnd = timeToEnd;
  }
  return mUpload->Cancelled;
}

void TSlmFrameEncoder::UploadDone(const std::u16string& address) {
  std::lock_guard lock(mUpload->Lock);
  // HasResult is needed beside the text, because an empty address is a result too:
  // ShowUploadResult takes it as a failed upload.
  mUpload->Result = address;
  mUpload->HasResult = true;
}

void TSlmFrameEncoder::UploadTick() {
  int64_t progress = 0, toEnd = 0;
  std::u16string result;
  bool hasResult = false, cancelled = false;
  {
    // Copied in one go, so the values belong together. The lock is free again before controls
    // change or AskForResult is called, since UploadDone takes the same lock.
    std::lock_guard lock(mUpload->Lock);
    progress = mUpload->Progress;
    toEnd = mUpload->TimeToEnd;
    result = mUpload->Result;
    hasResult = mUpload->HasResult;
    cancelled = mUpload->Cancelled;
  }
  // Tested before the result, so an address that arrives after a cancel is not shown.
  if (cancelled) {
    StopRefreshTimer(this);
    return;
  }
  if (hasResult) {
    ShowUploadResult(result);
    return;
  }
  // Progress counts thousandths. At 1000 the transfer is over but the address is still awaited, so
  // Close replaces Cancel. The visibility test keeps EndButtons from taking the focus again on
  // later ticks.
  if (progress >= 1000) {
    if (mBar->Position < 1) SetBar(100);
    if (mCancel->IsVisible()) EndButtons();
    mRemaining->SetVisible(false);
  } else {
    SetBar(static_cast<double>(progress) / 10.0);
    // The elapsed time is worked back from the time left: with progress 250 and 90000 ms to go it
    // is 90000 x 250 / 750 = 30000 ms. The divisor cannot be zero, because this branch has
    // progress below 1000.
    const int64_t elapsed =
        progress >= 1 ? static_cast<int64_t>(std::nearbyint(double(toEnd) * double(progress) / double(1000 - progress))) : 0;
    ShowTimes(elapsed, toEnd);
  }
  // Asked on every tick, not only at the end of the transfer: an upload that never started (a
  // refused sign-in, a file that cannot be read) reports too.
  mUploader->AskForResult([this](const std::u16string& address) { UploadDone(address); });
}

void TSlmFrameEncoder::ShowUploadResult(const std::u16string& address) {
  // Keeps Tick from calling UploadTick again.
  mResultShown = true;
  StopRefreshTimer(this);
  // Dispose reads this to decide whether the local video may be deleted.
  mUploaded = address;
  EndButtons();
  mRemaining->SetVisible(false);
  if (address.empty()) {
    // The file stays where the output line shows it.
    mProgressLabel->SetCaption(VideoText(u"UploadFailed"));
    mProgressLabel->SetFontColor(TRgbColor{0, 0, 192});  // dark red (B, G, R)
    mBar->SetVisible(false);
    if (TFormServices* services = Services()) services->SetTaskbarProgress(kProgressError, 1.0);
  } else {
    SetBar(100);
    mResultLink->SetCaption(address);
    // Link and output line share one place, so one is hidden as the other appears.
    mOutputLine->SetVisible(false);
    mResultLink->SetVisible(true);
    mPreview->ShowDone(Scale(kDoneMarkSize));
  }
  AfterResize();
}

std::u16string TSlmFrameEncoder::GetTemplateValue(const std::u16string& name) const {
  const std::u16string& out = mParams.OutputFile;
  // Names are compared exactly, and an unknown one gives an empty text. For /v/show.mp4, name is
  // "show" and FileName is "show.mp4". value_w and value_h are the player's size on the page,
  // res_w and res_h the size of the video itself.
  if (name == u"name") return ChangeFileExtW(ExtractFileNameW(out), u"");
  if (name == u"FileName") return ExtractFileNameW(out);
  if (name == u"value_w") return IntToStrW(mParams.PlayerWidth);
  if (name == u"value_h") return IntToStrW(mParams.PlayerHeight);
  if (name == u"res_w") return IntToStrW(mParams.Width);
  if (name == u"res_h") return IntToStrW(mParams.Height);
  return std::u16string();
}

bool TSlmFrameEncoder::IsTemplateSection(const std::u16string& name) const {
  // The first two bits mean something else for a service job. They can be read as the player's
  // settings here because WritePage runs for HTML5 alone.
  if (name == u"if_cont") return (mParams.Flags & kEncPrivateOrControls) != 0;
  if (name == u"if_auto") return (mParams.Flags & kEncKeepOrAutoPlay) != 0;
  if (name == u"if_loop") return (mParams.Flags & kEncLoop) != 0;
  return false;
}

void TSlmFrameEncoder::WritePage() {
  TFramePanel* client = ClientPanel();
  // Made here because the other kinds do not need them. AfterResize starts to place them once
  // mCodeBox is set, so it has to run again below.
  mHelpPanel = New<TFramePanel>(client->CreateChildFrame(), nullptr);
  mHelpPanel->SetColor(client->GetColor());
  mHelpCaption = CreateFrameCaption(mHelpPanel->CreateChildFrame());
  mHelpCaption->SetCaption(VideoText(u"HTMLHelp"));
  mCodeBox = New<TFrameMemo>(client->CreateChildFrame());
  mCodeBox->ReadOnly = true;
  TRef<TMustacheParser> parser = MakeRef<TMustacheParser>();
  // The handlers capture this and are called during Render; the parser is local to this call.
  parser->OnValue = [this](TMustacheParser*, const std::u16string& name, std::u16string& text) {
    text = GetTemplateValue(name);
  };
  parser->OnSection = [this](TMustacheParser*, const std::u16string& name) { return IsTemplateSection(name); };
  const std::u16string templateFile = JoinPathW(GetSlmProgram()->ProgramFolder, u"videohtml.ini");
  if (!parser->LoadFromFile(templateFile)) LogWrite(u"TSlmFrameEncoder: no page template at " + templateFile);
  parser->Render(-1);
  // The page lies beside the video under the same name, /v/show.html for /v/show.mp4, so a
  // template can refer to the video by FileName without a folder.
  const std::u16string page = ChangeFileExtW(mParams.OutputFile, u".html");
  if (parser->SaveToFile(page)) mPageFile = page;
  else LogWrite(u"TSlmFrameEncoder: the page was not written: " + page);
  const std::u16string result = parser->GetResult();
  const size_t start = result.find(u"<video");
  // The closing tag is searched from the opening one on, and without an opening tag end is npos as
  // well. The 8 added below is the length of "</video>", which keeps the closing tag in the text.
  const size_t end = start == std::u16string::npos ? start : result.find(u"</video>", start);
  // Without a video element the box shows the whole page.
  mCodeBox->SetText(end == std::u16string::npos ? result : result.substr(start, end + 8 - start));
  AfterResize();
  mCodeBox->SetFocus();
}

bool TSlmFrameEncoder::DoneMarkShown() const { return mPreview != nullptr && mPreview->DoneShown; }

// True when the first button was chosen, whose index is 0, so callers put the answer that ends the
// job first. AskHook, when set, gets the same four texts and takes the dialog's place.
bool TSlmFrameEncoder::Ask(const std::u16string& firstSection, const char16_t* firstKey,
                           const std::u16string& secondSection, const char16_t* secondKey) {
  const std::u16string text = VideoText(u"MessageBoxCancelText");
  const std::u16string caption = VideoText(u"MessageBoxCancelCaption");
  const std::u16string first = GetLangText(firstSection, firstKey, u"");
  const std::u16string second = GetLangText(secondSection, secondKey, u"");
  int32_t answer;
  if (AskHook) {
    answer = AskHook(text, caption, first, second);
  } else {
    answer = FrameMessageDlg(Services(), text, caption, {first, second}, GetDialogIconImage(kDlgIconInformation), 0, 1);
  }
  return answer == 0;
}

void TSlmFrameEncoder::CancelClick() {
  // EndButtons has hidden Cancel once there is nothing left to cancel, and a click that still
  // arrives is ignored.
  if (!mCancel->IsVisible()) return;
  if (!Ask(u"Common", u"BtnTerminate", u"Common", u"BtnContinue")) return;
  mProgressLabel->SetVisible(false);
  mBar->SetVisible(false);
  mElapsed->SetVisible(false);
  mRemaining->SetVisible(false);
  mCancelled = true;
  {
    // The worker learns of this from the return value of its next UploadProgress, and UploadTick
    // stops the timer when it sees the flag.
    std::lock_guard lock(mUpload->Lock);
    mUpload->Cancelled = true;
  }
  if (mControl) mControl->Stop();
  // The window stays open after a cancel; closing it then asks nothing more.
  EndButtons();
}

bool TSlmFrameEncoder::ConfirmClose() {
  // Once EndButtons has shown Close there is no question. Before that a "no" leaves the job
  // running and nothing changed.
  if (!mClose->IsVisible() && !Ask(u"Messages", u"Button_Yes", u"Messages", u"Button_No")) return false;
  if (TFormServices* services = Services()) SaveEncoderPlacement(services);
  mCancelled = true;
  {
    std::lock_guard lock(mUpload->Lock);
    mUpload->Cancelled = true;
  }
  if (mControl) mControl->Stop();
  // CloseForm can lead back to CloseQuery, and the flag makes it agree without asking a second
  // time.
  mClosing = true;
  return true;
}

void TSlmFrameEncoder::CloseClick() {
  if (mClosing || !ConfirmClose()) return;
  if (TFormServices* services = Services()) services->CloseForm(true);
}

bool TSlmFrameEncoder::CloseQuery() {
  // The window's own close button asks as Close does; the host then closes the window itself.
  return mClosing || ConfirmClose();
}

void TSlmFrameEncoder::OutputClick() {
  // mFinished alone would not do, since ShowFailure sets it too.
  if (mFinished && mFailure == TEncodingFailure::None) OpenWithDesktop(mParams.OutputFile);
}

void TSlmFrameEncoder::OpenWithDesktop(const std::u16string& file) {
  // The hook gets the name as it is; the desktop gets it in quotes, which keep a name with blanks
  // together.
  if (ShellOpenHook) {
    ShellOpenHook(file);
    return;
  }
  ShellExec(nullptr, u"open", Quoted(file), u"", u"", 1);
}

void TSlmFrameEncoder::HandleEvent(TObject* sender, int32_t code, void* param) {
  // A null sender must not reach the comparisons: after Dispose the members are null too and would
  // match it.
  if (code == kCtlClick && sender != nullptr) {
    if (sender == mCancel) return CancelClick();
    if (sender == mClose) return CloseClick();
    if (sender == mOutputLine) return OutputClick();
    if (sender == mResultLink && mResultLink != nullptr && !mResultLink->Text.empty())
      return OpenWithDesktop(mResultLink->Text);
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

void TSlmFrameEncoder::AfterResize() {
  TFrameDialogForm::AfterResize();
  PlaceButtons();
  TFramePanel* client = ClientPanel();
  // mPreview is the first control CreateContent makes and is null again after Dispose; without it
  // there is nothing to place.
  if (!mPreview || !client) return;
  const int32_t w = client->Width(), h = client->Height();
  const int32_t m = Scale(kEncoderMargin), gap = ScaleY(kRowGap);
  // The output line's height serves for the other text rows too, and is at least 1 so that the
  // rows do not collapse.
  const int32_t line = std::max(mOutputLine->GetPreferredHeight(w), 1);
  const int32_t barHeight = ScaleY(16);
  // From the bottom up: the times, the bar, the progress label, the output line, the separator.
  int32_t y = h - m - line;
  mElapsed->SetBounds(TRect{m, y, w / 2, y + line});
  mRemaining->SetBounds(TRect{w / 2, y, w - m, y + line});
  mRemaining->SetAlignment(kCaptionAlignRight);
  y -= gap + barHeight;
  mBar->SetBounds(TRect{m, y, w - m, y + barHeight});
  y -= gap + line;
  mProgressLabel->SetBounds(TRect{m, y, w - m, y + line});
  y -= gap + line;
  // Both get the same place, as one shows at a time. The width follows the text up to the right
  // margin, so the clickable part ends where the text does.
  mOutputLine->SetBounds(TRect{m, y, std::min(w - m, m + mOutputLine->GetPreferredWidth()), y + line});
  mResultLink->SetBounds(TRect{m, y, std::min(w - m, m + mResultLink->GetPreferredWidth()), y + line});
  y -= gap + 1;
  mSeparator->SetBounds(TRect{0, y, w, y + 1});
  mPreview->SetBounds(TRect{0, 0, w, std::max(y, 0)});
  if (mCodeBox != nullptr) {
    const int32_t boxTop = std::max(y / 2, 0);
    const int32_t helpHeight = line + gap;
    mHelpPanel->SetBounds(TRect{0, boxTop - helpHeight, w, boxTop});
    mHelpCaption->SetBounds(TRect{m, 0, w - m, helpHeight});
    mCodeBox->SetBounds(TRect{m, boxTop, w - m, std::max(y - gap, boxTop)});
  }
}

std::u16string EncoderPlacementFile() {
  return IncludeTrailingBackslashW(GetSlmProgram()->UserFolder) + u"encoderprogress.ini";
}

void LoadEncoderPlacement(TFormServices* services) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  const std::u16string file = EncoderPlacementFile();
  // Without a saved file the ini stays empty and the placement text is empty too. The default size
  // passed along follows the screen: 800 x 600 at 96 dpi becomes 1200 x 900 at 144.
  if (FileExistsW(file)) ini->LoadFromFile(file);
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  ApplyFormPlacement(services, ini->ReadString(kPlacementSection, kPlacementKey, u""), TRect{},
                     static_cast<int32_t>(std::nearbyint(kDefaultWidth * dpiX / 96.0)),
                     static_cast<int32_t>(std::nearbyint(kDefaultHeight * dpiY / 96.0)));
}

void SaveEncoderPlacement(TFormServices* services) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  const std::u16string file = EncoderPlacementFile();
  // Read before the write, so that other entries in the file are still there when it is saved
  // again.
  if (FileExistsW(file)) ini->LoadFromFile(file);
  ini->WriteString(kPlacementSection, kPlacementKey, FormPlacementToString(services, TRect{}));
  // The user's folder may not exist yet, and the save needs it.
  ForceDirectoriesW(ExtractFilePathW(file, false));
  if (!ini->SaveToFile(file)) LogWrite(u"TSlmFrameEncoder: the placement was not saved to " + file);
}

TSlmFrameEncoder* RunEncoderMode(const std::u16string& encoderString) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmFrameEncoder>(root, true, true);
      },
      kHostSizeable);
  // The reference that came through made is held here, so leaving early gives it back; Detach at
  // the end keeps it.
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* window = static_cast<TSlmFrameEncoder*>(object);
  if (window == nullptr || !services) return nullptr;
  // The window is the application's main form: closing it ends the message loop.
  if (TVCLApplication* app = GetVCLApplication())
    if (auto* form = dynamic_cast<TRefObject*>(services->GetForm())) {
      // The form exists already, so the callback creates nothing: it hands the form out with one
      // more reference.
      TRefObject* kept = nullptr;
      app->CreateForm(kept, [form] {
        form->AddRef();
        return form;
      });
    }
  // Placed before it is shown, so the window does not move in front of the user.
  LoadEncoderPlacement(services.Get());
  services->SetVisible(true);
  // The service's password comes on the input, from the options dialog alone.
  if (ParseEncoderString(encoderString).Kind == kVideoService) {
    // Has to happen before Start, which may lead to the upload that uses it. Without a password
    // the job still runs, and the log says so.
    std::string password;
    if (TakePrivateInput(password, 4096, 10000)) window->SetServicePassword(UTF8ToWide(password));
    else LogWrite("TSlmFrameEncoder: no password came on the input");
  }
  window->Start(encoderString);
  // The form refers to its services to its end, which is the process's.
  (void)services.Detach();
  return window;
}

void InstallEncoderMode() {
  // Until this has run the factory is empty, and Start would report that the encoder did not
  // start.
  EncodingControlFactory = [] { return NewEncoderControl(); };
  RunEncoderModeHook = [](const std::u16string& encoderString) { RunEncoderMode(encoderString); };
}

}  // namespace slm
