/*
 * Builds a menu of text macros from constant tables and turns the chosen item back into macro
 * text. The tables tie each numeric id to a caption key and a macro; the id travels through the
 * menu as the item's string key and is looked up again when the choice arrives. Rebuild has to
 * come before Popup, because no menu exists until then. The result leaves through the Insert
 * callback, and without one a choice has no effect here.
 */
#include "editor/objecteditor/controls/SlmTextMacrosMenu.h"

#include <charconv>

#include "document/options/SlmLanguage.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

namespace {

// One row of a menu table. A null Macro marks a separator, whose caption fields are not read; its
// Id then just decides which key the separator gets.
struct TMacroItem {
  int32_t Id;
  const char16_t* Section;
  const char16_t* Key;
  const char16_t* Macro;
};

constexpr char16_t kMainMenu[] = u"Main menu";
constexpr char16_t kFileInfo[] = u"FileInfoFormEx";

constexpr TMacroItem kPictureItems[] = {
    {2, kMainMenu, u"Edit_ForComment_picturename", u"<%MainImg.FileName%>"},
    {3, kMainMenu, u"Edit_ForComment_picturename_ext", u"<%MainImg.FileNameExt%>"},
    {4, kMainMenu, u"Edit_ForComment_picturepath", u"<%MainImg.PathName%>"},
    {5, kMainMenu, u"Edit_ForComment_picturepath_ext", u"<%MainImg.PathNameExt%>"},
    {6, kMainMenu, u"Edit_ForComment_picturefolder", u"<%MainImg.FolderName%>"},
    {7, kMainMenu, u"Edit_ForComment_picturefolderpath", u"<%MainImg.FolderPath%>"},
    {-1, nullptr, nullptr, nullptr},
    {8, kMainMenu, u"Edit_ForComment_picturewidth", u"<%MainImg.Width%>"},
    {9, kMainMenu, u"Edit_ForComment_pictureheight", u"<%MainImg.Height%>"},
    {-1, nullptr, nullptr, nullptr},
    {10, kMainMenu, u"Edit_ForComment_picturenumber", u"<%SlideIndex%>"},
    {11, kMainMenu, u"Edit_ForComment_SlidesCount", u"<%SlidesCount%>"},
};
constexpr TMacroItem kExifItems[] = {
    {12, kMainMenu, u"Edit_ForComment_ExifDescription", u"<%MainImg.Exif.Description%>"},
    {13, kMainMenu, u"Edit_ForComment_ExifComment", u"<%MainImg.Exif.Comment%>"},
    {14, kMainMenu, u"Edit_ForComment_ExifTime", u"<%MainImg.Exif.Time%>"},
    {15, kMainMenu, u"Edit_ForComment_ExifDate", u"<%MainImg.Exif.Date%>"},
};
// Separators (id 0) have no key.
constexpr TMacroItem kIptcItems[] = {
    {215, kFileInfo, u"215", u"<%MainImg.IPTC.CaptionWriter%>"},
    {201, kFileInfo, u"201", u"<%MainImg.IPTC.DocumentTitle%>"},
    {210, kFileInfo, u"210", u"<%MainImg.IPTC.Headline%>"},
    {214, kFileInfo, u"214", u"<%MainImg.IPTC.CaptionDescription%>"},
    {202, kFileInfo, u"202", u"<%MainImg.IPTC.SpecialInstructions%>"},
    {0, nullptr, nullptr, nullptr},
    {203, kFileInfo, u"203", u"<%MainImg.IPTC.AuthorByline%>"},
    {204, kFileInfo, u"204", u"<%MainImg.IPTC.AuthorTitle%>"},
    {211, kFileInfo, u"211", u"<%MainImg.IPTC.Credits%>"},
    {212, kFileInfo, u"212", u"<%MainImg.IPTC.Source%>"},
    {213, kFileInfo, u"213", u"<%MainImg.IPTC.Copyright%>"},
    {0, nullptr, nullptr, nullptr},
    {208, kFileInfo, u"208", u"<%MainImg.IPTC.Country%>"},
    {205, kFileInfo, u"205", u"<%MainImg.IPTC.City%>"},
    {206, kFileInfo, u"206", u"<%MainImg.IPTC.Sublocation%>"},
    {207, kFileInfo, u"207", u"<%MainImg.IPTC.ProvinceState%>"},
};
// Carried by no item.
constexpr char16_t kOtrMacro[] = u"<%MainImg.IPTC.OTR%>";

// An untranslated caption stays empty.
std::u16string MacroCaption(const char16_t* section, const char16_t* key) { return GetLangText(section, key, u""); }

// Appends the rows from first up to, but not including, last, in table order, which is therefore
// the order on screen.
void AddMacroItems(TMenuDesc* menu, const TMacroItem* first, const TMacroItem* last) {
  for (const TMacroItem* item = first; item != last; ++item) {
    if (item->Macro == nullptr) {
      // A negative id is written out as the key "-1", while id 0 gives an empty key. MacroForId
      // answers both with empty text, so neither inserts anything.
      menu->AddItem(u"-", item->Id < 0 ? std::to_string(item->Id) : std::string(), true);
      continue;
    }
    menu->AddItem(MacroCaption(item->Section, item->Key), std::to_string(item->Id), true);
  }
}

// The test for a null macro passes over separator rows, whose ids repeat within a table.
template <size_t N>
const char16_t* FindMacro(const TMacroItem (&items)[N], int32_t id) {
  for (const TMacroItem& item : items)
    if (item.Id == id && item.Macro != nullptr) return item.Macro;
  return nullptr;
}

}  // namespace

void FillMacrosMenu(TMenuDesc* menu, const std::u16string& subMenuName) {
  if (menu == nullptr) return;
  AddMacroItems(menu, std::begin(kPictureItems), std::end(kPictureItems));
  menu->AddSeparator();
  menu->AddItem(MacroCaption(kFileInfo, u"99"), "-1", true);
  TMenuDesc* exif = New<TMenuDesc>(subMenuName);
  AddMacroItems(exif, std::begin(kExifItems), std::end(kExifItems));
  // The sub-menu hangs on the last item, so this must directly follow the AddItem of its head.
  menu->SetSubMenu(exif, menu->Count() - 1);
  menu->AddItem(MacroCaption(kFileInfo, u"200"), "-1", true);
  TMenuDesc* iptc = New<TMenuDesc>(subMenuName);
  AddMacroItems(iptc, std::begin(kIptcItems), std::end(kIptcItems));
  menu->SetSubMenu(iptc, menu->Count() - 1);
}

// The whole key must be a number: "12" gives the EXIF description macro, while "12x" stops at the
// "x" and falls back to -1, as an empty key does.
std::u16string MacroForId(const std::string& key) {
  int32_t id = -1;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (error != std::errc() || end != key.data() + key.size()) id = -1;
  if (id == 209) return kOtrMacro;
  if (id <= 0) return {};
  // The ids of the three tables do not overlap (2 to 11, 12 to 15, 201 to 215), so the search
  // order does not matter. A new row needs an id unused in all three.
  for (const char16_t* macro : {FindMacro(kPictureItems, id), FindMacro(kExifItems, id), FindMacro(kIptcItems, id)})
    if (macro != nullptr) return macro;
  return {};
}

void TSlmTextMacrosMenu::Dispose() {
  if (mMenu) mMenu->Free();
  mMenu = nullptr;
  Insert = nullptr;
  TEventHandler::Dispose();
}

void TSlmTextMacrosMenu::Rebuild() {
  // Captions are looked up while the menu is filled, so a menu built earlier keeps its old texts
  // until this runs again.
  if (mMenu) mMenu->Free();
  mMenu = New<TMenuDesc>(u"TextMacros");
  FillMacrosMenu(mMenu, u"TextMacros");
  mMenu->AddHandler(this, true, kMenuChosen);
}

bool TSlmTextMacrosMenu::Popup(TFormServices* services, int32_t x, int32_t y) {
  return mMenu != nullptr && PopupMenuAt(services, mMenu, x, y, false);
}

void TSlmTextMacrosMenu::HandleEvent(TObject* sender, int32_t code, void* param) {
  auto* menu = dynamic_cast<TMenuDesc*>(sender);
  if (code == kMenuChosen && menu != nullptr && Insert) {
    // The key is asked of the sender and not of mMenu, because the choice may have been made in
    // the EXIF or IPTC sub-menu.
    const std::u16string macro = MacroForId(menu->GetSelectedKey());
    if (!macro.empty()) Insert(macro);
  }
  TEventHandler::HandleEvent(sender, code, param);
}

}  // namespace slm
