/*
 * Searches, replaces, scans, trims and parses UTF-16 strings. Both replace functions share one
 * search that can look in a case-folded copy while building its output from the original text, and
 * the skip and find functions share one scanner that differs only in direction and in which
 * characters it passes over. The number parsers are built on helpers that report failure by
 * returning false; the public functions turn that into an exception or a default value. Nothing is
 * kept between calls.
 */
#include "foundation/text/kxWideStrUtils.h"

#include <charconv>
#include <cmath>

#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

// The template must contain %1, since replace throws when find returns npos. The substitution
// happens once, so a %1 inside the text itself stays as it is.
EConvertError::EConvertError(const std::u16string& text) {
  std::string message = "\"%1\" is not a valid integer value";
  message.replace(message.find("%1"), 2, WideToUTF8(text));
  SetMessage(std::move(message));
}

// Units before the start of text also count as 0, so a position below 1 is allowed. With text
// "ab", sub "abc" and position 1 the third step gives 0 - 99 = -99.
int CompareAtW(const std::u16string& text, const std::u16string& sub, int position) {
  int64_t base = static_cast<int64_t>(position) - 1;
  for (size_t i = 0; i < sub.size(); ++i) {
    int64_t at = base + static_cast<int64_t>(i);
    int t = (at >= 0 && at < static_cast<int64_t>(text.size())) ? text[static_cast<size_t>(at)] : 0;
    int d = t - static_cast<int>(sub[i]);
    if (d != 0) return d;
  }
  return 0;
}

namespace {

// Occurrences of find are looked for in searched, which has the units of source (or their case
// foldings); the output is made from source.
std::u16string ReplaceOccurrences(const std::u16string& searched, const std::u16string& source,
                                  const std::u16string& find, const std::u16string& replacement) {
  size_t n = searched.size(), lf = find.size();
  // Positions found in searched are used to cut source, so both must have the same length; if they
  // differ, source comes back unchanged.
  if (lf == 0 || lf > n || searched.size() != source.size()) return source;
  // A rolling sum of the last lf units picks candidates cheaply; CompareAtW confirms them.
  uint64_t findSum = 0, sum = 0;
  for (char16_t c : find) findSum += c;
  for (size_t i = 0; i < lf; ++i) sum += searched[i];
  std::u16string out;
  out.reserve(source.size());
  size_t copied = 0;  // source is copied up to here; occurrences starting before it overlap a replaced one
  for (size_t p = 0;; ++p) {
    // Replacing "aa" in "aaa" matches at p = 0 and sets copied to 2. The match at p = 1 is then
    // skipped, and the last "a" is copied after the loop.
    if (sum == findSum && p >= copied && CompareAtW(searched, find, static_cast<int>(p + 1)) == 0) {
      out.append(source, copied, p - copied);
      out += replacement;
      copied = p + lf;
    }
    // The window moves one unit by adding the entering unit and subtracting the leaving one. For
    // "bc" in "abc", findSum is 197; the sum goes from 195 to 195 + 99 - 97 = 197, and the
    // comparison confirms p = 1.
    if (p + lf >= n) break;
    sum += searched[p + lf];
    sum -= searched[p];
  }
  out.append(source, copied, std::u16string::npos);
  return out;
}

}  // namespace

// result may be the same string as text, because the output is built separately and assigned at
// the end.
void ReplaceAllW(const std::u16string& text, const std::u16string& find, const std::u16string& replacement,
                 std::u16string& result) {
  result = ReplaceOccurrences(text, text, find, replacement);
}

void ReplaceTextW(const std::u16string& text, const std::u16string& find, const std::u16string& replacement,
                  std::u16string& result, bool ignoreCase) {
  if (!ignoreCase || find.empty() || find.size() > text.size()) {
    result = ReplaceOccurrences(text, text, find, replacement);
    return;
  }
  // Only the search sees folded text. Replacing "foo" by "X" in "Foo BAR" gives "X BAR", with the
  // untouched part in its original case.
  std::u16string foldedText = FoldCaseW(text, 1, static_cast<int>(text.size()));
  std::u16string foldedFind = FoldCaseW(find, 1, static_cast<int>(find.size()));
  result = ReplaceOccurrences(foldedText, text, foldedFind, replacement);
}

namespace {

bool InSet(const TCharSet& set, char16_t c) { return set.Contains(c); }

// The first (or, backwards, last) position in [start, end] whose membership differs from member.
int ScanChars(const std::u16string& text, const TCharSet& set, int start, bool backwards, int end, bool member) {
  int len = static_cast<int>(text.size());
  // Clipping both ends keeps the index i - 1 inside the text in either direction.
  if (start < 1) start = 1;
  if (end > len) end = len;
  if (!backwards) {
    for (int i = start; i <= end; ++i)
      if (InSet(set, text[static_cast<size_t>(i - 1)]) != member) return i;
    // end is already clipped here, so with a text of 3 characters and start 5 the result is 4,
    // which lies below start.
    return end + 1;
  }
  for (int i = end; i >= start; --i)
    if (InSet(set, text[static_cast<size_t>(i - 1)]) != member) return i;
  return start - 1;
}

}  // namespace

// The last argument is the membership the scan passes over: true stops at the first character
// outside the set, while the find functions pass false to stop at the first one inside it.
int SkipCharsW(const std::u16string& text, const TCharSet& set, int start) {
  return ScanChars(text, set, start, false, static_cast<int>(text.size()), true);
}

int SkipCharsExW(const std::u16string& text, const TCharSet& set, int start, bool backwards, int end) {
  return ScanChars(text, set, start, backwards, end, true);
}

int FindCharsW(const std::u16string& text, const TCharSet& set, int start) {
  return ScanChars(text, set, start, false, static_cast<int>(text.size()), false);
}

int FindCharsExW(const std::u16string& text, const TCharSet& set, int start, bool backwards, int end) {
  return ScanChars(text, set, start, backwards, end, false);
}

std::u16string TrimSpacesW(const std::u16string& text) {
  size_t b = text.find_first_not_of(u' ');
  // A text of blanks only has no first character to keep; substr would throw on npos.
  if (b == std::u16string::npos) return std::u16string();
  size_t e = text.find_last_not_of(u' ');
  return text.substr(b, e - b + 1);
}

std::u16string TrimRightW(const std::u16string& text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] <= u' ') --n;
  return text.substr(0, n);
}

namespace {

// Leaves value untouched on failure. Blanks after the digits are refused, as are a sign alone and
// an empty text.
bool TryStrToInt(const std::u16string& text, int32_t& value) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (!IsAsciiDigit(text[i])) return false;
    v = v * 10 + (text[i] - u'0');
    // Checked after each digit, so v cannot overflow 64 bits. The limit is one above INT32_MAX to
    // let -2147483648 through; the positive 2147483648 is refused after the sign is applied.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// The grammar is checked by hand first because from_chars would also accept "inf" and "nan" and
// would stop quietly at trailing text. The digit counts taken on the way are needed later to tell
// overflow from underflow.
bool TryStrToFloat(const std::u16string& text, double& value) {
  std::u16string t = TrimSpacesW(text);
  std::string s;
  for (char16_t c : t) {
    if (c >= 0x80) return false;
    s.push_back(static_cast<char>(c));
  }
  // [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
  size_t i = 0, n = s.size();
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // from_chars does not accept a leading plus, so it starts after the sign, which is applied at
  // the end.
  size_t mantissa = i;
  int intDigits = 0, fracDigits = 0, leadZerosInt = 0, leadZerosFrac = 0;
  bool seenNonZero = false;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++intDigits) {
    if (s[i] != '0')
      seenNonZero = true;
    else if (!seenNonZero)
      ++leadZerosInt;
  }
  if (i < n && s[i] == '.') {
    for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++fracDigits) {
      if (s[i] != '0')
        seenNonZero = true;
      else if (!seenNonZero)
        ++leadZerosFrac;
    }
  }
  if (intDigits + fracDigits == 0) return false;
  int64_t exponent = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    size_t digits = i;
    // All digits are consumed, but the value stops growing once it reaches 100000, so it stays at
    // or below 999999.
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    if (i == digits) return false;
    if (negExp) exponent = -exponent;
  }
  if (i != n) return false;
  double v = 0;
  auto r = std::from_chars(s.data() + mantissa, s.data() + n, v, std::chars_format::general);
  if (r.ptr != s.data() + n) return false;
  // from_chars reports too large and too small alike and leaves v unset. "12e400" has lead 1, and
  // 1 + 400 >= 0 means overflow, which fails. "0.001e-400" has lead -3, and -403 means underflow,
  // which gives 0.
  if (r.ec == std::errc::result_out_of_range) {
    if (!seenNonZero) {
      v = 0;
    } else {
      // Decimal exponent of the leading significant digit: below zero means the value underflowed.
      int64_t lead = intDigits - leadZerosInt > 0 ? intDigits - leadZerosInt - 1 : -(leadZerosFrac + 1);
      if (lead + exponent >= 0) return false;
      v = 0;
    }
  } else if (r.ec != std::errc()) {
    return false;
  }
  value = negative ? -v : v;
  return std::isfinite(value);
}

}  // namespace

int32_t StrToIntW(const std::u16string& text) {
  int32_t v = 0;
  if (!TryStrToInt(text, v)) throw EConvertError(text);
  return v;
}

double StrToFloatW(const std::u16string& text) {
  double v = 0;
  if (!TryStrToFloat(text, v)) throw EConvertError(text);
  return v;
}

// A number outside the 32-bit range also gives def, for example "3000000000".
int32_t StrToIntDefW(const std::u16string& text, int32_t def) {
  int32_t v = 0;
  return TryStrToInt(text, v) ? v : def;
}

std::vector<int32_t> StrToIntArrayW(const std::u16string& text) {
  std::vector<int32_t> items;
  size_t pos = 0, n = text.size();
  while (pos < n) {
    size_t comma = text.find(u',', pos);
    size_t stop = comma == std::u16string::npos ? n : comma;
    // Trimming is needed here because TryStrToInt skips leading blanks only and refuses tabs and
    // trailing blanks.
    size_t b = pos, e = stop;
    while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
    std::u16string item = text.substr(b, e - b);
    int32_t v = 0;
    if (!TryStrToInt(item, v)) throw EConvertError(item);
    items.push_back(v);
    // After the last item pos becomes n + 1, and after a trailing comma n; both end the loop.
    pos = stop + 1;
  }
  return items;
}

bool StrToGUIDW(const std::u16string& text, TGUID& guid) {
  if (text.size() != 38 || text[0] != u'{' || text[37] != u'}') return false;
  uint8_t nibbles[32];
  int k = 0;
  // The 36 positions between the braces less the 4 dashes fill the 32 nibbles exactly.
  for (size_t i = 1; i < 37; ++i) {
    char16_t c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != u'-') return false;
      continue;
    }
    int v;
    if (c >= u'0' && c <= u'9')
      v = c - u'0';
    else if (c >= u'A' && c <= u'F')
      v = c - u'A' + 10;
    else if (c >= u'a' && c <= u'f')
      v = c - u'a' + 10;
    else
      return false;
    nibbles[k++] = static_cast<uint8_t>(v);
  }
  // Joins hex digits with the first one highest: "A3" gives 10 * 16 + 3 = 163. from counts nibbles
  // without the dashes, so D4 starts at 16 and takes two per byte.
  auto field = [&](int from, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = v << 4 | nibbles[from + i];
    return v;
  };
  TGUID g;
  g.D1 = field(0, 8);
  g.D2 = static_cast<uint16_t>(field(8, 4));
  g.D3 = static_cast<uint16_t>(field(12, 4));
  for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<uint8_t>(field(16 + 2 * i, 2));
  guid = g;
  return true;
}

}  // namespace slm
