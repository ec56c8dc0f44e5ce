// The objects editor's small controls: the clickable unit label after a value (TMeasureLabel), the
// timeline's current-time line with its time label (TSmartTracker), the draggable divider panel
// (TResizePanel), the builder of command pop-up menus that asks the command handler which items are
// enabled and ticked (TMenuHelper), and the shortcut table searched by key and modifiers. Also the
// lock and save pictures some dialogs show. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameDialogForm;
class TFramePanel;
class TImage;
class TTextElement;

// --- TMeasureLabel ---------------------------------------------------------------------------------

// " (" + unit + ")" right of the control it is attached to; a click moves to the next unit.
class TMeasureLabel : public TFrameControl {
 public:
  explicit TMeasureLabel(TDrawFrame* frame);
  // Leaves the attached control, releases the text elements.
  void Dispose() override;
  // The attached control's destruction (code 0) and resizing (code 8); a "measure" menu's choice.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void EnabledChanged() override;
  void Paint(TDrawSurface* surface) override;
  void Click() override;

  void AttachTo(TFrameControl* control);
  // Right of the attached control, on its baseline when it has one, else centred on its height.
  void Place();
  void SetUnitText(const std::u16string& text);
  // The first min(count, limit) texts; a negative limit empties the list. The caller sets the index.
  void SetUnits(const std::vector<std::u16string>& texts, int32_t limit);
  // Makes the unit current (modulo the list's length), shows it and fires Change.
  void SelectUnit(int32_t index);

  std::u16string UnitText;
  std::vector<std::u16string> Units;
  int32_t UnitIndex = 0;
  TRgbColor BracketColor;
  TRgbColor UnitColor;
  bool Hover = false;
  TFrameControl* Control = nullptr;  // not held

 protected:
  ~TMeasureLabel() override = default;

 private:
  // Measures the three texts anew; size, baseline and dirty rectangle follow.
  void Rebuild();
  void ReleaseTexts();

  TTextElement* mTexts[3] = {nullptr, nullptr, nullptr};
  int32_t mOffsets[3] = {0, 0, 0};
};

// A new label on a new child frame of the control, attached to it (wheel events pass through).
TMeasureLabel* CreateMeasureLabel(TFrameControl* control, const std::u16string& unitText);

// --- TSmartTracker ---------------------------------------------------------------------------------

// A two-pixel vertical line placed with sub-pixel precision; the mouse goes through it.
class TSmartTracker : public TFrameControl {
 public:
  explicit TSmartTracker(TDrawFrame* frame) : TFrameControl(frame) {}
  void ConstrainSize(int32_t& width, int32_t& height) override;
  int32_t HitTestMouse(TMouseData*) override { return 0; }
  void Paint(TDrawSurface* surface) override;

  void SetAntialias(bool on);
  // x in the parent's pixels: the control moves to trunc(x).
  void SetPosition(double x);
  void SetColor(TArgbColor colour);
  // The time as seconds with three decimals in a panel 7 pixels right of the line (left of it when
  // it would pass parentWidth), centred on height.
  void ShowTimeLabel(int32_t timeMs, int32_t parentWidth, int32_t height);

  double Position = 0;
  bool Antialias = true;
  TArgbColor Color = 0xFFFF0000u;
  TFramePanel* Label = nullptr;  // a sibling, made on first use (the tree owns it)

 protected:
  ~TSmartTracker() override = default;
};

TSmartTracker* CreateSmartTracker(TDrawFrame* frame);

// --- TResizePanel ----------------------------------------------------------------------------------

// Sides of a panel's line.
constexpr uint8_t kSideLeft = 0;
constexpr uint8_t kSideTop = 1;
constexpr uint8_t kSideRight = 2;
constexpr uint8_t kSideBottom = 3;
// Movable axes.
constexpr uint8_t kMoveHorizontal = 1;
constexpr uint8_t kMoveVertical = 2;

// A panel the user drags along its movable axes; it takes the mouse a margin beyond its bounds.
class TResizePanel : public TFrameControl {
 public:
  explicit TResizePanel(TDrawFrame* frame) : TFrameControl(frame) {}
  // Releases an owned picture.
  void Dispose() override;
  int32_t PtInControl(int32_t x, int32_t y) override;
  void AfterMove() override;
  void MouseEvent(TMouseData* mouse) override;
  void Paint(TDrawSurface* surface) override;

  void SetFillColour(TArgbColor colour);
  // Owned: the panel takes over the caller's reference.
  void SetPicture(TImage* picture, bool owns);
  void SetSideLine(bool on, uint8_t side, TArgbColor colour);

  bool Filled = true;
  TArgbColor FillColour = 0;
  bool SideLine = false;
  uint8_t Side = kSideLeft;
  TArgbColor SideColour = 0;
  TImage* Picture = nullptr;
  bool OwnsPicture = false;
  uint8_t MovableAxes = kMoveHorizontal | kMoveVertical;
  TMargins HitMargins;
  bool Dragging = false;
  TPoint GrabOffset;
  // The running move and the last one came from a drag.
  bool MovingByDrag = false;
  bool LastMoveByDrag = false;

 protected:
  ~TResizePanel() override = default;
};

TResizePanel* CreateResizePanel(TDrawFrame* frame);

// The strip of the given width along a side of the rectangle; another side is an assertion.
void SideRect(const TRect& rect, uint8_t side, int32_t width, TRect& result);

// --- TMenuHelper -----------------------------------------------------------------------------------

// (query, command, ticked) -> enabled. Asked with query true before the menu shows (ticked takes
// the item's tick state 0..3), with false when an item was chosen (ticked holds its state).
using TMenuCommandCallback = std::function<bool(bool query, int32_t command, int32_t& ticked)>;

class TMenuHelper : public TEventHandler {
 public:
  // Takes the control's form services; ownedByControl puts the helper in the control's tag list
  // (released with the control, the caller's reference going with it).
  TMenuHelper(TFrameControl* control, bool ownedByControl);
  // Releases the menu.
  void Dispose() override;
  // An item chosen in one of its menus runs its command through the callback.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  TMenuHelper* AddCommand(const std::u16string& caption, int32_t commandId);
  TMenuHelper* AddSeparator();
  // "Ctrl+Shift+Del" and the like on the last item; a text that does not parse clears it.
  TMenuHelper* SetLastShortcut(const std::u16string& text);
  // With query the callback enables and ticks every item first; nothing shows when none is
  // enabled. False when nothing was shown.
  bool Popup(const TPoint& screenPoint, bool query);

  TFormServices* Services = nullptr;  // not held
  TMenuDesc* Menu = nullptr;          // owned
  TMenuCommandCallback OnCommand;

 protected:
  ~TMenuHelper() override = default;

 private:
  // Asks the callback for every item; true when any is enabled.
  bool QueryItems(TMenuDesc* menu);
};

// --- shortcut table --------------------------------------------------------------------------------

// Key code in bits 0-15, modifiers (1 Windows key, 2 Shift, 4 Alt, 8 Ctrl) in bits 16-23, the
// modifier mask in bits 24-31.
struct TShortcutEntry {
  uint32_t KeyWord = 0;
  int32_t Command = 0;
};

struct TShortcutTable {
  std::vector<TShortcutEntry> Items;  // the array; its length grows 16, 32, 64 ...
  int32_t Count = 0;
};

// One entry per item with a shortcut, sub-menus in item order; freeMenu releases the menu after.
void AddShortcuts(TShortcutTable& table, TMenuDesc* menu, bool freeMenu);
// The index of the first entry with the key and the modifiers (under its mask); -1 when none.
int32_t FindShortcut(const TShortcutTable& table, uint8_t modifiers, uint16_t key);

// --- pictures --------------------------------------------------------------------------------------

// 16 x 16 pictures kept for the program's life (not the caller's reference): a padlock (the
// proportions toggle of the dialogs) and a floppy disk. Nil when they cannot be decoded.
TImage* GetLockPicture();
TImage* GetSavePicture();
// Releases both (the unit's end).
// A modal host dialog of the editor with its caption and OK and Cancel buttons; the caller keeps
// the services, which hold the dialog until its host form is gone. Nil when it cannot be made.
TFrameDialogForm* NewEditorDialog(TRef<TFormServices>& services, const std::u16string& caption);

void FinalizeObjectEditorControls();

}  // namespace slm
