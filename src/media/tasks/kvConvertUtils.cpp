/*
 * Locates the converter's folders and texts, creates task folders for it and launches it. Settings
 * are read once into a process-wide state behind a mutex, and translated names load them through
 * ConvertFolders when needed. Queueing runs from QueueConversion through RestartConversionTasks,
 * which revives or skips known inputs, has CreateConversionTask write the others and then calls
 * ConverterStarter.
 */
#include "media/tasks/kvConvertUtils.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/desktop/winExec.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvFileUtils.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/tasks/kvTaskMonitor.h"
#include "media/video/kvVideoSource.h"

namespace slm {

namespace {

constexpr uint32_t kCreateLockMs = 10000;
constexpr uint32_t kRestartLockMs = 1000;

// Indexed by task state, so the order must match the state values: 0 is Pending and 2 is Pause.
// Each English name is also the key in the language file and the fallback text.
const char16_t* const kStateNames[] = {u"Pending", u"Converting", u"Pause", u"Complete", u"Error", u"Stop"};
const char16_t* const kInterlaceNames[] = {u"Auto", u"Progressive", u"FieldA", u"FieldB"};
const char16_t* const kQualityNames[] = {u"Low", u"Normal", u"High"};

struct TConvertState {
  std::mutex Lock;
  std::optional<TConvertFolders> Folders;
  TIniFile* LanguageFile = nullptr;  // the converter's language texts, nil for English
};

TConvertState& State() {
  static auto* state = new TConvertState();  // lives until the process ends
  return *state;
}

// The settings file lies beside the program folder, wherever the program was started from.
TConvertFolders ReadFolders(TIniFile*& languageFile) {
  TConvertFolders f;
  std::u16string data = u"%LOCALAPPDATA%/Korvell/";
  auto settings = MakeRef<TIniFile>();
  const std::u16string settingsFile = ExpandRelativePath(u"../MAIN/Settings.ini", true);
  if (FileExistsW(settingsFile) && settings->LoadFromFile(settingsFile))
    data = DocumentPathW(settings->ReadString(u"Params", u"Config", data));
  data = IncludeTrailingBackslashW(data);
  ExpandPathMacros(data, false);
  f.DataFolder = data;
  f.ConverterFolder = data + u"Transcodia/";
  f.TasksFolder = f.ConverterFolder + u"Tasks/";
  // Without its trailing separator the program folder loses its last part here, so the path leads
  // into a sibling folder.
  f.ConverterProgram = ExtractFilePathW(ExcludeTrailingBackslashW(ProgramFolder()), true) + u"Transcodia/Transcodia";

  auto options = MakeRef<TIniFile>();
  std::u16string language = u"English";
  if (FileExistsW(data + u"apr.ini") && options->LoadFromFile(data + u"apr.ini"))
    language = options->ReadString(u"Options", u"CurrentLanguage", language);
  // Must precede the cut at the first space, which would otherwise leave "Portugese". Any other
  // name with a space keeps just its first word.
  if (language == u"Portugese (Brazilian)") language = u"BrazilianPortuguese";
  language = language.substr(0, language.find(u' '));
  const std::u16string languageFolder = ExpandRelativePath(u"../MAIN/", true);
  const std::u16string file = IncludeTrailingBackslashW(languageFolder) + language + u".ini";
  // A language without its file falls back to English, which loads no file at all.
  if (language.empty() || !FileExistsW(file)) language = u"English";
  f.Language = language;
  FreeAndNil(languageFile);
  if (language != u"English") {
    languageFile = New<TIniFile>();
    if (!languageFile->LoadFromFile(file)) FreeAndNil(languageFile);
  }
  return f;
}

std::u16string Translate(const char16_t* section, const std::u16string& text) {
  // Called before taking the lock: it loads the language file on first use and locks the same
  // non-recursive mutex.
  ConvertFolders();
  TConvertState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (s.LanguageFile == nullptr) return text;
  return s.LanguageFile->ReadString(section, text, text);
}

template <size_t N>
std::u16string NameOf(const char16_t* const (&names)[N], const char16_t* section, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= N) return std::u16string();
  return Translate(section, names[index]);
}

// A file of that (unused) name can be created: it is made and deleted again.
bool ProbeCreate(const std::u16string& probe) {
  try {
    // CREATE_NEW fails on an existing name, so a probe cannot overwrite a file. The reset below
    // closes the handle, opened without sharing, before the delete.
    auto file = TRef<TFileStream>::Adopt(TFileStream::CreateOpen(probe, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW));
    file.Reset();
  } catch (const Exception&) {
    return false;
  }
  FileAPI->DeleteFile(probe);
  return true;
}

// The output can be made where it is asked for.
bool CanWrite(const std::u16string& output) {
  std::u16string probe = output;
  // An existing output is left alone: a sibling with a GUID as its extension is probed instead.
  if (FileExistsW(probe)) probe = ChangeFileExtW(output, GUIDToStrW(NewGUID()));
  return ProbeCreate(probe);
}

std::u16string TaskKey(const std::u16string& input) { return FoldCaseAllW(input); }

}  // namespace

// The launcher can be replaced, or set to null, in which case tasks are queued and nothing is
// started.
TConverterStarter ConverterStarter = StartConverter;

// Reads the settings on the first call and again after a reset. The reference points into the
// shared state and stays valid until ResetConvertFolders, so a value needed beyond that must be
// copied.
const TConvertFolders& ConvertFolders() {
  TConvertState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (!s.Folders) s.Folders = ReadFolders(s.LanguageFile);
  return *s.Folders;
}

// Just the folders are dropped; the language file stays until the next ConvertFolders call
// replaces it.
void ResetConvertFolders() {
  TConvertState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Folders.reset();
}

std::u16string ConvertStateName(int32_t state) { return NameOf(kStateNames, u"status", state); }
std::u16string ConvertInterlaceName(int32_t index) { return NameOf(kInterlaceNames, u"Interlace", index); }
std::u16string ConvertQualityName(int32_t index) { return NameOf(kQualityNames, u"Qualitys", index); }

std::u16string AllVideoFilesFilter() {
  std::u16string text = Translate(u"Main", u"All video files");
  if (text.find(u'(') == std::u16string::npos) text += u" (*.avi, *.mov, *.mp4, *.mpg, e.t.c)";
  return text +
         u"|*.avi;*.mpg;*.mpeg;*.mpe;*.mp2;*.mov;*.mp4;*.mkv;*.divx;*.xvid;*.3gp;*.wmv;*.flv;*.rm;*.ram;*.rmvb;"
         u"*.m2t;*.m2v;*.mts;*.m2ts";
}

bool CanCreateFileIn(const std::u16string& folder) {
  if (folder.empty() || !DirectoryExistsW(folder)) return false;
  return ProbeCreate(IncludeTrailingBackslashW(folder) + GUIDToStrW(NewGUID()) + u".tmp");
}

std::u16string AviFileFilter() { return Translate(u"Main", u"AVI video file") + u"|*.avi"; }

// 1. Nothing without the tasks folder (made when missing) and the input.
// 2. Nothing for an input without frames (width or height 0).
// 3. The output: the given one, or the input with ".converted.avi" in place of its extension.
// 4. An output folder that cannot be written sends the output to the user's video folder.
// 5. A new folder named by a new GUID, and in it "task.info" with "in", "out", "state" (2 paused,
//    else 0) and the video's size, aspect, frame count and length ("mindec" 1 without a rate).
void CreateConversionTask(const std::u16string& tasksFolder, const std::u16string& input,
                          const std::u16string& output, bool paused, std::u16string& taskFolder) {
  // An empty taskFolder on return means no task was made; it is filled in after the last step.
  taskFolder.clear();
  if (!ForceDirectoriesW(tasksFolder) || !FileExistsW(input)) return;
  TVideoParams params;
  GetVideoFileParams(input, params);
  if (params.Width == 0 || params.Height == 0) return;
  std::u16string out = output;
  // "clip.mov" first becomes "clip.converted", then "clip.converted.avi".
  if (out.empty()) out = ChangeFileExtW(input, u".converted") + u".avi";
  if (!CanWrite(out)) out = GetMediaFolder(3, true) + ExtractFileNameW(out);
  const std::u16string folder = IncludeTrailingBackslashW(tasksFolder) + GUIDToStrW(NewGUID());
  if (!ForceDirectoriesW(folder)) return;
  auto task = MakeRef<TTask>(nullptr, 0, folder);
  if (!task->LockForWrite(kCreateLockMs)) {
    // A folder whose task cannot be locked is removed, so no empty task stays behind.
    DeleteFolderTree(folder);
    return;
  }
  task->SetWide("in", input);
  task->SetWide("out", out);
  task->SetInt("state", paused ? kTaskPaused : kTaskPending);
  if (params.FrameRate > 0) {
    task->SetInt("cx", params.Width);
    task->SetInt("cy", params.Height);
    task->SetInt("aspect", params.AspectCode);
    task->SetInt("frames", params.FrameCount);
    // Length in milliseconds: 250 frames at 25 per second give 10000. The branch guarantees a
    // non-zero rate for the division.
    task->SetInt("len", static_cast<int32_t>(std::nearbyint(params.FrameCount / params.FrameRate * 1000.0)));
  } else {
    task->SetInt("mindec", 1);
  }
  task->Unlock();
  taskFolder = IncludeTrailingBackslashW(folder);
}

// outputs runs parallel to inputs: an entry keeps its value if a new task was created for it and
// is cleared otherwise. The result counts both revived and new tasks.
int32_t RestartConversionTasks(const std::vector<std::u16string>& inputs, std::vector<std::u16string>& outputs,
                               bool paused, bool background) {
  SLM_ASSERT(inputs.size() == outputs.size(), "Assertion failure");
  const std::u16string tasksFolder = ConvertFolders().TasksFolder;
  if (!ForceDirectoriesW(tasksFolder)) return 0;
  int32_t queued = 0;
  std::unordered_set<std::u16string> known;
  auto list = MakeRef<TList>();
  try {
    ListFolder(tasksFolder, list.Get());
  } catch (const Exception&) {
    list->Clear();
  }
  for (int32_t i = 0; i < list->Count(); ++i) {
    const auto* info = static_cast<const TFileInfo*>(list->GetItem(i));
    if (info->IsFile || info->Params.Name.empty() || info->Params.Name[0] == u'.') continue;
    auto task = MakeRef<TTask>(nullptr, 0, tasksFolder + info->Params.Name);
    if (!task->ReadAll(kRestartLockMs)) continue;
    // A finished task whose output has gone is set back to run again. The lock is tried last, so
    // tasks that need no change are not locked.
    if (task->GetInt("state") == kTaskComplete && !FileExistsW(task->GetWide("out")) &&
        task->LockForWrite(kRestartLockMs)) {
      task->SetInt("state", paused ? kTaskPaused : kTaskPending);
      task->Unlock();
      ++queued;
    }
    known.insert(TaskKey(task->GetWide("in")));
  }
  list->FreeItems();
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::u16string folder;
    // Known inputs leave folder empty, and so do inputs that CreateConversionTask turns down.
    if (!known.contains(TaskKey(inputs[i]))) CreateConversionTask(tasksFolder, inputs[i], outputs[i], paused, folder);
    if (folder.empty()) {
      outputs[i].clear();
      continue;
    }
    ++queued;
    // A repeat of the input later in the same list, even in another case, finds this key and
    // creates no second task.
    known.insert(TaskKey(inputs[i]));
  }
  // A foreground request starts the converter even with nothing queued; a background one needs at
  // least one queued task.
  if ((!background || queued > 0) && ConverterStarter != nullptr) ConverterStarter(background);
  return queued;
}

int32_t QueueConversion(const std::vector<std::u16string>& inputs, bool paused, bool background) {
  // Blank outputs select the default name beside each input.
  std::vector<std::u16string> outputs(inputs.size());
  return RestartConversionTasks(inputs, outputs, paused, background);
}

bool StartConverter(bool background) {
  std::vector<std::u16string> args{ConvertFolders().ConverterProgram};
  if (background) args.push_back(u"-minimize");
  return RunProgramArgs(args, false);
}

}  // namespace slm
