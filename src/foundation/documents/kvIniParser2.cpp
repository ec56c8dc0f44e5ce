/*
 * Splits INI text held as bytes into lines, finds the kind of each line and builds the matching
 * list items, objects and sections. ParseText loops over ParseIniLine, which records name and
 * value as offsets into Text and moves Position past the line break; ParseText then copies those
 * ranges into the tree before the next line overwrites them. Init sets the text and the range to
 * read, so it comes first. The escape functions at the end stand apart from this loop: they fold a
 * value of several lines into one line and back.
 */
#include "foundation/documents/kvIniParser2.h"

#include <cstring>
#include <vector>

#include "foundation/documents/kvIni.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

// Every byte from 0 to 32 except CR and LF.
constexpr TByteSet MakeBlanks() {
  TByteSet set;
  set.IncludeRange(0, 9);
  set.Include(11);
  set.Include(12);
  set.IncludeRange(14, 32);
  return set;
}

constexpr TByteSet MakeBreaks() {
  TByteSet set;
  set.Include(CR);
  set.Include(LF);
  return set;
}

constexpr TByteSet MakeIdentifiers() {
  TByteSet set;
  set.IncludeRange('0', '9');
  set.IncludeRange('A', 'Z');
  set.IncludeRange('a', 'z');
  set.Include('_');
  return set;
}

constexpr TByteSet kBlanks = MakeBlanks();
constexpr TByteSet kBreaks = MakeBreaks();
constexpr TByteSet kIdentifiers = MakeIdentifiers();

// The keyword (lower case) at p, in any case, followed by the end of the line or a byte that is
// not an identifier byte, and after blanks not by "=". Returns the position after the blanks
// that follow it, or -1.
int32_t MatchKeyword(const uint8_t* t, int32_t p, int32_t lineEnd, const char* word, int32_t length) {
  if (lineEnd - p < length) return -1;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t b = t[p + i];
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    if (b != static_cast<uint8_t>(word[i])) return -1;
  }
  int32_t q = p + length;
  // "ending" is therefore no keyword, while "end;" is one. The test below leaves "end = 5" to be
  // read as a key.
  if (q < lineEnd && kIdentifiers.Contains(t[q])) return -1;
  while (q < lineEnd && kBlanks.Contains(t[q])) ++q;
  if (q < lineEnd && t[q] == '=') return -1;
  return q;
}

int32_t TrimRight(const uint8_t* t, int32_t start, int32_t end) {
  while (end > start && kBlanks.Contains(t[end - 1])) --end;
  return end;
}

int32_t SkipBlanks(const uint8_t* t, int32_t start, int32_t end) {
  while (start < end && kBlanks.Contains(t[start])) ++start;
  return start;
}

// Tries the kinds in a fixed order: a leading ";" or "=", a section, the keywords, then a key.
// Whatever fits none of them becomes a value line, so no input is rejected. Only the ranges a kind
// uses are set; the caller has already made the others empty.
int ClassifyLine(TIniParserParams& s, const uint8_t* t, int32_t p, int32_t lineEnd, int32_t trimmedEnd) {
  auto valueLine = [&](int32_t start, int32_t end) {
    s.ValueStart = start;
    s.ValueLength = end - start;
    return kIniValueLine;
  };
  if (p >= lineEnd) return valueLine(p, p);
  const uint8_t first = t[p];
  // The first byte stays in the value, so "=x" is kept whole and does not become a key with an
  // empty name.
  if (first == ';' || first == '=') return valueLine(p, trimmedEnd);
  if (first == '[') {
    const int32_t nameStart = SkipBlanks(t, p + 1, lineEnd);
    // The first "]" ends the name and the rest of the line is not recorded: "[ a b ] x" gives the
    // name "a b". Without a "]" the line is a plain value.
    for (int32_t r = nameStart; r < lineEnd; ++r) {
      if (t[r] == ']') {
        s.NameStart = nameStart;
        s.NameLength = TrimRight(t, nameStart, r) - nameStart;
        return kIniSectionLine;
      }
    }
    return valueLine(p, trimmedEnd);
  }
  const int32_t objectRest = MatchKeyword(t, p, lineEnd, "object", 6);
  if (objectRest >= 0) {
    int32_t colon = -1;
    // Searched from the right, so the last colon divides the line: "object a:b: T" gives the name
    // "a:b" and the value "T".
    for (int32_t i = trimmedEnd - 1; i >= objectRest; --i) {
      if (t[i] == ':') {
        colon = i;
        break;
      }
    }
    s.NameStart = objectRest;
    if (colon < 0) {
      // For a bare "object" followed by blanks, objectRest lies past trimmedEnd, and the
      // difference would be negative.
      s.NameLength = trimmedEnd > objectRest ? trimmedEnd - objectRest : 0;
    } else {
      s.NameLength = TrimRight(t, objectRest, colon) - objectRest;
      s.ValueStart = SkipBlanks(t, colon + 1, trimmedEnd);
      s.ValueLength = trimmedEnd - s.ValueStart;
    }
    return kIniObjectLine;
  }
  if (MatchKeyword(t, p, lineEnd, "end", 3) >= 0) return kIniEndLine;
  // The first "=" divides the line, so "a = b = c" gives the name "a" and the value "b = c".
  for (int32_t e = p; e < lineEnd; ++e) {
    if (t[e] == '=') {
      s.NameStart = p;
      s.NameLength = TrimRight(t, p, e) - p;
      s.ValueStart = SkipBlanks(t, e + 1, trimmedEnd);
      s.ValueLength = trimmedEnd - s.ValueStart;
      return kIniKeyLine;
    }
  }
  return valueLine(p, trimmedEnd);
}

TByteString Range(const TByteString& text, int32_t start, int32_t count) {
  if (count <= 0) return EmptyByteString;
  return BufferToByteString(text.Data(), start, count);
}

// Names, and short values such as "0" or "1", repeat all over a document: equal byte ranges
// share one array, which saves most of the memory (and the time of touching it) of a large read.
class TInternCache {
 public:
  // The hash picks a single slot, and a different string found there is simply replaced. Length
  // and bytes are compared in full, so a collision costs only the sharing, never a wrong result.
  TByteString Get(const TByteString& text, int32_t start, int32_t count) {
    if (count <= 0) return EmptyByteString;
    if (count > kMaxLength) return BufferToByteString(text.Data(), start, count);
    const uint8_t* p = text.Data() + start;
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < count; ++i) h = (h ^ p[i]) * 16777619u;
    TByteString& slot = mSlots[h & (kSlots - 1)];
    if (slot.Length() != count || std::memcmp(slot.Data(), p, static_cast<size_t>(count)) != 0)
      slot = BufferToByteString(p, 0, count);
    return slot;
  }

 private:
  // Must stay a power of two, because Get masks the hash with kSlots - 1.
  static constexpr int32_t kSlots = 1024;
  static constexpr int32_t kMaxLength = 48;
  std::vector<TByteString> mSlots = std::vector<TByteString>(kSlots);
};

void AddLine(TIniList* list, const TByteString& name, const TByteString& value) {
  TIniItem* item = New<TIniItem>(name, value);
  // A negative result means the list did not take the item, so it is released here.
  if (list->Add(item) < 0) item->Free();
}

// The line just read from its first non-blank byte, trimmed.
TByteString WholeLine(const TIniParserParams& s) {
  const uint8_t* t = s.Text.Data();
  // Position has already moved past this line, so its start is rebuilt from LineStart and Indent.
  const int32_t start = s.LineStart + s.Indent;
  int32_t end = start;
  while (end < s.EndPosition && !kBreaks.Contains(t[end])) ++end;
  return Range(s.Text, start, TrimRight(t, start, end) - start);
}

const TByteString& EndWord() {
  static const TByteString word = BufferToByteString("end", 0, 3);
  return word;
}

}  // namespace

void TIniParserParams::Init(const TByteString& text, int32_t start, int32_t count) {
  const int32_t length = text.Length();
  if (start < 0) start = 0;
  // start is clipped before count, which keeps length - start from going negative and start +
  // count within the text. For a length of 10, start 12 and count 5 become 10 and 0.
  if (start > length) start = length;
  if (count < 0) count = 0;
  if (count > length - start) count = length - start;
  Text = text;
  Position = start;
  EndPosition = start + count;
  LineStart = start;
  Indent = 0;
  NameStart = NameLength = ValueStart = ValueLength = 0;
  LineBreak = kIniBreakNone;
}

int ParseIniLine(TIniParserParams& s) {
  SLM_ASSERT(s.Position >= 0 && s.Position <= s.EndPosition && s.EndPosition <= s.Text.Length(),
             "Range check error");
  const uint8_t* t = s.Text.Data();
  const int32_t end = s.EndPosition;
  const int32_t lineStart = s.Position;
  // The limit is the end of the whole range, not of the line. This works because CR and LF are not
  // blanks, so a blank line stops at its own break.
  const int32_t p = SkipBlanks(t, lineStart, end);
  int32_t lineEnd = p;
  while (lineEnd < end && !kBreaks.Contains(t[lineEnd])) ++lineEnd;
  const int32_t trimmedEnd = TrimRight(t, p, lineEnd);

  s.LineStart = lineStart;
  s.Indent = p - lineStart;
  s.NameStart = p;
  s.NameLength = 0;
  s.ValueStart = p;
  s.ValueLength = 0;
  const int kind = ClassifyLine(s, t, p, lineEnd, trimmedEnd);

  if (lineEnd >= end) {
    s.LineBreak = kIniBreakNone;
    s.Position = end;
  } else {
    const uint8_t b = t[lineEnd];
    // Two different break bytes in either order count as one break, two equal ones as two. CR LF
    // CR LF thus ends one line and adds one empty line. A partner outside the range is not looked
    // at.
    const bool pair = lineEnd + 1 < end && t[lineEnd + 1] == (b == CR ? LF : CR);
    s.LineBreak = b == CR ? (pair ? kIniBreakCRLF : kIniBreakCR) : (pair ? kIniBreakLFCR : kIniBreakLF);
    s.Position = lineEnd + (pair ? 2 : 1);
  }
  return kind;
}

void ParseText(TIniList* list, TIniParserParams& s, TIniFile* document) {
  if (list == nullptr) return;
  TIniList* base = list;          // the section being read, or the object body
  // Each object is added to its parent as soon as it is opened, so objects still open when the
  // text ends remain in the tree.
  std::vector<TIniList*> open;    // objects opened here, innermost last
  int32_t hidden = 0;             // object levels beyond the depth limit, kept as plain lines
  TInternCache names;
  // Kept apart from the names so that the two do not push each other out of the slots.
  TInternCache values;
  auto shortValue = [&](int32_t start, int32_t count) {
    return count <= 16 ? values.Get(s.Text, start, count) : Range(s.Text, start, count);
  };
  while (s.Position < s.EndPosition) {
    const int kind = ParseIniLine(s);
    TIniList* current = open.empty() ? base : open.back();
    switch (kind) {
      case kIniValueLine:
        AddLine(current, EmptyByteString, shortValue(s.ValueStart, s.ValueLength));
        break;
      case kIniKeyLine:
        AddLine(current, names.Get(s.Text, s.NameStart, s.NameLength), shortValue(s.ValueStart, s.ValueLength));
        break;
      case kIniSectionLine:
        // Inside an object the header only completes the innermost object.
        if (hidden > 0) {
          --hidden;
        } else if (!open.empty()) {
          open.pop_back();
        } else if (document == nullptr) {
          // Without a document there is nowhere to put a section, so reading stops. Position is
          // already behind the header.
          return;
        } else {
          // A repeated header finds the section that exists, and its lines are added there.
          TIniSection* section = document->FindSectionBytes(s.Text, s.NameStart, s.NameLength);
          if (section == nullptr) {
            section = New<TIniSection>(false);
            section->SetRawName(Range(s.Text, s.NameStart, s.NameLength));
            if (document->Add(section) < 0) {
              section->Free();
              section = nullptr;
            }
          }
          // If the new section was refused, base stays as it was and the following lines go to the
          // previous list.
          if (section != nullptr) base = section;
        }
        break;
      case kIniObjectLine:
        // Too deep an object is kept as text but still counted, so that its end line is matched
        // with it. After two such levels, two end lines are kept as text and the third closes a
        // real object.
        if (hidden > 0 || static_cast<int32_t>(open.size()) >= kMaxIniObjectDepth) {
          ++hidden;
          AddLine(current, EmptyByteString, WholeLine(s));
        } else {
          TIniObject* object =
              New<TIniObject>(names.Get(s.Text, s.NameStart, s.NameLength), names.Get(s.Text, s.ValueStart, s.ValueLength));
          if (current->Add(object) < 0) {
            object->Free();
          } else {
            open.push_back(object);
          }
        }
        break;
      default:  // end line
        if (hidden > 0) {
          --hidden;
          AddLine(current, EmptyByteString, WholeLine(s));
        } else if (!open.empty()) {
          open.pop_back();
        } else if (document == nullptr) {
          // An end line with no object opened here finishes the body the caller passed in.
          return;
        } else {
          // In a document, a stray end line is kept as a plain "end", whatever its case or the
          // text after it.
          AddLine(current, EmptyByteString, EndWord());
        }
        break;
    }
  }
}

// --- escaped values ---------------------------------------------------------------------------

TByteString EscapeIniValue(const std::u16string& text) {
  std::u16string escaped;
  escaped.reserve(text.size() + text.size() / 8 + 4);
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'\\') {
      escaped += u"\\\\";
    } else if (c == u'\r' || c == u'\n') {
      // A pair in either order becomes a single \n, so reading the value back gives one CR LF for
      // it, as it does for a lone CR or LF.
      const char16_t partner = c == u'\r' ? u'\n' : u'\r';
      if (i + 1 < n && text[i + 1] == partner) ++i;
      escaped += u"\\n";
    } else if (c >= 32) {
      escaped += c;  // other control characters, tab included, are dropped
    }
  }
  return WideToByteString(escaped);
}

bool TryUnescapeIniBytes(const TByteString& bytes, int32_t start, int32_t count, TByteString& result) {
  // Cleared first, so a caller that gets false finds an empty result and no half-converted bytes.
  result.Clear();
  const int32_t length = bytes.Length();
  if (start < 0) start = 0;
  if (start > length) start = length;
  if (count < 0) count = 0;
  if (count > length - start) count = length - start;
  const uint8_t* t = bytes.Data();
  std::vector<uint8_t> out;
  // Enough for every input, since each escape of two bytes yields at most two.
  out.reserve(static_cast<size_t>(count));
  const int32_t end = start + count;
  for (int32_t i = start; i < end; ++i) {
    // Working byte by byte suits UTF-8, where the bytes of a multi-byte character are all 0x80 or
    // above and cannot be mistaken for a backslash.
    const uint8_t b = t[i];
    if (b != '\\') {
      out.push_back(b);
      continue;
    }
    // A backslash as the last byte of the range has nothing to escape, so the value is refused,
    // like one with an unknown letter after it.
    if (i + 1 >= end) return false;
    const uint8_t next = t[++i];
    if (next == '\\') {
      out.push_back('\\');
    } else if (next == 'n') {
      out.push_back(CR);
      out.push_back(LF);
    } else {
      return false;
    }
  }
  result.Bytes = MakeDynByteArray(std::move(out));
  return true;
}

// Malformed input gives an empty string, just as empty input does; callers that must tell them
// apart need TryUnescapeIniBytes.
TByteString UnescapeIniBytes(const TByteString& bytes, int32_t start, int32_t count) {
  TByteString result;
  TryUnescapeIniBytes(bytes, start, count, result);
  return result;
}

std::u16string UnescapeIniText(const TByteString& bytes) { return UnescapeIniBytes(bytes).ToWide(); }

}  // namespace slm
