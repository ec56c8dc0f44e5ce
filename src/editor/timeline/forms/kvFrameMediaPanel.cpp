/*
 * Holds two millisecond times and shows them as texts and as the place of a slider. SetTimes is
 * the single way in for new times: owners call it, and HandleEvent calls it when the slider moves,
 * so texts, slider and the Change notice stay in step. When a text gets wider or narrower,
 * SetTimes re-applies the size and runs Layout, which places the parts from both ends and leaves
 * the rest to the slider. ConstrainSize uses the same widths and gaps to keep room for that.
 */
#include "editor/timeline/forms/kvFrameMediaPanel.h"

#include <algorithm>
#include <cmath>

#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

// Pixels between the parts of the bar.
constexpr int32_t kButtonGap = 3;
constexpr int32_t kGap = 6;

// Expects a value of 0 or more. The loop runs at least once, so 0 gives "0" and is then filled to
// "00"; longer numbers are not cut: 125 with two digits stays "125".
std::u16string Padded(int64_t value, size_t digits) {
  std::u16string text;
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  if (text.size() < digits) text.insert(text.begin(), digits - text.size(), u'0');
  return text;
}

}  // namespace

std::u16string FormatMediaTime(int64_t ms, bool withMs) {
  ms = std::max<int64_t>(ms, 0);
  // Divisions drop the remainder, so 65,250 ms gives 1 minute, 5 seconds and 250 ms, "01:05.250",
  // and 59,999 ms without milliseconds stays "00:59".
  std::u16string text = Padded(ms / 60000, 2) + u":" + Padded(ms / 1000 % 60, 2);
  if (withMs) text += u"." + Padded(ms % 1000, 3);
  return text;
}

TFrameMediaPanel* CreateFrameMediaPanel(TFrameControl* parent, const std::string& name, int32_t buttonKind) {
  auto* panel = New<TFrameMediaPanel>(parent->CreateChildFrame(), buttonKind);
  panel->Name = name;
  return panel;
}

TFrameMediaPanel::TFrameMediaPanel(TDrawFrame* frame, int32_t buttonKind) : TFrameControl(frame) {
  TControlStyles* styles = GetStyles();
  for (TFrameMediaButton** button : {&mFirst, &mSecond}) {
    *button = CreateFrameMediaButton(CreateChildFrame(), styles, buttonKind);
    (*button)->SetSize(0, 0);
  }
  mFirst->SetGlyphIndex(kMediaPanelGlyphPlay);
  for (TFramePanel** label : {&mPositionLabel, &mDurationLabel}) {
    *label = CreateFramePanel(CreateChildFrame(), styles);
    (*label)->SetColor(0);
  }
  mPositionLabel->GetFont(mNormalFont);
  // Created last: HandleEvent, Layout and ConstrainSize stop early while it is null, so resizes
  // during construction don't touch missing parts.
  mSlider = CreateFrameMediaTracker(CreateChildFrame(), styles, 1, 1);
  mSlider->Events()->AddHandler(kCtlChange, this);
  SetTimes(0, 0);
}

void TFrameMediaPanel::Dispose() {
  if (!Released()) {
    ReleaseImageRef(mBackImage);
    ClearNinePatchList(Background);
  }
  TFrameControl::Dispose();
}

bool TFrameMediaPanel::FitLabel(TFramePanel* label, const std::u16string& text) {
  label->SetCaption(text);
  const int32_t width = label->GetPreferredWidth();
  const bool changed = width != label->Width();
  label->SetSize(width, label->GetPreferredHeight(width));
  return changed;
}

void TFrameMediaPanel::SetTimes(int64_t duration, int64_t position) {
  mDuration = duration;
  mPosition = position;
  // The slider takes a fraction: 15,000 of 60,000 ms is 0.25. A duration of 0 is caught here
  // because it can't divide.
  mSlider->SetPosition(duration > 0 ? static_cast<float>(static_cast<double>(position) / static_cast<double>(duration)) : 0.0f);
  const bool positionWider = FitLabel(mPositionLabel, FormatMediaTime(position, !mShortFormat));
  const bool durationWider = FitLabel(mDurationLabel, FormatMediaTime(duration, false));
  // Both labels are fitted before the test, since a call inside the || could be skipped. The
  // explicit Layout moves the neighbours even where the outer size stays as it was.
  if (positionWider || durationWider) {
    SetSize(mWidth, mHeight);
    Layout();
  }
  Change(nullptr);
}

void TFrameMediaPanel::SetMargins(int32_t left, int32_t right) {
  mMarginLeft = left;
  mMarginRight = right;
  SetSize(mWidth, mHeight);
  Layout();
}

void TFrameMediaPanel::SetShortPositionFormat(bool on) {
  mShortFormat = on;
  SetTimes(mDuration, mPosition);
}

void TFrameMediaPanel::RemoveSecondButton() {
  if (!mSecond) return;
  TFrameMediaButton* button = mSecond;
  // Cleared before Free so that a Layout or ConstrainSize in between no longer counts the button.
  mSecond = nullptr;
  button->Free();
  Layout();
}

void TFrameMediaPanel::SetPositionClickable(bool on) {
  if (on == mClickable) return;
  mClickable = on;
  if (on) mPositionLabel->Events()->AddHandlers({kCtlMouse, kCtlMouseLeave}, this);
  else {
    mPositionLabel->Events()->RemoveHandler(kCtlMouse, this);
    mPositionLabel->Events()->RemoveHandler(kCtlMouseLeave, this);
    // No leave event will come any more, so the underline has to go now.
    SetHot(false);
  }
}

void TFrameMediaPanel::SetHot(bool hot) {
  if (hot == mHot) return;
  mHot = hot;
  TFontParams font = mNormalFont;
  if (hot) {
    font.Style |= kFontUnderline;
    font.TextColor = Color32ToRGB24(GetStyles()->HighlightColor);
  }
  mPositionLabel->SetFont(font);
}

void TFrameMediaPanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameControl::HandleEvent(sender, code, param);
  if (!mSlider) return;
  if (sender == mSlider && code == kCtlChange) {
    const int64_t moved = static_cast<int64_t>(std::nearbyint(static_cast<double>(mDuration) * mSlider->Position));
    if (moved != mPosition) SetTimes(mDuration, moved);
  } else if (sender == mPositionLabel && mClickable) {
    if (code == kCtlMouseLeave) {
      SetHot(false);
    } else if (code == kCtlMouse && param) {
      auto* mouse = static_cast<TMouseData*>(param);
      SetHot(true);
      // The slider's change path rewinds.
      if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && mPosition != 0) mSlider->SetPositionEx(true, 0);
    }
  }
}

void TFrameMediaPanel::Layout() {
  // Setting the bounds of the parts may lead back here; the flag stops that inner pass.
  if (!mSlider || mLayingOut) return;
  mLayingOut = true;
  auto centre = [&](TFrameControl* control, int32_t left, int32_t width, int32_t height) {
    control->SetBounds(TRect{left, (mHeight - height) / 2, left + width, (mHeight - height) / 2 + height});
  };
  centre(mFirst, mMarginLeft, mFirst->Width(), mFirst->Height());
  int32_t right = mMarginLeft + mFirst->Width();
  if (mSecond) {
    centre(mSecond, right + kButtonGap, mSecond->Width(), mSecond->Height());
    right += kButtonGap + mSecond->Width();
  }
  const int32_t positionWidth = mPositionLabel->GetPreferredWidth();
  centre(mPositionLabel, right + kGap, positionWidth, mPositionLabel->GetPreferredHeight(positionWidth));
  const int32_t durationWidth = mDurationLabel->GetPreferredWidth();
  centre(mDurationLabel, mWidth - mMarginRight - durationWidth, durationWidth,
         mDurationLabel->GetPreferredHeight(durationWidth));
  // With width 400, margins 6, buttons 20 wide and labels 60 and 40, the buttons end at 49, the
  // position text covers 55 to 115, the slider starts at 121 and gets 400 - 6 - 40 - 6 - 121 =
  // 227.
  const int32_t sliderLeft = right + kGap + positionWidth + kGap;
  const int32_t sliderWidth = std::max(0, mWidth - mMarginRight - durationWidth - kGap - sliderLeft);
  const int32_t sliderHeight = mSlider->GetPreferredHeight(sliderWidth);
  // The extra 2 puts the slider one pixel below the centre: height 30 and slider 10 give 11, not
  // 10.
  const int32_t sliderTop = (mHeight - sliderHeight + 2) / 2;
  mSlider->SetBounds(TRect{sliderLeft, sliderTop, sliderLeft + sliderWidth, sliderTop + sliderHeight});
  mLayingOut = false;
}

void TFrameMediaPanel::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameControl::ConstrainSize(width, height);
  if (!mSlider) return;
  const int32_t second = mSecond ? mSecond->Width() + kButtonGap : 0;
  // The three gaps are those around the position text and before the duration.
  const int32_t least = second + mSlider->GetPreferredWidth() + mFirst->Width() + mMarginLeft +
                        mPositionLabel->GetPreferredWidth() + mDurationLabel->GetPreferredWidth() + mMarginRight + 3 * kGap;
  width = std::max(width, least);
  height = std::max(height, mFirst->Height());
}

void TFrameMediaPanel::AfterResize() {
  Layout();
  TFrameControl::AfterResize();
}

void TFrameMediaPanel::Paint(TDrawSurface* surface) {
  if (Transparent || mWidth <= 0 || mHeight <= 0) return;
  if (Background.Count == 0) {
    TControlStyles* styles = GetStyles();
    surface->FillRect(TRect{0, 0, mWidth, mHeight}, styles->FaceColor);
    surface->FillRect(TRect{0, 0, mWidth, 1}, styles->HighlightEdgeColor);
    surface->FillRect(TRect{0, mHeight - 1, mWidth, mHeight}, styles->ShadowColor);
    return;
  }
  // The rendered picture is kept between paints and made again when the size differs.
  if (!mBackImage || mBackImage->Width() != mWidth || mBackImage->Height() != mHeight) {
    ReleaseImageRef(mBackImage);
    mBackImage = RenderNinePatchList(mWidth, mHeight, Background);
  }
  if (mBackImage) surface->DrawBitmap(mBackImage, TRect{0, 0, mWidth, mHeight}, 0, 0);
}

}  // namespace slm
