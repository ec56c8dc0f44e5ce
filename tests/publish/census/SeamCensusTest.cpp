// The census: the editor and the player, started by their programs' own start-up routines, leave
// no process-wide hook or seam and no handler of the menus' command table empty, but for the few
// listed here, each with its reason. The seams come from a scan of the headers at build time, so a
// new one is counted without being named here. Each program starts in a child process of its own
// (its units are the process's), without a display: SDL's off-screen driver.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "editor/app/ProgramTestSupport.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/program/SlmProgramBlock.h"
#include "foundation/app/kvApplication.h"
#include "foundation/app/kvEventList.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/vclApplication.h"
#include "foundation/text/kvUTF8.h"
#include "player/PlayerProgram.h"
#include "player/startup/SlmViewerProgram.h"
#include "publish/census/SeamCensus.h"
#include "publish/startup/PhotaviaStartup.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

struct Case {
  const char* Seam;
  const char* Reason;
};

// Empty after the editor's start-up on purpose.
const std::vector<Case> kEditorLeavesEmpty = {
    {"slm::DragImageHelperHook",
     "the system's drag-image helper of shell drags: under X11 the drag source draws its own image"},
    {"slm::SlideFileSizesHook",
     "the project loader records each slide's main-file size itself, whole; a low-32-bit copy would cut "
     "files above 4 GB"},
    // Seams of tests and automation: empty, the real dialog, modal run or default runs.
    {"slm::AddMaskModalHook", "test seam: empty runs the dialog modally"},
    {"slm::AudioExportOptionsModalHook", "test seam: empty runs ShowModal"},
    {"slm::BuildMessageBoxHook", "test seam: empty shows the frame message box"},
    {"slm::CacheHook", "test seam: the cache's crash points"},
    {"slm::ChromakeyModalHook", "test seam: empty runs the dialog modally"},
    {"slm::CommentDialogModalHook", "test seam: empty runs ShowModal"},
    {"slm::EndUserGuideProcessHook", "test seam: empty ends the downloader's process"},
    {"slm::FileDialogShownHook", "test seam: told of each file dialog before its modal run"},
    {"slm::FileInfoModalHook", "test seam: empty runs the modal loop"},
    {"slm::GridDialogModalHook", "test seam: empty runs the dialog modally"},
    {"slm::PathDialogShownHook", "test seam: told of each path dialog before its modal run"},
    {"slm::PreferencesDialogShownHook", "test seam: told of the dialog before its modal run"},
    {"slm::PublishSaveDialogHook", "test seam: empty runs the toolkit's save dialog"},
    {"slm::RunCustomDialogsHook", "test seam: empty runs the dialog modally"},
    {"slm::RunEncoderProgramHook", "test seam: empty starts the editor's own encoder process"},
    {"slm::RunEncoderProgramWithInputHook", "test seam: empty starts the encoder process with its input"},
    {"slm::RunNavBarOptionsHook", "test seam: empty runs the dialog modally"},
    {"slm::RunProjectOptionsHook", "test seam: empty runs the dialog modally"},
    {"slm::ShadowModalHook", "test seam: empty runs the dialog modally"},
    {"slm::VideoOptionsDialogHook", "test seam: empty runs the options dialogs themselves"},
    {"slm::VideoTimesModalHook", "test seam: empty runs the dialog modally"},
    {"slm::VoiceRecorderModalHook", "test seam: empty runs ShowModal"},
    {"slm::ProjectNameFromFileHook", "empty gives the file name without folder and extension"},
    {"slm::CreateObjectEditorPanesHook", "empty makes the objects editor's base panes"},
    {"slm::UploadControlFactory", "empty makes the built-in upload control (NewUploadControl)"},
    // Filled while a dialog or a command runs, not at start-up.
    {"slm::StyleGeneralLookup", "the styles dialog answers while it is open"},
    {"slm::StyleNameLookup", "the styles dialog answers while it is open"},
    {"slm::StyleOptionsLookup", "the styles dialog answers while it is open"},
    {"slm::ShowTransitionsHook", "the audio export sets it for its run"},
    {"slm::ProgressWindowHook", "a publishing builder sets it while its progress window is open"},
    // Open: found empty by this census and not mended yet; each is to be examined, and goes from
    // here once filled (the test then says so).
    {"slm::CustomFilterCreator", "open: the player's start-up fills it (InstallSlideEffects), the editor's not"},
    {"slm::SlideTransitionPreloader", "open: the player's start-up fills it (InstallSlideEffects), the editor's not"},
    {"slm::ProxyRootItemCreator", "open: the player's start-up fills it (InstallProxyRootItem), the editor's not"},
    {"slm::ShowMusicReaderCreator", "open: the player's start-up fills it (InstallShowMusicReader), the editor's not"},
    {"slm::ShowEffectsCreator", "open: no unit fills it"},
    {"slm::SelectionPainterCreator", "open: the styles unit is to fill it; the editor's start-up does not"},
    {"slm::CanPreviewHook", "open: no unit fills it"},
    {"slm::PreviewBarHeightHook", "open: no unit fills it"},
    {"slm::ProjectOptionsModifiedHook", "open: no unit fills it (OK in the dialog marks nothing modified)"},
    {"slm::DialogEditorOpeningHook", "open: no unit fills it"},
    {"slm::DialogEditorClosedHook", "open: no unit fills it"},
};

// Handlers of the command table the editor leaves without a command, each still open.
const std::vector<Case> kEditorOpenCommands = {
    {"ActionLockAllTracksExecute", "open: no unit installs it"},
};

// Filled by the player's start-up, not the editor's (checked in the player's census).
const std::vector<Case> kPlayerFills = {
};

// Empty after the player's start-up on purpose.
const std::vector<Case> kPlayerLeavesEmpty = {
    {"slm::DialogShownHook", "test and automation seam: told of each dialog before its modal run"},
};

// What a child found: "seam <name> <header>" and "command <handler>" lines, then "done".
struct TCensus {
  std::set<std::string> EmptySeams;
  std::set<std::string> MissingCommands;
  bool Done = false;
  std::string Log;
};

void WriteLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// The player's own seams, and those of every other library.
std::vector<census::TSeam> SeamsWhere(bool player) {
  std::vector<census::TSeam> found;
  for (const census::TSeam& seam : census::Seams())
    if ((std::string_view(seam.Header).rfind("player/", 0) == 0) == player) found.push_back(seam);
  return found;
}
std::vector<census::TSeam> PlayerSeams() { return SeamsWhere(true); }
std::vector<census::TSeam> EditorSeams() { return SeamsWhere(false); }

void WriteEmptySeams(int fd, const std::vector<census::TSeam>& seams) {
  for (const census::TSeam& seam : seams)
    if (!seam.Filled()) WriteLine(fd, std::string("seam ") + seam.Name + " " + seam.Header);
}

// Runs the body in a child process that writes its findings into the pipe; its output and error
// output go to the log file. The child has a minute and a half on the real clock to say "done".
TCensus RunInChild(const std::string& logFile, const std::function<void(int fd)>& body) {
  TCensus census;
  int fds[2];
  if (::pipe(fds) != 0) return census;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < limit) {
    pollfd p{fds[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) ended = true;
    else text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "done") census.Done = true;
    else if (line.rfind("seam ", 0) == 0) census.EmptySeams.insert(line.substr(5, line.find(' ', 5) - 5));
    else if (line.rfind("command ", 0) == 0) census.MissingCommands.insert(line.substr(8));
  }
  if (!census.Done) census.Log = test::ReadBytes(logFile);
  return census;
}

// The editor as a user starts it, without arguments: once its main window has shown for the first
// time (and opened its start-up project), the seams and the command table are read.
TCensus EditorCensus(const test::TempDir& home) {
  return RunInChild(home / "editor.log", [](int fd) {
    LoadCommandLine(u"\"" + UTF8ToWide(PHOTAVIA_PROGRAM) + u"\"");
    StartPhotaviaProgram();
    TApplication* app = GetApplication();
    if (app == nullptr) return;
    // The check waits for the first show, then lets the rest of its message run once more.
    test::TFnHandler step;
    int32_t id = 0;
    int32_t shownSteps = 0;
    step.Fn = [&](TObject*, int32_t, void*) {
      auto* form = dynamic_cast<TForm1*>(GetVCLApplication() ? GetVCLApplication()->MainForm() : nullptr);
      if (form != nullptr && form->FirstShown()) ++shownSteps;
      if (shownSteps < 2) {
        app->Post(id, nullptr);
        return;
      }
      WriteEmptySeams(fd, EditorSeams());
      std::set<std::string> handlers;
      for (const std::string& item : MenuCommandItems()) handlers.insert(std::string(MenuHandlerOf(item)));
      for (const std::string& handler : handlers)
        if (!handler.empty() && !TForm1::HasMenuCommand(handler)) WriteLine(fd, "command " + handler);
      WriteLine(fd, "done");
      // The census has what it came for; the program's end is its own tests' matter.
      ::_exit(0);
    };
    id = app->AddNewHandler(step.Method());
    app->Post(id, nullptr);
    RunProgramBlock(CommandLineTokens());
  });
}

// The player as its program starts, up to its main window (which needs a show).
TCensus PlayerCensus(const test::TempDir& home) {
  return RunInChild(home / "player.log", [](int fd) {
    LoadCommandLine(u"\"" + UTF8ToWide(test::PlayerProgram()) + u"\"");
    if (StartViewerProgram() == nullptr) return;
    std::vector<census::TSeam> seams = PlayerSeams();
    for (const census::TSeam& seam : EditorSeams())
      for (const Case& c : kPlayerFills)
        if (std::string_view(seam.Name) == c.Seam) seams.push_back(seam);
    WriteEmptySeams(fd, seams);
    WriteLine(fd, "done");
    ::_exit(0);
  });
}

class SeamCensus : public ::testing::Test {
 protected:
  // Its own settings and temporary folders, and no display.
  test::TProgramFolders folders;
  test::ScopedEnv video{"SDL_VIDEODRIVER", "offscreen"};
  test::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
};

bool Listed(const std::vector<Case>& cases, const std::string& name) {
  for (const Case& c : cases)
    if (name == c.Seam) return true;
  return false;
}

TEST_F(SeamCensus, TheEditorsStartUpFillsEverySeamAndCommand) {
  const TCensus census = EditorCensus(folders.Home);
  ASSERT_TRUE(census.Done) << "the editor's start-up did not reach its first show; its log:\n" << census.Log;
  for (const std::string& seam : census.EmptySeams)
    EXPECT_TRUE(Listed(kEditorLeavesEmpty, seam) || Listed(kPlayerFills, seam))
        << seam << " is empty after the editor's start-up";
  for (const std::string& handler : census.MissingCommands)
    EXPECT_TRUE(Listed(kEditorOpenCommands, handler))
        << "the command table's " << handler << " has no handler after the editor's start-up";
  // An exception that no longer holds goes from the list.
  for (const Case& c : kEditorLeavesEmpty)
    EXPECT_TRUE(census.EmptySeams.count(c.Seam) != 0) << c.Seam << " is filled now: its exception (" << c.Reason
                                                       << ") is to go";
  for (const Case& c : kEditorOpenCommands)
    EXPECT_TRUE(census.MissingCommands.count(c.Seam) != 0) << c.Seam << " runs now: its entry (" << c.Reason
                                                            << ") is to go";
}

TEST_F(SeamCensus, ThePlayersStartUpFillsItsSeams) {
  const TCensus census = PlayerCensus(folders.Home);
  ASSERT_TRUE(census.Done) << "the player's start-up did not end; its log:\n" << census.Log;
  for (const std::string& seam : census.EmptySeams)
    EXPECT_TRUE(Listed(kPlayerLeavesEmpty, seam)) << seam << " is empty after the player's start-up";
  for (const Case& c : kPlayerLeavesEmpty)
    EXPECT_TRUE(census.EmptySeams.count(c.Seam) != 0) << c.Seam << " is filled now: its exception (" << c.Reason
                                                       << ") is to go";
}

// Every listed seam is one the scan found: a renamed or removed seam takes its entry with it.
TEST_F(SeamCensus, EveryExceptionNamesASeamOfTheSources) {
  std::set<std::string> names;
  for (const census::TSeam& seam : census::Seams()) names.insert(seam.Name);
  for (const Case& c : kEditorLeavesEmpty) EXPECT_TRUE(names.count(c.Seam) != 0) << c.Seam;
  for (const Case& c : kPlayerFills) EXPECT_TRUE(names.count(c.Seam) != 0) << c.Seam;
  for (const Case& c : kPlayerLeavesEmpty) EXPECT_TRUE(names.count(c.Seam) != 0) << c.Seam;
  EXPECT_TRUE(names.count("slm::ShowFilePanelDriveHook") != 0) << "the scan missed a plain hook";
  EXPECT_TRUE(names.count("slm::DragImageHelperHook") != 0) << "the scan missed a hook of a unique_ptr maker";
}

}  // namespace
}  // namespace slm
