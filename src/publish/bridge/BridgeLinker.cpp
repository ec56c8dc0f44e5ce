/*
 * Links the bridge to the program that drives it through one shared memory view, which carries
 * arguments and replies alike. Connect opens the program's block, starts the socket channel and
 * puts its address in the view before it signals the event. The channel's thread takes requests
 * one at a time, passes each command to the main thread through a post box and sends back what
 * HandleCommand answered. The commands build on each other's state: the frame count and the slide
 * times use the duration left by command 0, frames the size from command 1, and sound the mixer
 * made by command 6.
 */
#include "publish/bridge/BridgeLinker.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/FastDIB.h"
#include "media/soundtrack/ReelsmithSound.h"
#include "platform/base/PlatformSystem.h"
#include "publish/bridge/BridgeBytes.h"

namespace slm {

using namespace bridgebytes;

namespace {

// The channel's message on the main thread when the connected peer hung up.
constexpr int32_t kPeerHungUp = 1;

// A request on its way to the main thread, with the answer it gets there.
class TBridgeMessage : public TRefObject {
 public:
  TBridgeRequest Request;
  int32_t Answer = 0;

 protected:
  ~TBridgeMessage() override = default;
};

}  // namespace

std::string BridgeBlockName(const std::u16string& id) { return "MAP_FILE_" + WideToUTF8(id); }
std::string BridgeEventName(const std::u16string& id) { return "EVENT_" + WideToUTF8(id); }

// A size of 0, or a negative one other than -1, neither opens nor creates a block.
TFileMemMap::TFileMemMap(const std::string& name, int64_t size) {
  if (size == -1)
    mBlock.Open(name, size_t(kBridgeViewBytes));
  else if (size > 0)
    mBlock.Create(name, size_t(size));
}

// Works in whole numbers, so no float rounding enters the count. At 25/1 a duration of 100 gives
// 2500/1000: quotient 2, remainder 500, a half that stays at the even 2; a duration of 300 gives
// 7.5 and goes to 8. A denominator of 0 or less yields 0 frames.
int32_t BridgeFrameCount(int32_t duration, int32_t numerator, int32_t denominator) {
  if (denominator <= 0) return 0;
  const int64_t p = int64_t(duration) * numerator, d = int64_t(denominator) * 1000;
  int64_t q = p / d, r = p % d;
  // Division truncates toward zero, so a negative remainder is turned into a floor: -2500/1000
  // becomes -3 with remainder 500. The half rule below then sees a remainder from 0 to d-1 for
  // either sign.
  if (r < 0) {
    r += d;
    --q;
  }
  // Halves go to the even neighbour.
  if (2 * r > d || (2 * r == d && (q & 1) != 0)) ++q;
  return int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

TBridgeLinker::TBridgeLinker(const std::u16string& identifier) : mIdentifier(identifier) {}

TBridgeLinker::~TBridgeLinker() = default;

// The channel stops first, because its requests end in HandleCommand, which uses the mixer, the
// bitmap and the block. The watchdog's callback holds a bare this pointer and so must go before
// the object does.
void TBridgeLinker::Dispose() {
  StopChannel();
  FreeAndNil(mWatchdog);
  mMixer.reset();
  FreeAndNil(mBitmap);
  mBlock.reset();
  TRefObject::Dispose();
}

bool TBridgeLinker::Connect(uintptr_t window) {
  if (mLinked) return true;
  if (mIdentifier.empty()) return false;
  auto block = std::make_unique<TFileMemMap>(BridgeBlockName(mIdentifier), -1);
  if (block->View() == nullptr) {
    LogWrite(u"TBridgeLinker: no shared block of the identifier " + mIdentifier);
    return false;
  }
  platform::TProcessEvent event;
  if (!event.Open(BridgeEventName(mIdentifier))) {
    LogWrite(u"TBridgeLinker: no event of the identifier " + mIdentifier);
    return false;
  }
  mBlock = std::move(block);
  StartChannel(window);
  // StartChannel reports failure only by leaving the address empty. The block is then given back,
  // so View() is null again and the link stays down.
  if (mAddress.empty()) {
    mBlock.reset();
    return false;
  }
  uint8_t* view = mBlock->View();
  // Five bytes are kept back: four for the handle at the start and one for the zero that ends the
  // address.
  const size_t room = std::min(mAddress.size(), size_t(kBridgeViewBytes) - 5);
  std::memcpy(view + 4, mAddress.data(), room);
  view[4 + room] = 0;
  // A handle of 0 would read as no answer.
  const uint32_t handle = uint32_t(window) != 0 ? uint32_t(window) : 1u;
  // The handle is written after the address because a non-zero value here is the answer the
  // program looks for; the address must already be complete by then.
  std::memcpy(view, &handle, 4);
  event.Set();
  // The bridge keeps no hold of its own on the event: CheckClient later takes a held name as the
  // program's sign of life.
  event.Close();
  if (TTimerCreator create = GetTimerCreator()) {
    try {
      mWatchdog = create();
      mWatchdog->SetInterval(kBridgeWatchdogMs);
      mWatchdog->SetOnTimer([this](TObject*) { CheckClient(); });
      mWatchdog->SetEnabled(true);
    } catch (const std::exception& e) {
      // A missing watchdog does not break the link. A hang-up on the channel still leads to
      // CheckClient.
      LogWrite(std::string("TBridgeLinker: no watchdog: ") + e.what());
    }
  }
  mLinked = true;
  LogWrite(u"TBridgeLinker: linked to " + mIdentifier);
  return true;
}

// Reached from the watchdog's timer and from the hang-up message. mTerminated is set before
// OnTerminate runs, so neither a later tick nor command 4 having come first makes this method
// report the end twice.
void TBridgeLinker::CheckClient() {
  if (!mLinked || mTerminated) return;
  if (platform::IsSharedNameHeld(BridgeEventName(mIdentifier))) return;
  mTerminated = true;
  if (mWatchdog) mWatchdog->SetEnabled(false);
  LogWrite(u"TBridgeLinker: the video-making program is gone");
  if (OnTerminate) OnTerminate();
}

// --- the channel --------------------------------------------------------------------------------

void TBridgeLinker::StartChannel(uintptr_t) {
  TAppPostman* postman = AppPostman();
  if (postman == nullptr) {
    LogWrite(u"TBridgeLinker: no postman for the channel");
    return;
  }
  // The socket file lies in a folder of the user's 0700 root; a root too deep for a socket's path
  // takes a name in the abstract space, where the peer check alone keeps others out.
  std::string address;
  try {
    mChannelFolder = CreateTempFolder(true);
    address = SysPath(mChannelFolder) + "bridge.sock";
  } catch (const EFileError& e) {
    LogWrite(std::string("TBridgeLinker: ") + e.what());
  }
  // Also taken when the folder could not be made, since the address is then still empty. The
  // process number and 16 random hex digits keep names of several bridges apart; a random byte
  // 0xA7 adds "a7".
  if (address.empty() || address.size() > platform::MaxSocketPathLength()) {
    uint8_t random[8] = {};
    platform::RandomBytes(random, sizeof random);
    address = "@slidemill-bridge-" + std::to_string(getpid()) + "-";
    for (uint8_t b : random) address += "0123456789abcdef"[b >> 4], address += "0123456789abcdef"[b & 15];
  }
  if (!mListener.Listen(address)) {
    LogWrite("TBridgeLinker: the channel cannot listen at " + address);
    return;
  }
  // Set only once the socket listens, as Connect reads a non-empty address as success.
  mAddress = address;
  // The box must exist before the thread starts, because ServeChannel uses it without a check. The
  // handler writes the answer into the message itself, where the waiting thread picks it up after
  // Send returns.
  mBox = postman->CreatePostBox([this](int32_t id, TObject*& object) {
    if (id == kPeerHungUp) {
      CheckClient();
      return;
    }
    if (auto* message = dynamic_cast<TBridgeMessage*>(object))
      message->Answer = HandleCommand(message->Request.WParam, message->Request.LParam) ? 1 : 0;
  });
  mChannel = std::thread([this] { ServeChannel(); });
}

// Runs on the channel's own thread and touches no command state directly. It ends when the
// listener is woken or fails; a hang-up only posts a check and the loop goes on to the next
// receive.
void TBridgeLinker::ServeChannel() {
  for (;;) {
    TBridgeRequest request;
    const platform::TPeerReceive got = mListener.Receive(&request, sizeof request);
    if (got == platform::TPeerReceive::Woken || got == platform::TPeerReceive::Failed) break;
    if (got == platform::TPeerReceive::HungUp) {
      mBox->Post(kPeerHungUp, nullptr);
      continue;
    }
    // The answer stays 0 for a foreign message number and for a Send that fails, yet a reply still
    // goes out, so the peer is not left waiting for one.
    int32_t answer = 0;
    if (request.Message == kBridgeCommandMessage) {
      TRef<TBridgeMessage> message = MakeRef<TBridgeMessage>();
      message->Request = request;
      message->AddRef();  // the box gives one back
      if (mBox->Send(kBridgeCommandMessage, message.Get())) answer = message->Answer;
    }
    mListener.Reply(&answer, sizeof answer);
  }
}

void TBridgeLinker::StopChannel() {
  // A request waiting for the main thread is released by the closed box; the socket's wait by the
  // wake: the thread then ends and is joined.
  if (mBox) mBox->Close();
  mListener.Wake();
  if (mChannel.joinable()) mChannel.join();
  // Only after the join, since the thread posts and sends through this box.
  FreeAndNil(mBox);
  mListener.Close();
  if (!mChannelFolder.empty()) ReleaseTempFolder(mChannelFolder);
  mChannelFolder.clear();
}

// --- the commands -------------------------------------------------------------------------------

bool TBridgeLinker::ReadText(int32_t offset, std::string& text) const {
  const uint8_t* view = View();
  // The search is bounded by the view's end, so the offset must lie within the view; the callers
  // pass 0 and 1. Without a zero byte the text is left as it was.
  const void* end = std::memchr(view + offset, 0, size_t(kBridgeViewBytes - offset));
  if (end == nullptr) return false;
  text.assign(reinterpret_cast<const char*>(view + offset), static_cast<const uint8_t*>(end) - (view + offset));
  return true;
}

bool TBridgeLinker::HandleCommand(int32_t wParam, int32_t lParam) {
  // Only the low byte counts, so 0x0102 is command 2. The mask also makes the command 0 to 255 for
  // a negative parameter, which leaves the upper limit as the only range check needed.
  const int32_t command = wParam & 0xFF;
  if (!mLinked || View() == nullptr || command == 3 || command > 11) return false;
  switch (command) {
    case 0: OpenProject(); break;
    case 1: Setup(); break;
    case 2:
      SLM_ASSERT(bool(OnRenderFrame), "TBridgeLinker: no OnRenderFrame");
      SendFrame(lParam);
      break;
    case 4:
      SLM_ASSERT(bool(OnTerminate), "TBridgeLinker: no OnTerminate");
      // Marked before the callback, so that CheckClient does not fire OnTerminate again when the
      // program then disappears.
      mTerminated = true;
      if (mWatchdog) mWatchdog->SetEnabled(false);
      OnTerminate();
      break;
    case 5: SlideTimes(); break;
    case 6: MakeMixer(); break;
    case 7: ReadSound(); break;
    case 8:
      SLM_ASSERT(mMixer != nullptr, "TBridgeLinker: no sound mixer to free");
      mMixer.reset();
      break;
    case 9: Tracks(lParam); break;
    case 10: CreateAvi(lParam); break;
    case 11:
      if (OnDestroyAvi) OnDestroyAvi();
      break;
  }
  return true;
}

void TBridgeLinker::OpenProject() {
  SLM_ASSERT(bool(OnOpenProject), "TBridgeLinker: no OnOpenProject");
  uint8_t* view = View();
  std::string path;
  const bool fits = ReadText(1, path);
  // The flag and the path are taken out before the view is cleared, because the reply occupies the
  // same bytes. When the path has no end, those zeros are the whole reply.
  const bool colour = view[0] != 0;
  std::memset(view, 0, 1042);
  if (!fits) return;
  ColourCorrection = colour;
  ProjectPath = path;
  Duration = OnOpenProject(path, colour);
  const bool motion = OnGetMotion ? OnGetMotion() : false;
  Wide = false;
  Ratio = 1.333333333;
  if (OnGetAspect) OnGetAspect(Wide, Ratio);
  // The proposal for interlacing, until command 1 says otherwise.
  Interlaced = motion;
  WriteInt32(view, Duration);
  // This is the count from the last command 1, or 0 before the first: Setup computes it from the
  // duration that is being answered here.
  WriteInt32(view + 4, FrameCount);
  view[8] = Wide ? 1 : 0;
  std::memcpy(view + 9, &Ratio, 8);
  view[17] = motion ? 1 : 0;
}

void TBridgeLinker::Setup() {
  SLM_ASSERT(bool(OnSetup), "TBridgeLinker: no OnSetup");
  const uint8_t* view = View();
  Width = ReadInt32(view);
  Height = ReadInt32(view + 4);
  NominalWidth = ReadInt32(view + 8);
  NominalHeight = ReadInt32(view + 12);
  // The fraction is kept beside the float rate, so 30000/1001 gives an exact basis for the frame
  // count rather than a rounded 29.97.
  const int32_t numerator = ReadInt32(view + 16), denominator = ReadInt32(view + 20);
  FrameRate = denominator != 0 ? float(numerator) / float(denominator) : 0.0f;
  // A value other than 0 or 1 leaves the proposal from command 0 in force.
  if (view[24] == 0 || view[24] == 1) Interlaced = view[24] == 1;
  FieldOrder = view[25] != 0;
  Smoothing = view[26] != 0;
  Fill = view[28] != 0;
  OnSetup();
  FrameCount = BridgeFrameCount(Duration, numerator, denominator);
}

void TBridgeLinker::SendFrame(int32_t frame) {
  uint8_t* view = View();
  // Rows of three bytes per pixel are padded to a multiple of four: width 5 needs 15 bytes and
  // takes 16. A 1920 x 1080 frame has rows of 5760 and 6,220,800 bytes in all, which fits behind
  // the header.
  const int64_t row = (int64_t(std::max(Width, 0)) * 3 + 3) / 4 * 4;
  const int64_t bytes = row * std::max(Height, 0);
  // A frame larger than the view (or of no size) is not drawn: its reply is empty.
  if (Width <= 0 || Height <= 0 || bytes > kBridgeViewBytes - kBridgeFrameHeader) {
    std::memset(view, 0, 1040);
    return;
  }
  // One bitmap serves all frames and is resized only when the asked size changes. With an
  // unchanged size it still holds the previous frame's pixels when OnRenderFrame gets it.
  if (mBitmap == nullptr) mBitmap = New<TFastDIB>();
  if (mBitmap->Width() != Width || mBitmap->Height() != Height || mBitmap->BitCount() != 24)
    mBitmap->SetSize(Width, Height, 24);
  OnRenderFrame(mBitmap, frame);
  std::memset(view, 0, 1040);
  // The drawing may have left another size: only a frame of the asked size is sent.
  if (mBitmap->Width() != Width || mBitmap->Height() != Height || mBitmap->BitCount() != 24) return;
  WriteInt32(view, Width);
  WriteInt32(view + 4, Height);
  WriteInt32(view + 8, int32_t(bytes));
  std::memcpy(view + kBridgeFrameHeader, mBitmap->Bits(), size_t(bytes));
}

void TBridgeLinker::SlideTimes() {
  SLM_ASSERT(bool(OnGetSlideCount) && bool(OnGetSlideTime), "TBridgeLinker: no OnGetSlideCount");
  uint8_t* view = View();
  int32_t count = OnGetSlideCount();
  // A show of fewer than two slides is reported as having none, and at most 1000 times are sent.
  if (count < 2) count = 0;
  if (count > 1000) count = 1000;
  WriteInt32(view, count);
  for (int32_t i = 0; i < count; ++i) {
    int32_t t = OnGetSlideTime(i);
    // The order of the two limits matters: with a duration of 0 a time of 5 first becomes -1 and
    // then 0. With 60000, a time of 61000 becomes 59999, while 60000 itself stays.
    if (t > Duration) t = Duration - 1;
    if (t < 0) t = 0;
    WriteInt32(view + 4 + 4 * i, t);
  }
}

void TBridgeLinker::MakeMixer() {
  // Commands 6 and 8 must alternate: a mixer has to be freed before the next is made. The sound is
  // filled in before rendering starts.
  SLM_ASSERT(mMixer == nullptr, "TBridgeLinker: the sound mixer exists already");
  SLM_ASSERT(bool(OnFillSound), "TBridgeLinker: no OnFillSound");
  mMixer = std::make_unique<TReelsmithSound>(kBridgeSoundRate);
  OnFillSound(mMixer.get());
  mMixer->StartRender();
}

void TBridgeLinker::ReadSound() {
  uint8_t* view = View();
  const int32_t count = ReadInt32(view);
  // The count shares the view with the sound, so at most 9,999,996 bytes fit. On success it stays
  // in place as the reply's header; a refused count is replaced by 0.
  if (count < 0 || count > kBridgeViewBytes - 4) {
    WriteInt32(view, 0);
    return;
  }
  // Without a mixer the sound is silence.
  if (mMixer)
    mMixer->Render(view + 4, count);
  else
    std::memset(view + 4, 0, size_t(count));
}

void TBridgeLinker::Tracks(int32_t first) {
  if (!OnGetTracks) return;
  uint8_t* view = View();
  const std::vector<TBridgeTrack> tracks = OnGetTracks();
  // The full number of tracks goes out with each reply, so the caller can ask again from index 16,
  // 32 and so on. With 20 tracks and a first index of 16, records 0 to 3 hold tracks 16 to 19.
  WriteInt32(view, int32_t(tracks.size()));
  const int32_t start = std::max(first, 0);
  for (int32_t k = start, n = 0; k < int32_t(tracks.size()) && n < kBridgeTracksPerReply; ++k, ++n) {
    uint8_t* record = view + 4 + int64_t(n) * kBridgeTrackRecord;
    std::string name = WideToUTF8(tracks[size_t(k)].FileName);
    // The name field is 65536 bytes including its final zero; a longer name would run into the
    // start time behind it.
    if (name.size() > 65535) name.resize(65535);
    std::memcpy(record, name.c_str(), name.size() + 1);
    WriteInt32(record + 65536, tracks[size_t(k)].Start);
    WriteInt32(record + 65540, 0);
    WriteInt32(record + 65544, tracks[size_t(k)].Length);
  }
}

void TBridgeLinker::CreateAvi(int32_t argument) {
  uint8_t* view = View();
  if (argument == 2) {
    if (OnRequestCreateAvi2) OnRequestCreateAvi2();
    return;
  }
  if ((argument != 0 && argument != 1) || !OnRequestCreateAvi) return;
  std::string name;
  // The name is read before any reply, as both begin at offset 0. Only argument 1 gets an
  // identifier back; argument 0 writes to the view only when the name has no end.
  if (!ReadText(0, name)) {
    WriteInt32(view, 0);
    return;
  }
  const int32_t id = OnRequestCreateAvi(WideFromSys(name), argument == 1);
  if (argument == 1) WriteInt32(view, id);
}

}  // namespace slm
