/*
 * Keeps a themed button's face in step with its caption, pointer state and colour shift, and hands
 * it to the image base class as Picture. LoadTheme takes sizes and filtering from the theme's
 * producer; LoadContent then measures the caption, settles ButtonWidth and chooses the face to
 * show. NeedsPicture marks the shown face as out of date until LoadContent has run. Preload fills
 * the three state faces, which LoadContent reuses while their width equals ButtonWidth. Theme
 * settings for the caption wait behind mCaptionPending until both a loaded theme and a caption
 * exist.
 */
#include "slide/objects/kvSlmButton.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/kvImage.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/ButtonGenerator2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmText.h"

namespace slm {

namespace {

constexpr char16_t kFallbackTheme[] = u"aqua";

// A held copy of a face (the fields each keep their own reference).
TImage* Held(TImage* image) {
  // Picture and a state field can point to one image and are released separately, so each needs a
  // reference of its own.
  if (image != nullptr) image->AddRef();
  return image;
}

}  // namespace

void TSlmButton::Dispose() {
  FreeAndNil(NormalPicture);
  FreeAndNil(HoverPicture);
  FreeAndNil(PressedPicture);
  // Only a link to a child object, so it is cleared and not freed.
  Caption = nullptr;
  TSlmImage::Dispose();
}

void TSlmButton::InitDefaults() {
  TSlmImage::InitDefaults();
  State = kButtonNormal;
  BtnOpacity = 100;
  TxtOpacity = 100;
}

void TSlmButton::Load(TSlmObjectProps* state, bool existed) {
  LoadImageKeys(state);
  TSlmObject::Load(state, existed);
  SetBtnOpacity(OpacityPercent(ReadFloat(state->FindObjectKey(u"BtnOpacity"), 100)));
  SetTxtOpacity(OpacityPercent(ReadFloat(state->FindObjectKey(u"TxtOpacity"), 100)));
  SetHue(ReadInteger(state->FindObjectKey(u"Hue"), 0));
  SetSaturation(ReadInteger(state->FindObjectKey(u"Saturation"), 0));
  SetLightness(ReadInteger(state->FindObjectKey(u"Lightness"), 0));
  // Must come before the width and offset keys: LoadTheme can overwrite BtnMinWidth and BtnOffsetX
  // with its own defaults, and the document's values have to win.
  SetTheme(GetValue(state->FindObjectKey(u"Theme")));
  // Without these keys the theme's values stay.
  if (state->FindObjectKey(u"BtnMinWidth") != nullptr)
    SetBtnMinWidth(DocumentSingle(ReadFloat(state->FindObjectKey(u"BtnMinWidth"), BtnMinWidth), BtnMinWidth));
  SetBtnOffsetX(DocumentSingle(ReadFloat(state->FindObjectKey(u"BtnOffsetX"), 100), 100));
}

bool TSlmButton::SetTime(bool recursive, double ms) {
  LastTime = ms;
  return TSlmImage::SetTime(recursive, ms);
}

// --- setters ----------------------------------------------------------------------------------------

void TSlmButton::SetTheme(const std::u16string& theme) {
  if (!Theme.empty() && SameTextW(Theme, theme)) return;
  // The comparison above is skipped while Theme is empty, so the case of empty to empty is caught
  // here.
  if (Theme.empty() && theme.empty()) return;
  Theme = theme;
  LoadTheme();
}

void TSlmButton::SetBtnOpacity(float opacity) {
  if (BtnOpacity == opacity) return;
  BtnOpacity = opacity;
  ContentChanged = 1;
}

void TSlmButton::SetTxtOpacity(float opacity) {
  if (TxtOpacity == opacity) return;
  TxtOpacity = opacity;
  ContentChanged = 1;
}

void TSlmButton::SetBtnOffsetX(float offset) {
  if (BtnOffsetX == offset) return;
  BtnOffsetX = offset;
  ContentChanged = 1;
}

void TSlmButton::SetBtnMinWidth(float width) {
  if (BtnMinWidth == width) return;
  BtnMinWidth = width;
  ContentChanged = 1;
}

// The colour shift is part of the name MakeFace builds, so NeedsPicture is set as well as
// ContentChanged. SetBtnOpacity and the width setters leave it alone: GetContentOpacity applies
// the opacity when drawing, and UpdateButtonWidth sets the flag itself when the width really
// changes.
void TSlmButton::SetHue(int32_t hue) {
  if (Hue == hue) return;
  Hue = hue;
  NeedsPicture = true;
  ContentChanged = 1;
}

void TSlmButton::SetSaturation(int32_t saturation) {
  if (Saturation == saturation) return;
  Saturation = saturation;
  NeedsPicture = true;
  ContentChanged = 1;
}

void TSlmButton::SetLightness(int32_t lightness) {
  if (Lightness == lightness) return;
  Lightness = lightness;
  NeedsPicture = true;
  ContentChanged = 1;
}

void TSlmButton::SetState(uint8_t state) {
  if (State == state) return;
  State = state;
  NeedsPicture = true;
  StateChanged = 1;
  // Loads at once instead of waiting for the next placement. With a prepared face of the current
  // width this is a plain swap.
  LoadContent();
}

double TSlmButton::CaptionMargin() const {
  if (Caption == nullptr || Caption->Props == nullptr || Caption->Props->KeyFrames.empty()) return 0;
  // Reads back the margin that ApplyThemeToCaption wrote: a theme's BtnOffset of 30 is stored as
  // scale 70 and returned here as 30.
  return 100 - KeyFrameFieldValue(Caption->Props->KeyFrames[0], kFieldScaleX);
}

// --- theme and face ---------------------------------------------------------------------------------

void TSlmButton::LoadTheme() {
  TSlmSlideHost* host = GetHost();
  if (host == nullptr) return;
  // Works on a copy, so when neither theme loads, Theme keeps the name that was asked for and the
  // sizes stay as they were.
  std::u16string theme = Theme;
  if (!host->LoadButtonTheme(theme)) {
    theme = kFallbackTheme;
    if (!host->LoadButtonTheme(theme)) return;
    Theme = theme;
  }
  TButtonProducer* producer = host->GetButtonProducer(theme);
  if (producer == nullptr || !producer->Loaded) return;
  ButtonWidth = producer->ThemeWidth;
  BaseHeight = producer->ThemeHeight;
  Filtering = producer->Filtering;
  // Only a button without a picture takes these two values from the theme; changing the theme of
  // one that already has a face keeps its own.
  if (Picture == nullptr) {
    BtnOffsetX = 100;
    BtnMinWidth = producer->BtnMinWidth;
  }
  mCaptionPending = true;
  ApplyThemeToCaption();
  NeedsPicture = true;
  ContentChanged = 1;
  // Freed last on purpose of the order: the test above and the one in ApplyThemeToCaption both
  // read a null Picture as a button without a face yet, and would overwrite its width settings and
  // caption scale.
  FreeAndNil(Picture);
}

void TSlmButton::ApplyThemeToCaption() {
  TSlmSlideHost* host = GetHost();
  // LoadTheme and LoadChildren may call this in either order. If the theme comes first, the flag
  // stays set until a caption is linked; if the caption comes first, the call returns and
  // LoadTheme applies the settings later.
  if (!mCaptionPending || Caption == nullptr || host == nullptr) return;
  TButtonProducer* producer = host->GetButtonProducer(Theme);
  if (producer == nullptr || !producer->Loaded) return;
  mCaptionPending = false;
  if (Picture == nullptr && Caption->Props != nullptr && !Caption->Props->KeyFrames.empty()) {
    // The caption's size is the theme's margin. Captions of any keyframe count are accepted; the
    // first keyframe carries it.
    const float scale = 100 - producer->BtnOffset;
    TSlmKeyFrame* first = Caption->Props->KeyFrames[0];
    if (KeyFrameFieldValue(first, kFieldScaleX) != scale || KeyFrameFieldValue(first, kFieldScaleY) != scale) {
      first->SetFieldValue(kFieldScaleX, scale);
      first->SetFieldValue(kFieldScaleY, scale);
    }
  }
  Caption->SetColor(producer->TextColor);
  Caption->SetHoverColor(producer->TextColor);
  Caption->SetClickColor(producer->TextColor);
}

void TSlmButton::LoadChildren() {
  TSlmImage::LoadChildren();
  TSlmObject* first = GetChild(0);
  // An exact type test: an object of a class derived from TSlmText is not taken as the caption,
  // though a dynamic_cast would accept it.
  Caption = first != nullptr && typeid(*first) == typeid(TSlmText) ? static_cast<TSlmText*>(first) : nullptr;
  ApplyThemeToCaption();
}

void TSlmButton::UpdateButtonWidth(double r) {
  if (Caption == nullptr || BaseHeight == 0) return;
  const double h = BaseHeight;
  const double m = CaptionMargin();
  // Worked example with height 100, margin 30, BtnMinWidth 150, BtnOffsetX 100 and r = 4: w1 is
  // 150, w2 is (100 - 30) * 4 + 100 = 380, so the face is 380 wide. With r = 0.5, w2 is 135 and
  // the minimum of 150 wins. The face never gets narrower than its height.
  const int32_t w1 = static_cast<int32_t>(std::nearbyint(h * BtnMinWidth / 100));
  const int32_t w2 =
      static_cast<int32_t>(std::nearbyint((h - std::nearbyint(m * h / 100)) * r + h * BtnOffsetX / 100));
  const int32_t width = std::max({BaseHeight, w1, w2});
  if (width != ButtonWidth) {
    ButtonWidth = width;
    NeedsPicture = true;
  }
}

TImage* TSlmButton::MakeFace(uint8_t state) {
  TFileAccessor* accessor = Accessor();
  if (accessor == nullptr) return nullptr;
  std::u16string name;
  // The name holds everything the face depends on here: theme, state, width and colour shift. The
  // accessor takes it the same way as a picture's file name.
  BuildButtonName(TButtonNameParams{Theme, state, ButtonWidth, Hue, Saturation, Lightness}, name);
  return accessor->LoadImage(name);
}

void TSlmButton::ShowFace(TImage* face) {
  // Takes over the caller's reference. If this image is already shown, only that surplus reference
  // is released and the shadow is not marked stale.
  if (face == Picture) {
    slm::Free(face);
    return;
  }
  FreeAndNil(Picture);
  Picture = face;
  ShadowStale = true;
}

void TSlmButton::LoadContent() {
  // Runs before the early return below, because a changed caption can alter the width and so set
  // NeedsPicture. A measured height of 0 is skipped, as it would divide by zero.
  if (Caption != nullptr) {
    try {
      const TFloatPoint size = Caption->MeasuredSize();
      if (size.Y > 0) UpdateButtonWidth(size.X / size.Y);
    } catch (const std::exception&) {
      // A caption that cannot be measured (no fonts) leaves the face at its width.
    }
  }
  if (Picture != nullptr && !NeedsPicture) return;
  TImage* prepared = State == kButtonHover ? HoverPicture : State == kButtonPressed ? PressedPicture : NormalPicture;
  // A prepared face of another width is stale.
  if (prepared != nullptr && prepared->Width() != ButtonWidth) prepared = nullptr;
  // ShowFace consumes one reference. A prepared face still belongs to its state field and needs an
  // extra one; a face from MakeFace already comes with its own.
  ShowFace(prepared != nullptr ? Held(prepared) : MakeFace(State));
  ContentChanged = 1;
  if (Picture != nullptr) {
    PictureWidth = Picture->Width();
    PictureHeight = Picture->Height();
    Size = TFloatPoint{static_cast<float>(PictureWidth), static_cast<float>(PictureHeight)};
    ContentRect = TFloatRect{0, 0, Size.X, Size.Y};
  }
  OuterSize = Size;
  // Cleared even when no face could be made. The null Picture alone then makes the next call try
  // again.
  NeedsPicture = false;
}

float TSlmButton::GetContentOpacity() { return GetOpacity() * BtnOpacity / 100; }

double TSlmButton::ShadowSizeFactor() {
  // Halves with each mip level: a face 400 high at level 2 gives 0.25 * 1 * 1.1 = 0.275.
  return std::ldexp(1.0, -std::clamp(MipLevel, 0, 30)) * Size.Y / 400 * 1.1;
}

// --- placement --------------------------------------------------------------------------------------

bool TSlmButton::UpdatePlacement(bool recursive) {
  LoadContent();
  UpdateShadowParams();
  const TAffineFrame3D oldFrame = Frame;
  const TFloatPoint oldOrigin2D = Origin2D;
  const TFloatPoint c = GetContainerSize();
  // Scale 100 makes the button as high as its container, and the same factor serves the width,
  // which keeps the face's proportions. A face 100 high in a container 200 high has k = 2, so
  // scale 50 gives a factor of 1.
  const double k = Size.Y != 0 ? c.Y / Size.Y : 0;
  ScaleFactorX = GetScaleX() * k * 0.01;
  ScaleFactorY = GetScaleY() * k * 0.01;
  PlaceFrame();
  const TFloatPoint center = GetCenter();
  // The centre runs from -100 to 100 across the face: -100 puts the origin at the left or top
  // edge, 0 in the middle (-0.5 * Size) and 100 at the far edge (-Size).
  Origin2D = TFloatPoint{static_cast<float>(-(center.X * 0.005 + 0.5) * Size.X),
                         static_cast<float>(-(center.Y * 0.005 + 0.5) * Size.Y)};
  if (Picture != nullptr && MaxDisplayWidth > 0 && MaxDisplayHeight > 0) {
    MipLevel = MipLevelFor(Size);
    if (MinMipLevel > 0) MipLevel = std::max(MipLevel, MinMipLevel);
  }
  // The size follows the container's height, so the fit depends on the aspect ratios: a 300 x 100
  // face (3.0) lies within an 800 x 200 container (4.0) but overflows the sides of a 400 x 200 one
  // (2.0).
  if (Size.Y != 0 && c.Y != 0) FitMode = c.X / c.Y >= Size.X / Size.Y ? kFitPlaceInto : kFitCover;
  return FinishPlacement(oldFrame, oldOrigin2D, false, recursive);
}

// --- device data ------------------------------------------------------------------------------------

void TSlmButton::Preload(TDeviceDrawer* drawer) {
  if (drawer == nullptr || !drawer->IsReady()) return;
  // Settles ButtonWidth first, since the loop below judges the state faces by it.
  LoadContent();
  TImageDrawParams params;
  GetDrawParams(drawer, params);
  const struct {
    uint8_t State;
    TImage** Face;
  } faces[] = {{kButtonHover, &HoverPicture}, {kButtonPressed, &PressedPicture}, {kButtonNormal, &NormalPicture}};
  for (const auto& f : faces) {
    if (*f.Face != nullptr && (*f.Face)->Width() == ButtonWidth) continue;
    FreeAndNil(*f.Face);
    *f.Face = f.State == State && Picture != nullptr ? Held(Picture) : MakeFace(f.State);
    // The face shown now is prepared with the picture below.
    if (*f.Face != nullptr && *f.Face != Picture) drawer->PrepareImage(*f.Face, params);
  }
  TSlmImage::Preload(drawer);
}

void TSlmButton::ReleaseDeviceData(TDeviceDrawer* drawer) {
  if (drawer != nullptr) {
    // The shown face is left out because the base class releases Picture itself.
    for (TImage* face : {HoverPicture, PressedPicture, NormalPicture})
      if (face != nullptr && face != Picture) drawer->ReleaseImage(face);
  }
  TSlmImage::ReleaseDeviceData(drawer);
}

}  // namespace slm
