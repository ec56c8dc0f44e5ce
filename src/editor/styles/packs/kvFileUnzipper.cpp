/*
 * Unpacks a zip archive into a folder and, on top of that, searches folders by mask and opens a
 * transition file or archive as a document. Unzip drives the archive reader, whose callback passes
 * each entry's data to WriteItem. WriteItem leaves the new file pending, and it is committed when
 * the next entry arrives or the extraction ends, so an error reported in between can still drop
 * it. mPending and mPendingItem carry that state from one callback to the next.
 */
#include "editor/styles/packs/kvFileUnzipper.h"

#include <algorithm>

#include "document/archives/kxZipArchiver.h"
#include "document/convert/OpenSlmProject.h"
#include "document/files/ObjectUtils.h"
#include "document/options/SlmProgram.h"
#include "editor/filebrowser/explorer/kvFileMask.h"
#include "foundation/app/kxLog.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvWideStringUtils.h"

namespace slm {

// mPending is a raw pointer that owns its stream, so it has to be released before the base class
// disposes of the object.
void TFileUnzipper::Dispose() {
  DropPending();
  TRefObject::Dispose();
}

void TFileUnzipper::DropPending() {
  // An uncommitted stream deletes its temporary file.
  if (mPending) mPending->Free();
  mPending = nullptr;
  mPendingItem = nullptr;
}

void TFileUnzipper::CommitPending() {
  if (!mPending) return;
  // The members are emptied before Commit runs. If Commit throws, the local reference releases the
  // stream and a later DropPending has nothing to free a second time.
  TRef<TSafeFileStream> file = TRef<TSafeFileStream>::Adopt(std::exchange(mPending, nullptr));
  TArchItem* item = std::exchange(mPendingItem, nullptr);
  file->Commit();
  // The name is copied while the stream still exists. The times are set only after its release, so
  // closing the file cannot change them again.
  const std::u16string target = file->TargetName();
  file.Reset();
  SetFileTimes(target, item->Created, item->LastAccessed, item->LastWritten);
}

void TFileUnzipper::WriteItem(TArchItem* item, TStream* data) {
  // A new entry means the previous one ended without an error, so that file can take its place
  // now.
  CommitPending();
  std::u16string name = item->FullPath();
  // WriteItem appends the name directly to mTarget, so "a\b.txt" must become "a/b.txt" to land in
  // a subfolder "a".
  std::replace(name.begin(), name.end(), u'\\', u'/');
  const std::u16string path = mTarget + name;
  const std::u16string folder = ExtractFilePathW(path, false);
  if (!folder.empty() && !DirectoryExistsW(folder) && !ForceDirectoriesW(folder)) throw EFileOpenError(path);
  auto file = MakeRef<TSafeFileStream>(path);
  // If the copy throws, the local reference still owns the uncommitted stream and mPending stays
  // null.
  file->CopyFrom(data, kCopyAll);
  mPendingItem = item;
  // Detach passes the reference to mPending; from here CommitPending or DropPending must release
  // it.
  mPending = file.Detach();
}

void TFileUnzipper::Unzip(const std::u16string& archivePath, const std::u16string& targetFolder) {
  mTarget = IncludeTrailingBackslashW(targetFolder);
  Skipped.clear();
  DropPending();
  // Covers every way out, exceptions included. After a normal end CommitPending has emptied
  // mPending and nothing is left to drop.
  struct TDropPending {
    TFileUnzipper* Self;
    ~TDropPending() { Self->DropPending(); }
  } dropPending{this};
  auto file = TRef<TFileStream>::Adopt(OpenFileForRead(archivePath));
  if (!file) throw EFileOpenError(archivePath);
  if (!DirectoryExistsW(mTarget) && !ForceDirectoriesW(mTarget)) throw EFileOpenError(mTarget);
  auto archive = MakeRef<TZipArchive>();
  auto callBack = MakeRef<TDefaultCallBack>();
  callBack->OnExtractItemData = [this](TArchItem* item, TStream* data) { WriteItem(item, data); };
  // A refused entry is skipped; one whose data failed its check loses the file just written.
  callBack->OnError = [this](TArchItem* item, const std::u16string& message) {
    // An entry refused before its data arrived is not the pending one, so the good file written
    // before it stays.
    if (item != nullptr && item == mPendingItem) DropPending();
    Skipped.push_back((item ? item->FullPath() : std::u16string()) + u": " + message);
    LogWrite(u"Unzip: " + Skipped.back());
  };
  callBack->OnWarning = callBack->OnError;
  archive->CallBack = callBack.Get();
  archive->SetStream(file.Get());
  archive->Open();
  archive->MarkSelected();
  archive->ExtractSelected();
  // The last entry has no successor that would commit it.
  CommitPending();
  archive->CallBack = nullptr;
}

void FindFilesRecursive(const std::u16string& folder, const std::u16string& mask, std::vector<std::u16string>& files,
                        bool recurse) {
  if (!DirectoryExistsW(folder)) return;
  auto matcher = MakeRef<TSingleFileMask>();
  matcher->SetMask(mask);
  struct TWalk {
    TSingleFileMask* Mask;
    std::vector<std::u16string>& Files;
    bool Recurse;
    void Folder(const std::u16string& path) {
      // The listing is gathered completely before the descent, so no enumeration is open while
      // subfolders are walked.
      std::vector<TFileParams> entries;
      try {
        EnumFolder(nullptr, path, u"*", [&entries](void*, int32_t, const TFileParams& params, bool&) {
          entries.push_back(params);
          return true;
        });
      } catch (const EFolderError&) {
        // A folder that cannot be listed is passed over and the search goes on with its siblings.
        return;
      }
      for (const TFileParams& entry : entries) {
        const std::u16string full = JoinPathW(path, entry.Name);
        std::u16string target;
        bool junction = false;
        // Skipping links also keeps the recursion out of loops, such as a link that points back to
        // a parent folder.
        if (ReadReparseTarget(full, target, junction)) continue;
        if (entry.Folder) {
          if (Recurse) Folder(full);
        } else if (Mask->Matches(entry.Name)) {
          Files.push_back(full);
        }
      }
    }
  } walk{matcher.Get(), files, recurse};
  walk.Folder(ExcludeTrailingBackslashW(folder));
}

TIniFile* OpenTransitionPack(const std::u16string& path) {
  const std::u16string ext = ExtractFileExtW(path);
  std::u16string transitionFile;
  if (SameTextNormalized(ext, u".zip") || SameTextNormalized(ext, u".slmeff")) {
    const std::u16string folder = CreateTempFolder(true);
    auto unzipper = MakeRef<TFileUnzipper>();
    unzipper->Unzip(path, folder);
    std::vector<std::u16string> found;
    FindFilesRecursive(folder, u"*.slmf", found, true);
    if (!found.empty()) transitionFile = found.front();
  } else if (SameTextNormalized(ext, u".slmf")) {
    transitionFile = path;
  } else {
    return nullptr;
  }
  // Covers both an archive without a match, where the name is still empty, and a given path that
  // does not exist.
  if (transitionFile.empty() || !FileExistsW(transitionFile)) return nullptr;
  TSlmProgram* program = GetSlmProgram();
  bool converted = false;
  bool newer = false;
  auto document = TRef<TIniFile>::Adopt(OpenProjectFile(transitionFile, program->ButtonsFolderSlash,
                                                         program->Version + program->Release, false, converted,
                                                         newer, false));
  if (!document || newer) return nullptr;
  RelocateProjectFiles(transitionFile, document.Get());
  return document.Detach();
}

}  // namespace slm
