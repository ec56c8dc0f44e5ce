#include "platform/ipc/SharedObjects.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <new>

namespace slm::platform {

namespace {

constexpr size_t kMaxNameLength = 200;
constexpr uint32_t kReadyMark = 0x534C4D31;
// How long an opener waits for a creator that is still setting its object up.
constexpr auto kSetUpPatience = std::chrono::milliseconds(2000);

struct TMutexBlock {
  std::atomic<uint32_t> Ready;
  uint32_t Reserved;
  pthread_mutex_t Mutex;
};

// The event is a futex word: a waiter sleeps on the generation, which every Set advances. A shared
// condition variable would keep the count of a waiter killed inside it, and later signals could
// then wait for that waiter for ever; a bare word has no such state.
struct TEventBlock {
  std::atomic<uint32_t> Ready;
  uint32_t ManualReset;
  std::atomic<uint32_t> State;
  std::atomic<uint32_t> Generation;
};

enum class TOpenMode { CreateNew, OpenExisting, CreateOrOpen };

std::string SystemName(const std::string& name) {
  // The user's number keeps two users' objects of one name apart.
  return "/slm." + std::to_string(getuid()) + "." + name;
}

void* MapShared(int fd, size_t size) {
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | (fd < 0 ? MAP_ANONYMOUS : 0), fd, 0);
  return view == MAP_FAILED ? nullptr : view;
}

void CloseView(TSharedView& view) {
  if (view.View) munmap(view.View, view.Size);
  if (view.Fd >= 0) {
    // Every holder keeps a shared lock on the object: the one that gets the exclusive lock is the
    // last, and removes the name unless an earlier last holder did already.
    struct stat st {};
    if (flock(view.Fd, LOCK_EX | LOCK_NB) == 0 && fstat(view.Fd, &st) == 0 && st.st_nlink > 0)
      shm_unlink(view.Path.c_str());
    close(view.Fd);
  }
  view = TSharedView{};
}

void ReleaseViewName(TSharedView& view) {
  if (view.Fd < 0) return;
  flock(view.Fd, LOCK_UN);
  struct stat st {};
  if (flock(view.Fd, LOCK_EX | LOCK_NB) == 0 && fstat(view.Fd, &st) == 0 && st.st_nlink > 0)
    shm_unlink(view.Path.c_str());
  flock(view.Fd, LOCK_UN);
}

// The ready mark of an object with a header, or true for a plain block.
bool IsSetUp(const void* view, bool headed) {
  return !headed || static_cast<const std::atomic<uint32_t>*>(view)->load(std::memory_order_acquire) == kReadyMark;
}

template <typename TSetUp>
bool OpenNamed(TSharedView& out, const std::string& name, size_t size, TOpenMode mode, bool headed,
               TSetUp setUp) {
  if (out.View || size == 0) return false;
  if (name.empty()) {
    if (mode == TOpenMode::OpenExisting) return false;
    void* view = MapShared(-1, size);
    if (!view) return false;
    setUp(view);
    out.View = view;
    out.Size = size;
    out.Created = true;
    return true;
  }
  if (!IsValidSharedName(name)) return false;
  const std::string path = SystemName(name);
  const auto giveUp = std::chrono::steady_clock::now() + kSetUpPatience;
  for (int round = 0;; ++round) {
    if (round > 0) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      if (round < 100) {
        sched_yield();
      } else {
        const timespec nap{0, 1000000};
        nanosleep(&nap, nullptr);
      }
    }
    if (mode != TOpenMode::OpenExisting) {
      const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        // Held before it has a size: an object with a size and no holder is one whose holders all
        // ended (see IsSharedNameHeld).
        flock(fd, LOCK_SH);
        void* view = ftruncate(fd, static_cast<off_t>(size)) == 0 ? MapShared(fd, size) : nullptr;
        if (!view) {
          shm_unlink(path.c_str());
          close(fd);
          return false;
        }
        setUp(view);
        out = TSharedView{fd, view, size, path, true};
        return true;
      }
      if (errno != EEXIST || mode == TOpenMode::CreateNew) return false;
    }
    const int fd = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Its last holder removed it between the two calls: make it anew.
      if (errno == ENOENT && mode == TOpenMode::CreateOrOpen) continue;
      return false;
    }
    struct stat st {};
    if (flock(fd, LOCK_SH) != 0 || fstat(fd, &st) != 0) {
      close(fd);
      return false;
    }
    if (st.st_nlink == 0) {  // removed by its last holder while this one opened it
      close(fd);
      if (mode == TOpenMode::OpenExisting) return false;
      continue;
    }
    if (static_cast<uint64_t>(st.st_size) < size) {
      close(fd);
      if (!headed) return false;
      continue;  // the creator has not sized it yet
    }
    void* view = MapShared(fd, size);
    if (!view) {
      close(fd);
      return false;
    }
    if (!IsSetUp(view, headed)) {
      munmap(view, size);
      close(fd);
      continue;
    }
    out = TSharedView{fd, view, size, path, false};
    return true;
  }
}

void SetUpMutex(void* view) {
  auto* block = static_cast<TMutexBlock*>(view);
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&block->Mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  new (&block->Ready) std::atomic<uint32_t>(0);
  block->Ready.store(kReadyMark, std::memory_order_release);
}

timespec ClockAfter(clockid_t clock, int32_t ms) {
  timespec at{};
  clock_gettime(clock, &at);
  at.tv_sec += ms / 1000;
  at.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
  if (at.tv_nsec >= 1000000000) {
    at.tv_sec += 1;
    at.tv_nsec -= 1000000000;
  }
  return at;
}

long Futex(std::atomic<uint32_t>* word, int operation, uint32_t value, const timespec* timeout) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), operation, value, timeout, nullptr, 0);
}

}  // namespace

bool IsValidSharedName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '{' ||
                    c == '}' || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsSharedNameHeld(const std::string& name) {
  if (!IsValidSharedName(name)) return false;
  const std::string path = SystemName(name);
  const int fd = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool held = true;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_nlink == 0) {
    held = false;
  } else if (st.st_size > 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Sized and nobody's: its holders were killed before they could close it.
    if (fstat(fd, &st) == 0 && st.st_nlink > 0) shm_unlink(path.c_str());
    held = false;
  }
  close(fd);
  return held;
}

// --- TSharedMemory -----------------------------------------------------------------------------

bool TSharedMemory::Create(const std::string& name, size_t size) {
  return OpenNamed(mView, name, size, TOpenMode::CreateNew, false, [](void*) {});
}

bool TSharedMemory::Open(const std::string& name, size_t size) {
  return !name.empty() && OpenNamed(mView, name, size, TOpenMode::OpenExisting, false, [](void*) {});
}

void TSharedMemory::Close() { CloseView(mView); }

void TSharedMemory::ReleaseName() { ReleaseViewName(mView); }

// --- TProcessMutex -----------------------------------------------------------------------------

bool TProcessMutex::Create(const std::string& name) {
  return OpenNamed(mView, name, sizeof(TMutexBlock), TOpenMode::CreateOrOpen, true, SetUpMutex);
}

bool TProcessMutex::Open(const std::string& name) {
  return !name.empty() && OpenNamed(mView, name, sizeof(TMutexBlock), TOpenMode::OpenExisting, true, SetUpMutex);
}

void TProcessMutex::ReleaseName() { ReleaseViewName(mView); }

void TProcessMutex::Close() {
  if (!IsOpen()) return;
  // A robust mutex is linked into its holder's list of held mutexes: unmapping one that is still
  // held would leave that list pointing at nothing.
  pthread_mutex_t* mutex = &static_cast<TMutexBlock*>(mView.View)->Mutex;
  while (mHeld > 0) {
    --mHeld;
    if (pthread_mutex_unlock(mutex) != 0) {
      mHeld = 0;
      break;
    }
  }
  CloseView(mView);
}

TLockResult TProcessMutex::Lock(int32_t ms) {
  if (!IsOpen()) return TLockResult::Failed;
  pthread_mutex_t* mutex = &static_cast<TMutexBlock*>(mView.View)->Mutex;
  int rc;
  if (ms < 0) {
    rc = pthread_mutex_lock(mutex);
  } else if (ms == 0) {
    rc = pthread_mutex_trylock(mutex);
  } else {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer of this compiler does not see pthread_mutex_clocklock: a lock taken so
    // would be unknown to it, and so would be what the lock orders. The wall clock serves there.
    const timespec deadline = ClockAfter(CLOCK_REALTIME, ms);
    rc = pthread_mutex_timedlock(mutex, &deadline);
#else
    const timespec deadline = ClockAfter(CLOCK_MONOTONIC, ms);
    rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
#endif
  }
  switch (rc) {
    case 0:
      ++mHeld;
      return TLockResult::Acquired;
    case EOWNERDEAD:
      // The system's mutexes stay usable after an abandonment; so does this one.
      pthread_mutex_consistent(mutex);
      ++mHeld;
      return TLockResult::Abandoned;
    case ETIMEDOUT:
    case EBUSY:
      return TLockResult::TimedOut;
    default:
      return TLockResult::Failed;
  }
}

bool TProcessMutex::Unlock() {
  if (!IsOpen() || mHeld == 0) return false;
  --mHeld;  // before the release: the next holder may be a thread of this process
  if (pthread_mutex_unlock(&static_cast<TMutexBlock*>(mView.View)->Mutex) == 0) return true;
  ++mHeld;
  return false;
}

// --- TProcessEvent -----------------------------------------------------------------------------

bool TProcessEvent::Create(const std::string& name, bool manualReset, bool initialState) {
  return OpenNamed(mView, name, sizeof(TEventBlock), TOpenMode::CreateOrOpen, true, [&](void* view) {
    auto* block = static_cast<TEventBlock*>(view);
    block->ManualReset = manualReset ? 1 : 0;
    new (&block->State) std::atomic<uint32_t>(initialState ? 1 : 0);
    new (&block->Generation) std::atomic<uint32_t>(0);
    new (&block->Ready) std::atomic<uint32_t>(0);
    block->Ready.store(kReadyMark, std::memory_order_release);
  });
}

bool TProcessEvent::Open(const std::string& name) {
  return !name.empty() &&
         OpenNamed(mView, name, sizeof(TEventBlock), TOpenMode::OpenExisting, true, [](void*) {});
}

void TProcessEvent::Close() { CloseView(mView); }

void TProcessEvent::ReleaseName() { ReleaseViewName(mView); }

bool TProcessEvent::Set() {
  if (!IsOpen()) return false;
  auto* block = static_cast<TEventBlock*>(mView.View);
  block->State.store(1, std::memory_order_release);
  block->Generation.fetch_add(1, std::memory_order_acq_rel);
  Futex(&block->Generation, FUTEX_WAKE, INT_MAX, nullptr);
  return true;
}

bool TProcessEvent::Reset() {
  if (!IsOpen()) return false;
  static_cast<TEventBlock*>(mView.View)->State.store(0, std::memory_order_release);
  return true;
}

bool TProcessEvent::Wait(int32_t ms) {
  if (!IsOpen()) return false;
  auto* block = static_cast<TEventBlock*>(mView.View);
  const bool manual = block->ManualReset != 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  const uint32_t start = block->Generation.load(std::memory_order_acquire);
  for (;;) {
    // The generation is read before the state: a Set between the two shows in the futex word.
    const uint32_t generation = block->Generation.load(std::memory_order_acquire);
    if (manual) {
      if (block->State.load(std::memory_order_acquire) != 0 || generation != start) return true;
    } else {
      uint32_t set = 1;
      if (block->State.compare_exchange_strong(set, 0, std::memory_order_acq_rel)) return true;
    }
    timespec remaining{};
    const timespec* timeout = nullptr;
    if (ms >= 0) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::nanoseconds::zero()) return false;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      remaining.tv_sec = static_cast<time_t>(ns / 1000000000);
      remaining.tv_nsec = static_cast<long>(ns % 1000000000);
      timeout = &remaining;
    }
    Futex(&block->Generation, FUTEX_WAIT, generation, timeout);
  }
}

}  // namespace slm::platform
