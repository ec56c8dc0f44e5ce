/*
 * Runs music channels on an output device and carries events between threads. The player opens
 * channels and keeps plain pointers to them for the master volume; a channel holds a list of
 * playbacks, of which the last one stands for it while earlier ones fade out. Stopping or seeking
 * never cuts a playback off: it fades, and its removal comes back through RemovePlayback, which
 * also reports the end of the source. Channel state is kept under the channel lock, while the
 * playback count has a lock of its own so that Dispose can wait on it. The event list queues items
 * that a consumer delivers through ProcessEvents.
 */
#include "media/playback/MusicClasses.h"

#include <algorithm>
#include <chrono>

#include "foundation/app/kxThreads2.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/playback/ChannelKiller.h"
#include "media/playback/MusicChannel.h"
#include "media/playback/winWaveOutDevice.h"

namespace slm {

TMusicPlayerFactory MusicPlayerFactory = CreateMusicPlayer;
TWaveOutDeviceFactory WaveOutDeviceFactory = CreateWinWaveOutDevice;
TMusicInfoHook MusicInfoHook = nullptr;

// --- abstract classes -----------------------------------------------------------------------------

float TMusicPlayer::GetMasterVolume() { return mMasterVolume; }
void TMusicPlayer::SetMasterVolume(float gain) { mMasterVolume = gain; }

void TChannel::SetOnEndOfSource(TChannelNotify handler) {
  std::lock_guard<std::mutex> guard(mNotifyLock);
  mOnEndOfSource = std::move(handler);
}

// Returns a copy, so the handler runs without mNotifyLock held and may itself set a new one.
TChannelNotify TChannel::GetOnEndOfSource() const {
  std::lock_guard<std::mutex> guard(mNotifyLock);
  return mOnEndOfSource;
}

float TChannel::GetMasterVolume() { return mMasterVolume; }

void TChannel::SetMasterVolume(float gain) {
  mMasterVolume = gain;
  // Setting the unchanged own volume again brings the new product of both volumes to the playback.
  SetVolume(GetVolume());
}

// --- channels -------------------------------------------------------------------------------------

TCustomChannel::TCustomChannel(TMusicPlayerClass* player, const std::u16string& fileName)
    : mLock(New<TSafeCriticalSection>()), mPlayer(player), mFileName(fileName) {}

void TCustomChannel::Dispose() {
  FreeAndNil(mLock);
  TChannel::Dispose();
}

TMusicPlayer* TCustomChannel::GetPlayer() { return mPlayer.load(); }
TMusicPlayerClass* TCustomChannel::Player() { return mPlayer.load(); }
// From here on AddPlayback answers false and Dispose no longer calls the player.
void TCustomChannel::ClearPlayer() { mPlayer = nullptr; }

TChannelMusic::TChannelMusic(TMusicPlayerClass* player, const TStreamOpener& opener, const TStreamCloser& closer,
                             const std::u16string& fileName)
    : TCustomChannel(player, fileName) {
  // The hook can supply the information without a stream, as composite texts need. Otherwise the
  // file is opened just to read it and closed again, since each playback opens a stream of its
  // own.
  bool filled = MusicInfoHook != nullptr && MusicInfoHook(WideToUTF8(fileName), mInfo);
  if (!filled) {
    mInfo.Clear();
    TStreamWrapperClass* registry = StreamWrapper();
    TStream* stream = nullptr;
    try {
      stream = registry->OpenStream(this, StripStreamSuffix(fileName), opener);
    } catch (const std::exception&) {
      stream = nullptr;
    }
    if (stream != nullptr) {
      try {
        ExtractMediaInfo(stream, fileName, mInfo);
      } catch (const std::exception&) {
        // Drops what was read before the failure, so the kind is none and the channel stays
        // unopened.
        mInfo.Clear();
      }
      registry->CloseStream(this, stream, closer);
    }
  }
  if (mInfo.Kind != kMediaNone) {
    AddPlayback();
    mOpened = mPlaybacks.size() == 1;
  }
}

// Opens one more playback and makes it the last. MakeRef's reference frees it when Open fails; on
// success Detach passes that reference to the list, and mCount rises with it.
bool TChannelMusic::AddPlayback() {
  TLocked<TSafeCriticalSection> guard(mLock);
  TMusicPlayerClass* player = Player();
  if (player == nullptr) return false;
  TRef<TMusicChannel> playback = MakeRef<TMusicChannel>(this, player->Device(), mInfo);
  if (!playback->Open(mFileName)) return false;
  playback->SetGain(mVolume * mMasterVolume);
  mPlaybacks.push_back(playback.Detach());
  ++mCount;
  return true;
}

TMusicChannel* TChannelMusic::LastPlayback() { return mPlaybacks.empty() ? nullptr : mPlaybacks.back(); }

int32_t TChannelMusic::PlaybackCount() { return mCount; }

bool TChannelMusic::WaitForPlaybacks(int32_t ms, int32_t left) {
  // Without the channel lock: the disposal thread takes it to remove playbacks.
  std::unique_lock<std::mutex> guard(mRemovedLock);
  // Waits on mCount rather than on the list, because reading the list would need the channel lock.
  // False means that more than the given number were left when the time ran out.
  return mRemoved.wait_for(guard, std::chrono::milliseconds(ms), [this, left] { return mCount.load() <= left; });
}

float TChannelMusic::GetVolume() { return mVolume; }

void TChannelMusic::SetVolume(float gain) {
  TLocked<TSafeCriticalSection> guard(mLock);
  mVolume = gain;
  // Only the last playback follows the volume; those fading out before it keep theirs.
  if (TMusicChannel* last = LastPlayback()) last->SetGain(gain * mMasterVolume);
}

int32_t TChannelMusic::GetDuration() { return mInfo.Duration; }

// A playback that fades out no longer stands for the channel: its position was remembered when it
// was stopped, and a seek since then only moved the remembered one.
int32_t TChannelMusic::GetPosition() {
  TLocked<TSafeCriticalSection> guard(mLock);
  TMusicChannel* last = LastPlayback();
  if (last != nullptr && last->State() != TMusicChannel::kFadingOut) mPosition = last->GetPlayedMs();
  return mPosition;
}

// When no new playback can be opened (the file vanished meanwhile), Play answers false and
// SetPosition only remembers the position: a missing or still fading playback is never used.
void TChannelMusic::SetPosition(int32_t ms) {
  TLocked<TSafeCriticalSection> guard(mLock);
  TMusicChannel* last = LastPlayback();
  if (last != nullptr && last->State() == TMusicChannel::kPrepared) {
    // A playback that has not started is repositioned in place, with no need for a second one.
    last->Prepare(ms);
    return;
  }
  // Remembered before a new playback is tried, so that when none opens, a later Play still has a
  // position to begin at.
  mPosition = ms;
  if (last != nullptr && last->State() == TMusicChannel::kPlaying) {
    // A seek while playing overlaps two playbacks: the old one fades out over 10 ms while the new
    // one fades in from ms over the same time.
    last->BeginStop(10);
    if (!AddPlayback()) return;
    LastPlayback()->Prepare(ms);
    LastPlayback()->Start(10);
    return;
  }
  // The new playback waits in the prepared state; Play then starts it without preparing it again.
  if (AddPlayback()) LastPlayback()->Prepare(ms);
}

bool TChannelMusic::Play(int32_t fade) {
  TLocked<TSafeCriticalSection> guard(mLock);
  TMusicChannel* last = LastPlayback();
  if (last != nullptr && last->State() == TMusicChannel::kPlaying) return false;
  // A fading playback cannot be started again, so Play opens a new one at the remembered position.
  if (last == nullptr || last->State() == TMusicChannel::kFadingOut) {
    if (!AddPlayback()) return false;
    LastPlayback()->Prepare(mPosition);
  }
  LastPlayback()->Start(fade);
  return true;
}

bool TChannelMusic::Stop(int32_t fade) {
  TLocked<TSafeCriticalSection> guard(mLock);
  TMusicChannel* last = LastPlayback();
  if (last == nullptr || last->State() != TMusicChannel::kPlaying) return false;
  // Read before the fade begins, because GetPosition no longer asks a playback that is fading out.
  mPosition = last->GetPlayedMs();
  last->BeginStop(fade);
  return true;
}

bool TChannelMusic::IsPlaying() {
  TLocked<TSafeCriticalSection> guard(mLock);
  TMusicChannel* last = LastPlayback();
  return last != nullptr && last->State() == TMusicChannel::kPlaying;
}

// Called for a playback whose sound is over. It leaves the list first, but mCount falls only at
// the very end, so a Dispose waiting on the count cannot go on while this method still uses the
// channel.
void TChannelMusic::RemovePlayback(TMusicChannel* playback) {
  TChannelNotify notify;
  {
    TLocked<TSafeCriticalSection> guard(mLock);
    auto found = std::find(mPlaybacks.begin(), mPlaybacks.end(), playback);
    if (found == mPlaybacks.end()) {
      SLM_REPORT_FAILURE("Assertion failure");
      return;
    }
    mPlaybacks.erase(found);
    mPosition = playback->GetPlayedMs();
    // Only a source that ran out by itself notifies; a playback that ended through Stop does not.
    if (playback->EndReached()) notify = GetOnEndOfSource();
    // The handler runs under the channel lock (re-entrant: it may use the channel).
    if (notify) notify(this);
    // The disposal thread may hold the playback longer than this channel lives.
    playback->DetachOwner();
    playback->Free();
  }
  // Notified under the lock: a waiting Dispose may free the channel as soon as it sees the count.
  std::lock_guard<std::mutex> guard(mRemovedLock);
  --mCount;
  mRemoved.notify_all();
}

void TChannelMusic::Dispose() {
  {
    TLocked<TSafeCriticalSection> guard(mLock);
    for (size_t i = 0; i < mPlaybacks.size();) {
      TMusicChannel* p = mPlaybacks[i];
      // A prepared playback has never run, so no fade would hand it to the disposal thread; it is
      // freed here. The others fade over 10 ms and come back through RemovePlayback.
      if (p->State() == TMusicChannel::kPrepared) {
        mPlaybacks.erase(mPlaybacks.begin() + static_cast<std::ptrdiff_t>(i));
        --mCount;
        p->Free();
      } else {
        p->BeginStop(10);
        ++i;
      }
    }
  }
  if (!WaitForPlaybacks(kDisposeWaitMs)) {
    SLM_REPORT_FAILURE("Assertion failure");
    // Never leave a playback that still points here: the disposal thread frees it on its own.
    std::lock_guard<std::recursive_mutex> disposal(GetChannelKiller()->DisposalLock());
    TLocked<TSafeCriticalSection> guard(mLock);
    for (TMusicChannel* p : mPlaybacks) {
      // Detaching ends the buffer's thread and clears the owner before the channel gives up its
      // reference.
      p->DetachOwner();
      p->Free();
    }
    mPlaybacks.clear();
    mCount = 0;
  }
  // Must come before the base Dispose frees mLock: while the channel is listed, the player's
  // SetMasterVolume can still reach it and take that lock.
  if (TMusicPlayerClass* player = Player()) player->RemoveChannel(this);
  TCustomChannel::Dispose();
}

// --- the player -----------------------------------------------------------------------------------

TMusicPlayerClass::TMusicPlayerClass()
    : mLock(New<TSafeCriticalSection>()), mDevice(WaveOutDeviceFactory != nullptr ? WaveOutDeviceFactory() : nullptr) {}

void TMusicPlayerClass::Dispose() {
  {
    TLocked<TSafeCriticalSection> guard(mLock);
    // The channels stay their holders'; they only learn that the player is gone.
    for (TChannelMusic* channel : mChannels) channel->ClearPlayer();
    mChannels.clear();
    // The timer channel was made by the device, so it goes before it.
    FreeAndNil(mTimer);
  }
  FreeAndNil(mDevice);
  FreeAndNil(mLock);
  TMusicPlayer::Dispose();
}

bool TMusicPlayerClass::IsReady() { return mDevice != nullptr && mDevice->IsReady(); }

float TMusicPlayerClass::GetMasterVolume() { return mMasterVolume; }

void TMusicPlayerClass::SetMasterVolume(float gain) {
  TLocked<TSafeCriticalSection> guard(mLock);
  mMasterVolume = gain;
  for (TChannelMusic* channel : mChannels) channel->SetMasterVolume(gain);
}

void TMusicPlayerClass::SetStreamCloser(TStreamCloser closer) {
  TLocked<TSafeCriticalSection> guard(mLock);
  mCloser = std::move(closer);
}

void TMusicPlayerClass::SetStreamOpener(TStreamOpener opener) {
  TLocked<TSafeCriticalSection> guard(mLock);
  mOpener = std::move(opener);
}

TStreamOpener TMusicPlayerClass::GetStreamOpener() {
  TLocked<TSafeCriticalSection> guard(mLock);
  return mOpener;
}

TStreamCloser TMusicPlayerClass::GetStreamCloser() {
  TLocked<TSafeCriticalSection> guard(mLock);
  return mCloser;
}

// Makes the timer channel on first need. A failure leaves mTimer null, so the next call tries
// again.
bool TMusicPlayerClass::EnsureTimerChannel() {
  TLocked<TSafeCriticalSection> guard(mLock);
  if (mTimer == nullptr && IsReady()) {
    try {
      mTimer = mDevice->CreateTimerChannel();
    } catch (const std::exception&) {
      mTimer = nullptr;
    }
  }
  return mTimer != nullptr;
}

// The clock starts running with the first call; without a timer channel the answer is 0.
double TMusicPlayerClass::GetClockTime() {
  if (!EnsureTimerChannel()) return 0.0;
  TLocked<TSafeCriticalSection> guard(mLock);
  if (!mTimer->IsPlaying()) mTimer->Play();
  return mTimer->GetTime();
}

TChannel* TMusicPlayerClass::OpenChannel(const std::u16string& fileName, int32_t start) {
  if (!IsReady()) return nullptr;
  TRef<TChannelMusic> channel = MakeRef<TChannelMusic>(this, GetStreamOpener(), GetStreamCloser(), fileName);
  if (!channel->Opened()) {
    // This channel was never listed. Without the player its Dispose skips RemoveChannel, which
    // would report a missing entry as a failure.
    channel->ClearPlayer();
    return nullptr;
  }
  TLocked<TSafeCriticalSection> guard(mLock);
  if (mMasterVolume != 1.0f) channel->SetMasterVolume(mMasterVolume);
  // -1 means no starting position; other values leave a prepared playback waiting there.
  if (start != -1) channel->SetPosition(start);
  // The list holds no reference; the channel takes itself out in its Dispose. The one reference
  // goes to the caller.
  mChannels.push_back(channel.Get());
  return channel.Detach();
}

void TMusicPlayerClass::RemoveChannel(TChannel* channel) {
  if (!IsReady()) return;
  TLocked<TSafeCriticalSection> guard(mLock);
  auto found = std::find(mChannels.begin(), mChannels.end(), channel);
  if (found == mChannels.end()) {
    SLM_REPORT_FAILURE("Assertion failure");
    return;
  }
  mChannels.erase(found);
}

int32_t TMusicPlayerClass::ChannelCount() {
  TLocked<TSafeCriticalSection> guard(mLock);
  return static_cast<int32_t>(mChannels.size());
}

// Answers null when no device is ready or the probe throws; the TRef then frees the player.
TMusicPlayer* CreateMusicPlayer() {
  TRef<TMusicPlayerClass> player = MakeRef<TMusicPlayerClass>();
  if (!player->IsReady()) return nullptr;
  // The probe: a device that cannot make a timer channel cannot play.
  TWaveOutDevice* device = player->Device();
  try {
    TTimerChannel* probe = device->CreateTimerChannel();
    Free(probe);
  } catch (const std::exception&) {
    return nullptr;
  }
  return player.Detach();
}

// --- the event queue ------------------------------------------------------------------------------

void FreeDataObject(TObject* data) {
  // Counted objects only lose one reference, as others may hold them; anything else is deleted
  // outright.
  if (data == nullptr) return;
  if (auto* counted = dynamic_cast<TRefObject*>(data)) counted->Free();
  else delete data;
}

// Only sent items get an event; for posted ones Finish does nothing.
TThreadEventList::TMessageItem::TMessageItem(int32_t eventId, TObject* data, bool sent)
    : EventID(eventId), Data(data), Sent(sent ? New<TEvent>() : nullptr) {}

void TThreadEventList::TMessageItem::Dispose() {
  FreeDataObject(Data);
  Data = nullptr;
  FreeAndNil(Sent);
  TRefObject::Dispose();
}

void TThreadEventList::TMessageItem::Finish() {
  if (Sent != nullptr) Sent->SetEvent();
}

TObject* TThreadEventList::TMessageItem::TakeData() { return std::exchange(Data, nullptr); }

TThreadEventList::TThreadEventList() : mQueueLock(New<TSafeCriticalSection>()) { Open(); }

void TThreadEventList::Dispose() {
  Close();
  FreeAndNil(mQueueLock);
  TPostEventList::Dispose();
}

void TThreadEventList::Open() {
  TLocked<TSafeCriticalSection> guard(mQueueLock);
  if (mQueue == nullptr) mQueue = new std::vector<TMessageItem*>();
}

bool TThreadEventList::IsClosed() {
  TLocked<TSafeCriticalSection> guard(mQueueLock);
  return mQueue == nullptr;
}

// The queue is taken out under the lock and emptied outside it. Waiting senders are woken although
// their events were not delivered, and the data of posted items is freed with them.
void TThreadEventList::Close() {
  std::vector<TMessageItem*>* queue = nullptr;
  {
    TLocked<TSafeCriticalSection> guard(mQueueLock);
    queue = std::exchange(mQueue, nullptr);
  }
  if (queue == nullptr) return;
  for (TMessageItem* item : *queue) {
    item->Finish();
    item->Free();
  }
  delete queue;
}

// Takes over the data in every case: it is freed with the item after delivery, or here when the
// list is closed.
void TThreadEventList::Post(int32_t eventId, TObject* data) {
  if (IsClosed()) {
    FreeDataObject(data);
    return;
  }
  TMessageItem* item = New<TMessageItem>(eventId, data, false);
  {
    TLocked<TSafeCriticalSection> guard(mQueueLock);
    if (mQueue != nullptr) {
      mQueue->push_back(item);
      Notify(false);
      return;
    }
  }
  item->Free();  // closed meanwhile: the data goes with the item
}

// Blocks until the item is delivered or the list closes. The data stays the sender's throughout,
// so it is taken out of the item before the last reference goes.
void TThreadEventList::Send(int32_t eventId, TObject* data) {
  if (IsClosed()) return;
  TMessageItem* item = New<TMessageItem>(eventId, data, true);
  item->AddRef();  // the sender's own
  bool queued = false;
  {
    TLocked<TSafeCriticalSection> guard(mQueueLock);
    if (mQueue != nullptr) {
      mQueue->push_back(item);
      Notify(true);
      queued = true;
    }
  }
  if (!queued) {
    item->TakeData();
    // The item never reached the queue, so both references, the queue's and the sender's, are
    // given up here.
    item->Free();
    item->Free();
    return;
  }
  // Waits outside the queue lock; holding it would keep the consumer from taking the item.
  item->Sent->WaitFor();
  item->TakeData();
  item->Free();
}

// Hook for descendants to wake their consumer; the argument is true for sent events. It runs with
// the queue lock held, so an override must not wait for the consumer.
void TThreadEventList::Notify(bool) {}

void TThreadEventList::Dispatch(TObject* sender, int32_t eventId, void* param) {
  bool handled = false;
  if (OnEvent) {
    try {
      OnEvent(this, eventId, handled, static_cast<TObject*>(param));
    } catch (const std::exception&) {
      // A failing handler must not stop the events queued behind it.
    }
  }
  // The registered handlers get the event unless OnEvent marked it handled, also when OnEvent
  // threw before doing so.
  if (!handled) TPostEventList::Dispatch(sender, eventId, param);
}

// The queue's reference passes to the caller, which has to free the item; Deliver does so.
bool TThreadEventList::TryDequeue(TMessageItem*& item) {
  TLocked<TSafeCriticalSection> guard(mQueueLock);
  item = nullptr;
  if (mQueue == nullptr || mQueue->empty()) return false;
  item = mQueue->front();
  mQueue->erase(mQueue->begin());
  return true;
}

void TThreadEventList::Deliver(TMessageItem* item) {
  try {
    Dispatch(this, item->EventID, item->Data);
  } catch (const std::exception&) {
    // The registered handlers failed: the item is finished all the same.
  }
  // Reached even after a failed dispatch; otherwise a sender would wait for ever.
  item->Finish();
  item->Free();
}

// Takes one item at a time and holds no lock while delivering, so handlers may post; what they
// post is delivered in the same run.
void TThreadEventList::ProcessEvents() {
  TMessageItem* item = nullptr;
  while (TryDequeue(item)) Deliver(item);
}

int32_t TThreadEventList::Pending() {
  TLocked<TSafeCriticalSection> guard(mQueueLock);
  return mQueue != nullptr ? static_cast<int32_t>(mQueue->size()) : 0;
}

}  // namespace slm
