// The slide preview window: one slide of the project drawn as a still, fully entered, at the size
// the show takes on the main window's monitor, in a borderless window over that whole monitor;
// any key or mouse button closes it. Main thread only.
#pragma once
#include <cstdint>

#include "platform/base/WinTypes.h"
#include "publish/preview/PreviewDrawer.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TDrawDevice;
class TFileAccessor;
class TIniList;
class TImage;
class TPreviewDrawer;
class TSlmProject;
class TSlmSlide;
class TSlmSlideHost;
class TSysBitmap;

// The index of the slide the next window shows; the opener sets it.
extern int32_t SlidePreviewIndex;

class TFormSlidePreview : public TClosingPreview {
 public:
  TFormSlidePreview(TFrameControl* host, bool fitToHost) : TClosingPreview(host, fitToHost) {}
  // Frees the slide, the host, the device and the draw manager.
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void RefreshTick() override;
  void AfterResize() override;

  // The slide at the index of the project, on the monitor of the rectangle; false when the project
  // has no such slide.
  bool ShowSlide(TSlmProject* project, int32_t index, const TRect& monitorOf);
  // The display changed: the show size again and, when it differs, the slide at the new size.
  void DisplayChanged();

  TPreviewDrawer* Drawer() const { return mDrawer; }
  TSlmSlide* Slide() const { return mSlide; }
  TSysBitmap* Picture() const { return mBitmap; }
  TPoint ShowSize() const { return mShowSize; }
  // The slide drew with everything loaded.
  bool Complete() const { return mComplete; }
  // Draws the slide once more; true when it drew with everything loaded.
  bool RenderStep();

 protected:
  ~TFormSlidePreview() override = default;

 private:
  void Build();
  void FreeSlide();
  TIniList* ResolveSection(const std::u16string& name);

  TSlmProject* mProject = nullptr;  // not held: the window is modal over the project's window
  int32_t mIndex = 0;
  TRect mMonitorOf;
  TPoint mShowSize;
  TIniList* mMain = nullptr;
  TIniList* mSlideSection = nullptr;
  TIniList* mTimes = nullptr;
  double mTransitionIn = 0;
  double mTransitionOut = 0;
  TDrawDevice* mDevice = nullptr;
  TPreviewDrawer* mDrawer = nullptr;
  TSysBitmap* mBitmap = nullptr;
  TImage* mImage = nullptr;
  TSlmSlideHost* mHost = nullptr;
  TSlmSlide* mSlide = nullptr;
  bool mComplete = false;
  int32_t mAttempts = 0;
};

// Makes the window over the monitor of the rectangle (the main window's) for the slide at
// SlidePreviewIndex; nil when there is no host form or no such slide. The caller holds the services.
TFormSlidePreview* CreateSlidePreview(TSlmProject* project, const TRect& monitorOf, TRef<TFormServices>& services);
// Shows it modally over the owner and frees it.
void ShowSlidePreviewWindow(TFormServices* owner, TSlmProject* project, const TRect& monitorOf, int32_t index);

}  // namespace slm
