/*
 * Turns a piece number, 0 to 2, into a resource name by table index, so the table's order must
 * match the header's constants.
 */
#include "editor/controls/vcl/vclUnderTabsRes.h"

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

TImage* LoadUnderTabPiece(int32_t piece) {
  static const char16_t* const kNames[3] = {u"RES:UNDERTAB.bmp", u"RES:UNDERTABSELECTED1.bmp",
                                            u"RES:UNDERTABSELECTED2.bmp"};
  SLM_ASSERT(piece >= 0 && piece < 3, "LoadUnderTabPiece: no such piece");
  return LoadImageFile(kNames[piece]);
}

}  // namespace slm
