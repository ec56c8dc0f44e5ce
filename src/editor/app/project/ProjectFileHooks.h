// What the main window's project file commands show and whom they tell: the system boxes and the
// new-project dialog go through replaceable seams (tests answer them; the defaults show the real
// ones), and the work of later units (caption, status texts, recent projects, templates) is
// reached through hooks that are empty until those units fill them. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slm {

class TFormServices;

// A box the commands show: a system box, or one with a check box that remembers its answer under
// the name. Flags and answers as the message-box flags give them (MessageBoxUnit.h: kIdOk, ...).
struct TProjectBox {
  enum TKind : uint8_t { System, Checked };
  TKind Kind = System;
  std::u16string Text;
  std::u16string Caption;
  uint32_t Flags = 0;
  std::string Name;
};

// Shows the box and answers the button's identifier.
using TProjectBoxHandler = std::function<int32_t(TFormServices* owner, const TProjectBox& box)>;
extern TProjectBoxHandler ProjectBoxHook;
// The default: the application's message box, or MessageBoxChecked.
int32_t ShowProjectBox(TFormServices* owner, const TProjectBox& box);

// The new-project dialog (ShowNewProjectDialog by default): true for OK with the name and, unless
// nameOnly, the size (0 by 0 when it gave none).
using TNewProjectDialogHandler =
    std::function<bool(TFormServices* owner, bool nameOnly, int32_t& width, int32_t& height, std::u16string& name)>;
extern TNewProjectDialogHandler NewProjectDialogHook;

// The project name shown for a project file; empty hook: the file name without folder and
// extension.
extern std::function<std::u16string(const std::u16string& fileName)> ProjectNameFromFileHook;
std::u16string ProjectNameFromFile(const std::u16string& fileName);

// Later units' work, each called where the commands reach it; empty hooks do nothing.
// The window caption and the slide indicator.
extern std::function<void()> UpdateWindowCaptionHook;
extern std::function<void()> ShowIndOfSlideHook;
// The slide menu items and the selection information after a load.
extern std::function<void()> RefreshSlideMenuItemsHook;
extern std::function<void()> RefreshSelectionInfoHook;
// The sizes of the slides' main files (low 32 bits; -1 for a missing file) for the status bar.
extern std::function<void(const std::vector<int64_t>& sizes)> SlideFileSizesHook;
// A project file added to the recent projects and their menu rebuilt.
extern std::function<void(const std::u16string& fileName)> AddRecentProjectHook;
// A template project opened as a new, unnamed project; false when it could not be (New then
// makes an empty project).
extern std::function<bool(const std::u16string& templateFile)> OpenTemplateAsNewProjectHook;
// The first close of the main window: language-text lookups stop going through the window.
extern std::function<void()> StopWindowLanguageHook;

}  // namespace slm
