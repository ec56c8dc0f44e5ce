/*
 * Measures and places the parts of a message box, then leaves showing it to RunMessageBoxForm. The
 * build callback works from top to bottom: the icon fixes where the text starts, the text fixes
 * where the button row starts, and the widest part fixes the client width.
 */
#include "editor/controls/dialogs/MessageBoxExUnit.h"

#include <algorithm>

#include "editor/controls/dialogs/MessageBoxForm.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

namespace {

TDlgIconType IconOfKind(int32_t kind) {
  switch (kind) {
    case 1:
    case 6: return kDlgIconError;
    case 2: return kDlgIconQuestion;
    case 3:
    case 5: return kDlgIconWarning;
    case 4:
    case 7: return kDlgIconInformation;
    default: return kDlgIconNone;
  }
}

}  // namespace

int32_t MessageBoxEx(TFormServices* owner, const std::u16string& text, const std::u16string& caption,
                     const std::vector<std::u16string>& buttons, int32_t defaultIndex, int32_t cancelIndex,
                     int32_t iconKind) {
  const int32_t n = static_cast<int32_t>(buttons.size());
  const int32_t pressed = RunMessageBoxForm(
      owner, caption,
      [&](TMessageBoxForm* box) {
        const auto s = [box](int32_t v) { return box->Scale(v); };
        const int32_t wrap = std::max(MessageBoxScreenWidth() / 2, s(32));
        const TRect icon = box->SetIcon(IconOfKind(iconKind), s(24), s(24));
        // SetIcon answers an empty rectangle when it shows no icon, and the text then moves to the
        // left margin.
        const bool hasIcon = icon.Right > icon.Left;
        TRect label = box->SetText(text, hasIcon ? icon.Right + s(16) : s(16), hasIcon ? s(24) : s(16), wrap);
        const int32_t labelHeight = label.Bottom - label.Top;
        if (hasIcon && labelHeight < icon.Bottom - icon.Top) {
          // Text lower than the icon is centred beside it: at scale 1, a 32-pixel icon from 24 to
          // 56 and a 20-pixel label give a top of 6 + 24 = 30.
          label.Top = (icon.Bottom - icon.Top - labelHeight) / 2 + icon.Top;
          label.Bottom = label.Top + labelHeight;
          box->MoveText(label.Top);
        }
        int32_t clientWidth = label.Right + s(16);
        const int32_t rowTop = hasIcon ? std::max(label.Bottom + s(12), icon.Bottom + s(23)) : label.Bottom + s(8);
        const int32_t minWidth = s(88), height = s(27), gap = s(8), margin = s(10);
        // Gaps lie between buttons, so there is one fewer than buttons. Three 88-pixel buttons
        // with 8-pixel gaps take 16 + 264 = 280 pixels, or 300 with both margins.
        int32_t total = std::max(n - 1, 0) * gap;
        for (int32_t i = 0; i < n; ++i) {
          const std::u16string& title = buttons[static_cast<size_t>(i)];
          const int32_t width = std::max(minWidth, box->TextWidth(title) + s(16));
          total += width;
          TFrameButton* button = box->AddBoxButton(title, width, height);
          if (i == defaultIndex) {
            button->SetDefault(true);
            button->SetFocus();
          }
          if (i == cancelIndex) button->SetCancel(true);
        }
        clientWidth = std::max(clientWidth, total + 2 * margin);
        box->NoCancel = cancelIndex < 0 || cancelIndex >= n;
        // The row ends 10 pixels from the right edge, its buttons 12 pixels below its top.
        box->Finish(clientWidth, rowTop, s(24) + height, margin, gap);
      },
      nullptr);
  // A negative result means that no button was pressed or no form could be made.
  return pressed >= 0 ? pressed : cancelIndex;
}

}  // namespace slm
