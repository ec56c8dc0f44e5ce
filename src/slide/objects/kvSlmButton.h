// TSlmButton: a clickable picture made from a button theme. The theme's producer draws the face for
// a width, a pointer state (normal, hover, pressed) and a colour shift; the first child text is the
// caption, and the face grows in width with it. The slide's mouse handling switches the states.
#pragma once
#include <cstdint>
#include <string>

#include "slide/objects/kvSlmImage.h"

namespace slm {

class TSlmText;

constexpr uint8_t kButtonNormal = 0;
constexpr uint8_t kButtonHover = 1;
constexpr uint8_t kButtonPressed = 2;

class TSlmButton : public TSlmImage {
 public:
  using TSlmImage::TSlmImage;
  // Frees the state faces.
  void Dispose() override;

  bool UpdatePlacement(bool recursive) override;
  void Load(TSlmObjectProps* state, bool existed) override;
  bool SetTime(bool recursive, double ms) override;
  void InitDefaults() override;
  // Makes the hover and pressed faces on the drawer too, so that switching costs no generation.
  void Preload(TDeviceDrawer* drawer) override;
  void ReleaseDeviceData(TDeviceDrawer* drawer) override;
  void LoadContent() override;
  // The children, then the caption link (child 0 when a text) and the theme's caption settings.
  void LoadChildren() override;
  // The opacity x BtnOpacity / 100.
  float GetContentOpacity() override;

  // Loads the theme when the name differs (without case).
  void SetTheme(const std::u16string& theme);
  void SetBtnOpacity(float opacity);
  void SetTxtOpacity(float opacity);
  void SetBtnOffsetX(float offset);
  void SetBtnMinWidth(float width);
  void SetHue(int32_t hue);
  void SetSaturation(int32_t saturation);
  void SetLightness(int32_t lightness);
  void SetState(uint8_t state);
  // 100 - the caption's first Scale.X; 0 without a caption or keyframes.
  double CaptionMargin() const;
  // The theme's btn.ini, falling back to "aqua"; nothing changes when neither reads.
  void LoadTheme();
  // The face width for a caption of width / height r at raster scale 1.
  void UpdateButtonWidth(double r);
  // The face of a state (the caller holds it), or nil without an accessor.
  TImage* MakeFace(uint8_t state);

  bool NeedsPicture = true;
  std::u16string Theme;
  int32_t ButtonWidth = 0;
  int32_t BaseHeight = 0;
  double LastTime = 0;
  TImage* NormalPicture = nullptr;   // owned
  TImage* HoverPicture = nullptr;    // owned
  TImage* PressedPicture = nullptr;  // owned
  uint8_t State = kButtonNormal;
  float BtnOpacity = 100;
  float TxtOpacity = 100;
  float BtnOffsetX = 100;
  float BtnMinWidth = 0;
  int32_t Hue = 0;
  int32_t Saturation = 0;
  int32_t Lightness = 0;
  TSlmText* Caption = nullptr;  // child 0, not counted

 protected:
  ~TSlmButton() override = default;
  bool HasGeneratedPicture() override { return true; }
  double ShadowSizeFactor() override;
  float ShadowReferenceSize() override { return 3 * Size.Y; }

 private:
  void ShowFace(TImage* face);
  // A newly loaded theme's margin and colour on the caption (once there is one).
  void ApplyThemeToCaption();

  bool mCaptionPending = false;
};

}  // namespace slm
