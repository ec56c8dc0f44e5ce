// File information, folder listings and the drives of this system.
//
// Entries are described through the file API layer (winFileAPI), so symbolic links show their
// target's data with the reparse-point bit. There are no short names and no compressed attribute
// here: the short name is the name and the size on disk the size.
//
// Drives are the mounted file systems of /proc/self/mountinfo, in its order; a drive's root is its
// mount point with a trailing "/". The mapping of mounts to drive kinds:
// - left out: pseudo file systems (proc, sysfs, cgroup, devpts, ...), tmpfs and ramfs except the one
//   mounted at /tmp, squashfs images, and everything mounted under /proc, /sys, /dev, /run (except
//   /run/media), /snap and /boot; of a mount point mounted several times only the last (visible)
//   mount counts; a fixed or removable mount whose root is no folder or cannot be queried (statvfs).
// - network (TNetworkDrive): nfs, nfs4, cifs, smb3, smbfs, ncpfs, afs, ceph, 9p, virtiofs, glusterfs
//   and the FUSE clients sshfs, s3fs, rclone, davfs and glusterfs. They are never queried (a dead
//   server must not block the list).
// - optical (TCDDrive): iso9660 and udf, or a source /dev/sr<n>; only mounted media appear.
// - floppy (TFloppyDrive): a source /dev/fd<n>, never queried.
// - memory (TMemoryDrive): tmpfs or ramfs at /tmp.
// - removable (TRemovableDrive): mounts under /media or /run/media, and those whose block device
//   (or its parent disk) is marked removable in /sys/dev/block.
// - fixed (THardDrive): every other mount.
// Labels are file-system labels found through /dev/disk/by-label; the volume serial number is the
// first word of the file-system id (the low 32 bits of statvfs's f_fsid).
//
// Drive changes: a worker (TMountWatcher) polls /proc/self/mountinfo for POLLPRI, which the kernel
// signals when the mount table changed, and posts WM_DEVICECHANGE to the application window; the
// drive manager debounces those messages (event 0 one second after the last one).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/window/WindowMessages.h"
#include "foundation/streams/kvDiskUtils.h"
#include "foundation/app/kxThreads2.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

class TCustomTimer;
class TList;
struct TMessage;

constexpr platform::UINT WM_DEVICECHANGE = 0x0219;
constexpr uint32_t FILE_ATTRIBUTE_COMPRESSED = 0x800;

// --- file information ---------------------------------------------------------------------------

struct TFileParams {
  std::u16string Name;           // the entry's name, no folder
  int32_t ExtensionPos = 1;      // 1-based position of the last ".", or length + 1
  std::u16string ShortName;      // the 8.3 name where one exists: here always the name
  uint16_t Attributes = 0;       // the system's attribute bits
  bool Folder = false;           // attribute 0x10
  int64_t Size = 0;              // 0 for folders
  int64_t SizeOnDisk = 0;        // the compressed size of a compressed file, else the size
  TSystemTime Created;           // local time
  TSystemTime Accessed;
  TSystemTime Written;
};

class TFileInfo : public TRefObject {
 public:
  TFileInfo(const TFileParams& params, int32_t index) : Params(params), Index(index), IsFile(!params.Folder) {}

  TFileParams Params;
  int32_t Index;  // among the accepted entries of its listing, from 0
  bool IsFile;

 protected:
  ~TFileInfo() override = default;
};

// Listing errors; they carry the system error code and its text.
class EFolderError : public EFileError {
 public:
  using EFileError::EFileError;
};
class EFolderNotFound : public EFolderError {
 public:
  using EFolderError::EFolderError;
};
class EFolderAccessDenied : public EFolderError {
 public:
  using EFolderError::EFolderError;
};

// Describes one entry; false when it does not exist (and for "." and ".."). A trailing "/" is
// ignored. A name holding wildcard characters names that entry only.
bool GetFileParams(const std::u16string& path, TFileParams& params);
// The target of a symbolic link (made absolute against the link's folder when it is relative);
// isJunction is always false here. False for anything that is no link.
bool ReadReparseTarget(const std::u16string& path, std::u16string& target, bool& isJunction);
// The attribute bits; when the entry cannot be asked directly, those its folder's listing shows.
// False when neither finds the path.
bool ReadFileAttributes(const std::u16string& path, uint32_t& attributes);
bool SetFileAttributesQuiet(const std::u16string& path, uint32_t attributes);
// Sets the access and write times (local time) of an existing entry, following links. The creation
// time cannot be set on this system and is ignored. False when the entry is missing, a time is
// invalid or the system refuses.
bool SetFileTimes(const std::u16string& path, const TSystemTime& created, const TSystemTime& accessed,
                  const TSystemTime& written);

// Called for each entry with the count accepted so far; returns whether the entry is accepted, and
// sets stop to end the listing.
using TEnumFolderCallback = std::function<bool(void* data, int32_t index, const TFileParams& params, bool& stop)>;

// Lists folder + mask (the file API's mask rules) without "." and ".."; returns the count of
// accepted entries (every entry without a callback). No match is 0 entries; a missing folder raises
// EFolderNotFound; a denied one EFolderAccessDenied unless it is a link whose target can be listed
// (then the target is listed); other failures EFolderError.
int32_t EnumFolder(void* data, const std::u16string& folder, const std::u16string& mask,
                   const TEnumFolderCallback& callback);
// Appends a new TFileInfo per entry to the list (the list's owner frees them); returns the count.
int32_t ListFolder(const std::u16string& folder, TList* list);
int32_t ListFolderMask(const std::u16string& folder, const std::u16string& mask, TList* list);
// The name from the extension position on ("." included; empty without extension).
std::u16string FileInfoExtension(const TFileInfo* info);
// The size of the entry, -1 when it is not found.
int64_t GetFileSize64(const std::u16string& path);

// File time (UTC) <-> local date and time. False for values the record cannot hold.
bool FileTimeToLocalSystemTime(TFileTime time, TSystemTime& local);
bool LocalSystemTimeToFileTime(const TSystemTime& local, TFileTime& time);

// --- drives -------------------------------------------------------------------------------------

// Volume information of hard and removable drives. The two flags and the 64-bit value are kept
// as they are made and read nowhere.
struct TVolumeInfo {
  bool Reserved1 = false;
  bool Reserved2 = false;
  std::u16string VolumeName;
  int64_t Reserved64 = -1;
  std::u16string FileSystemName;
  uint32_t SerialNumber = 0;
};

class TFloppyDrive : public TDrive {
 public:
  explicit TFloppyDrive(std::u16string root) : TDrive(std::move(root), std::u16string(), DRIVE_REMOVABLE) {}

 protected:
  ~TFloppyDrive() override = default;
};

class TRemovableDrive : public TDrive {
 public:
  TRemovableDrive(std::u16string root, const TVolumeInfo& info)
      : TDrive(std::move(root), info.VolumeName, DRIVE_REMOVABLE), mVolumeInfo(info) {}
  const TVolumeInfo& VolumeInfo() const { return mVolumeInfo; }

 protected:
  ~TRemovableDrive() override = default;

 private:
  TVolumeInfo mVolumeInfo;
};

class THardDrive : public TDrive {
 public:
  THardDrive(std::u16string root, const TVolumeInfo& info)
      : TDrive(std::move(root), info.VolumeName, DRIVE_FIXED), mVolumeInfo(info) {}
  const TVolumeInfo& VolumeInfo() const { return mVolumeInfo; }

 protected:
  ~THardDrive() override = default;

 private:
  TVolumeInfo mVolumeInfo;
};

class TNetworkDrive : public TDrive {
 public:
  explicit TNetworkDrive(std::u16string root) : TDrive(std::move(root), std::u16string(), DRIVE_REMOTE) {}

 protected:
  ~TNetworkDrive() override = default;
};

class TCDDrive : public TDrive {
 public:
  // device: the block device of the medium (/dev/sr0), used to load and eject it.
  TCDDrive(std::u16string root, std::u16string label, std::u16string device)
      : TDrive(std::move(root), std::move(label), DRIVE_CDROM), mDevice(std::move(device)) {}
  // Closes the tray / ejects the medium; false when the device refuses or cannot be opened.
  virtual bool LoadMedia();
  virtual bool EjectMedia();
  const std::u16string& Device() const { return mDevice; }

 protected:
  ~TCDDrive() override = default;

 private:
  std::u16string mDevice;
};

class TMemoryDrive : public TDrive {
 public:
  explicit TMemoryDrive(std::u16string root) : TDrive(std::move(root), std::u16string(), DRIVE_RAMDISK) {}

 protected:
  ~TMemoryDrive() override = default;
};

class TWinDrives : public TDrives {
 public:
  TWinDrives() = default;
  void Dispose() override;
  int32_t Count() override { return static_cast<int32_t>(mDrives.size()); }
  TDrive* Items(int32_t index) override;
  // Takes over the caller's reference.
  void Add(TDrive* drive) { mDrives.push_back(drive); }

 protected:
  ~TWinDrives() override = default;

 private:
  std::vector<TDrive*> mDrives;
};

// One line of the mount table.
struct TMountEntry {
  uint32_t Major = 0;
  uint32_t Minor = 0;
  std::string Root;        // the folder of the file system that is mounted
  std::string MountPoint;  // escapes decoded
  std::string FileSystem;  // "ext4", "fuse.sshfs", ...
  std::string Source;      // the device or share, escapes decoded
};

// The lines of a mountinfo text; malformed lines are skipped.
std::vector<TMountEntry> ParseMountInfo(const std::string& text);
// The mounts of this process (empty when the table cannot be read).
std::vector<TMountEntry> ReadMountTable();

// What a mount is listed as.
enum class TMountClass { None, Floppy, Removable, Fixed, Network, Optical, Memory };
// The mapping described at the top of the file; removableDevice tells whether the mount's block
// device is marked removable.
TMountClass ClassifyMount(const TMountEntry& entry, bool removableDevice);
// The system's drive type of a class (DRIVE_UNKNOWN for None).
int32_t DriveTypeOfClass(TMountClass mountClass);

// The device operations and the volume query.
class TDriveAPI : public TRefObject {
 public:
  TDriveAPI() = default;
  // Closes the tray of / ejects the removable medium in device.
  virtual bool LoadMedia(const std::u16string& device);
  virtual bool EjectMedia(const std::u16string& device);
  // Volume data of the file system mounted at root (which must be a folder); false when it cannot
  // be queried.
  virtual bool GetVolumeInfo(const std::u16string& root, TVolumeInfo& info);

 protected:
  ~TDriveAPI() override = default;
};

// The one TDriveAPI (made on first use, freed by FinalizeDiskUtils).
TDriveAPI* DriveAPI();

// Posts a message to a window each time the mount table changes, until it is terminated. The
// table is /proc/self/mountinfo unless another one (another process's) is named.
class TMountWatcher : public TThread {
 public:
  TMountWatcher(HWND window, platform::UINT message, std::string mountInfoPath = "/proc/self/mountinfo");
  // Closes the table once the thread has ended.
  void Dispose() override;
  // Opens the table and starts the thread; false when either fails.
  bool Open();
  // Also wakes the thread.
  void Terminate() override;
  // Changes seen so far.
  int32_t ChangeCount() const { return mChanges.load(std::memory_order_acquire); }

 protected:
  ~TMountWatcher() override = default;
  void Execute() override;

 private:
  void CloseHandles();

  HWND mWindow;
  platform::UINT mMessage;
  std::string mPath;
  int mTableFd = -1;
  int mWakeFd = -1;
  std::atomic<int32_t> mChanges{0};
};

class TWinDriveManager : public TDriveManager {
 public:
  static constexpr int32_t kDebounceMs = 1000;

  // Listens to WM_DEVICECHANGE of the application window and starts the mount watcher (both only
  // when a window application exists).
  TWinDriveManager();
  // Removes the handler, ends the watcher and frees the timer.
  void Dispose() override;
  TDrives* GetDrives() override;

  TCustomTimer* DebounceTimer() const { return mTimer; }
  TMountWatcher* Watcher() const { return mWatcher; }

 protected:
  ~TWinDriveManager() override = default;

 private:
  void WMDeviceChange(HWND window, TMessage& message, bool& handled);
  void TimerFired(TObject* sender);

  TCustomTimer* mTimer = nullptr;
  TMountWatcher* mWatcher = nullptr;
  const void* mHookOwner = nullptr;  // the application the handler was registered with
};

// Installs the getter that hands out the process's TWinDriveManager (made on the first call and
// gone when its last reference is freed; main thread). Runs at start-up; returns the previous
// getter.
TDriveManagerGetter RegisterWinDriveManager();
// The unit's end: frees the TDriveAPI.
void FinalizeDiskUtils();

}  // namespace slm
