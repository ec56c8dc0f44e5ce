// The property list's animated tab in the objects editor on a real project, off screen: values
// merged over the selected keyframes, writes in percent, pixels and points with the scale lock,
// Frame shifts shown the other way round, the keyframe time, the group switches, the caption
// menus and a modifier added from a group's link.
#include "editor/objecteditor/proplist/kvSlmAnimatedProps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/edits/kvFloatEditHelper.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/data/kvSlmObjectPropUtils.h"
#include "editor/objecteditor/editor/EditorOnTree.h"
#include "editor/objecteditor/keytimeline/kvSlmSlideTimeline.h"
#include "editor/objecteditor/proplist/kvSlmObjectEditorMods.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/app/kvInputTypes.h"
#include "platform/window/WindowMessages.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

using test::Narrow;

// Builds an object of 400 by 300 with a single KeyPoint child K at time 0. The pairs go into that
// keyframe node as raw text, so a key that is left out stays unwritten and the loader settles what
// the keyframe then holds.
TIniObject* AddAnimated(TIniObject* parent, const char16_t* name, const char16_t* cls,
                        const std::vector<std::pair<std::u16string, std::u16string>>& keys) {
  TIniObject* object = TIniObject::Create(parent, name, cls);
  object->WriteString(u"Size", u"400,300");
  TIniObject* point = TIniObject::Create(object, u"K", u"KeyPoint");
  point->WriteString(u"Time", u"0");
  for (const auto& [key, value] : keys) point->WriteString(key, value);
  return object;
}

// A copy of the parts of a TPropChangeInfo that the tests compare. The defaulted comparison takes
// in the kind and both texts, so a whole vector of reports can be checked at once, including that
// nothing further was reported.
struct TReport {
  uint8_t Kind;
  std::string Text1;
  std::string Text2;
  bool operator==(const TReport&) const = default;
};

// Runs the tab inside a full editor on a project of two slides, whose first slide holds two boxes,
// a picture and a text with one keyframe each. Tests select with SelectKeys, act with Type or
// directly on the tab, and then compare Shown (the edit's text) with Stored (the keyframe's
// value).
class AnimatedTab : public test::EditorOnTree {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallRenderServices();
    InstallOptionsColorProp();
    InstallOptionsMemoProps();
    test::ResetProgram();
    SetModsCatalogFile({});
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({10000, 3000}));
    TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
    AddAnimated(root, u"BoxA", u"Box", {{u"Position", u"10,0"}, {u"ScaleX", u"100"}, {u"ScaleY", u"50"}});
    // Position.X lies 0.00005 from BoxA's 10, near enough to merge into one shown value, while
    // Position.Y and both scales differ clearly.
    AddAnimated(root, u"BoxB", u"Box", {{u"Position", u"10.00005,5"}, {u"ScaleX", u"40"}, {u"ScaleY", u"40"}});
    AddAnimated(root, u"Pic", u"Image", {});
    // With grps at 2 this keyframe animates Pos but not Scale, which gives the group switch test
    // its mixed selection.
    AddAnimated(root, u"Title", u"Text", {{u"grps", u"2"}});
    undo = InstallSlmUndo(project.Get());
    PrepareTree();
    OpenEditor(false, false);
    list = dynamic_cast<TSlmObjectPropList*>(editor->Panes->PropList);
    ASSERT_NE(list, nullptr);
    tab = list->Animated;
    ASSERT_NE(tab, nullptr);
    list->SetTab(1);
    // The editor's own handler is copied before it is replaced. The wrapper records the report
    // first and then passes it on; without that call the list's changes would no longer reach the
    // editor, and no undo state would follow.
    auto commit = list->OnChange;
    list->OnChange = [this, commit](const TPropChangeInfo& info) {
      reports.push_back({info.Kind, Narrow(info.Text1), Narrow(info.Text2)});
      commit(info);
    };
  }
  void TearDown() override {
    CloseTree();
    test::ControlsTest::TearDown();
  }
  // Looks the state up by name on every call. A commit reloads the objects, so a pointer kept from
  // before a change must not be relied on afterwards; Key goes through here for the same reason.
  TSlmObjectProps* State(const char16_t* name) { return editor->View->FindObjectProps(name); }
  TSlmKeyFrame* Key(const char16_t* name) { return State(name)->KeyFrames[0]; }
  // The objects selected in the tree and their first keyframes in the timeline, which hands them
  // to the list (and again after every reload a commit brings).
  void SelectKeys(const std::vector<const char16_t*>& names) {
    // The objects are selected first, since the timeline's rows follow from that selection. Each
    // row is then cleared and its first mark selected, and StoreSelection passes the result on. A
    // row without marks adds no keyframe.
    std::vector<TSlmObjectProps*> states;
    for (const char16_t* name : names) states.push_back(State(name));
    editor->Panes->SetSelection(states);
    TSlideTimeline* timeline = editor->Panes->SlideTimeline;
    for (TObjectLine* row : timeline->Rows) {
      row->SelectOnly(nullptr);
      if (!row->Marks.empty()) row->Marks[0]->SetSelected(true);
    }
    timeline->StoreSelection(true);
  }
  std::string Shown(int32_t field) { return Narrow(tab->FieldEdits[field]->GetText()); }
  void Type(int32_t field, const std::u16string& text) { tab->FieldEdits[field]->SetText(text); }
  // The result of TryKeyFrameFieldValue is dropped, so the odd starting value stands in for it: if
  // the keyframe gives no value, -12345 comes back and the comparison fails, where 0 could pass
  // for a real position.
  float Stored(const char16_t* name, int32_t field) {
    float value = -12345;
    TryKeyFrameFieldValue(Key(name), field, value);
    return value;
  }
  // Makes a new helper bound to the object's present state, for sizes and positions in units other
  // than the stored percent. The slide is asked from the view at each use, not captured once.
  TRef<TSlmObjectPropHelper> HelperOf(const char16_t* name) {
    TSlideView3D* view = editor->View;
    auto helper = MakeRef<TSlmObjectPropHelper>([view]() -> TSlmObject* { return view->GetSlide(); });
    helper->Bind(State(name), 0);
    return helper;
  }

  TSlmUndo* undo = nullptr;
  TSlmObjectPropList* list = nullptr;
  TSlmAnimatedTab* tab = nullptr;
  std::vector<TReport> reports;
};

TEST_F(AnimatedTab, ValuesWithinAHairMergeAndATypedValueGoesToEveryKeyframe) {
  SelectKeys({u"BoxA", u"BoxB"});
  EXPECT_EQ(Shown(kFieldPosX), "10");
  EXPECT_EQ(Shown(kFieldPosY), "") << "0 and 5 differ";
  EXPECT_EQ(Shown(kFieldScaleX), "");
  // Counted before typing, because the two keyframes written by one edit must add a single undo
  // state between them.
  const int32_t states = undo->GetStateCount();
  Type(kFieldPosY, u"12");
  EXPECT_FLOAT_EQ(Stored(u"BoxA", kFieldPosY), 12);
  EXPECT_FLOAT_EQ(Stored(u"BoxB", kFieldPosY), 12);
  EXPECT_EQ(Shown(kFieldPosY), "12");
  EXPECT_EQ(reports, (std::vector<TReport>{{kPropChangeField, "field2", ""}}));
  // BoxB keeps its own 10.00005 in X, although the tab showed the merged 10. The expected text has
  // eleven characters and the cut is at twelve, so anything stored after the 12 would fail as
  // well.
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  // The stored node holds the value too.
  EXPECT_EQ(Narrow(Key(u"BoxB")->Node->ReadString(u"Position", u"")).substr(0, 12), "10.00005,12");
  // Text that is no number writes nothing; leaving the edit shows the value again.
  Type(kFieldPosY, u"-");
  EXPECT_FLOAT_EQ(Stored(u"BoxA", kFieldPosY), 12);
  // Stands for leaving the edit: the focus notice makes the tab replace the refused "-" with the
  // stored 12.
  tab->FieldEdits[kFieldPosY]->TextControl()->Notify(kCtlFocusChanged, nullptr);
  EXPECT_EQ(Shown(kFieldPosY), "12");
}

TEST_F(AnimatedTab, TheScaleLockKeepsEachKeyframesRatioInEveryUnit) {
  SelectKeys({u"BoxA"});
  // Percent: Scale.X 100 and Scale.Y 50 locked, 60 typed into X.
  list->SetPropModes(u"1,0,0,0,0");
  // 60 is 0.6 of the old 100, so Scale.Y goes from 50 to 0.6 * 50 = 30. The first of the five
  // modes is the lock.
  Type(kFieldScaleX, u"60");
  EXPECT_FLOAT_EQ(Stored(u"BoxA", kFieldScaleX), 60);
  EXPECT_FLOAT_EQ(Stored(u"BoxA", kFieldScaleY), 30);
  EXPECT_EQ(Shown(kFieldScaleY), "30");
  // Unlocked the other field stays.
  list->SetPropModes(u"0,0,0,0,0");
  Type(kFieldScaleY, u"45");
  EXPECT_FLOAT_EQ(Stored(u"BoxA", kFieldScaleX), 60);
  EXPECT_FLOAT_EQ(Stored(u"BoxA", kFieldScaleY), 45);
  // Original points: the box shown at 200 by 100 pt, 50 typed into X under the lock.
  HelperOf(u"BoxA")->SetSize(1, TFloatPoint{200, 100});
  // The third mode switches the scale fields to original points. The size was set past the tab, so
  // RefreshAnimated is needed before the edits show 200 and 100.
  list->SetPropModes(u"1,0,2,0,0");
  tab->RefreshAnimated();
  EXPECT_EQ(Shown(kFieldScaleX), "200");
  EXPECT_EQ(Shown(kFieldScaleY), "100");
  // The ratio also holds in points: 50 of 200 is a quarter, so the height goes from 100 to 25.
  Type(kFieldScaleX, u"50");
  const TFloatPoint size = HelperOf(u"BoxA")->GetSize(1);
  EXPECT_NEAR(size.X, 50, 1e-3);
  EXPECT_NEAR(size.Y, 25, 1e-3);
  EXPECT_EQ(Shown(kFieldScaleY), "25");
  EXPECT_EQ(Narrow(list->GetPropModes()), "1,0,2,0,0");
}

TEST_F(AnimatedTab, DraggingALockedScaleWithShiftChangesItAlone) {
  SelectKeys({u"BoxA"});
  list->SetPropModes(u"1,0,0,0,0");
  TFrameCaption* caption = tab->FieldCaptions[kFieldScaleX];
  ASSERT_NE(caption, nullptr);
  TPoint at;
  caption->ClientToScreen(caption->Width() / 2, caption->Height() / 2, at);
  // One drag: press, a move to half way, a move to the full distance and the release there.
  // Coordinates are screen pixels, and both drags start from the same point on the caption.
  auto drag = [&](uint8_t shift, int32_t dx) {
    tree->Frame->MouseInput(shift, at.X, at.Y, kButtonLeft, kMouseDown);
    tree->Frame->MouseInput(static_cast<uint8_t>(shift | 0x10), at.X + dx / 2, at.Y, 0, kMouseMove);
    tree->Frame->MouseInput(static_cast<uint8_t>(shift | 0x10), at.X + dx, at.Y, 0, kMouseMove);
    tree->Frame->MouseInput(shift, at.X + dx, at.Y, kButtonLeft, kMouseUp);
  };
  // Ten pixels to the right add ten percent to the dragged field, 100 to 110.
  drag(ssShift, 10);
  EXPECT_FLOAT_EQ(Stored(u"BoxA", kFieldScaleX), 110);
  EXPECT_FLOAT_EQ(Stored(u"BoxA", kFieldScaleY), 50) << "Shift lets the other scale be";
  // Without Shift the other scale keeps the new ratio.
  drag(0, 11);
  // Eleven pixels take X from 110 to 121, a factor of 1.1, and the lock applies the same factor to
  // Y: 50 * 1.1 = 55. The ratio is thus the one the Shift drag left behind, not the 100 to 50 of
  // the start.
  EXPECT_FLOAT_EQ(Stored(u"BoxA", kFieldScaleX), 121);
  EXPECT_NEAR(Stored(u"BoxA", kFieldScaleY), 55, 1e-4);
}

TEST_F(AnimatedTab, FrameShiftsShowTheOtherWayRoundAndOnlyForPicturesAndVideo) {
  // Set on the keyframe before it is selected, so the tab reads the stored 20 and shows it with
  // its sign turned. Typing goes the opposite way: -5 in the edit is stored as 5.
  Key(u"Pic")->SetFieldValue(kFieldFrameX, 20);
  SelectKeys({u"Pic"});
  EXPECT_EQ(Shown(kFieldFrameX), "-20");
  EXPECT_TRUE(tab->GroupLines[kGroupFrame]->IsEnabled());
  Type(kFieldFrameX, u"-5");
  EXPECT_FLOAT_EQ(Stored(u"Pic", kFieldFrameX), 5);
  Type(kFieldFrameX, u"0");
  EXPECT_FLOAT_EQ(Stored(u"Pic", kFieldFrameX), 0);
  // One text in the selection turns the Frame block off.
  SelectKeys({u"Pic", u"Title"});
  EXPECT_FALSE(tab->GroupLines[kGroupFrame]->IsEnabled());
  EXPECT_TRUE(tab->GroupLines[kGroupPos]->IsEnabled());
}

TEST_F(AnimatedTab, ATypedKeyframeTimeMovesTheKeyframesAndTextIsRefused) {
  SelectKeys({u"BoxA", u"BoxB"});
  EXPECT_EQ(Narrow(tab->TimeEdit->GetText()), "0");
  tab->TimeEdit->SetText(u"1500");
  for (const char16_t* name : {u"BoxA", u"BoxB"}) {
    // Both places have to agree: the loaded keyframe's Time, which playback works from, and the
    // text in its node, which is what gets saved.
    EXPECT_DOUBLE_EQ(Key(name)->Time, 1500) << Narrow(name);
    EXPECT_EQ(Narrow(Key(name)->Node->ReadString(u"Time", u"")), "1500") << Narrow(name);
  }
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().Kind, kPropChangeKeyTime);
  // Text that is no number moves nothing (never to 0); leaving or Enter shows the stored time.
  struct Case {
    const char16_t* Typed;
    bool ByEnter;
  };
  // These include texts that a lenient parser would take in part or in full: "12x" would move the
  // keyframes to 12 and "1e3" to 1000. Both ways of ending the edit, Enter and loss of focus, have
  // to bring back 1500.
  const Case cases[] = {{u"abc", false}, {u"12x", true}, {u"", false}, {u"-", true}, {u"1e3", false}};
  for (const Case& c : cases) {
    tab->TimeEdit->SetText(c.Typed);
    EXPECT_DOUBLE_EQ(Key(u"BoxA")->Time, 1500) << Narrow(c.Typed);
    if (c.ByEnter) {
      TRef<test::TKeyRecord> enter = MakeRef<test::TKeyRecord>(kKeyRecordDown, platform::VK_RETURN, 0);
      tab->TimeEdit->TextControl()->Notify(kCtlKey, enter.Get());
    } else {
      tab->TimeEdit->TextControl()->Notify(kCtlFocusChanged, nullptr);
    }
    EXPECT_EQ(Narrow(tab->TimeEdit->GetText()), "1500") << Narrow(c.Typed);
  }
  // Keyframes at different times show no time.
  Key(u"BoxB")->SetTime(200);
  // SetTime changed the keyframe without a report, so the tab has to be asked to read the times
  // again. 1500 and 200 have nothing in common to show.
  tab->RefreshKeyFrameTime();
  EXPECT_EQ(Narrow(tab->TimeEdit->GetText()), "");
}

TEST_F(AnimatedTab, GroupSwitchesShowMixedSelectionsAndSetEveryKeyframe) {
  SelectKeys({u"BoxA", u"Title"});
  auto* pos = dynamic_cast<TFrameCheckBox*>(PropControl(tab->Switches[kGroupPos]));
  auto* scale = dynamic_cast<TFrameCheckBox*>(PropControl(tab->Switches[kGroupScale]));
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->State, kCheckChecked) << "the text animates Pos only";
  // Grayed stands for a mixed selection: BoxA animates Scale and Title does not.
  EXPECT_EQ(scale->State, kCheckGrayed);
  EXPECT_EQ(Shown(kFieldScaleX), "100") << "a field shows what the keyframes that animate it share";
  // Switching off clears the group from BoxA, the one keyframe that had it. With nobody left
  // animating Scale its line is disabled and its field blank. Switching on then gives the group to
  // both keyframes, so Title gains one it never had.
  scale->SetState(kCheckUnchecked);
  EXPECT_FALSE(Key(u"BoxA")->HoldsGroup(kGroupScale));
  EXPECT_FALSE(tab->ValueLines[kGroupScale]->IsEnabled());
  EXPECT_EQ(Shown(kFieldScaleX), "");
  scale->SetState(kCheckChecked);
  EXPECT_TRUE(Key(u"BoxA")->HoldsGroup(kGroupScale));
  EXPECT_TRUE(Key(u"Title")->HoldsGroup(kGroupScale));
  EXPECT_EQ(reports, (std::vector<TReport>{{kPropChangeGroups, "", ""}, {kPropChangeGroups, "", ""}}));
}

TEST_F(AnimatedTab, CaptionMenusOfferEachFieldsTypicalValues) {
  struct Case {
    int32_t Field;
    std::string Items;
  };
  const Case cases[] = {
      {kFieldPosX, "0%=0 0 px=px -100%=-100 +100%=100"},
      {kFieldPosZ, "0%=0 -100%=-100 +100%=100"},
      {kFieldScaleY, "100%=100 " + WideToUTF8(GetLangText(u"Objects", u"M_ZoomSetOriginal", u"!Original Size")) + "=orig"},
      {kFieldAngleX, "-360\xC2\xB0=-360 -180\xC2\xB0=-180 -90\xC2\xB0=-90 0\xC2\xB0=0 90\xC2\xB0=90 180\xC2\xB0=180 360\xC2\xB0=360"},
      {kFieldCenterX, "-100=-100 0=0 100=100"},
      {kFieldOpacity, "0=0 100=100"},
  };
  for (const Case& c : cases) {
    // BuildValueMenu hands over ownership, hence the Adopt. Captions and keys are joined into one
    // line, so order, wording and keys are checked together.
    TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(tab->Fields[c.Field]->BuildValueMenu());
    std::string items;
    for (int32_t i = 0; i < menu->Count(); ++i)
      items += (i ? " " : "") + WideToUTF8(menu->Item(i).Caption) + "=" + menu->Item(i).Key;
    EXPECT_EQ(items, c.Items) << c.Field;
  }
  // "0 px" puts the content's left edge on the parent's left edge; "+100%" is a percent.
  SelectKeys({u"BoxA", u"BoxB"});
  tab->PositionChoice(kFieldPosX, "px");
  EXPECT_NEAR(HelperOf(u"BoxA")->GetPosition(0).X, 0, 1e-3);
  EXPECT_NEAR(HelperOf(u"BoxB")->GetPosition(0).X, 0, 1e-3);
  tab->PositionChoice(kFieldPosY, "100");
  EXPECT_FLOAT_EQ(Stored(u"BoxB", kFieldPosY), 100);
  // The original size of a box is its own box, 100 by 100 pt.
  tab->ScaleChoice(-1, true);
  EXPECT_NEAR(HelperOf(u"BoxB")->GetSize(1).X, 100, 1e-3);
  EXPECT_NEAR(HelperOf(u"BoxB")->GetSize(1).Y, 100, 1e-3);
  // A text's original size is 15 %.
  SelectKeys({u"Title"});
  // Title does not animate Scale at first, so the group's bit is added to its mask before the
  // choice writes the scale.
  Key(u"Title")->SetGroups(Key(u"Title")->Groups | (1u << kGroupScale));
  tab->ScaleChoice(-1, true);
  EXPECT_FLOAT_EQ(Stored(u"Title", kFieldScaleX), 15);
  EXPECT_FLOAT_EQ(Stored(u"Title", kFieldScaleY), 15);
}

TEST_F(AnimatedTab, AModifierChosenFromAGroupsLinkShowsAsARow) {
  SelectKeys({u"BoxA", u"BoxB"});
  EXPECT_FALSE(PropControl(tab->Links[kGroupPos])->IsEnabled()) << "modifiers go to one keyframe at a time";
  SelectKeys({u"BoxA"});
  EXPECT_TRUE(PropControl(tab->Links[kGroupPos])->IsEnabled());
  EXPECT_FALSE(tab->ModLines[kGroupScale]->IsVisible());
  // The group is taken away first, so that the check below proves that adding a modifier switches
  // it on again.
  Key(u"BoxA")->SetGroups(Key(u"BoxA")->Groups & ~(1u << kGroupScale));
  // Takes the place of opening the link's menu, which leaves the group whose link was clicked
  // here. AddModChosen then needs just the key of the chosen item.
  tab->MenuGroup = kGroupScale;
  tab->AddModChosen("Speed.Speed.Objects#SpeedEaseIn:Scale.t");
  EXPECT_TRUE(Key(u"BoxA")->HoldsGroup(kGroupScale)) << "the group is animated at once";
  ASSERT_TRUE(tab->ModLines[kGroupScale]->IsVisible());
  ASSERT_EQ(tab->ModLists[kGroupScale]->RowCount(), 1);
  EXPECT_EQ(Narrow(tab->ModLists[kGroupScale]->Row(0)->Filter->Node->GetName()), "Speed");
  EXPECT_EQ(reports.back(), (TReport{kPropChangeModifiers, "", "Speed"}));
  // Collapsing the row gives its line back the room of the parameters.
  const int32_t open = tab->ModLines[kGroupScale]->Height();
  tab->ModLists[kGroupScale]->Row(0)->ToggleState();
  EXPECT_LT(tab->ModLines[kGroupScale]->Height(), open);
  // Deleting the row takes the modifier from the keyframe and hides the line.
  tab->ModLists[kGroupScale]->Row(0)->RunOption(5);
  EXPECT_EQ(Key(u"BoxA")->Node->FindObject(u"Speed"), nullptr);
  EXPECT_FALSE(Key(u"BoxA")->GroupMods.HasModAt(kGroupScale));
  EXPECT_FALSE(tab->ModLines[kGroupScale]->IsVisible());
}

}  // namespace
}  // namespace slm
