/*
 * Checks the row of dialog buttons, the dialog that holds it, and two helpers that turn plain
 * captions into path and link captions. Each test builds its controls in a tree without a window,
 * drives them through direct calls, key records or mouse notifications, and compares the resulting
 * rectangles, texts and colours with worked numbers. The dialog tests go through the whole chain:
 * adding a button gives the buttons panel a height, that height is taken from the bottom of the
 * dialog, and a key sent to the root reaches a button that ends the form.
 */
#include "toolkit/dialogs/kvFrameDialogForm.h"

#include <gtest/gtest.h>

#include "foundation/locale/kvLanguageBridge.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/FormTestSupport.h"

namespace slm {
namespace {

using test::SendKey;
using test::TStandaloneTree;

constexpr uint16_t kEnterKey = 13, kEscapeKey = 27;

class FrameDialogs : public test::ControlsTest {};

TEST_F(FrameDialogs, ButtonsLineUpFromTheRightAndSizeThePanel) {
  TStandaloneTree tree(400, 100);
  auto* panel = New<TButtonsPanel>(tree.Root->CreateChildFrame(), nullptr);
  // An empty panel asks for no room at all, margins included, which lets a dialog without buttons
  // give its whole area to the content.
  EXPECT_EQ(panel->GetPreferredWidth(), 0);
  EXPECT_EQ(panel->GetPreferredHeight(0), 0);
  EXPECT_EQ(panel->GetButton(0), nullptr);
  int32_t changes = 0;
  panel->OnChange = [&](TObject*, void*) { ++changes; };
  TFrameButton* first = panel->AddButton(u"First", "a", nullptr);
  TFrameButton* second = panel->AddButton(u"Second", "b", nullptr);
  EXPECT_EQ(changes, 2);
  // With both flags at 0 the sizes set below are the ones the panel works with, so the expected
  // numbers do not depend on the captions.
  for (TFrameButton* b : {first, second}) {
    b->SetWidthFlags(0);
    b->SetHeightFlags(0);
  }
  first->SetSize(75, 23);
  second->SetSize(80, 23);
  // The width is margin 10 + 75 + spacing 8 + 80 + margin 10 = 183, and the height is 13 + 23 + 13
  // = 49.
  EXPECT_EQ(panel->GetPreferredWidth(), 183);
  EXPECT_EQ(panel->GetPreferredHeight(0), 49);
  EXPECT_EQ(second->Name, "b");
  EXPECT_EQ(second->Caption()->Text, u"Second");
  panel->SetSize(300, 49);
  TRect r;
  second->GetBoundsRect(r);
  // Placing starts at the right edge with the button added last: 300 - 10 = 290 and 290 - 80 =
  // 210. The first button then ends one spacing further left, at 210 - 8 = 202, and starts at 127.
  EXPECT_EQ(r, (TRect{210, 13, 290, 36}));
  first->GetBoundsRect(r);
  EXPECT_EQ(r, (TRect{127, 13, 202, 36}));
  EXPECT_EQ(panel->GetButton(1), second);
  EXPECT_EQ(panel->GetButton(2), nullptr);
  EXPECT_EQ(panel->GetButton(-1), nullptr);
}

TEST_F(FrameDialogs, MarginsScaleWithTheStyles) {
  TStandaloneTree tree(400, 100);
  TRef<TControlStyles> styles = MakeRef<TControlStyles>();
  styles->Assign(GlobalDefaultStyles());
  // The two factors differ so that a mix-up of the axes shows: horizontal values grow by 1.5 (10
  // to 15, spacing 8 to 12), vertical ones by 2 (13 to 26).
  styles->ScaleX = 1.5;
  styles->ScaleY = 2.0;
  auto* panel = New<TButtonsPanel>(tree.Root->CreateChildFrame(), styles.Get());
  EXPECT_EQ(panel->MarginLeft, 15);
  EXPECT_EQ(panel->MarginRight, 15);
  EXPECT_EQ(panel->MarginTop, 26);
  EXPECT_EQ(panel->MarginBottom, 26);
  EXPECT_EQ(panel->Spacing, 12);
}

// Enter and Esc reach the dialog's buttons, which end the form with OK or Cancel.
TEST_F(FrameDialogs, OkAndCancelEndTheForm) {
  TStandaloneTree tree(400, 300);
  TRef<test::TFakeFormServices> services = MakeRef<test::TFakeFormServices>();
  services->SetRootControl(tree.Root);
  auto* dialog = CreateFormComponent<TFrameDialogForm>(tree.Root, true, true);
  TFrameButton* ok = dialog->AddOkButton(u"");
  TFrameButton* cancel = dialog->AddCancelButton(u"");
  TFrameButton* other = dialog->ButtonsPanel()->AddButton(u"Other", "other", dialog);
  EXPECT_EQ(ok->Caption()->Text, u"Ok");
  EXPECT_EQ(cancel->Caption()->Text, u"Cancel");
  EXPECT_TRUE(ok->IsDefault());
  EXPECT_TRUE(cancel->IsCancel());
  EXPECT_EQ(dialog->ClientPanel()->GetColor(), DialogBackgroundColor(GlobalDefaultStyles()));

  // Closed is what the services should have recorded: true for OK, false for Cancel, and an empty
  // list when the form stays open. In the last row the focused button takes Enter instead of the
  // default one, and its name ends nothing.
  struct Case {
    const char* Name;
    TFrameControl* Focus;
    uint16_t Key;
    std::vector<bool> Closed;
  };
  const Case cases[] = {
      {"Enter on the content", dialog->ClientPanel(), kEnterKey, {true}},
      {"Esc", dialog->ClientPanel(), kEscapeKey, {false}},
      {"Enter on a button of another name", other, kEnterKey, {}},
  };
  for (const Case& c : cases) {
    // One dialog serves all rows, so the record is emptied first and each row sees only its own
    // key.
    services->Closed.clear();
    c.Focus->SetFocus();
    SendKey(tree.Root, kKeyRecordDown, c.Key);
    EXPECT_EQ(services->Closed, c.Closed) << c.Name;
  }
  services->SetRootControl(nullptr);
}

TEST_F(FrameDialogs, ButtonsRowTakesItsHeightAtTheBottom) {
  TStandaloneTree tree(400, 300);
  auto* dialog = CreateFormComponent<TFrameDialogForm>(tree.Root, false, true);
  dialog->SetSize(400, 300);
  TRect r;
  dialog->ClientPanel()->GetBoundsRect(r);
  EXPECT_EQ(r, (TRect{0, 0, 400, 300})) << "no buttons: the content fills the dialog";
  TFrameButton* ok = dialog->AddOkButton(u"Fine");
  ok->SetWidthFlags(0);
  ok->SetHeightFlags(0);
  ok->SetSize(75, 23);
  // The size given is that of the content; the row's 13 + 23 + 13 = 49 comes on top, so the dialog
  // becomes 249 high. The button's rectangle further down is relative to the row: its right edge
  // is 320 - 10 = 310.
  dialog->SetClientSize(320, 200);
  EXPECT_EQ(dialog->Width(), 320);
  EXPECT_EQ(dialog->Height(), 249);
  dialog->ClientPanel()->GetBoundsRect(r);
  EXPECT_EQ(r, (TRect{0, 0, 320, 200}));
  dialog->ButtonsPanel()->GetBoundsRect(r);
  EXPECT_EQ(r, (TRect{0, 200, 320, 249}));
  ok->GetBoundsRect(r);
  EXPECT_EQ(r, (TRect{235, 13, 310, 36}));
  EXPECT_EQ(ok->Caption()->Text, u"Fine");
}

// Language texts replace the defaults of the two buttons.
void FakeLanguage(TObject*, const std::string& section, const std::string& key, std::string& text) {
  // Any other key leaves the text as it was passed in, which is why Cancel keeps its default in
  // the test below.
  if (section == "Common" && key == "BtnOk") text = "Weiter";
}

TEST_F(FrameDialogs, EmptyCaptionsComeFromTheLanguage) {
  TStandaloneTree tree(400, 300);
  TLanguageBridge* previous = LanguageBridge;
  TRef<TLanguageBridge> bridge = MakeRef<TLanguageBridge>(&FakeLanguage, nullptr);
  // The global is a plain pointer, so the local reference has to outlive its use here. Only EXPECT
  // checks follow, which do not leave the test early, so the line that restores the previous
  // bridge is reached.
  LanguageBridge = bridge.Get();
  auto* dialog = CreateFormComponent<TFrameDialogForm>(tree.Root, true, true);
  EXPECT_EQ(dialog->AddOkButton(u"")->Caption()->Text, u"Weiter");
  EXPECT_EQ(dialog->AddCancelButton(u"")->Caption()->Text, u"Cancel");
  LanguageBridge = previous;
}

TEST_F(FrameDialogs, PathCaptionsKeepTheFileNameWhole) {
  TStandaloneTree tree(400, 100);
  TFrameCaption* caption = CreateFrameCaption(tree.Root->CreateChildFrame());
  caption->SetSize(120, 20);
  struct Case {
    const char16_t* Path;
    const char16_t* Folder;
    const char16_t* Tail;  // nil: no tail
  };
  // One closing backslash is dropped before the split at the last backslash, so "C:\Photos\" gives
  // "C:" and "\Photos". A path without a backslash stays whole in the caption. The caption is
  // reused, so the rows without a tail also show that the tail of an earlier row goes away.
  const Case cases[] = {
      {u"C:\\Photos\\trip.jpg", u"C:\\Photos", u"\\trip.jpg"},
      {u"C:\\Photos\\", u"C:", u"\\Photos"},
      {u"trip.jpg", u"trip.jpg", nullptr},
      {u"\\a", u"", u"\\a"},
      {u"", u"", nullptr},
  };
  for (const Case& c : cases) {
    const std::string row = WideToUTF8(c.Path);
    SetPathCaption(caption, c.Path);
    EXPECT_EQ(caption->Text, c.Folder) << row;
    TFrameCaption* tail = GetPathTailCaption(caption, false);
    ASSERT_EQ(tail != nullptr, c.Tail != nullptr) << row;
    if (tail) {
      EXPECT_EQ(tail->Text, c.Tail) << row;
      EXPECT_EQ(tail->Height(), 20) << row;
      EXPECT_EQ(tail->Width(), tail->GetPreferredWidth()) << row;
    }
  }
  // The tail follows the caption's height.
  SetPathCaption(caption, u"C:\\x\\y.png");
  caption->SetSize(120, 31);
  EXPECT_EQ(GetPathTailCaption(caption, false)->Height(), 31);
}

TEST_F(FrameDialogs, LinkCaptionsFollowTheMouseAndTheirState) {
  TStandaloneTree tree(400, 100);
  TFrameCaption* caption = CreateFrameCaption(tree.Root->CreateChildFrame());
  caption->SetCaption(u"Visit the page");
  caption->SetSize(200, 20);
  const TRgbColor saved = caption->Font.TextColor;
  EXPECT_EQ(GetHyperlinkHelper(nullptr), nullptr);
  THyperlinkHelper* link = GetHyperlinkHelper(caption);
  EXPECT_EQ(GetHyperlinkHelper(caption), link) << "one helper per caption";
  EXPECT_FALSE(caption->MouseTransparent);
  TControlStyles* styles = caption->GetStyles();
  const TRgbColor highlight = Color32ToRGB24(styles->HighlightColor);
  const TRgbColor shadow = Color32ToRGB24(styles->ShadowColor);
  const TRect text = caption->TextRect();

  TRef<TMouseData> mouse = MakeRef<TMouseData>();
  auto move = [&](int32_t x, int32_t y) {
    mouse->Kind = 0;
    mouse->LocalPt = TPoint{x, y};
    caption->Notify(kCtlMouse, mouse.Get());
  };
  struct Step {
    const char* Name;
    std::function<void()> Act;
    bool Underline;
    TRgbColor Colour;
  };
  // The steps build on each other and their order matters. Being disabled wins over the link
  // colour, and a mouse move made while disabled leaves no underline behind once the caption is
  // enabled again.
  const Step steps[] = {
      {"normal", [] {}, false, saved},
      {"over the text", [&] { move(text.Left + 1, text.Top + 1); }, true, highlight},
      {"past the text", [&] { move(text.Right + 5, text.Top + 1); }, false, saved},
      {"back and leave", [&] { move(text.Left + 1, text.Top + 1); caption->Notify(kCtlMouseLeave, nullptr); }, false, saved},
      {"link colour", [&] { link->SetLinkColor(true); }, false, highlight},
      {"disabled", [&] { caption->SetEnabled(false); }, false, shadow},
      {"disabled under the mouse", [&] { move(text.Left + 1, text.Top + 1); }, false, shadow},
      {"enabled again", [&] { caption->SetEnabled(true); }, false, highlight},
      {"inactive ignores the mouse", [&] { link->SetInactive(true); move(text.Left + 1, text.Top + 1); }, false, highlight},
  };
  for (const Step& s : steps) {
    s.Act();
    EXPECT_EQ((caption->Font.Style & kFontUnderline) != 0, s.Underline) << s.Name;
    EXPECT_EQ(caption->Font.TextColor, s.Colour) << s.Name;
  }
  link->TransparentWhenInactive = true;
  // The link is already inactive from the last step, so it is made active first; the second call
  // is then a real change, made with the flag set.
  link->SetInactive(false);
  link->SetInactive(true);
  EXPECT_TRUE(caption->MouseTransparent);
  // The extra reference keeps the helper alive past its caption, so that its cleared back pointer
  // can be read.
  TRef<THyperlinkHelper> keep = TRef<THyperlinkHelper>::Share(link);
  caption->Free();
  EXPECT_EQ(link->Caption(), nullptr);
}

}  // namespace
}  // namespace slm
