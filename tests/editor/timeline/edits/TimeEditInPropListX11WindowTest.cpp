// A property page in a real X11 window, as the playlist's detail pane builds it: a time edit typed
// into through xdotool and radio rows in two groups clicked as a user clicks them. The session runs
// in a fresh copy of the test program with an X server of its own; the screenshot goes to the build
// tree (editor_timeline/).
#include <gtest/gtest.h>

#include <string>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "editor/controls/layout/kvFramePropList.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr char kPropPageSessionChild[] = "SLM_PROP_PAGE_X_CHILD";

using test::Narrow;

class PropPageInX11Window : public test::FormInXWindowTest {
 protected:
  TFramePropItem* Row(int32_t kind, const std::u16string& label, int32_t group = 0) {
    auto* row = New<TFramePropItem>(list->CreateChildFrame(), kind);
    row->Label()->SetCaption(label);
    row->RadioGroup = group;
    list->AddItem(row);
    return row;
  }
  // A click a few pixels into the control, where its label or text starts.
  bool ClickOn(TFrameControl* control, int32_t dx = 6) {
    const TRect r = test::ScreenRectOf(control);
    return test::Xdo({"mousemove", std::to_string(r.Left + dx), std::to_string((r.Top + r.Bottom) / 2), "click", "1"});
  }
  std::string Checks() const {
    std::string out;
    for (int32_t i = 0; i < list->Count(); ++i)
      if (list->GetItem(i)->Kind() != kPropHeadCaption) out += list->GetItem(i)->IsChecked() ? '1' : '0';
    return out;
  }

  TFramePropList* list = nullptr;
};

TEST_F(PropPageInX11Window, TypedTimesAndClickedRadioRowsActAsTheUserMeansThem) {
  if (test::RunTestInXSession(kPropPageSessionChild, "")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  InstallThemedControls();
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill properties");
  form->SetBounds(TRect{100, 100, 480, 420});
  auto* back = test::AddPanel(form->RootControl(), TRect{0, 0, 360, 300}, 0xFFFFFFFF);
  list = CreateFramePropList(back->Frame(), "Props");
  list->LeftMargin = 8;
  list->RightMargin = 8;
  list->TopMargin = 8;
  list->BottomMargin = 8;
  TFramePropItem* start = Row(kPropHeadCaption, u"Start time");
  TFrameTimeEdit* time = CreateFrameTimeEdit(start->CreateChildFrame(), "Start_Edit");
  start->SetValueControl(time);
  TFramePropItem* loop = Row(kPropHeadRadio, u"Loop", 1);
  TFramePropItem* once = Row(kPropHeadRadio, u"Play once", 1);
  TFramePropItem* fade = Row(kPropHeadRadio, u"Fade in", 2);
  TFramePropItem* cut = Row(kPropHeadRadio, u"Cut in", 2);
  TFramePropItem* muted = Row(kPropHeadCheck, u"Muted");
  TFramePropItem* volume = Row(kPropHeadCaption, u"Volume");
  auto* volumeValue = New<TFramePanel>(volume->CreateChildFrame(), nullptr);
  volumeValue->SetCaption(u"100 %");
  volume->SetValueControl(volumeValue);
  loop->SetChecked(true);
  fade->SetChecked(true);
  int32_t reports = 0;
  list->OnChange = [&](TFramePropList*, TFramePropItem*) { ++reports; };
  list->SetBounds(TRect{0, 0, 360, 300});
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";
  ASSERT_EQ(Checks(), "10100");

  // Radio rows: a click flips its own group only.
  ASSERT_TRUE(ClickOn(once));
  ASSERT_TRUE(PumpUntil([&] { return once->IsChecked(); })) << "checks " << Checks();
  EXPECT_EQ(Checks(), "01100");
  ASSERT_TRUE(ClickOn(cut));
  ASSERT_TRUE(PumpUntil([&] { return cut->IsChecked(); })) << "checks " << Checks();
  EXPECT_EQ(Checks(), "01010");
  ASSERT_TRUE(ClickOn(muted));
  ASSERT_TRUE(PumpUntil([&] { return muted->IsChecked(); })) << "checks " << Checks();
  EXPECT_EQ(Checks(), "01011");

  // A time typed as minutes and too many seconds reads canonical once the focus leaves.
  TFrameEditText* text = time->TextControl();
  ASSERT_TRUE(ClickOn(text, 4));
  ASSERT_TRUE(PumpUntil([&] { return text->Focused(); }));
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "1:75"}));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(time->GetText()) == "1:75"; })) << "shows " << Narrow(time->GetText());
  EXPECT_GT(reports, 0) << "typing reports the row's change";
  ASSERT_TRUE(ClickOn(loop));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(time->GetText()) == "2:15.000"; })) << "shows " << Narrow(time->GetText());
  EXPECT_EQ(time->GetValue(), 135000);
  EXPECT_EQ(Checks(), "10011");

  // Keys that would make a fourth field or a fourth decimal do nothing.
  ASSERT_TRUE(ClickOn(text, 4));
  ASSERT_TRUE(PumpUntil([&] { return text->Focused(); }));
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "1:2:3:4.5678"}));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(time->GetText()) == "1:2:34.567"; }))
      << "shows " << Narrow(time->GetText());

  // Up with the caret in the minutes adds a minute and selects them.
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "1:05.250"}));
  ASSERT_TRUE(PumpUntil([&] { return time->GetValue() == 65250; })) << "shows " << Narrow(time->GetText());
  ASSERT_TRUE(test::Xdo({"key", "Home", "Up"}));
  ASSERT_TRUE(PumpUntil([&] { return time->GetValue() == 125250; })) << "shows " << Narrow(time->GetText());
  EXPECT_EQ(Narrow(time->GetText()), "2:05.250");
  EXPECT_EQ(Narrow(text->GetSelText()), "2");

  const TRect shotRect = test::ScreenRectOf(list);
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(shotRect)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_timeline", "property_page.png"), shot);
}

}  // namespace
}  // namespace slm
