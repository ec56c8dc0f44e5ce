/*
 * Draws one slide off screen as a still picture fitted into a given box. Prepare must come first:
 * it takes the slide's settings, sets up the drawing size and loads the slide, and RenderStep then
 * draws it and copies the result out. The device, draw manager and bitmap are kept from one
 * Prepare to the next, while the slide, its host and the sections are replaced each time.
 */
#include "editor/timeline/thumbnails/SlideRenderer.h"

#include <algorithm>
#include <cmath>

#include "editor/timeline/thumbnails/kvEditorDraw.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/drawer/DrawManager3D2.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmSlide.h"
#include "toolkit/native/kvDrawDevice.h"

namespace slm {

// The box's tighter side decides: 200 x 100 at 4:3 is limited by its height, giving 133 x 100 and,
// made even, 134 x 100. The aspect must be above zero, since the other branch divides by it.
TPoint FitAspect(int32_t boxWidth, int32_t boxHeight, double aspect) {
  TPoint size;
  if (boxHeight > 0 && double(boxWidth) / boxHeight >= aspect)
    size = TPoint{int32_t(std::lround(aspect * boxHeight)), boxHeight};
  else
    size = TPoint{boxWidth, int32_t(std::lround(boxWidth / aspect))};
  size.X += size.X & 1;
  size.Y += size.Y & 1;
  // A tiny box wins over the minimum: the picture never leaves its box.
  size.X = std::min(std::max(size.X, 8), boxWidth);
  // Capping comes last because rounding up to even can pass the box by a pixel. A 5 x 4 box
  // therefore gives 5 x 4, odd and below the 8 x 6 minimum.
  size.Y = std::min(std::max(size.Y, 6), boxHeight);
  return size;
}

TSlideRenderer::TSlideRenderer(TSectionCallback sections) : mSections(std::move(sections)) {}

void TSlideRenderer::Dispose() {
  // The slide and host go first: the host's callbacks use the manager and the sections freed after
  // them.
  FreeSlide();
  FreeSections();
  FreeAndNil(mManager);
  FreeAndNil(mBitmap);
  FreeAndNil(mDevice);
  TRefObject::Dispose();
}

// The slide was created on the host, so it is freed before it.
void TSlideRenderer::FreeSlide() {
  FreeAndNil(mSlide);
  FreeAndNil(mHost);
}

void TSlideRenderer::FreeSections() {
  FreeAndNil(mMain);
  FreeAndNil(mSlideSection);
  FreeAndNil(mTimes);
}

// Main and Times come from the sections held here; other names go to the callback, and without one
// the result is null.
TIniList* TSlideRenderer::ResolveSection(const std::u16string& name) {
  if (SameTextW(name, u"Main")) return mMain;
  if (SameTextW(name, u"Times")) return mTimes;
  return mSections ? mSections(name) : nullptr;
}

TPoint TSlideRenderer::Prepare(TIniList* slideSection, TIniList* mainSection, int32_t width, int32_t height,
                               double transitionIn, double transitionOut, int32_t slideIndex, bool takeOwnership,
                               TIniList* timesSection) {
  SLM_ASSERT(slideSection != nullptr && mainSection != nullptr && timesSection != nullptr && width > 0 && height > 0,
             "Assertion failure");
  FreeSlide();
  FreeSections();
  // Either way the renderer ends up owning three sections and frees them itself. Without ownership
  // it works on clones, so the caller keeps its own.
  if (takeOwnership) {
    mSlideSection = slideSection;
    mMain = mainSection;
    mTimes = timesSection;
  } else {
    mSlideSection = slideSection->Clone();
    mMain = mainSection->Clone();
    mTimes = timesSection->Clone();
  }

  mScreenSize = TPoint{ReadInteger(FindKey(mMain, u"opt_scr_width"), 640),
                       ReadInteger(FindKey(mMain, u"opt_scr_height"), 480)};
  const double aspect = mScreenSize.Y > 0 && mScreenSize.X > 0 ? double(mScreenSize.X) / mScreenSize.Y : 4.0 / 3.0;
  mFittedSize = FitAspect(width, height, aspect);
  // One extra pixel on each side, which RenderStep leaves out by copying from (1, 1): 134 x 100 is
  // drawn at 136 x 102.
  const TPoint renderSize{mFittedSize.X + 2, mFittedSize.Y + 2};
  const bool resized = renderSize != mRenderSize;
  mRenderSize = renderSize;

  if (mDevice == nullptr) mDevice = New<TDrawDevice>(nullptr);
  if (mManager == nullptr) {
    mManager = New<TDrawManager>();
    mManager->Mode = TDrawManager::kModeReadBack;
  }
  mManager->UnsharpAmount = float(ReadFloat(FindKey(mMain, u"opt_scr_unsharpamount"), 0));
  if (resized) {
    // The drawer's back buffer follows the device only when it opens: reopen at the new size.
    mManager->Close();
    mDevice->SetBounds(TRect{0, 0, renderSize.X, renderSize.Y}, TPoint{0, 0}, false);
    // The manager holds a plain pointer to the bitmap, so it must be given the new one before it
    // draws again.
    FreeAndNil(mBitmap);
    mBitmap = CreateDirectSysBitmap(renderSize.X, renderSize.Y, FormatR8G8B8);
    mManager->Bitmap = mBitmap;
  }
  mManager->SetDevice(mDevice);

  TSlmHostCallbacks callbacks;
  // The callbacks capture this, so the host must not outlive the renderer.
  callbacks.EffectBufferSize = [this](TPoint& size) { size = mManager->GetSize(); };
  callbacks.Camera = [this](TVec3& eye) { eye = mManager->GetCentre(); };
  callbacks.Section = [this](const std::u16string& name) { return ResolveSection(name); };
  mHost = New<TSlmSlideHost>(CreateFileAccessor(), true, ReadString(mMain, u"PathToButtons", u""),
                             std::move(callbacks));
  mHost->ScreenWidth = mScreenSize.X;
  mHost->ScreenHeight = mScreenSize.Y;
  mHost->SlidesCount = ReadInteger(FindKey(mTimes, u"opt_slidescount"), 1);

  mSlide = New<TSlmSlide>(mHost, 0);
  mSlide->SetSize(TFloatPoint{float(renderSize.X), float(renderSize.Y)});
  mSlide->ScreenPos = TFloatPoint{renderSize.X / 2.0f, renderSize.Y / 2.0f};
  mSlide->Load(mMain, mSlideSection, mTimes, false, slideIndex, transitionIn, transitionOut, false);
  return mFittedSize;
}

bool TSlideRenderer::RenderStep(TSysBitmap* surface) {
  if (mSlide == nullptr || mManager == nullptr || !mManager->IsOpen()) return false;
  // The earlier of the two times is used: 2 and 7 give 2, while overlapping effects with 5 and 4
  // give 4.
  const double t = std::min(mSlide->GetOriginTime(kOriginPrevEffectEnd), mSlide->GetOriginTime(kOriginNextEffectBegin));
  mSlide->Update(true, t);
  TDrawItem* const items[1] = {mSlide};
  const bool drawn = mManager->Draw(items, 0, nullptr);
  if (drawn && surface != nullptr)
    surface->CopyRect(TRect{0, 0, surface->Width(), surface->Height()}, mBitmap, TPoint{1, 1});
  // False after a successful draw means the slide has changed meanwhile and another step is
  // needed, although the surface already holds this picture.
  return drawn && !mSlide->IsChanged();
}

}  // namespace slm
