/*
 * Packs files into a zip in two phases: AddFile and AddFolder only list names and sources, and
 * Commit reads the files and writes the archive. BeginArchive must come first, as it makes the
 * stream and the archive that the others need. mNames and mSources run in step, one pair for each
 * entry. The target is committed only when each listed entry was written; otherwise Close drops
 * the stream and its temporary file. Close also ends each Commit, so another zip needs a new
 * BeginArchive.
 */
#include "publish/backup/ZipPackEx.h"

#include <algorithm>
#include <map>
#include <vector>

#include "document/archives/kxZipArchiver.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

// Deflate as the other zips of the program do.
constexpr int kZipLevel = 3;
constexpr int32_t kCopyBlock = 1 << 20;
// Octal: the owner may read and write, all others may read.
constexpr uint32_t kZipFileMode = 0644;

}  // namespace

void TZipPackEx::Dispose() {
  Close();
  TRefObject::Dispose();
}

// The archive goes before the stream it was given. Null pointers are skipped, so repeated calls do
// nothing more, and the error fields stay for the caller to read.
void TZipPackEx::Close() {
  mNames.clear();
  mSources.clear();
  if (mArchive) {
    mArchive->Free();
    mArchive = nullptr;
  }
  // An uncommitted stream deletes its temporary file: nothing half written stays.
  if (mStream) {
    mStream->Free();
    mStream = nullptr;
  }
}

bool TZipPackEx::BeginArchive(const std::u16string& zipFile) {
  // A second start is refused and leaves the archive in progress, with its list, as it was.
  if (mStream || mArchive) {
    LastError = kZipPackNotOpen;
    return false;
  }
  try {
    mStream = New<TSafeFileStream>(zipFile);
  } catch (const std::exception& e) {
    ErrorText = UTF8ToWide(e.what());
    LastError = kZipPackNotOpen;
    return false;
  }
  mArchive = New<TZipArchive>();
  mArchive->SetStream(mStream);
  mNames.clear();
  mSources.clear();
  return true;
}

// The folder is brought to one form first: "a/b/" and "C:\x.jpg" give "a\b\x.jpg". A name already
// taken in any case is refused, because Commit counts one written entry for each listed name.
bool TZipPackEx::AddFile(const std::u16string& source, const std::u16string& zipFolder) {
  if (!mArchive) {
    LastError = kZipPackNotOpen;
    return false;
  }
  std::u16string folder = zipFolder;
  std::replace(folder.begin(), folder.end(), u'/', u'\\');
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  const std::u16string name = folder.empty() ? ExtractFileNameW(source) : folder + u'\\' + ExtractFileNameW(source);
  const std::u16string key = FoldCaseAllW(name);
  for (const std::u16string& taken : mNames)
    if (FoldCaseAllW(taken) == key) {
      LastError = kZipPackNameTaken;
      return false;
    }
  mNames.push_back(name);
  mSources.push_back(source);
  return true;
}

bool TZipPackEx::AddFolder(const std::u16string& folder, const std::u16string& zipFolder, bool keepSubfolders) {
  // A folder that does not exist counts as empty, not as a failure.
  if (!DirectoryExistsW(folder)) return true;
  std::vector<TFileParams> entries;
  try {
    EnumFolder(nullptr, IncludeTrailingBackslashW(folder), u"*", [&entries](void*, int32_t, const TFileParams& params, bool&) {
      entries.push_back(params);
      return true;
    });
  } catch (const std::exception&) {
    return false;
  }
  // Sorting makes the entry order independent of the order in which the file system lists them.
  std::sort(entries.begin(), entries.end(), [](const TFileParams& a, const TFileParams& b) { return a.Name < b.Name; });
  // The folder's own files first, then its subfolders.
  bool all = true;
  for (const bool folders : {false, true})
    for (const TFileParams& entry : entries) {
      if (entry.Folder != folders) continue;
      const std::u16string path = JoinPathW(folder, entry.Name);
      std::u16string target;
      bool junction = false;
      // A link could lead out of the project's folder, or round in a circle.
      if (ReadReparseTarget(path, target, junction)) continue;
      if (!folders) {
        // AddFile stands first in the expression, so the remaining files are still added after one
        // has failed.
        all = AddFile(path, zipFolder) && all;
        continue;
      }
      // For "sub\a.png" in a folder packed as "Res", keepSubfolders gives "Res\sub\a.png"; without
      // it the file becomes "Res\a.png", and equal names from different subfolders collide.
      const std::u16string below = zipFolder.empty() ? entry.Name : zipFolder + u'\\' + entry.Name;
      AddFolder(path, keepSubfolders ? below : zipFolder, keepSubfolders);
    }
  return all;
}

bool TZipPackEx::Commit() {
  EntryCount = 0;
  WrittenCount = 0;
  ErrorText.clear();
  if (!mArchive) {
    Close();
    return false;
  }
  bool ok = false;
  try {
    mArchive->Structure()->UTF8 = UTF8Names;
    auto callBack = MakeRef<TDefaultCallBack>();
    mArchive->CallBack = callBack.Get();
    std::map<TArchItem*, size_t> sources;
    // All items are made before any data is written, so EntryCount is already the total when the
    // first progress report goes out.
    for (size_t i = 0; i < mNames.size(); ++i) {
      ++EntryCount;
      TArchItem* item = mArchive->ReplaceItem(mNames[i], GetFileSize64(mSources[i]));
      // Made on Unix: readers then take the UTF-8 names as they are, and the files unpack readable.
      mArchive->SetUnixMode(item, kZipFileMode);
      TFileParams params;
      if (GetFileParams(mSources[i], params)) {
        item->Created = params.Created;
        item->LastAccessed = params.Accessed;
        item->LastWritten = params.Written;
      }
      sources[item] = i;
    }
    // Called for an item when ApplyChanges wants its data. Progress is reported before the file is
    // read, so WrittenCount is then the number of files already finished.
    callBack->OnWriteItemData = [&](TArchItem* item, TStream* data) {
      const std::u16string& source = mSources[sources.at(item)];
      bool stop = false;
      if (OnProgress) OnProgress(this, WideToUTF8(source), stop, EntryCount, WrittenCount);
      if (stop) {
        if (ErrorText.empty()) ErrorText = u"Stopped";
        callBack->SetAbort(true);
        return;
      }
      auto in = TRef<TFileStream>::Adopt(OpenFileForRead(source));
      // An unreadable source throws instead of leaving an empty entry, so the zip is not
      // committed.
      if (!in) throw EArchiveError("Cannot read " + WideToUTF8(source));
      std::vector<uint8_t> buffer(kCopyBlock);
      for (int32_t got; (got = in->Read(buffer, 0, kCopyBlock)) > 0;) data->WriteBuf(buffer.data(), got);
      ++WrittenCount;
    };
    callBack->OnError = [this](TArchItem*, const std::u16string& message) {
      // The first message is kept, as later ones may only follow from it.
      if (ErrorText.empty()) ErrorText = message;
    };
    mArchive->ApplyChanges(kZipLevel);
    mArchive->CallBack = nullptr;
    // The count must match too: an entry whose data was never written makes the whole zip fail.
    ok = mArchive->LastUpdateSucceeded() && !callBack->Abort && WrittenCount == EntryCount;
    if (ok) {
      // The archive is freed before the commit, so nothing uses the stream any more when the
      // temporary file becomes the real one.
      mArchive->Free();
      mArchive = nullptr;
      mStream->Commit();
    }
  } catch (const std::exception& e) {
    if (ErrorText.empty()) ErrorText = UTF8ToWide(e.what());
    ok = false;
  }
  // After an exception the archive still points to the callback made in the try block, so the
  // pointer is cleared before Close frees the archive.
  if (mArchive) mArchive->CallBack = nullptr;
  Close();
  return ok;
}

}  // namespace slm
