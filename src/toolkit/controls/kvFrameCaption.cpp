/*
 * Lays out and paints a one-line label with an optional row of child controls. Changes of text or
 * font go through RebuildText, which discards the text elements and calls Layout; changes of size,
 * alignment, spacing or children call Layout directly. Layout chooses between no text, full text
 * and shortened text and stores the positions and widths that Paint, TextRect and hit testing then
 * read. Destroying stops layout while the control is being disposed of.
 */
#include "toolkit/controls/kvFrameCaption.h"

#include <algorithm>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvBiDiUtils.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {

const char16_t kCaptionEllipsis[] = u"\u2026";

TAllocFrameCaptionHook AllocFrameCaption = &CreateFrameCaption;
TFrameCaption* CreateFrameCaption(TDrawFrame* frame) { return New<TFrameCaption>(frame); }

namespace {

// Returns the left edge of a block of the given width. In the range 20 to 100 a block 30 wide
// starts at 45 centred, 20 on the left and 70 on the right; natural means right for right-to-left
// text and left otherwise.
int32_t AlignInRange(uint8_t alignment, bool rtl, int32_t start, int32_t end, int32_t width) {
  switch (alignment) {
    case kCaptionAlignCentre: return start + (end - start - width) / 2;
    case kCaptionAlignLeft: return start;
    case kCaptionAlignRight: return end - width;
    case kCaptionAlignNatural: return rtl ? end - width : start;
    default: SLM_ASSERT(false, "TFrameCaption: unknown alignment"); return start;
  }
}

}  // namespace

TFrameCaption::TFrameCaption(TDrawFrame* frame) : TFrameControl(frame) {
  // Calls the base version on purpose: this class's GetFont only returns Font, which has no
  // inherited value yet.
  TFrameControl::GetFont(Font);
  mOwnFont = Font;
}

void TFrameCaption::Dispose() {
  if (!Released()) {
    Destroying = true;
    ReleaseRef(FullText);
    ReleaseRef(TailText);
    ReleaseRef(EllipsisText);
  }
  TFrameControl::Dispose();
}

void TFrameCaption::ApplyInherited() {
  TFontParams parent;
  TFrameControl::GetFont(parent);
  // Starts from the own font each time rather than from the effective one, so attributes no longer
  // in the mask return to their own values.
  TFontParams font = mOwnFont;
  AssignFontParams(font, parent, InheritMask);
  const bool changed = !SameFontParams(font, Font);
  Font = font;
  if (changed) RebuildText();
}

void TFrameCaption::SetFontInherit(const TFontParams& font, uint8_t inheritMask) {
  mOwnFont = font;
  InheritMask = inheritMask & 15;
  ApplyInherited();
  NotifyFontChanged();
}

void TFrameCaption::SetFontColor(TRgbColor colour) {
  // Starts from the effective font. The override mask replaces the earlier one, so everything
  // except the colours is inherited from the parent again.
  TFontParams font = Font;
  font.TextColor = colour;
  SetFontOverride(font, kFontPartColors);
}

void TFrameCaption::ParentFontChanged(bool& propagate) {
  propagate = InheritMask != 0;
  if (InheritMask != 0) {
    ApplyInherited();
    RebuildText();
  }
}

void TFrameCaption::SettingsChanged() {
  if (InheritMask != 0) ApplyInherited();
  RebuildText();
}

void TFrameCaption::SetCaption(const std::u16string& text) {
  // Starts as a copy, so a filter that leaves the result untouched keeps the text. The comparison
  // below uses the filtered text, because that is what Text stores.
  std::u16string filtered = text;
  if (TextFilter) TextFilter(text, filtered);
  if (filtered == Text) return;
  Text = std::move(filtered);
  RightToLeft = FirstStrongIsRtl(Text, 1, static_cast<int32_t>(Text.size()));
  RebuildText();
  Change(nullptr);
}

void TFrameCaption::SetAlignment(uint8_t alignment) {
  SLM_ASSERT(alignment <= kCaptionAlignRight, "TFrameCaption.SetAlignment: unknown alignment");
  if (alignment == Alignment) return;
  Alignment = alignment;
  Layout();
}

void TFrameCaption::SetChildrenPlacement(uint8_t placement) {
  if (placement == ChildrenPlacement) return;
  ChildrenPlacement = placement;
  Layout();
}

void TFrameCaption::SetSpacing(int32_t spacing) {
  if (spacing == Spacing) return;
  Spacing = spacing;
  Layout();
}

void TFrameCaption::GetTextMetrics(TTextFontMetrics& metrics) {
  metrics = TTextFontMetrics{};
  if (FullText) FullText->GetFontMetrics(metrics);
  else if (Frame()) Frame()->GetFontMetrics(Font, metrics);
}

void TFrameCaption::AddImage(TImage* image, bool owned) {
  TDrawFrame* frame = CreateChildFrame();
  if (!frame) {
    // The caller has already given up an owned reference, so it is released even though no child
    // could be made.
    if (owned && image) image->Free();
    return;
  }
  TFrameImage* child = AllocFrameImage(frame);
  child->SetImage(image, owned, kImageSizeToImage, 255);
}

void TFrameCaption::RebuildText() {
  // Marks the old text area before the elements that define it are gone.
  Invalidate();
  ReleaseRef(FullText);
  // The tail and the ellipsis depend on the old text and font. Layout checks a kept tail only by
  // its character count, so a stale one could otherwise be reused.
  ReleaseRef(TailText);
  ReleaseRef(EllipsisText);
  mTailWidth = 0;
  if (Frame() && !Text.empty()) FullText = Frame()->CreateTextElement(Font, 0, Text);
  Layout();
}

void TFrameCaption::MeasureRow(int32_t& width, int32_t& height, int32_t& ascent, int32_t& descent) {
  width = 0;
  int32_t plain = 0;
  ascent = descent = 0;
  bool based = false;
  for (TFrameControl* c = FirstChild(); c; c = c->NextSibling()) {
    if (!c->IsVisible()) continue;
    width += c->Width();
    if (c->Baseline >= 0) {
      based = true;
      // Ascent and descent are maximised separately, as aligned children can stick out in both
      // directions. Heights 20 and 30 with baselines 15 and 10 give 15 above and 20 below, thus a
      // row 35 high.
      ascent = std::max(ascent, c->Baseline);
      descent = std::max(descent, c->Height() - c->Baseline);
    } else {
      plain = std::max(plain, c->Height());
    }
  }
  height = std::max(plain, based ? ascent + descent : 0);
}

TRect TFrameCaption::TextRect() const {
  if (Display == 0) return TRect{};
  TTextFontMetrics metrics;
  if (FullText) FullText->GetFontMetrics(metrics);
  return TRect{TextX, TextY, TextX + mShownWidth, TextY + metrics.Height};
}

void TFrameCaption::Layout() {
  if (!Frame() || Destroying) return;
  // Covers the text at its old place; the call at the end covers the new one.
  Invalidate();
  int32_t rowW, rowH, rowAscent, rowDescent;
  MeasureRow(rowW, rowH, rowAscent, rowDescent);
  // Spacing counts only when the row has some width, so a caption without visible children is not
  // shifted.
  mRowWidth = rowW > 0 ? rowW + Spacing : 0;

  TTextFontMetrics metrics;
  GetTextMetrics(metrics);
  TextY = (mHeight - metrics.Height) / 2;
  Baseline = metrics.Ascent + TextY;

  const int32_t available = mWidth - mRowWidth;
  Display = 0;
  mShownWidth = 0;
  if (FullText && available > 0) {
    const int32_t full = FullText->GetTextWidth();
    if (Truncate && full > available) {
      Display = 2;
      if (!EllipsisText) EllipsisText = Frame()->CreateTextElement(Font, 0, kCaptionEllipsis);
      const int32_t ellipsis = EllipsisText->GetTextWidth();
      if (ellipsis < available) {
        // Finds how many leading characters fit beside the ellipsis. With 100 available and an
        // ellipsis 10 wide, they get 90; if the fitting characters take 84, the shown width is 94.
        const int32_t count = FullText->FitRange(1, available - ellipsis, nullptr);
        if (count <= 0) {
          ReleaseRef(TailText);
        } else if (!TailText || TailText->CharCount() != count) {
          ReleaseRef(TailText);
          TailText = FullText->CreateLike(count, Text.data());
        }
        mTailWidth = TailText ? TailText->GetTextWidth() : 0;
        mShownWidth = ellipsis + mTailWidth;
      } else {
        ReleaseRef(TailText);
        mTailWidth = 0;
        // Not even the ellipsis fits with room to spare, so it stands alone and Paint clips it to
        // the available width.
        mShownWidth = available;
      }
    } else {
      Display = 1;
      mShownWidth = full;
    }
  }

  int32_t rowStart;
  if (ChildrenPlacement == kChildrenLeft) {
    rowStart = 0;
    TextX = AlignInRange(Alignment, RightToLeft, mRowWidth, mWidth, mShownWidth);
  } else if (ChildrenPlacement == kChildrenRight) {
    rowStart = mWidth - rowW;
    TextX = AlignInRange(Alignment, RightToLeft, 0, mWidth - mRowWidth, mShownWidth);
  } else {
    const int32_t block = AlignInRange(Alignment, RightToLeft, 0, mWidth, mShownWidth + mRowWidth);
    // "Before" and "after" follow the reading order: a row before right-to-left text stands on its
    // right, as does a row after left-to-right text. For width 200, text 80, row 20 and spacing 4,
    // a centred block starts at 48; the row is then at 48 and the text at 72, or the text at 48
    // and the row at 132.
    const bool rowAfter = (ChildrenPlacement == kChildrenBeforeText) == RightToLeft;
    if (rowAfter) {
      TextX = block;
      rowStart = block + mShownWidth + (rowW > 0 ? Spacing : 0);
    } else {
      rowStart = block;
      TextX = block + mRowWidth;
    }
  }
  for (TFrameControl* c = FirstChild(); c; c = c->NextSibling()) {
    if (!c->IsVisible()) continue;
    // Children with a baseline share the text's baseline; the others are centred vertically.
    const int32_t y = c->Baseline >= 0 ? Baseline - c->Baseline : (mHeight - c->Height()) / 2;
    c->SetPosition(rowStart, y);
    rowStart += c->Width();
  }
  Invalidate();
}

void TFrameCaption::AfterResize() {
  TFrameControl::AfterResize();
  if (Frame()) Frame()->SetClipRect(TRect{0, 0, mWidth, mHeight});
  Layout();
}

void TFrameCaption::Invalidate() {
  if (Display == 2) InvalidateRect(TRect{0, 0, mWidth, mHeight});
  else InvalidateRect(TextRect());
}

void TFrameCaption::Paint(TDrawSurface* surface) {
  const TRect client{0, 0, mWidth, mHeight};
  if (Display == 1) {
    surface->DrawTextElement(FullText, TPoint{TextX, TextY}, client);
  } else if (Display == 2) {
    // A shortened caption never draws past the width it was given.
    const TRect clip = IntersectRects(client, TRect{TextX, 0, TextX + mShownWidth, mHeight});
    // Layout creates the ellipsis before it leaves Display at 2, whereas the tail may be missing.
    const int32_t ellipsis = EllipsisText->GetTextWidth();
    // The ellipsis stands where reading ends: left of the tail for right-to-left text, right of it
    // otherwise.
    if (RightToLeft) {
      surface->DrawTextElement(EllipsisText, TPoint{TextX, TextY}, clip);
      if (TailText) surface->DrawTextElement(TailText, TPoint{TextX + ellipsis, TextY}, clip);
    } else {
      if (TailText) surface->DrawTextElement(TailText, TPoint{TextX, TextY}, clip);
      surface->DrawTextElement(EllipsisText, TPoint{TextX + mTailWidth, TextY}, clip);
    }
  }
}

int32_t TFrameCaption::PtInControl(int32_t x, int32_t y) {
  if (MouseTransparent) return 0;
  // Only the text area takes the mouse, not the empty space around it.
  return PointInRect(TextRect(), x, y) ? 1 : 0;
}

void TFrameCaption::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) Click();
}

void TFrameCaption::ChildAdded(TFrameControl* child) {
  TFrameControl::ChildAdded(child);
  if (Destroying) return;
  // A child that changes its size later alters the row, and HandleEvent uses this event to lay it
  // out again. ChildRemoved takes the handler off.
  child->Events()->AddHandler(kCtlAfterResize, this);
  Layout();
}

void TFrameCaption::ChildRemoved(TFrameControl* child) {
  TFrameControl::ChildRemoved(child);
  if (Destroying) return;
  child->Events()->RemoveHandler(kCtlAfterResize, this);
  Layout();
}

void TFrameCaption::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameControl::HandleEvent(sender, code, param);
  // The control's own resize is excluded because AfterResize already does the layout for it.
  if (code == kCtlAfterResize && sender != this && !Destroying) {
    Layout();
    Change(nullptr);
  }
}

int32_t TFrameCaption::GetPreferredWidth() {
  if (!Frame()) return 0;
  int32_t rowW, rowH, a, d;
  MeasureRow(rowW, rowH, a, d);
  // Uses the full text even while a shortened one is shown. At exactly this width the space left
  // equals the text width, so Layout does not shorten it.
  return (rowW > 0 ? rowW + Spacing : 0) + (FullText ? FullText->GetTextWidth() : 0);
}

int32_t TFrameCaption::GetPreferredHeight(int32_t width) {
  (void)width;
  if (!Frame()) return 0;
  int32_t rowW, rowH, a, d;
  MeasureRow(rowW, rowH, a, d);
  TTextFontMetrics metrics;
  GetTextMetrics(metrics);
  // Text and row share a baseline, so their sum can exceed either height. A row with 15 above and
  // 5 below beside text with 12 and 8 needs 15 + 8 = 23, though each is 20 high.
  return std::max({rowH, metrics.Height, std::max(a, metrics.Ascent) + std::max(d, metrics.Descent)});
}

}  // namespace slm
