// The document library's message seams, filled at start-up, raise the frame message box: a project
// file of another version read from disk, two files that share a name, and a missing file picked
// under another name. The box is read while it is open and answered as a user would.
#include "editor/controls/dialogs/kvDialogHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/archives/kvSlmFileChecks.h"
#include "document/files/SlmMissingFiles.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/lists/kvIconUtils.h"

namespace slm {
namespace {

namespace p = platform;

// Every icon location loads: a 32 x 32 picture.
TImage* AnyIcon(const std::u16string&, int32_t, int32_t width, int32_t height) {
  auto* bitmap = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, width, height}, 0xFF2060C0u);
  return ImageFromBitmap(bitmap, true, u"icon");
}

// What the open box showed.
struct TBoxSeen {
  bool Shown = false;
  std::u16string Caption;
  std::vector<std::u16string> Lines;
  std::vector<std::u16string> Buttons;
  int32_t Default = -1, Cancel = -1;
  bool Icon = false;
  bool CentredOnOwner = false;
};

class DialogHooks : public test::DialogsTest {
 protected:
  void SetUp() override {
    test::DialogsTest::SetUp();
    mRecord = std::make_unique<test::TRecordHostForms>();
    mIcons = LoadIconImage;
    LoadIconImage = &AnyIcon;
    mAsk = AskForNewFileHook;
    InstallDialogHooks();
  }
  void TearDown() override {
    FinalizeDialogHooks();
    AskForNewFileHook = mAsk;
    LoadIconImage = mIcons;
    mRecord.reset();
    // A question's caption makes the program on first use, which loads its language: both go with
    // the test, or later boxes would show language texts in place of their keys.
    SetSlmProgram(nullptr);
    test::DialogsTest::TearDown();
  }

  // Reads the box once it is open, then presses the button (-1: the window's close).
  static void ReadAndPress(TBoxSeen& seen, int32_t press, TFormServices* owner = nullptr) {
    auto* box = dynamic_cast<TFrameMessageBox*>(test::gHostForms.Made);
    ASSERT_NE(box, nullptr) << "no frame message box is open";
    TFormServices* services = test::gHostForms.Services;
    seen.Shown = true;
    services->GetCaption(seen.Caption);
    for (TFrameCaption* line : box->TextLines()) seen.Lines.push_back(line->Text);
    for (int32_t i = 0; i < box->ButtonCount(); ++i) {
      seen.Buttons.push_back(box->GetButton(i)->Caption()->Text);
      if (box->GetButton(i)->IsDefault()) seen.Default = i;
      if (box->GetButton(i)->IsCancel()) seen.Cancel = i;
    }
    seen.Icon = box->IconImage()->Width() > 0;
    if (owner) {
      TRect mine, theirs;
      SafeGetBounds(services, mine);
      SafeGetBounds(owner, theirs);
      seen.CentredOnOwner = std::abs(RectCenterX(mine) - RectCenterX(theirs)) <= 1 &&
                            std::abs(RectCenterY(mine) - RectCenterY(theirs)) <= 1;
    }
    if (press < 0) p::PostMessage(test::FormWindow(services), p::WM_CLOSE, 0, 0);
    else test::PostClick(services, box->GetButton(press));
  }

  std::unique_ptr<test::TRecordHostForms> mRecord;
  TLoadIconImageFunc mIcons = nullptr;
  TAskForNewFile mAsk;
  test::TempDir dir;
};

TEST_F(DialogHooks, AProjectOfAnotherVersionReadFromDiskRaisesTheErrorBox) {
  test::WriteBytes(dir / "newer.slm", "\xEF\xBB\xBF[Main]\r\nglobalversion=2\r\n\r\n[Times]\r\nopt_slidescount=1\r\n");
  TRef<TIniFile> document = MakeRef<TIniFile>();
  ASSERT_TRUE(document->LoadFromFile(dir.WPath("newer.slm")));
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  TBoxSeen seen;
  bool loaded = true;
  {
    test::TWhileOpen step(app, [&] { ReadAndPress(seen, 0); });
    loaded = LoadProjectFromIni(document.Get(), project.Get());
  }
  EXPECT_FALSE(loaded);
  ASSERT_TRUE(seen.Shown) << "no box";
  EXPECT_EQ(seen.Caption, u"Error");
  EXPECT_EQ(seen.Lines, std::vector<std::u16string>{u"er_incorrectver"});
  EXPECT_EQ(seen.Buttons, std::vector<std::u16string>{u"OK"});
  EXPECT_EQ(seen.Default, 0);
  EXPECT_EQ(seen.Cancel, 0);
  EXPECT_TRUE(seen.Icon) << "the error icon";
  EXPECT_EQ(ScreenFormCount(), 0);
}

TEST_F(DialogHooks, TwoFilesSharingANameRaiseTheInformationBoxOverTheForm) {
  TRef<TFormServices> owner = TRef<TFormServices>::Adopt(CreateHostForm(kHostSingle));
  owner->SetBounds(TRect{200, 150, 800, 550});
  TBoxSeen seen;
  bool same = false;
  {
    test::TWhileOpen step(app, [&] { ReadAndPress(seen, -1, owner.Get()); });
    same = CheckDuplicateFileNames(owner.Get(), {u"/pics/a/beach.jpg", u"/pics/b/Beach.JPG"});
  }
  EXPECT_TRUE(same);
  ASSERT_TRUE(seen.Shown) << "no box";
  // The message, an empty line, the later path and the earlier one: one line each.
  ASSERT_EQ(seen.Lines.size(), 4u);
  EXPECT_EQ(seen.Lines[2], u"/pics/b/Beach.JPG");
  EXPECT_EQ(seen.Lines[3], u"/pics/a/beach.jpg");
  EXPECT_EQ(seen.Buttons.size(), 1u);
  EXPECT_TRUE(seen.Icon) << "the information icon";
  EXPECT_TRUE(seen.CentredOnOwner);
}

TEST_F(DialogHooks, AFilePickedUnderAnotherNameAsksWhetherToContinue) {
  test::WriteBytes(dir / "renamed.jpg", "x");
  struct Case {
    const char* Name;
    int32_t Press;  // -1: the window's close
    bool Found;
  };
  const Case cases[] = {{"Continue", 0, true}, {"Cancel", 1, false}, {"closed", -1, false}};
  for (const Case& c : cases) {
    TRef<TSlmMissingFiles> state = MakeRef<TSlmMissingFiles>(std::vector<std::u16string>{u"D:\\Old\\one.jpg"}, true);
    TRef<TFormServices> services;
    TSlmMissingFilesFrame* dialog = NewMissingFilesDialog(state.Get(), services);
    ASSERT_NE(dialog, nullptr) << c.Name;
    AskForNewFileHook = [&](TFormServices*, const std::u16string&, const std::u16string&, std::u16string& chosen) {
      chosen = dir.WPath("renamed.jpg");
      return true;
    };
    TBoxSeen seen;
    {
      test::TWhileOpen step(app, [&] { ReadAndPress(seen, c.Press, services.Get()); });
      dialog->LocateFile(0);
    }
    ASSERT_TRUE(seen.Shown) << c.Name << ": no box";
    EXPECT_EQ(seen.Caption, u"Photavia") << c.Name;
    EXPECT_EQ(seen.Buttons, (std::vector<std::u16string>{u"Continue", u"Cancel"})) << c.Name;
    EXPECT_EQ(seen.Default, 0) << c.Name;
    EXPECT_EQ(seen.Cancel, 1) << c.Name;
    EXPECT_TRUE(seen.Icon) << c.Name << ": the question icon";
    EXPECT_TRUE(seen.CentredOnOwner) << c.Name;
    // The question, an empty line, then the old and the new name, each line as it is written.
    EXPECT_EQ(seen.Lines, (std::vector<std::u16string>{u"The chosen file has another name. Use it?", u"",
                                                       u"Old file - one.jpg", u"New file - renamed.jpg"}))
        << c.Name;
    EXPECT_EQ(!state->Files()[0].NewFileName.empty(), c.Found) << c.Name;
  }
}

// The host's open dialog: records what it starts on and answers a fixed choice.
class TRecordedOpen : public TFrameFormOpenDialog {
 public:
  TRecordedOpen(TFormServices* services, std::vector<std::u16string>& seen, bool ok)
      : TFrameFormOpenDialog(services, nullptr), mSeen(seen), mOk(ok) {}

 protected:
  ~TRecordedOpen() override = default;
  bool Run(TObject*) override {
    mSeen = {FileName, Filter, (Flags & kOpenSeveralFiles) ? u"several" : u"one"};
    if (mOk) Files = {u"/new/one.jpg"};
    return mOk;
  }

 private:
  std::vector<std::u16string>& mSeen;
  bool mOk;
};

TEST_F(DialogHooks, AMissingFileIsSearchedWithTheOpenDialogOnItsOldName) {
  struct Case {
    const char* Name;
    bool Ok;
  };
  const Case cases[] = {{"chosen", true}, {"cancelled", false}};
  for (const Case& c : cases) {
    std::vector<std::u16string> seen;
    OpenFileDialogHook = [&](TFormServices* services, TObject*) { return MakeRef<TRecordedOpen>(services, seen, c.Ok).Detach(); };
    std::u16string chosen = u"before";
    ASSERT_TRUE(AskForNewFileHook) << c.Name;
    EXPECT_EQ(AskForNewFileHook(nullptr, u"D:\\Old\\one.jpg", u"Pictures|*.jpg", chosen), c.Ok) << c.Name;
    EXPECT_EQ(chosen, c.Ok ? u"/new/one.jpg" : u"before") << c.Name;
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"D:/Old/one.jpg", u"Pictures|*.jpg", u"one"})) << c.Name;
  }
  OpenFileDialogHook = nullptr;
}

TEST_F(DialogHooks, FinalizingEmptiesTheSeams) {
  FinalizeDialogHooks();
  EXPECT_FALSE(MissingFilesQuestionHook);
  EXPECT_FALSE(AskForNewFileHook);
  EXPECT_FALSE(ErrorReportHook);
  // Nothing is shown: no box, no application event needed.
  EXPECT_TRUE(CheckDuplicateFileNames(nullptr, {u"/a/x.jpg", u"/b/x.jpg"}));
  EXPECT_EQ(test::gHostForms.Made, nullptr);
  InstallDialogHooks();
  InstallDialogHooks();
  EXPECT_TRUE(MissingFilesQuestionHook);
  EXPECT_TRUE(AskForNewFileHook);
  EXPECT_TRUE(ErrorReportHook);
}

}  // namespace
}  // namespace slm
