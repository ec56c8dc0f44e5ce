/*
 * Shows colours as swatches, a tinted face with a checkerboard for translucent colours, and keeps
 * a row of recent ones. A click on a face becomes a click of its swatch, which the list looks up
 * among its items, stores as the selected index and reports as a change. The registry ties
 * swatches together so that switching colour management can recolour them in one go. It holds
 * plain pointers, so a swatch takes itself out when disposed and the registry clears the swatches'
 * back pointers when it goes first.
 */
#include "editor/controls/colours/kvFrameColorPanel.h"

#include <algorithm>
#include <cmath>

#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdBevel.h"
#include "toolkit/native/winFrameControls.h"

namespace slm {

// Sizes and cell are raised to at least 1, so a control without an area still gets a picture and
// the loops advance. The top left cell stays white. A cell cut off by the edge is still drawn:
// width 10 with cell 4 has columns at 0, 4 and 8.
TImage* MakeCheckerImage(int32_t width, int32_t height, int32_t cell) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  cell = std::max(cell, 1);
  TSysBitmap* bitmap = CreateSysBitmap(width, height, FormatR8G8B8);
  bitmap->FillRect(TRect{0, 0, width, height}, 0xFFFFFFFFu);
  const TArgbColor face = 0xFF000000u | SysColor32(platform::COLOR_BTNFACE);
  for (int32_t row = 0; row * cell < height; ++row)
    for (int32_t column = 0; column * cell < width; ++column)
      if ((row & 1) != (column & 1))
        bitmap->FillRect(TRect{column * cell, row * cell, (column + 1) * cell, (row + 1) * cell}, face);
  return ImageFromBitmap(bitmap, true, u"");
}

// --- registry -----------------------------------------------------------------------------------

void TFrameColorPanelReg::Dispose() {
  // The swatches can outlive the registry; without this their Dispose and ShownColor would follow
  // a dangling pointer.
  for (TFrameColorPanel* panel : Panels) panel->Registry = nullptr;
  Panels.clear();
  TRefObject::Dispose();
}

void TFrameColorPanelReg::RefreshAll() {
  // Setting a swatch to its own colour makes it work out the face colour again.
  for (TFrameColorPanel* panel : Panels) panel->SetColor(panel->Color());
}

void TFrameColorPanelReg::Add(TFrameColorPanel* panel) {
  if (std::find(Panels.begin(), Panels.end(), panel) == Panels.end()) Panels.push_back(panel);
  panel->Registry = this;
}

void TFrameColorPanelReg::Remove(TFrameColorPanel* panel) {
  // Erasing a swatch that is not listed does nothing, and a swatch that belongs to another
  // registry keeps its pointer.
  std::erase(Panels, panel);
  if (panel->Registry == this) panel->Registry = nullptr;
}

// --- swatch -------------------------------------------------------------------------------------

TFrameColorPanel::TFrameColorPanel(TDrawFrame* frame, TFrameColorPanelReg* registry) : TFrameControl(frame) {
  Checker = CreateFrameImage(CreateChildFrame());
  Face = CreateFramePanel(CreateChildFrame(), nullptr);
  // A left press on the face clicks the swatch.
  Face->MouseMode = 2;
  Face->Events()->AddHandler(kCtlClick, this);
  if (registry) registry->Add(this);
}

void TFrameColorPanel::Dispose() {
  // Comes before the base call so that RefreshAll can no longer reach a swatch being torn down.
  if (Registry) Registry->Remove(this);
  TFrameControl::Dispose();
}

void TFrameColorPanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == Face && code == kCtlClick) {
    // Sent again in the swatch's own name, because listeners such as TFrameColorList know the
    // swatch and not its inner face.
    Notify(kCtlClick, nullptr);
    return;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

TArgbColor TFrameColorPanel::ShownColor() const {
  if (Registry == nullptr || !Registry->ColorManaged) return mColor;
  const TRgbColor shown = ColorToProfile(nullptr, mColor);
  // The profile conversion yields red, green and blue alone, so alpha comes from the stored
  // colour: 0x80 in the top byte stays 0x80.
  return (mColor & 0xFF000000u) | TArgbColor{shown.R} << 16 | TArgbColor{shown.G} << 8 | shown.B;
}

void TFrameColorPanel::SetColor(TArgbColor colour) {
  // The colour is kept as given and the face gets the converted one, so display conversion does
  // not leak into the stored value.
  mColor = colour;
  Face->SetColor(ShownColor());
  Face->Invalidate();
}

void TFrameColorPanel::SetNoMouse(bool flag) { Face->MouseMode = flag ? 0 : 2; }

void TFrameColorPanel::AfterResize() {
  TFrameControl::AfterResize();
  Checker->SetImage(MakeCheckerImage(mWidth, mHeight, CheckerCell(mWidth, mHeight)), true, kImageKeepSize, 255);
  Checker->SetBounds(TRect{0, 0, mWidth, mHeight});
  Face->SetBounds(TRect{0, 0, mWidth, mHeight});
}

// --- recent colours -----------------------------------------------------------------------------

TFrameColorList::TFrameColorList(TDrawFrame* frame) : TFrameControl(frame) {
  Registry = New<TFrameColorPanelReg>();
  mBevel = CreateBevel(CreateChildFrame(), kBevelAllSides);
  mInner = CreateFramePanel(CreateChildFrame(), nullptr);
  mInner->MouseMode = 0;
}

void TFrameColorList::Dispose() {
  // Items go first, while the registry they belong to is still held.
  Clear();
  if (Registry) Registry->Release();
  Registry = nullptr;
  TFrameControl::Dispose();
}

void TFrameColorList::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlClick) {
    auto it = std::find(Items.begin(), Items.end(), sender);
    if (it != Items.end()) {
      Selected = static_cast<int32_t>(it - Items.begin());
      Notify(kCtlChange, nullptr);
      return;
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

// Puts the newest colour in front and frees from the back: with a maximum of 2, adding c to a, b
// leaves c, a. A repeated colour gets a second entry. With a maximum of 0 or less the new item is
// freed at once and nothing is selected. Selecting the new item here sends no change.
void TFrameColorList::AddColor(TArgbColor colour) {
  auto* item = New<TFrameColorPanel>(mInner->CreateChildFrame(), Registry);
  item->SetColor(colour);
  item->Events()->AddHandler(kCtlClick, this);
  Items.insert(Items.begin(), item);
  while (static_cast<int32_t>(Items.size()) > std::max(MaxCount, 0)) {
    TFrameColorPanel* oldest = Items[static_cast<size_t>(std::max(MaxCount, 0))];
    Items.erase(Items.begin() + std::max(MaxCount, 0));
    oldest->Free();
  }
  Layout();
  Selected = Items.empty() ? -1 : 0;
}

void TFrameColorList::Clear() {
  for (TFrameColorPanel* item : Items) item->Free();
  Items.clear();
  Selected = -1;
}

void TFrameColorList::SetMaxCount(int32_t n) {
  MaxCount = n;
  Layout();
}

// Returns 0 when nothing is selected, which equals a fully transparent black; check Selected to
// tell them apart.
TArgbColor TFrameColorList::SelectedColor() const {
  return Selected >= 0 && Selected < static_cast<int32_t>(Items.size()) ? Items[static_cast<size_t>(Selected)]->Color()
                                                                        : 0;
}

void TFrameColorList::SetColorManaged(bool flag) {
  // The flag must be set before the refresh, since ShownColor reads it while the swatches
  // recolour.
  Registry->ColorManaged = flag;
  Registry->RefreshAll();
}

void TFrameColorList::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

void TFrameColorList::Layout() {
  mBevel->SetBounds(TRect{0, 0, mWidth, mHeight});
  const int32_t b = static_cast<int32_t>(2 * GetStyles()->ScaleX);  // truncated
  mInner->SetBounds(TRect{b, b, mWidth - b, mHeight - b});
  // Guards the division below; bevel and inner panel are already placed by then.
  if (MaxCount <= 0) return;
  // The slots share the room between gaps of b; rounding the slot edges keeps the row exact.
  const double slot = static_cast<double>(mWidth - 2 * b - b * (MaxCount - 1)) / MaxCount;
  for (size_t i = 0; i < Items.size(); ++i) {
    const int32_t m = static_cast<int32_t>(i);
    // Neighbours round the same edge value, so the gap between them stays exactly b while item
    // widths may differ by a pixel.
    const int32_t left = static_cast<int32_t>(std::nearbyint(slot * m));
    const int32_t right = static_cast<int32_t>(std::nearbyint(slot * (m + 1)));
    const int32_t x = b + left + m * b;
    // Inside the inner panel, which starts b in.
    Items[i]->SetBounds(TRect{x - b, 0, x - b + right - left, mHeight - 2 * b});
  }
}

}  // namespace slm
