/*
 * Measures a run of text through the global font utility and turns it into a picture on demand.
 * GetImage asks SelectSlot for the slot of the current colours and renders only when that slot is
 * empty; the slots own their pictures until another colour set pushes them out or Dispose releases
 * them. Without a font utility the measures are zero and there is no picture.
 */
#include "editor/objecteditor/view/kvImageTextElement.h"

#include <algorithm>

#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvFontUtils.h"

namespace slm {

TImageTextElement::TImageTextElement(const std::u16string& text, int32_t flags, const TFontParams& font, int32_t count,
                                     int32_t start)
    : TTextElement(font, flags) {
  const int32_t length = static_cast<int32_t>(text.size());
  // Out-of-range values are held to the text: "abcdef" from 3 with count 10 gives first 2, count 4
  // and the run "cdef".
  const int32_t first = std::clamp(start, 1, length + 1) - 1;
  mText = text.substr(static_cast<size_t>(first), static_cast<size_t>(std::clamp(count, 0, length - first)));
  SetCharCount(static_cast<int32_t>(mText.size()));
}

void TImageTextElement::Dispose() {
  for (TSlot& slot : mSlots) ReleaseImageRef(slot.Picture);
  TTextElement::Dispose();
}

void TImageTextElement::GetFontMetrics(TTextFontMetrics& metrics) {
  metrics = TTextFontMetrics{};
  if (TFontUtils* utils = FontUtils()) utils->GetFontMetrics(FontParams(), metrics);
}

void TImageTextElement::GetCharBounds(int32_t index, int32_t& left, int32_t& right) {
  index = std::clamp(index, 0, CharCount());
  right = MeasureRange(1, index);
  left = index > 0 ? MeasureRange(1, index - 1) : right;
}

void TImageTextElement::MeasureUnderline() {
  // Measured once. If no font utility is there at that moment, the zeros are kept and not measured
  // again.
  if (mUnderlinePosition != INT32_MAX) return;
  int32_t position = 0, size = 0;
  if (TFontUtils* utils = FontUtils()) utils->GetUnderline(FontParams(), position, size);
  mUnderlinePosition = position;
  mUnderlineSize = size;
}

int32_t TImageTextElement::GetUnderlineSize() {
  MeasureUnderline();
  return mUnderlineSize;
}

int32_t TImageTextElement::GetUnderlinePosition() {
  MeasureUnderline();
  return mUnderlinePosition;
}

int32_t TImageTextElement::MeasureRange(int32_t start, int32_t count) {
  TFontUtils* utils = FontUtils();
  if (utils == nullptr || count <= 0) return 0;
  return utils->MeasureText(FontParams(), mText, start, count);
}

void TImageTextElement::GetExtent(TTextExtent& extent) {
  extent = TTextExtent{};
  TFontUtils* utils = FontUtils();
  if (utils == nullptr || mText.empty()) return;
  int32_t left = 0, right = 0;
  extent.AdvanceWidth = utils->MeasureTextEx(FontParams(), mText, left, right, 1, CharCount());
  extent.InkLeft = left;
  extent.TrailingSpace = right;
  // An advance of 50 with 2 before and 3 after the ink leaves an ink width of 45.
  extent.InkWidth = extent.AdvanceWidth - left - right;
}

TTextElement* TImageTextElement::CreateLike(int32_t count, const char16_t* text) {
  // A text that is not null must hold at least count characters, as the string is copied by length
  // and not up to a terminator.
  const std::u16string run = text != nullptr ? std::u16string(text, static_cast<size_t>(std::max(count, 0))) : u"";
  return New<TImageTextElement>(run, Flags(), FontParams(), count, 1);
}

TImageTextElement::TSlot& TImageTextElement::SelectSlot(const TColorKey& key) {
  // An empty slot fits any key, so free slots are filled before a picture is given up.
  auto matches = [&](const TSlot& slot) { return slot.Picture == nullptr || slot.Key == key; };
  int32_t taken = -1;
  if (matches(mSlots[mLastSlot])) {
    taken = mLastSlot;
  } else {
    int32_t oldest = -1;
    for (int32_t i = 0; i < kSlotCount && taken < 0; ++i) {
      // The last slot carries the newest stamp, so it is never the one to give way.
      if (i == mLastSlot) continue;
      if (matches(mSlots[i])) taken = i;
      if (oldest < 0 || mSlots[i].Stamp < mSlots[oldest].Stamp) oldest = i;
    }
    if (taken < 0) {
      taken = oldest;
      ReleaseImageRef(mSlots[taken].Picture);
    }
  }
  TSlot& slot = mSlots[taken];
  if (!(slot.Key == key)) ReleaseImageRef(slot.Picture);
  slot.Key = key;
  // Drawing again in the same colours leaves the counter alone; the test for 0 gives the very
  // first use a stamp.
  if (slot.Stamp != mStampCounter || mStampCounter == 0) slot.Stamp = ++mStampCounter;
  mLastSlot = taken;
  return slot;
}

TImage* TImageTextElement::GetImage(TPoint& offset) {
  const TFontParams& font = FontParams();
  TSlot& slot = SelectSlot(TColorKey{font.TextColor, font.BackColor, font.BackMode});
  if (slot.Picture == nullptr && !mText.empty()) {
    if (TFontUtils* utils = FontUtils()) {
      slot.Picture = utils->RenderText(font, mText, 1, CharCount(), slot.Offset);
      ++mRenderCount;
    }
  }
  offset = slot.Offset;
  return slot.Picture;
}

}  // namespace slm
