// The grid dialog of the objects editor: the two line colours, the cell given in pixels or as a
// number of cells across and down, the magnetism and the offset of the grid. Every change goes to
// the slide view at once (the grid shows while the dialog is open); there is no OK button, and Esc
// or the close box end it with the changes kept. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "document/timing/SlmEditorGrid.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TFrameEdit;
class TFrameOptionsList;
class TOptionsProp;
class TSlideView3D;

class TEditorGridComponent : public TFormComponent {
 public:
  TEditorGridComponent(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}
  // A change of any control applies the controls; Esc closes the form with Cancel.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The option list and its controls.
  void CreateContent() override;
  // The option list keeps its margins inside the component.
  void AfterResize() override;
  void UnhandledKey(TKeyboardData* key) override;

  // The controls from Options (the change handling held meanwhile).
  void LoadControls();
  // New options from the controls: colours opaque, the cell 100 and the counts 10 when their text
  // is no number, counts at least 1, offsets 0 when no number; given to the view with the grid
  // shown, then to OnChange.
  void ApplyControls();
  // The cell-size edit shows in pixel mode, the two cell-count edits otherwise.
  void ShowCellMode(bool inPixels);

  TSlideView3D* View = nullptr;  // not held
  TEditorGridSettings Options;
  std::function<void(const TEditorGridSettings& options)> OnChange;
  TFrameOptionsList* List = nullptr;
  TOptionsProp* ColorCell = nullptr;
  TOptionsProp* Color2Cell = nullptr;
  TOptionsProp* InPixelsBox = nullptr;
  TFrameEdit* CellEdit = nullptr;
  TFrameEdit* HorCountEdit = nullptr;  // over the cell-size edit
  TFrameEdit* VertCountEdit = nullptr;
  TOptionsProp* MagnetismBox = nullptr;
  TFrameEdit* OffsetXEdit = nullptr;
  TFrameEdit* OffsetYEdit = nullptr;
  bool Loading = false;

 protected:
  ~TEditorGridComponent() override = default;

 private:
  // The horizontal count edit takes the cell-size edit's place.
  void PlaceHorCountEdit();
};

// What ShowGridDialog runs between sizing the form and freeing it (the modal run when empty);
// tests act on the dialog there.
using TGridDialogModalHook = bool (*)(TEditorGridComponent* dialog, TFormServices* services, TFormServices* owner);
extern TGridDialogModalHook GridDialogModalHook;

// The dialog over the owner at (x, y) for the view's grid, captioned "Objects"/"Button_GridCaption";
// the modal result (the grid as changed stays on the view either way). False when no form could
// be made.
bool ShowGridDialog(TFormServices* owner, TSlideView3D* view, int32_t x, int32_t y);

}  // namespace slm
