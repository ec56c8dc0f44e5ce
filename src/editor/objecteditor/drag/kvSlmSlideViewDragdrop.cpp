/*
 * Turns mouse drags, nudges and selection rectangles in a slide view into changed keyframe fields
 * of the slide's objects. SetObject or CollectSelected fills the object list, BeginDrag saves each
 * object's frame and the start values, DragTo passes mouse points to the step for the current
 * mode, and EndDrag snaps to the grid and marks the slides for reload. A view point becomes a
 * slide point, then a ray from the eye, then a point in an object's or its parent's axes, and last
 * a keyframe value. The list must keep its size during a drag, because the saved data is matched
 * to it by index. The static functions at the end change text lines and reload objects, finding
 * the slide object by the names in a state's parent chain.
 */
#include "editor/objecteditor/drag/kvSlmSlideViewDragdrop.h"

#include <algorithm>
#include <cmath>

#include "editor/objecteditor/geometry/kvAngleUtils.h"
#include "editor/objecteditor/geometry/kvFloatUtils.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmObjects4.h"
#include "slide/objects/kvSlmSlide.h"
#include "slide/objects/kvSlmText.h"

namespace slm {

namespace {

// Handles run clockwise from the middle of the top side, while outline points list the corners 0
// to 3 from the top left and then the side middles 4 to 7 from the top. Handle 0 is thus point 4
// and handle 7 is point 0. kPointHandles is the exact inverse, so the two tables must change
// together.
constexpr int32_t kHandlePoints[8] = {4, 1, 5, 2, 6, 3, 7, 0};
constexpr int32_t kOppositePoints[8] = {2, 3, 0, 1, 6, 7, 4, 5};
constexpr int32_t kPointHandles[8] = {7, 1, 3, 5, 0, 2, 4, 6};
constexpr float kPointCenters[8][2] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100},
                                       {0, -100},    {100, 0},    {0, 100},   {-100, 0}};
// Handle squares: 6 view pixels around a resize handle, 22 around a rotation zone; the centre point
// takes 6 slide units whatever the zoom.
constexpr float kResizeTolerance = 6;
constexpr float kRotateTolerance = 22;
constexpr float kCentreTolerance = 6;
constexpr double kMinRatio = 0.02;
constexpr double kMinScale = 0.5;
// Indexes beyond the handles 0 to 7: 8 goes with no hit and with the centre, 9 with a hit inside
// the object.
constexpr int32_t kIndexNone = 8;
constexpr int32_t kIndexInside = 9;

// The four corners and the four side midpoints of an object's outline.
void Outline8(TSlmObject* object, TVec3 (&points)[8], float margin) {
  // The 7 is the array's last index, not its length, just as the four-corner arrays below are
  // passed with 3.
  object->GetOutlineVertices(points, 7, margin);
  FillAllSides(points, 7);
}

float Field(const TSlmKeyFrame* keyFrame, int32_t field) { return TSlmObject::KeyFrameFieldValue(keyFrame, field); }

// The slide-begin time of the object's slide plus the keyframe's time: when the object shows the
// keyframe's values.
double KeyFrameShowTime(TSlmObject* object, const TSlmKeyFrame* keyFrame) {
  return object->GetOriginTime(kOriginSlideBegin) + keyFrame->Time;
}

// The point of a frame's plane under a slide point, in the frame's axes.
TFloatPoint FrameLocalPoint(const TFloatPoint& point, const TAffineFrame3D& frame, const TVec3& eye) {
  const TVec3 local = AffineFrame3DToLocal(frame, IntersectScreenRay(point, frame, eye));
  // The ray is met with the frame's own plane, so the local Z is zero there and can be dropped.
  return TFloatPoint{local.X, local.Y};
}

// The position values of a world point. Pos.Z places the origin in percent of the container's half
// height whatever PosMode says, so the depth follows that rule too.
TVec3 PointToPositionValue(TSlmObject* object, const TVec3& world) { return object->WorldToObject(world); }

// The Pos.Z value for a depth drag: the saved origin moved along z by the slide's perspective
// factor times the offset.
float DepthFromOffset(TSlmObject* object, const TAffineFrame3D& saved, float offset) {
  if (object->PosMode == kModePercent) return object->ObjectDepthPercent(saved.Origin, offset);
  TAffineFrame3D parent;
  object->GetParentFrame(parent);
  // The offset is applied in slide space and only then turned into the parent's axes, since the
  // parent may be rotated.
  const TVec3 moved{saved.Origin.X, saved.Origin.Y, saved.Origin.Z + offset * object->GetPerspectiveFactor()};
  return AffineFrame3DToLocal(parent, moved).Z;
}

// The placement origin that puts the object's local grab point on the eye ray through the slide
// point, at the depth of a Pos.Z value, the object's axes kept.
TVec3 GrabPointToOrigin(const TFloatPoint& point, const TFloatPoint& grab, TSlmObject* object, const TVec3& eye,
                        float depth) {
  TAffineFrame3D parent;
  object->GetParentFrame(parent);
  const TFloatPoint container = object->GetContainerSize();
  // Depth is in percent of half the container's height: 50 in a container 1080 high gives 270.
  const double wantedZ = static_cast<double>(depth) * container.Y / 200;
  const TVec3 grabVector = AffineFrame3DVector(object->Frame, TVec3{grab.X, grab.Y, 0});
  // The origin plus the grab vector has to lie on the ray from the eye, so the origin lies on the
  // same ray shifted back by that vector. What remains is to find t where the shifted ray has the
  // wanted depth in the parent's axes. At t = 1 the grab point is exactly at the slide point on
  // the screen plane.
  const TVec3 base = Vec3Delta(grabVector, eye);  // eye - grab vector
  const TVec3 ray = Vec3Delta(eye, TVec3{point.X, point.Y, 0});
  const double baseZ = AffineFrame3DToLocal(parent, base).Z;
  const double rayZ = AffineFrame3DVectorToLocal(parent, ray).Z;
  // A ray along the parent's plane meets no depth: the screen plane serves.
  const double t = std::fabs(rayZ) > 1e-9 ? (wantedZ - baseZ) / rayZ : 1.0;
  return TVec3{static_cast<float>(base.X + t * ray.X), static_cast<float>(base.Y + t * ray.Y),
               static_cast<float>(base.Z + t * ray.Z)};
}

// Rebuilt at its next update: the slide is updated even at an unchanged time and measures its
// objects' sizes again.
void MarkSlideForReload(TSlmObject* object) {
  if (object == nullptr) return;
  auto* slide = dynamic_cast<TSlmSlide*>(object->GetSlide());
  if (slide == nullptr) return;
  // No real update time equals this value, so the next update cannot be skipped as unchanged.
  slide->LastUpdateTime = -1e300;
  slide->ResolutionInvalidated();
}

// Moves the centre to a new Center value while the object stays where it is on the slide.
void SetCenterKeepingPlace(TSlmObject* object, TSlmKeyFrame* keyFrame, const TFloatPoint& center) {
  const TFloatPoint old{Field(keyFrame, kFieldCenterX), Field(keyFrame, kFieldCenterY)};
  keyFrame->SetFieldValue(kFieldCenterX, center.X);
  keyFrame->SetFieldValue(kFieldCenterY, center.Y);
  const double time = KeyFrameShowTime(object, keyFrame);
  // Size and Frame have to reflect the new Center before the offset is taken from them.
  object->Update(true, time);
  // Center is in percent of half the size: going from 0 to 100 on an object 400 wide moves the
  // origin 200 along the object's own X axis, and Pos is then rewritten to match.
  const TVec3 offset{(center.X - old.X) * object->Size.X / 200, (center.Y - old.Y) * object->Size.Y / 200, 0};
  const TVec3 origin = AddVec3(object->Frame.Origin, AffineFrame3DVector(object->Frame, offset));
  const TVec3 pos = PointToPositionValue(object, origin);
  keyFrame->SetFieldValue(kFieldPosX, pos.X);
  keyFrame->SetFieldValue(kFieldPosY, pos.Y);
  keyFrame->SetFieldValue(kFieldPosZ, pos.Z);
  // Leaves Frame current for the caller; Resize reads it straight after this call.
  object->Update(true, time);
}

// A ratio of the local point to the reference point on one axis: 0 for a zero reference, else at
// least 0.02.
double AxisRatio(float local, float reference) {
  if (reference == 0) return 0;
  // A point dragged past the centre gives a negative ratio, which is raised to the minimum instead
  // of mirroring the object: -30 against 100 is -0.3 and becomes 0.02.
  return std::max(kMinRatio, static_cast<double>(local) / reference);
}

void CollectSelectedOf(TSlmObject* object, TList* list) {
  for (int32_t i = 0; i < object->GetChildCount(); ++i) {
    TSlmObject* child = object->GetChild(i);
    // The search does not go below a selected object. Its children move along with it, so listing
    // them as well would move them twice.
    if (child->Props != nullptr && child->Props->IsSelected()) {
      list->Add(child);
    } else {
      CollectSelectedOf(child, list);
    }
  }
}

// Expects topLeft to be above and to the left of bottomRight. Corners inside are tested first,
// then each outline edge against each rectangle edge, which catches an object crossed by the
// rectangle with no corner in it. A rectangle lying wholly inside an outline meets neither test
// and gives false.
bool OutlineMeetsRect(const TFloatPoint (&corners)[4], const TFloatPoint& topLeft, const TFloatPoint& bottomRight) {
  for (const TFloatPoint& c : corners)
    if (topLeft.X <= c.X && c.X < bottomRight.X && topLeft.Y <= c.Y && c.Y < bottomRight.Y) return true;
  const TFloatPoint rect[4] = {topLeft, {bottomRight.X, topLeft.Y}, bottomRight, {topLeft.X, bottomRight.Y}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (SegmentsIntersect(corners[i], corners[(i + 1) % 4], rect[j], rect[(j + 1) % 4])) return true;
  return false;
}

void SelectInTree(TSlmObject* object, TSlmObject* slide, const TFloatPoint& topLeft, const TFloatPoint& bottomRight,
                  std::vector<TSlmObjectProps*>& selection) {
  // The slide itself is not selectable. An object that is skipped here still has its children
  // searched below.
  if (object != slide && !object->TranspForClick && object->Props != nullptr) {
    TFloatPoint corners[4];
    object->GetProjectedOutline(corners, 3, 0.5f);
    if (OutlineMeetsRect(corners, topLeft, bottomRight) &&
        std::find(selection.begin(), selection.end(), object->Props) == selection.end())
      selection.push_back(object->Props);
  }
  for (int32_t i = 0; i < object->GetChildCount(); ++i)
    SelectInTree(object->GetChild(i), slide, topLeft, bottomRight, selection);
}

// Lets Nudge leave out an object whose parent, at any level, is in the list too.
bool HasListedAncestor(TSlmObject* object, TList* list) {
  for (TSlmObject* p = object->Parent; p != nullptr; p = p->Parent)
    if (list->IndexOf(p) >= 0) return true;
  return false;
}

// The text's height at raster scale 1 of its current lines; 0 when it cannot be measured (no
// fonts).
TFloatPoint TextSize(TSlmText* text) {
  // The expanded lines and the raster size are reset so that the measurement starts from the
  // text's present lines rather than from earlier results.
  text->ExpandedLines.clear();
  text->RasterSize = TFloatPoint{};
  try {
    return text->MeasuredSize();
  } catch (const std::exception&) {
    return TFloatPoint{};
  }
}

TSlmObject* ObjectOfState(TSlideView3D* view, TSlmObjectProps* state) {
  if (view == nullptr) return nullptr;
  return TSlideViewDragDropHelper::FindSlideObject(view->GetSlide(), state);
}

}  // namespace

int32_t HandleToOutlinePoint(int32_t handle) { return handle >= 0 && handle < 8 ? kHandlePoints[handle] : -1; }
int32_t OppositeOutlinePoint(int32_t point) { return point >= 0 && point < 8 ? kOppositePoints[point] : -1; }

TFloatPoint OutlinePointCenter(int32_t point) {
  if (point < 0 || point >= 8) return TFloatPoint{};
  return TFloatPoint{kPointCenters[point][0], kPointCenters[point][1]};
}

// Expects the keyframes in time order and compares times rounded to whole units. With keyframes at
// 0, 1000 and 2000, time -5 gives the first, 1000.4 the second and 2500 the last, while 1500 gives
// null. Values can therefore be edited only on a keyframe or outside their range, and callers must
// handle null.
TSlmKeyFrame* KeyFrameAtTime(TSlmObjectProps* state, double time) {
  if (state == nullptr || state->KeyFrames.empty()) return nullptr;
  const int32_t t = RoundHalfEven(time);
  TSlmKeyFrame* first = state->KeyFrames.front();
  TSlmKeyFrame* last = state->KeyFrames.back();
  if (t <= RoundHalfEven(first->Time)) return first;
  if (t >= RoundHalfEven(last->Time)) return last;
  TSlmKeyFrame* found = nullptr;
  for (TSlmKeyFrame* k : state->KeyFrames)
    if (RoundHalfEven(k->Time) == t) found = k;
  return found;
}

TSlideViewDragDropHelper::TSlideViewDragDropHelper(TSlideView3D* view) : mView(view) {
  SLM_ASSERT(view != nullptr, "TSlideViewDragDropHelper: no view");
  mObjects = New<TList>();
}

void TSlideViewDragDropHelper::Dispose() {
  if (mObjects != nullptr) mObjects->Free();
  mObjects = nullptr;
  TRefObject::Dispose();
}

int32_t TSlideViewDragDropHelper::ObjectCount() const { return mObjects->Count(); }

TSlmObject* TSlideViewDragDropHelper::FirstObject() const {
  return mObjects->Count() > 0 ? static_cast<TSlmObject*>(mObjects->GetItem(0)) : nullptr;
}

// --- the view ---------------------------------------------------------------------------------

bool TSlideViewDragDropHelper::SlidePoint(int32_t x, int32_t y, TFloatPoint& point) const {
  return mView->ViewToSlide(point, static_cast<float>(x), static_cast<float>(y));
}

TVec3 TSlideViewDragDropHelper::Eye() const {
  TVec3 eye;
  mView->GetEyePoint(eye);
  return eye;
}

// Keyframes are looked up by LocalTime, while TiltVector updates objects at ShowTime, which adds
// the view's base time; the two must not be swapped.
double TSlideViewDragDropHelper::LocalTime() const { return mView->LocalTime; }
double TSlideViewDragDropHelper::ShowTime() const { return mView->BaseTime + mView->LocalTime; }

TSlmKeyFrame* TSlideViewDragDropHelper::KeyFrameOf(TSlmObject* object) const {
  return object != nullptr ? KeyFrameAtTime(object->Props, LocalTime()) : nullptr;
}

// --- the list ---------------------------------------------------------------------------------

TSlmObject* TSlideViewDragDropHelper::FindSlideObject(TSlmObject* slide, TSlmObjectProps* state) {
  if (slide == nullptr || state == nullptr) return nullptr;
  // The recursion climbs to the state without a parent, which stands for the slide, and then goes
  // down one level per name. The first child with a matching name is taken, and a missing link
  // anywhere in the chain gives null.
  if (state->Parent == nullptr) return slide;
  TSlmObject* parent = FindSlideObject(slide, state->Parent);
  if (parent == nullptr) return nullptr;
  for (int32_t i = 0; i < parent->GetChildCount(); ++i) {
    TSlmObject* child = parent->GetChild(i);
    if (child->Props != nullptr && child->Props->Name.Compare(state->Name) == 0) return child;
  }
  return nullptr;
}

void TSlideViewDragDropHelper::SetObject(TSlmObjectProps* state) {
  mObjects->Clear();
  // A state not found on the slide leaves the list empty, and hit tests and drags then do nothing.
  TSlmObject* object = FindSlideObject(mView->GetSlide(), state);
  if (object != nullptr) {
    mObjectName = state->Name;
    mObjects->Add(object);
  } else {
    mObjectName = TByteString();
  }
}

void TSlideViewDragDropHelper::CollectSelected() {
  mObjects->Clear();
  if (TSlmObject* slide = mView->GetSlide()) CollectSelectedOf(slide, mObjects);
}

void TSlideViewDragDropHelper::SetGrid(const TEditorGridSettings& grid, bool visible) {
  // Only stored here; EndDrag reads both values to decide whether to snap.
  mGrid = grid;
  mGridVisible = visible;
}

// --- handles ----------------------------------------------------------------------------------

int32_t TSlideViewDragDropHelper::HandleAt(TSlmObject* object, const TFloatPoint& point, float tolerance) const {
  const float scale = mView->GetScale();
  // Written this way round so that a NaN scale is refused along with zero and negative ones before
  // the divisions below.
  if (!(scale > 0)) return -1;
  const TVec3 eye = Eye();
  TVec3 outline[8];
  Outline8(object, outline, 0.5f);
  TFloatPoint q[8];
  for (int i = 0; i < 8; ++i) q[i] = ProjectToScreenPlane(outline[i], eye);
  // The right-hand corners are shifted one unit to the right and the bottom ones one unit down.
  q[1].X += 1;
  q[2].X += 1;
  q[2].Y += 1;
  q[3].Y += 1;
  // Turns view pixels into slide units, so the squares keep their size on screen at any zoom. A
  // tolerance of 6 at scale 2 reaches 3 units before the point and 2.5 after it, which is 11 view
  // pixels in all.
  const float before = tolerance / scale, after = (tolerance - 1) / scale;
  int32_t handle = -1;
  // The loop runs to the end, so the last hit is kept: where squares overlap on a small object, a
  // side handle is preferred to a corner.
  for (int i = 0; i < 8; ++i)
    if (q[i].X - before <= point.X && point.X < q[i].X + after && q[i].Y - before <= point.Y &&
        point.Y < q[i].Y + after)
      handle = kPointHandles[i];
  return handle;
}

// The order of the tests settles overlaps: centre, resize handles, the object's inside, and last
// the wide rotation zones, which would otherwise cover both the handles and much of a small
// object.
uint8_t TSlideViewDragDropHelper::HitTestHandles(int32_t x, int32_t y, int32_t& index) {
  index = kIndexNone;
  TSlmObject* object = FirstObject();
  TFloatPoint p;
  if (object == nullptr || !SlidePoint(x, y, p)) return kHandleNone;
  const TFloatPoint origin = ProjectToScreenPlane(object->Frame.Origin, Eye());
  if (std::fabs(origin.X - p.X) < kCentreTolerance && std::fabs(origin.Y - p.Y) < kCentreTolerance)
    return kHandleCentre;
  const int32_t handle = HandleAt(object, p, kResizeTolerance);
  if (handle >= 0) {
    index = handle;
    return kHandleResize;
  }
  TFloatPoint local;
  if (object->ObjectAt(local, false, p.X, p.Y) != nullptr) {
    index = kIndexInside;
    return kHandleInside;
  }
  const int32_t zone = HandleAt(object, p, kRotateTolerance);
  if (zone >= 0) {
    index = zone;
    return kHandleRotate;
  }
  return kHandleNone;
}

int32_t TSlideViewDragDropHelper::CursorDirection(int32_t handle, bool rotate) {
  TSlmObject* object = FirstObject();
  if (object == nullptr || handle < 0 || handle > 7 || KeyFrameOf(object) == nullptr) return -1;
  if (!rotate) {
    TFloatPoint outline[4];
    object->GetProjectedOutline(outline, 3, 0.5f);
    // The handle goes in one step up and the result comes back one step down, both round the
    // circle of eight: handle 7 enters as 0, and a sector 0 comes out as 7.
    const int32_t k = NormalSector(outline, 3, (handle + 1) % 8);
    return k == 0 ? 7 : k - 1;
  }
  const TVec3 eye = Eye();
  TVec3 outline[8];
  Outline8(object, outline, 0);
  const double a = AngleOfPoints(ProjectToScreenPlane(object->Frame.Origin, eye),
                                 ProjectToScreenPlane(outline[kHandlePoints[handle]], eye));
  // The sectors are 45 degrees wide, and this one lies across zero, so it needs two ranges. The
  // table carries on from there with the direction rising by one per sector: an angle of 90 falls
  // between 68 and 113 and gives 4.
  if ((a > 338 && a <= 360) || (a >= 0 && a < 23)) return 2;
  struct TSector {
    double From, To;
    int32_t Direction;
  };
  static constexpr TSector kSectors[] = {{23, 68, 3},   {68, 113, 4},  {113, 158, 5}, {158, 203, 6},
                                         {203, 248, 7}, {248, 293, 0}, {293, 338, 1}};
  for (const TSector& s : kSectors)
    if (s.From < a && a < s.To) return s.Direction;
  // An angle on a sector bound gives no direction.
  return -1;
}

// --- dragging ---------------------------------------------------------------------------------

void TSlideViewDragDropHelper::TiltVector(TSlmObject* object, TSlmKeyFrame* keyFrame, int32_t field, int32_t near,
                                          int32_t far, TFloatPoint& vector) const {
  // Finds the screen movement that stands for half a turn about one axis. It tries 200 angles from
  // -90 to 89.1 on the real keyframe, keeps the one with the near side farthest from the origin,
  // and takes the vector from the near to the far side there. Rotate measures mouse movement
  // against that vector.
  const TVec3 eye = Eye();
  const double time = ShowTime();
  const float before = Field(keyFrame, field);
  // The angle that shows the near side farthest from the origin, seen straight on.
  double best = -1, bestAngle = -90;
  TVec3 nearPoint;
  for (int32_t step = 0; -90 + step * 0.9 < 90; ++step) {
    const double angle = -90 + step * 0.9;
    keyFrame->SetFieldValue(field, angle);
    object->Update(false, time);
    TVec3 outline[8];
    Outline8(object, outline, 0);
    const double distance = Vec3Distance(object->Frame.Origin, outline[near]);
    if (distance > best) {
      best = distance;
      bestAngle = angle;
      nearPoint = outline[near];
    }
  }
  keyFrame->SetFieldValue(field, bestAngle);
  object->Update(false, time);
  TVec3 outline[8];
  Outline8(object, outline, 0);
  const TVec3 farPoint = outline[far];
  // The scan wrote into the live keyframe, so the old value goes back and the object is updated
  // once more; otherwise starting a rotation would already tilt it.
  keyFrame->SetFieldValue(field, before);
  object->Update(false, time);
  vector = FloatPointDelta(ProjectToScreenPlane(nearPoint, eye), ProjectToScreenPlane(farPoint, eye));
}

bool TSlideViewDragDropHelper::BeginDrag(uint8_t mode, int32_t x, int32_t y) {
  TSlmObject* object = FirstObject();
  TFloatPoint p;
  if (object == nullptr || mode == kDragNone || mode > kDragCentre) return false;
  TSlmKeyFrame* keyFrame = KeyFrameOf(object);
  // The failing returns come before anything is saved, so a refused start leaves the previous
  // state alone. Only the first object's keyframe is checked here; Move checks the others.
  if (keyFrame == nullptr || !SlidePoint(x, y, p)) return false;
  // Runs parallel to mObjects: entry i belongs to list item i.
  mSaved.assign(static_cast<size_t>(mObjects->Count()), TSaved{});
  for (int32_t i = 0; i < mObjects->Count(); ++i)
    mSaved[static_cast<size_t>(i)].Frame = static_cast<TSlmObject*>(mObjects->GetItem(i))->Frame;
  mStart = p;
  const bool single = mObjects->Count() == 1;
  switch (mode) {
    case kDragMove:
      for (int32_t i = 0; i < mObjects->Count(); ++i) {
        // The local point is written whether or not the point lies on the object.
        float lx = 0, ly = 0;
        static_cast<TSlmObject*>(mObjects->GetItem(i))->HitTest(p, lx, ly);
        mSaved[static_cast<size_t>(i)].Grab = TFloatPoint{lx, ly};
      }
      break;
    case kDragResize:
      // Modes other than moving work on one object only. With several, nothing more is saved and
      // DragTo ignores the movement.
      if (!single) break;
      mStartHandle = HandleAt(object, p, kResizeTolerance);
      mFirstMoveDone = false;
      mStartCenter = TFloatPoint{Field(keyFrame, kFieldCenterX), Field(keyFrame, kFieldCenterY)};
      // Later mouse points are measured in this frame, not in the growing object's current one, so
      // a change of scale does not feed back into the next ratio.
      mRefFrame = object->Frame;
      mRefPoint = FrameLocalPoint(p, mRefFrame, Eye());
      mStartScaleX = object->GetScaleX();
      mStartScaleY = object->GetScaleY();
      break;
    case kDragRotate:
      if (!single) break;
      mStartZone = HandleAt(object, p, kRotateTolerance);
      mLastPoint = p;
      // Taken once at the start, because each call costs some 200 object updates. Points 6 and 4
      // are the middles of the bottom and top sides, 7 and 5 those of the left and right.
      TiltVector(object, keyFrame, kFieldAngleX, 6, 4, mTiltX);
      TiltVector(object, keyFrame, kFieldAngleY, 7, 5, mTiltY);
      break;
    case kDragCentre:
      if (!single) break;
      mStartCenter = TFloatPoint{Field(keyFrame, kFieldCenterX), Field(keyFrame, kFieldCenterY)};
      mStartPos = TFloatPoint{Field(keyFrame, kFieldPosX), Field(keyFrame, kFieldPosY)};
      break;
  }
  mMode = mode;
  return true;
}

void TSlideViewDragDropHelper::DragTo(int32_t x, int32_t y, bool depth, bool constrain) {
  TFloatPoint p;
  if (mMode == kDragNone || FirstObject() == nullptr || !SlidePoint(x, y, p)) return;
  // A differing count means the list was refilled since BeginDrag, so the saved frames no longer
  // belong to its objects.
  if (mSaved.size() != static_cast<size_t>(mObjects->Count())) return;
  if (mMode == kDragMove) {
    Move(p, depth, constrain);
    return;
  }
  if (mObjects->Count() != 1) return;
  switch (mMode) {
    case kDragResize: Resize(p, constrain); break;
    case kDragRotate: Rotate(p, constrain); break;
    case kDragCentre: MoveCentre(p); break;
  }
}

void TSlideViewDragDropHelper::Move(const TFloatPoint& point, bool depth, bool constrain) {
  // The keyframes are gathered before anything is written, so a single object without one stops
  // the whole move instead of pulling the selection apart.
  std::vector<TSlmKeyFrame*> keyFrames;
  for (int32_t i = 0; i < mObjects->Count(); ++i) {
    TSlmKeyFrame* k = KeyFrameOf(static_cast<TSlmObject*>(mObjects->GetItem(i)));
    if (k == nullptr) return;
    keyFrames.push_back(k);
  }
  const TVec3 eye = Eye();
  for (int32_t i = 0; i < mObjects->Count(); ++i) {
    auto* object = static_cast<TSlmObject*>(mObjects->GetItem(i));
    TSlmKeyFrame* k = keyFrames[static_cast<size_t>(i)];
    const TSaved& saved = mSaved[static_cast<size_t>(i)];
    if (depth) {
      // Scales the mouse movement by the origin's distance from the eye relative to the screen's.
      // With the eye at Z -1000 and the origin at 500 the factor is 1.5, so 10 units of vertical
      // movement become an offset of 15.
      const float d = eye.Z != 0 ? 1 - saved.Frame.Origin.Z / eye.Z : 1;
      const float z = DepthFromOffset(object, saved.Frame, (point.Y - mStart.Y) * d);
      if (z != Field(k, kFieldPosZ)) k->SetFieldValue(kFieldPosZ, z);
      continue;
    }
    const TVec3 origin = GrabPointToOrigin(point, saved.Grab, object, eye, Field(k, kFieldPosZ));
    const TVec3 pos = PointToPositionValue(object, origin);
    float px = pos.X, py = pos.Y;
    if (px == Field(k, kFieldPosX) && py == Field(k, kFieldPosY)) continue;
    if (constrain) {
      // The move keeps to the axis the mouse went farther along.
      const TVec3 start = PointToPositionValue(object, saved.Frame.Origin);
      // Equal movement on both axes falls to the second branch, which keeps X and moves along Y.
      if (std::fabs(point.X - mStart.X) > std::fabs(point.Y - mStart.Y)) {
        py = start.Y;
      } else {
        px = start.X;
      }
    }
    k->SetFieldValue(kFieldPosX, px);
    k->SetFieldValue(kFieldPosY, py);
  }
}

void TSlideViewDragDropHelper::Resize(const TFloatPoint& point, bool constrain) {
  TSlmObject* object = FirstObject();
  TSlmKeyFrame* k = KeyFrameOf(object);
  const int32_t v = HandleToOutlinePoint(mStartHandle);
  if (k == nullptr || v < 0) return;
  const TVec3 eye = Eye();
  TFloatPoint c0;
  if (constrain) {
    // The opposite handle holds still: the centre goes there while the object grows.
    c0 = TFloatPoint{Field(k, kFieldCenterX), Field(k, kFieldCenterY)};
    // Scaling leaves the centre in place, so the centre is put on the opposite point for this
    // step: dragging point 2, the bottom right, uses point 0 with Center -100, -100.
    SetCenterKeepingPlace(object, k, OutlinePointCenter(OppositeOutlinePoint(v)));
    // BeginDrag took its reference with the original centre. With the centre now on the opposite
    // point, ratios must be measured from there, so the reference is taken again, once only, to
    // keep later steps relative to the same start.
    if (!mFirstMoveDone) {
      mFirstMoveDone = true;
      mRefFrame = object->Frame;
      mRefPoint = FrameLocalPoint(point, mRefFrame, eye);
      mStartScaleX = object->GetScaleX();
      mStartScaleY = object->GetScaleY();
    }
  }
  const TFloatPoint local = FrameLocalPoint(point, mRefFrame, eye);
  double rx = AxisRatio(local.X, mRefPoint.X);
  double ry = AxisRatio(local.Y, mRefPoint.Y);
  // Points 4 and 6 are the top and bottom middles, where sideways movement means nothing; 5 and 7
  // are the right and left ones. The zero then either loses to the other ratio in the max below or
  // is replaced by 1.
  if (v == 4 || v == 6) rx = 0;
  if (v == 5 || v == 7) ry = 0;
  if (constrain && v > 3) {
    // A side stretches its own axis only.
    if (rx == 0) rx = 1;
    if (ry == 0) ry = 1;
  } else {
    // The larger ratio serves both axes, which keeps the proportions: 1.5 across and 1.2 down
    // scale both by 1.5.
    rx = ry = std::max(rx, ry);
  }
  const double sx = mStartScaleX * rx, sy = mStartScaleY * ry;
  // When either scale would fall to 0.5 or below, neither is written and the object keeps its last
  // size.
  if (sx > kMinScale && sy > kMinScale) {
    k->SetFieldValue(kFieldScaleX, sx);
    k->SetFieldValue(kFieldScaleY, sy);
  }
  if (constrain) {
    object->Update(true, KeyFrameShowTime(object, k));
    // Gives the keyframe back its own Center value, with Pos corrected so that the opposite handle
    // does not move.
    SetCenterKeepingPlace(object, k, c0);
  }
}

void TSlideViewDragDropHelper::Rotate(const TFloatPoint& point, bool constrain) {
  TSlmObject* object = FirstObject();
  TSlmKeyFrame* k = KeyFrameOf(object);
  if (k == nullptr) return;
  if (constrain && (mStartZone == 0 || mStartZone == 4 || mStartZone == 2 || mStartZone == 6)) {
    // A side zone with Shift tilts the object about the axis along that side.
    const bool aboutX = mStartZone == 0 || mStartZone == 4;
    const TFloatPoint v = aboutX ? mTiltX : mTiltY;
    const double length2 = static_cast<double>(v.X) * v.X + static_cast<double>(v.Y) * v.Y;
    const TFloatPoint moved = FloatPointDelta(mLastPoint, point);
    if (length2 > 0) {
      const int32_t field = aboutX ? kFieldAngleX : kFieldAngleY;
      // Only the part of the movement along the saved vector counts, and its full length is 180
      // degrees: with a vector of (0, -200), a movement of (0, -20) adds 180 * 4000 / 40000 = 18
      // degrees. The length test above prevents a division by zero.
      k->SetFieldValue(field, Field(k, field) + 180 * (v.X * moved.X + v.Y * moved.Y) / length2);
    }
    mLastPoint = point;
    return;
  }
  const TFloatPoint origin = ProjectToScreenPlane(object->Frame.Origin, Eye());
  const double delta = AngleDifference(AngleOfPoints(origin, point), AngleOfPoints(origin, mLastPoint));
  k->SetFieldValue(kFieldAngle, Field(k, kFieldAngle) + delta);
  // Each step adds only the angle since the previous point, so the point must be stored on every
  // step or the same turn would be added again.
  mLastPoint = point;
}

void TSlideViewDragDropHelper::MoveCentre(const TFloatPoint& point) {
  TSlmObject* object = FirstObject();
  TSlmKeyFrame* k = KeyFrameOf(object);
  if (k == nullptr) return;
  const TAffineFrame3D& saved = mSaved.front().Frame;
  // The zero grab point puts the origin itself under the mouse, at its present depth.
  const TVec3 q = GrabPointToOrigin(point, TFloatPoint{}, object, Eye(), Field(k, kFieldPosZ));
  const TVec3 local = AffineFrame3DVectorToLocal(saved, Vec3Delta(saved.Origin, q));
  const TVec3 pos = PointToPositionValue(object, q);
  k->SetFieldValue(kFieldPosX, pos.X);
  k->SetFieldValue(kFieldPosY, pos.Y);
  // One percent of half the size. For a width of 400 this is 2, so moving the centre 50 units
  // along the object's X axis adds 25 to CenterX. Pos and Center change together, which keeps the
  // outline where it was.
  const double hx = object->Size.X * 0.005, hy = object->Size.Y * 0.005;
  // A flat object has no centre to move along that axis.
  if (hx != 0) k->SetFieldValue(kFieldCenterX, (mStartCenter.X * hx + local.X) / hx);
  if (hy != 0) k->SetFieldValue(kFieldCenterY, (mStartCenter.Y * hy + local.Y) / hy);
}

void TSlideViewDragDropHelper::EndDrag() {
  // Snapping waits for the end of the drag, so objects follow the mouse freely until then. It
  // comes before the slides are marked, so their next update already takes the snapped values.
  if (mGridVisible && mGrid.Magnetism != 0 && mObjects->Count() > 0) {
    std::vector<TSlmObject*> objects;
    std::vector<TSlmKeyFrame*> keyFrames;
    for (int32_t i = 0; i < mObjects->Count(); ++i) {
      auto* object = static_cast<TSlmObject*>(mObjects->GetItem(i));
      objects.push_back(object);
      keyFrames.push_back(KeyFrameOf(object));
    }
    SnapObjectsToGrid(objects, keyFrames, mGrid, true, true);
  }
  for (int32_t i = 0; i < mObjects->Count(); ++i) MarkSlideForReload(static_cast<TSlmObject*>(mObjects->GetItem(i)));
  mMode = kDragNone;
}

// --- selection and nudging --------------------------------------------------------------------

void TSlideViewDragDropHelper::SelectInRect(const TRect& rect, std::vector<TSlmObjectProps*>& selection) {
  TSlmObject* slide = mView->GetSlide();
  TFloatPoint topLeft, bottomRight;
  if (slide == nullptr || !SlidePoint(rect.Left, rect.Top, topLeft) ||
      !SlidePoint(rect.Right, rect.Bottom, bottomRight))
    return;
  // Hits are appended to the given selection, and objects already in it are not added twice, so a
  // caller can extend an earlier selection.
  SelectInTree(slide, slide, topLeft, bottomRight, selection);
}

bool TSlideViewDragDropHelper::Nudge(float dx, float dy) {
  bool changed = false;
  for (int32_t i = 0; i < mObjects->Count(); ++i) {
    auto* object = static_cast<TSlmObject*>(mObjects->GetItem(i));
    if (HasListedAncestor(object, mObjects)) continue;
    TSlmKeyFrame* k = KeyFrameOf(object);
    if (k == nullptr) continue;
    // The step is added in slide space and then converted, so it goes the same way on screen
    // whatever the parent's rotation. Frame is read but not updated here, so an update is needed
    // between two nudges for them to add up.
    const TVec3 pos = PointToPositionValue(object, OffsetVec3(object->Frame.Origin, dx, dy, 0));
    if (pos.X == Field(k, kFieldPosX) && pos.Y == Field(k, kFieldPosY) && pos.Z == Field(k, kFieldPosZ)) continue;
    k->SetFieldValue(kFieldPosX, pos.X);
    k->SetFieldValue(kFieldPosY, pos.Y);
    k->SetFieldValue(kFieldPosZ, pos.Z);
    changed = true;
  }
  return changed;
}

// --- text lines and reloading -----------------------------------------------------------------

bool TSlideViewDragDropHelper::SetTextLines(TSlideView3D* view, TSlmObjectProps* state,
                                            const std::vector<std::u16string>* lines) {
  // With lines given, it replaces the text's lines; with null, it takes over the line spacing from
  // the state, 0 when the key is absent. Gives false when the state has no text object on the
  // view's slide.
  auto* text = dynamic_cast<TSlmText*>(ObjectOfState(view, state));
  if (text == nullptr) return false;
  bool changed = false;
  TFloatPoint before;
  if (lines != nullptr) {
    // The scale is corrected only when the number of lines changes; editing within a line leaves
    // it alone. The old size has to be measured before SetLineCount.
    if (static_cast<int32_t>(lines->size()) != text->GetLineCount()) {
      changed = true;
      before = TextSize(text);
    }
    text->SetLineCount(static_cast<int32_t>(lines->size()));
    for (size_t i = 0; i < lines->size(); ++i) text->SetLine(static_cast<int32_t>(i), (*lines)[i]);
  } else {
    changed = true;
    before = TextSize(text);
    int32_t spacing = 0;
    if (TIniItem* item = state->FindObjectKey(u"LineSpacing")) spacing = item->ReadInteger(0);
    text->SetLineSpacing(spacing);
  }
  if (changed) {
    const TFloatPoint after = TextSize(text);
    // The scale follows the text's height: from 100 to 150 the ratio is 1.5, and a scale of 60
    // becomes 90 on every keyframe that holds one. An old height of 0, as when measuring failed,
    // leaves the scale as it is.
    const double ratio = before.Y > 0 ? after.Y / before.Y : 1;
    for (TSlmKeyFrame* k : state->KeyFrames) {
      if (!k->HoldsGroup(kGroupScale)) continue;
      k->SetFieldValue(kFieldScaleY, Field(k, kFieldScaleY) * ratio);
      k->SetFieldValue(kFieldScaleX, Field(k, kFieldScaleX) * ratio);
    }
    text->TextChanged = true;
    text->ContentChanged = 1;
  }
  if (lines != nullptr) {
    std::u16string joined;
    JoinQuotedLines(*lines, joined);
    // The lines are joined and escaped into the state's own key as well, so that a later reload
    // from the state finds the new text.
    state->ObtainObjectKey(u"Text")->SetRawValue(EscapeIniValue(joined));
  }
  MarkSlideForReload(text);
  return true;
}

void TSlideViewDragDropHelper::InvalidateObjectSlide(TSlideView3D* view, TSlmObjectProps* state) {
  // A state without an object on the slide is harmless: the lookup gives null, and
  // MarkSlideForReload returns on it.
  MarkSlideForReload(ObjectOfState(view, state));
}

void TSlideViewDragDropHelper::ReloadObject(TSlideView3D* view, TSlmObjectProps* state) {
  TSlmObject* object = ObjectOfState(view, state);
  if (object == nullptr) return;
  // A text reads its lines again in Reload, which leaves its children alone; other kinds load
  // their own keys only.
  if (auto* text = dynamic_cast<TSlmText*>(object)) {
    text->Reload(state, true);
  } else {
    object->Load(state, true);
  }
}

}  // namespace slm
