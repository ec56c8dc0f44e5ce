// The editor program's start-up before its program block: the interface's date formats, the log
// on the error output, then every library's units in link order (each starts its own in order).
#pragma once

namespace slm {

void StartPhotaviaProgram();

}  // namespace slm
