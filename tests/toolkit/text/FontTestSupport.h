// Font params for tests: black text on white, transparent unless asked.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/text/kvTextElement.h"

namespace slm::test {

inline TFontParams Font(const std::u16string& name = u"Arial", float size = 12, uint8_t style = 0,
                        bool transparent = true) {
  return MakeFontParams(name, style, transparent, size, TRgbColor{0, 0, 0}, TRgbColor{255, 255, 255});
}

}  // namespace slm::test
