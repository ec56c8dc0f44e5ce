/*
 * Keeps the one installed font service in an atomic pointer and passes text-image requests to it;
 * every install or removal goes through a single exchange that also frees the service it replaces.
 */
#include "imaging/text/kvFontUtils.h"

#include <atomic>

namespace slm {

namespace {

std::atomic<TFontUtils*> gFontUtils{nullptr};

// Frees the service when the program ends without FinalizeFontUtils.
struct TFontUtilsEnd {
  ~TFontUtilsEnd() { FinalizeFontUtils(); }
} gFontUtilsEnd;

}  // namespace

int32_t TFontUtils::MeasureText(const TFontParams& font, const std::u16string& text, int32_t start,
                                int32_t count) {
  int32_t left = 0, right = 0;
  return MeasureTextEx(font, text, left, right, start, count);
}

TFontUtils* FontUtils() { return gFontUtils.load(std::memory_order_acquire); }

// The release half publishes a fully built service to the acquire load in FontUtils; exchange
// hands each old pointer to just one caller to free.
void SetFontUtils(TFontUtils* utils) { Free(gFontUtils.exchange(utils, std::memory_order_acq_rel)); }

void FinalizeFontUtils() { SetFontUtils(nullptr); }

TImage* RenderTextImage(const TFontParams& font, const std::u16string& text, int32_t start,
                        int32_t count, TPoint& offset) {
  offset = TPoint{};
  TFontUtils* utils = FontUtils();
  return utils ? utils->RenderText(font, text, start, count, offset) : nullptr;
}

}  // namespace slm
