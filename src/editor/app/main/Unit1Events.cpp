// The main window's events: the file panel's selection, width, activation, menus and labels, the
// keys the window sees first, resizing, the current-files marks, the preview pane around the
// objects editor, the slide panel's double click, progress reports and the publish pop-up.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/PublishPlacement.h"
#include "editor/app/main/Unit1.h"
#include "editor/controls/forms/ExplorerTreeMac.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/menus/winExplorerMenu.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/templates/GetImageSizeThread.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {

namespace p = platform;

namespace {

constexpr uint16_t kEventsKeyF = 'F';
constexpr uint16_t kEventsKeyF2 = 0x71;

// Stores the text in the shared editor state first and then tells the hook, so the state holds the
// current value even while no hook is set.
void SetEventStatusItem(TForm1* form, const std::u16string& item, const std::u16string& text) {
  EditorProgramState().StatusItems[item] = text;
  if (StatusItemHook) StatusItemHook(form, item, text);
}

// The shell's file commands of the items, with the window's file menu merged in after them.
class TFileShellMenu : public TCommonWinPopupMenu {
 public:
  TFileShellMenu(TForm1* form, TFrameControl* owner, std::vector<std::u16string> items)
      : TCommonWinPopupMenu(owner), mForm(form), mItems(std::move(items)) {}
  // Splits one id range between two sources. With first at 1 and 20 returned by the shell, mNext
  // becomes 21: ids 1 to 20 belong to the shell, 21 and up to the window's file menu. last comes
  // in as the highest id allowed and goes out as next stands after the merge, which is mNext when
  // no hook is set.
  void BuildMenu(int32_t first, int32_t& last) override {
    mFirst = mNext = first;
    if (CreateShellMenu(Owner(), mItems, mShell)) mNext = first + mShell->QueryContextMenu(Menu(), 0, first, last, CMF_EXPLORE);
    int32_t next = mNext;
    if (MergeFileMenuHook) MergeFileMenuHook(mForm, Menu(), next, last);
    last = next;
  }
  bool InvokeCommand(int32_t command) override {
    // The shell counts its commands from zero, so id 5 with mFirst at 1 reaches it as 4. The
    // merged commands keep their full id.
    if (command < mNext) return mShell && mShell->InvokeCommand(command - mFirst);
    return MergedFileMenuCommandHook && MergedFileMenuCommandHook(mForm, command);
  }
  void MenuSelect(int32_t command) override {
    // Merged commands get an empty hint, since the shell has no text for ids from mNext on.
    ShowMenuHint(mShell && command < mNext ? ShellCommandHint(mShell.Get(), command - mFirst) : std::u16string());
  }
  void MenuClosed() override {
    TCommonWinPopupMenu::MenuClosed();
    // Has to stay the last step: the form drops its hold on this menu in that call, so members
    // must not be used after it.
    if (mForm) mForm->FileMenuClosedFor(this);
  }
  // The window went first.
  void Forget() { mForm = nullptr; }

 protected:
  ~TFileShellMenu() override = default;

 private:
  // Null after Forget, which turns the report in MenuClosed into a no-op.
  TForm1* mForm;
  std::vector<std::u16string> mItems;
  TRef<TShellMenu> mShell;
  // The shell's ids run from mFirst up to, but not including, mNext. The equal starting values
  // make that range empty until BuildMenu has run.
  int32_t mFirst = 1;
  int32_t mNext = 1;
};

}  // namespace

bool TForm1::FilePanelFocused() const {
  // The test of the handle matters when nothing has the focus: GetFocus then gives null, and a box
  // without a window would otherwise compare equal to it.
  return mFileBox && mFileBox->Handle() && p::GetFocus() == mFileBox->Handle();
}

bool TForm1::FileListFocused() const {
  // Works on two levels: the window focus must be on the panel's box, and inside the box the list
  // must hold the focus, not the folder tree beside it.
  if (!FilePanelFocused() || !mFileTree) return false;
  TFrameFileListHelper* list = mFileTree->FileList();
  return list && list->Focused();
}

bool TForm1::SlidePanelFocused() const {
  return mSlidePanel && mSlidePanel->Handle() && p::GetFocus() == mSlidePanel->Handle();
}

// Commits a text box that is still being edited. The host with the window focus is looked up, its
// chain of focused children is followed to the innermost control, and if that is the text of an
// edit, the edit's parent drops the focus.
void TForm1::EndTextEditing() {
  const HWND focus = p::GetFocus();
  if (!focus) return;
  // The cast gives the list one element type, because the slide panel is held under its own class.
  for (TVirtDrawBox* host : {mFileBox, mPreviewBox, static_cast<TVirtDrawBox*>(mSlidePanel), mTopTools, mButtonTools,
                             mStatusTools}) {
    if (!host || host->Handle() != focus || !host->RootControl()) continue;
    TFrameControl* inner = host->RootControl();
    while (inner->FocusedChild()) inner = inner->FocusedChild();
    TFrameEdit* box = nullptr;
    // The box's parent lets go of it: the box and its text lose the focus and commit.
    if (GetFrameEditOfText(inner, box) && box && box->Parent()) box->Parent()->SetFocusedChild(nullptr);
    return;
  }
}

// Runs for each change in the file panel's selection: it first points the preview pane at the
// right source, then copies the focused item into the shared editor state and lets DoClick write
// the status items from there.
void TForm1::FileSelectionChanged(TObject* tree, bool scrolling) {
  (void)tree;
  // Changes reported while scrolling are skipped, which spares a preview load and a status update
  // for each item passed.
  if (scrolling || !mFileTree) return;
  TFrameFileListHelper* list = mFileTree->FileList();
  TEditorProgramState& state = EditorProgramState();
  // The preview pane.
  if (mPreview) {
    if (FilePanelFocused()) {
      // A file is previewed when exactly one item is selected and the focused item is a file that
      // exists. Several selected items, a folder or the up entry send an empty name instead.
      TFileItemData* item = list->SelectedCount() == 1 ? list->GetItem(list->FocusedIndex()) : nullptr;
      if (item && !item->IsUpEntry() && !item->IsFolder && FileExistsW(item->Path))
        mPreview->ShowFileAsync(item->Path);
      else
        mPreview->ShowFileAsync(std::u16string());
    } else {
      // With the focus outside the file panel the pane goes back to the project, so a file preview
      // does not stay behind.
      mPreview->ShowProject();
    }
  }
  // The status items.
  if (list->SelectedCount() == 0) {
    SetEventStatusItem(this, u"mediasize", u"");
    SetEventStatusItem(this, u"mediafilename", u"");
    return;
  }
  // The status follows the focused item, not the whole selection: with five files selected, the
  // name and size shown are those of the one that has the focus.
  TFileItemData* focused = list->GetItem(list->FocusedIndex());
  if (!focused) return;
  state.SelectedFolder = list->CurrentFolder();
  state.SelectedName = focused->FileName;
  state.FolderSelected = focused->IsFolder;
  state.SelectedSize = focused->Size;
  // The listing may carry no size for a file, so a size of zero or less is asked from the disk.
  // The error code form does not throw, and a file that cannot be read counts as 0 bytes.
  if (!focused->IsFolder && focused->Size <= 0) {
    std::error_code error;
    const auto size = std::filesystem::file_size(WideToUTF8(focused->Path), error);
    state.SelectedSize = error ? 0 : static_cast<int64_t>(size);
  }
  DoClick();
}

// Writes the status items from the shared editor state and does not look at the list.
// FileSelectionChanged must therefore have filled in the folder, name, kind and size before.
void TForm1::DoClick() {
  TEditorProgramState& state = EditorProgramState();
  if (state.FolderSelected) {
    SetEventStatusItem(this, u"mediafilesize", GetLangText(u"Messages", u"folder", u""));
    SetEventStatusItem(this, u"mediasize", u"");
    SetEventStatusItem(this, u"mediafilename", u"");
  } else {
    std::string size;
    ByteSizeText(size, state.SelectedSize);
    SetEventStatusItem(this, u"mediafilesize", UTF8ToWide(size));
  }
  std::u16string folder = state.SelectedFolder;
  // Adds the separator only where it is missing: "/Photos" and "a.jpg" give "/Photos/a.jpg", the
  // root "/" is not doubled, and an empty folder leaves the bare name.
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  const std::u16string path = folder + state.SelectedName;
  // The picture's dimensions are requested from a thread, so reading a large file does not hold up
  // the window. Folders have none to request.
  if (!state.FolderSelected && mImageSizeThread) mImageSizeThread->Request(path);
  SetEventStatusItem(this, u"mediafilename", path);
}

void TForm1::TreeWidthChanged(TObject* tree, int32_t width, bool byUser) {
  (void)tree;
  // Widths the program sets itself stop here, so that laying out the window does not overwrite the
  // user's stored choice.
  if (!byUser) return;
  mShowTreeChecked = width > TFrameFileTreeHelper::kMinTreeWidth;
  if (mFileTree) mFileTree->SetShowTree(width >= TFrameFileTreeHelper::kMinTreeWidth);
  GetSlmProgram()->SetBool(u":Main:ShowTree", width > TFrameFileTreeHelper::kMinTreeWidth);
}

std::vector<std::u16string> TForm1::SelectedPanelFiles(bool withFolders) const {
  std::vector<std::u16string> files;
  if (!mFileTree) return files;
  // The full-screen view's list stands for the panel's while it is open.
  TFrameFileListHelper* list = FullFileViewList() ? FullFileViewList() : mFileTree->FileList();
  // Walks the list by index, so the paths come back in the order shown, not in the order they were
  // selected. The up entry is left out in both modes, folders unless withFolders asks for them.
  for (int32_t i = 0; i < list->ItemCount(); ++i) {
    TFileItemData* item = list->GetItem(i);
    if (!list->IsSelected(i) || item->IsUpEntry() || (item->IsFolder && !withFolders)) continue;
    files.push_back(item->Path);
  }
  return files;
}

void TForm1::FileActivated() {
  // Refreshes the status first, then hands over the whole selection without its folders, not just
  // the item that was activated.
  DoClick();
  if (AddFilesAsSlidesHook) AddFilesAsSlidesHook(this, SelectedPanelFiles(false));
}

void TForm1::FileContextMenu(TObject* list, bool mouse) {
  (void)mouse;
  auto* files = dynamic_cast<TFrameFileListHelper*>(list);
  // Accepts the panel's own list or the one of the open full-screen view. A sender of another
  // class fails the cast and is ignored.
  if (!files || !mFileTree || (files != mFileTree->FileList() && files != FullFileViewList())) return;
  mMenuList = list;
  // The selection the menu works on stays put while it is open.
  auto detached = std::move(mFileTree->OnSelectionChanged);
  // A moved-from function object is left in an unspecified state, so the handler is emptied
  // explicitly.
  mFileTree->OnSelectionChanged = nullptr;
  TPoint at;
  p::GetCursorPos(at);
  TFileItemData* item = files->GetItem(files->FocusedIndex());
  if (item && item->IsUpEntry()) {
    if (PopupMenuHook) PopupMenuHook(this, u"PopupMenu1", at);
  } else {
    std::vector<std::u16string> items;
    // Decides what the menu acts on. A right click on one of three selected files takes all three,
    // a click on an unselected file or on a folder takes that item alone, and a click on empty
    // space takes the folder being shown.
    if (item && files->IsSelected(files->FocusedIndex()) && !item->IsFolder)
      items = SelectedPanelFiles(true);
    else if (item)
      items.push_back(item->Path);
    else
      items.push_back(files->CurrentFolder());
    // The selection follows again once the menu closed (at once when it never opened).
    if (mFileMenu) FileMenuClosed();
    mDetachedSelection = std::move(detached);
    TFileShellMenu* menu = New<TFileShellMenu>(this, files, std::move(items));
    // Stored before Popup, because the closing report compares the menu with this field and could
    // arrive while Popup is still running.
    mFileMenu = menu;
    menu->Popup(at.X, at.Y);
    return;
  }
  // Reached for the up entry, whose menu leaves nothing in mFileMenu, so the handler goes back
  // here and not in FileMenuClosed.
  mFileTree->OnSelectionChanged = std::move(detached);
  mMenuList = nullptr;
}

void TForm1::FileMenuClosedFor(TCommonWinPopupMenu* menu) {
  // A report from a menu that is no longer the current one is ignored, so it cannot end its
  // successor.
  if (menu == mFileMenu) FileMenuClosed();
}

void TForm1::FileMenuClosed() {
  if (!mFileMenu) return;
  // Must come before CancelMenu: cancelling may raise MenuClosed, and with the form forgotten that
  // report does not lead back into this method.
  if (auto* menu = dynamic_cast<TFileShellMenu*>(mFileMenu)) menu->Forget();
  mFileMenu->CancelMenu();
  FreeAndNil(mFileMenu);
  // Given back only if a handler was really held, so that an empty one does not wipe out the
  // handler the tree has now.
  if (mFileTree && mDetachedSelection) mFileTree->OnSelectionChanged = std::move(mDetachedSelection);
  mDetachedSelection = nullptr;
  mMenuList = nullptr;
}

void TForm1::FolderContextMenu() {
  if (!mFileTree || !mFileTree->Tree()) return;
  std::u16string folder = UTF8ToWide(mFileTree->CurrentTreePath());
  if (folder.empty()) return;
  if (folder.back() != u'/') folder += u'/';
  TPoint at;
  p::GetCursorPos(at);
  TRef<TExplorerMenu> menu = MakeRef<TExplorerMenu>(mFileTree, folder);
  menu->Popup(at.X, at.Y);
}

// Draws the text on a temporary canvas measured to fit it and returns a new bitmap that the caller
// takes over, or null when the canvas cannot be sized. Empty text still gets a bitmap of at least
// one by one pixel.
TDirectBitmap* TForm1::DrawFileLabel(const TFontParams& font, const std::u16string& text) {
  TVclCanvas canvas;
  canvas.Font = font;
  const TPoint size = canvas.TextExtent(text);
  if (!canvas.SetSize(std::max(size.X, 1), std::max(size.Y, 1))) return nullptr;
  const uint32_t back = RGBColor(font.BackColor.R, font.BackColor.G, font.BackColor.B);
  const uint32_t fore = RGBColor(font.TextColor.R, font.TextColor.G, font.TextColor.B);
  const TRect all{0, 0, canvas.Width(), canvas.Height()};
  canvas.FillRect(all, back);
  canvas.TextOut(0, 0, text, fore, all);
  TDirectBitmap* source = canvas.Bitmap();
  // The canvas and its bitmap end with this method, so the pixels are copied into an object of
  // their own.
  TDirectBitmap* copy = New<TDirectBitmap>(source->Width(), source->Height(), source->PixelFormat());
  copy->CopyFrom(source);
  return copy;
}

// Handles the keys whose meaning depends on the focused panel. True means the key is used up;
// false lets HookKeys try the shortcuts next.
bool TForm1::FormKeyDown(uint16_t key, TShiftState shift) {
  // Reduces the state to the three modifiers compared below; other bits would make the exact
  // comparisons fail.
  const TShiftState mods = shift & (ssShift | ssAlt | ssCtrl);
  const bool files = FilePanelFocused();
  const bool slides = SlidePanelFocused();
  if (files && key == kEventsKeyF && (mods == ssCtrl || mods == ssAlt))
    return RunMainCommand(this, mods == ssCtrl ? "RotateFilesCW" : "RotateFilesCCW");
  if (files && key == p::VK_MULTIPLY) {
    TFrameFileListHelper* list = mFileTree->FileList();
    if (list->ItemCount() > 0) list->SelectAll();
    return true;
  }
  if (key == p::VK_PAUSE || key == p::VK_MEDIA_PLAY_PAUSE) {
    if (mPreview) mPreview->SetPaused(!mPreview->IsPaused());
    return true;
  }
  if (key == p::VK_MEDIA_STOP) {
    // Stop returns to the position the preview started from, while the browser's back key below
    // goes to 0.
    if (mPreview && mPreview->IsPlaying()) PreviewToStart(mPreview->StartPosition);
    return true;
  }
  if (key == p::VK_BROWSER_BACK) {
    PreviewToStart(0);
    return true;
  }
  if (key == p::VK_SPACE && mods == 0 &&
      (files || (slides && mSlidePanel->GetMode() == kPanelModeList && mSlidePanel->FullView())))
    return RunMainCommand(this, "ViewSelectedPicture");
  if (slides && key == kEventsKeyF && (mods == ssCtrl || mods == ssAlt)) {
    RunMainCommand(this, mods == ssAlt ? "RotateSlidesCCW" : "RotateSlidesCW");
    return true;
  }
  if (slides && key == p::VK_DELETE) return RunMainCommand(this, "ButtonRemoveClick");
  // Asks for the list itself and not just the panel, so F2 pressed in the folder tree is not taken
  // for a file rename.
  if (key == kEventsKeyF2 && FileListFocused()) {
    TFrameFileListHelper* list = mFileTree->FileList();
    return list->BeginRename(list->FocusedIndex());
  }
  return false;
}

void TForm1::HookKeys(HWND window) {
  if (!window) return;
  // The hook captures this form, so UnhookKeys has to run before the form goes.
  const uintptr_t id = p::AddWindowHook(window, [this](HWND, p::UINT message, p::WPARAM wParam, p::LPARAM, p::LRESULT& result) {
    // Combinations with Alt arrive as WM_SYSKEYDOWN; without it Alt+F would not reach FormKeyDown.
    if (message != p::WM_KEYDOWN && message != p::WM_SYSKEYDOWN) return false;
    TShiftState shift = 0;
    // GetKeyState sets the high bit of its result for a key that is down, which makes the value
    // negative.
    if (p::GetKeyState(p::VK_SHIFT) < 0) shift |= ssShift;
    if (p::GetKeyState(p::VK_CONTROL) < 0) shift |= ssCtrl;
    if (p::GetKeyState(p::VK_MENU) < 0) shift |= ssAlt;
    const auto key = static_cast<uint16_t>(wParam);
    // The focus-dependent keys win over the general shortcuts, which are tried only when
    // FormKeyDown declines. If both decline, the message goes on to the window.
    if (!FormKeyDown(key, shift) && !HandleShortcut(key, shift)) return false;
    result = 0;
    return true;
  });
  if (id) mKeyHooks.emplace_back(window, id);
}

void TForm1::UnhookKeys() {
  for (const auto& [window, id] : mKeyHooks) p::RemoveWindowHook(window, id);
  mKeyHooks.clear();
}

void TForm1::PreviewToStart(int32_t position) {
  if (!mPreview) return;
  if (TSlmProject* project = mProject) project->GetSlides()->SetTimePosition(position, false);
  mPreview->Refresh();
}

void TForm1::FormResize() {
  // Sizes can change before the window's controls exist; those early calls are dropped.
  if (!mCreated || !mFileBox) return;
  if (mClient) {
    TRect client;
    GetClientRect(client);
    mClient->SetBounds(0, 0, client.Right - client.Left, client.Bottom - client.Top);
  }
  if (mPanelTop) mPanelTop->SetBounds(mPanelTop->Left(), mPanelTop->Top(), mPanelTop->Width(), ScaleForDpi(33));
  if (mBar) mBar->SetBounds(mBar->Left(), mBar->Top(), mBar->Width(), ScaleForDpi(23));
  if (mPanelButtons)
    mPanelButtons->SetBounds(mPanelButtons->Left(), mPanelButtons->Top(), mPanelButtons->Width(), ScaleForDpi(41));
  // Comes after the bar heights are set, since the realignment shares out the space by them. The
  // two layout commands then work on the final bounds.
  if (mClient) mClient->Realign();
  RunMainCommand(this, "LayoutLeftBottom");
  RunMainCommand(this, "LayoutTabs");
}

void TForm1::Resized() {
  TProjectForm::Resized();
  FormResize();
}

void TForm1::CurList_Add(const std::u16string& file) {
  if (mFileMarks) mFileMarks->Add(file);
}

void TForm1::CurList_Remove(const std::u16string& file) {
  if (mFileMarks) mFileMarks->Remove(file);
}

void TForm1::CurList_Clear() {
  if (mFileMarks) mFileMarks->Clear();
}

void TForm1::CurList_AddAll() {
  if (!mFileMarks || !mProject) return;
  TSlides* slides = mProject->GetSlides();
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    const std::u16string file = slides->GetItem(i)->GetMainFileName();
    // Two slides with the same picture add one mark here. Marks already present are kept, so a
    // caller that wants a fresh set clears them first.
    if (!file.empty() && !mFileMarks->IsUsed(file)) mFileMarks->Add(file);
  }
}

void TForm1::CloseMiniPlayer() {
  if (!mPreview || !GetSlmProgram()->GetBool(u":Main:sav_editor_closeminiplayer:0")) return;
  mPreview->RecreateViewer();
}

void TForm1::RestoreMiniPlayer() {
  if (!mPreview) return;
  mPreview->Refresh();
  if (mSlidePanel && mSlidePanel->SlideView()) mSlidePanel->SlideView()->RequestThumbnails(false);
}

void TForm1::SlideDoubleClick(TObject* sender, int32_t code) {
  (void)sender;
  // Reacts to code 1 alone, and needs a selected slide because the commands below act on the
  // selection. A stored action other than "0", "1" or "2" does nothing.
  if (code != 1 || !mProject) return;
  TSlides* slides = mProject->GetSlides();
  if (slides->GetCount() == 0 || slides->GetSelectedCount() == 0) return;
  const std::u16string action = GetSlmProgram()->GetString(u":Main:ActionOnSlideDoubleClick:0");
  if (action == u"0") RunMainCommand(this, "ButtonSlideClick");
  else if (action == u"1") RunMainCommand(this, "ShowSlideStyleDialog");
  else if (action == u"2") RunMainCommand(this, "ButtonObjectsClick");
}

void TForm1::ActionLockAllTracksExecute(TObject* sender) {
  (void)sender;
  RunMainCommand(this, "LockAllTracks");
}

// At 100 or more the taskbar display is reset. Below that a share is passed, 45 giving 0.45, and a
// negative value counts as 0. The hook receives the percentage unchanged.
void TForm1::OnProgramProgress(const std::u16string& text, int32_t percent) {
  if (percent >= 100)
    SetTaskbarProgress(0, 0);
  else
    SetTaskbarProgress(2, std::max(percent, 0) / 100.0);
  if (ProgressWindowHook) ProgressWindowHook(text, percent);
}

void TForm1::ShowPublishPopup() {
  TRect anchor;
  // Without a hook, or when the hook finds no publish item or no size, the pop-up is not opened,
  // as there is nothing to place it against.
  if (!PublishItemHook || !PublishItemHook(this, anchor)) return;
  TPoint size;
  if (!PublishPopupSizeHook || !PublishPopupSizeHook(this, size)) return;
  TRect work;
  // Takes the work area at the item's own corner, so that on several monitors the space above,
  // below and beside it is judged on the right one.
  WorkAreaAt(TPoint{anchor.Left, anchor.Top}, work);
  const TPublishPlacement placement = PlacePublishPopup(anchor, work, Bounds(), size);
  mPublishClickMark = false;
  if (PublishPopupHook) PublishPopupHook(this, anchor, placement.Upwards, placement.AlignRight);
}

}  // namespace slm
