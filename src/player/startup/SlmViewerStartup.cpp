/*
 * Turns command-line switches into start-up settings and supplies the hooks that are called when a
 * show opens. The switch readers work on a given store or on the process's own command line.
 * Results go into two shared states, the program state here and the show locator's colour state,
 * so the switches must be applied and the hooks installed before the first show is opened.
 */
#include "player/startup/SlmViewerStartup.h"

#include <charconv>

#include "engine/show/kvSlmLoader2.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvLcms2.h"
#include "media/video/FFMpegDll.h"
#include "render/gl/DXDev3D.h"

namespace slm {

bool HasSwitch(const std::u16string& name) { return ProcessCommands()->Exists(name); }

bool GetSwitchValue(TCommandsStorage* store, const std::u16string& name, int32_t index, std::u16string& text) {
  text.clear();
  TCommand* command = store != nullptr ? store->Find(LowerCaseW(name)) : nullptr;
  TCommandItem* value = command != nullptr ? command->Value(index) : nullptr;
  if (value == nullptr) return false;
  text = value->Text();
  return true;
}

bool GetSwitchValue(const std::u16string& name, int32_t index, std::u16string& text) {
  return GetSwitchValue(ProcessCommands(), name, index, text);
}

bool HasRawArgument(const std::u16string& text) { return HasCommandLineToken(text); }

int32_t GetStartPosition(TCommandsStorage* store, bool& isTime) {
  isTime = false;
  std::u16string text;
  // A "slide" with any value settles the matter, even one that is no number: "-slide abc -time
  // 5000" gives 0 with isTime false. A "slide" without a value falls through to "time".
  if (!GetSwitchValue(store, u"slide", 0, text)) {
    if (!GetSwitchValue(store, u"time", 0, text)) return 0;
    isTime = true;
  }
  const int32_t n = StrToIntDefW(text, 0);
  // A slide number counts from 1; a time is taken one millisecond early so that the frame at
  // exactly that time is the first one drawn.
  return n <= 0 ? 0 : n - 1;
}

HWND GetReturnWindowArgument(const std::vector<std::u16string>& tokens) {
  // The count includes the program itself, so two real arguments are needed.
  if (tokens.size() < 3) return nullptr;
  const std::string last = WideToUTF8(tokens.back());
  const char* first = last.c_str();
  const char* end = first + last.size();
  // from_chars accepts a minus sign but no plus, so a leading plus is skipped by hand.
  if (first != end && *first == '+') ++first;
  int64_t handle = 0;
  const auto [stop, error] = std::from_chars(first, end, handle);
  // The whole text must be the number: "+1234" gives 1234, while "12a", a lone "+" or a value
  // beyond 64 bits gives no window.
  if (error != std::errc() || stop != end || first == end) return nullptr;
  return reinterpret_cast<HWND>(static_cast<intptr_t>(handle));
}

HWND GetReturnWindowArgument() { return GetReturnWindowArgument(CommandLineTokens()); }

TViewerProgramState& ViewerProgramState() {
  // Made on first use and not destroyed at exit, so references to it stay valid during shutdown.
  static TViewerProgramState* state = new TViewerProgramState;
  return *state;
}

void InitViewerProgramState() {
  TViewerProgramState& state = ViewerProgramState();
  state.DefaultShowFile = CommandLineProgramPath();
  state.CoverMode = HasSwitch(u"cover");
}

void ApplyColorProfileSwitches(TCommandsStorage* store) {
  TShowColorState& colour = ShowColorState();
  if (store->Exists(u"noicc")) {
    colour.ColorManagementSwitchedOff = true;
    return;
  }
  if (!store->Exists(u"icc")) return;
  std::u16string name;
  GetSwitchValue(store, u"icc", 0, name);
  // If the system reports no display profile either, the name can stay empty; the file loader is
  // then skipped.
  if (name.empty() || SameTextW(name, u"auto")) GetDisplayProfilePath(0, name);
  EnsureColorProfiles();
  TColorProfile* profile = BuiltInColorProfile(name);
  if (profile == nullptr && !name.empty()) profile = LoadIccProfileFile(name);
  // The old profile goes only after the new one has been looked up. A failed lookup stores nil, so
  // the earlier profile does not stay in force.
  FreeAndNil(colour.ForcedProfile);
  colour.ForcedProfile = profile;
}

void InstallStartupHooks() {
  TShowColorState& colour = ShowColorState();
  colour.ColorManagementAvailable = ExtractColorLibrary;
  GetDisplayProfilePath(0, colour.DefaultProfileName);
  TViewerProgramState& state = ViewerProgramState();
  state.VideoLibraryHook = ExtractVideoLibrary;
  state.ExclusiveHook = DecideExclusiveFullScreen;
}

void ExtractVideoLibrary(TSlmShowLocator* /*locator*/) {
  TViewerProgramState& state = ViewerProgramState();
  // The path doubles as the mark of success. After a failure it is still empty, so the next show
  // tries again.
  if (!state.ExtractedVideoLibraryPath.empty()) return;
  TFFMpegDll* dll = nullptr;
  try {
    dll = AcquireFFMpegDll(std::u16string());
  } catch (const EVideoLibraryError&) {
    return;  // videos stay off; a show without videos plays as ever
  }
  // The path is copied before the release, after which dll must not be used.
  state.ExtractedVideoLibraryPath = dll->Path();
  ReleaseFFMpegDll(dll);
}

bool ExtractColorLibrary(TSlmShowLocator* /*locator*/) { return LcmsAvailable(); }

bool DecideExclusiveFullScreen(TSlmShowLocator* locator) {
  TIniFile* document = locator != nullptr ? locator->Document : nullptr;
  // Without a locator or document the option counts as not set, so desktop composition alone
  // decides.
  const bool noExclusive =
      document != nullptr && document->ReadString(u"main", u"opt_scr_noexclusive", u"0") == u"1";
  const bool exclusive = !IsCompositionEnabled() && !noExclusive;
  // Set on both outcomes, so a refusal by one show does not carry over to the next.
  SetExclusiveFullScreenAllowed(exclusive);
  return exclusive;
}

}  // namespace slm
