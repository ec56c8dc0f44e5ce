/*
 * Turns text settings into colon-separated picture names and back, converts option values between
 * text and numbers, colours and rectangles, and rescales keyframes after a text change. The build
 * functions join the style words and quoted lines into one string; the parse functions cut it with
 * SplitNameFields and fall back field by field when a piece cannot be read. ParseNameNumber
 * underlies the numeric readers, so its strictness decides what counts as a number in names and in
 * options. The functions keep no state between calls and hand results back by value or through
 * reference parameters.
 */
#include "slide/generated/kvSlmTextParams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/text/kvTextElement.h"

namespace slm {

namespace {

// The index is the bit number in the style byte, so the order must stay: entry 2, "Underline",
// belongs to value 4.
const char16_t* const kStyleWords[4] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};

// Keeps all six decimals, so 1 becomes "1.000000", unlike the other decimal fields of a text name.
std::u16string Fixed6(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  return UTF8ToWide(buffer);
}

// The comma-separated numbers of an item, when there are exactly count of them.
bool ItemNumbers(const TIniItem* item, size_t count, std::vector<double>& values) {
  // On failure the vector may hold the numbers read before the bad one, so callers use it only
  // after true.
  if (item == nullptr) return false;
  TCommaList list;
  list.SplitWide(item->GetValue(), ',');
  if (list.Count() != static_cast<int32_t>(count)) return false;
  values.clear();
  for (int32_t i = 0; i < list.Count(); ++i) {
    double v = 0;
    // ParseNameNumber skips blanks in front but refuses them at the end, hence the trim; "10 , 20"
    // still reads as 10 and 20.
    if (!ParseNameNumber(TrimRightW(list.GetWide(i)), v)) return false;
    values.push_back(v);
  }
  return true;
}

// Height of the lines at scale 1 with the node's font name, style and line spacing. 0 stands for
// "cannot be measured" (no node, no lines, no vectorizer), which the rescaling functions take as a
// reason to change nothing.
double MeasuredHeight(TIniList* node, const TTextLines& lines) {
  if (node == nullptr || lines.empty() || !HaveVectorizer()) return 0;
  TFontParams font = DefaultFontParams();
  const std::u16string name = ReadString(node, u"FontName", std::u16string());
  if (!name.empty()) font.Name = name;
  font.Style = FontStyleFromItem(FindKey(node, u"FontStyle"));
  const int32_t spacing = ReadInteger(FindKey(node, u"LineSpacing"), DefaultTextParams().LineSpacing);
  // Adopt takes over the reference from the create call, so the text object is released when this
  // function returns.
  auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(font, lines));
  return MeasureVectorText(text.Get(), spacing, 1).Y;
}

// Unescaping runs before the split, so that the split works on the restored text and not on its
// stored form.
TTextLines NodeLines(TIniList* node) {
  TTextLines lines;
  if (node != nullptr) SplitQuotedLines(UnescapeIniText(GetRawValue(FindKey(node, u"Text"))), lines);
  return lines;
}

// Scales the direct children whose value is "keypoint" in any letter case. An absent scale key is
// added, with 100 as the fallback for the read: at factor 1.5 it is written as 150. The node must
// not be null; both callers ensure this, since a null node measures 0.
void ScaleKeyPoints(TIniList* node, double factor) {
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    if (LowerCaseW(GetValue(child)) != u"keypoint") continue;
    for (const char16_t* key : {u"ScaleX", u"ScaleY"}) {
      TIniItem* item = child->FindOrAddKey(key);
      item->WriteFloat(ReadFloat(item, 100) * factor);
    }
  }
}

}  // namespace

// Gives at least one field whenever the start lies within the name or just at its end, and none
// beyond it. With max 3, "a:b:c:d" gives "a", "b" and "c:d", as the search stops one field early
// and the rest is taken whole.
std::vector<std::u16string> SplitNameFields(const std::u16string& name, size_t from, size_t max) {
  std::vector<std::u16string> fields;
  if (from > name.size()) return fields;
  size_t start = from;
  while (fields.size() + 1 < max) {
    const size_t colon = name.find(u':', start);
    if (colon == std::u16string::npos) break;
    fields.push_back(name.substr(start, colon - start));
    start = colon + 1;
  }
  fields.push_back(name.substr(start));
  return fields;
}

// The value is written only on success, so a caller's earlier content survives a failure.
bool ParseNameNumber(const std::u16string& text, double& value) {
  std::string ascii;
  for (char16_t c : text) {
    // Without this test the narrowing below could turn another character into a digit: U+0131
    // would become 0x31, which is "1".
    if (c > 127) return false;
    ascii.push_back(static_cast<char>(c));
  }
  size_t b = 0;
  while (b < ascii.size() && ascii[b] == ' ') ++b;
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (b < ascii.size() && ascii[b] == '+') ++b;
  const char* first = ascii.data() + b;
  const char* last = ascii.data() + ascii.size();
  if (first == last) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  // The whole text must be consumed, so "12px" and "12 " fail. The finite test is needed because
  // from_chars itself accepts "inf" and "nan".
  if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Goes through the decimal parser, so "3.0" and "1e3" count as whole numbers (3 and 1000). The
// range is checked before the cast because converting a double that does not fit is undefined.
bool ParseNameInt(const std::u16string& text, int32_t& value) {
  double v = 0;
  if (!ParseNameNumber(text, v) || v != std::trunc(v) || v < -2147483648.0 || v > 2147483647.0) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool HasNamePrefix(const std::u16string& name, const std::u16string& prefix) {
  return name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

// Nothing is remembered: each call creates a vectorizer and frees it again.
bool HaveVectorizer() {
  TVectorizer* probe = CreateVectorizer();
  Free(probe);
  return probe != nullptr;
}

// Takes 64 bits so that a computed size is clamped before it is narrowed.
int32_t CapGeneratedSide(int64_t side) {
  return static_cast<int32_t>(std::clamp<int64_t>(side, 1, kMaxGeneratedSide));
}

void CapGeneratedSize(int32_t& width, int32_t& height) {
  width = CapGeneratedSide(width);
  height = CapGeneratedSide(height);
  const int64_t area = int64_t(width) * height;
  if (area > kMaxGeneratedPixels) {
    // Both sides shrink by the root of the area ratio, which keeps the proportions: 10000 x 4000
    // is four times the limit, k is 0.5 and the result is 5000 x 2000. The casts cut fractions
    // off, so rounding does not push the area back up.
    const double k = std::sqrt(double(kMaxGeneratedPixels) / double(area));
    width = CapGeneratedSide(static_cast<int64_t>(width * k));
    height = CapGeneratedSide(static_cast<int64_t>(height * k));
  }
}

// --- lines ---------------------------------------------------------------------------------------

void JoinQuotedLines(const TTextLines& lines, std::u16string& text) {
  text = u"\"";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text += lines[i];
  }
  text += u"\"";
}

// Adds to the list without clearing it, so callers pass an empty one or clear it first.
void SplitQuotedLines(const std::u16string& text, TTextLines& lines) {
  std::u16string body = text;
  if (body.size() > 1) {
    if (body.front() == u'"') body.erase(0, 1);
    if (!body.empty() && body.back() == u'"') body.pop_back();
  }
  if (body.empty()) return;
  size_t start = 0;
  // Runs one step past the end so that the last line is stored too; a text ending in a break
  // therefore yields a final empty line.
  for (size_t i = 0; i <= body.size(); ++i) {
    if (i < body.size() && body[i] != u'\r' && body[i] != u'\n') continue;
    lines.push_back(body.substr(start, i - start));
    // Two different break characters in a row count as one break, two equal ones as two: "a", LF,
    // LF, "b" gives "a", an empty line and "b".
    if (i < body.size() && i + 1 < body.size() && (body[i + 1] == u'\r' || body[i + 1] == u'\n') &&
        body[i + 1] != body[i])
      ++i;
    start = i + 1;
  }
}

// "ABc<d" becomes "<AB>c<<d". Angle brackets are unchanged by lower-casing, so they end a run and
// are doubled outside it; a run itself never contains one, which lets UnmarkTextCase stop at the
// first ">".
std::u16string MarkTextCaseLine(const std::u16string& line) {
  std::u16string out;
  bool inRun = false;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    // A surrogate pair is lower-cased as one character, since neither half has a case of its own.
    if (line[i] >= 0xD800 && line[i] < 0xDC00 && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] < 0xE000)
      n = 2;
    const std::u16string c = line.substr(i, n);
    i += n;
    if (LowerCaseW(c) != c) {
      if (!inRun) out += u'<';
      inRun = true;
      out += c;
      continue;
    }
    if (inRun) out += u'>';
    inRun = false;
    if (c == u"<") out += u"<<";
    else if (c == u">") out += u">>";
    else out += c;
  }
  if (inRun) out += u'>';
  return out;
}

TTextLines MarkTextCase(const TTextLines& lines) {
  TTextLines marked;
  marked.reserve(lines.size());
  for (const std::u16string& line : lines) marked.push_back(MarkTextCaseLine(line));
  return marked;
}

// Writes into a local string first, so text and result may be the same object.
void UnmarkTextCase(const std::u16string& text, std::u16string& result) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'<') {
      if (i + 1 < text.size() && text[i + 1] == u'<') {
        out += u'<';
        ++i;
        continue;
      }
      // A run without a closing mark extends to the end of the text.
      const size_t close = text.find(u'>', i + 1);
      const size_t end = close == std::u16string::npos ? text.size() : close;
      out.append(text, i + 1, end - i - 1);
      i = end;
    } else if (c == u'>') {
      out += u'>';
      // A doubled ">" gives one, and a lone one is kept as it stands.
      if (i + 1 < text.size() && text[i + 1] == u'>') ++i;
    } else {
      out += c;
    }
  }
  result = std::move(out);
}

// --- font styles ---------------------------------------------------------------------------------

void FontStyleToText(uint8_t style, std::u16string& text) {
  text.clear();
  for (int bit = 0; bit < 4; ++bit) {
    if (!(style & (1 << bit))) continue;
    if (!text.empty()) text += u',';
    text += kStyleWords[bit];
  }
}

// Words are not trimmed, so "Bold, Italic" sets only the bit for "Bold". Repeated words do no
// harm, as bits are merged with OR.
uint8_t FontStyleFromText(const std::u16string& text) {
  uint8_t style = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == std::u16string::npos) comma = text.size();
    const std::u16string word = text.substr(start, comma - start);
    for (int bit = 0; bit < 4; ++bit)
      if (word == kStyleWords[bit]) style |= static_cast<uint8_t>(1 << bit);
    // After the last word this passes the text's size, which ends the loop; an empty text makes
    // one pass and matches nothing.
    start = comma + 1;
  }
  return style;
}

uint8_t FontStyleFromItem(const TIniItem* item) { return item ? FontStyleFromText(item->GetValue()) : 0; }

// Blanks and square brackets are removed from each word first, so "[fsBold, fsItalic]" gives 1 + 2
// = 3. A missing section or key gives 0.
uint8_t FontStyleFromSetItem(TIniList* section, const std::u16string& key) {
  const TIniItem* item = section ? FindKey(section, key) : nullptr;
  if (item == nullptr) return 0;
  uint8_t style = 0;
  const std::u16string text = item->GetValue();
  static const char16_t* const kOld[4] = {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"};
  TCommaList words;
  words.SplitWide(text, ',');
  for (int32_t i = 0; i < words.Count(); ++i) {
    std::u16string word = words.GetWide(i);
    word.erase(std::remove_if(word.begin(), word.end(), [](char16_t c) { return c == u' ' || c == u'[' || c == u']'; }),
               word.end());
    for (int bit = 0; bit < 4; ++bit)
      if (word == kOld[bit]) style |= static_cast<uint8_t>(1 << bit);
  }
  return style;
}

// --- picture names -------------------------------------------------------------------------------

void BuildTextPictureName(const TTextLines& lines, const TTextParams& params, std::u16string& name) {
  std::u16string style, quoted;
  FontStyleToText(params.Style, style);
  JoinQuotedLines(lines, quoted);
  name = std::u16string(kTextNamePrefix) + params.FontName + u":" + FloatToStrW(6, params.Scale) + u":" +
         FloatToStrW(6, params.OffsetX) + u":" + FloatToStrW(6, params.OffsetY) + u":" + style + u":" +
         IntToStrW(params.Alignment) + u":" + Fixed6(params.HeightRatio) + u":" + IntToStrW(params.LineSpacing) +
         u":" + quoted;
}

void ParseTextPictureName(const std::u16string& name, TTextLines& lines, TTextParams& params) {
  const TTextParams& defaults = DefaultTextParams();
  // 6 is the length of the "Text: " prefix, which is not checked here, and 9 the number of fields
  // written by BuildTextPictureName.
  const std::vector<std::u16string> f = SplitNameFields(name, 6, 9);
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::u16string(); };
  params.FontName = field(0);
  double v = 0;
  params.Scale = ParseNameNumber(field(1), v) ? v : defaults.Scale;
  params.OffsetX = ParseNameNumber(field(2), v) ? static_cast<float>(v) : defaults.OffsetX;
  params.OffsetY = ParseNameNumber(field(3), v) ? static_cast<float>(v) : defaults.OffsetY;
  params.Style = FontStyleFromText(field(4));
  int32_t n = 0;
  // Only 0 to 2 are accepted; the range is tested before the value is narrowed to a byte, where
  // 256 would turn into 0.
  params.Alignment = ParseNameInt(field(5), n) && n >= 0 && n <= 2 ? static_cast<uint8_t>(n) : defaults.Alignment;
  params.HeightRatio = ParseNameNumber(field(6), v) ? v : 1.0;
  params.LineSpacing = ParseNameInt(field(7), n) ? n : defaults.LineSpacing;
  lines.clear();
  // Only a name with all nine fields has lines; a shorter one leaves the list empty.
  if (f.size() >= 9) SplitQuotedLines(f[8], lines);
}

void BuildVectorTextName(const TTextLines& lines, const TFontParams& font, std::u16string& name) {
  std::u16string style, quoted;
  FontStyleToText(font.Style, style);
  JoinQuotedLines(lines, quoted);
  name = std::u16string(kVectorTextNamePrefix) + font.Name + u":" + style + u":" + quoted;
}

// Copying the raw fields keeps the quotation marks and case marks, so the result equals what
// BuildVectorTextName makes from the same font name, style and marked lines.
void VectorTextNameOfTextName(const std::u16string& textName, std::u16string& name) {
  const std::vector<std::u16string> f = SplitNameFields(textName, 6, 9);
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::u16string(); };
  name = std::u16string(kVectorTextNamePrefix) + field(0) + u":" + field(4) + u":" + field(8);
}

void ParseVectorTextName(const std::u16string& name, TTextLines& lines, TFontParams& font) {
  // 10 is the length of the "VectTxt2: " prefix; the third field takes the rest, colons in the
  // lines included.
  const std::vector<std::u16string> f = SplitNameFields(name, 10, 3);
  font = DefaultFontParams();
  if (!f.empty()) font.Name = f[0];
  font.Style = f.size() > 1 ? FontStyleFromText(f[1]) : 0;
  lines.clear();
  if (f.size() > 2) SplitQuotedLines(f[2], lines);
}

void FontParamsOfTextParams(const TTextParams& params, TFontParams& font) {
  font = DefaultFontParams();
  font.Name = params.FontName;
  font.Style = params.Style;
}

// 13 is the length of the prefix. Negative numbers are passed on as read, and the text keeps any
// quotation marks and colons.
void ParseTextWithSizeName(const std::u16string& name, int32_t& width, int32_t& height, std::u16string& text) {
  const std::vector<std::u16string> f = SplitNameFields(name, 13, 3);
  auto number = [&](size_t i) {
    int32_t n = 0;
    return i < f.size() && ParseNameInt(f[i], n) ? n : 0;
  };
  width = number(0);
  height = number(1);
  text = f.size() > 2 ? f[2] : std::u16string();
}

// --- option values -------------------------------------------------------------------------------

std::u16string BoolToIniText(bool value) { return value ? u"1" : u"0"; }
// Only the exact text "1" is true; "true" or " 1" is not.
bool IniTextIsTrue(const std::u16string& text) { return text == u"1"; }
std::u16string FloatToIniText(double value) { return FloatToStrW(6, value); }

double ParseDecimalText(const std::u16string& text) {
  std::u16string t = text;
  size_t first = std::u16string::npos;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != u',' && t[i] != u'.') continue;
    t[i] = u'.';
    if (first == std::u16string::npos) first = i;
  }
  // Keeps the separator and three digits, cutting and not rounding: "1,23456" becomes "1.234". A
  // second separator within the kept part makes the parse fail, so "1.2.3" gives 0.
  if (first != std::u16string::npos && t.size() > first + 4) t.resize(first + 4);
  double v = 0;
  return ParseNameNumber(TrimRightW(t), v) ? v : 0;
}

void IniItemToPoint(const TIniItem* item, const TPoint& def, TPoint& point) {
  std::vector<double> v;
  // Fractions are refused, not rounded, so "10.5,3" gives the default for both coordinates. The
  // 2e9 limit keeps the casts below within 32 bits.
  if (!ItemNumbers(item, 2, v) || v[0] != std::trunc(v[0]) || v[1] != std::trunc(v[1]) || std::fabs(v[0]) > 2e9 ||
      std::fabs(v[1]) > 2e9) {
    point = def;
    return;
  }
  point = TPoint{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1])};
}

void IniItemToFloatRect(const TIniItem* item, const TFloatRect& def, TFloatRect& rect) {
  std::vector<double> v;
  if (!ItemNumbers(item, 4, v)) {
    rect = def;
    return;
  }
  rect = TFloatRect{float(v[0]), float(v[1]), float(v[2]), float(v[3])};
}

void IniItemToVector(const TIniItem* item, const TVec3& def, TVec3& vector) {
  std::vector<double> v;
  if (!ItemNumbers(item, 3, v)) {
    vector = def;
    return;
  }
  vector = TVec3{float(v[0]), float(v[1]), float(v[2])};
}

void IniChildToFloatPair(TIniList* node, const std::u16string& key, const TFloatPoint& def, TFloatPoint& pair) {
  std::vector<double> v;
  if (node == nullptr || !ItemNumbers(FindKey(node, key), 2, v)) {
    pair = def;
    return;
  }
  pair = TFloatPoint{float(v[0]), float(v[1])};
}

TArgbColor IniItemToColor(const TIniItem* item, TArgbColor def) {
  return TextToColorDef(GetRawValue(item), def);
}

void IniItemToColorBytes(const TIniItem* item, TArgbColor def, TRgbColor& colour) {
  ColorToRGBBytes(IniItemToColor(item, def | 0xFF000000u), colour);
}

// Expects alpha in the top byte, which is dropped: 0xFF204060 gives 0x20, 0x40 and 0x60.
void ColorToRGBBytes(TArgbColor colour, TRgbColor& bytes) {
  bytes.R = static_cast<uint8_t>(colour >> 16);
  bytes.G = static_cast<uint8_t>(colour >> 8);
  bytes.B = static_cast<uint8_t>(colour);
}

// --- keyframes -----------------------------------------------------------------------------------

void RescaleTextKeyframes(TIniList* node, const TTextLines& newLines) {
  const double oldHeight = MeasuredHeight(node, NodeLines(node));
  const double newHeight = MeasuredHeight(node, newLines);
  if (oldHeight > 0 && newHeight > 0) ScaleKeyPoints(node, newHeight / oldHeight);
}

// Only the new node's keyframes are changed. Since each node is measured with its own keys, a
// changed font or line spacing counts as well as changed text.
void RescaleTextKeyframesFrom(TIniList* oldNode, TIniList* newNode) {
  const double oldHeight = MeasuredHeight(oldNode, NodeLines(oldNode));
  const double newHeight = MeasuredHeight(newNode, NodeLines(newNode));
  if (oldHeight > 0 && newHeight > 0) ScaleKeyPoints(newNode, newHeight / oldHeight);
}

}  // namespace slm
