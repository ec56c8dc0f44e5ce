/*
 * Paints themed selection frames and makes shadow pictures, both by stretching nine-patches and
 * keeping the rendered results. A selection's Paint turns its border and highlight flags into a
 * state, has the shared patch of that state coloured, and draws an image rendered under a key of
 * colour, size and state. The theme loads on first use and also keeps the last rendered image, so
 * frames with equal keys can share it. Shadows take a separate path through a cache keyed by size,
 * from which UpdateShadowImage refreshes a holder. The shared state lives in globals until
 * FinalizeSlmSelectionTheme releases it.
 */
#include "toolkit/layout/kvSlmSelectionTheme.h"

#include <memory>
#include <span>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/layout/kvImageCache.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {

TSelectionPainterCreator SelectionPainterCreator = nullptr;

namespace {

constexpr int32_t kMaskBorder = 3;
constexpr int32_t kShadowBorder = 30;
constexpr TArgbColor kWhite = 0xFFFFFFFFu;

// Index 1 border only, 2 highlighted without border, 3 highlighted with border.
struct TSelectionTheme {
  // Slot 0 stays empty, because Paint returns for state 0 before it touches a patch.
  T9Patch Patches[4];
  // Zero matches the black masks, so the comparison in ColourPatch is right even before the first
  // colouring.
  TArgbColor Colours[4] = {};  // the RGB last applied to each patch (the masks are black)
  TImage* LastImage = nullptr;
  std::string LastKey;
  ~TSelectionTheme() {
    for (T9Patch& patch : Patches) ClearNinePatch(patch);
    ReleaseImageRef(LastImage);
  }
};

// Set before loading starts, so a failed load is not repeated at each painting.
bool gThemeTried = false;
std::unique_ptr<TSelectionTheme> gTheme;

TImage* gShadowPictureImage = nullptr;
T9Patch gShadowPatch;
// Created last in GetShadowImage, so a non-null cache also means that the shadow picture and its
// patch are ready.
TImageCache* gShadowCache = nullptr;

// The mask's grey level g stores the alpha (253 - 3g) mod 256 on black: white is transparent.
bool LoadMask(const char16_t* name, T9Patch& patch) {
  auto image = TRef<TImage>::Adopt(LoadImageFile(name));
  if (!image) return false;
  TBitmap* bitmap = image->GetBitmap();
  if (bitmap == nullptr) return false;
  // The patch gets its own copy of the pixels, so the loop below leaves the loaded image alone and
  // the image can go at the end of the function.
  SetNinePatch(patch, bitmap, kMaskBorder, kMaskBorder, kMaskBorder, kMaskBorder);
  if (patch.Bitmap == nullptr) return false;
  for (int32_t y = 0; y < patch.Bitmap->Height(); ++y) {
    uint32_t* row = patch.Bitmap->Row32(y);
    for (int32_t x = 0; x < patch.Bitmap->Width(); ++x) {
      // The cast keeps the low eight bits: black gives 253, and white gives 253 - 765 = -512,
      // which becomes 0.
      const uint8_t alpha = static_cast<uint8_t>(253 - BlueOf(row[x]) - GreenOf(row[x]) - RedOf(row[x]));
      row[x] = static_cast<uint32_t>(alpha) << 24;
    }
  }
  return true;
}

void CopyPatch(const T9Patch& source, T9Patch& target) {
  SetNinePatch(target, source.Bitmap, source.Borders.Left, source.Borders.Top, source.Borders.Right,
               source.Borders.Bottom);
}

TSelectionTheme* Theme() {
  if (!gThemeTried) {
    gThemeTried = true;
    auto theme = std::make_unique<TSelectionTheme>();
    if (LoadMask(u"RES:SELECTIONMASKA.png", theme->Patches[1]) &&
        LoadMask(u"RES:SELECTIONMASKB.png", theme->Patches[3])) {
      // State 2 is a fainter copy of state 3: alpha is scaled by 200/256, so 253 becomes 50600 >>
      // 8 = 197.
      CopyPatch(theme->Patches[3], theme->Patches[2]);
      TDirectBitmap* faint = theme->Patches[2].Bitmap;
      for (int32_t y = 0; y < faint->Height(); ++y) {
        uint32_t* row = faint->Row32(y);
        for (int32_t x = 0; x < faint->Width(); ++x)
          row[x] = (row[x] & 0x00FFFFFFu) | ((AlphaOf(row[x]) * 200u) >> 8) << 24;
      }
      gTheme = std::move(theme);
    }
  }
  return gTheme.get();
}

// Replaces the RGB and keeps the alpha, which carries the shape of the mask. The patches are
// shared by the selections, so Paint must call this before it renders: another frame may have left
// a different colour in the same patch.
void ColourPatch(TSelectionTheme& theme, int32_t state, TArgbColor colour) {
  if (SameRGB(theme.Colours[state], colour)) return;
  theme.Colours[state] = colour;
  TDirectBitmap* bitmap = theme.Patches[state].Bitmap;
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    uint32_t* row = bitmap->Row32(y);
    for (int32_t x = 0; x < bitmap->Width(); ++x) row[x] = (row[x] & 0xFF000000u) | (colour & 0x00FFFFFFu);
  }
}

std::u16string Utf16OfAscii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

// --- TSlmSelection -------------------------------------------------------------------------------

TSlmSelection::TSlmSelection(TDrawFrame* frame, TControlStyles* styles) : TVirtualSelection(frame) {
  AssignRef(mStyles, styles);
}

void TSlmSelection::Dispose() {
  ReleaseImageRef(mImage);
  ReleaseRef(mFallback);
  ReleaseRef(mStyles);
  TVirtualSelection::Dispose();
}

TControlStyles* TSlmSelection::Styles() { return mStyles ? mStyles : GetStyles(); }

void TSlmSelection::Paint(TDrawSurface* surface) {
  TVirtualSelection::Paint(surface);
  const TRect whole{0, 0, mWidth, mHeight};
  if (!IsShownFor(surface)) {
    surface->FillRect(whole, kWhite);
    return;
  }
  const int32_t state = (ShowBorder() ? 1 : 0) + (mHighlighted ? 2 : 0);
  TSelectionTheme* theme = Theme();
  // Without theme pictures the painter is created at first need and kept. It is called for state 0
  // too, unlike the themed path below.
  if (theme == nullptr) {
    if (mFallback == nullptr && SelectionPainterCreator != nullptr) mFallback = SelectionPainterCreator(Styles());
    if (mFallback != nullptr) mFallback->PaintSelection(surface, TRect{1, 2, mWidth - 1, mHeight - 2}, mActive, state);
    return;
  }
  if (state == 0) return;
  TControlStyles* styles = Styles();
  const TArgbColor colour =
      mActive ? LerpColor32(styles->HighlightColor, styles->DarkShadowColor, 64) : styles->ShadowColor;
  ColourPatch(*theme, state, colour);
  // Whatever changes the picture must be part of the key. A highlighted frame with border, 100 by
  // 40, gets the colour number followed by ",100,40,3".
  const std::string key = std::to_string(colour) + "," + std::to_string(mWidth) + "," + std::to_string(mHeight) +
                          "," + std::to_string(state);
  // The selection's own image is tried first, then the theme's last one, and only then is a new
  // one rendered.
  if (mImage == nullptr || mImageKey != key) {
    if (theme->LastImage == nullptr || theme->LastKey != key) {
      ReleaseImageRef(theme->LastImage);
      theme->LastKey.clear();
      theme->LastImage = RenderNinePatches(mWidth, mHeight, std::span<const T9Patch>(&theme->Patches[state], 1), 1,
                                           Utf16OfAscii(key));
      if (theme->LastImage != nullptr) theme->LastKey = key;
    }
    AssignRef(mImage, theme->LastImage);
    // An empty key goes with a missing image, so the next painting tries again.
    mImageKey = mImage != nullptr ? key : std::string();
  }
  if (mImage != nullptr) surface->DrawBitmap(mImage, whole, 0, 0);
}

void TSlmSelection::SetActive(bool active) {
  TVirtualSelection::SetActive(active);
  // The frame colour depends on the active flag, so the picture has to be chosen again.
  Invalidate();
}

// --- start-up and the end ------------------------------------------------------------------------

TVirtualSelection* CreateSlmSelection(TDrawFrame* frame, const TPoint& origin, const TPoint& size,
                                      TControlStyles* styles) {
  // Loads the masks at creation, so that the first painting does not have to.
  Theme();
  auto* selection = New<TSlmSelection>(frame, styles);
  selection->SetPositionPt(origin);
  selection->SetSizePt(size);
  return selection;
}

bool SlmSelectionThemeLoaded() { return Theme() != nullptr; }

void InstallSlmSelectionTheme() { SelectionCreator = &CreateSlmSelection; }

void FinalizeSlmSelectionTheme() {
  gTheme.reset();
  // Lets a later Theme call load the masks again.
  gThemeTried = false;
  ClearNinePatch(gShadowPatch);
  ReleaseImageRef(gShadowPictureImage);
  ReleaseRef(gShadowCache);
}

// --- shadows -------------------------------------------------------------------------------------

TImage* GetShadowImage(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  if (gShadowCache == nullptr) {
    TImage* picture = LoadImageFile(u"RES:SELECTIONSHADOW.png");
    SLM_ASSERT(picture != nullptr && picture->GetBitmap() != nullptr, "<sys>PNGLoader not in USES");
    gShadowPictureImage = picture;
    SetNinePatch(gShadowPatch, picture->GetBitmap(), kShadowBorder, kShadowBorder, kShadowBorder, kShadowBorder);
    gShadowCache = New<TImageCache>();
  }
  const std::string key = std::to_string(width) + "," + std::to_string(height);
  if (TImage* cached = gShadowCache->GetImage(key)) return cached;
  TImage* image = RenderNinePatches(width, height, std::span<const T9Patch>(&gShadowPatch, 1), 1, Utf16OfAscii(key));
  if (image != nullptr) gShadowCache->PutImage(key, image);
  return image;
}

TShadowHolder::~TShadowHolder() { ReleaseImageRef(Image); }

bool UpdateShadowImage(TShadowHolder& holder, const TRect& rect, int32_t left, int32_t top, int32_t right,
                       int32_t bottom) {
  // A rect of 10, 10, 110, 60 with margins 8, 8, 12, 12 gives an image of 120 by 70 placed at 2,
  // 2.
  const int32_t width = rect.Right - rect.Left + left + right;
  const int32_t height = rect.Bottom - rect.Top + top + bottom;
  bool changed = false;
  // One negative side alone goes to the next branch, where GetShadowImage returns nil and the
  // holder ends up empty as well.
  if (width < 0 && height < 0) {
    changed = ReleaseImageRef(holder.Image);
  } else if (holder.Image == nullptr || holder.Image->Width() != width || holder.Image->Height() != height) {
    TImage* image = GetShadowImage(width, height);
    // Compared before the old reference is released; a holder that was empty and stays empty
    // reports no change.
    changed = image != holder.Image;
    ReleaseImageRef(holder.Image);
    holder.Image = image;
  }
  const TPoint position{rect.Left - left, rect.Top - top};
  if (position.X != holder.Position.X || position.Y != holder.Position.Y) {
    holder.Position = position;
    changed = true;
  }
  return changed;
}

bool UpdateShadowImageDefault(TShadowHolder& holder, const TRect& rect) {
  return UpdateShadowImage(holder, rect, 8, 8, 12, 12);
}

}  // namespace slm
