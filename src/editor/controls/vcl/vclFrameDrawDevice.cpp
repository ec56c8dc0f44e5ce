/*
 * Keeps an output device placed over a control that lives in a box inside a form. The creator hook
 * chooses this class when the topmost frame's handler is a root control with a box, and GetDevice
 * makes the window device later, once the box has a form. From then on moves, resizes, visibility
 * and screen mode changes and the box's events lead to UpdateBounds, which passes the control's
 * place in the form to the device and the output area. The box pointer is borrowed and is cleared
 * when the box announces its destruction.
 */
#include "editor/controls/vcl/vclFrameDrawDevice.h"

#include "editor/controls/hosts/VirtDrawBox.h"
#include "foundation/app/kvEvents.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "platform/window/WindowLayer.h"

namespace slm {

namespace p = platform;

namespace {
TCreateFrameDrawDeviceHook gPreviousDeviceCreator = nullptr;
bool gDeviceCreatorInstalled = false;
}  // namespace

void TSysDeviceEx2::Notify() {
  if (OnNotify && Owner) OnNotify(Owner);
}

TVclFrameDrawDevice::TVclFrameDrawDevice(TDrawFrame* frame, TVirtDrawBox* box)
    : TFrameDrawDevice(frame), mBox(box), mArea(this) {
  SLM_ASSERT(box != nullptr, "TVclFrameDrawDevice: no box");
  box->Events()->AddHandler(kBoxDestroying, this);
  box->Events()->AddHandler(kBoxHandleChanged, this);
  box->Events()->AddHandler(kBoxPlaced, this);
  // The parents are walked once, here, so the frame must already hang in its tree for its
  // ancestors' moves to arrive.
  for (TFrameControl* ancestor = Parent(); ancestor && !dynamic_cast<TRootControl*>(ancestor);
       ancestor = ancestor->Parent())
    ancestor->Events()->AddHandler(kCtlAfterMove, this);
}

void TVclFrameDrawDevice::Dispose() {
  if (!mReleased) {
    mArea.Release();
    // The callback captures this control, so it is cut before the device is freed; a late notice
    // would otherwise reach a control being taken down.
    if (mDevice) mDevice->OnNotify = nullptr;
    FreeAndNil(mDevice);
  }
  TFrameDrawDevice::Dispose();
}

void TVclFrameDrawDevice::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameDrawDevice::HandleEvent(sender, code, param);
  if (mBox && sender == mBox) {
    if (code == kBoxDestroying) {
      // The box frees the tree next; nothing of it may be asked meanwhile.
      mBox = nullptr;
    } else if (code == kBoxHandleChanged && mDevice) {
      // A new box window may belong to another form, so the device gets both windows before the
      // bounds are worked out. Without a device there is nothing to do, as GetDevice reads the
      // current windows itself.
      mDevice->BoxWindow = mBox->Handle();
      const HWND form = FormWindow();
      mDevice->SetFormWindow(form);
      if (form) UpdateBounds();
      else mArea.Release();
    } else if (code == kBoxPlaced) {
      UpdateBounds();
    }
    return;
  }
  if (code == kCtlAfterMove) UpdateBounds();
}

void TVclFrameDrawDevice::AfterMove() {
  UpdateBounds();
  TFrameDrawDevice::AfterMove();
}

void TVclFrameDrawDevice::AfterResize() {
  UpdateBounds();
  TFrameDrawDevice::AfterResize();
}

void TVclFrameDrawDevice::VisibleChanged() {
  UpdateBounds();
  TFrameDrawDevice::VisibleChanged();
}

HWND TVclFrameDrawDevice::FormWindow() const {
  HWND box = mBox ? mBox->Handle() : nullptr;
  // A box window without a parent counts as being in no form; GetAncestor would return that window
  // itself as the root.
  if (!box || !p::GetParent(box)) return nullptr;
  return p::GetAncestor(box, p::GA_ROOT);
}

TDrawDevice* TVclFrameDrawDevice::GetDevice() {
  if (!mDevice) {
    const HWND form = FormWindow();
    if (!form) return nullptr;
    mDevice = New<TSysDeviceEx2>(form);
    mDevice->Owner = this;
    mDevice->OnNotify = [this](TObject*) {
      if (OnDeviceEvent) OnDeviceEvent(this);
    };
    mDevice->BoxWindow = mBox->Handle();
    // UpdateBounds places nothing while mDevice is null, so earlier moves left no trace and the
    // first region is computed here.
    UpdateBounds();
  }
  return mDevice;
}

void TVclFrameDrawDevice::SetScreenMode(bool screenMode) {
  TFrameDrawDevice::SetScreenMode(screenMode);
  UpdateBounds();
}

void TVclFrameDrawDevice::UpdateBounds() {
  const HWND form = FormWindow();
  if (!form) return;
  TPoint own, client{0, 0};
  ClientToScreen(0, 0, own);
  p::ClientToScreen(form, client);
  // Both corners are in screen coordinates. With own at 350, 260, client at 300, 200 and a size of
  // 200 x 100, the rectangle is 50, 60, 250, 160.
  const TRect rect{own.X - client.X, own.Y - client.Y, own.X - client.X + mWidth, own.Y - client.Y + mHeight};
  if (!mDevice) return;
  mDevice->SetBounds(rect, own, ScreenMode);
  GetLog()->Write(u"TVclFrameDrawDevice.UpdateBounds:= " + IntToStrW(client.X) + u", " + IntToStrW(client.Y) + u", " +
                  IntToStrW(mWidth) + u", " + IntToStrW(mHeight));
  // The area shows the control's colour until a renderer draws there.
  mArea.Show(form, IsVisible() && mWidth > 0 && mHeight > 0 ? &rect : nullptr, Color);
}

TFrameDrawDevice* CreateVclFrameDrawDevice(TDrawFrame* frame, const std::string& name) {
  TDrawFrame* top = frame;
  while (top && top->Parent()) top = top->Parent();
  if (auto* root = top ? dynamic_cast<TRootControlEx*>(top->Handler()) : nullptr) {
    if (TVirtDrawBox* box = root->Box()) {
      auto* device = New<TVclFrameDrawDevice>(frame, box);
      device->Name = name;
      return device;
    }
  }
  return gPreviousDeviceCreator ? gPreviousDeviceCreator(frame, name) : nullptr;
}

void InstallVclFrameDrawDevice() {
  // A second install would save this creator as its own predecessor, and the fallback in
  // CreateVclFrameDrawDevice would then call itself without end.
  if (gDeviceCreatorInstalled) return;
  gDeviceCreatorInstalled = true;
  gPreviousDeviceCreator = CreateFrameDrawDeviceHook;
  CreateFrameDrawDeviceHook = &CreateVclFrameDrawDevice;
}

void UninstallVclFrameDrawDevice() {
  if (!gDeviceCreatorInstalled) return;
  gDeviceCreatorInstalled = false;
  // The hook saved at install comes back whatever stands there now, so creators hooked in later
  // have to be removed first.
  CreateFrameDrawDeviceHook = gPreviousDeviceCreator;
  gPreviousDeviceCreator = nullptr;
}

}  // namespace slm
