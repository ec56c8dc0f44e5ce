/*
 * Adds the safe zone shading to a drawn slide and supplies the closing behaviour of the preview
 * windows. Draw lets the base class fill the bitmap, then blends four bands straight into its
 * pixels, so the shading lies over the slide. TClosingPreview listens for keys at the host's root
 * control and has to stop listening before it is disposed.
 */
#include "publish/preview/PreviewDrawer.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmProgram.h"
#include "imaging/pixels/SysBitmap.h"

namespace slm {

int32_t TPreviewDrawer::SafeZoneMargin(int32_t width) {
  // For a width of 1920 the zone is 1725.28 wide, which leaves 194.72, or 97.36 a side, rounded to
  // 97.
  return static_cast<int32_t>(std::lround((width - width / 1.11286) / 2));
}

// The corners belong to the top and bottom bands and the side bands start m lower. An overlap
// would be blended twice and look darker.
void TPreviewDrawer::SafeZoneBands(const TRect& outer, TRect bands[4]) {
  const int32_t m = SafeZoneMargin(outer.Right - outer.Left);
  bands[0] = TRect{outer.Left, outer.Top, outer.Right, outer.Top + m};
  bands[1] = TRect{outer.Left, outer.Bottom - m, outer.Right, outer.Bottom};
  bands[2] = TRect{outer.Left, outer.Top + m, outer.Left + m, outer.Bottom - m};
  bands[3] = TRect{outer.Right - m, outer.Top + m, outer.Right, outer.Bottom - m};
}

void TPreviewDrawer::DrawSafeZone(TSysBitmap* bitmap, const TRect& outer) {
  if (bitmap == nullptr) return;
  const int32_t bytes = bitmap->BytesPerPixel();
  if (bytes != 3 && bytes != 4) return;
  const uint32_t a = kSafeZoneColour >> 24, keep = 255 - a;
  // Lowest byte first (140, 100, 100), matching the blue, green, red order of the pixels. A fourth
  // byte is left alone.
  const uint8_t colour[3] = {uint8_t(kSafeZoneColour), uint8_t(kSafeZoneColour >> 8), uint8_t(kSafeZoneColour >> 16)};
  TRect bands[4];
  SafeZoneBands(outer, bands);
  for (const TRect& band : bands) {
    const int32_t left = std::max(band.Left, 0), right = std::min(band.Right, bitmap->Width());
    const int32_t top = std::max(band.Top, 0), bottom = std::min(band.Bottom, bitmap->Height());
    for (int32_t y = top; y < bottom; ++y) {
      uint8_t* row = bitmap->ScanLine(y);
      for (int32_t x = left; x < right; ++x)
        for (int32_t c = 0; c < 3; ++c) {
          uint8_t& v = row[x * bytes + c];
          // Adding 127 rounds to the nearest value: white under red 100 gives (22800 + 6885 + 127)
          // / 255 = 116.
          v = static_cast<uint8_t>((colour[c] * a + v * keep + 127) / 255);
        }
    }
  }
}

bool TPreviewDrawer::Draw(TDrawItem* const* slides, int32_t last, TDrawItem* overlay) {
  const bool drawn = TDrawManager::Draw(slides, last, overlay);
  // A value of 0 or more overrides the program's setting.
  const bool zone = SafeZone >= 0 ? SafeZone != 0 : GetSlmProgram()->GetBool(u":ObjectEditor:SafeTVZone:0");
  if (drawn && Slide != nullptr && zone && Bitmap != nullptr)
    DrawSafeZone(Bitmap, TRect{0, 0, Bitmap->Width(), Bitmap->Height()});
  return drawn;
}

void TClosingPreview::Dispose() {
  // Otherwise the root control would keep a handler pointing at a disposed window.
  if (mKeySource) mKeySource->Events()->RemoveHandler(kCtlUnhandledKey, this);
  mKeySource = nullptr;
  TFormComponent::Dispose();
}

void TClosingPreview::ListenToHostKeys() {
  if (mKeySource) return;
  if (TFrameControl* root = HostControl()) {
    mKeySource = root;
    root->Events()->AddHandler(kCtlUnhandledKey, this);
  }
}

void TClosingPreview::MouseEvent(TMouseData* mouse) {
  if ((mouse->Kind == kMouseDown || mouse->Kind == kMouseDouble) && Services()) Services()->CloseForm(true);
}

void TClosingPreview::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlUnhandledKey && sender == mKeySource && param && Services()) {
    auto* key = static_cast<TKeyboardData*>(param);
    if (key->Kind == kKeyRecordDown) {
      // Marked before closing, so that the key is not used again elsewhere.
      key->Handled = true;
      Services()->CloseForm(true);
      return;
    }
  }
  TFormComponent::HandleEvent(sender, code, param);
}

}  // namespace slm
