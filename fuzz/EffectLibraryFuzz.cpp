// The transition-effect library on arbitrary bytes, as a user's imported effect document: read as
// an extended-INI document, then every effect (and slide reference) is read through the manager,
// built into transition descriptors, checked and unchecked, cloned, imported into a project,
// merged with a copy of itself, copied into an empty library and cleaned; the edited document is
// written and must read back with the same number of effects. Any exception or assertion is a
// finding.
// Links: slm_render
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "render/effects/SlmEffManager.h"
#include "render/effects/SlmEffProps.h"
#include "render/transitions/kvSlmTypes2.h"

using namespace slm;

namespace {

// Walks bounded by what a chooser could list: a damaged count must not turn into a long run here.
constexpr int32_t kMaxEffects = 64;
constexpr int32_t kMaxSlides = 32;
constexpr int32_t kMaxVariants = 16;
// The library's own bound (kMaxEffectVariants) keeps every walk over all variants finite, but a few
// thousand variants copied and merged several times exceed the fuzzer's time limit under the
// sanitizers: such inputs are read, not copied.
constexpr int32_t kMaxCopiedVariants = 256;

uint32_t Build(TEffectProp* effect) {
  using TBuilder = TSlmEffect* (*)(TEffectProp*);
  static const TBuilder builders[] = {
      MakeDissolveEffect,
      MakeHourhandEffect,
      MakeShapesEffect,
      MakeMosaicEffect,
      MakeCurlingEffect,
      MakeFlipEffect,
      MakeSwapEffect,
      [](TEffectProp* e) { return MakeDirectionEffect(4, e); },
      [](TEffectProp* e) { return MakeFourWayEffect(7, e); },
  };
  uint32_t sum = 0;
  for (TBuilder build : builders) {
    auto descriptor = TRef<TSlmEffect>::Adopt(build(effect));
    if (!descriptor) continue;
    auto copy = TRef<TSlmEffect>::Adopt(CloneSlmEffect(descriptor.Get()));
    sum += static_cast<uint32_t>(descriptor->VariantCount + copy->Flags.size());
  }
  return sum;
}

uint32_t Read(TEffectProp* effect) {
  if (effect == nullptr) return 0;
  uint32_t sum = static_cast<uint32_t>(effect->GetName().size() + effect->GetEffectClass().size());
  for (const char16_t* key : {u"caption", u"time", u"revision", u"key", u"smoothline"})
    sum += static_cast<uint32_t>(effect->ReadValue(key).size());
  sum += static_cast<uint32_t>(effect->GetCheckState() + effect->GetStdIdx() + effect->GetTime() + effect->IsLocal());
  const int32_t variants = effect->GetVariantCount();
  if (variants < 0 || variants > kMaxEffectVariants) fuzz::Finding("a variant count outside its bound");
  for (int32_t v = 0; v < variants && v < kMaxVariants; ++v) {
    sum += effect->IsVariantChecked(v) ? 1u : 0u;
    if (TIniItem* item = effect->GetVariantItem(v)) sum += static_cast<uint32_t>(item->GetValue().size());
    if (v < 2) {
      auto built = TRef<TIniSection>::Adopt(effect->BuildVariantSection(v));
      if (built) sum += static_cast<uint32_t>(built->Count());
    }
  }
  return sum + Build(effect);
}

// Imported into a project (every effect assigned to a slide), merged back and forth, copied into
// the project, then checked, cloned and cleaned in the input's own library.
uint32_t CopyAndEdit(TIniFile* document, TSLMEffectManager* library) {
  uint32_t sink = 0;
  const int32_t count = library->GetCount();
  auto projectDocument = MakeRef<TIniFile>();
  projectDocument->WriteString(u"Times", u"opt_slidescount", u"1");
  projectDocument->FindOrAddSection(u"Slide1");
  auto project = MakeRef<TSLMEffectManager>(projectDocument.Get(), 320, 240);
  for (int32_t i = 0; i < count && i < kMaxEffects; ++i) project->ImportEffect(0, library->GetEffect(i), (i & 1) == 0);
  sink = sink + Read(project->GetSlideEffect(0));

  auto copyDocument = MakeRef<TIniFile>();
  copyDocument->Assign(document);
  auto copy = MakeRef<TSLMEffectManager>(copyDocument.Get(), 0, 0);
  sink = sink + static_cast<uint32_t>(MergeEffectRevisions(library, copy.Get()));
  sink = sink + static_cast<uint32_t>(MergeEffectRevisions(project.Get(), library));
  CopyAllEffects(library, project.Get(), true);

  // Edits on the input's own library.
  const int32_t defined = library->CountEffects(false);
  for (int32_t i = 0; i < defined && i < kMaxEffects; ++i) {
    TEffectProp* effect = library->GetEffect(i);
    if (effect == nullptr) continue;
    effect->SetCheckState(i % 3);
    sink = sink + static_cast<uint32_t>(effect->GetCheckState());
    if (i < 4) {
      if (TEffectProp* clone = CloneEffect(effect, u"clone")) sink = sink + Read(clone);
      auto saved = MakeRef<TIniSection>();
      SaveCheckedVariants(effect, saved.Get());
      RestoreCheckedVariants(effect, saved.Get());
    }
  }
  RemoveOrphanEffectSections(library);
  if (TEffectProp* first = library->GetEffect(0))
    sink = sink + static_cast<uint32_t>(RemoveKeysExcept(first, {u"caption", u"key", u"time"}));

  return sink;
}

TRef<TIniFile> Load(const uint8_t* data, size_t size) {
  auto ini = MakeRef<TIniFile>();
  auto stream = TRef<TMemoryStream>::Adopt(fuzz::InputStream(data, size));
  if (stream) ini->LoadFromStream(stream.Get());
  return ini;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  static const bool hooked = (SetAssertHook(&fuzz::AbortOnAssertion), true);
  (void)hooked;
  volatile uint32_t sink = 0;

  TRef<TIniFile> document = Load(data, size);
  auto library = MakeRef<TSLMEffectManager>(document.Get(), 0, 0);
  const int32_t count = library->GetCount();
  for (int32_t i = 0; i < count && i < kMaxEffects; ++i) sink = sink + Read(library->GetEffect(i));
  const int32_t slides = library->GetSlideCount();
  for (int32_t s = 0; s < slides && s < kMaxSlides; ++s) {
    sink = sink + Read(library->GetSlideEffect(s));
    library->SetSlideEffectTime(s, 1234);
  }
  bool small = count <= kMaxEffects;
  for (int32_t i = 0; i < count && small; ++i) small = library->GetEffect(i)->GetVariantCount() <= kMaxCopiedVariants;
  if (small && slides <= kMaxSlides) RefreshOutdatedSlideEffects(library.Get());
  if (small) sink = sink + CopyAndEdit(document.Get(), library.Get());

  // What was edited is written and reads back.
  const int32_t before = library->CountEffects(false);
  auto bytes = MakeRef<TMemoryStream>();
  if (!document->SaveToStream(bytes.Get(), true)) fuzz::Finding("an edited library could not be written");
  bytes->SetPosition(0);
  auto reread = MakeRef<TIniFile>();
  reread->LoadFromStream(bytes.Get());
  // A key the input named like an object or end line ("object]") cannot be written so that it reads
  // back as a key; the format has no escape for names, so counts are compared only where the text
  // itself reads back as written.
  auto rewritten = MakeRef<TMemoryStream>();
  reread->SaveToStream(rewritten.Get(), true);
  const bool stable = rewritten->GetSize() == bytes->GetSize() &&
                      std::memcmp(rewritten->Memory(), bytes->Memory(), static_cast<size_t>(bytes->GetSize())) == 0;
  auto again = MakeRef<TSLMEffectManager>(reread.Get(), 0, 0);
  if (stable && again->CountEffects(false) != before)
    fuzz::Finding("a written library reads back with another effect count");
  return 0;
}
