/*
 * Ties video objects to shared clips purely through keys in the document's nodes. An object's
 * "ClipGUID" leads to its clip, and the clip's "MasterID" compared with the object's "GUID" tells
 * whether it is the master. The menu built here carries keys that ApplyVideoClipsChoice turns back
 * into unlinking, making a master or linking. Undo is told about changed clips and about slides on
 * which other objects lost their master flag; the change to the passed object itself is not
 * reported from here.
 */
#include "editor/objecteditor/video/kvSlmVideoTrackHelper.h"

#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "slide/objects/SlmVideoObject.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

namespace {

constexpr const char* kTrackUnitPath = "SlmLib2\\ObjectEditor\\kvSlmVideoTrackHelper";

// The caller passes its own line, so a failure names the check that failed and not this helper.
void RequireTrackArgument(bool given, int line) {
  if (!given) AssertFailed("Assertion failure", kTrackUnitPath, line);
}

// The clip list when the project has one; looking never makes it.
TIniSection* ExistingTracks(TSlmProject* project) { return FindSection(project->GetIniFile(), u"Tracks"); }

// The clip the object links to, or nil.
TIniObject* LinkedClip(TSlmProject* project, TIniObject* video) {
  const std::u16string guid = KeyText(video, u"ClipGUID");
  // UnlinkVideoClip leaves an empty identifier, which means no link and must not be searched for.
  if (guid.empty()) return nullptr;
  return FindVideoClipByGuid(ExistingTracks(project), guid);
}

void MarkTracksChanged(TSlmProject* project) {
  // A project may have no undo store; the clip is then changed without a record.
  if (TAbstractSlmUndo* undo = project->GetUndo()) undo->SectionChanged(u"Tracks");
}

// A number of the object as fixed-point text (trailing zeros removed), the default when missing.
void CopyNumber(TIniObject* from, TIniObject* to, const char16_t* key, double def) {
  TIniItem* item = from->FindKey(key);
  const double value = item != nullptr ? item->ReadFloat(def) : def;
  // Written even when the source lacks the key, so a new clip has the number in any case: a
  // missing "Duration" arrives as 10000.
  to->FindOrAddKey(key)->WriteFloat(value);
}

void CopyFlag(TIniObject* from, TIniObject* to, const char16_t* key) {
  // Only the text "1" counts as set; a missing key or other text is written as false.
  to->FindOrAddKey(key)->WriteBool(ReadString(from, key, u"0") == u"1");
}

// Clears "Master" on the video objects below the node linked to the clip (without case); true
// when one changed.
bool ClearMasters(TIniList* node, const std::u16string& guid, TIniObject* keep) {
  bool changed = false;
  WalkObjects(node, false, [&](TIniObject* object) {
    if (object == keep || !IsObjectOfClass(object, u"Video")) return;
    if (!SameTextW(KeyText(object, u"ClipGUID"), guid)) return;
    if (TIniItem* master = object->FindKey(u"Master")) {
      // Objects already at "0", like those without the key, are left alone, so the result reports
      // real changes and undo is not told about untouched slides.
      if (master->GetValue() == u"0") return;
      master->WriteBool(false);
      changed = true;
    }
  });
  return changed;
}

std::u16string ClipsText(const char16_t* key, const char16_t* def) { return GetLangText(u"Objects", key, def); }

}  // namespace

int32_t GetVideoClipState(TSlmProject* project, TIniObject* video, std::u16string& caption) {
  RequireTrackArgument(project != nullptr, __LINE__);
  RequireTrackArgument(video != nullptr, __LINE__);
  // Cleared first, so an early return cannot leave the caller's old text beside kClipNone.
  caption.clear();
  TIniObject* clip = LinkedClip(project, video);
  if (clip == nullptr) return kClipNone;
  caption = KeyText(clip, u"ClipCaption");
  // Identifiers decide here, not the "Master" flag. A linked object just flagged by
  // MakeVideoMaster therefore still counts as kClipLinked until the clip's "MasterID" names it.
  return SameTextW(KeyText(video, u"GUID"), KeyText(clip, u"MasterID")) ? kClipMaster : kClipLinked;
}

void UnlinkVideoClip(TIniObject* video) {
  RequireTrackArgument(video != nullptr, __LINE__);
  // Only the object changes: the clip stays in "Tracks", and other objects keep their links to it.
  video->WriteString(u"ClipGUID", u"");
  video->FindOrAddKey(u"Master")->WriteBool(false);
}

void UpdateClipFromMaster(TSlmProject* project, TIniObject* video) {
  RequireTrackArgument(project != nullptr, __LINE__);
  RequireTrackArgument(video != nullptr, __LINE__);
  // Whether the object is the master is not checked. Callers must ensure it, since a merely linked
  // object would overwrite the values the others share.
  TIniObject* clip = LinkedClip(project, video);
  if (clip == nullptr) return;
  // A key missing on the object leaves the clip's value as it is.
  for (const char16_t* key :
       {u"FileName", u"Duration", u"StartVideoTime", u"StartSLMTime", u"FPSMultiplier", u"LoadFromDisk", u"Mute"})
    if (TIniItem* item = video->FindKey(key)) clip->FindOrAddKey(key)->SetRawValue(item->GetRawValue());
  MarkTracksChanged(project);
}

TIniObject* CreateVideoClip(TSlmProject* project, TIniObject* video, int32_t slideIndex) {
  RequireTrackArgument(project != nullptr, __LINE__);
  RequireTrackArgument(video != nullptr, __LINE__);
  // The new clip needs a section to live in, so the project is asked for it instead of
  // ExistingTracks, which can give null.
  TIniSection* tracks = project->GetTracksSection();
  const std::u16string file = KeyText(video, u"FileName");
  const std::u16string title = FileBaseName(file);
  std::u16string caption = title;
  // With clips "intro" and "intro (2)" present, a file titled "intro" fails twice and gets "intro
  // (3)". Captions must be unique because the clips menu uses them as keys and the first match
  // wins.
  for (int32_t n = 2; FindVideoClipByCaption(tracks, caption) != nullptr; ++n) caption = title + u" (" + IntToStrW(n) + u")";

  TIniObject* clip = TIniObject::Create(tracks, u"VidClip_" + caption, u"VideoClip");
  clip->WriteString(u"FileName", file);
  CopyNumber(video, clip, u"Duration", 10000);
  CopyNumber(video, clip, u"StartVideoTime", 0);
  CopyNumber(video, clip, u"StartSLMTime", 0);
  CopyNumber(video, clip, u"FPSMultiplier", 0);
  CopyFlag(video, clip, u"LoadFromDisk");
  CopyFlag(video, clip, u"Mute");
  // This makes GetVideoClipState report the object as kClipMaster.
  clip->WriteString(u"MasterID", KeyText(video, u"GUID"));
  const std::u16string guid = NewGuidText();
  clip->WriteString(u"ClipGUID", guid);
  // The same identifier in both nodes forms the link; an earlier link of the object is replaced.
  video->WriteString(u"ClipGUID", guid);
  clip->WriteString(u"ClipCaption", caption);
  clip->FindOrAddKey(u"StartSlideIdx")->WriteInteger(slideIndex);
  // Marked once, after the clip has all its keys.
  MarkTracksChanged(project);
  return clip;
}

void LinkVideoToClip(TSlmProject* project, TIniObject* video, int32_t clipIndex) {
  RequireTrackArgument(project != nullptr, __LINE__);
  RequireTrackArgument(video != nullptr, __LINE__);
  std::u16string guid, caption;
  GetVideoClipInfo(ExistingTracks(project), clipIndex, guid, caption);
  // The flag belonged to the earlier link; kept, it could make the object a second master of the
  // new clip.
  video->FindOrAddKey(u"Master")->WriteBool(false);
  video->WriteString(u"ClipGUID", guid);
}

void MakeVideoMaster(TSlmProject* project, TIniObject* video, int32_t slideIndex) {
  RequireTrackArgument(project != nullptr, __LINE__);
  RequireTrackArgument(video != nullptr, __LINE__);
  const std::u16string guid = KeyText(video, u"ClipGUID");
  if (guid.empty()) {
    CreateVideoClip(project, video, slideIndex);
    return;
  }
  if (KeyText(video, u"Master") == u"1") return;
  // The object's own tree (a slide's, a transition's or a dialog's), then every slide: a clip is
  // shared across slides, and two masters would leave the clip check to pick one by order.
  TIniList* root = video;
  while (root->Parent() != nullptr && dynamic_cast<TIniObject*>(root->Parent()) != nullptr) root = root->Parent();
  // The object's own tree goes first. When it is one of the project's slides, the walk below finds
  // nothing left to clear there and does not report that slide.
  ClearMasters(root, guid, video);
  TSlides* slides = project->GetSlides();
  TAbstractSlmUndo* undo = project->GetUndo();
  for (int32_t i = 0; slides != nullptr && i < slides->GetCount(); ++i) {
    TSlide* slide = slides->GetItem(i);
    TIniObject* slideRoot = slide != nullptr ? slide->GetRootObject() : nullptr;
    // The clearing stands before the undo test, so it also happens in a project without an undo
    // store.
    if (slideRoot != nullptr && ClearMasters(slideRoot, guid, video) && undo != nullptr) undo->SlideChanged(i);
  }
  video->FindOrAddKey(u"Master")->WriteBool(true);
}

TIniObject* VideoDataNode(TSlmProject* project, TIniObject* video) {
  RequireTrackArgument(project != nullptr, __LINE__);
  RequireTrackArgument(video != nullptr, __LINE__);
  TIniObject* clip = LinkedClip(project, video);
  // For a linked object this is the shared node, so a write through it also reaches the other
  // objects linked to the clip.
  return clip != nullptr ? clip : video;
}

std::vector<std::u16string> ListVideoClips(TSlmProject* project) {
  RequireTrackArgument(project != nullptr, __LINE__);
  std::vector<std::u16string> captions;
  // Null when the project has no clips; the loop then ends at once and the list is empty. Nodes of
  // other classes are skipped, so a position in the list counts clips, not nodes.
  TIniSection* tracks = ExistingTracks(project);
  for (TIniObject* clip = tracks ? tracks->FirstObject() : nullptr; clip != nullptr; clip = tracks->NextObject(clip))
    if (IsObjectOfClass(clip, u"VideoClip")) captions.push_back(KeyText(clip, u"ClipCaption"));
  return captions;
}

TMenuDesc* BuildVideoClipsMenu(TSlmProject* project) {
  RequireTrackArgument(project != nullptr, __LINE__);
  // Held by a reference while it is filled, so an exception does not leak the menu; Detach then
  // passes it to the caller.
  auto menu = TRef<TMenuDesc>::Adopt(New<TMenuDesc>(u"clips"));
  menu->AddItem(ClipsText(u"ComboVideo1", u"!ComboVideo1"), "-", true);
  menu->AddItem(ClipsText(u"ComboVideo2", u"!ComboVideo2"), "+", true);
  menu->AddSeparator();
  // The prefix appears only in the label. The key is the bare caption, which ApplyVideoClipsChoice
  // compares with the clips' captions.
  const std::u16string prefix = ClipsText(u"ComboVideo3", u"!ComboVideo3") + u": ";
  for (const std::u16string& caption : ListVideoClips(project))
    menu->AddItem(prefix + caption, WideToUTF8(caption), true);
  return menu.Detach();
}

bool ApplyVideoClipsChoice(TSlmProject* project, TIniObject* video, int32_t slideIndex, const std::u16string& key) {
  RequireTrackArgument(project != nullptr, __LINE__);
  RequireTrackArgument(video != nullptr, __LINE__);
  if (key == u"-") {
    UnlinkVideoClip(video);
    return true;
  }
  if (key == u"+") {
    MakeVideoMaster(project, video, slideIndex);
    return true;
  }
  const std::vector<std::u16string> captions = ListVideoClips(project);
  for (size_t i = 0; i < captions.size(); ++i) {
    if (captions[i] != key) continue;
    // The position in ListVideoClips serves as the clip index, so that list and GetVideoClipInfo
    // must count the same nodes in the same order.
    LinkVideoToClip(project, video, static_cast<int32_t>(i));
    return true;
  }
  // Reached, for example, when the chosen clip was removed or renamed after the menu was built.
  return false;
}

}  // namespace slm
