// Object actions: the command text a slide object carries ("gotoslide(3)", "openwebsite("...")")
// parsed into an action record that the show performs when the object is clicked.
//
// Parsing only: running programs, opening addresses or writing mails belongs to the host, which
// asks the user and opens nothing outside its allow-list.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

// Kinds 1..18; 0 no action.
constexpr uint8_t kActionNone = 0;
constexpr uint8_t kActionExit = 1;
constexpr uint8_t kActionPrevSlide = 2;
constexpr uint8_t kActionNextSlide = 3;
constexpr uint8_t kActionHelp = 4;
constexpr uint8_t kActionPause = 5;
constexpr uint8_t kActionPrint = 6;
constexpr uint8_t kActionGotoSlide = 7;
constexpr uint8_t kActionOpenWebSite = 8;
constexpr uint8_t kActionWriteEmail = 9;
constexpr uint8_t kActionRunApp = 10;
constexpr uint8_t kActionRunAppAndExit = 11;
constexpr uint8_t kActionRunPresentation = 12;
constexpr uint8_t kActionStop = 13;
constexpr uint8_t kActionRunPresentationAndReturn = 14;
constexpr uint8_t kActionOpenDialog = 15;
constexpr uint8_t kActionCloseDialog = 16;
constexpr uint8_t kActionSaveSlide = 17;
constexpr uint8_t kActionChangePrinter = 18;

struct TSlmActionInfo {
  uint8_t Kind = kActionNone;
  int32_t Param = 0;   // the slide number of a jump (-1 when it is no number)
  std::u16string Text;  // the command's argument, its case kept
};

// The command's index in the order of the tests (the whole-text commands "exit", "nextslide",
// "prevslide", "help", "gotofirstslide", "pause", "print", "stop", "closedialog", "saveslide",
// "changeprinter" as 0..10, then the prefixes "gotoslide(", "openwebsite(", "writeemail(",
// "runapp(", "runappandexit(", "runpresentation(", "runpresentationandreturn(", "opendialog(" as
// 11..18), or -1; argument is cut from the text as written.
int32_t ParseActionCommand(const std::u16string& text, std::u16string& argument);
void MakeActionInfo(uint8_t kind, int32_t param, const std::u16string& text, TSlmActionInfo& action);
void ParseObjectAction(const std::u16string& text, TSlmActionInfo& action);

}  // namespace slm
