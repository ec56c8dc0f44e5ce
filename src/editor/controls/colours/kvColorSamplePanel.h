// TColorSamplePanel: the colour dialog's "New color:" / "Old color:" comparison, two swatches in one
// bevel with right-aligned captions before them. A click on the old colour takes it back as the new
// one (the change event). Main thread only.
#pragma once
#include <cstdint>

#include "editor/controls/colours/kvFrameColorPanel.h"

namespace slm {

class TFrameCaption;

class TColorSamplePanel : public TFrameControl {
 public:
  // Both swatches start with the colour and join the registry, on which the panel holds a
  // reference of its own (nil: a registry of its own).
  TColorSamplePanel(TDrawFrame* frame, TFrameColorPanelReg* registry, TArgbColor colour);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t GetPreferredHeight(int32_t width) override;

  void SetNewColor(TArgbColor colour) { NewSwatch->SetColor(colour); }
  void SetOldColor(TArgbColor colour) { OldSwatch->SetColor(colour); }
  TArgbColor NewColor() const { return NewSwatch->Color(); }
  TArgbColor OldColor() const { return OldSwatch->Color(); }
  // The captions in the current language; lays out again.
  void Localise();

  TFrameCaption* NewCaption = nullptr;
  TFrameCaption* OldCaption = nullptr;
  TFrameColorPanel* NewSwatch = nullptr;
  TFrameColorPanel* OldSwatch = nullptr;
  TFrameBevel* Bevel = nullptr;
  TFrameColorPanelReg* Registry = nullptr;

 protected:
  ~TColorSamplePanel() override = default;

 private:
  void Layout();
};

}  // namespace slm
