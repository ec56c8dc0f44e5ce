// The line tokenizer of the extended-INI text, the reading loop that builds the document tree
// from it, and the escaped form of single values.
//
// Every line is one of five kinds: a value-only line (comment, blank line, free text), a key
// "name=value", a section header "[name]", an object header "object name:Class" and an end
// line "end". A line break is CR LF, LF CR, a lone CR or a lone LF.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/text/kvByteString.h"

namespace slm {

class TIniList;
class TIniFile;

// The kinds ParseIniLine returns.
enum TIniLineKind : int {
  kIniValueLine = 0,
  kIniKeyLine = 1,
  kIniSectionLine = 2,
  kIniObjectLine = 3,
  kIniEndLine = 4,
};

// How a line ended (TIniParserParams::LineBreak).
enum TIniLineBreak : uint8_t {
  kIniBreakNone = 0,  // end of the text
  kIniBreakCRLF = 1,
  kIniBreakLFCR = 2,
  kIniBreakCR = 3,
  kIniBreakLF = 4,
};

// Object levels read as objects; deeper object blocks are kept as plain lines, so a hostile
// document cannot exhaust the stack of the tree's recursive operations.
constexpr int32_t kMaxIniObjectDepth = 400;

// The tokenizer's state: byte ranges into Text, filled by one ParseIniLine.
struct TIniParserParams {
  int32_t NameStart = 0;   // name of a key, section or object
  int32_t NameLength = 0;
  int32_t ValueStart = 0;  // value of a key or value-only line, class of an object
  int32_t ValueLength = 0;
  TByteString Text;
  int32_t Position = 0;     // first byte of the next line
  int32_t EndPosition = 0;  // one past the last byte to read
  int32_t LineStart = 0;
  int32_t Indent = 0;       // leading blanks of the line
  uint8_t LineBreak = kIniBreakNone;

  // Reads bytes [start, start+count) of text (clipped).
  void Init(const TByteString& text, int32_t start = 0, int32_t count = kToEnd);
  bool AtEnd() const { return Position >= EndPosition; }
};

// Classifies the line at Position, fills the ranges and moves Position past the line and its break.
int ParseIniLine(TIniParserParams& state);

// Reads lines until EndPosition. With a document, a whole document is read into it (list is the
// document); without one, the body of an object is read into list until its end line.
void ParseText(TIniList* list, TIniParserParams& state, TIniFile* document);

// UTF-8 in which a backslash becomes "\\", each line break "\n", and other characters below 32
// (tab included) are dropped.
TByteString EscapeIniValue(const std::u16string& text);
// "\\" gives a backslash and "\n" CR LF; any other escape, or a backslash at the end, gives an
// empty result.
TByteString UnescapeIniBytes(const TByteString& bytes, int32_t start = 0, int32_t count = kToEnd);
std::u16string UnescapeIniText(const TByteString& bytes);
// The same, telling a bad escape (false) from an empty text.
bool TryUnescapeIniBytes(const TByteString& bytes, int32_t start, int32_t count, TByteString& result);

}  // namespace slm
