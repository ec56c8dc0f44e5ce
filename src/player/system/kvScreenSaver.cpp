#include "player/system/kvScreenSaver.h"

#include <cerrno>
#include <memory>

#include "foundation/core/kvHashUtils.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "platform/files/PlatformFiles.h"
#include "platform/sdl/SdlScreenSaver.h"
#include "player/system/kvProcessHooks.h"

namespace slm {

namespace {

TScreenSaverSwitch gSaverSwitch{&platform::IsScreenSaverActive, &platform::SetScreenSaverActive};
bool gScreenSaverMode = false;
bool gSaverSuppressed = false;
// The state the screen saver had before this process inhibited it.
bool gSaverActiveBefore = true;
std::unique_ptr<TInstanceLock> gInstanceLock;

TInstanceLock& ProgramInstanceLock() {
  if (!gInstanceLock) gInstanceLock = std::make_unique<TInstanceLock>(ProgramFileName(), GetTempRoot());
  return *gInstanceLock;
}

}  // namespace

bool InScreenSaverMode() { return gScreenSaverMode; }
bool ScreenSaverSuppressed() { return gSaverSuppressed; }

TScreenSaverSwitch SetScreenSaverSwitch(const TScreenSaverSwitch& sw) {
  const TScreenSaverSwitch previous = gSaverSwitch;
  gSaverSwitch = sw;
  gScreenSaverMode = false;
  gSaverSuppressed = false;
  gSaverActiveBefore = true;
  return previous;
}

bool BeginScreenSaverMode() {
  if (gScreenSaverMode) return false;
  // A screen saver runs with the system's saver switched on.
  gSaverSwitch.SetActive(true);
  gScreenSaverMode = true;
  gSaverSuppressed = false;
  return true;
}

bool SuppressScreenSaver() {
  if (gScreenSaverMode || gSaverSuppressed) return false;
  gSaverActiveBefore = gSaverSwitch.IsActive();
  gSaverSwitch.SetActive(false);
  gSaverSuppressed = true;
  return true;
}

bool RestoreScreenSaver() {
  if (!gSaverSuppressed) return false;
  gSaverSwitch.SetActive(gSaverActiveBefore);
  gSaverSuppressed = false;
  return true;
}

bool IsAnotherInstanceRunning() { return ProgramInstanceLock().IsAnotherInstanceRunning(); }

void InstallScreenSaverHooks() {
  TProcessHooks& hooks = ProcessHooks();
  hooks.BeginScreenSaverMode = &BeginScreenSaverMode;
  hooks.SuppressScreenSaver = &SuppressScreenSaver;
  hooks.RestoreScreenSaver = &RestoreScreenSaver;
  hooks.IsAnotherInstanceRunning = &IsAnotherInstanceRunning;
  ProgramInstanceLock();
}

void FinalizeScreenSaver() {
  // Screen-saver mode changed nothing that needs undoing here; a suppressed run puts back the
  // state the user had, rather than forcing the saver on.
  if (!gScreenSaverMode) RestoreScreenSaver();
  gInstanceLock.reset();
}

// --- the instance lock ---------------------------------------------------------------------------

std::string InstanceLockName(const std::u16string& programPath) {
  const std::u16string file = ExtractFileNameW(programPath);
  const std::u16string folder = ExtractFilePathW(programPath, false);
  return "Instance_ID" + std::to_string(ElfHashW(programPath)) + std::to_string(ElfHashW(folder)) +
         std::to_string(ElfHashW(file)) + WideToUTF8(file);
}

struct TInstanceLock::TState {
  platform::TExclusiveFileLock Lock;
  std::string Path;
  bool Broken = false;  // the lock file cannot be made
};

TInstanceLock::TInstanceLock(const std::u16string& programPath, const std::u16string& folder) : mState(new TState) {
  std::string dir = WideToUTF8(folder);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  mState->Path = dir + InstanceLockName(programPath) + ".lock";
  if (!mState->Lock.TryAcquire(mState->Path) && errno != EWOULDBLOCK) mState->Broken = true;
}

TInstanceLock::~TInstanceLock() { delete mState; }

bool TInstanceLock::Held() const { return mState->Lock.Held(); }

bool TInstanceLock::IsAnotherInstanceRunning() {
  if (mState->Broken) return true;
  if (mState->Lock.Held()) return false;
  // The holder may have ended: then the lock is ours from now on.
  return !mState->Lock.TryAcquire(mState->Path);
}

}  // namespace slm
