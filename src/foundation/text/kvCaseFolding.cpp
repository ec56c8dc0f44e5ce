#include "foundation/text/kvCaseFolding.h"

#include <algorithm>
#include <mutex>

#include "foundation/text/kvCaseFoldingRes.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

constexpr int kPageSlots = 0x110000 >> 8;  // 4352


// The page slots; empty slots fold to themselves. Constant-initialised, so it is usable from other
// units' start-up code, and cleared again when the pages are freed at exit.
struct TFoldTable {
  TCharPage* Slots[kPageSlots];
  TCharPage* Last;  // the newest page: the head of the chain
};
constinit TFoldTable gTable{};
constinit std::once_flag gBuilt;

TCharPage* PageFor(int32_t codePoint) {
  int slot = codePoint >> 8;
  if (!gTable.Slots[slot]) {
    gTable.Last = New<TCharPage>(slot, gTable.Last);
    gTable.Slots[slot] = gTable.Last;
  }
  return gTable.Slots[slot];
}

void Apply(const TFoldRecord* records, int count) {
  int32_t running = 0;
  for (int r = 0; r < count; ++r) {
    const TFoldRecord rec = records[r];
    int times = rec.Count < 0 ? -rec.Count : rec.Count;
    for (int k = 0; k < times; ++k) {
      running += rec.Step;
      if (running > kMaxCodePoint) return;
      int32_t low = running & 0xFFFF;
      low = rec.Count > 0 ? low + rec.Delta : low - rec.Delta;
      PageFor(running)->SetEntry(running & 0xFF, static_cast<uint16_t>(low & 0xFFFF));
    }
  }
}

void Build() {
  Apply(CaseFoldingC, static_cast<int>(std::size(CaseFoldingC)));
  Apply(CaseFoldingS, static_cast<int>(std::size(CaseFoldingS)));
}

inline const TFoldTable& FoldPageTable() {
  std::call_once(gBuilt, Build);
  return gTable;
}

// Frees the chain when the process ends; later look-ups see empty slots.
struct TFoldTableOwner {
  TFoldTableOwner() { FoldPageTable(); }
  ~TFoldTableOwner() {
    std::fill(std::begin(gTable.Slots), std::end(gTable.Slots), nullptr);
    TCharPage* page = gTable.Last;
    gTable.Last = nullptr;
    while (page) {
      TCharPage* prev = page->Prev();
      page->Free();
      page = prev;
    }
  }
};
TFoldTableOwner gOwner;

inline int32_t Fold(const TFoldTable& t, int32_t c) {
  const TCharPage* page = t.Slots[c >> 8];
  return page ? page->Fold(c & 0xFF) : c;
}

// Reads the code point at units[i] (a pair only when both halves lie before end); returns the units read.
inline int ReadCodePoint(const char16_t* units, int i, int end, int32_t& c) {
  char16_t u = units[i];
  if (IsHighSurrogate(u) && i + 1 < end && IsLowSurrogate(units[i + 1])) {
    c = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    return 2;
  }
  c = u;
  return 1;
}

}  // namespace

TCharPage::TCharPage(int32_t pageNumber, TCharPage* prev)
    : mPageNumber(pageNumber), mPlaneBase((pageNumber << 8) & ~0xFFFF), mPrev(prev) {
  for (int i = 0; i < 256; ++i) mEntries[i] = static_cast<uint16_t>(((pageNumber << 8) + i) & 0xFFFF);
}

const TCharPage* CaseFoldingPage(int32_t codePoint) {
  if (codePoint < 0 || codePoint > kMaxCodePoint) return nullptr;
  return FoldPageTable().Slots[codePoint >> 8];
}

int32_t FoldCodePoint(int32_t codePoint) {
  if (codePoint < 0 || codePoint > kMaxCodePoint) return codePoint;
  return Fold(FoldPageTable(), codePoint);
}

std::u16string FoldCaseW(const std::u16string& s, int start, int count) {
  int from, n;
  ClipWideRange(static_cast<int>(s.size()), start, count, from, n);
  const TFoldTable& t = FoldPageTable();
  // Folding never leaves the plane, so the result has the length of the range.
  std::u16string out(s, static_cast<size_t>(from), static_cast<size_t>(n));
  char16_t* u = out.data();
  for (int i = 0; i < n;) {
    int32_t c;
    int len = ReadCodePoint(u, i, n, c);
    int32_t f = Fold(t, c);
    if (len == 1) {
      u[i] = static_cast<char16_t>(f);
    } else {
      f -= 0x10000;
      u[i] = static_cast<char16_t>(0xD800 + (f >> 10));
      u[i + 1] = static_cast<char16_t>(0xDC00 + (f & 0x3FF));
    }
    i += len;
  }
  return out;
}

bool SameTextW(const std::u16string& s1, const std::u16string& s2) {
  if (s1.size() != s2.size()) return false;
  int n = static_cast<int>(s1.size());
  return CompareTextRangeW(s1, 1, n, s2, 1, n) == 0;
}

int CompareTextRangeW(const std::u16string& s1, int start1, int count1, const std::u16string& s2, int start2,
                      int count2) {
  int from1, n1, from2, n2;
  ClipWideRange(static_cast<int>(s1.size()), start1, count1, from1, n1);
  ClipWideRange(static_cast<int>(s2.size()), start2, count2, from2, n2);
  const char16_t* a = s1.data() + from1;
  const char16_t* b = s2.data() + from2;
  int i = 0, j = 0;
  while (i < n1 && j < n2 && a[i] == b[j]) {
    ++i;
    ++j;
  }
  if (i == n1 && j == n2) return 0;
  // The difference may lie in the low half of a pair whose high half matched: read the pair whole.
  if (i > 0 && IsHighSurrogate(a[i - 1])) {
    --i;
    --j;
  }
  const TFoldTable& t = FoldPageTable();
  while (i < n1 && j < n2) {
    int32_t c1, c2;
    int len1 = ReadCodePoint(a, i, n1, c1);
    int len2 = ReadCodePoint(b, j, n2, c2);
    int32_t f1 = Fold(t, c1);
    int32_t f2 = Fold(t, c2);
    if (f1 != f2) return f1 - f2;
    i += len1;
    j += len2;
  }
  return n1 - n2;
}

}  // namespace slm
