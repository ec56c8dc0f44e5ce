/*
 * Lays out, caches and paints the edit box's parts around a child text control, and tracks which
 * part is hovered, pressed or fading. The painter decides geometry and images; the control keeps
 * the layout, one image and one fade for each part. Mouse, focus and enabled changes set the fade
 * targets, and RenderParts then asks the painter for images and invalidates the control if one
 * changed. Paint only draws the images held, so a change of state must go through RenderParts to
 * be seen.
 */
#include "toolkit/edits/kvFrameEdit.h"

#include <algorithm>
#include <string>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

namespace {

constexpr int32_t kPartFadeOutMs = 500;
constexpr int32_t kPartFadeInMs = 300;

TRect Inset(const TRect& r, int32_t dx, int32_t dy) { return TRect{r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy}; }

void FillOutline(TDirectBitmap* bitmap, const TRect& r, TArgbColor colour) {
  if (IsEmptyRect(r)) return;
  bitmap->FillRect(TRect{r.Left, r.Top, r.Right, r.Top + 1}, colour);
  bitmap->FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, colour);
  bitmap->FillRect(TRect{r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, colour);
  bitmap->FillRect(TRect{r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, colour);
}

std::u16string PartKey(int32_t width, int32_t height, bool pressed, bool enabled) {
  std::string key = "DefEditTh:" + std::to_string(width) + "," + std::to_string(height) + "," +
                    (pressed ? "T" : "F") + (enabled ? "T" : "F");
  // The key is plain ASCII, so widening it character by character is exact.
  return std::u16string(key.begin(), key.end());
}

void DrawBoxPart(TDirectBitmap* bitmap, TControlStyles* styles, bool enabled, int32_t width, int32_t height) {
  const TRect all{0, 0, width, height};
  bitmap->FillRect(all, styles->WindowColor | 0xFF000000u);
  FillOutline(bitmap, all, (enabled ? styles->FrameColor : styles->ShadowColor) | 0xFF000000u);
}

void DrawButtonPart(TDirectBitmap* bitmap, TControlStyles* styles, int32_t part, bool enabled, bool pressed,
                    int32_t width, int32_t height) {
  const TArgbColor light = styles->HighlightEdgeColor | 0xFF000000u;
  const TArgbColor shadow = styles->ShadowColor | 0xFF000000u;
  const TArgbColor topLeft = !enabled ? light : pressed ? shadow : light;
  const TArgbColor bottomRight = !enabled ? light : pressed ? light : shadow;
  bitmap->FillRect(TRect{0, 0, width, height}, styles->FaceColor | 0xFF000000u);
  bitmap->FillRect(TRect{0, 0, width, 1}, topLeft);
  bitmap->FillRect(TRect{0, 0, 1, height}, topLeft);
  // Drawn after the light edges, so the bottom and right strips own the two corners where the
  // colours meet.
  bitmap->FillRect(TRect{0, height - 1, width, height}, bottomRight);
  bitmap->FillRect(TRect{width - 1, 0, width, height}, bottomRight);

  const TArgbColor text = RGB24ToColor32(255, styles->WindowFont.TextColor);
  const TArgbColor arrow = enabled ? text : AverageColor32(text, styles->FaceColor | 0xFF000000u);
  const int32_t l = height - 2;
  int32_t m = l > 7 ? l / 4 : 2;
  // Keeps the arrow within low buttons. A height of 20 gives l = 18 and m = 4, so 5 rows with the
  // widest 9 pixels; a height of 4 gives a single pixel, and at 3 or less m is negative and no
  // arrow is drawn.
  m = std::min(m, l - 2);
  if (m < 0) return;
  const int32_t shift = pressed ? 1 : 0;
  const int32_t rows = m + 1;
  const int32_t widest = 2 * m + 1;
  const int32_t left = (width - widest) / 2 + shift;
  int32_t top = (height - rows) / 2 + shift;
  if (part == 2) top -= 1;
  for (int32_t row = 0; row < rows; ++row) {
    // Part 1 points down: widest row first; part 2 points up.
    const int32_t inset = part == 2 ? m - row : row;
    bitmap->FillRect(TRect{left + inset, top + row, left + widest - inset, top + row + 1}, arrow);
  }
}

}  // namespace

// --- classic painter -----------------------------------------------------------------------------

void TFrameEditTheme::LayoutParts(TEditPartLayout& layout, int32_t width, int32_t buttonCount, int32_t height) {
  layout = TEditPartLayout();
  // A button count outside 0 to 2 is laid out as a plain box.
  layout.Count = buttonCount >= 0 && buttonCount <= 2 ? buttonCount + 1 : 1;
  for (TEditPart& part : layout.Parts) {
    part.FadeOutMs = kPartFadeOutMs;
    part.FadeInMs = kPartFadeInMs;
  }
  const TRect box{0, 0, width, height};
  layout.Parts[0].Rect = box;
  layout.TextRect = TRect{5, 4, width - 5, height - 4};
  layout.InnerRect = Inset(box, 2, 2);
  if (layout.Count == 1) return;
  TRect& inner = layout.InnerRect;
  // The button area's width follows the box's height. At 100 by 24 the inner rectangle is 2,2 to
  // 98,22 and s is 18, so the buttons take x 80 to 98 and the text ends at 77 instead of 95.
  const int32_t s = inner.Bottom - inner.Top - 2;
  const TRect area{std::max(inner.Right - s, inner.Left), inner.Top, inner.Right, inner.Bottom};
  layout.TextRect.Right -= s;
  inner.Right -= s;
  if (layout.Count == 2) {
    layout.Parts[1].Rect = area;
  } else {
    // Halves are rounded down and set against the top and bottom edges, so an odd height leaves
    // one row between the two buttons.
    const int32_t h = (area.Bottom - area.Top) / 2;
    layout.Parts[1].Rect = TRect{area.Left, area.Bottom - h, area.Right, area.Bottom};
    layout.Parts[2].Rect = TRect{area.Left, area.Top, area.Right, area.Top + h};
  }
}

void TFrameEditTheme::GetOuterSize(int32_t textWidth, int32_t textHeight, TPoint& size, int32_t buttonCount) {
  TEditPartLayout layout;
  // Lays out a first guess, sees how much of it the text rectangle loses, and adds that to the
  // wanted size. With one button and a text height of 16 the text comes out 18 too narrow, so the
  // width becomes textWidth + 28.
  LayoutParts(layout, textWidth + 10, buttonCount, textHeight + 8);
  const TRect& t = layout.TextRect;
  size.X = textWidth + (textWidth + 10) - (t.Right - t.Left);
  size.Y = textHeight + (textHeight + 8) - (t.Bottom - t.Top);
  LayoutParts(layout, size.X, buttonCount, size.Y);
  // The correction holds only if the width lost doesn't depend on the width itself. A painter that
  // overrides LayoutParts must keep to that or override this method too.
  SLM_ASSERT(layout.TextRect.Right - layout.TextRect.Left == textWidth, "TFrameEditTheme.GetOuterSize: layout differs");
}

bool TFrameEditTheme::RenderPart(TImage*& image, int32_t part, bool enabled, bool pressed, float fade,
                                 int32_t buttonCount, int32_t height, int32_t width) {
  (void)fade;
  (void)buttonCount;
  // The classic look has no states in between: fade is no part of the key, so a running fade keeps
  // the held image.
  const std::u16string key = PartKey(width, height, pressed, enabled);
  if (image && image->Name() == key) return false;
  const bool had = ReleaseImageRef(image);
  // An empty part gets no image; the answer then tells whether one was dropped, so that the
  // control still repaints.
  if (width <= 0 || height <= 0) return had;
  EnsurePixelFormats();
  TDirectBitmap* bitmap = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
  if (part == 0) DrawBoxPart(bitmap, Styles, enabled, width, height);
  else DrawButtonPart(bitmap, Styles, part, enabled, pressed, width, height);
  image = ImageFromBitmap(bitmap, true, key);
  return true;
}

TFrameEditThemeHook FrameEditThemeHook = nullptr;

TFrameEditTheme* GetFrameEditTheme(TControlStyles* styles) {
  TList* themes = styles->ThemeList();
  int32_t index = 0;
  if (themes->FindClass<TFrameEditTheme>(index)) return static_cast<TFrameEditTheme*>(themes->GetItem(index));
  // The hook is asked only when the list holds no edit theme, so setting it later doesn't replace
  // one already registered.
  TFrameEditTheme* theme = FrameEditThemeHook ? FrameEditThemeHook(styles) : New<TFrameEditTheme>(styles);
  themes->Add(theme);
  return theme;
}

// --- edit box ------------------------------------------------------------------------------------

TFrameEdit::TFrameEdit(TDrawFrame* frame, TControlStyles* styles, TFrameEditTheme* painter) : TFrameControl(frame) {
  AssignRef(mStyles, styles ? styles : GlobalDefaultStyles());
  // Needs mStyles set first, since the default painter is looked up in its theme list.
  AssignRef(mPainter, painter ? painter : GetFrameEditTheme(mStyles));
  mFont = mStyles->WindowFont;
  mText = CreateFrameEditText(CreateChildFrame(), mStyles);
  mText->Events()->AddHandlers({kCtlChange, kCtlMouse, kCtlMouseLeave}, this);
  SetTabStop(false);
}

void TFrameEdit::Dispose() {
  if (!Released()) {
    ReleaseImageRefs(mImages, 3, 3);
    // Running fades give back their timer registrations while the control is still whole, before
    // the base class disposes it.
    for (TFadeValue& fade : mFades) fade.Stop(this);
    ReleaseRef(mPainter);
    ReleaseRef(mStyles);
  }
  TFrameControl::Dispose();
}

bool TFrameEdit::IsHot() { return Focused() || mMouseOverBox || mMouseOverText; }

void TFrameEdit::SetPartHot(int32_t part, bool hot) {
  const TEditPart& p = mLayout.Parts[part];
  if (mFades[part].SetTarget(this, hot ? 1 : 0, hot ? p.FadeInMs : p.FadeOutMs)) RenderParts();
}

void TFrameEdit::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == mText && mText) {
    if (code == kCtlChange) {
      Change(param);
    } else if (code == kCtlMouse) {
      // The text control gets the mouse over its own area, so the box learns of it through these
      // events. The text belongs to part 0, which therefore counts as hovered.
      mMouseOverText = true;
      mHovered = 0;
      SetPartHot(0, IsHot());
    } else if (code == kCtlMouseLeave) {
      mMouseOverText = false;
      mHovered = -1;
      SetPartHot(0, IsHot());
    }
  } else if (code == kRefreshEvent) {
    RenderParts();
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TFrameEdit::LayoutParts() {
  mPainter->LayoutParts(mLayout, mWidth, mButtonCount, mHeight);
  if (mText) {
    mText->SetBounds(mLayout.TextRect);
    TPoint pos;
    mText->GetPosition(pos);
    // The text's baseline is measured from its own top, so its position is added to give the
    // box's.
    Baseline = pos.Y + mText->Baseline;
  }
  RenderParts();
}

void TFrameEdit::RenderParts() {
  bool changed = false;
  const bool enabled = IsEnabled();
  for (int32_t i = 0; i < 3; ++i) {
    // Parts the layout no longer has lose their images, for instance after the button count went
    // from 2 to 0.
    if (i >= mLayout.Count) {
      changed |= ReleaseImageRef(mImages[i]);
      continue;
    }
    const TRect& r = mLayout.Parts[i].Rect;
    // A pressed button looks pressed only while the mouse is over it; dragged off, it shows as
    // released though mPressed stays.
    const bool pressed = mPressed == i && mHovered == i;
    // GetValue also ends a fade that has reached its target and gives back its timer registration,
    // so this call matters even for a painter that ignores the fade.
    changed |= mPainter->RenderPart(mImages[i], i, enabled, pressed, mFades[i].GetValue(this), mButtonCount,
                                    r.Bottom - r.Top, r.Right - r.Left);
  }
  if (changed) Invalidate();
}

void TFrameEdit::Paint(TDrawSurface* surface) {
  const TRect clip{0, 0, mWidth, mHeight};
  // In part order, so the buttons lie over the box.
  for (int32_t i = 0; i < mLayout.Count; ++i)
    if (mImages[i]) surface->DrawBitmap(mImages[i], clip, mLayout.Parts[i].Rect.Left, mLayout.Parts[i].Rect.Top);
}

int32_t TFrameEdit::HitTestMouse(TMouseData* mouse) {
  if (mouse->Kind == kMouseWheel && !Focused()) return 0;
  return TFrameControl::HitTestMouse(mouse);
}

void TFrameEdit::MouseEvent(TMouseData* mouse) {
  const int32_t oldHovered = mHovered;
  const int32_t oldPressed = mPressed;
  if (IsEnabled()) {
    mHovered = 0;
    for (int32_t i = 0; i < 3; ++i) {
      if (i >= mLayout.Count) {
        // A fade of a part that is gone would otherwise go on holding the refresh timer.
        mFades[i].Stop(this);
        continue;
      }
      const bool inside = PointInRect(mLayout.Parts[i].Rect, mouse->LocalPt.X, mouse->LocalPt.Y);
      // Part 0 covers the whole box, so a button containing the point overrides it later in the
      // loop.
      if (inside) mHovered = i;
      // Must be set before IsHot is called, which reads it.
      if (i == 0) mMouseOverBox = inside;
      const bool hot = i == 0 ? IsHot() : inside;
      mFades[i].SetTarget(this, hot ? 1 : 0, hot ? mLayout.Parts[i].FadeInMs : mLayout.Parts[i].FadeOutMs);
    }
    // Drops a press as soon as the mouse data lacks this button bit, whatever the kind of event.
    // It comes before the kMouseDown branch, which sets the press anew.
    if (mPressed >= 0 && (mouse->Buttons() & 0x10) == 0) mPressed = -1;
    if (mouse->Kind == kMouseMove && mPressed >= 0) {
      Invalidate();
    } else if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) {
      // Set before Click, so that handlers asking for PressedPart see the new part. TRepeatHelper
      // notes the hovered part on the click and disarms once the pressed part differs from it.
      mPressed = mHovered;
      Click();
    } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft) {
      mPressed = -1;
    }
  } else {
    mHovered = 0;
    mPressed = -1;
  }
  TFrameControl::MouseEvent(mouse);
  if (mHovered != oldHovered || mPressed != oldPressed || IsEnabled()) RenderParts();
}

void TFrameEdit::MouseLeave() {
  mMouseOverBox = false;
  // mPressed is kept, so a repeat helper stays armed but sends no clicks until the mouse is back
  // over the pressed part.
  mHovered = -1;
  // The box stays hot if it has the focus or the mouse has moved onto its text.
  SetPartHot(0, IsHot());
  for (int32_t i = 1; i < mLayout.Count; ++i) SetPartHot(i, false);
  TFrameControl::MouseLeave();
}

void TFrameEdit::FocusChanged() {
  SetPartHot(0, IsHot());
  TFrameControl::FocusChanged();
}

void TFrameEdit::EnabledChanged() {
  TFrameControl::EnabledChanged();
  if (mText) mText->SetReadOnly(!IsEnabled());
  SetPartHot(0, IsHot());
  // Needed even when no fade target changed, because the part images depend on the enabled state.
  LayoutParts();
}

void TFrameEdit::GetFont(TFontParams& font) {
  font = mFont;
  // Only the copy handed out is greyed; mFont keeps its own colour for when the box is enabled
  // again.
  if (!IsEnabled()) font.TextColor = Color32ToRGB24(mStyles->ShadowColor);
}

void TFrameEdit::SetFont(const TFontParams& font) {
  mFont = font;
  // Comes before ConstrainSize, which with automatic height measures the text and so needs the new
  // font in effect.
  NotifyFontChanged();
  int32_t w = mWidth;
  int32_t h = mHeight;
  ConstrainSize(w, h);
  SetSize(w, h);
  // Called even if the size came out the same, since the text's baseline can still differ.
  LayoutParts();
}

void TFrameEdit::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameControl::ConstrainSize(width, height);
  // Automatic height overrides the height asked for. It comes after the base class, so it is
  // worked out from the final width.
  if (mAutoHeight && mText) height = GetPreferredHeight(width);
}

void TFrameEdit::AfterResize() {
  TFrameControl::AfterResize();
  LayoutParts();
}

int32_t TFrameEdit::GetPreferredWidth() {
  TPoint size;
  mPainter->GetOuterSize(mText->GetPreferredWidth(), mHeight, size, mButtonCount);
  return size.X;
}

int32_t TFrameEdit::GetPreferredHeight(int32_t width) {
  TPoint size;
  // The outer width can stand in for the text width because the classic layout's vertical margins
  // don't depend on it: a text height of 16 gives 24 at any width.
  mPainter->GetOuterSize(width, mText->GetPreferredHeight(width), size, mButtonCount);
  return size.Y;
}

void TFrameEdit::SetAutoHeight(bool autoHeight) {
  if (autoHeight == mAutoHeight) return;
  mAutoHeight = autoHeight;
  if (autoHeight) SetSize(mWidth, mHeight);
}

void TFrameEdit::SetButtonCount(int32_t count) {
  // Mapped to 0 before the comparison, so 5 on a box without buttons changes nothing.
  if (count < 0 || count > 2) count = 0;
  if (count == mButtonCount) return;
  mButtonCount = count;
  if (mAutoHeight) SetSize(mWidth, mHeight);
  // The text rectangle and the parts move with the button count even when the outer size stays.
  LayoutParts();
}

TFrameEdit* CreateFrameEdit(TDrawFrame* frame, TControlStyles* styles) {
  if (!styles) styles = GetFrameStyles(frame);
  return New<TFrameEdit>(frame, styles, GetFrameEditTheme(styles));
}

bool GetFrameEditOfText(TObject* object, TFrameEdit*& edit) {
  edit = nullptr;
  auto* text = dynamic_cast<TFrameEditText*>(object);
  if (!text) return false;
  // The constructor puts the text on a child frame of its box, so the box is looked for as the
  // parent; a parent of another class gives nil though the answer is still true.
  edit = dynamic_cast<TFrameEdit*>(text->Parent());
  return true;
}

}  // namespace slm
