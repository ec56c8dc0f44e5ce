/*
 * Remembers one folder per project in a small set of INI files. Writing and reading take the same
 * path: the project name becomes a key, the key's hash picks the file, the file is opened
 * exclusively with retries, and the escaped key names the section. A write loads the whole
 * document and saves it through the same open stream, so other projects' entries in that file
 * survive and no other editor can change it in between.
 */
#include "editor/app/project/SlmProjectExtraData.h"

#include "foundation/app/SysLock.h"
#include "foundation/core/kvHashUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "imaging/cache/CacheFilesUtils.h"

namespace slm {

TExtraDataWaitHook ExtraDataWaitHook = SysSleep;

namespace {

constexpr char16_t kFileListPathKey[] = u"FileListPath";

}  // namespace

TSlmProjectExtraData::TSlmProjectExtraData(const std::u16string& folder) : mFolder(folder) {
  ForceDirectoriesW(mFolder);
}

std::u16string TSlmProjectExtraData::KeyOf(const std::u16string& projectFileName) {
  return projectFileName.empty() ? std::u16string(u"NewProject") : projectFileName;
}

std::u16string TSlmProjectExtraData::GetDataFileName(const std::u16string& key) const {
  const std::string number = std::to_string(ElfHashModW(key, kFileCount));
  return IncludeTrailingBackslashW(mFolder) + std::u16string(number.begin(), number.end()) + u".dat";
}

// The caller owns the returned stream. The attempt count is tested before the wait, so 16 failures
// cost 15 waits, about 1.5 seconds. Any open error is retried, not just a held file.
TFileStream* TSlmProjectExtraData::OpenExclusive(const std::u16string& fileName) {
  for (int32_t attempt = 1;; ++attempt) {
    try {
      // No sharing: another editor reading or writing the same file waits for this one.
      return TFileStream::CreateOpen(fileName, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
    } catch (const EFileOpenError&) {
      if (attempt >= kOpenAttempts) return nullptr;
    }
    ExtraDataWaitHook(kRetryMs);
  }
}

bool TSlmProjectExtraData::WriteFileListPath(const std::u16string& projectFileName, const std::u16string& folder) {
  // The folder may have gone since the constructor ran, and opening a file creates no folders.
  ForceDirectoriesW(mFolder);
  const std::u16string key = KeyOf(projectFileName);
  auto stream = TRef<TFileStream>::Adopt(OpenExclusive(GetDataFileName(key)));
  if (!stream) return false;
  try {
    auto ini = MakeRef<TIniFile>();
    ini->LoadFromStream(stream.Get());
    ini->WriteString(EscapedCacheKey(key), kFileListPathKey, folder);
    // Loading moved the position; without going back, the new text would follow the old one.
    stream->SetPosition(0);
    if (!ini->SaveToStream(stream.Get(), true)) return false;
    // A shorter text than the old one leaves no tail behind.
    stream->SetSize(stream->GetPosition());
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

std::u16string TSlmProjectExtraData::ReadFileListPath(const std::u16string& projectFileName) {
  const std::u16string key = KeyOf(projectFileName);
  const std::u16string fileName = GetDataFileName(key);
  // Reading never makes a file nor the folder.
  if (!FileExistsW(fileName)) return {};
  // Reading also takes the file exclusively, so it cannot meet a document that another editor has
  // half written.
  auto stream = TRef<TFileStream>::Adopt(OpenExclusive(fileName));
  if (!stream) return {};
  try {
    auto ini = MakeRef<TIniFile>();
    ini->LoadFromStream(stream.Get());
    return ini->ReadString(EscapedCacheKey(key), kFileListPathKey, u"");
  } catch (const EStreamError&) {
    return {};
  }
}

}  // namespace slm
