// The font of an off-screen surface: selected into the surface's text context for the length of a
// drawing pass, and recreated only when its face (name, size or style) changes.
//
// The context here is a TTextDC (winFontUtils): selecting the wrapper's font swaps it with what the
// context held, and ending the pass swaps them back, so a pass costs no font creation.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm::platform {
class TPlatformFont;
}

namespace slm {

struct TTextDC;

class TWinContextWrapper : public TRefObject {
 public:
  // "Tahoma", 10 points, window text on window background, opaque, at the screen's dpi.
  TWinContextWrapper();
  // A wrapper still in use ends its pass first.
  void Dispose() override;

  // The first call selects the font and colours into dc; nested calls must pass the same dc.
  void BeginUse(TTextDC* dc);
  void EndUse();
  void SetFont(const TFontParams& font);
  // Metrics of the selected font; only inside a pass.
  void GetTextMetrics(int32_t& ascent, int32_t& descent, int32_t& height);

  TTextDC* DC() const { return mDC; }
  int32_t UseCount() const { return mUseCount; }
  const TFontParams& Font() const { return mFont; }
  int32_t DpiX() const { return mDpiX; }
  int32_t DpiY() const { return mDpiY; }

 protected:
  ~TWinContextWrapper() override;

 private:
  // Exchanges the font slot with the context's selection (one "select object").
  void SwapSelection();

  TTextDC* mDC = nullptr;
  int32_t mUseCount = 0;
  TFontParams mFont;
  // The wrapper's font while not in use; while in use, what the font displaced from the context.
  std::shared_ptr<platform::TPlatformFont> mFontSlot;
  TFontParams mSlotParams;
  int32_t mDpiX = 96;
  int32_t mDpiY = 96;
};

}  // namespace slm
