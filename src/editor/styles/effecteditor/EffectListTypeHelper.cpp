/*
 * Holds the variants both as Entries and as items of a list box. Entries outlives the rows and
 * fills them, but while the rows exist the list leads, since dragging and renaming change the
 * items first. The actions that work on Entries therefore call ReadEntriesFromList before anything
 * else, change the vector, rebuild the items with Fill and select again. Clicks and list changes
 * arrive through HandleEvent. Item 0 is the spacer, so entry k is item k + 1 throughout.
 */
#include "editor/styles/effecteditor/EffectListTypeHelper.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "editor/filebrowser/dragdrop/kvDragDropFrameList.h"
#include "editor/styles/effecteditor/slmEffectEditDlg.h"
#include "editor/styles/transitions/slmEffectIcons.h"
#include "editor/styles/transitions/slmEffectPresets.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

namespace {

// The variant list cell: a tool bar above a list box that takes the height of its rows.
class TEffectVariantListProp : public TOptionsProp {
 public:
  explicit TEffectVariantListProp(TDrawFrame* frame) : TOptionsProp(frame) {
    Tools = CreateFramePanel(CreateChildFrame(), nullptr);
    Tools->Name = "listtool";
    Tools->SetColor(0);
    Box = CreateFrameListBox(Frame(), std::string());
    Box->Name = "listtransitions";
    Box->ListFillsContent = true;
    Box->LimitContentWidth = true;
    SetControls(Box, nullptr);
  }
  void AfterResize() override {
    const int32_t tools = ToolsHeight();
    Tools->SetBounds(TRect{0, 0, mWidth, tools});
    // The lower edge is held at or below the tool bar: with tools 29 high and a cell of only 20,
    // the box runs from 29 to 29 and is empty instead of upside down.
    Box->SetBounds(TRect{0, tools, mWidth, std::max(tools, mHeight)});
    LayoutTools();
    TFrameControl::AfterResize();
  }
  int32_t GetPreferredHeight(int32_t width) override {
    // The rows and the box's borders.
    return ToolsHeight() + Box->List->GetPreferredHeight(width) + ScaleY(6);
  }
  // The tallest tool plus half a margin: buttons 24 high and a margin of 10 give 24 + 5 = 29.
  // AfterResize and GetPreferredHeight both use it, so the box starts where the height calculation
  // assumed.
  int32_t ToolsHeight() {
    int32_t height = 0;
    for (TFrameControl* c = Tools->FirstChild(); c != nullptr; c = c->NextSibling())
      height = std::max(height, c->Height());
    return height + ScaleY(kEffectEditorMargin) / 2;
  }
  // Left to right, half a margin apart, each centred vertically; a spacer pushes the rest right.
  void LayoutTools() {
    const int32_t gap = Scale(kEffectEditorMargin) / 2;
    const int32_t height = Tools->Height();
    int32_t x = 0;
    for (TFrameControl* c = Tools->FirstChild(); c != nullptr; c = c->NextSibling()) {
      // The spacer is hidden and gets no position; it only widens the distance. With a gap of 5,
      // the next tool starts 5 + 10 = 15 pixels after the end of the previous one.
      if (c->Name == "spacer") {
        x += 2 * gap;
        continue;
      }
      c->SetPosition(x, (height - c->Height()) / 2);
      x += c->Width() + gap;
    }
  }

  TFramePanel* Tools = nullptr;
  TFrameListBox* Box = nullptr;

 protected:
  ~TEffectVariantListProp() override = default;
};

TOptionsProp* AllocEffectVariantListProp(TDrawFrame* frame) { return New<TEffectVariantListProp>(frame); }

// A tool button: a picture (16 pixels) with a hint, or a caption.
TFrameButton* AddListTool(TFramePanel* tools, const char* name, int32_t image, const std::u16string& caption,
                          const std::u16string& hint) {
  TFrameButton* button = AllocFrameButton(tools->CreateChildFrame(), nullptr);
  button->Name = name;
  // A negative image number asks for a text button. If a picture cannot be loaded, the button
  // still gets its hint but shows no picture.
  if (image >= 0) {
    if (TImage* picture = LoadEffectToolImage(image, 16)) button->Caption()->AddImage(picture, true);
    SetFrameControlHint(button, hint);
  } else {
    button->Caption()->SetCaption(caption);
  }
  // Sized last, so that the preferred size takes in the picture or caption set above.
  button->SetSize(button->GetPreferredWidth(), button->GetPreferredHeight(0));
  return button;
}

}  // namespace

// Without a dialog the base class gets no list either; DuplicateSelected and EditSelected check
// Dialog for that case.
TEffectListTypeHelper::TEffectListTypeHelper(TSLMNewEffectDlg* dialog)
    : TEffectTypeHelper(dialog != nullptr ? dialog->OptionsList : nullptr), Dialog(dialog) {}

void TEffectListTypeHelper::Load(const std::u16string& text, const std::vector<std::u16string>& names, bool assign) {
  const std::vector<std::u16string> captions = ReadListCaptions(text, false);
  // Names and captions are paired by position. Names {a, empty} with the single caption "Left"
  // give the entry a with "Left", then an entry with a new name and the default caption.
  if (assign || text.empty()) {
    Entries.clear();
    for (size_t k = 0; k < names.size(); ++k) {
      TEffectListEntry entry;
      entry.Name = names[k].empty() ? NewVariantName() : names[k];
      entry.Caption = k < captions.size() && !captions[k].empty() ? captions[k] : DefaultVariantCaption();
      Entries.push_back(entry);
    }
    return;
  }
  // Names stay as they are here, so the entries keep pointing at their sections. Surplus captions
  // are ignored: three captions for two entries change two.
  for (size_t k = 0; k < Entries.size() && k < captions.size(); ++k)
    if (!captions[k].empty()) Entries[k].Caption = captions[k];
}

void TEffectListTypeHelper::ReadEntriesFromList() {
  // Without rows Entries is the only copy and must stay as it is.
  if (ListBox == nullptr) return;
  std::vector<TEffectListEntry> entries;
  // Starts at 1 to pass over the spacer; rows of another item type are skipped as well. The new
  // vector replaces Entries only when it is complete.
  for (int32_t i = 1; i < ListBox->List->Count(); ++i) {
    auto* item = dynamic_cast<TEffectListItem*>(ListBox->List->GetItem(i));
    if (item == nullptr) continue;
    entries.push_back(TEffectListEntry{item->VariantName(), item->CaptionText()});
  }
  Entries = std::move(entries);
}

std::u16string TEffectListTypeHelper::GetText() {
  ReadEntriesFromList();
  std::vector<std::u16string> captions;
  for (const TEffectListEntry& entry : Entries) captions.push_back(entry.Caption);
  return ListLayoutText(captions);
}

std::vector<std::u16string> TEffectListTypeHelper::GetVariants() {
  // GetText reads the list in the same way, so name k belongs to caption k as long as the list
  // does not change between the two calls.
  ReadEntriesFromList();
  std::vector<std::u16string> names;
  for (TEffectListEntry& entry : Entries) {
    if (entry.Name.empty()) entry.Name = NewVariantName();
    names.push_back(entry.Name);
  }
  return names;
}

void TEffectListTypeHelper::CreateRows() {
  // Format 17 has a single column at 0 in the dialog's SetupLineFormats, so the cell starts at the
  // left edge of the list.
  TOptionsLine* line = List->AddLine(17);
  // The cast holds because the allocator passed in the same call makes exactly this type.
  auto* prop = static_cast<TEffectVariantListProp*>(line->AddProp(AllocEffectVariantListProp, {}, {}));
  ListBox = prop->Box;
  ToolPanel = prop->Tools;
  ListBox->Events()->AddHandler(kCtlDestroying, this);
  // Selection changes come from the inner list, not from the box. Both are watched for
  // destruction, and either one going clears the pointers.
  ListBox->List->Events()->AddHandlers({kCtlChange, kCtlDestroying}, this);
  AddListTool(prop->Tools, "btnnew", kEffectToolAdd, {}, EffectEditorText(u"listitem_new", u"New Variant"));
  AddListTool(prop->Tools, "btndel", kEffectToolRemove, {}, EffectEditorText(u"listitem_remove", u"Remove Variant"));
  AddListTool(prop->Tools, "btnduplicate", -1, EffectEditorText(u"btnduplicatecaption", u"Duplicate"), {});
  AddListTool(prop->Tools, "btnedit", -1, EffectEditorText(u"btneditcaption", u"Edit"), {});
  AddListTool(prop->Tools, "btnrename", -1, EffectEditorText(u"btnrenamecaption", u"Rename?"), {});
  TFrameControl* spacer = CreateFramePanel(prop->Tools->CreateChildFrame(), nullptr);
  spacer->Name = "spacer";
  spacer->SetVisible(false);
  AddListTool(prop->Tools, "btnup", kEffectToolUp, {}, {});
  AddListTool(prop->Tools, "btndown", kEffectToolDown, {}, {});
  for (TFrameControl* c = prop->Tools->FirstChild(); c != nullptr; c = c->NextSibling())
    if (c->Name != "spacer") c->Events()->AddHandler(kCtlClick, this);
  TDragDropFrameListHelper* drag = GetDragDropListHelper(ListBox->List, ListBox);
  // The spacer row stays first.
  drag->OnCanDrag = [](TFrameListItem*, int32_t index) { return index >= 1; };
  drag->OnCanDropAt = [](TFrameListItem*, int32_t index) { return index >= 1; };
  // After a drop the items have the new order. Entries is read again before UpdateTools, which
  // compares the selection with the number of entries.
  drag->OnDragEnd = [this](TFrameListItem*, bool) {
    ReadEntriesFromList();
    UpdateTools();
  };
  // Comes last because Fill ends in UpdateTools, which looks the tools up by name.
  Fill();
}

void TEffectListTypeHelper::Fill() {
  if (ListBox == nullptr) return;
  TFrameList* list = ListBox->List;
  list->BeginUpdate();
  list->Clear();
  // The spacer takes index 0; SelectedEntry, SelectEntry and ReadEntriesFromList all count on it
  // being there.
  list->InsertDivider(0, ListBox->ScaleY(kEffectEditorMargin));
  for (const TEffectListEntry& entry : Entries) {
    // The current count is the insert position, so items are appended: with just the spacer
    // present, the first entry lands at index 1.
    auto* item = New<TEffectListItem>(list, list->Count(), entry.Name, entry.Caption);
    // A rename changes the item's caption first; this carries it over into Entries.
    item->OnRenamed = [this](TEffectListItem*) { ReadEntriesFromList(); };
  }
  list->EndUpdate();
  // Fill leaves the first entry selected. Callers that want another one select it afterwards and
  // then update the tools again.
  SelectEntry(0);
  UpdateTools();
}

TFrameControl* TEffectListTypeHelper::Tool(const char* name) {
  return ToolPanel != nullptr ? FindControlByName(ToolPanel, name) : nullptr;
}

int32_t TEffectListTypeHelper::SelectedEntry() {
  if (ListBox == nullptr) return -1;
  TFrameList* list = ListBox->List;
  for (int32_t i = 1; i < list->Count(); ++i)
    if (list->GetItem(i)->Selected) return i - 1;
  return -1;
}

void TEffectListTypeHelper::SelectEntry(int32_t entry) {
  if (ListBox == nullptr) return;
  TFrameList* list = ListBox->List;
  list->DeselectAll();
  if (TFrameListItem* item = list->GetItem(entry + 1)) {
    item->SetSelected(true);
    item->SetFocus();
  }
}

void TEffectListTypeHelper::UpdateTools() {
  const int32_t selected = SelectedEntry();
  // Entries must match the list here. With 3 entries and the last one selected, selected is 2: up
  // and remove are enabled, down is not, as 2 < 2 fails.
  const int32_t count = static_cast<int32_t>(Entries.size());
  const bool any = selected >= 0;
  auto enable = [this](const char* name, bool enabled) {
    if (TFrameControl* tool = Tool(name)) tool->SetEnabled(enabled);
  };
  enable("btnduplicate", any);
  enable("btnedit", any);
  enable("btnrename", any);
  enable("btndel", any && count > 1);
  enable("btnup", any && selected > 0);
  enable("btndown", any && selected < count - 1);
  if (ListBox != nullptr && List != nullptr) {
    TOptionsLine* line = nullptr;
    // The box sits inside a cell of an options line, at a depth not fixed here, so the parents are
    // walked until the line turns up. Without a line the layout starts at 0.
    for (TFrameControl* c = ListBox->Parent(); c != nullptr && line == nullptr; c = c->Parent())
      line = dynamic_cast<TOptionsLine*>(c);
    List->UpdateLayout(line != nullptr ? line->Index : 0);
  }
}

void TEffectListTypeHelper::NewEntry() {
  ReadEntriesFromList();
  // The spacer row is counted, as the list shows it.
  const int32_t rows = ListBox != nullptr ? ListBox->List->Count() : static_cast<int32_t>(Entries.size()) + 1;
  // The number is the new entry's own place: with two entries the list has three rows, and the new
  // caption ends in 3.
  Entries.push_back(TEffectListEntry{NewVariantName(), EffectEditorText(u"transitionlist_defname", u"transition?") + u" " +
                                                      IntToStrW(rows)});
  Fill();
  SelectEntry(static_cast<int32_t>(Entries.size()) - 1);
  UpdateTools();
}

void TEffectListTypeHelper::DeleteSelected() {
  ReadEntriesFromList();
  const int32_t selected = SelectedEntry();
  // The last remaining variant cannot be removed, matching the enabled state of the tool. Only the
  // entry goes; the variant's section stays in the work document, and SaveEffect does not copy it
  // because its name is no longer listed.
  if (selected < 0 || Entries.size() < 2) return;
  Entries.erase(Entries.begin() + selected);
  Fill();
  // The selection stays at the same place, or moves up when the last entry was removed: removing
  // entry 2 of three gives min(2, 1) = 1.
  SelectEntry(std::min(selected, static_cast<int32_t>(Entries.size()) - 1));
  UpdateTools();
}

void TEffectListTypeHelper::DuplicateSelected() {
  ReadEntriesFromList();
  const int32_t selected = SelectedEntry();
  if (selected < 0 || Dialog == nullptr) return;
  const TEffectListEntry source = Entries[static_cast<size_t>(selected)];
  TEffectListEntry copy{NewVariantName(), source.Caption + u" copy"};
  // The contents live in a section named after the variant, so the copy needs its own section
  // under its new name. Sharing the name would make an edit of one variant change the other.
  TIniSection* from = EffectVariantSection(Dialog->WorkEffect(), source.Name);
  TIniSection* to = EffectVariantSection(Dialog->WorkEffect(), copy.Name);
  if (from != nullptr && to != nullptr) to->Assign(from);
  Entries.push_back(copy);
  Fill();
  SelectEntry(static_cast<int32_t>(Entries.size()) - 1);
  UpdateTools();
}

void TEffectListTypeHelper::EditSelected() {
  ReadEntriesFromList();
  const int32_t selected = SelectedEntry();
  if (selected < 0 || Dialog == nullptr) return;
  Dialog->EditContent(EffectVariantSection(Dialog->WorkEffect(), Entries[static_cast<size_t>(selected)].Name));
  UpdateTools();
}

void TEffectListTypeHelper::MoveSelected(int32_t delta) {
  ReadEntriesFromList();
  const int32_t selected = SelectedEntry();
  const int32_t target = selected + delta;
  // The selection is tested separately: with nothing selected it is -1, and moving down would give
  // the valid looking target 0. Moving entry 0 up gives -1 and is refused.
  if (selected < 0 || target < 0 || target >= static_cast<int32_t>(Entries.size())) return;
  std::swap(Entries[static_cast<size_t>(selected)], Entries[static_cast<size_t>(target)]);
  Fill();
  SelectEntry(target);
  UpdateTools();
}

void TEffectListTypeHelper::RenameSelected() {
  const int32_t selected = SelectedEntry();
  if (selected < 0 || ListBox == nullptr) return;
  // Only starts the rename on the item; the new caption comes back through the OnRenamed callback
  // set in Fill.
  if (auto* item = dynamic_cast<TEffectListItem*>(ListBox->List->GetItem(selected + 1))) item->Rename();
}

void TEffectListTypeHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEffectTypeHelper::HandleEvent(sender, code, param);
  if (code == kCtlDestroying) {
    if (ListBox != nullptr && (sender == ListBox || sender == ListBox->List)) {
      // The tool panel belongs to the same cell as the box, so both pointers are dropped together.
      // Entries stays and fills the rows when they are built again.
      ListBox = nullptr;
      ToolPanel = nullptr;
    }
    // A destroyed sender leaves here, before the code below casts the sender and reads its name
    // and parent.
    return;
  }
  if (ListBox != nullptr && sender == ListBox->List && code == kCtlChange) {
    UpdateTools();
    return;
  }
  auto* tool = dynamic_cast<TFrameControl*>(sender);
  // Only direct children of this helper's tool panel count as tools, so clicks from elsewhere
  // cannot set off an action by a matching name.
  if (code != kCtlClick || tool == nullptr || ToolPanel == nullptr || tool->Parent() != ToolPanel) return;
  if (tool->Name == "btnnew") NewEntry();
  else if (tool->Name == "btndel") DeleteSelected();
  else if (tool->Name == "btnduplicate") DuplicateSelected();
  else if (tool->Name == "btnedit") EditSelected();
  else if (tool->Name == "btnrename") RenameSelected();
  else if (tool->Name == "btnup") MoveSelected(-1);
  else if (tool->Name == "btndown") MoveSelected(1);
}

}  // namespace slm
