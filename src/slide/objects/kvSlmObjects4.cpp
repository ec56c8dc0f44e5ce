/*
 * Turns a tree of animation states into a tree of drawable objects and keeps it current. An
 * installable creator function makes one object per state, and state and object point at each
 * other. For a given time the states are computed first, then the placement is derived from the
 * computed values, parents before children because a child multiplies its matrix by its parent's.
 * Drawing records the values just used and clears the change flags, so later placements can tell
 * whether anything moved. Questions about the whole slide (eye, host, opacity scale, time origins)
 * climb to the top object, which has to answer GetSlide itself. Colour grading tables and the
 * display size measurement are built on the same cursors and frames.
 */
#include "slide/objects/kvSlmObjects4.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "slide/filters/kvSlmObjectFilters.h"
#include "slide/generated/ShadowGenerator2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/generated/kvSlmTextThread.h"
#include "slide/objects/kvSlmBox.h"
#include "slide/objects/kvSlmButton.h"
#include "slide/objects/kvSlmImage.h"
#include "slide/objects/kvSlmText.h"

namespace slm {

namespace {

// Indexed by the kKind constants, so a row's position is its kind. Row 0 is empty because
// kKindNone has no name.
const char16_t* const kKindNames[12] = {u"",      u"Frame",  u"Box",    u"Splitter", u"Image",       u"AniImage",
                                        u"Text",  u"Button", u"Video",  u"Viewport", u"MaskStencil", u"MaskContent"};

bool NameIs(const TByteString& name, uint8_t kind) { return name.CompareWideText(kKindNames[kind]) == 0; }

// The first letter, folded to lower case, leaves at most two candidates, and the full comparison
// decides between them. "Viewport" goes to 'v', fails against Video and returns 9. A new kind
// needs a case here as well as a row in the table.
uint8_t KindLookup(const TByteString& name) {
  // An empty name leaves here because the next step reads its first byte.
  if (name.IsEmpty()) return kKindNone;
  uint8_t c = name.GetByte(0);
  if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
  auto either = [&](uint8_t a, uint8_t b) -> uint8_t { return NameIs(name, a) ? a : (b && NameIs(name, b)) ? b : 0; };
  switch (c) {
    case 'a': return either(kKindAniImage, 0);
    case 'b': return either(kKindBox, kKindButton);
    case 'f': return either(kKindFrame, 0);
    case 'i': return either(kKindImage, 0);
    case 'm': return either(kKindMaskStencil, kKindMaskContent);
    case 's': return either(kKindSplitter, 0);
    case 't': return either(kKindText, 0);
    case 'v': return either(kKindVideo, kKindViewport);
    default: return kKindNone;
  }
}

// The kind-name table maps back to its own indices (checked once).
void CheckKindTable() {
  // The static initialiser runs on the first call and later calls skip it. A kind whose name does
  // not lead back to its own index, for example because its letter has no case in KindLookup,
  // stops at the assertion instead of loading as kKindNone.
  static const bool checked = [] {
    for (uint8_t k = 1; k <= kKindMaskContent; ++k) {
      const std::u16string name = kKindNames[k];
      SLM_ASSERT(KindLookup(WideToByteString(name)) == k, "Assertion failure");
    }
    return true;
  }();
  (void)checked;
}

// Takes the place of a null creator, so CreateObjectOfKind can call gCreator without testing it.
TSlmObject* NoObject(uint8_t, TSlmObject*, TSlmObjectProps*) { return nullptr; }

// The first link: boxes, pictures, texts and buttons.
TSlmObject* StandardObject(uint8_t kind, TSlmObject* parent, TSlmObjectProps* state) {
  switch (kind) {
    case kKindFrame:
    case kKindBox:
    case kKindSplitter: return CreateSlmObject<TSlmBox>(parent, state);
    case kKindImage:
    case kKindAniImage: return CreateSlmObject<TSlmImage>(parent, state);
    case kKindText: return CreateSlmObject<TSlmText>(parent, state);
    case kKindButton: return CreateSlmObject<TSlmButton>(parent, state);
    // Video, Viewport and the two mask kinds get no object from this link. LoadChildren then
    // leaves their states without one, unless another installed creator supplies it.
    default: return nullptr;
  }
}
TSlmObjectCreator gCreator = StandardObject;

TSlmObject* ChildrenMainImage(TSlmObject* object, std::u16string& fileName, TPoint& size);
TSlmObject* PictureMainImage(TSlmObject* object, std::u16string& fileName, TPoint& size);
TMainImageLookup gMainImageLookup = PictureMainImage;

// Descends through gMainImageLookup and not through PictureMainImage directly, so an installed
// lookup is asked at each level. The first hit in child order ends the search.
TSlmObject* ChildrenMainImage(TSlmObject* object, std::u16string& fileName, TPoint& size) {
  for (int32_t i = 0; i < object->GetChildCount(); ++i)
    if (TSlmObject* hit = gMainImageLookup(object->GetChild(i), fileName, size)) return hit;
  return nullptr;
}

// A picture object (exactly, not a text or button) marked as the slide's main picture answers
// for itself.
TSlmObject* PictureMainImage(TSlmObject* object, std::u16string& fileName, TPoint& size) {
  if (typeid(*object) == typeid(TSlmImage)) {
    auto* image = static_cast<TSlmImage*>(object);
    // A picture without an image index is not an answer, but its children are still searched.
    if (image->ImageIndex != kNoImageIndex) {
      fileName = image->ImageName;
      size = TPoint{image->PictureWidth, image->PictureHeight};
      return object;
    }
  }
  return ChildrenMainImage(object, fileName, size);
}

TColorGradeTableHooks gGradeHooks;

constexpr double kDegToRad = M_PI / 180;

// The position of the word in the list becomes the stored mode, so the order of the word lists
// must match the mode constants.
uint8_t ReadMode(TSlmObjectProps* state, const char16_t* key, const std::vector<std::u16string>& words, uint8_t def) {
  return static_cast<uint8_t>(ValueIndex(state->FindObjectKey(key), words, true, def));
}

TVec3 NormalizedAxis(const TVec3& v) {
  const double len = std::sqrt(static_cast<double>(v.X) * v.X + static_cast<double>(v.Y) * v.Y +
                               static_cast<double>(v.Z) * v.Z);
  // An axis collapsed by a zero scale has no direction. The zero vector makes a margin along it
  // vanish, where the division would give NaN.
  if (len < 1e-6) return TVec3{0, 0, 0};
  return TVec3{static_cast<float>(v.X / len), static_cast<float>(v.Y / len), static_cast<float>(v.Z / len)};
}

}  // namespace

uint8_t ObjectKindFromName(const TByteString& className) {
  CheckKindTable();
  return KindLookup(className);
}

const char16_t* ObjectKindName(uint8_t kind) { return kind <= kKindMaskContent ? kKindNames[kind] : u""; }

// Returns the creator it replaces, so the caller can put it back or hand on the kinds it does not
// make itself. Null switches creation off altogether; it does not bring StandardObject back.
TSlmObjectCreator InstallSlmObjectCreator(TSlmObjectCreator creator) {
  TSlmObjectCreator previous = gCreator;
  gCreator = creator ? creator : NoObject;
  return previous;
}

TSlmObject* CreateObjectOfKind(uint8_t kind, TSlmObject* parent, TSlmObjectProps* state) {
  return gCreator(kind, parent, state);
}

// Unlike the creator, a null lookup restores the default, PictureMainImage.
TMainImageLookup InstallMainImageLookup(TMainImageLookup lookup) {
  TMainImageLookup previous = gMainImageLookup;
  gMainImageLookup = lookup ? lookup : PictureMainImage;
  return previous;
}

TSlmObject* FindMainImage(TSlmObject* object, std::u16string& fileName, TPoint& size) {
  return object ? gMainImageLookup(object, fileName, size) : nullptr;
}

// --- colour grading -------------------------------------------------------------------------------

TColorGradeTableHooks SetColorGradeTableHooks(const TColorGradeTableHooks& hooks) {
  TColorGradeTableHooks previous = gGradeHooks;
  gGradeHooks = hooks;
  return previous;
}

const TColorGradeTableHooks& ColorGradeTableHooks() { return gGradeHooks; }

// Holds its own reference to the chain, given back in Dispose or when SetChain replaces it. The
// revision key is kept beside it because a chain can change its content while its pointer stays
// the same.
TColorGradeWrapper::TColorGradeWrapper(TObjectFilter* chain) : FilterChain(chain) {
  if (chain) {
    chain->AddRef();
    ChainRevisionKey(chain, RevisionKey);
  }
}

void TColorGradeWrapper::Dispose() {
  if (Texture && gGradeHooks.Release) gGradeHooks.Release(Texture);
  Texture = nullptr;
  if (FilterChain) FilterChain->Free();
  FilterChain = nullptr;
  TRefObject::Dispose();
}

// The table is out of date when either the chain's pointer or its revision key differs. With the
// same chain and the same key nothing is marked, so calling this for each frame does not refill
// the table.
void TColorGradeWrapper::SetChain(TObjectFilter* chain) {
  std::u16string key;
  if (chain) ChainRevisionKey(chain, key);
  if (chain != FilterChain) {
    // The new reference is taken before the old one is given back, as the old chain may be what
    // keeps the new one alive.
    if (chain) chain->AddRef();
    if (FilterChain) FilterChain->Free();
    FilterChain = chain;
    Dirty = true;
  } else if (key != RevisionKey) {
    Dirty = true;
  }
  RevisionKey = key;
}

// Mode 3 needs a mixing table, other modes the plain kind. A texture of the wrong kind is released
// and created anew, and the new one is marked dirty because it holds no grade yet. The chain set
// by SetChain and the lookup bitmap are what Fill receives.
void TColorGradeWrapper::PrepareGrade(TDeviceDrawer* drawer, int32_t mode, TBitmap* lookup) {
  const bool mixing = mode == 3;
  if (Texture == nullptr || (gGradeHooks.IsMixing && gGradeHooks.IsMixing(Texture) != mixing)) {
    if (Texture && gGradeHooks.Release) gGradeHooks.Release(Texture);
    Texture = gGradeHooks.Create ? gGradeHooks.Create(drawer, mixing) : nullptr;
    Dirty = true;
  }
  if (Dirty && Texture && gGradeHooks.Fill) gGradeHooks.Fill(Texture, lookup, FilterChain);
  if (Texture) Dirty = false;
}

// --- params ---------------------------------------------------------------------------------------

float TSlmParams::GetOpacity() { return Value(kFieldOpacity); }

// --- object ---------------------------------------------------------------------------------------

TSlmObject::TSlmObject(TSlmObject* parent, TSlmObjectProps* state) {
  // A state carries at most one object. The constructor links both directions and enters the
  // object in its parent's child list, so code that creates an object must not add it to the list
  // again.
  SLM_ASSERT(state != nullptr && state->Object == nullptr, "Assertion failure");
  Props = state;
  state->Object = this;
  Children = New<TList>();
  ColorGrades = New<TList>();
  Parent = parent;
  if (parent != nullptr) parent->Children->Add(this);
}

void TSlmObject::Dispose() {
  if (ColorGrades) ColorGrades->FreeItems();
  FreeAndNil(ColorGrades);
  // Cleared only while it still points here, so that a state already given another object keeps
  // it.
  if (Props != nullptr && Props->Object == this) Props->Object = nullptr;
  if (TList* children = Children) {
    // Children are owned through their states: disposing one clears its state's pointer.
    while (children->Count() > 0) {
      auto* child = static_cast<TSlmObject*>(children->Last());
      // Taken off the list before it is freed: the child's own Dispose also removes itself from
      // the parent's list, and then finds nothing left to remove.
      children->Delete(children->Count() - 1);
      // The state's reference is given back here, so the state must not give it back again.
      if (child->Props != nullptr && child->Props->Object == child) child->Props->Object = nullptr;
      child->Free();
    }
    Children = nullptr;
    children->Free();
  }
  if (Parent != nullptr) {
    try {
      // Pending shadow callbacks hold a pointer to this object and to one of its slots, so they
      // have to be withdrawn before the object goes. The request climbs through the parent, which
      // is why the link is cut only afterwards.
      Parent->CancelTextRequests(GetGuidText());
    } catch (...) {
      // Disposal goes on whatever the producer says; the object's requests are dropped with it.
    }
    if (Parent->Children) Parent->Children->Remove(this);
    Parent = nullptr;
  }
  TSlmParams::Dispose();
}

// Stays true until CacheState clears the flags, which Draw does for each object it visits. A
// change in a descendant counts as a change of this object.
bool TSlmObject::IsChanged() {
  if (ContentChanged || StateChanged) return true;
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (GetChild(i)->IsChanged()) return true;
  return false;
}

// The blur value is a share of the slide's width, so the look does not depend on the slide's size:
// 0.01 on a slide 1920 wide gives 19.2.
float TSlmObject::GetBlur() {
  TSlmObject* slide = GetSlide();
  return Value(kFieldBlur) * slide->Size.X;
}

void TSlmObject::FrameDone(TDeviceDrawer* drawer) {
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->FrameDone(drawer);
}

// Being outside its time span or turned to a hidden side suppresses only the object's own content.
// The children are handed to the drawer in any case and decide for themselves, with HiddenByParent
// carrying a parent's veto down to them.
void TSlmObject::Draw(TDeviceDrawer* drawer) {
  if (VisibleAtTime) {
    bool facing = false;
    try {
      facing = IsFacingVisible();
    } catch (const std::exception&) {
      facing = false;
    }
    if (facing && !HiddenByParent) {
      try {
        DrawContent(drawer);
      } catch (const std::exception&) {
        // One broken object must not stop the frame.
      }
    }
  }
  // Runs even when nothing was drawn or the drawing failed, otherwise a hidden object would go on
  // reporting a change. It does not recurse, since the children's flags must survive until their
  // own turn.
  CacheState(false);
  for (int32_t i = 0; i < GetChildCount(); ++i) drawer->DrawItem(GetChild(i));
}

// The result is a percentage: a value of 50 under a slide scale of 80 gives 50 * 80 / 100 = 40.
// The parent's opacity is not multiplied in here.
float TSlmObject::GetOpacity() {
  TSlmObject* slide = GetSlide();
  // A value beyond 0..100 (a modifier's overshoot, a huge keyframe) draws no more than opaque.
  return OpacityPercent(Value(kFieldOpacity)) * slide->GetOpacityScale() / 100;
}

// The smaller ratio lets the whole content fit: 400 x 200 in 800 x 600 gives min(2, 3) = 2. Empty
// content gives 0, which avoids the division and collapses the object.
double TSlmObject::FitScale(const TFloatPoint& size, const TFloatPoint& content) {
  if (content.X == 0 || content.Y == 0) return 0;
  return std::min(static_cast<double>(size.X) / content.X, static_cast<double>(size.Y) / content.Y);
}

double TSlmObject::FitScale(const TPoint& size, const TPoint& content) {
  if (content.X == 0 || content.Y == 0) return 0;
  return std::min(static_cast<double>(size.X) / content.X, static_cast<double>(size.Y) / content.Y);
}

// Derives the placement from the values of the last SetTime. The parent must be placed first, as
// its matrix, frame and HiddenByParent are read here; the recursive form keeps that order. Returns
// whether this object itself is marked as changed, without regard to its children.
bool TSlmObject::UpdatePlacement(bool recursive) {
  const TFloatPoint c = GetContainerSize();
  const TFloatPoint s = Size;
  // Copied before PlaceFrame overwrites the frame; FinishPlacement compares old and new to find a
  // movement.
  const TAffineFrame3D oldFrame = Frame;
  const TFloatPoint oldOrigin2D = Origin2D;

  // 1. Fit scale. None keeps the natural size; a container side of 0 adds nothing to Cover.
  double fit = 1;
  if (FitMode == kFitPlaceInto) {
    fit = FitScale(c, s);
  } else if (FitMode == kFitCover) {
    // The larger ratio fills the container and lets the other side run over: 400 x 200 in 800 x
    // 600 gives max(2, 3) = 3, thus 1200 x 600.
    fit = s.X == 0 || s.Y == 0 ? 0 : std::max(static_cast<double>(c.X) / s.X, static_cast<double>(c.Y) / s.Y);
  }
  // 2.
  ScaleFactorX = GetScaleX() * fit * 0.01;
  // Scale values are percentages, hence the 0.01: a scale of 50 with a fit of 2 gives a factor of
  // 1.
  ScaleFactorY = GetScaleY() * fit * 0.01;
  // 3, 4.
  PlaceFrame();
  // 5. Content corner: Center in percent of the half size, or in pixels, from the middle.
  const TFloatPoint center = GetCenter();
  // The corner is relative to the point the object turns and scales about. With a width of 200, a
  // centre of 0 puts the left edge at -100; a centre of 100 percent puts it at -200, so the object
  // turns about its right edge.
  if (CenterMode == kModePercent) {
    Origin2D = TFloatPoint{-center.X * s.X * 0.005f - s.X * 0.5f, -center.Y * s.Y * 0.005f - s.Y * 0.5f};
  } else {
    Origin2D = TFloatPoint{-center.X - s.X * 0.5f, -center.Y - s.Y * 0.5f};
  }
  // 7. The frame fields act on pictures and video.
  const uint8_t kind = Props ? Props->Kind : kKindNone;
  if (kind == kKindImage || kind == kKindAniImage || kind == kKindVideo) {
    EffectiveBorder = Border;
    // Frame zoom is inverted for the placement: a field value of 200 becomes 50, and 100 stays
    // 100, the neutral value tested below.
    const float zoom = 100 / (GetFrameZoom() * 0.01f);
    // A zoom or an offset switches the frame placement on even when the aspect setting is off. The
    // stored aspect must not take effect then, so it is passed as 0.
    if (!Border.AspectEnabled) EffectiveBorder.Aspect = 0;
    EffectiveBorder.Zoom = zoom;
    EffectiveBorder.PanX = GetFrameOffsetX();
    EffectiveBorder.PanY = GetFrameOffsetY();
    EffectiveBorder.AspectEnabled =
        Border.AspectEnabled || zoom != 100 || GetFrameOffsetX() != 0 || GetFrameOffsetY() != 0 ? 1 : 0;
    TFloatPoint content;
    GetContentSize(content);
    float b = 0;
    ComputeFramePlacement(EffectiveBorder, TPoint{static_cast<int32_t>(content.X), static_cast<int32_t>(content.Y)}, b,
                          ContentRect, 1);
    BorderSize = TFloatPoint{b, b};
    // The outer size is the content rectangle plus the border on both sides.
    OuterSize = TFloatPoint{FloatRectWidth(ContentRect) + 2 * b, FloatRectHeight(ContentRect) + 2 * b};
  }
  return FinishPlacement(oldFrame, oldOrigin2D, true, recursive);
}

// Builds the object's axes and origin in world space from the scale factors already set by
// UpdatePlacement. Each row of WorldMatrix is one object axis, already scaled.
void TSlmObject::PlaceFrame() {
  const TFloatPoint c = GetContainerSize();
  // 3. Axes.
  CosX = std::cos(GetAngleX() * kDegToRad);
  SinX = std::sin(GetAngleX() * kDegToRad);
  CosY = std::cos(GetAngleY() * kDegToRad);
  SinY = std::sin(GetAngleY() * kDegToRad);
  CosZ = std::cos(GetAngle() * kDegToRad);
  SinZ = std::sin(GetAngle() * kDegToRad);
  const double kx = ScaleFactorX, ky = ScaleFactorY;
  // Rotation times scale. With all angles at 0 the rows are (kx, 0, 0), (0, ky, 0) and (0, 0, ky);
  // depth has no scale of its own and follows the vertical one.
  const double local[3][3] = {
      {kx * CosY * CosZ, kx * CosY * SinZ, kx * SinY},
      {ky * (SinX * SinY * CosZ - CosX * SinZ), ky * (SinX * SinY * SinZ + CosX * CosZ), -ky * SinX * CosY},
      {-ky * (CosX * SinY * CosZ + SinX * SinZ), ky * (SinX * CosZ - CosX * SinY * SinZ), ky * CosX * CosY},
  };
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double v = local[i][j];
      if (Parent != nullptr) {
        v = 0;
        // Multiplying by the parent's matrix hands its turn and scale down, so the parent's
        // WorldMatrix has to belong to the same time.
        for (int k = 0; k < 3; ++k) v += local[i][k] * Parent->WorldMatrix[k][j];
      }
      WorldMatrix[i][j] = static_cast<float>(v);
    }
  }
  // The perspective factor goes into the frame's axes but not into WorldMatrix. Stored in the
  // matrix, it would be applied again at each level below.
  const float pf = GetPerspectiveFactor();
  const TVec3 axisX{WorldMatrix[0][0], WorldMatrix[0][1], WorldMatrix[0][2] * pf};
  const TVec3 axisY{WorldMatrix[1][0], WorldMatrix[1][1], WorldMatrix[1][2] * pf};
  const TVec3 axisZ{WorldMatrix[2][0], WorldMatrix[2][1], WorldMatrix[2][2] * pf};
  // 4. Origin.
  TFloatPoint p = GetPosition();
  // A percent position counts from the container's middle in half sizes: 100 in a container 800
  // wide is 100 * 800 * 0.005 = 400. Depth below is a percentage of half the container's height in
  // both modes.
  if (PosMode == kModePercent) p = TFloatPoint{p.X * c.X * 0.005f, p.Y * c.Y * 0.005f};
  const float z = GetPosZ() * c.Y / 200;
  TAffineFrame3D parentFrame;
  GetParentFrame(parentFrame);
  const TVec3 origin = AffineFrame3DToWorld(parentFrame, TVec3{p.X, p.Y, z});
  FrameValid = InitAffineFrame3D(Frame, origin, axisX, axisY, axisZ);
  // A collapsed frame has no inverse, but its origin and axes are still read by the outline, the
  // facing test and the children. FrameValid tells HitTest that the inverse cannot be used.
  if (!FrameValid) {
    Frame.Origin = origin;
    Frame.Axis1 = axisX;
    Frame.Axis2 = axisY;
    Frame.Axis3 = axisZ;
  }
}

bool TSlmObject::FinishPlacement(const TAffineFrame3D& oldFrame, const TFloatPoint& oldOrigin2D, bool compareContent,
                                 bool recursive) {
  // 8.
  HiddenByParent = (ChildInvis && !IsFacingVisible()) || (Parent != nullptr && Parent->HiddenByParent);
  // 9.
  if (GetOpacity() != CachedOpacity || GetBlur() != CachedBlur || IsGradeChanged() ||
      !SameAffineFrame3D(oldFrame, Frame) || !SameFloatPoint(oldOrigin2D, Origin2D) ||
      (compareContent && !SameFloatRect(ContentRect, CachedContentRect))) {
    // The flag is set here but not cleared, so a change seen in one placement stays pending until
    // CacheState, even if the next placement finds nothing new. Opacity, blur and content are
    // compared with the last cached state, frame and corner with the previous placement.
    StateChanged = 1;
  }
  const bool changed = StateChanged != 0;
  if (recursive)
    for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->UpdatePlacement(true);
  return changed;
}

// The top object returns itself from GetSlide, and the comparison with this keeps the default from
// calling itself without end. The methods under "the slide's answers" use the same guard.
double TSlmObject::GetOriginTime(uint8_t origin) {
  TSlmObject* slide = GetSlide();
  return slide == this ? 0 : slide->GetOriginTime(origin);
}

TFloatPoint TSlmObject::GetContainerSize() { return Parent ? Parent->Size : Size; }

// The frame is filled in either case: without a parent it is the identity, and with one the result
// only tells whether that frame can be inverted.
bool TSlmObject::GetParentFrame(TAffineFrame3D& frame) {
  if (Parent == nullptr) {
    frame = TAffineFrame3D{};
    frame.Axis1 = TVec3{1, 0, 0};
    frame.Axis2 = TVec3{0, 1, 0};
    frame.Axis3 = TVec3{0, 0, 1};
    frame.InvDeterminant = 1;
    return true;
  }
  frame = Parent->Frame;
  return Parent->FrameValid;
}

// Sends a ray from the eye through the screen point to the object's plane and tests the hit
// against the flat rectangle, edges included. Once the ray is cast, x and y are written even when
// the point lies outside.
bool TSlmObject::HitTest(const TFloatPoint& screen, float& x, float& y) {
  TAffineFrame3D frame = Frame;
  if (!FrameValid) {
    if (!CanHitWhenFlat()) return false;
    // A stand-in for the inverse of a collapsed frame, so that the object stays pickable.
    TSlmObject* slide = GetSlide();
    const double area = slide->GetScaleY() * (slide->GetScaleX() * slide->Size.X / 100 * slide->Size.Y) / 100;
    // For a slide of 1000 x 500 at a scale of 100 the area is 500000 and the inverse becomes 2. An
    // area of 0 would divide by zero, so the plain 1e6 is used.
    frame.InvDeterminant = area != 0 ? 1e6 / area : 1e6;
  }
  TVec3 eye;
  GetEye(eye);
  const TVec3 world = IntersectScreenRay(screen, frame, eye);
  const TVec3 local = AffineFrame3DToLocal(frame, world);
  x = local.X;
  y = local.Y;
  return Origin2D.X <= x && x <= Origin2D.X + Size.X && Origin2D.Y <= y && y <= Origin2D.Y + Size.Y;
}

void TSlmObject::DrawContent(TDeviceDrawer*) {}
TBitmap* TSlmObject::GetContentBitmap() { return nullptr; }

void TSlmObject::LoadChildren() {
  SLM_ASSERT(Children != nullptr, "Assertion failure");
  // Only empties the list. The objects belong to their states, and those still wanted are added
  // again below, in the states' order.
  Children->Clear();
  for (int32_t i = 0; i < Props->Children.Count(); ++i) {
    TSlmObjectProps* state = Props->Children.Get(i);
    SLM_ASSERT(state != nullptr, "Assertion failure");
    if (state->Object != nullptr) {
      TSlmObject* object = state->Object;
      SLM_ASSERT(dynamic_cast<TSlmObject*>(object) != nullptr, "Assertion failure");
      // Must precede Reload: Load may ask the slide for a display colour, and that question climbs
      // through Parent.
      object->Parent = this;
      Children->Add(object);
      object->Reload(state, true);
    } else {
      // The TSlmObject constructor adds the new object to Children, unlike the reuse branch above,
      // which adds it by hand. When no object is made, the states below this one get none either,
      // because only Reload descends.
      TSlmObject* object = CreateObjectOfKind(state->Kind, this, state);
      state->Object = object;
      if (object != nullptr) object->Reload(state, false);
    }
  }
}

// Each key that is absent falls back to the default given here, so loading again after a key was
// removed resets the setting. The base class does not use the second argument.
void TSlmObject::Load(TSlmObjectProps* state, bool) {
  NodeName = state->Name;
  static const std::vector<std::u16string> kFitWords = {u"None", u"PlaceInto", u"Cover"};
  static const std::vector<std::u16string> kModeWords = {u"Absolute", u"Percent"};
  FitMode = ReadMode(state, u"FitMode", kFitWords, kFitPlaceInto);
  PosMode = ReadMode(state, u"PosMode", kModeWords, kModePercent);
  CenterMode = ReadMode(state, u"CenterMode", kModeWords, kModePercent);
  TranspForClick = ReadBool(state->FindObjectKey(u"TranspForClick"), false);
  TreeNode = ReadInteger(state->FindObjectKey(u"TreeNode"), 1) != 0;
  ShadowEnabled = ReadBool(state->FindObjectKey(u"ShadowEnable"), ShadowEnabledByDefault());
  ShadowSize = ReadInteger(state->FindObjectKey(u"ShadowSize"), 16);
  ShadowColor = Color32ToRGB24(TextToColorDef(GetRawValue(state->FindObjectKey(u"ShadowColor")), 0xFF000000));
  ShadowOpacity = OpacityPercent(ReadFloat(state->FindObjectKey(u"ShadowOpacity"), 59));
  // A number too large for a single would turn infinite in the conversion; DocumentSingle returns
  // the default of 1.5 instead.
  ShadowDistance = DocumentSingle(ReadFloat(state->FindObjectKey(u"ShadowDistance"), 1.5), 1.5f);
  ShadowAngle = ReadFloat(state->FindObjectKey(u"ShadowAngle"), 45);
  ShadowSpreadIndex = ReadInteger(state->FindObjectKey(u"ShadowSpreadIndex"), 0);
  Shadow3D = ReadInteger(state->FindObjectKey(u"3DShadow"), 0) != 0;
  const int32_t hideMode = ReadInteger(state->FindObjectKey(u"HideMode"), 0);
  // HideMode 1 hides the back, 2 the front, 3 both, and 0 neither.
  HideFront = hideMode > 1;
  HideBack = (hideMode & 1) != 0;
  ChildInvis = ReadInteger(state->FindObjectKey(u"ChildInvis"), 0) != 0;
  Action = GetValue(state->FindObjectKey(u"Action"));
  ShadowDisplayColor = ShadowEnabled ? ToDisplayColor(ShadowColor) : ShadowColor;
}

void TSlmObject::Reload(TSlmObjectProps* state, bool existed) {
  Load(state, existed);
  LoadChildren();
}

// The time passed in is absolute, while the state counts from the slide's begin, hence the
// subtraction. The state is told not to recurse because each child object computes its own state
// in the loop below. Children are computed even when this object is not visible.
bool TSlmObject::SetTime(bool recursive, double ms) {
  Props->ComputeAt(false, ms - GetOriginTime(kOriginSlideBegin));
  if (recursive)
    for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->SetTime(true, ms);
  // Both ends belong to the span, with a tolerance for rounding: from 1000 to 3000 the object
  // shows at exactly 1000 and at exactly 3000.
  const bool visible = (ms - GetStartTime()) > -0.00001 && (ms - GetEndTime()) < 0.00001;
  if (visible != VisibleAtTime) StateChanged = 1;
  VisibleAtTime = visible;
  return visible;
}

void TSlmObject::InitDefaults() {}
void TSlmObject::GetContentSize(TFloatPoint& size) { size = TFloatPoint{0, 0}; }
void TSlmObject::SetPressed(bool pressed) { Pressed = pressed; }

TSlmSlideHost* TSlmObject::GetHost() {
  TSlmObject* slide = GetSlide();
  return slide == this ? nullptr : slide->GetHost();
}

TSlmObject* TSlmObject::GetSlide() {
  // The climb ends at an object that overrides GetSlide. An object detached from such a tree
  // asserts here, and so does each method that asks the slide.
  SLM_ASSERT(Parent != nullptr, "Assertion failure");
  return Parent->GetSlide();
}

bool TSlmObject::CanHitWhenFlat() {
  TSlmObject* slide = GetSlide();
  return slide != this && slide->AllowsFlatHit(this);
}

void TSlmObject::Preload(TDeviceDrawer* drawer) {
  if (drawer == nullptr || !drawer->IsReady()) return;
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->Preload(drawer);
}

void TSlmObject::PrepareForTime(TDeviceDrawer* drawer, double ms) {
  if (drawer == nullptr || !drawer->IsReady()) return;
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->PrepareForTime(drawer, ms);
}

void TSlmObject::ReleaseDeviceData(TDeviceDrawer* drawer) {
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->ReleaseDeviceData(drawer);
}

// Searches in reverse drawing order: children are drawn after their parent and in list order, so
// the last child is asked first and the object itself last. A child can be hit outside its
// parent's rectangle. An object refused by the filter gives nil, and the search goes on with
// whatever lies beneath it.
TSlmObject* TSlmObject::FindObjectAt(TFloatPoint& local, TSlmObjectFilterFn filter, void* data, float x, float y) {
  for (int32_t i = GetChildCount() - 1; i >= 0; --i)
    if (TSlmObject* hit = GetChild(i)->FindObjectAt(local, filter, data, x, y)) return hit;
  float lx = 0, ly = 0;
  if (!HitTest(TFloatPoint{x, y}, lx, ly)) return nullptr;
  if (filter != nullptr && !filter(data, this)) return nullptr;
  local = TFloatPoint{lx, ly};
  return this;
}

TSlmObject* TSlmObject::ObjectAt(TFloatPoint& local, bool deep, float x, float y) {
  if (deep) return FindObjectAt(local, nullptr, nullptr, x, y);
  float lx = 0, ly = 0;
  if (!HitTest(TFloatPoint{x, y}, lx, ly)) return nullptr;
  local = TFloatPoint{lx, ly};
  return this;
}

// The whole tree gets its time before anything is placed, since placement reads the values that
// SetTime computes.
void TSlmObject::Update(bool recursive, double ms) {
  SetTime(recursive, ms);
  UpdatePlacement(recursive);
}

// Records the values that FinishPlacement and IsGradeChanged compare with, and clears both flags.
// Calling it before the object was drawn would lose the pending change.
void TSlmObject::CacheState(bool recursive) {
  CachedOpacity = GetOpacity();
  CachedBlur = GetBlur();
  CachedContentRect = ContentRect;
  CachedGradeFraction = GradeFraction();
  ContentChanged = 0;
  StateChanged = 0;
  if (recursive)
    for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->CacheState(true);
}

// --- the slide's answers --------------------------------------------------------------------------

float TSlmObject::GetOpacityScale() {
  TSlmObject* slide = GetSlide();
  return slide == this ? 100 : slide->GetOpacityScale();
}

float TSlmObject::GetPerspectiveFactor() {
  TSlmObject* slide = GetSlide();
  return slide == this ? 1 : slide->GetPerspectiveFactor();
}

void TSlmObject::GetEye(TVec3& eye) {
  TSlmObject* slide = GetSlide();
  if (slide == this) {
    // The default eye stands over the middle, one height in front of the plane on the negative Z
    // side: (960, 540, -1080) for 1920 x 1080.
    eye = TVec3{Size.X / 2, Size.Y / 2, -Size.Y};
    return;
  }
  slide->GetEye(eye);
}

bool TSlmObject::AllowsFlatHit(TSlmObject* object) {
  TSlmObject* slide = GetSlide();
  return slide != this && slide->AllowsFlatHit(object);
}

TRgbColor TSlmObject::ToDisplayColor(TRgbColor colour) {
  TSlmObject* slide = GetSlide();
  return slide == this ? colour : slide->ToDisplayColor(colour);
}

void TSlmObject::CancelTextRequests(const std::u16string& guid) {
  TSlmObject* slide = GetSlide();
  if (slide != this) slide->CancelTextRequests(guid);
}

void TSlmObject::ResolutionInvalidated() {
  TSlmObject* slide = GetSlide();
  if (slide != this) slide->ResolutionInvalidated();
}

void TSlmObject::RequestShadow(TShadow*& slot, const TShadowParams& params, const std::u16string& source,
                               const std::u16string& pictureName) {
  TSlmSlideHost* host = GetHost();
  if (host == nullptr || host->GetAsyncProducer() == nullptr) return;
  TShadowParams named = params;
  named.Source = source;
  std::u16string description;
  BuildShadowName(named, description);
  // The callback writes through this address later, so the slot must be a field that lives as long
  // as the object, not a local variable.
  TShadow** target = &slot;
  AddTextTask(host->GetAsyncProducer(), GetGuidText(), pictureName, true, description,
              [this, target](const std::u16string&, TImage* picture, TShadow* shadow) {
                // The producer's picture is only the shadow's source here.
                slm::Free(picture);
                // A failed request leaves the present shadow in place. The old one is freed only
                // when a replacement has arrived.
                if (shadow == nullptr) return;
                slm::Free(*target);
                *target = shadow;
                ContentChanged = 1;
              });
}

void TSlmObject::UpdateRectangleShadow(TShadow*& slot, const TShadowParams& params) {
  if (slot != nullptr && slot->SameParams(params)) return;
  TSlmSlideHost* host = GetHost();
  if (host == nullptr || host->Accessor == nullptr) return;
  // A shadow already on hand goes on being drawn while its successor is made in the background.
  // The first one is built at once below, so there is something to draw.
  if (slot != nullptr && host->GetAsyncProducer() != nullptr) {
    RequestShadow(slot, params, kNoShadowSource, u"");
    return;
  }
  // A late result of an earlier request would otherwise replace the shadow built here.
  CancelTextRequests(GetGuidText());
  TShadow* shadow = ShadowForRectangle(params, host->Accessor);
  FreeAndNil(slot);
  slot = shadow;
}

void TSlmObject::DrawRectangleShadow(TDeviceDrawer* drawer, TShadow* shadow, float opacity) {
  const TFloatRect& r = shadow->Params.Rect;
  // The side of a square of equal area: a rectangle of 400 x 100 gives 200. The lower bound of 0
  // keeps a reversed rectangle from taking the root of a negative number.
  shadow->ReferenceSize = std::sqrt(std::max(0.0f, (r.Right - r.Left) * (r.Bottom - r.Top)));
  TVec3 v[4];
  GetOutlineVertices(v, 3, 0);
  TAffineFrame3D frame = Frame;
  // The shadow is drawn from corner 0, with the edges to corners 3 and 1 as its sides. Opacities
  // multiply as percentages: 80 with a shadow opacity of 59 gives 47.2.
  frame.Origin = v[0];
  shadow->Draw(drawer, frame, ShadowDisplayColor, opacity * ShadowOpacity / 100, ShadowAngle, ShadowDistance,
               Vec3Delta(v[0], v[3]), Vec3Delta(v[0], v[1]), TFloatPoint{0, 0});
}

bool TSlmObject::ShadowEnabledByDefault() { return false; }
void TSlmObject::ResolutionForced() {}

// --- other operations -----------------------------------------------------------------------------

void TSlmObject::SetShadowEnabled(bool on) {
  if (ShadowEnabled == on) return;
  ShadowEnabled = on;
  ContentChanged = 1;
}

void TSlmObject::SetShadowDistance(float distance) {
  if (ShadowDistance == distance) return;
  ShadowDistance = distance;
  ContentChanged = 1;
}

void TSlmObject::SetShadowAngle(double angle) {
  if (ShadowAngle == angle) return;
  ShadowAngle = angle;
  ContentChanged = 1;
}

std::u16string TSlmObject::GetGuidText() const { return Props ? Props->GUID.ToWide() : std::u16string(); }

// DeltaTime1 delays the start and DeltaTime2 brings the end forward: a slide ending at 5000 with a
// DeltaTime2 of 500 gives 4500.
double TSlmObject::GetStartTime() { return GetOriginTime(kOriginSlideBegin) + (Props ? Props->DeltaTime1 : 0); }
double TSlmObject::GetEndTime() { return GetOriginTime(kOriginSlideEnd) - (Props ? Props->DeltaTime2 : 0); }

int32_t TSlmObject::IndexInParent() const {
  return Parent != nullptr && Parent->Children != nullptr ? Parent->Children->IndexOf(this) : -1;
}

// Reads the settings again for the objects that already exist. It does not match the children to
// the states as Reload does, so added or removed states go unnoticed.
void TSlmObject::LoadTree(bool recursive) {
  Load(Props, true);
  if (recursive)
    for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->LoadTree(true);
}

// Writes four world points, starting at Origin2D and going along x, then y, then back. The
// argument lastIndex is the highest index of the caller's array and must be at least 3.
void TSlmObject::GetOutlineVertices(TVec3* points, int32_t lastIndex, float margin) {
  SLM_ASSERT(lastIndex >= 3 && lastIndex < 2147483647, "Assertion failure");
  const TFloatPoint corners[4] = {Origin2D,
                                  {Origin2D.X + Size.X, Origin2D.Y},
                                  {Origin2D.X + Size.X, Origin2D.Y + Size.Y},
                                  {Origin2D.X, Origin2D.Y + Size.Y}};
  const float sx[4] = {-1, 1, 1, -1};
  const float sy[4] = {-1, -1, 1, 1};
  // The margin is applied along axes of length 1, so it is measured in world units whatever the
  // object's scale: a margin of 5 moves corner 0 by -5 along each axis.
  const TVec3 ux = NormalizedAxis(Frame.Axis1);
  const TVec3 uy = NormalizedAxis(Frame.Axis2);
  for (int i = 0; i < 4; ++i) {
    TVec3 v = AffineFrame3DToWorld(Frame, TVec3{corners[i].X, corners[i].Y, 0});
    if (margin != 0) v = Vec3Combine3(v, ux, uy, 1, sx[i] * margin, sy[i] * margin);
    points[i] = v;
  }
}

void TSlmObject::GetProjectedOutline(TFloatPoint* points, int32_t lastIndex, float margin) {
  TVec3 vertices[4];
  GetOutlineVertices(vertices, lastIndex, margin);
  TVec3 eye;
  GetEye(eye);
  for (int i = 0; i < 4; ++i) points[i] = ProjectToScreenPlane(vertices[i], eye);
}

TVec3 TSlmObject::WorldToObject(const TVec3& world) {
  SLM_ASSERT(PosMode <= kModePercent, "Assertion failure");
  TAffineFrame3D frame;
  GetParentFrame(frame);
  TVec3 p = AffineFrame3DToLocal(frame, world);
  // Undoes the percent step of PlaceFrame: 400 in a container 800 wide gives 400 / 400 * 100 =
  // 100. An empty container has no percentages, so the result is zero.
  if (PosMode == kModePercent) {
    const TFloatPoint c = GetContainerSize();
    if (c.X == 0 || c.Y == 0) return TVec3{0, 0, 0};
    p = TVec3{p.X / (c.X / 2) * 100, p.Y / (c.Y / 2) * 100, p.Z / (c.Y / 2) * 100};
  }
  return p;
}

float TSlmObject::ObjectDepthPercent(const TVec3& point, float dz) {
  const TFloatPoint c = GetContainerSize();
  if (PosMode != kModePercent || c.X == 0 || c.Y == 0) return 0;
  TAffineFrame3D frame;
  GetParentFrame(frame);
  const TVec3 local = AffineFrame3DToLocal(frame, TVec3{point.X, point.Y, point.Z + dz * GetPerspectiveFactor()});
  // The reverse of the depth step in PlaceFrame: a local depth of 300 in a container 600 high
  // gives 100.
  return local.Z * 200 / c.Y;
}

bool TSlmObject::ScreenToObjectPlane(const TFloatPoint& screen, TSlmObject* object, TVec3& world, const TVec3& eye) {
  if (object == nullptr || eye.Z == 0) return false;
  TAffineFrame3D plane;
  object->GetParentFrame(plane);
  // The plane has the parent's directions but runs through the object's own origin, so the
  // object's own rotation does not tilt it.
  plane.Origin = object->Frame.Origin;
  world = IntersectScreenRay(screen, plane, eye);
  return true;
}

float TSlmObject::KeyFrameFieldValue(const TSlmKeyFrame* keyFrame, int32_t field) {
  float value = 0;
  // The return value can be ignored, because a group the keyframe does not animate, or a nil
  // keyframe, yields the field's default.
  TryKeyFrameFieldValue(keyFrame, field, value);
  return value;
}

bool TSlmObject::HasFinitePlacement() const {
  return IsFiniteVec3(Frame.Origin) && IsFiniteVec3(Frame.Axis1) && IsFiniteVec3(Frame.Axis2) &&
         IsFiniteVec3(Frame.Axis3) && IsFiniteFloatPoint(Origin2D);
}

bool TSlmObject::IsFacingVisible() {
  // Infinite or NaN coordinates would make the side test meaningless, so such an object counts as
  // not visible.
  if (!HasFinitePlacement()) return false;
  TVec3 eye;
  GetEye(eye);
  const TVec3 o = Frame.Origin;
  const TVec3 a = Vec3Delta(o, AddVec3(o, Frame.Axis1));
  const TVec3 b = Vec3Delta(o, AddVec3(o, Frame.Axis2));
  const TVec3 n = CrossVec3(a, b);
  const TVec3 e = Vec3Delta(o, eye);
  const float v = n.X * e.X + n.Y * e.Y + n.Z * e.Z;
  // The sign tells which side faces the eye. An unturned object has its normal along positive Z
  // and the default eye at negative Z, so the product is negative and HideFront decides. Seen
  // exactly edge-on, the product is 0 and HideBack decides.
  return v < 0 ? !HideFront : !HideBack;
}

double TSlmObject::GradeFraction() const {
  if (Props == nullptr) return 0;
  const TGroupCursor& c = Props->Cursors[kGroupColor];
  // Last stays -1 while no keyframe animates the colour group; the fraction has no meaning then.
  return c.Last >= 0 ? c.Fraction : 0;
}

bool TSlmObject::IsGradeChanged() const {
  if (Props == nullptr) return false;
  const TGroupCursor& c = Props->Cursors[kGroupColor];
  const int32_t count = static_cast<int32_t>(Props->KeyFrames.size());
  // With no keyframes the default cursor points at index 0, which does not exist, so the range
  // test comes before the list is read. With both ends on the same keyframe there is no blend, and
  // the fraction changes nothing.
  if (c.Left < 0 || c.Left >= count || c.Right < 0 || c.Right >= count || c.Left == c.Right) return false;
  if (Props->KeyFrames[c.Left]->Filters == nullptr && Props->KeyFrames[c.Right]->Filters == nullptr) return false;
  return GradeFraction() != CachedGradeFraction;
}

// Brings the wrappers in line with the keyframes, then fills the tables of the two keyframes
// around the current time and hands both to the drawer with the mix between them. Wrappers are
// kept by keyframe index. The record is reset first, so each early return means drawing without a
// grade.
void TSlmObject::PrepareColorGrades(TDeviceDrawer* drawer, TColorGradeRecord& record) {
  record = TColorGradeRecord();
  if (Props == nullptr) return;
  TBitmap* lookup = GetContentBitmap();
  const TGroupCursor& cursor = Props->Cursors[kGroupColor];
  const bool active = cursor.Last >= 0;
  const int32_t count = static_cast<int32_t>(Props->KeyFrames.size());
  auto wrapperAt = [this](int32_t i) {
    return i < ColorGrades->Count() ? static_cast<TColorGradeWrapper*>(ColorGrades->GetItem(i)) : nullptr;
  };
  auto setWrapper = [this, &wrapperAt](int32_t i, TObjectFilter* chain) {
    if (TColorGradeWrapper* w = wrapperAt(i)) {
      w->SetChain(chain);
      return;
    }
    if (ColorGrades->Count() <= i) ColorGrades->SetCount(i + 1);
    ColorGrades->SetItem(i, New<TColorGradeWrapper>(chain));
  };
  for (int32_t i = 0; i < count; ++i) {
    TObjectFilter* chain = Props->KeyFrames[i]->Filters;
    if (chain != nullptr || lookup != nullptr) setWrapper(i, active ? chain : nullptr);
  }
  const int32_t a = cursor.Left, b = cursor.Right;
  if (a < 0 || a >= count || b < 0 || b >= count || !(active || lookup != nullptr)) return;
  TObjectFilter* chainA = active ? Props->KeyFrames[a]->Filters : nullptr;
  TObjectFilter* chainB = active ? Props->KeyFrames[b]->Filters : nullptr;
  // A content bitmap always needs the mixing table. Without one the stronger of the two chains
  // decides, and a level below 2 needs no table at all. Both tables get the same mode, so they can
  // be blended.
  int32_t mode = 3;
  if (lookup == nullptr) {
    mode = std::max(chainA ? ChainLevel(chainA) : 0, chainB ? ChainLevel(chainB) : 0);
    if (mode < 2) return;
  }
  // A keyframe without a chain grades with the identity, so the blend runs from or to no change.
  if (wrapperAt(a) == nullptr) setWrapper(a, chainA);
  if (wrapperAt(b) == nullptr) setWrapper(b, chainB);
  wrapperAt(a)->PrepareGrade(drawer, mode, lookup);
  wrapperAt(b)->PrepareGrade(drawer, mode, lookup);
  record.Table1 = wrapperAt(a)->Texture;
  record.Table2 = wrapperAt(b)->Texture;
  record.Mix = static_cast<float>(GradeFraction());
  // Both textures are needed: if either could not be created the mode is 0, whatever the chains
  // ask for.
  record.Mode = record.Table1 && record.Table2 ? (mode == 3 ? 1 : 2) : 0;
}

// --- resolution pass ------------------------------------------------------------------------------

void TSlmObject::CollectKeyFrameTimes(std::vector<TSlmKeyFrame*>& list) {
  if (Props != nullptr) {
    for (TSlmKeyFrame* k : Props->KeyFrames) {
      // Times are compared exactly, and the first keyframe met stands for its time. Keyframes at
      // 1000 and 2000 here and at 2000 and 3000 in a child give three entries, in tree order and
      // not sorted by time.
      const bool seen = std::any_of(list.begin(), list.end(), [k](TSlmKeyFrame* o) { return o->Time == k->Time; });
      if (!seen) list.push_back(k);
    }
  }
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->CollectKeyFrameTimes(list);
}

void TSlmObject::ResetResolution(bool recursive) {
  ExtentX = ExtentY = 0;
  // Until FinishResolution this field holds the smallest corner Z met so far. The large start
  // value lets the first corner replace it.
  Magnification = 1000000;
  if (recursive)
    for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->ResetResolution(true);
}

void TSlmObject::AccumulateResolution(bool recursive) {
  TVec3 v[4];
  GetOutlineVertices(v, 3, 0);
  // Measures the frame as it stands, so the placement must be up to date for the time being
  // measured. The extents keep the largest value over several calls: an edge of 300 at a frame
  // zoom of 200 counts as 600.
  const double s = GetFrameZoom();
  ExtentX = std::max(ExtentX, s * std::max(Vec3Distance(v[0], v[1]), Vec3Distance(v[2], v[3])) * 0.01);
  ExtentY = std::max(ExtentY, s * std::max(Vec3Distance(v[0], v[3]), Vec3Distance(v[1], v[2])) * 0.01);
  for (const TVec3& p : v) Magnification = std::min(Magnification, static_cast<double>(p.Z));
  if (recursive)
    for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->AccumulateResolution(true);
}

void TSlmObject::FinishResolution(bool detect, bool force) {
  TVec3 eye;
  GetEye(eye);
  const double e = eye.Z;
  // Turns the smallest Z into the enlargement seen from the eye. With the eye at -1080, a corner
  // at -540 gives 1 / (1 - 0.5) = 2, and one at 0 gives 1. A corner at or behind the eye has no
  // usable projection and counts as 1. The field is overwritten, so a new pass must begin with
  // ResetResolution.
  Magnification = Magnification > e && e != 0 ? 1 / (1 - Magnification / e) : 1;
  const float w = static_cast<float>(ExtentX * Magnification);
  const float h = static_cast<float>(ExtentY * Magnification);
  // A size that differs from the last pass forces this object, and the raised flag is passed on
  // below, so the entire subtree is forced with it.
  if (detect && !force) {
    force = std::fabs(w - MaxDisplayWidth) > 0.000001 || std::fabs(h - MaxDisplayHeight) > 0.000001;
  }
  MaxDisplayWidth = w;
  MaxDisplayHeight = h;
  if (force) ResolutionForced();
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->FinishResolution(detect, force);
}

}  // namespace slm
