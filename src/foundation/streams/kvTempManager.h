// Temporary folders: each caller gets a fresh folder "[" + GUID + "]" of its own under one root that
// all running instances of the suite share, removed when released and at the latest when the
// program ends. The folders of ended or crashed instances are removed by the next instance's first
// request.
//
// Layout: <temporary folder>/slidemill-<uid>/KORVELL_TEMP_ROOT/, both folders of the user and
// mode 0700 (a per-user root that is a symbolic link, no folder, or owned by another user is
// refused); beside each folder "[GUID]" the lock file "[GUID].lock". The owner holds its lock files
// open as a writer that shares nothing (an exclusive flock, see winFileAPI.h) for as long as it
// owns the folders; the lock goes with the process, also when it is killed. A folder is swept only
// when its lock file is a plain file whose lock the sweeper can take, and it is removed while the
// sweeper holds that lock; symbolic links are deleted themselves, never followed. Before such a
// folder goes, the temporary files of safe writes noted in it are deleted (see NoteSafeWriteFile).
//
// The calls may come from any thread.
#pragma once
#include <string>

namespace slm {

// The name of the shared root inside the per-user root.
extern const char16_t* const kTempRootName;

// The root with a trailing "/". The first call creates it when missing and removes the folders
// whose lock files nobody holds; a root that cannot be made is the assertion "VendorTemp Create
// Error: " + root, one that is gone afterwards "Temp Path not Found".
std::u16string GetTempRoot();
// Creates and registers a new temporary folder; its path, with a trailing "/" when asked. A folder
// that cannot be made in 100 attempts raises EFileError with the last system error.
std::u16string CreateTempFolder(bool withBackslash);
// Deletes a folder made by CreateTempFolder in this process with everything in it, and its lock
// file; the path may differ in case or end in "/". False when the path is no such folder, the
// folder is gone already, or something cannot be deleted: then the folder stays registered (and
// locked, so that no other instance sweeps it while this one runs).
bool ReleaseTempFolder(const std::u16string& path);
// Releases every registered folder and empties the registry; runs by itself when the program ends.
// A folder that cannot be deleted keeps its lock file, no longer held, for the next sweep.
void ReleaseAllTempFolders();

// The journal of safe writes (winFileAPI.h): a temporary file beside its target is noted in a
// temporary folder of this process (one small file holding its path) before it is made, and the
// note goes when the file is renamed or deleted. Sweeping the folder of an instance that ended
// deletes the files its notes name, when they still bear a safe write's temporary name. Noting
// never fails a write: without a usable root nothing is noted.
void NoteSafeWriteFile(const std::u16string& tempName);
void ForgetSafeWriteFile(const std::u16string& tempName);
// What a start does: removes the folders (and the noted temporary files) of instances that ended;
// false, quietly, when the root cannot be had.
bool SweepTemporaryFiles();

}  // namespace slm
