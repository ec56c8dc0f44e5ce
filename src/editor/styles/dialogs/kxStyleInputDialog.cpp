/*
 * Builds a small modal form around one text edit and sizes the window from its content. The
 * content height comes from the input panel and the button helper, so a new prompt goes through
 * FitClientSize, which resizes the client area and lays out again. The button helper turns a click
 * into ModalResult, which ends up as the answer of Execute. The layout and sizing methods can be
 * called while the form is half built or already disposed, so they test the child pointers first.
 */
#include "editor/styles/dialogs/kxStyleInputDialog.h"

#include <algorithm>
#include <cmath>

#include "editor/controls/colours/kvFrameColorHelper.h"
#include "editor/controls/forms/ExplorerTreeMac.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace {

// Design pixels.
constexpr int32_t kClientWidth = 320;
constexpr int32_t kMargin = 10;

}  // namespace

// --- input panel ---------------------------------------------------------------------------------

TFrameInputPanel::TFrameInputPanel(TDrawFrame* frame) : TFrameControl(frame) {
  Caption = CreateFrameCaption(CreateChildFrame());
  Caption->Name = "Prompt";
  Edit = CreateFrameEdit(CreateChildFrame(), nullptr);
  Edit->Name = "Edit";
}

// At a scale of 1 the margin is 10, so the panel asks for the two heights plus 20 plus 2, the last
// being a fifth of the margin, rounded.
int32_t TFrameInputPanel::GetContentHeight() {
  const int32_t margin = Scale(kMargin);
  return Caption->GetPreferredHeight(0) + Edit->Height() + 2 * margin + static_cast<int32_t>(std::lround(0.2 * margin));
}

void TFrameInputPanel::SetPrompt(const std::u16string& text) {
  Caption->SetCaption(text);
  Layout();
}

void TFrameInputPanel::AfterResize() {
  Layout();
  TFrameControl::AfterResize();
}

// For a panel 320 wide with a margin of 10 the edit gets 300; a caption of 120 keeps its 120, one
// of 500 is held to 300 and takes the height it needs at that width. The edit keeps its own
// height.
void TFrameInputPanel::Layout() {
  const int32_t margin = Scale(kMargin);
  const int32_t editWidth = std::max(0, Width() - 2 * margin);
  const int32_t captionWidth = std::min(Caption->GetPreferredWidth(), editWidth);
  const int32_t captionHeight = Caption->GetPreferredHeight(captionWidth);
  Caption->SetBounds(TRect{margin, margin, margin + captionWidth, margin + captionHeight});
  const int32_t top = margin + captionHeight + margin;
  Edit->SetBounds(TRect{margin, top, margin + editWidth, top + Edit->Height()});
}

// --- the dialog ------------------------------------------------------------------------------------

TStyleInputDialog::TStyleInputDialog() : TClassicDialog("StyleInputDialog") {
  SetCaption(u"StyleInputDialog");
  SetBorderStyle(kFormBorderDialog);
  SetBorderIcons(kIconSystemMenu);
  TRootControl* root = RootControl();
  Box = CreateFramePanel(root->CreateChildFrame(), nullptr);
  Box->Name = "Box";
  TControlStyles* styles = Box->GetStyles();
  Box->SetColor(styles->FaceColor);
  ButtonPanel = CreateFramePanel(Box->CreateChildFrame(), nullptr);
  ButtonPanel->Name = "ButtonPanel";
  ButtonPanel->SetColor(styles->FaceColor);
  Buttons = New<TModalFormHelper>(ButtonPanel, kModalOkButton | kModalCancelButton);
  // TextLookup is read at the time of the call, so it may be set after construction; without it
  // the text passed in stays as it is.
  Buttons->OnTranslate = [this](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    if (TextLookup) TextLookup(key, def, text);
  };
  Buttons->OnResult = [this](TModalFormHelper*, int32_t result) {
    ModalResult = result == kModalResultOk ? mrOk : mrCancel;
  };
  InputPanel = New<TFrameInputPanel>(Box->CreateChildFrame());
  InputPanel->Name = "InputPanel";
  FitClientSize();
}

void TStyleInputDialog::Dispose() {
  // The helper is the buttons' listener: it goes before the controls it listens to.
  if (Buttons) {
    Buttons->Free();
    Buttons = nullptr;
  }
  // Cleared before the base is disposed: Layout, AdjustBounds and FireFormEvent test these
  // pointers and so leave the controls alone if the base calls them on its way down.
  Box = ButtonPanel = nullptr;
  InputPanel = nullptr;
  TClassicDialog::Dispose();
}

// At 144 dpi the scale is 1.5 and the width 480. A dpi of zero or less counts as a scale of 1.
TPoint TStyleInputDialog::WantedClientSize() {
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  const double scale = dpiX > 0 ? dpiX / 96.0 : 1.0;
  const int32_t width = static_cast<int32_t>(std::lround(kClientWidth * scale));
  return TPoint{width, InputPanel->GetContentHeight() + Buttons->GetButtonsHeight()};
}

void TStyleInputDialog::FitClientSize() {
  SetClientSize(WantedClientSize());
  Layout();
}

void TStyleInputDialog::AdjustBounds(TRect& rect) {
  TClassicDialog::AdjustBounds(rect);
  // The form can be given bounds before the constructor has made the panel and the helper; there
  // is no content to measure then.
  if (!InputPanel || !Buttons) return;
  const TPoint wanted = WantedClientSize();
  TPoint frame;
  if (Controller()) Controller()->GetNonClientSize(frame);
  // The wanted size is a client size, while the rectangle is the whole window, so the frame is
  // added. The left and top edges stay; the window grows to the right and down.
  rect.Right = std::max(rect.Right, rect.Left + wanted.X + frame.X);
  rect.Bottom = std::max(rect.Bottom, rect.Top + wanted.Y + frame.Y);
}

void TStyleInputDialog::Resized() {
  TClassicDialog::Resized();
  Layout();
}

void TStyleInputDialog::Layout() {
  TRootControl* root = RootControl();
  if (!root || !Box) return;
  const int32_t w = root->Width(), h = root->Height();
  Box->SetBounds(TRect{0, 0, w, h});
  // The bar is cut to the window's height, so the input panel above it gets a height of zero at
  // the least, not a negative one.
  const int32_t bar = std::min(h, Buttons->GetButtonsHeight());
  ButtonPanel->SetBounds(TRect{0, h - bar, w, h});
  InputPanel->SetBounds(TRect{0, 0, w, h - bar});
}

void TStyleInputDialog::FireFormEvent(uint8_t kind) {
  TClassicDialog::FireFormEvent(kind);
  if (kind == kFormActive && InputPanel) {
    InputPanel->Edit->TextControl()->SetFocus();
    InputPanel->Edit->TextControl()->SelectAll();
  }
}

void TStyleInputDialog::SetButtons(const std::u16string& okCaption, const std::u16string& cancelCaption) {
  if (Buttons->OkButton) Buttons->OkButton->Caption()->SetCaption(okCaption);
  if (Buttons->CancelButton) Buttons->CancelButton->Caption()->SetCaption(cancelCaption);
  Buttons->Layout();
}

void TStyleInputDialog::SetPrompt(const std::u16string& text) {
  InputPanel->SetPrompt(text);
  FitClientSize();
}

void TStyleInputDialog::SetText(const std::u16string& text) {
  InputPanel->Edit->SetText(text);
  // The panel places the edit by the edit's own height, so it is laid out again after the text
  // changes.
  InputPanel->Layout();
}

std::u16string TStyleInputDialog::GetText() const { return InputPanel->Edit->GetText(); }

int32_t TStyleInputDialog::Execute(TKvForm* owner) {
  // Clears the answer of an earlier run before the form is shown again.
  ModalResult = mrNone;
  InputPanel->Edit->TextControl()->SetFocus();
  InputPanel->Edit->TextControl()->SelectAll();
  const int32_t result = owner ? ShowModalFor(owner) : ShowModal();
  // Whatever else ends the run counts as Cancel, so callers have two answers to handle.
  return result == mrOk ? mrOk : mrCancel;
}

}  // namespace slm
