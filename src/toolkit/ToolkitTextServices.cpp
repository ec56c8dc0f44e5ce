/*
 * Switches text handling to the Windows implementations, replacing the font utilities only when
 * they are not already of that kind, so a repeated call keeps the existing object.
 */
#include "ToolkitTextServices.h"

#include "kvFontUtils.h"
#include "kvTextElement.h"
#include "winFontUtils.h"
#include "winTextElement.h"
#include "winTextVectorizer.h"

namespace slm {

void InstallToolkitTextServices() {
  if (dynamic_cast<TWinFontUtils*>(FontUtils()) == nullptr) SetFontUtils(New<TWinFontUtils>());
  SetCreateVectorizerHook(&CreateWinVectorizer);
  SetCreateFontThreadHook(&CreateWinFontThread);
}

}  // namespace slm
