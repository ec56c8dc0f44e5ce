/*
 * Reads and edits a slide show's ini tree: tests a slide for motion, looks up sync positions,
 * judges the screen ratio and swaps the show's sound. The functions keep no state, so the tree
 * passed in holds everything they read or change. Replacing the sound works on the slides first,
 * then "Main", then "Tracks", and reuses the single-section music removal for the first two.
 */
#include "document/files/SlmIniUtils.h"

#include <cmath>

#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm {

namespace {

// Walks the children of a node: a second keyframe among one node's children, or a moving object,
// ends the walk.
bool HasMotion(TIniList* node, bool ignoreDeltaTimes) {
  // The count belongs to this node alone, as each recursive call starts its own: two children
  // holding one keyframe each are still static, one child holding two is not.
  int32_t keyPoints = 0;
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    if (IsObjectOfClass(child, u"KeyPoint")) {
      if (++keyPoints >= 2) return true;
      continue;
    }
    // A KeyPoint has already been skipped above, so delta times are read from the other kinds of
    // child only.
    if (!ignoreDeltaTimes && (ReadFloat(child->FindKey(u"DeltaTime1"), 0) != 0 ||
                              ReadFloat(child->FindKey(u"DeltaTime2"), 0) != 0))
      return true;
    if (HasMotion(child, ignoreDeltaTimes)) return true;
  }
  return false;
}

}  // namespace

bool IsStaticSlide(TIniList* section, bool ignoreDeltaTimes) {
  return section == nullptr || !HasMotion(section, ignoreDeltaTimes);
}

int32_t GetSyncPos(int32_t n, TIniFile* document) {
  if (n == 0) return 0;
  return ReadInteger(FindNumberedKey(FindSection(document, u"Times"), u"opt_synchpos", n), 0);
}

bool IsWideScreenShow(TIniFile* document, double& ratio) {
  SLM_ASSERT(document != nullptr, "IsWideScreenShow without a document");
  const int32_t width = document->ReadInteger(u"Main", u"opt_scr_width", 640);
  const int32_t height = document->ReadInteger(u"Main", u"opt_scr_height", 480);
  // The cast keeps the fraction: 1920 x 1080 gives 1.7778, within 0.01 of 1.78, while the default
  // 640 x 480 gives 1.3333 and matches none.
  ratio = height == 0 ? 0 : static_cast<double>(width) / height;
  for (double wide : {1.67, 1.6, 1.78})
    if (std::fabs(ratio - wide) <= 0.01) return true;
  return false;
}

void RemoveMusicObject(TIniList* section) {
  if (TIniObject* music = FindMusicObject(section)) music->Free();
}

void ReplaceShowSound(TIniFile* document, const std::u16string& soundFile, int32_t durationMs) {
  if (document == nullptr) return;
  // Slides are numbered from 1 without gaps; the first missing number ends the loop.
  for (int32_t i = 1;; ++i) {
    TIniSection* slide = document->FindSection(u"Slide" + IntToStrW(i));
    if (slide == nullptr) break;
    RemoveMusicObject(slide);
    MuteAllVideos(slide);
  }
  TIniSection* main = document->FindSection(u"Main");
  // The old music goes before the new object is created, so that "Main" does not end up with both.
  RemoveMusicObject(main);
  if (main == nullptr) return;
  TIniObject* music = TIniObject::Create(main, u"Music", u"Music");
  TIniObject::Create(music, u"MusicOptions", u"TMusicOptions")->WriteString(u"IsRepeat", u"0");
  TIniObject* track = TIniObject::Create(music, u"Track1", u"TMusicTrack");
  for (const char16_t* key : {u"IsRepeat", u"IsMute", u"Locked"}) track->WriteString(key, u"0");
  TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
  item->WriteString(u"FileName", soundFile);
  WriteInteger(item->FindOrAddKey(u"Duration"), durationMs);
  for (const char16_t* key : {u"StartTime", u"CrossMode", u"Cross", u"Pause", u"FadeIn", u"FadeOut"})
    item->WriteString(key, u"0");
  item->WriteString(u"Volume", u"100");
  item->WriteString(u"GUID", NewGuidText());
  if (TIniSection* tracks = document->FindSection(u"Tracks"))
    for (TIniObject* clip = tracks->FirstObject(); clip != nullptr; clip = tracks->NextObject(clip))
      if (IsObjectOfClass(clip, u"VideoClip")) clip->WriteString(u"Mute", u"1");
}

}  // namespace slm
