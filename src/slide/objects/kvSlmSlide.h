// TSlmSlide: the root of a slide's object tree and what the show engine, the slide cache and the
// editor hold for one slide. Its own keyframes come from the slide's Root node (a whole slide can
// pan, zoom and rotate); it adds the four time origins, the background (colour, gradient or tiled
// picture), the perspective factor, the resolution pass that finds the largest on-screen size of
// every object, and the mouse handling that turns clicks into object actions.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/pixels/kvColorTypes.h"
#include "slide/objects/kvSlmActionInfo.h"
#include "slide/objects/kvSlmObjects4.h"

namespace slm {

class TIniList;
class TIniObject;
class TImage;
class TSlmSlideHost;
class TSysBitmap;

// Background styles of the record: 0 solid colour, 1 horizontal gradient, 2 vertical gradient,
// 3 tiled picture.
struct TSlmBackground {
  uint8_t Style = 0;
  std::u16string Picture;
  float PictureSize = 100;  // percent
  TRgbColor Color1{0, 0, 0};
  TRgbColor Color2{0, 0, 0};
  TRgbColor DisplayColor1{0, 0, 0};
  TRgbColor DisplayColor2{0, 0, 0};
};

class TSlmSlide;

// Prepares a slide's transition on a drawer at the end of the slide's Preload (a custom slide
// effect builds its effect slide there, ahead of its first frame); empty until the rendering
// library fills it at start-up.
using TSlideTransitionPreloader = std::function<void(TSlmSlide* slide, TDeviceDrawer* drawer)>;
extern TSlideTransitionPreloader SlideTransitionPreloader;

// The slide section's Root node ("object Container:Root"), made when missing; nil for no section.
TIniObject* FindOrCreateRootObject(TIniList* slideSection);

class TSlmSlide : public TSlmObject {
 public:
  // Asserts a host; the slide owns its own animation state. The producer is the show's slide
  // producer (not held), or nil.
  TSlmSlide(TSlmSlideHost* host, int32_t repetition, TObject* producer = nullptr);
  void Dispose() override;

  // Loads the times, the background and the object tree of a slide section. With copy the three
  // sections are copied first and the copies are used.
  void Load(TIniList* mainSection, TIniList* slideSection, TIniList* timesSection, bool copy, int32_t slideIndex,
            double prevEffectDuration, double nextEffectDuration, bool isDialog);
  // The object's own Load stays callable beside the slide's.
  using TSlmObject::Load;

  // 0 SlideBegin, 1 PrevEffectEnd, 2 NextEffectBegin, 3 SlideEnd; another origin is an assertion.
  double GetOriginTime(uint8_t origin) override;
  TFloatPoint GetContainerSize() override { return Size; }
  bool GetParentFrame(TAffineFrame3D& frame) override;
  bool HitTest(const TFloatPoint&, float&, float&) override { return false; }
  bool SetTime(bool recursive, double ms) override;
  void Update(bool recursive, double ms) override;
  bool UpdatePlacement(bool recursive) override;
  void Draw(TDeviceDrawer* drawer) override;
  void Preload(TDeviceDrawer* drawer) override;
  void ReleaseDeviceData(TDeviceDrawer* drawer) override;
  TSlmSlideHost* GetHost() override { return Host; }
  TSlmObject* GetSlide() override { return this; }
  float GetOpacityScale() override { return 100; }
  float GetPerspectiveFactor() override { return PerspectiveFactor; }
  void GetEye(TVec3& eye) override;
  bool AllowsFlatHit(TSlmObject* object) override;
  TRgbColor ToDisplayColor(TRgbColor colour) override;
  void CancelTextRequests(const std::u16string& guid) override;
  void ResolutionInvalidated() override { ResolutionPrepared = false; }

  // The resolution pass; runs at most once per load.
  void PrepareResolution(bool detect);

  void SetBackgroundColor1(TRgbColor colour);
  void SetBackgroundColor2(TRgbColor colour);
  void SetBackgroundStyle(uint8_t style);
  void SetBackgroundPicture(const std::u16string& fileName);
  void SetBackgroundPictureSize(float percent);
  // What a custom slide effect shows of its neighbour slides: a background blended over this one's
  // by the fade (0 leaves it out), and the children of the given slides (nil keeps a list) drawn
  // over the backgrounds. Set anew for every frame of the effect.
  void SetOtherBackground(uint8_t style, const std::u16string& fileName, float size, TRgbColor colour2,
                          TRgbColor colour1, float fade);
  void SetNeighbourObjects(TSlmObject* first, TSlmObject* second);

  // Clicks to actions: the object under the point (nil for none); action receives the action to
  // run (empty when none). kind 0 move, 1 button down, 2 button up; button 1 is the left button.
  TSlmObject* HandleMouse(uint32_t shift, float x, float y, int32_t button, int32_t kind, TSlmActionInfo& action,
                          bool process);
  // Every object back to its normal look.
  void ResetPointerStates();
  // The background picture as prepared (nil before the first use or without one).
  TImage* BackgroundImage() const { return mBackgroundImage; }

  TSlmSlideHost* Host = nullptr;
  TObject* Producer = nullptr;  // the show's slide producer, not held
  TIniList* MainCopy = nullptr;
  TIniList* SlideCopy = nullptr;
  TIniList* TimesCopy = nullptr;
  double LocalTime = 0;
  TDeviceDrawer* PreloadedDrawer = nullptr;
  bool ResolutionPrepared = false;
  TSlmBackground Background;
  TSlmBackground OtherBackground;
  float OtherFade = 0;
  // Children of the neighbour slides, not held: valid for the frame that set them.
  std::vector<TSlmObject*> FirstObjects;
  std::vector<TSlmObject*> SecondObjects;
  // The slide's transition (the engine's parameters of it), or nil.
  TRef<TFilterParams> Transition;
  std::function<void(TSlmSlide* slide, TDeviceDrawer* drawer)> OnBackgroundDrawn;
  bool InResolutionPass = false;
  double SavedTime = 0;
  double LastUpdateTime = -1e300;
  float PerspectiveFactor = 1;
  int32_t Repetition = 0;
  int32_t SlideIndex = -1;
  TFloatPoint ScreenPos;
  double SlideBegin = 0;
  double NextEffectBegin = 0;
  double PrevEffectDuration = 0;
  double NextEffectDuration = 0;
  bool AlwaysUpdate = false;
  bool IsEffectSlide = false;
  // The colour lookup of the background picture's profile to the display's; nil without one.
  TSysBitmap* BackgroundLutBitmap = nullptr;  // owned

 protected:
  ~TSlmSlide() override = default;

 private:
  void LoadBackground(TIniList* main, TIniList* slide);
  void DrawBackground(TDeviceDrawer* drawer, const TFloatPoint* corners, const TSlmBackground& background,
                      uint8_t opacity);
  void DrawNeighbours(TDeviceDrawer* drawer, const std::vector<TSlmObject*>& objects);
  TImage* BackgroundPicture(float& width, float& height);
  // The record's picture in the slot, loaded when its name changed; own: the slide's background,
  // whose colour lookup is made with it.
  TImage* PictureOf(const TSlmBackground& background, TImage*& image, std::u16string& name, bool own, float& width,
                    float& height);
  // Halves the loaded picture while it stays at least twice its display size.
  void ReduceBackground(const TSlmBackground& background, TImage*& image);

  TSlmObjectProps* mOwnState = nullptr;
  TImage* mBackgroundImage = nullptr;  // the background picture, reduced toward its display size
  std::u16string mBackgroundName;
  TImage* mOtherBackgroundImage = nullptr;
  std::u16string mOtherBackgroundName;
};

}  // namespace slm
