// The Slide Styles dialog: it takes the pictures and texts of the selected slides, shows the style
// categories and styles of every storage (the list logic is TFrameStyleHelper), previews the chosen
// style built with those pictures, lets the user set its speed and options, and on OK hands the
// main window a project document with the styled slides (CreateStyledProject). It also imports and
// exports style packages (".slmstyle") and renames, re-categorises and deletes the user's styles.
//
// One dialog per editor run (GetStyleDialog), kept until the program ends. The style and category
// menus open after the event that asked for them, through the dialog's post box (its events 1025,
// 1026 and 1028). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/controls/colours/kvFrameColorHelper.h"
#include "editor/controls/forms/SimpleDialog.h"
#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"

namespace slm {

class TAppPostBox;
class TKeyboardData;
class TFrameButton;
class TFramePanel;
class TFrameStyleHelper;
class TIniFile;
class TIniList;
class TIniSection;
class TMenuDesc;
class TSLMStyleStorage;
struct TStyleInfo;

// The highest style format version the storages take.
constexpr int32_t kSupportedStyleVersion = 33;
// Modal results besides mrOk and mrCancel: the user asked to create a style.
constexpr int32_t mrStyleCreate = 129;
// The dialog's own events: a style's context menu, the style menu button, a category's menu.
constexpr int32_t kStyleMenuAtCursorEvent = 1025;
constexpr int32_t kStyleMenuAtButtonEvent = 1026;
constexpr int32_t kCategoryMenuAtCursorEvent = 1028;
// A click on the style menu button this soon after its menu closed opens nothing.
constexpr uint32_t kStyleMenuReopenMs = 500;

extern const char16_t kStylePackageExtension[];  // ".slmstyle"

// --- language texts ------------------------------------------------------------------------------

// Installs the style lists' lookups: a text comes from the first language section that has its
// key, else the default; general texts "SlideStyles", "StyleCategory", "StyleName", "StyleValue",
// "Common"; style names "StyleName", "ThemeName"; style options "StyleOptions".
void InstallStyleTextLookups();
// The same from "Messages" (file dialog texts).
std::u16string StyleMessagesText(const std::u16string& key, const std::u16string& def);
// The filter of the package dialogs: the messages text "SaveDialogSlideStyles", " (*.slmstyle)|*.slmstyle".
std::u16string StylePackageFilter();

// --- the styled project ----------------------------------------------------------------------------

// A slide's "StyleOptions": a document of the one section, as one escaped INI value.
TByteString StyleOptionsValue(TIniSection* settings);
// Reads such a value: the settings take its first section's name and keys (an empty name when it
// has none). False, the settings untouched, when the value is no escaped document.
bool ReadStyleOptionsValue(const TByteString& value, TIniSection* settings);
// The result project (the caller's reference) from a copy of the preview document: every slide
// section "Slide1", "Slide2" ... up to the first missing one gets the style options and, with
// keepDurations, "KFSD" = 1. The last slide ends earlier by the following transition (keep) or by
// the preview's "aftereffecttime", never before its own transition ends; its key points keep their
// moments when its keyframes do not follow the slide's time, and "aftereffecttime" goes.
// Transitions the slides name that the document lacks come from the effect library, then the
// user's effects. Nil for a nil preview.
TIniFile* BuildStyledProject(TIniFile* preview, const TByteString& styleOptions, bool keep, int32_t followingTransition,
                             bool keepDurations);
// The transitions the document's slides name that it does not hold, copied from the effect
// library and then the user's effects; how many were copied.
int32_t AddMissingStyleEffects(TIniFile* document);

// --- renaming and re-categorising (the user's storage) ---------------------------------------------

// The category of a text entered for one: the key, as text again, of the language section
// "StyleCategory" item whose value is the text; else the text itself.
std::u16string CategoryOfEnteredText(const std::u16string& text);
// Every style of the category takes the new one; nothing for an empty or exactly equal text.
bool RenameStyleCategory(TSLMStyleStorage* storage, const std::u16string& category, const std::u16string& entered);
// The style and its aspect variants move to the category; a category equal to the style's own but
// for letter case renames that category for all its styles.
bool MoveStyleToCategory(TSLMStyleStorage* storage, const TStyleInfo& style, const std::u16string& entered);
// Every style of that name and category takes the new name; nothing for an empty or exactly equal
// text, so another letter case is a change.
bool RenameStyleTo(TSLMStyleStorage* storage, const TStyleInfo& style, const std::u16string& entered);

// --- the dialog ------------------------------------------------------------------------------------

// The bottom bar: OK and Cancel of the modal helper, and the style menu button at the left.
class TSLMStyleToolHelper : public TModalFormHelper {
 public:
  explicit TSLMStyleToolHelper(TFrameControl* host);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // OK "BtnOK_nohotkey", Cancel "BtnClose", the menu button "BtnStyleMenu" through OnTranslate.
  void Localise() override;
  // The modal buttons from the right; the menu button 100 wide at the left margin of 10.
  void Layout() override;
  // The style menu closed: the button comes up and the reopening pause starts.
  void MenuClosed();
  // A click on the menu button opens the menu: no modifier key held, the button not down already,
  // and the pause over.
  bool MayOpenMenu();

  TFrameButton* StyleButton = nullptr;
  // The button's top-left corner on the screen (the menu's bottom edge goes there).
  std::function<void(TSLMStyleToolHelper* helper, const TPoint& screen)> OnStyleMenu;
  // The modifier keys held now (Shift, Ctrl, Alt, Windows): the live key state when empty.
  std::function<bool()> ModifierHeld;
  // The clock of the pause (ms): GetTickMs when empty.
  std::function<uint32_t()> Clock;
  bool MenuShown = false;

 protected:
  ~TSLMStyleToolHelper() override = default;

 private:
  uint32_t Now() const;
  uint32_t mClosedAt = 0;
  bool mEverClosed = false;
};

class TslmStyleDlg : public TClassicDialog {
 public:
  // FormCreate: the lookups, the panels, the tool bar, the list logic, the storages' answers,
  // placement and splitters, the post box.
  TslmStyleDlg();
  // FormDestroy: the settings, then the parts.
  void Dispose() override;
  void FireFormEvent(uint8_t kind) override;
  void Resized() override;
  void AdjustBounds(TRect& rect) override;
  // The window's close answers Cancel, through the same steps as the Cancel button.
  void CloseQuery(uint8_t& answer) override;
  // A window larger than the work area of its monitor is cut to it and moved onto it.
  void FitToScreen();
  // The splitters where the settings left them ("PreviewWidth", "PreviewHeight" of "StyleSelect";
  // the current places by default), once the window has its place.
  void RestoreSplitters();
  // The splitters' places into the settings.
  void StoreSplitters();

  // The operations of the main window, in its order.
  void ClearPictures();
  // The slide's picture objects (ordered by their ImageIndex), its text comment, and the style
  // settings its StyleOptions hold while no picture came before.
  void AddSlidePictures(TIniList* rootObjects, const TByteString& styleOptions);
  void SetFollowingTransition(int32_t ms);
  void SetShowSize(int32_t width, int32_t height);
  void SetShowSizeKnown(bool known);
  void Refresh();
  // Runs modally over the owner (nil: over the task's windows); the modal result.
  int32_t Execute(TKvForm* owner);
  // The result project (the caller's), nil without a preview; back through ReleaseStyledProject.
  TIniFile* CreateStyledProject(bool keep);
  void ReleaseStyledProject(TIniFile* document);
  // Pictures with a file name; the pictures the selected style places.
  int32_t PictureCount();
  int32_t UsedImageCount();
  // The styled slides take the selected ones' places (else they go in front of them): the style
  // places pictures, or none was given.
  bool ReplacesSlides();

  // The bar's result: hides the dialog, runs a due rebuild at once, takes the last build, sets the
  // modal result.
  void CloseWith(int32_t result);
  // OK when it is enabled (the preview is usable): Enter and a double click on a style.
  void ClickOk();
  // Delete on the style list; Enter and Esc go to the bar's buttons.
  void HandleKey(TKeyboardData* key);
  // The menus (posted events come here).
  void ShowStyleMenu(const TPoint& screen, bool fromButton);
  void ShowCategoryMenu(const TPoint& screen);
  void RunStyleMenuItem(int32_t item);
  void RunCategoryMenuItem(int32_t item);
  void ImportStyle();
  // The export callback: the package's path, empty when cancelled.
  std::u16string ExportFileName(const std::u16string& suggested);
  // The rename and move operations of the menus.
  void RenameCategory();
  void MoveStyleCategory();
  void RenameStyle();
  // The storage's questions.
  int32_t ImportConflict(int32_t code, const std::u16string& name, int32_t total, int32_t position);
  bool ConfirmReplace(const std::u16string& name);

  TFrameStyleHelper* Helper() const { return mHelper; }
  TSLMStyleToolHelper* Tools() const { return mTools; }
  TIniSection* SavedSettings();
  const std::u16string& PackageFolder() const { return mPackageFolder; }
  TMenuDesc* StyleMenu() const { return mStyleMenu; }
  TMenuDesc* CategoryMenu() const { return mCategoryMenu; }
  int32_t FollowingTransition() const { return mFollowingTransition; }

  // Set by the main window: every built slide keeps its full duration (KFSD); the style menu offers
  // creating a style.
  bool KeepDurations = false;
  bool StyleEditing = false;

  // Seams of the questions and dialogs (tests); each empty: the real one.
  // (text, caption, kind, buttons) -> the index of the button pressed (the last for closing).
  std::function<int32_t(const std::u16string& text, const std::u16string& caption, int32_t kind,
                        const std::vector<std::u16string>& buttons)>
      MessageBoxHook;
  // (caption, ok caption, prompt, in/out text) -> true on OK.
  std::function<bool(const std::u16string& caption, const std::u16string& okCaption, const std::u16string& prompt,
                     std::u16string& text)>
      InputHook;
  // (start folder, out file) -> true when chosen.
  std::function<bool(const std::u16string& folder, std::u16string& file)> OpenPackageHook;
  std::function<bool(std::u16string& file)> SavePackageHook;

 protected:
  ~TslmStyleDlg() override = default;

 private:
  int32_t Ask(const std::u16string& text, const std::u16string& caption, int32_t kind,
              const std::vector<std::u16string>& buttons);
  bool AskText(const std::u16string& caption, const std::u16string& okCaption, const std::u16string& prompt,
               std::u16string& text);
  void Layout();
  void Posted(int32_t id);
  void Post(int32_t id);
  // The selected style of the user's storage, found there by identifier.
  bool SelectedUserStyle(TStyleInfo& info);
  // The user's storage holds the selected style and may change it.
  bool SelectedStyleEditable();
  bool SelectedStorageWritable();
  void ReselectUserStyle(const std::u16string& guid);
  void SetPackageFolder(const std::u16string& file);
  // The category's shown text.
  std::u16string CategoryText(const std::u16string& category);

  TFramePanel* mToolPanel = nullptr;
  TFramePanel* mHelperPanel = nullptr;
  TSLMStyleToolHelper* mTools = nullptr;
  TFrameStyleHelper* mHelper = nullptr;
  TAppPostBox* mPostBox = nullptr;
  TRef<TIniSection> mSavedSettings;
  TMenuDesc* mStyleMenu = nullptr;
  TMenuDesc* mCategoryMenu = nullptr;
  TEventHandler* mMenuChoices = nullptr;
  TEventHandler* mKeys = nullptr;
  std::u16string mPackageFolder;
  int32_t mFollowingTransition = 0;
  TPoint mMenuPoint;
  bool mMenuFromButton = false;
  bool mRefreshed = false;
  bool mClosing = false;
};

// The one dialog, made on the first call: with the old user index "userstyles.ini" as a further,
// writable storage and the "stylepack.ini" of every style-pack folder as a read-only one. Nil
// without a host for its window.
TslmStyleDlg* GetStyleDialog();
// Frees the dialog (the end of the program, and tests).
void FreeStyleDialog();

}  // namespace slm
