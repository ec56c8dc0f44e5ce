// The system screen saver while a show plays, and the single-instance test of screen-saver runs.
// The screen saver is inhibited for an ordinary run and let run again at exit in the state it had
// before; a screen-saver run leaves it alone. Two players started from the same program file share
// one instance lock (an flock on a file in the user's temporary root); a copy of the program in
// another folder has a lock of its own. Main thread.
#pragma once
#include <string>

namespace slm {

// Screen-saver mode, once per process: true the first time, false afterwards.
bool BeginScreenSaverMode();
// Inhibits the screen saver and display sleep unless screen-saver mode began or it is already
// inhibited; true when it acted.
bool SuppressScreenSaver();
// Lets the screen saver run again when this process inhibited it; true when it acted.
bool RestoreScreenSaver();
// True when another process of the same program file holds the instance lock (also when the lock
// could not be made at all).
bool IsAnotherInstanceRunning();

// Replaces the four process hooks with the routines above and takes the instance lock.
void InstallScreenSaverHooks();
// The exit: the screen saver gets back the state it had before a suppressed run.
void FinalizeScreenSaver();

bool InScreenSaverMode();
bool ScreenSaverSuppressed();

// The name of the instance lock of a program file: "Instance_ID" + the ELF hashes of the path,
// its folder (no trailing separator) and its file name in decimal, + the file name.
std::string InstanceLockName(const std::u16string& programPath);

// The instance lock of one program file.
class TInstanceLock {
 public:
  // Takes the lock file named after the program file in the folder when nobody holds it.
  TInstanceLock(const std::u16string& programPath, const std::u16string& folder);
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // False while this lock holds the file or can take it now (its holder ended); true while another
  // holder has it or the file cannot be made.
  bool IsAnotherInstanceRunning();
  bool Held() const;

 private:
  struct TState;
  TState* mState;
};

// The system's switch as the screen-saver routines see it (tests put in their own).
struct TScreenSaverSwitch {
  bool (*IsActive)();
  void (*SetActive)(bool active);
};
// Returns the previous switch; resets the two flags.
TScreenSaverSwitch SetScreenSaverSwitch(const TScreenSaverSwitch& sw);

}  // namespace slm
