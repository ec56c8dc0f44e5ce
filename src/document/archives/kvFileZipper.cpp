/*
 * Collects the regular files below the given paths, creates one archive item for each, and lets
 * the archive pull the bytes through a call-back while ApplyChanges runs. The sorted list of file
 * and base pairs is complete before the archive exists, and the map from item to source path is
 * what the call-back uses to find the data. The output stream takes the target's name only at
 * Commit, so every return or exception before that leaves no new zip. Exceptions and errors
 * reported by the archive end up in LastError.
 */
#include "document/archives/kvFileZipper.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "document/archives/kxZipArchiver.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

TSystemTime ZipperFileTime(const std::string& path) {
  TSystemTime t;
  struct stat st{};
  // When the file cannot be examined the default value goes back instead of an error, so a missing
  // time does not stop the zipping.
  if (::stat(path.c_str(), &st) != 0) return t;
  struct tm local{};
  ::localtime_r(&st.st_mtime, &local);
  // The C library counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  t.wYear = static_cast<uint16_t>(local.tm_year + 1900);
  t.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
  t.wDay = static_cast<uint16_t>(local.tm_mday);
  t.wHour = static_cast<uint16_t>(local.tm_hour);
  t.wMinute = static_cast<uint16_t>(local.tm_min);
  t.wSecond = static_cast<uint16_t>(local.tm_sec);
  return t;
}

}  // namespace

bool TFileZipper::ZipFolder(const std::u16string& zipFile, const std::u16string& folder, bool keepFolderName) {
  return ZipFiles(zipFile, {folder}, keepFolderName);
}

bool TFileZipper::ZipFiles(const std::u16string& zipFile, const std::vector<std::u16string>& paths, bool keepFolderName) {
  namespace fs = std::filesystem;
  LastError.clear();
  if (paths.empty()) return false;
  // A trailing slash must go, because parent_path of "/a/docs/" is "/a/docs", while that of
  // "/a/docs" is "/a". A lone "/" is kept.
  auto trimmed = [](const std::u16string& p) {
    std::string path = WideToUTF8(p);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  };
  const std::string first = trimmed(paths[0]);
  // (file, the base its entry name is relative to)
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::u16string& p : paths) {
    const std::string path = trimmed(p);
    // For "/a/docs" the base is "/a/" when the folder name is kept, so "/a/docs/x.txt" becomes
    // "docs/x.txt"; otherwise the base is "/a/docs/" and the entry is "x.txt".
    const std::string base = (keepFolderName ? fs::path(path).parent_path().string() : first) + "/";
    // Links are not followed: a zip holds what lies inside the folders.
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(path, ec))) {
      files.emplace_back(path, base);
      continue;
    }
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file() && !it->is_symlink()) files.emplace_back(it->path().string(), base);
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) return false;

  try {
    auto file = MakeRef<TSafeFileStream>(zipFile);
    auto archive = MakeRef<TZipArchive>();
    auto callBack = MakeRef<TDefaultCallBack>();
    archive->CallBack = callBack.Get();
    archive->SetStream(file.Get());
    std::map<TArchItem*, std::string> sources;
    for (const auto& [f, base] : files) {
      // A file that does not lie under its base, such as one given directly as the first path, is
      // entered under its bare file name.
      std::string entry = f.rfind(base, 0) == 0 ? f.substr(base.size()) : fs::path(f).filename().string();
      std::u16string wide = UTF8ToWide(entry);
      // Paths in the archive model are separated by "\".
      std::replace(wide.begin(), wide.end(), u'/', u'\\');
      std::error_code ec;
      auto size = static_cast<int64_t>(fs::file_size(f, ec));
      TArchItem* item = archive->ReplaceItem(wide, ec ? -1 : size);
      item->LastWritten = item->LastAccessed = item->Created = ZipperFileTime(f);
      // The files' own permissions go along: a program in the zip runs once extracted.
      struct stat st{};
      if (::stat(f.c_str(), &st) == 0) archive->SetUnixMode(item, st.st_mode & 07777u);
      sources[item] = f;
    }
    int32_t index = 0;
    // Runs inside ApplyChanges, once the items exist. Capturing by reference also keeps the
    // call-back object from holding a counted reference to itself through its own event.
    callBack->OnWriteItemData = [&](TArchItem* item, TStream* data) {
      const std::string& name = sources[item];
      bool stop = false;
      if (OnProgress) OnProgress(this, name, stop, static_cast<int32_t>(files.size()), index++);
      if (stop) {
        callBack->SetAbort(true);
        return;
      }
      auto in = TRef<TFileStream>::Adopt(OpenFileForRead(UTF8ToWide(name)));
      if (!in) throw EArchiveError("Cannot read " + name);
      std::vector<uint8_t> buffer(1048576);
      for (int32_t got; (got = in->Read(buffer, 0, static_cast<int32_t>(buffer.size()))) > 0;) data->WriteBuf(buffer.data(), got);
    };
    // The first message is kept and later ones do not replace it. With this event set an error no
    // longer sets Abort by itself, so the result is taken from LastUpdateSucceeded.
    callBack->OnError = [&](TArchItem*, const std::u16string& message) {
      if (LastError.empty()) LastError = message;
    };
    archive->ApplyChanges(3);
    if (!archive->LastUpdateSucceeded()) return false;
    // The archive lets go of the stream before the file is put in place.
    archive.Reset();
    file->Commit();
    return true;
  } catch (const std::exception& e) {
    LastError = UTF8ToWide(e.what());
    return false;
  }
}

}  // namespace slm
