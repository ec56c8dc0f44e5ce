/*
 * Gives the editor locked access to one task's file. Lock opens the file and loads its values, the
 * setters change them in memory and mark the task modified, and Unlock writes them back if needed
 * and closes the file. The getters need no lock and answer from the values last loaded or set.
 */
#include "media/tasks/kvTaskMonitor.h"

#include <charconv>

#include "foundation/app/SysLock.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

TTask::TTask(TPostBox* postBox, int32_t code, const std::u16string& folder)
    : mPostBox(postBox),
      mCode(code),
      mFolder(IncludeTrailingBackslashW(folder)),
      mValid(DirectoryExistsW(folder)),
      mData(MakeRef<TTaskData>()) {}

// Closes a file still locked without saving, so changes not yet passed through Unlock are dropped.
void TTask::Dispose() {
  FreeAndNil(mFile);
  mData.Reset();
  TActiveMonitor::Dispose();
}

bool TTask::Lock(uint32_t timeoutMs, bool forWrite) {
  SLM_ASSERT(mFile == nullptr, "Assertion failure");
  if (!mValid) return false;
  const std::u16string name = mFolder + kTaskFileName;
  const uint32_t access = forWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const uint32_t share = forWrite ? 0 : FILE_SHARE_READ;
  const uint32_t start = SysTickCount();
  TFileStream* file = nullptr;
  for (;;) {
    try {
      file = TFileStream::CreateOpen(name, access, share, OPEN_ALWAYS);
    } catch (const Exception&) {
      file = nullptr;
    }
    // The limit is tested after the attempt, so a timeout of 0 still tries once.
    if (file != nullptr || SysTickCount() - start >= timeoutMs) break;
    SysSleep(10);  // the converter holds the file; it lets go within a write
  }
  if (file == nullptr) return false;
  Enter();
  try {
    file->SetPosition(0);
    // The result is ignored: a file just created has no stamp and fails to load, yet the lock must
    // succeed so it can be filled.
    mData->Load(file);
  } catch (const Exception&) {
    // A file that cannot be read leaves the values as they were.
  }
  mKnownStamp = mData->Stamp;
  mFile = file;
  mModified = false;
  Leave();
  return true;
}

bool TTask::ReadAll(uint32_t timeoutMs) {
  if (!Lock(timeoutMs, false)) return false;
  // Writes nothing, since Lock has just cleared mModified.
  Unlock();
  return true;
}

void TTask::Unlock() {
  SLM_ASSERT(mFile != nullptr, "Assertion failure");
  Enter();
  TFileStream* file = mFile;
  mFile = nullptr;
  try {
    if (mModified) {
      file->SetPosition(0);
      mData->Save(file);
      // Cuts off the old tail: 200 bytes written over 300 would leave 100 that Load would parse as
      // records.
      file->SetSize(file->GetPosition());
      mKnownStamp = mData->Stamp;
    }
  } catch (const Exception&) {
    // The write failed: the file keeps what it had, the values stay modified.
    file->Free();
    Leave();
    return;
  }
  mModified = false;
  file->Free();
  Leave();
}

std::string TTask::GetText(const std::string& name) const { return mData->GetValue(name); }

int32_t TTask::GetInt(const std::string& name) const {
  const std::string text = mData->GetValue(name);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number in range: "12" gives 12, while "12x" and an empty text give 0.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::u16string TTask::GetWide(const std::string& name) const { return UTF8ToWide(mData->GetValue(name)); }

void TTask::SetText(const std::string& name, const std::string& value) {
  SLM_ASSERT(mFile != nullptr, "Assertion failure");
  // An absent name reads as empty, so setting it to empty adds no item and causes no rewrite.
  if (mData->GetValue(name) == value) return;
  mData->SetValue(name, value);
  mModified = true;
}

void TTask::SetInt(const std::string& name, int32_t value) { SetText(name, std::to_string(value)); }

void TTask::SetWide(const std::string& name, const std::u16string& value) { SetText(name, WideToUTF8(value)); }

}  // namespace slm
