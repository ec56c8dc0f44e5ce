#include "editor/app/main/Unit1.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/undo/SlmRecoveryProject.h"
#include "editor/app/program/SlmStartupProject.h"
#include "editor/timeline/templates/SlmMainProjectTemplates.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/kxLog.h"
#include "toolkit/forms/kvForms.h"

namespace slm {

namespace {

TCustomTimer* MakeFormTimer(TRef<TCustomTimer>& timer) {
  if (!timer) {
    const TTimerCreator create = GetTimerCreator();
    if (create == nullptr) return nullptr;
    timer = TRef<TCustomTimer>::Adopt(create());
  }
  return timer.Get();
}

}  // namespace

void TForm1::OnForm1Show() {
  // Once per window: the message comes at the end of creation only, but a second one must not
  // reopen anything.
  if (mFirstShown) return;
  mFirstShown = true;
  if (Controller() != nullptr) Controller()->InvalidateAll();
  bool recoveryUsed = false;
  OpenStartupProject(recoveryUsed);
  if (GetSlmProgram()->GetString(u":Options:opt_lastop:").empty() && SetToolItemEnabledHook)
    SetToolItemEnabledHook(this, u"saveproject", true);
  if (!recoveryUsed) ClearModified();
  const TAutoSaveTimerSetting autoSave = AutoSaveTimerSetting(GetSlmProgram());
  if (TCustomTimer* timer = MakeFormTimer(TimerAutoSave)) {
    if (!timer->GetOnTimer()) timer->SetOnTimer([this](TObject* sender) { TimerAutoSaveTimer(sender); });
    timer->SetInterval(autoSave.Interval);
    timer->SetEnabled(autoSave.Enabled);
  }
  if (mCreated) {
    if (UpdateSelectionInfoHook) UpdateSelectionInfoHook(this, true);
    if (ShowFilePanelDriveHook) ShowFilePanelDriveHook(this);
    if (TCustomTimer* timer = MakeFormTimer(TimerNotify)) {
      timer->SetInterval(100);
      timer->SetEnabled(true);
    }
  }
}

void TForm1::OpenStartupProject(bool& recoveryUsed) {
  recoveryUsed = false;
  TSlmProgram* program = GetSlmProgram();
  TSlmRecoveryProject* recovery = GetRecoveryProject();
  TStartupFacts facts = GatherStartupFacts(program, recovery, CommandLineToken(1));
  TStartupChoice choice = ChooseStartupProject(facts);
  if (choice.Rule == TStartupRule::Recovery) {
    TRecoveryReport report;
    if (GetProject() != nullptr && RecoverLeftoverProject(recovery, GetProject(), report)) {
      MarkModified();
      SetCaption(Caption() + report.CaptionSuffix);
      recoveryUsed = true;
      return;
    }
    // A copy that cannot be recovered stays where it is for the user; it must not keep every later
    // start from opening the project it was asked for.
    LogWrite(u"Start-up: the recovery copy " + choice.File + u" is not offered");
    facts.Orphan.clear();
    choice = ChooseStartupProject(facts);
  }
  switch (choice.Rule) {
    case TStartupRule::ProjectArgument:
      program->SetString(u":Options:opt_lastop:", choice.File);
      LoadProject(choice.File);
      break;
    case TStartupRule::LastProject:
    case TStartupRule::SampleProject:
      LoadProject(choice.File);
      break;
    case TStartupRule::DefaultTemplate:
      if (NewProjectFromTemplate()) {
        if (GetProject() != nullptr)
          GetProject()->SetString(u"::projectname:Project1", GetLangText(u"Messages", u"DefaultProjectName", u""));
        if (UpdateWindowCaptionHook) UpdateWindowCaptionHook(this);
      }
      break;
    case TStartupRule::Recovery:
    case TStartupRule::EmptyProject:
      break;
  }
}

bool TForm1::NewProjectFromTemplate() {
  const std::u16string file = GetTemplateProjectPath(GetSlmProgram()->GetString(u":Main:DefTemplate:"));
  if (file.empty() || !OpenTemplateProjectHook) return false;
  OpenTemplateProjectHook(this, file, false);
  return true;
}

}  // namespace slm
