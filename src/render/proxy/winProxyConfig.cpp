/*
 * Renders an item in the window or, off screen, turns it into a finished output frame. Setup
 * settles which of two routes Render takes until the next Setup: render targets combined by a
 * shader, or captured bitmaps processed on the CPU. FieldPass tells Render whether it has a
 * progressive frame (0), the first field (1) or the second (2). The first field is merely stored,
 * so the two passes must come in that order for the second to combine them.
 */
#include "render/proxy/winProxyConfig.h"

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/device/Dev3DApp2.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/gl/Shaders.h"
#include "render/targets/Dev3DRTPool.h"

namespace slm {

// The interlaced flag is tested first, then blend, so videoLevels counts when both are off:
// (false, true, true) gives "line_blend".
std::string SelectShader(bool interlaced, bool blend, bool videoLevels) {
  if (interlaced) return blend ? "blended_weave" : "weave";
  if (blend) return "line_blend";
  return videoLevels ? "video_levels" : "copy";
}

void T3DWrapper::FreeTargets() {
  FreeAndNil(Target1);
  FreeAndNil(Target2);
  FreeAndNil(OutputShader);
}

void T3DWrapper::Dispose() {
  FreeTargets();
  FreeAndNil(Field1Dib);
  FreeAndNil(Field2Dib);
  TDeviceWrapper::Dispose();
}

bool T3DWrapper::HasRenderTargets() { return Drawer->GetShaderLevel() == 2; }

void T3DWrapper::Setup(const TPoint& frameSize, bool interlaced, bool blend, bool fieldOrder, bool videoLevels) {
  TDeviceWrapper::Setup(frameSize, interlaced, blend, fieldOrder, videoLevels);
  // Cleared first, so that without shader support or without a device texture the code falls
  // through to the CPU bitmaps below.
  RenderTargetsOk = false;
  FreeTargets();
  if (HasRenderTargets()) {
    T3DScreen* screen = Drawer->Screen();
    Target1 = New<TRenderTargetTexture>(screen, false, frameSize);
    RenderTargetsOk = Target1->GetTexture() != nullptr;
    if (RenderTargetsOk) {
      if (interlaced) Target2 = New<TRenderTargetTexture>(screen, false, frameSize);
      OutputShader = New<TShader>(screen, LoadShaderCode(SelectShader(interlaced, blend, videoLevels)), false);
    }
  }
  if (!RenderTargetsOk) {
    // Setup can run again with another frame size, so bitmaps left from the previous run are freed
    // before new ones are made.
    FreeAndNil(Field1Dib);
    FreeAndNil(Field2Dib);
    Field1Dib = CreateDibBitmap(frameSize.X, frameSize.Y, 24);
    Field2Dib = CreateDibBitmap(frameSize.X, frameSize.Y, 24);
  }
}

bool T3DWrapper::Render(TDrawItem* item) {
  if (!Drawer->Offscreen) {
    Drawer->DrawItem(item);
    return true;
  }
  SLM_ASSERT(Bitmap != nullptr, "winProxyConfig: no output bitmap");
  if (!RenderTargetsOk) {
    Drawer->DrawItem(item);
    TSysBitmap* into = FieldPass == 0 ? Bitmap : FieldPass == 1 ? Field1Dib : Field2Dib;
    const bool captured = Drawer->CaptureToBitmap(into);
    // The first field stays in Field1Dib until the second pass; the return value tells whether the
    // capture worked.
    if (FieldPass == 1) return captured;
    if (Interlaced) {
      // Lines are blended within each field before weaving, because neighbouring lines of the
      // woven frame come from different fields.
      if (Blend) {
        BlendLinesDown(Field1Dib, false);
        BlendLinesDown(Field2Dib, false);
      }
      WeaveFields(Bitmap, Field1Dib, Field2Dib, FieldOrder);
    } else if (Blend) {
      BlendLinesDown(Bitmap, false);
    }
    return captured;
  }
  T3DScreen* screen = Drawer->Screen();
  screen->SetTargetTexture(FieldPass == 2 ? Target2 : Target1);
  Drawer->DrawItem(item);
  // The target is unset before composing, since ComposeOutput reads that texture while drawing to
  // the back buffer.
  screen->SetTargetTexture(nullptr);
  if (FieldPass == 1) return true;
  const TPoint size{Drawer->OutputRect.Right - Drawer->OutputRect.Left,
                    Drawer->OutputRect.Bottom - Drawer->OutputRect.Top};
  // With DeferCapture set the composed frame stays in the back buffer and is not read into Bitmap
  // here.
  TSysBitmap* into = DeferCapture ? nullptr : Bitmap;
  // FieldOrder decides which field becomes the shader's first texture: Target1 when set, Target2
  // when clear.
  if (!Interlaced || FieldOrder) return ComposeOutput(into, Target1, Interlaced ? Target2 : nullptr, size);
  return ComposeOutput(into, Target2, Target1, size);
}

bool T3DWrapper::ComposeOutput(TSysBitmap* bitmap, TCustomTexture* a, TCustomTexture* b, const TPoint& size) {
  T3DScreen* screen = Drawer->Screen();
  T3DRenderer* renderer = screen->Renderer();
  if (!renderer || !OutputShader || !renderer->SetShader(OutputShader->DeviceShader())) return false;
  const float tw = float(a->TextureSize().X), th = float(a->TextureSize().Y);
  // The line blend's partner is clamped to the centre of the last valid texel: texel centres lie
  // half a texel in here (no half-pixel offset), so the bottom line blends with itself.
  const float constants[12] = {tw, th, 0, 0, 1 / tw, 1 / th, 0, 0, (size.X - 0.5f) / tw, (size.Y - 0.5f) / th, 0, 0};
  if (!renderer->SetShaderConstants(0, constants, 3, 3, false)) {
    renderer->SetShader(nullptr);
    return false;
  }
  screen->BeginScene();
  const TFloatRect whole{0, 0, float(size.X), float(size.Y)};
  if (b) {
    TCustomTexture* const textures[2] = {a, b};
    const TFloatRect rects[2] = {whole, whole};
    screen->DrawTexturedQuad(textures, 2, TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, rects,
                             0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  } else {
    screen->DrawRenderTarget(a, TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, whole);
  }
  const bool ended = screen->EndScene(false);
  // The shader is unset before the result of EndScene is examined, so a failed scene does not
  // leave it active for later drawing.
  renderer->SetShader(nullptr);
  if (!ended) return false;
  return bitmap ? Drawer->CaptureToBitmap(bitmap) : true;
}

TDrawProxy* CreateDrawProxy() { return New<TDrawProxy>(New<T3DWrapper>()); }

void InstallDrawProxyCreator() { DrawProxyCreator = CreateDrawProxy; }

}  // namespace slm
