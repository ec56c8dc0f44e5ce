// The one draw item the engine hands to the drawer per frame: from the slide window it picks what
// is visible at the show time (one slide, or the two slides of a running transition with its
// filter) and always the overlay last, and tells whether anything changed since the last frame.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/pixels/kvColorTypes.h"
#include "render/proxy/SlmDrawProxy3.h"
#include "slide/draw/kvDrawManager2.h"

namespace slm {

class TDrawContainer;
class TSlmFilter;

class TRootItem : public TProxyRootItem {
 public:
  explicit TRootItem(bool drawHider) : DrawHider(drawHider) {}

  // The items for the time of the containers' shared clock; false when nothing is visible. The
  // containers are in play-index order; the overlay may be nil.
  bool SetSlides(TDrawContainer* const* containers, int32_t count, TDrawItem* overlay);
  // The same for the draw proxy, which knows the containers only as objects.
  bool SetSlides(TObject* const* containers, int32_t count, TObject* overlay) override;

  bool IsChanged() override;
  void FrameDone(TDeviceDrawer* drawer) override;
  // Transition or slides, the overlay last; the hider around the show without an overlay. Any
  // failure only skips the rest of the frame.
  void Draw(TDeviceDrawer* drawer) override;
  // The area outside the show in the hider colour, when the item draws a hider (the overlay
  // calls it at its own place in the frame).
  void DrawHiderArea(TDeviceDrawer* drawer);

  std::vector<TDrawItem*> Items;  // borrowed: the cache's slides and the engine's overlay
  std::vector<TDrawItem*> PreviousItems;
  bool Changed = false;
  bool DrawHider;
  TSlmFilter* Filter = nullptr;  // borrowed from the incoming container
  double FilterTime = 0;
  bool TransitionActive = false;
  TRgbColor HiderColor{0, 0, 0};
  float Sharpen = 0;

 protected:
  ~TRootItem() override = default;

 private:
  void SetItem(size_t index, TDrawItem* item);
  void SetFilter(TSlmFilter* filter);
};

// The draw proxy's root items are the engine's (no hider: its frame is the show).
void InstallProxyRootItem();

}  // namespace slm
