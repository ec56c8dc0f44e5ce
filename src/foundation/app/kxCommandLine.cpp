/*
 * Splits a command-line text into tokens, files them by switch name and keeps one such result for
 * the process. The accessors go through Process, which fills the state on first use;
 * LoadCommandLine replaces it and FinalizeCommandLine drops it. References and pointers obtained
 * from the accessors end with that state.
 */
#include "foundation/app/kxCommandLine.h"

#include <memory>

#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {
namespace {

// Control characters such as tab and line feed count as blanks too.
bool IsCommandBlank(char16_t c) { return c <= u' '; }

int32_t HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

struct TProcessCommandLine {
  std::u16string ProgramPath;
  std::vector<std::u16string> Tokens;
  TRef<TCommandsStorage> Store;
};

std::unique_ptr<TProcessCommandLine>& ProcessState() {
  static std::unique_ptr<TProcessCommandLine> state;
  return state;
}

// The program path comes from the file layer, not from the first token. That token is still parsed
// like the rest, so a program name ends up as a value of the empty switch.
void FillProcessCommandLine(TProcessCommandLine& state, const std::u16string& text) {
  state.ProgramPath = FileAPI->GetModuleFileName(nullptr);
  state.Tokens = SplitCommandLine(text);
  state.Store = MakeRef<TCommandsStorage>();
  ParseCommandLine(state.Tokens, state.Store.Get());
}

TProcessCommandLine& Process() {
  std::unique_ptr<TProcessCommandLine>& state = ProcessState();
  if (!state) {
    auto made = std::make_unique<TProcessCommandLine>();
    FillProcessCommandLine(*made, FileAPI->GetCommandLine());
    // Stored after filling has succeeded; if it throws, no half-filled state remains and the next
    // call tries again.
    state = std::move(made);
  }
  return *state;
}

}  // namespace

// Parses sign, prefix and digits in turn and gives up with the default at the first character that
// does not fit. "-$10" gives -16, "0xFFFFFFFF" gives -1, while "12 " and "2147483648" give the
// default.
int32_t TCommandItem::AsInteger(int32_t def) const {
  const std::u16string& s = mText;
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  bool hex = false;
  if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // Catches an empty text as well as a lone sign or prefix, such as "-" or "0x".
  if (i == s.size()) return def;
  // Hexadecimal runs up to 32 bits and wraps into the sign; decimal must fit as it stands.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  // The limit is tested after each digit, so the value is at most 32 bits wide before the next
  // multiplication and the 64-bit product cannot overflow, however long the text.
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const int32_t digit = hex ? HexDigit(s[i]) : (s[i] >= u'0' && s[i] <= u'9' ? s[i] - u'0' : -1);
    if (digit < 0) return def;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (value > limit) return def;
  }
  const uint32_t bits = static_cast<uint32_t>(value);
  // Negation is done unsigned because -2147483648 has no positive counterpart in 32 signed bits. A
  // signed hexadecimal value wraps the same way: "-0xFFFFFFFF" gives 1.
  return static_cast<int32_t>(negative ? 0u - bits : bits);
}

void TCommand::Dispose() {
  FreeItems();
  TKeyItem::Dispose();
}

TCommandItem* TCommand::Value(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<TCommandItem*>(GetItem(index));
}

void TCommand::AddValue(const std::u16string& text) { Add(New<TCommandItem>(text)); }

void TCommandsStorage::Dispose() {
  Clear(true);
  THashList::Dispose();
}

// Find and Values cast the store's items to TCommand without a check, so this must keep creating
// that type.
TKeyItem* TCommandsStorage::CreateItem(THashItem* bucket, const std::u16string& key) {
  return New<TCommand>(bucket, key);
}

TCommand* TCommandsStorage::Find(const std::u16string& key) {
  TKeyItem* item = nullptr;
  return Find(key, item) ? static_cast<TCommand*>(item) : nullptr;
}

TCommand* TCommandsStorage::Values(const std::u16string& key) { return static_cast<TCommand*>(GetOrAdd(key)); }

std::u16string UnquoteToken(std::u16string_view span) {
  if (!span.empty() && span.front() == u'"') span.remove_prefix(1);
  if (!span.empty() && span.back() == u'"') span.remove_suffix(1);
  std::u16string token;
  token.reserve(span.size());
  for (char16_t c : span)
    if (c != u'"') token += c;
  return token;
}

// Finds the end of each token first and strips its quotes afterwards. The text app "a b"c "" gives
// app, a bc and an empty token. A quote that is not closed runs to the end of the text.
std::vector<std::u16string> SplitCommandLine(const std::u16string& text) {
  std::vector<std::u16string> tokens;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsCommandBlank(text[i])) ++i;
    if (i == n) break;
    const size_t start = i;
    bool quoted = false;
    for (; i < n; ++i) {
      if (text[i] == u'"') quoted = !quoted;
      else if (!quoted && IsCommandBlank(text[i])) break;
    }
    tokens.push_back(UnquoteToken(std::u16string_view(text).substr(start, i - start)));
  }
  return tokens;
}

// For app -Size 10 20 -f the store holds app under the empty name, 10 and 20 under size, and f
// without values. Quotes are gone by now, so a quoted "-x" is a switch too, and a negative number
// such as -5 becomes the switch 5.
void ParseCommandLine(const std::vector<std::u16string>& tokens, TCommandsStorage* store) {
  std::u16string key;
  for (const std::u16string& token : tokens) {
    if (token.empty()) continue;
    if (token[0] == u'-') {
      // A lone "-" leaves an empty key, so the values after it join those before the first switch.
      key = LowerCaseW(token.substr(1));
      store->Values(key);
    } else {
      store->Values(key)->AddValue(token);
    }
  }
}

void ParseCommandLine(const std::u16string& text, TCommandsStorage* store) {
  ParseCommandLine(SplitCommandLine(text), store);
}

const std::u16string& CommandLineProgramPath() { return Process().ProgramPath; }
const std::vector<std::u16string>& CommandLineTokens() { return Process().Tokens; }

std::u16string CommandLineToken(int32_t index) {
  const std::vector<std::u16string>& tokens = Process().Tokens;
  if (index < 0 || static_cast<size_t>(index) >= tokens.size()) return {};
  return tokens[static_cast<size_t>(index)];
}

// Searches the tokens, not the store, so upper and lower case stay distinct here.
bool HasCommandLineToken(const std::u16string& text) {
  for (const std::u16string& token : Process().Tokens)
    if (token == text) return true;
  return false;
}

TCommandsStorage* ProcessCommands() { return Process().Store.Get(); }

void LoadCommandLine(const std::u16string& text) {
  // The new state is complete before it replaces the old one; a failure while filling keeps the
  // old command line.
  auto made = std::make_unique<TProcessCommandLine>();
  FillProcessCommandLine(*made, text);
  ProcessState() = std::move(made);
}

void FinalizeCommandLine() { ProcessState().reset(); }

}  // namespace slm
