// The project's transitions as far as the project's times need them: the effects node (the object
// TheEffect:AnEffect of "Main", whose "time" is the default transition time), the effect
// definitions under it and each slide's reference node (the first AnEffect object of the slide's
// section, "ref" naming the effect). The pseudo-effects "default", "defowntime" and "quick" need no
// definition; their check state lives in the manager.
//
// It holds what the project, its slides and the new-project defaults ask of the transition
// library; the renderer's effect manager (handles, variants, effect editing) builds on the same
// nodes.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TIniFile;
class TIniList;
class TIniObject;
class TSlmProject;

class TSLMPrjEffectManager : public TRefObject {
 public:
  // The project is not held.
  explicit TSLMPrjEffectManager(TSlmProject* project) : mProject(project) {}

  // The number of slides of the project.
  int32_t GetSlideCount();
  // opt_scr_width / opt_scr_height of "Main" (1920 and 1080; the key is made empty when missing).
  int32_t GetWidth();
  int32_t GetHeight();
  TIniFile* GetIniFile();

  // Made with "time" 2000 (and "Main") when missing.
  TIniObject* GetEffectsNode();
  std::u16string GetDefaultTimeText();
  void SetDefaultTimeText(const std::u16string& text);
  int32_t GetDefaultTime();
  // A definition of the library by name (ignoring case); null for pseudo-effects and absent names.
  TIniObject* FindEffect(const std::u16string& name);
  // Checks every variant of an effect (a pseudo-effect too); false when there is no such effect.
  bool CheckEffect(const std::u16string& name);
  // Some effect (pseudo-effects included) is checked.
  bool AnyEffectChecked();

  // The slide's reference node, made with ref "default" and stdidx 0 when missing; null when the
  // slide does not exist.
  TIniObject* GetSlideEffect(int32_t slide);
  // The class of the referenced definition, or the referenced name itself (lower case).
  std::u16string GetSlideEffectClass(int32_t slide);
  // A negative index gives the default time.
  int32_t GetSlideEffectTime(int32_t slide);
  void SetSlideEffectTime(int32_t slide, int32_t ms);

  // Tells the undo store that "Effects" and "Main" changed.
  void Changed();
  // The manager keeps no handles; kept for the callers that clear it.
  void ClearCache() {}
  // Resource folder, "Transitions", the name, each followed by "/" (the name part omitted when
  // empty); the sub path is the same without the resource folder.
  std::u16string GetResourcePath(const std::u16string& name);
  std::u16string GetResourceSubPath(const std::u16string& name);

  // The check state of a definition: 0 none, 1 some, 2 all variants.
  static int32_t CheckState(TIniList* definition);

 protected:
  ~TSLMPrjEffectManager() override = default;

 private:
  TSlmProject* mProject;
  std::set<std::u16string> mCheckedPseudo;  // case-folded names
};

// "default", "defowntime" or "quick" (any case).
bool IsPseudoEffect(const std::u16string& name);
// The effects node (TheEffect:AnEffect of "Main") of a document, null when missing.
TIniObject* LibraryEffects(TIniFile* document);
// The definition of that name under a document's effects node (ignoring case), null when missing.
TIniObject* FindLibraryEffect(TIniFile* document, const std::u16string& name);
// "islocal" of a definition read as yes/no, false when absent.
bool IsLocalEffect(TIniList* definition);
// The values of a custom definition's variant items, variant 0 first. The variants span the
// options named in "sectionfield" (absent or "checked": one variant, item "slide_1", whose value
// is the effect's name when the key is missing); an option without its key gives no items.
std::vector<std::u16string> EffectVariantValues(TIniList* definition);

}  // namespace slm
