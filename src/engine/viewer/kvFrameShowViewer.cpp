/*
 * Hosts a show engine in a frame control and drives it. The engine and its drawing device are
 * created when the first show is opened, and most later requests reach the engine as events posted
 * to its list. Opening a show gives the engine its own file accessor and, unless the caller hands
 * the document over, its own copy of the document.
 */
#include "engine/viewer/kvFrameShowViewer.h"

#include "engine/show/kvSlmEngine2.h"
#include "foundation/app/kvApplication.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/native/kvDrawDevice.h"
#include "toolkit/native/kvFrameDrawDevice.h"

namespace slm {

TFrameShowViewer::TFrameShowViewer(TDrawFrame* frame) : TFrameControl(frame) {}

TFrameShowViewer* CreateFrameShowViewer(TFrameControl* parent) {
  SLM_ASSERT(parent != nullptr, "Assertion failure");
  return New<TFrameShowViewer>(parent->CreateChildFrame());
}

void TFrameShowViewer::Dispose() {
  if (Engine != nullptr) {
    // The position callback captures this viewer, so it is detached before the engine stops. The
    // engine is freed before the base class frees the child control whose device it was given.
    Engine->OnPosition = nullptr;
    Engine->OnFirstFrame = nullptr;
    Engine->Stop();
    FreeAndNil(Engine);
  }
  DeviceControl = nullptr;  // freed with the children
  TFrameControl::Dispose();
}

void TFrameShowViewer::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

void TFrameShowViewer::Layout() {
  if (DeviceControl != nullptr) DeviceControl->SetBounds(TRect{0, 0, Width(), Height()});
}

void TFrameShowViewer::CreateEngine() {
  if (Engine != nullptr) return;
  if (DeviceControl == nullptr && CreateFrameDrawDeviceHook != nullptr) {
    DeviceControl = CreateFrameDrawDeviceHook(CreateChildFrame(), "FrameShowViewer.DrawDevice");
    // A control created after the last resize would otherwise have no bounds until the next one.
    Layout();
  }
  TDrawDevice* device = DeviceControl != nullptr ? DeviceControl->GetDevice() : nullptr;
  Engine = New<TSlmEngine>(GetApplication(), device, false, true, true, DrawerHooks);
  Engine->OnFirstFrame = [](TCustomSlmEngine*) {};
  Engine->OnPosition = [this](TCustomSlmEngine*, int32_t time, int32_t length, bool) {
    // Stored before the handler is called, so the handler can already read the length belonging to
    // this position.
    ShowLength = length;
    if (OnPosition) OnPosition(this, time);
  };
  Engine->SlideHostCallback = SlideHostCallback;
  Engine->HiderOverride = true;
  Engine->HiderColor = HiderColor;
  if (OnEngineCreated) OnEngineCreated(this);
}

void TFrameShowViewer::OpenShow(TFileAccessor* accessor, TIniFile* document, bool takeDocument,
                                bool callDocumentHook, int32_t startMs) {
  SLM_ASSERT(document != nullptr, "Assertion failure");
  CreateEngine();
  if (!takeDocument) {
    document = static_cast<TIniFile*>(document->Clone());
  }
  // The hook runs after the copy is made: its changes reach the document being shown, while a
  // caller who kept the document sees none of them.
  if (callDocumentHook) DocumentOpening(document);
  OpenShowInEngine(Engine, accessor, document, startMs);
}

void TFrameShowViewer::SetPosition(int32_t ms) {
  if (ms < 0 || Engine == nullptr) return;
  TOpenParams* request = New<TOpenParams>();
  // A seek uses the same event and counter as opening a show, but fills in only the tag and the
  // position. Negative positions and calls before the engine exists are ignored.
  request->Tag = Engine->NextOpenCounter();
  request->PositionMs = ms;
  Engine->EventList()->Post(kEngineOpen, request);
}

void TFrameShowViewer::SeekAndSetPaused(int32_t ms, bool paused) {
  SetPosition(ms);
  SetPaused(paused);
}

void TFrameShowViewer::SetPaused(bool value) {
  if (value == Paused) return;
  Paused = value;
  // Posted only on a real change, since setting the current value returns early.
  if (Engine != nullptr) Engine->EventList()->Post(kEngineMode, New<TModeData>(value));
}

void TFrameShowViewer::SetHiderColor(uint32_t colour) {
  HiderColor = colour;
  if (Engine != nullptr) Engine->HiderColor = colour;
}

void TFrameShowViewer::SetSharpen(float value) {
  Sharpen = value;
  if (Engine == nullptr || DeviceControl == nullptr) return;
  Engine->Sharpen = value;
  Engine->SharpenOverride = true;
  if (TDrawDevice* device = DeviceControl->GetDevice())
    if (device->OnRepaint) device->OnRepaint(device);
}

void TFrameShowViewer::DocumentOpening(TIniFile* document) {
  if (OnDocument) OnDocument(this, document);
}

void OpenShowInEngine(TSlmEngine* engine, TFileAccessor* accessor, TIniFile* document, int32_t startMs) {
  TFileAccessor* own = nullptr;
  // The shared accessor is not handed to the engine: a new one is made that takes over only its
  // loader callback. Any other accessor is cloned, so the caller keeps the one passed in.
  if (accessor == nullptr || accessor == SharedFileAccessor()) {
    own = CreateFileAccessor();
    if (accessor != nullptr) own->Source()->LoaderCallback = accessor->Source()->LoaderCallback;
  } else {
    own = accessor->Clone();
  }
  // A running engine gets the new show as an event to process itself; an idle one is opened
  // directly and then started, in that order.
  if (engine->Running()) {
    TOpenParams* request = New<TOpenParams>();
    request->Tag = engine->NextOpenCounter();
    request->Accessor = own;
    request->Document = document;
    request->PositionMs = startMs;
    engine->EventList()->Post(kEngineOpen, request);
    return;
  }
  engine->Open(own, document, true, true, startMs);
  engine->Run();
}

}  // namespace slm
