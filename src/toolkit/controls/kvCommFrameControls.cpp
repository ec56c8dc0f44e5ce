/*
 * Implements a control that holds a styles reference, a filled panel with a one-line caption, and
 * an image control with optional affine transform and opacity. In the panel, a change of text,
 * font or enabled state rebuilds the caption element, while a change of size or alignment only
 * lays it out again. The image control keeps one source image and derives half-alpha and faded
 * copies from it, which must be dropped whenever their source or opacity changes. Setters
 * invalidate the old area before they change state and the new area afterwards.
 */
#include "toolkit/controls/kvCommFrameControls.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"

namespace slm {

// The address of a function is a constant initializer, so the hooks are usable before any dynamic
// initialization runs.
TAllocFramePanelHook AllocFramePanel = &CreateFramePanel;
TAllocFrameImageHook AllocFrameImage = &CreateFrameImage;

TFramePanel* CreateFramePanel(TDrawFrame* frame, TControlStyles* styles) { return New<TFramePanel>(frame, styles); }
TFrameImage* CreateFrameImage(TDrawFrame* frame) { return New<TFrameImage>(frame); }

// --- styled control ------------------------------------------------------------------------------

TStyledControl::TStyledControl(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame) {
  AssignRef(Styles, styles ? styles : GlobalDefaultStyles());
  StylesAssigned();
}

void TStyledControl::Dispose() {
  // The reference is dropped only while Released() is still false, and before the base class
  // disposes of itself.
  if (!Released()) ReleaseRef(Styles);
  TFrameControl::Dispose();
}

// --- panel ---------------------------------------------------------------------------------------

TFramePanel::TFramePanel(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame) {
  TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  if (s) AssignRef(Brush, s->GetFaceBrush());
}

void TFramePanel::Dispose() {
  if (!Released()) {
    ReleaseRef(Brush);
    ReleaseRef(CaptionText);
  }
  TFrameControl::Dispose();
}

TRect TFramePanel::CaptionRect() {
  // With no caption element the rectangle is empty, so callers can invalidate it without a check
  // of their own.
  if (!CaptionText) return TRect{};
  TRect r;
  CaptionText->GetTextRect(TPoint{CaptionX, CaptionY}, r);
  return r;
}

void TFramePanel::Paint(TDrawSurface* surface) {
  const TRect client{0, 0, mWidth, mHeight};
  if (Brush) Brush->FillClipped(surface, client, client);
  if (CaptionText) surface->DrawTextElement(CaptionText, TPoint{CaptionX, CaptionY}, client);
}

void TFramePanel::Invalidate() {
  if (!Frame()) return;
  if (Brush) InvalidateRect(TRect{0, 0, mWidth, mHeight});
  InvalidateRect(CaptionRect());
}

void TFramePanel::AfterResize() {
  TFrameControl::AfterResize();
  if (ClipChildren && Frame()) Frame()->SetClipRect(TRect{0, 0, mWidth, mHeight});
  LayoutCaption();
}

void TFramePanel::SetBrush(TFrameBrush* brush, bool adopt) {
  // Setting the brush already held must not change the reference count: an adopted duplicate
  // reference is given back, and a borrowed one needs nothing.
  if (brush == Brush) {
    if (adopt && brush) brush->Free();
    return;
  }
  const bool had = Brush != nullptr;
  // Invalidates while the old brush is still set, because Invalidate covers the whole panel only
  // when there is a brush. If there was none, the call at the end does this for the new one.
  Invalidate();
  ReleaseRef(Brush);
  Brush = brush;
  if (brush && !adopt) brush->AddRef();
  if (!had) Invalidate();
}

void TFramePanel::SetColor(TArgbColor colour) {
  // CreateColorBrush hands over a fresh reference, so the brush is adopted rather than referenced
  // again.
  if (colour != 0) SetBrush(CreateColorBrush(colour), true);
  else SetBrush(nullptr, false);
}

void TFramePanel::SetCaption(const std::u16string& text) {
  if (text == Caption) return;
  Caption = text;
  RebuildCaption();
}

void TFramePanel::SetCaptionAlignment(uint8_t alignment) {
  SLM_ASSERT(alignment <= kPanelCaptionRight, "TFramePanel.SetCaptionAlignment: unknown alignment");
  if (alignment == CaptionAlignment) return;
  CaptionAlignment = alignment;
  LayoutCaption();
}

void TFramePanel::SetClipChildren(bool clip) {
  ClipChildren = clip;
  if (!Frame()) return;
  // The clip rectangle is brought up to date before clipping is switched on, as AfterResize
  // maintains it only while ClipChildren is set.
  if (clip) Frame()->SetClipRect(TRect{0, 0, mWidth, mHeight});
  Frame()->SetClipped(clip);
}

void TFramePanel::SetFont(const TFontParams& font) {
  // Once set, the panel's own font cuts it off from the parent's font and from the disabled text
  // colour. The HasOwnFont test matters on the first call, when Font may equal the new value by
  // chance without being in force.
  if (HasOwnFont && SameFontParams(Font, font)) return;
  Font = font;
  HasOwnFont = true;
  RebuildCaption();
  NotifyFontChanged();
}

void TFramePanel::GetFont(TFontParams& font) {
  if (HasOwnFont) {
    font = Font;
    return;
  }
  TFrameControl::GetFont(font);
  // Only an inherited font is greyed while disabled; a font set through SetFont is returned
  // unchanged above.
  if (!IsEnabled())
    if (TControlStyles* s = GetStyles()) font.TextColor = Color32ToRGB24(s->ShadowColor);
}

void TFramePanel::ParentFontChanged(bool& propagate) {
  propagate = !HasOwnFont;
  if (!HasOwnFont) RebuildCaption();
}

void TFramePanel::SettingsChanged() { RebuildCaption(); }

void TFramePanel::EnabledChanged() {
  TFrameControl::EnabledChanged();
  // GetFont ignores the enabled state for an own font, so there is nothing to rebuild or announce.
  if (HasOwnFont) return;
  NotifyFontChanged();
  RebuildCaption();
}

void TFramePanel::RebuildCaption() {
  // The old area must be invalidated before the element is released, since CaptionRect measures
  // that element. LayoutCaption then sees only the new text.
  InvalidateRect(CaptionRect());
  ReleaseRef(CaptionText);
  if (Frame() && !Caption.empty()) {
    TFontParams font;
    GetFont(font);
    CaptionText = Frame()->CreateTextElement(font, 0, Caption);
  }
  LayoutCaption();
}

void TFramePanel::LayoutCaption() {
  if (!CaptionText) {
    // A negative baseline marks a control without text; TFrameCaption centres such a child
    // vertically instead of aligning it on the baseline.
    Baseline = -1;
    return;
  }
  // Taken before CaptionX and CaptionY change, so that the area the text leaves is repainted too.
  const TRect old = CaptionRect();
  TTextFontMetrics metrics;
  CaptionText->GetFontMetrics(metrics);
  const int32_t w = CaptionText->GetTextWidth();
  int32_t x = 0;
  if (CaptionAlignment == kPanelCaptionRight) x = mWidth - w;
  else if (CaptionAlignment == kPanelCaptionCentre) x = (mWidth - w) / 2;
  // A caption wider than the panel starts at the left edge and is cut off on the right. With a
  // panel width of 100 and a text width of 40, x is 30 centred and 60 right-aligned; with a text
  // width of 120, both would be negative and become 0.
  CaptionX = std::max(x, 0);
  CaptionY = (mHeight - metrics.Height) / 2;
  Baseline = metrics.Ascent + CaptionY;
  InvalidateRect(old);
  InvalidateRect(CaptionRect());
}

void TFramePanel::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  if (MouseMode == 2 && mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) Click();
}

int32_t TFramePanel::PtInControl(int32_t x, int32_t y) { return MouseMode == 0 ? 0 : TFrameControl::PtInControl(x, y); }

int32_t TFramePanel::GetPreferredWidth() { return CaptionText ? CaptionText->GetTextWidth() : mWidth; }

int32_t TFramePanel::GetPreferredHeight(int32_t width) {
  (void)width;
  if (!CaptionText) return mHeight;
  TTextFontMetrics metrics;
  CaptionText->GetFontMetrics(metrics);
  return metrics.Height;
}

// --- image ---------------------------------------------------------------------------------------

TImage* CreateAlphaScaledImage(TImage* image, int32_t numerator, int32_t shift) {
  // Works on a 32-bit copy, so the source image is never altered. An empty image, or one without a
  // direct bitmap, gives nil.
  if (!image || image->Width() <= 0 || image->Height() <= 0) return nullptr;
  TDirectBitmap* source = GetImageDirectBitmap(image);
  if (!source) return nullptr;
  auto copy = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(image->Width(), image->Height(), FormatA8R8G8B8));
  copy->CopyRect(TRect{0, 0, image->Width(), image->Height()}, source, TPoint{0, 0});
  for (int32_t y = 0; y < copy->Height(); ++y) {
    uint32_t* row = copy->Row32(y);
    // Keeps the colour bits and scales only the top byte. Alpha 200 with (1, 1) becomes 100; with
    // (128, 8), used for draw value 127, it is 200 * 128 >> 8 = 100 as well. The numerator must
    // not exceed 1 << shift, or the result could spill out of the byte.
    for (int32_t x = 0; x < copy->Width(); ++x) row[x] = (row[x] & 0x00FFFFFFu) | ((((row[x] >> 24) * static_cast<uint32_t>(numerator)) >> shift) << 24);
  }
  return ImageFromBitmap(copy.Detach(), true, image->Name());
}

int32_t GetImagePixelAlpha(TImage* image, int32_t x, int32_t y) {
  if (!image || x < 0 || y < 0 || x >= image->Width() || y >= image->Height()) return 0;
  TPixelFormat* format = image->PixelFormat();
  if (!format || !format->HasAlpha()) return 255;
  TBitmap* level = image->Store()->GetMipLevel(0, FormatA8R8G8B8, nullptr);
  if (!level || x >= level->Width() || y >= level->Height()) return 0;
  uint8_t pixel[4] = {0, 0, 0, 0};
  level->GetPixels(pixel, 4, 0, x, y, 1);
  // A8R8G8B8 lies in memory as blue, green, red, alpha, so the alpha is the last byte.
  return pixel[3];
}

void TFrameImage::Dispose() {
  if (!Released()) {
    ReleaseImageRef(DisabledImage);
    ReleaseImageRef(FadedImage);
    ReleaseImageRef(Image);
  }
  TFrameControl::Dispose();
}

TRect TFrameImage::ImageRect() const {
  if (!Image) return TRect{};
  if (TransformState == 1) return QuadBounds;
  return TRect{0, 0, Image->Width(), Image->Height()};
}

TImage* TFrameImage::ShownImage() {
  if (!Image) return nullptr;
  if (IsEnabled()) return Image;
  // The half-alpha copy is made on first need and kept until the image is replaced.
  if (!DisabledImage) DisabledImage = CreateAlphaScaledImage(Image, 1, 1);
  return DisabledImage;
}

TFloatPoint TFrameImage::ImageToControl(float u, float v) const {
  // Measures from the offset point, scales along the two axes and adds the origin. ControlToImage
  // is the exact inverse.
  const float du = u - TransformOffset.X, dv = v - TransformOffset.Y;
  return TFloatPoint{Transform.Origin.X + Transform.AxisX.X * du + Transform.AxisY.X * dv,
                     Transform.Origin.Y + Transform.AxisX.Y * du + Transform.AxisY.Y * dv};
}

TFloatPoint TFrameImage::ControlToImage(float x, float y) const {
  if (TransformState != 1) return TFloatPoint{x, y};
  const double dx = x - Transform.Origin.X, dy = y - Transform.Origin.Y;
  // Solves the two axis equations by Cramer's rule with the stored inverse determinant. For axes
  // (2, 0) and (0, 2) that is 0.25, so dx = 100 gives u = 100 * 2 * 0.25 = 50 before the offset is
  // added.
  const double u = (dx * Transform.AxisY.Y - dy * Transform.AxisY.X) * Transform.InvDeterminant;
  const double v = (dy * Transform.AxisX.X - dx * Transform.AxisX.Y) * Transform.InvDeterminant;
  return TFloatPoint{static_cast<float>(u + TransformOffset.X), static_cast<float>(v + TransformOffset.Y)};
}

void TFrameImage::ComputeQuad() {
  QuadBounds = TRect{};
  if (TransformState != 1 || !Image) return;
  const float w = static_cast<float>(Image->Width()), h = static_cast<float>(Image->Height());
  // All four corners are needed, because a rotation or a mirroring axis can make any of them the
  // extreme one.
  const TFloatPoint corners[4] = {ImageToControl(0, 0), ImageToControl(w, 0), ImageToControl(0, h),
                                  ImageToControl(w, h)};
  float l = corners[0].X, t = corners[0].Y, r = l, b = t;
  for (const TFloatPoint& p : corners) {
    l = std::min(l, p.X);
    t = std::min(t, p.Y);
    r = std::max(r, p.X);
    b = std::max(b, p.Y);
  }
  // Rounds outwards so that partly covered pixels are included: a span from 10.2 to 20.5 becomes
  // 10 to 21.
  QuadBounds = TRect{static_cast<int32_t>(std::floor(l)), static_cast<int32_t>(std::floor(t)),
                     static_cast<int32_t>(std::ceil(r)), static_cast<int32_t>(std::ceil(b))};
}

void TFrameImage::SetImage(TImage* image, bool owned, int32_t sizeMode, uint8_t drawValue) {
  InvalidateRect(ImageRect());
  // The faded copy has the old image and the old draw value baked into its alpha, so a change of
  // either discards it.
  if (image != Image || drawValue != DrawValue) ReleaseImageRef(FadedImage);
  if (image != Image) {
    ReleaseImageRef(DisabledImage);
    ReleaseImageRef(Image);
    Image = image;
    if (image && !owned) image->AddRef();
    if (image && !IsEnabled()) DisabledImage = CreateAlphaScaledImage(image, 1, 1);
  } else if (image && owned) {
    image->Free();  // the same image handed over again: keep one reference
  }
  OwnsImage = owned && image;
  DrawValue = drawValue;
  // The first two size modes drop the transform; any other value keeps it and recomputes the
  // bounds for the new image size.
  if (sizeMode == kImageSizeToImage) {
    TransformState = 0;
    SetSize(image ? image->Width() : 0, image ? image->Height() : 0);
  } else if (sizeMode == kImageKeepSize) {
    TransformState = 0;
  } else {
    ComputeQuad();
  }
  InvalidateRect(ImageRect());
}

// Mind the parameter order: the y axis comes before the x axis.
void TFrameImage::SetTransform(const TFloatPoint& origin, const TFloatPoint& offset, const TFloatPoint& yAxis,
                               const TFloatPoint& xAxis) {
  InvalidateRect(ImageRect());
  Transform.Origin = origin;
  Transform.AxisX = xAxis;
  Transform.AxisY = yAxis;
  const double det = static_cast<double>(xAxis.X) * yAxis.Y - static_cast<double>(xAxis.Y) * yAxis.X;
  // Parallel or zero axes give a determinant of 0, for example (1, 1) and (2, 2): 1 * 2 - 1 * 2.
  // There is no inverse then, and state -1 keeps Paint and PtInControl away from the image.
  Transform.InvDeterminant = det != 0 ? 1.0 / det : 0;
  TransformState = det != 0 ? 1 : -1;
  TransformOffset = offset;
  ComputeQuad();
  InvalidateRect(ImageRect());
}

void TFrameImage::SetScaleTransform(float pivotY, float pivotX, float scale) {
  const float w = Image ? static_cast<float>(Image->Width()) : 0, h = Image ? static_cast<float>(Image->Height()) : 0;
  // Origin and offset are the same point, so the pivot stays in place. A 100 by 40 image with both
  // fractions 0.5 and scale 2 has its pivot at (50, 20) and covers (-50, -20) to (150, 60). The
  // fractions are passed y first.
  const TFloatPoint pivot{pivotX * w, pivotY * h};
  SetTransform(pivot, pivot, TFloatPoint{0, scale}, TFloatPoint{scale, 0});
}

void TFrameImage::SetBackground(TArgbColor colour) {
  if (SameColor32(colour, Background, true)) return;
  // Invalidated on both sides of the change, because the control's full area counts only while the
  // background has a non-zero alpha.
  Invalidate();
  Background = colour;
  Invalidate();
}

void TFrameImage::Invalidate() {
  if (!Frame()) return;
  if ((Background >> 24) != 0) InvalidateRect(TRect{0, 0, mWidth, mHeight});
  InvalidateRect(ImageRect());
}

void TFrameImage::EnabledChanged() {
  // The faded copy was made from the image shown in the former state, so it must be made anew from
  // the other one.
  ReleaseImageRef(FadedImage);
  TFrameControl::EnabledChanged();
  Invalidate();
}

void TFrameImage::Paint(TDrawSurface* surface) {
  const TRect client{0, 0, mWidth, mHeight};
  if ((Background >> 24) != 0) surface->FillRect(client, Background);
  TImage* image = ShownImage();
  if (!Frame() || !image || TransformState == -1) return;
  if (DrawValue < 255) {
    // The surface draws at full opacity: the draw value goes into a copy's alpha.
    if (!FadedImage) FadedImage = CreateAlphaScaledImage(image, DrawValue + 1, 8);
    image = FadedImage;
  }
  if (TransformState == 1) {
    const float w = static_cast<float>(image->Width()), h = static_cast<float>(image->Height());
    // Top left, top right and bottom left are enough, as an affine image is a parallelogram and
    // the fourth corner follows from them.
    const TFloatPoint c[3] = {ImageToControl(0, 0), ImageToControl(w, 0), ImageToControl(0, h)};
    const TPoint corners[3] = {{static_cast<int32_t>(std::lround(c[0].X)), static_cast<int32_t>(std::lround(c[0].Y))},
                               {static_cast<int32_t>(std::lround(c[1].X)), static_cast<int32_t>(std::lround(c[1].Y))},
                               {static_cast<int32_t>(std::lround(c[2].X)), static_cast<int32_t>(std::lround(c[2].Y))}};
    surface->DrawTransformed(image, corners, true, client);
  } else {
    surface->DrawBitmap(image, client, 0, 0);
  }
}

int32_t TFrameImage::PtInControl(int32_t x, int32_t y) {
  // A threshold of 0 or less hits the whole rectangle, and 256 or more, the default, hits nothing
  // because no alpha reaches it. In between, a background at least that opaque makes the whole
  // rectangle hit, otherwise the image pixel decides.
  if (HitAlpha <= 0) return TFrameControl::PtInControl(x, y);
  if (HitAlpha >= 256) return 0;
  if (static_cast<int32_t>(Background >> 24) >= HitAlpha && TFrameControl::PtInControl(x, y)) return 1;
  if (!Image || TransformState == -1) return 0;
  int32_t ix = x, iy = y;
  if (TransformState == 1) {
    const TFloatPoint p = ControlToImage(static_cast<float>(x), static_cast<float>(y));
    ix = static_cast<int32_t>(std::lround(p.X));
    iy = static_cast<int32_t>(std::lround(p.Y));
  }
  // Tests the original image and not the shown copy, so disabling or fading the control does not
  // change its hit area.
  return GetImagePixelAlpha(Image, ix, iy) >= HitAlpha ? 1 : 0;
}

}  // namespace slm
