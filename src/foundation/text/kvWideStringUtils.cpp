#include "foundation/text/kvWideStringUtils.h"

#include <algorithm>
#include <vector>

#include "foundation/text/kvUnicodeCharInfo.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

// Decomposition chains are a few steps long; deeper means broken data.
constexpr int kMaxDepth = 32;

// Marks collected in canonical order: a mark moves back over the movable marks before it whose
// class is greater than its own, or equal with a greater code; a fixed mark moves nowhere and stops
// the others. Marks are appended, and each run between fixed marks is sorted when the collection
// is finished: the same order without quadratic cost on long runs of marks.
class TMarkBuffer {
 public:
  void Clear() {
    mMarks.clear();
    // Keep the buffer between calls, but not a huge one.
    if (mMarks.capacity() > 4096) mMarks.shrink_to_fit();
  }
  // Adds the marks of c: those of its decomposition's elements, or c itself when it is a mark.
  bool Collect(const TWideCharInfo* t, char16_t c, int depth = 0) {
    if (depth > kMaxDepth) return false;
    const TWideCharInfo& r = t[c];
    if (r.DecompositionLength) {
      for (int k = 0; k < r.DecompositionLength; ++k)
        if (!Collect(t, r.Decomposition[k], depth + 1)) return false;
    } else if (r.Kind == ckMark) {
      if (mMarks.size() == mMarks.capacity()) mMarks.reserve(std::max<size_t>(4, mMarks.capacity() * 2));
      mMarks.push_back(c);
    }
    return true;
  }
  void Finish(const TWideCharInfo* t) {
    auto before = [t](char16_t a, char16_t b) {
      return t[a].CombiningClass != t[b].CombiningClass ? t[a].CombiningClass < t[b].CombiningClass : a < b;
    };
    auto run = mMarks.begin();
    for (auto it = mMarks.begin(); it != mMarks.end(); ++it) {
      if (!IsFixedMark(*it)) continue;
      std::sort(run, it, before);
      run = it + 1;
    }
    std::sort(run, mMarks.end(), before);
  }
  const std::vector<char16_t>& Marks() const { return mMarks; }

 private:
  std::vector<char16_t> mMarks;
};

// The comparison's buffers, one pair per thread.
thread_local TMarkBuffer tBuf1;
thread_local TMarkBuffer tBuf2;

// Collects the marks of s[i] and of the marks following it within the range; returns the position after them.
int CollectSide(const TWideCharInfo* t, char16_t first, const std::u16string& s, int i, int end, TMarkBuffer& buf,
                const char* separateError, const char* parseError) {
  buf.Clear();
  if (!buf.Collect(t, first)) SLM_FAIL(separateError);
  for (++i; i < end && t[s[i]].Kind == ckMark; ++i)
    if (!buf.Collect(t, s[i])) SLM_FAIL(parseError);
  buf.Finish(t);
  return i;
}

}  // namespace

int CompareNormalizedRange(const std::u16string& s1, int start1, int count1, const std::u16string& s2, int start2,
                           int count2) {
  int from1, n1, from2, n2;
  ClipWideRange(static_cast<int>(s1.size()), start1, count1, from1, n1);
  ClipWideRange(static_cast<int>(s2.size()), start2, count2, from2, n2);
  const TWideCharInfo* t = WideCharInfoTable();
  int i = from1, end1 = from1 + n1;
  int j = from2, end2 = from2 + n2;
  while (i < end1 && j < end2) {
    char16_t c1 = t[s1[i]].Upper;
    char16_t c2 = t[s2[j]].Upper;
    if (c1 == c2) {
      ++i;
      ++j;
      continue;
    }
    // The bases in upper case too: a small letter without upper form (U+01F0) decomposes into a
    // small base, which must still meet the upper-case form of its own decomposition.
    char16_t base1 = t[FinalBase(c1)].Upper;
    char16_t base2 = t[FinalBase(c2)].Upper;
    if (base1 != base2) {
      uint8_t kind1 = t[base1].Kind;
      uint8_t kind2 = t[base2].Kind;
      if (kind1 != ckMark) {
        if (kind2 == ckMark) return crLess;
        if (kind1 == kind2) return base1 < base2 ? crLess : crGreater;
        return KindRank(kind1) < KindRank(kind2) ? crLess : crGreater;
      }
      if (kind2 != ckMark) return crGreater;
    }
    // Same base, or two marks: compare all the marks that go with this character.
    i = CollectSide(t, c1, s1, i, end1, tBuf1, "SeaparateMarks Buf1 Error  ", "ParseMarks Buf1 Error  ");
    j = CollectSide(t, c2, s2, j, end2, tBuf2, "SeaparateMarks Buf2 Error  ", "ParseMarks Buf2 Error  ");
    const std::vector<char16_t>& m1 = tBuf1.Marks();
    const std::vector<char16_t>& m2 = tBuf2.Marks();
    size_t a = m1.size(), b = m2.size();
    for (; a > 0 && b > 0; --a, --b)
      if (m1[a - 1] != m2[b - 1]) return m1[a - 1] > m2[b - 1] ? crGreater : crLess;
    if (a != b) return a > b ? crGreater : crLess;
  }
  if (i >= end1 && j >= end2) return crEqual;
  return i < end1 ? crGreater : crLess;
}

bool SameTextNormalized(const std::u16string& s1, const std::u16string& s2) {
  return CompareNormalizedRange(s1, 1, static_cast<int>(s1.size()), s2, 1, static_cast<int>(s2.size())) == crEqual;
}

std::u16string DecomposeText(const std::u16string& s, int start, int count) {
  int from, n;
  ClipWideRange(static_cast<int>(s.size()), start, count, from, n);
  const TWideCharInfo* t = WideCharInfoTable();
  std::u16string out;
  out.reserve(static_cast<size_t>(n));
  TMarkBuffer marks;
  for (int i = from; i < from + n; ++i) {
    char16_t c = s[i];
    const TWideCharInfo& r = t[c];
    if (r.Kind == ckMark || !r.DecompositionLength) {
      out.push_back(c);
      continue;
    }
    marks.Clear();
    if (!marks.Collect(t, c)) SLM_FAIL("SeaparateMarks Buf1 Error  ");
    marks.Finish(t);
    out.push_back(FinalBase(c));
    out.append(marks.Marks().begin(), marks.Marks().end());
  }
  return out;
}

std::u16string NormalizeTextUpper(const std::u16string& s, int start, int count) {
  std::u16string out = DecomposeText(s, start, count);
  const TWideCharInfo* t = WideCharInfoTable();
  for (char16_t& c : out) c = t[c].Upper;
  return out;
}

std::u16string NormalizeTextForCompare(const std::u16string& s, int start, int count) {
  if (count < 0) count = static_cast<int>(s.size());
  std::u16string out = DecomposeText(s, start, count);
  const TWideCharInfo* t = WideCharInfoTable();
  for (char16_t& c : out) c = t[c].Lower;
  return out;
}

int PosCharFrom(const std::u16string& s, char16_t c, int start) {
  if (start < 1) start = 1;
  if (start > static_cast<int>(s.size())) return 0;
  size_t p = s.find(c, static_cast<size_t>(start - 1));
  return p == std::u16string::npos ? 0 : static_cast<int>(p) + 1;
}

}  // namespace slm
