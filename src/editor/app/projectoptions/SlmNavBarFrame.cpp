/*
 * Edits the navigation bar options of a show in a modal form with a live preview. Build lays out
 * the rows and binds them to option paths, and Load fills them from the store. RebuildPreview then
 * makes a bar from the chosen style's NavBar.ini, feeds it the ticked buttons and brings the check
 * list into the bar's order. Changes to the watched cells come back through HandleEvent to
 * RebuildPreview, with mBusy holding off the changes the code makes itself. Store writes rows and
 * button lists back when OK is clicked.
 */
#include "editor/app/projectoptions/SlmNavBarFrame.h"

#include <algorithm>
#include <cmath>

#include "document/options/OptionsListCells.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/app/projectoptions/ProjectOptionsCells.h"
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"
#include "engine/overlay/CustomNavBar.h"
#include "engine/overlay/ScreenDpi.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/geometry/kvAffineUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

std::function<void(const TRect& rect, TOptionsStore* store, bool windowed, TPoint& size)> ShowSizeOnMonitorHook;
std::function<void(TFormServices* host, TFormServices* owner, TSlmNavBarFrame* dialog)> RunNavBarOptionsHook;

namespace {

constexpr char16_t kNavSection[] = u"NavigationBar";
// Sizes and margins are in design pixels and pass through Scale wherever they are used.
constexpr int32_t kNavWidth = 585;
constexpr int32_t kNavClassicHeight = 497;
constexpr int32_t kNavVideoHeight = 397;
constexpr int32_t kNavMargin = 20;
constexpr int32_t kNavListLeft = 400;
// Keys of the column sets given to the options list. kNavScale is set a second time in
// ApplyLayout, because its label column depends on the style.
enum : int32_t { kNavRow = 1, kNavChecks = 2, kNavScale = 3 };

// Id must be lower case: lookups lower-case the text they are given and compare it with Id as it
// stands. Key and Default fetch the caption in the current language.
struct TNavButton {
  const char16_t* Id;
  const char16_t* Key;
  const char16_t* Default;
};
constexpr TNavButton kButtons[] = {{u"home", u"Action_home", u"Home"},       {u"backward", u"Action_backward", u"Back"},
                                   {u"forward", u"Action_forward", u"Forward"}, {u"pause", u"Action_pause", u"Pause"},
                                   {u"print", u"Action_print", u"Print"},     {u"exit", u"Action_exit", u"Exit"},
                                   {u"help", u"Action_help", u"Help"}};

std::u16string NavText(const char16_t* key, const char16_t* def) { return GetLangText(kNavSection, key, def); }
std::u16string ButtonCaption(const TNavButton& b) { return GetLangText(kNavSection, b.Key, b.Default); }
// IsVideoStyle compares the drop-down's text with this caption, so Build has to use the same text
// for its third item.
std::u16string ThemeVideo() { return NavText(u"Theme_Video", u"Video style"); }

// The result counts only when true is returned. Text that does not convert leaves value alone, but
// an infinite or NaN result has already been written to it.
bool ParseNumber(const std::u16string& text, double& value) {
  try {
    value = StrToFloatW(TrimSpacesW(text));
    return std::isfinite(value);
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace

// --- the tables -------------------------------------------------------------------------------------

bool IsNavButtonId(const std::u16string& id) {
  const std::u16string lower = LowerCaseW(id);
  return std::any_of(std::begin(kButtons), std::end(kButtons), [&](const TNavButton& b) { return lower == b.Id; });
}

// An unknown identifier asserts, so callers pass stored or style-supplied names through
// IsNavButtonId first.
std::u16string NavButtonIdToName(const std::u16string& id) {
  const std::u16string lower = LowerCaseW(id);
  for (const TNavButton& b : kButtons)
    if (lower == b.Id) return ButtonCaption(b);
  SLM_ASSERT(false, std::string("Can not find BtnName using BtnID \"") + WideToUTF8(id) + "\"");
  return {};
}

// The check list holds captions only, and this is the way back to identifiers. The first match in
// table order wins, so the captions of a language have to differ from one another.
std::u16string NavButtonNameToId(const std::u16string& name) {
  const std::u16string lower = LowerCaseW(name);
  for (const TNavButton& b : kButtons)
    if (LowerCaseW(ButtonCaption(b)) == lower) return b.Id;
  SLM_ASSERT(false, std::string("Can not find BtnID using BtnName \"") + WideToUTF8(name) + "\"");
  return {};
}

// The caption is compared exactly as the drop-down shows it. Anything other than the Air and Sky
// captions, an empty text included, gives the video folder.
std::u16string NavStyleFolderOfTheme(const std::u16string& caption) {
  if (caption == NavText(u"Theme_Air", u"Air style")) return u"Air style.zt";
  if (caption == NavText(u"Theme_Sky", u"Sky style")) return u"Sky style.zt";
  return u"Video style.zt";
}

// The scale is a percentage of the show's height. With a show 1080 high, a scale of 9 and a
// picture 60 high, 97.2 rounds to 97 and the factor is 97 / 60, about 1.62. The rounding comes
// before the division, so the target height is a whole number of pixels.
double NavBarZoomFactor(int32_t pictureHeight, int32_t showHeight, double scale) {
  if (pictureHeight == 0) return 1;
  return std::nearbyint(showHeight * scale / 100.0) / pictureHeight;
}

// A missing file gives null quietly, while a file that exists but cannot be read is logged as
// well. Exceptions stop here, so one bad picture does not end the loading of a style.
TSysBitmap* LoadNavBarPicture(const std::u16string& fileName) {
  if (!FileExistsW(fileName)) return nullptr;
  try {
    TRef<TImage> image = TRef<TImage>::Adopt(LoadImageFile(fileName));
    return NavBarBitmapOfImage(image.Get());
  } catch (const std::exception& e) {
    GetLog()->Write(u"Navigation bar picture \"" + fileName + u"\" unreadable: " + UTF8ToWide(e.what()));
    return nullptr;
  }
}

// --- building ---------------------------------------------------------------------------------------

void TSlmNavBarFrame::Build(TOptionsStore* store) {
  SLM_ASSERT(store != nullptr, "Assertion failure (SlmNavBarFrame)");
  // The store is kept as a bare pointer and has to outlive the dialog. Load, the preview and Store
  // work on it later.
  mStore = store;
  mList = CreateFormComponent<TFrameOptionsList>(ClientPanel(), false, true);
  auto columns = [this](int32_t format, std::initializer_list<int32_t> xs) { SetLineColumns(mList, format, xs); };
  columns(kNavRow, {20, 150, 240});
  columns(kNavChecks, {20, 180});
  columns(kNavScale, {20, 20, 150});
  auto label = [](TOptionsLine* line, const std::u16string& text) { return line->AddProp(AllocLinkCaptionProp, text, {}); };
  // Name carries the option path by which the row is loaded and saved; cells without a name are no
  // options.
  auto edit = [](TOptionsLine* line, const char16_t* setup, const char* path) {
    TOptionsProp* prop = line->AddProp(AllocFloatEditProp, setup, {});
    prop->Name = path;
    return prop;
  };

  TOptionsLine* style = mList->AddLine(kNavRow);
  label(style, NavText(u"LabelStyle", u"Style:"));
  mStyle = WatchCell(style->AddProp(AllocComboProp,
                                NavText(u"Theme_Air", u"Air style") + u"|" + NavText(u"Theme_Sky", u"Sky style") + u"|" + ThemeVideo(), {}),
                 this);
  // The drop-down shows translated captions, while these fixed words stand for them by position.
  // Both lists must therefore keep the same order: Air, Sky, Video.
  mStyle->SetValueList(u"Air style,Sky style,Video style");
  mStyle->Name = "::opt_nav_schema:Video style";

  TOptionsLine* hide = mList->AddLine(kNavRow);
  mHide = WatchCell(hide->AddProp(AllocCheckBoxProp, NavText(u"CheckBoxAutoHide2", u"Hide after"), {}), this);
  mHide->Name = "::opt_hidenavbar:1";
  // The cells collected here are the ones HidingRule switches with the check box. The box itself
  // stays out, or it could not be ticked again.
  mHidingCells.push_back(edit(hide, u"min: 1; max: 9999; dec: 0", "::opt_nav_hideinterval:3"));
  mHidingCells.push_back(label(hide, GetLangText(u"Common", u"Seconds1", u"seconds")));
  TOptionsLine* fadeIn = mList->AddLine(kNavRow);
  mHidingCells.push_back(label(fadeIn, NavText(u"LabelFadeIn", u"Fade in:")));
  mHidingCells.push_back(edit(fadeIn, u"min: 1; max: 9999; dec: 0", "::opt_nav_fadein:200"));
  mHidingCells.push_back(label(fadeIn, GetLangText(u"SynchWindow", u"Label3", u"ms")));
  TOptionsLine* fadeOut = mList->AddLine(kNavRow);
  mHidingCells.push_back(label(fadeOut, NavText(u"LabelFadeOut", u"Fade out:")));
  mHidingCells.push_back(edit(fadeOut, u"min: 0; max: 9999; dec: 0", "::opt_nav_hidefadeout:300"));
  mHidingCells.push_back(label(fadeOut, GetLangText(u"SynchWindow", u"Label3", u"ms")));

  mScaleLine = mList->AddLine(kNavScale);
  const std::u16string scaleText = GetLangText(u"ProjectOptions", u"Adv_LabelScale", u"Scale:");
  // Check box and caption carry the same text on one line. ApplyLayout shows the box in the video
  // style and the caption in the others.
  mUseVideoScale = WatchCell(mScaleLine->AddProp(AllocCheckBoxProp, scaleText, {}), this);
  mUseVideoScale->Name = "::opt_nav_usevideoscale:0";
  mScaleCaption = label(mScaleLine, scaleText);
  mScale = WatchCell(edit(mScaleLine, u"min: 1; max: 15; dec: 1", "::opt_nav_viewscale:9"), this);

  TOptionsLine* offset = mList->AddLine(kNavRow);
  label(offset, NavText(u"LabelOffset", u"Offset:"));
  edit(offset, u"min: -100; max: 200; dec: 1", "::opt_nav_offset:1.5");
  TOptionsLine* place = mList->AddLine(kNavRow);
  label(place, GetLangText(u"ProjectOptions", u"Adv_Label3", u"Place:"));
  std::u16string places;
  // Skipping the four characters of "pos_" turns the key into the default caption, so
  // "pos_Left-Top" falls back to "Left-Top". The order must match the value list set below.
  for (const char16_t* key : {u"pos_Left", u"pos_Top", u"pos_Right", u"pos_Bottom", u"pos_Center", u"pos_Left-Top",
                              u"pos_Left-Bottom", u"pos_Right-Top", u"pos_Right-Bottom"})
    places += (places.empty() ? u"" : u"|") + GetLangText(u"Reserved", key, key + 4);
  TOptionsProp* where = place->AddProp(AllocComboProp, places, {});
  where->SetValueList(u"Left,Top,Right,Bottom,Center,Left-Top,Left-Bottom,Right-Top,Right-Bottom");
  where->Name = "::opt_cp:Bottom";
  TOptionsLine* hue = mList->AddLine(kNavRow);
  label(hue, NavText(u"LabelHue", u"Hue:"));
  mHue = WatchCell(edit(hue, u"min: -100; max: 100; dec: 0", "::opt_nav_hue:0"), this);
  TOptionsLine* position = mList->AddLine(kNavChecks);
  position->AddProp(AllocCheckBoxProp, NavText(u"PosAtScreen", u"At the screen's edge"), {})->Name = "::opt_nav_wndbottom:1";
  mShowBackground = WatchCell(position->AddProp(AllocCheckBoxProp, NavText(u"CheckBoxShowBg", u"Background"), {}), this);
  mShowBackground->Name = "::opt_nav_showbg:1";
  // These rows are hidden in the video style. The lowest row has to come last, because
  // PlaceChildren takes back() as the bottom of the rows.
  mClassicLines = {offset, place, hue, position};
  // Labels are no options.
  mList->ForEachProp(false, [](TOptionsProp* prop, bool&) {
    if (dynamic_cast<TFrameCaption*>(prop->Control()) != nullptr) prop->Name.clear();
  });

  mCheckList = New<TGroupCheckListkBox>(ClientPanel()->CreateChildFrame(), false);
  // Refilling the list also changes it, so a rebuild follows only when mBusy is clear, that is,
  // for the user's own changes.
  mCheckList->OnChange = [this](TGroupCheckListkBox*) {
    if (!mBusy) RebuildPreview(false);
  };
  mPreview = CreateFramePanel(ClientPanel()->CreateChildFrame(), nullptr);
  mPreview->Name = "nav_bar_preview";
  mPreview->SetColor(0xFFE8E8E8);
  // The preview picture is placed at its full computed size and may be larger than the panel,
  // which cuts it off at its edges.
  mPreview->SetClipChildren(true);
  mImage = CreateFrameImage(mPreview->CreateChildFrame());
  // OK has to be added before Cancel, since HandleEvent recognises it as button 0 of the panel.
  AddOkButton(GetLangText(u"Common", u"BtnOK", u"OK"))->Events()->AddHandler(kCtlClick, this);
  AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
  ClientPanel()->Events()->AddHandler(kCtlAfterResize, this);
}

void TSlmNavBarFrame::Load() {
  // While the cells load, their change events must not rebuild the preview one by one. The rebuild
  // and the hiding rule that those events would have run follow once at the end. The rows load
  // before the check list, because FillCheckList asks for the style.
  mBusy = true;
  LoadOptionsList(mStore, mList);
  FillCheckList(ReadMainStringList(mStore, u"opt_newnavbutton", u"opt_newnavbuttons_count"),
                ReadMainStringList(mStore, u"opt_cpbutton_def", u"opt_cpbuttons_def_count"));
  mBusy = false;
  RebuildPreview(false);
  HidingRule();
}

// The style is read from the text the drop-down shows, not from an index or from the store, so a
// choice not yet saved counts at once.
bool TSlmNavBarFrame::IsVideoStyle() const {
  auto* combo = static_cast<TComboProp*>(mStyle);
  return combo->Button()->Caption()->Text == ThemeVideo();
}

int32_t TSlmNavBarFrame::DesignHeight() const { return IsVideoStyle() ? kNavVideoHeight : kNavClassicHeight; }

// Gives null when no cell has exactly this name. The name is the whole option path, such as
// "::opt_nav_hue:0".
TOptionsProp* TSlmNavBarFrame::Cell(const char* name) const {
  TOptionsProp* found = nullptr;
  mList->ForEachProp(false, [&](TOptionsProp* prop, bool& stop) {
    if (prop->Name == name) {
      found = prop;
      stop = true;
    }
  });
  return found;
}

// --- the check list ---------------------------------------------------------------------------------

std::vector<std::u16string> TSlmNavBarFrame::ItemCaptions() const {
  std::vector<std::u16string> captions;
  for (int32_t i = 0; i < mCheckList->Count(); ++i)
    if (TCheckListItem* item = mCheckList->GetItem(i))
      captions.push_back(item->Caption()->Text);
  return captions;
}

// Skips missing items by the same test as ItemCaptions, so index i means the same row in both
// results.
std::vector<bool> TSlmNavBarFrame::ItemTicks() const {
  std::vector<bool> ticks;
  for (int32_t i = 0; i < mCheckList->Count(); ++i)
    if (TCheckListItem* item = mCheckList->GetItem(i)) ticks.push_back(item->IsChecked());
  return ticks;
}

void TSlmNavBarFrame::SetItemTick(int32_t index, bool ticked) {
  if (TCheckListItem* item = mCheckList->GetItem(index)) item->SetChecked(ticked);
}

// Ticked rows come first, then the others. In the video style a final Exit row follows, ticked by
// an option of its own. With shown {home, pause} and other {help}, that style lists Home and Pause
// ticked, Help clear, then Exit. Identifiers not in the button table are dropped.
void TSlmNavBarFrame::FillCheckList(const std::vector<std::u16string>& shown, const std::vector<std::u16string>& other) {
  // Load calls this with mBusy already set, so the former value is put back instead of false.
  const bool busy = mBusy;
  mBusy = true;
  mCheckList->Clear();
  for (const std::u16string& id : shown)
    if (IsNavButtonId(id)) mCheckList->AddCheckItem(NavButtonIdToName(id), true);
  for (const std::u16string& id : other)
    if (IsNavButtonId(id)) mCheckList->AddCheckItem(NavButtonIdToName(id), false);
  if (IsVideoStyle()) mCheckList->AddCheckItem(NavButtonIdToName(u"exit"), mStore->GetBool(u"::opt_nav_videoexit:1"));
  mBusy = busy;
}

// The first rows, as many as ticked says, get a tick. Home, Pause and Help with a count of 2 tick
// Home and Pause. In the video style the last row is Exit and takes its tick from its option
// instead.
void TSlmNavBarFrame::ReplaceItems(const std::vector<std::u16string>& captions, int32_t ticked) {
  const bool busy = mBusy;
  mBusy = true;
  mCheckList->Clear();
  const int32_t count = static_cast<int32_t>(captions.size());
  for (int32_t i = 0; i < count; ++i) {
    bool tick = i < ticked;
    if (IsVideoStyle() && i == count - 1) tick = mStore->GetBool(u"::opt_nav_videoexit:1");
    mCheckList->AddCheckItem(captions[static_cast<size_t>(i)], tick);
  }
  mBusy = busy;
}

// --- the preview ------------------------------------------------------------------------------------

void TSlmNavBarFrame::RebuildPreview(bool resetScale) {
  const bool busy = mBusy;
  mBusy = true;
  // Restores mBusy on each way out, the early returns included. Without it the flag would stay set
  // after a style fails to load, and later edits would be ignored.
  struct TDone {
    bool& Busy;
    bool Was;
    ~TDone() { Busy = Was; }
  } done{mBusy, busy};
  const bool video = IsVideoStyle();
  // Two ways of sizing exist. A video bar without its own scale is sized by the screen's DPI and
  // shown unzoomed; otherwise the finished picture is zoomed to a percentage of the show's height.
  mDpiScale = video && !CellChecked(mUseVideoScale);
  ApplyLayout();

  std::vector<std::u16string> ids;
  const std::vector<std::u16string> captions = ItemCaptions();
  const std::vector<bool> ticks = ItemTicks();
  // The last row in the video style is Exit, which is an option and not a button to select from
  // the bar. Five rows give four candidates there.
  const size_t considered = video && !captions.empty() ? captions.size() - 1 : captions.size();
  for (size_t i = 0; i < considered; ++i)
    if (ticks[i]) ids.push_back(NavButtonNameToId(captions[i]));

  mBar = TRef<TCustomNavBar>::Adopt(CreateNavBar(video ? u"video" : u""));
  if (!mBar) return;
  // The bar repaints the preview by itself when it has redrawn. The callback holds a bare this,
  // and Dispose drops the frame's reference to the bar.
  mBar->OnRedrawn = [this](TCustomNavBar*, const TRect&) { PaintPreview(); };
  mBar->OnLoadBitmap = [](TCustomNavBar*, const std::u16string& fileName) { return LoadNavBarPicture(fileName); };
  mBar->ShowBackground = CellChecked(mShowBackground);
  int32_t hue = 0;
  // Text that is no whole number, as while typing, counts as hue 0.
  mBar->Hue = StrictInt(mHue->GetValueText(), hue) ? hue : 0;

  const auto* combo = static_cast<TComboProp*>(mStyle);
  const std::u16string folder =
      GetSlmProgram()->NavBarFolder + u"/" + NavStyleFolderOfTheme(combo->Button()->Caption()->Text) + u"/";
  auto document = MakeRef<TIniFile>();
  if (!document->LoadFromFile(folder + u"NavBar.ini")) {
    // A style that is not installed shows no bar.
    mBar = nullptr;
    PaintPreview();
    return;
  }
  // A style that cannot be loaded or built is logged and leaves an empty preview, and the dialog
  // stays open for another choice.
  try {
    mBar->Load(document.Get(), folder);
    // Asked for when the user picks another style. It has to happen before the field is read
    // below, so that the preview uses the new scale; mBusy keeps this write from starting another
    // rebuild.
    if (resetScale) mScale->SetValueText(FloatToStrW(1, mBar->SuggestedScale));
    double scale = 0;
    mPreviewScale = ParseNumber(mScale->GetValueText(), scale) ? scale : mBar->SuggestedScale;
    if (mDpiScale) mBar->SetScale(static_cast<float>(ScreenDpi().YTo96));
    // Turns identifiers into indices of the bar's buttons, in check list order. With buttons home,
    // backward, forward, pause, the identifiers {pause, home} become {3, 0}. Identifiers the style
    // does not offer drop out.
    std::vector<int32_t> selected;
    for (const std::u16string& id : ids)
      for (size_t k = 0; k < mBar->ButtonNames.size(); ++k)
        if (LowerCaseW(mBar->ButtonNames[k]) == LowerCaseW(id)) {
          selected.push_back(static_cast<int32_t>(k));
          break;
        }
    mBar->Build(selected);
    mBar->UpdateState(0);
  } catch (const std::exception& e) {
    GetLog()->Write(u"Navigation bar style \"" + folder + u"\" unusable: " + UTF8ToWide(e.what()));
    mBar = nullptr;
    PaintPreview();
    return;
  }

  // Works out the rows that match the bar: its selected buttons in order, then the rest, then Exit
  // in the video style. If home, backward, forward have 0 and 2 selected, the rows are Home,
  // Forward, Back with two ticks.
  std::vector<std::u16string> expected;
  int32_t shownCount = 0;
  for (int32_t index : mBar->Selected)
    if (index >= 0 && index < static_cast<int32_t>(mBar->ButtonNames.size()) && IsNavButtonId(mBar->ButtonNames[index])) {
      expected.push_back(NavButtonIdToName(mBar->ButtonNames[index]));
      ++shownCount;
    }
  for (size_t k = 0; k < mBar->ButtonNames.size(); ++k)
    if (std::find(mBar->Selected.begin(), mBar->Selected.end(), static_cast<int32_t>(k)) == mBar->Selected.end() &&
        IsNavButtonId(mBar->ButtonNames[k]))
      expected.push_back(NavButtonIdToName(mBar->ButtonNames[k]));
  if (video) expected.push_back(NavButtonIdToName(u"exit"));
  // When the captions already agree, the list is left as it is, which spares a refill after each
  // change.
  if (expected != captions) ReplaceItems(expected, shownCount);
  PaintPreview();
}

void TSlmNavBarFrame::PaintPreview() {
  TSysBitmap* bitmap = mBar ? mBar->Bitmap() : nullptr;
  // With no bar or an empty picture the old image is removed and hidden, so a former style does
  // not stay on view.
  if (bitmap == nullptr || bitmap->Width() <= 0 || bitmap->Height() <= 0) {
    mImage->SetImage(nullptr, false, 0, 0);
    mImage->SetVisible(false);
    return;
  }
  // The image is made from a copy, so the resizing below does not touch the bar's own bitmap.
  TImage* image = ImageFromBitmap(bitmap->CreateCopy(), true, u"navbarpreview");
  if (image == nullptr) return;
  double zoom = 1;
  if (!mDpiScale) {
    TRect rect;
    SafeGetBounds(Services(), rect);
    // The slide size is the starting value, and the hook may replace it with the size the show
    // takes on the monitor under the dialog. The height alone goes into the zoom.
    TPoint show{mStore->GetInt(u"::opt_scr_width:1920"), mStore->GetInt(u"::opt_scr_height:1080")};
    if (ShowSizeOnMonitorHook) ShowSizeOnMonitorHook(rect, mStore, false, show);
    zoom = NavBarZoomFactor(bitmap->Height(), show.Y, mPreviewScale);
  }
  // At least one pixel stays in each direction. A picture 600 x 40 at zoom 0.01 gives 6 x 0.4, and
  // the height becomes 1 instead of 0.
  const int32_t width = std::max(1, static_cast<int32_t>(std::lround(bitmap->Width() * zoom)));
  const int32_t height = std::max(1, static_cast<int32_t>(std::lround(bitmap->Height() * zoom)));
  if (width != image->Width() || height != image->Height()) image = ResizeImage(image, width, height, true);
  mImage->SetImage(image, true, kImageSizeToImage, 255);
  mImage->SetBounds(TRect{Scale(kNavMargin), Scale(kNavMargin), Scale(kNavMargin) + width, Scale(kNavMargin) + height});
  mImage->SetVisible(true);
}

// --- layout and rules -------------------------------------------------------------------------------

void TSlmNavBarFrame::ApplyLayout() {
  const bool video = IsVideoStyle();
  for (TOptionsLine* line : mClassicLines) line->SetVisible(!video);
  mScaleCaption->SetVisible(!video);
  mUseVideoScale->SetVisible(video);
  // The shown one of check box and caption takes the label column, the other none.
  SetLineColumns(mList, kNavScale, {20, video ? 150 : 20, 150});
  // The classic styles have the scale field on at all times; the video style needs its check box
  // ticked.
  EnableCell(mScale, !video || CellChecked(mUseVideoScale));
  mList->UpdateLayout(0);
  // The form's height depends on the style. The children are placed explicitly afterwards, so they
  // are right even if the size did not change.
  if (TFormServices* services = Services()) services->Resize(Scale(kNavWidth), Scale(DesignHeight()));
  PlaceChildren();
}

void TSlmNavBarFrame::PlaceChildren() {
  TFramePanel* client = ClientPanel();
  const int32_t w = client->Width();
  const int32_t h = client->Height();
  // The lowest visible row decides where the preview starts: the scale row in the video style, the
  // last classic row otherwise.
  TOptionsLine* last = IsVideoStyle() ? mScaleLine : mClassicLines.back();
  mList->SetBounds(TRect{0, 0, Scale(kNavListLeft), h});
  // The rows must be laid out in the new bounds before the position of the last one is asked for.
  mList->UpdateLayout(0);
  TPoint at;
  last->GetPosition(at);
  const int32_t rowsBottom = std::max(Scale(kNavMargin) * 2, at.Y + last->Height() - mList->ScrollOffset());
  mCheckList->SetBounds(TRect{Scale(kNavListLeft), Scale(kNavMargin), std::max(Scale(kNavListLeft) + 1, w - Scale(kNavMargin)), rowsBottom});
  // The lower limits keep the rectangle at least one pixel wide and high when the client area is
  // very small.
  mPreview->SetBounds(TRect{Scale(kNavMargin), rowsBottom + Scale(kNavMargin), std::max(Scale(kNavMargin) + 1, w - Scale(kNavMargin)),
                            std::max(rowsBottom + Scale(kNavMargin) + 1, h - Scale(kNavMargin))});
}

void TSlmNavBarFrame::HidingRule() {
  const bool on = CellChecked(mHide);
  for (TOptionsProp* cell : mHidingCells) EnableCell(cell, on);
}

void TSlmNavBarFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender != nullptr && code == kCtlClick && sender == ButtonsPanel()->GetButton(0)) {
    OkClick();
    return;
  }
  if (code == kCtlAfterResize && sender == ClientPanel()) {
    PlaceChildren();
  } else if (code == kCtlChange && !mBusy && sender != nullptr) {
    // The rows of the check list differ between styles, so it is filled again from the stored
    // lists. The rebuild then takes over the scale the new style suggests.
    if (sender == PropControl(mStyle)) {
      FillCheckList(ReadMainStringList(mStore, u"opt_newnavbutton", u"opt_newnavbuttons_count"),
                    ReadMainStringList(mStore, u"opt_cpbutton_def", u"opt_cpbuttons_def_count"));
      RebuildPreview(true);
    } else if (sender == PropControl(mHide)) {
      HidingRule();
    } else if (sender == PropControl(mShowBackground) || sender == PropControl(mHue) || sender == PropControl(mScale) ||
               sender == PropControl(mUseVideoScale)) {
      RebuildPreview(false);
    }
  }
  // The base class also hears the events handled above, except the click on OK, after which the
  // form is closing.
  TFrameDialogForm::HandleEvent(sender, code, param);
}

void TSlmNavBarFrame::Store() {
  SaveOptionsList(mStore, mList);
  const std::vector<std::u16string> captions = ItemCaptions();
  const std::vector<bool> ticks = ItemTicks();
  const bool video = IsVideoStyle();
  std::vector<std::u16string> shown, other;
  for (size_t i = 0; i < captions.size(); ++i) {
    // Exit in the video style goes into its own option, and into the second list as well when it
    // is clear. For example, Home ticked, Help clear and Exit ticked store {home}, {help} and
    // true.
    const bool isVideoExit = video && i + 1 == captions.size();
    if (isVideoExit) {
      mStore->SetBool(u"::opt_nav_videoexit:1", ticks[i]);
      if (!ticks[i]) other.push_back(u"exit");
      continue;
    }
    (ticks[i] ? shown : other).push_back(NavButtonNameToId(captions[i]));
  }
  WriteMainStringList(mStore, u"opt_newnavbutton", u"opt_newnavbuttons_count", shown);
  WriteMainStringList(mStore, u"opt_cpbutton_def", u"opt_cpbuttons_def_count", other);
}

void TSlmNavBarFrame::OkClick() {
  Store();
  if (TFormServices* services = Services()) services->CloseForm(true);
}

void TSlmNavBarFrame::Dispose() {
  // The bar goes before the base class takes the frame down. The test keeps this from running on a
  // frame that is already released.
  if (!Released()) mBar = nullptr;
  TFrameDialogForm::Dispose();
}

void ShowNavBarOptionsDialog(TOptionsStore* store, TFormServices* owner) {
  if (store == nullptr) return;
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made, [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TSlmNavBarFrame>(root, true, true); },
      kHostDialog);
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* dialog = static_cast<TSlmNavBarFrame*>(object);
  if (dialog == nullptr || !services) return;
  // Holds the dialog until this function returns, past the end of the modal run.
  TRef<TSlmNavBarFrame> keep = TRef<TSlmNavBarFrame>::Share(dialog);
  services->SetCaption(NavText(u"Caption", u"Navigation bar"));
  services->Resize(dialog->Scale(kNavWidth), dialog->Scale(kNavClassicHeight));
  // Build creates the cells that Load fills, so the order is fixed. The style is known only after
  // Load, which is why the form starts at the classic height and is resized below.
  dialog->Build(store);
  dialog->Layout();
  dialog->Load();
  services->Resize(dialog->Scale(kNavWidth), dialog->Scale(dialog->DesignHeight()));
  dialog->Layout();
  services->CenterOnScreen();
  if (RunNavBarOptionsHook) RunNavBarOptionsHook(services.Get(), owner, dialog);
  else services->ShowModal(owner);
  services->SetVisible(false);
}

}  // namespace slm
