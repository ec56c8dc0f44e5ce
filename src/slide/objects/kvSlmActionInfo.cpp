/*
 * Turns an object's command text into an action record in two steps. ParseActionCommand finds the
 * command's index and cuts out its argument, then ParseObjectAction maps the index through the
 * kind tables. The command and kind tables are parallel, so an entry added, removed or moved in
 * one needs the same change in the other, and the counts in the loops must follow.
 */
#include "slide/objects/kvSlmActionInfo.h"

#include <charconv>

namespace slm {

namespace {

const char16_t* const kWholeCommands[] = {u"exit",  u"nextslide", u"prevslide",   u"help",      u"gotofirstslide", u"pause",
                                          u"print", u"stop",      u"closedialog", u"saveslide", u"changeprinter"};
const uint8_t kWholeKinds[] = {kActionExit,  kActionNextSlide,   kActionPrevSlide, kActionHelp,
                               kActionGotoSlide, kActionPause,   kActionPrint,     kActionStop,
                               kActionCloseDialog, kActionSaveSlide, kActionChangePrinter};
const char16_t* const kPrefixCommands[] = {u"gotoslide(",      u"openwebsite(",  u"writeemail(",
                                           u"runapp(",         u"runappandexit(", u"runpresentation(",
                                           u"runpresentationandreturn(", u"opendialog("};
const uint8_t kPrefixKinds[] = {kActionGotoSlide,      kActionOpenWebSite,  kActionWriteEmail,
                                kActionRunApp,         kActionRunAppAndExit, kActionRunPresentation,
                                kActionRunPresentationAndReturn, kActionOpenDialog};
constexpr int32_t kWholeCount = 11;

// Only ASCII letters fold, so positions in the folded text are positions in the text.
std::u16string AsciiLower(const std::u16string& text) {
  std::u16string lower = text;
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return lower;
}

// The whole text must be a number that fits 32 bits: "3" and "+3" give 3 and "-2" gives -2, while
// "", "3x", " 3" and an overflow give -1. from_chars takes no plus sign, hence the skip.
int32_t SlideNumber(const std::u16string& text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return -1;
    ascii += static_cast<char>(c);
  }
  int32_t value = 0;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  if (first != last && *first == '+') ++first;
  const auto result = std::from_chars(first, last, value);
  return result.ec == std::errc() && result.ptr == last && first != last ? value : -1;
}

}  // namespace

int32_t ParseActionCommand(const std::u16string& text, std::u16string& argument) {
  // The argument must be a different string from the text, which would be emptied here before it
  // is read.
  argument.clear();
  const std::u16string lower = AsciiLower(text);
  for (int32_t i = 0; i < kWholeCount; ++i)
    if (lower == kWholeCommands[i]) return i;
  for (int32_t i = 0; i < 8; ++i) {
    // The bracket is part of the prefix, so "runapp(" cannot match "runappandexit(" and the order
    // of the table does not matter.
    const std::u16string prefix = kPrefixCommands[i];
    if (lower.compare(0, prefix.size(), prefix) != 0) continue;
    // "gotoslide(" n ")": up to the last character; the others drop their quotation marks too.
    const size_t start = prefix.size() + (i == 0 ? 0 : 1);
    const size_t tail = i == 0 ? 1 : 2;
    // "gotoslide(3)" has 12 characters, start 10 and tail 1, which leaves "3"; openwebsite("ab")
    // has 17, start 13 and tail 2, which leaves "ab". The length test keeps the unsigned
    // subtraction from wrapping; a shorter text still returns its index, with an empty argument.
    if (text.size() >= start + tail) argument = text.substr(start, text.size() - tail - start);
    return kWholeCount + i;
  }
  return -1;
}

void MakeActionInfo(uint8_t kind, int32_t param, const std::u16string& text, TSlmActionInfo& action) {
  action.Kind = kind;
  action.Param = param;
  action.Text = text;
}

void ParseObjectAction(const std::u16string& text, TSlmActionInfo& action) {
  std::u16string argument;
  const int32_t code = ParseActionCommand(text, argument);
  if (code < 0) {
    MakeActionInfo(kActionNone, 0, u"", action);
  } else if (code < kWholeCount) {
    // "gotofirstslide" ends here as a jump with Param 0 and no text.
    MakeActionInfo(kWholeKinds[code], 0, u"", action);
  } else if (code == kWholeCount) {
    MakeActionInfo(kActionGotoSlide, SlideNumber(argument), argument, action);
  } else {
    // Index 14, for example, is "runapp(" and reads entry 14 - 11 = 3.
    MakeActionInfo(kPrefixKinds[code - kWholeCount], 0, argument, action);
  }
}

}  // namespace slm
