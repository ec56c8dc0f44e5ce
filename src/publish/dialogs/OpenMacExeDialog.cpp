/*
 * Lets the user pick where a Mac bundle goes, as a folder or as a zip. A folder tree stands on the
 * left, the folders and zips of the current folder on the right, and the name with its buttons
 * below. ChooseFolder is where the current folder changes: it refills the list and moves the
 * folder watch along. The Zip and App buttons and double clicks meet in ChooseMode, which closes
 * the dialog only if FormCloseQuery agrees. Callers set the public fields before Execute, since
 * Prepare consumes them, and read GetTargetPath afterwards; the installed hook does this for
 * ChooseMacTarget.
 */
#include "publish/dialogs/OpenMacExeDialog.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmLanguage.h"
#include "document/options/kvIniBridge.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/controls/forms/EditDialogUnit.h"
#include "editor/controls/menus/winExplorerMenu.h"
#include "editor/filebrowser/explorer/ExplorerTree.h"
#include "editor/filebrowser/foldertree/kvFolderWatch.h"
#include "foundation/app/kvEvents.h"
#include "foundation/desktop/kvFolderMonitor.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "publish/commands/PublishProgram.h"
#include "toolkit/forms/kvFormServices.h"
#include "imaging/geometry/kvAffineUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace {

// The designed form, in design pixels.
constexpr int32_t kClientWidth = 649;
constexpr int32_t kClientHeight = 476;
constexpr int32_t kPanel2Width = 225;
constexpr int32_t kMinClientWidth = 450;
constexpr int32_t kMinClientHeight = 250;
constexpr int32_t kSplitterWidth = 7;
constexpr int32_t kPanel1Height = 72;
constexpr int32_t kItemHeight = 18;
constexpr int32_t kMargin = 8;
constexpr TArgbColor kSplitterLine = 0xFFD6E5F5;
// Button tags.
constexpr int32_t kTagNewFolder = 10;
// The tags tell TButtonClicks which button was pressed, so each has to differ from the others.
constexpr int32_t kTagZip = 11;
constexpr int32_t kTagApp = 12;
constexpr int32_t kTagCancel = 13;
constexpr char16_t kMacLineBreak = u'\r';

std::u16string MacText(const char16_t* key, const char16_t* def) { return GetLangText(u"OpenMacExeDialog", key, def); }

std::u16string WithoutExtension(const std::u16string& name) { return ChangeFileExtW(name, u""); }

std::u16string LowerExtension(const std::u16string& name) { return LowerCaseW(ExtractFileExtW(name)); }

std::u16string Joined(const std::u16string& folder, const std::u16string& name) {
  return IncludeTrailingBackslashW(folder) + name;
}

// One handler serves the four buttons and tells them apart by tag. It holds a bare pointer to the
// dialog, which releases the handler in Dispose.
class TButtonClicks : public TEventHandler {
 public:
  explicit TButtonClicks(TOpenMacExeDialog* dialog) : mDialog(dialog) {}
  void HandleEvent(TObject*, int32_t tag, void*) override {
    switch (tag) {
      case kTagNewFolder: mDialog->NewFolderButtonClick(); break;
      case kTagZip: mDialog->ChooseMode(kMacTargetZip); break;
      case kTagApp: mDialog->ChooseMode(kMacTargetFolder); break;
      // Cancel sets the result directly and so passes by the name and overwrite checks of
      // FormCloseQuery.
      case kTagCancel: mDialog->ModalResult = mrCancel; break;
      default: break;
    }
  }

 protected:
  ~TButtonClicks() override = default;

 private:
  TOpenMacExeDialog* mDialog;
};

// A row of the list: the kind's picture 2 pixels from the left, the text 6 pixels after it, both
// centred vertically; clicks, double clicks and right clicks go to the dialog.
class TMacRow : public TFrameListItem {
 public:
  // The text is read from the dialog's items by index, so FillList must have filled mItems before
  // it creates rows.
  TMacRow(TFrameList* list, int32_t index, TOpenMacExeDialog* dialog) : TFrameListItem(list, index), mDialog(dialog) {
    Caption()->SetCaption(dialog->Items()[static_cast<size_t>(index)].Text);
  }
  int32_t GetPreferredHeight(int32_t) override { return mDialog->ItemHeight(); }
  int32_t GetPreferredWidth() override { return TextLeft() + Caption()->GetPreferredWidth() + 2; }
  void AfterResize() override {
    TFrameListItem::AfterResize();
    const int32_t left = TextLeft();
    const int32_t h = Caption()->GetPreferredHeight(0);
    // With a picture 16 pixels wide the text starts at 2 + 16 + 6 = 24. The right edge is kept
    // from falling left of that when the row is narrower.
    Caption()->SetBounds(TRect{left, (Height() - h) / 2, std::max(left, Width()), (Height() - h) / 2 + h});
  }
  void Paint(TDrawSurface* surface) override {
    TFrameListItem::Paint(surface);
    if (TImage* picture = Picture())
      surface->DrawBitmap(picture, TRect{0, 0, Width(), Height()}, 2, (Height() - picture->Height()) / 2);
  }
  void MouseEvent(TMouseData* mouse) override {
    // The base class sees the event first, because ListClick goes by the list's selection and not
    // by this row's index.
    TFrameListItem::MouseEvent(mouse);
    if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft) mDialog->ListClick();
    else if (mouse->Kind == kMouseDouble && mouse->Button == kButtonLeft) mDialog->ListDblClick(Index);
    else if (mouse->Kind == kMouseUp && mouse->Button == kButtonRight) mDialog->ListRightClick(Index, mouse->ScreenPt);
  }

 protected:
  ~TMacRow() override = default;

 private:
  int32_t TextLeft() const {
    TImage* picture = Picture();
    return picture ? 2 + picture->Width() + 6 : 2;
  }
  TImage* Picture() const {
    const auto& items = mDialog->Items();
    // The index is checked because FillList replaces the items before it clears the old rows, so a
    // row can briefly outlive its entry.
    return Index >= 0 && Index < static_cast<int32_t>(items.size()) ? mDialog->KindPicture(items[static_cast<size_t>(Index)].Kind)
                                                                     : nullptr;
  }
  TOpenMacExeDialog* mDialog;
};

}  // namespace

// The bar between tree and list: the window's colour with a light blue line; dragging it resizes
// the tree as it moves.
class TMacSplitter : public TFrameControl {
 public:
  TMacSplitter(TDrawFrame* frame, TOpenMacExeDialog* dialog) : TFrameControl(frame), mDialog(dialog) {}
  void Paint(TDrawSurface* surface) override {
    surface->FillRect(TRect{0, 0, Width(), Height()}, GetStyles() ? GetStyles()->WindowColor : 0xFFFFFFFF);
    surface->FillRect(TRect{1, 0, 2, Height()}, kSplitterLine);
  }
  void MouseEvent(TMouseData* mouse) override {
    TFrameControl::MouseEvent(mouse);
    if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
      // Screen coordinates are used because the bar itself moves during the drag; positions
      // relative to it would shift with every step.
      mStartX = mouse->ScreenPt.X;
      mStartWidth = mDialog->mPanel2Width;
      mDragging = true;
    } else if (mouse->Kind == kMouseMove && mDragging && mouse->Captured) {
      // At 96 dpi a client width of 649 leaves 649 - 7 - 8 = 634 as the widest tree. Starting from
      // 225, a drag of 40 pixels to the right gives 265.
      const int32_t room = mDialog->RootControl()->Width() - mDialog->Scale(kSplitterWidth) - mDialog->Scale(kMargin);
      mDialog->mPanel2Width = std::clamp(mStartWidth + mouse->ScreenPt.X - mStartX, mDialog->Scale(kMargin), std::max(room, 1));
      mDialog->Layout();
    } else if (mouse->Kind == kMouseUp) {
      mDragging = false;
    }
  }

 protected:
  ~TMacSplitter() override = default;

 private:
  TOpenMacExeDialog* mDialog;
  int32_t mStartX = 0;
  int32_t mStartWidth = 0;
  bool mDragging = false;
};

// Lists what can be replaced as a target: folders, except those ending in ".app", and zip files.
// The extension is dropped and the kind remembers it, so "Show.zip" appears as "Show" with the zip
// kind. Other files are left out.
std::vector<TMacListItem> ListMacTargets(const std::u16string& folder) {
  std::vector<TMacListItem> items;
  try {
    EnumFolder(nullptr, IncludeTrailingBackslashW(folder), u"*", [&items](void*, int32_t, const TFileParams& entry, bool&) {
      const std::u16string extension = LowerExtension(entry.Name);
      if (entry.Folder && extension != u".app") items.push_back({WithoutExtension(entry.Name), kMacTargetFolder});
      else if (!entry.Folder && extension == u".zip") items.push_back({WithoutExtension(entry.Name), kMacTargetZip});
      return true;
    });
  } catch (const std::exception&) {
    // A folder that cannot be listed shows nothing.
    items.clear();
  }
  // A folder and a zip may carry the same text; the stable sort keeps such equals in the order in
  // which they were found.
  std::stable_sort(items.begin(), items.end(),
                   [](const TMacListItem& a, const TMacListItem& b) { return CompareStrW(a.Text, b.Text, true) < 0; });
  return items;
}

TOpenMacExeDialog::TOpenMacExeDialog() : TClassicDialog("OpenMacExeDialog") {
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  // At 120 dpi the factor is 1.25. It has to be known before the first call of Scale below, and an
  // unusable value of 0 counts as 96 dpi.
  mScale = dpiY > 0 ? dpiY / 96.0 : 1.0;
  SetCaption(u"OpenMacExeDialog");
  SetBorderIcons(kIconSystemMenu);
  SetClientSize(TPoint{Scale(kClientWidth), Scale(kClientHeight)});
  TRootControl* root = RootControl();
  Tree = New<TFrameListBox>(root->CreateChildFrame(), nullptr);
  Tree->Name = "Panel2";
  mTree = new TExplorerTreeMac();
  mTree->BindList(Tree->List);
  // Fires for folders picked by the user and may fire for those set through SelectPath; either way
  // the list follows through ChooseFolder.
  mTree->OnPathChange = [this](TExplorerTree*, const std::u16string& path) { ChooseFolder(path); };
  mSplitter = New<TMacSplitter>(root->CreateChildFrame(), this);
  mSplitter->Name = "Splitter1";
  ListBox1 = New<TFrameListBox>(root->CreateChildFrame(), nullptr);
  ListBox1->Name = "ListBox1";
  ListBox1->ListFillsContent = true;
  Label1 = CreateFrameCaption(root->CreateChildFrame());
  Label1->Name = "Label1";
  Edit1 = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  Edit1->Name = "Edit1";
  NewFolderButton = AddDesignedButton(root, u"New folder", TRect{});
  ZipButton = AddDesignedButton(root, u"Zip", TRect{});
  ZipButton->SetDefault(true);
  AppButton = AddDesignedButton(root, u"App", TRect{});
  CancelButton = AddDesignedButton(root, u"Cancel", TRect{});
  CancelButton->SetCancel(true);
  mClicks = New<TButtonClicks>(this);
  NewFolderButton->Events()->AddTaggedHandler(kCtlClick, kTagNewFolder, mClicks);
  ZipButton->Events()->AddTaggedHandler(kCtlClick, kTagZip, mClicks);
  AppButton->Events()->AddTaggedHandler(kCtlClick, kTagApp, mClicks);
  CancelButton->Events()->AddTaggedHandler(kCtlClick, kTagCancel, mClicks);
  mItemHeight = Scale(kItemHeight);
  mPanel2Width = Scale(kPanel2Width);
  if (IniBridge) {
    IniBridge->Section = Name();
    // The section is set right before each use, since the bridge is a shared object and may have
    // been left on another one. The stored width is in screen pixels and is not checked here;
    // Layout limits it.
    mPanel2Width = IniBridge->ReadInteger("Panel2Width", mPanel2Width);
  }
  Mode = kMacTargetFolder;
  Layout();
}

void TOpenMacExeDialog::Dispose() {
  if (IniBridge) {
    IniBridge->Section = Name();
    IniBridge->WriteInteger("Panel2Width", mPanel2Width);
  }
  if (mWatcher) {
    // The callback holds this dialog, so it is detached before the watcher is freed and no late
    // change can reach it.
    mWatcher->OnChange = nullptr;
    mWatcher->Free();
    mWatcher = nullptr;
  }
  // The tree's rows go before its list.
  delete mTree;
  mTree = nullptr;
  ReleaseImageRef(mFolderImage);
  ReleaseImageRef(mZipImage);
  // The click handler points back to the dialog, so its reference is dropped before the base class
  // takes the form apart.
  FreeAndNil(mClicks);
  TClassicDialog::Dispose();
}

int32_t TOpenMacExeDialog::Scale(int32_t designPixels) const {
  // Rounds to the nearest whole pixel and, in the default rounding mode, takes halves to the even
  // number: at 1.25, 225 gives 281.25 and so 281, while 18 gives 22.5 and so 22.
  return static_cast<int32_t>(std::nearbyint(designPixels * mScale));
}

void TOpenMacExeDialog::Resized() {
  TClassicDialog::Resized();
  Layout();
}

// Enforces the smallest window by moving the right and bottom edges only, so the top left corner
// stays in place. The minimum applies to the client area, hence the frame's size is added: at
// scale 1 a frame of 16 pixels in width makes 466.
void TOpenMacExeDialog::AdjustBounds(TRect& rect) {
  TClassicDialog::AdjustBounds(rect);
  TPoint frame;
  if (Controller()) Controller()->GetNonClientSize(frame);
  rect.Right = std::max(rect.Right, rect.Left + Scale(kMinClientWidth) + frame.X);
  rect.Bottom = std::max(rect.Bottom, rect.Top + Scale(kMinClientHeight) + frame.Y);
}

void TOpenMacExeDialog::Layout() {
  TRootControl* root = RootControl();
  // A resize can arrive before the constructor has made the controls, for example from its own
  // SetClientSize.
  if (!root || !Tree) return;
  const int32_t w = root->Width(), h = root->Height();
  const int32_t bottom = std::max(0, h - Scale(kPanel1Height));
  // Only this local value is limited, not mPanel2Width, so a tree squeezed by a small window gets
  // its width back when the window grows. With a remembered 600 in a window of 500 the split lies
  // at 493.
  const int32_t split = std::clamp(mPanel2Width, 0, std::max(0, w - Scale(kSplitterWidth)));
  Tree->SetBounds(TRect{0, 0, split, bottom});
  mSplitter->SetBounds(TRect{split, 0, split + Scale(kSplitterWidth), bottom});
  // The right edge never lies left of the list's start, so a very narrow window gives an empty
  // rectangle and not a reversed one.
  ListBox1->SetBounds(TRect{split + Scale(kSplitterWidth), 0, std::max(split + Scale(kSplitterWidth), w), bottom});
  const int32_t labelWidth = Label1->GetPreferredWidth();
  const int32_t labelHeight = Label1->GetPreferredHeight(labelWidth);
  Label1->SetBounds(TRect{Scale(kMargin), bottom + Scale(12), Scale(kMargin) + labelWidth, bottom + Scale(12) + labelHeight});
  // The edit starts where the label ends, so its position depends on the translated text.
  const int32_t editLeft = Scale(kMargin) + labelWidth + Scale(kMargin);
  Edit1->SetBounds(TRect{editLeft, bottom + Scale(8), std::max(editLeft, w - Scale(kMargin)), bottom + Scale(8) + Scale(21)});
  const int32_t top = bottom + Scale(38), height = Scale(25);
  NewFolderButton->SetBounds(TRect{Scale(kMargin), top, Scale(kMargin) + Scale(104), top + height});
  // The two outer margins follow the screen; the gaps of 10 and 4 between the buttons do not.
  const int32_t cancelRight = w - Scale(kMargin);
  CancelButton->SetBounds(TRect{cancelRight - Scale(75), top, cancelRight, top + height});
  const int32_t appRight = cancelRight - Scale(75) - 10;
  AppButton->SetBounds(TRect{appRight - Scale(104), top, appRight, top + height});
  const int32_t zipRight = appRight - Scale(104) - 4;
  // At 96 dpi and a width of 649, Cancel spans 566 to 641, App 452 to 556 and Zip 344 to 448; each
  // is placed from the one to its right.
  ZipButton->SetBounds(TRect{zipRight - Scale(104), top, zipRight, top + height});
}

// Exchanges one kind's picture and then has the list measured again. The name is that of a program
// resource without extension: "MACFOLDER" is loaded as "RES:MACFOLDER.png". An empty name loads
// nothing.
void TOpenMacExeDialog::SetImage(std::u16string& name, TImage*& image, const std::u16string& resourceName) {
  name = resourceName;
  ReleaseImageRef(image);
  if (!resourceName.empty()) {
    if (TImage* loaded = LoadImageFile(u"RES:" + resourceName + u".png")) image = ScaleImage(loaded, true, mScale);
  }
  // The row height only grows: a picture 32 pixels high raises 18 to 32, and a smaller one set
  // later does not bring it down again. Both kinds share this height.
  if (image && image->Height() > mItemHeight) mItemHeight = image->Height();
  if (ListBox1 && ListBox1->List) {
    // The rows take their height from mItemHeight, so the sizes the list has already worked out
    // are out of date at this point.
    ListBox1->List->InvalidateItemSizes();
    ListBox1->List->LayoutItems();
    ListBox1->Invalidate();
  }
}

void TOpenMacExeDialog::SetFolderImage(const std::u16string& resourceName) {
  SetImage(mFolderImageName, mFolderImage, resourceName);
}

void TOpenMacExeDialog::SetZipImage(const std::u16string& resourceName) {
  SetImage(mZipImageName, mZipImage, resourceName);
}

void TOpenMacExeDialog::Localize() {
  Label1->SetCaption(MacText(u"0", u"Name:"));
  NewFolderButton->Caption()->SetCaption(MacText(u"3", u"New Folder"));
  AppButton->Caption()->SetCaption(MacText(u"6", u"App"));
  ZipButton->Caption()->SetCaption(MacText(u"7", u"Zip"));
  CancelButton->Caption()->SetCaption(GetLangText(u"CommonDialogs", u"Cancel", u"Cancel"));
  // The label's new width moves the left edge of the edit, so the controls are placed again.
  Layout();
}

// Turns the caller's fields into the dialog's state. "/work/Show.zip" opens /work in zip mode with
// the name "Show"; a bare "Show" has no folder, so it opens DefaultFolder in folder mode.
void TOpenMacExeDialog::Prepare() {
  // 1. The folder of the initial target, else the default one.
  std::u16string start = ExtractFilePathW(InitialTarget, false);
  if (start.empty() || !DirectoryExistsW(start)) start = DefaultFolder;
  // 2. A named target gives the mode and the name.
  const std::u16string name = ExtractFileNameW(InitialTarget);
  if (!name.empty()) {
    Mode = LowerExtension(name) == u".zip" ? kMacTargetZip : kMacTargetFolder;
    Edit1->SetText(WithoutExtension(name));
  }
  // 3.
  InitialTarget.clear();
  Localize();
  // The roots are filled only once, so a repeated run keeps the tree it already has.
  if (mTree->RootCount() == 0) mTree->FillRoots();
  // The list is filled directly and does not wait for the tree. When SelectPath reports the same
  // folder afterwards, ChooseFolder returns early as long as the watch is running.
  ChooseFolder(start);
  mTree->SelectPath(start);
}

bool TOpenMacExeDialog::Execute(TKvForm* owner) {
  Prepare();
  // Focus and selection are set before the modal loop, so the user can type over the proposed name
  // at once.
  Edit1->TextControl()->SetFocus();
  Edit1->TextControl()->SelectAll();
  return ShowModalFor(owner) == mrOk;
}

void TOpenMacExeDialog::ChooseFolder(const std::u16string& folder) {
  // The trailing separator goes, so that two spellings of a folder compare equal. A single
  // character such as "/" is kept, as the root would otherwise become empty.
  const std::u16string path = folder.size() > 1 ? ExcludeTrailingBackslashW(folder) : folder;
  // The same folder is skipped only while it is being watched; without a running watch it is read
  // again.
  if (path == mCurrentFolder && mWatcher) return;
  mCurrentFolder = path;
  FillList();
  // With no row selected this does nothing, so the name in the edit survives a change of folder.
  ListClick();
  if (mWatcher) {
    // The old watch is detached and freed before a new one starts; otherwise changes in the
    // previous folder would still refill the list.
    mWatcher->OnChange = nullptr;
    mWatcher->Free();
    mWatcher = nullptr;
  }
  // The folder itself (not its subfolders): names, sizes and attributes.
  mWatcher = StartFolderWatch(mCurrentFolder, kWatchAttributes, [this] {
    // The selection is taken before the refill, which removes the rows, and is put back by
    // position if that position still exists. ListClick is not called, so a name being typed is
    // not overwritten by a change on disk.
    const int32_t selected = SelectedIndex();
    FillList();
    if (selected >= 0 && selected < static_cast<int32_t>(mItems.size())) SelectIndex(selected);
  });
}

void TOpenMacExeDialog::FillList() {
  // The items come first because each new row reads its text and picture from them by index.
  mItems = mCurrentFolder.empty() ? std::vector<TMacListItem>{} : ListMacTargets(mCurrentFolder);
  TFrameList* list = ListBox1->List;
  list->BeginUpdate();
  list->Clear();
  for (size_t i = 0; i < mItems.size(); ++i) New<TMacRow>(list, static_cast<int32_t>(i), this);
  list->EndUpdate();
  ListBox1->FitList();
}

int32_t TOpenMacExeDialog::SelectedIndex() const {
  TFrameList* list = ListBox1->List;
  const int32_t index = list->FocusedIndex();
  // Focus alone is not enough: a row counts only when it is also selected, and -1 stands for none.
  // ListClick relies on this to leave the edit alone.
  if (index < 0 || index >= list->Count() || !list->GetItem(index)->Selected) return -1;
  return index;
}

// Sets both focus and selection, as SelectedIndex asks for both. An index outside the list is
// ignored.
void TOpenMacExeDialog::SelectIndex(int32_t index) {
  TFrameList* list = ListBox1->List;
  if (index < 0 || index >= list->Count()) return;
  list->SetFocusedChild(list->GetItem(index));
  list->GetItem(index)->SetSelected(true);
}

void TOpenMacExeDialog::ListClick() {
  const int32_t index = SelectedIndex();
  if (index < 0) return;
  Edit1->SetText(WithoutExtension(mItems[static_cast<size_t>(index)].Text));
  Edit1->TextControl()->SelectAll();
}

void TOpenMacExeDialog::ListDblClick(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(mItems.size())) return;
  // A double click acts like the button of the entry's kind: Zip for a zip, App for a folder. The
  // target's name is still taken from the edit, which the first click has filled.
  ChooseMode(mItems[static_cast<size_t>(index)].Kind);
}

void TOpenMacExeDialog::ListRightClick(int32_t index, const TPoint& screen) {
  if (index < 0 || index >= static_cast<int32_t>(mItems.size())) return;
  if (SelectedIndex() != index) {
    SelectIndex(index);
    // SelectIndex does not touch the edit, so the name is copied over here as it would be for a
    // left click.
    ListClick();
  }
  const TMacListItem& item = mItems[static_cast<size_t>(index)];
  // The list shows zips without their extension, so it is added again to get the path on disk.
  const std::u16string path = Joined(mCurrentFolder, item.Text + (item.Kind == kMacTargetZip ? u".zip" : u""));
  TRef<TExplorerMenu> menu = MakeRef<TExplorerMenu>(ListBox1->List, path);
  menu->Popup(screen.X, screen.Y);
}

void TOpenMacExeDialog::NewFolderButtonClick() {
  const std::u16string proposed = MacText(u"5", u"New Folder");
  std::u16string name = proposed;
  // Finds the first free name: if "New Folder" exists, "New Folder2" is tried, then "New Folder3".
  for (int32_t n = 2; DirectoryExistsW(Joined(mCurrentFolder, name)); ++n) name = proposed + IntToStrW(n);
  const std::u16string caption = MacText(u"3", u"New Folder"), label = MacText(u"4", u"Folder name:");
  bool ok = false;
  // A set AskFolderName replaces the dialog; name passes in the proposal and brings back the
  // answer.
  if (AskFolderName) {
    ok = AskFolderName(caption, label, name);
  } else {
    TRef<TEditDialog> dialog = TRef<TEditDialog>::Adopt(NewClassicDialog<TEditDialog>());
    dialog->SetCaption(caption);
    dialog->Label1->SetCaption(label);
    dialog->Edit1->SetText(name);
    ok = dialog->ShowModalFor(this) == mrOk;
    if (ok) name = dialog->Edit1->GetText();
  }
  if (!ok || name.empty()) return;
  const std::u16string path = Joined(mCurrentFolder, name);
  // A folder that cannot be made changes nothing.
  if (!ForceDirectoriesW(path)) return;
  // The new folder becomes the current one, so the list shows its content and the target lies
  // inside it; the tree is then brought to it.
  ChooseFolder(path);
  mTree->SelectPath(path);
}

void TOpenMacExeDialog::ChooseMode(int32_t mode) {
  // The mode is set before the check because GetTargetPath depends on it. If the check refuses,
  // the dialog stays open and keeps the mode.
  Mode = mode;
  if (FormCloseQuery()) ModalResult = mrOk;
}

bool TOpenMacExeDialog::FormCloseQuery() {
  // The current folder is the tree's: every folder chosen there became it (ChooseFolder), while
  // the tree's own selection may still be on its way down to the folder the dialog opened at.
  if (Edit1->GetText().empty()) return false;
  if (!AskBeforeOverwrite) return true;
  const std::u16string target = GetTargetPath();
  // Only something of the same kind counts as existing: an App target looks for a folder, a Zip
  // target for a file.
  const bool exists = Mode == kMacTargetFolder ? DirectoryExistsW(target) : FileExistsW(target);
  if (!exists) return true;
  std::u16string first = MacText(u"1", u"| already exists.");
  for (size_t at; (at = first.find(u'|')) != std::u16string::npos;) first.replace(at, 1, target);
  const std::u16string text = first + kMacLineBreak + MacText(u"2", u"Do you want to replace it?");
  std::u16string caption;
  caption = Caption();
  if (AskOverwrite) return AskOverwrite(text, caption);
  const std::vector<std::u16string> buttons{GetLangText(u"Common", u"BtnYes", u"&Yes"), GetLangText(u"Common", u"BtnNo", u"&No")};
  // The buttons are numbered from 0, so only Yes lets the dialog close.
  return FrameMessageDlg(Services(), text, caption, buttons, GetDialogIconImage(kDlgIconWarning), 1, 1) == 0;
}

// Joins the current folder with the name in the edit and fits the extension to the mode: in /work,
// "Show" gives "/work/Show.zip" for Zip, and "Show.app" gives "/work/Show" for App.
std::u16string TOpenMacExeDialog::GetTargetPath() const {
  const std::u16string name = Edit1->GetText();
  return IncludeTrailingBackslashW(mCurrentFolder) +
         (Mode == kMacTargetZip ? ChangeFileExtW(name, u".zip") : WithoutExtension(name));
}

namespace {

std::function<bool(TFormServices*, const TMacTargetRequest&, std::u16string&)> gPreviousMacDialog;
bool gMacDialogInstalled = false;

}  // namespace

void InstallMacTargetDialog() {
  // A second installation would save this dialog's own hook as the previous one, and the original
  // could not be restored.
  if (gMacDialogInstalled) return;
  gMacDialogInstalled = true;
  gPreviousMacDialog = MacTargetDialogHook;
  MacTargetDialogHook = [](TFormServices* owner, const TMacTargetRequest& request, std::u16string& target) {
    TRef<TOpenMacExeDialog> dialog = TRef<TOpenMacExeDialog>::Adopt(NewClassicDialog<TOpenMacExeDialog>());
    dialog->DefaultFolder = request.DefaultFolder;
    dialog->InitialTarget = request.InitialTarget;
    dialog->AskBeforeOverwrite = request.AskBeforeOverwrite;
    dialog->SetCaption(request.Caption);
    dialog->SetFolderImage(request.FolderImage);
    dialog->SetZipImage(request.ZipImage);
    // A missing owner, or one whose form is not a TKvForm, leaves form null, and the dialog then
    // runs without an owner form.
    auto* form = owner ? dynamic_cast<TKvForm*>(owner->GetForm()) : nullptr;
    // On cancel the caller's target is left untouched.
    if (!dialog->Execute(form)) return false;
    target = dialog->GetTargetPath();
    return true;
  };
}

// Puts back the hook found at installation, whatever is set by now, and allows installing again.
// Without an installation it does nothing.
void FinalizeMacTargetDialog() {
  if (!gMacDialogInstalled) return;
  gMacDialogInstalled = false;
  MacTargetDialogHook = gPreviousMacDialog;
  gPreviousMacDialog = nullptr;
}

}  // namespace slm
