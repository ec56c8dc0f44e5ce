// The transition chooser of the project options in a real X11 window under openbox, listing the
// shipped library (data/Effects/effectstore.ini): a click by xdotool focuses a transition and
// shows its options, the space key checks it and its group turns grayed, a click on a box checks
// and focuses its row, and a click on a group's arrow collapses the group and records it. The
// pictures go to the build tree (editor_styles/) for a look.
#include <gtest/gtest.h>

#include <string>

#include "editor/controls/buttons/kvFrameButtonTable.h"
#include "editor/styles/transitions/slmEffectHelper3.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "render/effects/SlmEffManager.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/lists/kvFrameTree2.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

class EffectChooserInX11Window : public test::HostFormInXWindowTest {
 protected:
  void TearDown() override {
    if (chooser) chooser->Free();
    chooser = nullptr;
    StopHostForm();
    store = nullptr;
    library = nullptr;
    test::HostFormInXWindowTest::TearDown();
  }
  TFrameListItem* Row(const std::string& name) {
    TFrameList* list = chooser->EffectList->List;
    for (int32_t i = 0; i < list->Count(); ++i)
      if (TTreeItem* node = TSLMEffectHelper::RowNode(list->GetItem(i)); node && node->Name == name)
        return list->GetItem(i);
    ADD_FAILURE() << "no row " << name;
    return nullptr;
  }
  bool ClickAt(TFrameControl* control, int32_t x, int32_t y) {
    return test::MovePointerTo(app, ScreenOf(control, x, y)) && test::Xdo({"click", "1"});
  }
  // Two pictures alike in a row: the screen has settled.
  test::Picture SettledShot() {
    const TRect area = test::ScreenRectOf(root);
    test::Picture shot;
    EXPECT_TRUE(PumpUntil([&] {
      test::Picture next = test::ScreenPicture(area);
      const bool settled = !next.Pixels.empty() && next.Pixels == shot.Pixels;
      shot = std::move(next);
      return settled;
    }));
    return shot;
  }
  static uint8_t StateOf(TFrameListItem* row) { return dynamic_cast<TFrameListItem_Eff*>(row)->GetState(); }

  TRef<TIniFile> store;
  TRef<TSLMEffectManager> library;
  TSLMEffectHelper* chooser = nullptr;
};

TEST_F(EffectChooserInX11Window, SpaceChecksATransitionAndAClickCollapsesItsGroup) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  ASSERT_NO_FATAL_FAILURE(StartHostForm(u"Slidemill transitions", TRect{60, 60, 860, 620}));
  store = MakeRef<TIniFile>();
  ASSERT_TRUE(store->LoadFromFile(UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/Effects/effectstore.ini")));
  library = MakeRef<TSLMEffectManager>(store.Get(), 1920, 1080);
  library->PseudoEffects = false;
  chooser = New<TSLMEffectHelper>(root, 33, 1920, 1080, false);
  chooser->SetBounds(TRect{0, 0, 800, 560});
  chooser->AddEffects(library.Get(), false, false);
  // One transition already chosen: its group shows a check mark.
  chooser->FindEffect(u"flip")->SetCheckState(2);
  chooser->ReloadList();
  ASSERT_NO_FATAL_FAILURE(ShowHostForm());
  EXPECT_EQ(WideToUTF8(chooser->FocusedEffect()->GetName()), "flip");
  EXPECT_EQ(StateOf(Row("Group3D")), 1) << "flip checked, swap not";

  // A click on the row's caption text focuses it and shows its options.
  TFrameListItem* gates = Row("gates");
  ASSERT_TRUE(ClickAt(gates->Caption(), gates->Caption()->Width() - 20, gates->Caption()->Height() / 2));
  ASSERT_TRUE(PumpUntil([&] {
    TEffectProp* focused = chooser->FocusedEffect();
    return focused && focused->GetName() == u"gates";
  })) << "the click never focused the row";
  EXPECT_NE(chooser->PropertyList->FindControl(u"direction"), nullptr) << "the options of gates";

  ASSERT_TRUE(test::Xdo({"key", "space"}));
  ASSERT_TRUE(PumpUntil([&] { return StateOf(gates) == 2; })) << "space never checked the row";
  EXPECT_EQ(GetCheckState(chooser->FindEffect(u"gates")), 2);
  EXPECT_EQ(StateOf(Row("GroupStandart")), 1) << "one of nine checked";
  // The options shown again, every direction pressed.
  auto* directions = dynamic_cast<TFrameButtonTable*>(chooser->PropertyList->FindControl(u"direction"));
  ASSERT_NE(directions, nullptr);
  ASSERT_EQ(directions->ButtonCount(), 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_TRUE(directions->GetButton(i)->Down) << "direction " << i + 1;
  // A click on another row's box checks it and focuses it: its group is all checked.
  TFrameListItem* swap = Row("swap");
  TFrameCheckBox* box = dynamic_cast<TFrameListItem_Check*>(swap)->Box();
  ASSERT_TRUE(ClickAt(box, box->Width() / 2, box->Height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return StateOf(swap) == 2 && chooser->FocusedEffect()->GetName() == u"swap"; }))
      << "the click on the box never checked and focused the row";
  EXPECT_EQ(StateOf(Row("Group3D")), 2);
  test::WritePng(test::ActualPicturePath("editor_styles", "effect_chooser_checked.png"), SettledShot());

  // The group's arrow collapses it: its rows go and the chooser records it.
  TTreeItem* standard = TSLMEffectHelper::RowNode(Row("GroupStandart"));
  TFrameTreeIcon* arrow = standard->Expander();
  ASSERT_NE(arrow, nullptr);
  ASSERT_TRUE(ClickAt(arrow, arrow->Width() / 2, arrow->Height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return standard->ExpandState == kTreeCollapsed && !gates->IsVisible(); }))
      << "the click never collapsed the group";
  TIniObject* states = chooser->GroupStates->FindObject(u"global");
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(WideToUTF8(states->ReadString(u"GroupStandart", u"")), "1");
  EXPECT_TRUE(Row("flip")->IsVisible());
  test::WritePng(test::ActualPicturePath("editor_styles", "effect_chooser_collapsed.png"), SettledShot());
}

}  // namespace
}  // namespace slm
