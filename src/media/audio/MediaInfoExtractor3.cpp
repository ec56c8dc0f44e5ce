/*
 * Finds out the format and duration of audio streams by trying the reader that suits the first
 * bytes or the extension. ExtractMediaInfo handles RIFF and MPEG itself and passes the rest to a
 * hook, whose default tries the matching plug-in and then the video library. Plug-ins and library
 * sit in process-wide slots behind one mutex, so they must be loaded before a query can use them.
 * GetAudioDurationMs runs this on a named file, and TGetMusicDuration adds a memory of results and
 * locates the plug-ins when first needed.
 */
#include "media/audio/MediaInfoExtractor3.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "media/audio/DllDec.h"
#include "media/audio/MpegInfo3.h"
#include "media/audio/MusicExtensions.h"
#include "media/audio/RiffInfo.h"
#include "media/audio/WavConverter.h"
#include "media/video/FFMpegDll.h"

namespace slm {

TMediaInfoExtensionHook MediaInfoExtensionHook = DefaultMediaInfoExtension;

namespace {

struct TSlots {
  std::mutex Lock;
  std::shared_ptr<TDllDec> Wma;
  std::shared_ptr<TDllDec> Ogg;
  TFFMpegDll* Video = nullptr;
};

TSlots& PluginSlots() {
  static auto* slots = new TSlots();  // lives until the process ends
  return *slots;
}

// The member pointer picks the slot, so both plug-ins share this code. The binding is made under
// the lock, so two threads cannot fill one slot twice.
bool LoadDecoderPlugin(const std::string& path, std::shared_ptr<TDllDec> TSlots::*slot) {
  TSlots& s = PluginSlots();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (s.*slot) return true;
  auto binding = std::make_shared<TDllDec>(path);
  // The slot stays empty on failure, and a later call may try again with another path.
  if (!binding->Valid()) return false;
  s.*slot = std::move(binding);
  return true;
}

// Drops only the slot's share; the binding itself goes when the last holder lets go of it.
void UnloadDecoderPlugin(std::shared_ptr<TDllDec> TSlots::*slot) {
  TSlots& s = PluginSlots();
  std::lock_guard<std::mutex> guard(s.Lock);
  (s.*slot).reset();
}

// wanted must be in lower case, since only ext is lowered.
bool SameExtension(const std::u16string& ext, const char16_t* wanted) { return LowerCaseW(ext) == wanted; }

}  // namespace

bool ExtractMediaInfo(TStream* stream, const std::u16string& fileName, TMediaInfo& info) {
  const std::u16string ext = ExtractFileExtW(fileName);
  info.Clear();
  if (stream == nullptr) return false;
  TStreamWrapperClass* registry = StreamWrapper();
  uint8_t head[8];
  registry->Seek(stream, 0, 0);
  // A stream of fewer than 8 bytes is not recognised, whatever its extension.
  if (registry->Read(stream, head, 8) < 8) return false;
  bool ok = false;
  // The contents come before the extension: a file named ".mp3" that starts with "RIFF" is read as
  // RIFF.
  if (std::memcmp(head, "RIFF", 4) == 0) {
    TRiffInfo riff;
    ok = riff.ReadInfo(stream, info);
    if (!ok && MediaInfoExtensionHook != nullptr) {
      // The failed reader may have filled part of the record, which the hook should not see.
      info.Clear();
      ok = MediaInfoExtensionHook(stream, ext, info);
    }
  } else if (SameExtension(ext, u".mp3") || SameExtension(ext, u".mp2") || SameExtension(ext, u".mp1")) {
    TMpegInfo mpeg;
    ok = mpeg.ReadInfo(stream, info, 0);
  } else if (MediaInfoExtensionHook != nullptr) {
    ok = MediaInfoExtensionHook(stream, ext, info);
  }
  if (!ok) info.Clear();
  return ok;
}

bool DefaultMediaInfoExtension(TStream* stream, const std::u16string& extension, TMediaInfo& info) {
  if (SameExtension(extension, u".ogg")) {
    // The local pointer keeps the binding alive during the call, even if the slot is unloaded
    // meanwhile. A plug-in that is missing or refuses the stream leads on to the video library
    // below.
    if (std::shared_ptr<TDllDec> ogg = OggPlugin(); ogg && ogg->GetMediaInfo(stream, info)) {
      info.Kind = kMediaOgg;
      return true;
    }
  } else if (SameExtension(extension, u".wma")) {
    if (std::shared_ptr<TDllDec> wma = WmaPlugin(); wma && wma->GetMediaInfo(stream, info)) {
      info.Kind = kMediaWma;
      return true;
    }
  }
  info.Clear();
  TFFMpegDll* library = VideoLibrary();
  if (library == nullptr) return false;
  // The library needs only the extension to guess the format.
  TMediaRecord* media = library->OpenMedia(u"qwe" + StripStreamSuffix(extension), stream);
  if (media == nullptr) return false;
  info.Kind = kMediaVideoLibrary;
  platform::TAudioInfo audio;
  library->ReadAudioInfo(media, GetStreamSuffixNumber(extension), audio);
  // Divides by 1000 to get milliseconds and rounds: 2500400 becomes 2500. The clamp turns a
  // negative duration into 0 and keeps the cast within int32_t.
  info.Duration = static_cast<int32_t>(std::clamp(std::nearbyint(double(media->Duration) / 1000.0), 0.0, 2147483647.0));
  // The record always gets the standard PCM format here, not one taken from the media.
  info.Format() = StdPcmFormat;
  library->CloseMedia(media);
  return true;
}

// Copying the pointer under the lock gives the caller its own share before the slot can be
// emptied.
std::shared_ptr<TDllDec> WmaPlugin() {
  TSlots& s = PluginSlots();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Wma;
}

std::shared_ptr<TDllDec> OggPlugin() {
  TSlots& s = PluginSlots();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Ogg;
}

bool LoadOggPlugin(const std::string& path) { return LoadDecoderPlugin(path, &TSlots::Ogg); }

bool LoadWmaPlugin(const std::string& path) {
  if (!platform::WindowsMediaRuntimePresent()) return false;
  return LoadDecoderPlugin(path, &TSlots::Wma);
}

void UnloadOggPlugin() { UnloadDecoderPlugin(&TSlots::Ogg); }
void UnloadWmaPlugin() { UnloadDecoderPlugin(&TSlots::Wma); }

bool LoadVideoLibrary(const std::u16string& path) {
  TSlots& s = PluginSlots();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (s.Video != nullptr) return true;
  try {
    s.Video = AcquireFFMpegDll(path);
  } catch (const std::exception&) {
    // Leaves the slot empty after a failed attempt, so the next call tries again.
    s.Video = nullptr;
  }
  return s.Video != nullptr;
}

// Gives a plain pointer, unlike the plug-in getters: holding it does not keep the library
// acquired.
TFFMpegDll* VideoLibrary() {
  TSlots& s = PluginSlots();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Video;
}

void FinalizeMediaInfoExtractor() {
  // Both unload calls take the slots' mutex themselves, so they must come before the guard below;
  // std::mutex cannot be locked twice by one thread.
  UnloadWmaPlugin();
  UnloadOggPlugin();
  TSlots& s = PluginSlots();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (s.Video != nullptr) ReleaseFFMpegDll(s.Video);
}

int32_t GetAudioDurationMs(const std::u16string& fileName) {
  TStreamWrapperClass* registry = StreamWrapper();
  TStream* stream = nullptr;
  try {
    stream = registry->OpenStream(nullptr, fileName, TStreamOpener());
  } catch (const std::exception&) {
    return 0;
  }
  if (stream == nullptr) return 0;
  TMediaInfo info;
  try {
    ExtractMediaInfo(stream, fileName, info);
  } catch (const std::exception&) {
    // The exception ends here so that the stream is still closed below; the cleared record makes
    // the result 0.
    info.Clear();
  }
  registry->CloseStream(nullptr, stream, TStreamCloser());
  return info.Duration;
}

// Each result is remembered for the life of the object, a 0 from a failure included, so a file
// that changes or appears later is not measured again by the same object.
int32_t TGetMusicDuration::GetDuration(const std::u16string& fileName) {
  const std::u16string key = LowerCaseW(fileName);
  if (auto found = mCache.find(key); found != mCache.end()) return found->second;
  int32_t duration = 0;
  try {
    const std::u16string ext = LowerCaseW(ExtractFileExtW(fileName));
    if (!mLocated && (ext == u".wma" || ext == u".ogg")) {
      // Set before the call, so locating is tried only once even if it throws; in that case the
      // current file gets 0.
      mLocated = true;
      LocateMusicExtensions();
    }
    duration = GetAudioDurationMs(fileName);
  } catch (const std::exception&) {
    duration = 0;
  }
  mCache[key] = duration;
  return duration;
}

// Uses a fresh object each time, so nothing is remembered between calls and a ".wma" or ".ogg"
// name locates the plug-ins again.
int32_t GetMusicDurationMs(const std::u16string& fileName) {
  TGetMusicDuration query;
  return query.GetDuration(fileName);
}

}  // namespace slm
