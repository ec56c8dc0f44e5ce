// The spine of the windowless toolkit: a tree of draw frames (positioned, optionally clipped
// rectangles of a window's client area), each with at most one handler that paints it and takes its
// mouse events; the mouse and keyboard records handed to handlers; the abstract draw surface;
// brushes; the control styles that give a control tree its colours, fonts and scale factors; and
// the display-refresh notifier that drives animations. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kvEvents.h"
#include "imaging/pixels/kvColorTypes.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TDrawFrame;
class TDrawSurface;
class TFrameControl;
class TImage;
class TList;
class TMultiTimerEvent;
class TRootControl;
class TTextElement;
struct TTextFontMetrics;

// --- rectangles ----------------------------------------------------------------------------------

TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
bool SameRect(const TRect& a, const TRect& b);
// Left not below right or top not below bottom.
bool IsEmptyRect(const TRect& r);
// Larger left and top, smaller right and bottom (may come out empty).
TRect IntersectRects(const TRect& a, const TRect& b);
// The union rule of invalidation: an empty side gives way to the other; both empty give
// (0, 0, 0, 0).
TRect UniteRects(const TRect& a, const TRect& b);
TRect OffsetRectBy(const TRect& r, int32_t dx, int32_t dy);
bool PointInRect(const TRect& r, int32_t x, int32_t y);

struct TMargins {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};
int32_t MarginsHorz(const TMargins& margins);
int32_t MarginsVert(const TMargins& margins);

// --- input records -------------------------------------------------------------------------------

// Mouse record kinds, buttons and shift bits.
constexpr uint8_t kMouseMove = 0;
constexpr uint8_t kMouseDown = 1;
constexpr uint8_t kMouseUp = 2;
constexpr uint8_t kMouseDouble = 3;
constexpr uint8_t kMouseWheel = 4;
constexpr int32_t kButtonLeft = 1;
constexpr int32_t kButtonRight = 4;
constexpr int32_t kButtonMiddle = 5;

class TMouseData : public TRefObject {
 public:
  TMouseData() = default;
  uint8_t Buttons() const { return Shift & 0x70; }
  uint8_t Modifiers() const { return Shift & 0x0F; }
  // Copies all fields but the local point and the cursor; nil copies nothing.
  void Assign(const TMouseData* other);

  uint8_t Kind = 0;
  uint8_t Shift = 0;
  int32_t Button = 0;
  int32_t WheelSteps = 0;
  TPoint ScreenPt;
  int32_t HitCode = 0;
  bool Captured = false;
  int32_t CapturedButton = 0;
  int32_t CaptureHitCode = 0;
  TPoint LocalPt;
  int32_t Cursor = 0;

 protected:
  ~TMouseData() override = default;
};

// Keyboard record kinds.
constexpr uint8_t kKeyRecordUp = 0;
constexpr uint8_t kKeyRecordDown = 1;
constexpr uint8_t kKeyRecordChar = 2;

class TKeyboardData : public TRefObject {
 public:
  TKeyboardData() = default;
  bool IsKeyDown(uint16_t virtualKey);
  // Pressed state of count consecutive keys from first.
  virtual void GetKeyStates(uint16_t first, int32_t count, bool* flags) = 0;

  bool Handled = false;
  uint8_t Kind = 0;
  uint8_t Modifiers = 0;
  uint16_t Key = 0;  // virtual key (kinds 0, 1) or UTF-16 character (kind 2)
  // The key lies outside the numeric keypad though its virtual key is one the keypad also gives
  // (the arrow and navigation blocks, keypad Enter and Divide).
  bool Extended = false;

 protected:
  ~TKeyboardData() override = default;
};

// --- surfaces, devices, brushes ------------------------------------------------------------------

class TDrawSurface : public TRefObject {
 public:
  TDrawSurface() = default;
  // A 32-bit ARGB colour; the alpha byte blends.
  virtual void FillRect(const TRect& rect, TArgbColor colour) = 0;
  // Repeats the image over the clip on a grid anchored at the origin.
  virtual void TileBitmap(const TRect& clip, TImage* image, const TPoint& origin);
  virtual void DrawTextElement(TTextElement* element, const TPoint& point, const TRect& clip) = 0;
  // The image's top-left at (x, y), clipped.
  virtual void DrawBitmap(TImage* image, const TRect& clip, int32_t x, int32_t y) = 0;
  // The image through the affine mapping of its top-left, top-right and bottom-left corners.
  virtual void DrawTransformed(TImage* image, const TPoint corners[3], bool smooth, const TRect& clip) = 0;

 protected:
  ~TDrawSurface() override = default;
};

class TFrameDevice : public TRefObject {
 public:
  TFrameDevice() = default;
  // Screen resolution in dots per inch.
  double DpiX = 96;
  double DpiY = 96;

 protected:
  ~TFrameDevice() override = default;
};

class TFrameBrush : public TRefObject {
 public:
  TFrameBrush() = default;
  virtual TArgbColor GetColor() = 0;
  virtual void Fill(TDrawSurface* surface, const TRect& rect);
  virtual void FillClipped(TDrawSurface* surface, const TRect& rect, const TRect& clip) = 0;

 protected:
  ~TFrameBrush() override = default;
};

class TColorBrush : public TFrameBrush {
 public:
  explicit TColorBrush(TArgbColor colour) : Color(colour) {}
  TArgbColor GetColor() override { return Color; }
  void Fill(TDrawSurface* surface, const TRect& rect) override;
  void FillClipped(TDrawSurface* surface, const TRect& rect, const TRect& clip) override;

  TArgbColor Color;

 protected:
  ~TColorBrush() override = default;
};

// A nil brush answers 0.
TArgbColor BrushColor(TFrameBrush* brush);
TColorBrush* CreateColorBrush(TArgbColor colour);

// --- control styles ------------------------------------------------------------------------------

class TControlStyles : public TRefObject {
 public:
  TControlStyles();
  // Releases the brushes, the dot pattern and the theme list with its items.
  void Dispose() override;
  // Copies fonts, colours (not the soft face), brushes (new references) and a clone of the dot
  // pattern; not the scale factors nor the theme list.
  virtual void Assign(TControlStyles* other);
  // Control-theme objects, at most one per class (created on first use).
  TList* ThemeList();
  TFrameBrush* GetFaceBrush() const { return FaceBrush; }
  void SetFaceBrush(TFrameBrush* brush);
  void SetDotPattern(TImage* image);

  TList* Themes = nullptr;
  TFrameBrush* FaceBrush = nullptr;
  double ScaleX = 1.0;
  double ScaleY = 1.0;
  TFontParams WindowFont;
  TArgbColor WindowColor = 0;
  TArgbColor FrameColor = 0xFF7F9DB9;
  TArgbColor InfoColor = 0xFFFFFFE1;
  TFontParams SelectionFont;
  TArgbColor HighlightColor = 0;
  TFontParams DefaultFont;
  TArgbColor FaceColor = 0;
  TArgbColor WindowFrameColor = 0;
  TArgbColor LightColor = 0;
  TArgbColor HighlightEdgeColor = 0;
  TArgbColor ShadowColor = 0;
  TArgbColor DarkShadowColor = 0;
  TArgbColor SoftFaceColor = 0xFFFFFFFF;
  TImage* DotPattern = nullptr;

 protected:
  ~TControlStyles() override = default;
};

// The styles every tree without its own uses; filled by the native styles unit at start-up.
TControlStyles* GlobalDefaultStyles();
// Takes over the caller's reference (nil releases the current one).
void SetGlobalDefaultStyles(TControlStyles* styles);

// Releases the old object, stores the new one and adds a reference.
template <class T>
void AssignRef(T*& field, T* value) {
  if (field == value) return;
  if (value) value->AddRef();
  T* old = field;
  field = value;
  if (old) old->Free();
}
// Frees and clears; true when one was held.
template <class T>
bool ReleaseRef(T*& field) {
  T* old = field;
  field = nullptr;
  if (!old) return false;
  old->Free();
  return true;
}

// --- frames and handlers -------------------------------------------------------------------------

class TFrameHandler : public TEventHandler {
 public:
  TFrameHandler() = default;
  // SetFrame(nil), then the event handler's clean-up.
  void Dispose() override;
  virtual void SetFrame(TDrawFrame* frame);
  virtual void SettingsChanged() {}
  virtual void BeforeMove() {}
  virtual void AfterMove() {}
  // Returns and resets the rectangle to repaint, in frame coordinates.
  virtual void GetDirtyRect(TRect& rect) = 0;
  virtual void Paint(TDrawSurface*) {}
  virtual int32_t HitTestMouse(TMouseData*) { return 0; }
  virtual void MouseEvent(TMouseData*) {}
  virtual void MouseLeave() {}

  TDrawFrame* Frame() const { return mFrame; }

 protected:
  ~TFrameHandler() override = default;

 private:
  friend class TDrawFrame;
  TDrawFrame* mFrame = nullptr;
};

// A frame is held by its parent (one reference); freeing it detaches its handler, unlinks it and
// frees its children. The root frame is held by its host.
class TDrawFrame : public TRefObject {
 public:
  TDrawFrame() = default;
  void Dispose() override;
  // Nil requires the attached handler whose frame is this; a handler requires none attached and
  // that the handler's frame is already this. Violations assert.
  virtual void SetHandler(TFrameHandler* handler);
  virtual void UpdateClip() = 0;
  // An unlinked frame of the concrete class sharing this tree's surface.
  virtual TDrawFrame* NewChildFrame() = 0;
  virtual void SetPosition(const TPoint& point);
  virtual TFrameDevice* GetDevice();
  // Screen coordinates at the root.
  virtual void GetAbsolutePos(TPoint& point);
  virtual TDrawFrame* InsertFrameAfter(TDrawFrame* frame);
  virtual TDrawFrame* InsertFrameBefore(TDrawFrame* frame);
  // A text element for the font and text on this frame's surface (the caller's reference).
  virtual TTextElement* CreateTextElement(const TFontParams& font, uint8_t flags, const std::u16string& text) = 0;
  virtual void GetFontMetrics(const TFontParams& font, TTextFontMetrics& metrics) = 0;
  virtual void GetScaledFontMetrics(const TFontParams& font, TTextFontMetrics& metrics, double factor);
  virtual void OffsetToAbsolute(const TPoint& offset, TPoint& point);
  virtual void CollectDirtyRect() = 0;

  // A new frame of the parent's class between two of its children (either may be nil).
  static TDrawFrame* LinkChild(TDrawFrame* parent, TDrawFrame* below, TDrawFrame* above);
  void Unlink();
  void DestroyChildren();
  void SetClipRect(const TRect& rect);
  void SetClipped(bool clipped);
  void SetVisible(bool visible);
  void SetPositionXY(int32_t x, int32_t y) { SetPosition(TPoint{x, y}); }
  void AbsoluteToLocal(const TPoint& point, TPoint& local);
  void TakeDirtyRect(TRect& rect);
  int32_t SendMouse(TMouseData* mouse, bool force);
  int32_t SendMouseTrackHover(TMouseData* mouse, TDrawFrame*& hovered);
  void SendMouseLeave();
  void PaintHandler(TDrawSurface* surface);
  void BroadcastSettings();

  TFrameHandler* Handler() const { return mHandler; }
  TDrawFrame* Parent() const { return mParent; }
  TDrawFrame* NextSibling() const { return mNext; }
  TDrawFrame* PrevSibling() const { return mPrev; }
  TDrawFrame* FirstChild() const { return mFirst; }
  TDrawFrame* LastChild() const { return mLast; }
  const TPoint& Position() const { return mPos; }
  const TRect& ClipRect() const { return mClip; }
  bool Clipped() const { return mClipped; }
  bool Visible() const { return mVisible; }

 protected:
  ~TDrawFrame() override = default;

  TFrameHandler* mHandler = nullptr;
  TDrawFrame* mParent = nullptr;
  TDrawFrame* mNext = nullptr;
  TDrawFrame* mPrev = nullptr;
  TDrawFrame* mFirst = nullptr;
  TDrawFrame* mLast = nullptr;
  TPoint mPos;
  TRect mClip;
  bool mClipped = false;
  bool mVisible = true;
};

// --- tree helpers --------------------------------------------------------------------------------

// The styles of the first control at or above the frame; the global default styles without one.
TControlStyles* GetFrameStyles(TDrawFrame* frame);
// The control of the top-most frame of the control's tree when it is a root control, else nil.
TRootControl* GetRootControl(TFrameControl* control);
// The point minus the control's screen origin; false (point copied) without a control.
bool ScreenToControl(TFrameControl* control, const TPoint& screen, TPoint& local);
// Depth-first, children from bottom to top; exact name match.
TFrameControl* FindControlByName(TFrameControl* control, const std::string& name);
// From the frame along its siblings upward (First) or downward (Last): the first control.
TFrameControl* FirstControlFrom(TDrawFrame* frame);
TFrameControl* LastControlFrom(TDrawFrame* frame);

// --- refresh notifiers ---------------------------------------------------------------------------

// Listeners subscribe to this event code.
constexpr int32_t kRefreshEvent = 2;

class TRefreshNotifier : public TEvents {
 public:
  // The sender is the root, or the notifier itself without one.
  explicit TRefreshNotifier(TRootControl* root);
  virtual void StopTimer() = 0;
  virtual void UpdateTimer() = 0;
  TRootControl* Root() const { return mRoot; }

 protected:
  ~TRefreshNotifier() override = default;
  TRootControl* mRoot;
};

// The refresh period in ms for a display rate: 1000 / rate, 16 when the rate is not above 0.
int32_t RefreshPeriodForRate(int32_t hertz);

class TTimeRefreshNotifier : public TRefreshNotifier {
 public:
  explicit TTimeRefreshNotifier(TRootControl* root) : TRefreshNotifier(root) {}
  // Stops the timer first.
  void Dispose() override;
  void StopTimer() override;
  void UpdateTimer() override;
  // One tick: fires the listeners; the root's RefreshTicked when one received it, else stops.
  virtual void Tick();
  TMultiTimerEvent* TimerEvent() const { return mTimer; }

 protected:
  ~TTimeRefreshNotifier() override = default;
  TMultiTimerEvent* mTimer = nullptr;
};

// Subscribes the handler to the root's notifier (the global one for nil), then UpdateTimer.
void AddRefreshHandler(TRootControl* root, TEventHandler* handler);
void RemoveRefreshHandler(TRootControl* root, TEventHandler* handler);
void StartRefreshTimer(TFrameControl* control);
void StopRefreshTimer(TFrameControl* control);
// The global notifier (nil until first needed).
TTimeRefreshNotifier* GlobalRefreshNotifier();
// The unit's end: deferred releases, then the global notifier.
void FinalizeDrawFrames();

}  // namespace slm
