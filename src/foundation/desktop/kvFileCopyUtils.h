// TFileCopier copies one file or a folder tree through its own buffer, keeps permissions and file
// times when asked, asks before overwriting, reports progress per block, can be cancelled, and can
// also only count what a copy would move.
//
// A copy never harms an existing target before it succeeded: the data goes to a new file beside
// the target, which is flushed and renamed over the target only when complete. A copy that fails
// or is cancelled removes its new file and leaves the old target exactly as it was (its content,
// permissions and times are never touched, and a read-only target needs no unlocking: the rename
// replaces it). A target held by another opener that does not share writes (an flock lock, see
// winFileAPI) is not replaced (code 3).
//
// Symbolic links: a single CopyFile reads through a source link and writes through a target link
// (as every safe write does). A tree copy never follows a link: a link inside the source tree,
// to a file or a folder, is copied as a link with the same text (nothing is read through it and a
// folder link is not descended), and a link met in the target tree is replaced itself, never
// written through. A folder whose target lies inside the source folder (or is the source) is
// refused, since the copy would feed on itself.
//
// Attributes here are the permission bits: KeepAttributes gives a file the source's permissions
// (read, write and execute of owner, group and others), a folder the same with the owner always
// keeping full access. Without it a replaced target keeps its permissions, made writable for its
// owner, and a new one gets the default permissions. Times are the access and write times (the
// creation time cannot be set on this system).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TList;
class TFileInfo;
class TFileCopier;

// Result codes of CopyFile.
constexpr int32_t kCopyDone = 0;         // copied (or counted)
constexpr int32_t kCopyNotDone = 1;      // the overwrite was refused, or the copy cancelled
constexpr int32_t kCopySourceError = 2;  // the source is missing, a folder, or cannot be opened or measured
constexpr int32_t kCopyTargetError = 3;  // the target is a folder, may not be overwritten, or cannot be made or sized
constexpr int32_t kCopyReadError = 4;    // reading the source failed or ended early
constexpr int32_t kCopyWriteError = 5;   // writing, flushing, closing or renaming the new target failed

// Asked before an existing target is replaced when Overwrite is off; False refuses (code 1).
using TCopyConfirmEvent =
    std::function<bool(TFileCopier* copier, const std::u16string& source, const std::u16string& target)>;
// Called before each block and once more at the end with position = size; setting cancel stops the
// copy. Exceptions raised in it are ignored.
using TCopyProgressEvent = std::function<void(TFileCopier* copier, const std::u16string& source, bool& cancel,
                                              int64_t size, int64_t position, const std::u16string& target)>;
// Decides for each entry of a folder copy whether it is copied (sourceFolder ends in "/").
using TCopyFilterEvent =
    std::function<bool(TFileCopier* copier, const std::u16string& sourceFolder, TFileInfo* entry)>;

class TFileCopier : public TRefObject {
 public:
  static constexpr int32_t kDefaultBufferSize = 65536;
  static constexpr int32_t kMinBufferSize = 16384;
  static constexpr int32_t kMaxBufferSize = 16777216;

  TFileCopier() = default;
  // Frees the listing.
  void Dispose() override;
  // Copies the entries of sourceFolder into targetFolder (both ending in "/"), subfolders first,
  // using listing as a stack of TFileInfo; False when the folder cannot be listed, the target
  // folder cannot be made, or any entry was not copied.
  virtual bool CopyTree(const std::u16string& sourceFolder, const std::u16string& targetFolder, TList* listing);
  // One file; a result code above.
  virtual int32_t CopyFile(const std::u16string& source, const std::u16string& target);

  // Resets FileCount and ByteCount, creates the target folder with its parents (also when only
  // counting) and copies the tree into it. False when the target cannot be created or lies inside
  // the source, or any entry was not copied.
  bool CopyFolder(const std::u16string& source, const std::u16string& target);

  int32_t BufferSize() const { return mBufferSize; }
  // Used clamped to kMinBufferSize..kMaxBufferSize.
  void SetBufferSize(int32_t size) { mBufferSize = size; }
  bool KeepAttributes() const { return mKeepAttributes; }
  void SetKeepAttributes(bool keep) { mKeepAttributes = keep; }
  bool KeepTimes() const { return mKeepTimes; }
  void SetKeepTimes(bool keep) { mKeepTimes = keep; }
  bool Overwrite() const { return mOverwrite; }
  void SetOverwrite(bool overwrite) { mOverwrite = overwrite; }
  bool CountOnly() const { return mCountOnly; }
  void SetCountOnly(bool countOnly) { mCountOnly = countOnly; }
  // Files (and links) copied, and bytes copied or counted.
  int32_t FileCount() const { return mFileCount; }
  void SetFileCount(int32_t count) { mFileCount = count; }
  int64_t ByteCount() const { return mByteCount; }
  void SetByteCount(int64_t count) { mByteCount = count; }
  // The listing of folder copies (null before the first one).
  TList* Listing() const { return mListing; }

  TCopyConfirmEvent OnConfirmOverwrite;
  TCopyProgressEvent OnProgress;
  TCopyFilterEvent OnFilter;

 protected:
  ~TFileCopier() override = default;

 private:
  int32_t CopyLink(const std::u16string& source, const std::u16string& target);
  // kCopyDone when the existing target may be replaced, else the code to give.
  int32_t MayReplace(const std::u16string& source, const std::u16string& target);
  void Progress(const std::u16string& source, bool& cancel, int64_t size, int64_t position,
                const std::u16string& target);

  std::vector<uint8_t> mBuffer;
  int32_t mBufferSize = kDefaultBufferSize;
  TList* mListing = nullptr;
  bool mKeepAttributes = true;
  bool mKeepTimes = true;
  bool mOverwrite = false;
  bool mCountOnly = false;
  int32_t mFileCount = 0;
  int64_t mByteCount = 0;
  int32_t mTreeDepth = 0;  // inside CopyTree: links are not followed
};

// Writes every byte to the descriptor, again after a signal; false on an error.
bool WriteAll(int fd, const uint8_t* buffer, size_t count);

// A copier with these settings copies one file; the result code.
int32_t CopyOneFile(const std::u16string& source, const std::u16string& target, bool keepAttributes, bool keepTimes,
                    bool overwrite);
// The same for a folder tree.
bool CopyFolderTree(const std::u16string& source, const std::u16string& target, bool keepAttributes, bool keepTimes,
                    bool overwrite);

}  // namespace slm
