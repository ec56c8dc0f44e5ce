// TRadioButtonTheme: the classic painter of radio buttons; the geometry is the check box's.
#pragma once
#include "toolkit/painters/kvThemedCheckBoxTheme.h"

namespace slm {

// Forwards the geometry of a radio button to the box helpers that take the control's styles, so
// only the state names, the timing and the drawing are declared for separate definition. A state
// name from GetStateName is the key that RenderState turns into an image. The operations are
// virtual, so a derived painter can replace the drawing and keep this geometry.
class TRadioButtonTheme : public TFrameControlTheme {
 public:
  explicit TRadioButtonTheme(TControlStyles* styles) : TFrameControlTheme(styles) {}
  virtual void GetSize(TDrawFrame* frame, const TPoint& captionSize, TPoint& size) {
    GetBoxControlSize(Styles, frame, captionSize, size);
  }
  virtual void GetCaptionRect(TDrawFrame* frame, const TPoint& controlSize, TRect& rect, int32_t captionWidth,
                              bool boxRight) {
    GetBoxCaptionRect(Styles, frame, controlSize, rect, captionWidth, boxRight);
  }
  virtual void GetBoxRect(TDrawFrame* frame, const TPoint& controlSize, TRect& rect, bool boxRight) {
    // The slm:: prefix is needed: inside the class the plain name finds this member, which hides
    // the namespace function.
    slm::GetBoxRect(Styles, frame, controlSize, rect, boxRight);
  }
  // Kinds are the checked flags.
  virtual bool GetTransitionTime(uint8_t oldKind, uint8_t newKind, uint8_t oldFlags, uint8_t newFlags, uint32_t& ms);
  virtual void GetStateName(uint8_t kind, uint8_t flags, std::u16string& name);
  virtual TImage* RenderState(const std::u16string& name, const TPoint& size, TPoint& offset);
  virtual TImage* RenderBackground(const TPoint& size, TPoint& offset);
  virtual bool DrawFocus(TDrawSurface* surface, const TRect& captionRect);

 protected:
  ~TRadioButtonTheme() override = default;
};

using TRadioButtonThemeHook = TRadioButtonTheme* (*)(TControlStyles* styles);
// A replaceable creator; whoever assigns it decides which painter it makes.
extern TRadioButtonThemeHook RadioButtonThemeHook;
TRadioButtonTheme* AllocRadioButtonTheme(TControlStyles* styles);

}  // namespace slm
