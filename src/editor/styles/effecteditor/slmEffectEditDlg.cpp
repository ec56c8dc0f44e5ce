/*
 * Edits a transition on a private copy, mWork, and writes the result back only after OK. Prepare
 * must run before Execute: it builds the common rows once and sets up a new work manager. Execute
 * copies the transition, chooses the variant type from its main property, runs the dialog and
 * calls SaveEffect. From CommonRowCount on, the options list holds the rows of the current variant
 * type and then the background block, which SetVariantType replaces together. EditContent opens
 * one variant's section as a slide of a temporary project.
 */
#include "editor/styles/effecteditor/slmEffectEditDlg.h"

#include <algorithm>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/objecteditor/data/kvSlmObjectPropsExt.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "editor/styles/effecteditor/EffectButtonTypeHelper.h"
#include "editor/styles/effecteditor/EffectCustomizeHelper.h"
#include "editor/styles/effecteditor/EffectListTypeHelper.h"
#include "editor/styles/effecteditor/EffectTypeHelper.h"
#include "editor/styles/effects/slmUserEffects.h"
#include "editor/styles/transitions/slmEffectPresets.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "render/effects/SlmEffManager.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {

// Read when NewEffectEditDialog makes a dialog, which keeps its own copy in FullMode; a later
// change affects dialogs made after it.
bool EffectEditorFullMode = true;

namespace {

// Design pixels.
constexpr int32_t kEffDlgWidth = 464;
constexpr int32_t kEffDlgFullHeight = 548;
// Width and height fall back separately: a show size of 0 by 720 becomes 1920 by 720.
constexpr int32_t kDefaultShowWidth = 1920;
constexpr int32_t kDefaultShowHeight = 1080;
constexpr int32_t kDefaultContentTime = 2000;

const char16_t kEditorTexts[] = u"Effects";

// The keys a transition keeps of its own when its variants are rewritten.
const std::vector<std::u16string>& SingleVariantKeys() {
  // "checked" is kept here because SaveEffect makes it the value of "key" for a single variant.
  // With several variants "key" names "mainprop" instead, so the list below leaves it out.
  static const std::vector<std::u16string> keys{u"time", u"checked", u"caption", u"group", u"revision"};
  return keys;
}
const std::vector<std::u16string>& MultiVariantKeys() {
  static const std::vector<std::u16string> keys{u"time", u"caption", u"group", u"revision"};
  return keys;
}

// The background keys the objects editor reads from the project's "Main" ("opt_" + key there
// except the last).
struct TBackgroundKey {
  const char16_t* Slide;
  const char16_t* Main;
};
// EditContent walks this table in both directions, from the slide to "Main" before the editor runs
// and from "Main" to the section afterwards, so a key added here makes the whole round trip.
constexpr TBackgroundKey kBackgroundKeys[] = {
    {u"bstyle", u"opt_bstyle"}, {u"bcolor", u"opt_bcolor"},   {u"bcolor1", u"opt_bcolor1"},
    {u"bcolor2", u"opt_bcolor2"}, {u"bfn", u"opt_bfn"},       {u"bsize", u"opt_bsize"},
    {u"bcolorStyle", u"opt_bcolorStyle"}, {u"CustomEffBg", u"CustomEffBg"},
};

// "prop" + N with 1 <= N <= count: N, else 0.
int32_t UserPropNumber(const std::u16string& name, int32_t count) {
  // The name must be "prop" and one to ten digits. For "prop12" with a count of 12 the loop gives
  // 1, then 12; with a count of 5 it stops at 12 and returns 0. "prop0" also gives 0, which
  // callers read as no property.
  if (name.size() < 5 || name.size() > 14 || !SameTextW(name.substr(0, 4), u"prop")) return 0;
  int32_t n = 0;
  for (size_t i = 4; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return 0;
    n = n * 10 + (name[i] - u'0');
    if (n > count) return 0;
  }
  return n;
}

// The user property whose "id" is the transition's "key": the lowest numbered of them. The keys
// decide, not "userprops", which a damaged document may set to anything.
std::u16string FindMainProperty(TEffectProp* effect) {
  const std::u16string key = effect->ReadValue(u"key");
  const int32_t count = StrToIntDefW(effect->ReadValue(u"userprops"), 0);
  TIniObject* node = effect->Node();
  int32_t best = 0;
  std::u16string found;
  // Walks the keys that exist rather than counting up to "userprops", so a huge count costs
  // nothing.
  for (int32_t i = 0; i < node->Count(); ++i) {
    TIniItem* item = node->Items(i);
    if (!item->IsKey()) continue;
    const int32_t n = UserPropNumber(item->GetName(), count);
    // Keys can stand in any order, so best holds the lowest match so far: a matching "prop3" is
    // taken first and then replaced by a matching "prop1" further on.
    if (n == 0 || (best != 0 && n >= best)) continue;
    const std::u16string text = item->GetValue();
    if (!SameTextW(ReadPropField(text, u"id"), key)) continue;
    best = n;
    found = text;
  }
  return found;
}

// "slide_" + n digits, the j-th of them "1".
std::u16string VariantItemName(int32_t j, int32_t n) {
  // For j = 1 and n = 3 the result is "slide_010". j has to be from 0 to n - 1, as it is used as
  // an index unchecked.
  std::u16string digits(static_cast<size_t>(n), u'0');
  digits[static_cast<size_t>(j)] = u'1';
  return u"slide_" + digits;
}

}  // namespace

// --- the variant clipboard ---------------------------------------------------------------------------

std::u16string EffectSectionClipboardText(TIniList* section) {
  if (section == nullptr) return {};
  auto document = MakeRef<TIniFile>();
  // The section is wrapped in a document of its own under its own name, because the clipboard text
  // is made from a whole document.
  document->FindOrAddSection(section->GetName())->Assign(section);
  return IniClipboardText(document.Get(), kEffectSectionFormat);
}

bool PasteEffectSectionText(const std::u16string& text, TIniList* target) {
  if (target == nullptr) return false;
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(IniFromClipboardText(text, kEffectSectionFormat, false));
  TSectionList* sections = document ? document->Sections() : nullptr;
  // The target is changed only after a section was found, so text that yields none leaves the
  // variant as it was. Further sections in the text are ignored.
  if (sections == nullptr || sections->Count() == 0) return false;
  target->Assign(sections->GetSection(0));
  return true;
}

TIniSection* EffectVariantSection(TEffectProp* effect, const std::u16string& name) {
  if (effect == nullptr || name.empty()) return nullptr;
  // Looked up without creating first. This tells a new section from an existing one, so the
  // default contents go only into a section made just now and do not overwrite an edited variant.
  if (TIniSection* section = effect->GetSection(name, false)) return section;
  TIniSection* section = effect->GetSection(name, true);
  FillDefaultCustomVariant(section);
  return section;
}

// --- the dialog ------------------------------------------------------------------------------------

TSLMNewEffectDlg::TSLMNewEffectDlg(TFrameControl* host, bool fitToHost, int32_t showWidth, int32_t showHeight,
                                   bool fullMode)
    : TFrameDialogForm(host, fitToHost),
      ShowWidth(showWidth > 0 ? showWidth : kDefaultShowWidth),
      ShowHeight(showHeight > 0 ? showHeight : kDefaultShowHeight),
      FullMode(fullMode) {
  // The document lives as long as the dialog; Prepare empties it and puts a new manager over it.
  WorkDocument = New<TIniFile>();
}

void TSLMNewEffectDlg::Dispose() {
  // Taken apart from the users down to what they use: the helpers, whose pointers lead to the
  // dialog and the work transition, then the manager, then the document the manager was built on.
  FreeHelpers();
  if (BackgroundHelper != nullptr) {
    BackgroundHelper->Free();
    BackgroundHelper = nullptr;
  }
  // Only forgotten, not freed: the work transition comes from WorkManager.
  mWork = nullptr;
  if (WorkManager != nullptr) {
    WorkManager->Free();
    WorkManager = nullptr;
  }
  if (WorkDocument != nullptr) {
    WorkDocument->Free();
    WorkDocument = nullptr;
  }
  OptionsList = nullptr;
  NameEdit = GroupEdit = nullptr;
  StoreList = TypeButton = nullptr;
  TypeLine = nullptr;
  mEditButton = nullptr;
  TFrameDialogForm::Dispose();
}

void TSLMNewEffectDlg::FreeHelpers() {
  if (ListHelper != nullptr) {
    ListHelper->Free();
    ListHelper = nullptr;
  }
  if (ButtonHelper != nullptr) {
    ButtonHelper->Free();
    ButtonHelper = nullptr;
  }
}

std::u16string TSLMNewEffectDlg::TranslateEffectText(const std::u16string& text) {
  // The text serves as both the key and the default, so a name without a translation comes back
  // unchanged.
  return GetLangText(kEditorTexts, text, text);
}

void TSLMNewEffectDlg::Prepare(bool editAfterOk, bool createMode) {
  EditAfterOk = editAfterOk;
  CreateMode = createMode;
  // The rows are built once and reused by later calls, while the work manager below is made anew
  // each time.
  if (!mRowsBuilt) {
    mRowsBuilt = true;
    BuildCommonRows();
  }
  // The old transition came from the manager about to be freed, so the pointer goes first. The
  // document is emptied once that manager is gone and before the new one is built on it.
  mWork = nullptr;
  if (WorkManager != nullptr) WorkManager->Free();
  WorkDocument->Clear();
  WorkManager = New<TSLMEffectManager>(WorkDocument, ShowWidth, ShowHeight);
}

void TSLMNewEffectDlg::BuildCommonRows() {
  OptionsList = CreateFormComponent<TFrameOptionsList>(ClientPanel(), true, true);
  OptionsList->MarginLeft = OptionsList->MarginRight = Scale(kEffectEditorMargin);
  OptionsList->MarginTop = OptionsList->MarginBottom = ScaleY(kEffectEditorMargin);
  OptionsList->BackgroundColor = ClientPanel()->GetColor();
  OptionsList->Content->SetColor(OptionsList->BackgroundColor);
  OptionsList->Events()->AddHandler(kCtlAfterResize, this);
  // No rows exist yet, so the widest caption counts as 0 and the value column falls at a third of
  // the width. Later calls measure the real captions.
  SetupLineFormats();

  OptionsList->AddSectionHeader(EffectEditorText(u"CommonOptions", u"Common options?"), -1);
  TOptionsLine* line = OptionsList->AddLine(1);
  line->AddProp(AllocLinkCaptionProp, EffectEditorText(u"DlgLabel_EffName", u"Name of new transition?"), {});
  TOptionsProp* prop = line->AddProp(AllocEditProp, {}, {});
  prop->SetControlName(u"editname");
  // Stays null if the cell's control is of another type; the code that uses NameEdit and GroupEdit
  // checks for that.
  NameEdit = dynamic_cast<TFrameEdit*>(prop->Control());
  line = OptionsList->AddLine(1);
  line->AddProp(AllocLinkCaptionProp, EffectEditorText(u"DlgLabel_EffGroup", u"Group of new transition?"), {});
  prop = line->AddProp(AllocEditProp, {}, {});
  prop->SetControlName(u"editgroup");
  GroupEdit = dynamic_cast<TFrameEdit*>(prop->Control());

  OptionsList->AddSectionHeader(EffectEditorText(u"DlgLabel_StorePlace", u"Transition store place?"), -1);
  line = OptionsList->AddLine(1);
  line->AddProp(AllocLinkCaptionProp, EffectEditorText(u"DlgLabel_EffStore", u"Place to store new transition?"), {});
  StoreList = static_cast<TComboProp*>(line->AddProp(AllocComboProp, {}, {}));
  StoreList->SetControlName(u"storelist");

  OptionsList->AddSectionHeader(EffectEditorText(u"DlgLabel_ExtraSettings", u"Extra Settings for transition?"), -1);
  // The type row belongs to the common block: the rows after it are the variant kind's.
  TypeLine = OptionsList->AddLine(1);
  TypeLine->AddProp(AllocLinkCaptionProp, EffectEditorText(u"effecttypelabel", u"Variants type"), {});
  // The order has to follow the values of the kVariantType constants, because the index of the
  // chosen text is handed to SetVariantType as the type.
  const std::u16string types = EffectEditorText(u"efftype_none", u"Single one") + u"|" +
                               EffectEditorText(u"efftype_list", u"List") + u"|" +
                               EffectEditorText(u"efftype_buttons", u"Buttons");
  TypeButton = static_cast<TComboProp*>(TypeLine->AddProp(AllocComboProp, types, {}));
  TypeButton->SetControlName(u"effecttypebtn");
  TypeButton->Combo()->OnSelect = [this](TComboHelper* helper, TFrameControl*, bool final, const std::u16string& text) {
    if (TypeButton == nullptr) return;
    TypeButton->Button()->Caption()->SetCaption(text);
    // A choice that is not final only changes the caption on the button. Switching the type
    // deletes and rebuilds rows, so it waits for the final one.
    if (!final) return;
    for (int32_t i = 0; i < helper->Items->GetCount(); ++i)
      if (helper->Items->GetString(i) == text) {
        SetVariantType(i);
        return;
      }
  };
  // A hidden type row is still a line and is counted below, so CommonRowCount is the same in both
  // modes.
  TypeLine->SetVisible(FullMode);
  // Marks the border between the lines that stay and those deleted on each change of type.
  CommonRowCount = OptionsList->LineCount();

  AddOkButton(CommonLanguageText("BtnOk", u"OK"));
  AddCancelButton(CommonLanguageText("BtnCancel", u"Cancel"));
}

void TSLMNewEffectDlg::SetupLineFormats() {
  if (OptionsList == nullptr) return;
  TPoint client;
  OptionsList->GetClientSize(client);
  // Gives the columns a workable width while the list has no size yet or is very narrow.
  const int32_t width = std::max(client.X, Scale(200));
  const int32_t margin = Scale(kEffectEditorMargin);
  // The values start right of the widest caption of a row with a value, within a third to a
  // half of the width.
  int32_t caption = 0;
  for (TOptionsLine* line : OptionsList->Lines) {
    // Only rows that have a label and a value side by side are measured; headers, the variant list
    // and single cells would push the value column too far right.
    if (line->PropCount() < 2 || (line->FormatIndex != 1 && line->FormatIndex != 16 && line->FormatIndex != 18)) continue;
    TOptionsProp* label = line->Prop(0);
    caption = std::max(caption, label->GetPreferredWidth() + label->MarginLeft + label->MarginRight);
  }
  // With width 440 and margin 10, a widest caption of 120 gives 125, which is raised to 440 / 3 =
  // 146. A caption of 300 gives 305 and is cut back to 220.
  const int32_t value = std::clamp(caption + margin / 2, width / 3, width / 2);
  // The numbers are the left edges of the cells. For width 440 and value 146, format 3 puts its
  // third cell at 146 + 294 / 2 = 293.
  auto set = [this](int32_t index, std::initializer_list<int32_t> columns) {
    OptionsList->GetLineFormat(index)->Columns.assign(columns);
  };
  set(1, {0, value});
  set(2, {margin});
  set(3, {0, value, value + (width - value) / 2});
  set(16, {0, value, std::max(value, width - Scale(60))});
  set(17, {0});
  // Two small number edits with an "x" between them.
  set(18, {0, value, value + Scale(60), value + Scale(80), value + Scale(140)});
}

void TSLMNewEffectDlg::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (OptionsList != nullptr && sender == OptionsList && code == kCtlAfterResize) {
    // The columns depend on the width, so they are recomputed before the lines are laid out with
    // them.
    SetupLineFormats();
    OptionsList->UpdateLayout(0);
  } else if (mEditButton != nullptr && sender == mEditButton) {
    // The button goes with its row when the variant type changes; the pointer must not outlive it,
    // as it is compared with senders here.
    if (code == kCtlDestroying) mEditButton = nullptr;
    else if (code == kCtlClick) EditContent(WorkSection(SingleVariantName()));
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

void TSLMNewEffectDlg::AfterResize() { TFrameDialogForm::AfterResize(); }

bool TSLMNewEffectDlg::SetGroups(const std::vector<std::u16string>& names) {
  // The untranslated names are kept, since Execute takes the first one as the default group; the
  // drop-down gets the translated texts.
  Groups = names;
  if (GroupEdit == nullptr) return false;
  TComboHelper* combo = FindComboHelper(GroupEdit);
  // The drop-down is attached on the first call and only refilled on later ones.
  if (combo == nullptr) {
    TFrameControl* root = GetRootControl(this);
    combo = AttachComboToEdit(root != nullptr ? root : static_cast<TFrameControl*>(this), GroupEdit, true);
  }
  if (combo == nullptr) return false;
  std::vector<std::u16string> shown;
  for (const std::u16string& name : names) shown.push_back(TranslateEffectText(name));
  combo->Items->Clear();
  combo->AddItems(shown);
  return true;
}

void TSLMNewEffectDlg::SetStorePlaces(const std::vector<std::u16string>& names) {
  StorePlaces = names;
  if (StoreList == nullptr) return;
  std::u16string items;
  // The items keep the order of the names, because the chosen index goes back to the caller of
  // Execute as the library index.
  for (size_t i = 0; i < names.size(); ++i) items += (i > 0 ? u"|" : u"") + TranslateEffectText(names[i]);
  StoreList->Setup(items);
}

std::u16string TSLMNewEffectDlg::SingleVariantName() {
  if (mWork == nullptr) return {};
  // The first variant item names the section; without a usable item the node's own name does,
  // which is also the name SaveEffect gives the section of a single variant.
  if (TIniItem* item = mWork->GetVariantItem(0))
    if (!item->GetValue().empty()) return item->GetValue();
  return mWork->Node()->GetName();
}

TIniSection* TSLMNewEffectDlg::WorkSection(const std::u16string& name) { return EffectVariantSection(mWork, name); }

std::vector<std::u16string> TSLMNewEffectDlg::WorkVariantNames(int32_t count) {
  std::vector<std::u16string> names;
  if (mWork == nullptr) return names;
  // A negative count asks for as many names as the transition has variants.
  if (count < 0) count = mWork->GetVariantCount();
  // Asking for more names than there are fills up with new ones: a count of 3 on a transition with
  // 2 variants gives its two names and one new name, so the result has the length asked for.
  for (int32_t k = 0; k < count; ++k) {
    TIniItem* item = mWork->GetVariantItem(k);
    const std::u16string name = item != nullptr ? item->GetValue() : std::u16string();
    names.push_back(name.empty() ? NewVariantName() : name);
  }
  return names;
}

TEffectListTypeHelper* TSLMNewEffectDlg::EnsureListHelper(const std::u16string& text) {
  // The text matters only when the helper is made. Later calls return the existing helper, which
  // keeps the entries when the user switches to another type and back.
  if (ListHelper != nullptr) return ListHelper;
  ListHelper = New<TEffectListTypeHelper>(this);
  // As many names as the text has items; a text without items gives one variant.
  const std::u16string items = ReadPropField(text, u"items");
  // "A|B|C" has two bars and so three items. Without items the count is 0, WorkVariantNames
  // returns nothing, and one new name is added below.
  int32_t count = items.empty() ? 0 : static_cast<int32_t>(std::count(items.begin(), items.end(), u'|')) + 1;
  std::vector<std::u16string> names = WorkVariantNames(count);
  if (names.empty()) names.push_back(NewVariantName());
  ListHelper->Load(text, names, true);
  return ListHelper;
}

TEffectButtonTypeHelper* TSLMNewEffectDlg::EnsureButtonHelper(const std::u16string& text) {
  if (ButtonHelper != nullptr) return ButtonHelper;
  ButtonHelper = New<TEffectButtonTypeHelper>(this);
  if (text.empty()) {
    // A new table starts as the four directions around the "all" button.
    ButtonHelper->Load(u"type:buttons;col:3;row:3;used:010121010;icons:-1--3-17-4--6-", {NewVariantName()}, true);
  } else {
    // Here the transition's own variant count decides how many names are passed, not the layout
    // text.
    ButtonHelper->Load(text, WorkVariantNames(-1), true);
  }
  return ButtonHelper;
}

void TSLMNewEffectDlg::SetVariantType(int32_t type) {
  // Choosing the current type again does nothing. Execute sets the type to kVariantTypeNone
  // beforehand, so its first call gets past this test even if the last run ended with the same
  // type.
  if (type == VariantType || OptionsList == nullptr || type < kVariantTypeSingle || type > kVariantTypeButtons) return;
  // The kind shown until now keeps its state, normalised as it would be saved.
  TEffectTypeHelper* current = VariantType == kVariantTypeList     ? static_cast<TEffectTypeHelper*>(ListHelper)
                               : VariantType == kVariantTypeButtons ? static_cast<TEffectTypeHelper*>(ButtonHelper)
                                                                    : nullptr;
  if (current != nullptr) {
    // Read before the lines are deleted below, because the list helper takes order and captions
    // from its list box. Loading them back with assign leaves a state that no longer depends on
    // the rows.
    const std::u16string text = current->GetText();
    const std::vector<std::u16string> names = current->GetVariants();
    current->Hide();
    current->Load(text, names, true);
  }
  VariantType = type;
  // Deletes the rows of the old type together with the background lines. ShowBackgroundRows builds
  // the latter again, so that they stand below the new rows.
  OptionsList->DeleteLines(CommonRowCount, OptionsList->LineCount() - 1);
  if (BackgroundHelper != nullptr) BackgroundHelper->ForgetBackground();
  // Without full mode no variant rows are made and the type row stays hidden; the background rows
  // follow in both modes.
  if (FullMode) {
    if (TypeLine != nullptr) TypeLine->SetVisible(true);
    if (type == kVariantTypeSingle) AddSingleVariantRow();
    else if (type == kVariantTypeList) EnsureListHelper({})->Show();
    else if (type == kVariantTypeButtons) EnsureButtonHelper({})->Show();
    OptionsList->UpdateLayout(0);
    // Brings the drop-down in line when the type was set by Execute and not by the user.
    // VariantType already has the new value, so a select raised from here would end at the first
    // test.
    if (TypeButton != nullptr && type >= 0 && type < static_cast<int32_t>(TypeButton->Items().size()))
      TypeButton->SetValueText(IntToStrW(type));
  } else if (TypeLine != nullptr) {
    TypeLine->SetVisible(false);
  }
  ShowBackgroundRows();
  // The new rows can have wider captions, so the value column is worked out again before the last
  // layout.
  SetupLineFormats();
  OptionsList->UpdateLayout(0);
}

void TSLMNewEffectDlg::AddSingleVariantRow() {
  TOptionsLine* line = OptionsList->AddLine(1);
  // The empty first cell puts the button under the value column of the rows above.
  line->AddProp(AllocSpacerProp, {}, {});
  TOptionsProp* prop = line->AddProp(AllocButtonProp, EffectEditorText(u"btneditcaption", u"Edit"), {});
  prop->SetControlName(u"btnedit");
  mEditButton = dynamic_cast<TFrameButton*>(prop->Control());
  if (mEditButton != nullptr) mEditButton->Events()->AddHandlers({kCtlClick, kCtlDestroying}, this);
}

void TSLMNewEffectDlg::ShowBackgroundRows() {
  if (BackgroundHelper == nullptr) BackgroundHelper = New<TEffectCustomizeHelper>(OptionsList);
  // Bound before Show, which loads the rows from the bound transition. The helper is reused for
  // later transitions and pointed at the new one here.
  BackgroundHelper->BindTransition(mWork);
  BackgroundHelper->Show();
  OptionsList->UpdateLayout(0);
}

void TSLMNewEffectDlg::LayoutFromCommonRows() {
  if (OptionsList != nullptr) OptionsList->UpdateLayout(CommonRowCount);
}

int32_t TSLMNewEffectDlg::DialogHeight() {
  if (FullMode) return ScaleY(kEffDlgFullHeight);
  int32_t bottom = 0;
  // Only visible common rows count, so the hidden type row and the background rows add no height.
  // A lowest edge of 180, a margin of 10 and a button panel of 40 give 180 + 20 + 40 = 240.
  for (int32_t i = 0; i < CommonRowCount && i < OptionsList->LineCount(); ++i) {
    TOptionsLine* line = OptionsList->Line(i);
    if (!line->IsVisible()) continue;
    TPoint p;
    line->GetPosition(p);
    bottom = std::max(bottom, p.Y + line->Height());
  }
  return bottom + 2 * ScaleY(kEffectEditorMargin) + ButtonsPanel()->GetPreferredHeight(Width());
}

bool TSLMNewEffectDlg::Execute(TFormServices* services, TEffectProp* transition, int32_t& libraryIndex) {
  if (transition == nullptr || WorkManager == nullptr || OptionsList == nullptr) return false;
  // Asked before the copy, which would give a transition without variant its first one.
  if (transition->ReadValue(u"key").empty()) return false;
  VariantType = kVariantTypeNone;
  WorkManager->ClearCache();
  mWork = WorkManager->NewCustomEffect();
  if (mWork == nullptr) return false;
  // From here on the dialog and the objects editor change mWork; the caller's transition is not
  // written before SaveEffect, so cancelling needs no undo.
  mWork->CopyFrom(transition, true);
  WorkManager->SetDefaultTimeText(IntToStrW(transition->GetTime()));
  if (mWork->ReadValue(u"key").empty()) return false;

  // Rows left from an earlier run go before their helpers are freed, because the callbacks on the
  // list items and the drag helper hold a pointer to the list helper.
  OptionsList->DeleteLines(CommonRowCount, OptionsList->LineCount() - 1);
  if (BackgroundHelper != nullptr) BackgroundHelper->ForgetBackground();
  // Each transition starts from its own layout.
  FreeHelpers();
  FirstVariantName.clear();
  const std::u16string main = FindMainProperty(mWork);
  const std::u16string kind = ReadPropField(main, u"type");
  if (!main.empty() && SameTextW(kind, u"list")) {
    // Makes the helper with the transition's layout. SetVariantType then asks for it with an empty
    // text and gets this one instead of a default.
    EnsureListHelper(main);
    SetVariantType(kVariantTypeList);
  } else if (!main.empty() && SameTextW(kind, u"buttons")) {
    EnsureButtonHelper(main);
    SetVariantType(kVariantTypeButtons);
  } else {
    if (main.empty() || !SameTextW(kind, u"single")) {
      TIniItem* first = mWork->GetVariantItem(0);
      FirstVariantName = first != nullptr ? first->GetValue() : std::u16string();
    }
    SetVariantType(kVariantTypeSingle);
  }

  std::u16string caption = mWork->ReadValue(u"caption");
  if (caption.empty()) {
    caption = u"TransitionEffectName";
    mWork->WriteValue(u"caption", caption);
  }
  if (NameEdit != nullptr) NameEdit->SetText(TranslateEffectText(caption));
  // An index outside the known places leaves the drop-down alone. The index is also a result: it
  // changes only after OK and only when an item is chosen.
  if (StoreList != nullptr && libraryIndex >= 0 && libraryIndex < static_cast<int32_t>(StorePlaces.size()))
    StoreList->SetValueText(IntToStrW(libraryIndex));
  std::u16string group = mWork->ReadValue(u"group");
  if (group.empty() && !Groups.empty()) {
    group = Groups.front();
    mWork->WriteValue(u"group", group);
  }
  if (GroupEdit != nullptr) GroupEdit->SetText(TranslateEffectText(group));

  // Must be set before the calls below, as EditContent refuses to run without it. The guard clears
  // it on each way out, so no pointer to the caller's window is left behind.
  ParentServices = services;
  struct TClearParent {
    TSLMNewEffectDlg* Dialog;
    ~TClearParent() { Dialog->ParentServices = nullptr; }
  } clearParent{this};

  bool ok = false;
  TFormServices* own = Services();
  // In this case there is nothing to ask for: an existing transition in short mode goes straight
  // to its contents, and the dialog is not shown.
  if (!FullMode && !CreateMode && EditAfterOk) {
    ok = EditContent(WorkSection(mWork->Node()->GetName()));
  } else {
    if (own != nullptr) {
      own->SetCaption(CreateMode ? EffectEditorText(u"DlgCaption_Create", u"Create transition?")
                                 : EffectEditorText(u"DlgCaption_Rename", u"Change transition effect?"));
      const int32_t width = Scale(kEffDlgWidth);
      // The width is set first and the rows laid out with it, because DialogHeight reads the
      // positions of the finished rows. A height of 0 is replaced by 1.
      SetSize(width, Height() > 0 ? Height() : 1);
      OptionsList->UpdateLayout(0);
      SetDialogClientSize(this, own, width, DialogHeight());
      TRect area;
      SafeGetBounds(services, area);
      own->CenterOn(area);
      own->EnsureOnScreen(false);
    }
    if (NameEdit != nullptr) {
      NameEdit->TextControl()->SetFocus();
      NameEdit->TextControl()->SelectAll();
    }
    // RunModal, when set, replaces the modal loop. Without it and without a window of its own the
    // dialog counts as cancelled.
    ok = RunModal ? RunModal(this, services) : (own != nullptr && own->ShowModal(services));
    if (ok && VariantType == kVariantTypeSingle && EditAfterOk) {
      const std::u16string name = mWork->Node()->GetName();
      // Only a variant whose section does not exist yet is opened after OK. If its editing fails,
      // Execute returns false and nothing is saved.
      if (mWork->GetSection(name, false) == nullptr) ok = EditContent(WorkSection(name));
    }
  }
  if (!ok) return false;
  SaveEffect(transition);
  if (StoreList != nullptr) {
    const int32_t chosen = GetComboItemIndex(StoreList->Combo(), StoreList->Button());
    if (chosen >= 0) libraryIndex = chosen;
  }
  return true;
}

void TSLMNewEffectDlg::SaveEffect(TEffectProp* target) {
  if (target == nullptr || mWork == nullptr || target->Manager() == nullptr || target->Manager()->ReadOnly) return;
  auto checks = MakeRef<TIniSection>();
  // Taken before the keys are rewritten and put back at the very end, since the rewrite drops the
  // keys that hold the choice of variants.
  SaveCheckedVariants(target, checks.Get());

  // The keys are rewritten on a copy of the node that the target then takes over, so that the
  // target reads its new variant keys at once.
  TRef<TIniObject> node = TRef<TIniObject>::Adopt(static_cast<TIniObject*>(target->Node()->Clone()));
  // The scratch transition wraps the cloned node, so keys removed through it and keys written to
  // the node directly end up in the same place.
  auto scratch = MakeRef<TEffectProp>(node.Get(), WorkManager);
  const std::u16string targetName = target->IsReference() ? target->GetName() : target->Node()->GetName();
  std::vector<std::pair<std::u16string, std::u16string>> copies;  // (source variant, target variant)
  if (VariantType == kVariantTypeList || VariantType == kVariantTypeButtons) {
    TEffectTypeHelper* helper = VariantType == kVariantTypeList ? static_cast<TEffectTypeHelper*>(ListHelper)
                                                                : static_cast<TEffectTypeHelper*>(ButtonHelper);
    const std::u16string layout = helper != nullptr ? helper->GetText() : std::u16string();
    const std::vector<std::u16string> names = helper != nullptr ? helper->GetVariants() : std::vector<std::u16string>();
    RemoveKeysExcept(scratch.Get(), MultiVariantKeys());
    const int32_t n = static_cast<int32_t>(names.size());
    // Two variants a and b give key=mainprop, mainprop=00, slide_10=a and slide_01=b; the position
    // of the 1 is the variant's index in the layout text.
    node->WriteString(u"key", u"mainprop");
    node->WriteString(u"sectionfield", u"mainprop");
    node->WriteString(u"userprops", u"1");
    node->WriteString(u"prop1", u"id:mainprop;" + layout);
    node->WriteString(u"mainprop", std::u16string(static_cast<size_t>(n), u'0'));
    for (int32_t j = 0; j < n; ++j) {
      node->WriteString(VariantItemName(j, n), names[static_cast<size_t>(j)]);
      // With several variants the sections keep their names, so source and target differ only in
      // the document they are in.
      copies.emplace_back(names[static_cast<size_t>(j)], names[static_cast<size_t>(j)]);
    }
  } else {
    RemoveKeysExcept(scratch.Get(), SingleVariantKeys());
    node->WriteString(u"key", u"checked");
    node->WriteString(u"slide_1", targetName);
    // A single variant may have any name in the work copy; in the target its section takes the
    // transition's name, which "slide_1" refers to.
    copies.emplace_back(SingleVariantName(), targetName);
  }
  // The writes below have to follow this call, which replaces the target's keys with those of the
  // scratch copy.
  target->Assign(scratch.Get(), false);
  for (const auto& [from, to] : copies) {
    // A variant that was never opened has no section yet; WorkSection makes one with default
    // contents, so the target does not get a name without a section.
    TIniSection* source = WorkSection(from);
    TIniSection* section = target->GetSection(to, true);
    if (source != nullptr && section != nullptr && section != source) section->Assign(source);
  }
  // An emptied field does not erase anything: the caption or group carried over by the rewrite
  // stays.
  if (NameEdit != nullptr && !NameEdit->GetText().empty()) target->WriteValue(u"caption", NameEdit->GetText());
  if (GroupEdit != nullptr && !GroupEdit->GetText().empty()) target->WriteValue(u"group", GroupEdit->GetText());
  if (BackgroundHelper != nullptr) BackgroundHelper->SaveOptionsTo(target);
  RestoreCheckedVariants(target, checks.Get());
}

bool TSLMNewEffectDlg::EditContent(TIniSection* section) {
  if (section == nullptr || ParentServices == nullptr || mWork == nullptr) return false;
  // A missing time becomes 2000 here, and a time of 0 or less on the next step; the value used is
  // written back into the section at the end.
  int32_t time = ReadInteger(section->FindKey(u"CustomEffTime"), kDefaultContentTime);
  // A slide of no time cannot be edited.
  if (time <= 0) time = kDefaultContentTime;
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(NewEffectSourceProject(section, time));
  if (!project || project->GetSlides()->GetCount() < 1) return false;
  TIniList* slide = project->GetSlides()->GetItem(0)->GetSection();
  // Takes over background settings changed in the rows but not yet saved, so the editor shows what
  // the dialog shows.
  if (BackgroundHelper != nullptr) BackgroundHelper->SaveOptionsTo(mWork);
  mWork->WriteBackgroundOptions(slide);
  TIniSection* main = project->GetIniFile()->FindOrAddSection(u"Main");
  main->WriteString(u"opt_scr_width", IntToStrW(ShowWidth));
  main->WriteString(u"opt_scr_height", IntToStrW(ShowHeight));
  for (const TBackgroundKey& key : kBackgroundKeys) main->WriteString(key.Main, ReadString(slide, key.Slide, u""));

  TFormServices* made = nullptr;
  TSlmObjectEditorFrame* frame = CreateObjectEditorFrame(GetSlmProgram(), false, made);
  // The window is taken into ownership before the test below, so it is released too when no frame
  // was made.
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  if (frame == nullptr || !services) return false;
  services->SetCaption(GetLangText(u"Objects", u"EffectEditor", u"Editor of transition effect?"));
  frame->SetSlide(project.Get(), 0);
  // Over the dialog while it is shown, else over the caller's window.
  TFormServices* own = Services();
  TFormServices* owner = own != nullptr && own->GetState(kFormStateVisible) ? own : ParentServices;
  if (RunContentEditor) RunContentEditor(frame, owner, ParentServices);
  else frame->Execute(owner, ParentServices);
  // Takes the project away from the frame before both are released at the end of the function.
  frame->SetSlide(nullptr, 0);

  // Fetched again, since the editor may have replaced the slide's section while it ran.
  slide = project->GetSlides()->GetItem(0)->GetSection();
  // The section takes the whole slide, so the undo id is removed and the size, background and time
  // are written after it. The editor's outcome is not looked at: true means that it ran and the
  // section was taken over.
  section->Assign(slide);
  // An undo id names a section of the edited project only: carried on, it would make another
  // project's undo take this section for one of its own.
  if (TIniItem* undo = section->FindKey(u"undoid")) undo->Free();
  section->WriteString(u"opt_scr_width", ReadString(main, u"opt_scr_width", u""));
  section->WriteString(u"opt_scr_height", ReadString(main, u"opt_scr_height", u""));
  // The background comes from "Main" and not from the slide, because that is where the objects
  // editor works on it; these values replace the ones just assigned.
  for (const TBackgroundKey& key : kBackgroundKeys) section->WriteString(key.Slide, ReadString(main, key.Main, u""));
  section->WriteString(u"CustomEffTime", IntToStrW(time));
  return true;
}

void TSLMNewEffectDlg::CopyVariant(TIniList* section) {
  const std::u16string text = EffectSectionClipboardText(section);
  // A missing section gives an empty text, and the clipboard then keeps what it holds.
  if (!text.empty()) WriteClipboardText(text);
}

bool TSLMNewEffectDlg::PasteVariant(TIniList* section) {
  std::u16string text;
  // An unreadable clipboard leaves the section unchanged, as does a text without a section further
  // on.
  if (section == nullptr || !ReadClipboardText(text)) return false;
  return PasteEffectSectionText(text, section);
}

TSLMNewEffectDlg* NewEffectEditDialog(int32_t showWidth, int32_t showHeight, TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [&](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSLMNewEffectDlg>(root, true, true, showWidth, showHeight, EffectEditorFullMode);
      },
      kHostDialog);
  // The caller gets the window through services and has to hold on to it while using the returned
  // dialog. Prepare comes next, because Execute returns false without a work manager.
  services = TRef<TFormServices>::Adopt(made);
  auto* dialog = static_cast<TSLMNewEffectDlg*>(object);
  // Dialog and window are handed out together or not at all: if either is missing, the reference
  // is dropped and null returned.
  if (dialog == nullptr || !services) {
    services.Reset();
    return nullptr;
  }
  return dialog;
}

}  // namespace slm
