// TFrameBevel: a border on chosen sides of a rectangle that keeps its first child inside the
// border: with AutoSize the bevel follows the child's size; resized from outside it sizes the child
// to its content rectangle; with FollowChild moving the child moves the whole bevel. Bevels never
// take the mouse. TDefFrameBevel is the plain form without border; the themed unit puts the painted
// form into the creation hook at start-up. Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

// Sides bits.
constexpr uint8_t kBevelLeft = 1;
constexpr uint8_t kBevelTop = 2;
constexpr uint8_t kBevelRight = 4;
constexpr uint8_t kBevelBottom = 8;
constexpr uint8_t kBevelAllSides = 15;

// Styles.
constexpr uint8_t kBevelDefault = 0;
constexpr uint8_t kBevelSingle = 1;
constexpr uint8_t kBevelSunken = 2;
constexpr uint8_t kBevelEtched = 3;

class TFrameBevel : public TFrameControl {
 public:
  explicit TFrameBevel(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void ChildAdded(TFrameControl* child) override;
  void ChildRemoved(TFrameControl* child) override;
  void AfterResize() override;
  int32_t PtInControl(int32_t x, int32_t y) override;

  virtual uint8_t GetSides() = 0;
  virtual void SetSides(uint8_t sides) = 0;
  // The area inside the border for a bevel of the size.
  virtual void GetContentRect(const TPoint& size, TRect& rect) = 0;
  // The bevel size around a child of the size, and where the child sits in it.
  virtual void GetOuterSize(const TPoint& childSize, TPoint& offset, TPoint& size) = 0;
  virtual void SetNoFill(uint8_t flag) { NoFill = flag; }
  virtual void SetStyle(uint8_t style) { Style = style; }
  virtual void GetClientContentRect(TRect& rect) { GetContentRect(TPoint{mWidth, mHeight}, rect); }

  TFrameControl* Child = nullptr;
  bool AutoSize = false;
  bool FollowChild = false;
  bool MouseTransparent = true;
  bool ChildResizing = false;
  uint8_t Style = kBevelDefault;
  uint8_t NoFill = 0;
  bool SuppressChildResize = false;

 protected:
  ~TFrameBevel() override = default;

 private:
  void ForgetChild();
  int32_t mAdjusting = 0;
};

// No border: the content is the whole bevel.
class TDefFrameBevel : public TFrameBevel {
 public:
  using TFrameBevel::TFrameBevel;
  uint8_t GetSides() override { return Sides; }
  void SetSides(uint8_t sides) override { Sides = sides; }
  void GetContentRect(const TPoint& size, TRect& rect) override { rect = TRect{0, 0, size.X, size.Y}; }
  void GetOuterSize(const TPoint& childSize, TPoint& offset, TPoint& size) override {
    offset = TPoint{};
    size = childSize;
  }

  uint8_t Sides = 0;

 protected:
  ~TDefFrameBevel() override = default;
};

using TAllocFrameBevelHook = TFrameBevel* (*)(TDrawFrame* frame, TControlStyles* styles);
// A TDefFrameBevel until the themed bevel is installed.
extern TAllocFrameBevelHook AllocFrameBevel;
TFrameBevel* CreateDefFrameBevel(TDrawFrame* frame, TControlStyles* styles);
// A bevel from the hook, with the styles of the frame's tree, showing the sides.
TFrameBevel* CreateBevel(TDrawFrame* frame, uint8_t sides);

}  // namespace slm
