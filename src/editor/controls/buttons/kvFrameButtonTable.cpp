/*
 * Lays out a grid of equal buttons, with pictures cut from image strips and an optional master
 * button, and a column of check boxes or radio buttons. The grid is a flat list in row order, and
 * an entry is null once its button is destroyed. SetGrid fills the list and places the buttons;
 * SetImageStrip cuts the pictures, hands them out and then sizes the buttons to fit. Both controls
 * listen to their children: a click or change ends in Change for their own listeners, and a
 * destroyed child is dropped from the list.
 */
#include "editor/controls/buttons/kvFrameButtonTable.h"

#include <algorithm>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

namespace {

// Marks the picture inside a button's caption, so that SetButtonImage can find and replace it
// without touching the caption's other children.
constexpr char kFrameImageName[] = "FrameImage";
// The margin strips bring: one and a half times the default gap.
constexpr int32_t kStripMargin = 15;
constexpr int32_t kCheckListSpacing = 10;

}  // namespace

// Scale 1.0 gives level 0, 1.25 gives 1, 1.5 gives 2, and 2.0 or more gives 3, limited to the
// strips there are: with two strips, scale 2.0 gives 1. A count of 0 also gives 0, so the caller
// has to check for an empty list first.
int32_t StripLevelForScale(double scale, int32_t count) {
  const int32_t level = scale < 1.25 ? 0 : scale < 1.5 ? 1 : scale < 2.0 ? 2 : 3;
  return std::clamp(level, 0, std::max(count - 1, 0));
}

// --- button table --------------------------------------------------------------------------------

TFrameButtonTable::TFrameButtonTable(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameButtonTable::Dispose() {
  ReleaseStrips();
  TFrameControl::Dispose();
}

void TFrameButtonTable::ReleaseStrips() {
  for (TImage*& strip : mStrips) ReleaseImageRef(strip);
  mStrips.clear();
}

// Row by row: column 2, row 1 in a table of 5 columns is index 7. The column is checked by itself
// because column 5 of row 0 would otherwise pass for column 0 of row 1.
int32_t TFrameButtonTable::IndexAt(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= mColumns || row >= mRows) return -1;
  return column + row * mColumns;
}

TFrameButton* TFrameButtonTable::GetButton(int32_t index) const {
  if (index < 0 || index >= ButtonCount()) return nullptr;
  return mButtons[static_cast<size_t>(index)];
}

TFrameButton* TFrameButtonTable::GetButtonAt(int32_t column, int32_t row) const { return GetButton(IndexAt(column, row)); }

int32_t TFrameButtonTable::IndexOfButton(TFrameButton* button) const {
  // Null must not reach the search, as it would match the entry of a destroyed button.
  if (!button) return -1;
  auto it = std::find(mButtons.begin(), mButtons.end(), button);
  return it == mButtons.end() ? -1 : static_cast<int32_t>(it - mButtons.begin());
}

// The reverse of IndexAt: index 7 with 5 columns is column 2, row 1. The check keeps an empty grid
// from dividing by zero.
TPoint TFrameButtonTable::CellOf(int32_t index) const {
  if (mColumns <= 0) return TPoint{};
  return TPoint{index % mColumns, index / mColumns};
}

// Buttons keep their index, not their cell. Going from 4 to 5 columns moves the button at index 4
// from the start of row 1 to the end of row 0, together with its picture and down state.
void TFrameButtonTable::SetGrid(int32_t columns, int32_t rows) {
  columns = std::max(columns, 0);
  rows = std::max(rows, 0);
  if (columns == mColumns && rows == mRows) return;
  const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  // Freeing a button clears its entry (its destroying event), so read before each release.
  for (size_t i = mButtons.size(); i > count; --i)
    if (TFrameButton* surplus = mButtons[i - 1]) surplus->Free();
  // The entries cut off belong to buttons already freed; entries added are null until
  // CreateButtons fills them. The new column count must be stored before Relayout, which derives
  // the cells from it.
  mButtons.resize(count, nullptr);
  mColumns = columns;
  mRows = rows;
  // The master is an index too, so it survives as long as that index still exists.
  if (mMaster >= static_cast<int32_t>(count)) mMaster = -1;
  CreateButtons();
  Relayout();
}

void TFrameButtonTable::CreateButtons() {
  TControlStyles* styles = GetStyles();
  // Only null entries get a button, so existing ones keep their state. The destroying event is
  // needed as much as the click, since it clears the entry before the pointer goes stale.
  for (TFrameButton*& entry : mButtons) {
    if (entry) continue;
    TFrameButton* button = AllocFrameButton(CreateChildFrame(), styles);
    button->SetTabStop(false);
    button->SetWidthFlags(0);
    button->SetHeightFlags(0);
    button->Caption()->SetCaption(u"");
    button->Events()->AddHandlers({kCtlClick, kCtlDestroying}, this);
    entry = button;
  }
}

// Only the margin goes through ScaleDown. The cell size is used as given, because ApplyStripImages
// takes it in pixels from a strip already chosen for the scale.
TPoint TFrameButtonTable::ButtonSize() {
  return TPoint{ScaleDown(mInnerMargin.X) + mCellSize.X, ScaleDown(mInnerMargin.Y) + mCellSize.Y};
}

// Positions depend on the button size and the gap alone, not on the table's own size. With buttons
// 47 wide and a gap of 10, column 2 starts at 114.
void TFrameButtonTable::Relayout() {
  if (mColumns <= 0) return;
  const TPoint size = ButtonSize();
  const int32_t gap = ScaleDown(mGap);
  for (int32_t i = 0; i < ButtonCount(); ++i) {
    TFrameButton* button = mButtons[static_cast<size_t>(i)];
    if (!button) continue;
    const TPoint cell = CellOf(i);
    const int32_t x = cell.X * (size.X + gap), y = cell.Y * (size.Y + gap);
    button->SetBounds(TRect{x, y, x + size.X, y + size.Y});
  }
}

void TFrameButtonTable::AfterResize() {
  Relayout();
  TFrameControl::AfterResize();
}

int32_t TFrameButtonTable::GetPreferredWidth() {
  if (mColumns <= 0) return 0;
  // Gaps lie only between the buttons: three columns of 47 with a gap of 10 need 161.
  return mColumns * ButtonSize().X + (mColumns - 1) * ScaleDown(mGap);
}

int32_t TFrameButtonTable::GetPreferredHeight(int32_t width) {
  (void)width;
  if (mRows <= 0) return 0;
  return mRows * ButtonSize().Y + (mRows - 1) * ScaleDown(mGap);
}

void TFrameButtonTable::SetGap(int32_t gap) {
  if (gap == mGap) return;
  mGap = gap;
  Relayout();
}

void TFrameButtonTable::SetButtonGeometry(const TPoint& cellSize, const TPoint& innerMargin) {
  mCellSize = cellSize;
  mInnerMargin = innerMargin;
  Relayout();
}

// The former master is enabled again before mMaster moves on, while it can still be looked up. A
// cell outside the grid stores -1, which leaves the table without a master. The new master shows
// no picture and can be pressed in toggle mode only.
void TFrameButtonTable::SetMasterButton(int32_t column, int32_t row) {
  if (TFrameButton* former = GetMasterButton()) former->SetEnabled(true);
  mMaster = IndexAt(column, row);
  if (TFrameButton* master = GetMasterButton()) {
    master->SetEnabled(mToggle);
    SetButtonImage(column, row, nullptr);
  }
}

void TFrameButtonTable::SetToggleMode(bool toggle) {
  if (toggle == mToggle) return;
  mToggle = toggle;
  if (TFrameButton* master = GetMasterButton()) master->SetEnabled(toggle);
}

void TFrameButtonTable::SetAllDown(bool down) {
  for (TFrameButton* button : mButtons)
    if (button) button->SetDown(down);
}

void TFrameButtonTable::SetButtonImage(int32_t column, int32_t row, TImage* image) {
  TFrameButton* button = GetButtonAt(column, row);
  if (!button) return;
  TFrameCaption* caption = button->Caption();
  if (!caption) return;
  for (TFrameControl* child = caption->FirstChild(); child;) {
    // The next child is read first, because the current one may be freed.
    TFrameControl* next = child->NextSibling();
    if (child->Name == kFrameImageName) child->Free();
    child = next;
  }
  // A null image means removal only, which is how the master is kept without a picture.
  if (!image) return;
  TDrawFrame* frame = caption->CreateChildFrame();
  if (!frame) return;
  TFrameImage* picture = CreateFrameImage(frame);
  picture->Name = kFrameImageName;
  picture->SetImage(image, false, kImageSizeToImage, 255);
}

// The table takes over one reference to each strip: no reference is added here, yet ReleaseStrips
// gives one back for each. The map holds, for each button index, the number of a strip cell
// counted row by row.
void TFrameButtonTable::SetImageStrip(const std::vector<TImage*>& strips, int32_t stripColumns, int32_t stripRows,
                                      const std::vector<int32_t>& cellMap) {
  ReleaseStrips();
  mStrips = strips;
  mStripColumns = stripColumns;
  mStripRows = stripRows;
  mCellMap = cellMap;
  ApplyStripImages();
}

// Does nothing until usable strips are set. Afterwards each mapped button has its picture, and the
// table has its geometry and size.
void TFrameButtonTable::ApplyStripImages() {
  if (mStrips.empty() || mStripColumns <= 0 || mStripRows <= 0) return;
  const int32_t level = StripLevelForScale(GetStyles()->ScaleX, static_cast<int32_t>(mStrips.size()));
  TImage* strip = mStrips[static_cast<size_t>(level)];
  if (!strip) return;
  TDirectBitmap* source = GetImageDirectBitmap(strip);
  // Whole pixels only: a strip of 320 by 64 with 10 columns and 2 rows gives cells of 32 by 32,
  // and a remainder at the right or bottom edge is not used.
  const int32_t cellW = strip->Width() / mStripColumns, cellH = strip->Height() / mStripRows;
  if (!source || cellW <= 0 || cellH <= 0) return;
  mAppliedLevel = level;

  std::vector<TRef<TImage>> cells;
  cells.reserve(static_cast<size_t>(mStripColumns) * static_cast<size_t>(mStripRows));
  for (int32_t row = 0; row < mStripRows; ++row) {
    for (int32_t column = 0; column < mStripColumns; ++column) {
      TRef<TDirectBitmap> cell = MakeRef<TDirectBitmap>(cellW, cellH, source->PixelFormat());
      cell->CopyRect(TRect{0, 0, cellW, cellH}, source, TPoint{column * cellW, row * cellH});
      cells.push_back(TRef<TImage>::Adopt(ImageFromBitmap(cell.Detach(), true, u"")));
    }
  }
  const int32_t count = std::min(ButtonCount(), static_cast<int32_t>(mCellMap.size()));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t entry = mCellMap[static_cast<size_t>(i)];
    // An entry outside the strip, such as -1, leaves the button's picture as it is. With 10 strip
    // columns, entry 12 is column 2 of row 1.
    if (entry < 0 || entry >= static_cast<int32_t>(cells.size())) continue;
    const TPoint at = CellOf(i);
    SetButtonImage(at.X, at.Y, i == mMaster ? nullptr : cells[static_cast<size_t>(entry)].Get());
  }
  // Buttons are square, on the longer side of a cell: cells of 32 by 24 give 32 by 32 before the
  // margin.
  const int32_t side = std::max(cellW, cellH);
  SetButtonGeometry(TPoint{side, side}, TPoint{kStripMargin, kStripMargin});
  SetWidthFitHeight(GetPreferredWidth());
}

// In toggle mode a button flips alone and the master flips all; otherwise a click leaves just the
// clicked button down. Clicks on a hidden button, or on the master outside toggle mode, end
// without a Change.
void TFrameButtonTable::ButtonClicked(TFrameButton* button) {
  const int32_t index = IndexOfButton(button);
  if (index < 0 || !button->IsVisible()) return;
  TFrameButton* master = GetMasterButton();
  if (button == master) {
    if (!mToggle) return;
    const bool down = !master->Down;
    // Hidden buttons are set as well, although they are not counted when the master's own state is
    // worked out below.
    SetAllDown(down);
  } else {
    if (mToggle) {
      button->SetDown(!button->Down);
    } else {
      for (TFrameButton* other : mButtons)
        if (other) other->SetDown(other == button);
    }
    if (master) {
      // The master is down exactly when no other visible button is up: with three of four down,
      // pressing the fourth puts the master down too, and releasing any one lifts it.
      bool all = true;
      for (TFrameButton* other : mButtons)
        if (other && other != master && other->IsVisible() && !other->Down) all = false;
      master->SetDown(all);
    }
  }
  Change(nullptr);
}

void TFrameButtonTable::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlClick || code == kCtlDestroying) {
    auto it = std::find(mButtons.begin(), mButtons.end(), sender);
    // The check for a null sender matters because null entries would match it. A destroyed button
    // leaves a null entry instead of being erased, so that the others keep their index and cell.
    if (it != mButtons.end() && sender) {
      if (code == kCtlDestroying) *it = nullptr;
      else ButtonClicked(*it);
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

// --- check list ----------------------------------------------------------------------------------

TFrameCheckList::TFrameCheckList(TDrawFrame* frame) : TFrameControl(frame) {}

int32_t TFrameCheckList::Spacing() { return ScaleDown(kCheckListSpacing); }

// The item is placed before it is listened to, so a change it reports while being laid out is not
// passed on.
void TFrameCheckList::Append(TFrameControl* item) {
  mItems.push_back(item);
  Relayout();
  item->Events()->AddHandlers({kCtlChange, kCtlDestroying}, this);
}

TFrameCheckBox* TFrameCheckList::AddCheckBox() {
  TFrameCheckBox* box = _AllocFrameCheckBox(CreateChildFrame(), GetStyles());
  Append(box);
  return box;
}

TFrameRadioButton* TFrameCheckList::AddRadioButton() {
  TFrameRadioButton* radio = _AllocFrameRadioButton(CreateChildFrame(), GetStyles());
  Append(radio);
  return radio;
}

TFrameControl* TFrameCheckList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return mItems[static_cast<size_t>(index)];
}

bool TFrameCheckList::IsChecked(int32_t index) const {
  TFrameControl* item = GetItem(index);
  if (auto* box = dynamic_cast<TFrameCheckBox*>(item)) return box->IsChecked();
  if (auto* radio = dynamic_cast<TFrameRadioButton*>(item)) return radio->Checked;
  return false;
}

// Setting by code is not reported as a change of this item. Only its own handler is lifted, so a
// change another item sends meanwhile is still passed on. An index out of range is ignored.
void TFrameCheckList::SetChecked(int32_t index, bool checked) {
  TFrameControl* item = GetItem(index);
  if (!item) return;
  const bool listened = item->Events()->RemoveHandler(kCtlChange, this);
  if (auto* box = dynamic_cast<TFrameCheckBox*>(item)) box->SetChecked(checked);
  else if (auto* radio = dynamic_cast<TFrameRadioButton*>(item)) radio->SetChecked(checked);
  if (listened) item->Events()->AddHandler(kCtlChange, this);
}

void TFrameCheckList::Relayout() {
  int32_t y = 0;
  const int32_t spacing = Spacing();
  for (TFrameControl* item : mItems) {
    if (!item) continue;
    item->SetPosition(0, y);
    // Each row is at least as wide as the list, and wider if its item prefers it. The height
    // returned for that width sets the next row: with heights of 20 and a spacing of 10 the rows
    // start at 0, 30 and 60.
    y += item->SetWidthFitHeight(std::max(item->GetPreferredWidth(), Width())) + spacing;
  }
}

void TFrameCheckList::AfterResize() {
  Relayout();
  TFrameControl::AfterResize();
}

int32_t TFrameCheckList::GetPreferredWidth() {
  int32_t width = 0;
  for (TFrameControl* item : mItems)
    if (item) width = std::max(width, item->GetPreferredWidth());
  return width;
}

// The spacing after the last row counts too: three rows of 20 with a spacing of 10 give 90. The
// measuring box never enters mItems, so freeing it leaves the list unchanged.
int32_t TFrameCheckList::GetPreferredHeight(int32_t width) {
  if (mItems.empty()) return 0;
  TDrawFrame* frame = CreateChildFrame();
  if (!frame) return 0;
  // A stand-in measures one row, so that every row gets the height of a check box.
  TFrameCheckBox* measure = _AllocFrameCheckBox(frame, GetStyles());
  const int32_t row = measure->GetPreferredHeight(width);
  measure->Free();
  return Count() * (row + Spacing());
}

void TFrameCheckList::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange || code == kCtlDestroying) {
    auto it = std::find(mItems.begin(), mItems.end(), sender);
    if (it != mItems.end() && sender) {
      // Unlike the button table, the entry is erased, so the items after it move down one index.
      // Indexes kept by a caller are out of date after that.
      if (code == kCtlDestroying) mItems.erase(it);
      else Change(this);
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

TFrameButtonTable* CreateFrameButtonTable(TDrawFrame* frame) { return New<TFrameButtonTable>(frame); }
TFrameCheckList* CreateFrameCheckList(TDrawFrame* frame) { return New<TFrameCheckList>(frame); }

}  // namespace slm
