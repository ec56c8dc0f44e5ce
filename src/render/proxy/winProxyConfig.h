// The Direct3D device wrapper of the off-line renderer: its own drawer renders each frame (or each
// field of an interlaced frame) into render targets; one pass of an output shader weaves the
// fields, blends lines against flicker or converts to video levels, and the result is read back.
// Without render targets the frame is rendered into the back buffer and woven and blended on the
// CPU. Starting the unit fills the draw-proxy creator.
#pragma once
#include <cstdint>
#include <string>

#include "render/proxy/SlmDrawProxy3.h"

namespace slm {

class TRenderTargetTexture;
class TShader;
class TCustomTexture;

// The output shader for the settings: "blended_weave" or "weave" for interlaced output, else
// "line_blend", "video_levels" or "copy".
std::string SelectShader(bool interlaced, bool blend, bool videoLevels);

class T3DWrapper : public TDeviceWrapper {
 public:
  void Dispose() override;
  // Makes the render targets and the output shader, or falls back to the CPU fields for good
  // (until the next Setup) when a target cannot be made.
  void Setup(const TPoint& frameSize, bool interlaced, bool blend, bool fieldOrder, bool videoLevels) override;
  // The drawer's shader level is 2.
  bool HasRenderTargets() override;
  // On screen: the item drawn in the window. Off screen (Bitmap must be set): one frame or field;
  // after the second field (or a progressive frame) Bitmap holds the output.
  bool Render(TDrawItem* item) override;
  // The output shader over texture A (and B) into the back buffer, read into the bitmap when given.
  bool ComposeOutput(TSysBitmap* bitmap, TCustomTexture* a, TCustomTexture* b, const TPoint& size);

  TRenderTargetTexture* Target1 = nullptr;  // owned
  TRenderTargetTexture* Target2 = nullptr;  // owned
  TSysBitmap* Field1Dib = nullptr;          // owned, 24-bit
  TSysBitmap* Field2Dib = nullptr;          // owned, 24-bit
  TShader* OutputShader = nullptr;          // owned

 protected:
  ~T3DWrapper() override = default;

 private:
  void FreeTargets();
};

// A proxy over a new wrapper.
TDrawProxy* CreateDrawProxy();
// Fills the draw-proxy creator (the rendering services call it).
void InstallDrawProxyCreator();

}  // namespace slm
