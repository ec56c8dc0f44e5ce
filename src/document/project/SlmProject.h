// The project: an option store over one extended-INI document (the whole ".slm" text) with the
// ordered slides, the transitions and the undo store. Option paths with an empty section mean
// "Main"; section "virt" holds computed options that are never stored. Project events report the
// active project, modifications, the current slide, the selection and the time position.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/options/kvOptionsStore.h"

namespace slm {

class TAbstractSlmUndo;
class TEvents;
class TIniList;
class TIniObject;
class TIniSection;
class TSLMPrjEffectManager;
class TSLMResourceManager;
class TSlides;

// Project event kinds (the event identifier; the sender is the project).
constexpr int32_t kProjectActiveChanged = 0;  // data: the previous active project
constexpr int32_t kProjectModified = 1;
constexpr int32_t kProjectCurrentSlide = 2;
constexpr int32_t kProjectSlideSelection = 3;  // data: the slide
constexpr int32_t kProjectTimePosition = 4;
constexpr int32_t kProjectReplaced = 5;

class TSlmProject : public TIniOptionsStore {
 public:
  TSlmProject();
  void Dispose() override;
  void WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) override;
  void ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) override;

  TIniFile* GetIniFile() const { return mDocument; }
  TSlides* GetSlides() const { return mSlides; }
  TSLMPrjEffectManager* GetEffectManager() const { return mEffects; }
  // The copies of the project's style and transition files; its folder is the resource folder.
  TSLMResourceManager* GetResourceManager() const { return mResources; }
  TAbstractSlmUndo* GetUndo() const { return mUndo; }
  // Installs a store (taking over the reference) and returns the previous one (the caller's
  // now), or null when the same store is given again.
  TAbstractSlmUndo* SetUndo(TAbstractSlmUndo* store);
  // Called by the undo store after every state change.
  void UndoChanged(TAbstractSlmUndo* store, bool modified);

  int32_t GetDefaultDuration();
  int32_t GetDefaultTransitionDuration();
  int32_t GetDefaultFullDuration();
  bool HasCheckedEffects();
  int32_t GetTotalDuration();
  std::u16string GetResourceFolder(bool recompute);
  // The project file with ".resources" in place of its extension; without a file a temporary
  // folder, made once.
  std::u16string UpdateResourceFolder();
  // The first Music object of "Main", made when missing.
  TIniObject* GetMusicObject();
  TIniSection* GetTracksSection();
  // Every effect of the library maps its files into "%effects%/" + its name (copied and rewritten).
  void CollectEffectResources();

  std::u16string FileName;
  bool Restoring = false;
  bool Converted = false;
  std::u16string InstanceId;
  int32_t ModificationCount = 0;
  std::function<void(TSlmProject* project, bool modified)> OnChange;
  std::function<void(TSlmProject* project, int32_t slide)> OnSlideSelect;

 protected:
  ~TSlmProject() override = default;

 private:
  void ReadDocumentValue(const std::u16string& section, const std::u16string& key, TByteString& value);
  TSlides* mSlides = nullptr;
  TSLMPrjEffectManager* mEffects = nullptr;
  TSLMResourceManager* mResources = nullptr;
  TAbstractSlmUndo* mUndo = nullptr;
  std::u16string mResourceFolder;
  std::u16string mTempResourceFolder;
};

// The program setting that makes the editor show and edit full slide durations.
bool FullDurationMode();

// "Tracks" gives the Tracks section (made when missing); "Slide" + N (any case) the root object of
// slide N (from 1); anything else null.
TIniList* ResolveProjectObjectRoot(TSlmProject* project, const std::u16string& name);
// False when opt_scr_width and opt_scr_height equal the remembered pair; else they are stored.
bool CheckShowSizeChanged(TSlmProject* project, int32_t& width, int32_t& height);
int32_t FindOptionValueIndex(TOptionsStore* store, const std::u16string& path, const std::vector<std::u16string>& texts,
                             bool ignoreCase, int32_t def);
// Raw keys of "Main": count key, then prefix + 1 .. prefix + count.
std::vector<std::u16string> ReadMainStringList(TOptionsStore* store, const std::u16string& prefix,
                                               const std::u16string& countKey);
void WriteMainStringList(TOptionsStore* store, const std::u16string& prefix, const std::u16string& countKey,
                         const std::vector<std::u16string>& list);
// "dialog_" + (index + 1) + "_".
std::u16string GetDialogSectionName(int32_t index);

// The active project and the events.
TSlmProject* GetActiveProject();
// Raises kind 0 with the previous project as data; returns the previous one. The sender is the new
// project, or the previous one when none is made active (nothing is raised from none to none).
TSlmProject* SetActiveProject(TSlmProject* project);
TEvents* ProjectEvents();
// Kinds 0 and 1 for the active project rebuild the path macros first.
void NotifyProjectChange(TOptionsStore* store, int32_t kind, void* data);

// A handler told when the current slide changes (slides, new index, previous index); it leaves
// the registry when it is disposed.
class TProjectHandler : public TRefObject {
 public:
  using TMethod = std::function<void(TSlides* slides, int32_t index, int32_t previous)>;
  explicit TProjectHandler(TMethod method);
  void Dispose() override;
  TMethod Method;

 protected:
  ~TProjectHandler() override = default;
};
// Calls every registered handler.
void CallProjectHandlers(TSlides* slides, int32_t index, int32_t previous);

// Path macros: the candidates for "%styles%" and "%effects%" in order of preference.
struct TPathModifierCandidate {
  std::u16string Macro;
  std::u16string Folder;
  bool UseWhenMissing = false;
};
// Receives the new list (the file accessor's SetPathModifiers); empty until installed.
extern std::function<void(const std::vector<TPathModifierCandidate>& list)> SetPathModifiersHook;
std::vector<TPathModifierCandidate> UpdatePathModifiers(TSlmProject* project);
// The list last installed (what show documents record as their path macros).
const std::vector<TPathModifierCandidate>& PathModifiersInForce();
std::vector<TPathModifierCandidate> UpdatePathModifiersForDocument(TIniFile* document, const std::u16string& fileName);

}  // namespace slm
