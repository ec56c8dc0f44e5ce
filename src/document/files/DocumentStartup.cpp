/*
 * Hands the start of four document units to StartProgramUnit in the order written, each as a name,
 * a short description and a lambda without captures that calls the unit's one install routine.
 */
#include "document/files/DocumentStartup.h"

#include "document/files/ObjectUtils.h"
#include "document/options/SlmImportSettings.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/sound/SlmAudioParser.h"
#include "foundation/app/kxUnitStartup.h"

namespace slm {

void StartDocumentUnits() {
  StartProgramUnit("SlmAudioParser", {"the show's sound tracks"}, [] { InstallShowAudioTracks(); });
  StartProgramUnit("ObjectUtils", {"the text keys of objects"}, [] { InstallShowTextKeys(); });
  StartProgramUnit("SlmImportSettings", {"the settings importer"}, [] { InstallSettingsImporter(); });
  StartProgramUnit("SlmProjectUtils", {"the dialog file filters"}, [] { InstallDialogFilters(); });
}

}  // namespace slm
