// TOpenMacExeDialog: where a show published for the Mac player goes. A folder tree (application
// bundles hidden) on the left; on the right the chosen folder's subfolders and zip files, each with
// its small picture; below, the name edit and the buttons New folder, Zip, App and Cancel. App asks
// for an application folder of the edit's name in the chosen folder, Zip for a zip file of that
// name; either asks before it overwrites what is there. The list follows changes of the folder.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/controls/forms/SimpleDialog.h"

namespace slm {

class TEventHandler;
class TExplorerTreeMac;
class TFolderChangeMonitor;
class TFrameButton;
class TFrameCaption;
class TFrameEdit;
class TFrameListBox;
class TImage;
class TMacSplitter;

// Modes and list item kinds.
constexpr int32_t kMacTargetFolder = 0;
constexpr int32_t kMacTargetZip = 1;

struct TMacListItem {
  std::u16string Text;  // the entry's name without its extension
  int32_t Kind = kMacTargetFolder;
};

// The folder's subfolders (no ".app" bundles) and ".zip" files, sorted by text ignoring case;
// empty when the folder cannot be listed.
std::vector<TMacListItem> ListMacTargets(const std::u16string& folder);

class TOpenMacExeDialog : public TClassicDialog {
 public:
  // The designed form (FormCreate): tree, splitter, list, name edit and buttons; folder mode.
  TOpenMacExeDialog();
  // Keeps the tree's width (FormDestroy) and frees the pictures and the folder watcher.
  void Dispose() override;
  void Resized() override;
  // The window keeps at least the designed minimum client size (450 x 250 design pixels).
  void AdjustBounds(TRect& rect) override;

  // Store the resource name, load its picture (none for an empty name) at the screen's scale,
  // raise the rows to its height; the list repaints.
  void SetFolderImage(const std::u16string& resourceName);
  void SetZipImage(const std::u16string& resourceName);
  // Opens at the initial target's folder (else the default folder) with its name and mode, runs
  // modally over the owner; true for OK.
  bool Execute(TKvForm* owner);
  // The current folder, "/" and the edit's name: with ".zip" in place of its extension in zip mode,
  // without its extension in folder mode.
  std::u16string GetTargetPath() const;

  // The steps of the run, also for tests.
  void Prepare();
  void ChooseFolder(const std::u16string& folder);
  void FillList();
  void ListClick();
  void ListDblClick(int32_t index);
  void ListRightClick(int32_t index, const TPoint& screen);
  void NewFolderButtonClick();
  // App (folder mode) or Zip (zip mode): closes with OK unless FormClose keeps the dialog open.
  void ChooseMode(int32_t mode);
  // Whether the dialog may close with OK now (the name given; an existing target confirmed).
  bool FormCloseQuery();

  std::u16string DefaultFolder;
  std::u16string InitialTarget;
  bool AskBeforeOverwrite = false;
  int32_t Mode = kMacTargetFolder;
  // Seams of the questions (tests): the overwrite question (true for Yes) and the new folder's name
  // (true for OK). Empty: the frame message box and the edit dialog.
  std::function<bool(const std::u16string& text, const std::u16string& caption)> AskOverwrite;
  std::function<bool(const std::u16string& caption, const std::u16string& label, std::u16string& name)> AskFolderName;

  TFrameCaption* Label1 = nullptr;
  TFrameEdit* Edit1 = nullptr;
  TFrameButton* NewFolderButton = nullptr;
  TFrameButton* ZipButton = nullptr;
  TFrameButton* AppButton = nullptr;
  TFrameButton* CancelButton = nullptr;
  TFrameListBox* Tree = nullptr;
  TFrameListBox* ListBox1 = nullptr;
  TExplorerTreeMac* FolderTree() const { return mTree; }
  const std::u16string& CurrentFolder() const { return mCurrentFolder; }
  const std::vector<TMacListItem>& Items() const { return mItems; }
  TImage* KindPicture(int32_t kind) const { return kind == kMacTargetZip ? mZipImage : mFolderImage; }
  int32_t ItemHeight() const { return mItemHeight; }
  int32_t Panel2Width() const { return mPanel2Width; }
  TFolderChangeMonitor* Watcher() const { return mWatcher; }

 protected:
  ~TOpenMacExeDialog() override = default;

 private:
  friend class TMacSplitter;
  int32_t Scale(int32_t designPixels) const;
  void SetImage(std::u16string& name, TImage*& image, const std::u16string& resourceName);
  void Localize();
  void Layout();
  int32_t SelectedIndex() const;
  void SelectIndex(int32_t index);

  TExplorerTreeMac* mTree = nullptr;
  TMacSplitter* mSplitter = nullptr;
  TEventHandler* mClicks = nullptr;
  TFolderChangeMonitor* mWatcher = nullptr;
  std::u16string mCurrentFolder;
  std::u16string mFolderImageName;
  std::u16string mZipImageName;
  TImage* mFolderImage = nullptr;
  TImage* mZipImage = nullptr;
  std::vector<TMacListItem> mItems;
  int32_t mItemHeight = 18;
  int32_t mPanel2Width = 225;
  double mScale = 1.0;
};

// Fills the Mac publishing command's dialog hook (MacTargetDialogHook) with this dialog, run over
// the owner's form, keeping the hook's previous value for the end.
void InstallMacTargetDialog();
void FinalizeMacTargetDialog();

}  // namespace slm
