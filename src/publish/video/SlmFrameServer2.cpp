/*
 * Turns a text request into a running video renderer whose finished frames another process reads
 * from shared memory. StartFrameServer parses the request, opens the project and the block, checks
 * the header, then builds a TFrameServer and a hidden TServerPanel that owns it. The server's
 * worker loops in Run: take a free slot, compute the show times, render, copy or read back the
 * pixels, and only then publish the frame number. Two locks are in play: the block's monitor
 * guards the header words shared with the encoder, and the server's own lock guards the pictures
 * shared with GetPreview. Where both are needed, the server's lock is taken first.
 */
#include "publish/video/SlmFrameServer2.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "document/convert/OpenSlmProject.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/app/program/SlmProgramModes.h"
#include "engine/show/kvSlmLoader2.h"
#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kvApplication.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/geometry/winImageUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvColorTypes.h"
#include "publish/encoder/SysSharedMonitor.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

TSoundServerStarter SoundServerStarter = nullptr;

namespace {

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble. It
// takes no lock: callers hold the block's monitor around it when the block is shared.
int32_t ReadInt32(const uint8_t* block, int32_t offset) {
  int32_t v = 0;
  std::memcpy(&v, block + offset, 4);
  return v;
}

void WriteInt32(uint8_t* block, int32_t offset, int32_t value) { std::memcpy(block + offset, &value, 4); }

// The whole field must be a number: "12x", " 12", an empty field and a value beyond int32 all give
// 0, while "-5" gives -5. Callers therefore cannot tell a bad number from a real 0.
int32_t RequestNumber(const std::u16string& field) {
  const std::string text = WideToUTF8(field);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Not owned: the panel clears it in Dispose if it is still the last one, so it does not outlive
// its window.
TServerPanel* gLastPanel = nullptr;
// The hidden windows of the servers: releasing a window's services frees it, so they are held
// until the servers are done and the program ends.
std::vector<TRef<TFormServices>> gServerWindows;

}  // namespace

// --- the block and the request ------------------------------------------------------------------

int64_t FrameBlockBytes(int32_t width, int32_t height) {
  // The product is widened to 64 bits before multiplying, because the largest frame
  // CheckFrameBlock accepts, 16384 x 16384, needs 2,415,919,104 bytes of pixels, more than an
  // int32 holds. A 1920 x 1080 frame needs 28 + 18,662,400 = 18,662,428 bytes.
  return frameblock::kPixels + int64_t(frameblock::kSlots) * width * height * 3;
}

bool CheckFrameBlock(const uint8_t* block, int32_t size, std::string& why) {
  // The size comes first, since the reads below would otherwise run past a block shorter than the
  // header.
  if (block == nullptr || size < frameblock::kPixels) {
    why = "the frame block is smaller than its header";
    return false;
  }
  const int32_t width = ReadInt32(block, frameblock::kWidth), height = ReadInt32(block, frameblock::kHeight);
  const int32_t count = ReadInt32(block, frameblock::kFrameCount);
  // Each side is tested by itself: two negative sides would multiply to a plausible positive size
  // in the next check.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    why = "the frame block names a frame of " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  if (FrameBlockBytes(width, height) > size) {
    why = "the frame block of " + std::to_string(size) + " bytes cannot hold three frames of " +
          std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  if (count < 0) {
    why = "the frame block asks for " + std::to_string(count) + " frames";
    return false;
  }
  return true;
}

// Splits at every bar and keeps empty fields, so the positions stay fixed. For
// "v|100||0|1280|720|30|8|a|b.x" there are ten fields: the sound block is empty, pan and scan is
// set, and the project file is joined again to "a|b.x".
TFrameRequest ParseFrameRequest(const std::u16string& request) {
  std::vector<std::u16string> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = request.find(u'|', start);
    fields.push_back(request.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start));
    if (bar == std::u16string::npos) break;
    start = bar + 1;
  }
  // Pads a short request to nine fields so that the fixed indexes below exist; missing ones read
  // as empty text or 0.
  fields.resize(std::max<size_t>(fields.size(), 9));
  TFrameRequest r;
  r.VideoBlock = fields[0];
  r.VideoSize = RequestNumber(fields[1]);
  r.SoundBlock = fields[2];
  r.SoundSize = RequestNumber(fields[3]);
  r.Width = RequestNumber(fields[4]);
  r.Height = RequestNumber(fields[5]);
  r.Fps = RequestNumber(fields[6]);
  r.Flags = RequestNumber(fields[7]);
  // The project file is the rest: a name may hold "|" itself.
  for (size_t i = 8; i < fields.size(); ++i) r.ProjectFile += (i > 8 ? u"|" : u"") + fields[i];
  return r;
}

// The inverse of ParseFrameRequest as long as the block names hold no bar: only the last field can
// contain one and still be read back whole.
std::u16string FormatFrameRequest(const TFrameRequest& r) {
  auto n = [](int32_t v) { return UTF8ToWide(std::to_string(v)); };
  return r.VideoBlock + u"|" + n(r.VideoSize) + u"|" + r.SoundBlock + u"|" + n(r.SoundSize) + u"|" + n(r.Width) +
         u"|" + n(r.Height) + u"|" + n(r.Fps) + u"|" + n(r.Flags) + u"|" + r.ProjectFile;
}

float VideoFrameRate(int32_t fps) {
  switch (fps) {
    case 30: return 29.97f;
    case 60: return 59.94f;
    case 24: return 23.976f;
    default: return static_cast<float>(fps);
  }
}

void VideoFrameTimes(int64_t n, float fps, bool interlaced, double showLength, double& t, double& t2) {
  // The lower bound is applied last, so a show length of 0, whose upper bound would be -1, gives
  // time 0 and not a negative time.
  auto bound = [showLength](double v) { return std::max(0.0, std::min(v, showLength - 1)); };
  // A rate of 0 or less counts as one frame per second, which avoids a division by zero.
  const double rate = fps > 0 ? double(fps) : 1.0;
  // At 29.97 frame 1 falls at 33.37 ms and becomes 33; its second field, at 1.5 frames, falls at
  // 50.05 ms and becomes 50.
  t = bound(std::nearbyint(double(n) / rate * 1000));
  t2 = interlaced ? bound(std::nearbyint((double(n) + 0.5) / rate * 1000)) : 0;
}

TPoint CoverSize(const TPoint& source, const TPoint& frame) {
  // An empty or negative size has no aspect to keep, so the frame size itself is the answer.
  if (source.X <= 0 || source.Y <= 0 || frame.X <= 0 || frame.Y <= 0) return frame;
  // The frame is wider than the source: its width is covered, the height follows the source.
  if (double(frame.X) / frame.Y >= double(source.X) / source.Y)
    return TPoint{frame.X, RoundHalfEven(double(frame.X) * source.Y / source.X)};
  // The source is wider than the frame, so the height is covered and the width overhangs: 1920 x
  // 800 over 1280 x 720 gives 1728 x 720.
  return TPoint{RoundHalfEven(double(frame.Y) * source.X / source.Y), frame.Y};
}

TVideoFrameGeometry VideoFrameGeometry(const TPoint& project, const TPoint& output, bool panAndScan) {
  TVideoFrameGeometry g;
  // A project without a usable size takes the shape of the output.
  const TPoint p = project.X > 0 && project.Y > 0 ? project : output;
  if (panAndScan) {
    // A 1024 x 768 project on a 1920 x 1080 output renders at 1920 x 1440. SourceOrigin becomes
    // (0, 180), so 180 rows are dropped above and 180 below.
    g.RenderSize = CoverSize(p, output);
    g.Dest = TRect{0, 0, output.X, output.Y};
    g.SourceOrigin = TPoint{RoundHalfEven((g.RenderSize.X - output.X) / 2.0),
                            RoundHalfEven((g.RenderSize.Y - output.Y) / 2.0)};
  } else {
    g.RenderSize = FitSize(p.X, p.Y, output.X, output.Y);
    // The bars share the spare space: a picture of 1440 x 1080 in 1920 x 1080 gets Left (1920 -
    // 1440) / 2 = 240 and Right (1440 + 1920) / 2 = 1680.
    g.Dest = TRect{RoundHalfEven((output.X - g.RenderSize.X) / 2.0), RoundHalfEven((output.Y - g.RenderSize.Y) / 2.0),
                   RoundHalfEven((g.RenderSize.X + output.X) / 2.0), RoundHalfEven((g.RenderSize.Y + output.Y) / 2.0)};
    g.SourceOrigin = TPoint{0, 0};
  }
  return g;
}

// --- the server ---------------------------------------------------------------------------------

TFrameServer::TFrameServer(TSharedMonitor* monitor, bool colourCorrection, bool panAndScan, bool smoothing,
                           bool fieldOrder, bool interlaced, float fps, const TPoint& output,
                           const TPoint& projectSize, double showLength, TIniFile* document, TFileAccessor* accessor)
    : mMonitor(monitor),
      mBlock(monitor ? monitor->Memory() : nullptr),
      mDocument(document),
      mAccessor(accessor),
      mProjectSize(projectSize),
      mShowLength(showLength),
      mFps(fps),
      mInterlaced(interlaced),
      mColourCorrection(colourCorrection),
      mSmoothing(smoothing),
      mFieldOrder(fieldOrder),
      mPanAndScan(panAndScan) {
  SLM_ASSERT(monitor != nullptr, "TFrameServer: no frame block");
  std::string why;
  mMonitor->Enter();
  const bool fits = CheckFrameBlock(mBlock, mMonitor->Size(), why);
  mWidth = ReadInt32(mBlock, frameblock::kWidth);
  mHeight = ReadInt32(mBlock, frameblock::kHeight);
  mMonitor->Leave();
  // Asserted only after Leave, so that a failing check does not leave the block locked for the
  // encoder.
  SLM_ASSERT(fits, "TFrameServer: " + why);
  mGeometry = VideoFrameGeometry(projectSize, output, panAndScan);
  // The copy into a slot stays inside the frame the encoder asked for, whatever the request said.
  mGeometry.Dest.Right = std::min(mGeometry.Dest.Right, mWidth);
  mGeometry.Dest.Bottom = std::min(mGeometry.Dest.Bottom, mHeight);
  // Right and Bottom are limited before this because they are the upper bounds here. With a block
  // 1280 wide and a Dest from 1400 to 1680, both edges end at 1280 and nothing is copied.
  mGeometry.Dest.Left = std::clamp(mGeometry.Dest.Left, 0, mGeometry.Dest.Right);
  mGeometry.Dest.Top = std::clamp(mGeometry.Dest.Top, 0, mGeometry.Dest.Bottom);

  const std::u16string bars = document ? document->ReadString(u"Main", u"opt_scr_hidercolor", u"") : u"";
  // The alpha byte is forced to opaque whatever the text gives; without a colour in the document
  // the bars are black.
  mBarColour = 0xFF000000u | (bars.empty() ? 0u : TextToColor(bars));
  for (int32_t k = 0; k < frameblock::kSlots; ++k) {
    std::vector<uint8_t*> rows(static_cast<size_t>(mHeight));
    // The row pointers lead straight into the shared block, so drawing on a slot bitmap writes
    // what the encoder will read, without a further copy.
    for (int32_t y = 0; y < mHeight; ++y) rows[size_t(y)] = SlotPixels(k) + size_t(y) * size_t(mWidth) * 3;
    TSysBitmap* slot = New<TSysBitmap>(TPoint{mWidth, mHeight}, FormatR8G8B8, MakeScanLines(std::move(rows)));
    // The bars are painted once here. Rendered frames are written only inside Dest, so the bars
    // stay; a slot that never got a picture shows the plain bar colour.
    slot->FillRect(TRect{0, 0, mWidth, mHeight}, mBarColour);
    mSlotBitmaps.push_back(slot);
  }
  mRenderBitmap = CreateDirectSysBitmapOfSize(mGeometry.RenderSize, FormatR8G8B8);
  // Without a postman there is no post box, and then OnFinished is not called; Finished() still
  // tells the end.
  if (TAppPostman* postman = AppPostman())
    mPostBox = postman->CreatePostBox([this](int32_t, TObject*&) { NotifyFinished(); });
  // Started last: the worker uses the geometry, the slot bitmaps, the render bitmap and the post
  // box from its first moment.
  Start(false, [this] { Run(); });
}

TFrameServer::~TFrameServer() = default;

HWND TFrameServer::GetDevice(void*, const TPoint&) {
  // The draw proxy makes its own off-screen device of the asked size: no window is its target.
  return nullptr;
}

// The worker tests the stop word in TakeSlot and in the closing wait of Run, so a frame being
// drawn is still completed before this returns. Do not call it while holding the server's lock:
// the worker needs that lock to finish.
void TFrameServer::Stop() {
  if (mMonitor) {
    mMonitor->Enter();
    WriteInt32(mBlock, frameblock::kStop, -1);
    mMonitor->Leave();
  }
  WaitFor();
}

// The order matters. The worker must be done before anything it uses goes, OnGone still sees a
// whole server, and the slot bitmaps go before the monitor because they point into its memory.
void TFrameServer::Dispose() {
  Stop();
  if (OnGone) OnGone(this);
  if (mPostBox) mPostBox->Close();
  FreeAndNil(mPostBox);
  for (TSysBitmap*& slot : mSlotBitmaps) FreeAndNil(slot);
  FreeAndNil(mMonitor);
  FreeAndNil(mRenderBitmap);
  FreeAndNil(mDocument);
  FreeAndNil(mAccessor);
  TActiveMonitor::Dispose();
}

// Slots lie back to back after the header: with 1280 x 720 a slot takes 2,764,800 bytes, so slot 1
// starts at 28 + 2,764,800 = 2,764,828.
uint8_t* TFrameServer::SlotPixels(int32_t slot) const {
  return mBlock + frameblock::kPixels + size_t(slot) * size_t(mWidth) * size_t(mHeight) * 3;
}

uint8_t* TFrameServer::SlotDest(int32_t slot) const {
  return SlotPixels(slot) + (size_t(mGeometry.Dest.Top) * size_t(mWidth) + size_t(mGeometry.Dest.Left)) * 3;
}

// The slot passed as reserved belongs to a frame not yet published. Its number in the block is
// still -1, so it looks free and has to be skipped by index.
int32_t TFrameServer::TakeSlot(int32_t reserved) {
  int32_t found = -1;
  mMonitor->Enter();
  for (;;) {
    // Tested again after every wait, so a stop ends the search even when a slot is free.
    if (mMonitor->MainAbandoned() || ReadInt32(mBlock, frameblock::kStop) != 0) break;
    for (int32_t k = 0; k < frameblock::kSlots && found < 0; ++k)
      if (k != reserved && ReadInt32(mBlock, frameblock::kSlotNumbers + 4 * k) == -1) found = k;
    // Without a slot while a frame is on its way the caller hands that one over first: the
    // encoder may be waiting for it.
    if (found >= 0 || reserved >= 0) break;
    // Reached only with no frame on its way; waiting then holds nothing back from the encoder.
    mMonitor->Wait(kMonitorInfinite);
  }
  mMonitor->Leave();
  return found;
}

// From this write on the slot belongs to the encoder, so its pixels must be complete before the
// call. The served count is atomic because Served() reads it without a lock.
void TFrameServer::Publish(int32_t slot, int64_t frame) {
  mMonitor->Enter();
  WriteInt32(mBlock, frameblock::kSlotNumbers + 4 * slot, static_cast<int32_t>(frame));
  mMonitor->Leave();
  mServed.fetch_add(1, std::memory_order_acq_rel);
}

void TFrameServer::CopyRenderBitmap(int32_t slot) {
  mSlotBitmaps[size_t(slot)]->CopyRect(mGeometry.Dest, mRenderBitmap, mGeometry.SourceOrigin);
  mLastSlot = slot;
}

// Reads the last slot even after the encoder has released it: releasing changes only the number,
// and the pixels stay until the worker writes there again. If the free slot is that very one, the
// picture is already in place. Before the first picture nothing is copied and the bars remain.
void TFrameServer::RepeatLastFrame(int32_t slot) {
  if (mLastSlot == slot) return;
  if (mLastSlot == -1) {
    CopyRenderBitmap(slot);
  } else if (mLastSlot >= 0) {
    std::memcpy(SlotPixels(slot), SlotPixels(mLastSlot), size_t(mWidth) * size_t(mHeight) * 3);
    mLastSlot = slot;
  }
}

// Drawing and read-back overlap by one frame: a queued frame stays pending while the next one
// renders, then goes out before its successor. The server's lock is held while drawing and writing
// slots, but not while waiting for a slot, so a slow encoder does not block GetPreview.
void TFrameServer::Run() {
  try {
    mTransform = New<TSlmVideoTransform>(mInterlaced, mColourCorrection, mFieldOrder, mSmoothing, &GetDevice, this);
    mTransform->Open(mAccessor, mDocument, mGeometry.RenderSize, mGeometry.RenderSize, mPanAndScan, 0);
  } catch (const std::exception& e) {
    // Every frame then repeats the bars: the encoder still gets its frames and ends.
    LogWrite(std::string("TFrameServer: the show cannot be rendered: ") + e.what());
    FreeAndNil(mTransform);
  }
  using TClock = std::chrono::steady_clock;
  auto since = [](TClock::time_point from) {
    return std::chrono::duration<double, std::milli>(TClock::now() - from).count();
  };
  const TPoint render = mGeometry.RenderSize;
  // With no part cut off and Dest as large as the render, the read-back can go directly into the
  // slot; otherwise it passes through staging.
  const bool straight = mGeometry.SourceOrigin == TPoint{0, 0} &&
                        mGeometry.Dest.Right - mGeometry.Dest.Left == render.X &&
                        mGeometry.Dest.Bottom - mGeometry.Dest.Top == render.Y;
  std::vector<uint8_t> staging;  // pan and scan: the rendered frame before its centre is copied
  // The one frame drawn but not yet published; Slot -1 means there is none.
  struct {
    int64_t Frame = -1;
    int32_t Slot = -1;
  } pending;
  // The frame whose read-back runs goes into its slot and to the encoder.
  auto handOver = [&] {
    if (pending.Slot < 0) return;
    const auto started = TClock::now();
    bool collected = false;
    if (straight) {
      // The row step is that of the whole slot, not of the picture, so each row lands beside its
      // bars.
      collected = mTransform->CollectFrame(SlotDest(pending.Slot), mWidth * 3);
    } else {
      staging.resize(size_t(render.X) * size_t(render.Y) * 3);
      collected = mTransform->CollectFrame(staging.data(), render.X * 3);
      if (collected) {
        const int32_t rows = mGeometry.Dest.Bottom - mGeometry.Dest.Top;
        const size_t bytes = size_t(mGeometry.Dest.Right - mGeometry.Dest.Left) * 3;
        // Copies the visible rows only: with SourceOrigin (0, 180) slot row 0 comes from staging
        // row 180 and row 1079 from staging row 1259.
        for (int32_t y = 0; y < rows; ++y)
          std::memcpy(SlotDest(pending.Slot) + size_t(y) * size_t(mWidth) * 3,
                      staging.data() + (size_t(y + mGeometry.SourceOrigin.Y) * size_t(render.X) +
                                        size_t(mGeometry.SourceOrigin.X)) * 3,
                      bytes);
      }
    }
    // A failed read-back still fills the slot, with the previous picture, because the encoder is
    // owed every frame number.
    if (collected)
      mLastSlot = pending.Slot;
    else
      RepeatLastFrame(pending.Slot);
    ReadBackMs += since(started);
    Publish(pending.Slot, pending.Frame);
    pending = {};
  };

  int64_t n = 0;
  for (;;) {
    mMonitor->Enter();
    // Read afresh for each frame, so a count changed by the encoder takes effect at the next one.
    const int32_t count = ReadInt32(mBlock, frameblock::kFrameCount);
    mMonitor->Leave();
    if (n >= count) break;
    auto waited = TClock::now();
    int32_t slot = TakeSlot(pending.Slot);
    // Suppose slots 0 and 1 hold frames 4 and 5 and frame 6 is pending in slot 2. TakeSlot(2)
    // answers -1, frame 6 is published, and only then does TakeSlot(-1) wait. After a stop the
    // second call answers -1 as well and the loop ends.
    if (slot < 0 && pending.Slot >= 0 && !mMonitor->MainAbandoned()) {
      Enter();
      handOver();
      Leave();
      // The clock restarts so that the hand-over, already counted in ReadBackMs, is not counted as
      // waiting for the encoder too.
      waited = TClock::now();
      slot = TakeSlot(-1);
    }
    SlotWaitMs += since(waited);
    if (slot < 0) break;
    double t = 0, t2 = 0;
    VideoFrameTimes(n, mFps, mInterlaced, mShowLength, t, t2);
    Enter();
    const auto drawn = TClock::now();
    // The second field's time goes before the first's in this call. Without a transform each frame
    // counts as failed and takes the repeat path.
    const TQueuedFrame outcome = mTransform ? mTransform->QueueFrame(mRenderBitmap, t2, t) : TQueuedFrame::Failed;
    RenderMs += since(drawn);
    const auto copied = TClock::now();
    switch (outcome) {
      case TQueuedFrame::Queued: {
        // Frame n is read back while n + 1 renders; n - 1 is complete now.
        handOver();
        pending.Frame = n;
        pending.Slot = slot;
        break;
      }
      case TQueuedFrame::InBitmap:
        // The pending frame is older and goes out first, which keeps the numbers in order.
        handOver();
        CopyRenderBitmap(slot);
        Publish(slot, n);
        break;
      case TQueuedFrame::Unchanged:
      case TQueuedFrame::Failed:
        // The hand-over comes first because it makes the frame just before this one the last
        // picture. With frame 7 pending in slot 1 and frame 8 unchanged in slot 2, slot 1 is
        // published and then copied to slot 2.
        handOver();
        RepeatLastFrame(slot);
        Publish(slot, n);
        break;
    }
    if (outcome != TQueuedFrame::Queued) CopyMs += since(copied);
    Leave();
    ++n;
  }
  Enter();
  // The last queued frame has no successor to push it out, so it is published here, also when a
  // stop ended the loop.
  handOver();
  Leave();
  mMonitor->Enter();
  // n counts the frames drawn or repeated, so it falls short of the count only when the loop ended
  // early for want of a slot.
  mIncomplete = n < ReadInt32(mBlock, frameblock::kFrameCount);
  while (!mMonitor->MainAbandoned() && ReadInt32(mBlock, frameblock::kStop) == 0) mMonitor->Wait(kMonitorInfinite);
  mMonitor->Leave();
  // Serving is over, but the window keeps the block for its preview: the encoder, or this process
  // if it ends later, must not leave the names behind.
  mMonitor->ReleaseNames();
  Enter();
  if (mTransform) {
    // The totals are copied out before the transform that holds them is freed.
    DrawnFrames = mTransform->DrawnFrames;
    UnchangedFrames = mTransform->UnchangedFrames;
    LoadWaitMs = mTransform->LoadWaitMs;
  }
  // The device and its buffers belong to this thread's GL context.
  FreeAndNil(mTransform);
  Leave();
  LogWrite("TFrameServer: " + std::to_string(mServed.load()) + " frames served");
  // Set after the totals and mIncomplete with release order, so a thread that sees Finished() true
  // also sees their final values.
  mFinished.store(true, std::memory_order_release);
  if (mPostBox) mPostBox->Post(0, nullptr);
}

void TFrameServer::NotifyFinished() {
  if (OnFinished) OnFinished(this, mIncomplete);
}

// Takes only 24-bit and 32-bit targets. The lock keeps the worker from rewriting the slot during
// the copy, and it also makes the caller wait while a frame is being drawn.
bool TFrameServer::GetPreview(TSysBitmap* target) {
  if (target == nullptr || target->Width() <= 0 || target->Height() <= 0) return false;
  const int32_t bpp = target->BytesPerPixel();
  if (bpp != 3 && bpp != 4) return false;
  Enter();
  TSysBitmap* source = mLastSlot >= 0 ? mSlotBitmaps[size_t(mLastSlot)] : mLastSlot == -1 ? mRenderBitmap : nullptr;
  if (source != nullptr) {
    // Nearest pixels: a small picture of progress, not a frame.
    const int32_t sw = source->Width(), sh = source->Height(), tw = target->Width(), th = target->Height();
    for (int32_t y = 0; y < th; ++y) {
      // With 1080 source rows and 270 target rows, target row 10 reads source row 40; the index
      // stays below the source height because y is below th.
      const uint8_t* from = source->ScanLine(int32_t(int64_t(y) * sh / th));
      uint8_t* to = target->ScanLine(y);
      for (int32_t x = 0; x < tw; ++x, to += bpp) {
        const uint8_t* p = from + size_t(int64_t(x) * sw / tw) * 3;
        to[0] = p[0];
        to[1] = p[1];
        to[2] = p[2];
        if (bpp == 4) to[3] = 255;
      }
    }
  }
  Leave();
  return source != nullptr;
}

// --- the window ---------------------------------------------------------------------------------

TServerPanel::TServerPanel(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}

// Both servers hold callbacks that capture this panel, so they are stopped and freed before the
// base class is disposed.
void TServerPanel::Dispose() {
  if (gLastPanel == this) gLastPanel = nullptr;
  if (FrameServer) FrameServer->Stop();
  FreeAndNil(FrameServer);
  slm::Free(SoundServer);
  SoundServer = nullptr;
  TFormComponent::Dispose();
}

void TServerPanel::ServerFinished(TObject*, bool incomplete) {
  if (incomplete) LogWrite(u"TServerPanel: the encoder stopped before the last frame");
  ++FinishedCount;
  // Counted at each call from the servers present: with sound the first finish gives 1 of 2 and
  // returns, and the second closes the window.
  const int32_t servers = (FrameServer ? 1 : 0) + (SoundServer ? 1 : 0);
  if (FinishedCount < servers) return;
  // Copied first, so the handler can still be called if closing the form frees this panel.
  std::function<void()> closed = OnClosed;
  if (TFormServices* services = Services()) services->CloseForm(true);
  if (closed) closed();
}

TServerPanel* LastServerPanel() { return gLastPanel; }

void ReleaseServerWindows() {
  // The list is moved out before the windows are freed, so code that runs during their disposal
  // finds the global list already empty.
  std::vector<TRef<TFormServices>> windows = std::move(gServerWindows);
  gServerWindows.clear();
  windows.clear();
}

// Each object sits in a TRef until its new owner takes it with Detach, so every early return frees
// what was opened so far. Exceptions other than the two caught around opening the project pass to
// the caller.
TFrameServer* StartFrameServer(const std::u16string& requestText) {
  const TFrameRequest request = ParseFrameRequest(requestText);
  // This process has no window to show an assertion in: what it cannot serve it says in the log.
  if (request.ProjectFile.empty() || !FileExistsW(request.ProjectFile)) {
    LogWrite(u"StartFrameServer: the project file does not exist: " + request.ProjectFile);
    return nullptr;
  }
  TSlmProgram* program = GetSlmProgram();
  const std::u16string buttons = program ? program->ButtonsFolderSlash : u"";
  bool converted = false, newer = false;
  TRef<TIniFile> document;
  try {
    document = TRef<TIniFile>::Adopt(OpenProjectFile(request.ProjectFile, buttons,
                                                     program ? program->Version + program->Release : u"", true,
                                                     converted, newer, false));
  } catch (const EFileError& e) {
    LogWrite(std::string("StartFrameServer: ") + e.what());
  } catch (const EStreamError& e) {
    LogWrite(std::string("StartFrameServer: ") + e.what());
  }
  // A project reported as newer is refused even when it could be read.
  if (!document || newer) {
    LogWrite(u"StartFrameServer: the project cannot be opened: " + request.ProjectFile);
    return nullptr;
  }
  RelinkMovedFiles(document.Get(), request.ProjectFile);
  UpdatePathModifiersForDocument(document.Get(), request.ProjectFile);
  if (document->FindSection(u"Main") == nullptr || document->FindSection(u"Times") == nullptr) {
    LogWrite(u"StartFrameServer: the project has no section Main or Times: " + request.ProjectFile);
    return nullptr;
  }
  // A missing size reads as 0, and VideoFrameGeometry then uses the output size.
  const TPoint projectSize{document->ReadInteger(u"Main", u"opt_scr_width", 0),
                           document->ReadInteger(u"Main", u"opt_scr_height", 0)};
  const int32_t slides = document->ReadInteger(u"Times", u"opt_slidescount", 0);
  // The show ends at the sync position of the last slide: with 12 slides the key is
  // opt_synchpos12. If it is missing the length is 0 and every frame shows time 0.
  const double showLength =
      document->ReadFloat(u"Times", u"opt_synchpos" + UTF8ToWide(std::to_string(slides)), 0);
  // Written before the clone below, so the sound server's copy of the document carries it too.
  document->WriteString(u"Main", u"PathToButtons", buttons);
  if (program) ShowColorState().ColorManagementSwitchedOff = !program->GetBool(u":Main:sav_colormanagement_enabled:1");

  TRef<TSharedMonitor> monitor = MakeRef<TSharedMonitor>();
  if (request.VideoBlock.empty() || !monitor->Open(request.VideoSize, request.VideoBlock)) {
    LogWrite(u"StartFrameServer: the frame block cannot be opened: " + request.VideoBlock);
    return nullptr;
  }
  // The header is checked against the block's size before a slot is mapped.
  std::string why;
  monitor->Enter();
  const bool fits = CheckFrameBlock(monitor->Memory(), monitor->Size(), why);
  monitor->Leave();
  if (!fits) {
    LogWrite("StartFrameServer: " + why);
    return nullptr;
  }
  TRef<TFileAccessor> accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  accessor->SetBaseFolder(ExtractFilePathW(request.ProjectFile, true));
  const bool sound = HasAudibleMusic(document.Get()) || HasAudibleVideoInSlides(document.Get());
  TRef<TIniFile> soundDocument;
  // The frame server takes over the document and uses it on its own thread, so the sound server
  // gets a separate copy, made before the document is detached.
  if (sound) soundDocument = TRef<TIniFile>::Adopt(dynamic_cast<TIniFile*>(document->Clone()));

  // The order in which arguments are evaluated is not fixed, so nothing in this list may read the
  // document, the monitor or the accessor: they may already be detached. The sizes and the length
  // were read earlier for that reason.
  TRef<TFrameServer> server = TRef<TFrameServer>::Adopt(New<TFrameServer>(
      monitor.Detach(), request.ColourCorrection(), request.PanAndScan(), request.Smoothing(), request.FieldOrder(),
      request.Interlaced(), VideoFrameRate(request.Fps), TPoint{request.Width, request.Height}, projectSize,
      showLength, document.Detach(), accessor.Detach()));

  TFormServices* services = nullptr;
  auto* panel = static_cast<TServerPanel*>(AllocHostForm(
      services,
      [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TServerPanel>(root, true, false); },
      0));
  TRef<TFormServices> keepServices = TRef<TFormServices>::Adopt(services);
  if (panel == nullptr) {
    LogWrite(u"StartFrameServer: no window for the server");
    // The worker is already running and has to be ended before the server is released on return.
    server->Stop();
    return nullptr;
  }
  panel->FrameServer = server.Detach();
  // Can be set after the worker started, because NotifyFinished looks at OnFinished when the
  // message is delivered, not when it is posted.
  panel->FrameServer->OnFinished = [panel](TFrameServer* s, bool incomplete) { panel->ServerFinished(s, incomplete); };
  // Sound is optional: if its block cannot be opened, SoundServer stays nil, the frames are still
  // served, and ServerFinished waits for one server only.
  if (sound && SoundServerStarter) {
    TRef<TSharedMonitor> soundBlock = MakeRef<TSharedMonitor>();
    if (!request.SoundBlock.empty() && soundBlock->Open(request.SoundSize, request.SoundBlock))
      panel->SoundServer = SoundServerStarter(soundBlock.Detach(), soundDocument.Detach(),
                                              [panel](TObject* s, bool incomplete) { panel->ServerFinished(s, incomplete); });
    else
      LogWrite(u"StartFrameServer: the sound block cannot be opened; the video has no sound");
  }
  gLastPanel = panel;
  LogWrite(u"StartFrameServer: serving " + request.ProjectFile);
  // Keeps the window alive after this function; until here an early return would have freed it.
  gServerWindows.push_back(std::move(keepServices));
  return panel->FrameServer;
}

// The hook runs the whole life of the mode: start, message loop, release. An exception from the
// start is logged and treated like a server that could not start.
void InstallFrameServerMode() {
  StartFrameServerHook = [](const std::u16string& argument) {
    TApplication* app = GetApplication();
    TFrameServer* server = nullptr;
    try {
      server = StartFrameServer(argument);
    } catch (const std::exception& e) {
      LogWrite(std::string("StartFrameServer: ") + e.what());
    }
    if (server == nullptr) {
      if (app) app->Terminate();
      return;
    }
    if (TServerPanel* panel = LastServerPanel())
      panel->OnClosed = [] {
        if (TApplication* a = GetApplication()) a->Terminate();
      };
    // The hidden window is no main form: the loop runs here until the servers are done.
    if (app) app->Run();
    // Reached once the loop has ended; freeing the windows here also frees the servers their
    // panels still own.
    ReleaseServerWindows();
  };
}

}  // namespace slm
