/*
 * Converts text between code pages and UTF-16 through iconv, changes letter case by table and
 * compares ranges of UTF-16 units. A conversion resolves the code page number to a converter name,
 * takes an open converter from the thread's cache and steps it into a growing buffer, putting a
 * replacement where iconv stops; a last step without input flushes the converter. The ANSI and OEM
 * settings are shared by the whole process and looked up at each conversion. Case changes run
 * through ASCII arrays first and load the larger tables at the first other unit.
 */
#include "foundation/text/kxStringUtils.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <memory>

#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

// --- code pages --------------------------------------------------------------------------------

std::atomic<int> gAnsiCodePage{1252};
std::atomic<int> gOemCodePage{437};

// The byte order is named because plain "UTF-16" may make iconv write or look for a byte order
// mark; this way the bytes are exactly char16_t units in memory.
constexpr const char* kWideName = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

struct TCodePageName {
  int CodePage;
  const char* Name;
};

// Code pages whose converter name is not simply "CP" and the number.
constexpr TCodePageName kCodePageNames[] = {
    {37, "IBM037"},          {500, "IBM500"},           {708, "ASMO-708"},       {874, "WINDOWS-874"},
    {875, "IBM875"},         {1026, "IBM1026"},         {1047, "IBM1047"},       {1140, "IBM1140"},
    {1141, "IBM1141"},       {1142, "IBM1142"},         {1143, "IBM1143"},       {1144, "IBM1144"},
    {1145, "IBM1145"},       {1146, "IBM1146"},         {1147, "IBM1147"},       {1148, "IBM1148"},
    {1149, "IBM1149"},       {1200, "UTF-16LE"},        {1201, "UTF-16BE"},      {1361, "JOHAB"},
    {10000, "MACINTOSH"},    {10007, "MAC-CYRILLIC"},   {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},       {12000, "UTF-32LE"},       {12001, "UTF-32BE"},     {20127, "ASCII"},
    {20866, "KOI8-R"},       {20932, "EUC-JP"},         {20936, "GB2312"},       {21866, "KOI8-U"},
    {38598, "ISO-8859-8"},   {50220, "ISO-2022-JP"},    {50221, "ISO-2022-JP"},  {50222, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},  {51932, "EUC-JP"},         {51936, "EUC-CN"},       {51949, "EUC-KR"},
    {54936, "GB18030"},      {65000, "UTF-7"},          {65001, "UTF-8"},
};

// One lookup is enough: the settings start at 1252 and 437 and the setters refuse numbers up to
// CP_THREAD_ACP, so a stored setting is a real page number.
int ResolveCodePage(int codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return gAnsiCodePage.load(std::memory_order_relaxed);
    case CP_OEMCP:
      return gOemCodePage.load(std::memory_order_relaxed);
    case CP_MACCP:
      return 10000;
    default:
      return codePage;
  }
}

// Unicode forms replace what they cannot take with U+FFFD, the others with "?".
bool IsUnicodeCodePage(int codePage) {
  // Expects a number already passed through ResolveCodePage; a selector such as CP_ACP would
  // simply come out false.
  switch (codePage) {
    case 1200: case 1201: case 12000: case 12001: case 54936: case 65000: case 65001:
      return true;
    default:
      return false;
  }
}

// Open converters of this thread (a converter has state and serves one thread at a time).
class TConverterCache {
 public:
  ~TConverterCache() {
    for (const TEntry& e : mEntries)
      if (e.Handle != Invalid()) iconv_close(e.Handle);
  }
  // The converter between two names, reset to its initial state; Invalid() when unknown.
  iconv_t Get(const std::string& to, const std::string& from) {
    // The direction is part of the key, since decoding and encoding the same code page need
    // separate converters.
    std::string key = to + '<' + from;
    for (TEntry& e : mEntries) {
      if (e.Key != key) continue;
      // The call with null buffers drops shift state left by an earlier conversion, which may have
      // ended early on an error.
      if (e.Handle != Invalid()) iconv(e.Handle, nullptr, nullptr, nullptr, nullptr);
      return e.Handle;
    }
    // The entry opened longest ago goes, however recently it was used. A handle from an earlier
    // Get may therefore be closed by a later one, so callers must not keep it across calls.
    if (mEntries.size() >= kMaxEntries) {
      if (mEntries.front().Handle != Invalid()) iconv_close(mEntries.front().Handle);
      mEntries.erase(mEntries.begin());
    }
    // A failed open is stored too, so an unknown name is not tried again while its entry lasts.
    mEntries.push_back({key, iconv_open(to.c_str(), from.c_str())});
    return mEntries.back().Handle;
  }
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

 private:
  static constexpr size_t kMaxEntries = 16;
  struct TEntry {
    std::string Key;
    iconv_t Handle;
  };
  std::vector<TEntry> mEntries;
};

thread_local TConverterCache tConverters;

// Output of a conversion that grows on demand; Bytes() is what has been written.
class TOutput {
 public:
  // The minimum of 16 also keeps the size above zero, without which doubling in Grow would never
  // make room.
  explicit TOutput(size_t capacity) : mData(capacity > 16 ? capacity : 16) {}
  char* Pos() { return mData.data() + mUsed; }
  size_t Left() const { return mData.size() - mUsed; }
  // The pointer must come from the current buffer: Grow can move the data, so Pos has to be taken
  // again after it.
  void Advance(char* pos) { mUsed = static_cast<size_t>(pos - mData.data()); }
  void Grow() { mData.resize(mData.size() * 2); }
  void Append(const void* bytes, size_t n) {
    while (Left() < n) Grow();
    std::copy_n(static_cast<const char*>(bytes), n, Pos());
    mUsed += n;
  }
  size_t Bytes() const { return mUsed; }
  const char* Data() const { return mData.data(); }

 private:
  std::vector<char> mData;
  size_t mUsed = 0;
};

// One step of iconv into the output, growing it when full: false with errno on other errors.
bool Step(iconv_t cd, char** in, size_t* inLeft, TOutput& out) {
  // On E2BIG iconv has already moved the input past what it converted, and Advance keeps the
  // output written so far, so the next round continues from there. A null input flushes the
  // converter through the same loop. Callers never see E2BIG.
  for (;;) {
    char* o = out.Pos();
    size_t oLeft = out.Left();
    size_t r = iconv(cd, in, inLeft, &o, &oLeft);
    out.Advance(o);
    if (r != static_cast<size_t>(-1)) return true;
    if (errno != E2BIG) return false;
    out.Grow();
  }
}

// --- upper and lower case ------------------------------------------------------------------------

struct TCaseMapping {
  uint32_t Code;
  uint32_t Target;
};
#include "foundation/text/kxStringUtilsCase.inc"

constexpr std::array<char16_t, 128> MakeAsciiTable(bool upper) {
  std::array<char16_t, 128> t{};
  for (int c = 0; c < 128; ++c) {
    t[c] = static_cast<char16_t>(c);
    if (upper && c >= 'a' && c <= 'z') t[c] = static_cast<char16_t>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') t[c] = static_cast<char16_t>(c + 32);
  }
  return t;
}
constexpr std::array<char16_t, 128> kAsciiUpper = MakeAsciiTable(true);
constexpr std::array<char16_t, 128> kAsciiLower = MakeAsciiTable(false);

// Code point -> mapped code point, by pages of 256 that exist only where something changes.
class TCaseTable {
 public:
  template <size_t N>
  explicit TCaseTable(const TCaseMapping (&mappings)[N]) {
    // A new page starts as the identity, so codes the mappings don't list keep their value. Code
    // 0x0430 lands in page 4, slot 0x30.
    for (const TCaseMapping& m : mappings) {
      auto& page = mPages[m.Code >> 8];
      if (!page) {
        page = std::make_unique<std::array<uint32_t, 256>>();
        for (uint32_t i = 0; i < 256; ++i) (*page)[i] = (m.Code & ~0xFFu) + i;
      }
      (*page)[m.Code & 0xFF] = m.Target;
    }
  }
  // The code must not exceed 0x10FFFF, the last code of the 0x1100 pages. A missing page means
  // nothing in it changes.
  uint32_t Map(uint32_t c) const {
    const auto& page = mPages[c >> 8];
    return page ? (*page)[c & 0xFF] : c;
  }

 private:
  std::array<std::unique_ptr<std::array<uint32_t, 256>>, 0x1100> mPages;
};

// Built on first use and never destroyed, so code running at exit may still convert text.
const TCaseTable& UpperTable() {
  // Initialization of a local static runs once even when threads arrive together, and afterwards
  // the table is just read.
  static const TCaseTable& table = *new TCaseTable(kUpperMappings);
  return table;
}
const TCaseTable& LowerTable() {
  static const TCaseTable& table = *new TCaseTable(kLowerMappings);
  return table;
}


// The system's case conversion of a buffer: code point by code point, in place.
void ConvertBuffer(char16_t* u, int n, const TCaseTable& table) {
  for (int i = 0; i < n;) {
    if (IsHighSurrogate(u[i]) && i + 1 < n && IsLowSurrogate(u[i + 1])) {
      // D801 DC28 combines to 0x10000 + 0x400 + 0x28 = 0x10428.
      uint32_t c = 0x10000 + ((u[i] - 0xD800u) << 10) + (u[i + 1] - 0xDC00u);
      uint32_t m = table.Map(c);
      // The conversion works in place, so a mapping must keep the number of units: a pair whose
      // target fits one unit stays unchanged, as does a single unit whose target would need two. A
      // lone surrogate is looked up as an ordinary code.
      if (m >= 0x10000) {
        m -= 0x10000;
        u[i] = static_cast<char16_t>(0xD800 + (m >> 10));
        u[i + 1] = static_cast<char16_t>(0xDC00 + (m & 0x3FF));
      }
      i += 2;
    } else {
      uint32_t m = table.Map(u[i]);
      if (m < 0x10000) u[i] = static_cast<char16_t>(m);
      i += 1;
    }
  }
}

// The table comes as a function, not a reference, so that pure ASCII text never causes it to be
// built. From the first unit above 127 on, the rest goes through the table, later ASCII letters
// included.
std::u16string CaseRange(const std::u16string& s, int index, int count, const std::array<char16_t, 128>& ascii,
                         const TCaseTable& (*table)()) {
  int from, n;
  ClipWideRange(static_cast<int>(s.size()), index, count, from, n);
  std::u16string out(s, static_cast<size_t>(from), static_cast<size_t>(n));
  int i = 0;
  while (i < n && out[i] < 128) {
    out[i] = ascii[out[i]];
    ++i;
  }
  if (i < n) ConvertBuffer(out.data() + i, n - i, table());
  return out;
}

}  // namespace

int AnsiCodePage() { return gAnsiCodePage.load(std::memory_order_relaxed); }
int OemCodePage() { return gOemCodePage.load(std::memory_order_relaxed); }

bool SetAnsiCodePage(int codePage) {
  // Refusing the selectors keeps a setting from referring to itself or to the other one.
  if (codePage <= CP_THREAD_ACP || codePage > 65535) return false;
  // Relaxed order suffices because no other data is published with the number. Tables already
  // built by AnsiTables() keep the old page until RebuildAnsiTables is called.
  gAnsiCodePage.store(codePage, std::memory_order_relaxed);
  return true;
}

bool SetOemCodePage(int codePage) {
  if (codePage <= CP_THREAD_ACP || codePage > 65535) return false;
  gOemCodePage.store(codePage, std::memory_order_relaxed);
  return true;
}

std::string CodePageConverterName(int codePage) {
  codePage = ResolveCodePage(codePage);
  if (codePage <= CP_THREAD_ACP || codePage > 65535) return std::string();
  for (const TCodePageName& n : kCodePageNames)
    if (n.CodePage == codePage) return n.Name;
  // 28591 gives ISO-8859-1 and 28605 gives ISO-8859-15. A name is no promise that iconv knows it;
  // that shows when the converter is opened.
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

// Here index is 0-based and high is the position of the last byte, not a count: high 9, index 4
// and count 100 convert 6 bytes. The sum is made in 64 bits so that the largest high cannot
// overflow. Empty input, an unknown code page and an unexpected iconv error all return an empty
// string.
std::u16string CodePageToWide(const uint8_t* buffer, int high, int index, int count, int codePage) {
  if (index < 0) index = 0;
  int64_t n = count < static_cast<int64_t>(high) + 1 - index ? count : static_cast<int64_t>(high) + 1 - index;
  if (n <= 0 || buffer == nullptr) return std::u16string();
  std::string name = CodePageConverterName(codePage);
  if (name.empty()) return std::u16string();
  iconv_t cd = tConverters.Get(kWideName, name);
  if (cd == TConverterCache::Invalid()) return std::u16string();

  // Room for one unit per byte; Step grows the buffer if a code page yields more.
  TOutput out(static_cast<size_t>(n) * 2 + 2);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(buffer + index));
  size_t inLeft = static_cast<size_t>(n);
  const char16_t replacement = 0xFFFD;
  while (inLeft > 0) {
    if (Step(cd, &in, &inLeft, out)) continue;
    // Skipping a single byte lets decoding resume at the next one. TANSITable's ConvertOne depends
    // on the U+FFFD to recognize undefined bytes.
    if (errno == EILSEQ) {  // a byte the code page does not define
      out.Append(&replacement, sizeof replacement);
      ++in;
      --inLeft;
    } else if (errno == EINVAL) {  // a sequence cut off by the end of the input
      // The whole cut-off tail becomes one U+FFFD. TANSITable::BuildForCodePage meets this with a
      // lead byte given alone, and then tries trail bytes for it.
      out.Append(&replacement, sizeof replacement);
      inLeft = 0;
    } else {
      return std::u16string();
    }
  }
  // Some converters hold back a character that the next one might combine with; this call writes
  // it out.
  if (!Step(cd, nullptr, nullptr, out)) return std::u16string();
  std::u16string result(out.Bytes() / 2, u'\0');
  std::copy_n(out.Data(), result.size() * 2, reinterpret_cast<char*>(result.data()));
  return result;
}

std::vector<uint8_t> WideToCodePage(const char16_t* text, int count, int codePage) {
  if (count <= 0 || text == nullptr) return {};
  std::string name = CodePageConverterName(codePage);
  if (name.empty()) return {};
  iconv_t cd = tConverters.Get(name, kWideName);
  if (cd == TConverterCache::Invalid()) return {};

  // The code page is resolved first so that a selector gets the replacement of the page it stands
  // for.
  const char16_t replacement = IsUnicodeCodePage(ResolveCodePage(codePage)) ? char16_t(0xFFFD) : u'?';
  TOutput out(2 * (static_cast<size_t>(count) + 1));
  char* const start = const_cast<char*>(reinterpret_cast<const char*>(text));
  char* in = start;
  size_t inLeft = static_cast<size_t>(count) * 2;
  while (inLeft > 0) {
    if (Step(cd, &in, &inLeft, out)) continue;
    // Step has dealt with a full buffer, so what remains is a character without a form in the code
    // page (EILSEQ) or a high surrogate at the end of the text (EINVAL). Other errors give up the
    // whole result.
    if (errno != EILSEQ && errno != EINVAL) return {};
    // A character the code page cannot hold, or a lone surrogate: its default character instead.
    size_t i = static_cast<size_t>(in - start) / 2;
    size_t units = IsHighSurrogate(text[i]) && i + 1 < static_cast<size_t>(count) && IsLowSurrogate(text[i + 1]) ? 2 : 1;
    in += units * 2;
    inLeft -= units * 2;
    char* sub = const_cast<char*>(reinterpret_cast<const char*>(&replacement));
    size_t subLeft = sizeof replacement;
    // The replacement goes through the same converter as the text, so it comes out in the target's
    // encoding and current shift state.
    Step(cd, &sub, &subLeft, out);  // when even that cannot be written, the character is dropped
  }
  // Stateful encodings such as ISO-2022-JP need a closing sequence to return to their initial
  // state; the flush writes it.
  if (!Step(cd, nullptr, nullptr, out)) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(out.Data());
  return std::vector<uint8_t>(bytes, bytes + out.Bytes());
}

std::vector<uint8_t> WideToCodePageRange(const std::u16string& s, int index, int count, int codePage) {
  int from, n;
  ClipWideRange(static_cast<int>(s.size()), index, count, from, n);
  return WideToCodePage(s.data() + from, n, codePage);
}

int CompareStrRangeW(const std::u16string& s1, int start1, int count1, const std::u16string& s2, int start2,
                     int count2, bool ignoreCase) {
  // With ignoreCase the order is wholly that of CompareTextRangeW; the unit comparison below is
  // not used.
  if (ignoreCase) return CompareTextRangeW(s1, start1, count1, s2, start2, count2);
  int from1, n1, from2, n2;
  ClipWideRange(static_cast<int>(s1.size()), start1, count1, from1, n1);
  ClipWideRange(static_cast<int>(s2.size()), start2, count2, from2, n2);
  const char16_t* a = s1.data() + from1;
  const char16_t* b = s2.data() + from2;
  int n = n1 < n2 ? n1 : n2;
  // The first differing units decide by their difference, so "abc" against "abd" gives -1; if one
  // range begins the other, the lengths decide. The order is by unit, not code point: a surrogate
  // pair sorts before U+FFFD.
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return n1 - n2;
}

int CompareStrW(const std::u16string& s1, const std::u16string& s2, bool ignoreCase) {
  // Ranges are 1-based, so a whole string starts at 1.
  return CompareStrRangeW(s1, 1, static_cast<int>(s1.size()), s2, 1, static_cast<int>(s2.size()), ignoreCase);
}

std::u16string UpperCaseRangeW(const std::u16string& s, int index, int count) {
  return CaseRange(s, index, count, kAsciiUpper, UpperTable);
}

std::u16string UpperCaseW(const std::u16string& s) {
  return UpperCaseRangeW(s, 1, static_cast<int>(s.size()));
}

std::u16string LowerCaseRangeW(const std::u16string& s, int index, int count) {
  return CaseRange(s, index, count, kAsciiLower, LowerTable);
}

std::u16string LowerCaseW(const std::u16string& s) {
  return LowerCaseRangeW(s, 1, static_cast<int>(s.size()));
}

}  // namespace slm
