/*
 * Asks on which display a preview should run, and works out the pixel size a show takes on a
 * monitor. ChooseDisplayDialog creates the form, has Build add the buttons, runs it modally and
 * then reads Result, which HandleEvent sets before closing. Independently, GetShowSizeOnMonitor
 * takes the slide size from the options and the monitor from GetMonitorSizeForRect, and lets
 * ShowSizeOnMonitor fit one to the other. These size functions share the last monitor size, kept
 * between calls as a fallback.
 */
#include "publish/dialogs/SlmChooseDisplayFrame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "document/options/SlmDialogHosts.h"
#include "document/options/kvOptionsStore.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowMessages.h"
#include "render/device/kxScreen.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

namespace {

std::u16string LanguageText(const char16_t* key, const char16_t* def) {
  std::u16string text;
  GetLocalText(u"ChooseDisplay", key, def, text);
  return text;
}

// The monitor size GetShowSizeOnMonitor used last: the answer for a monitor without bounds.
TPoint gLastMonitorSize{1920, 1080};

}  // namespace

void TSlmChooseDisplay::Dispose() {
  // The handler sits on the host's control, not on a child of this form, so it is removed before
  // the base class tears the form down; otherwise that control would keep a handler to a disposed
  // dialog.
  if (mKeySource) mKeySource->Events()->RemoveHandler(kCtlUnhandledKey, this);
  mKeySource = nullptr;
  mLabel = nullptr;
  TFrameDialogForm::Dispose();
}

void TSlmChooseDisplay::Build(int32_t count) {
  TFramePanel* client = ClientPanel();
  mLabel = CreateFrameCaption(client->CreateChildFrame());
  mLabel->SetCaption(LanguageText(u"Label1", u"Show the preview on display:"));
  mLabel->SetBounds(TRect{Scale(16), Scale(16), Scale(16) + mLabel->GetPreferredWidth(),
                          Scale(16) + mLabel->GetPreferredHeight(0)});
  const std::u16string word = LanguageText(u"Button", u"Display");
  for (int32_t i = 0; i < count; ++i) {
    // The caption counts from 1 and the name from 0: the first button reads "Display 1" and is
    // named "0".
    TFrameButton* button = ButtonsPanel()->AddButton(word + u" " + UTF8ToWide(std::to_string(i + 1)), std::to_string(i), this);
    if (i == 0) button->SetDefault(true);
  }
  // The host's keys: Escape dismisses whatever has the focus.
  if (TFrameControl* root = HostControl()) {
    // Kept so that Dispose unregisters from this same control and HandleEvent can recognise it as
    // the sender.
    mKeySource = root;
    root->Events()->AddHandler(kCtlUnhandledKey, this);
  }
  Layout();
}

void TSlmChooseDisplay::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlClick && Services()) {
    TButtonsPanel* buttons = ButtonsPanel();
    // The button's position is the answer, so Build must add the buttons in display order: a click
    // on the third (i = 2) gives 3.
    for (int32_t i = 0; i < buttons->ButtonCount(); ++i)
      if (sender == buttons->GetButton(i)) {
        Result = i + 1;
        Services()->CloseForm(true);
        return;
      }
  }
  if (code == kCtlUnhandledKey && sender == mKeySource && param && Services()) {
    auto* key = static_cast<TKeyboardData*>(param);
    if (key->Kind == kKeyRecordDown && key->Key == platform::VK_ESCAPE) {
      key->Handled = true;
      Services()->CloseForm(false);
      return;
    }
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

int32_t ChooseDisplayDialog(TFormServices* owner, int32_t x, int32_t y, int32_t count, int32_t width) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmChooseDisplay>(root, true, true);
      },
      kHostDialog);
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* dialog = static_cast<TSlmChooseDisplay*>(object);
  if (!dialog || !services) return -1;
  TRef<TSlmChooseDisplay> keep = TRef<TSlmChooseDisplay>::Share(dialog);
  dialog->Build(count);
  services->SetCaption(LanguageText(u"Caption", u"Choose display"));
  services->Resize(width, dialog->Scale(120));
  dialog->Result = -1;
  services->MoveTo(x, y);
  // The modal result is not needed: Escape leaves Result at -1, a click has already replaced it.
  services->ShowModal(owner);
  return dialog->Result;
}

// --- show size on a monitor -------------------------------------------------------------------------

void GetMonitorSizeForRect(const TRect& rect, TPoint& size) {
  const std::vector<platform::TDisplayInfo> displays = kxscreen::ListDisplays();
  const auto sizeOf = [](const TRect& r) { return TPoint{r.Right - r.Left, r.Bottom - r.Top}; };
  if (rect.Left >= rect.Right || rect.Top >= rect.Bottom || displays.empty()) {
    size = displays.empty() ? TPoint{platform::kFallbackWidth, platform::kFallbackHeight} : sizeOf(displays[0].Bounds);
    return;
  }
  size_t best = 0;
  // Starting below zero lets the first display win even with no overlap; the strict comparison
  // keeps the earlier display on a tie.
  int64_t bestArea = -1;
  for (size_t i = 0; i < displays.size(); ++i) {
    const int64_t area = kxscreen::OverlapArea(rect, displays[i].Bounds);
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  const TRect& bounds = displays[best].Bounds;
  if (bounds.Left >= bounds.Right || bounds.Top >= bounds.Bottom) size = gLastMonitorSize;
  else size = sizeOf(bounds);
}

// In a window the slide size stays if it fits and otherwise shrinks in proportion: 1920 x 1080 on
// 1280 x 1024 becomes 1280 x 720. Full screen scales up as well as down until one side meets the
// monitor: 800 x 600 on 1920 x 1080 becomes 1440 x 1080.
TPoint ShowSizeOnMonitor(int32_t w, int32_t h, const TPoint& monitor, bool fullScreen) {
  const double W = monitor.X, H = monitor.Y;
  double width = w, height = h;
  if (w > 0 && h > 0 && W > 0 && H > 0) {
    if (!fullScreen) {
      if (!(W >= w && H >= h)) {
        // A monitor at least as wide in proportion as the slide is limited by its height, a
        // narrower one by its width.
        if (W / H >= double(w) / h) {
          height = H;
          width = H * w / h;
        } else {
          width = W;
          height = W * h / w;
        }
      }
    } else if (double(w) / h > W / H) {
      width = W;
      height = W * h / w;
    } else {
      height = H;
      width = H * w / h;
    }
  }
  // Sizes that are zero or negative skip the scaling and end here, so a 0 x 0 slide gives 6 x 6.
  return TPoint{std::max<int32_t>(6, static_cast<int32_t>(std::lround(width))),
                std::max<int32_t>(6, static_cast<int32_t>(std::lround(height)))};
}

void GetShowSizeOnMonitor(const TRect& rect, TOptionsStore* options, bool windowed, TPoint& size) {
  const int32_t w = options->GetInt(u"::opt_scr_width:1920");
  const int32_t h = options->GetInt(u"::opt_scr_height:1080");
  TPoint monitor;
  GetMonitorSizeForRect(rect, monitor);
  // Remembered for a later call whose monitor reports empty bounds.
  gLastMonitorSize = monitor;
  const bool full = options->GetInt(u"::opt_scr_full:1") != 0 && !windowed;
  size = ShowSizeOnMonitor(w, h, monitor, full);
}

}  // namespace slm
