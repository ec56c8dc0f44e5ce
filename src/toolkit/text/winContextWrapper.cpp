/*
 * Keeps one font ready for a surface and lends it to a text context during a drawing pass.
 * BeginUse and EndUse count nested passes; only the outermost pair swaps the selection. SetFont
 * works inside or outside a pass and keeps mFont, the slot and the context in step.
 */
#include "toolkit/text/winContextWrapper.h"

#include <utility>

#include "platform/text/PlatformText.h"
#include "foundation/core/kxExceptions.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace {

// The classic system colours of window text and window background.
constexpr TRgbColor kWindowTextColor{0, 0, 0};
constexpr TRgbColor kWindowColor{255, 255, 255};

}  // namespace

TWinContextWrapper::TWinContextWrapper() {
  GetScreenDpi(mDpiX, mDpiY);
  mFont.Name = u"Tahoma";
  mFont.Size = 10;
  mFont.Style = 0;
  mFont.TextColor = kWindowTextColor;
  mFont.BackColor = kWindowColor;
  mFont.BackMode = kFontBackOpaque;
  mFontSlot = CreateFontHandle(mFont.Name, mDpiY, mFont.Style, mFont.Size);
  // The slot's handle and parameters travel together in SwapSelection, so they must describe the
  // same font from the start.
  mSlotParams = mFont;
}

TWinContextWrapper::~TWinContextWrapper() = default;

void TWinContextWrapper::Dispose() {
  if (mUseCount > 0) {
    // Collapses nested uses into one, so a single EndUse gives the context its own font back
    // before the slot is released.
    mUseCount = 1;
    EndUse();
  }
  mFontSlot.reset();
  TRefObject::Dispose();
}

void TWinContextWrapper::SwapSelection() {
  std::swap(mDC->Font, mFontSlot);
  std::swap(mDC->SelectedParams, mSlotParams);
}

void TWinContextWrapper::BeginUse(TTextDC* dc) {
  SLM_ASSERT(dc != nullptr, "TWinContextWrapper.BeginUse: no DC");
  if (mUseCount == 0) {
    mDC = dc;
    SwapSelection();
    ApplyTextColors(*mDC, mFont);
  } else {
    SLM_ASSERT(dc == mDC, "TWinContextWrapper.BeginUse: another DC is in use");
  }
  ++mUseCount;
}

void TWinContextWrapper::EndUse() {
  SLM_ASSERT(mUseCount > 0, "TWinContextWrapper.EndUse: not in use");
  --mUseCount;
  if (mUseCount == 0) {
    SwapSelection();
    mDC = nullptr;
  }
}

void TWinContextWrapper::SetFont(const TFontParams& font) {
  const bool faceChanged = !SameFontFace(mFont, font);
  const bool coloursChanged = !SameFontColors(mFont, font);
  if (!faceChanged && !coloursChanged) return;
  if (faceChanged) {
    // Made before anything changes, so a refused font leaves the wrapper as it was.
    std::shared_ptr<platform::TPlatformFont> handle = CreateFontHandle(font.Name, mDpiY, font.Style, font.Size);
    // During a pass the slot holds the context's own font. Without this swap the new handle would
    // overwrite it, and EndUse could not restore it.
    if (mUseCount > 0) SwapSelection();  // the old font comes back into the slot
    mFontSlot = std::move(handle);
    mSlotParams = font;
    if (mUseCount > 0) SwapSelection();
  } else if (mUseCount == 0) {
    // Only outside a pass do the slot's parameters belong to this wrapper; within one they are the
    // context's.
    mSlotParams = font;
  }
  mFont = font;
  if (mUseCount > 0) {
    mDC->SelectedParams = mFont;
    // Also when the face changed with them: the pass must draw in the new colours.
    if (coloursChanged) ApplyTextColors(*mDC, mFont);
  }
}

void TWinContextWrapper::GetTextMetrics(int32_t& ascent, int32_t& descent, int32_t& height) {
  SLM_ASSERT(mUseCount > 0, "TWinContextWrapper.GetTextMetrics: not in use");
  TTextRunMetrics metrics;
  GetTextExtentInfo(*mDC, std::u16string(), 1, 0, metrics);
  ascent = metrics.Ascent;
  descent = metrics.Descent;
  height = metrics.Height;
}

}  // namespace slm
