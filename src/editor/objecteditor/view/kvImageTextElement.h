// A run of text for the 3D draw surface: measured through the global font utility and drawn as a
// picture of the whole run, rendered once per colour set (text colour, background colour and
// background mode). Four colour sets are kept, the least recently used one giving way.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/text/kvTextElement.h"

namespace slm {

class TImage;

class TImageTextElement : public TTextElement {
 public:
  static constexpr int32_t kSlotCount = 4;

  // The run of count characters of text from 1-based start, in the font.
  TImageTextElement(const std::u16string& text, int32_t flags, const TFontParams& font, int32_t count, int32_t start);
  // Releases the cached pictures.
  void Dispose() override;

  void GetFontMetrics(TTextFontMetrics& metrics) override;
  // Index held to 0..length; right is the width of the first index characters, left that of the
  // first index - 1 (right again at 0).
  void GetCharBounds(int32_t index, int32_t& left, int32_t& right) override;
  bool IsClusterContinuation(int32_t) override { return false; }
  int32_t GetUnderlineSize() override;
  int32_t GetUnderlinePosition() override;
  int32_t MeasureRange(int32_t start, int32_t count) override;
  void GetExtent(TTextExtent& extent) override;
  TTextElement* CreateLike(int32_t count, const char16_t* text) override;

  bool HasText() const { return !mText.empty(); }
  const std::u16string& Text() const { return mText; }
  // The picture of the run in the current colours (nil for no text or no font utility) and its
  // offset from the text origin. The element keeps the picture.
  TImage* GetImage(TPoint& offset);
  // Pictures rendered so far (each colour set once while it stays cached).
  int32_t RenderCount() const { return mRenderCount; }

 protected:
  ~TImageTextElement() override = default;

 private:
  struct TColorKey {
    TRgbColor Text;
    TRgbColor Back;
    uint8_t Mode = 0;
    friend bool operator==(const TColorKey&, const TColorKey&) = default;
  };
  struct TSlot {
    TImage* Picture = nullptr;  // owned
    TColorKey Key;
    uint32_t Stamp = 0;
    TPoint Offset;
  };
  // The slot for the key, least recently used giving way.
  TSlot& SelectSlot(const TColorKey& key);
  void MeasureUnderline();

  std::u16string mText;
  TSlot mSlots[kSlotCount];
  int32_t mLastSlot = 0;
  uint32_t mStampCounter = 0;
  int32_t mUnderlinePosition = INT32_MAX;  // not measured yet
  int32_t mUnderlineSize = 0;
  int32_t mRenderCount = 0;
};

}  // namespace slm
