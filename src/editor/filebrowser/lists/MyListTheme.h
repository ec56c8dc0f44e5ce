// TMyListTheme: the editor's look of selected and focused list items, a soft blue gradient in a
// rounded frame, grey and lighter while the list has no focus. InstallMyListTheme makes it the
// list theme of every styles object that has none yet, so every frame list made afterwards takes
// it. Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/lists/kvFrameListTheme.h"

namespace slm {

class TImage;

class TMyListTheme : public TListTheme {
 public:
  explicit TMyListTheme(TControlStyles* styles);
  // Releases the cached gradients.
  void Dispose() override;
  // Enabled items keep their text colour, selected or not; disabled ones take the button shadow.
  bool GetItemFont(bool listActive, bool itemEnabled, TFontParams& font, uint8_t itemState) override;
  // A selected item gets the gradient; a focused or selected one a frame whose top and bottom
  // edges are shared with selected neighbours.
  void DrawItemBackground(bool listActive, bool itemEnabled, const TRect& rect, TDrawSurface* canvas,
                          uint8_t nextState, uint8_t prevState, uint8_t ownState) override;
  // The gradient for an item of the height (kept by the theme; re-made when the height changes).
  TImage* Gradient(bool itemFocused, bool listFocused, int32_t height);

 protected:
  ~TMyListTheme() override = default;

 private:
  TImage* mGradients[2][2] = {};
};

// A design colour as drawn: opaque for the focused item, half for the others; grey at half that
// strength while the list has no focus.
TArgbColor MyListColour(uint8_t r, uint8_t g, uint8_t b, bool itemFocused, bool listFocused);

TListTheme* AllocMyListTheme(TControlStyles* styles);
// Idempotent; Finalize puts the plain list theme back for styles made later.
void InstallMyListTheme();
void FinalizeMyListTheme();

}  // namespace slm
