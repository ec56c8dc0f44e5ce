/*
 * Builds the program settings dialog as tabbed pages of option lists, where a cell's Name holds
 * the path of the option it edits. Build creates the pages, loads the stored values and only then
 * starts listening; HandleEvent turns later clicks and changes into updates of dependent cells.
 * Edits wait in the cells and in mColors until OK runs StoreSettings, while a chosen outside
 * editor is written at once. mFilling and mBuilt keep the dialog's own filling from being taken
 * for user input. Page numbers, tab positions and mLists indices are the same numbers and must
 * stay in step.
 */
#include "editor/app/preferences/UnitPreferences2.h"

#include <algorithm>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/options/OptionsListCells.h"
#include "document/preview/SlmProjectUtils.h"
#include "editor/controls/edits/kvSpinHelper.h"
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"
#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "editor/timeline/forms/SlmChooseEditorFrame.h"
#include "foundation/app/kvMonitors.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvLcms2.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

// The order is shared with mColors and with the choices of mColorChooser, so a colour added or
// moved here has to move there too. The text after the last colon is the default that
// ResetTimelineColors restores.
const char16_t* const kTimelineColorPaths[kTimelineColorCount] = {
    u":Main:sav_timeline_colorclipnormal:166,220,191,255",   u":Main:sav_timeline_colorclipselected:122,203,159,255",
    u":Main:sav_timeline_colorclipwaveform:89,190,135,255",  u":Main:sav_timeline_colorclipkeypoint:0,0,255,255",
    u":Main:sav_timeline_colorclipkeyline:255,160,100,255", u":Main:sav_timeline_colorclipkeyshading:0,0",
};

std::function<void(TFormServices* services, TSlmPreferencesFrame* dialog)> PreferencesDialogShownHook;

namespace {

constexpr char16_t kSection[] = u"FormProgramSettings";
constexpr TArgbColor kBadProfileColor = 0xFFFFF8BE;
// Must match the value that the list "4,0,1,3" in BuildSystemPage gives to the custom choice; it
// decides whether the profile line is shown.
constexpr int32_t kCustomProfileMode = 3;

std::u16string Text(const char16_t* key, const char16_t* def) { return GetLangText(kSection, key, def); }
std::u16string Text(const char16_t* section, const char16_t* key, const char16_t* def) {
  return GetLangText(section, key, def);
}
std::u16string Local(const char16_t* section, const char16_t* key, const std::u16string& def) {
  std::u16string text;
  GetLocalText(section, key, def, text);
  return text;
}

// Binds the cell to the option path.
TOptionsProp* Bind(TOptionsProp* prop, const char16_t* path) {
  // Loading and saving are handed only the program and the list, so the path has to travel with
  // the cell. With a null path the name is left as it was.
  if (prop != nullptr && path != nullptr) prop->Name = WideToUTF8(path);
  return prop;
}

// Null for a missing cell and for one whose control is not an edit box, so callers test the result
// before using it.
TFrameEdit* EditOf(TOptionsProp* prop) { return prop ? dynamic_cast<TFrameEdit*>(prop->Control()) : nullptr; }
std::u16string EditText(TFrameEdit* edit) { return edit ? edit->TextControl()->GetText() : std::u16string(); }

// The default part of an option path (after its last ":").
std::u16string PathDefault(const std::u16string& path) {
  // ":Main:sav_autosaveminutes:7" gives "7", and a colour path gives its whole comma-separated
  // text. Use it only on paths that end in a default: without one, the last part is the option's
  // key.
  const size_t colon = path.rfind(u':');
  return colon == std::u16string::npos ? std::u16string() : path.substr(colon + 1);
}

struct TCheckRow {
  const char16_t* Section;  // nullptr: the dialog's own
  const char16_t* Key;
  const char16_t* Def;
  const char16_t* Path;
};

void AddChecks(TFrameOptionsList* list, std::initializer_list<TCheckRow> rows) {
  for (const TCheckRow& row : rows) {
    // Each check box gets a line of its own in format 0, the one with a single column.
    TOptionsLine* line = list->AddLine(0);
    const std::u16string caption = row.Section ? Text(row.Section, row.Key, row.Def) : Text(row.Key, row.Def);
    Bind(line->AddProp(AllocCheckBoxProp, caption, {}), row.Path);
  }
}

// A drop-down of the "|"-joined choices bound to the path (nil path: not bound).
TComboProp* AddChoice(TOptionsLine* line, const std::u16string& choices, const char16_t* path) {
  // The cast relies on AllocComboProp creating a TComboProp. Without a value list the value is the
  // position of the choice, counted from 0.
  auto* combo = static_cast<TComboProp*>(line->AddProp(AllocComboProp, choices, {}));
  Bind(combo, path);
  return combo;
}

TOptionsProp* AddLabel(TOptionsLine* line, const std::u16string& text) {
  return line->AddProp(AllocLinkCaptionProp, text, {});
}

TOptionsProp* AddButton(TOptionsLine* line, const std::u16string& caption, const char16_t* name) {
  TOptionsProp* prop = line->AddProp(AllocButtonProp, caption, {});
  // HandleEvent recognises a button by this name alone, so a renamed button also needs its branch
  // there changed.
  prop->SetControlName(name);
  return prop;
}

}  // namespace

// The form in which StoreSettings writes a colour; Build reads it back with TextToColor.
std::u16string TimelineColorText(TArgbColor colour) { return ColorToText(colour, 0, true).ToWide(); }

// ---- building -------------------------------------------------------------------------------

void TSlmPreferencesFrame::Dispose() {
  // Done first, so that no control can call back into the dialog while it is being taken down.
  // mHeard holds exactly the controls that Build attached to.
  for (TFrameControl* control : mHeard) control->Events()->DetachHandler(this);
  mHeard.clear();
  // From here on HandleEvent skips its own reactions and only passes events to the base class.
  mBuilt = false;
  mPages = nullptr;
  mToolbarList = nullptr;
  for (TFrameOptionsList*& list : mLists) list = nullptr;
  TFrameDialogForm::Dispose();
}

// Defines the line formats that the page builders pick by number in AddLine. Each number is a
// column's left edge before scaling: format 5 puts its cells at 12, 230 and 300, which suits a
// check box, a short edit and a unit label.
void TSlmPreferencesFrame::SetupFormats(TFrameOptionsList* list) {
  static const std::initializer_list<int32_t> kFormats[] = {
      {12, 120}, {12, 150}, {12, 220}, {12, 270}, {12, 230, 300}, {12, 100, 340}, {12, 250, 340}, {12, 120, 330, 370}, {12, 270},
  };
  TOptionsLineFormat* base = list->GetLineFormat(0);
  base->Columns = {Scale(12)};
  base->Clamp = true;
  // Format 0 was set above, so the array starts at format 1 and is read at f - 1. A format added
  // to the array needs this limit raised as well.
  for (int32_t f = 1; f <= 9; ++f) {
    TOptionsLineFormat* format = list->GetLineFormat(f);
    format->Clamp = base->Clamp;
    format->Columns.clear();
    for (int32_t x : kFormats[f - 1]) format->AddColumn(Scale(x));
  }
}

// Entering the list in mLists is what makes the page take part in loading, saving, event listening
// and layout; a page without a list is skipped by those loops.
TFrameOptionsList* TSlmPreferencesFrame::NewPageList(int32_t page) {
  TFramePanel* panel = mPages->GetPage(page);
  auto* list = CreateFormComponent<TFrameOptionsList>(panel, true, true);
  list->MarginLeft = Scale(3);
  list->MarginTop = 0;
  list->MarginRight = Scale(10);
  list->MarginBottom = ScaleY(10);
  list->BackgroundColor = ClientPanel()->GetColor();
  list->Content->SetColor(list->BackgroundColor);
  SetupFormats(list);
  mLists[page] = list;
  return list;
}

void TSlmPreferencesFrame::Build(int32_t page) {
  // A number outside the known pages opens the project page, so a stale or wrong request still
  // shows something.
  if (page < kPreferencesProjectPage || page > kPreferencesTemplatesPage) page = kPreferencesProjectPage;
  // Stays set until the cells are filled and the handlers attached, so that setting values does
  // not trigger the reactions in HandleEvent.
  mFilling = true;
  mOk = AddOkButton(Text(u"Common", u"BtnOk", u"OK"));
  mCancel = AddCancelButton(Text(u"Common", u"BtnCancel", u"Cancel"));
  if (Services()) {
    Services()->SetCaption(Text(u"Caption", u"Program settings"));
    // The same measures as the opening size in OpenPreferencesDialog, so the dialog can grow from
    // there but not shrink below it.
    Services()->SetMinSize(TPoint{Scale(550), ScaleY(530)});
  }
  mPages = New<TFrameTabListHelper>(ClientPanel()->CreateChildFrame());
  mPages->SetColor(ClientPanel()->GetColor());
  mPages->SetTabPanelWidth(Scale(120));
  TFrameTabList* tabs = mPages->GetTabList();
  if (TFrameTabDivider* divider = tabs->InsertDivider(0)) divider->SetSize(divider->Width(), ScaleY(15));
  // The order must follow the page constants, because PageNumber and ShowPage use a tab's position
  // as the page number.
  static const std::pair<const char16_t*, const char16_t*> kTabs[] = {
      {u"TabProject", u"Project"}, {u"TabSystem", u"System"},  {u"TabTimeline", u"Timeline"},
      {u"TabToolbars", u"Toolbars"}, {u"TabEditor", u"Editor"}, {u"TabTemplates", u"Templates"},
  };
  for (const auto& [key, def] : kTabs) tabs->InsertTab(tabs->GetTabCount(), Text(key, def));
  mPages->SetBounds(TRect{0, 0, ClientPanel()->Width(), ClientPanel()->Height()});

  BuildProjectPage();
  BuildSystemPage();
  BuildTimelinePage();
  BuildToolbarsPage();
  BuildEditorPage();
  BuildTemplatesPage();

  // Loading comes after all the page builders, since it can only fill cells that already exist and
  // carry their paths.
  TSlmProgram* program = GetSlmProgram();
  for (int32_t p = kPreferencesProjectPage; p <= kPreferencesTemplatesPage; ++p)
    if (mLists[p]) LoadOptionsList(program, mLists[p]);
  // The colours and the colour-management states from what was loaded.
  for (int32_t i = 0; i < kTimelineColorCount; ++i) mColors[i] = TextToColor(program->GetString(kTimelineColorPaths[i]));
  // The colours belong to no bound cell, so the one picked in the chooser has to be put into the
  // colour cell by hand.
  ShowChosenColor();
  // The cells' clicks and changes reach the dialog.
  for (TFrameOptionsList* list : mLists)
    if (list)
      list->ForEachProp(false, [this](TOptionsProp* prop, bool&) {
        // Gathered first and attached below, so that Dispose can detach from the very same
        // controls.
        if (TFrameControl* control = prop->Control()) mHeard.push_back(control);
      });
  // The text sits in a control inside the edit box, and it is that inner control whose changes
  // HandleEvent compares with to run CheckProfile.
  if (mProfileEdit) mHeard.push_back(mProfileEdit->TextControl());
  for (TFrameControl* control : mHeard) control->Events()->AddHandlers({kCtlClick, kCtlChange}, this);
  mFilling = false;
  mBuilt = true;
  // Loading did not pass through HandleEvent, so the enabled states and the profile line's
  // visibility still have to be derived from the loaded values.
  ColorManagementChanged();
  ShowPage(page);
}

void TSlmPreferencesFrame::BuildProjectPage() {
  TFrameOptionsList* list = NewPageList(kPreferencesProjectPage);
  list->AddSectionHeader(Text(u"GroupSave", u"Saving"), 0);
  AddChecks(list, {{nullptr, u"CheckAutoRecovery", u"Recover the project after a crash", u":Main:sav_autorecovery:1"}});
  TOptionsLine* line = list->AddLine(5);
  Bind(line->AddProp(AllocCheckBoxProp, Text(u"AutoSave", u"Label1", u"Save the project every"), {}),
       u":Main:sav_autosave:0")
      ->SetControlName(u"chk_project_autosave");
  TOptionsProp* period = Bind(line->AddProp(AllocEditProp, {}, {}), u":Main:sav_autosaveminutes:7");
  period->SetControlName(u"spin_project_autosave_period");
  // Limits the period to 1 to 180 minutes; the path's default of 7 lies inside that range.
  if (TFrameEdit* edit = EditOf(period)) GetSpinHelper(edit, 2)->SetRange(1, 180, true);
  AddLabel(line, Text(u"AutoSave", u"Label2", u"minutes"));
  list->AddSectionHeader(Text(u"GroupProject", u"Project"), 0);
  AddChecks(list, {{u"Main menu", u"Opt_LoadOnStartup2", u"Open the last project at start", u":Options:opt_flastop:1"},
                   {u"Main menu", u"Opt_ShowFullSlideDuration", u"Show full slide durations",
                    u":Main:sav_showfullslideduration:0"}});
  list->AddSectionHeader(Text(u"GroupNewSlides", u"New slides"), 0);
  AddChecks(list, {{u"Main menu", u"Opt_keepslideduration", u"Keep the slide duration", u":Main:sav_keepslideduration:0"},
                   {u"CustomizeSlide", u"Main_Label_ScaleKeypoints", u"Scale key frames with the slide",
                    u":Main:sav_slide_scalekeyframes:1"}});
  list->AddSectionHeader(Text(u"GroupVideoConvertor", u"Video conversion"), 0);
  // Stored by position: 0 asks, 1 always converts and 2 never does. Reordering the choices would
  // change the meaning of settings already saved.
  AddChoice(list->AddLine(4),
            Text(u"RadioConvertorAsk", u"Ask") + u"|" + Text(u"RadioConvertorAlways", u"Always convert") + u"|" +
                Text(u"RadioConvertorNever", u"Never convert"),
            u":Main:sav_askvideoconvert:0");
}

void TSlmPreferencesFrame::BuildSystemPage() {
  TFrameOptionsList* list = NewPageList(kPreferencesSystemPage);
  list->AddSectionHeader(Text(u"GroupDblClick", u"Double click on a slide"), 0);
  // The order matters beyond this page: SlidePopup marks the slide options, style and objects
  // items as default for "0", "1" and "2" in this same order.
  AddChoice(list->AddLine(4),
            Text(u"CheckSlideProperties", u"Slide options") + u"|" + Text(u"CheckSlideStyle", u"Slide style") + u"|" +
                Text(u"CheckEditor", u"Objects and animation"),
            u":Main:ActionOnSlideDoubleClick:0");
  list->AddSectionHeader(Text(u"GroupDisplay", u"Display for the preview"), 0);
  std::u16string displays = Text(u"DisplayAsk", u"Ask");
  const std::u16string monitor = Text(u"LabelDisplay", u"Display");
  // At least one display is offered, even if none is counted. With two monitors the choices are
  // "Ask", "Display 1" and "Display 2", so value 0 asks and value n means display n.
  for (int32_t n = 1; n <= std::max(1, ActiveMonitorCount()); ++n) displays += u"|" + monitor + u" " + IntToStrW(n);
  AddChoice(list->AddLine(4), displays, u":Main:sav_displaynumber:0");
  list->AddSectionHeader(Text(u"GroupEditors", u"Outside editors"), 0);
  AddButton(list->AddLine(4), Text(u"Main menu", u"Opt_PathToGfxEditor", u"Picture editor..."), u"btn_editors_images");
  AddButton(list->AddLine(4), Text(u"Main menu", u"Opt_PathToVideoEditor", u"Video editor..."), u"btn_editors_video");
  AddButton(list->AddLine(4), Text(u"Main menu", u"Opt_PathToSndEditor", u"Sound editor..."), u"btn_editors_audio");
  list->AddSectionHeader(Text(u"GroupGraphics", u"Graphics"), 0);
  AddChecks(list, {{u"Main menu", u"Opt_Editor_CloseMiniPlayer", u"Close the small player in the editor",
                    u":Main:sav_editor_closeminiplayer:0"},
                   {nullptr, u"CheckAnimationSlideList", u"Animations in the slide list", u":Main:sav_animationinslidelist:1"}});
  list->AddSectionHeader(Local(kSection, u"GroupColorManagement", u"!Color profiles Management"), 0);
  mColorEnable = list->AddLine(0)->AddProp(
      AllocCheckBoxProp, Local(kSection, u"ColorManEnable", u"!Enable color management (recomended)"), {});
  Bind(mColorEnable, u":Main:sav_colormanagement_enabled:1");
  TOptionsLine* mode = list->AddLine(4);
  mProfileLabel = AddLabel(mode, Local(kSection, u"ColorManSelProfileCaption", u"!Output Display profile"));
  std::u16string recommended;
  GetLocalTextMarked(u"Common", u"Recommended", recommended);
  const std::u16string choices = Local(kSection, u"ColorManAuto", u"!ColorManAuto") + u"|" +
                                 Local(kSection, u"ColorManSRGB", u"!ColorManSRGB") + u" " + recommended + u"|" +
                                 Local(kSection, u"ColorManAdobe", u"!ColorManAdobe") + u"|" +
                                 Local(kSection, u"ColorManCustom", u"!ColorManCustom");
  mColorMode = AddChoice(mode, choices, u":Main:sav_colormanagement_mode:0");
  // Replaces positions by stored values: automatic is 4, sRGB 0, Adobe 1 and custom 3. The default
  // of 0 therefore selects sRGB, the second choice, which is the one marked as recommended.
  mColorMode->SetValueList(u"4,0,1,3");
  // Format 9 is used because LayoutPage moves its second column, so the button after the edit
  // follows the right edge. The line is shown only for the custom mode.
  mProfileLine = list->AddLine(9);
  TOptionsProp* profile = mProfileLine->AddProp(AllocEditProp, {}, {});
  Bind(profile, u":Main:sav_colormanagement_profile");
  mProfileEdit = EditOf(profile);
  std::u16string change;
  GetLocalTextMarked(u"Common", u"BtnChange", change);
  AddButton(mProfileLine, change, u"btn_colorprofile_change");
  if (mProfileEdit) {
    // Behind the text, inside the box: marks a profile that cannot be used.
    mProfileBack = New<TFrameImage>(mProfileEdit->Frame()->InsertFrameBefore(mProfileEdit->TextControl()->Frame()));
    mProfileBack->HitAlpha = 256;
  }
}

void TSlmPreferencesFrame::BuildTimelinePage() {
  TFrameOptionsList* list = NewPageList(kPreferencesTimelinePage);
  list->AddSectionHeader(Text(u"GroupScrolling2", u"Scrolling"), 0);
  TOptionsLine* line = list->AddLine(6);
  AddLabel(line, Text(u"LabelScrollingStyle", u"Scrolling style"));
  AddChoice(line,
            Text(u"SynchWindow", u"Label16", u"Page") + u"|" + Text(u"SynchWindow", u"Label17", u"Smooth") + u"|" +
                Text(u"SynchWindow", u"Label18", u"None"),
            u":Options:SynchScroll:1");
  list->AddSectionHeader(Text(u"GroupTimelineColors", u"Colours"), 0);
  line = list->AddLine(7);
  // Bound to no path, because it only picks which entry of mColors the cell beside it shows and is
  // not itself a setting.
  mColorChooser = AddChoice(
      line,
      Text(u"LabelWaveformColorNormal", u"Clip") + u"|" + Text(u"LabelWaveformColorSelected", u"Selected clip") + u"|" +
          Text(u"LabelWaveformColorWaveform", u"Wave form") + u"|" + Text(u"LabelWaveformColorKeypoint", u"Key point") +
          u"|" + Text(u"LabelWaveformColorKeyLine", u"Key line") + u"|" + Text(u"LabelWaveformColorShading", u"Shading"),
      nullptr);
  mColorChooser->SetValueInt(0);
  // The colour cell exists only where its allocator has been supplied. ShowChosenColor and
  // ColorCellChanged both test for the cell and do nothing without it.
  if (AllocColorProp) mColorCell = line->AddProp(AllocColorProp, u"Color_HEX,usealpha", {});
  AddButton(list->AddLine(2), Text(u"ButtonToolbarsReset", u"Reset"), u"btn_timeline_reset");
  list->AddSectionHeader(Text(u"GroupAudioClip", u"Audio clips"), 0);
  line = list->AddLine(6);
  AddLabel(line, Text(u"LabelWaveformView", u"Wave form"));
  AddChoice(line,
            Text(u"Main menu", u"Opt_Timeline_DisplayMixed", u"Mixed") + u"|" +
                Text(u"Main menu", u"Opt_Timeline_DisplayCompact", u"Compact"),
            u":Main:sav_compactwaveform:1");
  line = list->AddLine(6);
  AddLabel(line, Text(u"LabelShowValues", u"Show values"));
  AddChoice(line, Text(u"LabelShowValuesDecibel", u"Decibel") + u"|" + Text(u"LabelShowValuesPercent", u"Percent"),
            u":Main:sav_timeline_valuesmode2:1");
  list->AddSectionHeader(Text(u"GroupTracks", u"Tracks"), 0);
  static const std::pair<const char16_t*, const char16_t*> kTracks[] = {
      {u"LabelSlideTrackHeight", u":Main:sav_timeline_trackslideheight2:100"},
      {u"LabelAudioTrackHeight", u":Main:sav_timeline_trackaudioheight2:100"},
  };
  for (int32_t i = 0; i < 2; ++i) {
    line = list->AddLine(5);
    // The caption doubles as a reset: a click on it makes HandleEvent put the default from the
    // edit's path, 100, back into the edit. That is why its link is made active on the next line.
    mTrackCaptions[i] = AddLabel(line, Text(kTracks[i].first, i == 0 ? u"Slide track height" : u"Audio track height"));
    GetHyperlinkHelper(mTrackCaptions[i]->Control())->SetInactive(false);
    mTrackEdits[i] = line->AddProp(AllocEditProp, {}, {});
    Bind(mTrackEdits[i], kTracks[i].second);
    // The height is a percentage, held between 75 and 400.
    if (TFrameEdit* edit = EditOf(mTrackEdits[i])) GetSpinHelper(edit, 2)->SetRange(75, 400, true);
    AddLabel(line, u"%");
  }
  // An empty line that sets the note apart from the edits above.
  list->AddLine(0);
  TOptionsProp* note = AddLabel(list->AddLine(0), Text(u"LabelTrackHeightMsg1", u"The heights apply to new tracks."));
  if (auto* caption = dynamic_cast<TFrameCaption*>(note->Control()))
    if (TControlStyles* styles = GetStyles()) caption->SetFontColor(Color32ToRGB24(styles->ShadowColor));
}

void TSlmPreferencesFrame::BuildEditorPage() {
  TFrameOptionsList* list = NewPageList(kPreferencesEditorPage);
  list->AddSectionHeader(Text(u"GroupEditor1", u"View"), 0);
  AddChecks(list, {{nullptr, u"LabelGrid", u"Grid", u":ObjectEditor:Grid_Enabled:0"},
                   {nullptr, u"LabelSafeTVZone", u"Safe TV zone", u":ObjectEditor:SafeTVZone:0"}});
  list->AddSectionHeader(Text(u"GroupEditor2", u"Selection"), 0);
  AddChecks(list, {{nullptr, u"LabelIgnoreObjects", u"Ignore objects not selected", u":ObjectEditor:IgnoreNonSelected:0"},
                   {nullptr, u"LabelHideSel", u"Hide the selection while dragging", u":ObjectEditor:HideSelctionOnDraging:1"}});
  list->AddSectionHeader(Text(u"GroupEditorKF", u"Key frames"), 0);
  list->AddLine(0)
      ->AddProp(AllocCheckBoxProp, Local(u"Objects", u"OptGlobalKFTime", u"Show Global Times of Key Frames"), {})
      ->Name = WideToUTF8(u":ObjectEditor:GlobalKFTime:1");
  TOptionsLine* line = list->AddLine(7);
  AddLabel(line, Local(u"Objects", u"Mnu_KF_Size", u"Key Frame Size"));
  std::u16string sizes;
  // Builds "100%|125%|150%" and so on; the separator is added only once there is text before it.
  for (const char16_t* v : {u"100", u"125", u"150", u"175", u"200", u"250", u"300"})
    sizes += (sizes.empty() ? u"" : u"|") + std::u16string(v) + u"%";
  // The value list has the same sizes in the same order without the percent sign, so choosing
  // "150%" stores 150. Both lists must be changed together.
  AddChoice(line, sizes, u":ObjectEditor:KFScale:100")->SetValueList(u"100,125,150,175,200,250,300");
}

// ---- reactions -------------------------------------------------------------------------------

void TSlmPreferencesFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Until Build has finished, and while a cell is being set from code, events get no reaction
  // here, though the base class still receives them.
  if (mBuilt && !mFilling && sender != nullptr) {
    // The settings are stored before the base class handles the same click, while the cells still
    // hold what the user entered.
    if (code == kCtlClick && sender == mOk) StoreSettings();
    if (code == kCtlChange) {
      // Changes are told apart by the control itself, as most of these cells have no name. Each
      // pointer is tested first, because a page may lack the cell.
      if (mColorChooser && sender == mColorChooser->Control()) ShowChosenColor();
      else if (mColorCell && sender == mColorCell->Control()) ColorCellChanged();
      else if ((mColorEnable && sender == mColorEnable->Control()) || (mColorMode && sender == mColorMode->Control()))
        ColorManagementChanged();
      else if (mTemplateChooser && sender == mTemplateChooser->Control()) TemplateChosen();
      else if (mProfileEdit && sender == mProfileEdit->TextControl()) CheckProfile();
    }
    if (code == kCtlClick) {
      auto* control = dynamic_cast<TFrameControl*>(sender);
      const std::string name = control ? control->Name : std::string();
      // rfind with position 0 tests for a prefix. "btn_template_change" lacks the "s" of
      // "btn_templates_", so it falls through to its own branch below.
      if (name.rfind("btn_toolbars_", 0) == 0) ToolbarButton(name);
      else if (name.rfind("btn_templates_", 0) == 0) TemplatesButton(name);
      else if (name == "btn_template_change") FolderChangeClick(0);
      else if (name == "btn_styles_change") FolderChangeClick(1);
      else if (name == "btn_transitions_change") FolderChangeClick(2);
      else if (name == "btn_editors_images") ChooseEditorButton(0);
      else if (name == "btn_editors_video") ChooseEditorButton(2);
      else if (name == "btn_editors_audio") ChooseEditorButton(1);
      else if (name == "btn_colorprofile_change") ProfileChangeClick();
      else if (name == "btn_timeline_reset") ResetTimelineColors();
      else
        for (int32_t i = 0; i < 2; ++i)
          if (mTrackCaptions[i] && sender == mTrackCaptions[i]->Control())
            mTrackEdits[i]->SetValueText(PathDefault(UTF8ToWide(mTrackEdits[i]->Name)));
    }
  }
  // Reached for every event, so the base class also sees the ones handled above.
  TFrameDialogForm::HandleEvent(sender, code, param);
}

void TSlmPreferencesFrame::AfterResize() {
  TFrameDialogForm::AfterResize();
  // A resize can come before Build has made the pages: OpenPreferencesDialog sets the size first.
  if (mPages == nullptr) return;
  mPages->SetBounds(TRect{0, 0, ClientPanel()->Width(), ClientPanel()->Height()});
  for (int32_t p = kPreferencesProjectPage; p <= kPreferencesTemplatesPage; ++p) LayoutPage(p);
}

// Fits one page to the current window size. The page number indexes mLists directly, so it must be
// one of the page constants; a page without a list is left alone.
void TSlmPreferencesFrame::LayoutPage(int32_t page) {
  TFrameOptionsList* list = mLists[page];
  if (list == nullptr) return;
  if (page == kPreferencesToolbarsPage) {
    TFramePanel* panel = mPages->GetPage(page);
    if (!panel) return;
    // Splits the panel between two lists with a gap of 10 units. At scale 1 and a width of 400,
    // the toolbar list spans 0 to 260 and the page's own list 270 to 400.
    const int32_t strip = Scale(140);
    if (mToolbarList) mToolbarList->SetBounds(TRect{0, 2, std::max(0, panel->Width() - strip), panel->Height()});
    list->SetBounds(TRect{panel->Width() - Scale(130), 2, panel->Width(), panel->Height()});
    return;
  }
  TPoint size;
  list->GetClientSize(size);
  // The width left between the margins. At scale 1 a client width of 440 leaves 440 - 3 - 10 =
  // 427, which puts the column of format 9 at 347 and that of format 8 at 387.
  const int32_t usable = size.X - list->MarginLeft - list->MarginRight;
  // The Change buttons and the delete button keep to the right edge.
  if (TOptionsLineFormat* f9 = list->GetLineFormat(9); f9 && f9->Count() > 1) f9->Columns[1] = usable - Scale(80);
  if (TOptionsLineFormat* f8 = list->GetLineFormat(8); f8 && f8->Count() > 3) f8->Columns[3] = usable - Scale(40);
  // Needed because moved columns take effect only when the lines are laid out again.
  list->UpdateLayout(0);
}

int32_t TSlmPreferencesFrame::PageNumber() const {
  TFrameTab* tab = mPages ? mPages->GetActiveTab() : nullptr;
  // With no pages or no active tab the index is -1, which fails the range test and gives the
  // project page.
  const int32_t index = tab ? tab->GetIndex() : -1;
  return index >= kPreferencesProjectPage && index <= kPreferencesTemplatesPage ? index : kPreferencesProjectPage;
}

void TSlmPreferencesFrame::ShowPage(int32_t page) {
  if (!mPages) return;
  if (TFrameTab* tab = mPages->GetTabList()->GetTab(page)) mPages->GetTabList()->SetFocusedChild(tab);
  // The page is laid out again when shown, so its columns fit the width it has now.
  LayoutPage(page);
}

// Unlike LayoutPage this accepts any number and answers null for one outside the pages.
TFrameOptionsList* TSlmPreferencesFrame::PageList(int32_t page) const {
  return page >= kPreferencesProjectPage && page <= kPreferencesTemplatesPage ? mLists[page] : nullptr;
}

// Searches in page order and returns the first match, so control names should be unique across the
// pages.
TFrameControl* TSlmPreferencesFrame::FindControl(const std::u16string& name) const {
  for (TFrameOptionsList* list : mLists)
    if (list)
      if (TFrameControl* control = list->FindControl(name)) return control;
  return nullptr;
}

// ---- timeline colours ------------------------------------------------------------------------

void TSlmPreferencesFrame::ShowChosenColor() {
  if (!mColorChooser || !mColorCell) return;
  // The clamp keeps the index inside mColors whatever number the chooser returns.
  const int32_t index = std::clamp(mColorChooser->GetValueInt(), 0, kTimelineColorCount - 1);
  // The old value is restored instead of false, because Build calls this while it is still filling
  // and its guard must stay up afterwards.
  const bool filling = mFilling;
  mFilling = true;
  // The cell takes text form 1 while storage uses form 0. TextToColor is used to read both.
  mColorCell->SetValueText(ColorToText(mColors[index], 1, true).ToWide());
  mFilling = filling;
}

void TSlmPreferencesFrame::ColorCellChanged() {
  if (!mColorChooser || !mColorCell) return;
  const int32_t index = std::clamp(mColorChooser->GetValueInt(), 0, kTimelineColorCount - 1);
  // Only the working copy changes, and it is this copy that lets the user edit several colours in
  // turn before pressing OK.
  mColors[index] = TextToColor(mColorCell->GetValueText());
}

void TSlmPreferencesFrame::SetTimelineColor(int32_t index, TArgbColor colour) {
  if (index < 0 || index >= kTimelineColorCount) return;
  mColors[index] = colour;
  // The cell is refreshed only if it is showing this colour; the others appear when they are
  // chosen.
  if (mColorChooser && mColorChooser->GetValueInt() == index) ShowChosenColor();
}

void TSlmPreferencesFrame::ResetTimelineColors() {
  // Takes the defaults from the paths, not from the stored values. The program keeps its old
  // colours until OK.
  for (int32_t i = 0; i < kTimelineColorCount; ++i) mColors[i] = TextToColor(PathDefault(kTimelineColorPaths[i]));
  ShowChosenColor();
}

// ---- colour management -----------------------------------------------------------------------

void TSlmPreferencesFrame::ColorManagementChanged() {
  if (!mColorEnable || !mColorMode) return;
  const bool enabled = mColorEnable->GetValueText() == u"1";
  mProfileLabel->SetEnabled(enabled);
  if (mProfileLabel->Control()) mProfileLabel->Control()->SetEnabled(enabled);
  mColorMode->SetEnabled(enabled);
  if (mColorMode->Control()) mColorMode->Control()->SetEnabled(enabled);
  const bool custom = mColorMode->GetValueInt() == kCustomProfileMode;
  // The list is laid out again only if the visibility really changes, so that the lines below
  // close up or make room.
  if (mProfileLine && mProfileLine->IsVisible() != custom) {
    mProfileLine->SetVisible(custom);
    if (mLists[kPreferencesSystemPage]) mLists[kPreferencesSystemPage]->UpdateLayout(0);
  }
  // Comes after the visibility change, since CheckProfile returns at once while the line is
  // hidden.
  CheckProfile();
}

// Marks the profile box when its file cannot be used. While the line is hidden nothing is checked
// and mProfileBad keeps its last value.
void TSlmPreferencesFrame::CheckProfile() {
  if (!mProfileEdit || !mProfileBack || !mProfileLine || !mProfileLine->IsVisible()) return;
  std::u16string file = EditText(mProfileEdit);
  bool usable = false;
  // A file that merely exists is not enough; it has to load as a profile. An empty box counts as
  // unusable.
  if (!file.empty() && ResolveColorProfilePath(file))
    if (TColorProfile* profile = LoadIccProfileFile(file)) {
      usable = true;
      // The profile was loaded only to see whether it can be, so it is released straight away.
      slm::Free(profile);
    }
  // Fitted again at each check, because the edit box may have been resized since the last one.
  mProfileBack->SetBounds(mProfileEdit->Layout().InnerRect);
  mProfileBad = !usable;
  mProfileBack->SetBackground(usable ? 0 : kBadProfileColor);
}

void TSlmPreferencesFrame::ProfileChangeClick() {
  if (!mProfileEdit) return;
  std::u16string file = EditText(mProfileEdit);
  // The text is replaced only if a file was chosen and it exists. Cancelling keeps the old text,
  // and the check below then runs on that.
  if (ChooseFileToOpen(GetDialogFilter(kFilterColorProfiles), file) && FileExistsW(file)) mProfileEdit->TextControl()->SetText(file);
  CheckProfile();
}

bool TSlmPreferencesFrame::ChooseFileToOpen(const std::u16string& filter, std::u16string& file) {
  // When ChooseOpenFile is set it takes the place of the system dialog, and its answer is returned
  // as it is.
  if (ChooseOpenFile) return ChooseOpenFile(filter, file);
  std::vector<std::u16string> files;
  // A dialog that succeeds without naming a file counts as cancelled, which also keeps front() off
  // an empty list.
  if (!RunOpenFileDialog(Services(), files, file, filter) || files.empty()) return false;
  file = files.front();
  return true;
}

// ---- external editors ------------------------------------------------------------------------

void TSlmPreferencesFrame::ChooseEditorButton(int32_t which) {
  // Kind 0 pictures, 1 sound, 2 video.
  static const char16_t* const kPaths[] = {u":Main:GfxEditorPath2", u":Main:SndEditorPath2", u":Main:VideoEditorPath"};
  // Indexed by the same kind as kPaths, so both arrays must keep the order pictures, sound, video.
  // HandleEvent passes 0, 2 and 1 for the picture, video and sound buttons.
  static const char16_t* const kFirst[] = {u":Main:GfxEditorFirst:1", u":Main:SndEditorFirst:1", u":Main:VideoEditorFirst:1"};
  if (which < 0 || which > 2) return;
  TSlmProgram* program = GetSlmProgram();
  bool ok = false;
  std::u16string path;
  ChooseEditor(Services(), which, program->GetString(kPaths[which]), ok, path);
  // Stored at once: a cancelled settings dialog keeps the choice.
  program->SetString(kPaths[which], path);
  // The flag's default is 1, so it reads as 1 until a choice has been confirmed here.
  if (ok) program->SetInt(kFirst[which], 0);
}

// ---- OK --------------------------------------------------------------------------------------

void TSlmPreferencesFrame::StoreSettings() {
  TSlmProgram* program = GetSlmProgram();
  for (int32_t p = kPreferencesProjectPage; p <= kPreferencesTemplatesPage; ++p)
    if (mLists[p]) SaveOptionsList(program, mLists[p]);
  // Colours are written apart from the lists, since the single colour cell is not bound to any of
  // their paths.
  for (int32_t i = 0; i < kTimelineColorCount; ++i) program->SetString(kTimelineColorPaths[i], TimelineColorText(mColors[i]));
  StoreToolbars();
  StoreTemplates();
}

// Creates the host window and the dialog inside it, then builds the pages. The caller receives the
// window through services and has to hold on to it while using the returned frame.
TSlmPreferencesFrame* OpenPreferencesDialog(int32_t page, TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* dialog = AllocHostForm(
      made,
      [&](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmPreferencesFrame>(root, true, true);
      },
      kHostDialog);
  // Adopted before the null test, so the reference is owned by the caller even when the dialog
  // could not be made.
  services = TRef<TFormServices>::Adopt(made);
  auto* frame = static_cast<TSlmPreferencesFrame*>(dialog);
  if (frame == nullptr || !services) return nullptr;
  // The size comes before Build, which reads the client panel's width and height to place the
  // tabs.
  SetDialogClientSize(frame, services.Get(), frame->Scale(550), frame->ScaleY(530));
  frame->Build(page);
  return frame;
}

}  // namespace slm
