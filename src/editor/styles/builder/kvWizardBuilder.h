// The wizard builder: a slide style (a TSlmTemplate over its project) and the user's ordered
// pictures and videos become a complete project document: one slide section per planned instance
// of a slide template, the user's files in the template's picture places, slide and transition
// times scaled, key points retimed, the user's property values substituted, objects named after
// their files, and video objects that show one file on several slides bound to one shared clip.
//
// It works on extended-INI documents only and never touches the screen, so it may run on a worker
// thread; it holds no lock. While it builds, nothing else may use its template.
//
// Use: create over a template, AddPictures, SetScaleTime, SetScreenSize, the property values
// (GetPropertyObject, SetPropertyValues), PrepareSlides, then BuildProject once (or GetTotalTime).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/styles/templates/kvTemplates.h"
#include "foundation/core/SysObj2.h"

namespace slm {

class TBaseKey;
class TIniFile;
class TIniList;
class TIniObject;
class TIniSection;
class TWizardBuilder;
class TWizardSlide;

// Template projects of older versions are not built.
constexpr int32_t kMinWizardProjectVersion = 33;

// The picture of a place without a user picture: "noimage:1.333", aspect 4/3, scale 1.
const TPictureInfo& DefaultWizardPicture();

class TWizardObject : public TRefObject {
 public:
  // The object that holds a style property's values at this level, made when missing.
  virtual TIniObject* GetPropertyObject(const std::u16string& name) = 0;

 protected:
  ~TWizardObject() override = default;
};

// Asked after every slide of the first two passes; setting stop ends the build (false).
using TWizardProgress = std::function<void(TWizardBuilder* builder, bool& stop)>;

class TWizardBuilder : public TWizardObject {
 public:
  // Holds a reference on the template; a null template is an assertion.
  explicit TWizardBuilder(TSlmTemplate* slmTemplate);
  // Reset, then the template released.
  void Dispose() override;

  // In the parameter document's "Main": the object of class "properties" named so (found without
  // case), made when missing.
  TIniObject* GetPropertyObject(const std::u16string& name) override;

  // Appends the first count records; a prepared builder starts over first (Reset). A count above
  // the records given is the assertion " >> TWizardBuilder.AddPictures << ".
  void AddPictures(const std::vector<TPictureInfo>& pictures, int32_t count);
  // Multiplies every time of the template; ignored once prepared.
  void SetScaleTime(double scale);
  void SetScreenSize(int32_t width, int32_t height);
  // Plans the slides; lastEffectTime is the transition after the last one. Ignored when prepared.
  void PrepareSlides(int32_t lastEffectTime);
  // Fills an empty document with the project. False, with nothing written, when not prepared or
  // the template's project is missing or older than kMinWizardProjectVersion; false, the document
  // partly filled, when OnProgress stopped it. A slide template without duration raises
  // EStyleTemplateError.
  bool BuildProject(TIniFile* document);
  // The planned duration at the template's own times: each slide's time and following transition,
  // less the incoming transition of every slide but the first; 0 when not prepared.
  int32_t GetTotalTime();
  // Forgets the pictures, the planned slides and the parameters (property values included).
  void Reset();

  int32_t GetSlideCount() const { return static_cast<int32_t>(mSlides.size()); }
  // Null when not prepared or out of range.
  TWizardSlide* GetSlide(int32_t index) const;
  TSlmTemplate* GetTemplate() const { return mTemplate.Get(); }
  int32_t GetPictureCount() const { return static_cast<int32_t>(mPictures.size()); }
  bool IsPrepared() const { return mPrepared; }
  // The picture places of all planned slides.
  int32_t GetSlotCount() const;
  double GetScaleTime() const { return mScaleTime; }
  int32_t GetLastEffectTime() const { return mLastEffectTime; }
  // The parameter document: "TemplateGUID", "ScaleTime", the property objects of the whole show in
  // "Main" and those of single slides in "Slide" + the 0-based position.
  TIniFile* GetParams() const { return mParams.Get(); }
  // Picture n, or the default picture named with "," and n appended (false).
  bool GetPicture(int32_t n, TPictureInfo& picture) const;

  TWizardProgress OnProgress;

 protected:
  ~TWizardBuilder() override = default;

 private:
  friend class TWizardSlide;
  void AddSlide(TSlideTemplate* slideTemplate, int32_t& firstPicture);
  bool Stopped();
  // Passes of BuildProject.
  bool FillSlides(TIniFile* document);
  bool FinishSlides(TIniFile* document);
  void NameObjects(TIniFile* document);
  void CopyTransitions(TIniFile* document, TIniFile* project);

  bool mPrepared = false;
  std::vector<TPictureInfo> mPictures;
  TRef<TIniFile> mParams;
  TRef<TSlmTemplate> mTemplate;
  std::vector<TRef<TWizardSlide>> mSlides;
  double mScaleTime = 1.0;
  bool mHasScreenSize = false;
  int32_t mScreenWidth = 0;
  int32_t mScreenHeight = 0;
  int32_t mLastEffectTime = 0;
};

// One planned slide.
class TWizardSlide : public TWizardObject {
 public:
  // The builder is not held.
  TWizardSlide(TWizardBuilder* builder, TSlideTemplate* slideTemplate, int32_t index, int32_t firstPicture);

  // As the builder's, in this slide's section of the parameter document.
  TIniObject* GetPropertyObject(const std::u16string& name) override;

  // Picture n of the builder (see TWizardBuilder::GetPicture).
  bool GetPicture(int32_t n, TPictureInfo& picture) const;
  // The template slide's time, scaled and rounded; with an auto-timed style and a first picture
  // that is an existing video, the video's duration.
  int32_t GetTime();
  // The template slide's own transition, scaled and rounded.
  int32_t GetEffectTime();
  int32_t GetSlotCount() { return mSlideTemplate->GetImageCount(); }

  // Build steps. FillSection copies the template section that suits the first picture (true when
  // there was one), renews its GUIDs and writes "Picture" and the default transition reference.
  bool FillSection(TIniSection* section);
  void PlacePictures(TIniSection* section);
  // Retimes every key point of the section (nested ones included) to the scaled times.
  void RetimeKeyPoints(TIniSection* section);
  void ApplyProperties(TIniObject* root);
  // The built comment's key points scaled to its text's height against the template's.
  void MatchTextSize(TIniObject* root);
  // Every object of the section that has a "GUID" gets a new one.
  void RenewGuids(TIniSection* section);

  TSlideTemplate* SlideTemplate() const { return mSlideTemplate; }
  int32_t Index() const { return mIndex; }
  int32_t FirstPicture() const { return mFirstPicture; }
  TIniSection* ParamsSection() const { return mParamsSection; }

 protected:
  ~TWizardSlide() override = default;

 private:
  // Puts the picture's file into the object (converting between picture and video objects as the
  // file needs); with withAspect also its aspect parameters.
  void PlaceFile(TIniObject* object, const TPictureInfo& picture, bool withAspect);
  void PlacePicture(TIniObject* object);
  void PlaceReference(TIniObject* object, int32_t offset, int32_t number);
  int32_t ReferencePictureIndex(int32_t offset, int32_t number);
  // The template slide's own times (unscaled) and the slide's built ones.
  struct TTemplateTimes {
    int32_t Time = 0, Effect = 0, NextEffect = 0;
    int32_t BuiltTime = 0, BuiltEffect = 0;
  };
  void RetimeKeyPoint(TIniObject* keyPoint, const TTemplateTimes& times);

  TWizardBuilder* mBuilder;
  TIniSection* mParamsSection;
  TSlideTemplate* mSlideTemplate;
  int32_t mIndex;
  int32_t mFirstPicture;
};

// Binds the video objects of a built document that show one file on several slides to one clip of
// its "Tracks" section.
class TVideoClipParser : public TRefObject {
 public:
  // Neither section is held; the template's clips are only read.
  TVideoClipParser(TIniSection* targetTracks, TIniList* templateClips);

  // Collects the slide's video objects that have an "ImageIndex" or a "ClipGUID".
  void CollectSlide(TIniList* section, int32_t slideIndex);
  // One "VideoClip" per file shown by two or more objects.
  void MakeClips();

 protected:
  ~TVideoClipParser() override = default;

 private:
  struct TCollection {
    std::u16string FileName;  // as met first
    std::vector<TIniObject*> Objects;
    int32_t StartSlide = 0;
  };
  TIniSection* mTargetTracks;
  TIniList* mTemplateClips;
  std::vector<TCollection> mFiles;  // in the order first met
};

// The clips of a built document, with the template project's "Tracks" (or none).
void BuildVideoClips(TIniFile* document, TIniList* templateTracks);

// Empties the object and writes one "propvalue" + n per value; nothing for a null object or no
// values.
void SetPropertyValues(TIniObject* object, const std::vector<std::u16string>& values);
// The template's value bound to a key: its target's whole value, or the subfield-th comma-separated
// element (empty when there are fewer).
std::u16string GetKeyValue(TBaseKey* key);

}  // namespace slm
