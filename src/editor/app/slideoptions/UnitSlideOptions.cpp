/*
 * Runs the slide options dialog, which edits one slide or all selected slides through lists of
 * option cells. Build makes the buttons and both pages, then ShowSlide picks the store behind the
 * cells, either the slide itself or a TMultiSlide merging the selection, and loads the lists from
 * it. Edits stay in the cells until ApplyPage writes them back, which happens on OK and when
 * stepping to a neighbouring slide. The flags for changed effects and options come from comparing
 * cells with the store, so they have to be determined before the lists are saved. Closing ties the
 * result to the project's undo, and Finish or Dispose then lets go of the effects chooser.
 */
#include "editor/app/slideoptions/UnitSlideOptions.h"

#include <algorithm>

#include "document/options/OptionsListCells.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"
#include "editor/styles/effects/SlmColorOptions.h"
#include "editor/styles/transitions/slmProjEffectHelper.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "document/preview/SlmProjectUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

namespace {

// Set by Build and cleared by Finish or Dispose, each of which first checks that it still names
// the same dialog, so a late disposal cannot clear a newer one.
TSlmSlideOptionsFrame* gOpenDialog = nullptr;

// The paths used as cell names are the link between a cell and the store: the cell's value is read
// from and written to the option its name spells.
constexpr char16_t kDurationPath[] = u":virt:duration:0";
constexpr char16_t kEndActionPath[] = u"::Pers_EndAction:0";
constexpr char16_t kSoundPath[] = u":virt:audiofn";
constexpr char16_t kManualShowPath[] = u"::opt_manualshow:0";
constexpr char16_t kVoiceFolderPath[] = u"::opt_prog_voicefolder:";
constexpr char16_t kLastSoundPath[] = u":Main:LastSound:";
constexpr int32_t kDefaultWidth = 730;
constexpr int32_t kDefaultHeight = 620;

std::u16string SlideText(const char16_t* key, const char16_t* def) { return GetLangText(u"CustomizeSlide", key, def); }

// The column starts of the numbered layouts after the first cell's (at 0), in design pixels.
struct TLayout {
  // The number that both GetLineFormat and AddLine take, so a line added with 5 uses the columns
  // listed here for 5.
  int32_t Format;
  std::vector<int32_t> Columns;
};
// Format 5, for example, ends up with starts 0, 270 and 340, which hold the caption, the time edit
// and the unit of the duration line. FollowWidth checks the column counts of 8, 9 and 10, so a
// column added or removed here must be matched there.
const TLayout kLayouts[] = {
    {4, {340}}, {10, {340}}, {5, {270, 340}}, {6, {190, 340}}, {8, {140, 180, 290, 320, 360}}, {9, {190, 340, 380}},
};

// The sound duration a chooser's file plays for (the document's music seam first).
int32_t ChosenSoundDuration(const std::u16string& fileName) {
  return MusicDurationHook ? MusicDurationHook(fileName) : GetMusicDurationMs(fileName);
}

// True for check box cells, whose value text "2" stands for the undecided state. A cell without an
// option object fails the cast and gives false.
bool IsThirdStateCell(TOptionsCell* cell) {
  auto* prop = dynamic_cast<TOptionsProp*>(cell->CellObject());
  return prop != nullptr && dynamic_cast<TFrameCheckBox*>(prop->Control()) != nullptr;
}

// A button's value text is its caption, as UpdateSoundRow uses it, so that text must not be taken
// for an edited value.
bool IsButtonCell(TOptionsCell* cell) {
  auto* prop = dynamic_cast<TOptionsProp*>(cell->CellObject());
  return prop != nullptr && dynamic_cast<TFrameButton*>(prop->Control()) != nullptr;
}

}  // namespace

// Whole seconds are cut, not rounded, and negative times count as 0: 59999 ms gives "00:59".
// Minutes do not roll over into hours, so 3725000 ms gives "62:05".
std::u16string SlideSoundDurationText(int32_t ms) {
  const int32_t seconds = ms > 0 ? ms / 1000 : 0;
  std::u16string m = IntToStrW(seconds / 60), s = IntToStrW(seconds % 60);
  if (m.size() < 2) m.insert(0, 1, u'0');
  if (s.size() < 2) s.insert(0, 1, u'0');
  return m + u":" + s;
}

// --- TMultiSlide ------------------------------------------------------------------------------------

TMultiSlide::TMultiSlide(const std::vector<TSlide*>& slides) : mSlides(slides), mMarker(WideToByteString(u"?")) {
  // Each slide is held for the life of this store; Dispose gives back exactly these references.
  for (TSlide* slide : mSlides) slide->AddRef();
}

// Clearing the list after the release keeps a repeated call from freeing the slides twice.
void TMultiSlide::Dispose() {
  for (TSlide* slide : mSlides) slide->Free();
  mSlides.clear();
  TIniOptionsStore::Dispose();
}

// Gives the value all slides share, or the marker as soon as one differs from the first: durations
// 3000, 3000 and 5000 give the marker at the third slide. Without slides the value stays empty,
// not the marker.
void TMultiSlide::GetValue(const std::u16string& path, TByteString& value) {
  value.Clear();
  if (mSlides.empty()) return;
  mSlides.front()->GetValue(path, value);
  for (size_t i = 1; i < mSlides.size(); ++i) {
    TByteString other;
    mSlides[i]->GetValue(path, other);
    if (other.Compare(value) != 0 || other.Length() != value.Length()) {
      value = mMarker;
      return;
    }
  }
}

// Writes to every slide without looking at the old values; keeping differing values apart is the
// job of StoreProp, which decides whether to call this.
void TMultiSlide::SetValue(const std::u16string& path, const TByteString& value) {
  for (TSlide* slide : mSlides) slide->SetValue(path, value);
}

// Cells without a name, such as captions, have no option behind them and are left as they are.
void TMultiSlide::LoadProp(TOptionsCell* cell) {
  const std::string name = cell->CellName();
  if (name.empty()) return;
  TByteString value;
  GetValue(UTF8ToWide(name), value);
  if (!IsMarker(value)) {
    cell->SetValueText(value.ToWide());
    return;
  }
  // The slides disagree: the cell shows its empty form.
  cell->SetValueText(IsThirdStateCell(cell) ? u"2" : u"");
}

// An empty or undecided cell writes nothing, which is what lets each slide keep its own value
// where LoadProp found them different.
void TMultiSlide::StoreProp(TOptionsCell* cell) {
  const std::string name = cell->CellName();
  if (name.empty()) return;
  std::u16string text = cell->GetValueText();
  if (text == u"2" && IsThirdStateCell(cell)) text.clear();
  if (text.empty()) return;
  SetValue(UTF8ToWide(name), WideToByteString(text));
}

// Only ever sets the flag to true, so a caller can pass the same variable through a whole list of
// cells and learn whether at least one changed.
void TMultiSlide::IsPropChanged(TOptionsCell* cell, bool& changed) {
  const std::string name = cell->CellName();
  if (name.empty()) return;
  TByteString value;
  GetValue(UTF8ToWide(name), value);
  const std::u16string text = cell->GetValueText();
  if (IsMarker(value)) {
    // Still the mixed form: nothing to write.
    if (text.empty() || (text == u"2" && IsThirdStateCell(cell)) || IsButtonCell(cell)) return;
    // The slides disagreed and the cell now holds a real value: with durations 3 and 5, typing 4
    // counts as a change for both.
    changed = true;
    return;
  }
  if (text != value.ToWide()) changed = true;
}

// --- the dialog -------------------------------------------------------------------------------------

TSlmSlideOptionsFrame* OpenSlideOptionsDialog() { return gOpenDialog; }

// The caller receives the host through services even when null is returned, because the reference
// is filled before the dialog is checked. Build comes last, since it sets the minimum size and
// caption through the host.
TSlmSlideOptionsFrame* CreateSlideOptionsDialog(TSlmProject* project, int32_t index, TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmSlideOptionsFrame>(root, true, true);
      },
      kHostSizeableNoIcons);
  services = TRef<TFormServices>::Adopt(made);
  auto* dialog = dynamic_cast<TSlmSlideOptionsFrame*>(object);
  if (dialog == nullptr || !services) return nullptr;
  dialog->Build(project, index);
  return dialog;
}

// Returns the slides in project order. The pointers carry no reference of their own, so a holder
// that outlives the call must add one, as TMultiSlide does.
std::vector<TSlide*> TSlmSlideOptionsFrame::SelectedSlides() const {
  std::vector<TSlide*> slides;
  TSlides* list = mProject->GetSlides();
  for (int32_t i = 0; i < list->GetCount(); ++i)
    if (list->GetItem(i)->IsSelected()) slides.push_back(list->GetItem(i));
  return slides;
}

void TSlmSlideOptionsFrame::SetLayouts(TFrameOptionsList* list) {
  for (const TLayout& layout : kLayouts) {
    TOptionsLineFormat* format = list->GetLineFormat(layout.Format);
    // Resetting to the single start 0 first means a format's earlier columns are replaced rather
    // than added to.
    format->Columns.assign(1, 0);
    for (int32_t x : layout.Columns) format->AddColumn(Scale(x));
  }
}

// At 96 dpi and a list width of 600, the last column becomes 590 for format 10, 550 for format 8
// and 555 for format 9. In a narrow list the least value holds instead, so a width of 300 leaves
// format 10 at 340.
void TSlmSlideOptionsFrame::FollowWidth(TFrameOptionsList* list) {
  // Layout 10's one cell ends, and the last columns of layouts 8 and 9 stay, at the list's right
  // edge.
  const int32_t width = list->Width();
  if (width <= 0) return;
  bool changed = false;
  const auto follow = [&](int32_t format, int32_t count, int32_t least, int32_t fromRight) {
    TOptionsLineFormat* f = list->GetLineFormat(format);
    // With another number of columns the last one would not be the column meant here, so such a
    // format is left alone.
    if (f->Count() != count) return;
    const int32_t x = std::max(Scale(least), width - Scale(fromRight));
    changed = changed || f->Columns.back() != x;
    f->Columns.back() = x;
  };
  follow(10, 2, 340, 10);
  follow(8, 6, 320, 50);
  follow(9, 4, 340, 45);
  // This runs on each resize event of the main list, so a new layout is asked for only when a
  // column really moved.
  if (changed) list->UpdateLayout(0);
}

// The order matters: mSeveral decides which rows BuildMainPage adds, ShowSlide needs both pages'
// lists and the chooser, and PageChanged needs the tabs laid out to place the manage button.
// mSeveral is not taken again later, so the selection has to stay as it was while the dialog is
// open.
void TSlmSlideOptionsFrame::Build(TSlmProject* project, int32_t index) {
  gOpenDialog = this;
  mProject = project;
  TSlides* slides = project->GetSlides();
  mSeveral = slides->GetSelectedCount() > 1;
  if (Services() != nullptr) Services()->SetMinSize(TPoint{Scale(600), ScaleY(570)});

  mOk = AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
  mCancel = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
  mOk->Events()->AddHandler(kCtlClick, this);
  mCancel->Events()->AddHandler(kCtlClick, this);
  // Placed by hand at the left of the buttons row, outside the row's own layout.
  mManage = AllocFrameButton(ButtonsPanel()->CreateChildFrame(), nullptr);
  mManage->Name = "btn_manage_effects";
  mManage->SetWidthFlags(4);
  mManage->Caption()->SetCaption(GetLangText(u"Effects", u"BtnManage", u"Manager effects?"));
  mManage->SetVisible(false);
  mManage->Events()->AddHandler(kCtlClick, this);
  mArrows = CreateFrameLeftRightButton(ButtonsPanel()->CreateChildFrame());
  mArrows->Name = "btn_prev_next";
  const std::u16string hint = GetLangText(u"Messages", u"HintNextPrevSlide", u"Previous / next slide") + u" (F11/F12)";
  SetFrameControlHint(mArrows->LeftButton(), hint);
  SetFrameControlHint(mArrows->RightButton(), hint);
  // With several slides there is no single position to step from; StepSlide refuses in that case
  // too, which also covers the keys.
  mArrows->SetVisible(!mSeveral);
  mArrows->Events()->AddHandler(kCtlClick, this);

  mTabs = New<TFrameTabListHelper>(ClientPanel()->CreateChildFrame());
  mTabs->SetTabPanelWidth(Scale(120));
  TFrameTabList* list = mTabs->GetTabList();
  // The divider takes index 0, so the tabs are 1 and 2. These numbers double as page numbers in
  // ActivePage, SetActivePage and the remembered program state.
  list->InsertDivider(0)->SetHeight(15);
  list->InsertTab(1, GetLangText(u"ProjectOptions", u"Main_Caption0", u"Main"));
  list->InsertTab(2, SlideText(u"Main_Label_UseOwnEffect", u"Transition"));
  list->GetTab(2)->Name = "tabeffects";
  mTabs->Events()->AddHandler(kTabPageChanged, this);
  BuildMainPage(mTabs->GetPage(1));
  BuildEffectsPage(mTabs->GetPage(2));

  // A remembered value other than 2 opens the main page, so a state that was not yet set needs no
  // special case.
  const int32_t page = EditorProgramState().SlideOptionsPage;
  SetActivePage(page == 2 ? 2 : 1);
  ShowSlide(index);
  Layout();
  // Called directly so that mPage, the manage button and the preview fit the opening page even if
  // selecting the tab raised no page event.
  PageChanged();
}

// Cells get two names here: Name is the option path the value travels through, while the control
// name is what FindControl looks up.
void TSlmSlideOptionsFrame::BuildMainPage(TFramePanel* page) {
  mMainList = CreateFormComponent<TFrameOptionsList>(page, true, true);
  mMainList->MarginLeft = Scale(3);
  mMainList->MarginTop = 0;
  mMainList->MarginRight = Scale(10);
  mMainList->MarginBottom = ScaleY(10);
  mMainList->FitToHost();
  mMainList->BackgroundColor = page->GetColor();
  mMainList->Content->SetColor(mMainList->BackgroundColor);
  SetLayouts(mMainList);

  mMainList->AddSectionHeader(SlideText(u"Main_Caption1", u"Slide"), 0);
  TOptionsLine* line = mMainList->AddLine(5);
  line->AddProp(AllocLinkCaptionProp, SlideText(u"Main_Label_TimerInt", u"Slide duration:"), {});
  mDuration = line->AddProp(AllocTimeEditProp, {}, {});
  mDuration->Name = WideToUTF8(kDurationPath);
  mDuration->SetControlName(u"spin_duration");
  line->AddProp(AllocLinkCaptionProp, GetLangText(u"Common", u"Seconds1", u"sec."), {});

  // The first entry names the project's own end action.
  const std::u16string projectDefault = mProject->GetBool(kManualShowPath)
                                            ? SlideText(u"Main_Label_PauseAtEnd", u"Pause at the end of the slide")
                                            : SlideText(u"Main_Label_NoneAtEnd", u"None");
  // The entries are joined with "|" into one text. In a project with manual showing on, the first
  // reads "Default (Pause at the end of the slide)", with it off "Default (None)".
  const std::u16string entries = SlideText(u"Main_Label_DefaultAtEnd", u"Default") + u" (" + projectDefault + u")|" +
                                 SlideText(u"Main_Label_UseTimer", u"Use the timer") + u"|" +
                                 SlideText(u"Main_Label_PauseAtEnd", u"Pause at the end of the slide") + u"|" +
                                 SlideText(u"Main_Label_LoopSlide", u"Loop the slide");
  mEndAction = mMainList->AddLine(10)->AddProp(AllocComboProp, entries, {});
  mEndAction->Name = WideToUTF8(kEndActionPath);
  mEndAction->SetControlName(u"combo_endaction");

  mMainList->AddSectionHeader(SlideText(u"Main_Caption2", u"Background"), 0);
  // Shown inside the main list but still a list of its own: loading, comparing and saving each
  // need a second call for it.
  mBackground = CreateFormComponent<TBgFrameOptionsList>(mMainList->Content, false, true);
  mBackground->Attach(mMainList, false, true);
  BindBackgroundOptionPaths(mBackground, TBgOptionsOwner::SlideOptions);

  // A sound belongs to one slide, so with several the row is not built and mSound stays null,
  // which the sound methods check before doing anything.
  if (!mSeveral) {
    mMainList->AddSectionHeader(SlideText(u"Audio_Caption1", u"Sound"), 0);
    TOptionsLine* buttons = mMainList->AddLine(8);
    mSoundAdd = buttons->AddProp(AllocButtonProp, GetLangText(u"Playlist", u"Button1", u"Add"), {});
    mSoundAdd->SetControlName(u"btn_audio_add");
    // Small pictures of their own: a recording dot and a cross.
    TOptionsProp* mic = buttons->AddProp(AllocButtonProp, u"\u25CF", {});
    // No field keeps this button; HandleEvent finds it again by this name, so the two must stay
    // the same.
    mic->SetControlName(u"btn_audio_mic");
    TOptionsProp* duration = buttons->AddProp(AllocLinkCaptionProp, u"00:00", {});
    // UpdateSoundRow looks the label up by this name and asserts that it is there.
    duration->SetControlName(u"lbl_audio_duration");
    buttons->AddProp(AllocSpacerProp, {}, {});
    mSoundDelete = buttons->AddProp(AllocButtonProp, u"\u2715", {});
    mSoundDelete->SetControlName(u"btn_audio_del");
    for (TOptionsProp* button : {mSoundAdd, mic, mSoundDelete}) button->Control()->Events()->AddHandler(kCtlClick, this);
    mSound = mMainList->AddLine(10)->AddProp(AllocEditProp, {}, {});
    mSound->Name = WideToUTF8(kSoundPath);
    mSound->SetControlName(u"edit_audio_file");
  }
  if (TFrameControl* check = mMainList->FindControl(u"chk_pers_fon")) check->Events()->AddHandler(kCtlClick, this);
  mMainList->Events()->AddHandler(kCtlAfterResize, this);
  // The handler above hears later resizes; this call fits the columns to the width the list
  // already has.
  FollowWidth(mMainList);
  mMainList->UpdateLayout(0);
}

void TSlmSlideOptionsFrame::BuildEffectsPage(TFramePanel* page) {
  mEffectsList = CreateFormComponent<TFrameOptionsList>(page, true, true);
  mEffectsList->MarginLeft = Scale(3);
  mEffectsList->MarginRight = Scale(10);
  mEffectsList->FitToHost();
  mEffectsList->BackgroundColor = page->GetColor();
  mEffectsList->Content->SetColor(mEffectsList->BackgroundColor);
  SetLayouts(mEffectsList);
  // The chooser fills the page beside the list's margins.
  mEffects = New<TSLMProjEffectHelper>(mEffectsList, mProject, true);
  mEffects->EditingAllowed = true;
  mEffects->Services = Services();
  // The chooser's context menu and the manage button open the same menu. The closure holds the
  // bare dialog pointer, which is why the chooser has to be freed no later than the dialog.
  mEffects->OnContextMenu = [this](TFrameControl*, int32_t x, int32_t y) { ShowEffectsMenu(x, y); };
}

// Ends the dialog's work while its controls still exist, and does so once however often it is
// called. Unlike Dispose it may still talk to the tabs and save the user's effects.
void TSlmSlideOptionsFrame::Finish() {
  if (mFinished) return;
  mFinished = true;
  if (gOpenDialog == this) gOpenDialog = nullptr;
  // With mFinished already set, ActivePage answers with mPage, the page PageChanged noted last,
  // instead of asking the tabs.
  EditorProgramState().SlideOptionsPage = ActivePage();
  if (mTabs != nullptr) mTabs->Events()->RemoveHandler(kTabPageChanged, this);
  if (mEffects != nullptr) {
    mEffects->SaveUserEffects();
    mEffects->Free();
    mEffects = nullptr;
  }
}

// Works with or without an earlier Finish: the page is remembered here only if Finish did not do
// it, and the chooser is freed only if it is still held.
void TSlmSlideOptionsFrame::Dispose() {
  if (gOpenDialog == this) gOpenDialog = nullptr;
  // The controls may be gone already: only what the dialog owns itself is let go of here.
  if (!mFinished) EditorProgramState().SlideOptionsPage = mPage;
  mFinished = true;
  if (mEffects != nullptr) {
    mEffects->Free();
    mEffects = nullptr;
  }
  if (mEffectMenu != nullptr) {
    mEffectMenu->Free();
    mEffectMenu = nullptr;
  }
  mTabs = nullptr;
  // mStore may point at the object mMulti holds, so the two are dropped together and no stale
  // pointer remains.
  mMulti = nullptr;
  mStore = nullptr;
  mSlide = nullptr;
  TFrameDialogForm::Dispose();
}

// Gives 1 for a missing tab or an index other than 2, so callers have just two values to handle.
int32_t TSlmSlideOptionsFrame::ActivePage() const {
  if (mFinished) return mPage;
  TFrameTab* tab = mTabs != nullptr ? mTabs->GetActiveTab() : nullptr;
  const int32_t index = tab != nullptr ? tab->GetIndex() : 1;
  return index == 2 ? 2 : 1;
}

void TSlmSlideOptionsFrame::SetActivePage(int32_t page) {
  if (mTabs == nullptr) return;
  TFrameTabList* list = mTabs->GetTabList();
  if (TFrameTab* tab = list->GetTab(page == 2 ? 2 : 1)) list->SetFocusedChild(tab);
}

// Notes the page in mPage, which stays readable after the tabs are gone. The button is shown
// before it is placed because PlaceManageButton skips a hidden one.
void TSlmSlideOptionsFrame::PageChanged() {
  mPage = ActivePage();
  const bool effects = mPage == 2;
  if (mManage != nullptr) mManage->SetVisible(effects);
  PlaceManageButton();
  if (mEffects != nullptr) mEffects->SetPreviewVisible(effects);
}

// Lines the button up with the page's left edge and centres it in the row: a panel 50 high and a
// button 26 high give top 12 and bottom 38.
void TSlmSlideOptionsFrame::PlaceManageButton() {
  if (mManage == nullptr || mTabs == nullptr || !mManage->IsVisible()) return;
  TButtonsPanel* panel = ButtonsPanel();
  const int32_t width = std::max(Scale(125), mManage->GetPreferredWidth());
  const int32_t height = mOk != nullptr ? mOk->Height() : mManage->GetPreferredHeight(width);
  // The page's left edge, under the tab column.
  TRect pages{}, host{};
  mTabs->GetBoundsRect(pages);
  if (mTabs->PageHost() != nullptr) mTabs->PageHost()->GetBoundsRect(host);
  const int32_t left = pages.Left + host.Left;
  mManage->SetBounds(TRect{left, (panel->Height() - height) / 2, left + width, (panel->Height() - height) / 2 + height});
}

// Follows the OK button's top and height, so it has to run again whenever that button moves.
// Without a preferred width the pair gets two squares, 52 by 26 for a height of 26.
void TSlmSlideOptionsFrame::PlaceArrows() {
  if (mArrows == nullptr || mOk == nullptr) return;
  const int32_t height = mOk->Height();
  const int32_t width = mArrows->GetPreferredWidth() > 0 ? mArrows->GetPreferredWidth() : 2 * height;
  TRect ok{};
  mOk->GetBoundsRect(ok);
  mArrows->SetBounds(TRect{Scale(8), ok.Top, Scale(8) + width, ok.Top + height});
}

// Can run before Build has made the controls; the tabs are checked here and the two placing
// methods check their own buttons.
void TSlmSlideOptionsFrame::AfterResize() {
  TFrameDialogForm::AfterResize();
  if (mTabs != nullptr) mTabs->SetBounds(TRect{0, 0, ClientPanel()->Width(), ClientPanel()->Height()});
  PlaceArrows();
  PlaceManageButton();
}

// Points the dialog at a slide, or at the merged selection, and refills the controls. Unsaved
// edits in the cells are overwritten, so StepSlide applies them first.
void TSlmSlideOptionsFrame::ShowSlide(int32_t index) {
  TSlides* slides = mProject->GetSlides();
  if (mSeveral) {
    const std::vector<TSlide*> selected = SelectedSlides();
    SLM_ASSERT(static_cast<int32_t>(selected.size()) == slides->GetSelectedCount(), "the selected slides");
    mMulti = MakeRef<TMultiSlide>(selected);
    mStore = mMulti.Get();
    mSlide = nullptr;
    mIndex = index;
    if (Services() != nullptr) Services()->SetCaption(SlideText(u"Caption1", u"Customize slides"));
  } else {
    // With 5 slides an index of 9 becomes 4. The inner maximum keeps the upper bound at 0 for an
    // empty project, since clamp needs a range that is not reversed.
    mIndex = std::clamp(index, 0, std::max(slides->GetCount() - 1, 0));
    mSlide = slides->GetItem(mIndex);
    mStore = mSlide;
    if (Services() != nullptr)
      Services()->SetCaption(GetLangText(u"Messages", u"slide", u"Slide") + u" " + IntToStrW(mIndex + 1) + u" " +
                             GetLangText(u"Messages", u"of", u"of") + u" " + IntToStrW(slides->GetCount()));
  }
  // The preview document and effect list belong to the slide shown before, so both are renewed
  // before the new values appear.
  if (mEffects != nullptr) {
    mEffects->DiscardPreviewDocument();
    mEffects->ReloadEffectList();
  }
  if (mStore == nullptr) return;
  LoadOptionsList(mStore, mMainList);
  LoadOptionsList(mStore, mBackground);
  // Comes after the loading, so that the controls are brought in line with the new slide's values
  // rather than the old ones.
  mBackground->UpdateControls();
  UpdateSoundRow();
  mMainList->UpdateLayout(0);
}

// Derives the whole row from the file name in the edit cell, so it must follow each change of that
// cell: after loading, choosing and removing.
void TSlmSlideOptionsFrame::UpdateSoundRow() {
  if (mSound == nullptr) return;
  const bool hasFile = !mSound->GetValueText().empty();
  mSoundAdd->SetValueText(hasFile ? SlideText(u"Audio_ReplaceAudio", u"Replace")
                                  : GetLangText(u"Playlist", u"Button1", u"Add"));
  mSoundDelete->SetVisible(hasFile);
  auto* label = dynamic_cast<TFrameCaption*>(mMainList->FindControl(u"lbl_audio_duration"));
  SLM_ASSERT(label != nullptr, "the sound row's duration label");
  // Without a file the label shows "00:00", whatever duration the slide still carries.
  label->SetCaption(SlideSoundDurationText(hasFile && mSlide != nullptr ? mSlide->LinkedAudioDuration : 0));
  mMainList->UpdateLayout(0);
}

// Does nothing when no chooser is installed, the choice is cancelled or the list comes back empty;
// of several chosen files the first is used.
void TSlmSlideOptionsFrame::AddSound(bool record) {
  if (mSound == nullptr || mSlide == nullptr || !SoundChooser) return;
  std::vector<std::u16string> files;
  if (!SoundChooser(Services(), record, mSound->GetValueText(), files) || files.empty()) return;
  const std::u16string& file = files.front();
  // The duration goes straight into the slide, because UpdateSoundRow reads it from there, while
  // the file name waits in the cell until ApplyPage saves the list.
  mSlide->LinkedAudioDuration = ChosenSoundDuration(file);
  mSound->SetValueText(file);
  GetSlmProgram()->SetString(kLastSoundPath, file);
  // Just recordings set the project's voice folder; a picked file changes only the program-wide
  // last sound.
  if (record) mProject->SetString(kVoiceFolderPath, IncludeTrailingBackslashW(ExtractFilePathW(file, false)));
  UpdateSoundRow();
}

void TSlmSlideOptionsFrame::RemoveSound() {
  if (mSound == nullptr || mSlide == nullptr) return;
  mSound->SetValueText(u"");
  mSlide->LinkedAudioDuration = 0;
  UpdateSoundRow();
}

// Compares the cells with the store, so it has to run before SaveOptionsList: afterwards both
// sides agree and the options would look unchanged.
void TSlmSlideOptionsFrame::DetermineFlags() {
  EffectsChanged = mEffects != nullptr && mEffects->IsModified();
  OptionsChanged = mStore != nullptr && (IsOptionsListModified(mStore, mMainList) || IsOptionsListModified(mStore, mBackground));
}

// Writes the page into the slides in a fixed order: flags, transitions, undo mark, keyframe
// scaling and then the option lists. The mark and the scaling depend on the old values still being
// in the slide.
void TSlmSlideOptionsFrame::ApplyPage() {
  if (mStore == nullptr) return;
  DetermineFlags();
  if (EffectsChanged) mEffects->ApplyTransitions();
  TAbstractSlmUndo* undo = mProject->GetUndo();
  // The lists are stored even unchanged, which writes the defaults of keys the slide lacks: the
  // slide is marked in any case, so that Cancel takes those back too.
  if (!mSeveral && undo != nullptr) undo->SlideChanged(mIndex);
  if (OptionsChanged) {
    TSlides* slides = mProject->GetSlides();
    std::vector<TSlide*> targets = mSeveral ? SelectedSlides() : std::vector<TSlide*>{mSlide};
    for (TSlide* slide : targets) {
      // Only a slide still in mode 0 has its times recorded, so a second edit keeps the first set.
      // A duration of 5000 with a full duration of 7000 gives 2000 as the third time.
      if (slide->GetScaleMode() == 0) {
        // What the slide's keyframes were scaled for, before the new times.
        const int32_t times[3] = {slide->GetDuration(), slide->GetTransitionDuration(),
                                  slide->GetFullDuration() - slide->GetDuration()};
        slide->SetScaleTimes(times);
      }
      slide->SetScaleMode(1);
    }
    (void)slides;
  }
  // Saved last, since this replaces the duration that the loop above has just read.
  SaveOptionsList(mStore, mMainList);
  SaveOptionsList(mStore, mBackground);
}

// Returns false at either end and for several slides, and nothing is applied then: with 5 slides,
// next at index 4 stops here.
bool TSlmSlideOptionsFrame::StepSlide(bool next) {
  if (mSeveral || mStore == nullptr) return false;
  TSlides* slides = mProject->GetSlides();
  if (next ? mIndex >= slides->GetCount() - 1 : mIndex <= 0) return false;
  // Must come before mIndex moves, because ApplyPage marks the slide at mIndex for undo and writes
  // to the one loaded in mStore.
  ApplyPage();
  mIndex += next ? 1 : -1;
  slides->SetCurrentIndex(mIndex, true);
  ShowSlide(mIndex);
  return true;
}

// Runs for OK and Cancel alike, and just once. Both mark the touched slides for undo, but only OK
// applies the page and commits.
void TSlmSlideOptionsFrame::Closing(bool ok) {
  if (mClosed) return;
  mClosed = true;
  mOkPressed = ok;
  DetermineFlags();
  TAbstractSlmUndo* undo = mProject->GetUndo();
  if (undo != nullptr) {
    // A single slide is marked only when something changed. A selection is marked in full, because
    // ApplyPage leaves the undo marking of several slides to this place.
    if (!mSeveral && (EffectsChanged || OptionsChanged)) {
      undo->SlideChanged(mIndex);
    } else if (mSeveral) {
      TSlides* slides = mProject->GetSlides();
      for (int32_t i = 0; i < slides->GetCount(); ++i)
        if (slides->GetItem(i)->IsSelected()) undo->SlideChanged(i);
    }
    if (EffectsChanged) undo->MarkMainChanged();
  }
  if (ok) {
    ApplyPage();
    if (EffectsChanged) mEffects->SaveUserEffects();
    if (ProjectModifiedHook) ProjectModifiedHook();
    if (ShowSlideIndexHook) ShowSlideIndexHook();
    // Committed after the page is applied and the hooks have run, so the step contains the values
    // just written.
    if (undo != nullptr) undo->Commit();
  }
  // The effect groups are written on Cancel as well, as they are not part of the slides' edited
  // values.
  if (mEffects != nullptr) mEffects->WriteEffectGroups();
}

// The menu object is made once, with its handler, and refilled at every opening; Dispose frees it.
void TSlmSlideOptionsFrame::ShowEffectsMenu(int32_t x, int32_t y) {
  if (mEffects == nullptr) return;
  if (mEffectMenu == nullptr) {
    mEffectMenu = New<TMenuDesc>(u"effectmenu");
    // Handlers hear the tag they were added with as the code: the choice's code.
    mEffectMenu->AddHandler(this, false, kMenuChosen);
  }
  mEffects->BuildMenu(mEffectMenu);
  PopupMenuAt(Services(), mEffectMenu, x, y, false);
}

// The base class gets the key first. Only a plain key press steps, without modifiers, and F11 or
// F12 counts as handled even when there is no further slide.
void TSlmSlideOptionsFrame::UnhandledKey(TKeyboardData* key) {
  TFrameDialogForm::UnhandledKey(key);
  if (key->Handled || key->Kind != kKeyRecordDown || (key->Modifiers & 0x0F) != 0) return;
  if (key->Key == platform::VK_F11 || key->Key == platform::VK_F12) {
    StepSlide(key->Key == platform::VK_F12);
    key->Handled = true;
  }
}

// The menu is tested before the clicks because a menu choice arrives with the same code and only
// the sender tells them apart. Every event goes on to the base class at the end.
void TSlmSlideOptionsFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kMenuChosen && mEffectMenu != nullptr && sender == mEffectMenu) {
    // A menu's choice shares the click's code.
    if (mEffects != nullptr) mEffects->ExecuteMenuCommand(mEffectMenu);
  } else if (code == kCtlClick && sender != nullptr) {
    if (sender == mOk || sender == mCancel) {
      // The close check runs before the base class ends the modal run.
      Closing(sender == mOk);
    } else if (sender == mArrows) {
      // Any pending button other than the left one means forward.
      StepSlide(mArrows->PendingButton() != mArrows->LeftButton());
    } else if (sender == mManage) {
      TPoint below;
      // The button's lower left corner in screen coordinates, so the menu opens directly under it.
      mManage->ClientToScreen(0, mManage->Height(), below);
      ShowEffectsMenu(below.X, below.Y);
    } else if (mSoundAdd != nullptr && sender == mSoundAdd->Control()) {
      AddSound(false);
    } else if (mMainList != nullptr && sender == mMainList->FindControl(u"btn_audio_mic")) {
      AddSound(true);
    } else if (mSoundDelete != nullptr && sender == mSoundDelete->Control()) {
      RemoveSound();
    } else if (mMainList != nullptr && sender == mMainList->FindControl(u"chk_pers_fon")) {
      mBackground->UpdateControls();
    }
  } else if (code == kTabPageChanged && sender == mTabs) {
    PageChanged();
  } else if (code == kCtlAfterResize && sender == mMainList) {
    FollowWidth(mMainList);
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

}  // namespace slm
