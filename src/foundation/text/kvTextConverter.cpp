/*
 * Decodes UTF-16 and UTF-8 bytes into UTF-16 units and picks a converter for a sample of text.
 * DetectTextConverter tries UTF-16 first, then the registry's enabled classes in order, and hands
 * out the chosen class's shared instance, reset and prepared. The caller then sets a reader and
 * calls Read; Read pulls bytes into the buffer through Need and Fill and moves the counters on as
 * units are written. Class records are compared by address, in the registry as among the shared
 * instances, so a class needs exactly one record.
 */
#include "foundation/text/kvTextConverter.h"

#include <algorithm>
#include <mutex>

#include "foundation/text/kvUnicodeConverter.h"
#include "foundation/text/kxAnsiConverter.h"
#include "foundation/text/kxTextUnicode.h"

namespace slm {

// --- TCommonConverter ------------------------------------------------------------------------

void TCommonConverter::Reset() {
  mCharacters = 0;
  mBytes = 0;
  mPending = false;
  mReader = nullptr;
}

void TCommonConverter::Prepare(const uint8_t*, int32_t, int32_t) {}

int TCommonConverter::Test(const uint8_t* data, int32_t start, int32_t end) const {
  TConverterClass c = ConverterClass();
  return c != nullptr && c->Test != nullptr ? c->Test(data, start, end) : 0;
}

void TCommonConverter::SetState(int64_t characters, int64_t bytesConsumed, bool pendingSurrogate) {
  mCharacters = characters;
  mBytes = bytesConsumed;
  mPending = pendingSurrogate;
}

// --- TCustomConverter ------------------------------------------------------------------------

TCustomConverter::TCustomConverter() : mBuffer(kBufferSize) {}

// Emptying the buffer along with the counters keeps bytes of an earlier input out of the next one.
// The base call drops the reader too, so SetReader has to come after Reset.
void TCustomConverter::Reset() {
  TCommonConverter::Reset();
  mFill = 0;
  mPos = 0;
}

// Buffered bytes belong to the old position, so the next Fill must get bytes that start at
// bytesConsumed. With pendingSurrogate set, that is the start of the sequence whose high unit is
// already written.
void TCustomConverter::SetState(int64_t characters, int64_t bytesConsumed, bool pendingSurrogate) {
  TCommonConverter::SetState(characters, bytesConsumed, pendingSurrogate);
  mFill = 0;
  mPos = 0;
}

// Unread bytes move to the front so that a sequence split between two reads becomes contiguous:
// with mPos 32766 and mFill 32768, two bytes move to 0 and 1 and the reader fills from offset 2.
// The result is also 0 when the buffer is full of unread bytes.
int32_t TCustomConverter::Fill() {
  if (mPos > 0) {
    std::copy(mBuffer.begin() + mPos, mBuffer.begin() + mFill, mBuffer.begin());
    mFill -= mPos;
    mPos = 0;
  }
  if (!mReader || mFill >= kBufferSize) return 0;
  int32_t n = mReader(mBuffer.data(), kBufferSize, mFill);
  // Holds the reader's answer to the free space, so a negative or too large count cannot move
  // mFill out of range.
  n = std::clamp(n, 0, kBufferSize - mFill);
  mFill += n;
  return n;
}

// Loops because a reader may deliver fewer bytes than wanted. On false, the bytes that did arrive
// stay available. An n above kBufferSize can only end in false, since a full buffer makes Fill
// return 0.
bool TCustomConverter::Need(int32_t n) {
  while (Available() < n)
    if (Fill() == 0) return false;
  return true;
}

// --- UTF-16 ----------------------------------------------------------------------------------

namespace {

// Both UTF-16 tests answer 2 or 0, never the weaker 1.
int TestLittleEndian(const uint8_t* data, int32_t start, int32_t end) {
  return TestUTF16(data, start, end - start, IS_TEXT_UNICODE_UNICODE_MASK) != 0 ? 2 : 0;
}
int TestBigEndian(const uint8_t* data, int32_t start, int32_t end) {
  return TestUTF16(data, start, end - start, IS_TEXT_UNICODE_REVERSE_MASK) != 0 ? 2 : 0;
}

// Controls per byte below this mark text; above it, binary data.
constexpr double kControlShare = 0.005;

// Answers 2 for a byte order mark or for well-formed multi-byte sequences, 1 for plain ASCII,
// which fits other encodings just as well, and 0 at the first malformed byte.
int TestUTF8(const uint8_t* data, int32_t start, int32_t end) {
  if (data == nullptr || start < 0 || end <= start) return 1;  // nothing contradicts it
  const uint8_t* p = data + start;
  const int32_t n = end - start;
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return 2;
  int32_t controls = 0;
  bool nonAscii = false;
  for (int32_t i = 0; i < n;) {
    const uint8_t b = p[i];
    const int len = UTF8SequenceLength(b);
    if (len == 0) return 0;
    if (IsTextControlByte(b)) ++controls;
    if (len > 1) nonAscii = true;
    // A sequence cut off by the end of the sample is accepted, because a sample may stop in the
    // middle of a character.
    for (int k = 1; k < len && i + k < n; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return 0;
    i += len;
  }
  // One control byte in 200 gives 0.005 and rejects the sample, one in 201 passes. Below 200 bytes
  // a single control byte is enough to reject.
  if (static_cast<double>(controls) / n >= kControlShare) return 0;
  return nonAscii ? 2 : 1;
}

template <class T>
TCommonConverter* CreateConverter() {
  return New<T>();
}

const TConverterClassInfo kUnicodeClass = {"TUnicodeConverter", CreateConverter<TUnicodeConverter>, TestLittleEndian};
const TConverterClassInfo kBEClass = {"TBEConverter", CreateConverter<TBEConverter>, TestBigEndian};
const TConverterClassInfo kUTF8Class = {"TUTF8Converter", CreateConverter<TUTF8Converter>, TestUTF8};

}  // namespace

TConverterClass TUnicodeConverter::Class() { return &kUnicodeClass; }
TConverterClass TBEConverter::Class() { return &kBEClass; }
TConverterClass TUTF8Converter::Class() { return &kUTF8Class; }

// Decodes in runs as long as the buffered bytes and the room in units allow. An odd last byte
// stays unconsumed and the result is still true, so the end of the input shows as done below
// count. Surrogates are copied without checking that they pair up.
bool TUnicodeConverter::Read(char16_t* units, int32_t count, int32_t& done) {
  if (units == nullptr) return true;
  const bool big = BigEndian();
  while (done < count) {
    if (Available() < 2 && !Need(2)) break;  // a lone last byte is no unit
    int32_t n = std::min(count - done, Available() / 2);
    const uint8_t* b = mBuffer.data() + mPos;
    for (int32_t k = 0; k < n; ++k, b += 2)
      units[done + k] = big ? static_cast<char16_t>((b[0] << 8) | b[1]) : static_cast<char16_t>(b[0] | (b[1] << 8));
    done += n;
    mCharacters += n;
    Consume(2 * n);
  }
  return true;
}

// Consume comes only after the units of a sequence are written, so after a failure the byte
// counter still points at its first byte.
bool TUTF8Converter::Read(char16_t* units, int32_t count, int32_t& done) {
  if (units == nullptr) return true;
  while (done < count) {
    if (!Need(1)) return true;
    const uint8_t lead = mBuffer[static_cast<size_t>(mPos)];
    const int len = UTF8SequenceLength(lead);
    if (len == 0) return false;
    if (len == 1) {
      units[done++] = lead;
      ++mCharacters;
      mPending = false;
      Consume(1);
      continue;
    }
    // The result can be ignored: if the input ends inside the sequence, have stays below len and
    // the loop fails the read.
    Need(len);
    const int32_t have = std::min(Available(), len);
    // The mask keeps the payload bits of the lead byte. For E2 82 AC, len is 3, the mask 0F leaves
    // 2, and two steps of six bits give 20AC.
    uint32_t value = lead & (0x7Fu >> len);
    for (int k = 1; k < len; ++k) {
      if (k >= have) return false;  // cut off by the end of the input
      const uint8_t b = mBuffer[static_cast<size_t>(mPos + k)];
      if (b < 0x80 || b > 0xBF) return false;
      value = (value << 6) | (b & 0x3Fu);
    }
    if (value > 0x10FFFF) return false;
    if (value <= 0xFFFF) {
      units[done++] = static_cast<char16_t>(value);
      ++mCharacters;
      mPending = false;
      Consume(len);
      continue;
    }
    // F0 9F 98 80 decodes to 1F600; less 10000 that is F600, whose upper part 3D gives D83D and
    // whose low ten bits 200 give DE00.
    value -= 0x10000;
    const char16_t high = static_cast<char16_t>(0xD800 + (value >> 10));
    const char16_t low = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    // With mPending set, the previous call wrote the high unit without consuming the bytes, so the
    // same sequence is decoded again and only its low unit is owed.
    if (!mPending) {
      units[done++] = high;
      ++mCharacters;
      if (done == count) {
        // No room for the low unit: the sequence is read again by the next call.
        mPending = true;
        return true;
      }
    }
    units[done++] = low;
    ++mCharacters;
    mPending = false;
    Consume(len);
  }
  return true;
}

// --- registry --------------------------------------------------------------------------------

void TRegisterConverter::Dispose() {
  mClasses.clear();
  mDisabled.clear();
  TRefObject::Dispose();
}

int32_t TRegisterConverter::IndexOf(TConverterClass converterClass) const {
  auto it = std::find(mClasses.begin(), mClasses.end(), converterClass);
  return it == mClasses.end() ? -1 : static_cast<int32_t>(it - mClasses.begin());
}

// mClasses and mDisabled are parallel lists, so both must grow together.
bool TRegisterConverter::RegisterConverter(TConverterClass converterClass) {
  if (converterClass == nullptr || IndexOf(converterClass) >= 0) return false;
  mClasses.push_back(converterClass);
  mDisabled.push_back(false);
  return true;
}

bool TRegisterConverter::DisableConverter(TConverterClass converterClass) {
  int32_t i = IndexOf(converterClass);
  if (i < 0 || mDisabled[static_cast<size_t>(i)]) return false;
  mDisabled[static_cast<size_t>(i)] = true;
  return true;
}

bool TRegisterConverter::EnableConverter(TConverterClass converterClass) {
  int32_t i = IndexOf(converterClass);
  if (i < 0) return false;
  mDisabled[static_cast<size_t>(i)] = false;
  return true;
}

void TRegisterConverter::EnableAllConverters() { std::fill(mDisabled.begin(), mDisabled.end(), false); }

TConverterClass TRegisterConverter::Item(int32_t index) const {
  return index >= 0 && index < Count() ? mClasses[static_cast<size_t>(index)] : nullptr;
}

bool TRegisterConverter::Disabled(int32_t index) const {
  return index >= 0 && index < Count() && mDisabled[static_cast<size_t>(index)];
}

TRegisterConverter* ConverterRegistry() {
  // Kept for the whole run: code running at exit may still read text.
  static TRegisterConverter* const registry = [] {
    TRegisterConverter* r = New<TRegisterConverter>();
    // The order settles ties: among classes that answer 1 detection keeps the first, so plain
    // ASCII goes to UTF-8 unless a later class is certain.
    r->RegisterConverter(TUTF8Converter::Class());
    AnsiTables();
    r->RegisterConverter(TANSIConverter::Class());
    return r;
  }();
  return registry;
}

void RegisterConverter(TConverterClass converterClass) { ConverterRegistry()->RegisterConverter(converterClass); }
bool DisableConverter(TConverterClass converterClass) { return ConverterRegistry()->DisableConverter(converterClass); }
bool EnableConverter(TConverterClass converterClass) { return ConverterRegistry()->EnableConverter(converterClass); }

namespace {

struct TSharedConverters {
  std::mutex Lock;
  std::vector<TCommonConverter*> Items;
};

TSharedConverters& Shared() {
  static TSharedConverters* const shared = new TSharedConverters;
  return *shared;
}

}  // namespace

// One lock covers both the search and the creation, so two threads asking at once cannot make two
// instances of a class.
TCommonConverter* SharedConverter(TConverterClass converterClass) {
  if (converterClass == nullptr || converterClass->Create == nullptr) return nullptr;
  TSharedConverters& s = Shared();
  std::lock_guard<std::mutex> guard(s.Lock);
  for (TCommonConverter* c : s.Items) {
    if (c->ConverterClass() == converterClass) {
      c->AddRef();
      return c;
    }
  }
  TCommonConverter* c = converterClass->Create();
  if (c == nullptr) return nullptr;
  s.Items.push_back(c);
  c->AddRef();
  return c;
}

TCommonConverter* DetectTextConverter(const uint8_t* data, int32_t start, int32_t count) {
  if (data == nullptr || start < 0 || count < 0) count = 0;
  // An invalid or empty sample becomes null, 0, 0, for which TestUTF8 answers 1.
  if (count == 0) data = nullptr, start = 0;
  TConverterClass chosen = nullptr;
  const uint32_t utf16 = TestUTF16(data, start, count, 0);
  // This choice bypasses the registry, so disabling a class there does not affect it.
  if (utf16 & IS_TEXT_UNICODE_UNICODE_MASK) {
    chosen = TUnicodeConverter::Class();
  } else if (utf16 & IS_TEXT_UNICODE_REVERSE_MASK) {
    chosen = TBEConverter::Class();
  } else {
    TRegisterConverter* registry = ConverterRegistry();
    for (int32_t i = 0; i < registry->Count(); ++i) {
      if (registry->Disabled(i)) continue;
      TConverterClass c = registry->Item(i);
      const int answer = c->Test != nullptr ? c->Test(data, start, start + count) : 0;
      if (answer == 2) {
        chosen = c;
        break;
      }
      if (answer == 1 && chosen == nullptr) chosen = c;
    }
  }
  if (chosen == nullptr) return nullptr;
  TCommonConverter* converter = SharedConverter(chosen);
  if (converter == nullptr) return nullptr;
  // The shared instance may still carry the counters and reader of an earlier user.
  converter->Reset();
  converter->Prepare(data, start, start + count);
  return converter;
}

}  // namespace slm
