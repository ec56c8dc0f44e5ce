// TStaticDetector: whether a show is static (no animated object and no transition that needs field
// rendering), decided from its document alone; the bridge's interlacing proposal.
#pragma once

namespace slm {

class TIniFile;
class TIniList;

class TStaticDetector {
 public:
  // Computes the answer once; without a document it is false.
  explicit TStaticDetector(TIniFile* document);
  bool IsStatic() const { return mStatic; }

  // The answer for slides without a transition of their own: effects off, or no named effect past
  // the first three slots of "opt_fx_eff".
  static bool EffectsStatic(TIniFile* document);
  // The slide's own transition ("Pers_Effect") must be of a class below 3; else the show's answer.
  static bool SlideEffectStatic(TIniList* slide, bool effectsStatic);

 private:
  bool mStatic = false;
};

}  // namespace slm
