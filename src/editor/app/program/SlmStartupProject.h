// The editor's first project: which one the main window opens when it first shows (a crash's
// left-over recovery copy, a project file given as first argument, the last project, the sample
// project on the first start, a new project from the default template, or the empty project of the
// window's creation), and the auto-save timer's setting. The choice reads the settings, the
// recovery folder and the disk; the main window acts on it. Also the seams of the first show that
// later units fill. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace slm {

class TForm1;
class TOptionsStore;
class TSlmProgram;
class TSlmRecoveryProject;

enum class TStartupRule { Recovery, ProjectArgument, LastProject, SampleProject, DefaultTemplate, EmptyProject };

// What the choice looks at.
struct TStartupFacts {
  std::u16string Orphan;         // a recovery copy no running editor holds; empty for none
  std::u16string FirstArgument;  // token 1 of the command line
  bool ReopenLast = true;        // ":Options:opt_flastop:1"
  std::u16string LastProject;    // "Options"/"opt_lastop"; empty when none is recorded
  bool FirstStart = false;       // the per-user data folder was new
  std::string Language;          // the interface language's name
  std::u16string SampleProject;
};
// The facts of this start: the recovery object's orphan (none without an object), the settings and
// the language of the program-settings object.
TStartupFacts GatherStartupFacts(TSlmProgram* program, TSlmRecoveryProject* recovery, const std::u16string& firstArgument);

struct TStartupChoice {
  TStartupRule Rule = TStartupRule::EmptyProject;
  std::u16string File;  // the file the rule opens; empty for the template and the empty project
};
// The first rule that applies: an existing orphan; an argument whose extension is ".slm" in any
// case (in its long form, whether it exists or not); the existing last project when reopening is
// on; the existing sample project on a first start in any language but French; the default
// template when reopening is off or no last project is recorded; else the empty project.
TStartupChoice ChooseStartupProject(const TStartupFacts& facts);

// A project file argument as the last project keeps it: its long form, absolute (against the
// current folder), so that it still names the file when the next start runs elsewhere.
std::u16string LongProjectPath(const std::u16string& path);

// The auto-save timer of the first show: ":Main:sav_autosaveminutes:7" minutes, at least one;
// enabled by ":Main:sav_autosave:0".
struct TAutoSaveTimerSetting {
  int32_t Interval = 60000;  // ms
  bool Enabled = false;
};
TAutoSaveTimerSetting AutoSaveTimerSetting(TOptionsStore* settings);

// Seams of the first show that later units fill; each does nothing while empty.
// Opens a template project file as an untitled new project (asking nothing when ask is false).
extern std::function<void(TForm1* form, const std::u16string& file, bool ask)> OpenTemplateProjectHook;
// The tool bars' drive chooser shows the file panel's current folder.
extern std::function<void(TForm1* form)> ShowFilePanelDriveHook;

}  // namespace slm
