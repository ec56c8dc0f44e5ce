// What the suite puts around the JPEG library: an in-memory byte source, the library's data-source
// and error managers, the decoder object TJpegLoader with its settings and progress reporting,
// and the scan for an embedded ICC profile.
//
// Fatal errors of the library leave it by longjmp to the decoder's own frame and are raised from
// there as EJpegError ("JPEG error #" and the library's message code): no C++ exception ever
// crosses the library's frames.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

class TStream;
class TDibBitmap;
class TColorProfile;

// A fatal error of the JPEG library: "JPEG error #" and the library's message code.
class EJpegError : public TCommonException {
 public:
  EJpegError(std::string message, int32_t code) : TCommonException(std::move(message)), Code(code) {}
  int32_t Code = 0;
};

// The whole compressed picture in memory, with a 32-bit size and position.
class TJStream {
 public:
  int32_t Size() const { return mSize; }
  // 0 or less empties it; the array only ever grows.
  void SetSize(int32_t size);
  int32_t Position() const { return mPosition; }
  // Clamped to 0..size.
  void SetPosition(int32_t position);
  // Copies min(count, size - position) bytes and advances; returns the count copied.
  int32_t Read(void* buffer, int32_t count);
  uint8_t* Data() { return mData.data(); }
  const uint8_t* Data() const { return mData.data(); }

 private:
  std::vector<uint8_t> mData;
  int32_t mSize = 0;
  int32_t mPosition = 0;
};

// One compressed picture and what its header says.
class TJPEGData : public TRefObject {
 public:
  TJStream& Stream() { return mStream; }
  int32_t Width = 0;
  int32_t Height = 0;
  // The file's colour space is grayscale.
  bool Grayscale = false;

 protected:
  ~TJPEGData() override = default;

 private:
  TJStream mStream;
};

enum class TProgressStage : uint8_t { Starting, Running, Ending };

class TJpegLoader;
// (sender, stage, percent, redraw now, changed region of the output).
using TJpegProgressEvent =
    std::function<void(TJpegLoader* sender, TProgressStage stage, uint8_t percent, bool redrawNow, const TRect& rect)>;

// An RGB entry of the loader's colour table.
struct TJpegColorEntry {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
};

class TJpegLoader : public TRefObject {
 public:
  TJpegLoader();
  void Dispose() override;

  // Holds min(maxCount, bytes left in the stream) bytes and reads the header from them.
  void LoadFromStream(TStream* stream, int64_t maxCount);
  // (0, 0) without data.
  void GetSize(int32_t& width, int32_t& height) const;
  // A new DIB of 24 bits (8 bits for quantised output) at scale 1/2^scale, or nil when decoding
  // fails after the set-up (unless RaiseDecodeErrors). Set-up failures raise. The loader's own scale setting is kept.
  TDibBitmap* Decode(int32_t scale);

  TJPEGData* Data() const { return mData; }

  // Settings.
  uint8_t Scale = 0;  // 1/2^Scale
  bool GrayscaleOutput = false;
  bool BlockSmoothing = true;
  bool Output8Bit = false;  // quantised 8-bit output instead of 24-bit
  uint8_t Quality = 90;     // not used when decoding
  bool FastMode = false;
  bool ProgressiveDisplay = false;
  bool Progressive = false;  // set by LoadFromStream: the file has several scans
  // Failures after the set-up raise (EJpegError) instead of giving nil; an EAbort still gives nil.
  bool RaiseDecodeErrors = false;

  // Filled when the output is quantised.
  TJpegColorEntry ColorTable[256];
  int32_t ColorTableCount = 0;

  TJpegProgressEvent OnProgress;

 protected:
  ~TJpegLoader() override = default;

 private:
  TJPEGData* mData = nullptr;
};

// Bytes of the ICC profile of the file that starts at the stream's position: the APP2 segments
// marked "ICC_PROFILE" before the first scan, joined in sequence order; empty when there is none, when a chunk is missing, or when
// the stream is larger than 100 MB. Never raises; complaints go to the log.
void FindJpegIccData(TStream* stream, std::vector<uint8_t>& bytes);
// The embedded profile as a colour profile, or nil. The profile reader of the JPEG extensions.
TColorProfile* ReadJpegIccProfile(TStream* stream, const std::u16string& name);

}  // namespace slm
