// What the main window's tests share: a program-settings object over the test program's own XDG
// folders whose program folder is a fresh temporary folder (so that files beside the editor, such
// as the shipped tool-bar layout or the stub, are the test's to make), the editor's program state
// reset, and the main window made and freed as the program does.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/controls/forms/kvMainWindowState.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "editor/controls/services/winIconUtils.h"
#include "editor/timeline/templates/SlmMainProjectTemplates.h"
#include "foundation/text/kvUTF8.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm::test {

// A program-settings object whose program folder is the given folder (made when missing) and
// whose shipped data is the real one; it becomes the process's object. Main settings as in
// ResetProgram ("key=value" lines).
inline TSlmProgram* ResetProgramIn(const std::string& programFolder, const std::string& mainSettings = "") {
  DocumentTestHome();
  std::filesystem::create_directories(programFolder);
  TSlmProgramFolders folders = DefaultProgramFolders();
  folders.ProgramFolder = UTF8ToWide(programFolder);
  folders.UserConfigFolder.clear();
  SetSlmProgram(nullptr);
  SetSlmProgram(New<TSlmProgram>(folders));
  TSlmProgram* program = GetSlmProgram();
  size_t start = 0;
  while (start < mainSettings.size()) {
    const size_t end = mainSettings.find('\n', start);
    const std::string line = mainSettings.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos)
      program->GetIniFile()->WriteString(u"Main", UTF8ToWide(line.substr(0, eq)), UTF8ToWide(line.substr(eq + 1)));
    start = end == std::string::npos ? mainSettings.size() : end + 1;
  }
  return program;
}

// A file of the process's user folder that a test rewrites: put back as it was (or removed when
// there was none) when the keeper goes, so the next test sees what it would have seen.
class TFileKept {
 public:
  explicit TFileKept(std::string path) : mPath(std::move(path)) {
    std::ifstream in(mPath, std::ios::binary);
    if (!in) return;
    std::stringstream bytes;
    bytes << in.rdbuf();
    mBytes = bytes.str();
  }
  ~TFileKept() {
    std::error_code ignored;
    if (mBytes) WriteBytes(mPath, *mBytes);
    else std::filesystem::remove(mPath, ignored);
  }
  TFileKept(const TFileKept&) = delete;
  TFileKept& operator=(const TFileKept&) = delete;

 private:
  std::string mPath;
  std::optional<std::string> mBytes;
};

// The texts slide objects draw for missing media belong to the process: a test that localises the
// window puts back the ones it found, so the next test sees the built-in texts.
class TMissingTextsKept {
 public:
  TMissingTextsKept() {
    for (size_t i = 0; i < std::size(kAll); ++i) mSaved[i] = GetMissingText(kAll[i]);
  }
  ~TMissingTextsKept() {
    for (size_t i = 0; i < std::size(kAll); ++i) SetMissingText(kAll[i], mSaved[i]);
  }
  TMissingTextsKept(const TMissingTextsKept&) = delete;
  TMissingTextsKept& operator=(const TMissingTextsKept&) = delete;

 private:
  static constexpr TMissingText kAll[] = {TMissingText::PictureMissing, TMissingText::PictureUnreadable,
                                          TMissingText::VideoMissing, TMissingText::VideoUnreadable,
                                          TMissingText::NameRefused};
  std::u16string mSaved[std::size(kAll)];
};

// The window's later-part commands as they are asked for, in order.
struct TCommandLog {
  std::vector<std::string> Commands;
  // Answer of the hook for every command.
  bool Answer = true;
  void Install() {
    MainCommandHook = [this](TForm1*, const std::string& command) {
      Commands.push_back(command);
      return Answer;
    };
  }
  bool Has(const std::string& command) const {
    return std::find(Commands.begin(), Commands.end(), command) != Commands.end();
  }
};

// The main window over its own program folder, made like the program makes it: FormCreate on a
// new TForm1. Subclasses of the X11 fixtures use the same steps through MakeWindow/FreeWindow.
template <class Base>
class MainWindowFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    ResetEditorProgramState();
    programFolder = dir / "program";
    std::filesystem::create_directories(programFolder);
    InstallShellIcons();
    log.Install();
  }
  void TearDown() override {
    FreeWindow();
    // As at the program's end: the window's workers (a picture's size asked for, a folder
    // listed) end while the application still answers them, and leave no block behind.
    EXPECT_EQ(FinalizeThreadExecuter(test::kHangMs), 0u);
    MainCommandHook = nullptr;
    SetActiveProject(nullptr);
    ResetEditorProgramState();
    // The window saved its settings into the process's user folder as it went: the next test's
    // window would start from this one's panels and views, and its template menu would list the
    // templates this one wrote there.
    if (TSlmProgram* program = GetSlmProgram(); program && !program->SettingsFile.empty()) {
      std::error_code ignored;
      std::filesystem::remove(WideToUTF8(program->SettingsFile), ignored);
      std::filesystem::remove_all(WideToUTF8(GetTemplatesFolder()), ignored);
    }
    SetSlmProgram(nullptr);
    Base::TearDown();
  }
  // Settings first, then the window at these bounds, created.
  TForm1* MakeWindow(const std::string& mainSettings = "", const TRect& bounds = TRect{40, 40, 1240, 840}) {
    ResetProgramIn(programFolder, mainSettings);
    window = New<TForm1>();
    window->SetBounds(bounds);
    window->FormCreate();
    return window;
  }
  void FreeWindow() {
    if (!window) return;
    TForm1* gone = window;
    window = nullptr;
    gone->Free();
    FreeDeferredControls();
    // The next window of the test starts as a fresh program's would.
    SetMainWindowClosing(false);
  }
  std::string UserFile(const char* name) const { return WideToUTF8(GetSlmProgram()->UserFolder) + "/" + name; }

  TempDir dir;
  std::string programFolder;
  TCommandLog log;
  TForm1* window = nullptr;
  TMissingTextsKept missingTexts;
};

}  // namespace slm::test
