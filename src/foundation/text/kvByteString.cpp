/*
 * Implements shared byte strings and the builder that assembles them: conversion, number parsing,
 * comparison and joining of UTF-8 text. Conversions and comparisons clip their range first, after
 * which the helpers work on raw pointers within it. Comparisons wrap both sides in small walkers
 * that yield code points, so one template serves byte and UTF-16 text, folded or not. The builder
 * grows a vector whose size is the capacity, and ToByteString moves that vector into an immutable
 * shared array and leaves the builder empty for reuse.
 */
#include "foundation/text/kvByteString.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "platform/base/WinTypes.h"
#include "foundation/text/kvByteStringUtils.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

const TByteString EmptyByteString;

namespace {


// Clips a 0-based range to a text of length len.
// Clips a 1-based range to a WideString; start becomes 0-based.
inline void ClipWide(const std::u16string& s, int32_t& start, int32_t& count) {
  const auto len = static_cast<int32_t>(s.size());
  // Raising start does not shorten count: start -2 with count 3 reads the first three units, just
  // as ClipByteRange treats negative starts.
  if (start < 1) start = 1;
  --start;
  ClipByteRange(len, start, count);
}

// --- code-point walkers -----------------------------------------------------------------------

struct TUTF8Walk {
  // Borrowed pointer: a walk does not keep the array alive, so it must not outlive the byte string
  // or array it was made from.
  const uint8_t* Bytes;
  int32_t Pos;
  int32_t End;
  bool AtEnd() const { return Pos >= End; }
  int32_t Next() {
    const uint8_t b = Bytes[Pos];
    if (b < 0x80) {
      ++Pos;
      return b;
    }
    const int32_t cp = DecodeUTF8Char(Bytes, End, Pos);
    // -1 sorts before every real code point and passes through FoldCodeUnit unchanged, so two
    // sequences that decode to a value beyond the limit compare equal.
    return cp > kMaxCodePoint ? -1 : cp;
  }
};

// Yields code points rather than UTF-16 units. Comparing raw units would place U+10000, stored as
// D800 DC00, before U+FFFF and disagree with the order of the UTF-8 side.
struct TWideWalk {
  const char16_t* Units;
  int32_t Pos;
  int32_t End;
  bool AtEnd() const { return Pos >= End; }
  int32_t Next() {
    int32_t u = Units[Pos++];
    // The pair must lie wholly inside the range; a high surrogate at its end, or without a low one
    // after it, is returned as it stands. D83D DE00 gives 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && Pos < End) {
      const int32_t low = Units[Pos];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        ++Pos;
        return 0x10000 + (u - 0xD800) * 1024 + (low - 0xDC00);
      }
    }
    return u;
  }
};

inline int32_t FoldCodeUnit(int32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  return FoldCodePoint(cp);
}

// Steps both walks in parallel until they differ or one ends. A text that is a prefix of the other
// is the smaller one: "ab" against "abc" gives -1. Use the sign alone, since a mismatch returns
// the distance of the code points: "a" against "d" gives -3.
template <bool kFold, class A, class B>
int CompareWalks(A a, B b) {
  for (;;) {
    if (a.AtEnd()) return b.AtEnd() ? 0 : -1;
    if (b.AtEnd()) return 1;
    int32_t x = a.Next();
    int32_t y = b.Next();
    if constexpr (kFold) {
      x = FoldCodeUnit(x);
      y = FoldCodeUnit(y);
    }
    if (x != y) return x - y;
  }
}

TUTF8Walk WalkBytes(const TDynByteArray& array, int32_t start, int32_t count) {
  const int32_t len = DynByteArrayLength(array);
  ClipByteRange(len, start, count);
  return TUTF8Walk{array ? array->data() : nullptr, start, start + count};
}

TWideWalk WalkWide(const std::u16string& text, int32_t start, int32_t count) {
  ClipWide(text, start, count);
  return TWideWalk{text.data(), start, start + count};
}

// --- number parsing ---------------------------------------------------------------------------

// Skips blanks and backspaces and reads one sign; returns the position after them.
int32_t ParsePrefix(const uint8_t* p, int32_t n, bool& negative) {
  int32_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == 8)) ++i;
  negative = false;
  // Blanks are skipped before the sign but not after it, so " -5" parses while "- 5" fails at the
  // blank in the callers.
  if (i < n && (p[i] == '+' || p[i] == '-')) {
    negative = p[i] == '-';
    ++i;
  }
  return i;
}

bool ParseInt32(const uint8_t* p, int32_t n, int32_t& value) {
  bool negative;
  int32_t i = ParsePrefix(p, n, negative);
  if (i >= n) return false;
  // The negative side reaches one further, so "-2147483648" parses and "2147483648" fails. v has
  // 64 bits and is tested after each digit, so it cannot overflow before the test.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (!IsAsciiDigit(p[i])) return false;
    v = v * 10 + (p[i] - '0');
    if (v > limit) return false;
  }
  value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

bool ParseInt64(const uint8_t* p, int32_t n, int64_t& value) {
  bool negative;
  int32_t i = ParsePrefix(p, n, negative);
  if (i >= n) return false;
  const uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  uint64_t v = 0;
  for (; i < n; ++i) {
    if (!IsAsciiDigit(p[i])) return false;
    const auto d = static_cast<uint64_t>(p[i] - '0');
    // Tests before multiplying, as v has no spare bits: v * 10 + d <= limit holds exactly when v
    // <= (limit - d) / 10. With v = 922337203685477580 and the positive limit, d = 7 passes, but d
    // = 8 makes the right side 922337203685477579 and fails.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  // Negating as unsigned keeps the lowest value valid, as its magnitude 9223372036854775808 has no
  // positive int64_t form.
  value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// 10^e by repeated squaring in extended precision.
long double PowerOfTen(uint64_t e) {
  long double result = 1.0L;
  long double square = 10.0L;
  while (e != 0) {
    // For e = 5 (binary 101) the lowest bit gives 10, square goes through 100 to 10000, and the
    // highest bit gives 100000. A very large e ends in infinity, which ParseFloat copes with.
    if (e & 1) result *= square;
    e >>= 1;
    if (e != 0) square *= square;
  }
  return result;
}

// Collects the digits into one mantissa and counts those after the point as a negative exponent:
// "12.5e2" gives 125 with exponent -1 + 2 = 1, hence 1250. value is written on success alone.
bool ParseFloat(const uint8_t* p, int32_t n, double& value) {
  if (n <= 0) return false;
  bool negative;
  int32_t i = ParsePrefix(p, n, negative);
  long double mantissa = 0.0L;
  int64_t exponent = 0;
  bool point = false;
  for (; i < n; ++i) {
    const uint8_t c = p[i];
    if (IsAsciiDigit(c)) {
      mantissa = mantissa * 10.0L + (c - '0');
      if (point) --exponent;
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else {
      break;
    }
  }
  // The digit loop stopped at another character, which has to be an exponent mark. The rest must
  // be a complete integer for ParseInt32, so "1e" and "1e5x" fail.
  if (i < n) {
    if (p[i] != 'E' && p[i] != 'e') return false;
    int32_t e;
    if (!ParseInt32(p + i + 1, n - i - 1, e)) return false;
    exponent += e;
  }
  long double v = mantissa;
  // Zero skips the scaling: "0e9999" would otherwise multiply 0 by infinity and give NaN, which
  // the finite test below rejects.
  if (mantissa != 0.0L && exponent != 0) {
    const uint64_t magnitude = exponent < 0 ? static_cast<uint64_t>(-exponent) : static_cast<uint64_t>(exponent);
    const long double power = PowerOfTen(magnitude);
    // A huge negative exponent makes power infinite and its reciprocal 0, so such text yields 0; a
    // huge positive one yields infinity and fails below.
    v = exponent < 0 ? mantissa * (1.0L / power) : mantissa * power;
  }
  if (negative) v = -v;
  const auto d = static_cast<double>(v);
  // Out of the Double range: the text is no usable number.
  if (!std::isfinite(d)) return false;
  value = d;
  return true;
}

// --- number formatting ------------------------------------------------------------------------

// The AddFloat text: fixed point, rounded, trailing zeros after the point removed.
std::string FloatText(int32_t decimals, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return FixedPointText(decimals > 64 ? 64 : decimals, value);
}

std::string GUIDText(const TGUID& g) { return WideToUTF8(GUIDToStrW(g)); }

}  // namespace

// --- arrays -----------------------------------------------------------------------------------

TDynByteArray MakeDynByteArray(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

TDynByteArray MakeDynByteArray(const void* data, int32_t count) {
  if (data == nullptr || count <= 0) return nullptr;
  const auto* p = static_cast<const uint8_t*>(data);
  return std::make_shared<const std::vector<uint8_t>>(p, p + count);
}

// --- TByteString ------------------------------------------------------------------------------

uint8_t TByteString::GetByte(int32_t position) const {
  if (position < 0 || position >= Length()) return 0;
  return (*Bytes)[static_cast<size_t>(position)];
}

// Reports the count that ClipByteRange would leave, without changing a range: Length 5, start 3
// and count 10 give 2. A start past the end makes room negative, which becomes 0.
int32_t TByteString::AvailableCount(int32_t start, int32_t count) const {
  if (start < 0) start = 0;
  const int32_t room = Length() - start;
  const int32_t n = count < room ? count : room;
  return n < 0 ? 0 : n;
}

std::u16string TByteString::ToWide(int32_t start, int32_t count) const {
  ClipByteRange(Length(), start, count);
  if (count == 0) return std::u16string();
  return DecodeUTF8Lenient(Data() + start, count);
}

std::string TByteString::ToStdString(int32_t start, int32_t count) const {
  ClipByteRange(Length(), start, count);
  if (count == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(Data()) + start, static_cast<size_t>(count));
}

TDynByteArray TByteString::ToBytes(int32_t start, int32_t count, bool forceCopy) const {
  const int32_t len = Length();
  ClipByteRange(len, start, count);
  if (count == 0) return nullptr;
  // Sharing keeps the array's identity, which SameByteStringRef and EqualsBytes test; a partial
  // range or forceCopy gives a new array.
  if (start == 0 && count == len && !forceCopy) return Bytes;
  return MakeDynByteArray(Data() + start, count);
}

int32_t TByteString::CopyToBuffer(int32_t start, int32_t count, void* buffer, int32_t bufferSize,
                                  int32_t bufferOffset) const {
  if (buffer == nullptr || bufferOffset < 0 || bufferOffset >= bufferSize) return 0;
  ClipByteRange(Length(), start, count);
  if (count > bufferSize - bufferOffset) count = bufferSize - bufferOffset;
  if (count <= 0) return 0;
  std::memcpy(static_cast<uint8_t*>(buffer) + bufferOffset, Data() + start, static_cast<size_t>(count));
  return count;
}

bool TByteString::EqualsBytes(const TDynByteArray& array, int32_t start, int32_t count) const {
  ClipByteRange(DynByteArrayLength(array), start, count);
  const int32_t len = Length();
  // The same array needs no byte comparison. count is already clipped to the length, so this asks
  // for the whole text; two nulls match as well, both being empty.
  if (array == Bytes) return start == 0 && count >= len;
  if (count != len) return false;
  // Lengths are equal by now; length 0 is settled first because either side may be null.
  return len == 0 || std::memcmp(Data(), array->data() + start, static_cast<size_t>(len)) == 0;
}

// Tests bytes, not code points, so a set of ASCII values cannot match inside a longer UTF-8
// sequence. A start beyond the text gives Length.
int32_t TByteString::FindCharInSet(int32_t start, const TByteSet& set) const {
  const int32_t len = Length();
  int32_t i = start < 0 ? 0 : start;
  while (i < len && !set.Contains((*Bytes)[static_cast<size_t>(i)])) ++i;
  return i < len ? i : len;
}

int32_t TByteString::SkipCharsInSet(int32_t start, const TByteSet& set) const {
  const int32_t len = Length();
  int32_t i = start < 0 ? 0 : start;
  while (i < len && set.Contains((*Bytes)[static_cast<size_t>(i)])) ++i;
  return i < len ? i : len;
}

uint32_t TByteString::Hash(int32_t start, int32_t count) const {
  ClipByteRange(Length(), start, count);
  return HashUTF8(Data(), start, start + count);
}

uint32_t TByteString::HashText(int32_t start, int32_t count) const {
  ClipByteRange(Length(), start, count);
  return HashUTF8Text(Data(), start, start + count);
}

int32_t TByteString::ToInt(int32_t start, int32_t count) const { return ToIntDef(0, start, count); }

int32_t TByteString::ToIntDef(int32_t def, int32_t start, int32_t count) const {
  ClipByteRange(Length(), start, count);
  int32_t v;
  return count > 0 && ParseInt32(Data() + start, count, v) ? v : def;
}

int64_t TByteString::ToInt64(int32_t start, int32_t count) const { return ToInt64Def(0, start, count); }

int64_t TByteString::ToInt64Def(int64_t def, int32_t start, int32_t count) const {
  ClipByteRange(Length(), start, count);
  int64_t v;
  return count > 0 && ParseInt64(Data() + start, count, v) ? v : def;
}

bool TByteString::ToBool(int32_t start, int32_t count) const { return ToBoolDef(false, start, count); }

// Accepts exactly one byte: "1" is true and "0" is false, while "true", "01" or " 1" give def.
bool TByteString::ToBoolDef(bool def, int32_t start, int32_t count) const {
  ClipByteRange(Length(), start, count);
  if (count != 1) return def;
  const uint8_t b = Data()[start];
  return b == '1' ? true : b == '0' ? false : def;
}

double TByteString::ToFloat(int32_t start, int32_t count) const { return ToFloatDef(0.0, start, count); }

double TByteString::ToFloatDef(double def, int32_t start, int32_t count) const {
  ClipByteRange(Length(), start, count);
  double v;
  return count > 0 && ParseFloat(Data() + start, count, v) ? v : def;
}

int32_t TByteString::HexToIntDef(int32_t def, int32_t start, int32_t count) const {
  ClipByteRange(Length(), start, count);
  uint32_t v = 0;
  const uint8_t* p = Data() + start;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t c = p[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return def;
    // Unsigned arithmetic wraps, so eight digits fill the result ("FFFFFFFF" gives -1) and a
    // longer text keeps its last eight digits.
    v = v * 16 + d;
  }
  return static_cast<int32_t>(v);
}

int TByteString::Compare(const TByteString& other, int32_t start, int32_t count) const {
  return CompareBytesRange(Bytes, other.Bytes, start, count);
}

int TByteString::CompareText(const TByteString& other, int32_t start, int32_t count) const {
  return CompareWalks<true>(WalkBytes(Bytes, 0, kToEnd), WalkBytes(other.Bytes, start, count));
}

int TByteString::CompareWide(const std::u16string& text, int32_t start, int32_t count) const {
  return CompareWalks<false>(WalkBytes(Bytes, 0, kToEnd), WalkWide(text, start, count));
}

int TByteString::CompareWideText(const std::u16string& text, int32_t start, int32_t count) const {
  return CompareWalks<true>(WalkBytes(Bytes, 0, kToEnd), WalkWide(text, start, count));
}

int TByteString::CompareWideRange(int32_t start, int32_t count, const std::u16string& text, int32_t textStart,
                                  int32_t textCount) const {
  // Here start and count cut this text and are 0-based, while textStart and textCount cut the
  // WideString and are 1-based. Mixing the two bases shifts the comparison by one.
  return CompareWalks<false>(WalkBytes(Bytes, start, count), WalkWide(text, textStart, textCount));
}

int TByteString::CompareWideRangeText(int32_t start, int32_t count, const std::u16string& text,
                                      int32_t textStart, int32_t textCount) const {
  return CompareWalks<true>(WalkBytes(Bytes, start, count), WalkWide(text, textStart, textCount));
}

void TByteString::AssignBytes(const TDynByteArray& array) {
  // Dropping arrays of length 0 keeps the rule that an empty string holds null, on which IsEmpty
  // relies as it tests the pointer.
  if (array && !array->empty()) Bytes = array;
  else Bytes.reset();
}

// --- free functions ---------------------------------------------------------------------------

int CompareBytesRange(const TDynByteArray& array, const TDynByteArray& other, int32_t start, int32_t count) {
  return CompareWalks<false>(WalkBytes(array, 0, kToEnd), WalkBytes(other, start, count));
}

TByteString WideToByteString(const std::u16string& text, int32_t start, int32_t count) {
  TByteStringBuilder b;
  b.AddWide(-1, text, count, start);
  return b.ToByteString();
}

TByteString IntToByteString(int32_t value) {
  TByteStringBuilder b;
  b.AddInt(-1, value);
  return b.ToByteString();
}

TByteString FloatToByteString(int32_t decimals, double value) {
  TByteStringBuilder b;
  b.AddFloat(-1, decimals, value);
  return b.ToByteString();
}

TByteString GUIDToByteString(const TGUID& guid) {
  TByteStringBuilder b;
  b.AddGUID(-1, guid);
  return b.ToByteString();
}

TByteString JoinIntsToByteString(const std::vector<int32_t>& values, char separator, int32_t start,
                                 int32_t count) {
  ClipByteRange(static_cast<int32_t>(values.size()), start, count);
  TByteStringBuilder b;
  for (int32_t i = start; i < start + count; ++i) {
    // Testing against start, not 0, keeps a separator from leading a partial range: {4, 5, 6} from
    // 1 with ',' gives "5,6".
    if (i > start) b.AddByte(static_cast<uint8_t>(separator));
    b.AddInt(-1, values[static_cast<size_t>(i)]);
  }
  return b.ToByteString();
}

TByteString JoinFloatsToByteString(const std::vector<double>& values, int32_t decimals, char separator,
                                   int32_t start, int32_t count) {
  ClipByteRange(static_cast<int32_t>(values.size()), start, count);
  TByteStringBuilder b;
  for (int32_t i = start; i < start + count; ++i) {
    if (i > start) b.AddByte(static_cast<uint8_t>(separator));
    b.AddFloat(-1, decimals, values[static_cast<size_t>(i)]);
  }
  return b.ToByteString();
}

TByteString BytesToByteString(const TDynByteArray& array) {
  TByteString s;
  s.AssignBytes(array);
  return s;
}

// The size of buffer is not known here, so the caller must make sure that count bytes from start
// are readable. A negative start becomes 0 without shortening count.
TByteString BufferToByteString(const void* buffer, int32_t start, int32_t count) {
  if (buffer == nullptr || count <= 0) return EmptyByteString;
  if (start < 0) start = 0;
  TByteString s;
  s.Bytes = MakeDynByteArray(static_cast<const uint8_t*>(buffer) + start, count);
  return s;
}

// --- TByteStringBuilder -----------------------------------------------------------------------

void TByteStringBuilder::Init(int32_t capacity) {
  mBytes.assign(capacity > 0 ? static_cast<size_t>(capacity) : 0, 0);
  mLength = 0;
}

// Makes room, shifts the tail and returns the resolved position, which callers must use instead of
// their own. Pointers taken from Data earlier may be invalid afterwards.
int32_t TByteStringBuilder::Reserve(int32_t position, int32_t count, int32_t fill) {
  if (count < 0) count = 0;
  // The first reservation takes at least 16 bytes and ignores position, as there is no text to
  // insert into.
  if (mBytes.empty()) {
    mBytes.assign(static_cast<size_t>(count > 16 ? count : 16), 0);
    mLength = count;
    position = 0;
  } else {
    if (position < 0 || position > mLength) position = mLength;
    const int64_t newLength = static_cast<int64_t>(mLength) + count;
    if (newLength > kToEnd) throw std::bad_alloc();
    int64_t capacity = static_cast<int64_t>(mBytes.size());
    // Doubling keeps repeated appends cheap: 16 bytes in use plus 40 more need 56, so 16 grows to
    // 32 and then 64. The 64-bit arithmetic lets it pass kToEnd before being cut.
    if (newLength > capacity) {
      while (capacity < newLength) capacity *= 2;
      if (capacity > kToEnd) capacity = kToEnd;
      mBytes.resize(static_cast<size_t>(capacity), 0);
    }
    // The tail moves up by count and may overlap its old place, so memmove is needed. mLength must
    // still be the old length here, and is updated after the move.
    if (count > 0 && position < mLength)
      std::memmove(mBytes.data() + position + count, mBytes.data() + position,
                   static_cast<size_t>(mLength - position));
    mLength = static_cast<int32_t>(newLength);
  }
  // Zero-filling also covers appended gaps, where bytes of earlier deletions may linger.
  if (fill >= 0 && fill <= 255 && count > 0)
    std::memset(mBytes.data() + position, fill, static_cast<size_t>(count));
  return position;
}

int32_t TByteStringBuilder::AddBytes(int32_t position, const void* buffer, int32_t count, int32_t start) {
  // Adding nothing allocates nothing, yet returns the position an insertion would have had.
  if (buffer == nullptr || count <= 0) return position < 0 || position > mLength ? mLength : position;
  if (start < 0) start = 0;
  const uint8_t* source = static_cast<const uint8_t*>(buffer) + start;
  // Bytes of this builder itself may move when it grows: copy them first.
  const std::less<const uint8_t*> before;
  // std::less orders even pointers into different arrays, where plain < is unspecified. The test
  // spans the whole capacity. The copy is needed without growth too, as Reserve may shift the
  // source bytes when it opens the gap.
  if (!mBytes.empty() && !before(source, mBytes.data()) && before(source, mBytes.data() + mBytes.size())) {
    const std::vector<uint8_t> copy(source, source + count);
    position = Reserve(position, count, -1);
    std::memcpy(mBytes.data() + position, copy.data(), static_cast<size_t>(count));
    return position;
  }
  position = Reserve(position, count, -1);
  std::memcpy(mBytes.data() + position, source, static_cast<size_t>(count));
  return position;
}

int32_t TByteStringBuilder::AddByteString(int32_t position, const TByteString& text, int32_t count, int32_t start) {
  ClipByteRange(text.Length(), start, count);
  return AddBytes(position, text.Data(), count, start);
}

int32_t TByteStringBuilder::AddByte(uint8_t b) {
  const int32_t position = Reserve(-1, 1, -1);
  mBytes[static_cast<size_t>(position)] = b;
  return position;
}

int32_t TByteStringBuilder::AddText(int32_t position, const char* text, int32_t count) {
  return AddBytes(position, text, count, 0);
}

int32_t TByteStringBuilder::AddWide(int32_t position, const std::u16string& text, int32_t count, int32_t start) {
  ClipWide(text, start, count);
  if (count == 0) return position < 0 || position > mLength ? mLength : position;
  // Measured first so that the gap fits exactly; a single UTF-16 unit can take up to three bytes
  // and a surrogate pair four.
  const int32_t bytes = UTF8LengthOfWide(text.data() + start, count);
  position = Reserve(position, bytes, -1);
  int32_t offset = position;
  // start + 1 restores the 1-based start that ClipWide turned into 0-based. offset has to come
  // back just past the gap; otherwise part of it would hold stale bytes.
  const int32_t units =
      WideToUTF8Buffer(text, start + 1, count, position + bytes, offset, position + bytes - 1, mBytes.data());
  SLM_ASSERT(units == count && offset == position + bytes, "TByteStringBuilder.AddWide: length mismatch");
  return position;
}

int32_t TByteStringBuilder::AddInt(int32_t position, int32_t value) {
  uint8_t digits[11];
  // Without a buffer the converter is expected to return the needed length negated, which is
  // checked against the bytes really written. The longest text, "-2147483648", fills all 11.
  const int32_t needed = -IntToDecimalBytes(value, nullptr, 0, 0);
  const int32_t written = IntToDecimalBytes(value, digits, sizeof digits, 0);
  SLM_ASSERT(written == needed, "TByteStringBuilder.AddInt: length mismatch");
  return AddBytes(position, digits, written, 0);
}

int32_t TByteStringBuilder::AddInt64(int32_t position, int64_t value) {
  char digits[20];
  // Negating as unsigned gives the right magnitude for the lowest int64_t too, where a signed
  // negation would overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int n = 0;
  do {
    // Fills from the back, since the lowest digit comes first. For -42, '2', '4' and '-' go to 19,
    // 18 and 17, and the text starts at 20 - 3 = 17.
    digits[19 - n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[19 - n++] = '-';
  return AddText(position, digits + 20 - n, n);
}

int32_t TByteStringBuilder::AddFloat(int32_t position, int32_t decimals, double value) {
  const std::string text = FloatText(decimals, value);
  return AddText(position, text.data(), static_cast<int32_t>(text.size()));
}

int32_t TByteStringBuilder::AddHex(int32_t position, uint64_t value, int32_t digits) {
  static const char kHex[] = "0123456789ABCDEF";
  if (digits < 0) digits = 0;
  if (digits > 16) digits = 16;
  char text[16];
  // The width is fixed: 0xA with 4 digits gives "000A", and 0xABC with 2 gives "BC", losing the
  // higher digits.
  for (int32_t i = digits - 1; i >= 0; --i) {
    text[i] = kHex[value & 15];
    value >>= 4;
  }
  return AddText(position, text, digits);
}

int32_t TByteStringBuilder::AddGUID(int32_t position, const TGUID& guid) {
  const std::string text = GUIDText(guid);
  return AddText(position, text.data(), static_cast<int32_t>(text.size()));
}

// Closes the gap by moving the tail down. The capacity stays, and old bytes past the new mLength
// remain until overwritten.
int32_t TByteStringBuilder::Delete(int32_t position, int32_t count) {
  if (position < 0 || position >= mLength || count <= 0) return 0;
  if (count > mLength - position) count = mLength - position;
  std::memmove(mBytes.data() + position, mBytes.data() + position + count,
               static_cast<size_t>(mLength - position - count));
  mLength -= count;
  return count;
}

std::u16string TByteStringBuilder::ToWide(int32_t start, int32_t count) const {
  ClipByteRange(mLength, start, count);
  if (count == 0) return std::u16string();
  return DecodeUTF8Lenient(mBytes.data() + start, count);
}

TDynByteArray TByteStringBuilder::ToBytes(int32_t start, int32_t count) const {
  ClipByteRange(mLength, start, count);
  return MakeDynByteArray(mBytes.data() + start, count);
}

TByteString TByteStringBuilder::ToByteString() {
  TByteString s;
  if (mLength > 0) {
    // The size must first go from capacity to mLength, because the finished string takes its
    // Length from the vector's size.
    mBytes.resize(static_cast<size_t>(mLength));
    mBytes.shrink_to_fit();
    s.Bytes = std::make_shared<const std::vector<uint8_t>>(std::move(mBytes));
  }
  // A moved-from vector has an unspecified state, so it is replaced; an empty vector also makes
  // the next Reserve start afresh.
  mBytes = std::vector<uint8_t>();
  mLength = 0;
  return s;
}

}  // namespace slm
