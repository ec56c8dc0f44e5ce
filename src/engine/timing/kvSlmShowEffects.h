// What the show source asks of a document's transition-effect library: the default transition
// time, each slide's transition time and effect reference, the descriptor of a slide's effect, and
// the descriptors the project's default transition chooses from. By default the document's own
// effect library answers (the rendering library's effect manager); a program or a test may put
// another library in ShowEffectsCreator.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TIniFile;
class TSlmEffect;

// A slide's reference to an effect: the effect's name as written ("default", "quick", "dissolve",
// a custom effect's GUID ...), its own time and smooth line.
struct TSlideEffectRef {
  std::u16string Name;
  double Time = 0;
  double SmoothLine = 0;
};

class TShowEffects : public TRefObject {
 public:
  // The library's default transition time in ms (its text as a number).
  virtual double DefaultTime() = 0;
  // The library's transition time of a slide (0 for a slide without a section).
  virtual double SlideTransitionTime(int32_t slideIndex) = 0;
  // False when the slide has no section.
  virtual bool SlideEffect(int32_t slideIndex, TSlideEffectRef& ref) = 0;
  // A new descriptor for a standard family (1..11) read from the slide's reference, or for family
  // 12 from the section of the effect's first ticked variant; nil when the family has no enabled
  // choice. The caller owns the result.
  virtual TSlmEffect* MakeSlideDescriptor(int32_t slideIndex, uint32_t family) = 0;
  // Appends, in library order, the descriptors of the effects ticked in the chooser (one per
  // ticked variant with a section for custom effects; none for the pseudo-effects).
  virtual void DefaultDescriptors(std::vector<TRef<TSlmEffect>>& list) = 0;

 protected:
  ~TShowEffects() override = default;
};

// (document, show width, show height) -> a library over the document, or nil.
using TShowEffectsCreator = TShowEffects* (*)(TIniFile* document, int32_t width, int32_t height);
extern TShowEffectsCreator ShowEffectsCreator;

// The creator's library, or the document's own effect library without a creator (or when the
// creator gives nil).
TShowEffects* CreateShowEffects(TIniFile* document, int32_t width, int32_t height);

// The family (1 .. 11) of a standard effect name in lower case, 12 (custom) for any other name.
uint32_t EffectFamilyOfName(const std::u16string& lowerName);

}  // namespace slm
