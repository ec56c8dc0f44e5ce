// The animation state of slide objects: TSlmObjectProps holds an object's document node, its
// keyframes ("KeyPoint" nodes) and the fifteen animated field values at the last computed time;
// TSlmKeyFrame is one keyframe. States form a tree parallel to the object tree.
//
// Fields are animated in eight groups (Opacity, Pos, Scale, Angle, Center, Blur, Color, Frame); a
// keyframe animates a group as a whole or not at all. Keyframe times are stored relative to one of
// four marks of the slide (its begin, the end of the transition in, the begin of the transition
// out, its end). Stored values are the values used: the table's multipliers are never applied.
//
// The write side (changing values, groups and times, inserting keyframes, node names and the
// editor's keys) is declared here and lives in kvSlmKeyFrameEdit.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kvLists.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvByteStringLists.h"
#include "slide/filters/kvSlmObjectMods.h"

namespace slm {

class TIniObject;
class TIniItem;
class TSlmObject;
class TSlmObjectProps;

// Groups.
constexpr int32_t kGroupOpacity = 0;
constexpr int32_t kGroupPos = 1;
constexpr int32_t kGroupScale = 2;
constexpr int32_t kGroupAngle = 3;
constexpr int32_t kGroupCenter = 4;
constexpr int32_t kGroupBlur = 5;
constexpr int32_t kGroupColor = 6;
constexpr int32_t kGroupFrame = 7;
constexpr int32_t kGroupCount = 8;

// Fields.
constexpr int32_t kFieldOpacity = 0;
constexpr int32_t kFieldPosX = 1;
constexpr int32_t kFieldPosY = 2;
constexpr int32_t kFieldPosZ = 3;
constexpr int32_t kFieldScaleX = 4;
constexpr int32_t kFieldScaleY = 5;
constexpr int32_t kFieldAngle = 6;
constexpr int32_t kFieldAngleX = 7;
constexpr int32_t kFieldAngleY = 8;
constexpr int32_t kFieldCenterX = 9;
constexpr int32_t kFieldCenterY = 10;
constexpr int32_t kFieldBlur = 11;
constexpr int32_t kFieldFrameS = 12;
constexpr int32_t kFieldFrameX = 13;
constexpr int32_t kFieldFrameY = 14;
constexpr int32_t kFieldCount = 15;

// Object kinds.
constexpr uint8_t kKindNone = 0;
constexpr uint8_t kKindFrame = 1;
constexpr uint8_t kKindBox = 2;
constexpr uint8_t kKindSplitter = 3;
constexpr uint8_t kKindImage = 4;
constexpr uint8_t kKindAniImage = 5;
constexpr uint8_t kKindText = 6;
constexpr uint8_t kKindButton = 7;
constexpr uint8_t kKindVideo = 8;
constexpr uint8_t kKindViewport = 9;
constexpr uint8_t kKindMaskStencil = 10;
constexpr uint8_t kKindMaskContent = 11;

// Time origins of keyframes.
constexpr uint8_t kOriginSlideBegin = 0;
constexpr uint8_t kOriginPrevEffectEnd = 1;
constexpr uint8_t kOriginNextEffectBegin = 2;
constexpr uint8_t kOriginSlideEnd = 3;
// "SlideBegin", "PrevEffectEnd", "NextEffectBegin", "SlideEnd".
const std::u16string& OriginName(uint8_t origin);

struct TAnimatedFieldDesk {
  int32_t Group;
  int32_t Index;
  const char16_t* Name;
  const char16_t* Key;  // empty for the second field of a pair
  int32_t PairPosition;
  double Multiplier;
  float Default;
};

// The fifteen rows, in field order.
const TAnimatedFieldDesk& AnimatedField(int32_t field);
// "Opacity", "Pos", "Scale", "Angle", "Center", "Blur", "Color", "Frame".
const std::u16string& GroupName(int32_t group);
// The fields of a group: first and one past the last (equal for Color).
void GroupFieldRange(int32_t group, int32_t& first, int32_t& end);
// The first field of the field's pair, or -1 for a field with a key of its own.
int32_t PairFirstField(int32_t field);
// The pair (0 "Position", 1 "CenterPos") of a paired field, or -1.
int32_t FieldPair(int32_t field);
// Checks a field table as the start-up check does (assertions "Invalid slm keyframe param index",
// "Invalid keyframe Value multiplier", "Invalid Group Range", "Assertion failure").
void ValidateFieldTable(const TAnimatedFieldDesk* rows, int32_t count);
// The groups a keyframe of that kind may animate.
uint32_t KindGroupMask(uint8_t kind);
// A number read from a document as a single; the default when it lies beyond the single range
// (such a number is no value a field can hold, like "inf" and "nan", which do not read at all).
float DocumentSingle(double value, float def);
// A percentage of opacity, held to 0..100 (no more than opaque, no less than clear; NaN is 0).
float OpacityPercent(double value);

// The three times of a slide, in milliseconds.
struct TSlmTiming {
  int32_t Length = 0;            // the slide's end
  int32_t PrevEffectEnd = 0;     // the transition into the slide ends
  int32_t NextEffectLength = 0;  // length of the transition out of the slide
};
// The offset the origin adds to a stored "Time".
double OriginOffset(const TSlmTiming& timing, uint8_t origin);

class TSlmKeyFrame : public TRefObject {
 public:
  // Takes the keyframe out of its owner's list (the later ones move down), resets the owner's
  // cursors when at most one is left, frees its modifiers and filters.
  void Dispose() override;
  // Reads the node (groups, origin, time, pairs, modifiers and filters).
  void Load(TIniObject* node, const TSlmTiming& timing);
  bool HoldsGroup(int32_t group) const { return (Groups >> group) & 1u; }

  // --- writing (kvSlmKeyFrameEdit) ---
  // Sets the time (ms) and counts a change; the node is written by WriteTime.
  void SetTime(double ms);
  // Masked by the kind; writes "grps" and counts a change only when the set differs.
  void SetGroups(uint32_t groups);
  // Writes one field into the node and adds its group; nothing for kinds without groups.
  void SetFieldValue(int32_t field, double value);
  // Writes "Origin" and "Time" (the origin chosen by the time); renumbers when the order changed.
  void WriteTime();
  int32_t ModifierCount() const;
  // Takes the node out of the object node when the state has more than one keyframe; the caller
  // gets the node's reference. Nil otherwise.
  TIniObject* DetachNode();

  TSlmObjectProps* Owner = nullptr;
  int32_t Index = -1;
  TIniObject* Node = nullptr;
  double Time = 0;
  uint8_t Origin = kOriginSlideBegin;
  TCommaList Pairs[2];
  uint32_t Groups = 0;
  TList* Modifiers = nullptr;  // every modifier attached (no references; the slot arrays own them)
  TSlmObjectModArray GroupMods;
  TSlmObjectModArray FieldMods;
  TObjectFilter* Filters = nullptr;  // owned chain; head = the last "Filter" node

 protected:
  ~TSlmKeyFrame() override = default;

 private:
  void ReadModsAndFilters();
};

// True and the keyframe's value when it animates the field's group; else false and the default
// (also for a nil keyframe). A field above 14 is an assertion.
bool TryKeyFrameFieldValue(const TSlmKeyFrame* keyFrame, int32_t field, float& value);

struct TGroupCursor {
  int32_t First = 0;
  int32_t Last = -1;
  int32_t Left = 0;
  int32_t Right = 0;
  double InverseSpan = 0;
  double Fraction = 0;
};

// Child states in document order, with a GUID index built when a search has more than three
// candidates and dropped whenever the list changes.
class TSlmObjectPropsList {
 public:
  int32_t Count() const { return static_cast<int32_t>(mItems.size()); }
  TSlmObjectProps* Get(int32_t index) const {
    return index >= 0 && index < Count() ? mItems[static_cast<size_t>(index)] : nullptr;
  }
  // Appends; returns the index.
  int32_t Add(TSlmObjectProps* state);
  // Removes count states from index (without freeing them).
  void DeleteRange(int32_t index, int32_t count);
  int32_t IndexOf(const TSlmObjectProps* state) const;
  // Empties the list; with freeStates each state is freed.
  void Clear(bool freeStates);
  // The first state from index `from` on with that GUID, or -1.
  int32_t FindGUID(const TByteString& guid, int32_t from);
  std::vector<TSlmObjectProps*>& Items() { return mItems; }
  void Changed() { mIndex.clear(); }

 private:
  std::vector<TSlmObjectProps*> mItems;
  std::unordered_multimap<std::string, int32_t> mIndex;
};

class TSlmObjectProps : public TRefObject {
 public:
  TSlmObjectProps();
  // Frees the slide object, the children, the keyframes with their modifiers and filters.
  void Dispose() override;

  // Builds or rebuilds the state and its child states from an object node, then computes time 0.
  // A child object node without a GUID gets a new one written into it.
  void Load(TIniObject* node, const TSlmTiming& timing);
  // Computes the values and cursors at a time (ms from the slide's begin).
  void ComputeAt(bool recursive, double time);
  // The value of a field between its cursor's two keyframes.
  float InterpolateField(int32_t field, const TGroupCursor& cursor) const;
  // A new empty keyframe at the end (its index set, no node).
  TSlmKeyFrame* AddKeyFrame();
  // Orders the keyframes by time, equal times by their previous index.
  void SortKeyFrames();
  // Replaces the timing and scales every time of the tree by a factor (below 0.0001 counts as 1).
  void ScaleTimes(const TSlmTiming& timing, bool keepOrigins, double factor);
  void ResetCursors();
  // The two offset factors from "EnableAspect", "Aspect" and the picture's size.
  void UpdateOffsetFactors(int32_t width, int32_t height);
  // Overwrites one current value until the next computation.
  void SetCurrentValue(int32_t field, float value);
  void RecomputeModRanges();

  // A child of a list by GUID from an index on, or nil; a state of the tree below (depth first).
  static TSlmObjectProps* FindByGUID(TSlmObjectPropsList& children, const TByteString& guid, int32_t from);
  static TSlmObjectProps* FindInTree(TSlmObjectProps* state, const TByteString& guid);

  // Keys of the object node.
  TIniItem* FindObjectKey(const std::u16string& name) const;
  std::u16string ReadObjectText(const std::u16string& name, const std::u16string& def) const;
  bool ReadObjectBool(const std::u16string& name, bool def) const;
  TIniItem* ObtainObjectKey(const std::u16string& name);
  // The kind from the node's class name; an Image with "AnimEnable" = 1 is an AniImage.
  uint8_t ReadKind() const;

  // --- writing and the editor's keys (kvSlmKeyFrameEdit) ---
  // After an edit: sorts when asked, resets the cursors (two or more keyframes), counts a change.
  void KeyFramesChanged(bool sort);
  // Renumbers the nodes when the order changed and writes every keyframe's "Origin" and "Time".
  void WriteTimes(bool recursive);
  void RenumberKeyPoints();
  void CompactKeyPointNames();
  void MarkSaved() { SavedVersion = Version; }
  bool IsModified() const { return SavedVersion != Version; }
  void SetTreeNodeFlags(int32_t value);
  bool ChangeTreeNodeFlag(int32_t bits, bool on);
  bool IsSelected() const { return (TreeNodeFlags & 2) != 0; }
  void SetSelected(bool on);
  bool GetSelFrames(std::u16string& text) const;
  void SetSelFrames(const std::u16string& text);

  TSlmObjectPropsList Children;
  TIniObject* Node = nullptr;
  TByteString GUID;
  TByteString Name;
  uint8_t Kind = kKindNone;
  TSlmObjectProps* Parent = nullptr;
  int32_t IndexInParent = -1;
  std::vector<TSlmKeyFrame*> KeyFrames;  // owned
  uint32_t Version = 0;
  uint32_t SavedVersion = 0;
  bool OrderChanged = false;
  uint32_t ComputedVersion = 0;
  TGroupCursor Cursors[kGroupCount];
  float Values[kFieldCount];
  double CurrentTime = -1;
  TSlmTiming Timing;
  int32_t TreeNodeFlags = 1;
  TModRange GroupModRange;
  TModRange FieldModRange;
  bool TimesScaled = false;
  float OffsetFactorX = 0.01f;
  float OffsetFactorY = 0.01f;
  // The slide object built for this state (owned; nil for none).
  TSlmObject* Object = nullptr;
  double DeltaTime1 = 0;
  double DeltaTime2 = 0;

 protected:
  ~TSlmObjectProps() override = default;

 private:
  friend class TSlmKeyFrame;
  void SetupCursor(int32_t group);
  void AdvanceCursor(int32_t group, double b);
  double TailFactor(const TSlmKeyFrame* keyFrame) const;
  void LoadValuesOfFirst();
};

// Getters of animated values for formulas: a group's fraction and a field's current value.
class TTimeGetter : public TParamGetter {
 public:
  TTimeGetter(const TByteString& name, TSlmObjectProps* state, int32_t group) : TParamGetter(name, state, group) {}
  double GetValue() override;
  void SetValue(double value) override;
};

class TFieldGetter : public TParamGetter {
 public:
  TFieldGetter(const TByteString& name, TSlmObjectProps* state, int32_t field) : TParamGetter(name, state, field) {}
  double GetValue() override;
  void SetValue(double value) override;
};

// A getter for a name: with isTime the whole name is a group name (its fraction); else the part
// before the last "." names the group and the whole name one of its fields ("Pos.X", "Opacity").
// A new reference, or nil.
TCalcFunc* ResolveAnimName(TSlmObjectProps* state, const TByteString& name, bool isTime);

// The group of a group name, or -1; the field of a field name, or -1 (without case).
int32_t GroupByName(const std::u16string& name);
int32_t FieldByName(const std::u16string& name);

}  // namespace slm
