/*
 * Exercises the effect library manager and the free functions around it on ini documents parsed
 * from strings, so the expectations are about names, keys and sections rather than pictures. A
 * test typically parses its text with EffectDocument, lays a TSLMEffectManager over the result,
 * acts through TEffectProp handles and then reads the same nodes back. Since manager and document
 * share those nodes, an edit made through either shows in the other. Where nothing may change, the
 * whole document is serialised before and after and compared as text. The groups run from lookup
 * and inheritance through variants and check masks to import, refresh, merge, cloning and cleaning
 * between two documents.
 */
#include "render/effects/SlmEffManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvTime.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

// A document read from text ("\n" line breaks), as a user's file would be.
TRef<TIniFile> EffectDocument(const std::string& text) {
  auto ini = MakeRef<TIniFile>();
  auto stream = MakeRef<TMemoryStream>();
  // The three bytes in front are the UTF-8 byte order mark, which marks the text as UTF-8. Even a
  // document made from "" therefore reaches the loader as a stream of three bytes.
  const std::string bytes = "\xEF\xBB\xBF" + text;
  stream->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position behind the last byte, so the stream is rewound for the loader to
  // start at the mark.
  stream->SetPosition(0);
  // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and cannot
  // stand in a function that returns one. A failed load is thus reported and the test goes on with
  // whatever was read.
  EXPECT_TRUE(ini->LoadFromStream(stream.Get()));
  return ini;
}

// Serialises the whole document, which lets a test prove that a call changed nothing anywhere, not
// just in the keys it thought of. The string is built from the stream's size, so it does not
// depend on a terminating zero.
std::string DocumentText(TIniFile* ini) {
  auto stream = MakeRef<TMemoryStream>();
  EXPECT_TRUE(ini->SaveToStream(stream.Get(), false));
  return std::string(reinterpret_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->GetSize()));
}

// Turns the library's UTF-16 text into bytes that can be joined with narrow strings, compared with
// the char tables of the cases and streamed into failure messages.
std::string U8(const std::u16string& text) { return WideToUTF8(text); }

// The shipped-library shape: two standard effects, one custom with two options, and the
// definition of a custom effect with user properties.
const char kLibrary[] =
    "[Main]\n"
    "object TheEffect:AnEffect\n"
    "  time=1500\n"
    "  object hourhand:hourhand\n"
    "    caption=Hour hand\n"
    "    group=GroupStandart\n"
    "    key=action,direction\n"
    "    action=10\n"
    "    direction=011000000\n"
    "    stdidx=4\n"
    "    time=9999\n"
    "    revision=2.5\n"
    "  end\n"
    "  object push:push\n"
    "    caption=Push\n"
    "    key=direction\n"
    "    direction=0000\n"
    "    stdidx=9\n"
    "  end\n"
    "  object {C0FFEE00-0000-0000-0000-000000000001}:custom\n"
    "    caption=Cubes\n"
    "    group=GroupCustom\n"
    "    key=action,direction\n"
    "    sectionfield=action,direction\n"
    "    action=11\n"
    "    direction=0110\n"
    "    slide_10_1000=A\n"
    "    slide_01_0100=B\n"
    "    userprops=2\n"
    "    prop1=id:speed;caption:Speed\n"
    "    prop2=caption:Nothing\n"
    "    speed=7\n"
    "    revision=3\n"
    "  end\n"
    "  object {C0FFEE00-0000-0000-0000-000000000002}:custom\n"
    "    caption=Bars\n"
    "    key=direction\n"
    "    sectionfield=direction\n"
    "    direction=0110\n"
    "    slide_0100=C\n"
    "    slide_0010=D\n"
    "  end\n"
    "end\n"
    "\n"
    "[effect_B]\n"
    "CoverMode=1\n"
    "object Container:Root\n"
    "  object Box:Rectangle\n"
    "  end\n"
    "end\n";

// Names of the third and fourth definitions of kLibrary, so their handles have the indices 2 and
// 3. The upper-case digits matter: a node keeps this spelling, while GetName answers in lower case
// and lookups ignore case. Tests that compare with these constants check the stored spelling.
constexpr char16_t kCubes[] = u"{C0FFEE00-0000-0000-0000-000000000001}";
constexpr char16_t kBars[] = u"{C0FFEE00-0000-0000-0000-000000000002}";

// A project: three slides, the first on the library's hour hand, the second without reference,
// the third on a custom effect it carries a copy of.
const char kProject[] =
    "[Main]\n"
    "opt_scr_width=800\n"
    "opt_scr_height=600\n"
    "object TheEffect:AnEffect\n"
    "  time=2000\n"
    "end\n"
    "\n"
    "[Times]\n"
    "opt_slidescount=4\n"
    "\n"
    "[Slide1]\n"
    "object TheEffect:AnEffect\n"
    "  ref=HourHand\n"
    "  time=700\n"
    "end\n"
    "\n"
    "[Slide2]\n"
    "x=1\n"
    "\n"
    "[Slide3]\n"
    "object TheEffect:AnEffect\n"
    "  ref=defowntime\n"
    "end\n";

// Starts from a document without any section. The manager has to add Main, the TheEffect node and
// its time of 2000 itself, and the count of 3 comes from the pseudo-effects alone, with no node
// made for them.
TEST(EffectLibrary, AnEmptyDocumentGetsItsEffectsNodeAndCountsThePseudoEffects) {
  auto ini = EffectDocument("");
  auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 640, 480);
  EXPECT_EQ(manager->GetCount(), 3);
  TIniObject* node = FindObjectOfClass(ini->FindSection(u"Main"), u"TheEffect", u"AnEffect");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(ReadString(node, u"time", u""), u"2000");
  const char16_t* names[] = {u"default", u"defowntime", u"quick"};
  for (int32_t i = 0; i < 3; ++i) {
    TEffectProp* effect = manager->GetEffect(i);
    ASSERT_NE(effect, nullptr) << i;
    EXPECT_EQ(effect->GetName(), names[i]);
    EXPECT_TRUE(effect->IsLocal());
    EXPECT_EQ(effect->ReadValue(u"caption"), names[i]);
    // The first two pseudo-effects share a group and "quick" has another, hence the choice by
    // index. As captions they give their bare names.
    EXPECT_EQ(effect->ReadValue(u"group"), i == 2 ? u"GroupBasic" : u"GroupFromProjectOptions");
    EXPECT_EQ(manager->FindEffect(names[i]), effect) << "made once";
  }
  // Both ends of the index range answer null instead of failing: 3 is one past the last
  // pseudo-effect, -1 lies before the first.
  EXPECT_EQ(manager->GetEffect(3), nullptr);
  EXPECT_EQ(manager->GetEffect(-1), nullptr);
  // The pseudo-effects belong to no document.
  EXPECT_EQ(GetCount(node->Objects()), 0);
  EXPECT_EQ(manager->GetPseudoEffect(u"other"), nullptr);
  // The switch takes effect at once, even for handles already handed out above: count, lookup by
  // name and lookup by index all stop offering the pseudo-effects.
  manager->PseudoEffects = false;
  EXPECT_EQ(manager->GetCount(), 0);
  EXPECT_EQ(manager->FindEffect(u"default"), nullptr);
  EXPECT_EQ(manager->GetEffect(0), nullptr);
}

TEST(EffectLibrary, PseudoEffectsFollowTheDefinitionsAndOnlyWhenMissing) {
  auto ini = EffectDocument(std::string(kLibrary) + "[x]\n");
  // The library defines "quick" itself: the two missing pseudo-effects follow its three nodes.
  TIniObject* effects = FindObjectOfClass(ini->FindSection(u"Main"), u"TheEffect", u"AnEffect");
  // kLibrary brings four definitions and this node makes five. Its name differs from the
  // pseudo-effect "quick" in case alone and still takes its place, so just "default" and
  // "defowntime" are appended: 5 + 2 = 7, at the indices 5 and 6.
  TIniObject::Create(effects, u"Quick", u"quick");
  auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 0, 0);
  EXPECT_EQ(manager->GetCount(), 7);
  EXPECT_EQ(manager->CountEffects(false), 5);
  EXPECT_EQ(manager->GetEffect(4)->GetName(), u"quick");
  // The handle at index 4 stands for the node in the document, not for a pseudo-effect of the same
  // name. Its GetName is lower case although the node is spelled "Quick".
  EXPECT_EQ(manager->GetEffect(4)->Node(), effects->FindObject(u"Quick"));
  EXPECT_EQ(manager->GetEffect(5)->GetName(), u"default");
  EXPECT_EQ(manager->GetEffect(6)->GetName(), u"defowntime");
  EXPECT_EQ(manager->GetEffect(7), nullptr);
  // Handles are cached by index.
  EXPECT_EQ(manager->GetEffect(0), manager->GetEffect(0));
  EXPECT_EQ(manager->FindEffect(u"HourHand"), manager->GetEffect(0));
  EXPECT_EQ(manager->FindEffect(u"HourHand")->GetName(), u"hourhand");
  // The index found by name counts in document order and ignores case; a name without an effect
  // gives -1, matching the null from FindEffect.
  EXPECT_EQ(manager->IndexOfEffect(u"PUSH"), 1);
  EXPECT_EQ(manager->IndexOfEffect(u"none"), -1);
  EXPECT_EQ(manager->FindEffect(u"none"), nullptr);
}

TEST(EffectLibrary, ConstructionReadsTheShowSizeWhenNoneIsGiven) {
  struct Case {
    const char* Document;
    int32_t Width, Height, ExpectedWidth, ExpectedHeight;
  };
  // Zero and negative sizes both count as not given. Then the Main section decides, and where it
  // has no value, or one that is no number such as "wide", 1920 x 1080 is used. The third row
  // shows that a given size wins over the document's.
  const Case cases[] = {
      {"", 0, 0, 1920, 1080},
      {"[Main]\nopt_scr_width=800\nopt_scr_height=600\n", 0, -5, 800, 600},
      {"[Main]\nopt_scr_width=800\nopt_scr_height=600\n", 1024, 768, 1024, 768},
      {"[Main]\nopt_scr_width=wide\n", 0, 0, 1920, 1080},
  };
  for (const Case& c : cases) {
    auto ini = EffectDocument(c.Document);
    auto manager = MakeRef<TSLMEffectManager>(ini.Get(), c.Width, c.Height);
    EXPECT_EQ(manager->GetWidth(), c.ExpectedWidth) << c.Document;
    EXPECT_EQ(manager->GetHeight(), c.ExpectedHeight) << c.Document;
    // Main exists afterwards in every row, including the one whose document had no sections, so
    // later code can look it up without making it.
    EXPECT_NE(ini->FindSection(u"Main"), nullptr) << c.Document;
  }
  test::CaptureReports reports;
  // A null document is refused with an exception at construction; the manager does not make up an
  // empty document of its own.
  EXPECT_THROW(MakeRef<TSLMEffectManager>(nullptr, 1, 1), EAbort);
}

TEST(EffectLibrary, ValuesOfDefinitionsAndReferencesAreInherited) {
  auto library = EffectDocument(kLibrary);
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  TEffectProp* hourhand = manager->FindEffect(u"hourhand");
  // A library slide: a reference in the same document, with a key of its own.
  TIniSection* slide = library->FindOrAddSection(u"Slide1");
  // The number of slides is read from this key in Times and not from the sections present. Slide
  // indices start at 0 while section names start at 1, so index 0 below is the section Slide1.
  library->WriteString(u"Times", u"opt_slidescount", u"1");
  TIniObject* node = TIniObject::Create(slide, u"TheEffect", u"AnEffect");
  // Written in capitals although the definition is "hourhand": a reference finds its definition
  // whatever the case.
  node->WriteString(u"ref", u"HOURHAND");
  node->WriteString(u"caption", u"own caption");
  node->WriteString(u"action", u"01");
  TEffectProp* reference = manager->GetSlideEffect(0);
  ASSERT_NE(reference, nullptr);
  EXPECT_TRUE(reference->IsReference());
  EXPECT_EQ(reference->Referenced(), hourhand);
  struct Case {
    TEffectProp* Effect;
    const char16_t* Key;
    const char16_t* Value;
  };
  // The rows tell the sources apart by their values. The definition's node says time=9999 but 1500
  // is expected, which is the effects node's time. For the reference, "action" gives its own 01
  // instead of the definition's 10, "direction" is missing from its node and comes from the
  // definition, and its own caption is passed over. "default" answers no time, while "defowntime"
  // shows the library's.
  const Case cases[] = {
      // The time of a library definition is the library's, whatever its node holds.
      {hourhand, u"time", u"1500"},
      {hourhand, u"action", u"10"},
      {hourhand, u"missing", u""},
      // A reference: the caption always from the definition, its own keys first, then the
      // definition's, then the effects node's.
      {reference, u"caption", u"Hour hand"},
      {reference, u"action", u"01"},
      {reference, u"direction", u"011000000"},
      {reference, u"time", u"1500"},
      {manager->FindEffect(u"defowntime"), u"time", u"1500"},
      {manager->FindEffect(u"default"), u"time", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Effect->ReadValue(c.Key), c.Value) << U8(c.Key);
  EXPECT_EQ(hourhand->GetTime(), 1500);
  // The free functions accept a null handle and answer neutral values, so callers can pass the
  // result of a failed lookup straight on. The standard index for null is 3, the same as for
  // "quick", not 0 or -1.
  EXPECT_EQ(ReadValue(nullptr, u"caption"), u"");
  EXPECT_EQ(GetTime(nullptr), 0);
  EXPECT_EQ(GetCheckState(nullptr), 0);
  EXPECT_EQ(GetStdIdx(nullptr), 3);

  // Writing: a reference's caption goes to its definition too; a definition's time to the library.
  EXPECT_TRUE(reference->WriteValue(u"caption", u"Clock"));
  EXPECT_EQ(hourhand->ReadValue(u"caption"), u"Clock");
  EXPECT_EQ(ReadString(node, u"caption", u""), u"Clock");
  EXPECT_TRUE(hourhand->WriteValue(u"time", u"2500"));
  EXPECT_EQ(manager->GetDefaultTime(), 2500);
  // Setting the time through one definition changes it for its neighbours too: hour hand was
  // written, push now reads 2500, because both take it from the effects node.
  EXPECT_EQ(manager->FindEffect(u"push")->GetTime(), 2500);
  // In read-only mode a write reports false and leaves the old value, so a caller has to look at
  // the result to know whether its change was kept.
  manager->ReadOnly = true;
  EXPECT_FALSE(hourhand->WriteValue(u"caption", u"x"));
  EXPECT_EQ(hourhand->ReadValue(u"caption"), u"Clock");
}

TEST(EffectLibrary, ClassAndStandardKindOfDefinitionsAndReferences) {
  auto library = EffectDocument(std::string(kLibrary) +
                                "[Times]\nopt_slidescount=5\n"
                                "[Slide1]\nobject TheEffect:AnEffect\n  ref=push\nend\n"
                                "[Slide2]\nobject TheEffect:AnEffect\n  ref=Default\nend\n"
                                "[Slide3]\nobject TheEffect:AnEffect\n  ref=quick\nend\n"
                                "[Slide4]\nobject TheEffect:AnEffect\n  ref=gone\nend\n"
                                "[Slide5]\nobject TheEffect:AnEffect\n  ref=defowntime\nend\n");
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  struct Case {
    TEffectProp* Effect;
    const char16_t* Class;
    int32_t StdIdx;
    std::vector<std::u16string> Keys;
  };
  // Definitions answer the stdidx of their node, and a reference answers that of its definition,
  // as push does with 9. The custom effect gives -1. The remaining numbers come from names:
  // default 0, defowntime 1, quick 3, and 2 for a reference whose definition cannot be found. The
  // class of a reference is the lower-cased name it refers to where there is no node, so "Default"
  // becomes "default".
  const Case cases[] = {
      {manager->FindEffect(u"hourhand"), u"hourhand", 4, {u"action", u"direction"}},
      {manager->FindEffect(kCubes), u"custom", -1, {u"action", u"direction"}},
      {manager->GetSlideEffect(0), u"push", 9, {u"direction"}},
      {manager->GetSlideEffect(1), u"default", 0, {}},
      {manager->GetSlideEffect(2), u"quick", 3, {}},
      // A reference whose definition is missing answers its own name and the one key "checked".
      {manager->GetSlideEffect(3), u"gone", 2, {u"checked"}},
      {manager->GetSlideEffect(4), u"defowntime", 1, {}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.Effect, nullptr) << U8(c.Class);
    EXPECT_EQ(c.Effect->GetEffectClass(), c.Class);
    EXPECT_EQ(c.Effect->GetStdIdx(), c.StdIdx) << U8(c.Class);
    EXPECT_EQ(c.Effect->GetKeyList(), c.Keys) << U8(c.Class);
  }
  // A pseudo-effect referenced by a slide is not a library node: the standard kinds come from the name.
  manager->PseudoEffects = false;
  // With the pseudo-effects switched off, the slide that refers to "Default" still answers 0. The
  // number must not depend on finding a handle for the name.
  EXPECT_EQ(manager->GetSlideEffect(1)->GetStdIdx(), 0);
}

TEST(EffectLibrary, SlidesGetTheirReferenceOnFirstUse) {
  auto ini = EffectDocument(kProject);
  auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 0, 0);
  // The count is 4 as Times says, although the document holds only three slide sections. Code that
  // walks the slides must expect a null effect within the count.
  EXPECT_EQ(manager->GetSlideCount(), 4);
  EXPECT_EQ(manager->GetWidth(), 800);
  // Slide2 holds nothing but x=1, so asking for its effect changes the document: a TheEffect node
  // with ref=default is added to the section. A second request returns the same handle rather than
  // adding another node.
  TEffectProp* second = manager->GetSlideEffect(1);
  ASSERT_NE(second, nullptr);
  TIniObject* made = FindObjectOfClass(ini->FindSection(u"Slide2"), u"TheEffect", u"AnEffect");
  EXPECT_EQ(second->Node(), made);
  EXPECT_EQ(ReadString(made, u"ref", u""), u"default");
  EXPECT_EQ(manager->GetSlideEffect(1), second);
  // Slide 4 has no section; slide 5 is past the count.
  EXPECT_EQ(manager->GetSlideEffect(3), nullptr);
  EXPECT_EQ(manager->GetSlideEffectTime(3), 0);
  EXPECT_EQ(manager->GetSlideEffect(4), nullptr);
  EXPECT_EQ(manager->GetSlideEffect(-1), nullptr);
  // Index -1 does not mean a bad slide here but the library itself, and gives the default time of
  // 2000. A slide without a section gives 0 instead, so the two must not be confused.
  EXPECT_EQ(manager->GetSlideEffectTime(-1), 2000);
}

TEST(EffectLibrary, TransitionTimesDependOnTheReferenceAndTheCheckedEffects) {
  struct Case {
    const char* Ref;
    const char* OwnTime;  // null: none
    bool AnyChecked;
    int32_t Time;
    const char* TimeAfter;  // the reference's "time" afterwards ("" none)
  };
  // With nothing checked, "default" and "defowntime" have no transition and take 0. With something
  // checked, "default" takes the library's 2000 and "defowntime" its own time. "quick" stays at 0
  // even with 500 in its node, and that key is left alone. Another name uses its own time whether
  // or not anything is checked, and has 0 without one; the default does not step in.
  const Case cases[] = {
      {"default", nullptr, false, 0, ""},
      {"default", nullptr, true, 2000, ""},
      {"quick", "500", true, 0, "500"},
      {"defowntime", nullptr, false, 0, ""},
      {"defowntime", "900", true, 900, "900"},
      // Asked for its time, a defowntime reference without one takes the default.
      {"defowntime", nullptr, true, 2000, "2000"},
      {"custom1", "1200", false, 1200, "1200"},
      {"custom1", nullptr, true, 0, ""},
  };
  for (const Case& c : cases) {
    // One definition with the single key "checked" is enough to steer AnyEffectChecked, as its
    // mask is the only one in the library.
    std::string text = "[Main]\nobject TheEffect:AnEffect\n  time=2000\n  object dissolve:dissolve\n    key=checked\n";
    text += c.AnyChecked ? "    checked=1\n" : "    checked=0\n";
    text += "  end\nend\n[Times]\nopt_slidescount=1\n[Slide1]\nobject TheEffect:AnEffect\n  ref=";
    text += c.Ref;
    text += "\n";
    if (c.OwnTime != nullptr) text += std::string("  time=") + c.OwnTime + "\n";
    text += "end\n";
    auto ini = EffectDocument(text);
    auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 0, 0);
    EXPECT_EQ(manager->AnyEffectChecked(), c.AnyChecked) << text;
    // Asked before the node is inspected, because the question itself may write: the row with a
    // defowntime reference and no time gains time=2000 through this call.
    EXPECT_EQ(manager->GetSlideEffectTime(0), c.Time) << text;
    EXPECT_EQ(U8(GetValue(manager->GetSlideEffect(0)->Node()->FindKey(u"time"))), c.TimeAfter) << text;
  }
}

TEST(EffectLibrary, SettingASlideTimeSwitchesBetweenDefaultAndOwnTime) {
  struct Case {
    const char* Ref;
    int32_t Ms;
    const char* RefAfter;
    const char* TimeAfter;
    const char* StdIdxAfter;
  };
  // The documents have no Main section, so the default time is the 2000 the manager supplies. A
  // time equal to it turns "defowntime" into "default" and removes the time key; any other time
  // turns "default" into "defowntime", stores the time and sets stdidx to 1. A named effect such
  // as push keeps its reference and gets a time of its own. "quick" ignores the call, so its 5
  // remains.
  const Case cases[] = {
      {"defowntime", 2000, "default", "", ""},
      {"defowntime", 3000, "defowntime", "3000", ""},
      {"default", 2000, "default", "", ""},
      {"default", 1000, "defowntime", "1000", "1"},
      {"quick", 1000, "quick", "5", ""},
      {"push", 1000, "push", "1000", ""},
  };
  for (const Case& c : cases) {
    const bool quick = std::string(c.Ref) == "quick";
    auto ini = EffectDocument(std::string("[Times]\nopt_slidescount=1\n[Slide1]\nobject TheEffect:AnEffect\n  ref=") +
                              c.Ref + "\n" + (quick ? "  time=5\n" : "") + "end\n");
    TIniObject* node = FindObjectOfClass(ini->FindSection(u"Slide1"), u"TheEffect", u"AnEffect");
    auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 0, 0);
    manager->SetSlideEffectTime(0, c.Ms);
    EXPECT_EQ(U8(ReadString(node, u"ref", u"")), c.RefAfter) << c.Ref << " " << c.Ms;
    EXPECT_EQ(U8(GetValue(node->FindKey(u"time"))), c.TimeAfter) << c.Ref << " " << c.Ms;
    EXPECT_EQ(U8(GetValue(node->FindKey(u"stdidx"))), c.StdIdxAfter) << c.Ref << " " << c.Ms;
  }
  auto ini = EffectDocument("");
  auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 0, 0);
  // Index -1 addresses the library's default time here as well, mirroring GetSlideEffectTime.
  manager->SetSlideEffectTime(-1, 4500);
  EXPECT_EQ(manager->GetDefaultTimeText(), u"4500");
}

TEST(EffectVariants, OptionsSpanTheVariantsOfACustomEffect) {
  auto library = EffectDocument(kLibrary);
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  TEffectProp* cubes = manager->FindEffect(kCubes);
  EXPECT_EQ(cubes->GetVariantOptions(), (std::vector<std::u16string>{u"action", u"direction"}));
  // The count is the product of the mask lengths: two digits of action times four of direction
  // make 8. Digits that are 0 count too, since a mask's length gives the choices and its ones say
  // which are checked.
  EXPECT_EQ(cubes->GetVariantCount(), 8);
  struct Case {
    int32_t Variant;
    const char16_t* Item;  // null: none
    bool Checked;
  };
  // A variant number is split with the last option running fastest, and the item's name holds one
  // mask per option with a single 1. Variant 5 is 1 * 4 + 1, so action takes its second digit and
  // direction its second: slide_01_0100. It is checked when the effect's masks have a 1 at both
  // places: action=11 and direction=0110 check 5, but not 4, whose direction digit is the first.
  const Case cases[] = {
      {0, u"slide_10_1000", false}, {5, u"slide_01_0100", true}, {6, u"slide_01_0010", true},
      {4, u"slide_01_1000", false}, {1, u"slide_10_0100", true},
      // Past the count the walk wraps around; such a variant is never checked.
      {8, u"slide_10_1000", false},
      {-1, nullptr, false},
  };
  for (const Case& c : cases) {
    TIniItem* item = cubes->GetVariantItem(c.Variant);
    // Items are looked up, never made: only A and B exist.
    const bool exists = c.Item != nullptr && cubes->Node()->FindKey(c.Item) != nullptr;
    EXPECT_EQ(item != nullptr, exists) << c.Variant;
    if (item != nullptr) {
      EXPECT_EQ(item->GetName(), c.Item);
    }
    // Being checked does not need an item: variant 1 is slide_10_0100, which the library lacks,
    // and still counts as checked. Variant 8 finds the item of variant 0 and does not.
    EXPECT_EQ(cubes->IsVariantChecked(c.Variant), c.Checked) << c.Variant;
  }
  // The item's value names the section: slide_01_0100=B leads to effect_B. For variant 0 the item
  // says A but there is no such section, so the result is null until the second argument asks for
  // it to be made.
  EXPECT_EQ(cubes->GetVariantSection(5, false), library->FindSection(u"effect_B"));
  EXPECT_EQ(cubes->GetVariantSection(0, false), nullptr);
  TIniSection* made = cubes->GetVariantSection(0, true);
  EXPECT_EQ(made, library->FindSection(u"effect_A"));
  EXPECT_EQ(cubes->GetSection(u"B", false), library->FindSection(u"effect_B"));
  // Standard effects have no variants.
  EXPECT_EQ(manager->FindEffect(u"hourhand")->GetVariantCount(), 0);
  EXPECT_FALSE(manager->FindEffect(u"hourhand")->IsVariantChecked(0));
}

TEST(EffectVariants, ASingleVariantLivesInSlide1NamedByTheEffect) {
  struct Case {
    const char* Keys;
    int32_t Count;
    const char* Slide1;  // the item's value after variant 0 was asked for ("" none)
  };
  // With no option, or with "checked" as the option, there is one variant, and its item slide_1 is
  // made on request with the effect's name in lower case as its value. A value already there, such
  // as "Mine", is kept. With several options one empty mask is enough to bring the count to 0, as
  // the count is a product.
  const Case cases[] = {
      {"", 1, "{abc}"},
      {"sectionfield=checked\n", 1, "{abc}"},
      {"sectionfield=checked\nslide_1=Mine\n", 1, "Mine"},
      // An option without its key counts as one choice, and then no variant has an item.
      {"sectionfield=action\n", 1, ""},
      // An empty option gives no variants.
      {"sectionfield=action\naction=\n", 0, ""},
      {"sectionfield=action,direction\naction=1\ndirection=\n", 0, ""},
  };
  for (const Case& c : cases) {
    auto ini = EffectDocument(std::string("[Main]\nobject TheEffect:AnEffect\n  object {ABC}:custom\n") + c.Keys +
                              "  end\nend\n");
    auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 0, 0);
    TEffectProp* effect = manager->GetEffect(0);
    EXPECT_EQ(effect->GetVariantCount(), c.Count) << c.Keys;
    TIniItem* item = effect->GetVariantItem(0);
    EXPECT_EQ(U8(GetValue(item)), c.Slide1) << c.Keys;
    // With a single variant, or none, index 1 gives no item. The wrapping seen with several
    // options does not apply here.
    EXPECT_EQ(effect->GetVariantItem(1), nullptr) << c.Keys;
    EXPECT_FALSE(effect->IsVariantChecked(1)) << c.Keys;
  }
}

TEST(EffectVariants, VariantsBeyondAnyChooserGetNone) {
  // Three options of 20 choices: 8000 combinations, more than a document may ask for.
  const std::string twenty(20, '1');
  auto ini = EffectDocument("[Main]\nobject TheEffect:AnEffect\n  object {ABC}:custom\n    sectionfield=a,b,c\n    a=" +
                            twenty + "\n    b=" + twenty + "\n    c=" + twenty + "\n  end\nend\n");
  auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 0, 0);
  // Too many combinations give 0 variants, the same as an empty option, and not a count cut down
  // to some limit. Callers that loop up to the count simply do nothing.
  EXPECT_EQ(manager->GetEffect(0)->GetVariantCount(), 0);
}

TEST(EffectChecks, MasksAreClassifiedAndRewrittenByMode) {
  struct Case {
    const char16_t* Mask;
    int32_t Class;
    const char16_t* Mode0;
    const char16_t* Mode1;
    const char16_t* Mode2;
  };
  // The class is 0 without a 1, 2 when each digit is a 1, and 1 for a mixture. Mode 0 clears the
  // mask and mode 2 fills it. Mode 1 leaves a single choice: the first 1 if there is one, so 0110
  // becomes 0100, otherwise the first digit. An empty mask grows to one digit. A foreign character
  // counts as not set; mode 1 leaves it standing before the first 1, as in "x1".
  const Case cases[] = {
      {u"", 0, u"0", u"1", u"1"},         {u"0000", 0, u"0000", u"1000", u"1111"},
      {u"0110", 1, u"0000", u"0100", u"1111"}, {u"11", 2, u"00", u"10", u"11"},
      {u"x1", 1, u"00", u"x1", u"11"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyCheckMask(c.Mask), c.Class) << U8(c.Mask);
    EXPECT_EQ(MakeCheckMask(c.Mask, 0), c.Mode0) << U8(c.Mask);
    EXPECT_EQ(MakeCheckMask(c.Mask, 1), c.Mode1) << U8(c.Mask);
    EXPECT_EQ(MakeCheckMask(c.Mask, 2), c.Mode2) << U8(c.Mask);
  }
}

TEST(EffectChecks, CheckStateWalksEveryCheckKey) {
  struct Case {
    const char* Keys;
    int32_t State;
    int32_t Mode;
    const char* After;  // the keys' values after SetCheckState(Mode), joined by "|"
  };
  // The state is the weakest that the masks allow together: 10 with 111 is partly checked, but 00
  // with 111 is 0, because a variant needs a 1 in each option. Setting a mode rewrites each key's
  // mask on its own, keeping its length, so mode 1 on 01 and 011 gives 01 and 010.
  const Case cases[] = {
      {"key=action,direction\naction=10\ndirection=111\n", 1, 2, "11|111"},
      {"key=action,direction\naction=11\ndirection=111\n", 2, 0, "00|000"},
      {"key=action,direction\naction=00\ndirection=111\n", 0, 1, "10|100"},
      {"key=action,direction\naction=01\ndirection=011\n", 1, 1, "01|010"},
      {"key=checked\nchecked=1\n", 2, 0, "0"},
      {"checked=1\n", 2, 0, "0"},
      {"checked=0\n", 0, 2, "1"},
      {"", 0, 1, "1"},
  };
  for (const Case& c : cases) {
    auto ini = EffectDocument(std::string("[Main]\nobject TheEffect:AnEffect\n  object e:e\n") + c.Keys + "  end\nend\n");
    auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 0, 0);
    TEffectProp* effect = manager->GetEffect(0);
    EXPECT_EQ(effect->GetCheckState(), c.State) << c.Keys;
    effect->SetCheckState(c.Mode);
    std::vector<std::u16string> keys = effect->GetKeyList();
    // An effect without a key list is checked through the one key "checked", which SetCheckState
    // makes if it is missing, as the last row shows.
    if (keys.empty()) keys.push_back(u"checked");
    std::string after;
    for (const std::u16string& key : keys) after += (after.empty() ? "" : "|") + U8(effect->ReadValue(key));
    EXPECT_EQ(after, c.After) << c.Keys;
  }
}

TEST(EffectChecks, PropertyFieldsAreFoundByName) {
  struct Case {
    const char16_t* Fields;
    const char16_t* Name;
    const char16_t* Value;
  };
  // Fields are parted by semicolons, and the name ends at the first colon. Names match in any case
  // and the first match decides, even when it has no value: "id;id:second" gives nothing rather
  // than "second".
  const Case cases[] = {
      {u"id:mainprop;", u"ID", u"mainprop"}, {u"caption:Speed;id:speed", u"id", u"speed"},
      {u"caption:Speed", u"id", u""},        {u"", u"id", u""},
      {u"id;id:second", u"id", u""},         {u"x:1;x:2", u"X", u"1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPropField(c.Fields, c.Name), c.Value) << U8(c.Fields);
}

TEST(EffectLibrary, NewDeleteAndReadOnlyLibraries) {
  auto library = EffectDocument(kLibrary);
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  TEffectProp* push = manager->GetEffect(1);
  TEffectProp* cubes = manager->GetEffect(2);
  TEffectProp* made = manager->NewCustomEffect();
  ASSERT_NE(made, nullptr);
  const std::u16string name = made->Node()->GetName();
  TGUID guid;
  // A GUID in braces has 32 digits, 4 hyphens and 2 braces, which makes 38 characters. The new
  // effect's only variant is named by this same text, which keeps its section apart from those of
  // other effects.
  EXPECT_EQ(name.size(), 38u);
  EXPECT_TRUE(StrToGUIDW(name, guid));
  EXPECT_EQ(made->GetEffectClass(), u"custom");
  EXPECT_EQ(made->ReadValue(u"caption"), u"TransitionEffectName");
  EXPECT_EQ(made->ReadValue(u"group"), u"GroupCustom");
  EXPECT_EQ(made->ReadValue(u"slide_1"), name);
  EXPECT_EQ(made->GetKeyList(), std::vector<std::u16string>{u"checked"});
  // New definitions go behind the existing four and before the pseudo-effects, so index 4 is now
  // the new one and the pseudo-effects have moved up.
  EXPECT_EQ(manager->GetEffect(4), made);

  // Deleting moves the later handles down.
  EXPECT_TRUE(manager->DeleteEffect(push));
  EXPECT_EQ(manager->GetEffect(1), cubes);
  EXPECT_EQ(manager->GetEffect(3), made);
  EXPECT_EQ(manager->FindEffect(u"push"), nullptr);
  EXPECT_EQ(library->FindSection(u"Main")->FindObject(u"TheEffect")->FindObject(u"push"), nullptr);
  // A pseudo-effect has no node to remove, so deleting it is refused.
  EXPECT_FALSE(manager->DeleteEffect(manager->FindEffect(u"quick")));

  // Read-only: nothing changes.
  const std::string before = DocumentText(library.Get());
  manager->ReadOnly = true;
  EXPECT_EQ(manager->NewCustomEffect(), nullptr);
  EXPECT_FALSE(manager->DeleteEffect(cubes));
  cubes->SetCheckState(0);
  cubes->Rename(u"other", u"other");
  cubes->Assign(manager->GetEffect(0), true);
  cubes->CopyFrom(manager->GetEffect(0), true);
  // Even with creation asked for, a missing section stays missing in read-only mode, so callers
  // must expect null despite the true.
  EXPECT_EQ(cubes->GetVariantSection(0, true), nullptr);
  EXPECT_EQ(DocumentText(library.Get()), before);
}

TEST(EffectLibrary, RenameAndCopyKeepTheReferenceFlagTrue) {
  auto library = EffectDocument(std::string(kLibrary) + "[Times]\nopt_slidescount=1\n[Slide1]\nx=1\n");
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  TEffectProp* push = manager->FindEffect(u"push");
  // The first argument becomes the node's name and the second its class.
  push->Rename(u"Gates", u"gates");
  EXPECT_EQ(push->GetName(), u"gates");
  EXPECT_EQ(push->GetEffectClass(), u"gates");
  EXPECT_FALSE(push->IsReference());
  // The class AnEffect makes a node a reference; the name given here is deliberately not
  // TheEffect. The flag has to follow both ways, since a stale one would send reads of this handle
  // to the wrong source.
  push->Rename(u"TheRef", u"AnEffect");
  EXPECT_TRUE(push->IsReference());
  push->Rename(u"push", u"push");
  EXPECT_FALSE(push->IsReference());
  // A copy takes the source's name (its spelling), class and items.
  TEffectProp* made = manager->NewCustomEffect();
  made->CopyFrom(manager->FindEffect(kCubes), false);
  // Two definitions now have the same name, so the checks go through the handle in hand; a lookup
  // by name could return the original.
  EXPECT_EQ(made->Node()->GetName(), kCubes);
  EXPECT_EQ(made->GetEffectClass(), u"custom");
  EXPECT_EQ(made->ReadValue(u"speed"), u"7");
  EXPECT_EQ(made->GetKeyList(), (std::vector<std::u16string>{u"action", u"direction"}));
}

TEST(EffectLibrary, BackgroundOptionsByStyle) {
  struct Case {
    const char* Keys;
    const char* Written;  // the section's keys, "k=v" joined by " "
  };
  // The rows fix which keys each style copies, in which order, and what fills the gaps: style 2
  // without a size gets 100, style 3 without its first colour or its colour style gets the values
  // shown. An unknown style such as 9 is dropped with its key. The last two sizes come from the
  // manager, not from the document.
  const Case cases[] = {
      {"", "CustomEffBg=0 TransparentBg=0 CoverMode=1 opt_scr_width=640 opt_scr_height=360"},
      {"bstyle=1\nbcolor=255\n",
       "CustomEffBg=0 bstyle=1 bcolor=255 TransparentBg=0 CoverMode=1 opt_scr_width=640 opt_scr_height=360"},
      {"bstyle=2\n", "CustomEffBg=0 bstyle=2 bsize=100 TransparentBg=0 CoverMode=1 opt_scr_width=640 opt_scr_height=360"},
      {"bstyle=2\nBFN=a.jpg\nbsize=50\nTransparentBg=1\n",
       "CustomEffBg=0 bstyle=2 BFN=a.jpg bsize=50 TransparentBg=1 CoverMode=1 opt_scr_width=640 opt_scr_height=360"},
      {"bstyle=3\nbcolor2=12\n",
       "CustomEffBg=0 bstyle=3 bcolor1=16711680 bcolor2=12 bcolorStyle=1 TransparentBg=0 CoverMode=1 "
       "opt_scr_width=640 opt_scr_height=360"},
      // Style 4 copies the effect's own background choice over the "0" written first.
      {"bstyle=4\n", "CustomEffBg=3 bstyle=4 TransparentBg=0 CoverMode=1 opt_scr_width=640 opt_scr_height=360"},
      {"bstyle=4\ncustomeffbg=5\n", "CustomEffBg=5 bstyle=4 TransparentBg=0 CoverMode=1 opt_scr_width=640 opt_scr_height=360"},
      {"bstyle=9\n", "CustomEffBg=0 TransparentBg=0 CoverMode=1 opt_scr_width=640 opt_scr_height=360"},
  };
  for (const Case& c : cases) {
    auto ini = EffectDocument(std::string("[Main]\nobject TheEffect:AnEffect\n  object {A}:custom\n") + c.Keys + "  end\nend\n");
    auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 640, 360);
    // A section that belongs to no document, so what is in it afterwards was written by the call
    // alone. The joined text follows the order of the items, which makes the order part of the
    // expectation.
    auto section = MakeRef<TIniSection>();
    manager->GetEffect(0)->WriteBackgroundOptions(section.Get());
    std::string written;
    for (int32_t i = 0; i < section->Count(); ++i)
      written += (written.empty() ? "" : " ") + U8(section->Items(i)->GetName()) + "=" + U8(section->Items(i)->GetValue());
    EXPECT_EQ(written, c.Written) << c.Keys;
  }
}

TEST(EffectLibrary, AVariantBuiltForPlaybackCarriesPropertiesAndBackground) {
  auto library = EffectDocument(kLibrary);
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 800, 450);
  TEffectProp* cubes = manager->FindEffect(kCubes);
  // The caller owns the section that is built, hence Adopt. It is a copy without a parent, so
  // playback settings can be added to it while the library's effect_B stays free of them.
  auto built = TRef<TIniSection>::Adopt(cubes->BuildVariantSection(5));
  ASSERT_TRUE(built);
  EXPECT_EQ(built->GetName(), u"effect_B");
  EXPECT_EQ(built->Parent(), nullptr);
  TIniObject* root = built->FindObjectOfClass(u"Container", u"Root");
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->FindObject(u"Box"), nullptr);
  // prop1 names "speed"; prop2 has no id.
  EXPECT_EQ(ReadString(root, u"prop1", u""), u"id:speed;caption:Speed");
  EXPECT_EQ(ReadString(root, u"speed", u""), u"7");
  EXPECT_EQ(root->FindKey(u"prop2"), nullptr);
  EXPECT_EQ(ReadString(built.Get(), u"opt_scr_width", u""), u"800");
  // The library's own section is left as it was.
  EXPECT_EQ(library->FindSection(u"effect_B")->FindKey(u"opt_scr_width"), nullptr);
  // Variant 3 is slide_10_0001, for which the library has no item. There is nothing to build, and
  // the result is null.
  EXPECT_EQ(cubes->BuildVariantSection(3), nullptr);
}

// --- moving definitions between documents ---------------------------------------------------

TEST(EffectImport, AssigningAnEffectCopiesItsDefinitionOnceAndFillsTheReference) {
  // Two documents play their parts here: the library is the source and the project receives. The
  // source is set read-only first, which shows that importing only reads it.
  auto library = EffectDocument(kLibrary);
  auto project = EffectDocument(kProject);
  auto store = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  store->ReadOnly = true;
  auto manager = MakeRef<TSLMEffectManager>(project.Get(), 0, 0);
  TEffectProp* cubes = store->FindEffect(kCubes);
  ASSERT_NE(cubes, nullptr);
  // Slide index 1 is Slide2, which has no reference yet, so this one call has to make the slide's
  // node as well as the project's copy of the definition.
  manager->ImportEffect(1, cubes, true);

  TEffectProp* copy = manager->FindEffect(kCubes);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Node()->GetName(), kCubes);
  EXPECT_EQ(copy->GetEffectClass(), u"custom");
  EXPECT_EQ(copy->ReadValue(u"revision"), u"3");
  EXPECT_EQ(copy->ReadValue(u"caption"), u"Cubes");
  // The variant that has a section came along (past combinations without items); a new
  // definition starts unchecked, each mask keeping its length.
  EXPECT_NE(project->FindSection(u"effect_B"), nullptr);
  EXPECT_NE(FindObject(project->FindSection(u"effect_B"), u"Container"), nullptr);
  EXPECT_EQ(copy->ReadValue(u"action"), u"00");
  EXPECT_EQ(copy->ReadValue(u"direction"), u"0000");
  TEffectProp* reference = manager->GetSlideEffect(1);
  // The reference stores the name in lower case while the copied node keeps the library's
  // spelling. They still find each other because names are matched without regard to case.
  EXPECT_EQ(ReadString(reference->Node(), u"ref", u""), u"{c0ffee00-0000-0000-0000-000000000001}");
  EXPECT_EQ(ReadString(reference->Node(), u"time", u""), u"1500");
  EXPECT_EQ(ReadString(reference->Node(), u"speed", u""), u"7");
  EXPECT_EQ(reference->Referenced(), copy);
  // The reference carries the library's masks (all of action, two of direction).
  EXPECT_EQ(reference->GetCheckState(), 1);

  // The same revision again: the definition is not copied, the reference is filled anew.
  WriteString(copy->Node(), u"caption", u"Renamed here");
  WriteString(reference->Node(), u"stray", u"1");
  manager->ImportEffect(1, cubes, true);
  EXPECT_EQ(copy->ReadValue(u"caption"), u"Renamed here");
  EXPECT_EQ(reference->Node()->FindKey(u"stray"), nullptr);
  EXPECT_EQ(manager->CountEffects(false), 1);
  // A newer revision replaces the definition.
  store->ReadOnly = false;
  WriteString(cubes->Node(), u"revision", u"4");
  WriteString(cubes->Node(), u"caption", u"Cubes 2");
  // Revision 4 is newer than the project's 3, so the definition is replaced within the same node:
  // the handle taken earlier reads the new caption and the count stays at 1. The import goes to
  // another slide, yet the one definition serves both.
  manager->ImportEffect(0, cubes, true);
  EXPECT_EQ(copy->ReadValue(u"caption"), u"Cubes 2");
  EXPECT_EQ(copy->ReadValue(u"revision"), u"4");
  EXPECT_EQ(manager->CountEffects(false), 1);

  // A single-option effect keeps its checked variants across a newer revision.
  TEffectProp* bars = store->FindEffect(kBars);
  manager->ImportEffect(0, bars, true);
  TEffectProp* barsCopy = manager->FindEffect(kBars);
  EXPECT_EQ(barsCopy->ReadValue(u"direction"), u"0000");
  // Checks variant D (slide_0010) in the project while the library has both C and D checked. After
  // the newer revision arrives the mask must still be 0010, neither cleared as for a new
  // definition nor replaced by the library's 0110. Bars had no revision until 5 was written, so
  // the project's copy counts as older.
  barsCopy->WriteValue(u"direction", u"0010");
  WriteString(bars->Node(), u"revision", u"5");
  manager->ImportEffect(0, bars, true);
  EXPECT_EQ(barsCopy->ReadValue(u"revision"), u"5");
  EXPECT_EQ(barsCopy->ReadValue(u"direction"), u"0010");
}

TEST(EffectImport, AReferenceWithoutDefinitionBecomesDefault) {
  auto project = EffectDocument(std::string(kProject) + "[Slide4]\nobject TheEffect:AnEffect\n  ref=gone\nend\n");
  auto manager = MakeRef<TSLMEffectManager>(project.Get(), 0, 0);
  // Slide4 refers to "gone", which no definition answers. Importing that would spread a dangling
  // name, so the target slide falls back to "default" and no definition is made.
  manager->ImportEffect(1, manager->GetSlideEffect(3), false);
  EXPECT_EQ(ReadString(manager->GetSlideEffect(1)->Node(), u"ref", u""), u"default");
  EXPECT_EQ(manager->CountEffects(false), 0);
  // A standard effect from another library: its masks come along into the project's copy.
  auto library = EffectDocument(kLibrary);
  auto store = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  manager->ImportEffect(0, store->FindEffect(u"hourhand"), false);
  TEffectProp* copy = manager->FindEffect(u"hourhand");
  ASSERT_NE(copy, nullptr);
  // Two check keys: the copy is unchecked, each mask keeping its length.
  EXPECT_EQ(copy->ReadValue(u"action"), u"00");
  EXPECT_EQ(copy->ReadValue(u"direction"), u"000000000");
  TEffectProp* reference = manager->GetSlideEffect(0);
  // The masks the user sees on the slide are the library's, held by the reference itself; the
  // project's definition was cleared above and would give 00. The time is the library's 1500 and
  // not the 9999 in the hour hand's node.
  EXPECT_EQ(reference->ReadValue(u"action"), u"10");
  EXPECT_EQ(ReadString(reference->Node(), u"time", u""), u"1500");
}

TEST(EffectImport, CheckedVariantsOfAnEffectWithoutVariantsKeepTheirDigits) {
  // One check key and no variants: restoring must not leave a mask of no digits.
  auto library = EffectDocument(kLibrary);
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  TEffectProp* push = manager->FindEffect(u"push");
  // Sets the mask to 1111, so that saving would have something to record if the effect had
  // variants. None are recorded, and restoring then clears the mask to its four digits.
  push->SetCheckState(2);
  auto saved = MakeRef<TIniSection>();
  SaveCheckedVariants(push, saved.Get());
  EXPECT_EQ(saved->Count(), 0);
  RestoreCheckedVariants(push, saved.Get());
  EXPECT_EQ(push->ReadValue(u"direction"), u"0000");
  // With variants the saved names come back as the mask of the only check key.
  TEffectProp* bars = manager->FindEffect(kBars);
  // Variants are saved by the name of their section and not by position, so a choice can be found
  // again after a new definition has moved the digits. With direction=0110 the checked ones are C
  // and D.
  SaveCheckedVariants(bars, saved.Get());
  EXPECT_EQ(ReadString(saved.Get(), u"C", u""), u"1");
  EXPECT_EQ(ReadString(saved.Get(), u"D", u""), u"1");
  EXPECT_EQ(saved->Count(), 2);
  bars->WriteValue(u"direction", u"1000");
  RestoreCheckedVariants(bars, saved.Get());
  EXPECT_EQ(bars->ReadValue(u"direction"), u"0110");
  // With two check keys the effect is simply unchecked.
  TEffectProp* cubes = manager->FindEffect(kCubes);
  // A set of variants over two options cannot in general be written as two masks: checking 10_1000
  // and 01_0100 would need 11 and 1100, which check four. Both masks are therefore cleared.
  RestoreCheckedVariants(cubes, saved.Get());
  EXPECT_EQ(cubes->ReadValue(u"action"), u"00");
  EXPECT_EQ(cubes->ReadValue(u"direction"), u"0000");
}

TEST(EffectRefresh, ANewerDefinitionReplacesTheSlideCopyButNotItsTime) {
  auto project = EffectDocument(std::string(kLibrary) +
                                "[Times]\nopt_slidescount=2\n"
                                "[Slide1]\nobject TheEffect:AnEffect\n  ref={c0ffee00-0000-0000-0000-000000000001}\n"
                                "  time=3000\n  smoothline=0.2\n  action=01\n  revision=2\n  old=1\nend\n"
                                "[Slide2]\nobject TheEffect:AnEffect\n  ref=hourhand\n  revision=1\nend\n");
  auto manager = MakeRef<TSLMEffectManager>(project.Get(), 0, 0);
  // Goes through the slides and compares the revision in each custom reference with that of its
  // definition. Slide1 carries 2 against the library's 3, so its keys are replaced: speed arrives
  // and "old" goes, while time and smoothline keep the slide's values.
  RefreshOutdatedSlideEffects(manager.Get());
  TIniObject* node = manager->GetSlideEffect(0)->Node();
  EXPECT_EQ(ReadString(node, u"revision", u""), u"3");
  EXPECT_EQ(ReadString(node, u"speed", u""), u"7");
  EXPECT_EQ(node->FindKey(u"old"), nullptr);
  EXPECT_EQ(ReadString(node, u"time", u""), u"3000");
  EXPECT_EQ(ReadString(node, u"smoothline", u""), u"0.2");
  // The reference is rewritten in the definition's own spelling, unlike after ImportEffect, which
  // stores lower case. The node also has to keep the name TheEffect and the class AnEffect, or it
  // would no longer be a reference.
  EXPECT_EQ(ReadString(node, u"ref", u""), kCubes);
  EXPECT_EQ(node->GetName(), u"TheEffect");
  EXPECT_EQ(node->GetValue(), u"AnEffect");
  // Only custom effects are refreshed.
  EXPECT_EQ(ReadString(manager->GetSlideEffect(1)->Node(), u"revision", u""), u"1");
  // An older or equal library revision changes nothing.
  WriteString(node, u"time", u"100");
  RefreshSlideEffect(0, manager.Get(), manager->FindEffect(kCubes));
  EXPECT_EQ(ReadString(node, u"time", u""), u"100");
  // Called with an effect the slide does not refer to and which is not custom: the slide must not
  // be switched over to it.
  RefreshSlideEffect(0, manager.Get(), manager->FindEffect(u"hourhand"));
  EXPECT_EQ(ReadString(node, u"ref", u""), kCubes);
}

TEST(EffectMerge, TheNewerSideWinsAndEmptyVariantsAreFilled) {
  struct Case {
    const char* RevisionA;
    const char* RevisionB;
    int32_t Flags;
    const char* CaptionA;
    const char* CaptionB;
    const char* CoverModeA;  // A's variant section afterwards
  };
  // Revisions are compared as numbers, so 3 equals 3.0, and a missing one is older than 0.5. The
  // result tells which side received a definition. Filling an empty variant section is not
  // reported: in the third row A gains CoverMode=1 while the flags are 0.
  const Case cases[] = {
      {"2.5", "3.0", kMergedIntoA, "B", "B", "1"},
      // The newer side's variant (empty here) replaces the older one's.
      {"3.0", "2.5", kMergedIntoB, "A", "A", ""},
      // Equal revisions copy nothing but fill the empty variant.
      {"3", "3.0", 0, "A", "B", "1"},
      {nullptr, "0.5", kMergedIntoA, "B", "B", "1"},
  };
  for (const Case& c : cases) {
    auto side = [](const char* revision, const char* caption, const char* section) {
      return EffectDocument(std::string("[Main]\nobject TheEffect:AnEffect\n  object {E}:custom\n    caption=") + caption +
                            "\n    key=checked\n    checked=1\n" +
                            (revision ? std::string("    revision=") + revision + "\n" : "") + "  end\nend\n" + section);
    };
    // A's variant section exists but is empty and B's has content. CoverMode in A afterwards
    // therefore shows whether anything came across from B.
    auto a = side(c.RevisionA, "A", "[effect_{E}]\n");
    auto b = side(c.RevisionB, "B", "[effect_{E}]\nCoverMode=1\nobject Container:Root\nend\n");
    auto ma = MakeRef<TSLMEffectManager>(a.Get(), 0, 0);
    auto mb = MakeRef<TSLMEffectManager>(b.Get(), 0, 0);
    EXPECT_EQ(MergeEffectRevisions(ma.Get(), mb.Get()), c.Flags) << c.RevisionA << " " << c.RevisionB;
    EXPECT_EQ(U8(ma->GetEffect(0)->ReadValue(u"caption")), c.CaptionA);
    EXPECT_EQ(U8(mb->GetEffect(0)->ReadValue(u"caption")), c.CaptionB);
    // A's checked state survives; B, when overwritten, is unchecked.
    EXPECT_EQ(ma->GetEffect(0)->GetCheckState(), 2);
    // The two sides are not treated alike. A keeps its checked state when its definition is
    // replaced; B loses its own when it is overwritten, which happens in the second row alone.
    EXPECT_EQ(mb->GetEffect(0)->GetCheckState(), c.Flags == kMergedIntoB ? 0 : 2);
    EXPECT_EQ(U8(ReadString(a->FindSection(u"effect_{E}"), u"CoverMode", u"")), c.CoverModeA) << c.RevisionA;
  }
}

TEST(EffectMerge, AReadOnlySideStaysAsItWas) {
  auto a = EffectDocument(kLibrary);
  auto b = EffectDocument(kLibrary);
  auto ma = MakeRef<TSLMEffectManager>(a.Get(), 0, 0);
  auto mb = MakeRef<TSLMEffectManager>(b.Get(), 0, 0);
  WriteString(ma->FindEffect(u"hourhand")->Node(), u"revision", u"9");
  WriteString(ma->FindEffect(u"hourhand")->Node(), u"caption", u"Newer");
  mb->ReadOnly = true;
  const std::string before = DocumentText(b.Get());
  // A is newer here, so the merge would write into B. As B is read-only, nothing is copied and the
  // flags stay 0, which keeps a caller from saving a document that did not change. The same call
  // after the switch is turned off succeeds, so the read-only mode was the only obstacle.
  EXPECT_EQ(MergeEffectRevisions(ma.Get(), mb.Get()), 0);
  EXPECT_EQ(DocumentText(b.Get()), before);
  mb->ReadOnly = false;
  EXPECT_EQ(MergeEffectRevisions(ma.Get(), mb.Get()), kMergedIntoB);
  EXPECT_EQ(mb->FindEffect(u"hourhand")->ReadValue(u"caption"), u"Newer");
}

// The shipped library at a newer revision than the project's copy: standard effects take the
// library's definition and keep the project's choice of variants; custom effects stay.
TEST(EffectLibraryUpdate, OlderStandardEffectsTakeTheLibrarysRevision) {
  // Builds the text of one definition. A null revision leaves the key out entirely, which is a
  // case of its own and not the same as an empty value.
  auto definition = [](const char* name, const char* cls, const char* revision, const char* caption,
                       const char* checkKeys) {
    std::string text = std::string("  object ") + name + ":" + cls + "\n    caption=" + caption + "\n";
    text += checkKeys;
    if (revision != nullptr) text += std::string("    revision=") + revision + "\n";
    return text + "  end\n";
  };
  auto document = [](const std::string& effects) {
    return EffectDocument("[Main]\nobject TheEffect:AnEffect\n  time=1500\n" + effects + "end\n");
  };
  struct Case {
    const char* Name;
    const char* Class;  // in both libraries
    const char* ProjectRevision;
    const char* LibraryRevision;
    const char* ProjectKeys;
    const char* LibraryKeys;
    const char* Caption;    // the project's afterwards
    const char* Direction;  // the project's check mask afterwards ("" for none)
  };
  // A definition is replaced when it is not custom, the library has one of the same name and the
  // library's revision is higher. The project's mask is kept if the lengths agree: 0100 stays
  // against 1111. A mask of two digits cannot be carried over to four, so the second row ends with
  // the library's 1111.
  const Case cases[] = {
      {"push", "push", "2.5", "3", "    key=direction\n    direction=0100\n", "    key=direction\n    direction=1111\n    speed=2\n",
       "library", "0100"},
      {"no revision yet", "hourhand", nullptr, "0.5", "    key=direction\n    direction=01\n",
       "    key=direction\n    direction=1111\n", "library", "1111"},
      {"same revision", "push", "3", "3.0", "    key=direction\n    direction=0100\n", "    key=direction\n    direction=1111\n",
       "project", "0100"},
      {"older library", "push", "4", "3", "", "", "project", ""},
      {"custom effect", "custom", "1", "9", "    key=checked\n    checked=1\n", "    key=checked\n    checked=1\n", "project", ""},
      {"not in the library", "push", "1", nullptr, "", "", "project", ""},
  };
  for (const Case& c : cases) {
    // The project calls its effect "e" and the library "E", so the match has to ignore case, and
    // the check of the name below can tell whose spelling was kept.
    auto project = document(definition("e", c.Class, c.ProjectRevision, "project", c.ProjectKeys));
    // Without a library revision the library holds a definition named "other" instead, at revision
    // 9. A match by class alone would wrongly replace the project's effect.
    auto shipped = document(c.LibraryRevision ? definition("E", c.Class, c.LibraryRevision, "library", c.LibraryKeys)
                                              : definition("other", c.Class, "9", "library", ""));
    auto projectManager = MakeRef<TSLMEffectManager>(project.Get(), 1920, 1080);
    auto libraryManager = MakeRef<TSLMEffectManager>(shipped.Get(), 0, 0);
    libraryManager->ReadOnly = true;
    const std::string libraryBefore = DocumentText(shipped.Get());
    const bool replaced = std::string(c.Caption) == "library";
    // The return value is the number of definitions replaced. The documents hold one effect each,
    // so it is 1 or 0, and the expected caption says which.
    EXPECT_EQ(UpdateEffectsFromLibrary(projectManager.Get(), libraryManager.Get()), replaced ? 1 : 0) << c.Name;
    TEffectProp* effect = projectManager->FindEffect(u"e");
    ASSERT_NE(effect, nullptr) << c.Name;
    EXPECT_EQ(U8(effect->ReadValue(u"caption")), c.Caption) << c.Name;
    EXPECT_EQ(U8(effect->ReadValue(u"direction")), c.Direction) << c.Name;
    if (replaced) {
      EXPECT_EQ(effect->ReadValue(u"revision"), UTF8ToWide(c.LibraryRevision)) << c.Name;
      EXPECT_EQ(effect->Node()->GetName(), u"e") << c.Name << ": the project keeps its own name";
    }
    EXPECT_EQ(DocumentText(shipped.Get()), libraryBefore) << c.Name << ": the library is only read";
  }
  // The speed the library added arrives; a read-only project changes nothing.
  auto project = document(definition("push", "push", "1", "project", "    key=direction\n    direction=01\n"));
  auto shipped = document(definition("push", "push", "2", "library", "    key=direction\n    direction=0110\n    speed=2\n"));
  auto projectManager = MakeRef<TSLMEffectManager>(project.Get(), 1920, 1080);
  auto libraryManager = MakeRef<TSLMEffectManager>(shipped.Get(), 0, 0);
  projectManager->ReadOnly = true;
  EXPECT_EQ(UpdateEffectsFromLibrary(projectManager.Get(), libraryManager.Get()), 0);
  projectManager->ReadOnly = false;
  EXPECT_EQ(UpdateEffectsFromLibrary(projectManager.Get(), libraryManager.Get()), 1);
  TEffectProp* push = projectManager->FindEffect(u"push");
  EXPECT_EQ(push->ReadValue(u"speed"), u"2");
  EXPECT_EQ(push->ReadValue(u"direction"), u"0110") << "a mask of another length is the library's";
  // Running the update again does nothing, since the copied definition brought the library's
  // revision with it. Without that, each run would replace the definition once more.
  EXPECT_EQ(UpdateEffectsFromLibrary(projectManager.Get(), libraryManager.Get()), 0) << "now at the same revision";
}

TEST(EffectCopies, CloneGivesEveryVariantItsOwnSection) {
  auto library = EffectDocument(kLibrary);
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  TEffectProp* cubes = manager->FindEffect(kCubes);
  // The clone is a definition of its own in the same library, with its own name. Its variant items
  // must name new sections as well: sharing A and B with the original would let an edit of the
  // clone change the original too.
  TEffectProp* clone = CloneEffect(cubes, u"My cubes");
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, cubes);
  EXPECT_EQ(clone->ReadValue(u"caption"), u"My cubes");
  EXPECT_EQ(clone->GetVariantCount(), 8);
  // The two variants with items got new names; B's content was copied, A had none and got the
  // default variant.
  TIniItem* a = clone->GetVariantItem(0);
  TIniItem* b = clone->GetVariantItem(5);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->GetValue(), u"A");
  EXPECT_NE(b->GetValue(), u"B");
  TIniSection* sb = clone->GetVariantSection(5, false);
  ASSERT_NE(sb, nullptr);
  EXPECT_NE(FindObject(FindObject(sb, u"Container"), u"Box"), nullptr);
  TIniSection* sa = clone->GetVariantSection(0, false);
  ASSERT_NE(sa, nullptr);
  // The value 1 is what FillDefaultCustomVariant writes. It shows that the clone got a usable
  // variant where the original had an item but no section.
  EXPECT_EQ(ReadString(sa, u"ScaleMode", u""), u"1");
  // The original is untouched.
  EXPECT_EQ(cubes->ReadValue(u"slide_01_0100"), u"B");
  EXPECT_EQ(cubes->ReadValue(u"caption"), u"Cubes");
  // Cleaning keeps the clone's sections (named by variant items, not by the effect).
  RemoveOrphanEffectSections(manager.Get());
  EXPECT_NE(clone->GetVariantSection(5, false), nullptr);
  EXPECT_NE(clone->GetVariantSection(0, false), nullptr);
  manager->ReadOnly = true;
  EXPECT_EQ(CloneEffect(cubes, u"x"), nullptr);
}

TEST(EffectCopies, CopyAllEffectsMakesOrUpdatesEachDefinition) {
  auto library = EffectDocument(kLibrary);
  // The receiving library already has push, spelled "Push" and with an old caption, so both ways
  // are covered: updating an existing definition and adding the three that are missing.
  auto user = EffectDocument("[Main]\nobject TheEffect:AnEffect\n  object Push:push\n    caption=Old\n  end\nend\n");
  auto from = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  auto to = MakeRef<TSLMEffectManager>(user.Get(), 0, 0);
  CopyAllEffects(from.Get(), to.Get(), true);
  // The pseudo-effects of the source stay pseudo-effects: no nodes for them.
  EXPECT_EQ(to->CountEffects(false), 4);
  EXPECT_EQ(to->FindEffect(u"push")->ReadValue(u"caption"), u"Push");
  EXPECT_EQ(to->GetEffect(0)->Node()->GetName(), u"push");
  EXPECT_EQ(to->FindEffect(u"hourhand")->GetEffectClass(), u"hourhand");
  EXPECT_EQ(to->FindEffect(kCubes)->ReadValue(u"speed"), u"7");
  EXPECT_NE(user->FindSection(u"effect_B"), nullptr);
}

TEST(EffectCopies, StampedRevisionsAreTheCurrentTime) {
  auto library = EffectDocument(kLibrary);
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  // Clock readings on either side enclose the stamp, so the test needs no fixed time. The stored
  // text must keep enough digits for the value read back to lie between them. Both readings are in
  // UTC, as the stamp has to be.
  const double before = SystemTimeToDateTime(GetUTCSystemTime());
  TIniItem* item = StampRevision(manager->FindEffect(u"push"));
  const double after = SystemTimeToDateTime(GetUTCSystemTime());
  ASSERT_NE(item, nullptr);
  EXPECT_GE(item->ReadFloat(0), before);
  EXPECT_LE(item->ReadFloat(0), after);
  EXPECT_EQ(item, manager->FindEffect(u"push")->Node()->FindKey(u"revision"));
  manager->ReadOnly = true;
  // In read-only mode the existing revision item is returned unchanged rather than null, so the
  // caller still learns the current revision.
  EXPECT_EQ(StampRevision(manager->FindEffect(kCubes))->GetValue(), u"3");
  EXPECT_EQ(StampRevision(manager->FindEffect(u"hourhand"))->GetValue(), u"2.5");
}

TEST(EffectSettings, StandardEffectsCopyAndCustomEffectsTakeOptionsAndProperties) {
  auto library = EffectDocument(kLibrary);
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  auto edited = EffectDocument(kLibrary);
  auto chooser = MakeRef<TSLMEffectManager>(edited.Get(), 0, 0);
  TEffectProp* source = chooser->FindEffect(u"hourhand");
  source->WriteValue(u"action", u"11");
  source->WriteValue(u"caption", u"Chooser caption");
  TEffectProp* target = manager->FindEffect(u"hourhand");
  // Source and target come from two documents with the same definitions. The changed action is
  // taken over, but the caption edited in the source is not: choosing settings must not rename the
  // target's effect.
  EXPECT_TRUE(ApplyEffectSettings(source, target));
  EXPECT_EQ(target->ReadValue(u"action"), u"11");
  EXPECT_EQ(target->ReadValue(u"caption"), u"Hour hand");
  EXPECT_EQ(target->ReadValue(u"group"), u"GroupStandart");

  TEffectProp* custom = chooser->FindEffect(kCubes);
  custom->WriteValue(u"direction", u"0001");
  custom->WriteValue(u"speed", u"3");
  custom->WriteValue(u"caption", u"not copied");
  TEffectProp* customTarget = manager->FindEffect(kCubes);
  // For a custom effect the option masks and the user properties named by the prop entries are
  // taken over. Here these are direction and speed, while the caption stays.
  EXPECT_TRUE(ApplyEffectSettings(custom, customTarget));
  EXPECT_EQ(customTarget->ReadValue(u"direction"), u"0001");
  EXPECT_EQ(customTarget->ReadValue(u"speed"), u"3");
  EXPECT_EQ(customTarget->ReadValue(u"caption"), u"Cubes");

  // A source whose name is no definition of its own library.
  chooser->FindEffect(u"push")->Rename(u"gone", u"gone");
  // The handle is made before the definition is deleted, since afterwards the name finds nothing.
  // It then stands for a node that is in no library, and applying from it reports false.
  auto orphan = MakeRef<TEffectProp>(chooser->FindEffect(u"gone")->Node(), chooser.Get());
  chooser->DeleteEffect(chooser->FindEffect(u"gone"));
  EXPECT_FALSE(ApplyEffectSettings(orphan.Get(), target));
}

TEST(EffectCleaning, RemoveKeysExceptKeepsTheNamedKeysInAnyCase) {
  auto library = EffectDocument(
      "[Main]\nobject TheEffect:AnEffect\n  object e:custom\n    ; a comment\n    Time=1\n    CHECKED=1\n"
      "    caption=x\n\n    group=g\n    Revision=2\n    action=01\n    object child:Image\n    end\n  end\nend\n");
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  TEffectProp* effect = manager->GetEffect(0);
  // The four items removed are the comment line, the blank line, action and the child object:
  // lines without a key and nested objects go as well. The kept keys retain their order and
  // spelling, although the list names them in lower case.
  EXPECT_EQ(RemoveKeysExcept(effect, {u"time", u"checked", u"caption", u"group", u"revision"}), 4);
  std::string left;
  for (int32_t i = 0; i < effect->Node()->Count(); ++i) left += U8(effect->Node()->Items(i)->GetName()) + " ";
  EXPECT_EQ(left, "Time CHECKED caption group Revision ");
}

TEST(EffectCleaning, OrphanVariantSectionsAreRemoved) {
  auto library = EffectDocument(
      "[Main]\nobject TheEffect:AnEffect\n  object x:custom\n  end\nend\n"
      "[effect_X]\nk=1\n[EFFECT_y]\nk=1\n[effect_]\n[effects]\nk=1\n[Effect_Gone]\nk=2\n[other]\n");
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  // A section belongs to the clean-up if its name starts with "effect_" in any case. effect_X
  // stays because an effect is named x; EFFECT_y, Effect_Gone and the bare effect_ have no owner
  // and go. "effects" has no underscore and is left alone.
  RemoveOrphanEffectSections(manager.Get());
  std::string left;
  for (int32_t i = 0; i < GetCount(library->Sections()); ++i) left += U8(library->Sections()->GetSection(i)->GetName()) + " ";
  EXPECT_EQ(left, "Main effect_X effects other ");
}

TEST(EffectCleaning, TheDefaultCustomVariantShowsBothEffectBuffers) {
  auto section = MakeRef<TIniSection>();
  FillDefaultCustomVariant(section.Get());
  EXPECT_EQ(ReadString(section.Get(), u"CoverMode", u""), u"1");
  EXPECT_EQ(ReadString(section.Get(), u"ScaleMode", u""), u"1");
  TIniObject* root = section->FindObjectOfClass(u"Container", u"Root");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(GetCount(root->Objects()), 2);
  struct Case {
    int32_t Index;
    const char16_t* Buffer;
    const char16_t* Position;
  };
  // Buffer 2 comes first in the list and buffer 1 second. Only the second image has a position at
  // its last key point; the first has no such key, which reads as an empty text.
  const Case cases[] = {{0, u"2", u""}, {1, u"1", u"0,200"}};
  for (const Case& c : cases) {
    auto* image = static_cast<TIniObject*>(root->Objects()->Get(c.Index));
    EXPECT_EQ(image->GetValue(), u"Image");
    EXPECT_EQ(image->GetName(), std::u16string(u"Effect buffer ") + c.Buffer);
    EXPECT_EQ(ReadString(image, u"ReplaceWithEffectBuffer", u""), c.Buffer);
    EXPECT_EQ(ReadString(image, u"Antialiased", u""), u"0");
    EXPECT_EQ(ReadString(image, u"FitMode", u""), u"PlaceInto");
    TGUID guid;
    EXPECT_TRUE(StrToGUIDW(ReadString(image, u"GUID", u""), guid));
    EXPECT_NE(image->FindObjectOfClass(u"KeyPoint1", u"KeyPoint"), nullptr);
    TIniObject* last = image->FindObjectOfClass(u"KeyPoint2", u"KeyPoint");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(ReadString(last, u"Origin", u""), u"SlideEnd");
    EXPECT_EQ(ReadString(last, u"Position", u""), c.Position);
  }
}

TEST(EffectCleaning, IgnoreCaseHashListMatchesNormalisedKeys) {
  auto list = MakeRef<THashListIgnoreCase>(251);
  list->GetOrAdd(u"Caption");
  list->GetOrAdd(u"\u00C9t\u00E9");
  struct Case {
    const char16_t* Key;
    bool Found;
  };
  // Case is ignored for letters with accents too, and the accented letter matches whether it is
  // one character or a base letter followed by U+0301. The accent itself still counts: "ete" is
  // not found.
  const Case cases[] = {{u"caption", true}, {u"CAPTION", true}, {u"captions", false},
                        {u"\u00E9T\u00C9", true}, {u"E\u0301te\u0301", true}, {u"ete", false}};
  for (const Case& c : cases) EXPECT_EQ(list->Exists(c.Key), c.Found) << U8(c.Key);
  // Keys that count as equal must have equal hashes, or the search would look in another bucket
  // and miss the entry.
  EXPECT_EQ(list->HashOf(u"CAPTION"), list->HashOf(u"caption"));
}

TEST(EffectLibrary, AnEditedLibrarySavesAndLoadsBack) {
  test::TempDir dir;
  auto library = EffectDocument(kLibrary);
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  TEffectProp* clone = CloneEffect(manager->FindEffect(kCubes), u"Saved");
  StampRevision(clone);
  manager->FindEffect(u"push")->SetCheckState(1);
  const std::u16string path = UTF8ToWide(dir.Path() + "/effectuser.ini");
  ASSERT_TRUE(library->SaveToFile(path));
  auto loaded = MakeRef<TIniFile>();
  ASSERT_TRUE(loaded->LoadFromFile(path));
  // Comparing the text of both documents catches anything lost or reordered by the file. The
  // checks that follow show that a new manager finds the clone, its variants and its sections in
  // the loaded document.
  EXPECT_EQ(DocumentText(loaded.Get()), DocumentText(library.Get()));
  auto again = MakeRef<TSLMEffectManager>(loaded.Get(), 0, 0);
  TEffectProp* read = again->FindEffect(clone->GetName());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->ReadValue(u"caption"), u"Saved");
  EXPECT_EQ(read->GetVariantCount(), 8);
  EXPECT_NE(read->GetVariantSection(5, false), nullptr);
  // Mode 1 turned push's 0000 into 1000 before saving, and that choice has to come back from the
  // file.
  EXPECT_EQ(again->FindEffect(u"push")->ReadValue(u"direction"), u"1000");
}

TEST(EffectLibrary, LibraryFilesAndResourcesArePlacedByTheirFolders) {
  test::TempDir dir;
  // The first expansion installs the start-up folders; ours replace them afterwards.
  GetEffectStorePath();
  TPathModifiersList saved;
  GetPathModifiers(saved);
  TPathModifiersList list;
  // Two folders are entered for the same placeholder. Both expected paths lie in the second one,
  // "user", and not in "missing".
  AddPathModifier(list, u"%effects%", dir.WPath("missing"), false);
  AddPathModifier(list, u"%effects%", dir.WPath("user"), true);
  SetPathModifiers(list);
  EXPECT_EQ(GetEffectStorePath(), dir.WPath("user/effectstore.ini"));
  EXPECT_EQ(GetUserEffectsPath(), dir.WPath("user/effectuser.ini"));
  // The list is shared by the whole process, so it is put back for the tests that run later. The
  // checks above are EXPECTs, which do not leave the function, so this line is reached even when
  // they fail.
  SetPathModifiers(saved);

  auto ini = EffectDocument("");
  auto manager = MakeRef<TSLMEffectManager>(ini.Get(), 0, 0);
  EXPECT_EQ(manager->GetResourcePath(u"x"), u"");
  manager->ResourceFolder = u"/data/effects";
  // The answer is the folder with a slash at its end, ready for a file name to be added; the name
  // passed in does not appear in it. Without a folder the answer is empty and not a lone slash.
  EXPECT_EQ(manager->GetResourcePath(u"x"), u"/data/effects/");
}

TEST(EffectLibrary, AReferenceBuildsItsVariantWithTheDefinitionsProperties) {
  auto library = EffectDocument(std::string(kLibrary) +
                                "[Times]\nopt_slidescount=1\n[Slide1]\nobject TheEffect:AnEffect\n"
                                "  ref={C0FFEE00-0000-0000-0000-000000000001}\n  speed=9\nend\n");
  auto manager = MakeRef<TSLMEffectManager>(library.Get(), 0, 0);
  auto built = TRef<TIniSection>::Adopt(manager->GetSlideEffect(0)->BuildVariantSection(5));
  ASSERT_TRUE(built);
  TIniObject* root = built->FindObjectOfClass(u"Container", u"Root");
  EXPECT_EQ(ReadString(root, u"prop1", u""), u"id:speed;caption:Speed");
  // The reference has no variants or prop entries in its own node, so both are taken from the
  // definition. The value of the property is the slide's 9 and not the definition's 7, which is
  // how one definition can play differently on different slides.
  EXPECT_EQ(ReadString(root, u"speed", u""), u"9");
}

}  // namespace
}  // namespace slm
