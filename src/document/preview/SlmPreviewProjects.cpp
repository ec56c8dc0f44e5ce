/*
 * Builds small documents in memory that play one transition, either between slides copied from a
 * project or between two slides that show the effect buffers. Both builders copy the project's
 * Main first and set the preview options on that copy afterwards, because the copy would overwrite
 * them. They also fill Times and the slides, and bring the project's effect sections over last. A
 * TRef holds the new document until Detach passes it to the caller.
 */
#include "document/preview/SlmPreviewProjects.h"

#include "document/files/SlmIniUtils.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"

namespace slm {

namespace {

// An n of 0 or below gives 0 without a lookup, so the time before the first slide needs no stored
// key.
int32_t SyncPosition(TIniFile* document, int32_t n) {
  return n <= 0 ? 0 : ReadInteger(FindNumberedKey(FindSection(document, u"Times"), u"opt_synchpos", n), 0);
}

// A slide section copied from the project: no Music object, muted videos, no end action.
TIniSection* CopySlide(TIniFile* source, const std::u16string& name, TIniFile* target, const std::u16string& as) {
  TIniSection* slide = target->FindOrAddSection(as);
  // A slide number that the project does not have, such as the one after its last slide, gives an
  // empty slide, and the steps below still run on it.
  if (TIniSection* from = FindSection(source, name)) slide->Assign(from);
  // These edits follow the copy, which brings the project's music, sound and end action along.
  RemoveMusicObject(slide);
  MuteAllVideos(slide);
  slide->WriteString(u"Pers_EndAction", u"");
  return slide;
}

void ResetEffectObject(TIniList* slideSection, const char16_t* ref, const char16_t* stdidx) {
  TIniObject* effect = FindOrAddEffectObject(slideSection, true);
  // Emptied first, so that no setting of the slide's former effect remains beside the two keys.
  effect->Clear();
  effect->WriteString(u"ref", ref);
  effect->WriteString(u"stdidx", stdidx);
}

// A slide whose picture is one of the effect buffers.
void AddBufferSlide(TIniFile* document, const char16_t* section, const char16_t* object, const char16_t* buffer) {
  TIniSection* slide = document->FindOrAddSection(section);
  TIniObject* root = TIniObject::Create(slide, u"Container", u"Root");
  TIniObject* image = TIniObject::Create(root, object, u"Image");
  image->WriteString(u"GUID", NewGuidText());
  image->WriteString(u"ImageName", u"IAmRandomFileName");
  image->WriteString(u"ReplaceWithEffectBuffer", buffer);
  image->WriteString(u"FitMode", u"Cover");
  TIniObject::Create(image, u"KeyPoint1", u"KeyPoint");
}

}  // namespace

void SetPreviewOptions(TIniList* main, TIniList* times, int32_t slideCount) {
  WriteInteger(FindOrAddKey(times, u"opt_slidescount"), slideCount);
  // The slide count is already written at this point, so a null Main loses the playback options
  // but not the count.
  if (main == nullptr) return;
  main->WriteString(u"opt_repeat", u"repeat");
  for (const auto& [key, value] : {std::pair<const char16_t*, const char16_t*>{u"opt_syncmode", u"1"},
                                   {u"opt_manualshow", u"0"},
                                   {u"opt_pausewheninactive", u"0"},
                                   {u"opt_logo", u"0"},
                                   {u"opt_scr_unsharpamount", u"0"}})
    main->WriteString(key, value);
  RemoveMusicObject(main);
  FindOrAddEffectObject(main, true);
}

void SetSlideEffect(TIniList* slideSection, TIniObject* effect) {
  TIniObject* own = FindOrAddEffectObject(slideSection, true);
  // Without a given effect the slide keeps its own. The last test keeps an object from being
  // assigned to itself.
  if (own != nullptr && effect != nullptr && effect != own) own->Assign(effect);
}

void SetQuickTransition(TIniList* slideSection) { ResetEffectObject(slideSection, u"quick", u"3"); }

void SetDefaultTransition(TIniList* slideSection) { ResetEffectObject(slideSection, u"default", u"0"); }

void CopyEffectSections(TIniFile* source, TIniFile* target) {
  if (source == nullptr || target == nullptr) return;
  for (int32_t i = 0; i < GetCount(source->Sections()); ++i) {
    TIniSection* section = source->Sections()->GetSection(i);
    // A search with rfind from position 0 can match only at the start, so this tests the prefix;
    // case matters.
    if (section->RawName().ToStdString().rfind("effect_", 0) != 0) continue;
    target->FindOrAddSection(section->GetName())->Assign(section);
  }
}

TIniFile* BuildTransitionPreviewProject(TIniFile* document, int32_t slide, TIniObject* effect, int32_t& duration) {
  TRef<TIniFile> preview = MakeRef<TIniFile>();
  TIniSection* main = preview->FindOrAddSection(u"Main");
  if (TIniSection* from = FindSection(document, u"Main")) main->Assign(from);
  TIniSection* times = preview->FindOrAddSection(u"Times");
  if (slide > 0) {
    SetPreviewOptions(main, times, 2);
    // Times are shifted so that the first copied slide starts at 0. For slide 2 and stored
    // positions 4000, 9000 and 15000, duration becomes 5000 and the two positions become 5000 and
    // 11000.
    const int32_t before = SyncPosition(document, slide - 1);
    duration = SyncPosition(document, slide) - before;
    WriteInteger(times->FindOrAddKey(u"opt_synchpos1"), duration);
    WriteInteger(times->FindOrAddKey(u"opt_synchpos2"), SyncPosition(document, slide + 1) - before);
    // The first copy loses its own transition to the quick one; the second carries the effect to
    // be shown.
    SetQuickTransition(CopySlide(document, u"Slide" + IntToStrW(slide), preview.Get(), u"Slide1"));
    SetSlideEffect(CopySlide(document, u"Slide" + IntToStrW(slide + 1), preview.Get(), u"Slide2"), effect);
  } else {
    SetPreviewOptions(main, times, 1);
    WriteInteger(times->FindOrAddKey(u"opt_synchpos1"), SyncPosition(document, 1));
    // No slide comes before the first one, so there is no leading part to report.
    duration = 0;
    SetSlideEffect(CopySlide(document, u"Slide1", preview.Get(), u"Slide1"), effect);
  }
  CopyEffectSections(document, preview.Get());
  return preview.Detach();
}

TIniFile* BuildEffectPreviewProject(TIniFile* document, int32_t duration) {
  TRef<TIniFile> preview = MakeRef<TIniFile>();
  TIniSection* main = preview->FindOrAddSection(u"Main");
  if (TIniSection* from = FindSection(document, u"Main")) main->Assign(from);
  const int32_t time = ReadInteger(FindKey(FindObjectOfClass(main, u"TheEffect", u"AnEffect"), u"time"), 2000);
  TIniSection* times = preview->FindOrAddSection(u"Times");
  WriteInteger(times->FindOrAddKey(u"opt_synchpos1"), duration);
  // With a duration of 1000 and an effect time of 2000 the positions are 1000 and 4000, which
  // leaves the second slide its effect time plus one more duration.
  WriteInteger(times->FindOrAddKey(u"opt_synchpos2"), time + 2 * duration);
  SetPreviewOptions(main, times, 2);
  AddBufferSlide(preview.Get(), u"Slide1", u"slide1", u"1");
  SetQuickTransition(preview->FindSection(u"Slide1"));
  AddBufferSlide(preview.Get(), u"Slide2", u"slide2", u"2");
  SetDefaultTransition(preview->FindSection(u"Slide2"));
  CopyEffectSections(document, preview.Get());
  return preview.Detach();
}

}  // namespace slm
