/*
 * Builds a dialog's client area and button row, and keeps captions looking like links or split
 * paths as their state changes. The dialog creates its two panels lazily, and the button panel
 * reports each added button through OnChange, which makes the dialog lay itself out again. Clicks
 * come back to the dialog as events, and the clicked button's Name decides how the host form
 * closes. The link helper is driven by its caption's events, and its state changes end in one font
 * update. Path captions split the text between a caption and a child that follows its height.
 */
#include "toolkit/dialogs/kvFrameDialogForm.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/locale/kvLanguageBridge.h"
#include "platform/base/PlatformSystem.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

const char kOkButtonName[] = "{BCE04BDD-5BD4-4F17-84A8-57933FAF6C5A}";
const char kCancelButtonName[] = "{11B26CFF-2F32-4603-BE9D-78D2CAFB49BB}";

// --- buttons panel -------------------------------------------------------------------------------

namespace {

// Rounded half to even, as the toolkit scales its constants.
int32_t ScaledBy(double factor, int32_t value) { return static_cast<int32_t>(std::nearbyint(value * factor)); }

}  // namespace

TButtonsPanel::TButtonsPanel(TDrawFrame* frame, TControlStyles* styles) : TFramePanel(frame, styles) {
  const TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  // Whole pixels come out of the scaling: at a factor of 1.25, 10 gives 12 (12.5 goes to the even
  // neighbour), 13 gives 16 and 8 gives 10.
  MarginLeft = ScaledBy(s->ScaleX, 10);
  MarginTop = ScaledBy(s->ScaleY, 13);
  MarginRight = ScaledBy(s->ScaleX, 10);
  MarginBottom = ScaledBy(s->ScaleY, 13);
  Spacing = ScaledBy(s->ScaleX, 8);
}

void TButtonsPanel::AfterResize() {
  LayoutButtons();
  TFramePanel::AfterResize();
}

void TButtonsPanel::Change(void* param) {
  if (OnChange) OnChange(this, param);
  TFramePanel::Change(param);
}

int32_t TButtonsPanel::GetPreferredWidth() {
  // Without this exit an empty row would count minus one Spacing.
  if (mButtons.empty()) return 0;
  int32_t width = MarginLeft + MarginRight + (ButtonCount() - 1) * Spacing;
  for (TFrameButton* button : mButtons) width += button->Width();
  return width;
}

int32_t TButtonsPanel::GetPreferredHeight(int32_t width) {
  (void)width;
  // An empty row takes no height, not even its margins, so the dialog leaves the whole client area
  // to the content panel.
  if (mButtons.empty()) return 0;
  int32_t tallest = 0;
  for (TFrameButton* button : mButtons) tallest = std::max(tallest, button->Height());
  return tallest + MarginTop + MarginBottom;
}

TFrameButton* TButtonsPanel::GetButton(int32_t index) const {
  if (index < 0 || index >= ButtonCount()) return nullptr;
  return mButtons[static_cast<size_t>(index)];
}

TFrameButton* TButtonsPanel::AddButton(const std::u16string& caption, const std::string& name, TEventHandler* listener) {
  TFrameButton* button = AllocFrameButton(CreateChildFrame(), GetStyles());
  button->Name = name;
  button->Caption()->SetCaption(caption);
  if (listener) button->Events()->AddHandler(kCtlClick, listener);
  mButtons.push_back(button);
  Change(nullptr);
  // Runs after Change, because the dialog's OnChange handler may just have given the panel new
  // bounds. The new button gets its place here even if the panel's size stayed the same.
  LayoutButtons();
  return button;
}

// Walks the buttons from last to first, so the last one added ends at the right margin. With Width
// 300, MarginRight 10, Spacing 8 and two buttons 75 wide, the last spans 215 to 290 and the one
// before it 132 to 207. Button sizes are kept; only positions change.
void TButtonsPanel::LayoutButtons() {
  int32_t x = Width() - MarginRight;
  for (auto it = mButtons.rbegin(); it != mButtons.rend(); ++it) {
    TFrameButton* button = *it;
    const int32_t width = button->Width(), height = button->Height();
    const int32_t top = (Height() - height) / 2;
    button->SetBounds(TRect{x - width, top, x, top + height});
    x -= width + Spacing;
  }
}

// --- dialog form ---------------------------------------------------------------------------------

TArgbColor DialogBackgroundColor(TControlStyles* styles) {
  return LerpColor32(styles->FaceColor, styles->WindowColor, 176);
}

void TFrameDialogForm::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlClick && Services()) {
    if (auto* button = dynamic_cast<TFrameButton*>(sender)) {
      // Buttons are told apart by Name, not caption, since captions vary with the language. A
      // button with another name closes nothing here and its click just goes on to the base class.
      if (button->Name == kCancelButtonName) Services()->CloseForm(false);
      else if (button->Name == kOkButtonName) Services()->CloseForm(true);
    }
  }
  TFormComponent::HandleEvent(sender, code, param);
}

void TFrameDialogForm::AfterResize() {
  Layout();
  TFormComponent::AfterResize();
}

void TFrameDialogForm::CreateContent() { ClientPanel()->SetColor(DialogBackgroundColor(GetStyles())); }

TFramePanel* TFrameDialogForm::ClientPanel() {
  if (!mClient) {
    // mClient is assigned before Layout runs, because Layout skips a panel whose pointer is still
    // null.
    mClient = CreateFramePanel(CreateChildFrame(), GetStyles());
    Layout();
  }
  return mClient;
}

TButtonsPanel* TFrameDialogForm::ButtonsPanel() {
  if (!mButtons) {
    mButtons = New<TButtonsPanel>(CreateChildFrame(), GetStyles());
    // Hooked up before any button can be added, so the first AddButton already grows the row from
    // zero height and shrinks the content panel to match.
    mButtons->OnChange = [this](TObject*, void*) { Layout(); };
    Layout();
  }
  return mButtons;
}

std::u16string CommonLanguageText(const char* key, const char16_t* def) {
  if (LanguageBridge) {
    std::string text;
    LanguageBridge->Section = "Common";
    LanguageBridge->GetText(key, text);
    // An empty result counts as a missing translation and falls through to def.
    if (!text.empty()) return platform::SystemTextToWide(text);
  }
  return def;
}

TFrameButton* TFrameDialogForm::AddOkButton(const std::u16string& caption) {
  TFrameButton* button =
      ButtonsPanel()->AddButton(caption.empty() ? CommonLanguageText("BtnOk", u"Ok") : caption, kOkButtonName, this);
  button->SetDefault(true);
  return button;
}

TFrameButton* TFrameDialogForm::AddCancelButton(const std::u16string& caption) {
  TFrameButton* button = ButtonsPanel()->AddButton(caption.empty() ? CommonLanguageText("BtnCancel", u"Cancel") : caption,
                                                   kCancelButtonName, this);
  button->SetCancel(true);
  return button;
}

void TFrameDialogForm::Layout() {
  int32_t buttonsHeight = 0;
  if (mButtons) {
    // With Height 200, a tallest button of 25 and margins of 13, the row takes 51 and the content
    // panel ends at 149.
    buttonsHeight = mButtons->GetPreferredHeight(Width());
    mButtons->SetBounds(TRect{0, Height() - buttonsHeight, Width(), Height()});
  }
  if (mClient) mClient->SetBounds(TRect{0, 0, Width(), Height() - buttonsHeight});
}

void TFrameDialogForm::SetClientSize(int32_t width, int32_t height) {
  SLM_ASSERT(mButtons != nullptr, "Assertion failure");
  // Add the buttons first: an empty row contributes 0 here, and a button added later would take
  // its height from the content panel.
  SetSize(width, height + mButtons->GetPreferredHeight(width));
}

// --- link captions -------------------------------------------------------------------------------

THyperlinkHelper::THyperlinkHelper(TFrameCaption* caption) : mCaption(caption) {
  caption->MouseTransparent = false;
  caption->Events()->AddHandlers({kCtlDestroying, kCtlMouse, kCtlMouseLeave, kCtlEnabledChanged}, this);
  caption->TagList()->Add(this);
  // Must be read before UpdateFont, which can replace the text colour. It is taken only once, so a
  // colour given to the caption later is not what the plain state returns to.
  mSavedColor = caption->Font.TextColor;
  UpdateFont(false);
}

void THyperlinkHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (!mCaption || sender != mCaption) return;
  switch (code) {
    case kCtlDestroying:
      // From here on UpdateFont and SetInactive return early, so a helper that outlives its
      // caption does not touch it.
      mCaption = nullptr;
      break;
    case kCtlEnabledChanged:
    case kCtlMouseLeave:
      UpdateFont(false);
      break;
    case kCtlMouse:
      if (!mInactive) {
        const auto* mouse = static_cast<TMouseData*>(param);
        const TRect text = mCaption->TextRect();
        const TPoint p = mouse->LocalPt;
        // Hover follows the text rectangle, not the whole caption; the right and bottom edges are
        // outside.
        const bool inside = p.X >= text.Left && p.X < text.Right && p.Y >= text.Top && p.Y < text.Bottom;
        UpdateFont(inside && mCaption->IsEnabled());
      }
      break;
    default:
      break;
  }
}

void THyperlinkHelper::SetLinkColor(bool linkColor) {
  if (linkColor == mLinkColor) return;
  mLinkColor = linkColor;
  UpdateFont(mHovered);
}

void THyperlinkHelper::SetInactive(bool inactive) {
  if (inactive == mInactive || !mCaption) return;
  mInactive = inactive;
  if (inactive) {
    if (TransparentWhenInactive) mCaption->MouseTransparent = true;
    mCaption->UpdateHover();
    UpdateFont(false);
  } else {
    // Cleared whatever TransparentWhenInactive says, so changing that option while inactive cannot
    // leave the caption transparent.
    mCaption->MouseTransparent = false;
    UpdateFont(false);
  }
}

void THyperlinkHelper::UpdateFont(bool hovered) {
  if (!mCaption) return;
  mHovered = hovered;
  TControlStyles* styles = mCaption->GetStyles();
  TFontParams font = mCaption->Font;
  bool underline = false;
  // Order matters: disabled wins over hovered, and hovered over link colour.
  if (!mCaption->IsEnabled()) {
    font.TextColor = Color32ToRGB24(styles->ShadowColor);
  } else if (hovered) {
    underline = true;
    font.TextColor = Color32ToRGB24(styles->HighlightColor);
  } else if (mLinkColor) {
    font.TextColor = Color32ToRGB24(styles->HighlightColor);
  } else {
    font.TextColor = mSavedColor;
  }
  // Only the underline bit changes; other style bits of the caption's font stay.
  font.Style = underline ? (font.Style | kFontUnderline) : (font.Style & ~kFontUnderline);
  // Mouse events arrive here repeatedly, so an unchanged font sets no new override.
  if (SameFontParams(font, mCaption->Font)) return;
  mCaption->SetFontOverride(font, static_cast<uint8_t>(kFontPartStyle | kFontPartColors));
}

THyperlinkHelper* GetHyperlinkHelper(TFrameControl* control) {
  if (!control) return nullptr;
  if (auto* helper = control->FindTag<THyperlinkHelper>()) return helper;
  auto* caption = dynamic_cast<TFrameCaption*>(control);
  SLM_ASSERT(caption != nullptr, "Assertion failure");
  // The tag list takes over the helper's one reference.
  return New<THyperlinkHelper>(caption);
}

// --- path captions -------------------------------------------------------------------------------

void TCaption2::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameCaption::HandleEvent(sender, code, param);
  // Height only; the width is set by SetPathCaption from the text.
  if (code == kCtlAfterResize && Parent() && sender == Parent()) SetSize(Width(), Parent()->Height());
}

TFrameCaption* GetPathTailCaption(TFrameCaption* caption, bool create) {
  // Only the first child is examined, so nothing may be placed before the tail, or a second one
  // would be made.
  if (auto* first = dynamic_cast<TFrameCaption*>(caption->FirstChild()); first && first->Name == "fn") return first;
  if (!create) return nullptr;
  auto* tail = New<TCaption2>(caption->CreateChildFrame());
  tail->Name = "fn";
  caption->Events()->AddHandler(kCtlAfterResize, tail);
  caption->SetChildrenPlacement(kChildrenAfterText);
  return tail;
}

void SetPathCaption(TFrameCaption* caption, const std::u16string& path) {
  // The folder ends at the last backslash that is not the path's last character.
  const size_t searchEnd = path.size() >= 2 ? path.size() - 2 : std::u16string::npos;
  // "C:\Docs\a.txt" is cut at 7, giving "C:\Docs" and "\a.txt". For "C:\Docs\" the search starts
  // at index 6 and cuts at 2, giving "C:" and "\Docs".
  const size_t cut = path.empty() ? std::u16string::npos : path.rfind(u'\\', searchEnd);
  if (cut == std::u16string::npos || path.size() < 2) {
    // Drops the tail left by an earlier path, which would otherwise still show the old file name.
    if (TFrameCaption* tail = GetPathTailCaption(caption, false)) tail->Free();
    caption->SetCaption(path);
    return;
  }
  std::u16string name = path.substr(cut + 1);
  if (!name.empty() && name.back() == u'\\') name.pop_back();
  TFrameCaption* tail = GetPathTailCaption(caption, true);
  tail->SetCaption(u"\\" + name);
  caption->SetCaption(path.substr(0, cut));
  // The height is copied here because a tail made just now has not yet seen a resize of its
  // parent.
  tail->SetSize(tail->GetPreferredWidth(), caption->Height());
}

}  // namespace slm
