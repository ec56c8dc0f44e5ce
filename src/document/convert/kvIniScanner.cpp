/*
 * Looks up one key in INI text by scanning forward, without loading the text as a document.
 * CreateAsciiScanner checks the start of the stream for a byte-order mark and puts a TTextScanner
 * on a TAsciiTextReader on the stream; IniQuickReadValue then drives that scanner to the section
 * and on to the key. The reader fetches bytes in blocks, so the stream's own position runs ahead
 * of the characters delivered, and other code that moves the stream during a scan would upset it.
 */
#include "document/convert/kvIniScanner.h"

#include <algorithm>
#include <span>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"

namespace slm::scan {

TAsciiTextReader::TAsciiTextReader(TStream* stream, int32_t bufferLength, bool ownsStream, bool wide)
    : mStream(stream), mWide(wide), mOwnsStream(ownsStream) {
  SLM_ASSERT(stream != nullptr, "stream");
  if (ownsStream) stream->AddRef();
  // Not necessarily 0: CreateAsciiScanner has moved past a mark by now, so Reset returns to the
  // first character of text.
  mStart = stream->GetPosition();
  mBytes.resize(static_cast<size_t>(bufferLength < 16 ? 16 : bufferLength));
  Reset();
}

void TAsciiTextReader::Dispose() {
  if (mOwnsStream && mStream != nullptr) mStream->Free();
  mStream = nullptr;
  TTextReader::Dispose();
}

bool TAsciiTextReader::Reset() {
  mStream->SetPosition(mStart);
  mIndex = 0;
  mCount = 0;
  mEnd = false;
  mDelivered = 0;
  return mStream->GetSize() > mStart;
}

bool TAsciiTextReader::Refill() {
  // The end sticks: after a read that gives nothing the stream is not asked again until Reset or
  // SetPosition clears mEnd.
  if (mEnd) return false;
  mIndex = 0;
  mCount = mStream->Read(std::span<uint8_t>(mBytes), 0, static_cast<int32_t>(mBytes.size()));
  if (mCount <= 0) {
    mCount = 0;
    mEnd = true;
    return false;
  }
  return true;
}

int32_t TAsciiTextReader::NextByte() {
  if (mIndex >= mCount && !Refill()) return -1;
  return mBytes[static_cast<size_t>(mIndex++)];
}

int32_t TAsciiTextReader::Read(std::u16string& buffer, int32_t start, int32_t count) {
  SLM_ASSERT(start >= 1 && count >= 0 && static_cast<size_t>(start - 1 + count) <= buffer.size(), "read range");
  int32_t stored = 0;
  while (stored < count) {
    const int32_t low = NextByte();
    if (low < 0) break;
    int32_t c = low;
    if (mWide) {
      // Fetching the two bytes singly lets a unit straddle two refills. Bytes 0x41 0x01 give 0x41
      // | 0x01 << 8 = 0x0141.
      const int32_t high = NextByte();
      if (high < 0) break;  // half a unit at the end is no character
      c |= high << 8;
    }
    buffer[static_cast<size_t>(start - 1 + stored)] = static_cast<char16_t>(c);
    ++stored;
  }
  mDelivered += stored;
  return stored;
}

int32_t TAsciiTextReader::Skip(int32_t count) {
  if (mWide) {
    // Count means characters, two bytes each here, so the wide case goes through Read, which also
    // advances mDelivered.
    std::u16string skipped(static_cast<size_t>(std::max(count, 0)), u'\0');
    return count > 0 ? Read(skipped, 1, count) : 0;
  }
  int32_t skipped = 0;
  while (skipped < count) {
    if (mIndex >= mCount && !Refill()) break;
    const int32_t step = std::min(count - skipped, mCount - mIndex);
    mIndex += step;
    skipped += step;
  }
  mDelivered += skipped;
  return skipped;
}

void TAsciiTextReader::GetPosition(int32_t& position) {
  // The stream stands after the whole block. With 1024 bytes fetched from position 0 and 10 taken,
  // this gives 1024 - (1024 - 10) = 10.
  position = static_cast<int32_t>(mStream->GetPosition() - (mCount - mIndex));
}

bool TAsciiTextReader::SetPosition(int32_t position) {
  if (position >= mStream->GetSize()) return false;
  mStream->SetPosition(position);
  mIndex = 0;
  mCount = 0;
  mEnd = false;
  return true;
}

int64_t TAsciiTextReader::RelativePosition(int32_t position) { return position - mStart; }

TTextScanner* CreateAsciiScanner(TStream* stream, bool ownsStream) {
  const int64_t start = stream->GetPosition();
  static const uint8_t kMark[3] = {0xEF, 0xBB, 0xBF};
  bool isMark = true;
  for (uint8_t expected : kMark) {
    // ReadByte raises EStreamReadError when the stream ends inside the check.
    if (stream->ReadByte() != expected) {
      isMark = false;
      break;
    }
  }
  bool wide = false;
  if (!isMark) {
    // UTF-16LE text, as editors write "Unicode".
    stream->SetPosition(start);
    uint8_t head[2] = {0, 0};
    wide = stream->Read(std::span<uint8_t>(head), 0, 2) == 2 && head[0] == 0xFF && head[1] == 0xFE;
    // After a UTF-16LE mark the stream stays behind it; otherwise the bytes just read belong to
    // the text and must be read again.
    if (!wide) stream->SetPosition(start);
  }
  TRef<TAsciiTextReader> reader = MakeRef<TAsciiTextReader>(stream, 1024, ownsStream, wide);
  return New<TTextScanner>(reader.Detach(), 1024, true);
}

char16_t AsciiLowerChar(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameTextAscii(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  return true;
}

void IniQuickReadValue(TStream* stream, const std::u16string& section, const std::u16string& key,
                       std::u16string& value, const std::u16string& def) {
  value = def;
  TRef<TTextScanner> scanner = TRef<TTextScanner>::Adopt(CreateAsciiScanner(stream, false));
  // No project is longer; a stream that never ends (a device) must not hold the caller for good.
  scanner->SetLimit(kMaxTextFileSize);
  static const TCharSet256 kOpen = TCharSet256::Of("[");
  static const TCharSet256 kClose = TCharSet256::Of("]");
  static const TCharSet256 kLineEnd = TCharSet256::Of("\r\n");
  // Codes 10, 11 and 13 are left out, so skipping blanks cannot run over a line end into the next
  // line.
  static const TCharSet256 kBlanks = TCharSet256::Range(0, 9) | TCharSet256::Range(12, 12) | TCharSet256::Range(14, 32);
  static const TCharSet256 kKeyEnd = TCharSet256::Range(0, 32) | TCharSet256::Of("=");
  static const TCharSet256 kValueStart = TCharSet256::Of("\r\n=");
  std::u16string text;
  for (;;) {
    if (!scanner->SkipTo(kOpen) || !scanner->Next()) return;
    scanner->Mark();
    if (!scanner->SkipTo(kClose)) return;
    scanner->GetMarked(text);
    if (SameTextAscii(text, section)) break;
  }
  for (;;) {
    // Leaves the rest of the current line, be it the section header or a key that did not match,
    // and passes empty lines.
    if (!scanner->SkipTo(kLineEnd) || !scanner->SkipWhile(kLineEnd) || !scanner->SkipWhile(kBlanks)) return;
    if (scanner->Current() == u'[') return;
    scanner->Mark();
    const bool more = scanner->SkipTo(kKeyEnd);
    scanner->GetMarked(text);
    if (!SameTextAscii(text, key)) {
      if (!more) return;
      continue;
    }
    // The key exists from here on, so a missing "=" or an empty value gives an empty text, not the
    // default.
    value.clear();
    if (!more) return;
    if (!scanner->SkipTo(kValueStart)) return;
    if (scanner->Current() != u'=') return;  // a line end: the key has no value
    if (!scanner->Next()) return;
    if (!scanner->SkipWhile(kBlanks)) return;
    scanner->Mark();
    // The result is not needed, since a last line without a line end still counts. "Key = 12 "
    // collects "12 ", and the trim below makes it "12".
    scanner->SkipTo(kLineEnd);
    scanner->GetMarked(text);
    size_t end = text.size();
    while (end > 0 && text[end - 1] <= u' ') --end;
    value = text.substr(0, end);
    return;
  }
}

}  // namespace slm::scan
