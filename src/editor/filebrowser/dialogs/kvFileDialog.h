// The editor's own file dialogs: TSaveDialog and TOpenDialog (which can also pick a folder) run a
// dialog form with the file pane's folder tree and file list, a name edit, a type filter, OK and
// Cancel; an open dialog with the preview flag shows the focused picture and its size beside the
// list. The process's current folder is the same after a run as before. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The form holds its folder tree: its inline members need the whole class.
#include "editor/filebrowser/foldertree/kvFrameFolderTree.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TComboProp;
class TRootControl;
namespace light {
class TImagePanel;
class TWinLabel;
class TWinPanel;
}  // namespace light
class TFrameEditText;
class TFrameFileListHelper;

// One entry of a dialog filter: its description and its masks ("*.jpg;*.png"), empty for a last
// description without masks.
struct TDialogFilterEntry {
  std::u16string Name;
  std::u16string Pattern;
};
// The filter cut at "|" into entries.
std::vector<TDialogFilterEntry> SplitDialogFilter(const std::u16string& filter);

// Names typed in a name edit: several in double quotes ("a.jpg" "b.jpg"), else the whole text
// without its outer spaces as one name; none for an empty text.
std::vector<std::u16string> ParseTypedNames(const std::u16string& text);

class TCommonDialog : public TRefObject {
 public:
  // The owner's form owns the dialog (none: no owner).
  explicit TCommonDialog(TFormServices* owner) : Owner(owner) {}
  bool Execute() { return Run(); }

  TFormServices* Owner;

 protected:
  ~TCommonDialog() override = default;
  virtual bool Run() = 0;
};

class TSaveDialog : public TCommonDialog {
 public:
  explicit TSaveDialog(TFormServices* owner) : TCommonDialog(owner) {}

  TFileDialogOptions Options = kfdHideReadOnly | kfdEnableSizing;
  std::u16string InitialDir;
  std::u16string FileName;
  std::u16string DefaultExt;  // without its point
  int32_t FilterIndex = 1;    // 1 the first entry; after OK the one the user left shown
  std::u16string Filter;
  std::vector<std::u16string> Files;
  std::u16string Title;  // empty: the kind's own

 protected:
  ~TSaveDialog() override = default;
  bool Run() override;
  // Runs the form of the kind with the current folder kept.
  bool RunForm(uint8_t kind, bool preview);
};

class TOpenDialog : public TSaveDialog {
 public:
  explicit TOpenDialog(TFormServices* owner) : TSaveDialog(owner) {}

  bool Preview = false;
  bool FolderMode = false;

 protected:
  ~TOpenDialog() override = default;
  bool Run() override;
};

constexpr uint8_t kFileDialogOpen = 0;
constexpr uint8_t kFileDialogSave = 1;
constexpr uint8_t kFileDialogFolder = 2;

// The dialog's form: the folder tree on the left, the file list on the right, the name and type
// lines under them. The tree and the list follow each other's folder.
class TFileDialogFrame : public TFrameDialogForm {
 public:
  TFileDialogFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // Builds the controls for the dialog's settings and shows its start folder.
  void Build(TSaveDialog* settings, uint8_t kind, bool preview);
  // What OK does: true (the form may close) with Chosen filled; otherwise the dialog stays, having
  // gone into a folder that was named or asked what it must.
  bool Accept();
  // Shows the folder in the list and the tree.
  void ShowFolder(const std::u16string& folder);
  // The filter entry (0-based) becomes the list's mask.
  void UseFilter(int32_t index);
  // The filter entry the type line shows (0-based); -1 without a type line or filters.
  int32_t ChosenFilter() const;

  TFrameFolderTree* Tree() const { return mTree.get(); }
  TFrameFileListHelper* List() const { return mList; }
  TFrameEditText* NameEdit() const { return mName; }
  TComboProp* TypeCombo() const { return mType; }
  TFrameButton* OkButton() const { return mOk; }
  // The picture preview (nil without one): the panel right of the list, the size label and the
  // picture in it.
  light::TWinPanel* PreviewPanel() const { return mPreview; }
  light::TWinLabel* SizeLabel() const { return mSizeLabel; }
  light::TImagePanel* PicturePanel() const { return mPicture; }
  // The text the size label shows: "(" width "x" height ")" of the focused picture, else empty.
  const std::u16string& SizeText() const { return mSizeText; }
  std::vector<std::u16string> Chosen;
  // The list shows a folder's entries (each listing).
  std::function<void(TFileDialogFrame* frame)> OnListed;

 protected:
  ~TFileDialogFrame() override = default;

 private:
  void SelectionChanged();
  void TreeChanged();
  // Makes the preview once the form's window stands.
  void MakePreview();
  void StopTicking();
  void FreePreview();
  // Shows the focused file in the preview when it changed.
  void UpdatePreview();
  int32_t FilterIndexShown() const;

  TSaveDialog* mSettings = nullptr;
  uint8_t mKind = kFileDialogOpen;
  std::unique_ptr<TFrameFolderTree> mTree;
  TFrameFileListHelper* mList = nullptr;
  TFrameCaption* mNameLabel = nullptr;
  TFrameEditText* mName = nullptr;
  TFrameCaption* mTypeLabel = nullptr;
  TComboProp* mType = nullptr;
  TFrameButton* mOk = nullptr;
  std::vector<TDialogFilterEntry> mFilters;
  int32_t mFilterShown = -1;
  bool mFollowing = false;
  TRootControl* mTickRoot = nullptr;  // the root whose ticks re-read the selection
  std::u16string mNameFromList;
  bool mWantPreview = false;
  light::TWinPanel* mPreview = nullptr;
  light::TWinLabel* mSizeLabel = nullptr;
  light::TImagePanel* mPicture = nullptr;
  std::u16string mPreviewed;
  std::u16string mSizeText;
};

// Called with every file dialog's form once it stands, before its modal run (tests act on it).
extern std::function<void(TFileDialogFrame* frame)> FileDialogShownHook;

}  // namespace slm
