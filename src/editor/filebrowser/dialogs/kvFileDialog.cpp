/*
 * Runs the save, open and folder dialogs through one form. Run clears the old results, then
 * RunForm makes a host with a TFileDialogFrame, has Build fill it from the settings and runs it
 * modally. List, type line and button events arrive in HandleEvent, tree changes in TreeChanged;
 * mFollowing stops the tree's answer when the list or ShowFolder moved it. Accept turns the name
 * edit's text into full paths in Chosen, and RunForm copies these to Files and FileName after a
 * run that ended with true.
 */
#include "editor/filebrowser/dialogs/kvFileDialog.h"

#include <algorithm>

#include "document/options/SlmDialogHosts.h"
#include "editor/controls/light/winLightControls.h"
#include "editor/filebrowser/explorer/kvFileMask.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/foldertree/kvFrameFolderTree.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxWideStrUtils.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"
#include "platform/base/PlatformMessageBox.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

std::function<void(TFileDialogFrame* frame)> FileDialogShownHook;

namespace {

// Event of the file list after each listing.
constexpr int32_t kFileListListed = 1;

// Points of the layout at 96 DPI.
constexpr int32_t kClientWidth = 640;
constexpr int32_t kClientHeight = 400;
constexpr int32_t kTreeWidth = 180;
constexpr int32_t kMargin = 8;
constexpr int32_t kLineHeight = 26;
constexpr int32_t kLabelWidth = 90;
constexpr int32_t kPreviewWidth = 166;

// Cuts everything up to and including the space character, so tabs and line breaks go too. A text
// of nothing else ends with start equal to end and gives an empty string.
std::u16string Trimmed(const std::u16string& text) {
  size_t start = 0, end = text.size();
  while (start < end && text[start] <= u' ') ++start;
  while (end > start && text[end - 1] <= u' ') --end;
  return text.substr(start, end - start);
}

// A name typed relative to the folder; a full path stays.
std::u16string Resolve(const std::u16string& folder, const std::u16string& name) {
  if (PathRootLength(name) > 0) return name;
  return IncludeTrailingBackslashW(folder) + name;
}

std::u16string Quoted(const std::vector<std::u16string>& names) {
  if (names.size() == 1) return names.front();
  std::u16string text;
  for (const std::u16string& name : names) text += (text.empty() ? u"\"" : u" \"") + name + u"\"";
  return text;
}

void ShowError(TFormServices* services, const std::u16string& text) {
  platform::ShowMessageBox("Slidemill", WideToUTF8(text), platform::TMessageBoxIcon::Warning,
                           platform::MB_OK | platform::MB_ICONWARNING, ServicesWindowHandle(services));
}

// Sets the current folder back whatever happens.
class TCurrentFolderKept {
 public:
  TCurrentFolderKept() : mFolder(GetCurrentDirW(false)) {}
  // Runs on each way out of RunForm, early returns included.
  ~TCurrentFolderKept() {
    if (GetCurrentDirW(false) != mFolder) SetCurrentDirW(mFolder);
  }
  // A copy would set the folder back a second time, at the end of its own life.
  TCurrentFolderKept(const TCurrentFolderKept&) = delete;
  TCurrentFolderKept& operator=(const TCurrentFolderKept&) = delete;

 private:
  std::u16string mFolder;
};

}  // namespace

// Pairs the parts up: "JPEG|*.jpg|All" gives JPEG with *.jpg, then All with an empty pattern,
// which UseFilter later reads as every file.
std::vector<TDialogFilterEntry> SplitDialogFilter(const std::u16string& filter) {
  std::vector<TDialogFilterEntry> entries;
  if (filter.empty()) return entries;
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = filter.find(u'|', start);
    parts.push_back(filter.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start));
    // The last part is stored before the loop ends, so a closing "|" adds an empty part: "A|*.a|"
    // gives a second entry with an empty name and pattern.
    if (bar == std::u16string::npos) break;
    start = bar + 1;
  }
  for (size_t i = 0; i < parts.size(); i += 2)
    entries.push_back(TDialogFilterEntry{parts[i], i + 1 < parts.size() ? parts[i + 1] : std::u16string()});
  return entries;
}

std::vector<std::u16string> ParseTypedNames(const std::u16string& text) {
  std::vector<std::u16string> names;
  const std::u16string trimmed = Trimmed(text);
  if (trimmed.empty()) return names;
  // Only a leading quote starts the list form; a text such as a "b" is one name, quotes included.
  if (trimmed.front() != u'"') return {trimmed};
  // Each round takes the text between the next two quotes and skips what stands between pairs, so
  // "a.jpg" x "b.jpg" gives a.jpg and b.jpg. A last quote without its partner takes the rest of
  // the text.
  for (size_t at = 0; at < trimmed.size();) {
    const size_t open = trimmed.find(u'"', at);
    if (open == std::u16string::npos) break;
    const size_t close = trimmed.find(u'"', open + 1);
    const std::u16string name = trimmed.substr(open + 1, close == std::u16string::npos ? std::u16string::npos : close - open - 1);
    if (!name.empty()) names.push_back(name);
    if (close == std::u16string::npos) break;
    at = close + 1;
  }
  return names;
}

// --- the form ----------------------------------------------------------------------------------

void TFileDialogFrame::Dispose() {
  FreePreview();
  // The tree's rows go before its box does.
  mTree.reset();
  // Without this the root would keep a handler that points to a disposed form.
  StopTicking();
  if (mList) mList->Events()->DetachHandler(this);
  // AfterResize, TreeChanged and HandleEvent test this pointer, so calls that come during the
  // base's Dispose no longer reach the list.
  mList = nullptr;
  TFrameDialogForm::Dispose();
}

// mTickRoot is both the root to leave and the mark that a handler is registered; with none
// registered this does nothing.
void TFileDialogFrame::StopTicking() {
  // The root it was added to: at the end the frame may have left it already.
  if (mTickRoot != nullptr) RemoveRefreshHandler(mTickRoot, this);
  mTickRoot = nullptr;
}

void TFileDialogFrame::MakePreview() {
  // The form's window stands only once it is shown.
  const HWND window = mWantPreview && mPreview == nullptr ? ServicesWindowHandle(Services()) : nullptr;
  // Null stands for three cases: no preview wanted, one already made, or no window yet. Callers
  // can therefore try again on each listing or selection.
  if (window == nullptr) return;
  light::InstallStaticWindowClass();
  mPreview = New<light::TWinPanel>();
  // The panel comes first because its handle is the parent of the label and the picture.
  mPreview->Create(window);
  mSizeLabel = New<light::TWinLabel>();
  mSizeLabel->Create(mPreview->Handle());
  mPicture = New<light::TImagePanel>();
  mPicture->Create(mPreview->Handle());
  for (TWinControl* c : {static_cast<TWinControl*>(mPreview), static_cast<TWinControl*>(mSizeLabel),
                         static_cast<TWinControl*>(mPicture)})
    c->Show(1);
  // Earlier layouts ran without the panel, so the new windows get their places here.
  AfterResize();
}

void TFileDialogFrame::FreePreview() {
  // Takes the pointer by reference, so the member itself becomes null and a second FreePreview
  // finds nothing to free.
  const auto release = [](auto*& control) {
    if (control != nullptr) control->Free();
    control = nullptr;
  };
  // Children before their panel.
  release(mPicture);
  release(mSizeLabel);
  release(mPreview);
}

void TFileDialogFrame::UpdatePreview() {
  MakePreview();
  // Leaves before mPreviewed changes, so a file focused before the preview exists is still loaded
  // once it does.
  if (mPicture == nullptr) return;
  const int32_t focused = mList->FocusedIndex();
  TFileItemData* entry = focused >= 0 ? mList->GetItem(focused) : nullptr;
  const std::u16string path = entry != nullptr && !entry->IsFolder ? entry->Path : std::u16string();
  // Selection events come several times for one click; the same path is not loaded again.
  // mPreviewed starts empty, so no focused file means nothing to do at first.
  if (path == mPreviewed) return;
  // Noted before the load, so a file that is no picture is not tried again at each event.
  mPreviewed = path;
  mSizeText.clear();
  // The tests run in order and the load is one of them. A 640 by 480 picture gives "(640x480)"; a
  // failure at any step clears the picture and leaves the size text empty.
  if (!path.empty() && FileExistsW(path) && mPicture->LoadFromFile(path) && mPicture->Picture() != nullptr)
    mSizeText = u"(" + IntToStrW(mPicture->Picture()->Width()) + u"x" + IntToStrW(mPicture->Picture()->Height()) + u")";
  else mPicture->Clear();
  mSizeLabel->SetText(mSizeText);
}

// Keeps the settings pointer rather than a copy: SelectionChanged and Accept read the options
// through it, so the dialog object must outlive the form's run.
void TFileDialogFrame::Build(TSaveDialog* settings, uint8_t kind, bool preview) {
  mSettings = settings;
  mKind = kind;
  mFilters = SplitDialogFilter(settings->Filter);
  const bool hidden = (settings->Options & kfdForceShowHidden) != 0;

  // The tree makes its box's frame in the panel's.
  mTree = std::make_unique<TFrameFolderTree>(ClientPanel()->Frame());
  mTree->ShownAttributes = hidden ? kFileItemHidden : 0;
  mTree->AddRoot("/", u"File system", u"");
  const std::u16string home = GetHomeFolder();
  // Home becomes a second root only when it exists and differs from the first one.
  if (!home.empty() && home != u"/" && DirectoryExistsW(home))
    mTree->AddRoot(WideToUTF8(IncludeTrailingBackslashW(home)), u"Home", u"");
  // Set after the roots are added, so adding them does not call TreeChanged before the list
  // exists.
  mTree->OnChange = [this](TFrameFolderTree*) { TreeChanged(); };

  mList = New<TFrameFileListHelper>(ClientPanel()->CreateChildFrame());
  mList->SetViewMode(kFileViewDetails);
  if (hidden) mList->SetShownAttributes(kFileItemHidden);
  mList->Events()->AddHandlers({kFileListListed, kFileListSelectionChanged, kFileListActivated}, this);

  mNameLabel = CreateFrameCaption(ClientPanel()->CreateChildFrame());
  mNameLabel->SetCaption(kind == kFileDialogFolder ? u"Folder:" : u"File name:");
  mName = CreateFrameEditText(ClientPanel()->CreateChildFrame(), GetStyles());
  const TControlStyles* styles = GetStyles() != nullptr ? GetStyles() : GlobalDefaultStyles();
  mName->SetBackgroundFill(true, styles->WindowColor);
  // Just the name goes into the edit; the folder part of FileName may serve as the start folder
  // below.
  if (kind != kFileDialogFolder) mName->SetText(ExtractFileNameW(settings->FileName));

  if (kind != kFileDialogFolder) {
    mTypeLabel = CreateFrameCaption(ClientPanel()->CreateChildFrame());
    mTypeLabel->SetCaption(u"Files of type:");
    mType = static_cast<TComboProp*>(AllocComboProp(ClientPanel()->CreateChildFrame()));
    std::u16string items;
    for (const TDialogFilterEntry& entry : mFilters) items += (items.empty() ? u"" : u"|") + entry.Name;
    mType->Setup(items);
    // Turns the 1-based FilterIndex into a 0-based one within range: with three filters 2 becomes
    // 1, 9 becomes 2 and 0 becomes 0. The inner max keeps the upper bound at 0 when there are no
    // filters.
    const int32_t start = std::clamp(settings->FilterIndex - 1, 0, std::max(0, static_cast<int32_t>(mFilters.size()) - 1));
    std::u16string ignored;
    mType->AccessValue(IntToStrW(start), true, ignored);
    // Added after the start value is written, so that write is not handled as a user's change;
    // UseFilter is called directly below instead.
    mType->Button()->Caption()->Events()->AddHandler(kCtlChange, this);
    if (mFilters.empty()) mType->SetEnabled(false);
  }
  // Comes before ShowFolder so that the first listing already has its mask.
  UseFilter(FilterIndexShown());
  // AfterResize reserves the preview's room by this flag, even while the panel does not exist yet.
  mWantPreview = preview && kind == kFileDialogOpen;

  mOk = AddOkButton(kind == kFileDialogSave ? u"Save" : kind == kFileDialogOpen ? u"Open" : u"OK");
  AddCancelButton(u"Cancel");

  const int32_t width = Scale(kClientWidth), height = Scale(kClientHeight);
  // The button row is added on top of the client height, so it takes nothing from the list.
  const int32_t total = height + ButtonsPanel()->GetPreferredHeight(width);
  SetDialogClientSize(this, Services(), width, total);

  // The start: the initial folder, else the given file's, else the current one.
  std::u16string start = settings->InitialDir;
  if (start.empty() || !DirectoryExistsW(start)) start = ExtractFilePathW(settings->FileName, false);
  if (start.empty() || !DirectoryExistsW(start)) start = GetCurrentDirW(false);
  ShowFolder(start);
  mName->SelectAll();
  mName->SetFocus();
}

void TFileDialogFrame::AfterResize() {
  TFrameDialogForm::AfterResize();
  // A resize can come before Build has made the controls or after Dispose has dropped the list.
  if (!mList) return;
  TFramePanel* client = ClientPanel();
  const int32_t margin = Scale(kMargin), line = Scale(kLineHeight), label = Scale(kLabelWidth);
  const int32_t w = client->Width(), h = client->Height();
  const int32_t lines = mType ? 2 : 1;
  // For a 640 by 400 client at 96 DPI with a type line, the list ends at 400 - 8 - 52 = 340 and
  // the tree at 188. The list then runs from 196 to 632, or to 458 with a preview, whose panel
  // takes 466 to 632.
  const int32_t listBottom = std::max(margin, h - margin - lines * line);
  const int32_t treeRight = std::min(w / 2, margin + Scale(kTreeWidth));
  mTree->Box()->SetBounds(TRect{margin, margin, treeRight, listBottom});
  const int32_t listRight = std::max(treeRight + margin, w - margin - (mWantPreview ? Scale(kPreviewWidth) + margin : 0));
  mList->SetBounds(TRect{treeRight + margin, margin, listRight, listBottom});
  if (mPreview) {
    // The label and the picture keep their places in the panel; the picture reaches its bottom.
    const TRect panel{listRight + margin, margin, std::max(listRight + margin, w - margin), listBottom};
    mPreview->SetBounds(panel);
    mSizeLabel->SetBounds(TRect{6, 6, 163, 29});
    // These are panel coordinates, so the bottom is the panel's height; the lower bound of 35
    // keeps the rectangle from turning over in a low window.
    mPicture->SetBounds(TRect{3, 35, 160, std::max(35, panel.Bottom - panel.Top)});
  }
  // Centres a caption and its control in one line: a caption 16 high in a line of 26 starts 5
  // below the top. The control is kept at least 2 lower than the line, so neighbours do not touch.
  const auto place = [&](TFrameControl* caption, TFrameControl* value, int32_t top) {
    const int32_t ch = caption->GetPreferredHeight(0);
    caption->SetBounds(TRect{margin, top + (line - ch) / 2, margin + label, top + (line - ch) / 2 + ch});
    const int32_t vh = std::min(line - 2, std::max(value->GetPreferredHeight(0), 1));
    value->SetBounds(TRect{margin + label, top + (line - vh) / 2, std::max(margin + label, w - margin), top + (line - vh) / 2 + vh});
  };
  // In the 400 high example the name line starts at 344 and the type line at 370, ending at 396.
  place(mNameLabel, mName, listBottom + margin / 2);
  if (mType) place(mTypeLabel, mType, listBottom + margin / 2 + line);
}

int32_t TFileDialogFrame::FilterIndexShown() const {
  if (!mType) return -1;
  std::u16string current;
  mType->AccessValue(u"", false, current);
  // The type line hands its index over as text; one that is no number counts as -1.
  return StrToIntDefW(current, -1);
}

int32_t TFileDialogFrame::ChosenFilter() const {
  const int32_t index = FilterIndexShown();
  // Build writes 0 to the type line even without filters, so a 0 read back is checked against the
  // entries and becomes -1.
  return index >= 0 && index < static_cast<int32_t>(mFilters.size()) ? index : -1;
}

void TFileDialogFrame::UseFilter(int32_t index) {
  // Remembered so that HandleEvent can ignore a change event that leaves the same entry shown.
  mFilterShown = index;
  if (mKind == kFileDialogFolder) {
    // Folders are always listed; the mask leaves every file out.
    mList->SetMask(u"*|*");
    return;
  }
  // An index out of range and an entry without masks both end up as "*".
  std::u16string pattern = index >= 0 && index < static_cast<int32_t>(mFilters.size()) ? mFilters[index].Pattern : u"";
  if (pattern.empty()) pattern = u"*";
  try {
    mList->SetMask(pattern);
  } catch (const EFileMaskParsing&) {
    // A mask the list cannot parse shows every file instead of letting the exception leave the
    // form.
    mList->SetMask(u"*");
  }
}

void TFileDialogFrame::ShowFolder(const std::u16string& folder) {
  const std::u16string path = IncludeTrailingBackslashW(folder);
  mList->SetFolder(path);
  // Raised after SetFolder, since a listing reported from inside that call would lower it again in
  // HandleEvent. While it is up, TreeChanged does not send the folder back to the list.
  mFollowing = true;
  if (mTree->CurrentPath() != WideToUTF8(path)) mTree->SetSelectedPath(WideToUTF8(path));
  mFollowing = false;
}

void TFileDialogFrame::TreeChanged() {
  if (mFollowing || !mList) return;
  const std::string path = mTree->CurrentPath();
  // The list's folder gets its trailing separator before the comparison, as the paths given to the
  // tree have one; an equal folder is not listed again.
  if (!path.empty() && IncludeTrailingBackslashW(mList->CurrentFolder()) != UTF8ToWide(path))
    mList->SetFolder(UTF8ToWide(path));
}

void TFileDialogFrame::SelectionChanged() {
  std::vector<std::u16string> names;
  if (mKind == kFileDialogFolder) {
    const int32_t focused = mList->FocusedIndex();
    TFileItemData* entry = focused >= 0 ? mList->GetItem(focused) : nullptr;
    // The entry that leads to the parent folder is no choice, so focusing it leaves the name
    // alone.
    if (entry && entry->IsFolder && !entry->IsUpEntry()) names.push_back(entry->FileName);
  } else {
    // Names come in list order, not in the order they were clicked.
    for (int32_t i = 0; i < mList->ItemCount(); ++i) {
      TFileItemData* entry = mList->GetItem(i);
      if (!entry->IsFolder && mList->IsSelected(i)) names.push_back(entry->FileName);
    }
    // One name only where only one may be chosen: the focused one.
    const bool several = mKind == kFileDialogOpen && (mSettings->Options & kfdAllowMultiSelect);
    if (names.size() > 1 && !several) {
      const int32_t focused = mList->FocusedIndex();
      TFileItemData* entry = focused >= 0 ? mList->GetItem(focused) : nullptr;
      names.clear();
      if (entry && !entry->IsFolder) names.push_back(entry->FileName);
    }
  }
  // Runs before the early return, so moving to a folder clears the last picture even though the
  // name stays.
  UpdatePreview();
  // With nothing to name, the edit keeps its text, so a typed name survives a click on a folder.
  if (names.empty()) return;
  // Kept for Accept, which compares it with the edit to tell the list's names from typed ones.
  mNameFromList = Quoted(names);
  mName->SetText(mNameFromList);
}

bool TFileDialogFrame::Accept() {
  Chosen.clear();
  // Names the list put there follow its selection as it is now; typed ones stay.
  if (mName->GetText() == mNameFromList) SelectionChanged();
  const std::u16string folder = IncludeTrailingBackslashW(mList->CurrentFolder());
  const std::vector<std::u16string> names = ParseTypedNames(mName->GetText());
  if (mKind == kFileDialogFolder) {
    // Without a name the folder on show is itself the choice.
    const std::u16string chosen = names.empty() ? folder : Resolve(folder, names.front());
    if (!DirectoryExistsW(chosen)) {
      ShowError(Services(), u"The folder \"" + chosen + u"\" does not exist.");
      return false;
    }
    Chosen.push_back(ExcludeTrailingBackslashW(chosen));
    return true;
  }
  if (names.empty()) return false;
  // A folder named alone is gone into.
  if (names.size() == 1 && DirectoryExistsW(Resolve(folder, names.front()))) {
    ShowFolder(Resolve(folder, names.front()));
    // Otherwise the next OK would look for the same name inside the folder just entered.
    mName->SetText(u"");
    return false;
  }
  const bool several = mKind == kFileDialogOpen && (mSettings->Options & kfdAllowMultiSelect);
  if (names.size() > 1 && !several) {
    ShowError(Services(), u"Only one file can be chosen.");
    return false;
  }
  // A failing name returns false with earlier paths still in Chosen. They do not count: RunForm
  // reads Chosen after a run that ended with true, and the next Accept starts by clearing it.
  for (const std::u16string& name : names) {
    std::u16string path = Resolve(folder, name);
    // With the extension png, "pic" becomes "pic.png" and "pic.jpg" stays. This comes before the
    // checks below so that they test the final path.
    if (mKind == kFileDialogSave && !mSettings->DefaultExt.empty() && ExtractFileExtW(path).empty())
      path += u"." + mSettings->DefaultExt;
    if ((mSettings->Options & kfdFileMustExist) && !FileExistsW(path)) {
      ShowError(Services(), u"The file \"" + path + u"\" does not exist.");
      return false;
    }
    if ((mSettings->Options & kfdPathMustExist) && !DirectoryExistsW(ExtractFilePathW(path, false))) {
      ShowError(Services(), u"The folder of \"" + path + u"\" does not exist.");
      return false;
    }
    Chosen.push_back(path);
  }
  // A save has exactly one path by now, since more names were turned away above, so looking at the
  // first is enough.
  if (mKind == kFileDialogSave && (mSettings->Options & kfdOverwritePrompt) && FileExistsW(Chosen.front()) &&
      !ConfirmReplaceFile(Services(), Chosen.front())) {
    Chosen.clear();
    return false;
  }
  return true;
}

void TFileDialogFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (mList && sender == mList) {
    if (code == kFileListListed) {
      // The list has moved, perhaps by a folder opened in it, and the tree follows; the flag keeps
      // TreeChanged from answering.
      mFollowing = true;
      const std::string path = WideToUTF8(IncludeTrailingBackslashW(mList->CurrentFolder()));
      if (mTree->CurrentPath() != path) mTree->SetSelectedPath(path);
      mFollowing = false;
      // Build may have run before the window existed, so each listing gives the preview another
      // chance.
      MakePreview();
      if (OnListed) OnListed(this);
    } else if (code == kFileListSelectionChanged) {
      SelectionChanged();
      // A Ctrl or Shift click moves the focus before it selects: the names are read again once
      // the click is done.
      if (mTickRoot == nullptr && (mTickRoot = GetRootControl(this)) != nullptr) AddRefreshHandler(mTickRoot, this);
    } else if (code == kFileListActivated) {
      // Puts the activated file's name in the edit first, because Accept works from the edit's
      // text.
      SelectionChanged();
      if (Accept() && Services()) Services()->CloseForm(true);
    }
    return;
  }
  if (code == kCtlRefreshTick && mTickRoot != nullptr) {
    // One tick is enough: the handler goes before the names are read again, and the next selection
    // change adds a new one.
    StopTicking();
    SelectionChanged();
    return;
  }
  if (mType && sender == mType->Button()->Caption() && code == kCtlChange) {
    const int32_t index = FilterIndexShown();
    // Setting the mask is skipped when the same entry was picked again.
    if (index != mFilterShown) UseFilter(index);
    return;
  }
  if (code == kCtlClick && sender == mOk) {
    if (Accept() && Services()) Services()->CloseForm(true);
    return;
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

// --- the dialogs ------------------------------------------------------------------------------------

bool TSaveDialog::RunForm(uint8_t kind, bool preview) {
  // Declared first and so destroyed last, after the references to the form and its host are
  // released.
  TCurrentFolderKept kept;
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TFileDialogFrame>(root, true, true); },
      kHostDialog);
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* frame = static_cast<TFileDialogFrame*>(object);
  if (!services || frame == nullptr) return false;
  // Chosen and the filter are read after the modal run, so the form is held by a reference of its
  // own until then.
  TRef<TFileDialogFrame> keep = TRef<TFileDialogFrame>::Share(frame);
  services->SetCaption(!Title.empty()                ? Title
                       : kind == kFileDialogSave     ? u"Save As"
                       : kind == kFileDialogOpen     ? u"Open"
                                                     : u"Select Folder");
  // Build sets the dialog's size, so it has to come before the centring.
  frame->Build(this, kind, preview);
  TRect area;
  if (Owner != nullptr) SafeGetBounds(Owner, area);
  services->CenterOn(area);
  if (FileDialogShownHook) FileDialogShownHook(frame);
  // A cancelled run leaves FileName and FilterIndex as they were at its start; Files was already
  // emptied by Run.
  if (!services->ShowModal(Owner) || frame->Chosen.empty()) return false;
  Files = frame->Chosen;
  FileName = Files.front();
  // Back from 0-based to 1-based: entry 1 is stored as 2, and -1 leaves the caller's index alone.
  if (const int32_t filter = frame->ChosenFilter(); filter >= 0) FilterIndex = filter + 1;
  return true;
}

bool TSaveDialog::Run() {
  Files.clear();
  return RunForm(kFileDialogSave, false);
}

bool TOpenDialog::Run() {
  Files.clear();
  // An old name would otherwise remain after a cancel, and its folder could decide where the form
  // starts.
  if (FolderMode) FileName.clear();
  return RunForm(FolderMode ? kFileDialogFolder : kFileDialogOpen, Preview);
}

}  // namespace slm
