// Object modifiers: a "Mod" node of a keyframe changes one animated value by a formula while its
// keyframe is the left keyframe of the group concerned, either a field value ("dst" = "Pos.X") or
// the interpolation fraction of a group ("dst" = "Pos.T"). TSlmObjectMod is a TObjectFilter whose
// preparation compiles the formula ("fn", at most 256 bytes) and whose evaluation runs it.
//
// A modifier whose formula is empty, too long or does not compile leaves the interpolated value
// as it is (so a broken formula cannot make an object vanish); a fault while running gives 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "slide/expressions/kvCalc.h"
#include "slide/filters/kvSlmObjectFilters.h"

namespace slm {

class TSlmObjectProps;

constexpr int32_t kMaxModFormulaBytes = 256;

class TSlmObjectMod : public TObjectFilter {
 public:
  // The state whose fields and fractions the formula reads.
  explicit TSlmObjectMod(TSlmObjectProps* resolver);
  // Empties the program, then inherited.
  void Dispose() override;
  // The program's value when it runs with exactly one value left, else 0.
  double Evaluate() override;
  bool Prepare() override;
  int32_t Level() override;
  int32_t ParamCount() override;
  void GetParamInfo(TFilterParamInfoArray& info) override;
  // "X: Wave" for a field target, "Wave: preset" for a fraction target.
  void GetCaption(std::u16string& text) override;
  // A changed value removes "Preset" and answers one more than the inherited result.
  int32_t SetParamText(int32_t index, const std::u16string& text) override;

  // The formula compiled into a program.
  bool IsCompiled() const { return Program.Count() > 0; }
  // The evaluator's resolver for this modifier's names.
  TCalcFunc* ModResolve(const TByteString& text, int32_t start, int32_t length);

  TCalcCmdList Program;
  TCalcStack Stack;
  int32_t ParamCountValue = 0;
  TFilterParamInfoArray Params;
  bool DescriptionsRead = false;
  TByteString Target;
  int32_t TargetGroup = -1;
  TSlmObjectProps* Resolver;
  bool TimeTarget = false;
  TRef<TCalcFunc> FractionGetter;

 protected:
  ~TSlmObjectMod() override = default;

 private:
  void ReadDescriptions();
};

// A "dst" text: false when it names neither a group fraction ("<group>.T") nor a field. Slot is
// the group (fraction) or the field index.
bool ParseModTarget(const TByteString& target, bool& timeTarget, int32_t& slot);

// Applies the chain in document order (from its far end to its head): each enabled, compiled
// modifier replaces the value with its Evaluate. The value is the state's own storage, which the
// getters read, so each modifier sees the result of the ones before it.
void ApplyModifierChain(TObjectFilter* chain, double& value);
void ApplyModifierChain(TObjectFilter* chain, float& value);

// A byte range [First, End) of slots; empty when First is not below End.
struct TModRange {
  uint8_t First = 0;
  uint8_t End = 0;
};
// Makes the range cover first..end (an empty range takes it whole).
void ExtendRange(TModRange& range, int32_t first, int32_t end);
inline bool InRange(int32_t index, const TModRange& range) { return range.First <= index && index < range.End; }

// Modifier chains by slot (groups or fields of one keyframe). The array owns the chains.
class TSlmObjectModArray {
 public:
  TSlmObjectModArray() = default;
  TSlmObjectModArray(const TSlmObjectModArray&) = delete;
  TSlmObjectModArray& operator=(const TSlmObjectModArray&) = delete;
  ~TSlmObjectModArray() { FreeModSlots(); }

  // Slot at most 254 (assertion). The previous occupant is chained after the new modifier.
  void PutModInSlot(int32_t slot, TSlmObjectMod* mod);
  // The chain of a slot; nil beyond the array.
  TSlmObjectMod* ModAt(int32_t slot) const;
  bool HasModAt(int32_t slot) const { return ModAt(slot) != nullptr; }
  // Frees every chain in the range and empties the array.
  void FreeModSlots();
  // Moves the range's chains into into[0..high] and leaves the array empty; a range beyond high is
  // the assertion "wrong temp mod list length".
  void TakeModSlots(std::vector<TSlmObjectMod*>& into, int32_t high);
  const TModRange& Range() const { return mRange; }

 private:
  std::vector<TSlmObjectMod*> mItems;
  TModRange mRange;
};

}  // namespace slm
