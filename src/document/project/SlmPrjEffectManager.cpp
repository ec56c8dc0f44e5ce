/*
 * Answers what transition a slide has and how long it lasts, working directly on nodes of the
 * project's document. A slide's reference node names an effect; the name leads to a definition
 * under the effects node, or is a pseudo-effect that follows the default time, has its own or
 * takes none. Check marks of defined effects are stored in the document, those of pseudo-effects
 * only in the manager's set. Several getters create the node they are asked for, so reading can
 * change the document.
 */
#include "document/project/SlmPrjEffectManager.h"

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"

namespace slm {

namespace {

// Empty parts are dropped and spaces kept: "a,,b," gives "a" and "b". Empty text gives an empty
// list, which the callers take as "no options named".
std::vector<std::u16string> SplitCommas(const std::u16string& text) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(u',', start);
    std::u16string part = text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
    if (!part.empty()) parts.push_back(part);
    if (comma == std::u16string::npos) return parts;
    start = comma + 1;
  }
}

// 0 when no digit is "1", 2 when every digit is, else 1.
int32_t ClassifyCheckMask(const std::u16string& mask) {
  bool one = false, other = false;
  for (char16_t c : mask) (c == u'1' ? one : other) = true;
  // "101" sets both flags and gives 1, "11" gives 2. An empty mask sets neither and gives 0, so a
  // missing option counts as unchecked.
  return !one ? 0 : other ? 1 : 2;
}

}  // namespace

TIniObject* LibraryEffects(TIniFile* document) {
  return FindObjectOfClass(FindSection(document, u"Main"), u"TheEffect", u"AnEffect");
}

// Only reads: unlike the manager's FindEffect, it does not create an effects node in a document
// that has none. The first match wins.
TIniObject* FindLibraryEffect(TIniFile* document, const std::u16string& name) {
  TIniObject* node = LibraryEffects(document);
  for (TIniObject* child = node ? node->FirstObject() : nullptr; child; child = node->NextObject(child))
    if (child->GetName() == name || SameFileNameW(child->GetName(), name)) return child;
  return nullptr;
}

bool IsLocalEffect(TIniList* definition) { return ReadBool(FindKey(definition, u"islocal"), false); }

std::vector<std::u16string> EffectVariantValues(TIniList* definition) {
  std::vector<std::u16string> values;
  if (definition == nullptr || !IsObjectOfClass(definition, u"custom")) return values;
  const std::u16string field = ReadString(definition, u"sectionfield", u"");
  std::vector<std::u16string> options = field == u"checked" ? std::vector<std::u16string>() : SplitCommas(field);
  if (options.empty()) {
    // The one variant's item is made with the effect's name when missing; reading takes that name.
    TIniItem* item = definition->FindKey(u"slide_1");
    values.push_back(item != nullptr ? item->GetValue() : FoldCaseAllW(definition->GetName()));
    return values;
  }
  // Variants are every combination of one choice per option; a document cannot ask for more than
  // a chooser could ever list.
  constexpr int64_t kMaxVariants = 4096;
  int64_t count = 1;
  for (const std::u16string& option : options) {
    TIniItem* key = definition->FindKey(option);
    if (key == nullptr) return values;
    // The length of an option's value is its number of choices, so lengths 3 and 2 make 6
    // variants. Testing after each factor keeps the product small, as count is at most 4096 before
    // every multiplication.
    count *= static_cast<int64_t>(key->GetValue().size());
    if (count == 0 || count > kMaxVariants) return values;
  }
  for (int64_t v = 0; v < count; ++v) {
    std::vector<std::u16string> parts(options.size());
    int64_t rest = v;
    // Takes v apart with the last option changing fastest. With lengths 3 and 2, v = 3 gives 3 % 2
    // = 1, so "01", then 1 % 3 = 1, so "010"; the item is "slide_010_01". The keys exist, since
    // the loop above returned on a missing one.
    for (size_t k = options.size(); k-- > 0;) {
      const auto digits = static_cast<int64_t>(definition->FindKey(options[k])->GetValue().size());
      std::u16string part(static_cast<size_t>(digits), u'0');
      part[static_cast<size_t>(rest % digits)] = u'1';
      rest /= digits;
      parts[k] = part;
    }
    std::u16string name = u"slide_";
    for (size_t k = 0; k < parts.size(); ++k) name += (k > 0 ? u"_" : u"") + parts[k];
    // A combination without an item is skipped, so a position in the result equals the variant
    // number only when no item before it is missing.
    if (TIniItem* item = definition->FindKey(name)) values.push_back(item->GetValue());
  }
  return values;
}

bool IsPseudoEffect(const std::u16string& name) {
  return SameTextW(name, u"default") || SameTextW(name, u"defowntime") || SameTextW(name, u"quick");
}

int32_t TSLMPrjEffectManager::CheckState(TIniList* definition) {
  if (definition == nullptr) return 0;
  std::vector<std::u16string> keys = SplitCommas(ReadString(definition, u"key", u""));
  if (keys.empty()) return ReadString(definition, u"checked", u"") == u"1" ? 2 : 0;
  int32_t state = 2;
  for (const std::u16string& key : keys) {
    int32_t s = ClassifyCheckMask(ReadString(definition, key, u""));
    // A variant needs one choice from each option, so one option with nothing checked leaves no
    // variant: "11" with "00" gives 0, while "11" with "10" gives 1.
    if (s == 0) return 0;
    if (s == 1) state = 1;
  }
  return state;
}

int32_t TSLMPrjEffectManager::GetSlideCount() { return mProject->GetSlides()->GetCount(); }

int32_t TSLMPrjEffectManager::GetWidth() {
  return ReadInteger(GetIniFile()->FindOrAddSection(u"Main")->FindOrAddKey(u"opt_scr_width"), 1920);
}

int32_t TSLMPrjEffectManager::GetHeight() {
  return ReadInteger(GetIniFile()->FindOrAddSection(u"Main")->FindOrAddKey(u"opt_scr_height"), 1080);
}

TIniFile* TSLMPrjEffectManager::GetIniFile() { return mProject->GetIniFile(); }

TIniObject* TSLMPrjEffectManager::GetEffectsNode() {
  TIniSection* main = GetIniFile()->FindOrAddSection(u"Main");
  // Callers here use the result without a null test, so a missing node has to be made before
  // returning.
  if (TIniObject* node = main->FindObjectOfClass(u"TheEffect", u"AnEffect")) return node;
  TIniObject* node = TIniObject::Create(main, u"TheEffect", u"AnEffect");
  node->WriteString(u"time", u"2000");
  return node;
}

std::u16string TSLMPrjEffectManager::GetDefaultTimeText() { return ReadString(GetEffectsNode(), u"time", u""); }

void TSLMPrjEffectManager::SetDefaultTimeText(const std::u16string& text) {
  GetEffectsNode()->WriteString(u"time", text);
  Changed();
}

int32_t TSLMPrjEffectManager::GetDefaultTime() { return ReadInteger(FindKey(GetEffectsNode(), u"time"), 0); }

TIniObject* TSLMPrjEffectManager::FindEffect(const std::u16string& name) {
  TIniObject* node = GetEffectsNode();
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child))
    if (SameTextW(child->GetName(), name)) return child;
  return nullptr;
}

bool TSLMPrjEffectManager::CheckEffect(const std::u16string& name) {
  // The library is asked first: a definition that bears a pseudo-effect's name is checked as a
  // definition.
  if (TIniObject* effect = FindEffect(name)) {
    std::vector<std::u16string> keys = SplitCommas(ReadString(effect, u"key", u""));
    if (keys.empty()) effect->WriteString(u"checked", u"1");
    for (const std::u16string& key : keys) {
      std::u16string mask = ReadString(effect, key, u"");
      // The length of the mask is the number of choices and must stay: "0100" becomes "1111". An
      // empty mask is treated as one choice and becomes "1".
      if (mask.empty()) mask = u"0";
      effect->WriteString(key, std::u16string(mask.size(), u'1'));
    }
    Changed();
    return true;
  }
  if (!IsPseudoEffect(name)) return false;
  // Held in memory only, so the undo store is not told. Checking the same name twice, in any case,
  // leaves one entry.
  mCheckedPseudo.insert(FoldCaseAllW(name));
  return true;
}

bool TSLMPrjEffectManager::AnyEffectChecked() {
  // The manager only adds to this set, so once a pseudo-effect is checked the answer stays true
  // for the manager's lifetime.
  if (!mCheckedPseudo.empty()) return true;
  TIniObject* node = GetEffectsNode();
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child))
    if (CheckState(child) != 0) return true;
  return false;
}

TIniObject* TSLMPrjEffectManager::GetSlideEffect(int32_t slide) {
  TSlide* item = slide >= 0 ? mProject->GetSlides()->GetItem(slide) : nullptr;
  return item != nullptr ? FindOrAddEffectObject(item->GetSection(), true) : nullptr;
}

std::u16string TSLMPrjEffectManager::GetSlideEffectClass(int32_t slide) {
  TIniObject* reference = GetSlideEffect(slide);
  if (reference == nullptr) return {};
  std::u16string ref = ReadString(reference, u"ref", u"");
  // A pseudo-effect normally has no definition and comes back as its own name. The lower case
  // matters to SetSlideEffectTime, which compares it exactly.
  if (TIniObject* definition = FindEffect(ref)) return LowerCaseW(definition->GetValue());
  return LowerCaseW(ref);
}

int32_t TSLMPrjEffectManager::GetSlideEffectTime(int32_t slide) {
  if (slide < 0) return GetDefaultTime();
  TIniObject* reference = GetSlideEffect(slide);
  if (reference == nullptr) return 0;
  std::u16string ref = ReadString(reference, u"ref", u"");
  // With no effect checked the default leads to no transition, so its time counts as 0 whatever
  // the effects node says.
  if (SameTextW(ref, u"default")) return AnyEffectChecked() ? GetDefaultTime() : 0;
  if (SameTextW(ref, u"quick")) return 0;
  if (SameTextW(ref, u"defowntime")) {
    if (!AnyEffectChecked()) return 0;
    if (TIniItem* time = reference->FindKey(u"time")) return time->ReadInteger(0);
    // A slide that should have its own time but lacks one gets the present default written into
    // it. Later changes of the default then no longer reach this slide.
    reference->WriteString(u"time", GetDefaultTimeText());
    return GetDefaultTime();
  }
  return ReadInteger(reference->FindKey(u"time"), 0);
}

void TSLMPrjEffectManager::SetSlideEffectTime(int32_t slide, int32_t ms) {
  if (slide < 0) {
    SetDefaultTimeText(IntToStrW(ms));
    return;
  }
  TIniObject* reference = GetSlideEffect(slide);
  if (reference == nullptr) return;
  // The class decides what is written. For "quick" nothing is, since its time reads as 0 anyway.
  std::u16string cls = GetSlideEffectClass(slide);
  if (cls == u"defowntime") {
    // A time equal to the default turns the slide back into one that follows it. With a default of
    // 2000, setting 2000 on a slide that had 3500 removes its own time, and later changes of the
    // default apply to it again.
    if (ms == GetDefaultTime()) {
      reference->WriteString(u"ref", u"default");
      if (TIniItem* time = reference->FindKey(u"time")) time->Free();
    } else {
      WriteInteger(reference->FindOrAddKey(u"time"), ms);
    }
  } else if (cls == u"quick") {
  } else if (cls == u"default") {
    // The same time needs no write. A different one gives the slide a time of its own and leaves
    // the default, which other slides share, unchanged.
    if (ms != GetDefaultTime()) {
      reference->WriteString(u"ref", u"defowntime");
      reference->WriteString(u"stdidx", u"1");
      WriteInteger(reference->FindOrAddKey(u"time"), ms);
    }
  } else {
    WriteInteger(reference->FindOrAddKey(u"time"), ms);
  }
}

void TSLMPrjEffectManager::Changed() {
  // There is no store once the project's Dispose has taken it out.
  if (TAbstractSlmUndo* undo = mProject->GetUndo()) {
    undo->SectionChanged(u"Effects");
    undo->SectionChanged(u"Main");
  }
}

std::u16string TSLMPrjEffectManager::GetResourcePath(const std::u16string& name) {
  // Passing false takes the folder as last worked out, so building a path never creates a
  // temporary folder.
  return IncludeTrailingBackslashW(mProject->GetResourceFolder(false)) + GetResourceSubPath(name);
}

std::u16string TSLMPrjEffectManager::GetResourceSubPath(const std::u16string& name) {
  return name.empty() ? std::u16string(u"Transitions/") : u"Transitions/" + name + u"/";
}

}  // namespace slm
