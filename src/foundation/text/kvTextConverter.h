// Text converters: decode a byte source of some encoding into UTF-16 through one 32768-byte
// buffer, with a registry of the converter classes that detection may choose and the detection
// entry point itself.
//
// A converter pulls its bytes from a reader function. Its counters (units produced, bytes
// consumed) tell a caller where decoding stands: after a failed Read the bytes counter is the
// position of the sequence that could not be decoded, from which another converter can go on.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TCommonConverter;

// Fills buffer[offset .. capacity - 1] (or part of it) and returns the number of bytes placed
// there; 0 (or less) at the end of the input.
using TConverterReader = std::function<int32_t(uint8_t* buffer, int32_t capacity, int32_t offset)>;

// What a converter class is: its name, its constructor and its test of a sample. The test answers
// 0 (not this encoding), 1 (possible) or 2 (certain) for data[start .. end - 1].
struct TConverterClassInfo {
  const char* Name;
  TCommonConverter* (*Create)();
  int (*Test)(const uint8_t* data, int32_t start, int32_t end);
};
using TConverterClass = const TConverterClassInfo*;

class TCommonConverter : public TRefObject {
 public:
  // The class of the converter (from which another instance can be made).
  virtual TConverterClass ConverterClass() const = 0;
  // Clears the counters, the pending flag, the buffered bytes and the reader.
  virtual void Reset();
  // Adapts the converter to a sample of its input (the ANSI converter chooses its code page).
  virtual void Prepare(const uint8_t* data, int32_t start, int32_t end);
  // The class's test of a sample: 0 no, 1 possible, 2 certain.
  int Test(const uint8_t* data, int32_t start, int32_t end) const;
  // Decodes into units[done .. count - 1] until done = count or the input ends. False only on
  // input the encoding cannot decode; done and the counters then stand before the faulty bytes.
  virtual bool Read(char16_t* units, int32_t count, int32_t& done) = 0;

  // UTF-16 units produced and bytes consumed since the reset (or the state set).
  int64_t Characters() const { return mCharacters; }
  int64_t BytesConsumed() const { return mBytes; }
  // Set when only the high unit of a surrogate pair was written: the next Read writes its low unit.
  bool PendingSurrogate() const { return mPending; }
  // Takes over a reading state (the caller puts its input at that byte position); bytes already
  // buffered are dropped.
  virtual void SetState(int64_t characters, int64_t bytesConsumed, bool pendingSurrogate);
  const TConverterReader& Reader() const { return mReader; }
  void SetReader(TConverterReader reader) { mReader = std::move(reader); }

 protected:
  TCommonConverter() = default;
  ~TCommonConverter() override = default;

  int64_t mCharacters = 0;
  int64_t mBytes = 0;
  bool mPending = false;
  TConverterReader mReader;
};

// A converter reading through its own input buffer.
class TCustomConverter : public TCommonConverter {
 public:
  static constexpr int32_t kBufferSize = 32768;

  void Reset() override;
  void SetState(int64_t characters, int64_t bytesConsumed, bool pendingSurrogate) override;
  // Moves the unread bytes to the buffer's start and asks the reader for more: the number of new
  // bytes (0 without a reader or at the end of the input).
  virtual int32_t Fill();

 protected:
  TCustomConverter();
  ~TCustomConverter() override = default;

  int32_t Available() const { return mFill - mPos; }
  // Consumes n buffered bytes.
  void Consume(int32_t n) {
    mPos += n;
    mBytes += n;
  }
  // Makes at least n bytes available when the input holds them; false at the end of the input.
  bool Need(int32_t n);

  std::vector<uint8_t> mBuffer;
  int32_t mFill = 0;
  int32_t mPos = 0;
};

// UTF-16, low byte first.
class TUnicodeConverter : public TCustomConverter {
 public:
  static TConverterClass Class();
  TConverterClass ConverterClass() const override { return Class(); }
  bool Read(char16_t* units, int32_t count, int32_t& done) override;

 protected:
  ~TUnicodeConverter() override = default;
  virtual bool BigEndian() const { return false; }
};

// UTF-16, high byte first.
class TBEConverter : public TUnicodeConverter {
 public:
  static TConverterClass Class();
  TConverterClass ConverterClass() const override { return Class(); }

 protected:
  ~TBEConverter() override = default;
  bool BigEndian() const override { return true; }
};

// UTF-8 in sequences of one to four bytes. A byte that starts no sequence, a missing continuation
// byte (also at the end of the input) and a value above 10FFFF fail the read.
class TUTF8Converter : public TCustomConverter {
 public:
  static TConverterClass Class();
  TConverterClass ConverterClass() const override { return Class(); }
  bool Read(char16_t* units, int32_t count, int32_t& done) override;

 protected:
  ~TUTF8Converter() override = default;
};

// The converter classes detection may choose, in registration order, each enabled or disabled.
class TRegisterConverter : public TRefObject {
 public:
  void Dispose() override;
  // Appends an enabled class unless it is there already; false then.
  virtual bool RegisterConverter(TConverterClass converterClass);
  // True when the class is registered and was enabled.
  virtual bool DisableConverter(TConverterClass converterClass);
  // True when the class is registered.
  virtual bool EnableConverter(TConverterClass converterClass);
  virtual void EnableAllConverters();

  int32_t Count() const { return static_cast<int32_t>(mClasses.size()); }
  TConverterClass Item(int32_t index) const;
  bool Disabled(int32_t index) const;

 protected:
  ~TRegisterConverter() override = default;

 private:
  int32_t IndexOf(TConverterClass converterClass) const;
  std::vector<TConverterClass> mClasses;
  std::vector<bool> mDisabled;
};

// The process's registry: UTF-8, then ANSI (after the code-page tables are built).
TRegisterConverter* ConverterRegistry();
void RegisterConverter(TConverterClass converterClass);
bool DisableConverter(TConverterClass converterClass);
bool EnableConverter(TConverterClass converterClass);

// The one shared instance of a class (made on first use, kept until the program ends); the caller
// gets a reference of its own, to give back with Free.
TCommonConverter* SharedConverter(TConverterClass converterClass);

// Chooses a converter for a sample of count bytes from data[start]: UTF-16 when the statistical
// test finds it (little-endian first), else the first registered, enabled class whose test is
// certain, else the first that finds it possible. The result is the shared instance of the class,
// reset and prepared with the sample; the caller holds one reference of it. Null when no class
// accepts the sample.
TCommonConverter* DetectTextConverter(const uint8_t* data, int32_t start, int32_t count);

// Control bytes of 8-bit text: below 09, 0E to 19 and 1B (hexadecimal).
inline bool IsTextControlByte(uint8_t b) { return b < 0x09 || (b >= 0x0E && b <= 0x19) || b == 0x1B; }

}  // namespace slm
