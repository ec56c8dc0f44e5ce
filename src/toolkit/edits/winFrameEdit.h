// TWinFrameEditTheme: the visual-styles edit painter (box, drop-down button, up/down pair, the
// hover state faded in); classic whenever visual styles are off.
#pragma once
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {

class TWinFrameEditTheme : public TFrameEditTheme {
 public:
  explicit TWinFrameEditTheme(TControlStyles* styles) : TFrameEditTheme(styles) {}
  // The classic layout with the buttons reaching the box edges.
  void LayoutParts(TEditPartLayout& layout, int32_t width, int32_t buttonCount, int32_t height) override;
  bool RenderPart(TImage*& image, int32_t part, bool enabled, bool pressed, float fade, int32_t buttonCount,
                  int32_t height, int32_t width) override;

 protected:
  ~TWinFrameEditTheme() override = default;
};

TFrameEditTheme* AllocWinFrameEditTheme(TControlStyles* styles);
// New edit painters are the visual-styles ones from now on.
void InstallWinFrameEditTheme();

}  // namespace slm
