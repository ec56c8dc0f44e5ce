/*
 * Pulls the caption texts out of a JPEG in two passes. Read first walks the file's markers and
 * joins the bodies of the Photoshop APP13 segments, since a resource may run across a segment
 * boundary. It then steps through the resources in the joined buffer and hands each IPTC one to
 * ReadBlock, which appends to Items. Value and Values search Items afterwards. Utf8 carries the
 * declared character set from one dataset to those after it, until Clear.
 */
#include "slide/files/IPTCData.h"

#include <cstring>
#include <exception>

#include "foundation/streams/kvStream.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

constexpr char kPhotoshopHeader[] = "Photoshop 3.0";  // and its NUL: 14 bytes
constexpr size_t kPhotoshopHeaderSize = 14;
constexpr uint16_t kIptcResource = 0x0404;
// Several APP13 segments may carry one block; more than this is no picture of ours.
constexpr size_t kMaxPhotoshopData = 16 * 1024 * 1024;

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Long(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Reads exactly count bytes; false at the end of the data.
bool ReadExactly(TStream* stream, uint8_t* buffer, int32_t count) {
  // The stream may deliver less than asked, so reading goes on until count is reached.
  int32_t done = 0;
  while (done < count) {
    const int32_t n = stream->Read(std::span<uint8_t>(buffer, static_cast<size_t>(count)), done, count - done);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool IsValidUtf8(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n;) {
    const uint8_t c = p[i];
    // The lead byte tells how many continuation bytes follow; 4 marks a byte that cannot lead,
    // such as 0xA9 on its own.
    const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    if (extra == 4 || extra > n - i - 1) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0; }

std::u16string Trimmed(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

void TIPTCData::Clear() {
  Items.clear();
  Utf8 = false;
}

void TIPTCData::ReadBlock(const uint8_t* data, size_t size) {
  size_t at = 0;
  // Five bytes head a dataset: the 0x1C tag, record, number and a two-byte length. 1C 02 78 00 05
  // announces five bytes for dataset 120 of record 2.
  while (at + 5 <= size && data[at] == 0x1C) {
    const uint8_t record = data[at + 1];
    const uint8_t dataSet = data[at + 2];
    size_t length = Word(data + at + 3);
    at += 5;
    if (length & 0x8000) {
      // An extended dataset: the next (length & 0x7FFF) bytes hold the length.
      const size_t n = length & 0x7FFF;
      // Four bytes at most keep the shift below within 32 bits; 80 04 followed by 00 01 00 00
      // gives a length of 65536.
      if (n == 0 || n > 4 || at + n > size) return;
      length = 0;
      for (size_t k = 0; k < n; ++k) length = length << 8 | data[at + k];
      at += n;
    }
    // Compared with what remains rather than by adding to at, which a huge length could overflow.
    if (length > size - at) return;
    const uint8_t* value = data + at;
    at += length;
    if (record == 1 && dataSet == 90) {
      Utf8 = length >= 3 && value[0] == 0x1B && value[1] == '%' && value[2] == 'G';
    } else if (record == 2 && dataSet != 0) {
      // Undeclared text is UTF-8 when it reads as UTF-8, else the ANSI code page.
      const bool utf8 = Utf8 || IsValidUtf8(value, length);
      // The converter gets the index of the last byte; an empty value would make it -1 and is
      // answered with an empty string instead.
      const int high = static_cast<int>(length) - 1;
      Items.push_back(TIPTCItem{dataSet, length == 0 ? std::u16string()
                                                     : CodePageToWide(value, high, 0, static_cast<int>(length),
                                                                      utf8 ? CP_UTF8 : CP_ACP)});
    }
  }
}

void TIPTCData::Read(TStream* stream) {
  Clear();
  if (stream == nullptr) return;
  try {
    stream->SetPosition(0);
    uint8_t head[4];
    if (!ReadExactly(stream, head, 2) || head[0] != 0xFF || head[1] != 0xD8) return;
    std::vector<uint8_t> photoshop;
    for (;;) {
      uint8_t marker = 0;
      do {
        if (!ReadExactly(stream, &marker, 1)) return;
      } while (marker != 0xFF);
      // Any number of 0xFF fill bytes may precede the marker code.
      do {
        if (!ReadExactly(stream, &marker, 1)) return;
      } while (marker == 0xFF);
      if (marker == 0xD9 || marker == 0xDA) break;  // the end, or image data: no more metadata
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
      if (!ReadExactly(stream, head, 2)) return;
      const int32_t length = Word(head);
      // The length counts its own two bytes: 16 leaves a body of 14.
      if (length < 2) return;
      const int32_t body = length - 2;
      if (stream->GetRemaining() < body) return;
      if (marker != 0xED) {
        stream->SetPosition(stream->GetPosition() + body);
        continue;
      }
      std::vector<uint8_t> segment(static_cast<size_t>(body));
      if (body > 0 && !ReadExactly(stream, segment.data(), body)) return;
      if (segment.size() < kPhotoshopHeaderSize ||
          std::memcmp(segment.data(), kPhotoshopHeader, kPhotoshopHeaderSize) != 0)
        continue;
      // This leaves the loop, not the method, so what was gathered is still parsed.
      if (photoshop.size() + segment.size() > kMaxPhotoshopData) break;
      photoshop.insert(photoshop.end(), segment.begin() + kPhotoshopHeaderSize, segment.end());
    }
    // The image resources: "8BIM", id, padded Pascal name, size, data padded to even.
    const uint8_t* p = photoshop.data();
    const size_t n = photoshop.size();
    size_t at = 0;
    // Seven bytes cover the signature, the id and the name's length byte read below.
    while (at + 7 <= n && std::memcmp(p + at, "8BIM", 4) == 0) {
      const uint16_t id = Word(p + at + 4);
      at += 6;
      // The length byte counts towards the padding: an empty name takes 2 bytes, a name of three
      // takes 4.
      size_t nameLength = p[at] + 1u;
      if (nameLength & 1) ++nameLength;
      if (nameLength > n - at) return;
      at += nameLength;
      if (4 > n - at) return;
      const size_t size = Long(p + at);
      at += 4;
      if (size > n - at) return;
      if (id == kIptcResource) ReadBlock(p + at, size);
      // The pad byte may carry at one past n; the loop condition then ends the walk.
      at += size + (size & 1);
    }
  } catch (const std::exception&) {
    // A stream that fails keeps what was read before.
  }
}

std::u16string TIPTCData::Value(uint8_t dataSet) const {
  // The first match decides, even when it trims to nothing.
  for (const TIPTCItem& item : Items)
    if (item.DataSet == dataSet) return Trimmed(item.Value);
  return std::u16string();
}

std::u16string TIPTCData::Values(uint8_t dataSet) const {
  std::u16string joined;
  for (const TIPTCItem& item : Items) {
    if (item.DataSet != dataSet) continue;
    if (!joined.empty()) joined += u", ";
    joined += Trimmed(item.Value);
  }
  return Trimmed(joined);
}

}  // namespace slm
