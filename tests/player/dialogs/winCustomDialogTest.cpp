/*
 * Checks scripted dialogs at two levels: the window template they write as bytes, and a run with
 * live controls, posted input and an end code. The template tests write a sample dialog into a
 * stream, read it back and compare the items in creation order. The run tests give the dialog a
 * lambda that fires inside Execute; it inspects the windows and posts the input that ends the run.
 * Windows are bound to the items only during that run, so they are inspected in the lambda, while
 * the items' own fields are compared after Execute has returned.
 */
#include "player/dialogs/winCustomDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "player/dialogs/PlayerDialogTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {
namespace {

// A dialog that runs a script once it is placed (its window then stands) and may keep some
// commands to itself.
class TScriptedDialog : public TDialog {
 public:
  void Place() override {
    // The base call comes first because the script reads each item's Window and the form's bounds,
    // which exist only after placing.
    TDialog::Place();
    if (Script) Script(this);
  }
  void Command(int32_t id) override {
    // Recorded before the filter, so a kept command is listed too. Keeping one means not passing
    // it to TDialog::Command, which leaves the dialog open.
    Commands.push_back(id);
    if (id != KeptCommand) TDialog::Command(id);
  }
  std::function<void(TScriptedDialog*)> Script;
  std::vector<int32_t> Commands;
  // -1 equals neither IDOK nor IDCANCEL, so by default both reach the base class.
  int32_t KeptCommand = -1;

 protected:
  ~TScriptedDialog() override = default;
};

// A password-style dialog: static, edit, OK (default), Cancel, and a check box.
struct TSampleDialog {
  // Must stay the first member: members are initialised in declaration order, and each item below
  // is constructed with this dialog. The order of the items matters as well, since it becomes
  // their order in the template and in Items.
  TRef<TScriptedDialog> Dialog = MakeRef<TScriptedDialog>();
  TDialogStatic* Label = New<TDialogStatic>(Dialog.Get());
  TDialogEdit* Entry = New<TDialogEdit>(Dialog.Get());
  TDialogButton* Ok = New<TDialogButton>(Dialog.Get());
  TDialogButton* Cancel = New<TDialogButton>(Dialog.Get());
  TDialogCheckBox* Check = New<TDialogCheckBox>(Dialog.Get());

  TSampleDialog() {
    Dialog->Text = u"Password required";
    Dialog->Width = 260;
    Dialog->Height = 120;
    Label->Text = u"Enter password:";
    Label->Left = 12, Label->Top = 12, Label->Width = 244, Label->Height = 16;
    Entry->Password = true;
    Entry->Left = 12, Entry->Top = 32, Entry->Width = 236, Entry->Height = 21;
    Ok->Text = u"OK", Ok->Id = IDOK, Ok->Default = true;
    Ok->Left = 52, Ok->Top = 62, Ok->Width = 75, Ok->Height = 25;
    Cancel->Text = u"Cancel", Cancel->Id = IDCANCEL;
    Cancel->Left = 133, Cancel->Top = 62, Cancel->Width = 75, Cancel->Height = 25;
    // The check box keeps its empty text and stays last; the template test relies on both when it
    // computes the size of the final item.
    Check->Left = 12, Check->Top = 92, Check->Width = 125, Check->Height = 20;
  }
};

// Joins two bytes with the low one first, so an odd offset works on any host: C5 09 reads as
// 0x09C5. There is no range check; at + 1 must lie inside the stream.
uint16_t At16(const TDialogStream* s, size_t at) {
  const uint8_t* p = const_cast<TDialogStream*>(s)->Memory() + at;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t At32(const TDialogStream* s, size_t at) { return At16(s, at) | (uint32_t(At16(s, at + 2)) << 16); }

TEST(DialogTemplates, ItemsAreWrittenInOrderWithTheirStylesAndClasses) {
  // At 96 dpi sizes stay as they are (260 remains 260) and the font is 8 points, so the numbers
  // below equal those set in TSampleDialog.
  DialogDpiOverride = 96;
  TSampleDialog d;
  TRef<TDialogStream> stream = MakeRef<TDialogStream>();
  d.Dialog->WriteTemplate(stream.Get());
  // The header as the classic layout has it.
  EXPECT_EQ(At32(stream.Get(), 0), 0x94C809C5u);
  EXPECT_EQ(At32(stream.Get(), 4), 0u);
  // The item count stands at offset 8. The position at 10 and 12 is not compared, only the width
  // at 14 and the height at 16.
  EXPECT_EQ(At16(stream.Get(), 8), 5);
  EXPECT_EQ(At16(stream.Get(), 14), 260);
  EXPECT_EQ(At16(stream.Get(), 16), 120);

  TDialogTemplate t;
  ASSERT_TRUE(ReadDialogTemplate(stream->Memory(), static_cast<size_t>(stream->GetSize()), t));
  EXPECT_EQ(t.Title, u"Password required");
  EXPECT_EQ(t.FontSize, 8);
  EXPECT_EQ(t.FontName, u"MS Shell Dlg 2");
  struct Case {
    uint16_t atom;
    uint32_t style, exStyle;
    uint16_t id;
    std::u16string text;
  };
  const uint32_t child = WS_CHILD | WS_VISIBLE;
  // One row per item in creation order. Only OK has Default set, so it alone expects
  // BS_DEFPUSHBUTTON; the edit gets ES_PASSWORD from its Password field.
  const Case cases[] = {
      {kStaticAtom, child, 0, 0, u"Enter password:"},
      {kEditAtom, child | WS_TABSTOP | WS_CLIPSIBLINGS | WS_BORDER | ES_AUTOVSCROLL | ES_PASSWORD | ES_AUTOHSCROLL,
       WS_EX_CLIENTEDGE, 0, u""},
      {kButtonAtom, child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK, u"OK"},
      {kButtonAtom, child | WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL, u"Cancel"},
      {kButtonAtom, child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, u""},
  };
  // A fatal check, because the loop indexes cases by the number of items read.
  ASSERT_EQ(t.Items.size(), std::size(cases));
  for (size_t i = 0; i < t.Items.size(); ++i) {
    EXPECT_EQ(t.Items[i].Atom, cases[i].atom) << "item " << i;
    EXPECT_EQ(t.Items[i].Style, cases[i].style) << "item " << i;
    EXPECT_EQ(t.Items[i].ExStyle, cases[i].exStyle) << "item " << i;
    EXPECT_EQ(t.Items[i].Id, cases[i].id) << "item " << i;
    EXPECT_EQ(t.Items[i].Text, cases[i].text) << "item " << i;
  }
  EXPECT_EQ(t.Items[1].X, 12);
  EXPECT_EQ(t.Items[1].Cy, 21);
  // The last item, a check box without text: aligned to 4, 18 bytes, the class, only the text's
  // terminator and the creation-data size.
  EXPECT_EQ(stream->GetSize() % 4, (18 + 4 + 2 + 2) % 4);
  // The item takes 26 bytes. 26 leaves 2 when divided by 4, so the stream's size must do so too
  // for the item to begin on a multiple of 4.
  const size_t last = static_cast<size_t>(stream->GetSize()) - (18 + 4 + 2 + 2);
  EXPECT_EQ(last % 4, 0u);
  // 0xFFFF announces that the class follows as a 16-bit atom instead of a name.
  EXPECT_EQ(At16(stream.Get(), last + 18), 0xFFFF);
  EXPECT_EQ(At16(stream.Get(), last + 20), kButtonAtom);
  EXPECT_EQ(At16(stream.Get(), last + 22), 0);
  // Cut short anywhere, the template is refused.
  for (int64_t cut : {int64_t(10), stream->GetSize() / 2, stream->GetSize() - 1})
    EXPECT_FALSE(ReadDialogTemplate(stream->Memory(), static_cast<size_t>(cut), t)) << cut;
  // The override is global and outlives the test, so it is put back for the tests that follow.
  DialogDpiOverride = 0;
}

TEST(DialogTemplates, PixelsAndFontFollowTheScreensDpi) {
  struct Case {
    int32_t dpi, scaled260, font;
  };
  // Pixels grow in proportion: 260 * 120 / 96 = 325. The font does not quite: at 120 dpi
  // proportion would give 10, but 9 is expected.
  const Case cases[] = {{96, 260, 8}, {120, 325, 9}, {144, 390, 12}, {192, 520, 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleByDpi(260, c.dpi), c.scaled260) << c.dpi;
    EXPECT_EQ(DialogFontSize(c.dpi), c.font) << c.dpi;
    // Set before the calls without a dpi argument, which take the value from here and must agree
    // with the explicit ones above.
    DialogDpiOverride = c.dpi;
    EXPECT_EQ(ScaleByDpi(260), c.scaled260) << c.dpi;
    EXPECT_EQ(MakeRef<TDialog>()->FontSize(), c.font) << c.dpi;
  }
  DialogDpiOverride = 0;
}

TEST(DialogTemplates, ItemsLeaveTheirDialogWhenFreed) {
  TRef<TDialog> dialog = MakeRef<TDialog>();
  auto* first = New<TDialogButton>(dialog.Get());
  auto* second = New<TDialogStatic>(dialog.Get());
  EXPECT_EQ(first->Width, 50);
  EXPECT_EQ(first->Height, 14);
  EXPECT_EQ(second->Height, 8);
  // Freeing an item takes it out of Items, so the static moves from index 1 to 0 and no dangling
  // pointer stays in the list.
  first->Free();
  ASSERT_EQ(dialog->Items.size(), 1u);
  EXPECT_EQ(dialog->Items[0], second);
}

class CustomDialogs : public test::PlayerDialogsTest {};

TEST_F(CustomDialogs, ControlsAreBoundInTemplateOrderAndFinalStateIsReadBack) {
  TSampleDialog d;
  d.Check->Checked = true;
  std::vector<std::string> kinds;
  // The lambda captures locals by reference, which holds because Execute runs it and returns
  // before they go out of scope.
  d.Dialog->Script = [&](TScriptedDialog* dialog) {
    for (TDialogItem* item : dialog->Items) {
      if (dynamic_cast<TFrameCaption*>(item->Window)) kinds.push_back("caption");
      else if (dynamic_cast<TFrameEditText*>(item->Window)) kinds.push_back("edit");
      else if (dynamic_cast<TFrameButton*>(item->Window)) kinds.push_back("button");
      else if (dynamic_cast<TFrameCheckBox*>(item->Window)) kinds.push_back("check");
      else kinds.push_back("?");
    }
    TRect r;
    TFormServices* services = dialog->Services();
    services->GetBounds(r);
    // The bounds include the form's frame, whose size is not fixed here, so the width and height
    // are held to ranges.
    EXPECT_GE(r.Right - r.Left, 260) << "the form holds the dialog's client area";
    EXPECT_LT(r.Right - r.Left, 400);
    EXPECT_GE(r.Bottom - r.Top, 120);
    EXPECT_LT(r.Bottom - r.Top, 300);
    d.Entry->Window->GetBoundsRect(r);
    EXPECT_EQ(r.Left, 12);
    EXPECT_EQ(r.Right, 248);
    // Top + Bottom is twice the centre, so the edit may be lower than its item's 21 pixels as long
    // as its centre is within half a pixel of the item's.
    EXPECT_LE(std::abs((r.Top + r.Bottom) - (32 + 53)), 1) << "centred in its item";
    d.Ok->Window->GetBoundsRect(r);
    EXPECT_EQ(r, (TRect{52, 62, 127, 87}));
    EXPECT_TRUE(d.Check->IsChecked()) << "placed from Checked";
    // Changed in the window only, against the initial Checked, so the false found after the run
    // must have been read back from the control.
    static_cast<TFrameCheckBox*>(d.Check->Window)->SetChecked(false);
    // The text has to come before Return, which ends the dialog. No control is focused by hand, so
    // the text arriving in Entry also shows that typing goes there from the start.
    test::PostText(dialog->Services(), u"Secret");
    test::PostKey(dialog->Services(), platform::VK_RETURN);
  };
  EXPECT_EQ(d.Dialog->Execute(nullptr), IDOK);
  EXPECT_EQ(kinds, (std::vector<std::string>{"caption", "edit", "button", "button", "check"}));
  EXPECT_EQ(d.Entry->Text, u"Secret");
  EXPECT_FALSE(d.Check->Checked);
  EXPECT_EQ(d.Entry->Window, nullptr) << "unbound after the run";
}

TEST_F(CustomDialogs, EveryWayOfClosingGivesItsEndCode) {
  struct Case {
    const char* name;
    std::function<void(TScriptedDialog*)> act;
    int32_t result;
  };
  const Case cases[] = {
      {"Enter: the default button", [](TScriptedDialog* d) { test::PostKey(d->Services(), platform::VK_RETURN); }, IDOK},
      {"Esc: Cancel", [](TScriptedDialog* d) { test::PostKey(d->Services(), platform::VK_ESCAPE); }, IDCANCEL},
      {"closing the window", [](TScriptedDialog* d) { test::PostClose(d->Services()); }, IDCANCEL},
      {"a kept command, then Enter",
       [](TScriptedDialog* d) {
         // Enter still raises IDOK, but the dialog keeps it and stays open; the Esc posted next is
         // what ends the run, hence IDCANCEL.
         d->KeptCommand = IDOK;
         test::PostKey(d->Services(), platform::VK_RETURN);
         test::PostKey(d->Services(), platform::VK_ESCAPE);
       },
       IDCANCEL},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, so a KeptCommand set by one script cannot affect the next.
    TSampleDialog d;
    d.Dialog->Script = c.act;
    EXPECT_EQ(d.Dialog->Execute(nullptr), c.result) << c.name;
  }
}

TEST_F(CustomDialogs, ADialogTallerThanTheWorkAreaStartsAtItsTop) {
  const TRect area = PrimaryWorkArea();
  struct Case {
    const char* name;
    int32_t height;
    uint8_t placement;
  };
  // The first height exceeds the work area by 200 whatever the screen, and the second is meant to
  // fit, so both branches below are reached.
  const Case cases[] = {{"taller than the work area", (area.Bottom - area.Top) + 200, kPlaceCentreWorkArea},
                        {"small, centred", 100, kPlaceCentreWorkArea}};
  for (const Case& c : cases) {
    TSampleDialog d;
    d.Dialog->Height = c.height;
    d.Dialog->Placement = c.placement;
    TRect bounds;
    d.Dialog->Script = [&](TScriptedDialog* dialog) {
      // Taken while the form stands; the copy in bounds is what the checks use after the run.
      dialog->Services()->GetBounds(bounds);
      test::PostKey(dialog->Services(), platform::VK_ESCAPE);
    };
    d.Dialog->Execute(nullptr);
    const int32_t height = bounds.Bottom - bounds.Top, width = bounds.Right - bounds.Left;
    EXPECT_GE(height, c.height) << c.name << ": the form keeps the dialog's size";
    // Decided by the measured height, not c.height, because the frame adds to it. Plain centring
    // of a form 200 pixels too tall would put its top 100 above the work area and the caption out
    // of reach, so the top edge is expected instead.
    if (height > area.Bottom - area.Top) {
      EXPECT_EQ(bounds.Top, area.Top) << c.name;
    } else {
      EXPECT_EQ(bounds.Top, area.Top + (area.Bottom - area.Top - height) / 2) << c.name;
    }
    // Across, both cases are centred, since only the height differs.
    EXPECT_EQ(bounds.Left, area.Left + (area.Right - area.Left - width) / 2) << c.name;
  }
}

}  // namespace
}  // namespace slm
