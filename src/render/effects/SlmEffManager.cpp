/*
 * Keeps slide transition effects in an INI document and hands out handles for reading and editing
 * them. Library entries lie under "TheEffect" in section Main, while a slide's section holds an
 * AnEffect node whose "ref" names an entry; a value missing in that node is looked up in the entry
 * and then in the library node. The manager finds, creates and caches the handles, and a handle
 * goes back to its manager to resolve its reference. A custom effect turns its option masks into
 * the name of a slide_ item, whose value names the effect_ section with the content. The functions
 * after the handles carry definitions between managers, deciding by "revision" and saving the
 * user's checked variants before a copy overwrites them.
 */
#include "render/effects/SlmEffManager.h"

#include <algorithm>
#include <utility>

#include "foundation/core/kvHashUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/locale/kvTime.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvWideStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {

namespace {

// The order matters: MissingPseudoName numbers the absent names in this order, and GetPseudoEffect
// takes index 2 to be "quick".
const char16_t* const kPseudoNames[3] = {u"default", u"defowntime", u"quick"};

// TEffectProp::GetName returns its result through this, which is why GetTime and GetStdIdx can
// compare names with a plain == against lower-case literals.
std::u16string Folded(const std::u16string& text) {
  return FoldCaseW(text, 1, static_cast<int>(text.size()));
}

// Fields of a separated text: none for an empty text, empty fields kept.
std::vector<std::u16string> SplitFields(const std::u16string& text, char16_t separator) {
  // "a,,b" gives "a", "" and "b", and "a," gives "a" and "". Callers therefore have to expect
  // empty option and key names.
  std::vector<std::u16string> fields;
  if (text.empty()) return fields;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    fields.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) return fields;
    start = end + 1;
  }
}

bool IsCustom(const std::u16string& cls) { return SameTextW(cls, u"custom"); }

// "revision" as a number, 0 when absent or unreadable.
double RevisionOf(TIniItem* item) { return ReadFloat(item, 0); }

// Removes an item from its list for good (a handle may still hold the node itself).
void DeleteItem(TIniItem* item) {
  // Null is accepted, so the result of a FindKey can be passed straight in. The node is freed only
  // when it really came out of a list.
  if (item != nullptr && item->Detach()) item->Free();
}

// The numbers N in 1 .. count for which the node has a key "prop" N, ascending: the keys decide,
// not the count, which a damaged document may set to anything.
std::vector<int32_t> UserPropNumbers(TIniList* node, int32_t count) {
  std::vector<int32_t> numbers;
  if (node == nullptr || count < 1) return numbers;
  for (int32_t i = 0; i < node->Count(); ++i) {
    TIniItem* item = node->Items(i);
    if (!item->IsKey()) continue;
    const std::u16string name = item->GetName();
    // The shortest name is "prop" with one digit and the longest has ten digits, as many as the
    // largest int32_t. That bound also keeps n far from overflowing its 64 bits.
    if (name.size() < 5 || name.size() > 14 || !SameTextW(name.substr(0, 4), u"prop")) continue;
    int64_t n = 0;
    bool digits = true;
    for (size_t k = 4; k < name.size() && digits; ++k) {
      digits = name[k] >= u'0' && name[k] <= u'9';
      // A character that is no digit still spoils n here, but the loop stops after it and the
      // check below drops the name.
      n = n * 10 + (name[k] - u'0');
    }
    // Comparing lengths rejects leading zeros: "prop07" gives 7, one character where the name has
    // two. Callers rebuild the key as "prop" plus the number and would look for "prop7" instead.
    if (!digits || n < 1 || n > count || std::to_string(n).size() != name.size() - 4) continue;
    numbers.push_back(static_cast<int32_t>(n));
  }
  std::sort(numbers.begin(), numbers.end());
  // unique drops equal neighbours only, so it needs the sorted order from the line above.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// The variant walk over the option masks: for each option from the last to the first, the digit
// position p = v mod d of its d digits. False when an option has no mask or an empty one.
bool VariantPositions(const std::vector<std::u16string>& masks, int32_t variant, std::vector<size_t>& positions) {
  if (variant < 0) return false;
  positions.assign(masks.size(), 0);
  int64_t v = variant;
  // The last option changes fastest, as the last digit of a number does. With masks of 2 and 3
  // digits, variant 4 gives 4 % 3 = 1 for the last option, leaves 4 / 3 = 1, and gives 1 % 2 = 1
  // for the first: positions {1, 1}.
  for (size_t k = masks.size(); k-- > 0;) {
    const auto digits = static_cast<int64_t>(masks[k].size());
    if (digits == 0) return false;
    positions[k] = static_cast<size_t>(v % digits);
    v /= digits;
  }
  // What remains of v is not looked at: with the same two masks variant 6 gives the positions of
  // variant 0. Keeping the variant below GetVariantCount is up to the caller.
  return true;
}

}  // namespace

std::u16string GetEffectStorePath() { return ExpandedPathModifiers(u"%effects%/effectstore.ini"); }
std::u16string GetUserEffectsPath() { return ExpandedPathModifiers(u"%effects%/effectuser.ini"); }

// Both hooks start as null, and MakeUserEffectManager then falls back to a plain
// TSLMEffectManager.
TUserEffectManagerCreator CreateUserEffectManager = nullptr;
TUserEffectManagerInCreator CreateUserEffectManagerIn = nullptr;

// An empty folder selects the first hook and any other folder the second. A hook that is unset or
// returns null leads to the plain manager.
TRef<TSLMEffectManager> MakeUserEffectManager(TIniFile* document, const std::u16string& folder) {
  TSLMEffectManager* made = nullptr;
  if (folder.empty() && CreateUserEffectManager != nullptr) made = CreateUserEffectManager(document);
  if (!folder.empty() && CreateUserEffectManagerIn != nullptr) made = CreateUserEffectManagerIn(document, folder);
  // The hook returns a bare pointer; Adopt takes over that reference, so it must not be released
  // elsewhere.
  if (made != nullptr) return TRef<TSLMEffectManager>::Adopt(made);
  // The zero sizes make the constructor read the screen size from the document.
  return MakeRef<TSLMEffectManager>(document, 0, 0);
}

// --- manager -------------------------------------------------------------------------------------

TSLMEffectManager::TSLMEffectManager(TIniFile* document, int32_t width, int32_t height)
    : mDocument(document), mWidth(width), mHeight(height) {
  SLM_ASSERT(document != nullptr, "There is no IniFile for EffectRuller");
  // A width or height of zero or less means "take it from the document", with 1920 by 1080 when
  // the keys are absent too.
  if (mWidth <= 0) mWidth = ReadInteger(FindKey(document->FindOrAddSection(u"Main"), u"opt_scr_width"), 1920);
  if (mHeight <= 0) mHeight = ReadInteger(FindKey(document->FindOrAddSection(u"Main"), u"opt_scr_height"), 1080);
}

void TSLMEffectManager::Dispose() {
  // The handles were created with a pointer to this manager, so the caches let go of them before
  // the base class disposes of it.
  for (TRef<TEffectProp>& pseudo : mPseudo) pseudo.Reset();
  mEffects.clear();
  mSlides.clear();
  TRefObject::Dispose();
}

int32_t TSLMEffectManager::GetSlideCount() {
  return ReadInteger(FindKey(mDocument->FindSection(u"Times"), u"opt_slidescount"), 0);
}

int32_t TSLMEffectManager::GetWidth() { return mWidth; }
int32_t TSLMEffectManager::GetHeight() { return mHeight; }
TIniFile* TSLMEffectManager::GetIniFile() { return mDocument; }

// Slides count from 0 here and from 1 in the document: slide 0 is section "Slide1". A missing
// section gives null, whereas a missing effect node is added to an existing section.
TEffectProp* TSLMEffectManager::CreateSlideEffect(int32_t slide) {
  TIniSection* section = mDocument->FindSection(u"Slide" + IntToStrW(slide + 1));
  if (section == nullptr) return nullptr;
  TIniObject* node = section->FindObjectOfClass(u"TheEffect", u"AnEffect");
  if (node == nullptr) {
    node = TIniObject::Create(section, u"TheEffect", u"AnEffect");
    // A new node points at "default", so a slide that never had an effect behaves as one that
    // follows the project's default.
    node->WriteString(u"ref", u"default");
  }
  return CreateEffectProp(node);
}

TEffectProp* TSLMEffectManager::CreateEffectProp(TIniObject* node) { return New<TEffectProp>(node, this); }

// WriteValue, SetCheckState, Assign and Rename call this after changing a library entry and skip
// it for a slide's reference, and SetDefaultTimeText calls it too. The body here does nothing.
void TSLMEffectManager::Changed() {}

void TSLMEffectManager::ClearCache() {
  // The pseudo effects stay cached, because their nodes belong to no document list. A pointer
  // obtained earlier from GetEffect or GetSlideEffect is no longer kept alive by the manager after
  // this.
  mEffects.clear();
  mSlides.clear();
}

bool TSLMEffectManager::DeleteEffect(TEffectProp* effect) {
  if (ReadOnly || effect == nullptr) return false;
  // The entry is found by name, so passing a slide's reference deletes the library entry it refers
  // to. A pseudo effect has no place in the library and gives false.
  const int32_t index = IndexOfEffectProp(effect);
  if (index < 0) return false;
  DeleteItem(GetObject(GetEffectsNode()->Objects(), index));
  // Cache slots follow library positions, so the slot goes together with the node to keep later
  // handles matched. This may release the last hold on the passed effect, which the caller should
  // not use afterwards.
  if (index < static_cast<int32_t>(mEffects.size())) mEffects.erase(mEffects.begin() + index);
  return true;
}

std::u16string TSLMEffectManager::GetResourcePath(const std::u16string& name) {
  if (ResourceFolder.empty()) return GetResourceName(name);
  std::u16string folder = ResourceFolder;
  if (folder.back() != u'/') folder += u'/';
  return folder + GetResourceName(name);
}

std::u16string TSLMEffectManager::GetResourceName(const std::u16string&) { return {}; }

// Callers use the result without a null check because a missing node is created at once, with 2000
// as the default time. Even a plain lookup can therefore add to the document.
TIniObject* TSLMEffectManager::GetEffectsNode() {
  TIniSection* main = mDocument->FindOrAddSection(u"Main");
  if (TIniObject* node = main->FindObjectOfClass(u"TheEffect", u"AnEffect")) return node;
  TIniObject* node = TIniObject::Create(main, u"TheEffect", u"AnEffect");
  node->WriteString(u"time", u"2000");
  return node;
}

// Gives the k-th pseudo name that the library does not define itself. With an own "default" in the
// library, k = 0 gives "defowntime", k = 1 gives "quick" and k = 2 gives an empty string. k is
// lowered only for a missing name, since && skips the second test otherwise.
std::u16string TSLMEffectManager::MissingPseudoName(int32_t k) {
  for (const char16_t* name : kPseudoNames)
    if (IndexOfEffect(name) < 0 && k-- == 0) return name;
  return {};
}

int32_t TSLMEffectManager::CountEffects(bool withPseudo) {
  // The slm:: prefix is needed because the manager's own GetCount hides the free function inside
  // its methods.
  int32_t count = slm::GetCount(GetEffectsNode()->Objects());
  // Counts the same names that GetEffect places after the library entries, so an index below this
  // count reaches an effect while PseudoEffects is on.
  if (withPseudo)
    for (const char16_t* name : kPseudoNames)
      if (IndexOfEffect(name) < 0) ++count;
  return count;
}

TEffectProp* TSLMEffectManager::GetEffect(int32_t index) {
  if (index < 0) return nullptr;
  TObjectList* objects = GetEffectsNode()->Objects();
  const int32_t n = slm::GetCount(objects);
  // Indexes past the library reach the pseudo effects. With 5 entries and no pseudo name among
  // them, 5, 6 and 7 give "default", "defowntime" and "quick", and 8 gives null.
  if (index >= n) {
    if (!PseudoEffects) return nullptr;
    const std::u16string name = MissingPseudoName(index - n);
    return name.empty() ? nullptr : GetPseudoEffect(name);
  }
  auto* node = static_cast<TIniObject*>(objects->Get(index));
  // Slots are made up to this index only, and those skipped stay empty until they are asked for.
  if (index >= static_cast<int32_t>(mEffects.size())) mEffects.resize(static_cast<size_t>(index) + 1);
  TRef<TEffectProp>& cached = mEffects[static_cast<size_t>(index)];
  // A document changed behind the manager must not hand out the handle of another node.
  if (!cached || cached->Node() != node) cached = TRef<TEffectProp>::Adopt(CreateEffectProp(node));
  return cached.Get();
}

// Case is ignored and the first match wins. The -1 for an unknown name may go straight into
// GetEffect, which answers a negative index with null.
int32_t TSLMEffectManager::IndexOfEffect(const std::u16string& name) {
  TObjectList* objects = GetEffectsNode()->Objects();
  for (int32_t i = 0; i < slm::GetCount(objects); ++i)
    if (SameTextW(objects->Get(i)->GetName(), name)) return i;
  return -1;
}

int32_t TSLMEffectManager::IndexOfEffectProp(TEffectProp* effect) {
  return effect == nullptr ? -1 : IndexOfEffect(effect->GetName());
}

// A library entry that carries a pseudo name comes before the built-in effect of that name.
TEffectProp* TSLMEffectManager::FindEffect(const std::u16string& name) {
  if (TEffectProp* effect = GetEffect(IndexOfEffect(name))) return effect;
  return PseudoEffects ? GetPseudoEffect(name) : nullptr;
}

TEffectProp* TSLMEffectManager::GetPseudoEffect(const std::u16string& name) {
  for (int k = 0; k < 3; ++k) {
    if (!SameTextW(name, kPseudoNames[k])) continue;
    if (!mPseudo[k]) {
      // The node has no parent list. ReadValue recognises the pseudo "defowntime" by that and asks
      // the manager for the default time.
      auto node = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, kPseudoNames[k], kPseudoNames[k]));
      const bool quick = k == 2;
      node->WriteString(u"caption", kPseudoNames[k]);
      node->WriteString(u"group", quick ? u"GroupBasic" : u"GroupFromProjectOptions");
      node->WriteString(u"islocal", u"1");
      // The handle shares the node and so keeps it alive once the local reference is gone.
      mPseudo[k] = TRef<TEffectProp>::Adopt(CreateEffectProp(node.Get()));
    }
    return mPseudo[k].Get();
  }
  return nullptr;
}

TEffectProp* TSLMEffectManager::NewCustomEffect() {
  if (ReadOnly) return nullptr;
  // The GUID is both the entry's name and the value of "slide_1", so the content of its single
  // variant belongs in section "effect_" plus that GUID.
  const std::u16string guid = GUIDToStrW(NewGUID());
  TIniObject* node = TIniObject::Create(GetEffectsNode(), guid, u"custom");
  node->WriteString(u"caption", u"TransitionEffectName");
  node->WriteString(u"group", u"GroupCustom");
  node->WriteString(u"slide_1", guid);
  // This has to be written before the handle is created, because the constructor reads the key
  // list once and keeps it.
  node->WriteString(u"key", u"checked");
  // The slot comes from the node's real place in the list, so that GetEffect finds this very
  // handle there later.
  const int32_t index = node->ListIndex();
  if (index >= static_cast<int32_t>(mEffects.size())) mEffects.resize(static_cast<size_t>(index) + 1);
  mEffects[static_cast<size_t>(index)] = TRef<TEffectProp>::Adopt(CreateEffectProp(node));
  // The cache owns the handle; the caller gets a borrowed pointer.
  return mEffects[static_cast<size_t>(index)].Get();
}

std::u16string TSLMEffectManager::GetDefaultTimeText() { return ReadString(GetEffectsNode(), u"time", u""); }

void TSLMEffectManager::SetDefaultTimeText(const std::u16string& text) {
  GetEffectsNode()->WriteString(u"time", text);
  Changed();
}

int32_t TSLMEffectManager::GetDefaultTime() { return ReadInteger(FindKey(GetEffectsNode(), u"time"), 0); }

// A partly checked effect counts as well. References to "default" and "defowntime" report a time
// of 0 while this is false.
bool TSLMEffectManager::AnyEffectChecked() {
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i)
    if (slm::GetCheckState(GetEffect(i)) != 0) return true;
  return false;
}

TEffectProp* TSLMEffectManager::GetSlideEffect(int32_t slide) {
  if (slide < 0 || slide >= GetSlideCount()) return nullptr;
  auto found = mSlides.find(slide);
  if (found != mSlides.end()) return found->second.Get();
  auto effect = TRef<TEffectProp>::Adopt(CreateSlideEffect(slide));
  // A failure is not cached, so a slide whose section appears later is found on the next call.
  if (!effect) return nullptr;
  return (mSlides[slide] = std::move(effect)).Get();
}

// A negative slide stands for the project's default time, both here and in SetSlideEffectTime.
int32_t TSLMEffectManager::GetSlideEffectTime(int32_t slide) {
  if (slide < 0) return GetDefaultTime();
  return slm::GetTime(GetSlideEffect(slide));
}

void TSLMEffectManager::SetSlideEffectTime(int32_t slide, int32_t ms) {
  if (slide < 0) {
    SetDefaultTimeText(IntToStrW(ms));
    return;
  }
  TEffectProp* effect = GetSlideEffect(slide);
  if (effect == nullptr) return;
  TIniObject* node = effect->Node();
  // The slide moves between "default" and "defowntime" as its time leaves or meets the default.
  // With a default of 2000, setting 3000 on a "default" slide turns it into "defowntime" with its
  // own time of 3000, and setting 2000 again turns it back and deletes that time. A "quick" slide
  // is left as it is.
  const std::u16string cls = effect->GetEffectClass();
  if (cls == u"defowntime") {
    if (ms == GetDefaultTime()) {
      node->WriteString(u"ref", u"default");
      DeleteItem(node->FindKey(u"time"));
    } else {
      WriteInteger(node->FindOrAddKey(u"time"), ms);
    }
  } else if (cls == u"quick") {
  } else if (cls == u"default") {
    if (ms != GetDefaultTime()) {
      node->WriteString(u"ref", u"defowntime");
      node->WriteString(u"stdidx", u"1");
      WriteInteger(node->FindOrAddKey(u"time"), ms);
    }
  } else {
    // A slide with a named effect stores its time even when it equals the default, so a later
    // change of the default does not reach it.
    WriteInteger(node->FindOrAddKey(u"time"), ms);
  }
}

// --- handles -------------------------------------------------------------------------------------

TEffectProp::TEffectProp(TIniObject* node, TSLMEffectManager* manager)
    : mNode(TRef<TIniObject>::Share(node)), mManager(manager) {
  // A reference reads its definition's list when asked (GetKeyList): looking the definition up
  // here could make this very handle again when a damaged library holds references.
  if (!IsReference()) mKeys = SplitFields(ReadString(node, u"key", u""), u',');
}

void TEffectProp::Dispose() {
  mNode.Reset();
  TRefObject::Dispose();
}

// True also guarantees a manager, which the writing methods rely on when they use mManager without
// another check.
bool TEffectProp::CanChange() const { return mManager != nullptr && !mManager->ReadOnly; }

bool TEffectProp::IsReference() {
  // A negative value means not determined yet. Code that changes the node's class has to set it
  // back to -1, as Rename and CopyFrom do.
  if (mIsReference < 0) mIsReference = SameTextW(mNode->GetValue(), u"AnEffect") ? 1 : 0;
  return mIsReference == 1;
}

std::u16string TEffectProp::RefName() { return ReadString(mNode.Get(), u"ref", u""); }

TEffectProp* TEffectProp::Referenced() {
  if (!IsReference() || mManager == nullptr) return nullptr;
  // The lookup is repeated on each call instead of being stored, so a changed "ref" or a deleted
  // entry shows at once.
  TEffectProp* definition = mManager->FindEffect(RefName());
  // A library entry of class AnEffect would make a reference of a reference: no definition.
  if (definition == nullptr || definition == this || definition->IsReference()) return nullptr;
  return definition;
}

// A reference goes by the name of its definition, which lets the same name find the entry in any
// manager.
std::u16string TEffectProp::GetName() { return Folded(IsReference() ? RefName() : mNode->GetName()); }

std::u16string TEffectProp::GetEffectClass() {
  if (!IsReference()) return mNode->GetValue();
  if (TEffectProp* definition = Referenced()) return definition->Node()->GetValue();
  // Without a definition the referenced name itself serves as the class. That keeps "default",
  // "defowntime" and "quick" recognisable when the manager offers no pseudo effects.
  return GetName();
}

bool TEffectProp::IsLocal() { return ReadBool(mNode->FindKey(u"islocal"), false); }

TIniItem* TEffectProp::FindValueItem(const std::u16string& key, bool create) {
  TIniList* owner = mNode.Get();
  // A library entry has no time of its own: the key lies in the surrounding library node and is
  // shared by the entries there. A pseudo effect has no parent, so its time gives null. ReadOnly
  // is not looked at here, so a caller passing create has to check it first, as StampRevision
  // does.
  if (!IsReference() && SameTextW(key, u"time")) owner = mNode->Parent();
  if (owner == nullptr) return nullptr;
  return create ? owner->FindOrAddKey(key) : owner->FindKey(key);
}

std::u16string TEffectProp::ReadValue(const std::u16string& key) {
  if (!IsReference()) {
    if (!SameTextW(key, u"time")) return ReadString(mNode.Get(), key, u"");
    if (mNode->Parent() == nullptr && SameTextW(mNode->GetName(), u"defowntime") && mManager != nullptr)
      return mManager->GetDefaultTimeText();
    return ReadString(mNode->Parent(), key, u"");
  }
  // The caption comes from the definition even when the reference holds a copy of it.
  if (SameTextW(key, u"caption")) return slm::ReadValue(Referenced(), key);
  // A key that is present but empty still wins, and nothing further is searched.
  if (TIniItem* own = mNode->FindKey(key)) return own->GetValue();
  if (mManager == nullptr) return {};
  // GetEffect by index leaves out the pseudo effects, unlike FindEffect. A reference to a pseudo
  // "default" therefore falls through to the library node, where "time" is the default time.
  TEffectProp* definition = mManager->GetEffect(mManager->IndexOfEffect(RefName()));
  if (definition != nullptr && definition != this && !definition->IsReference()) return definition->ReadValue(key);
  return ReadString(mManager->GetEffectsNode(), key, u"");
}

bool TEffectProp::WriteValue(const std::u16string& key, const std::u16string& text) {
  if (!CanChange() || key.empty()) return false;
  if (IsReference()) {
    // Caption and group belong to the definition, so they are written there as well as into the
    // reference's own copy.
    if (SameTextW(key, u"caption") || SameTextW(key, u"group"))
      if (TEffectProp* definition = Referenced()) definition->WriteValue(key, text);
    mNode->WriteString(key, text);
    return true;
  }
  // Mirrors FindValueItem: the time of a library entry goes into the list around it, except for a
  // pseudo effect, which has no such list and takes it into its own node.
  TIniList* owner = SameTextW(key, u"time") && mNode->Parent() != nullptr ? mNode->Parent() : mNode.Get();
  owner->WriteString(key, text);
  mManager->Changed();
  return true;
}

std::vector<std::u16string> TEffectProp::GetKeyList() {
  // The list kept since construction is returned, and Assign is what renews it; writing the "key"
  // value by itself does not change it.
  if (!IsReference()) return mKeys;
  TEffectProp* definition = Referenced();
  return definition != nullptr ? definition->GetKeyList() : std::vector<std::u16string>{u"checked"};
}

// "sectionfield" lists the names of the keys that hold the option masks. An empty result, as for
// the value "checked", means a custom effect with just one variant.
std::vector<std::u16string> TEffectProp::GetVariantOptions() {
  if (IsReference()) {
    TEffectProp* definition = Referenced();
    return definition != nullptr ? definition->GetVariantOptions() : std::vector<std::u16string>();
  }
  if (!IsCustom(mNode->GetValue())) return {};
  TIniItem* field = mNode->FindKey(u"sectionfield");
  if (field == nullptr || field->GetValue() == u"checked") return {};
  return SplitFields(field->GetValue(), u',');
}

int32_t TEffectProp::GetVariantCount() {
  if (IsReference()) {
    TEffectProp* definition = Referenced();
    return definition != nullptr ? definition->GetVariantCount() : 0;
  }
  if (!IsCustom(mNode->GetValue())) return 0;
  // The count is the product of the mask lengths: masks "10" and "011" give 2 * 3 = 6, and no
  // options give 1. An empty mask makes it 0. Testing the limit after each factor keeps the 64-bit
  // product from growing without bound, and a count over the limit is reported as 0.
  int64_t count = 1;
  for (const std::u16string& option : GetVariantOptions()) {
    if (option.empty()) continue;
    TIniItem* mask = mNode->FindKey(option);
    if (mask == nullptr) continue;
    count *= static_cast<int64_t>(mask->GetValue().size());
    if (count > kMaxEffectVariants) return 0;
  }
  return static_cast<int32_t>(count);
}

TIniItem* TEffectProp::GetVariantItem(int32_t variant) {
  if (IsReference()) {
    TEffectProp* definition = Referenced();
    return definition != nullptr ? definition->GetVariantItem(variant) : nullptr;
  }
  const std::vector<std::u16string> options = GetVariantOptions();
  if (options.empty() || options.front().empty()) {
    // Without options there is just variant 0, stored under "slide_1". If that item is absent it
    // is created with the effect's name as its value, so asking for it can change the node.
    if (variant != 0) return nullptr;
    TIniItem* item = mNode->FindKey(u"slide_1");
    if (item == nullptr) {
      item = mNode->FindOrAddKey(u"slide_1");
      item->SetValue(GetName());
    }
    return item;
  }
  std::vector<std::u16string> masks;
  for (const std::u16string& option : options) {
    TIniItem* mask = mNode->FindKey(option);
    if (mask == nullptr) return nullptr;
    masks.push_back(mask->GetValue());
  }
  std::vector<size_t> positions;
  if (!VariantPositions(masks, variant, positions)) return nullptr;
  // Each option adds a group of digits with a single 1 at its position. Masks of 2 and 3 digits
  // with variant 4 have positions {1, 1} and give "slide_01_010". Only the lengths of the masks
  // count here, not which digits are set.
  std::u16string name = u"slide_";
  for (size_t k = 0; k < masks.size(); ++k) {
    std::u16string digits(masks[k].size(), u'0');
    digits[positions[k]] = u'1';
    if (k > 0) name += u'_';
    name += digits;
  }
  return mNode->FindKey(name);
}

TIniSection* TEffectProp::DocumentSection(const std::u16string& name, bool create) {
  if (mManager == nullptr) return nullptr;
  TIniFile* document = mManager->GetIniFile();
  // A request to create becomes a plain search when changes are not allowed, so callers passing
  // create must still expect null.
  return create && CanChange() ? document->FindOrAddSection(name) : document->FindSection(name);
}

TIniSection* TEffectProp::GetVariantSection(int32_t variant, bool create) {
  if (IsReference()) {
    TEffectProp* definition = Referenced();
    return definition != nullptr ? definition->GetVariantSection(variant, create) : nullptr;
  }
  TIniItem* item = GetVariantItem(variant);
  return item != nullptr ? DocumentSection(u"effect_" + item->GetValue(), create) : nullptr;
}

TIniSection* TEffectProp::GetSection(const std::u16string& name, bool create) {
  if (IsReference()) {
    TEffectProp* definition = Referenced();
    return definition != nullptr ? definition->GetSection(name, create) : nullptr;
  }
  return DocumentSection(u"effect_" + name, create);
}

bool TEffectProp::IsVariantChecked(int32_t variant) {
  if (!IsCustom(GetEffectClass()) || variant < 0 || variant >= GetVariantCount()) return false;
  const std::vector<std::u16string> options = GetVariantOptions();
  // Without options there is nothing to choose from: a slide's reference counts as checked, while
  // a library entry goes by its check state.
  if (options.empty() || options.front().empty()) return IsReference() || GetCheckState() != 0;
  std::vector<std::u16string> masks;
  for (const std::u16string& option : options) {
    // An option without its mask has no variant item either (VariantPositions refuses the empty
    // mask): nothing of it can play.
    masks.push_back(ReadValue(option));
  }
  std::vector<size_t> positions;
  if (!VariantPositions(masks, variant, positions)) return false;
  // A variant is checked when every option has a 1 at its position. With masks "10" and "011",
  // variant 1 has positions {0, 1} and is checked; variant 4 has {1, 1} and fails on the 0 in the
  // first mask.
  for (size_t k = 0; k < masks.size(); ++k)
    if (masks[k][positions[k]] != u'1') return false;
  return true;
}

// The result is 0 for unchecked, 1 for partly and 2 for fully checked, and the weakest key
// decides. Masks "11" and "10" give 1, and adding "00" gives 0, because one option without a
// choice rules out each combination.
int32_t TEffectProp::GetCheckState() {
  const std::vector<std::u16string> keys = GetKeyList();
  if (keys.empty()) return ReadBool(FindValueItem(u"checked", false), false) ? 2 : 0;
  int32_t state = 2;
  for (const std::u16string& key : keys) {
    const int32_t s = ClassifyCheckMask(GetValue(key.empty() ? nullptr : FindValueItem(key, false)));
    if (s == 0) return 0;
    if (s == 1) state = 1;
  }
  return state;
}

void TEffectProp::SetCheckState(int32_t mode) {
  if (!CanChange()) return;
  // Mode 1 goes on even when the state is already 1, because that state may have several digits
  // set: "0110" still has to become "0100".
  if (mode != 1 && mode == GetCheckState()) return;
  const std::vector<std::u16string> keys = GetKeyList();
  if (keys.empty()) {
    mNode->WriteString(u"checked", mode == 0 ? u"0" : u"1");
  } else {
    for (const std::u16string& key : keys) {
      if (TIniItem* item = mNode->FindOrAddKey(key)) item->SetValue(MakeCheckMask(item->GetValue(), mode));
    }
  }
  if (!IsReference()) mManager->Changed();
}

int32_t TEffectProp::GetStdIdx() {
  if (!IsReference()) return ReadInteger(mNode->FindKey(u"stdidx"), -1);
  // A real library entry supplies the index; pseudo effects are skipped here and answered by name
  // below. An entry without "stdidx" gives -1.
  TEffectProp* definition = mManager != nullptr ? mManager->GetEffect(mManager->IndexOfEffect(RefName())) : nullptr;
  if (definition != nullptr && definition != this && !definition->IsReference()) return definition->GetStdIdx();
  const std::u16string name = GetName();
  if (name == u"default") return kStdDefault;
  if (name == u"defowntime") return kStdDefOwnTime;
  if (name == u"quick") return kStdQuick;
  return 2;
}

int32_t TEffectProp::GetTime() {
  if (!IsReference()) {
    TIniItem* time = FindValueItem(u"time", false);
    return time != nullptr ? time->ReadInteger(0) : mManager->GetDefaultTime();
  }
  const std::u16string name = GetName();
  if (name == u"default") return mManager->AnyEffectChecked() ? mManager->GetDefaultTime() : 0;
  if (name == u"quick") return 0;
  if (name == u"defowntime") {
    if (!mManager->AnyEffectChecked()) return 0;
    if (TIniItem* time = mNode->FindKey(u"time")) return time->ReadInteger(0);
    // The missing time is written into the slide's node, so from now on it stays at today's
    // default even if the default changes.
    mNode->WriteString(u"time", mManager->GetDefaultTimeText());
    return mManager->GetDefaultTime();
  }
  return ReadInteger(mNode->FindKey(u"time"), 0);
}

void TEffectProp::Assign(TEffectProp* source, bool withVariants) {
  if (source == nullptr || source == this || !CanChange()) return;
  // Determined before the copy, as the node's contents are about to be replaced.
  const bool bothReferences = IsReference() && source->IsReference();
  // Checked before anything is copied, so a refused assignment leaves the node as it was.
  if (bothReferences)
    SLM_ASSERT(mManager->FindEffect(source->RefName()) != nullptr, "The referenced effect is missing");
  mNode->Assign(source->Node());
  if (bothReferences) {
    mKeys = GetKeyList();
  } else if (!IsReference() && !source->IsReference()) {
    if (withVariants) {
      const int32_t count = source->GetVariantCount();
      // A combination without its item is skipped, not the end: the variants after it would be
      // lost from the copy.
      for (int32_t v = 0; v < count; ++v) {
        if (GetVariantItem(v) == nullptr) continue;
        TIniSection* from = source->GetVariantSection(v, false);
        if (from == nullptr) continue;
        // Works on the items just copied from the source, so both handles now use the same section
        // names. In two documents these are two sections; within one document they are the same
        // section, which is not copied onto itself.
        TIniSection* to = GetVariantSection(v, true);
        if (to != nullptr && to != from) to->Assign(from);
      }
    }
    // The copied node may bring another "key", so the list read by the constructor would be out of
    // date.
    mKeys = SplitFields(ReadString(mNode.Get(), u"key", u""), u',');
  }
  if (!IsReference()) mManager->Changed();
}

void TEffectProp::Save() {}

void TEffectProp::Rename(const std::u16string& name, const std::u16string& cls) {
  if (!CanChange()) return;
  // Remembered first, because SetValue below can change the class and with it the answer.
  const bool reference = IsReference();
  if (reference)
    if (TEffectProp* definition = Referenced()) definition->Rename(name, cls);
  mNode->SetName(name);
  mNode->SetValue(cls);
  mIsReference = -1;
  if (!reference) mManager->Changed();
}

void TEffectProp::CopyFrom(TEffectProp* source, bool withVariants) {
  if (source == nullptr || source == this || !CanChange()) return;
  // The stored spelling of the name: a GUID keeps its upper case.
  const std::u16string name = source->IsReference() ? source->RefName() : source->Node()->GetName();
  // Giving the target the definition's class first makes it count as a library entry while Assign
  // runs, even if it was a reference before.
  Rename(name, source->GetEffectClass());
  Assign(source, withVariants);
  // Assign has asked for the class and cached the answer, so it is read afresh on the next use.
  mIsReference = -1;
}

void TEffectProp::ClearNode() {
  if (CanChange()) mNode->Clear();
}

void TEffectProp::WriteBackgroundOptions(TIniList* section) {
  if (section == nullptr) return;
  if (IsReference()) {
    if (TEffectProp* definition = Referenced()) definition->WriteBackgroundOptions(section);
    return;
  }
  // A key copied from the effect keeps the spelling of its name there.
  auto copy = [&](const std::u16string& key, const std::u16string& def) {
    if (TIniItem* own = mNode->FindKey(key)) section->WriteString(own->GetName(), own->GetValue());
    else section->WriteString(key, def);
  };
  // A starting value that style 4 replaces below with the effect's own setting, or with "3" if it
  // has none.
  section->WriteString(u"CustomEffBg", u"0");
  // A style outside 1 to 4 writes no "bstyle" key, and just the common settings follow.
  const int32_t style = ReadInteger(mNode->FindKey(u"bstyle"), 0);
  switch (style) {
    case 1:
      section->WriteString(u"bstyle", u"1");
      copy(u"bcolor", u"0");
      break;
    case 2:
      section->WriteString(u"bstyle", u"2");
      // There is no fallback for this key: when the effect lacks it, none is written.
      if (TIniItem* own = mNode->FindKey(u"bfn")) section->WriteString(own->GetName(), own->GetValue());
      copy(u"bsize", u"100");
      break;
    case 3:
      section->WriteString(u"bstyle", u"3");
      copy(u"bcolor1", u"16711680");
      copy(u"bcolor2", u"0");
      copy(u"bcolorStyle", u"1");
      break;
    case 4:
      section->WriteString(u"bstyle", u"4");
      copy(u"CustomEffBg", u"3");
      break;
    default:
      break;
  }
  copy(u"TransparentBg", u"0");
  section->WriteString(u"CoverMode", u"1");
  section->WriteString(u"opt_scr_width", IntToStrW(mManager->GetWidth()));
  section->WriteString(u"opt_scr_height", IntToStrW(mManager->GetHeight()));
}

void TEffectProp::WriteUserPropValues(TIniSection* section) {
  TIniObject* root = FindOrCreateRootObject(section);
  std::vector<std::u16string> options;
  if (!IsReference()) options = GetVariantOptions();
  else if (TEffectProp* definition = Referenced()) options = definition->GetVariantOptions();
  // This count is merely an upper bound for the numbers; which ones exist is decided by the keys
  // themselves.
  const int32_t count = StrToIntDefW(ReadValue(u"userprops"), 0);
  // A reference reads what its own copy lacks from its definition: the numbers come from both.
  std::vector<int32_t> numbers = UserPropNumbers(mNode.Get(), count);
  if (TEffectProp* definition = Referenced()) {
    for (int32_t n : UserPropNumbers(definition->Node(), count)) numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  }
  for (int32_t n : numbers) {
    const std::u16string key = u"prop" + IntToStrW(n);
    const std::u16string definition = ReadValue(key);
    if (definition.empty()) continue;
    // A property definition such as "id:speed;min:1" names the key holding its value. For prop1
    // that writes both "prop1" with this text and "speed" with the value read through ReadValue.
    const std::u16string id = ReadPropField(definition, u"id");
    if (id.empty()) continue;
    // An option's value is already expressed by the choice of the variant section, so it is not
    // repeated as a property.
    if (std::any_of(options.begin(), options.end(), [&](const std::u16string& o) { return SameTextW(o, id); }))
      continue;
    root->WriteString(key, definition);
    root->WriteString(id, ReadValue(id));
  }
}

// Works on a separate copy, so the property values and background settings added for playing never
// reach the document's own section. The caller owns the returned section.
TIniSection* TEffectProp::BuildVariantSection(int32_t variant) {
  TIniSection* source = GetVariantSection(variant, true);
  if (source == nullptr) return nullptr;
  auto section = MakeRef<TIniSection>();
  section->SetName(source->GetName());
  section->Assign(source);
  WriteUserPropValues(section.Get());
  WriteBackgroundOptions(section.Get());
  return section.Detach();
}

TIniSection* GetEffectVariantSection(TEffectProp* effect, int32_t variant, bool create) {
  return effect != nullptr ? effect->GetVariantSection(variant, create) : nullptr;
}

TIniSection* GetEffectSection(TEffectProp* effect, const std::u16string& name, bool create) {
  return effect != nullptr ? effect->GetSection(name, create) : nullptr;
}

// These free functions accept a null effect, which saves the callers a check on every lookup
// result. Null reads as an empty text, as 0 for the time and check state, and as kStdQuick for the
// standard index.
std::u16string ReadValue(TEffectProp* effect, const std::u16string& key) {
  return effect != nullptr ? effect->ReadValue(key) : std::u16string();
}

int32_t GetTime(TEffectProp* effect) { return effect != nullptr ? effect->GetTime() : 0; }
int32_t GetCheckState(TEffectProp* effect) { return effect != nullptr ? effect->GetCheckState() : 0; }
int32_t GetStdIdx(TEffectProp* effect) { return effect != nullptr ? effect->GetStdIdx() : kStdQuick; }

int32_t ClassifyCheckMask(const std::u16string& mask) {
  // Anything but '1' counts as not set. An empty mask and "00" give 0, "010" gives 1 and "11"
  // gives 2.
  bool one = false, other = false;
  for (char16_t c : mask) (c == u'1' ? one : other) = true;
  return !one ? 0 : other ? 1 : 2;
}

// The length is kept, since a digit's position identifies a variant, and an empty mask grows to
// one digit. Mode 1 leaves a single digit set: "0110" becomes "0100" and "000" becomes "100".
// Modes other than 0, 1 and 2 return the mask unchanged.
std::u16string MakeCheckMask(const std::u16string& mask, int32_t mode) {
  std::u16string result = mask.empty() ? std::u16string(u"0") : mask;
  if (mode == 0 || mode == 2) {
    std::fill(result.begin(), result.end(), mode == 0 ? u'0' : u'1');
    return result;
  }
  if (mode == 1) {
    bool seen = false;
    for (char16_t& c : result) {
      if (c == u'1' && !seen) seen = true;
      else if (c == u'1') c = u'0';
    }
    if (!seen) result[0] = u'1';
  }
  return result;
}

// From "id:speed;min:1" the name "min" gives "1". The first matching field wins, and a field
// without a colon gives the same empty text as a missing one.
std::u16string ReadPropField(const std::u16string& fields, const std::u16string& name) {
  for (const std::u16string& field : SplitFields(fields, u';')) {
    const std::vector<std::u16string> parts = SplitFields(field, u':');
    if (!parts.empty() && SameTextW(parts[0], name)) return parts.size() > 1 ? parts[1] : std::u16string();
  }
  return {};
}

// --- moving definitions between documents ---------------------------------------------------

uint32_t THashListIgnoreCase::HashOf(const std::u16string& key) {
  // The hash is taken from normalized text because SameKey compares normalized text: keys that are
  // equal there have to hash alike, or a lookup would miss them.
  return ElfHashW(NormalizeTextForCompare(key, 1, -1));
}

bool THashListIgnoreCase::SameKey(const std::u16string& a, const std::u16string& b) {
  return SameTextNormalized(a, b);
}

void SaveCheckedVariants(TEffectProp* effect, TIniList* section) {
  if (effect == nullptr || section == nullptr) return;
  section->Clear();
  const int32_t count = effect->GetVariantCount();
  for (int32_t v = 0; v < count; ++v) {
    TIniItem* item = effect->GetVariantItem(v);
    // The item's value is stored, not the variant's number, so a choice can be found again after a
    // new revision has moved the variants around.
    if (item != nullptr && effect->IsVariantChecked(v)) WriteString(section, item->GetValue(), u"1");
  }
}

void RestoreCheckedVariants(TEffectProp* effect, TIniList* section) {
  if (effect == nullptr) return;
  const std::vector<std::u16string> keys = effect->GetKeyList();
  if (keys.empty()) return;
  const int32_t count = effect->GetVariantCount();
  // A mask of no digits would wipe the choices of an effect without variants: unchecking keeps them.
  if (keys.size() >= 2 || count == 0) {
    effect->Uncheck();
    return;
  }
  // One digit per variant: with three variants of which only the second was saved, the mask
  // becomes "010". A variant whose name was not saved stays at 0.
  std::u16string mask(static_cast<size_t>(count), u'0');
  for (int32_t v = 0; v < count; ++v) {
    TIniItem* item = effect->GetVariantItem(v);
    if (item != nullptr && ReadBool(FindKey(section, item->GetValue()), false)) mask[static_cast<size_t>(v)] = u'1';
  }
  effect->WriteValue(keys.front(), mask);
}

void TSLMEffectManager::ImportEffect(int32_t slide, TEffectProp* effect, bool withVariants) {
  if (effect == nullptr) return;
  // A reference whose definition is missing from its own manager is imported as "default".
  if (effect->IsReference() && effect->Referenced() == nullptr && effect->Manager() != nullptr)
    effect = effect->Manager()->FindEffect(u"default");
  if (effect == nullptr) return;
  TEffectProp* source = effect->IsReference() ? effect->Referenced() : effect;
  TEffectProp* definition = FindEffect(effect->GetName());
  if (source != nullptr &&
      (definition == nullptr || definition->ReadValue(u"revision") != effect->ReadValue(u"revision"))) {
    // The definition here is replaced on any difference in the revision text, not only by a newer
    // one. Its checked variants are saved first, because CopyFrom overwrites the masks they are
    // read from.
    auto checked = MakeRef<TIniSection>();
    if (definition != nullptr) SaveCheckedVariants(definition, checked.Get());
    else definition = NewCustomEffect();
    if (definition != nullptr) {
      definition->CopyFrom(source, withVariants);
      RestoreCheckedVariants(definition, checked.Get());
    }
  }
  TEffectProp* reference = GetSlideEffect(slide);
  if (reference == nullptr || ReadOnly) return;
  // What follows reads the effect: it may be this very reference.
  const std::u16string name = effect->GetName();
  const std::u16string time = effect->ReadValue(u"time");
  const std::u16string smoothLine = effect->ReadValue(u"smoothline");
  if (effect != reference) {
    // Emptied first, so that no key of the slide's former effect is left over.
    reference->ClearNode();
    reference->Assign(effect, withVariants);
  }
  reference->WriteValue(u"ref", name);
  reference->WriteValue(u"time", time);
  reference->WriteValue(u"smoothline", smoothLine);
  // A reference with nothing checked gets one digit set in each check mask, so the slide has a
  // variant to choose.
  if (reference->GetCheckState() == 0) reference->SetCheckState(1);
}

void RefreshSlideEffect(int32_t slide, TSLMEffectManager* manager, TEffectProp* libraryEffect) {
  if (manager == nullptr || libraryEffect == nullptr || manager->ReadOnly) return;
  TEffectProp* reference = manager->GetSlideEffect(slide);
  if (reference == nullptr || reference == libraryEffect || reference->GetName() != libraryEffect->GetName()) return;
  // An absent revision counts as 0 and an equal one is not newer, so neither leads to a refresh.
  if (RevisionOf(libraryEffect->FindValueItem(u"revision", false)) <=
      RevisionOf(reference->FindValueItem(u"revision", false)))
    return;
  auto checked = MakeRef<TIniSection>();
  SaveCheckedVariants(reference, checked.Get());
  // The slide's own time and smoothline are set aside because the node is about to be overwritten
  // with the library's.
  auto own = MakeRef<TIniSection>();
  for (const char16_t* key : {u"time", u"smoothline"})
    if (TIniItem* item = reference->Node()->FindKey(key)) own->WriteString(item->GetName(), item->GetValue());
  // GetName would return the folded spelling; for a library entry the name is taken from the node
  // as stored.
  const std::u16string name = libraryEffect->IsReference() ? libraryEffect->GetName() : libraryEffect->Node()->GetName();
  reference->Node()->Assign(libraryEffect->Node());
  // The library node's contents have replaced the reference's, so the link to the definition has
  // to be written again.
  reference->WriteValue(u"ref", name);
  RestoreCheckedVariants(reference, checked.Get());
  for (int32_t i = 0; i < own->Count(); ++i) {
    TIniItem* item = own->Items(i);
    if (item->IsKey() && !item->GetValue().empty()) reference->WriteValue(item->GetName(), item->GetValue());
  }
}

// Handles custom effects only, and compares the copy of the revision in the slide's own node with
// the library entry's. Pseudo effects are left out by looking up through the index.
void RefreshOutdatedSlideEffects(TSLMEffectManager* manager) {
  if (manager == nullptr) return;
  const int32_t count = manager->GetSlideCount();
  for (int32_t slide = 0; slide < count; ++slide) {
    TEffectProp* reference = manager->GetSlideEffect(slide);
    if (reference == nullptr || !IsCustom(reference->GetEffectClass())) continue;
    TEffectProp* definition = manager->GetEffect(manager->IndexOfEffect(reference->GetName()));
    if (definition == nullptr || definition->IsReference()) continue;
    if (RevisionOf(definition->FindValueItem(u"revision", false)) >
        RevisionOf(reference->FindValueItem(u"revision", false)))
      RefreshSlideEffect(slide, manager, definition);
  }
}

int32_t MergeEffectRevisions(TSLMEffectManager* a, TSLMEffectManager* b) {
  int32_t flags = 0;
  if (a == nullptr || b == nullptr || a == b) return flags;
  // Pseudo effects are not counted, so each index below this belongs to a real library entry.
  const int32_t count = a->CountEffects(false);
  for (int32_t i = 0; i < count; ++i) {
    TEffectProp* ea = a->GetEffect(i);
    TEffectProp* eb = b->GetEffect(b->IndexOfEffect(ea->GetName()));
    if (eb == nullptr) continue;
    const double ra = RevisionOf(ea->FindValueItem(u"revision", false));
    const double rb = RevisionOf(eb->FindValueItem(u"revision", false));
    // The newer side wins in either direction, but the choice is treated differently: an effect
    // arriving in b is unchecked, while one arriving in a gets back the check state it had there.
    if (ra > rb && !b->ReadOnly) {
      eb->Assign(ea, true);
      eb->Uncheck();
      flags |= kMergedIntoB;
    } else if (rb > ra && !a->ReadOnly) {
      const int32_t state = ea->GetCheckState();
      ea->Assign(eb, true);
      ea->SetCheckState(state);
      flags |= kMergedIntoA;
    }
    const int32_t variants = ea->GetVariantCount();
    for (int32_t v = 0; v < variants; ++v) {
      TIniSection* sa = ea->GetVariantSection(v, true);
      TIniSection* sb = eb->GetVariantSection(v, true);
      if (sa == nullptr || sb == nullptr || sa == sb) continue;
      // A section with at most one item is treated as not filled in and takes the content of its
      // counterpart, whatever the revisions say.
      if (sa->Count() <= 1 && sb->Count() > 1 && !a->ReadOnly) sa->Assign(sb);
      else if (sb->Count() <= 1 && sa->Count() > 1 && !b->ReadOnly) sb->Assign(sa);
    }
  }
  return flags;
}

int32_t UpdateEffectsFromLibrary(TSLMEffectManager* project, TSLMEffectManager* library) {
  int32_t replaced = 0;
  if (project == nullptr || library == nullptr || project == library || project->ReadOnly) return replaced;
  const int32_t count = project->CountEffects(false);
  for (int32_t i = 0; i < count; ++i) {
    TEffectProp* effect = project->GetEffect(i);
    if (effect == nullptr || effect->GetEffectClass() == u"custom") continue;
    TEffectProp* newer = library->GetEffect(library->IndexOfEffect(effect->GetName()));
    if (newer == nullptr || newer->GetEffectClass() == u"custom") continue;
    if (RevisionOf(newer->FindValueItem(u"revision", false)) <= RevisionOf(effect->FindValueItem(u"revision", false)))
      continue;
    // The user's choice of variants is kept by mask: a check key of the same length still means
    // the same variants; where the library changed the layout its own mask stands.
    std::vector<std::pair<std::u16string, std::u16string>> masks;
    for (const std::u16string& key : effect->GetKeyList())
      if (TIniItem* item = key.empty() ? nullptr : effect->FindValueItem(key, false)) masks.emplace_back(key, item->GetValue());
    // Read before Assign replaces it. An effect with an empty key list keeps its choice in this
    // key, which the masks above do not cover.
    TIniItem* checkedItem = effect->FindValueItem(u"checked", false);
    const std::u16string checked = checkedItem != nullptr ? checkedItem->GetValue() : std::u16string();
    effect->Assign(newer, true);
    for (const auto& [key, mask] : masks) {
      TIniItem* item = effect->FindValueItem(key, false);
      if (item != nullptr && item->GetValue().size() == mask.size()) item->SetValue(mask);
    }
    if (effect->GetKeyList().empty() && !checked.empty()) effect->WriteValue(u"checked", checked);
    ++replaced;
  }
  return replaced;
}

void CopyAllEffects(TSLMEffectManager* from, TSLMEffectManager* to, bool withVariants) {
  if (from == nullptr || to == nullptr || from == to || to->ReadOnly) return;
  const int32_t count = from->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    TEffectProp* effect = from->GetEffect(i);
    if (effect == nullptr) continue;
    TEffectProp* target = to->FindEffect(effect->GetName());
    // The new entry's GUID name is temporary: CopyFrom renames it to the source's name, by which
    // the next copy will find it again.
    if (target == nullptr) target = to->NewCustomEffect();
    if (target != nullptr) target->CopyFrom(effect, withVariants);
  }
}

TEffectProp* CloneEffect(TEffectProp* effect, const std::u16string& caption) {
  if (effect != nullptr && effect->IsReference()) effect = effect->Referenced();
  if (effect == nullptr || effect->Manager() == nullptr) return nullptr;
  TEffectProp* clone = effect->Manager()->NewCustomEffect();
  if (clone == nullptr) return nullptr;
  // The variant sections are not copied by this call, because the copied items still name the
  // source's sections.
  clone->Assign(effect, false);
  const int32_t count = clone->GetVariantCount();
  for (int32_t v = 0; v < count; ++v) {
    TIniItem* item = clone->GetVariantItem(v);
    if (item == nullptr) continue;
    const std::u16string guid = GUIDToStrW(NewGUID());
    // From here on the clone's variant has a section of its own, so editing the clone leaves the
    // original alone.
    item->SetValue(guid);
    TIniSection* section = effect->Manager()->GetIniFile()->FindOrAddSection(u"effect_" + guid);
    if (TIniSection* source = effect->GetVariantSection(v, false)) section->Assign(source);
    else FillDefaultCustomVariant(section);
  }
  clone->WriteValue(u"caption", caption);
  return clone;
}

TIniItem* StampRevision(TEffectProp* effect) {
  if (effect == nullptr) return nullptr;
  if (effect->Manager() == nullptr || effect->Manager()->ReadOnly) return effect->FindValueItem(u"revision", false);
  TIniItem* item = effect->FindValueItem(u"revision", true);
  // The stamp is a date as a number, so a later one compares greater, which the revision checks
  // depend on. Using UTC keeps stamps from different time zones comparable.
  item->WriteFloat(SystemTimeToDateTime(GetUTCSystemTime()));
  return item;
}

bool ApplyEffectSettings(TEffectProp* source, TEffectProp* target) {
  if (source == nullptr || target == nullptr || source->Manager() == nullptr) return false;
  TEffectProp* definition = source->Manager()->FindEffect(source->GetName());
  if (definition == nullptr) return false;
  if (!IsCustom(source->GetEffectClass())) {
    // The target keeps its own caption and group (or their absence).
    struct TKept {
      const char16_t* Key;
      bool Present;
      std::u16string Value;
    };
    std::vector<TKept> kept;
    for (const char16_t* key : {u"group", u"caption"}) {
      TIniItem* item = target->Node()->FindKey(key);
      // Presence is recorded apart from the value, so that a key the target did not have is
      // removed again and not left behind empty.
      kept.push_back({key, item != nullptr, GetValue(item)});
    }
    target->CopyFrom(source, false);
    if (target->Manager() == nullptr || target->Manager()->ReadOnly) return true;
    for (const TKept& k : kept) {
      if (k.Present) target->Node()->WriteString(k.Key, k.Value);
      else DeleteItem(target->Node()->FindKey(k.Key));
    }
    return true;
  }
  // Writes the time the target currently shows into the target itself, so a value it merely
  // inherited becomes its own.
  target->WriteValue(u"time", target->ReadValue(u"time"));
  for (const std::u16string& option : definition->GetVariantOptions())
    if (!option.empty()) target->WriteValue(option, source->ReadValue(option));
  // Besides the option masks, the values of the user properties are carried over, with the
  // definition telling which keys those are. The rest of a custom target stays as it was.
  const int32_t count = StrToIntDefW(definition->ReadValue(u"userprops"), 0);
  for (int32_t n : UserPropNumbers(definition->Node(), count)) {
    TIniItem* prop = definition->Node()->FindKey(u"prop" + IntToStrW(n));
    const std::u16string id = ReadPropField(GetValue(prop), u"id");
    if (!id.empty()) target->WriteValue(id, source->ReadValue(id));
  }
  return true;
}

int32_t RemoveKeysExcept(TEffectProp* effect, const std::vector<std::u16string>& names) {
  if (effect == nullptr || effect->Manager() == nullptr || effect->Manager()->ReadOnly) return 0;
  auto keep = MakeRef<THashListIgnoreCase>(251);
  for (const std::u16string& name : names) keep->GetOrAdd(name);
  TIniObject* node = effect->Node();
  int32_t deleted = 0;
  // Runs backwards because a deletion shifts the items after it. Nodes that are not keys go as
  // well, unless their name is in the list.
  for (int32_t i = node->Count() - 1; i >= 0; --i) {
    TIniItem* item = node->Items(i);
    if (keep->Exists(item->GetName())) continue;
    DeleteItem(item);
    ++deleted;
  }
  return deleted;
}

void RemoveOrphanEffectSections(TSLMEffectManager* manager) {
  if (manager == nullptr || manager->ReadOnly) return;
  TIniObject* effects = manager->GetEffectsNode();
  // Sections named by a variant item are in use too: a cloned effect names its variants by new
  // GUIDs, not by its own name.
  auto used = MakeRef<THashListIgnoreCase>(251);
  for (TIniObject* child = effects->FirstObject(); child != nullptr; child = effects->NextObject(child)) {
    // Names are compared without regard to case. The effect's own name protects its section
    // "effect_" plus name, and an item such as slide_1 = ABC protects "effect_ABC".
    used->GetOrAdd(child->GetName());
    for (int32_t i = 0; i < child->Count(); ++i) {
      TIniItem* item = child->Items(i);
      const std::u16string name = item->GetName();
      if (item->IsKey() && name.size() > 6 && SameTextW(name.substr(0, 6), u"slide_")) used->GetOrAdd(item->GetValue());
    }
  }
  TIniFile* document = manager->GetIniFile();
  TSectionList* sections = document->Sections();
  // Backwards again, so that deleting a section does not move those still to be checked.
  for (int32_t i = GetCount(sections) - 1; i >= 0; --i) {
    TIniSection* section = sections->GetSection(i);
    const std::u16string name = section->GetName();
    // Other sections of the document are passed over; just those beginning with "effect_" can be
    // orphans.
    if (name.size() < 7 || !SameTextW(name.substr(0, 7), u"effect_")) continue;
    if (!used->Exists(name.substr(7))) DeleteItem(section);
  }
}

// Gives an empty variant two images, one for each effect buffer, so that a new or cloned custom
// variant has something to show.
void FillDefaultCustomVariant(TIniList* section) {
  if (section == nullptr) return;
  section->WriteString(u"CoverMode", u"1");
  TIniObject* root = FindOrCreateRootObject(section);
  AddEffectBufferImage(root, 2);
  AddEffectBufferImage(root, 1);
  section->WriteString(u"ScaleMode", u"1");
}

void AddEffectBufferImage(TIniList* root, int32_t buffer) {
  if (root == nullptr) return;
  std::u16string name;
  GetLocalText(u"Objects", u"M_Obj_EffectBufferName", u"Effect buffer ", name);
  TIniObject* image = TIniObject::Create(root, name + IntToStrW(buffer), u"Image");
  image->WriteString(u"ReplaceWithEffectBuffer", IntToStrW(buffer));
  image->WriteString(u"Antialiased", u"0");
  image->WriteString(u"FitMode", u"PlaceInto");
  // A fresh GUID per image keeps the two buffer images of a variant distinct.
  image->WriteString(u"GUID", GUIDToStrW(NewGUID()));
  TIniObject::Create(image, u"KeyPoint1", u"KeyPoint");
  // The second key point is tied to the end of the slide. Only buffer 1 gets a position there, so
  // of the two images it alone has a differing end point.
  TIniObject* last = TIniObject::Create(image, u"KeyPoint2", u"KeyPoint");
  last->WriteString(u"Origin", u"SlideEnd");
  if (buffer == 1) last->WriteString(u"Position", u"0,200");
}

}  // namespace slm
