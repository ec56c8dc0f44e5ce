/*
 * Opens and releases music channels on a loader thread and controls when they play. A request
 * arrives as an event, OpenChannel has the device open the file through OpenStream, and the
 * channel is posted back to the player's queue whether or not that worked. Start only puts a
 * channel on the operator's list; StartPending then plays the waiting ones together. Stop either
 * takes a channel off that list or fades out one that is already playing.
 */
#include "engine/music/kvSlmMusicLoader2.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/playback/MusicClasses.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

namespace {

const std::u16string kDiskPrefix = u"LoadFromDisk:";

void LogTimed(const std::u16string& text, uint32_t since) {
  LogWrite(text + UTF8ToWide(std::to_string(GetTickMs() - since)));
}

// The file's path when it lies inside the folder (links resolved on both sides), else empty.
std::u16string PathInsideFolder(const std::u16string& folder, const std::u16string& name) {
  namespace fs = std::filesystem;
  // An empty result means refusal. Names with a drive letter are refused outright, and so is
  // everything when no show folder is set.
  if (folder.empty() || name.empty() || HasDriveLetterW(name)) return {};
  std::error_code error;
  const fs::path base = fs::canonical(fs::path(WideToUTF8(folder)), error);
  if (error) return {};
  fs::path target = fs::path(WideToUTF8(DocumentPathW(name)));
  if (target.is_relative()) target = base / target;
  // Resolves links and ".." even when the file does not exist, so the comparison below works on
  // real locations.
  target = fs::weakly_canonical(target, error);
  if (error) return {};
  auto b = base.begin();
  auto t = target.begin();
  // Compares whole path components: with the folder /show, the file /show2/a.mp3 is outside,
  // though a plain text prefix would match.
  for (; b != base.end(); ++b, ++t)
    if (t == target.end() || *b != *t) return {};
  if (t == target.end()) return {};  // the folder itself
  return UTF8ToWide(target.string());
}

}  // namespace

TSlmChannel::TSlmChannel(TChannelOperator* startList, int32_t owner, const std::u16string& name, int32_t filePosition,
                         double startTime, double endTime)
    : StartList(startList), Owner(owner), Name(name), FilePosition(filePosition), StartTime(startTime),
      EndTime(endTime) {}

void TSlmChannel::Dispose() {
  if (Channel != nullptr) {
    const uint32_t since = GetTickMs();
    // A channel already stopped, or never started, is not faded out a second time before it is
    // freed.
    if (Started && !Stopped) Channel->Stop(kChannelFadeMs);
    FreeAndNil(Channel);
    LogTimed(u"+++++++++++++++++++ Destroy Channel " + Name + u" Time ", since);
  }
  TRefObject::Dispose();
}

void TSlmChannel::Start() {
  // A request before the channel is Ready is dropped, not remembered, so the caller has to ask
  // again.
  if (!Ready || Started) return;
  Started = true;
  StartList->Add(this);
}

void TSlmChannel::Stop() {
  if (!Started) return;
  Started = false;
  // A channel still on the start list has not begun to play for this start, so taking it off is
  // enough. Started is already cleared, which allows a later Start.
  if (StartList->Remove(this) || Channel == nullptr) return;
  const uint32_t since = GetTickMs();
  Channel->Stop(kChannelFadeMs);
  LogTimed(u"+++++++++++++++++++ Channel " + Name + u" Stop Time ", since);
  Stopped = true;
}

bool TChannelOperator::Remove(TSlmChannel* channel) {
  auto it = std::find(mChannels.begin(), mChannels.end(), channel);
  if (it == mChannels.end()) return false;
  mChannels.erase(it);
  return true;
}

void TChannelOperator::StartPending() {
  for (TSlmChannel* channel : mChannels) {
    if (channel->Channel == nullptr) continue;
    const uint32_t since = GetTickMs();
    channel->Channel->Play(kChannelFadeMs);
    // Cleared only now that it plays: a restarted channel still waiting on the list keeps the mark
    // of its earlier stop, and Dispose leaves it alone.
    channel->Stopped = false;
    LogTimed(u"+++++++++++++++++++ Play Channel " + channel->Name + u" Time ", since);
  }
  // Channels without an opened file are skipped above but leave the list too, so they are not
  // tried again on the next call.
  mChannels.clear();
}

void TChannelContainer::Dispose() {
  Channel.Reset();
  TRefObject::Dispose();
}

TMusicLoader::TMusicLoader(TFileAccessor* accessor, TThreadEventList* playerQueue, TMusicPlayer* device,
                           const std::u16string& showFolder)
    : mDevice(device), mPlayerQueue(playerQueue), mAccessor(accessor), mShowFolder(showFolder) {
  SLM_ASSERT(accessor != nullptr, "Assertion failure");
  // Without a device nothing is opened, yet requests are still answered. The opener captures this,
  // so the device must not ask for streams once the loader is gone.
  if (device != nullptr) {
    device->SetStreamOpener([this](TObject*, const std::u16string& name) { return OpenStream(name); });
    device->SetStreamCloser([](TObject*, TStream* stream) { slm::Free(stream); });
  }
}

TStream* TMusicLoader::OpenStream(const std::u16string& name) {
  // Names without the prefix come from the show's own files; those with it are read from disk, but
  // only inside the show folder.
  if (name.compare(0, kDiskPrefix.size(), kDiskPrefix) != 0) return mAccessor->OpenStream(name);
  const std::u16string path = PathInsideFolder(mShowFolder, name.substr(kDiskPrefix.size()));
  if (path.empty()) {
    LogWrite(u"Music file outside the show refused: " + name);
    return nullptr;
  }
  return mAccessor->OpenFileStream(path);
}

void TMusicLoader::ReturnChannel(TSlmChannel* channel) { mPlayerQueue->Post(kMusicChannelReturned, New<TChannelContainer>(channel)); }

void TMusicLoader::OpenChannel(TSlmChannel* channel) {
  // Owner is read at the last moment, since it may have changed while the request was queued; once
  // it is negative the file is not opened.
  if (channel->Owner.load() >= 0 && mDevice != nullptr) {
    channel->Channel = mDevice->OpenChannel(channel->Name, channel->FilePosition);
    // The show plays on silently: the log says which file, once, however often it is asked for.
    if (channel->Channel == nullptr && mReported.insert(channel->Name).second)
      LogWrite(u"Music file could not be opened, the show plays without it: " + channel->Name);
  }
  if (channel->Channel != nullptr) {
    // Only shortens the end time. A duration of 60000 from position 15000 leaves 45000, so a
    // channel starting at 10000 ends at 55000 at the latest.
    const double rest = channel->Channel->GetDuration() - channel->FilePosition;
    channel->EndTime = std::min(channel->EndTime, channel->StartTime + rest);
  }
  // Also reached when opening failed or was skipped, so the player gets an answer to each request
  // and finds Channel null.
  ReturnChannel(channel);
}

void TMusicLoader::HandleEvent(TThreadEventList*, int32_t id, bool& handled, TObject* data) {
  auto* container = dynamic_cast<TChannelContainer*>(data);
  // Events with other data, or with an emptied container, are left unhandled.
  if (container == nullptr || !container->Channel) return;
  if (id == kMusicOpenChannel) {
    OpenChannel(container->Channel.Get());
    handled = true;
  } else if (id == kMusicReleaseChannel) {
    // Normally the last reference: the channel is disposed here, on the loader thread.
    container->Channel.Reset();
    handled = true;
  }
}

void TMusicLoader::Step() {
  EventList()->ProcessEvents();
  // Keeps the loop from spinning; a request may wait about this long before it is seen.
  SleepMs(10);
}

}  // namespace slm
