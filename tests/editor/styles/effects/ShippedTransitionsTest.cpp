// The transition library that ships in the program's data folder, read where the program finds it
// and played by the show's effect library.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "engine/timing/kvSlmShowEffects.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "render/effects/SlmEffManager.h"
#include "render/transitions/kvSlmTypes2.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {
namespace {

// First finds the store through the program's path macros, then checks each definition in it and
// sets it to fully checked, and last lets the show's effect library read the same document.
TEST(ShippedTransitions, TheProgramsStoreHoldsTheElevenFamiliesAndPlaysEveryVariant) {
  TSlmProgram* program = test::ResetProgram();
  TPathModifiersList saved;
  // Called for its effect on the path macros, not for its result: the start-up folders must be set
  // before the macros are saved, or the restore would lose them.
  GetEffectStorePath();
  GetPathModifiers(saved);
  TPathModifiersList list;
  AddPathModifier(list, u"%effects%", program->EffectsFolder, false);
  SetPathModifiers(list);
  const std::u16string path = GetEffectStorePath();
  // Restored before the first assertion, because a fatal failure leaves the test at once and would
  // leave the changed macros to later tests.
  SetPathModifiers(saved);
  ASSERT_EQ(path, program->EffectsFolder + u"/effectstore.ini");
  auto document = MakeRef<TIniFile>();
  ASSERT_TRUE(FileExistsW(path) && document->LoadFromFile(path)) << WideToUTF8(path);

  struct Case {
    const char16_t* Name;
    const char16_t* Group;
    int32_t Variants;  // every digit of its masks, one choice per mask
  };
  // The order counts: entry i is compared with the manager's effect i and, further down, with the
  // show's descriptor i.
  const Case cases[] = {
      {u"dissolve", u"GroupBasic", 1},     {u"hourhand", u"GroupStandart", 18}, {u"shapes", u"GroupStandart", 6},
      {u"gates", u"GroupStandart", 8},     {u"page", u"GroupStandart", 8},      {u"mosaic", u"GroupStandart", 1},
      {u"push", u"GroupStandart", 4},      {u"slide", u"GroupStandart", 4},     {u"curling", u"GroupStandart", 16},
      {u"flip", u"Group3D", 4},            {u"swap", u"Group3D", 4},
  };
  auto manager = MakeRef<TSLMEffectManager>(document.Get(), 0, 0);
  ASSERT_EQ(manager->CountEffects(false), static_cast<int32_t>(std::size(cases)));
  EXPECT_EQ(manager->GetDefaultTime(), 2000);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TEffectProp* effect = manager->GetEffect(static_cast<int32_t>(i));
    ASSERT_NE(effect, nullptr) << WideToUTF8(c.Name);
    EXPECT_EQ(effect->GetName(), c.Name);
    EXPECT_EQ(effect->GetEffectClass(), c.Name);
    EXPECT_EQ(effect->ReadValue(u"group"), c.Group) << WideToUTF8(c.Name);
    EXPECT_EQ(effect->GetCheckState(), 0) << WideToUTF8(c.Name) << " ships unchecked";
    // Written through the manager into the document that the show library is built from next, so
    // this must come before it.
    effect->SetCheckState(2);
  }
  // Every family checked in full: the show draws each with all its variants.
  auto effects = TRef<TShowEffects>::Adopt(CreateShowEffects(document.Get(), 1920, 1080));
  std::vector<TRef<TSlmEffect>> descriptors;
  effects->DefaultDescriptors(descriptors);
  // A family left out by the show would shift the entries after it, so the count is settled before
  // they are compared by index.
  ASSERT_EQ(descriptors.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The family is derived from the definition's name. The variant count shows that the full
    // check state reached each mask, for example all 18 choices of "hourhand".
    EXPECT_EQ(descriptors[i]->Family, EffectFamilyOfName(cases[i].Name)) << WideToUTF8(cases[i].Name);
    EXPECT_EQ(descriptors[i]->VariantCount, cases[i].Variants) << WideToUTF8(cases[i].Name);
  }
}

}  // namespace
}  // namespace slm
