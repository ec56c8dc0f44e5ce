// TPreviewDrawer: the draw manager of the slide preview window. It draws one slide off screen at
// the show's size on black and, when the program's safe TV zone setting is on, shades the band
// outside the zone a television may cut: round((w - w / 1.11286) / 2) pixels on every side of the
// slide's rectangle of width w. Main thread only.
#pragma once
#include <cstdint>

#include "editor/timeline/thumbnails/kvEditorDraw.h"
#include "imaging/pixels/kvColorTypes.h"
#include "platform/base/WinTypes.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TSlmSlide;
class TSysBitmap;

// The band's colour: red 100, green 100, blue 140 at alpha 228.
constexpr TArgbColor kSafeZoneColour = 0xE464648Cu;

class TPreviewDrawer : public TDrawManager {
 public:
  TPreviewDrawer() { Mode = kModeReadBack; }
  // The base's drawing, then the safe zone's band into the read-back bitmap.
  bool Draw(TDrawItem* const* slides, int32_t last, TDrawItem* overlay) override;

  // The band's width for a slide width w.
  static int32_t SafeZoneMargin(int32_t width);
  // The four rectangles of the band inside the outer rectangle (top, bottom, left, right).
  static void SafeZoneBands(const TRect& outer, TRect bands[4]);
  // Blends the band over the bitmap's rectangle (24 or 32 bits per pixel).
  static void DrawSafeZone(TSysBitmap* bitmap, const TRect& outer);

  TSlmSlide* Slide = nullptr;  // the slide to decorate; not held
  TPoint ShowSize;
  uint32_t HiderColor = 0;
  // Read at each draw when empty: ":ObjectEditor:SafeTVZone:0" of the program settings.
  int32_t SafeZone = -1;

 protected:
  ~TPreviewDrawer() override = default;
};

// A preview window that any key or click closes: the slide preview and the picture view.
class TClosingPreview : public TFormComponent {
 public:
  TClosingPreview(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void MouseEvent(TMouseData* mouse) override;

 protected:
  ~TClosingPreview() override = default;
  // Hears the keys the host's controls leave unhandled (once).
  void ListenToHostKeys();

 private:
  TFrameControl* mKeySource = nullptr;
};

}  // namespace slm
