/*
 * Runs modifiers: filters whose formula yields a number for an animated field or for the time
 * fraction of a field group. Prepare reads the formula and target from the node and compiles them,
 * with ModResolve turning each name into a function; Evaluate then runs the stored program.
 * ApplyModifierChain feeds a value through a linked chain, far end first. TSlmObjectModArray keeps
 * one such chain per slot and a range of used slots, so that freeing and handing over visit just
 * that part.
 */
#include "slide/filters/kvSlmObjectMods.h"

#include <algorithm>

#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvCaseFolding.h"
#include "slide/objects/kvSlmObjectProps.h"

namespace slm {

namespace {

// The part of a target before its last "." (the whole target without one).
std::u16string TargetGroupPart(const std::u16string& target) {
  const size_t dot = target.rfind(u'.');
  return dot == std::u16string::npos ? target : target.substr(0, dot);
}

// Needs at least one character before ".T", so callers can cut the last two characters and still
// have a name; ".T" alone is refused.
bool EndsWithFractionMark(const std::u16string& name) {
  return name.size() >= 3 && name[name.size() - 2] == u'.' && (name.back() == u'T' || name.back() == u't');
}

const char16_t* const kParamTypeNames[] = {u"String", u"Int", u"Float", u"Color", u"Combo"};

}  // namespace

// The meaning of slot depends on timeTarget: a group index when it is true, a field index when it
// is false. An empty target leaves slot at -1.
bool ParseModTarget(const TByteString& target, bool& timeTarget, int32_t& slot) {
  const std::u16string text = target.ToWide();
  timeTarget = false;
  slot = -1;
  if (text.empty()) return false;
  if (EndsWithFractionMark(text)) {
    slot = GroupByName(text.substr(0, text.size() - 2));
    timeTarget = slot >= 0;
    return timeTarget;
  }
  slot = FieldByName(text);
  return slot >= 0;
}

TSlmObjectMod::TSlmObjectMod(TSlmObjectProps* resolver) : Resolver(resolver) {}

void TSlmObjectMod::Dispose() {
  Program.Clear();
  FractionGetter.Reset();
  TObjectFilter::Dispose();
}

// A formula must leave exactly one number on the stack; a failed run, or one leaving none or
// several, counts as 0.
double TSlmObjectMod::Evaluate() {
  Stack.Clear();
  if (!Run(Program, Stack) || Stack.Count() != 1) return 0;
  return Stack.Top();
}

bool TSlmObjectMod::Prepare() {
  FractionGetter.Reset();
  Program.Clear();
  const TByteString fn = GetRawValue(FindKey(Node, u"fn"));
  // Target has to be set before Compile, because ModResolve reads it to resolve "T" and "value".
  Target = GetRawValue(FindKey(Node, u"dst"));
  ParseModTarget(Target, TimeTarget, TargetGroup);
  // ParseModTarget gave a field index here; it is replaced by the field's group, so TargetGroup
  // holds a group for both kinds of target.
  if (!TimeTarget && TargetGroup >= 0) TargetGroup = AnimatedField(TargetGroup).Group;
  if (Target.IsEmpty() || fn.IsEmpty() || fn.Length() > kMaxModFormulaBytes) return false;
  TExpressionParser parser;
  parser.Text = fn;
  const bool ok = Compile(parser, 0, kToEnd, [this](const TByteString& text, int32_t start, int32_t length) {
    return ModResolve(text, start, length);
  });
  // The program is moved out of the parser: commands hold references to their functions.
  Program.Clear();
  for (int32_t i = 0; i < parser.Commands.Count(); ++i) {
    const TCalcCmd& cmd = parser.Commands.Get(i);
    // Each command copied into Program needs its own reference, as the parser is a local that goes
    // away on return.
    slm::AddRef(cmd.Func);
    Program.Add(cmd.Op, cmd.Const, cmd.Func);
  }
  return ok;
}

// The order of the tests decides which meaning wins: functions, then "T", names ending in ".T",
// "value", the node's own keys, and last the animated names. A node key called "value" or "T" is
// therefore never reached.
TCalcFunc* TSlmObjectMod::ModResolve(const TByteString& text, int32_t start, int32_t length) {
  if (TCalcFunc* f = FindFunction(text, start, length)) return f;
  const std::u16string name = text.ToWide(start, length);
  const std::u16string target = Target.ToWide();
  if (name == u"T" || name == u"t") {
    // Both kinds of target lead to the group: "a.b" and "a.T" each give "a".
    const std::u16string group =
        EndsWithFractionMark(target) ? target.substr(0, target.size() - 2) : TargetGroupPart(target);
    TCalcFunc* getter = ResolveAnimName(Resolver, WideToByteString(group), true);
    FractionGetter = TRef<TCalcFunc>::Share(getter);
    return getter;
  }
  if (EndsWithFractionMark(name)) return ResolveAnimName(Resolver, WideToByteString(name.substr(0, name.size() - 2)), true);
  if (SameTextW(name, u"value")) {
    if (EndsWithFractionMark(target)) {
      return ResolveAnimName(Resolver, WideToByteString(target.substr(0, target.size() - 2)), true);
    }
    return ResolveAnimName(Resolver, Target, false);
  }
  if (TIniItem* key = Node ? Node->FindKey(name) : nullptr) {
    // The key's number is fixed into the program at compile time, so a changed key takes effect
    // only after another Prepare.
    return New<TMathConst>(BytesToByteString(text.ToBytes(start, length, true)), key->ReadFloat(0));
  }
  return ResolveAnimName(Resolver, BytesToByteString(text.ToBytes(start, length, true)), false);
}

int32_t TSlmObjectMod::Level() { return kFilterLevelValue; }

// Runs once, on the first request for the count or the descriptions. Entries that are missing,
// fail to parse or have an unknown type are skipped, so an index into Params can be lower than the
// entry's "pinfo" number.
void TSlmObjectMod::ReadDescriptions() {
  DescriptionsRead = true;
  Params.clear();
  TPListParser parser;
  parser.AddName(u"name", 0);
  parser.AddName(u"id", 1);
  parser.AddName(u"type", 2);
  parser.AddName(u"range", 3);
  // A count from the document: never more descriptions than the node has keys.
  const int32_t count = std::clamp(ReadInteger(FindKey(Node, u"pcount"), 0), 0, Node ? Node->Count() : 0);
  for (int32_t i = 0; i < count; ++i) {
    TIniItem* key = FindNumberedKey(Node, u"pinfo", i);
    if (key == nullptr) continue;
    TByteStringList items;
    if (parser.Parse(items, key->GetRawValue()) < 0) continue;
    const std::u16string type = items.Get(2).ToWide();
    int32_t typeIndex = -1;
    // The position in kParamTypeNames is stored as the type, so that table must keep the order of
    // the kFilterParam constants.
    for (int32_t t = 0; t < 5; ++t)
      if (SameTextW(type, kParamTypeNames[t])) typeIndex = t;
    if (typeIndex < 0) continue;
    TFilterParamInfo p;
    p.Caption = items.Get(0).ToWide();
    p.Key = items.Get(1);
    p.Type = typeIndex;
    p.Min = 0;
    p.Max = 100;
    p.Default = 0;
    // Only numeric types read a range, in the order minimum, maximum, default: "0,10,5" gives 0,
    // 10 and 5. Absent parts fall back to 0, 100 and 0.
    if (typeIndex == kFilterParamInt || typeIndex == kFilterParamFloat) {
      TCommaList range;
      range.Split(items.Get(3));
      p.Min = range.GetFloat(0, 0);
      p.Max = range.GetFloat(1, 100);
      p.Default = range.GetFloat(2, 0);
    }
    Params.push_back(std::move(p));
  }
  ParamCountValue = static_cast<int32_t>(Params.size());
}

int32_t TSlmObjectMod::ParamCount() {
  if (!DescriptionsRead) ReadDescriptions();
  return ParamCountValue;
}

void TSlmObjectMod::GetParamInfo(TFilterParamInfoArray& info) {
  if (!DescriptionsRead) ReadDescriptions();
  info = Params;
}

namespace {
std::u16string LocalFilterText(const std::u16string& key) {
  std::u16string text;
  GetLocalText(u"Objects", u"filter_" + key, key, text);
  return text;
}
}  // namespace

// With a target "a.X" the text is "X: " and the localised caption; a part longer than one letter
// is localised too. The preset is shown only when the last part is empty or "T".
void TSlmObjectMod::GetCaption(std::u16string& text) {
  const std::u16string target = Target.ToWide();
  const size_t dot = target.rfind(u'.');
  const std::u16string part = dot == std::u16string::npos ? target : target.substr(dot + 1);
  if (!part.empty() && part != u"T" && part != u"t") {
    text = (part.size() > 1 ? LocalFilterText(part) : part) + u": " + LocalFilterText(Caption);
    return;
  }
  text = LocalFilterText(Caption);
  const std::u16string preset = GetValue(FindKey(Node, u"Preset"));
  if (preset.empty()) return;
  const size_t hash = preset.find(u'#');
  if (hash == std::u16string::npos) {
    text += u": " + preset;
  } else {
    // A preset "a#b" is looked up as text b in section a, with b also passed as the fallback.
    std::u16string local;
    GetLocalText(preset.substr(0, hash), preset.substr(hash + 1), preset.substr(hash + 1), local);
    text += u": " + local;
  }
}

// Once a parameter has changed, the node no longer matches its preset, so the key is dropped. The
// result is raised by one for that, even if there was no such key.
int32_t TSlmObjectMod::SetParamText(int32_t index, const std::u16string& text) {
  const int32_t changed = TObjectFilter::SetParamText(index, text);
  if (changed <= 0) return changed;
  RemoveNodeKey(Node, u"Preset");
  return changed + 1;
}

// --- chains ---------------------------------------------------------------------------------------

namespace {
// Nodes link one way only, so they are collected first and then run backwards. The first 64 fit on
// the stack, longer chains spill into the vector; with 66 nodes the order is 65, 64, then 63 down
// to 0. Every node must be a TSlmObjectMod, since the cast is unchecked.
template <class T>
void ApplyChainTo(TObjectFilter* chain, T& value) {
  TObjectFilter* order[64];
  std::vector<TObjectFilter*> more;
  int32_t n = 0;
  for (TObjectFilter* f = chain; f; f = f->Next) {
    if (n < 64) {
      order[n++] = f;
    } else {
      more.push_back(f);
    }
  }
  auto apply = [&value](TObjectFilter* f) {
    auto* mod = static_cast<TSlmObjectMod*>(f);
    // Each result replaces value outright; if no modifier is enabled and compiled, value stays as
    // it was.
    if (!mod->Disabled && mod->IsCompiled()) value = static_cast<T>(mod->Evaluate());
  };
  for (auto it = more.rbegin(); it != more.rend(); ++it) apply(*it);
  for (int32_t i = n - 1; i >= 0; --i) apply(order[i]);
}
}  // namespace

void ApplyModifierChain(TObjectFilter* chain, double& value) { ApplyChainTo(chain, value); }
void ApplyModifierChain(TObjectFilter* chain, float& value) { ApplyChainTo(chain, value); }

// --- slot arrays ----------------------------------------------------------------------------------

void ExtendRange(TModRange& range, int32_t first, int32_t end) {
  if (first >= end) return;
  // An empty range takes the new bounds as they are: extending 0..0 by 5..6 gives 5..6, where a
  // minimum would wrongly keep 0.
  if (range.First >= range.End) {
    range.First = static_cast<uint8_t>(first);
    range.End = static_cast<uint8_t>(end);
    return;
  }
  range.First = static_cast<uint8_t>(std::min<int32_t>(range.First, first));
  range.End = static_cast<uint8_t>(std::max<int32_t>(range.End, end));
}

// The modifier becomes the head of its slot's chain, so those added earlier run first. Its Next is
// overwritten, so it must not bring a chain along.
void TSlmObjectModArray::PutModInSlot(int32_t slot, TSlmObjectMod* mod) {
  // 254 is the highest slot because the range end, slot + 1, is stored in a uint8_t.
  SLM_ASSERT(slot >= 0 && slot <= 254, "Assertion failure");
  // Doubling needs a size above zero to start from; slot 9 grows the array from 4 to 8 to 16.
  if (mItems.empty()) mItems.resize(4, nullptr);
  while (static_cast<int32_t>(mItems.size()) <= slot) mItems.resize(mItems.size() * 2, nullptr);
  ExtendRange(mRange, slot, slot + 1);
  mod->Next = mItems[static_cast<size_t>(slot)];
  mItems[static_cast<size_t>(slot)] = mod;
}

TSlmObjectMod* TSlmObjectModArray::ModAt(int32_t slot) const {
  return slot >= 0 && slot < static_cast<int32_t>(mItems.size()) ? mItems[static_cast<size_t>(slot)] : nullptr;
}

// Freeing the head is enough, since Dispose of a filter frees the rest of its chain.
void TSlmObjectModArray::FreeModSlots() {
  for (int32_t i = mRange.First; i < mRange.End && i < static_cast<int32_t>(mItems.size()); ++i) {
    Free(mItems[static_cast<size_t>(i)]);
  }
  mItems.clear();
  mRange = TModRange{};
}

// Hands the chains over, indexed by slot, and empties this array without freeing them, so the
// caller must free them. Pointers already in the vector are dropped, not freed.
void TSlmObjectModArray::TakeModSlots(std::vector<TSlmObjectMod*>& into, int32_t high) {
  into.assign(static_cast<size_t>(high) + 1, nullptr);
  if (mRange.First < mRange.End) {
    SLM_ASSERT(mRange.End - 1 <= high, "wrong temp mod list length");
    for (int32_t i = mRange.First; i < mRange.End && i < static_cast<int32_t>(mItems.size()); ++i) {
      into[static_cast<size_t>(i)] = mItems[static_cast<size_t>(i)];
    }
  }
  mItems.clear();
  mRange = TModRange{};
}

}  // namespace slm
