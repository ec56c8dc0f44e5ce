// The transition-effect library of a document: TSLMEffectManager is the access layer over one
// document (a project, the shipped library, the user's library, a style), TEffectProp the handle
// of one effect definition or of one slide's reference to an effect.
//
// Layout: section "Main" holds the effects node TheEffect:AnEffect ("time" = the default
// transition time); each child object of it is one definition (name = the effect's identifier,
// class = its family word or "custom"). Section "Slide" + (index + 1) holds the slide's reference
// TheEffect:AnEffect with "ref" naming the effect and a copy of the definition's keys. A custom
// effect's variants are the sections "effect_" + the value of their variant item "slide_...".
// The names "default", "defowntime" and "quick" need no definition (pseudo-effects).
//
// Handles are made on first use and cached (library handles by node index, slide handles by slide
// index); an owner that changes the document behind the manager calls ClearCache.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kvHashLists.h"

namespace slm {

class TEffectProp;
class TSLMEffectManager;
class TIniFile;
class TIniItem;
class TIniList;
class TIniObject;
class TIniSection;

// "%effects%/effectstore.ini" and "%effects%/effectuser.ini" with the path macro expanded.
std::u16string GetEffectStorePath();
std::u16string GetUserEffectsPath();

// Managers of libraries whose custom effects keep their variants in files of their own (the
// user's library, the shipped one): the editor fills both creators at start-up, the first for the
// user's library, the second for a library whose folder is given. Each hands over a new reference.
using TUserEffectManagerCreator = TSLMEffectManager* (*)(TIniFile* document);
using TUserEffectManagerInCreator = TSLMEffectManager* (*)(TIniFile* document, const std::u16string& folder);
extern TUserEffectManagerCreator CreateUserEffectManager;
extern TUserEffectManagerInCreator CreateUserEffectManagerIn;
// Such a manager through the creators (the second one when a folder is given), a plain manager
// when the creator is empty.
TRef<TSLMEffectManager> MakeUserEffectManager(TIniFile* document, const std::u16string& folder = {});

// Standard kind numbers ("stdidx").
constexpr int32_t kStdDefault = 0;
constexpr int32_t kStdDefOwnTime = 1;
constexpr int32_t kStdQuick = 3;

// Variants of one custom effect are every combination of one choice per option; a definition that
// asks for more than this many gets none (no chooser could list them, and every walk over them
// would run for ever).
constexpr int32_t kMaxEffectVariants = 4096;

class TSLMEffectManager : public TRefObject {
 public:
  // The document is not held. A width or height of 0 or less is read from "Main" "opt_scr_width"
  // (1920) or "opt_scr_height" (1080), adding "Main" when missing. A null document is an assertion.
  TSLMEffectManager(TIniFile* document, int32_t width, int32_t height);

  // Frees the pseudo-effects and both caches.
  void Dispose() override;
  // "Times" "opt_slidescount" (0 when absent).
  virtual int32_t GetSlideCount();
  virtual int32_t GetWidth();
  virtual int32_t GetHeight();
  virtual TIniFile* GetIniFile();
  // The slide's reference node, made (ref "default") when missing; a new handle, or null when the
  // slide's section is missing.
  virtual TEffectProp* CreateSlideEffect(int32_t slide);
  // A new handle over a node (one reference for the caller).
  virtual TEffectProp* CreateEffectProp(TIniObject* node);
  // After a definition was edited; empty here.
  virtual void Changed();
  // Releases the handles of both caches.
  virtual void ClearCache();
  // False when read-only or when the handle's name is not a definition; else the definition is
  // removed from the document and its cached handle dropped (later handles move down one index).
  virtual bool DeleteEffect(TEffectProp* effect);
  // ResourceFolder + "/" + GetResourceName(name), or the name part alone without a folder.
  virtual std::u16string GetResourcePath(const std::u16string& name);
  virtual std::u16string GetResourceName(const std::u16string& name);

  // The effects node, made ("time" 2000, and "Main") when missing.
  TIniObject* GetEffectsNode();
  int32_t CountEffects(bool withPseudo);
  int32_t GetCount() { return CountEffects(PseudoEffects); }
  // Indexes past the definitions address the missing pseudo-effects; null outside. Borrowed.
  TEffectProp* GetEffect(int32_t index);
  // Index of the first definition of that name (ignoring case), -1 when absent.
  int32_t IndexOfEffect(const std::u16string& name);
  int32_t IndexOfEffectProp(TEffectProp* effect);
  // The definition, else (pseudo-effects on) the pseudo-effect of that name; null otherwise.
  TEffectProp* FindEffect(const std::u16string& name);
  // The detached definition of "default", "defowntime" or "quick" (any case), made once; null for
  // any other name. Borrowed.
  TEffectProp* GetPseudoEffect(const std::u16string& name);
  // A new definition "custom" named by a new GUID; null when read-only. Borrowed (cached).
  TEffectProp* NewCustomEffect();

  std::u16string GetDefaultTimeText();
  void SetDefaultTimeText(const std::u16string& text);
  int32_t GetDefaultTime();
  bool AnyEffectChecked();

  // Null outside 0 .. GetSlideCount() - 1. Borrowed (cached).
  TEffectProp* GetSlideEffect(int32_t slide);
  // A negative index gives the default time; a slide without handle 0.
  int32_t GetSlideEffectTime(int32_t slide);
  void SetSlideEffectTime(int32_t slide, int32_t ms);

  // Assigns an effect (of any manager) to a slide: the definition is copied into this library
  // when missing or of another revision, and the slide's reference gets the effect's keys.
  void ImportEffect(int32_t slide, TEffectProp* effect, bool withVariants);

  bool ReadOnly = false;
  bool PseudoEffects = true;
  std::u16string ResourceFolder;

 protected:
  ~TSLMEffectManager() override = default;

 private:
  TIniFile* mDocument;
  int32_t mWidth;
  int32_t mHeight;
  std::vector<TRef<TEffectProp>> mEffects;
  std::unordered_map<int32_t, TRef<TEffectProp>> mSlides;
  TRef<TEffectProp> mPseudo[3];

  // The k-th missing pseudo name, empty when there is none.
  std::u16string MissingPseudoName(int32_t k);
};

class TEffectProp : public TRefObject {
 public:
  // Holds a reference on the node; the manager is not held.
  TEffectProp(TIniObject* node, TSLMEffectManager* manager);

  void Dispose() override;
  // On a reference the referenced definition's. Null without a variant item; else the section
  // "effect_" + the item's value, added when create is set (never on a read-only manager).
  virtual TIniSection* GetVariantSection(int32_t variant, bool create);
  // Section "effect_" + name (a reference: the referenced definition's, null when missing).
  virtual TIniSection* GetSection(const std::u16string& name, bool create);
  virtual int32_t GetTime();
  // The node's items become copies of the source's (name and class stay); with variants the
  // source's variant sections are copied too. Two references need the referenced definition.
  virtual void Assign(TEffectProp* source, bool withVariants);
  // Writes the effect's own file; nothing here.
  virtual void Save();
  // Adds the background keys of a custom effect to a section.
  virtual void WriteBackgroundOptions(TIniList* section);
  virtual void Rename(const std::u16string& name, const std::u16string& cls);

  TIniObject* Node() const { return mNode.Get(); }
  TSLMEffectManager* Manager() const { return mManager; }

  // "ref" of a reference, else the node name; case-folded.
  std::u16string GetName();
  // Class of the definition (of the referenced one, or the referenced name when it is missing).
  std::u16string GetEffectClass();
  bool IsReference();
  bool IsLocal();
  // The referenced definition of a reference (pseudo-effects included), null when missing.
  TEffectProp* Referenced();
  // Where a key lives: a reference's own node; a definition's node, except "time", which lives in
  // its parent (a library's shared default time). With create a missing key is added.
  TIniItem* FindValueItem(const std::u16string& key, bool create);
  // The value with inheritance: a reference falls back to its definition, then the effects node.
  std::u16string ReadValue(const std::u16string& key);
  // False when read-only; caption and group of a reference also go to its definition.
  bool WriteValue(const std::u16string& key, const std::u16string& text);

  std::vector<std::u16string> GetKeyList();
  std::vector<std::u16string> GetVariantOptions();
  int32_t GetVariantCount();
  // The variant's item "slide_..." (see the layout); null when it has none.
  TIniItem* GetVariantItem(int32_t variant);
  bool IsVariantChecked(int32_t variant);
  // 0 nothing, 1 some, 2 every choice enabled.
  int32_t GetCheckState();
  bool IsChecked() { return GetCheckState() != 0; }
  void SetCheckState(int32_t mode);
  void Uncheck() { SetCheckState(0); }
  int32_t GetStdIdx();
  // The variant's section copied (with its name) into a new detached section with the user
  // properties and background keys added; one reference for the caller, null without the variant.
  TIniSection* BuildVariantSection(int32_t variant);
  // Rename to the source's name and class, then Assign.
  void CopyFrom(TEffectProp* source, bool withVariants);
  // Removes every item of the node.
  void ClearNode();

 protected:
  ~TEffectProp() override = default;

 private:
  TRef<TIniObject> mNode;
  TSLMEffectManager* mManager;
  std::vector<std::u16string> mKeys;
  int8_t mIsReference = -1;  // unknown

  // The referenced name as stored (not folded).
  std::u16string RefName();
  TIniSection* DocumentSection(const std::u16string& name, bool create);
  void WriteUserPropValues(TIniSection* section);
  bool CanChange() const;
};

// Plain-function forms for callers that hold only a handle (null gives null).
TIniSection* GetEffectVariantSection(TEffectProp* effect, int32_t variant, bool create);
TIniSection* GetEffectSection(TEffectProp* effect, const std::u16string& name, bool create);
// Null-safe forms: a null handle reads "", time 0, check state 0, standard kind 3.
std::u16string ReadValue(TEffectProp* effect, const std::u16string& key);
int32_t GetTime(TEffectProp* effect);
int32_t GetCheckState(TEffectProp* effect);
int32_t GetStdIdx(TEffectProp* effect);

// 0 when no digit is "1" (an empty mask too), 2 when every digit is, else 1.
int32_t ClassifyCheckMask(const std::u16string& mask);
// Mode 0: every digit "0"; 1: only the first "1" kept ("1" first when there was none); 2: every
// digit "1". An empty mask counts as "0".
std::u16string MakeCheckMask(const std::u16string& mask, int32_t mode);
// The value of the first "name:value" field (fields separated by ";", name ignoring case).
std::u16string ReadPropField(const std::u16string& fields, const std::u16string& name);

// --- moving definitions between documents ---------------------------------------------------

// A string-keyed hash list whose keys compare by the normalised case-insensitive form.
class THashListIgnoreCase : public THashList {
 public:
  using THashList::THashList;
  uint32_t HashOf(const std::u16string& key) override;
  bool SameKey(const std::u16string& a, const std::u16string& b) override;

 protected:
  ~THashListIgnoreCase() override = default;
};

// The section gets key (variant name) = "1" for each checked variant; Restore writes them back
// as the mask of the effect's only check key (an effect with several keys, or without variants,
// is unchecked; one without check keys is left alone).
void SaveCheckedVariants(TEffectProp* effect, TIniList* section);
void RestoreCheckedVariants(TEffectProp* effect, TIniList* section);
// When the library's definition is newer than the slide's copy: the copy is replaced, keeping the
// slide's checked variants and its own time and smooth line.
void RefreshSlideEffect(int32_t slide, TSLMEffectManager* manager, TEffectProp* libraryEffect);
void RefreshOutdatedSlideEffects(TSLMEffectManager* manager);
// Flags of MergeEffectRevisions.
constexpr int32_t kMergedIntoA = 1;
constexpr int32_t kMergedIntoB = 2;
// The newer of two same-named definitions replaces the older; empty variant sections are filled
// from the other side.
int32_t MergeEffectRevisions(TSLMEffectManager* a, TSLMEffectManager* b);
// Each definition of the project that is not "custom" and whose library definition of the same
// name has a higher "revision" number takes the library's definition with its variants; its
// checked variants stay. Custom effects are left to MergeEffectRevisions. Returns how many were
// replaced (0 for a read-only project).
int32_t UpdateEffectsFromLibrary(TSLMEffectManager* project, TSLMEffectManager* library);
void CopyAllEffects(TSLMEffectManager* from, TSLMEffectManager* to, bool withVariants);
// A new custom effect with the definition and fresh copies of every variant section. Borrowed;
// null when read-only or for a reference whose definition is missing.
TEffectProp* CloneEffect(TEffectProp* effect, const std::u16string& caption);
// "revision" becomes now (UTC) as a date-time number; the item, or null when read-only.
TIniItem* StampRevision(TEffectProp* effect);
// The settings edited in the transition chooser; false when the source's definition is missing.
bool ApplyEffectSettings(TEffectProp* source, TEffectProp* target);
// Deletes every item of the node whose name is not one of the names; returns how many.
int32_t RemoveKeysExcept(TEffectProp* effect, const std::vector<std::u16string>& names);
// Deletes the "effect_" sections no definition uses.
void RemoveOrphanEffectSections(TSLMEffectManager* manager);
// The variant of a new custom effect: the two effect buffers as pictures.
void FillDefaultCustomVariant(TIniList* section);
void AddEffectBufferImage(TIniList* root, int32_t buffer);

}  // namespace slm
