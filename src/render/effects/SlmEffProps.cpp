/*
 * Turns the text values of an effect definition into TSlmEffect descriptors and supplies the
 * random numbers and index shuffles used beside them. Each maker reads masks and parameters
 * through a TParamReader, sizes the arrays with NewDescriptor, fills them by fixed position and
 * ends in Finish, which stores the number of enabled choices or gives null when there are none.
 * With two groups of choices the count is the product of both, so one empty group is enough for
 * null. The overloads without a generator argument share one static generator, and shuffling
 * through them reseeds it.
 */
#include "render/effects/SlmEffProps.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/documents/kvIni.h"
#include "imaging/pixels/kvColorTypes.h"
#include "render/effects/SlmEffManager.h"
#include "render/transitions/kvSlmTypes2.h"

namespace slm {

namespace {

// The text when it is plain ASCII, else empty (no number or colour is anything else).
std::string Ascii(const std::u16string& text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return {};
    ascii += static_cast<char>(c);
  }
  return ascii;
}

// Decimal text with a point; anything else (the empty text too) gives no number.
template <class T>
bool ParseNumber(const std::u16string& text, T& value) {
  // The output is written only after every check has passed, so on failure the caller's value is
  // unchanged.
  const std::string ascii = Ascii(text);
  if (ascii.empty()) return false;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  // from_chars does not accept a leading plus, so "+5" would fail without this step.
  if (*first == '+') ++first;
  T parsed{};
  auto [end, error] = std::from_chars(first, last, parsed);
  // The whole text must be consumed: "12px" is rejected, and "50.5" is no number when T is an
  // integer. An out-of-range value ends here too, through the error code.
  if (error != std::errc() || end != last) return false;
  if constexpr (std::is_floating_point_v<T>) {
    // from_chars accepts "inf" and "nan" for floating types; they must not reach a parameter.
    if (!std::isfinite(parsed)) return false;
  }
  value = parsed;
  return true;
}

// Reads a definition's values for one descriptor.
class TParamReader {
 public:
  // The handle is borrowed and used without a check, so the makers test for null before they build
  // a reader.
  explicit TParamReader(TEffectProp* effect) : mEffect(effect) {}

  // Reads with inheritance, so a slide's reference can get the value from its definition. Text
  // that does not parse gives the default, not zero.
  int32_t Int(const char16_t* key, int32_t def) {
    int32_t value = def;
    return ParseNumber(mEffect->ReadValue(key), value) ? value : def;
  }
  float Float(const char16_t* key, float def) {
    double value = def;
    return ParseNumber(mEffect->ReadValue(key), value) ? static_cast<float>(value) : def;
  }
  // True only for the whole text "1".
  bool YesNo(const char16_t* key) { return mEffect->ReadValue(key) == u"1"; }
  // The handle's own item: a slide's reference reads its own copy.
  std::u16string Own(const char16_t* key) { return GetValue(mEffect->FindValueItem(key, false)); }
  // "checked" of the handle's own item, yes when absent.
  bool Checked() {
    // Looks only at the handle's own item, without falling back to the definition. An item that
    // exists with any text but "1", even an empty one, counts as no.
    TIniItem* item = mEffect->FindValueItem(u"checked", false);
    return item == nullptr || item->GetValue() == u"1";
  }
  double SmoothLine(double def) { return ReadFloat(mEffect->FindValueItem(u"smoothline", false), def); }
  std::u16string Mask(const char16_t* key) { return mEffect->ReadValue(key); }

 private:
  TEffectProp* mEffect;
};

// Digit k of a mask is set; a position past the end is not.
bool Digit(const std::u16string& mask, size_t k) { return k < mask.size() && mask[k] == u'1'; }

// Counts over the half-open range first to last, which lets a maker leave out switches stored
// behind its choices.
int32_t CountSet(const std::vector<bool>& flags, size_t first, size_t last) {
  int32_t count = 0;
  for (size_t k = first; k < last && k < flags.size(); ++k) count += flags[k] ? 1 : 0;
  return count;
}

// Flags from the mask digits in the given order.
void SetDigits(TSlmEffect* effect, size_t firstFlag, const std::u16string& mask, std::initializer_list<size_t> digits) {
  // The place in the list selects the flag, the number in it the mask digit. With the order {1, 0,
  // 2, 3} the mask "1000" sets the second flag, not the first. Flags must already be large enough,
  // as nothing is added here.
  size_t flag = firstFlag;
  for (size_t digit : digits) effect->Flags[flag++] = Digit(mask, digit);
}

// The descriptor, or null (and the descriptor freed) when it has no choice.
TSlmEffect* Finish(TRef<TSlmEffect>& effect, int32_t choices) {
  // Detach passes the reference to the caller. In the null case it stays in the caller's TRef,
  // which frees the descriptor on return.
  effect->VariantCount = choices;
  return choices == 0 ? nullptr : effect.Detach();
}

// The sizes must cover every position the maker writes, since the makers index the arrays
// directly. Positions left unwritten stay false or zero.
TRef<TSlmEffect> NewDescriptor(uint32_t family, size_t flags, size_t ints, size_t floats) {
  auto effect = MakeRef<TSlmEffect>(family);
  effect->Flags.assign(flags, false);
  effect->IntParams.assign(ints, 0);
  effect->FloatParams.assign(floats, 0.0f);
  return effect;
}

// Starts from a constant seed, so Random24() repeats the same sequence in each run until a shuffle
// has reseeded the generator.
std::mt19937& Generator() {
  static std::mt19937 generator{5489u};
  return generator;
}

void Randomize() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  Generator().seed(static_cast<uint32_t>(now) ^ std::random_device{}());
}

}  // namespace

TSlmEffect* MakeDissolveEffect(TEffectProp* effect) {
  if (effect == nullptr) return nullptr;
  TParamReader read(effect);
  auto result = NewDescriptor(kFamilyDissolve, 1, 0, 0);
  result->Flags[0] = read.Checked();
  return Finish(result, result->Flags[0] ? 1 : 0);
}

// Flags 0 and 1 hold the action, 2 to 10 the direction. Action "11" with direction "101000000"
// gives 2 * 2 = 4 choices.
TSlmEffect* MakeHourhandEffect(TEffectProp* effect) {
  if (effect == nullptr) return nullptr;
  TParamReader read(effect);
  auto result = NewDescriptor(kFamilyHourhand, 11, 0, 1);
  SetDigits(result.Get(), 0, read.Mask(u"action"), {0, 1});
  SetDigits(result.Get(), 2, read.Mask(u"direction"), {0, 1, 2, 3, 4, 5, 6, 7, 8});
  result->FloatParams[0] = read.Float(u"offset", 0);
  result->SetSmoothLine(read.SmoothLine(0.35));
  return Finish(result, CountSet(result->Flags, 0, 2) * CountSet(result->Flags, 2, 11));
}

TSlmEffect* MakeShapesEffect(TEffectProp* effect) {
  if (effect == nullptr) return nullptr;
  TParamReader read(effect);
  auto result = NewDescriptor(kFamilyShapes, 5, 2, 0);
  SetDigits(result.Get(), 0, read.Mask(u"action"), {0, 1});
  SetDigits(result.Get(), 2, read.Mask(u"direction"), {0, 1, 2});
  result->IntParams[0] = read.Int(u"centerx", 50);
  result->IntParams[1] = read.Int(u"centery", 50);
  result->SetSmoothLine(read.SmoothLine(0));
  return Finish(result, CountSet(result->Flags, 0, 2) * CountSet(result->Flags, 2, 5));
}

// The family comes from the caller, so families with the same eight-direction layout can share
// this maker.
TSlmEffect* MakeDirectionEffect(uint32_t family, TEffectProp* effect) {
  if (effect == nullptr) return nullptr;
  TParamReader read(effect);
  auto result = NewDescriptor(family, 8, 0, 0);
  SetDigits(result.Get(), 0, read.Mask(u"direction"), {0, 1, 2, 3, 4, 5, 6, 7});
  result->SetSmoothLine(read.SmoothLine(0));
  return Finish(result, CountSet(result->Flags, 0, 8));
}

TSlmEffect* MakeMosaicEffect(TEffectProp* effect) {
  if (effect == nullptr) return nullptr;
  TParamReader read(effect);
  auto result = NewDescriptor(kFamilyMosaic, 1, 3, 0);
  result->Flags[0] = read.Checked();
  result->IntParams[0] = read.Int(u"cols", 1);
  result->IntParams[1] = read.Int(u"rows", 1);
  result->IntParams[2] = read.Int(u"appearence", 0);
  return Finish(result, result->Flags[0] ? 1 : 0);
}

TSlmEffect* MakeFourWayEffect(uint32_t family, TEffectProp* effect) {
  if (effect == nullptr) return nullptr;
  TParamReader read(effect);
  auto result = NewDescriptor(family, 4, 0, 0);
  SetDigits(result.Get(), 0, read.Mask(u"direction"), {1, 0, 2, 3});
  return Finish(result, CountSet(result->Flags, 0, 4));
}

TSlmEffect* MakeCurlingEffect(TEffectProp* effect) {
  if (effect == nullptr) return nullptr;
  TParamReader read(effect);
  auto result = NewDescriptor(kFamilyCurling, 12, 2, 2);
  SetDigits(result.Get(), 0, read.Mask(u"action"), {0, 1});
  // The digits are taken in reverse, so "10000000" sets flag 9, the last direction. Unlike the
  // action mask, this one comes from the handle's own item without inheritance.
  SetDigits(result.Get(), 2, read.Own(u"direction"), {7, 6, 5, 4, 3, 2, 1, 0});
  result->Flags[10] = read.YesNo(u"usecolor");
  result->Flags[11] = read.YesNo(u"usevolume");
  result->IntParams[0] = read.Int(u"pipe", 1);
  // Stored in the order of the platform the files come from: blue in the low byte.
  result->IntParams[1] = static_cast<int32_t>(SwapRedBlue(TextToColorDef(Ascii(read.Mask(u"color")), 0)));
  result->FloatParams[0] = read.Float(u"radius", 0);
  result->FloatParams[1] = read.Float(u"3dvolume", 0.125f);
  // Flags 10 and 11 are switches, not choices, so the direction count stops before them.
  return Finish(result, CountSet(result->Flags, 0, 2) * CountSet(result->Flags, 2, 10));
}

TSlmEffect* MakeFlipEffect(TEffectProp* effect) {
  if (effect == nullptr) return nullptr;
  TParamReader read(effect);
  auto result = NewDescriptor(kFamilyFlip, 6, 0, 1);
  SetDigits(result.Get(), 0, read.Mask(u"direction"), {1, 0, 2, 3});
  result->Flags[4] = read.YesNo(u"spin_center");
  result->Flags[5] = read.YesNo(u"nonlinear_speed");
  result->FloatParams[0] = read.Float(u"3dvolume", 0.5f);
  // Only the four directions count; flags 4 and 5 modify each of them.
  return Finish(result, CountSet(result->Flags, 0, 4));
}

TSlmEffect* MakeSwapEffect(TEffectProp* effect) {
  if (effect == nullptr) return nullptr;
  TParamReader read(effect);
  auto result = NewDescriptor(kFamilySwap, 4, 0, 3);
  SetDigits(result.Get(), 0, read.Mask(u"direction"), {1, 0, 2, 3});
  result->FloatParams[0] = read.Float(u"depth", 4);
  result->FloatParams[1] = read.Float(u"distance", 1);
  result->FloatParams[2] = read.Float(u"angle", 60);
  return Finish(result, CountSet(result->Flags, 0, 4));
}

// The caller gets one reference to a separate descriptor and must release it.
TSlmEffect* CloneSlmEffect(TSlmEffect* effect) {
  if (effect == nullptr) return nullptr;
  auto copy = MakeRef<TSlmEffect>(effect->Family);
  copy->IntParams = effect->IntParams;
  copy->FloatParams = effect->FloatParams;
  copy->Flags = effect->Flags;
  copy->Name = effect->Name;
  copy->SetSmoothLine(effect->SmoothLine);
  copy->Section = effect->Section;
  return copy.Detach();
}

// Reseeds the shared generator first, which also changes what later Random24() calls return.
void ShuffleIndexes(int32_t* indexes, int32_t count) {
  Randomize();
  ShuffleIndexes(indexes, count, Generator());
}

int32_t Random24() { return Random24(Generator()); }

void ShuffleIndexes(int32_t* indexes, int32_t count, std::mt19937& generator) {
  if (indexes == nullptr) return;
  // A count below 2 makes no pass, so the array is left as it is.
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int32_t j = RandomBelow(generator, count - i);
    if (j != i) std::swap(indexes[i], indexes[j]);
  }
}

// Combines two 12-bit draws into 0 to 16777215: the largest result is 4095 * 4096 + 4095.
int32_t Random24(std::mt19937& generator) {
  // Drawn in a fixed order so one seed gives one value on every compiler.
  const int32_t high = RandomBelow(generator, 4096);
  return high * 4096 + RandomBelow(generator, 4096);
}

int32_t RandomBelow(std::mt19937& generator, int32_t n) {
  // The distribution needs an upper bound no lower than 0. Returning early also leaves the
  // generator's state unchanged, so such a call does not shift later draws.
  if (n < 2) return 0;
  return std::uniform_int_distribution<int32_t>(0, n - 1)(generator);
}

}  // namespace slm
