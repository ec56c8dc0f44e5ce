#include "editor/filebrowser/lists/FileBrowserStartup.h"

#include "editor/filebrowser/dialogs/winFileDialogs.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "foundation/app/kxUnitStartup.h"

namespace slm {

void StartFileBrowserUnits() {
  // Every styles object made from here on makes the editor's list look.
  StartProgramUnit("MyListTheme", {"AllocListTheme"}, [] { InstallMyListTheme(); });
  // File-browser units of their own that fill hooks start here, in link order.
  StartProgramUnit("winFileDialogs", {"OpenFileDialogHook", "SaveFileDialogHook", "FolderDialogHook"},
                   [] { InstallFileDialogs(); }, [] { FinalizeFileDialogs(); });
}

}  // namespace slm
