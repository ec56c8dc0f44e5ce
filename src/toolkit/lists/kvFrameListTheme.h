// TListTheme: the look of list items, one per styles object (kept in its theme list): the item
// margins, the border colour of list frames, the font of an item in a given state and the
// background behind it. Other units put descendants in place through AllocListTheme. Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/painters/kvThemedControlUtils.h"

namespace slm {

// Item state bits (TFrameList::GetItemState).
constexpr uint8_t kItemFocused = 1;
constexpr uint8_t kItemSelected = 2;

class TListTheme : public TFrameControlTheme {
 public:
  explicit TListTheme(TControlStyles* styles);
  // True when the font was changed: disabled items in the button-shadow colour, the focused item
  // in the selection colours while the list is active, else in the window colours.
  virtual bool GetItemFont(bool listActive, bool itemEnabled, TFontParams& font, uint8_t itemState);
  // Fills the focused enabled item: highlight colour while active, 3D-light colour otherwise.
  virtual void DrawItemBackground(bool listActive, bool itemEnabled, const TRect& rect, TDrawSurface* canvas,
                                  uint8_t nextState, uint8_t prevState, uint8_t ownState);
  // The row height of the wheel: the default font's text height on the frame plus the margins.
  int32_t GetItemHeight(TDrawFrame* frame);

  // Unscaled item margins.
  TMargins Margins{6, 3, 6, 3};
  TArgbColor BorderColor;

 protected:
  ~TListTheme() override = default;
};

using TAllocListThemeHook = TListTheme* (*)(TControlStyles* styles);
// Makes the theme of a styles object that has none; a plain TListTheme by default.
extern TAllocListThemeHook AllocListTheme;
TListTheme* AllocPlainListTheme(TControlStyles* styles);
// The list theme of the frame's styles (made on first use; the styles keep it).
TListTheme* GetListTheme(TDrawFrame* frame);

}  // namespace slm
