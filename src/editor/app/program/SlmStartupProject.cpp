/*
 * Decides which project the editor opens at startup. GatherStartupFacts collects the settings and
 * any orphaned recovery file, and ChooseStartupProject applies its rules to them in a fixed order,
 * touching the disk only to see whether files exist. The auto-save timer's setting is worked out
 * here as well.
 */
#include "editor/app/program/SlmStartupProject.h"

#include <algorithm>
#include <limits>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/undo/SlmRecoveryProject.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

std::function<void(TForm1* form, const std::u16string& file, bool ask)> OpenTemplateProjectHook;
std::function<void(TForm1* form)> ShowFilePanelDriveHook;

TStartupFacts GatherStartupFacts(TSlmProgram* program, TSlmRecoveryProject* recovery, const std::u16string& firstArgument) {
  TStartupFacts facts;
  if (recovery != nullptr) {
    try {
      // If this throws, Orphan stays empty and the recovery rule is passed over, so startup goes
      // on.
      facts.Orphan = recovery->FindOrphan();
    } catch (const std::exception&) {
      // An unreadable recovery folder offers nothing.
    }
  }
  facts.FirstArgument = firstArgument;
  facts.ReopenLast = program->GetBool(u":Options:opt_flastop:1");
  facts.LastProject = program->GetString(u":Options:opt_lastop:");
  facts.FirstStart = program->FirstStart;
  facts.Language = CurrentLanguageName();
  facts.SampleProject = program->SampleProject;
  return facts;
}

// The first matching rule wins, so a recovery file comes before a project named on the command
// line.
TStartupChoice ChooseStartupProject(const TStartupFacts& facts) {
  if (!facts.Orphan.empty() && FileExistsW(facts.Orphan)) return {TStartupRule::Recovery, facts.Orphan};
  // Unlike the other files, the argument is not checked for existence. The extension is compared
  // in lower case, so "Show.SLM" matches.
  if (!facts.FirstArgument.empty() && LowerCaseW(ExtractFileExtW(facts.FirstArgument)) == u".slm")
    return {TStartupRule::ProjectArgument, LongProjectPath(facts.FirstArgument)};
  if (facts.ReopenLast && !facts.LastProject.empty() && FileExistsW(facts.LastProject))
    return {TStartupRule::LastProject, facts.LastProject};
  if (facts.FirstStart && facts.Language != "French" && !facts.SampleProject.empty() && FileExistsW(facts.SampleProject))
    return {TStartupRule::SampleProject, facts.SampleProject};
  // A recorded last project that is gone leaves the empty project: the user meant to go on there.
  if (!facts.ReopenLast || facts.LastProject.empty()) return {TStartupRule::DefaultTemplate, u""};
  return {};
}

std::u16string LongProjectPath(const std::u16string& path) {
  // There are no short names here, so the long form of a path is the path itself.
  if (path.empty() || path[0] == u'/') return path;
  return GetCurrentDirW(true) + path;
}

TAutoSaveTimerSetting AutoSaveTimerSetting(TOptionsStore* settings) {
  TAutoSaveTimerSetting setting;
  const int64_t minutes = settings->GetInt(u":Main:sav_autosaveminutes:7");
  // The product is formed in 64 bits and then limited: 0 minutes becomes 60000 ms, 7 become
  // 420000, and 40000 are cut to 2147483647, so the cast below cannot overflow.
  const int64_t interval = std::clamp<int64_t>(minutes * 60000, 60000, std::numeric_limits<int32_t>::max());
  setting.Interval = static_cast<int32_t>(interval);
  setting.Enabled = settings->GetBool(u":Main:sav_autosave:0");
  return setting;
}

}  // namespace slm
