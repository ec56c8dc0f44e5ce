/*
 * Supplies the shared parts of the message boxes and runs them modally. RunMessageBoxForm makes
 * the host form, calls build to place icon, text, check box and buttons, and shows the result.
 * Within build, Finish comes last because it measures the added buttons and sets the final size. A
 * click travels through HandleEvent, which stores the button's index in Pressed and closes the
 * host; that index becomes the answer. The close query reads NoCancel and Pressed to decide
 * whether the box may go.
 */
#include "editor/controls/dialogs/MessageBoxForm.h"

#include <algorithm>

#include "document/options/SlmDialogHosts.h"
#include "editor/controls/graphics/FastResize.h"
#include "foundation/desktop/winExtCommon.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/vclMessageBox.h"

namespace slm {

namespace {

constexpr TArgbColor kWhite = 0xFFFFFFFFu;

// The pieces between line breaks (CR LF, CR or LF).
std::vector<std::u16string> TextParagraphs(const std::u16string& text) {
  // Starting with one piece makes empty text yield one empty paragraph. Two breaks in a row keep
  // the blank line between them: "a", CR LF, LF, "b" gives "a", "" and "b".
  std::vector<std::u16string> pieces(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  return pieces;
}

}  // namespace

void TMessageBoxForm::Dispose() {
  // These pointers are borrowed from the frame tree, so they are dropped, not freed, before the
  // base class disposes of the form.
  mIcon = nullptr;
  mCheck = nullptr;
  mLines.clear();
  mButtons.clear();
  TFrameDialogForm::Dispose();
}

void TMessageBoxForm::CreateContent() {
  TFrameDialogForm::CreateContent();
  ClientPanel()->SetColor(kWhite);
  ButtonsPanel()->SetColor(GetStyles()->FaceColor);
  mIcon = CreateFrameImage(ClientPanel()->CreateChildFrame());
  // The image takes no room until SetIcon gives it bounds.
  mIcon->SetSize(0, 0);
}

void TMessageBoxForm::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameDialogForm::HandleEvent(sender, code, param);
  if (code != kCtlClick) return;
  // The search by sender turns the click into an index; clicks from other controls, such as the
  // check box, end here.
  const auto found = std::find(mButtons.begin(), mButtons.end(), sender);
  if (found == mButtons.end()) return;
  // Pressed must be set before CloseForm, because the close query refuses a NoCancel box while
  // Pressed is negative.
  Pressed = static_cast<int32_t>(found - mButtons.begin());
  if (Services()) Services()->CloseForm(true);
}

TRect TMessageBoxForm::SetIcon(TDlgIconType kind, int32_t x, int32_t y) {
  const TDialogIcon icon = GetDialogIconImage(kind);
  if (!icon.Image) return TRect{x, y, x, y};
  // Drawn at 32 x 32 over the client's white and resampled to the screen's size, as the system's
  // boxes show theirs.
  TRef<TFastDIB> dib = TRef<TFastDIB>::Adopt(IconToDIB(icon.Image.Get(), 0xFFFFFF));
  TDibBitmap* bitmap = dib->CreateBitmap(true);
  dib.Detach();  // the bitmap owns the DIB now
  TImage* image = ImageFromBitmap ? ImageFromBitmap(bitmap, true, u"icon") : nullptr;
  if (!image) {
    // No image took over the bitmap, so it is released here, and the DIB it owns goes with it.
    bitmap->Release();
    return TRect{x, y, x, y};
  }
  mIcon->SetImage(image, true, kImageSizeToImage, 255);
  mIcon->SetBounds(TRect{x, y, x + image->Width(), y + image->Height()});
  return TRect{x, y, x + image->Width(), y + image->Height()};
}

TRect TMessageBoxForm::SetText(const std::u16string& text, int32_t left, int32_t top, int32_t wrapWidth) {
  // A second call replaces the text, so the earlier lines are freed first.
  for (TFrameCaption* line : mLines) line->Free();
  mLines.clear();
  // A hidden caption measures the candidate pieces, so wrapping uses the same kind of control that
  // later shows them.
  TFrameCaption* measure = CreateFrameCaption(ClientPanel()->CreateChildFrame());
  measure->SetVisible(false);
  const auto width = [measure](const std::u16string& piece) {
    measure->SetCaption(piece);
    return measure->GetPreferredWidth();
  };
  int32_t y = top;
  for (const std::u16string& paragraph : TextParagraphs(text))
    for (const std::u16string& piece : WrapTextLine(paragraph, wrapWidth, wrapWidth, width)) {
      TFrameCaption* line = CreateFrameCaption(ClientPanel()->CreateChildFrame());
      line->Alignment = kCaptionAlignLeft;
      line->SetCaption(piece);
      // Each line's own height advances y, so the lines stack without gaps and the final y is the
      // label's bottom.
      const int32_t height = line->GetPreferredHeight(wrapWidth);
      line->SetBounds(TRect{left, y, left + wrapWidth, y + height});
      y += height;
      mLines.push_back(line);
    }
  measure->Free();
  // The width answered is the wrap width even for short text, and callers that size the box from
  // label.Right get a box at least that wide.
  return TRect{left, top, left + wrapWidth, y};
}

void TMessageBoxForm::MoveText(int32_t top) {
  if (mLines.empty()) return;
  int32_t y = top;
  for (TFrameCaption* line : mLines) {
    // Only the vertical position changes; restacking by height keeps the lines in order and the
    // left edge as SetText placed it.
    TPoint at;
    line->GetPosition(at);
    line->SetPosition(at.X, y);
    y += line->Height();
  }
}

int32_t TMessageBoxForm::TextWidth(const std::u16string& text) {
  TFrameCaption* measure = CreateFrameCaption(ButtonsPanel()->CreateChildFrame());
  std::u16string shown;
  // Ampersands mark access keys and are not drawn as such, so they must not add to the measured
  // width: "&Yes" is measured as "Yes".
  StripAmpersands(text, shown);
  measure->SetCaption(shown);
  const int32_t width = measure->GetPreferredWidth();
  measure->Free();
  return width;
}

TRect TMessageBoxForm::SetCheckBox(const std::u16string& caption, bool checked, int32_t left, int32_t top,
                                   int32_t width) {
  // The check box is made once; later calls update its caption, state and bounds.
  if (!mCheck) mCheck = _AllocFrameCheckBox(ClientPanel()->CreateChildFrame(), GetStyles());
  mCheck->SetAutoSize(false);
  mCheck->CaptionControl()->SetCaption(caption);
  mCheck->SetChecked(checked);
  // The height is the preferred one for this width, but never less than 17 scaled pixels.
  const int32_t height = std::max(mCheck->GetPreferredHeight(width), Scale(17));
  mCheck->SetBounds(TRect{left, top, left + width, top + height});
  // The control may keep a height of its own.
  TRect bounds;
  mCheck->GetBoundsRect(bounds);
  return bounds;
}

TFrameButton* TMessageBoxForm::AddBoxButton(const std::u16string& caption, int32_t width, int32_t height) {
  TFrameButton* button =
      ButtonsPanel()->AddButton(caption, "mbox" + std::to_string(mButtons.size()), this);
  button->SetWidthFlags(0);
  button->SetHeightFlags(0);
  button->SetSize(width, height);
  // The position in mButtons is the index later stored in Pressed, so buttons must be added in the
  // order the caller numbers them.
  mButtons.push_back(button);
  return button;
}

TFrameButton* TMessageBoxForm::GetButton(int32_t index) const {
  if (index < 0 || index >= ButtonCount()) return nullptr;
  return mButtons[static_cast<size_t>(index)];
}

void TMessageBoxForm::Finish(int32_t clientWidth, int32_t rowTop, int32_t rowHeight, int32_t rightMargin,
                             int32_t gap) {
  TButtonsPanel* row = ButtonsPanel();
  int32_t tallest = 0;
  for (TFrameButton* button : mButtons) tallest = std::max(tallest, button->Height());
  row->MarginRight = rightMargin;
  row->MarginLeft = 0;
  row->Spacing = gap;
  // The tallest button is centred in the row, with an odd pixel going below it: a 50-pixel row and
  // a 27-pixel button give margins of 11 and 12.
  row->MarginTop = (rowHeight - tallest) / 2;
  row->MarginBottom = rowHeight - tallest - row->MarginTop;
  SetSize(clientWidth, rowTop + rowHeight);
  // The form gets its size first, then the panels are laid out, and the buttons are placed after
  // that with the margins set above.
  TFrameDialogForm::Layout();
  row->LayoutButtons();
  SetDialogClientSize(this, Services(), clientWidth, rowTop + rowHeight);
}

int32_t RunMessageBoxForm(TFormServices* owner, const std::u16string& caption,
                          const std::function<void(TMessageBoxForm* box)>& build,
                          const std::function<void(TMessageBoxForm* box)>& afterClose) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TMessageBoxForm>(root, false, true);
      },
      kHostDialog);
  // Adopting the reference at once releases the host on each way out, including the early return
  // below.
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* box = static_cast<TMessageBoxForm*>(object);
  if (!box || !services) return -1;
  services->SetCaption(caption);
  build(box);
  // A box with NoCancel set closes once Pressed holds an index; without NoCancel it may close at
  // any time, leaving Pressed at -1.
  services->OnCloseQuery = [box](TFormServices*) { return !box->NoCancel || box->Pressed >= 0; };
  // Centring follows build because the box has its final size after Finish.
  services->CenterOn(PrimaryWorkArea());
  box->Pressed = -1;
  // The box lives until its host form is gone.
  TRef<TMessageBoxForm> keep = TRef<TMessageBoxForm>::Share(box);
  ShowBoxModal(services.Get(), owner);
  // The reference held in keep lets this callback still read the controls' state, such as the tick
  // of the check box.
  if (afterClose) afterClose(box);
  return box->Pressed;
}

int32_t MessageBoxScreenWidth() { return platform::GetSystemMetrics(platform::SM_CXSCREEN); }

}  // namespace slm
