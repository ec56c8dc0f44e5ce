// The property list's second tab: the selected keyframes' animated fields. One block per field
// group (Pos, Scale, Angle, Center, Frame, Opacity) with a switch that says whether the keyframes
// animate the group, a link that adds a modifier or filter, the fields as number edits and the
// list of the keyframe's modifiers; below them the keyframe time. Position and scale are shown in
// percent (the stored numbers), in pixels or in the object's original points; Scale X and Y may be
// locked to their ratio. Every change goes to all selected keyframes and is reported through the
// list's OnChange. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/controls/kvFrameCaption.h"

namespace slm {

class TFloatEditHelper;
class TFrameEdit;
class TFrameImage;
class TMenuDesc;
class TOptionsLine;
class TOptionsProp;
class TSlmModPropsList;
class TSlmObjectPropHelper;
class TSlmObjectPropList;
class TSlmAnimatedTab;

// The "100%" caption beside the lock button: a click opens the menu of "100%" and the original
// size; it spans from its place to the right edge of the list's usable width.
class TAutoCaption : public TFrameCaption {
 public:
  TAutoCaption(TDrawFrame* frame, TSlmAnimatedTab* tab);
  // Releases the menu.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Click() override;
  void MouseEvent(TMouseData* mouse) override;
  // Sized from its own place to the right edge of the list's usable width, its line's height.
  void Fit();

  TSlmAnimatedTab* Tab;  // nil once the tab is gone
  TMenuDesc* Menu = nullptr;  // made on the first click; released with the caption

 protected:
  ~TAutoCaption() override = default;
};

class TSlmAnimatedTab : public TEventHandler {
 public:
  explicit TSlmAnimatedTab(TSlmObjectPropList* list);
  // Frees the keyframe helpers and the menus.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // Fills the list's animated option list (once, by the list's constructor).
  void Build();
  // Keeps the keyframes of other objects than splitters and mask parts; rebinds the helpers.
  void SetKeyFrames(const std::vector<TSlmKeyFrame*>& keyFrames);
  void RefreshAnimated();
  void RefreshKeyFrameTime();

  // One keyframe's field in the field's current unit; false when it does not animate the group
  // or the unit needs an object the view does not have.
  bool ReadField(size_t keyFrame, int32_t field, double& value);
  // The value every selected keyframe that animates the field's group shares (within 0.0001).
  bool CommonValue(int32_t field, double& value);
  // Writes the field to every selected keyframe that animates its group, in the current unit,
  // keeping Scale X and Y at their ratio when locked.
  void WriteField(int32_t field, double value, bool locked);
  // The edit of a field changed (typed, dragged, stepped).
  void FieldEdited(int32_t field);
  // The keyframe-time edit changed: a whole number moves every selected keyframe there.
  void KeyFrameTimeTyped();
  void GroupSwitched(int32_t group);
  void AddModClicked(int32_t group);
  // Takes a chosen add-modifier menu item.
  void AddModChosen(const std::string& key);
  // The caption menus' choices; scale 100 % or the original size on one field or both.
  void PositionChoice(int32_t field, const std::string& key);
  void ScaleChoice(int32_t field, bool original);
  void SetLocked(bool locked);
  void ResetHelperCaches();
  // Every field edit shows its common value or is emptied.
  void ShowFields();
  void ShowField(int32_t field);

  int32_t PositionUnit() const;
  int32_t ScaleUnit() const;
  TSlmObjectPropHelper* Helper(size_t keyFrame);

  TSlmObjectPropList* List;
  std::vector<TSlmKeyFrame*> KeyFrames;
  std::vector<TSlmObjectPropHelper*> Helpers;  // owned, kept for reuse
  TOptionsLine* GroupLines[kGroupCount] = {};
  std::u16string GroupCaptions[kGroupCount];
  TOptionsProp* Switches[kGroupCount] = {};
  TOptionsProp* Links[kGroupCount] = {};
  TOptionsLine* ValueLines[kGroupCount] = {};
  TOptionsLine* ModLines[kGroupCount] = {};
  TSlmModPropsList* ModLists[kGroupCount] = {};
  int32_t GroupEnd[kGroupCount] = {};
  TFloatEditHelper* Fields[kFieldCount] = {};
  TFrameEdit* FieldEdits[kFieldCount] = {};
  TFrameCaption* FieldCaptions[kFieldCount] = {};
  TOptionsLine* TimeLine = nullptr;
  TFrameEdit* TimeEdit = nullptr;
  bool TimeKnown = false;
  int64_t LastTime = 0;
  bool FrameAllowed = false;
  TFrameImage* LockButton = nullptr;
  TAutoCaption* AutoCaption = nullptr;
  int32_t MenuGroup = -1;
  int32_t Updating = 0;

 protected:
  ~TSlmAnimatedTab() override = default;

 private:
  void BuildBlock(int32_t group, const char16_t* key, const char16_t* def, int32_t unitLabel);
  void AddSeparator(bool& tinted);
  void AddFieldCell(TOptionsLine* line, int32_t field, const char16_t* caption, double min, double max, int32_t options,
                    int32_t decimals);
  void FillFieldMenu(TFloatEditHelper* helper, TMenuDesc* menu);
  void FieldMenuChosen(TFloatEditHelper* helper, TMenuDesc* menu);
  int32_t FieldOf(TObject* sender) const;
  void ShowLockPicture();
  // Percent value into one keyframe, the other scale field kept at the keyframe's ratio.
  void WritePercentLocked(size_t keyFrame, int32_t field, double value, double ratio);
  // The keyframe's Scale.X / Scale.Y (1 when either is 0.0001 or less), from before a change.
  double PercentRatio(size_t keyFrame);
  void RefreshModLines();
  void AfterFieldWrite(int32_t field, bool dragging);
};

}  // namespace slm
