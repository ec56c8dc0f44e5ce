// The main window's objects command: the objects editor opens modally on the current slide in its
// own window and the main window gets its preview and selection display back afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "document/DialogTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/edits/kvFrameEdit.h"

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

// A slide whose main object is a video of the file, waiting for its conversion or not.
TIniObject* AddVideoSlide(TSlmProject* project, const std::u16string& file, bool waiting) {
  TSlide* slide = project->GetSlides()->AddSlide();
  slide->SetSlideName(u"clip");
  TIniObject* video = TIniObject::Create(slide->GetRootObject(), FileBaseName(file), u"Video");
  video->WriteString(u"FileName", file);
  video->WriteString(u"ImageIndex", u"1");
  video->WriteString(u"WaitForConvert", waiting ? u"1" : u"0");
  return video;
}

// Before the editor opens a comment being typed is taken and the list's thumbnails wait; after it
// closes they go on and the videos the editor found converted take their sources' places.
TEST_F(ObjectsEditorCommand, EndsTheTypingPausesTheThumbnailsAndAppliesTheEditorsConversions) {
  test::TViewerDeviceInstall devices;
  MakeWindow();
  AddVideoSlide(window->GetProject(), u"/videos/clip.mov", true);
  window->GetProject()->GetSlides()->SetCurrentIndex(0, false);
  TRootControl* root = window->FileBox()->RootControl();
  TFrameEdit* edit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  edit->TextControl()->SetFocus();
  platform::SetFocus(window->FileBox()->Handle());
  ASSERT_TRUE(edit->TextControl()->Focused());
  TSlmSlideView* view = window->SlidePanel()->SlideView();
  ASSERT_NE(view, nullptr);
  const int32_t states = window->GetProject()->GetUndo()->GetStateCount();

  bool typing = true, paused = false;
  test::TWhileOpen step(app, [&] {
    TSlmObjectEditorFrame* frame = CurrentObjectEditorFrame();
    if (frame == nullptr) return;
    typing = edit->TextControl()->Focused();
    paused = view->ThumbnailsSuspended();
    window->ConvertingVideos = {u"/videos/clip.mov"};
    window->ConvertingObjects = {u"/videos/clip.converted.avi"};
    frame->Services()->CloseForm(true);
  });
  window->ButtonObjectsClick(nullptr);
  EXPECT_FALSE(typing) << "the edit lost the focus before the editor opened";
  EXPECT_TRUE(paused);
  EXPECT_FALSE(view->ThumbnailsSuspended());
  EXPECT_TRUE(window->ConvertingVideos.empty());
  EXPECT_TRUE(window->ConvertingObjects.empty());
  // The editor's window gave the slide's sections back anew: the slide is read again.
  TSlide* slide = window->GetProject()->GetSlides()->GetItem(0);
  EXPECT_EQ(slide->GetMainFileName(), u"/videos/clip.converted.avi");
  EXPECT_EQ(slide->GetSlideName(), u"clip.converted");
  EXPECT_EQ(window->GetProject()->GetUndo()->GetStateCount(), states + 1);
}

TEST_F(ObjectsEditorCommand, AConvertedVideoReplacesOnlyTheObjectsWaitingForIt) {
  MakeWindow();
  struct Case {
    const char* Row;
    const char16_t* File;
    bool Waiting;
    const char16_t* FileAfter;
    const char16_t* NameAfter;
    int32_t NewStates;
  };
  const Case cases[] = {
      {"waiting for it", u"/v/a.mov", true, u"/v/a.converted.avi", u"a.converted", 1},
      {"not waiting", u"/v/a.mov", false, u"/v/a.mov", u"clip", 0},
      {"waiting for another", u"/v/b.mov", true, u"/v/b.mov", u"clip", 0},
  };
  for (const Case& c : cases) {
    TSlides* slides = window->GetProject()->GetSlides();
    slides->Clear(false, false);
    AddVideoSlide(window->GetProject(), c.File, c.Waiting);
    TAbstractSlmUndo* undo = window->GetProject()->GetUndo();
    undo->Commit();
    const int32_t states = undo->GetStateCount();
    window->ApplyConvertedVideoPairs({u"/v/a.mov"}, {u"/v/a.converted.avi"});
    // A commit gives the slide's sections anew: the slide is read again.
    TSlide* slide = slides->GetItem(0);
    EXPECT_EQ(slide->GetMainFileName(), c.FileAfter) << c.Row;
    EXPECT_EQ(slide->GetSlideName(), c.NameAfter) << c.Row;
    TIniObject* video = FindObjectsByImageIndex(slide->GetRootObject(), -1, nullptr);
    ASSERT_NE(video, nullptr) << c.Row;
    EXPECT_EQ(video->GetName(), FileBaseName(c.FileAfter)) << c.Row << ": the object is named after its file";
    EXPECT_EQ(undo->GetStateCount(), states + c.NewStates) << c.Row;
  }
}

}  // namespace
}  // namespace slm
