/*
 * Checks the translation between key codes and key names, and the parsing of shortcut texts built
 * on those names. A table of expected names, extended by generated digits, letters and function
 * keys, is run through the lookups in both directions. Other tests cover numeric key texts, the
 * conversion of name literals into their matching form, the refusal of bad registrations and the
 * splitting of shift states into keys and buttons. The registered names are shared by the whole
 * process, so a test that registers one must use a code that no other test relies on.
 */
#include "foundation/app/kvInputTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

struct KeyName {
  uint16_t Code;
  // Null in the generated entries, for which the test derives the name from the code.
  const char16_t* Name;   // the matching form
  const char16_t* Short;  // empty: none
};

// The table as the key names are written down for menu and toolbar definitions.
const KeyName kTable[] = {
    {3, u"Break", u""},          {8, u"BackSpace", u"BkSpc"},   {9, u"Tab", u""},
    {12, u"Clear", u""},         {13, u"Enter", u""},           {16, u"Shift", u""},
    {17, u"Control", u"Ctrl"},   {18, u"Menu", u"Alt"},         {19, u"Pause", u""},
    {20, u"CapsLock", u"Caps"},  {21, u"Hangul", u""},          {23, u"Junja", u""},
    {24, u"Final", u""},         {25, u"Kanji", u""},           {28, u"Convert", u""},
    {29, u"Nonconvert", u""},    {30, u"Accept", u""},          {31, u"Modechange", u""},
    {27, u"Escape", u"Esc"},     {32, u"Space", u""},           {33, u"PageUp", u"PgUp"},
    {34, u"PageDown", u"PgDn"},  {35, u"End", u""},             {36, u"Home", u""},
    {37, u"Left", u""},          {38, u"Up", u""},              {39, u"Right", u""},
    {40, u"Down", u""},          {41, u"Select", u""},          {42, u"Print", u""},
    {43, u"Execute", u""},       {44, u"Snapshot", u"PrnScr"},  {45, u"Insert", u"Ins"},
    {46, u"Delete", u"Del"},     {47, u"Help", u""},            {96, u"Numpad0", u"Num0"},
    {97, u"Numpad1", u"Num1"},   {98, u"Numpad2", u"Num2"},     {99, u"Numpad3", u"Num3"},
    {100, u"Numpad4", u"Num4"},  {101, u"Numpad5", u"Num5"},    {102, u"Numpad6", u"Num6"},
    {103, u"Numpad7", u"Num7"},  {104, u"Numpad8", u"Num8"},    {105, u"Numpad9", u"Num9"},
    {106, u"Multiply", u"Mul"},  {107, u"Add", u""},            {108, u"Separator", u""},
    {109, u"Subtract", u"Sub"},  {110, u"Decimal", u""},        {111, u"Divide", u"Div"},
    {144, u"NumLock", u"Num"},   {145, u"ScrollLock", u"Scroll"}, {91, u"LWin", u""},
    {92, u"RWin", u""},          {93, u"Apps", u"Mnu"},         {186, u"Semicolon", u""},
    {187, u"Plus", u""},         {188, u"Comma", u""},          {189, u"Minus", u""},
    {190, u"Period", u""},       {191, u"QuestionMark", u"Question"}, {192, u"Tilde", u""},
    {219, u"LeftBracket", u""},  {220, u"BackSlash", u""},      {221, u"RightBracket", u""},
    {222, u"Quotes", u""},
};

// Changes only a to z, which is enough because the names are plain ASCII; digits pass through
// unchanged.
std::u16string Upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

TEST(KeyNames, EveryNameAndShortNameMapsBothWays) {
  std::vector<KeyName> all(std::begin(kTable), std::end(kTable));
  // Digits take codes 48 to 57, letters 65 to 90 and F1 to F24 codes 112 to 135. None of them has
  // a short name.
  for (int i = 0; i <= 9; ++i) all.push_back({static_cast<uint16_t>(48 + i), nullptr, u""});
  for (int i = 0; i < 26; ++i) all.push_back({static_cast<uint16_t>(65 + i), nullptr, u""});
  for (int i = 1; i <= 24; ++i) all.push_back({static_cast<uint16_t>(111 + i), nullptr, u""});
  int named = 0;
  for (auto& k : all) {
    std::u16string name;
    if (k.Name != nullptr) {
      name = k.Name;
    } else if (k.Code < 65) {
      name = std::u16string(1, static_cast<char16_t>(k.Code));
    } else if (k.Code <= 90) {
      name = std::u16string(1, static_cast<char16_t>(k.Code));
    } else {
      std::string f = "F" + std::to_string(k.Code - 111);
      name = std::u16string(f.begin(), f.end());
    }
    SCOPED_TRACE(k.Code);
    EXPECT_EQ(KeyNameOf(k.Code), name);
    EXPECT_EQ(KeyShortNameOf(k.Code), std::u16string(k.Short));
    EXPECT_EQ(KeyCodeFromName(name), k.Code);
    // Names are found whatever their case, although KeyNameOf returns just one spelling.
    EXPECT_EQ(KeyCodeFromName(Lower(name)), k.Code);
    EXPECT_EQ(KeyCodeFromName(Upper(name)), k.Code);
    if (k.Short[0] != 0) {
      EXPECT_EQ(KeyCodeFromName(k.Short), k.Code);
      EXPECT_EQ(KeyCodeFromName(Lower(k.Short)), k.Code);
    }
    ++named;
  }
  EXPECT_EQ(std::size(kTable), 67u);
  // 127 names in all. The fixed total catches an entry dropped from the table or from a generating
  // loop.
  EXPECT_EQ(named, 67 + 10 + 26 + 24);
  // Codes without a name.
  for (uint16_t code : {0, 1, 2, 4, 10, 22, 26, 112 + 24, 200, 255}) EXPECT_EQ(KeyNameOf(code), u"") << code;
}

TEST(KeyNames, LookupsOfTheTextsOfTheDefinitions) {
  struct Case {
    const char16_t* Text;
    uint16_t Code;
  };
  // After "#" each digit is added to ten times the running value, and letters count from 10 for A:
  // "#1A" is 1 * 10 + 10 = 20. The result is cut to 16 bits, so "#65599" gives 65599 - 65536 = 63.
  // Another character, as in "#1-", makes the whole text 0, the same answer as for an unknown
  // name.
  const Case cases[] = {
      {u"PageUp", 33}, {u"PgUp", 33},  {u"pgup", 33},  {u"PAGE_UP", 0}, {u"Kana", 0}, {u"Hangul", 21},
      {u"Hanja", 0},   {u"Kanji", 25}, {u"#13", 13},   {u"#", 0},       {u"#1A", 20}, {u"#1-", 0},
      {u"#a", 10},     {u"#65599", 63}, {u"", 0},      {u"Nope", 0},    {u"F25", 0},  {u"Num", 144},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyCodeFromName(c.Text), c.Code) << std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text));
}

TEST(KeyNames, MatchingFormsOfNameLiterals) {
  EXPECT_EQ(KeyNameMatchingForm(u"PAGE_UP"), u"PageUp");
  EXPECT_EQ(KeyNameMatchingForm(u"L_WIN"), u"LWin");
  EXPECT_EQ(KeyNameMatchingForm(u"NUMPAD7"), u"Numpad7");
  // Only the first underscore is dropped and keeps the letter after it in upper case. The second
  // one stays, and the C behind it becomes lower case.
  EXPECT_EQ(KeyNameMatchingForm(u"A_B_C"), u"AB_c");
  EXPECT_EQ(KeyNameMatchingForm(u"X_"), u"X");
  EXPECT_EQ(KeyNameMatchingForm(u""), u"");
}

TEST(KeyNames, RegisteringBadEntriesIsAnAssertion) {
  test::CaptureReports reports;
  // Codes 0 and 256 lie just outside the accepted range, and the third call fails for its empty
  // name. Each attempt raises its own report box, and code 5 stays without a name.
  EXPECT_THROW(RegisterKeyName(0, u"ZERO", u""), EAbort);
  EXPECT_THROW(RegisterKeyName(256, u"BIG", u""), EAbort);
  EXPECT_THROW(RegisterKeyName(5, u"", u""), EAbort);
  EXPECT_EQ(reports.Boxes().size(), 3u);
  EXPECT_NE(reports.Boxes()[0].find("'Assertion failure' (kvInputTypes.cpp"), std::string::npos);
  EXPECT_EQ(KeyNameOf(5), u"");
}

TEST(KeyNames, ReRegisteringACodeKeepsEveryOtherNameFindable) {
  // A code filed again leaves its old chains intact for the names that share them.
  RegisterKeyName(252, u"FIRST_NAME", u"Fn1");
  // Replaces both names of the code, so neither the first name nor its short form may still lead
  // to 252.
  RegisterKeyName(252, u"SECOND_NAME", u"Fn2");
  EXPECT_EQ(KeyCodeFromName(u"FirstName"), 0);
  EXPECT_EQ(KeyCodeFromName(u"Fn1"), 0);
  EXPECT_EQ(KeyCodeFromName(u"SecondName"), 252);
  EXPECT_EQ(KeyCodeFromName(u"Fn2"), 252);
  // Taking the old entries out of the lookup must not cut off other names stored in the same
  // chains.
  for (const auto& k : kTable) EXPECT_EQ(KeyCodeFromName(k.Name), k.Code);
}

TEST(ShortCuts, ParseTheTextsOfTheDefinitions) {
  struct Case {
    const char16_t* Text;
    bool Ok;
    uint16_t Key;
    uint8_t Modifiers;
  };
  // Modifier names must match in case, so "CTRL+PgUp" fails, while key names need not, so
  // "Ctrl+pgup" works. Modifiers may come in any order. "Ctrl++" fails on its key but leaves the
  // modifier already read in the result.
  const Case cases[] = {
      {u"Ctrl+Z", true, 'Z', ssCtrl},
      {u"Shift+Ctrl+PgUp", true, 33, ssShift | ssCtrl},
      {u"Alt+Ins", true, 45, ssAlt},
      {u"Ctrl+6", true, '6', ssCtrl},
      {u"Ctrl+pgup", true, 33, ssCtrl},
      {u"Cmd+Shift+F12", true, 123, ssCmd | ssShift},
      {u"CTRL+PgUp", false, 0, 0},
      {u"Ctrl+", false, 0, 0},
      {u"+", false, 0, 0},
      {u"", false, 0, 0},
      {u"Ctrl++", false, 0, ssCtrl},
      {u"Meta+A", false, 0, 0},
      {u"Ctrl+#13", true, 13, ssCtrl},
      {u"Esc", true, 27, 0},
  };
  for (const auto& c : cases) {
    TShortCut s;
    // A value that no case expects, so a zero afterwards proves that the parser resets the key
    // even when it fails.
    s.KeyCode = 99;
    EXPECT_EQ(ParseShortCutText(c.Text, s), c.Ok) << static_cast<int>(c.Key);
    EXPECT_EQ(s.KeyCode, c.Key);
    EXPECT_EQ(s.Modifiers, c.Modifiers);
    // The mask covers all four modifier bits in every case, failed ones included.
    EXPECT_EQ(s.ModifierMask, 15);
  }
}

TEST(ShiftStates, SplitIntoKeysAndButtons) {
  // 0x7F has all seven bits set: the low four are keys and the next three are buttons, so the two
  // halves do not overlap.
  EXPECT_EQ(ShiftStateKeys(0x7F), 0x0F);
  EXPECT_EQ(ShiftStateButtons(0x7F), 0x70);
  EXPECT_EQ(ShiftStateButtons(ssLeft | ssCtrl), ssLeft);
}

}  // namespace
}  // namespace slm
