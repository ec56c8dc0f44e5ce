/*
 * Builds a panel for choosing transitions: a grouped list on the left, a viewer area and the
 * focused transition's options on the right. A global and a project effect manager, each over its
 * own ini document, hold the data. ReloadList turns them into rows, and group and transition rows
 * are tied to tree nodes whose names lead back to the effects. Toggles, focus changes and option
 * edits arrive in HandleEvent, which writes them to the effect and refreshes the rows. The update
 * counter keeps programmatic changes from being handled as the user's. With SingleChoice, radio
 * rows follow the focus; otherwise check boxes pick several.
 */
#include "editor/styles/transitions/slmEffectHelper3.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "editor/controls/edits/kvFrameSpinEditHelper.h"
#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/controls/layout/kvFrameSplitUtils.h"
#include "editor/styles/transitions/slmEffectOptions.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/kvColorTypes.h"
#include "render/effects/SlmEffManager.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/lists/kvFrameTree2.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {

namespace {

constexpr char16_t kUnitPath[] = u"SlmLib2\\Effects\\slmEffectHelper3";
constexpr char16_t kProjectOptionsGroup[] = u"GroupFromProjectOptions";
constexpr uint16_t kSpaceKey = 32;
// Design pixels.
constexpr int32_t kStdMargin = 10;
constexpr int32_t kRowSpacer = 4;
constexpr int32_t kCheckRowSpacer = 12;
constexpr int32_t kSplitterThickness = 5;
constexpr int32_t kEffectSplitterX = 160;
constexpr int32_t kEffectSplitterLeft = 160;
constexpr int32_t kEffectSplitterRight = 120;
constexpr int32_t kViewerSplitterY = 220;
constexpr int32_t kViewerSplitterTop = 120;
constexpr int32_t kViewerSplitterBottom = 90;
constexpr TArgbColor kViewerColour = 0xFFDCDCDCu;
constexpr TArgbColor kDividerLine = 0xFFD5DFE5u;

// The group a row's node belongs to and the rows of a group, read through the node tags.
std::u16string NodeName(TTreeItem* node) { return node ? UTF8ToWide(node->Name) : std::u16string(); }

// The tree has two levels: a node without a parent is a group, one with a parent is a transition.
// A null node gives false here, so callers that want transitions must test for null as well.
bool IsGroupNode(TTreeItem* node) { return node && !node->Parent; }

// Code-point order of UTF-16 texts: surrogates (characters above U+FFFF) sort after U+E000..U+FFFF.
uint32_t CodePointKey(char16_t c) { return c >= 0xD800 && c <= 0xDFFF ? c + 0x2000u : c >= 0xE000 ? c - 0x800u : c; }

bool CodePointLess(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return CodePointKey(x) < CodePointKey(y); });
}

// A group row of single choice: never focused, also when its group is shown again.
class TPlainGroupRow : public TFrameListItem_Eff {
 public:
  using TFrameListItem_Eff::TFrameListItem_Eff;
  void SetSelectable(bool) override { Selectable = false; }
  bool IsSelectable() override { return false; }

 protected:
  ~TPlainGroupRow() override = default;
};

}  // namespace

// --- rows -------------------------------------------------------------------------------------------

TFrameListItem_Eff::TFrameListItem_Eff(TFrameList* list, int32_t index) : TFrameListItem(list, index) {}

// Takes the width in design pixels and scales it here, so callers must pass the unscaled constant.
// The height stays one pixel because the spacer serves just to push the box or text to the right.
void TFrameListItem_Eff::AddCaptionSpacer(int32_t designWidth) {
  auto* spacer = New<TFrameControl>(Caption()->CreateChildFrame());
  spacer->SetSize(Scale(designWidth), 1);
}

void TFrameListItem_Eff::KeyEvent(TKeyboardData* key) {
  if (key->Kind == kKeyRecordDown && key->Key == kSpaceKey && (key->Modifiers & 0x0F) == 0) {
    // An unchecked row becomes fully checked (2); a mixed (1) or checked (2) row is cleared.
    // SetState on a check row is silent by design, so the toggle has to be reported explicitly
    // below.
    SetState(GetState() == 0 ? 2 : 0);
    key->Handled = true;
    Notify(kEffectRowToggled, this);
    return;
  }
  TFrameListItem::KeyEvent(key);
}

TFrameListItem_Check::TFrameListItem_Check(TFrameList* list, int32_t index, int32_t spacerWidth)
    : TFrameListItem_Eff(list, index) {
  AddCaptionSpacer(spacerWidth);
  mBox = _AllocFrameCheckBox(Caption()->CreateChildFrame(), GetStyles());
  // The box stays out of the tab order; the row itself handles the space key in KeyEvent.
  mBox->SetTabStop(false);
  mBox->CaptionControl()->SetCaption(u"");
  mBox->Events()->AddHandlers({kCtlChange, kCtlClick, kCtlDestroying}, this);
}

// Sets the box without raising kEffectRowToggled. mLast takes the clamped value before the box
// changes, so the box's change event finds State equal to mLast and is dropped. Setting mLast
// afterwards would let a refresh from UpdateGroupState look like a click and write back to the
// effects.
void TFrameListItem_Check::SetState(uint8_t state) {
  if (!mBox) return;
  state = std::min<uint8_t>(state, kCheckChecked);
  // The box's own report of this change is no toggle of the user's.
  mLast = state;
  mBox->SetState(state);
}

uint8_t TFrameListItem_Check::GetState() { return mBox ? mBox->State : 0; }

void TFrameListItem_Check::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == mBox && mBox) {
    if (code == kCtlDestroying) {
      // The box can go before the row does; with the pointer cleared, SetState does nothing and
      // GetState answers 0.
      mBox = nullptr;
    } else if (code == kCtlChange && mBox->State != mLast) {
      mLast = mBox->State;
      Notify(kEffectRowToggled, this);
    } else if (code == kCtlClick && IsSelectable() && List) {
      List->SetFocusedChild(this);
    }
  }
  TFrameListItem_Eff::HandleEvent(sender, code, param);
}

TFrameListItem_Radio::TFrameListItem_Radio(TFrameList* list, int32_t index) : TFrameListItem_Eff(list, index) {
  AddCaptionSpacer(kRowSpacer);
  mRadio = _AllocFrameRadioButton(Caption()->CreateChildFrame(), GetStyles());
  mRadio->SetTabStop(false);
  mRadio->CaptionControl()->SetCaption(u"");
  // Change events are not subscribed to, unlike in the check row: a radio's state follows the list
  // focus and is set by SelectionChanged, so a click has nothing more to do than move the focus.
  mRadio->Events()->AddHandlers({kCtlClick, kCtlDestroying}, this);
}

void TFrameListItem_Radio::SetState(uint8_t state) {
  if (mRadio) mRadio->SetChecked(state != 0);
}

// A checked radio reports 1, not the 2 of a full check box. Group states are combined from check
// rows in multiple choice, so the 1 is not taken there for a mixed state.
uint8_t TFrameListItem_Radio::GetState() { return mRadio && mRadio->Checked ? 1 : 0; }

void TFrameListItem_Radio::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == mRadio && mRadio) {
    if (code == kCtlDestroying) mRadio = nullptr;
    // A click on the button chooses the row, as a click beside it does.
    else if (code == kCtlClick && IsSelectable() && List) List->SetFocusedChild(this);
  }
  TFrameListItem_Eff::HandleEvent(sender, code, param);
}

// A heading between the global and project lists. It gets no tree node, so RowNode yields null for
// it and the loops over the rows pass it by.
TFrameListItem_EffDiv::TFrameListItem_EffDiv(TFrameList* list, int32_t index, const std::u16string& caption)
    : TFrameListItem(list, index) {
  Selectable = false;
  Caption()->SetCaption(caption);
  Caption()->SetFontColor(MakeRGB24(0x25, 0x67, 0xAA));
}

void TFrameListItem_EffDiv::GetMargins(TMargins& margins) {
  TFrameListItem::GetMargins(margins);
  margins.Top += Scale(kStdMargin / 2);
  margins.Bottom += Scale(kStdMargin / 2);
}

void TFrameListItem_EffDiv::Paint(TDrawSurface* surface) {
  TFrameListItem::Paint(surface);
  TFrameCaption* caption = Caption();
  TRect bounds, text = caption->TextRect();
  caption->GetBoundsRect(bounds);
  // The line begins one margin after the caption text, or one margin from the left edge when the
  // text is empty. At scale 1, with bounds starting at 0 and text ending at 80, it runs from 90 to
  // the row's right edge; if the text leaves no room, nothing is drawn.
  const int32_t x = bounds.Left + (text.Right > text.Left ? text.Right : 0) + Scale(kStdMargin);
  const int32_t y = bounds.Top + (bounds.Bottom - bounds.Top) / 2;
  if (x < mWidth) surface->FillRect(TRect{x, y, mWidth, y + 1}, kDividerLine);
}

// --- chooser ----------------------------------------------------------------------------------------

TSLMEffectHelper::TSLMEffectHelper(TFrameControl* host, int32_t versionLimit, int32_t showWidth, int32_t showHeight,
                                   bool singleChoice)
    : TFrameControl(host->CreateChildFrame()),
      SingleChoice(singleChoice),
      ShowWidth(showWidth),
      ShowHeight(showHeight),
      VersionLimit(versionLimit) {
  TControlStyles* styles = GetStyles();
  EffectList = CreateFrameListBox(Frame(), "effect list");
  // The alpha byte is forced to full so that the list background is opaque whatever the style
  // colour carries there.
  EffectList->List->SetColor(styles->WindowColor | 0xFF000000u);
  EffectList->List->Events()->AddHandler(kCtlFocusedChildChanged, this);
  EffectList->FitContentWidth = true;
  EffectList->ListFillsContent = true;

  EffectSplitter = New<TSplitterPanel>(CreateChildFrame(), kSplitHorz);
  EffectSplitter->Name = "effect splitter";
  EffectSplitter->SetBounds(TRect{Scale(kEffectSplitterX), 0, Scale(kEffectSplitterX) + Scale(kSplitterThickness), 0});
  EffectSplitter->Helper()->SetMargins(Scale(kEffectSplitterLeft), Scale(kEffectSplitterRight));
  EffectSplitter->Events()->AddHandler(kCtlAfterMove, this);

  RightPanel = CreateFramePanel(CreateChildFrame(), styles);
  RightPanel->Name = "right panel";
  RightPanel->Events()->AddHandler(kCtlAfterResize, this);
  ViewerPanel = CreateFramePanel(RightPanel->CreateChildFrame(), styles);
  ViewerPanel->Name = "viewer panel";
  ViewerPanel->SetColor(kViewerColour);
  ViewerSplitter = New<TSplitterPanel>(RightPanel->CreateChildFrame(), kSplitVert);
  ViewerSplitter->Name = "viewer splitter";
  ViewerSplitter->SetBounds(TRect{0, Scale(kViewerSplitterY), 0, Scale(kViewerSplitterY) + Scale(kSplitterThickness)});
  ViewerSplitter->Helper()->SetMargins(Scale(kViewerSplitterTop), Scale(kViewerSplitterBottom));
  ViewerSplitter->Events()->AddHandler(kCtlAfterMove, this);
  PropertyList = CreateOptionsList(RightPanel);
  PropertyList->Name = "property list";
  PropertyList->SetClipped(true);

  GlobalDocument = MakeRef<TIniFile>();
  LocalDocument = MakeRef<TIniFile>();
  Marks = MakeRef<TIniSection>();
  GroupStates = MakeRef<TIniSection>();
  // The managers are built over the two documents, so this must follow their creation.
  MakeManagers();
}

// Both managers work on the documents that exist at this moment. Pseudo-effects are switched off
// for the project manager, so they can be listed once at most, under the global heading.
void TSLMEffectHelper::MakeManagers() {
  GlobalEffects = MakeRef<TSLMEffectManager>(GlobalDocument.Get(), ShowWidth, ShowHeight);
  LocalEffects = MakeRef<TSLMEffectManager>(LocalDocument.Get(), ShowWidth, ShowHeight);
  LocalEffects->PseudoEffects = false;
}

void TSLMEffectHelper::Dispose() {
  if (!Released()) {
    // Rows go first, while the managers and documents they were built from still exist; the
    // managers are then released before the documents they were given.
    ClearRows();
    GlobalEffects = nullptr;
    LocalEffects = nullptr;
    GlobalDocument = nullptr;
    LocalDocument = nullptr;
    Marks = nullptr;
    GroupStates = nullptr;
  }
  TFrameControl::Dispose();
}

void TSLMEffectHelper::ClearRows() {
  BeginUpdate();
  if (PropertyList) PropertyList->DeleteLines(0, PropertyList->LineCount() - 1);
  if (EffectList && EffectList->List) EffectList->List->Clear();
  // The rows are cleared before the references to the group nodes are dropped, because rows and
  // nodes point at each other.
  mGroups.clear();
  EndUpdate();
}

// Empties both libraries and leaves the list blank until ReloadList is called. The managers are
// released before their documents are cleared and are then made anew. Marks and GroupStates are
// kept, so user marks and collapsed groups apply again when effects of the same names return.
void TSLMEffectHelper::ResetLibraries() {
  BeginUpdate();
  ClearRows();
  GlobalEffects = nullptr;
  LocalEffects = nullptr;
  GlobalDocument->Clear();
  LocalDocument->Clear();
  MakeManagers();
  EndUpdate();
}

// --- libraries --------------------------------------------------------------------------------------

TEffectProp* TSLMEffectHelper::FindEffect(const std::u16string& name) {
  if (name.empty()) return nullptr;
  if (TEffectProp* effect = GlobalEffects ? GlobalEffects->FindEffect(name) : nullptr) return effect;
  return LocalEffects ? LocalEffects->FindEffect(name) : nullptr;
}

// Merges the definitions of another manager. A name known to either library is updated where it
// stands, so intoProject decides the place of new names alone. The result is true when at least
// one effect was created; updating existing ones does not count.
bool TSLMEffectHelper::AddEffects(TSLMEffectManager* source, bool intoProject, bool markAsUser) {
  if (!source) return false;
  bool added = false;
  // Only definitions: pseudo-transitions belong to no library.
  const int32_t count = source->CountEffects(false);
  for (int32_t i = 0; i < count; ++i) {
    TEffectProp* from = source->GetEffect(i);
    if (!from) continue;
    const std::u16string name = from->GetName();
    if (TEffectProp* known = FindEffect(name)) {
      known->CopyFrom(from, false);
      continue;
    }
    TSLMEffectManager* target = intoProject ? LocalEffects.Get() : GlobalEffects.Get();
    TEffectProp* created = target->NewCustomEffect();
    if (!created) continue;
    created->CopyFrom(from, false);
    added = true;
    // Only newly created effects are marked; an update leaves an existing mark as it was.
    if (markAsUser) MarkEffect(name, true);
  }
  if (intoProject) {
    const std::u16string time = source->GetDefaultTimeText();
    // Both libraries must carry the same default time. Loading into the project takes the time
    // from the source, while loading into the global library keeps the project's time and copies
    // it across.
    GlobalEffects->SetDefaultTimeText(time);
    LocalEffects->SetDefaultTimeText(time);
  } else {
    GlobalEffects->SetDefaultTimeText(LocalEffects->GetDefaultTimeText());
  }
  return added;
}

// With fill set, creates the variant sections the effect lacks, copying from the effect that
// OnFindEffect supplies or else using default custom values. If three variants exist and only the
// first has a section, OnFindEffect is asked once and its answer serves the other two.
TEffectProp* TSLMEffectHelper::FindEffectWithVariants(const std::u16string& name, bool fill) {
  TEffectProp* effect = FindEffect(name);
  if (!effect || !fill || !OnFindEffect) return effect;
  TEffectProp* source = nullptr;
  bool asked = false;
  for (int32_t v = 0; v < effect->GetVariantCount(); ++v) {
    if (effect->GetVariantSection(v, false)) continue;
    if (!asked) {
      source = OnFindEffect(name);
      asked = true;
    }
    // When the callback hands back the same effect there is nothing to copy, since this very
    // section is missing in it; the defaults are used then.
    TIniSection* from = source && source != effect ? source->GetVariantSection(v, false) : nullptr;
    TIniSection* section = effect->GetVariantSection(v, true);
    if (!section) continue;
    if (from) section->Assign(from);
    else FillDefaultCustomVariant(section);
  }
  return effect;
}

bool TSLMEffectHelper::DeleteEffect(const std::u16string& name) {
  if (name.empty()) return false;
  // The project library is tried first here, the reverse of FindEffect. With the name in both, one
  // call removes the project's copy and the global one stays.
  if (LocalEffects->IndexOfEffect(name) >= 0) return LocalEffects->DeleteEffect(LocalEffects->FindEffect(name));
  if (GlobalEffects->IndexOfEffect(name) >= 0) return GlobalEffects->DeleteEffect(GlobalEffects->FindEffect(name));
  return false;
}

// Stored as "1" or "0" by effect name. BuildGroupRows reads it to decide whether an effect goes
// under a user group or a store group, so a change shows up after ReloadList.
void TSLMEffectHelper::MarkEffect(const std::u16string& name, bool flag) { Marks->WriteString(name, flag ? u"1" : u"0"); }

int32_t TSLMEffectHelper::AdoptSlideSettings(TEffectProp* slideEffect) {
  if (!SingleChoice || !slideEffect) return 0;
  return ApplyEffectSettings(slideEffect, FindEffect(slideEffect->GetName())) ? 1 : 0;
}

// --- texts ------------------------------------------------------------------------------------------

std::u16string TSLMEffectHelper::TranslateText(const std::u16string& key, const std::u16string& def) const {
  // A marker that stands for "not found", so that a translation which is present but empty is
  // still returned instead of moving on to the next section.
  static const std::u16string kMissing = u"\x01";
  const std::u16string form = MakeLangKey(key);
  for (const char16_t* section : {u"Effects", u"Objects", u"Common"}) {
    std::u16string text = GetLangText(section, form, kMissing);
    if (text != kMissing) return text;
  }
  return def;
}

std::u16string TSLMEffectHelper::TranslateEffectText(const std::u16string& text) const {
  return GetLangText(u"Effects", MakeLangKey(text), text);
}

// --- rows -------------------------------------------------------------------------------------------

TTreeItem* TSLMEffectHelper::RowNode(TFrameListItem* row) { return row ? row->FindTag<TTreeItem>() : nullptr; }

TFrameListItem* TSLMEffectHelper::RowOfNode(TTreeItem* node) const { return node ? node->ListItem : nullptr; }

// Returns the object that keeps the collapsed flags of one list, creating it on first use. It
// lives under GroupStates and so outlasts the rows, which are rebuilt on each reload.
TIniObject* TSLMEffectHelper::StatesObject(const std::u16string& name) {
  TIniObject* states = GroupStates->FindObject(name);
  if (!states) states = TIniObject::Create(GroupStates.Get(), name, u"groups");
  return states;
}

// Must run after the group's children are added, since a node without children is left alone. The
// stored value "1" means collapsed; a group with no entry starts expanded.
void TSLMEffectHelper::BindExpandState(TTreeItem* node, TIniObject* states) {
  if (!states || node->ChildCount() == 0) return;
  const std::u16string name = NodeName(node);
  node->SetExpandState(states->ReadString(name, u"0") == u"1" ? kTreeCollapsed : kTreeExpanded);
  TRef<TIniObject> held = TRef<TIniObject>::Share(states);
  // The handler is attached after the stored state is applied, so restoring does not write back.
  // It holds its own reference to the states object and a copy of the name, and needs neither the
  // helper nor the row.
  node->OnExpandChanged = [held, name](TTreeItem* n) {
    held->WriteString(name, n->ExpandState == kTreeCollapsed ? u"1" : u"0");
  };
}

TFrameListItem* TSLMEffectHelper::AddGroupRow(TTreeItem*& node, const std::u16string& name, TIniObject* states,
                                              bool listenMouse) {
  (void)states;
  TFrameList* list = EffectList->List;
  TFrameListItem* row;
  if (SingleChoice) {
    auto* plain = New<TPlainGroupRow>(list, list->Count());
    plain->AddCaptionSpacer(kRowSpacer);
    // In single choice a group row is just a heading, so it is not selectable and gets no toggle
    // handler.
    plain->SetSelectable(false);
    row = plain;
  } else {
    row = New<TFrameListItem_Check>(list, list->Count(), kRowSpacer);
    row->Events()->AddHandler(kEffectRowToggled, this);
  }
  if (listenMouse) row->Events()->AddHandler(kCtlMouse, this);
  row->Name = WideToUTF8(name);
  auto group = TRef<TTreeItem>::Adopt(New<TTreeItem>(nullptr, WideToUTF8(name)));
  group->SetText(TranslateEffectText(name));
  group->SetListItem(row);
  group->AddRef();
  // Row and node are linked both ways: the node knows its row through SetListItem, and the row
  // finds its node through the tag, which RowNode reads. Either link missing would break the way
  // from a row to its effect or back.
  row->TagList()->Add(group.Get());
  node = group.Get();
  mGroups.push_back(group);
  return row;
}

// Adds a row under a group and returns false, adding nothing, when neither library knows the name.
// The node keeps the untranslated name because it is the key for FindEffect; the translated
// caption is for display.
bool TSLMEffectHelper::AddTransitionRow(TTreeItem* group, const std::u16string& name, const std::u16string& caption) {
  TEffectProp* effect = FindEffect(name);
  if (!effect) return false;
  TFrameList* list = EffectList->List;
  TFrameListItem_Eff* row;
  if (SingleChoice) row = New<TFrameListItem_Radio>(list, list->Count());
  else row = New<TFrameListItem_Check>(list, list->Count(), kCheckRowSpacer);
  row->Name = WideToUTF8(name);
  auto* node = New<TTreeItem>(group, WideToUTF8(name));
  node->SetText(TranslateEffectText(caption));
  node->SetListItem(row);
  node->AddRef();
  row->TagList()->Add(node);
  // The initial state is set before the handlers are attached, so filling the list cannot be taken
  // for a toggle.
  row->SetState(static_cast<uint8_t>(GetCheckState(effect)));
  row->Events()->AddHandlers({kEffectRowToggled, kCtlMouse}, this);
  return true;
}

// Sorts the manager's effects into groups first and creates rows afterwards. Store groups come in
// the order they are first met, then user groups ordered by translated name with their members
// ordered by translated caption. A group holding both kinds gets two rows, and as collapsed flags
// are keyed by name, both share one flag.
void TSLMEffectHelper::BuildGroupRows(TSLMEffectManager* manager, TIniObject* states) {
  struct TMember {
    std::u16string Name;
    std::u16string Caption;
  };
  struct TGroup {
    explicit TGroup(const std::u16string& name) : Name(name) {}
    std::u16string Name;
    bool Store = false;
    bool User = false;
    std::vector<TMember> StoreMembers;
    std::vector<TMember> UserMembers;
  };
  std::vector<TGroup> groups;
  // Seeded at index 0 so that this group comes first among the store groups wherever its effects
  // stand in the manager.
  groups.emplace_back(kProjectOptionsGroup);
  // Holds indices, not pointers, because groups may reallocate while it grows.
  std::vector<size_t> userGroups;
  auto groupOf = [&](const std::u16string& name) {
    for (size_t i = 0; i < groups.size(); ++i)
      if (SameTextW(groups[i].Name, name)) return i;
    groups.emplace_back(name);
    return groups.size() - 1;
  };
  for (int32_t i = 0; i < manager->GetCount(); ++i) {
    TEffectProp* effect = manager->GetEffect(i);
    if (!effect) continue;
    if (effect->IsLocal() && !SingleChoice) continue;
    // An effect without a minorversion counts as fitting the limit. With a limit of 5, a value of
    // 6 is skipped, while 5 or a missing value is kept.
    const int32_t minor = StrToIntDefW(effect->ReadValue(u"minorversion"), VersionLimit);
    if (minor > VersionLimit) continue;
    // Single choice starts from a clean slate: the listed effects are cleared here, and
    // SelectionChanged later sets the focused one.
    if (SingleChoice) effect->SetCheckState(0);
    const std::u16string name = effect->GetName();
    std::u16string groupName = effect->ReadValue(u"group");
    if (groupName.empty()) groupName = effect->GetEffectClass();
    std::u16string caption = effect->ReadValue(u"caption");
    if (caption.empty()) caption = name;
    TGroup& group = groups[groupOf(groupName)];
    if (Marks->ReadString(name, u"") == u"1") {
      // The User flag is still false for the first user member only, so a group's index enters
      // userGroups once however many members follow.
      if (!group.User) userGroups.push_back(static_cast<size_t>(&group - groups.data()));
      group.User = true;
      group.UserMembers.push_back(TMember{name, caption});
    } else {
      group.Store = true;
      group.StoreMembers.push_back(TMember{name, caption});
    }
  }
  std::stable_sort(userGroups.begin(), userGroups.end(), [&](size_t a, size_t b) {
    return CodePointLess(TranslateEffectText(groups[a].Name), TranslateEffectText(groups[b].Name));
  });
  const bool projectGroupEmpty = groups[0].StoreMembers.empty() && groups[0].UserMembers.empty();

  for (size_t i = projectGroupEmpty ? 1 : 0; i < groups.size(); ++i) {
    TGroup& group = groups[i];
    // A group with user members alone is passed over here, as it gets its row in the second loop.
    if (!group.Store && !(group.StoreMembers.empty() && group.UserMembers.empty())) continue;
    TTreeItem* node = nullptr;
    AddGroupRow(node, group.Name, states, false);
    for (const TMember& member : group.StoreMembers) AddTransitionRow(node, member.Name, member.Caption);
    BindExpandState(node, states);
  }
  for (size_t index : userGroups) {
    TGroup& group = groups[index];
    std::vector<TMember> members = group.UserMembers;
    std::stable_sort(members.begin(), members.end(), [&](const TMember& a, const TMember& b) {
      return CodePointLess(TranslateEffectText(a.Caption), TranslateEffectText(b.Caption));
    });
    TTreeItem* node = nullptr;
    // User groups listen to the mouse in multiple choice, which lets a right click on them reach
    // OnContextMenu; store groups do not.
    AddGroupRow(node, group.Name, states, !SingleChoice);
    for (const TMember& member : members) AddTransitionRow(node, member.Name, member.Caption);
    BindExpandState(node, states);
  }
}

void TSLMEffectHelper::ReloadList() {
  BeginUpdate();
  TEffectProp* focused = FocusedEffect();
  // The name is copied because the rows are about to be cleared and the caches dropped; it is used
  // at the end to find the same transition among the new rows.
  const std::u16string remembered = focused ? focused->GetName() : std::u16string();
  TFrameList* list = EffectList->List;
  list->BeginUpdate();
  ClearRows();
  GlobalEffects->ClearCache();
  LocalEffects->ClearCache();
  New<TFrameListItem_EffDiv>(list, list->Count(), TranslateText(u"DivGlobalEffect", u"Global transitions?"));
  BuildGroupRows(GlobalEffects.Get(), StatesObject(u"global"));
  New<TFrameListItem_EffDiv>(list, list->Count(), TranslateText(u"DivProjectEffect", u"Project transitions?"));
  BuildGroupRows(LocalEffects.Get(), StatesObject(u"local"));
  if (!SingleChoice) UpdateGroupStates();
  list->EndUpdate();
  EndUpdate();
  // Comes after EndUpdate because HandleEvent ignores focus changes during an update; inside it,
  // the options would not be shown for the selected row.
  SelectEffect(remembered);
}

// Brings a row in line with the data. A transition row takes its effect's check state, and a
// change there is carried up to its group; a group row takes the combined state of its children.
// In single choice nothing is set.
void TSLMEffectHelper::UpdateGroupState(TFrameListItem* row) {
  auto* eff = dynamic_cast<TFrameListItem_Eff*>(row);
  TTreeItem* node = RowNode(row);
  if (!eff || !node) return;
  if (!IsGroupNode(node)) {
    const uint8_t state = static_cast<uint8_t>(GetCheckState(FindEffect(NodeName(node))));
    if (SingleChoice) return;
    if (eff->GetState() != state) {
      eff->SetState(state);
      // Inside an update the parent is left alone, so a bulk change does not recompute the group
      // after each child.
      if (!IsUpdating()) UpdateGroupState(RowOfNode(node->Parent));
    }
    return;
  }
  if (!SingleChoice) eff->SetState(CombinedState(node));
}

// Gives 0 when no child row is set or there are none, 2 when all are fully set, and 1 otherwise.
// States 2, 2, 0 give seen 3, zeros 1 and twos 2, hence 1; a single child in state 1 settles the
// result at once.
uint8_t TSLMEffectHelper::CombinedState(TTreeItem* group) {
  if (!group) return 0;
  int32_t zeros = 0, twos = 0, seen = 0;
  for (int32_t i = 0; i < group->ChildCount(); ++i) {
    TTreeItem* child = group->GetChild(i);
    auto* row = child ? dynamic_cast<TFrameListItem_Eff*>(child->ListItem) : nullptr;
    if (!row) continue;
    const uint8_t state = row->GetState();
    if (state == 1) return 1;
    ++seen;
    zeros += state == 0;
    twos += state == 2;
  }
  if (seen == 0 || zeros == seen) return 0;
  return twos == seen ? 2 : 1;
}

void TSLMEffectHelper::UpdateGroupStates() {
  TFrameList* list = EffectList->List;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TFrameListItem* row = list->GetItem(i);
    if (IsGroupNode(RowNode(row))) UpdateGroupState(row);
  }
}

// Carries a toggle from the row to the data, the opposite way to UpdateGroupState. A transition
// row writes its own effect and refreshes its group; a group row writes its state to the effects
// of its children and then refreshes their rows.
void TSLMEffectHelper::ApplyRowState(TFrameListItem* row) {
  auto* eff = dynamic_cast<TFrameListItem_Eff*>(row);
  TTreeItem* node = RowNode(row);
  if (!eff || !node) return;
  if (!IsGroupNode(node)) {
    if (TEffectProp* effect = FindEffect(NodeName(node))) effect->SetCheckState(eff->GetState());
    UpdateGroupState(RowOfNode(node->Parent));
    return;
  }
  BeginUpdate();
  const uint8_t state = eff->GetState();
  for (int32_t i = 0; i < node->ChildCount(); ++i) {
    TTreeItem* child = node->GetChild(i);
    // Switching a whole group also fills missing variants, which may call OnFindEffect; toggling
    // one transition does not.
    if (TEffectProp* effect = FindEffectWithVariants(NodeName(child), true)) effect->SetCheckState(state);
    UpdateGroupState(RowOfNode(child));
  }
  EndUpdate();
}

// Null when nothing is focused or when a group or heading has the focus, so callers must be ready
// for that.
TEffectProp* TSLMEffectHelper::FocusedEffect() {
  if (!EffectList || !EffectList->List) return nullptr;
  TTreeItem* node = RowNode(EffectList->List->FocusedItem());
  if (!node || IsGroupNode(node)) return nullptr;
  return FindEffect(NodeName(node));
}

void TSLMEffectHelper::SelectionChanged() {
  TEffectProp* focused = FocusedEffect();
  if (SingleChoice) {
    BeginUpdate();
    if (focused && GetCheckState(focused) == 0) focused->SetCheckState(2);
    // Radio rows are matched by effect name. With no transition focused the name is empty and
    // every radio is switched off.
    const std::u16string name = focused ? focused->GetName() : std::u16string();
    TFrameList* list = EffectList->List;
    for (int32_t i = 0; i < list->Count(); ++i)
      if (auto* radio = dynamic_cast<TFrameListItem_Radio*>(list->GetItem(i)))
        radio->SetState(!name.empty() && SameTextW(NodeName(RowNode(radio)), name) ? 1 : 0);
    UpdateGroupStates();
    // The chosen row is shown: its group opens.
    if (auto* radio = dynamic_cast<TFrameListItem_Radio*>(list->FocusedItem()))
      if (TTreeItem* node = RowNode(radio); node && node->Parent && node->Parent->ExpandState == kTreeCollapsed)
        node->Parent->SetExpandState(kTreeExpanded);
    EndUpdate();
  }
  ShowOptions(focused);
  Notify(kCtlFocusedChildChanged, this);
}

TFrameListItem* TSLMEffectHelper::FindRow(const std::u16string& name) {
  TFrameList* list = EffectList->List;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TFrameListItem* row = list->GetItem(i);
    TTreeItem* node = RowNode(row);
    // Groups are skipped because a group may bear the same name as a transition.
    if (node && !IsGroupNode(node) && SameTextW(NodeName(node), name)) return row;
  }
  return nullptr;
}

bool TSLMEffectHelper::FocusRow(TFrameListItem* row) {
  if (!row) return false;
  TFrameList* list = EffectList->List;
  // A row in a collapsed group becomes visible first.
  if (TTreeItem* node = RowNode(row); node && node->Parent && node->Parent->ExpandState == kTreeCollapsed)
    node->Parent->SetExpandState(kTreeExpanded);
  // Focusing the row that already has the focus would bring no change event, so the event is sent
  // by hand; otherwise the options would not be rebuilt for it.
  if (list->FocusedItem() == row) list->Notify(kCtlFocusedChildChanged, nullptr);
  else list->SetFocusedChild(row);
  EffectList->ScrollFocusedIntoView();
  return list->FocusedItem() == row;
}

// Tries the named row, then the first transition with a check state other than 0. Failing both,
// single choice focuses "default" but still returns false, which tells the caller that the wanted
// effect was not found; multiple choice falls back to the first transition with a known effect.
bool TSLMEffectHelper::SelectEffect(const std::u16string& name) {
  if (!name.empty())
    if (TFrameListItem* row = FindRow(name)) return FocusRow(row);
  TFrameList* list = EffectList->List;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TTreeItem* node = RowNode(list->GetItem(i));
    if (!node || IsGroupNode(node)) continue;
    if (GetCheckState(FindEffect(NodeName(node))) != 0) return FocusRow(list->GetItem(i));
  }
  if (SingleChoice) {
    FocusRow(FindRow(u"default"));
    return false;
  }
  for (int32_t i = 0; i < list->Count(); ++i) {
    TTreeItem* node = RowNode(list->GetItem(i));
    if (node && !IsGroupNode(node) && FindEffect(NodeName(node))) return FocusRow(list->GetItem(i));
  }
  return false;
}

// --- options ----------------------------------------------------------------------------------------

void TSLMEffectHelper::ShowOptions(TEffectProp* effect) {
  if (!effect) return;
  BeginUpdate();
  PropertyList->DeleteLines(0, PropertyList->LineCount() - 1);
  if (effect->GetName().empty()) AssertFailed("Assertion failure", WideToUTF8(kUnitPath).c_str(), 358);
  const TEffectTranslator translate = [this](const std::u16string& key, const std::u16string& def) {
    return TranslateText(key, def);
  };
  BuildEffectOptionRows(effect, PropertyList, SingleChoice, translate, this);
  if (auto* edit = dynamic_cast<TFrameEdit*>(PropertyList->FindControl(u"time")))
    if (dynamic_cast<TOptionsProp*>(edit->Parent())) GetSpinEditHelper(edit)->Max = MaxTime / 1000.0;
  SetupTableColumns(PropertyList);
  PropertyList->UpdateLayout(0);
  // The controls are new on each call, so the change handler has to be attached again each time.
  PropertyList->ForEachProp(true, [this](TOptionsProp* prop, bool&) {
    if (TFrameControl* control = prop->Control()) control->Events()->AddHandler(kCtlChange, this);
  });
  EndUpdate();
}

// Writes the option values into the effect, using the control's name as the key; rows without a
// named control are passed over. The time is also made the default of both libraries, to keep the
// two equal.
void TSLMEffectHelper::StoreOptions(TEffectProp* effect) {
  if (!effect) return;
  PropertyList->ForEachProp(true, [&](TOptionsProp* prop, bool&) {
    TFrameControl* control = prop->Control();
    if (!control || control->Name.empty()) return;
    const std::u16string name = UTF8ToWide(control->Name);
    const std::u16string value = prop->GetValueText();
    effect->WriteValue(name, value);
    if (name == u"time") {
      GlobalEffects->SetDefaultTimeText(value);
      LocalEffects->SetDefaultTimeText(value);
    }
  });
}

void TSLMEffectHelper::OptionChanged(TFrameControl* control) {
  if (IsUpdating()) return;
  // While the slider is being dragged, the intermediate values are not stored.
  if (TScrollHelper* slider = FindEditSlider(control); slider && slider->IsTracking()) return;
  TEffectProp* effect = FocusedEffect();
  if (!effect) return;
  StoreOptions(effect);
  if (SingleChoice) {
    // Replaces the raw text that StoreOptions has just set as default with the time as the effect
    // itself reports it, written as a whole number.
    const std::u16string time = IntToStrW(effect->GetTime());
    GlobalEffects->SetDefaultTimeText(time);
    LocalEffects->SetDefaultTimeText(time);
  }
  if (TTreeItem* node = RowNode(EffectList->List->FocusedItem())) UpdateGroupState(RowOfNode(node));
  Change(nullptr);
}

void TSLMEffectHelper::RowMouse(TFrameListItem* row, TMouseData* mouse) {
  if (!mouse || mouse->Kind != kMouseDown || mouse->Button != kButtonRight) return;
  // The row is focused before the menu opens, so a menu command that works on the focused effect
  // meets the row under the mouse.
  if (row->IsSelectable() && row->List) row->List->SetFocusedChild(row);
  if (OnContextMenu) OnContextMenu(row, mouse->ScreenPt.X, mouse->ScreenPt.Y);
}

void TSLMEffectHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The effect is written first and the selection refreshed after, because the options shown and
  // the listeners notified by SelectionChanged must see the new state.
  if (code == kEffectRowToggled) {
    if (!IsUpdating())
      if (auto* row = dynamic_cast<TFrameListItem*>(sender)) {
        ApplyRowState(row);
        SelectionChanged();
      }
  } else if (code == kCtlFocusedChildChanged && EffectList && sender == EffectList->List) {
    // An empty focus, as can occur while the list is cleared, is ignored and leaves the options as
    // they are.
    if (!IsUpdating() && EffectList->List->FocusedItem()) SelectionChanged();
  } else if (code == kCtlMouse) {
    if (auto* row = dynamic_cast<TFrameListItem*>(sender)) RowMouse(row, static_cast<TMouseData*>(param));
  } else if (code == kCtlChange) {
    if (auto* control = dynamic_cast<TFrameControl*>(sender)) OptionChanged(control);
  } else if (code == kCtlAfterMove && sender == EffectSplitter) {
    AfterResize();
  } else if (code == kCtlAfterMove && sender == ViewerSplitter) {
    LayoutRightPanel();
  } else if (code == kCtlAfterResize && sender == RightPanel) {
    LayoutRightPanel();
  }
  TFrameControl::HandleEvent(sender, code, param);
}

// --- layout -----------------------------------------------------------------------------------------

TPoint TSLMEffectHelper::GetSplitters() const {
  TPoint x, y;
  EffectSplitter->GetPosition(x);
  ViewerSplitter->GetPosition(y);
  return TPoint{x.X, y.Y};
}

void TSLMEffectHelper::SetSplitters(int32_t x, int32_t y) {
  EffectSplitter->SetPosition(x, 0);
  ViewerSplitter->SetPosition(0, y);
  AfterResize();
}

void TSLMEffectHelper::AfterResize() {
  // Placing the splitter reports its move, which lays out again.
  if (mLayingOut) return;
  mLayingOut = true;
  const int32_t margin = Scale(kStdMargin), half = Scale(kStdMargin / 2), bar = Scale(kSplitterThickness);
  TPoint at;
  EffectSplitter->GetPosition(at);
  EffectSplitter->SetBounds(TRect{at.X, 0, at.X + bar, mHeight});
  // The position is read again after SetBounds, so the list and the right panel follow where the
  // splitter really stands, even if it did not take the requested place.
  EffectSplitter->GetPosition(at);
  EffectList->SetBounds(TRect{0, half, at.X, half + std::max(mHeight - margin, 0)});
  // The panel starts one pixel past the bar: with the splitter at 160 and a scale of 1, at 166.
  // The right edge is held at or beyond the left one, so a narrow control gives width 0, not a
  // negative width.
  RightPanel->SetBounds(TRect{at.X + bar + 1, 0, std::max(mWidth, at.X + bar + 1), mHeight});
  PropertyList->MarginLeft = half;
  PropertyList->MarginRight = half;
  const TEffectTranslator translate = [this](const std::u16string& key, const std::u16string& def) {
    return TranslateText(key, def);
  };
  SetupOptionLineFormats(PropertyList, translate);
  LayoutRightPanel();
  mLayingOut = false;
  TFrameControl::AfterResize();
}

// Places the viewer above the splitter and the options below it. At scale 1 with the splitter at
// 220, the options begin at 220 + 5 + 5 = 230 and end 5 above the bottom; if the panel is too low
// for that, their height becomes 0.
void TSLMEffectHelper::LayoutRightPanel() {
  const int32_t half = Scale(kStdMargin / 2), bar = Scale(kSplitterThickness);
  const int32_t w = RightPanel->Width(), h = RightPanel->Height();
  TPoint at;
  ViewerSplitter->GetPosition(at);
  ViewerSplitter->SetBounds(TRect{0, at.Y, w, at.Y + bar});
  ViewerSplitter->GetPosition(at);
  ViewerPanel->SetBounds(TRect{0, 0, w, at.Y});
  const int32_t top = at.Y + bar + half;
  PropertyList->SetBounds(TRect{0, top, w, std::max(top, h - half)});
  PropertyList->UpdateLayout(0);
}

}  // namespace slm
