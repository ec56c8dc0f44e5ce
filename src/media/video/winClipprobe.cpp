/*
 * Decides whether a video file can be decoded by running an external test program on it, and
 * remembers the answers in an INI document. IsVideoDecodable compares the file's current stamp
 * with the stored one and runs the program only when they differ or no answer exists.
 * InstallVideoDecodingTest puts this check in front of CreateFrameSource. The document is loaded
 * on first use and written to disk only by FinalizeClipprobe; one mutex guards it.
 */
#include "media/video/winClipprobe.h"

#include <atomic>
#include <mutex>

#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/desktop/winExec.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvTime.h"
#include "foundation/streams/kvFileUtils.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/video/FFMpegDll.h"
#include "media/video/kvVideoSource.h"

namespace slm {

uint32_t ClipprobeTimeoutMs = 5000;

namespace {

// The exit code of a file that decodes.
constexpr int32_t kDecodable = 8;

struct TAnswers {
  std::mutex Lock;
  TIniFile* Document = nullptr;
  std::u16string Path;  // empty: answers are kept for the run only
};

TAnswers& Answers() {
  static auto* answers = new TAnswers();  // lives until the process ends
  return *answers;
}

std::atomic<int32_t> gRuns{0};

// Under the lock.
TIniFile* DocumentLocked(TAnswers& a) {
  if (a.Document != nullptr) return a.Document;
  // The document exists even when no folder can be had; Path then stays empty and
  // FinalizeClipprobe skips saving.
  a.Document = New<TIniFile>();
  const std::u16string folder = ExtractFilePathW(VideoInfoPath(), true);
  if (!folder.empty() && ForceDirectoriesW(folder)) {
    a.Path = VideoInfoPath();
    // What a damaged file holds is kept as far as it could be read.
    if (FileExistsW(a.Path)) a.Document->LoadFromFile(a.Path);
  }
  return a.Document;
}

}  // namespace

std::u16string VideoInfoPath() {
  const std::u16string data = GetAppDataFolder(1, true);
  if (data.empty()) return std::u16string();
  return data + u"Korvell/video.info";
}

std::u16string VideoInfoSectionName(const std::u16string& fileName) {
  std::u16string name;
  name.reserve(fileName.size() + 8);
  for (char16_t c : fileName) {
    if (c == u'<' || c == u'>' || c == u'?') name += u'?';
    name += c == u'[' ? u'<' : c == u']' ? u'>' : c;
  }
  return name;
}

bool VideoFileStamp(const std::u16string& fileName, std::u16string& stamp) {
  TFileParams params;
  if (!GetFileParams(fileName, params)) return false;
  // Only the low 32 bits count, read as signed: a size of 3000000000 is written as -1294967296.
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(params.Size & 0xFFFFFFFF));
  stamp = UTF8ToWide(std::to_string(low)) + u"," +
          SystemTimeToStrW(params.Written, u"DD.MM.YYYY", kTimeHours | kTimeMinutes | kTimeSeconds);
  return true;
}

TIniFile* GetVideoInfoDocument() {
  TAnswers& a = Answers();
  std::lock_guard<std::mutex> guard(a.Lock);
  return DocumentLocked(a);
}

std::u16string ClipprobePath(const std::u16string& folder) {
  std::u16string path;
  if (folder.empty()) {
    path = ExtractFilePathW(ExpandRelativePath(kVideoLibraryPath, true), true) + u"Clipprobe";
  } else {
    path = IncludeTrailingBackslashW(folder) + u"Clipprobe";
  }
  return ExpandRelativePath(path, true);
}

int32_t ClipprobeRuns() { return gRuns.load(); }

bool RunClipprobe(const std::u16string& fileName, const std::u16string& folder) {
  ++gRuns;
  int32_t exitCode = -1;
  switch (RunProgramArgsTimeout({ClipprobePath(folder), fileName}, ClipprobeTimeoutMs, exitCode)) {
    case TRunResult::NotStarted:
      // A program that cannot be started counts as a pass, so its absence does not block videos; a
      // timeout counts as a failure.
      return true;
    case TRunResult::TimedOut:
      return false;
    case TRunResult::Finished:
      return exitCode == kDecodable;
  }
  return false;
}

bool IsVideoDecodable(const std::u16string& fileName, const std::u16string& folder) {
  std::u16string stamp;
  if (!VideoFileStamp(fileName, stamp)) return false;
  const std::u16string section = VideoInfoSectionName(fileName);
  TAnswers& a = Answers();
  {
    std::lock_guard<std::mutex> guard(a.Lock);
    std::u16string value = DocumentLocked(a)->ReadString(section, u"info", u"");
    if (!value.empty()) {
      bool stored = false;
      // The stored value is the stamp followed by ",1" or ",0". The stamp has a comma of its own,
      // so only one directly before the last character is taken as the separator. A value without
      // that ending still matches by stamp, but answers false.
      if (value.size() > 2 && value[value.size() - 2] == u',') {
        stored = value.back() == u'1';
        value.resize(value.size() - 2);
      }
      if (value == stamp) return stored;
    }
  }
  // The test runs outside the lock: another thread may test the same file meanwhile.
  const bool answer = RunClipprobe(fileName, folder);
  // The document is fetched again because FinalizeClipprobe may have released it while the program
  // ran.
  std::lock_guard<std::mutex> guard(a.Lock);
  DocumentLocked(a)->WriteString(section, u"info", stamp + (answer ? u",1" : u",0"));
  return answer;
}

bool VideoDecodingFilter(const std::u16string& fileName) { return IsVideoDecodable(fileName); }

void InstallVideoDecodingTest() { FrameSourceOpenFilter = VideoDecodingFilter; }

void FinalizeClipprobe() {
  TAnswers& a = Answers();
  std::lock_guard<std::mutex> guard(a.Lock);
  if (a.Document == nullptr) return;
  if (!a.Path.empty()) a.Document->SaveToFile(a.Path);
  FreeAndNil(a.Document);
  // Cleared along with the document, so a later use starts over and loads the saved file again.
  a.Path.clear();
}

}  // namespace slm
