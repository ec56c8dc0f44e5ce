// Named objects shared between the suite's processes: blocks of shared memory, mutexes that report
// an owner that ended inside them, and events. They stand in for the system's named file mappings,
// mutexes and events.
//
// A name is 1 to 200 characters of A-Z a-z 0-9 { } . _ - (no "/": a name never leaves the shared
// memory folder). Objects are private to the user (mode 0600) and live while any process holds them:
// the last holder to close removes the name, also after the others were killed. An empty name makes
// an unnamed object, shared only with processes forked after its creation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace slm::platform {

bool IsValidSharedName(std::string_view name);

// Whether some process holds the named object (of any kind). A name whose holders all ended without
// closing it is removed here and answers false; one that its creator is still making answers true.
bool IsSharedNameHeld(const std::string& name);

// One mapping of a named object; what the three kinds below share.
struct TSharedView {
  int Fd = -1;
  void* View = nullptr;
  size_t Size = 0;
  std::string Path;  // the system's name; empty for an unnamed object
  bool Created = false;
};

// A block of shared memory; a new block is all zero.
class TSharedMemory {
 public:
  TSharedMemory() = default;
  ~TSharedMemory() { Close(); }
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;

  // A new block of size bytes; false when the name is taken or invalid, or the system refuses.
  bool Create(const std::string& name, size_t size);
  // Maps the first size bytes of an existing block; false when there is none of that name or it is
  // smaller than size.
  bool Open(const std::string& name, size_t size);
  void Close();
  // For a holder done with the name while it keeps the object: the name goes now when no other
  // holder is left, otherwise with the last of them; this one no longer counts as a holder.
  void ReleaseName();

  bool IsOpen() const { return mView.View != nullptr; }
  bool Creator() const { return mView.Created; }
  void* Memory() const { return mView.View; }
  size_t Size() const { return mView.Size; }

 private:
  TSharedView mView;
};

enum class TLockResult {
  Acquired,
  Abandoned,  // acquired, but its previous owner ended holding it
  TimedOut,
  Failed,
};

// A mutex of processes; a thread that holds it may take it again (one Unlock per lock). A process
// that ends holding it hands it to the next locker with Abandoned; it stays usable.
class TProcessMutex {
 public:
  TProcessMutex() = default;
  ~TProcessMutex() { Close(); }
  TProcessMutex(const TProcessMutex&) = delete;
  TProcessMutex& operator=(const TProcessMutex&) = delete;

  // Creates the mutex, or opens it when the name exists.
  bool Create(const std::string& name);
  // Opens an existing mutex only.
  bool Open(const std::string& name);
  // Releases what this object still holds first: a closed mutex must not stay locked by a thread.
  void Close();
  // For a holder done with the name while it keeps the object: the name goes now when no other
  // holder is left, otherwise with the last of them; this one no longer counts as a holder.
  void ReleaseName();

  // ms < 0 waits without limit.
  TLockResult Lock(int32_t ms);
  // False when the calling thread does not hold it.
  bool Unlock();

  bool IsOpen() const { return mView.View != nullptr; }
  bool Creator() const { return mView.Created; }

 private:
  TSharedView mView;
  int32_t mHeld = 0;  // locks taken through this object and not yet given back
};

// An event of processes: manual reset (stays set until Reset, wakes every waiter) or automatic
// reset (one waiter takes each Set). A manual-reset waiter also returns when a Set came after it
// began to wait and a Reset followed before it woke.
class TProcessEvent {
 public:
  TProcessEvent() = default;
  ~TProcessEvent() { Close(); }
  TProcessEvent(const TProcessEvent&) = delete;
  TProcessEvent& operator=(const TProcessEvent&) = delete;

  // Creates the event, or opens it when the name exists (the existing event keeps its kind and
  // state).
  bool Create(const std::string& name, bool manualReset, bool initialState);
  bool Open(const std::string& name);
  void Close();
  // For a holder done with the name while it keeps the object: the name goes now when no other
  // holder is left, otherwise with the last of them; this one no longer counts as a holder.
  void ReleaseName();

  bool Set();
  bool Reset();
  // True when signalled within ms; ms < 0 waits without limit, 0 only looks.
  bool Wait(int32_t ms);

  bool IsOpen() const { return mView.View != nullptr; }
  bool Creator() const { return mView.Created; }

 private:
  TSharedView mView;
};

}  // namespace slm::platform
