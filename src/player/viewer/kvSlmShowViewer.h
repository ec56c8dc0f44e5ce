// The player's show viewer: it makes the draw device over the main window and the show engine over
// that device, lays the window out for the show (full screen, framed or borderless, on the chosen
// monitor), forwards openings, seeks, pauses, pointer events and help, dialog and capture requests
// to the engine thread as events, and hands the engine's position reports, actions and captured
// pictures back to the window through three callbacks. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/show/kvSlmDrawController.h"
#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "player/app/kvFormDevice.h"
#include "slide/objects/kvSlmActionInfo.h"

namespace slm {

class TCustomSlmEngine;
class TFileAccessor;
class TImage;
class TIniFile;
class TKvForm;
class TSlmEngine;
class TSlmEventData;

// The draw device of the player's main window: the form's device, which follows the form's size
// and cursor.
class TSysDevice : public TKvFormDevice {
 public:
  using TKvFormDevice::TKvFormDevice;

 protected:
  ~TSysDevice() override = default;
};

// Window modes of the layout event.
constexpr int32_t kShowFullScreen = 0;
constexpr int32_t kShowFramed = 1;
constexpr int32_t kShowBorderless = 2;

// The outer window rectangle of a show of showSize in the area: the client is the area's size in
// full screen, else the show's size; decoration is what the window frame adds. A window that does
// not fit is scaled down, keeping the show's aspect, and every window is centred in the area.
TRect ShowWindowBounds(const TRect& area, const TPoint& showSize, const TPoint& decoration, bool fullScreen);

// Which monitors the viewer may use (the chosen one, or all together).
struct TViewerSwitches {
  bool Resize = false;        // a framed window gets a sizeable border
  bool DesktopAlign = false;  // the show covers every monitor
  int32_t Display = 0;        // 1-based monitor number; 0 for the primary one
  // The window lies inside another program's window of this size (a screen-saver host's): a
  // full-screen show fills that window instead of a monitor. Empty for none.
  TRect HostArea{};
};

class TSlmShowViewer : public TRefObject {
 public:
  // The window is required (an assertion).
  explicit TSlmShowViewer(TKvForm* form);
  // Stops and frees the engine.
  void Dispose() override;
  // Called with the copy of every document before the engine gets it.
  virtual void DocumentAssigned(TIniFile* document);

  // The engine then honours the show's stop points and dialogs.
  void SetInteractive(bool value);
  // 0xRRGGBB; the engine uses it only when told to override the show's own colour.
  void SetHiderColor(uint32_t colour);
  // The device and the engine, once; with a document the window is laid out for the show at once.
  void CreateEngine(TIniFile* document);
  // The engine gets an accessor and a document of its own. Before its thread runs the show opens
  // here and the thread starts; later openings are posted.
  void Open(TFileAccessor* accessor, TIniFile* document, int32_t startMs);
  // Posts only a change.
  void SetPaused(bool value);
  // A negative time posts nothing.
  void Seek(int32_t ms);
  void SeekAndPause(int32_t ms, bool paused);
  // Dropped while the engine thread does not run.
  void MouseInput(uint8_t modifiers, int32_t x, int32_t y, int32_t button, uint8_t type);
  void MouseInputWithAction(uint8_t modifiers, int32_t x, int32_t y, int32_t button, uint8_t type,
                            const TSlmActionInfo& action);
  void Help();
  void CloseDialog();
  void Capture();
  // Clears the callbacks and stops the engine (its thread has ended on return).
  void StopEngine();

  // The engine's reports, on the main thread.
  void ShowForm();
  void EnginePosition(int32_t position, bool ended, int32_t length);
  void HandleEngineEvent(TSlmEventData* event);

  TKvForm* Form() const { return mForm; }
  TSlmEngine* Engine = nullptr;
  bool Paused = true;
  int32_t Position = 0;
  int32_t Length = 0;
  uint32_t HiderColor = 0;
  bool Interactive = false;
  // Read from the command line by the main window.
  TViewerSwitches Switches;
  // The drawer of the engine made here.
  TShowDrawerHooks DrawerHooks = ShowDrawerHooks;

  std::function<void(TSlmShowViewer* sender, int32_t position, bool ended)> OnPosition;
  std::function<void(TSlmShowViewer* sender, const TSlmActionInfo& action)> OnAction;
  std::function<void(TSlmShowViewer* sender, TImage* picture)> OnImage;

 protected:
  ~TSlmShowViewer() override = default;

 private:
  void LayOut(int32_t width, int32_t height, int32_t mode);
  void PostMouse(uint8_t modifiers, int32_t x, int32_t y, int32_t button, uint8_t type, const TSlmActionInfo* action);

  TKvForm* mForm;
};

// The rectangle the show is laid out in: every monitor together with DesktopAlign, else the monitor
// of Display (the primary one when there is no such monitor).
TRect ViewerArea(const TViewerSwitches& switches);

}  // namespace slm
