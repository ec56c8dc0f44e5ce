/*
 * Hand-filled TMenuState values go through ApplyMenuRules, and the tests read back from TMainMenus
 * what the rules left there: enabled, visible, checked and default flags, shortcuts and captions.
 * No window is made, so the state struct alone stands for the program, apart from what the rules
 * read in the menus themselves, such as the entries of a submenu. Rules run for one named menu at
 * a time, so that menu has to be opened before its items are checked. Flags stay on a TMainMenus
 * between openings; tests that reuse one therefore also check that a rule takes back what an
 * earlier opening set, while table tests build a new one for each case.
 */
#include "editor/app/menus/MenuRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/app/menus/MainMenus.h"
#include "foundation/app/kvInputTypes.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

// A project with slides, one selected with its picture, in the slide list view.
TMenuState OneSlideSelected() {
  // The cases below start from this state and change one or two fields, so a changed expectation
  // can be traced to those fields. Three slides are enough for the rules that need at least two.
  TMenuState s;
  s.SlideCount = 3;
  s.SelectedCount = 1;
  s.CurrentIndex = 0;
  s.CurrentFileExists = true;
  s.PublishEnabled = true;
  return s;
}

// Every menu's rules, in the order a user would open them.
void OpenAll(TMainMenus& menus, const TMenuState& s) {
  // Opening a menu here means applying its rules; nothing is shown. A menu missing from this list
  // keeps its items as they were built or last set, so a new menu with rules has to be added
  // before OpenAll covers it.
  for (const char* menu : {"File1", "Create1", "Edit1", "Slide1", "Operationswithfilepanel1", "Options1",
                           "PopupMenu1", "PopupMenu2", "PopupMenu3", "PopupMenuTools"})
    ApplyMenuRules(menus, menu, s);
}

struct Expect {
  const char* Item;
  bool Enabled;
};

// EXPECT rather than ASSERT lets one run report each wrong item of a row; the row's name and the
// item's key tell the failures apart.
void CheckEnabled(TMainMenus& menus, const char* row, const std::vector<Expect>& expected) {
  for (const Expect& e : expected) EXPECT_EQ(menus.IsEnabled(e.Item), e.Enabled) << row << ": " << e.Item;
}

TEST(MenuRules, WithoutSlidesPublishingFittingClearingShufflingAndCuttingAreDisabled) {
  TMainMenus menus;
  // The default state counts as an empty project: no slides, no selection and publishing off.
  TMenuState none;
  OpenAll(menus, none);
  // Dividers are the items captioned "-"; they are skipped because the rule is about commands
  // only.
  for (const TMenuItemDesc& item : menus.Menu("Create1")->Items)
    if (item.Caption != u"-") {
      EXPECT_TRUE(item.Disabled) << item.Key;
    }
  EXPECT_TRUE(menus.IsVisible("N34"));
  CheckEnabled(menus, "no slides",
               {{"Fitallslidestomusic1", false}, {"Clearimagelist1", false}, {"Randomize1", false},
                {"CutAllPoints1", false}, {"Clearall1", false}, {"AddPoint1", false}, {"Customizecurrentslide1", false},
                {"Copy2", false}, {"Removefromlist1", false}, {"Fitallslidestosoundtrack1", false}});
  EXPECT_FALSE(menus.IsVisible("MenuStyleCreate"));

  // One slide is not enough to shuffle or cut points; publishing comes back.
  TMenuState one = OneSlideSelected();
  one.SlideCount = 1;
  OpenAll(menus, one);
  for (const TMenuItemDesc& item : menus.Menu("Create1")->Items)
    if (item.Caption != u"-") {
      EXPECT_FALSE(item.Disabled) << item.Key;
    }
  CheckEnabled(menus, "one slide",
               {{"Fitallslidestomusic1", true}, {"Clearimagelist1", true}, {"Randomize1", false}, {"CutAllPoints1", false},
                {"ShiftPoints1", false}, {"ArrangeSelectedPoints1", false}});
  // Two slides with both selected cross the limit: Randomize1 and CutAllPoints1 were disabled at
  // one slide and are enabled at two. ArrangeSelectedPoints1 changes too, but both counts rise
  // together here, so this step does not tell which of them decides it.
  one.SlideCount = 2;
  one.SelectedCount = 2;
  OpenAll(menus, one);
  CheckEnabled(menus, "two slides", {{"Randomize1", true}, {"CutAllPoints1", true}, {"ArrangeSelectedPoints1", true}});
}

TEST(MenuRules, ASelectionFollowsTheSelectedSlidesAndTheirFiles) {
  struct Case {
    const char* Name;
    TMenuState State;
    std::vector<Expect> Expected;
  };
  // A blank slide has no picture file, so both fields change together. Items that work on a file
  // go off, while Customizeslide1, Copy1 and the ChangeImageFile items stay on.
  TMenuState blank = OneSlideSelected();
  blank.SelectionHasBlanks = true;
  blank.CurrentFileExists = false;
  TMenuState two = OneSlideSelected();
  two.SelectedCount = 2;
  TMenuState missing = OneSlideSelected();
  missing.CurrentFileExists = false;
  // CurrentFileExists stays true here, so the index of -1 alone must disable Open2 and
  // RenameFile1.
  TMenuState noCurrent = OneSlideSelected();
  noCurrent.CurrentIndex = -1;
  // The slide at index 0 is still current although nothing is selected, which separates the items
  // that need a selection from Clearall1 and AddPoint1, which do not.
  TMenuState unselected = OneSlideSelected();
  unselected.SelectedCount = 0;
  const Case cases[] = {
      {"one selected blank slide", blank,
       {{"Open2", false}, {"Rotateclockwiselossless2", false}, {"Rotateclockwiselossless3", false},
        {"Rotatecounterclockwiselossless3", false}, {"Rotatecounterclockwiselossless4", false},
        {"ChangeImageFile1", true}, {"ChangeImageFile2", true}, {"Addaudiocomment1", true}, {"EditPicture1", false},
        {"Properties2", false}, {"Customizeslide1", true}, {"Copy1", true}}},
      {"one selected picture", OneSlideSelected(),
       {{"Open2", true}, {"Rotateclockwiselossless2", true}, {"ChangeImageFile1", true}, {"EditPicture1", true},
        {"Properties2", true}, {"RenameFile1", true}, {"Objects2", true}, {"Objects1", true}}},
      {"two selected", two,
       {{"Open2", true}, {"ChangeImageFile1", false}, {"ChangeImageFile2", false}, {"EditPicture1", false},
        {"Properties2", false}, {"Addaudiocomment1", false}, {"Rotateclockwiselossless3", true}}},
      {"the current file is missing", missing, {{"Open2", false}, {"Properties2", false}, {"EditPicture1", false}}},
      {"no current slide", noCurrent, {{"Open2", false}, {"RenameFile1", false}}},
      {"nothing selected", unselected,
       {{"Copy1", false}, {"Copy2", false}, {"Removepicture1", false}, {"DeletePoint1", false},
        {"Unlinkaudioclips1", false}, {"Unlinkaudioclips2", false}, {"Removefromlist1", false},
        {"Customizecurrentslide1", false}, {"MenuSlideStyle", false}, {"Clearall1", true}, {"AddPoint1", true}}},
  };
  for (const Case& c : cases) {
    // New menus for each case keep one row's flags from hiding a failure in the next.
    TMainMenus menus;
    OpenAll(menus, c.State);
    CheckEnabled(menus, c.Name, c.Expected);
  }
}

TEST(MenuRules, TheTimelineViewShowsThePointItemsAndHidesShuffling) {
  TMainMenus menus;
  TMenuState s = OneSlideSelected();
  s.TimelineView = true;
  OpenAll(menus, s);
  for (const char* shown : {"AddPoint1", "DeletePoint1", "CutTransition1"}) EXPECT_TRUE(menus.IsVisible(shown)) << shown;
  for (const char* hidden : {"Randomize1", "Randomorder1"}) EXPECT_FALSE(menus.IsVisible(hidden)) << hidden;
  EXPECT_TRUE(menus.IsChecked("TimelineView"));
  EXPECT_FALSE(menus.IsChecked("SlideList1"));
  EXPECT_FALSE(menus.IsEnabled("TableViewOfSlidelist"));

  // Going back on the same menus shows that the rules set visibility both ways; a rule that only
  // hid or only showed items would fail in this half.
  s.TimelineView = false;
  OpenAll(menus, s);
  for (const char* hidden : {"AddPoint1", "DeletePoint1", "CutTransition1"})
    EXPECT_FALSE(menus.IsVisible(hidden)) << hidden;
  for (const char* shown : {"Randomize1", "Randomorder1"}) EXPECT_TRUE(menus.IsVisible(shown)) << shown;
  EXPECT_TRUE(menus.IsChecked("SlideList1"));
  EXPECT_TRUE(menus.IsEnabled("TableViewOfSlidelist"));
}

TEST(MenuRules, TheDoubleClickSettingChoosesTheSlideMenusDefaultItem) {
  const struct {
    const char16_t* Setting;
    const char* Default;
  } cases[] = {{u"0", "Customizeslide1"}, {u"1", "PopupSlideStyle"}, {u"2", "Objects2"}, {u"7", nullptr}};
  // One object serves all the settings, so choosing a new default must also clear the previous
  // one.
  TMainMenus menus;
  for (const auto& c : cases) {
    TMenuState s = OneSlideSelected();
    s.DoubleClickAction = c.Setting;
    ApplyMenuRules(menus, "PopupMenu2", s);
    // A null Default expects none of the three items to be the default: setting "7" must clear
    // Objects2, left by setting "2" before it.
    for (const char* item : {"Customizeslide1", "PopupSlideStyle", "Objects2"})
      EXPECT_EQ(menus.IsDefault(item), c.Default && std::string(c.Default) == item) << "setting " << c.Default << " " << item;
  }
  // The bold row is the default item.
  EXPECT_EQ(menus.Menu("PopupMenu2")->MarkedIndex, -1);
}

TEST(MenuRules, TheSlideMenuTakesItsDeleteShortcutsAndPasteStateOnOpening) {
  TMainMenus menus;
  // The shortcut is absent until the menu is first opened, so this check must come before any
  // rules are applied.
  EXPECT_EQ(menus.Shortcut("Removepicture1"), 0);
  // Paste1 takes its enabled state from Paste2 when the menu opens, not from TMenuState, so each
  // change of Paste2 needs another opening before Paste1 follows.
  menus.SetEnabled("Paste2", false);
  ApplyMenuRules(menus, "PopupMenu2", OneSlideSelected());
  EXPECT_EQ(menus.Shortcut("Removepicture1"), MenuShortcutWord(0x2E, 0));
  EXPECT_EQ(menus.Shortcut("DeletePoint1"), MenuShortcutWord(0x2E, ssShift));
  EXPECT_FALSE(menus.IsEnabled("Paste1"));
  menus.SetEnabled("Paste2", true);
  ApplyMenuRules(menus, "PopupMenu2", OneSlideSelected());
  EXPECT_TRUE(menus.IsEnabled("Paste1"));
}

TEST(MenuRules, AFileSelectionDecidesRotationConversionAndProperties) {
  struct Case {
    const char* Name;
    int32_t Selected;
    bool Video;
    bool Sound;
    bool FocusedFolder;
    bool Rotate;
    bool Convert;
    bool Properties;
  };
  // A sound blocks Rotate1 but not the counterclockwise items, which only a video disables:
  // "pictures and a sound" expects Rotate1 off and Rotatecounterclockwiselossless1 on. A single
  // folder can be opened and renamed, yet has no properties.
  const Case cases[] = {
      {"pictures and one video", 3, true, false, false, false, true, false},
      {"pictures and a sound", 2, false, true, false, false, false, false},
      {"one picture", 1, false, false, false, true, false, true},
      {"one folder", 1, false, false, true, true, false, false},
      {"nothing", 0, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    TMainMenus menus;
    TMenuState s;
    s.FileSelectedCount = c.Selected;
    s.FileSelectionHasVideo = c.Video;
    s.FileSelectionHasSound = c.Sound;
    // Any selection is given an existing focused file, so a missing file never explains a disabled
    // item here.
    s.FileFocusedExists = c.Selected > 0;
    s.FileFocusedIsFolder = c.FocusedFolder;
    ApplyMenuRules(menus, "PopupMenu1", s);
    ApplyMenuRules(menus, "Operationswithfilepanel1", s);
    EXPECT_EQ(menus.IsEnabled("Rotate1"), c.Rotate) << c.Name;
    EXPECT_EQ(menus.IsEnabled("Rotateclockwiselossless1"), c.Rotate) << c.Name;
    EXPECT_EQ(menus.IsVisible("ConvertVideoClip1"), c.Convert) << c.Name;
    EXPECT_EQ(menus.IsEnabled("Properties1"), c.Properties) << c.Name;
    EXPECT_EQ(menus.IsEnabled("Openpicture1"), c.Selected == 1) << c.Name;
    EXPECT_EQ(menus.IsEnabled("Rename1"), c.Selected == 1) << c.Name;
    EXPECT_EQ(menus.IsEnabled("Rotatecounterclockwiselossless1"), !c.Video) << c.Name;
    EXPECT_EQ(menus.IsEnabled("Rotatecounterclockwiselossless2"), !c.Video) << c.Name;
  }
}

TEST(MenuRules, SortItemsLanguagesAndViewFlagsAreCheckedFromTheState) {
  const struct {
    int32_t Mode;
    const char* Stem;
  } modes[] = {{0, "Name"}, {1, "Extension"}, {2, "Size"}, {3, "Date"}};
  for (const auto& m : modes) {
    TMainMenus menus;
    TMenuState s;
    s.SortMode = m.Mode;
    // Even modes sort ascending and odd ones descending, so modes 1 and 3 expect the reverse items
    // checked and modes 0 and 2 expect them clear.
    s.SortAscending = m.Mode % 2 == 0;
    s.Language = "ChineseBig5";
    s.ShowTree = true;
    s.FileTableView = true;
    s.FullSlideList = true;
    s.FullSlideListCaption = u"Toggle";
    OpenAll(menus, s);
    // Each sort mode has three items, told apart by the digit. For mode 2, the three Size items
    // must be checked and the other nine clear.
    for (const char digit : {'1', '2', '3'})
      for (const auto& other : modes)
        EXPECT_EQ(menus.IsChecked(SortItemName(other.Mode, digit)), other.Mode == m.Mode)
            << "mode " << m.Mode << " item " << SortItemName(other.Mode, digit);
    for (const char* reverse : {"Enablebacksorting1", "ReverseOrder1", "ReverseOrder2"})
      EXPECT_EQ(menus.IsChecked(reverse), !s.SortAscending) << "mode " << m.Mode << " " << reverse;
    EXPECT_TRUE(menus.IsChecked("Chinese2"));
    EXPECT_FALSE(menus.IsChecked("Chinese1"));
    EXPECT_FALSE(menus.IsChecked("English1"));
    EXPECT_FALSE(menus.IsChecked("Croatian1")) << "an item standing for no language is never checked";
    EXPECT_TRUE(menus.IsChecked("Showtree1"));
    EXPECT_TRUE(menus.IsChecked("TableViewOfFilelist"));
    EXPECT_TRUE(menus.IsChecked("FullscreenviewofSlidelist1"));
    EXPECT_EQ(menus.Caption("FullscreenviewofSlidelist1"), u"Toggle");
  }
}

TEST(MenuRules, UndoAndRedoFollowTheUndoStoreAndTheRecentListItsEntries) {
  TMainMenus menus;
  TMenuState s;
  s.CanUndo = true;
  ApplyMenuRules(menus, "Edit1", s);
  EXPECT_TRUE(menus.IsEnabled("Undo1"));
  EXPECT_FALSE(menus.IsEnabled("Redo1"));
  s.CanUndo = false;
  s.CanRedo = true;
  ApplyMenuRules(menus, "Edit1", s);
  EXPECT_FALSE(menus.IsEnabled("Undo1"));
  EXPECT_TRUE(menus.IsEnabled("Redo1"));

  ApplyMenuRules(menus, "File1", s);
  // The state says nothing about recent files: the rule looks at the entries of the Reopen1
  // submenu, so emptying it with the same state is enough to disable the item at the next opening.
  EXPECT_TRUE(menus.IsEnabled("Reopen1")) << "the placeholder is an entry";
  menus.Menu("Reopen1")->Clear();
  ApplyMenuRules(menus, "File1", s);
  EXPECT_FALSE(menus.IsEnabled("Reopen1"));
}

}  // namespace
}  // namespace slm
