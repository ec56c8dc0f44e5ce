// The list view's unit, part two: thumbnail tiles, their theme and the shadow cache.
#include "editor/filebrowser/lists/kvListView3Tiles.h"

#include <algorithm>
#include <cmath>

#include "editor/filebrowser/lists/kvListView3Rules.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/layout/kvSlmSelectionTheme.h"

namespace slm::kvlistview3 {

namespace {


// The toolkit's shadow grows the shadowed rectangle by these sides.
constexpr int32_t kShadowLeft = 8, kShadowTop = 8, kShadowRight = 12, kShadowBottom = 12;
// Shadows of pictures this large are made anew each time.
constexpr int32_t kShadowCacheLimit = 1024;

// The gap between picture box and caption line, before scaling.
constexpr double kCaptionGap = 8;

}  // namespace

// The smaller of the two ratios decides, and that side takes the box's full length. A 400 by 300
// picture in a 120 by 80 box has ratios 0.3 and 0.267, so the height becomes 80 and the width 107.
// The min keeps rounding from passing the box.
TPoint FitPictureSize(int32_t pictureWidth, int32_t pictureHeight, int32_t boxWidth, int32_t boxHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0) pictureWidth = 3, pictureHeight = 2;
  const double e = static_cast<double>(boxWidth) / pictureWidth;
  const double f = static_cast<double>(boxHeight) / pictureHeight;
  if (e >= f) return TPoint{std::min(RoundToInt(pictureWidth * f), boxWidth), boxHeight};
  return TPoint{boxWidth, std::min(RoundToInt(pictureHeight * e), boxHeight)};
}

// --- theme ---------------------------------------------------------------------------------------

TSlideTheme::TSlideTheme(TDrawFrame* frame) : TFrameControl(frame) { SetVisible(false); }

void TSlideTheme::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Margins = TRect{left, top, right, bottom};
}

// Without a frame there is nothing to measure the font with, so the line counts as 0 high.
int32_t TSlideTheme::CaptionLineHeight() {
  if (!CaptionShown || !Frame()) return 0;
  TTextFontMetrics metrics;
  Frame()->GetFontMetrics(Font, metrics);
  return metrics.Height;
}

// The inverse of the tile's PictureBox, so both must add up the same parts. With margins 6, 8, 6,
// 8, scale 1 and a 16 pixel line, a 120 by 80 box needs a tile of 132 by 120.
TPoint TSlideTheme::TileSizeFor(const TPoint& box) {
  TPoint size{Scale(Margins.Left) + box.X + Scale(Margins.Right), Scale(Margins.Top) + box.Y + Scale(Margins.Bottom)};
  if (CaptionShown) size.Y += CaptionLineHeight() + Scale(kCaptionGap);
  return size;
}

TSlideTheme* CreateDefaultSlideTheme(TDrawFrame* frame, TControlStyles* styles) {
  auto* theme = New<TSlideTheme>(frame);
  if (!styles) styles = GlobalDefaultStyles();
  if (styles) theme->Font = styles->DefaultFont;
  const double s = styles ? styles->ScaleX : 1.0;
  // Under the default rounding mode halves go to the even number: 6 at a scale of 1.75 is 10.5 and
  // becomes 10.
  auto scaled = [s](double v) { return static_cast<int32_t>(std::nearbyint(v * s)); };
  theme->SetMargins(scaled(6), scaled(8), scaled(6), scaled(8));
  return theme;
}

TSlideThemeCreator SlideThemeCreator = &CreateDefaultSlideTheme;

// --- shadows -------------------------------------------------------------------------------------

void TShadowCache::GetShadow(const TPoint& size, TShadowEntry& entry) {
  // The entry is overwritten without releasing what it held, so callers must give up an earlier
  // picture first.
  entry = TShadowEntry{};
  if (size.X <= 0 || size.Y <= 0) return;
  const auto key = std::make_pair(size.X, size.Y);
  if (auto it = mEntries.find(key); it != mEntries.end()) {
    entry = it->second;
    if (entry.Picture) entry.Picture->AddRef();
    return;
  }
  // The image is made larger than the picture by the shadow's sides and shifted back by the
  // offset: a 100 by 80 size asks for 120 by 100, placed at -8, -8.
  entry.Picture =
      GetShadowImage(size.X + kShadowLeft + kShadowRight, size.Y + kShadowTop + kShadowBottom);
  entry.Offset = TPoint{-kShadowLeft, -kShadowTop};
  if (size.X < kShadowCacheLimit && size.Y < kShadowCacheLimit) {
    // This second reference belongs to the cache; the first one goes to the caller.
    if (entry.Picture) entry.Picture->AddRef();
    mEntries[key] = entry;
  }
}

void TShadowCache::Clear() {
  // Gives up only the cache's own references; a tile that took a shadow earlier still holds its
  // own.
  for (auto& [key, entry] : mEntries) ReleaseImageRef(entry.Picture);
  mEntries.clear();
}

TShadowCache& ShadowCache() {
  static TShadowCache cache;
  return cache;
}

// --- tiles ---------------------------------------------------------------------------------------

TFrameSlideItem::TFrameSlideItem(TFrameListView* view, TSlideThemeCreator creator, TDrawFrame* frame)
    : TFrameControl(frame), mCreator(creator), mView(view) {
  // The tile's own creator wins, then the installed one, then the default. The creator must return
  // a theme, since the layout methods use mTheme without a check.
  TSlideThemeCreator make = creator ? creator : SlideThemeCreator;
  if (!make) make = &CreateDefaultSlideTheme;
  mTheme = make(CreateChildFrame(), GetStyles());
}

void TFrameSlideItem::Dispose() {
  if (!Released()) {
    ReleaseImageRef(mPicture);
    ReleaseImageRef(mShadow.Picture);
    // The caption and the theme are only forgotten here, not freed; the two pictures are the
    // references this class counts itself.
    mCaptionControl = nullptr;
    mTheme = nullptr;
  }
  TFrameControl::Dispose();
}

// Clearing the picture makes the next Paint fetch a shadow for the size fitted then.
void TFrameSlideItem::DropShadow() {
  ReleaseImageRef(mShadow.Picture);
  mShadow = TShadowEntry{};
  mShadowSize = TPoint{};
}

void TFrameSlideItem::DropCaption() {
  if (mCaptionControl) {
    TFrameCaption* caption = mCaptionControl;
    // The field is cleared before Free, so code that runs during the freeing finds no caption
    // here.
    mCaptionControl = nullptr;
    caption->Free();
  }
}

void TFrameSlideItem::SetImage(TImage* picture) {
  if (picture != mPicture) {
    ReleaseImageRef(mPicture);
    mPicture = picture;
  } else if (picture) {
    // The same picture again: the tile holds one reference only.
    picture->Release();
  }
  // Done for the same picture too: the next Paint measures it and looks at its alpha again.
  DropShadow();
  Invalidate();
}

bool TFrameSlideItem::SetImageIfLarger(TImage* picture, const TPoint& decodedSize, bool force) {
  if (!force) {
    const TRect box = PictureBox();
    // One short side is enough to refuse: for a 120 by 80 box a decoded size of 160 by 60 is
    // turned down.
    if (decodedSize.X < box.Right - box.Left || decodedSize.Y < box.Bottom - box.Top) return false;
  }
  SetImage(picture);
  return true;
}

void TFrameSlideItem::SetCaption(const std::u16string& text) {
  if (text == mCaption) return;
  mCaption = text;
  // The control gets its text and font only when Paint creates it, so a change drops it and the
  // next Paint builds a new one.
  DropCaption();
  Invalidate();
}

void TFrameSlideItem::SetFont(const TFontParams& font) {
  mTheme->SetFont(font);
  DropCaption();
  Invalidate();
}

void TFrameSlideItem::NotifyPictureBox() {
  const TRect box = PictureBox();
  const TPoint size{box.Right - box.Left, box.Bottom - box.Top};
  // Keeps the tile alive through both handlers, in case the first one lets go of the last other
  // reference.
  TRef<TFrameSlideItem> hold = TRef<TFrameSlideItem>::Share(this);
  if (OnCancelPicture) OnCancelPicture(this, mKey, size);
  if (OnRequestPicture) OnRequestPicture(this, mKey, size);
}

void TFrameSlideItem::AfterResize() {
  TFrameControl::AfterResize();
  NotifyPictureBox();
}

// Measured up from the bottom margin. In a tile 120 high with a bottom margin of 8 and a 16 pixel
// line it spans 96 to 112.
TRect TFrameSlideItem::CaptionRect() {
  const TRect& m = mTheme->Margins;
  const int32_t bottom = mHeight - Scale(m.Bottom);
  return TRect{Scale(m.Left), bottom - mTheme->CaptionLineHeight(), mWidth - Scale(m.Right), bottom};
}

// Takes away what TileSizeFor adds, the caption line and its gap included, so a change to one
// needs the same change in the other.
TRect TFrameSlideItem::PictureBox() {
  const TRect& m = mTheme->Margins;
  TRect box{Scale(m.Left), Scale(m.Top), mWidth - Scale(m.Right), mHeight - Scale(m.Bottom)};
  if (mTheme->CaptionShown) box.Bottom -= mTheme->CaptionLineHeight() + Scale(kCaptionGap);
  return box;
}

TPoint TFrameSlideItem::FittedSize() {
  const TRect box = PictureBox();
  return mPicture ? FitPictureSize(mPicture->Width(), mPicture->Height(), box.Right - box.Left, box.Bottom - box.Top)
                  : FitPictureSize(0, 0, box.Right - box.Left, box.Bottom - box.Top);
}

// Centred across and standing on the box's bottom: a 107 by 80 fit in a 120 by 80 box starting at
// 6 runs from 12 to 119.
TRect TFrameSlideItem::FittedPictureRect() {
  const TRect box = PictureBox();
  const TPoint fit = FittedSize();
  const int32_t left = box.Left + (box.Right - box.Left - fit.X) / 2;
  return TRect{left, box.Bottom - fit.Y, left + fit.X, box.Bottom};
}

// Compares the two rectangles in screen coordinates, so scrolling is accounted for. A tile without
// a view or clip area counts as on screen.
bool TFrameSlideItem::OnScreen() {
  if (!mView || !mView->ClipControl()) return true;
  TPoint a, b;
  ClientToScreen(0, 0, a);
  TFrameControl* clip = mView->ClipControl();
  clip->ClientToScreen(0, 0, b);
  const TRect mine{a.X, a.Y, a.X + mWidth, a.Y + mHeight};
  return !IsEmptyRect(IntersectRects(mine, TRect{b.X, b.Y, b.X + clip->Width(), b.Y + clip->Height()}));
}

void TFrameSlideItem::Paint(TDrawSurface* surface) {
  const TRect whole{0, 0, mWidth, mHeight};
  // Tiles out of sight stop here, before a caption control or a shadow is made for them.
  if (!OnScreen()) {
    surface->FillRect(whole, 0xFFFFFFFFu);
    return;
  }
  const bool captioned = mTheme->CaptionShown;
  if (captioned && !mCaptionControl && AllocFrameCaption) {
    mCaptionControl = AllocFrameCaption(CreateChildFrame());
    mCaptionControl->SetFontInherit(mTheme->Font, 0);
    mCaptionControl->SetAlignment(kCaptionAlignCentre);
    mCaptionControl->SetCaption(mCaption);
  }
  if (mCaptionControl) {
    const TRect r = CaptionRect();
    const int32_t width = std::max(r.Right - r.Left, 0);
    // The height depends on the width, so it is asked for first; the control is then centred on
    // the caption line, or starts at its top when it is taller.
    const int32_t height = mCaptionControl->GetPreferredHeight(width);
    mCaptionControl->SetBounds(TRect{r.Left, 0, r.Left + width, height});
    const int32_t top = r.Top + std::max((r.Bottom - r.Top - height) / 2, 0);
    mCaptionControl->SetPosition(r.Left, top);
  }
  const TRect box = PictureBox();
  const int32_t boxWidth = box.Right - box.Left, boxHeight = box.Bottom - box.Top;
  const TPoint fit = FittedSize();
  // The fitted size changes with the tile's size and with the picture, and a shadow fits one size
  // only.
  if (fit.X != mShadowSize.X || fit.Y != mShadowSize.Y) DropShadow();
  // A picture with alpha casts no rectangular shadow.
  const bool alpha = mPicture && mPicture->PixelFormat() && mPicture->PixelFormat()->HasAlpha();
  if (!mShadow.Picture && fit.X > 0 && fit.Y > 0 && !alpha) {
    ShadowCache().GetShadow(fit, mShadow);
    mShadowSize = fit;
  }
  // An empty tile without a caption gets no shadow.
  if (mShadow.Picture && (mPicture || captioned)) {
    const int32_t x = box.Left + (boxWidth - fit.X) / 2 + mShadow.Offset.X;
    const int32_t y = box.Top + mShadow.Offset.Y + (captioned ? boxHeight - fit.Y : (boxHeight - fit.Y) / 2);
    surface->DrawBitmap(mShadow.Picture, whole, x, y);
  }
  if (mPicture) {
    const int32_t pw = mPicture->Width(), ph = mPicture->Height();
    if (pw != boxWidth && ph != boxHeight) {
      // The smaller ratio fits both sides and may enlarge: a 60 by 60 picture in a 120 by 80 box
      // is drawn 80 by 80.
      const double k = std::min(static_cast<double>(boxWidth) / pw, static_cast<double>(boxHeight) / ph);
      const int32_t w = RoundToInt(pw * k), h = RoundToInt(ph * k);
      const int32_t x = box.Left + (boxWidth - w) / 2;
      const int32_t y = captioned ? box.Bottom - h : box.Top + (boxHeight - h) / 2;
      // Top left, top right and bottom left are enough to place the picture; the fourth corner
      // follows from them.
      const TPoint corners[3] = {{x, y}, {x + w, y}, {x, y + h}};
      surface->DrawTransformed(mPicture, corners, true, whole);
    } else {
      const int32_t x = box.Left + (boxWidth - pw) / 2;
      const int32_t y = captioned ? box.Bottom - ph : box.Top + (boxHeight - fit.Y) / 2;
      surface->DrawBitmap(mPicture, whole, x, y);
    }
  } else {
    TControlStyles* styles = GetStyles();
    const TArgbColor colour =
        AverageColor32(AverageColor32(styles->FaceColor, styles->ShadowColor), styles->ShadowColor);
    // With no picture, a plain 3 by 2 plate stands on the box's bottom in its place.
    const int32_t x = box.Left + (boxWidth - fit.X) / 2;
    surface->FillRect(TRect{x, box.Bottom - fit.Y, x + fit.X, box.Bottom}, colour);
  }
}

int32_t TFrameSlideItem::PtInControl(int32_t x, int32_t y) {
  if (mPicture) {
    const TRect fitted = FittedPictureRect();
    if (PointInRect(fitted, x, y)) return 1;
  }
  // The caption control exists only after a first paint with a caption; until then the picture
  // alone can be hit.
  if (!mCaptionControl) return 0;
  const TRect box = PictureBox();
  const TRect caption = CaptionRect();
  // The height may be that of the picture box or the caption line, but not the gap between them.
  // Across, the text's width decides, so a point beside a narrow picture still hits when the text
  // reaches below it.
  const bool atPicture = y >= box.Top && y < box.Bottom;
  const bool atCaption = y >= caption.Top && y < caption.Bottom;
  if (!atPicture && !atCaption) return 0;
  // Only the caption's text counts, taken on its middle line; the caption itself stays out of
  // hit testing so that its presses reach the tile's listeners.
  TPoint at;
  mCaptionControl->GetPosition(at);
  return PointInRect(mCaptionControl->TextRect(), x - at.X, mCaptionControl->Height() / 2) ? 1 : 0;
}

TFrameSlideItem* TFrameSlideItem::Clone(TDrawFrame* frame) {
  // Passes on the creator as it was given, so a nil one picks the creator installed at the time of
  // cloning.
  auto* copy = New<TFrameSlideItem>(mView, mCreator, frame);
  copy->Name = Name;
  copy->mCaption = mCaption;
  copy->mTheme->Font = mTheme->Font;
  std::copy(std::begin(mTheme->Factors), std::end(mTheme->Factors), copy->mTheme->Factors);
  copy->mKey = mKey;
  copy->OnCancelPicture = OnCancelPicture;
  copy->OnRequestPicture = OnRequestPicture;
  if (mPicture) {
    mPicture->AddRef();
    copy->mPicture = mPicture;
  }
  // Comes last: a resize asks for a picture, and by now the key, the handlers and the caption font
  // that shapes the box are in place.
  copy->SetSize(mWidth, mHeight);
  return copy;
}

}  // namespace slm::kvlistview3
