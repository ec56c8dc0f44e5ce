// The main window's interface language: the record of language texts, the menu captions by item
// name, the edit fields' context menu, and switching the language while the editor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "editor/app/localize/SlmLngConsts.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenus.h"
#include "foundation/app/kvEvents.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/controls/forms/kvMainWindowState.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvUTF8.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

// The language files of a test, written into the program's own language folder.
class LanguageFiles : public ::testing::Test {
 protected:
  // FreeLanguageDocuments drops language texts that were read earlier, so the files a test writes
  // next are the ones loaded. The folder is created here because Write only puts files into it.
  void SetUp() override {
    mProgram = test::ResetProgram();
    FreeLanguageDocuments();
    std::filesystem::create_directories(WideToUTF8(mProgram->AllUsersFolder));
  }
  // The documents are released before their files go, and ClearSlmLngConsts empties the shared
  // record, which would otherwise carry this test's texts into the next one.
  void TearDown() override {
    FreeLanguageDocuments();
    for (const std::string& file : mWritten) std::filesystem::remove(file);
    // The switches stored their language in the settings file: it goes with the test.
    std::filesystem::remove(WideToUTF8(GetSlmProgram()->SettingsFile));
    ClearSlmLngConsts();
  }
  // The three bytes in front are the UTF-8 byte order mark, so text is passed without one. The
  // full path is remembered for TearDown; writing the same name twice does no harm there, since
  // removing a file that is already gone is no error.
  void Write(const std::string& name, const std::string& text) {
    const std::string path = WideToUTF8(mProgram->AllUsersFolder) + "/" + name;
    test::WriteBytes(path, "\xEF\xBB\xBF" + text);
    mWritten.push_back(path);
  }
  TSlmProgram* mProgram = nullptr;
  std::vector<std::string> mWritten;
};

// Each key names the record field it fills by a pointer to member. Such pointers compare for
// equality but have no order, so the fields already seen are searched in a vector instead of a
// set.
TEST(LanguageConstants, EveryFieldIsFilledOnceInTheListedOrder) {
  const std::vector<TLngConstKey>& keys = LngConstKeys();
  EXPECT_EQ(keys.size(), 108u);
  std::vector<std::u16string TSlmLngConsts::*> fields;
  for (const TLngConstKey& k : keys) {
    EXPECT_EQ(std::find(fields.begin(), fields.end(), k.Field), fields.end()) << WideToUTF8(k.Key) << " twice";
    fields.push_back(k.Field);
  }
  struct Case {
    size_t Index;
    const char16_t* Section;  // nil: a fixed text
    const char16_t* Key;
  };
  // Samples that pin the order, from the first index to the last, 107 of 108. Rows 27 and 28 share
  // one section and key: a text may fill two fields, while the loop above still demands that the
  // fields differ.
  const Case cases[] = {
      {0, u"MainForm", u"Button_Picture"},   {2, u"MainForm", u"Button_Timeline"},
      {5, u"MainForm", u"Label_name"},        {9, u"MainForm", u"Label_size"},
      {27, u"Messages", u"modified"},         {28, u"Messages", u"modified"},
      {39, nullptr, u"SCR"},                  {41, u"Messages", u"SaveQuestion"},
      {107, u"Objects", u"M_Obj_TextCommentName"},
  };
  for (const Case& c : cases) {
    // The size check above only reports and goes on, so this one has to stop the test before an
    // index past the end is used.
    ASSERT_LT(c.Index, keys.size());
    const TLngConstKey& k = keys[c.Index];
    // First both must agree on having a section at all. The texts are compared only when neither
    // is null, because a string cannot be built from a null pointer.
    EXPECT_EQ(k.Section == nullptr, c.Section == nullptr) << c.Index;
    if (c.Section != nullptr && k.Section != nullptr) EXPECT_EQ(std::u16string(k.Section), c.Section) << c.Index;
    EXPECT_EQ(std::u16string(k.Key), c.Key) << c.Index;
  }
}

TEST(MenuCaptionTable, EveryItemItCaptionsIsAnItemOfTheWindowsMenus) {
  TMainMenus menus;
  std::set<std::string> seen;
  for (const TMenuCaptionKey& row : MenuCaptionKeys())
    for (const char* item : row.Items) {
      EXPECT_TRUE(menus.Find(item)) << item << " (" << WideToUTF8(row.Key) << ")";
      // The set spans all rows, so an item listed under two different keys fails just as one
      // listed twice in a single row does.
      EXPECT_TRUE(seen.insert(item).second) << item << " captioned twice";
    }
  // Copies are checked after every row is in the set. Their targets are not added to it, so the
  // source of a copy must be captioned by a row, not by another copy.
  for (const auto& [item, source] : MenuCaptionCopies()) {
    EXPECT_TRUE(menus.Find(item)) << item;
    EXPECT_TRUE(seen.count(source)) << source << " is captioned before it is copied";
  }
}

TEST_F(LanguageFiles, TextsKeepTheirFullUnicodeAndFallBackToEnglishThenTheDefault) {
  Write("English.ini",
        "[Messages]\nSaveQuestion=Save changes?\nloaded=loaded\n[MainForm]\nButton_Picture=Picture\n");
  // Arabic and Chinese letters stand in one file on purpose: a detour through the code page of a
  // single language would lose one of the two.
  Write("Arabic.ini", "[Messages]\nSaveQuestion=\xD8\xAD\xD9\x81\xD8\xB8 \xD8\xA7\xD9\x84\xD8\xAA\xD8\xBA\xD9\x8A\xD9\x8A\xD8\xB1\xD8\xA7\xD8\xAA\xD8\x9F\n"
                      "[MainForm]\nButton_Picture=\xE5\x9B\xBE\xE7\x89\x87\n");
  mProgram->LoadLanguage("Arabic");
  TSlmLngConsts texts;
  // A record of the test's own is filled, so the values come from this call and not from what an
  // earlier switch left in the shared one.
  FillLngConsts(texts);
  struct Case {
    const char* Name;
    std::u16string Value, Expected;
  };
  const Case cases[] = {
      {"Arabic text", texts.SaveQuestion, u"\u062D\u0641\u0638 \u0627\u0644\u062A\u063A\u064A\u064A\u0631\u0627\u062A\u061F"},
      {"Chinese text", texts.ButtonPicture, u"\u56FE\u7247"},
      {"missing in Arabic: English", texts.Loaded, u"loaded"},
      {"missing in both: empty", texts.Saved, u""},
      {"tab caption default", texts.ButtonTimeline, u"Timeline"},
      {"tab caption default", texts.ButtonSlidesView, u"Slides"},
      {"fixed text", texts.SCR, u"SCR"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Value, c.Expected) << c.Name;
}

// A window with the real menu model; the captions go to it by item name.
class WindowLanguage : public LanguageFiles {
 protected:
  // The base runs first because Write needs its program and folder. All files are written before
  // the form exists, and each language leaves out some keys so that the fallbacks show.
  void SetUp() override {
    LanguageFiles::SetUp();
    Write("English.ini",
          "[Main menu]\nFile=&File\nFile_New=&New\nFile_Open=&Open\nOpt_Sort_ReverseOrder=Reverse order\n"
          "Edit_Remove=Remove\nFile_ClearRecent=Clear list\n"
          "[Video]\n1=Video for the web\n[EditMemoMenu]\nUndo=Undo\nRedo=Redo\nCut=Cut\nCopy=Copy\nPaste=Paste\n"
          "Delete=Delete\nSelectAll=Select all\n[Messages]\ner_ImageNotFound=Picture missing\n");
    Write("French.ini",
          "[Main menu]\nFile=&Fichier\nFile_Open=&Ouvrir\nOpt_Sort_ReverseOrder=Ordre inverse\n"
          "[EditMemoMenu]\nUndo=Annuler\n[Messages]\nmodified=modifi\xC3\xA9\n");
    Write("Chinese Traditional.ini",
          "[Main menu]\nFile=\xE6\xAA\x94\xE6\xA1\x88\nFile_New=\xE6\x96\xB0\xE5\xBB\xBA\n"
          "[Messages]\nmodified=\xE5\xB7\xB2\xE4\xBF\xAE\xE6\x94\xB9\n");
    Form = New<TForm1>();
    // The form hands out captions by item name; here they land in the fixture's own menu model,
    // where the tests read them back.
    Form->MenuCaptionHook = [this](const std::string& item, const std::u16string& caption) {
      Menus.SetCaption(item, caption);
      ++CaptionsSet;
    };
    Form->ClearRecentCaptionHook = [this](const std::u16string& caption) { ClearRecent = caption; };
    // This hook is global and captures the fixture, so TearDown has to clear it before the fixture
    // goes.
    MainCommandHook = [this](TForm1*, const std::string& command) {
      Commands.push_back(command);
      return true;
    };
  }
  // The hook goes before the form, so a command sent while the form is freed cannot be recorded.
  // The placeholder text is shared by the whole process and a switch changes it, hence the reset
  // by hand.
  void TearDown() override {
    MainCommandHook = nullptr;
    Free(Form);
    SetMissingText(TMissingText::PictureMissing, u"Image not found");
    LanguageFiles::TearDown();
  }
  TForm1* Form = nullptr;
  TMainMenus Menus;
  int CaptionsSet = 0;
  std::u16string ClearRecent;
  std::vector<std::string> Commands;
};

// SwitchLanguage takes the name of a menu item, such as French1, not of a language. The three dots
// after "Video for the web" are not in the file; they are added to the text on its way to the
// menu.
TEST_F(WindowLanguage, ASwitchRecaptionsTheMenusLiveWithEnglishAndEmptyFallbacks) {
  Form->SwitchLanguage("English1");
  EXPECT_EQ(Menus.Caption("New1"), u"&New");
  EXPECT_EQ(Menus.Caption("CreateDVDdisc1"), u"Video for the web...");
  EXPECT_EQ(Menus.Caption("Enablebacksorting1"), u"Reverse order") << "copies ReverseOrder1";
  EXPECT_EQ(Menus.Caption("Removepicture1"), u"Remove") << "copies Removefromlist1";
  EXPECT_EQ(ClearRecent, u"Clear list");

  Form->SwitchLanguage("French1");
  struct Case {
    const char* Item;
    std::u16string Caption;
  };
  const Case cases[] = {
      {"File1", u"&Fichier"},
      {"Open1", u"&Ouvrir"},
      {"New1", u"&New"},  // missing in French: English
      {"Exit1", u""},     // missing in both: empty
      {"ReverseOrder2", u"Ordre inverse"},
      {"Enablebacksorting1", u"Ordre inverse"},
  };
  for (const Case& c : cases) EXPECT_EQ(Menus.Caption(c.Item), c.Caption) << c.Item;
  EXPECT_EQ(SlmLngConsts().Modified, u"modifi\u00E9");
  EXPECT_EQ(SlmLngConsts().Modified2, u"modifi\u00E9");
  EXPECT_EQ(EditContextMenu()->Item(0).Caption, u"Annuler");
  EXPECT_EQ(EditContextMenu()->Item(1).Caption, u"Redo");
  // One window caption update for each of the two switches.
  EXPECT_EQ(std::count(Commands.begin(), Commands.end(), "UpdateWindowCaption"), 2);
}

// Three names meet here: the item Chinese2, the stored name ChineseBig5 and the file "Chinese
// Traditional.ini". The captions prove that the file was found: its bytes E6 AA 94 are U+6A94, the
// first letter of File1.
TEST_F(WindowLanguage, ChineseTraditionalIsStoredAsChineseBig5AndLoadsItsFile) {
  Form->SwitchLanguage("Chinese2");
  EXPECT_EQ(CurrentLanguageName(), "ChineseBig5");
  EXPECT_EQ(Menus.Caption("File1"), u"\u6A94\u6848");
  EXPECT_EQ(Menus.Caption("New1"), u"\u65B0\u5EFA");
  EXPECT_EQ(SlmLngConsts().Modified, u"\u5DF2\u4FEE\u6539");
  // The stored choice is in the settings file on disk.
  TRef<TIniFile> stored = TRef<TIniFile>::Adopt(New<TIniFile>());
  // A second ini object reads the file again, so a choice that was only held in the program's
  // memory would fail here.
  stored->LoadFromFile(mProgram->SettingsFile);
  EXPECT_EQ(stored->ReadString(u"Options", u"CurrentLanguage", u"?"), u"ChineseBig5");
}

// Passes each menu choice to the window's language handler, as the language menu does.
class TLanguageChoice : public TEventHandler {
 public:
  explicit TLanguageChoice(TForm1* form) : mForm(form) {}
  // One click handler serves all languages and gets nothing but the sender, so the choice has to
  // be found through it.
  void HandleEvent(TObject* sender, int32_t, void*) override { mForm->English1Click(sender); }

 protected:
  ~TLanguageChoice() override = default;

 private:
  TForm1* mForm;
};

TEST_F(WindowLanguage, ChoosingALanguageItemSwitchesToItsLanguage) {
  TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(New<TMenuDesc>(u"Language1"));
  menu->AddItem(u"English (default)", "English1", true)->AddSeparator()->AddItem(u"French", "French1", true);
  TRef<TLanguageChoice> handler = TRef<TLanguageChoice>::Adopt(New<TLanguageChoice>(Form));
  menu->AddHandler(handler.Get(), false, 0);
  // Separators count as items: English is 0, the separator 1 and French 2.
  menu->ChooseItem(2);
  EXPECT_EQ(CurrentLanguageName(), "French");
  EXPECT_EQ(Menus.Caption("File1"), u"&Fichier");
  menu->ChooseItem(0);
  EXPECT_EQ(Menus.Caption("File1"), u"&File");
}

TEST_F(WindowLanguage, AHiddenItemLoadsEnglishAndStoresAnEmptyName) {
  // French comes first so that the return to English is visible in the caption.
  Form->SwitchLanguage("French1");
  Form->SwitchLanguage("Croatian1");
  EXPECT_EQ(Menus.Caption("File1"), u"&File");
  // The default "?" tells a stored empty name from a key that is absent.
  EXPECT_EQ(mProgram->GetIniFile()->ReadString(u"Options", u"CurrentLanguage", u"?"), u"");
}

TEST_F(WindowLanguage, TheSwitchKeepsAModifiedProjectsSaveItemOnAndClearsTheFileNameStatus) {
  std::vector<bool> saveItem;
  Form->SaveProjectItemHook = [&saveItem](bool on) { saveItem.push_back(on); };
  Form->SetTracking(true);
  Form->MarkModified();
  EditorProgramState().StatusItems[u"mediafilename"] = u"a.jpg";
  Form->SwitchLanguage("French1");
  // The item is set to on both times; an off in between, even a brief one, would show up in the
  // list.
  EXPECT_EQ(saveItem, (std::vector<bool>{true, true}));
  EXPECT_EQ(EditorProgramState().StatusItems[u"mediafilename"], u"");
  EXPECT_NE(std::find(Commands.begin(), Commands.end(), "UpdateSelectionInfo"), Commands.end());
  ResetEditorProgramState();
}

TEST_F(WindowLanguage, ToolBarTextsGoOnlyToItemsAToolBarHolds) {
  Form->SwitchLanguage("English1");  // no tool bars: nothing is set and nothing fails
  std::vector<std::string> asked;
  // A null pointer means that this text is not to be set, and the answer tells whether a tool bar
  // holds the item. Only preview says yes, yet all 17 items are asked.
  Form->ToolItemTextHook = [&asked](const std::string& item, const std::u16string* caption, const std::u16string* hint) {
    asked.push_back(item + (caption ? " caption" : "") + (hint ? " hint" : ""));
    return item == "preview";
  };
  Form->LocalizeToolbars();
  ASSERT_EQ(asked.size(), 17u);
  EXPECT_EQ(asked[1], "openproject hint");
  EXPECT_EQ(asked[5], "preview caption hint");
  EXPECT_EQ(asked[11], "textcomment caption");
}

TEST_F(WindowLanguage, PlaceholdersOfMissingMediaFollowTheLanguageAndKeepTheirTextWithoutOne) {
  Form->SwitchLanguage("English1");
  EXPECT_EQ(GetMissingText(TMissingText::PictureMissing), u"Picture missing");
  // Neither language file has a text for this one, so the switch must leave the placeholder as it
  // was and not blank it.
  EXPECT_EQ(GetMissingText(TMissingText::PictureUnreadable), u"Image load error:") << "no text: the built-in one";
}

TEST_F(LanguageFiles, LibraryTextsComeThroughTheWindowUntilItsFirstClose) {
  Write("English.ini", "[CommonDialogs]\nOK=Okay\n");
  mProgram->LoadLanguage("English");
  // The hook is global, so the one found here is put back at the end, along with the closing flag.
  const TLanguageHook previous = LanguageHook;
  TForm1::InstallWindowLanguageHooks();
  std::u16string text;
  GetLocalText(u"CommonDialogs", u"OK", u"built-in", text);
  EXPECT_EQ(text, u"Okay");
  TForm1* form = New<TForm1>();
  uint8_t action = 0;
  // The same lookup is made before and after this call. Before it the language file answers with
  // "Okay"; afterwards the caller's own default comes back.
  form->FormClose(nullptr, action);
  GetLocalText(u"CommonDialogs", u"OK", u"built-in", text);
  EXPECT_EQ(text, u"built-in") << "after the first close the units use their own texts";
  Free(form);
  SetMainWindowClosing(false);
  LanguageHook = previous;
}

TEST(EditMemoMenu, TheDescriptionIsRebuiltWithItsSevenCommandsAndTwoSeparators) {
  test::ResetProgram();
  TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(New<TMenuDesc>(u"EditContextMenu"));
  // A leftover entry shows that the menu is emptied first: seven commands and two separators make
  // 9, and with this one kept it would be 10.
  menu->AddCommand(u"stale", 99, false);
  TForm1* form = New<TForm1>();
  form->LocalizeEditMemoMenu(menu.Get());
  ASSERT_EQ(menu->Count(), 9);
  // The expected command numbers in menu order, with 0 standing for a separator, which is
  // recognised by its caption "-".
  const int32_t commands[] = {1, 2, 0, 3, 4, 5, 6, 0, 7};
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(menu->Item(i).Caption == u"-", commands[i] == 0) << i;
    if (commands[i] != 0) EXPECT_EQ(menu->Item(i).Command, commands[i]) << i;
    EXPECT_FALSE(menu->Item(i).Disabled) << i;
  }
  Free(form);
}

}  // namespace
}  // namespace slm
