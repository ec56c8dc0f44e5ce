// The binding of the video library: one shared instance of its 24 operations, checked complete,
// and a thin layer over them: opening a media file from a stream or by name with the frame rate
// and frame count repaired, positioning on a frame number or an audio time, the container's format
// name, the codec's name, interlace detection and the display aspect.
//
// The library reads streams through the stream-wrapper registry's callback table; the binding holds
// the registry while it exists.
//
// The library is linked (no native code is loaded from a path): the path names where it would lie
// and the loader hook hands out its table, so a table that misses an operation is refused as a
// whole. Calls that open or close files run under one process-wide open lock; calls that open
// files or convert frames run with the floating-point environment at its default (all exceptions
// masked, rounding to nearest) and restore the caller's afterwards.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kxExceptions.h"
#include "media/audio/MusicTypes.h"
#include "platform/video/VideoLibrary.h"

namespace slm {

class TStream;

using TMediaRecord = platform::TMediaFile;
using platform::TFrameBuffer;
using platform::TVideoPicture;

// The library or one of its operations is missing. Its message is empty.
class EVideoLibraryError : public TCommonException {
 public:
  EVideoLibraryError() : TCommonException("") {}
};

// Container kinds by format name.
constexpr uint8_t kContainerOther = 0;
constexpr uint8_t kContainerAvi = 1;       // "avi"
constexpr uint8_t kContainerMatroska = 2;  // "matroska,webm"
constexpr uint8_t kContainerMp4 = 3;       // "mov,mp4,m4a,3gp,3g2,mj2"
constexpr uint8_t kContainerMpeg = 4;      // "mpeg", "mpegvideo"
constexpr uint8_t kContainerFlv = 5;       // "flv"
constexpr uint8_t kContainerMpegTs = 6;    // "mpegts"
constexpr uint8_t kContainerAsf = 7;       // "asf"
uint8_t ContainerKindOf(const std::string& formatName);

// Codec identifiers the program tests by number.
constexpr int32_t kCodecMpeg2 = 2;
constexpr int32_t kCodecMpeg4 = 13;
constexpr int32_t kCodecH264 = 28;
constexpr int32_t kCodecMsVideo1 = 47;
constexpr int32_t kCodecXvid = 63;

// The program's own record of an opened media file (TMediaRecord::UserData).
class TVideoDataEx : public TObject {
 public:
  ~TVideoDataEx() override;
  uint8_t ContainerKind = kContainerOther;
  int64_t FirstFrame = 0;       // set by the interlace test
  TStream* Stream = nullptr;    // the file stream of OpenMediaFileByName (owned)
  int32_t RequestedFrame = 0;   // frame positioning: the requested mark
  int32_t HeldFrame = 0;        // and the number of the frame held
  // The buffer that holds HeldFrame; nil while no frame was positioned, or after decoding that
  // moved the decoder elsewhere (the interlace test): the next request then seeks.
  TFrameBuffer* HeldBuffer = nullptr;
};

// The record of the media, nil when it has none.
TVideoDataEx* VideoDataOf(const TMediaRecord* media);

class TFFMpegDll : public TObject {
 public:
  // Empty path: "../Common/FFmpeg.dll"; resolved against the program folder. Raises
  // EVideoLibraryError when the library or any of the 24 operations is missing.
  explicit TFFMpegDll(const std::u16string& path);
  const std::u16string& Path() const { return mPath; }
  const platform::TVideoLibraryExports& Api() const { return mApi; }

  // The stream from position 0; name guides the format guess. Nil when the file cannot be opened
  // or has neither video nor audio.
  TMediaRecord* OpenMedia(const std::u16string& fileName, TStream* stream);
  // The same over a file stream of its own, kept with the media; nil when anything fails.
  TMediaRecord* OpenMediaFileByName(const std::u16string& fileName);
  void CloseMedia(TMediaRecord* media);
  // The repairs of a newly opened media (see the unit's .cpp); nil in gives nil.
  TMediaRecord* AfterOpen(TMediaRecord* media);

  std::string ReadFormatName(TMediaRecord* media);
  // 0 when the target holds the converted picture.
  int32_t ConvertBuffer(TMediaRecord* media, TFrameBuffer* source, TFrameBuffer* target, int32_t sourceFormat,
                        int32_t targetFormat);
  // The next frame and its number; negative when it could not be decoded.
  int32_t DecodeNextFrame(TMediaRecord* media, TFrameBuffer* buffer, int32_t flag);
  // Positions on frame n and decodes it into the buffer; the number of the frame held (the first
  // at or after n), negative when it could not be decoded.
  int32_t DecodeFrame(TMediaRecord* media, int32_t n, TFrameBuffer* buffer, int32_t flag);
  // The number of the video stream's current time stamp, -1 when there is none.
  int32_t GetCurrentFrameNumber(TMediaRecord* media);
  // The frame number of a video time stamp; -1 without one.
  static int32_t FrameNumberOf(const TMediaRecord* media, int64_t timeStamp);
  // video: position is a frame number; else milliseconds of audio. The library's answer; -1 when
  // the time base does not allow a seek.
  int32_t Seek(TMediaRecord* media, bool video, bool backward, int64_t position);
  // True for interlaced material; upperFieldFirst tells the field order.
  bool DetectInterlace(TMediaRecord* media, bool& upperFieldFirst);
  // 1 for a display aspect of 16:9, 2 for 4:3, 0 otherwise.
  static int32_t GetAspectCode(const TMediaRecord* media);

  // Audio. OpenAudio answers the library's result (above 0: opened) and positions on the start.
  void ReadAudioInfo(TMediaRecord* media, int32_t number, platform::TAudioInfo& info);
  int32_t OpenAudio(TMediaRecord* media, int32_t number);
  // Milliseconds from the start of the file.
  int32_t SeekAudio(TMediaRecord* media, int64_t ms);
  void CloseAudio(TMediaRecord* media);
  // Bytes placed in the media's audio buffer; 0 at the end.
  int32_t NextAudioFrame(TMediaRecord* media);

 protected:
  friend void ReleaseFFMpegDll(TFFMpegDll*& dll);

 private:
  int32_t SeekAudioByMethod(TMediaRecord* media, int64_t target, int64_t microseconds);

  std::u16string mPath;
  platform::TVideoLibraryExports mApi{};
  TRef<TStreamWrapperClass> mStreams;
};

// Where the library would lie: "../Common/FFmpeg.dll" from the program folder.
constexpr const char16_t* kVideoLibraryPath = u"../Common/FFmpeg.dll";

// Hands out the operations of the library at a resolved path; nil when there is none. Filled with
// the linked library's table; tests replace it.
using TVideoLibraryLoader = const platform::TVideoLibraryExports* (*)(const std::u16string& path);
extern TVideoLibraryLoader VideoLibraryLoader;

// The shared binding, made on the first call (its first hold is the unit's own); each call adds a
// hold. An exception of TFFMpegDll's constructor leaves no binding.
TFFMpegDll* AcquireFFMpegDll(const std::u16string& path);
// Gives one hold back and clears the variable; a variable that does not hold the shared binding
// is an assertion.
void ReleaseFFMpegDll(TFFMpegDll*& dll);
// Holds of the shared binding, the unit's own included; 0 without a binding.
int32_t FFMpegDllHolds();
// The unit's end: drops the unit's own hold and frees the binding when nobody else holds it.
void FinalizeFFMpegDll();

// The codec identifier's name, empty for identifiers not in the table.
std::string GetCodecName(int32_t codec);

}  // namespace slm
