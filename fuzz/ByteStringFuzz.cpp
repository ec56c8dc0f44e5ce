// Byte strings on arbitrary bytes: the lenient decoder and the code-point walk, the hashes, the
// comparisons and the number readers. The input is split in two at its first byte's position, so
// that comparisons meet texts of every kind. Findings: any exception or assertion, a walk that
// does not advance, and a broken promise of the unit:
// - text the strict decoder accepts decodes alike in both decoders (over-long forms included);
// - such text and its re-encoded WideString form hash, compare and fold alike;
// - comparisons are antisymmetric, and equal texts ignoring case hash alike ignoring case.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvByteStringUtils.h"
#include "foundation/text/kvUTF8.h"

using namespace slm;

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

uint32_t Walk(const TByteString& s) {
  uint32_t sum = 0;
  int32_t position = 0;
  while (position < s.Length()) {
    const int32_t before = position;
    sum = sum * 31 + static_cast<uint32_t>(DecodeUTF8Char(s.Data(), s.Length(), position));
    // A sequence cut by the end moves the position to where it would have ended, past the text.
    if (position <= before) fuzz::Finding("the code-point walk did not advance");
  }
  return sum;
}

uint32_t Numbers(const TByteString& s) {
  uint32_t sum = static_cast<uint32_t>(s.ToIntDef(-1)) + static_cast<uint32_t>(s.ToInt64Def(-1)) +
                 static_cast<uint32_t>(s.HexToIntDef(-1)) + (s.ToBoolDef(false) ? 1u : 0u);
  const double f = s.ToFloatDef(0.5);
  if (f == f) sum += static_cast<uint32_t>(f > 1e9 || f < -1e9 ? 7 : static_cast<int64_t>(f));
  // A number read back from its own text is the same number.
  const int32_t n = s.ToIntDef(0);
  if (IntToByteString(n).ToIntDef(n ^ 1) != n) fuzz::Finding("an integer did not read back");
  return sum;
}

// The promises for text the strict decoder accepts.
void Decodable(const TByteString& s) {
  const std::u16string wide = s.ToWide();
  const std::string raw = s.ToStdString();
  if (UTF8ToWide(raw) != wide) fuzz::Finding("the strict and the lenient decoder disagree");
  const TByteString again = WideToByteString(wide);
  if (s.Hash() != again.Hash()) fuzz::Finding("a text and its re-encoded form hash apart");
  if (s.HashText() != again.HashText()) fuzz::Finding("a text and its re-encoded form hash apart ignoring case");
  if (s.HashText() != HashWideText(wide, 1, static_cast<int32_t>(wide.size())))
    fuzz::Finding("the byte and the WideString form hash apart ignoring case");
  if (s.Compare(again) != 0 || s.CompareText(again) != 0) fuzz::Finding("a text and its re-encoded form differ");
  if (s.CompareWide(wide) != 0 || s.CompareWideText(wide) != 0) fuzz::Finding("a text and its WideString differ");
}

void Pair(const TByteString& a, const TByteString& b) {
  if (Sign(a.Compare(b)) != -Sign(b.Compare(a))) fuzz::Finding("Compare is not antisymmetric");
  if (Sign(a.CompareText(b)) != -Sign(b.CompareText(a))) fuzz::Finding("CompareText is not antisymmetric");
  if (a.CompareText(b) == 0 && a.HashText() != b.HashText()) fuzz::Finding("texts equal ignoring case hash apart");
  if (a.Compare(b) == 0 && a.Hash() != b.Hash()) fuzz::Finding("equal texts hash apart");
  // Ranges of one against the other's WideString.
  const std::u16string w = b.ToWide();
  const int32_t half = a.Length() / 2;
  volatile int sink = a.CompareWideRange(half, a.Length(), w, 2, static_cast<int32_t>(w.size())) +
                      a.CompareWideRangeText(0, half, w);
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  static const bool hooked = (SetAssertHook(&fuzz::AbortOnAssertion), true);
  (void)hooked;
  const size_t split = data[0] % size;
  const auto count = static_cast<int32_t>(size);
  const TByteString whole = BufferToByteString(data, 1, count - 1);
  const TByteString a = BufferToByteString(data, 1, static_cast<int32_t>(split));
  const TByteString b = BufferToByteString(data, static_cast<int32_t>(split) + 1, count - 1 - static_cast<int32_t>(split));
  volatile uint32_t sink = 0;
  for (const TByteString* s : {&whole, &a, &b}) {
    sink = sink + Walk(*s) + Numbers(*s) + static_cast<uint32_t>(s->ToWide().size());
    if (s->ToWide().size() > 2 * static_cast<size_t>(s->Length())) fuzz::Finding("decoding grew beyond two units a byte");
    if (IsDecodableUTF8(s->Data(), static_cast<size_t>(s->Length()))) Decodable(*s);
  }
  Pair(a, b);
  Pair(whole, a);
  return 0;
}
