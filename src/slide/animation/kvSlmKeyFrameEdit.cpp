/*
 * Edits an object's keyframes and keeps the values in memory in step with the document nodes they
 * came from. Field and group changes are written to the node at once, whereas a new time stays in
 * memory until WriteTime stores it relative to an origin. Changes to keyframe values raise the
 * object's Version. Structural edits sort first, then renumber the nodes and write the times,
 * because names and node order follow the sorted keyframes.
 */
#include "slide/animation/kvSlmKeyFrameEdit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"

namespace slm {

namespace {

bool NoGroupsFor(const TSlmObjectProps* state) {
  return state == nullptr || KindGroupMask(state->Kind) == 0;
}

TByteString KeyPointName(int32_t n) {
  TByteStringBuilder b;
  b.AddBytes(-1, "KeyPoint", 8);
  b.AddInt(-1, n);
  return b.ToByteString();
}

}  // namespace

// --- keyframe -------------------------------------------------------------------------------------

void TSlmKeyFrame::SetTime(double ms) {
  // The node keeps its old time until WriteTime runs.
  Time = ms;
  if (Owner) ++Owner->Version;
}

void TSlmKeyFrame::SetGroups(uint32_t groups) {
  if (NoGroupsFor(Owner)) return;
  // Bits the object's kind does not support are dropped before the comparison, so a request
  // differing just in those bits leaves Version alone.
  groups &= KindGroupMask(Owner->Kind) & 0xFFu;
  if (groups == (Groups & 0xFFu)) return;
  Groups = groups;
  WriteInteger(FindOrAddKey(Node, u"grps"), static_cast<int32_t>(groups));
  ++Owner->Version;
}

void TSlmKeyFrame::SetFieldValue(int32_t field, double value) {
  SLM_ASSERT(field >= 0 && field < kFieldCount, "Assertion failure");
  if (NoGroupsFor(Owner) || Node == nullptr) return;
  const TAnimatedFieldDesk& row = AnimatedField(field);
  const int32_t pair = FieldPair(field);
  if (pair < 0) {
    Node->FindOrAddKey(row.Key)->SetRawValue(FloatToByteString(6, value));
  } else {
    const TAnimatedFieldDesk& first = AnimatedField(PairFirstField(field));
    // The list keeps its existing length or grows to reach the field's position. With one entry
    // and position 1, n is 2: entry 0 is copied and the new value appended; with three entries,
    // the other two survive.
    const int32_t n = std::max(Pairs[pair].Count() - 1, row.PairPosition) + 1;
    TByteStringBuilder b;
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0) b.AddByte(',');
      if (i == row.PairPosition) {
        b.AddFloat(-1, 16, value);
      } else {
        b.AddByteString(-1, Pairs[pair].GetBytes(i));
      }
    }
    const TByteString text = b.ToByteString();
    Node->FindOrAddKey(first.Key)->SetRawValue(text);
    // Splitting the written text again keeps the cached pair equal to the node, so a later edit of
    // the partner field copies current text.
    Pairs[pair].Split(text);
  }
  // Setting a value also switches on the field's group, provided the kind supports it.
  const uint32_t groups = (Groups | (1u << row.Group)) & KindGroupMask(Owner->Kind);
  Groups = groups;
  WriteInteger(FindOrAddKey(Node, u"grps"), static_cast<int32_t>(groups));
  ++Owner->Version;
}

void TSlmKeyFrame::WriteTime() {
  if (Owner == nullptr || Node == nullptr) return;
  const TSlmTiming& timing = Owner->Timing;
  uint8_t origin = kOriginSlideBegin;
  // The time is stored against the first slide landmark it coincides with, in this order of tests.
  // With Length 5000 and NextEffectLength 1000, a Time of 4000 gets the next-effect origin. Scaled
  // times keep the slide's beginning.
  if (!Owner->TimesScaled) {
    if (std::fabs(Time - timing.PrevEffectEnd) < 0.0001) {
      origin = kOriginPrevEffectEnd;
    } else if (std::fabs(Time - (static_cast<double>(timing.Length) - timing.NextEffectLength)) < 0.0001) {
      origin = kOriginNextEffectBegin;
    } else if (std::fabs(Time - timing.Length) < 0.0001) {
      origin = kOriginSlideEnd;
    }
  }
  Origin = origin;
  Node->FindOrAddKey(u"Origin")->SetValue(OriginName(origin));
  WriteInteger(Node->FindOrAddKey(u"Time"), static_cast<int32_t>(std::nearbyint(Time - OriginOffset(timing, origin))));
  // RenumberKeyPoints clears the flag, so writing several keyframes in a row renumbers once.
  if (Owner->OrderChanged) Owner->RenumberKeyPoints();
}

int32_t TSlmKeyFrame::ModifierCount() const { return Modifiers ? Modifiers->Count() : 0; }

TIniObject* TSlmKeyFrame::DetachNode() {
  // The last remaining keyframe cannot be detached. On success the keyframe still points to its
  // node, which is now outside the tree.
  if (Owner == nullptr || Owner->KeyFrames.size() <= 1 || Node == nullptr) return nullptr;
  return Node->Detach() ? Node : nullptr;
}

bool HasModifierOnGroup(const TSlmKeyFrame* keyFrame, int32_t group) {
  if (keyFrame == nullptr) return false;
  // Colour modifiers are held in Filters rather than per field, so this group bypasses the field
  // range, whose end is exclusive.
  if (group == kGroupColor) return keyFrame->Filters != nullptr;
  int32_t first = 0, end = 0;
  GroupFieldRange(group, first, end);
  for (int32_t f = first; f < end; ++f)
    if (keyFrame->FieldMods.HasModAt(f)) return true;
  return false;
}

// --- state ----------------------------------------------------------------------------------------

void TSlmObjectProps::KeyFramesChanged(bool sort) {
  if (sort) SortKeyFrames();
  if (KeyFrames.size() >= 2) ResetCursors();
  ++Version;
}

void TSlmObjectProps::WriteTimes(bool recursive) {
  if (OrderChanged) RenumberKeyPoints();
  for (TSlmKeyFrame* k : KeyFrames) k->WriteTime();
  if (recursive)
    for (TSlmObjectProps* child : Children.Items()) child->WriteTimes(true);
}

// Puts the keyframes' nodes in keyframe order as one consecutive run, starting where the foremost
// of them stood. Nodes with another parent are left alone.
void TSlmObjectProps::RenumberKeyPoints() {
  OrderChanged = false;
  if (Node == nullptr) return;
  std::vector<TSlmKeyFrame*> own;
  int32_t position = Node->Count();
  for (TSlmKeyFrame* k : KeyFrames) {
    if (k->Node == nullptr || k->Node->Parent() != Node) continue;
    own.push_back(k);
    position = std::min(position, k->Node->Index());
  }
  // All are detached before any is inserted, so the insert positions count up without shifting.
  // The start position stays valid because none of the detached nodes stood before it.
  for (TSlmKeyFrame* k : own) k->Node->Detach();
  for (size_t i = 0; i < own.size(); ++i) {
    TSlmKeyFrame* k = own[i];
    // Numbers come from Index, so a skipped keyframe leaves a gap: indexes 0 and 2 become
    // KeyPoint1 and KeyPoint3. CompactKeyPointNames would name them 1 and 2.
    k->Node->SetRawName(KeyPointName(k->Index + 1));
    Node->Insert(position + static_cast<int32_t>(i), k->Node);
  }
}

void TSlmObjectProps::CompactKeyPointNames() {
  int32_t n = 0;
  for (TSlmKeyFrame* k : KeyFrames) {
    if (k->Node == nullptr || k->Node->Parent() != Node) continue;
    k->Node->SetName(KeyPointName(++n).ToWide());
  }
}

void TSlmObjectProps::SetTreeNodeFlags(int32_t value) {
  TreeNodeFlags = value;
  if (Node == nullptr) return;
  // The value 1 is expressed by the key's absence. Selecting from 1 writes 3, and deselecting
  // again removes the key.
  if (value == 1) {
    RemoveNodeKey(Node, u"TreeNode");
  } else {
    WriteInteger(ObtainObjectKey(u"TreeNode"), value);
  }
}

bool TSlmObjectProps::ChangeTreeNodeFlag(int32_t bits, bool on) {
  const int32_t flags = on ? (TreeNodeFlags | bits) : (TreeNodeFlags & ~bits);
  if (flags == TreeNodeFlags) return false;
  SetTreeNodeFlags(flags);
  return true;
}

void TSlmObjectProps::SetSelected(bool on) {
  ChangeTreeNodeFlag(2, on);
  // Runs even if the flag was already off, so no frame selection outlives the object's.
  if (!on) RemoveNodeKey(Node, u"$SelFrames");
}

bool TSlmObjectProps::GetSelFrames(std::u16string& text) const {
  TIniItem* key = FindObjectKey(u"$SelFrames");
  text = key ? key->GetValue() : std::u16string();
  // The result tells a missing key from one with empty text.
  return key != nullptr;
}

void TSlmObjectProps::SetSelFrames(const std::u16string& text) {
  if (text.empty()) {
    RemoveNodeKey(Node, u"$SelFrames");
  } else if (Node != nullptr) {
    ObtainObjectKey(u"$SelFrames")->SetValue(text);
  }
}

// Adds a node and a keyframe at the given time, with values from the template or the object's
// current state. Returns null if the object has no groups or node, or if the insert is refused.
TSlmKeyFrame* InsertKeyFrameAt(TSlmObjectProps* state, const TSlmKeyFrame* templateKeyFrame, double time) {
  if (NoGroupsFor(state) || state->Node == nullptr) return nullptr;
  TIniObject* after = nullptr;
  for (TSlmKeyFrame* k : state->KeyFrames) {
    // Stopping at the first later keyframe relies on time order; a keyframe at exactly the same
    // time stays in front of the new one.
    if (k->Time > time) break;
    if (k->Node != nullptr && k->Node->Parent() == state->Node) after = k->Node;
  }
  TIniObject* objectNode = state->Node;
  int32_t position;
  if (after != nullptr) {
    position = after->Index() + 1;
  } else if (objectNode->FirstObject() == nullptr) {
    position = objectNode->KeyInsertPos();
  } else {
    // No own node precedes the new time, so it goes before the foremost keyframe node, or before
    // the first child object if the keyframes have none here.
    TIniObject* first = nullptr;
    for (TSlmKeyFrame* k : state->KeyFrames)
      if (k->Node != nullptr && k->Node->Parent() == objectNode && (first == nullptr || k->Node->Index() < first->Index()))
        first = k->Node;
    position = (first != nullptr ? first : objectNode->FirstObject())->Index();
  }
  TIniObject* node = New<TIniObject>(KeyPointName(static_cast<int32_t>(state->KeyFrames.size()) + 1),
                                     BufferToByteString("KeyPoint", 0, 8));
  if (!objectNode->Insert(position, node)) {
    // A refused node has no parent to take it over, so it is released here.
    node->Free();
    return nullptr;
  }
  TSlmKeyFrame* k = state->AddKeyFrame();
  k->Load(node, state->Timing);
  k->SetTime(time);
  for (int32_t f = 0; f < kFieldCount; ++f) {
    // Fields whose group the template does not hold take the object's current value, which gives
    // the new keyframe a value for every field.
    float value = state->Values[f];
    if (templateKeyFrame != nullptr && templateKeyFrame->HoldsGroup(AnimatedField(f).Group))
      TryKeyFrameFieldValue(templateKeyFrame, f, value);
    k->SetFieldValue(f, value);
  }
  // Has to follow the loop, because SetFieldValue switched on the groups of the fields it wrote;
  // this reduces them to the template's, or to none.
  k->SetGroups(templateKeyFrame != nullptr ? templateKeyFrame->Groups : 0);
  state->SortKeyFrames();
  state->WriteTimes(false);
  return k;
}

bool KeyFrameTimeRange(const TSlmObjectProps* state, int32_t& first, int32_t& last) {
  if (state == nullptr || state->KeyFrames.empty()) return false;
  // Front and back are the extremes because the keyframes are kept in time order. Rounding outward
  // covers both: 10.6 and 20.2 give 10 and 21.
  first = static_cast<int32_t>(std::trunc(state->KeyFrames.front()->Time));
  last = static_cast<int32_t>(std::ceil(state->KeyFrames.back()->Time));
  return true;
}

bool ObjectLifeSpan(const TSlmObjectProps* state, int32_t& begin, int32_t& end) {
  if (state == nullptr || state->Node == nullptr) return false;
  begin = static_cast<int32_t>(std::nearbyint(state->DeltaTime1));
  // DeltaTime2 counts back from the slide's end: with Length 5000, deltas of 500 and 1000 give 500
  // to 4000.
  end = static_cast<int32_t>(std::nearbyint(state->Timing.Length - state->DeltaTime2));
  return true;
}

TSlmObjectProps* FindCounterpart(TSlmObjectProps* root, TSlmObjectProps* other) {
  if (root == nullptr || other == nullptr) return nullptr;
  std::vector<TSlmObjectProps*> path;
  // The topmost ancestor is left out of the path, so it corresponds to root whatever its GUID.
  for (TSlmObjectProps* s = other; s->Parent != nullptr; s = s->Parent) path.push_back(s);
  TSlmObjectProps* current = root;
  // Searching level by level confines each lookup to the counterpart of the parent; a level
  // without a match ends the walk with null.
  for (auto it = path.rbegin(); it != path.rend() && current != nullptr; ++it)
    current = TSlmObjectProps::FindInTree(current, (*it)->GUID);
  return current;
}

}  // namespace slm
