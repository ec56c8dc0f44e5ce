// The main window's closing: the save question of the close query, the first close that waits for
// the thread runner's workers, and the close timer's limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/app/project/ProjectFilesTestSupport.h"
#include "editor/controls/dialogs/MessageBoxUnit.h"
#include "editor/controls/forms/kvMainWindowState.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/app/kvEventList.h"
#include "foundation/locale/kvLocal.h"
#include "toolkit/forms/kvForms.h"

namespace slm {
namespace {

// Sees the window go: a window without a system window is freed by its close.
struct TDestroyedSeen {
  bool Seen = false;
  void On(TObject*, int32_t, void*) { Seen = true; }
};

class WindowClosing : public ::testing::Test {
 protected:
  void SetUp() override {
    program = test::ResetProgram();
    std::filesystem::create_directories(dir / "NavBar/Video style.zt");
    test::WriteBytes(dir / "NavBar/Video style.zt/NavBar.ini", "[Main]\r\n");
    program->NavBarFolder = UTF8ToWide(dir / "NavBar");
    ResetEditorProgramState();
    SetMainWindowClosing(false);
    mBoxes = ProjectBoxHook;
    ProjectBoxHook = [this](TFormServices*, const TProjectBox&) {
      ++boxes;
      return kIdOk;
    };
    mNewDialog = NewProjectDialogHook;
    NewProjectDialogHook = [](TFormServices*, bool, int32_t&, int32_t&, std::u16string& name) {
      name = u"Closing";
      return true;
    };
    form = TRef<TForm1>::Adopt(New<TForm1>());
    form->MessageDlg = [this](const std::u16string&, const std::u16string&, const std::vector<std::u16string>&,
                              uint8_t, int32_t, int32_t) {
      ++boxes;
      return answer;
    };
    form->Events()->AddHandler(kFormDestroying, EventMethod<&TDestroyedSeen::On>(&destroyed));
    form->New1Click(nullptr);
  }
  void TearDown() override {
    // A window its close freed is gone already.
    if (destroyed.Seen) {
      form.Detach();
    } else {
      // The program's teardown frees the window's project (a window never created leaves it).
      form->FormDestroy();
      form.Reset();
    }
    NewProjectDialogHook = mNewDialog;
    ProjectBoxHook = mBoxes;
    LanguageHook = nullptr;
    SetMainWindowClosing(false);
    ResetEditorProgramState();
  }
  bool Closed() const { return destroyed.Seen; }

  test::TempDir dir;
  TSlmProgram* program = nullptr;
  TRef<TForm1> form;
  int32_t answer = 2;
  int32_t boxes = 0;
  TDestroyedSeen destroyed;
  test::TScriptedFileDialogs files;

 private:
  TProjectBoxHandler mBoxes;
  TNewProjectDialogHandler mNewDialog;
};

TEST_F(WindowClosing, TheCloseQueryAsksOnlyForAModifiedProjectAndOnlyCancelOrACancelledSaveKeepsTheWindow) {
  struct Case {
    const char* Name;
    bool Modified;
    int32_t Answer;
    // The save dialog's name (empty: cancelled); "locked" saves over a read-only file.
    std::string SaveTo;
    bool CanClose;
    int32_t Boxes;
  } const cases[] = {
      {"unchanged", false, 2, "", true, 0},
      {"cancel", true, 2, "", false, 1},
      {"don't save", true, 1, "", true, 1},
      {"save", true, 0, "saved.slm", true, 1},
      {"save, dialog cancelled", true, 0, "", false, 1},
      // A write that fails does not keep the window open: the error box, then the close.
      {"save, write failed", true, 0, "locked.slm", true, 2},
  };
  test::WriteBytes(dir / "locked.slm", "x");
  ::chmod((dir / "locked.slm").c_str(), 0444);
  for (const Case& c : cases) {
    program->OpenProjectFile.clear();
    EditorProgramState().Modified = c.Modified;
    answer = c.Answer;
    boxes = 0;
    files.Files = {c.SaveTo.empty() ? u"" : UTF8ToWide(dir / c.SaveTo)};
    bool canClose = true;
    form->FormCloseQuery(nullptr, canClose);
    EXPECT_EQ(canClose, c.CanClose) << c.Name;
    EXPECT_EQ(boxes, c.Boxes) << c.Name;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "saved.slm"));
  EXPECT_EQ(test::ReadBytes(dir / "locked.slm"), "x");
}

TEST_F(WindowClosing, TheWindowsCloseRunsTheQueryThenTheClose) {
  // Cancel keeps the window and it is not closing.
  EditorProgramState().Modified = true;
  answer = 2;
  uint8_t close = 2;
  form->CloseQuery(close);
  EXPECT_EQ(close, 0);
  EXPECT_FALSE(MainWindowClosing());
  EXPECT_EQ(boxes, 1);
  // Don't Save lets the form's own answer stand, and the window is closing from then on.
  answer = 1;
  close = 0;
  form->CloseQuery(close);
  EXPECT_EQ(close, 2);
  EXPECT_TRUE(MainWindowClosing());
  EXPECT_EQ(boxes, 2);
}

TEST_F(WindowClosing, TheFirstCloseSetsTheClosingFlagOnceAndLaterQueriesAskNothing) {
  // The window routes language lookups while it stands; its first close stops that.
  LanguageHook = [](const std::u16string&, const std::u16string&, std::u16string& text, const std::u16string&) {
    text = u"window";
  };
  uint8_t action = 2;
  form->FormClose(nullptr, action);
  EXPECT_TRUE(MainWindowClosing());
  EXPECT_EQ(action, 2) << "no workers: the close goes on";
  EXPECT_FALSE(LanguageHook);
  LanguageHook = [](const std::u16string&, const std::u16string&, std::u16string& text, const std::u16string&) {
    text = u"again";
  };
  form->FormClose(nullptr, action);
  EXPECT_TRUE(LanguageHook) << "a later close changes nothing";
  EditorProgramState().Modified = true;
  bool canClose = true;
  form->FormCloseQuery(nullptr, canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(boxes, 0);
}

TEST_F(WindowClosing, RunningWorkersHoldTheCloseForAtMost8000Ms) {
  // Gone with the test however it ends: the tests after it make applications of their own.
  struct TAppEnd {
    TVCLApplication* App;
    ~TAppEnd() {
      FinalizeThreadExecuter(test::kHangMs);
      if (!App->Finalised()) App->Shutdown();
      App->Free();
    }
  } end{CreateVCLApplication(true, true)};
  TVCLApplication* app = end.App;
  {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    TThreadExecuter executer;
    executer.Perform(New<TRefObject>(), [released](TObject*) { released.wait(); });
    ASSERT_EQ(ThreadExecuterCount(), 1);
    uint8_t action = 2;
    form->FormClose(nullptr, action);
    EXPECT_EQ(action, 0);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->CloseTicks(), 0);
    // 60 ms ticks: the 133rd is 7980 ms, still waiting; the 134th gives up.
    for (int i = 0; i < 133; ++i) form->TimerCloseTimer(nullptr);
    EXPECT_FALSE(Closed());
    form->FormDestroy();
    form->TimerCloseTimer(nullptr);
    EXPECT_TRUE(Closed());
    release.set_value();
    EXPECT_TRUE(test::PumpUntil(app, [&] { return !executer.IsBusy(); }, test::kHangMs));
  }
  EXPECT_TRUE(test::PumpUntil(app, [] { return ThreadExecuterCount() == 0 && ThreadsAwaitingReap() == 0; },
                              test::kHangMs));
  EXPECT_EQ(FinalizeThreadExecuter(test::kHangMs), 0u);
}

TEST_F(WindowClosing, TheCloseTimerClosesAsSoonAsTheWorkersEnded) {
  uint8_t action = 2;
  form->FormClose(nullptr, action);
  EXPECT_FALSE(Closed());
  form->FormDestroy();
  form->TimerCloseTimer(nullptr);
  EXPECT_TRUE(Closed());
}

}  // namespace
}  // namespace slm
