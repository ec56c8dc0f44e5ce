// The font combo: turns a button captioned with a font name into a drop-down list of the installed
// fonts, each row with its name and a "Sample" in that font, the user's recent choices
// (favourites) on top, type-ahead search and opening from the keyboard. Main thread only; the
// fonts are enumerated on the font-list worker and opening waits for it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/text/kvStrings.h"
#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {

class TFontThread;
class TFrameButton;
class TOptionsStore;
class TTextElement;

// The program-settings path of the favourites.
inline constexpr char16_t kFavouriteFontsOption[] = u":Options:FavFonts";
inline constexpr char16_t kFontSampleText[] = u"Sample";

// Favourite font names, most recent first; only the first MaxCount are shown and saved.
class TFontFavourites : public TStringList {
 public:
  TFontFavourites() = default;
  // Moves the name to the front (added there when new); the list itself is not trimmed.
  void Promote(const std::u16string& name);

  int32_t MaxCount = 5;

 protected:
  ~TFontFavourites() override = default;
};

// The program's one list (maximum 5), made on first use.
TFontFavourites* FontFavourites();
// At most MaxCount names (the first ones) joined by "," without quoting.
std::u16string FavouritesToText(TFontFavourites* favourites);
// Clears the list and adds every non-empty comma-separated field in order.
void FavouritesFromText(TFontFavourites* favourites, const std::u16string& text);
// Through kFavouriteFontsOption; loading sets the maximum to 5 first.
void LoadFavouriteFonts(TOptionsStore* settings, TFontFavourites* favourites);
void SaveFavouriteFonts(TOptionsStore* settings, TFontFavourites* favourites);

// One row of the list: the name in the default font and the sample in the named font, fitted to
// the row height. Rows outside the open list's visible area paint only their background.
class TFontListItem : public TFrameListItem {
 public:
  TFontListItem(TFrameList* list, int32_t index);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // Drops the cached preview font and texts; rows are at least trunc(250 x scale) wide and
  // exactly the height tall.
  void SetFont(const std::u16string& name, int32_t rowHeight);
  // The default font with this face at a size whose height fits the row (cached).
  const TFontParams& GetPreviewFont();

  std::u16string FontName;
  int32_t RowHeight = 0;
  bool BottomLine = false;
  std::function<bool(TFontListItem* item)> IsVisibleTest;

 protected:
  ~TFontListItem() override = default;

 private:
  void ReleaseTexts();
  TFontParams mPreview;
  bool mPreviewValid = false;
  TTextElement* mNameText = nullptr;
  TTextElement* mSampleText = nullptr;
  TRgbColor mTextColour;
};

class TFontComboHelper;

// Type-ahead while the list is open: characters within 500 ms of each other extend the search,
// a later one starts it anew one row on.
class TFontSearchHelper : public TEventHandler {
 public:
  explicit TFontSearchHelper(TFontComboHelper* combo) : Combo(combo) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Follows the control's destruction (after leaving a previous one).
  void Attach(TFrameControl* control);
  virtual void Detach();
  // One typed character (codes up to U+001F only restart or move the search); true when handled.
  bool KeyTyped(char16_t c);

  TFontComboHelper* Combo;
  TFrameControl* Control = nullptr;
  uint32_t LastKeyTime = 0;
  bool HadKey = false;
  std::u16string Typed;

 protected:
  ~TFontSearchHelper() override = default;
};

class TFontComboHelper : public TComboHelper {
 public:
  explicit TFontComboHelper(TFrameControl* owner);
  void Dispose() override;
  // Letter, digit and space presses on the open list's cover search as their characters do.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void UnhandledKey(TFrameControl* control, TKeyboardData* key) override;
  void CharTyped(TFrameControl* control, TKeyboardData* key) override;
  void OpenPopup(TComboData* binding) override;
  void ItemChosen(bool cancelled, const std::u16string& text) override;

  // While set, focusing a row of the open list applies its text at once.
  void SetLivePreview(bool flag) { Tracking = flag; }
  // A font row or, for an empty text, the hidden divider under the favourites.
  TFrameListItem* CreateFontItem(TFrameList* list, int32_t index, const std::u16string& text);
  // The row lies at least partly inside the open list's visible area.
  bool RowVisible(TFontListItem* item);
  // Focuses the row; with preview its text is applied at once.
  void FocusListRow(int32_t index, bool preview);

  TFontThread* Fonts = nullptr;
  int32_t RowHeight = 22;
  TFontFavourites* Favourites = nullptr;
  TFontSearchHelper* Search = nullptr;
  bool ScalableOnly = false;
  bool IncludeFixedPitch = true;
  int32_t FavouritesOffset = 0;

 protected:
  ~TFontComboHelper() override = default;
};

// A font combo on the button (bound to its caption), with a drop-down arrow when asked.
TFontComboHelper* AttachFontCombo(TFrameButton* button, bool withArrow);

}  // namespace slm
