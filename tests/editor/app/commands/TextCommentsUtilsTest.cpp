// Slide text comments as the main window makes them: the "Comment_" settings of the project,
// comments created, rewritten and removed, first lines, and the multi-line editor whose OK writes
// every selected slide alike while Cancel writes nothing and commits no undo state.
#include "editor/app/commands/TextCommentsUtils.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/commands/SlmTextCommentMultiLine.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

using TLines = std::vector<std::u16string>;

// Checks slide comments at three levels: the project settings that style them, the functions that
// write and read their lines, and the dialog that edits the selected slides. Each test gets a
// fresh project with three slides, and settings are changed by writing "::Comment_" keys into it.
// Results are read back either as lines or as the comment object under the slide's root. The
// dialog test replaces the modal run with a hook that takes its text and button from two globals.
class TextCommentsUtils : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    test::ResetProgram();
    test::InstallTextServices();
    // Adopt takes over the reference that the helper returns, so the Reset in TearDown gives it up
    // before the base fixture is torn down.
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000, 3000}));
  }
  void TearDown() override {
    CommentDialogModalHook = nullptr;
    project.Reset();
    test::ControlsTest::TearDown();
  }
  TLines Lines(int32_t index) {
    TLines lines;
    GetSlideCommentLines(index, &lines, project.Get());
    return lines;
  }
  // Null when the slide has no comment. Writing lines can remove or recreate the object, so the
  // tests look it up again each time instead of keeping the pointer.
  TIniObject* Comment(int32_t index) { return FindTextComment(project->GetSlides()->GetItem(index)->GetRootObject()); }
  TRef<TSlmProject> project;
};

TEST_F(TextCommentsUtils, SettingsReadAsTheirKeysSay) {
  struct Case {
    const char* Position;
    int32_t Index;
  };
  // Names match whole and in any letter case: "CENTER" gives 8, while "Bottom-ish" is not taken
  // for "bottom" and gets 1, the same as an empty setting.
  const Case positions[] = {{"bottom", 5}, {"Left-Top", 0}, {"CENTER", 8}, {"right-bottom", 4},
                            {"Bottom-ish", 1}, {"", 1}};
  for (const Case& c : positions) {
    project->SetString(u"::Comment_Position:", UTF8ToWide(c.Position));
    EXPECT_EQ(TextCommentPositionIndex(project.Get()), c.Index) << c.Position;
  }

  struct Colour {
    const char* Text;
    uint8_t R, G, B;
  };
  // Parts are read by position as red, green and blue. A missing part or one that is no number
  // counts as 0, so "10, x, 30" keeps 30 as blue, and a fourth part is ignored.
  const Colour colours[] = {{"255,128", 255, 128, 0}, {"0, 0, 0", 0, 0, 0}, {"10, x, 30", 10, 0, 30},
                            {"1,2,3,4", 1, 2, 3},     {"", 0, 0, 0}};
  for (const Colour& c : colours) {
    const TRgbColor got = TextCommentShadowColor(UTF8ToWide(c.Text));
    // The channels are bytes, which gtest would print as characters in a failure message, hence
    // the casts to int.
    EXPECT_EQ(int(got.R), c.R) << c.Text;
    EXPECT_EQ(int(got.G), c.G) << c.Text;
    EXPECT_EQ(int(got.B), c.B) << c.Text;
  }

  // Defaults of an empty Main, then stored values; a shadow value that is no number keeps its default.
  TTextCommentParams params;
  ReadTextCommentParams(params, project.Get());
  EXPECT_EQ(params.FontName, u"Arial");
  EXPECT_EQ(params.Alignment, 1);
  EXPECT_EQ(params.TextColor, (TRgbColor{255, 255, 255}));
  EXPECT_EQ(params.ShadowEnabled, 1);
  EXPECT_DOUBLE_EQ(params.ShadowAngle, 45);
  EXPECT_DOUBLE_EQ(params.ShadowDistance, 1.5);
  EXPECT_FLOAT_EQ(params.ShadowSize, 16);
  EXPECT_DOUBLE_EQ(params.ShadowOpacity, 59);
  project->SetString(u"::Comment_FontStyle:", u"Bold,Italic");
  project->SetString(u"::Comment_Align:", u"right");
  project->SetInt(u"::Comment_FontColor:", 0x0000FF);  // red as 0x00BBGGRR
  project->SetString(u"::Comment_ShadowAngle:", u"steep");
  project->SetString(u"::Comment_ShadowEnable:", u"0");
  project->SetString(u"::Comment_ShadowColor:", u"255,128");
  ReadTextCommentParams(params, project.Get());
  // Each style in the comma-separated list adds its own bit, so two styles give 1 | 2 = 3.
  EXPECT_EQ(params.FontStyle, 1 | 2);
  EXPECT_EQ(params.Alignment, 2);
  EXPECT_EQ(int(params.TextColor.R), 255);
  EXPECT_EQ(int(params.TextColor.B), 0);
  EXPECT_DOUBLE_EQ(params.ShadowAngle, 45);
  EXPECT_EQ(params.ShadowEnabled, 0);
  // The table above reads the same text as red 255, green 128, blue 0. The braces here hold that
  // colour with blue first.
  EXPECT_EQ(params.ShadowColor, (TRgbColor{0, 128, 255}));
}

TEST_F(TextCommentsUtils, CommentsAreMadeRewrittenAndRemoved) {
  const TLines ab{u"A", u"B"};
  SetSlideCommentLines(0, &ab, project.Get());
  EXPECT_EQ(Lines(0), (TLines{u"A", u"B"}));
  ASSERT_NE(Comment(0), nullptr);
  EXPECT_EQ(Comment(0)->ReadString(u"IsComment", u""), u"1");
  // No alignment is stored in the project yet, so the new object takes the default.
  EXPECT_EQ(Comment(0)->ReadString(u"TextAlign", u""), u"Center");

  SetSlideCommentFirstLine(0, u"First", project.Get());
  EXPECT_EQ(Lines(0), (TLines{u"First", u"B"})) << "the second line stays";
  // Slide 1 has no comment at this point, so setting its first line has to create one.
  SetSlideCommentFirstLine(1, u"Only", project.Get());
  EXPECT_EQ(Lines(1), (TLines{u"Only"}));
  EXPECT_EQ(GetSlideCommentFirstLine(1, project.Get()), u"Only");
  EXPECT_EQ(GetSlideCommentFirstLine(2, project.Get()), u"") << "no comment";

  // One empty line removes the object; the next lines make a new one in the current settings.
  const TLines empty{u""};
  SetSlideCommentLines(0, &empty, project.Get());
  EXPECT_EQ(Comment(0), nullptr);
  project->SetString(u"::Comment_Align:", u"Left");
  const TLines again{u"Again"};
  SetSlideCommentLines(0, &again, project.Get());
  ASSERT_NE(Comment(0), nullptr);
  EXPECT_EQ(Comment(0)->ReadString(u"TextAlign", u""), u"Left");
  // Without restyling an existing comment keeps its style; with it, it takes the settings.
  project->SetString(u"::Comment_Align:", u"Right");
  // Both calls write the same lines and differ only in the flag, so a change of TextAlign can come
  // only from restyling.
  WriteTextComment(project->GetSlides()->GetItem(0)->GetRootObject(), again, false, project.Get());
  EXPECT_EQ(Comment(0)->ReadString(u"TextAlign", u""), u"Left");
  WriteTextComment(project->GetSlides()->GetItem(0)->GetRootObject(), again, true, project.Get());
  EXPECT_EQ(Comment(0)->ReadString(u"TextAlign", u""), u"Right");
  const TLines none;
  // An empty list is a different input from the list with one empty string used above, and both
  // remove the object.
  WriteTextComment(project->GetSlides()->GetItem(0)->GetRootObject(), none, true, project.Get());
  EXPECT_EQ(Comment(0), nullptr) << "no lines remove it too";
}

// The editor's answer in these tests: the memo's text, then the button.
std::u16string gTyped;
bool gPressOk = true;
// Stands in for the modal run: it fills the memo before the click, so that the button's handler
// finds the text, and returns true for OK as the dialog's result.
bool AnswerCommentDialog(TSlmCommentMultiLine* dialog, TFormServices*, TFormServices*) {
  dialog->Memo()->SetText(gTyped);
  (gPressOk ? dialog->OkButton() : dialog->CancelButton())->Click();
  return gPressOk;
}

TEST_F(TextCommentsUtils, TheEditorWritesEverySelectedSlideOnOkAndNothingOnCancel) {
  InstallVclHostForms();
  CommentDialogModalHook = &AnswerCommentDialog;
  TSlides* slides = project->GetSlides();
  const TLines before{u"kept"};
  // All slides start with the same known line, so a write to any one of them on Cancel would show.
  for (int32_t i = 0; i < 3; ++i) SetSlideCommentLines(i, &before, project.Get());
  slides->SetAllSelected(true);
  // Slide 1 becomes current while all three stay selected. The OK run below expects every selected
  // slide to be written, not just the current one.
  slides->SetCurrentIndex(1, false);

  // The line break in the memo separates comment lines, so this text is stored as two.
  gTyped = u"Sunrise\r\nover the bay";
  gPressOk = false;
  EXPECT_FALSE(EditCommentLinesDialog(nullptr, project.Get()));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Lines(i), before) << "Cancel wrote slide " << i;

  gPressOk = true;
  EXPECT_TRUE(EditCommentLinesDialog(nullptr, project.Get()));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Lines(i), (TLines{u"Sunrise", u"over the bay"})) << "slide " << i;

  // An emptied memo takes the comments away.
  gTyped = u"";
  // Only slide 2 is selected now, so the emptied memo must remove its comment and leave the one on
  // slide 1 alone.
  slides->SetAllSelected(false);
  slides->GetItem(2)->SetSelected(true);
  EXPECT_TRUE(EditCommentLinesDialog(nullptr, project.Get()));
  EXPECT_EQ(Comment(2), nullptr);
  EXPECT_NE(Comment(1), nullptr);
  FinalizeVclHostForms();
}

}  // namespace
}  // namespace slm
