// Audio channels for the music player without blocking its step: the channel record that play
// items make, the start list of one player step, the container that carries a channel through the
// event queues, and the loader thread that opens channels on the audio device and disposes them.
//
// Decoders are linked into the program: a show's "opt_wmapath" and "opt_oggpath" are ignored and
// no library is ever extracted from a show or loaded.
#pragma once
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/show/kvSlmThreads.h"
#include "foundation/core/SysObj2.h"

namespace slm {

class TChannel;
class TChannelOperator;
class TFileAccessor;
class TMusicPlayer;
class TStream;

// Event identifiers of the music threads.
constexpr int32_t kMusicOpenChannel = 1;      // to the loader: open, then post back
constexpr int32_t kMusicChannelReturned = 2;  // to the player
constexpr int32_t kMusicReleaseChannel = 3;   // to the loader

// The fade of every start and stop of a show's channel (ms).
constexpr int32_t kChannelFadeMs = 10;

class TSlmChannel : public TRefObject {
 public:
  TSlmChannel(TChannelOperator* startList, int32_t owner, const std::u16string& name, int32_t filePosition,
              double startTime, double endTime);
  // Stops a channel still playing (10 ms fade) and frees its audio channel.
  void Dispose() override;
  // When ready and not started: onto the start list.
  void Start();
  // When started: off the start list, or its audio channel stopped with a 10 ms fade.
  void Stop();

  TChannelOperator* StartList = nullptr;  // not counted
  TChannel* Channel = nullptr;            // owned; written by the loader before the channel returns
  bool Stopped = false;
  std::atomic<int32_t> Owner;  // the play item's identifier; -1: cancelled, not to be opened
  bool Ready = false;
  bool Started = false;
  std::u16string Name;
  int32_t FilePosition = 0;  // ms
  double StartTime = 0;      // ms, in the owning item's time
  double EndTime = 0;

 protected:
  ~TSlmChannel() override = default;
};

// The channels started during one player step; they all begin playing at its end. Holds no
// references: a channel leaves the list through Stop before it is released.
class TChannelOperator {
 public:
  void Add(TSlmChannel* channel) { mChannels.push_back(channel); }
  // Takes the channel off; false when it was not on the list.
  bool Remove(TSlmChannel* channel);
  // Every channel with an audio channel plays (10 ms fade-in); the list is emptied.
  void StartPending();
  int32_t Count() const { return static_cast<int32_t>(mChannels.size()); }

 private:
  std::vector<TSlmChannel*> mChannels;
};

// One channel reference carried by an event.
class TChannelContainer : public TRefObject {
 public:
  explicit TChannelContainer(TSlmChannel* channel) : Channel(TRef<TSlmChannel>::Share(channel)) {}
  void Dispose() override;

  TRef<TSlmChannel> Channel;

 protected:
  ~TChannelContainer() override = default;
};

class TMusicLoader : public TSlmThread {
 public:
  // A nil accessor is an assertion. With a device, the device opens its streams through
  // OpenStream. showFolder bounds the "LoadFromDisk:" names.
  TMusicLoader(TFileAccessor* accessor, TThreadEventList* playerQueue, TMusicPlayer* device,
               const std::u16string& showFolder);

  // "LoadFromDisk:" + path: a file inside the show's folder (relative to it, or absolute inside
  // it), nil for any other; every other name through the accessor. Nil when nothing opens.
  TStream* OpenStream(const std::u16string& name);
  // Posts the channel back to the player.
  void ReturnChannel(TSlmChannel* channel);

  void HandleEvent(TThreadEventList* sender, int32_t id, bool& handled, TObject* data) override;
  // The queued events, then 10 ms of sleep.
  void Step() override;

 protected:
  ~TMusicLoader() override = default;

 private:
  void OpenChannel(TSlmChannel* channel);

  TMusicPlayer* mDevice = nullptr;         // not owned
  TThreadEventList* mPlayerQueue = nullptr;  // not owned
  TFileAccessor* mAccessor = nullptr;      // not owned
  std::u16string mShowFolder;
  std::set<std::u16string> mReported;  // music that did not open, logged once each
};

}  // namespace slm
