// The navigation panel: places a navigation bar over a running show, hands the bar's pictures to
// the show overlay, turns mouse events in window pixels into bar pixels and pressed buttons into
// engine actions.
//
// A definition that cannot be opened leaves the panel without bar; one that cannot be read (a
// damaged file) does the same, with the reason in LoadError and the log.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/show/kvSlmShowOverlay.h"
#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"
#include "slide/draw/kvDrawManager2.h"
#include "slide/objects/kvSlmActionInfo.h"

namespace slm {

class TCustomNavBar;
class TFileAccessor;
class TImage;
class TSysBitmap;

// (image, parameters, record index (-1: append, the new index returned), rectangle in window pixels).
using TBarImageCallback = std::function<int32_t(TImage* image, const TImageDrawParams& params, int32_t index,
                                                const TRect& rect)>;

class TNavPanel : public TRefObject {
 public:
  void Dispose() override;

  void Place(const TFloatPoint& position, const TFloatPoint& alignment, const TRect& area, float viewScale);
  // Makes the bar of the definition and builds the named buttons. Asserts an accessor.
  void LoadBar(const std::u16string& fileName, bool useVideoScale, bool videoExit, double volume, double showLength);
  void UpdateState(double time);
  TSlmActionInfo MouseMove(uint32_t shift, int32_t x, int32_t y);
  TSlmActionInfo MouseDown(int32_t button, uint32_t shift, int32_t x, int32_t y);
  TSlmActionInfo MouseUp(int32_t button, uint32_t shift, int32_t x, int32_t y);
  // Inside the bar picture (or the exit picture of a video bar); right and bottom edges excluded.
  bool HitTest(int32_t x, int32_t y) const;
  // A new "A8R8G8B8" copy of the picture's first level (the caller holds it); nil when the file
  // cannot be opened or read. Asserts an accessor.
  TSysBitmap* LoadBitmap(const std::u16string& fileName);
  void ButtonAction(int32_t index);

  TCustomNavBar* Bar() const { return mBar; }

  bool Pressed = false;
  TImage* BarImage = nullptr;        // owned
  TImage* SecondBarImage = nullptr;  // owned
  int32_t BarIndex = -1;
  int32_t SecondBarIndex = -1;
  TRect BarRect;
  TRect SecondBarRect;
  float ViewScale = 10;
  TFloatPoint Position;
  TFloatPoint Alignment;
  TRect Area;
  bool Placed = false;
  bool Hover = false;
  bool InSecondPart = false;
  TSlmActionInfo Action;
  double ShowLength = 0;
  bool VideoStyle = false;
  bool VideoExit = false;
  std::vector<std::u16string> ButtonNames;
  bool ShowBackground = false;
  int32_t Hue = 0;
  std::u16string LoadError;

  std::function<bool()> OnIsPlaying;
  std::function<void(double ms)> OnSeek;
  std::function<void(double volume)> OnSetVolume;
  TFileAccessor* Accessor = nullptr;  // borrowed
  TBarImageCallback OnSetBarImage;
  TBarImageCallback OnSetSecondBarImage;

 protected:
  ~TNavPanel() override = default;

 private:
  void BarRedrawn(const TRect& rect);
  void SecondBarRedrawn(const TRect& rect);
  bool CheckSecondPart(int32_t y) const;
  TSlmActionInfo Route(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t kind, bool toBar);
  // A new image of the bitmap handed over through the callback; the image replaces slot.
  void HandOver(TSysBitmap* bitmap, const TRect& rect, TImage*& slot, int32_t& index, const TBarImageCallback& callback);

  TCustomNavBar* mBar = nullptr;
};

}  // namespace slm
