/*
 * Builds typed values, strings, whole-stream copies and text loading on the Read and Write a
 * descendant supplies, and implements two descendants that keep their content in memory. The typed
 * calls demand the full number of bytes and raise otherwise, while the plain block calls return
 * how much went through. Values are put together byte by byte in little-endian order, except in
 * the calls ending in BE, so the host's byte order does not matter. Both memory streams run on the
 * same block helpers and differ only in the container, a byte vector or a string. A GetSize of -1
 * marks a source whose length is unknown.
 */
#include "foundation/streams/kvStream.h"

#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/WinTypes.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

constexpr int32_t kCopyBufferSize = 32768;
constexpr int32_t kStringBufferSize = 1024;
constexpr int32_t kAnsiReadStep = 2048;
// Far enough below INT32_MAX that sizes and positions of the memory streams fit their 32-bit
// fields.
constexpr int64_t kMaxMemorySize = 536870910;

// Capacity after growing from cap until it holds n bytes: small blocks grow in steps, large ones double.
int64_t GrownCapacity(int64_t cap, int64_t n) {
  // From 0 to hold 40 bytes it goes 16, 32, 48; to hold 300 it goes on by 112, 176, 240 to 304.
  // The additive steps come first, so a capacity of 0 never reaches the doubling, which would not
  // move it.
  while (cap < n) {
    if (cap < 33) cap += 16;
    else if (cap < 257) cap += 64;
    else cap *= 2;
  }
  return cap;
}


// Bytes of UTF-8 text that form no character (a stray byte an older editor wrote in the ANSI code
// page) are read in the code page, so the character survives and the text is UTF-8 throughout.
std::vector<uint8_t> RepairedUTF8(std::vector<uint8_t> data, uint32_t codePage) {
  if (IsDecodableUTF8(data.data(), data.size())) return data;
  const size_t n = data.size();
  // The length of the valid character that starts at i, or 0. The lead byte only suggests a
  // length; the decoder then checks the whole sequence, so a lead byte without its followers
  // counts as stray.
  auto sequenceAt = [&](size_t i) -> size_t {
    const uint8_t b = data[i];
    const size_t len = b < 0x80 ? 1 : b >= 0xC0 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF7 ? 4 : 0;
    return len > 0 && i + len <= n && IsDecodableUTF8(data.data() + i, len) ? len : 0;
  };
  std::vector<uint8_t> out;
  out.reserve(n + 16);
  for (size_t i = 0; i < n;) {
    if (const size_t len = sequenceAt(i)) {
      out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(i), data.begin() + static_cast<ptrdiff_t>(i + len));
      i += len;
      continue;
    }
    // Neighbouring stray bytes are converted in one call, so that a code-page character made of
    // two such bytes is not torn apart. A lone E9 between plain letters becomes C3 A9 when the
    // code page is 1252.
    size_t end = i + 1;
    while (end < n && sequenceAt(end) == 0) ++end;
    const int count = static_cast<int>(end - i);
    const std::string text = WideToUTF8(CodePageToWide(data.data() + i, count - 1, 0, count, static_cast<int>(codePage)));
    out.insert(out.end(), text.begin(), text.end());
    i = end;
  }
  return out;
}

// Clips a 1-based range to a text of len elements: the 0-based start and the count.
void ClipRange(size_t len, int32_t start, int32_t count, int32_t& first, int32_t& n) {
  // The length is capped before it is narrowed, so that a huge text cannot turn into a negative
  // count.
  int32_t l = static_cast<int32_t>(std::min<size_t>(len, INT32_MAX));
  ClipWideRange(l, start, count, first, n);
}

}  // namespace

TStream* ReadFileNotLinked(const std::u16string&) {
  SLM_FAIL("ReadFile hook is not set: link the file-stream unit kxFileStream");
}

TStream* WriteFileNotLinked(const std::u16string&, bool) {
  SLM_FAIL("WriteFile hook is not set: link the file-stream unit kxFileStream");
}

// Filled with the file-stream unit at constant initialisation: no start-up order to get wrong.
TReadFileHook ReadFile = OpenReadStream;
TWriteFileHook WriteFile = CreateFileStream;

// --- TStream ----------------------------------------------------------------------------------

int64_t TStream::GetRemaining() { return GetSize() - GetPosition(); }

// Takes the source from its beginning, wherever it stands, and puts its position back afterwards,
// also after an error. The source must be another stream, because this one is emptied first.
void TStream::LoadFromStream(TStream* source) {
  Clear();
  int64_t saved = source->GetPosition();
  auto restore = [&] {
    source->SetPosition(saved);
    SetPosition(0);
  };
  try {
    source->SetPosition(0);
    int64_t size = source->GetSize();
    // Without a known length nothing can be reserved or checked, so the copy runs until the source
    // gives no more.
    if (size == -1) {
      CopyFrom(source, kCopyAll);
    } else {
      // Sized in advance, then overwritten from position 0, where Clear left the stream.
      SetSize(size);
      if (CopyFrom(source, size) < size) throw EStreamError();
    }
  } catch (...) {
    try {
      restore();
    } catch (...) {
      // the first error is the one to report
    }
    throw;
  }
  // Outside the try block: after a successful copy, a failure to reposition does reach the caller.
  restore();
}

void TStream::Clear() {
  SetPosition(0);
  SetSize(0);
}

// Moves at most one buffer per round: 70000 bytes go as 32768, 32768 and 4464. A source that ends
// early is no error here; the caller has to compare the returned total with what it asked for.
int64_t TStream::CopyFrom(TStream* source, int64_t count) {
  uint8_t buffer[kCopyBufferSize];
  std::span<uint8_t> span(buffer, sizeof buffer);
  int64_t total = 0;
  while (count > 0) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, kCopyBufferSize));
    int32_t got = source->Read(span, 0, n);
    if (got <= 0) break;
    int32_t written = Write(span, 0, got);
    total += std::max(written, 0);
    count -= got;
    // The source has already moved past these bytes, so a short write would lose some of them
    // silently.
    if (written < got) throw EStreamWriteError();
  }
  return total;
}

int32_t TStream::ReadBuf(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  return Read(std::span<uint8_t>(static_cast<uint8_t*>(buffer), static_cast<size_t>(count)), 0, count);
}

int32_t TStream::WriteBuf(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  return Write(std::span<const uint8_t>(static_cast<const uint8_t*>(buffer), static_cast<size_t>(count)), 0,
               count);
}

namespace {
template <size_t N>
void ReadExact(TStream& stream, uint8_t (&bytes)[N]) {
  // The bytes that did arrive are consumed: after the exception the position is not put back.
  if (stream.ReadBuf(bytes, N) != static_cast<int32_t>(N)) throw EStreamReadError();
}
template <size_t N>
void WriteExact(TStream& stream, const uint8_t (&bytes)[N]) {
  if (stream.WriteBuf(bytes, N) != static_cast<int32_t>(N)) throw EStreamWriteError();
}
uint32_t LE32(const uint8_t* b) {
  return b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
void PutLE32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

uint8_t TStream::ReadByte() {
  uint8_t b[1];
  ReadExact(*this, b);
  return b[0];
}

uint16_t TStream::ReadWord() {
  uint8_t b[2];
  ReadExact(*this, b);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint16_t TStream::ReadWordBE() {
  uint8_t b[2];
  ReadExact(*this, b);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t TStream::ReadCardinal() {
  uint8_t b[4];
  ReadExact(*this, b);
  return LE32(b);
}

int32_t TStream::ReadInteger() { return static_cast<int32_t>(ReadCardinal()); }

// The bytes 01 02 03 04 give 0x01020304 here and 0x04030201 from ReadInteger.
int32_t TStream::ReadIntegerBE() {
  uint8_t b[4];
  ReadExact(*this, b);
  return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
}

int64_t TStream::ReadInt64() {
  uint8_t b[8];
  ReadExact(*this, b);
  // The low half comes first and is unsigned, so its top bit cannot spread into the high half.
  return static_cast<int64_t>(LE32(b) | (uint64_t(LE32(b + 4)) << 32));
}

float TStream::ReadSingle() {
  uint32_t bits = ReadCardinal();
  float f;
  // Copies the bit pattern; a cast would convert the number instead.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The first three fields are little-endian numbers and the last eight bytes are taken as they
// stand. WriteGUID uses the same order, and both must change together.
TGUID TStream::ReadGUID() {
  uint8_t b[16];
  ReadExact(*this, b);
  TGUID g;
  g.D1 = LE32(b);
  g.D2 = static_cast<uint16_t>(b[4] | (b[5] << 8));
  g.D3 = static_cast<uint16_t>(b[6] | (b[7] << 8));
  std::memcpy(g.D4, b + 8, 8);
  return g;
}

void TStream::WriteByte(uint8_t value) {
  const uint8_t b[1] = {value};
  WriteExact(*this, b);
}

void TStream::WriteWord(uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  WriteExact(*this, b);
}

void TStream::WriteCardinal(uint32_t value) {
  uint8_t b[4];
  PutLE32(b, value);
  WriteExact(*this, b);
}

void TStream::WriteInteger(int32_t value) { WriteCardinal(static_cast<uint32_t>(value)); }

void TStream::WriteInt64(int64_t value) {
  uint8_t b[8];
  PutLE32(b, static_cast<uint32_t>(value));
  PutLE32(b + 4, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
  WriteExact(*this, b);
}

void TStream::WriteSingle(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteCardinal(bits);
}

void TStream::WriteGUID(const TGUID& value) {
  uint8_t b[16];
  PutLE32(b, value.D1);
  b[4] = static_cast<uint8_t>(value.D2);
  b[5] = static_cast<uint8_t>(value.D2 >> 8);
  b[6] = static_cast<uint8_t>(value.D3);
  b[7] = static_cast<uint8_t>(value.D3 >> 8);
  std::memcpy(b + 8, value.D4, 8);
  WriteExact(*this, b);
}

// Neither a length nor a terminator is written, so a reader has to know the count from elsewhere.
void TStream::WriteAnsi(const std::string& text) {
  if (text.empty()) return;
  int32_t n = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  if (WriteBuf(text.data(), n) != n) throw EStreamWriteError();
}

// Goes out in pieces of the buffer's size: 2500 characters are written as 1024, 1024 and 452.
void TStream::WriteAnsiRange(const std::string& text, int32_t start, int32_t count) {
  int32_t first, n;
  ClipRange(text.size(), start, count, first, n);
  uint8_t buffer[kStringBufferSize];
  while (n > 0) {
    int32_t step = std::min(n, kStringBufferSize);
    std::memcpy(buffer, text.data() + first, static_cast<size_t>(step));
    if (WriteBuf(buffer, step) != step) throw EStreamWriteError();
    first += step;
    n -= step;
  }
}

void TStream::WriteWide(const std::u16string& text) { WriteWideRange(text, 1, kToEnd); }

void TStream::WriteWideRange(const std::u16string& text, int32_t start, int32_t count) {
  int32_t first, n;
  ClipRange(text.size(), start, count, first, n);
  uint8_t buffer[kStringBufferSize];
  // Two bytes per unit, so 512 units fill the buffer. Surrogate halves pass as separate units, and
  // a pair split between two rounds still comes out in order.
  constexpr int32_t kUnits = kStringBufferSize / 2;
  while (n > 0) {
    int32_t step = std::min(n, kUnits);
    for (int32_t i = 0; i < step; ++i) {
      char16_t u = text[static_cast<size_t>(first + i)];
      buffer[2 * i] = static_cast<uint8_t>(u);
      buffer[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
    if (WriteBuf(buffer, step * 2) != step * 2) throw EStreamWriteError();
    first += step;
    n -= step;
  }
}

// Overwrites characters the text already has and never lengthens it, so the caller must size it
// first. The result counts units, not bytes: 5 bytes received count as 2.
int32_t TStream::ReadWide(std::u16string& text, int32_t start, int32_t count) {
  int32_t first, n;
  ClipRange(text.size(), start, count, first, n);
  uint8_t buffer[kStringBufferSize];
  int32_t total = 0;
  while (n > 0) {
    int32_t stepBytes = std::min(n * 2, kStringBufferSize);
    int32_t got = ReadBuf(buffer, stepBytes);
    int32_t units = std::max(got, 0) / 2;
    for (int32_t i = 0; i < units; ++i)
      text[static_cast<size_t>(first + i)] = static_cast<char16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
    total += units;
    first += units;
    n -= units;
    // Fewer bytes than asked for are taken as the end of the stream.
    if (got < stepBytes) break;
  }
  return total;
}

int32_t TStream::ReadAnsi(std::string& text, int32_t start, int32_t count) {
  int32_t first, n;
  ClipRange(text.size(), start, count, first, n);
  int32_t total = 0;
  while (n > 0) {
    int32_t step = std::min(n, kAnsiReadStep);
    // Read straight into the string, which must already be long enough; ClipRange has limited n to
    // its length.
    int32_t got = ReadBuf(text.data() + first, step);
    if (got <= 0) break;
    total += got;
    first += got;
    n -= got;
    if (got < step) break;
  }
  return total;
}

// The result names the source form: 1 for marked UTF-8, 2 for marked little-endian UTF-16, 3 for
// the code page, 0 for failure. No exception gets out. Lengths are reckoned from the whole size,
// so the stream should stand at its start when this is called.
int TStream::ReadTextAsUTF8(TDynByteArray& bytes, uint32_t codePage) {
  bytes.reset();
  try {
    int64_t size = GetSize();
    // Also turns away streams of unknown length, which report -1.
    if (size < 0 || size > kMaxTextFileSize) return 0;
    int64_t start = GetPosition();
    uint8_t head[3] = {0, 0, 0};
    int32_t got = ReadBuf(head, 3);
    if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
      int32_t want = static_cast<int32_t>(std::max<int64_t>(size - 3, 0));
      std::vector<uint8_t> data(static_cast<size_t>(want));
      int32_t n = want > 0 ? ReadBuf(data.data(), want) : 0;
      // Cut to what really arrived. After a short read the result is 0, yet bytes holds the part
      // that was read.
      data.resize(static_cast<size_t>(std::max(n, 0)));
      bytes = MakeDynByteArray(RepairedUTF8(std::move(data), codePage));
      return n == want ? 1 : 0;
    }
    if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
      // Three bytes were read but the mark has two, so the third belongs to the text and is read
      // again.
      SetPosition(start + 2);
      // A 10-byte stream holds 4 units after its mark; an odd last byte is left out of the count.
      std::u16string text(static_cast<size_t>(std::max<int64_t>(size - 2, 0) / 2), u'\0');
      int32_t units = ReadWide(text, 1, static_cast<int32_t>(text.size()));
      if (units != static_cast<int32_t>(text.size())) return 0;
      std::string utf8 = WideToUTF8(text);
      bytes = MakeDynByteArray(utf8.data(), static_cast<int32_t>(utf8.size()));
      return 2;
    }
    // No known mark: the bytes tested above are text and must be read again with the rest.
    SetPosition(start);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    int32_t n = size > 0 ? ReadBuf(data.data(), static_cast<int32_t>(size)) : 0;
    n = std::max(n, 0);
    std::u16string text =
        CodePageToWide(data.data(), n - 1, 0, n, static_cast<int>(codePage));
    std::string utf8 = WideToUTF8(text);
    bytes = MakeDynByteArray(utf8.data(), static_cast<int32_t>(utf8.size()));
    return n == size ? 3 : 0;
  } catch (...) {
    bytes.reset();
    return 0;
  }
}

// --- one block of memory under TMemoryStream and TStringStream ------------------------------

namespace {

// Grows capacity and size to at least n; false when impossible (never raises).
template <class Block>
bool GrowBlock(Block& data, int32_t& size, int64_t n) {
  // In these helpers the container's length is the capacity, while size is the content's length.
  // They keep 0 <= position <= size <= capacity, which lets the copies below go without further
  // checks.
  if (n > kMaxMemorySize) return false;
  int64_t cap = static_cast<int64_t>(data.size());
  if (cap < n) {
    try {
      data.resize(static_cast<size_t>(GrownCapacity(cap, n)));
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
  }
  // The new size counts at once, before the caller has filled the bytes.
  if (size < n) size = static_cast<int32_t>(n);
  return true;
}

// A positive new size; bytes past the old size may hold data of an earlier, longer content.
template <class Block>
void ResizeBlock(Block& data, int32_t& size, int32_t& position, int64_t newSize) {
  if (newSize > kMaxMemorySize) throw EStreamError();
  if (newSize > size) {
    size_t keep = std::min(data.size(), static_cast<size_t>(size));
    data.resize(static_cast<size_t>(newSize));
    // Shrinking only lowers size and leaves the bytes in place. Going from 10 to 4 and then to 8
    // would otherwise bring old bytes 4 to 7 back.
    std::fill(data.begin() + static_cast<ptrdiff_t>(keep), data.end(), 0);
  }
  size = static_cast<int32_t>(newSize);
  if (position > size) position = size;
}

template <class Block>
int32_t ReadBlock(const Block& data, int32_t size, int32_t& position, std::span<uint8_t> buffer, int32_t offset,
                  int32_t count) {
  // The least of buffer room, count and content left; at the end this is 0 and the position stays.
  int32_t n = std::min(TransferableBytes(buffer.size(), offset, count), size - position);
  if (n <= 0) return 0;
  std::memcpy(buffer.data() + offset, data.data() + position, static_cast<size_t>(n));
  position += n;
  return n;
}

template <class Block>
int32_t WriteBlock(Block& data, int32_t& size, int32_t& position, std::span<const uint8_t> buffer, int32_t offset,
                   int32_t count) {
  int32_t n = TransferableBytes(buffer.size(), offset, count);
  if (n <= 0) return 0;
  int64_t end = int64_t(position) + n;
  // Grows only when the write passes the end; inside the content it overwrites and the size stays.
  // A block that cannot grow takes nothing, and callers see 0 instead of an exception.
  if (end > size && !GrowBlock(data, size, end)) return 0;
  std::memcpy(data.data() + position, buffer.data() + offset, static_cast<size_t>(n));
  position += n;
  if (size < position) size = position;
  return n;
}

}  // namespace

// --- TMemoryStream ----------------------------------------------------------------------------

void TMemoryStream::Dispose() {
  Clear();
  TStream::Dispose();
}

bool TMemoryStream::Grow(int64_t n) { return GrowBlock(mData, mSize, n); }

void TMemoryStream::SetPosition(int64_t position) {
  // A position past the end becomes the end, so a later write cannot leave a gap.
  mPosition = static_cast<int32_t>(std::clamp<int64_t>(position, 0, mSize));
}

void TMemoryStream::SetSize(int64_t size) {
  if (size <= 0) Clear();
  else ResizeBlock(mData, mSize, mPosition, size);
}

void TMemoryStream::Clear() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(mData);
  mSize = 0;
  mPosition = 0;
}

// Reads straight into the block and so saves the buffer of the general copy, which remains for
// sources of unknown length.
int64_t TMemoryStream::CopyFrom(TStream* source, int64_t count) {
  if (source->GetSize() == -1) return TStream::CopyFrom(source, count);
  // Cut to what the source has left before growing, so that a request to copy everything does not
  // ask for an impossible block.
  count = std::min(count, source->GetRemaining());
  if (count <= 0) return 0;
  if (!Grow(int64_t(mPosition) + count)) throw EStreamWriteError();
  int32_t n = static_cast<int32_t>(count);
  // The address is taken after Grow, which may have moved the block.
  int32_t got = source->Read(std::span<uint8_t>(mData.data() + mPosition, static_cast<size_t>(n)), 0, n);
  if (got < n) throw EStreamReadError();
  // Moved only after a complete read; a short one raises with the position where it was.
  mPosition += got;
  return got;
}

int32_t TMemoryStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return ReadBlock(mData, mSize, mPosition, buffer, offset, count);
}

int32_t TMemoryStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  return WriteBlock(mData, mSize, mPosition, buffer, offset, count);
}

TDynByteArray TMemoryStream::ToBytes() const { return MakeDynByteArray(mData.data(), mSize); }

// --- TStringStream ----------------------------------------------------------------------------

TStringStream::TStringStream(std::string text) : mText(std::move(text)) {
  // Longer text is cut to the limit, which keeps the size within int32_t.
  if (mText.size() > static_cast<size_t>(kMaxMemorySize)) mText.resize(static_cast<size_t>(kMaxMemorySize));
  mSize = static_cast<int32_t>(mText.size());
}

void TStringStream::Dispose() {
  Clear();
  TStream::Dispose();
}

bool TStringStream::Grow(int64_t n) { return GrowBlock(mText, mSize, n); }

void TStringStream::SetPosition(int64_t position) {
  mPosition = static_cast<int32_t>(std::clamp<int64_t>(position, 0, mSize));
}

void TStringStream::SetSize(int64_t size) {
  if (size <= 0) Clear();
  else ResizeBlock(mText, mSize, mPosition, size);
}

void TStringStream::Clear() {
  std::string().swap(mText);
  mSize = 0;
  mPosition = 0;
}

int64_t TStringStream::CopyFrom(TStream* source, int64_t count) {
  if (source->GetSize() == -1) return TStream::CopyFrom(source, count);
  count = std::min(count, source->GetRemaining());
  if (count <= 0) return 0;
  if (!Grow(int64_t(mPosition) + count)) throw EStreamWriteError();
  int32_t n = static_cast<int32_t>(count);
  // ReadAnsi counts from 1, hence the + 1. It fills only characters that exist, so Grow has to
  // come first.
  int32_t got = source->ReadAnsi(mText, mPosition + 1, n);
  if (got < n) throw EStreamReadError();
  mPosition += got;
  return got;
}

int32_t TStringStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return ReadBlock(mText, mSize, mPosition, buffer, offset, count);
}

int32_t TStringStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  return WriteBlock(mText, mSize, mPosition, buffer, offset, count);
}

// A bad offset or count transfers nothing instead of raising. With a buffer of 10, offset 6 and
// count 8 it gives 4.
int32_t TransferableBytes(size_t bufferSize, int32_t offset, int32_t count) {
  if (offset < 0 || count <= 0 || static_cast<size_t>(offset) >= bufferSize) return 0;
  size_t room = bufferSize - static_cast<size_t>(offset);
  return static_cast<int32_t>(std::min<size_t>(room, static_cast<size_t>(count)));
}

}  // namespace slm
