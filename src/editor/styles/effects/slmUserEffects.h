// The user's transitions (and the shipped ones): a library whose custom transitions keep the
// content of their variants in a source file of their own, "<folder>/<name>/<name>.effsrc", beside
// the media files it uses, instead of in the library document. TSLMUserEffectManager is the
// manager of such a library, TUserEffectProp the transition it hands out; both behave as the
// plain ones otherwise. The source file is a one-slide project document: "Main" of a new project
// and one section "effect_" + variant value per variant. It is read on the first request for a
// section and written by Save. Also the one-slide project a transition's content is edited in,
// and the start-up unit that fills the effect library's creators of user managers. Main thread
// only.
#pragma once
#include <cstdint>
#include <string>

#include "render/effects/SlmEffManager.h"

namespace slm {

class TIniFile;
class TIniList;
class TIniObject;
class TIniSection;
class TSlmProject;

class TSLMUserEffectManager : public TSLMEffectManager {
 public:
  // The show size comes from the document. The base folder, when given, gets a trailing "/".
  TSLMUserEffectManager(TIniFile* document, const std::u16string& baseFolder);

  TEffectProp* CreateEffectProp(TIniObject* node) override;
  // The inherited deletion; when it removed the definition, also the transition's folder with
  // everything in it. Only a folder directly inside the base folder goes, and a link is removed
  // itself, never followed.
  bool DeleteEffect(TEffectProp* effect) override;
  // The base folder, followed by name + "/" for a name; empty for a name that is no plain folder
  // name (separators, "." or ".."): such a transition has no folder.
  std::u16string GetResourcePath(const std::u16string& name) override;
  std::u16string GetResourceName(const std::u16string& name) override;

  // BaseFolder when it is set and exists, else the folder of "effectuser.ini", with a trailing
  // "/"; empty when neither is an absolute folder.
  std::u16string GetBaseFolder();

  std::u16string BaseFolder;

 protected:
  ~TSLMUserEffectManager() override = default;
};

class TUserEffectProp : public TEffectProp {
 public:
  TUserEffectProp(TIniObject* node, TSLMUserEffectManager* manager);
  // Frees the source document, then the handle.
  void Dispose() override;
  // A reference asks its definition; else the section of the variant item's value, nil without
  // the variant.
  TIniSection* GetVariantSection(int32_t variant, bool create) override;
  // A reference answers from the library document. Else the section "effect_" + name of the
  // source document, loaded on the first request; without a source file a new one is made (its
  // folder created) holding the variants the library document itself still keeps.
  TIniSection* GetSection(const std::u16string& name, bool create) override;
  // A definition's own "time" (empty or invalid: 0); else the inherited time.
  int32_t GetTime() override;
  // Writes the source document (when loaded) with copies of the media files it uses beside it,
  // then takes its "minorversion"; a reference saves its definition. Nothing on a read-only
  // library, and nothing over a source file that could not be read (it stays for the user).
  void Save() override;
  // The inherited rename; the next section request reads the file of the new name.
  void Rename(const std::u16string& name, const std::u16string& cls) override;

  // The resource folder + lower-case name + ".effsrc", computed once; empty without a folder.
  const std::u16string& SourcePath();
  // Nil until a section was asked for.
  TIniFile* SourceDocument() const { return mSourceDocument.Get(); }
  // The source file exists but could not be read; the document in memory is a new one.
  bool SourceUnreadable() const { return mSourceUnreadable; }

 protected:
  ~TUserEffectProp() override = default;

 private:
  TIniFile* LoadSourceDocument();
  bool ReadOnlyLibrary() const;

  TSLMUserEffectManager* mUserManager;
  std::u16string mSourcePath;
  bool mSourcePathKnown = false;
  TRef<TIniFile> mSourceDocument;
  bool mSourceUnreadable = false;
};

// A new project (the caller's reference) of one slide lasting duration ms: the defaults of a new
// project, the slide's section a copy of the given one (its keyframe times first scaled by
// duration / "CustomEffTime" when that key is above 0: the given section itself changes) or the
// default variant content, and a new undo store whose first state holds it all.
TSlmProject* NewEffectSourceProject(TIniList* section, int32_t durationMs);

// Every "KeyPoint" object below the list (other objects are walked): one from "SlideBegin" gets
// Time := round(Time x factor); one from "PrevEffectEnd" becomes a "SlideBegin" one at
// round((offset + Time) x factor). A missing or invalid Time counts 0.
void ScaleKeyPointTimes(TIniList* list, int32_t offsetMs, double factor);

// Fills CreateUserEffectManager and CreateUserEffectManagerIn (and empties them at the end).
void StartUserEffectsUnit();

}  // namespace slm
