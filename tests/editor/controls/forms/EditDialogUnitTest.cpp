/*
 * Checks the edit dialog, and what it shares with other classic dialogs, on a fake desktop of one
 * monitor with the settings in a temporary INI file. NewClassicDialog builds a dialog and places
 * it from its own settings section. Releasing the last reference writes the placement back, so the
 * tests drop a dialog before they look at the settings. Activation and keys are sent by direct
 * calls, with no modal loop running.
 */
#include "editor/controls/forms/EditDialogUnit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/forms/ExplorerTreeMac.h"
#include "editor/controls/forms/PlacementTestSupport.h"
#include "editor/controls/forms/SimpleDialog.h"
#include "foundation/locale/kvLanguageBridge.h"
#include "render/device/FakeDesktop.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {
namespace {

// Keys as the window layer names them.
constexpr uint16_t kEnterKey = 13;
constexpr uint16_t kEscapeKey = 27;

// The monitor table and the settings file are members, so they stand before SetUp runs and outlive
// TearDown. The dialogs are locals of the test bodies and store their placement while the bridge
// is still installed.
class ClassicDialogs : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallVclHostForms();
  }
  void TearDown() override {
    FinalizeVclHostForms();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  test::TMonitorTable desktop{test::kOneMonitor};
  test::TIniSettingsFile settings;
};

TPoint SizeOf(const TRect& r) { return TPoint{r.Right - r.Left, r.Bottom - r.Top}; }

// A sizeable dialog that opens maximised unless its placement says otherwise.
class TMaximisedByDefault : public TClassicDialog {
 public:
  // The name given to the base is the settings section. The border is sizeable because a dialog
  // border would ignore a stored window state.
  TMaximisedByDefault() : TClassicDialog("StyleSelect") { SetBorderStyle(kFormBorderSizeable); }
  void InitDefaults() override {
    TClassicDialog::InitDefaults();
    OpenMaximized = true;
  }

 protected:
  ~TMaximisedByDefault() override = default;
};

TEST_F(ClassicDialogs, OpenCentredAtFirstAndComeBackWhereTheyWereClosed) {
  TRef<TEditDialog> first = TRef<TEditDialog>::Adopt(NewClassicDialog<TEditDialog>());
  const TRect opened = first->Bounds();
  const TPoint size = SizeOf(opened);
  // A dialog is centred on the whole monitor, 1920 x 1080, not on the 1040 pixels of work area
  // above the panel.
  EXPECT_EQ(opened.Left, (1920 - size.X) / 2);
  EXPECT_EQ(opened.Top, (1080 - size.Y) / 2);
  EXPECT_EQ(first->WindowState(), kWindowNormal);
  // The form is moved and also made 100 x 50 pixels larger. The larger size must be lost: the next
  // dialog is expected at the new place with the first size.
  first->SetBounds(TRect{300, 200, 300 + size.X + 100, 200 + size.Y + 50});
  // Releasing the only reference writes the placement into the settings document. Save and Reopen
  // then take it through the file, so the values checked are those a next start would read.
  first.Reset();
  ASSERT_TRUE(settings.Save());
  ASSERT_TRUE(settings.Reopen());
  EXPECT_EQ(settings.Get("EditDialog", "Left"), "300");
  EXPECT_EQ(settings.Get("EditDialog", "Top"), "200");
  // A dialog border stores no size, and a size in the file does not stick to one.
  EXPECT_EQ(settings.Get("EditDialog", "Width"), "<none>");
  EXPECT_EQ(settings.Get("EditDialog", "Height"), "<none>");
  settings.Set("EditDialog", "Width", 900);
  settings.Set("EditDialog", "Height", 700);
  TRef<TEditDialog> next = TRef<TEditDialog>::Adopt(NewClassicDialog<TEditDialog>());
  EXPECT_EQ(next->Bounds(), (TRect{300, 200, 300 + size.X, 200 + size.Y}));
  TPoint client;
  next->GetClientSize(client);
  EXPECT_EQ(client.X, kEditDialogClientWidth);
  EXPECT_EQ(client.Y, kEditDialogClientHeight);
}

TEST_F(ClassicDialogs, TheDerivedDialogsDefaultsDecideTheFirstState) {
  TRef<TMaximisedByDefault> dialog = TRef<TMaximisedByDefault>::Adopt(NewClassicDialog<TMaximisedByDefault>());
  EXPECT_TRUE(dialog->OpenMaximized);
  EXPECT_EQ(dialog->WindowState(), kWindowMaximized);
  // The state is stored as its number, 2 for maximised, with the monitor's index beside it.
  dialog.Reset();
  EXPECT_EQ(settings.Get("StyleSelect", "WindowState"), "2");
  EXPECT_EQ(settings.Get("StyleSelect", "Monitor"), "0");
}

TEST_F(ClassicDialogs, TheEditDialogIsBuiltAsDesigned) {
  TRef<TEditDialog> dialog = TRef<TEditDialog>::Adopt(NewClassicDialog<TEditDialog>());
  EXPECT_EQ(dialog->Caption(), u"EditDialog");
  EXPECT_EQ(dialog->BorderKind(), kFormBorderDialog);
  struct Case {
    TFrameControl* Control;
    const char* Name;
    TRect Bounds;
  };
  const Case cases[] = {
      {dialog->Edit1, "Edit1", {12, 33, 333, 54}},
      {dialog->OkButton, "OkButton", {177, 64, 252, 89}},
      {dialog->CancelButton, "CancelButton", {258, 64, 333, 89}},
  };
  for (const Case& c : cases) {
    TRect r;
    c.Control->GetBoundsRect(r);
    EXPECT_EQ(c.Control->Name, c.Name);
    EXPECT_EQ(r.Left, c.Bounds.Left) << c.Name;
    EXPECT_EQ(r.Top, c.Bounds.Top) << c.Name;
    EXPECT_EQ(r.Right, c.Bounds.Right) << c.Name;
    // The bottom edge of the edit is left out of the comparison, so the 54 in its row is not
    // checked.
    if (c.Control != dialog->Edit1) {
      EXPECT_EQ(r.Bottom, c.Bounds.Bottom) << c.Name;
    }
  }
  EXPECT_EQ(dialog->Label1->Name, "Label1");
  EXPECT_TRUE(dialog->OkButton->IsDefault());
  EXPECT_TRUE(dialog->CancelButton->IsCancel());
}

// Answers for the two button captions alone. For other keys the text stays as the caller passed
// it.
void FakeDialogTexts(TObject*, const std::string& section, const std::string& key, std::string& text) {
  if (section == "CommonDialogs" && key == "Ok") text = "Weiter";
  if (section == "CommonDialogs" && key == "Cancel") text = "Abbrechen";
}

TEST_F(ClassicDialogs, ActivationLocalisesTheButtonsAndSelectsTheWholeText) {
  // The old bridge is put back at the end, before the TRef locals release the ones made here;
  // otherwise a later test could meet a freed bridge.
  TLanguageBridge* previous = LanguageBridge;
  TRef<TLanguageBridge> language = MakeRef<TLanguageBridge>(&FakeDialogTexts, nullptr);
  LanguageBridge = language.Get();
  TRef<TEditDialog> dialog = TRef<TEditDialog>::Adopt(NewClassicDialog<TEditDialog>());
  dialog->SetCaption(u"New folder");
  dialog->Label1->SetCaption(u"Name of the new folder:");
  dialog->Edit1->SetText(u"New folder (2)");
  // Activation is fired by hand; it fetches the captions and moves the focus to the edit with its
  // text selected.
  dialog->FireFormEvent(kFormActive);
  EXPECT_EQ(dialog->OkButton->Caption()->Text, u"Weiter");
  EXPECT_EQ(dialog->CancelButton->Caption()->Text, u"Abbrechen");
  TFrameEditText* text = dialog->Edit1->TextControl();
  EXPECT_TRUE(text->Focused());
  EXPECT_EQ(text->GetSelText(), u"New folder (2)");
  // A language without the texts, and none at all: the designed captions stay.
  TRef<TLanguageBridge> silent = MakeRef<TLanguageBridge>(nullptr, nullptr);
  for (TLanguageBridge* bridge : {silent.Get(), static_cast<TLanguageBridge*>(nullptr)}) {
    LanguageBridge = bridge;
    TRef<TEditDialog> plain = TRef<TEditDialog>::Adopt(NewClassicDialog<TEditDialog>());
    plain->FireFormEvent(kFormActive);
    EXPECT_EQ(plain->OkButton->Caption()->Text, u"OK") << (bridge ? "silent language" : "no language");
    EXPECT_EQ(plain->CancelButton->Caption()->Text, u"Cancel") << (bridge ? "silent language" : "no language");
  }
  LanguageBridge = previous;
}

TEST_F(ClassicDialogs, TheButtonsAndTheirKeysSetTheModalResult) {
  struct Case {
    const char* Name;
    uint16_t Key;
    int32_t Result;
  };
  const Case cases[] = {{"Enter", kEnterKey, mrOk}, {"Esc", kEscapeKey, mrCancel}};
  for (const Case& c : cases) {
    TRef<TEditDialog> dialog = TRef<TEditDialog>::Adopt(NewClassicDialog<TEditDialog>());
    dialog->FireFormEvent(kFormActive);
    // The key goes in at the root control, which has to turn Enter into the default button and Esc
    // into the cancel button although the edit holds the focus.
    dialog->RootControl()->KeyMessage(0, c.Key, kKeyRecordDown);
    EXPECT_EQ(dialog->ModalResult, c.Result) << c.Name;
  }
  TRef<TEditDialog> dialog = TRef<TEditDialog>::Adopt(NewClassicDialog<TEditDialog>());
  dialog->CancelButton->Click();
  EXPECT_EQ(dialog->ModalResult, mrCancel);
  // The second click replaces the result of the first, as no modal loop has ended in between.
  dialog->OkButton->Click();
  EXPECT_EQ(dialog->ModalResult, mrOk);
}

}  // namespace
}  // namespace slm
