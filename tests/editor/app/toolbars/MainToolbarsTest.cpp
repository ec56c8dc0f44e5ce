// The main window's tool bars off screen: the six bars as the shipped layout fills them, where the
// item definitions come from, the command every item runs, the items' states and the status texts
// as the project changes, the presses the bars react to and the interaction mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/toolbars/ToolEventHandler.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/toolbars/PublishButton.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

// The path comes from the SLM_SOURCE_DIR macro, so the tests read the layout and definitions
// straight from the source tree and follow any edit made to them there.
const std::string kShippedData = std::string(SLM_SOURCE_DIR) + "/data";

// The window over a program folder holding the shipped layout and definitions (their pictures lie
// in the shipped data folder), with a fresh user layout copied from the shipped one.
class MainToolbars : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  // Hooks that tests install capture locals such as ran and asked by reference, and those locals
  // are gone once the test body returns. They are cleared before the base TearDown, so nothing
  // called while the window is taken down can reach them.
  void TearDown() override {
    ClearMenuCommandHooks();
    StatusItemHook = nullptr;
    PublishItemHook = nullptr;
    PopupMenuHook = nullptr;
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }
  // With definitions false the file toolbarconf.ini is only not copied. One already lying in the
  // program folder stays, so a test that needs it absent has to delete it itself.
  void ShipFiles(bool definitions = true) {
    fs::copy_file(kShippedData + "/toolbar-default.ini", programFolder + "/toolbar-default.ini",
                  fs::copy_options::overwrite_existing);
    if (definitions)
      fs::copy_file(kShippedData + "/toolbarconf.ini", programFolder + "/toolbarconf.ini",
                    fs::copy_options::overwrite_existing);
  }
  // The user's layout as the test writes it (none: removed, so the shipped one is copied).
  void UserLayout(const std::string* text) {
    test::ResetProgramIn(programFolder);
    // A missing file is no error here: fs::remove then just returns false, so the first call in a
    // fresh folder passes.
    fs::remove(UserFile("Toolbar.ini"));
    if (text) test::WriteBytes(UserFile("Toolbar.ini"), *text);
  }
  // The files must be in place before MakeWindow, since the bars are checked right after it. A
  // failed ASSERT leaves only this helper, not the test, which is why callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  void MakeShippedWindow() {
    ShipFiles();
    UserLayout(nullptr);
    MakeWindow();
    store = window->ToolbarStore();
    ASSERT_NE(store, nullptr);
  }
  // Gives the names in bar order, as UTF-8 so that a failed comparison prints readably. An unknown
  // bar also gives an empty list, so an empty result alone does not prove that the bar exists.
  std::vector<std::string> ItemsOf(const char16_t* bar) const {
    std::vector<std::string> names;
    TToolBarHelper* helper = store->FindToolBar(bar);
    for (int32_t i = 0; helper && i < helper->GetItemCount(); ++i) names.push_back(WideToUTF8(helper->GetItemName(i)));
    return names;
  }
  // Slides in the project, those at the indexes selected, the current one given; the project's
  // events told as the slide list tells them.
  void Slides(int32_t count, std::vector<int32_t> selected, int32_t current) {
    // Slides are only ever added: a count below the present one removes nothing, so successive
    // calls in a test must not go down. The duration of 5000 is what the status text later shows
    // as 5.0 s.
    TSlides* slides = window->GetProject()->GetSlides();
    while (slides->GetCount() < count) slides->AddSlide()->SetDuration(5000);
    // Dropping the former selection first makes the given indexes the whole selection, whatever an
    // earlier call left.
    slides->SetAllSelected(false);
    for (int32_t index : selected) slides->GetItem(index)->SetSelected(true);
    // A negative index leaves the project's current slide as it is; it does not clear it.
    if (current >= 0) slides->SetCurrentIndex(current, false);
    // Fired after the last change, so a handler that reads the project finds the final count,
    // selection and current slide.
    for (int32_t code : {kProjectModified, kProjectCurrentSlide, kProjectSlideSelection})
      ProjectEvents()->FireFrom(window->GetProject(), code, nullptr);
  }
  std::u16string Status(const char16_t* item) { return EditorProgramState().StatusItems[item]; }

  TToolBarStore* store = nullptr;
};

TEST_F(MainToolbars, TheShippedLayoutFillsTheSixBarsOnTheirHosts) {
  ASSERT_NO_FATAL_FAILURE(MakeShippedWindow());
  // What the shipped layout shows, read from the file itself.
  auto layout = MakeRef<TIniFile>();
  ASSERT_TRUE(layout->LoadFromFile(UTF8ToWide(kShippedData + "/toolbar-default.ini")));
  struct Case {
    const char16_t* Bar;
    TVirtDrawBox* Host;
    uint8_t Align;
    // A negative spacing means that the case does not check it, as for the two status bars.
    int32_t Spacing;
  };
  // Each of the three hosts carries two bars. Mind that bottom-right is expected to align left
  // like its neighbour, while the right bars at the top and in the status bar do align right.
  const Case cases[] = {
      {u"top-left", window->TopToolsBox(), kToolAlignLeft, 0},
      {u"top-right", window->TopToolsBox(), kToolAlignRight, 0},
      {u"bottom-left", window->ButtonToolsBox(), kToolAlignLeft, 7},
      {u"bottom-right", window->ButtonToolsBox(), kToolAlignLeft, 7},
      {u"statusbar-left", window->StatusToolsBox(), kToolAlignLeft, -1},
      {u"statusbar-right", window->StatusToolsBox(), kToolAlignRight, -1},
  };
  int32_t shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.Bar));
    TToolBarHelper* bar = store->FindToolBar(c.Bar);
    ASSERT_NE(bar, nullptr);
    // The bar sits on the root control inside the draw box, not on the box itself.
    EXPECT_EQ(bar->Host(), c.Host->RootControl());
    EXPECT_EQ(bar->GetAlign(), c.Align);
    if (c.Spacing >= 0) EXPECT_EQ(bar->GetSpacing(), c.Spacing);
    EXPECT_EQ(bar->GetMargins(), (TRect{5, 2, 5, 2}));
    std::vector<std::string> expected;
    TIniSection* section = layout->FindSection(c.Bar);
    // Keys count up from item1 and the first missing number ends the list, so entries after a gap
    // would not be expected on the bar. Without a section the list stays empty, and the bar must
    // be empty too.
    for (int32_t k = 1; section && section->FindKey(u"item" + UTF8ToWide(std::to_string(k))); ++k) {
      const std::u16string value = section->ReadString(u"item" + UTF8ToWide(std::to_string(k)), u"");
      // Only entries ending in ",1" are shown. The cut takes off those two characters:
      // "saveproject,1" has 13, and the first 11 are the item's name.
      if (value.ends_with(u",1")) expected.push_back(WideToUTF8(value.substr(0, value.size() - 2)));
    }
    EXPECT_EQ(ItemsOf(c.Bar), expected);
    shown += static_cast<int32_t>(expected.size());
  }
  // Without this check an empty layout would match empty bars and every comparison above would
  // pass without testing anything.
  EXPECT_GT(shown, 25) << "the shipped bars are not empty";
  for (TVirtDrawBox* host : {window->TopToolsBox(), window->ButtonToolsBox(), window->StatusToolsBox()})
    EXPECT_EQ(host->RootControl()->Name, "roottools");
  // The kinds the names ask for, the pictures found beside the definitions, the captions.
  EXPECT_NE(dynamic_cast<TFramePublishButton*>(store->FindItem(u"publish")), nullptr);
  EXPECT_NE(dynamic_cast<TFrameToolComment*>(store->FindItem(u"textcomment")), nullptr);
  auto* open = dynamic_cast<TFrameSpeedButton*>(store->FindItem(u"openproject"));
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->DropDown) << "in mouse mode the open button has its drop-down part";
  ASSERT_NE(open->CaptionControl(), nullptr);
  // Any image among the caption's children will do; the loop walks the whole sibling chain, and
  // one hit keeps the flag set.
  bool picture = false;
  for (TFrameControl* child = open->CaptionControl()->FirstChild(); child; child = child->NextSibling())
    picture = picture || dynamic_cast<TFrameImage*>(child) != nullptr;
  EXPECT_TRUE(picture) << "its picture was found beside the definitions";
  std::u16string caption;
  store->GetItemCaption(u"objectsandanimation", caption);
  EXPECT_EQ(caption, u"Objects and Animation");
}

TEST_F(MainToolbars, TheProgramFoldersDefinitionsReplaceTheUsersWhileTheLayoutStaysTheUsers) {
  // One text holds both a definition under [Settings] and a layout under [top-left], so the test
  // can tell which of the two the program folder overrides. Item undo carries 0 and must not
  // appear.
  const std::string user =
      "[Settings]\nsaveproject=,16,60\n[top-left]\nitem1=saveproject,1\nitem2=undo,0\nitem3=redo,1\n";
  for (bool shipped : {false, true}) {
    SCOPED_TRACE(shipped ? "with toolbarconf.ini" : "without");
    ShipFiles(shipped);
    // ShipFiles(false) does not delete the definitions, so they are removed here in case the
    // folder already has them.
    if (!shipped) fs::remove(programFolder + "/toolbarconf.ini");
    UserLayout(&user);
    MakeWindow();
    store = window->ToolbarStore();
    ASSERT_NE(store, nullptr);
    // The same list is expected in both passes: the shipped definitions change how items look, not
    // which ones the user's layout shows.
    EXPECT_EQ(ItemsOf(u"top-left"), (std::vector<std::string>{"saveproject", "redo"}));
    EXPECT_TRUE(ItemsOf(u"bottom-left").empty()) << "a bar without section stays empty";
    TFrameControl* save = store->FindItem(u"saveproject");
    ASSERT_NE(save, nullptr);
    // The user's definition makes it 60 wide; the shipped one narrower.
    EXPECT_EQ(save->Width() >= 60, !shipped) << save->Width();
    // The next pass needs a window that reads the changed files from the start. The store belongs
    // to the window just freed, so it has to be fetched again after each MakeWindow.
    FreeWindow();
  }
}

// Replaces the commands by recorders, then runs items by name and compares what was recorded:
// either one handler name or one posted message, never both.
TEST_F(MainToolbars, EveryItemRunsItsCommand) {
  ASSERT_NO_FATAL_FAILURE(MakeShippedWindow());
  std::vector<std::string> ran;
  const char* handlers[] = {"New1Click", "Open1Click", "Saveproject1Click", "ButtonPreviewClick", "ButtonPreviewExClick",
                            "ButtonOptionsClick", "ButtonSlideClick", "MenuSlideStyleClick", "ButtonObjectsClick",
                            "ButtonRemoveClick", "ChangeImageFile1Click", "ShowFullFileView", "ShowFullSlideView",
                            "EditSlideCommentButtonClick", "Undo1Click", "Redo1Click"};
  // One lambda serves all sixteen handlers and tells them apart by the Handler name in the command
  // it receives.
  for (const char* handler : handlers)
    InstallMenuCommand(handler, [&ran](TForm1*, const TMenuCommand& command) { ran.push_back(command.Handler); });
  std::vector<uint32_t> posted;
  const uintptr_t hook = p::AddWindowHook(window->Handle(), [&posted](HWND, p::UINT message, p::WPARAM, p::LPARAM, p::LRESULT&) {
    // Only 1281 to 1283 are kept, so ordinary window traffic cannot upset the comparison.
    if (message >= 1281 && message <= 1283) posted.push_back(message);
    return false;
  });
  // A posted message arrives only when the queue is processed. Several rounds also let through
  // messages that are posted while another one is handled.
  auto pump = [this] {
    for (int i = 0; i < 5; ++i) app->ProcessMessages();
  };
  struct Case {
    const char16_t* Item;
    const char* Handler;  // empty: a posted message
    uint32_t Message;
  };
  // The row with UNDO in capitals shows that names match regardless of case. Both openproject and
  // openproject_main lead to the same handler, and addsound is the one row that posts a message
  // instead of running a handler.
  const Case cases[] = {
      {u"newproject", "New1Click", 0},
      {u"openproject_main", "Open1Click", 0},
      {u"saveproject", "Saveproject1Click", 0},
      {u"preview", "ButtonPreviewClick", 0},
      {u"previewslide", "ButtonPreviewExClick", 0},
      {u"projectoptions", "ButtonOptionsClick", 0},
      {u"slideoptions", "ButtonSlideClick", 0},
      {u"slidestyle", "MenuSlideStyleClick", 0},
      {u"objectsandanimation", "ButtonObjectsClick", 0},
      {u"removeslide", "ButtonRemoveClick", 0},
      {u"changepicture", "ChangeImageFile1Click", 0},
      {u"btnfilelistfullscreen", "ShowFullFileView", 0},
      {u"fullscreen", "ShowFullSlideView", 0},
      {u"textcomment", "EditSlideCommentButtonClick", 0},
      {u"undo", "Undo1Click", 0},
      {u"redo", "Redo1Click", 0},
      {u"UNDO", "Undo1Click", 0},
      {u"openproject", "Open1Click", 0},
      {u"addsound", "", 1282},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.Item));
    // Both records are emptied for each case, since the comparisons below take the whole list.
    ran.clear();
    posted.clear();
    EXPECT_TRUE(window->RunToolCommand(store->FindItem(c.Item), nullptr, c.Item));
    pump();
    // Comparing whole lists also catches a command run twice or a handler that runs beside a
    // posted message.
    EXPECT_EQ(ran, c.Handler[0] ? std::vector<std::string>{c.Handler} : std::vector<std::string>{});
    EXPECT_EQ(posted, c.Message ? std::vector<uint32_t>{c.Message} : std::vector<uint32_t>{});
  }
  // A press on the open button's drop-down part asks for the recent projects instead.
  auto* open = dynamic_cast<TFrameSpeedButton*>(store->FindItem(u"openproject"));
  ASSERT_NE(open, nullptr);
  ran.clear();
  posted.clear();
  // This goes through the button itself rather than RunToolCommand, because the drop-down part and
  // the button's face share one item name but ask for different things.
  open->DropDownClick();
  pump();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(posted, std::vector<uint32_t>{1283});
  // A name without command runs nothing.
  EXPECT_FALSE(window->RunToolCommand(nullptr, nullptr, u"drive"));
  EXPECT_FALSE(window->RunToolCommand(nullptr, nullptr, u"nosuchitem"));
  // A command nobody installed goes to the window's command hook under its handler's name.
  ClearMenuCommandHooks();
  // Emptied so that the entry found afterwards can only come from the call below.
  log.Commands.clear();
  // Item and second argument are both null, yet the command runs: the name alone picks it.
  EXPECT_TRUE(window->RunToolCommand(nullptr, nullptr, u"preview"));
  EXPECT_TRUE(log.Has("ButtonPreviewClick"));
  // The hook writes to posted, a local of this test, so it must be gone before the test returns
  // and the window lives on.
  p::RemoveWindowHook(window->Handle(), hook);
}

TEST_F(MainToolbars, ThePublishButtonOpensThePopupOnlyAfterALeftPressOnAnItem) {
  ASSERT_NO_FATAL_FAILURE(MakeShippedWindow());
  // Publishing needs a slide; without one the item would be disabled and the check below would
  // stop the test.
  Slides(1, {0}, 0);
  TFrameControl* publish = store->FindItem(u"publish");
  ASSERT_NE(publish, nullptr);
  ASSERT_TRUE(store->IsItemEnabled(u"publish"));
  // The window's own answer for the pop-up's anchor: the item's place on the screen.
  TRect anchor;
  // Called before the test puts its own hook in place, since the assignment further down
  // overwrites the window's answer.
  ASSERT_TRUE(PublishItemHook(window, anchor));
  EXPECT_EQ(anchor.Right - anchor.Left, publish->Width());
  int32_t asked = 0;
  // Counts how often the window asks and answers false without filling in the rectangle.
  PublishItemHook = [&asked](TForm1*, TRect&) {
    ++asked;
    return false;
  };
  auto pump = [this] {
    for (int i = 0; i < 5; ++i) app->ProcessMessages();
  };
  // Refused, although the item is enabled: the name is known, but the mark that a left press sets
  // is still missing.
  EXPECT_FALSE(window->RunToolCommand(publish, nullptr, u"publish"));
  pump();
  EXPECT_EQ(asked, 0) << "no press on an item came first";
  // A left press on the item marks it; a right press does not.
  auto mouse = MakeRef<TMouseData>();
  mouse->Kind = kMouseDown;
  // The right button goes first, while the mark is still unset. After a left press the mark would
  // already be there and this check could not tell the buttons apart.
  mouse->Button = kButtonRight;
  window->ToolEventHandler()->HandleEvent(publish, kCtlMouse, mouse.Get());
  EXPECT_FALSE(window->PublishClickMark());
  mouse->Button = kButtonLeft;
  window->ToolEventHandler()->HandleEvent(publish, kCtlMouse, mouse.Get());
  EXPECT_TRUE(window->PublishClickMark());
  // The same call as the refused one above; only the left press in between makes it succeed.
  EXPECT_TRUE(window->RunToolCommand(publish, nullptr, u"publish"));
  pump();
  EXPECT_EQ(asked, 1) << "the window asked for the pop-up";
}

TEST_F(MainToolbars, ARightPressBesideTheItemsOpensTheToolbarMenu) {
  ASSERT_NO_FATAL_FAILURE(MakeShippedWindow());
  // The menu that is open over the window now, closed again: nil when none.
  auto takeOpenMenu = [this]() -> TMenuDesc* {
    // Over the panel that has the keys, else over the menu bar.
    TMenuPopup* popup = nullptr;
    // The owners are tried in this order and the first open menu wins, so the answer does not
    // depend on which control had the keys.
    for (TFrameControl* owner : {static_cast<TFrameControl*>(window->SlidePanel()->RootControl()),
                                 static_cast<TFrameControl*>(window->FileBox()->RootControl()),
                                 static_cast<TFrameControl*>(window->MenuBar())})
      if (!popup) popup = OpenMenuPopupOver(owner);
    if (!popup) return nullptr;
    // Read before Close, after which the pop-up may no longer be usable.
    TMenuDesc* menu = popup->Menu();
    popup->Cancelled = true;
    popup->Close();
    // Finishes the closing, messages and deferred frees included, so that the next call cannot
    // find the same pop-up again.
    for (int i = 0; i < 5; ++i) app->ProcessMessages();
    FreeDeferredControls();
    return menu;
  };
  // Later checks compare this pointer, so the pop-up has to show this very menu and not merely
  // some menu.
  TMenuDesc* toolbarMenu = window->Menus()->Menu("PopupMenuToolbar");
  ASSERT_NE(toolbarMenu, nullptr);
  auto mouse = MakeRef<TMouseData>();
  mouse->Kind = kMouseDown;
  mouse->ScreenPt = TPoint{300, 20};
  // Handing the host's root control to the handler as the sender stands for a press on the bare
  // bar, because the items are controls of their own.
  TFrameControl* root = window->TopToolsBox()->RootControl();
  mouse->Button = kButtonLeft;
  window->ToolEventHandler()->HandleEvent(root, kCtlMouse, mouse.Get());
  EXPECT_EQ(takeOpenMenu(), nullptr) << "a left press beside the items opens nothing";
  EXPECT_FALSE(window->PublishClickMark()) << "a press beside the items marks nothing";
  mouse->Button = kButtonRight;
  window->ToolEventHandler()->HandleEvent(root, kCtlMouse, mouse.Get());
  EXPECT_EQ(takeOpenMenu(), toolbarMenu);
  // The panels around the hosts take the right press too.
  window->ToolPanelMouseDown(TMouseButton::mbLeft, TPoint{300, 20});
  EXPECT_EQ(takeOpenMenu(), nullptr);
  window->ToolPanelMouseDown(TMouseButton::mbRight, TPoint{300, 20});
  EXPECT_EQ(takeOpenMenu(), toolbarMenu);
}

// Three groups of items follow three conditions: there is a slide, exactly one slide is selected
// and it is the current one, or at least one slide is selected.
TEST_F(MainToolbars, ItemsFollowTheSlidesAndTheSelection) {
  ASSERT_NO_FATAL_FAILURE(MakeShippedWindow());
  struct Case {
    const char* What;
    int32_t Count;
    std::vector<int32_t> Selected;
    int32_t Current;
    bool Show, Slide, Selection;
  };
  // All rows run in one window and Slides never removes any, so the counts have to rise or stay
  // equal from row to row, and the row without slides must come first.
  const Case cases[] = {
      {"no slides", 0, {}, -1, false, false, false},
      {"one slide, selected and current", 1, {0}, 0, true, true, true},
      {"three, the current one not selected", 3, {1}, 0, true, false, true},
      {"three, two selected", 3, {0, 1}, 0, true, false, true},
      {"three, none selected", 3, {}, 2, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Slides(c.Count, c.Selected, c.Current);
    for (const char16_t* item : {u"preview", u"publish"}) EXPECT_EQ(store->IsItemEnabled(item), c.Show) << WideToUTF8(item);
    for (const char16_t* item : {u"previewslide", u"addsound", u"changepicture", u"objectsandanimation"})
      EXPECT_EQ(store->IsItemEnabled(item), c.Slide) << WideToUTF8(item);
    // These stay enabled for several slides and also when the current slide is outside the
    // selection, as in the third and fourth rows.
    for (const char16_t* item : {u"textcomment", u"slideoptions", u"slidestyle", u"removeslide"})
      EXPECT_EQ(store->IsItemEnabled(item), c.Selection) << WideToUTF8(item);
  }
}

TEST_F(MainToolbars, TheSlideCounterAndDurationsFollowTheSelection) {
  ASSERT_NO_FATAL_FAILURE(MakeShippedWindow());
  Slides(10, {}, -1);
  EXPECT_EQ(Status(u"slidelabelinbar"), u"Slides: 10") << "with no selection the counter follows the slide count";
  // The index counts from 0 and the text from 1, so index 2 reads as slide 3.
  Slides(10, {2}, 2);
  EXPECT_EQ(Status(u"slidelabelinbar"), u"Slide 3 of 10");
  EXPECT_EQ(Status(u"slideduration"), u"Duration: 5.0 s");
  // With more than one slide selected the single duration no longer applies and its text is
  // emptied, even though all slides last equally long.
  Slides(10, {2, 3}, 2);
  EXPECT_EQ(Status(u"slidelabelinbar"), u"Selected: 2 of 10");
  EXPECT_EQ(Status(u"slideduration"), u"");
  Slides(10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2);
  EXPECT_EQ(Status(u"slidelabelinbar"), u"Selected: 10 of 10");
  // The bar's label shows what the status item holds.
  std::u16string shown;
  store->GetItemCaption(u"slidelabelinbar", shown);
  EXPECT_EQ(shown, u"Selected: 10 of 10");
}

// Switches one window back and forth and checks the bars' spacing and the open button after each
// switch.
TEST_F(MainToolbars, TouchModeSpacesTheTopBarsAndDropsTheOpenButtonsDropDown) {
  ASSERT_NO_FATAL_FAILURE(MakeShippedWindow());
  auto* open = dynamic_cast<TFrameSpeedButton*>(store->FindItem(u"openproject"));
  ASSERT_NE(open, nullptr);
  // The middle pass shows that leaving touch mode restores the spacing of 0 and the drop-down
  // part; the last one shows that the mode can be entered again.
  for (bool touch : {true, false, true}) {
    window->ApplyInteractionMode(touch);
    EXPECT_EQ(store->FindToolBar(u"top-left")->GetSpacing(), touch ? 10 : 0);
    EXPECT_EQ(store->FindToolBar(u"top-right")->GetSpacing(), touch ? 10 : 0);
    EXPECT_EQ(store->FindToolBar(u"bottom-left")->GetSpacing(), 7) << "the bottom bars keep theirs";
    // The pointer was taken before the loop, so this also relies on the switch changing the
    // existing button and not building a new one.
    EXPECT_EQ(open->DropDown, !touch);
  }
}

}  // namespace
}  // namespace slm
