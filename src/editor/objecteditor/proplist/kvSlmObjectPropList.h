// The property panel beside the objects editor's view: a small tab strip over two option lists,
// the static tab, which edits keys of the selected objects' nodes (name, file, colours, text,
// actions ...), and the animated tab. The static tab is generated from the configuration table
// (kvSlmObjectPropListCfg): each row gets a TSimplePropHelper that owns the row's cells, reads the
// row's value from every selected object, merges the values into one shown value (a value that
// differs between objects shows empty) and writes a changed value back to every selected object.
// Only the rows every selected kind has are shown. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/objecteditor/proplist/kvSlmObjectPropListCfg.h"
#include "foundation/app/kvEvents.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameButton;
class TFrameLiteTabs;
class TFrameOptionsList;
class TFramePanel;
class TImage;
class TMeasureLabel;
class TMenuDesc;
class TOptionsLine;
class TOptionsProp;
class TSlmTextMacrosMenu;
class TOptionsStore;
class TSlideView3D;
class TSlmAnimatedTab;
class TSlmKeyFrame;
class TSlmObjectPropList;
class TSlmSimplePropHelper;

// Kinds of a reported change.
constexpr uint8_t kPropChangeKeyTime = 0;
constexpr uint8_t kPropChangeField = 1;
constexpr uint8_t kPropChangeStatic = 2;
constexpr uint8_t kPropChangeGroups = 2;  // the animated tab's group switches
constexpr uint8_t kPropChangeModifiers = 3;
constexpr uint8_t kPropChangeNothing = 4;

struct TPropChangeInfo {
  uint8_t Kind = kPropChangeStatic;
  std::vector<TSlmKeyFrame*>* KeyFrames = nullptr;
  int32_t Count = 0;
  std::u16string Text1;
  std::u16string Text2;
};

// Units of the measure labels.
constexpr int32_t kUnitPercent = 0;
constexpr int32_t kUnitPixels = 1;
constexpr int32_t kUnitPoints = 2;
// The measure labels: 0 position, 1 scale, 2 crop, 3 border.
constexpr int32_t kUnitLabelCount = 4;

// One row of the static tab.
class TSimplePropHelper : public TEventHandler {
 public:
  TSimplePropHelper(TSlmObjectPropList* list, TPropCfg* row);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // Reads and merges the row's value over the objects and shows it; true when a dependent line
  // changed its visibility.
  bool ReadValues(const std::vector<TSlmObjectProps*>& objects);
  void WriteValueToAll(const std::vector<TSlmObjectProps*>& objects);
  // The value as the cells show it; true when a dependent changed its visibility.
  bool ShowValue(const std::u16string& value);
  void TakeCellValue(std::u16string& value);
  // Shows or hides the row's lines (a row sharing a line: its cells).
  void SetVisible(bool visible);
  bool IsShown() const { return KindShown && MasterShown; }

  // One object's value, and writing one object.
  std::u16string ReadObject(TSlmObjectProps* object);
  void WriteObject(TSlmObjectProps* object, const std::u16string& value);

  TSlmObjectPropList* List;
  TPropCfg* Row;
  int32_t FirstLine = -1;
  int32_t EndLine = -1;
  bool KindShown = false;
  bool MasterShown = true;
  int32_t KindCount = 0;
  TOptionsProp* CaptionCell = nullptr;
  TOptionsProp* ValueCell = nullptr;
  TOptionsProp* SecondCell = nullptr;
  std::vector<TOptionsProp*> SubCells;
  int32_t Showing = 0;
  int32_t Typing = 0;
  std::u16string Value;
  std::u16string ShownValue;
  bool HasVideo = false;
  bool HasPictures = false;
  std::vector<TSimplePropHelper*> Dependents;
  int32_t ActionKind = 0;

 protected:
  ~TSimplePropHelper() override = default;

 private:
  void CellChanged(TObject* sender);
  void Clicked(TObject* sender);
  // Whether a cell of the row has the keyboard focus.
  bool CellFocused();
  void ShowCells(bool visible);
};

// A fade band over an option list that takes no mouse input; placement 1 top, 3 bottom.
class TGradHider : public TFrameControl {
 public:
  TGradHider(TDrawFrame* frame, TFrameControl* covered, int32_t placement, TImage* picture);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  // Follows the covered control's size.
  void Follow();

  TFrameControl* Covered;
  int32_t Placement;
  TImage* Picture;  // owned

 protected:
  ~TGradHider() override = default;
};

class TSlmObjectPropList : public TFrameControl {
 public:
  explicit TSlmObjectPropList(TDrawFrame* frame);
  // Frees the row helpers and the picture helper, and drops the shared configuration table (this
  // list's own reference keeps it until then).
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // The static tab's selection: the rows common to the objects' kinds are shown with their values.
  void SetObjects(const std::vector<TSlmObjectProps*>& objects);
  // Reads and shows the visible rows' values again (not while the memo's change is delivered).
  void RefreshStaticValues();
  void ApplyStaticRows();
  // The animated tab's selection (keyframes of splitters and mask parts are left out), its values
  // read again, and its keyframe time read again.
  void SetKeyFrames(const std::vector<TSlmKeyFrame*>& keyFrames);
  void RefreshAnimated();
  void RefreshKeyFrameTime();
  // Lock state and the four units: "lock,position,scale,crop,border".
  std::u16string GetPropModes();
  void SetPropModes(const std::u16string& text);
  std::u16string GetShadowPlacement() { return ShadowPlacement; }
  int32_t GetTab() const;
  void SetTab(int32_t tab);
  // Writes the row's value to every selected object and reports the change.
  void RowChanged(TSimplePropHelper* helper, bool preview);
  void Report(uint8_t kind, const std::u16string& text1 = {}, const std::u16string& text2 = {});
  // The picture helper bound to the object.
  TSlmSimplePropHelper* PictureHelper(TSlmObjectProps* object);
  // The slide's full time in the view (duration and the following transition).
  int32_t SlideFullTime();
  // Builds the line formats for the lists' content widths.
  void UpdateLineFormats();

  TFrameLiteTabs* Tabs = nullptr;
  TFramePanel* Panel = nullptr;
  TFrameOptionsList* StaticList = nullptr;
  TFrameOptionsList* AnimatedList = nullptr;
  TSlmAnimatedTab* Animated = nullptr;  // owned
  std::vector<TGradHider*> Bands;
  int32_t LastContentWidth[2] = {-1, -1};
  int32_t UpdateCounter = 0;
  int32_t MemoCounter = 0;
  std::vector<TSimplePropHelper*> Rows;  // owned, in table order
  std::vector<TSimplePropHelper*> VisibleRows;
  std::vector<TSlmObjectProps*> Objects;
  std::vector<TSlmKeyFrame*> KeyFrames;
  TSimplePropHelper* ActionCombo = nullptr;
  TSimplePropHelper* ActionParameter = nullptr;
  TOptionsProp* Memo = nullptr;
  TSlmSimplePropHelper* Pictures = nullptr;  // owned
  TSlideView3D* PicturesView = nullptr;
  int32_t Units[kUnitLabelCount] = {kUnitPercent, kUnitPercent, kUnitPercent, kUnitPercent};
  // The labels that choose the units (the position and scale ones belong to the animated tab).
  TMeasureLabel* UnitLabels[kUnitLabelCount] = {nullptr, nullptr, nullptr, nullptr};
  int32_t Locked = 1;
  std::u16string ShadowPlacement;
  TPropCfgList* Config = nullptr;  // one reference
  // The text-macros menu of the text row, made on first use; owned.
  TSlmTextMacrosMenu* MacrosMenu = nullptr;

  // Wiring by the owner.
  TSlideView3D* View = nullptr;
  TOptionsStore* Store = nullptr;
  std::function<void(const TPropChangeInfo& info)> OnChange;
  std::function<void()> OnTabChange;
  std::function<std::u16string(TSlmObjectProps* object)> GetImageName;
  // The memo's text for the selected objects (nil: the list writes "Text" itself); with nil
  // memo text, the text objects are laid out again.
  std::function<void(const std::u16string* text, const std::vector<TSlmObjectProps*>& objects)> OnTextChange;
  std::function<void(int32_t command)> OnCommand;
  // The button whose click runs OnCommand, while it runs; nil otherwise.
  TFrameControl* CommandButton = nullptr;
  std::function<std::vector<std::u16string>(int32_t which)> GetNameList;

 protected:
  ~TSlmObjectPropList() override = default;

 private:
  friend TSlmObjectPropList* CreateObjectPropList(TDrawFrame* frame);
  void BuildStaticTab();
  void BuildRow(TSimplePropHelper* helper);
  void LinkDependents();
  void TabChanged();
  void AddBands(TFrameOptionsList* list);
};

// A new list on the frame with its content.
TSlmObjectPropList* CreateObjectPropList(TDrawFrame* frame);

// The tab last chosen in this program run (0 static, 1 animated).
int32_t LastPropListTab();
// The pop-up of slide or dialog names for an action's parameter: item n (from 1) reads "n. name"
// and carries the name as its key, or n when the name is empty; no names give one disabled item.
// The caller's reference.
TMenuDesc* BuildPropNameMenu(const std::vector<std::u16string>& names);

}  // namespace slm
