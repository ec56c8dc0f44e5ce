/*
 * Shows one slide, fully entered, as a still picture on the monitor of the main window. ShowSlide
 * copies the sections it needs, Build sets up the off-screen device, bitmap, host and slide, and
 * RenderStep draws into the bitmap, which Paint then centres on black. Because pictures may still
 * be loading, a refresh timer repeats RenderStep until a draw leaves the slide unchanged or the
 * attempts run out. A changed display size leads back to Build, which works from the stored
 * copies.
 */
#include "publish/preview/SlidePreview.h"

#include <algorithm>

#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/cache/RotationsLib2.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "publish/dialogs/SlmChooseDisplayFrame.h"
#include "publish/preview/PreviewDrawer.h"
#include "render/device/kxScreen.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmSlide.h"
#include "toolkit/native/kvDrawDevice.h"

namespace slm {

// Zero-based index of the slide that the next CreateSlidePreview shows; ShowSlidePreviewWindow
// sets it just before the call.
int32_t SlidePreviewIndex = 0;

namespace {

// Draws that may still find pictures loading before the slide shows as it is.
constexpr int32_t kMaxRenderAttempts = 200;

}  // namespace

void TFormSlidePreview::Dispose() {
  // The timer stops first so that no tick meets half-freed objects. The slide and host go before
  // the sections, drawer and device they work with, and the image before the bitmap it was made
  // from.
  StopRefreshTimer(this);
  FreeSlide();
  FreeAndNil(mMain);
  FreeAndNil(mSlideSection);
  FreeAndNil(mTimes);
  FreeAndNil(mDrawer);
  FreeAndNil(mImage);
  FreeAndNil(mBitmap);
  FreeAndNil(mDevice);
  TClosingPreview::Dispose();
}

void TFormSlidePreview::FreeSlide() {
  // The drawer does not hold the slide, so its pointer must be cleared before the slide is freed.
  if (mDrawer) mDrawer->Slide = nullptr;
  FreeAndNil(mSlide);
  FreeAndNil(mHost);
}

// Answers the host's requests for sections by name. "Main" and "Times" come from this window's
// copies, while "Slide3" gives the live section of item 2. "Slide" followed by something that is
// not a number yields 0 and so null, without a search in the project's file.
TIniList* TFormSlidePreview::ResolveSection(const std::u16string& name) {
  if (SameTextW(name, u"Main")) return mMain;
  if (SameTextW(name, u"Times")) return mTimes;
  if (name.size() > 5 && SameTextW(name.substr(0, 5), u"Slide") && mProject) {
    const int32_t number = StrToIntDefW(name.substr(5), 0);
    TSlide* slide = number >= 1 ? mProject->GetSlides()->GetItem(number - 1) : nullptr;
    return slide ? slide->GetSection() : nullptr;
  }
  return mProject ? mProject->GetIniFile()->FindSection(name) : nullptr;
}

bool TFormSlidePreview::ShowSlide(TSlmProject* project, int32_t index, const TRect& monitorOf) {
  TSlides* slides = project ? project->GetSlides() : nullptr;
  TSlide* slide = slides && index >= 0 ? slides->GetItem(index) : nullptr;
  TIniList* main = project ? project->GetIniFile()->FindSection(u"Main") : nullptr;
  // Everything is checked before a field changes, so a refused call leaves the previous slide in
  // place.
  if (slide == nullptr || slide->GetSection() == nullptr || main == nullptr) return false;
  mProject = project;
  mIndex = index;
  ListenToHostKeys();
  mMonitorOf = monitorOf;
  FreeAndNil(mMain);
  FreeAndNil(mSlideSection);
  FreeAndNil(mTimes);
  // Cloned so that a later Build can load the slide from the same data even if the project's own
  // sections have changed since.
  mMain = main->Clone();
  mSlideSection = slide->GetSection()->Clone();
  mTimes = New<TIniSection>();
  WriteProjectTimes(mTimes, project);
  mTransitionIn = slides->GetTransitionDuration(index, true);
  // A slide leaves during the next one's transition, so the out time is the next slide's in time,
  // or 0 for the last slide.
  mTransitionOut = index + 1 < slides->GetCount() ? slides->GetTransitionDuration(index + 1, true) : 0;
  Build();
  Invalidate();
  return true;
}

void TFormSlidePreview::Build() {
  GetShowSizeOnMonitor(mMonitorOf, mProject, true, mShowSize);
  // The hider colour and unsharp amount are read only when the drawer is made; later builds renew
  // just the size, device and slide.
  if (mDrawer == nullptr) {
    mDrawer = New<TPreviewDrawer>();
    mDrawer->ShowSize = mShowSize;
    mDrawer->HiderColor = static_cast<uint32_t>(mProject->GetInt(u"::opt_scr_hidercolor:0"));
    mDrawer->UnsharpAmount = static_cast<float>(mProject->GetFloat(u"::opt_scr_unsharpamount:0"));
  }
  FreeSlide();
  // The slide draws off screen at the show size, into a picture the window shows centred.
  if (mDevice == nullptr) mDevice = New<TDrawDevice>(nullptr);
  if (mBitmap == nullptr || mBitmap->Width() != mShowSize.X || mBitmap->Height() != mShowSize.Y) {
    // The drawer is closed before its device is resized and the bitmap it points to is freed. It
    // gets the new bitmap below.
    mDrawer->Close();
    mDevice->SetBounds(TRect{0, 0, mShowSize.X, mShowSize.Y}, TPoint{0, 0}, false);
    FreeAndNil(mImage);
    FreeAndNil(mBitmap);
    mBitmap = CreateDirectSysBitmap(mShowSize.X, mShowSize.Y, FormatR8G8B8);
    mBitmap->FillRect(TRect{0, 0, mShowSize.X, mShowSize.Y}, 0xFF000000u);
    mImage = ImageFromBitmap(mBitmap, false, u"slidepreview");
    mDrawer->Bitmap = mBitmap;
  }
  mDrawer->ShowSize = mShowSize;
  mDrawer->SetDevice(mDevice);

  // The callbacks use this window and its drawer, so the host must not outlive them; Dispose frees
  // the host before the drawer for that reason.
  TSlmHostCallbacks callbacks;
  callbacks.EffectBufferSize = [this](TPoint& size) { size = mDrawer->GetSize(); };
  callbacks.Camera = [this](TVec3& eye) { eye = mDrawer->GetCentre(); };
  callbacks.Section = [this](const std::u16string& name) { return ResolveSection(name); };
  TFileAccessor* accessor = CreateFileAccessor();
  // Pictures show turned as their stored rotation or orientation says.
  if (accessor && accessor->Source()) InstallRotationCallback(&accessor->Source()->LoaderCallback);
  // The rotation callback is already on the file source at this point, so pictures loaded for the
  // slide pass through it.
  mHost = New<TSlmSlideHost>(accessor, true, GetSlmProgram()->ButtonsFolder, std::move(callbacks));
  mHost->ScreenWidth = mProject->GetInt(u"::opt_scr_width:1920");
  mHost->ScreenHeight = mProject->GetInt(u"::opt_scr_height:1080");
  mHost->SlidesCount = mProject->GetSlides()->GetCount();
  mSlide = New<TSlmSlide>(mHost, mIndex);
  mSlide->SetSize(TFloatPoint{float(mShowSize.X), float(mShowSize.Y)});
  mSlide->ScreenPos = TFloatPoint{mShowSize.X / 2.0f, mShowSize.Y / 2.0f};
  mSlide->Load(mMain, mSlideSection, mTimes, false, mIndex, mTransitionIn, mTransitionOut, false);
  mDrawer->Slide = mSlide;
  mComplete = false;
  mAttempts = 0;
  // The first draw happens at once, and the timer is needed only when it was not complete. Both
  // counters are reset before it, so a rebuild gets its full number of attempts.
  RenderStep();
  if (!mComplete) StartRefreshTimer(this);
}

bool TFormSlidePreview::RenderStep() {
  if (mSlide == nullptr || mDrawer == nullptr || !mDrawer->IsOpen()) return false;
  ++mAttempts;
  // Fully entered: the end of its own transition (or the start of the next one, when earlier).
  const double t = std::min(mSlide->GetOriginTime(kOriginPrevEffectEnd), mSlide->GetOriginTime(kOriginNextEffectBegin));
  mSlide->Update(true, t);
  TDrawItem* const items[1] = {mSlide};
  const bool drawn = mDrawer->Draw(items, 0, nullptr);
  // A slide that still reports a change after drawing, for example because a picture has arrived,
  // needs another pass.
  mComplete = drawn && !mSlide->IsChanged();
  // A fresh picture of the bitmap: surfaces may keep what they made of the last one.
  if (drawn) {
    FreeAndNil(mImage);
    mImage = ImageFromBitmap(mBitmap, false, u"slidepreview");
  }
  Invalidate();
  return mComplete;
}

void TFormSlidePreview::RefreshTick() {
  // After 200 attempts the timer stops and the last drawn picture stays, so a picture that never
  // loads does not keep the window redrawing.
  if (mComplete || mAttempts >= kMaxRenderAttempts) {
    StopRefreshTimer(this);
    return;
  }
  RenderStep();
}

void TFormSlidePreview::DisplayChanged() {
  if (!mProject || !mSlide) return;
  TPoint size;
  GetShowSizeOnMonitor(mMonitorOf, mProject, true, size);
  // The same size needs no new slide; the target rectangle and the picture are refreshed either
  // way.
  if (size != mShowSize) Build();
  AfterResize();
}

void TFormSlidePreview::AfterResize() {
  TFormComponent::AfterResize();
  // The target is the show size, not the window's size, because the slide is drawn off screen and
  // only centred later in Paint.
  if (mDrawer) mDrawer->SetTargetRect(TRect{0, 0, mShowSize.X, mShowSize.Y});
  Invalidate();
}

void TFormSlidePreview::Paint(TDrawSurface* surface) {
  const TRect client{0, 0, Width(), Height()};
  surface->FillRect(client, 0xFF000000u);
  if (mImage == nullptr || mDrawer == nullptr) return;
  // Centred, clipped to the window; a slide that could not be drawn leaves it black.
  const int32_t x = (Width() - mShowSize.X) / 2, y = (Height() - mShowSize.Y) / 2;
  // A 1920 x 1080 show in a 1920 x 1200 window lands at x 0, y 60. A show larger than the window
  // gets negative offsets and is clipped evenly.
  surface->DrawBitmap(mImage, client, x, y);
}

TFormSlidePreview* CreateSlidePreview(TSlmProject* project, const TRect& monitorOf, TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TFormSlidePreview>(root, true, true);
      },
      kHostPopup);
  services = TRef<TFormServices>::Adopt(made);
  auto* window = static_cast<TFormSlidePreview*>(object);
  if (!window || !services) {
    services.Reset();
    return nullptr;
  }
  // The whole monitor of the main window.
  TRect monitor;
  kxscreen::FindLargestOverlapMonitor(monitorOf, monitor);
  services->SetBounds(monitor);
  if (TFrameControl* root = window->HostControl()) {
    window->SetBounds(TRect{0, 0, root->Width(), root->Height()});
  }
  // Comes after the bounds are set, so the window already covers the monitor. On failure the form
  // is closed before the reference to its services is dropped, and the caller gets null.
  if (!window->ShowSlide(project, SlidePreviewIndex, monitorOf)) {
    services->CloseForm(false);
    services.Reset();
    return nullptr;
  }
  return window;
}

void ShowSlidePreviewWindow(TFormServices* owner, TSlmProject* project, const TRect& monitorOf, int32_t index) {
  SlidePreviewIndex = index;
  TRef<TFormServices> services;
  TFormSlidePreview* window = CreateSlidePreview(project, monitorOf, services);
  if (!window) return;
  // A key or click closes the form from inside the modal loop. This reference keeps the window
  // object alive until ShowModal has returned.
  TRef<TFormSlidePreview> keep = TRef<TFormSlidePreview>::Share(window);
  services->ShowModal(owner);
}

}  // namespace slm
