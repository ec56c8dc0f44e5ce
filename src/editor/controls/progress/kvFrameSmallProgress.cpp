/*
 * Draws a small glossy progress bar with its value as text, the filled part ending on an eighth of
 * a pixel. The theme paints two nine-patch pictures and renders them once per bar size, counting
 * the bars that use each size. A bar fetches its pair on resize and hands it back on the next
 * resize or on disposal. SetPosition updates the text and the fill separately, and Paint joins the
 * filled and empty pictures with a cached one-pixel column between them.
 */
#include "editor/controls/progress/kvFrameSmallProgress.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"

namespace slm {
namespace {

constexpr int32_t kPictureSize = 16;
constexpr int32_t kInitialEntries = 4;

struct TBarLook {
  TArgbColor UpperTop, UpperBottom, LowerTop, LowerBottom, FrameTop, FrameBottom;
};
const TBarLook kEmptyLook{0xFFF9FDFF, 0xFFC6EAFF, 0xFF83D0FF, 0xFFB9E5FF, 0xFF97C4F4, 0xFF6C9BCA};
const TBarLook kFilledLook{0xFFB8D6FE, 0xFF568FE8, 0xFF2259C0, 0xFF5C8DDE, 0xFF016AE0, 0xFF012467};

// The result is opaque whatever the alpha of a and b. Step 0 gives a and step == steps gives b;
// between them the change truncates towards a, so 249 to 198 at step 3 of 6 gives 249 - 25 = 224.
TArgbColor Mix(TArgbColor a, TArgbColor b, int32_t step, int32_t steps) {
  if (steps <= 0) return a;
  auto channel = [&](int shift) {
    const int32_t from = (a >> shift) & 0xFF, to = (b >> shift) & 0xFF;
    return static_cast<uint32_t>(from + (to - from) * step / steps) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// A glossy bar: two vertical gradients in a one-pixel frame shaded from top to bottom.
void LoadBarPicture(T9PatchList& list, const TBarLook& look) {
  EnsurePixelFormats();
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(kPictureSize, kPictureSize, FormatR8G8B8));
  const int32_t last = kPictureSize - 1, half = kPictureSize / 2;
  for (int32_t y = 0; y < kPictureSize; ++y) {
    const TArgbColor frame = Mix(look.FrameTop, look.FrameBottom, y, last);
    TArgbColor inner = frame;
    // Rows 1 to 7 are the upper gradient and 8 to 14 the lower one, each running over steps 0 to 6
    // so that both end colours appear. Rows 0 and 15 keep the frame colour.
    if (y > 0 && y < half) inner = Mix(look.UpperTop, look.UpperBottom, y - 1, half - 2);
    else if (y >= half && y < last) inner = Mix(look.LowerTop, look.LowerBottom, y - half, last - 1 - half);
    bitmap->FillRect(TRect{0, y, kPictureSize, y + 1}, frame);
    bitmap->FillRect(TRect{1, y, last, y + 1}, inner);
  }
  ClearNinePatchList(list);
  SetNinePatch(list.Items[static_cast<size_t>(AllocNinePatch(list))], bitmap.Get(), 1, 2, 1, 2);
}

// The value must not be negative; the do loop makes 0 give "0" rather than an empty text.
std::u16string Digits(int32_t value) {
  std::u16string text;
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  return text;
}

}  // namespace

// --- theme ---------------------------------------------------------------------------------------

TSmallProgressTheme::TSmallProgressTheme() {
  LoadBarPicture(EmptyPatches, kEmptyLook);
  LoadBarPicture(FilledPatches, kFilledLook);
}

void TSmallProgressTheme::Dispose() {
  for (TEntry& entry : mEntries) {
    ReleaseImageRef(entry.Filled);
    ReleaseImageRef(entry.Empty);
  }
  mEntries.clear();
  mIndex.clear();
  mCount = 0;
  ClearNinePatchList(EmptyPatches);
  ClearNinePatchList(FilledPatches);
  TRefObject::Dispose();
}

// Entries stay in place for the life of the theme, so a handle (index + 1) keeps its meaning and 0
// is free to mean no pictures. An entry whose last user left has lost its pictures but not its
// index, and is rendered again here. The pictures belong to the entry: callers return the pair
// through ReleaseBarPictures instead of releasing the images.
TBarPictures TSmallProgressTheme::AcquireBarPictures(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return {};
  const std::string key = std::to_string(width) + "," + std::to_string(height);
  int32_t index = 0;
  if (auto found = mIndex.find(key); found != mIndex.end()) {
    index = found->second;
  } else {
    index = mCount++;
    if (static_cast<size_t>(index) >= mEntries.size())
      mEntries.resize(mEntries.empty() ? kInitialEntries : mEntries.size() * 2);
    SLM_ASSERT(static_cast<size_t>(index) < mEntries.size(), "Assertion failure");
    mEntries[static_cast<size_t>(index)].Handle = index + 1;
    mIndex.emplace(key, index);
  }
  // Taken only after the resize above, which may move the entries.
  TEntry& entry = mEntries[static_cast<size_t>(index)];
  if (entry.Uses == 0) {
    entry.Filled = RenderNinePatchList(width, height, FilledPatches);
    entry.Empty = RenderNinePatchList(width, height, EmptyPatches);
  }
  ++entry.Uses;
  return TBarPictures{entry.Handle, entry.Filled, entry.Empty};
}

void TSmallProgressTheme::ReleaseBarPictures(TBarPictures& pair) {
  if (pair.Handle == 0) return;
  const int32_t index = pair.Handle - 1;
  SLM_ASSERT(index >= 0 && index < mCount && mEntries[static_cast<size_t>(index)].Uses > 0, "Assertion failure");
  // Clearing the caller's pair makes a second release of it do nothing; the index had to be read
  // first.
  pair = {};
  TEntry& entry = mEntries[static_cast<size_t>(index)];
  if (--entry.Uses == 0) {
    ReleaseImageRef(entry.Filled);
    ReleaseImageRef(entry.Empty);
  }
}

int32_t TSmallProgressTheme::UseCount(int32_t handle) const {
  return handle >= 1 && handle <= mCount ? mEntries[static_cast<size_t>(handle - 1)].Uses : 0;
}

// One theme per styles object, found by its class in the theme list, so bars with the same styles
// share rendered pictures.
TSmallProgressTheme* GetSmallProgressTheme(TControlStyles* styles) {
  if (!styles) styles = GlobalDefaultStyles();
  TList* themes = styles->ThemeList();
  int32_t index = 0;
  if (themes->FindClass<TSmallProgressTheme>(index)) return static_cast<TSmallProgressTheme*>(themes->GetItem(index));
  TSmallProgressTheme* theme = New<TSmallProgressTheme>();
  themes->Add(theme);
  return theme;
}

// --- bar -----------------------------------------------------------------------------------------

TFrameSmallProgress* CreateFrameSmallProgress(TDrawFrame* frame) {
  return New<TFrameSmallProgress>(frame, GetSmallProgressTheme(GetFrameStyles(frame)));
}

TFrameSmallProgress::TFrameSmallProgress(TDrawFrame* frame, TSmallProgressTheme* theme) : TFrameControl(frame) {
  SLM_ASSERT(theme != nullptr, "Assertion failure");
  AssignRef(mTheme, theme);
  RebuildText();
}

void TFrameSmallProgress::Dispose() {
  if (!Released()) {
    // The pictures go back while the bar still holds its reference to the theme that counts them.
    if (mTheme) mTheme->ReleaseBarPictures(mPictures);
    DropColumn();
    ReleaseRef(mText);
    ReleaseRef(mTheme);
  }
  TFrameControl::Dispose();
}

int32_t TFrameSmallProgress::PtInControl(int32_t x, int32_t y) {
  return MouseTransparent ? 0 : TFrameControl::PtInControl(x, y);
}

// The right edge of the fill in eighths of a pixel. With width 102 and insets of 1 the range c is
// 800: 33.3% gives 266 + 8 = 274, that is 34 pixels and 2 eighths. The ends skip the insets, so an
// empty bar shows no filled edge and a full one covers the whole width.
int32_t TFrameSmallProgress::FillPosition() const {
  const int32_t c = (mWidth - mTheme->InsetLeft - mTheme->InsetRight) * 8;
  const int32_t d = RoundHalfEven(static_cast<double>(mPosition) * 0.01 * c);
  if (d <= 0) return 0;
  if (d < c) return d + mTheme->InsetLeft * 8;
  return mWidth * 8;
}

void TFrameSmallProgress::SetPosition(float percent) {
  // NaN would pass through the clamp and never equal the stored position.
  if (std::isnan(percent)) percent = 0;
  percent = std::clamp(percent, 0.0f, 100.0f);
  if (percent == mPosition) return;
  // Both are read before mPosition changes, because FillPosition computes from it. A small step
  // may alter the text, the fill, both or neither.
  const int32_t oldTenths = mTenths, oldFill = FillPosition();
  mPosition = percent;
  mTenths = RoundHalfEven(static_cast<double>(percent) * 10);
  if (mTenths != oldTenths) {
    RebuildText();
    Invalidate();
  }
  if (FillPosition() != oldFill) {
    DropColumn();
    Invalidate();
  }
  // Runs for each new value, even when nothing visible changed.
  Change(nullptr);
}

void TFrameSmallProgress::SetPerMille(bool on) {
  mPerMille = on;
  RebuildText();
  Invalidate();
}

void TFrameSmallProgress::SetWholePercent(bool on) {
  mWholePercent = on;
  RebuildText();
  Invalidate();
}

void TFrameSmallProgress::SetCustomText(const std::u16string& text) {
  mCustomText = text;
  RebuildText();
  Invalidate();
}

// A custom text wins over per mille, and that over percent. For 334 tenths the texts are 334 per
// mille, 33% (cut, not rounded) or 33.4%; 0 and 1000 drop the decimal. Without a frame no text
// element is left and Paint draws only the bar.
void TFrameSmallProgress::RebuildText() {
  if (!mCustomText.empty()) mShownText = mCustomText;
  else if (mPerMille) mShownText = Digits(mTenths) + u"\u2030";
  else if (mWholePercent || mTenths == 0 || mTenths == 1000) mShownText = Digits(mTenths / 10) + u"%";
  else mShownText = Digits(mTenths / 10) + u"." + Digits(mTenths % 10) + u"%";
  ReleaseRef(mText);
  if (!Frame()) return;
  TFontParams font;
  GetFont(font);
  SetFontParamsTransparent(font, true);
  mText = Frame()->CreateTextElement(font, 0, mShownText);
}

void TFrameSmallProgress::ParentFontChanged(bool& propagate) {
  TFrameControl::ParentFontChanged(propagate);
  // The text element was created with the old font, so it has to be made anew.
  RebuildText();
  Invalidate();
}

void TFrameSmallProgress::DropColumn() { ReleaseImageRef(mColumn); }

void TFrameSmallProgress::AfterResize() {
  // The cached column was copied from pictures of the old size. An empty new size yields handle 0,
  // which makes Paint draw nothing.
  DropColumn();
  mTheme->ReleaseBarPictures(mPictures);
  mPictures = mTheme->AcquireBarPictures(mWidth, mHeight);
  TFrameControl::AfterResize();
}

// While a column is cached both arguments are ignored, so whatever moves the fill must call
// DropColumn first. The bar keeps the reference; callers must not release the result.
TImage* TFrameSmallProgress::BoundaryColumn(int32_t column, int32_t coverage) {
  if (mColumn) return mColumn;
  TDirectBitmap* filled = GetImageDirectBitmap(mPictures.Filled);
  if (!filled || column >= filled->Width()) return nullptr;
  EnsurePixelFormats();
  TDirectBitmap* bitmap = New<TDirectBitmap>(1, filled->Height(), FormatA8R8G8B8);
  for (int32_t y = 0; y < filled->Height(); ++y) {
    const uint32_t pixel = filled->Row32(y)[column];
    // Keeps the colour and scales alpha by coverage: 255 at 3 eighths becomes 95, letting the
    // empty picture beneath show through.
    bitmap->Row32(y)[0] = (pixel & 0x00FFFFFFu) | (((pixel >> 24) * static_cast<uint32_t>(coverage) / 8) << 24);
  }
  mColumn = ImageFromBitmap(bitmap, true, u"");
  return mColumn;
}

void TFrameSmallProgress::Paint(TDrawSurface* surface) {
  if (mPictures.Handle == 0) return;
  const int32_t f = FillPosition(), a = f / 8, e = f % 8;
  surface->DrawBitmap(mPictures.Filled, TRect{0, 0, a, mHeight}, 0, 0);
  surface->DrawBitmap(mPictures.Empty, TRect{a, 0, mWidth, mHeight}, 0, 0);
  if (e > 0)
    if (TImage* column = BoundaryColumn(a, e)) surface->DrawBitmap(column, TRect{a, 0, a + 1, mHeight}, a, 0);
  if (!mText) return;
  TRect extent;
  mText->GetTextRect(TPoint{0, 0}, extent);
  // The + 1 puts the odd spare pixel above the text: a gap of 5 gives 3 above and 2 below.
  const TPoint at{(mWidth - (extent.Right - extent.Left)) / 2, (mHeight - (extent.Bottom - extent.Top) + 1) / 2};
  const TRgbColor filledColour = mTheme->FilledTextColor, emptyColour = mTheme->EmptyTextColor;
  const uint8_t backMode = mText->FontParams().BackMode;
  mText->SetFontColors(filledColour, mText->FontParams().BackColor, backMode);
  // The same text is drawn at one position up to three times, each clipped to its part of the bar,
  // so its colour switches exactly at the fill edge, even inside a letter.
  surface->DrawTextElement(mText, at, TRect{0, 0, a, mHeight});
  if (e > 0) {
    auto blend = [&](uint8_t full, uint8_t none) {
      // Moves from the empty colour to the filled one as e grows: with e = 2, full 255 and none 0
      // the result is 255 - 191 = 64.
      return static_cast<uint8_t>(full + (none - full) * (8 - e) * 32 / 256);
    };
    const TRgbColor mixed{blend(filledColour.B, emptyColour.B), blend(filledColour.G, emptyColour.G),
                          blend(filledColour.R, emptyColour.R)};
    mText->SetFontColors(mixed, mText->FontParams().BackColor, backMode);
    surface->DrawTextElement(mText, at, TRect{a, 0, a + 1, mHeight});
  }
  mText->SetFontColors(emptyColour, mText->FontParams().BackColor, backMode);
  surface->DrawTextElement(mText, at, TRect{e > 0 ? a + 1 : a, 0, mWidth, mHeight});
}

}  // namespace slm
