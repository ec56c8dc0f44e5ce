// The frame server: renders a project frame after frame at the output size and rate into the three
// slots of a frame block that the encoding program created, and starts the sound server beside it
// when the show has sound. It runs inside the encoder process or alone ("-frameserver"), where
// its hidden window ends the process when the servers are done.
//
// Frame block (little-endian int32): stop word at 0 (non-zero stops; the editor writes -1), width
// at 4, height at 8, frame count at 12, three slot frame numbers at 16 (-1: free, the server's),
// then three slots of width x height x 3 bytes from 28 (24-bit, blue first, top row first). A slot
// numbered -1 is filled outside the lock and numbered under it; the encoder reads it and writes -1.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/kvMonitors.h"
#include "platform/base/WinTypes.h"
#include "publish/video/SlmVideoTransform2.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TAppPostBox;
class TFileAccessor;
class TIniFile;
class TSharedMonitor;
class TSysBitmap;

namespace frameblock {
constexpr int32_t kStop = 0;
constexpr int32_t kWidth = 4;
constexpr int32_t kHeight = 8;
constexpr int32_t kFrameCount = 12;
constexpr int32_t kSlotNumbers = 16;
constexpr int32_t kSlots = 3;
constexpr int32_t kPixels = 28;
}  // namespace frameblock

// Bytes a frame block of that size needs: 28 + 3 x width x height x 3.
int64_t FrameBlockBytes(int32_t width, int32_t height);
// The header checked against the block's size before anything of it is used: a positive width and
// height whose slots fit the block, and a frame count not below 0. False with the reason otherwise.
bool CheckFrameBlock(const uint8_t* block, int32_t size, std::string& why);

// The 9 fields of a request, separated by "|"; a missing or non-numeric number reads as 0.
struct TFrameRequest {
  std::u16string VideoBlock;
  int32_t VideoSize = 0;
  std::u16string SoundBlock;
  int32_t SoundSize = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Fps = 0;
  int32_t Flags = 0;  // bit 0 interlaced, 1 field order, 2 smoothing, 3 pan and scan, 4 colour correction
  std::u16string ProjectFile;

  bool Interlaced() const { return (Flags & 1) != 0; }
  bool FieldOrder() const { return (Flags & 2) != 0; }
  bool Smoothing() const { return (Flags & 4) != 0; }
  bool PanAndScan() const { return (Flags & 8) != 0; }
  bool ColourCorrection() const { return (Flags & 16) != 0; }
};
TFrameRequest ParseFrameRequest(const std::u16string& request);
std::u16string FormatFrameRequest(const TFrameRequest& request);

// 30, 60 and 24 become 29.97, 59.94 and 23.976; other rates stay.
float VideoFrameRate(int32_t fps);
// Show times (ms) of frame n: round(n / fps x 1000) within 0 .. show length - 1; the second field's
// at n + 0.5 when interlaced, else 0. Rounding halves to even.
void VideoFrameTimes(int64_t n, float fps, bool interlaced, double showLength, double& t, double& t2);

// The smallest size of the source's aspect that covers the frame (the other side rounded, halves
// to even).
TPoint CoverSize(const TPoint& source, const TPoint& frame);

// Where a rendered frame goes in a slot: rendered at RenderSize, its part from SourceOrigin copied
// into Dest of the output. Pan and scan covers the output and keeps the centre; otherwise the
// picture fits inside with bars.
struct TVideoFrameGeometry {
  TPoint RenderSize;
  TRect Dest;
  TPoint SourceOrigin;
};
TVideoFrameGeometry VideoFrameGeometry(const TPoint& project, const TPoint& output, bool panAndScan);

// Starts the sound server on an opened sound block (its monitor and the document copy pass to the
// server), which calls finished (server, incomplete) on the main thread when it ends; answers the
// running server (one reference for the caller) or nil. Filled by the sound server's unit; without
// it a show is served without sound.
using TSoundServerStarter =
    TRefObject* (*)(TSharedMonitor* monitor, TIniFile* document, std::function<void(TObject*, bool)> finished);
extern TSoundServerStarter SoundServerStarter;

class TFrameServer : public TActiveMonitor {
 public:
  // Takes the opened block monitor and the document over; checks the block (assertion when the
  // caller did not), maps the slots in the bar colour and starts the worker, which builds the show
  // on its own GL context and serves the frames.
  TFrameServer(TSharedMonitor* monitor, bool colourCorrection, bool panAndScan, bool smoothing, bool fieldOrder,
               bool interlaced, float fps, const TPoint& output, const TPoint& projectSize, double showLength,
               TIniFile* document, TFileAccessor* accessor);
  // Writes -1 into the stop word and waits for the worker.
  void Stop();
  // Stop, OnGone, then everything it holds.
  void Dispose() override;
  // The frame shown last, scaled into the bitmap under the server's lock (the progress window's
  // preview); false before the first frame.
  bool GetPreview(TSysBitmap* target);

  // Main thread: (server, incomplete) once the worker is done.
  std::function<void(TFrameServer* server, bool incomplete)> OnFinished;
  std::function<void(TFrameServer* server)> OnGone;

  TSharedMonitor* Monitor() const { return mMonitor; }
  const TVideoFrameGeometry& Geometry() const { return mGeometry; }
  int32_t FrameCount() const { return mFrameCount; }
  // Frames handed to the encoder so far.
  int64_t Served() const { return mServed.load(std::memory_order_acquire); }
  bool Finished() const { return mFinished.load(std::memory_order_acquire); }
  // Once finished: the encoder stopped before the last frame.
  bool Incomplete() const { return mIncomplete; }
  // Frames drawn and frames that repeated the one before, once finished.
  int64_t DrawnFrames = 0;
  int64_t UnchangedFrames = 0;
  // Once finished, milliseconds of the worker's stages: waiting for the loader's slides, drawing
  // (the wait for slides included), reading back into slots, repeating unchanged frames, and
  // waiting for a free slot (the encoder's share).
  double LoadWaitMs = 0;
  double RenderMs = 0;
  double ReadBackMs = 0;
  double CopyMs = 0;
  double SlotWaitMs = 0;

 protected:
  ~TFrameServer() override;

 private:
  static HWND GetDevice(void* data, const TPoint& size);
  void Run();
  // A free slot not kept back for a frame on its way; -1 when the encoder stopped or is gone.
  int32_t TakeSlot(int32_t reserved);
  void Publish(int32_t slot, int64_t frame);
  uint8_t* SlotPixels(int32_t slot) const;
  uint8_t* SlotDest(int32_t slot) const;
  // The last frame's picture into the slot (when it lies elsewhere).
  void RepeatLastFrame(int32_t slot);
  void CopyRenderBitmap(int32_t slot);
  void NotifyFinished();

  TSharedMonitor* mMonitor;  // owned
  uint8_t* mBlock;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mFrameCount = 0;
  std::vector<TSysBitmap*> mSlotBitmaps;  // owned views over the slots
  TIniFile* mDocument;                    // owned
  TFileAccessor* mAccessor;               // owned
  TSlmVideoTransform* mTransform = nullptr;  // the worker's
  TSysBitmap* mRenderBitmap = nullptr;       // owned
  TAppPostBox* mPostBox = nullptr;           // owned
  TVideoFrameGeometry mGeometry;
  TPoint mProjectSize;
  double mShowLength;
  float mFps;
  bool mInterlaced, mColourCorrection, mSmoothing, mFieldOrder, mPanAndScan;
  TArgbColor mBarColour = 0xFF000000u;
  // Where the last frame's picture lies: a slot, or the render bitmap (-1), or nowhere yet (-2).
  int32_t mLastSlot = -2;
  std::atomic<int64_t> mServed{0};
  std::atomic<bool> mFinished{false};
  bool mIncomplete = false;
};

// The content of the frame server's hidden window: it holds both servers and closes the window
// when they are done.
class TServerPanel : public TFormComponent {
 public:
  TServerPanel(TFrameControl* host, bool fitToHost);
  // Stops and frees both servers.
  void Dispose() override;
  // The finished handler of both servers: the second call closes the window (the first, with one
  // server).
  void ServerFinished(TObject* server, bool incomplete);

  TFrameServer* FrameServer = nullptr;  // owned
  TRefObject* SoundServer = nullptr;    // owned, nil without sound
  int32_t FinishedCount = 0;
  // After the window closed (the "-frameserver" mode ends the process here).
  std::function<void()> OnClosed;

 protected:
  ~TServerPanel() override = default;
};

// Opens the project and the frame block of the request and starts the server in a hidden window;
// answers the running server (the window holds it), or nil when the project or the block cannot be
// had, with the reason in the log.
TFrameServer* StartFrameServer(const std::u16string& request);
// The window of the last server started (nil once it closed).
TServerPanel* LastServerPanel();
// Frees the servers' windows (and the servers still in them); the unit's end.
void ReleaseServerWindows();

// Fills the "-frameserver" mode: the process ends when the server's window closes, or at once
// when it cannot start.
void InstallFrameServerMode();

}  // namespace slm
