/*
 * Passes plain bytes on to a target stream and keeps the table from which an archive format picks
 * a packing method by name. The table holds plain function pointers; calling one creates the
 * stream, and the caller then writes to it. One lock covers both registering and looking up, so
 * the two may happen on different threads.
 */
#include "document/archives/kvPackMethod.h"

#include <mutex>
#include <utility>
#include <vector>

#include "document/archives/kxZlibPack.h"

namespace slm {

int32_t TPackStream::Read(std::span<uint8_t>, int32_t, int32_t) { throw EPackError("Invalid Operation"); }

void TPackStream::DoProgress() {
  if (OnProgress) OnProgress(this);
}

TStoreStream::TStoreStream(TStream* target, int8_t) : mTarget(target), mBase(target->GetPosition()) {}

TPackStream* TStoreStream::Create(TStream* target, int8_t level) { return New<TStoreStream>(target, level); }

int32_t TStoreStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  // The target is moved only when something else has moved it: with base 100 and position 20 the
  // bytes must land at 120.
  if (mTarget->GetPosition() != mBase + mPosition) mTarget->SetPosition(mBase + mPosition);
  int32_t written = mTarget->Write(buffer, offset, count);
  mPosition += written;
  // Writing over earlier bytes leaves the size alone; only passing the old end raises it.
  if (mPosition > mSize) mSize = mPosition;
  return written;
}

bool SameMethodName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

namespace {

struct TPackEntry {
  std::string Name;
  TPackStreamClass Class;
};

// Filled with the built-in methods on first use, so no static-initialisation order matters.
std::vector<TPackEntry>& PackRegistry() {
  // Being first in the list, the built-in methods win over later registrations under the same
  // names.
  static std::vector<TPackEntry> registry{{"Store", &TStoreStream::Create},
                                          {"Deflate", &zippack::TDeflateStream::Create}};
  return registry;
}

std::mutex gPackRegistryLock;

}  // namespace

void RegisterPackMethod(const std::string& name, TPackStreamClass cls) {
  std::lock_guard<std::mutex> lock(gPackRegistryLock);
  PackRegistry().push_back({name, cls});
}

TPackStreamClass FindPackMethod(const std::string& name) {
  std::lock_guard<std::mutex> lock(gPackRegistryLock);
  for (const auto& e : PackRegistry())
    if (SameMethodName(e.Name, name)) return e.Class;
  return nullptr;
}

}  // namespace slm
