// The editor's VCL-side button, check box and panel, whose backgrounds follow the parent, and
// TLabelW, a windowed multi-line label for wide text (the main window's labels derive from it).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/controls/vcl/vclCustomControl.h"

namespace slm {

// Answers a child's control-colour message with the parent control's answer (the parent window's
// when there is no parent control); 0 without a parent.
platform::LRESULT ParentControlColor(TCustomControl* control, platform::UINT message, platform::WPARAM wParam,
                                     platform::LPARAM lParam);

// With visual styles on, the reflected control colour answers the parent's brush.
class TButton : public TCustomControl {
 public:
  TButton() { SetTabStop(true); }
  LRESULT WindowProc(TWndProcArgs& args) override;

 protected:
  ~TButton() override = default;
  std::u16string WindowClassName() const override { return u"SlmVclButton"; }
};

class TCheckBox : public TCustomControl {
 public:
  TCheckBox() { SetTabStop(true); }
  LRESULT WindowProc(TWndProcArgs& args) override;

 protected:
  ~TCheckBox() override = default;
  std::u16string WindowClassName() const override { return u"SlmVclCheckBox"; }
};

// With ParentBackground and a parent, its children's control-colour messages are answered by the
// parent (styles on or off).
class TPanel : public TCustomControl {
 public:
  TPanel() = default;
  LRESULT WindowProc(TWndProcArgs& args) override;
  bool ParentBackground = true;

 protected:
  ~TPanel() override = default;
  std::u16string WindowClassName() const override { return u"SlmVclPanel"; }
  void Paint() override;
};

// Horizontal alignment and vertical layout of TLabelW.
constexpr uint8_t kLabelLeft = 0;
constexpr uint8_t kLabelRight = 1;
constexpr uint8_t kLabelCenter = 2;
constexpr uint8_t kLayoutTop = 0;
constexpr uint8_t kLayoutBottom = 1;
constexpr uint8_t kLayoutCenter = 2;

class TLabelW : public TCustomControl {
 public:
  TLabelW();
  LRESULT WindowProc(TWndProcArgs& args) override;

  const std::u16string& Caption() const { return mCaption; }
  // A different caption is split into lines (CR, LF, CR LF and LF CR end a line; CR CR is two
  // breaks) and laid out again.
  void SetCaption(const std::u16string& caption);
  const std::vector<std::u16string>& Lines() const { return mLines; }
  int32_t Count() const { return static_cast<int32_t>(mLines.size()); }
  uint8_t Alignment() const { return mAlignment; }
  void SetAlignment(uint8_t alignment);
  uint8_t Layout() const { return mLayout; }
  void SetLayout(uint8_t layout);
  void SetTextMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool AutoWidth() const { return mAutoWidth; }
  bool AutoHeight() const { return mAutoHeight; }
  void SetAutoSize(bool autoWidth, bool autoHeight);
  bool ParentBackground() const { return mParentBackground; }
  void SetParentBackground(bool on);
  int32_t TextWidth() const { return mTextWidth; }
  int32_t TextHeight() const { return mTextHeight; }
  // Measures the lines and takes the size they need (auto width keeps the alignment's anchor).
  void Relayout();

 protected:
  ~TLabelW() override = default;
  std::u16string WindowClassName() const override { return u"SlmVclLabelW"; }
  void Paint() override;
  void FontChanged() override { Relayout(); }

 private:
  std::u16string mCaption;
  std::vector<std::u16string> mLines;
  std::vector<int32_t> mLineHeights;
  uint8_t mAlignment = kLabelLeft;
  uint8_t mLayout = kLayoutCenter;
  TRect mMargins;
  int32_t mTextWidth = 0;
  int32_t mTextHeight = 0;
  bool mAutoWidth = true;
  bool mAutoHeight = true;
  bool mParentBackground = false;
};

// The caption's lines as TLabelW splits them.
std::vector<std::u16string> SplitLabelLines(const std::u16string& caption);

}  // namespace slm
