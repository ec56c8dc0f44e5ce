// The variants of a custom transition as a table of icon buttons, at most 5 x 5, with its preset
// pop-up, its size edits and the pop-up of each cell. The cells are kept in a fixed grid of five
// columns (cell = column + 5 x row) whatever the table's size, so that cells hidden by a smaller
// table keep their digit, icon and name until it grows again. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/styles/effecteditor/EffectTypeHelper.h"

namespace slm {

class TBtnIconComboHelper;
class TFrameButton;
class TFrameButtonTable;
class TFrameControl;
class TFrameEdit;
class TPresetHelper;
class TSLMNewEffectDlg;

class TEffectButtonTypeHelper : public TEffectTypeHelper {
 public:
  static constexpr int32_t kGridSide = 5;
  static constexpr int32_t kCellCount = kGridSide * kGridSide;
  static constexpr int32_t kNoIcon = 16;
  static constexpr int32_t kAllIcon = 17;

  explicit TEffectButtonTypeHelper(TSLMNewEffectDlg* dialog);
  // Frees the cell pop-up.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // A button-table text: "col" and "row" (1 when missing or no number, at most 5), then for each
  // cell inside the table, row by row, the next "used" digit (0 when missing or not 0, 1 or 2) and
  // the next "icons" entry (16 when missing, empty, no number or outside 0 to 17). Cells outside
  // the table get digit 0 and icon 16. With assign every cell outside loses its name and each cell
  // inside with digit 1 takes the next of the names (none when they ran out); without assign the
  // names stay where they are.
  void Load(const std::u16string& text, const std::vector<std::u16string>& names, bool assign) override;
  void CreateRows() override;
  // "type:buttons;col:C;row:R;used:<digits>;icons:<entries>" of the cells inside the table.
  std::u16string GetText() override;
  // The names of the cells inside the table with digit 1, row by row; a cell without one gets a new
  // GUID text first. Exactly the variant buttons GetText describes.
  std::vector<std::u16string> GetVariants() override;

  // The cell's name, a new GUID text being given to it when it has none; empty outside 0 to 24.
  std::u16string CellVariantName(int32_t cell);
  // The edits and the table show the current state (the table sized to the columns and rows).
  void Refresh();
  // The cell pop-up's answer for the cell: 16 no button, 17 the "all" button, 0 to 15 a variant
  // button with that icon, -2 edit, -3 copy, -4 paste the cell's variant, -1 nothing.
  void ApplyCellChoice(int32_t cell, int32_t code);
  // A preset's text (empty: nothing) replaces the layout; the cells keep their names.
  void ApplyPreset(const std::u16string& text);

  TSLMNewEffectDlg* Dialog;
  int32_t Columns = 1;
  int32_t Rows = 1;
  std::array<char16_t, kCellCount> Digits{};
  std::array<int32_t, kCellCount> Icons{};
  std::array<std::u16string, kCellCount> Names;
  int32_t Updating = 0;
  TFrameEdit* ColumnEdit = nullptr;
  TFrameEdit* RowEdit = nullptr;
  TFrameButtonTable* Table = nullptr;
  TFrameButton* PresetButton = nullptr;
  TFrameControl* AddPresetLink = nullptr;
  TPresetHelper* Presets = nullptr;         // owned by the preset button's tag list
  TBtnIconComboHelper* CellPopup = nullptr;  // owned, made on first use
  // The cell the pop-up was opened for; -1 when none.
  int32_t PopupCell = -1;

 protected:
  ~TEffectButtonTypeHelper() override = default;

 private:
  bool InsideTable(int32_t cell) const;
  void ForgetControl(TObject* control);
  void OpenCellPopup(int32_t cell);
  void ColumnsOrRowsEdited(TFrameEdit* edit);
};

}  // namespace slm
