// The objects editor's commands: the table of ids with their language keys, the menus built from
// it, the enabling and tick rules and what each command does.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/tree/kvSlmSlideViewIni.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
#include "editor/objecteditor/data/kvSlmObjectPropsExt.h"
#include "editor/objecteditor/dialogs/FileInfoFrame.h"
#include "editor/objecteditor/dialogs/kvAddMaskComponent.h"
#include "editor/objecteditor/dialogs/kvEditorGridComponent.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/keytimeline/kvSlmSlideTimeline.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/objecteditor/video/SlmChromakeyFrame.h"
#include "editor/objecteditor/video/SlmVideoTimesFrame.h"
#include "editor/objecteditor/video/kvSlmVideoTrackHelper.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvUTF8.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/kvForms.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {

namespace {

// One row ties a command id to language keys, not to finished text. A key is either "section:key"
// or a bare name, which SplitCommandKey places in the "Objects" section.
struct TCommandKeys {
  int32_t Command;
  const char16_t* Label;  // empty: the command has no text
  const char16_t* Hint;   // nil: the label key
};

// GetCommandKey scans this table from the top and stops at the first row with the id, so a second
// row for the same command would never be reached. The ids 150 to 156 are written as numbers and
// have no case of their own in GetCommandState or RunCommand; both pass them on to the timeline
// through their default branch.
const TCommandKeys kCommandKeys[] = {
    {kCmdAddImage, u"LabelAddImage", u"HintAddImage"},
    {kCmdAddButton, u"LabelAddButton", u"HintAddButton"},
    {kCmdAddBox, u"LabelAddBox", u"HintAddBox"},
    {kCmdAddText, u"LabelAddText", u"HintAddText"},
    {kCmdAddFrame, u"LabelAddFrame", u"HintAddFrame"},
    {kCmdAddVideo, u"LabelAddVideo", u"HintAddVideo"},
    {kCmdAddMask, u"LabelAddMask", u"HintAddMask"},
    {kCmdAddMaskImage, u"AddMask_Image", nullptr},
    {kCmdAddMaskShape, u"AddMask_Shape", nullptr},
    {kCmdAddStencilShape, u"", nullptr},
    {kCmdAddSplitter, u"AddSplitter", nullptr},
    {kCmdOrderFront, u"M_LabelOrderFront", nullptr},
    {kCmdOrderBack, u"M_LabelOrderBack", nullptr},
    {kCmdOrderFrontOne, u"M_LabelOrderFrontOne", nullptr},
    {kCmdOrderBackOne, u"M_LabelOrderBackOne", nullptr},
    {kCmdAddMenu, u"Label_Add", nullptr},
    {kCmdToCentre, u"M_LabelToCenter", nullptr},
    {kCmdCoverScreen, u"M_BtnCoverScreen", nullptr},
    {kCmdOrderMenu, u"M_LabelOrder", nullptr},
    {kCmdEditorGrid, u"LabelShowGrid", u"Button_Grid"},
    {kCmdEditorGridOptions, u"", nullptr},
    {kCmdFileInfo, u"FileInfo:FormCaption", nullptr},
    {kCmdEditFile, u"Main menu:Popup_EditFile", nullptr},
    {kCmdVideoTimes, u"", nullptr},
    {kCmdChromaKey, u"", nullptr},
    {kCmdVideoClips, u"", nullptr},
    {kCmdTextComment, u"M_Obj_TextCommentName", nullptr},
    {kCmdCut, u"Button_Cut", nullptr},
    {kCmdCopy, u"Button_Copy", nullptr},
    {kCmdPaste, u"Button_Paste", nullptr},
    {kCmdDelete, u"Button_Remove", nullptr},
    {kCmdEditorClose, u"Common:BtnClose", nullptr},
    {150, u"M_LabelAddPoint", nullptr},
    {151, u"M_LabelDeletePoint", nullptr},
    {152, u"M_LabelClonePoint", nullptr},
    {153, u"M_LabelShiftKeyframes", nullptr},
    {154, u"M_LabelPrevKF", nullptr},
    {155, u"M_LabelNextKF", nullptr},
    {156, u"M_LabelSelectVLine", nullptr},
    {kCmdPrevSlide, u"", nullptr},
    {kCmdNextSlide, u"", nullptr},
    {kCmdPlayPause, u"M_LabelPlayPause", nullptr},
    {kCmdEditorStop, u"M_BtnStop", nullptr},
    {kCmdGoToStart, u"", nullptr},
    {kCmdGoToEnd, u"", nullptr},
    {kCmdPlayStop, u"M_LabelPlayStop", nullptr},
    {kCmdUndo, u"Button_Undo", nullptr},
    {kCmdRedo, u"Button_Redo", nullptr},
    {kCmdUndoAll, u"Main menu:Edit_UndoAllChanges", nullptr},
    {kCmdRedoAll, u"Main menu:Edit_RedoAllChanges", nullptr},
    {kCmdIgnoreNonSelected, u"LabelIgnoreNotSelected", nullptr},
    {kCmdSafeZone, u"Label_SafeZone", nullptr},
    {kCmdHideSelection, u"LabelHideSelection", nullptr},
    {kCmdGlobalKeyFrameTime, u"OptGlobalKFTime", nullptr},
};

// What the language lookup answers for a key it lacks.
constexpr char16_t kNoLang[] = u"?nolang?";
// Default section for keys without a colon; the menu builders below also use it for their direct
// lookups.
constexpr char16_t kObjectsSection[] = u"Objects";
// The keyframe mark sizes of the tools menu, in percent.
constexpr int32_t kMarkSizes[] = {100, 125, 150, 175, 200, 250, 300};
// The files the file information shows as videos.
constexpr char16_t kFileInfoVideoExtensions[] =
    u"avi mpg mpeg mpe mp2 mov mp4 mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v m2t f4v";
constexpr int32_t kDefaultScreenWidth = 1024;
constexpr int32_t kDefaultScreenHeight = 768;

// std::to_string yields only ASCII digits and a minus sign, so copying it character by character
// into UTF-16 loses nothing.
std::u16string DecimalOf(int64_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// Used for hints, where the accelerator marks of menu captions have no place: "&Copy" becomes
// "Copy". Every ampersand goes, doubled ones included.
std::u16string StripAmpersands(std::u16string text) {
  text.erase(std::remove(text.begin(), text.end(), u'&'), text.end());
  return text;
}

// Splits "section:key" at the first colon; a key without one lies in "Objects".
void SplitCommandKey(const std::u16string& key, std::u16string& section, std::u16string& name) {
  // "FileInfo:FormCaption" gives section "FileInfo" and name "FormCaption"; "LabelAddImage" gives
  // "Objects" and the whole key as the name.
  const size_t colon = key.find(u':');
  if (colon == std::u16string::npos) {
    section = kObjectsSection;
    name = key;
  } else {
    section = key.substr(0, colon);
    name = key.substr(colon + 1);
  }
}

// Adds a command item captioned by its label key (or the key given) with its shortcut text.
void AddCommandItem(TMenuDesc* menu, int32_t command, const char16_t* shortcut = nullptr,
                    const std::u16string& captionKey = {}) {
  // The caption stored here is a language key, so a menu filled by this function must pass through
  // TranslateCommandMenu before it is shown. A key passed in replaces the label key, which lets
  // one command appear under two captions.
  menu->AddCommand(captionKey.empty() ? GetCommandKey(command, kCommandLabel) : captionKey, command, true);
  if (shortcut == nullptr) return;
  TShortCut parsed;
  // The shortcut goes to the item at Count() - 1, the one just added, so it has to be set before
  // anything else joins the menu. Shortcut text that does not parse leaves the item in place
  // without a shortcut.
  if (ParseShortCutText(shortcut, parsed)) menu->SetShortcut(parsed.KeyCode, parsed.Modifiers, menu->Count() - 1);
}

// Depth first, a parent before its children and siblings in list order; GetTimelineObjects returns
// its rows in this order. The visitor cannot end the walk early, so a search has to ignore later
// matches itself, as StateWithGuid does.
void WalkStates(TSlmObjectProps* state, const std::function<void(TSlmObjectProps*)>& visit) {
  if (state == nullptr) return;
  visit(state);
  for (TSlmObjectProps* child : state->Children.Items()) WalkStates(child, visit);
}

// Lets callers find an object again after a commit by its stored GUID instead of holding a state
// pointer across it. An empty GUID is refused at once, because a node without the key reads as
// empty and would otherwise match. With duplicates the first in walk order wins.
TSlmObjectProps* StateWithGuid(TSlmObjectProps* root, const std::u16string& guid) {
  TSlmObjectProps* found = nullptr;
  if (guid.empty()) return nullptr;
  WalkStates(root, [&](TSlmObjectProps* state) {
    if (found == nullptr && state->Node != nullptr && state->Node->ReadString(u"GUID", u"") == guid) found = state;
  });
  return found;
}

// Looks at direct children only and returns the first match; GetInsertTarget uses it to get from a
// mask container to its content or stencil part.
TSlmObjectProps* ChildOfKind(TSlmObjectProps* state, uint8_t kind) {
  if (state == nullptr) return nullptr;
  for (TSlmObjectProps* child : state->Children.Items())
    if (child->Kind == kind) return child;
  return nullptr;
}

// Tells the two parts of a mask container from ordinary objects, so that a new splitter is not
// placed in front of one of them.
bool IsMaskPartState(const TSlmObjectProps* state) {
  return state->Kind == kKindMaskContent || state->Kind == kKindMaskStencil;
}

}  // namespace

// --- the command table ---------------------------------------------------------------------------

std::u16string GetCommandKey(int32_t command, int32_t kind) {
  // Negative ids carry a keyframe mark size in percent: -150 gives "150%". Sizes outside 100 to
  // 300, such as -50, give an empty string. The limits match the ends of kMarkSizes, so a wider
  // list there needs wider limits here.
  if (command < 0) {
    const int32_t percent = -command;
    return percent >= 100 && percent <= 300 ? DecimalOf(percent) + u"%" : std::u16string();
  }
  for (const TCommandKeys& keys : kCommandKeys) {
    if (keys.Command != command) continue;
    // Only a row with its own hint key answers here; for the others a hint request falls through
    // to the label key.
    if (kind == kCommandHint && keys.Hint != nullptr) return keys.Hint;
    // In the object menu the add-mask command is both the item that opens the mask submenu and an
    // entry inside it. This caption kind gives the inner entry its own key, so the two do not read
    // the same.
    if (kind == kCommandMenuCaption && command == kCmdAddMask) return u"AddMask_Empty";
    return keys.Label;
  }
  // An id without a row comes back as visible text, 999 as "cmd: 999", and zero as an empty
  // string. GetCommandText recognises the exact prefix "cmd: " and skips the language lookup, so
  // both places must keep the same spelling.
  return command > 0 ? u"cmd: " + DecimalOf(command) : std::u16string();
}

std::u16string GetCommandText(int32_t command, int32_t kind, bool removeAmpersands) {
  const std::u16string key = GetCommandKey(command, kind);
  if (key.empty()) return {};
  // A key standing for a command without text is its own text.
  if (key.compare(0, 5, u"cmd: ") == 0) return key;
  std::u16string section, name;
  SplitCommandKey(key, section, name);
  // kNoLang is passed as the default and compared with the answer, which is how a missing key is
  // told from a translated one. A missing "LabelAddImage" is then shown as "!LabelAddImage", so
  // the gap is visible on screen.
  std::u16string text = GetLangText(section, name, kNoLang);
  if (text == kNoLang) return u"!" + key;
  return removeAmpersands ? StripAmpersands(text) : text;
}

// Replaces captions in place and expects them to be language keys still, as AddCommandItem leaves
// them. It should run once for a menu: on a second pass the translated texts would be looked up as
// if they were keys. The tools and add-mask menus are built with finished text and do not go
// through it.
void TranslateCommandMenu(TMenuDesc* menu) {
  if (menu == nullptr) return;
  TranslateMenuDesc(menu, true, 0, menu->Count() - 1, [](const std::u16string& caption) {
    std::u16string section, name, text;
    SplitCommandKey(caption, section, name);
    GetLocalTextMarked(section, name, text);
    return text;
  });
}

TMenuDesc* BuildShortcutsMenu() {
  struct TEntry {
    int32_t Command;
    const char16_t* Shortcut;
  };
  // An item holds one shortcut, so a command reachable by two keys has two rows: kCmdPlayPause is
  // listed with SPACE and with "#179". Shift+Delete, Ctrl+Insert and Shift+Insert are second ways
  // to cut, copy and paste, for which the object menu carries Ctrl+X, Ctrl+C and Ctrl+V.
  static const TEntry kEntries[] = {
      {kCmdPlayStop, u"Ctrl+P"},   {kCmdPlayPause, u"SPACE"},  {kCmdPlayPause, u"#179"},    {kCmdEditorStop, u"ESC"},
      {kCmdEditorStop, u"#178"},   {kCmdGoToStart, u"Home"},   {kCmdGoToEnd, u"End"},       {kCmdPrevSlide, u"F11"},
      {kCmdPrevSlide, u"#177"},    {kCmdNextSlide, u"F12"},    {kCmdNextSlide, u"#176"},    {kCmdCut, u"Shift+Delete"},
      {kCmdCopy, u"Ctrl+Insert"},  {kCmdPaste, u"Shift+Insert"}, {150, u"Ins"},            {151, u"Ctrl+Del"},
      {152, u"Alt+Ins"},           {153, u"Ctrl+E"},           {154, u"Ctrl+Left"},         {155, u"Ctrl+Right"},
      {kCmdUndo, u"Ctrl+Z"},       {kCmdRedo, u"Ctrl+Y"},      {kCmdEditorGrid, u"Ctrl+G"}, {kCmdIgnoreNonSelected, u"Alt+I"},
      {kCmdGlobalKeyFrameTime, u"Alt+G"}};
  TMenuDesc* menu = New<TMenuDesc>(u"shortcuts");
  for (const TEntry& entry : kEntries) AddCommandItem(menu, entry.Command, entry.Shortcut);
  return menu;
}

// Builds the context menu with language keys as captions and without enabled or tick states;
// ShowTreeMenu translates it and then fills in the states. Each submenu is hung on the item at
// Count() - 1, so SetSubMenu must directly follow the item that opens it.
TMenuDesc* BuildObjectMenu(bool withComment) {
  TMenuDesc* menu = New<TMenuDesc>(u"slideview");
  TMenuDesc* add = New<TMenuDesc>(u"add");
  AddCommandItem(add, kCmdAddImage, u"Ctrl+1");
  AddCommandItem(add, kCmdAddButton, u"Ctrl+2");
  AddCommandItem(add, kCmdAddBox, u"Ctrl+3");
  AddCommandItem(add, kCmdAddText, u"Ctrl+4");
  AddCommandItem(add, kCmdAddFrame, u"Ctrl+5");
  AddCommandItem(add, kCmdAddVideo, u"Ctrl+7");
  TMenuDesc* mask = New<TMenuDesc>(u"addmask");
  AddCommandItem(mask, kCmdAddMaskShape);
  AddCommandItem(mask, kCmdAddMaskImage);
  AddCommandItem(mask, kCmdAddMask, u"Ctrl+6", GetCommandKey(kCmdAddMask, kCommandMenuCaption));
  // This second use of kCmdAddMask only opens the submenu. UpdateMenuState does not ask for the
  // command's state here but enables the item if at least one entry of the submenu is enabled.
  AddCommandItem(add, kCmdAddMask);
  add->SetSubMenu(mask, add->Count() - 1);
  add->AddSeparator();
  AddCommandItem(add, kCmdAddSplitter);
  AddCommandItem(menu, kCmdAddMenu);
  menu->SetSubMenu(add, menu->Count() - 1);
  menu->AddSeparator();
  AddCommandItem(menu, kCmdToCentre);
  AddCommandItem(menu, kCmdCoverScreen, u"Alt+S");
  TMenuDesc* order = New<TMenuDesc>(u"order");
  AddCommandItem(order, kCmdOrderFront, u"Shift+Ctrl+PgUp");
  AddCommandItem(order, kCmdOrderBack, u"Shift+Ctrl+PgDn");
  order->AddSeparator();
  AddCommandItem(order, kCmdOrderFrontOne, u"Ctrl+PgUp");
  AddCommandItem(order, kCmdOrderBackOne, u"Ctrl+PgDn");
  AddCommandItem(menu, kCmdOrderMenu);
  menu->SetSubMenu(order, menu->Count() - 1);
  menu->AddSeparator();
  // The comment item brings its own separator, so leaving it out does not put two separators next
  // to each other.
  if (withComment) {
    AddCommandItem(menu, kCmdTextComment);
    menu->AddSeparator();
  }
  AddCommandItem(menu, kCmdCut, u"Ctrl+X");
  AddCommandItem(menu, kCmdCopy, u"Ctrl+C");
  AddCommandItem(menu, kCmdPaste, u"Ctrl+V");
  AddCommandItem(menu, kCmdDelete, u"Del");
  menu->AddSeparator();
  AddCommandItem(menu, kCmdEditFile, u"Ctrl+W");
  AddCommandItem(menu, kCmdFileInfo, u"Ctrl+I");
  return menu;
}

TMenuDesc* BuildToolsMenu() {
  TMenuDesc* menu = New<TMenuDesc>(u"tools");
  // Unlike the object menu, this one stores finished texts. The fallback begins with an
  // exclamation mark, so a missing translation shows in the menu.
  menu->AddCommand(GetLangText(u"Main menu", u"Edit_UndoAllChanges", u"!Undo all changes"), kCmdUndoAll, true);
  menu->AddCommand(GetLangText(u"Main menu", u"Edit_RedoAllChanges", u"!Redo all changes"), kCmdRedoAll, true);
  menu->AddSeparator();
  // Ampersands are kept in the text, since in a menu caption they mark the accelerator key. As in
  // AddCommandItem, the shortcut must be set while the new item is still the last one.
  const auto add = [menu](int32_t command, const char16_t* shortcut) {
    menu->AddCommand(GetCommandText(command, kCommandLabel, false), command, true);
    TShortCut parsed;
    if (shortcut && ParseShortCutText(shortcut, parsed))
      menu->SetShortcut(parsed.KeyCode, parsed.Modifiers, menu->Count() - 1);
  };
  add(kCmdEditorGrid, u"Ctrl+G");
  menu->AddSeparator();
  add(kCmdIgnoreNonSelected, u"Alt+I");
  add(kCmdHideSelection, nullptr);
  add(kCmdSafeZone, nullptr);
  add(kCmdGlobalKeyFrameTime, u"Alt+G");
  menu->AddItem(GetLangText(kObjectsSection, u"Mnu_KF_Size", u"Key frame size"), "", true);
  TMenuDesc* sizes = New<TMenuDesc>(u"kfsize");
  // The size itself becomes the command, negated: 150 is stored as -150. ToolsMenuCommand and
  // UpdateMenuState tell sizes from ordinary commands by the sign, and no table row is needed for
  // each size.
  for (const int32_t percent : kMarkSizes) sizes->AddCommand(DecimalOf(percent) + u"%", -percent, true);
  menu->SetSubMenu(sizes, menu->Count() - 1);
  return menu;
}

// Captions are looked up here, so ShowAddMaskMenu only has to set the item states before showing
// the menu.
TMenuDesc* BuildAddMaskMenu() {
  TMenuDesc* menu = New<TMenuDesc>(u"addmask");
  menu->AddCommand(GetLangText(kObjectsSection, u"AddMask_Shape", u"!Add Mask Shape"), kCmdAddMaskShape, true);
  menu->AddCommand(GetLangText(kObjectsSection, u"AddMask_Image", u"!Add Mask Image"), kCmdAddMaskImage, true);
  menu->AddCommand(GetLangText(kObjectsSection, u"AddMask_Empty", u"!Add Empty Mask"), kCmdAddMask, true);
  return menu;
}

TMenuDesc* BuildScaleMenu() {
  TMenuDesc* menu = MenuDescFromText(u"scale", u"M_LabelAuto|*,500%,200%,150%,100%,75%,50%,25%,10%");
  // Only the first entry is a word that needs translating; the percentages read the same in each
  // language. The count is checked because the items come from parsed text.
  if (menu->Count() > 0) menu->Item(0).Caption = GetLangText(kObjectsSection, u"M_LabelAuto", u"?Auto");
  return menu;
}

TMenuDesc* BuildMeasureMenu(TEventHandler* handler, int32_t currentUnit, const std::u16string& menuName, bool translate) {
  struct TUnit {
    const char16_t* Key;
    const char16_t* Default;
  };
  static const TUnit kUnits[] = {{u"MeasurePercentage", u"Percentage (%)"},
                                 {u"MeasurePixels", u"Pixels (px)"},
                                 {u"MeasurePoints", u"Points of the source picture (pt)"}};
  TMenuDesc* menu = New<TMenuDesc>(menuName);
  for (int32_t i = 0; i < 3; ++i) {
    // The command id is the index of the unit: 0 for percentage, 1 for pixels, 2 for points.
    // Without translation the bare key stays as the caption, for the caller to translate.
    menu->AddCommand(translate ? GetLangText(u"objects", kUnits[i].Key, kUnits[i].Default) : kUnits[i].Key, i, true);
    // The menu starts empty and gets one item per pass, so i is the item's position as well as its
    // command. A currentUnit outside 0 to 2 leaves no unit ticked.
    if (i == currentUnit) menu->SetItemChecked(kMenuCheckedRadio, i);
  }
  if (handler) menu->AddHandler(handler, true, kMenuChosen);
  return menu;
}

// --- the panes' timeline, as far as the commands need it --------------------------------------------

std::vector<TSlmObjectProps*> TObjectEditorPanes::GetTimelineObjects() {
  // Gathered anew from the selection flags at each call, so nothing has to be kept in step when
  // the selection changes. The slide root is left out because it has no parent, and without a
  // slide the list is empty.
  std::vector<TSlmObjectProps*> rows;
  WalkStates(Editor->GetSlideRoot(), [&](TSlmObjectProps* state) {
    if (state->Parent != nullptr && state->IsSelected()) rows.push_back(state);
  });
  return rows;
}

// The result says whether the selected objects share one known mode; only then is cover written.
// One object without the key, or one "Cover" beside one "PlaceInto", gives false. The menu then
// shows no tick, and choosing the command sets "Cover" on all of them.
bool TObjectEditorPanes::GetFitMode(bool& cover) {
  const std::vector<TSlmObjectProps*> rows = GetTimelineObjects();
  if (rows.empty()) return false;
  std::u16string mode;
  for (TSlmObjectProps* state : rows) {
    TIniItem* item = state->Node ? state->Node->FindKey(u"FitMode") : nullptr;
    if (item == nullptr) return false;
    if (state == rows.front()) mode = item->GetValue();
    else if (item->GetValue() != mode) return false;
  }
  if (mode != u"Cover" && mode != u"PlaceInto") return false;
  cover = mode == u"Cover";
  return true;
}

// Writes the mode to each selected object that has a node, including those that had no FitMode key
// before. The single commit after the loop covers the whole selection.
void TObjectEditorPanes::SetFitMode(bool cover) {
  for (TSlmObjectProps* state : GetTimelineObjects())
    if (state->Node) state->Node->WriteString(u"FitMode", cover ? u"Cover" : u"PlaceInto");
  if (Editor->Source) Editor->Source->Commit(0);
}

// Applies to the focused object only, not to the whole selection, and only if it is a text. On
// false the flag is left as the caller set it, so callers give it a value first.
bool TObjectEditorPanes::GetIsComment(bool& flag) {
  TSlmObjectProps* state = GetFocusedObject();
  if (state == nullptr || state->Kind != kKindText || state->Node == nullptr) return false;
  flag = state->Node->ReadBool(u"IsComment", false);
  return true;
}

// False means nothing was written: no focused object, not a text, or no node. RunCommand returns
// this answer as its own result.
bool TObjectEditorPanes::SetIsComment(bool flag) {
  TSlmObjectProps* state = GetFocusedObject();
  if (state == nullptr || state->Kind != kKindText || state->Node == nullptr) return false;
  state->Node->WriteString(u"IsComment", flag ? u"1" : u"0");
  if (Editor->Source) Editor->Source->Commit(0);
  return true;
}

bool TObjectEditorPanes::IsTimelineTextFocused() {
  TSlmObjectProps* focused = GetFocusedObject();
  return focused != nullptr && focused->Kind == kKindText;
}

// Called after a new text object has been selected. It opens the first tab of the property list,
// then focuses the memo and selects its content, so that typing replaces the initial text. A
// control that is not a TFrameMemo only gets the focus.
void TObjectEditorPanes::EditNewText() {
  auto* list = dynamic_cast<TSlmObjectPropList*>(PropList);
  if (list == nullptr) return;
  list->SetTab(0);
  TFrameControl* memo = PropControl(list->Memo);
  if (memo == nullptr) return;
  memo->SetFocus();
  if (auto* text = dynamic_cast<TFrameMemo*>(memo)) text->SelectAll();
}

// Without a timeline there is nothing to stop, so the slide simply goes back to time 0 and the
// answer is false.
bool TObjectEditorPanes::StopPlaying() {
  if (SlideTimeline) return SlideTimeline->Stop();
  Editor->MoveToTime(0);
  return false;
}

// Returns true only if the size really changed; ToolsMenuCommand redraws the view on that answer
// alone. The value is not limited here, the menu offers 100 to 300.
bool TObjectEditorPanes::SetMarkScale(int32_t percent) {
  if (percent == mMarkScale) return false;
  mMarkScale = percent;
  if (SlideTimeline) SlideTimeline->SetMarkScale(percent);
  return true;
}

// --- state ---------------------------------------------------------------------------------------

TIniObject* TSlmObjectEditor::GetInsertTarget(int32_t command) {
  // Finds the node that will hold a new object, in steps whose order matters: a text gives way to
  // its parent, a mask container to one of its parts, and no selection to the slide itself. Null
  // means the command has no place to insert. GetCommandState uses that to disable the mask
  // commands and AddObjects uses it to stop.
  TSlmObjectProps* target = GetSelectedObject();
  if (target != nullptr && target->Kind == kKindText) {
    target = target->Parent;
    if (target == nullptr || target->Kind == kKindText) return nullptr;
  }
  // New objects go into a part of the mask and not into the container itself: a stencil shape into
  // the stencil, everything else into the content. A container lacking that part offers no target.
  if (target != nullptr && target->Kind == kKindViewport) {
    target = ChildOfKind(target, command == kCmdAddStencilShape ? kKindMaskStencil : kKindMaskContent);
    if (target == nullptr) return nullptr;
  }
  if (target == nullptr) target = GetSlideRoot();
  if (target == nullptr) return nullptr;
  // The comparison covers all ids from kCmdAddMask to kCmdAddMaskShape, so a new id placed between
  // them would come under the nesting limit too.
  if (command >= kCmdAddMask && command <= kCmdAddMaskShape) {
    // Masks nest at most two deep.
    int32_t masks = 0;
    for (TSlmObjectProps* s = target; s != nullptr; s = s->Parent)
      if (s->Kind == kKindViewport) ++masks;
    // The count covers the target and all its ancestors. Inside one mask it is 1 and a second mask
    // may be added; inside that second one it is 2 and the command is refused.
    if (masks > 1) return nullptr;
  }
  return target->Node;
}

// The one place that decides whether a command may run and how it is ticked. Menus and
// ExecuteCommand both ask it, so an item shown as disabled is refused by its shortcut as well. The
// check it returns describes the state before the command, and RunCommand uses it to choose the
// direction of some toggles.
bool TSlmObjectEditor::GetCommandState(int32_t command, uint8_t& check) {
  check = kMenuCheckNone;
  TSlmObjectProps* root = GetSlideRoot();
  TSlmObjectProps* focused = GetSelectedObject();
  std::u16string mediaFile;
  const auto hasMediaFile = [&] {
    return Source != nullptr && focused != nullptr && Source->GetMediaFileName(focused, mediaFile) && !mediaFile.empty();
  };
  switch (command) {
    case kCmdAddImage:
    case kCmdAddButton:
    case kCmdAddBox:
    case kCmdAddText:
    case kCmdAddFrame:
    case kCmdAddVideo:
      return Source != nullptr && root != nullptr;
    case kCmdAddMask:
    case kCmdAddMaskImage:
    case kCmdAddMaskShape:
      // The mask commands ask for the target itself, because the nesting limit can refuse them
      // even when a slide is open.
      return Source != nullptr && root != nullptr && GetInsertTarget(command) != nullptr;
    case kCmdAddStencilShape:
      return Source != nullptr && root != nullptr;
    case kCmdAddSplitter:
      // One splitter per slide, at the top level only.
      return Source != nullptr && root != nullptr && CanAddSplitter(root);
    case kCmdOrderFront:
    case kCmdOrderBack:
    case kCmdOrderFrontOne:
    case kCmdOrderBackOne:
      return Panes != nullptr && !Panes->GetTimelineObjects().empty();
    case kCmdToCentre:
      return Source != nullptr && Panes != nullptr && Panes->CanCentre();
    case kCmdCoverScreen: {
      if (Source == nullptr || Panes == nullptr || Panes->GetTimelineObjects().empty()) return false;
      bool cover = false;
      if (Panes->GetFitMode(cover) && cover) check = kMenuCheckMark;
      return true;
    }
    case kCmdEditorGrid:
      if (View && View->GridVisible) check = kMenuCheckMark;
      return true;
    case kCmdEditorGridOptions:
      return View != nullptr && View->GridVisible;
    case kCmdFileInfo:
      return hasMediaFile();
    case kCmdEditFile:
      // Also needs a handler, since the editing is done by whoever set OnEditFile.
      return OnEditFile != nullptr && hasMediaFile();
    case kCmdVideoTimes:
    case kCmdChromaKey:
    case kCmdVideoClips:
      return focused != nullptr && focused->Kind == kKindVideo;
    case kCmdTextComment: {
      if (Panes == nullptr || Panes->GetTimelineObjects().empty() || focused == nullptr || focused->Kind != kKindText)
        return false;
      bool flag = false;
      if (Panes->GetIsComment(flag) && flag) check = kMenuCheckMark;
      return true;
    }
    case kCmdCut:
    case kCmdCopy:
    case kCmdDelete:
      // With nothing outlined in the view the command is on and does nothing.
      return View == nullptr || View->OutlinedCount() == 0 || (root != nullptr && HasSelectedObjects(root));
    case kCmdPaste:
      return Source != nullptr && root != nullptr && ClipboardHasObjects();
    case kCmdEditorClose:
      return true;
    case kCmdPrevSlide:
      return Source != nullptr && Source->GetSlideIndex() > 0;
    case kCmdNextSlide:
      // Enabled on the last slide too, where it changes nothing.
      return Source != nullptr && Source->GetSlideIndex() < Source->GetSlideCount();
    case kCmdPlayPause:
    case kCmdEditorStop:
    case kCmdGoToStart:
    case kCmdGoToEnd:
    case kCmdPlayStop:
      // All transport commands need a slide with a length; kCmdGoToEnd moves to this same
      // FullDuration.
      return View != nullptr && View->GetSlide() != nullptr && View->Timing.FullDuration > 0;
    case kCmdUndo:
    case kCmdUndoAll:
      return Source != nullptr && Source->CanUndoRedo(false);
    case kCmdRedo:
    case kCmdRedoAll:
      return Source != nullptr && Source->CanUndoRedo(true);
    case kCmdIgnoreNonSelected:
      if (IgnoreNonSelected) check = kMenuCheckMark;
      return true;
    case kCmdSafeZone:
      if (SafeZone) check = kMenuCheckMark;
      return true;
    case kCmdHideSelection:
      if (HideSelectionOnDragging) check = kMenuCheckMark;
      return true;
    case kCmdGlobalKeyFrameTime:
      if (Panes && Panes->GetGlobalKeyFrameTime()) check = kMenuCheckMark;
      return true;
    default:
      // False asks the timeline only for the state; RunCommand makes the same call with true to
      // carry the command out.
      return Panes != nullptr && Panes->TimelineCommand(false, command);
  }
}

bool TSlmObjectEditor::ExecuteCommand(int32_t command) {
  // Esc ends a drag whatever else holds the stop command back.
  if (command == kCmdEditorStop && CancelDrag()) return true;
  uint8_t check = kMenuCheckNone;
  // The state is asked again at the moment of running, as shortcuts reach this point without a
  // menu having been updated. False tells the caller that the command was not carried out.
  if (!GetCommandState(command, check)) return false;
  return RunCommand(command, check);
}

// Keeps the timeline cursor and the view at the same time; setting only one of them would let the
// two drift apart. Either may be absent.
void TSlmObjectEditor::MoveToTime(double time) {
  if (Panes) Panes->SetTimelineTime(time);
  if (View) View->SetTime(time);
}

// Expects a command that GetCommandState has just allowed, together with its check value. True
// means the command was dealt with, even if it found nothing to do or the user cancelled a dialog.
bool TSlmObjectEditor::RunCommand(int32_t command, uint8_t check) {
  if (View == nullptr) return false;
  // The view repaints once, after the command.
  View->AdjustLock(1);
  // Releases the lock on each of the many returns in the switch below. Without it an early return
  // would leave the view locked.
  struct TUnlock {
    TSlideView3D* View;
    ~TUnlock() { View->Unlock(); }
  } unlock{View};
  TFormServices* services = GetControlFormServices(this);
  switch (command) {
    case kCmdAddImage:
    case kCmdAddButton:
    case kCmdAddBox:
    case kCmdAddText:
    case kCmdAddFrame:
    case kCmdAddVideo:
    case kCmdAddMask:
    case kCmdAddMaskImage:
    case kCmdAddMaskShape:
    case kCmdAddStencilShape:
    case kCmdAddSplitter:
      return AddObjects(command);
    case kCmdOrderFront:
    case kCmdOrderBack:
    case kCmdOrderFrontOne:
    case kCmdOrderBackOne: {
      TSlmObjectProps* root = GetSlideRoot();
      // Bringing to front means moving towards the end of the list. The commit follows only if an
      // object actually moved, so a vain attempt at the edge commits nothing.
      const bool towardEnd = command == kCmdOrderFront || command == kCmdOrderFrontOne;
      const bool oneStep = command == kCmdOrderFrontOne || command == kCmdOrderBackOne;
      if (Source && root && MoveSelectedObjects(root, towardEnd, oneStep)) Source->Commit(0);
      return true;
    }
    case kCmdCut:
    case kCmdCopy:
    case kCmdDelete: {
      TSlmObjectProps* root = GetSlideRoot();
      if (Source == nullptr || root == nullptr) return true;
      // Cut is copy followed by delete, in that order, since the objects must still exist when
      // they are copied. Copy leaves before the deletion, and a plain delete skips this block and
      // leaves the clipboard as it was.
      if (command != kCmdDelete) {
        Source->StoreScaleTimes(Source->GetSlideIndex());
        CopySelectedObjects(root);
        if (command == kCmdCopy) {
          UpdateToolbarState();
          return true;
        }
      }
      if (DeleteSelectedObjects(root)) Source->Commit(0);
      UpdateToolbarState();
      return true;
    }
    case kCmdPaste:
      return PasteClipboardObjects();
    case kCmdToCentre:
      if (Panes) Panes->CentreKeyFramesAtCursor();
      return true;
    case kCmdCoverScreen:
      // Toggles by the tick: a ticked item turns "Cover" into "PlaceInto", while an unticked one,
      // mixed selections included, sets "Cover".
      if (Panes && !Panes->GetTimelineObjects().empty()) Panes->SetFitMode(check != kMenuCheckMark);
      return true;
    case kCmdEditorGrid:
      View->SetGrid(View->Grid, !View->GridVisible);
      UpdateToolbarState();
      return true;
    case kCmdEditorGridOptions:
      if (GridButton == nullptr) return true;
      {
        // The view's locks are lifted while the dialog is open, so the view can repaint behind it.
        // The held count must be put back afterwards, because the guard at the top of this method
        // still releases the lock it took.
        const int32_t held = View->SuspendLocks();
        ShowGridOptions();
        View->AdjustLock(held);
      }
      return true;
    case kCmdFileInfo: {
      std::u16string file;
      TSlmObjectProps* focused = GetSelectedObject();
      if (Source == nullptr || focused == nullptr || !Source->GetMediaFileName(focused, file)) return true;
      uint8_t kind = 0;
      // The extension decides which kind of information is shown, pictures being tested first. A
      // file that is neither picture nor listed video opens no dialog.
      if (IsPictureFileName(file)) kind = kFileInfoPicture;
      else if (ExtIndexInList(file, kFileInfoVideoExtensions) >= 0) kind = kFileInfoVideo;
      else return true;
      const int32_t held = View->SuspendLocks();
      ShowFileInfo(file, kind, services);
      View->AdjustLock(held);
      return true;
    }
    case kCmdEditFile: {
      std::u16string file;
      TSlmObjectProps* focused = GetSelectedObject();
      if (OnEditFile && Source && focused && Source->GetMediaFileName(focused, file)) OnEditFile(file);
      return true;
    }
    case kCmdVideoTimes:
    case kCmdChromaKey:
      EditVideo(command);
      return true;
    case kCmdVideoClips:
      ShowVideoClipsMenu();
      return true;
    case kCmdTextComment:
      return Panes != nullptr && Panes->SetIsComment(check != kMenuCheckMark);
    case kCmdEditorClose:
      if (services) services->CloseForm(true);
      return true;
    case kCmdPrevSlide:
    case kCmdNextSlide:
      if (SlideSwitch) {
        // Changing the slide goes through the switch's own button, so the command and a mouse
        // click take the same path.
        TFrameSpeedButton* button = command == kCmdPrevSlide ? SlideSwitch->LeftButton() : SlideSwitch->RightButton();
        if (button) button->Click();
      }
      return true;
    case kCmdPlayPause:
      if (Panes) Panes->SetPlaying(!Panes->IsPlaying());
      return true;
    case kCmdEditorStop:
      // One press does one thing, and the order sets the priority: stop playback, cancel a drag in
      // the view, cancel a keyframe drag, let the timeline use the key. Only if none of these
      // applies does the slide return to time 0.
      if (Panes && Panes->IsPlaying()) {
        Panes->StopPlaying();
      } else if (!CancelDrag() && Panes && !Panes->CancelKeyFrameDrag() && !Panes->TimelineTakesStopKey()) {
        MoveToTime(0);
      }
      return true;
    case kCmdGoToStart:
      MoveToTime(0);
      return true;
    case kCmdGoToEnd:
      MoveToTime(View->Timing.FullDuration);
      return true;
    case kCmdPlayStop:
      if (Panes == nullptr) return true;
      // Differs from kCmdPlayPause in how playback ends: here through StopPlaying, there by
      // switching the playing state off.
      if (Panes->IsPlaying()) Panes->StopPlaying();
      else Panes->SetPlaying(true);
      return true;
    case kCmdUndo:
    case kCmdRedo:
    case kCmdUndoAll:
    case kCmdRedoAll:
      // The second argument asks for all steps and rests on the numeric order of the ids: both
      // "all" commands must lie at or above kCmdUndoAll, and the single-step ones below it.
      if (Source) Source->UndoRedo(command == kCmdRedo || command == kCmdRedoAll, command >= kCmdUndoAll);
      return true;
    case kCmdIgnoreNonSelected:
      IgnoreNonSelected = !IgnoreNonSelected;
      return true;
    case kCmdHideSelection:
      HideSelectionOnDragging = !HideSelectionOnDragging;
      return true;
    case kCmdSafeZone:
      SafeZone = !SafeZone;
      View->SetSafeFrame(SafeZone);
      return true;
    case kCmdGlobalKeyFrameTime:
      if (Panes) Panes->SetGlobalKeyFrameTime(!Panes->GetGlobalKeyFrameTime());
      View->Redraw(false);
      return true;
    default:
      return Panes != nullptr && Panes->TimelineCommand(true, command);
  }
}

bool TSlmObjectEditor::AddObjects(int32_t command) {
  // A splitter always goes to the slide itself, whatever is selected; the other commands take the
  // target that follows from the selection. The rest runs in fixed order: ask for files or a
  // shape, create the objects, commit once, then select the result.
  TIniObject* target = command == kCmdAddSplitter ? (GetSlideRoot() ? GetSlideRoot()->Node : nullptr)
                                                  : GetInsertTarget(command);
  if (Source == nullptr || target == nullptr) return false;
  TFormServices* services = GetControlFormServices(this);
  std::vector<std::u16string> files;
  if (command == kCmdAddImage || command == kCmdAddVideo || command == kCmdAddMaskImage) {
    const TDialogFilterKind kind = command == kCmdAddImage   ? kFilterPictures
                                   : command == kCmdAddVideo ? kFilterVideo
                                                             : kFilterAllSupported;
    const int32_t held = View->SuspendLocks();
    const bool chosen = RunOpenFileDialog(services, files, u"", BuildDialogFilter({kind, kFilterAllFiles}), true);
    View->AdjustLock(held);
    // Cancelling counts as handled: the method leaves before anything is created, so there is
    // nothing to commit.
    if (!chosen || files.empty()) return true;
  }
  // The shape of the add-mask dialog: a preset mask's key or a file.
  std::u16string shape;
  if (command == kCmdAddMaskShape || command == kCmdAddStencilShape) {
    const int32_t held = View->SuspendLocks();
    const bool chosen = ShowAddMaskDialog(services, shape, true);
    View->AdjustLock(held);
    if (!chosen || shape.empty()) return true;
  }
  // The dialog returns a single string for two cases, the key of a preset mask or a file name, and
  // the key test decides which object is made.
  const auto addShape = [&shape](TIniList* parent) {
    return IsPresetMaskKey(shape) ? NewPresetMaskObject(parent, shape) : NewMediaObject(parent, shape, 0);
  };
  int32_t width = 0;
  int32_t height = 0;
  bool full = true;
  if (!Source->GetScreenSize(width, height, full) || width <= 0 || height <= 0) {
    width = kDefaultScreenWidth;
    height = kDefaultScreenHeight;
  }
  TIniObject* made = nullptr;
  switch (command) {
    case kCmdAddImage:
    case kCmdAddVideo:
      // Each chosen file becomes an object of its own. made keeps the last one that succeeded, so
      // a failing file neither stops the loop nor loses the earlier results, and that last object
      // is the one selected afterwards.
      for (const std::u16string& file : files)
        if (TIniObject* object = command == kCmdAddImage ? NewImageObject(target, file) : NewVideoObject(target, file, 0))
          made = object;
      break;
    case kCmdAddButton: made = NewButtonObject(target, GetSlmProgram()->ButtonsFolder, ButtonStyle); break;
    case kCmdAddBox:
    case kCmdAddFrame: made = NewBoxObject(target, width, height, command == kCmdAddFrame); break;
    case kCmdAddText: made = NewTextObject(target); break;
    case kCmdAddMask:
    case kCmdAddMaskImage: {
      SLM_ASSERT(command != kCmdAddMask || files.empty(), "SlmLib2\\ObjectEditor\\kvSlmObjectEditor");
      // The first file goes to the container's constructor function, so the loop below starts at
      // index 1. With three files the container receives the first, and the second and third are
      // added to its stencil.
      made = NewMaskContainer(target, width, height, files.empty() ? std::u16string() : files.front());
      TIniObject* stencil = made ? made->FirstObject() : nullptr;
      while (stencil != nullptr && stencil->GetValue() != u"MaskStencil") stencil = made->NextObject(stencil);
      for (size_t i = 1; stencil != nullptr && i < files.size(); ++i) NewMediaObject(stencil, files[i], 0);
      break;
    }
    case kCmdAddMaskShape: {
      made = NewMaskContainer(target, width, height, std::u16string());
      TIniObject* stencil = made ? made->FirstObject() : nullptr;
      while (stencil != nullptr && stencil->GetValue() != u"MaskStencil") stencil = made->NextObject(stencil);
      // The container is made without a file here, and the chosen shape is then put into its
      // stencil part.
      if (stencil) addShape(stencil);
      break;
    }
    case kCmdAddStencilShape: made = addShape(target); break;
    case kCmdAddSplitter: {
      // Before the first selected object at the top level.
      TIniItem* before = nullptr;
      // Only direct children of the slide count, and mask parts are passed over. If none is
      // selected, before stays null.
      for (TSlmObjectProps* child : GetSlideRoot()->Children.Items())
        if (child->IsSelected() && !IsMaskPartState(child)) {
          before = child->Node;
          break;
        }
      made = NewSplitterObject(target, before);
      break;
    }
    default: SLM_ASSERT(false, "SlmLib2\\ObjectEditor\\kvSlmObjectEditor");
  }
  if (made == nullptr) return true;
  // The GUID is read before the commit because the new object is looked up by it afterwards, in
  // the tree that GetSlideRoot returns then.
  const std::u16string guid = made->ReadString(u"GUID", u"");
  Source->Commit(0);
  if (Panes) {
    if (TSlmObjectProps* state = StateWithGuid(GetSlideRoot(), guid)) Panes->SelectOnly(state);
    // Has to come after the selection, so that the property list is showing the new text when its
    // memo gets the focus.
    if (command == kCmdAddText) Panes->EditNewText();
  }
  return true;
}

bool TSlmObjectEditor::PasteClipboardObjects() {
  TSlmObjectProps* root = GetSlideRoot();
  if (Source == nullptr || root == nullptr) return false;
  Source->StoreScaleTimes(Source->GetSlideIndex());
  // A text gives way to its parent; a mask container stands for its first child.
  TSlmObjectProps* target = GetSelectedObject();
  while (target != nullptr && target->Kind == kKindText) target = target->Parent;
  // An empty container has no first child and remains the target itself.
  if (target != nullptr && target->Kind == kKindViewport && !target->Children.Items().empty())
    target = target->Children.Items().front();
  if (target == nullptr) target = root;
  std::u16string guid;
  if (!PasteObjects(target, guid)) return false;
  // The pasted object is recorded as the active one before the commit, so the commit includes it.
  // A paste that fails leaves earlier and changes neither this key nor the selection.
  if (root->Node) root->Node->WriteString(u"$activeobj", guid);
  Source->Commit(0);
  if (Panes)
    if (TSlmObjectProps* state = StateWithGuid(GetSlideRoot(), guid)) Panes->SelectOnly(state);
  return true;
}

// Opens the dialog at the lower left corner of the grid button. It does not test the button or the
// view itself; RunCommand has checked both before calling.
void TSlmObjectEditor::ShowGridOptions() {
  TPoint below;
  GridButton->ClientToScreen(0, GridButton->Height(), below);
  ShowGridDialog(GetControlFormServices(this), View, below.X, below.Y);
}

// --- menus ---------------------------------------------------------------------------------------

bool TSlmObjectEditor::ToolsMenuCommand(bool execute, int32_t command, uint8_t& check) {
  // Serves both the query and the execution of a tools menu item. Negative commands are mark sizes
  // and form a radio group: with a current size of 150, -150 is returned as checked and -200 as
  // unchecked. Without panes 100 counts as the current size.
  check = kMenuCheckNone;
  if (command < 0) {
    const int32_t percent = -command;
    const int32_t current = Panes ? Panes->GetMarkScale() : 100;
    check = percent == current ? kMenuCheckedRadio : kMenuCheckRadio;
    if (execute && Panes && Panes->SetMarkScale(percent) && View) View->Redraw(false);
    return true;
  }
  if (command == 0) return true;
  if (!GetCommandState(command, check)) return false;
  // A query ends here with true, for enabled. An execution returns the result of RunCommand, which
  // gets the tick read just above.
  return !execute || RunCommand(command, check);
}

void TSlmObjectEditor::UpdateMenuState(TMenuDesc* menu) {
  if (menu == nullptr) return;
  for (TMenuItemDesc& item : menu->Items) {
    if (item.SubMenu != nullptr) {
      // Submenus are updated first, since the parent item is enabled only if at least one entry
      // below it is. Separators do not count, so a submenu whose commands are all off turns its
      // parent off too.
      UpdateMenuState(item.SubMenu);
      bool any = false;
      for (const TMenuItemDesc& sub : item.SubMenu->Items) any = any || (sub.Caption != u"-" && !sub.Disabled);
      item.Disabled = !any;
      item.CheckKind = kMenuCheckNone;
      continue;
    }
    if (item.Caption == u"-") continue;
    uint8_t check = kMenuCheckNone;
    // Sizes must go to ToolsMenuCommand: GetCommandState has no case for negative ids and would
    // pass them to the timeline. The first argument, false, keeps this a pure query.
    const bool enabled = item.Command < 0 ? ToolsMenuCommand(false, item.Command, check) : GetCommandState(item.Command, check);
    item.Disabled = !enabled;
    item.CheckKind = check;
  }
}

void TSlmObjectEditor::PopupCommandMenu(TMenuDesc* menu, const TPoint& at) {
  if (menu == nullptr) return;
  // The editor registers itself as the handler before the menu opens, so the choice comes back to
  // it.
  menu->AddHandler(this, true, kMenuChosen);
  PopupMenuAt(GetControlFormServices(this), menu, at.X, at.Y, true);
}

void TSlmObjectEditor::EditVideo(int32_t command) {
  TSlmObjectProps* focused = GetSelectedObject();
  auto* project = dynamic_cast<TSlmProject*>(Project);
  if (focused == nullptr || focused->Node == nullptr || project == nullptr || Source == nullptr) return;
  // Names the node being edited while the dialog is open and is cleared once it closes, so it does
  // not outlast the dialog.
  EditedVideo = focused->Node;
  const int32_t held = View->SuspendLocks();
  // The view shows each change at once: the slide is built again from the document at its time.
  const auto refresh = [this] {
    // Passing the view's present LocalTime keeps the picture at the same moment after the rebuild.
    if (View && Source) View->ReloadSlide(Source->GetSlideCount(), SlideTimes, View->LocalTime);
  };
  TFormServices* services = GetControlFormServices(this);
  bool ok = false;
  if (command == kCmdVideoTimes)
    ok = ShowVideoTimesDialog(services, EditedVideo, project, CommandButton, [refresh](TVideoTimesComponent*) { refresh(); });
  else
    ok = ShowChromakeyDialog(services, EditedVideo, project, CommandButton, [refresh](TChromakeyComponent*) { refresh(); },
                             std::nearbyint(View->LocalTime));
  View->AdjustLock(held);
  EditedVideo = nullptr;
  // Changes made in the dialog are already in the document for the live preview. Accepting commits
  // them, and cancelling has to take them back, which is what Revert is for.
  if (ok) Source->Commit(0);
  else Source->Revert();
}

void TSlmObjectEditor::ShowVideoClipsMenu() {
  auto* project = dynamic_cast<TSlmProject*>(Project);
  if (project == nullptr) return;
  TMenuDesc* menu = BuildVideoClipsMenu(project);
  TPoint at;
  // The menu opens under the button that asked for it, or at the mouse cursor if there is none.
  if (CommandButton != nullptr) CommandButton->ClientToScreen(0, CommandButton->Height(), at);
  else GetCursorPosition(at);
  PopupCommandMenu(menu, at);
}

// The clips menu is answered by a text key instead of a command id, so the choice does not pass
// through GetCommandState. The conditions are therefore checked here: a focused video with a node,
// a project and a source. A choice that is not applied is not committed.
bool TSlmObjectEditor::VideoClipsChosen(const std::u16string& key) {
  TSlmObjectProps* focused = GetSelectedObject();
  auto* project = dynamic_cast<TSlmProject*>(Project);
  if (focused == nullptr || focused->Kind != kKindVideo || focused->Node == nullptr || project == nullptr ||
      Source == nullptr)
    return false;
  if (!ApplyVideoClipsChoice(project, focused->Node, Source->GetSlideIndex(), key)) return false;
  Source->Commit(0);
  return true;
}

void TSlmObjectEditor::ShowTreeMenu(TMouseData* mouse) {
  if (mouse == nullptr) return;
  // The comment item is offered only while the focused object is a text. The menu is built anew
  // each time, so its captions are still keys when they are translated in the next step.
  TMenuDesc* menu = BuildObjectMenu(Panes != nullptr && Panes->IsTimelineTextFocused());
  TranslateCommandMenu(menu);
  UpdateMenuState(menu);
  PopupCommandMenu(menu, mouse->ScreenPt);
}

void TSlmObjectEditor::ShowToolsMenu() {
  if (ToolsButton == nullptr) return;
  // Built at the first opening and then kept. States are not stored in it; the callback below
  // supplies them.
  if (ToolsMenu == nullptr) {
    ToolsMenu = New<TMenuHelper>(ToolsButton, true);
    TMenuDesc* items = BuildToolsMenu();
    ToolsMenu->Menu->Assign(items);
    // The items were handed over by Assign, so the temporary menu can be freed at once.
    items->Free();
    ToolsMenu->OnCommand = [this](bool query, int32_t command, int32_t& ticked) {
      uint8_t check = static_cast<uint8_t>(ticked);
      // The callback has two uses: as a query it only reports enabled and tick state, otherwise it
      // runs the command. ticked is written in both cases.
      const bool answer = ToolsMenuCommand(!query, command, check);
      ticked = check;
      return answer;
    };
  }
  TPoint below;
  ToolsButton->ClientToScreen(0, ToolsButton->Height(), below);
  ToolsMenu->Popup(below, true);
}

void TSlmObjectEditor::ShowAddMaskMenu() {
  // Toolbar items are named "cmd:" plus the command number, the form SetHints reads. Without this
  // button there is nothing to anchor the menu to and it is not shown.
  TFrameControl* button = TopToolbar ? TopToolbar->FindItemControl(u"cmd:7") : nullptr;
  if (button == nullptr) return;
  TMenuDesc* menu = BuildAddMaskMenu();
  UpdateMenuState(menu);
  TPoint below;
  button->ClientToScreen(0, button->Height(), below);
  PopupCommandMenu(menu, below);
}

void TSlmObjectEditor::ShowZoomMenu() {
  if (ZoomBox == nullptr) return;
  TPoint below;
  ZoomBox->ClientToScreen(0, ZoomBox->Height(), below);
  // The scale menu is shown without UpdateMenuState, because its entries are zoom levels and not
  // commands from the table.
  PopupCommandMenu(BuildScaleMenu(), below);
}

void TSlmObjectEditor::SetHints() {
  if (TopToolbar) {
    for (int32_t i = 0; i < TopToolbar->GetItemCount(); ++i) {
      const std::u16string name = TopToolbar->GetItemName(i);
      // Only names of the form "cmd:" with at least one character after it are commands; other
      // toolbar items keep the hint they have.
      if (name.size() <= 4 || name.compare(0, 4, u"cmd:") != 0) continue;
      int32_t command = 0;
      // Reads the decimal number after the prefix: "cmd:12" gives 1, then 12. Digits are expected,
      // not checked. Stopping at 100000 keeps the value at 999999 or less for digits, so a long
      // name cannot overflow the integer.
      for (size_t k = 4; k < name.size() && command < 100000; ++k) command = command * 10 + (name[k] - u'0');
      SetFrameControlHint(TopToolbar->GetItemControl(i), GetCommandText(command, kCommandHint, true));
    }
  }
  if (SlideSwitch) {
    // Both arrows share one hint. The keys named in it are fixed text and must match the F11 and
    // F12 entries of BuildShortcutsMenu.
    const std::u16string hint = GetLangText(u"Messages", u"HintNextPrevSlide", u"") + u" (F11/F12)";
    for (TFrameSpeedButton* button : {SlideSwitch->LeftButton(), SlideSwitch->RightButton()})
      if (button) SetFrameControlHint(button, hint);
  }
}

}  // namespace slm
