/*
 * Checks how the options store writes option values into a transition's definition and reads them
 * back through option paths. The cases are written first and looked up in the effect's node; the
 * reads that follow depend on what those writes left there. The end covers a store with no effect
 * and a manager that is read-only.
 */
#include "editor/styles/effecteditor/EffectOptionsStore.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "render/effects/SlmEffManager.h"
#include "slide/SlideTestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::U8;

TEST(EffectOptionsStore, NeverWritesTheAspectAlwaysCoversAndReadsTheTransitionsKeys) {
  struct Case {
    const char16_t* Key;
    const char* Value;
    const char* Stored;  // nil: not written
  };
  const Case cases[] = {
      {u"AspectRatio", "16:9", nullptr}, {u"aspectratio", "4:3", nullptr}, {u"CoverMode", "0", "1"},
      {u"bstyle", "3", "3"},             {u"TransparentBg", "0", "0"},     {u"bfn", "sky.jpg", "sky.jpg"}};
  TRef<TIniFile> library = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\nobject TheEffect:AnEffect\nend\n"));
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 1920, 1080);
  TEffectProp* effect = manager->NewCustomEffect();
  ASSERT_NE(effect, nullptr);
  auto store = MakeRef<TEffectOptionsStore>();
  store->Effect = effect;
  for (const Case& c : cases) {
    store->WriteValue(u"Slide1", c.Key, WideToByteString(UTF8ToWide(c.Value)));
    TIniItem* item = effect->Node()->FindKey(c.Key);
    if (c.Stored == nullptr) EXPECT_EQ(item, nullptr) << U8(c.Key);
    else EXPECT_EQ(U8(GetValue(item)), c.Stored) << U8(c.Key);
  }
  // Option paths read the transition's keys, with their defaults when a key is absent.
  EXPECT_EQ(U8(store->GetString(u"::bstyle=3")), "1");
  // The loop left bstyle at 3, so the path with =3 reads 1 and the one with =2 reads 0: such a
  // path asks whether the key has that value.
  EXPECT_EQ(U8(store->GetString(u"::bstyle=2")), "0");
  EXPECT_EQ(U8(store->GetString(u"::bcolor:7")), "7");
  EXPECT_EQ(U8(store->GetString(u"::bfn:")), "sky.jpg");
  store->Effect = nullptr;
  EXPECT_EQ(U8(store->GetString(u"::bfn:x")), "x") << "without a transition every key is absent";
  store->Effect = effect;
  manager->ReadOnly = true;
  // No case above wrote bcolor, so an item found here could only come from this write.
  store->WriteValue(u"", u"bcolor", WideToByteString(u"5"));
  EXPECT_EQ(effect->Node()->FindKey(u"bcolor"), nullptr) << "a library that cannot change";
}

}  // namespace
}  // namespace slm
