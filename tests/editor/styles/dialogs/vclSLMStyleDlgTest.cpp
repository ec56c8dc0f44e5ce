// The Slide Styles dialog off screen over a styles root of the test's own (a built-in index and the
// user's, with styles written from outlines) and pictures made by ImageMagick: the slides' pictures
// and texts it takes, the settings a slide's StyleOptions bring back, the styled project OK hands
// on (every slide's StyleOptions, none for the default style), a build that finishes after Cancel,
// the style and category menus, the tool bar's menu button, the answers it gives the user's storage,
// the package names it asks for, a package made by zip imported twice and its style deleted with
// the Delete key, and the splitters kept for the next run.
#include "editor/styles/dialogs/vclSLMStyleDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DialogTestSupport.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "document/DocumentTestSupport.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "editor/controls/colours/kvFrameColorHelper.h"
#include "editor/styles/StyleStorageTestSupport.h"
#include "editor/styles/builder/kvThreadWizardBuilder.h"
#include "editor/styles/lists/kvFrameWizardThemeList.h"
#include "editor/styles/lists/kvStyleListPanel.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "media/video/FFMpegVideoSource.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

using test::TEntry;

// The GUID is a style's identity throughout: it names the style's folder, its index entry and the
// section of its saved settings. Beach and Dunes share a category on purpose, so that renaming a
// category can be seen to reach a style that is not selected.
const std::string kBeach = test::kGuidA;   // user's, "Beach" / "Travel", two slides of one picture
const std::string kDunes = test::kGuidB;   // user's, "Dunes" / "Travel"
const std::string kPlain = test::kGuidC;   // built-in, "Plain" / "Simple", the index's default

// Gives each test a fresh styles root in a temporary folder and the helpers to fill slides and
// build a preview. The dialog itself is one shared instance per process, so a test starts with a
// new one because TearDown frees it, and a test that reuses it must call ClearPictures before
// adding slides.
class SlideStylesDialog : public test::DialogsTest {
 protected:
  void SetUp() override {
    test::DialogsTest::SetUp();
    SLM_REQUIRE_TOOLS("convert");
    test::ResetProgram();
    ExpandedPathModifiers(u"");
    // Path modifiers are global to the process. The list is saved before it is replaced, so that
    // TearDown can put it back and later tests do not resolve paths into a deleted folder.
    GetPathModifiers(mSaved);
    TPathModifiersList list;
    // The same name is registered twice; the last argument tells the shipped folder (false) from
    // the user's (true). The dialog's built-in and user storages are found through these two.
    AddPathModifier(list, u"%styles%", mDir.WPath("builtin"), false);
    AddPathModifier(list, u"%styles%", mDir.WPath("user"), true);
    SetPathModifiers(list);
    InstallStyleMediaHooks();
    InstallFrameSources();
    WriteStyles({{kBeach, "Beach", "Travel", ""}, {kDunes, "Dunes", "Travel", ""}}, "user", "userstyles_v9.ini", "");
    // The built-in index names Plain as its default. The test of the default style depends on this
    // line, since a default style writes no StyleOptions.
    WriteStyles({{kPlain, "Plain", "Simple", ""}}, "builtin", "styles.ini", "default=" + kPlain + "\r\n");
    // The size matters: 320 by 200 gives the aspect 1.6 that the picture test expects to be read
    // from the file.
    for (const char* name : {"a", "b", "c"})
      ASSERT_EQ(test::RunTool({"convert", "-size", "320x200", "xc:#4080c0", mDir / (std::string(name) + ".jpg")}), 0);
  }
  // The dialog goes first, while the styles root and the modifiers it was opened with still stand.
  // The temporary folder is a member of the fixture, so it outlives this method.
  void TearDown() override {
    FreeStyleDialog();
    FreeDeferredControls();
    SetPathModifiers(mSaved);
    test::DialogsTest::TearDown();
  }
  // Writes one folder per entry, named by its GUID, and then the index that lists them. The head
  // carries further index lines, such as the default style; it is empty for the user's index.
  void WriteStyles(const std::vector<TEntry>& entries, const std::string& folder, const std::string& index,
                   const std::string& head) {
    for (const TEntry& e : entries) {
      std::filesystem::create_directories(mDir / (folder + "/" + e.Guid));
      test::WriteTestStyle(mDir / (folder + "/" + e.Guid), test::OutlineOf(e));
    }
    test::WriteBytes(mDir / (folder + "/" + index), test::IndexText(entries, head));
  }
  // A slide's root object list with one picture object per file (image index 1, 2 ...).
  TRef<TIniSection> SlideRoot(const std::vector<std::string>& files, const std::string& more = "") {
    // Builds the section as text and lets the INI reader parse it, so the objects have the form
    // they have in a real slide. Two files give p0 with ImageIndex 1 and p1 with ImageIndex 2; no
    // files and no further text give an empty root.
    std::string text = "[Slide]\r\nobject Container:Root\r\n";
    for (size_t i = 0; i < files.size(); ++i)
      text += "  object p" + std::to_string(i) + ":Image\r\n    ImageName=" + (mDir / files[i]) + "\r\n    ImageIndex=" +
              std::to_string(i + 1) + "\r\n  end\r\n";
    text += more + "end\r\n";
    test::WriteBytes(mDir / "slide.ini", text);
    auto document = MakeRef<TIniFile>();
    EXPECT_TRUE(document->LoadFromFile(mDir.WPath("slide.ini")));
    // The document is released when this function returns, so the section is copied into one that
    // the caller owns.
    auto section = MakeRef<TIniSection>();
    section->Assign(document->FindSection(u"Slide"));
    return section;
  }
  // The result points into the section, so the caller has to keep the section alive while using
  // it.
  static TIniList* RootOf(TIniSection* section) { return section->FirstObject(); }

  // The dialog with three one-picture slides, the user's "Beach" chosen and its preview built.
  TslmStyleDlg* DialogOnBeach() {
    // Leaves the dialog in the state most tests begin from. The slide sections live for one round
    // of the loop, so the dialog must have taken what it needs from them when AddSlidePictures
    // returns.
    TslmStyleDlg* dialog = GetStyleDialog();
    EXPECT_NE(dialog, nullptr);
    dialog->ClearPictures();
    for (const char* file : {"a.jpg", "b.jpg", "c.jpg"}) {
      TRef<TIniSection> slide = SlideRoot({file});
      dialog->AddSlidePictures(RootOf(slide.Get()), TByteString());
    }
    dialog->SetShowSize(1920, 1080);
    dialog->Refresh();
    // Comes after Refresh, because Refresh may choose a style by itself from the slides' options
    // and would then override an earlier choice.
    EXPECT_TRUE(dialog->Helper()->SelectStyle(UTF8ToWide(kBeach), dialog->Helper()->UserStorage()));
    Built(dialog);
    return dialog;
  }
  // Whatever is due is built and its result taken.
  static void Built(TslmStyleDlg* dialog) {
    // Both steps are needed: a change of style or settings may leave a rebuild merely pending, and
    // waiting without starting it could leave the old preview in place.
    dialog->Helper()->RebuildIfPending();
    dialog->Helper()->WaitForPreview();
  }

  test::TempDir mDir;
  TPathModifiersList mSaved;
  test::TViewerDeviceInstall mDevices;
};

// Checks how slides become the builder's list of places: pictures sorted by ImageIndex within a
// slide, a text comment standing in where there is no picture, and nothing for an empty slide.
TEST_F(SlideStylesDialog, TheSlidesGiveTheirPicturesInOrderAndTheirTexts) {
  TslmStyleDlg* dialog = GetStyleDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog, GetStyleDialog()) << "one dialog per run";
  // Two pictures given as indices 10 and 2 (natural order: 2 first), one slide with only a text
  // comment, one with neither.
  const std::string comment =
      "  object t:Text\r\n    IsComment=1\r\n    Text=\"\"\"At the sea\"\"\"\r\n  end\r\n";
  TRef<TIniSection> two = SlideRoot({"a.jpg", "b.jpg"});
  // Moves a.jpg from index 1 to 10 while b.jpg keeps 2. Compared as text, "10" would come before
  // "2" and a.jpg would stay first; b.jpg in front shows that the indices are compared as numbers.
  WriteString(FindObjectByPath(RootOf(two.Get()), u"p0"), u"ImageIndex", u"10");
  TRef<TIniSection> text = SlideRoot({}, comment);
  TRef<TIniSection> empty = SlideRoot({});
  dialog->ClearPictures();
  dialog->AddSlidePictures(RootOf(two.Get()), TByteString());
  dialog->AddSlidePictures(RootOf(text.Get()), TByteString());
  dialog->AddSlidePictures(RootOf(empty.Get()), TByteString());
  const std::vector<TPictureInfo>& pictures = dialog->Helper()->Pictures();
  ASSERT_EQ(pictures.size(), 3u) << "a slide with neither picture nor text gives no place";
  EXPECT_EQ(WideToUTF8(pictures[0].FileName), mDir / "b.jpg");
  EXPECT_EQ(WideToUTF8(pictures[1].FileName), mDir / "a.jpg");
  EXPECT_DOUBLE_EQ(pictures[0].Aspect, 1.6) << "from the picture's header";
  EXPECT_TRUE(pictures[2].FileName.empty());
  EXPECT_TRUE(pictures[2].TextFlag);
  // The text-only place is in the list of three but has no file, so it does not count as a
  // picture.
  EXPECT_EQ(dialog->PictureCount(), 2);
}

// Follows the path from a changed setting through a rebuilt preview to the styled project, then
// does the same with the index's default style. A document from CreateStyledProject is handed back
// through ReleaseStyledProject before the next one is made.
TEST_F(SlideStylesDialog, OkGivesEverySlideItsStyleOptionsAndTheDefaultStyleNone) {
  TslmStyleDlg* dialog = DialogOnBeach();
  ASSERT_NE(dialog->Helper()->PreviewDocument(), nullptr) << "the preview was built";
  EXPECT_TRUE(dialog->Tools()->OkButton->IsEnabled()) << "OK follows the usable preview";
  // Has to be set before the styled project is made; it is what puts KFSD=1 into the slides
  // checked below.
  dialog->KeepDurations = true;
  // The user halves the speed: the style's settings hold it.
  TStyleTimeListItem* time = dialog->Helper()->PropertyPanel->TimeItem;
  ASSERT_NE(time, nullptr);
  // The settings store a speed factor, not a duration: twice the duration gives time=0.5.
  // DurationEdited then passes the new value on, as happens when the user edits the field.
  time->DurationEdit->SetValue(time->GetDuration() * 2);
  time->DurationEdited();
  Built(dialog);
  TIniFile* styled = dialog->CreateStyledProject(true);
  ASSERT_NE(styled, nullptr);
  int32_t slides = 0;
  // The loop stops at the first missing number, so slides must be numbered from 1 without gaps.
  // The count is checked afterwards, so a document without slides cannot pass.
  for (int32_t n = 1; TIniSection* section = styled->FindSection(u"Slide" + IntToStrW(n)); ++n, ++slides) {
    auto options = MakeRef<TIniSection>();
    ASSERT_TRUE(ReadStyleOptionsValue(GetRawValue(section->FindKey(u"StyleOptions")), options.Get())) << n;
    EXPECT_EQ(WideToUTF8(options->GetName()), kBeach) << n;
    EXPECT_EQ(options->ReadString(u"GUID", u""), UTF8ToWide(kBeach)) << n;
    EXPECT_EQ(options->ReadString(u"time", u""), u"0.5") << n;
    EXPECT_EQ(section->ReadString(u"KFSD", u""), u"1") << n;
  }
  // Each slide of the style takes one picture. The first round uses two, the third picture starts
  // a second round, and a round is added whole: 2 + 2 = 4 slides.
  EXPECT_EQ(slides, 4) << "two rounds of the style's two slides for three pictures";
  EXPECT_TRUE(dialog->ReplacesSlides());
  dialog->ReleaseStyledProject(styled);

  // The built-in index's default style writes none.
  ASSERT_TRUE(dialog->Helper()->SelectStyle(UTF8ToWide(kPlain), dialog->Helper()->BuiltInStorage()));
  // The selection has changed, so the preview must be built again before a project is made from
  // it; otherwise the slides would still be Beach's.
  Built(dialog);
  styled = dialog->CreateStyledProject(true);
  ASSERT_NE(styled, nullptr);
  for (int32_t n = 1; TIniSection* section = styled->FindSection(u"Slide" + IntToStrW(n)); ++n)
    EXPECT_TRUE(GetRawValue(section->FindKey(u"StyleOptions")).IsEmpty()) << n;
  dialog->ReleaseStyledProject(styled);
}

// The reverse of the OK test: options written into slides earlier bring back the style and its
// speed when the dialog is filled again.
TEST_F(SlideStylesDialog, AStyledSlideChoosesItsStyleAgainWithItsSettings) {
  TslmStyleDlg* dialog = GetStyleDialog();
  auto settings = MakeRef<TIniSection>();
  // The GUID stands both as the section's name and under the key GUID, the same form in which OK
  // writes the options.
  settings->SetName(UTF8ToWide(kDunes));
  settings->WriteString(u"GUID", UTF8ToWide(kDunes));
  settings->WriteString(u"time", u"2");
  dialog->ClearPictures();
  TRef<TIniSection> first = SlideRoot({"a.jpg"});
  TRef<TIniSection> second = SlideRoot({"b.jpg"});
  // The options are turned into a value here, so renaming the settings section below does not
  // change what the first slide was given.
  dialog->AddSlidePictures(RootOf(first.Get()), StyleOptionsValue(settings.Get()));
  // Only the first styled slide tells the style.
  settings->SetName(UTF8ToWide(kBeach));
  dialog->AddSlidePictures(RootOf(second.Get()), StyleOptionsValue(settings.Get()));
  dialog->Refresh();
  EXPECT_EQ(WideToUTF8(dialog->Helper()->GetSelectedGuid()), kDunes);
  EXPECT_DOUBLE_EQ(dialog->Helper()->PropertyPanel->GetTimeFactor(), 2.0);
}

// Covers the moment when the build thread is done but its result still waits in the message queue
// while the dialog is already closed.
TEST_F(SlideStylesDialog, ABuildFinishedAfterCancelTouchesNothing) {
  TslmStyleDlg* dialog = DialogOnBeach();
  // Kept just to compare addresses. The rebuild may replace this document, so the pointer must not
  // be followed later.
  TIniFile* preview = dialog->Helper()->PreviewDocument();
  // A new request, then the user cancels before it finished.
  dialog->Helper()->Rebuild();
  dialog->CloseWith(mrCancel);
  EXPECT_EQ(dialog->ModalResult, mrCancel);
  EXPECT_FALSE(dialog->Visible());
  EXPECT_TRUE(dialog->Helper()->Builder()->IsIdle()) << "the build was waited for";
  // The posted result of the build arrives now, to a closed dialog.
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(dialog->Helper()->PreviewPanel->Viewer, nullptr) << "no player starts for a closed dialog";
  // The closed dialog still takes the finished document as its preview; what it must not do is
  // start a player for it.
  EXPECT_NE(dialog->Helper()->PreviewDocument(), preview) << "the result went to the dialog's own preview";
}

// Opens the style menu for combinations of style, way of opening and StyleEditing, and compares
// which items are hidden. The category menu is checked at the end.
TEST_F(SlideStylesDialog, TheStyleMenuShowsWhatTheSelectedStyleAllows) {
  TslmStyleDlg* dialog = DialogOnBeach();
  struct Case {
    const char* Label;
    std::string Guid;
    bool User;
    bool FromButton;
    bool Editing;
    const char* Shown;  // items 0..7, "x" shown
  };
  // Position in the last string is the item's index. Item 0 shows when the menu comes from the
  // button and StyleEditing is on, so the second and third cases, which each lack one of these,
  // begin with a dot. A built-in style loses items 3 to 7.
  const Case cases[] = {
      {"a user style from the button", kBeach, true, true, true, "xxxxxxxx"},
      {"a user style by its context request", kBeach, true, false, true, ".xxxxxxx"},
      {"without the style wizard", kBeach, true, true, false, ".xxxxxxx"},
      {"a built-in style", kPlain, false, true, true, "xxx....."},
  };
  for (const Case& c : cases) {
    TFrameStyleHelper* helper = dialog->Helper();
    ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(c.Guid), c.User ? helper->UserStorage() : helper->BuiltInStorage()))
        << c.Label;
    // Set before the menu is shown, since the items' visibility is read right after ShowStyleMenu.
    dialog->StyleEditing = c.Editing;
    dialog->ShowStyleMenu(TPoint{100, 100}, c.FromButton);
    TMenuDesc* menu = dialog->StyleMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Count(), 8) << c.Label;
    std::string shown;
    for (int32_t i = 0; i < 8; ++i) shown += menu->Item(i).Hidden ? '.' : 'x';
    EXPECT_EQ(shown, c.Shown) << c.Label;
    // Hidden and disabled are separate states: for a built-in style the export item stays visible
    // but cannot be chosen.
    EXPECT_EQ(menu->Item(2).Disabled, !c.User) << c.Label << ": a built-in style cannot be exported";
    TMenuPopup* open = OpenMenuPopupOver(dialog->RootControl());
    ASSERT_NE(open, nullptr) << c.Label;
    EXPECT_EQ(open->Above, c.FromButton) << c.Label << ": from the button the menu stands on its top edge";
    // The popup has to be gone before the next case, or the search for an open menu could find the
    // old one. MenuClosed then tells the tool bar, so its button does not stay down.
    open->RequestClose();
    Pump();
    dialog->Tools()->MenuClosed();
  }
  // The category menu: import always, the rest for the user's categories.
  dialog->ShowCategoryMenu(TPoint{100, 100});
  std::string shown;
  for (int32_t i = 0; i < dialog->CategoryMenu()->Count(); ++i) shown += dialog->CategoryMenu()->Item(i).Hidden ? '.' : 'x';
  EXPECT_EQ(shown, "x.....") << "the built-in category";
  if (TMenuPopup* open = OpenMenuPopupOver(dialog->RootControl())) open->RequestClose();
  Pump();
}

// Runs on a clock and a modifier state supplied by the test, so the half second is tested to the
// millisecond without waiting. The hooks refer to local variables and are valid only while the
// test body runs.
TEST_F(SlideStylesDialog, TheMenuButtonOpensNotWithinHalfASecondOfClosingNorWithAModifier) {
  TslmStyleDlg* dialog = GetStyleDialog();
  TSLMStyleToolHelper* tools = dialog->Tools();
  uint32_t now = 10000;
  bool modifier = false;
  int32_t opened = 0;
  tools->Clock = [&] { return now; };
  tools->ModifierHeld = [&] { return modifier; };
  tools->OnStyleMenu = [&](TSLMStyleToolHelper*, const TPoint&) { ++opened; };
  struct Case {
    const char* Label;
    uint32_t At;
    bool Modifier;
    bool Opens;
  };
  // The cases form one sequence, each starting from the state the previous one left, so their
  // order matters. The menu opens at 10000 and closes at 10200; a click at 10699 is 499 ms later
  // and is ignored, one at 10700 is exactly 500 ms later and opens it.
  const Case cases[] = {
      {"the first click", 10000, false, true},
      {"a click while it is open", 10100, false, false},
      {"a click 499 ms after it closed", 10699, false, false},
      {"a click 500 ms after", 10700, false, true},
      {"with a modifier key", 20000, true, false},
  };
  for (const Case& c : cases) {
    // The times also serve as markers for the extra steps, so a time changed in the table must be
    // changed in these conditions too.
    if (c.At == 10699) {
      now = 10200;
      tools->MenuClosed();
    }
    // The menu was last closed at 10700, long before the click at 20000, so nothing but the
    // modifier can keep it from opening.
    if (c.At == 20000) tools->MenuClosed();
    now = c.At;
    modifier = c.Modifier;
    const int32_t before = opened;
    tools->StyleButton->Click();
    EXPECT_EQ(opened - before, c.Opens ? 1 : 0) << c.Label;
    // At 10100 nothing new opens, yet the button is still down because the first click's menu has
    // not been closed.
    EXPECT_EQ(tools->MenuShown, c.Opens || c.At == 10100) << c.Label << ": the button stays down while the menu is up";
    if (c.Opens && c.At == 10700) tools->MenuClosed();
  }
}

// Drives rename (item 5) and move to category (item 4) through the menu, with the input dialog
// replaced by a hook.
TEST_F(SlideStylesDialog, RenamingAndMovingAskForTheTextAndChangeTheUsersStyles) {
  TslmStyleDlg* dialog = DialogOnBeach();
  std::vector<std::u16string> prompts;
  std::u16string answer;
  // The text comes in as the value offered and goes out as the value entered; true means OK.
  // Despite its name, the prompts list collects the offered texts.
  dialog->InputHook = [&](const std::u16string&, const std::u16string&, const std::u16string& prompt, std::u16string& text) {
    prompts.push_back(text);
    text = answer;
    return true;
  };
  // Another letter case, with blanks around it: a change.
  answer = u"  beach ";
  dialog->RunStyleMenuItem(5);
  TStyleInfo info;
  ASSERT_TRUE(dialog->Helper()->UserStorage()->FindStyle(UTF8ToWide(kBeach), info, kStyleKeyGuid));
  EXPECT_EQ(info.Name, u"beach");
  EXPECT_EQ(WideToUTF8(dialog->Helper()->GetSelectedGuid()), kBeach) << "selected again";
  // The style's own category in another case renames the category for both its styles.
  answer = u"travel";
  dialog->RunStyleMenuItem(4);
  for (const std::string& guid : {kBeach, kDunes}) {
    ASSERT_TRUE(dialog->Helper()->UserStorage()->FindStyle(UTF8ToWide(guid), info, kStyleKeyGuid));
    EXPECT_EQ(info.Subtype, u"travel") << guid;
  }
  EXPECT_EQ(prompts, (std::vector<std::u16string>{u"Beach", u"Travel"})) << "the current texts are offered";
  // A built-in style is not renamed.
  ASSERT_TRUE(dialog->Helper()->SelectStyle(UTF8ToWide(kPlain), dialog->Helper()->BuiltInStorage()));
  dialog->RunStyleMenuItem(5);
  // The count is still two, so for a built-in style the command ends before asking anything.
  EXPECT_EQ(prompts.size(), 2u);
}

// Checks how codes from an import become message boxes, and how the pressed button becomes the
// answer the storage gets. The hook returns the index of the button pressed.
TEST_F(SlideStylesDialog, TheStoragesQuestionsAreAnsweredThroughTheMessageBox) {
  TslmStyleDlg* dialog = GetStyleDialog();
  struct Shown {
    std::u16string Text, Caption;
    size_t Buttons;
  };
  std::vector<Shown> shown;
  int32_t press = 0;
  dialog->MessageBoxHook = [&](const std::u16string& text, const std::u16string& caption, int32_t,
                               const std::vector<std::u16string>& buttons) {
    shown.push_back({text, caption, buttons.size()});
    return press;
  };
  struct Case {
    const char* Label;
    int32_t Code, Total, Position, Press, Answer;
    size_t Buttons;
  };
  // The meaning of a button index depends on how many styles are imported. With one style there is
  // no Skip, so index 1 stops the import; with several, index 1 skips this style (answer 1) and
  // index 2 stops. Zero buttons means that no box may appear.
  const Case cases[] = {
      {"one style, Replace", kStyleExists, 1, 0, 0, kStyleReplace, 2},
      {"one style, Cancel", kStyleExists, 1, 0, 1, kStyleStopImport, 2},
      {"one style, closed", kStyleExists, 1, 0, 1, kStyleStopImport, 2},
      {"several, Replace", kStyleExists, 3, 1, 0, kStyleReplace, 3},
      {"several, Skip", kStyleExists, 3, 1, 1, 1, 3},
      {"several, Cancel", kStyleExists, 3, 1, 2, kStyleStopImport, 3},
      {"too new: told once, skipped", kStyleTooNew, 1, 0, 0, 1, 1},
      {"any other code", 99, 1, 0, 0, kStyleStopImport, 0},
  };
  for (const Case& c : cases) {
    shown.clear();
    press = c.Press;
    EXPECT_EQ(dialog->ImportConflict(c.Code, u"Beach", c.Total, c.Position), c.Answer) << c.Label;
    ASSERT_EQ(shown.size(), c.Buttons ? 1u : 0u) << c.Label;
    // An unknown code stops the import without asking, so there is no box to look at.
    if (shown.empty()) continue;
    EXPECT_EQ(shown[0].Buttons, c.Buttons) << c.Label;
    EXPECT_EQ(shown[0].Caption, u"Beach") << c.Label;
    if (c.Code == kStyleExists)
      EXPECT_NE(shown[0].Text.find(u"Beach"), std::u16string::npos) << c.Label << ": the name stands in the text";
  }
  press = 0;
  EXPECT_TRUE(dialog->ConfirmReplace(u"Beach"));
  press = 1;
  EXPECT_FALSE(dialog->ConfirmReplace(u"Beach"));
}

// Tests just the choice of a file name; no package is written, so the folder "packs" need not
// exist.
TEST_F(SlideStylesDialog, APackagesNameEndsInItsExtensionAndItsFolderIsRemembered) {
  TslmStyleDlg* dialog = GetStyleDialog();
  std::u16string offered;
  std::u16string chosen;
  // The name comes in as the suggestion and is replaced by the choice. An empty choice plays a
  // cancelled dialog.
  dialog->SavePackageHook = [&](std::u16string& file) {
    offered = file;
    if (chosen.empty()) return false;
    file = chosen;
    return true;
  };
  EXPECT_EQ(dialog->ExportFileName(u"Beach"), u"") << "cancelled";
  // Folder and name are joined without a separator, so DocumentsFolder must end in one; the
  // remembered folder is stored in the same way.
  EXPECT_EQ(WideToUTF8(offered), WideToUTF8(GetSlmProgram()->DocumentsFolder) + "Beach.slmstyle");
  chosen = mDir.WPath("packs/mine");
  EXPECT_EQ(WideToUTF8(dialog->ExportFileName(u"Beach")), mDir / "packs/mine.slmstyle");
  // The extension is recognised in any of these letter cases: "mine" gets .slmstyle added, while
  // "kept.SLMSTYLE" is left as typed rather than given a second one.
  chosen = mDir.WPath("packs/kept.SLMSTYLE");
  EXPECT_EQ(WideToUTF8(dialog->ExportFileName(u"Dunes")), mDir / "packs/kept.SLMSTYLE");
  EXPECT_EQ(WideToUTF8(offered), mDir / "packs/Dunes.slmstyle") << "the next one starts in the folder used last";
  EXPECT_EQ(WideToUTF8(GetSlmProgram()->GetString(u":StyleSelect:LastPackageFolder:")), mDir / "packs/");
}

// Takes one style through its whole life in the user's storage: imported, refused, replaced and
// deleted.
TEST_F(SlideStylesDialog, APackageMadeByZipImportsAsksAboutItsStyleAgainAndDeleteRemovesIt) {
  SLM_REQUIRE_TOOLS("zip");
  // A style folder zipped by zip, as a package from elsewhere holds it.
  const std::string cliffs = "{D0000000-0000-0000-0000-00000000000D}";
  std::filesystem::create_directories(mDir / ("pack/" + cliffs));
  test::WriteTestStyle(mDir / ("pack/" + cliffs), test::OutlineOf({cliffs, "Cliffs", "Travel", ""}));
  // The two arguments after the script arrive as $0 and $1, so the paths need no quoting of their
  // own. Zipping from inside "pack" makes the archive's entries start with the GUID folder, and
  // the package lands beside "pack".
  ASSERT_EQ(test::RunTool({"sh", "-c", "cd \"$0\" && zip -qr ../cliffs.slmstyle \"$1\"", mDir / "pack", cliffs}), 0);
  TslmStyleDlg* dialog = DialogOnBeach();
  std::string started;
  dialog->OpenPackageHook = [&](const std::u16string& folder, std::u16string& file) {
    started = WideToUTF8(folder);
    file = mDir.WPath("cliffs.slmstyle");
    return true;
  };
  std::vector<std::u16string> asked;
  // Button 1 is Cancel when a single style is imported. The first import must not ask at all, so
  // the value first counts in the second one.
  int32_t press = 1;
  dialog->MessageBoxHook = [&](const std::u16string& text, const std::u16string&, int32_t,
                               const std::vector<std::u16string>&) {
    asked.push_back(text);
    return press;
  };
  dialog->RunStyleMenuItem(1);
  EXPECT_EQ(started, WideToUTF8(GetSlmProgram()->DocumentsFolder)) << "the first import starts in the documents";
  TSLMStyleStorage* user = dialog->Helper()->UserStorage();
  EXPECT_TRUE(user->StyleExists(UTF8ToWide(cliffs), kStyleKeyGuid));
  EXPECT_EQ(WideToUTF8(dialog->Helper()->GetSelectedGuid()), cliffs) << "the imported style is selected";
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(WideToUTF8(dialog->PackageFolder()), mDir / "");

  // Again: the dialog asks; Cancel keeps the one there, Replace takes the package's.
  dialog->RunCategoryMenuItem(0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(u"Cliffs"), std::u16string::npos);
  EXPECT_EQ(started, mDir / "") << "the next one starts where the last package was";
  // From here on button 0 is pressed: Replace in the next import, and later the confirmation of
  // the deletion.
  press = 0;
  dialog->RunStyleMenuItem(1);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(user->StyleExists(UTF8ToWide(cliffs), kStyleKeyGuid));

  // Delete on the style list, confirmed, removes the selected style with its folder.
  ASSERT_TRUE(dialog->Helper()->SelectStyle(UTF8ToWide(cliffs), user));
  // Marks the list as the focused child at each level up to the root. Keys enter at the root and
  // go down this chain, so without it Delete would not reach the list.
  for (TFrameControl* c = dialog->Helper()->StylePanel->ListBox->List; c && c->Parent(); c = c->Parent())
    c->Parent()->SetFocusedChild(c);
  auto* root = dynamic_cast<TWinRootControl*>(dialog->RootControl());
  ASSERT_NE(root, nullptr);
  root->KeyMessage(0, platform::VK_DELETE, kKeyRecordDown, true);
  EXPECT_EQ(asked.size(), 3u) << "the deletion is confirmed first";
  EXPECT_FALSE(user->StyleExists(UTF8ToWide(cliffs), kStyleKeyGuid));
  // Both halves are checked: the style is gone from the index and its files are gone from the
  // disk.
  EXPECT_FALSE(std::filesystem::exists(mDir / ("user/" + cliffs)));
}

// Changes both splitters, runs the dialog modally until Esc, and then reads the sizes back in a
// newly made dialog.
TEST_F(SlideStylesDialog, TheSplittersComeBackInTheNextRunAndEscapeAnswersCancel) {
  TslmStyleDlg* dialog = DialogOnBeach();
  dialog->Helper()->SetPreviewWidth(dialog->Helper()->GetPreviewWidth() + 40);
  dialog->Helper()->SetPreviewHeight(dialog->Helper()->GetPreviewHeight() + 30);
  const int32_t width = dialog->Helper()->GetPreviewWidth(), height = dialog->Helper()->GetPreviewHeight();
  // Starts at -1 so that a step that never ran can be told from one that found no viewer, which
  // would give 0.
  int32_t viewerWhileOpen = -1;
  // Must be set up before Execute, which does not return until the dialog closes; the Esc sent in
  // this step is what closes it.
  test::TWhileOpen step(app, [&] {
    viewerWhileOpen = dialog->Helper()->PreviewPanel->Viewer != nullptr;
    // Esc, as the root's keys take it.
    if (auto* root = dynamic_cast<TWinRootControl*>(dialog->RootControl()))
      root->KeyMessage(0, platform::VK_ESCAPE, kKeyRecordDown, false);
  });
  EXPECT_EQ(dialog->Execute(nullptr), mrCancel);
  EXPECT_EQ(viewerWhileOpen, 1) << "the preview plays while the dialog is open";
  EXPECT_EQ(dialog->Helper()->PreviewPanel->Viewer, nullptr) << "and goes with it";
  EXPECT_EQ(GetSlmProgram()->GetInt(u":StyleSelect:PreviewWidth:0"), width);
  EXPECT_EQ(GetSlmProgram()->GetInt(u":StyleSelect:PreviewHeight:0"), height);
  // Frees the shared instance, so the next GetStyleDialog makes a new one that can know the sizes
  // from the program's settings alone. This stands for a new run.
  FreeStyleDialog();
  TslmStyleDlg* next = GetStyleDialog();
  EXPECT_EQ(next->Helper()->GetPreviewWidth(), width);
  EXPECT_EQ(next->Helper()->GetPreviewHeight(), height);
}

}  // namespace
}  // namespace slm
