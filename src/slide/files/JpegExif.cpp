/*
 * Fills a TExif from the EXIF segment near the start of a JPEG. TExif::Read wraps the stream in a
 * TCacheStream, which copies the source into memory block by block as far as reading asks, so that
 * the parser can jump about without seeking the source. TReader finds the segment, settles the
 * byte order, reads the main directory and then the sub-directory whose offset the main one gave,
 * storing known tags straight into the TExif. A failed read throws TStop, which unwinds to
 * TExif::Read, and the fields set until then remain.
 */
#include "slide/files/JpegExif.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

// Ends the reading quietly.
struct TStop {};

// Counts come from the file and can reach 4 billion; one above this gives an empty value before a
// buffer is allocated.
constexpr uint32_t kMaxText = 10000;

// Cuts everything up to and including U+0020, so NULs, tabs and line breaks go with the spaces.
// The end is trimmed in either case, the front only with left.
std::u16string TrimControl(const std::u16string& text, bool left) {
  size_t b = 0, e = text.size();
  if (left)
    while (b < e && text[b] <= u' ') ++b;
  while (e > b && text[e - 1] <= u' ') --e;
  return text.substr(b, e - b);
}

// Going through uint8_t keeps a byte such as 0xB0 at U+00B0; a signed char would be extended to
// U+FFB0.
std::u16string Ascii(const char* text) {
  std::u16string out;
  while (*text) out.push_back(static_cast<char16_t>(static_cast<uint8_t>(*text++)));
  return out;
}

std::u16string NameOf(uint32_t value, const std::vector<std::pair<uint32_t, const char*>>& names,
                      const char* other) {
  for (const auto& n : names)
    if (n.first == value) return Ascii(n.second);
  return Ascii(other);
}

// One 12-byte directory entry. Raw keeps the last four bytes unswapped, because short values stand
// there themselves; for longer ones Value is their offset from mBase.
struct TEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint8_t Raw[4] = {};
  uint32_t Value = 0;  // the field as a 32-bit number in the file's byte order
  uint32_t Number = 0;  // BYTE, SHORT or LONG value
};

class TReader {
 public:
  TReader(TStream* stream, TExif& exif) : mStream(stream), mExif(exif) { mSize = stream->GetSize(); }

  void Run() {
    uint8_t soi[2];
    ReadAt(0, soi, 2);
    if (soi[0] != 0xFF || soi[1] != 0xD8) return;
    int64_t at = 2;
    uint8_t head[9];
    ReadAt(at, head, 9);
    if (head[0] == 0xFF && head[1] == 0xE0) {
      // An APP0 of the usual 16-byte length fills offsets 2 to 19, so the next segment begins at
      // 20. With a longer one the search below takes over from there.
      at = 20;
      ReadAt(at, head, 9);
    }
    if (!(head[0] == 0xFF && head[1] == 0xE1)) {
      // Look for the segment among the next bytes.
      std::vector<uint8_t> window(2000);
      // ReadSome, not ReadAt: a file with fewer than 2000 bytes left is still searched in what it
      // has.
      const int32_t got = ReadSome(at, window.data(), 2000);
      int32_t found = -1;
      for (int32_t i = 0; i + 1 < got; ++i)
        if (window[size_t(i)] == 0xFF && window[size_t(i) + 1] == 0xE1) {
          found = i;
          break;
        }
      if (found < 0) return;
      at += found;
      ReadAt(at, head, 9);
    }
    mExif.HasExif = 1;
    // The marker and length take 4 bytes and the Exif signature 6. Offsets in the directories
    // count from here.
    mBase = at + 9 + 1;
    uint8_t tiff[8];
    ReadAt(mBase, tiff, 8);
    // Must be settled before the first U16 or U32 call; any mark but MM reads as little-endian.
    mBig = tiff[0] == 'M' && tiff[1] == 'M';
    mExif.BigEndian = mBig ? 1 : 0;
    const uint32_t first = U32(tiff + 4);
    uint8_t countBytes[2];
    ReadAt(mBase + first, countBytes, 2);
    uint32_t count = U16(countBytes);
    // With a count of zero up to 100 entries are tried; ReadDirectory leaves at the first zero
    // tag.
    if (count == 0) count = 100;
    ReadDirectory(mBase + first + 2, count, false);
    // Tag 34665 of the main directory sets ExifOffset, so this step has to come second.
    if (mExif.ExifOffset != 0) {
      ReadAt(mBase + mExif.ExifOffset, countBytes, 2);
      ReadDirectory(mBase + mExif.ExifOffset + 2, U16(countBytes), true);
    }
  }

 private:
  TStream* mStream;
  TExif& mExif;
  int64_t mSize = -1;
  int64_t mBase = 0;
  bool mBig = false;
  bool mCommentRead = false;

  // Returns how much could be read, 0 for a position before the start or past the size. A negative
  // mSize means the size is not known, and only the start is checked.
  int32_t ReadSome(int64_t position, uint8_t* buffer, int32_t count) {
    if (position < 0 || (mSize >= 0 && position > mSize)) return 0;
    mStream->SetPosition(position);
    const int32_t got = mStream->ReadBuf(buffer, count);
    return got < 0 ? 0 : got;
  }
  // All or nothing: a single bad offset in a tag ends the whole reading, later tags and the
  // sub-directory included.
  void ReadAt(int64_t position, uint8_t* buffer, int32_t count) {
    if (ReadSome(position, buffer, count) != count) throw TStop{};
  }
  // The bytes 01 0F are 271 in a big-endian file and 3841 in a little-endian one.
  uint16_t U16(const uint8_t* p) const {
    return mBig ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint32_t U32(const uint8_t* p) const {
    return mBig ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }

  // The value's bytes; none for an empty or overlong value.
  std::vector<uint8_t> Bytes(const TEntry& e) {
    if (e.Count == 0 || e.Count > kMaxText) return {};
    std::vector<uint8_t> bytes(e.Count);
    // Values of up to four bytes stand in the entry itself.
    if (e.Count <= 4) std::memcpy(bytes.data(), e.Raw, e.Count);
    else ReadAt(mBase + e.Value, bytes.data(), static_cast<int32_t>(e.Count));
    return bytes;
  }

  // Trailing NULs go before the UTF-8 test. Bytes that do not decode as UTF-8 are read in the ANSI
  // code page. Leading blanks stay.
  std::u16string Text(const TEntry& e) {
    std::vector<uint8_t> bytes = Bytes(e);
    while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
    if (bytes.empty()) return std::u16string();
    const int n = static_cast<int>(bytes.size());
    std::u16string text = IsDecodableUTF8(bytes.data(), bytes.size()) ? UTF8BufferToWide(bytes.data(), n - 1, 0, n)
                                                                       : CodePageToWide(bytes.data(), n - 1, 0, n, CP_ACP);
    return TrimControl(text, false);
  }
  // Two 32-bit numbers need 8 bytes, more than the entry holds, so Value is an offset here.
  void Rational(const TEntry& e, uint32_t& n, uint32_t& d) {
    uint8_t b[8];
    ReadAt(mBase + e.Value, b, 8);
    n = U32(b);
    d = U32(b + 4);
  }
  // Gives two decimals less one trailing zero: 28/10 prints as 2.80 and becomes 2.8, 4/1 becomes
  // 4.0, while 175/100 stays 1.75. A zero denominator gives an empty text.
  std::u16string TwoDecimals(const TEntry& e) {
    uint32_t n, d;
    Rational(e, n, d);
    if (d == 0) return std::u16string();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", double(n) / double(d));
    std::string s = buffer;
    if (!s.empty() && s.back() == '0') s.pop_back();
    return Ascii(s.c_str());
  }
  std::u16string Fraction(const TEntry& e, const char* unit) {
    uint32_t n, d;
    Rational(e, n, d);
    std::u16string text;
    if (d == 1000000) {
      text = u"0";
    } else {
      // Reduces to a numerator of 1 where it divides evenly: 10/1250 becomes 1/125, while 3/10
      // stays. The test of n comes first because d % 0 is undefined.
      if (n != 0 && d % n == 0) {
        d /= n;
        n = 1;
      }
      text = Ascii((std::to_string(n) + "/" + std::to_string(d)).c_str());
    }
    return text + Ascii(unit);
  }
  // The tag stores the exposure as a power of two: the time is 1/2^v seconds, so 7/1 gives 1/128
  // seconds.
  std::u16string Shutter(const TEntry& e) {
    uint32_t n, d;
    Rational(e, n, d);
    if (d == 0) return std::u16string();
    const float v = float(n) / float(d);
    if (v >= 65535.0f) return u"1 seconds";
    if (v > 16000.0f) return std::u16string();
    const double t = std::nearbyint(std::pow(2.0, double(v)));
    // From about v = 63 the power no longer fits an int64_t, and further up it is infinite; both
    // are refused before the cast.
    if (!(t < 9.2e18)) return std::u16string();
    return u"1/" + Ascii(std::to_string(static_cast<int64_t>(t)).c_str()) + u" seconds";
  }

  // start is the first entry, behind the two-byte count. sub picks the set of tags to look for;
  // 37510 is the one known in both.
  void ReadDirectory(int64_t start, uint32_t count, bool sub) {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t b[12];
      ReadAt(start + int64_t(i) * 12, b, 12);
      TEntry e;
      e.Tag = U16(b);
      if (e.Tag == 0) return;
      e.Type = U16(b + 2);
      e.Count = U32(b + 4);
      std::memcpy(e.Raw, b + 8, 4);
      e.Value = U32(b + 8);
      // A SHORT fills the first two bytes of the field. In a big-endian file 6 is stored as 00 06
      // 00 00, so Value is 393216 while U16 over Raw gives 6.
      e.Number = e.Type == 1 ? e.Raw[0] : e.Type == 3 ? U16(e.Raw) : e.Value;
      const uint8_t low = static_cast<uint8_t>(e.Number);
      if (!sub) {
        switch (e.Tag) {
          case 270: mExif.Description = Text(e); break;
          case 271: mExif.Make = Text(e); break;
          case 272: mExif.Model = Text(e); break;
          case 274:
            mExif.Orientation = low;
            mExif.OrientationName = ExifOrientationName(low);
            break;
          case 282: mExif.XResolution = static_cast<int32_t>(FirstCardinal(e)); break;
          case 283: mExif.YResolution = static_cast<int32_t>(FirstCardinal(e)); break;
          case 305: mExif.Software = Text(e); break;
          case 306: mExif.DateTime = Text(e); break;
          case 315: mExif.Artist = Text(e); break;
          case 33432: mExif.Copyright = Text(e); break;
          case 34665: mExif.ExifOffset = e.Value; break;
          case 37510:
            // The first comment of this directory counts; one in the sub-directory is read later
            // and replaces it.
            if (!mCommentRead) Comment(e);
            break;
          default: break;
        }
      } else {
        switch (e.Tag) {
          case 33434: mExif.ExposureTime = Fraction(e, " seconds"); break;
          case 33437: mExif.FNumber = TwoDecimals(e); break;
          case 34850:
            mExif.ExposureProgram = low;
            mExif.ExposureProgramName =
                NameOf(low, {{0, "Unknown"}, {1, "Manual Control"}, {2, "Normal Program"}, {3, "Aperture Priority"},
                             {4, "Shutter Priority"}, {5, "Creative Program"}, {6, "Action Program"},
                             {7, "Portrait Mode"}, {8, "Landscape Mode"}},
                       "Unknown");
            break;
          case 34855: mExif.IsoSpeed = static_cast<uint16_t>(e.Number); break;
          case 36867: mExif.DateTimeOriginal = Text(e); break;
          case 36868: mExif.DateTimeDigitized = Text(e); break;
          case 37122: mExif.CompressedBitsPerPixel = TwoDecimals(e); break;
          case 37377: mExif.ShutterSpeed = Shutter(e); break;
          case 37378: mExif.Aperture = TwoDecimals(e); break;
          case 37381: mExif.MaxAperture = TwoDecimals(e); break;
          case 37383:
            mExif.MeteringMode = low;
            mExif.MeteringModeName =
                NameOf(low, {{0, "Unknown"}, {1, "Average"}, {2, "Center Weighted Average"}, {3, "Spot"},
                             {4, "Multi Spot"}, {5, "Pattern"}, {6, "Partial"}, {7, "Other"}},
                       "Unknown");
            break;
          case 37384:
            mExif.LightSource = low;
            mExif.LightSourceName =
                NameOf(low, {{0, "Unknown"}, {1, "Daylight"}, {2, "Flourescent"}, {3, "Tungsten"}, {10, "Flash"},
                             {17, "Standard Light A"}, {18, "Standard Light B"}, {19, "Standard Light C"},
                             {20, "D55"}, {21, "D65"}, {22, "D75"}, {255, "Other"}},
                       "Unknown");
            break;
          case 37385:
            mExif.Flash = low;
            mExif.FlashName = NameOf(
                low, {{0, "No Flash"}, {1, "Flash"}, {5, "Flash No Strobe"}, {7, "Flash Strobe"}, {25, "Flash (Auto)"}},
                "No Flash");
            break;
          case 37386: mExif.FocalLength = Fraction(e, " mm"); break;
          case 37510: Comment(e); break;
          case 40962: mExif.PixelWidth = static_cast<int32_t>(e.Number); break;
          case 40963: mExif.PixelHeight = static_cast<int32_t>(e.Number); break;
          default: break;
        }
      }
    }
  }

  uint32_t FirstCardinal(const TEntry& e) {
    uint8_t b[4];
    ReadAt(mBase + e.Value, b, 4);
    return U32(b);
  }

  void Comment(const TEntry& e) {
    std::u16string text;
    const std::vector<uint8_t> bytes = Bytes(e);
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "UNICODE", 7) == 0 && (bytes[7] == 0 || bytes[7] == ' ')) {
      text = Utf16Comment(bytes.data() + 8, bytes.size() - 8);
    } else {
      text = Text(e);
      // Only the name is cut; padding that fills the header to 8 bytes falls to the left trim
      // below.
      if (text.compare(0, 5, u"ASCII") == 0) text.erase(0, 5);
    }
    mExif.UserComment = TrimControl(text, true);
    mCommentRead = true;
  }

  // UTF-16 text after a "UNICODE" header, up to its first zero. The file's byte order unless a byte
  // order mark says otherwise; as some programs write little-endian text into big-endian files, the
  // order is turned when the text reads more plausibly so: the byte with the more different values
  // is the low one, and on a tie the one that is zero more often is the high one.
  std::u16string Utf16Comment(const uint8_t* p, size_t n) {
    bool big = mBig;
    bool guess = true;
    if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
      big = p[0] == 0xFE;
      guess = false;
      p += 2;
      n -= 2;
    }
    std::u16string text(n / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = big ? static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1])
                    : static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (guess) {
      bool high[256] = {}, low[256] = {};
      int32_t highValues = 0, lowValues = 0, highZeros = 0, lowZeros = 0;
      for (const char16_t c : text) {
        const uint8_t h = static_cast<uint8_t>(c >> 8), l = static_cast<uint8_t>(c & 0xFF);
        if (!high[h]) high[h] = true, ++highValues;
        if (!low[l]) low[l] = true, ++lowValues;
        if (h == 0) ++highZeros;
        if (l == 0) ++lowZeros;
      }
      // Little-endian "Hi" in a big-endian file is 48 00 69 00, read as 4800 and 6900: two high
      // values against one low, so the units are swapped. A lone "A", read as 4100, ties at one
      // each and is settled by its zero low byte.
      if (highValues > lowValues || (highValues == lowValues && lowZeros > highZeros))
        for (char16_t& c : text) c = static_cast<char16_t>((c >> 8) | (c << 8));
    }
    const size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos) text.erase(zero);
    return text;
  }
};

}  // namespace

std::u16string ExifOrientationName(uint32_t value) {
  return NameOf(value,
                {{1, "Normal"}, {2, "Mirrored"}, {3, "Rotated 180"}, {4, "Rotated 180, mirrored"},
                 {5, "Rotated 90 left, mirrored"}, {6, "Rotated 90 right"}, {7, "Rotated 90 right, mirrored"},
                 {8, "Rotated 90 left"}},
                "Unknown");
}

// Memory streams hold at most this much; EXIF lives at the start of a file.
constexpr int64_t kMaxCachedBytes = 256 * 1024 * 1024;

// Position 0 of the cache is wherever the source stood, and the size is what remained from there.
// With a nil source the size is 0, so Load returns before it touches mSource.
TCacheStream::TCacheStream(TStream* source) : mSource(source) {
  mSourceSize = source ? std::min(std::max<int64_t>(source->GetSize() - source->GetPosition(), 0), kMaxCachedBytes) : 0;
}

// mCopied grows in whole blocks: for a source of 5000 bytes a request up to 4500 brings it to
// 8192, the last 3192 of them zeros. It can thus exceed mSourceSize.
void TCacheStream::Load(int64_t n) {
  n = std::min(n, mSourceSize);
  if (n <= mCopied) return;
  // Copying moves the memory stream's own position, so the caller's is saved here and put back at
  // the end.
  const int64_t position = TMemoryStream::GetPosition();
  std::vector<uint8_t> chunk(4096);
  while (mCopied < n) {
    const int32_t got = mSource->Read(chunk, 0, 4096);
    TMemoryStream::SetPosition(mCopied);
    // A short read keeps the size honest: the rest reads as zeros, as past a broken end.
    if (got < 4096) std::fill(chunk.begin() + std::max(got, 0), chunk.end(), 0);
    Write(chunk, 0, 4096);
    mCopied += 4096;
  }
  TMemoryStream::SetPosition(position);
}

void TCacheStream::SetPosition(int64_t position) {
  if (position > mCopied) Load(position);
  TMemoryStream::SetPosition(position);
}

int32_t TCacheStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  const int64_t position = TMemoryStream::GetPosition();
  const int64_t left = std::max<int64_t>(mSourceSize - position, 0);
  // Clamped to what the source had, so the zeros that fill its last block are not handed out; a
  // negative count becomes 0.
  count = static_cast<int32_t>(std::min<int64_t>(std::max(count, 0), left));
  Load(position + count);
  return TMemoryStream::Read(buffer, offset, count);
}

void TExif::Clear() { *this = TExif(); }

void TExif::Read(TStream* stream) {
  Clear();
  if (stream == nullptr) return;
  try {
    // From the start of the file when the stream can go there.
    try {
      stream->SetPosition(0);
    } catch (const std::exception&) {
    }
    auto cache = MakeRef<TCacheStream>(stream);
    TReader reader(cache.Get(), *this);
    // TStop is no std::exception, hence the catch of everything below.
    reader.Run();
  } catch (...) {
    // Whatever was read so far stays.
  }
}

// If the file is missing or cannot be opened, the fields keep their former contents, since
// clearing happens in Read.
void TExif::LoadFromFile(const std::u16string& fileName) {
  if (!FileExistsW(fileName)) return;
  TStream* stream = nullptr;
  try {
    stream = TFileStream::CreateOpen(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  } catch (...) {
    return;
  }
  // Read lets no exception out of the parsing, so the Free below is reached.
  Read(stream);
  stream->Free();
}

// Without EXIF data text is left untouched; a speed of 0 reads as Auto.
void TExif::IsoText(std::u16string& text) const {
  if (!HasExif) return;
  text = IsoSpeed == 0 ? std::u16string(u"Auto") : IntToStrW(IsoSpeed);
}

}  // namespace slm
