// Small value types over UTF-8 byte strings: comma lists read in place, growable byte-string
// lists, the 'name: value; name: value' property parser, line stepping and a sort driven by
// two callbacks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/text/kvByteString.h"

namespace slm {

// The fields of a separated text, found by the positions of one separator byte. Up to five
// separators below byte 63 are packed into one word; more move into an array.
class TCommaList {
 public:
  void Split(const TByteString& text, char separator = ',');
  void SplitWide(const std::u16string& text, char separator = ',');

  const TByteString& Text() const { return mText; }
  // 0 for an empty text, else separators + 1.
  int32_t Count() const;
  int32_t SeparatorCount() const;
  bool IsPacked() const { return (mCount & kPackedFlag) != 0; }

  // True when field n exists and is not empty. Beyond the last field start is the text length,
  // for a negative n 0; length is 0 in both cases.
  bool FieldBounds(int32_t n, int32_t& start, int32_t& length) const;

  std::u16string GetWide(int32_t n) const;
  std::u16string GetWideDef(int32_t n, const std::u16string& def) const;
  TByteString GetBytes(int32_t n) const;
  int32_t GetInt(int32_t n, int32_t def) const;
  double GetFloat(int32_t n, double def) const;
  // A one-byte field "0" is false, "1" true, anything else the default.
  bool GetBool(int32_t n, bool def) const;

 private:
  static constexpr uint32_t kPackedFlag = 0x80000000u;
  TByteString mText;
  uint32_t mCount = kPackedFlag;  // packed positions + 1 in 6-bit groups, or the separator count
  std::vector<int32_t> mPositions;

  int32_t SeparatorPosition(int32_t i) const;
  void AddSeparator(int32_t position);
};

// Replaces field n of a separated text, appending separators until it exists. False only for a
// negative n.
bool SetCommaField(TByteString& text, int32_t n, const TByteString& value, char separator = ',');

// A growable array of byte strings (capacity 16 first, then doubled).
class TByteStringList {
 public:
  int32_t Count() const { return mCount; }
  int32_t Capacity() const { return static_cast<int32_t>(mItems.size()); }
  int32_t AddEmpty();
  int32_t Add(const TByteString& text);
  // EmptyByteString for an index out of range.
  const TByteString& Get(int32_t index) const;
  // An index out of range is ignored.
  void Set(int32_t index, const TByteString& text);
  // Cuts off or adds empty entries.
  void SetCount(int32_t n);
  void Clear();

 private:
  TByteStringArray mItems;  // its length is the capacity
  int32_t mCount = 0;
};

// Parses property texts such as 'name: Brightness; type: 1; range: 0,100,50' against a list of
// accepted names, which must appear in their declared order.
class TPListParser {
 public:
  // Names are added in increasing slot order.
  void AddName(const std::u16string& name, int32_t slot);
  int32_t NameCount() const { return mNames.Count(); }
  // The value slot of the name with an index.
  int32_t SlotOf(int32_t nameIndex) const;
  // The number of value slots.
  int32_t SlotCount() const;
  // Fills list with one entry per value slot; returns the number of items parsed, or
  // -(position + 1) of the first item that is malformed, unknown or out of order.
  int32_t Parse(TByteStringList& list, const TByteString& text, char itemSeparator = ';',
                char nameSeparator = ':') const;

 private:
  TByteStringList mNames;
  std::vector<int32_t> mSlots;  // empty while every name's slot equals its index
};

// The length of the line that starts at start (up to the first CR or LF); false when start is
// at or past the end.
bool ByteStringFirstLine(const TByteString& text, int32_t start, int32_t& length);
// Steps past the current line and its break (CR, LF, CR LF or LF CR) and measures the next
// line; false at the end of the text. A text ending with a break yields a final empty line.
bool ByteStringNextLine(const TByteString& text, int32_t& start, int32_t& length);

struct TSortCallbacks {
  std::function<int(int32_t, int32_t)> Compare;  // negative, 0 or positive
  std::function<void(int32_t, int32_t)> Exchange;
};

void InitSortCallbacks(TSortCallbacks& callbacks, std::function<int(int32_t, int32_t)> compare,
                       std::function<void(int32_t, int32_t)> exchange);
// Sorts the inclusive range lo..hi (not stable).
void SortWithCallbacks(const TSortCallbacks& callbacks, int32_t lo, int32_t hi);
// Sorts lo..hi stably; returns the number of exchanges.
int32_t ShakerSortWithCallbacks(const TSortCallbacks& callbacks, int32_t lo, int32_t hi);

}  // namespace slm
