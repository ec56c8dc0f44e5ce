/*
 * Press and captured moves of the left button feed Sample, which captures one screen pixel, stores
 * it in Picked, converts it through ToSRGB when ColorManaged is set, and then fires the change.
 * The picture, the cursor, the one-pixel bitmap and the colour transform are made on first need
 * and kept for later samples. Controls in HideList are borrowed, so the pipette listens for their
 * destruction to keep dead pointers out of the list. mHiding remembers whether those controls are
 * currently hidden, and SetHidden is the one place that changes it.
 */
#include "editor/controls/colours/kvFramePipette.h"

#include <algorithm>

#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/display/PlatformDisplay.h"
#include "toolkit/controls/kvStdBevel.h"
#include "toolkit/native/winMouseCursor.h"

namespace slm {

TFramePipette::TFramePipette(TDrawFrame* frame) : TFrameControl(frame) {
  mBevel = CreateBevel(CreateChildFrame(), kBevelAllSides);
  // The bevel lies over the picture: only its border is drawn.
  mBevel->SetNoFill(1);
}

void TFramePipette::Dispose() {
  // This must run while HideList is still filled: controls hidden by a press would otherwise stay
  // invisible once the list is cleared.
  SetHidden(false);
  for (TFrameControl* control : HideList) control->Events()->RemoveHandler(kCtlDestroying, this);
  HideList.clear();
  if (mPicture) mPicture->Release();
  mPicture = nullptr;
  if (mTransform) mTransform->Release();
  mTransform = nullptr;
  if (mPixel) mPixel->Release();
  mPixel = nullptr;
  TFrameControl::Dispose();
}

void TFramePipette::HandleEvent(TObject* sender, int32_t code, void* param) {
  // A listed control leaves the list when it is destroyed, and the event stops here. The same
  // event from a sender outside the list goes on to the base class.
  if (code == kCtlDestroying) {
    auto it = std::find(HideList.begin(), HideList.end(), static_cast<TFrameControl*>(sender));
    if (it != HideList.end()) {
      HideList.erase(it);
      return;
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TFramePipette::AddHideControl(TFrameControl* control) {
  // One entry per control also means one handler per control, so the single RemoveHandler in
  // RemoveHideControl or Dispose balances it.
  if (control == nullptr || std::find(HideList.begin(), HideList.end(), control) != HideList.end()) return;
  HideList.push_back(control);
  control->Events()->AddHandler(kCtlDestroying, this);
}

void TFramePipette::RemoveHideControl(TFrameControl* control) {
  auto it = std::find(HideList.begin(), HideList.end(), control);
  if (it == HideList.end()) return;
  control->Events()->RemoveHandler(kCtlDestroying, this);
  HideList.erase(it);
}

TImage* TFramePipette::Picture() {
  if (mPicture == nullptr) mPicture = LoadImageFile(u"RES:EYEDROPPER.png");
  return mPicture;
}

int32_t TFramePipette::CursorKind() {
  // The tip of the dropper is its bottom-left corner.
  if (mCursor == 0 && Picture() != nullptr) mCursor = CursorFromImage(mPicture, TPoint{0, mPicture->Height()});
  return mCursor;
}

void TFramePipette::Paint(TDrawSurface* surface) {
  TImage* picture = Picture();
  if (picture == nullptr) return;
  surface->DrawBitmap(picture, TRect{0, 0, mWidth, mHeight}, (mWidth - picture->Width()) / 2,
                      (mHeight - picture->Height()) / 2);
}

void TFramePipette::AfterResize() {
  TFrameControl::AfterResize();
  if (mBevel) mBevel->SetSize(mWidth, mHeight);
}

void TFramePipette::MouseEvent(TMouseData* mouse) {
  const bool left = mouse->Button == kButtonLeft;
  if (mouse->Kind == kMouseDown && left) {
    mouse->Cursor = CursorKind();
    // The first sample is taken before the listed controls go, so that it sees what the user saw.
    Sample(mouse->ScreenPt);
    SetHidden(true);
  } else if (mouse->Kind == kMouseMove && mouse->Captured && mouse->CapturedButton == kButtonLeft) {
    mouse->Cursor = CursorKind();
    Sample(mouse->ScreenPt);
  } else if (mouse->Kind == kMouseUp && left) {
    SetHidden(false);
  }
  TFrameControl::MouseEvent(mouse);
}

void TFramePipette::Sample(const TPoint& screenPoint) {
  if (const int32_t cursor = CursorKind()) SetCursorKind(cursor);
  platform::TScreenCapture capture;
  Picked = 0;
  // The three bytes come as blue, green, red: 0x10, 0x20, 0x30 give 0x302010. When the capture
  // fails the colour stays 0 and the change is still fired.
  if (platform::CaptureScreenRect(screenPoint.X, screenPoint.Y, 1, 1, capture) && capture.Pixels.size() == 3)
    Picked = TArgbColor{capture.Pixels[2]} << 16 | TArgbColor{capture.Pixels[1]} << 8 | capture.Pixels[0];
  if (ColorManaged) Picked = ToSRGB(Picked);
  Notify(kCtlChange, nullptr);
}

TArgbColor TFramePipette::ToSRGB(TArgbColor colour) {
  TColorProfile* display = DisplayColorProfile();
  if (display == nullptr || display == SRGBProfile) return colour;
  // The cached transform is good for one source profile; when the display answers another, it is
  // released and built anew.
  if (mTransform == nullptr || mTransform->SourceProfile() != display) {
    if (mTransform) mTransform->Release();
    mTransform = CreateColorTransform(display, SRGBProfile);
  }
  if (mTransform == nullptr) return colour;
  if (mPixel == nullptr) mPixel = CreateSysBitmap(1, 1, FormatR8G8B8);
  mPixel->FillRect(TRect{0, 0, 1, 1}, 0xFF000000u | colour);
  mTransform->Transform(mPixel);
  const TRgbColor pixel = mPixel->ScanLine24(0)[0];
  return TArgbColor{pixel.R} << 16 | TArgbColor{pixel.G} << 8 | pixel.B;
}

void TFramePipette::SetHidden(bool hidden) {
  // Without this test a release that follows no press would show controls that the pipette had not
  // hidden.
  if (mHiding == hidden) return;
  mHiding = hidden;
  for (TFrameControl* control : HideList) control->SetVisible(!hidden);
}

}  // namespace slm
