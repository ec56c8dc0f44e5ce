// The editor's file dialogs in forms of the offscreen driver: the filter and typed names, and what
// OK gives in each kind of dialog on a fixture folder, acted on once the folder is listed.
#include "editor/filebrowser/dialogs/kvFileDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/filebrowser/dialogs/OpenFolderDialog.h"
#include "editor/filebrowser/dialogs/winFileDialogs.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/foldertree/kvFrameFolderTree.h"
#include "editor/filebrowser/background/BackgroundTestSupport.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "platform/base/PlatformMessageBox.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

namespace p = platform;

// The filter is cut at each bar and the parts are taken two by two, name then masks. So "|*.a||"
// is four parts, the first and the last two of them empty, and gives the entries ("", "*.a") and
// ("", ""). An empty filter gives no entry at all, not one empty entry.
TEST(DialogFilter, PartsPairUpAndALastNameWithoutMasksHasNone) {
  struct Case {
    const char* name;
    std::u16string filter;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
  };
  const Case cases[] = {
      {"empty", u"", {}},
      {"one pair", u"Pictures|*.jpg;*.png", {{u"Pictures", u"*.jpg;*.png"}}},
      {"two pairs", u"Text|*.txt|All|*", {{u"Text", u"*.txt"}, {u"All", u"*"}}},
      {"odd: the last has no masks", u"Text|*.txt|Other", {{u"Text", u"*.txt"}, {u"Other", u""}}},
      {"empty parts stay", u"|*.a||", {{u"", u"*.a"}, {u"", u""}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::u16string, std::u16string>> got;
    // The entries are copied into pairs so that the whole list can be compared at once, which
    // checks count and order too.
    for (const TDialogFilterEntry& e : SplitDialogFilter(c.filter)) got.emplace_back(e.Name, e.Pattern);
    EXPECT_EQ(got, c.entries) << c.name;
  }
}

// A leading quote decides how the text is read: without it the whole trimmed text is one name,
// inner spaces kept, so "my show.slm" is not split. With it each quoted part is a name, and the
// last one may lack its closing quote.
TEST(TypedNames, QuotedNamesAreSeveralAndAnythingElseIsOne) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {"empty", u"  ", {}},
      {"one, spaces around", u"  my show.slm ", {u"my show.slm"}},
      {"quoted", u"\"a.jpg\" \"b c.jpg\"", {u"a.jpg", u"b c.jpg"}},
      {"one quoted", u"\"a.jpg\"", {u"a.jpg"}},
      {"unclosed quote ends the list", u"\"a.jpg\" \"b", {u"a.jpg", u"b"}},
      {"empty quotes skipped", u"\"\" \"a\"", {u"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTypedNames(c.text), c.names) << c.name;
}

// The dialogs in offscreen forms on a folder with two pictures, a text file and a subfolder.
class FileDialogs : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallVclHostForms();
    InstallFileDialogs();
    std::filesystem::create_directories(dir / "sub");
    for (const char* name : {"a.png", "b.png", "notes.txt"}) test::WriteBytes(dir / name, "x");
  }
  // The hook goes first because it holds this fixture and the last test step, whose captured
  // locals are gone by now. The rest is taken down before the base class ends the toolkit.
  void TearDown() override {
    FileDialogShownHook = nullptr;
    FinalizeFileDialogs();
    FinalizeVclHostForms();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  // Runs the step inside the dialog's modal run once its folder is listed.
  void OnceListed(std::function<void(TFileDialogFrame* frame)> step) {
    // Must be called before the dialog is run. The hook stays set until the next call or TearDown,
    // so the locals a step captures by reference have to outlive the dialog's run.
    FileDialogShownHook = [this, step](TFileDialogFrame* frame) {
      ++Shown;
      handler.Fn = [this, frame, step](TObject*, int32_t, void*) {
        // The wait relies on a listed folder having at least one row. The ".." row counts, so the
        // empty subfolder "sub" also ends the wait. The assertion leaves only this handler, and
        // the step is then not run.
        ASSERT_TRUE(test::PumpXUntil(app, [&] { return frame->List()->ItemCount() > 0; }))
            << "no listing of " << WideToUTF8(frame->List()->CurrentFolder()) << ": " << frame->List()->ItemCount();
        step(frame);
      };
      // The step is posted instead of called from the hook, so it runs from the message queue
      // while the dialog's modal run handles messages.
      app->Post(app->AddNewHandler(handler.Method()), nullptr);
    };
  }
  // Gives the row of the file with exactly that name, or -1 when no row has it.
  static int32_t IndexOf(TFrameFileListHelper* list, const std::u16string& name) {
    for (int32_t i = 0; i < list->ItemCount(); ++i)
      if (list->GetItem(i)->FileName == name) return i;
    return -1;
  }

  test::TempDir dir;
  test::TFakeIcons icons;
  test::TFnHandler handler;
  int Shown = 0;
};

TEST_F(FileDialogs, OkGivesWhatTheNameLineNamesForEachKindOfDialog) {
  struct Case {
    const char* name;
    char kind;  // o open (several), s save, f folder
    std::u16string typed;
    // Serves both as the reply of the stubbed message box and, by being nonzero, as the sign that
    // exactly one question is expected.
    int32_t boxAnswer;  // of the question before a replace; 0: none expected
    bool result;
    std::vector<std::string> chosen;  // names in the folder
  };
  const Case cases[] = {
      {"open two typed", 'o', u"\"a.png\" \"b.png\"", 0, true, {"a.png", "b.png"}},
      {"save a new name, the extension added", 's', u"show", 0, true, {"show.png"}},
      {"save over a file, Yes", 's', u"a.png", p::IDYES, true, {"a.png"}},
      {"save over a file, No: the dialog stays", 's', u"a.png", p::IDNO, false, {}},
      {"folder typed", 'f', u"sub", 0, true, {"sub"}},
      {"folder, nothing typed: the list's folder", 'f', u"", 0, true, {""}},
  };
  for (const Case& c : cases) {
    Shown = 0;
    int asked = 0;
    // The stub holds the case and the counter by reference, so the previous handler has to be put
    // back before this pass of the loop ends.
    p::MessageBoxHandler previous = p::SetMessageBoxHandler([&](const p::TMessageBoxRequest&) {
      ++asked;
      return c.boxAnswer;
    });
    bool okAgain = false;
    OnceListed([&](TFileDialogFrame* frame) {
      frame->NameEdit()->SetText(c.typed);
      frame->OkButton()->Click();
      // A refused OK leaves the dialog open: it is cancelled then.
      okAgain = frame->Chosen.empty();
      if (okAgain) frame->Services()->CloseForm(false);
    });
    const std::u16string cwd = GetCurrentDirW(false);
    bool result = false;
    std::vector<std::u16string> files;
    std::u16string value;
    if (c.kind == 'o') {
      TRef<TFrameFormOpenDialog> open = CreateOpenFileDialog(nullptr, nullptr);
      open->InitialDir = dir.WPath("");
      open->Filter = u"Pictures|*.png|All|*";
      open->Flags = kOpenSeveralFiles;
      result = open->Execute();
      files = open->Files;
    } else if (c.kind == 's') {
      // The start name is not on disk, and the step replaces it. Typing "show" must therefore give
      // "show.png" through the default extension, with no question asked.
      value = dir.WPath("start.png");
      result = RunSaveFileDialog(nullptr, value, u"png", u"Pictures|*.png");
      // The value is an input as well, so it counts as chosen only on success; a refused save has
      // to compare equal to an empty list.
      if (result) files = {value};
    } else {
      value = dir.WPath("");
      result = RunFolderDialog(nullptr, value);
      if (result) files = {value};
    }
    p::SetMessageBoxHandler(std::move(previous));
    EXPECT_EQ(Shown, 1) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(okAgain, !c.result) << c.name;
    EXPECT_EQ(asked, c.boxAnswer != 0 ? 1 : 0) << c.name;
    std::vector<std::string> expected;
    // An empty name in the table stands for the fixture folder itself.
    for (const std::string& n : c.chosen) expected.push_back(n.empty() ? dir.Path() : dir / n);
    std::vector<std::string> got;
    for (const std::u16string& f : files) got.push_back(WideToUTF8(f));
    EXPECT_EQ(got, expected) << c.name;
    EXPECT_EQ(GetCurrentDirW(false), cwd) << c.name;
  }
}

TEST_F(FileDialogs, TheFocusedFileFillsTheNameLineAndTheFilterHidesOtherFiles) {
  std::string shown, named;
  OnceListed([&](TFileDialogFrame* frame) {
    TFrameFileListHelper* list = frame->List();
    // The filter leaves out notes.txt, while the parent row and the subfolder stay whatever the
    // masks are.
    for (int32_t i = 0; i < list->ItemCount(); ++i) shown += (i ? " " : "") + WideToUTF8(list->GetItem(i)->FileName);
    // The dialog starts on a.png, so reading b.png straight after this shows that the focus change
    // itself filled the name line.
    list->SetFocusedIndex(IndexOf(list, u"b.png"));
    named = WideToUTF8(frame->NameEdit()->GetText());
    frame->Services()->CloseForm(false);
  });
  std::vector<std::u16string> files;
  EXPECT_FALSE(RunOpenFileDialog(nullptr, files, dir.WPath("a.png"), u"Pictures|*.png", true));
  EXPECT_EQ(shown, ".. sub a.png b.png");
  EXPECT_EQ(named, "b.png");
}

TEST_F(FileDialogs, TheFolderDialogStartsAtItsFolderOrTheRootAndKeepsTheFolderWhenCancelled) {
  struct Case {
    const char* name;
    std::string start;  // relative to the fixture folder; "?" a missing one
    std::u16string typed;
    bool ok;
    std::string listedAt;  // where the dialog started
    bool result;
    std::string folder;  // afterwards
  };
  const Case cases[] = {
      {"chosen", "", u"sub", true, "", true, "sub"},
      {"cancelled", "sub", u"", false, "sub", false, "sub"},
      {"a missing start opens at the root", "?", u"", false, "/", false, "/"},
  };
  // Turns a table name into a full path: "/" stays the root, "" is the fixture folder and "sub"
  // the folder inside it.
  const auto inFixture = [this](const std::string& name) {
    return name == "/" ? name : name.empty() ? dir.Path() : dir / name;
  };
  for (const Case& c : cases) {
    std::string caption, listed;
    OnceListed([&](TFileDialogFrame* frame) {
      std::u16string text;
      frame->Services()->GetCaption(text);
      caption = WideToUTF8(text);
      // The trailing separator is added so that the comparison does not depend on whether the list
      // keeps one. The root stays "/", which is why the expectation below adds no second slash for
      // it.
      listed = WideToUTF8(IncludeTrailingBackslashW(frame->List()->CurrentFolder()));
      frame->NameEdit()->SetText(c.typed);
      if (c.ok) frame->OkButton()->Click();
      else frame->Services()->CloseForm(false);
    });
    TOpenFolderDialog dialog(true);
    dialog.Title = u"Where are the pictures?";
    // Nothing creates "gone", so this start folder is missing. Even a cancelled dialog then leaves
    // "/" in Folder, while an existing start folder is kept as it was.
    dialog.Folder = c.start == "?" ? dir.WPath("gone") : UTF8ToWide(inFixture(c.start));
    EXPECT_EQ(dialog.Execute(nullptr), c.result) << c.name;
    EXPECT_EQ(caption, "Where are the pictures?") << c.name;
    EXPECT_EQ(listed, c.listedAt == "/" ? "/" : inFixture(c.listedAt) + "/") << c.name;
    EXPECT_EQ(WideToUTF8(dialog.Folder), inFixture(c.folder)) << c.name;
  }
}

TEST_F(FileDialogs, OkLeavesTheShownFilterInTheDialogAndCancelKeepsTheGivenOne) {
  struct Case {
    const char* name;
    bool save;
    bool ok;
    // The two indexes count from different bases: picking entry 1, the text files, must leave
    // FilterIndex at 2. A pick of -1 leaves the type line alone, so the given index has to come
    // back unchanged.
    int32_t given;   // 1-based
    int32_t picked;  // 0-based entry chosen in the type line
    int32_t after;
  };
  const Case cases[] = {
      {"open, OK", false, true, 1, 1, 2},
      {"save, OK", true, true, 3, 0, 1},
      {"open, cancelled", false, false, 1, 2, 1},
      {"save, nothing picked", true, true, 2, -1, 2},
  };
  for (const Case& c : cases) {
    OnceListed([&](TFileDialogFrame* frame) {
      std::u16string ignored;
      if (c.picked >= 0) frame->TypeCombo()->AccessValue(IntToStrW(c.picked), true, ignored);
      // The open case needs a file that exists, the save case one that does not, or the question
      // about replacing would come up.
      frame->NameEdit()->SetText(c.save ? u"new.txt" : u"notes.txt");
      if (c.ok) frame->OkButton()->Click();
      else frame->Services()->CloseForm(false);
    });
    // Both kinds are run through the save dialog's type, which the open dialog converts to; the
    // explicit conversion gives both branches the same type.
    TRef<TSaveDialog> dialog = c.save ? MakeRef<TSaveDialog>(nullptr) : TRef<TSaveDialog>(MakeRef<TOpenDialog>(nullptr));
    dialog->InitialDir = dir.WPath("");
    dialog->Filter = u"Pictures|*.png|Text|*.txt|All|*";
    dialog->FilterIndex = c.given;
    EXPECT_EQ(dialog->Execute(), c.ok) << c.name;
    // On cancel the picked entry must be dropped: the third case picks entry 2 but still expects
    // the given index 1.
    EXPECT_EQ(dialog->FilterIndex, c.after) << c.name;
  }
}

}  // namespace
}  // namespace slm
