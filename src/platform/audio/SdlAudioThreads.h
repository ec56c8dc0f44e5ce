// SDL keeps data per calling thread (its error text) and frees it by itself only on threads it
// started; the audio calls come from threads of ours, which give theirs back when they end.
#pragma once
#include <SDL.h>

namespace slm::platform {

// Marks the calling thread: its SDL data is freed when it ends. Called before any SDL call.
inline void FreeSdlDataAtThreadEnd() {
  thread_local struct TSdlThreadData {
    ~TSdlThreadData() { SDL_TLSCleanup(); }
  } data;
  (void)data;
}

// SDL's audio for the calling thread.
inline int InitSdlAudio() {
  FreeSdlDataAtThreadEnd();
  return SDL_InitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace slm::platform
