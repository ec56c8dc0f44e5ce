/*
 * Prepares a project for video export and opens the options for it. PublishVideo pauses the
 * preview, has WriteVideoProjectCopy save the project into a new temporary folder, and passes the
 * copy's path with the project's own folder to one of three dialogs, or to the hook when that is
 * set. Once a dialog or the hook has been called, the copy is no longer touched here; it is
 * deleted only for a kind that no dialog handles.
 */
#include "publish/commands/PublishVideo.h"

#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "publish/dialogs/SlmEncoderOptionsFrame.h"
#include "publish/dialogs/SlmHTML5OptionsFrame.h"
#include "publish/dialogs/SlmVideoServiceOptionsFrame.h"
#include "publish/video/SlmEncoderString.h"

namespace slm {

std::function<void(TFormServices* owner, int32_t kind, const std::u16string& projectFile,
                   const std::u16string& outputFolder)>
    VideoOptionsDialogHook;

namespace {

// The project's name as a file name: no folder separators, never empty.
std::u16string ProjectFileTitle(const std::u16string& name) {
  std::u16string title;
  // Both kinds of slash and the control characters become "_", so "Part 1/2" gives "Part 1_2" and
  // the name cannot lead into another folder. Other characters stay.
  for (char16_t c : name) title += (c == u'/' || c == u'\\' || c < 32) ? u'_' : c;
  // "." and ".." name folders rather than files, so they are replaced just like an empty name.
  if (title.empty() || title == u"." || title == u"..") title = u"Project1";
  return title;
}

}  // namespace

std::u16string WriteVideoProjectCopy(TForm1* form) {
  TSlmProject* project = form ? form->GetProject() : nullptr;
  if (project == nullptr) return std::u16string();
  // A folder of its own per publish keeps the project's name for the video's default name.
  const std::u16string folder =
      GetSlmProgram()->GetTempFolder() + u"video-" + GUIDToStrW(NewGUID()).substr(1, 36) + u"/";
  if (!ForceDirectoriesW(folder)) return std::u16string();
  // The folder's name carries the 36 characters of a new GUID without its braces, which keeps two
  // copies of equally named projects apart.
  const std::u16string file = folder + ProjectFileTitle(project->GetString(u"::projectname:Project1")) + u".slm";
  // The copy records where the project's styles and transitions lie.
  if (!SaveProjectFile(file, u"Save", project->GetResourceFolder(true), project, 0)) {
    LogWrite(u"PublishVideo: the project copy could not be written: " + file);
    // A failed save does not leave its folder behind, because the caller gets no path by which to
    // remove it.
    RemoveFolder(folder);
    return std::u16string();
  }
  return file;
}

void PublishVideo(TForm1* form, int32_t kind) {
  TSlmProject* project = form ? form->GetProject() : nullptr;
  if (project == nullptr || project->GetSlides()->GetCount() == 0) return;
  if (TFrameSlmPreview* preview = form->Preview()) preview->SetPaused(true);
  // Empty when the copy could not be written. The dialogs and the hook are still called then and
  // receive the empty name.
  const std::u16string projectFile = WriteVideoProjectCopy(form);
  const std::u16string current = GetSlmProgram()->OpenProjectFile;
  // A project that has no file yet gives no output folder, and the empty string is passed on.
  const std::u16string outputFolder = current.empty() ? std::u16string() : ExtractFilePathW(current, true);
  // The hook comes before the choice by kind, so it also receives kinds that no dialog below
  // handles.
  if (VideoOptionsDialogHook) {
    VideoOptionsDialogHook(form->Services(), kind, projectFile, outputFolder);
  } else if (kind == kVideoService) {
    ShowVideoServiceOptions(form->Services(), projectFile, outputFolder);
  } else if (kind == kVideoHtml5) {
    ShowHTML5Options(form->Services(), projectFile, outputFolder);
  } else if (kind >= kVideoHD && kind <= kVideoMobile) {
    ShowEncoderOptions(form->Services(), kind, projectFile, outputFolder);
  } else if (!projectFile.empty()) {
    // No dialog took the copy.
    ForceDeleteFile(projectFile);
    RemoveFolder(ExtractFilePathW(projectFile, false));
  }
}

void InstallPublishVideoCommands() {
  struct TRow {
    const char* Handler;
    int32_t Kind;
  };
  // The Kind values are those that PublishVideo compares against when it chooses the dialog.
  static const TRow rows[] = {{"ExportasvideoforPCandMac1Click", kVideoHD},
                              {"CreateAVIfile1Click", kVideoAvi},
                              {"ExportasvideoforiPhone1Click", kVideoMobile},
                              {"PublishonYoutube1Click", kVideoService},
                              {"PublishHTML5Click", kVideoHtml5}};
  for (const TRow& row : rows) {
    const int32_t kind = row.Kind;
    InstallMenuCommand(row.Handler, [kind](TForm1* form, const TMenuCommand&) { PublishVideo(form, kind); });
  }
}

}  // namespace slm
