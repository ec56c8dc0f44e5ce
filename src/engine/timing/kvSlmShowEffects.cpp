/*
 * Answers the engine's questions about slide transitions (times, names and playable descriptors)
 * from the show's document. CreateShowEffects asks an installed creator first and otherwise
 * returns the library implementation, which reads through one effect manager of its own. That
 * manager locates a slide's section by slide order and gives the effect handle; the handle then
 * becomes a descriptor, through a maker for a standard family or through a section built for a
 * single variant of a custom effect.
 */
#include "engine/timing/kvSlmShowEffects.h"

#include <iterator>

#include "engine/timing/kvSlmSlideRandom.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kxStringUtils.h"
#include "render/effects/SlmEffManager.h"
#include "render/effects/SlmEffProps.h"
#include "render/transitions/kvSlmTypes2.h"

namespace slm {

TShowEffectsCreator ShowEffectsCreator = nullptr;

namespace {

// The position gives the family number: EffectFamilyOfName returns the index plus one, so dissolve
// is 1 and swap is 11. The order must therefore agree with the kFamily constants that
// MakeFamilyDescriptor switches on.
const char16_t* const kFamilyNames[] = {u"dissolve", u"hourhand", u"shapes", u"gates", u"page",   u"mosaic",
                                        u"push",     u"slide",    u"curling", u"flip", u"swap"};

// The show's slides follow the slide order (a shuffled show reads its slides in their new order).
class TShowEffectManager : public TSLMEffectManager {
 public:
  using TSLMEffectManager::TSLMEffectManager;

  TEffectProp* CreateSlideEffect(int32_t slide) override {
    TIniSection* section = GetSlideSection(GetIniFile(), slide);
    if (section == nullptr) return nullptr;
    TIniObject* node = section->FindObjectOfClass(u"TheEffect", u"AnEffect");
    if (node == nullptr) {
      // A slide without an effect of its own gets a node that refers to "default", so nil for want
      // of an effect is limited to slides without a section.
      node = TIniObject::Create(section, u"TheEffect", u"AnEffect");
      node->WriteString(u"ref", u"default");
    }
    return CreateEffectProp(node);
  }

 protected:
  ~TShowEffectManager() override = default;
};

// The descriptor of a standard family read from a handle; nil when the family has no enabled choice.
TSlmEffect* MakeFamilyDescriptor(uint32_t family, TEffectProp* effect) {
  // Families that share a maker pass their number on to tell them apart. The custom family ends in
  // the default branch, so callers have to branch it off first.
  switch (family) {
    case kFamilyDissolve: return MakeDissolveEffect(effect);
    case kFamilyHourhand: return MakeHourhandEffect(effect);
    case kFamilyShapes: return MakeShapesEffect(effect);
    case kFamilyGates:
    case kFamilyPage: return MakeDirectionEffect(family, effect);
    case kFamilyMosaic: return MakeMosaicEffect(effect);
    case kFamilyPush:
    case kFamilySlide: return MakeFourWayEffect(family, effect);
    case kFamilyCurling: return MakeCurlingEffect(effect);
    case kFamilyFlip: return MakeFlipEffect(effect);
    case kFamilySwap: return MakeSwapEffect(effect);
    default: return nullptr;
  }
}

// A custom descriptor playing one variant; nil when the variant has no section (nothing to play).
TSlmEffect* MakeCustomDescriptor(TEffectProp* effect, int32_t variant) {
  // Checked before building, so that a variant without a section yields nil.
  if (effect->GetVariantSection(variant, false) == nullptr) return nullptr;
  auto section = TRef<TIniSection>::Adopt(effect->BuildVariantSection(variant));
  if (!section) return nullptr;
  auto descriptor = MakeRef<TSlmEffect>(kFamilyCustom);
  descriptor->Section = section;
  // The built section holds only the chosen variant, so there is one flag and a count of 1
  // whatever index it had: variant 3 also gives a single true.
  descriptor->Flags.assign(1, true);
  descriptor->VariantCount = 1;
  descriptor->SetSmoothLine(ReadFloat(effect->FindValueItem(u"smoothline", false), 0));
  return descriptor.Detach();
}

// The library answers through the document's effect manager; the show never edits the library.
class TLibraryShowEffects : public TShowEffects {
 public:
  TLibraryShowEffects(TIniFile* document, int32_t width, int32_t height)
      : mManager(TRef<TSLMEffectManager>::Adopt(New<TShowEffectManager>(document, width, height))) {
    mManager->ReadOnly = true;
  }

  double DefaultTime() override { return ReadFloat(mManager->GetEffectsNode()->FindKey(u"time"), 0); }

  double SlideTransitionTime(int32_t slideIndex) override { return mManager->GetSlideEffectTime(slideIndex); }

  bool SlideEffect(int32_t slideIndex, TSlideEffectRef& ref) override {
    TEffectProp* effect = mManager->GetSlideEffect(slideIndex);
    // On false, ref is left untouched.
    if (effect == nullptr) return false;
    ref.Name = effect->GetName();
    ref.Time = effect->GetTime();
    ref.SmoothLine = ReadFloat(effect->FindValueItem(u"smoothline", false), 0);
    return true;
  }

  TSlmEffect* MakeSlideDescriptor(int32_t slideIndex, uint32_t family) override {
    TEffectProp* effect = mManager->GetSlideEffect(slideIndex);
    if (effect == nullptr) return nullptr;
    if (family != kFamilyCustom) return MakeFamilyDescriptor(family, effect);
    for (int32_t v = 0; v < effect->GetVariantCount(); ++v)
      if (effect->IsVariantChecked(v)) return MakeCustomDescriptor(effect, v);
    return nullptr;
  }

  // Appends to the list without clearing it. A checked standard effect adds at most one
  // descriptor, while a custom effect adds one for each checked variant that has a section, so
  // three such variants add three.
  void DefaultDescriptors(std::vector<TRef<TSlmEffect>>& list) override {
    const int32_t count = mManager->CountEffects(false);
    for (int32_t i = 0; i < count; ++i) {
      TEffectProp* effect = mManager->GetEffect(i);
      if (effect == nullptr || !effect->IsChecked()) continue;
      const std::u16string cls = LowerCaseW(effect->GetEffectClass());
      // These classes are not in kFamilyNames, so without this line EffectFamilyOfName would
      // report them as custom and their variants would be added.
      if (cls == u"default" || cls == u"defowntime" || cls == u"quick") continue;
      const uint32_t family = EffectFamilyOfName(cls);
      if (family != kFamilyCustom) {
        if (TSlmEffect* descriptor = MakeFamilyDescriptor(family, effect)) list.push_back(TRef<TSlmEffect>::Adopt(descriptor));
        continue;
      }
      for (int32_t v = 0; v < effect->GetVariantCount(); ++v)
        if (effect->IsVariantChecked(v))
          if (TSlmEffect* descriptor = MakeCustomDescriptor(effect, v)) list.push_back(TRef<TSlmEffect>::Adopt(descriptor));
    }
  }

 protected:
  ~TLibraryShowEffects() override = default;

 private:
  TRef<TSLMEffectManager> mManager;
};

}  // namespace

// The comparison is exact, so the caller has to lower the name first, as DefaultDescriptors does.
// Any unknown name counts as custom.
uint32_t EffectFamilyOfName(const std::u16string& lowerName) {
  for (uint32_t i = 0; i < std::size(kFamilyNames); ++i)
    if (lowerName == kFamilyNames[i]) return i + 1;
  return kFamilyCustom;
}

TShowEffects* CreateShowEffects(TIniFile* document, int32_t width, int32_t height) {
  // A creator may decline by returning nil; the library implementation then takes over.
  if (ShowEffectsCreator != nullptr)
    if (TShowEffects* effects = ShowEffectsCreator(document, width, height)) return effects;
  return New<TLibraryShowEffects>(document, width, height);
}

}  // namespace slm
