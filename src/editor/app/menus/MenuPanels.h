// What the main window's panels tell its menus: the parts of the menu state they own and the
// keys they take before the menus' shortcuts. The window fills these as it builds its panels;
// an empty function answers "no" (or nothing).
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/app/kvInputTypes.h"

namespace slm {

class TFrameFileListHelper;

struct TMenuPanels {
  // The file panel's list, or the full-screen file view's while that is open; nil for none.
  std::function<TFrameFileListHelper*()> FileList;
  std::function<bool()> FilePanelFocused;
  std::function<bool()> FileTableView;
  std::function<bool()> TimelineView;
  std::function<bool()> SlideTrackLocked;
  std::function<bool()> ShowTree;
  std::function<bool()> FullSlideList;
  std::function<bool()> CanUndo;
  std::function<bool()> CanRedo;
  // The slide panel, then the timeline tool bar, when focused, are offered a key first; true when
  // they handled it.
  std::function<bool()> SlidePanelFocused;
  std::function<bool(uint16_t key, TShiftState shift)> SlidePanelKey;
  std::function<bool()> TimelineToolBarFocused;
  std::function<bool(uint16_t key, TShiftState shift)> TimelineToolBarKey;
  // The tool bar's text-comment field exists and has the focus.
  std::function<bool()> CommentFieldFocused;
};

}  // namespace slm
