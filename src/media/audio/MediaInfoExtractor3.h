// Media information of audio files: where the audio data lies, how long it plays, which decoder it
// needs and what PCM comes out. WAV files by their RIFF chunks, MPEG files by their frames, WMA and
// Ogg files by the decoder plug-ins, everything else by the video library. Also the process's
// plug-in and video-library slots, file durations and the duration queries of dialogs.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/core/SysObj2.h"
#include "media/audio/MusicTypes.h"

namespace slm {

class TStream;
class TDllDec;
class TFFMpegDll;

// Fills the record from the stream's first bytes and the name's extension (taken as passed: a
// "?" suffix stays on it). False (kind 0) when the data is not recognised.
bool ExtractMediaInfo(TStream* stream, const std::u16string& fileName, TMediaInfo& info);

// Asked for extensions that the reader does not know itself (and for RIFF files it cannot read).
// The initialisation fills it with DefaultMediaInfoExtension: ".ogg" and ".wma" through their
// plug-ins, everything else through the video library.
using TMediaInfoExtensionHook = bool (*)(TStream* stream, const std::u16string& extension, TMediaInfo& info);
extern TMediaInfoExtensionHook MediaInfoExtensionHook;
bool DefaultMediaInfoExtension(TStream* stream, const std::u16string& extension, TMediaInfo& info);

// Plug-in slots: the loaded binding, nil while not loaded. A binding handed out stays valid while
// the caller holds it, also when the slot is unloaded meanwhile.
std::shared_ptr<TDllDec> WmaPlugin();
std::shared_ptr<TDllDec> OggPlugin();
// True when the slot is filled (already or now).
bool LoadOggPlugin(const std::string& path);
// Only when the Windows Media runtime is there.
bool LoadWmaPlugin(const std::string& path);
void UnloadOggPlugin();
void UnloadWmaPlugin();

// The video library: acquired once (empty path: the default); exceptions are swallowed; whether
// it is loaded. VideoLibrary gives the slot's binding (nil while not loaded).
bool LoadVideoLibrary(const std::u16string& path = std::u16string());
TFFMpegDll* VideoLibrary();
// The unit's end: both plug-ins unloaded, the video library released.
void FinalizeMediaInfoExtractor();

// The length in ms of a file opened by its name without hooks; 0 when it cannot be opened or read.
int32_t GetAudioDurationMs(const std::u16string& fileName);

// Duration queries of dialogs, remembered by lower-cased file name. The plug-ins are located the
// first time a ".wma" or ".ogg" name comes.
class TGetMusicDuration : public TObject {
 public:
  int32_t GetDuration(const std::u16string& fileName);

 private:
  std::map<std::u16string, int32_t> mCache;
  bool mLocated = false;
};

int32_t GetMusicDurationMs(const std::u16string& fileName);

}  // namespace slm
