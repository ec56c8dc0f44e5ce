/*
 * Places the show window and carries requests and reports between it and the engine. CreateEngine
 * builds the device and engine once and lays the window out from the document; Open passes the
 * engine a copy of the document, and seeks, pauses, pointer input and captures then travel through
 * the engine's event list. Reports return through the lambdas set in CreateEngine to
 * EnginePosition, HandleEngineEvent and ShowForm. The engine's opened event lays the window out
 * again with the sizes it carries. StopEngine cuts both sets of callbacks before the engine stops,
 * and Dispose frees the engine only after that.
 */
#include "player/viewer/kvSlmShowViewer.h"

#include <algorithm>
#include <cmath>

#include "engine/show/kvSlmEngine2.h"
#include "engine/show/kvSlmEngineTypes.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/app/kvApplication.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "imaging/pixels/kvImage.h"
#include "player/app/kvShowDisplay.h"
#include "render/device/kxScreen.h"
#include "render/gl/DXDev3D.h"
#include "toolkit/forms/kvForms.h"

namespace slm {

TRect ShowWindowBounds(const TRect& area, const TPoint& showSize, const TPoint& decoration, bool fullScreen) {
  const int32_t areaWidth = area.Right - area.Left;
  const int32_t areaHeight = area.Bottom - area.Top;
  TPoint outer = fullScreen ? TPoint{areaWidth, areaHeight} : showSize;
  outer.X += decoration.X;
  outer.Y += decoration.Y;
  // A 2000x1000 show with a 16x39 frame in a 1920x1080 area needs 2016x1039 and is too wide. The
  // scale is min(1904/2000, 1041/1000) = 0.952, so the outer size becomes 1920x991. Only the
  // client is scaled, since the frame keeps its thickness. An empty show size skips this and the
  // division by zero it would bring.
  if ((outer.X > areaWidth || outer.Y > areaHeight) && showSize.X > 0 && showSize.Y > 0) {
    const double scale =
        std::min(double(areaWidth - decoration.X) / showSize.X, double(areaHeight - decoration.Y) / showSize.Y);
    outer.X = int32_t(std::lround(showSize.X * scale)) + decoration.X;
    outer.Y = int32_t(std::lround(showSize.Y * scale)) + decoration.Y;
  }
  // Division truncating towards zero, as C++ does.
  const int32_t left = (area.Left + area.Right - outer.X) / 2;
  // Adding both edges centres the window also in an area that does not start at zero: from -1080
  // to 0 with an outer height of 480, top is (-1080 + 0 - 480) / 2 = -780.
  const int32_t top = (area.Top + area.Bottom - outer.Y) / 2;
  return TRect{left, top, left + outer.X, top + outer.Y};
}

// The host area comes before both monitor switches, but only when it has a width and a height.
TRect ViewerArea(const TViewerSwitches& switches) {
  if (switches.HostArea.Right > switches.HostArea.Left && switches.HostArea.Bottom > switches.HostArea.Top)
    return switches.HostArea;
  kxscreen::TScreen* screen = kxscreen::GetScreen();
  if (switches.DesktopAlign) return screen->GetDesktopRect();
  TRect rect;
  kxscreen::GetMonitorRect(screen->GetMonitor(SelectDisplay(*screen, switches.Display)), rect);
  return rect;
}

TSlmShowViewer::TSlmShowViewer(TKvForm* form) : mForm(form) {
  SLM_ASSERT(form != nullptr, "kvSlmShowViewer: no window");
}

// The engine must be stopped before it is freed, because its callbacks hold this object.
void TSlmShowViewer::Dispose() {
  StopEngine();
  FreeAndNil(Engine);
  TRefObject::Dispose();
}

// Empty here. An override can change the copy it is given without touching the caller's document,
// as Open calls this between cloning and opening.
void TSlmShowViewer::DocumentAssigned(TIniFile*) {}

// The value is kept as well as passed on, so a call made before CreateEngine takes effect when the
// engine is made.
void TSlmShowViewer::SetInteractive(bool value) {
  Interactive = value;
  if (Engine != nullptr) Engine->MarksEnabled = value;
}

void TSlmShowViewer::SetHiderColor(uint32_t colour) {
  HiderColor = colour;
  if (Engine != nullptr) Engine->HiderColor = colour;
}

// A second call returns at once, even with another document; the window then gets its new layout
// from the opened event.
void TSlmShowViewer::CreateEngine(TIniFile* document) {
  if (Engine != nullptr) return;
  TRef<TSysDevice> device = MakeRef<TSysDevice>(mForm);
  TPoint origin;
  mForm->ClientToScreen(TPoint{0, 0}, origin);
  TRect client;
  mForm->GetClientRect(client);
  device->SetBounds(client, origin, false);
  // The draw controller owns the device from here.
  Engine = New<TSlmEngine>(GetApplication(), device.Detach(), true, true, false, DrawerHooks);
  Engine->OnFirstFrame = [this](TCustomSlmEngine*) { ShowForm(); };
  // The engine reports time, length, ended, while EnginePosition takes position, ended, length:
  // the order changes here.
  Engine->OnPosition = [this](TCustomSlmEngine*, int32_t time, int32_t length, bool ended) {
    EnginePosition(time, ended, length);
  };
  Engine->OnEvent = [this](TCustomSlmEngine*, TSlmEventData* event) { HandleEngineEvent(event); };
  Engine->HiderColor = HiderColor;
  Engine->MarksEnabled = Interactive;
  // Without a document the engine exists but the window keeps its present place.
  if (document == nullptr) return;
  int32_t width = 0, height = 0, mode = kShowFullScreen;
  // A document without this key counts as full screen.
  if (document->ReadInteger(u"main", u"opt_scr_full", 1) == 1) {
    const TRect& host = Switches.HostArea;
    const TPoint size = host.Right > host.Left ? TPoint{host.Right - host.Left, host.Bottom - host.Top}
                                               : kxscreen::GetScreen()->GetPrimarySize();
    width = size.X;
    height = size.Y;
  } else {
    width = document->ReadInteger(u"main", u"opt_scr_width", 640);
    height = document->ReadInteger(u"main", u"opt_scr_height", 480);
    mode = document->ReadBool(u"main", u"opt_withoutborder", true) ? kShowBorderless : kShowFramed;
  }
  // The window has its place before the engine's own layout event arrives.
  LayOut(width, height, mode);
}

// The order matters: the engine must exist, and DocumentAssigned must have seen the copy, before
// the show is opened.
void TSlmShowViewer::Open(TFileAccessor* accessor, TIniFile* document, int32_t startMs) {
  SLM_ASSERT(document != nullptr, "kvSlmShowViewer: no document");
  CreateEngine(document);
  TIniFile* copy = static_cast<TIniFile*>(document->Clone());
  DocumentAssigned(copy);
  OpenShowInEngine(Engine, accessor, copy, startMs);
}

// Paused starts as true, so on a new viewer SetPaused(true) posts nothing and the first
// SetPaused(false) is posted. Without an engine only the flag changes.
void TSlmShowViewer::SetPaused(bool value) {
  if (value == Paused) return;
  Paused = value;
  if (Engine != nullptr) Engine->EventList()->Post(kEngineMode, New<TModeData>(value));
}

// A seek is an open request that fills in only a tag and a time. Position takes the new time at
// once, before the engine reports it.
void TSlmShowViewer::Seek(int32_t ms) {
  if (ms < 0) return;
  Position = ms;
  if (Engine == nullptr) return;
  TOpenParams* request = New<TOpenParams>();
  request->Tag = Engine->NextOpenCounter();
  request->PositionMs = ms;
  Engine->EventList()->Post(kEngineOpen, request);
}

// A negative time skips only the seek; the pause state is still applied. The seek is posted ahead
// of the mode change.
void TSlmShowViewer::SeekAndPause(int32_t ms, bool paused) {
  Seek(ms);
  SetPaused(paused);
}

// Both mouse entry points end here. The action is copied into the event, so the caller's object
// may go away after the call; a null action leaves the event's own default.
void TSlmShowViewer::PostMouse(uint8_t modifiers, int32_t x, int32_t y, int32_t button, uint8_t type,
                               const TSlmActionInfo* action) {
  if (Engine == nullptr || !Engine->Running()) return;
  TEngineMouseData* data = New<TEngineMouseData>();
  data->Pointer = TEnginePointer{modifiers, x, y, button, type};
  if (action != nullptr) data->Action = *action;
  Engine->EventList()->Post(kEngineMouse, data);
}

void TSlmShowViewer::MouseInput(uint8_t modifiers, int32_t x, int32_t y, int32_t button, uint8_t type) {
  PostMouse(modifiers, x, y, button, type, nullptr);
}

void TSlmShowViewer::MouseInputWithAction(uint8_t modifiers, int32_t x, int32_t y, int32_t button, uint8_t type,
                                          const TSlmActionInfo& action) {
  PostMouse(modifiers, x, y, button, type, &action);
}

void TSlmShowViewer::Help() {
  if (Engine != nullptr) Engine->EventList()->Post(kEngineShowHelp, nullptr);
}

void TSlmShowViewer::CloseDialog() {
  if (Engine != nullptr) Engine->EventList()->Post(kEngineCloseDialog, nullptr);
}

// The picture does not come back from this call but later, as a capture event that
// HandleEngineEvent passes to OnImage.
void TSlmShowViewer::Capture() {
  if (Engine != nullptr && Engine->Running()) Engine->EventList()->Post(kEngineCaptureFrame, nullptr);
}

// The callbacks go first, so no report reaches the owner during the stop. The engine object itself
// stays until Dispose.
void TSlmShowViewer::StopEngine() {
  OnPosition = nullptr;
  OnAction = nullptr;
  OnImage = nullptr;
  if (Engine == nullptr) return;
  Engine->OnFirstFrame = nullptr;
  Engine->OnPosition = nullptr;
  Engine->OnEvent = nullptr;
  Engine->Stop();
}

void TSlmShowViewer::ShowForm() {
  if (mForm->Visible()) return;
  mForm->Show();
  // The first frame went to a hidden window: the shown window is drawn again.
  if (Engine != nullptr && Engine->Controller != nullptr)
    if (TDrawDevice* device = Engine->Controller->Device)
      if (device->OnRepaint) device->OnRepaint(device);
}

// Both fields are stored before the callback, so a handler that reads them from the sender sees
// the new values.
void TSlmShowViewer::EnginePosition(int32_t position, bool ended, int32_t length) {
  Position = position;
  Length = length;
  if (OnPosition) OnPosition(this, position, ended);
}

void TSlmShowViewer::HandleEngineEvent(TSlmEventData* event) {
  if (event == nullptr) return;
  switch (event->Id) {
    case kEngineAction: {
      if (!OnAction) return;
      TSlmActionInfo action;
      // Missing numbers leave the action's defaults: {2, 5} sets Kind 2 and Param 5, {2} sets only
      // Kind. Kind is cut to one byte.
      if (!event->Ints.empty()) action.Kind = uint8_t(event->Ints[0]);
      if (event->Ints.size() > 1) action.Param = event->Ints[1];
      if (auto* text = dynamic_cast<TStrValue*>(event->Data)) action.Text = text->Value;
      OnAction(this, action);
      return;
    }
    case kEngineCapture:
      // The handler gets null when the event carries no picture.
      if (OnImage) OnImage(this, dynamic_cast<TImage*>(event->Data));
      return;
    case kEngineOpened:
      if (event->Ints.size() >= 3) LayOut(event->Ints[0], event->Ints[1], event->Ints[2]);
      return;
    default:
      return;
  }
}

// Runs from CreateEngine and again for each opened event that has width, height and mode. The
// border style is set before the frame is measured, because the frame's size depends on it;
// unframed windows leave the decoration out.
void TSlmShowViewer::LayOut(int32_t width, int32_t height, int32_t mode) {
  const bool framed = mode == kShowFramed;
  mForm->SetBorderStyle(framed ? (Switches.Resize ? 1 : 5) : 0);
  const TRect area = ViewerArea(Switches);
  TPoint decoration;
  if (framed) mForm->Controller()->GetNonClientSize(decoration);
  const TRect bounds = ShowWindowBounds(area, TPoint{width, height}, decoration, mode == kShowFullScreen);
  mForm->SetBounds(bounds);
  if (Engine == nullptr || Engine->Controller == nullptr || Engine->Controller->Device == nullptr) return;
  TDrawDevice* device = Engine->Controller->Device;
  TPoint origin;
  mForm->ClientToScreen(TPoint{0, 0}, origin);
  // The client size is worked out from the bounds just set: an outer 1920x991 with a 16x39 frame
  // gives 1904x952.
  const TRect client{0, 0, bounds.Right - bounds.Left - decoration.X, bounds.Bottom - bounds.Top - decoration.Y};
  // Inside another program's window the show fills that window; the system's full screen is not
  // the window's to take.
  const bool hosted = Switches.HostArea.Right > Switches.HostArea.Left;
  device->SetBounds(client, origin, mode == kShowFullScreen && !hosted);
  // The device keeps one wrapper, made at the first layout and updated later. It holds the outer
  // window rectangle, not the client's.
  TRectangleWrapper* wrapper = device->FindAttached<TRectangleWrapper>();
  if (wrapper == nullptr) {
    wrapper = New<TRectangleWrapper>();
    device->Attach(wrapper);
  }
  wrapper->Rect = bounds;
}

}  // namespace slm
