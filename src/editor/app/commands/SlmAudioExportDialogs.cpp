/*
 * Supplies the user interface that ExportSoundTrack calls back while it runs.
 * ShowAudioExportDialog makes the dialogs object on the stack and passes it on, so it lives just
 * for that call. The options dialog copies the settings into two combo cells, runs modally and
 * copies them back on acceptance. Progress goes to ProgressWindowHook, and without a hook it is
 * dropped silently.
 */
#include "editor/app/commands/SlmAudioExportDialogs.h"

#include "editor/app/main/MainWindowHooks.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "foundation/app/winWndAPI.h"
#include "foundation/text/kxWideStrUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

std::function<bool(TOptionsProp* format, TOptionsProp* bitRate, TFormServices* services, TFormServices* owner)>
    AudioExportOptionsModalHook;

namespace {

std::u16string JoinExportItems(const std::vector<std::u16string>& items) {
  std::u16string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i > 0 ? u"|" : u"") + items[i];
  return text;
}

// A value missing from the list gives 0, so the dialog then opens with the first bit rate chosen.
int32_t ExportItemIndex(const std::vector<std::u16string>& items, const std::u16string& value) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == value) return static_cast<int32_t>(i);
  return 0;
}

}  // namespace

bool TEditorAudioExportDialogs::RunExportOptions(TFrameAudioExport& options, const std::u16string& caption) {
  TRef<TFormServices> services;
  TFrameDialogForm* form = NewEditorDialog(services, caption);
  if (form == nullptr) return false;
  // Holds the form through the modal loop, because the cells are still read after it ends.
  TRef<TFrameDialogForm> keep = TRef<TFrameDialogForm>::Share(form);
  TFrameOptionsList* list = CreateOptionsList(form->ClientPanel());
  list->MarginLeft = list->MarginRight = form->Scale(15);
  list->MarginTop = list->MarginBottom = form->ScaleY(15);
  list->BackgroundColor = form->ClientPanel()->GetColor();
  list->Content->SetColor(list->BackgroundColor);
  TOptionsLine* line = list->AddLine(0);
  // A combo cell's value is the index of its item as text, so the item order must match the format
  // numbers: "0" is WAV and "1" is MP3.
  TOptionsProp* format = line->AddProp(AllocComboProp, u"WAV|MP3", IntToStrW(options.Format()));
  const std::vector<std::u16string>& rates = TFrameAudioExport::BitRates();
  TOptionsProp* bitRate = line->AddProp(AllocComboProp, JoinExportItems(rates), IntToStrW(ExportItemIndex(rates, options.BitRate)));
  const int32_t width = form->Scale(320), height = form->ScaleY(110);
  // The form gets its size before the list, whose bounds are taken from the client panel.
  services->Resize(width, height);
  form->SetSize(width, height);
  list->SetBounds(TRect{0, 0, form->ClientPanel()->Width(), form->ClientPanel()->Height()});
  services->CenterOnScreen();
  const bool ok = AudioExportOptionsModalHook ? AudioExportOptionsModalHook(format, bitRate, services.Get(), mOwner)
                                              : services->ShowModal(mOwner);
  // Leaving here on cancel keeps the caller's options as they were.
  if (!ok) return false;
  options.SetFormat(StrToIntDefW(format->GetValueText(), 0));
  const int32_t rate = StrToIntDefW(bitRate->GetValueText(), 0);
  // Text that is no number counts as index 0, while an index outside the list keeps the previous
  // bit rate.
  if (rate >= 0 && rate < static_cast<int32_t>(rates.size())) options.BitRate = rates[static_cast<size_t>(rate)];
  return true;
}

void TEditorAudioExportDialogs::ShowMessage(const std::u16string& text, const std::u16string& caption, int32_t icon) {
  // Icon 4 is the information sign, anything else a warning.
  WndAPI()->MessageBox(nullptr, text, caption, icon == 4 ? platform::MB_ICONINFORMATION : platform::MB_ICONWARNING);
}

void TEditorAudioExportDialogs::ShowProgress(const std::u16string& text, int32_t percent) {
  if (ProgressWindowHook) ProgressWindowHook(text, percent);
}

void TEditorAudioExportDialogs::CloseProgress() {
  // Closing uses the same hook as progress: empty text at 100 percent.
  if (ProgressWindowHook) ProgressWindowHook(std::u16string(), 100);
}

bool ShowAudioExportDialog(TFormServices* owner, TSlmProject* project, int32_t soundTrackLength) {
  TEditorAudioExportDialogs dialogs(owner);
  // The length is reduced to a flag, 1 for any positive length and 0 otherwise.
  return ExportSoundTrack(&dialogs, project, soundTrackLength > 0 ? 1 : 0);
}

}  // namespace slm
