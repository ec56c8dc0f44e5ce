// TByteString: a shared, immutable array of bytes holding UTF-8 text, and TByteStringBuilder, the
// only writer of such arrays. Byte positions are 0-based, WideString positions 1-based. Ranges
// are clipped: a negative start counts as 0 (1 for WideStrings), a negative count as 0, and the
// count is cut to what the text holds, so kToEnd reads to the end.
// Byte strings compare and hash by code point, so a name's WideString and UTF-8 forms meet.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace slm {

struct TGUID;

constexpr int32_t kToEnd = 2147483647;

// Clips a 0-based byte range to a text of len bytes (negative start and count count as 0).
inline void ClipByteRange(int32_t len, int32_t& start, int32_t& count) {
  if (start < 0) start = 0;
  if (start > len) start = len;
  if (count < 0) count = 0;
  if (count > len - start) count = len - start;
}

// Shared bytes; the last holder frees them. Arrays a byte string holds are never written again.
using TDynByteArray = std::shared_ptr<const std::vector<uint8_t>>;

// A new array holding the bytes (null when there are none).
TDynByteArray MakeDynByteArray(std::vector<uint8_t> bytes);
TDynByteArray MakeDynByteArray(const void* data, int32_t count);
inline int32_t DynByteArrayLength(const TDynByteArray& array) {
  return array ? static_cast<int32_t>(array->size()) : 0;
}

// A set of byte values (256 bits).
struct TByteSet {
  uint32_t Bits[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  constexpr TByteSet() = default;
  // The set of the bytes of a zero-terminated text.
  constexpr explicit TByteSet(const char* bytes) {
    for (; *bytes; ++bytes) Include(static_cast<uint8_t>(*bytes));
  }
  constexpr void Include(uint8_t b) { Bits[b >> 5] |= 1u << (b & 31); }
  constexpr void IncludeRange(uint8_t first, uint8_t last) {
    for (int b = first; b <= last; ++b) Include(static_cast<uint8_t>(b));
  }
  constexpr bool Contains(uint8_t b) const { return (Bits[b >> 5] >> (b & 31)) & 1u; }
};

struct TByteString {
  // Null for the empty byte string, never an array of length 0.
  TDynByteArray Bytes;

  int32_t Length() const { return DynByteArrayLength(Bytes); }
  bool IsEmpty() const { return !Bytes; }
  // The first byte, or null when empty.
  const uint8_t* Data() const { return Bytes ? Bytes->data() : nullptr; }
  // The byte at a position; 0 outside the text.
  uint8_t GetByte(int32_t position) const;
  // min(count, Length - max(start, 0)), never below 0.
  int32_t AvailableCount(int32_t start, int32_t count) const;

  // Decoded leniently: an invalid sequence becomes U+FFFD (damaged documents still read).
  std::u16string ToWide(int32_t start = 0, int32_t count = kToEnd) const;
  // The raw bytes of a range as an 8-bit string.
  std::string ToStdString(int32_t start = 0, int32_t count = kToEnd) const;
  // The whole text shares the array unless a copy is forced; an empty range gives null.
  TDynByteArray ToBytes(int32_t start = 0, int32_t count = kToEnd, bool forceCopy = false) const;
  // Copies a range into buffer from bufferOffset, limited by the room left; returns the bytes copied.
  int32_t CopyToBuffer(int32_t start, int32_t count, void* buffer, int32_t bufferSize, int32_t bufferOffset) const;
  // The text equals bytes [start, start+count) of the array. For the very array this string
  // holds: true when the range starts at 0 and is not shorter than the text.
  bool EqualsBytes(const TDynByteArray& array, int32_t start = 0, int32_t count = kToEnd) const;
  // First position from start whose byte is (not) in the set, or Length.
  int32_t FindCharInSet(int32_t start, const TByteSet& set) const;
  int32_t SkipCharsInSet(int32_t start, const TByteSet& set) const;

  // The system string hash of a range, and its case-insensitive form.
  uint32_t Hash(int32_t start = 0, int32_t count = kToEnd) const;
  uint32_t HashText(int32_t start = 0, int32_t count = kToEnd) const;

  // Numbers from a range; bad text gives the default (0 or False without one).
  int32_t ToInt(int32_t start = 0, int32_t count = kToEnd) const;
  int32_t ToIntDef(int32_t def, int32_t start = 0, int32_t count = kToEnd) const;
  int64_t ToInt64(int32_t start = 0, int32_t count = kToEnd) const;
  int64_t ToInt64Def(int64_t def, int32_t start = 0, int32_t count = kToEnd) const;
  bool ToBool(int32_t start = 0, int32_t count = kToEnd) const;
  bool ToBoolDef(bool def, int32_t start = 0, int32_t count = kToEnd) const;
  double ToFloat(int32_t start = 0, int32_t count = kToEnd) const;
  double ToFloatDef(double def, int32_t start = 0, int32_t count = kToEnd) const;
  int32_t HexToIntDef(int32_t def, int32_t start = 0, int32_t count = kToEnd) const;

  // Negative, 0 or positive, by code point: the whole text against a range of the other side.
  int Compare(const TByteString& other, int32_t start = 0, int32_t count = kToEnd) const;
  int CompareText(const TByteString& other, int32_t start = 0, int32_t count = kToEnd) const;
  int CompareWide(const std::u16string& text, int32_t start = 1, int32_t count = kToEnd) const;
  int CompareWideText(const std::u16string& text, int32_t start = 1, int32_t count = kToEnd) const;
  // A range of this text against a range of a WideString.
  int CompareWideRange(int32_t start, int32_t count, const std::u16string& text, int32_t textStart = 1,
                       int32_t textCount = kToEnd) const;
  int CompareWideRangeText(int32_t start, int32_t count, const std::u16string& text, int32_t textStart = 1,
                           int32_t textCount = kToEnd) const;

  // Shares the array (an array of length 0 leaves the string empty).
  void AssignBytes(const TDynByteArray& array);
  void Clear() { Bytes.reset(); }
};

using TByteStringArray = std::vector<TByteString>;

// Always empty; operations with nothing to return give a copy of it.
extern const TByteString EmptyByteString;

// UTF-8 of a WideString range.
TByteString WideToByteString(const std::u16string& text, int32_t start = 1, int32_t count = kToEnd);
TByteString IntToByteString(int32_t value);
// The AddFloat text of a value.
TByteString FloatToByteString(int32_t decimals, double value);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal.
TByteString GUIDToByteString(const TGUID& guid);
// Decimal texts of values [start, start+count) joined by one separator byte.
TByteString JoinIntsToByteString(const std::vector<int32_t>& values, char separator, int32_t start = 0,
                                 int32_t count = kToEnd);
TByteString JoinFloatsToByteString(const std::vector<double>& values, int32_t decimals, char separator,
                                   int32_t start = 0, int32_t count = kToEnd);
// Shares the array without copying.
TByteString BytesToByteString(const TDynByteArray& array);
// Copies buffer[start, start+count) into a new array.
TByteString BufferToByteString(const void* buffer, int32_t start, int32_t count);
// Both hold the very same array, or both none.
inline bool SameByteStringRef(const TByteString& a, const TByteString& b) { return a.Bytes == b.Bytes; }
// A whole byte array against a range of another, by code point.
int CompareBytesRange(const TDynByteArray& array, const TDynByteArray& other, int32_t start = 0,
                      int32_t count = kToEnd);

// Assembles byte strings. Insertions take a position (-1 or any position beyond Length appends)
// and return the position at which the bytes were placed.
class TByteStringBuilder {
 public:
  // Capacity of the given size, zero-filled; Length 0.
  void Init(int32_t capacity);
  // Opens a gap of count bytes; a fill of 0..255 fills it, -1 leaves it as it is.
  int32_t Reserve(int32_t position, int32_t count, int32_t fill = -1);
  int32_t AddByteString(int32_t position, const TByteString& text, int32_t count = kToEnd, int32_t start = 0);
  int32_t AddByte(uint8_t b);
  // buffer[start, start+count) must be readable.
  int32_t AddBytes(int32_t position, const void* buffer, int32_t count, int32_t start = 0);
  // UTF-8 of a WideString range (start 1-based).
  int32_t AddWide(int32_t position, const std::u16string& text, int32_t count = kToEnd, int32_t start = 1);
  int32_t AddInt(int32_t position, int32_t value);
  int32_t AddInt64(int32_t position, int64_t value);
  // Fixed point rounded to decimals, trailing zeros after the point (and a bare point) removed.
  int32_t AddFloat(int32_t position, int32_t decimals, double value);
  // Exactly digits upper-case hexadecimal digits of the low bits of value.
  int32_t AddHex(int32_t position, uint64_t value, int32_t digits);
  int32_t AddGUID(int32_t position, const TGUID& guid);
  // Removes bytes; returns how many were removed.
  int32_t Delete(int32_t position, int32_t count);

  int32_t Length() const { return mLength; }
  int32_t Capacity() const { return static_cast<int32_t>(mBytes.size()); }
  // The bytes in use, writable (for filling a reserved gap).
  uint8_t* Data() { return mBytes.data(); }
  const uint8_t* Data() const { return mBytes.data(); }
  std::u16string ToWide(int32_t start = 0, int32_t count = kToEnd) const;
  // A copy of a range of the bytes in use (null when empty).
  TDynByteArray ToBytes(int32_t start = 0, int32_t count = kToEnd) const;
  // Hands the bytes over; the builder is left empty, without capacity.
  TByteString ToByteString();

 private:
  std::vector<uint8_t> mBytes;  // its size is the capacity
  int32_t mLength = 0;
  int32_t AddText(int32_t position, const char* text, int32_t count);
};

}  // namespace slm
