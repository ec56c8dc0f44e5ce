// The full preview: the main window writes the project as the player reads it to a temporary
// project file and runs the player on it (on a monitor the user picks when the computer has more
// than one), on a worker thread that waits for the player to end. Meanwhile the window's panels,
// tool bars and menus are disabled; when the player ends, or cannot start, the temporary file goes
// and the window is enabled again. At most one preview runs at a time. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace slm {

class TCacheConvertor;
class TForm1;
class TGetProjFiles;
class TIniFile;
class TObject;
class TSlmProject;
class TThreadExecuter;

// Posted to the preview box by the pane's full-preview request.
constexpr uint32_t kFullPreviewRequestMessage = 2011;

// Runs one player at a time on a worker thread of its own (made on first use, reused).
class TPreviewThread {
 public:
  // finished(runner, ended) runs on the main thread once a started player has ended.
  explicit TPreviewThread(std::function<void(TPreviewThread* runner, bool ended)> finished);
  // Disposed: a player still running ends unreported.
  ~TPreviewThread();
  TPreviewThread(const TPreviewThread&) = delete;
  TPreviewThread& operator=(const TPreviewThread&) = delete;

  // Starts the program with its arguments; dropped while a run goes on, once disposed, or while the
  // main window closes.
  void Run(const std::vector<std::u16string>& args);
  bool Running() const { return mRunning; }

 private:
  void TaskDone(TObject* task);
  bool mDisposed = false;
  bool mRunning = false;
  std::unique_ptr<TThreadExecuter> mWorker;
  std::function<void(TPreviewThread*, bool)> mFinished;
};

// The player's arguments: "-display" n when 0 < n <= monitors, "-filename" and the project file,
// "-time" and time + 2 when the time is above 0.
std::vector<std::u16string> PreviewPlayerArgs(const std::u16string& player, int32_t display, int32_t monitors,
                                              const std::u16string& projectFile, int32_t timeMs);

// True when the player was started. time: ms from the show start; chooseDisplay: ask for the
// monitor; anchor: 1 the tool item "preview", 0 "previewslide"; document: a prepared preview
// document (the caller keeps it) or nil; paneMode: the request comes from the preview pane.
bool RunPreview(TForm1* form, int32_t timeMs, bool chooseDisplay, int32_t anchor, TIniFile* document, bool paneMode);
// The monitor to run on (1-based); -1 when the user dismissed the chooser.
int32_t ChoosePreviewDisplay(TForm1* form, int32_t anchor);
// The end of a preview (ended) or of a request that started nothing.
void PreviewFinished(TForm1* form, TPreviewThread* runner, bool ended);
// A preview is being prepared or its player runs.
bool PreviewRunning();
// The window's runner; nil before its first preview.
TPreviewThread* PreviewRunner(TForm1* form);

// The menu items (F5, Ctrl+R), the tool items and the preview pane's request (the "FullPreview"
// command), and the runner's end with the window. Idempotent.
void InstallFullPreview();

}  // namespace slm
