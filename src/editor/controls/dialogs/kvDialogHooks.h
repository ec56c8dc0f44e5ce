// Fills the document library's message seams with the frame message box: the question about a
// file picked under another name, the error report of loading, and the notice of two files that
// share a name; and the missing file's search with the toolkit's open dialog. The editor's start-up calls InstallDialogHooks. Main thread only.
#pragma once

namespace slm {

// Idempotent; Finalize empties the seams again.
void InstallDialogHooks();
void FinalizeDialogHooks();

}  // namespace slm
