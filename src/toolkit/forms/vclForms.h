// The form base of the editor's own windows: TVclForm adds to the toolkit's window form the system
// message font fitted to the dialog cell, a modal run (the task's other windows disabled meanwhile)
// owned by another form, an optional own taskbar button and taskbar progress; TVclFormServices is
// the form services of such a window, and InstallVclHostForms makes them the host forms that
// CreateHostForm hands out. Every TVclForm is on the screen's form list. There is no taskbar here:
// its calls store their values and show nothing. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/PlatformText.h"
#include "platform/window/WindowLayer.h"

#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/winFrameForms.h"

namespace slm {

// Modal results.
constexpr int32_t mrNone = 0;
constexpr int32_t mrOk = 1;
constexpr int32_t mrCancel = 2;

class TVclFormServices;

class TVclForm : public TWinForm {
 public:
  // Joins the screen's forms and takes the message font.
  TVclForm();
  void Dispose() override;
  // Showing with no control active makes InitialFocusControl the active one.
  void FireFormEvent(uint8_t kind) override;
  // Closing a modal form ends its run with Cancel; closing the application's main form ends the
  // application. A host form asks its services' OnCloseQuery first; a closed host form is hidden
  // when its services' HideOnClose is set, else its services let it go (they have no form from
  // then on) and it is freed after the current message.
  void CloseQuery(uint8_t& answer) override;

  // Ends any mouse capture, disables the task's other windows, shows the form and handles messages
  // until ModalResult is set, the form is hidden or the program quits (the quit stays for the outer
  // loop). Afterwards, also on an exception, the windows are enabled again, the form is hidden and
  // the active window and the focus are given back.
  int32_t ShowModal();
  // The same, owned by the owner's window while it runs (any form with a window, a plain TKvForm
  // too): the system learns the owner (SetModalFor), the owner's window procedure is replaced
  // meanwhile by one that brings the modal form to the front whenever the owner is activated and
  // ignores its restore command, and afterwards the owner is active again. Without an owner
  // window: ShowModal.
  int32_t ShowModalFor(TKvForm* owner);
  // ShowModalFor with the owner given by its window (any top-level window of the program); null,
  // or a window that is gone: ShowModal.
  int32_t ShowModalForWindow(HWND owner);
  // Stored and handed to the window layer, which has no taskbar to show it.
  void SetTaskbarProgress(uint8_t state, double fraction);
  void SetShowInTaskbar(bool show);

  TKvForm* ModalOwner() const { return mModalOwner; }
  // The services of a host form; nil for others and once they parted.
  TVclFormServices* Services() const { return mServices; }
  bool ShowInTaskbar() const { return mShowInTaskbar; }
  bool InModalRun() const { return mModal; }
  uint8_t ProgressState() const { return mProgressState; }
  double ProgressFraction() const { return mProgressFraction; }
  int32_t ModalResult = mrNone;

 protected:
  ~TVclForm() override = default;

 private:
  platform::LRESULT OwnerMessageHook(HWND owner, platform::UINT message, platform::WPARAM wParam,
                                     platform::LPARAM lParam);

  friend class TVclFormServices;
  TKvForm* mModalOwner = nullptr;
  TVclFormServices* mServices = nullptr;
  platform::WNDPROC mOwnerProc;  // the owner's own procedure while ShowModalFor runs
  bool mShowInTaskbar = false;
  bool mModal = false;
  uint8_t mProgressState = 0;
  double mProgressFraction = 0;
};

// The control a form's tree focuses when it shows with none: the first in tab order that is not a
// push button (the content before the row of buttons); else the default button; else the first in
// tab order. Nil when Tab reaches nothing.
TFrameControl* InitialFocusControl(TRootControl* root);

// The screen's forms, in the order they were made.
int32_t ScreenFormCount();
TVclForm* ScreenForm(int32_t index);

// The message font fitted to dialogs: the cell height may be at most 25 pixels scaled by the
// vertical DPI over 96, less 10; a larger message font is made one pixel smaller at a time until
// its cell fits (or its height reaches 0). font keeps its colours; False (font unchanged) when the
// message font has no name.
bool FitMessageFont(const platform::TPlatformGuiFont& message, int32_t dpi, TFontParams& font);
// FitMessageFont with the system's message font at the screen's vertical DPI.
bool SetMessageFont(TFontParams& font);

// The window a message box belongs to, the one rule every box of the program follows: the named
// window (its top-level window) when it is shown and not minimized; else, as for a box whose caller
// names no owner, the program's active top-level window when it is shown and takes the focus;
// else the application's main form when its window is shown; null when there is none. The box is
// shown above it and owned by it (the window manager's transient-for).
HWND BoxOwnerWindow(HWND named);
// The screen form (TVclForm) whose window it is; nil for another window.
TVclForm* ScreenFormOfWindow(HWND window);
// A box's host form run modally over the window BoxOwnerWindow picks for the owner's window: the
// owner's services when their window can own it, else those of the screen form the rule picks
// (made for the run when that form has none). True when the run ended with OK.
bool ShowBoxModal(TFormServices* box, TFormServices* owner);

// Visual styles are in use (the theme services say so).
bool IsVistaThemed();
// The application window keeps no taskbar button and the first window starts hidden.
void HideApplicationTaskbarButton();

// The form services of a plain TKvForm (a window made without this form layer, such as a program's
// only window), so that it can own the dialogs run through TFormServices: their modal run disables
// it, the system knows it as their owner, they are centred on its monitor and give it the focus
// back. It has no root control (so no popup menus) and no modal run of its own. Holds a reference
// to the form. Once the form is gone they do nothing and answer false or an empty rectangle.
class TKvFormServices : public TFormServices {
 public:
  explicit TKvFormServices(TKvForm* form) : TKvFormServices(form, false) {}
  void Dispose() override;
  TObject* GetForm() override { return mForm; }
  // Maximized is the window's own style once the window exists.
  bool GetState(int32_t kind) override;
  void SetState(int32_t kind, bool flag) override;
  void GetCaption(std::u16string& caption) override;
  void SetCaption(const std::u16string& caption) override;
  void GetBounds(TRect& rect) override;
  void SetBounds(const TRect& rect) override;
  // The restored rectangle of the window (GetBounds without one).
  void GetNormalBounds(TRect& rect) override;
  void GetMinSize(TPoint& size) override { size = mMinSize; }
  // Bounds set later keep at least this size.
  void SetMinSize(const TPoint& size) override { mMinSize = size; }
  // The menu as the toolkit's popup over the root control, after the current message
  // (PostMenuPopup); without a root control the menu is released and false answered.
  bool PopupMenu(TMenuDesc* menu, bool takeOver) override;
  // False: a plain form runs no modal loop.
  bool DoShowModal(TFormServices* owner) override;
  // Asks the form to close.
  void CloseForm(bool ok) override;

 protected:
  // adopt: takes over the caller's reference instead of adding one.
  TKvFormServices(TKvForm* form, bool adopt);
  ~TKvFormServices() override = default;
  TKvForm* mForm;

 private:
  TPoint mMinSize;
};

class TVclFormServices : public TKvFormServices {
 public:
  // Takes over the caller's reference to the form; the form's root becomes the services' root.
  explicit TVclFormServices(TVclForm* form);
  // Frees the form.
  void Dispose() override;
  bool DoShowModal(TFormServices* owner) override;
  void CloseForm(bool ok) override;
  // Kinds normal, error and paused become the taskbar's states 2, 4 and 8; any other none (0).
  void SetTaskbarProgress(int32_t kind, double fraction) override;
  void PaintPending() override;
  // The input method's composition goes to the screen point (taken into the form's client area);
  // without one (show false) the last place stays.
  void SetPointerPosition(bool show, const TPoint& screen) override;

  TVclForm* Form() const { return static_cast<TVclForm*>(mForm); }

 protected:
  ~TVclFormServices() override = default;

 private:
  friend class TVclForm;
  // The form closes to be freed, or went: the services no longer have it.
  void ForgetForm();
};

// The window of the services' form when it is a form with a window, else nil: the hook
// InstallVclHostForms installs.
HWND GetServicesWindowHandle(TFormServices* services);

// Installs the factory of TVclForm host forms and the services' window-handle hook (keeping the
// previous ones) and the application's form layer (showing the main form, hiding the screen's forms
// at shutdown); idempotent.
void InstallVclHostForms();
void FinalizeVclHostForms();

}  // namespace slm
