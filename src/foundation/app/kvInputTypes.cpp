/*
 * Maps key names to key codes and back, and reads shortcut texts with their help. One table holds
 * 256 entries indexed by key code; an entry can also hang in two hash chains, one by name and one
 * by short name, whose links are key codes instead of pointers. Fill builds the table on first
 * use, and Register files each name in its matching form. ParseShortCutText splits off the
 * modifiers and leaves the last part to KeyCodeFromName, which searches the names before the short
 * names.
 */
#include "foundation/app/kvInputTypes.h"

#include <memory>

#include "foundation/text/kvByteStringUtils.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr int kChains = 127;

// The links are key codes in a byte. Code 0 is free to end a chain because Register asserts a code
// of 1 to 255.
struct TKeyEntry {
  std::u16string Name;
  std::u16string ShortName;
  uint8_t NameLink = 0;   // next code in the name chain; 0 ends it
  uint8_t ShortLink = 0;  // next code in the short-name chain
};

struct TKeyTable {
  TKeyEntry Entries[256];
  uint8_t NameHeads[kChains] = {};
  uint8_t ShortHeads[kChains] = {};
};

// Texts that SameTextW takes as equal must hash alike, or Lookup would search the wrong chain.
int ChainOf(const std::u16string& s) {
  return static_cast<int>(HashWideText(s, 1, static_cast<int32_t>(s.size())) % kChains);
}

// Takes a code out of a chain (a code filed again must not leave its old links behind).
void Unlink(TKeyTable& t, uint8_t* heads, bool shortChain, const std::u16string& name, uint8_t code) {
  if (name.empty()) return;
  auto link = [&](uint8_t c) -> uint8_t& { return shortChain ? t.Entries[c].ShortLink : t.Entries[c].NameLink; };
  // This points to the link that leads to the current entry, first the chain head and then an
  // entry's own link, so the first entry is taken out just like a later one. The guard limits the
  // walk to 256 steps.
  uint8_t* at = &heads[ChainOf(name)];
  for (int guard = 0; *at != 0 && guard < 256; ++guard) {
    if (*at == code) {
      *at = link(code);
      link(code) = 0;
      return;
    }
    at = &link(*at);
  }
}

void Register(TKeyTable& t, int32_t code, const std::u16string& literal, const std::u16string& shortName) {
  SLM_ASSERT(code >= 1 && code <= 255 && !literal.empty(), "Assertion failure");
  auto c = static_cast<uint8_t>(code);
  TKeyEntry& e = t.Entries[c];
  // The old names must still be in the entry here, since Unlink finds the chain by hashing them.
  Unlink(t, t.NameHeads, false, e.Name, c);
  Unlink(t, t.ShortHeads, true, e.ShortName, c);
  e.Name = KeyNameMatchingForm(literal);
  e.ShortName = shortName;
  int h = ChainOf(e.Name);
  // Filed at the head, so when two codes share a name the one filed last is found.
  e.NameLink = t.NameHeads[h];
  t.NameHeads[h] = c;
  if (!shortName.empty()) {
    h = ChainOf(shortName);
    e.ShortLink = t.ShortHeads[h];
    t.ShortHeads[h] = c;
  }
}

void Fill(TKeyTable& t) {
  struct TName {
    int32_t Code;
    const char16_t* Name;
    const char16_t* Short;
  };
  static const TName kNames[] = {
      {3, u"BREAK", u""},          {8, u"BACK_SPACE", u"BkSpc"}, {9, u"TAB", u""},
      {12, u"CLEAR", u""},         {13, u"ENTER", u""},          {16, u"SHIFT", u""},
      {17, u"CONTROL", u"Ctrl"},   {18, u"MENU", u"Alt"},        {19, u"PAUSE", u""},
      {20, u"CAPS_LOCK", u"Caps"}, {21, u"KANA", u""},           {21, u"HANGUL", u""},
      {23, u"JUNJA", u""},         {24, u"FINAL", u""},          {25, u"HANJA", u""},
      {25, u"KANJI", u""},         {28, u"CONVERT", u""},        {29, u"NONCONVERT", u""},
      {30, u"ACCEPT", u""},        {31, u"MODECHANGE", u""},     {27, u"ESCAPE", u"Esc"},
      {32, u"SPACE", u""},         {33, u"PAGE_UP", u"PgUp"},    {34, u"PAGE_DOWN", u"PgDn"},
      {35, u"END", u""},           {36, u"HOME", u""},           {37, u"LEFT", u""},
      {38, u"UP", u""},            {39, u"RIGHT", u""},          {40, u"DOWN", u""},
      {41, u"SELECT", u""},        {42, u"PRINT", u""},          {43, u"EXECUTE", u""},
      {44, u"SNAPSHOT", u"PrnScr"}, {45, u"INSERT", u"Ins"},     {46, u"DELETE", u"Del"},
      {47, u"HELP", u""},
  };
  // A later row replaces an earlier one for the same code: 21 ends up as "Hangul" and 25 as
  // "Kanji", while "Kana" and "Hanja" are not found.
  for (const auto& n : kNames) Register(t, n.Code, n.Name, n.Short);
  // Codes 96 to 105: digit 5 gives code 101 with the names "Numpad5" and "Num5".
  for (int i = 0; i <= 9; ++i) {
    std::u16string digit(1, static_cast<char16_t>(u'0' + i));
    Register(t, 96 + i, u"NUMPAD" + digit, u"Num" + digit);
  }
  static const TName kMore[] = {
      {106, u"MULTIPLY", u"Mul"},      {107, u"ADD", u""},          {108, u"SEPARATOR", u""},
      {109, u"SUBTRACT", u"Sub"},      {110, u"DECIMAL", u""},      {111, u"DIVIDE", u"Div"},
      {144, u"NUM_LOCK", u"Num"},      {145, u"SCROLL_LOCK", u"Scroll"}, {91, u"L_WIN", u""},
      {92, u"R_WIN", u""},             {93, u"APPS", u"Mnu"},       {186, u"SEMICOLON", u""},
      {187, u"PLUS", u""},             {188, u"COMMA", u""},        {189, u"MINUS", u""},
      {190, u"PERIOD", u""},           {191, u"QUESTION_MARK", u"Question"}, {192, u"TILDE", u""},
      {219, u"LEFT_BRACKET", u""},     {220, u"BACK_SLASH", u""},   {221, u"RIGHT_BRACKET", u""},
      {222, u"QUOTES", u""},
  };
  for (const auto& n : kMore) Register(t, n.Code, n.Name, n.Short);
  for (int i = 0; i <= 9; ++i) Register(t, 48 + i, std::u16string(1, static_cast<char16_t>(u'0' + i)), u"");
  for (int i = 0; i < 26; ++i) Register(t, 65 + i, std::u16string(1, static_cast<char16_t>(u'A' + i)), u"");
  // Codes 112 to 135. The tens digit is written from 10 on: 12 gives "F12" for code 123, while 9
  // gives plain "F9".
  for (int i = 1; i <= 24; ++i) {
    std::u16string n = u"F";
    if (i >= 10) n += static_cast<char16_t>(u'0' + i / 10);
    n += static_cast<char16_t>(u'0' + i % 10);
    Register(t, 111 + i, n, u"");
  }
}

std::unique_ptr<TKeyTable>& TableRef() {
  static std::unique_ptr<TKeyTable> table;
  return table;
}

TKeyTable& KeyNameTable() {
  auto& t = TableRef();
  if (!t) {
    // Filled before it is stored, so an exception in Fill leaves no half-built table behind and
    // the next call starts again.
    auto fresh = std::make_unique<TKeyTable>();
    Fill(*fresh);
    t = std::move(fresh);
  }
  return *t;
}

uint16_t Lookup(const TKeyTable& t, const std::u16string& text, bool shortNames) {
  int h = ChainOf(text);
  uint8_t c = shortNames ? t.ShortHeads[h] : t.NameHeads[h];
  for (int guard = 0; c != 0 && guard < 256; ++guard) {
    const TKeyEntry& e = t.Entries[c];
    if (SameTextW(shortNames ? e.ShortName : e.Name, text)) return c;
    c = shortNames ? e.ShortLink : e.NameLink;
  }
  return 0;
}

}  // namespace

std::u16string KeyNameMatchingForm(const std::u16string& literal) {
  if (literal.empty()) return {};
  std::u16string out(1, literal[0]);
  bool underscore = false;
  for (size_t i = 1; i < literal.size(); ++i) {
    // Only the first underscore is special: "A_B_C" becomes "AB_c", with the B kept as given and
    // the second underscore left in. An underscore at the very end is dropped with nothing to
    // follow it.
    if (literal[i] == u'_' && !underscore) {
      underscore = true;
      if (i + 1 < literal.size()) out += literal[++i];
      continue;
    }
    out += FoldCaseW(literal, static_cast<int>(i) + 1, 1);
  }
  return out;
}

void RegisterKeyName(int32_t keyCode, const std::u16string& name, const std::u16string& shortName) {
  Register(KeyNameTable(), keyCode, name, shortName);
}

uint16_t KeyCodeFromName(const std::u16string& text) {
  if (text.empty()) return 0;
  if (text[0] == u'#') {
    uint32_t value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
      char16_t c = text[i];
      uint32_t digit;
      if (c >= u'0' && c <= u'9')
        digit = c - u'0';
      else if (c >= u'A' && c <= u'Z')
        digit = c - u'A' + 10;
      else if (c >= u'a' && c <= u'z')
        digit = c - u'a' + 10;
      else
        return 0;
      value = value * 10 + digit;
    }
    return static_cast<uint16_t>(value);
  }
  const TKeyTable& t = KeyNameTable();
  if (uint16_t c = Lookup(t, text, false)) return c;
  return Lookup(t, text, true);
}

bool ParseShortCutText(const std::u16string& text, TShortCut& shortcut) {
  shortcut = TShortCut{};
  if (text.empty()) return false;
  size_t start = 0;
  // The last character is not tested as a separator, so in "Ctrl++" the key text is "+". For
  // "Ctrl+PgUp" the plus at index 4 sets ssCtrl, start becomes 5, and "PgUp" gives 33 through the
  // short names.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'+') continue;
    std::u16string part = text.substr(start, i - start);
    if (part == u"Ctrl")
      shortcut.Modifiers |= ssCtrl;
    else if (part == u"Alt")
      shortcut.Modifiers |= ssAlt;
    else if (part == u"Shift")
      shortcut.Modifiers |= ssShift;
    else if (part == u"Cmd")
      shortcut.Modifiers |= ssCmd;
    else
      return false;
    start = i + 1;
  }
  shortcut.KeyCode = KeyCodeFromName(text.substr(start));
  return shortcut.KeyCode != 0;
}

// Entry 0 exists but holds no name, so code 0 gives an empty text just as codes from 256 on do.
std::u16string KeyNameOf(uint16_t keyCode) { return keyCode < 256 ? KeyNameTable().Entries[keyCode].Name : std::u16string(); }

std::u16string KeyShortNameOf(uint16_t keyCode) {
  return keyCode < 256 ? KeyNameTable().Entries[keyCode].ShortName : std::u16string();
}

}  // namespace slm
