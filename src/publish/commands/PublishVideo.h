// Publishing the current project as a video: the main window's command writes a copy of the
// project into a folder of its own in the temporary folder (a fresh one per publish, so that an
// encoding still running never has its project replaced or deleted by the next one) and hands it
// to the options dialog of the kind, which starts the encoder process. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace slm {

class TForm1;
class TFormServices;

// The whole command: 0 HD, 1 AVI, 2 mobile, 3 video service, 4 web page. Nothing happens for a
// project without slides.
void PublishVideo(TForm1* form, int32_t kind);
// The copy of the project written for one publish (empty when it could not be written).
std::u16string WriteVideoProjectCopy(TForm1* form);

// The dialogs by kind, in the order the command calls them; tests record the calls. Empty: the
// options dialogs themselves.
extern std::function<void(TFormServices* owner, int32_t kind, const std::u16string& projectFile,
                          const std::u16string& outputFolder)>
    VideoOptionsDialogHook;

// Installs the menu commands of the five kinds ("ExportasvideoforPCandMac1Click",
// "CreateAVIfile1Click", "ExportasvideoforiPhone1Click", "PublishonYoutube1Click",
// "PublishHTML5Click").
void InstallPublishVideoCommands();

}  // namespace slm
