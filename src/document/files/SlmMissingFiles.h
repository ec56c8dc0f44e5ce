// Files a project refers to that no longer exist: what the missing-files dialog lists, how
// locating one file finds the others in the same folder, and the result document that maps old
// names to new ones (section "Files", key = old name, value = new name; unfound files absent).
//
// TSlmMissingFilesFrame is the dialog's window over this state (MissingFilesDialogHook starts on
// it); the state holds every rule the window shows. The open dialog, the question box and the
// effect-file filter belong to the editor and the file browser, which fill their hooks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFrameOptionsList;
class TIniFile;
class TOptionsProp;

// Kinds of missing files, in the order of their groups.
constexpr uint8_t kMissingPicture = 0;
constexpr uint8_t kMissingVideo = 1;
constexpr uint8_t kMissingTransition = 2;
constexpr uint8_t kMissingSound = 3;

struct TMissingFile {
  std::u16string OldFileName;
  std::u16string NewFileName;  // empty until found
  uint8_t Kind = kMissingPicture;
};

class TSlmMissingFiles : public TRefObject {
 public:
  TSlmMissingFiles(const std::vector<std::u16string>& files, bool replaceAllowed);

  bool ReplaceAllowed() const { return mReplaceAllowed; }
  const std::vector<TMissingFile>& Files() const { return mFiles; }
  // Which groups are shown (pictures, videos, transitions, sounds).
  bool HasGroup(uint8_t kind) const { return mGroups[kind]; }
  // The files of a shown group in list order (empty for a group that is not shown).
  std::vector<int32_t> GroupFiles(uint8_t kind) const;
  // The name and folder cells of a file: the new file once found, else the old one.
  std::u16string NameCell(int32_t index) const;
  std::u16string FolderCell(int32_t index) const;
  int32_t NotFoundCount() const;
  // "Caption" of "MissingFiles", with " (" + count + ")" while files are not found.
  std::u16string Caption() const;
  // "Descr1", or "Descr2" once every file is found.
  std::u16string Description() const;
  // The open dialog's filter for a file: by kind, with the old file's extension.
  std::u16string DialogFilter(int32_t index) const;

  // Asked when the chosen file's name differs (ignoring case) from the old one; false drops it.
  using TConfirmOtherName = std::function<bool(const std::u16string& oldName, const std::u16string& newName)>;
  // The user picked a file for the file at index: it takes the file when it exists, and every
  // other unfound file whose name exists in the same folder takes that file. False when nothing
  // changed.
  bool Locate(int32_t index, const std::u16string& chosen, const TConfirmOtherName& confirm);
  // The text of the confirmation question for two names.
  static std::u16string OtherNameQuestion(const std::u16string& oldName, const std::u16string& newName);
  // The result document (the caller holds the reference).
  TIniFile* ResultDocument() const;

 protected:
  ~TSlmMissingFiles() override = default;

 private:
  bool TakeFile(TMissingFile& file, const std::u16string& path);
  bool mReplaceAllowed;
  std::vector<TMissingFile> mFiles;
  bool mGroups[4] = {false, false, false, false};
};

// The modal window over the state: 1 for OK, 0 for Cancel. Starts on the dialog below.
using TMissingFilesDialog = std::function<int32_t(TSlmMissingFiles* state)>;
extern TMissingFilesDialog MissingFilesDialogHook;

// The open dialog, starting on the old file name with the filter: true and the chosen file when
// the user picked one. Empty: nothing is picked.
using TAskForNewFile = std::function<bool(TFormServices* owner, const std::u16string& oldName,
                                          const std::u16string& filter, std::u16string& chosen)>;
extern TAskForNewFile AskForNewFileHook;
// The question box (question icon, the product name as caption, Continue and Cancel): true for
// Continue. Empty: the question counts as cancelled.
using TAskQuestion = std::function<bool(TFormServices* owner, const std::u16string& text)>;
extern TAskQuestion MissingFilesQuestionHook;
// The open dialog's filter of effect files; empty: "*" and the old file's extension.
extern std::function<std::u16string()> EffectFilesFilterHook;

// The dialog: the description, the missing files in their groups (name, folder, found mark),
// OK and, when replacing is allowed, Cancel and Find. Find asks for the file of the checked
// line after the click has been handled (an application event).
class TSlmMissingFilesFrame : public TFrameDialogForm {
 public:
  TSlmMissingFilesFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Fills the list and the buttons from the state (the dialog holds it) and registers the locate
  // event with the application.
  void Build(TSlmMissingFiles* state);
  // The first file whose radio is checked (-1 for none), then the locate event is posted.
  void FindClicked();
  // What the locate event does for a file: asks for it, takes it (with the others in its
  // folder) and shows the result.
  void LocateFile(int32_t index);

  TSlmMissingFiles* State() const { return mState.Get(); }
  TFrameOptionsList* OptionsList() const { return mList; }
  TOptionsProp* DescriptionCell() const { return mDescription; }
  TOptionsProp* NameCell(int32_t index) const { return mCells.at(static_cast<size_t>(index)).Name; }
  TOptionsProp* FolderCell(int32_t index) const { return mCells.at(static_cast<size_t>(index)).Folder; }
  TOptionsProp* FoundCell(int32_t index) const { return mCells.at(static_cast<size_t>(index)).Found; }
  TFrameButton* OkButton() const { return mOk; }
  TFrameButton* CancelButton() const { return mCancel; }
  TFrameButton* FindButton() const { return mFind; }
  int32_t SelectedIndex() const { return mSelected; }
  int32_t LocateEventId() const { return mEventId; }

 protected:
  ~TSlmMissingFilesFrame() override = default;

 private:
  struct TFileCells {
    TOptionsProp* Found = nullptr;
    TOptionsProp* Name = nullptr;
    TOptionsProp* Folder = nullptr;
  };
  void OnLocateEvent(TObject* sender, int32_t eventId, void* param);
  void ShowFiles();
  void PlaceFindButton();

  TRef<TSlmMissingFiles> mState;
  TFrameOptionsList* mList = nullptr;
  TFrameButton* mOk = nullptr;
  TFrameButton* mCancel = nullptr;
  TFrameButton* mFind = nullptr;
  TOptionsProp* mDescription = nullptr;
  std::vector<TFileCells> mCells;
  int32_t mEventId = 0;
  int32_t mSelected = -1;
  TRef<TImage> mFoundMark;
};

// The dialog in a new host form of the dialog kind, 500 x 360 design pixels (the caller holds
// the services); nil without a host-form factory.
TSlmMissingFilesFrame* NewMissingFilesDialog(TSlmMissingFiles* state, TRef<TFormServices>& services);
// Placed by the owner (nil: centred on the screen) and run modally: 1 for OK, 0 otherwise.
int32_t RunMissingFilesDialog(TFormServices* owner, TSlmMissingFilesFrame* dialog, TFormServices* services);

// Null for an empty list; else the dialog, and the result document when it closed with OK and
// replacing is allowed (the caller holds it). Without a dialog hook nothing is shown: null.
TIniFile* ShowMissingFilesDialog(const std::vector<std::u16string>& files, bool replaceAllowed);

}  // namespace slm
