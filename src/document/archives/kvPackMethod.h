// Pack methods: write-only streams that put plain bytes, copied or compressed, into a target
// stream, and the registry that maps a method name to its class so that an archive format can pick
// one per compression method without knowing the classes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"

namespace slm {

class EPackError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

class TPackStream;
using TPackProgressEvent = std::function<void(TPackStream* sender)>;

class TPackStream : public TStream {
 public:
  // Raises EPackError "Invalid Operation".
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  TPackProgressEvent OnProgress;  // may raise to abort the caller's operation

 protected:
  TPackStream() = default;
  ~TPackStream() override = default;
  void DoProgress();
};

// A class reference: makes a pack stream over the target (not owned) with a level of 0 to 5; the
// caller holds the one reference.
using TPackStreamClass = TPackStream* (*)(TStream* target, int8_t level);

// "Store": bytes go to the target unchanged at base + position (the target's position at creation
// is the base). SetPosition and SetSize move the counters only. No progress.
class TStoreStream : public TPackStream {
 public:
  TStoreStream(TStream* target, int8_t level);
  static TPackStream* Create(TStream* target, int8_t level);
  int64_t GetPosition() override { return mPosition; }
  void SetPosition(int64_t position) override { mPosition = position; }
  int64_t GetSize() override { return mSize; }
  void SetSize(int64_t size) override { mSize = size; }
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

 protected:
  ~TStoreStream() override = default;

 private:
  TStream* mTarget;
  int64_t mPosition = 0;
  int64_t mBase;
  int64_t mSize = 0;
};

// Method names compare in ASCII without case.
bool SameMethodName(const std::string& a, const std::string& b);

// Appends; a later registration under the same name stays behind the first.
void RegisterPackMethod(const std::string& name, TPackStreamClass cls);
// The first class under the name compared without case, or nil. "Store" and "Deflate" are there
// from the start.
TPackStreamClass FindPackMethod(const std::string& name);

}  // namespace slm
