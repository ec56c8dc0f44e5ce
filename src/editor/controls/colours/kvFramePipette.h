// TFramePipette: an eyedropper button that reads the colour of any screen pixel under the pointer
// while the left button is held down on it. A press samples first and then hides the listed
// controls (the dialog's carets and markers, which would otherwise be picked up); a release, or
// freeing the pipette, shows them again. Every sample fires the change event (code 1) with Picked
// holding the colour. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TColorTransform;
class TFrameBevel;
class TImage;
class TSysBitmap;

class TFramePipette : public TFrameControl {
 public:
  explicit TFramePipette(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void AfterResize() override;

  void AddHideControl(TFrameControl* control);
  void RemoveHideControl(TFrameControl* control);
  // Reads the screen pixel at the point into Picked and fires the change.
  void Sample(const TPoint& screenPoint);
  // The eyedropper picture (16 x 16, decoded on first use) and the cursor kind made from it.
  TImage* Picture();
  int32_t CursorKind();

  // The last colour read, 0x00RRGGBB; 0 when the screen could not be read.
  TArgbColor Picked = 0;
  // Converts what is read from the display's colours to sRGB.
  bool ColorManaged = false;
  std::vector<TFrameControl*> HideList;
  bool Hiding() const { return mHiding; }

 protected:
  ~TFramePipette() override = default;

 private:
  void SetHidden(bool hidden);
  TArgbColor ToSRGB(TArgbColor colour);

  TFrameBevel* mBevel = nullptr;
  TImage* mPicture = nullptr;
  int32_t mCursor = 0;
  bool mHiding = false;
  TSysBitmap* mPixel = nullptr;
  TColorTransform* mTransform = nullptr;
};

}  // namespace slm
