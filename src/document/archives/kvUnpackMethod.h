// Unpack methods: read-only streams that give back the plain bytes of packed data from a source
// stream, and the registry that maps a method name to its class.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"

namespace slm {

class EUnpackError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

class TUnpackStream;
using TUnpackProgressEvent = std::function<void(TUnpackStream* sender)>;

// The size is the plain size given at creation; SetSize does nothing.
class TUnpackStream : public TStream {
 public:
  int64_t GetSize() override { return mSize; }
  void SetSize(int64_t) override {}
  // Raises EUnpackError "Cannot write to read-only stream".
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  TUnpackProgressEvent OnProgress;  // raised after every Read; may raise to abort

 protected:
  explicit TUnpackStream(int64_t size) : mSize(size) {}
  ~TUnpackStream() override = default;
  void DoProgress();

  int64_t mSize;
};

// A class reference: an unpack stream over the source (not owned), which must stand at the first
// packed byte; the caller holds the one reference.
using TUnpackStreamClass = TUnpackStream* (*)(TStream* source, int64_t size);

// "ReStore": reads the source from base + position; the caller reads no more than the size.
class TRestoreStream : public TUnpackStream {
 public:
  TRestoreStream(TStream* source, int64_t size);
  static TUnpackStream* Create(TStream* source, int64_t size);
  int64_t GetPosition() override { return mPosition; }
  void SetPosition(int64_t position) override { mPosition = position; }
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;

 protected:
  ~TRestoreStream() override = default;

 private:
  TStream* mSource;
  int64_t mPosition = 0;
  int64_t mBase;
};

void RegisterUnpackMethod(const std::string& name, TUnpackStreamClass cls);
// The first class under the name compared without case, or nil. "ReStore" and "Inflate" are
// there from the start.
TUnpackStreamClass FindUnpackMethod(const std::string& name);

}  // namespace slm
