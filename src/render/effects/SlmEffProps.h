// Transition descriptors of the standard effect families: each builder reads a family's parameters
// from an effect handle and fills a new TSlmEffect, or gives null when the definition enables no
// choice (the family then takes no part in the show). Also the small helpers of random
// transitions: shuffling, copying a descriptor and a random seed.
#pragma once
#include <cstdint>
#include <random>

namespace slm {

class TEffectProp;
class TSlmEffect;

// Family numbers of the descriptors (12 is a custom effect, built from a variant section).
constexpr uint32_t kFamilyDissolve = 1;
constexpr uint32_t kFamilyHourhand = 2;
constexpr uint32_t kFamilyShapes = 3;
constexpr uint32_t kFamilyGates = 4;
constexpr uint32_t kFamilyPage = 5;
constexpr uint32_t kFamilyMosaic = 6;
constexpr uint32_t kFamilyPush = 7;
constexpr uint32_t kFamilySlide = 8;
constexpr uint32_t kFamilyCurling = 9;
constexpr uint32_t kFamilyFlip = 10;
constexpr uint32_t kFamilySwap = 11;
constexpr uint32_t kFamilyCustom = 12;

// Each returns a new descriptor (one reference for the caller) or null; a null handle gives null.
TSlmEffect* MakeDissolveEffect(TEffectProp* effect);
TSlmEffect* MakeHourhandEffect(TEffectProp* effect);
TSlmEffect* MakeShapesEffect(TEffectProp* effect);
// Gates and page.
TSlmEffect* MakeDirectionEffect(uint32_t family, TEffectProp* effect);
TSlmEffect* MakeMosaicEffect(TEffectProp* effect);
// Push and slide.
TSlmEffect* MakeFourWayEffect(uint32_t family, TEffectProp* effect);
TSlmEffect* MakeCurlingEffect(TEffectProp* effect);
TSlmEffect* MakeFlipEffect(TEffectProp* effect);
TSlmEffect* MakeSwapEffect(TEffectProp* effect);

// A new descriptor with copies of the lists, text, smooth line and custom section; no choices.
TSlmEffect* CloneSlmEffect(TSlmEffect* effect);
// Reorders the array in place (the generator is re-seeded first).
void ShuffleIndexes(int32_t* indexes, int32_t count);
// 0 .. 16777215.
int32_t Random24();
// The same with a caller's generator, not re-seeded: a show seeded once repeats its choices.
void ShuffleIndexes(int32_t* indexes, int32_t count, std::mt19937& generator);
int32_t Random24(std::mt19937& generator);
// 0 .. n - 1; 0 without drawing for n below 2.
int32_t RandomBelow(std::mt19937& generator, int32_t n);

}  // namespace slm
