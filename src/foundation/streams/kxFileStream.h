// File streams over the file layer of winFileAPI, streams over data compiled into the program, the
// open-by-name routines behind the ReadFile and WriteFile hooks, and safe writing.
//
// Program resources: slm_add_resources (cmake/SlmResources.cmake) compiles files into a program;
// each registers itself at start-up under its name (RegisterProgramResource). Names compare
// ignoring case; RT_RCDATA is the only type. "RES:LOGO.PNG" opens the resource LOGO.
//
// Safe writing: every file the suite writes goes to a temporary file beside the target, which is
// flushed and renamed over the target only when complete (TSafeFileStream, SaveStreamToFile), so a
// failed write never destroys the good copy and leaves no temporary file behind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

// A stream over a file. Failures of the file layer become the stream exceptions with the system's
// error text; other failures inside become them with their standard message.
class TFileStream : public TStream {
 public:
  // No file open.
  TFileStream();
  // Opens or creates the file for reading and writing, sharing reads (open-always).
  explicit TFileStream(const std::u16string& name);
  // Open with these values.
  TFileStream(const std::u16string& name, uint32_t access, uint32_t shareMode, uint32_t disposition);
  // The named constructors as functions (the caller holds the reference; EFileOpenError on failure).
  static TFileStream* CreateReadWrite(const std::u16string& name);
  static TFileStream* CreateOpen(const std::u16string& name, uint32_t access, uint32_t shareMode,
                                 uint32_t disposition);

  void Dispose() override;
  int64_t GetPosition() override;
  void SetPosition(int64_t position) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;
  void Clear() override;
  int64_t CopyFrom(TStream* source, int64_t count) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // Closes any open file and opens this one with normal attributes; EFileOpenError (message: the
  // name) leaves the stream closed.
  void Open(const std::u16string& name, uint32_t access, uint32_t shareMode, uint32_t disposition);
  TFileStream* OpenReadWrite(const std::u16string& name);
  // Writes the file's data through to the disk; false when that fails or no file is open.
  bool Flush();
  // EFileAccessError when closing fails (the stream is closed all the same).
  void Close();

  TFileHandle Handle() const { return mHandle; }
  uint32_t Access() const { return mAccess; }
  uint32_t ShareMode() const { return mShareMode; }
  const std::u16string& FileName() const { return mFileName; }

 protected:
  ~TFileStream() override = default;
  // Takes over an open handle as if Open had opened it.
  void Attach(TFileHandle handle, const std::u16string& name, uint32_t access, uint32_t shareMode);

 private:
  TFileHandle mHandle = kNoFileHandle;
  uint32_t mAccess = 0;
  uint32_t mShareMode = 0;
  std::u16string mFileName;
};

// A file written beside its target and renamed over it by Commit. A symbolic link as target is
// followed: the file it points to is replaced. While the stream lives it holds the old target as
// an opener with the given share mode would, so a target held by another opener that does not
// share writes cannot be written (EFileOpenError with the target's name); so can no folder and no
// read-only file. Released without Commit, it removes its temporary file.
class TSafeFileStream : public TFileStream {
 public:
  explicit TSafeFileStream(const std::u16string& target, uint32_t shareMode = FILE_SHARE_READ);
  void Dispose() override;
  // Flushes the data, renames the file over the target and closes the stream; EStreamWriteError
  // with the system's text when that fails (the target is then untouched).
  void Commit();
  bool Committed() const { return mCommitted; }
  const std::u16string& TargetName() const { return mTarget; }

 protected:
  ~TSafeFileStream() override = default;

 private:
  std::u16string mTarget;
  std::u16string mTempName;
  TFileHandle mTargetLock = kNoFileHandle;
  bool mCommitted = false;
};

// A memory stream holding a copy of a program resource.
class TResourceStream : public TMemoryStream {
 protected:
  ~TResourceStream() override = default;
};

constexpr int RT_RCDATA = 10;

// Adds a resource compiled into the program (the generated code of slm_add_resources calls it at
// start-up; the bytes must live as long as the program). A later one of the same name wins.
void RegisterProgramResource(const char* name, const std::uint8_t* data, std::size_t size);

// nil when the file does not exist or cannot be opened. A name that does not exist exactly is
// looked up ignoring case (FindExistingPathW). Reads, sharing reads.
TFileStream* OpenFileForRead(const std::u16string& name);
// Reading and writing, sharing reads; createNew empties or creates the file, else it is opened or
// created with its content. nil on failure. (Writes in place: complete files are written with
// TSafeFileStream or SaveStreamToFile.)
TStream* CreateFileStream(const std::u16string& name, bool createNew);
// A copy of the resource, positioned at 0; nil when it is missing or empty, or type is not RT_RCDATA.
TResourceStream* OpenResourceStream(const std::u16string& name, int type);
// "RES:" + name (up to its first point) opens that resource; anything else is OpenFileForRead.
TStream* OpenReadStream(const std::u16string& name);
// All bytes OpenReadStream gives for the name; empty when it cannot be opened.
std::vector<uint8_t> ReadFileBytes(const std::u16string& name);
// Writes the whole source (from its start; its position stays) safely over the file; False on any
// failure, the old file then untouched.
bool SaveStreamToFile(TStream* stream, const std::u16string& name);
// Replaces the stream's content with the file's; False on any failure.
bool LoadStreamFromFile(const std::u16string& name, TStream* stream);

}  // namespace slm
