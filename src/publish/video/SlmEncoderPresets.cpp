/*
 * Turns the settings of a presets ini and the choices made in a video options dialog into the
 * fields of the encoder string. EncoderPresetsFile picks the ini for a kind of video,
 * LoadEncoderPresets opens it, and ReadEncoderPresets copies its sections into a TEncoderPresets
 * whose built-in values stay where the ini gives none. BuildEncoderParams then combines that
 * record with a TEncoderChoice and the output places, using the number, size and rate helpers of
 * the encoder string. The level names are shared: they build both the ini keys and the language
 * keys.
 */
#include "publish/video/SlmEncoderPresets.h"

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "foundation/core/SysObj2.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"

namespace slm {

namespace {

// Splits at commas, trims the pieces and drops the empty ones, so "25p, ,30p," gives "25p" and
// "30p". A text without a comma is one item.
std::vector<std::u16string> CommaItems(const std::u16string& text) {
  std::vector<std::u16string> items;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const size_t comma = text.find(u',', start);
    const std::u16string item = TrimSpacesW(text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
    if (!item.empty()) items.push_back(item);
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  return items;
}

const char16_t* const kLevelKeys[3] = {u"High", u"Medium", u"Low"};

}  // namespace

std::u16string TEncoderPresets::Default(const std::u16string& key, const std::u16string& def) const {
  // The first matching key wins when the ini repeats one. A key that is present with an empty
  // value gives that empty text, not def.
  for (const auto& [name, value] : Defaults)
    if (CompareStrW(name, key, true) == 0) return value;
  return def;
}

std::u16string EncoderPresetsFile(int32_t kind) {
  // The HD name is the starting value, so a kind that matches none of the tests below gets
  // encoder-hd.ini as well.
  const char16_t* name = u"encoder-hd.ini";
  if (kind == kVideoAvi) name = u"encoder-avi.ini";
  else if (kind == kVideoMobile) name = u"encoder-mobile.ini";
  else if (kind == kVideoService) name = u"encoder-service.ini";
  else if (kind == kVideoHtml5) name = u"encoder-html5.ini";
  return JoinPathW(GetSlmProgram()->ProgramFolder, name);
}

TEncoderPresets ReadEncoderPresets(TIniFile* ini) {
  TEncoderPresets presets;
  // A null ini and an ini without "main" go the same way: HasMain is false and the built-in values
  // stay.
  TIniSection* main = ini != nullptr ? ini->FindSection(u"main") : nullptr;
  presets.HasMain = main != nullptr;
  if (main != nullptr) {
    // Every preset object is offered: the size of the last one, which needs a 64-bit machine,
    // is what every machine here has.
    for (TIniObject* object = main->FirstObject(); object != nullptr; object = main->NextObject(object))
      if (CompareStrW(object->GetValue(), u"Preset", true) == 0)
        presets.Presets.push_back({object->GetName(), object->ReadString(u"Sz", u"")});
    presets.Fps = CommaItems(main->ReadString(u"FPS", u""));
    presets.AudioRates = CommaItems(main->ReadString(u"AudRate", u""));
    presets.SampleRates = CommaItems(main->ReadString(u"SampleRate", u""));
    presets.Ext = TrimSpacesW(main->ReadString(u"Ext", u""));
    presets.CodecA = main->ReadString(u"CodecA", u"");
    presets.CodecV = main->ReadString(u"CodecV", u"");
    presets.CmdLine = main->ReadString(u"CmdLine", u"");
    presets.CorrRGB = TrimSpacesW(main->ReadString(u"CorrRGB", u"1")) == u"1";
    // The first number belongs to quality 0 and the second to quality 100, so the range may fall,
    // as the built-in 34 to 20 does. A list of fewer than two items is ignored whole; with two, a
    // piece that is no number leaves its own built-in value in place.
    const std::vector<std::u16string> range = CommaItems(main->ReadString(u"QualityRange", u""));
    if (range.size() >= 2) {
      presets.QualityLo = EncoderNumber(range[0], presets.QualityLo);
      presets.QualityHi = EncoderNumber(range[1], presets.QualityHi);
    }
    for (int32_t i = 0; i < 3; ++i) {
      // The index ties a level to its key: 0 reads QualityVidHigh, 2 reads QualityVidLow. The
      // present array value is passed as the default, so a key without a number changes nothing.
      presets.QualityVid[i] = EncoderNumber(main->ReadString(std::u16string(u"QualityVid") + kLevelKeys[i], u""), presets.QualityVid[i]);
      presets.QualityAud[i] = EncoderNumber(main->ReadString(std::u16string(u"QualityAud") + kLevelKeys[i], u""), presets.QualityAud[i]);
    }
  }
  // Read even when "main" is missing. The entries keep the order of the ini, which decides in
  // Default between repeated keys.
  if (TIniSection* defaults = ini != nullptr ? ini->FindSection(u"Defaults") : nullptr)
    for (int32_t i = 0; i < defaults->Count(); ++i) {
      TIniItem* item = defaults->Items(i);
      if (item != nullptr && item->IsKey() && !item->GetName().empty())
        presets.Defaults.emplace_back(item->GetName(), item->GetValue());
    }
  return presets;
}

TEncoderPresets LoadEncoderPresets(const std::u16string& fileName) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  if (!FileExistsW(fileName) || !ini->LoadFromFile(fileName)) return TEncoderPresets{};
  TEncoderPresets presets = ReadEncoderPresets(ini.Get());
  presets.Loaded = true;
  return presets;
}

std::u16string PresetItemText(const TEncoderPreset& preset) {
  const std::u16string text = GetLangText(u"VideoOutput", u"Preset_" + preset.Id, u"");
  return text.empty() ? preset.Size : text + u" (" + preset.Size + u")";
}

std::u16string QualityLevelText(int32_t level) {
  static const char16_t* const kDefaults[3] = {u"High quality", u"Medium quality", u"Low quality"};
  if (level < 0 || level > 2) level = 2;
  return GetLangText(u"VideoOutput", std::u16string(u"Quality") + kLevelKeys[level], kDefaults[level]);
}

TEncoderParams BuildEncoderParams(const TEncoderPresets& presets, const TEncoderChoice& choice,
                                  const TOutputPlaces& places) {
  TEncoderParams p;
  const bool html = choice.Kind == kVideoHtml5;
  p.ProjectFile = choice.ProjectFile;
  p.Kind = choice.Kind;
  p.Flags = (presets.CorrRGB ? kEncColorCorrection : 0) | (choice.PanScan ? kEncPanScan : 0);
  // A level outside the list counts as the low one.
  const int32_t level = choice.QualityLevel >= 0 && choice.QualityLevel <= 2 ? choice.QualityLevel : 2;
  const std::u16string qualityWord = GetLangText(u"VideoOutput", u"Quality", u"Quality");
  std::u16string rateText;
  double quality = 50;
  bool bitRateMode = false;
  if (choice.Custom) {
    ParseSize(choice.WidthText, choice.HeightText, p.Width, p.Height);
    p.Fps = FpsFromText(choice.FpsText);
    // A fixed bit rate comes from the custom boxes alone. HTML5 stays with the quality box
    // whatever Mode says.
    if (!html && choice.Mode == 1) {
      bitRateMode = true;
      p.VideoRate = EncoderNumber(choice.BitRateText, 1300);
      rateText = GetLangText(u"Common", u"Bitrate", u"Bitrate") + u": " + IntToStrW(p.VideoRate);
      // Two passes go with a fixed bit rate of the HD kind; in quality mode the TwoPass box has no
      // effect.
      if (choice.Kind == kVideoHD && choice.TwoPass) p.Flags |= kEncTwoPass;
    } else {
      quality = EncoderNumber(choice.QualityText, 50);
      rateText = qualityWord + u": " + IntToStrW(static_cast<int32_t>(quality));
    }
    p.AudioBitRate = EncoderNumber(choice.AudioRateText, p.AudioBitRate);
    p.SampleRate = EncoderNumber(choice.SampleRateText, p.SampleRate);
  } else {
    const bool inList = choice.PresetIndex >= 0 && choice.PresetIndex < static_cast<int32_t>(presets.Presets.size());
    // An index outside the list gives an empty size text, which SizeOfText turns into 1920 x 1080.
    SizeOfText(inList ? presets.Presets[choice.PresetIndex].Size : std::u16string(), p.Width, p.Height);
    p.Fps = FpsFromText(choice.FpsText);
    quality = presets.QualityVid[level];
    rateText = QualityLevelText(level);
    p.AudioBitRate = presets.QualityAud[level];
    p.SampleRate = EncoderNumber(presets.Default(u"SampleRate"), p.SampleRate);
  }
  // Size and frame rate must be set by now, because the AVI rate depends on them. AVI gets kbit/s
  // without the quality flag; the other kinds get a quality value and the flag that says so. With
  // the built-in range, quality 71 becomes trunc(71 x -14 x 0.1) + 340 = 241.
  if (!bitRateMode) {
    if (choice.Kind == kVideoAvi) {
      p.VideoRate = AviBitrate(quality, p.Width, p.Height, p.Fps);
    } else {
      p.Flags |= kEncQualityMode;
      p.VideoRate = QualityRateValue(quality, presets.QualityLo, presets.QualityHi);
    }
  }
  if (html) {
    p.PlayerWidth = EncoderNumber(choice.PlayerWidthText, p.PlayerWidth);
    p.PlayerHeight = EncoderNumber(choice.PlayerHeightText, p.PlayerHeight);
    if (choice.Controls) p.Flags |= kEncPrivateOrControls;
    if (choice.AutoPlay) p.Flags |= kEncKeepOrAutoPlay;
    if (choice.Loop) p.Flags |= kEncLoop;
  }
  // HTML5 makes the full output even when Preview is set. A preview gets a new GUID as its name,
  // so it does not meet the file of an earlier one.
  if (choice.Preview && !html) {
    p.OutputFile = IncludeTrailingBackslashW(places.TempFolder) + GUIDToStrW(NewGUID()) + u"." + presets.ExtOrMp4();
    p.PreviewSeconds = EncoderNumber(choice.PreviewText, 10);
  } else {
    p.OutputFile = CheckedVideoOutputName(choice.OutputText, choice.OutputFolder, choice.ProjectFile, presets.Ext, places);
    p.PreviewSeconds = 0;
  }
  p.AudioCodec = presets.CodecA;
  p.VideoCodec = presets.CodecV;
  p.CmdLine = presets.CmdLine;
  // The encoder window shows this after its caption, for example "[1280x720, High quality]" for a
  // preset or "[1280x720, Quality: 71]" from the custom boxes.
  p.Summary = u"[" + IntToStrW(p.Width) + u"x" + IntToStrW(p.Height) + u", " + rateText + u"]";
  return p;
}

}  // namespace slm
