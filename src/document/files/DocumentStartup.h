// The document library's units at program start: the show's sound tracks, the text keys of
// objects, the importer of earlier settings and the file filters of the dialogs.
#pragma once

namespace slm {

void StartDocumentUnits();

}  // namespace slm
