// TFrameControl, the base of every windowless control: a frame handler that owns its frame and
// its child controls, keeps a size, a dirty rectangle, an enabled state and a focus chain, and
// fires numbered events to whoever follows it. TRootControl sits on the root frame of a tree and
// adds keyboard focus navigation, the refresh notifier and hit testing by screen point.
//
// Ownership: a control is made on a frame (usually its parent's CreateChildFrame) and the tree
// holds the creator's reference; freeing a control frees its children and its frame. Its memory is
// kept until FreeDeferredControls runs after the current window message, so code still running in
// one of its handlers may read it. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

class TList;

// Event codes a control fires to its subscribers.
enum : int32_t {
  kCtlDestroying = 0,
  kCtlChange = 1,
  kCtlRefreshTick = 2,
  kCtlActivated = 3,
  kCtlDeactivated = 4,
  kCtlFocusChanged = 5,
  kCtlEnabledChanged = 6,
  kCtlBeforeResize = 7,
  kCtlAfterResize = 8,
  kCtlBeforeMove = 9,
  kCtlAfterMove = 10,
  kCtlMouse = 11,
  kCtlMouseLeave = 12,
  kCtlClick = 13,
  kCtlKey = 14,
  kCtlUnhandledKey = 15,
  kCtlChildAdded = 16,
  kCtlChildRemoved = 17,
  kCtlFocusedChildChanged = 18,
  kCtlFocusedChildChanging = 19,
  kCtlVisibleChanged = 20,
};

// Focus navigation kinds (bits of FocusKinds).
constexpr uint8_t kNavigateTab = 0;
constexpr uint8_t kNavigateArrows = 1;

// The events of a control plus its tag list (companion objects, released with the control).
class TEventsWithTags : public TEvents {
 public:
  explicit TEventsWithTags(TObject* sender) : TEvents(sender, 16) {}
  void Dispose() override;
  TList* TagList();
  TList* Tags() const { return mTags; }

 protected:
  ~TEventsWithTags() override = default;

 private:
  TList* mTags = nullptr;
};

class TFrameControl : public TFrameHandler {
 public:
  // The frame must exist and have no handler (assertion).
  explicit TFrameControl(TDrawFrame* frame);
  void Dispose() override;

  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void SetFrame(TDrawFrame* frame) override;
  void BeforeMove() override;
  void AfterMove() override;
  void GetDirtyRect(TRect& rect) override;
  int32_t HitTestMouse(TMouseData* mouse) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  virtual bool GetTabStop() { return mTabStop; }
  virtual void SetTabStop(bool value) { mTabStop = value; }
  virtual uint8_t FocusKinds() { return 3; }
  // The control of the next frame above this one among its siblings.
  virtual TFrameControl* NextSiblingControl();
  virtual void FocusedChildChanging();
  virtual void FocusedChildChanged();
  virtual void ChildAdded(TFrameControl* child);
  virtual void ChildRemoved(TFrameControl* child);
  virtual void ConstrainSize(int32_t& width, int32_t& height);
  virtual void BeforeResize();
  virtual void AfterResize();
  virtual void Invalidate();
  virtual void EnabledChanged();
  virtual void VisibleChanged();
  virtual void FocusChanged();
  virtual void ActiveChanged(bool active);
  virtual void KeyEvent(TKeyboardData* key);
  virtual void UnhandledKey(TKeyboardData* key);
  virtual void Change(void* param);
  virtual void Click();
  virtual void RefreshTick();
  virtual void GetFont(TFontParams& font);
  virtual void ParentFontChanged(bool& propagate) { (void)propagate; }
  virtual TControlStyles* GetStyles();
  // A new child frame on top of all others; nil without frame.
  virtual TDrawFrame* CreateChildFrame();
  virtual int32_t PtInControl(int32_t x, int32_t y);
  virtual void UpdateHover();
  virtual void ClientToScreen(int32_t x, int32_t y, TPoint& point);
  virtual int32_t GetPreferredWidth() { return mWidth; }
  virtual int32_t GetPreferredHeight(int32_t width) {
    (void)width;
    return mHeight;
  }

  // Scaled pixel constants (round half to even).
  int32_t Scale(double value);
  int32_t ScaleX(double value) { return Scale(value); }
  int32_t ScaleY(double value);
  // Design lengths that dialogs lay out truncated rather than rounded.
  int32_t ScaleDown(double value);

  TEventsWithTags* Events();
  void Notify(int32_t code, void* param);
  TList* TagList();
  // The first tag of class T or a descendant.
  template <class T>
  T* FindTag() {
    return static_cast<T*>(FindTagIf([](TObject* o) { return dynamic_cast<T*>(o) != nullptr; }));
  }
  TObject* FindTagIf(bool (*match)(TObject*));

  bool IsVisible() const;
  void SetVisible(bool visible);
  void SetEnabledState(uint8_t state);
  void SetEnabled(bool enabled) { SetEnabledState(enabled ? 0 : 2); }
  bool IsEnabled();
  uint8_t EnabledState() const { return mEnabledState; }

  TFrameControl* Parent() const;
  TFrameControl* FirstChild() const;
  TFrameControl* LastChild() const;
  TFrameControl* NextSibling() const;
  TFrameControl* PrevSibling() const;
  TFrameControl* TopControl();
  void GetPosition(TPoint& point) const;
  void SetPosition(int32_t x, int32_t y);
  void SetPositionPt(const TPoint& point) { SetPosition(point.X, point.Y); }
  void SetSize(int32_t width, int32_t height);
  void SetSizePt(const TPoint& size) { SetSize(size.X, size.Y); }
  void SetBounds(const TRect& rect);
  void GetBoundsRect(TRect& rect) const;
  TRect BoundsRect() const {
    TRect rect;
    GetBoundsRect(rect);
    return rect;
  }
  int32_t SetWidthFitHeight(int32_t width);
  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }

  void InvalidateRect(const TRect& rect);
  // The deepest control under (x, y) of this control's coordinates.
  TFrameControl* ControlAt(int32_t x, int32_t y, int32_t& hitCode, TPoint& local);
  void DispatchMouse(TMouseData* mouse);
  void ForwardMouseToParent(TMouseData* mouse);

  void SetFocused(bool focused);
  void SetActive(bool active);
  void SetFocusedChild(TFrameControl* child);
  void SetFocus();
  TFrameControl* FocusedChild() const { return mFocusedChild; }
  bool Focused() const { return mFocused; }
  void DispatchKey(TKeyboardData* key);

  void ApplyParentFont();
  void NotifyFontChanged();
  void DestroyChildren();

  bool Released() const { return mReleased; }
  // Its destruction has begun (kCtlDestroying was fired): nothing may take it up any more.
  bool Destroying() const { return mDestroying; }
  const TRect& DirtyRect() const { return mDirty; }
  int32_t DirtyCount() const { return mDirtyCount; }
  int32_t Baseline = -1;
  std::string Name;
  bool TakesWheel = true;

  // The default of TakesWheel for controls created from now on (true at start).
  static bool& DefaultTakesWheel();

 protected:
  ~TFrameControl() override = default;

  TEventsWithTags* mEvents = nullptr;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  TFrameControl* mFocusedChild = nullptr;
  bool mFocused = false;
  bool mTabStop = false;
  uint8_t mEnabledState = 0;
  bool mReleased = false;
  bool mDestroying = false;
  TRect mDirty;
  int32_t mDirtyCount = 0;
};

class TRootControl : public TFrameControl {
 public:
  // A root must not have a parent control (assertion).
  explicit TRootControl(TDrawFrame* frame);
  void Dispose() override;
  void UnhandledKey(TKeyboardData* key) override;
  void UpdateHover() override {}
  virtual TRefreshNotifier* CreateRefreshNotifier();
  virtual void RefreshTicked() {}
  // The control under a screen point; nil for an empty root or a point outside it.
  virtual TFrameControl* ControlAtPoint(int32_t x, int32_t y, int32_t& hitCode, TPoint& local);
  virtual bool HasFocus() { return mFocused; }

  void FocusNext(bool backwards);
  TFrameControl* FindNextFocusable(TFrameControl* from, bool backwards);
  // Navigation of the current kind reaches the control: a tab stop of that kind, enabled, visible.
  bool CanNavigateTo(TFrameControl* control);
  // The controls in from's subtree (from included) that navigation reaches, in its order.
  std::vector<TFrameControl*> NavigationOrder(TFrameControl* from);
  TRefreshNotifier* RefreshNotifier() const { return mNotifier; }
  uint8_t NavigationKind = kNavigateTab;

 protected:
  ~TRootControl() override = default;
  // The notifier is made on first use (a virtual call cannot run in the constructor).
  friend void AddRefreshHandler(TRootControl*, TEventHandler*);
  friend void RemoveRefreshHandler(TRootControl*, TEventHandler*);
  TRefreshNotifier* EnsureNotifier();

  TRefreshNotifier* mNotifier = nullptr;
};

// Frees the memory of destroyed controls and frames (after every outer window message and at the
// end): each entry gives back the one reference it holds.
void FreeDeferredControls();
// Keeps an object's reference until FreeDeferredControls.
void DeferRelease(TRefObject* object);
// Entries waiting (tests).
int32_t DeferredControlCount();

}  // namespace slm
