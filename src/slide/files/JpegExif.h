// TExif: the EXIF block of a JPEG file (camera, dates, exposure, orientation), as text objects,
// the file information panel and the picture rotation read it.
//
// Reading never raises: a stream that is no JPEG, has no EXIF segment or breaks off leaves the
// fields empty or partly filled. The stream is read strictly forwards (through a TCacheStream), so
// streams that cannot seek back serve too.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/streams/kvStream.h"

namespace slm {

// A memory copy of the start of a stream that can only be read forwards, so that a reader may
// seek freely in it: the source is copied in 4096-byte steps as far as reads and positions reach.
// Its size is the source's (as it was at creation).
class TCacheStream : public TMemoryStream {
 public:
  // Records the source's size; nothing is copied yet. The source is not owned.
  explicit TCacheStream(TStream* source);
  // A position beyond what was copied loads up to it (at most the source's size).
  void SetPosition(int64_t position) override;
  int64_t GetSize() override { return mSourceSize; }
  // Limited to what is left before the source's size.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int64_t Copied() const { return mCopied; }

 protected:
  ~TCacheStream() override = default;

 private:
  // Copies until at least n bytes are held (n at most the source's size).
  void Load(int64_t n);

  TStream* mSource;
  int64_t mCopied = 0;
  int64_t mSourceSize = 0;
};

class TExif {
 public:
  // All fields cleared.
  TExif() = default;

  // Reads the file when it exists (opened for reading, sharing reads).
  void LoadFromFile(const std::u16string& fileName);
  // Clears the fields and reads the EXIF block of the JPEG stream from its start; the stream's
  // position is left wherever reading stopped.
  void Read(TStream* stream);
  // Nothing without EXIF; else the ISO speed in decimal, or "Auto" when it is 0.
  void IsoText(std::u16string& text) const;
  void Clear();

  std::u16string Description;   // 270
  std::u16string Make;          // 271
  std::u16string Model;         // 272
  uint8_t Orientation = 0;      // 274
  std::u16string OrientationName;
  std::u16string Copyright;     // 33432
  uint8_t HasExif = 0;          // an APP1 segment was found
  std::u16string DateTime;      // 306, as stored ("YYYY:MM:DD hh:mm:ss")
  std::u16string DateTimeOriginal;   // 36867
  std::u16string DateTimeDigitized;  // 36868
  std::u16string UserComment;   // 37510
  std::u16string ExposureTime;  // 33434, "1/250 seconds"
  std::u16string FocalLength;   // 37386, "50/1 mm"
  std::u16string FNumber;       // 33437, two decimals less one trailing "0"
  std::u16string ShutterSpeed;  // 37377, "1/125 seconds"
  std::u16string Aperture;      // 37378
  std::u16string MaxAperture;   // 37381
  uint8_t ExposureProgram = 0;  // 34850
  std::u16string ExposureProgramName;
  int32_t PixelWidth = 0;       // 40962
  int32_t PixelHeight = 0;      // 40963
  int32_t XResolution = 0;      // 282, numerator
  int32_t YResolution = 0;      // 283, numerator
  uint8_t MeteringMode = 0;     // 37383
  std::u16string MeteringModeName;
  uint8_t LightSource = 0;      // 37384
  std::u16string LightSourceName;
  uint8_t Flash = 0;            // 37385
  std::u16string FlashName;
  uint16_t IsoSpeed = 0;        // 34855
  std::u16string Software;      // 305
  std::u16string Artist;        // 315
  std::u16string CompressedBitsPerPixel;  // 37122
  int64_t ExifOffset = 0;       // 34665, offset of the EXIF sub-directory
  uint8_t BigEndian = 0;        // "MM" byte order
};

// The names of orientation values 1 to 8 ("Normal" ... "Rotated 90 left"), else "Unknown".
std::u16string ExifOrientationName(uint32_t value);

}  // namespace slm
