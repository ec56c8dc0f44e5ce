// Encoding detection, the converters and the text scanners on arbitrary bytes. The first byte
// chooses the code-page settings (single-byte Western, double-byte Japanese, Cyrillic), the rest is
// the text: detection and a decode through the chosen converter in uneven pieces, the line loader,
// and a scanner stepping over ASCII sets and decoding the ranges between them. Decoding failures
// are results here, never exceptions: any exception or assertion is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvTextConverter.h"
#include "foundation/text/kvTextScanner2.h"
#include "foundation/text/kxAnsiConverter.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/core/kxSysUtils.h"

using namespace slm;

namespace {

// The settings the first byte chooses; the tables are rebuilt only when the choice changes.
void ChooseCodePages(uint8_t selector) {
  static const int kPages[][2] = {{1252, 437}, {932, 932}, {1251, 866}};
  static int current = -1;
  const int choice = selector % 3;
  if (choice == current) return;
  current = choice;
  SetAnsiCodePage(kPages[choice][0]);
  SetOemCodePage(kPages[choice][1]);
  RebuildAnsiTables();
}

uint32_t Sum(const std::u16string& text) {
  uint32_t sum = static_cast<uint32_t>(text.size());
  for (char16_t c : text) sum = sum * 31 + c;
  return sum;
}

// The whole input through the converter: the reader hands out 1000 bytes at a time and Read is
// asked for 333 units, so that sequences and surrogate pairs fall across both boundaries.
uint32_t DecodeAll(TCommonConverter* converter, const uint8_t* data, size_t size) {
  size_t pos = 0;
  converter->SetReader([data, size, &pos](uint8_t* buffer, int32_t capacity, int32_t offset) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>({size_t(std::max(capacity - offset, 0)), 1000, size - pos}));
    if (n <= 0) return 0;
    std::memcpy(buffer + offset, data + pos, static_cast<size_t>(n));
    pos += static_cast<size_t>(n);
    return n;
  });
  uint32_t sum = 0;
  char16_t units[333];
  // Each round produces a unit or consumes a byte, or ends: the bound only guards against a hang.
  for (size_t round = 0; round <= 2 * size + 2; ++round) {
    int32_t done = 0;
    const bool ok = converter->Read(units, 333, done);
    if (done < 0 || done > 333) std::abort();
    for (int32_t i = 0; i < done; ++i) sum = sum * 31 + units[i];
    if (!ok || done == 0) break;
  }
  if (converter->BytesConsumed() < 0 || static_cast<uint64_t>(converter->BytesConsumed()) > size) std::abort();
  converter->SetReader(nullptr);
  return sum;
}

uint32_t LoadLines(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  TStringList* list = New<TStringList>();
  uint32_t sum = LoadTextStreamLines(stream, list) ? 1 : 0;
  for (int32_t i = 0; i < list->GetCount(); ++i) sum += Sum(list->GetString(i));
  list->Free();
  stream->Free();
  return sum;
}

// Markup-like stepping: to the next delimiter, the text since the last one, over blanks.
uint32_t Scan(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  TTextScanner* scanner = NewTextScanner(stream, true);
  if (scanner == nullptr) return 0;
  uint32_t sum = 0;
  static constexpr TCharSet kDelimiters = TCharSet::Of("<>&;=\"\r\n");
  static constexpr TCharSet kBlanks = TCharSet::Of(" \t\r\n");
  if (scanner->Reset()) {
    int64_t last = scanner->GetPosition();
    for (int steps = 0; steps < 4096 && !scanner->Error(); ++steps) {
      const bool found = scanner->SkipTo(kDelimiters);
      const int64_t here = scanner->GetPosition();
      if (here < last) std::abort();
      std::u16string text;
      if (scanner->GetText(here - last, text, last)) sum += Sum(text);
      std::string utf8;
      if (steps % 8 == 0 && scanner->GetTextUTF8(here - last, utf8, last)) sum += static_cast<uint32_t>(utf8.size());
      if (!found) break;
      sum += scanner->CurrentChar();
      if (!scanner->Advance(1)) break;
      scanner->SkipWhile(kBlanks);
      last = scanner->GetPosition();
    }
    // Jumps back into the middle, then lines from there.
    scanner->SetPosition(static_cast<int64_t>(size / 2));
    int64_t lineStart = 0, byteCount = 0;
    for (int lines = 0; lines < 64 && NextLine(scanner, lineStart, byteCount); ++lines) {
      std::u16string text;
      if (scanner->GetText(byteCount, text, lineStart)) sum += Sum(text);
    }
  }
  scanner->Free();
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  ChooseCodePages(data[0]);
  ++data;
  --size;
  volatile uint32_t sink = 0;

  // Detection on the first 4 KiB, as the readers sample, then a decode of everything.
  const int32_t sample = static_cast<int32_t>(std::min<size_t>(size, 4096));
  if (TCommonConverter* converter = DetectTextConverter(data, 0, sample)) {
    sink = sink + DecodeAll(converter, data, size);
    converter->Free();
  }
  sink = sink + LoadLines(data, size);
  sink = sink + Scan(data, size);
  return 0;
}
