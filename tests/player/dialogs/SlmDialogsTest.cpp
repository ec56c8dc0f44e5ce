/*
 * Runs the show's password and print dialogs through their modal loops and checks their results,
 * captions, layout and the files they write. A test fills Steps before it opens a dialog; the hook
 * of the scripted fixture takes one step for each dialog shown, and the step posts keys or clicks
 * that the modal run then handles. With no step left the hook posts Esc. The print fixture adds a
 * show on disk, a captured frame and a double that answers the save dialog, while callback tells
 * the dialog which slide is meant.
 */
#include "player/dialogs/SlmDialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "document/project/SlmShowPassword.h"
#include "engine/show/kvSlmLoader2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "player/dialogs/PlayerDialogTestSupport.h"
#include "player/printing/PrintTestSupport.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/StreamTestSupport.h"
#include "platform/base/PlatformMessageBox.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/dialogs/FileDialogTestSupport.h"
#include "toolkit/native/winSurface.h"

namespace slm {
namespace {

TRef<TIniFile> Document(const std::string& text) {
  auto document = MakeRef<TIniFile>();
  document->LoadFromStream(test::MemoryOf(text).Get());
  return document;
}

// Every dialog shown runs the next step of the script.
class ShowDialogs : public test::ScriptedDialogsTest {
 protected:
  // Both are global and outlive a test. The path hook captures locals of the test by reference, so
  // it must be gone before another test can open a path dialog.
  void TearDown() override {
    DefaultShowPassword.reset();
    PathDialogShownHook = nullptr;
    test::ScriptedDialogsTest::TearDown();
  }
};

using test::Type;

TEST_F(ShowDialogs, ThePasswordIsCheckedAgainstWhatTheShowStores) {
  const std::string hashed = WideToUTF8(HashShowPassword(u"Secret", 1000));
  struct Case {
    const char* name;
    std::string main;
    std::optional<std::u16string> fallback;
    std::optional<std::u16string> typed;  // none: the dialog is cancelled
    // This is the return value of CheckShowPassword: true means that the show must not open, which
    // includes a cancelled dialog.
    bool refused;
    bool asked;
  };
  // A key with an empty value differs from a missing key. "opt_pass=" is a stored empty password
  // and accepts an empty entry; without the key the fallback decides, and if there is none even an
  // empty entry is refused.
  const Case cases[] = {
      {"no password asked", "opt_pass=" + hashed, std::nullopt, std::nullopt, false, false},
      {"hashed, right", "opt_usepass=1\nopt_pass=" + hashed, std::nullopt, u"Secret", false, true},
      {"hashed, other case", "opt_usepass=1\nopt_pass=" + hashed, std::nullopt, u"secret", true, true},
      {"older clear text, right", "opt_usepass=1\nopt_pass=Secret", std::nullopt, u"Secret", false, true},
      {"older clear text, wrong", "opt_usepass=1\nopt_pass=Secret", std::nullopt, u"Secre", true, true},
      {"empty password, empty entry", "opt_usepass=1\nopt_pass=", std::nullopt, u"", false, true},
      {"empty password, some entry", "opt_usepass=1\nopt_pass=", std::nullopt, u"x", true, true},
      {"none stored, the player's", "opt_usepass=1", u"Fallback", u"Fallback", false, true},
      {"none stored, none configured", "opt_usepass=1", std::nullopt, u"", true, true},
      {"cancelled", "opt_usepass=1\nopt_pass=Secret", std::nullopt, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    Shown.clear();
    Steps.clear();
    // Without a typed text Steps stays empty, and the scripted hook cancels the dialog with Esc.
    if (c.typed) Steps.push_back(Type(*c.typed));
    DefaultShowPassword = c.fallback;
    TRef<TIniFile> document = Document("[Main]\n" + c.main + "\n");
    EXPECT_EQ(CheckShowPassword(nullptr, document.Get()), c.refused) << c.name;
    EXPECT_EQ(Shown.size(), c.asked ? 1u : 0u) << c.name;
  }
}

TEST_F(ShowDialogs, ThePasswordDialogSpeaksTheShowsLanguage) {
  TRef<TIniFile> document = Document(
      "[Main]\nopt_lng_password_caption=Passwort\nopt_lng_password_label=Bitte eingeben:\nopt_lng_button_cancel=Abbrechen\n");
  DialogDpiOverride = 96;
  TRef<TSlmPasswordDialog> dialog = MakeRef<TSlmPasswordDialog>(document.Get());
  EXPECT_EQ(dialog->Text, u"Passwort");
  EXPECT_EQ(dialog->Label->Text, u"Bitte eingeben:");
  EXPECT_EQ(dialog->OkButton->Text, u"OK");
  EXPECT_EQ(dialog->CancelButton->Text, u"Abbrechen");
  EXPECT_TRUE(dialog->Entry->Password);
  EXPECT_EQ(dialog->Width, 260);
  EXPECT_EQ(dialog->OkButton->Left, 52);
  // The layout scales with the DPI: 144 / 96 is 1.5, so the width of 260 becomes 390. A null
  // document gives the built-in English texts.
  DialogDpiOverride = 144;
  dialog = MakeRef<TSlmPasswordDialog>(nullptr);
  EXPECT_EQ(dialog->Text, u"Password required");
  EXPECT_EQ(dialog->Width, 390);
  EXPECT_EQ(dialog->CancelButton->Left, 200);
  // Put back so that the 144 does not reach the dialog shown below or those of later tests.
  DialogDpiOverride = 0;

  // The dialog as it shows, kept in the build tree for a look.
  Steps.push_back([this](TDialog* shown) {
    test::PostText(shown->Services(), u"abc");
    // The posted characters are still in the queue at this point; they have to be handled and the
    // pending painting done before the surface is copied, or the picture would lack the text.
    app->ProcessMessages();
    TWinSurface* surface = static_cast<TVclForm*>(shown->Services()->GetForm())->RootFrame()->Surface();
    shown->Services()->PaintPending();
    test::WritePng(test::ActualPicturePath("player", "password_dialog.png"), test::PictureOfSurface(surface));
    // This step used up the script's turn, so the hook posts no Esc of its own; without this key
    // the modal run would not end.
    test::PostKey(shown->Services(), platform::VK_ESCAPE);
  });
  TRef<TIniFile> asking = Document("[Main]\nopt_usepass=1\nopt_pass=x\n");
  EXPECT_TRUE(CheckShowPassword(nullptr, asking.Get()));
}

// A show in a folder with a JPEG and a PNG slide picture, a missing one, and a captured frame.
class PrintDialogs : public ShowDialogs {
 protected:
  void SetUp() override {
    ShowDialogs::SetUp();
    InstallSlideImagingServices();
    ASSERT_TRUE(test::HaveTools({"convert"}) || !test::UnderCi()) << "ImageMagick is in scripts/install-deps.sh";
    // Skipping leaves SetUp at once and the test body does not run, but TearDown still does, with
    // locator and saves empty.
    if (!test::HaveTools({"convert"})) GTEST_SKIP() << "no ImageMagick";
    ASSERT_EQ(test::RunOutput({"convert", "-size", "30x20", "xc:#2060a0", folder / "one.jpg"}), "");
    ASSERT_EQ(test::RunOutput({"convert", "-size", "30x20", "xc:#f0c010", folder / "two.png"}), "");
    // Slide 3 names a picture that is never created, which gives the tests their unreadable case.
    // CanRestore=1 is what makes the Save button appear.
    test::WriteBytes(folder / "show.slm", "[Main]\nCanRestore=1\n[slide1]\npicture=" + (folder / "one.jpg") +
                                              "\n[slide2]\npicture=" + (folder / "two.png") + "\n[slide3]\npicture=" +
                                              (folder / "gone.png") + "\n");
    locator = TRef<TSlmShowLocator>::Adopt(OpenProjectShow(folder.WPath("show.slm")));
    ASSERT_TRUE(locator);
    // The frame has the pixels of two.png, so its colour tells it apart from the picture of slide
    // 1, which has the same size.
    frame = TRef<TImage>::Adopt(LoadImageFile(folder.WPath("two.png")));
    ASSERT_TRUE(frame);
    callback.Locator = locator.Get();
    callback.Picture = frame.Get();
    saves = std::make_unique<test::TSaveDialogDouble>();
    // The double returns this path whatever name was proposed, so the tests read one fixed file
    // and check the proposal separately.
    saves->Answer = folder.WPath("saved");
  }
  void TearDown() override {
    locator = nullptr;
    saves.reset();
    ShowDialogs::TearDown();
  }
  // Sets the check box and clicks the button of the identifier.
  std::function<void(TDialog*)> Press(int32_t id, bool onlyMainImage) {
    return [id, onlyMainImage](TDialog* dialog) {
      auto* print = static_cast<TSlmPrintDialog*>(dialog);
      print->OnlyMainImage->Checked = onlyMainImage;
      print->OnlyMainImage->Place();
      // The click lands at the centre of the item with this identifier. If no item has it, nothing
      // is posted and the dialog stays open, as the step is already used.
      for (TDialogItem* item : print->Items)
        if (item->Id == id) test::PostClick(dialog->Services(), TRect{item->Left, item->Top, item->Left + item->Width, item->Top + item->Height});
    };
  }
  // What the save dialogs were asked: name, extension and filter; each asks before replacing.
  std::vector<std::string> Proposed() const {
    // An entry reads "one.jpg jpg *.jpg". A request that would replace a file silently gets a
    // suffix, which makes the comparison with the expected text fail.
    std::vector<std::string> proposed;
    for (const test::TSaveDialogDouble::TSeen& s : saves->Seen)
      proposed.push_back(s.FileName + " " + s.DefaultExt + " " + s.Filter + (s.AsksBeforeReplacing ? "" : " (no question)"));
    return proposed;
  }
  test::TempDir folder;
  TRef<TSlmShowLocator> locator;
  TRef<TImage> frame;
  TCallBackClass callback;
  std::unique_ptr<test::TSaveDialogDouble> saves;
};

TEST_F(PrintDialogs, SavingWritesThePictureFileOrTheCapturedFrame) {
  struct Case {
    const char* name;
    int32_t slide;
    bool onlyMainImage;
    std::string proposed;
    std::string magic;  // the first bytes written
  };
  // Only a readable JPEG keeps its name and bytes; a PNG is converted and its extension changes to
  // bmp. The frame is named after the slide counted from 1, so index 2 proposes Slide3.bmp.
  const Case cases[] = {
      {"JPEG slide, main image: the file's bytes", 0, true, "one.jpg jpg *.jpg", "\xFF\xD8"},
      {"PNG slide, main image: a BMP", 1, true, "two.bmp bmp *.bmp", "BM"},
      {"unreadable picture: the captured frame", 2, true, "Slide3.bmp bmp *.bmp", "BM"},
      {"frame asked for", 0, false, "Slide1.bmp bmp *.bmp", "BM"},
  };
  for (const Case& c : cases) {
    saves->Seen.clear();
    // Without this a case that saved nothing would pass on the file of the case before it.
    std::filesystem::remove(folder / "saved");
    callback.SlideIndex = c.slide;
    auto dialog = MakeRef<TSlmPrintDialog>(locator->Document, &callback);
    ASSERT_NE(dialog->SaveButton, nullptr);
    // A click on 1002 saves, one on 1001 prints.
    Steps = {Press(1002, c.onlyMainImage)};
    EXPECT_EQ(dialog->Execute(nullptr), IDOK) << c.name;
    ASSERT_EQ(Proposed().size(), 1u) << c.name;
    EXPECT_EQ(Proposed()[0], c.proposed) << c.name;
    const std::string saved = test::ReadBytes(folder / "saved");
    EXPECT_EQ(saved.substr(0, c.magic.size()), c.magic) << c.name;
    if (c.slide == 0 && c.onlyMainImage) {
      // The whole file is compared, since a re-encoded JPEG would also start with the right two
      // bytes. EXPECT_TRUE keeps the binary contents out of a failure message.
      EXPECT_TRUE(saved == test::ReadBytes(folder / "one.jpg")) << c.name;
    }
  }
}

TEST_F(PrintDialogs, PrintingFallsBackToTheCapturedFrame) {
  test::FakePrintService service("office\\n", "office");
  struct Case {
    const char* name;
    int32_t slide;
    bool onlyMainImage;
    int32_t width, height;
  };
  // The frame is two.png (30 x 20); "gone.png" cannot be read.
  const Case cases[] = {{"main picture", 0, true, 30, 20}, {"unreadable main picture", 2, true, 30, 20}};
  for (const Case& c : cases) {
    std::filesystem::remove(service.dir / "page.png");
    callback.SlideIndex = c.slide;
    auto dialog = MakeRef<TSlmPrintDialog>(locator->Document, &callback);
    Steps = {Press(1001, c.onlyMainImage)};
    EXPECT_EQ(dialog->Execute(nullptr), IDOK) << c.name;
    ASSERT_TRUE(test::Exists(service.dir / "page.png")) << c.name;
    // The JPEG slide's colour may come back a level off.
    const int expected[3] = {c.slide == 0 ? 32 : 240, c.slide == 0 ? 96 : 192, c.slide == 0 ? 160 : 16};
    int width = 0, height = 0, rgb[3] = {-1, -1, -1};
    // One pixel at 2,2 is enough for a plain picture; the channels are fractions of 1 and are
    // scaled to 0..255 before the cut to whole numbers.
    const std::string out = test::RunOutput({"identify", "-format", "%w %h %[fx:int(255*p{2,2}.r)] %[fx:int(255*p{2,2}.g)] %[fx:int(255*p{2,2}.b)]",
                                             service.dir / "page.png"});
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d", &width, &height, &rgb[0], &rgb[1], &rgb[2]), 5) << out;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], expected[i], 3) << c.name << " channel " << i;
  }
}

TEST_F(PrintDialogs, WithoutAHostDialogThePathIsTypedAndAnExistingFileIsReplacedOnlyAfterYes) {
  // With the double gone the save goes through the dialog in which the path is typed.
  saves.reset();
  const std::string target = folder / "frame.bmp";
  struct Case {
    const char* name;
    bool exists;
    int32_t answer;  // of the question; 0: none expected
    bool written;
  };
  const Case cases[] = {
      {"new file: no question", false, 0, true},
      {"existing, No", true, platform::IDNO, false},
      {"existing, box closed", true, platform::IDCANCEL, false},
      {"existing, Yes", true, platform::IDYES, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(target);
    if (c.exists) test::WriteBytes(target, "old");
    std::vector<std::string> asked;
    platform::MessageBoxHandler previous = platform::SetMessageBoxHandler([&](const platform::TMessageBoxRequest& r) {
      asked.push_back(r.Text);
      // The mask keeps the bits for the buttons and for the default button and drops those of the
      // icon, so the icon may change freely.
      EXPECT_EQ(r.Flags & 0xF0F, platform::MB_YESNO | platform::MB_DEFBUTTON2) << c.name << ": No is the default";
      return c.answer;
    });
    int paths = 0;
    PathDialogShownHook = [&](TFormServices* services) {
      ++paths;
      // The proposed name is selected: typing replaces it.
      test::PostText(services, UTF8ToWide(target));
      test::PostKey(services, platform::VK_RETURN);
    };
    callback.SlideIndex = 0;
    auto dialog = MakeRef<TSlmPrintDialog>(locator->Document, &callback);
    Steps = {Press(1002, false)};
    // The print dialog ends with IDOK even when the user answers No; only the file shows whether
    // anything was saved.
    EXPECT_EQ(dialog->Execute(nullptr), IDOK) << c.name;
    // The handler refers to locals of this round, so the previous one has to return before they go
    // out of scope.
    platform::SetMessageBoxHandler(std::move(previous));
    // After No or a closed box the path is not asked for a second time.
    EXPECT_EQ(paths, 1) << c.name;
    ASSERT_EQ(asked.size(), c.answer != 0 ? 1u : 0u) << c.name;
    if (!asked.empty()) {
      EXPECT_EQ(asked[0], "frame.bmp already exists. Do you want to replace it?") << c.name;
    }
    // The first two bytes tell the outcomes apart: "BM" is a new bitmap, "ol" the start of the
    // untouched "old".
    EXPECT_EQ(test::ReadBytes(target).substr(0, 2), c.written ? "BM" : c.exists ? "ol" : "") << c.name;
  }
}

TEST_F(PrintDialogs, WithoutCanRestoreThereIsNoSaveButton) {
  TRef<TIniFile> document = Document("[Main]\nopt_lng_print_button5=Drucken\n");
  auto dialog = MakeRef<TSlmPrintDialog>(document.Get(), &callback);
  // The button is not created at all rather than hidden, so SaveButton may be null and the dialog
  // has just three items.
  EXPECT_EQ(dialog->SaveButton, nullptr);
  EXPECT_EQ(dialog->PrintButton->Text, u"Drucken");
  EXPECT_EQ(dialog->Items.size(), 3u);
  Steps = {[](TDialog* d) { test::PostKey(d->Services(), platform::VK_ESCAPE); }};
  EXPECT_EQ(dialog->Execute(nullptr), IDCANCEL) << "Esc ends a dialog without a Cancel button too";
  EXPECT_TRUE(Proposed().empty());
}

}  // namespace
}  // namespace slm
