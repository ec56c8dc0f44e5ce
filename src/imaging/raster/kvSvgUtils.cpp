#include "imaging/raster/kvSvgUtils.h"
#include "foundation/text/kvUTF8.h"

#include <locale.h>

#include <cerrno>
#include <cstddef>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace slm {

namespace {

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsNumberChar(char c) {
  return IsAsciiDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// Index (0-based) of the first character at or after i that is not a separator.
size_t SkipSeparators(const std::string& text, size_t i) {
  while (i < text.size() && IsSeparator(text[i])) ++i;
  return i;
}

// Checks that text[begin, end) is one decimal number: optional sign, digits with an optional
// fraction (at least one digit in all), optional exponent with at least one digit. When it is not,
// stop is the index of the first character that cannot belong to the number (end when the run
// stops short).
bool CheckDecimal(const std::string& text, size_t begin, size_t end, size_t& stop) {
  size_t i = begin;
  if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < end && IsAsciiDigit(text[i])) ++i, ++digits;
  if (i < end && text[i] == '.') {
    ++i;
    while (i < end && IsAsciiDigit(text[i])) ++i, ++digits;
  }
  if (digits > 0 && i < end && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < end && IsAsciiDigit(text[i])) ++i, ++expDigits;
    digits = expDigits;
  }
  stop = i;
  return digits > 0 && i == end;
}

// The conversion must not depend on the process's locale (a decimal comma would break it).
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

constexpr size_t kMaxTextLength = static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 2;

}  // namespace

bool ParseSvgNumber(const std::string& text, int32_t& position, float& value) {
  if (position < 1 || text.size() > kMaxTextLength) return false;
  size_t i = SkipSeparators(text, static_cast<size_t>(position) - 1);
  position = static_cast<int32_t>(i) + 1;
  size_t end = i;
  while (end < text.size() && IsNumberChar(text[end])) ++end;
  if (end == i) return false;

  size_t stop = end;
  if (!CheckDecimal(text, i, end, stop)) {
    position = static_cast<int32_t>(stop) + 1;
    return false;
  }
  const std::string run = text.substr(i, end - i);
  errno = 0;
  char* tail = nullptr;
  const double d = strtod_l(run.c_str(), &tail, CLocale());
  // A magnitude beyond the single range is rejected at the number rather than becoming infinite.
  if (tail != run.c_str() + run.size() || !std::isfinite(d) || std::fabs(d) > FLT_MAX) {
    position = static_cast<int32_t>(i) + 1;
    return false;
  }
  value = static_cast<float>(d);

  i = SkipSeparators(text, end);
  if (i < text.size() && text[i] == ',') ++i;
  position = static_cast<int32_t>(i) + 1;
  return true;
}

bool ParseSvgPoint(const std::string& text, int32_t& position, TFloatPoint& point) {
  return ParseSvgNumber(text, position, point.X) && ParseSvgNumber(text, position, point.Y);
}

int32_t ParseSvgPath(const std::string& text, TPath& path) {
  if (text.size() > kMaxTextLength) return 1;
  enum class TForm { Both, XOnly, YOnly };

  TFloatPoint current;   // P
  TFloatPoint previous;  // R: the point before the last one read, for reflections
  TFloatPoint subPathStart;
  bool reflect = false;  // the smooth control point mirrors the previous segment's last control
  int32_t kind = 0;      // points per segment: 0 move, 1 line, 2 quadratic, 3 cubic
  char letter = 0;
  bool smooth = false;
  bool expectMove = true;

  size_t i = 0;
  for (;;) {
    i = SkipSeparators(text, i);
    if (i >= text.size()) return 0;
    const size_t commandPos = i;
    TForm form = TForm::Both;
    const char c = text[i++];
    bool close = false;
    switch (c) {
      case 'M': case 'm': kind = 0; letter = c; break;
      case 'L': case 'l': kind = 1; letter = c; break;
      case 'Q': case 'q': kind = 2; letter = c; break;
      case 'C': case 'c': kind = 3; letter = c; break;
      case 'H': case 'h': kind = 1; letter = c; form = TForm::XOnly; break;
      case 'V': case 'v': kind = 1; letter = c; form = TForm::YOnly; break;
      case 'S': case 's': case 'T': case 't':
        if (kind < 1 || kind > 3) return static_cast<int32_t>(commandPos) + 1;
        smooth = true;
        {
          const int32_t newKind = (c == 'S' || c == 's') ? 3 : 2;
          // As in SVG, only a curve of the same kind has a control point to mirror; after any
          // other segment the first control point is the current point.
          reflect = kind == newKind;
          kind = newKind;
        }
        letter = c;
        break;
      case 'Z': case 'z': close = true; break;
      default:
        // An implicit repetition of the previous command; "+" cannot begin it.
        --i;
        if (expectMove || !(c == '-' || c == '.' || IsAsciiDigit(c))) return static_cast<int32_t>(i) + 1;
        if (letter == 'M') {
          letter = 'L';
          kind = 1;
        } else if (letter == 'm') {
          letter = 'l';
          kind = 1;
        } else if (letter == 'S' || letter == 's' || letter == 'T' || letter == 't') {
          // A repeated smooth segment mirrors again, as an explicit letter would.
          smooth = true;
          reflect = true;
        }
        break;
    }
    const bool isMove = c == 'M' || c == 'm';
    if (expectMove && !isMove) return static_cast<int32_t>(commandPos) + 1;
    expectMove = false;
    if (close) {
      // As in SVG, the next relative move starts from the sub-path's first point.
      current = subPathStart;
      expectMove = true;
      continue;
    }

    const bool relative = letter >= 'a' && letter <= 'z';
    const TFloatPoint start = current;
    const int32_t points = kind == 0 ? 1 : kind;
    for (int32_t k = 0; k < points; ++k) {
      if (smooth) {
        if (reflect) current = TFloatPoint{2 * current.X - previous.X, 2 * current.Y - previous.Y};
        previous = start;
        smooth = false;
      } else {
        previous = current;
        int32_t position = static_cast<int32_t>(i) + 1;
        bool ok = false;
        switch (form) {
          case TForm::Both: {
            TFloatPoint p;
            ok = ParseSvgPoint(text, position, p);
            if (ok) current = relative ? AddFloatPoints(start, p) : p;
            break;
          }
          case TForm::XOnly: {
            float x = 0;
            ok = ParseSvgNumber(text, position, x);
            if (ok) current.X = relative ? start.X + x : x;
            break;
          }
          case TForm::YOnly: {
            float y = 0;
            ok = ParseSvgNumber(text, position, y);
            if (ok) current.Y = relative ? start.Y + y : y;
            break;
          }
        }
        if (!ok) return position;
        i = static_cast<size_t>(position) - 1;
      }
      if (kind == 0) subPathStart = current;
      AddPathPoint(path, kind - k, current.X, current.Y);
    }
  }
}

void SvgToPath(const std::string& text, TPath& path) {
  path.Count = 0;
  if (ParseSvgPath(text, path) != 0) path.Count = 0;
}

}  // namespace slm
