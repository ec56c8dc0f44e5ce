// The editor's file dialogs in real X11 windows under openbox, used with xdotool as a user does:
// two files opened at once with Ctrl+click, a save over an existing file asked about (No keeps the
// dialog, Yes replaces), a folder chosen; the current folder stays. xdotool runs on a thread of its
// own beside the modal runs and asks the main thread where things are on the screen. Screenshots
// go to the build tree (filedialogs/).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/controls/light/winLightControls.h"
#include "editor/filebrowser/background/BackgroundTestSupport.h"
#include "editor/filebrowser/dialogs/kvFileDialog.h"
#include "editor/filebrowser/dialogs/winFileDialogs.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "platform/base/PlatformMessageBox.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/dialogs/vclMessageBox.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/system/vclExtCommon.h"

namespace slm {
namespace {

namespace p = platform;

// The control of that name in the tree.
TFrameControl* FindNamed(TFrameControl* control, const std::string& name) {
  if (control->Name == name) return control;
  for (TFrameControl* c = control->FirstChild(); c; c = c->NextSibling())
    if (TFrameControl* found = FindNamed(c, name)) return found;
  return nullptr;
}

TPoint CentreOnScreen(TFrameControl* c) {
  TPoint at;
  c->ClientToScreen(c->Width() / 2, c->Height() / 2, at);
  return at;
}

class FileDialogsInX11Windows : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xwd", "convert"}),
                "Xvfb, openbox, xdotool, xwd or ImageMagick missing");
  }
  void TearDown() override {
    if (worker.joinable()) worker.join();
    if (askId != 0) app->RemoveHandler(askId, asker.Method());
    FileDialogShownHook = nullptr;
    FinalizeFileDialogs();
    FinalizeMessageBoxForms();
    FreeDeferredControls();
    FinalizeMyListTheme();
    FinalizeVclHostForms();
    session.Stop();
    test::ControlsTest::TearDown();
  }

  void StartSession() {
    ASSERT_TRUE(session.Start("1024x768"));
    ASSERT_TRUE(session.StartWindows());
    InstallVclHostForms();
    InstallThemedControls();
    InstallMyListTheme();
    InstallMessageBoxForms();
    InstallFileDialogs();
    icons.MakeIcon = [](int32_t width, int32_t) { return test::PlainIcon(width, 0xFFE0A030); };
    FileDialogShownHook = [this](TFileDialogFrame* shown) {
      frame = shown;
      listed = false;
      shown->OnListed = [this](TFileDialogFrame*) { listed = true; };
    };
    asker.Fn = [this](TObject*, int32_t, void*) { Answer(); };
    askId = app->AddNewHandler(asker.Method());
  }

  // --- the main thread's side: where a thing is, asked by the xdotool thread ---
  // "row:<name>" a file list row, "ok" the dialog's OK button, "box:<n>" the message box's
  // button n, "shot:<name>" a screenshot of the active form.
  void Answer() {
    std::string what;
    {
      std::lock_guard<std::mutex> lock(mLock);
      what = mAsked;
    }
    if (what.empty()) return;
    TPoint at{-1, -1};
    if (what.rfind("row:", 0) == 0 && frame != nullptr) {
      TFrameFileListHelper* list = frame->List();
      for (int32_t i = 0; i < list->ItemCount(); ++i)
        if (WideToUTF8(list->GetItem(i)->FileName) == what.substr(4)) {
          TFrameControl* row = list->ListBox()->List->GetItem(i);
          TPoint r;
          row->ClientToScreen(std::min(40, row->Width() / 2), row->Height() / 2, r);
          at = r;
        }
    } else if (what == "ok" && frame != nullptr) {
      at = CentreOnScreen(frame->OkButton());
    } else if (what.rfind("box:", 0) == 0) {
      TVclForm* box = GetActiveForm();
      TFrameControl* button = box != nullptr ? FindNamed(box->RootControl(), "mb" + what.substr(4)) : nullptr;
      if (button != nullptr) at = CentreOnScreen(button);
    } else if (what.rfind("size:", 0) == 0 && frame != nullptr && frame->SizeLabel() != nullptr) {
      // The label's own window text, as it shows.
      if (WideToUTF8(p::GetWindowText(frame->SizeLabel()->Handle())) == what.substr(5)) at = TPoint{0, 0};
    } else if (what.rfind("active:", 0) == 0) {
      TVclForm* form = GetActiveForm();
      std::u16string caption;
      if (form != nullptr) form->Services()->GetCaption(caption);
      if (caption == UTF8ToWide(what.substr(7))) at = TPoint{0, 0};
    } else if (what.rfind("shot:", 0) == 0) {
      if (TVclForm* form = GetActiveForm()) {
        test::Picture shot;
        const TRect bounds = form->Bounds();
        if (test::WaitOnRealClock([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); }))
          test::WritePng(test::ActualPicturePath("filedialogs", what.substr(5) + ".png"), shot);
        at = TPoint{0, 0};
      }
    }
    std::lock_guard<std::mutex> lock(mLock);
    mAsked.clear();
    mAnswer = at;
    mAnswered = true;
  }

  // --- the xdotool thread's side ---
  bool Ask(const std::string& what, TPoint& at) {
    {
      std::lock_guard<std::mutex> lock(mLock);
      mAsked = what;
      mAnswered = false;
    }
    app->Post(askId, nullptr);
    const bool answered = test::WaitOnRealClock([this] {
      std::lock_guard<std::mutex> lock(mLock);
      return mAnswered;
    });
    std::lock_guard<std::mutex> lock(mLock);
    at = mAnswer;
    return answered && at.X >= 0;
  }
  bool ClickAt(const std::string& what, bool withCtrl = false) {
    TPoint at;
    if (!Ask(what, at)) return Failed("nothing shows " + what);
    std::vector<std::string> args{"mousemove", "--sync", std::to_string(at.X), std::to_string(at.Y)};
    if (withCtrl) args.insert(args.end(), {"keydown", "ctrl", "click", "1", "keyup", "ctrl"});
    else args.insert(args.end(), {"click", "1"});
    return test::Xdo(args) || Failed("xdotool could not click " + what);
  }
  bool Shot(const std::string& name) {
    TPoint ignored;
    return Ask("shot:" + name, ignored) || Failed("no screenshot " + name);
  }
  // Until the form of that caption is the active one.
  bool WaitActive(const std::string& title) {
    TPoint ignored;
    return test::WaitOnRealClock([&] { return Ask("active:" + title, ignored); }) || Failed(title + " never came back");
  }
  // Until the preview's label shows the text.
  bool WaitSize(const std::string& text) {
    TPoint ignored;
    return test::WaitOnRealClock([&] { return Ask("size:" + text, ignored); }) || Failed("the size never read " + text);
  }
  bool WaitForWindow(const std::string& title) {
    return test::Xdo({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}) || Failed("no window " + title);
  }
  bool WaitListed() {
    return test::WaitOnRealClock([this] { return listed.load(); }) || Failed("the folder was never listed");
  }
  bool Failed(const std::string& why) {
    std::lock_guard<std::mutex> lock(mLock);
    failures.push_back(why);
    return false;
  }
  // Runs the script beside the modal runs; when it fails, the dialog is cancelled so that the run
  // ends and the test reports it.
  void Beside(std::function<bool()> script) {
    if (worker.joinable()) worker.join();
    worker = std::thread([this, script] {
      if (!script()) test::Xdo({"key", "Escape"});
    });
  }
  std::vector<std::string> Failures() {
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> lock(mLock);
    return failures;
  }

  test::TXSession session;
  test::TempDir dir;
  test::TFakeIcons icons;
  test::TFnHandler asker;
  int32_t askId = 0;
  TFileDialogFrame* frame = nullptr;
  std::atomic<bool> listed{false};
  std::thread worker;
  std::vector<std::string> failures;

 private:
  std::mutex mLock;
  std::string mAsked;
  TPoint mAnswer;
  bool mAnswered = false;
};

TEST_F(FileDialogsInX11Windows, OpensTwoFilesSavesOverAFileOnlyAfterYesAndChoosesAFolder) {
  if (test::RunInXSessions({"openbox"})) return;
  std::filesystem::create_directories(dir / "sub");
  for (const char* name : {"a.png", "b.png", "c.png"})
    ASSERT_EQ(test::RunOutput({"convert", "-size", "40x30", "xc:#3070c0", dir / name}), "");
  test::WriteBytes(dir / "notes.txt", "x");
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const std::u16string cwd = GetCurrentDirW(false);

  // Open: a click on one row, Ctrl+click on another, OK.
  Beside([this] {
    return WaitForWindow("Open") && WaitListed() && ClickAt("row:a.png") && ClickAt("row:c.png", true) &&
           Shot("open") && ClickAt("ok");
  });
  std::vector<std::u16string> files;
  EXPECT_TRUE(RunOpenFileDialog(nullptr, files, dir.WPath("b.png"), u"Pictures|*.png|All files|*", true));
  EXPECT_EQ(Failures(), std::vector<std::string>{});
  std::vector<std::string> opened;
  for (const std::u16string& f : files) opened.push_back(WideToUTF8(f));
  EXPECT_EQ(opened, (std::vector<std::string>{dir / "a.png", dir / "c.png"}));
  EXPECT_EQ(GetCurrentDirW(false), cwd);

  // Save on an existing name: Enter asks; No keeps the dialog, Yes ends it with the name.
  int asked = 0;
  p::MessageBoxHandler shown = p::SetMessageBoxHandler(nullptr);
  p::SetMessageBoxHandler([&](const p::TMessageBoxRequest& request) {
    ++asked;
    EXPECT_EQ(request.Text, "a.png already exists. Do you want to replace it?");
    return shown(request);
  });
  Beside([this] {
    return WaitForWindow("Save As") && WaitListed() && test::Xdo({"key", "Return"}) && WaitForWindow("Save") &&
           Shot("replace") && ClickAt("box:1") && WaitActive("Save As") &&
           test::Xdo({"key", "Return"}) && WaitForWindow("Save") && ClickAt("box:0");
  });
  std::u16string saved = dir.WPath("a.png");
  EXPECT_TRUE(RunSaveFileDialog(nullptr, saved, u"png", u"Pictures|*.png"));
  p::SetMessageBoxHandler(std::move(shown));
  EXPECT_EQ(Failures(), std::vector<std::string>{});
  EXPECT_EQ(WideToUTF8(saved), dir / "a.png");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(GetCurrentDirW(false), cwd);

  // Folder: a click on the subfolder's row, OK.
  Beside([this] {
    return WaitForWindow("Select Folder") && WaitListed() && ClickAt("row:sub") && Shot("folder") &&
           ClickAt("ok");
  });
  std::u16string folder = dir.WPath("");
  EXPECT_TRUE(RunFolderDialog(nullptr, folder));
  EXPECT_EQ(Failures(), std::vector<std::string>{});
  EXPECT_EQ(WideToUTF8(folder), dir / "sub");
  EXPECT_EQ(GetCurrentDirW(false), cwd);
}

TEST_F(FileDialogsInX11Windows, ThePreviewShowsThePicturesSizeAsIdentifyReadsIt) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"identify"}), "ImageMagick's identify missing");
  ASSERT_EQ(test::RunOutput({"convert", "-size", "64x40", "gradient:#c81e28-#2050d0", dir / "wide.png"}), "");
  ASSERT_EQ(test::RunOutput({"convert", "-size", "30x50", "xc:#30c070", dir / "tall.jpg"}), "");
  test::WriteBytes(dir / "notes.txt", "no picture");
  const std::string wide = "(" + test::RunOutput({"identify", "-format", "%wx%h", dir / "wide.png"}) + ")";
  const std::string tall = "(" + test::RunOutput({"identify", "-format", "%wx%h", dir / "tall.jpg"}) + ")";
  ASSERT_NO_FATAL_FAILURE(StartSession());
  light::InstallStaticWindowClass();

  // A picture, another, a file that is none, then back to the first: the label follows.
  Beside([&] {
    return WaitForWindow("Open") && WaitListed() && ClickAt("row:wide.png") && WaitSize(wide) && Shot("preview") &&
           ClickAt("row:tall.jpg") && WaitSize(tall) && ClickAt("row:notes.txt") && WaitSize("") &&
           ClickAt("row:wide.png") && WaitSize(wide) && ClickAt("ok");
  });
  TRef<TOpenDialog> dialog = MakeRef<TOpenDialog>(nullptr);
  dialog->Preview = true;
  dialog->InitialDir = dir.WPath("");
  dialog->Filter = u"All files|*";
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(Failures(), std::vector<std::string>{});
  EXPECT_EQ(WideToUTF8(dialog->FileName), dir / "wide.png");
  light::RemoveStaticWindowClass();
}

}  // namespace
}  // namespace slm
