// The slide object tree: TSlmObject is the base of every object of a slide (images, texts,
// buttons, boxes, view ports, masks, video clips) and of the slide itself at the top. An object is
// bound to one animation state (TSlmObjectProps), which owns it; it turns the state's current
// values into a placement in 3D space (a frame with an origin and three axes seen by the drawer's
// camera), answers hit tests and draws itself and its children through the drawer.
//
// Per frame: SetTime (recursive) computes the states and the time windows, UpdatePlacement places
// the objects, Draw draws them, and CacheState remembers what was drawn so that the next frame can
// tell whether anything changed.
//
// What only the slide knows (its time origins, host, opacity scale, perspective factor, camera,
// colour profile) is asked of the object at the top of the tree through the virtual operations of
// the "slide" section below; the slide class overrides them. A tree whose top is no slide is an
// assertion.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/kvLists.h"
#include "foundation/text/kvByteString.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvColorTypes.h"
#include "slide/draw/kvDrawManager2.h"
#include "slide/objects/kvSlmBorderParams.h"
#include "slide/objects/kvSlmObjectProps.h"

namespace slm {

class TSlmSlideHost;
class TSlmObject;
class TObjectFilter;
class TCustomColorGradeTexture;
class TShadow;
struct TShadowParams;

// Colour-grade tables live on the renderer's screen: the renderer fills these at start-up. Without
// them no table is made and objects draw ungraded.
struct TColorGradeTableHooks {
  // A new table on the drawer's screen (the caller owns it): the colour cube when mixing, else the
  // per-channel curves. Nil when none can be made.
  TCustomColorGradeTexture* (*Create)(TDeviceDrawer* drawer, bool mixing) = nullptr;
  bool (*IsMixing)(TCustomColorGradeTexture* table) = nullptr;
  // The lookup bitmap (nil: the identity) becomes the table's base and the chain runs over it.
  void (*Fill)(TCustomColorGradeTexture* table, TBitmap* lookup, TObjectFilter* chain) = nullptr;
  void (*Release)(TCustomColorGradeTexture* table) = nullptr;
};
// Returns the previous hooks.
TColorGradeTableHooks SetColorGradeTableHooks(const TColorGradeTableHooks& hooks);
const TColorGradeTableHooks& ColorGradeTableHooks();

// One keyframe's colour-filter chain carried to a colour-grade table of the drawer.
class TColorGradeWrapper : public TRefObject {
 public:
  // References the chain (nil allowed); dirty.
  explicit TColorGradeWrapper(TObjectFilter* chain);
  // Releases the table and the chain.
  void Dispose() override;
  // Another chain is referenced instead and marks dirty; the same chain with a new revision key
  // marks dirty too.
  void SetChain(TObjectFilter* chain);
  // Remakes the table when there is none or its kind differs from (mode = 3); when dirty fills it
  // from the lookup bitmap and the chain. Clean afterwards.
  void PrepareGrade(TDeviceDrawer* drawer, int32_t mode, TBitmap* lookup);

  TCustomColorGradeTexture* Texture = nullptr;  // owned
  bool Dirty = true;
  std::u16string RevisionKey;
  TObjectFilter* FilterChain = nullptr;  // one reference

 protected:
  ~TColorGradeWrapper() override = default;
};

// What an object hands the drawer for grading: two tables blended by Mix; mode 0 none, 1 the
// colour cube, 2 the per-channel curves.
struct TColorGradeRecord {
  TCustomColorGradeTexture* Table1 = nullptr;
  TCustomColorGradeTexture* Table2 = nullptr;
  float Mix = 0;
  uint8_t Mode = 0;
};

// The kind of a node's class name (without case; whole-name comparison), 0 for any other.
uint8_t ObjectKindFromName(const TByteString& className);
// "Frame", "Box", ... for kinds 1..11; empty for 0.
const char16_t* ObjectKindName(uint8_t kind);

// Fit modes, position and centre modes.
constexpr uint8_t kFitNone = 0;
constexpr uint8_t kFitPlaceInto = 1;
constexpr uint8_t kFitCover = 2;
constexpr uint8_t kModeAbsolute = 0;
constexpr uint8_t kModePercent = 1;

// Reads the current animated values of its state.
class TSlmParams : public TDrawItem {
 public:
  // Current Opacity (objects scale it by their slide).
  virtual float GetOpacity();
  virtual bool UpdatePlacement(bool recursive) = 0;
  virtual double GetOriginTime(uint8_t origin) = 0;

  float Value(int32_t field) const { return Props ? Props->Values[field] : AnimatedField(field).Default; }
  float GetAngle() const { return Value(kFieldAngle); }
  float GetAngleX() const { return Value(kFieldAngleX); }
  float GetAngleY() const { return Value(kFieldAngleY); }
  TFloatPoint GetCenter() const { return TFloatPoint{Value(kFieldCenterX), Value(kFieldCenterY)}; }
  TFloatPoint GetPosition() const { return TFloatPoint{Value(kFieldPosX), Value(kFieldPosY)}; }
  float GetPosZ() const { return Value(kFieldPosZ); }
  float GetScaleX() const { return Value(kFieldScaleX); }
  float GetScaleY() const { return Value(kFieldScaleY); }
  float GetFrameZoom() const { return Value(kFieldFrameS); }
  float GetFrameOffsetX() const { return Value(kFieldFrameX); }
  float GetFrameOffsetY() const { return Value(kFieldFrameY); }

  TSlmObjectProps* Props = nullptr;

 protected:
  ~TSlmParams() override = default;
};

// (data, object) -> whether the object may be answered by a hit search.
using TSlmObjectFilterFn = bool (*)(void* data, TSlmObject* object);

class TSlmObject : public TSlmParams {
 public:
  // Asserts that the state has no owner yet and becomes it; registers in the parent's Children.
  // Creators call InitDefaults after construction (CreateSlmObject does).
  TSlmObject(TSlmObject* parent, TSlmObjectProps* state);
  void Dispose() override;

  bool IsChanged() override;
  // Current Blur x the width of the slide.
  float GetBlur() override;
  void FrameDone(TDeviceDrawer* drawer) override;
  void Draw(TDeviceDrawer* drawer) override;
  // Current Opacity x the slide's opacity scale / 100.
  float GetOpacity() override;
  bool UpdatePlacement(bool recursive) override;
  double GetOriginTime(uint8_t origin) override;
  virtual TFloatPoint GetContainerSize();
  virtual bool GetParentFrame(TAffineFrame3D& frame);
  // Screen point to local coordinates; true on a hit of the content rectangle (bounds inclusive).
  virtual bool HitTest(const TFloatPoint& screen, float& x, float& y);
  virtual void DrawContent(TDeviceDrawer* drawer);
  virtual TBitmap* GetContentBitmap();
  virtual void LoadChildren();
  virtual void Load(TSlmObjectProps* state, bool existed);
  virtual void Reload(TSlmObjectProps* state, bool existed);
  virtual bool SetTime(bool recursive, double ms);
  virtual void InitDefaults();
  virtual void GetContentSize(TFloatPoint& size);
  virtual void SetPressed(bool pressed);
  virtual TSlmSlideHost* GetHost();
  // The slide at the top of the tree.
  virtual TSlmObject* GetSlide();
  // The host's pick callback lets zero-scale objects be hit; false without one.
  virtual bool CanHitWhenFlat();
  virtual void Preload(TDeviceDrawer* drawer);
  virtual void PrepareForTime(TDeviceDrawer* drawer, double ms);
  virtual void ReleaseDeviceData(TDeviceDrawer* drawer);
  // The topmost object under the screen point (x, y) that the filter accepts; local receives the
  // local coordinates.
  virtual TSlmObject* FindObjectAt(TFloatPoint& local, TSlmObjectFilterFn filter, void* data, float x, float y);
  virtual TSlmObject* ObjectAt(TFloatPoint& local, bool deep, float x, float y);
  virtual void Update(bool recursive, double ms);
  virtual void CacheState(bool recursive);

  // --- the slide: answered by the object at the top of the tree (the slide overrides these) ---
  virtual float GetOpacityScale();
  virtual float GetPerspectiveFactor();
  // The eye of the drawer's camera (the host's camera callback).
  virtual void GetEye(TVec3& eye);
  // The host's pick callback for a flat object.
  virtual bool AllowsFlatHit(TSlmObject* object);
  // A colour in the display profile; unchanged when colour management is off.
  virtual TRgbColor ToDisplayColor(TRgbColor colour);
  // Cancels the asynchronous text and shadow requests filed under a GUID text.
  virtual void CancelTextRequests(const std::u16string& guid);
  // Clears the slide's resolution-prepared flag.
  virtual void ResolutionInvalidated();

  int32_t GetChildCount() const { return Children ? Children->Count() : 0; }
  TSlmObject* GetChild(int32_t index) const {
    return Children ? static_cast<TSlmObject*>(Children->GetItem(index)) : nullptr;
  }
  void SetSize(const TFloatPoint& size) { Size = size; }
  void SetShadowEnabled(bool on);
  void SetShadowDistance(float distance);
  void SetShadowAngle(double angle);
  void SetTreeNode(bool on) { TreeNode = on; }
  std::u16string GetGuidText() const;
  double GetStartTime();
  double GetEndTime();
  int32_t IndexInParent() const;
  // Load (state, true) on this object and, when recursive, on every descendant.
  void LoadTree(bool recursive);
  void InvalidateResolution() { ResolutionInvalidated(); }
  // The four corners of the content (top-left, top-right, bottom-right, bottom-left) in world
  // space, each moved outward by margin along the unit axes. lastIndex at least 3 (assertion).
  void GetOutlineVertices(TVec3* points, int32_t lastIndex, float margin);
  // The same corners projected onto the screen plane through the camera.
  void GetProjectedOutline(TFloatPoint* points, int32_t lastIndex, float margin);
  // A world point in the parent's frame; with PosMode Percent in percent of the half container.
  TVec3 WorldToObject(const TVec3& world);
  float ObjectDepthPercent(const TVec3& point, float dz);
  // The point of the plane through the object's origin spanned by its parent's axes under a screen
  // point seen from the eye.
  static bool ScreenToObjectPlane(const TFloatPoint& screen, TSlmObject* object, TVec3& world, const TVec3& eye);
  static float KeyFrameFieldValue(const TSlmKeyFrame* keyFrame, int32_t field);
  // min(size.w / content.w, size.h / content.h); 0 when a content side is 0.
  static double FitScale(const TFloatPoint& size, const TFloatPoint& content);
  static double FitScale(const TPoint& size, const TPoint& content);
  // The facing test: the front faces the eye unless HideFront, the back unless HideBack. An object
  // whose placement is no number (values a single holds but the placement does not: a far
  // position, a modifier's huge result, scales multiplied down a tree) lies beyond any view and
  // faces no one.
  bool IsFacingVisible();
  // Whether the frame and the content corner are numbers.
  bool HasFinitePlacement() const;
  // The Color group's interpolation position (the blend of the two keyframes' filter chains).
  double GradeFraction() const;
  // The Color keyframes on both sides are valid and differ, one has a filter chain, and the
  // fraction moved since the last CacheState.
  bool IsGradeChanged() const;
  // Fills the grade wrappers of the keyframes and the record of the current Color position.
  void PrepareColorGrades(TDeviceDrawer* drawer, TColorGradeRecord& record);

  // The resolution pass, driven by the slide.
  void CollectKeyFrameTimes(std::vector<TSlmKeyFrame*>& list);
  void ResetResolution(bool recursive);
  void AccumulateResolution(bool recursive);
  void FinishResolution(bool detect, bool force);

  TList* Children = nullptr;  // child objects in drawing order; no references (states own objects)
  TByteString NodeName;
  bool TranspForClick = false;
  std::u16string Action;
  bool ShadowEnabled = false;
  float ShadowDistance = 1.5f;
  double ShadowAngle = 45;
  TRgbColor ShadowColor{0, 0, 0};
  float ShadowOpacity = 59;
  int32_t ShadowSize = 16;
  int32_t ShadowSpreadIndex = 0;
  bool Shadow3D = false;
  double ExtentX = 0;
  double ExtentY = 0;
  double Magnification = 1000000;
  double CosX = 1, SinX = 0, CosY = 1, SinY = 0, CosZ = 1, SinZ = 0;
  double ScaleFactorX = 0;
  double ScaleFactorY = 0;
  float MaxDisplayWidth = 0;
  float MaxDisplayHeight = 0;
  bool HideFront = false;
  bool HideBack = false;
  bool ChildInvis = false;
  bool TreeNode = true;
  bool IsSplitter = false;
  float WorldMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  TFloatPoint Size;
  TRgbColor ShadowDisplayColor{0, 0, 0};
  TSlmObject* Parent = nullptr;
  TFloatPoint Origin2D;
  bool VisibleAtTime = false;
  float CachedOpacity = 0;
  float CachedBlur = 0;
  TFloatRect CachedContentRect;
  double CachedGradeFraction = 0;
  TAffineFrame3D Frame;
  bool Pressed = false;
  bool FrameValid = false;
  bool HiddenByParent = false;
  TList* ColorGrades = nullptr;
  TBorderParams Border;
  TBorderParams EffectiveBorder;
  TArgbColor BorderDisplayColor = 0xFFFFFFFF;
  TFloatPoint BorderSize;
  TFloatPoint OuterSize;
  TFloatRect ContentRect;
  uint8_t FitMode = kFitPlaceInto;
  uint8_t PosMode = kModePercent;
  uint8_t CenterMode = kModePercent;

 protected:
  ~TSlmObject() override = default;
  // Axes, origin and frame from ScaleFactorX and ScaleFactorY (the shared part of every placement).
  void PlaceFrame();
  // Hidden-by-parent and the change flag after a placement, then the children when recursive;
  // answers StateChanged.
  bool FinishPlacement(const TAffineFrame3D& oldFrame, const TFloatPoint& oldOrigin2D, bool compareContent,
                       bool recursive);
  // Asks the host's background producer for the shadow of params whose source is named source
  // (pictureName loads it; empty for a rectangle); the arrival replaces the shadow in slot and
  // marks the content changed.
  void RequestShadow(TShadow*& slot, const TShadowParams& params, const std::u16string& source,
                     const std::u16string& pictureName);
  // A rectangle shadow of params into slot, unless the one there has them: asked of the background
  // producer when a shadow is shown already, else made at once (a pending request cancelled).
  void UpdateRectangleShadow(TShadow*& slot, const TShadowParams& params);
  // Draws a rectangle shadow behind the object's outline at the opacity.
  void DrawRectangleShadow(TDeviceDrawer* drawer, TShadow* shadow, float opacity);
  // Whether "ShadowEnable" defaults to on (text objects).
  virtual bool ShadowEnabledByDefault();
  // The resolution pass found a new largest size (text objects rasterise again).
  virtual void ResolutionForced();
};

// Creates an object of a kind with InitDefaults run.
template <class T>
T* CreateSlmObject(TSlmObject* parent, TSlmObjectProps* state) {
  T* object = New<T>(parent, state);
  object->InitDefaults();
  return object;
}

// The creator hook: (kind, parent, state) -> a new object or nil. Units that add kinds install a
// link at start-up and pass the kinds they do not make to the link they replaced. The first link
// makes none.
using TSlmObjectCreator = TSlmObject* (*)(uint8_t kind, TSlmObject* parent, TSlmObjectProps* state);
// Installs a link; returns the previous one.
TSlmObjectCreator InstallSlmObjectCreator(TSlmObjectCreator creator);
TSlmObject* CreateObjectOfKind(uint8_t kind, TSlmObject* parent, TSlmObjectProps* state);

// The main-image lookup hook: (object, out file name, out size) -> the object that shows the
// slide's main picture, or nil. The first link asks each child in order; picture kinds install
// links that answer for themselves.
using TMainImageLookup = TSlmObject* (*)(TSlmObject* object, std::u16string& fileName, TPoint& size);
TMainImageLookup InstallMainImageLookup(TMainImageLookup lookup);
TSlmObject* FindMainImage(TSlmObject* object, std::u16string& fileName, TPoint& size);

}  // namespace slm
