/*
 * Encodes UTF-16 text as UTF-8 into a byte buffer and passes the bytes to a stream or keeps them
 * in memory. Writing methods ask for room first; when it is lacking, the virtual Flush either
 * empties the buffer into the stream or enlarges it, and writing goes on at mUsed. Close ends the
 * output: for the in-memory savers it must run before TakeResult, which reads only what Close has
 * set aside.
 */
#include "foundation/documents/kvIniInterfaces.h"

#include <algorithm>
#include <cstring>

#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr int32_t kStreamBufferSize = 32768;
constexpr int32_t kFirstBytesBuffer = 4096;
constexpr int32_t kMaxBytesBuffer = 0x7FFFFFF0;

// Indentation is copied from this run.
constexpr char kSpaces[] = "                                                                ";
// Leaves out the terminating zero, which would otherwise end up inside a long indent.
constexpr int32_t kSpaceRun = sizeof(kSpaces) - 1;

}  // namespace

// --- TTextWriter ------------------------------------------------------------------------------

void TTextWriter::Dispose() { TRefObject::Dispose(); }

// --- TTextSaver -------------------------------------------------------------------------------

void TTextSaver::Dispose() {
  // Called here and not in the destructor, because a virtual call reaches the derived class's
  // Close only while the object is whole.
  Close();
  TRefObject::Dispose();
}

void TTextSaver::Close() {}

void TTextSaver::Discard() { mUsed = 0; }

void TTextSaver::WriteObject(TTextWriter* writer) {
  if (writer != nullptr) writer->WriteTo(this);
}

void TTextSaver::WriteBOM() {
  static constexpr uint8_t kBOM[3] = {0xEF, 0xBB, 0xBF};
  WriteBytes(kBOM, 0, 3);
}

void TTextSaver::WriteIndent(int32_t n) {
  while (n > 0) {
    const int32_t piece = std::min(n, kSpaceRun);
    WriteBytes(reinterpret_cast<const uint8_t*>(kSpaces), 0, piece);
    n -= piece;
  }
}

void TTextSaver::PutChars(const std::u16string& text, int32_t start, int32_t count, bool doubleBackslash) {
  int32_t i = start - 1;
  // From here on i is zero-based. The loop indexes text without a check, so it relies on the range
  // being clipped to the text.
  ClipByteRange(static_cast<int32_t>(text.size()), i, count);
  const int32_t end = i + count;
  while (i < end) {
    const char32_t unit = text[static_cast<size_t>(i++)];
    // Four bytes cover the longest encoding. The pointer is taken only afterwards, because Flush
    // can reallocate the buffer.
    Ensure(4);
    uint8_t* p = mBuffer.data() + mUsed;
    if (unit < 0x80) {
      p[0] = static_cast<uint8_t>(unit);
      mUsed += 1;
      if (unit == '\\' && doubleBackslash) Put('\\');
    } else if (unit < 0x800) {
      p[0] = static_cast<uint8_t>(0xC0 | (unit >> 6));
      p[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
      mUsed += 2;
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i < end && text[static_cast<size_t>(i)] >= 0xDC00 &&
               text[static_cast<size_t>(i)] <= 0xDFFF) {
      // A surrogate pair is one character of four bytes.
      const char32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (text[static_cast<size_t>(i++)] - 0xDC00);
      // The pair D83D DE00 gives cp 0x1F600 and the bytes F0 9F 98 80.
      p[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
      p[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      p[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      p[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      mUsed += 4;
    } else {
      p[0] = static_cast<uint8_t>(0xE0 | (unit >> 12));
      p[1] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
      p[2] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
      mUsed += 3;
    }
  }
}

void TTextSaver::WriteText(const std::u16string& text, int32_t start, int32_t count) {
  PutChars(text, start, count, false);
}

void TTextSaver::WriteLine(const std::u16string& text) {
  WriteText(text);
  NewLine();
}

void TTextSaver::NewLine() {
  Ensure(2);
  mBuffer[static_cast<size_t>(mUsed)] = 13;
  mBuffer[static_cast<size_t>(mUsed + 1)] = 10;
  mUsed += 2;
}

void TTextSaver::WriteBytes(const uint8_t* bytes, int32_t start, int32_t count) {
  if (bytes == nullptr || count <= 0) return;
  if (start < 0) start = 0;
  const uint8_t* p = bytes + start;
  while (count > 0) {
    // With an empty 32768-byte stream buffer, 40000 bytes go in as 32768, a Flush, then 7232. A
    // full buffer is flushed only when more bytes follow.
    if (Capacity() - mUsed <= 0) Flush();
    const int32_t piece = std::min(count, Capacity() - mUsed);
    std::memcpy(mBuffer.data() + mUsed, p, static_cast<size_t>(piece));
    mUsed += piece;
    p += piece;
    count -= piece;
  }
}

// --- TStreamTextSaver -------------------------------------------------------------------------

TStreamTextSaver::TStreamTextSaver(TStream* stream, bool owns) : mStream(stream), mOwns(owns && stream != nullptr) {
  // Flush never grows this buffer, so it needs its full size before the first write.
  mBuffer.resize(kStreamBufferSize);
}

void TStreamTextSaver::Flush() {
  if (mUsed > 0 && mStream != nullptr) {
    const int32_t written = mStream->Write(std::span<const uint8_t>(mBuffer.data(), static_cast<size_t>(mUsed)), 0, mUsed);
    // A short write would silently lose the rest of the text.
    if (written != mUsed) throw EStreamWriteError();
  }
  mUsed = 0;
}

void TStreamTextSaver::Close() {
  if (mStream == nullptr) {
    mUsed = 0;
    return;
  }
  try {
    Flush();
  } catch (...) {
    Discard();
    throw;
  }
  Discard();
}

void TStreamTextSaver::Discard() {
  // The fields are cleared before Free, so the saver no longer refers to the stream while it is
  // being freed.
  TStream* stream = mStream;
  const bool owns = mOwns;
  mStream = nullptr;
  mOwns = false;
  mUsed = 0;
  if (owns) stream->Free();
}

// --- TBytesTextSaver --------------------------------------------------------------------------

void TBytesTextSaver::Flush() {
  const int32_t capacity = Capacity();
  if (capacity == 0) {
    mBuffer.resize(kFirstBytesBuffer);
    return;
  }
  if (capacity >= kMaxBytesBuffer) throw EStreamWriteError();
  // Doubled in 64 bits, because 0x40000000 times two no longer fits int32_t; the cap then gives
  // 0x7FFFFFF0.
  const int64_t grown = std::min<int64_t>(int64_t{capacity} * 2, kMaxBytesBuffer);
  mBuffer.resize(static_cast<size_t>(grown));
}

void TBytesTextSaver::Close() {
  if (mBuffer.empty()) return;  // nothing written since the last Close: its result stands
  mBuffer.resize(static_cast<size_t>(mUsed));
  mResult = std::move(mBuffer);
  // A moved-from vector has no guaranteed content, while the test above and Flush both rely on an
  // empty buffer.
  mBuffer = std::vector<uint8_t>();
  mUsed = 0;
}

bool TBytesTextSaver::WriteChildren(TIniList* list) {
  try {
    if (list != nullptr) list->WriteChildren(this, 0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TByteString TBytesTextSaver::TakeResult() {
  TByteString result;
  result.Bytes = MakeDynByteArray(std::move(mResult));
  mResult = std::vector<uint8_t>();
  return result;
}

// --- TValueTextSaver --------------------------------------------------------------------------

void TValueTextSaver::WriteText(const std::u16string& text, int32_t start, int32_t count) {
  // PutChars doubles the backslashes and stores the bytes itself, bypassing WriteBytes, so they
  // are not doubled a second time.
  PutChars(text, start, count, true);
}

void TValueTextSaver::NewLine() {
  // Both bytes are stored directly, since WriteBytes would double this backslash.
  Ensure(2);
  mBuffer[static_cast<size_t>(mUsed)] = '\\';
  mBuffer[static_cast<size_t>(mUsed + 1)] = 'n';
  mUsed += 2;
}

void TValueTextSaver::WriteBytes(const uint8_t* bytes, int32_t start, int32_t count) {
  if (bytes == nullptr || count <= 0) return;
  if (start < 0) start = 0;
  const uint8_t* p = bytes + start;
  const uint8_t* end = p + count;
  while (p < end) {
    // Runs without a backslash go through in one piece.
    const auto* slash = static_cast<const uint8_t*>(std::memchr(p, '\\', static_cast<size_t>(end - p)));
    const uint8_t* runEnd = slash != nullptr ? slash + 1 : end;
    // The run ends with its first backslash and Put adds the second. The qualified call matters: a
    // virtual one would come back to this method without end.
    TBytesTextSaver::WriteBytes(p, 0, static_cast<int32_t>(runEnd - p));
    if (slash != nullptr) Put('\\');
    p = runEnd;
  }
}

}  // namespace slm
