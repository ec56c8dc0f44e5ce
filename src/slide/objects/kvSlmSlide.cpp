/*
 * Turns one slide's settings sections into a timed object tree and paints it. Load settles the
 * slide's place on the show's time line, reads the background and builds the children under the
 * Root node. Update then moves the tree to a moment, and the first placement after a load also
 * replays the keyframes to measure the objects. Draw layers backgrounds, neighbour objects and
 * children, and loads pictures when they are first needed. Times passed in from outside are show
 * times, while keyframe times count from SlideBegin, so code that crosses between the two adds or
 * subtracts SlideBegin.
 */
#include "slide/objects/kvSlmSlide.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "foundation/app/kxLoadCallBack.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvByteStringLists.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/core/kxSysUtils.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/generated/kvSlmTextThread.h"
#include "slide/objects/kvSlmButton.h"
#include "slide/objects/kvSlmImage.h"
#include "slide/objects/kvSlmText.h"

namespace slm {

namespace {

// Serves as the perspective factor itself when the eye distance or the slide height gives nothing
// to scale by.
const double kTan30 = std::tan(30 * M_PI / 180);

TSlmObjectProps* NewState() { return New<TSlmObjectProps>(); }

// The slide's timing holds whole milliseconds in an int: rounded, and kept within its range.
constexpr double kMinMs = INT32_MIN, kMaxMs = INT32_MAX;
// The clamp comes before the cast because converting an out-of-range double to an integer is
// undefined. In the default rounding mode ties go to the even number, so 2.5 gives 2 and 3.5 gives
// 4.
int32_t RoundMs(double v) { return static_cast<int32_t>(std::clamp(std::nearbyint(v), kMinMs, kMaxMs)); }

// A null section stays null, and the readers in Load then fall back to their defaults. The caller
// owns the copy.
TIniList* CopyOf(TIniList* section) {
  if (section == nullptr) return nullptr;
  TIniList* copy = section->NewEmpty();
  copy->Assign(section);
  return copy;
}

// Returns true for an object that may take the click and false for one with TranspForClick set.
// HandleMouse hands it to FindObjectAt.
bool SkipTransparent(void*, TSlmObject* object) { return !object->TranspForClick; }

// Moves a corner within the screen plane; Z is set to 0.
TVec3 Grown(const TFloatPoint& p, float dx, float dy) { return TVec3{p.X + dx, p.Y + dy, 0}; }

}  // namespace

// Compares the raw value of each object, not its name, and the first match wins. Creating the node
// writes into the section passed in, so a Load without copy can change the caller's section.
TIniObject* FindOrCreateRootObject(TIniList* slideSection) {
  if (slideSection == nullptr) return nullptr;
  for (TIniObject* o = slideSection->FirstObject(); o != nullptr; o = slideSection->NextObject(o))
    if (GetRawValue(o).CompareWideText(u"Root") == 0) return o;
  return TIniObject::Create(slideSection, u"Container", u"Root");
}

TSlideTransitionPreloader SlideTransitionPreloader;

// The new state goes to the base class as Props and is remembered in mOwnState, so that Dispose
// can still free it after the base class has been torn down. The host is asserted before its
// screen size is read.
TSlmSlide::TSlmSlide(TSlmSlideHost* host, int32_t repetition, TObject* producer)
    : TSlmObject(nullptr, NewState()), Host(host), Producer(producer), Repetition(repetition) {
  SLM_ASSERT(host != nullptr, "Assertion failure");
  mOwnState = Props;
  PosMode = kModeAbsolute;
  Size = TFloatPoint{static_cast<float>(host->ScreenWidth), static_cast<float>(host->ScreenHeight)};
}

// Teardown runs from the slide's own pictures through the base class to the state, and ends with
// the section copies the tree was loaded from. The neighbour lists are just cleared because their
// objects belong to other slides.
void TSlmSlide::Dispose() {
  TSlmObjectProps* state = mOwnState;
  mOwnState = nullptr;
  FreeAndNil(mBackgroundImage);
  FreeAndNil(mOtherBackgroundImage);
  FreeAndNil(BackgroundLutBitmap);
  Transition.Reset();
  FirstObjects.clear();
  SecondObjects.clear();
  TSlmObject::Dispose();
  // The state frees the objects it owns; the slide itself is not one of them.
  if (state != nullptr && state->Object == this) state->Object = nullptr;
  slm::Free(state);
  FreeAndNil(MainCopy);
  FreeAndNil(SlideCopy);
  FreeAndNil(TimesCopy);
}

void TSlmSlide::Load(TIniList* mainSection, TIniList* slideSection, TIniList* timesSection, bool copy,
                     int32_t slideIndex, double prevEffectDuration, double nextEffectDuration, bool isDialog) {
  // Makes the next UpdatePlacement measure the newly loaded objects.
  ResolutionPrepared = false;
  if (copy) {
    // All three copies are made before the old ones are freed, because a reload may pass the
    // slide's current copies as its arguments.
    TIniList* main = CopyOf(mainSection);
    TIniList* slide = CopyOf(slideSection);
    TIniList* times = CopyOf(timesSection);
    FreeAndNil(MainCopy);
    FreeAndNil(SlideCopy);
    FreeAndNil(TimesCopy);
    // The parameters are redirected too, so everything below reads the copies.
    MainCopy = mainSection = main;
    SlideCopy = slideSection = slide;
    TimesCopy = timesSection = times;
  }
  SlideIndex = slideIndex;
  const int32_t n = ReadInteger(timesSection ? FindKey(timesSection, u"opt_slidescount") : nullptr, 0);
  // Reads the start time stored for slide i. A missing section or key gives the default, and the
  // clamp keeps later sums and roundings within range.
  auto synch = [&](int32_t i, double def) {
    TIniItem* item = timesSection ? FindNumberedKey(timesSection, u"opt_synchpos", i) : nullptr;
    return std::clamp(ReadFloat(item, def), kMinMs, kMaxMs);
  };
  // A dialog keeps the values the fields already hold, which are zero on a new slide.
  if (!isDialog) {
    // An index outside 1 to n starts at 0. The last slide has no following entry, so its
    // NextEffectBegin equals SlideBegin, and a missing entry for the next slide falls back to the
    // rounded SlideBegin.
    SlideBegin = slideIndex <= 0 || n < slideIndex ? 0 : synch(slideIndex, 0);
    NextEffectBegin = slideIndex < 0 || slideIndex >= n ? SlideBegin : synch(slideIndex + 1, RoundMs(SlideBegin));
  }
  PrevEffectDuration = prevEffectDuration;
  NextEffectDuration = nextEffectDuration;
  // The length runs to the end of the next effect. With SlideBegin 5000, NextEffectBegin 9000 and
  // a next effect of 1500 it is 4000 + 1500 = 5500.
  const TSlmTiming actual{RoundMs(std::nearbyint(NextEffectBegin - SlideBegin) + std::nearbyint(nextEffectDuration)),
                          RoundMs(prevEffectDuration), RoundMs(nextEffectDuration)};
  double factor = 0;
  TSlmTiming design = actual;
  const int32_t scaleMode = ReadInteger(slideSection ? FindKey(slideSection, u"ScaleMode") : nullptr, 0);
  // Mode 1 compares whole lengths, mode 2 leaves the next effect out on both sides. With
  // ScaleTimes 4000,1000,1000 and an actual length of 9000 that includes a next effect of 1000,
  // mode 1 gives 9000 / 5000 = 1.8 and mode 2 gives 8000 / 4000 = 2. The sums are done in double
  // so that large stored values cannot overflow.
  if (scaleMode == 1 || scaleMode == 2) {
    TCommaList times;
    ReadList(slideSection ? FindKey(slideSection, u"ScaleTimes") : nullptr, ',', times);
    const int32_t d0 = times.GetInt(0, 0), d1 = times.GetInt(1, 0), d2 = times.GetInt(2, 0);
    design = TSlmTiming{RoundMs(double(d0) + d2), d1, d2};
    const double divisor = scaleMode == 1 ? double(d0) + d2 : double(d0);
    const double dividend = scaleMode == 1 ? actual.Length : double(actual.Length) - actual.NextEffectLength;
    factor = divisor != 0 ? dividend / divisor : 0;
  }
  LoadBackground(mainSection, slideSection);
  if (slideSection != nullptr) {
    NodeName = WideToByteString(slideSection->GetName());
    TIniObject* root = FindOrCreateRootObject(slideSection);
    // Keyframes are read against the timing they were designed for and then stretched to the
    // actual one. A factor of 0, from another mode, a zero divisor or a zero dividend, loads them
    // against the actual timing unscaled.
    if (factor != 0) {
      Props->Load(root, design);
      Props->ScaleTimes(actual, false, factor);
    } else {
      Props->Load(root, actual);
    }
    Props->Object = this;
    LoadChildren();
  }
}

// A slide whose bstyle is 0 or missing takes its whole background from the main section, where the
// same keys carry the prefix, as in opt_bcolor. The two sources are not mixed key by key.
void TSlmSlide::LoadBackground(TIniList* main, TIniList* slide) {
  TIniList* from = slide;
  std::u16string prefix;
  if (ReadInteger(slide ? FindKey(slide, u"bstyle") : nullptr, 0) == 0) {
    from = main;
    prefix = u"opt_";
  }
  auto key = [&](const char16_t* name) { return from ? FindKey(from, prefix + name) : nullptr; };
  const int32_t style = ReadInteger(key(u"bstyle"), 0);
  const int32_t colorStyle = ReadInteger(key(u"bcolorstyle"), 0);
  TSlmBackground b;
  // Stored styles are renumbered for the record: 2 becomes 3 (picture), 3 becomes 2 when the
  // colour style is 1 and otherwise 1 (gradients), and the rest become 0 (solid).
  b.Style = style == 2 ? 3 : style == 3 ? (colorStyle == 1 ? 2 : 1) : 0;
  b.Picture = GetValue(key(u"bfn"));
  b.PictureSize = DocumentSingle(ReadFloat(key(u"bsize"), 100), 100);
  // A solid background has one colour key, which fills both colours. Missing colours are opaque
  // black.
  if (b.Style == 0) {
    IniItemToColorBytes(key(u"bcolor"), 0xFF000000u, b.Color1);
    b.Color2 = b.Color1;
  } else {
    IniItemToColorBytes(key(u"bcolor1"), 0xFF000000u, b.Color1);
    IniItemToColorBytes(key(u"bcolor2"), 0xFF000000u, b.Color2);
  }
  b.DisplayColor1 = ToDisplayColor(b.Color1);
  b.DisplayColor2 = b.Style == 0 || b.Color2 == b.Color1 ? b.DisplayColor1 : ToDisplayColor(b.Color2);
  // Replaces the whole record but loads no picture; PictureOf sees the changed name when the
  // picture is next needed.
  Background = b;
  ContentChanged = 1;
}

double TSlmSlide::GetOriginTime(uint8_t origin) {
  switch (origin) {
    case kOriginSlideBegin: return SlideBegin;
    case kOriginPrevEffectEnd: return SlideBegin + PrevEffectDuration;
    case kOriginNextEffectBegin: return NextEffectBegin;
    case kOriginSlideEnd: return NextEffectBegin + NextEffectDuration;
    default: SLM_ASSERT(false, "Assertion failure"); return 0;
  }
}

// The slide is the root, so its parent frame is made up here: unit axes with the origin at
// ScreenPos. InvDeterminant is 1 because the axes are unit vectors, and it must change along with
// them.
bool TSlmSlide::GetParentFrame(TAffineFrame3D& frame) {
  frame = TAffineFrame3D{};
  frame.Origin = TVec3{ScreenPos.X, ScreenPos.Y, 0};
  frame.Axis1 = TVec3{1, 0, 0};
  frame.Axis2 = TVec3{0, 1, 0};
  frame.Axis3 = TVec3{0, 0, 1};
  frame.InvDeterminant = 1;
  return true;
}

// LocalTime is negative while the show has not yet reached the slide.
bool TSlmSlide::SetTime(bool recursive, double ms) {
  LocalTime = ms - SlideBegin;
  return TSlmObject::SetTime(recursive, ms);
}

// Repeating the same time does nothing unless the tree changed or AlwaysUpdate is set.
// LastUpdateTime starts at -1e300 so that the first call gets through, and it is stored after the
// work, so an update that throws is tried again.
void TSlmSlide::Update(bool recursive, double ms) {
  if (ms == LastUpdateTime && !AlwaysUpdate && !IsChanged()) return;
  TSlmObject::Update(recursive, ms);
  LastUpdateTime = ms;
}

bool TSlmSlide::UpdatePlacement(bool recursive) {
  TVec3 eye;
  GetEye(eye);
  const double d = -eye.Z;
  // The factor grows with the eye's distance in front of the slide and shrinks with the slide's
  // height. With an eye Z of -1000 and a height of 1000 it is tan 30, about 0.577. It is set
  // before the base class places the objects, since they can ask for it.
  PerspectiveFactor = static_cast<float>(d > 0 && Size.Y > 0 ? d * (kTan30 / Size.Y) : kTan30);
  // Should an update inside the resolution pass come back here, the flag keeps it from starting
  // another pass.
  if (!InResolutionPass) PrepareResolution(true);
  return TSlmObject::UpdatePlacement(recursive);
}

// Replays the tree at each collected keyframe time and lets the children accumulate their sizes,
// then goes back to the moment the slide was at. The flag is set first, so a nested call returns
// at once.
void TSlmSlide::PrepareResolution(bool detect) {
  if (ResolutionPrepared) return;
  ResolutionPrepared = true;
  // CurrentTime counts from the slide's start; adding SlideBegin gives the show time that Update
  // expects.
  SavedTime = Props->CurrentTime + SlideBegin;
  // The list holds pointers to keyframes, so they must stay alive until the loop is done.
  std::vector<TSlmKeyFrame*> times;
  CollectKeyFrameTimes(times);
  ResetResolution(true);
  InResolutionPass = true;
  for (TSlmKeyFrame* k : times) {
    // Calls the base Update directly, which bypasses the same-time check and leaves LastUpdateTime
    // as it was.
    TSlmObject::Update(true, k->Time + SlideBegin);
    // A callback that answers false ends the replay early. The time is still restored and the
    // children finish with what has been gathered so far.
    if (!CallLoadCallBack(this, 0)) break;
    for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->AccumulateResolution(true);
  }
  TSlmObject::Update(true, SavedTime);
  InResolutionPass = false;
  // Scales are percentages: a width of 1920 at 150 gives 2880.
  MaxDisplayWidth = GetScaleX() * Size.X * 0.01f;
  MaxDisplayHeight = GetScaleY() * Size.Y * 0.01f;
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->FinishResolution(detect, false);
}

void TSlmSlide::GetEye(TVec3& eye) { Host->GetEye(eye); }
bool TSlmSlide::AllowsFlatHit(TSlmObject* object) { return Host->AllowsFlatHit(object); }

// Without colour management or a display profile the colour is returned unchanged. Otherwise it is
// packed as opaque ARGB for the conversion, so 255, 128, 0 becomes 0xFFFF8000.
TRgbColor TSlmSlide::ToDisplayColor(TRgbColor colour) {
  if (!Host->ColorManagement || Host->DisplayProfile == nullptr) return colour;
  return ColorToProfile(Host->DisplayProfile, 0xFF000000u | uint32_t(colour.R) << 16 | uint32_t(colour.G) << 8 | colour.B);
}

void TSlmSlide::CancelTextRequests(const std::u16string& guid) { CancelTextTasks(Host->GetAsyncProducer(), guid); }

// --- background ----------------------------------------------------------------------------------

void TSlmSlide::SetBackgroundColor1(TRgbColor colour) {
  if (Background.Color1 == colour) return;
  Background.Color1 = colour;
  // Drawing reads the display colours, so they have to be renewed with the plain ones.
  Background.DisplayColor1 = ToDisplayColor(colour);
  ContentChanged = 1;
}

void TSlmSlide::SetBackgroundColor2(TRgbColor colour) {
  if (Background.Color2 == colour) return;
  Background.Color2 = colour;
  Background.DisplayColor2 = ToDisplayColor(colour);
  ContentChanged = 1;
}

// Takes the record's numbering, not the stored bstyle: a stored 2 is a 3 here.
void TSlmSlide::SetBackgroundStyle(uint8_t style) {
  if (Background.Style == style) return;
  Background.Style = style;
  ContentChanged = 1;
}

// Stores just the name; PictureOf compares it with the loaded one and exchanges the picture.
void TSlmSlide::SetBackgroundPicture(const std::u16string& fileName) {
  if (SameTextW(Background.Picture, fileName)) return;
  Background.Picture = fileName;
  ContentChanged = 1;
}

void TSlmSlide::SetBackgroundPictureSize(float percent) {
  if (Background.PictureSize == percent) return;
  Background.PictureSize = percent;
  ContentChanged = 1;
}

// The second colour comes before the first in the parameters. Calling this for each frame does not
// reload the picture, because its slot is kept as long as the name stays the same.
void TSlmSlide::SetOtherBackground(uint8_t style, const std::u16string& fileName, float size, TRgbColor colour2,
                                   TRgbColor colour1, float fade) {
  TSlmBackground b;
  b.Style = style;
  b.Picture = fileName;
  b.PictureSize = size;
  b.Color1 = colour1;
  b.Color2 = colour2;
  b.DisplayColor1 = ToDisplayColor(colour1);
  b.DisplayColor2 = colour2 == colour1 ? b.DisplayColor1 : ToDisplayColor(colour2);
  OtherBackground = b;
  OtherFade = fade;
  ContentChanged = 1;
}

namespace {

// Collects direct children only; deeper objects are reached through them.
void ChildrenOf(TSlmObject* slide, std::vector<TSlmObject*>& list) {
  list.clear();
  for (int32_t i = 0; i < slide->GetChildCount(); ++i) list.push_back(slide->GetChild(i));
}

}  // namespace

void TSlmSlide::SetNeighbourObjects(TSlmObject* first, TSlmObject* second) {
  if (first != nullptr) ChildrenOf(first, FirstObjects);
  if (second != nullptr) ChildrenOf(second, SecondObjects);
}

TImage* TSlmSlide::BackgroundPicture(float& width, float& height) {
  return PictureOf(Background, mBackgroundImage, mBackgroundName, true, width, height);
}

// Keeps one picture per slot, keyed by name, and returns it with its tile size in slide units. The
// slot keeps ownership. On a null result width and height are left untouched, so callers set them
// beforehand.
TImage* TSlmSlide::PictureOf(const TSlmBackground& background, TImage*& image, std::u16string& name, bool own,
                             float& width, float& height) {
  // An empty slot is tried again at each call, even when the name is unchanged.
  if (image == nullptr || name != background.Picture) {
    FreeAndNil(image);
    if (own) FreeAndNil(BackgroundLutBitmap);
    name = background.Picture;
    if (!background.Picture.empty()) {
      TImage* picture = Host->Accessor->LoadImage(background.Picture);
      // The missing-picture image is no background: a missing picture leaves it undrawn.
      std::u16string resolved = background.Picture;
      if (picture != nullptr && Host->Accessor->ResolveFileName(resolved)) image = picture;
      else slm::Free(picture);
      if (image != nullptr && own) {
        // The lookup must be made before the reduction, which frees the image whose store holds
        // the colour profile.
        BackgroundLutBitmap = CreateDisplayLookup(Host, image->Store() ? image->Store()->ColorProfile() : nullptr);
        // A grade made from an earlier lookup is filled again.
        if (ColorGrades->Count() > 0)
          if (auto* grade = static_cast<TColorGradeWrapper*>(ColorGrades->GetItem(0))) grade->Dirty = true;
      }
      if (image != nullptr) ReduceBackground(background, image);
    }
  }
  // Ruling out empty pictures here keeps the ratios below from dividing by zero.
  if (image == nullptr || image->Width() <= 0 || image->Height() <= 0) return nullptr;
  const double pw = image->Width(), ph = image->Height();
  // At 100 percent the picture covers the slide and keeps its proportions. A 4000 x 3000 picture
  // on a 1920 x 1080 slide is fitted by width and becomes 1920 x 1440; at 50 percent it is 960 x
  // 720.
  if (Size.X / Size.Y >= pw / ph) {
    width = Size.X * background.PictureSize / 100;
    height = static_cast<float>(width * ph / pw);
  } else {
    height = Size.Y * background.PictureSize / 100;
    width = static_cast<float>(height * pw / ph);
  }
  return image;
}

void TSlmSlide::ReduceBackground(const TSlmBackground& background, TImage*& image) {
  // The smallest power-of-two reduction that still covers the display size.
  const double pw = image->Width(), ph = image->Height();
  double w, h;
  if (Size.X / Size.Y >= pw / ph) {
    w = Size.X * background.PictureSize / 100;
    h = w * ph / pw;
  } else {
    h = Size.Y * background.PictureSize / 100;
    w = h * pw / ph;
  }
  // Leaves the picture alone unless it is at least twice the display size both ways. The negated
  // tests also catch sizes that are not numbers.
  if (!(w > 0) || !(h > 0) || 2 * w > pw || 2 * h > ph) return;
  const bool alpha = image->PixelFormat()->HasAlpha();
  TPixelFormat* format = alpha ? FormatA8R8G8B8 : FormatR8G8B8;
  auto* level = dynamic_cast<TSysBitmap*>(image->Store()->GetMipLevel(0, format, TSysBitmap::Class()));
  if (level == nullptr) return;
  // The level belongs to the image's store, so a reference is shared, whereas each new half below
  // is adopted.
  TRef<TSysBitmap> current = TRef<TSysBitmap>::Share(level);
  // For a display size of 1920 x 1440, an 8000 x 6000 picture goes to 4000 x 3000 and then 2000 x
  // 1500, where it stops because 3840 exceeds 2000.
  while (2 * w <= current->Width() && 2 * h <= current->Height()) {
    // Rounding up keeps the last column or row of an odd size: 5 becomes 3.
    auto half = TRef<TSysBitmap>::Adopt(
        CreateDirectSysBitmap((current->Width() + 1) / 2, (current->Height() + 1) / 2, format));
    if (alpha) Downsample32(current.Get(), half.Get());
    else Downsample24(current.Get(), half.Get());
    current = half;
  }
  // The size is part of the name because the reduced pixels depend on it as well as on the file.
  TImage* reduced = ImageFromBitmap(current.Detach(), true,
                                    u"SlideBg: " + FloatToStrW(2, background.PictureSize) + u":" + background.Picture);
  // The original goes only once its replacement exists, so a failure while shrinking leaves the
  // full picture in the slot.
  FreeAndNil(image);
  image = reduced;
}

// Corners run around the outline: 0 to 1 is the horizontal edge, 0 to 3 the vertical one, and 2
// lies opposite 0.
void TSlmSlide::DrawBackground(TDeviceDrawer* drawer, const TFloatPoint* c, const TSlmBackground& background,
                               uint8_t opacity) {
  if (opacity == 0) return;
  // Decided by address, so the slide's own background must be passed as the member itself; a copy
  // would use the other slot and get no colour lookup.
  const bool own = &background == &Background;
  // The box reaches 2 units past the corners so that it overlaps the slide's edges.
  const TVec3 c0 = Grown(c[0], -2, -2), c1 = Grown(c[1], 2, -2), c3 = Grown(c[3], -2, 2);
  const TVec3 axisX = Vec3Delta(c0, c1), axisY = Vec3Delta(c0, c3);
  auto argb = [&](TRgbColor colour) {
    return uint32_t(opacity) << 24 | uint32_t(colour.R) << 16 | uint32_t(colour.G) << 8 | colour.B;
  };
  if (background.Style <= 2) {
    TBoxDrawParams params;
    params.FillKind = background.Style == 0 ? 8 : background.Style == 1 ? 6 : 5;
    params.Color1 = argb(background.DisplayColor1);
    params.Color2 = argb(background.Style == 0 ? background.DisplayColor1 : background.DisplayColor2);
    drawer->DrawBox(c0, TFloatPoint{0, 0}, axisX, axisY, params);
    return;
  }
  float w = 0, h = 0;
  TImage* picture = own ? BackgroundPicture(w, h)
                        : PictureOf(background, mOtherBackgroundImage, mOtherBackgroundName, false, w, h);
  if (picture == nullptr || !(w > 0) || !(h > 0)) return;
  // Tiles of the display size, centred on the middle of the slide.
  const float tileW = w * Vec3Distance(TVec3{c[0].X, c[0].Y, 0}, TVec3{c[1].X, c[1].Y, 0}) / Size.X;
  const float tileH = h * Vec3Distance(TVec3{c[0].X, c[0].Y, 0}, TVec3{c[3].X, c[3].Y, 0}) / Size.Y;
  const TVec3 ux = NormalizeVec3(Vec3Delta(TVec3{c[0].X, c[0].Y, 0}, TVec3{c[1].X, c[1].Y, 0}));
  const TVec3 uy = NormalizeVec3(Vec3Delta(TVec3{c[0].X, c[0].Y, 0}, TVec3{c[3].X, c[3].Y, 0}));
  const TVec3 middle{(c[0].X + c[2].X) / 2, (c[0].Y + c[2].Y) / 2, 0};
  // Counts the tiles on each side of the middle one. A width of 1920 with 960 wide tiles gives 1,
  // so three columns span 2880 and cover the slide.
  const int32_t cols = static_cast<int32_t>(std::ceil(Size.X / w / 2)), rows = static_cast<int32_t>(std::ceil(Size.Y / h / 2));
  TImageDrawParams params;
  params.Opacity = opacity / 255.0f * 100;
  if (own && BackgroundLutBitmap != nullptr) {
    // The background's grade lives in the first slot, as a colour cube made from the lookup.
    if (ColorGrades->Count() == 0) ColorGrades->SetCount(1);
    auto* grade = static_cast<TColorGradeWrapper*>(ColorGrades->GetItem(0));
    if (grade == nullptr) {
      grade = New<TColorGradeWrapper>(nullptr);
      ColorGrades->SetItem(0, grade);
    }
    // If no texture comes out of this, the picture is drawn without a grade.
    grade->PrepareGrade(drawer, 3, BackgroundLutBitmap);
    if (grade->Texture != nullptr) {
      params.GradeTable1 = params.GradeTable2 = grade->Texture;
      params.GradeMode = 1;
    }
  }
  // The axes give the step for one picture pixel. Dividing by the loaded picture's size makes the
  // tile size independent of any reduction.
  const TVec3 ax = ScaleVec3(ux, tileW / picture->Width()), ay = ScaleVec3(uy, tileH / picture->Height());
  // Anchoring at the picture's middle centres each tile on its grid point.
  const TFloatPoint anchor{picture->Width() / 2.0f, picture->Height() / 2.0f};
  for (int32_t row = -rows; row <= rows; ++row)
    for (int32_t col = -cols; col <= cols; ++col)
      drawer->DrawImage(picture, Vec3Combine3(middle, ux, uy, 1, col * tileW, row * tileH), anchor, ax, ay, params);
}

void TSlmSlide::DrawNeighbours(TDeviceDrawer* drawer, const std::vector<TSlmObject*>& objects) {
  if (objects.empty()) return;
  // The neighbours are placed on the screen already; the effect slide's own shift must not move them.
  if (IsEffectSlide) drawer->SetShift(TFloatPoint{0, 0});
  for (TSlmObject* object : objects) drawer->DrawItem(object);
  if (IsEffectSlide) {
    // The shift is put back to the viewport's corner, which the drawing that follows on an effect
    // slide relies on.
    const TRect view = drawer->GetViewportRect();
    drawer->SetShift(TFloatPoint{static_cast<float>(view.Left), static_cast<float>(view.Top)});
  }
}

// Paints from back to front: backgrounds and neighbour objects, the hook, then the children. An
// effect pass leaves out the backgrounds and neighbours but still calls the hook.
void TSlmSlide::Draw(TDeviceDrawer* drawer) {
  TFloatPoint corners[4];
  GetProjectedOutline(corners, 3, 0);
  const bool effectPass = EffectPart != 0 && drawer->IsEffectPass();
  // A slide placed beyond any number has no background to show (its objects lie beyond it too).
  const bool placed = std::all_of(corners, corners + 4, IsFiniteFloatPoint);
  if (!effectPass && placed) {
    // This is the share of the slide's own background, and the other one is blended over it with
    // the remainder. A fade of 0.25 gives 191 and 64; a fade of 0 gives 255 and 0, and nothing
    // more is drawn.
    const auto a = static_cast<uint8_t>(std::nearbyint((1 - std::clamp(OtherFade, 0.0f, 1.0f)) * 255));
    TRenderTargetTexture* layer = nullptr;
    if (!SecondObjects.empty()) {
      // The second slide's background and objects are blended as one picture over the first.
      layer = drawer->BeginLayer();
      DrawBackground(drawer, corners, OtherBackground, 255);
      DrawNeighbours(drawer, SecondObjects);
      if (layer != nullptr) drawer->EndLayer();
    }
    DrawBackground(drawer, corners, Background, 255);
    DrawNeighbours(drawer, FirstObjects);
    // Without second objects no layer is needed: the other background is blended straight over the
    // first background and its objects.
    if (SecondObjects.empty()) DrawBackground(drawer, corners, OtherBackground, static_cast<uint8_t>(255 - a));
    else if (layer != nullptr) drawer->DrawLayer(layer, static_cast<uint8_t>(255 - a));
  }
  if (OnBackgroundDrawn) OnBackgroundDrawn(this, drawer);
  CacheState(false);
  int32_t first = 0;
  if (effectPass) {
    // An effect pass starts after the first splitter: with one at index 2, drawing begins at 3.
    // Without a splitter all children are drawn.
    for (int32_t i = 0; i < GetChildCount(); ++i)
      if (GetChild(i)->IsSplitter) {
        first = i + 1;
        break;
      }
  }
  for (int32_t i = first; i < GetChildCount(); ++i) drawer->DrawItem(GetChild(i));
}

// Runs once per drawer until ReleaseDeviceData clears the mark. If placement or the background
// picture throws, the children are skipped, but the transition is still prepared and the drawer
// still marked, so the failed work is not repeated.
void TSlmSlide::Preload(TDeviceDrawer* drawer) {
  if (drawer == nullptr || !drawer->IsReady() || drawer == PreloadedDrawer) return;
  bool children = true;
  try {
    // Placement comes first because it also runs the resolution pass the objects are measured by.
    UpdatePlacement(true);
    float w = 0, h = 0;
    if (Background.Style == 3)
      if (TImage* picture = BackgroundPicture(w, h)) drawer->PrepareImage(picture, TImageDrawParams());
  } catch (const std::exception&) {
    children = false;
  }
  if (children) {
    try {
      TSlmObject::Preload(drawer);
    } catch (const std::exception&) {
      // The remaining work still runs.
    }
  }
  if (Transition && SlideTransitionPreloader) SlideTransitionPreloader(this, drawer);
  PreloadedDrawer = drawer;
}

// Drops what the drawer holds for the pictures but keeps the pictures loaded. Clearing
// PreloadedDrawer lets a later Preload run again, even on the same drawer.
void TSlmSlide::ReleaseDeviceData(TDeviceDrawer* drawer) {
  if (mBackgroundImage != nullptr && drawer != nullptr) drawer->ReleaseImage(mBackgroundImage);
  if (mOtherBackgroundImage != nullptr && drawer != nullptr) drawer->ReleaseImage(mOtherBackgroundImage);
  TSlmObject::ReleaseDeviceData(drawer);
  PreloadedDrawer = nullptr;
}

// --- mouse ---------------------------------------------------------------------------------------

namespace {

// The casts accept derived classes too, unlike the exact type tests in HandleMouse.
void ResetPointerLooks(TSlmObject* object) {
  if (auto* button = dynamic_cast<TSlmButton*>(object)) button->SetState(kButtonNormal);
  if (auto* text = dynamic_cast<TSlmText*>(object)) text->SetColorState(kColorStateNormal);
  for (int32_t i = 0; i < object->GetChildCount(); ++i) ResetPointerLooks(object->GetChild(i));
}

}  // namespace

void TSlmSlide::ResetPointerStates() { ResetPointerLooks(this); }

TSlmObject* TSlmSlide::HandleMouse(uint32_t shift, float x, float y, int32_t button, int32_t kind,
                                   TSlmActionInfo& action, bool process) {
  // Comes before the early return, so a call with process off still clears old hover and pressed
  // looks.
  ResetPointerStates();
  action = TSlmActionInfo();
  // Other shift values find no object and leave the action empty.
  if (!process || (shift != 0 && shift != 16)) return nullptr;
  TFloatPoint local;
  TSlmObject* object = nullptr;
  // Searches from last to first because Draw paints in list order, which puts the last child on
  // top.
  for (int32_t i = GetChildCount() - 1; i >= 0 && object == nullptr; --i)
    object = GetChild(i)->FindObjectAt(local, SkipTransparent, nullptr, x, y);
  if (object == nullptr) return nullptr;
  TSlmActionInfo parsed;
  ParseObjectAction(object->Action, parsed);
  // Buttons and texts with an action show the pointer: hover, or pressed while a button is held.
  const bool hasAction = !object->Action.empty();
  // The exact type test keeps classes derived from buttons and texts out of the look changes.
  auto* asButton = hasAction && typeid(*object) == typeid(TSlmButton) ? static_cast<TSlmButton*>(object) : nullptr;
  auto* asText = hasAction && typeid(*object) == typeid(TSlmText) ? static_cast<TSlmText*>(object) : nullptr;
  auto look = [&](bool pressed) {
    if (asButton != nullptr) {
      asButton->SetState(pressed ? kButtonPressed : kButtonHover);
      if (asButton->Caption != nullptr) asButton->Caption->SetColorState(pressed ? kColorStateClick : kColorStateHover);
    }
    if (asText != nullptr) asText->SetColorState(pressed ? kColorStateClick : kColorStateHover);
  };
  if (kind == 0) {
    look(shift == 16);
  } else if (kind == 1 && button == 1) {
    look(true);
    object->SetPressed(true);
  } else if (kind == 2 && button == 1) {
    look(false);
    // A click needs both halves on the same object: the action is handed out only if the button
    // went down on it earlier. Pressed is therefore read before it is cleared.
    if (object->Pressed) action = parsed;
    object->SetPressed(false);
  }
  // The object is returned even when it has no action or none is due yet.
  return object;
}

}  // namespace slm
