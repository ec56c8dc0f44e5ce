/*
 * Turns compact text tables into the main menu, the pop-up menus and a list of keyboard commands,
 * then answers for each item by its name. The constructor has the order that matters: FillMenu
 * parses a table into menu objects, Index walks the finished menu and records where each named
 * item sits, and only then can captions be set. The setters and getters after it go through Find,
 * which reads what Index stored, so they act on the same menu objects the user interface shows.
 * Names share one space across all menus, since a single map holds them.
 */
#include "editor/app/menus/MainMenus.h"

#include <cassert>
#include <cstdlib>

#include "foundation/app/kvInputTypes.h"
#include "foundation/core/SysObj2.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

namespace {

// The menus as their designer laid them out. Items are separated by ';', a sub-menu follows its
// item in braces. An item is its name, then optionally its shortcut, "#" and its tag, and the words
// hidden, disabled and default. "-" is a separator ("-N34" one with a name), "..." a placeholder.
constexpr std::string_view kMainMenu =
    "File1{New1 Ctrl+N; -; Open1 Ctrl+O; SaveProject1 Ctrl+S; SaveProjectAs1 Ctrl+Shift+S;"
    " CreateBackupBtn1 Alt+B hidden; -;"
    " Templates1 hidden{Managetemplates1 Ctrl+H; Addcurrentprojectastemplate1 Ctrl+T; -};"
    " Reopen1{...}; -; Exit1 Alt+X; Test1 hidden};"
    "Create1{Makeexecutablepicture1 F9 hidden; SafeExecutablefileforInternet1 hidden;"
    " ExecutableFileForMac F8 hidden; CreateAs1 hidden; CreateScreenSaver1 hidden; - hidden;"
    " ExportasvideoforPCandMac1 Shift+F2 #3; CreateDVDdisc1 Shift+F1 hidden; ExportasvideoforiPhone1 #6;"
    " CreateAVIfile1 F7; - hidden; PublishonYoutube1 #4 hidden; PublishHTML5 hidden; -N34 hidden; -;"
    " Preview1 F5};"
    "Edit1{Undo1 Ctrl+Z; Redo1 Ctrl+Y; -;"
    " Operationswithfilepanel1 hidden{EditFile2; Addpicture2; Addallpictures2 Ctrl+D; -;"
    " Rotatecounterclockwiselossless1 #1; Rotatecounterclockwiselossless2 #-1; -; Rename3};"
    " -; -; Projectoptions1 Ctrl+P};"
    "Audio1 hidden{rack1; AudioClip1; -; FitSlidestoSoundtrack1};"
    "Slide1{Copy2 Ctrl+C; Paste2 Ctrl+V; -; ActionsonSlidecomment1 hidden; Customizecurrentslide1 Ctrl+U;"
    " MenuSlideStyle; Objects1 Ctrl+B hidden; -; Randomorder1 Alt+R; -; InsertBlancSlide2 Alt+S; -;"
    " Removefromlist1; CutTransition1 Shift+Del hidden; Clearimagelist1; -;"
    " Rotatecounterclockwiselossless3 #1 hidden; Rotatecounterclockwiselossless4 #-1 hidden; - hidden;"
    " AudioComment2{AddAudioFile1 #1; RecordVoice2 #3; -; Unlinkaudioclips2; -; RemoveAudioComment1 #2};"
    " Fitallslidestomusic1; -; ChangeImageFile2 Alt+C; EditPicture1 Ctrl+W hidden; EditSoundComment1 hidden; -;"
    " RenameImageFile1 hidden; - hidden; MenuStyleCreate Ctrl+J hidden; EditSlideStyle1 Ctrl+Shift+J hidden};"
    "Options1{Language1{English1; -; Arabic1; Chinese1; Chinese2; Farsi1; French1; German1; Hungarian1;"
    " Italian1; Korean1; Nederlands1; Russian1; Slovenian1; Spanish1; BP hidden; Catalan1 hidden;"
    " Czech1 hidden; Danish1 hidden; Finnish1 hidden; Romanian1 hidden; Slovak1 hidden; Swedish1 hidden;"
    " Ukrainian1 hidden; Croatian1 hidden; Polish1 hidden; Nederlands2 hidden}; -;"
    " Sortmodes1{Name1 Ctrl+F4; Extension1 Ctrl+F5; Date1 Ctrl+F6; Size1 Ctrl+F7; -; Enablebacksorting1}; -;"
    " Showtree1 Ctrl+G; - hidden; SlideList1 hidden; TimelineView F6 hidden; - hidden;"
    " TableViewOfFilelist Ctrl+1 hidden; TableViewOfSlidelist Ctrl+2 hidden; - hidden;"
    " FullscreenviewofFilepanel1 F3 hidden; FullscreenviewofSlidelist1 F4 hidden; - hidden;"
    " ProgramSettings1 Ctrl+Shift+P hidden; Captions1 hidden disabled; Captions2 hidden disabled};"
    "Help1{Help2 F1 hidden; Whatsnew1 hidden; Startupscreen1; SampleProject1; CheckForUpdateItem hidden; -;"
    " About1}";

struct TPopupLayout {
  std::string_view Name;
  std::string_view Items;
};

// Each row is parsed like kMainMenu, braces included. The order here is the order of PopupNames
// and of the pop-up part of ItemNames. The row's name also becomes a key in mMenus beside the
// names of items with sub-menus, so it must differ from those.
constexpr TPopupLayout kPopups[] = {
    {"PopupMenu1",
     "SortFiles1{Name3 Ctrl+F4; Extension3 Ctrl+F5; Date3 Ctrl+F6; Size3 Ctrl+F7; -; ReverseOrder2}; -;"
     " Openpicture1 Ctrl+W; ConvertVideoClip1; -; SelectAll1 Ctrl+A; Addpicture1; Addallpictures1 Ctrl+D; -;"
     " Rotate1 Ctrl+F #1; Rotateclockwiselossless1 Alt+F #-1; -; Rename1 F2; -; Properties1 Ctrl+I"},
    {"PopupMenu2",
     "Copy1 Ctrl+C; Paste1 Ctrl+V; -; InsertBlancSlide1 Alt+S; AddPoint1 Ins; -; Removepicture1; DeletePoint1;"
     " Clearall1 #77; -; Randomize1 Alt+R; LockSlidePositions hidden; Customizeslide1 Ctrl+U; PopupSlideStyle;"
     " Objects2 Ctrl+B; -; Rotateclockwiselossless2 Ctrl+F #1; Rotateclockwiselossless3 Alt+F #-1; -;"
     " AudioComment{Addaudiocomment1 #1; Recordvoice1 #3; -; Unlinkaudioclips1; -; Removeaudiofile1 #2}; -;"
     " ChangeImageFile1 Alt+C; Open2 Ctrl+W; ConvertVideoClip2 hidden; -; RenameFile1 hidden; -;"
     " Properties2 Ctrl+I; - hidden"},
    {"PopupMenu3", "Name2 Ctrl+F4; Extension2 Ctrl+F5; Date2 Ctrl+F6; Size2 Ctrl+F7; -; ReverseOrder1"},
    {"PopupMenuTools",
     "Fitallslidestosoundtrack1; ArrangeSelectedPoints1; -; CutAllPoints1 Ctrl+Alt+H; ShiftPoints1 Ctrl+E;"
     " LastSlideAsEndOfAudio; -; ExportsoundtracktoMPfile1"},
    {"PopupMenuSound",
     "SoundDurationItem disabled; -; ReplaceSoundFile1 #1; Recordsoundcomment1 #3; CustomizeSoundItem; -;"
     " RemoveSoundfile1 #2"},
    {"PopupMenuSound2", "AddNewSoundFile1 #1; RecordSoundComment2 #3"},
    {"PopupMenuToolbar", "Customizetoolbar1"},
    {"PopupMenuAudio",
     "MuteAudioTrack Ctrl+M; LockAudioTrack; LockAllTracks Ctrl+L; -; RemoveAudioTrack; UnMuteAllAudioTracks hidden;"
     " MuteOtherAudioTracks hidden; MoveAudioTrackUp Ctrl+PgUp; MoveAudioTrackDown Ctrl+PgDn; -; LinkAudio;"
     " RemoveAudio Del; ClearAudioKeypoints; CustomizeAudioClip default; FileAudioInfo"},
};

// Written in the item notation, but the constructor keeps only the name and the shortcut of each
// entry; a tag or a word such as hidden would be parsed and dropped. Braces have no meaning here.
constexpr std::string_view kActions =
    "Action_CustPreview Ctrl+R; FileView_ChangeView1; SlideView_ChangeView1; FileView_ShowThumbText1;"
    " SlideView_ShowThumbText1; CustSynchWindow1; Action_ShiftPoints1 Ctrl+E;"
    " Action_SetIntervalforPoints1 Ctrl+Shift+T; Action_CutAllPoints1 Ctrl+Alt+H; ActionFileInfo Ctrl+I;"
    " ActionLockAllTracks Ctrl+L; ActionAudioTrackMoveUp Ctrl+PgUp; ActionAudioTrackMoveDn Ctrl+PgDn;"
    " ActionAudioTrackMute Ctrl+M";

struct TLanguageItem {
  std::string_view Item;
  std::string_view Language;
};

// The menu's Croatian1, Polish1 and Nederlands2 have no row, so LanguageOfItem answers an empty
// string for them although they do have captions in kDesignCaptions.
constexpr TLanguageItem kLanguages[] = {
    {"English1", "English"},     {"Arabic1", "Arabic"},       {"Chinese1", "ChineseSimp"},
    {"Chinese2", "ChineseBig5"}, {"Farsi1", "Farsi"},         {"French1", "French"},
    {"German1", "German"},       {"Hungarian1", "Hungarian"}, {"Italian1", "Italian"},
    {"Korean1", "Korean"},       {"Nederlands1", "Nederlands"}, {"Russian1", "Russian"},
    {"Slovenian1", "Slovenian"}, {"Spanish1", "Spanish"},     {"BP", "BP"},
    {"Catalan1", "Catalan"},     {"Czech1", "Czech"},         {"Danish1", "Danish"},
    {"Finnish1", "Finnish"},     {"Romanian1", "Romanian"},   {"Slovak1", "Slovak"},
    {"Swedish1", "Swedish"},     {"Ukrainian1", "Ukrainian"},
};

// Items no language text captions keep their designer's caption: the languages go by their
// English names whatever the interface language is.
struct TDesignCaption {
  std::string_view Item;
  const char16_t* Caption;
};

// A name that matches no item is skipped silently, because the constructor ignores the result of
// SetCaption; keep the spelling equal to that in the menu tables.
constexpr TDesignCaption kDesignCaptions[] = {
    {"English1", u"English (default)"}, {"Arabic1", u"Arabic"},         {"Chinese1", u"Chinese Simplified"},
    {"Chinese2", u"Chinese Traditional"}, {"Farsi1", u"Farsi"},          {"French1", u"French"},
    {"German1", u"German"},               {"Hungarian1", u"Hungarian"},  {"Italian1", u"Italian"},
    {"Korean1", u"Korean"},               {"Nederlands1", u"Nederlands"}, {"Russian1", u"Russian"},
    {"Slovenian1", u"Slovenian"},         {"Spanish1", u"Spanish"},      {"BP", u"Brazilian Portuguese"},
    {"Catalan1", u"Catalan"},             {"Czech1", u"Czech"},          {"Danish1", u"Danish"},
    {"Finnish1", u"Finnish"},             {"Romanian1", u"Romanian"},    {"Slovak1", u"Slovak"},
    {"Swedish1", u"Swedish"},             {"Ukrainian1", u"Ukrainian"},  {"Croatian1", u"Croatian"},
    {"Polish1", u"Polish"},               {"Nederlands2", u"Nederlands"},
    {"Audio1", u"Audio"},                 {"rack1", u"Track"},           {"AudioClip1", u"Audio Clip"},
    {"FitSlidestoSoundtrack1", u"Fit Slides to Soundtrack"},             {"LinkAudio", u"Link Audio to Slide"},
};

// The view is only narrowed, nothing is copied. The tables put a space after each ';', and without
// trimming a piece made of spaces alone would pass FillMenu's test for an empty head and become a
// nameless item.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The defaults are what an entry with nothing but a name gets: no shortcut, tag 0, shown, enabled
// and not the default item.
struct TItemLayout {
  std::string Name;
  std::u16string Caption;
  uint16_t Shortcut = 0;
  int32_t Tag = 0;
  bool Hidden = false;
  bool Disabled = false;
  bool Default = false;
};

// Splits at spaces and takes the first word as the name whatever it says; the later words may come
// in any order, and one that is neither a known word nor a "#" tag is read as a shortcut. "Rotate1
// Ctrl+F #1" gives the name Rotate1, the word for Ctrl+F and tag 1.
TItemLayout ParseItem(std::string_view text) {
  TItemLayout layout;
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = text.substr(pos, end - pos);
    pos = end + 1;
    // Two spaces in a row give an empty token; skipping it also keeps token[0] below within
    // bounds.
    if (token.empty()) continue;
    if (first) {
      first = false;
      // The placeholder gets a caption but no name, so Index passes over it. A separator's name is
      // what follows the dash: "-N34" gives caption "-" and name "N34", a plain "-" an empty name.
      if (token == "...") layout.Caption = u"...";
      else if (token[0] == '-') layout.Caption = u"-", layout.Name = std::string(token.substr(1));
      else layout.Name = std::string(token);
    } else if (token == "hidden") {
      layout.Hidden = true;
    } else if (token == "disabled") {
      layout.Disabled = true;
    } else if (token == "default") {
      layout.Default = true;
    } else if (token[0] == '#') {
      // The copy to a string is needed because atoi wants a terminated text and a view into the
      // table has no end mark of its own. A minus sign is kept: "#-1" gives -1.
      layout.Tag = std::atoi(std::string(token.substr(1)).c_str());
    } else {
      TShortCut shortcut;
      // The parse stays outside the assert on purpose: with NDEBUG defined the assert's expression
      // is not evaluated, and the shortcut would never be filled in.
      [[maybe_unused]] const bool known = ParseShortCutText(UTF8ToWide(std::string(token)), shortcut);
      assert(known);
      layout.Shortcut = MenuShortcutWord(shortcut.KeyCode, shortcut.Modifiers);
    }
  }
  return layout;
}

// Fills the menu from the text; answers the tags of the items it named.
void FillMenu(TMenuDesc* menu, std::string_view text, std::map<std::string, int32_t, std::less<>>& tags) {
  size_t pos = 0;
  while (pos < text.size()) {
    // The item runs to the next ';' outside braces; its sub-menu is the part in braces.
    const size_t start = pos;
    // Only the outermost braces are noted in open and close; inner ones just change the depth and
    // are left to the recursive call. In "Reopen1{...}; -" open is 7, close 11 and end 12, so the
    // head is "Reopen1", the sub-menu text is the 3 characters from 8, and the next item starts at
    // 13.
    size_t end = pos;
    int depth = 0;
    size_t open = std::string_view::npos;
    size_t close = std::string_view::npos;
    // A ';' inside braces belongs to the sub-menu, so it ends the item only at depth 0. A brace
    // that is never closed would take in the rest of the text, and the item would be added without
    // a sub-menu.
    while (end < text.size() && (depth > 0 || text[end] != ';')) {
      if (text[end] == '{' && depth++ == 0) open = end;
      else if (text[end] == '}' && --depth == 0) close = end;
      ++end;
    }
    pos = end + 1;
    const std::string_view head = Trim(text.substr(start, (open == std::string_view::npos ? end : open) - start));
    // A stray or trailing ';' leaves an empty piece, which adds no item.
    if (head.empty()) continue;
    const TItemLayout layout = ParseItem(head);
    menu->AddItem(layout.Caption, layout.Name, !layout.Disabled);
    const int32_t index = menu->Count() - 1;
    TMenuItemDesc& item = menu->Item(index);
    item.Shortcut = layout.Shortcut;
    item.Hidden = layout.Hidden;
    // A menu has one marked index, so if two of its items carried the word default, the later one
    // would win.
    if (layout.Default) menu->SetMarkedIndex(index);
    // Only tags other than 0 are stored; Tag answers 0 for a missing name, so untagged items need
    // no entry.
    if (layout.Tag != 0) tags[layout.Name] = layout.Tag;
    if (open != std::string_view::npos && close != std::string_view::npos) {
      auto* sub = New<TMenuDesc>(UTF8ToWide(layout.Name));
      FillMenu(sub, text.substr(open + 1, close - open - 1), tags);
      menu->Item(index).SubMenu = sub;
    }
  }
}

}  // namespace

TMainMenus::TMainMenus() {
  mMain = New<TMenuDesc>(u"MainMenu1");
  FillMenu(mMain, kMainMenu, mTags);
  mMenus["MainMenu1"] = mMain;
  // The main menu has no name in the paths: File1 is held by an empty list, New1 by {"File1"}.
  // Pop-ups below start their path with their own name instead. Indexing the main menu first also
  // puts its items first in mOrder.
  Index(mMain, {});
  for (const TPopupLayout& layout : kPopups) {
    auto* popup = New<TMenuDesc>(UTF8ToWide(std::string(layout.Name)));
    FillMenu(popup, layout.Items, mTags);
    mPopups.push_back(popup);
    mMenus[std::string(layout.Name)] = popup;
    Index(popup, {std::string(layout.Name)});
  }
  size_t pos = 0;
  while (pos < kActions.size()) {
    size_t end = kActions.find(';', pos);
    if (end == std::string_view::npos) end = kActions.size();
    const TItemLayout layout = ParseItem(Trim(kActions.substr(pos, end - pos)));
    pos = end + 1;
    mActions.push_back(TActionDesc{layout.Name, layout.Shortcut, true});
  }
  // Not a language text: the sound's duration.
  SetCaption("SoundDurationItem", u"00:00");
  // Must come after the Index calls, as SetCaption finds items through mItems. Audio1 is a title
  // of the main menu, but OnTitlesChanged is still empty at this point, so no callback runs.
  for (const TDesignCaption& item : kDesignCaptions) SetCaption(item.Item, item.Caption);
}

// Goes by mPopups and mMain, which name each top-level menu once. mMenus holds the same pointers
// again along with the sub-menus, so freeing through it would free a menu twice.
TMainMenus::~TMainMenus() {
  for (TMenuDesc* popup : mPopups) slm::Free(popup);
  slm::Free(mMain);
}

// Records position, path and order for the named items, an item before the contents of its
// sub-menu. The positions are plain indexes taken once: inserting or removing items ahead of a
// named one later would make its entry point at a neighbour.
void TMainMenus::Index(TMenuDesc* menu, const std::vector<std::string>& path) {
  for (int32_t i = 0; i < menu->Count(); ++i) {
    const TMenuItemDesc& item = menu->Item(i);
    // Plain separators and the "..." placeholder have no key and cannot be found by name; a
    // sub-menu under such an item would not be indexed either.
    if (item.Key.empty()) continue;
    mItems[item.Key] = TMenuItemRef{menu, i};
    mPaths[item.Key] = path;
    mOrder.push_back(item.Key);
    if (item.SubMenu) {
      mMenus[item.Key] = item.SubMenu;
      // Each sub-menu gets its own copy of the path, so the siblings that follow keep the shorter
      // one. Name1 ends up with {"Options1", "Sortmodes1"}.
      std::vector<std::string> inner = path;
      inner.push_back(item.Key);
      Index(item.SubMenu, inner);
    }
  }
}

const std::vector<std::string>& TMainMenus::PopupNames() {
  // Built once, at the first call, so the reference handed out stays valid for later callers.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const TPopupLayout& layout : kPopups) all.emplace_back(layout.Name);
    return all;
  }();
  return names;
}

// The map's std::less<> lets find compare a string_view directly, without building a string for
// each lookup; the other maps here are searched the same way.
TMenuDesc* TMainMenus::Menu(std::string_view name) const {
  const auto found = mMenus.find(name);
  return found == mMenus.end() ? nullptr : found->second;
}

TMenuItemRef TMainMenus::Find(std::string_view name) const {
  const auto found = mItems.find(name);
  return found == mItems.end() ? TMenuItemRef{} : found->second;
}

std::vector<std::string> TMainMenus::MenusOf(std::string_view name) const {
  const auto found = mPaths.find(name);
  return found == mPaths.end() ? std::vector<std::string>{} : found->second;
}

std::vector<std::string> TMainMenus::ItemNames() const { return mOrder; }

namespace {

// The pointer leads into the menu, not into the ref, so passing a temporary from Find is fine. An
// empty ref gives null, which is how the callers notice an unknown name.
TMenuItemDesc* ItemAt(const TMenuItemRef& ref) { return ref ? &ref.Menu->Item(ref.Index) : nullptr; }

}  // namespace

// An item of a sub-menu has that sub-menu in its ref, so hiding Audio1 runs the callback and
// hiding New1 does not.
void TMainMenus::TitleChanged(const TMenuItemRef& ref) {
  if (ref.Menu == mMain && OnTitlesChanged) OnTitlesChanged();
}

bool TMainMenus::SetCaption(std::string_view name, const std::u16string& caption) {
  const TMenuItemRef ref = Find(name);
  TMenuItemDesc* item = ItemAt(ref);
  if (!item) return false;
  // True means the name is known, not that something changed. Returning early for an equal caption
  // also spares the bar a needless update. Separators are told by their caption alone, so an
  // ordinary item given "-" would count as one from then on and keep it.
  if (item->Caption == u"-" || item->Caption == caption) return true;
  item->Caption = caption;
  TitleChanged(ref);
  return true;
}

bool TMainMenus::SetEnabled(std::string_view name, bool enabled) {
  const TMenuItemRef ref = Find(name);
  TMenuItemDesc* item = ItemAt(ref);
  if (!item) return false;
  // The item stores the opposite sense, hence the negation; an unchanged state returns before the
  // callback.
  if (item->Disabled == !enabled) return true;
  item->Disabled = !enabled;
  TitleChanged(ref);
  return true;
}

bool TMainMenus::SetVisible(std::string_view name, bool visible) {
  const TMenuItemRef ref = Find(name);
  TMenuItemDesc* item = ItemAt(ref);
  if (!item) return false;
  if (item->Hidden == !visible) return true;
  item->Hidden = !visible;
  TitleChanged(ref);
  return true;
}

// Does not go through TitleChanged, so the callback stays silent even for a main menu's own item.
bool TMainMenus::SetChecked(std::string_view name, bool checked) {
  TMenuItemDesc* item = ItemAt(Find(name));
  if (item) item->CheckKind = checked ? kMenuCheckMark : kMenuCheckNone;
  return item != nullptr;
}

bool TMainMenus::SetDefault(std::string_view name, bool isDefault) {
  const TMenuItemRef ref = Find(name);
  if (!ref) return false;
  // Marking an item takes the mark from whichever item of the menu had it. Clearing acts only if
  // this item holds the mark: SetDefault("LinkAudio", false) leaves CustomizeAudioClip as the
  // default of PopupMenuAudio.
  if (isDefault) ref.Menu->SetMarkedIndex(ref.Index);
  else if (ref.Menu->MarkedIndex == ref.Index) ref.Menu->SetMarkedIndex(-1);
  return true;
}

// Changes the menu item only. A command in the action list keeps its own word: CutAllPoints1 and
// Action_CutAllPoints1 both start with Ctrl+Alt+H but are stored apart.
bool TMainMenus::SetShortcut(std::string_view name, uint16_t word) {
  TMenuItemDesc* item = ItemAt(Find(name));
  if (item) item->Shortcut = word;
  return item != nullptr;
}

std::u16string TMainMenus::Caption(std::string_view name) const {
  const TMenuItemDesc* item = ItemAt(Find(name));
  return item ? item->Caption : std::u16string();
}

bool TMainMenus::IsEnabled(std::string_view name) const {
  const TMenuItemDesc* item = ItemAt(Find(name));
  return item && !item->Disabled;
}

// Looks at the item's own flag and not at the menus holding it: AudioClip1 starts out visible by
// this answer although its parent Audio1 is hidden. IsEnabled works the same way.
bool TMainMenus::IsVisible(std::string_view name) const {
  const TMenuItemDesc* item = ItemAt(Find(name));
  return item && !item->Hidden;
}

bool TMainMenus::IsChecked(std::string_view name) const {
  const TMenuItemDesc* item = ItemAt(Find(name));
  return item && item->CheckKind != kMenuCheckNone;
}

bool TMainMenus::IsDefault(std::string_view name) const {
  const TMenuItemRef ref = Find(name);
  // The test of the ref comes first because an empty one has no menu to ask.
  return ref && ref.Menu->MarkedIndex == ref.Index;
}

bool TMainMenus::IsSeparator(std::string_view name) const {
  const TMenuItemDesc* item = ItemAt(Find(name));
  return item && item->Caption == u"-";
}

uint16_t TMainMenus::Shortcut(std::string_view name) const {
  const TMenuItemDesc* item = ItemAt(Find(name));
  return item ? item->Shortcut : 0;
}

// 0 stands both for an unknown name and for an item without a tag. Tags are not unique:
// AddAudioFile1 and Addaudiocomment1 both have 1.
int32_t TMainMenus::Tag(std::string_view name) const {
  const auto found = mTags.find(name);
  return found == mTags.end() ? 0 : found->second;
}

// The pointer leads into mActions, which Actions hands out for changing; adding or removing
// entries there can leave it dangling, so look the action up again afterwards.
TActionDesc* TMainMenus::FindAction(std::string_view name) {
  for (TActionDesc& action : mActions)
    if (action.Name == name) return &action;
  return nullptr;
}

std::string LanguageOfItem(std::string_view item) {
  for (const TLanguageItem& entry : kLanguages)
    if (entry.Item == item) return std::string(entry.Language);
  return {};
}

}  // namespace slm
