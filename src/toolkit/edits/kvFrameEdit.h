// TFrameEdit, the toolkit's single-line edit box: a TFrameEditText inside a frame, with no
// button, one drop-down button or an up/down pair at its right edge. Its look comes from an edit
// painter kept in the styles' theme list: the classic TFrameEditTheme draws with the styles'
// plain colours; part images are cached under keys that hold every input of their drawing.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/edits/kvFrameAnimateUtils.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {

class TImage;

struct TEditPart {
  TRect Rect;
  int32_t FadeOutMs = 0;
  int32_t FadeInMs = 0;
};

// Part 0 is the box; with one button part 1 is the drop-down button; with two, part 1 is the
// lower (down) and part 2 the upper (up) button.
struct TEditPartLayout {
  TEditPart Parts[3];
  int32_t Count = 0;
  TRect TextRect;
  TRect InnerRect;
};

class TFrameEditTheme : public TRefObject {
 public:
  // The styles are borrowed: the theme lives in their theme list.
  explicit TFrameEditTheme(TControlStyles* styles) : Styles(styles) {}
  // The outer size whose text rectangle is textWidth by textHeight.
  virtual void GetOuterSize(int32_t textWidth, int32_t textHeight, TPoint& size, int32_t buttonCount);
  virtual void LayoutParts(TEditPartLayout& layout, int32_t width, int32_t buttonCount, int32_t height);
  // Makes the part's image unless the held one carries the same key; true when it changed.
  virtual bool RenderPart(TImage*& image, int32_t part, bool enabled, bool pressed, float fade,
                          int32_t buttonCount, int32_t height, int32_t width);

  TControlStyles* Styles;

 protected:
  ~TFrameEditTheme() override = default;
};

// Makes the painter GetFrameEditTheme registers; nil makes the classic one.
using TFrameEditThemeHook = TFrameEditTheme* (*)(TControlStyles* styles);
extern TFrameEditThemeHook FrameEditThemeHook;
// The edit theme in the styles' theme list; a new one is registered there when none is.
TFrameEditTheme* GetFrameEditTheme(TControlStyles* styles);

class TFrameEdit : public TFrameControl, public IPartStates {
 public:
  TFrameEdit(TDrawFrame* frame, TControlStyles* styles, TFrameEditTheme* painter);
  void Dispose() override;

  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  int32_t HitTestMouse(TMouseData* mouse) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  void EnabledChanged() override;
  void FocusChanged() override;
  void GetFont(TFontParams& font) override;
  TControlStyles* GetStyles() override { return mStyles; }
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;
  int32_t HoveredPart() override { return mHovered; }
  int32_t PressedPart() override { return mPressed; }

  const std::u16string& GetText() const { return mText->GetText(); }
  void SetText(const std::u16string& text) { mText->SetText(text); }
  void SetAutoHeight(bool autoHeight);
  // Values outside 0..2 count as 0.
  void SetButtonCount(int32_t count);
  void SetFont(const TFontParams& font);
  // Focused, or the mouse over the box or its text.
  bool IsHot();

  TFrameEditText* TextControl() const { return mText; }
  TFrameEditTheme* Painter() const { return mPainter; }
  const TEditPartLayout& Layout() const { return mLayout; }
  TImage* PartImage(int32_t part) const { return mImages[part]; }
  TFadeValue& PartFade(int32_t part) { return mFades[part]; }
  int32_t ButtonCount() const { return mButtonCount; }
  bool AutoHeight() const { return mAutoHeight; }

 protected:
  ~TFrameEdit() override = default;

 private:
  void LayoutParts();
  void RenderParts();
  void SetPartHot(int32_t part, bool hot);

  TFrameEditTheme* mPainter = nullptr;
  TControlStyles* mStyles = nullptr;
  TEditPartLayout mLayout;
  TImage* mImages[3] = {nullptr, nullptr, nullptr};
  TFadeValue mFades[3];
  bool mMouseOverBox = false;
  bool mMouseOverText = false;
  int32_t mPressed = -1;
  TFrameEditText* mText = nullptr;
  bool mAutoHeight = true;
  TFontParams mFont;
  int32_t mButtonCount = 0;
  int32_t mHovered = -1;
};

// A new edit box on the frame, with the frame's styles when none are given.
TFrameEdit* CreateFrameEdit(TDrawFrame* frame, TControlStyles* styles);
// True when the object is an edit's text; edit is its box, or nil when it has none.
bool GetFrameEditOfText(TObject* object, TFrameEdit*& edit);

}  // namespace slm
