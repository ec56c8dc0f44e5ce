// Mouse gestures in the objects editor's 3D slide view turned into keyframe values: which handle of
// the selected object lies under the mouse and which way its cursor points; moving, resizing,
// turning and tilting objects and moving their centre point by writing the keyframe at the view's
// time; snapping to the editor grid when the mouse is released; the rubber band, keyboard nudging
// and a text object's scale after its line count changed.
//
// Positions are view pixels; the helper turns them into slide points with the view's ViewToSlide.
// Values are written as the mouse moves; the editor commits one undo state after EndDrag.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/timing/SlmEditorGrid.h"
#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TList;
class TSlideView3D;
class TSlmKeyFrame;
class TSlmObject;
class TSlmObjectProps;

// Drag modes.
constexpr uint8_t kDragNone = 0;
constexpr uint8_t kDragMove = 1;
constexpr uint8_t kDragResize = 2;
constexpr uint8_t kDragRotate = 3;
constexpr uint8_t kDragCentre = 4;

// What lies under the mouse (HitTestHandles).
constexpr uint8_t kHandleNone = 0;
constexpr uint8_t kHandleInside = 1;
constexpr uint8_t kHandleResize = 2;
constexpr uint8_t kHandleRotate = 3;
constexpr uint8_t kHandleCentre = 4;

// Handles are numbered clockwise from the top side: 0 top, 1 top-right, 2 right, 3 bottom-right,
// 4 bottom, 5 bottom-left, 6 left, 7 top-left. Outline points are 0..3 the corners from the
// top-left clockwise and 4..7 the midpoints of the top, right, bottom and left sides.
int32_t HandleToOutlinePoint(int32_t handle);
int32_t OppositeOutlinePoint(int32_t point);
// The Center value (percent of the half size) that puts the centre on an outline point.
TFloatPoint OutlinePointCenter(int32_t point);

// The keyframe of a state at a time (ms from the slide's begin, rounded to whole ms): the first one
// at or before its time, the last one at or after its time, between them only one whose rounded
// time is the time. Nil without keyframes or between two.
TSlmKeyFrame* KeyFrameAtTime(TSlmObjectProps* state, double time);

class TSlideViewDragDropHelper : public TRefObject {
 public:
  // The view is required (an assertion otherwise) and not held.
  explicit TSlideViewDragDropHelper(TSlideView3D* view);
  void Dispose() override;

  // The runtime object of a state in the slide: the slide itself for a state without a parent,
  // else the first child of its parent's object whose state has the same name; nil when none.
  static TSlmObject* FindSlideObject(TSlmObject* slide, TSlmObjectProps* state);
  // The list becomes the state's object alone (empty when it is not in the open slide).
  void SetObject(TSlmObjectProps* state);
  // The list becomes the selected objects of the open slide, depth first, without the selected
  // descendants of a selected object (they move with it).
  void CollectSelected();
  void SetGrid(const TEditorGridSettings& grid, bool visible);

  // What lies under the view point for the first listed object (kHandle...); index receives the
  // handle 0..7, 8 for nothing and 9 inside. kHandleNone without an object or a slide point.
  uint8_t HitTestHandles(int32_t x, int32_t y, int32_t& index);
  // The cursor direction of a handle, 0 up and clockwise in steps of 45 degrees to 7 up-left; -1
  // without an object, for a handle outside 0..7, without a keyframe at the time, and for a
  // rotation angle lying exactly on a sector bound.
  int32_t CursorDirection(int32_t handle, bool rotate);
  // Starts a drag of the listed objects (modes 2 to 4 take one object: with more, later moves do
  // nothing). False, the mode unchanged, without an object, for mode 0, without a keyframe of the
  // first object at the time or without a slide point.
  bool BeginDrag(uint8_t mode, int32_t x, int32_t y);
  // Applies the drag for the view point; depth while Alt is held, constrain while Shift alone is.
  // Nothing while idle or without a keyframe at the time.
  void DragTo(int32_t x, int32_t y, bool depth, bool constrain);
  // Snaps the listed objects to the grid and the slide's edges when the grid is shown and
  // magnetic, marks their slide for a rebuild and goes idle.
  void EndDrag();
  // Adds to the set the state of every object of the open slide (not the slide, not one
  // transparent for clicks) whose outline meets the view rectangle; an object that holds the whole
  // rectangle is not taken.
  void SelectInRect(const TRect& rect, std::vector<TSlmObjectProps*>& selection);
  // Moves the listed objects (not those with a listed ancestor) by a world offset; true when a
  // value changed.
  bool Nudge(float dx, float dy);

  // A text object of the view's open slide gets new lines (nil: its line spacing read again from
  // the state); its Scale keyframes follow the text's new height and, with lines, the state's
  // "Text" is written. False for anything but a text object of the open slide.
  static bool SetTextLines(TSlideView3D* view, TSlmObjectProps* state, const std::vector<std::u16string>* lines);
  // The slide of the state's object is rebuilt at the next update.
  static void InvalidateObjectSlide(TSlideView3D* view, TSlmObjectProps* state);
  // The state's object is loaded again from the state, its children left as they are.
  static void ReloadObject(TSlideView3D* view, TSlmObjectProps* state);

  uint8_t Mode() const { return mMode; }
  TList* Objects() const { return mObjects; }
  int32_t ObjectCount() const;
  TSlmObject* FirstObject() const;
  const TByteString& ObjectName() const { return mObjectName; }

 protected:
  ~TSlideViewDragDropHelper() override = default;

 private:
  struct TSaved {
    TAffineFrame3D Frame;
    TFloatPoint Grab;
  };

  bool SlidePoint(int32_t x, int32_t y, TFloatPoint& point) const;
  TVec3 Eye() const;
  double LocalTime() const;
  double ShowTime() const;
  TSlmKeyFrame* KeyFrameOf(TSlmObject* object) const;
  // The handle whose square (tolerance before, tolerance - 1 after, in view pixels) holds the slide
  // point; -1 for none. The last one hit wins, so a side beats a corner.
  int32_t HandleAt(TSlmObject* object, const TFloatPoint& point, float tolerance) const;
  void TiltVector(TSlmObject* object, TSlmKeyFrame* keyFrame, int32_t field, int32_t near, int32_t far,
                  TFloatPoint& vector) const;
  void Move(const TFloatPoint& point, bool depth, bool constrain);
  void Resize(const TFloatPoint& point, bool constrain);
  void Rotate(const TFloatPoint& point, bool constrain);
  void MoveCentre(const TFloatPoint& point);

  TSlideView3D* mView = nullptr;
  uint8_t mMode = kDragNone;
  TList* mObjects = nullptr;  // owned list; the objects belong to the slide
  TByteString mObjectName;
  std::vector<TSaved> mSaved;
  TFloatPoint mStart;
  int32_t mStartHandle = -1;
  bool mFirstMoveDone = false;
  TFloatPoint mRefPoint;
  TAffineFrame3D mRefFrame;
  double mStartScaleX = 100, mStartScaleY = 100;
  int32_t mStartZone = -1;
  TFloatPoint mLastPoint;
  TFloatPoint mTiltX, mTiltY;
  TFloatPoint mStartCenter;
  TFloatPoint mStartPos;
  TEditorGridSettings mGrid;
  bool mGridVisible = false;
};

}  // namespace slm
