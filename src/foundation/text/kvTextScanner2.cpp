/*
 * Scans the text of a stream block by block and decodes ranges of it from ANSI, UTF-8 or UTF-16.
 * The factory picks a scanner by the byte order mark; Reset loads the first block, NextLine finds
 * the bytes of a line through SkipTo, and GetText decodes them. Positions and range counts are in
 * bytes, not characters. GetText uses the loaded block when the range lies inside it and otherwise
 * reads the stream separately, without moving the scan position. Stream failures while loading a
 * block or reading a range are kept as error text rather than thrown.
 */
#include "foundation/text/kvTextScanner2.h"

#include <algorithm>
#include <exception>

#include "platform/base/PlatformSystem.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kvUnicodeConverter.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

constexpr int32_t kReadChunk = 65536;  // range reads grow by this much, so a bad count costs nothing

const TCharSet kLineBreaks = TCharSet::Of("\r\n");

}  // namespace

// --- TTextScanner ----------------------------------------------------------------------------

TTextScanner::TTextScanner(TStream* stream, bool ownsStream, int64_t textStart)
    : mStream(stream), mOwnsStream(ownsStream), mTextStart(textStart) {}

// A stream that is not owned is only forgotten here; its owner still has to free it.
void TTextScanner::Dispose() {
  if (mOwnsStream) FreeAndNil(mStream);
  mStream = nullptr;
  TRefObject::Dispose();
}

// Goes through UTF-16, so whatever GetText left in wide is converted even when it failed; the
// result alone tells success.
bool TTextScanner::GetTextUTF8(int64_t count, std::string& text, int64_t pos) {
  std::u16string wide;
  bool ok = GetText(count, wide, pos);
  text = WideToUTF8(wide);
  return ok;
}

// Puts the class name in front, so the message shows which kind of scanner failed.
void TTextScanner::SetError(const char* reason) {
  SetErrorText(UTF8ToWide(ClassName() + ".GetText: " + reason));
}

void TTextScanner::SetErrorText(const std::u16string& text) {
  mError = true;
  mErrorText = text;
}

// --- TBufferedScanner ------------------------------------------------------------------------

TBufferedScanner::TBufferedScanner(TStream* stream, bool ownsStream, int64_t textStart, int32_t charSize)
    : TTextScanner(stream, ownsStream, textStart), mBlock(kBlockSize), mBlockPos(textStart), mCharSize(charSize) {}

// Seeks on its own before reading, so other code, such as ReadRange, may leave the stream at any
// position. mBlockPos takes the position the stream reports, which can differ from the one asked
// for; Advance relies on that to notice a failed move. A block without bytes sets mEnd.
void TBufferedScanner::LoadBlock(int64_t position) {
  if (position < mTextStart) position = mTextStart;
  int32_t n = 0;
  try {
    mStream->SetPosition(position);
    position = mStream->GetPosition();
    // Streams may hand out less than asked before their end; the block is filled as far as it goes.
    while (n < kBlockSize) {
      const int32_t got = mStream->Read(mBlock, n, kBlockSize - n);
      if (got <= 0) break;
      n += std::min(got, kBlockSize - n);
    }
  } catch (const std::exception& e) {
    // A stream that fails ends the text with an error rather than an exception.
    SetErrorText(platform::SystemTextToWide(e.what()));
    // Bytes read before the failure are dropped as well, so the block counts as empty and scanning
    // stops.
    n = 0;
  }
  mBlockPos = position;
  mValid = std::clamp(n, 0, kBlockSize);
  mOffset = 0;
  mEnd = mValid == 0;
}

// A character needs mCharSize whole bytes. When the block holds fewer, it is reloaded from the
// current position, which makes a unit cut by the block's end whole. If UTF-16 text ends in a
// single odd byte, the reload finds one byte, 0 + 2 exceeds 1, and the end is reached.
bool TBufferedScanner::EnsureChar() {
  if (mOffset + mCharSize <= mValid) return true;
  if (!mEnd) LoadBlock(GetPosition());
  if (mOffset + mCharSize <= mValid) return true;
  mEnd = true;
  return false;
}

int64_t TBufferedScanner::GetPosition() { return mBlockPos + mOffset; }

void TBufferedScanner::SetPosition(int64_t position) {
  if (position < mTextStart) position = mTextStart;
  // The position just behind the block is not inside it: it needs a load, which either brings the
  // next bytes or sets mEnd.
  if (position >= mBlockPos && position < mBlockPos + mValid) {
    mOffset = static_cast<int32_t>(position - mBlockPos);
    mEnd = false;
  } else {
    LoadBlock(position);
  }
}

// Errors are cleared before the load, because LoadBlock may set a new one. False means there is no
// first character, either because the text is empty or because the stream failed; the error flag
// tells which.
bool TBufferedScanner::Reset() {
  mError = false;
  mErrorText.clear();
  mEnd = false;
  LoadBlock(mTextStart);
  return EnsureChar();
}

// Returns 0 at the end, the same value as a real zero character in the text.
char16_t TBufferedScanner::CurrentChar() { return EnsureChar() ? UnitAt(mOffset) : 0; }

// n counts characters: from position 10, n = 3 leads to 16 in UTF-16 and to 13 in ANSI. Moving
// exactly to the end of the stream is allowed, moving past it is refused. On false the position is
// the old one.
bool TBufferedScanner::Advance(int32_t n) {
  if (n < 0) return false;
  const int64_t old = GetPosition();
  const int64_t target = old + static_cast<int64_t>(n) * mCharSize;
  if (target < mBlockPos + mValid) {  // inside the loaded block, so inside the stream
    mOffset = static_cast<int32_t>(target - mBlockPos);
    mEnd = false;
    return true;
  }
  try {
    int64_t size = mStream->GetSize();
    // A negative size skips this check; the comparison after SetPosition then decides whether the
    // target was reached.
    if (size >= 0 && target > size) return false;
  } catch (const std::exception&) {
    return false;
  }
  SetPosition(target);
  if (GetPosition() == target) return true;
  SetPosition(old);
  return false;
}

// True only when exactly count bytes arrived. When the stream ends early, out keeps the bytes that
// were read, which TUTF8Scanner::GetTextUTF8 passes on.
bool TBufferedScanner::ReadRange(int64_t pos, int64_t count, std::vector<uint8_t>& out) {
  out.clear();
  try {
    mStream->SetPosition(pos);
    if (mStream->GetPosition() != pos) return false;
    while (static_cast<int64_t>(out.size()) < count) {
      const int32_t want = static_cast<int32_t>(std::min<int64_t>(count - static_cast<int64_t>(out.size()), kReadChunk));
      const size_t at = out.size();
      out.resize(at + static_cast<size_t>(want));
      const int32_t got = mStream->Read(out, static_cast<int32_t>(at), want);
      // Cuts the chunk back to what was really read, so the size of out is the number of bytes so
      // far and the next read continues there.
      out.resize(at + static_cast<size_t>(std::clamp(got, 0, want)));
      if (got <= 0) break;
    }
  } catch (const std::exception& e) {
    SetErrorText(platform::SystemTextToWide(e.what()));
    return false;
  }
  return static_cast<int64_t>(out.size()) == count;
}

bool TBufferedScanner::GetText(int64_t count, std::u16string& text, int64_t pos) {
  text.clear();
  if (count < 0) count = 0;
  // Comparing count with the bytes left, rather than adding it to pos, keeps a huge count from
  // overflowing. DecodeText takes the last valid index, hence mValid - 1.
  if (pos >= mBlockPos && count <= mBlockPos + mValid - pos)
    return DecodeText(mBlock.data(), mValid - 1, text, count, pos - mBlockPos);
  std::vector<uint8_t> bytes;
  if (!ReadRange(pos, count, bytes)) {
    // An error text set by ReadRange says more than this general one, so it is kept.
    if (!mError) SetError("Not Enought Data for Text Conversion");
    return false;
  }
  return DecodeText(bytes.data(), count - 1, text, count, 0);
}

// --- TAnsiScanner ----------------------------------------------------------------------------

TAnsiScanner::TAnsiScanner(TStream* stream, bool ownsStream, int64_t textStart)
    : TBufferedScanner(stream, ownsStream, textStart, 1) {}

// Stops on the matching character without consuming it. Bytes from 128 up never match, which also
// lets TUTF8Scanner inherit this scan: every byte of a multi-byte UTF-8 sequence is in that range,
// so a search cannot stop inside one.
bool TAnsiScanner::SkipTo(const TCharSet& set) {
  while (EnsureChar()) {
    const uint8_t* b = mBlock.data();
    for (int32_t i = mOffset; i < mValid; ++i) {
      if (b[i] < 128 && set.Contains(b[i])) {
        mOffset = i;
        return true;
      }
    }
    mOffset = mValid;
  }
  return false;
}

// Bytes from 128 up end the run, whatever the set holds. False means the text ended before another
// character turned up.
bool TAnsiScanner::SkipWhile(const TCharSet& set) {
  while (EnsureChar()) {
    const uint8_t* b = mBlock.data();
    for (int32_t i = mOffset; i < mValid; ++i) {
      if (b[i] >= 128 || !set.Contains(b[i])) {
        mOffset = i;
        return true;
      }
    }
    mOffset = mValid;
  }
  return false;
}

bool TAnsiScanner::DecodeText(const uint8_t* data, int64_t high, std::u16string& text, int64_t count,
                              int64_t offset) {
  text.clear();
  // A range reaching past the data is shortened: with high 9 and offset 6, at most 4 bytes are
  // decoded.
  if (count > high + 1 - offset) count = high + 1 - offset;
  if (count <= 0) return true;
  // Bytes the code page does not define come back as U+FFFD, so only an unknown code page fails
  // here, and a shorter range could not do better.
  int64_t done = 0;
  while (done < count) {
    // The conversion counts in 32 bits, so a longer range goes through in several parts.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - done, INT32_MAX / 4));
    std::u16string part = CodePageToWide(data + offset + done, n - 1, 0, n, CP_ACP);
    if (part.empty()) {
      text.clear();
      SetError("Invalid Input Data Char");
      return false;
    }
    text += part;
    done += n;
  }
  return true;
}

// --- TUTF8Scanner ----------------------------------------------------------------------------

TUTF8Scanner::TUTF8Scanner(TStream* stream, bool ownsStream, int64_t textStart)
    : TAnsiScanner(stream, ownsStream, textStart) {}

bool TUTF8Scanner::DecodeText(const uint8_t* data, int64_t high, std::u16string& text, int64_t count,
                              int64_t offset) {
  text.clear();
  if (count > high + 1 - offset) count = high + 1 - offset;
  if (count <= 0) return true;
  switch (LenientUTF8ToWide(data + offset, count, text)) {
    case TUTF8DecodeResult::Ok:
      return true;
    case TUTF8DecodeResult::NotEnoughData:
      SetError("Not Enought Data for Text Conversion");
      return false;
    case TUTF8DecodeResult::InvalidLead:
      SetError("Invalid Input Data Char");
      return false;
  }
  return false;
}

// The bytes are already UTF-8 and are copied as they stand, without decoding or checking them.
// When the stream ends early, text holds the part that was read and the result is false.
bool TUTF8Scanner::GetTextUTF8(int64_t count, std::string& text, int64_t pos) {
  text.clear();
  if (count < 0) count = 0;
  if (pos >= mBlockPos && count <= mBlockPos + mValid - pos) {
    text.assign(reinterpret_cast<const char*>(mBlock.data() + (pos - mBlockPos)), static_cast<size_t>(count));
    return true;
  }
  std::vector<uint8_t> bytes;
  bool all = ReadRange(pos, count, bytes);
  text.assign(bytes.begin(), bytes.end());
  return all;
}

// --- TUTF16Scanner ---------------------------------------------------------------------------

TUTF16Scanner::TUTF16Scanner(TStream* stream, bool ownsStream, int64_t textStart, bool bigEndian)
    : TBufferedScanner(stream, ownsStream, textStart, 2), mBigEndian(bigEndian) {}

// Needs two bytes at offset, which EnsureChar or the loop bounds of the callers guarantee.
char16_t TUTF16Scanner::UnitAt(int32_t offset) const {
  const uint8_t* b = mBlock.data() + offset;
  return mBigEndian ? static_cast<char16_t>((b[0] << 8) | b[1]) : static_cast<char16_t>(b[0] | (b[1] << 8));
}

bool TUTF16Scanner::SkipTo(const TCharSet& set) {
  while (EnsureChar()) {
    int32_t i = mOffset;
    for (; i + 1 < mValid; i += 2) {
      char16_t u = UnitAt(i);
      if (u < 128 && set.Contains(u)) {
        mOffset = i;
        return true;
      }
    }
    mOffset = i;  // a unit cut by the block's end is read again from the next block
  }
  return false;
}

bool TUTF16Scanner::SkipWhile(const TCharSet& set) {
  while (EnsureChar()) {
    int32_t i = mOffset;
    for (; i + 1 < mValid; i += 2) {
      char16_t u = UnitAt(i);
      if (u >= 128 || !set.Contains(u)) {
        mOffset = i;
        return true;
      }
    }
    mOffset = i;
  }
  return false;
}

bool TUTF16Scanner::DecodeText(const uint8_t* data, int64_t high, std::u16string& text, int64_t count,
                               int64_t offset) {
  text.clear();
  if (count > high + 1 - offset) count = high + 1 - offset;
  if (count <= 0) return true;
  // Half a unit cannot be decoded, so an odd count fails. The check follows the shortening above,
  // which can itself make the count odd.
  if (count % 2 != 0) {
    SetError("Invalid Text Conversion Len");
    return false;
  }
  text.resize(static_cast<size_t>(count / 2));
  const uint8_t* b = data + offset;
  for (size_t k = 0; k < text.size(); ++k, b += 2)
    text[k] = mBigEndian ? static_cast<char16_t>((b[0] << 8) | b[1]) : static_cast<char16_t>(b[0] | (b[1] << 8));
  return true;
}

// --- factory and line loading ----------------------------------------------------------------

TTextScanner* DefaultCreateTextScanner(TStream* stream, bool ownsStream) {
  // Without a mark the text is taken as ANSI, even if its bytes would be valid UTF-8. The start
  // passed on, 3 or 2, keeps the mark out of the text, since positions below it are raised to it.
  // On failure the stream is not freed here; NewTextScanner does that.
  if (stream == nullptr) return nullptr;
  uint8_t mark[3] = {};
  int32_t n = 0;
  try {
    stream->SetPosition(0);
    // A stream may return fewer bytes than asked, and a text may be shorter than three bytes, so
    // the marks are checked against n.
    while (n < 3) {
      int32_t got = stream->Read(mark, n, 3 - n);
      if (got <= 0) break;
      n += got;
    }
  } catch (const std::exception&) {
    return nullptr;
  }
  if (n >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
    return New<TUTF8Scanner>(stream, ownsStream, 3);
  if (n >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) return New<TUTF16Scanner>(stream, ownsStream, 2, false);
  if (n >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) return New<TUTF16Scanner>(stream, ownsStream, 2, true);
  return New<TAnsiScanner>(stream, ownsStream, 0);
}

// Replaceable hook. A replacement that returns null must leave the stream alone, because
// NewTextScanner then frees an owned one.
TCreateTextScannerHook CreateTextScanner = DefaultCreateTextScanner;

// With ownsStream, the stream is given away even when null comes back, so the caller must not free
// it afterwards.
TTextScanner* NewTextScanner(TStream* stream, bool ownsStream) {
  if (stream == nullptr) return nullptr;
  TTextScanner* scanner = CreateTextScanner ? CreateTextScanner(stream, ownsStream) : nullptr;
  if (scanner == nullptr && ownsStream) stream->Free();
  return scanner;
}

// byteCount leaves out the line break. CR LF and LF CR count as one break, two equal characters as
// two: "a", CR, LF, CR, LF, "b" gives "a", an empty line and "b". A last line without a break runs
// to the end of the text.
bool NextLine(TTextScanner* scanner, int64_t& lineStart, int64_t& byteCount) {
  if (scanner == nullptr || scanner->AtEnd() || scanner->Error()) return false;
  lineStart = scanner->GetPosition();
  if (scanner->SkipTo(kLineBreaks)) {
    // Measured before Advance, while the position is still on the break.
    byteCount = scanner->GetPosition() - lineStart;
    const char16_t c = scanner->CurrentChar();
    scanner->Advance(1);
    const char16_t other = c == 13 ? 10 : 13;
    if (scanner->CurrentChar() == other) scanner->Advance(1);
  } else {
    byteCount = scanner->GetPosition() - lineStart;
  }
  return true;
}

// Lines are added to what the list already holds, and those added before a failure stay there. An
// empty text adds nothing and succeeds: Reset returns false without an error. The stream remains
// the caller's.
bool LoadTextStreamLines(TStream* stream, IStrings* list) {
  if (list == nullptr) return false;
  TRef<TTextScanner> scanner = TRef<TTextScanner>::Adopt(NewTextScanner(stream, false));
  if (!scanner) return false;
  if (scanner->Reset()) {
    int64_t start = 0, count = 0;
    std::u16string text;
    while (NextLine(scanner.Get(), start, count)) {
      // NextLine may have moved on to a later block by now; GetText then reads the line from the
      // stream again.
      if (!scanner->GetText(count, text, start)) return false;
      list->Add(text);
    }
  }
  return !scanner->Error();
}

// The file is opened with sharing for reading and writing, so another program may have it open for
// writing meanwhile. A file that cannot be opened gives false and leaves the list unchanged.
bool LoadTextFileLines(const std::u16string& fileName, IStrings* list) {
  TRef<TStream> stream;
  try {
    stream = TRef<TStream>::Adopt(
        TFileStream::CreateOpen(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
  } catch (const std::exception&) {
    return false;
  }
  return LoadTextStreamLines(stream.Get(), list);
}

}  // namespace slm
