// Colour swatches: TFrameColorPanel shows one ARGB colour over a checkerboard so that transparency
// shows; a TFrameColorPanelReg groups swatches that show their colours through the display's
// colour profile together; TFrameColorList is a row of the most recently used colours, newest at
// the left. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameBevel;
class TFrameColorPanel;
class TFrameImage;
class TFramePanel;
class TImage;

// Squares of the button-face colour and white, cell pixels wide: button face where the parities of
// row div cell and column div cell differ (the caller's reference).
TImage* MakeCheckerImage(int32_t width, int32_t height, int32_t cell);

// Swatches registered together; freeing it detaches every swatch.
class TFrameColorPanelReg : public TRefObject {
 public:
  TFrameColorPanelReg() = default;
  void Dispose() override;
  // Every swatch sets its own colour again (after ColorManaged changed).
  void RefreshAll();
  void Add(TFrameColorPanel* panel);
  void Remove(TFrameColorPanel* panel);

  std::vector<TFrameColorPanel*> Panels;
  bool ColorManaged = false;

 protected:
  ~TFrameColorPanelReg() override = default;
};

class TFrameColorPanel : public TFrameControl {
 public:
  TFrameColorPanel(TDrawFrame* frame, TFrameColorPanelReg* registry);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  void SetColor(TArgbColor colour);
  TArgbColor Color() const { return mColor; }
  // The face ignores the mouse.
  void SetNoMouse(bool flag);
  // The colour the face shows: converted to the display profile when the registry asks for it.
  TArgbColor ShownColor() const;
  // The cell size of the checkerboard for a swatch of the size.
  static int32_t CheckerCell(int32_t width, int32_t height) { return width < 24 || height < 24 ? 4 : 8; }

  TFrameColorPanelReg* Registry = nullptr;
  TFrameImage* Checker = nullptr;
  TFramePanel* Face = nullptr;

 protected:
  ~TFrameColorPanel() override = default;

 private:
  TArgbColor mColor = 0;
};

class TFrameColorList : public TFrameControl {
 public:
  explicit TFrameColorList(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // A new swatch at the front; beyond MaxCount the oldest go. Selects the new one.
  void AddColor(TArgbColor colour);
  void Clear();
  void SetMaxCount(int32_t n);
  // The selected swatch's colour, 0 without one.
  TArgbColor SelectedColor() const;
  void SetColorManaged(bool flag);

  std::vector<TFrameColorPanel*> Items;  // newest first
  int32_t MaxCount = 16;
  int32_t Selected = -1;
  TFrameColorPanelReg* Registry = nullptr;

 protected:
  ~TFrameColorList() override = default;

 private:
  void Layout();
  TFrameBevel* mBevel = nullptr;
  TFramePanel* mInner = nullptr;
};

}  // namespace slm
