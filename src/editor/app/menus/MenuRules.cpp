/*
 * Works out the state of menu items from a TMenuState record and writes it to TMainMenus by item
 * name. ApplyMenuRules finds the opening menu in kRules and calls its function, which keeps
 * nothing between calls. A few rules also read the menus themselves, such as the number of recent
 * projects or the state of Paste2. Some items, Copy2 for one, are set by the rules of more than
 * one menu, so the menu opened last decides their state.
 */
#include "editor/app/menus/MenuRules.h"

#include "editor/app/menus/MainMenus.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

namespace {

// Indexed by TMenuState::SortMode, so size comes before date here although the command table lists
// the date items first. Reordering this array would check the wrong item.
constexpr const char* kSortStems[] = {"Name", "Extension", "Size", "Date"};

// The count is tested too, because an empty selection has no blanks either and would otherwise
// pass.
bool SelectionWithoutBlanks(const TMenuState& s) { return s.SelectedCount > 0 && !s.SelectionHasBlanks; }

// The index is checked against both ends: -1 means no current slide, and with 3 slides an index of
// 3 is already out of range.
bool CurrentFileValid(const TMenuState& s) {
  return s.CurrentIndex >= 0 && s.CurrentIndex < s.SlideCount && s.CurrentFileExists;
}

// Sets all four items, so the one checked before is cleared. With SortMode 2 and digit '1', Size1
// is checked and Name1, Extension1 and Date1 are not.
void CheckSortItems(TMainMenus& menus, const TMenuState& s, char digit) {
  for (int32_t mode = 0; mode < 4; ++mode) menus.SetChecked(SortItemName(mode, digit), mode == s.SortMode);
}

// Depends only on the entries already in the submenu, so they have to be filled in before this
// rule runs.
void FileMenu(TMainMenus& menus, const TMenuState&) {
  const TMenuDesc* recent = menus.Menu("Reopen1");
  menus.SetEnabled("Reopen1", recent && recent->Count() > 0);
}

void PublishMenu(TMainMenus& menus, const TMenuState& s) {
  TMenuDesc* menu = menus.Menu("Create1");
  // Written straight to each entry of the submenu, so entries need no name of their own to be
  // switched.
  for (int32_t i = 0; menu && i < menu->Count(); ++i) menu->Item(i).Disabled = !s.PublishEnabled;
  menus.SetVisible("N34", true);
}

void ProjectMenu(TMainMenus& menus, const TMenuState& s) {
  const bool slidesSelected = s.SlideCount > 0 && s.SelectedCount > 0;
  menus.SetEnabled("Customizecurrentslide1", slidesSelected);
  // The current state is read first so that SetEnabled is called only on a real change.
  if (menus.IsEnabled("Undo1") != s.CanUndo) menus.SetEnabled("Undo1", s.CanUndo);
  if (menus.IsEnabled("Redo1") != s.CanRedo) menus.SetEnabled("Redo1", s.CanRedo);
  menus.SetEnabled("Copy2", slidesSelected);
}

void SlideMenu(TMainMenus& menus, const TMenuState& s) {
  const bool selected = s.SelectedCount > 0;
  const bool slidesSelected = s.SlideCount > 0 && selected;
  // A selection is enough here, while ProjectMenu also asks for a slide count above zero for the
  // same item.
  menus.SetEnabled("Copy2", selected);
  menus.SetVisible("Randomorder1", !s.TimelineView);
  menus.SetEnabled("ChangeImageFile2", s.SelectedCount == 1);
  menus.SetEnabled("Rotatecounterclockwiselossless3", SelectionWithoutBlanks(s));
  menus.SetEnabled("Rotatecounterclockwiselossless4", SelectionWithoutBlanks(s));
  for (const char* name : {"Customizecurrentslide1", "MenuSlideStyle", "Objects1"}) menus.SetEnabled(name, slidesSelected);
  menus.SetEnabled("Unlinkaudioclips2", selected);
  // The command acts on whichever panel has the focus. In the file panel the focused entry must be
  // an existing media file and not a folder; otherwise exactly one slide with a main file on disk
  // must be selected.
  if (s.FilePanelFocused)
    menus.SetEnabled("EditPicture1", s.FileFocusedExists && !s.FileFocusedIsFolder && s.FileFocusedIsMedia);
  else
    menus.SetEnabled("EditPicture1", s.SelectedCount == 1 && SelectionWithoutBlanks(s) && CurrentFileValid(s));
  menus.SetEnabled("Fitallslidestomusic1", s.SlideCount > 0);
  // Visibility and enabling are separate: this item shows only in the timeline view, and the last
  // line of this function still disables it when nothing is selected.
  menus.SetVisible("CutTransition1", s.TimelineView);
  menus.SetVisible("MenuStyleCreate", s.SlideCount > 0);
  menus.SetVisible("EditSlideStyle1", false);
  // Kept so by the slide list's change handling as well.
  menus.SetEnabled("Clearimagelist1", s.SlideCount > 0);
  menus.SetEnabled("Removefromlist1", selected);
  menus.SetEnabled("CutTransition1", selected);
}

void FileSubMenu(TMainMenus& menus, const TMenuState& s) {
  menus.SetEnabled("Rotatecounterclockwiselossless1", !s.FileSelectionHasVideo);
  menus.SetEnabled("Rotatecounterclockwiselossless2", !s.FileSelectionHasVideo);
}

void SettingsMenu(TMainMenus& menus, const TMenuState& s) {
  if (const TMenuDesc* languages = menus.Menu("Language1")) {
    for (int32_t i = 0; i < languages->Count(); ++i) {
      const std::string& item = languages->Items[static_cast<size_t>(i)].Key;
      // An entry without a key has no name by which it could be checked.
      if (item.empty()) continue;
      // The empty test matters when s.Language is empty as well: without it, every item that
      // stands for no language would compare equal and be checked.
      const std::string language = LanguageOfItem(item);
      menus.SetChecked(item, !language.empty() && language == s.Language);
    }
  }
  CheckSortItems(menus, s, '1');
  menus.SetChecked("Enablebacksorting1", !s.SortAscending);
  menus.SetChecked("TimelineView", s.TimelineView);
  menus.SetChecked("SlideList1", !s.TimelineView);
  menus.SetChecked("TableViewOfFilelist", s.FileTableView);
  menus.SetChecked("Showtree1", s.ShowTree);
  menus.SetChecked("FullscreenviewofSlidelist1", s.FullSlideList);
  menus.SetCaption("FullscreenviewofSlidelist1", s.FullSlideListCaption);
  menus.SetEnabled("TableViewOfSlidelist", !s.TimelineView);
}

void FilePopup(TMainMenus& menus, const TMenuState& s) {
  const bool one = s.FileSelectedCount == 1;
  menus.SetEnabled("Openpicture1", one);
  menus.SetEnabled("Rename1", one);
  // Folders count as selected, so this rules out videos and sounds but not folders.
  const bool rotatable = s.FileSelectedCount > 0 && !s.FileSelectionHasVideo && !s.FileSelectionHasSound;
  menus.SetEnabled("Rotate1", rotatable);
  menus.SetEnabled("Rotateclockwiselossless1", rotatable);
  menus.SetEnabled("Properties1", one && s.FileFocusedExists && !s.FileFocusedIsFolder);
  menus.SetVisible("ConvertVideoClip1", s.FileSelectionHasVideo);
  CheckSortItems(menus, s, '3');
  menus.SetChecked("ReverseOrder2", !s.SortAscending);
}

void SlidePopup(TMainMenus& menus, const TMenuState& s) {
  // Marks as default the item that a double click runs. A setting other than "0", "1" or "2"
  // leaves none of the three marked.
  menus.SetDefault("Customizeslide1", s.DoubleClickAction == u"0");
  menus.SetDefault("PopupSlideStyle", s.DoubleClickAction == u"1");
  menus.SetDefault("Objects2", s.DoubleClickAction == u"2");
  menus.SetShortcut("Removepicture1", MenuShortcutWord(0x2E, 0));        // Del
  menus.SetShortcut("DeletePoint1", MenuShortcutWord(0x2E, 0x02));       // Shift+Del
  menus.SetVisible("ConvertVideoClip2", s.SelectionHasVideo);
  const bool selected = s.SelectedCount > 0;
  for (const char* name : {"Removepicture1", "DeletePoint1", "Customizeslide1", "PopupSlideStyle", "Objects2", "Copy1",
                           "Unlinkaudioclips1"})
    menus.SetEnabled(name, selected);
  menus.SetEnabled("AddPoint1", s.SlideCount > 0);
  menus.SetEnabled("Clearall1", s.SlideCount > 0);
  // Several slides may be selected here, unlike for the items below; the file test looks at the
  // current slide only.
  menus.SetEnabled("Open2", SelectionWithoutBlanks(s) && CurrentFileValid(s));
  const bool oneWithFile = s.SelectedCount == 1 && CurrentFileValid(s);
  menus.SetEnabled("RenameFile1", oneWithFile);
  menus.SetEnabled("Properties2", oneWithFile);
  menus.SetEnabled("ChangeImageFile1", s.SelectedCount == 1);
  menus.SetEnabled("Addaudiocomment1", s.SelectedCount == 1);
  menus.SetEnabled("Rotateclockwiselossless2", SelectionWithoutBlanks(s));
  menus.SetEnabled("Rotateclockwiselossless3", SelectionWithoutBlanks(s));
  menus.SetEnabled("Randomize1", s.SlideCount >= 2);
  menus.SetVisible("Randomize1", !s.TimelineView);
  menus.SetVisible("AddPoint1", s.TimelineView);
  menus.SetVisible("DeletePoint1", s.TimelineView);
  // TMenuState says nothing about the clipboard, so the item copies whatever state Paste2 has at
  // this moment.
  menus.SetEnabled("Paste1", menus.IsEnabled("Paste2"));
  menus.SetChecked("LockSlidePositions", s.SlideTrackLocked);
}

void SortPopup(TMainMenus& menus, const TMenuState& s) {
  CheckSortItems(menus, s, '2');
  menus.SetChecked("ReverseOrder1", !s.SortAscending);
}

void ToolsPopup(TMainMenus& menus, const TMenuState& s) {
  menus.SetEnabled("ArrangeSelectedPoints1", s.SelectedCount > 1);
  menus.SetEnabled("Fitallslidestosoundtrack1", s.SlideCount > 0);
  menus.SetEnabled("LastSlideAsEndOfAudio", s.SlideCount > 0);
  menus.SetEnabled("CutAllPoints1", s.SlideCount >= 2);
  menus.SetEnabled("ShiftPoints1", s.SlideCount >= 2);
  menus.SetVisible("ExportsoundtracktoMPfile1", true);
}

// Ties a menu name to the function that sets its items. A new menu gets rules by adding a row to
// kRules.
struct TRule {
  std::string_view Menu;
  void (*Apply)(TMainMenus&, const TMenuState&);
};

constexpr TRule kRules[] = {
    {"File1", FileMenu},         {"Create1", PublishMenu},      {"Edit1", ProjectMenu},
    {"Slide1", SlideMenu},       {"Operationswithfilepanel1", FileSubMenu},
    {"Options1", SettingsMenu},  {"PopupMenu1", FilePopup},     {"PopupMenu2", SlidePopup},
    {"PopupMenu3", SortPopup},   {"PopupMenuTools", ToolsPopup},
};

}  // namespace

// SortItemName(2, '3') gives "Size3". A mode outside 0 to 3 gives an empty name instead of reading
// past the stems.
std::string SortItemName(int32_t mode, char digit) {
  if (mode < 0 || mode > 3) return {};
  return std::string(kSortStems[mode]) + digit;
}

void ApplyMenuRules(TMainMenus& menus, std::string_view menu, const TMenuState& state) {
  // The scan doesn't stop at a match, so two rows with the same menu name would both run, in table
  // order.
  for (const TRule& rule : kRules)
    if (rule.Menu == menu) rule.Apply(menus, state);
}

}  // namespace slm
