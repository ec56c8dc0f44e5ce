/*
 * Runs one encoding from the editor's side. Encode reads the show's data from the project, creates
 * the control block, starts the encoding program with the block's name on its command line and
 * then starts a worker. The worker waits until the program has named its frame and sound blocks
 * and posts a request, whose handler starts the frame server that supplies the pictures. Progress,
 * state and failure text are read from the control block and from the process itself. Stop only
 * asks for the end, while Dispose waits for the worker before it releases what the worker uses.
 */
#include "publish/encoder/SlmVideoEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "document/convert/OpenSlmProject.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "publish/encoder/EncodrixCommandLine.h"
#include "publish/video/SlmFrameServer2.h"

namespace slm {

namespace {

// How often the worker looks whether the encoding program is still there while nobody enters the
// block (a program that ended outside the lock leaves no other sign).
constexpr uint32_t kProgramCheckMs = 250;

// Guards gProgram, which is copied out under the lock.
std::mutex gProgramLock;
std::u16string gProgram;  // a test's stand-in; empty for the real one

}  // namespace

// These bits are numbered differently from encodrixflags and must never be passed on as they are:
// 2 means pan and scan here, but bottom field first on the command line. The value 33 sets colour
// correction and two passes, which EncoderCommandLineFlags turns into 16 + 32 = 48.
TEncodeFlags TEncodeFlags::FromBits(int32_t bits) {
  TEncodeFlags f;
  f.ColourCorrection = (bits & 1) != 0;
  f.PanAndScan = (bits & 2) != 0;
  f.Smoothing = (bits & 4) != 0;
  f.FieldOrder = (bits & 8) != 0;
  f.Interlaced = (bits & 16) != 0;
  f.TwoPass = (bits & 32) != 0;
  f.QualityMode = (bits & 64) != 0;
  return f;
}

// The flags given to the frame server. Two passes and quality mode are left out and reach only the
// encoding program.
int32_t EncoderServerFlags(const TEncodeFlags& f) {
  return (f.ColourCorrection ? encodrixflags::kColourCorrection : 0) | (f.PanAndScan ? encodrixflags::kPanAndScan : 0) |
         (f.Smoothing ? encodrixflags::kSmoothing : 0) | (f.FieldOrder ? encodrixflags::kBottomFieldFirst : 0) |
         (f.Interlaced ? encodrixflags::kInterlaced : 0);
}

int32_t EncoderCommandLineFlags(const TEncodeFlags& f) {
  return EncoderServerFlags(f) | (f.TwoPass ? encodrixflags::kTwoPass : 0) |
         (f.QualityMode ? encodrixflags::kQualityMode : 0);
}

std::u16string TSlmEncoder::EncodrixProgram() {
  {
    std::lock_guard lock(gProgramLock);
    if (!gProgram.empty()) return gProgram;
  }
  // The trailing separator goes first, so that taking the path removes the last folder and not
  // just the separator. The encoding program is thus looked for in a folder beside the program's
  // own.
  return ExtractFilePathW(ExcludeTrailingBackslashW(ProgramFolder()), true) + u"Encodrix/Encodrix";
}

// An empty path brings back the default location.
void TSlmEncoder::SetEncodrixProgram(const std::u16string& path) {
  std::lock_guard lock(gProgramLock);
  gProgram = path;
}

TSlmEncoder::TSlmEncoder() {
  // Without a postman there is no post box; the worker then posts nothing and no frame server is
  // started.
  if (TAppPostman* postman = AppPostman())
    mPostBox = postman->CreatePostBox([this](int32_t code, TObject*& object) { RequestPosted(code, object); });
}

// The audio codec comes before the video codec in the parameters, and both are plain strings, so
// swapped arguments would compile. When the project cannot be opened, the method logs that and
// returns before a control block or a process exists.
void TSlmEncoder::Encode(const std::u16string& projectFile, const std::u16string& outputFile,
                         const TEncodeFlags& flags, int32_t previewSeconds, int32_t sampleRate, int32_t audioBitRate,
                         int32_t fps, int32_t videoRate, const TPoint& size, const std::u16string& cmdLine,
                         const std::u16string& codecA, const std::u16string& codecV) {
  const int32_t serverFlags = EncoderServerFlags(flags);
  const int32_t lineFlags = EncoderCommandLineFlags(flags);
  SLM_ASSERT(FileExistsW(projectFile), "TSlmEncoder.Encode: the project file is missing");

  TSlmProgram* program = GetSlmProgram();
  bool converted = false, newer = false;
  TRef<TIniFile> document;
  // File and stream errors are logged and leave the document empty, which the test below treats
  // like a project of a newer version.
  try {
    document = TRef<TIniFile>::Adopt(OpenProjectFile(projectFile, program ? program->ButtonsFolderSlash : u"",
                                                     program ? program->Version + program->Release : u"", false,
                                                     converted, newer, false));
  } catch (const EFileError& e) {
    LogWrite(std::string("TSlmEncoder.Encode: ") + e.what());
  } catch (const EStreamError& e) {
    LogWrite(std::string("TSlmEncoder.Encode: ") + e.what());
  }
  if (!document || newer) {
    LogWrite(u"TSlmEncoder.Encode: the project cannot be opened: " + projectFile);
    return;
  }
  RelinkMovedFiles(document.Get(), projectFile);
  // The reads below fall back to 0, so a missing section would otherwise pass as a show without
  // size or length.
  SLM_ASSERT(document->FindSection(u"Main") != nullptr, "TSlmEncoder.Encode: no section Main");
  SLM_ASSERT(document->FindSection(u"Times") != nullptr, "TSlmEncoder.Encode: no section Times");
  TEncodrixParams params;
  params.ProjectWidth = document->ReadInteger(u"Main", u"opt_scr_width", 0);
  params.ProjectHeight = document->ReadInteger(u"Main", u"opt_scr_height", 0);
  const int32_t slides = document->ReadInteger(u"Times", u"opt_slidescount", 0);
  // The show's length is the synch position whose index equals the number of slides: with 5 slides
  // it is read from "opt_synchpos5".
  const double showLength = document->ReadFloat(u"Times", u"opt_synchpos" + IntToStrW(slides), 0);
  // Clamped before rounding, so the result is never negative and fits the int32 field.
  int64_t length = std::llround(std::clamp(showLength, 0.0, double(INT32_MAX)));
  // A preview can shorten the show but not lengthen it: 10 seconds cut 60000 ms to 10000 and leave
  // 8000 as it is. Zero or less means the whole show.
  if (previewSeconds > 0) length = std::min<int64_t>(int64_t{previewSeconds} * 1000, length);
  params.Sound = HasAudibleMusic(document.Get()) || HasAudibleVideoInSlides(document.Get());
  document.Reset();

  // The block has to exist before the command line is built, because its name and size are the
  // first two fields.
  mGetter = MakeRef<TFFGetter>(size.X, size.Y);
  params.ControlName = mGetter->Name();
  params.ControlSize = mGetter->Size();
  params.Width = size.X;
  params.Height = size.Y;
  params.LengthMs = static_cast<int32_t>(length);
  params.Fps = fps;
  params.AudioBitRate = audioBitRate;
  params.SampleRate = sampleRate;
  params.VideoRate = videoRate;
  params.Flags = lineFlags;
  params.OutputFile = outputFile;
  params.VideoCodec = codecV;
  params.AudioCodec = codecA;
  params.ExtraCommandLine = cmdLine;
  mFields = BuildEncodrixFields(params);
  LogWrite(u"TSlmEncoder.Encode, paramstr= " + mFields);
  // The worker reads these members without a lock, so they must be set before it is started below.
  mWidth = size.X;
  mHeight = size.Y;
  mFps = fps;
  mServerFlags = serverFlags;
  mProject = projectFile;

  // An argument vector: no shell ever reads the fields.
  const std::u16string encodrix = EncodrixProgram();
  LogWrite(u"TSlmEncoder.Encode, cmd= \"" + encodrix + u"\" -encodrix \"" + mFields + u"\"");
  if (!mProgram.Start({encodrix, u"-encodrix", mFields}, true)) {
    // The control block already exists at this point, so only this flag lets GetState tell a
    // failed start from a running one. No worker is started.
    mStartFailed = true;
    LogWrite(u"TSlmEncoder.Encode: the encoding program cannot be started: " + encodrix);
    return;
  }
  Start(false, [this] { WaitForRequest(); });
}

// A process that was never started counts as ended, with exit code -1.
bool TSlmEncoder::EncodrixHasEnded(int32_t* exitCode) {
  if (!mProgram.Started()) {
    if (exitCode) *exitCode = -1;
    return true;
  }
  return mProgram.HasEnded(exitCode);
}

// The worker's body. It holds the monitor while it reads names and sizes, so it sees them in one
// consistent state, and releases it before posting.
void TSlmEncoder::WaitForRequest() {
  TSharedMonitor* monitor = mGetter->Monitor();
  std::u16string video, sound;
  int32_t videoSize = 0, soundSize = 0;
  monitor->Enter();
  for (;;) {
    // Read again on every turn, since the program may have written them during the wait. Both
    // names must be there before the wait counts as successful.
    video = mGetter->VideoBlockName();
    sound = mGetter->SoundBlockName();
    if (monitor->MainAbandoned() || mGetter->IsClosed() || (!video.empty() && !sound.empty())) break;
    // A stop, or a program that ended without naming its blocks, leaves nothing to wait for.
    if (mStopAsked.load() || EncodrixHasEnded()) break;
    monitor->Wait(kProgramCheckMs);
  }
  videoSize = mGetter->VideoBlockSize();
  soundSize = mGetter->SoundBlockSize();
  // A peer that ended inside the lock, or a block the editor released, serves nobody.
  const bool gone = monitor->MainAbandoned() || mGetter->IsClosed();
  monitor->Leave();
  if (video.empty() || gone) return;

  TFrameRequest request;
  request.VideoBlock = video;
  request.VideoSize = videoSize;
  request.SoundBlock = sound;
  request.SoundSize = soundSize;
  request.Width = mWidth;
  request.Height = mHeight;
  request.Fps = mFps;
  // The frame server gets its own subset of the flags, not the number from the command line.
  request.Flags = mServerFlags;
  request.ProjectFile = mProject;
  mNamed = true;
  // The request travels as text and carries everything the frame server needs, so the handler does
  // not have to touch the control block.
  if (mPostBox) mPostBox->Post(0, New<TStrWrap>(FormatFrameRequest(request)));
}

// Objects of another kind or code are ignored. If no server starts, mServer stays empty and
// GetPreview has no picture to give.
void TSlmEncoder::RequestPosted(int32_t code, TObject*& object) {
  auto* wrap = dynamic_cast<TStrWrap*>(object);
  if (code != 0 || wrap == nullptr) return;
  TFrameServer* server = StartFrameServer(wrap->Text);
  if (server == nullptr) return;
  mServer = server;
  // The server may go before this controller, and this callback then clears the pointer to it. The
  // comparison keeps a server that goes late from clearing the pointer to a newer one. The
  // callback holds a bare pointer to this object, which is why Stop and Dispose remove it.
  server->OnGone = [this](TFrameServer* gone) {
    if (mServer == gone) mServer = nullptr;
  };
}

// Writes the stop command again, whatever the name suggests; the status methods call it once a
// stop was asked.
void TSlmEncoder::MarkQuery() {
  mGetter->Monitor()->Enter();
  mGetter->Block()[ffblock::kCommand] = ffblock::kCommandStop;
  mGetter->Monitor()->Leave();
}

// Before a stop the getter's query does the work; after it the value is copied straight from the
// block. GetElapsed and IsFinished follow the same two paths. Without a control block the answer
// is 0 or false.
double TSlmEncoder::GetProgress() {
  if (!mGetter) return 0;
  if (!mStopAsked) return mGetter->GetProgress();
  // After a stop the query must not overwrite the request with its own mark: the encoding
  // program looks at the command byte only now and then.
  MarkQuery();
  mGetter->Monitor()->Enter();
  double progress;
  std::memcpy(&progress, mGetter->Block() + ffblock::kProgress, sizeof progress);
  mGetter->Monitor()->Leave();
  return progress;
}

int32_t TSlmEncoder::GetElapsed() {
  if (!mGetter) return 0;
  if (!mStopAsked) return mGetter->GetElapsed();
  MarkQuery();
  mGetter->Monitor()->Enter();
  int32_t elapsed;
  std::memcpy(&elapsed, mGetter->Block() + ffblock::kElapsed, sizeof elapsed);
  mGetter->Monitor()->Leave();
  return elapsed;
}

bool TSlmEncoder::IsFinished() {
  if (!mGetter) return false;
  if (!mStopAsked) return mGetter->IsFinished();
  MarkQuery();
  mGetter->Monitor()->Enter();
  const bool finished = mGetter->Block()[ffblock::kFinished] != 0;
  mGetter->Monitor()->Leave();
  return finished;
}

TImage* TSlmEncoder::GetPreview() {
  if (mServer == nullptr) return nullptr;
  const TPoint size = mServer->Geometry().RenderSize;
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  // The reference frees the bitmap if the server delivers no picture; Detach gives it up only when
  // the image takes the bitmap.
  TRef<TSysBitmap> bitmap = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmapOfSize(size, FormatA8R8G8B8));
  if (!bitmap || !mServer->GetPreview(bitmap.Get())) return nullptr;
  return ImageFromBitmap(bitmap.Detach(), true, u"EncoderPreview");
}

void TSlmEncoder::Stop() {
  // The server is forgotten, and so is its way back to this controller, which may be gone before it.
  if (mServer) mServer->OnGone = nullptr;
  mServer = nullptr;
  LogWrite(u"TSlmEncoder.Stop");
  // Set before the command is written, so that a status call from then on renews the stop instead
  // of replacing it with a query. It also ends the worker's wait at its next turn.
  mStopAsked = true;
  if (mGetter) mGetter->Stop();
}

// The order of the tests decides the answer. A finished encoding stays Finished even if a stop was
// asked later or the process has since exited, and a process that ended after a stop is Stopped,
// not EndedEarly. The finished byte is read directly, which leaves the command byte alone.
TEncoderState TSlmEncoder::GetState() {
  if (mStartFailed) return TEncoderState::FailedToStart;
  if (!mGetter) return TEncoderState::Idle;
  mGetter->Monitor()->Enter();
  const bool finished = mGetter->Block()[ffblock::kFinished] != 0;
  mGetter->Monitor()->Leave();
  if (finished) return TEncoderState::Finished;
  if (mStopAsked) return TEncoderState::Stopped;
  if (EncodrixHasEnded()) return TEncoderState::EndedEarly;
  return mNamed ? TEncoderState::Running : TEncoderState::Starting;
}

std::u16string TSlmEncoder::GetFailure() {
  switch (GetState()) {
    case TEncoderState::FailedToStart:
      return u"The encoding program cannot be started: " + EncodrixProgram();
    case TEncoderState::EndedEarly: {
      std::u16string text;
      // The error text lies behind the header, in the picture area, and needs 160 + 256 = 416
      // bytes. A block of 4 x 4 pixels has only 224, so there the exit code alone must explain the
      // failure.
      if (mGetter->Size() >= ffblock::kErrorText + ffblock::kErrorTextSize) {
        mGetter->Monitor()->Enter();
        text = ReadBlockName(mGetter->Block(), ffblock::kErrorText, ffblock::kErrorTextSize);
        mGetter->Monitor()->Leave();
      }
      if (!text.empty()) return u"The encoding program failed: " + text;
      int32_t code = -1;
      EncodrixHasEnded(&code);
      return u"The encoding program ended early (exit code " + IntToStrW(code) + u").";
    }
    default:
      return std::u16string();
  }
}

// The worker uses the control block and the post box, so it must have ended before either is
// released. WaitFor returns only when WaitForRequest has left its loop: once the blocks are named,
// a stop was asked, or the program has ended. To abandon an encoding early, call Stop first.
void TSlmEncoder::Dispose() {
  if (mServer) mServer->OnGone = nullptr;
  mServer = nullptr;
  WaitFor();
  if (mPostBox) mPostBox->Close();
  FreeAndNil(mPostBox);
  LogWrite(u"TSlmEncoder.Dispose");
  mGetter.Reset();
  TActiveMonitor::Dispose();
}

}  // namespace slm
