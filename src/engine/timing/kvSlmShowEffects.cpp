#include "engine/timing/kvSlmShowEffects.h"

#include "render/transitions/kvSlmTypes2.h"

namespace slm {

TShowEffectsCreator ShowEffectsCreator = nullptr;

namespace {

class TNoShowEffects : public TShowEffects {
 public:
  double DefaultTime() override { return 0; }
  double SlideTransitionTime(int32_t) override { return 0; }
  bool SlideEffect(int32_t, TSlideEffectRef& ref) override {
    ref = TSlideEffectRef{u"quick", 0, 0};
    return true;
  }
  TSlmEffect* MakeSlideDescriptor(int32_t, uint32_t) override { return nullptr; }
  void DefaultDescriptors(std::vector<TRef<TSlmEffect>>&) override {}

 protected:
  ~TNoShowEffects() override = default;
};

}  // namespace

TShowEffects* CreateShowEffects(TIniFile* document, int32_t width, int32_t height) {
  if (ShowEffectsCreator != nullptr)
    if (TShowEffects* effects = ShowEffectsCreator(document, width, height)) return effects;
  return New<TNoShowEffects>();
}

}  // namespace slm
