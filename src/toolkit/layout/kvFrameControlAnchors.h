// TFrameAnchor keeps one frame control at fixed distances from chosen edges of another, in
// coordinates of the whole frame tree, so the two need not share a parent.
#pragma once
#include <cstdint>

#include "foundation/app/kvEvents.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TFrameControl;

constexpr uint8_t kAnchorLeft = 1;
constexpr uint8_t kAnchorTop = 2;
constexpr uint8_t kAnchorRight = 4;
constexpr uint8_t kAnchorBottom = 8;
constexpr uint8_t kAnchorAll = 15;

class TFrameAnchor : public TEventHandler {
 public:
  TFrameAnchor(TFrameControl* reference, TFrameControl* anchored, uint8_t sides);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // Records the current distances (nothing when either control is gone).
  void StoreMargins();
  // Stores the distances and moves the anchored control to them on the anchored sides.
  void ApplyMargins(const TRect& distances);
  TFrameAnchor* SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
  TFrameAnchor* ClearMargins() { return SetMargins(0, 0, 0, 0); }

  TFrameControl* Reference() const { return mReference; }
  TFrameControl* Anchored() const { return mAnchored; }
  uint8_t Sides() const { return mSides; }
  // left, top, right, bottom distances.
  const TRect& Distances() const { return mDistances; }

 protected:
  ~TFrameAnchor() override = default;

 private:
  TFrameControl* mReference;
  TFrameControl* mAnchored;
  uint8_t mSides;
  TRect mDistances;
};

// A new anchor subscribed to both controls, with the current distances. The caller holds the
// reference (usually putting it into a control's tag list).
TFrameAnchor* AnchorControl(TFrameControl* reference, TFrameControl* anchored, uint8_t sides);

// The sum of the positions of the control and all its ancestors.
void GetRootOffset(TFrameControl* control, TPoint& point);
void GetRootRect(TFrameControl* control, TRect& rect);
// Places the control at a rectangle in root coordinates; out: that rectangle in its parent's.
void SetRootRect(TFrameControl* control, const TRect& rootRect, TRect& parentRect);

}  // namespace slm
