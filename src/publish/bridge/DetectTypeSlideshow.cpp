/*
 * Decides from the document's settings whether a show stands still: the constructor works out the
 * show-wide transition answer once, then tests slide after slide and stops at the first that
 * moves.
 */
#include "publish/bridge/DetectTypeSlideshow.h"

#include "document/files/SlmIniUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"

namespace slm {

bool TStaticDetector::EffectsStatic(TIniFile* document) {
  if (document->ReadInteger(u"main", u"opt_fx_enable", 1) == 0) return true;
  const int32_t count = document->ReadInteger(u"main", u"opt_fx_neweffectscount", 0);
  // The first three slots never make a show move.
  for (int32_t i = 4; i <= count; ++i)
    if (!document->ReadString(u"main", u"opt_fx_eff" + IntToStrW(i), u"").empty()) return false;
  return true;
}

bool TStaticDetector::SlideEffectStatic(TIniList* slide, bool effectsStatic) {
  // A transition of its own without a stored class reads as -1 and so counts as static.
  if (ReadInteger(slide->FindKey(u"Pers_Effect"), 0) != 0) return ReadInteger(slide->FindKey(u"Effect_Class"), -1) < 3;
  return effectsStatic;
}

TStaticDetector::TStaticDetector(TIniFile* document) {
  if (document == nullptr) return;
  const bool effects = EffectsStatic(document);
  const int32_t slides = document->ReadInteger(u"Times", u"opt_slidescount", 0);
  for (int32_t i = 1; i <= slides; ++i) {
    TIniSection* slide = document->FindSection(u"Slide" + IntToStrW(i));
    // Slides without a section are passed over, so a show with no slides at all ends up static.
    if (slide == nullptr) continue;
    if (!IsStaticSlide(slide, true) || !SlideEffectStatic(slide, effects)) return;
  }
  mStatic = true;
}

}  // namespace slm
