#include "document/options/SlmImportSettings.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "document/DialogTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

// Data folders of installed versions side by side, as the per-user application data holds them.
class ImportSettings : public ::testing::Test {
 protected:
  // Both hooks are global and capture this fixture, so TearDown must undo them before the object
  // is destroyed. A negative mPick stands for the last folder offered, which is the newest, and
  // mAnswer set to false plays a cancelled dialog.
  void SetUp() override {
    AllUsersVersionsFolder = [this] { return UTF8ToWide(mRoot / "all-users"); };
    mDialog = ChooseSettingsFolderHook;
    ChooseSettingsFolderHook = [this](const std::vector<std::u16string>& folders, int32_t& chosen) {
      mOffered = folders;
      ++mAsked;
      chosen = mPick < 0 ? static_cast<int32_t>(folders.size()) - 1 : mPick;
      return mAnswer;
    };
  }
  void TearDown() override {
    ChooseSettingsFolderHook = mDialog;
    AllUsersVersionsFolder = nullptr;
  }
  // Builds one version's folder with a sample of everything the import treats differently:
  // settings tagged with the folder's name, a toolbar file, two cache folders, and a nested
  // "version" file that must survive although the top-level Version file is not copied. An empty
  // versionLine leaves the Version file out.
  std::string Version(const std::string& name, const std::string& versionLine = "", const std::string& root = "") {
    const std::string folder = (root.empty() ? mRoot.Path() : root) + "/" + name;
    std::filesystem::create_directories(folder + "/sub");
    test::WriteBytes(folder + "/apr.ini", "[Main]\r\nfrom=" + name + "\r\n");
    test::WriteBytes(folder + "/toolbar.ini", "t");
    test::WriteBytes(folder + "/sub/version", "deep");
    std::filesystem::create_directories(folder + "/convertedimages");
    test::WriteBytes(folder + "/convertedimages/a.bin", "x");
    std::filesystem::create_directories(folder + "/ClipProbeCache");
    // The second line is there to show that text after the version line does no harm.
    if (!versionLine.empty()) test::WriteBytes(folder + "/Version", versionLine + "\r\nrest");
    return folder;
  }
  std::vector<std::string> OfferedNames() const {
    std::vector<std::string> names;
    for (const std::u16string& f : mOffered) names.push_back(std::filesystem::path(WideToUTF8(f)).filename().string());
    return names;
  }

  test::TempDir mRoot;
  TChooseSettingsFolder mDialog;
  std::vector<std::u16string> mOffered;
  int mAsked = 0;
  int32_t mPick = -1;
  bool mAnswer = true;
};

// The question must not come up in two cases: when there is no earlier folder at all, and when the
// new folder already has an apr.ini, which then keeps its content.
TEST_F(ImportSettings, NothingIsOfferedWithoutEarlierFoldersOrWithSettingsAlreadyThere) {
  ImportEarlierSettings(UTF8ToWide(mRoot / "Photavia 9.0"), u"9.0", u"");
  EXPECT_EQ(mAsked, 0);
  Version("Photavia 8.0");
  std::filesystem::create_directories(mRoot / "Photavia 9.0");
  test::WriteBytes(mRoot / "Photavia 9.0/apr.ini", "mine");
  ImportEarlierSettings(UTF8ToWide(mRoot / "Photavia 9.0"), u"9.0", u"");
  EXPECT_EQ(mAsked, 0);
  EXPECT_EQ(test::ReadBytes(mRoot / "Photavia 9.0/apr.ini"), "mine");
}

TEST_F(ImportSettings, VersionsAreOfferedOldestFirstAndNewerOnesNot) {
  Version("9.0");
  Version("9.0 Beta 2");
  Version("9.0 Beta 10");
  // This folder is left out because its Version file says 10.0, which is above the running 9.0.
  // The folders without such a file are all offered.
  Version("10.0 Beta 1", "10.0");
  Version("8.5 Developer");
  std::filesystem::create_directories(mRoot / "all-users");
  // Folders shared by all users join the same list, as 7.0 does. "all-users" itself and "no
  // settings" contain no apr.ini and so are not offered.
  const std::string shared = mRoot / "all-users";
  std::filesystem::create_directories(shared + "/7.0");
  test::WriteBytes(shared + "/7.0/apr.ini", "x");
  std::filesystem::create_directories(mRoot / "no settings");
  mAnswer = false;
  ImportEarlierSettings(UTF8ToWide(mRoot / "Photavia 9.0.1"), u"9.0", u"");
  ASSERT_EQ(mAsked, 1);
  // Numbers inside names compare as numbers, which puts "Beta 2" before "Beta 10", and a release
  // comes after its own betas.
  EXPECT_EQ(OfferedNames(), (std::vector<std::string>{"8.5 Developer", "7.0", "9.0 Beta 2", "9.0 Beta 10", "9.0"}));
  EXPECT_FALSE(test::Exists(mRoot / "Photavia 9.0.1/apr.ini"));
}

// The toolbar file is carried over only between betas of one version: "9.0 Beta" fits the source
// "9.0 Beta 3" but not "8.0 Beta 3", and a release build, with an empty beta name, never takes it.
TEST_F(ImportSettings, TheChosenFolderIsCopiedWithoutCachesAndVersionFile) {
  struct Case {
    const char* Label;
    const char* Source;
    const char16_t* Beta;
    bool Toolbar;
  };
  const Case cases[] = {
      {"release build", "9.0 Beta 3", u"", false},
      {"beta of the same version", "9.0 Beta 3", u"9.0 Beta", true},
      {"beta of another version", "8.0 Beta 3", u"9.0 Beta", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own parent folder, because the import searches beside the target and
    // would otherwise offer the folders of the cases before.
    const std::string root = mRoot / ("case" + std::to_string(++n));
    Version(c.Source, "8.0", root);
    const std::string target = root + "/Photavia 9.0";
    ImportEarlierSettings(UTF8ToWide(target), u"9.0", c.Beta);
    EXPECT_EQ(test::ReadBytes(target + "/apr.ini"), std::string("[Main]\r\nfrom=") + c.Source + "\r\n") << c.Label;
    EXPECT_EQ(test::Exists(target + "/toolbar.ini"), c.Toolbar) << c.Label;
    EXPECT_FALSE(test::Exists(target + "/convertedimages")) << c.Label;
    EXPECT_FALSE(test::Exists(target + "/ClipProbeCache")) << c.Label;
    EXPECT_FALSE(test::Exists(target + "/Version")) << c.Label;
    // The exclusion of the Version file applies at the top level only, so a file of that name
    // deeper down is copied.
    EXPECT_EQ(test::ReadBytes(target + "/sub/version"), "deep") << c.Label;
  }
}

TEST(ImportSettingsOrder, NaturalOrderAndVersionFiles) {
  struct Case {
    const char16_t* A;
    const char16_t* B;
    int32_t Expected;
  };
  // A run of digits compares by its value, so a2 comes before a10, and x007 equals x7. A result of
  // 0 therefore does not mean that the two texts are identical.
  const Case cases[] = {{u"a2", u"a10", -1}, {u"A10", u"a9", 1}, {u"abc", u"ABC", 0}, {u"x007", u"x7", 0},
                        {u"9.0 Beta 2", u"9.0 Beta 1000000", -1}, {u"b", u"a1", 1}};
  for (const Case& c : cases)
    EXPECT_EQ(CompareNaturalText(c.A, c.B), c.Expected) << WideToUTF8(c.A) << " " << WideToUTF8(c.B);
  test::TempDir dir;
  struct VersionCase {
    const char* Line;
    bool Newer;
  };
  // The comparison is numeric, since as text "10.0" would sort before "9.0". Words after the
  // number are ignored, and an unreadable or missing file counts as not newer, which keeps such a
  // folder among those offered.
  const VersionCase versions[] = {{"10.0", true}, {"9.0", false}, {"8.1", false}, {"9.1 Beta", true}, {"garbage", false}};
  for (const VersionCase& v : versions) {
    test::WriteBytes(dir / "Version", std::string(v.Line) + "\n");
    EXPECT_EQ(IsNewerVersionFolder(u"9.0", UTF8ToWide(dir / "Version")), v.Newer) << v.Line;
  }
  EXPECT_FALSE(IsNewerVersionFolder(u"9.0", UTF8ToWide(dir / "missing")));
}

namespace p = platform;

class ImportSettingsDialog : public test::DialogsTest {};

// The candidates as the import sorts them: a beta before its release, which is preselected.
const std::vector<std::u16string> kImportCandidates = {u"/home/u/.local/share/9.0 Beta 2", u"/home/u/.local/share/9.0"};

TEST_F(ImportSettingsDialog, OffersTheFoldersByNameAndPreselectsTheNewest) {
  TRef<TFormServices> services;
  TSlmImportSettingsFrame* dialog = NewImportSettingsDialog(kImportCandidates, services);
  ASSERT_NE(dialog, nullptr);
  TComboProp* combo = dialog->FolderCombo();
  // The combo shows just the last part of each path, in the order given, and its value is the
  // index: 1 is the second and newest folder.
  EXPECT_EQ(combo->Items(), (std::vector<std::u16string>{u"9.0 Beta 2", u"9.0"}));
  EXPECT_EQ(combo->GetValueText(), u"1");
  EXPECT_EQ(combo->Button()->Caption()->Text, u"9.0");
  std::u16string caption;
  services->GetCaption(caption);
  EXPECT_EQ(caption, u"Import settings");
  EXPECT_TRUE(dialog->OkButton()->IsDefault());
  EXPECT_TRUE(dialog->CancelButton()->IsCancel());
  // One line: the text, the combo at its column, a spacer; the form holds the list and the buttons.
  TOptionsLine* line = dialog->OptionsList()->Line(0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(dialog->OptionsList()->LineCount(), 1);
  EXPECT_EQ(line->PropCount(), 3);
  EXPECT_EQ(line->GetColumnX(0), 0);
  EXPECT_EQ(line->GetColumnX(1), 113);
  EXPECT_EQ(dialog->Width(), 350);
  EXPECT_EQ(dialog->Height(), dialog->PreferredHeight());
  EXPECT_EQ(dialog->OptionsList()->Height() + dialog->ButtonsPanel()->Height(), dialog->Height());
  // A combo reads and writes its index; an index past the items shows nothing.
  combo->SetValueText(u"0");
  EXPECT_EQ(combo->Button()->Caption()->Text, u"9.0 Beta 2");
  // The combo has two items, so 7 selects none. ChosenIndex then answers -1, which callers must
  // handle before using it as an index into the folders.
  combo->SetValueText(u"7");
  EXPECT_EQ(combo->GetValueText(), u"") << "no item shown reads empty";
  EXPECT_EQ(dialog->ChosenIndex(), -1);
}

// The label is made by whatever creator is installed when the dialog is built, so the creator has
// to be set first. Without one the text is a caption and the cell has no value; with one the text
// is the cell's value. The line has three cells in both cases.
TEST_F(ImportSettingsDialog, TheLabelIsTheMultilineCellOnceInstalledElseACaption) {
  const TOptionsPropCreator saved = AllocMultilineProp;
  // A stand-in for the editor's cell: a bare text editor, whose value is its text too.
  const TOptionsPropCreator creators[] = {nullptr, AllocEditTextProp};
  for (const TOptionsPropCreator creator : creators) {
    AllocMultilineProp = creator;
    TRef<TFormServices> services;
    TSlmImportSettingsFrame* dialog = NewImportSettingsDialog(kImportCandidates, services);
    ASSERT_NE(dialog, nullptr);
    TOptionsProp* label = dialog->OptionsList()->Line(0)->Prop(0);
    ASSERT_NE(label, nullptr);
    if (creator == nullptr) {
      std::u16string caption;
      label->GetCaption(caption);
      EXPECT_EQ(caption, u"Import from:");
      EXPECT_FALSE(label->HasValue());
    } else {
      EXPECT_NE(dynamic_cast<TFrameEditText*>(label->Control()), nullptr) << "made by the installed creator";
      EXPECT_EQ(label->GetValueText(), u"Import from:");
    }
    EXPECT_EQ(dialog->OptionsList()->Line(0)->PropCount(), 3);
    EXPECT_EQ(dialog->Height(), dialog->PreferredHeight());
  }
  // The creator is global, so the saved one is put back for the tests that follow.
  AllocMultilineProp = saved;
}

// Keys and clicks go to the form's window and reach it in its modal run.
TEST_F(ImportSettingsDialog, TheModalRunAnswersTheChoiceOrACancel) {
  struct Case {
    const char* Name;
    std::function<void(TSlmImportSettingsFrame* dialog, TFormServices* services)> Act;
    bool Result;
    int32_t Chosen;
  };
  // Each action only queues its messages; they are handled once the modal loop below starts. The
  // order in which they are posted is thus the order in which the dialog sees them.
  const Case cases[] = {
      {"Enter takes the newest", [](auto*, TFormServices* s) { test::PostKey(s, p::VK_RETURN); }, true, 1},
      {"Esc cancels", [](auto*, TFormServices* s) { test::PostKey(s, p::VK_ESCAPE); }, false, -1},
      {"closing the window cancels",
       [](auto*, TFormServices* s) { p::PostMessage(test::FormWindow(s), p::WM_CLOSE, 0, 0); }, false, -1},
      {"Home on the combo, then OK, takes the oldest",
       [](TSlmImportSettingsFrame* d, TFormServices* s) {
         // Home goes to whichever control has the focus, so the combo's button needs it first. The
         // key then selects item 0 before the queued click on OK ends the run.
         d->FolderCombo()->Button()->SetFocus();
         test::PostKey(s, p::VK_HOME);
         test::PostClick(s, d->OkButton());
       },
       true, 0},
      {"Cancel clicked", [](TSlmImportSettingsFrame* d, TFormServices* s) { test::PostClick(s, d->CancelButton()); }, false, -1},
  };
  for (const Case& c : cases) {
    TRef<TFormServices> services;
    TSlmImportSettingsFrame* dialog = NewImportSettingsDialog(kImportCandidates, services);
    ASSERT_NE(dialog, nullptr) << c.Name;
    services->SetVisible(true);
    c.Act(dialog, services.Get());
    // 99 is neither a valid index nor the cancel value, so finding -1 afterwards proves that a
    // cancelled run writes the result.
    int32_t chosen = 99;
    EXPECT_EQ(RunImportSettingsDialog(nullptr, dialog, services.Get(), chosen), c.Result) << c.Name;
    EXPECT_EQ(chosen, c.Chosen) << c.Name;
    EXPECT_FALSE(services->GetState(kFormStateVisible)) << c.Name;
  }
}

// The whole import through the dialog: the chosen folder's settings arrive; without host forms
// nothing is offered and nothing copied.
TEST_F(ImportSettingsDialog, TheImportCopiesWhatTheDialogChose) {
  test::TempDir root;
  for (const char* name : {"9.0 Beta 2", "9.0"}) {
    std::filesystem::create_directories(root / name);
    test::WriteBytes(root / (std::string(name) + "/apr.ini"), std::string("from=") + name);
  }
  AllUsersVersionsFolder = [] { return std::u16string(); };
  const std::u16string target = UTF8ToWide(root / "Photavia 9.1");
  // The form is made inside the import: Enter is queued for it as soon as it exists.
  const THostFormFactory factory = GetHostFormFactory();
  // The lambda below captures nothing and so can reach the original factory only through a static.
  // The assignment is separate because a static is initialised just once, and a repeated run must
  // pick up the factory of that run.
  static THostFormFactory gInner = nullptr;
  gInner = factory;
  SetHostFormFactory([](TFormServices*& services, int32_t kind, const THostFormCreator& creator) -> TObject* {
    TObject* made = gInner(services, kind, creator);
    // Enter accepts the preselected folder, the last of the two, which is why the copied file
    // reads "from=9.0".
    if (services != nullptr) test::PostKey(services, p::VK_RETURN);
    return made;
  });
  ImportEarlierSettings(target, u"9.1", u"");
  SetHostFormFactory(factory);
  EXPECT_EQ(test::ReadBytes(root / "Photavia 9.1/apr.ini"), "from=9.0");

  // Earlier folders still lie beside the target, so the missing host forms are the one reason that
  // nothing is copied. They are installed again below for the tests that follow.
  FinalizeVclHostForms();
  const std::u16string other = UTF8ToWide(root / "Photavia 9.2");
  ImportEarlierSettings(other, u"9.2", u"");
  EXPECT_FALSE(test::Exists(root / "Photavia 9.2/apr.ini"));
  InstallVclHostForms();
  AllUsersVersionsFolder = nullptr;
}

// The dialog's picture, written to the build tree for review.
TEST_F(ImportSettingsDialog, PaintsItsLineAndButtons) {
  TRef<TFormServices> services;
  TSlmImportSettingsFrame* dialog = NewImportSettingsDialog(kImportCandidates, services);
  ASSERT_NE(dialog, nullptr);
  services->SetVisible(true);
  // Pending messages are handled first so that the shown form has been laid out and painted when
  // the picture is taken.
  app->ProcessMessages();
  const test::Picture picture = test::FormPicture(services.Get());
  ASSERT_EQ(picture.Width, 350);
  test::WritePng(test::ActualPicturePath("dialogs", "import_settings.png"), picture);
  // The combo's button face differs from the dialog's background beside it.
  const TPoint combo = test::CentreInRoot(dialog->FolderCombo()->Button());
  // Pixels are stored row by row, so both indexes lie on the row through the button's centre: one
  // five pixels from the left edge, the other at the centre itself.
  EXPECT_NE(picture.Pixels[static_cast<size_t>(combo.Y * picture.Width + 5)],
            picture.Pixels[static_cast<size_t>(combo.Y * picture.Width + combo.X)]);
  services->SetVisible(false);
}

}  // namespace
}  // namespace slm
