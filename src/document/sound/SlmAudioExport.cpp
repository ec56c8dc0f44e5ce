/*
 * Exports a project's sound track: the options dialog, the save dialog, then the conversion under
 * a progress window. The conversion works on a document built from the project for this run. While
 * it runs, a global hook supplies the slides' transition times from the project's effect manager,
 * and it is put back on success and on error alike.
 */
#include "document/sound/SlmAudioExport.h"

#include "document/options/SlmLanguage.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/sound/SlmAudioParser.h"
#include "foundation/app/kvApplication.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kxWideStrUtils.h"
#include "media/soundtrack/ConvertAudioTracksToMP3.h"
#include "toolkit/dialogs/kvFileDialogs.h"

namespace slm {

TFrameAudioExport::TFrameAudioExport(bool wav, const std::u16string& bitRate) : BitRate(bitRate), mFormat(wav ? 0 : 1) {}

// An index other than 0 counts as MP3, so the format stays 0 or 1.
void TFrameAudioExport::SetFormat(int32_t index) { mFormat = index == 0 ? 0 : 1; }

void TFrameAudioExport::Apply(bool& wav, std::u16string& bitRate) const {
  bitRate = BitRate;
  wav = mFormat == 0;
}

const std::vector<std::u16string>& TFrameAudioExport::BitRates() {
  static const std::vector<std::u16string> rates = {u"64", u"96", u"128", u"160", u"192", u"256", u"320"};
  return rates;
}

bool IAudioExportDialogs::RunSaveDialog(const std::u16string& filter, const std::u16string& extension,
                                        std::u16string& fileName) {
  return RunSaveFileDialog(DialogOwner(), fileName, extension, filter, true);
}

TSlmAudioExport::TSlmAudioExport(IAudioExportDialogs* dialogs, TSlmProject* project)
    : mDialogs(dialogs), mProject(project) {}

bool TSlmAudioExport::Run() {
  Result = 0;
  TFrameAudioExport options(Wav, BitRate);
  if (!mDialogs->RunExportOptions(options, GetLangText(u"SynchWindow", u"ExportSndToFile", u""))) return false;
  // The choices are stored before the save dialog, so they stay in the command even if that dialog
  // is cancelled.
  options.Apply(Wav, BitRate);
  int32_t bitRate = 0;
  try {
    // The bit rate is converted for WAV too, so a text that is not a number also ends a WAV
    // export.
    bitRate = StrToIntW(BitRate);
  } catch (const EConvertError&) {
    return false;  // not a number: the command ends without a word
  }
  const std::u16string filter =
      Wav ? GetLangText(u"Messages", u"SaveDialogWAV", u"") + u"(*.wav)|*.wav"
          : GetLangText(u"Messages", u"SaveDialogMP3", u"") + u"(*.mp3)|*.mp3";
  std::u16string fileName = MakeFileNameSafe(mProject->GetString(u"::projectname:Project1"));
  if (!mDialogs->RunSaveDialog(filter, Wav ? u"wav" : u"mp3", fileName)) return false;
  FileName = fileName;
  // An existing file is replaced only by a complete new one (written beside it, then renamed).
  auto document = MakeRef<TIniFile>();
  BuildProjectIni(document.Get(), std::u16string(), u"Save", mProject, 5);
  const std::u16string text = GetLangText(u"Messages", Wav ? u"CreatingEncodingWAV" : u"CreatingEncodingMP3", u"");
  mDialogs->ShowProgress(text, 0);
  // The slides' transitions decide how far a video clip's sound reaches.
  TSLMPrjEffectManager* effects = mProject->GetEffectManager();
  // The hook is global; the earlier one is kept so that it can be restored after the conversion.
  const auto previous = ShowTransitionsHook;
  ShowTransitionsHook = [effects](TIniFile*) {
    return TSlideTransitions{effects->GetSlideCount(), [effects](int32_t i) { return effects->GetSlideEffectTime(i); }};
  };
  try {
    // The rate is chosen in thousands: "256" is passed on as 256000.
    Result = ConvertProjectSound(document.Get(), fileName, Wav, bitRate * 1000,
                                 [this, text](TWaveSlmSource*, int64_t done, bool&, int64_t all) {
                                   // The percentage is computed in 64 bits before it is narrowed,
                                   // and a total of 0 shows as 0: 30 done of 120 gives 25.
                                   mDialogs->ShowProgress(text, all > 0 ? int32_t(done * 100 / all) : 0);
                                 });
  } catch (...) {
    ShowTransitionsHook = previous;
    mDialogs->CloseProgress();  // the error goes on to the message loop's error box
    throw;
  }
  ShowTransitionsHook = previous;
  mDialogs->CloseProgress();
  return Result > 0;
}

// True means the command was run, not that a file was written: it is also returned after a
// cancelled dialog.
bool ExportSoundTrack(IAudioExportDialogs* dialogs, TSlmProject* project, int32_t flag) {
  if (flag == 0) {
    TApplication* app = GetApplication();
    dialogs->ShowMessage(GetLangText(u"SynchWindow", u"ExportSndToFileErr1", u""),
                         app != nullptr ? app->GetTitle() : std::u16string(), 4);
    return false;
  }
  auto command = MakeRef<TSlmAudioExport>(dialogs, project);
  command->Run();
  return true;
}

}  // namespace slm
