// The rules that enable, check, show and mark the items of the main window's menus each time a
// menu opens, over a small record of what the window shows, so that they hold without a window.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace slm {

class TMainMenus;

struct TMenuState {
  // The project's slides.
  int32_t SlideCount = 0;
  int32_t SelectedCount = 0;
  // A selected slide has no main file (a blank slide).
  bool SelectionHasBlanks = false;
  // A selected slide's main file is a video.
  bool SelectionHasVideo = false;
  // -1 for none.
  int32_t CurrentIndex = -1;
  // The current slide's main file exists on disk.
  bool CurrentFileExists = false;
  // The bottom panel shows the timeline (else the slide list).
  bool TimelineView = false;
  bool SlideTrackLocked = false;

  // The file panel's list (the full-screen file view's while it is open).
  bool FilePanelFocused = false;
  int32_t FileSelectedCount = 0;  // folders count as selected
  bool FileSelectionHasVideo = false;
  bool FileSelectionHasSound = false;
  // The focused item: it exists, is a folder, is a picture, video or sound by its extension.
  bool FileFocusedExists = false;
  bool FileFocusedIsFolder = false;
  bool FileFocusedIsMedia = false;
  int32_t SortMode = 0;  // 0 name, 1 extension, 2 size, 3 date
  bool SortAscending = true;
  bool FileTableView = false;

  // Program settings and the window's flags.
  std::string Language;
  bool ShowTree = false;
  bool FullSlideList = false;
  bool PublishEnabled = false;
  std::u16string DoubleClickAction = u"0";
  // The caption of the full-window slide list item in the current language.
  std::u16string FullSlideListCaption;
  bool CanUndo = false;
  bool CanRedo = false;
};

// Runs the rules of the named menu (a top-level menu of the main menu, a pop-up menu or the hidden
// file sub-menu "Operationswithfilepanel1"); a menu without rules changes nothing.
void ApplyMenuRules(TMainMenus& menus, std::string_view menu, const TMenuState& state);

// The sort item of a mode in the menu whose items end in the digit ("1", "2" or "3").
std::string SortItemName(int32_t mode, char digit);

}  // namespace slm
