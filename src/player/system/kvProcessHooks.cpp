/*
 * Keeps one process-wide, mutable table of function pointers, so hooks assigned through the
 * returned reference stay until ResetProcessHooks overwrites all four.
 */
#include "player/system/kvProcessHooks.h"

namespace slm {

namespace {

bool NoProcessHook() { return false; }

TProcessHooks gProcessHooks{&NoProcessHook, &NoProcessHook, &NoProcessHook, &NoProcessHook};

}  // namespace

TProcessHooks& ProcessHooks() { return gProcessHooks; }

void ResetProcessHooks() { gProcessHooks = {&NoProcessHook, &NoProcessHook, &NoProcessHook, &NoProcessHook}; }

}  // namespace slm
