// TThemedBevel: the painted bevel. Its look comes from a TBevelTheme kept in the styles' theme
// list: the classic painter draws single, sunken and etched borders in the styles' system colours;
// the visual-styles painter (winThemedBevelTheme) replaces it where visual styles are on. The paint
// parameters are prepared once per size, sides, style and fill and dropped when any changes.
// Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/controls/kvStdBevel.h"
#include "toolkit/painters/kvThemedControlUtils.h"

namespace slm {

class TImage;

// Up to four border strips cut from one rendering, each with its place in the bevel.
class TParts : public TRefObject {
 public:
  TParts() = default;
  void Dispose() override;
  // Takes over the image reference.
  void Add(TImage* image, const TPoint& position);

  struct TStrip {
    TImage* Image = nullptr;
    TPoint Position;
  };
  TStrip Strips[4];
  int32_t Count = 0;

 protected:
  ~TParts() override = default;
};

struct TBevelParams {
  TPoint Size;
  uint8_t Sides = 0;
  uint8_t Style = 0;  // never 0 here: the painter's default is filled in
  uint8_t NoFill = 0;
  TRef<TParts> Parts;
};

class TBevelTheme : public TFrameControlTheme {
 public:
  explicit TBevelTheme(TControlStyles* styles) : TFrameControlTheme(styles) {}
  virtual uint8_t DefaultStyle() { return kBevelEtched; }
  // The size inset by the border width on every flagged side; answers the width.
  virtual int32_t GetContentRect(uint8_t sides, uint8_t style, TRect& rect, const TPoint& size);
  virtual void GetOuterSize(uint8_t sides, uint8_t style, TPoint& size, TPoint& offset, const TPoint& childSize);
  virtual void PrepareParams(TBevelParams&) {}
  virtual void Paint(TDrawSurface* surface, const TRect& clip, const TBevelParams& params);

 protected:
  ~TBevelTheme() override = default;
  // The classic drawing of every style.
  void PaintClassic(TDrawSurface* surface, const TRect& clip, const TBevelParams& params);
};

class TThemedBevel : public TFrameBevel {
 public:
  TThemedBevel(TDrawFrame* frame, TBevelTheme* theme);
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;
  void SettingsChanged() override;
  uint8_t GetSides() override { return Sides; }
  void SetSides(uint8_t sides) override;
  void GetContentRect(const TPoint& size, TRect& rect) override;
  void GetOuterSize(const TPoint& childSize, TPoint& offset, TPoint& size) override;
  void SetNoFill(uint8_t flag) override;
  void SetStyle(uint8_t style) override;

  // The style drawn: Style, or the painter's default for 0.
  uint8_t ShownStyle();
  void DropParams();

  TBevelTheme* Theme;  // kept by the styles' theme list
  uint8_t Sides = 0;
  TBevelParams Params;
  bool Prepared = false;

 protected:
  ~TThemedBevel() override = default;
};

using TAllocBevelThemeHook = TBevelTheme* (*)(TControlStyles* styles);
// Makes the painter of styles that have none; nil makes the classic one.
extern TAllocBevelThemeHook AllocBevelTheme;
// The creator AllocFrameBevel holds once the themed bevel is installed.
TFrameBevel* CreateThemedBevel(TDrawFrame* frame, TControlStyles* styles);

}  // namespace slm
