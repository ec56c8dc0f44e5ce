// The editor's themed selection frame, drawn from two built-in mask pictures as nine-patches
// coloured with the styles' selection colours, and the soft shadow pictures the editor's views
// put around rectangles. InstallSlmSelectionTheme makes SelectionCreator build themed frames;
// FinalizeSlmSelectionTheme releases the theme data and the shadow cache. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "toolkit/layout/kvFrameSelection.h"

namespace slm {

class TImage;

// Draws a selection frame where the theme pictures are missing; state bits: highlighted 2,
// border 1.
class TSelectionPainter : public TRefObject {
 public:
  TSelectionPainter() = default;
  virtual void PaintSelection(TDrawSurface* surface, const TRect& rect, bool active, int32_t state) = 0;

 protected:
  ~TSelectionPainter() override = default;
};

using TSelectionPainterCreator = TSelectionPainter* (*)(TControlStyles* styles);
// Filled by the styles unit; nil leaves a frame without theme pictures unpainted.
extern TSelectionPainterCreator SelectionPainterCreator;

class TSlmSelection : public TVirtualSelection {
 public:
  // Styles nil: the control's own.
  TSlmSelection(TDrawFrame* frame, TControlStyles* styles);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void SetActive(bool active) override;

  // The rendered picture the selection holds (nil before the first painting) and its key.
  TImage* CachedImage() const { return mImage; }
  const std::string& CachedKey() const { return mImageKey; }

 protected:
  ~TSlmSelection() override = default;

 private:
  TControlStyles* Styles();

  TControlStyles* mStyles = nullptr;
  TImage* mImage = nullptr;
  std::string mImageKey;
  TSelectionPainter* mFallback = nullptr;
};

// Builds the theme data when needed, then a TSlmSelection at that place.
TVirtualSelection* CreateSlmSelection(TDrawFrame* frame, const TPoint& origin, const TPoint& size,
                                      TControlStyles* styles);
// True when the mask pictures loaded (builds the theme data on first call).
bool SlmSelectionThemeLoaded();
void InstallSlmSelectionTheme();
void FinalizeSlmSelectionTheme();

// The shadow picture stretched to the size, from a program-wide cache under "width,height"; nil
// below 1 in either direction. The caller's reference.
TImage* GetShadowImage(int32_t width, int32_t height);

struct TShadowHolder {
  TImage* Image = nullptr;  // owned reference
  TPoint Position;
  TShadowHolder() = default;
  TShadowHolder(const TShadowHolder&) = delete;
  TShadowHolder& operator=(const TShadowHolder&) = delete;
  ~TShadowHolder();
};

// The shadow of rect grown by the margins, placed at its top-left; true when the image or the
// position changed. Both sizes negative release the image.
bool UpdateShadowImage(TShadowHolder& holder, const TRect& rect, int32_t left, int32_t top, int32_t right,
                       int32_t bottom);
// Margins 8, 8, 12, 12.
bool UpdateShadowImageDefault(TShadowHolder& holder, const TRect& rect);

}  // namespace slm
