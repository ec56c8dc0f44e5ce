/*
 * Routes the opening, closing, positioning and reading of streams through one shared registry,
 * whose methods hold its lock for the length of a call. Callers in C reach the same registry
 * through a table of callbacks, which turn standard exceptions into 0 or -1. The lock does not
 * span calls, so a Seek and the Read that depends on it need one user of the stream at a time. The
 * rest handles the variable bit rate flag kept inside the wave format and the number after the
 * last question mark of a stream name.
 */
#include "media/audio/MusicTypes.h"

#include <cstring>
#include <mutex>
#include <span>

#include "foundation/app/kxThreads2.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kxWideStrUtils.h"
#include "media/audio/Mp3ShiftStream.h"

namespace slm {

TSourceOpenVetoHook SourceOpenVetoHook = nullptr;

bool SameWaveFormat(const TWaveFormatEx& a, const TWaveFormatEx& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

bool TMediaInfo::VbrFlag() const {
  int32_t flag = 0;
  // The flag lives in the first four extra bytes of the format; copying it avoids any demand on
  // their alignment.
  std::memcpy(&flag, Wave.Extra, sizeof(flag));
  return flag != 0;
}

void TMediaInfo::SetVbrFlag(bool vbr) {
  const int32_t flag = vbr ? -1 : 0;
  std::memcpy(Wave.Extra, &flag, sizeof(flag));
}

// --- the registry ---------------------------------------------------------------------------------

TStreamWrapperClass::TStreamWrapperClass() : mLock(New<TSafeCriticalSection>()) {}

void TStreamWrapperClass::Dispose() {
  FreeAndNil(mLock);
  TRefObject::Dispose();
}

TStream* TStreamWrapperClass::OpenStream(TObject* owner, const std::u16string& name, const TStreamOpener& opener) {
  TLocked<TSafeCriticalSection> guard(mLock);
  // A given opener replaces the whole default path, so the veto hook is not asked. Without one, a
  // null result can mean a veto.
  if (opener) return opener(owner, name);
  if (SourceOpenVetoHook != nullptr && SourceOpenVetoHook(name)) return nullptr;
  return TFileStream::CreateOpen(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

TStream* TStreamWrapperClass::OpenShiftedStream(TObject* owner, const std::u16string& name,
                                                const TStreamOpener& opener, int64_t shift) {
  TLocked<TSafeCriticalSection> guard(mLock);
  // OpenStream takes the same lock again, so the critical section must let its owner enter twice.
  TStream* inner = OpenStream(owner, name, opener);
  if (inner == nullptr) return nullptr;
  try {
    return New<TMp3ShiftStream>(inner, shift);
  } catch (...) {  // the inner stream must not be lost; the failure goes on to the caller
    inner->Free();
    throw;
  }
}

void TStreamWrapperClass::CloseStream(TObject* owner, TStream* stream, const TStreamCloser& closer) {
  if (stream == nullptr) return;
  TLocked<TSafeCriticalSection> guard(mLock);
  TStream* target = stream;
  if (auto* shift = dynamic_cast<TMp3ShiftStream*>(stream)) {
    // The inner stream is fetched before the view is freed, because the view does not own it. The
    // closer receives the stream its opener made, not the view.
    target = shift->Inner();
    shift->Free();
  }
  if (closer) closer(owner, target);
  else target->Free();
}

int64_t TStreamWrapperClass::Tell(TStream* stream) {
  TLocked<TSafeCriticalSection> guard(mLock);
  return stream->GetPosition();
}

int64_t TStreamWrapperClass::Seek(TStream* stream, int32_t whence, int64_t offset) {
  TLocked<TSafeCriticalSection> guard(mLock);
  int64_t position = 0;
  switch (whence) {
    case 0:
      position = offset;
      break;
    case 1:
      position = stream->GetPosition() + offset;
      break;
    case 2:
      // From the end, the offset counts backwards: 128 in a stream of 1000 bytes leads to 872.
      position = stream->GetSize() - offset;
      break;
    default:
      SLM_FAIL("Assertion failure");
  }
  stream->SetPosition(position);
  // Returns the position the stream reports, so a caller can compare it with the one it asked for.
  return stream->GetPosition();
}

int32_t TStreamWrapperClass::Read(TStream* stream, void* buffer, int32_t count) {
  if (count <= 0) return 0;
  TLocked<TSafeCriticalSection> guard(mLock);
  return stream->Read(std::span<uint8_t>(static_cast<uint8_t*>(buffer), static_cast<size_t>(count)), 0, count);
}

int64_t TStreamWrapperClass::Size(TStream* stream) {
  TLocked<TSafeCriticalSection> guard(mLock);
  return stream->GetSize();
}

namespace {

// This mutex guards the creation and release of the registry; the registry's own lock guards the
// streams.
struct TRegistrySlot {
  std::mutex Lock;
  TRef<TStreamWrapperClass> Registry;
};

TRegistrySlot& RegistrySlot() {
  static auto* slot = new TRegistrySlot();  // lives until the process ends
  return *slot;
}

// --- the callback table: nothing may be thrown into the callers' C frames -----------------------

TStream* AsStream(void* stream) { return static_cast<TStream*>(stream); }

int64_t CallbackRead64(void* stream, void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (count > kMaxCallbackRead) {
    SLM_REPORT_FAILURE("Too many");
    return 0;
  }
  try {
    TStreamWrapperClass* registry = StreamWrapper();
    int64_t done = 0;
    // Read counts in 32 bits, so a large request goes in pieces of at most 16 MiB: 40 MiB take 16,
    // 16 and 8. A short piece does not end the loop, only one that brings nothing. An exception
    // gives 0 even if earlier pieces have arrived.
    while (done < count) {
      const int32_t n = registry->Read(AsStream(stream), static_cast<uint8_t*>(buffer) + done,
                                       static_cast<int32_t>(std::min<int64_t>(count - done, 1 << 24)));
      if (n <= 0) break;
      done += n;
    }
    return done;
  } catch (const std::exception&) {
    return 0;
  }
}

int64_t CallbackRead(void* stream, void* buffer, int32_t count) { return CallbackRead64(stream, buffer, count); }

int64_t CallbackTell(void* stream) {
  try {
    return StreamWrapper()->Tell(AsStream(stream));
  } catch (const std::exception&) {
    return -1;
  }
}

int64_t CallbackSize(void* stream) {
  try {
    return StreamWrapper()->Size(AsStream(stream));
  } catch (const std::exception&) {
    return -1;
  }
}

int64_t CallbackSeek64(void* stream, int64_t offset, int32_t whence) {
  // Checked here because Seek asserts on an unknown whence, while a C caller should get -1.
  if (whence < 0 || whence > 2) {
    SLM_REPORT_FAILURE("Assertion failure");
    return -1;
  }
  try {
    TStreamWrapperClass* registry = StreamWrapper();
    if (whence == 0 && offset < 0) return -1;
    return registry->Seek(AsStream(stream), whence, offset);
  } catch (const std::exception&) {
    return -1;
  }
}

int64_t CallbackSeek(void* stream, int32_t offset, int32_t whence) { return CallbackSeek64(stream, offset, whence); }

// The 32-bit entries come first, then the 64-bit ones. Tell and Size serve both halves, as they
// already return 64 bits.
const platform::TStreamCallbackTable kCallbacks = {CallbackRead,   CallbackTell,   CallbackSeek,   CallbackSize,
                                                   CallbackRead64, CallbackTell,   CallbackSeek64, CallbackSize};

}  // namespace

TStreamWrapperClass* StreamWrapper() {
  TRegistrySlot& s = RegistrySlot();
  std::lock_guard<std::mutex> guard(s.Lock);
  // Made on first use, and again if a call comes after FinalizeMusicTypes. The slot keeps the
  // reference and the caller gets a plain pointer, so code that must outlast the release needs a
  // reference of its own.
  if (!s.Registry) s.Registry = MakeRef<TStreamWrapperClass>();
  return s.Registry.Get();
}

TRef<TStreamWrapperClass> HoldStreamWrapper() { return TRef<TStreamWrapperClass>::Share(StreamWrapper()); }

void FinalizeMusicTypes() {
  TRegistrySlot& s = RegistrySlot();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Registry.Reset();
}

const platform::TStreamCallbackTable& StreamCallbackTable() { return kCallbacks; }

std::u16string StripStreamSuffix(const std::u16string& name) {
  // The last mark counts: "a?b?3" becomes "a?b".
  const size_t mark = name.rfind(u'?');
  return mark == std::u16string::npos ? name : name.substr(0, mark);
}

int32_t GetStreamSuffixNumber(const std::u16string& name) {
  const size_t mark = name.rfind(u'?');
  // "song.mp3?12" gives 12; a name with no mark, or with nothing after it, gives 0.
  if (mark == std::u16string::npos || mark + 1 >= name.size()) return 0;
  return StrToIntDefW(name.substr(mark + 1), 0);
}

}  // namespace slm
