/*
 * Plugs the toolkit's text implementations into the imaging layer's hooks.
 */
#include "toolkit/text/ToolkitTextServices.h"

#include "imaging/pixels/FastDIB.h"
#include "imaging/text/kvFontUtils.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/text/winFontUtils.h"
#include "toolkit/text/winTextElement.h"
#include "toolkit/text/winTextVectorizer.h"

namespace slm {

void InstallToolkitTextServices() {
  // The cast also yields null when no service is set, so an empty slot is filled too.
  if (dynamic_cast<TWinFontUtils*>(FontUtils()) == nullptr) SetFontUtils(New<TWinFontUtils>());
  SetCreateVectorizerHook(&CreateWinVectorizer);
  SetCreateFontThreadHook(&CreateWinFontThread);
  DibTextOut = &DrawDibText;
}

}  // namespace slm
