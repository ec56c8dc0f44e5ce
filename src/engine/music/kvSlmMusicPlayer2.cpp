/*
 * Drives the show's music in short steps: queued events are applied, play items are made for the
 * show time that has come into view, and the items then check their channels against the clock. A
 * requested channel comes back through HandleEvent to the item whose Id it carries, and that
 * item's Update starts it when its time is reached. Items end by setting Finished and are freed at
 * the end of a step, not during the walk over the list. A seek goes through Restart, which holds
 * the clock, stops items bound to show time and schedules again.
 */
#include "engine/music/kvSlmMusicPlayer2.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/music/kvSlmMusicSource2.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/playback/MusicClasses.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

namespace {

constexpr double kLookAheadMs = 5000;

std::u16string Number(double value) { return UTF8ToWide(std::to_string(value)); }

// The folder "LoadFromDisk:" names must stay in: the show file's, else the accessor's base.
std::u16string ShowFolderOf(TSlmSource* source, TFileAccessor* accessor) {
  const std::u16string file = source->MainSection != nullptr ? source->MainSection->ReadString(u"ProjectFilePath", u"") : u"";
  if (!file.empty()) return ExtractFilePathW(DocumentPathW(file), false);
  return accessor->BaseFolder();
}

}  // namespace

// --- play items --------------------------------------------------------------------------------

TPlayItem::TPlayItem(TSlmMusicPlayer* player) : Player(player) {
  SLM_ASSERT(player != nullptr, "Assertion failure");
  Id = player->NextItemId();
  player->AddItem(this);
}

void TPlayItem::Dispose() {
  Stop(true);
  Player->RemoveItem(this);
  TRefObject::Dispose();
}

void TPlayItem::Stop(bool) { Finished = true; }

TRef<TSlmChannel> TPlayItem::NewChannel(const std::u16string& name, int32_t filePosition, double start, double end) {
  auto channel = MakeRef<TSlmChannel>(Player->StartList(), Id, name, filePosition, start, end);
  Player->RequestChannel(channel.Get());
  return channel;
}

// A channel that is not started may still be on its way through the loader. Owner -1 makes
// HandleEvent ignore its return, so ChannelReceived does not meet a channel its item no longer
// holds.
void TPlayItem::Drop(TRef<TSlmChannel>& channel) {
  if (channel->Started)
    channel->Stop();
  else
    channel->Owner = -1;
  Player->ReleaseChannel(channel);
}

void TPlayComment::Open(const std::u16string& name, int32_t filePosition, double start, double end) {
  SLM_ASSERT(!mChannel, "Assertion failure");
  mChannel = NewChannel(name, filePosition, start, end);
}

void TPlayComment::Stop(bool final) {
  TPlayItem::Stop(final);
  if (mChannel) Drop(mChannel);
}

void TPlayComment::ChannelReceived(TSlmChannel* channel) {
  SLM_ASSERT(channel == mChannel.Get(), "Assertion failure");
  channel->Ready = true;
  Ready = true;
}

void TPlayComment::Update(bool playing, double time) {
  if (Finished || !mChannel || !mChannel->Ready) return;
  // Stops 10 ms early, the length of the fade: with EndTime 16000 the comment is stopped from
  // 15990 on.
  if (time >= mChannel->EndTime - 10) {
    Stop(true);
  } else if (mChannel->Started) {
    // The audio channel keeps its position: the comment resumes where it stopped.
    if (!playing && PauseWithShow) mChannel->Stop();
  } else if (playing && time >= mChannel->StartTime) {
    mChannel->Start();
  }
}

TPlaySequence::TPlaySequence(TSlmMusicPlayer* player, TPlayList* list, double startTime, double offset,
                             bool freeRunning)
    : TPlayItem(player), FreeRunning(freeRunning), StartTime(startTime), Offset(offset), mList(list) {
  Ready = list->Count() == 0;
}

void TPlaySequence::Stop(bool final) {
  // StopAllItems passes false on a seek; free-running music plays on through it and ends on
  // Stop(true) instead.
  if (!final && FreeRunning) return;
  TPlayItem::Stop(final);
  if (mChannels.empty()) return;
  LogWrite(u"Finally sequence stop " + Number(Player->GetAudioClock() - mClockAtStart));
  for (TRef<TSlmChannel>& channel : mChannels) {
    if (channel->Started) LogWrite(u"Stop Channel: " + channel->Name);
    Drop(channel);
  }
  mChannels.clear();
}

void TPlaySequence::ChannelReceived(TSlmChannel* channel) {
  const bool mine = std::any_of(mChannels.begin(), mChannels.end(),
                                [channel](const TRef<TSlmChannel>& c) { return c.Get() == channel; });
  SLM_ASSERT(mine, "Assertion failure");
  channel->Ready = true;
  if (std::all_of(mChannels.begin(), mChannels.end(), [](const TRef<TSlmChannel>& c) { return c->Ready; }))
    Ready = true;
}

void TPlaySequence::MakeCurrent() {
  TPlaySequence* current = Player->CurrentSequence();
  if (current != this && current != nullptr) current->Stop(true);
  Player->SetCurrentSequence(this);
}

void TPlaySequence::Update(bool playing, double x) {
  if (Finished) return;
  if (Started) {
    // A pause clears Started, so later calls take the branch below: it keeps preloading while
    // paused and sets Started again when playing resumes, which restarts the channels.
    if (!playing && !FreeRunning) {
      for (TRef<TSlmChannel>& channel : mChannels)
        if (channel->Started) channel->Stop();
      Started = false;
    }
    if (Started) Preload(FreeRunning ? Player->GetAudioClock() - mClockAtStart + Offset : x - StartTime + Offset);
  } else if (x >= StartTime) {
    if (playing) {
      Started = true;
      if (FreeRunning) mClockAtStart = Player->GetAudioClock();
      LogWrite(u"Sequence started at abs Time " + Number(x));
    }
    Preload(FreeRunning ? Offset : x - StartTime + Offset);
    if (playing || !FreeRunning) MakeCurrent();
  } else {
    Preload(Offset);
  }
}

void TPlaySequence::Preload(double t) {
  // GetItem returns the same blank item for any index of an empty list, so nothing would move the
  // request loop below forward.
  if (mList->Loop && mList->Count() == 0) return;
  if (!mList->Loop && t > mList->Length) {
    Stop(true);
    return;
  }
  for (;;) {
    if (!mList->Loop && mNext >= mList->Count()) break;
    const TMusicItemInfo item = mList->GetItem(mNext);
    // mNext keeps counting through the repetitions of a looped list. With one item of 60000 ms,
    // index 1 starts at 60000: it is left alone at t 55000 and requested once t passes that.
    if (item.Start >= t + kLookAheadMs) break;
    ++mNext;
    if (item.Start + item.Duration <= t) continue;
    LogWrite(u"Preload " + item.Name);
    LogWrite(u"Preload to time start " + Number(item.Start));
    AddChannel(item, std::max(0.0, t - item.Start));
  }
  if (!Started) return;
  // After an erase i stays put, as the next channel has moved into its slot. The reference is
  // moved to gone first because Drop still needs it afterwards.
  for (size_t i = 0; i < mChannels.size();) {
    TRef<TSlmChannel>& channel = mChannels[i];
    if (channel->EndTime > t) {
      if (channel->Ready && !channel->Started && channel->StartTime <= t) channel->Start();
      ++i;
      continue;
    }
    if (channel->Started) LogWrite(u"Stop Channel: " + channel->Name);
    TRef<TSlmChannel> gone = std::move(channel);
    mChannels.erase(mChannels.begin() + static_cast<std::ptrdiff_t>(i));
    Drop(gone);
  }
}

// Here a is how far into the item playback begins. With a 2500 and an item of Start 60000, Offset
// 300 and Duration 30000, the file opens at 2800 and the channel runs from 62500 to 90000 in
// sequence time.
void TPlaySequence::AddChannel(const TMusicItemInfo& item, double a) {
  if (a > item.Duration) return;
  mChannels.push_back(NewChannel(item.Name, static_cast<int32_t>(std::trunc(a + item.Offset)), a + item.Start,
                                 item.Start + item.Duration));
}

// --- the player --------------------------------------------------------------------------------

TSlmMusicPlayer::TSlmMusicPlayer(TSlmSource* source, bool ownsSource) {
  SLM_ASSERT(source != nullptr, "No SlmSource for SlmMusicPlayer");
  mSource = source;
  mOwnsSource = ownsSource;
  mAccessor = source->Accessor->Clone();
  mSchedule = New<TSlmMusicSource>(source);
  // Decoders are linked: nothing named by the show is extracted or loaded here.
  if (MusicPlayerFactory != nullptr) {
    TMusicPlayer* device = MusicPlayerFactory();
    if (device != nullptr && device->IsReady())
      mDevice = device;
    else
      slm::Free(device);
  }
  mLoader = New<TMusicLoader>(mAccessor, EventList(), mDevice, ShowFolderOf(source, mAccessor));
  // The base constructor enters the sequence in mItems. Restart is then told not to stop items,
  // since in sync mode that would finish this sequence before its first step.
  mCurrent = New<TPlaySequence>(this, mSchedule->PlayList(), 0, 0, !mSchedule->SyncMode);
  Restart(false, 0);
}

void TSlmMusicPlayer::Dispose() {
  try {
    Stop();
  } catch (...) {  // disposal goes on whatever stopping raised
  }
  TSlmThread::Dispose();
  // Items go before the loader and the schedule: dropping their channels posts to the loader's
  // queue, and sequences point to the schedule's play list.
  FreeItems();
  FreeAndNil(mLoader);
  FreeAndNil(mSchedule);
  FreeAndNil(mAccessor);
  if (mOwnsSource) FreeAndNil(mSource);
}

bool TSlmMusicPlayer::Run() {
  mLoader->Run();
  return TSlmThread::Run();
}

void TSlmMusicPlayer::FreeItems() {
  while (!mItems.empty()) slm::Free(mItems.back());  // each takes itself out of the list
}

void TSlmMusicPlayer::Stop() {
  if (mLoader != nullptr) mLoader->Stop();
  TSlmThread::Stop();
  FreeItems();
  if (mDevice == nullptr) return;
  // Let the disposal thread take the last playbacks before the device goes.
  SleepMs(15);
  TMusicPlayer* device = nullptr;
  {
    // A clock read on another thread uses the device under the lock.
    std::lock_guard<std::mutex> guard(mLock);
    device = std::exchange(mDevice, nullptr);
  }
  slm::Free(device);
  SleepMs(15);
}

int32_t TSlmMusicPlayer::NextItemId() {
  const int32_t id = mNextId;
  // Wraps from 2147483647 to 0, not to a negative number, because a negative Owner marks a
  // cancelled channel.
  mNextId = mNextId == INT32_MAX ? 0 : mNextId + 1;
  return id;
}

void TSlmMusicPlayer::RemoveItem(TPlayItem* item) {
  auto it = std::find(mItems.begin(), mItems.end(), item);
  if (it != mItems.end()) mItems.erase(it);
  if (mCurrent == item) mCurrent = nullptr;
}

void TSlmMusicPlayer::RequestChannel(TSlmChannel* channel) {
  mLoader->EventList()->Post(kMusicOpenChannel, New<TChannelContainer>(channel));
}

void TSlmMusicPlayer::ReleaseChannel(TRef<TSlmChannel>& channel) {
  const uint32_t since = GetTickMs();
  TChannelContainer* container = New<TChannelContainer>(channel.Get());
  // The container holds its own reference by now. Letting go before the post lets the container's
  // be the last one, so disposal falls to the loader thread and does not hold up the player's
  // step.
  channel.Reset();
  mLoader->EventList()->Post(kMusicReleaseChannel, container);
  LogWrite(u"Release Channel Time " + UTF8ToWide(std::to_string(GetTickMs() - since)));
}

// Takes no lock itself: GetClock and ApplyPlaying call it while holding mLock, and a std::mutex
// cannot be locked twice by one thread.
double TSlmMusicPlayer::GetAudioClock() {
  return mDevice != nullptr ? mDevice->GetClockTime() : static_cast<double>(GetTickMs());
}

double TSlmMusicPlayer::GetClock() {
  std::lock_guard<std::mutex> guard(mLock);
  const double value = mPlaying ? GetAudioClock() - mClockBase : mClockBase;
  return std::min(value, mEndLimit.load());
}

bool TSlmMusicPlayer::IsPlaying() {
  std::lock_guard<std::mutex> guard(mLock);
  return mPlaying;
}

float TSlmMusicPlayer::GetVolume() {
  std::lock_guard<std::mutex> guard(mLock);
  return mDevice != nullptr ? mDevice->GetMasterVolume() : 0.0f;
}

void TSlmMusicPlayer::SetVolume(float volume) {
  std::lock_guard<std::mutex> guard(mLock);
  if (mDevice != nullptr) mDevice->SetMasterVolume(volume);
}

void TSlmMusicPlayer::SetPlaying(bool playing) {
  if (mPlayingRequested.exchange(playing) == playing) return;
  EventList()->Post(playing ? kMusicPlay : kMusicPause, nullptr);
}

void TSlmMusicPlayer::SetTimes(double position, double endLimit) {
  // Restart holds the clock at the new position, so the request flag is cleared to match;
  // otherwise a following SetPlaying(true) would see no change and post nothing.
  if (position >= 0) mPlayingRequested = false;
  mReady = false;
  if (endLimit >= 0) mRequestedEndLimit = endLimit;
  TRef<TTimeData> data = MakeRef<TTimeData>(position, endLimit);
  if (Running())
    EventList()->Send(kMusicSetTimes, data.Get());
  else
    ApplyTimes(*data);
}

void TSlmMusicPlayer::ApplyPlaying(bool playing) {
  std::lock_guard<std::mutex> guard(mLock);
  // The swap below undoes itself, so a repeated call for the same state must not reach it. Held at
  // 3000 with the audio clock at 10000, the base becomes 7000; at audio clock 10500 the show reads
  // 3500, and pausing there stores 3500.
  if (playing == mPlaying) return;
  // A held position becomes a base and back, so the clock resumes where it was held.
  mClockBase = GetAudioClock() - mClockBase;
  mPlaying = playing;
}

void TSlmMusicPlayer::ApplyTimes(const TTimeData& data) {
  LogWrite(u"Set Time " + Number(data.Position));
  if (data.EndLimit >= 0) mEndLimit = data.EndLimit;
  if (data.Position >= 0) Restart(true, data.Position);
}

void TSlmMusicPlayer::Restart(bool stopItems, double position) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    mPlaying = false;
    mClockBase = position;
  }
  if (stopItems) StopAllItems();
  // The first window ends where StepOnce begins its next one, so no stretch is scheduled twice.
  mHorizon = position + kLookAheadMs;
  ScheduleRange(true, position, position + kLookAheadMs);
}

void TSlmMusicPlayer::StopAllItems() {
  const std::vector<TPlayItem*> items = mItems;
  for (TPlayItem* item : items) item->Stop(false);
}

void TSlmMusicPlayer::ScheduleRange(bool initial, double from, double to) {
  if (!mSchedule->MusicEnabled) return;
  const double length = mSchedule->GetShowLength();
  // Makes a sequence for each show repetition that begins in the window; the initial call also
  // takes the one that from lies in. With length 60000, a later window from 58000 to 63000 gives
  // first 1 and last 1: one sequence at 60000.
  if (mSchedule->SyncMode) {
    // A show of length 0 has one repetition: no division by zero.
    const int64_t first = length > 0 ? static_cast<int64_t>(std::trunc(from / length)) + (initial ? 0 : 1) : (initial ? 0 : 1);
    const int64_t last = length > 0 && mSource->RepeatMode == 0 ? static_cast<int64_t>(std::trunc(to / length)) : 0;
    for (int64_t i = first; i <= last; ++i) {
      const double t = length * static_cast<double>(i);
      // A repetition already under way starts at from, with the elapsed part as its offset: from
      // 70000 with length 60000 gives StartTime 70000 and Offset 10000.
      if (t > from)
        New<TPlaySequence>(this, mSchedule->PlayList(), t, 0, false);
      else
        New<TPlaySequence>(this, mSchedule->PlayList(), from, from - t, false);
    }
  }
  const int32_t count = mSchedule->GetCount();
  if (count == 0) return;
  const int32_t k0 = FindSlideIndex(from);
  mSlideHint = std::max(k0, 0);
  // The initial pass goes back a full round of slides, since a sound may outlast its slide; those
  // already over fail the offset test below. Later passes begin after k0, which the previous
  // window covered.
  const int32_t firstSlide = initial ? std::max(0, k0 - count) : k0 + 1;
  const int32_t lastSlide = FindSlideIndex(to);
  for (int32_t k = firstSlide; k <= lastSlide; ++k) {
    double s = 0;
    TSlideMusicInfo* info = GetSlideMusic(k, s);
    if (info == nullptr || info->Comment.empty()) continue;
    LogWrite(u"New Comment begin " + info->Comment);
    // A comment under way is joined in the middle: slide start 10000, from 12000 and
    // CommentDuration 6000 give offset 2000, start 12000 and end 16000.
    const double offset = s < from ? from - s : 0;
    const double start = s < from ? from : s;
    if (offset >= info->CommentDuration) continue;
    auto* comment = New<TPlayComment>(this);
    comment->PauseWithShow = true;
    const auto filePosition = static_cast<int32_t>(std::nearbyint(offset));
    const double end = start + info->CommentDuration - offset;
    comment->Open(info->Comment, filePosition, start, end);
    LogWrite(u"~~~~~~~~~~~~~~~~~~~~~~~New Comment params " + Number(start) + u" " + Number(filePosition) + u" " +
             Number(end));
  }
}

int32_t TSlmMusicPlayer::FindSlideIndex(double t) {
  const int32_t count = mSchedule->GetCount();
  if (count == 0) return -1;
  // A show of length 0 never moves on past its last slide.
  const int32_t limit = mSchedule->GetShowLength() > 0 ? INT32_MAX - 1 : count - 1;
  // Walks from the last slide found, not from the start of the show. Indexes run on past the slide
  // count into later repetitions; -1 means t lies before the first slide.
  int32_t k = std::max(mSlideHint, 0);
  TSlideInfo info;
  mSource->SlideTiming(k, info);
  if (t >= info.Start) {
    while (k < limit) {
      mSource->SlideTiming(k, info);
      if (t < info.End) break;
      ++k;
    }
    return k;
  }
  while (k >= 0) {
    mSource->SlideTiming(k, info);
    if (info.Start <= t) return k;
    --k;
  }
  return -1;
}

TSlideMusicInfo* TSlmMusicPlayer::GetSlideMusic(int32_t index, double& start) {
  start = 0;
  if (index < 0) return nullptr;
  const int32_t count = mSchedule->GetCount();
  // In a show of 10 slides, index 23 is slide 3 with two show lengths added to its start.
  // ScheduleRange has ruled out a count of 0, which would divide by zero here.
  TSlideMusicInfo* info = mSchedule->GetItem(index % count);
  start = info->Timing.Start + (index / count) * mSchedule->GetShowLength();
  return info;
}

void TSlmMusicPlayer::HandleEvent(TThreadEventList*, int32_t id, bool& handled, TObject* data) {
  handled = true;
  switch (id) {
    case kMusicChannelReturned: {
      auto* container = dynamic_cast<TChannelContainer*>(data);
      if (container == nullptr || !container->Channel) return;
      TSlmChannel* channel = container->Channel.Get();
      LogWrite(u"Receive Channel: " + channel->Name);
      const int32_t owner = channel->Owner.load();
      if (owner < 0) return;
      for (TPlayItem* item : mItems)
        if (item->Id == owner) {
          item->ChannelReceived(channel);
          break;
        }
      return;
    }
    case kMusicPlay:
      ApplyPlaying(true);
      return;
    case kMusicPause:
      ApplyPlaying(false);
      return;
    case kMusicSetTimes:
      if (auto* times = dynamic_cast<TTimeData*>(data)) ApplyTimes(*times);
      return;
    default:
      SLM_ASSERT(false, "Unknown EventID");
  }
}

void TSlmMusicPlayer::StepOnce() {
  EventList()->ProcessEvents();
  // Kept 1 ms short of the end limit: with a limit of 10000 the items see at most 9999, though
  // GetClock can return 10000.
  const double d = std::min(GetClock(), mEndLimit.load() - 1);
  const bool playing = IsPlaying();
  if (playing) {
    ScheduleRange(false, mHorizon, d + kLookAheadMs);
    mHorizon = d + kLookAheadMs;
  }
  for (size_t i = 0; i < mItems.size(); ++i)
    if (!mItems[i]->Finished) mItems[i]->Update(playing, d);
  mStartList.StartPending();
  // Collected first, because freeing an item erases it from mItems and would upset a walk over
  // that list.
  std::vector<TPlayItem*> finished;
  for (TPlayItem* item : mItems)
    if (item->Finished) finished.push_back(item);
  for (TPlayItem* item : finished) slm::Free(item);
  bool ready = true;
  for (TPlayItem* item : mItems) ready = ready && item->Ready;
  // While playing, an item still loading does not make the player unready; when paused, the
  // remaining items must all be ready.
  mReady = playing || ready;
}

void TSlmMusicPlayer::Step() {
  StepOnce();
  SleepMs(5);
}

}  // namespace slm
