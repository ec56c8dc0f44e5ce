// The editor's side of background video conversion: the converter's folders, creating and
// restarting conversion tasks (one folder each under the tasks folder, with its "task.info"), and
// starting the converter program.
//
// Folders: DataFolder is "Config" of section "Params" in "../MAIN/Settings.ini" beside the program
// folder (default "%LOCALAPPDATA%/Korvell/"), with a trailing "/" and its path macros expanded;
// ConverterFolder is DataFolder + "Transcodia/", TasksFolder ConverterFolder + "Tasks/". The
// converter is "Transcodia/Transcodia" in the parent folder of the program folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

struct TConvertFolders {
  std::u16string DataFolder;
  std::u16string ConverterFolder;
  std::u16string TasksFolder;
  std::u16string ConverterProgram;
  std::u16string Language;  // the converter's language name ("English" ...)
};

// The folders, read on first use.
const TConvertFolders& ConvertFolders();
// Reads them again (after the settings or the environment changed).
void ResetConvertFolders();

// Names in the converter's language (its language file beside the program, section "status",
// "Interlace" or "Qualitys"; English where it has none): states 0 "Pending", 1 "Converting",
// 2 "Pause", 3 "Complete", 4 "Error", 5 "Stop"; interlace "Auto", "Progressive", "FieldA",
// "FieldB"; quality "Low", "Normal", "High". Empty for other numbers.
std::u16string ConvertStateName(int32_t state);
std::u16string ConvertInterlaceName(int32_t index);
std::u16string ConvertQualityName(int32_t index);
// The file-dialog filters of video files: "All video files (*.avi, ...)|*.avi;*.mpg;..." and
// "AVI video file|*.avi".
std::u16string AllVideoFilesFilter();
std::u16string AviFileFilter();

// Creates a task for the input (see the .cpp); taskFolder receives its folder, empty when no task
// was made (no tasks folder, no input, no video, no folder or no lock on its file).
void CreateConversionTask(const std::u16string& tasksFolder, const std::u16string& input,
                          const std::u16string& output, bool paused, std::u16string& taskFolder);
// Sets completed tasks whose output is gone back to waiting, makes a task for each input that has
// none (outputs: the given one, or empty for the default; an input that already has a task or
// gets none has its output replaced by an empty entry), starts the converter, and answers the
// number of tasks queued. inputs and outputs must have equal counts (an assertion).
int32_t RestartConversionTasks(const std::vector<std::u16string>& inputs, std::vector<std::u16string>& outputs,
                               bool paused, bool background);
// RestartConversionTasks with the default output for every input.
int32_t QueueConversion(const std::vector<std::u16string>& inputs, bool paused, bool background);
// True when a new file can be made in the folder: a file of a fresh name is created there and
// deleted again (no file of the user's is touched).
bool CanCreateFileIn(const std::u16string& folder);
// Starts the converter without waiting; background adds "-minimize". False when it cannot start.
bool StartConverter(bool background);
// What RestartConversionTasks starts the converter with: StartConverter (tests record the calls).
using TConverterStarter = bool (*)(bool background);
extern TConverterStarter ConverterStarter;

}  // namespace slm
