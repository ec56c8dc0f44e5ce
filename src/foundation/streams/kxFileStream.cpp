/*
 * Puts stream classes on top of the handle-based file layer, serves registered byte blocks as
 * memory streams, and opens, loads and saves files by name. Reads, writes, seeks and size calls
 * pass through one wrapper that converts file errors, while opening and closing let the file
 * layer's own exceptions out. A safe stream writes to a temporary sibling, so its user must write,
 * then commit, then release; releasing without a commit discards the data. The resource registry
 * is shared between threads and guarded by its own mutex.
 */
#include "foundation/streams/kxFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/PlatformSystem.h"
#include "foundation/text/kvCaseFolding.h"

namespace slm {

namespace {

// Runs a file-layer operation for a stream operation: file errors become the stream exception E
// with the same text, anything else E with its standard message.
template <class E, class F>
auto AsStreamError(F&& operation) -> decltype(operation()) {
  // The specific handler has to stand before the catch-all, or the system's error text would be
  // lost. Returning the call directly also lets operations without a result, such as a seek, use
  // the same wrapper.
  try {
    return operation();
  } catch (const EFileError& e) {
    throw E(e.Message());
  } catch (...) {
    throw E();
  }
}

// Removes a temporary file whatever its attributes; a failure leaves nothing more to do.
constexpr int64_t kSmallCopy = 1048576;      // up to 1 MiB: the stack buffer
constexpr size_t kStackBuffer = 32768;
constexpr int64_t kLargestBuffer = 8388608;  // 8 MiB

}  // namespace

// --- TFileStream ------------------------------------------------------------------------------

TFileStream::TFileStream() = default;

TFileStream::TFileStream(const std::u16string& name) {
  Open(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
}

TFileStream::TFileStream(const std::u16string& name, uint32_t access, uint32_t shareMode, uint32_t disposition) {
  Open(name, access, shareMode, disposition);
}

TFileStream* TFileStream::CreateReadWrite(const std::u16string& name) { return New<TFileStream>(name); }

TFileStream* TFileStream::CreateOpen(const std::u16string& name, uint32_t access, uint32_t shareMode,
                                     uint32_t disposition) {
  return New<TFileStream>(name, access, shareMode, disposition);
}

void TFileStream::Dispose() {
  // The base class must be disposed even when closing fails, so the error is held back until that
  // is done and then passed on.
  try {
    Close();
  } catch (...) {
    TStream::Dispose();
    throw;
  }
  TStream::Dispose();
}

int64_t TFileStream::GetPosition() {
  // Moving by 0 bytes from the current place changes nothing and yields the position.
  return AsStreamError<EStreamError>([&] { return FileSeekHandle(mHandle, FILE_CURRENT, 0); });
}

void TFileStream::SetPosition(int64_t position) {
  AsStreamError<EStreamSeekError>([&] { FileSeekHandle(mHandle, FILE_BEGIN, position); });
}

int64_t TFileStream::GetSize() {
  return AsStreamError<EStreamError>([&] { return FileSizeHandle(mHandle); });
}

void TFileStream::SetSize(int64_t size) {
  AsStreamError<EStreamError>([&] { FileSetSizeHandle(mHandle, size); });
}

void TFileStream::Clear() {
  if (mHandle == kNoFileHandle) return;
  AsStreamError<EStreamError>([&] { FileTruncateHandle(mHandle, 0, 0); });
}

int64_t TFileStream::CopyFrom(TStream* source, int64_t count) {
  if (mHandle == kNoFileHandle || source == nullptr) return 0;
  // The estimate only picks the buffer. A source of unknown size (-1) counts as 1048577 bytes,
  // just over the small limit, and gets a heap buffer of that size. With 20 MiB left and a count
  // of 3 MiB the buffer is 3 MiB; with a count of 20 MiB it is capped at 8 MiB.
  int64_t expected = source->GetSize() == -1 ? kSmallCopy + 1 : std::min(count, source->GetRemaining());
  uint8_t small[kStackBuffer];
  std::vector<uint8_t> large;
  std::span<uint8_t> buffer(small, sizeof small);
  if (expected > kSmallCopy) {
    large.resize(static_cast<size_t>(std::min(expected, kLargestBuffer)));
    buffer = std::span<uint8_t>(large);
  }
  int64_t total = 0;
  while (count > 0) {
    // The buffer never exceeds 8 MiB, so the narrowing to 32 bits cannot overflow even for a huge
    // count.
    auto n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size())));
    int32_t got = source->Read(buffer, 0, n);
    // A source that ends early ends the copy without an error; the caller sees it from a total
    // smaller than the count.
    if (got <= 0) break;
    int32_t written = Write(buffer, 0, got);
    total += written;
    count -= got;
    // A short write would lose data silently.
    if (written < got) throw EStreamWriteError();
  }
  return total;
}

int32_t TFileStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return AsStreamError<EStreamReadError>([&] { return FileReadHandle(mHandle, buffer, offset, count); });
}

int32_t TFileStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  return AsStreamError<EStreamWriteError>([&] { return FileWriteHandle(mHandle, buffer, offset, count); });
}

void TFileStream::Open(const std::u16string& name, uint32_t access, uint32_t shareMode, uint32_t disposition) {
  // The previous file is given up before the new one is tried. The fields are set only after the
  // handle is obtained, so a failed open leaves no handle and an empty name behind.
  Close();
  mHandle = FileOpenHandle(name, access, shareMode, disposition);
  mFileName = name;
  mAccess = access;
  mShareMode = shareMode;
}

TFileStream* TFileStream::OpenReadWrite(const std::u16string& name) {
  Open(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
  return this;
}

bool TFileStream::Flush() {
  if (mHandle == kNoFileHandle) {
    // Commit builds its message from errno, so this path has to set it like a failed system call.
    errno = EBADF;
    return false;
  }
  return TFileAPI::FlushBuffers(mHandle);
}

void TFileStream::Close() {
  if (mHandle == kNoFileHandle) return;
  // The handle leaves the field before the call that may throw, so a later Close or Dispose does
  // not close it a second time.
  TFileHandle handle = mHandle;
  mHandle = kNoFileHandle;
  mFileName.clear();
  FileCloseHandle(handle);
}

void TFileStream::Attach(TFileHandle handle, const std::u16string& name, uint32_t access, uint32_t shareMode) {
  Close();
  mHandle = handle;
  mFileName = name;
  mAccess = access;
  mShareMode = shareMode;
}

// --- TSafeFileStream --------------------------------------------------------------------------

TSafeFileStream::TSafeFileStream(const std::u16string& target, uint32_t shareMode)
    : mTarget(SafeWriteTargetW(target)) {
  // The temporary file first: it also refuses a target that is no plain file.
  std::u16string temp;
  TFileHandle handle = CreateSiblingTempFile(mTarget, temp);
  if (handle == kNoFileHandle) throw EFileOpenError(target);
  // Hold the old file as a writer with this share mode would; this also refuses a read-only file
  // and a file that another opener holds. A link whose file is missing is replaced as it is.
  if (FileAPI->GetAttributes(mTarget) != -1) {
    mTargetLock = FileAPI->CreateFile(mTarget, GENERIC_WRITE, shareMode, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, kNoFileHandle);
    // ENOENT here means there is no old file to hold, for instance because it vanished after the
    // attribute check; the write then goes on without a lock.
    if (mTargetLock == kNoFileHandle && errno != ENOENT) {
      // Handle and temporary file are known only to local variables at this point, so they have to
      // be cleaned up before the exception leaves the constructor.
      FileAPI->CloseHandle(handle);
      DiscardSiblingTempFile(temp);
      throw EFileOpenError(target);
    }
  }
  mTempName = temp;
  Attach(handle, temp, GENERIC_READ | GENERIC_WRITE, shareMode);
}

void TSafeFileStream::Commit() {
  if (mCommitted) return;
  if (Handle() == kNoFileHandle) throw EStreamWriteError(SystemErrorText(EBADF));
  // The rename is tried only after a successful flush, so the target never receives a name whose
  // data was not written through. On failure the committed flag stays false and Dispose removes
  // the temporary file.
  if (!Flush() || !ReplaceFileWith(mTempName, mTarget)) throw EStreamWriteError(SystemErrorText(errno));
  // Set before closing, so that a close error cannot make Dispose treat the file as uncommitted.
  mCommitted = true;
  try {
    Close();
  } catch (...) {
    // The data is on the disk and in its place; a late close error changes nothing.
  }
  // The old file stays held until the rename is done. The exchange empties the field, so Dispose
  // does not close the handle again.
  if (mTargetLock != kNoFileHandle) FileAPI->CloseHandle(std::exchange(mTargetLock, kNoFileHandle));
}

void TSafeFileStream::Dispose() {
  try {
    Close();
  } catch (...) {
    // The file is discarded or already in its place.
  }
  // An empty temporary name means the constructor never got as far as attaching a file, so there
  // is nothing to discard.
  if (!mCommitted && !mTempName.empty()) DiscardSiblingTempFile(mTempName);
  if (mTargetLock != kNoFileHandle) FileAPI->CloseHandle(std::exchange(mTargetLock, kNoFileHandle));
  TFileStream::Dispose();
}

// --- program resources ------------------------------------------------------------------------

namespace {

struct TResourceData {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

// Filled from other units' start-up code, so made on first use.
struct TResourceRegistry {
  std::mutex Lock;
  std::map<std::u16string, TResourceData> Items;  // by case-folded name
};

TResourceRegistry& Resources() {
  static TResourceRegistry registry;
  return registry;
}

}  // namespace

void RegisterProgramResource(const char* name, const std::uint8_t* data, std::size_t size) {
  if (name == nullptr || *name == '\0') return;
  // Lookup folds its name with the same function; the two must stay alike or registered names are
  // no longer found.
  std::u16string key = FoldCaseAllW(platform::SystemTextToWide(name));
  TResourceRegistry& r = Resources();
  std::lock_guard<std::mutex> lock(r.Lock);
  // Null data is stored with size 0, which OpenResourceStream answers like a missing resource.
  r.Items[key] = TResourceData{data, data ? size : 0};
}

TResourceStream* OpenResourceStream(const std::u16string& name, int type) {
  if (type != RT_RCDATA || name.empty()) return nullptr;
  // Only the pointer and size are copied under the lock; the bytes are copied into the stream
  // after it is released.
  TResourceData found;
  {
    TResourceRegistry& r = Resources();
    std::lock_guard<std::mutex> lock(r.Lock);
    auto it = r.Items.find(FoldCaseAllW(name));
    if (it == r.Items.end()) return nullptr;
    found = it->second;
  }
  // The stream's Write takes a 32-bit count, so a larger block is refused instead of being cut.
  if (found.Size == 0 || found.Size > static_cast<size_t>(INT32_MAX)) return nullptr;
  TResourceStream* stream = New<TResourceStream>();
  auto count = static_cast<int32_t>(found.Size);
  if (stream->Write(std::span<const uint8_t>(found.Data, found.Size), 0, count) != count) {
    stream->Free();
    return nullptr;
  }
  stream->SetPosition(0);
  return stream;
}

// --- open by name -----------------------------------------------------------------------------

TFileStream* OpenFileForRead(const std::u16string& name) {
  std::u16string path;
  if (!FindExistingPathW(name, path) || !FileExistsW(path)) return nullptr;
  try {
    return New<TFileStream>(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  } catch (...) {
    return nullptr;
  }
}

TStream* CreateFileStream(const std::u16string& name, bool createNew) {
  try {
    return New<TFileStream>(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            createNew ? CREATE_ALWAYS : OPEN_ALWAYS);
  } catch (...) {
    return nullptr;
  }
}

TStream* OpenReadStream(const std::u16string& name) {
  if (name.size() < 4 || !SameTextW(name.substr(0, 4), u"RES:")) return OpenFileForRead(name);
  std::u16string resource = name.substr(4);
  size_t point = resource.find(u'.');
  // Cutting at the first point turns "RES:LOGO.SMALL.PNG" into LOGO, not LOGO.SMALL.
  if (point != std::u16string::npos) resource.resize(point);
  return OpenResourceStream(resource, RT_RCDATA);
}

std::vector<uint8_t> ReadFileBytes(const std::u16string& name) {
  std::vector<uint8_t> bytes;
  TStream* stream = OpenReadStream(name);
  if (!stream) return bytes;
  try {
    uint8_t chunk[65536];
    for (int32_t n; (n = stream->ReadBuf(chunk, static_cast<int32_t>(sizeof chunk))) > 0;)
      bytes.insert(bytes.end(), chunk, chunk + n);
  } catch (...) {
    stream->Free();
    throw;
  }
  stream->Free();
  return bytes;
}

bool SaveStreamToFile(TStream* stream, const std::u16string& name) {
  if (stream == nullptr) return false;
  TSafeFileStream* file = nullptr;
  bool ok = false;
  try {
    file = New<TSafeFileStream>(name, FILE_SHARE_READ);
    file->LoadFromStream(stream);
    file->Commit();
    // Reached only when Commit did not throw. The release below may still fail, but the outcome is
    // already decided and its errors are dropped.
    ok = true;
  } catch (...) {
    ok = false;
  }
  try {
    Free(file);
  } catch (...) {
  }
  return ok;
}

bool LoadStreamFromFile(const std::u16string& name, TStream* stream) {
  if (stream == nullptr) return false;
  std::u16string path;
  // An unresolved name is tried as given; if it cannot be opened either, the result is false.
  if (!FindExistingPathW(name, path)) path = name;
  TFileStream* file = nullptr;
  bool ok = false;
  try {
    file = New<TFileStream>(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    stream->LoadFromStream(file);
    ok = true;
  } catch (...) {
    ok = false;
  }
  try {
    Free(file);
  } catch (...) {
  }
  return ok;
}

}  // namespace slm
