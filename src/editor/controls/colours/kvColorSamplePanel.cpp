/*
 * Shows a new and an old colour as two stacked swatches with captions. The swatches share a
 * registry, and a click on the old one copies its colour to the new one before listeners are told,
 * so they can read the result at once.
 */
#include "editor/controls/colours/kvColorSamplePanel.h"

#include <algorithm>

#include "foundation/locale/kvLocal.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdBevel.h"

namespace slm {

TColorSamplePanel::TColorSamplePanel(TDrawFrame* frame, TFrameColorPanelReg* registry, TArgbColor colour)
    : TFrameControl(frame), Registry(registry ? registry : New<TFrameColorPanelReg>()) {
  // A registry made here already comes with the panel's reference; a passed one needs its own,
  // because Dispose releases one in both cases.
  if (registry) registry->AddRef();
  NewCaption = CreateFrameCaption(CreateChildFrame());
  OldCaption = CreateFrameCaption(CreateChildFrame());
  NewCaption->SetAlignment(kCaptionAlignRight);
  OldCaption->SetAlignment(kCaptionAlignRight);
  Bevel = CreateBevel(CreateChildFrame(), kBevelAllSides);
  NewSwatch = New<TFrameColorPanel>(CreateChildFrame(), Registry);
  OldSwatch = New<TFrameColorPanel>(CreateChildFrame(), Registry);
  NewSwatch->SetNoMouse(true);
  OldSwatch->Events()->AddHandler(kCtlClick, this);
  NewSwatch->SetColor(colour);
  OldSwatch->SetColor(colour);
  Localise();
}

void TColorSamplePanel::Dispose() {
  if (Registry) Registry->Release();
  Registry = nullptr;
  TFrameControl::Dispose();
}

void TColorSamplePanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == OldSwatch && code == kCtlClick) {
    NewSwatch->SetColor(OldSwatch->Color());
    Notify(kCtlChange, nullptr);
    return;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TColorSamplePanel::Localise() {
  std::u16string text;
  GetLocalText(u"ColorForm", u"curcolor", u"New color:", text);
  NewCaption->SetCaption(text);
  GetLocalText(u"ColorForm", u"oldcolor", u"Old color:", text);
  OldCaption->SetCaption(text);
  Layout();
}

void TColorSamplePanel::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

int32_t TColorSamplePanel::GetPreferredHeight(int32_t) {
  // Two swatch rows, four bevel widths and the outer margins: 56 + 8 + 20 = 84 at 100 %.
  return 2 * ScaleDown(28) + 4 * ScaleDown(2) + 2 * ScaleDown(10);
}

void TColorSamplePanel::Layout() {
  const int32_t m = ScaleDown(10), b = ScaleDown(2), wide = ScaleDown(80), h = ScaleDown(28);
  const int32_t c = std::max(NewCaption->GetPreferredWidth(), OldCaption->GetPreferredWidth());
  const int32_t room = mWidth - c - 2 * m;
  const int32_t narrow = wide / 2 + 4 * b;
  // At 100 % the swatch wants 88 and shrinks with the room down to 48; below that the captions
  // give way instead.
  const int32_t swatch = room >= narrow ? std::min(wide + 4 * b, room) : narrow;
  const int32_t captionWidth = std::min(c, mWidth - swatch - 2 * m);
  // Centred unless the captions need the space: width 300 with captions of 60 gives max(80, 96) =
  // 96.
  const int32_t bevelX = std::max(captionWidth + 2 * m, (mWidth - 2 * m - swatch) / 2);
  Bevel->SetBounds(TRect{bevelX, m, bevelX + swatch + 4 * b, m + 2 * h + 4 * b});
  const int32_t x = bevelX + 2 * b, y = m + 2 * b;
  NewSwatch->SetBounds(TRect{x, y, x + swatch, y + h});
  OldSwatch->SetBounds(TRect{x, y + h, x + swatch, y + 2 * h});
  int32_t row = y;
  for (TFrameCaption* caption : {NewCaption, OldCaption}) {
    const int32_t height = caption->GetPreferredHeight(captionWidth);
    const int32_t top = row + (h - height) / 2;
    caption->SetBounds(TRect{x - m - captionWidth, top, x - m, top + height});
    row += h;
  }
}

}  // namespace slm
