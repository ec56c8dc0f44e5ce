// The template text extractor: TParser pulls named values out of a text by a template that lists,
// in order, the fixed texts around the wanted values. Directives are written "<*" WORD argument
// "*>":
//   TEXT=t     a fixed text to find        VALUE=name   the value up to the next fixed text
//   LIST=m     a repeated block after m     /LIST=e      its end, before e (e may be empty)
//   #text      a comment
// Values of a block are named with the repetition number after the name ("id0", "id1" ...). The
// parser walks through the text once; matching is exact and case-sensitive, positions 1-based.
// Texts are 8-bit. ExtractValues reads a template compiled into the program ("TEMPLATE_4": the
// video identifier of the video service's reply).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"

namespace slm {

class TIniFile;
class TStream;

// The parser's errors; their messages are the system's own texts.
class EParserError : public Exception {
 public:
  using Exception::Exception;
};

constexpr uint8_t kParserText = 0;
constexpr uint8_t kParserValue = 1;
constexpr uint8_t kParserList = 2;
constexpr uint8_t kParserListEnd = 3;
constexpr uint8_t kParserComment = 4;
constexpr uint8_t kParserRoot = 5;

// One directive; only the root and list items have children, which they own.
class TParserItem {
 public:
  uint8_t Kind = kParserRoot;
  std::string Argument;
  int32_t FoundPos = 0;  // where the argument last matched, 0 when it did not
  std::vector<std::unique_ptr<TParserItem>> Children;
};

// Receives a value's name and the value.
using TParserValueEvent = std::function<void(const std::string& name, const std::string& value)>;

class TParser {
 public:
  // Reads the whole stream from its start and builds the directives; EParserError for a directive
  // of no kind ("неправильный тип"), one without its text ("не задан текст") and a list without
  // its end (Не найден "/LIST"). A directive still open at the end is dropped.
  explicit TParser(TStream* templateStream);
  explicit TParser(const std::string& templateText);
  // Reads the whole stream from its start, logs it and runs the directives over it, handing each
  // value to the callback. EParserError (Последний итем должен быть "/LIST") for a list whose last
  // item is not its end; values delivered before stay delivered.
  void Parse(TStream* textStream, const TParserValueEvent& onValue);
  void Parse(const std::string& text, const TParserValueEvent& onValue);

  const TParserItem& Root() const { return mRoot; }

 private:
  void Build(const std::string& templateText);
  bool RunSequence(std::vector<std::unique_ptr<TParserItem>>& items, int32_t& pos, int32_t repetition, int32_t limit);
  void RunList(TParserItem& list, int32_t& pos);
  void Match(TParserItem& item, int32_t& pos) const;

  TParserItem mRoot;
  const std::string* mText = nullptr;
  const TParserValueEvent* mOnValue = nullptr;
};

// Writes the values it is given into section "Values" of the document (names and values from the
// ANSI code page; a later value of a name replaces the earlier). Owns nothing.
class TMemIniReader {
 public:
  explicit TMemIniReader(TIniFile* values) : Values(values) {}
  void Value(const std::string& name, const std::string& value);
  TIniFile* Values;
};

// The values the program's template resource of that name finds in the text (read from its
// start), in section "Values" of a new document that the caller releases. A missing resource or
// a template that cannot be built gives an empty document; a failing parse the values found
// before. Never raises.
[[nodiscard]] TIniFile* ExtractValues(const std::u16string& templateName, TStream* textStream);

}  // namespace slm
