/*
 * Builds lists, parsers and sorts on top of the shared byte strings. A splitter records separator
 * positions while holding the text, and its getters cut fields out on demand. A parser reads name
 * and value items into the slots of a string list and wants them in the order the names were
 * added. Two functions step through a text line by line. The sorts see indices alone: the
 * callbacks own the data, and an exchange must have swapped the two elements before the next
 * comparison.
 */
#include "foundation/text/kvByteStringLists.h"

#include <cstring>

#include "foundation/core/kxExceptions.h"

namespace slm {

// --- TCommaList -------------------------------------------------------------------------------

void TCommaList::Split(const TByteString& text, char separator) {
  mText = text;
  mCount = kPackedFlag;
  mPositions.clear();
  const uint8_t* p = mText.Data();
  const int32_t len = mText.Length();
  const auto sep = static_cast<uint8_t>(separator);
  for (int32_t i = 0; i < len; ++i)
    if (p[i] == sep) AddSeparator(i);
}

void TCommaList::SplitWide(const std::u16string& text, char separator) { Split(WideToByteString(text), separator); }

void TCommaList::AddSeparator(int32_t position) {
  if (IsPacked()) {
    const int32_t n = SeparatorCount();
    // In packed form mCount holds up to five positions of 6 bits, stored plus 1 so that 0 means no
    // entry; 62 is thus the highest position. "a,bb,c" has separators at 1 and 4, stored as 2 + 5
    // * 64 = 322 beside the flag.
    if (n < 5 && position < 63) {
      mCount |= static_cast<uint32_t>(position + 1) << (6 * n);
      return;
    }
    // SeparatorPosition decodes the old entries from mCount, so mCount may change only after the
    // copy loop.
    mPositions.assign(8, 0);
    for (int32_t i = 0; i < n; ++i) mPositions[static_cast<size_t>(i)] = SeparatorPosition(i);
    mCount = static_cast<uint32_t>(n);
  }
  if (mCount == mPositions.size()) mPositions.resize(mPositions.empty() ? 8 : mPositions.size() * 2);
  mPositions[mCount++] = position;
}

int32_t TCommaList::SeparatorCount() const {
  if (!IsPacked()) return static_cast<int32_t>(mCount);
  int32_t n = 0;
  while (n < 5 && ((mCount >> (6 * n)) & 63) != 0) ++n;
  return n;
}

int32_t TCommaList::SeparatorPosition(int32_t i) const {
  if (IsPacked()) return static_cast<int32_t>((mCount >> (6 * i)) & 63) - 1;
  return mPositions[static_cast<size_t>(i)];
}

int32_t TCommaList::Count() const { return mText.IsEmpty() ? 0 : SeparatorCount() + 1; }

// Returns false for an empty field too, but still sets start: field 1 of "a,,b" gives start 2 and
// length 0. SetCommaField relies on this, while the getters answer with their default.
bool TCommaList::FieldBounds(int32_t n, int32_t& start, int32_t& length) const {
  length = 0;
  if (n < 0) {
    start = 0;
    return false;
  }
  const int32_t len = mText.Length();
  const int32_t separators = SeparatorCount();
  if (len == 0 || n > separators) {
    start = len;
    return false;
  }
  start = n == 0 ? 0 : SeparatorPosition(n - 1) + 1;
  const int32_t end = n == separators ? len : SeparatorPosition(n);
  length = end - start;
  return length > 0;
}

std::u16string TCommaList::GetWide(int32_t n) const {
  int32_t start, length;
  return FieldBounds(n, start, length) ? mText.ToWide(start, length) : std::u16string();
}

std::u16string TCommaList::GetWideDef(int32_t n, const std::u16string& def) const {
  int32_t start, length;
  return FieldBounds(n, start, length) ? mText.ToWide(start, length) : def;
}

TByteString TCommaList::GetBytes(int32_t n) const {
  int32_t start, length;
  if (!FieldBounds(n, start, length)) return EmptyByteString;
  return BytesToByteString(mText.ToBytes(start, length));
}

int32_t TCommaList::GetInt(int32_t n, int32_t def) const {
  int32_t start, length;
  return FieldBounds(n, start, length) ? mText.ToIntDef(def, start, length) : def;
}

double TCommaList::GetFloat(int32_t n, double def) const {
  int32_t start, length;
  return FieldBounds(n, start, length) ? mText.ToFloatDef(def, start, length) : def;
}

bool TCommaList::GetBool(int32_t n, bool def) const {
  int32_t start, length;
  return FieldBounds(n, start, length) ? mText.ToBoolDef(def, start, length) : def;
}

bool SetCommaField(TByteString& text, int32_t n, const TByteString& value, char separator) {
  if (n < 0) return false;
  TCommaList list;
  list.Split(text, separator);
  // An empty text counts as one empty field.
  const int32_t fields = list.Count() > 0 ? list.Count() : 1;
  TByteStringBuilder b;
  // Replaces field n and keeps the bytes around it: field 1 of "a,b,c" has start 2 and length 1,
  // leaving "a," before the value and ",c" after it. A separator inside value is not escaped and
  // would add fields.
  if (n < fields) {
    int32_t start, length;
    list.FieldBounds(n, start, length);
    b.AddByteString(-1, text, start, 0);
    b.AddByteString(-1, value);
    b.AddByteString(-1, text, kToEnd, start + length);
  } else {
    b.AddByteString(-1, text);
    // Missing fields become empty ones: "a" with n = 3 has one field, so three separators follow
    // and the result is "a,,," plus the value.
    for (int32_t i = fields; i <= n; ++i) b.AddByte(static_cast<uint8_t>(separator));
    b.AddByteString(-1, value);
  }
  text = b.ToByteString();
  return true;
}

// --- TByteStringList --------------------------------------------------------------------------

int32_t TByteStringList::AddEmpty() {
  if (mCount == Capacity()) mItems.resize(mItems.empty() ? 16 : mItems.size() * 2);
  mItems[static_cast<size_t>(mCount)].Clear();
  return mCount++;
}

int32_t TByteStringList::Add(const TByteString& text) {
  const int32_t index = AddEmpty();
  mItems[static_cast<size_t>(index)] = text;
  return index;
}

const TByteString& TByteStringList::Get(int32_t index) const {
  if (index < 0 || index >= mCount) return EmptyByteString;
  return mItems[static_cast<size_t>(index)];
}

void TByteStringList::Set(int32_t index, const TByteString& text) {
  if (index < 0 || index >= mCount) return;
  mItems[static_cast<size_t>(index)] = text;
}

void TByteStringList::SetCount(int32_t n) {
  if (n < 0) n = 0;
  while (mCount > n) mItems[static_cast<size_t>(--mCount)].Clear();
  while (mCount < n) AddEmpty();
}

void TByteStringList::Clear() {
  mItems.clear();
  mCount = 0;
}

// --- TPListParser -----------------------------------------------------------------------------

int32_t TPListParser::SlotOf(int32_t nameIndex) const {
  return mSlots.empty() ? nameIndex : mSlots[static_cast<size_t>(nameIndex)];
}

// Slots increase, so the last name has the highest one. Slots 0, 1 and 5 need a list of 6 entries,
// of which 2 to 4 stay empty.
int32_t TPListParser::SlotCount() const { return mNames.Count() == 0 ? 0 : SlotOf(mNames.Count() - 1) + 1; }

void TPListParser::AddName(const std::u16string& name, int32_t slot) {
  const int32_t index = mNames.Count();
  SLM_ASSERT(slot >= 0 && (index == 0 || slot > SlotOf(index - 1)), "TPListParser.AddName: Slots must increase");
  mNames.Add(WideToByteString(name));
  // mSlots stays empty while name i uses slot i. At the first departure the earlier names get
  // their own index written in, since SlotOf reads the table as soon as it is not empty.
  if (slot != index || !mSlots.empty()) {
    const size_t old = mSlots.size();
    if (mSlots.size() < static_cast<size_t>(mNames.Capacity())) mSlots.resize(static_cast<size_t>(mNames.Capacity()));
    if (old == 0)
      for (int32_t i = 0; i < index; ++i) mSlots[static_cast<size_t>(i)] = i;
    mSlots[static_cast<size_t>(index)] = slot;
  }
}

// Returns the number of items, or -(position + 1) for the item that failed; the 1 keeps a failure
// at position 0 apart from no items. Values stored before a failure stay in the list.
int32_t TPListParser::Parse(TByteStringList& list, const TByteString& text, char itemSeparator,
                            char nameSeparator) const {
  const int32_t slots = SlotCount();
  for (int32_t i = 0; i < slots && i < list.Count(); ++i) list.Set(i, EmptyByteString);
  list.SetCount(slots);

  const int32_t len = text.Length();
  if (len == 0) return 0;
  const uint8_t* p = text.Data();
  const auto itemSep = static_cast<uint8_t>(itemSeparator);
  const auto nameSep = static_cast<uint8_t>(nameSeparator);
  int32_t items = 0;
  int32_t lastName = 0;
  int32_t pos = 0;
  while (pos < len) {
    const int32_t itemStart = pos;
    while (pos < len && p[pos] <= 32) ++pos;
    int32_t sep = pos;
    while (sep < len && p[sep] != nameSep) ++sep;
    if (sep >= len) return -(itemStart + 1);
    int32_t nameEnd = sep;
    while (nameEnd > pos && p[nameEnd - 1] <= 32) --nameEnd;

    int32_t found = -1;
    // Searching from the last match makes the order of names binding, yet lets a name repeat. With
    // names a and b, "b=1;a=2" fails at position 4 and returns -5.
    for (int32_t k = lastName; k < mNames.Count(); ++k) {
      if (mNames.Get(k).CompareText(text, pos, nameEnd - pos) == 0) {
        found = k;
        break;
      }
    }
    if (found < 0) return -(itemStart + 1);
    lastName = found;

    int32_t value = sep + 1;
    while (value < len && p[value] <= 32) ++value;
    int32_t itemEnd = value;
    while (itemEnd < len && p[itemEnd] != itemSep) ++itemEnd;
    int32_t valueEnd = itemEnd;
    while (valueEnd > value && p[valueEnd - 1] <= 32) --valueEnd;
    // An empty value leaves the slot as it was, so "a=1;a=" keeps "1" but counts two items.
    if (valueEnd > value) list.Set(SlotOf(found), BufferToByteString(p, value, valueEnd - value));
    ++items;
    pos = itemEnd + 1;
  }
  return items;
}

// --- lines ------------------------------------------------------------------------------------

namespace {

inline bool IsBreak(uint8_t b) { return b == 13 || b == 10; }

int32_t LineLength(const uint8_t* p, int32_t len, int32_t start) {
  int32_t i = start;
  while (i < len && !IsBreak(p[i])) ++i;
  return i - start;
}

}  // namespace

bool ByteStringFirstLine(const TByteString& text, int32_t start, int32_t& length) {
  const int32_t len = text.Length();
  if (start < 0) start = 0;
  if (start >= len) {
    length = 0;
    return false;
  }
  length = LineLength(text.Data(), len, start);
  return true;
}

bool ByteStringNextLine(const TByteString& text, int32_t& start, int32_t& length) {
  const int32_t len = text.Length();
  const int64_t end = static_cast<int64_t>(start) + length;
  if (end >= len) {
    start = len;
    length = 0;
    return false;
  }
  const uint8_t* p = text.Data();
  SLM_ASSERT(start >= 0 && length >= 0 && IsBreak(p[end]), "ByteStringNextLine: Line does not end at a line break");
  const uint8_t brk = p[end];
  int32_t next = static_cast<int32_t>(end) + 1;
  // CR LF or LF CR is one break, while two equal bytes are two breaks with an empty line between
  // them. A text ending in a break gives one last empty line before the function returns false.
  if (next < len && IsBreak(p[next]) && p[next] != brk) ++next;
  start = next;
  length = LineLength(p, len, next);
  return true;
}

// --- sorting ----------------------------------------------------------------------------------

namespace {

constexpr int kSelectionLimit = 16;

void SelectionSort(const TSortCallbacks& cb, int32_t lo, int32_t hi) {
  for (int32_t end = hi; end > lo; --end) {
    // Starting from end with a strict comparison means that an equal element does not displace it;
    // a pass makes at most one exchange.
    int32_t greatest = end;
    for (int32_t k = lo; k < end; ++k)
      if (cb.Compare(greatest, k) < 0) greatest = k;
    if (greatest != end) cb.Exchange(greatest, end);
  }
}

void SiftDown(const TSortCallbacks& cb, int32_t lo, int32_t k, int32_t last) {
  for (;;) {
    // The heap is rooted at lo, so the left child is lo + 2 * (k - lo) + 1: for lo = 10 and k = 11
    // this is 13. 64 bits keep 2 * k from overflowing.
    int64_t child = 2 * static_cast<int64_t>(k) - lo + 1;
    if (child > last) return;
    auto c = static_cast<int32_t>(child);
    if (c + 1 <= last && cb.Compare(c, c + 1) < 0) ++c;
    if (cb.Compare(k, c) >= 0) return;
    cb.Exchange(k, c);
    k = c;
  }
}

void HeapSort(const TSortCallbacks& cb, int32_t lo, int32_t hi) {
  for (int32_t k = lo + (hi - lo) / 2; k >= lo; --k) SiftDown(cb, lo, k, hi);
  for (int32_t last = hi; last > lo; --last) {
    cb.Exchange(lo, last);
    SiftDown(cb, lo, lo, last - 1);
  }
}

// Recurses into the left part and loops on the right one. Parts of up to 16 elements go to
// SelectionSort, and a larger left part goes to HeapSort once depth is used up, which bounds the
// recursion.
void QuickSort(const TSortCallbacks& cb, int32_t lo, int32_t hi, int depth) {
  while (lo < hi) {
    if (hi - lo < kSelectionLimit) {
      SelectionSort(cb, lo, hi);
      return;
    }
    int32_t i = lo;
    int32_t j = hi;
    int32_t pivot = lo + (hi - lo) / 2;
    while (i <= j) {
      // The bounds only matter for comparisons that contradict themselves.
      while (i < hi && cb.Compare(i, pivot) < 0) ++i;
      while (j > lo && cb.Compare(j, pivot) > 0) --j;
      if (i <= j) {
        // The pivot is known by index alone, so the index must follow its element through the
        // exchange, or later comparisons would use another element.
        if (pivot == i) pivot = j;
        else if (pivot == j) pivot = i;
        if (i != j) cb.Exchange(i, j);
        ++i;
        --j;
      }
    }
    if (lo < j) {
      if (j - lo < kSelectionLimit) SelectionSort(cb, lo, j);
      else if (depth > 0) QuickSort(cb, lo, j, depth - 1);
      else HeapSort(cb, lo, j);
    }
    lo = i;
  }
}

void CheckCallbacks(const TSortCallbacks& cb) {
  SLM_ASSERT(cb.Compare && cb.Exchange, "SortWithCallbacks: No callbacks");
}

}  // namespace

void InitSortCallbacks(TSortCallbacks& callbacks, std::function<int(int32_t, int32_t)> compare,
                       std::function<void(int32_t, int32_t)> exchange) {
  callbacks.Compare = std::move(compare);
  callbacks.Exchange = std::move(exchange);
}

void SortWithCallbacks(const TSortCallbacks& callbacks, int32_t lo, int32_t hi) {
  if (lo >= hi) return;
  CheckCallbacks(callbacks);
  QuickSort(callbacks, lo, hi, 32);
}

// Exchanges neighbours only when strictly out of order, so equal elements keep their order, which
// the quick sort does not ensure. A result of 0 means that nothing had to move.
int32_t ShakerSortWithCallbacks(const TSortCallbacks& callbacks, int32_t lo, int32_t hi) {
  if (lo >= hi) return 0;
  CheckCallbacks(callbacks);
  int32_t exchanges = 0;
  int32_t l = lo;
  int32_t r = hi;
  while (l < r) {
    int32_t last = -1;
    for (int32_t j = r; j > l; --j) {
      if (callbacks.Compare(j - 1, j) > 0) {
        callbacks.Exchange(j - 1, j);
        ++exchanges;
        last = j;
      }
    }
    if (last < 0) break;
    // Elements before the last exchange are in place, so the next pass starts there. For 3, 1, 2
    // the downward pass gives 1, 3, 2 with last = 1, the upward pass gives 1, 2, 3, and the result
    // is 2.
    l = last;
    last = -1;
    for (int32_t j = l + 1; j <= r; ++j) {
      if (callbacks.Compare(j - 1, j) > 0) {
        callbacks.Exchange(j - 1, j);
        ++exchanges;
        last = j - 1;
      }
    }
    if (last < 0) break;
    r = last;
  }
  return exchanges;
}

}  // namespace slm
