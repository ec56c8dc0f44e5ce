/*
 * Shows and edits the options of a project on six tabbed pages and applies them when the dialog is
 * closed with OK. Build creates the pages and loads them; HandleEvent and PageEvent route changes
 * and clicks to small rule methods that keep dependent cells in step. OK, Cancel and reset merely
 * set flags and close the form. CloseQuery then does the writing once, through ApplyChanges, and
 * ShowOptionsNew restores the project from its undo store if the dialog did not end with OK.
 */
#include "editor/app/projectoptions/UnitProjectOptions.h"

#include <algorithm>

#include "document/options/OptionsListCells.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/projectoptions/ProjectOptionsCells.h"
#include "editor/app/projectoptions/SlmDialogsFrame.h"
#include "editor/app/projectoptions/SlmNavBarFrame.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"
#include "editor/styles/effects/SlmColorOptions.h"
#include "editor/styles/transitions/slmProjEffectHelper.h"
#include "editor/timeline/playlist/kvSlmAudioList.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/layout/kvFrameControlAnchors.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

TRunProjectOptionsHook RunProjectOptionsHook;
// Called when the dialog is loaded and has its callbacks and music files, just before it is placed
// and run.
std::function<void(TSlmProjectOptionsFrame* dialog)> ProjectOptionsOpenedHook;
// Called after the options are written, and only for the mode kProjectOptionsCurrent; the hook
// below runs after that for whatever mode.
std::function<void(TSlmProject* project)> ProjectOptionsModifiedHook;
std::function<void(TSlmProject* project)> ProjectOptionsSlideCountHook;

namespace {

constexpr char16_t kProjectOptionsSection[] = u"ProjectOptions";
constexpr char16_t kPlacementPath[] = u":Forms:ProjectOptions";
constexpr int32_t kTabColumnWidth = 120;
constexpr int32_t kDividerHeight = 15;
// Index of the Custom item, which follows the fixed ratios. It equals the number of entries in
// kRatioSizes, so smaller indices may be used on that table.
constexpr int32_t kCustomRatio = 5;
// The ratios in the order of the drop-down, with the size each one gives.
struct TRatioSize {
  int32_t Width;
  int32_t Height;
};
// Same order as the drop-down: 1920 / 1536 is 5:4, 1024 / 768 is 4:3, and so on to 16:9. A ratio
// added here also needs its item, its value word and a new kCustomRatio.
constexpr TRatioSize kRatioSizes[] = {{1920, 1536}, {1024, 768}, {1920, 1280}, {1920, 1200}, {1920, 1080}};
// Sharpening items 0..2 and their amounts; item 3 is custom.
constexpr int32_t kSharpAmounts[] = {0, 70, 30};
// Positions in the mouse cursor drop-down of the Control page, where item 0 shows the cursor.
constexpr int32_t kCursorHidden = 1;
constexpr int32_t kCursorAuto = 2;

std::u16string OptionsText(const char16_t* key, const char16_t* def) { return GetLangText(kProjectOptionsSection, key, def); }
std::u16string OptionsTextOf(const char16_t* section, const char16_t* key, const char16_t* def) {
  return GetLangText(section, key, def);
}

// Passes null through, so calls can be nested. A cell that is given a control name but no path
// keeps that control name in its Name and would count as an option, which is why callers clear it
// for buttons and mirrors.
TOptionsProp* Named(TOptionsProp* prop, const char16_t* controlName, const char* path = nullptr) {
  if (prop == nullptr) return prop;
  if (controlName != nullptr) prop->SetControlName(controlName);
  // The control name goes into the cell's name first: the path wins.
  if (path != nullptr) prop->Name = path;
  return prop;
}

// Works on the first cell of the line and does nothing when that cell is not a caption.
void SetCellCaption(TOptionsLine* line, const std::u16string& caption) {
  if (line == nullptr || line->PropCount() == 0) return;
  if (auto* label = dynamic_cast<TFrameCaption*>(line->GetPropControl(0))) label->SetCaption(caption);
}

// The line formats of the pages (columns in design pixels; the trailing button columns follow the
// list's width, see FollowWidth).
enum : int32_t {
  kFormatLabelValue = 1,  // caption, value
  kFormatSize = 2,        // caption, width, "x", height
  kFormatCheck = 3,       // check box over the whole line
  kFormatDuration = 4,    // caption, time, seconds, button, tick
  kFormatCheckButton = 5, // check box, button at the right
  kFormatCheckEditBrowse = 6,
  kFormatCursor = 7,      // caption, drop-down, interval, seconds
  kFormatRunApp = 8,      // drop-down, edit, browse
  kFormatIndented = 9,    // a radio under the drop-down
  kFormatOffsetPlace = 10,
  kFormatLabelButton = 11,
};

void SetupFormats(TFrameOptionsList* list) {
  // A line format belongs to one list, so each page list gets the full set. FollowWidth relies on
  // three columns in the two browse formats and two in the check and button format.
  auto set = [list](int32_t format, std::initializer_list<int32_t> columns) { SetLineColumns(list, format, columns); };
  set(kFormatLabelValue, {12, 183});
  set(kFormatSize, {12, 183, 268, 283});
  set(kFormatCheck, {12});
  set(kFormatDuration, {12, 183, 290, 330, 470});
  set(kFormatCheckButton, {12, 360});
  set(kFormatCheckEditBrowse, {12, 183, 400});
  set(kFormatCursor, {12, 183, 340, 400});
  set(kFormatRunApp, {12, 183, 400});
  set(kFormatIndented, {30});
  set(kFormatOffsetPlace, {30, 183, 268});
  set(kFormatLabelButton, {12, 183});
}

// The trailing button columns end 10 design pixels from the right edge; in the browse rows the
// button is 30 wide, and the navigation bar's customise button 110.
void FollowWidth(TFrameOptionsList* list) {
  TPoint client;
  list->GetClientSize(client);
  // Before the first layout the list has no width, and the columns stay as they were set up.
  if (client.X <= 0) return;
  // At scale 1 a list 500 wide gives right = 490. The browse button then starts at 490 - 45 + 15 =
  // 460 and the customise button at 380. The lower limits keep the fields to the left usable in a
  // narrow window.
  const int32_t right = client.X - list->Scale(10);
  for (int32_t format : {kFormatCheckEditBrowse, kFormatRunApp}) {
    std::vector<int32_t>& columns = list->GetLineFormat(format)->Columns;
    columns[2] = std::max(columns[1] + list->Scale(40), right - list->Scale(45) + list->Scale(15));
  }
  std::vector<int32_t>& nav = list->GetLineFormat(kFormatCheckButton)->Columns;
  nav[1] = std::max(list->Scale(200), right - list->Scale(110));
  list->UpdateLayout(0);
}

TOptionsLine* Header(TFrameOptionsList* list, const std::u16string& title) { return list->AddSectionHeader(title, 0); }

TOptionsProp* Label(TOptionsLine* line, const std::u16string& text) { return line->AddProp(AllocLinkCaptionProp, text, {}); }

}  // namespace

// --- building ---------------------------------------------------------------------------------------

TFrameOptionsList* TSlmProjectOptionsFrame::PageList(int32_t page) const {
  // Also null for the Music and Effects pages, which hold controls of their own instead of an
  // options list.
  return page >= 0 && page < kProjectOptionsPageCount ? mLists[page] : nullptr;
}

TFrameOptionsList* TSlmProjectOptionsFrame::MakePageList(int32_t page) {
  // Tab 0 is the divider, so page numbers and tab indices differ by one throughout.
  TFramePanel* panel = mTabs->GetPage(page + 1);
  SLM_ASSERT(panel != nullptr, "Assertion failure (UnitProjectOptions)");
  TFrameOptionsList* list = CreateFormComponent<TFrameOptionsList>(panel, false, true);
  // The anchored control's tag list holds each anchor.
  TFrameAnchor* anchor = AnchorControl(panel, list, kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom);
  anchor->SetMargins(Scale(3), 0, Scale(10), Scale(10));
  list->TagList()->Add(anchor);
  SetupFormats(list);
  // The trailing columns depend on the width of the list, so HandleEvent calls FollowWidth when
  // its content is resized.
  list->Content->Events()->AddHandler(kCtlAfterResize, this);
  mLists[page] = list;
  return list;
}

void TSlmProjectOptionsFrame::Build(TSlmProject* store, int32_t mode) {
  SLM_ASSERT(store != nullptr, "Assertion failure (UnitProjectOptions)");
  // The project is held as a bare pointer and has to outlive the dialog.
  mStore = store;
  mMode = mode;
  mOkButton = AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
  mCancelButton = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
  mManageButton = ButtonsPanel()->AddButton(OptionsTextOf(u"Effects", u"BtnManage", u"Manager effects?"), "btn_manage_effects", this);
  // Belongs to the Effects page; TabChanged shows it there and hides it on the others.
  mManageButton->SetVisible(false);
  // The link exists in this mode alone. Elsewhere mResetLink stays null, and HandleEvent checks
  // the sender for null before comparing.
  if (mode == kProjectOptionsDefaultTemplate) {
    mResetLink = CreateFrameCaption(ButtonsPanel()->CreateChildFrame());
    mResetLink->SetCaption(OptionsText(u"BtnReset", u"Reset to defaults"));
    GetHyperlinkHelper(mResetLink)->SetLinkColor(true);
    mResetLink->Events()->AddHandler(kCtlClick, this);
  }

  mTabs = New<TFrameTabListHelper>(ClientPanel()->CreateChildFrame());
  mTabs->TagList()->Add(AnchorControl(ClientPanel(), mTabs, kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom));
  mTabs->SetTabPanelWidth(Scale(kTabColumnWidth));
  TFrameTabList* tabs = mTabs->GetTabList();
  // The divider takes index 0, which is the reason for the + 1 in the tab indices below.
  if (TFrameTabDivider* divider = tabs->InsertDivider(0)) divider->SetSize(divider->Width(), Scale(kDividerHeight));
  const std::pair<const char16_t*, const char16_t*> captions[kProjectOptionsPageCount] = {
      {u"Main_Caption0", u"Main"},      {u"Music_Caption0", u"Music"},   {u"Adv_Caption2", u"Control"},
      {u"Effects_Caption0", u"Effects"}, {u"Screen_Caption0", u"Screen"}, {u"More_Caption", u"Advanced"}};
  // The captions stand in the order of the page numbers, because a page's index is also its tab's
  // place after the divider.
  for (int32_t i = 0; i < kProjectOptionsPageCount; ++i) tabs->InsertTab(i + 1, OptionsText(captions[i].first, captions[i].second));
  if (TFrameTab* effects = tabs->GetTab(kPageEffects + 1)) effects->Name = "tabeffects";

  BuildMainPage(MakePageList(kPageMain));
  BuildControlPage(MakePageList(kPageControl));
  BuildScreenPage(MakePageList(kPageScreen));
  BuildAdvancedPage(MakePageList(kPageAdvanced));

  TFramePanel* effects = mTabs->GetPage(kPageEffects + 1);
  mEffects = New<TSLMProjEffectHelper>(effects, mStore, false);
  mEffects->Services = Services();
  // The menu is opened at screen coordinates, while the helper reports a point relative to the
  // control.
  mEffects->OnContextMenu = [this](TFrameControl* control, int32_t x, int32_t y) {
    TPoint at;
    control->ClientToScreen(x, y, at);
    PopupEffectMenu(at.X, at.Y);
  };
  mEffects->ReloadEffectList();
  TFramePanel* music = mTabs->GetPage(kPageMusic + 1);
  mAudio = CreateFrameAudioList(music, "audiolist");
  mAudio->TagList()->Add(
      AnchorControl(music, mAudio, kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom)->SetMargins(0, 1, 0, Scale(4)));
  mAudio->FormServices = Services();

  mTabs->Events()->AddHandler(kTabPageChanged, this);
  // Dispose stores the last page in the program object. A value outside the pages falls back to
  // the Main page.
  const int32_t remembered = GetSlmProgram()->ProjectOptionsPage;
  ShowPage(remembered >= 0 && remembered < kProjectOptionsPageCount ? remembered : kPageMain);
  // Comes last because Load touches the cells of the option pages, the background list and the
  // audio list, which have to exist by then.
  Load();
}

void TSlmProjectOptionsFrame::BuildMainPage(TFrameOptionsList* list) {
  Header(list, OptionsText(u"Main_Caption4", u"Slide size"));
  TOptionsLine* ratio = list->AddLine(kFormatLabelValue);
  Label(ratio, OptionsText(u"Screen_Label12", u"Aspect ratio:"));
  // The ratio is kept under fixed words such as "16-9", matched to the items by position, so the
  // translated word for Custom does not reach the project.
  mAspect = WatchCell(Named(ratio->AddProp(AllocComboProp,
                                       u"5:4|4:3|3:2|16:10|16:9|" + GetLangText(u"Common", u"Custom", u"Custom"), {}),
                        u"combo_aspect", "::AspectRatio:"),
                  this);
  mAspect->SetValueList(u"5-4,4-3,3-2,16-10,16-9,Custom");

  // Shown for a custom ratio only; with a fixed ratio the size follows from the table.
  mSizeLine = list->AddLine(kFormatSize);
  Label(mSizeLine, OptionsText(u"Screen_Label14", u"Slide size:"));
  mMainWidth = WatchCell(Named(mSizeLine->AddProp(AllocFloatEditProp, u"min: 1; max: 30000; dec: 0", {}), u"spin_aspect_width",
                           "::opt_scr_width:1920"),
                     this);
  Label(mSizeLine, u"x");
  mMainHeight = WatchCell(Named(mSizeLine->AddProp(AllocFloatEditProp, u"min: 1; max: 30000; dec: 0", {}), u"spin_aspect_height",
                            "::opt_scr_height:1080"),
                      this);

  Header(list, OptionsText(u"Main_Caption3", u"Timing"));
  TOptionsLine* duration = list->AddLine(kFormatDuration);
  Label(duration, OptionsText(u"Main_Check6a", u"Default slide duration:"));
  mDuration = Named(duration->AddProp(AllocTimeEditProp, {}, {}), u"spin_duration", ":virt:virtdefduration:5000");
  Label(duration, GetLangText(u"Common", u"Seconds1", u"seconds"));
  // Buttons are watched with true as the last argument, and their clicks arrive in the second half
  // of PageEvent.
  mApplyButton = WatchCell(Named(duration->AddProp(AllocButtonProp, OptionsText(u"Main_Check15", u"Apply to all slides"), {}),
                             u"btn_timing_apply"),
                       this, true);
  // The button's caption is no option.
  mApplyButton->Name.clear();
  TOptionsProp* tick = Named(Label(duration, u"\u2714"), u"check_apply_duration");
  // The control is kept because ToggleApplyDuration shows and hides both it and the cell around
  // it. The tick starts hidden, as no duration is due to be applied yet.
  mApplyTick = tick->Control();
  tick->SetVisible(false);

  Header(list, OptionsText(u"Screen_Caption2", u"Background"));
  // The background rows are attached to this page but form a list of their own. Load and
  // ApplyChanges therefore handle mBackground separately from the page lists.
  mBackground = CreateFormComponent<TBgFrameOptionsList>(list->Content, false, true);
  mBackground->Attach(list, false, false);
  BindBackgroundOptionPaths(mBackground, TBgOptionsOwner::ProjectOptions);
  list->UpdateLayout(0);
}

void TSlmProjectOptionsFrame::BuildScreenPage(TFrameOptionsList* list) {
  Header(list, OptionsText(u"Screen_Caption0", u"Screen"));
  TOptionsLine* mode = list->AddLine(kFormatLabelValue);
  Label(mode, OptionsText(u"Screen_Label17", u"Screen mode:"));
  // The order matters to ScreenModeChanged: 0 is full screen, 1 a fixed size, and 2 and 3 are
  // windows.
  mScreenMode = WatchCell(Named(mode->AddProp(AllocComboProp,
                                          OptionsText(u"Screen_Check3A", u"Full screen") + u"|" +
                                              OptionsText(u"Screen_Check3AA", u"Full screen, fixed size") + u"|" +
                                              OptionsText(u"Screen_Check3D", u"Window") + u"|" +
                                              OptionsText(u"Screen_Check3E", u"Window without border"),
                                          {}),
                            u"combo_scr_mode", ":virt:screenmodevirt:1"),
                      this);

  mWindowSizeLine = list->AddLine(kFormatSize);
  Label(mWindowSizeLine, OptionsText(u"Screen_Label15", u"Window size:"));
  mScreenWidth = WatchCell(Named(mWindowSizeLine->AddProp(AllocFloatEditProp, u"min: 10; max: 30000; dec: 0", {}), u"spin_scr_width"), this);
  Label(mWindowSizeLine, u"x");
  mScreenHeight = WatchCell(Named(mWindowSizeLine->AddProp(AllocFloatEditProp, u"min: 10; max: 30000; dec: 0", {}), u"spin_scr_height"), this);
  // Mirrors of the Main page's size: no option of their own.
  mScreenWidth->Name.clear();
  mScreenHeight->Name.clear();

  mCaptionLine = list->AddLine(kFormatLabelValue);
  Label(mCaptionLine, OptionsText(u"Screen_Label3", u"Window caption:"));
  Named(mCaptionLine->AddProp(AllocEditProp, {}, {}), u"edit_scr_caption", "::opt_scr_caption:");

  Header(list, OptionsText(u"Screen_Caption3b", u"Quality"));
  TOptionsLine* sharp = list->AddLine(kFormatSize);
  Label(sharp, OptionsTextOf(u"Objects", u"M_Obj_UnsharpAmount", u"Sharpening:"));
  mSharpChoice = WatchCell(Named(sharp->AddProp(AllocComboProp,
                                            OptionsText(u"Screen_ComboBox_Unsharp1", u"None") + u"|" +
                                                OptionsText(u"Screen_ComboBox_Unsharp2", u"Strong") + u"|" +
                                                OptionsText(u"Screen_ComboBox_Unsharp3", u"Light") + u"|" +
                                                OptionsText(u"Screen_ComboBox_Unsharp4", u"Custom"),
                                            u"0"),
                             u"combo_scr_unsharp"),
                       this);
  // What gets stored is the amount. SharpeningAmountChanged works out the matching item from it,
  // so a second option could not contradict it.
  mSharpChoice->Name.clear();
  // An empty caption fills the narrow third column, so that the amount lands in the fourth, where
  // the height stands in the size rows.
  Label(sharp, {});
  mSharpAmount = WatchCell(Named(sharp->AddProp(AllocFloatEditProp, u"min: 0; max: 200; dec: 0", {}), u"spin_scr_unsharp",
                             "::opt_scr_unsharpamount:0"),
                       this);

  Header(list, OptionsText(u"GroupWatermark", u"Watermark"));
  TOptionsLine* logo = list->AddLine(kFormatCheckEditBrowse);
  mWatermark = WatchCell(Named(logo->AddProp(AllocCheckBoxProp, OptionsText(u"Adv_Watermark", u"Watermark picture"), {}),
                           u"chk_watermark", "::opt_logo:0"),
                     this);
  TOptionsProp* file = Named(logo->AddProp(AllocEditProp, {}, {}), u"edit_watermark", "::opt_logo_fn:");
  mWatermarkBrowse = WatchCell(Named(logo->AddProp(AllocButtonProp, u"...", {}), u"btn_watermark_browse"), this, true);
  mWatermarkBrowse->Name.clear();
  mWatermarkCells = {file, mWatermarkBrowse};

  TOptionsLine* offset = list->AddLine(kFormatOffsetPlace);
  Label(offset, OptionsTextOf(u"CustLogo", u"Label3", u"Offset:"));
  mWatermarkCells.push_back(Named(offset->AddProp(AllocFloatEditProp, u"min: 0; max: 100; dec: 0", {}), u"spin_logo_offset",
                                  "::opt_logo_offset:20"));
  std::u16string places;
  // The order differs from that of the navigation bar dialog and must stay. This drop-down has no
  // value list, and its default of 7, counted from 0, is Right-Bottom.
  for (const char16_t* key : {u"pos_Left", u"pos_Top", u"pos_Right", u"pos_Bottom", u"pos_Center", u"pos_Left-Top",
                              u"pos_Right-Top", u"pos_Right-Bottom", u"pos_Left-Bottom"})
    places += (places.empty() ? u"" : u"|") + OptionsTextOf(u"Reserved", key, key + 4);
  mWatermarkCells.push_back(Named(offset->AddProp(AllocComboProp, places, {}), u"combo_logo_pos", "::opt_logo_pos:7"));
  TOptionsLine* opacity = list->AddLine(kFormatOffsetPlace);
  Label(opacity, OptionsTextOf(u"CustLogo", u"Label2", u"Opacity:"));
  mWatermarkCells.push_back(Named(opacity->AddProp(AllocFloatEditProp, u"min: 0; max: 100; dec: 0", {}), u"spin_logo_opacity",
                                  "::opt_logo_opacity:100"));
  TOptionsLine* size = list->AddLine(kFormatOffsetPlace);
  Label(size, OptionsTextOf(u"CustLogo", u"LabelSize", u"Size:"));
  mWatermarkCells.push_back(Named(size->AddProp(AllocFloatEditProp, u"min: 1; max: 100; dec: 1", {}), u"spin_logo_size",
                                  "::opt_logo_size:30"));
  // The captions in front of the three fields are greyed together with them when the watermark is
  // off.
  for (TOptionsLine* line : {offset, opacity, size}) mWatermarkCells.push_back(line->Prop(0));
  list->UpdateLayout(0);
}

void TSlmProjectOptionsFrame::BuildControlPage(TFrameOptionsList* list) {
  Header(list, OptionsText(u"Main_Caption2", u"Show"));
  TOptionsLine* end = list->AddLine(kFormatLabelValue);
  Label(end, OptionsText(u"Control_Show", u"At the end of the show:"));
  // The project stores the fixed words of the value list, whatever the language of the items; both
  // lists must have the same order.
  Named(end->AddProp(AllocComboProp,
                     OptionsText(u"Control_Show_Close", u"Close") + u"|" + OptionsText(u"Control_Show_Repeat", u"Repeat") + u"|" +
                         OptionsText(u"Control_Show_Stop", u"Stop"),
                     {}),
        u"combo_control_end", "::opt_repeat:Close")
      ->SetValueList(u"Close,Repeat,Stop");

  Header(list, OptionsText(u"Control_Keyboard", u"Keyboard"));
  Named(list->AddLine(kFormatCheck)->AddProp(AllocCheckBoxProp, OptionsText(u"Main_Check17", u"Manual show"), {}), nullptr,
        "::opt_manualshow:0");
  Named(list->AddLine(kFormatCheck)->AddProp(AllocCheckBoxProp, OptionsText(u"Main_Check14", u"Allow control during synchronisation"), {}),
        nullptr, "::opt_synchpermitcontrol:1");

  Header(list, OptionsText(u"Control_Mouse", u"Mouse"));
  Named(list->AddLine(kFormatCheck)->AddProp(AllocCheckBoxProp, OptionsText(u"Adv_Check1", u"Exit on mouse move"), {}), nullptr,
        "::opt_exitonmove:0");
  // The caption says the wheel works while the option says it is locked, so the value list is
  // turned round to 1,0.
  Named(list->AddLine(kFormatCheck)->AddProp(AllocCheckBoxProp, OptionsText(u"Adv_Check9a", u"Mouse wheel changes slides"), {}),
        u"chk_control_wheel", "::opt_lockwheel:1")
      ->SetValueList(u"1,0");
  std::u16string actions;
  const std::pair<const char16_t*, const char16_t*> mouseActions[] = {
      {u"ma_None", u"None"},  {u"ma_Exit", u"Exit"},         {u"ma_Nextslide", u"Next slide"}, {u"ma_Prevslide", u"Previous slide"},
      {u"ma_Help", u"Help"}, {u"ma_Gotofirst", u"Go to first"}, {u"ma_Pause", u"Pause"}};
  for (const auto& [key, def] : mouseActions) actions += (actions.empty() ? u"" : u"|") + OptionsTextOf(u"Reserved", key, def);
  // The stored words for the actions, by position. They are not the captions: the fourth item
  // reads "Previous slide" by default but is stored as "Prev. slide". Both mouse buttons share the
  // two lists.
  const char16_t* values = u"None,Exit,Next slide,Prev. slide,Help,Go to first,Pause";
  TOptionsLine* left = list->AddLine(kFormatLabelValue);
  Label(left, OptionsText(u"Control_MouseLeft", u"Left button:"));
  Named(left->AddProp(AllocComboProp, actions, {}), u"combo_control_leftmouse", "::opt_leftmouse:None")->SetValueList(values);
  TOptionsLine* right = list->AddLine(kFormatLabelValue);
  Label(right, OptionsText(u"Control_MouseRight", u"Right button:"));
  Named(right->AddProp(AllocComboProp, actions, {}), u"combo_control_rightmouse", "::opt_rightmouse:Next slide")->SetValueList(values);

  TOptionsLine* cursor = list->AddLine(kFormatCursor);
  Label(cursor, OptionsText(u"Control_MouseCursor", u"Mouse cursor:"));
  // Items are show, hide and hide after an interval, matching kCursorHidden and kCursorAuto.
  // CursorChanged makes the interval and the navigation bar cells depend on the choice.
  mCursor = WatchCell(Named(cursor->AddProp(AllocComboProp,
                                        OptionsText(u"Control_MouseShow", u"Show") + u"|" + OptionsText(u"Control_MouseHide", u"Hide") +
                                            u"|" + OptionsText(u"Control_MouseAuto", u"Hide after"),
                                        {}),
                        u"combo_control_mouseshowmode", "::opt_hidecursor:2"),
                  this);
  mHideInterval = Named(cursor->AddProp(AllocFloatEditProp, u"min: 1; max: 999; dec: 0", {}), u"spin_control_hidemouse",
                        "::opt_hc2_hideinterval:3");
  Label(cursor, GetLangText(u"Common", u"Seconds1", u"seconds"));

  Header(list, OptionsText(u"Control_Navigation", u"Navigation"));
  TOptionsLine* nav = list->AddLine(kFormatCheckButton);
  mNavBar = WatchCell(Named(nav->AddProp(AllocCheckBoxProp, OptionsText(u"Adv_Check3", u"Show the navigation bar"), {}), u"chk_control_navbar",
                        "::opt_fcp:1"),
                  this);
  mNavBarButton = WatchCell(Named(nav->AddProp(AllocButtonProp, GetLangText(u"Common", u"BtnCustomize", u"Customize..."), {}),
                              u"btn_control_navbar"),
                        this, true);
  mNavBarButton->Name.clear();
  // Starts off; CursorChanged turns it on once the cursor and navigation bar settings are known.
  EnableCell(mNavBarButton, false);
  list->AddLine(kFormatCheck);
  // Explains why the navigation bar cells are greyed. CursorChanged shows the line only while the
  // cursor is set to hidden.
  mHintLine = list->AddLine(kFormatCheck);
  EnableCell(Label(mHintLine, OptionsText(u"Control_MouseNavBarHint", u"The navigation bar needs a visible mouse cursor.")), false);
  list->UpdateLayout(0);
}

void TSlmProjectOptionsFrame::BuildAdvancedPage(TFrameOptionsList* list) {
  Header(list, OptionsText(u"Adv_Caption1", u"Protection"));
  TOptionsLine* password = list->AddLine(kFormatCheckEditBrowse);
  mUsePassword = WatchCell(Named(password->AddProp(AllocCheckBoxProp, OptionsText(u"Adv_Check5", u"Password"), {}), u"chk_protection_password",
                             "::opt_usepass:0"),
                       this);
  mPassword = Named(password->AddProp(AllocShowPasswordProp, {}, {}), u"edit_protection_password", "::opt_Pass:");
  // Dependent cells on this page start disabled, and the rules that Load runs at its end enable
  // them where the check box or choice allows it.
  EnableCell(mPassword, false);

  Header(list, OptionsText(u"Adv_Advanced", u"Advanced"));
  TOptionsLine* dialogs = list->AddLine(kFormatLabelButton);
  Label(dialogs, OptionsText(u"LabelDialogs2", u"Custom dialogs:"));
  mDialogsButton = WatchCell(Named(dialogs->AddProp(AllocButtonProp, OptionsText(u"BtnShowSettings", u"Settings..."), {}), u"btn_advanced_dialogs"),
                         this, true);
  mDialogsButton->Name.clear();

  TOptionsLine* icon = list->AddLine(kFormatCheckEditBrowse);
  mUseIcon = WatchCell(Named(icon->AddProp(AllocCheckBoxProp, OptionsText(u"CheckBoxIcon", u"Program icon"), {}), u"chk_advanced_icon",
                         "::opt_useicon:0"),
                   this);
  mIconEdit = Named(icon->AddProp(AllocEditProp, {}, {}), u"edit_advanced_icon", "::opt_iconfn1:");
  mIconBrowse = WatchCell(Named(icon->AddProp(AllocButtonProp, u"...", {}), u"btn_advanced_icon_browse"), this, true);
  mIconBrowse->Name.clear();
  EnableCell(mIconEdit, false);
  EnableCell(mIconBrowse, false);
  Named(list->AddLine(kFormatCheck)->AddProp(AllocCheckBoxProp, OptionsText(u"Main_Check8", u"Synchronise slides and music"), {}),
        nullptr, "::opt_syncmode:1");
  Named(list->AddLine(kFormatCheck)->AddProp(AllocCheckBoxProp, OptionsText(u"Adv_PauseWhenInactive", u"Pause when inactive"), {}),
        nullptr, "::opt_pausewheninactive:1");

  Header(list, OptionsText(u"RunApp_Caption", u"At the end of the show"));
  TOptionsLine* run = list->AddLine(kFormatRunApp);
  mRunApp = WatchCell(Named(run->AddProp(AllocComboProp,
                                     OptionsText(u"RunApp_Run1", u"Run nothing") + u"|" + OptionsText(u"RunApp_Run2", u"Run a program") + u"|" +
                                         OptionsText(u"RunApp_Run3", u"Run another show"),
                                     {}),
                        u"combo_advanced_runappfn", "::opt_runapponexit:0"),
                  this);
  mRunAppEdit = Named(run->AddProp(AllocEditProp, {}, {}), u"edit_advanced_runappfn", "::opt_runapponexitfn:");
  mRunAppBrowse = WatchCell(Named(run->AddProp(AllocButtonProp, u"...", {}), u"btn_advanced_runappfn_browse"), this, true);
  mRunAppBrowse->Name.clear();
  EnableCell(mRunAppEdit, false);
  EnableCell(mRunAppBrowse, false);
  // Two radio buttons for one option, each with the value it stands for after the equals sign in
  // its path. Both lines are visible only when something is to be run, and ApplyChanges skips them
  // otherwise.
  mVariantLines[0] = list->AddLine(kFormatIndented);
  Named(mVariantLines[0]->AddProp(AllocRadioButtonProp, OptionsText(u"RunApp_Variant1", u"Only after the last slide"), {}), u"rad_runapp_last",
        "::opt_runapponexitiflastslide=1:1");
  mVariantLines[1] = list->AddLine(kFormatIndented);
  Named(mVariantLines[1]->AddProp(AllocRadioButtonProp, OptionsText(u"RunApp_Variant2", u"Whenever the show ends"), {}), u"rad_runapp_always",
        "::opt_runapponexitiflastslide=0:");
  for (TOptionsLine* line : mVariantLines) line->SetVisible(false);
  list->UpdateLayout(0);
}

// --- loading, tabs ----------------------------------------------------------------------------------

void TSlmProjectOptionsFrame::Load() {
  // Runs at the end of Build, and again from ShowOptionsNew when a music file is to be selected,
  // so it must be repeatable. Values are loaded first; the rule methods then set visibility and
  // enabling from what the cells hold.
  if (TFormServices* services = Services()) services->SetCaption(OptionsText(u"Caption", u"Project options"));
  for (TFrameOptionsList* list : mLists)
    if (list != nullptr) LoadOptionsList(mStore, list);
  // This list is not among the page lists and needs its own load and update.
  LoadOptionsList(mStore, mBackground);
  mBackground->UpdateControls();
  // The rules of cells no load touched (the sharpening drop-down has no option of its own).
  SharpeningAmountChanged();
  WatermarkChanged();
  CursorChanged();
  PasswordChanged();
  IconChanged();
  RunAppChanged();
  ScreenModeChanged();
  // False means that just the visibility of the size row is brought up to date here. Writing the
  // table's size as well would replace the width and height loaded from the project.
  AspectRatioChanged(false);
  mAudio->LoadFromProject(mStore);
  // Focuses the first row whose file name matches. Headers carry no file and are skipped, and the
  // loop ends at the first missing row. Without a match the focus is left alone.
  if (!MusicFileToSelect.empty()) {
    for (int32_t i = 0; TMusicListItem* row = mAudio->Row(i); ++i)
      if (!row->IsHeader && SameTextW(row->GetField(u"fn"), MusicFileToSelect)) {
        mAudio->FocusItem(UTF8ToWide(row->Name), true);
        break;
      }
  }
  // Adjusts the button columns after the rules above have shown and hidden their lines.
  for (TFrameOptionsList* list : mLists)
    if (list != nullptr) FollowWidth(list);
}

// Page numbers outside the range are ignored. TabChanged is called directly, so the manage button
// and the effect preview are right even if focusing the tab raised no event.
void TSlmProjectOptionsFrame::ShowPage(int32_t page) {
  if (page < 0 || page >= kProjectOptionsPageCount || mTabs == nullptr) return;
  TFrameTabList* tabs = mTabs->GetTabList();
  if (TFrameTab* tab = tabs->GetTab(page + 1)) tabs->SetFocusedChild(tab);
  TabChanged();
}

// Gives -1 when there are no tabs or none is active. The divider at index 0 is taken off, so tab 1
// is page 0.
int32_t TSlmProjectOptionsFrame::CurrentPage() const {
  if (mTabs == nullptr) return -1;
  TFrameTab* active = mTabs->GetActiveTab();
  return active != nullptr ? mTabs->GetTabList()->IndexOfTab(active) - 1 : -1;
}

void TSlmProjectOptionsFrame::TabChanged() {
  const bool effects = CurrentPage() == kPageEffects;
  if (mManageButton != nullptr) mManageButton->SetVisible(effects);
  if (mEffects != nullptr) {
    // The preview is switched off as soon as another page comes up, and the screen size is copied
    // anew each time the Effects page is shown.
    mEffects->SetPreviewVisible(effects);
    if (effects) mEffects->CopyScreenSize();
  }
  if (mTabs != nullptr) mTabs->GetPage(CurrentPage() + 1);
}

void TSlmProjectOptionsFrame::PopupEffectMenu(int32_t x, int32_t y) {
  if (mEffects == nullptr) return;
  if (mEffectMenu == nullptr) {
    mEffectMenu = New<TMenuDesc>(u"EffectMenu");
    // Handlers hear the tag they were added with as the code: the choice's code.
    mEffectMenu->AddHandler(this, true, kMenuChosen);
  }
  // The menu object is made once and reused, but its items are built again before each opening.
  // Dispose frees it.
  mEffects->BuildMenu(mEffectMenu);
  PopupMenuAt(Services(), mEffectMenu, x, y, false);
}

void TSlmProjectOptionsFrame::AddMusicFiles(const std::vector<std::u16string>& files) {
  for (const std::u16string& file : files) mAudio->AddFile(file);
}

TOptionsProp* TSlmProjectOptionsFrame::FindCell(const std::u16string& controlName) const {
  const std::string name = WideToUTF8(controlName);
  TOptionsProp* found = nullptr;
  // The Music and Effects pages have no list and are left out, while the background list is
  // searched in addition. The first control with the name ends the search; null means none was
  // found.
  for (TFrameOptionsList* list : {mLists[0], mLists[2], mLists[4], mLists[5], static_cast<TFrameOptionsList*>(mBackground)}) {
    if (list == nullptr) continue;
    list->ForEachProp(false, [&](TOptionsProp* prop, bool& stop) {
      if (prop->Control() != nullptr && prop->Control()->Name == name) {
        found = prop;
        stop = true;
      }
    });
    if (found != nullptr) break;
  }
  return found;
}

// --- the rules --------------------------------------------------------------------------------------

void TSlmProjectOptionsFrame::AspectRatioChanged(bool applySize) {
  // No choice at all counts as custom, which also keeps a negative index away from the size table.
  const int32_t index = ChoiceIndex(mAspect);
  const bool custom = index < 0 || index >= kCustomRatio;
  mSizeLine->SetVisible(custom);
  // A fixed ratio sets the size, for example item 1 gives 1024 x 768. This is skipped while
  // MirrorSize is writing from the Screen page, because the size being typed there must not be
  // replaced by the table's.
  if (applySize && !custom && !mWritingScreen) {
    mMainWidth->SetValueInt(kRatioSizes[index].Width);
    mMainHeight->SetValueInt(kRatioSizes[index].Height);
  }
  mLists[kPageMain]->UpdateLayout(0);
}

// Keeps the size fields of the Main and Screen pages equal in both directions. Writing one field
// raises a change event for it, which would write back to the first, so a flag for each direction
// ends the exchange after one step.
void TSlmProjectOptionsFrame::MirrorSize(bool fromMain, bool width) {
  if (fromMain) {
    if (mWritingScreen) return;
    // The event of the Screen field set in the next line comes back with fromMain false and stops
    // at the mWritingMain test.
    mWritingMain = true;
    (width ? mScreenWidth : mScreenHeight)->SetValueText((width ? mMainWidth : mMainHeight)->GetValueText());
    mWritingMain = false;
    return;
  }
  if (mWritingMain) return;
  // Suppose 1280 is typed as the width on the Screen page. The Main width becomes 1280, its event
  // returns at the mWritingScreen test, and the ratio turns to Custom.
  mWritingScreen = true;
  (width ? mMainWidth : mMainHeight)->SetValueText((width ? mScreenWidth : mScreenHeight)->GetValueText());
  // A size entered by hand need not fit the chosen ratio any more. The flag is still set here, so
  // that AspectRatioChanged leaves the size alone.
  if (ChoiceIndex(mAspect) != kCustomRatio) mAspect->SetValueInt(kCustomRatio);
  mWritingScreen = false;
}

void TSlmProjectOptionsFrame::ScreenModeChanged() {
  // A drop-down without a choice counts as full screen.
  const int32_t mode = std::max(0, ChoiceIndex(mScreenMode));
  const std::u16string fixedSize = OptionsText(u"Screen_Label16", u"Show size:");
  const std::u16string windowSize = OptionsText(u"Screen_Label15", u"Window size:");
  // Full screen shows neither row. A fixed size shows the size row under the caption "Show size:",
  // and the two window modes show the size row and the window caption.
  mWindowSizeLine->SetVisible(mode > 0);
  SetCellCaption(mWindowSizeLine, mode == 1 ? fixedSize : windowSize);
  mCaptionLine->SetVisible(mode > 1);
  // The size row on the Main page edits the same values, so its caption follows the mode too, and
  // both pages need a new layout.
  SetCellCaption(mSizeLine, mode == 0 ? OptionsText(u"Screen_Label14", u"Slide size:") : mode == 1 ? fixedSize : windowSize);
  mLists[kPageScreen]->UpdateLayout(0);
  mLists[kPageMain]->UpdateLayout(0);
}

void TSlmProjectOptionsFrame::SharpeningChoiceChanged() {
  // Set while SharpeningAmountChanged adjusts the choice to an amount; the amount must not be
  // overwritten in return.
  if (mUpdatingSharpening) return;
  const int32_t item = ChoiceIndex(mSharpChoice);
  // Strong is item 1 and writes 70. That change runs SharpeningAmountChanged, which finds item 1
  // already chosen and goes on to the callback. Custom, item 3, leaves the amount as it is.
  if (item >= 0 && item < 3) mSharpAmount->SetValueInt(kSharpAmounts[item]);
}

void TSlmProjectOptionsFrame::SharpeningAmountChanged() {
  int32_t amount = 0;
  // While the field is empty or half typed, neither the choice nor the callback is touched.
  if (!StrictInt(mSharpAmount->GetValueText(), amount)) return;
  // Custom unless the amount is one of the presets: 30 gives item 2, Light, and 45 stays at item
  // 3.
  int32_t item = 3;
  for (int32_t i = 0; i < 3; ++i)
    if (amount == kSharpAmounts[i]) item = i;
  if (ChoiceIndex(mSharpChoice) != item) {
    mUpdatingSharpening = true;
    mSharpChoice->SetValueInt(item);
    mUpdatingSharpening = false;
  }
  // Lets the opener show the effect at once, before anything is stored.
  if (SharpeningCallback) SharpeningCallback(static_cast<float>(amount));
}

void TSlmProjectOptionsFrame::WatermarkChanged() {
  const bool on = CellChecked(mWatermark);
  for (TOptionsProp* cell : mWatermarkCells) EnableCell(cell, on);
}

// Runs for changes of the cursor and of the navigation bar check box, since the customise button
// depends on both: it needs a cursor that is not hidden and a ticked box.
void TSlmProjectOptionsFrame::CursorChanged() {
  const int32_t cursor = ChoiceIndex(mCursor);
  EnableCell(mHideInterval, cursor == kCursorAuto);
  EnableCell(mNavBar, cursor != kCursorHidden);
  EnableCell(mNavBarButton, cursor != kCursorHidden && CellChecked(mNavBar));
  mHintLine->SetVisible(cursor == kCursorHidden);
  mLists[kPageControl]->UpdateLayout(0);
}

void TSlmProjectOptionsFrame::PasswordChanged() { EnableCell(mPassword, CellChecked(mUsePassword)); }

void TSlmProjectOptionsFrame::IconChanged() {
  const bool on = CellChecked(mUseIcon);
  EnableCell(mIconEdit, on);
  EnableCell(mIconBrowse, on);
}

void TSlmProjectOptionsFrame::RunAppChanged() {
  // Item 0 runs nothing, and a missing choice is treated the same way.
  const bool run = ChoiceIndex(mRunApp) > 0;
  for (TOptionsLine* line : mVariantLines) line->SetVisible(run);
  EnableCell(mRunAppEdit, run);
  EnableCell(mRunAppBrowse, run);
  mLists[kPageAdvanced]->UpdateLayout(0);
}

// Clicking the button only notes the wish and shows the tick; a second click takes it back. The
// slides are changed by ApplyChanges after OK.
void TSlmProjectOptionsFrame::ToggleApplyDuration() {
  mApplyDuration = !mApplyDuration;
  if (mApplyTick != nullptr) {
    mApplyTick->SetVisible(mApplyDuration);
    // Build hid the whole cell, so making the caption visible is not enough.
    if (TFrameControl* cell = mApplyTick->Parent()) cell->SetVisible(mApplyDuration);
  }
}

void TSlmProjectOptionsFrame::BrowseIntoEdit(TFrameOptionsList* list, const std::u16string& editName,
                                             const std::u16string& filter, bool relative) {
  // The edit is found by its control name, so the names given in the build methods and in
  // PageEvent must agree. An unknown name ends the call before a file dialog is opened.
  auto* edit = dynamic_cast<TFrameEdit*>(list->FindControl(editName));
  if (edit == nullptr) return;
  TFormServices* services = Services();
  TRef<TFrameFormOpenDialog> dialog = CreateOpenFileDialog(services, services != nullptr ? services->RootControl() : nullptr);
  if (!dialog) return;
  dialog->Filter = filter;
  // The dialog starts from the present text, and cancelling it leaves that text unchanged.
  dialog->FileName = edit->GetText();
  if (!dialog->Execute()) return;
  std::u16string choice = dialog->FileName;
  // The choice is expressed relative to the program file name stored in the project. PageEvent
  // asks for this for the program to run, not for icons or the watermark.
  if (relative) choice = RelativeProgramName(choice, mStore->GetString(u"::opt_exefn:"));
  // The edit's cell follows its text.
  for (TOptionsLine* line : list->Lines)
    for (TOptionsProp* prop : line->Props)
      if (prop->Control() == edit) {
        prop->SetValueText(choice);
        return;
      }
  // Reached only if no cell of the list owns the edit.
  edit->SetText(choice);
}

// --- events -----------------------------------------------------------------------------------------

void TSlmProjectOptionsFrame::PageEvent(TObject* sender, int32_t code) {
  if (sender == nullptr) return;
  // Only watched cells are told apart here. Changes of other cells need no rule and are picked up
  // from their cells when the options are saved.
  if (code == kCtlChange) {
    if (sender == PropControl(mAspect)) AspectRatioChanged(true);
    else if (sender == PropControl(mMainWidth)) MirrorSize(true, true);
    else if (sender == PropControl(mMainHeight)) MirrorSize(true, false);
    else if (sender == PropControl(mScreenWidth)) MirrorSize(false, true);
    else if (sender == PropControl(mScreenHeight)) MirrorSize(false, false);
    else if (sender == PropControl(mScreenMode)) ScreenModeChanged();
    else if (sender == PropControl(mSharpChoice)) SharpeningChoiceChanged();
    else if (sender == PropControl(mSharpAmount)) SharpeningAmountChanged();
    else if (sender == PropControl(mWatermark)) WatermarkChanged();
    else if (sender == PropControl(mCursor) || sender == PropControl(mNavBar)) CursorChanged();
    else if (sender == PropControl(mUsePassword)) PasswordChanged();
    else if (sender == PropControl(mUseIcon)) IconChanged();
    else if (sender == PropControl(mRunApp)) RunAppChanged();
    return;
  }
  if (code != kCtlClick) return;
  if (sender == PropControl(mApplyButton)) {
    ToggleApplyDuration();
  } else if (sender == PropControl(mNavBarButton)) {
    // A hook, where set, takes the place of the real dialog; the same holds for the custom dialogs
    // button below.
    if (OpenNavBarDialogHook) OpenNavBarDialogHook(this);
    else ShowNavBarOptionsDialog(mStore, Services());
  } else if (sender == PropControl(mDialogsButton)) {
    if (OpenCustomDialogsHook) OpenCustomDialogsHook(this);
    else ShowCustomDialogsDialog(mStore, Services());
  } else if (sender == PropControl(mIconBrowse)) {
    BrowseIntoEdit(mLists[kPageAdvanced], u"edit_advanced_icon",
                   GetLangText(u"Messages", u"OpenDialogIcons", u"Icons") + u" (*.ico)|*.ico", false);
  } else if (sender == PropControl(mRunAppBrowse)) {
    BrowseIntoEdit(mLists[kPageAdvanced], u"edit_advanced_runappfn",
                   GetLangText(u"Messages", u"OpenDialogApplicationFiles", u"Programs") + u" (*.exe)|*.exe|" +
                       GetLangText(u"Messages", u"OpenDialogAllFiles", u"All files") + u" (*.*)|*.*",
                   true);
  } else if (sender == PropControl(mWatermarkBrowse)) {
    BrowseIntoEdit(mLists[kPageScreen], u"edit_watermark", GetDialogFilter(kFilterPictures), false);
  }
}

void TSlmProjectOptionsFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The buttons that close the form return at once and do not pass the click on to the base class.
  if (sender != nullptr && sender == mOkButton && code == kCtlClick) {
    OkClick();
    return;
  }
  if (sender != nullptr && sender == mCancelButton && code == kCtlClick) {
    CancelClick();
    return;
  }
  if (sender != nullptr && sender == mResetLink && code == kCtlClick) {
    ResetClick();
    return;
  }
  // A choice may be reported by the menu or by another TMenuDesc, so the sender is what gets
  // executed, not mEffectMenu.
  if (code == kMenuChosen && sender != nullptr && mEffectMenu != nullptr && mEffects != nullptr &&
      (sender == mEffectMenu || dynamic_cast<TMenuDesc*>(sender) != nullptr)) {
    mEffects->ExecuteMenuCommand(static_cast<TMenuDesc*>(sender));
    return;
  }
  if (sender != nullptr && sender == mManageButton && code == kCtlClick) {
    TPoint at;
    // The point at the button's lower left corner makes the menu open beneath it.
    mManageButton->ClientToScreen(0, mManageButton->Height(), at);
    PopupEffectMenu(at.X, at.Y);
    return;
  }
  if (code == kTabPageChanged && sender == mTabs) {
    TabChanged();
  } else if (code == kCtlAfterResize) {
    // A resize concerns one list, found by its content panel; the others keep their columns.
    for (TFrameOptionsList* list : mLists)
      if (list != nullptr && sender == list->Content) FollowWidth(list);
  } else if (code == kCtlChange || code == kCtlClick) {
    PageEvent(sender, code);
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

void TSlmProjectOptionsFrame::OkClick() {
  // The flag has to be set before the form closes, because CloseQuery reads it to decide between
  // applying and dropping the changes. Nothing is written here.
  mOk = true;
  if (TFormServices* services = Services()) services->CloseForm(true);
}

void TSlmProjectOptionsFrame::CancelClick() {
  if (TFormServices* services = Services()) services->CloseForm(false);
}

void TSlmProjectOptionsFrame::ResetClick() {
  if (mMode != kProjectOptionsDefaultTemplate) return;
  // Closes like Cancel, so no options are applied. ShowOptionsNew turns the flag into a result of
  // its own for its caller.
  mReset = true;
  if (TFormServices* services = Services()) services->CloseForm(false);
}

// --- closing ----------------------------------------------------------------------------------------

bool TSlmProjectOptionsFrame::CloseQuery() {
  // The close box asks here; OK and Cancel end the modal run and the opener asks: once only.
  if (mClosed) return true;
  // Set before the work below, so that a second query returns at once and nothing is applied or
  // saved twice.
  mClosed = true;
  if (mOk) {
    ApplyChanges();
    if (mEffects != nullptr) mEffects->SaveUserEffects();
  } else if (mEffects != nullptr && mEffects->IsModified()) {
    // The opener restores the undo store's current state after a cancelled run. Modified effects
    // mark the main part as changed first.
    if (TAbstractSlmUndo* undo = mStore->GetUndo()) undo->MarkMainChanged();
  }
  // Written for OK and Cancel alike, unlike the user effects above, which are saved here only for
  // OK.
  if (mEffects != nullptr) mEffects->WriteEffectGroups();
  return true;
}

void TSlmProjectOptionsFrame::ApplyChanges() {
  // Transitions go in before the slide durations, which may have transition times subtracted from
  // them.
  if (mEffects != nullptr) mEffects->ApplyTransitions();
  // Without a program to run, neither variant is written.
  const bool runsProgram = ChoiceIndex(mRunApp) > 0;
  // Remembers the cells whose names are emptied for the time of saving. A cell without a name is
  // no option, so the save passes it by.
  std::vector<std::pair<TOptionsProp*, std::string>> unbound;
  if (!runsProgram)
    for (TOptionsLine* line : mVariantLines)
      for (TOptionsProp* prop : line->Props) {
        unbound.emplace_back(prop, prop->Name);
        prop->Name.clear();
      }
  // Music and Effects are missing because they have no options list; the audio list and the
  // effects helper save themselves.
  for (int32_t page : {kPageMain, kPageControl, kPageScreen, kPageAdvanced}) SaveOptionsList(mStore, mLists[page]);
  SaveOptionsList(mStore, mBackground);
  // The radio buttons get their paths back, so they are bound to their option again.
  for (auto& [prop, name] : unbound) prop->Name = name;
  mAudio->SaveToProject(mStore);
  if (mApplyDuration) {
    // Cleared first, so that one request is carried out once.
    mApplyDuration = false;
    ApplyDurationToSlides();
  }
  // A single commit after the writes above puts options, music and slide durations into the undo
  // store together.
  if (TAbstractSlmUndo* undo = mStore->GetUndo()) {
    undo->MarkMainChanged();
    undo->Commit();
  }
  if (mMode == kProjectOptionsCurrent && ProjectOptionsModifiedHook) ProjectOptionsModifiedHook(mStore);
  if (ProjectOptionsSlideCountHook) ProjectOptionsSlideCountHook(mStore);
}

void TSlmProjectOptionsFrame::ApplyDurationToSlides() {
  int32_t duration = 0;
  // If the field does not hold a whole number, the slides keep their durations.
  if (!StrictInt(mDuration->GetValueText(), duration)) return;
  ApplyDurationToAllSlides(mStore, duration);
}

// Sets the duration of each slide and reports it to the undo store, if there is one. Committing is
// left to the caller, as ApplyChanges does.
void ApplyDurationToAllSlides(TSlmProject* project, int32_t duration) {
  TSlides* slides = project->GetSlides();
  const bool keep = GetSlmProgram()->GetBool(u":Main:sav_keepslideduration:0");
  TAbstractSlmUndo* undo = project->GetUndo();
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    int32_t value = duration;
    // With this program setting the given time includes the transition. A duration of 5000 with a
    // transition of 2000 leaves 3000 for the slide; a transition of 6000 would give -1000, which
    // is raised to the minimum of 2.
    if (keep) {
      value -= slides->GetTransitionDuration(i + 1, false);
      if (value <= 2) value = 2;
    }
    slides->GetItem(i)->SetDuration(value);
    if (undo != nullptr) undo->SlideChanged(i);
  }
}

void TSlmProjectOptionsFrame::Dispose() {
  // Takes down what this class holds before the base class goes on, and only while the frame is
  // not yet released.
  if (!Released()) {
    if (mAudio != nullptr) mAudio->FormServices = nullptr;
    // The page has to be read while the tabs still exist. A result of -1 is not stored, so the
    // last real page stays remembered.
    const int32_t page = CurrentPage();
    if (page >= 0) GetSlmProgram()->ProjectOptionsPage = page;
    if (mEffects != nullptr) {
      // User effects are saved on this path too, so closing without OK does not lose them; after
      // that the helper is freed.
      mEffects->SaveUserEffects();
      mEffects->Free();
      mEffects = nullptr;
    }
    if (mEffectMenu != nullptr) {
      mEffectMenu->Free();
      mEffectMenu = nullptr;
    }
  }
  TFrameDialogForm::Dispose();
}

// --- opening ----------------------------------------------------------------------------------------

TSlmProjectOptionsFrame* OpenProjectOptionsDialog(TSlmProject* store, int32_t mode, TFormServices* host,
                                                  TFrameControl* hostControl) {
  // A control given by the caller wins over the host's root control. With neither there is nothing
  // to build in, and the result is null.
  if (hostControl == nullptr && host != nullptr) hostControl = host->RootControl();
  if (hostControl == nullptr) return nullptr;
  auto* dialog = CreateFormComponent<TSlmProjectOptionsFrame>(hostControl, true, true);
  if (host != nullptr) {
    // The host gets its size before Build, so the pages are created in a form that already has
    // real dimensions.
    host->Resize(dialog->Scale(kProjectOptionsMinWidth), dialog->Scale(kProjectOptionsMinHeight));
    host->SetMinSize(TPoint{dialog->Scale(kProjectOptionsMinWidth), dialog->Scale(kProjectOptionsMinHeight)});
  }
  dialog->Build(store, mode);
  dialog->Layout();
  // The callback holds a bare pointer to the dialog. Whoever keeps the host longer than the dialog
  // must clear it, as ShowOptionsNew does.
  if (host != nullptr) host->OnCloseQuery = [dialog](TFormServices*) { return dialog->CloseQuery(); };
  return dialog;
}

// Runs the dialog modally and returns 1 for OK, kProjectOptionsResetResult for a reset, and 0 for
// Cancel, a missing project or a form that could not be made.
int32_t ShowOptionsNew(TFormServices* owner, TSlmProject* store, const std::vector<std::u16string>* sounds,
                       const std::function<void(float amount)>& sharpening, int32_t mode,
                       const std::u16string& musicFileToSelect) {
  if (store == nullptr) return 0;
  TFormServices* made = CreateHostForm(kHostSizeableNoIcons);
  TRef<TFormServices> host = TRef<TFormServices>::Adopt(made);
  if (!host) return 0;
  TSlmProjectOptionsFrame* dialog = nullptr;
  int32_t result = 0;
  {
    // The dialog reads the page and the file to select while it loads.
    dialog = OpenProjectOptionsDialog(store, mode, host.Get(), nullptr);
    if (dialog == nullptr) return 0;
    // The dialog's flags are read after the modal run, so a reference is held until they have
    // been.
    TRef<TSlmProjectOptionsFrame> keep = TRef<TSlmProjectOptionsFrame>::Share(dialog);
    // Build has already loaded once with no file to select, so a second load is needed to focus
    // the row.
    if (!musicFileToSelect.empty()) {
      dialog->MusicFileToSelect = musicFileToSelect;
      dialog->Load();
    }
    // Set after loading, so that filling the sharpening field does not call the opener.
    dialog->SharpeningCallback = sharpening;
    // Comes after the last Load, which fills the audio list from the project.
    if (sounds != nullptr) dialog->AddMusicFiles(*sounds);
    if (ProjectOptionsOpenedHook) ProjectOptionsOpenedHook(dialog);

    TRect area;
    SafeGetBounds(owner, area);
    // The remembered placement is applied relative to the owner's rectangle, with the default size
    // passed along. The same rectangle is used again when the placement is saved.
    ApplyFormPlacement(host.Get(), GetSlmProgram()->GetString(kPlacementPath), area,
                       dialog->Scale(kProjectOptionsDefaultWidth), dialog->Scale(kProjectOptionsDefaultHeight));
    const bool ok = RunProjectOptionsHook ? RunProjectOptionsHook(host.Get(), owner, dialog) : host->ShowModal(owner);
    // Covers a modal run that ended without asking. If the question was already put, the call does
    // nothing.
    dialog->CloseQuery();
    // The placement is remembered after Cancel as well.
    GetSlmProgram()->SetString(kPlacementPath, FormPlacementToString(host.Get(), area));
    // Both signs of OK are required. In the other cases the project goes back to the undo store's
    // current state, which drops what was written while the dialog was open.
    if (!ok || !dialog->OkFlag())
      if (TAbstractSlmUndo* undo = store->GetUndo()) undo->Restore(undo->GetCurrentState());
    // Reset is tested first, because it closes the form with false and would otherwise look like
    // Cancel.
    result = dialog->ResetFlag() ? kProjectOptionsResetResult : (ok && dialog->OkFlag() ? 1 : 0);
    // Cuts the link from the host to the dialog before the reference in this block is given up.
    host->OnCloseQuery = nullptr;
  }
  // The form is hidden and released first, and then the controls whose freeing was put off are
  // freed.
  host->SetVisible(false);
  host = nullptr;
  FreeDeferredControls();
  // Replaces the amount tried out in the dialog with the stored one: the new value after OK, the
  // restored one after Cancel.
  if (sharpening) sharpening(static_cast<float>(store->GetFloat(u"::opt_scr_unsharpamount:0")));
  return result;
}

}  // namespace slm
