// TStream: the library's byte-stream family. 64-bit positions and sizes; Read and Write move bytes
// between the stream and a buffer at an offset; typed routines fix byte orders for every file
// format; ReadFile and WriteFile open streams by name for platform-neutral code.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

class EStreamError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};
class EStreamReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EStreamWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EStreamSeekError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

constexpr int64_t kCopyAll = INT64_MAX;  // CopyFrom count meaning "everything"

class TStream : public TRefObject {
 public:
  virtual int64_t GetPosition() = 0;
  virtual void SetPosition(int64_t position) = 0;
  // -1 when the stream cannot tell its size.
  virtual int64_t GetSize() = 0;
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t GetRemaining();
  // Replaces the whole content with the whole source; the source keeps its position.
  virtual void LoadFromStream(TStream* source);
  virtual void Clear();
  virtual int64_t CopyFrom(TStream* source, int64_t count);
  // Transfer count bytes between the stream and buffer[offset...]; return the bytes moved (a short
  // Read means the end of the data).
  virtual int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) = 0;
  virtual int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) = 0;

  // Typed routines: fewer bytes than required raise EStreamReadError / EStreamWriteError.
  int32_t ReadBuf(void* buffer, int32_t count);
  int32_t WriteBuf(const void* buffer, int32_t count);
  uint8_t ReadByte();
  uint16_t ReadWord();
  uint16_t ReadWordBE();
  uint32_t ReadCardinal();
  int32_t ReadInteger();
  int32_t ReadIntegerBE();
  int64_t ReadInt64();
  float ReadSingle();
  TGUID ReadGUID();
  void WriteByte(uint8_t value);
  void WriteWord(uint16_t value);
  void WriteCardinal(uint32_t value);
  void WriteInteger(int32_t value);
  void WriteInt64(int64_t value);
  void WriteSingle(float value);
  void WriteGUID(const TGUID& value);
  void WriteAnsi(const std::string& text);
  void WriteAnsiRange(const std::string& text, int32_t start, int32_t count);  // start 1-based
  void WriteWide(const std::u16string& text);
  void WriteWideRange(const std::u16string& text, int32_t start, int32_t count);
  // Read into an existing string from start (1-based); return the units/bytes read.
  int32_t ReadWide(std::u16string& text, int32_t start, int32_t count);
  int32_t ReadAnsi(std::string& text, int32_t start, int32_t count);
  // Reads the whole stream as UTF-8: kind 1 UTF-8 with mark, 2 UTF-16LE with mark, 3 code-page
  // text (codePage 0 = the ANSI code page), 0 on failure (result empty). Never raises. Bytes of a
  // kind 1 text that form no UTF-8 character are read in the code page.
  int ReadTextAsUTF8(TDynByteArray& bytes, uint32_t codePage);
};

// A stream over one block of memory (32-bit sizes, at most 536870910 bytes). Read and Write never
// raise: a growth that is impossible transfers nothing; SetSize beyond the limit raises EStreamError.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  void Dispose() override;
  int64_t GetPosition() override { return mPosition; }
  void SetPosition(int64_t position) override;
  int64_t GetSize() override { return mSize; }
  void SetSize(int64_t size) override;
  void Clear() override;
  int64_t CopyFrom(TStream* source, int64_t count) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // The content (Size bytes) and the capacity.
  const uint8_t* Memory() const { return mData.data(); }
  uint8_t* Memory() { return mData.data(); }
  int32_t Capacity() const { return static_cast<int32_t>(mData.size()); }
  // A shared copy of the content.
  TDynByteArray ToBytes() const;

 protected:
  ~TMemoryStream() override = default;
  // Grows capacity and size to at least n; false when that is impossible.
  bool Grow(int64_t n);

 private:
  std::vector<uint8_t> mData;  // its size is the capacity
  int32_t mSize = 0;
  int32_t mPosition = 0;
};

// A stream over an 8-bit string: the content is the first Size bytes of the text.
class TStringStream : public TStream {
 public:
  TStringStream() = default;
  explicit TStringStream(std::string text);
  void Dispose() override;
  int64_t GetPosition() override { return mPosition; }
  void SetPosition(int64_t position) override;
  int64_t GetSize() override { return mSize; }
  void SetSize(int64_t size) override;
  void Clear() override;
  int64_t CopyFrom(TStream* source, int64_t count) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // The content as a string of Size bytes.
  std::string DataString() const { return mText.substr(0, static_cast<size_t>(mSize)); }

 protected:
  ~TStringStream() override = default;
  bool Grow(int64_t n);

 private:
  std::string mText;  // its length is the capacity
  int32_t mSize = 0;
  int32_t mPosition = 0;
};

// The bytes a buffer of bufferSize holds from offset on, limited to count; 0 when the offset lies
// outside or count is not positive. Every Read and Write checks its span with it.
int32_t TransferableBytes(size_t bufferSize, int32_t offset, int32_t count);

// Open streams by name; the caller holds the one reference of the result (nil when it cannot be
// opened). Names beginning with "RES:" open data compiled into the program.
using TReadFileHook = TStream* (*)(const std::u16string& name);
using TWriteFileHook = TStream* (*)(const std::u16string& name, bool createNew);
extern TReadFileHook ReadFile;
extern TWriteFileHook WriteFile;
// What the hooks hold until the file-stream unit fills them: an assertion naming the hook.
TStream* ReadFileNotLinked(const std::u16string& name);
TStream* WriteFileNotLinked(const std::u16string& name, bool createNew);

}  // namespace slm
