// The colour fields of the editor's colour picker: TFrameColorPalette, a square field with one
// colour component fixed and the other two along its axes; TFrameColorLineEx, a strip along which
// one component changes; TFrameColorBar, a transparent overlay that lays a movable marker over such
// a strip and turns presses and drags into a position 0..1. Pictures are computed in software and
// kept until a parameter or the size changes. Main thread only.
#pragma once
#include <cstdint>

#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TImage;

// Colour models.
constexpr uint8_t kColorModelRGB = 0;
constexpr uint8_t kColorModelHSV = 1;
constexpr uint8_t kColorModelHSL = 2;

// Colour components; 3 is never valid.
constexpr uint8_t kComponentRed = 0;
constexpr uint8_t kComponentGreen = 1;
constexpr uint8_t kComponentBlue = 2;
constexpr uint8_t kComponentHue = 4;
constexpr uint8_t kComponentSaturation = 5;
constexpr uint8_t kComponentValue = 6;
constexpr uint8_t kComponentLightness = 7;

// The component belongs to the model (red, green, blue to RGB; hue, saturation and value or
// lightness to HSV or HSL).
bool ComponentFitsModel(uint8_t model, uint8_t component);

// A new opaque "A8R8G8B8" image of the palette (the caller's reference): x runs 0 at the left
// column to (w - 1) / w, y from 1 at the top row down to 1 / h. Sides below 1 and components or
// pairs that do not belong together assert.
TImage* AllocPaletteImage(const TPoint& size, uint8_t model, uint8_t fixedComponent, double fixedValue);
// The palette's colour at the fractions and its HSV description (hue -1 for a grey); false (nothing
// written) for a model and component that do not belong together.
bool PaletteColorAt(uint8_t model, uint8_t fixedComponent, TRgbColor& colour, double x, double y,
                    double fixedValue, double& hue, double& saturation, double& value);

class TFrameColorPalette : public TFrameControl {
 public:
  explicit TFrameColorPalette(TDrawFrame* frame);
  void Dispose() override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  void Paint(TDrawSurface* surface) override;
  // The rectangle widened on every side, so that a drag reaches the edges.
  int32_t PtInControl(int32_t x, int32_t y) override;

  // Component kept valid: HSV turns others into value, HSL into lightness, RGB above blue into blue.
  void SetModel(uint8_t model);
  // Refuses a component that does not belong to the model.
  void SetFixedComponent(uint8_t component);
  // Fires a change with the palette as the parameter; an equal value is ignored.
  void SetFixedValue(double value);
  void SetColorManaged(bool managed);

  uint8_t Model() const { return mModel; }
  uint8_t FixedComponent() const { return mFixedComponent; }
  double FixedValue() const { return mFixedValue; }
  bool ColorManaged() const { return mColorManaged; }
  // The computed picture (nil without an area); no reference is added.
  TImage* Image() const { return mImage; }
  // The colour-managed copy, made on first need (the image itself without a transform); no
  // reference is added.
  TImage* ManagedImage();

 protected:
  ~TFrameColorPalette() override = default;
  void Rebuild();

  uint8_t mModel = kColorModelRGB;
  uint8_t mFixedComponent = kComponentRed;
  double mFixedValue = 0;
  bool mColorManaged = false;
  TImage* mImage = nullptr;
  TImage* mManagedImage = nullptr;
};

class TFrameColorLineEx : public TFrameControl {
 public:
  explicit TFrameColorLineEx(TDrawFrame* frame);
  void Dispose() override;
  void AfterResize() override;
  void Paint(TDrawSurface* surface) override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // ChangedColor kept valid: HSV or HSL turn an invalid one into hue, RGB anything above blue into red.
  void SetModel(uint8_t model);
  // Refuses a component that does not belong to the model.
  void SetChangedColor(uint8_t component);
  void SetValueA(double value);
  void SetValueB(double value);
  void SetVertical(bool vertical);
  void SetColorManaged(bool managed);
  // The colour at a point of the control (fraction x / width, or 1 - y / height when vertical).
  void GetRGB(int32_t x, int32_t y, TRgbColor& colour);
  // The colour at a fraction along the line.
  TRgbColor ColorAtFraction(double c);

  bool Vertical() const { return mVertical; }
  uint8_t Model() const { return mModel; }
  uint8_t ChangedColor() const { return mChangedColor; }
  double ValueA() const { return mValueA; }
  double ValueB() const { return mValueB; }
  bool ColorManaged() const { return mColorManaged; }
  TImage* Image() const { return mImage; }
  TImage* ManagedImage();

 protected:
  ~TFrameColorLineEx() override = default;
  void Rebuild();
  void Changed();

  bool mVertical = false;
  uint8_t mModel = kColorModelRGB;
  uint8_t mChangedColor = kComponentRed;
  double mValueA = 0;
  double mValueB = 0;
  bool mColorManaged = false;
  TImage* mImage = nullptr;
  TImage* mManagedImage = nullptr;
};

// Marker orientations.
constexpr uint8_t kBarAlongX = 0;
constexpr uint8_t kBarAlongY = 1;

class TFrameColorBar : public TFrameControl {
 public:
  // Takes its parent's size and follows the parent's resizes.
  explicit TFrameColorBar(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  // The marker picture for a square side (the caller's reference): transparent with one opaque
  // black row across its middle.
  virtual TImage* MakeMarkerImage(const TPoint& size);

  // Negative values count as 0; the bar moves to (-x, -y) in its parent and refits.
  void SetOffset(const TPoint& offset);
  void SetOrientation(uint8_t orientation);
  // Stores, fires a change and invalidates.
  void SetPosition(double position);

  const TPoint& Offset() const { return mOffset; }
  double Position() const { return mPosition; }
  uint8_t Orientation() const { return mOrientation; }
  TImage* MarkerImage() const { return mMarkerImage; }

 protected:
  ~TFrameColorBar() override = default;
  void FitToParent();
  // The marker's rectangle in the bar's coordinates.
  TRect MarkerRect();

  TPoint mOffset;
  double mPosition = 0;
  uint8_t mOrientation = kBarAlongX;
  TImage* mMarkerImage = nullptr;
};

}  // namespace slm
