// The property list's animated tab in a real X11 window, driven by xdotool: a click on its tab
// shows the selected keyframe's values and its modifier row; 60 typed into Scale X under the lock
// brings Scale Y along; the lock button lets go and locks again. The screenshot goes to the build
// tree (objecteditor/animated_tab.png) for a look.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
#include "editor/objecteditor/ObjectEditorInX11Fixture.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/proplist/kvSlmAnimatedProps.h"
#include "editor/objecteditor/proplist/kvSlmObjectEditorMods.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

using AnimatedTabInX11Window = test::ObjectEditorInX11Test;

TEST_F(AnimatedTabInX11Window, TheClickedTabShowsTheKeyframeAndATypedScaleKeepsTheRatio) {
  if (test::RunInXSessions({""})) return;
  InstallOptionsColorProp();
  InstallOptionsMemoProps();
  ASSERT_TRUE(StartSession());
  SetModsCatalogFile({});
  TIniObject* root = NewProject({12000, 3000});
  TIniObject* panel = test::AddColouredBox(root, u"Panel", u"#3060E0", u"10,20");
  panel->FindObject(u"K")->WriteString(u"ScaleY", u"15");
  ASSERT_TRUE(OpenEditor(false));
  auto* list = dynamic_cast<TSlmObjectPropList*>(editor->Panes->PropList);
  ASSERT_NE(list, nullptr);
  list->SetTab(0);

  // The keyframe of the box, with a speed modifier, as the timeline selects it.
  TSlmKeyFrame* keyFrame = view->FindObjectProps(u"Panel")->KeyFrames[0];
  std::u16string id;
  ASSERT_EQ(AddModFromKey(keyFrame, u"Speed.Speed.Objects#SpeedEaseInOut:Pos.t", id), u"Speed");
  list->SetKeyFrames({keyFrame});
  list->SetPropModes(u"1,0,0,0,0");

  // A click on the second tab shows the animated list.
  ASSERT_TRUE(ClickAt(list->Tabs, (list->Tabs->TabEdge(1) + list->Tabs->TabEdge(2)) / 2, list->Tabs->Height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return list->GetTab() == 1 && list->AnimatedList->IsVisible(); }))
      << "the click never showed the animated tab";
  TSlmAnimatedTab* tab = list->Animated;
  EXPECT_EQ(tab->FieldEdits[kFieldScaleX]->GetText(), u"30");
  EXPECT_EQ(tab->FieldEdits[kFieldScaleY]->GetText(), u"15");
  EXPECT_TRUE(tab->ModLines[kGroupPos]->IsVisible()) << "the speed modifier has its row";

  // 60 typed into Scale X: Scale Y follows at the keyframe's ratio, and the view shows the box twice
  // as wide.
  auto width = [&] {
    TVec3 corners[4];
    view->FindObject(u"Panel")->GetOutlineVertices(corners, 3, 0);
    return corners[2].X - corners[0].X;
  };
  const float before = width();
  TFrameEdit* scaleX = tab->FieldEdits[kFieldScaleX];
  ASSERT_TRUE(ClickOn(scaleX));
  ASSERT_TRUE(PumpUntil([&] { return scaleX->TextControl()->Focused(); })) << "the edit never took the focus";
  platform::SetFocus(box->Handle());
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(test::Xdo({"type", "60"}));
  ASSERT_TRUE(PumpUntil([&] { return tab->FieldEdits[kFieldScaleY]->GetText() == u"30"; }))
      << "Scale Y never followed: " << test::Narrow(tab->FieldEdits[kFieldScaleY]->GetText());
  float y = 0;
  ASSERT_TRUE(TryKeyFrameFieldValue(keyFrame, kFieldScaleY, y));
  EXPECT_FLOAT_EQ(y, 30);
  ASSERT_TRUE(PumpUntil([&] { return std::fabs(width() - 2 * before) < 0.01f * before; }))
      << "the view kept the box at " << width() << " from " << before;

  // A click on the lock lets Scale X and Y go their own ways; another locks them again.
  for (int32_t locked : {0, 1}) {
    ASSERT_TRUE(ClickOn(tab->LockButton));
    ASSERT_TRUE(PumpUntil([&] { return list->Locked == locked; })) << "the lock click never switched to " << locked;
  }
  ASSERT_TRUE(SaveShot(kEditorFormBounds, "animated_tab.png"));
}

}  // namespace
}  // namespace slm
