// The Toolbars page of the program settings dialog.
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/app/preferences/UnitPreferences2.h"
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"
#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

// Shows four toolbars as one grouped check list and turns the edited rows back into ini sections.
// FillToolbarList builds the rows from a layout document, and WriteToolbarList numbers them again
// from the list order, so a row belongs to the nearest group row above it. Edits lead to
// PreviewToolbars, which hands a merged document to the preview handler and leaves the disk alone.
// StoreToolbars writes the program's toolbar file through SpliceToolbarSections, while the save
// button writes a separate profile file.
const char16_t* const kManagedToolbars[kManagedToolbarCount] = {u"top-left", u"top-right", u"bottom-left",
                                                                u"statusbar-left"};

namespace {

constexpr char16_t kPageSection[] = u"FormProgramSettings";
constexpr TArgbColor kListColor = 0xFFFAFAFA;

// Gaps have no check box in the list: they are either present or absent, unlike buttons, which can
// be listed but unchecked.
bool IsGap(const std::u16string& name) { return name == u"separator" || name == u"spacer"; }

// The name is also the fallback text: "spacer" looks up "LabelToolbar_ztbspacer" and passes
// "spacer" as the default.
std::u16string ItemCaption(const std::u16string& name) {
  return GetLangText(kPageSection, u"LabelToolbar_ztb" + name, name);
}

// A document read from the file; nil when it is missing or cannot be read.
TRef<TIniFile> ReadLayout(const std::u16string& fileName) {
  auto document = MakeRef<TIniFile>();
  if (fileName.empty() || !FileExistsW(fileName) || !document->LoadFromFile(fileName)) return {};
  return document;
}

// Both slash kinds count, so "a/b\c.ztb" gives "a/b". A name without a slash gives an empty
// folder.
std::u16string ProfileFolderOf(const std::u16string& file) {
  const size_t slash = file.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : file.substr(0, slash);
}

}  // namespace

// Rebuilds the whole list from the layout. A null layout still gives the four group rows, just
// without items, so the page can be used when no file could be read.
void FillToolbarList(TGroupCheckListkBox* list, TIniFile* layout) {
  if (!list) return;
  // Filling is not the user's change.
  auto onChange = std::move(list->OnChange);
  // Cleared explicitly, because moving from a callback does not promise to leave it empty. It is
  // put back at the end of the function, so an early return added in between would lose it.
  list->OnChange = nullptr;
  list->List()->BeginUpdate();
  list->Clear();
  for (int32_t bar = 0; bar < kManagedToolbarCount; ++bar) {
    const std::u16string section = kManagedToolbars[bar];
    // The tag limits where MoveToolbarRow may take a row: the first three bars share 0, so items
    // can pass between them, while the last bar's rows carry their own tag. This relies on the
    // status bar staying last in kManagedToolbars.
    const int32_t tag = bar == kManagedToolbarCount - 1 ? kStatusBarRowTag : 0;
    // Only the caption's key is shortened. The group's Name keeps the full section name, which
    // WriteToolbarList needs to find the section again.
    const std::u16string key = section == u"statusbar-left" ? std::u16string(u"statusbar") : section;
    TCheckListItem* group = list->AddGroup(GetLangText(kPageSection, u"LabelToolbar_" + key, section));
    group->Name = WideToUTF8(section);
    group->Tag = tag;
    TIniSection* items = layout ? layout->FindSection(section) : nullptr;
    // Numbers must run without a hole: with item1, item2 and item4 present, reading stops after
    // item2.
    for (int32_t n = 1; items; ++n) {
      TIniItem* entry = items->FindKey(u"item" + IntToStrW(n));
      if (!entry) break;
      const std::u16string value = entry->GetValue();
      const size_t comma = value.find(u',');
      // Exactly two fields: the name and the shown flag.
      if (comma == std::u16string::npos || value.find(u',', comma + 1) != std::u16string::npos) break;
      const std::u16string name = value.substr(0, comma);
      // Any flag other than "0" counts as shown, so "open,1" and "open," both give a checked row
      // and "open,0" an unchecked one.
      const bool shown = value.substr(comma + 1) != u"0";
      TCheckListItem* row = nullptr;
      if (IsGap(name)) {
        // A hidden gap gets no row, as a plain row could not show that state. The next
        // WriteToolbarList therefore drops it and closes up the numbers.
        if (!shown) continue;
        row = list->InsertItem(list->Count(), kCheckListPlain, ItemCaption(name));
      } else {
        row = list->AddCheckItem(ItemCaption(name), shown);
      }
      row->Name = WideToUTF8(name);
      // Items take their group's tag, since MoveToolbarRow compares the tags of neighbouring rows
      // whether they are groups or items.
      row->Tag = tag;
    }
  }
  list->List()->InsertDivider(list->Count(), 0);
  if (TFrameListItem* divider = list->List()->GetItem(list->Count() - 1))
    divider->SetSize(divider->Width(), list->ScaleY(12));
  list->List()->EndUpdate();
  list->OnChange = std::move(onChange);
}

// Walks the rows once from top to bottom, with the last group row seen deciding the section.
// Moving a row past a group row is thus all it takes to give it to another bar.
void WriteToolbarList(TGroupCheckListkBox* list, TIniFile* layout) {
  if (!list || !layout) return;
  // Only the bars the page shows are rewritten: every other section keeps its bytes.
  for (const char16_t* section : kManagedToolbars)
    if (TIniSection* s = layout->FindSection(section)) s->Clear();
  TIniSection* current = nullptr;
  int32_t number = 0;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TCheckListItem* row = list->GetItem(i);
    if (!row) continue;
    if (row->Kind() == kCheckListGroup) {
      current = layout->FindOrAddSection(UTF8ToWide(row->Name));
      // Each bar counts from item1 again, which is where FillToolbarList starts reading.
      number = 0;
      continue;
    }
    // Rows above the first group have no section to go to and are left out.
    if (!current) continue;
    // A row without a check box is written as shown, so a gap becomes "spacer,1".
    const bool shown = row->Kind() != kCheckListCheck || row->IsChecked();
    current->WriteString(u"item" + IntToStrW(++number), UTF8ToWide(row->Name) + (shown ? u",1" : u",0"));
  }
}

// Returns the original text with the managed sections replaced. It edits text instead of saving a
// parsed document, so comments, spacing and order in the other sections survive.
std::string SpliceToolbarSections(const std::string& original, TGroupCheckListkBox* list) {
  auto written = MakeRef<TIniFile>();
  WriteToolbarList(list, written.Get());
  // One CRLF anywhere in the original selects CRLF for the new lines. An empty original gets plain
  // LF.
  const std::string eol = original.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  // The header is produced even when the bar has no items, so an emptied bar stays in the file as
  // an empty section.
  const auto block = [&](const char16_t* section) {
    std::string text = "[" + WideToUTF8(section) + "]" + eol;
    if (TIniSection* s = written->FindSection(section))
      for (int32_t n = 1;; ++n) {
        TIniItem* item = s->FindKey(u"item" + IntToStrW(n));
        if (!item) break;
        text += "item" + std::to_string(n) + "=" + WideToUTF8(item->GetValue()) + eol;
      }
    return text;
  };
  // Gives the bar's index in kManagedToolbars, which also indexes seen, or -1 for a section that
  // is copied through.
  const auto managed = [](const std::string& header) -> int32_t {
    for (int32_t i = 0; i < kManagedToolbarCount; ++i)
      if (SameTextW(UTF8ToWide(header), kManagedToolbars[i])) return i;
    return -1;
  };
  // Line by line: the managed sections' lines are replaced, every other byte is copied.
  std::string result;
  bool seen[kManagedToolbarCount] = {};
  bool skipping = false;
  int32_t blanks = 0;
  size_t start = 0;
  while (start < original.size()) {
    size_t end = original.find('\n', start);
    // The line keeps its newline, so copying it reproduces the ending exactly. A last line without
    // a newline runs to the end of the text.
    end = end == std::string::npos ? original.size() : end + 1;
    const std::string line = original.substr(start, end - start);
    start = end;
    // The UTF-8 byte order mark is passed over like indentation, so a section header on the first
    // line is still recognised. With the three mark bytes before "[top-left]", first is 3 and
    // those bytes are copied ahead of the new block.
    const size_t first = line.find_first_not_of(" \t\xEF\xBB\xBF");
    const size_t close = line.find(']');
    if (first != std::string::npos && line[first] == '[' && close != std::string::npos && close > first) {
      // A header ends the section being skipped, so the blank lines held back are written before
      // it, as bare line ends.
      for (; skipping && blanks > 0; --blanks) result += eol;
      skipping = false;
      const int32_t bar = managed(line.substr(first + 1, close - first - 1));
      // Only the first section of a name is replaced. A repeated one is copied like an unmanaged
      // section, so the new block appears once.
      if (bar >= 0 && !seen[bar]) {
        seen[bar] = true;
        skipping = true;
        blanks = 0;
        result += line.substr(0, first) + block(kManagedToolbars[bar]);
        continue;
      }
    }
    if (skipping) {
      // The blank lines that ended the old section end the new one.
      blanks = line.find_first_not_of(" \t\r\n") == std::string::npos ? blanks + 1 : 0;
      continue;
    }
    result += line;
  }
  // Does the same for a managed section that runs to the end of the text, where no further header
  // would trigger it.
  for (; skipping && blanks > 0; --blanks) result += eol;
  // Bars the original lacked are appended in table order, so an empty original yields the four
  // blocks.
  for (int32_t bar = 0; bar < kManagedToolbarCount; ++bar) {
    if (seen[bar]) continue;
    // Without this, the new header would be joined to an unterminated last line and no longer
    // start a line of its own.
    if (!result.empty() && result.back() != '\n') result += eol;
    result += block(kManagedToolbars[bar]);
  }
  return result;
}

// Moves the focused row by one place and returns false when nothing moved.
bool MoveToolbarRow(TGroupCheckListkBox* list, bool up) {
  if (!list) return false;
  const int32_t i = list->FocusedIndex();
  TCheckListItem* row = list->GetItem(i);
  if (!row) return false;
  TCheckListItem* beside = nullptr;
  int32_t target = i;
  if (up) {
    // Row i - 2 decides: nothing rises above the first bar's group or into another group kind.
    beside = i >= 2 ? list->GetItem(i - 2) : nullptr;
    target = i - 1;
  } else {
    // Row 0, the first group, never moves down. The last row before the status bar's group stays
    // too, because the group below it has a different tag.
    beside = i >= 1 ? list->GetItem(i + 1) : nullptr;
    target = i + 1;
  }
  if (!beside || beside->Tag != row->Tag) return false;
  // The move is reported by the list.
  list->List()->MoveItem(row, target);
  row->SetFocus();
  return true;
}

void InsertToolbarGap(TGroupCheckListkBox* list, const std::u16string& name) {
  if (!list) return;
  int32_t at = list->FocusedIndex();
  // With no usable focus, or with the first group focused, the gap goes to index 1, directly under
  // the first group row, so it always has a bar above it.
  if (at <= 0 || at >= list->Count()) at = 1;
  list->List()->BeginUpdate();
  TCheckListItem* row = list->InsertItem(at, kCheckListPlain, ItemCaption(name));
  list->List()->EndUpdate();
  if (!row) return;
  // WriteToolbarList saves this name, not the translated caption.
  row->Name = WideToUTF8(name);
  row->Tag = 0;
  row->SetFocus();
}

// ---- the page -----------------------------------------------------------------------------

void TSlmPreferencesFrame::BuildToolbarsPage() {
  TFramePanel* panel = Pages()->GetPage(kPreferencesToolbarsPage);
  mToolbarList = New<TGroupCheckListkBox>(panel->CreateChildFrame(), false);
  mToolbarList->List()->SetColor(kListColor);
  TRef<TIniFile> layout = ReadLayout(GetSlmProgram()->ToolbarFile);
  FillToolbarList(mToolbarList, layout.Get());
  mToolbarList->OnChange = [this](TGroupCheckListkBox*) { PreviewToolbars(); };

  TFrameOptionsList* list = CreateFormComponent<TFrameOptionsList>(panel, false, true);
  list->NoScroll = true;
  list->BackgroundColor = ClientPanel()->GetColor();
  list->Content->SetColor(list->BackgroundColor);
  list->GetLineFormat(1)->Columns = {0};
  mLists[kPreferencesToolbarsPage] = list;
  struct TButtonRow {
    const char16_t* Key;
    const char16_t* Def;
    const char16_t* Name;
  };
  // The third field must match the strings that ToolbarButton compares. An entry of nulls adds an
  // empty line that separates the button groups.
  static const TButtonRow kButtons[] = {
      {nullptr, nullptr, nullptr},
      {u"ButtonToolbarsUp", u"Move up", u"btn_toolbars_moveup"},
      {u"ButtonToolbarsDown", u"Move down", u"btn_toolbars_movedown"},
      {nullptr, nullptr, nullptr},
      {u"ButtonToolbarsSeparator", u"Add divider", u"btn_toolbars_separator"},
      {u"ButtonToolbarsSpacer", u"Add gap", u"btn_toolbars_spacer"},
      {nullptr, nullptr, nullptr},
      {u"ButtonToolbarsLoad", u"Load...", u"btn_toolbars_load"},
      {u"ButtonToolbarsSave", u"Save...", u"btn_toolbars_save"},
      {nullptr, nullptr, nullptr},
      {u"ButtonToolbarsReset", u"Reset", u"btn_toolbars_reset"},
  };
  for (const TButtonRow& row : kButtons) {
    TOptionsLine* line = list->AddLine(1);
    if (row.Key) line->AddProp(AllocButtonProp, GetLangText(kPageSection, row.Key, row.Def), {})->SetControlName(row.Name);
  }
}

void TSlmPreferencesFrame::PreviewToolbars() {
  // Set before the handler is checked, so the change is recorded even when nobody shows a preview.
  mToolbarsChanged = true;
  if (!OnToolbarPreview) return;
  // The bars the page does not manage keep what the user's layout gives them.
  TRef<TIniFile> layout = ReadLayout(GetSlmProgram()->ToolbarFile);
  if (!layout) layout = MakeRef<TIniFile>();
  WriteToolbarList(mToolbarList, layout.Get());
  OnToolbarPreview(this, layout.Get());
}

void TSlmPreferencesFrame::StoreToolbars() {
  const std::u16string file = GetSlmProgram()->ToolbarFile;
  if (file.empty() || !mToolbarList) return;
  // A file that is there but cannot be read is not replaced by the four bars alone.
  if (FileExistsW(file) && !ReadLayout(file)) return;
  // Raw bytes are read here because the splice copies unmanaged text unchanged. A missing file
  // counts as empty text, which creates a file with just the four bars.
  const std::vector<uint8_t> bytes = FileExistsW(file) ? ReadFileBytes(file) : std::vector<uint8_t>();
  const std::string text = SpliceToolbarSections(std::string(bytes.begin(), bytes.end()), mToolbarList);
  auto stream = MakeRef<TMemoryStream>();
  stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0,
                static_cast<int32_t>(text.size()));
  SaveStreamToFile(stream.Get(), file);
}

void TSlmPreferencesFrame::ToolbarButton(const std::string& name) {
  TSlmProgram* program = GetSlmProgram();
  const std::u16string filter =
      GetLangText(kPageSection, u"FilterToolbarsProfile", u"Toolbar profile") + u" (*.ztb)|*.ztb";
  const std::u16string lastFolder = program->GetString(u":Main:SavedToolbarsPath:");
  // A remembered folder that no longer exists is dropped, so the dialogs get no stale starting
  // folder.
  const std::u16string start = DirectoryExistsW(lastFolder) ? lastFolder : std::u16string();
  if (name == "btn_toolbars_moveup") {
    MoveToolbarRow(mToolbarList, true);
  } else if (name == "btn_toolbars_movedown") {
    MoveToolbarRow(mToolbarList, false);
  } else if (name == "btn_toolbars_separator") {
    InsertToolbarGap(mToolbarList, u"separator");
  } else if (name == "btn_toolbars_spacer") {
    InsertToolbarGap(mToolbarList, u"spacer");
  } else if (name == "btn_toolbars_save") {
    std::u16string file = GetLangText(kPageSection, u"LabelToolbarMyProfileName", u"My toolbars");
    if (!start.empty()) file = start + u"/" + file;
    // ChooseSaveFile, when set, takes the place of the built-in dialog. Both receive file as the
    // suggestion and leave the chosen path in it.
    const bool chosen = ChooseSaveFile ? ChooseSaveFile(filter, file) : RunSaveFileDialog(Services(), file, u"ztb", filter, true);
    if (!chosen || file.empty()) return;
    program->SetString(u":Main:SavedToolbarsPath:", ProfileFolderOf(file));
    TRef<TIniFile> profile = ReadLayout(file);
    if (!profile) profile = MakeRef<TIniFile>();
    // A profile holds the four bars alone.
    profile->Clear();
    WriteToolbarList(mToolbarList, profile.Get());
    profile->SaveToFile(file);
  } else if (name == "btn_toolbars_load") {
    std::u16string file = start;
    if (!ChooseFileToOpen(filter, file) || !FileExistsW(file)) return;
    program->SetString(u":Main:SavedToolbarsPath:", ProfileFolderOf(file));
    TRef<TIniFile> profile = ReadLayout(file);
    TRef<TIniFile> defaults = ReadLayout(program->DefaultToolbarFile);
    if (!defaults) defaults = MakeRef<TIniFile>();
    // The profile pointer is null here when the chosen file exists but could not be read.
    TRef<TIniFile> merged = TRef<TIniFile>::Adopt(MergeToolbarProfile(profile.Get(), defaults.Get()));
    FillToolbarList(mToolbarList, merged.Get());
    // Needed because FillToolbarList silences OnChange, so neither the preview nor the changed
    // flag would follow a load or a reset by itself.
    PreviewToolbars();
  } else if (name == "btn_toolbars_reset") {
    TRef<TIniFile> defaults = ReadLayout(program->DefaultToolbarFile);
    // Without a readable default file this passes null, and the reset leaves four bars without
    // items.
    FillToolbarList(mToolbarList, defaults.Get());
    PreviewToolbars();
  }
}

}  // namespace slm
