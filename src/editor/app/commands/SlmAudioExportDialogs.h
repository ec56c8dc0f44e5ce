// The editor's dialogs of the sound-track export: the options (WAV or MP3 and the bit rate) in an
// editor dialog, the toolkit's save dialog owned by the main window's form, a message box and the
// publishing progress window. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "document/sound/SlmAudioExport.h"

namespace slm {

class TFormServices;
class TSlmProject;

class TEditorAudioExportDialogs : public IAudioExportDialogs {
 public:
  explicit TEditorAudioExportDialogs(TFormServices* owner) : mOwner(owner) {}
  bool RunExportOptions(TFrameAudioExport& options, const std::u16string& caption) override;
  TFormServices* DialogOwner() override { return mOwner; }
  void ShowMessage(const std::u16string& text, const std::u16string& caption, int32_t icon) override;
  void ShowProgress(const std::u16string& text, int32_t percent) override;
  void CloseProgress() override;

 private:
  TFormServices* mOwner;
};

// The export command over the owner's form: a message without sound track (length 0), else one
// export. True when the export ran.
bool ShowAudioExportDialog(TFormServices* owner, TSlmProject* project, int32_t soundTrackLength);
// Runs the options dialog's modal loop in place of the host's own (tests): (format cell, bit-rate
// cell, services, owner); empty: ShowModal.
class TOptionsProp;
extern std::function<bool(TOptionsProp* format, TOptionsProp* bitRate, TFormServices* services, TFormServices* owner)>
    AudioExportOptionsModalHook;

}  // namespace slm
