// The link between the bridge and the video-making program: the shared block "MAP_FILE_" + id
// that the program made (a view of its first 10,000,000 bytes holds every request and reply), the
// program's event "EVENT_" + id (handshake and sign of life), and the commands of message 1135.
//
// The message arrives on a local socket: at the handshake the bridge writes its window handle
// (non-zero, 32 bits) at offset 0 of the block and the socket's address, zero-terminated, from
// offset 4, then signals the event. A request is 12 bytes, little-endian: the message number
// (1135), its first parameter (the low byte the command) and its second (the argument); once the
// command has been handled on the main thread the answer is 4 bytes, 1 when it was handled and 0
// when it was ignored. Only processes of the bridge's own user are heard. A peer that hangs up makes
// the bridge look for the program's sign of life at once; otherwise it looks every 5000 ms.
//
// Commands (integers 32-bit little-endian, texts zero-terminated bytes):
//  0 open project (byte 0 colour correction, path from 1) -> duration, frame count, wide flag,
//    ratio (double at 9), motion flag (17); 1 video parameters (no reply); 2 frame (argument the
//    number) -> width, height, byte count, bottom-up rows from 1036; 4 end; 5 slide start times;
//    6, 7, 8 sound mixer: make, read (byte count at 0, PCM from 4), free; 9 sound tracks from the
//    argument's index, at most 16 records of 65556 bytes; 10 AVI file (argument 0 write and serve,
//    1 identifier only, 2 serve); 11 AVI done.
// A request that does not fit the view (a frame or a sound part too large, a text without its end)
// gets an empty reply: zeros where its header would be.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/ipc/PeerSockets.h"
#include "platform/ipc/SharedObjects.h"

namespace slm {

class TAppPostBox;
class TCustomTimer;
class TFastDIB;
class TReelsmithSound;

constexpr uint32_t kBridgeCommandMessage = 1135;  // the first user message + 111
constexpr uint32_t kBridgeRenderMessage = 5352;
constexpr int32_t kBridgeViewBytes = 10000000;
constexpr int32_t kBridgeWatchdogMs = 5000;
constexpr int32_t kBridgeFrameHeader = 1036;
constexpr int32_t kBridgeTrackRecord = 65556;
constexpr int32_t kBridgeTracksPerReply = 16;
constexpr int32_t kBridgeSoundRate = 48000;

std::string BridgeBlockName(const std::u16string& id);
std::string BridgeEventName(const std::u16string& id);

// One request on the socket and its answer.
struct TBridgeRequest {
  uint32_t Message = kBridgeCommandMessage;
  int32_t WParam = 0;
  int32_t LParam = 0;
};
static_assert(sizeof(TBridgeRequest) == 12);

// A named block: size -1 opens an existing one and maps its first 10,000,000 bytes; another size
// creates one of that size and maps all of it. No view when that fails.
class TFileMemMap {
 public:
  TFileMemMap(const std::string& name, int64_t size);
  uint8_t* View() const { return static_cast<uint8_t*>(mBlock.Memory()); }
  int64_t Size() const { return int64_t(mBlock.Size()); }

 private:
  platform::TSharedMemory mBlock;
};

// A track of command 9.
struct TBridgeTrack {
  std::u16string FileName;
  int32_t Start = 0;
  int32_t Length = 0;
};

// The frame count of a show: duration x numerator / (denominator x 1000), halves to even.
int32_t BridgeFrameCount(int32_t duration, int32_t numerator, int32_t denominator);

class TBridgeLinker : public TRefObject {
 public:
  // The identifier is the program's second argument (empty when missing).
  explicit TBridgeLinker(const std::u16string& identifier);
  // Stops the watchdog and the channel thread (signalled and joined), frees the mixer.
  void Dispose() override;

  // The handshake: true when linked (also when it was already).
  bool Connect(uintptr_t window);
  // Handles one command message; true when it was handled, false when ignored (before the
  // handshake, command 3, numbers above 11).
  bool HandleCommand(int32_t wParam, int32_t lParam);
  // Command 2.
  void SendFrame(int32_t frame);
  // The watchdog: the program's event gone fires OnTerminate (once) and stops the watchdog.
  void CheckClient();

  bool Linked() const { return mLinked; }
  uint8_t* View() const { return mBlock ? mBlock->View() : nullptr; }
  const std::string& ChannelAddress() const { return mAddress; }
  const std::u16string& Identifier() const { return mIdentifier; }

  // Command 1's values.
  int32_t Width = 0, Height = 0, NominalWidth = 0, NominalHeight = 0;
  float FrameRate = 25;
  bool Interlaced = false, FieldOrder = false, Smoothing = false, Fill = false;
  // Command 0's values and answers.
  bool ColourCorrection = false;
  std::string ProjectPath;  // the bytes as they came
  int32_t Duration = 0;
  int32_t FrameCount = 0;
  bool Wide = false;
  double Ratio = 1.333333333;
  TReelsmithSound* Mixer() const { return mMixer.get(); }
  TFastDIB* Bitmap() const { return mBitmap; }

  std::function<void()> OnTerminate;
  std::function<int32_t(const std::string& path, bool colourCorrection)> OnOpenProject;
  std::function<void()> OnSetup;
  std::function<void(TFastDIB* bitmap, int32_t frame)> OnRenderFrame;
  std::function<void(TReelsmithSound* mixer)> OnFillSound;
  std::function<void(bool& wide, double& ratio)> OnGetAspect;
  std::function<bool()> OnGetMotion;
  std::function<int32_t()> OnGetSlideCount;
  std::function<int32_t(int32_t index)> OnGetSlideTime;
  std::function<std::vector<TBridgeTrack>()> OnGetTracks;
  // (file name, identifier only) -> the creator's identifier when only that was asked, else 0.
  std::function<int32_t(const std::u16string& fileName, bool idOnly)> OnRequestCreateAvi;
  std::function<void()> OnRequestCreateAvi2;
  std::function<void()> OnDestroyAvi;

 protected:
  ~TBridgeLinker() override;

 private:
  void OpenProject();
  void Setup();
  void SlideTimes();
  void MakeMixer();
  void ReadSound();
  void Tracks(int32_t first);
  void CreateAvi(int32_t argument);
  // The zero-terminated text from the offset, when it ends inside the view.
  bool ReadText(int32_t offset, std::string& text) const;
  void StartChannel(uintptr_t window);
  void StopChannel();
  void ServeChannel();

  std::u16string mIdentifier;
  bool mLinked = false;
  bool mTerminated = false;
  std::unique_ptr<TFileMemMap> mBlock;
  TCustomTimer* mWatchdog = nullptr;  // owned
  std::unique_ptr<TReelsmithSound> mMixer;
  TFastDIB* mBitmap = nullptr;        // owned
  // The channel: its socket, its thread and the box by which requests reach the main thread.
  platform::TPeerListener mListener;
  std::string mAddress;
  std::u16string mChannelFolder;
  TAppPostBox* mBox = nullptr;  // owned
  std::thread mChannel;
};

}  // namespace slm
