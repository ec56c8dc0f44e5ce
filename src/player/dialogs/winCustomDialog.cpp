/*
 * Runs small modal dialogs by turning a list of item objects into a binary template and building a
 * form from what is read back. Execute drives the sequence: write, parse, create the form, bind,
 * lay out, place, run modally, unbind. Items and controls are matched purely by position, so the
 * item list must not change between writing the template and unbinding. Clicks and the Esc key
 * travel from the form to the dialog's virtual Command, which records the result and closes the
 * form. Item fields hold the state before and after the run, and the controls hold it in between.
 */
#include "player/dialogs/winCustomDialog.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

int32_t DialogDpiOverride = 0;
std::function<void(TDialog* dialog)> DialogShownHook;

namespace {

constexpr uint16_t kEscapeKey = 27;

// Low byte first whatever the machine's own order, as TTemplateReader::U16 expects: 0x1234 is
// stored as 34 12.
void Write16(TStream* stream, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  stream->WriteBuf(bytes, 2);
}

void Write32(TStream* stream, uint32_t value) {
  Write16(stream, static_cast<uint16_t>(value));
  Write16(stream, static_cast<uint16_t>(value >> 16));
}

// The text's UTF-16 units and the terminating 0.
void WriteText(TStream* stream, const std::u16string& text) {
  for (char16_t c : text) Write16(stream, static_cast<uint16_t>(c));
  Write16(stream, 0);
}

// An override replaces both directions. A screen answer of zero or less falls back to 96, so that
// sizes are never scaled down to nothing.
void DpiOfScreen(int32_t& horizontal, int32_t& vertical) {
  if (DialogDpiOverride > 0) {
    horizontal = vertical = DialogDpiOverride;
    return;
  }
  GetScreenDpi(horizontal, vertical);
  if (horizontal <= 0) horizontal = 96;
  if (vertical <= 0) vertical = 96;
}

// Reads the little-endian template fields in sequence and checks the bounds on each. The bytes are
// borrowed and must outlive the reader. After a false the position may lie in the middle of a
// field, so the caller has to give up.
class TTemplateReader {
 public:
  TTemplateReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool U16(uint16_t& v) {
    // Align4 may move the position past the end of the data; this test then fails the next read.
    if (mPos + 2 > mSize) return false;
    v = static_cast<uint16_t>(mData[mPos] | (mData[mPos + 1] << 8));
    mPos += 2;
    return true;
  }
  bool S16(int16_t& v) {
    uint16_t u = 0;
    if (!U16(u)) return false;
    v = static_cast<int16_t>(u);
    return true;
  }
  bool U32(uint32_t& v) {
    uint16_t lo = 0, hi = 0;
    if (!U16(lo) || !U16(hi)) return false;
    v = lo | (uint32_t(hi) << 16);
    return true;
  }
  // Reads up to and including the terminating 0. Data that ends before it gives false, with the
  // units read so far left in text.
  bool Text(std::u16string& text) {
    text.clear();
    for (uint16_t c = 0;;) {
      if (!U16(c)) return false;
      if (c == 0) return true;
      text.push_back(static_cast<char16_t>(c));
    }
  }
  // Counts from the start of the data, just as the writer pads by stream position: 5 moves to 8,
  // while 8 stays.
  void Align4() { mPos = (mPos + 3) & ~size_t(3); }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

// The dialog's form: one control per template item on a panel in the dialog colour; clicks of
// the controls go to their items and, for buttons, to the dialog as commands.
class TTemplateDialogForm : public TFormComponent {
 public:
  TTemplateDialogForm(TFrameControl* host, bool fitToHost, TDialog* dialog) : TFormComponent(host, fitToHost), mDialog(dialog) {}

  // Adds one control per template item, in order, because TDialog::Bind pairs Controls[i] with
  // Items[i]. Skipping an item here would trip its assertion.
  void Build(const TDialogTemplate& source) {
    mPanel = CreateFramePanel(CreateChildFrame(), GetStyles());
    mPanel->SetColor(DialogBackgroundColor(GetStyles() ? GetStyles() : GlobalDefaultStyles()));
    bool cancelItem = false;
    for (const TTemplateItem& item : source.Items) {
      Controls.push_back(MakeControl(item));
      cancelItem = cancelItem || (item.Atom == kButtonAtom && item.Id == IDCANCEL);
    }
    // Esc ends any dialog with IDCANCEL; the button handler does it where a Cancel button exists.
    if (!cancelItem) {
      HostControl()->Events()->AddHandler(kCtlUnhandledKey, this);
      mListening = true;
    }
    AfterResize();
  }

  void Dispose() override {
    // The handler was added only when there was no Cancel button; mListening remembers that, and
    // the handler is taken off before the base class disposes of the form.
    if (mListening) HostControl()->Events()->RemoveHandler(kCtlUnhandledKey, this);
    mListening = false;
    TFormComponent::Dispose();
  }

  void AfterResize() override {
    // The panel is null until Build has run.
    if (mPanel != nullptr) mPanel->SetBounds(TRect{0, 0, Width(), Height()});
    TFormComponent::AfterResize();
  }

  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    if (code == kCtlUnhandledKey && mDialog != nullptr && param != nullptr) {
      const auto* key = static_cast<TKeyboardData*>(param);
      // Reacts to the key going down only, so its release does not send a second command.
      if (key->Kind == kKeyRecordDown && key->Key == kEscapeKey) mDialog->Command(IDCANCEL);
    }
    if (code == kCtlClick && mDialog != nullptr) {
      for (TDialogItem* item : mDialog->Items) {
        if (item->Window == nullptr || item->Window != sender) continue;
        item->Click();
        // OnClick runs first, then the command. Check boxes carry the button atom too, and it is
        // their Id of 0 that keeps a click on them from ending the dialog; a check box given
        // another Id would act as a command.
        if (item->ClassAtom() == kButtonAtom && item->Id != 0) mDialog->Command(item->Id);
        break;
      }
    }
    TFormComponent::HandleEvent(sender, code, param);
  }

  std::vector<TFrameControl*> Controls;

 protected:
  ~TTemplateDialogForm() override = default;

 private:
  // The template's position and size are not used here; the bounds come later from
  // TDialogItem::Layout.
  TFrameControl* MakeControl(const TTemplateItem& item) {
    TDrawFrame* frame = mPanel->CreateChildFrame();
    TControlStyles* styles = GetStyles();
    switch (item.Atom) {
      case kButtonAtom:
        // The low four bits hold the kind of button. A check box style of 0x50010003 leaves 3
        // here, which is BS_AUTOCHECKBOX, and a default push button leaves 1.
        if ((item.Style & 0xF) == BS_AUTOCHECKBOX) {
          TFrameCheckBox* box = _AllocFrameCheckBox(frame, styles);
          box->SetAutoSize(false);
          box->CaptionControl()->SetCaption(item.Text);
          box->Events()->AddHandler(kCtlClick, this);
          return box;
        } else {
          TFrameButton* button = AllocFrameButton(frame, styles);
          button->SetWidthFlags(0);
          button->SetHeightFlags(0);
          button->Caption()->SetCaption(item.Text);
          if ((item.Style & 0xF) == BS_DEFPUSHBUTTON) button->SetDefault(true);
          if (item.Id == IDCANCEL) button->SetCancel(true);
          button->Events()->AddHandler(kCtlClick, this);
          return button;
        }
      case kEditAtom: {
        TFrameEditText* edit = CreateFrameEditText(frame, styles);
        edit->SetText(item.Text);
        if (item.Style & ES_PASSWORD) edit->SetPasswordChar(u'\u25CF');
        if (item.Style & ES_READONLY) edit->SetReadOnly(true);
        // The field stands out from the dialog as an edit box does.
        if (item.ExStyle & WS_EX_CLIENTEDGE) {
          const TControlStyles* s = styles != nullptr ? styles : GlobalDefaultStyles();
          edit->SetBackgroundFill(true, s->WindowColor);
        }
        return edit;
      }
      // Static texts end up here, since ReadDialogTemplate has already rejected atoms other than
      // button, edit and static.
      default: {
        TFrameCaption* caption = CreateFrameCaption(frame);
        caption->SetCaption(item.Text);
        return caption;
      }
    }
  }

  TDialog* mDialog;
  TFramePanel* mPanel = nullptr;
  bool mListening = false;
};

}  // namespace

// Halves round away from zero: 1 at 144 DPI is 1.5 and gives 2, and -1 gives -2.
int32_t ScaleByDpi(int32_t value, int32_t dpi) {
  return static_cast<int32_t>(std::lround(static_cast<double>(value) * dpi / 96.0));
}

// Widths and left edges use the vertical DPI as well, so a dialog keeps its proportions.
int32_t ScaleByDpi(int32_t value) {
  int32_t horizontal = 96, vertical = 96;
  DpiOfScreen(horizontal, vertical);
  return ScaleByDpi(value, vertical);
}

// Plain scaling would give 10 at 120 DPI, hence the special case. At 96 the size is 8 and at 144
// it is 12.
int32_t DialogFontSize(int32_t dpi) { return dpi == 120 ? 9 : ScaleByDpi(8, dpi); }

// Must read the fields in exactly the order in which TDialog::WriteTemplate and
// TDialogItem::WriteTemplate write them. Menu and window class are taken as single words, which
// fits the zeros written there. When it returns false, result may be partly filled and should not
// be used.
bool ReadDialogTemplate(const uint8_t* data, size_t size, TDialogTemplate& result) {
  TTemplateReader r(data, size);
  uint32_t exStyle = 0;
  uint16_t count = 0, menu = 0, windowClass = 0;
  if (!r.U32(result.Style) || !r.U32(exStyle) || !r.U16(count) || !r.S16(result.X) || !r.S16(result.Y) ||
      !r.S16(result.Cx) || !r.S16(result.Cy) || !r.U16(menu) || !r.U16(windowClass) || !r.Text(result.Title) ||
      !r.U16(result.FontSize) || !r.Text(result.FontName))
    return false;
  result.Items.clear();
  for (uint16_t i = 0; i < count; ++i) {
    TTemplateItem item;
    uint16_t marker = 0, creation = 0;
    // Each item starts on a multiple of four bytes, which the writer ensures with zero bytes.
    r.Align4();
    // The marker 0xFFFF says that a class atom follows instead of a class name; a template that
    // names its classes is refused.
    if (!r.U32(item.Style) || !r.U32(item.ExStyle) || !r.S16(item.X) || !r.S16(item.Y) || !r.S16(item.Cx) ||
        !r.S16(item.Cy) || !r.U16(item.Id) || !r.U16(marker) || marker != 0xFFFF || !r.U16(item.Atom) ||
        !r.Text(item.Text) || !r.U16(creation))
      return false;
    if (item.Atom != kButtonAtom && item.Atom != kEditAtom && item.Atom != kStaticAtom) return false;
    result.Items.push_back(std::move(item));
  }
  return true;
}

// --- items ------------------------------------------------------------------------------------------

void TCustomDialogItem::Bind(TFrameControl* window) { Window = window; }
void TCustomDialogItem::Unbind() { Window = nullptr; }

void TCustomDialogItem::Click() {
  if (OnClick) OnClick(this);
}

// Joining the list here means that the order of construction decides the template order, the
// control order and which item gets the first focus.
TDialogItem::TDialogItem(TDialog* dialog) : Dialog(dialog) {
  SLM_ASSERT(dialog != nullptr, "Assertion failure (winCustomDialog)");
  dialog->Items.push_back(this);
}

// Not called from the TDialogItem constructor, because DefaultSize is still pure virtual there. A
// subclass constructor reaches its own version.
void TDialogItem::TakeDefaultSize() { DefaultSize(Width, Height); }

void TDialogItem::Dispose() {
  // Skipped when the dialog itself is being disposed, as it clears this pointer before it frees
  // the item.
  if (Dialog != nullptr) {
    auto& items = Dialog->Items;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    Dialog = nullptr;
  }
  TCustomDialogItem::Dispose();
}

uint32_t TDialogItem::Style() { return WS_CHILD | WS_VISIBLE | (TabStop ? WS_TABSTOP : 0); }

void TDialogItem::WriteTemplate(TStream* stream) {
  while (stream->GetPosition() % 4 != 0) stream->WriteBuf("\0", 1);
  Write32(stream, Style());
  Write32(stream, ExStyle());
  // Only the low 16 bits are kept. Small negative values survive: -5 is written as 0xFFFB and S16
  // reads it back as -5.
  for (int32_t v : {Left, Top, Width, Height}) Write16(stream, static_cast<uint16_t>(v));
  Write16(stream, Id);
  Write16(stream, 0xFFFF);
  Write16(stream, ClassAtom());
  WriteText(stream, Text);
  // The size of the item's creation data, of which there is none.
  Write16(stream, 0);
}

void TDialogItem::Layout() {
  SLM_ASSERT(Window != nullptr, "Assertion failure (winCustomDialog)");
  // Uses the item's own fields, not the 16-bit copies that went through the template.
  Window->SetBounds(TRect{Left, Top, Left + Width, Top + Height});
}

TDialogCustomButton::TDialogCustomButton(TDialog* dialog) : TDialogItem(dialog) { TabStop = true; }

TDialogButton::TDialogButton(TDialog* dialog) : TDialogCustomButton(dialog) { TakeDefaultSize(); }
void TDialogButton::DefaultSize(int32_t& width, int32_t& height) {
  width = 50;
  height = 14;
}

TDialogCheckBox::TDialogCheckBox(TDialog* dialog) : TDialogCustomButton(dialog) { TakeDefaultSize(); }
void TDialogCheckBox::DefaultSize(int32_t& width, int32_t& height) {
  width = 50;
  height = 8;
}

void TDialogCheckBox::Place() {
  // The cast also gives null for an unbound item, so nothing happens then.
  if (auto* box = dynamic_cast<TFrameCheckBox*>(Window)) box->SetChecked(Checked);
}

void TDialogCheckBox::Unbind() {
  // Has to come before the base call, which clears Window and with it the way to the control's
  // state.
  Checked = IsChecked();
  TDialogCustomButton::Unbind();
}

bool TDialogCheckBox::IsChecked() {
  if (auto* box = dynamic_cast<TFrameCheckBox*>(Window)) Checked = box->IsChecked();
  return Checked;
}

TCustomDialogEdit::TCustomDialogEdit(TDialog* dialog) : TDialogItem(dialog) {
  TabStop = true;
  TakeDefaultSize();
}

void TCustomDialogEdit::DefaultSize(int32_t& width, int32_t& height) {
  width = 50;
  height = 12;
}

uint32_t TCustomDialogEdit::Style() {
  uint32_t style = TDialogItem::Style() | WS_CLIPSIBLINGS | WS_BORDER | ES_AUTOVSCROLL;
  if (Password) style |= ES_PASSWORD;
  if (MultiLine) style |= ES_MULTILINE;
  if (ReadOnly) style |= ES_READONLY;
  if (VerticalScroll) style |= WS_VSCROLL;
  if (!NoAutoScroll) style |= ES_AUTOHSCROLL;
  return style;
}

void TCustomDialogEdit::Layout() {
  TDialogItem::Layout();
  // The control may settle on less height than it was given. With an item 26 high and a control of
  // 20, the control moves down by 3.
  const int32_t height = Window->Height();
  if (height < Height) Window->SetBounds(TRect{Left, Top + (Height - height) / 2, Left + Width, Top + (Height - height) / 2 + height});
}

void TCustomDialogEdit::Unbind() {
  // Fetches the typed text while Window still points to the control; this is what makes Text
  // readable after Execute.
  if (auto* edit = dynamic_cast<TFrameEditText*>(Window)) Text = edit->GetText();
  TDialogItem::Unbind();
}

TDialogStatic::TDialogStatic(TDialog* dialog) : TDialogItem(dialog) { TakeDefaultSize(); }
void TDialogStatic::DefaultSize(int32_t& width, int32_t& height) {
  width = 50;
  height = 8;
}

// --- the dialog ---------------------------------------------------------------------------------------

void TDialog::Dispose() {
  // Each item leaves the list as it goes.
  while (!Items.empty()) {
    TDialogItem* item = Items.back();
    // Taken off the list and detached before Free, so that the item's own Dispose does not search
    // the list again.
    Items.pop_back();
    item->Dialog = nullptr;
    item->Free();
  }
  TCustomDialogItem::Dispose();
}

int32_t TDialog::FontSize() const {
  int32_t horizontal = 96, vertical = 96;
  DpiOfScreen(horizontal, vertical);
  // The font goes by the horizontal DPI, while ScaleByDpi goes by the vertical one.
  return DialogFontSize(horizontal);
}

void TDialog::WriteTemplate(TStream* stream) {
  Write32(stream, kDialogTemplateStyle);
  Write32(stream, 0);
  // The reader loops by this count, so it must equal the number of items written below.
  Write16(stream, static_cast<uint16_t>(Items.size()));
  for (int32_t v : {Left, Top, Width, Height}) Write16(stream, static_cast<uint16_t>(v));
  // Two zero words: no menu and the default window class.
  Write16(stream, 0);
  Write16(stream, 0);
  WriteText(stream, Text);
  Write16(stream, static_cast<uint16_t>(FontSize()));
  WriteText(stream, IsWin2000OrLater() ? u"MS Shell Dlg 2" : u"MS Shell Dlg");
  for (TDialogItem* item : Items) item->WriteTemplate(stream);
}

void TDialog::Bind(TFrameControl* window) {
  TCustomDialogItem::Bind(window);
  auto* form = dynamic_cast<TTemplateDialogForm*>(window);
  // The pairing below is by index, so the form must have exactly one control for each item.
  SLM_ASSERT(form != nullptr && form->Controls.size() == Items.size(), "Assertion failure (winCustomDialog)");
  for (size_t i = 0; i < Items.size(); ++i) Items[i]->Bind(form->Controls[i]);
  // Layout comes first because Place centres the form by the size it then has.
  Layout();
  Place();
}

void TDialog::Unbind() {
  // Items read their controls' final state here, so the form must still exist.
  for (TDialogItem* item : Items) item->Unbind();
  TCustomDialogItem::Unbind();
}

void TDialog::Layout() {
  if (mServices != nullptr) {
    // A form not shown yet may not know its client size: give it the size first, then correct
    // by the frame it turns out to have.
    TRect bounds;
    mServices->GetBounds(bounds);
    mServices->SetBounds(TRect{bounds.Left, bounds.Top, bounds.Left + Width, bounds.Top + Height});
    TRootControl* root = mServices->RootControl();
    if (root != nullptr && root->Width() > 0 && root->Height() > 0) mServices->SetClientSize(Width, Height);
  }
  for (TDialogItem* item : Items) item->Layout();
}

void TDialog::Place() {
  if (Placement == kPlaceAsCreated) return;
  if (mServices != nullptr) {
    TRect bounds;
    mServices->GetBounds(bounds);
    const int32_t width = bounds.Right - bounds.Left, height = bounds.Bottom - bounds.Top;
    TRect ownerBounds;
    SafeGetBounds(Owner, ownerBounds);
    // The work area of the owner's monitor: a show on a second monitor asks there.
    const TRect area = Owner != nullptr ? WorkAreaOf(ownerBounds) : PrimaryWorkArea();
    // Centred by the area's own origin, which matters on a second monitor: for an area from 1920
    // to 3840 and a width of 400, x is 1920 + 760 = 2680.
    int32_t x = area.Left + (area.Right - area.Left - width) / 2;
    int32_t y = area.Top + (area.Bottom - area.Top - height) / 2;
    TRootControl* ownerRoot = Owner != nullptr ? Owner->RootControl() : nullptr;
    // If the owner has no size yet, the centre of the work area stands.
    if (Placement == kPlaceCentreOwner && ownerRoot != nullptr && ownerRoot->Width() > 0 && ownerRoot->Height() > 0) {
      x = ownerBounds.Left + (ownerRoot->Width() - width) / 2;
      y = ownerBounds.Top + (ownerRoot->Height() - height) / 2;
    }
    // Kept on the work area, its top-left corner first.
    x = std::max(area.Left, std::min(x, area.Right - width));
    // The lower bound is applied last and so wins for a dialog larger than the area: with an area
    // from 0 to 1040 and a height of 1200, the minimum is at most -160 and y becomes 0.
    y = std::max(area.Top, std::min(y, area.Bottom - height));
    mServices->MoveTo(x, y);
  }
  for (TDialogItem* item : Items) item->Place();
}

void TDialog::Command(int32_t id) {
  Result = id;
  // Tells Execute that the result was chosen; closing the form in another way leaves this false.
  mEnded = true;
  if (mServices != nullptr) mServices->CloseForm(id == IDOK);
}

int32_t TDialog::Execute(TFormServices* owner) {
  TRef<TDialogStream> stream = MakeRef<TDialogStream>();
  WriteTemplate(stream.Get());
  TDialogTemplate source;
  if (!ReadDialogTemplate(stream->Memory(), static_cast<size_t>(stream->GetSize()), source)) return 0;
  TFormServices* made = nullptr;
  TObject* component = AllocHostForm(
      made,
      [this, &source](TRootControl* root, TFormServices*) -> TObject* {
        auto* form = CreateFormComponent<TTemplateDialogForm>(root, true, false, this);
        form->Build(source);
        return form;
      },
      kHostDialog);
  // Taken over before the check, so a form that was made without its component is still released
  // on the early return.
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  if (!services || component == nullptr) return 0;
  Owner = owner;
  // Set before Bind, since Layout and Place reach the form through it.
  mServices = services.Get();
  // Clears what an earlier run left, so the same dialog can be executed again.
  Result = 0;
  mEnded = false;
  services->SetCaption(Text);
  Bind(static_cast<TTemplateDialogForm*>(component));
  // The first item that takes the tab key has the focus, as in any dialog.
  for (TDialogItem* item : Items)
    if (item->TabStop && item->Window != nullptr) {
      item->Window->SetFocus();
      break;
    }
  if (DialogShownHook) DialogShownHook(this);
  services->ShowModal(owner);
  // Done while services still holds the form, because the items read their controls here. The
  // plain pointer is dropped below before that reference goes.
  Unbind();
  if (!mEnded) Result = IDCANCEL;
  mServices = nullptr;
  return Result;
}

}  // namespace slm
