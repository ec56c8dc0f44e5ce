// TCustomControl: the base of the editor's windowed controls on its VCL-side forms. Each control is
// a child window painted into its own 24-bit back buffer (TVclCanvas) and shown from there; it
// turns the window's messages into the control's virtual handlers (mouse, keys, focus, size) and
// keeps colour, font, enabling and tab stop before and after its window exists. Once the mouse
// moved over a control, a timer watches the cursor and sends WM_MOUSELEAVE when it left (the
// window layer reports no leaving of its own). Colours are
// 0x00BBGGRR or a system colour index with the top byte 0xFF. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/kvInputTypes.h"
#include "imaging/pixels/kvColorTypes.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/winControls.h"

namespace slm {

class TDirectBitmap;
class TFastDIB;

// System colours and the "no colour" value.
constexpr uint32_t clSystemColor = 0xFF000000u;
constexpr uint32_t clNone = 0x1FFFFFFFu;
constexpr uint32_t clBlack = 0x000000u;
constexpr uint32_t clWhite = 0xFFFFFFu;
constexpr uint32_t clBtnFace = clSystemColor | platform::COLOR_BTNFACE;
constexpr uint32_t clBtnShadow = clSystemColor | platform::COLOR_BTNSHADOW;
constexpr uint32_t clBtnHighlight = clSystemColor | platform::COLOR_BTNHIGHLIGHT;
constexpr uint32_t clBtnText = clSystemColor | platform::COLOR_BTNTEXT;
constexpr uint32_t clHighlight = clSystemColor | platform::COLOR_HIGHLIGHT;
constexpr uint32_t clWindow = clSystemColor | platform::COLOR_WINDOW;
constexpr uint32_t cl3DDkShadow = clSystemColor | platform::COLOR_3DDKSHADOW;
constexpr uint32_t cl3DLight = clSystemColor | platform::COLOR_3DLIGHT;

// The colour as 0x00BBGGRR, system colours looked up now.
uint32_t ColorToRGB(uint32_t colour);
TRgbColor ColorToRgb24(uint32_t colour);
constexpr uint32_t RGBColor(uint8_t red, uint8_t green, uint8_t blue) {
  return red | (uint32_t(green) << 8) | (uint32_t(blue) << 16);
}
// Each channel (first x weight + second x (255 - weight)) / 256, system colours resolved first;
// a weight above 255 is an assertion failure.
uint32_t MixSystemColors(uint32_t first, uint32_t second, int32_t weight);

// Drawing on a 24-bit back buffer: the primitives the controls paint with, in client pixels, all
// clipped to the buffer. Lines follow the system's rule: the end point is not drawn.
class TVclCanvas {
 public:
  TVclCanvas() = default;
  ~TVclCanvas();
  TVclCanvas(const TVclCanvas&) = delete;
  TVclCanvas& operator=(const TVclCanvas&) = delete;

  // Reallocates only when the size changes; false for an empty size (no bitmap then).
  bool SetSize(int32_t width, int32_t height);
  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  TDirectBitmap* Bitmap() const { return mBitmap; }
  // 0x00BBGGRR of a pixel; 0 outside.
  uint32_t Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, uint32_t colour);

  void FillRect(const TRect& rect, uint32_t colour);
  // A one-pixel outline inside the rectangle.
  void FrameRect(const TRect& rect, uint32_t colour);
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
  // One-pixel edge: topLeft on the left and top sides, bottomRight on the right and bottom.
  void Edge(const TRect& rect, uint32_t topLeft, uint32_t bottomRight);
  // A dotted outline (every other pixel) inside the rectangle, as a focus rectangle.
  void DottedFrame(const TRect& rect, uint32_t colour);

  // Text in Font, transparent, in the colour, its cell's top-left at (x, y), clipped.
  void TextOut(int32_t x, int32_t y, const std::u16string& text, uint32_t colour, const TRect& clip);
  // Width and cell height of the text in Font; the cell height also for empty text.
  TPoint TextExtent(const std::u16string& text);

  // Alpha-blends a 32-bit DIB (rows from the top as the picture shows) with its top-left at (x, y).
  void BlendDib(TFastDIB* dib, int32_t x, int32_t y);
  // Copies 24 bits of a rectangle of another canvas's pixels to (x, y).
  void Draw(const TVclCanvas& source, int32_t x, int32_t y);

  // The rows as the window layer presents them.
  platform::TPixelRows Rows();

  TFontParams Font;

 private:
  TDirectBitmap* mBitmap = nullptr;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  std::vector<const uint8_t*> mRows;
};

// alpha 0 keeps the destination, 255 takes the source, otherwise each channel becomes
// destination + alpha x (source - destination) / 256, shifted right by 8 (0x00BBGGRR values).
uint32_t AlphaBlendPixel(uint32_t destination, uint32_t source, uint32_t alpha);
// The same with the step divided by 256, rounded toward zero (the under-tabs' pictures).
uint32_t BlendTowards(uint32_t destination, uint32_t source, uint32_t alpha);

// Mouse buttons of the handlers.
enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// The message's mouse-key bits and the modifier keys as a shift state (ssShift ... ssMiddle).
TShiftState ShiftStateOf(platform::WPARAM mouseKeys);

// Child alignment inside the parent's client rectangle.
enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The control-colour messages a child sends its parent for the brush of its background, and their
// notification form reflected back to a child control.
constexpr platform::UINT WM_CTLCOLORBTN = 0x0135;
constexpr platform::UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr platform::UINT CN_BASE = 0xBC00;
constexpr platform::UINT CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN;
constexpr platform::UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;
// Brushes are solid colours here: the answer to a control-colour message names one (never 0).
constexpr platform::LRESULT BrushOfColor(uint32_t rgb) {
  return static_cast<platform::LRESULT>(0x1000000u | (rgb & 0xFFFFFFu));
}
constexpr uint32_t ColorOfBrush(platform::LRESULT brush) { return static_cast<uint32_t>(brush) & 0xFFFFFFu; }

class TCustomControl;
using TNotifyEvent = std::function<void(TCustomControl* sender)>;
using TMouseEvent =
    std::function<void(TCustomControl* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y)>;
using TMouseMoveEvent = std::function<void(TCustomControl* sender, TShiftState shift, int32_t x, int32_t y)>;

class TCustomControl : public TWinControl {
 public:
  TCustomControl();
  void Dispose() override;

  void CreateParams(TWndCreateParams& params) override;
  // One class per control class (its WindowClassName), drawn by the control alone.
  void GetWindowClass(WNDCLASS& windowClass) override;
  LRESULT WindowProc(TWndProcArgs& args) override;

  // Creates the window under the parent control's window (or the window), with the bounds, the
  // visibility and the enabling set so far.
  void CreateIn(TCustomControl* parent);
  void CreateIn(HWND parent);
  TCustomControl* ParentControl() const { return mParentControl; }
  HWND ParentHandle() const;

  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  int32_t Left() const { return mBounds.Left; }
  int32_t Top() const { return mBounds.Top; }
  int32_t Width() const { return mBounds.Right - mBounds.Left; }
  int32_t Height() const { return mBounds.Bottom - mBounds.Top; }
  const TRect& BoundsRect() const { return mBounds; }
  // The client rectangle (the whole window: no frames).
  virtual TRect ClientRect() const { return TRect{0, 0, Width(), Height()}; }

  TAlign Align() const { return mAlign; }
  void SetAlign(TAlign align);
  // The minimum size constraints (0: none).
  int32_t MinHeight() const { return mMinHeight; }
  int32_t MinWidth() const { return mMinWidth; }
  void SetConstraints(int32_t minWidth, int32_t minHeight);
  // Places the aligned children inside ClientRect: top, bottom, left, right, then client.
  void Realign();
  // The brush of the control's background (its colour).
  platform::LRESULT Brush() const { return BrushOfColor(ColorToRGB(Color())); }

  bool Visible() const { return mVisible; }
  virtual void SetVisible(bool visible);
  bool Enabled() const { return mEnabled; }
  virtual void SetEnabled(bool enabled);
  bool TabStop() const { return mTabStop; }
  void SetTabStop(bool tabStop);
  // The colour; with ParentColor the parent control's.
  uint32_t Color() const;
  void SetColor(uint32_t colour);
  bool ParentColor() const { return mParentColor; }
  void SetParentColor(bool parentColor);
  // The font; with ParentFont the parent control's (the system GUI font without a parent).
  const TFontParams& Font() const;
  void SetFont(const TFontParams& font);
  bool ParentFont() const { return mParentFont; }
  void SetParentFont(bool parentFont);

  bool Focused() const;
  // Visible, enabled and created, up the parent chain.
  bool CanFocus() const;
  void SetFocus();
  // Whether the cursor lies over the client area now.
  bool MouseInClient() const;

  // Marks the whole client area for painting.
  void Invalidate();
  // Invalidate and paint at once.
  void Repaint();
  // The back buffer as last painted.
  TVclCanvas& Canvas() { return mCanvas; }
  // Paints into the back buffer now, without presenting (the WM_PAINT path does both).
  void PaintToBuffer();

  // A dialog key (Enter, Esc) the form hands round its controls; true when this one took it.
  virtual bool DialogKey(uint16_t key, TShiftState shift) {
    (void)key, (void)shift;
    return false;
  }
  // The form's active control changed (nil: none of these controls holds the focus).
  virtual void FocusChanged(TCustomControl* active) { (void)active; }
  // A scrolling control moves its view so that the descendant lies inside it; false when it does
  // not scroll.
  virtual bool ScrollInView(TCustomControl* control) {
    (void)control;
    return false;
  }
  // The nearest scrolling parent control brings this one into view.
  void ScrollIntoView();

  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnResize;

 protected:
  ~TCustomControl() override = default;
  virtual std::u16string WindowClassName() const { return u"SlmVclControl"; }
  // Draws the whole client area into Canvas() (sized to it).
  virtual void Paint() {}
  // After the window showed the buffer; a control that keeps its own buffer presents it here.
  virtual bool PresentsOwnBuffer() const { return false; }
  virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual void MouseMove(TShiftState shift, int32_t x, int32_t y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual void KeyDown(uint16_t& key, TShiftState shift) { (void)key, (void)shift; }
  virtual void KeyUp(uint16_t& key, TShiftState shift) { (void)key, (void)shift; }
  // Enter or Esc the control handles itself; the others go to the form as dialog keys first.
  virtual bool WantsKey(uint16_t key) const {
    (void)key;
    return false;
  }
  virtual void DoEnter() {}
  virtual void DoExit() {}
  virtual void Resize();
  virtual void Click();
  virtual void FontChanged() {}
  virtual void ColorChanged() {}
  virtual void EnabledChanged() { Invalidate(); }
  // A parent's colour or font changed; children with ParentColor/ParentFont follow.
  virtual void ParentColorChanged();
  virtual void ParentFontChanged();

 public:
  // Makes the control a child of this one (a window-less parent for layout, or before CreateIn).
  void AddChild(TCustomControl* child);
  void RemoveChild(TCustomControl* child);
  const std::vector<TCustomControl*>& Children() const { return mChildren; }

 private:
  TCustomControl* mParentControl = nullptr;
  std::vector<TCustomControl*> mChildren;
  bool mTrackingLeave = false;
  TRect mBounds;
  TAlign mAlign = TAlign::alNone;
  int32_t mMinWidth = 0;
  int32_t mMinHeight = 0;
  bool mVisible = true;
  bool mEnabled = true;
  bool mTabStop = false;
  uint32_t mColor = clBtnFace;
  bool mParentColor = false;
  TFontParams mFont;
  bool mParentFont = true;
  TVclCanvas mCanvas;
};

}  // namespace slm
