/*
 * Turns a box's document keys into a filled rectangle on the drawer, with an optional shadow
 * behind it. Load reads the keys and works out the display colours once, while DrawContent and
 * Preload rebuild BoxParams from those fields and the current opacity. UpdateBoxShadow takes its
 * gradient kind from BoxParams, so GetBoxParams has to run before it.
 */
#include "slide/objects/kvSlmBox.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvByteStringLists.h"
#include "slide/generated/ShadowGenerator2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/generated/kvSlmTextThread.h"

namespace slm {

namespace {

// The order must match kFillSolid to kFillTRBLGradient, because the index of the word found is
// cast straight to FillMode.
const std::vector<std::u16string> kFillWords = {u"Solid", u"HGradient", u"VGradient", u"TLBRGradient",
                                                u"TRBLGradient"};

// Clamps before the cast to a byte: 300 becomes 255 and -5 becomes 0, where a bare cast would wrap
// them to 44 and 251.
uint8_t ReadAlpha(TSlmObjectProps* state, const char16_t* key) {
  return static_cast<uint8_t>(std::clamp(ReadInteger(state->FindObjectKey(key), 255), 0, 255));
}

TRgbColor ReadColor(TSlmObjectProps* state, const char16_t* key) {
  TRgbColor colour;
  IniItemToColorBytes(state->FindObjectKey(key), 0xFF000000, colour);
  return colour;
}

TVec3 Sub(const TVec3& a, const TVec3& b) { return TVec3{a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }

}  // namespace

TFloatPoint ReadObjectSize(TSlmObjectProps* state) {
  TCommaList list;
  list.Split(GetRawValue(state->FindObjectKey(u"Size")));
  return TFloatPoint{static_cast<float>(std::max(list.GetInt(0, 0), 0)),
                     static_cast<float>(std::max(list.GetInt(1, 0), 0))};
}

void TSlmBox::Dispose() {
  FreeAndNil(ShadowObject);
  TSlmObject::Dispose();
}

void TSlmBox::Load(TSlmObjectProps* state, bool existed) {
  Size = ReadObjectSize(state);
  IsSplitter = state->Kind == kKindSplitter;
  FillMode = static_cast<uint8_t>(ValueIndex(state->FindObjectKey(u"FillMode"), kFillWords, true, kFillSolid));
  Color1 = ReadColor(state, u"Color1");
  Color2 = ReadColor(state, u"Color2");
  Alpha1 = ReadAlpha(state, u"Alpha1");
  Alpha2 = ReadAlpha(state, u"Alpha2");
  Antialiased = ReadInteger(state->FindObjectKey(u"Antialiased"), 0) != 0;
  DisplayColor1 = Alpha1 != 0 ? ToDisplayColor(Color1) : Color1;
  if (Alpha2 == 0) {
    DisplayColor2 = Color2;
  } else if (FillMode == kFillSolid || Color2 == Color1) {
    DisplayColor2 = DisplayColor1;
  } else {
    DisplayColor2 = ToDisplayColor(Color2);
  }
  TSlmObject::Load(state, existed);
}

bool TSlmBox::IsInvisible() {
  if (GetOpacity() <= 0.00196f) return true;
  // A gradient with one transparent end still shows, so both alphas must be 0 to hide it; a solid
  // fill depends on Alpha1 alone.
  return FillMode == kFillSolid ? Alpha1 == 0 : Alpha1 == 0 && Alpha2 == 0;
}

void TSlmBox::GetBoxParams(TBoxDrawParams& params) {
  params = TBoxDrawParams();
  params.Opacity = GetOpacity();
  params.Color1 = RGB24ToColor32(Alpha1, DisplayColor1);
  params.Color2 = RGB24ToColor32(Alpha2, DisplayColor2);
  const uint8_t smooth = Antialiased ? 1 : 0;
  params.AntialiasLeft = params.AntialiasTop = params.AntialiasRight = params.AntialiasBottom = smooth;
  switch (FillMode) {
    case kFillSolid:
      params.FillKind = 8;
      // Both ends get the first colour, so Color2 and Alpha2 from the document don't reach the
      // record of a solid box.
      params.Color2 = params.Color1;
      break;
    case kFillHGradient: params.FillKind = 6; break;
    case kFillVGradient: params.FillKind = 5; break;
    case kFillTLBRGradient: params.FillKind = 0; break;
    case kFillTRBLGradient: params.FillKind = 1; break;
    default: SLM_ASSERT(false, "Assertion failure");
  }
}

void TSlmBox::UpdateBoxShadow() {
  // Leaves an existing ShadowObject in place; DrawContent's own ShadowEnabled test is what keeps a
  // leftover shadow off the screen.
  if (!ShadowEnabled || !(Size.X > 0) || !(Size.Y > 0)) return;
  TShadowParams p;
  p.StartAlpha = Alpha1;
  p.EndAlpha = Alpha2;
  p.GradientKind = BoxParams.FillKind;
  p.Rect = TFloatRect{0, 0, Size.X, Size.Y};
  p.MipLevel = 0;
  p.FillAlpha = 255;
  p.Size = static_cast<float>(ShadowSize);
  p.SpreadIndex = ShadowSpreadIndex;
  p.Is3D = Shadow3D ? 1 : 0;
  UpdateRectangleShadow(ShadowObject, p);
}

void TSlmBox::DrawContent(TDeviceDrawer* drawer) {
  if (IsSplitter || IsInvisible()) return;
  TVec3 v[4];
  GetOutlineVertices(v, 3, 0);
  // Corner 0 and the edges to its neighbours 1 and 3 span the whole rectangle, so corner 2 isn't
  // needed.
  const TVec3 edgeX = Sub(v[1], v[0]);
  const TVec3 edgeY = Sub(v[3], v[0]);
  GetBoxParams(BoxParams);
  UpdateBoxShadow();
  // Drawn before the box so that the box covers it.
  if (ShadowEnabled && ShadowObject != nullptr) DrawRectangleShadow(drawer, ShadowObject, GetOpacity());
  drawer->DrawBox(v[0], TFloatPoint{0, 0}, edgeX, edgeY, BoxParams);
}

// There is no visibility test here, unlike in DrawContent, so a box that is still fully
// transparent gets its shadow made ahead of time.
void TSlmBox::Preload(TDeviceDrawer* drawer) {
  GetBoxParams(BoxParams);
  UpdateBoxShadow();
  if (ShadowObject != nullptr && drawer != nullptr && drawer->IsReady()) ShadowObject->Preload(drawer);
  TSlmObject::Preload(drawer);
}

void TSlmBox::ReleaseDeviceData(TDeviceDrawer* drawer) {
  if (ShadowObject != nullptr) ShadowObject->ReleaseDeviceData(drawer);
  TSlmObject::ReleaseDeviceData(drawer);
}

}  // namespace slm
