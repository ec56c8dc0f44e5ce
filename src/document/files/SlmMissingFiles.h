// Files a project refers to that no longer exist: what the missing-files dialog lists, how
// locating one file finds the others in the same folder, and the result document that maps old
// names to new ones (section "Files", key = old name, value = new name; unfound files absent).
//
// The dialog's window is made by the editor through MissingFilesDialogHook over this state; the
// state holds every rule the window shows.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TIniFile;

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

// The modal window over the state: 1 for OK, 0 for Cancel.
using TMissingFilesDialog = std::function<int32_t(TSlmMissingFiles* state)>;
extern TMissingFilesDialog MissingFilesDialogHook;

// Null for an empty list; else the dialog, and the result document when it closed with OK and
// replacing is allowed (the caller holds it). Without a dialog hook nothing is shown: null.
TIniFile* ShowMissingFilesDialog(const std::vector<std::u16string>& files, bool replaceAllowed);

}  // namespace slm
