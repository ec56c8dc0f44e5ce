// The text macros menu: its items in their order with their ids, the id-to-macro table (209 only
// in the table; -1, separators and keys that are no numbers give nothing), and a choice in the
// menu or a sub-menu handing the macro to the owner exactly as it stands.
#include "editor/objecteditor/controls/SlmTextMacrosMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

using test::Narrow;

TEST(TextMacros, IdsMapToTheirMacros) {
  struct Case {
    const char* Key;
    const char* Macro;
  };
  const Case cases[] = {
      {"2", "<%MainImg.FileName%>"},
      {"5", "<%MainImg.PathNameExt%>"},
      {"7", "<%MainImg.FolderPath%>"},
      {"9", "<%MainImg.Height%>"},
      {"10", "<%SlideIndex%>"},
      {"11", "<%SlidesCount%>"},
      {"15", "<%MainImg.Exif.Date%>"},
      {"201", "<%MainImg.IPTC.DocumentTitle%>"},
      {"207", "<%MainImg.IPTC.ProvinceState%>"},
      {"209", "<%MainImg.IPTC.OTR%>"},
      {"215", "<%MainImg.IPTC.CaptionWriter%>"},
      {"-1", ""},
      {"0", ""},
      {"1", ""},
      {"16", ""},
      {"216", ""},
      {"", ""},
      {"abc", ""},
      {"2x", ""},
      {"99999999999", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(MacroForId(c.Key)), c.Macro) << "key '" << c.Key << "'";
}

TEST(TextMacros, TheMenuListsThePictureItemsThenTheExifAndIptcSubMenus) {
  test::ResetProgram();
  TMenuDesc* menu = New<TMenuDesc>(u"test");
  FillMacrosMenu(menu, u"macros");
  std::vector<std::string> keys;
  for (const TMenuItemDesc& item : menu->Items) keys.push_back(item.Caption == u"-" ? "-" + item.Key : item.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "--1", "8", "9", "--1", "10", "11", "-", "-1",
                                            "-1"}));
  ASSERT_NE(menu->Item(13).SubMenu, nullptr);
  ASSERT_NE(menu->Item(14).SubMenu, nullptr);
  EXPECT_EQ(menu->Item(13).SubMenu->Name(), u"macros");
  std::vector<std::string> iptc;
  for (const TMenuItemDesc& item : menu->Item(14).SubMenu->Items) iptc.push_back(item.Caption == u"-" ? "-" : item.Key);
  EXPECT_EQ(iptc, (std::vector<std::string>{"215", "201", "210", "214", "202", "-", "203", "204", "211", "212", "213",
                                            "-", "208", "205", "206", "207"}));
  EXPECT_EQ(menu->Item(13).SubMenu->Count(), 4);
  menu->Free();
}

TEST(TextMacros, AChoiceHandsTheMacroToTheOwnerAsItStands) {
  test::ResetProgram();
  TRef<TSlmTextMacrosMenu> macros = MakeRef<TSlmTextMacrosMenu>();
  std::vector<std::string> inserted;
  macros->Insert = [&](const std::u16string& text) { inserted.push_back(Narrow(text)); };
  EXPECT_FALSE(macros->Popup(nullptr, 0, 0)) << "no menu before Rebuild";
  macros->Rebuild();
  TMenuDesc* menu = macros->Menu();
  ASSERT_NE(menu, nullptr);
  menu->ChooseItem(0);
  menu->ChooseItem(6);   // a separator
  menu->ChooseItem(13);  // the EXIF head
  menu->Item(14).SubMenu->ChooseItem(1);
  menu->Item(14).SubMenu->ChooseItem(5);  // a separator
  EXPECT_EQ(inserted, (std::vector<std::string>{"<%MainImg.FileName%>", "<%MainImg.IPTC.DocumentTitle%>"}));
  // A rebuilt menu answers as well; the old one is gone.
  macros->Rebuild();
  macros->Menu()->Item(13).SubMenu->ChooseItem(3);
  EXPECT_EQ(inserted.back(), "<%MainImg.Exif.Date%>");
}

}  // namespace
}  // namespace slm
