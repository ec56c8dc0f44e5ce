// Sound, comments, containers, times and dialogs of older projects.
#include "document/convert/SlmProjectConverter1.h"
#include "document/convert/SlmUpgradeSteps.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm::convert {

// Upgrades an older project's INI tree in place: the steps find sections of the document, move or
// rename keys and objects, and delete what they replace. They share no other state, so one step's
// result reaches the next through the document. Order matters: Step20SoundComments computes
// durations from opt_synchpos keys that Step26Times moves out of Main, and Step23Containers looks
// for dialog_help, which Step32Dialogs renames. Step22CropsAndComments and ContainerRewrite take
// one section each, so slides and dialogs share them. Step16MusicLists only calls a hook, and does
// nothing when none is set.
void Step16MusicLists(TUpgradeContext& ctx) {
  if (ConvertOldMusicListsHook != nullptr) ConvertOldMusicListsHook(ctx.Document, ctx.ProjectFile, ctx.OldProjectFolder);
}

// If there are several TMusicTrack children the last one receives the items, because the loop
// keeps overwriting track. With none, the items stay where they are.
void Step19MusicItems(TUpgradeContext& ctx) {
  TIniObject* music = FindMusicObject(ctx.Document->FindSection(u"Main"));
  TIniObject* track = nullptr;
  for (TIniObject* child : ChildObjects(music))
    if (IsClass(child, u"TMusicTrack")) track = child;
  if (track == nullptr) return;
  for (TIniObject* child : ChildObjects(music))
    if (IsClass(child, u"TMusicItem")) MoveItem(child, track);
}

// Turns each slide's TSoundComment into an item of one Comments track in Main. A fresh GUID,
// written to the item and appended to the slide's LinkedAudio, ties the two together.
void Step20SoundComments(TUpgradeContext& ctx) {
  TIniSection* main = ctx.Document->FindSection(u"Main");
  if (main == nullptr) return;
  const bool full = RdStr(main, u"opt_fullyplaysound") == u"1";
  DeleteKey(main, u"opt_fullyplaysound");
  TIniObject* comments = nullptr;
  int32_t converted = 0;
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t n) {
    TIniObject* music = FirstChildOfClass(slide, u"Music");
    if (music == nullptr) return;
    if (TIniObject* comment = FirstChildOfClass(music, u"TSoundComment")) {
      // Without full play a comment lasts as long as its slide: with opt_synchpos1 at 5000 and
      // opt_synchpos2 at 12000, slide 2 gets 7000. Slide 1 counts from 0 when opt_synchpos0 is
      // absent. The 64-bit cast keeps the subtraction from overflowing.
      const int64_t duration = full ? RdInt(comment, u"Duration", 0)
                                    : static_cast<int64_t>(RdInt(main, u"opt_synchpos" + IntToStrW(n), 0)) -
                                          RdInt(main, u"opt_synchpos" + IntToStrW(n - 1), 0);
      if (comments == nullptr) {
        TIniObject* mainMusic = FindMusicObject(main);
        if (mainMusic == nullptr) mainMusic = TIniObject::Create(main, u"Music", u"Music");
        comments = TIniObject::Create(mainMusic, u"Comments", u"TMusicTrack");
        WrStr(comments, u"FileName", u"");
      }
      TIniObject* item = TIniObject::Create(comments, u"Item" + IntToStrW(++converted), u"TMusicItem");
      const std::u16string guid = NewGuidText();
      WrStr(item, u"GUID", guid);
      const std::u16string linked = RdStr(slide, u"LinkedAudio");
      WrStr(slide, u"LinkedAudio", linked.empty() ? guid : linked + u"," + guid);
      WrStr(item, u"FileName", RdStr(comment, u"FileName"));
      WrStr(item, u"StartTime", RdStr(comment, u"StartTime", u"0"));
      WrStr(item, u"Pause", RdStr(comment, u"Pause"));
      WrStr(item, u"FadeIn", RdStr(comment, u"FadeIn", u"0"));
      WrStr(item, u"FadeOut", RdStr(comment, u"FadeOut", u"0"));
      WrStr(item, u"Volume", RdStr(comment, u"Volume", u"100"));
      WrStr(item, u"VolumeParams", RdStr(comment, u"VolumeParams"));
      WrInt(item, u"Duration", duration);
    }
    // Must come last, because comment is a child of music. The slide's Music object goes even when
    // it held no sound comment.
    RemoveItem(music);
  });
}

namespace {

std::u16string EscapedLines(const std::vector<std::u16string>& lines) {
  return EscapeIniValue(JoinTexts(lines, u"\r\n")).ToWide();
}

}  // namespace

void Step22CropsAndComments(TIniList* section) {
  for (TIniObject* node : AllObjects(section, false)) {
    if (!IsClass(node, u"Image")) continue;
    const std::vector<std::u16string> crop = SplitText(RdStr(node, u"CropRect"), u',');
    // Six fields a,b,c,d,e,f become e,b,f,d. Other field counts are left alone, so the four-field
    // result would not be reordered again.
    if (crop.size() == 6) WrStr(node, u"CropRect", crop[4] + u"," + crop[1] + u"," + crop[5] + u"," + crop[3]);
  }
  for (TIniObject* node : AllObjects(section, false)) {
    if (IsClass(node, u"TextComment")) {
      // Changed before the class check below, so that a former TextComment gets its caret lines
      // converted like a plain Text node. IsComment keeps the two distinguishable.
      node->SetValue(u"Text");
      WrInt(node, u"IsComment", 1);
    }
    if (!IsClass(node, u"Text")) continue;
    std::vector<std::u16string> lines;
    SplitCaretLines(RdStr(node, u"Text"), lines);
    WrStr(node, u"Text", EscapedLines(lines));
  }
}

void Step22ShowDefaults(TUpgradeContext& ctx) {
  TIniSection* main = ctx.Document->FindOrAddSection(u"Main");
  DeleteKey(main, u"opt_scr_unsharpthreshold");
  const int32_t count = RdInt(main, u"opt_defcomment_count", 0);
  std::vector<std::u16string> lines;
  for (int32_t i = 1; i <= count && i <= 10000; ++i) {
    lines.push_back(RdStr(main, u"opt_defcomment" + IntToStrW(i)));
    DeleteKey(main, u"opt_defcomment" + IntToStrW(i));
  }
  DeleteKey(main, u"opt_defcomment_count");
  WrStr(main, u"Comment_DefText", EscapedLines(lines));
  // Seconds and milliseconds merge into one value: 7 and 250 give 7250, and 5000 results when both
  // keys are absent. Widening first keeps the product from overflowing.
  WrInt(main, u"DefDuration", static_cast<int64_t>(RdInt(main, u"opt_timerint", 5)) * 1000 + RdInt(main, u"opt_TimerMs", 0));
  DeleteKey(main, u"opt_timerint");
  DeleteKey(main, u"opt_TimerMs");
}

// Children are collected before any is moved, so the moves do not disturb the walk. Root, AnEffect
// and Music stay directly in the section. Run it once per section, since a second run adds another
// Container.
void ContainerRewrite(TIniList* section) {
  std::vector<TIniObject*> moving;
  for (TIniObject* node : ChildObjects(section))
    if (!IsClass(node, u"Root") && !IsClass(node, u"AnEffect") && !IsClass(node, u"Music")) moving.push_back(node);
  TIniObject* container = TIniObject::Create(section, u"Container", u"Root");
  for (TIniObject* node : moving) {
    MoveItem(node, container);
    if (RdStr(node, u"GUID").empty()) WrStr(node, u"GUID", NewGuidText());
  }
}

void Step23Containers(TUpgradeContext& ctx) {
  ForEachSlide(ctx.Document, [&](TIniSection* slide, int32_t) {
    ContainerRewrite(slide);
    const std::u16string picture = RdStr(slide, u"Picture");
    if (!picture.empty() && RdStr(slide, u"SlideID").empty()) WrStr(slide, u"SlideID", FileBaseName(picture));
  });
  // Slides had their crops and texts converted in Step22Transitions; dialogs get that here, before
  // their nodes move into the container.
  auto dialog = [&](TIniSection* section) {
    RemoveItem(FirstChildOfClass(section, u"Music"));
    Step22CropsAndComments(section);
    ContainerRewrite(section);
  };
  for (int32_t n = 1;; ++n) {
    TIniSection* section = ctx.Document->FindSection(u"dialog_" + IntToStrW(n) + u"_");
    if (section == nullptr) break;
    dialog(section);
  }
  if (TIniSection* help = ctx.Document->FindSection(u"dialog_help")) dialog(help);
}

void Step26Times(TUpgradeContext& ctx) {
  TIniSection* main = ctx.Document->FindOrAddSection(u"Main");
  TIniSection* times = ctx.Document->FindOrAddSection(u"times");
  for (const char16_t* key : {u"opt_synch_count", u"opt_synch_pointscount", u"opt_nav_hideonstartup", u"opt_autosynch",
                              u"opt_random", u"stw_show", u"stw_caption", u"opt_startupwidth", u"opt_startupheight",
                              u"opt_usemusic", u"opt_hc2_hideonstartup", u"opt_scr_noexclusive"})
    DeleteKey(main, key);
  MoveKey(main, u"opt_slidescount", times, u"opt_slidescount");
  // Stops at the first missing number. Step20SoundComments and Step24CustomEffects read sync
  // points from Main, so both have to run before this.
  for (int32_t k = 1; HasKey(main, u"opt_synchpos" + IntToStrW(k)); ++k)
    MoveKey(main, u"opt_synchpos" + IntToStrW(k), times, u"opt_synchpos" + IntToStrW(k));
}

// The content of VideoBoss replaces what Tracks held, except for unnamed non-list items, which
// stay. Without a VideoBoss object, Tracks is left as it is.
void Step30VideoTracks(TUpgradeContext& ctx) {
  TIniSection* main = ctx.Document->FindOrAddSection(u"Main");
  TIniObject* boss = FirstChildOfClass(main, u"VideoBoss");
  if (boss == nullptr) return;
  TIniSection* tracks = ctx.Document->FindOrAddSection(u"Tracks");
  auto isBlank = [](TIniItem* item) { return item->GetName().empty() && dynamic_cast<TIniList*>(item) == nullptr; };
  std::vector<TIniItem*> old;
  for (int32_t i = 0; i < tracks->Count(); ++i)
    if (!isBlank(tracks->Items(i))) old.push_back(tracks->Items(i));
  for (TIniItem* item : old) RemoveItem(item);
  std::vector<TIniItem*> content;
  for (int32_t i = 0; i < boss->Count(); ++i) content.push_back(boss->Items(i));
  for (TIniItem* item : content) {
    if (isBlank(item)) continue;
    item->AddRef();
    item->Detach();
    item->Free();
    if (dynamic_cast<TIniObject*>(item) != nullptr)
      tracks->Add(item);
    else
      tracks->Insert(tracks->KeyInsertPos(), item);
  }
  RemoveItem(boss);
}

void Step32Dialogs(TUpgradeContext& ctx) {
  TIniFile* document = ctx.Document;
  RemoveItem(document->FindSection(u"dialog_startup"));
  TIniSection* help = document->FindSection(u"dialog_help");
  if (help == nullptr) return;
  // The built-in help dialogs that older versions wrote into every project would be dropped by
  // their digests; those texts are not known here, so every help dialog is kept as a dialog.
  int32_t n = 1;
  while (document->FindSection(u"dialog_" + IntToStrW(n) + u"_") != nullptr) ++n;
  // Takes the first free number: with dialog_1_ and dialog_2_ present, help becomes dialog_3_. The
  // new name no longer tells which dialog this is, so SlideID and the help key mark it.
  help->SetName(u"dialog_" + IntToStrW(n) + u"_");
  WrStr(help, u"SlideID", u"help");
  WrInt(help, u"help", 1);
}

}  // namespace slm::convert
