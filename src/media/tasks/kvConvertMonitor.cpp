/*
 * Turns a growing log into a lookup table and a series of events. A worker loops in Work:
 * ReadNewBytes appends fresh bytes to mLogText, and IndexLines parses them, filters the outputs
 * and stores offsets that GetConvertedFile later reads. Text, index and status flags are shared
 * between threads under the object's monitor, which the worker leaves while sleeping or checking
 * an output. FinalizeConvertMonitor stops the worker before releasing the object.
 */
#include "media/tasks/kvConvertMonitor.h"

#include <mutex>

#include "foundation/app/SysLock.h"
#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kvEventList.h"
#include "foundation/core/kvLists.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/tasks/kvConvertUtils.h"
#include "media/tasks/kvTaskMonitor.h"

namespace slm {

namespace {

constexpr uint32_t kPassMs = 50;
constexpr uint32_t kOpenRetryMs = 5000;

std::string UpperKey(const std::u16string& input) { return WideToUTF8(FoldCaseAllW(input)); }

struct TMonitorHolder {
  std::mutex Lock;
  TConvertMonitor* Monitor = nullptr;
};

TMonitorHolder& Holder() {
  static auto* holder = new TMonitorHolder();  // lives until the process ends
  return *holder;
}

// A path that names no parent folder and lies in the folder (both with "/" separators).
bool InsideFolder(const std::u16string& path, const std::u16string& folder) {
  if (folder.empty()) return false;
  const std::u16string base = IncludeTrailingBackslashW(folder);
  // The trailing separator in base keeps "Tasks2/a.avi" from matching "Tasks", and the size test
  // excludes the folder itself.
  return path.size() > base.size() && SameFileNameW(path.substr(0, base.size()), base);
}

// Compares whole path components: "a/../b" is caught, "a..b/c" is not. InsideFolder compares
// prefixes as text, so a ".." after the prefix would otherwise lead out of the folder.
bool ClimbsOut(const std::u16string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'/', start);
    if (end == std::u16string::npos) end = path.size();
    if (path.compare(start, end - start, u"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool TConvertMonitor::IsAcceptedOutput(const std::u16string& output) {
  if (output.empty() || PathRootLength(output) == 0 || ClimbsOut(output)) return false;
  const TConvertFolders& folders = ConvertFolders();
  // The fixed folders come first because they need no task files read. Another folder counts just
  // as long as a readable task still asks for it.
  if (InsideFolder(output, folders.TasksFolder) || InsideFolder(output, GetMediaFolder(3, false))) return true;
  // The folders of the outputs the tasks ask for.
  auto list = MakeRef<TList>();
  try {
    ListFolder(folders.TasksFolder, list.Get());
  } catch (const Exception&) {
    return false;
  }
  bool accepted = false;
  for (int32_t i = 0; i < list->Count() && !accepted; ++i) {
    const auto* info = static_cast<const TFileInfo*>(list->GetItem(i));
    if (info->IsFile || info->Params.Name.empty() || info->Params.Name[0] == u'.') continue;
    auto task = MakeRef<TTask>(nullptr, 0, folders.TasksFolder + info->Params.Name);
    if (task->ReadAll(1000)) accepted = InsideFolder(output, ExtractFilePathW(task->GetWide("out"), false));
  }
  list->FreeItems();
  return accepted;
}

TConvertMonitor::TConvertMonitor(const std::u16string& logFileName)
    : mLogFileName(logFileName.empty() ? ConvertFolders().ConverterFolder + u"converted.log" : logFileName),
      mEvents(New<TEventList>()) {
  if (TAppPostman* postman = AppPostman()) {
    TEventList* events = mEvents;
    // The handler captures a raw pointer, so it gets its own reference, which Dispose releases.
    events->AddRef();
    mPostBox = postman->CreatePostBox([events](int32_t id, TObject*& object) { events->Dispatch(nullptr, id, object); });
  }
  // Started last, because the worker uses the log name and post box set above.
  Start(true, [this] { Work(); });
}

void TConvertMonitor::Dispose() {
  // Event 0 is dispatched directly, while the listener list still exists. The box is closed and
  // freed before the handler's reference goes, since the handler uses that list.
  if (mEvents != nullptr) mEvents->Dispatch(this, kConvertMonitorEnded, nullptr);
  if (mPostBox != nullptr) {
    mPostBox->Close();
    FreeAndNil(mPostBox);
    mEvents->Free();  // the box's handler held it
  }
  FreeAndNil(mEvents);
  TActiveMonitor::Dispose();
}

bool TConvertMonitor::IsFinished() {
  TLocked<TMonitor> inside(this);
  return mFinished;
}

bool TConvertMonitor::IsFailed() {
  TLocked<TMonitor> inside(this);
  return mFailed;
}

int32_t TConvertMonitor::Passes() {
  TLocked<TMonitor> inside(this);
  return mPasses;
}

void TConvertMonitor::StopAndWait() {
  Terminate();
  WaitFor();
}

bool TConvertMonitor::GetConvertedFile(const std::u16string& input, std::u16string& output) {
  output.clear();
  Enter();
  auto it = mIndex.find(UpperKey(input));
  if (it != mIndex.end()) {
    // The index holds offsets into mLogText, which grows just at its end, so they stay valid.
    const size_t end = mLogText.find_first_of(",\r\n", it->second);
    output = UTF8ToWide(mLogText.substr(it->second, end == std::string::npos ? std::string::npos : end - it->second));
  }
  Leave();
  // The file check runs after Leave, so slow disk access does not hold up the worker. output keeps
  // the logged name even if the file is missing.
  if (output.empty()) return false;
  const int32_t attributes = FileAPI->GetAttributes(output);
  return attributes != -1 && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) == 0;
}

// For "a.avi,b.avi,1" the commas lie at 5 and 11, so the output spans 6 to 10 and 6 is stored.
// Lines without both fields are skipped, as is the empty line between CR and LF. A later accepted
// line for the same input replaces the earlier entry.
void TConvertMonitor::IndexLines(size_t from, bool announce) {
  size_t lineStart = from;
  while (lineStart < mLogText.size()) {
    size_t lineEnd = mLogText.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = mLogText.size();
    if (lineEnd > lineStart) {
      const size_t comma = mLogText.find(',', lineStart);
      if (comma != std::string::npos && comma < lineEnd && comma > lineStart) {
        const size_t outStart = comma + 1;
        size_t outEnd = mLogText.find(',', outStart);
        if (outEnd == std::string::npos || outEnd > lineEnd) outEnd = lineEnd;
        if (outEnd > outStart) {
          const std::u16string input = UTF8ToWide(mLogText.substr(lineStart, comma - lineStart));
          const std::u16string output = UTF8ToWide(mLogText.substr(outStart, outEnd - outStart));
          // Checking may read task files: the monitor is left meanwhile.
          Leave();
          const bool accepted = IsAcceptedOutput(output);
          Enter();
          if (accepted) {
            mIndex[UpperKey(input)] = outStart;
            if (announce && mPostBox != nullptr) mPostBox->Post(kConvertFileDone, New<TConvertFileInfo>(input, output));
          }
        }
      }
    }
    lineStart = lineEnd + 1;
  }
}

bool TConvertMonitor::ReadNewBytes() {
  if (!FileExistsW(mLogFileName)) return true;  // nothing converted yet
  TFileStream* file = nullptr;
  const uint32_t start = SysTickCount();
  for (;;) {
    try {
      file = TFileStream::CreateOpen(mLogFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    } catch (const Exception&) {
      file = nullptr;
    }
    if (file != nullptr || SysTickCount() - start >= kOpenRetryMs || Terminated()) break;
    SleepUnlocked(10);
  }
  // Being told to stop is not a failure; running out of the 5 s retry time is.
  if (file == nullptr) return Terminated();
  auto stream = TRef<TFileStream>::Adopt(file);
  try {
    const int64_t size = stream->GetSize();
    if (size < static_cast<int64_t>(mLogText.size())) return false;  // shrunk: not the log followed
    if (size == static_cast<int64_t>(mLogText.size())) return true;
    const size_t oldEnd = mLogText.size();
    const int64_t added = size - static_cast<int64_t>(oldEnd);
    if (added > INT32_MAX) return false;
    std::string bytes(static_cast<size_t>(added), '\0');
    stream->SetPosition(static_cast<int64_t>(oldEnd));
    const int32_t got = stream->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), 0,
                                     static_cast<int32_t>(added));
    // A short read keeps just the bytes received; the next pass sees the size difference and
    // fetches the rest.
    bytes.resize(static_cast<size_t>(std::max(got, 0)));
    stream.Reset();
    mLogText += bytes;
    // mPasses is still 0 during the first pass, so lines found then are indexed without events.
    IndexLines(oldEnd, mPasses > 0);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

void TConvertMonitor::Work() {
  // Runs inside the monitor; leaves it only while sleeping (and while checking a reported output).
  while (!Terminated()) {
    const bool goOn = ReadNewBytes();
    ++mPasses;
    if (!goOn) {
      mFailed = true;
      break;
    }
    SleepUnlocked(kPassMs);
  }
  mFinished = true;
}

TConvertMonitor* GetConvertMonitor() {
  TMonitorHolder& h = Holder();
  std::lock_guard<std::mutex> guard(h.Lock);
  if (h.Monitor == nullptr) h.Monitor = New<TConvertMonitor>();
  return h.Monitor;
}

// The pointer is detached under the lock but the wait happens outside it, so GetConvertMonitor is
// not blocked meanwhile. A call to it after this makes a new monitor.
void FinalizeConvertMonitor() {
  TConvertMonitor* monitor = nullptr;
  {
    TMonitorHolder& h = Holder();
    std::lock_guard<std::mutex> guard(h.Lock);
    monitor = h.Monitor;
    h.Monitor = nullptr;
  }
  if (monitor == nullptr) return;
  monitor->StopAndWait();
  monitor->Free();
}

}  // namespace slm
