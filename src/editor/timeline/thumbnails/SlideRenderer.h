// TSlideRenderer: renders one slide of a project into a bitmap of a requested size, off screen,
// as the slide looks when its incoming transition has ended. It runs on one thread only (the
// drawer's context belongs to the thread that opened it).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TDrawDevice;
class TDrawManager;
class TIniList;
class TSlmSlide;
class TSlmSlideHost;
class TSysBitmap;

// The largest even size of the aspect (width / height) in the box: (round(aspect * h), h) when
// w / h >= aspect, else (w, round(w / aspect)); an odd side is raised by 1, then the width is kept
// at least 8 and the height at least 6, and both at most the box.
TPoint FitAspect(int32_t boxWidth, int32_t boxHeight, double aspect);

// Answers a slide's request for a project section by name (nil when there is none); the renderer
// does not take the section over.
using TSectionCallback = std::function<TIniList*(const std::u16string& name)>;

class TSlideRenderer : public TRefObject {
 public:
  explicit TSlideRenderer(TSectionCallback sections);
  // Frees the slide, its host, the manager and the device (on the renderer's own thread).
  void Dispose() override;

  // Loads the slide for drawing into a box of width x height and returns the fitted size. The three
  // sections must be given and the box positive (asserted); with takeOwnership the renderer takes
  // them over, else it keeps copies. Rendering happens at the fitted size plus a one-pixel border.
  virtual TPoint Prepare(TIniList* slideSection, TIniList* mainSection, int32_t width, int32_t height,
                         double transitionIn, double transitionOut, int32_t slideIndex, bool takeOwnership,
                         TIniList* timesSection);
  // Draws the slide at the end of its incoming transition (or the start of its outgoing one, when
  // earlier) and copies it without the border into the surface ("R8G8B8" of the fitted size).
  // True when the draw succeeded and the slide has everything loaded.
  virtual bool RenderStep(TSysBitmap* surface);

  // The size drawn at: the fitted size plus 2 each way.
  TPoint RenderSize() const { return mRenderSize; }
  TSlmSlide* Slide() const { return mSlide; }
  TDrawManager* Manager() const { return mManager; }

 protected:
  ~TSlideRenderer() override = default;

 private:
  TIniList* ResolveSection(const std::u16string& name);
  void FreeSlide();
  void FreeSections();

  TSectionCallback mSections;
  TDrawDevice* mDevice = nullptr;
  TDrawManager* mManager = nullptr;
  TSysBitmap* mBitmap = nullptr;  // "R8G8B8" of the render size, kept while the size stays
  TPoint mRenderSize;
  TPoint mFittedSize;
  TIniList* mMain = nullptr;
  TIniList* mSlideSection = nullptr;
  TIniList* mTimes = nullptr;
  TSlmSlideHost* mHost = nullptr;
  TSlmSlide* mSlide = nullptr;
  TPoint mScreenSize;
};

}  // namespace slm
