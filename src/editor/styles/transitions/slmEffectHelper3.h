// The transition chooser of the slide and project options: TSLMEffectHelper lists the transitions
// of two working libraries, the global one (the program's store and the user's transitions) and
// the project's, in groups under a divider each, and shows the option rows of the focused
// transition in a property list under a preview area the owner fills.
//
// In single choice (the slide options) one transition is chosen: its rows are radio items and the
// project's pseudo-transitions are listed first. In multiple choice (the project options) every
// transition and group carries a check box of three states and the transitions marked local are
// left out. Nothing reaches the project until the owner applies the chooser's libraries.
//
// Events: code 18 after the focused transition changed, code 1 after an option was stored.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {

class TEffectProp;
class TFrameCheckBox;
class TFrameListBox;
class TFrameOptionsList;
class TFramePanel;
class TFrameRadioButton;
class TIniFile;
class TIniObject;
class TIniSection;
class TSLMEffectManager;
class TSLMProjEffectHelper;
class TSplitterPanel;
class TTreeItem;

// The code a row fires when the user toggled it.
constexpr int32_t kEffectRowToggled = 116;

// A row with a state: Space without modifiers sets 2 when the state was 0, else 0, and fires code
// 116 on the row.
class TFrameListItem_Eff : public TFrameListItem {
 public:
  TFrameListItem_Eff(TFrameList* list, int32_t index);
  void KeyEvent(TKeyboardData* key) override;
  // Neither fires an event.
  virtual void SetState(uint8_t state) { (void)state; }
  virtual uint8_t GetState() { return 0; }
  // An empty control of the design width at the start of the caption's children.
  void AddCaptionSpacer(int32_t designWidth);

 protected:
  ~TFrameListItem_Eff() override = default;
};

// A row with a themed check box (0 unchecked, 1 grayed, 2 checked) in its caption: the box's
// change to another state fires code 116; a click on the box focuses the row.
class TFrameListItem_Check : public TFrameListItem_Eff {
 public:
  TFrameListItem_Check(TFrameList* list, int32_t index, int32_t spacerWidth);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void SetState(uint8_t state) override;
  uint8_t GetState() override;

  TFrameCheckBox* Box() const { return mBox; }

 protected:
  ~TFrameListItem_Check() override = default;

 private:
  TFrameCheckBox* mBox = nullptr;
  uint8_t mLast = 0;
};

// A row with a themed radio button in its caption: state 1 checked, 0 not; a click on the button
// focuses the row.
class TFrameListItem_Radio : public TFrameListItem_Eff {
 public:
  TFrameListItem_Radio(TFrameList* list, int32_t index);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void SetState(uint8_t state) override;
  uint8_t GetState() override;

  TFrameRadioButton* Radio() const { return mRadio; }

 protected:
  ~TFrameListItem_Radio() override = default;

 private:
  TFrameRadioButton* mRadio = nullptr;
};

// The divider of a library: a blue caption with half a margin above and below and a thin line
// from the end of the text to the right edge; never selectable.
class TFrameListItem_EffDiv : public TFrameListItem {
 public:
  TFrameListItem_EffDiv(TFrameList* list, int32_t index, const std::u16string& caption);
  void Paint(TDrawSurface* surface) override;
  void GetMargins(TMargins& margins) override;
  void SetSelectable(bool) override {}
  void SetSelected(bool) override {}
  bool IsSelectable() override { return false; }

 protected:
  ~TFrameListItem_EffDiv() override = default;
};

class TSLMEffectHelper : public TFrameControl {
 public:
  // On a new frame of the host: the list, the splitters, the preview panel and the property list,
  // two empty libraries (the project's without pseudo-transitions).
  TSLMEffectHelper(TFrameControl* host, int32_t versionLimit, int32_t showWidth, int32_t showHeight,
                   bool singleChoice);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  // The chooser's own code 18 tells of the focused transition, not of its children's focus.
  void FocusedChildChanged() override {}

  // Empties the list and the property list and starts both libraries afresh; Marks stay.
  void ResetLibraries();
  // Merges the source's definitions: a name already known takes over the source's definition;
  // another becomes a new transition of the project's library (intoProject) or of the global one,
  // marked as the user's with markAsUser. True when any was new.
  bool AddEffects(TSLMEffectManager* source, bool intoProject, bool markAsUser);
  // Rebuilds every row, keeping the focused transition where it still is.
  void ReloadList();
  // The global library first, then the project's; nil for an empty name.
  TEffectProp* FindEffect(const std::u16string& name);
  // With fill and OnFindEffect, each variant without a section gets a copy of the same variant of
  // OnFindEffect's transition, else the default variant content.
  TEffectProp* FindEffectWithVariants(const std::u16string& name, bool fill);
  // The focused row's transition; nil for none, a group or a divider.
  TEffectProp* FocusedEffect();
  bool DeleteEffect(const std::u16string& name);
  // Focuses the row of the name; else the first transition with a checked variant; else
  // "default" (single choice, false) or the first transition (multiple choice).
  bool SelectEffect(const std::u16string& name);
  void MarkEffect(const std::u16string& name, bool flag);
  bool IsSingleChoice() const { return SingleChoice; }
  bool IsUpdating() const { return UpdateCount > 0; }
  void BeginUpdate() { ++UpdateCount; }
  void EndUpdate() { UpdateCount = UpdateCount > 0 ? UpdateCount - 1 : 0; }
  // (x of the effect splitter, y of the preview splitter).
  TPoint GetSplitters() const;
  void SetSplitters(int32_t x, int32_t y);
  // Single choice: the slide's option values go into the chooser's transition of that name; 0 in
  // multiple choice or for nil.
  int32_t AdoptSlideSettings(TEffectProp* slideEffect);
  // The rows of the transition's family; nil does nothing.
  void ShowOptions(TEffectProp* effect);
  // Every named row's value into the transition; "time" also into both libraries' default time.
  void StoreOptions(TEffectProp* effect);

  // The language text under the key form of the key in "Effects", "Objects" or "Common".
  std::u16string TranslateText(const std::u16string& key, const std::u16string& def) const;
  // The text's language text in "Effects", else the text.
  std::u16string TranslateEffectText(const std::u16string& text) const;
  // The row's tree node (groups are top-level nodes); nil for dividers.
  static TTreeItem* RowNode(TFrameListItem* row);
  // The state a group row would show for its transition rows: all 0 gives 0, all 2 gives 2, else 1.
  static uint8_t CombinedState(TTreeItem* group);

  bool SingleChoice = false;
  TFrameListBox* EffectList = nullptr;
  TFramePanel* RightPanel = nullptr;
  TFramePanel* ViewerPanel = nullptr;
  TFrameOptionsList* PropertyList = nullptr;
  TSplitterPanel* EffectSplitter = nullptr;
  TSplitterPanel* ViewerSplitter = nullptr;
  TRef<TIniFile> GlobalDocument;
  TRef<TIniFile> LocalDocument;
  // "1" under a transition's name marks it as the user's: listed in the user groups.
  TRef<TIniSection> Marks;
  TRef<TSLMEffectManager> GlobalEffects;
  TRef<TSLMEffectManager> LocalEffects;
  int32_t ShowWidth = 0;
  int32_t ShowHeight = 0;
  int32_t UpdateCount = 0;
  // The objects "global" and "local" hold "1" under each collapsed group's name.
  TRef<TIniSection> GroupStates;
  std::function<TEffectProp*(const std::u16string& name)> OnFindEffect;
  TSLMProjEffectHelper* Owner = nullptr;
  std::function<void(TFrameControl* row, int32_t x, int32_t y)> OnContextMenu;
  bool Modified = false;
  // The largest duration the options offer, in ms.
  int32_t MaxTime = 2147483647;
  // Transitions of a higher "minorversion" are not listed.
  int32_t VersionLimit = 33;

 protected:
  ~TSLMEffectHelper() override = default;

 private:
  void MakeManagers();
  void ClearRows();
  void BuildGroupRows(TSLMEffectManager* manager, TIniObject* states);
  TFrameListItem* AddGroupRow(TTreeItem*& node, const std::u16string& name, TIniObject* states, bool listenMouse);
  bool AddTransitionRow(TTreeItem* group, const std::u16string& name, const std::u16string& caption);
  void BindExpandState(TTreeItem* node, TIniObject* states);
  void UpdateGroupState(TFrameListItem* row);
  void UpdateGroupStates();
  void ApplyRowState(TFrameListItem* row);
  void SelectionChanged();
  void RowMouse(TFrameListItem* row, TMouseData* mouse);
  void OptionChanged(TFrameControl* control);
  bool FocusRow(TFrameListItem* row);
  TFrameListItem* FindRow(const std::u16string& name);
  TFrameListItem* RowOfNode(TTreeItem* node) const;
  void LayoutRightPanel();
  TIniObject* StatesObject(const std::u16string& name);

  std::vector<TRef<TTreeItem>> mGroups;
  bool mLayingOut = false;
};

}  // namespace slm
