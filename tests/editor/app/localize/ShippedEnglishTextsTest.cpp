// The English language file the program ships: every text the main window reads at start is there,
// so no menu title or item, tool-bar text or panel caption comes up empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editor/app/AppTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "editor/app/localize/SlmLngConsts.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenus.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

// Adjacent string literals are joined here, so SLM_SOURCE_DIR must itself be a literal. The path
// leads into the source tree, so the tests read the data file that is kept with the code.
const std::u16string kDataFolder = UTF8ToWide(SLM_SOURCE_DIR "/data");

// The file is loaded twice: into the program's language documents, from which a form takes its
// texts, and into Shipped, which Holds asks directly. The first load shows what the user gets, the
// second shows whether the file itself has the text.
class ShippedEnglish : public ::testing::Test {
 protected:
  // The language documents are shared by the whole program, so whatever an earlier test left there
  // is dropped before the shipped folder is loaded.
  void SetUp() override {
    test::ResetProgram();
    FreeLanguageDocuments();
    LoadLanguageDocuments("English", {kDataFolder});
    // A fatal check in SetUp keeps the test body from running, so a failed load is reported once
    // here and not as a long list of missing texts.
    ASSERT_EQ(GetLangText(u"Main menu", u"File", u"<none>"), u"&File") << "the shipped file did not load";
    Shipped = TRef<TIniFile>::Adopt(New<TIniFile>());
    ASSERT_TRUE(Shipped->LoadFromFile(JoinPathW(kDataFolder, u"English.ini")));
  }
  // These texts live outside the fixture and would otherwise carry over into the next test.
  void TearDown() override {
    FreeLanguageDocuments();
    ClearSlmLngConsts();
  }
  // The text as the file itself holds it: no English or built-in fall-back can hide a gap.
  bool Holds(const std::u16string& section, const std::u16string& key) const {
    // With an empty default, an absent key and a key with an empty value give the same answer:
    // both count as a gap.
    return !Shipped->ReadString(section, key, u"").empty();
  }
  TRef<TIniFile> Shipped;
  test::TMissingTextsKept mMissingTexts;
};

// Every item a user can see in the menu, its sub-menus included.
void CollectShown(TMenuDesc* menu, const std::string& path, std::vector<std::string>& empty) {
  // Names grow with the depth, so a nested gap is reported with its whole path from the top menu.
  for (int32_t i = 0; i < menu->Count(); ++i) {
    const TMenuItemDesc& item = menu->Item(i);
    // A hidden item takes its whole sub-menu out of the check. A caption of "-" is a separator and
    // needs no text.
    if (item.Hidden || item.Caption == u"-") continue;
    // An item without a key is named by its position from zero: the third item of MainMenu1
    // becomes "MainMenu1/#2".
    const std::string name = path + "/" + (item.Key.empty() ? "#" + std::to_string(i) : item.Key);
    if (item.Caption.empty()) empty.push_back(name);
    if (item.SubMenu != nullptr) CollectShown(item.SubMenu, name, empty);
  }
}

TEST_F(ShippedEnglish, EveryMenuItemShownAtStartGetsACaption) {
  TMainMenus menus;
  TForm1* form = New<TForm1>();
  // The hook passes each caption into menus, so the result can be read without a real menu on
  // screen.
  form->MenuCaptionHook = [&menus](const std::string& item, const std::u16string& caption) {
    menus.SetCaption(item, caption);
  };
  std::u16string clearRecent;
  form->ClearRecentCaptionHook = [&clearRecent](const std::u16string& caption) { clearRecent = caption; };
  form->LocalizeInterface();
  // The hooks hold references to locals of this test. The captions have already been copied out,
  // so the form can go before the checks.
  Free(form);

  std::vector<std::string> empty;
  CollectShown(menus.MainMenu(), "MainMenu1", empty);
  for (const std::string& popup : TMainMenus::PopupNames()) CollectShown(menus.Menu(popup), popup, empty);
  for (const std::string& name : empty) ADD_FAILURE() << name << " has no caption";
  // A caption on the wrong item would pass the check for emptiness, so a few exact texts are
  // compared too. Item names and captions differ: Create1 shows "Publish" and Edit1 shows
  // "&Project".
  EXPECT_EQ(menus.Caption("File1"), u"&File");
  EXPECT_EQ(menus.Caption("Create1"), u"Publish");
  EXPECT_EQ(menus.Caption("Edit1"), u"&Project");
  EXPECT_EQ(menus.Caption("Open1"), u"&Open Project...");
  EXPECT_EQ(menus.Caption("CreateAVIfile1"), u"AVI Video...") << "dialog items end in an ellipsis";
  EXPECT_FALSE(clearRecent.empty());
}

TEST_F(ShippedEnglish, EveryTextTheWindowReadsIsInTheFile) {
  std::vector<std::string> missing;
  // The null test must come first, because Holds takes strings and building one from a null
  // pointer is undefined. Gaps are collected, so one run lists them all.
  auto need = [this, &missing](const char16_t* section, const char16_t* key) {
    if (section != nullptr && !Holds(section, key)) missing.push_back(WideToUTF8(section) + "/" + WideToUTF8(key));
  };
  for (const TMenuCaptionKey& row : MenuCaptionKeys()) need(row.Section, row.Key);
  for (const auto* list : {&LngConstKeys(), &PlaceholderKeys()})
    for (const TLngConstKey& k : *list) need(k.Section, k.Key);
  // Read by the window directly, outside the tables above.
  struct Case {
    const char16_t* Section;
    const char16_t* Key;
  };
  // This list is kept by hand: a text that the window reads outside the tables is covered only
  // once it has a row here.
  const Case direct[] = {
      {u"Main menu", u"File_ClearRecent"},  {u"Main menu", u"Opt_ToggleFullscreen"},
      {u"Main menu", u"Popup_CustPreview"}, {u"MainForm", u"Label_DropHere"},
      {u"MainForm", u"Label_DropVisual"},   {u"MainForm", u"Label_DropAudio"},
      {u"MainForm", u"Label_IL"},           {u"MainForm", u"Label_Size"},
      {u"SlideList", u"HintBtnEffect"},     {u"SlideList", u"HintEditEffectDuration"},
      {u"SlideList", u"HintEditDuration"},  {u"SlideList", u"HintEditFullDuration"},
      {u"MiniPlayer", u"BtnFullscreen"},    {u"EditMemoMenu", u"Undo"},
      {u"EditMemoMenu", u"SelectAll"},      {u"FilePanel", u"FileList_ColName"},
      {u"FilePanel", u"FileList_ColSize"},  {u"FilePanel", u"FileList_ColDate"},
  };
  for (const Case& c : direct) need(c.Section, c.Key);
  for (const std::string& key : missing) ADD_FAILURE() << key << " is missing";
}

TEST_F(ShippedEnglish, ToolBarAndTimelineTextsAreNeverEmpty) {
  TForm1* form = New<TForm1>();
  std::vector<std::string> empty;
  // Caption and hint arrive as pointers, and a null one is passed over without counting as empty.
  form->ToolItemTextHook = [&empty](const std::string& item, const std::u16string* caption,
                                    const std::u16string* hint) {
    // A caption may lead with a blank; a hint may join two texts with '|'.
    if (caption != nullptr && (caption->empty() || *caption == u" ")) empty.push_back(item + " caption");
    // "Open|Open a file" is checked as "Open" and "Open a file", and "Open|" is reported for its
    // empty second half. Without a bar the first part is the whole hint, and the second is a
    // filler "x" that cannot fail.
    if (hint != nullptr)
      for (const std::u16string& part : {hint->substr(0, hint->find(u'|')),
                                         hint->find(u'|') == std::u16string::npos ? std::u16string(u"x")
                                                                                  : hint->substr(hint->find(u'|') + 1)})
        if (part.empty()) empty.push_back(item + " hint");
    return true;
  };
  TForm1::TTimelineToolbarTexts timeline;
  // The texts are copied, so they can still be checked after the form is freed.
  form->TimelineToolbarTextsHook = [&timeline](const TForm1::TTimelineToolbarTexts& texts) { timeline = texts; };
  form->LocalizeInterface();
  Free(form);
  for (const std::string& name : empty) ADD_FAILURE() << name << " is empty";
  for (const std::u16string* text : {&timeline.PointsCaption, &timeline.AudioKeypointsHint, &timeline.OptionsHint,
                                     &timeline.AddPointHint, &timeline.CutPointHint})
    EXPECT_FALSE(text->empty());
}

}  // namespace
}  // namespace slm
