// TFrameHeader: the row of column captions above a list. Each column has a width and a caption;
// the user drags the divider at a column's right end to resize it and clicks captions. The row is
// painted from one background image made by THeaderTheme, one painter per styles object (kept in
// its theme list). Other units make headers through AllocFrameHeader. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/painters/kvThemedControlUtils.h"

namespace slm {

class TImage;

// Pixels on each side of a column's right end that grab its divider (not scaled).
constexpr int32_t kHeaderDividerZone = 6;
// The horizontal resize cursor of the frame engine.
constexpr int32_t kHeaderResizeCursor = 1;

class THeaderTheme : public TFrameControlTheme {
 public:
  explicit THeaderTheme(TControlStyles* styles);
  // 100 x 20 design pixels at the frame's resolution (96 dpi without a frame).
  virtual void GetMetrics(TDrawFrame* frame, TPoint& size);
  // Where the caption of a column from left to right goes; one pixel right and down when pressed.
  virtual void GetCaptionRect(TDrawFrame* frame, int32_t left, TRect& rect, bool pressed, bool hot, int32_t right);
  // The header's background (the caller's reference): the columns from x = offset, then a plain
  // cell over the rest. Pressed and hot are column indexes or -1.
  virtual TImage* RenderBackground(const std::vector<int32_t>& widths, int32_t count, int32_t pressedIndex,
                                   int32_t hotIndex, int32_t offset, int32_t width, int32_t height);

 protected:
  ~THeaderTheme() override = default;
};

class TFrameHeader : public TFrameControl {
 public:
  // Theme and styles must be given (assertion); the header holds a reference to both.
  TFrameHeader(TDrawFrame* frame, THeaderTheme* theme, TControlStyles* styles);
  void Dispose() override;
  TControlStyles* GetStyles() override { return Styles; }
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  // The height is always the theme's.
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;

  // A new caption for a column at index 0..Count (later ones shift right); nil outside.
  TFrameCaption* InsertColumn(int32_t index, int32_t width);
  TFrameCaption* AddColumn(int32_t width) { return InsertColumn(Count(), width); }
  // Nil, or 0, outside 0..Count - 1.
  TFrameCaption* GetColumn(int32_t index) const;
  int32_t GetColumnWidth(int32_t index) const;
  // Ignored outside 0..Count - 1 or when equal; negative widths become 0.
  void SetColumnWidth(int32_t index, int32_t width);
  // The sum of the first min(n, Count) widths.
  int32_t ColumnsWidth(int32_t n) const;
  // The column under a point, -1 for none; onDivider tells whether the point grabs its divider.
  int32_t ColumnAt(int32_t x, int32_t y, bool& onDivider) const;
  // Rebuilds the background, places the captions and repaints.
  void LayoutCaptions();
  int32_t Count() const { return static_cast<int32_t>(Widths.size()); }
  TImage* Background() const { return mBackground; }

  TControlStyles* Styles = nullptr;
  THeaderTheme* Theme = nullptr;
  std::vector<int32_t> Widths;
  std::vector<TFrameCaption*> Captions;
  int32_t PressedIndex = -1;
  int32_t HotIndex = -1;
  bool Resizing = false;
  int32_t ResizeOffset = 0;
  int32_t ResizeCursor = kHeaderResizeCursor;

 protected:
  ~TFrameHeader() override = default;

 private:
  void RebuildBackground();
  TImage* mBackground = nullptr;
};

// A header with the styles' header painter (made and kept by the styles on first use); nil styles
// mean the global default styles.
TFrameHeader* CreateFrameHeader(TDrawFrame* frame, TControlStyles* styles);

using TAllocFrameHeaderHook = TFrameHeader* (*)(TDrawFrame* frame, TControlStyles* styles);
// CreateFrameHeader unless a test puts another in place.
extern TAllocFrameHeaderHook AllocFrameHeader;

}  // namespace slm
