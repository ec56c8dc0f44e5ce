/*
 * Shows a message box with a "do not show again" check box and remembers the answer under a name
 * in the settings. MessageBoxChecked looks for a remembered result first and shows the box when
 * there is none. ShowCheckedMessageBox decodes the flags into buttons, icon and default, builds
 * the box and turns the pressed index back into a result code. The settings bridge stays open for
 * the whole call, through TSettingsAccess.
 */
#include "editor/controls/dialogs/MessageBoxUnit.h"

#include <algorithm>
#include <vector>

#include "document/options/kvIniBridge.h"
#include "editor/controls/dialogs/MessageBoxForm.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/locale/kvLocal.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

namespace {

constexpr char kCheckedSection[] = "MessageBoxChecked";

// A button's caption key, its fallback caption and the code the box answers when it is pressed.
struct TBoxButton {
  const char16_t* Key;
  const char16_t* Default;
  int32_t Result;
};

std::vector<TBoxButton> ButtonSet(uint32_t flags) {
  const TBoxButton ok{u"Ok", u"OK", kIdOk}, cancel{u"Cancel", u"Cancel", kIdCancel},
      abort{u"Abort", u"&Abort", kIdAbort}, retry{u"Retry", u"&Retry", kIdRetry},
      ignore{u"Ignore", u"&Ignore", kIdIgnore}, yes{u"Yes", u"&Yes", kIdYes}, no{u"No", u"&No", kIdNo};
  // The low four bits pick the set. The order in each list is both the order on screen and the
  // index that RunMessageBoxForm answers.
  switch (flags & 0x0F) {
    case 0: return {ok};
    case 1: return {ok, cancel};
    case 2: return {abort, retry, ignore};
    case 3: return {yes, no, cancel};
    case 4: return {yes, no};
    case 5: return {retry, cancel};
    default: break;
  }
  SLM_ASSERT(false, "Неизвестный набор кнопок");
  return {};
}

TDlgIconType IconOfFlags(uint32_t flags) {
  // The next four bits pick the icon; values without a case show none.
  switch (flags & 0xF0) {
    case 0x10: return kDlgIconError;
    case 0x20: return kDlgIconQuestion;
    case 0x30: return kDlgIconWarning;
    case 0x40: return kDlgIconInformation;
    default: return kDlgIconNone;
  }
}

std::u16string DialogText(const char16_t* key, const char16_t* def) {
  std::u16string text;
  GetLocalText(u"CommonDialogs", key, def, text);
  return text;
}

// Begin and end of the settings access around the whole call, also when the box raises.
class TSettingsAccess {
 public:
  // The reference binds to the program's bridge when there is one, otherwise to mOwn. mOwn is
  // declared before mBridge, so it is already constructed when it is bound.
  TSettingsAccess() : mBridge(IniBridge != nullptr ? static_cast<TIniBridge&>(*IniBridge) : mOwn) {
    mBridge.BeginAccess();
    mBridge.Section = kCheckedSection;
  }
  ~TSettingsAccess() { mBridge.EndAccess(); }
  TSettingsAccess(const TSettingsAccess&) = delete;
  TSettingsAccess& operator=(const TSettingsAccess&) = delete;
  TIniBridge& Bridge() { return mBridge; }

 private:
  TIniBridge mOwn;  // reads the defaults and keeps nothing while no program's bridge exists
  TIniBridge& mBridge;
};

}  // namespace

int32_t ShowCheckedMessageBox(TFormServices* owner, const std::u16string& text, const std::u16string& caption,
                              const std::u16string& checkCaption, uint32_t flags, bool& checked) {
  const std::vector<TBoxButton> set = ButtonSet(flags);
  const int32_t n = static_cast<int32_t>(set.size());
  // Bits 8 to 11 hold the default button's index. Flags 0x124 mean Yes and No, the question icon,
  // and index 1, so No is the default.
  const int32_t defaultIndex = static_cast<int32_t>((flags >> 8) & 0x0F);
  const bool hasCancel = std::any_of(set.begin(), set.end(), [](const TBoxButton& b) { return b.Result == kIdCancel; });
  bool finalChecked = checked;
  const int32_t pressed = RunMessageBoxForm(
      owner, caption,
      [&](TMessageBoxForm* box) {
        const auto s = [box](int32_t v) { return box->Scale(v); };
        const int32_t checkWidth = box->TextWidth(checkCaption);
        // The text wraps at half the screen width or more, so that the label is never narrower
        // than the check box, which also gets the caption's width plus 32 scaled pixels.
        const int32_t wrap = std::max(MessageBoxScreenWidth() / 2, checkWidth + s(32));
        const TRect icon = box->SetIcon(IconOfFlags(flags), s(16), s(16));
        const bool hasIcon = icon.Right > icon.Left;
        TRect label = box->SetText(text, hasIcon ? icon.Right + s(16) : s(16), s(16), wrap);
        const int32_t labelHeight = label.Bottom - label.Top;
        // Text lower than the icon is centred beside it; taller text keeps its top level with the
        // icon.
        if (hasIcon && labelHeight < icon.Bottom - icon.Top) {
          label.Top = (icon.Bottom - icon.Top - labelHeight) / 2 + icon.Top;
          label.Bottom = label.Top + labelHeight;
          box->MoveText(label.Top);
        }
        const TRect check = box->SetCheckBox(checkCaption, checked, label.Left, label.Bottom + s(16), checkWidth + s(32));
        int32_t clientWidth = std::max(check.Right, label.Right + s(16));
        const int32_t buttonWidth = s(75), buttonHeight = s(25), gap = s(8);
        // The row needs a gap on both outer sides as well as between buttons: three buttons at
        // scale 1 take 3 * 83 + 8 = 257 pixels.
        clientWidth = std::max(clientWidth, n * (buttonWidth + gap) + gap);
        for (int32_t i = 0; i < n; ++i) {
          const TBoxButton& b = set[static_cast<size_t>(i)];
          TFrameButton* button = box->AddBoxButton(DialogText(b.Key, b.Default), buttonWidth, buttonHeight);
          // Esc presses Cancel; the OK box's only button ends it as closing would.
          if (b.Result == kIdCancel || n == 1) button->SetCancel(true);
          if (i == defaultIndex) {
            button->SetDefault(true);
            button->SetFocus();
          }
        }
        // With several buttons and no Cancel, such as Yes and No, closing would give no answer, so
        // a button must be pressed.
        box->NoCancel = !hasCancel && n > 1;
        // The row: 25-pixel buttons 8 pixels from its top, the last 8 pixels from the right edge.
        box->Finish(clientWidth, check.Bottom + s(8), buttonHeight + s(16), gap, gap);
      },
      [&](TMessageBoxForm* box) {
        // The tick is read here, while the box still exists; if no form could be made,
        // finalChecked keeps the caller's value.
        if (box->CheckBox()) finalChecked = box->CheckBox()->IsChecked();
      });
  checked = finalChecked;
  // A single-button box answers OK however it was closed.
  if (n == 1) return kIdOk;
  if (pressed >= 0 && pressed < n) return set[static_cast<size_t>(pressed)].Result;
  if (hasCancel) return kIdCancel;
  // Without a pressed button or a Cancel to fall back on, the default button's result is answered,
  // or the first one's when the default index is out of range.
  return set[static_cast<size_t>(defaultIndex < n ? defaultIndex : 0)].Result;
}

int32_t MessageBoxChecked(TFormServices* owner, const std::u16string& text, const std::u16string& caption,
                          const std::string& name, uint32_t flags) {
  TSettingsAccess access;
  TIniBridge& bridge = access.Bridge();
  // A remembered choice answers at once without a box; if its result is missing from the settings,
  // 1 is answered.
  if (bridge.ReadInteger("Checked_" + name, 0) != 0) return bridge.ReadInteger("Result_" + name, 1);
  bool checked = false;
  const std::u16string checkCaption = DialogText(u"DontShow", u"Do not show this message again");
  const int32_t result = ShowCheckedMessageBox(owner, text, caption, checkCaption, flags, checked);
  // A tick given with Cancel is no choice to remember.
  if (checked && result != kIdCancel) {
    // Section is a shared setting of the bridge and may have changed while the modal box ran, so
    // it is set again to write where the values are read.
    bridge.Section = kCheckedSection;
    bridge.WriteInteger("Checked_" + name, 1);
    // The flag and the result are stored as a pair, since the next call tests the first and
    // answers the second.
    bridge.WriteInteger("Result_" + name, result);
  }
  return result;
}

}  // namespace slm
