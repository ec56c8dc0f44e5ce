/*
 * Lays out a fixed grid of colour cells and lets the user pick one by mouse or keyboard. The
 * selection is simply the cell that has the focus: clicks and navigation keys move the focus,
 * FocusedChildChanged moves the caret to it, and SelectedColor reads the colour from it. Cells and
 * Bevels are parallel vectors indexed by column + row * kColumns, and a slot stays null until
 * SetCell fills it. Each cell keeps its colour as set, apart from the possibly converted one it
 * displays.
 */
#include "editor/controls/colours/kvFrameColorSamplePanel.h"

#include <algorithm>

#include "imaging/colour/kvColorProfile.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvStdBevel.h"
#include "toolkit/native/winFrameControls.h"

namespace slm {

void TFrameColorSamplePanelCaret::Paint(TDrawSurface* surface) {
  const TArgbColor frame = 0xFF000000u | SysColor32(platform::COLOR_WINDOWFRAME);
  auto dot = [&](int32_t x, int32_t y) {
    // Going by the parity of x + y keeps the dots alternating round the corners: (0,0), (2,0) and
    // (0,2) are painted, (1,0) and (0,1) are not.
    if (((x + y) & 1) == 0) surface->FillRect(TRect{x, y, x + 1, y + 1}, frame);
  };
  for (int32_t x = 0; x < mWidth; ++x) {
    dot(x, 0);
    dot(x, mHeight - 1);
  }
  for (int32_t y = 1; y < mHeight - 1; ++y) {
    dot(0, y);
    dot(mWidth - 1, y);
  }
}

TFrameColorSamplePanel::TFrameColorSamplePanel(TDrawFrame* frame) : TFrameControl(frame) {
  SetTabStop(true);
  CellSize = TPoint{Scale(22), Scale(20)};
  Gap = Scale(11);
  // The slots exist from the start, so that lookups by index are valid before any cell has been
  // set.
  Cells.assign(kCells, nullptr);
  Bevels.assign(kCells, nullptr);
}

void TFrameColorSamplePanel::SetCell(int32_t column, int32_t row, TArgbColor colour) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
  // Column 3 of row 2 is index 19.
  const size_t i = static_cast<size_t>(column + row * kColumns);
  if (Cells[i] == nullptr) {
    // The bevel first, so that the cell lies on top of it.
    Bevels[i] = CreateBevel(CreateChildFrame(), kBevelAllSides);
    auto* cell = New<TColorPanel>(CreateChildFrame());
    cell->MouseMode = 2;
    cell->SetSize(CellSize.X, CellSize.Y);
    cell->Events()->AddHandlers({kCtlClick, kCtlKey}, this);
    Cells[i] = cell;
    // Needed only for a new cell; a later call for the same place just changes its colour.
    Layout();
  }
  Cells[i]->CellColor = colour & 0xFFFFFFu;
  ShowCell(Cells[i]);
}

void TFrameColorSamplePanel::ShowCell(TColorPanel* cell) {
  // Starts from CellColor and not from the colour on show, so repeated calls never convert twice
  // and turning colour management off brings the plain colour back.
  TArgbColor shown = 0xFF000000u | cell->CellColor;
  // Only a real transform changes anything: colour management on and a display that is not sRGB.
  if (ColorManaged && ColorTransformFactory != nullptr && DisplayColorProfile() != SRGBProfile) {
    const TRgbColor c = ColorToProfile(nullptr, shown);
    shown = 0xFF000000u | TArgbColor{c.R} << 16 | TArgbColor{c.G} << 8 | c.B;
  }
  cell->SetColor(shown);
}

TArgbColor TFrameColorSamplePanel::CellColor(int32_t column, int32_t row) const {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return 0;
  const TColorPanel* cell = Cells[static_cast<size_t>(column + row * kColumns)];
  // Black is stored as 0 too, so a result of 0 does not tell a black cell from an empty slot.
  return cell ? cell->CellColor : 0;
}

int32_t TFrameColorSamplePanel::FocusedIndex() const {
  auto it = std::find(Cells.begin(), Cells.end(), FocusedChild());
  // The null test matters because empty slots are null: without it, having no focused child would
  // match the first empty slot.
  return FocusedChild() != nullptr && it != Cells.end() ? static_cast<int32_t>(it - Cells.begin()) : -1;
}

bool TFrameColorSamplePanel::SelectedColor(TArgbColor& colour) const {
  const int32_t i = FocusedIndex();
  if (i < 0) return false;
  colour = Cells[static_cast<size_t>(i)]->CellColor;
  return true;
}

void TFrameColorSamplePanel::SetColorManaged(bool flag) {
  ColorManaged = flag;
  for (TColorPanel* cell : Cells)
    if (cell) ShowCell(cell);
}

void TFrameColorSamplePanel::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

void TFrameColorSamplePanel::Layout() {
  // Each column takes a cell plus one gap, with half the gap on its left. For cells 22 wide, a gap
  // of 11 and a width of 300, x0 is (300 - 264) / 2 = 18 and column 1 starts at 18 + 33 + 5 = 56.
  const int32_t x0 = (mWidth - (CellSize.X + Gap) * kColumns) / 2;
  const int32_t y0 = (mHeight - (Gap + CellSize.Y) * kRows) / 2;
  for (int32_t i = 0; i < kCells; ++i) {
    TColorPanel* cell = Cells[static_cast<size_t>(i)];
    if (cell == nullptr) continue;
    const int32_t x = x0 + (i % kColumns) * (CellSize.X + Gap) + Gap / 2;
    const int32_t y = y0 + (i / kColumns) * (Gap + CellSize.Y) + Gap / 2;
    cell->SetBounds(TRect{x, y, x + CellSize.X, y + CellSize.Y});
    // The bevel stands out 2 pixels on every side, so that it frames the cell.
    Bevels[static_cast<size_t>(i)]->SetBounds(TRect{x - 2, y - 2, x + CellSize.X + 2, y + CellSize.Y + 2});
  }
  // The focused cell may have moved, and the caret has to be placed over it again.
  FocusedChildChanged();
}

void TFrameColorSamplePanel::FocusedChildChanged() {
  TFrameControl::FocusedChildChanged();
  const int32_t i = FocusedIndex();
  if (i < 0) {
    if (Caret) Caret->SetVisible(false);
    return;
  }
  // Created when a cell first has the focus, then hidden and shown again instead of being freed.
  if (Caret == nullptr) Caret = New<TFrameColorSamplePanelCaret>(CreateChildFrame());
  TRect r;
  Cells[static_cast<size_t>(i)]->GetBoundsRect(r);
  Caret->SetBounds(r);
  Caret->SetVisible(true);
}

void TFrameColorSamplePanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  auto it = std::find(Cells.begin(), Cells.end(), sender);
  // A null sender would match an empty slot, hence the second test.
  if (it != Cells.end() && sender != nullptr) {
    if (code == kCtlClick) {
      (*it)->SetFocus();
      // The focus is set before the notification, so a listener that asks SelectedColor gets the
      // clicked cell.
      Notify(kCtlChange, nullptr);
      return;
    }
    // Keys go to the focused cell, which passes them here; KeyEvent covers those that reach the
    // grid itself. Both end in HandleKey.
    if (code == kCtlKey) {
      HandleKey(static_cast<TKeyboardData*>(param));
      return;
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TFrameColorSamplePanel::KeyEvent(TKeyboardData* key) {
  // The base class goes first, and HandleKey leaves alone a key that it has marked as handled.
  TFrameControl::KeyEvent(key);
  HandleKey(key);
}

void TFrameColorSamplePanel::HandleKey(TKeyboardData* key) {
  if (key == nullptr || key->Handled) return;
  // Tab, Enter and Esc belong to the dialog around the grid: focus order, OK and Cancel.
  if (key->Key == platform::VK_TAB || key->Key == platform::VK_RETURN || key->Key == platform::VK_ESCAPE) return;
  if (key->Kind == kKeyRecordDown) {
    const int32_t i = FocusedIndex();
    int32_t target = -2;
    switch (key->Key) {
      case platform::VK_HOME: target = 0; break;
      case platform::VK_END: target = kCells - 1; break;
      case platform::VK_LEFT: target = i - 1; break;
      case platform::VK_RIGHT: target = i + 1; break;
      case platform::VK_UP: target = i - kColumns; break;
      case platform::VK_DOWN: target = i + kColumns; break;
      case platform::VK_SPACE:
        // The focused colour is taken; the key goes on to the normal handling.
        Notify(kCtlChange, nullptr);
        return;
      default: break;
    }
    if (target != -2) {
      // Cells are numbered row by row, so Right from 7 goes to 8, the start of the next row. Down
      // from 45 gives 53 and stops at the last cell, 47.
      target = std::clamp(target, 0, kCells - 1);
      // An empty target slot leaves the focus where it is; no further cell is looked for.
      if (TColorPanel* cell = Cells[static_cast<size_t>(target)]) cell->SetFocus();
    }
  }
  // Reached by other kinds of key record as well as by key presses, so releases of the grid's keys
  // are kept from the dialog too.
  key->Handled = true;
}

}  // namespace slm
