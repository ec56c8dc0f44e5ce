// The menu commands as a user reaches them in the real editor on a real X server: every shortcut of
// an item the menus hide (taken from the menus the program builds) runs its item's command unless
// the item's own opening rule disables it; Ctrl+Shift+P opens the program settings; and slides
// copied with Ctrl+C reach the X clipboard and paste into the same editor and into a second one.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/app/ProgramTestSupport.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuRules.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

namespace p = platform;

// One blank slide: opened, it is the current and selected slide.
const char kBlankSlideProject[] = "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nopt_scr_width=640\r\n"
                                  "opt_scr_height=480\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=5000\r\n[Slide1]\r\n"
                                  "bstyle=1\r\nbcolor=4227327\r\n";

// A hidden item with a shortcut, and how xdotool types the shortcut.
struct THiddenShortcut {
  std::string Item;
  std::string Keys;
  bool EnabledByRules = true;
};

// The xdotool name of a shortcut word (virtual key plus 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt).
std::string XdoKeys(uint16_t word) {
  const uint16_t key = word & 0xFF;
  std::string name;
  if (key >= p::VK_F1 && key < p::VK_F1 + 12) name = "F" + std::to_string(key - p::VK_F1 + 1);
  else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) name = std::string(1, static_cast<char>(key | 0x20));
  else if (key == p::VK_DELETE) name = "Delete";
  else if (key == p::VK_INSERT) name = "Insert";
  else return {};
  std::string keys;
  if (word & 0x4000) keys += "ctrl+";
  if (word & 0x2000) keys += "shift+";
  if (word & 0x8000) keys += "alt+";
  return keys + name;
}

void CollectHidden(const TMainMenus& menus, TMenuDesc* menu, bool insideHidden, std::vector<THiddenShortcut>& out) {
  for (int32_t i = 0; menu && i < menu->Count(); ++i) {
    const TMenuItemDesc& item = menu->Item(i);
    const bool hidden = insideHidden || item.Hidden;
    if (hidden && item.Shortcut != 0 && !item.Key.empty()) out.push_back({item.Key, XdoKeys(item.Shortcut)});
    CollectHidden(menus, item.SubMenu, hidden, out);
  }
}

// Every hidden item of the main menu with a shortcut, and whether the opening rules of its menus
// leave it enabled in the state of the opened project (one blank slide, selected and current, the
// slide list shown).
std::vector<THiddenShortcut> HiddenShortcuts() {
  std::vector<THiddenShortcut> all;
  TMainMenus menus;
  CollectHidden(menus, menus.MainMenu(), false, all);
  TMenuState state;
  state.SlideCount = 1;
  state.SelectedCount = 1;
  state.SelectionHasBlanks = true;
  state.CurrentIndex = 0;
  state.PublishEnabled = true;
  for (THiddenShortcut& row : all) {
    for (const std::string& menu : menus.MenusOf(row.Item)) ApplyMenuRules(menus, menu, state);
    row.EnabledByRules = menus.IsEnabled(row.Item);
  }
  return all;
}

class MenuCommandsInProgram : public ::testing::Test {
 protected:
  test::TProgramFolders folders;
  const test::TempDir& home = folders.Home;
  test::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};

  // The editor over the project, with its window (captioned by the project's name: another
  // editor may show one too).
  test::TEditorRun Start(const std::string& name, const std::string& project, std::string& window) {
    test::TEditorRun run = test::StartEditor(home, name, {project});
    const std::string caption = "^" + std::filesystem::path(project).stem().string() + " - Photavia$";
    std::vector<std::string> windows;
    test::WaitOnRealClock([&] {
      bool ok = false;
      const std::string out = test::RunOutput({"xdotool", "search", "--onlyvisible", "--name", caption}, &ok);
      windows = ok ? test::Lines(out) : std::vector<std::string>{};
      return !windows.empty() || run.Pid <= 0 || ::waitpid(run.Pid, nullptr, WNOHANG) == run.Pid;
    });
    window = windows.size() == 1 ? windows[0] : std::string();
    return run;
  }
  static void Kill(const test::TEditorRun& run) {
    ::kill(run.Pid, SIGKILL);
    ::waitpid(run.Pid, nullptr, 0);
  }
};

TEST_F(MenuCommandsInProgram, EveryShortcutOfAHiddenItemRunsItsCommand) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop"}), "Xvfb, openbox, xdotool or xprop missing");
  const std::vector<THiddenShortcut> rows = HiddenShortcuts();
  // The menus hide these among others: the table is theirs, not a list of its own.
  for (const char* known : {"ProgramSettings1", "TimelineView", "Makeexecutablepicture1", "CreateDVDdisc1"}) {
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const THiddenShortcut& r) { return r.Item == known; })) << known;
  }
  test::TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";
  const std::string project = home / "Hidden.slm";
  for (const THiddenShortcut& row : rows) {
    ASSERT_FALSE(row.Keys.empty()) << row.Item << ": a shortcut xdotool cannot type";
    // Each shortcut in a fresh editor: a command may leave a dialog open.
    test::WriteBytes(project, kBlankSlideProject);
    std::filesystem::remove_all(home / "config/slidemill/RecoveredProjects");
    std::string window;
    const test::TEditorRun run = Start("hidden", project, window);
    ASSERT_FALSE(window.empty()) << row.Item << ": " << test::ReadBytes(run.Err);
    EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", window, "key", row.Keys})) << row.Item;
    const std::string said = "Photavia: the shortcut of " + row.Item + (row.EnabledByRules ? " runs " : " finds it disabled");
    const bool found = test::WaitOnRealClock([&] { return test::ReadBytes(run.Err).find(said) != std::string::npos; }, 20);
    EXPECT_TRUE(found) << row.Item << " (" << row.Keys << "): \"" << said << "\" never came; " << test::ReadBytes(run.Err);
    Kill(run);
  }
}

TEST_F(MenuCommandsInProgram, CtrlShiftPOpensTheProgramSettings) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop"}), "Xvfb, openbox, xdotool or xprop missing");
  test::TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";
  const std::string project = home / "Settings.slm";
  test::WriteBytes(project, kBlankSlideProject);
  std::string window;
  const test::TEditorRun run = Start("settings", project, window);
  ASSERT_FALSE(window.empty()) << test::ReadBytes(run.Err);
  ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", window, "key", "ctrl+shift+p"}));
  std::vector<std::string> dialogs;
  EXPECT_TRUE(test::WaitOnRealClock([&] { return !(dialogs = test::DialogWindows("Program Settings")).empty(); }, 20))
      << "no settings dialog; " << test::ReadBytes(run.Err);
  if (dialogs.size() == 1) {
    EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", dialogs[0], "key", "Escape"}));
    EXPECT_TRUE(test::WaitOnRealClock([&] { return test::DialogWindows("Program Settings").empty(); }, 20));
  }
  EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", window, "key", "alt+F4"}));
  EXPECT_EQ(test::ExitCodeWithin(run.Pid, 30), 0) << test::ReadBytes(run.Err);
}

// The slide count a saved project names.
bool SavedWithSlides(const std::string& project, int count) {
  return test::ReadBytes(project).find("opt_slidescount=" + std::to_string(count) + "\r\n") != std::string::npos;
}

TEST_F(MenuCommandsInProgram, SlidesCopiedWithCtrlCReachTheClipboardAndPasteHereAndInASecondEditor) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xclip"}), "Xvfb, openbox, xdotool, xprop or xclip missing");
  test::TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";
  const std::string source = home / "Source.slm";
  const std::string target = home / "Target.slm";
  test::WriteBytes(source, kBlankSlideProject);
  test::WriteBytes(target, kBlankSlideProject);
  std::string first;
  const test::TEditorRun copier = Start("copier", source, first);
  ASSERT_FALSE(first.empty()) << test::ReadBytes(copier.Err);
  ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", first, "key", "ctrl+c"}));
  std::string text;
  const bool copied = test::WaitOnRealClock([&] {
    bool ok = false;
    text = test::RunOutput({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, &ok);
    return ok && text.rfind(";Slidemill-Slides-Clipboard-V9\r\n", 0) == 0;
  }, 20);
  EXPECT_TRUE(copied) << "the clipboard holds: " << text.substr(0, 200) << "; " << test::ReadBytes(copier.Err);
  EXPECT_NE(text.find("[Slide1]"), std::string::npos) << text.substr(0, 200);
  EXPECT_NE(text.find("bcolor=4227327"), std::string::npos) << text.substr(0, 200);
  bool ok = false;
  const std::vector<std::string> targets = test::Lines(test::RunOutput({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, &ok));
  EXPECT_TRUE(ok && std::find(targets.begin(), targets.end(), "UTF8_STRING") != targets.end())
      << "the clipboard's targets: " << test::RunOutput({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, &ok);

  struct Case {
    const char* Name;
    bool SecondEditor;
  };
  const Case cases[] = {{"in the copying editor", false}, {"in a second editor", true}};
  for (const Case& c : cases) {
    std::string window = first;
    test::TEditorRun paster = copier;
    std::string project = source;
    if (c.SecondEditor) {
      paster = Start("paster", target, window);
      project = target;
      ASSERT_FALSE(window.empty()) << c.Name << ": " << test::ReadBytes(paster.Err);
    }
    EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", window, "key", "ctrl+v"})) << c.Name;
    EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", window, "key", "ctrl+s"})) << c.Name;
    EXPECT_TRUE(test::WaitOnRealClock([&] { return SavedWithSlides(project, 2); }, 20))
        << c.Name << ": the saved project holds " << test::ReadBytes(project) << "; " << test::ReadBytes(paster.Err);
    if (c.SecondEditor) {
      EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", window, "key", "alt+F4"})) << c.Name;
      EXPECT_EQ(test::ExitCodeWithin(paster.Pid, 30), 0) << c.Name << ": " << test::ReadBytes(paster.Err);
    }
  }
  EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", first, "key", "alt+F4"}));
  EXPECT_EQ(test::ExitCodeWithin(copier.Pid, 30), 0) << test::ReadBytes(copier.Err);
}

}  // namespace
}  // namespace slm
