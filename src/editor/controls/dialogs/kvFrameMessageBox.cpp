/*
 * Builds a message box from captions, an icon and buttons, and reports which button ended it.
 * FrameMessageDlg creates the host form, adds icon, buttons and text, centres the form and runs it
 * modally. Each addition calls Layout, which recomputes all positions and sizes the box and its
 * host to the content. A click reaches HandleEvent, which stores the button's index before closing
 * the form, and FrameMessageDlg reads that index while the box is still alive.
 */
#include "editor/controls/dialogs/kvFrameMessageBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/options/SlmDialogHosts.h"
#include "foundation/core/kxExceptions.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/lists/kvIconUtils.h"

namespace slm {

namespace {

// Every ampersand is dropped, doubled ones too, so "A && B" keeps none.
std::u16string WithoutAmpersands(std::u16string text) {
  std::erase(text, u'&');
  return text;
}

// The box's names for its buttons, so that the dialog's own OK and Cancel names never match.
std::string BoxButtonName(size_t index) { return "mbox" + std::to_string(index); }

}  // namespace

TDialogIcon GetDialogIconImage(TDlgIconType kind) {
  TDialogIcon icon;
  if (kind == kDlgIconNone) return icon;
  // The check also guards the table index below, where kind 1 reads entry 0 and kind 4 reads entry
  // 3.
  SLM_ASSERT(kind <= kDlgIconInformation, "Unknown TDlgIconType");
  TIconImageInfo info;
  LoadDialogIcon(kDefaultIconLocations[kind - 1], 0, 0, info);
  icon.Image = TRef<TImage>::Adopt(info.Image);
  icon.Width = info.Width;
  icon.Height = info.Height;
  return icon;
}

// The vectors and the icon pointer refer to controls owned by the frame tree. With mIcon null, a
// late Layout call returns at once.
void TFrameMessageBox::Dispose() {
  mButtons.clear();
  mLines.clear();
  mIcon = nullptr;
  TFrameDialogForm::Dispose();
}

void TFrameMessageBox::CreateContent() {
  TFrameDialogForm::CreateContent();
  ButtonsPanel()->SetColor(GetStyles()->FaceColor);
  mIcon = CreateFrameImage(ClientPanel()->CreateChildFrame());
  // A zero width is how Layout recognises a box without an icon, so text then starts at the plain
  // left margin.
  mIcon->SetSize(0, 0);
  HostControl()->Events()->AddHandler(kCtlAfterResize, this);
}

void TFrameMessageBox::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameDialogForm::HandleEvent(sender, code, param);
  if (code == kCtlAfterResize && sender == HostControl()) {
    Layout();
  } else if (code == kCtlClick) {
    // Clicks from controls that are not in mButtons are ignored here. The position in the vector
    // is the answer, so buttons must be added in the order of the caller's indices.
    const auto found = std::find(mButtons.begin(), mButtons.end(), sender);
    if (found == mButtons.end()) return;
    // The index is stored before CloseForm, because closing ends the modal run after which it is
    // read.
    ResultIndex = static_cast<int32_t>(found - mButtons.begin());
    if (Services()) Services()->CloseForm(true);
  }
}

TFrameButton* TFrameMessageBox::AddButton(const std::u16string& caption) {
  // The name uses the count before the push, so the first button is "mbox0" and names match result
  // indices.
  TFrameButton* button = ButtonsPanel()->AddButton(WithoutAmpersands(caption), BoxButtonName(mButtons.size()), this);
  button->SetWidthFlags(kSizeAtLeastMin | kSizeFitCaption);
  mButtons.push_back(button);
  Layout();
  return button;
}

TFrameButton* TFrameMessageBox::GetButton(int32_t index) const {
  if (index < 0 || index >= ButtonCount()) return nullptr;
  return mButtons[static_cast<size_t>(index)];
}

// Each pass of the outer loop makes one caption; the inner loop cuts words from its end until it
// fits. If "one two three" fits only up to "one ", the first cut moves "three" to rest, the second
// puts "two " in front of it, and the next caption starts with "two three". Empty text still makes
// one caption, which keeps a blank line in the message.
TFrameCaption* TFrameMessageBox::AddTextLine(const std::u16string& text, int32_t maxWidth) {
  // One caption per line; what does not fit moves on to the next line.
  TFrameCaption* first = nullptr;
  std::u16string rest = WithoutAmpersands(text);
  for (;;) {
    TFrameCaption* caption = CreateFrameCaption(ClientPanel()->CreateChildFrame());
    if (!first) first = caption;
    std::u16string line = std::move(rest);
    rest.clear();
    int32_t width = 0;
    for (;;) {
      caption->SetCaption(line);
      width = caption->GetPreferredWidth();
      if (maxWidth >= width) break;
      // The last word with the blanks after it goes; the blanks before it stay on this line.
      size_t start = line.size();
      while (start > 0 && line[start - 1] < 0x21) --start;
      while (start > 0 && line[start - 1] > 0x20) --start;
      if (start == 0) break;  // a single word: it keeps the line at its own width
      // Words are cut from last to first, so each goes in front of those already moved to keep
      // their order.
      rest.insert(0, line, start, std::u16string::npos);
      line.erase(start);
    }
    caption->SetSize(width, caption->GetPreferredHeight(width));
    mLines.push_back(caption);
    if (rest.empty()) break;
  }
  Layout();
  return first;
}

void TFrameMessageBox::SetIcon(const TDialogIcon& icon) {
  if (!icon.Image) return;
  TImage* image = icon.Image.Get();
  // The copied reference is detached and handed to the control, while the caller's record keeps
  // its own; this also keeps the raw image pointer usable below.
  mIcon->SetImage(TRef<TImage>(icon.Image).Detach(), true, kImageSizeToImage, 255);
  if (icon.Width > 0 && icon.Height > 0 && (icon.Width != image->Width() || icon.Height != image->Height())) {
    // The casts prevent integer division: an image 48 wide shown at 32 needs a factor of about
    // 0.67, not 0.
    const float sx = static_cast<float>(icon.Width) / static_cast<float>(image->Width());
    const float sy = static_cast<float>(icon.Height) / static_cast<float>(image->Height());
    mIcon->SetTransform(TFloatPoint{0, 0}, TFloatPoint{0, 0}, TFloatPoint{0, sy}, TFloatPoint{sx, 0});
    mIcon->SetSize(icon.Width, icon.Height);
  }
  Layout();
}

// Sizing the host raises its resize event, which calls Layout again through HandleEvent; mInLayout
// stops that recursion. Without mIcon, before CreateContent or after Dispose, there is nothing to
// place.
void TFrameMessageBox::Layout() {
  if (mInLayout || !mIcon) return;
  mInLayout = true;
  TButtonsPanel* buttons = ButtonsPanel();
  // Margins and spacing must be set before the preferred width is asked for, since that width
  // includes them.
  buttons->MarginLeft = buttons->MarginRight = Scale(10);
  buttons->Spacing = Scale(8);
  // The row's least width: both margins, the gaps and the buttons.
  const int32_t buttonsWidth = buttons->GetPreferredWidth();
  int32_t textWidth = 0, textHeight = 0;
  for (TFrameCaption* line : mLines) {
    textWidth = std::max(textWidth, line->Width());
    textHeight += line->Height();
  }
  int32_t contentHeight = textHeight;
  int32_t textX = Scale(16);
  const int32_t iconWidth = mIcon->Width();
  if (iconWidth > 0) {
    const int32_t iconHeight = mIcon->Height();
    contentHeight = std::max(iconHeight, textHeight);
    mIcon->SetPosition(Scale(24), Scale(24) + (contentHeight - iconHeight) / 2);
    textX = Scale(24) + iconWidth + Scale(16);
  }
  int32_t y = Scale(24) + (contentHeight - textHeight) / 2;
  for (TFrameCaption* line : mLines) {
    line->SetPosition(textX, y);
    y += line->Height();
  }
  const int32_t width = std::max({textX + textWidth + Scale(16), buttonsWidth, Scale(250)});
  const int32_t contentPanelHeight = contentHeight + Scale(24) + Scale(24);
  // The row is as high as a button and half a button above and below it.
  const int32_t buttonHeight = mButtons.empty() ? 0 : mButtons.front()->Height();
  // Halving rounds down, and the panel height uses the same halves: a button 23 high gets margins
  // of 11 and a row of 45.
  buttons->MarginTop = buttons->MarginBottom = buttonHeight / 2;
  const int32_t buttonsPanelHeight = mButtons.empty() ? 0 : buttonHeight + 2 * (buttonHeight / 2);
  const int32_t height = contentPanelHeight + buttonsPanelHeight;
  // The dialog puts the content panel over the button row.
  SetSize(width, height);
  TFrameDialogForm::Layout();
  buttons->LayoutButtons();
  SetDialogClientSize(this, Services(), width, height);
  mInLayout = false;
}

// "a\r\nb" gives "a" and "\nb". A return at the end adds an empty last piece, and empty text gives
// one empty piece, so the result is never empty.
std::vector<std::u16string> MessageLinePieces(const std::u16string& text) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  for (size_t cr = text.find(u'\r'); cr != std::u16string::npos; cr = text.find(u'\r', start)) {
    pieces.push_back(text.substr(start, cr - start));
    start = cr + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

int32_t FrameMessageDlg(TFormServices* owner, const std::u16string& text, const std::u16string& caption,
                        const std::vector<std::u16string>& buttons, const TDialogIcon& icon, int32_t defaultIndex,
                        int32_t cancelIndex) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        auto* box = CreateFormComponent<TFrameMessageBox>(root, false, true);
        box->Layout();
        return box;
      },
      kHostDialog);
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* box = static_cast<TFrameMessageBox*>(object);
  if (!box || !services) return cancelIndex;
  services->SetCaption(caption);
  box->SetIcon(icon);
  for (size_t i = 0; i < buttons.size(); ++i) {
    TFrameButton* button = box->AddButton(buttons[i]);
    // The default test comes first, so when both indices name the same button the loop makes it
    // the default only.
    if (static_cast<int32_t>(i) == defaultIndex) {
      button->SetDefault(true);
      button->SetFocus();
    } else if (static_cast<int32_t>(i) == cancelIndex) {
      button->SetCancel(true);
    }
  }
  if (buttons.empty()) {
    TFrameButton* ok = box->AddButton(u"Ok");
    if (defaultIndex == 0) {
      ok->SetDefault(true);
      ok->SetFocus();
    }
  }
  // A lone button gets the cancel role here even if the loop has already made it the default.
  if (box->ButtonCount() == 1) box->GetButton(0)->SetCancel(true);
  const double scale = box->GetStyles()->ScaleX;
  // At a scale of 1.5 the limit is 630 pixels. The bound is applied while still in floating point,
  // so the conversion to a 32-bit integer cannot overflow.
  const int32_t maxWidth = static_cast<int32_t>(std::lround(std::min(420.0 * scale, double(std::numeric_limits<int32_t>::max()))));
  for (const std::u16string& piece : MessageLinePieces(text)) box->AddTextLine(piece, maxWidth);
  // Centring waits until icon, buttons and text are in, because each of them may change the size
  // of the form.
  if (owner) {
    TRect area;
    SafeGetBounds(owner, area);
    services->CenterOn(area);
  } else {
    services->CenterOn(PrimaryWorkArea());
  }
  box->ResultIndex = -1;
  // The box lives until its host form is gone.
  TRef<TFrameMessageBox> keep = TRef<TFrameMessageBox>::Share(box);
  // Releasing the services frees the host form and the box with it. Without an owner the box
  // still belongs to the program's window (BoxOwnerWindow).
  return ShowBoxModal(services.Get(), owner) ? box->ResultIndex : cancelIndex;
}

}  // namespace slm
