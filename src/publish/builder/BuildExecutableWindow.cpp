// The window side of the builder: its message boxes and the entry points the main window calls.
#include "publish/builder/BuildExecutable.h"

#include "document/options/SlmLanguage.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "foundation/app/kxLog.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

// Stands in for both kinds of box: Ask calls it with 2 buttons and icon 0, ShowError with 1 button
// and icon 1. The result is the index of the button chosen, and only Ask looks at it.
std::function<int32_t(const std::u16string& text, const std::u16string& caption, int32_t buttons, int32_t icon)>
    BuildMessageBoxHook;

namespace {

// Runs a build under a callback of boxes; a failure is shown there and answers false.
template <typename TBuild>
bool RunWindowBuild(TFormServices* owner, TBuild build) {
  auto callback = MakeRef<TVCLBuildCallback>(owner);
  try {
    // A false from the build itself passes through without a box here; only an exception is logged
    // and shown.
    return build(callback.Get());
  } catch (const std::exception& failure) {
    LogWrite(std::string("Publishing failed: ") + failure.what());
    // The exception's text is taken as UTF-8 and widened, because the boxes take UTF-16.
    callback->ShowError(UTF8ToWide(failure.what()), GetLangText(u"Messages", u"Caption_Error", u"Error"));
    return false;
  }
}

}  // namespace

bool TVCLBuildCallback::Ask(const std::u16string& text, const std::u16string& caption) {
  // Button 0 is OK, so any other answer counts as a refusal.
  if (BuildMessageBoxHook) return BuildMessageBoxHook(text, caption, 2, 0) == 0;
  const std::vector<std::u16string> buttons{GetLangText(u"Common", u"BtnOK", u"OK"),
                                            GetLangText(u"Common", u"BtnCancel", u"Cancel")};
  return FrameMessageDlg(mOwner, text, caption, buttons, GetDialogIconImage(kDlgIconQuestion), 0, 1) == 0;
}

void TVCLBuildCallback::ShowError(const std::u16string& text, const std::u16string& caption) {
  if (BuildMessageBoxHook) {
    BuildMessageBoxHook(text, caption, 1, 1);
    return;
  }
  FrameMessageDlg(mOwner, text, caption, {}, GetDialogIconImage(kDlgIconError), 0, 0);
}

void BuildPreviewProject(TIniFile* document, TSlmProject* project, TGetProjFiles* files, int32_t flags,
                         TCacheConvertor* cache, TFormServices* owner) {
  // No catch surrounds this build: unlike the publishing entry points below, an exception from the
  // preview goes on to the caller.
  auto callback = MakeRef<TVCLBuildCallback>(owner);
  BuildPreviewIni(document, project, files, flags, callback.Get(), cache);
}

bool PublishWindowsProgram(TSlmProject* project, const std::u16string& output, TGetProjFiles* files,
                           TCacheConvertor* cache, TFormServices* owner) {
  return RunWindowBuild(owner, [&](TBuildCallback* callback) {
    BuildWindowsProgram(project, output, files, callback, cache);
    // Reaching this line counts as success, since the result of BuildWindowsProgram is not looked
    // at; only an exception turns the answer into false.
    return true;
  });
}

bool PublishProgramZip(TSlmProject* project, const std::u16string& zip, TGetProjFiles* files, TCacheConvertor* cache,
                       TFormServices* owner) {
  return RunWindowBuild(owner, [&](TBuildCallback* callback) {
    // Here the builder's own answer decides, so false can come back without an error box from this
    // side.
    return BuildProgramZip(project, zip, files, callback, cache);
  });
}

bool PublishMacApp(TSlmProject* project, const std::u16string& target, TGetProjFiles* files, TCacheConvertor* cache,
                   TFormServices* owner) {
  return RunWindowBuild(owner, [&](TBuildCallback* callback) {
    return BuildMacApp(project, target, files, callback, cache);
  });
}

}  // namespace slm
