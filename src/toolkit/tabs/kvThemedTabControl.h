// TThemedTabControl: the page control the toolkit builds. A row of tab buttons along a page area
// shows one selected page at a time over a common page; tabs that do not fit either scroll behind
// two arrows or share the row's width (stretch layout); the control can size itself to its pages'
// contents. Tabs, arrows and the pane are images a tab painter (TFrameTabControlTheme) renders.
// Also TPushControl, a control drawn from one cached image. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/painters/kvThemedControlUtils.h"
#include "toolkit/tabs/kvFrameTabControl.h"

namespace slm {

class TImage;
class TThemedTabControl;

// State bits of tab images.
constexpr uint8_t kTabHot = 2;
constexpr uint8_t kTabSelected = 4;  // also a pressed arrow

// EdgeStates of a tab button.
constexpr uint8_t kEdgeFirst = 0;
constexpr uint8_t kEdgeMiddle = 1;
constexpr uint8_t kEdgeLast = 2;
constexpr uint8_t kEdgeOnly = 3;
constexpr uint8_t kEdgeFirstTouching = 4;
constexpr uint8_t kEdgeLastTouching = 5;

// CutFlags of a tab button.
constexpr uint8_t kCutLeft = 1;
constexpr uint8_t kCutRight = 2;

// A selected tab's image stands out this much on every side.
constexpr int32_t kTabSelectedGrowth = 2;

// Keeps the neighbour of a tab scrolled into view this far in view.
constexpr int32_t kTabScrollMargin = 12;

class TFrameTabControlTheme : public TFrameControlTheme {
 public:
  explicit TFrameTabControlTheme(TControlStyles* styles) : TFrameControlTheme(styles) {}
  virtual uint8_t DefaultAlignment() { return kTabAlignLeft; }
  virtual void GetTabFont(TFontParams& font) { font = Styles->DefaultFont; }
  virtual uint32_t ArrowRepeatInterval() { return 120; }
  // Left edges or right edges equal.
  virtual bool TouchesEdge(const TRect& tab, const TRect& row, bool arrows);
  virtual int32_t TabHeight(TDrawFrame* frame) = 0;
  virtual void TabTextRect(const TPoint& buttonSize, TRect& rect) = 0;
  virtual void SelectedCaptionShift(uint8_t state, int32_t& dx, int32_t& dy) = 0;
  virtual void PageRect(TDrawFrame* frame, const TPoint& size, uint8_t position, TRect& rect) = 0;
  virtual void ArrowRect(TDrawFrame* frame, const TPoint& size, TRect& rect, uint8_t position, int32_t which) = 0;
  virtual void RowRect(TDrawFrame* frame, const TPoint& size, TRect& rect, uint8_t position, bool arrows) = 0;
  virtual int32_t TabWidthFor(int32_t textWidth) = 0;
  virtual void RowInsets(int32_t& left, int32_t& right) { left = right = 0; }
  virtual void StateName(uint8_t bits, uint8_t position, std::u16string& name) = 0;
  // The images: the caller's reference, nil for an empty size. The pane starts rowHeight from the
  // row's side.
  virtual TImage* RenderBackground(const std::u16string& name, int32_t rowHeight, TPoint& offset,
                                   const TPoint& size) = 0;
  virtual TImage* RenderArrow(const std::u16string& name, int32_t which, TPoint& offset, const TPoint& size) = 0;
  virtual TImage* RenderTab(const std::u16string& name, uint8_t edgeState, TPoint& offset, const TPoint& size,
                            uint8_t cutFlags) = 0;
  virtual uint8_t LoneEdgeState(uint8_t alignment) {
    (void)alignment;
    return kEdgeOnly;
  }

 protected:
  ~TFrameTabControlTheme() override = default;
};

using TTabsThemeHook = TFrameTabControlTheme* (*)(TControlStyles* styles);
// Makes the painter of the global window styles (other styles without one get no themed control).
extern TTabsThemeHook TabsThemeHook;

class TPushControl : public TFrameControl {
 public:
  explicit TPushControl(TDrawFrame* frame) : TFrameControl(frame) {}
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void AfterResize() override;
  int32_t PtInControl(int32_t x, int32_t y) override;
  virtual TImage* RenderImage(TPoint& offset) = 0;
  // The image's rectangle clipped to the control; false when empty.
  virtual bool GetImageRect(TRect& rect);
  virtual void SetPressed(bool value);

  void SetShown(bool value);
  void SetHot(bool value);
  // Drops the cached image and repaints its rectangle.
  void DropImage();
  // The cached image, rendered when there is none.
  TImage* Image();

  TImage* CachedImage = nullptr;
  TPoint ImageOffset;
  bool Shown = true;
  bool Hot = false;
  bool Pressed = false;

 protected:
  ~TPushControl() override = default;
};

class TThemedTabArrow : public TPushControl {
 public:
  TThemedTabArrow(TDrawFrame* frame, TThemedTabControl* control, int32_t which);
  void Dispose() override;
  TImage* RenderImage(TPoint& offset) override;
  void SetPressed(bool value) override;
  void RefreshTick() override;
  void Click() override;

  TThemedTabControl* Control;
  int32_t Which;  // 0 the outer (right-hand) arrow, 1 the one left of it
  bool Repeating = false;
  uint32_t LastStep = 0;

 protected:
  ~TThemedTabArrow() override = default;
};

class TThemedPage;

class TThemedTabButton : public TPushControl {
 public:
  TThemedTabButton(TDrawFrame* frame, TThemedTabControl* control, TThemedPage* page);
  void Paint(TDrawSurface*) override {}  // the control paints the tabs
  void AfterResize() override;
  TImage* RenderImage(TPoint& offset) override;
  void SetPressed(bool value) override;

  void SetEdgeState(uint8_t value);
  void SetCutFlags(uint8_t value);
  // Puts the caption at the painter's text rectangle, shifted while selected.
  void PlaceCaption();
  uint8_t StateBits();

  TThemedTabControl* Control;
  TThemedPage* Page;
  uint8_t EdgeState = kEdgeOnly;
  TFrameCaption* Caption = nullptr;
  uint8_t CutFlags = 0;
  int32_t AssignedWidth = 0;

 protected:
  ~TThemedTabButton() override = default;
};

class TThemedPage : public TFramePage {
 public:
  TThemedPage(TDrawFrame* frame, TThemedTabControl* control);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void ChildAdded(TFrameControl* child) override;
  TFrameControl* TabButton() override;
  TFrameCaption* TabCaption() override;
  bool IsTabVisible() override { return TabVisible; }
  void SetTabVisible(bool visible) override;
  // The union of the children's rectangles.
  void UpdateContentBounds();

  TThemedTabControl* Control;
  TThemedTabButton* Button = nullptr;
  bool TabVisible = true;
  bool ScrolledOut = false;
  bool Selected = false;
  TRect ContentBounds;

 protected:
  ~TThemedPage() override = default;
};

class TCommonThemedPage : public TFramePage {
 public:
  TCommonThemedPage(TDrawFrame* frame, TThemedTabControl* control);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void ChildAdded(TFrameControl* child) override;
  TFrameControl* TabButton() override { return nullptr; }
  TFrameCaption* TabCaption() override { return nullptr; }
  bool IsTabVisible() override { return true; }
  void SetTabVisible(bool) override {}
  void UpdateContentBounds();

  TThemedTabControl* Control;
  TRect ContentBounds;

 protected:
  ~TCommonThemedPage() override = default;
};

class TThemedTabControl : public TFrameTabControl {
 public:
  // The painter must be given (assertion).
  TThemedTabControl(TDrawFrame* frame, TFrameTabControlTheme* theme, TControlStyles* styles);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;
  void UnhandledKey(TKeyboardData* key) override;
  void SettingsChanged() override;
  TControlStyles* GetStyles() override { return Styles; }

  TFramePage* GetPage(int32_t index) override;
  int32_t PageCount() override;
  void SetTabPosition(uint8_t position) override;
  uint8_t GetTabPosition() override { return TabPosition; }
  void SetAlignment(uint8_t value) override { Alignment = value; }
  uint8_t GetAlignment() override { return Alignment; }
  TFramePage* ActivePage() override { return Active; }
  void SetActivePage(TFramePage* page) override;
  uint8_t GetLayoutMode() override { return LayoutMode; }
  void SetLayoutMode(uint8_t mode) override;
  int32_t GetTabWidth() override { return TabWidth; }
  void SetTabWidth(int32_t width) override;
  uint8_t GetAutoSize() override { return AutoSizeBits; }
  void SetAutoSize(uint8_t bits) override;
  TFramePage* CommonPage() override { return Common; }
  TFramePage* AddPage() override;

  // Ctrl+Tab forward, Ctrl+Shift+Tab backward.
  bool IsPageSwitchKey(TKeyboardData* key, bool& forward);
  void Relayout();
  // Scrolls the row so the page's tab comes into view; false when it already was.
  bool ScrollToTab(TThemedPage* page);
  // One arrow step: Which 0 right, 1 left.
  void ArrowStep(int32_t which);
  void RunAutoSize();
  TThemedPage* Page(int32_t index) const;
  int32_t TabHeight();
  // The row as laid out (narrower while the arrows show).
  const TRect& LaidRow() const { return mRow; }
  bool ArrowsShown() const { return mArrows; }

  uint8_t LayoutMode = kTabLayoutScroll;
  TFrameTabControlTheme* Theme;  // kept by the styles' theme list
  TControlStyles* Styles = nullptr;
  std::vector<TThemedPage*> Pages;
  uint8_t TabPosition = kTabsTop;
  TImage* Background = nullptr;
  TPoint BackgroundOffset;
  TThemedTabArrow* Arrows[2] = {};
  bool Layouting = false;
  uint8_t Alignment = kTabAlignLeft;
  uint8_t AutoSizeBits = 0;
  int32_t TabWidth = 0;
  int32_t ScrollOffset = 0;
  TThemedPage* Active = nullptr;
  TCommonThemedPage* Common = nullptr;
  bool ScrollLayoutActive = false;

 protected:
  ~TThemedTabControl() override = default;

 private:
  void ScrollLayout();
  bool StretchLayout();
  void AssignEdgeStates();
  void PlacePages();
  void ClipButton(TThemedTabButton* button);
  int32_t PreferredTabWidth(TThemedTabButton* button);
  TRect mRow;
  bool mArrows = false;
};

// The creator AllocFrameTabControl holds after InstallThemedTabControl.
TFrameTabControl* CreateThemedTabControl(TDrawFrame* frame, TControlStyles* styles);
void InstallThemedTabControl();

}  // namespace slm
