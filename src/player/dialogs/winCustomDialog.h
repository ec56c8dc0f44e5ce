// Small modal dialogs described in code: a TDialog holds a list of item objects (buttons, check
// boxes, edits, static texts) with their places in pixels. Execute writes the classic in-memory
// dialog template from them, builds a toolkit dialog form from that template (one frame control
// per template item, in template order), binds every control back to its item, lays the items
// out, places the dialog, runs it modally and, when it closes, reads the controls' final state
// (edit texts, check marks) back into the items. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/streams/kvStream.h"

namespace slm {

class TDialog;
class TFormServices;
class TFrameControl;

// Window and control styles written into templates.
constexpr uint32_t WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u, WS_VISIBLE = 0x10000000u,
                   WS_CLIPSIBLINGS = 0x04000000u, WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u,
                   WS_VSCROLL = 0x00200000u, WS_SYSMENU = 0x00080000u, WS_TABSTOP = 0x00010000u;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200u;
constexpr uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t ES_MULTILINE = 0x4, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                   ES_READONLY = 0x800;
constexpr uint32_t kDialogTemplateStyle = 0x94C809C5u;
constexpr uint16_t kButtonAtom = 0x0080, kEditAtom = 0x0081, kStaticAtom = 0x0082;
constexpr int32_t IDOK = 1, IDCANCEL = 2;

// The buffer a template is written into.
class TDialogStream : public TMemoryStream {
 protected:
  ~TDialogStream() override = default;
};

class TCustomDialogItem : public TRefObject {
 public:
  virtual void WriteTemplate(TStream* stream) = 0;
  // Remembers the control.
  virtual void Bind(TFrameControl* window);
  virtual void Place() {}
  virtual void Layout() = 0;
  // Forgets the control.
  virtual void Unbind();
  // OnClick, when set.
  virtual void Click();

  std::u16string Text;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  TFrameControl* Window = nullptr;  // the bound control (the form component for the dialog)
  std::function<void(TCustomDialogItem* item)> OnClick;

 protected:
  ~TCustomDialogItem() override = default;
};

class TDialogItem : public TCustomDialogItem {
 public:
  // Joins the dialog's items (which then hold it) and takes its default size.
  explicit TDialogItem(TDialog* dialog);
  // Leaves the dialog's items.
  void Dispose() override;
  void WriteTemplate(TStream* stream) override;
  // Sets the bound control's bounds; asserts that the item is bound.
  void Layout() override;
  virtual void DefaultSize(int32_t& width, int32_t& height) = 0;
  virtual uint32_t Style();
  virtual uint32_t ExStyle() { return 0; }
  // The class atom.
  virtual uint16_t ClassAtom() = 0;

  TDialog* Dialog = nullptr;
  bool TabStop = false;
  uint16_t Id = 0;

 protected:
  ~TDialogItem() override = default;
  // Called by the subclass constructors, which know their default size.
  void TakeDefaultSize();
};

class TDialogCustomButton : public TDialogItem {
 public:
  explicit TDialogCustomButton(TDialog* dialog);
  uint32_t Style() override { return TDialogItem::Style() | ButtonStyle(); }
  uint16_t ClassAtom() override { return kButtonAtom; }
  virtual uint32_t ButtonStyle() = 0;

 protected:
  ~TDialogCustomButton() override = default;
};

class TDialogButton : public TDialogCustomButton {
 public:
  explicit TDialogButton(TDialog* dialog);
  void DefaultSize(int32_t& width, int32_t& height) override;
  uint32_t ButtonStyle() override { return Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON; }
  bool Default = false;

 protected:
  ~TDialogButton() override = default;
};

class TDialogCheckBox : public TDialogCustomButton {
 public:
  explicit TDialogCheckBox(TDialog* dialog);
  void DefaultSize(int32_t& width, int32_t& height) override;
  uint32_t ButtonStyle() override { return BS_AUTOCHECKBOX; }
  // Puts Checked on the control.
  void Place() override;
  // Reads the state into Checked first.
  void Unbind() override;
  // The live control's state while bound, else Checked.
  bool IsChecked();
  bool Checked = false;

 protected:
  ~TDialogCheckBox() override = default;
};

class TCustomDialogEdit : public TDialogItem {
 public:
  explicit TCustomDialogEdit(TDialog* dialog);
  void DefaultSize(int32_t& width, int32_t& height) override;
  uint32_t Style() override;
  uint32_t ExStyle() override { return ClientEdge ? WS_EX_CLIENTEDGE : 0; }
  uint16_t ClassAtom() override { return kEditAtom; }
  // A single-line edit is as tall as its font: it is centred in the item's height.
  void Layout() override;
  // Reads the control's text into Text first.
  void Unbind() override;

  bool Password = false;
  bool MultiLine = false;
  bool ReadOnly = false;
  bool ClientEdge = true;
  bool NoAutoScroll = false;
  bool VerticalScroll = false;

 protected:
  ~TCustomDialogEdit() override = default;
};

class TDialogEdit : public TCustomDialogEdit {
 public:
  using TCustomDialogEdit::TCustomDialogEdit;

 protected:
  ~TDialogEdit() override = default;
};

class TDialogStatic : public TDialogItem {
 public:
  explicit TDialogStatic(TDialog* dialog);
  void DefaultSize(int32_t& width, int32_t& height) override;
  uint16_t ClassAtom() override { return kStaticAtom; }

 protected:
  ~TDialogStatic() override = default;
};

// Placement kinds.
constexpr uint8_t kPlaceCentreWorkArea = 0;
constexpr uint8_t kPlaceCentreOwner = 1;
constexpr uint8_t kPlaceAsCreated = 2;

class TDialog : public TCustomDialogItem {
 public:
  TDialog() = default;
  // Frees the items still listed.
  void Dispose() override;
  // The header and every item, in list order.
  void WriteTemplate(TStream* stream) override;
  // Resizes the form so its client area is Width x Height, then lays out every item.
  void Layout() override;
  // Centres (Placement) in the work area of the owner's monitor (the primary one without an
  // owner) or over the owner, keeps the form on that work area, then places every item.
  void Place() override;
  // Binds the dialog to the form component and every item, in order, to the controls made from
  // the template; then Layout and Place.
  void Bind(TFrameControl* window) override;
  // Reads the items' final state and forgets the controls.
  void Unbind() override;
  // Runs the dialog owned by the owner's form (or none); answers what it ended with: a button's
  // identifier, IDCANCEL when closed or cancelled, 0 when no form could be made.
  int32_t Execute(TFormServices* owner);
  // Ends the dialog with the identifier; descendants handle their own identifiers first.
  virtual void Command(int32_t id);

  // The work area and the owner's rectangle used by Place (tests replace them).
  TFormServices* Owner = nullptr;
  std::vector<TDialogItem*> Items;  // one reference each
  uint8_t Placement = kPlaceCentreWorkArea;
  int32_t Result = 0;
  // The font size written into the template (points, at the screen's DPI).
  int32_t FontSize() const;
  TFormServices* Services() const { return mServices; }

 protected:
  ~TDialog() override = default;

 private:
  friend class TDialogItem;
  TFormServices* mServices = nullptr;
  bool mEnded = false;
};

// value x vertical DPI / 96, rounded; the second form at a given DPI.
int32_t ScaleByDpi(int32_t value);
int32_t ScaleByDpi(int32_t value, int32_t dpi);
// The template font size at a horizontal DPI: 9 at exactly 120, else 8 scaled and rounded.
int32_t DialogFontSize(int32_t dpi);
// The screen's DPI as the dialogs use it (tests replace it; 0 asks the screen).
extern int32_t DialogDpiOverride;
// Called with every dialog once its form stands, laid out and placed, before its modal run (for
// tests and automation: keys posted then reach the dialog).
extern std::function<void(TDialog* dialog)> DialogShownHook;

// A template read back: what a dialog form is made from.
struct TTemplateItem {
  uint32_t Style = 0, ExStyle = 0;
  int16_t X = 0, Y = 0, Cx = 0, Cy = 0;
  uint16_t Id = 0;
  uint16_t Atom = 0;
  std::u16string Text;
};
struct TDialogTemplate {
  uint32_t Style = 0;
  int16_t X = 0, Y = 0, Cx = 0, Cy = 0;
  std::u16string Title;
  uint16_t FontSize = 0;
  std::u16string FontName;
  std::vector<TTemplateItem> Items;
};
// Parses the bytes; false when they are cut short or hold an item class other than the atoms.
bool ReadDialogTemplate(const uint8_t* data, size_t size, TDialogTemplate& result);

}  // namespace slm
