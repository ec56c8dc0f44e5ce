// The font-metrics and quick text-image service, with its one global instance that the platform's
// font unit installs at start-up.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

class TImage;
struct TTextFontMetrics;

class TFontUtils : public TRefObject {
 public:
  TFontUtils() = default;
  virtual void GetFontMetrics(const TFontParams& font, TTextFontMetrics& metrics) = 0;
  virtual void GetUnderline(const TFontParams& font, int32_t& position, int32_t& size) = 0;
  // Width of count characters of text from 1-based start.
  virtual int32_t MeasureText(const TFontParams& font, const std::u16string& text, int32_t start,
                              int32_t count);
  // The same, also giving the ink's left and right.
  virtual int32_t MeasureTextEx(const TFontParams& font, const std::u16string& text, int32_t& left,
                                int32_t& right, int32_t start, int32_t count) = 0;
  // The range drawn into a new image (the caller holds the reference) and the drawing offset;
  // null and (0, 0) for an empty range.
  virtual TImage* RenderText(const TFontParams& font, const std::u16string& text, int32_t start,
                             int32_t count, TPoint& offset) = 0;

 protected:
  ~TFontUtils() override = default;
};

// The installed service, or null. Set once at start-up, then only read.
TFontUtils* FontUtils();
// Takes over the caller's reference to utils (may be null) and frees the one installed before.
void SetFontUtils(TFontUtils* utils);
// Frees the installed service; programs call it at exit (it is also freed when the program ends).
void FinalizeFontUtils();

// RenderText of FontUtils when it is installed; otherwise offset (0, 0) and null.
TImage* RenderTextImage(const TFontParams& font, const std::u16string& text, int32_t start,
                        int32_t count, TPoint& offset);

}  // namespace slm
