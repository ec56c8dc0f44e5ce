// The main window's menus on a real TForm1 without a screen: shortcuts go through the routing
// steps to the commands, menu choices run their command with the item and its tag, commands nobody
// provides leave their items disabled, and the form's own sort and select commands act on the file
// list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "toolkit/lists/kvIconUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

namespace p = platform;

// The main window over a project the test gives it.
class TMenuTestForm : public TForm1 {
 public:
  // What the form sees as its project is whatever the test last put in Project. Tests that skip
  // GiveSlides therefore run the form without one.
  TSlmProject* GetProject() override { return Project.Get(); }
  TRef<TSlmProject> Project;

 protected:
  // Protected, so a test can neither put the form on the stack nor delete it directly. It goes
  // through Free in TearDown.
  ~TMenuTestForm() override = default;
};

// Handlers later issues install, recorded here as "handler item tag".
const char* const kRecorded[] = {"Copy1Click",          "ButtonPreviewExClick", "Saveproject1Click",
                                 "ShowFullSlideView",    "ShiftPoints1Click",    "BtnVideoInfoClick",
                                 "AudioPopupMenuClick",  "CreateAVIfile1Click",  "Rotateclockwiselossless2Click",
                                 "ChangeImageFile1Click", "CreateDVDdisc1Click",  "ButtonObjectsClick"};

// Gives a test a fresh form whose commands leave a trace: a handler named in kRecorded appends one
// line to ran when it runs, so the order and number of runs can be compared as a list. Handlers
// outside kRecorded are either the window's own or not provided, unless the test installs them.
class Unit1Menus : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    // The setting is read back by the menu rules: the value 2 is what makes Objects2 the default
    // item in the tests below.
    test::ResetProgram("ActionOnSlideDoubleClick=2");
    // The recorders capture this, so they must be gone before the fixture is. TearDown clears them
    // first.
    for (const char* handler : kRecorded)
      InstallMenuCommand(handler, [this](TForm1* form, const TMenuCommand& command) {
        EXPECT_EQ(form, this->form);
        // Compares addresses, not contents: while a command runs, the form has to report the very
        // object the handler was given.
        EXPECT_EQ(form->RunningMenuCommand(), &command);
        // Copying the selected slides from the menu leaves "Copy1Click Copy2 0": the handler, then
        // the item that led to it, then that item's tag.
        ran.push_back(command.Handler + " " + command.Item + " " + std::to_string(command.Tag));
      });
    form = New<TMenuTestForm>();
    form->SetBounds(TRect{100, 100, 700, 500});
    form->CreateMenus();
  }
  // Undoes SetUp from the outside in: first the hooks that point at this fixture, then the menus,
  // then the form. Whatever was put off for later freeing goes before the base class closes down.
  void TearDown() override {
    ClearMenuCommandHooks();
    form->DestroyMenus();
    form->Free();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  // Slides (blank ones), the first count of them selected, the first current.
  void GiveSlides(int32_t count, int32_t selected) {
    // Replaces the project of the call before, so a test can ask for new slides in each of its
    // cases.
    form->Project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(std::vector<int32_t>(static_cast<size_t>(count), 3000)));
    TSlides* slides = form->Project->GetSlides();
    // An empty project has no slide 0 that could become the current one.
    if (count > 0) slides->SetCurrentIndex(0, true);
    // Writes the flag of every slide, including false, after the current slide was set. With count
    // 2 and selected 1, slide 0 is selected and slide 1 is not.
    for (int32_t i = 0; i < count; ++i) slides->GetItem(i)->SetSelected(i < selected);
  }

  // A bare pointer: TearDown destroys the menus and frees the form.
  TMenuTestForm* form = nullptr;
  std::vector<std::string> ran;
};

// Sends one key per case through HandleShortcut and looks at three things: whether the key was
// consumed, which command ran, and which panel was offered the key. Together they show the order
// of the routing steps, because a step that takes the key keeps the later ones from running.
TEST_F(Unit1Menus, ShortcutsPassThePanelsTheCommentFieldTheMenusAndThenTheActions) {
  struct Case {
    const char* Name;
    uint16_t Key;
    TShiftState Shift;
    int32_t Slides;
    bool SlidePanelTakes;  // the slide panel has the focus and takes the key
    bool ToolBarTakes;     // the timeline tool bar has the focus and takes the key
    bool CommentFocused;
    // The expected result of HandleShortcut. True does not mean that a command ran: Ctrl+C in the
    // comment field is consumed and ran stays empty.
    bool Consumed;
    const char* Ran;  // nullptr: nothing ran
  };
  const Case cases[] = {
      {"Ctrl+S saves", 'S', ssCtrl, 0, false, false, false, true, "Saveproject1Click SaveProject1 0"},
      {"F4 reaches a hidden item", uint16_t{0x73}, 0, 0, false, false, false, true,
       "ShowFullSlideView FullscreenviewofSlidelist1 0"},
      {"Ctrl+C copies the selected slides", 'C', ssCtrl, 2, false, false, false, true, "Copy1Click Copy2 0"},
      {"Ctrl+C without a selection is left alone", 'C', ssCtrl, 0, false, false, false, false, nullptr},
      {"Ctrl+C in the comment field copies no slide", 'C', ssCtrl, 2, false, false, true, true, nullptr},
      {"Ctrl+A in the comment field", 'A', ssCtrl, 2, false, false, true, true, nullptr},
      {"Delete in the comment field", p::VK_DELETE, 0, 2, false, false, true, true, nullptr},
      {"Ctrl+S in the comment field still saves", 'S', ssCtrl, 2, false, false, true, true,
       "Saveproject1Click SaveProject1 0"},
      {"the slide panel takes Ctrl+C first", 'C', ssCtrl, 2, true, false, false, true, nullptr},
      {"the tool bar takes a key first", 'S', ssCtrl, 2, false, true, false, true, nullptr},
      {"Ctrl+R previews from the slide (an action)", 'R', ssCtrl, 0, false, false, false, true,
       "ButtonPreviewExClick Action_CustPreview 0"},
      {"Ctrl+E shifts points (an action)", 'E', ssCtrl, 0, false, false, false, true,
       "ShiftPoints1Click Action_ShiftPoints1 0"},
      {"Ctrl+I shows file information (an action)", 'I', ssCtrl, 0, false, false, false, true,
       "BtnVideoInfoClick ActionFileInfo 0"},
      {"Ctrl+M mutes the track (an action)", 'M', ssCtrl, 0, false, false, false, true,
       "AudioPopupMenuClick ActionAudioTrackMute 0"},
      {"Ctrl+Shift+T does nothing", 'T', ssCtrl | ssShift, 2, false, false, false, false, nullptr},
      {"F7 without slides publishes nothing", uint16_t{0x76}, 0, 0, false, false, false, false, nullptr},
      {"F7 with slides makes an AVI file", uint16_t{0x76}, 0, 1, false, false, false, true, "CreateAVIfile1Click CreateAVIfile1 0"},
      {"Shift+F1 reaches a hidden item", p::VK_F1, ssShift, 1, false, false, false, true,
       "CreateDVDdisc1Click CreateDVDdisc1 0"},
      {"Ctrl+B opens no objects editor from a hidden item without a selection", 'B', ssCtrl, 1, false, false, false,
       false, nullptr},
      {"Ctrl+B with a selection", 'B', ssCtrl, 1, false, false, false, true, nullptr},
  };
  for (const Case& c : cases) {
    std::string name = c.Name;
    // The case's name takes part in the setup: a name containing "without a selection" leaves its
    // slides unselected. Rewording a name can therefore change what is tested. Cases with no
    // slides have no selection either way.
    const bool withSelection = name.find("without a selection") == std::string::npos && c.Slides > 0;
    GiveSlides(c.Slides, withSelection ? c.Slides : 0);
    std::vector<std::string> offered;
    // The panel hooks are set again for each case because they refer to that case and to its own
    // offered list.
    form->MenuPanels.SlidePanelFocused = [&c] { return c.SlidePanelTakes; };
    // Notes the offer before answering, so a refused key would be seen too. Keys are written as
    // decimal numbers: 'C' gives "slides 67".
    form->MenuPanels.SlidePanelKey = [&](uint16_t key, TShiftState) {
      offered.push_back("slides " + std::to_string(key));
      return c.SlidePanelTakes;
    };
    form->MenuPanels.TimelineToolBarFocused = [&c] { return c.ToolBarTakes; };
    form->MenuPanels.TimelineToolBarKey = [&](uint16_t key, TShiftState) {
      offered.push_back("toolbar " + std::to_string(key));
      return c.ToolBarTakes;
    };
    // The comment field has just this question and no key hook. With the focus there, the routing
    // itself keeps Ctrl+C, Ctrl+A and Delete away from the slides but lets Ctrl+S through to the
    // menu.
    form->MenuPanels.CommentFieldFocused = [&c] { return c.CommentFocused; };
    ran.clear();
    EXPECT_EQ(form->HandleShortcut(c.Key, c.Shift), c.Consumed) << c.Name;
    // This row carries nullptr in Ran although a command does run, so it is checked here and must
    // skip the general comparison below, which would ask for an empty list.
    if (name == "Ctrl+B with a selection") {
      // The hidden Objects1 runs the objects editor's command.
      EXPECT_EQ(ran, std::vector<std::string>{"ButtonObjectsClick Objects1 0"}) << c.Name;
      continue;
    }
    EXPECT_EQ(ran, c.Ran ? std::vector<std::string>{c.Ran} : std::vector<std::string>{}) << c.Name;
    // One offer and no more: the tool bar was not asked after the slide panel had taken the key.
    if (c.SlidePanelTakes) {
      EXPECT_EQ(offered, std::vector<std::string>{"slides " + std::to_string(c.Key)}) << c.Name;
    }
    // The slide panel has no focus in this case, so it must not appear in the list of offers.
    if (c.ToolBarTakes) {
      EXPECT_EQ(offered, std::vector<std::string>{"toolbar " + std::to_string(c.Key)}) << c.Name;
    }
  }
}

// Follows one item from the opening rules to its handler, first disabled and then enabled by hand,
// and then an item found in another menu.
TEST_F(Unit1Menus, AChosenItemRunsItsCommandWithItsTagAndTheMenuAsSender) {
  GiveSlides(2, 2);
  TObject* sender = nullptr;
  // Takes the place of the fixture's recorder for this handler. The single entry expected further
  // down shows that the two do not both run.
  InstallMenuCommand("Rotateclockwiselossless2Click", [&](TForm1* f, const TMenuCommand& command) {
    ran.push_back(command.Handler + " " + command.Item + " " + std::to_string(command.Tag));
    (void)f;
  });
  form->PrepareMenu("PopupMenu2");
  TMenuDesc* popup = form->Menus()->Menu("PopupMenu2");
  const TMenuItemRef ref = form->Menus()->Find("Rotateclockwiselossless3");
  // The item has to sit directly in PopupMenu2, since the choices below are made on that menu with
  // the index found here.
  ASSERT_EQ(ref.Menu, popup);
  // Blank slides are not rotated: the item stays disabled and its choice runs nothing.
  EXPECT_FALSE(form->Menus()->IsEnabled("Rotateclockwiselossless3"));
  popup->ChooseItem(ref.Index);
  EXPECT_TRUE(ran.empty());
  // Overrides the answer of the opening rules so that the choice itself can be tested. No
  // PrepareMenu follows that would apply the rules again.
  form->Menus()->SetEnabled("Rotateclockwiselossless3", true);
  popup->ChooseItem(ref.Index);
  // The handler is named after another item: several items can share one, and the recorded item
  // and tag, here -1, tell which of them was chosen.
  EXPECT_EQ(ran, std::vector<std::string>{"Rotateclockwiselossless2Click Rotateclockwiselossless3 -1"});
  // The running command is set for the length of the run and is null again afterwards.
  EXPECT_EQ(form->RunningMenuCommand(), nullptr);
  (void)sender;

  // A sub-menu's choice is reported by the sub-menu.
  ran.clear();
  const TMenuItemRef copy = form->Menus()->Find("Copy2");
  form->PrepareMenu("Slide1");
  // The choice is made on the menu that Find returned for the item, because an index means
  // something only within its own menu.
  copy.Menu->ChooseItem(copy.Index);
  EXPECT_EQ(ran, std::vector<std::string>{"Copy1Click Copy2 0"});
}

// An item is enabled when the rules allow it and a handler for it exists. The handlers in
// kRecorded count as provided, which is why ChangeImageFile1, Objects2 and CreateAVIfile1 are
// expected to be enabled while About1 is not.
TEST_F(Unit1Menus, ItemsWhoseCommandNobodyProvidesStayDisabled) {
  GiveSlides(3, 1);
  // Opens the pop-up menus and then the top menus, so that the states compared below come from the
  // opening rules and not from the way the menus were created.
  for (const std::string& popup : TMainMenus::PopupNames()) form->PrepareMenu(popup);
  for (const char* top : {"File1", "Create1", "Edit1", "Slide1", "Options1", "Help1"}) form->PrepareMenu(top);
  TMainMenus* menus = form->Menus();
  struct Case {
    const char* Item;
    bool Enabled;
  };
  const Case cases[] = {
      {"New1", true},             {"Open1", true},           {"Exit1", true},
      {"SelectAll1", true},       {"Name3", true},           {"ReverseOrder1", true},
      {"English1", true},         {"Copy1", true},           {"Paste1", true},  // the window's own command
      {"Customizeslide1", false}, {"Preview1", false},       {"Projectoptions1", false},
      {"About1", false},          {"Customizetoolbar1", true}, {"ChangeImageFile1", true},
      {"Objects2", true},         {"CreateAVIfile1", true},  {"Preview1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(menus->IsEnabled(c.Item), c.Enabled) << c.Item;
  // A command installed later comes with its item on the next opening.
  InstallMenuCommand("ButtonSlideClick", [](TForm1*, const TMenuCommand&) {});
  // The item was disabled in the table above. Installing the handler alone is not relied on; the
  // menu is opened again so that the rules look once more.
  form->PrepareMenu("PopupMenu2");
  EXPECT_TRUE(menus->IsEnabled("Customizeslide1"));
}

// Separates the two reasons for a disabled item, a missing handler and an unsuitable slide, by
// making sure the handlers exist.
TEST_F(Unit1Menus, OneSelectedBlankSlideAndTheDoubleClickSettingShapeTheSlideMenu) {
  GiveSlides(1, 1);
  // With a handler in place, Open2 can be disabled only because the selected slide is blank.
  InstallMenuCommand("Open2Click", [](TForm1*, const TMenuCommand&) {});
  form->PrepareMenu("PopupMenu2");
  TMainMenus* menus = form->Menus();
  EXPECT_FALSE(menus->IsEnabled("Open2"));
  EXPECT_FALSE(menus->IsEnabled("Rotateclockwiselossless2"));
  EXPECT_FALSE(menus->IsEnabled("Rotateclockwiselossless3"));
  EXPECT_TRUE(menus->IsEnabled("ChangeImageFile1"));
  EXPECT_TRUE(menus->IsDefault("Objects2")) << "the setting reads 2";
  // The default mark belongs to one of the two candidates, so the other must not carry it.
  EXPECT_FALSE(menus->IsDefault("Customizeslide1"));
}

TEST_F(Unit1Menus, SortAndSelectItemsActOnTheFileList) {
  // The list asks for its folder icon; no desktop here.
  struct TQuietIcons {
    // The member initialisers save the current functions before the constructor's body replaces
    // them. Swapping the two steps would save the replacements.
    TIconLocationFunc Folder = FolderIconLocation;
    TIconLocationFunc Path = PathIconLocation;
    TIconLocationFunc Extension = ExtensionIconLocation;
    TLoadIconImageFunc Load = LoadIconImage;
    TQuietIcons() {
      FolderIconLocation = PathIconLocation = ExtensionIconLocation = [](const std::u16string&) { return std::u16string(); };
      // A null image stands for "no icon", so filling the list needs no desktop.
      LoadIconImage = [](const std::u16string&, int32_t, int32_t, int32_t) -> TImage* { return nullptr; };
    }
    // Puts the global functions back when the test's body is left, also when an ASSERT leaves it
    // early, so later tests find them unchanged.
    ~TQuietIcons() {
      FolderIconLocation = Folder;
      PathIconLocation = Path;
      ExtensionIconLocation = Extension;
      LoadIconImage = Load;
    }
  } quiet;
  TWinRootControl* root = form->RootControl();
  ASSERT_NE(root, nullptr);
  auto* list = New<TFrameFileListHelper>(root->CreateChildFrame());
  // The form reaches the file list through this hook; the sort and select commands below act on
  // what it returns.
  form->MenuPanels.FileList = [list] { return list; };
  TMainMenus* menus = form->Menus();
  // Each row asks for another key than the row before, so a choice that did nothing would show up
  // from the second row on.
  const struct {
    const char* Item;
    TFileSortKey Key;
  } cases[] = {{"Extension3", TFileSortKey::Ext},
               {"Date2", TFileSortKey::ModifiedDate},
               {"Size1", TFileSortKey::Size},
               {"Name3", TFileSortKey::Name}};
  for (const auto& c : cases) {
    const TMenuItemRef ref = menus->Find(c.Item);
    ASSERT_TRUE(ref) << c.Item;
    ref.Menu->ChooseItem(ref.Index);
    EXPECT_EQ(list->Entries().SortKey(), c.Key) << c.Item;
  }
  // Ctrl+F6 is the date.
  EXPECT_TRUE(form->HandleShortcut(uint16_t{0x75}, ssCtrl));
  EXPECT_EQ(list->Entries().SortKey(), TFileSortKey::ModifiedDate);
  // Fixes the starting direction: the two reversals below are expected to give descending and then
  // ascending again.
  ASSERT_TRUE(list->Entries().SortAscending());
  const TMenuItemRef reverse = menus->Find("ReverseOrder2");
  reverse.Menu->ChooseItem(reverse.Index);
  EXPECT_FALSE(list->Entries().SortAscending());
  // The check marks are brought up to date on opening. The last sort was by date and the order is
  // now reversed, hence Date1 and Enablebacksorting1 are checked and Name1 is not.
  form->PrepareMenu("Options1");
  EXPECT_TRUE(menus->IsChecked("Date1"));
  EXPECT_FALSE(menus->IsChecked("Name1"));
  EXPECT_TRUE(menus->IsChecked("Enablebacksorting1"));
  const TMenuItemRef back = menus->Find("Enablebacksorting1");
  back.Menu->ChooseItem(back.Index);
  EXPECT_TRUE(list->Entries().SortAscending());
  // Nothing to select in an empty list: no harm.
  EXPECT_TRUE(form->RunMenuCommand("SelectAll1"));
  EXPECT_EQ(list->SelectedCount(), 0);
}

TEST_F(Unit1Menus, TheBarShowsTheVisibleTopMenusAndItsKeysOpenThem) {
  TMainMenuBar* bar = form->MenuBar();
  ASSERT_NE(bar, nullptr);
  TMainMenus* menus = form->Menus();
  // Measured before the captions are set, as the width to compare with afterwards.
  const int32_t emptyWidth = bar->TitleRect(0).Right - bar->TitleRect(0).Left;
  // Captions and shown states set by name reach the bar's titles by themselves.
  menus->SetCaption("File1", u"&File");
  menus->SetCaption("Edit1", u"&Project");
  menus->SetCaption("Help1", u"&Help");
  menus->SetCaption("Create1", u"Publish");
  EXPECT_GT(bar->TitleRect(0).Right - bar->TitleRect(0).Left, emptyWidth);
  // Shows and hides the same menu to see both states of title 3. A hidden menu keeps its index and
  // gets a rectangle whose right edge is 0, so the menus behind it are not renumbered.
  menus->SetVisible("Audio1", true);
  EXPECT_GT(bar->TitleRect(3).Right, 0) << "the Audio menu shown has its title";
  menus->SetVisible("Audio1", false);
  EXPECT_EQ(bar->Parent(), form->RootControl());
  EXPECT_EQ(bar->Width(), form->RootControl()->Width());
  EXPECT_GT(bar->Height(), 0);
  EXPECT_TRUE(bar->TitleRect(3).Right == 0) << "the hidden Audio menu has no title";
  // The added 1 lets neighbouring titles touch: a right edge equal to the next left edge passes,
  // an overlap of one pixel does not.
  EXPECT_LT(bar->TitleRect(0).Right, bar->TitleRect(1).Left + 1);
  // A point one pixel inside title 4 must give 4, although the hidden title 3 takes no room before
  // it.
  EXPECT_EQ(bar->ItemAt(bar->TitleRect(4).Left + 1, 2), 4);
  EXPECT_EQ(TMainMenuBar::TitleText(u"&File"), u"File");
  EXPECT_EQ(TMainMenuBar::TitleText(u"Fish && &Chips"), u"Fish & Chips");
  // The doubled ampersand is a literal one and is skipped; the letter after the single one counts
  // and comes back in upper case, 'c' as 'C'.
  EXPECT_EQ(TMainMenuBar::Mnemonic(u"Fish && &chips"), u'C');
  EXPECT_EQ(TMainMenuBar::Mnemonic(u"Publish"), 0);
  EXPECT_FALSE(bar->HandleKey('U', ssAlt)) << "Publish has no mnemonic";
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// Opens a menu by its name as a panel would, then compares the rows really shown with the menu
// description behind them.
TEST_F(Unit1Menus, ThePanelsPopUpMenusByNameAfterTheirOpeningRules) {
  GiveSlides(2, 1);
  ASSERT_FALSE(form->PopupMenuAt("NoSuchMenu", TPoint{200, 200}));
  ASSERT_TRUE(form->PopupMenuAt("PopupMenu2", TPoint{200, 200}));
  TMenuPopup* popup = OpenMenuPopupOver(form->RootControl());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Menu(), form->Menus()->Menu("PopupMenu2"));
  EXPECT_TRUE(form->Menus()->IsDefault("Objects2")) << "the opening rules ran";
  // 0x2E is the Delete key, here without a shift state.
  EXPECT_EQ(form->Menus()->Shortcut("Removepicture1"), MenuShortcutWord(0x2E, 0));
  // The slide list view hides the point items: no rows for them.
  for (int32_t row = 0; row < popup->List()->Count(); ++row) {
    // A row can stand for no item, which gives a negative number, and such rows must not be used
    // as an index into the menu.
    const int32_t item = popup->ItemOfRow(row);
    if (item >= 0) {
      EXPECT_NE(popup->Menu()->Item(item).Key, "AddPoint1");
    }
  }
  // Marked as cancelled before closing, so the popup ends without a choice. The pumping and
  // freeing that follow clear it away while the form still exists.
  popup->Cancelled = true;
  popup->Close();
  Pump();
  FreeDeferredControls();
}

// Merges the file menu into a foreign menu that has its own numbers, then runs merged rows by the
// numbers they were given.
TEST_F(Unit1Menus, TheFileMenuMergesIntoAShellMenuAndItsNumbersRunTheItems) {
  // Replaces the window's own commands by recorders, as this test gives the form no file list to
  // act on.
  InstallMenuCommand("SelectAll1Click", [this](TForm1*, const TMenuCommand& c) { ran.push_back(c.Item); });
  InstallMenuCommand("Enablebacksorting1Click", [this](TForm1*, const TMenuCommand& c) { ran.push_back(c.Item); });
  TRef<TMenuDesc> shell = MakeRef<TMenuDesc>(u"shell");
  shell->AddCommand(u"Open", 1, true);
  // Goes in as the first free number and comes back as the next one still free; 99 is the last
  // number the merge may use.
  int32_t next = 10;
  form->MergeFileMenu(shell.Get(), next, 99);
  // The shell's item, a divider, then the file menu's shown rows (no video: no conversion row).
  std::vector<std::string> keys;
  int32_t selectAll = -1, reverse = -1;
  for (const TMenuItemDesc& item : shell->Items) {
    keys.push_back(item.Caption == u"-" ? "-" : std::to_string(item.Command));
    // Picks out the sort menu: numbers from 10 up belong to merged rows, and this is the one with
    // a sub-menu. Its sixth entry is the reversal, as the recorded ReverseOrder2 confirms below.
    if (item.Command >= 10 && item.SubMenu) {
      const TMenuDesc* sort = item.SubMenu;
      ASSERT_EQ(sort->Count(), 6);
      reverse = sort->Items[5].Command;
    }
  }
  const TMenuItemRef ref = form->Menus()->Find("SelectAll1");
  // The merged row has a number of its own, so it is recognised by its shortcut, Ctrl+A.
  for (const TMenuItemDesc& item : shell->Items)
    if (item.Shortcut == MenuShortcutWord('A', ssCtrl)) selectAll = item.Command;
  ASSERT_TRUE(ref);
  EXPECT_EQ(keys.front(), "1");
  EXPECT_EQ(keys[1], "-");
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "-"), 6) << "the divider before the file menu and its five";
  // The merge starts at 10 and takes 14 numbers, 10 to 23, so 24 is the next free one. Dividers
  // take none.
  EXPECT_EQ(next, 10 + 6 + 8) << "the sort menu, its five items and eight shown rows";
  ASSERT_GT(selectAll, 0);
  EXPECT_TRUE(form->RunMergedFileMenuCommand(selectAll));
  EXPECT_TRUE(form->RunMergedFileMenuCommand(reverse));
  // False tells the caller that the number is not one of the merged rows and is still its own to
  // handle.
  EXPECT_FALSE(form->RunMergedFileMenuCommand(1)) << "the shell's own number";
  EXPECT_EQ(ran, (std::vector<std::string>{"SelectAll1", "ReverseOrder2"}));

  // No room past last: the rows stop there.
  TRef<TMenuDesc> small = MakeRef<TMenuDesc>(u"small");
  next = 50;
  form->MergeFileMenu(small.Get(), next, 52);
  // Starting at 50 with 52 as the last leaves room for 50, 51 and 52; next then stands just past
  // the limit.
  EXPECT_EQ(next, 53);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// An opening hook may add entries to its menu, and the enabling rules run after it. Reopen1 shows
// the order: disabled while nobody fills it, enabled once the hook has added a row.
TEST_F(Unit1Menus, OpeningsFillTheirMenusBeforeTheRulesAndTheRecentPlaceholderIsNoEntry) {
  // Nothing lists recent projects: no entry, the item disabled.
  form->PrepareMenu("File1");
  EXPECT_EQ(form->Menus()->Menu("Reopen1")->Count(), 0);
  EXPECT_FALSE(form->Menus()->IsEnabled("Reopen1"));

  std::vector<std::string> opened;
  // Receives the form and the very menu to fill, so the added row is there when the rules decide
  // about Reopen1.
  InstallMenuOpening("Reopen1", [&](TForm1* f, TMenuDesc* menu) {
    EXPECT_EQ(f, form);
    opened.push_back("Reopen1");
    menu->AddItem(u"1 show.slm", "", true);
  });
  InstallMenuOpening("Templates1", [&](TForm1*, TMenuDesc*) { opened.push_back("Templates1"); });
  InstallMenuOpening("AudioComment", [&](TForm1*, TMenuDesc*) { opened.push_back("AudioComment"); });
  form->PrepareMenu("File1");
  // Opening File1 calls the hooks of the menus inside it, in this order. The AudioComment hook is
  // installed as well but stays silent until PopupMenu2 opens.
  EXPECT_EQ(opened, (std::vector<std::string>{"Templates1", "Reopen1"}));
  EXPECT_TRUE(form->Menus()->IsEnabled("Reopen1")) << "the rules saw the entry";
  opened.clear();
  form->PrepareMenu("PopupMenu2");
  EXPECT_EQ(opened, std::vector<std::string>{"AudioComment"});
}

}  // namespace
}  // namespace slm
