// The file dialogs' neutral half: the options' system flags, the wrappers' runs through the hooks,
// and the path edit that stands in without a host's dialog, in SDL windows of the offscreen driver.
#include "toolkit/dialogs/kvFileDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/kvUTF8.h"
#include "platform/base/PlatformMessageBox.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

TEST(FileDialogOptions, EachOptionGivesItsClassicFlagAndItemDialogFlag) {
  // The flags as the system's dialog headers number them.
  struct Case {
    const char* name;
    TFileDialogOptions options;
    uint32_t classic;
    uint32_t item;
  };
  // An option may map to both flag sets or to the classic one alone: hide read-only and sizing
  // give 0x800004 and no item flag. Adding 0x40 to the open run's options adds 0x200 to both
  // results. The row of all 21 sets bits 0 to 20, and the last row sets bits 21 to 31, which must
  // be ignored.
  const Case cases[] = {
      {"none", 0, 0, 0},
      {"after construction: hide read-only, sizing", kfdHideReadOnly | kfdEnableSizing, 0x800004, 0},
      {"open run: no change of folder, sizing", 0x40008, 0x800008, 0x8},
      {"open run with several", 0x40048, 0x800208, 0x208},
      {"overwrite prompt", kfdOverwritePrompt, 0x2, 0x2},
      {"extension different is strict types", kfdExtensionDifferent, 0x400, 0x4},
      {"links not followed", kfdNoDereferenceLinks, 0x100000, 0x100000},
      {"not to recent", kfdDontAddToRecent, 0x2000000, 0x2000000},
      {"hidden shown", kfdForceShowHidden, 0x10000000, 0x10000000},
      {"classic only", kfdReadOnly | kfdShowHelp | kfdNoNetworkButton | kfdNoLongNames | kfdEnableIncludeNotify,
       0x460011, 0},
      {"all 21", (1u << 21) - 1, 0x12d7ff1f, 0x1211fb0e},
      {"bits above the set", 0xFFE00000u, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassicDialogFlags(c.options), c.classic) << c.name;
    EXPECT_EQ(ItemDialogOptions(c.options), c.item) << c.name;
  }
}

// A host's open dialog answering a fixed run.
class TFixedOpen : public TFrameFormOpenDialog {
 public:
  TFixedOpen(bool ok, std::vector<std::u16string> files) : TFrameFormOpenDialog(nullptr, nullptr), mOk(ok), mFiles(files) {}

 protected:
  ~TFixedOpen() override = default;
  // Appends to Files instead of replacing it, so names left over from before would show up in the
  // result. It fills the list even when the run is to fail, as in the cancelled case.
  bool Run(TObject*) override {
    Files.insert(Files.end(), mFiles.begin(), mFiles.end());
    return mOk;
  }

 private:
  bool mOk;
  std::vector<std::u16string> mFiles;
};

TEST(FrameFormOpenDialog, ExecuteAnswersTrueOnlyWithFilesAndTakesTheFirstAsFileName) {
  struct Case {
    const char* name;
    bool runOk;
    std::vector<std::u16string> files;
    bool result;
    std::u16string fileName;
  };
  const Case cases[] = {
      {"two files", true, {u"/a/one.jpg", u"/a/two.jpg"}, true, u"/a/one.jpg"},
      {"run ok, nothing chosen", true, {}, false, u""},
      {"cancelled", false, {u"/a/one.jpg"}, false, u""},
  };
  for (const Case& c : cases) {
    // The hook holds the case by reference, which works because the dialog is made and run within
    // the same pass of the loop. Detach hands the reference over to the caller.
    OpenFileDialogHook = [&c](TFormServices*, TObject*) { return MakeRef<TFixedOpen>(c.runOk, c.files).Detach(); };
    TRef<TFrameFormOpenDialog> dialog = CreateOpenFileDialog(nullptr, nullptr);
    // Both fields start with old values: the stale file must be gone after a run, and the file
    // name must end up empty when Execute fails.
    dialog->Files = {u"/stale"};
    dialog->FileName = u"/before.jpg";
    EXPECT_EQ(dialog->Execute(), c.result) << c.name;
    EXPECT_EQ(dialog->FileName, c.fileName) << c.name;
    if (c.runOk) {
      EXPECT_EQ(dialog->Files, c.files) << c.name << ": the list starts empty";
    }
  }
  // The hook is global and still refers to a case of this test, so it must not outlast it.
  OpenFileDialogHook = nullptr;
}

// The path edit in forms of the offscreen driver; keys are posted when it stands.
class PathEditDialogs : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallVclHostForms();
  }
  // The hook captures the fixture and goes first. The host forms are closed before the deferred
  // controls are freed, and the base class comes last.
  void TearDown() override {
    PathDialogShownHook = nullptr;
    FinalizeVclHostForms();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  // What the user does once the path edit stands: a text typed, then Enter or Esc.
  void Answer(const std::u16string& typed, bool enter) {
    // The text and the key are captured by value because the hook runs later, once the dialog is
    // up and Answer has long returned. The messages are posted, not sent, so they wait in the
    // queue for the dialog's own message loop. The last argument is a repeat count of 1.
    PathDialogShownHook = [this, typed, enter](TFormServices* services) {
      ++Shown;
      const HWND window = static_cast<TVclForm*>(services->GetForm())->Handle();
      for (char16_t ch : typed) p::PostMessage(window, p::WM_CHAR, ch, 1);
      p::PostMessage(window, p::WM_KEYDOWN, enter ? p::VK_RETURN : p::VK_ESCAPE, 1);
    };
  }
  int Shown = 0;
};

TEST_F(PathEditDialogs, WithoutAHostDialogEachRunAsksForThePathInAnEdit) {
  test::TempDir dir;
  test::WriteBytes(dir / "old.txt", "keep");
  // The field boxAnswer does two jobs: it is the reply given to the replace question, and a value
  // other than 0 says that the question must be asked exactly once.
  struct Case {
    const char* name;
    char kind;  // o open, s save, f folder
    std::u16string typed;
    bool enter;
    int32_t boxAnswer;  // 0: no question expected
    bool result;
    std::u16string value;  // what the caller holds afterwards
  };
  const std::u16string old = dir.WPath("old.txt"), fresh = dir.WPath("new.txt");
  // Only a save onto the existing old.txt brings up the question. Answering No fails the run and
  // leaves the caller's value at "start", just as Esc does. An empty name fails without asking.
  const Case cases[] = {
      {"open", 'o', fresh, true, 0, true, fresh},
      {"open cancelled", 'o', fresh, false, 0, false, u"start"},
      {"folder", 'f', dir.WPath(""), true, 0, true, dir.WPath("")},
      {"folder cancelled", 'f', u"/x", false, 0, false, u"start"},
      {"save a new file", 's', fresh, true, 0, true, fresh},
      {"save over a file, Yes", 's', old, true, p::IDYES, true, old},
      {"save over a file, No", 's', old, true, p::IDNO, false, u"start"},
      {"save, nothing typed on an empty name", 's', u"", true, 0, false, u""},
  };
  for (const Case& c : cases) {
    Shown = 0;
    // The answer has to be in place before the run starts, because the run does not return until
    // the dialog is closed.
    Answer(c.typed, c.enter);
    int asked = 0;
    // The handler refers to locals of this pass, so the previous one is put back right after the
    // run and before the checks.
    p::MessageBoxHandler previous = p::SetMessageBoxHandler([&](const p::TMessageBoxRequest&) {
      ++asked;
      return c.boxAnswer;
    });
    // The edit holds the proposed name selected: typing replaces it, and "start" never stays.
    std::u16string value = c.typed.empty() ? u"" : u"start";
    bool result = false;
    std::vector<std::u16string> files;
    switch (c.kind) {
      case 'o':
        result = RunOpenFileDialog(nullptr, files, value, u"Text|*.txt");
        // Open gives its choice in a list and the other two kinds in value. Copying the first file
        // lets one check below serve all three; on failure, value keeps what it held.
        if (result) value = files.at(0);
        break;
      case 's':
        result = RunSaveFileDialog(nullptr, value, u"txt", u"Text|*.txt");
        break;
      default:
        result = RunFolderDialog(nullptr, value);
    }
    p::SetMessageBoxHandler(std::move(previous));
    EXPECT_EQ(Shown, 1) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    // Compared as UTF-8 so that a failed check prints readable text.
    EXPECT_EQ(WideToUTF8(value), WideToUTF8(c.value)) << c.name;
    EXPECT_EQ(asked, c.boxAnswer != 0 ? 1 : 0) << c.name;
  }
  // The dialogs only choose a path. Even after Yes to replacing, the file's content must be
  // untouched, since writing is left to the caller.
  EXPECT_EQ(test::ReadBytes(dir / "old.txt"), "keep");
}

}  // namespace
}  // namespace slm
