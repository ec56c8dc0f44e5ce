// The command that exports a project's whole sound track to a WAV or MP3 file: its options (WAV
// or MP3 and a bit rate), a save dialog, a progress window over the conversion. The frame dialogs
// it shows come from the editor through IAudioExportDialogs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TFormServices;
class TSlmProject;

// The options dialog's state: the format cell (0 WAV, 1 MP3) and the bit-rate row that follows it.
class TFrameAudioExport {
 public:
  TFrameAudioExport(bool wav, const std::u16string& bitRate);
  void SetFormat(int32_t index);
  int32_t Format() const { return mFormat; }
  bool BitRateEnabled() const { return mFormat == 1; }
  std::u16string BitRate;
  // OK: the flag and the bit-rate text the caller gets back.
  void Apply(bool& wav, std::u16string& bitRate) const;

  static const std::vector<std::u16string>& BitRates();  // "64" .. "320"

 private:
  int32_t mFormat;
};

// The editor's dialogs the command shows.
class IAudioExportDialogs {
 public:
  virtual ~IAudioExportDialogs() = default;
  // The options dialog over the state; true when closed with OK.
  virtual bool RunExportOptions(TFrameAudioExport& options, const std::u16string& caption) = 0;
  // A save dialog asking before it replaces a file; true with the chosen name. The toolkit's save
  // dialog, owned by DialogOwner's form, unless a view has its own.
  virtual bool RunSaveDialog(const std::u16string& filter, const std::u16string& extension,
                             std::u16string& fileName);
  virtual TFormServices* DialogOwner() { return nullptr; }
  // A message box with one OK button.
  virtual void ShowMessage(const std::u16string& text, const std::u16string& caption, int32_t icon) = 0;
  virtual void ShowProgress(const std::u16string& text, int32_t percent) = 0;
  virtual void CloseProgress() = 0;
};

class TSlmAudioExport : public TRefObject {
 public:
  TSlmAudioExport(IAudioExportDialogs* dialogs, TSlmProject* project);
  // The whole command; false when it was cancelled or the sound track could not be written.
  bool Run();

  bool Wav = true;
  std::u16string BitRate = u"256";
  std::u16string FileName;  // the file chosen last
  int32_t Result = 0;       // the show length written, 0 for none

 protected:
  ~TSlmAudioExport() override = default;

 private:
  IAudioExportDialogs* mDialogs;
  TSlmProject* mProject;
};

// The menu command: with a flag of 0 (no sound) a message, false; otherwise one export, true.
bool ExportSoundTrack(IAudioExportDialogs* dialogs, TSlmProject* project, int32_t flag);

}  // namespace slm
