// The main window's commands on text comments, the timeline's audio tracks and clips, fitting the
// slides to the sound track, the sound-track export, voice recordings and the background
// conversion of video clips.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/files/ObjectUtils.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/sound/SlmAudioExport.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/commands/SlmAudioExportDialogs.h"
#include "editor/app/commands/SoundRecForm.h"
#include "editor/app/commands/TextCommentsUtils.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/app/toolbars/ToolEventHandler.h"
#include "editor/objecteditor/dialogs/FileInfoFrame.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "editor/timeline/toolbars/PublishButton.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "document/timing/kvSlmMusicUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxWideStrUtils.h"
#include "media/tasks/kvConvertMonitor.h"
#include "media/tasks/kvConvertUtils.h"
#include "foundation/app/kvEventList.h"
#include "foundation/app/kvTimer2.h"
#include "document/sound/SoundRecFrame.h"
#include "toolkit/frames/kvFrameControls.h"
#include "platform/window/WindowLayer.h"

namespace slm {

namespace {

// The tools and sound pop-ups open at most once per this many ms.
constexpr uint32_t kPopupGuardMs = 300;
// A message box with the warning icon and OK.
constexpr uint32_t kWarningBoxFlags = 0x30;

// Ends an edit. Callers that record slides with SlideChanged do so before this, so that Commit
// closes the step with those slides in it. A project without an undo object is still marked as
// modified.
void CommitAndMark(TForm1* form, TSlmProject* project) {
  if (TAbstractSlmUndo* undo = project->GetUndo()) undo->Commit();
  form->MarkModified();
}

// The comment field of the tool bar shows the text; its change is no edit of the user's.
void ShowToolComment(TForm1* form, const std::u16string& text) {
  TToolBarStore* store = form->ToolbarStore();
  TFrameControl* field = store ? store->FindItem(u"textcomment") : nullptr;
  if (field == nullptr) return;
  TEventHandler* listener = form->ToolEventHandler();
  // The listener is taken off while the text is set, otherwise the change event would reach it as
  // if the user had typed. RemoveHandler's result tells whether it was attached at all, so a
  // listener that was not there before is not added afterwards.
  const bool listening = listener != nullptr && field->Events()->RemoveHandler(kCtlChange, listener);
  store->SetCommentText(u"textcomment", text);
  if (listening) field->Events()->AddHandler(kCtlChange, listener);
}

void StartCommentTimer(TForm1* form) {
  if (TCustomTimer* timer = form->TxtCommentTimer()) timer->SetEnabled(true);
}

// The "Audio Comment" rule on one menu's items.
void PrepareAudioCommentMenu(TForm1* form, const char* add, const char* record, const char* remove) {
  TMainMenus* menus = form->Menus();
  TSlmProject* project = form->GetProject();
  if (menus == nullptr || project == nullptr) return;
  TSlides* slides = project->GetSlides();
  // With no slide or several slides selected, the sound lookup is skipped. The caption then falls
  // back to the one for adding, the add and record items are disabled and the remove item is
  // hidden.
  const bool single = slides->GetSelectedCount() == 1;
  std::u16string sound;
  int32_t duration = 0;
  const int32_t current = slides->GetCurrentIndex();
  if (single && current >= 0 && current < slides->GetCount()) slides->FindLinkedAudio(current, sound, duration);
  const bool hasSound = !sound.empty();
  // The same item serves for adding and for replacing: a slide that already has a linked sound
  // gets the replace caption.
  menus->SetCaption(add, hasSound ? GetLangText(u"Main menu", u"Popup_ReplaceSound2", u"")
                                  : GetLangText(u"SoundRecForm", u"30", u""));
  menus->SetEnabled(add, single);
  menus->SetEnabled(record, single);
  menus->SetVisible(remove, hasSound);
}

// Returns null when the panel, its timeline or the track list does not exist. Callers treat that
// as having no tracks.
TWaveTrackList* SoundTracksOf(TForm1* form) {
  TNewSlidePanel* panel = form->SlidePanel();
  TSlmTimeline* timeline = panel ? panel->Timeline() : nullptr;
  return timeline ? timeline->SoundTracks.Get() : nullptr;
}

// The audio pop-up's items and the codes they send.
struct TAudioItem {
  const char* Item;
  int32_t Code;
};
// Several item names may share one code, because the pop-up's items and their ActionAudioTrack
// counterparts ask for the same operation. Names that need more than a fixed code, such as
// LinkAudio, are handled in AudioPopupMenuClick.
constexpr TAudioItem kAudioItems[] = {
    {"ClearAudioKeypoints", kAudioResetVolume}, {"RemoveAudio", kAudioRemoveClip},
    {"RemoveAudioTrack", kAudioRemoveTrack},    {"MoveAudioTrackUp", kAudioTrackUp},
    {"ActionAudioTrackMoveUp", kAudioTrackUp},  {"MoveAudioTrackDown", kAudioTrackDown},
    {"ActionAudioTrackMoveDn", kAudioTrackDown}, {"CustomizeAudioClip", kAudioCustomiseClip},
    {"MuteAudioTrack", kAudioMuteTrack},        {"ActionAudioTrackMute", kAudioMuteTrack},
    {"LockAudioTrack", kAudioLockTrack},        {"MuteOtherAudioTracks", kAudioMuteOthers},
    {"UnMuteAllAudioTracks", kAudioUnmuteAll},
};

}  // namespace

// TickCountHook, when set, replaces the system clock, which makes the pop-up guard's timing
// controllable from outside.
uint32_t TForm1::NowTicks() { return TickCountHook ? TickCountHook() : platform::GetTickCount(); }

// --- text comments --------------------------------------------------------------------------------

void TForm1::EditSlideCommentButtonClick(TObject*) {
  if (!mProject) return;
  TSlides* slides = mProject->GetSlides();
  if (slides->GetCount() == 0 || slides->GetSelectedCount() == 0) return;
  const bool ok = CommentDialogHook ? CommentDialogHook(Services(), mProject)
                                    : EditCommentLinesDialog(Services(), mProject);
  // A dialog that is not confirmed ends the command here, before any undo step, timer start or
  // modified mark.
  if (!ok) return;
  const int32_t current = slides->GetCurrentIndex();
  // The dialog may have changed the current slide's comment, so the tool bar field is refreshed
  // from the project. The index is checked first because there may be no current slide.
  if (current >= 0 && current < slides->GetCount()) ShowToolComment(this, GetSlideCommentFirstLine(current, mProject));
  std::vector<int32_t> selected;
  slides->GetSelectedIndices(selected);
  if (TAbstractSlmUndo* undo = mProject->GetUndo())
    for (const int32_t index : selected) undo->SlideChanged(index);
  StartCommentTimer(this);
  CommitAndMark(this, mProject);
}

void TForm1::SetCommentOfSelectedSlides(const std::u16string& text) {
  if (!mProject) return;
  TSlides* slides = mProject->GetSlides();
  if (slides->GetCount() == 0 || slides->GetSelectedCount() == 0) return;
  // The indices are copied out before the loop, so the edits run over a fixed list. Each slide is
  // changed first and then reported to the undo object, and one commit after the loop covers them
  // all.
  std::vector<int32_t> selected;
  slides->GetSelectedIndices(selected);
  TAbstractSlmUndo* undo = mProject->GetUndo();
  for (const int32_t index : selected) {
    SetSlideCommentFirstLine(index, text, mProject);
    if (undo) undo->SlideChanged(index);
  }
  StartCommentTimer(this);
  CommitAndMark(this, mProject);
}

// --- audio ------------------------------------------------------------------------------------------

void TForm1::AudioCommentClick(TObject*) { PrepareAudioCommentMenu(this, "Addaudiocomment1", "Recordvoice1", "Removeaudiofile1"); }

void TForm1::AudioComment2Click(TObject*) {
  PrepareAudioCommentMenu(this, "AddAudioFile1", "RecordVoice2", "RemoveAudioComment1");
}

// Prepares the pop-up for the spot that was clicked and remembers the track and the clip's file,
// because AudioPopupMenuClick later receives just an item name. clipHit comes from the caller and
// is separate from the index checks: an item can be enabled by clipHit while clipValid is false.
void TForm1::ShowAudioPopup(TObject*, int32_t x, int32_t y, bool clipHit, int32_t track, int32_t clip) {
  TMainMenus* menus = Menus();
  if (menus == nullptr || !mProject) return;
  TWaveTrackList* sound = SoundTracksOf(this);
  // Both indices are checked against the current lists before any lookup. A click outside the
  // tracks may arrive as a negative index, and clipValid builds on trackValid, so GetTrack is not
  // reached with a bad track.
  const bool trackValid = sound != nullptr && track >= 0 && track < sound->TrackCount();
  const bool clipValid = trackValid && clip >= 0 && clip < sound->GetTrack(track)->Count();
  for (const char* item : {"RemoveAudio", "LinkAudio", "CustomizeAudioClip", "FileAudioInfo"})
    menus->SetEnabled(item, clipHit);
  if (clipHit) {
    // A negative link means that the clip belongs to no slide. The caption then offers the current
    // slide, while a linked clip names the slide it is tied to.
    const int32_t linked = clipValid ? sound->GetItemLink(track, clip) : -1;
    const int32_t shown = linked < 0 ? mProject->GetSlides()->GetCurrentIndex() : linked;
    menus->SetChecked("LinkAudio", linked >= 0);
    std::u16string caption = GetLangText(u"SynchWindow", u"PopupMenu_LinkAudioTo", u"Link Audio Track");
    // Slide indices count from 0 and the caption counts from 1: a clip linked to index 4 replaces
    // %1 with 5. A translation without %1 is left as it is.
    if (const size_t at = caption.find(u"%1"); at != std::u16string::npos) caption.replace(at, 2, IntToStrW(shown + 1));
    menus->SetCaption("LinkAudio", caption);
  } else {
    menus->SetChecked("LinkAudio", false);
    menus->SetCaption("LinkAudio", GetLangText(u"SynchWindow", u"PopupMenu_LinkAudio", u"Link Audio Track"));
  }
  menus->SetEnabled("RemoveAudioTrack", track >= 0);
  menus->SetEnabled("MoveAudioTrackDown", track >= 0);
  // Track 0 is the first one and has nothing above it, so moving up needs an index of at least 1.
  menus->SetEnabled("MoveAudioTrackUp", track > 0);
  const bool allLocked = sound != nullptr && sound->AllLocked();
  menus->SetChecked("MuteAudioTrack", trackValid && sound->IsTrackMuted(track));
  menus->SetEnabled("MuteAudioTrack", track >= 0);
  menus->SetChecked("LockAudioTrack", trackValid && sound->IsTrackLocked(track));
  // While all tracks are locked together, the lock of a single track cannot be switched from here.
  menus->SetEnabled("LockAudioTrack", track >= 0 && !allLocked);
  menus->SetChecked("LockAllTracks", allLocked);
  // An empty name stands for no valid clip, and the FileAudioInfo item then does nothing.
  // Assigning on every opening also clears the name left by an earlier click.
  mAudioPopupClipFile = clipValid ? sound->GetItemFileName(track, clip) : std::u16string();
  mAudioPopupTrack = track;
  if (OpenPopupHook) OpenPopupHook("PopupMenuAudio", TPoint{x, y});
  else PopupMenuAt("PopupMenuAudio", TPoint{x, y});
}

void TForm1::AudioPopupMenuClick(const std::string& item) {
  // rfind with position 0 tests just the start of the string, so this is a prefix check. Items
  // with this prefix can come without the pop-up being open, so they need the slide panel to have
  // the focus and a track remembered from an earlier opening.
  const bool action = item.rfind("ActionAudioTrack", 0) == 0;
  if (action && (!SlidePanelFocused() || mAudioPopupTrack < 0)) return;
  if (item == "LockAllTracks") {
    RunMainCommand(this, "LockAllTracks");
    return;
  }
  if (item == "FileAudioInfo") {
    if (!mAudioPopupClipFile.empty()) {
      if (FileInfoHook) FileInfoHook(mAudioPopupClipFile, kFileInfoAudio);
      else ShowFileInfo(mAudioPopupClipFile, kFileInfoAudio, Services());
    }
    return;
  }
  // -1 means that no code has been found. It stays that way for names that are neither LinkAudio
  // nor in the table, and the method then returns without sending anything.
  int32_t code = -1;
  if (item == "LinkAudio") {
    TMainMenus* menus = Menus();
    // The check mark set by ShowAudioPopup decides the direction: a checked item means the clip is
    // linked, so the click unlinks it. Changing how the mark is set changes what this command
    // does.
    code = menus != nullptr && menus->IsChecked("LinkAudio") ? kAudioUnlinkClip : kAudioLinkClip;
  }
  for (const TAudioItem& entry : kAudioItems)
    if (item == entry.Item) code = entry.Code;
  if (code < 0) return;
  if (AudioCommandHook) {
    AudioCommandHook(code);
  } else if (mSlidePanel != nullptr) {
    TSlidePanelEvents* events = mSlidePanel->PanelEvents();
    if (events && events->OnAudioCommand) events->OnAudioCommand(nullptr, code);
  }
}

// The length is the latest end of any clip on any track, not the sum of the clips. A clip starting
// at 1000 and lasting 3000 and another starting at 2500 and lasting 500 give 4000. Gaps and
// silence before the first clip therefore count, and without tracks or clips the result is 0.
int32_t TForm1::SoundTrackLength() {
  if (SoundTrackLengthHook) return SoundTrackLengthHook();
  TWaveTrackList* sound = SoundTracksOf(this);
  if (sound == nullptr) return 0;
  int32_t end = 0;
  for (int32_t t = 0; t < sound->TrackCount(); ++t) {
    const TTrackFileList* track = sound->GetTrack(t);
    for (int32_t i = 0; i < track->Count(); ++i)
      end = std::max(end, track->Items[static_cast<size_t>(i)].Start + track->Items[static_cast<size_t>(i)].Duration);
  }
  return end;
}

void TForm1::Fitallslidestomusic1Click(TObject*) {
  if (!mProject) return;
  const int32_t length = SoundTrackLength();
  // Without a sound track there is nothing to fit to, and going on would set every duration to 0.
  // The user gets a message and the project stays unchanged.
  if (length == 0) {
    TProjectBox box;
    box.Kind = TProjectBox::System;
    box.Text = GetLangText(u"MainForm", u"MsgNoSoundTrack", u"");
    box.Caption = GetLangText(u"MainForm", u"MsgNoSoundTrackTitle", u"");
    box.Flags = kWarningBoxFlags;
    if (ProjectBoxHook) ProjectBoxHook(Services(), box);
    return;
  }
  TSlides* slides = mProject->GetSlides();
  const int32_t count = slides->GetCount();
  if (count == 0) return;
  // All slides get the same rounded share, so the sum may differ slightly from the sound: 10000
  // over 3 slides gives 3333 each, 9999 in total. The count has been checked for 0 above, which
  // keeps the division valid.
  const auto each = static_cast<int32_t>(std::lround(static_cast<double>(length) / count));
  for (int32_t i = 0; i < count; ++i) slides->GetItem(i)->SetDuration(count == 1 ? length : each);
  // A slide's start depends on the durations before it. As all of them have changed, the start
  // times are invalidated from index 0, once, after the loop.
  slides->InvalidateStartTimes(0);
  CommitAndMark(this, mProject);
}

void TForm1::ExportsoundtracktoMPfile1Click(TObject*) {
  if (!mProject) return;
  ShowAudioExportDialog(Services(), mProject, SoundTrackLength());
}

void TForm1::ShowToolsPopup(const TPoint& point) {
  const uint32_t now = NowTicks();
  // A time of 0 means that the pop-up has not been opened yet. The unsigned subtraction stays
  // right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it gives 32, which is still within
  // the guard time.
  if (mToolsPopupTime != 0 && now - mToolsPopupTime < kPopupGuardMs) return;
  // The time is stored before the menu opens, so the guard already applies to a request that
  // arrives while it is opening.
  mToolsPopupTime = now;
  if (OpenPopupHook) OpenPopupHook("PopupMenuTools", point);
  else PopupMenuAt("PopupMenuTools", point);
}

// --- voice comments ---------------------------------------------------------------------------------

void TForm1::NextVoiceCommentName(TSlmProject* project, std::u16string& fileName) {
  // The folder is chosen in order: the one remembered in the project, then the project file's own
  // folder, then the documents folder. A remembered folder that no longer exists is passed over,
  // and an unsaved project has no folder of its own.
  std::u16string folder = project ? project->GetString(u"::opt_prog_voicefolder:") : std::u16string();
  if (folder.empty() || !DirectoryExistsW(folder)) {
    folder = project && !project->FileName.empty() ? ExtractFilePathW(project->FileName, false) : std::u16string();
    if (folder.empty() || !DirectoryExistsW(folder)) folder = GetDocumentsFolder(false, false);
  }
  std::u16string extension = DefaultRecordingExtension();
  // substr(1) drops the leading dot, as NewTakePath is given the extension without it. The
  // extension must not be empty, because substr(1) on an empty string throws.
  fileName = NewTakePath(folder, extension.substr(1));
}

void TForm1::RecordVoiceComment(TFormServices* owner, std::u16string& fileName) {
  // fileName works both ways: the suggested path goes into the recorder, and the path it leaves
  // there is the result. An empty name on return tells the caller that nothing was recorded.
  NextVoiceCommentName(mProject, fileName);
  TFormServices* over = owner != nullptr ? owner : Services();
  const bool ok = VoiceRecorderHook ? VoiceRecorderHook(over, fileName) : ShowVoiceRecorder(over, fileName);
  if (!ok) {
    fileName.clear();
    return;
  }
  // The folder is taken from the final path, so a different place chosen in the recorder becomes
  // the first choice of NextVoiceCommentName next time.
  if (mProject) mProject->SetString(u"::opt_prog_voicefolder:", ExtractFilePathW(fileName, false));
}

// --- video conversion -------------------------------------------------------------------------------

void TForm1::ConvertVideoClip1Click(TObject*) {
  const std::vector<std::u16string> selected = SelectedPanelFiles(true);
  if (selected.empty()) return;
  std::vector<std::u16string> videos;
  for (const std::u16string& file : selected)
    if (!DirectoryExistsW(file) && IsVideoFileName(file)) videos.push_back(file);
  QueueConversion(videos, false, false);
}

void TForm1::ConvertVideoClip2Click(TObject*) {
  if (!mProject) return;
  TSlides* slides = mProject->GetSlides();
  std::vector<int32_t> selected;
  if (slides->GetSelectedIndices(selected) == 0) return;
  // The two lists are independent and their positions do not correspond: a slide may add an
  // identifier, a file, both or neither.
  std::vector<std::u16string> identifiers, files;
  for (const int32_t index : selected) {
    TSlide* slide = slides->GetItem(index);
    const std::u16string guid = FindLastNumberedVideoGuid(slide->GetRootObject());
    if (!guid.empty()) identifiers.push_back(guid);
    const std::u16string file = slide->GetMainFileName();
    if (!file.empty() && IsVideoFileName(file)) files.push_back(file);
  }
  // The waiting marks are set before the files are queued, so they are already in the project when
  // the queue receives the work.
  MarkWaitingConversions(mProject, identifiers);
  QueueConversion(files, false, false);
}

void TForm1::HandleConvertEvent(TObject*, int32_t code, void* data) {
  if (code != 1 || data == nullptr) return;
  // The event carries its data as an untyped pointer, which must have been a TObject pointer when
  // it was passed. The dynamic_cast then filters out objects of other classes.
  auto* info = dynamic_cast<TConvertFileInfo*>(static_cast<TObject*>(data));
  if (info == nullptr) return;
  // The receivers take parallel lists in which each source matches the converted file at the same
  // position, so a single conversion becomes two lists of one entry.
  const std::vector<std::u16string> sources{info->Input}, converted{info->Output};
  if (ApplyConvertedVideos) ApplyConvertedVideos(sources, converted);
  else ApplyConvertedVideoPairs(sources, converted);
}

void TForm1::ListenForConversions() {
  // The flag keeps the handler from being added twice, which would apply each finished conversion
  // twice. It is set only once a monitor was found, so a later call can try again.
  if (mConvertListening) return;
  if (TConvertMonitor* monitor = GetConvertMonitor()) {
    monitor->Events()->AddHandler(1, EventMethod<&TForm1::HandleConvertEvent>(this));
    mConvertListening = true;
  }
}

// The handler is bound to this window, so it has to be removed before the window is destroyed;
// otherwise the monitor would call into a dead object. Calling this without listening, or twice,
// does nothing.
void TForm1::StopListeningForConversions() {
  if (!mConvertListening) return;
  mConvertListening = false;
  if (TConvertMonitor* monitor = GetConvertMonitor())
    monitor->Events()->RemoveHandler(1, EventMethod<&TForm1::HandleConvertEvent>(this));
}

// --- the tool bars' keys ----------------------------------------------------------------------------

namespace {

// The text-comment box of the tool bars has the keys.
bool CommentBoxHasTheKeys(TToolBarStore* store) {
  auto* box = store ? dynamic_cast<TFrameToolComment*>(store->FindItem(u"textcomment")) : nullptr;
  return box && box->Edit() && box->Edit()->Focused();
}

// A key the text-comment box edits with: characters, moves, deletions, the clipboard and undo.
bool CommentBoxEditingKey(uint16_t key, TShiftState shift) {
  // Combinations with Alt are not editing keys, so they go on to the window's shortcuts even while
  // the box has the focus.
  if ((shift & ssAlt) != 0) return false;
  // Without Ctrl, everything outside F1 to F24 stays with the box: Delete edits the text, while F5
  // goes on to the shortcuts. Shift makes no difference here.
  if ((shift & ssCtrl) == 0) return key < platform::VK_F1 || key > platform::VK_F24;
  // With Ctrl, just the listed keys stay with the box, so Ctrl+C copies its text and Ctrl+S
  // reaches the window. The letters work as case labels because the virtual key codes of A to Z
  // equal the capital letters.
  switch (key) {
    case 'A': case 'C': case 'V': case 'X': case 'Z': case 'Y':
    case platform::VK_INSERT: case platform::VK_DELETE: case platform::VK_BACK:
    case platform::VK_LEFT: case platform::VK_RIGHT: case platform::VK_UP: case platform::VK_DOWN:
    case platform::VK_HOME: case platform::VK_END:
      return true;
    default:
      return false;
  }
}

}  // namespace

void TForm1::HookToolBarKeys() {
  // The tool bars' boxes are windows of their own, which the window's key preview does not see:
  // their keys reach the window's shortcuts here, as its panels' do through their hooks (Ctrl+S
  // saves while the text-comment box has the keys); the box keeps its editing keys.
  for (TVirtDrawBox* tools : {mTopTools, mButtonTools, mStatusTools}) {
    // A tool bar without a window handle cannot be hooked and is skipped, so this has to run after
    // the windows have been created.
    HWND window = tools ? tools->Handle() : nullptr;
    if (!window) continue;
    const uintptr_t id = platform::AddWindowHook(
        window, [this](HWND, platform::UINT message, platform::WPARAM wParam, platform::LPARAM, platform::LRESULT& result) {
          // Keys pressed together with Alt arrive as WM_SYSKEYDOWN, so both messages are needed to
          // catch all shortcuts.
          if (message != platform::WM_KEYDOWN && message != platform::WM_SYSKEYDOWN) return false;
          TShiftState shift = 0;
          // GetKeyState returns a negative value while the key is held down, because the top bit
          // is then set.
          if (platform::GetKeyState(platform::VK_SHIFT) < 0) shift |= ssShift;
          if (platform::GetKeyState(platform::VK_CONTROL) < 0) shift |= ssCtrl;
          if (platform::GetKeyState(platform::VK_MENU) < 0) shift |= ssAlt;
          const auto key = static_cast<uint16_t>(wParam);
          // Returning false leaves the message to the box. This test must come before
          // HandleShortcut, otherwise a shortcut on the same key, such as Delete, would run
          // instead of editing the text.
          if (CommentBoxHasTheKeys(mToolbarStore) && CommentBoxEditingKey(key, shift)) return false;
          if (!HandleShortcut(key, shift)) return false;
          result = 0;
          return true;
        });
    // Windows and ids are kept in pairs in mKeyHooks, as both are needed to identify a hook. The
    // callbacks capture this window, so they must not outlive it.
    if (id) mKeyHooks.emplace_back(window, id);
  }
}

// --- the requests that reach these commands ---------------------------------------------------------

void TForm1::AttachCommentAndSoundEvents() {
  if (mSlidePanel != nullptr) {
    if (TSlidePanelEvents* events = mSlidePanel->PanelEvents()) {
      // A click counts as a clip hit when the panel sends a non-empty identifier, and that becomes
      // the clipHit argument of ShowAudioPopup.
      events->OnAudioMenu = [this](TSlidePanelEvents::TSender, int32_t x, int32_t y, const std::string& guid,
                                   int32_t track, int32_t clip) {
        ShowAudioPopup(nullptr, x, y, !guid.empty(), track, clip);
      };
      events->OnToolsMenu = [this](TSlidePanelEvents::TSender, const TRect& screen) {
        // The menu opens at the lower left corner of the given screen rectangle, so it drops down
        // below it.
        ShowToolsPopup(TPoint{screen.Left, screen.Bottom});
      };
      events->OnShowSlideEffect = [this](TSlidePanelEvents::TSender) { OnShowSlideEffect(); };
    }
  }
  HookToolBarKeys();
  if (!Handle()) return;
  // The sound pop-up is requested through a window message. Its handler opens the pop-up and
  // reports the message as handled with the result 0; other messages pass through.
  const uintptr_t id = platform::AddWindowHook(
      Handle(), [this](HWND, platform::UINT message, platform::WPARAM, platform::LPARAM, platform::LRESULT& result) {
        if (message != kSoundPopupMessageNumber) return false;
        ShowSoundPopup();
        result = 0;
        return true;
      });
  if (id) mKeyHooks.emplace_back(Handle(), id);
}

// --- the commands' entries --------------------------------------------------------------------------

namespace {

using TCommentCommand = void (TForm1::*)(TObject*);
struct TCommentCommandEntry {
  const char* Handler;
  TCommentCommand Run;
};
// The table serves two routes: RunCommentCommand looks commands up in it, and
// InstallCommentAndSoundCommands registers a menu command for each entry. A command added here is
// thus reachable both ways, and its string must match the name the menus use.
constexpr TCommentCommandEntry kCommentCommands[] = {
    {"EditSlideCommentButtonClick", &TForm1::EditSlideCommentButtonClick},
    {"Fitallslidestomusic1Click", &TForm1::Fitallslidestomusic1Click},
    {"ExportsoundtracktoMPfile1Click", &TForm1::ExportsoundtracktoMPfile1Click},
    {"ConvertVideoClip1Click", &TForm1::ConvertVideoClip1Click},
    {"ConvertVideoClip2Click", &TForm1::ConvertVideoClip2Click},
};

// Returns true when the command belongs here, even if it then found nothing to do, for example
// without a project. False lets the chain pass it on.
bool RunCommentCommand(TForm1* form, const std::string& command) {
  if (command == "SetCommentOfSelectedSlides") {
    form->SetCommentOfSelectedSlides(form->ToolCommentText());
    return true;
  }
  for (const TCommentCommandEntry& entry : kCommentCommands)
    if (command == entry.Handler) {
      (form->*entry.Run)(nullptr);
      return true;
    }
  return false;
}

// Wraps the hook that was installed before and keeps it in Next. It is a named type rather than a
// lambda so that target<>() can recognise it at installation.
struct TCommentCommandChain {
  std::function<bool(TForm1* form, const std::string& command)> Next;
  bool operator()(TForm1* form, const std::string& command) const {
    if (RunCommentCommand(form, command)) return true;
    // Calling an empty std::function throws, so Next is tested first. An unknown command at the
    // end of the chain yields false.
    return Next && Next(form, command);
  }
};

// New slides get the default comment in the project's comment style.
struct TCommentWindowCreated {
  std::function<void(TForm1* form)> Next;
  void operator()(TForm1* form) const {
    form->AttachCommentAndSoundEvents();
    // A handler that has been set already is kept. The lambda captures the form and is stored in
    // that same form, and it asks for the project at each call, so it follows a change of project.
    if (!form->AddDefaultTextComment)
      form->AddDefaultTextComment = [form](TIniList* root, const std::vector<std::u16string>& lines) {
        if (TSlmProject* project = form->GetProject()) slm::AddDefaultTextComment(root, &lines, project);
      };
    if (Next) Next(form);
  }
};

// The window stops following the conversions before it goes.
struct TCommentWindowDestroying {
  std::function<void(TForm1* form)> Next;
  void operator()(TForm1* form) const {
    // This runs before the rest of the chain, so conversion events are already cut off when the
    // later handlers do their work.
    form->StopListeningForConversions();
    if (Next) Next(form);
  }
};

}  // namespace

// Safe to repeat in the normal case: each command and menu opening is installed only if nothing is
// registered under its name, so an earlier registration takes precedence.
void TForm1::InstallCommentAndSoundCommands() {
  for (const TCommentCommandEntry& entry : kCommentCommands) {
    const TCommentCommand run = entry.Run;
    if (!MenuCommandHook(entry.Handler))
      InstallMenuCommand(entry.Handler, [run](TForm1* form, const TMenuCommand&) { (form->*run)(nullptr); });
  }
  if (!MenuCommandHook("AudioPopupMenuClick"))
    InstallMenuCommand("AudioPopupMenuClick",
                       [](TForm1* form, const TMenuCommand& command) { form->AudioPopupMenuClick(command.Item); });
  if (!MenuOpeningHook("AudioComment"))
    InstallMenuOpening("AudioComment", [](TForm1* form, TMenuDesc*) { form->AudioCommentClick(nullptr); });
  if (!MenuOpeningHook("AudioComment2"))
    InstallMenuOpening("AudioComment2", [](TForm1* form, TMenuDesc*) { form->AudioComment2Click(nullptr); });
  // target<>() returns null unless the hook currently holds exactly this type, which keeps the
  // chain from wrapping itself on a second call. The old hook is copied into Next before the
  // assignment replaces it, so existing handlers keep running.
  if (MainCommandHook.target<TCommentCommandChain>() == nullptr) MainCommandHook = TCommentCommandChain{MainCommandHook};
  if (MainWindowCreatedHook.target<TCommentWindowCreated>() == nullptr)
    MainWindowCreatedHook = TCommentWindowCreated{MainWindowCreatedHook};
  if (MainWindowDestroyingHook.target<TCommentWindowDestroying>() == nullptr)
    MainWindowDestroyingHook = TCommentWindowDestroying{MainWindowDestroyingHook};
}

}  // namespace slm
