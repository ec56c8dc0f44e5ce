/*
 * Keeps a number in the text of a frame edit and lets keys, scrubbing, a menu and a pop-up slider
 * change it. The text is the only store of the value: these inputs read it with GetValue, compute,
 * and write it back with SetValue; the text control's change event then moves the slider.
 * HandleEvent routes the events of the edit, hook, slider and menus to the private methods and
 * drops a pointer when its control is destroyed. mFinal and mChangeShift are set around a write,
 * for listeners to read while it runs.
 */
#include "editor/controls/edits/kvFloatEditHelper.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kxWideStrUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameAnimateUtils.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/popups/kvFrameMediaControls.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

constexpr int32_t kScrubCursor = 1;
constexpr uint8_t kScrubLeftButtonBit = 0x10;

// The left button counts as held when it took the capture or when its bit is set in Shift; a move
// without capture does not count.
bool LeftCaptured(const TMouseData* mouse) {
  return mouse->Captured && (mouse->CapturedButton == kButtonLeft || (mouse->Shift & kScrubLeftButtonBit));
}

// A black triangle pointing left (or right) in a transparent picture of the thumb's size (the
// caller's reference).
TImage* CreateArrowGlyph(int32_t width, int32_t height, bool right) {
  if (width <= 0 || height <= 0) return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, height, FormatA8R8G8B8));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bitmap->Row32(y)[x] = 0;
  // Column i is 2i + 1 pixels tall around the middle row, clipped to the picture. At 16 by 16, i
  // runs from 0 to 9: the left arrow has its tip at column 3, row 8, and its base at column 12.
  // Below 7 pixels nothing is drawn.
  for (int32_t i = 0; i <= std::min(width, height) - 7; ++i) {
    const int32_t column = right ? width - i - 4 : i + 3;
    for (int32_t y = std::max(0, height / 2 - i); y <= std::min(height - 1, height / 2 + i); ++y)
      bitmap->Row32(y)[column] = 0xFF000000u;
  }
  return ImageFromBitmap(bitmap.Detach(), true, u"");
}

}  // namespace

// --- mouse hook ---------------------------------------------------------------------------------

TMouseHook::TMouseHook(TFrameCaption* caption, const TMargins& margins)
    : TFrameControl(caption->CreateChildFrame()), Margins(margins), mCaption(caption) {
  // No size of its own: the caption's row of children stays as it was.
  TakesWheel = caption->TakesWheel;
}

// The rectangle is computed anew from the caption, so it follows a resize without any layout.
// Margins of -4 on a 100 by 20 caption claim -4..104 by -4..24.
int32_t TMouseHook::PtInControl(int32_t x, int32_t y) {
  if (!mCaption) return 0;
  const TRect r{Margins.Left, Margins.Top, mCaption->Width() - Margins.Right, mCaption->Height() - Margins.Bottom};
  return PointInRect(r, x, y) ? 1 : 0;
}

// --- repeat click -------------------------------------------------------------------------------

TRepeatClickHelper::TRepeatClickHelper(TFrameControl* control, uint32_t firstDelayMs, uint32_t intervalMs)
    : FirstDelay(firstDelayMs), Interval(intervalMs), mControl(control) {
  SLM_ASSERT(control != nullptr, "Assertion failure");
  control->Events()->AddHandlers({kCtlMouse, kCtlRefreshTick, kCtlDestroying}, this);
  control->TagList()->Add(this);
}

// What runs here may destroy the control, which clears mControl through kCtlDestroying, so callers
// test mControl again afterwards.
void TRepeatClickHelper::Fire(int32_t count) {
  if (OnRepeat) OnRepeat(this, count);
  else if (mControl) mControl->Click();
}

// A press steps at once and requests a tick; a tick that finds the press still on steps if time is
// due and requests the next. Dragging out of the control pauses this, and dragging back in resumes
// it.
void TRepeatClickHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (mControl && sender == mControl) {
    if (code == kCtlMouse) {
      auto* mouse = static_cast<TMouseData*>(param);
      if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) {
        mPressed = true;
        mPressTime = GetTickMs();
        mNextDue = FirstDelay;
        Fire(1);
        RequestAnimationTick(mControl, mTicks);
      } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft) {
        mPressed = false;
      } else if (mouse->Kind == kMouseMove && LeftCaptured(mouse)) {
        const bool inside = mControl->PtInControl(mouse->LocalPt.X, mouse->LocalPt.Y) != 0;
        // The chain of ticks ends while the pointer is outside, so coming back has to start it
        // again.
        if (inside && !mPressed) RequestAnimationTick(mControl, mTicks);
        mPressed = inside;
      }
      // A disabled picture paints half-transparent: the control lights up while held.
      if (mControl) mControl->SetEnabled(mPressed);
    } else if (code == kCtlRefreshTick) {
      BeginAnimationTick(mControl, mTicks);
      if (mPressed) {
        // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
        const uint32_t elapsed = GetTickMs() - mPressTime;
        if (elapsed >= mNextDue) {
          // A late tick makes up for missed steps in one call. With FirstDelay 250 and Interval
          // 25, a tick at 310 ms gives n = 60 / 25 + 1 = 3 and moves mNextDue to 325. An interval
          // of 0 counts as 1, since it is a divisor.
          const uint32_t interval = Interval ? Interval : 1;
          const uint32_t n = (elapsed - mNextDue) / interval + 1;
          mNextDue += n * interval;
          Fire(static_cast<int32_t>(n));
        }
        if (mControl && mPressed) RequestAnimationTick(mControl, mTicks);
      }
      if (mControl) EndAnimationTick(mControl, mTicks);
    } else if (code == kCtlDestroying) {
      mControl = nullptr;
      mPressed = false;
    }
  }
  TEventHandler::HandleEvent(sender, code, param);
}

// --- float edit ---------------------------------------------------------------------------------

TFloatEditHelper::TFloatEditHelper(TFrameEdit* edit, TFrameControl* sliderParent)
    : SliderParent(sliderParent), mEdit(edit) {
  SLM_ASSERT(edit != nullptr, "Assertion failure");
  edit->Events()->AddHandlers({kCtlFocusChanged, kCtlDestroying, kCtlAfterResize, kCtlMouse, kCtlUnhandledKey}, this);
  edit->TextControl()->Events()->AddHandlers({kCtlMouse, kCtlChange}, this);
  edit->TagList()->Add(this);
  // Rewrites the text with the members' initial settings (three decimals, no range flags). An
  // owner that changes Decimals later has to write the value again to see the new format.
  SetValue(GetValue());
}

// TextChanged divides by Max - Min, so an empty range must clear the slider flag; writing Min or
// Max directly bypasses this check. The bounds are stored even then, and the text is not clamped
// here.
TFloatEditHelper* TFloatEditHelper::SetRange(uint8_t flags, double min, double max) {
  Min = min;
  Max = max;
  RangeFlags = min >= max ? 0 : flags;
  return this;
}

void TFloatEditHelper::SetMouseHook(TMouseHook* hook) {
  if (mHook) mHook->Events()->DetachHandler(this);
  mHook = hook;
  // A hook that goes first is forgotten.
  if (mHook) mHook->Events()->AddHandlers({kCtlMouse, kCtlDestroying}, this);
}

double TFloatEditHelper::GetValue() {
  if (!mEdit) return Default;
  const std::u16string& text = mEdit->GetText();
  size_t a = 0;
  size_t b = text.size();
  while (a < b && text[a] < 33) ++a;
  while (b > a && text[b - 1] < 33) --b;
  double x = 0;
  // Infinity and NaN count as no number. Default is returned as it is, without clamping.
  if (!StrToFloatAnySep(text.substr(a, b - a), x) || !std::isfinite(x)) return Default;
  if (RangeFlags & kFloatRangeClamp) x = x < Min ? Min : (x > Max ? Max : x);
  return x;
}

// The value survives only as text, so digits beyond Decimals are lost to the next GetValue.
void TFloatEditHelper::SetValue(double x) {
  if (!mEdit) return;
  std::u16string text;
  FloatToStrSep(x, Decimals, LocalFormats().DecimalSeparator, text);
  mEdit->SetText(text);
}

void TFloatEditHelper::SetValueClamped(double x) {
  if (RangeFlags & kFloatRangeClamp) x = x < Min ? Min : (x > Max ? Max : x);
  SetValue(x);
}

void TFloatEditHelper::FormatValue(char16_t separator, std::u16string& text) {
  FloatToStrSep(GetValue(), Decimals, separator, text);
}

void TFloatEditHelper::Reset() {
  if (OnReset) OnReset(this);
  else SetValue(Default);
}

TMenuDesc* TFloatEditHelper::BuildValueMenu() {
  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"FloatValues");
  if (OnFillMenu) {
    OnFillMenu(this, menu.Get());
  } else {
    bool first = true;
    double last = 0;
    for (double v : {Min, Default, Max}) {
      // Halves go to the even neighbour.
      const double r = std::nearbyint(v);
      // Bounds of plus or minus 2147483647 and values that are not finite get no item. The rest
      // must rise strictly: 0, 0, 100 gives 0 and 100, while Min 0, Default 200, Max 100 gives 0
      // and 200.
      if (std::fabs(r) == 2147483647.0 || !std::isfinite(r) || (!first && r <= last)) continue;
      const std::u16string text = Int64ToStrW(static_cast<int64_t>(r));
      menu->AddItem(text, std::string(text.begin(), text.end()), true);
      last = r;
      first = false;
    }
  }
  menu->AddHandler(this, true, kMenuChosen);
  return menu.Detach();
}

void TFloatEditHelper::Scrub(TMouseData* mouse) {
  mouse->Cursor = kScrubCursor;
  if (!mEdit->IsEnabled()) return;
  // DragModifiers answers from this during the writes below; it is cleared at the end.
  mChangeShift = mouse->Shift;
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) {
    mPressed = mouse->ScreenPt;
    mStartValue = GetValue();
    mDragging = true;
  } else if (mouse->Kind == kMouseMove) {
    if (mDragging && LeftCaptured(mouse)) {
      // One pixel is one unit, whatever Step is, counted from the press and not from the last
      // move. With a range of 0..100, a start at 40 and a press at x 200, x 225 gives 65. At x 290
      // the sum is 130, so the value stops at 100 and the start becomes 100 at 290; x 285 then
      // gives 95.
      double v = mStartValue + (mouse->ScreenPt.X - mPressed.X);
      if (RangeFlags & kFloatRangeSlider) {
        // At a bound the drag starts anew there, so that moving back changes the value at once.
        if (v < Min || v > Max) {
          v = v < Min ? Min : Max;
          mStartValue = v;
          mPressed = mouse->ScreenPt;
        }
      }
      SetValue(v);
    } else {
      // A move without the held left button ends a drag whose release never arrived.
      mDragging = false;
    }
  } else if (mouse->Kind == kMouseUp) {
    mDragging = false;
    // Reading and rewriting applies the clamp that the moves skipped, and Final tells listeners
    // that the scrub is over.
    mFinal = true;
    SetValue(GetValue());
    mFinal = false;
  } else if (mouse->Kind == kMouseDouble) {
    // The first press of the double click began a drag; left on, further moves would scrub from
    // the old start value.
    mDragging = false;
    Reset();
  } else if (mouse->Kind == kMouseDown) {
    mDragging = false;
    if (mouse->Button == kButtonMiddle) {
      Reset();
    } else if (mouse->Button == kButtonRight) {
      if (TFormServices* services = GetControlFormServices(mHook ? static_cast<TFrameControl*>(mHook) : mEdit))
        PopupMenuAt(services, BuildValueMenu(), mouse->ScreenPt.X, mouse->ScreenPt.Y, true);
    }
  }
  mChangeShift = 0;
}

void TFloatEditHelper::Key(TKeyboardData* key) {
  // A spin helper on the same edit may have stepped already.
  if (key->Kind != kKeyRecordDown || key->Handled || !mEdit->IsEnabled()) return;
  double amount = 0;
  switch (key->Key) {
    case platform::VK_PRIOR: amount = BigStep; break;
    case platform::VK_NEXT: amount = -BigStep; break;
    case platform::VK_UP: amount = Step; break;
    case platform::VK_DOWN: amount = -Step; break;
    default: return;
  }
  // GetValue clamps before the step and SetValueClamped after it: 95 plus a BigStep of 10 ends at
  // 100 when Max is 100 and clamping is on.
  SetValueClamped(GetValue() + amount);
  key->Handled = true;
}

// --- pop-up slider ------------------------------------------------------------------------------

void TFloatEditHelper::FocusChanged() {
  // The edit hears of a loss before its text does.
  const bool focused = mEdit->Focused();
  if (focused && SliderParent && !mSlider) {
    mSlider = CreateFrameMediaTracker(SliderParent->CreateChildFrame(), nullptr, 0.85, 1.0);
    mSlider->FlatTrack = true;
    for (int32_t side = 0; side < 2; ++side) {
      TFrameImage* arrow = CreateFrameImage(mSlider->CreateChildFrame());
      arrow->SetImage(mSlider->Thumb, false, kImageSizeToImage, 255);
      arrow->HitAlpha = 128;
      // The glyph never takes the mouse (HitAlpha stays above any alpha): presses reach the arrow.
      TFrameImage* glyph = CreateFrameImage(arrow->CreateChildFrame());
      glyph->SetImage(CreateArrowGlyph(arrow->Width(), arrow->Height(), side == 1), true, kImageSizeToImage, 255);
      // Steps at the press, again after 250 ms, then every 25 ms.
      auto* repeat = New<TRepeatClickHelper>(arrow, 250, 25);
      repeat->OnRepeat = [this, side](TRepeatClickHelper*, int32_t n) { ArrowStep(side, n); };
      // Drawn half-transparent until pressed.
      arrow->SetEnabled(false);
      mArrows[side] = arrow;
    }
    mSlider->Events()->AddHandlers({kCtlChange, kCtlMouse, kCtlDestroying}, this);
    // The arrows must exist by now, since the layout places them too; TextChanged then moves the
    // thumb to the current value.
    LayoutSlider();
    TextChanged();
  } else if (!focused) {
    FreeSlider();
  }
  // Both gaining and losing the focus normalise the text: unreadable input turns into Default.
  SetValue(GetValue());
}

void TFloatEditHelper::FreeSlider() {
  if (!mSlider) return;
  TFrameMediaTracker* slider = mSlider;
  // The members are cleared and the handler detached before Free, so that the teardown cannot
  // reach this helper through a dying slider.
  mSlider = nullptr;
  mArrows[0] = mArrows[1] = nullptr;
  slider->Events()->DetachHandler(this);
  slider->Free();
}

void TFloatEditHelper::LayoutSlider() {
  if (!mSlider || !SliderParent) return;
  TPoint edit, parent;
  // The edit and SliderParent may sit at different depths, so both points go through screen
  // coordinates. An edit bottom at (300, 220) and a parent at (100, 50) put the slider at (200,
  // 170).
  mEdit->ClientToScreen(0, mEdit->Height(), edit);
  SliderParent->ClientToScreen(0, 0, parent);
  mSlider->SetBounds(TRect{edit.X - parent.X, edit.Y - parent.Y, edit.X - parent.X + mEdit->Width(),
                           edit.Y - parent.Y + mSlider->GetPreferredHeight(mEdit->Width())});
  const int32_t thumb = mSlider->Thumb ? mSlider->Thumb->Width() : 0;
  // The arrows lie outside the slider, overlapping it by one pixel. With a thumb of 16 and a width
  // of 120 they start at -15 and 119.
  if (mArrows[0]) mArrows[0]->SetPosition(1 - thumb, 0);
  if (mArrows[1]) mArrows[1]->SetPosition(mSlider->Width() - 1, 0);
}

void TFloatEditHelper::TextChanged() {
  if (!mSlider || !(RangeFlags & kFloatRangeSlider)) return;
  // Detached while it moves: the slider must not echo the text back.
  mSlider->Events()->RemoveHandler(kCtlChange, this);
  mSlider->SetPosition(static_cast<float>((GetValue() - Min) / (Max - Min)));
  mSlider->Events()->AddHandler(kCtlChange, this);
}

void TFloatEditHelper::SliderChanged() {
  if (!(RangeFlags & kFloatRangeSlider)) return;
  // Listeners to the text change may free the slider during SetValue; the local copy is compared
  // with mSlider before the handler is added again.
  TFrameMediaTracker* slider = mSlider;
  // The change event brings no modifiers, so those of the last mouse event on the slider are used.
  mChangeShift = mLastSliderShift;
  mDragging = slider->Dragging;
  mFinal = !slider->Dragging;
  slider->Events()->RemoveHandler(kCtlChange, this);
  SetValue(Min + (Max - Min) * slider->Position);
  if (mSlider == slider) slider->Events()->AddHandler(kCtlChange, this);
  mChangeShift = 0;
  mDragging = false;
  mFinal = false;
}

void TFloatEditHelper::SliderMouse(TObject* sender, TMouseData* mouse) {
  if (!mSlider || !mEdit->IsEnabled()) return;
  mLastSliderShift = sender == mSlider ? mouse->Shift : 0;
  if (mouse->Kind == kMouseWheel && !mouse->Captured && mouse->WheelSteps != 0) {
    // One Step per event, however many wheel steps it reports. The second write clamps: at a Max
    // of 100 the first gives 101, the second 100.
    SetValue(GetValue() + (mouse->WheelSteps > 0 ? Step : -Step));
    SetValue(GetValue());
  } else if (mouse->Kind == kMouseDown && mouse->Button == kButtonMiddle) {
    SetValue(Default);
  }
}

void TFloatEditHelper::ArrowStep(int32_t side, int32_t count) {
  if (!mEdit) return;
  // A count above 1 comes from a late tick: side 0, Step 1 and count 3 turn 50 into 47. The second
  // write clamps as for the wheel.
  SetValue(GetValue() + (side == 0 ? -Step : Step) * count);
  SetValue(GetValue());
}

void TFloatEditHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (!mEdit) {
    TEventHandler::HandleEvent(sender, code, param);
    return;
  }
  if (mHook && sender == mHook && code == kCtlMouse) {
    Scrub(static_cast<TMouseData*>(param));
  } else if (mHook && sender == mHook && code == kCtlDestroying) {
    mHook = nullptr;
  } else if (sender == mEdit && code == kCtlUnhandledKey) {
    Key(static_cast<TKeyboardData*>(param));
  } else if (sender == mEdit && code == kCtlFocusChanged) {
    FocusChanged();
  } else if (sender == mEdit && code == kCtlAfterResize) {
    LayoutSlider();
  } else if (mSlider && sender == mSlider && code == kCtlDestroying) {
    // Its parent went first.
    mSlider = nullptr;
    mArrows[0] = mArrows[1] = nullptr;
  } else if (mSlider && sender == mSlider && code == kCtlChange) {
    SliderChanged();
  } else if (sender == mEdit->TextControl() && code == kCtlChange) {
    TextChanged();
  } else if (code == kCtlMouse && (sender == mSlider || sender == mEdit || sender == mEdit->TextControl())) {
    SliderMouse(sender, static_cast<TMouseData*>(param));
  } else if (sender == mEdit && code == kCtlDestroying) {
    FreeSlider();
    // From here on GetValue returns Default and SetValue does nothing. The hook can outlive the
    // edit, so it is detached as well.
    mEdit = nullptr;
    SetMouseHook(nullptr);
  } else if (auto* menu = dynamic_cast<TMenuDesc*>(sender); menu && code == kMenuChosen) {
    if (OnMenuChoice) {
      OnMenuChoice(this, menu);
    } else {
      // The keys built by BuildValueMenu are plain digits with an optional minus sign, so widening
      // them character by character is exact. A key that is no integer sets 0.
      const std::string key = menu->GetSelectedKey();
      SetValue(StrToIntDefW(std::u16string(key.begin(), key.end()), 0));
    }
  }
  TEventHandler::HandleEvent(sender, code, param);
}

TFloatEditHelper* GetFloatEditHelper(TFrameEdit* edit, bool create, TFrameControl* sliderParent) {
  if (auto* helper = edit->FindTag<TFloatEditHelper>()) return helper;
  if (!create) return nullptr;
  // An existing helper keeps its own slider parent. An edit without ancestors ends up with none,
  // and FocusChanged then opens no slider.
  if (!sliderParent) {
    for (TFrameControl* c = edit->Parent(); c; c = c->Parent()) {
      sliderParent = c;
      if (c->Frame() && c->Frame()->Clipped()) break;
    }
  }
  return New<TFloatEditHelper>(edit, sliderParent);
}

TFloatEditHelper* AttachFloatEditToCaption(TFrameEdit* edit, TFrameCaption* caption, int32_t horzMargin,
                                           int32_t vertMargin, bool create) {
  if (auto* helper = edit->FindTag<TFloatEditHelper>()) return helper;
  if (!create) return nullptr;
  // Without a slider parent, gaining the focus opens no slider. When the edit already has a
  // helper, the caption and margins are ignored.
  auto* helper = New<TFloatEditHelper>(edit, nullptr);
  if (caption) {
    TMargins m;
    m.Left = m.Right = horzMargin;
    m.Top = m.Bottom = vertMargin;
    helper->SetMouseHook(New<TMouseHook>(caption, m));
  }
  return helper;
}

}  // namespace slm
