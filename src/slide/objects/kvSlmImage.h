// TSlmImage: a picture on a slide (kinds Image and AniImage) and the base of the text and button
// objects, which show generated pictures. It owns the picture loaded through the host's file
// accessor, chooses the mip level the drawer needs, keeps crop, border and aspect, plays sprite
// animations from a frames atlas, makes the picture's drop shadow and its colour-profile lookup,
// and issues the drawer calls.
#pragma once
#include <cstdint>
#include <string>

#include "slide/animation/ImageAnimation.h"
#include "slide/generated/ShadowGenerator2.h"
#include "slide/objects/kvSlmObjects4.h"

namespace slm {

class TColorProfile;
class TImage;
class TSlmSlideHost;
class TSysBitmap;
class TShadow;

// ImageIndex when the picture is not a slide's main picture.
constexpr int32_t kNoImageIndex = -2147483647;

// The 32 x 1024 colour lookup from a source profile (nil: sRGB) to the host's display profile; nil
// when the host has colour management off or no transform is needed. The caller owns it.
TSysBitmap* CreateDisplayLookup(TSlmSlideHost* host, TColorProfile* source);

// The framing keys of a picture or video node ("EnableBorder", "EnableCrop", "EnableAspect",
// "BorderWidth", "BorderColor", "CropRect", "Aspect"); zoom and pan stay at their defaults.
void ReadBorderKeys(TSlmObjectProps* state, TBorderParams& border);

constexpr uint8_t kFilteringNearest = 0;
constexpr uint8_t kFilteringBilinear = 1;
constexpr uint8_t kFilteringDefault = 2;

class TSlmImage : public TSlmObject {
 public:
  using TSlmObject::TSlmObject;
  // Frees the pictures, the shadow and the lookup bitmap.
  void Dispose() override;

  // Also true when the sprite frame moved since the last CacheState.
  bool IsChanged() override;
  bool UpdatePlacement(bool recursive) override;
  void DrawContent(TDeviceDrawer* drawer) override;
  // The colour-profile lookup (nil without one).
  TBitmap* GetContentBitmap() override;
  void Load(TSlmObjectProps* state, bool existed) override;
  void InitDefaults() override;
  // The picture size; (0, 0) without a picture.
  void GetContentSize(TFloatPoint& size) override;
  void Preload(TDeviceDrawer* drawer) override;
  void ReleaseDeviceData(TDeviceDrawer* drawer) override;
  void CacheState(bool recursive) override;

  virtual void GetDrawParams(TDeviceDrawer* drawer, TImageDrawParams& params);
  // Loads the picture when there is none (nothing when one is loaded).
  virtual void LoadContent();
  // The object's opacity; texts and buttons change it.
  virtual float GetContentOpacity();

  void SetAntialiased(bool on);
  void SetFiltering(uint8_t filtering);
  void SetMipLodBias(float bias);
  void SetBorder(const TBorderParams& border);
  void SetAnimation(const TImageAnimationParams& animation);
  void SetImageName(const std::u16string& name);
  void SetRestoreAlpha(bool on);

  // Sprite animation on with a grid larger than 1 x 1.
  bool IsAnimated() const;
  // The sprite frame at the state's current time.
  int32_t CurrentSpriteFrame() const;
  // The content rectangle, outer size and border of the loaded picture.
  void UpdateContentRect();
  // Makes or refreshes the drop shadow of the picture.
  void UpdateShadowParams();
  // The picture's name as the accessor is asked for it.
  std::u16string PictureName();

  TShadow* ShadowObject = nullptr;  // owned
  TShadowParams Shadow;
  bool ShadowStale = false;
  uint8_t EffectBufferIndex = 0;
  bool RestoreAlpha = false;
  bool Antialiased = true;
  uint8_t Filtering = kFilteringDefault;
  int32_t MipLevel = 0;
  float MipLodBias = -0.5f;
  int32_t PictureWidth = 0;
  int32_t PictureHeight = 0;
  int32_t CurrentFrame = 0;
  int32_t ImageIndex = kNoImageIndex;
  TFloatRect BaseContentRect;
  int32_t MinMipLevel = -1;
  TSysBitmap* LutBitmap = nullptr;  // owned
  std::u16string ImageName;
  TImage* Picture = nullptr;     // owned
  TImage* OldPicture = nullptr;  // owned
  TImageAnimationParams Animation;

 protected:
  ~TSlmImage() override = default;
  // Text and button pictures are generated: their shadow is made at once and follows the whole
  // picture.
  virtual bool HasGeneratedPicture() { return false; }
  // The factor applied to the shadow's blur size.
  virtual double ShadowSizeFactor();
  // The reference size of the shadow's offset.
  virtual float ShadowReferenceSize();
  // False and white, except for texts drawn in their colour.
  virtual bool GetTint(TRgbColor& colour);
  // The picture moves to OldPicture so that the next LoadContent loads it again.
  void DropPicture();
  // The mip level of a content size for the current maximal display size.
  int32_t MipLevelFor(const TFloatPoint& contentSize);
  // Reads the image keys (texts and buttons call it from their own Load).
  void LoadImageKeys(TSlmObjectProps* state);
  // The host's accessor, or nil.
  TFileAccessor* Accessor();
  // The colour lookup from the picture's profile to the display profile, when needed.
  void BuildLutBitmap();
};

}  // namespace slm
