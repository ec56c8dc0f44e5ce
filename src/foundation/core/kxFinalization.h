// The end of the foundation's units, run by a program before it exits. Static destructors cannot
// do this: their order across libraries is not ours to choose, and threads may still be running.
#pragma once

namespace slm {

// Frees the shared multi-timer, then ends the postman, the monitors (waiting up to 10000 ms for
// their workers), the log and the lock unit (waiting up to 5000 ms for counted threads), in that
// order. Call it once, on the main thread, after the application object has been released.
void FinalizeFoundation();

}  // namespace slm
