// Modifiers and colour filters of keyframes in the objects editor: the catalogue "Mods/mods.ini"
// of the shared data folder turned into the add-modifier menu of a field group, the creation of a
// modifier or filter node in a keyframe from a chosen menu item, the copy of all of them from one
// keyframe to another, and the property list's rows that show, switch off, delete, reorder and
// edit the modifiers of one group (TSlmModPropsList). What a modifier does is the slide library's
// business; this unit only lists, creates, orders and edits their nodes. Main thread only.
//
// The catalogue is read anew for every menu and every addition (it is small and may change);
// a missing or unreadable one gives empty menus.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "slide/filters/kvSlmObjectFilters.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFloatEditHelper;
class TFrameCaption;
class TFrameEdit;
class TIniFile;
class TImage;
class TMenuDesc;
class TOptionsProp;
class TSlmKeyFrame;
class TSlmModPropsList;

// --- catalogue ---------------------------------------------------------------------------------

// The catalogue's file: "Mods/mods.ini" of the program's shared data folder, unless a path was set.
std::u16string ModsCatalogFile();
// Another catalogue file (tests); empty goes back to the shipped one.
void SetModsCatalogFile(const std::u16string& path);
// The catalogue read now; nil when it is missing or unreadable. The caller's reference.
TIniFile* LoadModsCatalog();

// The add-modifier menu of a group (0..7), named "filter:" + group. Speed modifiers of "Speed"
// aimed at the group's fraction (group + ".t"); with speedOnly and any of them, nothing else.
// Otherwise, after a separator: the filters of "Filters" for Color, the value modifiers of
// "Valuemods" aimed at the one field of a one-field group, or one sub-menu per field (captioned
// with the group caption and the field's part from its ".") for the others. Item keys are the
// entry's path from its section joined by "." and, for modifiers, ":" and the target. A group
// outside 0..7 gives an empty menu. The caller's reference.
TMenuDesc* BuildModsMenu(int32_t group, const std::u16string& groupCaption, bool speedOnly);

// The menu caption of a catalogue entry or group: "Section#Key" names a language text (the whole
// name its default); any other name the text "filter_" + name of "Objects".
std::u16string ModEntryCaption(const std::u16string& name);

// Adds the entry a menu key names to the keyframe's node: a child object named like the entry (or
// like its parent when the entry's name holds "#"), of its class, with copies of all its items
// and children, "dst" = the key's target when it has one and "id" = a new GUID text. Answers the
// new node's name and sets id; nothing is made (empty answer and id) when the key has no path or
// the path leads to no object. The keyframe's modifiers are read again.
std::u16string AddModFromKey(TSlmKeyFrame* keyFrame, const std::u16string& key, std::u16string& id);

// The keyframe's modifiers and filters read again from its node (after nodes were added, removed
// or moved); its time stays as it is in memory.
void ReloadModifiers(TSlmKeyFrame* keyFrame);

// Every child object of the source keyframe's node is copied whole to the target's node (same
// name, class, items); the target's modifiers are read again.
void CopyModsAndFilters(TSlmKeyFrame* target, const TSlmKeyFrame* source);

// --- rows ----------------------------------------------------------------------------------------

// Change kinds a modifier list reports.
constexpr int32_t kModChangeHeight = 0;
constexpr int32_t kModChangeFocus = 1;
constexpr int32_t kModChangeCommitted = 2;
constexpr int32_t kModChangeEditing = 3;
constexpr int32_t kModChangeColorCancel = 4;
constexpr int32_t kModChangeStructure = 5;

// Levels of rows: speed modifiers of the group, value modifiers of its fields, colour filters.
constexpr int32_t kModRowSpeed = 0;
constexpr int32_t kModRowValue = 1;
constexpr int32_t kModRowFilter = 2;

class TSlmModProps;

// An image button drawn by itself: a normal and a hot glyph (an arrow right or down, or three
// dots); hot while the mouse is inside or while forced. A left press fires Click.
class TModBtn : public TFrameControl {
 public:
  explicit TModBtn(TDrawFrame* frame) : TFrameControl(frame) {}
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  int32_t PtInControl(int32_t x, int32_t y) override;

  void SetGlyph(int32_t glyph);
  void SetForcedHot(bool hot);
  bool IsHot() const { return Hot || ForcedHot; }

  // 0 none, 1 arrow right (collapsed), 2 arrow down (expanded), 3 three dots (options).
  int32_t Glyph = 0;
  bool Hot = false;
  bool ForcedHot = false;
  // Only the centred glyph takes the mouse.
  bool GlyphHitOnly = false;
  std::function<void(TModBtn* button)> OnClick;

 protected:
  ~TModBtn() override = default;
};

// One parameter of a row: its caption and its value edit (a float edit for numbers); colours are
// typed as "#RRGGBB".
class TPropPanel : public TFrameControl {
 public:
  TPropPanel(TDrawFrame* frame, TSlmModProps* row, int32_t index);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

  void Setup(const TFilterParamInfo& info);
  // Shows the filter's value without reporting it back.
  void ShowValue(const std::u16string& text);
  // What the user typed, as the filter reads it ("." as decimal separator for numbers).
  std::u16string TypedText();

  TSlmModProps* Row;
  int32_t Index;
  int32_t Kind = kFilterParamString;
  TFrameCaption* Caption = nullptr;
  TFrameEdit* Edit = nullptr;
  TFloatEditHelper* Number = nullptr;
  int32_t Updating = 0;
  std::u16string LastText;

 protected:
  ~TPropPanel() override = default;

 private:
  void Apply(bool final);
};

class TSlmModProps : public TFrameControl {
 public:
  TSlmModProps(TDrawFrame* frame, TSlmModPropsList* list);
  // Releases its filter.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void FocusedChildChanged() override;
  void AfterResize() override;
  void FocusChanged() override;
  void GetFont(TFontParams& font) override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

  // Shows the filter (a reference is held; nil asserts), its caption, state and parameters.
  void SetFilter(TObjectFilter* filter, bool first);
  // The height the row needs at its width; lays its parts out.
  int32_t Layout(int32_t width);
  // Expanded (2) and collapsed (1) swap; "state" is written.
  void ToggleState();
  // Applies a parameter typed into a panel (0 unchanged, 1 changed, 2 others changed too).
  void ApplyParam(int32_t index, const std::u16string& text, bool final);
  // Refreshes the caption and every panel's value.
  void RefreshValues();
  // The options menu's items for this row (ids 1 .. 6) and running one.
  TMenuDesc* BuildOptionsMenu();
  void RunOption(int32_t id);

  TSlmModPropsList* List;
  TObjectFilter* Filter = nullptr;  // one reference
  int32_t State = 0;                // 0 none, 1 collapsed, 2 expanded
  int32_t Level = kModRowSpeed;
  TFilterParamInfoArray Params;
  std::vector<TPropPanel*> Panels;
  bool HasDivider = false;
  bool Greyed = false;
  bool CaptionHot = false;
  TModBtn* Expander = nullptr;
  TFrameCaption* Caption = nullptr;
  TModBtn* Options = nullptr;

 protected:
  ~TSlmModProps() override = default;
};

class TSlmModPropsList : public TFrameControl {
 public:
  explicit TSlmModPropsList(TDrawFrame* frame) : TFrameControl(frame) {}
  void AfterResize() override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  int32_t GetPreferredHeight(int32_t width) override;

  // Hides every row (count 0).
  void Clear();
  // One row per filter of the chain, the chain's earlier filters first, each with the level.
  void AddFilterChain(TObjectFilter* chain, int32_t level);
  // Stacks the rows from the top at the list's width and takes their height.
  void Layout();
  int32_t RowCount() const { return Count; }
  TSlmModProps* Row(int32_t index) const;
  // The rows of one block: the leading level-0 rows, or all the later ones.
  void BlockOf(int32_t index, int32_t& first, int32_t& last) const;
  // Moves a row's node within its block (option ids 1 .. 4); true when it moved.
  bool MoveRow(int32_t index, int32_t option);
  void Report(int32_t kind, TSlmModProps* row, int32_t param);

  std::vector<TSlmModProps*> Rows;  // reused, owned by the tree
  int32_t Count = 0;
  int32_t LayingOut = 0;
  bool SpeedOnly = false;
  // (kind, row or nil, parameter index).
  std::function<void(int32_t kind, TSlmModProps* row, int32_t param)> OnChange;

 protected:
  ~TSlmModPropsList() override = default;

 private:
  TSlmModProps* AddRow(TObjectFilter* filter, int32_t level);
};

// The option cell whose value control is a new TSlmModPropsList; the list's creator passes it to
// its option line.
TOptionsProp* CreateModProp(TDrawFrame* frame);
// The modifier list of such a cell; nil for another cell.
TSlmModPropsList* ModPropList(TOptionsProp* cell);

}  // namespace slm
