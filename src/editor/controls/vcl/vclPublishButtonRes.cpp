/*
 * Turns a state number into a resource name and loads it: state 2 gives RES:PUBLISHGLYPH2.png with
 * overlay set and RES:PUBLISHBUTTON2.png without.
 */
#include "editor/controls/vcl/vclPublishButtonRes.h"

#include <string>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

TImage* LoadPublishButtonPiece(int32_t state, bool overlay) {
  SLM_ASSERT(state >= 0 && state < 4, "LoadPublishButtonPiece: no such state");
  const std::u16string digit(1, static_cast<char16_t>(u'0' + state));
  return LoadImageFile((overlay ? u"RES:PUBLISHGLYPH" : u"RES:PUBLISHBUTTON") + digit + u".png");
}

}  // namespace slm
