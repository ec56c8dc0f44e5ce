// The objects editor's Paste in a real X11 window, with xclip (another process) owning the
// clipboard: the objects text it holds is pasted by a click on the Paste button each time, stays in
// the project after the editor closes and the project is saved, and the button follows what
// another program put on the clipboard.
#include <gtest/gtest.h>

#include <string>

#include "document/project/SlmLoadSave.h"
#include "editor/objecteditor/ObjectEditorInX11Fixture.h"
#include "editor/objecteditor/data/kvSlmObjectPropsExt.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/system/kvClipbrd.h"

namespace slm {
namespace {

class ObjectsPasteInX11Window : public test::ObjectEditorInX11Test {
 protected:
  void TearDown() override {
    test::ObjectEditorInX11Test::TearDown();
    ObjectEditorProcessState() = TObjectEditorProcessState();
  }

  ::testing::AssertionResult OpenWithToolbars() {
    const std::string data = std::string(SLM_SOURCE_DIR) + "/data";
    TObjectEditorProcessState& state = ObjectEditorProcessState();
    state.ToolbarConfPath = UTF8ToWide(data + "/toolbarconf.ini");
    state.DefaultToolbarPath = UTF8ToWide(data + "/toolbar-editor-default.ini");
    return OpenEditor(true);
  }
  // The first slide's root object as the project holds it now (an undo state replaces it).
  TIniObject* ProjectRoot() { return project->GetSlides()->GetItem(0)->GetRootObject(); }
  TFrameControl* PasteButton() { return editor->TopToolbar->FindItemControl(u"cmd:102"); }

  // xclip takes the clipboard with the text; true once this process reads it there (xclip's child
  // owns the selection in its own time).
  ::testing::AssertionResult PutWithXclip(const std::string& utf8) {
    const std::string file = dir.Path() + "/clip.txt";
    test::WriteBytes(file, utf8);
    const pid_t pid = test::Spawn({"xclip", "-selection", "clipboard", "-i", file});
    if (pid <= 0 || test::ExitCodeOf(pid) != 0) return ::testing::AssertionFailure() << "xclip failed";
    const std::u16string wanted = UTF8ToWide(utf8);
    std::u16string text;
    if (!PumpUntil([&] {
          Clipbrd()->GetText(text);
          return text == wanted;
        }))
      return ::testing::AssertionFailure() << "the clipboard never held xclip's text";
    return ::testing::AssertionSuccess();
  }

  test::TempDir dir;
};

std::string ObjectsText(const std::string& name) {
  return ";SLM Clipboard V9\n[CopiedObjects]\nobject " + name +
         ":Box\nGUID=g-" + name + "\nSize=400,300\nColor1=#30A040\nend\n";
}

TEST_F(ObjectsPasteInX11Window, ObjectsFromXclipPasteEveryTimeAndStayAfterCloseAndSave) {
  if (test::RunInXSessions({""})) return;
  SLM_REQUIRE(test::HaveTools({"xclip"}), "xclip missing");
  ASSERT_TRUE(StartSession());
  test::AddColouredBox(NewProject({12000}), u"Red", u"#E04030", u"0,0");
  ASSERT_TRUE(OpenWithToolbars());
  const char* const names[] = {"Pasted1", "Pasted2", "Pasted3", "Pasted4", "Pasted5"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(PutWithXclip(ObjectsText(name)));
    editor->Panes->ClearSelection();
    // The button is on before the click, as a user would see it.
    ASSERT_TRUE(PumpUntil([&] { return PasteButton()->IsEnabled(); })) << "Paste stayed greyed";
    ASSERT_TRUE(ClickOn(PasteButton()));
    ASSERT_TRUE(PumpUntil([&] { return ProjectRoot()->FindObject(UTF8ToWide(name)) != nullptr; }))
        << "the click pasted nothing into the project";
  }
  // Close the editor, then save the project as the program does.
  editor->SetSource(nullptr);
  const std::string file = dir.Path() + "/saved.slm";
  ASSERT_TRUE(SaveProjectFile(UTF8ToWide(file), u"Save", u"", project.Get(), 0));
  const std::string saved = test::ReadBytes(file);
  for (const char* name : names)
    EXPECT_NE(saved.find(std::string("object ") + name + ":Box"), std::string::npos) << name << " was not saved";
}

TEST_F(ObjectsPasteInX11Window, PasteFollowsWhatAnotherProgramPutOnTheClipboard) {
  if (test::RunInXSessions({""})) return;
  SLM_REQUIRE(test::HaveTools({"xclip"}), "xclip missing");
  ASSERT_TRUE(StartSession());
  test::AddColouredBox(NewProject({12000}), u"Red", u"#E04030", u"0,0");
  ASSERT_TRUE(OpenWithToolbars());
  struct Case {
    const char* Row;
    std::string Text;
    bool Enabled;
  };
  const Case cases[] = {
      {"other text", "just some words\n", false},
      {"objects text", ObjectsText("Typed"), true},
      {"header in lower case", ";slm clipboard v9\r\n[CopiedObjects]\r\nobject Low:Box\r\nend\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    // This program owns the clipboard first, with objects (the button on) or with none.
    editor->Panes->ClearSelection();
    if (c.Enabled) {
      Clipbrd()->SetText(u"not objects");
      editor->UpdateToolbarState();
    } else {
      editor->Panes->SelectOnly(editor->GetSlideRoot()->Children.Items().front());
      ASSERT_TRUE(editor->ExecuteCommand(kCmdCopy));
    }
    ASSERT_TRUE(PumpUntil([&] { return PasteButton()->IsEnabled() != c.Enabled; })) << "the start state never showed";
    // Then another program takes it.
    ASSERT_TRUE(PutWithXclip(c.Text));
    EXPECT_TRUE(PumpUntil([&] { return PasteButton()->IsEnabled() == c.Enabled; }))
        << "Paste stayed " << (c.Enabled ? "greyed" : "on");
  }
}

}  // namespace
}  // namespace slm
