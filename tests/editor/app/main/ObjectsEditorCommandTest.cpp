// The main window's objects command: the objects editor opens modally on the current slide in its
// own window and the main window gets its preview and selection display back afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "document/DialogTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "engine/viewer/ViewerTestSupport.h"

namespace slm {
namespace {

using ObjectsEditorCommand = test::MainWindowFixture<test::DialogsTest>;

TEST_F(ObjectsEditorCommand, OpensTheEditorOnTheCurrentSlideAndGivesTheWindowBack) {
  test::TViewerDeviceInstall devices;
  MakeWindow();
  int before = 0, after = 0;
  BeforeObjectsEditorHook = [&] { ++before; };
  AfterObjectsEditorHook = [&] { ++after; };
  // Without slides nothing opens.
  window->ButtonObjectsClick(nullptr);
  EXPECT_EQ(before, 0);

  TSlides* slides = window->GetProject()->GetSlides();
  for (int i = 0; i < 3; ++i) slides->AddSlide();
  slides->SetCurrentIndex(1, false);
  TSlmObjectEditorFrame* seen = nullptr;
  int32_t slide = -1;
  bool editing = false, sameTree = false;
  log.Commands.clear();
  test::TWhileOpen step(app, [&] {
    seen = CurrentObjectEditorFrame();
    if (seen == nullptr) return;
    slide = seen->Source != nullptr ? seen->Source->GetSlideIndex() : -1;
    editing = window->EditingObjects();
    sameTree = seen->Project == window->GetProject();
    seen->Services()->CloseForm(true);
  });
  window->ButtonObjectsClick(nullptr);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(slide, 1);
  EXPECT_TRUE(editing);
  EXPECT_TRUE(sameTree);
  EXPECT_FALSE(window->EditingObjects());
  EXPECT_EQ(CurrentObjectEditorFrame(), nullptr);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(log.Has("UpdateSelectionInfo"));
}


// The editor's own tool bar runs the main window's tool commands with the editor's services (they own
// the dialogs a command opens), and its outside-editor command edits the file like the file menu.
TEST_F(ObjectsEditorCommand, TheEditorsToolbarAndOutsideEditingRunTheWindowsCommands) {
  test::TViewerDeviceInstall devices;
  MakeWindow("GfxEditorFirst=0\nSndEditorFirst=0");
  GetSlmProgram()->SetString(u":Main:SndEditorPath2", u"/opt/wave/wave");
  const std::string picture = dir / "beach.jpg";
  const std::string sound = dir / "song.mp3";
  for (const std::string& name : {picture, sound}) std::ofstream(name) << "x";
  std::vector<std::vector<std::u16string>> started;
  std::vector<std::u16string> opened;
  window->RunOutsideProgram = [&](const std::vector<std::u16string>& args) {
    started.push_back(args);
    return true;
  };
  window->OpenThroughShell = [&](const std::u16string& target) { opened.push_back(target); };
  TFormServices* commandServices = nullptr;
  auto previous = MainCommandHook;
  MainCommandHook = [&](TForm1* form, const std::string& command) {
    if (command == "ButtonPreviewClick") commandServices = form->ToolCommandServices();
    return previous && previous(form, command);
  };
  window->GetProject()->GetSlides()->AddSlide();
  window->GetProject()->GetSlides()->SetCurrentIndex(0, false);

  TFormServices* editorServices = nullptr;
  bool wired = false;
  log.Commands.clear();
  test::TWhileOpen step(app, [&] {
    TSlmObjectEditorFrame* frame = CurrentObjectEditorFrame();
    if (frame == nullptr || frame->Editor == nullptr) return;
    TSlmObjectEditor* editor = frame->Editor;
    wired = editor->OnToolbarItem && editor->OnEditFile;
    if (wired) {
      editorServices = frame->Services();
      editor->OnToolbarItem(nullptr, editorServices, u"preview");
      editor->OnEditFile(UTF8ToWide(picture));
      editor->OnEditFile(UTF8ToWide(sound));
      editor->OnEditFile(UTF8ToWide(dir / "gone.jpg"));
    }
    frame->Services()->CloseForm(true);
  });
  window->ButtonObjectsClick(nullptr);
  ASSERT_TRUE(wired);
  EXPECT_TRUE(log.Has("ButtonPreviewClick"));
  EXPECT_EQ(commandServices, editorServices);
  EXPECT_EQ(window->ToolCommandServices(), nullptr);
  // No picture editor chosen: the desktop opens it; the sound goes to its editor; a missing file
  // opens nothing.
  EXPECT_EQ(opened, std::vector<std::u16string>{UTF8ToWide(picture)});
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::u16string>{u"/opt/wave/wave", UTF8ToWide(sound)}));
}

}  // namespace
}  // namespace slm
