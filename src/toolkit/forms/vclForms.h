// The form base of the editor's own windows: TVclForm adds to the toolkit's window form a modal
// run owned by another form, an optional own taskbar button and taskbar progress; TVclFormServices
// is the form services of such a window, and InstallVclHostForms makes them the host forms that
// CreateHostForm hands out. There is no taskbar here: its calls store their values and show
// nothing. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/winFrameForms.h"

namespace slm {

// Modal results.
constexpr int32_t mrNone = 0;
constexpr int32_t mrOk = 1;
constexpr int32_t mrCancel = 2;

class TVclForm : public TWinForm {
 public:
  TVclForm() = default;
  // Closing a modal form ends its run with Cancel.
  void CloseQuery(uint8_t& answer) override;

  // Shows the form and handles messages until ModalResult is set, the form is hidden or the
  // program quits (the quit stays for the outer loop); the form is hidden afterwards.
  int32_t ShowModal();
  // The same, owned by the owner's window while it runs.
  int32_t ShowModalFor(TVclForm* owner);
  // Stored and handed to the window layer, which has no taskbar to show it.
  void SetTaskbarProgress(uint8_t state, double fraction);
  void SetShowInTaskbar(bool show);

  TVclForm* ModalOwner() const { return mModalOwner; }
  bool ShowInTaskbar() const { return mShowInTaskbar; }
  bool InModalRun() const { return mModal; }
  uint8_t ProgressState() const { return mProgressState; }
  double ProgressFraction() const { return mProgressFraction; }
  int32_t ModalResult = mrNone;

 protected:
  ~TVclForm() override = default;

 private:
  TVclForm* mModalOwner = nullptr;
  bool mShowInTaskbar = false;
  bool mModal = false;
  uint8_t mProgressState = 0;
  double mProgressFraction = 0;
};

// Visual styles are in use (the theme services say so).
bool IsVistaThemed();
// The application window keeps no taskbar button and the first window starts hidden.
void HideApplicationTaskbarButton();

class TVclFormServices : public TFormServices {
 public:
  // Takes over the caller's reference to the form; the form's root becomes the services' root.
  explicit TVclFormServices(TVclForm* form);
  // Frees the form.
  void Dispose() override;
  TObject* GetForm() override { return mForm; }
  bool GetState(int32_t kind) override;
  void SetState(int32_t kind, bool flag) override;
  void GetCaption(std::u16string& caption) override;
  void SetCaption(const std::u16string& caption) override;
  void GetBounds(TRect& rect) override;
  void SetBounds(const TRect& rect) override;
  void GetMinSize(TPoint& size) override { size = mMinSize; }
  // Bounds set later keep at least this size.
  void SetMinSize(const TPoint& size) override;
  // No native popup menus here: the menu is released and false answered.
  bool PopupMenu(TMenuDesc* menu, bool takeOver) override;
  bool DoShowModal(TFormServices* owner) override;
  void CloseForm(bool ok) override;
  void SetTaskbarProgress(int32_t kind, double fraction) override;
  void PaintPending() override;

  TVclForm* Form() const { return mForm; }

 protected:
  ~TVclFormServices() override = default;

 private:
  TVclForm* mForm;
  TPoint mMinSize;
};

// Installs the factory of TVclForm host forms (keeping the previous one); idempotent.
void InstallVclHostForms();
void FinalizeVclHostForms();

}  // namespace slm
