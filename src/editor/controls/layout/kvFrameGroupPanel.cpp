/*
 * Shows a section heading made of a caption child frame and a rule that the panel paints itself.
 * Changes of size, text, font or indent end in Relayout, which places the caption inside the
 * scaled indents and invalidates the panel. Paint keeps no rule geometry: it asks RuleRect, which
 * derives the line from where the caption stands at that moment.
 */
#include "editor/controls/layout/kvFrameGroupPanel.h"

#include <algorithm>

#include "foundation/core/kvLists.h"
#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/controls/kvFrameCaption.h"

namespace slm {
namespace {

constexpr TArgbColor kRuleColour = 0xFFD5DFE5;

}  // namespace

TFrameGroupPanel::TFrameGroupPanel(TDrawFrame* frame) : TFrameControl(frame) {
  mCaption = CreateFrameCaption(CreateChildFrame());
  Relayout();
}

int32_t TFrameGroupPanel::ScaledIndent() { return static_cast<int32_t>(mIndent * GetStyles()->ScaleX); }

void TFrameGroupPanel::Relayout() {
  if (!mCaption) return;
  const int32_t i = ScaledIndent();
  // With an indent of 13 and ScaleX 1.5 the cast cuts 19.5 to 19, so a panel 200 wide leaves the
  // caption 162. A panel narrower than both indents gives 0, not a negative width.
  const int32_t w = std::max(0, mWidth - 2 * i);
  mCaption->SetPosition(i, 0);
  mCaption->SetSize(w, mCaption->GetPreferredHeight(w));
  Invalidate();
}

void TFrameGroupPanel::AfterResize() {
  TFrameControl::AfterResize();
  Relayout();
}

int32_t TFrameGroupPanel::HitTestMouse(TMouseData* mouse) { return Hit ? TFrameControl::HitTestMouse(mouse) : 0; }

void TFrameGroupPanel::SetCaption(const std::u16string& text) {
  if (!mCaption) return;
  mCaption->SetCaption(text);
  Relayout();
}

void TFrameGroupPanel::SetFont(const TFontParams& font) {
  if (!mCaption) return;
  mCaption->SetFontInherit(font, 0);
  Relayout();
}

void TFrameGroupPanel::GetFont(TFontParams& font) {
  if (mCaption) font = mCaption->Font;
  else font = GetStyles()->DefaultFont;
}

void TFrameGroupPanel::SetColor(TArgbColor colour) {
  if (SameColor32(mColor, colour, true)) return;
  const TArgbColor old = mColor;
  mColor = colour;
  // Going from one fully transparent colour to another changes no pixel, so only a visible old or
  // new colour costs a repaint.
  if ((old >> 24) != 0 || (colour >> 24) != 0) Invalidate();
}

void TFrameGroupPanel::SetIndent(int32_t indent) {
  mIndent = indent;
  Relayout();
}

int32_t TFrameGroupPanel::CaptionHeight() const { return mCaption ? mCaption->Height() : 0; }

TRect TFrameGroupPanel::RuleRect() {
  const int32_t i = ScaledIndent();
  const int32_t y = CaptionHeight() / 2 + 1;
  int32_t left = i;
  const int32_t right = mWidth - i;
  if (mCaption && !mCaption->Text.empty()) {
    TPoint p;
    mCaption->GetPosition(p);
    // One indent past the text, or past the caption's right edge when the text is wider than its
    // room.
    left = std::min(p.X + mCaption->GetPreferredWidth() + i, p.X + mCaption->Width() + i);
  }
  // An end left of the start would give an inverted rectangle; max makes it empty and Paint skips
  // it.
  return TRect{left, y, std::max(left, right), y + 1};
}

void TFrameGroupPanel::Paint(TDrawSurface* surface) {
  if (mColor >> 24) surface->FillRect(TRect{0, 0, mWidth, mHeight}, mColor);
  const TRect rule = RuleRect();
  if (rule.Right > rule.Left) surface->FillRect(rule, kRuleColour);
}

TFrameGroupPanel* CreateFrameGroupPanel(TDrawFrame* frame) { return New<TFrameGroupPanel>(frame); }

}  // namespace slm
