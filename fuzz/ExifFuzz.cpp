// The EXIF reader on arbitrary bytes: the JPEG segment walk, the APP1 block in either byte order,
// the main and EXIF directories and the value formatting. Reading never raises, so any exception
// is a finding; a second read into the same object must give the same fields.
// Links: slm_slide
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "slide/files/JpegExif.h"
#include "foundation/streams/kvStream.h"

using namespace slm;

namespace {

uint32_t Sum(const std::u16string& text) {
  uint32_t sum = static_cast<uint32_t>(text.size());
  for (char16_t c : text) sum = sum * 31 + c;
  return sum;
}

uint32_t Fields(const TExif& e) {
  std::u16string iso;
  e.IsoText(iso);
  uint32_t sum = Sum(iso);
  for (const std::u16string* text :
       {&e.Description, &e.Make, &e.Model, &e.OrientationName, &e.Copyright, &e.DateTime, &e.DateTimeOriginal,
        &e.DateTimeDigitized, &e.UserComment, &e.ExposureTime, &e.FocalLength, &e.FNumber, &e.ShutterSpeed,
        &e.Aperture, &e.MaxAperture, &e.ExposureProgramName, &e.MeteringModeName, &e.LightSourceName,
        &e.FlashName, &e.Software, &e.Artist, &e.CompressedBitsPerPixel})
    sum = sum * 7 + Sum(*text);
  sum += e.Orientation + e.HasExif + e.ExposureProgram + e.MeteringMode + e.LightSource + e.Flash + e.IsoSpeed +
         e.BigEndian;
  sum += static_cast<uint32_t>(e.PixelWidth) + static_cast<uint32_t>(e.PixelHeight) +
         static_cast<uint32_t>(e.XResolution) + static_cast<uint32_t>(e.YResolution) +
         static_cast<uint32_t>(e.ExifOffset);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  volatile uint32_t sink = 0;
  TExif exif;
  exif.Read(stream);
  const uint32_t first = Fields(exif);
  // Read clears what the last read left, whatever the stream's position.
  stream->SetPosition(static_cast<int64_t>(size / 2));
  exif.Read(stream);
  if (Fields(exif) != first) __builtin_trap();
  sink = sink + first;
  stream->Free();
  return 0;
}
