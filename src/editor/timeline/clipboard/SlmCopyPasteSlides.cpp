/*
 * Selected slides travel between projects as one ini document on the clipboard. Copying writes
 * each selected slide as a section numbered from 1, with the video clips it uses and the
 * definition of its transition beside it. Pasting walks those numbers, builds new slides with
 * fresh GUIDs, brings missing transitions and clips into the project, inserts the slides, and only
 * then merges their sound into the project's tracks. Numbering ties the two halves together:
 * section k belongs to effect index k - 1, so sections must stay gapless and in order.
 */
#include "editor/timeline/clipboard/SlmCopyPasteSlides.h"

#include <vector>

#include "document/files/ObjectUtils.h"
#include "document/files/SlmIniUtils.h"
#include "document/files/slmEffResourceUtils.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/timing/kvSlmMusicUtils.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "render/effects/SlmEffManager.h"
#include "toolkit/system/kvClipbrd.h"

namespace slm {

// Copy and paste both pass this text, so a change here must reach both at once.
const char16_t kSlidesClipboardHeader[] = u";Slidemill-Slides-Clipboard-V9";

namespace {

const char16_t kEffectsMacro[] = u"%effects%";

// Counted from 1, whereas the effect managers count slides from 0: the third copied slide is
// "Slide3" and its transition is asked for with index 2.
std::u16string SlideSectionName(int32_t k) { return u"Slide" + IntToStrW(k); }

// The handler is optional; without one the text is dropped and the copy or paste goes on.
void Warn(const TSlideClipboardHost& host, const std::u16string& text) {
  if (host.OnWarning) host.OnWarning(text);
}

std::u16string MissingEffectText(const std::u16string& name) {
  return u"The transition \"" + name + u"\" was found nowhere; the slide goes without it.";
}

// The slide's transition becomes the project's default one.
void DropSlideEffect(TIniList* section) {
  // The old object has to go first, otherwise the second call would find it again and keep its
  // reference.
  if (TIniObject* effect = FindOrAddEffectObject(section, false)) effect->Free();
  FindOrAddEffectObject(section, true);
}

// A manager over a library file (a user manager: custom effects keep their variants in files of
// their own, in the folder when one is given); nil when the file cannot be read.
TRef<TSLMEffectManager> LoadLibrary(const std::u16string& path, const std::u16string& folder, TRef<TIniFile>& document) {
  // The document is handed out as well, so the caller can keep it for as long as it uses the
  // manager built over it.
  document = MakeRef<TIniFile>();
  if (path.empty() || !FileExistsW(path) || !document->LoadFromFile(path)) return {};
  TRef<TSLMEffectManager> manager = MakeUserEffectManager(document.Get(), folder);
  manager->ReadOnly = true;
  return manager;
}

// The definition of the project slide's transition goes into the clipboard document (once per
// name); false when it is found nowhere.
bool CopySlideEffect(TSlmProject* project, int32_t index, TSLMEffectManager* target) {
  TIniObject* reference = project->GetEffectManager()->GetSlideEffect(index);
  const std::u16string name = ReadString(reference, u"ref", u"");
  // Nothing to copy counts as success: no name, a pseudo effect, or a definition that an earlier
  // slide already brought along.
  if (name.empty() || IsPseudoEffect(name) || target->IndexOfEffect(name) >= 0) return true;
  auto own = MakeRef<TSLMEffectManager>(project->GetIniFile(), 0, 0);
  TEffectProp* source = nullptr;
  if (own->IndexOfEffect(name) >= 0) source = own->GetEffect(own->IndexOfEffect(name));
  // Declared outside the blocks below because source may point into one of these managers until
  // CopyFrom has run.
  TRef<TIniFile> storeDocument, userDocument;
  TRef<TSLMEffectManager> store, user;
  // The project's own definition wins, then the store, then the user's library; a library file is
  // loaded only when the places before it lack the name.
  if (source == nullptr) {
    store = LoadLibrary(GetEffectStorePath(), ExtractFilePathW(GetEffectStorePath(), true), storeDocument);
    if (store && store->IndexOfEffect(name) >= 0) source = store->GetEffect(store->IndexOfEffect(name));
  }
  if (source == nullptr) {
    user = LoadLibrary(GetUserEffectsPath(), u"", userDocument);
    if (user && user->IndexOfEffect(name) >= 0) source = user->GetEffect(user->IndexOfEffect(name));
  }
  if (source == nullptr) return false;
  if (TEffectProp* copy = target->NewCustomEffect()) copy->CopyFrom(source, true);
  return true;
}

// The %effects% folders of the project (the program's, the user's, the project's resources),
// each with a trailing "/".
std::vector<std::u16string> EffectFolders(TSlmProject* project) {
  std::vector<std::u16string> folders;
  for (const TPathModifierCandidate& candidate : UpdatePathModifiers(project))
    if (SameTextW(candidate.Macro, kEffectsMacro) && !candidate.Folder.empty())
      folders.push_back(IncludeTrailingBackslashW(NormalizeSlashes(candidate.Folder)));
  return folders;
}

// True for a reference below the macro or below one of the folders. "%effects%/Wipe/mask.png" is
// judged by its rest, "Wipe/mask.png". The size tests refuse a folder given without anything after
// it, and the folders' trailing "/" keeps "C:/fx/" from matching "C:/fxold/a.png".
bool InsideEffectFolders(const std::u16string& reference, const std::vector<std::u16string>& folders) {
  const std::u16string path = NormalizeSlashes(reference);
  const std::u16string macro = std::u16string(kEffectsMacro) + u"/";
  // A path with the macro is decided here and is not tried against the folders.
  if (path.size() > macro.size() && SameTextW(path.substr(0, macro.size()), macro))
    return IsContainedPath(path.substr(macro.size()));
  for (const std::u16string& folder : folders)
    if (path.size() > folder.size() && SameFileNameW(path.substr(0, folder.size()), folder) &&
        IsContainedPath(path.substr(folder.size())))
      return true;
  return false;
}

// Every file reference of a pasted effect that lies outside the effect folders is emptied, so
// that no file of the user's elsewhere is copied into the project or later published with it.
void DropForeignEffectFiles(TIniFile* document, TIniObject* effect, const std::vector<std::u16string>& folders) {
  // This reference sits on the effect's own node, while the scanner below goes through the
  // variants' sections, so it is checked separately.
  if (TIniItem* background = FindKey(effect, u"bfn"))
    if (!background->GetValue().empty() && !InsideEffectFolders(background->GetValue(), folders))
      background->SetValue(u"");
  auto scanner = MakeRef<TSlmFileScanner>(
      [&](TSlmFileScanner*, TIniObject*, std::u16string& name, bool& changed, bool, bool) {
        if (name.empty() || InsideEffectFolders(name, folders)) return;
        name.clear();
        changed = true;
      });
  for (const std::u16string& value : EffectVariantValues(effect))
    if (TIniSection* section = FindEffectSection(document, value)) scanner->ScanObjects(section, nullptr);
}

// Brings the transition of clipboard slide index into the project's library; false when the
// slide names an effect that neither the clipboard nor the project defines.
bool PasteSlideEffect(TSlmProject* project, TSLMEffectManager* clipboard, int32_t index,
                      const std::vector<std::u16string>& folders) {
  // True also covers the cases where nothing has to be brought in, so the caller warns and resets
  // the transition only on a real miss.
  TRef<TEffectProp> reference = TRef<TEffectProp>::Adopt(clipboard->CreateSlideEffect(index));
  if (!reference) return true;
  const std::u16string name = reference->GetName();
  if (name.empty() || IsPseudoEffect(name)) return true;
  auto own = MakeRef<TSLMEffectManager>(project->GetIniFile(), 0, 0);
  // A definition of the same name in the project is kept as it is; the two are not compared.
  if (own->IndexOfEffect(name) >= 0) return true;
  const int32_t at = clipboard->IndexOfEffect(name);
  if (at < 0) return false;
  TEffectProp* source = clipboard->GetEffect(at);
  // Must come before CopyFrom, so that the project's copy starts with the emptied references. It
  // alters the clipboard document itself.
  DropForeignEffectFiles(clipboard->GetIniFile(), source->Node(), folders);
  TEffectProp* copy = own->NewCustomEffect();
  if (copy == nullptr) return true;
  copy->CopyFrom(source, true);
  // The effect's name becomes a folder: one that would leave the resource folder gets none.
  const std::u16string stored = copy->Node()->GetName();
  // An effect stored as "Wipe" gets its files under "%effects%/Wipe". With an unsuitable name this
  // step is skipped, but the definition stays in the project.
  if (IsContainedPath(stored) && stored.find(u'/') == std::u16string::npos)
    project->GetResourceManager()->ProcessEffectFiles(project->GetIniFile(), copy->Node(),
                                                      kResourceCopy | kResourceRewrite,
                                                      std::u16string(kEffectsMacro) + u"/" + stored);
  return true;
}

// The pasted slides' sound items join the project's tracks, linked to their slides: a clipboard
// track goes to the project's track of the same position (the comments track to the comments
// track). The slides' own Music objects are removed afterwards.
void MergePastedMusic(TSlides* slides, const std::vector<TSlide*>& pasted) {
  bool any = false;
  for (TSlide* slide : pasted) any = any || FindMusicObject(slide->GetSection()) != nullptr;
  if (!any) return;
  // PasteSlidesDocument filled these links with the renewed item GUIDs; they are emptied before
  // the tracks are fetched, and AddLinkedItem then links item by item.
  for (TSlide* slide : pasted)
    if (FindMusicObject(slide->GetSection()) != nullptr) slide->SetLinkedAudio(u"");
  TRef<TTrackListAuto> tracks = TRef<TTrackListAuto>::Adopt(slides->GetLinkedAudioTracks());
  for (TSlide* slide : pasted) {
    TIniObject* music = FindMusicObject(slide->GetSection());
    if (music == nullptr) continue;
    auto items = MakeRef<TTrackList>([](const std::u16string&, int32_t&, int32_t&) { return false; });
    items->LoadFromIni(music, false);
    // Positions count empty tracks too, but these add nothing. With one project track and an item
    // on clipboard track 2, two tracks are added so that index 2 exists.
    for (int32_t t = 0; t < items->Count(); ++t) {
      TTrackFileList* source = items->GetTrack(t);
      if (source->Count() == 0) continue;
      TTrackFileList* target = nullptr;
      if (source->IsComments) {
        tracks->FindCommentsTrack(target, true);
      } else {
        while (tracks->Count() <= t) tracks->AddTrack();
        target = tracks->GetTrack(t);
      }
      // GetIndex has to be the slide's place in the project, which is why the slides are inserted
      // before this function runs.
      for (const TTrackFile& item : source->Items) tracks->AddLinkedItem(target, slide->GetIndex(), item, false, true);
    }
    music->Free();
  }
  slides->SetLinkedAudioTracks(tracks.Get());
}

}  // namespace

bool ClipboardStartsWith(const std::u16string& prefix) {
  TClipbrd* clipboard = Clipbrd();
  return clipboard != nullptr && clipboard->TextStartsWith(prefix, false);
}

// The caller owns the result; null means no project, no slides or no selection.
TIniFile* BuildSlidesDocument(const TSlideClipboardHost& host) {
  TSlmProject* project = host.Project;
  if (project == nullptr) return nullptr;
  TSlides* slides = project->GetSlides();
  if (slides->GetCount() == 0 || slides->GetSelectedCount() == 0) return nullptr;
  auto document = MakeRef<TIniFile>();
  TIniSection* clips = document->FindOrAddSection(u"Tracks");
  TIniSection* projectClips = FindSection(project->GetIniFile(), u"Tracks");
  TRef<TTrackListAuto> tracks;
  std::vector<int32_t> copied;
  int32_t k = 1;
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    TSlide* slide = slides->GetItem(i);
    if (!slide->IsSelected()) continue;
    // Set on the project's slide before its section is copied. The transition counted is the next
    // slide's: a duration of 5000 followed by a transition of 2000 gives 7000.
    slide->SetMetaFullTime(slide->GetDuration() + slides->GetTransitionDuration(i + 1, false));
    TIniSection* section = document->FindOrAddSection(SlideSectionName(k));
    section->Assign(slide->GetSection());
    section->WriteString(u"CopiedSlideID", ReadString(slide->GetSection(), u"$slideid", u""));
    section->WriteString(u"CopiedSlideTime", IntToStrW(slide->GetDuration()));
    if (TIniItem* undo = section->FindKey(u"undoid")) undo->Free();
    // Linked sound lives in the project's tracks, so the items belonging to this slide are written
    // into its section as "Linked", replacing any Music object copied with it.
    if (!slide->GetLinkedAudio().empty()) {
      RemoveMusicObject(section);
      if (!tracks) tracks = TRef<TTrackListAuto>::Adopt(slides->GetLinkedAudioTracks());
      tracks->SaveToIni(TIniObject::Create(section, u"Linked", u"Music"),
                        [slide](TTrackFileList* track, int32_t item) { return IsTrackItemLinkedToSlide(slide, track, item); });
    }
    CopyUsedVideoClips(section, projectClips, clips);
    // Maps sections back to project slides: with slides 0 and 3 selected, copied[1] is 3 and
    // belongs to "Slide2".
    copied.push_back(i);
    ++k;
  }
  // The effect sections follow the slides.
  auto effects = MakeRef<TSLMEffectManager>(document.Get(), 0, 0);
  for (size_t n = 0; n < copied.size(); ++n) {
    if (CopySlideEffect(project, copied[n], effects.Get())) continue;
    Warn(host, MissingEffectText(ReadString(project->GetEffectManager()->GetSlideEffect(copied[n]), u"ref", u"")));
    // Only the clipboard's section loses the transition; the project's slide keeps its own.
    DropSlideEffect(document->FindSection(SlideSectionName(static_cast<int32_t>(n) + 1)));
  }
  return document.Detach();
}

bool CopySlides(const TSlideClipboardHost& host) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(BuildSlidesDocument(host));
  if (!document) return false;
  PutDocumentOnClipboard(document.Get(), kSlidesClipboardHeader);
  return true;
}

// Returns the number of slides inserted, 0 when the document holds no "Slide1". The document is
// changed on the way, as foreign file references in its effects are emptied.
int32_t PasteSlidesDocument(const TSlideClipboardHost& host, TIniFile* document) {
  TSlmProject* project = host.Project;
  if (project == nullptr || document == nullptr) return 0;
  TSlides* slides = project->GetSlides();
  auto effects = MakeRef<TSLMEffectManager>(document, 0, 0);
  const std::vector<std::u16string> folders = EffectFolders(project);
  std::vector<TRef<TSlide>> made;
  for (int32_t k = 1;; ++k) {
    TIniSection* source = document->FindSection(SlideSectionName(k));
    if (source == nullptr) break;
    auto slide = MakeRef<TSlide>();
    slide->GetSection()->Assign(source);
    slide->SetDurationValue(ReadInteger(source->FindKey(u"CopiedSlideTime"), 0));
    slide->RemoveOption(u"::CopiedSlideTime:0");
    slide->SetSelected(true);
    // The copies need identities of their own, since the originals may be in the same project.
    RenewSlideObjectGuids(slide.Get());
    TIniList* section = slide->GetSection();
    TIniObject* music = nullptr;
    for (TIniObject* child = section->FirstObject(); child != nullptr && music == nullptr;
         child = section->NextObject(child))
      if (IsObjectOfClass(child, u"Music") || child->GetName() == u"Linked") music = child;
    if (music != nullptr) {
      // A "Linked" object takes the usual name and class, so that MergePastedMusic finds it after
      // the insertion.
      music->SetName(u"Music");
      music->SetValue(u"Music");
      slide->SetLinkedAudio(RenewMusicItemGuids(music));
    }
    if (!PasteSlideEffect(project, effects.Get(), k - 1, folders)) {
      Warn(host, MissingEffectText(ReadString(FindOrAddEffectObject(source, false), u"ref", u"")));
      DropSlideEffect(section);
    }
    made.push_back(std::move(slide));
  }
  // Reached without slides only if the first section was missing, so the project is still
  // untouched.
  if (made.empty()) return 0;
  AddMissingVideoClips(document->FindSection(u"Tracks"), project->GetTracksSection());
  std::vector<TSlide*> list;
  // The references are given up here for the insertion; list keeps plain pointers for the steps
  // after it.
  for (TRef<TSlide>& slide : made) list.push_back(slide.Detach());
  if (host.TimelineShown) {
    slides->InsertSlidesAtTime(list, slides->GetTimePosition());
  } else {
    const int32_t current = slides->GetCurrentIndex();
    // Without the timeline, a single selected slide marks the place. With 8 slides and current
    // index 3, one selected slide gives position 3, while none or several give 8, the end.
    const bool atCurrent = slides->GetSelectedCount() == 1 && slides->GetItem(current) != nullptr;
    slides->InsertSlides(list, atCurrent ? current : slides->GetCount(), false, true);
  }
  MergePastedMusic(slides, list);
  // The pasted videos carry new GUIDs: their clips take them as masters.
  auto sections = MakeRef<TCBWrapper>(project);
  // Undo hears of the clips only when a master really changed.
  if (UpdateVideoClipMasters([&](const std::u16string& name) { return sections->GetSection(name); }) &&
      project->GetUndo() != nullptr)
    project->GetUndo()->SectionChanged(u"Tracks");
  // Pasted transitions were added through separate managers over the project's file, so what the
  // project's own manager has cached may be out of date.
  project->GetEffectManager()->ClearCache();
  return static_cast<int32_t>(list.size());
}

// True says that the clipboard held such a document, even if no slide came out of it.
bool PasteSlides(const TSlideClipboardHost& host) {
  auto document = MakeRef<TIniFile>();
  if (!GetDocumentFromClipboard(document.Get(), kSlidesClipboardHeader)) return false;
  PasteSlidesDocument(host, document.Get());
  return true;
}

}  // namespace slm
