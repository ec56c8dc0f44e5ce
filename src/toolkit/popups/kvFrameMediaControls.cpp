/*
 * Draws the images for media buttons and position sliders in code and provides the two controls
 * that use them. A strip is a row of equal cells: cell 0 is the normal button face, cell 1 the
 * pressed face, and the icons start at cell 2. The Create functions build an image, scale it with
 * ScaleGlyphStrip when the styles ask for it, and hand ownership to the control. The button turns
 * mouse events into Pressed and Hot and paints cells from them; the tracker turns a mouse position
 * into a fraction of its track and reports through Change.
 */
#include "toolkit/popups/kvFrameMediaControls.h"

#include <algorithm>
#include <cmath>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {

namespace {

// Width must divide evenly by Cells: 114 / 6 gives cells 19 wide and 286 / 13 gives 22. Cells
// counts the two button faces as well as the icons.
struct TStripLayout {
  int32_t Width;
  int32_t Height;
  int32_t Cells;
};
constexpr TStripLayout kSmallStrip{114, 17, 6};
constexpr TStripLayout kLargeStrip{286, 20, 13};
// Thumb sizes by their base percentage.
struct TThumbSize {
  int32_t Percent;
  int32_t Width;
  int32_t Height;
};
// The first entry is also the fallback for a percentage not listed here.
constexpr TThumbSize kThumbs[] = {{100, 10, 16}, {125, 12, 20}, {150, 14, 24}};
// Border on all four sides of a cell when ScaleGlyphStrip cuts it into nine patches.
constexpr int32_t kPatchBorder = 3;

void Put(TDirectBitmap* b, int32_t x, int32_t y, TArgbColor c) {
  // Pixels outside the bitmap are dropped, so the drawing helpers need no bounds checks of their
  // own.
  if (x >= 0 && y >= 0 && x < b->Width() && y < b->Height()) b->Row32(y)[x] = c;
}

// A rounded box with a vertical shade and a darker rim.
void DrawBox(TDirectBitmap* b, int32_t x0, int32_t w, int32_t h, uint8_t top, uint8_t bottom, uint8_t rim) {
  for (int32_t y = 0; y < h; ++y) {
    // Runs from top in the first row to bottom in the last: 250 to 214 over 17 rows gives 232 in
    // row 8. The max avoids a division by zero for a box one row high.
    const uint8_t v = static_cast<uint8_t>(top + (bottom - top) * y / std::max(h - 1, 1));
    for (int32_t x = 0; x < w; ++x) {
      const bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
      // Corner pixels stay as they were, which is transparent on the cleared bitmaps used here and
      // gives the rounded look.
      if (corner) continue;
      const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      Put(b, x0 + x, y, edge ? RGBAToColor32(rim, rim, rim, 255) : RGBAToColor32(v, v, v, 255));
    }
  }
}

// Icons: play, pause, stop, previous, next, then alternately record and loop marks.
void DrawIcon(TDirectBitmap* b, int32_t x0, int32_t w, int32_t h, int32_t icon) {
  const TArgbColor ink = 0xFF202020;
  // Half the shorter side: a 19 x 17 cell gets a glyph of 8, placed 5 from the left and 4 from the
  // top.
  const int32_t s = std::min(w, h) / 2;  // glyph size
  const int32_t left = x0 + (w - s) / 2, top = (h - s) / 2;
  auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t bt) {
    for (int32_t y = t; y < bt; ++y)
      for (int32_t x = l; x < r; ++x) Put(b, x, y, ink);
  };
  auto triangle = [&](int32_t l, int32_t width, bool right) {
    for (int32_t x = 0; x < width; ++x) {
      // Half the height of one column. Pointing right it shrinks with x: with s and width both 8,
      // column 0 is 8 rows high and column 6 is 2. The (s + 1) / 2 in the next line keeps the
      // middle row when s is odd.
      const int32_t half = (right ? width - x : x + 1) * s / (2 * width);
      fill(l + x, top + s / 2 - half, l + x + 1, top + (s + 1) / 2 + half);
    }
  };
  // The small strip has four icons and uses cases 0 to 3. The large one has eleven, so its icons 6
  // to 10 repeat the first five shapes.
  switch (icon % 6) {
    case 0: triangle(left, s, true); break;
    case 1: fill(left, top, left + s / 3, top + s), fill(left + s - s / 3, top, left + s, top + s); break;
    case 2: fill(left, top, left + s, top + s); break;
    case 3: fill(left, top, left + 2, top + s), triangle(left + 2, s - 2, false); break;
    case 4: triangle(left, s - 2, true), fill(left + s - 2, top, left + s, top + s); break;
    default:
      for (int32_t y = 0; y < s; ++y)
        for (int32_t x = 0; x < s; ++x) {
          // Offsets from the centre are doubled so that they stay whole numbers when the centre
          // falls between two pixels; the radius doubled is then s.
          const int32_t dx = 2 * x + 1 - s, dy = 2 * y + 1 - s;
          if (dx * dx + dy * dy <= s * s) Put(b, left + x, top + y, icon % 2 ? 0xFFC02020 : ink);
        }
  }
}

TImage* BitmapImage(TDirectBitmap* bitmap, const char16_t* name) { return ImageFromBitmap(bitmap, true, name); }

}  // namespace

// A kind other than kMediaStripLarge gives the small strip. The pressed face in cell 1 gets
// lighter downwards while the normal one gets darker, which makes it look sunken.
TImage* CreateMediaStrip(int32_t kind) {
  const TStripLayout& layout = kind == kMediaStripLarge ? kLargeStrip : kSmallStrip;
  auto* bitmap = New<TDirectBitmap>(layout.Width, layout.Height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, layout.Width, layout.Height}, 0);
  const int32_t c = layout.Width / layout.Cells;
  DrawBox(bitmap, 0, c, layout.Height, 250, 214, 150);
  DrawBox(bitmap, c, c, layout.Height, 190, 220, 120);
  for (int32_t i = 2; i < layout.Cells; ++i) DrawIcon(bitmap, i * c, c, layout.Height, i - 2);
  return BitmapImage(bitmap, u"MediaStrip");
}

TImage* CreateMediaThumb(int32_t percent) {
  const TThumbSize* size = &kThumbs[0];
  for (const TThumbSize& t : kThumbs)
    if (t.Percent == percent) size = &t;
  auto* bitmap = New<TDirectBitmap>(size->Width, size->Height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, size->Width, size->Height}, 0);
  DrawBox(bitmap, 0, size->Width, size->Height, 252, 200, 110);
  return BitmapImage(bitmap, u"MediaThumb");
}

// Scales cell by cell, so the borders of one cell do not run into its neighbour. Returns nil when
// the image has no direct bitmap or a measure is below 1, and never frees the source, which stays
// with the caller.
TImage* ScaleGlyphStrip(TImage* strip, int32_t cells, int32_t cellWidth, int32_t height) {
  TDirectBitmap* source = GetImageDirectBitmap(strip);
  if (!source || cells < 1 || cellWidth < 1 || height < 1) return nullptr;
  auto target = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(cellWidth * cells, height, FormatA8R8G8B8));
  target->FillRect(TRect{0, 0, target->Width(), target->Height()}, 0);
  const int32_t sourceCell = strip->Width() / cells;
  for (int32_t i = 0; i < cells; ++i) {
    T9Patch patch;
    SetNinePatchRect(patch, source, TRect{i * sourceCell, 0, (i + 1) * sourceCell, strip->Height()}, kPatchBorder,
                     kPatchBorder, kPatchBorder, kPatchBorder);
    DrawNinePatch(target.Get(), TRect{i * cellWidth, 0, (i + 1) * cellWidth, height}, patch);
    ClearNinePatch(patch);
  }
  return ImageFromBitmap(target.Detach(), true, strip->Name());
}

// --- media button --------------------------------------------------------------------------------

void TFrameMediaButton::ReleaseStrip() {
  // The disabled copy is made from Strip, so it must go whenever the strip does. It is the
  // button's own even when the strip is not.
  ReleaseImageRef(mDisabledStrip);
  if (OwnsStrip) ReleaseImageRef(Strip);
  Strip = nullptr;
  OwnsStrip = false;
}

void TFrameMediaButton::Dispose() {
  if (!Released()) ReleaseStrip();
  TStyledControl::Dispose();
}

int32_t TFrameMediaButton::CellWidth() const { return Strip ? Strip->Width() / std::max(GlyphCount, 1) : 0; }

void TFrameMediaButton::SetGlyphStrip(TImage* image, bool owned, int32_t count) {
  ReleaseStrip();
  Strip = image;
  OwnsStrip = owned && image;
  GlyphCount = std::max(count, 1);
  SetSize(mWidth, mHeight);
  Invalidate();
}

// Out-of-range values are accepted here, because Paint clamps them to the strip.
void TFrameMediaButton::SetGlyphIndex(int32_t index) {
  if (index == IconIndex) return;
  IconIndex = index;
  Invalidate();
}

void TFrameMediaButton::SetFlat(bool flat) {
  if (flat == Flat) return;
  Flat = flat;
  Invalidate();
}

// Overrides whatever size is asked for: with a strip, the button is always exactly one cell.
void TFrameMediaButton::ConstrainSize(int32_t& width, int32_t& height) {
  if (!Strip) return;
  width = CellWidth();
  height = Strip->Height();
}

void TFrameMediaButton::Invalidate() {
  if (!Frame()) return;
  // A pressed button may draw its icon one pixel right and down, so the area reaches one pixel
  // further while Pressed is set.
  const int32_t more = Pressed ? 1 : 0;
  InvalidateRect(TRect{0, 0, mWidth + more, mHeight + more});
}

void TFrameMediaButton::EnabledChanged() {
  // Dropping the press here means that a button disabled while held down neither looks pressed nor
  // clicks once it is enabled again.
  if (!IsEnabled()) Pressed = false;
  TStyledControl::EnabledChanged();
  Invalidate();
}

void TFrameMediaButton::MouseLeave() {
  Hot = false;
  // Hot changes the picture only of a flat button, which shows its face just while hovered.
  if (Flat) Invalidate();
  TStyledControl::MouseLeave();
}

// A left press sets Pressed, captured moves let it follow the pointer in and out of the button,
// and the release clicks only if it is still set. Dragging off the button before letting go thus
// cancels the click.
void TFrameMediaButton::MouseEvent(TMouseData* mouse) {
  if (IsEnabled()) {
    if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) {
      Pressed = true;
      Invalidate();
    } else if (mouse->Kind == kMouseUp && mouse->Captured && mouse->Button == mouse->CapturedButton) {
      if (Pressed) {
        // Called before and after the change because Invalidate measures by Pressed: the first
        // call covers the extra pixel that the shifted icon occupied.
        Invalidate();
        Pressed = false;
        Invalidate();
        // Comes after Pressed is cleared, so a click handler finds the button already released.
        Click();
      }
    } else if (mouse->Kind == kMouseMove && mouse->Captured && mouse->CapturedButton == kButtonLeft) {
      const bool inside = PtInControl(mouse->LocalPt.X, mouse->LocalPt.Y) != 0;
      if (inside != Pressed) {
        Invalidate();
        Pressed = inside;
        Invalidate();
      }
    } else {
      const bool hot = PtInControl(mouse->LocalPt.X, mouse->LocalPt.Y) != 0;
      if (hot != Hot) {
        Hot = hot;
        if (Flat) Invalidate();
      }
    }
  }
  TStyledControl::MouseEvent(mouse);
}

void TFrameMediaButton::Paint(TDrawSurface* surface) {
  if (!Strip) return;
  const int32_t c = CellWidth(), h = Strip->Height();
  // Icon 0 is cell 2, after the two faces. In a strip of 6 cells, index 3 gives cell 5 and index 9
  // is held at 5 as well.
  const int32_t icon = std::clamp(IconIndex + 2, 0, GlyphCount - 1);
  auto cell = [&](TImage* image, int32_t index, int32_t x, int32_t y) {
    // The rectangle limits drawing to one cell while the image origin moves left by the cells
    // before it: cell 3 at width 19 and x 0 puts the origin at -57.
    surface->DrawBitmap(image, TRect{x, y, x + c, y + h}, x - index * c, y);
  };
  const bool enabled = IsEnabled();
  if (enabled && Pressed) {
    cell(Strip, 1, 0, 0);
    const int32_t shift = FixedIcon ? 0 : 1;
    cell(Strip, icon, shift, shift);
    return;
  }
  if (!Flat || Hot) cell(Strip, 0, 0, 0);
  if (enabled) {
    cell(Strip, icon, 0, 0);
  } else {
    // Made at the first disabled paint and kept until ReleaseStrip.
    if (!mDisabledStrip) mDisabledStrip = CreateAlphaScaledImage(Strip, 1, 1);
    if (mDisabledStrip) cell(mDisabledStrip, icon, 0, 0);
  }
}

TFrameMediaButton* CreateFrameMediaButton(TDrawFrame* frame, TControlStyles* styles, int32_t kind) {
  auto* button = New<TFrameMediaButton>(frame, styles);
  TImage* strip = CreateMediaStrip(kind);
  // 22 is the cell width of the large strip, so 286 / 22 gives its 13 cells.
  const int32_t cells = kind == kMediaStripLarge ? strip->Width() / 22 : kSmallStrip.Cells;
  const double scale = button->Styles ? button->Styles->ScaleX : 1.0;
  if (std::fabs(scale - 1.0) > 0.0001) {
    // One cell is rounded and then multiplied by the cell count, so the scaled strip still divides
    // evenly. At scale 1.5 a 19 x 17 cell becomes 29 x 26.
    const int32_t cellWidth = static_cast<int32_t>(std::lround(scale * (strip->Width() / cells)));
    const int32_t height = static_cast<int32_t>(std::lround(scale * strip->Height()));
    TImage* scaled = ScaleGlyphStrip(strip, cells, cellWidth, height);
    // If scaling fails, the unscaled strip is used.
    if (scaled) {
      strip->Free();
      strip = scaled;
    }
  }
  button->SetGlyphStrip(strip, true, cells);
  return button;
}

// --- tracker -------------------------------------------------------------------------------------

void TFrameMediaTracker::Dispose() {
  if (!Released() && OwnsThumb) ReleaseImageRef(Thumb);
  Thumb = nullptr;
  TStyledControl::Dispose();
}

void TFrameMediaTracker::SetThumbImage(TImage* image, bool owned) {
  TRect old;
  // The old thumb's area is marked while the old image can still be measured. The new area is
  // worked out after SetSize, because the offset depends on the width.
  if (ThumbRect(ThumbOffset(), false, old)) InvalidateRect(old);
  if (OwnsThumb) ReleaseImageRef(Thumb);
  Thumb = image;
  OwnsThumb = owned && image;
  SetSize(mWidth, mHeight);
  TRect now;
  ThumbRect(ThumbOffset(), true, now);
}

// Counts in steps of 1 / Factor() pixel. With a width of 210, a thumb of 10 and Position 0.5 the
// result is 100 at factor 1 and 400 at factor 4.
int32_t TFrameMediaTracker::ThumbOffset() const {
  const int32_t thumb = Thumb ? Thumb->Width() : 0;
  return static_cast<int32_t>(std::lround(static_cast<double>(Factor()) * (mWidth - thumb) * Position));
}

bool TFrameMediaTracker::ThumbRect(int32_t offset, bool invalidate, TRect& rect) {
  // A disabled tracker paints no thumb, so it has no thumb area either; rect is then left
  // unchanged.
  if (!Frame() || !Thumb || !IsEnabled()) return false;
  const int32_t factor = Factor();
  if (factor < 2) {
    rect = TRect{offset, 0, offset + Thumb->Width(), Thumb->Height()};
  } else {
    const double x = static_cast<double>(offset) / factor;
    // Rounded outwards to cover partly touched pixels: offset 402 at factor 4 is 100.5, so a thumb
    // 10 wide covers 100 to 111.
    rect = TRect{static_cast<int32_t>(x), 0, static_cast<int32_t>(std::ceil(x + Thumb->Width())), Thumb->Height()};
  }
  if (invalidate) InvalidateRect(rect);
  return true;
}

// Returns whether the thumb moved by at least one step. With notify, the change is played like a
// short drag: the inner call reports a move with Dragging set, then a last Change follows with
// Dragging cleared, even if nothing moved.
bool TFrameMediaTracker::SetPositionEx(bool notify, float fraction) {
  if (notify) {
    // A Change handler that calls back with notify gets the plain change, so the drag sequence
    // does not nest.
    if (mNotifying) return SetPositionEx(false, fraction);
    mNotifying = true;
    Dragging = true;
    const bool moved = SetPositionEx(false, fraction);
    Dragging = false;
    mNotifying = false;
    Change(nullptr);
    return moved;
  }
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  if (std::fabs(fraction - Position) < 1e-7f) return false;
  const int32_t before = ThumbOffset();
  Position = fraction;
  const int32_t after = ThumbOffset();
  // Position keeps the new value even when the thumb stays on its step, but nobody is told. On a
  // 200-pixel track at factor 1, going from 0.5 to 0.501 leaves the offset at 100.
  if (before == after) return false;
  TRect r;
  ThumbRect(before, true, r);
  ThumbRect(after, true, r);
  Change(nullptr);
  return true;
}

float TFrameMediaTracker::PositionAt(int32_t x) const {
  const int32_t thumb = Thumb ? Thumb->Width() : 0;
  const int32_t track = mWidth - thumb;
  // Puts the middle of the thumb under the pointer: x 105 in a width of 210 with a thumb of 10
  // gives 100 / 200 = 0.5. The result may lie outside 0 to 1; SetPositionEx clamps it.
  return track <= 0 ? 0.0f : (static_cast<float>(x) - thumb / 2.0f) / static_cast<float>(track);
}

void TFrameMediaTracker::MouseEvent(TMouseData* mouse) {
  if (Thumb) {
    if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && IsEnabled() && !mouse->Captured) {
      Dragging = true;
      // SetPositionEx calls Change itself when the thumb moves. Calling it here otherwise gives
      // one Change per press, so listeners learn of Dragging even without a move. The release
      // below works the same way.
      if (!SetPositionEx(false, PositionAt(mouse->LocalPt.X))) Change(nullptr);
    } else if (Dragging && mouse->Captured && mouse->CapturedButton == kButtonLeft) {
      if (mouse->Kind == kMouseMove) {
        SetPositionEx(false, PositionAt(mouse->LocalPt.X));
      } else if (mouse->Kind == kMouseUp) {
        Dragging = false;
        if (!SetPositionEx(false, PositionAt(mouse->LocalPt.X))) Change(nullptr);
      }
    }
  }
  TStyledControl::MouseEvent(mouse);
}

void TFrameMediaTracker::ConstrainSize(int32_t& width, int32_t& height) {
  if (!Thumb) return;
  // The track can be no smaller than the thumb in either direction.
  width = std::max(width, Thumb->Width());
  height = std::max(height, Thumb->Height());
}

void TFrameMediaTracker::Invalidate() {
  if (!Frame()) return;
  InvalidateRect(TRect{0, 0, mWidth, mHeight});
  TRect r;
  ThumbRect(ThumbOffset(), true, r);
}

void TFrameMediaTracker::EnabledChanged() {
  TStyledControl::EnabledChanged();
  // Ends a drag in progress and reports it, since mouse events would otherwise leave Dragging set
  // on a disabled control.
  if (!IsEnabled() && Dragging) {
    Dragging = false;
    Change(nullptr);
  }
  Invalidate();
}

int32_t TFrameMediaTracker::GetPreferredWidth() { return Thumb ? Thumb->Width() : 0; }

int32_t TFrameMediaTracker::GetPreferredHeight(int32_t) {
  return std::max(ScaleY(6), Thumb ? Thumb->Height() : 0);
}

void TFrameMediaTracker::Paint(TDrawSurface* surface) {
  TControlStyles* styles = Styles ? Styles : GlobalDefaultStyles();
  const int32_t band = ScaleY(6);
  // Shortens the track by half a thumb at each end, so that at 0 and 1 the thumb's middle stands
  // over the track's end.
  const int32_t inset = InsetTrack && Thumb ? Thumb->Width() / 2 : 0;
  TRect track{1 + inset, (mHeight - band) / 2, mWidth - 1 - inset, (mHeight - band) / 2 + band};
  if (!IsEmptyRect(track) && styles) {
    const TArgbColor shadow = styles->ShadowColor, face = styles->FaceColor;
    // Moves 200/256 of the way from shadow to face; 128 towards 240 gives 215. The arithmetic is
    // done in int, so it also works when the face is darker.
    auto blend = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (b - a) * 200 / 256); };
    const TArgbColor inner = RGBAToColor32(blend(RedOf(shadow), RedOf(face)), blend(GreenOf(shadow), GreenOf(face)),
                                           blend(BlueOf(shadow), BlueOf(face)), 255);
    if (FlatTrack) {
      surface->FillRect(TRect{track.Left + 1, track.Top + 1, track.Right - 1, track.Bottom - 1}, inner);
    } else {
      // A sunken frame: shadow on the top and left, light on the bottom and right.
      surface->FillRect(TRect{track.Left, track.Top, track.Right, track.Top + 1}, shadow | 0xFF000000u);
      surface->FillRect(TRect{track.Left, track.Top, track.Left + 1, track.Bottom}, shadow | 0xFF000000u);
      // Drawn after the shadow lines, so light wins at the shared corners, bottom left and top
      // right.
      surface->FillRect(TRect{track.Left, track.Bottom - 1, track.Right, track.Bottom}, styles->LightColor | 0xFF000000u);
      surface->FillRect(TRect{track.Right - 1, track.Top, track.Right, track.Bottom}, styles->LightColor | 0xFF000000u);
      surface->FillRect(TRect{track.Left + 1, track.Top + 1, track.Right - 1, track.Bottom - 1}, inner);
    }
  }
  if (!Thumb || !IsEnabled()) return;
  const int32_t factor = Factor();
  const int32_t offset = ThumbOffset();
  // Converts the finer steps back to the nearest whole pixel.
  const int32_t x = factor > 1 ? static_cast<int32_t>(std::lround(static_cast<double>(offset) / factor)) : offset;
  surface->DrawBitmap(Thumb, TRect{0, 0, mWidth, mHeight}, x, (mHeight - Thumb->Height()) / 2);
}

TFrameMediaTracker* CreateFrameMediaTracker(TDrawFrame* frame, TControlStyles* styles, double widthFactor,
                                            double heightFactor) {
  auto* tracker = New<TFrameMediaTracker>(frame, styles);
  const double scale = tracker->Styles ? tracker->Styles->ScaleX : 1.0;
  const int32_t p = static_cast<int32_t>(std::lround(scale * 100));
  // Picks the largest drawn size not above the scale, or 100 for smaller scales, so that the rest
  // is made up by enlarging.
  const int32_t base = p <= 124 ? 100 : p >= 150 ? 150 : 125;
  TImage* thumb = CreateMediaThumb(base);
  if (p > base || widthFactor != 1.0 || heightFactor != 1.0) {
    // At scale 1.4, p is 140 and base 125, so the 12 x 20 thumb becomes 1680 / 125 = 13 wide and
    // 2800 / 125 = 22 high, both cut down to whole pixels.
    const int32_t w = static_cast<int32_t>(std::lround(widthFactor * p * thumb->Width())) / base;
    const int32_t h = static_cast<int32_t>(std::lround(heightFactor * p * thumb->Height())) / base;
    if (TImage* scaled = ScaleGlyphStrip(thumb, 1, w, h)) {
      thumb->Free();
      thumb = scaled;
    }
  }
  tracker->SetThumbImage(thumb, true);
  return tracker;
}

}  // namespace slm
