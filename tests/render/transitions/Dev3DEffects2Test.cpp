/*
 * Checks two stages of slide transitions: turning an effect description into a filter, and
 * rendering slides through the effecter. The creation tests build an effect from a family, flag
 * indices and numbers, hand it to the creator, and compare a one-line text of the resulting
 * filter, or the decoded arguments, with a table. The effecter tests draw test patterns into
 * render targets, run one operation, then read the pixels back and compare them with a function
 * that computes the expected colour at a coordinate. Drawing has to happen between the start and
 * the end of a scene, and targets have to be acquired before a slide is rendered into them.
 */
#include "render/transitions/Dev3DEffects2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/documents/kvIni.h"
#include "render/RenderTestSupport.h"
#include "render/device/FakeDevice.h"
#include "render/drawer/DrawerTestSupport.h"
#include "render/effects/SlmEffProps.h"
#include "render/targets/Dev3DRTPool.h"
#include "render/transitions/kvDrawFilter2.h"
#include "render/transitions/kvSlmTypes2.h"

namespace slm {
namespace {

// --- the filter of each family ------------------------------------------------------------------

std::string Fraction(float v) {
  // Sixteen bytes hold the longest finite %g text of a float, such as -1.17549e-38, which takes 12
  // characters and the terminator. %g also drops trailing zeros, so 0.5 reads "0.5" and 140 reads
  // "140", as the tables spell them.
  char text[16];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The class and the values the creator chose, as one line.
std::string Describe(TDrawFilter* filter) {
  // A null filter becomes "none", so the tables can expect a refused effect in the same way as a
  // created one. The casts below also match derived classes, so a class deriving from another one
  // listed here has to be tested ahead of its base.
  if (!filter) return "none";
  // The shape, line, diagonal, broom and roll branches append this; the remaining branches leave
  // Reverse out of their text.
  const std::string reverse = filter->Reverse ? " reverse" : "";
  auto centre = [](TCommonFilter* f) { return " " + Fraction(f->CenterX) + "," + Fraction(f->CenterY); };
  if (auto* f = dynamic_cast<TCircleFilter*>(filter)) return "circle" + centre(f) + reverse;
  if (auto* f = dynamic_cast<TRhombFilter*>(filter)) return "rhomb" + centre(f) + reverse;
  if (auto* f = dynamic_cast<TSquareFilter*>(filter)) return "square" + centre(f) + reverse;
  if (auto* f = dynamic_cast<THLines*>(filter)) return "hlines" + centre(f) + reverse;
  if (auto* f = dynamic_cast<TVLines*>(filter)) return "vlines" + centre(f) + reverse;
  if (auto* f = dynamic_cast<TDiagLines*>(filter))
    return "diag mode " + std::to_string(f->Mode) + (f->Flip ? " flip" : "") + reverse;
  if (auto* f = dynamic_cast<TRandomFilter*>(filter))
    return "mosaic " + std::to_string(f->Cols) + "x" + std::to_string(f->Rows) + " seed " + std::to_string(f->Seed) +
           " appearance " + Fraction(f->Appearance);
  if (auto* f = dynamic_cast<TPushFilter*>(filter)) return "push " + std::to_string(f->Direction);
  if (auto* f = dynamic_cast<TSlideFilter*>(filter)) return "slide " + std::to_string(f->Direction);
  if (auto* f = dynamic_cast<TClockEffect*>(filter))
    return "clock " + Fraction(f->CenterX) + "," + Fraction(f->CenterY) + (f->Mirror ? " mirror" : "");
  if (auto* f = dynamic_cast<TBroomEffect*>(filter))
    return "broom " + std::to_string(f->BroomIndex) + " width " + Fraction(f->BroomWidth) + reverse;
  // The colour digits and the volume number are printed even when their switches are off. The
  // words "face" and "flat" then mark them as not chosen, which is why plain rolls read "face
  // 000000 flat 0".
  if (auto* f = dynamic_cast<TRollEffect2*>(filter)) {
    // Six hex digits and the terminator need seven of these eight bytes.
    char colour[8];
    std::snprintf(colour, sizeof colour, "%02x%02x%02x", f->RollColor.Red, f->RollColor.Green, f->RollColor.Blue);
    return "roll " + std::to_string(f->Kind) + " " + std::to_string(f->RollDirection) + (f->Pipe ? " pipe" : "") +
           " radius " + std::to_string(f->RollRadius) + (f->UseColor ? " colour " : " face ") + colour +
           (f->UseVolume ? " volume " : " flat ") + Fraction(f->Volume3D) + reverse;
  }
  if (auto* f = dynamic_cast<TOverturnEffect*>(filter))
    return "flip " + std::to_string(f->FlipDirection) + " depth " + Fraction(f->FlipDepth) +
           (f->NonLinearSpeed ? " eased" : "");
  // The filter holds its angle in radians while the effect parameter is in degrees, so it is
  // converted back here. Rounding to float lets %g print 60 instead of a long fraction.
  if (auto* f = dynamic_cast<TTwoSlidesEffect*>(filter))
    return "swap " + std::to_string(f->SwapDirection) + " depth " + Fraction(f->SwapDepth) + " distance " +
           Fraction(f->SwapDistance) + " angle " + Fraction(float(f->SwapAngle * 180 / 3.14159265358979));
  if (dynamic_cast<TAlphaFilter*>(filter)) return "alpha";
  return "other";
}

// Builds an effect of the family with the listed flag indices switched on. Flags must lie in 0 to
// 11, because the index is not checked; numbers left out read as zero, and integers past the
// fourth are cut off.
TRef<TSlmEffect> Effect(uint32_t family, std::vector<int32_t> flags, std::vector<int32_t> ints = {}) {
  auto effect = MakeRef<TSlmEffect>(family);
  effect->Flags.assign(12, false);
  for (int32_t f : flags) effect->Flags[size_t(f)] = true;
  effect->IntParams = std::move(ints);
  // Pads to four entries, so a row that names fewer integers still gives the creator a full set to
  // read.
  effect->IntParams.resize(4, 0);
  effect->FloatParams.assign(3, 0.0f);
  return effect;
}

// Runs the creator over one table covering the families, the precedence between flags and the
// fallbacks. To cover a new flag or family, add a row here and, for a new filter class, a branch
// in Describe.
TEST(TransitionCreation, EveryFamilyAndFlagMakesItsFilter) {
  struct Case {
    const char* Name;
    uint32_t Family;
    std::vector<int32_t> Flags;
    std::vector<int32_t> Ints;
    const char* Made;
    // Replaces the leading float parameters; the others stay at zero.
    std::vector<float> Reals = {};  // on an output of 640 x 480
  };
  // Shape centres are percentages and are not clamped: 120 and -20 become 1.2 and -0.2. Broom
  // widths scale the mean of the two output sides, so 0.5 gives (640 + 480) / 2 x 0.5 = 280. Roll
  // radii scale 640 and are truncated: 0.0999 gives 63.9, hence 63. Mosaic grids stop at 640 / 8
  // by 480 / 8, which is 80x60, and an appearance of 100 jumps to 1000 while 99 stays 99.
  const Case cases[] = {
      {"family 0", 0, {}, {}, "alpha"},
      {"dissolve", kFamilyDissolve, {0}, {}, "alpha"},
      {"a family no table names", 42, {3}, {}, "alpha"},
      {"circle", kFamilyShapes, {2}, {25, 75}, "circle 0.25,0.75"},
      {"circle reversed", kFamilyShapes, {0, 2}, {50, 50}, "circle 0.5,0.5 reverse"},
      {"circle tested before the rhomb", kFamilyShapes, {2, 3, 4}, {10, 20}, "circle 0.1,0.2"},
      {"rhomb reversed", kFamilyShapes, {0, 3}, {0, 100}, "rhomb 0,1 reverse"},
      {"square", kFamilyShapes, {4}, {120, -20}, "square 1.2,-0.2"},
      {"shapes without a shape", kFamilyShapes, {0, 1}, {50, 50}, "none"},
      {"gates 0", kFamilyGates, {0}, {}, "hlines 0.5,0.5 reverse"},
      {"gates 1", kFamilyGates, {1}, {}, "vlines 0.5,0.5 reverse"},
      {"gates 2", kFamilyGates, {2}, {}, "diag mode 1 reverse"},
      {"gates 3", kFamilyGates, {3}, {}, "diag mode 1 flip reverse"},
      {"gates 4", kFamilyGates, {4}, {}, "hlines 0.5,0.5"},
      {"gates 5", kFamilyGates, {5}, {}, "vlines 0.5,0.5"},
      {"gates 6", kFamilyGates, {6}, {}, "diag mode 1"},
      {"gates 7", kFamilyGates, {7}, {}, "diag mode 1 flip"},
      {"gates, first flag wins", kFamilyGates, {7, 4}, {}, "hlines 0.5,0.5"},
      {"gates without a flag", kFamilyGates, {}, {}, "none"},
      {"page 0", kFamilyPage, {0}, {}, "diag mode 2"},
      {"page 1", kFamilyPage, {1}, {}, "vlines 0,1"},
      {"page 2", kFamilyPage, {2}, {}, "diag mode 0 flip"},
      {"page 3", kFamilyPage, {3}, {}, "hlines 1,0"},
      {"page 4", kFamilyPage, {4}, {}, "hlines 0,0"},
      {"page 5", kFamilyPage, {5}, {}, "diag mode 2 flip"},
      {"page 6", kFamilyPage, {6}, {}, "vlines 0,0"},
      {"page 7", kFamilyPage, {7}, {}, "diag mode 0"},
      {"page without a flag", kFamilyPage, {}, {}, "none"},
      {"mosaic", kFamilyMosaic, {0}, {8, 6, 99, 7}, "mosaic 8x6 seed 7 appearance 99"},
      {"mosaic spread wide", kFamilyMosaic, {0}, {4, 3, 100, 0}, "mosaic 4x3 seed 0 appearance 1000"},
      {"mosaic without its flag", kFamilyMosaic, {}, {2, 2, 0, 5}, "mosaic 2x2 seed 5 appearance 0"},
      // Cells of fewer than 8 pixels a side do not show as cells: grids are cut to that.
      {"mosaic of a huge grid", kFamilyMosaic, {0}, {100000, 100000, 0, 1}, "mosaic 80x60 seed 1 appearance 0"},
      {"mosaic finer than the pixels", kFamilyMosaic, {0}, {4096, 4096, 0, 1}, "mosaic 80x60 seed 1 appearance 0"},
      {"mosaic of the finest cells", kFamilyMosaic, {0}, {80, 61, 0, 1}, "mosaic 80x60 seed 1 appearance 0"},
      {"mosaic of a negative grid", kFamilyMosaic, {0}, {-3, 5, 0, 1}, "mosaic 0x5 seed 1 appearance 0"},
      {"push 0", kFamilyPush, {0}, {}, "push 2"},
      {"push 1", kFamilyPush, {1}, {}, "push 4"},
      {"push 2", kFamilyPush, {2}, {}, "push 1"},
      {"push 3", kFamilyPush, {3}, {}, "push 3"},
      {"push without a flag", kFamilyPush, {}, {}, "none"},
      {"slide 0", kFamilySlide, {0}, {}, "slide 2"},
      {"slide 1", kFamilySlide, {1}, {}, "slide 4"},
      {"slide 2", kFamilySlide, {2}, {}, "slide 1"},
      {"slide 3", kFamilySlide, {3}, {}, "slide 3"},
      {"slide without a flag", kFamilySlide, {}, {}, "none"},
      {"custom without a creator", kFamilyCustom, {}, {}, "alpha"},
      {"clock", kFamilyHourhand, {6}, {}, "clock 0.5,0.5", {0.25f}},
      {"clock before the brooms", kFamilyHourhand, {2, 6, 10}, {}, "clock 0.5,0.5", {0.25f}},
      {"clock the other way", kFamilyHourhand, {1, 6}, {}, "clock 0.5,0.5 mirror", {}},
      {"broom up-left", kFamilyHourhand, {2}, {}, "broom 8 width 140", {0.25f}},
      {"broom up-left backwards", kFamilyHourhand, {1, 2}, {}, "broom 8 width 140 reverse", {0.25f}},
      {"broom up backwards", kFamilyHourhand, {1, 3}, {}, "broom 1 width 280 reverse", {0.5f}},
      {"broom down-left", kFamilyHourhand, {10}, {}, "broom 6 width 0", {0}},
      {"hourhand without a direction", kFamilyHourhand, {0, 1}, {}, "none", {0.25f}},
      {"roll without a flag", kFamilyCurling, {}, {}, "roll 14 1 radius 0 face 000000 flat 0", {}},
      {"roll diagonal backwards", kFamilyCurling, {1, 2}, {}, "roll 15 7 radius 64 face 000000 flat 0 reverse", {0.1f}},
      {"roll as a coloured pipe in volume", kFamilyCurling, {8, 10, 11}, {1, 0x00336699},
       "roll 14 2 pipe radius 63 colour 996633 volume 0.4", {0.0999f, 0.4f}},
      {"roll pipe only for 1", kFamilyCurling, {6}, {2}, "roll 14 1 radius 32 face 000000 flat 0", {0.05f}},
      {"flip right", kFamilyFlip, {0}, {}, "flip 2 depth 0.5", {0.5f}},
      {"flip bottom", kFamilyFlip, {1}, {}, "flip 4 depth 0.5", {0.5f}},
      {"flip left spinning", kFamilyFlip, {2, 4}, {}, "flip 5 depth 1", {1}},
      {"flip top spinning, eased", kFamilyFlip, {3, 4, 5}, {}, "flip 7 depth 0.25 eased", {0.25f}},
      {"flip without a direction", kFamilyFlip, {4, 5}, {}, "none", {1}},
      {"swap right", kFamilySwap, {0}, {}, "swap 2 depth 4 distance 1 angle 60", {4, 1, 60}},
      {"swap bottom", kFamilySwap, {1}, {}, "swap 4 depth 0.5 distance 0.25 angle 0", {0.5f, 0.25f, 0}},
      {"swap left", kFamilySwap, {2}, {}, "swap 1 depth 1 distance 1 angle 30", {1, 1, 30}},
      {"swap top", kFamilySwap, {3, 0}, {}, "swap 2 depth 1 distance 1 angle 30", {1, 1, 30}},
      {"swap without a direction", kFamilySwap, {4}, {}, "none", {1, 1, 30}},
  };
  for (const Case& c : cases) {
    TRef<TSlmEffect> effect = Effect(c.Family, c.Flags, c.Ints);
    // No row may list more than three reals, the number of entries that Effect allocates.
    for (size_t i = 0; i < c.Reals.size(); ++i) effect->FloatParams[i] = c.Reals[i];
    // The output size feeds the broom widths, roll radii and mosaic limits in the table, so
    // changing it means recomputing those rows.
    TRef<TDrawFilter> filter = CreateTransitionFilter(TPoint{640, 480}, effect.Get(), nullptr, false);
    EXPECT_EQ(Describe(filter.Get()), c.Made) << c.Name;
  }
  // A missing effect yields no filter, unlike an unknown family, which falls back to alpha.
  EXPECT_FALSE(CreateTransitionFilter(TPoint{640, 480}, nullptr, nullptr, false));
}

// Installs a creator that records its arguments, then checks that a custom effect reaches it with
// the slide, section and flag intact and that another family does not.
TEST(TransitionCreation, CustomEffectsGoToTheRegisteredCreator) {
  struct TSeen {
    TDrawItem* Slide = nullptr;
    TIniSection* Section = nullptr;
    bool Flag = false;
    int Calls = 0;
  } seen;
  auto slide = test::Item([](TDeviceDrawer*) {});
  TRef<TSlmEffect> effect = Effect(kFamilyCustom, {0});
  effect->Section = MakeRef<TIniSection>();
  // The creator is a global shared with the other tests, so the old value is kept for restoring.
  const TCustomFilterCreator previous = CustomFilterCreator;
  CustomFilterCreator = [&](TDrawItem* s, TIniSection* section, bool flag) -> TRef<TDrawFilter> {
    // The old call count is read before the assignment replaces the record, so the count grows
    // while the other fields show the latest call.
    seen = {s, section, flag, seen.Calls + 1};
    // A slide filter with direction 3 cannot be mistaken for the alpha filter that a custom effect
    // gets when no creator is registered.
    return MakeRef<TSlideFilter>(3);
  };
  TRef<TDrawFilter> made = CreateTransitionFilter(TPoint{10, 10}, effect.Get(), slide.Get(), true);
  // A dissolve is created while the creator is still installed; the call count of 1 below shows
  // that it was not consulted.
  TRef<TDrawFilter> dissolve = CreateTransitionFilter(TPoint{10, 10}, Effect(kFamilyDissolve, {0}).Get(), slide.Get(), true);
  // Restored ahead of the checks, so a failing one cannot leave a lambda behind that refers to
  // this test's locals. The "custom without a creator" row also depends on the creator being
  // unset.
  CustomFilterCreator = previous;
  EXPECT_EQ(Describe(made.Get()), "slide 3");
  EXPECT_EQ(seen.Calls, 1);
  EXPECT_EQ(seen.Slide, slide.Get());
  EXPECT_EQ(seen.Section, effect->Section.Get());
  EXPECT_TRUE(seen.Flag);
  EXPECT_EQ(Describe(dissolve.Get()), "alpha");
}

// The arguments of the clock, broom, roll, flip and swap filters.
TEST(TransitionCreation, ThreeDimensionalFamiliesTurnFlagsIntoArguments) {
  // Tests the argument decoders directly, without building filters, so values that the filters
  // later transform can be seen in their raw form.
  struct HourhandCase {
    const char* Name;
    std::vector<int32_t> Flags;
    const char* Made;
  };
  // Flag 1 adds 8 to a broom's index: flag 2 alone gives 8 and with flag 1 gives 16, flag 3 goes
  // from 1 to 9. The filter table above shows the same effects as index 8 or 1 with Reverse set,
  // so the offset is gone by the time the filter exists. For a clock, flag 1 sets Reverse in the
  // arguments, which the filter reports as Mirror.
  const HourhandCase hourhands[] = {
      {"the middle flag alone", {6}, "clock"},
      {"the middle flag before the others", {2, 3, 6}, "clock"},
      {"a reversed clock", {1, 6}, "clock reverse"},
      {"flag 1 and flag 2", {1, 2}, "broom 16"},
      {"flag 1 and flag 3", {1, 3}, "broom 9"},
      {"flag 2", {2}, "broom 8"},
      {"flag 4", {4}, "broom 5"},
      {"flag 5", {5}, "broom 4"},
      {"flag 7", {7}, "broom 2"},
      {"flag 8", {8}, "broom 7"},
      {"flag 9", {9}, "broom 3"},
      {"flag 10", {10}, "broom 6"},
      {"flag 3 is tested before flag 10", {3, 10}, "broom 1"},
      {"no direction", {0, 1}, "none"},
  };
  for (const HourhandCase& c : hourhands) {
    TRef<TSlmEffect> effect = Effect(kFamilyHourhand, c.Flags);
    effect->FloatParams[0] = 0.25f;
    THourhandArgs args;
    std::string made = "none";
    // A false result means that no direction flag was set, and the text stays "none".
    if (GetHourhandArgs(effect.Get(), TPoint{640, 480}, args)) {
      made = args.Clock ? std::string("clock") + (args.Reverse ? " reverse" : "") : "broom " + std::to_string(args.BroomIndex);
      if (!args.Clock) {
        EXPECT_FLOAT_EQ(args.SweepWidth, 140) << c.Name;  // (640 + 480) / 2 x 0.25
      }
    }
    EXPECT_EQ(made, c.Made) << c.Name;
  }

  struct RollCase {
    const char* Name;
    std::vector<int32_t> Flags;
    int32_t Kind;
    int32_t Direction;
  };
  // Flag 1 adds 4 to the direction: flag 8 alone gives 2 and with flag 1 gives 6. Without a
  // direction flag the roll falls back to kind 14, direction 1, so a curling effect is not refused
  // the way a page or flip without a direction is.
  const RollCase rolls[] = {
      {"no flag", {}, 14, 1},       {"flag 2", {2}, 15, 3},         {"flag 3", {3}, 14, 4},
      {"flag 4", {4}, 15, 4},       {"flag 5", {5}, 14, 3},         {"flag 6", {6}, 14, 1},
      {"flag 7", {7}, 15, 2},       {"flag 8", {8}, 14, 2},         {"flag 9", {9}, 15, 1},
      {"backwards", {1, 8}, 14, 6}, {"backwards, no flag", {1}, 14, 5},
  };
  for (const RollCase& c : rolls) {
    TRef<TSlmEffect> effect = Effect(kFamilyCurling, c.Flags);
    TRollArgs args;
    GetRollArgs(effect.Get(), TPoint{1000, 600}, args);
    EXPECT_EQ(args.Kind, c.Kind) << c.Name;
    EXPECT_EQ(args.Direction, c.Direction) << c.Name;
  }
  TRef<TSlmEffect> roll = Effect(kFamilyCurling, {10, 11}, {1, 0x00336699});
  // This assignment shortens the list to two entries, the radius fraction and the volume.
  roll->FloatParams = {0.0999f, 0.4f};
  TRollArgs args;
  GetRollArgs(roll.Get(), TPoint{1000, 600}, args);
  EXPECT_TRUE(args.Pipe);
  EXPECT_EQ(args.RollRadius, 99);  // 99.9 truncated
  EXPECT_TRUE(args.UseColor);
  // Red sits in the lowest byte of the colour parameter, so 0x00336699 splits into red 99, green
  // 66 and blue 33.
  EXPECT_EQ(args.Red, 0x99);
  EXPECT_EQ(args.Green, 0x66);
  EXPECT_EQ(args.Blue, 0x33);
  EXPECT_TRUE(args.UseVolume);
  EXPECT_FLOAT_EQ(args.Volume3D, 0.4f);
  // The same args object is passed again with Pipe still true from the first call, so this also
  // checks that the decoder resets the field and does not merely set it.
  roll->IntParams[0] = 2;
  GetRollArgs(roll.Get(), TPoint{1000, 600}, args);
  EXPECT_FALSE(args.Pipe);

  TRef<TSlmEffect> flip = Effect(kFamilyFlip, {1, 4});
  flip->FloatParams[0] = 0.5f;
  TFlipArgs flipArgs;
  ASSERT_TRUE(GetFlipArgs(flip.Get(), flipArgs));
  EXPECT_EQ(flipArgs.Direction, 4);
  EXPECT_FLOAT_EQ(flipArgs.Depth, 0.5f);
  // Spinning is reported separately here; Direction stays 4, the plain value for flag 1.
  EXPECT_TRUE(flipArgs.SpinCenter);
  EXPECT_FALSE(flipArgs.NonLinearSpeed);
  // Flags 4 and 5 modify a flip but do not choose a side, so on their own they are refused.
  EXPECT_FALSE(GetFlipArgs(Effect(kFamilyFlip, {4, 5}).Get(), flipArgs));

  TRef<TSlmEffect> swap = Effect(kFamilySwap, {2});
  swap->FloatParams = {4, 1, 60};
  TSwapArgs swapArgs;
  ASSERT_TRUE(GetSwapArgs(swap.Get(), swapArgs));
  EXPECT_EQ(swapArgs.Direction, 1);
  EXPECT_FLOAT_EQ(swapArgs.Depth, 4);
  EXPECT_FLOAT_EQ(swapArgs.Distance, 1);
  // Still in degrees at this stage; the conversion to radians shows up in the filter's SwapAngle.
  EXPECT_FLOAT_EQ(swapArgs.Angle, 60);
  EXPECT_FALSE(GetSwapArgs(Effect(kFamilySwap, {}).Get(), swapArgs));
}

TEST(TransitionCreation, TheSlideFilterIsInitialisedForTheOutput) {
  TRef<TSlmEffect> effect = Effect(kFamilyShapes, {2}, {50, 50});
  // The rectangle is 400 x 300 and does not start at the origin, so a centre computed from the
  // size alone would be noticed: 10 + 200 = 210 and 20 + 150 = 170.
  const TRect output{10, 20, 410, 320};
  TRef<TDrawFilter> filter = CreateSlideTransitionFilter(output, effect.Get(), nullptr, 1500.0, 0.05, false);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->OutputRect, output);
  EXPECT_FLOAT_EQ(filter->Duration, 1500);
  EXPECT_FLOAT_EQ(filter->EdgeWidth, 20);  // 400 pixels x 0.05
  EXPECT_EQ(filter->Time, 0);
  // The cast gives access to Center, which is in output pixels, unlike the CenterX and CenterY
  // fractions that Describe prints.
  auto* circle = dynamic_cast<TCircleFilter*>(filter.Get());
  ASSERT_NE(circle, nullptr);
  EXPECT_FLOAT_EQ(circle->Center.X, 210);  // prepared from the rectangle
  EXPECT_FLOAT_EQ(circle->Center.Y, 170);

  // Both ways of getting no filter must come through as null: no effect at all, and a family whose
  // required flag is missing.
  EXPECT_FALSE(CreateSlideTransitionFilter(output, nullptr, nullptr, 1500.0, 0.05, false));
  EXPECT_FALSE(CreateSlideTransitionFilter(output, Effect(kFamilyPage, {}).Get(), nullptr, 1500.0, 0.05, false));
}

// --- the effecter on the OpenGL device --------------------------------------------------------------

// An effecter over an off-screen output, in a scene.
class EffecterOutput : public test::OffscreenOutput {
 public:
  // The base class is constructed first, so Screen already exists when the effecter is built over
  // it.
  EffecterOutput(int32_t width, int32_t height) : OffscreenOutput(width, height) {
    Pool = MakeRef<TRenderTargetManager>(true);
    Pool->SetSize(width, height);
    Effecter = MakeRef<TCustomD3DEffecter>(Screen.Get(), Pool.Get());
  }
  // Releases the effecter before the pool it was given, and both before the base class destructor
  // takes the output down.
  ~EffecterOutput() {
    Effecter.Reset();
    Pool.Reset();
  }
  // The pixels of the rectangle of a render target, rows from the top.
  TRef<TSysBitmap> ReadTarget(TCustomTexture* target, const TRect& rect) {
    TRef<TSysBitmap> copy = test::NewBitmap(rect.Right - rect.Left, rect.Bottom - rect.Top);
    T3DSurface* surface = target->GetTexture() ? target->GetTexture()->GetSurface(0) : nullptr;
    // A target without a texture or surface takes the same path as a failed lock: the failure is
    // recorded and the untouched copy is returned, so callers need no null check.
    TSysBitmap* locked = surface ? surface->Lock(rect, true) : nullptr;
    if (!locked) {
      ADD_FAILURE() << "target cannot be read";
      return copy;
    }
    // The pixels must be copied while the surface is locked; after Unlock the locked bitmap may
    // not be used.
    copy->CopyFrom(locked);
    surface->Unlock(locked);
    return copy;
  }
  // Draws the picture 1:1 into the target at its origin.
  void Fill(TCustomTexture* target, TSysBitmap* picture) {
    TRef<test::TBitmapTexture> texture = test::PointTexture(Screen.Get(), picture);
    Screen->SetTargetTexture(target);
    // Clears the whole target first, so texels outside the picture do not keep the result of an
    // earlier case.
    Screen->ClearRect(0, TRect{0, 0, target->TextureSize().X, target->TextureSize().Y});
    DrawTexture(texture.Get(), PictureRect(texture.Get()), 0, 0, 0xFFFFFFFFu);
    // Drawing goes back to the output; otherwise later draws would land in this target.
    Screen->SetTargetTexture(nullptr);
  }

  TRef<TRenderTargetManager> Pool;
  TRef<TCustomD3DEffecter> Effecter;
};

// Copies blocks of several shapes within one texture and compares them with the untouched pattern.
TEST(TransitionEffecter, BlocksAreCopiedWithinTheTextureThroughTheScratch) {
  EffecterOutput out(64, 64);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  auto target = TRef<TRenderTargetTexture>::Adopt(New<TRenderTargetTexture>(out.Screen.Get(), false, TPoint{1024, 1024}));
  TRef<TSysBitmap> pattern = test::PatternBitmap(700, 700, 3, true);
  out.Fill(target.Get(), pattern.Get());
  struct Case {
    const char* Name;
    TRect Source;
    TPoint Destination;
  };
  // 300 x 300 goes as pieces of 256 x 256, 44 x 256, 256 x 44 and 44 x 44; 600 x 10 as two wide
  // pieces and a narrow one; 30 single columns fill the scratch side by side.
  const Case cases[] = {{"300 x 300", {0, 0, 300, 300}, {400, 350}},
                        {"600 x 10", {50, 600, 650, 610}, {100, 900}},
                        {"a column", {699, 0, 700, 600}, {700, 0}},
                        {"overlapping itself", {0, 0, 100, 100}, {50, 50}}};
  for (const Case& c : cases) {
    // The previous case has overwritten part of the pattern, so it is drawn afresh.
    out.Fill(target.Get(), pattern.Get());
    const int32_t w = c.Source.Right - c.Source.Left, h = c.Source.Bottom - c.Source.Top;
    out.Effecter->CopyBlock(target.Get(), c.Source.Left, c.Source.Top, w, h, c.Destination.X, c.Destination.Y);
    TRef<TSysBitmap> copied =
        out.ReadTarget(target.Get(), TRect{c.Destination.X, c.Destination.Y, c.Destination.X + w, c.Destination.Y + h});
    // Expected values come from the original pattern, which matters when the areas overlap.
    // Copying (0, 0) to (50, 50) overwrites texel (50, 50), yet that texel's old value has to
    // arrive at (100, 100), so the source must be read before it is overwritten.
    EXPECT_TRUE(test::SamePixels(copied.Get(), [&](int32_t x, int32_t y) {
      return test::PixelAt(pattern.Get(), c.Source.Left + x, c.Source.Top + y);
    }, 0)) << c.Name;
  }
  out.Screen->EndScene(false);
}

TEST(TransitionEffecter, BordersRepeatTheSlidesLastColumnAndRow) {
  EffecterOutput out(64, 64);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  auto target = TRef<TRenderTargetTexture>::Adopt(New<TRenderTargetTexture>(out.Screen.Get(), false, TPoint{128, 128}));
  TRef<TSysBitmap> pattern = test::PatternBitmap(128, 128, 5, true);
  struct Case {
    const char* Name;
    TRect Slide;
    bool Doubling;
    int32_t Columns;  // repeated to the right of the slide
    int32_t Rows;     // repeated below it
    int32_t Reach;    // columns right of the slide that the row copies span
  };
  // Doubling adds 1, 2, 4, 8 and 16 lines, 31 in total, and stops before a step that does not fit.
  // Room for 5 columns therefore gives 1 + 2 = 3, since 4 more would need 7, and room for 9 rows
  // gives 7. Reach is the room to the right capped at 32, or at 1 without doubling: a slide ending
  // at 123 of 128 has a reach of 5, one ending at 88 has 32.
  const Case cases[] = {
      {"one of each", {0, 0, 100, 90}, false, 1, 1, 1},
      {"at the right edge", {10, 20, 128, 90}, false, 0, 1, 0},
      {"doubled with two columns of room", {0, 0, 126, 60}, true, 1, 31, 2},
      {"doubled at the right edge", {0, 0, 128, 60}, true, 0, 31, 0},
      {"doubled with 40 of room", {0, 0, 88, 88}, true, 31, 31, 32},
      {"doubled with room for 3 and 7 exactly", {4, 4, 125, 121}, true, 3, 7, 3},
      {"doubled with room for 5 and 9", {4, 4, 123, 119}, true, 3, 7, 5},
  };
  for (const Case& c : cases) {
    out.Fill(target.Get(), pattern.Get());
    out.Effecter->ExtendBorder(target.Get(), c.Slide, c.Doubling);
    TRef<TSysBitmap> got = out.ReadTarget(target.Get(), TRect{0, 0, 128, 128});
    const TRect& s = c.Slide;
    // First the columns right of the slide repeat its last column, then the rows below repeat its
    // last row (as it is after the columns); everything else keeps the pattern.
    auto afterColumns = [&](int32_t x, int32_t y) {
      const bool repeated = x >= s.Right && x < s.Right + c.Columns && y >= s.Top && y < s.Bottom;
      return test::PixelAt(pattern.Get(), repeated ? s.Right - 1 : x, y);
    };
    EXPECT_TRUE(test::SamePixels(got.Get(), [&](int32_t x, int32_t y) {
      // The row copies may span more columns than were repeated. With 3 repeated and a reach of 5,
      // the last two columns take what the target already held to the right of the slide's bottom
      // row.
      if (y >= s.Bottom && y < s.Bottom + c.Rows && x >= s.Left && x < s.Right + c.Reach)
        return afterColumns(x, s.Bottom - 1);
      return afterColumns(x, y);
    }, 0)) << c.Name;
  }
  out.Screen->EndScene(false);
}

// A slide rendered into the target and drawn through a tile: opaque triangles show it unchanged,
// with the output's left and top edges reaching two pixels further out.
TEST(TransitionEffecter, TilesDrawTheRenderedSlideAtTheVertexOpacity) {
  EffecterOutput out(64, 48);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  TRef<TSysBitmap> slide = test::PatternBitmap(64, 48, 11, true);
  TRef<test::TBitmapTexture> texture = test::PointTexture(out.Screen.Get(), slide.Get());
  const TRect output{10, 8, 50, 40};
  out.Effecter->SetOutputRect(output);
  // An empty clip rectangle stands for the whole output rectangle, as the next check shows.
  out.Effecter->SetClipRect(TRect{});
  EXPECT_EQ(out.Effecter->ClipRect, output);
  // With false, one target is taken from the effecter's own pool and not from the shared one.
  out.Effecter->AcquireTargets(false);
  ASSERT_NE(out.Effecter->TargetA, nullptr);
  EXPECT_EQ(out.Effecter->TargetA->Pool, out.Effecter->OwnPool.Get());
  int drawn = 0;
  TEffController* controller = out.Effecter->RenderSlide(false, [&](TDeviceDrawer*, TCustomD3DEffecter*, const TRect& r) {
    ++drawn;
    EXPECT_EQ(r, output);
    // Output pixels: the slide's own top-left corner lies at the output's origin.
    out.DrawTexture(texture.Get(), out.PictureRect(texture.Get()), 0, 0, 0xFFFFFFFFu);
  }, nullptr);
  EXPECT_EQ(drawn, 1);
  ASSERT_EQ(controller, out.Effecter->Controller.Get());
  EXPECT_EQ(controller->GetBounds(), output);
  TEffTile* tile = controller->GetMultiTile();
  tile->Begin(true, false);
  // The third value of a vertex is its opacity from 0 to 255. The rectangle is split at x = 30
  // into an opaque left half and a right half at 128, two triangles apiece, given in mixed order.
  const float l = 10, t = 8, r = 50, b = 40, m = 30;
  tile->AddTriangle({l, t, 255}, {m, t, 255}, {l, b, 255});
  tile->AddTriangle({m, t, 128}, {r, t, 128}, {m, b, 128});
  tile->AddTriangle({r, t, 128}, {r, b, 128}, {m, b, 128});
  tile->AddTriangle({m, t, 255}, {m, b, 255}, {l, b, 255});
  tile->End();
  // Must follow End, because the tile draws from the target that is handed back here. The target
  // then counts as idle in the pool.
  out.Effecter->ReleaseTargets();
  EXPECT_EQ(out.Effecter->TargetA, nullptr);
  EXPECT_EQ(out.Effecter->OwnPool->IdleCount(), 1);
  TRef<TSysBitmap> frame = out.ReadBack();
  EXPECT_TRUE(test::SamePixels(frame.Get(), [&](int32_t x, int32_t y) {
    // The left and top limits are 10 - 2 and 8 - 2; the right and bottom edges stay at 50 and 40.
    const bool inside = x >= 8 && x < 50 && y >= 6 && y < 40;
    if (!inside) return 0xFF000000u;
    // Beyond the left and top edges the clamped texture repeats the slide's first column and row.
    const uint32_t p = test::PixelAt(slide.Get(), std::max(x, 10), std::max(y, 8));
    if (x < 30) return p;
    uint32_t half = 0xFF000000u;  // over black at 128 / 255
    // Scales one colour channel at a time, so a value of 200 becomes 200 x 128 / 255 = 100. The
    // shift stops below 24, which keeps the alpha at 0xFF.
    for (int shift = 0; shift < 24; shift += 8) half |= (((p >> shift) & 0xFF) * 128 / 255) << shift;
    return half;
  }, 1, false));
  out.Screen->EndScene(false);
}

TEST(TransitionEffecter, MisuseIsAnAssertionFailure) {
  EffecterOutput out(32, 32);
  // While this object lives, a failed assertion throws std::logic_error, which lets the test go on
  // after the misuse.
  test::AssertionsRaise raise;
  EXPECT_THROW(MakeRef<TCustomD3DEffecter>(nullptr, out.Pool.Get()), std::logic_error);
  EXPECT_THROW(out.Effecter->GetTarget(2), std::logic_error);
  // Index 1 is valid, but no targets have been acquired yet, so the result is null and not an
  // assertion.
  EXPECT_EQ(out.Effecter->GetTarget(1), nullptr);
  out.Effecter->SetOutputRect(TRect{0, 0, 32, 32});
  TEffTile* tile = out.Effecter->Controller->GetTile(0, 0);
  EXPECT_THROW(tile->End(), std::logic_error);
  tile->Begin(false, false);
  // A second Begin is rejected without closing the first, so the End below is still a matching
  // one.
  EXPECT_THROW(tile->Begin(true, false), std::logic_error);
  tile->End();
}

// Renders two slides in turn into the pair of targets that custom effects use, with a clip
// rectangle smaller than the output.
TEST(TransitionEffecter, CustomEffectsBorrowTwoTargetsOfTheSharedPool) {
  EffecterOutput out(64, 64);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  out.Effecter->SetOutputRect(TRect{0, 0, 64, 64});
  out.Effecter->SetClipRect(TRect{8, 8, 40, 48});
  out.Effecter->AcquireTargets(true);
  ASSERT_NE(out.Effecter->TargetA, nullptr);
  ASSERT_NE(out.Effecter->TargetB, nullptr);
  EXPECT_EQ(out.Effecter->TargetA->Pool, out.Pool.Get());
  EXPECT_EQ(out.Effecter->TargetB->Pool, out.Pool.Get());
  TRef<TSysBitmap> red = test::NewBitmap(64, 64), green = test::NewBitmap(64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      red->ScanLine32(y)[x] = 0xFFFF0000u;
      green->ScanLine32(y)[x] = 0xFF00FF00u;
    }
  for (TSysBitmap* picture : {red.Get(), green.Get()}) {
    TRef<test::TBitmapTexture> texture = test::PointTexture(out.Screen.Get(), picture);
    out.Effecter->RenderSlideToTarget([&](TDeviceDrawer*, TCustomD3DEffecter*, const TRect& r) {
      EXPECT_EQ(r, (TRect{8, 8, 40, 48}));
      // The target's origin is the drawing rectangle's corner: output (8, 8) lands on texel (0, 0).
      out.DrawTexture(texture.Get(), TFloatRect{0, 0, 32, 40}, 8, 8, 0xFFFFFFFFu);
    }, nullptr);
    // Switches the target for the next slide: red goes into A and green into B. After two switches
    // the effecter points at A again.
    out.Effecter->ToggleTarget();
  }
  EXPECT_FALSE(out.Effecter->UseTargetB);
  struct Case {
    const char* Name;
    int32_t Index;
    uint32_t Colour;
  };
  const Case cases[] = {{"first into A", 0, 0xFFFF0000u}, {"second into B", 1, 0xFF00FF00u}};
  for (const Case& c : cases) {
    TRef<TSysBitmap> got = out.ReadTarget(out.Effecter->GetTarget(c.Index), TRect{0, 0, 64, 64});
    // 32 x 40 drawn, then 31 columns and 15 rows repeated (24 rows of room); the rest cleared.
    EXPECT_TRUE(test::SamePixels(got.Get(), [&](int32_t x, int32_t y) {
      // The clip area is 32 x 40 in a 64 x 64 target. Doubling fills 31 of the 32 free columns, up
      // to 63, and 15 of the 24 free rows, up to 55, because another 16 rows would not fit.
      return x < 63 && y < 55 ? c.Colour : 0u;
    }, 0)) << c.Name;
  }
  out.Effecter->ReleaseTargets();
  // Both targets are back in the shared pool for other users.
  EXPECT_EQ(out.Pool->IdleCount(), 2);
  out.Screen->EndScene(false);
}

}  // namespace
}  // namespace slm
