// The player's JPEG picture: the compressed bytes with what their header says, decoded at 1/1 to
// 1/8 of their size with the best-quality settings (accurate DCT, no block smoothing); grayscale
// pictures come out as 8 bits quantised to 236 grey levels with their palette. The decoder is the
// imaging library's JPEG layer; library errors are EJPEG ("JPEG error #" and the message code).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "imaging/codecs/JpegPas.h"

namespace slm {

class TStream;
class TDibBitmap;

namespace winjpeg {

using EJPEG = EJpegError;

// Progress stages.
constexpr uint8_t kStageStarting = 0;
constexpr uint8_t kStageRunning = 1;
constexpr uint8_t kStageEnding = 2;

// An object that reports its progress and its changes.
class TProgress : public TRefObject {
 public:
  virtual void Progress(uint8_t stage, uint8_t percent, bool redraw, const TRect& rect, const std::u16string& message) = 0;
  virtual void Changed() = 0;

 protected:
  ~TProgress() override = default;
};

using TJpegProgress = std::function<void(TObject* sender, uint8_t stage, uint8_t percent)>;

class TJpegImage : public TProgress {
 public:
  TJpegImage();
  void Dispose() override;

  // Forwards to OnProgress.
  void Progress(uint8_t stage, uint8_t percent, bool redraw, const TRect& rect, const std::u16string& message) override;
  void Changed() override {}

  // The rest of the stream from its position.
  void LoadFromStream(TStream* stream);
  // Size bytes from the stream as new data (EStreamReadError when fewer are there); with size
  // above 0 the header is read (EJPEG when it is not a JPEG header).
  void ReadStream(int64_t size, TStream* stream);
  // The picture's size; (0, 0) without data.
  void GetSize(int32_t& width, int32_t& height) const;
  // A new bitmap at 1/2^scale: 24 bits, or 8 bits with the palette for grayscale pictures. EJPEG
  // for a damaged picture; an EAbort ends the decode quietly with nil.
  TDibBitmap* Decode(int32_t scale);

  TJPEGData* Data() const { return mLoader->Data(); }
  bool Progressive() const { return mLoader->Progressive; }
  // Made by a quantised decode: the palette's entries (red, green, blue).
  bool PaletteBuilt() const { return mLoader->ColorTableCount > 0; }
  int32_t PaletteCount() const { return mLoader->ColorTableCount; }
  const TJpegColorEntry& PaletteEntry(int32_t index) const { return mLoader->ColorTable[index & 0xFF]; }

  TJpegProgress OnProgress;

 protected:
  ~TJpegImage() override = default;

 private:
  TJpegLoader* mLoader = nullptr;
};

}  // namespace winjpeg
}  // namespace slm
