// The message box and the input box in real X11 windows under openbox, driven as a user drives them:
// keys and clicks through xdotool, the title bar's close through wmctrl. Each test runs in a fresh
// copy of the test program with an X server of its own; screenshots of each box go to the build
// tree (editor_dialogs/).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/dialogs/XDialogTestSupport.h"
#include "editor/controls/dialogs/kvFrameInputBox.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "support/ToolTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

// Every caption's text in the tree.
void CollectCaptions(TFrameControl* control, std::vector<std::u16string>& texts) {
  if (auto* caption = dynamic_cast<TFrameCaption*>(control)) texts.push_back(caption->Text);
  for (TFrameControl* c = control->FirstChild(); c; c = c->NextSibling()) CollectCaptions(c, texts);
}

class BoxesInX11Windows : public test::XDialogsTest {};

TEST_F(BoxesInX11Windows, TheMessageBoxAnswersKeysClicksAndTheTitleBarsClose) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const std::u16string sentence =
      u"The project refers to files that no longer exist in the folders where they were when it was saved. "
      u"Find them or remove them from the slides before the show is published, or the show plays without them.";
  struct Case {
    const char* Name;
    std::string Title;
    std::u16string Text;
    std::vector<std::u16string> Buttons;
    int32_t Default, Cancel;
    std::vector<std::string> Act;  // an xdotool command, or {"wmctrl"} for the title bar's close
    int32_t Answer;
  };
  const Case cases[] = {
      {"no buttons: Ok, Esc presses it", "Box added Ok", u"The show is saved.", {}, 0, 3, {"key", "Escape"}, 0},
      {"one button: the title bar's close answers the cancel index", "Box closed", u"The show is saved.", {u"OK"}, 0, 1,
       {"wmctrl"}, 1},
      {"lines at CR, 250 pixels wide, No clicked", "Box lines", u"First line\rSecond line", {u"&Yes", u"&No"}, 0, 1,
       {"click"}, 1},
      {"a long text wraps at 420 pixels, Enter", "Box wrapped", sentence, {u"OK", u"Cancel"}, 0, 1, {"key", "Return"},
       0},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> lines, captions;
    std::vector<int32_t> widths;
    int32_t boxWidth = 0, xWidth = 0, scale250 = 0, scale420 = 0;
    test::TWhileOpen step(app, Guarded([&] {
      auto* box = dynamic_cast<TFrameMessageBox*>(test::gHostForms.Made);
      ASSERT_NE(box, nullptr) << c.Name;
      ASSERT_TRUE(WaitShown(c.Title)) << c.Name << ": the box was not shown";
      for (TFrameCaption* line : box->TextLines()) {
        lines.push_back(line->Text);
        widths.push_back(line->Width());
      }
      for (int32_t i = 0; i < box->ButtonCount(); ++i) captions.push_back(box->GetButton(i)->Caption()->Text);
      boxWidth = box->Width();
      xWidth = XClientWidth(c.Title);
      scale250 = box->Scale(250);
      scale420 = box->Scale(420);
      std::string picture = c.Title;
      std::replace(picture.begin(), picture.end(), ' ', '_');
      Screenshot(picture);
      EXPECT_TRUE(EndsTheBox([&] {
        if (c.Act[0] == "wmctrl") {
          bool ok = false;
          test::RunOutput({"wmctrl", "-c", c.Title}, &ok);
          return ok;
        }
        if (c.Act[0] == "click") return ClickOn(c.Title, box->GetButton(1));
        return Xdo(c.Act);
      })) << c.Name << ": the box did not end";
    }));
    EXPECT_EQ(FrameMessageDlg(nullptr, c.Text, UTF8ToWide(c.Title), c.Buttons, TDialogIcon(), c.Default, c.Cancel),
              c.Answer)
        << c.Name;
    EXPECT_EQ(ScreenFormCount(), 0) << c.Name;
    ASSERT_FALSE(lines.empty()) << c.Name;
    EXPECT_EQ(xWidth, boxWidth) << c.Name << ": X shows the box as wide as it is laid out";
    if (c.Buttons.empty()) {
      EXPECT_EQ(captions, std::vector<std::u16string>{u"Ok"}) << c.Name;
    }
    if (c.Text == u"First line\rSecond line") {
      EXPECT_EQ(lines, (std::vector<std::u16string>{u"First line", u"Second line"})) << c.Name;
      EXPECT_EQ(captions, (std::vector<std::u16string>{u"Yes", u"No"})) << c.Name;
      EXPECT_EQ(boxWidth, scale250) << c.Name;
    }
    if (c.Text == sentence) {
      EXPECT_GT(lines.size(), 2u) << c.Name;
      for (size_t i = 0; i < widths.size(); ++i) EXPECT_LE(widths[i], scale420) << c.Name << ", line " << i;
      EXPECT_LE(boxWidth, 16 + scale420 + 16) << c.Name;
      EXPECT_GT(boxWidth, scale250) << c.Name;
    }
  }
}

TEST_F(BoxesInX11Windows, APasswordIsNeverShownAndTheTypedTextIsTheResult) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const std::string title = "Show password";
  std::u16string value = u"old";
  std::vector<std::u16string> captionsFirst, captionsSecond;
  std::u16string typedFirst, typedSecond;
  test::Picture first, second;
  TRect editRect, boxBounds;
  std::string windowName;
  test::TWhileOpen step(app, Guarded([&] {
    auto* box = dynamic_cast<TInputBoxFrame*>(test::gHostForms.Made);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitShown(title)) << "the box was not shown";
    TFrameEditText* edit = static_cast<TFrameEdit*>(box->ValueProp()->Control())->TextControl();
    ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); })) << "the edit has no focus";
    editRect = test::ScreenRectOf(box->ValueProp()->Control());
    SafeGetBounds(test::gHostForms.Services, boxBounds);
    // Two different secrets of one length: masked, the screen shows the same for both.
    ASSERT_TRUE(Xdo({"type", "--delay", "0", "s3cret"}));
    ASSERT_TRUE(PumpUntil([&] { return edit->GetText().size() == 6; })) << "typing did not arrive";
    typedFirst = edit->GetText();
    CollectCaptions(box, captionsFirst);
    first = Screenshot("password_typed");
    ASSERT_TRUE(Xdo({"key", "--repeat", "6", "BackSpace"}));
    ASSERT_TRUE(PumpUntil([&] { return edit->GetText().empty(); })) << "BackSpace did not arrive";
    ASSERT_TRUE(Xdo({"type", "--delay", "0", "WiWiWi"}));
    ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"WiWiWi"; }))
        << "typing did not arrive: " << WideToUTF8(edit->GetText());
    typedSecond = edit->GetText();
    CollectCaptions(box, captionsSecond);
    second = Screenshot("password_retyped");
    windowName = test::RunOutput({"xdotool", "getwindowname", XWindowOf(title)});
    EXPECT_TRUE(EndsTheBox([] { return Xdo({"key", "Return"}); })) << "Enter did not end the box";
  }));
  EXPECT_TRUE(FrameInputBox(nullptr, value, {}, u"Password of the show:", UTF8ToWide(title), {}, {}, true));
  EXPECT_EQ(value, u"WiWiWi") << "the result is the typed text";
  EXPECT_EQ(typedFirst, u"s3cret");
  for (const auto* texts : {&captionsFirst, &captionsSecond})
    for (const std::u16string& text : *texts) {
      EXPECT_EQ(text.find(u"s3cret"), std::u16string::npos) << WideToUTF8(text);
      EXPECT_EQ(text.find(u"WiWiWi"), std::u16string::npos) << WideToUTF8(text);
    }
  EXPECT_EQ(windowName.find("s3cret"), std::string::npos);
  // Both screenshots of the box are the same: six dots either way, the caret after them.
  ASSERT_FALSE(first.Pixels.empty());
  ASSERT_EQ(first.Pixels.size(), second.Pixels.size());
  int32_t differing = 0, inked = 0;
  for (size_t i = 0; i < first.Pixels.size(); ++i) {
    differing += first.Pixels[i] != second.Pixels[i];
    const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(first.Width)) + boxBounds.Left;
    const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(first.Width)) + boxBounds.Top;
    const bool inEdit = x >= editRect.Left && x < editRect.Right && y >= editRect.Top && y < editRect.Bottom;
    inked += inEdit && (first.Pixels[i] & 0xFFFFFF) < 0x404040;
  }
  EXPECT_EQ(differing, 0) << "the screen shows what was typed";
  EXPECT_GT(inked, 20) << "no dots in the edit";
}

TEST_F(BoxesInX11Windows, TheInputBoxsTitleBarCloseLeavesTheValue) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const std::string title = "Rename slide";
  std::u16string value = u"Beach";
  test::TWhileOpen step(app, Guarded([&] {
    ASSERT_TRUE(WaitShown(title)) << "the box was not shown";
    ASSERT_TRUE(Xdo({"type", "--delay", "0", "Sea"}));
    auto* box = dynamic_cast<TInputBoxFrame*>(test::gHostForms.Made);
    TFrameEditText* edit = static_cast<TFrameEdit*>(box->ValueProp()->Control())->TextControl();
    ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"Sea"; })) << "typing did not arrive";
    Screenshot("input_box");
    EXPECT_TRUE(EndsTheBox([&] {
      bool ok = false;
      test::RunOutput({"wmctrl", "-c", title}, &ok);
      return ok;
    })) << "the title bar's close did not end the box";
  }));
  EXPECT_FALSE(FrameInputBox(nullptr, value, {}, u"Name of the slide:", UTF8ToWide(title), {}, {}, false));
  EXPECT_EQ(value, u"Beach");
  EXPECT_EQ(ScreenFormCount(), 0);
}

}  // namespace
}  // namespace slm
