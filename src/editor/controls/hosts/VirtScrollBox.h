// TVirtScrollBox: a child window with two scroll records that scroll messages move, the base of
// the windows that host frame trees in the editor's forms. The window layer draws no scroll bars:
// UpdateScrollBar keeps what it would hand the bar (BarInfo) and answers whether the record is
// valid. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/app/winHooks.h"
#include "toolkit/forms/winControls.h"
#include "toolkit/scrolling/kvFrameScrollBox.h"

namespace slm {

// Bar numbers; the bar set takes the frame scroll box's bits (kScrollHorz, kScrollVert).
constexpr int32_t kBarHorz = 0;
constexpr int32_t kBarVert = 1;

struct TScrollData {
  int32_t Position = 0;
  int32_t Max = 0;  // the largest position
  int32_t Page = 0;  // the visible extent
  int32_t LineStep = 0;
  int32_t PageStep = 0;
};

// 0 <= Position <= Max and Max > 0.
bool IsValidScrollData(const TScrollData& data);

// What a bar shows: range, page and position (all 0 for an invalid record: the bar is disabled).
struct TScrollBarInfo {
  uint32_t Mask = 0;
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t Page = 0;
  int32_t Pos = 0;
  friend bool operator==(const TScrollBarInfo&, const TScrollBarInfo&) = default;
};

class TVirtScrollBox : public TWinControl {
 public:
  // (sender, bar, scroll code, record)
  using TScrollEvent = std::function<void(TVirtScrollBox* sender, int32_t bar, int32_t code, TScrollData& data)>;

  TVirtScrollBox() = default;
  void Dispose() override;
  // A visible child, with WS_HSCROLL and WS_VSCROLL as ScrollBars asks.
  void CreateParams(TWndCreateParams& params) override;
  void GetWindowClass(WNDCLASS& windowClass) override;
  // WM_ERASEBKGND erases nothing; WM_HSCROLL and WM_VSCROLL go to ScrollMessage; the rest to the
  // class procedure.
  LRESULT WindowProc(TWndProcArgs& args) override;

  // Creates the window under the parent (TWinControl::Create), then marks the handle and updates
  // both bars without redraw.
  void CreateHandle(HWND parent);
  // The new position may be taken (true here).
  virtual bool CanScroll(int32_t bar, TScrollData& data);
  // Calls OnScroll.
  virtual void Scrolled(int32_t bar, int32_t code, TScrollData& data);

  // Hands the record to the bar; returns its validity. Only the validity while no window exists.
  bool UpdateScrollBar(int32_t bar, const TScrollData& data, bool redraw);
  // Recreates the window when the set changed.
  void SetScrollBars(uint8_t bars);
  // The corner between the bars (client size to window size); false without a parent or when
  // the client is not smaller in both directions.
  bool CornerRect(TRect& rect);
  // A WM_HSCROLL or WM_VSCROLL message against the record: true when it is done (result set).
  bool ScrollMessage(int32_t bar, TScrollData& data, TMessage& message);

  uint8_t ScrollBars() const { return mScrollBars; }
  bool HandleMarked() const { return mHandleMarked; }
  const TScrollBarInfo& BarInfo(int32_t bar) const { return mBars[bar == kBarVert ? 1 : 0]; }
  TScrollData VertScroll;
  TScrollData HorzScroll;
  TScrollEvent OnScroll;

 protected:
  ~TVirtScrollBox() override = default;

 private:
  uint8_t mScrollBars = kScrollHorz | kScrollVert;
  bool mHandleMarked = false;
  TScrollBarInfo mBars[2];
};

}  // namespace slm
