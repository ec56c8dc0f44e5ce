// The player's start-up state and small program routines: its command-line switches and how they
// are looked up, the colour-profile switches, and the three hooks the main window calls when it
// opens a show (video library, colour library, exclusive full screen).
//
// Switches ("-" and the name; names compare without regard to case, values keep theirs):
// "filelog", "log", "noicc", "icc", "cover", "filename", "exename", "slide", "time", "display",
// "desktopalign", "resize". Raw arguments, compared exactly: "-startup", "/s", "/S", and a last
// decimal argument naming a window to bring forward after a startup-mode run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace slm {

class TCommandsStorage;
class TSlmShowLocator;

// The caption of the player's error boxes, and the refusal of a display below 16 bits per pixel.
constexpr const char* kViewerErrorCaption = "Slideshow Error";
constexpr const char* kLowColorDepthMessage =
    "Currently you have 256 or 16 colors display mode.\rSet True color or High color display mode.";

// --- command line ---------------------------------------------------------------------------

// Whether the process's command line holds the switch (given in lower case).
bool HasSwitch(const std::u16string& name);
// The value at a zero-based index of the switch (the name is lower-cased first): false with an
// empty text when the switch or that value is missing.
bool GetSwitchValue(TCommandsStorage* store, const std::u16string& name, int32_t index, std::u16string& text);
// The same on the process's command line.
bool GetSwitchValue(const std::u16string& name, int32_t index, std::u16string& text);
// Whether one raw argument equals the text exactly.
bool HasRawArgument(const std::u16string& text);
// Where the command line asks the show to start: "slide" n gives the zero-based slide n - 1,
// otherwise "time" ms gives ms - 1 with isTime set. 0 when neither is given, or the value is no
// number or not above 0 (isTime still tells which switch was read). "slide" wins over "time".
int32_t GetStartPosition(TCommandsStorage* store, bool& isTime);
// With at least two arguments after the program, a last one that is a decimal integer names a
// window; otherwise 0.
HWND GetReturnWindowArgument(const std::vector<std::u16string>& tokens);
HWND GetReturnWindowArgument();

// --- program state ----------------------------------------------------------------------------

using TLocatorHook = std::function<void(TSlmShowLocator* locator)>;
using TLocatorQuery = std::function<bool(TSlmShowLocator* locator)>;

// Set at start-up, read by the main window and the show locator; main thread only. The colour
// switches land in the show locator's colour state (ShowColorState): "noicc" switches colour
// management off, "icc" gives the forced display profile, the system display profile answers
// for "?", and ExtractColorLibrary is its availability query.
struct TViewerProgramState {
  std::u16string DefaultShowFile;  // the program's own file
  bool CoverMode = false;
  std::u16string ExtractedVideoLibraryPath;  // empty until the video library is bound
  TLocatorHook VideoLibraryHook;             // empty until the program block sets them
  TLocatorQuery ExclusiveHook;
};
TViewerProgramState& ViewerProgramState();

// Reads "cover" and the default show file from the process's command line.
void InitViewerProgramState();
// "noicc" switches colour management off (and "icc" is not read); else "icc" names the display
// profile: none, empty or "auto" the system's display profile; "sRGB", "AdobeRGB", "VozadIRE" (any
// case) the built-in ones; anything else a profile file. A file that is missing or holds no
// usable profile leaves no forced profile and reports nothing.
void ApplyColorProfileSwitches(TCommandsStorage* store);
// Colour-library hook, the system display-profile path, video-library and exclusive hooks.
void InstallStartupHooks();

// The video library is linked: nothing is taken from the show. Binds it once per process and
// remembers where it lives; a failure leaves videos off and reports nothing.
void ExtractVideoLibrary(TSlmShowLocator* locator);
// Little CMS is linked: nothing is taken from the show. Whether colour management can run.
bool ExtractColorLibrary(TSlmShowLocator* locator);
// Exclusive full screen when desktop composition is off and the show's "opt_scr_noexclusive" of
// "main" is not "1"; the answer also becomes the draw device's setting.
bool DecideExclusiveFullScreen(TSlmShowLocator* locator);

}  // namespace slm
