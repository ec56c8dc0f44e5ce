// The drawing helpers of the alpha buttons: icon positions, caption ellipsis styles, the button
// states, the classic push-button and toolbar frames, accelerator stripping and the ellipsis
// drawing of captions and paths.
#pragma once
#include <cstdint>
#include <string>

#include "editor/controls/vcl/vclCustomControl.h"

namespace slm {

enum class TIconPosition : uint8_t { ipCenter, ipLeft, ipLeftCenter, ipRight };
enum class TDrawTextStyle : uint8_t { dtsNone, dtsEndEllipsis, dtsPathEllipsis };

// Button states (GetState).
constexpr int32_t kStateHot = 0;
constexpr int32_t kStateDisabled = 1;
constexpr int32_t kStateNormal = 2;
constexpr int32_t kStatePressed = 3;
constexpr int32_t kStateFocused = 4;

// The classic push button over the rectangle: a default button gets a black outline and the frame
// goes one pixel inside it; pressed is sunken, every other state raised. background -1 is button face.
void DrawPushButtonFrame(TVclCanvas& canvas, const TRect& rect, int32_t state, int64_t background, bool isDefault);
// Filled with the colour; hot gets a raised one-pixel edge, pressed a sunken one, others none.
void DrawToolbarFrame(TVclCanvas& canvas, const TRect& rect, int32_t state, uint32_t colour);

// "&&" stays as one "&"; every other "&" goes.
std::u16string StripAccelerators(const std::u16string& text);

// head + tail when they fit between x and rect.Right; "..." + tail when not even the tail does;
// else the head shortened from its end until head + "..." + tail fits. Drawn at (x, y) clipped to
// the rectangle; returns the text drawn.
std::u16string DrawTextEllipsis(TVclCanvas& canvas, const std::u16string& head, const std::u16string& tail,
                                const TRect& rect, int32_t x, int32_t y, uint32_t colour);
// The folders shortened before the last backslash and the file name; without a backslash the
// whole caption is the head.
std::u16string DrawPathEllipsis(TVclCanvas& canvas, const std::u16string& caption, const TRect& rect, int32_t x,
                                int32_t y, uint32_t colour);
// The text cut at its end with "..." until it fits the width (whole when it fits).
std::u16string EndEllipsisText(TVclCanvas& canvas, const std::u16string& text, int32_t width);

}  // namespace slm
