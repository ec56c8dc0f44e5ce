/*
 * Reads a slide object's state tree from document nodes and computes its animated values for a
 * given time. Load fills keyframes and child states, reusing those of an earlier load, sorts the
 * keyframes by time and ends with a first ComputeAt. ComputeAt moves one cursor per group to the
 * keyframes around the time, lets time modifiers change the cursor's Fraction, interpolates the
 * fields into Values and then runs the value modifiers on them. Version and ComputedVersion decide
 * when the cursors must be set up again, so a change to the keyframes has to raise Version or call
 * ResetCursors.
 */
#include "slide/objects/kvSlmObjectProps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "slide/objects/kvSlmObjects4.h"

namespace slm {

namespace {

// Columns: group, index, name used by animation references, document key, position within a shared
// key, multiplier, default. Rows of one group must stay adjacent because a group is handed out as
// one first-to-end range. Frame.S must stay before Frame.X and Frame.Y, whose interpolation reads
// the zoom already computed in the same pass. The colour group has no row.
const TAnimatedFieldDesk kFields[kFieldCount] = {
    {kGroupOpacity, 0, u"Opacity", u"Opacity", 0, 0.01, 100},
    {kGroupPos, 1, u"Pos.X", u"Position", 0, 0.01, 0},
    {kGroupPos, 2, u"Pos.Y", u"", 1, 0.01, 0},
    {kGroupPos, 3, u"Pos.Z", u"ZPos", 0, 0.01, 0},
    {kGroupScale, 4, u"Scale.X", u"ScaleX", 0, 0.01, 100},
    {kGroupScale, 5, u"Scale.Y", u"ScaleY", 0, 0.01, 100},
    {kGroupAngle, 6, u"Angle", u"Angle", 0, 1.0 / 360, 0},
    {kGroupAngle, 7, u"Angle.X", u"AngleX", 0, 1.0 / 360, 0},
    {kGroupAngle, 8, u"Angle.Y", u"AngleY", 0, 1.0 / 360, 0},
    {kGroupCenter, 9, u"Center.X", u"CenterPos", 0, 0.01, 0},
    {kGroupCenter, 10, u"Center.Y", u"", 1, 0.01, 0},
    {kGroupBlur, 11, u"Blur", u"Blur", 0, 0.01, 0},
    {kGroupFrame, 12, u"Frame.S", u"Zoom", 0, 0.01, 100},
    {kGroupFrame, 13, u"Frame.X", u"OffsX", 0, 0.01, 0},
    {kGroupFrame, 14, u"Frame.Y", u"OffsY", 0, 0.01, 0},
};

// The tables derived from the field table once.
struct TFieldTables {
  // Half-open range of field rows per group: the position group has First 1 and End 4. A group
  // without rows has 0 and 0, so loops over it do nothing.
  int32_t GroupFirst[kGroupCount];
  int32_t GroupEnd[kGroupCount];
  // First row of the pair a field belongs to, or -1 for a field with its own key.
  int32_t PairFirst[kFieldCount];
  // Number of the pair, which also indexes PairKey and a keyframe's Pairs; -1 outside pairs.
  int32_t Pair[kFieldCount];
  std::u16string PairKey[2];
};

// Built once, on first use. Validation runs ahead of the fill because the fill relies on its
// rules: a second half has a row before it, and there are no more pairs than PairKey can hold.
const TFieldTables& FieldTables() {
  static const TFieldTables tables = [] {
    ValidateFieldTable(kFields, kFieldCount);
    TFieldTables t{};
    for (int32_t g = 0; g < kGroupCount; ++g) t.GroupFirst[g] = t.GroupEnd[g] = 0;
    for (int32_t g = 0; g < kGroupCount; ++g) {
      bool seen = false;
      for (int32_t f = 0; f < kFieldCount; ++f) {
        if (kFields[f].Group != g) continue;
        if (!seen) t.GroupFirst[g] = f;
        seen = true;
        t.GroupEnd[g] = f + 1;
      }
      if (!seen) t.GroupFirst[g] = t.GroupEnd[g] = 0;
    }
    int32_t pairs = 0;
    for (int32_t f = 0; f < kFieldCount; ++f) {
      t.PairFirst[f] = -1;
      t.Pair[f] = -1;
    }
    for (int32_t f = 0; f < kFieldCount; ++f) {
      // Both halves are filled in from the second one. Pos.X and Pos.Y (rows 1 and 2) get
      // PairFirst 1 and pair 0; Center.X and Center.Y (rows 9 and 10) get PairFirst 9 and pair 1.
      if (kFields[f].PairPosition == 1) {
        t.PairFirst[f - 1] = f - 1;
        t.PairFirst[f] = f - 1;
        t.Pair[f - 1] = t.Pair[f] = pairs;
        t.PairKey[pairs] = kFields[f - 1].Key;
        ++pairs;
      }
    }
    return t;
  }();
  return tables;
}

// Indexed by group constant, so the order must follow the constants.
const std::u16string kGroupNames[kGroupCount] = {u"Opacity", u"Pos", u"Scale", u"Angle",
                                                 u"Center",  u"Blur", u"Color", u"Frame"};
// Indexed by origin value; the keyframe loader matches the "Origin" key against the same four
// names.
const std::u16string kOriginNames[4] = {u"SlideBegin", u"PrevEffectEnd", u"NextEffectBegin", u"SlideEnd"};

bool IsClass(TIniList* node, const char16_t* cls) { return SameTextW(node->GetValue(), cls); }

// Keyframes of these kinds hold no group, whatever their "grps" key says.
bool KindHasNoGroups(uint8_t kind) {
  return kind == kKindSplitter || kind == kKindMaskStencil || kind == kKindMaskContent;
}

// Frees what is left of set-aside modifier chains.
void FreeSetAside(std::vector<TSlmObjectMod*>& chains) {
  for (TSlmObjectMod*& chain : chains) {
    TObjectFilter* f = chain;
    FreeFilter(f);
    chain = nullptr;
  }
}

}  // namespace

// The mask keeps odd values inside the four names: 5 gives the name of origin 1.
const std::u16string& OriginName(uint8_t origin) { return kOriginNames[origin & 3]; }

const TAnimatedFieldDesk& AnimatedField(int32_t field) {
  SLM_ASSERT(field >= 0 && field < kFieldCount, "Assertion failure");
  return kFields[field];
}

const std::u16string& GroupName(int32_t group) {
  SLM_ASSERT(group >= 0 && group < kGroupCount, "Invalid Group Range");
  return kGroupNames[group];
}

void GroupFieldRange(int32_t group, int32_t& first, int32_t& end) {
  SLM_ASSERT(group >= 0 && group < kGroupCount, "Invalid Group Range");
  first = FieldTables().GroupFirst[group];
  end = FieldTables().GroupEnd[group];
}

int32_t PairFirstField(int32_t field) { return FieldTables().PairFirst[field]; }
int32_t FieldPair(int32_t field) { return FieldTables().Pair[field]; }

// Checks what the derived tables and the keyframe reader take for granted: each row stands at its
// own index, has a multiplier other than 0 and a valid group, and either has a document key or
// follows the row whose key it shares.
void ValidateFieldTable(const TAnimatedFieldDesk* rows, int32_t count) {
  int32_t pairs = 0;
  for (int32_t f = 0; f < count; ++f) {
    const TAnimatedFieldDesk& row = rows[f];
    SLM_ASSERT(row.Index == f, "Invalid slm keyframe param index");
    SLM_ASSERT(row.Multiplier != 0, "Invalid keyframe Value multiplier");
    SLM_ASSERT(row.Group >= 0 && row.Group < kGroupCount, "Invalid Group Range");
    const bool hasKey = row.Key != nullptr && row.Key[0] != 0;
    if (row.PairPosition == 1) {
      SLM_ASSERT(!hasKey && f > 0 && rows[f - 1].Key != nullptr && rows[f - 1].Key[0] != 0, "Assertion failure");
      ++pairs;
    } else {
      SLM_ASSERT(row.PairPosition == 0 && hasKey, "Assertion failure");
    }
  }
  // PairKey has two places and the keyframe loader splits two pair keys, so a further pair needs
  // both of them enlarged.
  SLM_ASSERT(pairs == 2, "Assertion failure");
}

// The mask of groups a kind may animate, ANDed with the document's "grps" value. It must cover
// every group a kind is to animate, since a bit missing here is dropped at load.
uint32_t KindGroupMask(uint8_t kind) {
  switch (kind) {
    case kKindSplitter:
    case kKindMaskStencil:
    case kKindMaskContent:
      return 0;
    case kKindImage:
    case kKindVideo:
      return 0xFF;
    case kKindAniImage:
    case kKindText:
    case kKindButton:
      return 0x7F;
    default:
      return 0x3F;
  }
}

// The distance from the slide's start to the origin, added to a keyframe's own time. With Length
// 5000 and NextEffectLength 1000, kOriginNextEffectBegin gives 4000. An unknown origin counts from
// the slide's start.
double OriginOffset(const TSlmTiming& timing, uint8_t origin) {
  switch (origin) {
    case kOriginPrevEffectEnd:
      return timing.PrevEffectEnd;
    case kOriginNextEffectBegin:
      return static_cast<double>(timing.Length) - timing.NextEffectLength;
    case kOriginSlideEnd:
      return timing.Length;
    default:
      return 0;
  }
}

int32_t GroupByName(const std::u16string& name) {
  for (int32_t g = 0; g < kGroupCount; ++g)
    if (SameTextW(kGroupNames[g], name)) return g;
  return -1;
}

int32_t FieldByName(const std::u16string& name) {
  for (int32_t f = 0; f < kFieldCount; ++f)
    if (SameTextW(kFields[f].Name, name)) return f;
  return -1;
}

// Sets value in every case: the field's default when there is no keyframe or it doesn't hold the
// group. The result tells a held value from such a default, and ComputeAt uses it to skip
// modifiers of fields that aren't held.
bool TryKeyFrameFieldValue(const TSlmKeyFrame* keyFrame, int32_t field, float& value) {
  SLM_ASSERT(field >= 0 && field < kFieldCount, "Assertion failure");
  const TAnimatedFieldDesk& row = kFields[field];
  value = row.Default;
  if (keyFrame == nullptr || !keyFrame->HoldsGroup(row.Group)) return false;
  const int32_t pair = FieldPair(field);
  double number = row.Default;
  if (pair < 0) {
    number = ReadFloat(FindKey(keyFrame->Node, row.Key), row.Default);
  } else if (keyFrame->Pairs[pair].Count() > row.PairPosition) {
    number = keyFrame->Pairs[pair].GetFloat(row.PairPosition, 0);
  }
  value = DocumentSingle(number, row.Default);
  return true;
}

// The comparison is false for NaN and for infinity, so these get the default too, as does a finite
// number too large for a float, whose cast would be undefined.
float DocumentSingle(double value, float def) {
  return std::fabs(value) <= std::numeric_limits<float>::max() ? static_cast<float>(value) : def;
}

// Limits to 0..100. NaN fails both comparisons and gives 0.
float OpacityPercent(double value) { return value > 100 ? 100.0f : value > 0 ? static_cast<float>(value) : 0.0f; }

// --- keyframes ------------------------------------------------------------------------------------

void TSlmKeyFrame::Dispose() {
  // A keyframe freed on its own takes itself out of its owner's list. Owners that free keyframes
  // themselves clear Owner first, so that this block is skipped and their list isn't edited under
  // them.
  if (TSlmObjectProps* owner = Owner) {
    Owner = nullptr;
    auto& list = owner->KeyFrames;
    // Index must equal the position in the list; on a mismatch nothing is erased, as another
    // keyframe would be lost.
    if (Index < 0 || Index >= static_cast<int32_t>(list.size()) || list[static_cast<size_t>(Index)] != this) {
      SLM_REPORT_FAILURE(ClassName() + " Index mismatch");
    } else {
      list.erase(list.begin() + Index);
      for (size_t i = static_cast<size_t>(Index); i < list.size(); ++i) list[i]->Index = static_cast<int32_t>(i);
      // The raised Version makes the next ComputeAt set the cursors up again. That setup runs with
      // two or more keyframes, so for a shorter list the cursors, which may still hold old
      // positions, are reset here.
      ++owner->Version;
      if (list.size() <= 1) owner->ResetCursors();
    }
  }
  GroupMods.FreeModSlots();
  FieldMods.FreeModSlots();
  FreeFilter(Filters);
  FreeAndNil(Modifiers);
  TRefObject::Dispose();
}

// Owner must be set and its Kind read beforehand, since the kind limits the groups. Time ends up
// relative to the slide's start, whatever the origin.
void TSlmKeyFrame::Load(TIniObject* node, const TSlmTiming& timing) {
  Node = node;
  const uint8_t kind = Owner ? Owner->Kind : kKindNone;
  // Without a "grps" key all groups are taken, then cut down to those of the kind.
  Groups = KindHasNoGroups(kind) ? 0 : static_cast<uint32_t>(ReadInteger(FindKey(node, u"grps"), 255)) & KindGroupMask(kind);
  Origin = static_cast<uint8_t>(ValueIndex(FindKey(node, u"Origin"),
                                           {kOriginNames[0], kOriginNames[1], kOriginNames[2], kOriginNames[3]},
                                           true, 0));
  const TByteString time = GetRawValue(FindKey(node, u"Time"));
  int32_t dot = 0;
  while (dot < time.Length() && time.GetByte(dot) != '.') ++dot;
  // Only the digits ahead of the dot count: "1500.75" gives 1500. With origin SlideEnd and Length
  // 5000, "-500" gives 4500. Text that isn't a number counts as 0.
  Time = time.ToIntDef(0, 0, dot) + OriginOffset(timing, Origin);
  for (int32_t p = 0; p < 2; ++p) Pairs[p].Split(GetRawValue(FindKey(node, FieldTables().PairKey[p])));
  ReadModsAndFilters();
}

// Rebuilds the modifier slots, the Modifiers list and the filter chain from the node's children.
// Old objects are set aside and offered to the new nodes in document order, so that an unchanged
// document binds the same objects again instead of making new ones.
void TSlmKeyFrame::ReadModsAndFilters() {
  std::vector<TSlmObjectMod*> oldGroup, oldField;
  GroupMods.TakeModSlots(oldGroup, kGroupCount - 1);
  FieldMods.TakeModSlots(oldField, kFieldCount - 1);
  // Set-aside chains in document order, so that nodes meet their modifiers in turn.
  for (auto* chains : {&oldGroup, &oldField})
    for (TSlmObjectMod*& chain : *chains) chain = static_cast<TSlmObjectMod*>(ReverseChain(chain));
  // The list points at the same modifiers as the slots, so it is emptied before any of those set
  // aside can be freed.
  if (Modifiers) Modifiers->Clear();
  TObjectFilter* oldFilters = ReverseChain(Filters);
  Filters = nullptr;

  for (TIniObject* child = Node ? Node->FirstObject() : nullptr; child; child = Node->NextObject(child)) {
    if (IsClass(child, u"Mod")) {
      bool timeTarget = false;
      int32_t slot = -1;
      // A modifier whose target can't be parsed is skipped.
      if (!ParseModTarget(GetRawValue(child->FindKey(u"dst")), timeTarget, slot)) continue;
      std::vector<TSlmObjectMod*>& old = timeTarget ? oldGroup : oldField;
      TSlmObjectMod* mod = nullptr;
      // The first old modifier of the same slot is tried. If it won't bind to this node the two
      // sequences no longer match, so the rest of that slot's chain is freed with it and later
      // nodes for the slot get new modifiers.
      if (TObjectFilter* rest = old[static_cast<size_t>(slot)]) {
        TObjectFilter* candidate = TakeFirst(rest);
        old[static_cast<size_t>(slot)] = static_cast<TSlmObjectMod*>(rest);
        if (Bind(candidate, child)) {
          mod = static_cast<TSlmObjectMod*>(candidate);
        } else {
          FreeFilter(candidate);
          FreeFilter(rest);
          old[static_cast<size_t>(slot)] = nullptr;
        }
      }
      if (mod == nullptr) {
        mod = New<TSlmObjectMod>(Owner);
        // A node that even a new modifier can't bind to is left out, and neither slot nor list
        // sees it.
        if (!Bind(mod, child)) {
          mod->Free();
          continue;
        }
      }
      (timeTarget ? GroupMods : FieldMods).PutModInSlot(slot, mod);
      if (Modifiers == nullptr) Modifiers = New<TList>();
      Modifiers->Add(mod);
    } else if (IsClass(child, u"Filter")) {
      TObjectFilter* filter = nullptr;
      // Same scheme as for modifiers, with a single chain: the first filter that doesn't bind ends
      // the reuse.
      if (oldFilters) {
        TObjectFilter* candidate = TakeFirst(oldFilters);
        if (Bind(candidate, child)) {
          filter = candidate;
        } else {
          FreeFilter(candidate);
          FreeFilter(oldFilters);
        }
      }
      if (filter == nullptr) filter = CreateObjectFilter(child);
      if (filter == nullptr) continue;
      // Filters are put in front, so the chain runs against document order. That is why the old
      // chain is reversed before it is matched.
      filter->Next = Filters;
      Filters = filter;
    }
  }
  // What no node claimed, for instance modifiers deleted from the document, is freed here.
  FreeSetAside(oldGroup);
  FreeSetAside(oldField);
  FreeFilter(oldFilters);
}

// --- child lists ----------------------------------------------------------------------------------

int32_t TSlmObjectPropsList::Add(TSlmObjectProps* state) {
  mItems.push_back(state);
  Changed();
  return Count() - 1;
}

// Clamps the count to the end of the list and ignores a bad index. The states are only taken out,
// not freed; that is left to the caller.
void TSlmObjectPropsList::DeleteRange(int32_t index, int32_t count) {
  if (index < 0 || count <= 0 || index >= Count()) return;
  count = std::min(count, Count() - index);
  mItems.erase(mItems.begin() + index, mItems.begin() + index + count);
  Changed();
}

int32_t TSlmObjectPropsList::IndexOf(const TSlmObjectProps* state) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (mItems[static_cast<size_t>(i)] == state) return i;
  return -1;
}

void TSlmObjectPropsList::Clear(bool freeStates) {
  std::vector<TSlmObjectProps*> items;
  // The list is emptied before the states are freed, so code that runs during the freeing finds no
  // dying state in it.
  items.swap(mItems);
  Changed();
  if (freeStates)
    for (TSlmObjectProps* s : items) Free(s);
}

// The lowest position at or after from with this GUID, or -1. Up to three remaining items are
// compared one by one; longer lists use a GUID index built on demand. Code that writes to Items
// directly must call Changed afterwards, as Load does, or the index may be out of date.
int32_t TSlmObjectPropsList::FindGUID(const TByteString& guid, int32_t from) {
  from = std::max(from, 0);
  if (Count() - from > 3) {
    if (mIndex.empty()) {
      mIndex.reserve(mItems.size() * 2);
      for (int32_t i = 0; i < Count(); ++i) {
        if (mItems[static_cast<size_t>(i)]) mIndex.emplace(mItems[static_cast<size_t>(i)]->GUID.ToStdString(), i);
      }
    }
    // Several states can share a GUID and the index promises no order among them, so the lowest
    // fitting position is searched for.
    int32_t best = -1;
    auto range = mIndex.equal_range(guid.ToStdString());
    for (auto it = range.first; it != range.second; ++it)
      if (it->second >= from && (best < 0 || it->second < best)) best = it->second;
    return best;
  }
  for (int32_t i = from; i < Count(); ++i)
    if (mItems[static_cast<size_t>(i)] && mItems[static_cast<size_t>(i)]->GUID.Compare(guid) == 0) return i;
  return -1;
}

// --- states ---------------------------------------------------------------------------------------

TSlmObjectProps::TSlmObjectProps() {
  for (int32_t f = 0; f < kFieldCount; ++f) Values[f] = kFields[f].Default;
}

// Frees the displayed object, the child states and the keyframes. Each is unhooked before it is
// freed: Object is set to nil and the keyframes lose their Owner, so their own Dispose doesn't
// look for them in a list that is already empty.
void TSlmObjectProps::Dispose() {
  if (TSlmObject* object = Object) {
    Object = nullptr;
    object->Free();
  }
  Children.Clear(true);
  std::vector<TSlmKeyFrame*> keyFrames;
  keyFrames.swap(KeyFrames);
  for (TSlmKeyFrame* k : keyFrames) {
    k->Owner = nullptr;
    k->Free();
  }
  TRefObject::Dispose();
}

uint8_t TSlmObjectProps::ReadKind() const {
  if (Node == nullptr) return kKindNone;
  const uint8_t kind = ObjectKindFromName(Node->GetRawValue());
  // An animated picture is no kind of its own in the document: it is an image whose "AnimEnable"
  // is 1. The difference matters for keyframes, as the two kinds allow different groups.
  if (kind == kKindImage && ReadInteger(FindObjectKey(u"AnimEnable"), 0) == 1) return kKindAniImage;
  return kind;
}

TIniItem* TSlmObjectProps::FindObjectKey(const std::u16string& name) const { return FindKey(Node, name); }

// The default stands in for a missing key, not for an empty one.
std::u16string TSlmObjectProps::ReadObjectText(const std::u16string& name, const std::u16string& def) const {
  TIniItem* key = FindObjectKey(name);
  return key ? key->GetValue() : def;
}

bool TSlmObjectProps::ReadObjectBool(const std::u16string& name, bool def) const {
  return ReadBool(FindObjectKey(name), def);
}

TIniItem* TSlmObjectProps::ObtainObjectKey(const std::u16string& name) { return FindOrAddKey(Node, name); }

// Appends at the end without regard to time and leaves Version alone; a caller adding keyframes
// outside Load has to see to both.
TSlmKeyFrame* TSlmObjectProps::AddKeyFrame() {
  if (KeyFrames.capacity() == 0) KeyFrames.reserve(8);
  TSlmKeyFrame* k = New<TSlmKeyFrame>();
  k->Owner = this;
  k->Index = static_cast<int32_t>(KeyFrames.size());
  KeyFrames.push_back(k);
  return k;
}

// Loads the state and, recursively, its children; it can be repeated on a loaded state. Keyframes
// are reused by position and children by GUID, so a child keeps its state object when it is moved
// among its siblings.
void TSlmObjectProps::Load(TIniObject* node, const TSlmTiming& timing) {
  Node = node;
  Timing = timing;
  Name = node->RawName();
  // Must come before the keyframes are loaded, since they limit their groups by the owner's kind.
  Kind = ReadKind();
  DeltaTime1 = ReadInteger(FindObjectKey(u"DeltaTime1"), 0);
  DeltaTime2 = ReadInteger(FindObjectKey(u"DeltaTime2"), 0);
  TreeNodeFlags = ReadInteger(FindObjectKey(u"TreeNode"), 1);

  int32_t keyFrameCount = 0;
  int32_t childCount = 0;
  bool unsorted = false;
  bool setAside = false;
  std::vector<TSlmObjectProps*> aside;
  TSlmObjectPropsList asideList;
  for (TIniObject* child = node->FirstObject(); child; child = node->NextObject(child)) {
    if (IsClass(child, u"KeyPoint")) {
      TSlmKeyFrame* k = keyFrameCount < static_cast<int32_t>(KeyFrames.size()) ? KeyFrames[static_cast<size_t>(keyFrameCount)]
                                                                              : AddKeyFrame();
      k->Load(child, Timing);
      ++Version;
      // Comparing neighbours is enough to notice any disorder. Sorting waits until all nodes are
      // read, because reuse goes by position.
      if (keyFrameCount > 0 && k->Time < KeyFrames[static_cast<size_t>(keyFrameCount - 1)]->Time) unsorted = true;
      ++keyFrameCount;
      continue;
    }
    TIniItem* guidKey = child->FindOrAddKey(u"GUID");
    if (guidKey->GetRawValue().IsEmpty()) {
      // A node without identity gets one, so that the load goes on and later loads find it again.
      guidKey->SetValue(GUIDToStrW(NewGUID()));
    }
    const TByteString guid = guidKey->GetRawValue();
    TSlmObjectProps* state = nullptr;
    // While the document keeps the old order, children are matched in place. At the first
    // difference the remaining ones move to asideList and are looked up there. With A, B, C loaded
    // and A, C, B in the document, A matches in place and C and B are both found again in
    // asideList.
    if (!setAside && childCount < Children.Count() && Children.Get(childCount)->GUID.Compare(guid) == 0) {
      state = Children.Get(childCount);
    } else {
      if (!setAside) {
        setAside = true;
        for (int32_t i = childCount; i < Children.Count(); ++i) asideList.Add(Children.Get(i));
        Children.DeleteRange(childCount, Children.Count() - childCount);
      }
      const int32_t at = asideList.FindGUID(guid, 0);
      if (at >= 0) {
        state = asideList.Get(at);
        // The slot is cleared rather than removed, which keeps the other positions. It also means
        // a second node with the same GUID can't claim the same state and gets a new one.
        asideList.Items()[static_cast<size_t>(at)] = nullptr;
        asideList.Changed();
      }
      if (state == nullptr) {
        state = New<TSlmObjectProps>();
        state->GUID = guid;
        state->Parent = this;
      }
      Children.Add(state);
    }
    state->IndexInParent = childCount;
    state->GUID = guid;
    state->Load(child, Timing);
    ++childCount;
  }
  if (childCount == 0) {
    Children.Clear(true);
  } else if (setAside) {
    // Reused states have left nil behind, so those still in the list are children that are gone
    // from the document.
    for (TSlmObjectProps* s : asideList.Items()) slm::Free(s);
  } else if (Children.Count() > childCount) {
    for (int32_t i = childCount; i < Children.Count(); ++i) slm::Free(Children.Get(i));
    Children.DeleteRange(childCount, Children.Count() - childCount);
  }

  // Surplus keyframes of the previous load. They are out of the list and without Owner before
  // being freed, so their Dispose doesn't edit the list.
  while (static_cast<int32_t>(KeyFrames.size()) > keyFrameCount) {
    TSlmKeyFrame* k = KeyFrames.back();
    KeyFrames.pop_back();
    k->Owner = nullptr;
    k->Free();
  }
  if (unsorted) SortKeyFrames();

  // Version 1 against the ComputedVersion 0 set by ResetCursors makes the ComputeAt below do a
  // full setup.
  Version = 1;
  SavedVersion = 0;
  ResetCursors();
  RecomputeModRanges();
  // Gives a state without keyframes its defaults, as ComputeAt leaves Values alone in that case.
  LoadValuesOfFirst();
  CurrentTime = -1;
  // Not recursive: each child has already done this in its own Load.
  ComputeAt(false, 0);
}

void TSlmObjectProps::LoadValuesOfFirst() {
  const TSlmKeyFrame* first = KeyFrames.empty() ? nullptr : KeyFrames.front();
  for (int32_t f = 0; f < kFieldCount; ++f) TryKeyFrameFieldValue(first, f, Values[f]);
}

// The union of the slots in use over all keyframes. ComputeAt loops over these ranges, so a
// modifier outside them would not run.
void TSlmObjectProps::RecomputeModRanges() {
  GroupModRange = TModRange{};
  FieldModRange = TModRange{};
  for (const TSlmKeyFrame* k : KeyFrames) {
    ExtendRange(GroupModRange, k->GroupMods.Range().First, k->GroupMods.Range().End);
    ExtendRange(FieldModRange, k->FieldMods.Range().First, k->FieldMods.Range().End);
  }
}

void TSlmObjectProps::SortKeyFrames() {
  if (KeyFrames.size() < 2) return;
  // Stable, so keyframes with equal times keep their document order.
  std::stable_sort(KeyFrames.begin(), KeyFrames.end(),
                   [](const TSlmKeyFrame* a, const TSlmKeyFrame* b) { return a->Time < b->Time; });
  bool moved = false;
  for (size_t i = 0; i < KeyFrames.size(); ++i) {
    if (KeyFrames[i]->Index != static_cast<int32_t>(i)) moved = true;
    // Dispose finds a keyframe through its Index, so each must be renumbered after sorting.
    KeyFrames[i]->Index = static_cast<int32_t>(i);
  }
  if (moved) OrderChanged = true;
}

// Multiplies all times of the state and its children by factor and rounds them to whole numbers:
// 333 at factor 1.5 is 499.5 and becomes 500. A factor below 0.0001, zero and negatives included,
// leaves the times as they are.
void TSlmObjectProps::ScaleTimes(const TSlmTiming& timing, bool keepOrigins, double factor) {
  Timing = timing;
  TimesScaled = !keepOrigins;
  if (factor < 0.0001) factor = 1;
  DeltaTime1 = std::nearbyint(DeltaTime1 * factor);
  DeltaTime2 = std::nearbyint(DeltaTime2 * factor);
  bool unsorted = false;
  for (size_t i = 0; i < KeyFrames.size(); ++i) {
    KeyFrames[i]->Time = std::nearbyint(KeyFrames[i]->Time * factor);
    if (i > 0 && KeyFrames[i]->Time < KeyFrames[i - 1]->Time) unsorted = true;
  }
  if (unsorted) SortKeyFrames();
  if (Version != SavedVersion) {
    ++Version;
  } else {
    SavedVersion = Version;
  }
  // The cursors hold spans worked out from the old times, so they have to be built anew.
  ResetCursors();
  for (TSlmObjectProps* child : Children.Items()) child->ScaleTimes(timing, keepOrigins, factor);
}

void TSlmObjectProps::ResetCursors() {
  for (TGroupCursor& c : Cursors) c = TGroupCursor{};
  // Load starts Version at 1, so 0 stands for "not computed yet".
  ComputedVersion = 0;
}

// Sets the factors that turn zoom percent into scale for the offset interpolation. The base is
// 0.01, and a differing aspect enlarges one axis. For 1600 x 900, aspect 4:3 gives X 1600 / 1200 *
// 0.01 = 0.01333, while aspect 2 gives Y 900 * 2 / 1600 * 0.01 = 0.01125. A missing, zero or NaN
// aspect or an empty size keeps 0.01 for both.
void TSlmObjectProps::UpdateOffsetFactors(int32_t width, int32_t height) {
  OffsetFactorX = 0.01f;
  OffsetFactorY = 0.01f;
  if (ReadInteger(FindObjectKey(u"EnableAspect"), 0) != 1) return;
  const double a = ReadFloat(FindObjectKey(u"Aspect"), 0);
  if (!(a > 0) || width <= 0 || height <= 0) return;
  if (a < static_cast<double>(width) / height) {
    OffsetFactorX = static_cast<float>(width / (a * height) * 0.01);
  } else {
    OffsetFactorY = static_cast<float>(height * (a / width) * 0.01);
  }
}

void TSlmObjectProps::SetCurrentValue(int32_t field, float value) {
  SLM_ASSERT(field >= 0 && field < kFieldCount, "Assertion failure");
  Values[field] = value;
}

TSlmObjectProps* TSlmObjectProps::FindByGUID(TSlmObjectPropsList& children, const TByteString& guid, int32_t from) {
  return children.Get(children.FindGUID(guid, from));
}

// Tries the direct children first, then each subtree in order. The state passed in is not compared
// itself.
TSlmObjectProps* TSlmObjectProps::FindInTree(TSlmObjectProps* state, const TByteString& guid) {
  if (state == nullptr) return nullptr;
  if (TSlmObjectProps* found = FindByGUID(state->Children, guid, 0)) return found;
  for (TSlmObjectProps* child : state->Children.Items())
    if (TSlmObjectProps* found = FindInTree(child, guid)) return found;
  return nullptr;
}

// --- computing ------------------------------------------------------------------------------------

double TSlmObjectProps::TailFactor(const TSlmKeyFrame* keyFrame) const {
  // After a group's last keyframe its Fraction runs on to the slide's end. With Length 5000 and
  // the keyframe at 4000 the factor is 1/1000, so time 4500 gives 0.5. At or past the end it is 0,
  // which avoids a division by zero.
  const double rest = Timing.Length - keyFrame->Time;
  return rest > 0.0001 ? 1 / rest : 0;
}

// Finds the first and last keyframe that hold the group; Last stays negative when none does, which
// the other methods take as "no cursor". Left and Right start at First, and AdvanceCursor moves
// them from there.
void TSlmObjectProps::SetupCursor(int32_t group) {
  TGroupCursor& c = Cursors[group];
  c = TGroupCursor{};
  const int32_t n = static_cast<int32_t>(KeyFrames.size());
  for (int32_t i = 0; i < n; ++i) {
    if (!KeyFrames[static_cast<size_t>(i)]->HoldsGroup(group)) continue;
    if (c.Last < 0) c.First = i;
    c.Last = i;
  }
  c.Left = c.Right = c.First;
}

// Moves Left to the last holding keyframe at or before b and Right to the next one after it,
// starting from the previous position so that steady playback takes few steps. It needs keyframes
// sorted by time. With holders at 0, 1000 and 3000 and b = 1500, Left is at 1000, Right at 3000,
// and Fraction is 500 / 2000 = 0.25.
void TSlmObjectProps::AdvanceCursor(int32_t group, double b) {
  TGroupCursor& c = Cursors[group];
  if (c.Last < c.First) return;
  auto time = [this](int32_t i) { return KeyFrames[static_cast<size_t>(i)]->Time; };
  auto holds = [this, group](int32_t i) { return KeyFrames[static_cast<size_t>(i)]->HoldsGroup(group); };
  auto span = [&]() {
    const double d = time(c.Right) - time(c.Left);
    // Keyframes at practically the same time give 0, not a huge factor.
    return c.Right > c.Left && d > 0.0001 ? 1 / d : 0.0;
  };
  // With a single holder there is nothing to interpolate, but Fraction still runs from the
  // keyframe to the slide's end, for the modifiers that use it.
  if (c.First == c.Last) {
    c.Left = c.Right = c.First;
    if (time(c.First) > b) {
      c.InverseSpan = 0;
      c.Fraction = 0;
    } else {
      c.InverseSpan = TailFactor(KeyFrames[static_cast<size_t>(c.Last)]);
      c.Fraction = (b - time(c.Left)) * c.InverseSpan;
    }
    return;
  }
  if (time(c.Left) > b) {
    // Time went backwards: Left steps down to a holder not later than b, with Right following just
    // behind. Keyframes in between that don't hold the group are passed over.
    if (c.Left > c.First) {
      c.Right = c.Left;
      while (c.Left > c.First) {
        --c.Left;
        if (!holds(c.Left)) continue;
        if (time(c.Left) > b) {
          c.Right = c.Left;
        } else {
          break;
        }
      }
      c.InverseSpan = span();
    } else if (c.Right != c.Left) {
      // Before the first holder both ends meet and the factor is 0, so the first keyframe's value
      // is held.
      c.Right = c.Left;
      c.InverseSpan = 0;
    }
  } else if (!(time(c.Right) > b)) {
    if (c.Right < c.Last) {
      c.Left = c.Right;
      while (c.Right < c.Last) {
        ++c.Right;
        if (!holds(c.Right)) continue;
        if (!(time(c.Right) > b)) {
          c.Left = c.Right;
        } else {
          break;
        }
      }
      // Left and Right are equal here when b is past the last holder; the tail towards the slide's
      // end then applies.
      c.InverseSpan = c.Right == c.Left ? TailFactor(KeyFrames[static_cast<size_t>(c.Last)]) : span();
    } else if (c.Left != c.Right) {
      c.Left = c.Right;
      c.InverseSpan = TailFactor(KeyFrames[static_cast<size_t>(c.Last)]);
    }
  }
  // Worked out afresh on each call, so what time modifiers did to Fraction at an earlier time
  // doesn't add up.
  c.Fraction = (b - time(c.Left)) * c.InverseSpan;
}

// Reads both keyframes' values from the document and blends them by the cursor's Fraction. When
// Left and Right coincide, the left value is taken as it is.
float TSlmObjectProps::InterpolateField(int32_t field, const TGroupCursor& cursor) const {
  if (cursor.Last < 0) return kFields[field].Default;
  float p = 0;
  TryKeyFrameFieldValue(KeyFrames[static_cast<size_t>(cursor.Left)], field, p);
  if (cursor.Left >= cursor.Right) return p;
  float q = 0;
  TryKeyFrameFieldValue(KeyFrames[static_cast<size_t>(cursor.Right)], field, q);
  const double t = cursor.Fraction;
  if ((field == kFieldFrameX || field == kFieldFrameY) && std::fabs(p - q) > 0.0001) {
    float z0 = 0, z1 = 0;
    TryKeyFrameFieldValue(KeyFrames[static_cast<size_t>(cursor.Left)], kFieldFrameS, z0);
    TryKeyFrameFieldValue(KeyFrames[static_cast<size_t>(cursor.Right)], kFieldFrameS, z1);
    if (std::fabs(z0 - z1) > 0.0001) {
      // Offsets move linearly on screen: interpolate (zoom x factor - 1) x offset.
      const double c = field == kFieldFrameX ? OffsetFactorX : OffsetFactorY;
      // Uses the zoom just interpolated in this pass, before value modifiers. With factor 0.01,
      // zoom 200 to 300, offset 10 to 40 and t = 0.5: d is 1.5, e0 is 10, e1 is 80, and the result
      // is 45 / 1.5 = 30, where plain blending gives 25. When d isn't positive the plain blend
      // below is used.
      const double d = Values[kFieldFrameS] * c - 1;
      if (d > 0) {
        const double e0 = (z0 * c - 1) * p;
        const double e1 = (z1 * c - 1) * q;
        return static_cast<float>((e0 + (e1 - e0) * t) / d);
      }
    }
  }
  return static_cast<float>(p + (static_cast<double>(q) - p) * t);
}

// Two or more keyframes go through the cursors, a single one is handled directly, and without any
// the values stay as they are.
void TSlmObjectProps::ComputeAt(bool recursive, double time) {
  CurrentTime = time;
  const bool changed = ComputedVersion != Version;
  ComputedVersion = Version;
  const int32_t n = static_cast<int32_t>(KeyFrames.size());
  if (n >= 2) {
    if (changed) {
      RecomputeModRanges();
      for (int32_t g = 0; g < kGroupCount; ++g) SetupCursor(g);
    }
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    const double b = std::clamp(time, 0.0, static_cast<double>(std::max(Timing.Length, 0)));
    for (int32_t g = 0; g < kGroupCount; ++g) AdvanceCursor(g, b);
    // Time modifiers must run before the interpolation, which reads the Fraction they change. They
    // are taken from the keyframe at Left, so each keyframe's modifiers rule the span that follows
    // it.
    for (int32_t g = GroupModRange.First; g < GroupModRange.End && g < kGroupCount; ++g) {
      TGroupCursor& c = Cursors[g];
      if (c.Last < c.First) continue;
      if (TSlmObjectMod* chain = KeyFrames[static_cast<size_t>(c.Left)]->GroupMods.ModAt(g))
        ApplyModifierChain(chain, c.Fraction);
    }
    for (int32_t f = 0; f < kFieldCount; ++f) Values[f] = InterpolateField(f, Cursors[kFields[f].Group]);
    // Value modifiers work on the finished value and so run after all fields are interpolated.
    for (int32_t f = FieldModRange.First; f < FieldModRange.End && f < kFieldCount; ++f) {
      const TGroupCursor& c = Cursors[kFields[f].Group];
      if (c.Last < c.First) continue;
      if (TSlmObjectMod* chain = KeyFrames[static_cast<size_t>(c.Left)]->FieldMods.ModAt(f))
        ApplyModifierChain(chain, Values[f]);
    }
  } else if (n == 1) {
    TSlmKeyFrame* k = KeyFrames.front();
    const double rest = Timing.Length - k->Time;
    const bool running = k->ModifierCount() > 0 && rest > 0.0001;
    // A lone keyframe without modifiers gives the same values at any time, so they are set once
    // per Version; with modifiers they are recomputed on each call.
    if (changed || running) {
      TGroupCursor& color = Cursors[kGroupColor];
      color.First = color.Left = color.Right = 0;
      color.Last = k->HoldsGroup(kGroupColor) ? 0 : -1;
      const bool after = running && time > k->Time;
      if (after) {
        for (int32_t g = 0; g < kGroupCount; ++g) {
          if (!k->HoldsGroup(g)) continue;
          // For a keyframe at 1000, Length 5000 and time 3000 this is 2000 / 4000 = 0.5.
          Cursors[g].Fraction = (time - k->Time) / rest;
          if (TSlmObjectMod* chain = k->GroupMods.ModAt(g)) ApplyModifierChain(chain, Cursors[g].Fraction);
        }
      }
      for (int32_t f = 0; f < kFieldCount; ++f) {
        // Values is reset from the keyframe first, so modifiers start from the document's value
        // and not from their previous result.
        const bool held = TryKeyFrameFieldValue(k, f, Values[f]);
        if (after && held) {
          if (TSlmObjectMod* chain = k->FieldMods.ModAt(f)) ApplyModifierChain(chain, Values[f]);
        }
      }
    }
  }
  if (recursive)
    for (TSlmObjectProps* child : Children.Items()) child->ComputeAt(true, time);
}

// --- getters --------------------------------------------------------------------------------------

double TTimeGetter::GetValue() { return static_cast<TSlmObjectProps*>(Owner)->Cursors[Index].Fraction; }
// Index is a group here and a field in TFieldGetter; both need an Owner that is a TSlmObjectProps.
// A written Fraction lasts until the cursor is next advanced.
void TTimeGetter::SetValue(double value) { static_cast<TSlmObjectProps*>(Owner)->Cursors[Index].Fraction = value; }
double TFieldGetter::GetValue() { return static_cast<TSlmObjectProps*>(Owner)->Values[Index]; }
void TFieldGetter::SetValue(double value) {
  static_cast<TSlmObjectProps*>(Owner)->Values[Index] = static_cast<float>(value);
}

// Makes the getter an animation reference stands for, or gives nil for an unknown name. Time
// references name a group, such as "Pos"; value references name a field, such as "Pos.X". The
// getter keeps the state as its Owner and reads from it directly, so it must not be used after the
// state is gone.
TCalcFunc* ResolveAnimName(TSlmObjectProps* state, const TByteString& name, bool isTime) {
  if (state == nullptr) return nullptr;
  const std::u16string text = name.ToWide();
  if (isTime) {
    const int32_t group = GroupByName(text);
    return group < 0 ? nullptr : New<TTimeGetter>(name, state, group);
  }
  // The part before the last dot selects the group, then the whole name is compared within its
  // fields. "Opacity" and "Angle" are group and field alike and need no dot, while "Scale" alone
  // finds its group but no field and gives nil.
  const size_t dot = text.rfind(u'.');
  const int32_t group = GroupByName(dot == std::u16string::npos ? text : text.substr(0, dot));
  if (group < 0) return nullptr;
  int32_t first = 0, end = 0;
  GroupFieldRange(group, first, end);
  for (int32_t f = first; f < end; ++f)
    if (SameTextW(kFields[f].Name, text)) return New<TFieldGetter>(name, state, f);
  return nullptr;
}

}  // namespace slm
