// The byte reader of the text scanner and the quick lookup of one key of one section in INI text:
// how the version of a project file is found without parsing the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/convert/kvTextScanner.h"

namespace slm {
class TStream;
}

namespace slm::scan {

// Delivers each byte of a stream as one character of the same value (no code page), or with wide
// set each little-endian 16-bit unit (UTF-16 text); positions count bytes either way.
class TAsciiTextReader : public TTextReader {
 public:
  // Remembers the stream's position as the start; takes a reference to the stream when it owns it.
  TAsciiTextReader(TStream* stream, int32_t bufferLength, bool ownsStream, bool wide = false);
  void Dispose() override;

  bool Reset() override;
  int32_t Read(std::u16string& buffer, int32_t start, int32_t count) override;
  int32_t Skip(int32_t count) override;
  void GetPosition(int32_t& position) override;
  bool SetPosition(int32_t position) override;
  int64_t RelativePosition(int32_t position) override;

 protected:
  ~TAsciiTextReader() override = default;

 private:
  bool Refill();
  // The next byte, -1 at the end.
  int32_t NextByte();
  TStream* mStream = nullptr;
  bool mWide = false;
  bool mOwnsStream = false;
  std::vector<uint8_t> mBytes;
  int32_t mIndex = 0;
  int32_t mCount = 0;
  int64_t mStart = 0;
};

// A scanner over the stream from its position, a UTF-8 byte-order mark there skipped; after a
// UTF-16LE mark the text is read as UTF-16. A stream that ends inside the UTF-8 mark check raises
// EStreamReadError. The caller holds the reference.
TTextScanner* CreateAsciiScanner(TStream* stream, bool ownsStream);

char16_t AsciiLowerChar(char16_t c);
// Equal length, equal characters after AsciiLowerChar.
bool SameTextAscii(const std::u16string& a, const std::u16string& b);

// The value of a key of a section (names compared by SameTextAscii), or the default. Reads from
// the stream's position on; the stream is not rewound.
void IniQuickReadValue(TStream* stream, const std::u16string& section, const std::u16string& key,
                       std::u16string& value, const std::u16string& def);

}  // namespace slm::scan
