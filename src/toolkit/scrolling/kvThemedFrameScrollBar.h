// TThemedFrameScrollBar: the scroll bar the toolkit builds. Five child parts (two arrow buttons,
// the thumb and the tracks before and after it) each show a named state image that the bar's
// painter renders; buttons and tracks repeat while held, the thumb drags and snaps back when the
// pointer strays far from the bar. Also the painter base TFrameScrollBarTheme with the geometry
// both looks share, and the state names. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/controls/kvThemedControlImages.h"
#include "toolkit/painters/kvThemedControlUtils.h"

namespace slm {

class TMultiTimerEvent;
class TThemedFrameScrollBar;

// Part kinds.
constexpr uint8_t kSbFirstButton = 0;
constexpr uint8_t kSbSecondButton = 1;
constexpr uint8_t kSbThumb = 2;
constexpr uint8_t kSbUpperTrack = 3;
constexpr uint8_t kSbLowerTrack = 4;
constexpr uint8_t kSbSizeBox = 5;

// State bits of a part.
constexpr uint8_t kSbDisabled = 1;
constexpr uint8_t kSbHot = 2;
constexpr uint8_t kSbPressed = 4;
constexpr uint8_t kSbBarActive = 8;

constexpr uint8_t kSbHorizontal = 0;
constexpr uint8_t kSbVertical = 1;

constexpr uint32_t kSbRepeatFirstMs = 500;
constexpr uint32_t kSbRepeatNextMs = 50;

// "H"/"V", the part name, the state word.
void ScrollBarStateName(uint8_t part, uint8_t state, uint8_t orientation, std::u16string& name);
// Reads a state name back; a name without orientation or part name is an assertion.
void ParseStateName(const std::u16string& name, uint8_t& orientation, uint8_t& part, uint8_t& state);

class TFrameScrollBarTheme : public TFrameControlTheme {
 public:
  explicit TFrameScrollBarTheme(TControlStyles* styles) : TFrameControlTheme(styles) {}
  virtual void GetPreferredSize(uint8_t orientation, TPoint& size);
  virtual void GetButtonRect(const TPoint& barSize, uint8_t orientation, int32_t which, TRect& rect);
  virtual int32_t GetThumbLength(const TRect& track, uint8_t orientation, float pageSize);
  virtual bool GetTrackRect(const TPoint& barSize, uint8_t orientation, TRect& rect);
  virtual bool GetTransitionTime(uint8_t part, uint8_t oldState, uint8_t newState, uint32_t& ms);
  virtual void GetStateName(uint8_t part, uint8_t state, uint8_t orientation, std::u16string& name);
  // The image of one part (the caller's reference); nil here.
  virtual TImage* RenderPart(const std::u16string& name, const TPoint& size, TPoint& offset);
  virtual bool Query() { return false; }

 protected:
  ~TFrameScrollBarTheme() override = default;
};

using TFrameScrollBarThemeHook = TFrameScrollBarTheme* (*)(TControlStyles* styles);
// Makes the painter of styles that have none; the visual-styles painter by default.
extern TFrameScrollBarThemeHook ScrollBarThemeHook;

class TThemedScrollBarPart : public TThemedControlAnimatedPart {
 public:
  TThemedScrollBarPart(TDrawFrame* frame, TThemedFrameScrollBar* bar, uint8_t kind);
  void Dispose() override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void EnabledChanged() override;
  void AfterResize() override;
  void RequestLayout() override;
  void RequestState() override;
  void RenderImage(const std::u16string& name, TPoint& offset, TImage*& image) override;
  virtual void PressedChanged() {}

  uint8_t GetStateFlags();
  void UpdateState();
  void SetHot(bool value);
  void SetPressed(bool value);

  bool BarActive = false;
  bool Hot = false;
  bool Pressed = false;
  uint8_t LastState = 0;
  uint8_t PartKind;
  TThemedFrameScrollBar* ScrollBar;

 protected:
  ~TThemedScrollBarPart() override = default;
  virtual void PartMouse(TMouseData*) {}
};

// Buttons and tracks: one step at once, then every 50 ms after the first 500 ms.
class TThemedScrollBarRepeatPart : public TThemedScrollBarPart {
 public:
  using TThemedScrollBarPart::TThemedScrollBarPart;
  void Dispose() override;
  void PressedChanged() override;
  // One timer period.
  void Tick();
  virtual void Step() = 0;

  TMultiTimerEvent* RepeatTimer = nullptr;

 protected:
  ~TThemedScrollBarRepeatPart() override = default;
  virtual void BeforeStep() {}
};

class TThemedScrollBarButton : public TThemedScrollBarRepeatPart {
 public:
  using TThemedScrollBarRepeatPart::TThemedScrollBarRepeatPart;
  void Step() override;

 protected:
  ~TThemedScrollBarButton() override = default;
};

class TThemedScrollBarThumb : public TThemedScrollBarPart {
 public:
  using TThemedScrollBarPart::TThemedScrollBarPart;
  TPoint DragStartPt;
  TPoint DragStartThumb;
  float DragStartPosition = 0;

 protected:
  ~TThemedScrollBarThumb() override = default;
  void PartMouse(TMouseData* mouse) override;
};

class TThemedScrollBarTrack : public TThemedScrollBarRepeatPart {
 public:
  using TThemedScrollBarRepeatPart::TThemedScrollBarRepeatPart;
  void Step() override;
  TPoint LastPoint;  // bar coordinates

 protected:
  ~TThemedScrollBarTrack() override = default;
  void PartMouse(TMouseData* mouse) override;
  void BeforeStep() override;
};

class TThemedFrameScrollBar : public TFrameScrollBar {
 public:
  TThemedFrameScrollBar(TDrawFrame* frame, uint8_t kind, TFrameScrollBarTheme* theme, TControlStyles* styles);
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  void EnabledChanged() override;
  void Change(void* param) override;

  uint8_t Orientation() const { return IsVertical() ? kSbVertical : kSbHorizontal; }
  // Where a part goes for the current size and Position.
  void GetPartRect(uint8_t kind, TRect& rect);
  void LayoutParts();
  void RecomputeBarActive();
  TThemedScrollBarPart* Part(uint8_t kind) const { return kind < 5 ? Parts[kind] : nullptr; }

  TFrameScrollBarTheme* Theme;  // kept by the styles' theme list
  TThemedScrollBarPart* Parts[5] = {};

 protected:
  ~TThemedFrameScrollBar() override = default;
};

// The creator that AllocFrameScrollBar holds after InstallThemedScrollBar.
TFrameScrollBar* CreateThemedScrollBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind);
// Puts the creator into AllocFrameScrollBar, keeping the one before for styles without painter.
void InstallThemedScrollBar();

}  // namespace slm
