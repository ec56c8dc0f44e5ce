// The file list's right-click menu: the host's menu with the file commands merged in as
// "Explorer", chosen with the keyboard in a toolkit menu. Host identifiers come back unchanged,
// host commands run once in the host, file commands on the items; wildcards and name lists pick
// the items.
#include "editor/filebrowser/shellmenu/ItemProp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/controls/menus/ShellMenuTestSupport.h"
#include "foundation/app/kvInputTypes.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/MenuTestSupport.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

namespace p = platform;

// Every item's caption and identifier, sub-menus inside brackets.
std::string Shape(TMenuDesc* menu) {
  std::string out;
  for (const TMenuItemDesc& item : menu->Items) {
    out += WideToUTF8(item.Caption) + "=" + std::to_string(item.Command);
    // A row with a sub-menu prints its own identifier first, then recurses. The host's Recent
    // reads "Recent=3[Open=31;Close=32;More=0[Last=33;];];", so one string comparison covers
    // captions, identifiers, order and nesting.
    if (item.SubMenu) out += "[" + Shape(item.SubMenu) + "]";
    out += ";";
  }
  return out;
}

// The host menu of the tests: Open 1, Cut 2, a divider, Recent 3 > (Open 31, Close 32, More > Last 33),
// Off 4 (disabled).
TRef<TMenuDesc> HostMenu() {
  TRef<TMenuDesc> host = test::MenuWithSubMenu();
  TMenuDesc* more = New<TMenuDesc>(u"more");
  more->AddCommand(u"Last", 33, true);
  // Rows count from 0 and a divider takes one: Open 0, Cut 1, divider 2, Recent 3. More then lands
  // on row 2 of Recent, after Open and Close, which is the index SetSubMenu gets below.
  TMenuDesc* recent = host->Item(3).SubMenu;
  recent->AddItem(u"More", std::string(), true);
  recent->SetSubMenu(more, 2);
  return host;
}

class ShellItemMenuTest : public test::ShellMenuFormTest {
 protected:
  // Return goes as a character record and the other keys as key-down records. Pumping after each
  // key lets the menu act on it, such as opening a sub-menu on Right, before the next one arrives.
  void Keys(const std::vector<uint16_t>& keys) {
    for (const uint16_t key : keys) {
      if (key == p::VK_RETURN) test::SendKey(root, kKeyRecordChar, key);
      else test::SendKey(root, kKeyRecordDown, key);
      Pump();
    }
    Pump();
  }
};

TEST_F(ShellItemMenuTest, HostIdentifiersComeBackUnchangedAndEachChoiceRunsOnce) {
  const uint16_t down = p::VK_DOWN, right = p::VK_RIGHT, enter = p::VK_RETURN, esc = p::VK_ESCAPE;
  // The space, semicolon and $(x) would be split or expanded on a shell command line, so the
  // opener and the clipboard must get the path exactly as written.
  const std::string photo = world->Item("-photo one;$(x).jpg");
  struct Case {
    const char* name;
    // Down steps over dividers: three presses go Explorer, Open, Cut. Right opens a sub-menu with
    // no row chosen yet, so the next Down lands on its first row.
    std::vector<uint16_t> keys;
    // The host's own identifiers, not those of the shown menu: Close is 32 here although its shown
    // row carries 32800.
    std::vector<int32_t> hostChosen;
    std::string opened;       // what the opener got, empty for nothing
    std::u16string clipboard;  // the clipboard afterwards
  };
  // Rows: Explorer >, a divider, then the host's Open, Cut, a divider, Recent >, Off.
  const Case cases[] = {
      {"a host command", {down, down, down, enter}, {2}, "", u"before"},
      {"a host command in a sub-menu", {down, down, down, down, right, down, down, enter}, {32}, "", u"before"},
      {"the first file command", {down, right, down, enter}, {}, "1|" + photo, u"before"},
      {"a later file command", {down, right, down, down, down, enter}, {}, "", UTF8ToWide(photo)},
      {"nothing", {down, down, esc}, {}, "", u"before"},
  };
  for (const Case& c : cases) {
    // A known text shows whether a case wrote to the clipboard; only Copy Path may replace it.
    Clipbrd()->SetText(u"before");
    TRef<TMenuDesc> host = HostMenu();
    const std::string before = Shape(host.Get());
    std::vector<int32_t> chosen;
    TRef<test::TEventRecorder> recorder = test::RecordMenuChoices(host.Get(), chosen);
    // Starts true so that the false expected below must have been written by the call.
    bool flag = true;
    // The call returns while the menu is still open; the choice is made by the keys sent
    // afterwards. The host is therefore compared with its earlier shape twice, once with the menu
    // open and once after it closed.
    ASSERT_TRUE(ShowShellItemMenu(host.Get(), UTF8ToWide(photo), field, flag, 0, TPoint{150, 150})) << c.name;
    EXPECT_FALSE(flag) << c.name;
    EXPECT_EQ(Shape(host.Get()), before) << c.name << ": the host changed while open";
    Keys(c.keys);
    EXPECT_EQ(OpenMenuPopupOver(root), nullptr) << c.name << ": the menu stayed open";
    EXPECT_EQ(Shape(host.Get()), before) << c.name;
    EXPECT_EQ(chosen, c.hostChosen) << c.name;
    if (!c.opened.empty()) {
      EXPECT_EQ(world->NextOpened(), c.opened) << c.name;
    }
    EXPECT_EQ(test::ClipboardText(), c.clipboard) << c.name;
  }
}

TEST_F(ShellItemMenuTest, TheShownMenuHasExplorerFirstAndTheHostItemsFlipped) {
  TRef<TMenuDesc> host = HostMenu();
  bool flag = true;
  ASSERT_TRUE(ShowShellItemMenu(host.Get(), world->WItem("notes.txt"), field, flag, 0, TPoint{150, 150}));
  TMenuPopup* popup = OpenMenuPopupOver(root);
  ASSERT_NE(popup, nullptr);
  // Host commands are shown with 32768 added, so the host's Open 1 becomes 32769 and can't be
  // confused with the file command Open 1. The host's divider turns from 0 into 32768, while rows
  // with a sub-menu keep their identifier, as Recent=3 and More=0 do.
  EXPECT_EQ(Shape(popup->Menu()),
            "Explorer=0[Open=1;Show in Folder=2;Copy Path=3;-=0;Move to Trash=4;-=0;Properties=5;];-=0;"
            "Open=32769;Cut=32770;-=32768;Recent=3[Open=32799;Close=32800;More=0[Last=32801;];];Off=32772;");
  // Explorer and its divider take rows 0 and 1, so the host's first row, Open, is now row 2.
  EXPECT_EQ(popup->Menu()->MarkedIndex, 2) << "the host's default item stays marked";
  Keys({p::VK_ESCAPE});
  // Without a host the file commands stand alone, the first one on the first row.
  ASSERT_TRUE(ShowShellItemMenu(nullptr, world->WItem("notes.txt"), field, flag, 0, TPoint{150, 150}));
  ASSERT_NE(OpenMenuPopupOver(root), nullptr);
  EXPECT_EQ(Shape(OpenMenuPopupOver(root)->Menu()),
            "Open=1;Show in Folder=2;Copy Path=3;-=0;Move to Trash=4;-=0;Properties=5;");
  Keys({p::VK_DOWN, p::VK_RETURN});
  EXPECT_EQ(world->NextOpened(), "1|" + world->Item("notes.txt"));
}

// A file command's hint shows while its row is highlighted; a host command clears it, closing too.
TEST_F(ShellItemMenuTest, FileCommandsShowTheirHintsAndHostCommandsNone) {
  std::vector<std::string> hints;
  // The hook writes into the local vector by reference, so the previous hook goes back once the
  // keys are done, after Escape has closed the menu and given its last hint.
  const TMenuHintHook previous = SetMenuHintHook([&](const std::u16string& hint) { hints.push_back(WideToUTF8(hint)); });
  TRef<TMenuDesc> host = HostMenu();
  bool flag = true;
  ASSERT_TRUE(ShowShellItemMenu(host.Get(), world->WItem("notes.txt"), field, flag, 0, TPoint{150, 150}));
  // Down to Explorer and Right into it record nothing. The next two Downs give the hints of Open
  // and Show in Folder, and the two empty hints come from leaving the sub-menu, reaching the
  // host's Open and closing.
  Keys({p::VK_DOWN, p::VK_RIGHT, p::VK_DOWN, p::VK_DOWN, p::VK_LEFT, p::VK_DOWN, p::VK_ESCAPE});
  SetMenuHintHook(previous);
  EXPECT_EQ(OpenMenuPopupOver(root), nullptr);
  EXPECT_EQ(hints, (std::vector<std::string>{"open|Opens the selected items with their programs.",
                                             "showfolder|Shows the folder that holds the selected items.", "", ""}));
}

TEST_F(ShellItemMenuTest, WildcardsAndNameListsPickTheItems) {
  // Written b first, so the order a, b expected below can't come from the order of creation.
  test::WriteBytes(world->Item("b.jpg"), "b");
  test::WriteBytes(world->Item("a.jpg"), "a");
  const std::u16string items = UTF8ToWide(world->dir / "items");
  struct Case {
    const char* name;
    std::u16string path;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {"a wildcard", items + u"/*.jpg", {items + u"/-photo one;$(x).jpg", items + u"/a.jpg", items + u"/b.jpg"}},
      {"one letter", items + u"/?.jpg", {items + u"/a.jpg", items + u"/b.jpg"}},
      {"no match", items + u"/*.png", {}},
      {"a file", items + u"/notes.txt", {items + u"/notes.txt"}},
      {"a folder with its slash", items + u"/sub folder/", {items + u"/sub folder"}},
      {"the root", u"/", {u"/"}},
      {"missing", items + u"/gone.txt", {}},
      {"empty", u"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellItemsForPath(c.path), c.expected) << c.name;
  // Names must be plain entries of the folder: "../items/b.jpg" is dropped although it leads to an
  // existing file, as are "..", the empty name and the missing one. The rest keep their order, and
  // the folder's trailing slash isn't doubled.
  EXPECT_EQ(ShellItemsForNames(items + u"/", {u"a.jpg", u"gone", u"../items/b.jpg", u"..", u"", u"sub folder"}),
            (std::vector<std::u16string>{items + u"/a.jpg", items + u"/sub folder"}));

  bool flag = true;
  // With no items there is no menu: both calls answer false and leave no popup, and the flag is
  // cleared all the same.
  EXPECT_FALSE(ShowShellItemMenu(nullptr, items + u"/*.png", field, flag, 0, TPoint{150, 150}));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(ShowShellItemsMenu(nullptr, items, {}, flag, 0, TPoint{150, 150}, field));
  EXPECT_EQ(OpenMenuPopupOver(root), nullptr);
  // One menu for every match: Copy Path copies them all.
  ASSERT_TRUE(ShowShellItemMenu(nullptr, items + u"/?.jpg", field, flag, 0, TPoint{150, 150}));
  // Without a host there is no Explorer row to enter, so three Downs reach Copy Path directly. The
  // paths are joined by a line feed, with none after the last.
  Keys({p::VK_DOWN, p::VK_DOWN, p::VK_DOWN, p::VK_RETURN});
  EXPECT_EQ(test::ClipboardText(), items + u"/a.jpg\n" + items + u"/b.jpg");
  ASSERT_TRUE(ShowShellItemsMenu(nullptr, items, {u"b.jpg", u"notes.txt"}, flag, 0, TPoint{150, 150}, field));
  // The fourth Down skips the divider after Copy Path and lands on Move to Trash. Reading the
  // contents back from the trash proves that both files were moved, not deleted.
  Keys({p::VK_DOWN, p::VK_DOWN, p::VK_DOWN, p::VK_DOWN, p::VK_RETURN});
  EXPECT_FALSE(test::Exists(world->Item("b.jpg")));
  EXPECT_FALSE(test::Exists(world->Item("notes.txt")));
  EXPECT_EQ(test::ReadBytes(world->TrashFiles("b.jpg")), "b");
  EXPECT_EQ(test::ReadBytes(world->TrashFiles("notes.txt")), "notes");
}

}  // namespace
}  // namespace slm
