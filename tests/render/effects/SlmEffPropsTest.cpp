/*
 * Feeds small effect definitions, written out as document text, to the descriptor builders and
 * checks the flags, choice counts, parameters and smooth line that come back. The text is loaded
 * into a document, a manager over it hands out either the definition or a slide's reference to it,
 * and a builder turns that into a descriptor, or into null when nothing usable is chosen. The
 * tables hold one definition per row, so a new key or default needs only a new row. The remaining
 * tests cover cloning a descriptor and the shuffle and seed helpers, with and without a caller's
 * generator.
 */
#include "render/effects/SlmEffProps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "render/effects/SlmEffManager.h"
#include "render/transitions/kvSlmTypes2.h"

namespace slm {
namespace {

// A manager over a document with one definition of the given name and class and keys ("\n"
// separated); a slide's reference to it when refKeys is given.
struct TDefinition {
  TRef<TIniFile> Document;
  TRef<TSLMEffectManager> Manager;

  // The effect is nested in an object of [Main], and [Slide1] repeats the outer object with a ref
  // line naming it. That line is written even when refKeys is null, so Reference() then finds a
  // reference without keys of its own. Keys must end in a newline, or the "end" after them would
  // join the last value.
  TDefinition(const std::string& name, const std::string& keys, const char* refKeys = nullptr) {
    const std::string text = "\xEF\xBB\xBF[Main]\nobject TheEffect:AnEffect\n  object " + name + ":" + name + "\n" + keys +
                             "  end\nend\n[Times]\nopt_slidescount=1\n[Slide1]\nobject TheEffect:AnEffect\n  ref=" +
                             name + "\n" + (refKeys ? refKeys : "") + "end\n";
    Document = MakeRef<TIniFile>();
    auto stream = MakeRef<TMemoryStream>();
    stream->WriteBuf(text.data(), static_cast<int32_t>(text.size()));
    // Writing leaves the position at the end of the text, so without this the load would start
    // where there is nothing left to read.
    stream->SetPosition(0);
    EXPECT_TRUE(Document->LoadFromStream(stream.Get()));
    Manager = MakeRef<TSLMEffectManager>(Document.Get(), 0, 0);
  }
  TEffectProp* Definition() { return Manager->GetEffect(0); }
  TEffectProp* Reference() { return Manager->GetSlideEffect(0); }
};

// Writes the flags in index order, so a failed row shows which position differs instead of two
// vectors of bools.
std::string FlagText(const TSlmEffect* effect) {
  std::string text;
  for (bool flag : effect->Flags) text += flag ? '1' : '0';
  return text;
}

using TBuilder = TSlmEffect* (*)(TEffectProp*);

// These four bind the family argument, which gives the shared builders the one-argument form that
// TBuilder and the tables need.
TSlmEffect* Gates(TEffectProp* e) { return MakeDirectionEffect(kFamilyGates, e); }
TSlmEffect* Page(TEffectProp* e) { return MakeDirectionEffect(kFamilyPage, e); }
TSlmEffect* Push(TEffectProp* e) { return MakeFourWayEffect(kFamilyPush, e); }
TSlmEffect* SlideIn(TEffectProp* e) { return MakeFourWayEffect(kFamilySlide, e); }

TEST(EffectDescriptors, BuildersReadFlagsChoicesAndParameters) {
  struct Case {
    const char* Name;
    TBuilder Build;
    const char* Keys;
    uint32_t Family;
    const char* Flags;  // null: the builder gives no descriptor
    int32_t Choices;
    std::vector<int32_t> Ints;
    std::vector<float> Floats;
    double SmoothLine;
  };
  // Flags are the digit masks padded to full length and joined: hourhand's action=10 and
  // direction=011000000 give "10" + "011000000". Choices multiply the set digits of both masks, so
  // shapes with action=11 and direction=111 has 2 * 3 = 6, and a mask without a set digit gives
  // null. Curling stores its eight directions in reverse, 10000000 becoming 00000001. Unreadable
  // numbers fall back to the default (rows=x gives 1), "yes" and "11" do not switch an option on,
  // and #FF0000 ends with red in the low byte.
  const Case cases[] = {
      {"dissolve", MakeDissolveEffect, "", 1, "1", 1, {}, {}, 0.001},
      {"dissolve", MakeDissolveEffect, "checked=0\n", 1, nullptr, 0, {}, {}, 0},
      {"hourhand", MakeHourhandEffect, "action=10\ndirection=011000000\n", 2, "10011000000", 2, {}, {0}, 0.35},
      {"hourhand", MakeHourhandEffect, "action=00\ndirection=111111111\n", 2, nullptr, 0, {}, {}, 0},
      {"hourhand", MakeHourhandEffect, "action=11\ndirection=1\noffset=abc\nsmoothline=0.05\n", 2, "11100000000", 2, {}, {0},
       0.001},
      {"hourhand", MakeHourhandEffect, "action=1\ndirection=101\noffset=12.5\nsmoothline=0.5\n", 2, "10101000000", 2, {},
       {12.5f}, 0.5},
      {"shapes", MakeShapesEffect, "action=11\ndirection=111\ncentery=20\n", 3, "11111", 6, {50, 20}, {}, 0.001},
      {"shapes", MakeShapesEffect, "action=01\ndirection=010\ncenterx=7\nsmoothline=0.25\n", 3, "01010", 1, {7, 50}, {},
       0.25},
      {"gates", Gates, "direction=10000001\n", 4, "10000001", 2, {}, {}, 0.001},
      {"page", Page, "direction=00000000\n", 5, nullptr, 0, {}, {}, 0},
      {"mosaic", MakeMosaicEffect, "cols=4\nrows=x\nappearence=2\n", 6, "1", 1, {4, 1, 2}, {}, 0.001},
      // Digit 1 comes first in the four-way order.
      {"push", Push, "direction=0100\n", 7, "1000", 1, {}, {}, 0.001},
      {"slide", SlideIn, "direction=1011\n", 8, "0111", 3, {}, {}, 0.001},
      {"curling", MakeCurlingEffect, "action=11\ndirection=10000000\n", 9, "110000000100", 2, {1, 0}, {0, 0.125f}, 0.001},
      {"curling", MakeCurlingEffect, "action=10\ndirection=00000001\nusecolor=1\nusevolume=yes\ncolor=255\npipe=3\n", 9,
       "101000000010", 1, {3, 255}, {0, 0.125f}, 0.001},
      {"curling", MakeCurlingEffect, "action=10\ndirection=1\ncolor=#FF0000\nradius=5\n3dvolume=0.3\n", 9, "100000000100", 1,
       {1, 0x0000FF}, {5, 0.3f}, 0.001},
      {"flip", MakeFlipEffect, "direction=0000111\n", 10, nullptr, 0, {}, {}, 0},
      {"flip", MakeFlipEffect, "direction=1001\nspin_center=1\nnonlinear_speed=11\n", 10, "010110", 2, {}, {0.5f}, 0.001},
      {"swap", MakeSwapEffect, "direction=1111\ndepth=2.5\nangle=-15\n", 11, "1111", 4, {}, {2.5f, 1, -15}, 0.001},
  };
  for (const Case& c : cases) {
    TDefinition d(c.Name, c.Keys);
    // The builder returns a raw pointer; adopting it at once means that neither the continue nor a
    // failed assertion below leaves it unreleased.
    auto effect = TRef<TSlmEffect>::Adopt(c.Build(d.Definition()));
    const std::string row = std::string(c.Name) + " " + c.Keys;
    if (c.Flags == nullptr) {
      EXPECT_FALSE(effect) << row;
      continue;
    }
    // An assertion rather than an expectation, since the lines below dereference the descriptor.
    ASSERT_TRUE(effect) << row;
    EXPECT_EQ(effect->Family, c.Family) << row;
    EXPECT_EQ(FlagText(effect.Get()), c.Flags) << row;
    EXPECT_EQ(effect->VariantCount, c.Choices) << row;
    EXPECT_EQ(effect->IntParams, c.Ints) << row;
    EXPECT_EQ(effect->FloatParams, c.Floats) << row;
    EXPECT_DOUBLE_EQ(effect->SmoothLine, c.SmoothLine) << row;
  }
  EXPECT_EQ(MakeDissolveEffect(nullptr), nullptr);
  EXPECT_EQ(MakeDirectionEffect(kFamilyGates, nullptr), nullptr);
}

TEST(EffectDescriptors, AReferenceReadsItsOwnCopyFirst) {
  // The library says one thing, the slide's copy another: masks fall back to the library, while
  // "checked", "smoothline" and curling's "direction" come from the reference alone.
  struct Case {
    const char* Name;
    TBuilder Build;
    const char* LibraryKeys;
    const char* RefKeys;
    const char* Flags;
    double SmoothLine;
  };
  // In the first row action=10 comes from the reference and direction=1 from the library, giving
  // "10" + "100000000", yet the library's smoothline=0.9 is passed over for hourhand's default of
  // 0.35. The dissolve row is built although the library says checked=0, because the reference
  // lacks that key. Curling takes its action from the library in both rows, but gets a descriptor
  // only once the reference itself has a direction.
  const Case cases[] = {
      {"hourhand", MakeHourhandEffect, "action=01\ndirection=1\nsmoothline=0.9\n", "  action=10\n", "10100000000", 0.35},
      {"dissolve", MakeDissolveEffect, "checked=0\n", "", "1", 0.001},
      {"curling", MakeCurlingEffect, "action=1\ndirection=00000001\n", "", nullptr, 0},
      {"curling", MakeCurlingEffect, "action=1\ndirection=00000001\n", "  direction=1\n", "100000000100", 0.001},
  };
  for (const Case& c : cases) {
    TDefinition d(c.Name, c.LibraryKeys, c.RefKeys);
    auto effect = TRef<TSlmEffect>::Adopt(c.Build(d.Reference()));
    const std::string row = std::string(c.Name) + " " + c.RefKeys;
    if (c.Flags == nullptr) {
      EXPECT_FALSE(effect) << row;
      continue;
    }
    ASSERT_TRUE(effect) << row;
    EXPECT_EQ(FlagText(effect.Get()), c.Flags) << row;
    EXPECT_DOUBLE_EQ(effect->SmoothLine, c.SmoothLine) << row;
  }
}

TEST(EffectDescriptors, ACloneCopiesEverythingButTheChoices) {
  // Two actions and one direction give the source two choices, so the zero expected of the clone
  // is a real difference and not a value both happen to share.
  TDefinition d("hourhand", "action=11\ndirection=1\noffset=3\nsmoothline=0.5\n");
  auto effect = TRef<TSlmEffect>::Adopt(MakeHourhandEffect(d.Definition()));
  ASSERT_TRUE(effect);
  effect->Name = u"text";
  effect->Section = MakeRef<TIniSection>();
  auto clone = TRef<TSlmEffect>::Adopt(CloneSlmEffect(effect.Get()));
  EXPECT_EQ(clone->Family, effect->Family);
  EXPECT_EQ(clone->Flags, effect->Flags);
  EXPECT_EQ(clone->FloatParams, effect->FloatParams);
  EXPECT_EQ(clone->IntParams, effect->IntParams);
  EXPECT_EQ(clone->Name, u"text");
  EXPECT_EQ(clone->SmoothLine, 0.5);
  EXPECT_EQ(clone->VariantCount, 0);
  EXPECT_EQ(clone->Section.Get(), effect->Section.Get());
  // Drops the source first, so that the section can be alive below only through the clone.
  effect.Reset();
  // The clone holds its own reference on the section.
  EXPECT_EQ(clone->Section->Count(), 0);
  EXPECT_EQ(CloneSlmEffect(nullptr), nullptr);
}

TEST(EffectDescriptors, ShufflingPermutesAndSeedsAreTwentyFourBits) {
  // 0 and 1 are the counts with nothing to swap; for 0 the vector's data pointer may even be null.
  for (int32_t count : {0, 1, 2, 7, 100}) {
    std::vector<int32_t> indexes(static_cast<size_t>(count));
    std::iota(indexes.begin(), indexes.end(), 0);
    ShuffleIndexes(indexes.data(), count);
    std::vector<int32_t> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, position i must hold i again. A lost index or a duplicate breaks this at some
    // position, while the shuffled order itself is left unchecked.
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i) << count;
    if (count == 1) {
      EXPECT_EQ(indexes[0], 0);
    }
  }
  int32_t high = 0;
  for (int i = 0; i < 2000; ++i) {
    const int32_t r = Random24();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 16777215);
    high = std::max(high, r);
  }
  // Both halves of the number vary: 2000 draws below 2^23 would be a broken high part.
  EXPECT_GT(high, 1 << 23);
}

TEST(EffectDescriptors, ACallersGeneratorRepeatsItsShuffleAndSeeds) {
  // Returns 22 values: the 20 shuffled indexes, then a seed at [20] and a draw below 1 at [21].
  // One generator serves all three calls, so comparing two results also compares how much each
  // call consumed before the next.
  auto draw = [](uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<int32_t> indexes(20);
    std::iota(indexes.begin(), indexes.end(), 0);
    ShuffleIndexes(indexes.data(), 20, generator);
    indexes.push_back(Random24(generator));
    indexes.push_back(RandomBelow(generator, 1));
    return indexes;
  };
  const std::vector<int32_t> first = draw(11);
  EXPECT_EQ(draw(11), first);
  EXPECT_NE(draw(12), first);
  // Only the first 20 values are indexes; the seed and the last draw must stay out of the
  // permutation check.
  std::vector<int32_t> order(first.begin(), first.begin() + 20);
  std::sort(order.begin(), order.end());
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_LE(first[20], 16777215);
  EXPECT_EQ(first[21], 0);
  // Below 2 nothing is drawn: the next value is the one an untouched generator gives.
  std::mt19937 a(5), b(5);
  EXPECT_EQ(RandomBelow(a, 1), 0);
  // Both generators started from 5. Had the call above taken a value from a, a would now be one
  // step ahead of b and the two results would in general differ.
  EXPECT_EQ(RandomBelow(a, 1000), RandomBelow(b, 1000));
}

}  // namespace
}  // namespace slm
