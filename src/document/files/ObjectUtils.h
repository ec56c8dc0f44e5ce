// The file references of a project's objects: the object-files scanner (collect the file names of
// an object tree, relocate them after a project moved, rename them by a table, replace a slide's
// main picture), the resolver that looks for a missing file near the project, the bookkeeping of
// videos that wait for a background conversion, keyframe times scaled to a new slide duration,
// fresh GUIDs for inserted slides, and the section provider through which the video-clip owners
// stay up to date. Also the questions publishing asks of a project's objects: fonts, picture
// rotations, text keys, the custom transitions' variants and files, and whether video is used.
//
// Paths stored in documents may use "\" and drive letters; resolved names use "/" (DocumentPathW).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TIniFile;
class TIniList;
class TIniObject;
class TIniSection;
class TSlide;
class TSlmFileScanner;
class TSlmProject;
class TSlmSlideHost;

// Walks the file references of an object tree (not reference counted: made and freed by its user).
class TObjectFilesScanner {
 public:
  // clips: the project's "Tracks" section; renames: a section whose keys are old file names and
  // whose values the new ones. Either may be null.
  TObjectFilesScanner(TIniList* clips, TIniList* renames);
  ~TObjectFilesScanner();
  TObjectFilesScanner(const TObjectFilesScanner&) = delete;
  TObjectFilesScanner& operator=(const TObjectFilesScanner&) = delete;

  // Every reference goes through ResolveProjectFile; a reference kept on disk ("LoadFromDisk") is
  // left alone.
  void Relocate(TIniList* node);
  // Every referenced file name below the node, duplicates included; with the atlas flag an
  // animated GIF picture is listed as its name with ".gif|framesatlas".
  std::vector<std::u16string> CollectFiles(TIniList* node);

  // The main-picture family: the objects carrying the node's lowest ImageIndex take the new file
  // (ReplaceObjectFile); the old file is not consulted.
  bool ReplaceMainPicture(TIniList* node, const std::u16string& newFile, const std::u16string& oldFile,
                          std::u16string& identifier);
  bool ReplaceMainClip(TIniList* node, const std::u16string& newFile, const std::u16string& oldFile,
                       int32_t duration, std::u16string& identifier);
  bool ReplaceMainFile(TIniList* node, const std::u16string& newFile, const std::u16string& oldFile,
                       std::u16string& identifier, int32_t duration);
  void ReplaceMainVideo(TIniList* node, const std::u16string& newFile, const std::u16string& oldFile,
                        int32_t duration, std::u16string& identifier);
  void ReplaceMainOnly(TIniList* node, const std::u16string& newFile, const std::u16string& oldFile);

  bool AtlasFlag = false;
  // Relocation looks near the project even for references that exist (template projects).
  bool SearchAlways = false;

 private:
  void VisitFile(TIniObject* node, std::u16string& name, bool& changed, bool loadFromDisk);
  bool ReplaceMain(TIniList* node, int32_t mode, const std::u16string& newFile, int32_t duration,
                   std::u16string& identifier);

  TSlmFileScanner* mScanner;
  TIniList* mClips;
  TIniList* mRenames;
  bool mRelocate = false;
  bool mCollect = false;
  std::vector<std::u16string> mCollected;
};

// A path stored in a document in our form: every "\" becomes "/".
std::u16string NormalizeSlashes(const std::u16string& path);
// A stored file name as a file of ours: path macros expanded, "/" separators.
std::u16string ExpandedFileName(const std::u16string& stored);
// The file a stored path names now. An existing path stays unless searchAlways; else the first
// that exists of: the open project's folder + the file's name, that folder + the path relative to
// the folder the project was saved in (the program's current project folder), the relocation
// base's folder + the file's name. Still missing, a picture the image cache converts resolves to
// its converted twin (beside it, or in the project's folder) when that exists. Otherwise the
// normalized path.
std::u16string ResolveProjectFile(const std::u16string& path, bool searchAlways);
// With the relocation base set to the project file: every section's bfn and opt_bfn (searched only
// when missing) and the first Root object of every section.
void RelocateProjectFiles(const std::u16string& projectFile, TIniFile* document);
// A loaded project's references re-resolved: bfn, opt_bfn, opt_iconfn1 and opt_logo_fn of every
// section, the Root object of every section and the Music object of "Main" (made when missing).
// A template ("::IsTemplate:0") always looks near the project.
void ResolveProjectFiles(TSlmProject* project);

// Fresh GUIDs below the slide's root and its linked audio cleared; a null slide is an assertion
// failure.
void RenewSlideObjectGuids(TSlide* slide);

// Converted-file lookup (input -> output, true when the converter finished one); the process's
// conversion monitor unless a host or test replaces it.
extern std::function<bool(const std::u16string& input, std::u16string& output)> ConvertedFileLookup;
// WaitForConvert := 1 on the clip (or the video object without clip) of every video whose key
// (clip GUID, else object GUID) is listed.
void MarkWaitingConversions(TSlmProject* project, const std::vector<std::u16string>& guids);
// Waiting videos below the node whose conversion finished take the converted file.
void ApplyFinishedConversions(TSlmProject* project, TIniList* node);
// Video targets below the node whose FileName equals oldFile (exactly) and that wait (or any, with
// any) take newFile; true when one changed. clipUsed tells whether a clip was changed.
bool ReplaceConvertedVideo(TSlmProject* project, TIniList* node, const std::u16string& oldFile,
                           const std::u16string& newFile, bool any, bool& clipUsed);
// The GUID of the last numbered video object below the node (depth first); empty when none.
std::u16string FindLastNumberedVideoGuid(TIniList* node);

// A slide's transition times: next-effect begin, previous-effect end, next-effect duration.
struct TSlideEffectTimes {
  int32_t NextEffectBegin = 0;
  int32_t PrevEffectEnd = 0;
  int32_t NextEffectDuration = 0;
};
// Keyframe moments below the node scaled by factor from the old times to the new ones (origins
// recomputed); other objects' DeltaTime1 and DeltaTime2 scaled.
void ScaleKeyPointTimes(TIniList* node, const TSlideEffectTimes& oldTimes, const TSlideEffectTimes& newTimes,
                        double factor);

// Sections by name for the clip-owner bookkeeping: "Slide" + digits (any case) gives that slide's
// section (from 1; null beyond the slides), any other name the document's section, made when
// missing.
class TCBWrapper : public TRefObject {
 public:
  explicit TCBWrapper(TSlmProject* project) : mProject(project) {}
  TIniList* GetSection(const std::u16string& name);

 protected:
  ~TCBWrapper() override = default;

 private:
  TSlmProject* mProject;
};
// UpdateVideoClipMasters over the project; a change marks "Tracks" for the undo store. True when
// something changed.
bool UpdateProjectVideoMasters(TSlmProject* project);

// --- show preparation ------------------------------------------------------------------------------

// Every FontName below each slide's root (keyframes skipped), lower-cased, each once, in the order
// first met.
std::vector<std::u16string> CollectFontNames(TSlmProject* project);
// Section "RotationState" of the document: one key per picture (";" + quoted name) whose rotation
// code is not 1. A null document is an assertion failure.
void WriteRotationStates(TIniFile* document, TSlmProject* project);

// The runtime slide objects answer a show's text keys: (the slide host, main, section, slide index
// or -1 for a dialog, times, keys to append to). Empty until InstallShowTextKeys fills it.
using TSlideTextKeysHook = std::function<void(TSlmSlideHost* host, TIniList* main, TIniList* section, int32_t index,
                                              TIniList* times, std::vector<std::u16string>& keys)>;
extern TSlideTextKeysHook SlideTextKeysHook;
// Fills SlideTextKeysHook with the show engine's runtime slides and dialogs; the editor calls it
// at start-up.
void InstallShowTextKeys();
// The host of the runtime slides whose text keys are collected: a slide host of its own over a
// fresh file accessor, with the program's button themes.
class TTextToExeHelper : public TRefObject {
 public:
  explicit TTextToExeHelper(int32_t slideCount);
  void Dispose() override;
  void CollectKeys(TIniList* main, TIniList* section, int32_t index, TIniList* times, std::vector<std::u16string>& keys);
  int32_t SlideCount;
  TRef<TSlmSlideHost> Host;

 protected:
  ~TTextToExeHelper() override = default;
};
// The vector-text keys of every text of the show: slides, the help dialog and the custom dialogs,
// and the custom transitions (their effect sections).
std::vector<std::u16string> CollectShowTextKeys(TIniFile* document);

// The variant values of the custom transitions in use: checked or local library effects of class
// "custom", then those the slides name. Duplicates stay.
std::vector<std::u16string> CollectCustomEffectVariants(TIniFile* document);
// The files of one effect section (objects, and its background when it uses its own); each name
// once (exact comparison).
void CollectEffectSectionFiles(TIniList* section, std::vector<std::u16string>& list, bool includeMissing, bool atlas);
// The distinct files of the custom transitions in use.
std::vector<std::u16string> CollectEffectFiles(TIniFile* document, bool atlas);
// A slide with a video object, a sound-track item with a video file, or a custom transition with
// a video object.
bool ShowUsesVideo(TSlmProject* project);

}  // namespace slm
