// Text savers: UTF-8 writers into a byte buffer that the INI document (and anything else that can
// write itself as text) writes through. TStreamTextSaver passes the buffer on to a stream,
// TBytesTextSaver keeps everything in memory, TValueTextSaver produces the escaped one-value form
// (backslashes doubled, line breaks as "\n").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"

namespace slm {

class TStream;
class TTextSaver;
class TIniList;

// Something that can write itself as text.
class TTextWriter : public TRefObject {
 public:
  void Dispose() override;
  virtual void WriteTo(TTextSaver* saver) = 0;

 protected:
  ~TTextWriter() override = default;
};

// The two operations of a line-oriented writer.
class ILineWriter {
 public:
  virtual void WriteLine(const std::u16string& text) = 0;
  virtual void NewLine() = 0;

 protected:
  ~ILineWriter() = default;
};

class TTextSaver : public TRefObject, public ILineWriter {
 public:
  // Close, then the inherited Dispose.
  void Dispose() override;
  // Makes room in the buffer.
  virtual void Flush() = 0;
  // Finishes writing.
  virtual void Close();
  // Drops what is buffered without writing it (after a failed write).
  virtual void Discard();
  // Lets the writer write itself (at indent 0).
  virtual void WriteObject(TTextWriter* writer);
  // EF BB BF.
  virtual void WriteBOM();
  // n spaces; nothing for n <= 0.
  virtual void WriteIndent(int32_t n);
  // UTF-8 of a WideString range (start 1-based); a surrogate pair is one four-byte character.
  virtual void WriteText(const std::u16string& text, int32_t start = 1, int32_t count = kToEnd);
  void WriteLine(const std::u16string& text) override;
  // CR LF.
  void NewLine() override;
  // Raw bytes [start, start+count) of a buffer.
  virtual void WriteBytes(const uint8_t* bytes, int32_t start, int32_t count);

  // The stored bytes of a byte string, through WriteBytes.
  void WriteByteString(const TByteString& text) { WriteBytes(text.Data(), 0, text.Length()); }

  int32_t Used() const { return mUsed; }
  int32_t Capacity() const { return static_cast<int32_t>(mBuffer.size()); }

 protected:
  ~TTextSaver() override = default;
  std::vector<uint8_t> mBuffer;  // its size is the capacity
  int32_t mUsed = 0;

  // Room for n more bytes (n no larger than a flushed buffer holds).
  void Ensure(int32_t n) {
    if (Capacity() - mUsed < n) Flush();
  }
  void Put(uint8_t b) {
    Ensure(1);
    mBuffer[static_cast<size_t>(mUsed++)] = b;
  }
  // UTF-8 of a WideString range; optionally every backslash twice.
  void PutChars(const std::u16string& text, int32_t start, int32_t count, bool doubleBackslash);
};

// Writes through a 32768-byte buffer into a stream.
class TStreamTextSaver : public TTextSaver {
 public:
  // Owns (and frees on Close) the stream only when it is given and owning was asked.
  TStreamTextSaver(TStream* stream, bool owns);
  // Writes the filled part to the stream; a short write raises EStreamWriteError.
  void Flush() override;
  // Flushes, then frees the stream when owned and forgets it (also when the flush fails).
  void Close() override;
  // Forgets the stream (freed when owned) and the buffered bytes.
  void Discard() override;

  TStream* Stream() const { return mStream; }

 protected:
  ~TStreamTextSaver() override = default;

 private:
  TStream* mStream;
  bool mOwns;
};

// Writes into memory: the buffer starts at 4096 bytes and doubles.
class TBytesTextSaver : public TTextSaver {
 public:
  TBytesTextSaver() = default;
  void Flush() override;
  // Cuts the buffer to the bytes written; Used and Capacity go back to 0 and the result is kept.
  void Close() override;
  // The children of a list at indent 0; false when an exception occurs.
  bool WriteChildren(TIniList* list);
  // After Close: the bytes written (handed over; a second call gives an empty byte string).
  TByteString TakeResult();

 protected:
  ~TBytesTextSaver() override = default;

 private:
  std::vector<uint8_t> mResult;
};

// The escaped one-value form: every backslash written twice, line breaks as the bytes "\" "n".
class TValueTextSaver : public TBytesTextSaver {
 public:
  TValueTextSaver() = default;
  void WriteText(const std::u16string& text, int32_t start = 1, int32_t count = kToEnd) override;
  void NewLine() override;
  void WriteBytes(const uint8_t* bytes, int32_t start, int32_t count) override;

 protected:
  ~TValueTextSaver() override = default;
};

}  // namespace slm
