// View ports and masks: a TSlmViewPort shows its TSlmMaskContent child through the shape of its
// TSlmMaskStencil child; the drawer's masking operation draws both subtrees.
#pragma once
#include "slide/objects/kvSlmObjects4.h"

namespace slm {

class TImage;

class TSlmViewPort : public TSlmObject {
 public:
  using TSlmObject::TSlmObject;
  // The last stencil and the last content child through the drawer's masking; nothing (and no
  // state cached) when either is missing.
  void Draw(TDeviceDrawer* drawer) override;
  void DrawContent(TDeviceDrawer* drawer) override;
  void Load(TSlmObjectProps* state, bool existed) override;
  void InitDefaults() override { Size = TFloatPoint{1, 1}; }

  TImage* MaskPlaceholder = nullptr;  // the host's, chosen at each draw
  TSlmObject* Stencil = nullptr;
  TSlmObject* Content = nullptr;

 protected:
  ~TSlmViewPort() override = default;
};

// The shape: its subtree's coverage restricts the content.
class TSlmMaskStencil : public TSlmObject {
 public:
  using TSlmObject::TSlmObject;
  void Load(TSlmObjectProps* state, bool existed) override;

 protected:
  ~TSlmMaskStencil() override = default;
};

class TSlmMaskContent : public TSlmObject {
 public:
  using TSlmObject::TSlmObject;
  void Load(TSlmObjectProps* state, bool existed) override;

 protected:
  ~TSlmMaskContent() override = default;
};

// Installs the creator link of kinds 9 (view port), 10 (stencil) and 11 (content) once; other
// kinds go to the link installed before it. Programs call it at start-up
// (InstallSlideImagingServices does).
void InitSlmViewPortUnit();

}  // namespace slm
