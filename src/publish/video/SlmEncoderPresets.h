// The presets file of a video kind ("encoder-hd.ini", "encoder-avi.ini", "encoder-mobile.ini",
// "encoder-service.ini", "encoder-html5.ini", shipped beside the program) as the options dialogs
// read it, and what a dialog's choices make of the encoder string. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "publish/video/SlmEncoderString.h"

namespace slm {

class TIniFile;

// One size preset: the object's name and its size text ("1280x720").
struct TEncoderPreset {
  std::u16string Id;
  std::u16string Size;
};

struct TEncoderPresets {
  bool Loaded = false;       // the file was read
  bool HasMain = false;      // it has a section "main"
  std::vector<TEncoderPreset> Presets;
  std::vector<std::u16string> Fps;          // "FPS" items, without "p"
  std::vector<std::u16string> AudioRates;   // "AudRate"
  std::vector<std::u16string> SampleRates;  // "SampleRate"
  std::u16string Ext;                       // empty when absent
  std::u16string CodecA, CodecV, CmdLine;
  bool CorrRGB = true;
  int32_t QualityLo = 34;
  int32_t QualityHi = 20;
  int32_t QualityVid[3] = {100, 71, 43};    // high, medium, low
  int32_t QualityAud[3] = {256, 192, 128};
  // Section "Defaults": the keys as texts (empty when absent).
  std::u16string Default(const std::u16string& key, const std::u16string& def = u"") const;
  std::vector<std::pair<std::u16string, std::u16string>> Defaults;

  // "mp4" when the file names none.
  std::u16string ExtOrMp4() const { return Ext.empty() ? u"mp4" : Ext; }
};

// The presets file of the program for the kind (4: HTML5); kind 3 has its own dialog.
std::u16string EncoderPresetsFile(int32_t kind);
// Reads the file; a missing file gives empty lists and the built-in defaults.
TEncoderPresets LoadEncoderPresets(const std::u16string& fileName);
TEncoderPresets ReadEncoderPresets(TIniFile* ini);

// A preset's item text: the language text "Preset_" + id followed by " (" + size + ")", or the
// size alone when there is no such text.
std::u16string PresetItemText(const TEncoderPreset& preset);
// The quality level's name ("QualityHigh", "QualityMedium", "QualityLow"); a level outside 0..2
// counts as the low one.
std::u16string QualityLevelText(int32_t level);

// What the user chose in a video options dialog.
struct TEncoderChoice {
  int32_t Kind = kVideoHD;
  std::u16string ProjectFile;
  std::u16string OutputFolder;     // the edited project's folder; empty for one never saved
  std::u16string OutputText;       // the output edit
  bool Preview = false;
  std::u16string PreviewText;      // seconds
  bool Custom = false;             // the "Custom" item rather than a preset
  int32_t PresetIndex = 0;
  int32_t QualityLevel = 0;        // 0 high, 1 medium, 2 low
  std::u16string FpsText;          // the frame-rate text shown ("25p")
  bool PanScan = true;
  // Custom boxes.
  std::u16string WidthText, HeightText;
  int32_t Mode = 0;                // 0 quality, 1 bit rate
  std::u16string QualityText;
  std::u16string BitRateText;
  bool TwoPass = false;
  std::u16string AudioRateText;
  std::u16string SampleRateText;
  // The page's player (HTML5).
  std::u16string PlayerWidthText, PlayerHeightText;
  bool Controls = true, AutoPlay = true, Loop = true;
};

// The encoder string's fields from the choice: kinds 0 to 2 as the video options dialog makes
// them, kind 4 as the HTML5 dialog does. The output name is checked (ProgramOutputPlaces), the
// preview file is a new name in the temporary folder.
TEncoderParams BuildEncoderParams(const TEncoderPresets& presets, const TEncoderChoice& choice,
                                  const TOutputPlaces& places);

}  // namespace slm
