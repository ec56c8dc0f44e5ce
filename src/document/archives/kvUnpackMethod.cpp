/*
 * Hands back stored data unchanged as a read-only stream and keeps the table that turns a method
 * name into a stream factory. Both registry functions take the same lock, so methods can be added
 * and looked up from different threads.
 */
#include "document/archives/kvUnpackMethod.h"

#include <mutex>
#include <vector>

#include "document/archives/kvPackMethod.h"
#include "document/archives/kxZlibUnpack.h"

namespace slm {

int32_t TUnpackStream::Write(std::span<const uint8_t>, int32_t, int32_t) {
  throw EUnpackError("Cannot write to read-only stream");
}

void TUnpackStream::DoProgress() {
  if (OnProgress) OnProgress(this);
}

TRestoreStream::TRestoreStream(TStream* source, int64_t size)
    : TUnpackStream(size), mSource(source), mBase(source->GetPosition()) {}

TUnpackStream* TRestoreStream::Create(TStream* source, int64_t size) { return New<TRestoreStream>(source, size); }

int32_t TRestoreStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  // The source is shared and not owned, so anyone may have moved it since the last read. With base
  // 100 and position 20, the read must start at 120.
  if (mSource->GetPosition() != mBase + mPosition) mSource->SetPosition(mBase + mPosition);
  int32_t got = mSource->Read(buffer, offset, count);
  mPosition += got;
  DoProgress();
  return got;
}

namespace {

struct TUnpackEntry {
  std::string Name;
  TUnpackStreamClass Class;
};

// Built on first use, so a registration made during static initialisation still finds the two
// built-in entries in front.
std::vector<TUnpackEntry>& UnpackRegistry() {
  static std::vector<TUnpackEntry> registry{{"ReStore", &TRestoreStream::Create},
                                            {"Inflate", &zippack::TInflateStream::Create}};
  return registry;
}

std::mutex gUnpackRegistryLock;

}  // namespace

void RegisterUnpackMethod(const std::string& name, TUnpackStreamClass cls) {
  std::lock_guard<std::mutex> lock(gUnpackRegistryLock);
  UnpackRegistry().push_back({name, cls});
}

TUnpackStreamClass FindUnpackMethod(const std::string& name) {
  std::lock_guard<std::mutex> lock(gUnpackRegistryLock);
  for (const auto& e : UnpackRegistry())
    if (SameMethodName(e.Name, name)) return e.Class;
  return nullptr;
}

}  // namespace slm
