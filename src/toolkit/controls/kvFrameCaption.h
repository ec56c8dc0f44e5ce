// TFrameCaption: the label of every button, check box, radio button and options line. One line of
// text whose font attributes are inherited from the parent by mask, shortened with an ellipsis when
// too narrow, read in the direction its first strong character gives, with a row of child controls
// (usually images) beside it, aligned on the text's baseline. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TImage;
class TTextElement;

// The single ellipsis character shown after a shortened caption.
extern const char16_t kCaptionEllipsis[];

// Text alignments of a caption.
constexpr uint8_t kCaptionAlignNatural = 0;  // by reading direction
constexpr uint8_t kCaptionAlignCentre = 1;
constexpr uint8_t kCaptionAlignLeft = 2;
constexpr uint8_t kCaptionAlignRight = 3;
// Placements of the child row.
constexpr uint8_t kChildrenBeforeText = 0;  // in reading order
constexpr uint8_t kChildrenLeft = 1;
constexpr uint8_t kChildrenRight = 2;
constexpr uint8_t kChildrenAfterText = 3;  // in reading order (every other value too)

using TTextFilter = void (*)(const std::u16string& text, std::u16string& result);

class TFrameCaption : public TFrameControl {
 public:
  explicit TFrameCaption(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void SettingsChanged() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void ChildAdded(TFrameControl* child) override;
  void ChildRemoved(TFrameControl* child) override;
  void AfterResize() override;
  void Invalidate() override;
  void GetFont(TFontParams& font) override { font = Font; }
  void ParentFontChanged(bool& propagate) override;
  int32_t PtInControl(int32_t x, int32_t y) override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  void SetCaption(const std::u16string& text);
  void SetAlignment(uint8_t alignment);
  void SetChildrenPlacement(uint8_t placement);
  void SetSpacing(int32_t spacing);
  // The masked attributes (kFontPart* bits, 0..15) are taken from the parent.
  void SetFontInherit(const TFontParams& font, uint8_t inheritMask);
  void SetFontOverride(const TFontParams& font, uint8_t mask) { SetFontInherit(font, static_cast<uint8_t>(15 & ~mask)); }
  void SetFontColor(TRgbColor colour);
  void GetTextMetrics(TTextFontMetrics& metrics);
  // A child image sized to the image; owned hands over the caller's reference.
  void AddImage(TImage* image, bool owned);
  // The rectangle of the drawn text pieces.
  TRect TextRect() const;

  bool Destroying = false;
  TFontParams Font;
  uint8_t InheritMask = 15;
  std::u16string Text;
  bool RightToLeft = false;
  TTextElement* FullText = nullptr;
  TTextElement* TailText = nullptr;
  TTextElement* EllipsisText = nullptr;
  int32_t TextX = 0;
  int32_t TextY = 0;
  // 0 nothing, 1 the whole text, 2 shortened.
  int32_t Display = 0;
  uint8_t Alignment = kCaptionAlignNatural;
  uint8_t ChildrenPlacement = kChildrenBeforeText;
  int32_t Spacing = 0;
  bool Truncate = true;
  bool MouseTransparent = true;
  TTextFilter TextFilter = nullptr;

 protected:
  ~TFrameCaption() override = default;

 private:
  void ApplyInherited();
  void RebuildText();
  void Layout();
  // The row of visible children: width (without spacing) and height.
  void MeasureRow(int32_t& width, int32_t& height, int32_t& ascent, int32_t& descent);
  TFontParams mOwnFont;
  int32_t mShownWidth = 0;
  int32_t mTailWidth = 0;
  int32_t mRowWidth = 0;
};

using TAllocFrameCaptionHook = TFrameCaption* (*)(TDrawFrame* frame);
extern TAllocFrameCaptionHook AllocFrameCaption;
TFrameCaption* CreateFrameCaption(TDrawFrame* frame);

}  // namespace slm
