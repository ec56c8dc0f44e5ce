// The drive model: drives with their kinds and labels, the drive list, and the drive manager that
// lists them and tells its listeners (event 0) when drives or media came or went. The platform
// unit (winDiskUtils) fills the drive-manager getter.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TEvents;

// Drive kinds, numbered as the system numbers its drive types.
constexpr int32_t DRIVE_UNKNOWN = 0;
constexpr int32_t DRIVE_NO_ROOT_DIR = 1;
constexpr int32_t DRIVE_REMOVABLE = 2;
constexpr int32_t DRIVE_FIXED = 3;
constexpr int32_t DRIVE_REMOTE = 4;
constexpr int32_t DRIVE_CDROM = 5;
constexpr int32_t DRIVE_RAMDISK = 6;

class TDrive : public TRefObject {
 public:
  TDrive(std::u16string root, std::u16string label, int32_t kind)
      : mRoot(std::move(root)), mLabel(std::move(label)), mKind(kind) {}

  // The folder the drive is reached at, with a trailing "/".
  const std::u16string& Root() const { return mRoot; }
  const std::u16string& Label() const { return mLabel; }
  int32_t Kind() const { return mKind; }

 protected:
  ~TDrive() override = default;

 private:
  std::u16string mRoot;
  std::u16string mLabel;
  int32_t mKind;
};

// A list of drives; it owns them.
class TDrives : public TRefObject {
 public:
  virtual int32_t Count() = 0;
  // The drive at index (no reference added); an index out of range is an assertion.
  virtual TDrive* Items(int32_t index) = 0;

 protected:
  ~TDrives() override = default;
};

class TDriveManager : public TRefObject {
 public:
  // The event fired (with the manager as parameter) when drives or media changed.
  static constexpr int32_t kDrivesChanged = 0;

  TDriveManager() = default;
  // Releases the events.
  void Dispose() override;
  // Fires event 0 with the manager as parameter when events exist.
  virtual void Changed();
  // A new list of the drives present now; the caller frees it.
  virtual TDrives* GetDrives() = 0;

  // The manager's events: made on first request, the manager as sender, 16 buckets.
  TEvents* Events();
  // The events, or null when nobody asked for them yet.
  TEvents* EventsIfAny() const { return mEvents; }

 protected:
  ~TDriveManager() override = default;

 private:
  TEvents* mEvents = nullptr;
};

// The getter hook: returns the process's drive manager with a reference for the caller (who frees
// it). Its default reports "Assertion failure"; the platform unit installs its own.
using TDriveManagerGetter = TDriveManager* (*)();
TDriveManager* GetDriveManager();
// Installs a getter (null: the default) and returns the previous one.
TDriveManagerGetter SetDriveManagerGetter(TDriveManagerGetter getter);

}  // namespace slm
