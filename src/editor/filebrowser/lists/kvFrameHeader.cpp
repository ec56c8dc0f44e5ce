#include "editor/filebrowser/lists/kvFrameHeader.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

constexpr int32_t kCaptionInset = 8;

THeaderTheme* AllocHeaderTheme(TControlStyles* styles) { return New<THeaderTheme>(styles); }

int32_t Channel(TArgbColor c, int shift) { return static_cast<int32_t>((c >> shift) & 0xFF); }

// Fifths of the way from one colour to another, per channel (truncated toward zero).
TArgbColor Fifths(TArgbColor from, TArgbColor to, int32_t fifths) {
  TArgbColor result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t a = Channel(from, shift);
    result |= static_cast<TArgbColor>(a + (Channel(to, shift) - a) * fifths / 5) << shift;
  }
  return result;
}

void DrawCell(TDirectBitmap* b, TControlStyles* s, int32_t left, int32_t right, int32_t height, bool pressed, bool hot,
              bool column) {
  if (right <= left) return;
  const TArgbColor fill = pressed ? AverageColor32(s->ShadowColor, s->HighlightEdgeColor)
                          : hot   ? AverageColor32(s->HighlightEdgeColor, s->FaceColor)
                                  : s->FaceColor;
  b->FillRect(TRect{left, 0, right, height}, fill);
  if (pressed) {
    b->FillRect(TRect{left, 0, right, 1}, s->ShadowColor);
    b->FillRect(TRect{left, height - 1, right, height}, s->ShadowColor);
    b->FillRect(TRect{left, 0, left + 1, height}, s->ShadowColor);
    b->FillRect(TRect{right - 1, 0, right, height}, s->ShadowColor);
  } else {
    // The shade darkens toward the bottom edge.
    for (int32_t row = 0; row < 3; ++row)
      b->FillRect(TRect{left, height - 1 - row, right, height - row}, Fifths(s->ShadowColor, s->FaceColor, 2 + row));
  }
  if (column && !pressed && !hot) {
    b->FillRect(TRect{right - 2, 3, right - 1, height - 4}, AverageColor32(s->ShadowColor, s->FaceColor));
    b->FillRect(TRect{right - 1, 3, right, height - 4}, s->HighlightEdgeColor);
  }
}

}  // namespace

TAllocFrameHeaderHook AllocFrameHeader = &CreateFrameHeader;

TFrameHeader* CreateFrameHeader(TDrawFrame* frame, TControlStyles* styles) {
  TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  return New<TFrameHeader>(frame, FindControlTheme<THeaderTheme>(s, &AllocHeaderTheme), s);
}

// --- painter -------------------------------------------------------------------------------------

THeaderTheme::THeaderTheme(TControlStyles* styles) : TFrameControlTheme(styles) {}

void THeaderTheme::GetMetrics(TDrawFrame* frame, TPoint& size) {
  double dpiX = 96, dpiY = 96;
  if (TFrameDevice* device = frame ? frame->GetDevice() : nullptr) {
    dpiX = device->DpiX;
    dpiY = device->DpiY;
  }
  size.X = static_cast<int32_t>(std::nearbyint(100 * dpiX / 96));
  size.Y = static_cast<int32_t>(std::nearbyint(20 * dpiY / 96));
}

void THeaderTheme::GetCaptionRect(TDrawFrame* frame, int32_t left, TRect& rect, bool pressed, bool hot, int32_t right) {
  (void)hot;
  TPoint size;
  GetMetrics(frame, size);
  rect = TRect{left + kCaptionInset, 1, std::max(left + kCaptionInset, right - kCaptionInset), size.Y - 2};
  if (pressed) rect = OffsetRectBy(rect, 1, 1);
}

TImage* THeaderTheme::RenderBackground(const std::vector<int32_t>& widths, int32_t count, int32_t pressedIndex,
                                       int32_t hotIndex, int32_t offset, int32_t width, int32_t height) {
  // Opaque: copied onto the surface, not blended.
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(std::max(width, 1), std::max(height, 1), FormatR8G8B8));
  int32_t x = offset;
  count = std::min(count, static_cast<int32_t>(widths.size()));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t w = widths[static_cast<size_t>(i)];
    DrawCell(bitmap.Get(), Styles, x, x + w, height, i == pressedIndex, i == hotIndex, true);
    x += w;
  }
  DrawCell(bitmap.Get(), Styles, std::max(x, 0), width, height, false, false, false);
  if (offset > 0) DrawCell(bitmap.Get(), Styles, 0, offset, height, false, false, false);
  return ImageFromBitmap(bitmap.Detach(), true, u"");
}

// --- header --------------------------------------------------------------------------------------

TFrameHeader::TFrameHeader(TDrawFrame* frame, THeaderTheme* theme, TControlStyles* styles) : TFrameControl(frame) {
  SLM_ASSERT(theme != nullptr, "TFrameHeader.Create: no theme");
  SLM_ASSERT(styles != nullptr, "TFrameHeader.Create: no styles");
  AssignRef(Theme, theme);
  AssignRef(Styles, styles);
  Widths.reserve(4);
  Captions.reserve(4);
}

void TFrameHeader::Dispose() {
  if (!Released()) {
    ReleaseRef(mBackground);
    Captions.clear();
    ReleaseRef(Theme);
    ReleaseRef(Styles);
  }
  TFrameControl::Dispose();
}

void TFrameHeader::Paint(TDrawSurface* surface) {
  if (mBackground) surface->DrawBitmap(mBackground, TRect{0, 0, mWidth, mHeight}, 0, 0);
}

void TFrameHeader::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameControl::ConstrainSize(width, height);
  TPoint size;
  Theme->GetMetrics(Frame(), size);
  height = size.Y;
}

void TFrameHeader::AfterResize() {
  if (Frame()) {
    Frame()->SetClipRect(TRect{0, 0, mWidth, mHeight});
    Frame()->SetClipped(true);
  }
  // The background is made anew there; the captions follow a new height.
  LayoutCaptions();
  TFrameControl::AfterResize();
}

void TFrameHeader::RebuildBackground() {
  ReleaseRef(mBackground);
  if (mWidth <= 0 || mHeight <= 0) return;
  // While a divider is dragged no column looks pressed.
  const int32_t pressed = Resizing ? -1 : PressedIndex;
  mBackground = Theme->RenderBackground(Widths, Count(), pressed, HotIndex, 0, mWidth, mHeight);
}

void TFrameHeader::LayoutCaptions() {
  RebuildBackground();
  int32_t x = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t w = Widths[static_cast<size_t>(i)];
    TRect r;
    Theme->GetCaptionRect(Frame(), x, r, i == PressedIndex && !Resizing, i == HotIndex, x + w);
    Captions[static_cast<size_t>(i)]->SetBounds(r);
    x += w;
  }
  Invalidate();
}

TFrameCaption* TFrameHeader::InsertColumn(int32_t index, int32_t width) {
  if (index < 0 || index > Count()) return nullptr;
  TFrameCaption* caption = AllocFrameCaption(CreateChildFrame());
  Widths.insert(Widths.begin() + index, width);
  Captions.insert(Captions.begin() + index, caption);
  Change(nullptr);
  LayoutCaptions();
  return caption;
}

TFrameCaption* TFrameHeader::GetColumn(int32_t index) const {
  return index >= 0 && index < Count() ? Captions[static_cast<size_t>(index)] : nullptr;
}

int32_t TFrameHeader::GetColumnWidth(int32_t index) const {
  return index >= 0 && index < Count() ? Widths[static_cast<size_t>(index)] : 0;
}

void TFrameHeader::SetColumnWidth(int32_t index, int32_t width) {
  if (index < 0 || index >= Count()) return;
  width = std::max(width, 0);
  if (Widths[static_cast<size_t>(index)] == width) return;
  Widths[static_cast<size_t>(index)] = width;
  LayoutCaptions();
  Change(nullptr);
}

int32_t TFrameHeader::ColumnsWidth(int32_t n) const {
  int32_t sum = 0;
  for (int32_t i = 0; i < std::min(n, Count()); ++i) sum += Widths[static_cast<size_t>(i)];
  return sum;
}

int32_t TFrameHeader::ColumnAt(int32_t x, int32_t y, bool& onDivider) const {
  onDivider = false;
  if (y < 0 || y >= mHeight) return -1;
  int32_t left = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t right = left + Widths[static_cast<size_t>(i)];
    // The last divider can also be taken from beyond the last column.
    const int32_t end = i == Count() - 1 ? right + kHeaderDividerZone : right;
    if (x >= left && x < end) {
      if (x >= right - kHeaderDividerZone) {
        onDivider = true;
        return i;
      }
      if (i > 0 && x < left + kHeaderDividerZone) {
        onDivider = true;
        return i - 1;
      }
      return i;
    }
    left = right;
  }
  return -1;
}

void TFrameHeader::MouseEvent(TMouseData* mouse) {
  const int32_t x = mouse->LocalPt.X;
  bool changed = false;
  if (mouse->Kind == kMouseMove && PressedIndex >= 0 && Resizing) {
    int32_t& w = Widths[static_cast<size_t>(PressedIndex)];
    const int32_t width = std::max(0, x + ResizeOffset);
    changed = width != w;
    w = width;
  }
  bool onDivider = false;
  const int32_t hot = ColumnAt(x, mouse->LocalPt.Y, onDivider);
  bool relayout = changed || hot != HotIndex;
  HotIndex = hot;
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) {
    PressedIndex = hot;
    Resizing = hot >= 0 && onDivider;
    ResizeOffset = GetColumnWidth(hot) - x;
    relayout = true;
  } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft && PressedIndex >= 0) {
    // The end of a divider drag is no click. Listeners read the clicked column from PressedIndex.
    if (!Resizing && !onDivider && hot == PressedIndex) Click();
    PressedIndex = -1;
    Resizing = false;
    relayout = true;
  }
  if (onDivider || Resizing) mouse->Cursor = ResizeCursor;
  if (relayout) LayoutCaptions();
  if (changed) Change(nullptr);
  TFrameControl::MouseEvent(mouse);
}

void TFrameHeader::MouseLeave() {
  HotIndex = -1;
  RebuildBackground();
  Invalidate();
  TFrameControl::MouseLeave();
}

}  // namespace slm
