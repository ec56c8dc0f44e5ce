/*
 * Tests the wizard's form, which shows either the pages or the text editor of a style and ends
 * with the key of the style it saved. The tests set up a user storage, make the form the way a
 * caller would and drive it through key presses and its OK and Cancel messages, without showing it
 * modally. The mode asked for is only a wish: activating the form checks the style's key against
 * the storage and may fall back to the pages. Language texts and window settings live outside the
 * form, so the tests prepare them before it is made or read them after it is freed.
 */
#include "editor/styles/wizard/vclStyleWizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/controls/edits/kvFrameBorder.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/controls/forms/ExplorerTreeMac.h"
#include "editor/styles/StylePackTestSupport.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/storage/kvStyleStorageHelper.h"
#include "editor/styles/wizard/StyleWizardTestSupport.h"
#include "editor/styles/wizard/kvStyleEditorHelper.h"
#include "editor/styles/wizard/kvStyleWizardHelper.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/TextTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;
using test::TUserSlide;
using test::U8;

class StyleWizardForm : public test::StyleWizardFixture {
 protected:
  void TearDown() override {
    // The form goes first, then the controls whose freeing was put off, and only then what the
    // base fixture set up.
    if (form) form->Free();
    form = nullptr;
    FreeDeferredControls();
    test::StyleWizardFixture::TearDown();
  }
  // The form over a project of three slides, as the main window hands it over.
  void Make(const std::u16string& key, uint8_t mode) {
    // Replaces the pointer without freeing an older form, so a test that calls this again must
    // free the first one itself. Key, texts and mode go in before FormActivate, which acts on
    // them. The 0 is a start index counted from 0, with 3 slides from there.
    form = New<TvclStyleWizardForm>();
    project = Project({TUserSlide{4000, 1000, {Picture("a.jpg")}, ""}, TUserSlide{}, TUserSlide{}});
    form->SetSourceProject(project.Get(), 0, 3);
    form->SetStyleKey(key);
    form->SetStyleInfo(u"Sunset", u"Travel", u"Ann", u"", false);
    form->SetMode(mode);
    form->FormActivate();
  }

  TvclStyleWizardForm* form = nullptr;
  // Held here because the form is given a plain pointer. The fixture's members outlive TearDown,
  // so the project is still there while the form is freed.
  TRef<TIniFile> project;
};

TEST_F(StyleWizardForm, TheEditorShowsOnlyAStyleOfTheUserStorageInsideTheStylesFolders) {
  UserStorage({{test::kGuidA, "Mine", "Travel", ""}});
  struct Case {
    const char* What;
    std::string Key;
    uint8_t Mode;
  };
  const std::string unknown = "{F0000000-0000-0000-0000-00000000000F}";
  // The mode in each row is the one expected; the editor is asked for in all of them.
  const Case cases[] = {{"no style", "", kStyleWizardPagesMode},
                        {"a style the user storage does not know", unknown, kStyleWizardPagesMode},
                        {"the user's style", test::kGuidA, kStyleEditorMode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Make(UTF8ToWide(c.Key), kStyleEditorMode);
    EXPECT_EQ(form->Mode, c.Mode);
    EXPECT_EQ(form->EditorHost->IsVisible(), c.Mode == kStyleEditorMode);
    EXPECT_EQ(form->WizardPages->GetListBox()->IsVisible(), c.Mode == kStyleWizardPagesMode);
    // The editor can be resized, while the pages have a fixed border because the window takes its
    // height from them.
    EXPECT_EQ(form->BorderKind(), c.Mode == kStyleEditorMode ? kFormBorderSizeable : kFormBorderSingle);
    // The memo holds the style's XML exactly when the editor opened; otherwise its name must not
    // be found there.
    EXPECT_EQ(form->Editor->Memo->GetText().find(u"name=\"Mine\"") != std::u16string::npos, c.Mode == kStyleEditorMode);
    form->Free();
    form = nullptr;
  }
  // An index that names a "style.xml" outside the styles folders opens the pages.
  test::WriteBytes(mDir / "outside.xml", test::StyleXmlText(test::OutlineOf({test::kGuidB, "Far", "Travel", ""})));
  std::string index = test::ReadBytes(User("userstyles_v9.ini"));
  // Written straight into the index as text, with a full path where a stored style would have one
  // inside the styles folders.
  index += "[" + test::kGuidB + "]\r\nfilename=" + (mDir / "outside.xml") + "\r\nname=Far\r\nGUID=" + test::kGuidB +
           "\r\nsubtype=Travel\r\n\r\n";
  test::WriteBytes(User("userstyles_v9.ini"), index);
  Make(UTF8ToWide(test::kGuidB), kStyleEditorMode);
  EXPECT_EQ(form->Mode, kStyleWizardPagesMode);
  EXPECT_EQ(U8(form->Editor->Memo->GetText()), "");
}

TEST_F(StyleWizardForm, ThePagesStartFromTheStyleTheProjectNames) {
  test::TStyleOutline outline = test::OutlineOf({test::kGuidA, "Mine", "Travel", "16:9"});
  // The line break is given as character references, since a parser would turn a bare one in an
  // attribute into a space.
  outline.TemplateAttributes += " author=\"Bo\" comment=\"two&#x0D;&#x0A;lines\"";
  fs::create_directories(User(test::kGuidA));
  test::WriteTestStyle(User(test::kGuidA), outline);
  test::WriteBytes(User("userstyles_v9.ini"), test::IndexText({{test::kGuidA, "Mine", "Travel", "16:9"}}));
  Make(UTF8ToWide(test::kGuidA), kStyleWizardPagesMode);
  TStyleDescriptionItem* d = form->WizardPages->DescriptionItem;
  // Make passed "Sunset" and "Ann", but the style found under the key wins with its own name and
  // author.
  EXPECT_EQ(U8(d->NameEdit->GetText()), "Mine");
  EXPECT_EQ(U8(d->CategoryEdit->GetText()), "Travel");
  EXPECT_EQ(U8(d->AuthorEdit->GetText()), "Bo");
  EXPECT_EQ(U8(d->CommentMemo->GetText()), "two\r\nlines");
  // The style has an aspect stored, so the pages start with the choice that keeps one.
  EXPECT_TRUE(form->WizardPages->AspectItem->SameAspect->Checked);
  // The range still comes from the project: the three slides that Make handed over.
  EXPECT_EQ(form->WizardPages->Range().Count, 3);
  // The window takes the pages' height below its button bar.
  TPoint client;
  form->GetClientSize(client);
  EXPECT_EQ(client.Y, form->WizardPages->GetContentHeight() + form->ButtonsBox->Height());
  // Together the two boxes fill the client area, with no gap and no overlap.
  EXPECT_EQ(form->MainBox->Height() + form->ButtonsBox->Height(), client.Y);
}

TEST_F(StyleWizardForm, CtrlHSwitchesTheModesAndOkStaysOpenUntilAStyleIsSaved) {
  UserStorage({{test::kGuidA, "Mine", "Travel", ""}});
  Make(UTF8ToWide(test::kGuidA), kStyleWizardPagesMode);
  ASSERT_EQ(form->Mode, kStyleWizardPagesMode);
  // The result tells whether the form used the key. False leaves it to the focused control, which
  // is why a plain H must not be taken.
  EXPECT_TRUE(form->FormKeyDown('H', ssCtrl));
  EXPECT_EQ(form->Mode, kStyleEditorMode);
  EXPECT_TRUE(form->EditorHost->IsVisible());
  EXPECT_FALSE(form->FormKeyDown('H', 0)) << "H alone is the memo's";
  EXPECT_TRUE(form->FormKeyDown('A', ssCtrl));
  EXPECT_EQ(form->Editor->Memo->GetSelectedText(), form->Editor->Memo->GetText());
  // Text that is no style: OK leaves the form open with the text.
  form->Editor->Memo->SetText(u"<template name=\"x\"");
  form->HandleFormMessage(kStyleWizardOkMessage);
  // mrNone keeps a modal form open. The key must not change either, as nothing was saved.
  EXPECT_EQ(form->ModalResult, mrNone);
  EXPECT_EQ(U8(form->GetStyleKey()), test::kGuidA);
  EXPECT_EQ(U8(form->Editor->Memo->GetText()), "<template name=\"x\"");
  EXPECT_TRUE(form->FormKeyDown('H', ssCtrl));
  EXPECT_EQ(form->Mode, kStyleWizardPagesMode);
  EXPECT_FALSE(form->EditorHost->IsVisible());
  // The pages save a new style and close with it.
  form->WizardPages->DescriptionItem->NameEdit->SetText(u"Fresh");
  form->HandleFormMessage(kStyleWizardOkMessage);
  EXPECT_EQ(form->ModalResult, mrOk);
  EXPECT_NE(U8(form->GetStyleKey()), test::kGuidA);
  TStyleInfo info;
  ASSERT_TRUE(form->GetStyleStorage()->FindStyle(form->GetStyleKey(), info, kStyleKeyGuid));
  EXPECT_EQ(U8(info.Name), "Fresh");
  // Cleared so that the next check sees the result of Cancel and not the mrOk from before.
  form->ModalResult = mrNone;
  form->HandleFormMessage(kStyleWizardCancelMessage);
  EXPECT_EQ(form->ModalResult, mrCancel);
}

TEST_F(StyleWizardForm, TheOverwriteQuestionDecidesWhetherAStyleOfTheSameNameIsReplaced) {
  UserStorage({{test::kGuidA, "Sunset", "Travel", ""}});
  // Make fills in "Sunset" and "Travel", the same name and category as the stored style, which is
  // what raises the question.
  Make(u"", kStyleWizardPagesMode);
  std::vector<std::vector<std::string>> asked;
  // The box returns the number of the button: 0 for Replace, 1 for Cancel. The lambda reads this
  // variable by reference, so changing it later changes the next answer.
  int32_t answer = 1;
  form->OverwriteBox = [&](const std::u16string& caption, const std::u16string& text, const std::u16string& replace,
                           const std::u16string& cancel) {
    asked.push_back({U8(caption), U8(text), U8(replace), U8(cancel)});
    return answer;
  };
  form->HandleFormMessage(kStyleWizardOkMessage);
  EXPECT_EQ(form->ModalResult, mrNone) << "refused: the form stays open";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0][0], "Sunset");
  EXPECT_EQ(asked[0][2], "Replace");
  answer = 0;
  form->HandleFormMessage(kStyleWizardOkMessage);
  EXPECT_EQ(form->ModalResult, mrOk);
  EXPECT_EQ(U8(form->GetStyleKey()), test::kGuidA) << "the replaced style keeps its key";
  // Still one entry: the style was replaced in place and not added beside the old one.
  EXPECT_EQ(form->GetStyleStorage()->GetIndexCount(), 1);
}

TEST_F(StyleWizardForm, TextsComeFromTheFirstSectionThatHasThem) {
  const std::string folder = mDir / "lang";
  fs::create_directories(folder);
  // "Caption" stands in two sections to show which one wins, and the other keys in one section
  // each, so that all the sections are searched.
  test::WriteBytes(folder + "/English.ini",
                   "[StyleInstall]\r\nCaption=Make a style\r\n[Common]\r\nCaption=Common caption\r\nBtnOK_nohotkey=Fine\r\n"
                   "[StyleCategory]\r\nSeconds1=sec\r\nUser%20Styles=Own styles\r\n[StyleName]\r\nOnlyHere=named\r\n");
  // The documents loaded so far are dropped and the test's own put in before the form is made,
  // because its caption is looked up from them.
  FreeLanguageDocuments();
  LoadLanguageDocuments("English", {UTF8ToWide(folder)});
  Make(u"", kStyleWizardPagesMode);
  struct Case {
    const char16_t* Key;
    const char* Text;
  };
  // "Nowhere" is in no section, so the default passed in comes back unchanged.
  const Case cases[] = {{u"Caption", "Make a style"}, {u"BtnOK_nohotkey", "Fine"}, {u"Seconds1", "sec"},
                        {u"OnlyHere", "named"},       {u"Nowhere", "?default"}};
  for (const Case& c : cases) EXPECT_EQ(U8(form->Text(c.Key, u"?default")), c.Text) << U8(c.Key);
  EXPECT_EQ(U8(form->Caption()), "Make a style");
  // A category's key is escaped for the key of its section.
  EXPECT_EQ(U8(form->CategoryText(u"User Styles", u"User Styles")), "Own styles");
  // A category without an entry is shown under its own name.
  EXPECT_EQ(U8(form->CategoryText(u"Travel", u"Travel")), "Travel");
  // The form takes its texts from the documents, so it goes before them. The pointer is cleared to
  // keep TearDown from freeing it again.
  form->Free();
  form = nullptr;
  FreeLanguageDocuments();
}

TEST_F(StyleWizardForm, ThePlaceAndTheModeStayInTheSettings) {
  UserStorage({{test::kGuidA, "Mine", "Travel", ""}});
  Make(UTF8ToWide(test::kGuidA), kStyleEditorMode);
  ASSERT_EQ(form->Mode, kStyleEditorMode);
  TPoint client;
  form->GetClientSize(client);
  EXPECT_GE(client.Y, 496);
  // Only the place changes: right and bottom are worked out from the current width and height.
  const TRect placed{120, 80, 120 + form->Bounds().Right - form->Bounds().Left, 80 + form->Bounds().Bottom - form->Bounds().Top};
  form->SetBounds(placed);
  // Freeing the form writes its settings, so they are read only after this.
  form->Free();
  form = nullptr;
  TIniFile* settings = GetSlmProgram()->GetIniFile();
  ASSERT_NE(settings->FindSection(u"StyleWizardForm"), nullptr);
  // The default of -1 tells a missing entry from a stored 0.
  EXPECT_EQ(settings->ReadInteger(u"StyleWizardForm", u"UserMode", -1), 0) << "the editor's mode";
  EXPECT_GT(settings->ReadInteger(u"StyleWizardForm", u"Developer_ClientWidth", 0), 0);
  EXPECT_EQ(settings->ReadInteger(u"StyleWizardForm", u"Left", -1), 120);
  EXPECT_EQ(settings->ReadInteger(u"StyleWizardForm", u"Top", -1), 80);
  // The next form comes back there.
  form = New<TvclStyleWizardForm>();
  EXPECT_EQ(form->Bounds().Left, 120);
  EXPECT_EQ(form->Bounds().Top, 80);
}

}  // namespace
}  // namespace slm
