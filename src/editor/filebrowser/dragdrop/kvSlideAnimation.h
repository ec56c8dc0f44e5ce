// Smooth moves of frame controls, linear in time and driven by the window's display-refresh ticks
// (no timers of their own). Drop targets open a gap where a dragged item would land and close it
// again with them.
//
// TItemAnimationHelper / TItemMoveHelper: an invisible 0 x 0 child control of the control it moves,
// kept in that control's tags (the tag entry holds no reference: the tree owns the helper, which
// leaves the tags when it goes). It can run back home and free itself at the end of a run.
//
// TAnimationHelper / TMoveHelper: a plain event handler on a window's root control, kept in a
// holder's tags (the entry holds one reference), moving a control that may differ from the holder.
// Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TItemAnimationHelper : public TFrameControl {
 public:
  // The helper is the control of the frame (a new child frame of the control) and joins the
  // control's tags.
  TItemAnimationHelper(TDrawFrame* frame, TFrameControl* control);
  // Stops the ticks and leaves the control's tags.
  void Dispose() override;
  void RefreshTick() override;

  virtual void Reset() {}
  virtual void JumpHome() {}
  // Fraction 0..1 of the current run.
  virtual void SetProgress(double fraction) { (void)fraction; }
  virtual void Cancel() { JumpHome(); }
  // Runs again for the time already spent (at least 1 ms) when duration is -1.
  virtual void Reverse(bool freeWhenDone, int32_t duration);

  // Starts a run now (a negative duration counts as 0; 0 runs its one tick at once).
  void Start(int32_t duration, bool freeWhenDone);
  // Stops the ticks where the run stands.
  void StopTicks();

  TFrameControl* Control() const { return mControl; }
  bool Running() const { return mTicking; }
  uint32_t StartTime = 0;
  int32_t Duration = 0;
  bool FreeWhenDone = false;

 protected:
  ~TItemAnimationHelper() override = default;
  // The time spent in the current run, at most its duration.
  int32_t SpentTime() const;

  TFrameControl* mControl;
  bool mTicking = false;
};

class TItemMoveHelper : public TItemAnimationHelper {
 public:
  TItemMoveHelper(TDrawFrame* frame, TFrameControl* control);
  // Home and target become the control's current position.
  void Reset() override;
  void JumpHome() override;
  // A hidden control keeps its place.
  void SetProgress(double fraction) override;
  // Back home from where the control stands; -1 takes as long as the run took so far.
  void Reverse(bool freeWhenDone, int32_t duration) override;
  // Nothing when the target is the current one, also while running there.
  void MoveTo(int32_t duration, bool freeWhenDone, const TPoint& target);

  TPoint Home;
  TPoint StartPt;
  TPoint Target;

 protected:
  ~TItemMoveHelper() override = default;
};

// The control's move helper from its tags, made on a new child frame when there is none.
TItemMoveHelper* GetItemMoveAnimationHelper(TFrameControl* control);
// The same without making one; nil when there is none.
TItemMoveHelper* FindItemMoveAnimationHelper(TFrameControl* control);

class TAnimationHelper : public TEventHandler {
 public:
  // Ticks of the root's refresh notifier drive it (the global notifier for nil).
  explicit TAnimationHelper(TRootControl* root);
  // Stops and leaves the holder's tags.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  virtual void Tick() {}

  // Leaves the old holder and joins the new one's tags (which then hold a reference).
  void Attach(TFrameControl* holder);
  // Undoes Attach when the holder is the current one; the tags' reference goes with it.
  void Detach(TFrameControl* holder);
  // Subscribes to the ticks and runs one at once; nothing while running.
  void Start();
  // Unsubscribes and runs one more tick; nothing while stopped.
  void Stop();

  TRootControl* Root() const { return mRoot; }
  TFrameControl* Holder() const { return mHolder; }
  bool Running() const { return mRunning; }
  uint32_t StartTime = 0;

 protected:
  ~TAnimationHelper() override = default;

  TRootControl* mRoot;
  TFrameControl* mHolder = nullptr;
  bool mRunning = false;
};

class TMoveHelper : public TAnimationHelper {
 public:
  explicit TMoveHelper(TRootControl* root) : TAnimationHelper(root) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Tick() override;

  // Stops; a new control (or force) is watched and its position becomes home.
  void SetMovedControl(TFrameControl* control, bool force);
  // Ignored while running.
  void MoveTo(int32_t x, int32_t y, int32_t duration);
  // Back home; -1 takes as long as the run took so far.
  void GoHome(int32_t duration);
  void Cancel() { Stop(); }

  TFrameControl* MovedControl() const { return mMoved; }
  TPoint Home;
  TPoint StartPt;
  TPoint Target;
  int32_t Duration = 0;

 protected:
  ~TMoveHelper() override = default;

 private:
  void Unwatch();
  TFrameControl* mMoved = nullptr;
};

// The holder's move helper or a new one (on the holder's root) moving the control, home where it
// stands; then MoveTo the target.
TMoveHelper* MoveFrameListItem(TFrameControl* holder, TFrameControl* moved, const TPoint& target, int32_t duration);
// The control's move helper or a new one attached to it without moved control.
TMoveHelper* GetMoveHelper(TFrameControl* control);
TMoveHelper* FindMoveHelper(TFrameControl* control);

}  // namespace slm
