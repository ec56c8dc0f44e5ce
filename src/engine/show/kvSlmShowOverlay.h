// What the engine needs of the layer a running show draws over its slides (logo, dialogs and the
// navigation bar). The overlay unit (engine/overlay) derives from TShowOverlay and is the creator
// ShowOverlayCreator holds from the start; without a creator (a test may clear it) a show plays
// without overlay.
#pragma once
#include <cstdint>
#include <functional>

#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"
#include "slide/draw/kvDrawManager2.h"
#include "slide/objects/kvSlmActionInfo.h"

namespace slm {

class TColorProfile;
class TFileAccessor;
class TIniFile;
class TRootItem;
class TSlmDialog;
class TSlmObject;

// The seek the engine makes for the overlay's seek bar, and the pointer over the bar.
constexpr uint8_t kActionSeek = 19;
constexpr uint8_t kActionOverBar = 20;

// Where the pointer is (GetPointerArea).
constexpr int32_t kPointerIdle = 0;
constexpr int32_t kPointerMoving = 1;
constexpr int32_t kPointerOverBar = 2;

class TShowOverlay : public TDrawItem {
 public:
  // Takes the dialog over (a dialog of a name already shown closes that one instead).
  virtual void ShowDialog(TSlmDialog* dialog) = 0;
  // Starts closing a dialog; -1 or an index out of range: the last one.
  virtual void CloseDialog(int32_t index) = 0;
  virtual TSlmDialog* GetTopDialog() = 0;
  virtual void CloseModalDialogs() = 0;
  // A dialog that pauses the show is open: the engine does not start playing.
  virtual bool HasModalDialog() = 0;
  // kind 0 move, 1 down, 2 up, 3 other. The action found (kind 0 for none) and the object hit;
  // true when the overlay handled the pointer.
  virtual bool MouseEvent(uint32_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind, TSlmActionInfo& action,
                          TSlmObject*& hit) = 0;
  virtual int32_t GetPointerArea() = 0;
  // Once per engine step with the show time.
  virtual void Update(double showTime) = 0;

  // Set by the engine while it captures a frame: the navigation bar is left out.
  bool Capturing = false;

 protected:
  ~TShowOverlay() override = default;
};

// What an opening hands to the overlay it makes.
struct TShowOverlayParams {
  TFileAccessor* Accessor = nullptr;  // required
  TIniFile* Document = nullptr;       // the show's; "main" is read
  TRect ShowArea;
  double ShowLength = 0;
  double Volume = 1;
  TPoint ShowSize;
  TPoint WindowSize;
  std::function<bool()> IsPlaying;
  std::function<void(double ms)> SeekTo;
  std::function<void(double volume)> SetVolume;
  bool VideoOutput = false;
  bool NoNavigation = false;
  TRootItem* Root = nullptr;          // borrowed
  TColorProfile* Profile = nullptr;   // the display profile, borrowed; nil without colour management
  std::function<uint32_t()> Clock;    // of the fades and the idle pointer; GetTickMs when empty
};

// A new overlay (one reference), or nil.
using TShowOverlayCreator = std::function<TShowOverlay*(const TShowOverlayParams& params)>;
extern TShowOverlayCreator ShowOverlayCreator;

// The installed creator's overlay, nil without one.
TShowOverlay* CreateShowOverlay(const TShowOverlayParams& params);

}  // namespace slm
