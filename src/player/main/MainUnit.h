// The player's main window: it finds and opens the show the command line names, drives the show
// viewer, turns keys, clicks, the wheel and the show's own actions into navigation, opens linked
// shows (remembering the calling show to return to), and decides when the player closes.
//
// Nothing a show names is run: addresses and documents open through the desktop's allow-list after
// the user agreed (ConfirmOpen), programs are refused there. Main thread only; the engine's reports
// arrive through the application's posted events, so they never overlap input handling.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "slide/objects/kvSlmActionInfo.h"
#include "toolkit/forms/kvForms.h"

namespace slm {

class TImage;
class TIniFile;
class TInputMappingClass;
class TMouseMonitor;
class TSlmShowLocator;
class TSlmShowViewer;
class TSlmSource;

// --- slide timing of a show (times in ms) ----------------------------------------------------------

// The show does not repeat and the index is one past its last slide.
bool IsPastLastSlide(TSlmSource* source, int32_t index);
// The start of the slide's transition (an index below 0 counts as 0), one more when the slide has
// no transition and is a slide of the show.
int32_t SlideStartTime(TSlmSource* source, int32_t index);
// The next slide after the time: the start of its transition, plus the transition's length when
// paused (so that a paused show shows the whole slide); one past the start for a slide without
// transition.
int32_t NextSlideTime(TSlmSource* source, int32_t time, bool paused);
// The moment the previous slide became fully visible; one slide further back when that moment lies
// less than 500 ms before the time; 0 from the first two slides.
int32_t PrevSlideTime(TSlmSource* source, int32_t time);
// The first slide whose name is exactly the text, else -1.
int32_t SlideIndexByName(TSlmSource* source, const std::u16string& name);
// The slide shown at the time (0 without a source or slides).
int32_t SlideIndexAt(TSlmSource* source, int32_t time);

// --- show files ------------------------------------------------------------------------------------

// A bundle's name (".app") gives its "Contents/Resources/slideshow.dat" when that exists, else the
// name as a ".slmshow" file; the exe-name replacement's source and every other name stay as given.
std::u16string ResolveShowFile(const std::u16string& name, const std::u16string& replacedExe = u"");

// The text an action of kinds 8 and 9 opens: "http://" put in front of a web address without a
// scheme (one with any scheme stays as it is: only http, https and mailto then pass the allow-list),
// "mailto:" in front of a mail address unless it starts with it (compared ignoring case).
std::u16string ActionAddress(uint8_t kind, const std::u16string& text);

// --- the window ------------------------------------------------------------------------------------

class TMainForm : public TKvForm {
 public:
  // Builds the window and opens the show the process's command line names: "filename" (a project
  // file), else "exename", else the program's own file; on failure the window asks to close.
  explicit TMainForm(TFormControllerCreator creator = nullptr);
  // Frees the viewer (and its engine) and the run stack.
  void Dispose() override;
  // Stops and frees the viewer. Its engine's device holds the window, so whoever ends the window
  // calls this before giving back the last reference.
  void ReleaseShow();

  void CloseQuery(uint8_t& answer) override;
  uint16_t KeyInput(uint8_t modifiers, uint16_t& key, int32_t kind) override;
  void MouseInput(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind) override;
  void WheelInput(uint8_t shift, int32_t x, int32_t y, int32_t steps) override;

  // Opens a show and makes it current (see the unit's source for the steps).
  bool OpenShow(const std::u16string& name, bool packMode, bool isTime, bool first, int32_t start);
  // Carries out one action; false when nothing was done.
  bool DoAction(const TSlmActionInfo& action);
  // A box with the caption "Slideshow Error".
  void ShowError(const std::u16string& text);
  // The show source and document of the current show; nil without one.
  TSlmSource* CurrentSource();
  TIniFile* CurrentDocument();
  int32_t CurrentSlideIndex();

  void OnViewerPosition(int32_t position, bool ended);
  void OnViewerAction(const TSlmActionInfo& action);
  void OnViewerImage(TImage* picture);
  void OnMouseEnterLeave();
  void OnIdleChanged();
  void UpdateCursor();

  TSlmShowViewer* Viewer = nullptr;
  TMouseMonitor* Monitor = nullptr;       // owned
  TInputMappingClass* Mapping = nullptr;  // owned; the current show's
  bool WheelEnabled = true;
  std::u16string FileName;    // the project file in file mode
  std::u16string ShowFile;    // the file the current show came from ("opt_exefn" in file mode)
  std::u16string ShowFolder;  // its folder, without a trailing separator
  std::u16string Version;     // of the first show opened
  bool FileMode = false;
  bool EndedByShow = false;
  bool ClosedByShow = false;
  bool InAction = false;
  std::vector<std::u16string> RunStack;  // command lines of the shows to return to
  bool StartupMode = false;
  bool Closing = false;
  uint32_t CreatedTick = 0;

  // Asked before an address or document of the show is opened; true opens it. By default a box
  // asking the user, answered "No" when no box can be shown.
  std::function<bool(const std::u16string& target)> ConfirmOpen;
  // Where error texts go; by default the message box.
  std::function<void(const std::u16string& text)> OnError;
  // The millisecond clock of the start-up grace period (GetTickMs by default).
  std::function<uint32_t()> Clock;

 protected:
  ~TMainForm() override = default;

 private:
  void SeekKeepingState(int32_t ms);
  bool ReleaseWaitingEngine();
  bool OpenLinkedShow(const TSlmActionInfo& action);
  TSlmShowLocator* LocateShow(std::u16string& name, bool packMode, bool& opened);

  int32_t mErrors = 0;  // errors reported so far
};

}  // namespace slm
