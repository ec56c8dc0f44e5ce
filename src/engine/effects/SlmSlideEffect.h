// Custom slide effects: a transition whose effect section holds a small animated slide of its own.
// TRealSlideFilter builds that effect slide with the shared effect producer; on every frame the
// drawer renders the two slides into its targets, the placeholder pictures of the effect slide
// (pictures whose "ReplaceWithEffectBuffer" is 1 for the outgoing slide, 2 for the incoming one)
// show them, and the effect slide is drawn at the transition's progress.
#pragma once
#include <cstdint>

#include "render/transitions/Dev3DEffects2.h"

namespace slm {

class TIniList;
class TSlideProducer;
class TSlmSlideHost;
class TSlmSource;

// Set by the program when the editor renders frames for `Reelsmith`: the effect slide's view then
// follows the frames' own size.
extern bool SlideEffectBridgeMode;

class TRealSlideFilter : public TSlideEffFilter {
 public:
  // Reads "TransparentBg" and "CustomEffBg" of the section (nil: the defaults).
  explicit TRealSlideFilter(TIniList* section);
  // Frees the effect slide.
  void Dispose() override;

  // The drawer uses the operations below instead.
  void Draw(TEffController*) override {}
  // Passed on to the effect slide.
  void FrameDone(TDeviceDrawer* drawer) override;
  void BindTargets(TCustomD3DEffecter* effecter) override;
  void UnbindTargets() override;
  void Prepare(TDeviceDrawer* drawer) override;
  // The effect slide to its start time + (end time - start time) x progress.
  void SetProgress(float progress) override;
  // The effect slide takes the backgrounds and objects CustomEffBg names.
  void SetTransitionSlides(TDrawItem* outgoing, TDrawItem* incoming) override;

  // 0 the effect's own background, 1 the outgoing slide's, 2 the incoming slide's, 3 both blended
  // by the progress.
  int32_t CustomEffBg = 0;
  float LastProgress = 0;

 protected:
  ~TRealSlideFilter() override = default;
};

// The filter of a custom effect: the slide must be a slide of a slide producer (assertions); no
// section gives a cross-fade. The flag is not used.
TRef<TDrawFilter> CustomEffectCreator(TDrawItem* slide, TIniSection* section, bool flag);

// The producer shared by all custom effects, made for the source and host and made anew when
// another source asks. The store's lock is the caller's to hold.
TSlideProducer* GetEffectProducer(TSlmSource* source, TSlmSlideHost* host);
// Frees the shared producer when it was made for the source: a show's producer takes it along when
// it goes, so that it never outlives the show's source and host.
void DropEffectProducer(TSlmSource* source);
// Frees the shared producer (the program's end, and tests).
void ReleaseEffectProducer();

// Fills CustomFilterCreator and the slides' transition preloader. Calling it again is harmless.
void InstallSlideEffects();

}  // namespace slm
