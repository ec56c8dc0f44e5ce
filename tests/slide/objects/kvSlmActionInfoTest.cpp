/*
 * Checks how ParseObjectAction turns a command text into a kind, a number and an argument text.
 * The command is matched without regard to case but against the whole word, and quotes around an
 * argument are dropped while its own case is kept.
 */
#include "slide/objects/kvSlmActionInfo.h"

#include <gtest/gtest.h>

namespace slm {
namespace {

TEST(ObjectActions, CommandTextsGiveActions) {
  struct Case {
    const char16_t* Text;
    uint8_t Kind;
    int32_t Param;
    const char16_t* Argument;
  };
  // A leading space or trailing words give no action, and so does "gotoslide" without a
  // parenthesis. "gotofirstslide" is the same kind with Param 0, so -1 marks a slide number that
  // cannot be read: "x", an empty argument or 99999999999, which does not fit int32_t. The
  // argument text is kept even then.
  const Case cases[] = {
      {u"exit", kActionExit, 0, u""},
      {u"EXIT", kActionExit, 0, u""},
      {u" exit", kActionNone, 0, u""},
      {u"Exit now", kActionNone, 0, u""},
      {u"prevslide", kActionPrevSlide, 0, u""},
      {u"NextSlide", kActionNextSlide, 0, u""},
      {u"help", kActionHelp, 0, u""},
      {u"pause", kActionPause, 0, u""},
      {u"print", kActionPrint, 0, u""},
      {u"gotofirstslide", kActionGotoSlide, 0, u""},
      {u"GoToSlide(12)", kActionGotoSlide, 12, u"12"},
      {u"gotoslide(x)", kActionGotoSlide, -1, u"x"},
      {u"gotoslide(99999999999)", kActionGotoSlide, -1, u"99999999999"},
      {u"gotoslide(", kActionGotoSlide, -1, u""},
      {u"openwebsite(\"Docs/Read Me.HTML\")", kActionOpenWebSite, 0, u"Docs/Read Me.HTML"},
      {u"writeemail(\"a@b.example\")", kActionWriteEmail, 0, u"a@b.example"},
      {u"runapp(\"tool.exe\")", kActionRunApp, 0, u"tool.exe"},
      {u"RunAppAndExit(\"tool.exe\")", kActionRunAppAndExit, 0, u"tool.exe"},
      {u"runpresentation(\"b.slm\")", kActionRunPresentation, 0, u"b.slm"},
      {u"runpresentationandreturn(\"b.slm\")", kActionRunPresentationAndReturn, 0, u"b.slm"},
      {u"opendialog(\"Info\")", kActionOpenDialog, 0, u"Info"},
      {u"openwebsite(", kActionOpenWebSite, 0, u""},
      {u"openwebsite()", kActionOpenWebSite, 0, u""},
      {u"stop", kActionStop, 0, u""},
      {u"closedialog", kActionCloseDialog, 0, u""},
      {u"saveslide", kActionSaveSlide, 0, u""},
      {u"changeprinter", kActionChangePrinter, 0, u""},
      {u"", kActionNone, 0, u""},
      {u"gotoslide", kActionNone, 0, u""},
  };
  for (const Case& c : cases) {
    TSlmActionInfo action;
    // No case expects 99, so the parser must write Kind even when it finds no action.
    action.Kind = 99;
    ParseObjectAction(c.Text, action);
    const std::string text(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text));
    EXPECT_EQ(action.Kind, c.Kind) << text;
    EXPECT_EQ(action.Param, c.Param) << text;
    EXPECT_EQ(action.Text, c.Argument) << text;
  }
}

}  // namespace
}  // namespace slm
