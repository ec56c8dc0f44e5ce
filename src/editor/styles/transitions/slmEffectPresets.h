// How a custom transition offers its variants: the two layout texts (a table of icon buttons, or a
// list of named entries), the built-in button-table presets, and the small controls the transition
// editor edits a table with: the preset pop-up (TPresetHelper with TFramePresetControl items), the
// pop-up of one table cell (TBtnIconComboHelper), the hover helper of a table
// (TButtonTableMouseHelper), a two-state icon (TFrameIconDrawer) and the renamable list entry
// (TEffectListItem).
//
// A button-table text is ";"-separated "key:value" fields in any order: "type" "buttons", "col"
// and "row" (1 when missing or no number), "used" (one digit per cell, row by row: 0 no button,
// 1 a variant button, 2 the "all" button) and "icons" (one "-"-separated entry per cell: the
// index of the cell's icon in the direction strip, empty for none). A list text is "type:list;"
// and "items:" with the "|"-separated captions. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {

class TFrameButton;
class TFrameButtonTable;
class TFrameEdit;
class TFramePanel;
class TImage;
class TVirtualListView;

// --- layout texts ----------------------------------------------------------------------------------

// Cell kinds of the "used" digits.
constexpr uint8_t kCellNoButton = 0;
constexpr uint8_t kCellVariant = 1;
constexpr uint8_t kCellAll = 2;
// Icon indexes of the direction strip: 0..15 selectable (0..7 the single arrows in reading order),
// 16 no icon (written as an empty entry), 17 the mark of the "all" button.
constexpr int32_t kSelectableIcons = 16;
constexpr int32_t kTableNoIcon = 16;
constexpr int32_t kTableAllIcon = 17;
constexpr int32_t kStripColumns = 8;
constexpr int32_t kStripRows = 3;
// The largest column or row count a text is read with: far beyond the editor's 5, and no text
// from a transition file can ask for a grid that would not fit in memory.
constexpr int32_t kMaxTableSide = 64;

// The built-in presets, in the pop-up's order; the second is the layout a new table starts with.
constexpr int32_t kButtonTablePresetCount = 5;
extern const char16_t* const kButtonTablePresets[kButtonTablePresetCount];

// The value of the first field with the key (compared without regard to case), the text between
// the field's first ":" and the end of the field; empty when there is none.
std::u16string ReadLayoutField(const std::u16string& text, const std::u16string& key, char16_t separator = u';');
// "col" or "row": 1 when missing or no number; else the number, at most kMaxTableSide (a
// negative number reads as 0).
int32_t ReadTableSide(const std::u16string& text, const std::u16string& key);
// "type" is "buttons" (any case), "col" and "row" are numbers above 0 and "used" holds a "1".
bool IsButtonTableText(const std::u16string& text);

// The cells of a table text, row by row.
struct TButtonTableCells {
  int32_t Columns = 1;
  int32_t Rows = 1;
  // A digit per cell (a missing or unknown one reads as kCellNoButton).
  std::vector<uint8_t> Used;
  // An icon per cell; kTableNoIcon for an empty, missing or non-numeric entry.
  std::vector<int32_t> Icons;
};
TButtonTableCells ReadButtonTableCells(const std::u16string& text);
// "type:buttons;col:C;row:R;used:DIGITS;icons:LIST;": the list has every cell's icon followed by
// "-" (only "-" for no icon), the very last "-" removed.
std::u16string ButtonTableText(const TButtonTableCells& cells);

// The captions of a list text; with defaults an empty caption becomes DefaultVariantCaption.
std::vector<std::u16string> ReadListCaptions(const std::u16string& text, bool withDefaults);
std::u16string ListLayoutText(const std::vector<std::u16string>& captions);
// The language text "transitionlist_defname" of "Effects" ("transition?").
std::u16string DefaultVariantCaption();

// --- building a table --------------------------------------------------------------------------------

// Icon index of the strip (8 columns, 3 rows): column index mod 8, row index div 8; a new picture
// of one cell, or nil for an index outside the strip or no strip.
TImage* CutStripIcon(TImage* strip, int32_t columns, int32_t rows, int32_t index);
// Sizes the table to col x row and sets up every cell for the editor: enabled unless its digit is
// 0; digit 0 shows nothing and is named "16"; digit 1 shows its strip icon (none for an empty
// entry) and is named by that index ("16" for none); digit 2 shows icon 17 and is named "17". The
// strip is the caller's. True.
bool BuildButtonTable(TFrameButtonTable* table, int32_t columns, int32_t rows, const std::vector<int32_t>& icons,
                      const std::u16string& used, TImage* strip);
// The clipboard holds a transition variant ("effsection" text).
bool CanPasteEffectSection();
extern const char16_t kEffectSectionFormat[];

// --- controls ---------------------------------------------------------------------------------------

// Codes the preset items fire.
constexpr int32_t kPresetChosen = 13;
constexpr int32_t kPresetRemove = 116;

// Two pictures, normal and hot, and a state (0 normal, 1 hot, 2 pressed); as large as the larger
// picture. A left click fires code 13. Inside a preset item the item paints hot while it is.
class TFrameIconDrawer : public TFrameControl {
 public:
  // Takes over the caller's references to both pictures (either may be nil).
  TFrameIconDrawer(TDrawFrame* frame, TImage* normal, TImage* hot);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;

  void SetState(uint8_t state);
  uint8_t State() const { return mState; }

 protected:
  ~TFrameIconDrawer() override = default;

 private:
  TImage* mNormal = nullptr;
  TImage* mHot = nullptr;
  uint8_t mState = 0;
};

// One preset of the pop-up: the miniature of its table (the icons cut from the 100 % strip; a cell
// whose icon entry is empty is left out) two pixels inside a framed box that shows normal, hot or
// pressed, the table's size plus 4 pixels. A left click fires code 13; the remove mark of a preset
// the user added fires code 116. The preset's text is the control's name (UTF-8).
class TFramePresetControl : public TFrameControl {
 public:
  TFramePresetControl(TDrawFrame* frame, const std::u16string& text, bool removable);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  std::u16string Text() const;
  bool Removable() const { return mRemove != nullptr; }
  TFrameIconDrawer* RemoveMark() const { return mRemove; }
  // 0 normal, 1 hot, 2 pressed (also hot while the remove mark is).
  uint8_t State() const;
  // The pixel edge of a miniature cell.
  static constexpr int32_t kCellEdge = 20;

 protected:
  ~TFramePresetControl() override = default;

 private:
  void SetState(uint8_t state);
  TButtonTableCells mCells;
  TImage* mStrip = nullptr;
  TFrameIconDrawer* mRemove = nullptr;
  uint8_t mState = 0;
};

// The preset pop-up of a button: the built-in presets come with Bind; presets added later last as
// long as the helper (they are not saved). A click on the button empties ChosenText and opens the
// pop-up below it; a chosen preset's text goes to ChosenText, the pop-up closes and OnPresetChosen
// runs once.
class TPresetHelper : public TEventHandler {
 public:
  TPresetHelper() = default;
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // Follows the button's clicks and makes the pop-up with the built-in presets.
  void Bind(TFrameControl* button);
  // False (nothing added) without a button, for a text equal to a preset (ignoring case) or for a
  // text that is no valid button-table text. The position is limited to the count.
  bool AddPreset(int32_t position, const std::u16string& text, bool removable);
  // The first preset of that text (ignoring case), -1 when none.
  int32_t FindPreset(const std::u16string& text) const;
  int32_t GetCount() const;
  TFramePresetControl* GetPreset(int32_t index) const;
  void SetColor(TArgbColor colour);
  // Empties ChosenText and opens the pop-up below the button.
  void Popup();
  bool IsOpen() const;

  TFrameControl* PresetButton = nullptr;
  TPopupForm* Form = nullptr;
  TVirtualListView* List = nullptr;
  std::u16string ChosenText;
  TArgbColor Color = 0xFFFFFFFFu;
  std::function<void(TPresetHelper* helper)> OnPresetChosen;

 protected:
  ~TPresetHelper() override = default;

 private:
  void EnsurePopup();
  void LayoutPopup();
  void Choose(TFramePresetControl* item);
  void Remove(TFramePresetControl* item);
  void PopupClosed();
  bool mChosenPending = false;
};

// The cell pop-up's answers (ChosenCode): an icon 0..15 itself, the select-all button 17, the
// remove button 16, and these; closing without a choice leaves kCellClosed.
constexpr int32_t kCellClosed = -1;
constexpr int32_t kCellEdit = -2;
constexpr int32_t kCellCopy = -3;
constexpr int32_t kCellPaste = -4;

// The pop-up of one table cell: the selectable icons 0..15 in two rows of eight, then "Select
// All?" (with icon 17), "Remove Variant", "Edit?" (bold), "Copy?" and "Paste?". A choice closes
// it; OnClose runs when it closed, with or without one.
class TBtnIconComboHelper : public TPopupForm {
 public:
  explicit TBtnIconComboHelper(TFrameControl* owner);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Closed() override;

  // Shows the cell button's icon (its name: 16 presses the remove button, 17 select-all, else that
  // icon) as chosen, enables Paste only while the clipboard holds a variant, clears the answer and
  // opens below the cell.
  void Popup(TFrameButton* cellButton);
  // The icon table's background.
  void SetIconColor(TArgbColor colour);

  TFrameButtonTable* Icons() const { return mIcons; }
  TFrameButton* SelectAllButton() const { return mSelectAll; }
  TFrameButton* RemoveButton() const { return mRemove; }
  TFrameButton* EditButton() const { return mEdit; }
  TFrameButton* CopyButton() const { return mCopy; }
  TFrameButton* PasteButton() const { return mPaste; }

  // The cell as column + ";" + row.
  std::u16string CellPosition;
  int32_t ChosenCode = kCellClosed;

 protected:
  ~TBtnIconComboHelper() override = default;

 private:
  void Build();
  void Answer(int32_t code);
  TFramePanel* mIconBack = nullptr;
  TFrameButtonTable* mIcons = nullptr;
  TFrameButton* mSelectAll = nullptr;
  TFrameButton* mRemove = nullptr;
  TFrameButton* mEdit = nullptr;
  TFrameButton* mCopy = nullptr;
  TFrameButton* mPaste = nullptr;
  bool mAnswering = false;
};

// The hover helper of a button table: a button the mouse enters that is not pressed is enabled
// (so that an empty cell can be clicked to get an icon), and disabled again when the mouse leaves
// it when it was disabled and is not pressed.
class TButtonTableMouseHelper : public TEventHandler {
 public:
  explicit TButtonTableMouseHelper(TFrameButtonTable* table);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Follows the table's buttons (again after the grid changed).
  void Attach();

  TFrameButtonTable* Table = nullptr;
  TFrameButton* Hovered = nullptr;
  bool HoveredWasEnabled = true;

 protected:
  ~TButtonTableMouseHelper() override = default;

 private:
  void Leave();
  std::vector<TFrameButton*> mFollowed;
};

// The table's hover helper, made and kept in its tag list on first use; it follows the current
// buttons.
TButtonTableMouseHelper* AttachTableMouseHelper(TFrameButtonTable* table);

// A list entry of a transition variant: the name (UTF-8) is the variant's name, the caption its
// caption, after a spacer at the left. F2 on a selected entry, or Rename, opens an edit over the
// caption; Enter or leaving the edit takes a non-empty text (an empty one keeps the old caption),
// Escape keeps the old caption.
class TEffectListItem : public TFrameListItem {
 public:
  TEffectListItem(TFrameList* list, int32_t index, const std::u16string& name, const std::u16string& caption);
  void KeyEvent(TKeyboardData* key) override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  void Rename();
  bool Renaming() const { return mEdit != nullptr; }
  TFrameEdit* RenameEdit() const { return mEdit; }
  std::u16string VariantName() const;
  std::u16string CaptionText();
  std::function<void(TEffectListItem* item)> OnRenamed;

 protected:
  ~TEffectListItem() override = default;

 private:
  void EndRename(bool take);
  void PlaceEdit();
  TFrameEdit* mEdit = nullptr;
  bool mEnding = false;
};

}  // namespace slm
