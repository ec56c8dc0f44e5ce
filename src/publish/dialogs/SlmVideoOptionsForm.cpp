/*
 * Builds and runs the options dialog for encoding a project to a video file or a web page with a
 * player. Build stores the kind, paths and presets, creates the controls, then fills them from the
 * settings, with the presets' defaults as fallback. Change and click events meet in HandleEvent,
 * which keeps the preset, size boxes, frame rates and visible lines in step; mFilling marks writes
 * made by the dialog itself so that they cause no further reaction. On OK or Preview the controls
 * are read into a TEncoderChoice, turned into one string and passed to a new process. Dispose must
 * run while the controls still exist, since it saves their values, and it deletes the project copy
 * unless an OK start succeeded.
 */
#include "publish/dialogs/SlmVideoOptionsForm.h"

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "editor/controls/edits/kvSpinHelper.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/winExec.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {

// When set, its return value becomes the result of StartEncoderProcess, so it also decides whether
// the dialog gives up its project copy.
std::function<bool(const std::vector<std::u16string>& args)> RunEncoderProgramHook;

namespace {

// Bounds of the custom size boxes for the local kinds. kMaxSide is also the upper bound of the bit
// rate box, so changing it moves both limits.
constexpr int32_t kMinSide = 320, kMinHeight = 240, kMaxSide = 99999;
// Bounds on the page dialog, used for the player size as well as for the custom video size.
constexpr int32_t kMinPageSide = 100, kMaxPageSide = 3000;

std::u16string OptionsText(const char16_t* key, const char16_t* def) { return GetLangText(u"VideoOutput", key, def); }
std::u16string CommonText(const char16_t* key, const char16_t* def) { return GetLangText(u"Common", key, def); }

// Null for a missing prop and for one whose control is not an edit. The text helpers build on
// this, so callers may pass fields that the current kind never created.
TFrameEdit* EditOf(TOptionsProp* prop) { return prop ? dynamic_cast<TFrameEdit*>(prop->Control()) : nullptr; }

// A missing box and a blank one both read as empty text; callers can't tell them apart here.
std::u16string PropText(TOptionsProp* prop) {
  TFrameEdit* edit = EditOf(prop);
  return edit ? edit->GetText() : std::u16string();
}

void SetPropText(TOptionsProp* prop, const std::u16string& text) {
  if (TFrameEdit* edit = EditOf(prop)) edit->SetText(text);
}

// The text a combo shows (empty for an index outside its items).
std::u16string ComboText(TComboProp* combo) {
  // The shown caption is the combo's state for this dialog: ComboIndex works the index out from
  // it.
  return combo && combo->Button() ? combo->Button()->Caption()->Text : std::u16string();
}

// Finds the index by comparing the shown text with the items, so of two equal items the first is
// reported. With items "25p|30p" and "30p" shown the result is 1; an empty caption or an unknown
// text gives -1.
int32_t ComboIndex(TComboProp* combo) {
  const std::u16string shown = ComboText(combo);
  if (!combo || shown.empty()) return -1;
  for (size_t i = 0; i < combo->Items().size(); ++i)
    if (combo->Items()[i] == shown) return static_cast<int32_t>(i);
  return -1;
}

// Shows the item; an index outside the items empties the caption.
void SetComboIndex(TComboProp* combo, int32_t index) {
  // The index is passed as decimal text, 2 as "2". The text left in shown is not used.
  std::u16string shown;
  if (combo) combo->AccessValue(IntToStrW(index), true, shown);
}

// The item equal to the text, else the first (none for an empty list).
void SetComboText(TComboProp* combo, const std::u16string& text) {
  if (!combo) return;
  int32_t index = combo->Items().empty() ? -1 : 0;
  // The loop runs to the end without a break, so among equal items the last one wins, unlike in
  // ComboIndex. The shown text is the same either way.
  for (size_t i = 0; i < combo->Items().size(); ++i)
    if (combo->Items()[i] == text) index = static_cast<int32_t>(i);
  SetComboIndex(combo, index);
}

// The check state travels as the text "1" or "0". A box the kind does not have counts as
// unchecked.
bool Checked(TOptionsProp* prop) { return prop && prop->GetValueText() == u"1"; }
void SetChecked(TOptionsProp* prop, bool on) {
  if (prop) prop->SetValueText(on ? u"1" : u"0");
}

std::u16string JoinItems(const std::vector<std::u16string>& items, const std::u16string& suffix = u"") {
  std::u16string text;
  // The bar goes before every item but the first, the suffix after each one: "25" and "30" with
  // suffix "p" become "25p|30p". An empty list gives an empty string.
  for (size_t i = 0; i < items.size(); ++i) text += (i ? u"|" : u"") + items[i] + suffix;
  return text;
}

// Accepts "1" and "true" in any letter case. Everything else, an empty value included, is false.
bool SettingBool(const std::u16string& text) { return text == u"1" || LowerCaseW(text) == u"true"; }

}  // namespace

// The string is logged before the start, so a start that fails leaves its parameters in the log
// too. It is handed over as one single argument.
bool StartEncoderProcess(const std::u16string& encoderString) {
  LogWrite(u"paramsstr=" + encoderString);
  const std::vector<std::u16string> args = {ProgramFileName(), u"-encoder", encoderString};
  if (RunEncoderProgramHook) return RunEncoderProgramHook(args);
  return RunProgramArgs(args, false);
}

std::function<bool(const std::vector<std::u16string>& args, const std::string& input)> RunEncoderProgramWithInputHook;

// Only the encoder string is logged, and the password is left out of both the log line and the
// argument list built here. It is converted to UTF-8 because the process input is a byte string.
bool StartEncoderProcessWithPassword(const std::u16string& encoderString, const std::u16string& password) {
  LogWrite(u"cmdlineservice=" + encoderString);
  const std::vector<std::u16string> args = {ProgramFileName(), u"-encoder", encoderString};
  const std::string input = WideToUTF8(password);
  if (RunEncoderProgramWithInputHook) return RunEncoderProgramWithInputHook(args, input);
  return RunProgramWithInput(args, input);
}

// Does nothing for an empty name or a file that is already gone, so a second call for the same
// copy is harmless.
void DeleteUnusedProjectCopy(const std::u16string& projectFile) {
  if (projectFile.empty() || !FileExistsW(projectFile)) return;
  const std::u16string temp = GetSlmProgram()->GetTempFolder();
  // A starts-with test that ignores case: rfind from position 0 can only match at the front. A
  // project stored elsewhere, such as the user's own file, fails it and is kept.
  if (LowerCaseW(projectFile).rfind(LowerCaseW(temp), 0) != 0) return;
  ForceDeleteFile(projectFile);
  // The publish's own folder goes with it when it is empty.
  const std::u16string folder = ExtractFilePathW(projectFile, true);
  // The file has to be deleted first, or its folder could not be empty. A copy lying directly in
  // the temporary folder must not take that folder with it.
  if (!SameFileNameW(folder, temp)) RemoveFolder(folder);
}

std::u16string PanScanCaption(bool panScan) {
  return panScan ? OptionsText(u"PanScanYes", u"Fill the frame") : OptionsText(u"PanScanNo", u"Fit into the frame");
}

// The menu is passed by reference so that the one made here lands in the caller's field and is
// used again next time; the caller frees it. The order of the items matters: index 0 fills the
// frame and index 1 fits into it, and HandleEvent decodes the choice by that index.
void PopupPanScanMenu(TMenuDesc*& menu, TEventHandler* listener, TFrameControl* button, bool panScan) {
  if (!menu) {
    menu = New<TMenuDesc>(u"PanScanPopup");
    menu->AddItem(PanScanCaption(true), "yes", true);
    menu->AddItem(PanScanCaption(false), "no", true);
    menu->AddHandler(listener, false, kMenuChosen);
  }
  // Both marks are set at every opening, because the menu is reused and may still show the
  // previous choice.
  menu->SetItemChecked(panScan ? kMenuCheckedRadio : kMenuCheckRadio, 0);
  menu->SetItemChecked(panScan ? kMenuCheckRadio : kMenuCheckedRadio, 1);
  // Without a button the menu is still created and marked, but not shown.
  if (!button) return;
  // The point (0, height) is the lower left corner of the button, converted to screen coordinates
  // for the menu.
  TPoint below;
  button->ClientToScreen(0, button->Height(), below);
  menu->PopupPoint = below;
  ShowMenuPopup(button, menu);
}

// Each kind keeps its own choices. HD, and any value not listed, shares the default section.
// Changing a name here loses the choices stored under the old one.
std::u16string EncoderSettingsSection(int32_t kind) {
  switch (kind) {
    case kVideoAvi: return u"EncoderOptions_Avi";
    case kVideoMobile: return u"EncoderOptions_Mobile";
    case kVideoHtml5: return u"EncoderOptions_HTML5";
    default: return u"EncoderOptions_HD";
  }
}

// The settings come first because they are read from live controls, and the handlers are removed
// while those controls still exist. A null mList means the lines were never built or the dialog is
// already disposed, so nothing is saved then.
void TVideoOptionsForm::Dispose() {
  if (mList != nullptr) SaveSettings();
  for (TFrameControl* control : mListened) control->Events()->RemoveHandler(kCtlChange, this);
  mListened.clear();
  if (mPanScanMenu) {
    mPanScanMenu->Free();
    mPanScanMenu = nullptr;
  }
  // A copy of the project no encoding took over is not left behind.
  if (!mStarted) DeleteUnusedProjectCopy(mProjectFile);
  // From here on SaveSettings returns at once and AfterResize leaves the list alone, should the
  // base class still cause either.
  mList = nullptr;
  TFrameDialogForm::Dispose();
}

// Registers for change events and remembers the control so that Dispose can unregister it. Null
// props, which are the ones the kind does not have, are skipped.
void TVideoOptionsForm::Listen(TOptionsProp* prop) {
  TFrameControl* control = prop ? prop->Control() : nullptr;
  if (!control) return;
  control->Events()->AddHandler(kCtlChange, this);
  mListened.push_back(control);
}

TOptionsProp* TVideoOptionsForm::AddLabel(TOptionsLine* line, const std::u16string& text) {
  return line->AddProp(AllocLinkCaptionProp, text, {});
}

// The range is set on the spin helper of the edit, so a prop without an edit gets none. The name
// identifies the control, for example "spin_width".
TOptionsProp* TVideoOptionsForm::AddNumberEdit(TOptionsLine* line, const std::u16string& name, int32_t min, int32_t max) {
  TOptionsProp* prop = line->AddProp(AllocEditProp, {}, {});
  prop->SetControlName(name);
  if (TFrameEdit* edit = EditOf(prop)) GetSpinHelper(edit, 2)->SetRange(min, max, true);
  return prop;
}

// Callers in this dialog pass 0 and then test for a positive value, so a blank box leaves the
// ratio and the other box untouched.
int32_t TVideoOptionsForm::BoxValue(TOptionsProp* prop, int32_t def) { return EncoderNumber(PropText(prop), def); }

// Reads from the section of mKind, so Build has to store the kind before the first call. Without a
// settings file the default is returned.
std::u16string TVideoOptionsForm::Setting(const std::u16string& key, const std::u16string& def) const {
  TIniFile* ini = GetSlmProgram()->GetIniFile();
  return ini ? ini->ReadString(EncoderSettingsSection(mKind), key, def) : def;
}

// The order matters: the kind decides which lines exist, the presets supply the combo items, and
// the settings can only be loaded into controls that have been created.
void TVideoOptionsForm::Build(int32_t kind, const std::u16string& projectFile, const std::u16string& outputFolder,
                              const TEncoderPresets& presets) {
  mKind = kind;
  mProjectFile = projectFile;
  mOutputFolder = outputFolder;
  mPresets = presets;
  BuildLines();
  Localize();
  LoadSettings();
}

// Creates the controls for the current kind and leaves the fields of the others null. The page
// dialog has no custom frame rate, mode, bit rate, two-pass or preview controls; the local kinds
// have no player controls. Code that uses these fields must therefore cope with null.
void TVideoOptionsForm::BuildLines() {
  mList = CreateFormComponent<TFrameOptionsList>(ClientPanel(), true, true);
  mList->MarginLeft = mList->MarginRight = Scale(14);
  mList->MarginTop = mList->MarginBottom = ScaleY(10);
  mList->BackgroundColor = ClientPanel()->GetColor();
  mList->Content->SetColor(mList->BackgroundColor);
  // 1: a text across; 2: pairs of label and box; 3: the output edit and its button; 4: controls
  // side by side.
  mList->GetLineFormat(1)->AddColumn(0);
  // Label, box, label or button, box, ...; a spacer ends a line so that its last box keeps its column.
  for (int32_t x : {0, 100, 210, 310, 410, 520}) mList->GetLineFormat(2)->AddColumn(Scale(x));
  for (int32_t x : {0, 470}) mList->GetLineFormat(3)->AddColumn(Scale(x));
  for (int32_t x : {0, 190, 330, 440}) mList->GetLineFormat(4)->AddColumn(Scale(x));
  const bool page = IsPage();

  // The information text.
  std::u16string info;
  if (page) {
    info = OptionsText(u"HTMLText1", u"A video and a web page that plays it.");
  } else {
    // HD and AVI differ in the first sentence but share the second, HDText2. MobileText2 is used
    // as it stands, while the other texts get their full stop here.
    const char16_t* key = mKind == kVideoAvi ? u"AVIText1" : mKind == kVideoMobile ? u"MobileText1" : u"HDText1";
    info = OptionsText(key, u"") + u".";
    info += u" " + (mKind == kVideoMobile ? OptionsText(u"MobileText2", u"") : OptionsText(u"HDText2", u"") + u".");
  }
  mList->AddLine(1)->AddProp(AllocOptionsMultilineProp, {}, info);

  // Output first for the local kinds, last on the page dialog.
  const auto addOutput = [&] {
    mList->AddSectionHeader(OptionsText(u"GroupFN", u"Output file"), 0);
    TOptionsLine* line = mList->AddLine(3);
    mOutput = line->AddProp(AllocEditProp, {}, {});
    mOutput->SetControlName(u"edit_output");
    mBrowse = line->AddProp(AllocButtonProp, u"...", {});
    mBrowse->SetControlName(u"btn_browse");
    if (mBrowse->Control()) mBrowse->Control()->Events()->AddHandler(kCtlClick, this);
  };
  if (!page) addOutput();

  mList->AddSectionHeader(OptionsText(u"GroupPreset", u"Preset"), 0);
  TOptionsLine* presetLine = mList->AddLine(4);
  std::vector<std::u16string> presetItems;
  // The items follow the order of mPresets.Presets, so an index in the combo is also an index in
  // that vector.
  for (const TEncoderPreset& preset : mPresets.Presets) presetItems.push_back(PresetItemText(preset));
  // "Custom" must stay last, since IsCustom recognises it by position. With five presets it has
  // index 5, one past the end of the vector.
  presetItems.push_back(OptionsText(u"Custom", u"Custom"));
  mPreset = static_cast<TComboProp*>(presetLine->AddProp(AllocComboProp, JoinItems(presetItems), {}));
  mPreset->SetControlName(u"combo_preset");
  // Three levels in this order: the index, 0 to 2, is also used to look up QualityVid and
  // QualityAud in QualityLevelChanged.
  mQuality = static_cast<TComboProp*>(presetLine->AddProp(
      AllocComboProp, QualityLevelText(0) + u"|" + QualityLevelText(1) + u"|" + QualityLevelText(2), {}));
  mQuality->SetControlName(u"combo_quality");
  // The items keep the order of mPresets.Fps, so LoadSettings can search that list and use the
  // index here. Only the shown text has the added "p".
  mFps = static_cast<TComboProp*>(presetLine->AddProp(AllocComboProp, JoinItems(mPresets.Fps, u"p"), {}));
  mFps->SetControlName(u"combo_fps");
  // The caption is provisional; LoadSettings replaces it through ChoosePanScan.
  mPanScanButton = presetLine->AddProp(AllocButtonProp, OptionsText(u"PanScanYes", u"Fill the frame"), {});
  mPanScanButton->SetControlName(u"btn_panscan");
  if (mPanScanButton->Control()) mPanScanButton->Control()->Events()->AddHandler(kCtlClick, this);

  if (page) {
    mList->AddSectionHeader(OptionsText(u"HTMLGroup", u"Player on the page"), 0);
    TOptionsLine* size = mList->AddLine(2);
    AddLabel(size, OptionsText(u"Width", u"Width"));
    mPlayerWidth = AddNumberEdit(size, u"spin_html_width", kMinPageSide, kMaxPageSide);
    AddLabel(size, OptionsText(u"Height", u"Height"));
    mPlayerHeight = AddNumberEdit(size, u"spin_html_height", kMinPageSide, kMaxPageSide);
    size->AddProp(AllocSpacerProp, {}, {});
    TOptionsLine* checks = mList->AddLine(4);
    mControls = checks->AddProp(AllocCheckBoxProp, OptionsText(u"HTMLControls", u"Show controls"), {});
    mAutoPlay = checks->AddProp(AllocCheckBoxProp, OptionsText(u"HTMLAutoPlay", u"Start by itself"), {});
    mLoop = checks->AddProp(AllocCheckBoxProp, OptionsText(u"HTMLLoop", u"Loop"), {});
  }

  // The custom lines: size, frame rate, rate mode and audio.
  const int32_t sideMin = page ? kMinPageSide : kMinSide;
  const int32_t heightMin = page ? kMinPageSide : kMinHeight;
  const int32_t sideMax = page ? kMaxPageSide : kMaxSide;
  // Lines put into mCustomLines are shown only while "Custom" is chosen. A new custom line has to
  // be added there as well, or it stays visible with every preset.
  mCustomLines.push_back(mList->AddSectionHeader(OptionsText(u"GroupVideo", u"Video"), 0));
  TOptionsLine* video = mList->AddLine(2);
  mCustomLines.push_back(video);
  AddLabel(video, OptionsText(u"Width", u"Width"));
  mWidth = AddNumberEdit(video, u"spin_width", sideMin, sideMax);
  mLock = video->AddProp(AllocSpeedButtonProp, OptionsText(u"SizeLock", u"Keep ratio"), {});
  mLock->SetControlName(u"btn_lock");
  if (mLock->Control()) mLock->Control()->Events()->AddHandler(kCtlClick, this);
  AddLabel(video, OptionsText(u"Height", u"Height"));
  mHeight = AddNumberEdit(video, u"spin_height", heightMin, sideMax);
  video->AddProp(AllocSpacerProp, {}, {});
  if (!page) {
    TOptionsLine* rate = mList->AddLine(2);
    mCustomLines.push_back(rate);
    AddLabel(rate, OptionsText(u"FPS", u"Frame rate"));
    // Has the same items as mFps, which lets HandleEvent copy the choice between the two by text.
    mCustomFps = static_cast<TComboProp*>(rate->AddProp(AllocComboProp, JoinItems(mPresets.Fps, u"p"), {}));
    mCustomFps->SetControlName(u"combo_custom_fps");
    AddLabel(rate, OptionsText(u"Mode", u"Mode"));
    // The order counts: index 1 is the bit rate mode, which UpdateModeControls tests for.
    mMode = static_cast<TComboProp*>(rate->AddProp(
        AllocComboProp, OptionsText(u"Quality", u"Quality") + u"|" + CommonText(u"Bitrate", u"Bitrate"), {}));
    mMode->SetControlName(u"combo_mode");
    rate->AddProp(AllocSpacerProp, {}, {});
  }
  TOptionsLine* quality = mList->AddLine(2);
  mCustomLines.push_back(quality);
  // The quality and bit rate pairs share this line, and UpdateModeControls shows one of them at a
  // time. On the page dialog only the quality pair exists.
  mQualityLabel = AddLabel(quality, OptionsText(u"Quality", u"Quality"));
  mQualityBox = AddNumberEdit(quality, u"spin_quality", 0, 100);
  if (!page) {
    mBitRateLabel = AddLabel(quality, CommonText(u"Bitrate", u"Bitrate"));
    mBitRate = AddNumberEdit(quality, u"spin_bitrate", 100, kMaxSide);
    mTwoPass = quality->AddProp(AllocCheckBoxProp, OptionsText(u"CheckBox2Pass", u"Two passes"), {});
  }
  quality->AddProp(AllocSpacerProp, {}, {});
  mCustomLines.push_back(mList->AddSectionHeader(OptionsText(u"GroupAudio", u"Audio"), 0));
  TOptionsLine* audio = mList->AddLine(2);
  mCustomLines.push_back(audio);
  AddLabel(audio, CommonText(u"Bitrate", u"Bitrate"));
  mAudioRate = static_cast<TComboProp*>(audio->AddProp(AllocComboProp, JoinItems(mPresets.AudioRates), {}));
  mAudioRate->SetControlName(u"combo_audio_rate");
  AddLabel(audio, OptionsText(u"Samplerate", u"Sample rate"));
  mSampleRate = static_cast<TComboProp*>(audio->AddProp(AllocComboProp, JoinItems(mPresets.SampleRates), {}));
  mSampleRate->SetControlName(u"combo_sample_rate");
  audio->AddProp(AllocSpacerProp, {}, {});

  if (page) {
    addOutput();
  } else {
    TOptionsLine* preview = mList->AddLine(2);
    mPreviewButton = preview->AddProp(AllocButtonProp, OptionsText(u"Preview", u"Preview"), {});
    mPreviewButton->SetControlName(u"btn_preview");
    if (mPreviewButton->Control()) mPreviewButton->Control()->Events()->AddHandler(kCtlClick, this);
    mPreviewSeconds = AddNumberEdit(preview, u"spin_preview", 1, 99);
    AddLabel(preview, CommonText(u"Seconds1", u"s"));
    preview->AddProp(AllocSpacerProp, {}, {});
  }

  // These are the controls whose changes affect others. Quality, bit rate and audio values are
  // simply read when needed. mCustomFps and mMode are null on the page dialog, and Listen passes
  // over them.
  for (TOptionsProp* prop : {static_cast<TOptionsProp*>(mPreset), static_cast<TOptionsProp*>(mQuality),
                             static_cast<TOptionsProp*>(mFps), static_cast<TOptionsProp*>(mCustomFps),
                             static_cast<TOptionsProp*>(mMode), mWidth, mHeight})
    Listen(prop);

  AddOkButton(CommonText(u"BtnOk", u"OK"));
  AddCancelButton(CommonText(u"BtnCancel", u"Cancel"));
}

void TVideoOptionsForm::Localize() {
  const char16_t* key = u"HDFormCaption";
  if (mKind == kVideoAvi) key = u"AVIFormCaption";
  else if (mKind == kVideoMobile) key = u"MobileFormCaption";
  else if (mKind == kVideoHtml5) key = u"HTML5FormCaption";
  if (Services()) Services()->SetCaption(OptionsText(key, u"Video"));
}

// Fills every control, a stored value going before the presets' default. mFilling is set because
// the change handlers are already registered: without it, setting the quality level, for instance,
// could replace the stored quality and audio rate with the level's own.
void TVideoOptionsForm::LoadSettings() {
  mFilling = true;
  const TEncoderPresets& p = mPresets;
  // The output name is worked out anew each time and is not among the values SaveSettings writes.
  const std::u16string defaultOutput =
      DefaultVideoOutputName(mOutputFolder, mProjectFile, p.Ext, ProgramOutputPlaces());
  SetPropText(mOutput, defaultOutput);
  SetPropText(mPreviewSeconds, Setting(u"PreviewLen", p.Default(u"Preview")));

  const int32_t count = static_cast<int32_t>(mPreset->Items().size());
  const int32_t defPreset = EncoderNumber(p.Default(u"SzPres"), 0);
  // A missing setting reads as empty text and so ends up as the default index.
  int32_t preset = EncoderNumber(Setting(u"PresetIdx", u""), defPreset);
  // The list may have changed since the index was stored, and an empty combo is stored as -1. With
  // five presets and "Custom" the count is 6, so 0 to 5 are accepted and 6 falls back to the
  // default.
  if (preset < 0 || preset >= count) preset = defPreset;
  // A stored level outside the list leaves the drop-down empty (the low level then counts).
  const int32_t level = EncoderNumber(Setting(u"QualityIdx", u""), EncoderNumber(p.Default(u"QualityCombo"), 0));
  // Compares the plain list entries, without the "p" of the combo. It stays -1 when the default is
  // not in the list, and the combo is then left empty unless a stored index applies.
  int32_t defFps = -1;
  for (size_t i = 0; i < p.Fps.size(); ++i)
    if (p.Fps[i] == p.Default(u"FPS")) defFps = static_cast<int32_t>(i);
  const int32_t fps = EncoderNumber(Setting(u"FPSIdx", u""), defFps);

  std::u16string w, h;
  SplitSizeText(p.Default(u"Sz"), w, h);
  // The stored size lasts only with "Custom"; for any other preset PresetChanged below overwrites
  // both boxes.
  SetPropText(mWidth, Setting(u"Width", w));
  SetPropText(mHeight, Setting(u"Height", h));
  SetComboIndex(mPreset, preset);
  SetComboIndex(mQuality, level);
  SetComboIndex(mFps, fps);
  if (mCustomFps) SetComboIndex(mCustomFps, EncoderNumber(Setting(u"FPSCustIdx", u""), defFps));
  mPanScan = SettingBool(Setting(u"PanScan", p.Default(u"PanScan", u"1")));
  ChoosePanScan(mPanScan);
  // Has to be set before PresetChanged runs, which takes over the preset's ratio only while the
  // lock is on.
  SetChecked(mLock, SettingBool(Setting(u"SizeLock", p.Default(u"SizeLock", u"1"))));
  if (mMode) SetComboIndex(mMode, EncoderNumber(Setting(u"ModeIdx", u""), EncoderNumber(p.Default(u"Mode"), 0)));
  SetPropText(mQualityBox, Setting(u"Quality", p.Default(u"Quality")));
  SetPropText(mBitRate, Setting(u"VidRate", p.Default(u"Vidrate")));
  SetChecked(mTwoPass, SettingBool(Setting(u"TwoPass", p.Default(u"TwoPass", u"0"))));
  // The audio rates are stored as text, not as an index, so they survive a reordered list. A rate
  // no longer offered falls back to the first item.
  SetComboText(mAudioRate, Setting(u"AudRate", p.Default(u"AudRate")));
  SetComboText(mSampleRate, Setting(u"SampleRate", p.Default(u"SampleRate")));
  if (IsPage()) {
    std::u16string pw, ph;
    // The size is split into its two numbers: the fallback "854x480" puts 854 into the width box
    // and 480 into the height box.
    SplitSizeText(p.Default(u"HTMLSz", u"854x480"), pw, ph);
    SetPropText(mPlayerWidth, Setting(u"HTMLWidth", pw));
    SetPropText(mPlayerHeight, Setting(u"HTMLHeight", ph));
    SetChecked(mControls, SettingBool(Setting(u"HTMLControls", p.Default(u"Controls", u"1"))));
    SetChecked(mAutoPlay, SettingBool(Setting(u"HTMLAutoPlay", p.Default(u"AutoPlay", u"1"))));
    SetChecked(mLoop, SettingBool(Setting(u"HTMLLoop", p.Default(u"Loop", u"1"))));
  }
  mFilling = false;
  // Called directly because the change events of the fill were ignored; it brings the visible
  // lines and the size boxes in line with the loaded preset.
  PresetChanged();
  // The ratio of the lock: the custom boxes' with "Custom", else the preset's (set by PresetChanged).
  if (IsCustom()) {
    // Boxes of 1000 and 500 give a ratio of 2.0. A height of 0 or a blank one keeps the previous
    // ratio and avoids a division by zero.
    const int32_t bh = BoxValue(mHeight, 0);
    if (bh > 0) mAspect = double(BoxValue(mWidth, 0)) / bh;
  }
}

// Runs when OK or Cancel is pressed and again in Dispose, which also covers a window closed in
// another way. Keys and formats must match those in LoadSettings: some combos are stored by index,
// the audio rates by text.
void TVideoOptionsForm::SaveSettings() {
  TIniFile* ini = GetSlmProgram()->GetIniFile();
  if (!ini || !mList) return;
  const std::u16string section = EncoderSettingsSection(mKind);
  const auto put = [&](const char16_t* key, const std::u16string& value) { ini->WriteString(section, key, value); };
  const auto flag = [](bool on) { return std::u16string(on ? u"1" : u"0"); };
  put(u"PresetIdx", IntToStrW(ComboIndex(mPreset)));
  put(u"QualityIdx", IntToStrW(ComboIndex(mQuality)));
  put(u"FPSIdx", IntToStrW(ComboIndex(mFps)));
  put(u"PanScan", flag(mPanScan));
  put(u"SizeLock", flag(Checked(mLock)));
  // With a preset chosen the boxes hold that preset's size, so this is what gets stored, not a
  // custom size entered earlier.
  put(u"Width", PropText(mWidth));
  put(u"Height", PropText(mHeight));
  put(u"Quality", PropText(mQualityBox));
  put(u"AudRate", ComboText(mAudioRate));
  put(u"SampleRate", ComboText(mSampleRate));
  // Only the keys of controls that exist for the kind are written; the others would be stored as
  // blanks or as -1.
  if (IsPage()) {
    put(u"HTMLControls", flag(Checked(mControls)));
    put(u"HTMLAutoPlay", flag(Checked(mAutoPlay)));
    put(u"HTMLLoop", flag(Checked(mLoop)));
    put(u"HTMLWidth", PropText(mPlayerWidth));
    put(u"HTMLHeight", PropText(mPlayerHeight));
  } else {
    put(u"TwoPass", flag(Checked(mTwoPass)));
    put(u"ModeIdx", IntToStrW(ComboIndex(mMode)));
    put(u"FPSCustIdx", IntToStrW(ComboIndex(mCustomFps)));
    put(u"VidRate", PropText(mBitRate));
    put(u"PreviewLen", PropText(mPreviewSeconds));
  }
}

// An empty caption gives -1, which can't match because the list holds at least the "Custom" item.
bool TVideoOptionsForm::IsCustom() {
  return mPreset && ComboIndex(mPreset) == static_cast<int32_t>(mPreset->Items().size()) - 1;
}

// Keeps SizeChanged from recalculating one box while the other is being written. The earlier flag
// is restored rather than cleared, so a call during a larger fill does not end that fill.
void TVideoOptionsForm::SetSizeBoxes(int32_t width, int32_t height) {
  const bool filling = mFilling;
  mFilling = true;
  SetPropText(mWidth, IntToStrW(width));
  SetPropText(mHeight, IntToStrW(height));
  mFilling = filling;
}

// Local kinds hide the quality level and frame rate with "Custom", since the custom lines have
// their own. The page dialog keeps both, as it has no second frame rate combo.
void TVideoOptionsForm::ShowCustomLines(bool custom) {
  for (TOptionsLine* line : mCustomLines) line->SetVisible(custom);
  for (TOptionsProp* prop : {static_cast<TOptionsProp*>(mQuality), static_cast<TOptionsProp*>(mFps)})
    if (prop) prop->SetVisible(!custom || IsPage());
}

// A preset writes its size into the boxes, while "Custom" leaves them as they are, so the user
// starts from the size of the preset chosen before.
void TVideoOptionsForm::PresetChanged() {
  if (!mPreset) return;
  const bool custom = IsCustom();
  ShowCustomLines(custom);
  if (!custom) {
    const int32_t index = ComboIndex(mPreset);
    // Used when the combo shows nothing and the index is -1.
    int32_t w = 1920, h = 1080;
    if (index >= 0 && index < static_cast<int32_t>(mPresets.Presets.size())) SizeOfText(mPresets.Presets[index].Size, w, h);
    // The new ratio is taken before the boxes are filled: 1280 by 720 gives about 1.778. With the
    // lock off the old ratio stays until LockClicked takes a new one.
    if (Checked(mLock) && h > 0) mAspect = double(w) / h;
    SetSizeBoxes(w, h);
  }
  UpdateModeControls();
}

// Decides between the quality and bit rate controls. Without a mode combo, as on the page dialog,
// quality is shown. Two passes are offered only for HD in bit rate mode.
void TVideoOptionsForm::UpdateModeControls() {
  const bool custom = IsCustom();
  const bool bitRate = custom && mMode && ComboIndex(mMode) == 1;
  if (mQualityLabel) mQualityLabel->SetVisible(custom && !bitRate);
  if (mQualityBox) mQualityBox->SetVisible(custom && !bitRate);
  if (mBitRateLabel) mBitRateLabel->SetVisible(bitRate);
  if (mBitRate) mBitRate->SetVisible(bitRate);
  if (mTwoPass) mTwoPass->SetVisible(bitRate && mKind == kVideoHD);
  // Lays the list out once after all visibility changes, including those ShowCustomLines made just
  // before when the call comes from PresetChanged.
  if (mList) mList->UpdateLayout(0);
}

void TVideoOptionsForm::ModeChanged() { UpdateModeControls(); }

// Copies the level's video quality and audio rate into the custom controls, hidden or not. An
// empty combo gives -1 and changes nothing, and this check also keeps the array index within 0 to
// 2.
void TVideoOptionsForm::QualityLevelChanged() {
  const int32_t level = ComboIndex(mQuality);
  if (level < 0 || level > 2) return;
  SetPropText(mQualityBox, IntToStrW(mPresets.QualityVid[level]));
  SetComboText(mAudioRate, IntToStrW(mPresets.QualityAud[level]));
}

// The ratio is taken on unlocking too, which has no effect because SizeChanged ignores it while
// the lock is off.
void TVideoOptionsForm::LockClicked() {
  // The speed button toggled itself: take the ratio from the boxes.
  const int32_t h = BoxValue(mHeight, 0);
  if (h > 0) mAspect = double(BoxValue(mWidth, 0)) / h;
}

// Follows a change in one box with the other while the lock is on. mFilling stops the written box
// from reacting in turn, which would round the value the user is typing.
void TVideoOptionsForm::SizeChanged(bool widthChanged) {
  if (mFilling || !Checked(mLock) || mAspect <= 0) return;
  mFilling = true;
  if (widthChanged) {
    const int32_t w = BoxValue(mWidth, 0);
    // At 16:9 a width of 854 gives 480.375 and so a height of 480. A blank or zero width, as while
    // typing, leaves the height alone.
    if (w > 0) SetPropText(mHeight, IntToStrW(RoundHalfEven(w / mAspect)));
  } else {
    const int32_t h = BoxValue(mHeight, 0);
    if (h > 0) SetPropText(mWidth, IntToStrW(RoundHalfEven(h * mAspect)));
  }
  mFilling = false;
}

// mPanScan holds the choice and the button caption only follows it; saving and encoding read the
// field, not the caption.
void TVideoOptionsForm::ChoosePanScan(bool on) {
  mPanScan = on;
  if (mPanScanButton) mPanScanButton->SetValueText(PanScanCaption(on));
}

void TVideoOptionsForm::OpenPanScanMenu() {
  PopupPanScanMenu(mPanScanMenu, this, mPanScanButton ? mPanScanButton->Control() : nullptr, mPanScan);
}

// name is both input and output: it supplies the starting folder and file name, and on the
// dialog's path it changes only when the user confirms.
bool AskVideoOutputName(TFrameDialogForm* form, const std::u16string& ext, std::u16string& name,
                        const TVideoSaveDialog& hook) {
  // Pairs of description and pattern separated by bars. For "mp4" with the default texts: "Video
  // files (*.mp4)|*.mp4|All files (*)|*".
  const std::u16string filter = GetLangText(u"Messages", u"OpenDialogVideo", u"Video files") + u" (*." + ext + u")|*." + ext +
                                u"|" + GetLangText(u"Messages", u"AllFiles", u"All files") + u" (*)|*";
  if (hook) return hook(filter, ext, name);
  TRef<TFrameFormSaveDialog> dialog = CreateSaveFileDialog(form->Services(), form);
  dialog->Filter = filter;
  dialog->DefaultExt = ext;
  dialog->InitialDir = ExtractFilePathW(name, false);
  dialog->FileName = ExtractFileNameW(name);
  if (!dialog->Execute()) return false;
  name = dialog->FileName;
  return true;
}

// A cleared output box starts again from the default name. Cancelling leaves the box as it was,
// even if it was empty.
void TVideoOptionsForm::Browse() {
  std::u16string name = PropText(mOutput);
  if (name.empty()) name = DefaultVideoOutputName(mOutputFolder, mProjectFile, mPresets.Ext, ProgramOutputPlaces());
  if (AskVideoOutputName(this, mPresets.ExtOrMp4(), name, SaveDialog)) SetPropText(mOutput, name);
}

// Collects the texts as typed, without checking or converting them. Controls the kind lacks give
// empty text or false. Preview is not set here but by BuildEncoderString.
TEncoderChoice TVideoOptionsForm::Choice() {
  TEncoderChoice c;
  c.Kind = mKind;
  c.ProjectFile = mProjectFile;
  c.OutputFolder = mOutputFolder;
  c.OutputText = PropText(mOutput);
  c.PreviewText = PropText(mPreviewSeconds);
  c.Custom = IsCustom();
  c.PresetIndex = ComboIndex(mPreset);
  c.QualityLevel = ComboIndex(mQuality);
  // With "Custom" the local kinds read the custom combo; the page dialog has none and uses the
  // ordinary one. The text includes the "p", as in "25p".
  c.FpsText = c.Custom && mCustomFps ? ComboText(mCustomFps) : ComboText(mFps);
  c.PanScan = mPanScan;
  c.WidthText = PropText(mWidth);
  c.HeightText = PropText(mHeight);
  c.Mode = mMode ? ComboIndex(mMode) : 0;
  c.QualityText = PropText(mQualityBox);
  c.BitRateText = PropText(mBitRate);
  c.TwoPass = Checked(mTwoPass);
  c.AudioRateText = ComboText(mAudioRate);
  c.SampleRateText = ComboText(mSampleRate);
  c.PlayerWidthText = PropText(mPlayerWidth);
  c.PlayerHeightText = PropText(mPlayerHeight);
  c.Controls = Checked(mControls);
  c.AutoPlay = Checked(mAutoPlay);
  c.Loop = Checked(mLoop);
  return c;
}

// The choice is read afresh at each call, so a preview and a later OK each use what the controls
// show at that moment.
std::u16string TVideoOptionsForm::BuildEncoderString(bool preview) {
  TEncoderChoice choice = Choice();
  choice.Preview = preview;
  return JoinEncoderString(BuildEncoderParams(mPresets, choice, ProgramOutputPlaces()));
}

// A failed start leaves mStarted false, so Dispose still deletes the copy. After a successful OK
// the file must stay, because the new process reads it.
void TVideoOptionsForm::StartEncoding(bool preview) {
  // A preview shares the project copy with the dialog, which still owns it; OK hands it over.
  if (StartEncoderProcess(BuildEncoderString(preview)) && !preview) mStarted = true;
}

// Returns a plain pointer and hands the services out through the last parameter. The dialog is
// built before it is sized and centred, so it is complete by the time the caller shows it.
TVideoOptionsForm* NewVideoOptionsDialog(const TVideoOptionsCreator& create, int32_t kind,
                                        const std::u16string& projectFile, const std::u16string& outputFolder,
                                        int32_t designWidth, int32_t designHeight, TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made, [&](TRootControl* root, TFormServices*) -> TObject* { return create(root); }, kHostDialog);
  // Wrapped before the checks below, so that the caller's reference holds the services even when
  // no dialog is returned.
  services = TRef<TFormServices>::Adopt(made);
  auto* dialog = dynamic_cast<TVideoOptionsForm*>(object);
  if (dialog == nullptr || !services) return nullptr;
  dialog->Build(kind, projectFile, outputFolder, LoadEncoderPresets(EncoderPresetsFile(kind)));
  const int32_t width = dialog->Scale(designWidth);
  dialog->SetSize(width, 1);
  SetDialogClientSize(dialog, services.Get(), width, dialog->ScaleY(designHeight));
  services->CenterOn(TRect{});
  return dialog;
}

void RunVideoOptionsDialog(TFormServices* owner, const TVideoOptionsCreator& create, int32_t kind,
                           const std::u16string& projectFile, const std::u16string& outputFolder, int32_t designWidth,
                           int32_t designHeight) {
  TRef<TFormServices> services;
  TVideoOptionsForm* dialog =
      NewVideoOptionsDialog(create, kind, projectFile, outputFolder, designWidth, designHeight, services);
  if (dialog == nullptr) return;
  // Holds the dialog for the whole modal run, so it can still be used while it closes. Being
  // declared after services, this reference is released first.
  TRef<TVideoOptionsForm> keep = TRef<TVideoOptionsForm>::Share(dialog);
  services->ShowModal(owner);
}

// Tells the controls apart by comparing the sender with each prop's control, after a null check
// because some exist only for certain kinds. Changes made while mFilling is set are not acted on
// here.
void TVideoOptionsForm::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange && !mFilling) {
    if (mPreset && sender == mPreset->Control()) PresetChanged();
    else if (mQuality && sender == mQuality->Control()) QualityLevelChanged();
    else if (mMode && sender == mMode->Control()) ModeChanged();
    else if (mWidth && sender == mWidth->Control()) SizeChanged(true);
    else if (mHeight && sender == mHeight->Control()) SizeChanged(false);
    else if (mFps && mCustomFps && sender == mFps->Control()) {
      // The two frame rate combos mirror each other. The flag keeps the copied value from coming
      // back as a change of the other one.
      mFilling = true;
      SetComboText(mCustomFps, ComboText(mFps));
      mFilling = false;
    } else if (mFps && mCustomFps && sender == mCustomFps->Control()) {
      mFilling = true;
      SetComboText(mFps, ComboText(mCustomFps));
      mFilling = false;
    }
  }
  if (code == kMenuChosen && mPanScanMenu && sender == mPanScanMenu) {
    // Index 0 is the fill item, as added in PopupPanScanMenu. The event ends here and does not
    // reach the base class.
    ChoosePanScan(mPanScanMenu->ChosenIndex() == 0);
    return;
  }
  if (code == kCtlClick) {
    if (mPanScanButton && sender == mPanScanButton->Control()) OpenPanScanMenu();
    else if (mBrowse && sender == mBrowse->Control()) Browse();
    else if (mLock && sender == mLock->Control()) LockClicked();
    else if (mPreviewButton && sender == mPreviewButton->Control()) StartEncoding(true);
    else if (auto* button = dynamic_cast<TFrameButton*>(sender)) {
      // Reached only for buttons that are none of the dialog's own controls above; OK and Cancel
      // are recognised by name. Encoding starts before the settings are saved, and Cancel saves
      // them as well.
      if (button->Name == kOkButtonName) StartEncoding(false);
      // Either button closes: the choices are remembered now.
      if (button->Name == kOkButtonName || button->Name == kCancelButtonName) SaveSettings();
    }
  }
  // Comes last so that encoding and saving have read the controls before the base class handles
  // the button and the dialog closes.
  TFrameDialogForm::HandleEvent(sender, code, param);
}

// The list fills the client panel. A resize can arrive before BuildLines has made the list or
// after Dispose has dropped it, hence the check.
void TVideoOptionsForm::AfterResize() {
  TFrameDialogForm::AfterResize();
  if (mList != nullptr) mList->SetBounds(TRect{0, 0, ClientPanel()->Width(), ClientPanel()->Height()});
}

}  // namespace slm
