#include "document/files/SlmMissingFiles.h"

#include "document/options/SlmLanguage.h"
#include "document/preview/SlmProjectUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

TMissingFilesDialog MissingFilesDialogHook;

namespace {

std::u16string LastComponent(const std::u16string& path) { return ExtractFileNameW(DocumentPathW(path)); }

std::u16string Text(const char16_t* key, const char16_t* def) { return GetLangText(u"MissingFiles", key, def); }

}  // namespace

TSlmMissingFiles::TSlmMissingFiles(const std::vector<std::u16string>& files, bool replaceAllowed)
    : mReplaceAllowed(replaceAllowed) {
  for (const std::u16string& name : files) {
    TMissingFile file;
    file.OldFileName = name;
    // Later tests override earlier ones; a file no test accepts stays a picture without opening
    // the picture group.
    int group = -1;
    if (IsAudioFileName(name)) group = kMissingSound;
    if (IsVideoFileName(name)) group = kMissingVideo;
    if (IsEffectFileName(name)) group = kMissingTransition;
    if (IsPictureFileName(name) || IsIcoFile(name)) group = kMissingPicture;
    file.Kind = group < 0 ? kMissingPicture : static_cast<uint8_t>(group);
    if (group >= 0) mGroups[group] = true;
    mFiles.push_back(file);
  }
}

std::vector<int32_t> TSlmMissingFiles::GroupFiles(uint8_t kind) const {
  std::vector<int32_t> result;
  if (kind > kMissingSound || !mGroups[kind]) return result;
  for (size_t i = 0; i < mFiles.size(); ++i)
    if (mFiles[i].Kind == kind) result.push_back(static_cast<int32_t>(i));
  return result;
}

std::u16string TSlmMissingFiles::NameCell(int32_t index) const {
  const TMissingFile& file = mFiles.at(static_cast<size_t>(index));
  return LastComponent(file.NewFileName.empty() ? file.OldFileName : file.NewFileName);
}

std::u16string TSlmMissingFiles::FolderCell(int32_t index) const {
  const TMissingFile& file = mFiles.at(static_cast<size_t>(index));
  return ExtractFilePathW(DocumentPathW(file.NewFileName.empty() ? file.OldFileName : file.NewFileName), false);
}

int32_t TSlmMissingFiles::NotFoundCount() const {
  int32_t count = 0;
  for (const TMissingFile& file : mFiles) count += file.NewFileName.empty() ? 1 : 0;
  return count;
}

std::u16string TSlmMissingFiles::Caption() const {
  const int32_t count = NotFoundCount();
  return Text(u"Caption", u"Missing files") + (count > 0 ? u" (" + IntToStrW(count) + u")" : u"");
}

std::u16string TSlmMissingFiles::Description() const {
  return NotFoundCount() == 0 ? Text(u"Descr2", u"All files were found.")
                              : Text(u"Descr1", u"These files of the project cannot be found.");
}

std::u16string TSlmMissingFiles::DialogFilter(int32_t index) const {
  const TMissingFile& file = mFiles.at(static_cast<size_t>(index));
  const std::u16string ext = LowerCaseW(ExtractFileExtW(DocumentPathW(file.OldFileName)));
  const char16_t* key = nullptr;
  const char16_t* def = nullptr;
  switch (file.Kind) {
    case kMissingVideo: key = u"OpenDialogVideo", def = u"Video files"; break;
    case kMissingSound: key = u"OpenDialogAudio", def = u"Audio files"; break;
    case kMissingTransition: return u"*" + ext;
    default: key = u"OpenDialogImages", def = u"Picture files"; break;
  }
  return GetLangText(u"Messages", key, def) + u" (*" + ext + u") |*" + ext;
}

std::u16string TSlmMissingFiles::OtherNameQuestion(const std::u16string& oldName, const std::u16string& newName) {
  return Text(u"QuestionAnother", u"The chosen file has another name. Use it?") + u"\r\n\r\n" + Text(u"OldFile", u"Old file") +
         u" - " + oldName + u"\r\n" + Text(u"NewFile", u"New file") + u" - " + newName;
}

bool TSlmMissingFiles::TakeFile(TMissingFile& file, const std::u16string& path) {
  if (!FileExistsW(path)) return false;
  file.NewFileName = path;
  return true;
}

bool TSlmMissingFiles::Locate(int32_t index, const std::u16string& chosen, const TConfirmOtherName& confirm) {
  if (index < 0 || static_cast<size_t>(index) >= mFiles.size() || chosen.empty()) return false;
  TMissingFile& file = mFiles[static_cast<size_t>(index)];
  if (file.OldFileName.empty()) return false;
  const std::u16string oldName = LastComponent(file.OldFileName), newName = ExtractFileNameW(chosen);
  if (!SameFileNameW(oldName, newName) && (!confirm || !confirm(oldName, newName)))
    return false;
  if (!TakeFile(file, chosen)) return false;
  const std::u16string folder = ExtractFilePathW(chosen, true);
  for (TMissingFile& other : mFiles) {
    if (&other == &file || !other.NewFileName.empty() || other.OldFileName.empty()) continue;
    std::u16string found;
    if (FindExistingPathW(folder + LastComponent(other.OldFileName), found)) TakeFile(other, found);
  }
  return true;
}

TIniFile* TSlmMissingFiles::ResultDocument() const {
  TRef<TIniFile> document = MakeRef<TIniFile>();
  TIniSection* section = document->FindOrAddSection(u"Files");
  for (const TMissingFile& file : mFiles)
    if (!file.NewFileName.empty()) section->WriteString(file.OldFileName, file.NewFileName);
  return document.Detach();
}

TIniFile* ShowMissingFilesDialog(const std::vector<std::u16string>& files, bool replaceAllowed) {
  if (files.empty() || !MissingFilesDialogHook) return nullptr;
  TRef<TSlmMissingFiles> state = MakeRef<TSlmMissingFiles>(files, replaceAllowed);
  const int32_t result = MissingFilesDialogHook(state.Get());
  return result == 1 && replaceAllowed ? state->ResultDocument() : nullptr;
}

}  // namespace slm
