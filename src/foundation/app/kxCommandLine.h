// The command line both programs share: its tokens in order, and a store that files every "-name"
// switch (the name lower-cased) with the tokens that follow it.
//
// Syntax of a command-line text: a token is a run of characters above U+0020; a double quote
// toggles a quoted part in which blanks do not end the token; quotes only group (there is no
// escape) and never remain in a token. The process's arguments come joined by the file layer
// (GetCommandLine, which quotes those holding blanks) and are split here like any other text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kvHashLists.h"

namespace slm {

// One value of a switch.
class TCommandItem : public TRefObject {
 public:
  explicit TCommandItem(std::u16string text) : mText(std::move(text)) {}
  const std::u16string& Text() const { return mText; }
  // The text as a signed 32-bit integer: leading blanks, an optional sign, then decimal digits or
  // hexadecimal ones after "$", "x", "X", "0x" or "0X". The default when the text is empty,
  // anything follows the digits, or the number does not fit.
  int32_t AsInteger(int32_t def) const;

 protected:
  ~TCommandItem() override = default;

 private:
  std::u16string mText;
};

// The values of one switch in command-line order; they go with it.
class TCommand : public TKeyItem {
 public:
  using TKeyItem::TKeyItem;
  void Dispose() override;
  // The value at an index; nil out of range.
  TCommandItem* Value(int32_t index) const;
  void AddValue(const std::u16string& text);

 protected:
  ~TCommand() override = default;
};

// Switch name -> TCommand. Keys compare exactly; the parser files lower-case names only, so
// callers look up lower-case names.
class TCommandsStorage : public THashList {
 public:
  TCommandsStorage() : THashList(251) {}
  // Frees every switch with its values.
  void Dispose() override;
  TKeyItem* CreateItem(THashItem* bucket, const std::u16string& key) override;
  using THashList::Find;
  // The switch, or nil when it was not given.
  TCommand* Find(const std::u16string& key);
  // The switch's value list, added (empty) when missing.
  TCommand* Values(const std::u16string& key);

 protected:
  ~TCommandsStorage() override = default;
};

// Removes a leading and a trailing double quote, then every other one.
std::u16string UnquoteToken(std::u16string_view span);
// The tokens of a command-line text (see above); "" gives an empty token.
std::vector<std::u16string> SplitCommandLine(const std::u16string& text);
// Files the tokens into the store: a token beginning with "-" makes the rest of it, lower-cased,
// the current switch (created without values); any other non-empty token is a value of the
// current switch, which is the empty name before the first switch. A repeated switch collects the
// values of all its occurrences.
void ParseCommandLine(const std::vector<std::u16string>& tokens, TCommandsStorage* store);
// Splits the text, then files it.
void ParseCommandLine(const std::u16string& text, TCommandsStorage* store);

// --- the process's command line, read on first use (main thread) --------------------------------

// The full path of the running program.
const std::u16string& CommandLineProgramPath();
// Every token, the program as started first.
const std::vector<std::u16string>& CommandLineTokens();
// The token at an index; empty beyond the last.
std::u16string CommandLineToken(int32_t index);
// Whether one token equals the text exactly (case and dash included), wherever it stands.
bool HasCommandLineToken(const std::u16string& text);
// The switches of the process's command line.
TCommandsStorage* ProcessCommands();
// Replaces the process's command line by this text (the program first).
void LoadCommandLine(const std::u16string& text);
// Frees the store and the tokens; the next use reads the process again.
void FinalizeCommandLine();

}  // namespace slm
