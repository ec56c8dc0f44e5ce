/*
 * Turns a style template and a list of pictures into a complete slide project. Pictures are added
 * first, then the slides are planned by giving each a consecutive range of picture places, and
 * only then can a project be built. The build makes two passes over the slides, one loading
 * sections and placing files, one retiming key points and applying the chosen property values,
 * before objects are named, shared video clips are made and transitions copied. The slides read
 * pictures, time scale and property values from their builder, which has to outlive them.
 */
#include "editor/styles/builder/kvWizardBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/preview/SlmProjectUtils.h"
#include "document/timing/SlmTextComments2.h"
#include "document/tree/kvSlmUtils.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvWideStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "media/video/kvVideoSource.h"
#include "render/effects/SlmEffManager.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/objects/SlmVideoObject.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {

namespace {

// Names are compared without case, and a missing object is created, so asking for a property's
// values also adds an empty entry to the list.
TIniObject* PropertyObjectIn(TIniList* list, const std::u16string& name) {
  for (TIniObject* child = list->FirstObject(); child != nullptr; child = list->NextObject(child))
    if (SameTextW(child->GetName(), name)) return child;
  return TIniObject::Create(list, name, u"properties");
}

// Sections of the built document count from 1: index 0 gives "Slide1".
std::u16string SlideSectionName(int32_t index) { return u"Slide" + IntToStrW(index + 1); }

// Cuts the fraction off: 1999 ms at 0.5 is 999.5 and gives 999. The clamp keeps the cast within
// range for large times or factors.
int32_t ScaledTruncated(int32_t ms, double scale) {
  const double value = std::trunc(ms * scale);
  return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// Halves go to the even neighbour: 5 ms at 0.5 is 2.5 and gives 2, while 7 ms gives 3.5 and so 4.
int32_t ScaledRounded(int32_t ms, double scale) {
  return RoundHalfEven(std::clamp(ms * scale, double(INT32_MIN), double(INT32_MAX)));
}

// The key holding an object's file: "ImageName" when it has one, else "FileName".
TIniItem* FileKeyOf(TIniObject* object) {
  if (TIniItem* image = object->FindKey(u"ImageName")) return image;
  return object->FindKey(u"FileName");
}

// A placeholder such as "TextWithSize:800:600" takes the unfilled place's number as a fourth field.
void MarkUnfilledPlace(TIniObject* object, const std::u16string& suffix) {
  TIniItem* item = FileKeyOf(object);
  if (item == nullptr) return;
  const std::u16string value = item->GetValue();
  std::vector<std::u16string> fields;
  // Values that don't split into exactly three fields are left alone. With the suffix ":2" the
  // placeholder "TextWithSize:800:600" becomes "TextWithSize:800:600:2".
  if (SplitColonPath(value, fields, 3) == 3) item->SetValue(value + suffix);
}

// A user's file as a path of ours, its macros expanded.
std::u16string ExpandedUserFile(const std::u16string& fileName) { return DocumentPathW(ExpandedPathModifiers(fileName)); }

bool ExistingFile(const std::u16string& path) {
  std::u16string resolved;
  return FindExistingPathW(path, resolved) && IsPlainFileW(resolved);
}

int32_t VideoFileDuration(const std::u16string& path) {
  TVideoParams params;
  GetVideoFileParams(path, params);
  return VideoDurationMs(params);
}

// The built picture number of a place: a number that is not one counts as 1.
int32_t PlaceNumber(TIniObject* object) { return StrToIntDefW(KeyText(object, u"ImageIndex"), 1); }

}  // namespace

const TPictureInfo& DefaultWizardPicture() {
  // Made once at the first call and shared afterwards; callers that change it, such as GetPicture,
  // work on a copy.
  static const TPictureInfo picture = [] {
    TPictureInfo p;
    p.FileName = u"noimage:1.333";
    p.Aspect = 4.0 / 3.0;
    p.Scale = 1.0;
    return p;
  }();
  return picture;
}

// --- TWizardBuilder -------------------------------------------------------------------------------

TWizardBuilder::TWizardBuilder(TSlmTemplate* slmTemplate) {
  SLM_ASSERT(slmTemplate != nullptr, " >> TWizardBuilder.Create << ");
  mTemplate = TRef<TSlmTemplate>::Share(slmTemplate);
  mParams = MakeRef<TIniFile>();
  mParams->WriteString(u"TemplateGUID", mTemplate->GetGuid());
}

void TWizardBuilder::Dispose() {
  Reset();
  mParams.Reset();
  mTemplate.Reset();
  TWizardObject::Dispose();
}

TIniObject* TWizardBuilder::GetPropertyObject(const std::u16string& name) {
  return PropertyObjectIn(mParams->FindOrAddSection(u"Main"), name);
}

void TWizardBuilder::AddPictures(const std::vector<TPictureInfo>& pictures, int32_t count) {
  // A finished plan no longer fits once pictures are added, so the builder starts over. The reset
  // also drops the earlier pictures, and the list then holds only those of this call.
  if (mPrepared) Reset();
  SLM_ASSERT(count >= 0 && static_cast<size_t>(count) <= pictures.size(), " >> TWizardBuilder.AddPictures << ");
  mPictures.insert(mPictures.end(), pictures.begin(), pictures.begin() + count);
}

void TWizardBuilder::SetScaleTime(double scale) {
  // The scale is fixed once slides are planned; a later call changes nothing until Reset.
  if (mPrepared) return;
  mScaleTime = scale;
  mParams->FindOrAddKey(u"ScaleTime")->WriteFloat(scale);
}

void TWizardBuilder::SetScreenSize(int32_t width, int32_t height) {
  mHasScreenSize = true;
  mScreenWidth = width;
  mScreenHeight = height;
}

// Forgets pictures, slides and property values, but keeps the time scale and screen size. The
// scale is written back only when it differs from 1, the value that stands for no scaling.
void TWizardBuilder::Reset() {
  mPictures.clear();
  mSlides.clear();
  if (mParams) {
    mParams->Clear();
    mParams->WriteString(u"TemplateGUID", mTemplate ? mTemplate->GetGuid() : std::u16string());
    if (mScaleTime != 1.0) mParams->FindOrAddKey(u"ScaleTime")->WriteFloat(mScaleTime);
  }
  mPrepared = false;
}

TWizardSlide* TWizardBuilder::GetSlide(int32_t index) const {
  if (!mPrepared || index < 0 || index >= GetSlideCount()) return nullptr;
  return mSlides[static_cast<size_t>(index)].Get();
}

int32_t TWizardBuilder::GetSlotCount() const {
  int32_t count = 0;
  for (const TRef<TWizardSlide>& slide : mSlides) count += slide->GetSlotCount();
  return count;
}

// Fills the picture in either case; the result tells whether it is a real one. With three
// pictures, n = 7 gives false and the file name "noimage:1.333,7", so each empty place still has a
// distinct name.
bool TWizardBuilder::GetPicture(int32_t n, TPictureInfo& picture) const {
  if (n >= 0 && n < GetPictureCount()) {
    picture = mPictures[static_cast<size_t>(n)];
    return true;
  }
  picture = DefaultWizardPicture();
  picture.FileName += u"," + IntToStrW(n);
  return false;
}

void TWizardBuilder::AddSlide(TSlideTemplate* slideTemplate, int32_t& firstPicture) {
  mSlides.push_back(
      TRef<TWizardSlide>::Adopt(New<TWizardSlide>(this, slideTemplate, GetSlideCount(), firstPicture)));
  // The slide was given the old value as its first picture; moving on by its number of places
  // makes the ranges follow each other without gaps.
  firstPicture += slideTemplate->GetImageCount();
}

// Plans once; another call does nothing until Reset. Places may outnumber pictures, and those left
// over are marked as unfilled during the build.
void TWizardBuilder::PrepareSlides(int32_t lastEffectTime) {
  if (mPrepared) return;
  mLastEffectTime = std::max(lastEffectTime, 0);
  const int32_t pictures = GetPictureCount();
  const int32_t count = mTemplate->GetSlideCount();
  std::vector<TSlideTemplate*> slides;
  for (int32_t i = 0; i < count; ++i)
    if (TSlideTemplate* slide = mTemplate->GetSlide(i)) slides.push_back(slide);
  int32_t first = 0;
  // A fixed template is used only in whole rounds. With 10 pictures and 4 places per round the
  // count goes 0, 4, 8, 12: three rounds, two places unfilled. With no pictures no round is taken
  // and the plan stays empty.
  if (mTemplate->IsFixed()) {
    int64_t perRound = 0;
    for (TSlideTemplate* slide : slides) perRound += slide->GetImageCount();
    // Rounds until every picture has a place; a template without places takes one round, which
    // places nothing, instead of planning for ever.
    while (first < pictures) {
      for (TSlideTemplate* slide : slides) AddSlide(slide, first);
      if (perRound <= 0) break;
    }
  } else {
    int64_t fixedSlots = 0, repeatSlots = 0;
    for (TSlideTemplate* slide : slides) (slide->IsRepeat() ? repeatSlots : fixedSlots) += slide->GetImageCount();
    int64_t rounds = 1;
    // Rounds up, so that the repeating slides hold what the others leave over. With 10 pictures, 2
    // fixed places and 3 repeating ones this is (10 - 2 + 3 - 1) / 3 = 3 rounds, giving 2 + 9 = 11
    // places.
    if (repeatSlots > 0 && pictures > fixedSlots) rounds = (pictures - fixedSlots + repeatSlots - 1) / repeatSlots;
    size_t firstRepeat = 0;
    while (firstRepeat < slides.size() && !slides[firstRepeat]->IsRepeat()) ++firstRepeat;
    size_t afterRun = firstRepeat;
    while (afterRun < slides.size() && slides[afterRun]->IsRepeat()) ++afterRun;
    // The order follows the template: slides ahead of the first repeating one, the rounds, then
    // the slides after that first run. A template with no repeating slide is used up by this first
    // loop, and the other two add nothing.
    for (size_t i = 0; i < firstRepeat; ++i) AddSlide(slides[i], first);
    for (int64_t round = 0; round < std::max<int64_t>(rounds, 1); ++round)
      for (TSlideTemplate* slide : slides)
        if (slide->IsRepeat()) AddSlide(slide, first);
    for (size_t i = afterRun; i < slides.size(); ++i) AddSlide(slides[i], first);
  }
  mPrepared = true;
}

int32_t TWizardBuilder::GetTotalTime() {
  if (!mPrepared) return 0;
  // Summed in 64 bits and clamped at the end, so many long slides cannot overflow on the way.
  int64_t total = 0;
  for (size_t i = 0; i < mSlides.size(); ++i) {
    TSlideTemplate* slide = mSlides[i]->SlideTemplate();
    total += int64_t(slide->GetTime()) + slide->GetNextEffectTime();
    if (i > 0) total -= mSlides[i]->GetEffectTime();
  }
  return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

// Without a progress handler a build is never stopped.
bool TWizardBuilder::Stopped() {
  bool stop = false;
  if (OnProgress) OnProgress(this, stop);
  return stop;
}

// Needs planned slides. A false result may leave the document partly filled, as a stop can come
// after any slide; the caller should drop it.
bool TWizardBuilder::BuildProject(TIniFile* document) {
  if (!mPrepared || document == nullptr) return false;
  TIniFile* project = mTemplate->GetProject();
  if (project == nullptr) return false;
  TIniSection* templateMain = project->FindSection(u"Main");
  // A template without the key reads as version 0.
  if (ReadInteger(FindKey(templateMain, u"minorversion"), 0) < kMinWizardProjectVersion) return false;

  TIniSection* main = document->FindOrAddSection(u"Main");
  // The template's settings are copied first, so the values written below replace them.
  if (templateMain != nullptr) main->Assign(templateMain);
  TIniSection* times = document->FindOrAddSection(u"Times");
  if (TIniSection* templateTimes = project->FindSection(u"Times")) times->Assign(templateTimes);
  // The copied section may bring the template's music object; it is detached from the list before
  // it is freed.
  if (TIniObject* music = FindNextObjectOfClass(main, u"Music", nullptr); Detach(music)) music->Free();
  if (mHasScreenSize) {
    WriteInteger(main->FindOrAddKey(u"opt_scr_width"), mScreenWidth);
    WriteInteger(main->FindOrAddKey(u"opt_scr_height"), mScreenHeight);
  }
  // BuildVideoClips reads this count back to know which slide sections to visit, so it is written
  // before that step.
  WriteInteger(times->FindOrAddKey(u"opt_slidescount"), GetSlideCount());
  main->WriteString(u"opt_repeat", u"repeat");

  if (!FillSlides(document) || !FinishSlides(document)) return false;
  // Renaming waits until both passes are over: references are recognised by their object names
  // while pictures are placed, and property keys find their targets by object path.
  NameObjects(document);
  BuildVideoClips(document, project->FindSection(u"Tracks"));
  CopyTransitions(document, project);
  const int32_t after = mSlides.empty() ? 0 : mSlides.back()->SlideTemplate()->GetNextEffectTime();
  WriteInteger(main->FindOrAddKey(u"aftereffecttime"), ScaledTruncated(after, mScaleTime));
  return true;
}

// First pass: loads and fills each slide's section and writes the running end position of each
// slide. For a 5000 ms slide followed by one with a 2000 ms transition, the step is 5000 - 2000 =
// 3000, as the next transition overlaps its end; a last slide of 5000 ms then ends at 8000.
bool TWizardBuilder::FillSlides(TIniFile* document) {
  TIniSection* times = document->FindOrAddSection(u"Times");
  int64_t position = 0;
  for (size_t i = 0; i < mSlides.size(); ++i) {
    TWizardSlide* slide = mSlides[i].Get();
    TIniSection* section = document->FindOrAddSection(SlideSectionName(static_cast<int32_t>(i)));
    // Files are placed only when the template's section could be loaded.
    if (slide->FillSection(section)) slide->PlacePictures(section);
    const int32_t nextEffect = i + 1 < mSlides.size() ? mSlides[i + 1]->GetEffectTime() : 0;
    int64_t step = int64_t(ScaledTruncated(slide->SlideTemplate()->GetNextEffectTime(), mScaleTime)) +
                   slide->GetTime() - nextEffect;
    // A transition longer than the slide's share still takes its own time.
    step = std::max<int64_t>(step, slide->GetEffectTime());
    position = std::clamp<int64_t>(position + step, INT32_MIN, INT32_MAX);
    WriteInteger(FindOrAddKey(times, u"opt_synchpos" + IntToStrW(static_cast<int32_t>(i) + 1)),
                 static_cast<int32_t>(position));
    if (Stopped()) return false;
  }
  return true;
}

// Second pass, over sections whose pictures are all in place. Property values go in before the
// text is matched, because they may change the text whose size is compared.
bool TWizardBuilder::FinishSlides(TIniFile* document) {
  for (size_t i = 0; i < mSlides.size(); ++i) {
    TWizardSlide* slide = mSlides[i].Get();
    TIniSection* section = document->FindOrAddSection(SlideSectionName(static_cast<int32_t>(i)));
    // Key points keep the template's timing when the slide's scale mode is "1".
    if (ReadString(section, u"ScaleMode", u"") != u"1") slide->RetimeKeyPoints(section);
    TIniObject* root = FindOrCreateRootObject(section);
    slide->ApplyProperties(root);
    slide->MatchTextSize(root);
    if (Stopped()) return false;
  }
  return true;
}

// Gives objects readable names taken from their files. References are tested first and all get one
// common name, even if they also carry an image index; objects that are neither keep the name from
// the template.
void TWizardBuilder::NameObjects(TIniFile* document) {
  auto name = [](TIniObject* object, bool&) {
    int32_t offset = 0, number = 0;
    if (ParseReference(object->GetName(), offset, number)) {
      object->SetName(u"Reference Image");
      return;
    }
    if (object->FindKey(u"ImageIndex") == nullptr) return;
    TIniItem* file = FileKeyOf(object);
    std::u16string base = file != nullptr ? FileBaseName(file->GetValue()) : std::u16string();
    object->SetName(base.empty() ? u"MainImage" : base);
  };
  for (int32_t i = 0; i < GetSlideCount(); ++i) {
    TIniSection* section = document->FindSection(SlideSectionName(i));
    // Pictures, then videos, children before their parents.
    ForEachObjectOfClass(section, u"Image", name);
    ForEachObjectOfClass(section, u"Video", name);
  }
}

void TWizardBuilder::CopyTransitions(TIniFile* document, TIniFile* project) {
  auto effects = TRef<TSLMEffectManager>::Adopt(New<TSLMEffectManager>(document, -1, -1));
  // No slide may keep the default reference: each takes its own (scaled) time first.
  effects->SetDefaultTimeText(u"-1");
  for (int32_t i = 0; i < GetSlideCount(); ++i) effects->SetSlideEffectTime(i, mSlides[i]->GetEffectTime());
  auto templateEffects = TRef<TSLMEffectManager>::Adopt(New<TSLMEffectManager>(project, -1, -1));
  CopyAllEffects(templateEffects.Get(), effects.Get(), true);
  // The template's default time replaces the "-1" only now, when each slide already has a time of
  // its own.
  effects->SetDefaultTimeText(IntToStrW(ScaledTruncated(templateEffects->GetDefaultTime(), mScaleTime)));
}

// --- TWizardSlide ----------------------------------------------------------------------------------

TWizardSlide::TWizardSlide(TWizardBuilder* builder, TSlideTemplate* slideTemplate, int32_t index, int32_t firstPicture)
    : mBuilder(builder), mSlideTemplate(slideTemplate), mIndex(index), mFirstPicture(firstPicture) {
  SLM_ASSERT(builder != nullptr && slideTemplate != nullptr, " >> TWizardSlide.Create << ");
  // The parameter sections count from 0, unlike the document's: the first slide has "Slide0" here
  // and "Slide1" in the built project.
  mParamsSection = builder->GetParams()->FindOrAddSection(u"Slide" + IntToStrW(index));
}

TIniObject* TWizardSlide::GetPropertyObject(const std::u16string& name) { return PropertyObjectIn(mParamsSection, name); }

bool TWizardSlide::GetPicture(int32_t n, TPictureInfo& picture) const { return mBuilder->GetPicture(n, picture); }

// In a style with automatic time, a slide whose first picture is an existing video lasts as long
// as that video, and the time scale is not applied. A missing video, a still picture or an empty
// place falls back to the scaled template time.
int32_t TWizardSlide::GetTime() {
  TPictureInfo picture;
  TSlmTemplate* style = mBuilder->GetTemplate();
  if (style->IsAutoTime() && GetPicture(mFirstPicture, picture) && IsVideoFileName(picture.FileName)) {
    const std::u16string file = ExpandedUserFile(picture.FileName);
    if (ExistingFile(file)) return VideoFileDuration(file);
  }
  return ScaledRounded(mSlideTemplate->GetTime(), mBuilder->GetScaleTime());
}

int32_t TWizardSlide::GetEffectTime() { return ScaledRounded(mSlideTemplate->GetEffectTime(), mBuilder->GetScaleTime()); }

// One template slide can be used in several rounds; new identifiers keep its copies from sharing
// theirs.
void TWizardSlide::RenewGuids(TIniSection* section) {
  WalkObjects(section, true, [](TIniObject* object) {
    if (TIniItem* guid = object->FindKey(u"GUID")) guid->SetValue(NewGuidText());
  });
}

bool TWizardSlide::FillSection(TIniSection* section) {
  TPictureInfo picture;
  // The result is ignored on purpose of the fallback: an empty place loads the section with the
  // placeholder picture.
  GetPicture(mFirstPicture, picture);
  const bool found = mSlideTemplate->LoadSection(picture, section);
  RenewGuids(section);
  section->WriteString(u"Picture", picture.FileName);
  const std::u16string ref = ReadString(section, u"ref", u"");
  if (ref.empty() || SameTextW(ref, u"default")) {
    section->WriteString(u"ref", u"default");
    section->WriteString(u"EffectParams", u"");
  }
  // Reports whether the template's section was loaded, not whether a picture was found.
  return found;
}

// Makes the object's class fit the file: an image object given a video is converted, and the
// reverse. A name that is neither video nor picture leaves the object's file and class as they
// were, though the aspect part below still applies.
void TWizardSlide::PlaceFile(TIniObject* object, const TPictureInfo& picture, bool withAspect) {
  const std::u16string file = ExpandedUserFile(picture.FileName);
  if (IsVideoFileName(file)) {
    const bool exists = ExistingFile(file);
    const int32_t duration = exists ? VideoFileDuration(file) : 0;
    if (IsObjectOfClass(object, u"Image")) {
      ConvertObjectToVideo(object, file, duration);
      // A missing video gets no duration (the slide keeps the template's time).
      if (TIniItem* stale = object->FindKey(u"Duration"); !exists && Detach(stale)) stale->Free();
    }
    object->WriteString(u"FileName", file);
    if (exists) WriteInteger(object->FindOrAddKey(u"Duration"), duration);
  } else if (IsPictureFileName(file)) {
    if (IsObjectOfClass(object, u"Video")) ConvertObjectToImage(object, file, false);
    object->WriteString(u"ImageName", file);
    WriteGifAnimationKeys(object, file);
  }
  // References come with false here and keep the framing the template gave them.
  if (!withAspect) return;
  double ratio = 0, scale = 0, offsets[2] = {0, 0};
  const double pictureOffsets[2] = {picture.Offsets[0], picture.Offsets[1]};
  // An object that has aspect values keeps its own ratio and takes only offsets and scale from the
  // picture. The picture's aspect is used just where the object has none and the user set a custom
  // one.
  if (ReadAspectParams(object, ratio, scale, offsets)) WriteAspectParams(object, pictureOffsets, ratio, picture.Scale);
  else if (picture.CustomAspect) WriteAspectParams(object, pictureOffsets, picture.Aspect, picture.Scale);
}

void TWizardSlide::PlacePicture(TIniObject* object) {
  const int32_t number = PlaceNumber(object);
  // Place numbers count from 1 within the slide: with a first picture of 4, number 2 means picture
  // 5. The sum is made in 64 bits, since the number comes from the template's text.
  const int64_t n = int64_t(mFirstPicture) + number - 1;
  TPictureInfo picture;
  if (n >= 0 && n <= INT32_MAX && GetPicture(static_cast<int32_t>(n), picture)) PlaceFile(object, picture, true);
  else MarkUnfilledPlace(object, u":" + IntToStrW(number));
}

// Finds the picture a reference means by walking over the places of the template slides between
// here and there. With slides of 1, 3 and 2 places, the slide at position 1 starting at picture 1,
// offset 2 and number 1 give 1 + 3 + 2 = 6.
int32_t TWizardSlide::ReferencePictureIndex(int32_t offset, int32_t number) {
  TSlmTemplate* style = mBuilder->GetTemplate();
  const int32_t last = style->GetSlideCount() - 1;
  auto slots = [&](int32_t position) -> int64_t {
    // Clamping the position lets the end slides stand for positions outside the template.
    TSlideTemplate* slide = style->GetSlide(std::clamp(position, 0, std::max(last, 0)));
    SLM_ASSERT(slide != nullptr, " >> TWizardSlide.ReferencePictureIndex << ");
    return slide->GetImageCount();
  };
  const int32_t p = mSlideTemplate->Index();
  int64_t index = int64_t(mFirstPicture) + number - 1;
  // Positions past either end all count as the end slide: the sum is taken at once, so a huge
  // offset in a damaged style costs nothing.
  if (offset > 0) {
    const int64_t end = int64_t(p) + offset;  // exclusive
    for (int64_t position = p; position < std::min<int64_t>(end, last + 1); ++position) index += slots(int32_t(position));
    // Adds the positions past the last slide in one product. In the example above, offset 4 ends
    // at 5, two positions past the end, and adds 2 * 2 places: 1 + 3 + 2 + 4 = 10.
    if (end > last + 1) index += (end - std::max<int64_t>(p, last + 1)) * slots(last);
  } else if (offset < 0) {
    const int64_t k = -int64_t(offset);
    for (int64_t j = 1; j <= std::min<int64_t>(k, p); ++j) index -= slots(int32_t(p - j));
    // The same towards the front: from position 1, offset -3 takes one real step and counts the
    // first slide twice more.
    if (k > p) index -= (k - std::max<int64_t>(p, 0)) * slots(0);
  }
  // Whatever falls before the first picture becomes -1, which GetPicture refuses, so the place is
  // marked as unfilled.
  return static_cast<int32_t>(std::clamp<int64_t>(index, -1, INT32_MAX));
}

void TWizardSlide::PlaceReference(TIniObject* object, int32_t offset, int32_t number) {
  TPictureInfo picture;
  // An unfilled reference is marked with both numbers in one field, for example ":-1,2" for offset
  // -1 and number 2.
  if (GetPicture(ReferencePictureIndex(offset, number), picture)) PlaceFile(object, picture, false);
  else MarkUnfilledPlace(object, u":" + IntToStrW(offset) + u"," + IntToStrW(number));
}

void TWizardSlide::PlacePictures(TIniSection* section) {
  // Numbered places are filled first; references are then found by name among images and videos.
  ForEachIndexedObject(section, section, [this](TIniList*, TIniObject* object, bool&) { PlacePicture(object); });
  auto reference = [this](TIniObject* object, bool&) {
    int32_t offset = 0, number = 0;
    if (ParseReference(object->GetName(), offset, number)) PlaceReference(object, offset, number);
  };
  ForEachObjectOfClass(section, u"Image", reference);
  ForEachObjectOfClass(section, u"Video", reference);
  TPictureInfo first;
  // Without a real first picture the section keeps the placeholder name written by FillSection,
  // and the text stays the template's.
  if (!GetPicture(mFirstPicture, first)) return;
  section->WriteString(u"Picture", first.FileName);
  TIniObject* comment = FindTextComment(section->FindObject(u"Container"));
  // The template's text is replaced when the picture has text or its flag is set, so a set flag
  // with empty text clears the comment.
  if (comment == nullptr || (first.Text.empty() && !first.TextFlag)) return;
  TTextLines lines;
  SplitAtBars(first.Text, lines);
  std::u16string text;
  JoinQuotedLines(lines, text);
  // The text is escaped here and therefore stored raw; setting it as a plain value could escape it
  // again.
  comment->FindOrAddKey(u"Text")->SetRawValue(EscapeIniValue(text));
}

// Ties a key point to a slide mark where its scaled moment meets one. At scale 2, with a 5000 ms
// slide, a 2000 ms transition and no next effect, moment 5000 becomes 10000 and is the slide's
// end, moment 2000 becomes 4000 and is the transition's end, and moment 1000 is written as 2000
// from the beginning.
void TWizardSlide::RetimeKeyPoint(TIniObject* keyPoint, const TTemplateTimes& times) {
  const int64_t moment = GetKeyPointTime(keyPoint, times.Effect, times.Time, times.NextEffect);
  const int32_t scaled = RoundHalfEven(std::clamp(moment * mBuilder->GetScaleTime(), double(INT32_MIN), double(INT32_MAX)));
  const int32_t effect = times.BuiltEffect;
  // Tested first, so a moment that is both the transition's end and the slide's end counts as the
  // slide's end.
  if (int64_t(scaled) == int64_t(times.NextEffect) + std::max(times.BuiltTime, effect)) {
    keyPoint->WriteString(u"Origin", u"SlideEnd");
    keyPoint->WriteString(u"Time", u"0");
  } else if (effect != 0 && scaled == effect) {
    keyPoint->WriteString(u"Origin", u"PrevEffectEnd");
    keyPoint->WriteString(u"Time", u"0");
  } else {
    keyPoint->WriteString(u"Origin", u"SlideBegin");
    WriteInteger(keyPoint->FindOrAddKey(u"Time"), scaled);
  }
}

void TWizardSlide::RetimeKeyPoints(TIniSection* section) {
  // The template's own times and the built ones, read once for the slide.
  TTemplateTimes times;
  times.Time = mSlideTemplate->GetTime();
  times.Effect = mSlideTemplate->GetEffectTime();
  times.NextEffect = mSlideTemplate->GetNextEffectTime();
  times.BuiltTime = GetTime();
  times.BuiltEffect = GetEffectTime();
  ForEachObjectOfClass(section, u"KeyPoint", [&](TIniObject* keyPoint, bool&) { RetimeKeyPoint(keyPoint, times); });
}

// Writes the values chosen for the style's properties into the built objects, key by key. A
// property of the slide goes before one of the whole template with the same identifier, and each
// reads its values from the matching place: the slide's parameters or the builder's.
void TWizardSlide::ApplyProperties(TIniObject* root) {
  const int32_t count = mSlideTemplate->KeyCount();
  for (int32_t i = 0; i < count; ++i) {
    TBaseKey* key = mSlideTemplate->GetKey(i);
    if (key == nullptr) continue;
    TBaseProp* prop = mSlideTemplate->FindProp(key->GetGuid());
    TIniObject* values = prop != nullptr ? GetPropertyObject(prop->GetGuid()) : nullptr;
    if (prop == nullptr) {
      prop = mBuilder->GetTemplate()->FindProp(key->GetGuid());
      if (prop == nullptr) continue;
      values = mBuilder->GetPropertyObject(prop->GetGuid());
    }
    const std::u16string subtype = prop->GetSubtype();
    if (subtype == u"function" || subtype == u"text") {
      const std::u16string value = ReadString(values, u"propvalue0", u"");
      // No value chosen means the template's own stays.
      if (value.empty()) continue;
      TIniItem* target = ResolveObjectPath(root, key->GetName(), true);
      // Only a key takes a value: a path that names an object (or nothing) changes nothing.
      if (target == nullptr || dynamic_cast<TIniList*>(target) != nullptr) continue;
      const int32_t subfield = key->GetSubfield();
      if (subfield == -1) {
        target->SetValue(value);
        continue;
      }
      std::vector<std::u16string> parts;
      SplitTrimmedList(target->GetValue(), parts, INT32_MAX - 1);
      // Only the addressed part of a comma list changes: "10,20,30" with subfield 1 and value "50"
      // becomes "10,50,30". A subfield past the end replaces nothing.
      if (subfield >= 0 && static_cast<size_t>(subfield) < parts.size()) parts[static_cast<size_t>(subfield)] = value;
      std::u16string joined;
      for (size_t p = 0; p < parts.size(); ++p) joined += (p ? u"," : u"") + parts[p];
      target->SetValue(joined);
      continue;
    }
    TIniObject* target = FindObjectByPath(root, key->GetName());
    if (target == nullptr) continue;
    std::vector<std::u16string> fields;
    const std::u16string list = key->GetFields();
    if (!list.empty()) SplitTrimmedList(list, fields, INT32_MAX - 1);
    // Without a field list, the property's keys are all copied to the object, raw so that escaped
    // text arrives unchanged; nested objects are skipped.
    if (fields.empty()) {
      for (int32_t k = 0; k < values->Count(); ++k) {
        TIniItem* item = values->Items(k);
        if (item != nullptr && item->IsKey()) target->FindOrAddKey(item->GetName())->SetRawValue(item->GetRawValue());
      }
      continue;
    }
    for (const std::u16string& field : fields) {
      TIniItem* source = field.empty() ? nullptr : ResolveObjectPath(values, field, false);
      // A field the user's values don't hold as a key leaves the target as it was.
      if (source == nullptr || !source->IsKey()) continue;
      TIniItem* item = ResolveObjectPath(target, field, true);
      if (item != nullptr && dynamic_cast<TIniList*>(item) == nullptr) item->SetRawValue(source->GetRawValue());
    }
  }
}

// Loads the template slide once more into a scratch document to get its text object as it was
// before the user's text and properties, then rescales the built text's keyframes by comparing
// both. The scratch document has to live until that call ends, as it owns the original.
void TWizardSlide::MatchTextSize(TIniObject* root) {
  TIniObject* built = FindTextComment(root);
  if (built == nullptr) return;
  auto scratch = MakeRef<TIniFile>();
  TIniSection* section = scratch->FindOrAddSection(u"Scratch");
  FillSection(section);
  TIniObject* original = FindTextComment(FindNextObjectOfClass(section, u"Root", nullptr));
  if (original != nullptr) RescaleTextKeyframesFrom(original, built);
}

// --- video clips ------------------------------------------------------------------------------------

TVideoClipParser::TVideoClipParser(TIniSection* targetTracks, TIniList* templateClips)
    : mTargetTracks(targetTracks), mTemplateClips(templateClips) {}

// Groups the document's videos by file over successive calls. Videos with neither an image index
// nor a clip identifier take no part.
void TVideoClipParser::CollectSlide(TIniList* section, int32_t slideIndex) {
  ForEachObjectOfClass(section, u"Video", [&](TIniObject* video, bool&) {
    const std::u16string index = KeyText(video, u"ImageIndex");
    const std::u16string clipGuid = KeyText(video, u"ClipGUID");
    if (index.empty() && clipGuid.empty()) return;
    // A video tied to a template clip is grouped under that clip's file; its own file name is used
    // only when the clip is missing or names none.
    TIniObject* clip = clipGuid.empty() ? nullptr : FindVideoClipByGuid(mTemplateClips, clipGuid);
    std::u16string file = clip != nullptr ? KeyText(clip, u"FileName") : std::u16string();
    if (file.empty()) file = KeyText(video, u"FileName");
    if (file.empty()) return;
    // Names that differ only in case fall into one group, which keeps the spelling met first.
    const std::u16string folded = FoldCaseAllW(file);
    auto found = std::find_if(mFiles.begin(), mFiles.end(),
                              [&](const TCollection& c) { return FoldCaseAllW(c.FileName) == folded; });
    if (found == mFiles.end()) {
      mFiles.push_back(TCollection{file, {}, 0});
      // Adding to the vector may move its elements, so the iterator is taken anew.
      found = mFiles.end() - 1;
    }
    // The objects stay the document's: they must not be freed or replaced between collecting and
    // MakeClips.
    found->Objects.push_back(video);
    // A later slide overwrites an earlier one, so the last slide with a numbered video of this
    // file counts as the start.
    if (!index.empty()) found->StartSlide = slideIndex;
  });
}

void TVideoClipParser::MakeClips() {
  for (const TCollection& files : mFiles) {
    // A clip exists to share one file between objects; a file used once needs none.
    if (files.Objects.size() < 2) continue;
    const std::u16string caption = FileBaseName(files.FileName);
    TIniObject* clip = TIniObject::Create(mTargetTracks, u"VidClip_" + caption, u"VideoClip");
    // The name as the first object wrote it: file names are not folded on this system.
    clip->WriteString(u"FileName", files.FileName);
    WriteInteger(clip->FindOrAddKey(u"Duration"), VideoFileDuration(ExpandedUserFile(files.FileName)));
    clip->WriteString(u"StartVideoTime", u"0");
    clip->WriteString(u"StartSLMTime", u"0");
    clip->WriteString(u"LoadFromDisk", u"0");
    clip->WriteString(u"Mute", u"0");
    clip->WriteString(u"ClipCaption", caption);
    const std::u16string clipGuid = NewGuidText();
    clip->WriteString(u"ClipGUID", clipGuid);
    for (TIniObject* video : files.Objects) {
      // A numbered video becomes the clip's master: both get the same new identifier. With several
      // numbered videos the last one's identifier remains in the clip.
      if (video->FindKey(u"ImageIndex") != nullptr) {
        WriteInteger(clip->FindOrAddKey(u"StartSlideIdx"), files.StartSlide);
        const std::u16string master = NewGuidText();
        clip->WriteString(u"MasterID", master);
        video->WriteString(u"GUID", master);
      }
      // Replaces a clip identifier taken over from the template, which would not lead to the clip
      // made here.
      video->WriteString(u"ClipGUID", clipGuid);
      video->WriteString(u"FileName", files.FileName);
    }
  }
}

void BuildVideoClips(TIniFile* document, TIniList* templateTracks) {
  if (document == nullptr) return;
  // One parser sees the slides in order before making clips, since a file's uses may be spread
  // over the whole project.
  auto parser = MakeRef<TVideoClipParser>(document->FindOrAddSection(u"Tracks"), templateTracks);
  const int32_t count = ReadInteger(FindKey(document->FindSection(u"Times"), u"opt_slidescount"), 0);
  for (int32_t i = 0; i < count; ++i) parser->CollectSlide(document->FindSection(SlideSectionName(i)), i);
  parser->MakeClips();
}

// --- unit routines ------------------------------------------------------------------------------------

void SetPropertyValues(TIniObject* object, const std::vector<std::u16string>& values) {
  if (object == nullptr || values.empty()) return;
  object->Clear();
  for (size_t i = 0; i < values.size(); ++i) object->WriteString(u"propvalue" + IntToStrW(static_cast<int32_t>(i)), values[i]);
}

std::u16string GetKeyValue(TBaseKey* key) {
  TIniItem* target = key != nullptr ? key->GetTarget() : nullptr;
  if (target == nullptr) return std::u16string();
  const std::u16string value = target->GetValue();
  const int32_t subfield = key->GetSubfield();
  if (subfield < 0) return value;
  std::vector<std::u16string> parts;
  SplitTrimmedList(value, parts, subfield);
  // A subfield past the end of the list gives an empty string, the same as a key without a target.
  return static_cast<size_t>(subfield) < parts.size() ? parts[static_cast<size_t>(subfield)] : std::u16string();
}

}  // namespace slm
