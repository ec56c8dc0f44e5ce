/*
 * Points the creation hooks for buttons, check boxes, radio buttons, speed buttons and progress
 * bars at the themed factories, then runs the installers of the scroll bar, the painter themes and
 * the tab control. The hooks are plain pointers read at creation time, so a control made through
 * one earlier stays what it was. Run it before any control is built.
 */
#include "toolkit/controls/ThemedControlServices.h"

#include "toolkit/controls/kvThemedButton.h"
#include "toolkit/controls/kvThemedCheckBox.h"
#include "toolkit/controls/kvThemedProgressBar.h"
#include "toolkit/controls/kvThemedRadioButton.h"
#include "toolkit/controls/kvThemedSpeedButton.h"
#include "toolkit/edits/winFrameEdit.h"
#include "toolkit/painters/winThemedBevelTheme.h"
#include "toolkit/painters/winThemedButtonTheme.h"
#include "toolkit/painters/winThemedCheckBoxTheme.h"
#include "toolkit/painters/winThemedProgressBarTheme.h"
#include "toolkit/painters/winThemedRadioButtonTheme.h"
#include "toolkit/painters/winThemedSpeedButtonTheme.h"
#include "toolkit/scrolling/kvThemedFrameScrollBar.h"
#include "toolkit/tabs/kvThemedTabControl.h"

namespace slm {

void InstallThemedControls() {
  AllocFrameButton = &CreateThemedButton;
  _AllocFrameCheckBox = &CreateThemedCheckBox;
  _AllocFrameRadioButton = &CreateThemedRadioButton;
  _AllocFrameSpeedButton = &CreateThemedSpeedButton;
  _AllocFrameProgressBar = &CreateThemedProgressBar;
  InstallThemedScrollBar();
  InstallWinXPButtonTheme();
  InstallWinCheckBoxTheme();
  InstallWinRadioButtonTheme();
  InstallWinXPSpeedButtonTheme();
  InstallProgressBarThemes();
  InstallWinFrameEditTheme();
  InstallThemedBevel();
  InstallThemedTabControl();
}

}  // namespace slm
