// TFrameGroupPanel, a section heading of the editor's option windows: a caption followed by a thin
// horizontal rule, both indented. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameCaption;

class TFrameGroupPanel : public TFrameControl {
 public:
  explicit TFrameGroupPanel(TDrawFrame* frame);
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;
  // Only with Hit set, then the whole rectangle.
  int32_t HitTestMouse(TMouseData* mouse) override;

  void SetCaption(const std::u16string& text);
  // Every attribute goes to the caption; none is inherited.
  void SetFont(const TFontParams& font);
  // The caption's font (the styles' one without caption).
  void GetFont(TFontParams& font) override;
  void SetColor(TArgbColor colour);
  TArgbColor GetColor() const { return mColor; }
  // Design pixels; relayouts.
  void SetIndent(int32_t indent);
  int32_t Indent() const { return mIndent; }
  int32_t CaptionHeight() const;
  TFrameCaption* Caption() const { return mCaption; }
  // Where the rule runs: [Left, Right) at row Top.
  TRect RuleRect();

  bool Hit = false;

 protected:
  ~TFrameGroupPanel() override = default;

 private:
  int32_t ScaledIndent();
  void Relayout();

  TFrameCaption* mCaption = nullptr;
  TArgbColor mColor = 0;
  int32_t mIndent = 13;
};

TFrameGroupPanel* CreateFrameGroupPanel(TDrawFrame* frame);

}  // namespace slm
