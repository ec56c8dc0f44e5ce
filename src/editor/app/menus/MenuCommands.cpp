/*
 * Turns a text table of menu items into two lookups, from item to handler name and from handler
 * name to the function that runs it. The table is parsed once, on first use, and never changes
 * after that, while the functions are put into two registries at run time, one for commands and
 * one for menus about to open. To run an item, a caller asks MenuHandlerOf for its handler name
 * and then MenuCommandHook for the function under that name. Several items can share one handler,
 * so one installation serves a whole row.
 */
#include "editor/app/menus/MenuCommands.h"

#include <map>


namespace slm {

namespace {

// One row per handler: the handler, then the items and actions that run it.
constexpr std::string_view kTable = R"(
New1Click New1
Open1Click Open1
Saveproject1Click SaveProject1
SaveprojectAs1Click SaveProjectAs1
CreateBackupBtn1Click CreateBackupBtn1
Managetemplates1Click Managetemplates1
Addcurrentprojectastemplate1Click Addcurrentprojectastemplate1
Exit1Click Exit1
Makeexecutablepicture1Click Makeexecutablepicture1
CreateAs1Click CreateAs1
SafeExecutablefileforInternet1Click SafeExecutablefileforInternet1
CreateScreenSaver2Click CreateScreenSaver1
CreateExectubableMac ExecutableFileForMac
ExportasvideoforPCandMac1Click ExportasvideoforPCandMac1
CreateAVIfile1Click CreateAVIfile1
ExportasvideoforiPhone1Click ExportasvideoforiPhone1
PublishonYoutube1Click PublishonYoutube1
PublishHTML5Click PublishHTML5
CreateDVDdisc1Click CreateDVDdisc1
ButtonPreviewClick Preview1
ButtonPreviewExClick Action_CustPreview
Undo1Click Undo1
Redo1Click Redo1
Openpicture1Click Openpicture1 EditFile2
Open2Click Open2 EditPicture1
ButtonAddClick Addpicture1 Addpicture2
Addallpictures1Click Addallpictures1 Addallpictures2
Rotate1Click Rotate1 Rotateclockwiselossless1 Rotatecounterclockwiselossless1 Rotatecounterclockwiselossless2
Rotateclockwiselossless2Click Rotateclockwiselossless2 Rotateclockwiselossless3 Rotatecounterclockwiselossless3 Rotatecounterclockwiselossless4
Rename1Click Rename1 Rename3
SelectAll1Click SelectAll1
BtnVideoInfoClick Properties1 ActionFileInfo
Properties2Click Properties2
ConvertVideoClip1Click ConvertVideoClip1
ConvertVideoClip2Click ConvertVideoClip2
ButtonOptionsClick Projectoptions1
Copy1Click Copy1 Copy2
Paste1Click Paste1 Paste2
EditSlideCommentButtonClick ActionsonSlidecomment1
ButtonSlideClick Customizecurrentslide1 Customizeslide1
MenuSlideStyleClick MenuSlideStyle PopupSlideStyle
ButtonObjectsClick Objects1 Objects2
Randomize1Click Randomorder1 Randomize1
InsertBlancSlide1Click InsertBlancSlide1 InsertBlancSlide2
ButtonRemoveClick Removefromlist1 Removepicture1
ButtonClearClick Clearimagelist1 Clearall1
ButtonAddPointClick AddPoint1
ButtonRemovePointClick DeletePoint1 CutTransition1
ArrangeSelectedPoints1Click ArrangeSelectedPoints1
CutAllPoints1Click CutAllPoints1 Action_CutAllPoints1
ShiftPoints1Click ShiftPoints1 Action_ShiftPoints1
LastSlideAsEndOfAudioClick LastSlideAsEndOfAudio
Fitallslidestomusic1Click Fitallslidestomusic1 Fitallslidestosoundtrack1
ExportsoundtracktoMPfile1Click ExportsoundtracktoMPfile1
ReplaceSoundFile1Click AddAudioFile1 RecordVoice2 RemoveAudioComment1 Addaudiocomment1 Recordvoice1 Removeaudiofile1 ReplaceSoundFile1 Recordsoundcomment1 RemoveSoundfile1 AddNewSoundFile1 RecordSoundComment2
CustomizeSoundItemClick CustomizeSoundItem
Unlinkaudioclips1Click Unlinkaudioclips1 Unlinkaudioclips2
ChangeImageFile1Click ChangeImageFile1 ChangeImageFile2
MenuStyleCreateClick MenuStyleCreate
EditSlideStyle1Click EditSlideStyle1
English1Click English1 Arabic1 Chinese1 Chinese2 Farsi1 French1 German1 Hungarian1 Italian1 Korean1 Nederlands1 Russian1 Slovenian1 Spanish1 BP Catalan1 Czech1 Danish1 Finnish1 Romanian1 Slovak1 Swedish1 Ukrainian1 Croatian1 Polish1 Nederlands2
Name1Click Name1 Extension1 Date1 Size1 Name2 Extension2 Date2 Size2 Name3 Extension3 Date3 Size3
Enablebacksorting1Click Enablebacksorting1 ReverseOrder1 ReverseOrder2
Showtree1Click Showtree1
SlideList1Click SlideList1
TimelineViewClick TimelineView
FileView_ChangeView1Execute TableViewOfFilelist FileView_ChangeView1
SlideView_ChangeView1Execute TableViewOfSlidelist SlideView_ChangeView1
ShowFullFileView FullscreenviewofFilepanel1
ShowFullSlideView FullscreenviewofSlidelist1
ProgramSettings1Click ProgramSettings1
Customizetoolbar1Click Customizetoolbar1
Index1Click Help2
Whatsnew1Click Whatsnew1
Startup1Click Startupscreen1
SampleProject1Click SampleProject1
About1Click About1
ActionLockAllTracksExecute ActionLockAllTracks
AudioPopupMenuClick MuteAudioTrack LockAudioTrack LockAllTracks RemoveAudioTrack UnMuteAllAudioTracks MuteOtherAudioTracks MoveAudioTrackUp MoveAudioTrackDown LinkAudio RemoveAudio ClearAudioKeypoints CustomizeAudioClip FileAudioInfo ActionAudioTrackMoveUp ActionAudioTrackMoveDn ActionAudioTrackMute
)";

// The parsed table. HandlerOf answers lookups by item, while Items keeps the order of the rows,
// which the sorted map loses. The std::less<> comparator lets a string_view be looked up without
// building a string.
struct TTable {
  std::map<std::string, std::string, std::less<>> HandlerOf;
  std::vector<std::string> Items;
};

const TTable& Table() {
  // Parsed on the first call and kept until the program ends, so views into its strings stay
  // valid.
  static const TTable table = [] {
    TTable t;
    size_t pos = 0;
    while (pos < kTable.size()) {
      size_t end = kTable.find('\n', pos);
      // The last line may lack a newline; taking the end of the table instead keeps it from being
      // lost.
      if (end == std::string_view::npos) end = kTable.size();
      const std::string_view line = kTable.substr(pos, end - pos);
      pos = end + 1;
      std::string handler;
      size_t at = 0;
      while (at < line.size()) {
        size_t stop = line.find(' ', at);
        if (stop == std::string_view::npos) stop = line.size();
        const std::string word(line.substr(at, stop - at));
        at = stop + 1;
        // Double or trailing spaces give empty words, which must not be taken for a handler or an
        // item.
        if (word.empty()) continue;
        // The first word of a line is the handler and the rest are its items: "Openpicture1Click
        // Openpicture1 EditFile2" maps both Openpicture1 and EditFile2 to Openpicture1Click. The
        // blank line that opens the raw string has no words and so adds nothing.
        if (handler.empty()) {
          handler = word;
        } else {
          // An item repeated in a later row would take the later handler, and Items would list it
          // twice.
          t.HandlerOf[word] = handler;
          t.Items.push_back(word);
        }
      }
    }
    return t;
  }();
  return table;
}

// Kept inside a function so that the map exists at the first installation, even one made during
// static initialisation.
std::map<std::string, TMenuCommandHandler, std::less<>>& Hooks() {
  static std::map<std::string, TMenuCommandHandler, std::less<>> hooks;
  return hooks;
}

}  // namespace

// The view points into the static table, so callers may keep it. An item outside the table gives
// an empty view.
std::string_view MenuHandlerOf(std::string_view item) {
  const auto& map = Table().HandlerOf;
  const auto found = map.find(item);
  return found == map.end() ? std::string_view() : std::string_view(found->second);
}

std::vector<std::string> MenuCommandItems() { return Table().Items; }

void InstallMenuCommand(const std::string& handler, TMenuCommandHandler run) {
  // Empty functions are erased, not stored, so an entry found in the map can be called.
  if (run) Hooks()[handler] = std::move(run);
  else Hooks().erase(handler);
}

// Returns a copy, so a handler can replace or remove its own installation while it runs without
// destroying the function being executed.
TMenuCommandHandler MenuCommandHook(std::string_view handler) {
  const auto found = Hooks().find(handler);
  return found == Hooks().end() ? TMenuCommandHandler() : found->second;
}

// Keyed by menu name and kept apart from Hooks(), so a menu and a handler of the same name cannot
// replace each other.
std::map<std::string, TMenuOpeningHandler, std::less<>>& Openings() {
  static std::map<std::string, TMenuOpeningHandler, std::less<>> openings;
  return openings;
}

void InstallMenuOpening(const std::string& menu, TMenuOpeningHandler run) {
  if (run) Openings()[menu] = std::move(run);
  else Openings().erase(menu);
}

// Also a copy, for the same reason as in MenuCommandHook.
TMenuOpeningHandler MenuOpeningHook(std::string_view menu) {
  const auto found = Openings().find(menu);
  return found == Openings().end() ? TMenuOpeningHandler() : found->second;
}

// The parsed table is left alone: MenuHandlerOf still names a handler afterwards, but the hook
// lookup for it comes back empty. Whatever the functions had captured is released here.
void ClearMenuCommandHooks() {
  Hooks().clear();
  Openings().clear();
}

}  // namespace slm
