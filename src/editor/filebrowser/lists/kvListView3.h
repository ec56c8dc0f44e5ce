// Helpers the editor's list views share: frame controls that never take the mouse, the mouse
// record with the deferred-click flag, and animations on the window's refresh ticks (one control
// gliding to a target position, the scroll bars of a view gliding to target positions). The slide
// list keeps its running animations in a list of its own; the file browser's list view keeps none.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm::kvlistview3 {

class TAnimationHelper;
using TAnimationList = std::vector<TAnimationHelper*>;

// Holds and clips other controls; never takes the mouse.
class TFrameTransparentControl : public TFrameControl {
 public:
  explicit TFrameTransparentControl(TDrawFrame* frame) : TFrameControl(frame) {}
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

 protected:
  ~TFrameTransparentControl() override = default;
};

// A mouse record with one more flag: the click waits for the release.
class TMouseDataListView : public TMouseData {
 public:
  TMouseDataListView() = default;
  // The mouse fields only; the flag stays.
  void Assign(const TMouseData* other) { TMouseData::Assign(other); }
  bool DeferredClick = false;

 protected:
  ~TMouseDataListView() override = default;
};

// An invisible control named by a fresh GUID that runs on its window's refresh ticks while it
// runs. Start and Stop fire code 1 (change). With a list, the helper is in it while it runs.
class TAnimationHelper : public TFrameControl {
 public:
  TAnimationHelper(TDrawFrame* frame, TAnimationList* animations);
  void Dispose() override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  void RefreshTick() override;

  virtual void Start();
  virtual void Stop();
  bool Running() const { return mRunning; }
  // The list's owner goes first: the helper forgets it.
  void ForgetList() { mAnimations = nullptr; }

 protected:
  ~TAnimationHelper() override = default;
  // One refresh tick while running.
  virtual void Tick() {}

  TAnimationList* mAnimations;
  bool mRunning = false;
};

// Moves the control it is a child of to a target, linearly over a duration.
class TMoveHelper : public TAnimationHelper {
 public:
  // The frame must be a child frame of the control (assertion).
  TMoveHelper(TDrawFrame* frame, TFrameControl* control, TAnimationList* animations);
  // Stops a running move; at the target already it finishes at once, else it starts.
  void MoveTo(const TPoint& target, int32_t durationMs);
  // Puts the control at the target, shows it and stops.
  void Finish();

  TFrameControl* Control() const { return mControl; }
  const TPoint& Target() const { return mTarget; }

 protected:
  ~TMoveHelper() override = default;
  void Tick() override;

 private:
  TFrameControl* mControl;
  TPoint mStart;
  TPoint mTarget;
  uint32_t mStartTime = 0;
  int32_t mDuration = 0;
};

// The control's move helper, made on first use (Get) or nil (Find).
TMoveHelper* GetListMoveHelper(TFrameControl* control, TAnimationList* animations);
TMoveHelper* FindListMoveHelper(TFrameControl* control);

// Moves a view's two scroll bars (either may be nil) to target positions 0..1.
class TScrollHelper : public TAnimationHelper {
 public:
  TScrollHelper(TDrawFrame* frame, TFrameScrollBar* horz, TFrameScrollBar* vert, TAnimationList* animations);
  // A running helper applies one last tick first.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Records the bars' positions and the time; a zero duration applies the targets at once.
  void StartScroll(float horzTarget, float vertTarget, int32_t durationMs);

  TFrameScrollBar* HorzBar() const { return mBars[0]; }
  TFrameScrollBar* VertBar() const { return mBars[1]; }
  int32_t Duration() const { return mDuration; }
  float TargetOf(int32_t bar) const { return mTargets[bar]; }

 protected:
  ~TScrollHelper() override = default;
  void Tick() override;

 private:
  void Apply(float progress);

  TFrameScrollBar* mBars[2];
  float mStarts[2] = {0, 0};
  float mTargets[2] = {0, 0};
  uint32_t mStartTime = 0;
  int32_t mDuration = 0;
};

// A bar set to a position without a change of its page.
void SetBarPosition(TFrameScrollBar* bar, float position);

}  // namespace slm::kvlistview3
