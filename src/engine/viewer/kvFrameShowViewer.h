// The windowless control that shows a playing show inside an editor window: it owns a draw-device
// control and one show engine on that device, and turns the host's wishes (open this document at
// this time, seek, pause, hider colour, sharpening) into engine requests. Main thread only; the
// engine is reached through its queue, except for the first opening, made before its thread runs.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/show/kvSlmDrawController.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFileAccessor;
class TFrameDrawDevice;
class TIniFile;
class TSlmEngine;

class TFrameShowViewer : public TFrameControl {
 public:
  explicit TFrameShowViewer(TDrawFrame* frame);
  // Stops and frees the engine, then the control.
  void Dispose() override;
  void AfterResize() override;

  // The device control and the engine (paused, without navigation bar) when missing.
  void CreateEngine();
  // The engine always gets an accessor and (without takeDocument) a document of its own. Before
  // the engine thread runs the show opens here and the thread starts; later openings are posted.
  void OpenShow(TFileAccessor* accessor, TIniFile* document, bool takeDocument, bool callDocumentHook,
                int32_t startMs);
  void OpenShowCopy(TFileAccessor* accessor, TIniFile* document, int32_t startMs) {
    OpenShow(accessor, document, false, true, startMs);
  }
  // A negative time posts nothing.
  void SetPosition(int32_t ms);
  void SeekAndSetPaused(int32_t ms, bool paused);
  virtual void SetPaused(bool value);
  // 0xRRGGBB.
  void SetHiderColor(uint32_t colour);
  // Shown at once: the device is told to redraw.
  void SetSharpen(float value);
  virtual void DocumentOpening(TIniFile* document);
  // The device control covers the viewer.
  virtual void Layout();

  TSlmEngine* Engine = nullptr;
  TFrameDrawDevice* DeviceControl = nullptr;  // a child control (the tree owns it)
  bool Paused = true;
  uint32_t HiderColor = 0;
  float Sharpen = 0;
  int32_t ShowLength = 0;
  TSlmHostCallbacks SlideHostCallback;
  // The drawer of the engines made here.
  TShowDrawerHooks DrawerHooks = ShowDrawerHooks;

  std::function<void(TFrameShowViewer* sender)> OnEngineCreated;
  std::function<void(TFrameShowViewer* sender, int32_t timeMs)> OnPosition;
  std::function<void(TFrameShowViewer* sender, TIniFile* document)> OnDocument;

 protected:
  ~TFrameShowViewer() override = default;
};

// A viewer on a new child frame of the parent (the tree holds it).
TFrameShowViewer* CreateFrameShowViewer(TFrameControl* parent);

// Gives the engine a show: opened and run at once, or posted as an open request once its thread
// runs. The engine takes the document and an accessor of its own (a fresh one in place of the
// shared accessor, decoding as that one does; else a clone).
void OpenShowInEngine(TSlmEngine* engine, TFileAccessor* accessor, TIniFile* document, int32_t startMs);

}  // namespace slm
