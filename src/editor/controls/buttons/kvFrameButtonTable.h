// Two small composite controls of the option frames: TFrameButtonTable, a grid of equal push
// buttons each showing one cell of an icon strip (a cell-mask editor, or an icon chooser), with an
// optional master button that shows its caption and, in toggle mode, switches all others at once;
// and TFrameCheckList, a vertical stack of check boxes and radio buttons with one change event.
// Buttons and items are children of their control and go with it. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameButton;
class TFrameCheckBox;
class TFrameRadioButton;
class TImage;

// The strip used at a screen scale: 0 below 1.25, 1 below 1.5, 2 below 2.0, else 3; never beyond
// the last of count strips (0 for none).
int32_t StripLevelForScale(double scale, int32_t count);

class TFrameButtonTable : public TFrameControl {
 public:
  explicit TFrameButtonTable(TDrawFrame* frame);
  // Releases the strips.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // Nothing when unchanged; surplus buttons are freed, the others kept, missing ones made.
  void SetGrid(int32_t columns, int32_t rows);
  int32_t Columns() const { return mColumns; }
  int32_t Rows() const { return mRows; }
  // Nil outside the grid.
  TFrameButton* GetButton(int32_t index) const;
  TFrameButton* GetButtonAt(int32_t column, int32_t row) const;
  int32_t ButtonCount() const { return static_cast<int32_t>(mButtons.size()); }
  // -1 when the button is not one of the table's.
  int32_t IndexOfButton(TFrameButton* button) const;
  // (index mod columns, index div columns).
  TPoint CellOf(int32_t index) const;
  TFrameButton* GetMasterButton() const { return GetButton(mMaster); }
  int32_t MasterIndex() const { return mMaster; }

  // Design pixels between buttons.
  void SetGap(int32_t gap);
  int32_t Gap() const { return mGap; }
  // The cell in pixels (not scaled) and the inner margin in design pixels added to it.
  void SetButtonGeometry(const TPoint& cellSize, const TPoint& innerMargin);
  const TPoint& CellSize() const { return mCellSize; }
  const TPoint& InnerMargin() const { return mInnerMargin; }
  // The size every button gets at the current scale.
  TPoint ButtonSize();
  // A cell outside the grid means no master button. The master is enabled only in toggle mode and
  // shows no icon; the former master is enabled again.
  void SetMasterButton(int32_t column, int32_t row);
  void SetToggleMode(bool toggle);
  bool ToggleMode() const { return mToggle; }
  void SetAllDown(bool down);
  // Replaces the picture of the button's caption (a child named "FrameImage"); nil removes it. The
  // caption holds its own reference.
  void SetButtonImage(int32_t column, int32_t row, TImage* image);
  // Takes over the caller's references to the strips (one per scale level, the first for 100 %),
  // copies the cell map (the strip cell of each button, -1 none) and applies the strips.
  void SetImageStrip(const std::vector<TImage*>& strips, int32_t stripColumns, int32_t stripRows,
                     const std::vector<int32_t>& cellMap);
  // Cuts the strip of the current scale into cells and gives each button its cell; the cell size
  // becomes the cells' larger side and the margins 15 x 15. Nothing without strips.
  void ApplyStripImages();
  // The strip level the last ApplyStripImages used; -1 before.
  int32_t AppliedLevel() const { return mAppliedLevel; }
  void Relayout();

 protected:
  ~TFrameButtonTable() override = default;

 private:
  void CreateButtons();
  void ButtonClicked(TFrameButton* button);
  void ReleaseStrips();
  int32_t IndexAt(int32_t column, int32_t row) const;

  int32_t mColumns = 0;
  int32_t mRows = 0;
  std::vector<TFrameButton*> mButtons;
  int32_t mMaster = -1;
  int32_t mGap = 10;
  TPoint mCellSize{32, 32};
  TPoint mInnerMargin{0, 0};
  bool mToggle = true;
  std::vector<TImage*> mStrips;
  int32_t mStripColumns = 0;
  int32_t mStripRows = 0;
  std::vector<int32_t> mCellMap;
  int32_t mAppliedLevel = -1;
};

class TFrameCheckList : public TFrameControl {
 public:
  explicit TFrameCheckList(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // A new item at the end; the list relayouts and reports the item's changes as its own (code 1
  // with the list as parameter).
  TFrameCheckBox* AddCheckBox();
  TFrameRadioButton* AddRadioButton();
  int32_t Count() const { return static_cast<int32_t>(mItems.size()); }
  // Nil outside the list.
  TFrameControl* GetItem(int32_t index) const;
  // False outside the list.
  bool IsChecked(int32_t index) const;
  // Sets the item without reporting it; nothing outside the list.
  void SetChecked(int32_t index, bool checked);
  void Relayout();

 protected:
  ~TFrameCheckList() override = default;

 private:
  void Append(TFrameControl* item);
  int32_t Spacing();

  std::vector<TFrameControl*> mItems;
};

TFrameButtonTable* CreateFrameButtonTable(TDrawFrame* frame);
TFrameCheckList* CreateFrameCheckList(TDrawFrame* frame);

}  // namespace slm
