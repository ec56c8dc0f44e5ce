/*
 * Pulls named values out of a text by walking it once under the direction of a template. Build
 * cuts the template into a flat row of directives, and Structure then folds each list's items into
 * that list. Parse sets the text and the callback for the length of one run and sends a 1-based
 * position through RunSequence, RunList and Match, which move it forward or set it to 0 when a
 * text is not found. ExtractValues joins this to a template resource and collects the values in a
 * document.
 */
#include "publish/upload/TemplateParser.h"

#include <span>

#include "foundation/app/kxLog.h"
#include "foundation/core/SysObj2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

// Templates and replies are small; a larger stream is refused before anything is allocated.
constexpr int64_t kMaxText = 64 * 1024 * 1024;

const char kWrongKind[] = "неправильный тип";
const char kNoText[] = "не задан текст";
const char kNoListEnd[] = "Не найден \"/LIST\"";
const char kLastNotListEnd[] = "Последний итем должен быть \"/LIST\"";

std::string WholeStream(TStream* stream) {
  if (stream == nullptr) return std::string();
  stream->SetPosition(0);
  const int64_t size = stream->GetSize();
  if (size <= 0) return std::string();
  // The limit also keeps the size within the 32-bit count that Read takes.
  if (size > kMaxText) throw EParserError("the text is too long");
  std::string bytes(static_cast<size_t>(size), '\0');
  const int32_t read =
      stream->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), 0, static_cast<int32_t>(size));
  // A short read leaves only the bytes that arrived; a negative result gives an empty text.
  bytes.resize(static_cast<size_t>(std::max(read, 0)));
  return bytes;
}

std::u16string FromAnsi(const std::string& text) {
  // Returns early because the last index passed below would be -1 for an empty text.
  if (text.empty()) return std::u16string();
  return CodePageToWide(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()) - 1, 0,
                        static_cast<int>(text.size()), CP_ACP);
}

// Moves the items after each list up to its end into the list, and drops comments.
void Structure(std::vector<std::unique_ptr<TParserItem>>& items) {
  for (size_t i = 0; i < items.size();) {
    // The reference is to the item itself, not to its slot in the vector, so it stays valid while
    // later slots are erased.
    TParserItem& item = *items[i];
    if (item.Kind == kParserComment) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (item.Kind == kParserList) {
      // The first end directive after the list closes it, and it moves along as the last child,
      // where RunList looks for it.
      size_t end = i + 1;
      while (end < items.size() && items[end]->Kind != kParserListEnd) ++end;
      if (end >= items.size()) throw EParserError(kNoListEnd);
      for (size_t k = i + 1; k <= end; ++k) item.Children.push_back(std::move(items[k]));
      // The moved slots now hold null pointers and must go before the loop reaches them.
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, items.begin() + static_cast<std::ptrdiff_t>(end) + 1);
      Structure(item.Children);
    }
    ++i;
  }
}

}  // namespace

TParser::TParser(TStream* templateStream) { Build(WholeStream(templateStream)); }

TParser::TParser(const std::string& templateText) { Build(templateText); }

// Text outside the directives is skipped. A directive is recognised by its leading word, and all
// that follows the word is the argument, spaces included: "TEXT=id=" searches for "id=".
void TParser::Build(const std::string& text) {
  static const struct {
    const char* Word;
    uint8_t Kind;
  } kWords[] = {{"TEXT=", kParserText}, {"VALUE=", kParserValue}, {"LIST=", kParserList}, {"/LIST=", kParserListEnd},
                {"#", kParserComment}};
  mRoot = TParserItem{};
  bool open = false;
  size_t start = 0;
  for (size_t i = 0; i + 1 < text.size();) {
    if (!open && text[i] == '<' && text[i + 1] == '*') {
      open = true;
      start = i + 2;
      i += 2;
    } else if (open && text[i] == '*' && text[i + 1] == '>') {
      const std::string directive = text.substr(start, i - start);
      open = false;
      i += 2;
      auto item = std::make_unique<TParserItem>();
      // The root kind stands for "no word matched" until the loop below finds one.
      item->Kind = kParserRoot;
      for (const auto& w : kWords) {
        const std::string word = w.Word;
        if (directive.compare(0, word.size(), word) == 0) {
          item->Kind = w.Kind;
          item->Argument = directive.substr(word.size());
          break;
        }
      }
      if (item->Kind == kParserRoot) throw EParserError(kWrongKind);
      if (item->Argument.empty() && item->Kind != kParserListEnd) throw EParserError(kNoText);
      mRoot.Children.push_back(std::move(item));
    } else {
      ++i;
    }
  }
  Structure(mRoot.Children);
}

// Searches from pos on. On success FoundPos is the 1-based start and pos the place just after the
// match: "id=" in "id=42;" from 1 gives FoundPos 1 and pos 4. On failure both become 0, which the
// callers take as the signal to stop.
void TParser::Match(TParserItem& item, int32_t& pos) const {
  const std::string& text = *mText;
  if (item.Argument.empty()) {
    item.FoundPos = static_cast<int32_t>(text.size());
    pos = item.FoundPos;
    return;
  }
  const size_t found = pos >= 1 && static_cast<size_t>(pos - 1) <= text.size() ? text.find(item.Argument, static_cast<size_t>(pos - 1))
                                                                              : std::string::npos;
  if (found == std::string::npos) {
    item.FoundPos = 0;
    pos = 0;
    return;
  }
  item.FoundPos = static_cast<int32_t>(found) + 1;
  pos = item.FoundPos + static_cast<int32_t>(item.Argument.size());
}

// Runs the items once. True means that the list end was reached, so the block may repeat; false
// means that a text was missing or lay past the limit, or that the items ran out. A limit of 0 is
// no limit, and a negative repetition leaves the names without a number.
bool TParser::RunSequence(std::vector<std::unique_ptr<TParserItem>>& items, int32_t& pos, int32_t repetition,
                          int32_t limit) {
  const std::string& text = *mText;
  const auto stopped = [&] { return pos == 0 || (limit > 0 && pos > limit); };
  TParserItem* previous = nullptr;
  for (size_t k = 0; k < items.size(); ++k) {
    TParserItem& item = *items[k];
    if (item.Kind == kParserListEnd) return true;
    TParserItem* consumed = nullptr;
    if (item.Kind != kParserValue) {
      Match(item, pos);
      if (stopped()) return false;
    }
    if (item.Kind == kParserValue) {
      // A value that opens its sequence starts where the sequence stands.
      const int32_t begin = previous ? previous->FoundPos + static_cast<int32_t>(previous->Argument.size()) : pos;
      // With no fixed text after it, the value runs to the end of the text.
      int32_t end = static_cast<int32_t>(text.size()) + 1;
      // The text that closes a value is matched here and skipped in the loop. For "id=42;" with
      // ";" as the closing text, begin is 4 and end is 6, so the value is "42".
      if (k + 1 < items.size() && items[k + 1]->Kind == kParserText) {
        consumed = items[k + 1].get();
        Match(*consumed, pos);
        if (pos == 0) return false;
        end = consumed->FoundPos;
        ++k;
      }
      std::string value;
      if (begin >= 1 && end > begin) value = text.substr(static_cast<size_t>(begin - 1), static_cast<size_t>(end - begin));
      const std::string name = repetition >= 0 ? item.Argument + std::to_string(repetition) : item.Argument;
      if (*mOnValue) (*mOnValue)(name, value);
    } else if (item.Kind == kParserList) {
      RunList(item, pos);
    }
    // The closing text becomes the predecessor, so a value that follows directly starts right
    // after it.
    previous = consumed ? consumed : &item;
  }
  return false;
}

// Repeats the block until it no longer matches. With list marker "[", value id, text ";" and end
// marker "]", the text "[a;b;]" enters at pos 2 with limit 7. It gives id0 = "a" and id1 = "b";
// the third round finds no ";" and stops.
void TParser::RunList(TParserItem& list, int32_t& pos) {
  if (list.Children.empty() || list.Children.back()->Kind != kParserListEnd) throw EParserError(kLastNotListEnd);
  const std::string& text = *mText;
  const std::string& endMarker = list.Children.back()->Argument;
  int32_t limit = static_cast<int32_t>(text.size());
  if (!endMarker.empty() && pos >= 1) {
    const size_t found = static_cast<size_t>(pos - 1) <= text.size() ? text.find(endMarker, static_cast<size_t>(pos - 1))
                                                                     : std::string::npos;
    // The limit is the position just after the end marker; texts matched beyond it belong to what
    // follows the list.
    if (found != std::string::npos) limit = static_cast<int32_t>(found + endMarker.size()) + 1;
  }
  for (int32_t repetition = 0;; ++repetition) {
    const int32_t before = pos;
    if (!RunSequence(list.Children, pos, repetition, limit)) break;
    // A block that matches nothing would repeat for ever.
    if (pos == before) break;
  }
  // Also replaces the 0 left by the failed last round, so the items after the list can go on
  // matching.
  pos = limit;
}

void TParser::Parse(TStream* textStream, const TParserValueEvent& onValue) { Parse(WholeStream(textStream), onValue); }

void TParser::Parse(const std::string& text, const TParserValueEvent& onValue) {
  LogWrite("TParser.Parse, text=" + text);
  // Both pointers are borrowed for this run alone. The callback must not call Parse on the same
  // parser, since the inner run would clear them under the outer one.
  mText = &text;
  mOnValue = &onValue;
  int32_t pos = 1;
  try {
    RunSequence(mRoot.Children, pos, -1, 0);
  } catch (...) {
    mText = nullptr;
    mOnValue = nullptr;
    // The pointers are cleared on this path too, so that none is left to a text that may be gone.
    throw;
  }
  mText = nullptr;
  mOnValue = nullptr;
}

void TMemIniReader::Value(const std::string& name, const std::string& value) {
  // Without a document the value is dropped.
  if (Values) Values->WriteString(u"Values", FromAnsi(name), FromAnsi(value));
}

TIniFile* ExtractValues(const std::u16string& templateName, TStream* textStream) {
  TRef<TIniFile> values = MakeRef<TIniFile>();
  try {
    TRef<TResourceStream> resource = TRef<TResourceStream>::Adopt(OpenResourceStream(templateName, RT_RCDATA));
    if (!resource) return values.Detach();
    std::unique_ptr<TParser> parser;
    // Caught separately, so that the log tells a bad template from a failed parse.
    try {
      parser = std::make_unique<TParser>(resource.Get());
    } catch (const std::exception& e) {
      LogWrite(std::string("ExtractValues: the template cannot be read: ") + e.what());
      return values.Detach();
    }
    TMemIniReader reader(values.Get());
    parser->Parse(textStream, [&reader](const std::string& name, const std::string& value) { reader.Value(name, value); });
  } catch (const std::exception& e) {
    LogWrite(std::string("ExtractValues: ") + e.what());
  }
  // Detach passes the reference to the caller, with whatever was written before a failure.
  return values.Detach();
}

}  // namespace slm
