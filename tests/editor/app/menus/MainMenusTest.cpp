/*
 * Checks the main window's menus as data, without opening a window: their layout, the properties
 * of their items, the list of keyboard actions and the table that ties items to handlers. Each
 * test builds its own TMainMenus, so what the setters change in one does not reach the next. Items
 * are looked up by name throughout, which is why unique names and the answers for unknown names
 * are tested too. The last test joins the two sides, going from the command table to the menus and
 * back.
 */
#include "editor/app/menus/MainMenus.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editor/app/menus/MenuCommands.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/SysObj2.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

// The item keys of a menu in order, "-" for an unnamed separator and "(hidden)" after hidden ones.
std::vector<std::string> Layout(TMenuDesc* menu) {
  // The menu must exist, as it is read without a check. A separator that has a key is listed under
  // that key, not as a dash.
  std::vector<std::string> keys;
  for (const TMenuItemDesc& item : menu->Items) {
    // An item with neither a key nor a separator's caption becomes "?", which no expected layout
    // contains, so a forgotten name shows up as a mismatch.
    std::string key = item.Key.empty() ? (item.Caption == u"-" ? "-" : "?") : item.Key;
    if (item.Hidden) key += " (hidden)";
    keys.push_back(key);
  }
  return keys;
}

uint16_t Word(uint16_t key, uint8_t modifiers) { return MenuShortcutWord(key, modifiers); }

TEST(MainMenus, TheMainMenuHoldsSevenMenusInOrderAndTheFileMenuAsDesigned) {
  TMainMenus menus;
  EXPECT_EQ(Layout(menus.MainMenu()), (std::vector<std::string>{"File1", "Create1", "Edit1", "Audio1 (hidden)", "Slide1",
                                                                 "Options1", "Help1"}));
  EXPECT_EQ(Layout(menus.Menu("File1")),
            (std::vector<std::string>{"New1", "-", "Open1", "SaveProject1", "SaveProjectAs1", "CreateBackupBtn1 (hidden)",
                                      "-", "Templates1 (hidden)", "Reopen1", "-", "Exit1", "Test1 (hidden)"}));
  EXPECT_EQ(Layout(menus.Menu("Templates1")),
            (std::vector<std::string>{"Managetemplates1", "Addcurrentprojectastemplate1", "-"}));
  // The pointer is asserted before it is used below. The submenu starts with a single item
  // captioned with three dots.
  ASSERT_NE(menus.Menu("Reopen1"), nullptr);
  ASSERT_EQ(menus.Menu("Reopen1")->Count(), 1);
  EXPECT_EQ(menus.Menu("Reopen1")->Item(0).Caption, u"...");
  EXPECT_EQ(Layout(menus.Menu("PopupMenu3")),
            (std::vector<std::string>{"Name2", "Extension2", "Date2", "Size2", "-", "ReverseOrder1"}));
  EXPECT_EQ(Layout(menus.Menu("Help1")),
            (std::vector<std::string>{"Help2 (hidden)", "Whatsnew1 (hidden)", "Startupscreen1", "SampleProject1",
                                      "CheckForUpdateItem (hidden)", "-", "About1"}));
  // The list of popup names and the menus themselves are separate, so the loop below looks up each
  // listed name to keep the two in step.
  EXPECT_EQ(TMainMenus::PopupNames(),
            (std::vector<std::string>{"PopupMenu1", "PopupMenu2", "PopupMenu3", "PopupMenuTools", "PopupMenuSound",
                                      "PopupMenuSound2", "PopupMenuToolbar", "PopupMenuAudio"}));
  for (const std::string& popup : TMainMenus::PopupNames()) EXPECT_NE(menus.Menu(popup), nullptr) << popup;
}

TEST(MainMenus, ItemsCarryTheirShortcutsTagsAndFlagsAndKnowTheirMenus) {
  TMainMenus menus;
  struct Case {
    const char* Name;
    uint16_t Shortcut;
    int32_t Tag;
    bool Visible;
    bool Enabled;
    // The menus that hold the item from the outermost inwards: an item of a submenu names the top
    // menu first, then the submenu.
    std::vector<std::string> MenusOf;
  };
  // Visible and enabled are independent: CreateBackupBtn1 is hidden but enabled, Captions1 is
  // neither, SoundDurationItem is visible but disabled. A shortcut may occur twice, as 16499 does
  // for Name1 and Name3 in different menus. It is written as a plain number (0x4073, the Ctrl bit
  // 0x4000 plus key 0x73), which ties the encoding to a fixed value that does not come from Word.
  const Case cases[] = {
      {"Name1", 16499, 0, true, true, {"Options1", "Sortmodes1"}},  // Ctrl+F4
      {"SaveProjectAs1", Word('S', ssCtrl | ssShift), 0, true, true, {"File1"}},
      {"CreateBackupBtn1", Word('B', ssAlt), 0, false, true, {"File1"}},
      {"ExportasvideoforPCandMac1", Word(0x71, ssShift), 3, true, true, {"Create1"}},
      {"N34", 0, 0, false, true, {"Create1"}},
      {"Captions1", 0, 0, false, false, {"Options1"}},
      {"TableViewOfFilelist", Word('1', ssCtrl), 0, false, true, {"Options1"}},
      {"EditFile2", 0, 0, true, true, {"Edit1", "Operationswithfilepanel1"}},
      {"Rotatecounterclockwiselossless2", 0, -1, true, true, {"Edit1", "Operationswithfilepanel1"}},
      {"CutTransition1", Word(0x2E, ssShift), 0, false, true, {"Slide1"}},
      {"EditSlideStyle1", Word('J', ssCtrl | ssShift), 0, false, true, {"Slide1"}},
      {"RemoveAudioComment1", 0, 2, true, true, {"Slide1", "AudioComment2"}},
      {"Name3", 16499, 0, true, true, {"PopupMenu1", "SortFiles1"}},
      {"Rotateclockwiselossless1", Word('F', ssAlt), -1, true, true, {"PopupMenu1"}},
      {"AddPoint1", Word(0x2D, 0), 0, true, true, {"PopupMenu2"}},
      {"Removepicture1", 0, 0, true, true, {"PopupMenu2"}},  // its shortcut comes on opening
      {"Clearall1", 0, 77, true, true, {"PopupMenu2"}},
      {"CutAllPoints1", Word('H', ssCtrl | ssAlt), 0, true, true, {"PopupMenuTools"}},
      {"SoundDurationItem", 0, 0, true, false, {"PopupMenuSound"}},
      {"MoveAudioTrackDown", Word(0x22, ssCtrl), 0, true, true, {"PopupMenuAudio"}},
      {"RemoveAudio", Word(0x2E, 0), 0, true, true, {"PopupMenuAudio"}},
      {"Nederlands2", 0, 0, false, true, {"Options1", "Language1"}},
  };
  for (const Case& c : cases) {
    // An unknown name ends the test here, since the answers of the getters below would say nothing
    // about the item.
    ASSERT_TRUE(menus.Find(c.Name)) << c.Name;
    EXPECT_EQ(menus.Shortcut(c.Name), c.Shortcut) << c.Name;
    EXPECT_EQ(menus.Tag(c.Name), c.Tag) << c.Name;
    EXPECT_EQ(menus.IsVisible(c.Name), c.Visible) << c.Name;
    EXPECT_EQ(menus.IsEnabled(c.Name), c.Enabled) << c.Name;
    EXPECT_EQ(menus.MenusOf(c.Name), c.MenusOf) << c.Name;
  }
  EXPECT_TRUE(menus.IsDefault("CustomizeAudioClip"));
  // The duration item starts with a placeholder time instead of an empty caption.
  EXPECT_EQ(menus.Caption("SoundDurationItem"), u"00:00");
}

TEST(MainMenus, CaptionsStartEmptyAndSettersActByName) {
  TMainMenus menus;
  // No language text captions these: they keep their designer's caption.
  const std::set<std::string> designed = {"Audio1", "rack1", "AudioClip1", "FitSlidestoSoundtrack1", "LinkAudio",
                                          "Croatian1", "Polish1", "Nederlands2"};
  std::set<std::string> names;
  for (const std::string& name : menus.ItemNames()) {
    // insert reports false for a name already in the set, so an item name used twice in any of the
    // menus is caught. The lookups by name need it to be unique.
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    // These have a caption from the start, "00:00" or a dash, and would break the rule for the
    // empty ones.
    if (name == "SoundDurationItem" || menus.IsSeparator(name)) continue;
    // Captions are present from the start in two groups: the names listed above and the items that
    // stand for a language. The rest must be empty until a text is set.
    if (designed.count(name) != 0 || !LanguageOfItem(name).empty())
      EXPECT_NE(menus.Caption(name), u"") << name;
    else
      EXPECT_EQ(menus.Caption(name), u"") << name;
  }
  struct Case {
    const char* Item;
    std::u16string Caption;
  };
  const Case designCases[] = {
      {"English1", u"English (default)"}, {"Chinese2", u"Chinese Traditional"}, {"BP", u"Brazilian Portuguese"},
      {"AudioClip1", u"Audio Clip"},      {"German1", u"German"},
  };
  for (const Case& c : designCases) EXPECT_EQ(menus.Caption(c.Item), c.Caption) << c.Item;
  EXPECT_TRUE(menus.SetCaption("New1", u"&New"));
  // The caption is read back through the menu and index that Find returns, which shows that the
  // setter changed the item in the menu itself.
  EXPECT_EQ(menus.Find("New1").Menu->Item(menus.Find("New1").Index).Caption, u"&New");
  // The call still returns true, because the item exists; only its caption is left alone.
  EXPECT_TRUE(menus.SetCaption("N34", u"Oops"));
  EXPECT_EQ(menus.Caption("N34"), u"-") << "a separator stays one";
  // An unknown name is answered with false by setters and getters alike.
  EXPECT_FALSE(menus.SetCaption("NoSuchItem", u"x"));
  EXPECT_FALSE(menus.SetEnabled("NoSuchItem", true));
  EXPECT_FALSE(menus.IsEnabled("NoSuchItem"));

  // One default per menu: a new one takes over, clearing it leaves none.
  EXPECT_TRUE(menus.SetDefault("Objects2", true));
  EXPECT_TRUE(menus.SetDefault("Customizeslide1", true));
  EXPECT_FALSE(menus.IsDefault("Objects2"));
  // Objects2 has already lost the default to Customizeslide1, so clearing it succeeds but must
  // change nothing.
  EXPECT_TRUE(menus.SetDefault("Objects2", false));
  EXPECT_TRUE(menus.IsDefault("Customizeslide1")) << "clearing another item moved the default";
  EXPECT_TRUE(menus.SetDefault("Customizeslide1", false));
  // An index of -1 stands for a menu without a default item.
  EXPECT_EQ(menus.Menu("PopupMenu2")->MarkedIndex, -1);

  // Test1 is hidden in the File menu at the start, so this shows a real change.
  EXPECT_TRUE(menus.SetVisible("Test1", true));
  EXPECT_TRUE(menus.IsVisible("Test1"));
  EXPECT_TRUE(menus.SetChecked("Showtree1", true));
  EXPECT_EQ(menus.Find("Showtree1").Menu->Item(menus.Find("Showtree1").Index).CheckKind, kMenuCheckMark);
}

TEST(MainMenus, TheActionListHoldsTheKeyboardCommands) {
  TMainMenus menus;
  std::vector<std::string> names;
  for (const TActionDesc& action : menus.Actions()) names.push_back(action.Name);
  // The comparison covers the order as well as the names, so a new action has to be added here at
  // its place in the list.
  EXPECT_EQ(names, (std::vector<std::string>{"Action_CustPreview", "FileView_ChangeView1", "SlideView_ChangeView1",
                                             "FileView_ShowThumbText1", "SlideView_ShowThumbText1", "CustSynchWindow1",
                                             "Action_ShiftPoints1", "Action_SetIntervalforPoints1",
                                             "Action_CutAllPoints1", "ActionFileInfo", "ActionLockAllTracks",
                                             "ActionAudioTrackMoveUp", "ActionAudioTrackMoveDn",
                                             "ActionAudioTrackMute"}));
  // Looking up an unknown action gives a null pointer, as the last line shows, so this one is
  // asserted before it is used.
  ASSERT_NE(menus.FindAction("Action_SetIntervalforPoints1"), nullptr);
  EXPECT_EQ(menus.FindAction("Action_SetIntervalforPoints1")->Shortcut, Word('T', ssCtrl | ssShift));
  EXPECT_EQ(menus.FindAction("Action_CustPreview")->Shortcut, Word('R', ssCtrl));
  EXPECT_EQ(menus.FindAction("ActionAudioTrackMoveUp")->Shortcut, Word(0x21, ssCtrl));
  EXPECT_EQ(menus.FindAction("Nothing"), nullptr);
}

TEST(MainMenus, LanguageItemsNameTheirLanguageAndTheUnnamedOnesNone) {
  const struct {
    const char* Item;
    // The result is the language's own name and not the caption: English1 is captioned "English
    // (default)" but yields "English". An empty result means that the item has no language,
    // whether it is captioned like one, as Croatian1 is, or is an ordinary command such as New1.
    const char* Language;
  } cases[] = {{"English1", "English"}, {"Chinese1", "ChineseSimp"}, {"Chinese2", "ChineseBig5"}, {"BP", "BP"},
               {"Ukrainian1", "Ukrainian"}, {"Croatian1", ""}, {"Nederlands2", ""}, {"New1", ""}};
  for (const auto& c : cases) EXPECT_EQ(LanguageOfItem(c.Item), c.Language) << c.Item;
}

// Every item the command table names exists in a menu or the action list, and every item of a
// menu either runs a handler or is one of those that do nothing.
TEST(MenuCommands, TheTableCoversTheMenusAndNamesOnlyRealItems) {
  TMainMenus menus;
  // A name in the command table may belong to a menu item or to an action, so either lookup is
  // enough.
  for (const std::string& item : MenuCommandItems())
    EXPECT_TRUE(menus.Find(item) || menus.FindAction(item)) << item << " is in no menu";
  // The items expected to have no handler: mostly headings that open a submenu, along with some
  // that do nothing when chosen. An item that gains a handler has to leave this list.
  const std::set<std::string> noCommand = {
      "File1", "Create1", "Edit1", "Audio1", "Slide1", "Options1", "Help1", "Templates1", "Reopen1",
      "Operationswithfilepanel1", "AudioComment2", "AudioComment", "Language1", "Sortmodes1", "SortFiles1",
      "LockSlidePositions", "CheckForUpdateItem", "Captions1", "Captions2", "Test1", "rack1", "AudioClip1",
      "FitSlidestoSoundtrack1", "EditSoundComment1", "RenameImageFile1", "RenameFile1", "SoundDurationItem", "N34"};
  for (const std::string& item : menus.ItemNames()) {
    // Separators are skipped except N34, which has a name and is in the list above, so it is
    // checked to have no handler.
    if (menus.IsSeparator(item) && item != "N34") continue;
    // The two sides must differ. For New1, which is not listed, the right side is true, so the
    // handler must not be empty; for File1 it is false, so the handler must be empty. The check
    // therefore fails both for a missing handler and for an unexpected one.
    EXPECT_NE(MenuHandlerOf(item).empty(), noCommand.count(item) == 0) << item;
  }
  // A handler's name need not match its item: this counterclockwise item runs a handler named for
  // the clockwise one.
  EXPECT_EQ(MenuHandlerOf("Rotatecounterclockwiselossless4"), "Rotateclockwiselossless2Click");
  EXPECT_EQ(MenuHandlerOf("ActionAudioTrackMute"), "AudioPopupMenuClick");
  // The loop above goes through menu items only, so actions are checked singly. This one has a
  // shortcut in the action list but no handler in the table.
  EXPECT_EQ(MenuHandlerOf("Action_SetIntervalforPoints1"), "");
}

}  // namespace
}  // namespace slm
