// A conversion task: its folder and access to the folder's "task.info", which the editor and the
// converter share. A lock opens the file the way a share mode would ("held by another process"):
// for writing without sharing, for reading sharing reads; an open that fails is retried every
// 10 ms until the time limit.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kvMonitors.h"
#include "foundation/core/SysObj2.h"
#include "media/tasks/kvTaskData.h"

namespace slm {

class TFileStream;
class TPostBox;

// Task states ("state"), in the order of their names.
constexpr int32_t kTaskPending = 0;
constexpr int32_t kTaskConverting = 1;
constexpr int32_t kTaskPaused = 2;
constexpr int32_t kTaskComplete = 3;
constexpr int32_t kTaskError = 4;
constexpr int32_t kTaskStopped = 5;

// The file of a task in its folder.
constexpr const char16_t* kTaskFileName = u"task.info";

// In a namespace of its own: the foundation's task manager has a TTask too.
namespace kvtaskmonitor {

class TTask : public TActiveMonitor {
 public:
  // postBox and code: where the task's owner hears of it (may be nil). Valid when the folder exists.
  TTask(TPostBox* postBox, int32_t code, const std::u16string& folder);
  void Dispose() override;

  // Opens and reads "task.info" (created when missing); false for an invalid task or when the file
  // could not be opened within timeoutMs. Locking a locked task is an assertion.
  bool Lock(uint32_t timeoutMs, bool forWrite);
  bool LockForWrite(uint32_t timeoutMs) { return Lock(timeoutMs, true); }
  // Lock for reading, then Unlock.
  bool ReadAll(uint32_t timeoutMs);
  // Requires a lock: a modified task rewrites the file from its start (ending after the last
  // record); then the file is closed.
  void Unlock();
  bool Locked() const { return mFile != nullptr; }

  std::string GetText(const std::string& name) const;
  int32_t GetInt(const std::string& name) const;  // 0 when not a number
  std::u16string GetWide(const std::string& name) const;  // UTF-8 decoded
  // Require a lock; Modified is set only when the value changes.
  void SetText(const std::string& name, const std::string& value);
  void SetInt(const std::string& name, int32_t value);
  void SetWide(const std::string& name, const std::u16string& value);

  const std::u16string& Folder() const { return mFolder; }
  bool Valid() const { return mValid; }
  TTaskData* Data() const { return mData.Get(); }
  const TGUID& KnownStamp() const { return mKnownStamp; }
  bool Modified() const { return mModified; }

 protected:
  ~TTask() override = default;

 private:
  TPostBox* mPostBox;
  int32_t mCode;
  std::u16string mFolder;  // with a trailing "/"
  bool mValid;
  TRef<TTaskData> mData;
  TGUID mKnownStamp;
  TFileStream* mFile = nullptr;
  bool mModified = false;
};

}  // namespace kvtaskmonitor

using kvtaskmonitor::TTask;

}  // namespace slm
