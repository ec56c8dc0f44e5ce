// The file commands of one path as a right-click menu, chosen with the keyboard in a toolkit menu:
// every command runs (the first included), paths reach the opener whole as one argument through
// the allow-list, the trash moves the item, Esc runs nothing.
#include "editor/controls/menus/winExplorerMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/menus/ShellMenuTestSupport.h"
#include "foundation/app/kvInputTypes.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

namespace p = platform;

// Adds keyboard choice to the form and world of the base fixture: keys go to the form's root while
// the menu belongs to the focused field.
class ExplorerMenuTest : public test::ShellMenuFormTest {
 protected:
  // Opens the path's menu, goes down to the row-th command and chooses it with Enter.
  void Choose(const std::u16string& path, int32_t downs) {
    TRef<TExplorerMenu> menu = MakeRef<TExplorerMenu>(field, path);
    menu->Popup(150, 150);
    // A failed ASSERT in here leaves only Choose, not the calling test, which goes on with its own
    // checks.
    ASSERT_TRUE(menu->Tracking()) << "no menu";
    ASSERT_NE(OpenMenuPopupOver(root), nullptr);
    // Nothing is highlighted at first, so one Down reaches the first command. Separators are
    // passed over: 4 lands on Move to Trash and 5 on Properties, making the count equal to the
    // command's identifier.
    for (int32_t i = 0; i < downs; ++i) test::SendKey(root, kKeyRecordDown, p::VK_DOWN);
    test::SendKey(root, kKeyRecordChar, p::VK_RETURN);
    // Works off what the choice left queued; only then are the end of tracking and the closed
    // popup checked.
    Pump();
    EXPECT_FALSE(menu->Tracking()) << "still tracking after the choice";
    EXPECT_EQ(OpenMenuPopupOver(root), nullptr);
  }
};

TEST_F(ExplorerMenuTest, EveryCommandRunsTheFirstIncluded) {
  const std::string photo = world->Item("-photo one;$(x).jpg");
  // Open is the first row: its offset 0 runs too.
  Choose(UTF8ToWide(photo), 1);
  EXPECT_EQ(world->NextOpened(), "1|" + photo);
  Choose(UTF8ToWide(photo), 2);
  EXPECT_EQ(world->NextOpened(), "1|" + world->dir / "items");
  Choose(UTF8ToWide(photo), 3);
  EXPECT_EQ(test::ClipboardText(), UTF8ToWide(photo));
  // Properties comes before Move to Trash on purpose: once the file is in the trash, its path is
  // missing and no menu would open for it.
  Choose(world->WItem("notes.txt"), 5);
  ASSERT_EQ(world->PropertiesCalls.size(), 1u);
  EXPECT_EQ(world->PropertiesCalls[0], std::vector<std::u16string>{world->WItem("notes.txt")});
  Choose(world->WItem("notes.txt"), 4);
  EXPECT_FALSE(test::Exists(world->Item("notes.txt")));
  // The trash lies under the world's own data folder. The content shows that the file was moved
  // whole, and the .trashinfo record beside it belongs to the same move.
  EXPECT_EQ(test::ReadBytes(world->TrashFiles("notes.txt")), "notes");
  EXPECT_TRUE(test::Exists(world->dir / "data/Trash/info/notes.txt.trashinfo"));
}

TEST_F(ExplorerMenuTest, TheMenuListsTheCommandsWithIdentifiersFromOne) {
  TRef<TExplorerMenu> menu = MakeRef<TExplorerMenu>(field, world->WItem("notes.txt"));
  menu->Popup(150, 150);
  ASSERT_NE(menu->Menu(), nullptr);
  std::vector<std::pair<std::u16string, int32_t>> rows;
  for (const TMenuItemDesc& item : menu->Menu()->Items) rows.emplace_back(item.Caption, item.Command);
  const std::vector<std::pair<std::u16string, int32_t>> expected = {
      {u"Open", 1}, {u"Show in Folder", 2}, {u"Copy Path", 3}, {u"-", 0}, {u"Move to Trash", 4}, {u"-", 0},
      {u"Properties", 5}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(menu->FirstCommand(), 1);
  // One past the last identifier: five commands from 1 give 6. That makes 6 the first number
  // InvokeCommand must refuse, while 0 is what the separators carry.
  EXPECT_EQ(menu->NextCommand(), 6);
  EXPECT_FALSE(menu->InvokeCommand(6)) << "past the shell's range";
  EXPECT_FALSE(menu->InvokeCommand(0));
  menu->CancelMenu();
  Pump();
  EXPECT_FALSE(menu->Tracking());
}

TEST_F(ExplorerMenuTest, EscapeOrAMissingPathRunsNothing) {
  // A known text goes in first; three Downs then highlight Copy Path, so if Esc ran the
  // highlighted command this text would be replaced.
  Clipbrd()->SetText(u"before");
  TRef<TExplorerMenu> menu = MakeRef<TExplorerMenu>(field, world->WItem("notes.txt"));
  menu->Popup(150, 150);
  ASSERT_NE(OpenMenuPopupOver(root), nullptr);
  test::SendKey(root, kKeyRecordDown, p::VK_DOWN);
  test::SendKey(root, kKeyRecordDown, p::VK_DOWN);
  test::SendKey(root, kKeyRecordDown, p::VK_DOWN);
  test::SendKey(root, kKeyRecordDown, p::VK_ESCAPE);
  Pump();
  EXPECT_FALSE(menu->Tracking());
  EXPECT_EQ(test::ClipboardText(), u"before") << "Copy Path ran";

  TRef<TExplorerMenu> missing = MakeRef<TExplorerMenu>(field, world->WItem("gone.txt"));
  // No shell menu is built for a path that does not exist, and Popup then opens nothing and starts
  // no tracking.
  EXPECT_EQ(missing->ShellMenu(), nullptr);
  missing->Popup(150, 150);
  EXPECT_FALSE(missing->Tracking());
  EXPECT_EQ(OpenMenuPopupOver(root), nullptr);
}

TEST_F(ExplorerMenuTest, AFolderWithItsTrailingSlashIsTheFolderItself) {
  const std::string folder = world->Item("sub folder");
  // The slash must be dropped before the path is used. Otherwise the copied text would keep it,
  // and the folder holding "sub folder/" could be taken for "sub folder" itself instead of
  // "items".
  Choose(UTF8ToWide(folder + "/"), 3);
  EXPECT_EQ(test::ClipboardText(), UTF8ToWide(folder));
  Choose(UTF8ToWide(folder + "/"), 2);
  EXPECT_EQ(world->NextOpened(), "1|" + world->dir / "items") << "the folder that holds it opens";
}

// The status line follows the highlighted command; a chosen one runs under the wait cursor, and the
// cursor before comes back.
TEST_F(ExplorerMenuTest, HighlightedCommandsShowTheirHintAndTheChoiceRunsUnderTheWaitCursor) {
  std::vector<std::string> hints;
  const TMenuHintHook previousHint = SetMenuHintHook([&](const std::u16string& hint) { hints.push_back(WideToUTF8(hint)); });
  std::vector<uintptr_t> cursors;
  // Takes the place of the world's own hook for this test and notes the cursor while the command
  // is running, the only moment at which the wait cursor can be seen.
  const TShellPropertiesHook previousProperties =
      SetShellPropertiesHook([&](TFrameControl*, const std::vector<std::u16string>&) { cursors.push_back(p::GetCursor()); });
  const uintptr_t arrow = p::LoadCursor(p::IDC_ARROW);
  p::SetCursor(arrow);
  Choose(world->WItem("notes.txt"), 5);
  // Both hooks refer to local vectors, so they have to be put back before the test returns.
  SetShellPropertiesHook(previousProperties);
  SetMenuHintHook(previousHint);
  // Five Downs give five hints, none for the separators, and the closing menu sends an empty one
  // that clears the status line.
  EXPECT_EQ(hints, (std::vector<std::string>{"open|Opens the selected items with their programs.",
                                             "showfolder|Shows the folder that holds the selected items.",
                                             "copypath|Copies the paths of the selected items.",
                                             "delete|Moves the selected items to the trash.",
                                             "properties|Shows the properties of the selected items.", ""}));
  EXPECT_EQ(cursors, std::vector<uintptr_t>{p::LoadCursor(p::IDC_WAIT)});
  EXPECT_EQ(p::GetCursor(), arrow);
}

// Programs and scripts are refused before anything starts; the opener gets each path whole.
TEST(ShellMenu, OpenHandsEachAllowedPathOverAsOneArgument) {
  test::TShellMenuWorld world;
  TRef<TShellMenu> script;
  ASSERT_TRUE(CreateShellMenu(nullptr, {world.WItem("run.sh")}, script));
  EXPECT_FALSE(script->InvokeCommand(kShellOpen));
  TRef<TShellMenu> both;
  ASSERT_TRUE(CreateShellMenu(nullptr, {world.WItem("notes.txt"), world.WItem("-photo one;$(x).jpg")}, both));
  EXPECT_TRUE(both->InvokeCommand(kShellOpen));
  // The openers run on their own and may write in either order, hence the sort. A line from the
  // refused script would turn up among these two and fail the comparison.
  std::vector<std::string> opened = {world.NextOpened(), world.NextOpened()};
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"1|" + world.Item("-photo one;$(x).jpg"), "1|" + world.Item("notes.txt")}))
      << "the refused script reached the opener, or a path was split";
  EXPECT_TRUE(both->InvokeCommand(kShellCopyPaths));
  EXPECT_EQ(test::ClipboardText(), world.WItem("notes.txt") + u"\n" + world.WItem("-photo one;$(x).jpg"));
  // Offsets count from 0 here, unlike the menu's identifiers, so the count itself is the first
  // offset past the end.
  EXPECT_FALSE(both->InvokeCommand(kShellCommandCount));
  TRef<TShellMenu> none;
  // With no paths there is nothing to act on: creation reports false and leaves the reference
  // empty.
  EXPECT_FALSE(CreateShellMenu(nullptr, {}, none));
  EXPECT_EQ(none.Get(), nullptr);
  std::u16string verb;
  ASSERT_TRUE(both->GetCommandString(kShellTrash, false, verb));
  EXPECT_EQ(verb, u"delete");
}

// A missing path and an empty one answer false like a file does, so callers need not check for
// existence first.
TEST(ShellMenu, IsDirectoryAAnswersForFoldersOnly) {
  test::TShellMenuWorld world;
  struct Case {
    const char* name;
    std::u16string path;
    bool folder;
  };
  const Case cases[] = {{"a folder", world.WItem("sub folder"), true},
                        {"a file", world.WItem("notes.txt"), false},
                        {"missing", world.WItem("gone"), false},
                        {"empty", u"", false},
                        {"the root", u"/", true}};
  for (const Case& c : cases) EXPECT_EQ(IsDirectoryA(c.path), c.folder) << c.name;
}

}  // namespace
}  // namespace slm
