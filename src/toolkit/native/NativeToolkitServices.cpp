/*
 * Brings the native window layer up and down by calling its units in a fixed order. The two lists
 * do not mirror each other: the selection theme and the shared icons are finalised here but not
 * installed here.
 */
#include "toolkit/native/NativeToolkitServices.h"

#include "toolkit/edits/kvCtrlVectorDraw.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/layout/kvCommFrameIcons.h"
#include "toolkit/layout/kvSlmSelectionTheme.h"
#include "toolkit/native/winFrameControls.h"
#include "toolkit/native/winFrameDrawDevice.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winMouseCursor.h"
#include "toolkit/system/SysObj.h"
#include "toolkit/system/winClipbrd.h"
#include "toolkit/system/winTabletUtils.h"

namespace slm {

void InstallNativeToolkit() {
  InstallWinFrameForms();
  InstallCursorHooks();
  InstallWinFrameControls();
  InstallWinFrameDrawDevices();
  InstallTabletModeMonitor();
  InstallClipboard();
  InitDpiAwareness();
}

void FinalizeNativeToolkit() {
  // Draw frames go first, while the styles, shared device, cursors and icons they may use still
  // exist.
  FinalizeDrawFrames();
  FinalizeWinFrameForms();
  FinalizeWinFrameControls();
  FreeSharedWinDevice();
  ClearCursors();
  FinalizeWinForms();
  FreeEditContextMenu();
  FinalizeCtrlVectorDraw();
  FinalizeSlmSelectionTheme();
  FinalizeCommFrameIcons();
  UninstallClipboard();
}

}  // namespace slm
