/*
 * Loads a picture through the host's file accessor, works out its visible part, border and outer
 * size, and draws it with a shadow, colour grading and optional sprite animation. Setters that
 * change which picture is wanted drop the current one, and LoadContent fetches the next during
 * placement or preload. Geometry changes go through UpdateContentRect, which needs a loaded
 * picture. Placement also refreshes the shadow and the mip level that drawing and preloading use.
 * ShadowStale carries the news of a replaced picture to UpdateShadowParams.
 */
#include "slide/objects/kvSlmImage.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/generated/kvSlmTextThread.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {

namespace {

// The index found is stored as Filtering, so the order has to agree with the filtering constants.
const std::vector<std::u16string> kFilteringWords = {u"Nearest", u"Bilinear", u"Default"};

TFloatRect ScaledRect(const TFloatRect& r, double k) {
  return TFloatRect{static_cast<float>(r.Left * k), static_cast<float>(r.Top * k), static_cast<float>(r.Right * k),
                    static_cast<float>(r.Bottom * k)};
}

}  // namespace

constexpr float kMaxBorderPercent = 1000;

void ReadBorderKeys(TSlmObjectProps* state, TBorderParams& border) {
  border = TBorderParams();
  border.BorderEnabled = ReadInteger(state->FindObjectKey(u"EnableBorder"), 0) != 0;
  border.CropEnabled = ReadInteger(state->FindObjectKey(u"EnableCrop"), 0) != 0;
  border.AspectEnabled = ReadInteger(state->FindObjectKey(u"EnableAspect"), 0) != 0;
  // A percentage of the visible height: below 0 there is no border, and a damaged file's huge value
  // must not carry the object's size past any number.
  border.BorderWidth = std::clamp(DocumentSingle(ReadFloat(state->FindObjectKey(u"BorderWidth"), 1.5), 1.5f), 0.0f,
                                  kMaxBorderPercent);
  // The alpha is the top byte, so the default is opaque white. UpdateShadowParams later uses the
  // same byte as the shadow's fill alpha.
  border.BorderColor = IniItemToColor(state->FindObjectKey(u"BorderColor"), 0xFFFFFFFF);
  IniItemToFloatRect(state->FindObjectKey(u"CropRect"), TFloatRect{0, 0, 0, 0}, border.Crop);
  border.Aspect = DocumentSingle(ReadFloat(state->FindObjectKey(u"Aspect"), 0), 0);
}

void TSlmImage::Dispose() {
  FreeAndNil(Picture);
  FreeAndNil(OldPicture);
  FreeAndNil(ShadowObject);
  FreeAndNil(LutBitmap);
  TSlmObject::Dispose();
}

bool TSlmImage::IsChanged() {
  if (TSlmObject::IsChanged()) return true;
  // While time moves within one sprite frame this reports no change. CurrentFrame is the frame
  // last cached or drawn.
  return IsAnimated() && CurrentSpriteFrame() != CurrentFrame;
}

void TSlmImage::InitDefaults() {
  Antialiased = true;
  Filtering = kFilteringDefault;
  Border = TBorderParams();
  Animation = TImageAnimationParams();
  MipLodBias = -0.5f;
  ImageIndex = kNoImageIndex;
  // A value of 0 or below sets no limit on the mip level; Preload stores the level it prepares
  // here.
  MinMipLevel = -1;
}

// Going through the setters means that a value equal to the current one neither drops the picture
// nor flags a content change.
void TSlmImage::LoadImageKeys(TSlmObjectProps* state) {
  SetAntialiased(ReadInteger(state->FindObjectKey(u"Antialiased"), 1) != 0);
  SetFiltering(static_cast<uint8_t>(ValueIndex(state->FindObjectKey(u"Filtering"), kFilteringWords, true,
                                               kFilteringDefault)));
  SetMipLodBias(DocumentSingle(ReadFloat(state->FindObjectKey(u"MipLodBias"), 0), 0));
  EffectBufferIndex = static_cast<uint8_t>(std::clamp(ReadInteger(state->FindObjectKey(u"ReplaceWithEffectBuffer"), 0), 0, 255));
  TBorderParams border;
  ReadBorderKeys(state, border);
  SetBorder(border);
  TImageAnimationParams animation;
  animation.Enabled = ReadInteger(state->FindObjectKey(u"AnimEnable"), 0) != 0;
  animation.Columns = ReadInteger(state->FindObjectKey(u"AnimColumns"), 1);
  animation.Rows = ReadInteger(state->FindObjectKey(u"AnimRows"), 1);
  animation.RepeatCount = ReadInteger(state->FindObjectKey(u"AnimRepCount"), 0);
  animation.Offset = ReadFloat(state->FindObjectKey(u"AnimOffset"), 0);
  animation.FrameCount = ReadInteger(state->FindObjectKey(u"AnimCount"), 0);
  ParseFrameIntervals(GetValue(state->FindObjectKey(u"AnimInterval")), animation);
  SetAnimation(animation);
  ImageIndex = ReadInteger(state->FindObjectKey(u"ImageIndex"), kNoImageIndex);
  SetImageName(GetValue(state->FindObjectKey(u"ImageName")));
  SetRestoreAlpha(ReadInteger(state->FindObjectKey(u"RestoreAlpha"), 0) != 0);
  // The border colour as the display shows it, its alpha kept.
  const TRgbColor display = ToDisplayColor(Color32ToRGB24(Border.BorderColor));
  BorderDisplayColor = RGB24ToColor32(static_cast<uint8_t>(Border.BorderColor >> 24), display);
}

void TSlmImage::Load(TSlmObjectProps* state, bool existed) {
  LoadImageKeys(state);
  TSlmObject::Load(state, existed);
}

// --- setters ----------------------------------------------------------------------------------------

void TSlmImage::SetAntialiased(bool on) {
  if (Antialiased == on) return;
  Antialiased = on;
  ContentChanged = 1;
}

void TSlmImage::SetFiltering(uint8_t filtering) {
  if (Filtering == filtering) return;
  Filtering = filtering;
  ContentChanged = 1;
}

void TSlmImage::SetMipLodBias(float bias) {
  if (MipLodBias == bias) return;
  MipLodBias = bias;
  ContentChanged = 1;
}

// A border or crop changes the geometry and not the pixels, so the loaded picture stays and only
// the rectangles are worked out again.
void TSlmImage::SetBorder(const TBorderParams& border) {
  if (SameBorderParams(Border, border)) return;
  Border = border;
  ContentChanged = 1;
  UpdateContentRect();
}

void TSlmImage::SetAnimation(const TImageAnimationParams& given) {
  TImageAnimationParams animation = given;
  // Capped before the comparison because the stored grid is already capped; comparing raw values
  // would report a change every time an oversized grid is read again.
  CapAnimationGrid(animation);
  if (SameAnimationParams(Animation, animation)) return;
  // Switching the atlas on or off loads the picture again (a GIF becomes one atlas or one frame).
  if (Animation.Enabled != animation.Enabled && Picture != nullptr) DropPicture();
  Animation = animation;
  ContentChanged = 1;
  // Has no effect when the picture was just dropped; LoadContent calls it again once the new one
  // is there.
  UpdateContentRect();
}

void TSlmImage::SetImageName(const std::u16string& name) {
  if (ImageName == name) return;
  ImageName = name;
  DropPicture();
  ContentChanged = 1;
}

void TSlmImage::SetRestoreAlpha(bool on) {
  if (RestoreAlpha == on) return;
  RestoreAlpha = on;
  DropPicture();
  ContentChanged = 1;
}

// Moves the picture to OldPicture, where it lives until LoadContent has asked for the next one. A
// picture parked earlier is freed first, so at most one is kept.
void TSlmImage::DropPicture() {
  if (Picture == nullptr) return;
  FreeAndNil(OldPicture);
  OldPicture = Picture;
  Picture = nullptr;
}

// --- content ----------------------------------------------------------------------------------------

bool TSlmImage::IsAnimated() const { return Animation.Enabled && AnimationCellCount(Animation) > 1; }

TFileAccessor* TSlmImage::Accessor() {
  TSlmSlideHost* host = GetHost();
  return host ? host->Accessor : nullptr;
}

std::u16string TSlmImage::PictureName() {
  // An effect buffer is named by its index and the screen size: index 2 on a 1920 x 1080 screen of
  // an effect slide gives "SlideEffectBuffer2, 1920, 1080". As a side effect, ImageName is
  // overwritten with the size part.
  if (EffectBufferIndex != 0) {
    TSlmSlideHost* host = GetHost();
    const int32_t w = host ? host->ScreenWidth : 0, h = host ? host->ScreenHeight : 0;
    ImageName = IntToStrW(w) + u", " + IntToStrW(h);
    auto* slide = dynamic_cast<TSlmSlide*>(GetSlide());
    // The slide's own buffer is named only for an effect slide without AlwaysUpdate; other slides,
    // or no slide at all, give the resource name.
    const bool resource = slide == nullptr || slide->AlwaysUpdate || !slide->IsEffectSlide;
    return (resource ? u"EffectResource" : u"SlideEffectBuffer") + IntToStrW(EffectBufferIndex) + u", " + ImageName;
  }
  // The prefix and the suffix below can both apply, as in "Mask: a.gif|framesatlas".
  std::u16string name = RestoreAlpha ? u"Mask: " + ImageName : ImageName;
  // The comparison is exact: ".GIF" stays one picture.
  if (Animation.Enabled && name.size() >= 4 && name.compare(name.size() - 4, 4, u".gif") == 0)
    name += u"|framesatlas";
  return name;
}

void TSlmImage::LoadContent() {
  // Makes repeated calls cheap. A load that gave no picture leaves the field null, so the next
  // call tries again.
  if (Picture != nullptr) return;
  TFileAccessor* accessor = Accessor();
  if (accessor == nullptr) return;
  Picture = accessor->LoadImage(PictureName());
  if (Props != nullptr && Picture != nullptr) Props->UpdateOffsetFactors(Picture->Width(), Picture->Height());
  FreeAndNil(OldPicture);
  // The lookup was built from the previous picture's colour profile and goes with it; an effect
  // buffer gets none in its place.
  FreeAndNil(LutBitmap);
  if (Picture != nullptr) {
    PictureWidth = Picture->Width();
    PictureHeight = Picture->Height();
    Size = TFloatPoint{static_cast<float>(PictureWidth), static_cast<float>(PictureHeight)};
    if (EffectBufferIndex == 0) BuildLutBitmap();
  }
  UpdateContentRect();
  // Two pictures can have equal shadow parameters, so this flag is what forces a new shadow after
  // a change of picture.
  ShadowStale = true;
}

// Bakes the conversion from the source profile to the display into a bitmap: it is filled with the
// identity table, then run through the transform like a picture. Returns null without a host, with
// colour management off, or when the transform or the bitmap can't be made, and callers must
// accept that.
TSysBitmap* CreateDisplayLookup(TSlmSlideHost* host, TColorProfile* source) {
  if (host == nullptr || !host->ColorManagement) return nullptr;
  auto transform = TRef<TColorTransform>::Adopt(CreateColorTransform(source, host->DisplayProfile));
  if (!transform) return nullptr;
  auto lookup = TRef<TSysBitmap>::Adopt(CreateSysBitmap(32, 1024, FormatR8G8B8));
  if (!lookup) return nullptr;
  FillIdentityLookup(lookup.Get());
  transform->Transform(lookup.Get());
  // Gives the reference to the caller, who must free the bitmap; on the earlier returns TRef
  // releases what was made.
  return lookup.Detach();
}

void TSlmImage::BuildLutBitmap() {
  if (Picture == nullptr) return;
  // Overwrites the field without freeing it, so LoadContent has to clear LutBitmap first.
  LutBitmap = CreateDisplayLookup(GetHost(), Picture->Store() ? Picture->Store()->ColorProfile() : nullptr);
}

void TSlmImage::UpdateContentRect() {
  if (Picture == nullptr) return;
  const float w = static_cast<float>(PictureWidth), h = static_cast<float>(PictureHeight);
  // An animated object is as large as one cell while ContentRect spans the whole atlas: 400 x 200
  // with 4 columns and 2 rows gives a Size of 100 x 100. Border and crop are ignored.
  if (IsAnimated()) {
    Size = TFloatPoint{w / std::max(1, Animation.Columns), h / std::max(1, Animation.Rows)};
    OuterSize = Size;
    BorderSize = TFloatPoint{0, 0};
    ContentRect = TFloatRect{0, 0, w, h};
    BaseContentRect = ContentRect;
    return;
  }
  // Zoom and pan are neutralised in a copy, so the rectangles here don't depend on them and Border
  // keeps its own values.
  TBorderParams border = Border;
  border.Zoom = 100;
  border.PanX = border.PanY = 0;
  float b = 0;
  TFloatRect visible;
  ComputeFramePlacement(border, TPoint{PictureWidth, PictureHeight}, b, visible, 1);
  ContentRect = visible;
  // The border lies on both sides of the visible part: 300 x 200 with b = 10 gives 320 x 220.
  OuterSize = TFloatPoint{FloatRectWidth(visible) + 2 * b, visible.Bottom - visible.Top + 2 * b};
  Size = OuterSize;
  BorderSize = TFloatPoint{b, b};
  BaseContentRect = visible;
}

void TSlmImage::GetContentSize(TFloatPoint& size) {
  // PictureWidth and PictureHeight keep their last values after DropPicture, so the test has to be
  // on Picture.
  size = Picture ? TFloatPoint{static_cast<float>(PictureWidth), static_cast<float>(PictureHeight)} : TFloatPoint{0, 0};
}

TBitmap* TSlmImage::GetContentBitmap() { return LutBitmap; }

float TSlmImage::GetContentOpacity() { return GetOpacity(); }

// --- placement --------------------------------------------------------------------------------------

int32_t TSlmImage::MipLevelFor(const TFloatPoint& contentSize) {
  // Level 0 is also the answer while the display size is unknown, and an atlas stays at it.
  if (IsAnimated() || !(MaxDisplayWidth > 0) || !(MaxDisplayHeight > 0)) return 0;
  TSlmSlideHost* host = GetHost();
  const double scale = host ? host->DetailScale : 1.0;
  const double w = std::max(1.0, std::nearbyint(scale * MaxDisplayWidth));
  const double h = std::max(1.0, std::nearbyint(scale * MaxDisplayHeight));
  const int32_t cw = static_cast<int32_t>(contentSize.X), ch = static_cast<int32_t>(contentSize.Y);
  // Sizes beyond the int32_t range, infinity included, must stop here, because casting them is
  // undefined behaviour.
  if (!(w < 2147483647.0 && h < 2147483647.0) || cw <= 0 || ch <= 0) return 0;
  return MipLevelForSize(TPoint{cw, ch}, static_cast<int32_t>(w), static_cast<int32_t>(h));
}

bool TSlmImage::UpdatePlacement(bool recursive) {
  LoadContent();
  UpdateShadowParams();
  const bool changed = TSlmObject::UpdatePlacement(recursive);
  // Measured on the visible part without its border, unlike TSlmButton, which passes its Size.
  MipLevel = MipLevelFor(TFloatPoint{FloatRectWidth(ContentRect), ContentRect.Bottom - ContentRect.Top});
  // Keeps a placement from choosing a finer level than the one Preload prepared; a coarser one is
  // still allowed.
  if (MinMipLevel > 0) MipLevel = std::max(MipLevel, MinMipLevel);
  return changed;
}

int32_t TSlmImage::CurrentSpriteFrame() const {
  if (!IsAnimated()) return 0;
  const double now = Props ? Props->CurrentTime : 0;
  // Times before the offset count as 0: with an offset of 500 and a current time of 300 the
  // animation stands at its start.
  return SpriteFrameAt(Animation, std::max(0.0, now - Animation.Offset));
}

void TSlmImage::CacheState(bool recursive) {
  // Records the frame so that IsChanged reports only a later switch to another one.
  CurrentFrame = CurrentSpriteFrame();
  TSlmObject::CacheState(recursive);
}

// --- shadow -----------------------------------------------------------------------------------------

double TSlmImage::ShadowSizeFactor() {
  // Each level halves both sides and so quarters the area: 800 x 800 at level 1 gives sqrt(0.25 *
  // 640000) / 400 = 1. Multiplying by the double k first also keeps the area out of integer
  // overflow.
  const double k = std::ldexp(1.0, -2 * std::clamp(MipLevel, 0, 30));
  return std::sqrt(k * PictureWidth * PictureHeight) / 400;
}

// The side of a square of equal area: 100 x 400 and 200 x 200 both give 200.
float TSlmImage::ShadowReferenceSize() { return std::sqrt(Size.X * Size.Y); }

void TSlmImage::UpdateShadowParams() {
  // An existing shadow is kept on this path, and ShadowStale keeps its value for a later call.
  if (!ShadowEnabled || Picture == nullptr || !(Size.X > 0) || !(Size.Y > 0)) return;
  TShadowParams p;
  p.StartAlpha = p.EndAlpha = 255;
  // The kind TSlmBox uses for a solid fill, with both alphas equal to match.
  p.GradientKind = 8;
  p.MipLevel = MipLevel;
  p.AnimatedSource = IsAnimated() ? 1 : 0;
  p.Size = static_cast<float>(ShadowSize);
  p.SpreadIndex = ShadowSpreadIndex;
  p.Is3D = Shadow3D ? 1 : 0;
  const int32_t mip = std::clamp(MipLevel, 0, 30);
  // Atlases and generated faces use the rectangle of one cell at the current mip level and ignore
  // border and crop. The shift and the division are on integers: a 300 x 101 button face at level
  // 1 gives 150 x 50.
  if (IsAnimated() || HasGeneratedPicture()) {
    const int32_t columns = std::max(1, IsAnimated() ? Animation.Columns : 1);
    const int32_t rows = std::max(1, IsAnimated() ? Animation.Rows : 1);
    p.Rect = TFloatRect{0, 0, static_cast<float>((PictureWidth >> mip) / columns),
                        static_cast<float>((PictureHeight >> mip) / rows)};
    p.FillAlpha = 255;
  } else {
    const double k = std::ldexp(1.0, -mip);
    // The other pictures pass the visible part and the border separately, both scaled to the mip
    // level: a border of 10 at level 2 becomes a margin of 2.5.
    p.Rect = ScaledRect(BaseContentRect, k);
    p.MarginX = static_cast<float>(BorderSize.X * k);
    p.MarginY = static_cast<float>(BorderSize.Y * k);
    p.FillAlpha = static_cast<int32_t>(Border.BorderColor >> 24);
  }
  Shadow = p;
  TSlmSlideHost* host = GetHost();
  TFileAccessor* accessor = Accessor();
  if (ShadowObject != nullptr && ShadowObject->SameParams(p) && !ShadowStale) {
    // The shadow is reused when the parameters match and the picture is the same; copying Is3D
    // makes the kept object follow the current setting.
    ShadowObject->Params.Is3D = p.Is3D;
  } else if (ShadowObject == nullptr || host == nullptr || host->GetAsyncProducer() == nullptr ||
             HasGeneratedPicture()) {
    // This branch makes the shadow at once: there is none to show in the meantime, no background
    // producer, or the picture is a generated face. Requests under this object's id are cancelled
    // first, as their result is no longer wanted.
    CancelTextRequests(GetGuidText());
    // Returns before ShadowStale is cleared, so a rebuild that was due stays due.
    if (accessor == nullptr) return;
    // Made before the old shadow is freed, so an exception here leaves ShadowObject as it was.
    TShadow* shadow = ShadowForPicture(Picture, PictureName(), p, accessor, ShadowSizeFactor());
    FreeAndNil(ShadowObject);
    ShadowObject = shadow;
  } else {
    // Reached only with a shadow in place, which can go on being drawn until the requested one is
    // ready.
    RequestShadow(ShadowObject, p, PictureName(), PictureName());
  }
  ShadowStale = false;
}

// --- drawing ----------------------------------------------------------------------------------------

bool TSlmImage::GetTint(TRgbColor& colour) {
  colour = TRgbColor{255, 255, 255};
  return false;
}

void TSlmImage::GetDrawParams(TDeviceDrawer* drawer, TImageDrawParams& params) {
  params = TImageDrawParams();
  const bool animated = IsAnimated();
  params.Tiled = animated ? 1 : 0;
  // Edge antialiasing applies to whole pictures only; an atlas is drawn as tiles without it.
  params.Antialiased = Antialiased && !animated ? 1 : 0;
  params.Opacity = GetContentOpacity();
  params.Smoothing = Filtering;
  // The field is unsigned, so a negative level would wrap to a huge one.
  params.MipLevel = static_cast<uint32_t>(std::max(0, MipLevel));
  params.LodBias = MipLodBias;
  params.TileColumns = animated ? Animation.Columns : 1;
  params.TileRows = animated ? Animation.Rows : 1;
  params.Tinted = GetTint(params.TintColor) ? 1 : 0;
  TColorGradeRecord grade;
  PrepareColorGrades(drawer, grade);
  params.GradeTable1 = grade.Table1;
  params.GradeTable2 = grade.Table2;
  params.GradeMix = grade.Mix;
  params.GradeMode = grade.Mode;
}

void TSlmImage::DrawContent(TDeviceDrawer* drawer) {
  if (Picture == nullptr || GetContentOpacity() == 0) return;
  const bool animated = IsAnimated();
  double fx = 1, fy = 1;
  if (!animated) {
    // Stretches the axes when Size has been set apart from OuterSize: 200 over 100 gives 2.
    // UpdateContentRect leaves the two equal, which gives 1.
    fx = OuterSize.X != 0 ? Size.X / OuterSize.X : 1;
    fy = OuterSize.Y != 0 ? Size.Y / OuterSize.Y : 1;
  }
  const TVec3 axisX = ScaleVec3(Frame.Axis1, static_cast<float>(fx));
  const TVec3 axisY = ScaleVec3(Frame.Axis2, static_cast<float>(fy));
  const TFloatPoint minusOrigin{-Origin2D.X, -Origin2D.Y};
  if (ShadowEnabled && ShadowObject != nullptr) {
    // The shadow is drawn before the border and the picture so that both cover it.
    ShadowObject->ReferenceSize = ShadowReferenceSize();
    ShadowObject->Draw(drawer, Frame, ShadowDisplayColor, GetContentOpacity() * ShadowOpacity / 100,
                       ShadowAngle, ShadowDistance, axisY, axisX, minusOrigin);
  }
  TImageDrawParams params;
  GetDrawParams(drawer, params);
  TFloatPoint anchor;
  if (animated) {
    const int32_t k = CurrentSpriteFrame();
    // Stored as the frame really drawn, which IsChanged compares against.
    CurrentFrame = k;
    const int32_t columns = std::max(1, Animation.Columns);
    TFloatRect cell;
    FrameRect(PictureWidth, PictureHeight, Animation.Columns, Animation.Rows, k / columns, k % columns, cell);
    // The atlas keeps a one-pixel margin around every cell.
    const float dx = static_cast<float>(2 * (k % columns) + 1), dy = static_cast<float>(2 * (k / columns) + 1);
    params.SourceRect = TFloatRect{cell.Left + dx, cell.Top + dy, cell.Right + dx, cell.Bottom + dy};
    // The anchor is the source point that lands on Frame.Origin. Origin2D.X = -50 on a cell 100
    // wide puts the cell's middle there.
    anchor = TFloatPoint{params.SourceRect.Left - Origin2D.X, params.SourceRect.Top - Origin2D.Y};
  } else {
    params.SourceRect = ContentRect;
    if (Border.BorderEnabled)
      drawer->DrawBorder(Frame, minusOrigin, BorderSize, Size, BorderDisplayColor, GetContentOpacity(), Antialiased);
    // Origin2D counts from the outer corner while the picture starts one border further in, so the
    // border is added back. A picture 100 wide with a border of 10 and Origin2D.X = -60 gets Left
    // + 50, again its middle.
    anchor = TFloatPoint{static_cast<float>(ContentRect.Left - (Origin2D.X + BorderSize.X) / fx),
                         static_cast<float>(ContentRect.Top - (Origin2D.Y + BorderSize.Y) / fy)};
  }
  if (!animated && Picture->Params().Placeholder) {
    // A message in place of an unreadable picture stays readable: drawn whole at its own size in the
    // middle of the object's box (smaller only where the box is), never stretched over it.
    const float pw = static_cast<float>(Picture->Width()), ph = static_cast<float>(Picture->Height());
    const float cu = (ContentRect.Left + ContentRect.Right) / 2, cv = (ContentRect.Top + ContentRect.Bottom) / 2;
    // Carries the middle of the visible part through the axes to the point where a normal draw
    // would put it.
    const TVec3 centre = AddVec3(Frame.Origin, AddVec3(ScaleVec3(axisX, cu - anchor.X), ScaleVec3(axisY, cv - anchor.Y)));
    const TVec3 zero{0, 0, 0};
    // An axis's length is the drawn size of one source pixel, so this product is the width of the
    // box as drawn.
    const float boxW = Vec3Distance(zero, axisX) * (ContentRect.Right - ContentRect.Left);
    const float boxH = Vec3Distance(zero, axisY) * (ContentRect.Bottom - ContentRect.Top);
    if (pw > 0 && ph > 0) {
      // Shrinks but never enlarges: a 200 x 50 message in a 100 x 100 box gives min(1, 0.5, 2) =
      // 0.5. The normalised axes below keep the object's direction and drop its stretch.
      const float k = std::min({1.0f, boxW / pw, boxH / ph});
      params.SourceRect = TFloatRect{0, 0, pw, ph};
      drawer->DrawImage(Picture, centre, TFloatPoint{pw / 2, ph / 2}, ScaleVec3(NormalizeVec3(axisX), k),
                        ScaleVec3(NormalizeVec3(axisY), k), params);
    }
    return;
  }
  drawer->DrawImage(Picture, Frame.Origin, anchor, axisX, axisY, params);
}

// --- device data ------------------------------------------------------------------------------------

void TSlmImage::Preload(TDeviceDrawer* drawer) {
  LoadContent();
  if (!(Size.X > 0) || !(Size.Y > 0) || Picture == nullptr || drawer == nullptr || !drawer->IsReady()) return;
  // Makes the level prepared here the lower limit for later placements, so the prepared image
  // stays fine enough for them.
  MinMipLevel = MipLevel;
  TImageDrawParams params;
  GetDrawParams(drawer, params);
  drawer->PrepareImage(Picture, params);
  // Placement updates the shadow before it works out the mip level, so this call lets the shadow
  // take up the current level before it is prepared.
  UpdateShadowParams();
  if (ShadowObject != nullptr) ShadowObject->Preload(drawer);
  TSlmObject::Preload(drawer);
}

void TSlmImage::ReleaseDeviceData(TDeviceDrawer* drawer) {
  // Only the drawer's data goes; Picture and ShadowObject stay, so a later Preload doesn't have to
  // load the picture again.
  if (drawer != nullptr && Picture != nullptr) drawer->ReleaseImage(Picture);
  if (ShadowObject != nullptr) ShadowObject->ReleaseDeviceData(drawer);
  TSlmObject::ReleaseDeviceData(drawer);
}

}  // namespace slm
