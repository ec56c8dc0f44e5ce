/*
 * Lets the user turn a run of a project's slides into a reusable style. Refresh puts the stored
 * settings and the project's slide count into the three groups of the list. A new number in one of
 * the four range edits goes through RangeEdited into mRange, whose rules adjust the other numbers,
 * and ShowRange and ShowValues write the outcome back. CreateStyle reads the controls, has
 * BuildTemplate describe the chosen slides as XML and stores that with a reduced copy of the
 * project. SetInfo and SetRange merely store values, so they must come before Refresh, and Refresh
 * before CreateStyle.
 */
#include "editor/styles/wizard/kvStyleWizardHelper.h"

#include <algorithm>
#include <cmath>

#include "document/files/ObjectUtils.h"
#include "document/files/SlmIniUtils.h"
#include "document/options/SlmLanguage.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/tree/kvSlmUtils.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/controls/edits/kvFrameSpinEditHelper.h"
#include "editor/controls/layout/kvFrameGroupPanel.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/storage/kvStyleStorageHelper.h"
#include "editor/styles/templates/kvXMLTemplates.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvWideStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "render/effects/SlmEffManager.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {

namespace {

// The layout of a group, in design pixels.
constexpr int32_t kGroupTop = 4;
constexpr int32_t kRowsLeft = 24;
constexpr int32_t kCaptionWidth = 170;
// Captions span 24 to 194 (24 + 170), which leaves 6 design pixels before the controls.
constexpr int32_t kControlLeft = 200;
constexpr int32_t kRightMargin = 16;
constexpr int32_t kRowGap = 6;
constexpr int32_t kGroupBottom = 12;
constexpr int32_t kNoteHeight = 72;
constexpr int32_t kNumberWidth = 90;

constexpr char16_t kDefaultStyleName[] = u"My Style";
constexpr char16_t kDefaultCategory[] = u"User Styles";

struct TAspectRatio {
  int32_t Ratio;  // w / h x 10000, rounded
  const char16_t* Text;
};
constexpr TAspectRatio kAspects[] = {{12500, u"5:4"},   {13333, u"4:3"},  {15000, u"3:2"},
                                     {16000, u"16:10"}, {16667, u"15:9"}, {17778, u"16:9"}};

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

// Slide numbers count from 1, unlike StartIndex, which counts from 0.
std::u16string SlideSection(int32_t number) { return u"Slide" + IntToStrW(number); }

// The number an edit shows; false while its text is none (being typed, say).
bool EditNumber(TFrameEdit* edit, int32_t& value) {
  const std::u16string text = TrimBlanks(edit->GetText());
  if (text.empty()) return false;
  size_t i = text[0] == u'-' || text[0] == u'+' ? 1 : 0;
  // A sign alone is no number yet; the user may still be typing the digits.
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    // Capping at each digit keeps v * 10 within 64 bits and the result within 32, however long the
    // text is: "99999999999" gives 1000000000.
    v = std::min<int64_t>(v * 10 + (text[i] - u'0'), 1000000000);
  }
  value = static_cast<int32_t>(text[0] == u'-' ? -v : v);
  return true;
}

}  // namespace

// --- the rules -----------------------------------------------------------------------------------

std::u16string AspectTextOfSize(int32_t width, int32_t height) {
  if (height <= 0) return std::u16string();
  // Ties to the even neighbour, as the ratios were measured.
  const double ratio = std::nearbyint(static_cast<double>(width) / height * 10000.0);
  // The rounded ratio must match exactly. 1920 x 1080 gives 17777.8, rounded to 17778, so "16:9";
  // 1366 x 768 gives 17786 and finds no entry, so the text stays empty.
  for (const TAspectRatio& aspect : kAspects)
    if (ratio == aspect.Ratio) return aspect.Text;
  return std::u16string();
}

// A project without a stored size reads as 0 x 0, which yields an empty aspect and not an error.
std::u16string GetProjectAspect(TIniFile* project) {
  if (project == nullptr) return std::u16string();
  return AspectTextOfSize(project->ReadInteger(u"Main", u"opt_scr_width", 0), project->ReadInteger(u"Main", u"opt_scr_height", 0));
}

// Turns the zero-based start into a one-based First and cuts the count at the project's end. With
// total 10, startIndex 7 and slideCount 5, First is 8 and Count 3. An empty project still gives
// First 1 and Count 1, so callers must test Total to learn that there are no slides.
void TStyleSlideRange::Reset(int32_t total, int32_t startIndex, int32_t slideCount) {
  Total = std::max(total, 0);
  const int32_t s = startIndex < 0 ? 0 : std::min(startIndex, Total - 1);
  First = std::max(s + 1, 1);
  Count = std::max(std::min(slideCount, Total - s), 1);
  FixedStart = 0;
  FixedLast = 0;
}

// The entered start wins and the count gives way. With Total 10 and Count 4, entering 9 would end
// at slide 12, so the count is entered again as 2. That call also refits the fixed slides to the
// shorter range.
void TStyleSlideRange::EnterFirst(int32_t value) {
  First = Clamp(value, 1, std::max(Total, 1));
  if (Total < Count + First - 1) EnterCount(std::max(Total - First + 1, 1));
}

// Here the count wins and the start moves back. With Total 10 and First 8, entering 5 would end at
// slide 12, so First becomes 6. The fixed slides are refitted even if First stays, since the count
// they depend on has changed; the fixed start has priority over the fixed end.
void TStyleSlideRange::EnterCount(int32_t value) {
  Count = Clamp(value, 1, std::max(Total, 1));
  if (Total < Count + First - 1) First = std::max(Total - Count + 1, 1);
  FitFixed(FixedStart, FixedLast);
}

void TStyleSlideRange::EnterFixedStart(int32_t value) {
  FixedStart = std::max(value, 0);
  FitFixed(FixedStart, FixedLast);
}

void TStyleSlideRange::EnterFixedLast(int32_t value) {
  FixedLast = std::max(value, 0);
  FitFixed(FixedLast, FixedStart);
}

// Keeps FixedStart + FixedLast below Count, so at least one slide of the style can repeat. Both
// parameters refer to the range's own fields, and the entered one has priority. With Count 5,
// entering 3 against 2 cuts the other to 1. Entering 7 cuts the entered one to 4, and testing with
// the full Count then forces the other to 0.
void TStyleSlideRange::FitFixed(int32_t& entered, int32_t& other) {
  int32_t tested = entered;
  if (entered >= Count) {
    entered = std::max(Count - 1, 0);
    tested = Count;
  }
  if (tested + other >= Count) other = std::max(Count - tested - 1, 0);
}

// Collects the picture and video files of a slide that carry an ImageIndex; other objects do not
// count as main pictures. The names are expanded and case-folded first, so two objects showing one
// file under different letter case give one entry. A nil section, as for a slide the project
// lacks, adds nothing.
void TMainImageHelper::AddSlide(TIniSection* section) {
  if (section == nullptr) return;
  WalkObjects(section, false, [&](TIniObject* object) {
    if (!IsObjectOfClass(object, u"Image") && !IsObjectOfClass(object, u"Video")) return;
    if (KeyText(object, u"ImageIndex").empty()) return;
    std::u16string file = KeyText(object, u"ImageName");
    if (file.empty()) file = KeyText(object, u"FileName");
    mFiles.insert(FoldCaseAllW(ExpandedFileName(file)));
  });
}

int32_t CountStyleMainPictures(TIniFile* project, int32_t first, int32_t count) {
  if (project == nullptr) return 0;
  int32_t total = 0;
  for (int32_t n = first; n < first + count; ++n) {
    // Per slide: one file shown on two slides is a picture of each.
    auto slide = MakeRef<TMainImageHelper>();
    slide->AddSlide(project->FindSection(SlideSection(n)));
    total += slide->Count();
  }
  return total;
}

int64_t StyleDurationMs(TIniFile* project, int32_t first, int32_t count) {
  if (project == nullptr || count <= 0) return 0;
  int64_t total = 0;
  // A slide's length is its sync position less that of the slide before. A position that runs
  // backwards adds 0 instead of shortening the total: positions 5000, 9000 and 8000 for slides 2
  // to 4 give 4000 for the range 3 to 4.
  for (int32_t n = first; n < first + count; ++n) total += std::max(GetSyncPos(n, project) - GetSyncPos(n - 1, project), 0);
  // The manager may give a slide its default transition node; the form's copy takes it.
  auto effects = TRef<TSLMEffectManager>::Adopt(New<TSLMEffectManager>(project, -1, -1));
  return total + effects->GetSlideEffectTime(first - 1 + count);
}

// --- the groups ----------------------------------------------------------------------------------

TStyleGroupItem::TStyleGroupItem(TFrameList* list, int32_t index) : TFrameListItem(list, index) {
  SetSelectable(false);
  mGroup = CreateFrameGroupPanel(CreateChildFrame());
}

void TStyleGroupItem::SetTitle(const std::u16string& text) {
  mGroup->SetCaption(text);
  // The title's height is part of the item's height, so a new title makes the measured size
  // invalid.
  MarkSizesStale();
}

TFrameCaption* TStyleGroupItem::NewCaption() {
  TFrameCaption* caption = CreateFrameCaption(CreateChildFrame());
  caption->SetAlignment(kCaptionAlignLeft);
  return caption;
}

TFrameEdit* TStyleGroupItem::NewEdit() { return CreateFrameEdit(CreateChildFrame(), nullptr); }

// The height chooses the kind of row: above 0 is a fixed height in design pixels, 0 takes the
// control's preferred height, and below 0 does the same but keeps an edit narrow. Without a
// caption the control starts at the left edge of the rows.
void TStyleGroupItem::AddRow(TFrameCaption* caption, TFrameControl* control, int32_t height) {
  mRows.push_back(TRow{caption, control, height});
}

// Measures and places with the same arithmetic, so the height reported to the list fits the
// positions used later. With place false nothing is moved. The result is the item's full height in
// scaled pixels.
int32_t TStyleGroupItem::Layout(int32_t width, bool place) {
  // Children made while the group is built already ask the list for a layout.
  if (mGroup == nullptr) return 0;
  // The title's own height: the group lays its caption out only once it has a width.
  TFrameCaption* title = mGroup->Caption();
  const int32_t titleHeight = title ? title->GetPreferredHeight(std::max(width - 2 * ScaleX(mGroup->Indent()), 1)) : 0;
  const int32_t groupHeight = titleHeight + ScaleY(kGroupTop);
  if (place) mGroup->SetBounds(TRect{0, ScaleY(kGroupTop), width, ScaleY(kGroupTop) + groupHeight});
  // Unscaled, a title 20 high gives a group of 24 from 4 to 28, and the first row starts at 34.
  int32_t y = ScaleY(kGroupTop) + groupHeight + ScaleY(kRowGap);
  // In a very narrow list the controls keep 40 design pixels and run past the edge, as a right
  // side left of their start would give a negative width.
  const int32_t right = std::max(width - ScaleX(kRightMargin), ScaleX(kControlLeft) + ScaleX(40));
  for (const TRow& row : mRows) {
    const int32_t left = row.Caption ? ScaleX(kControlLeft) : ScaleX(kRowsLeft);
    // Numbers need no more room than their edit.
    const bool narrow = row.Caption && dynamic_cast<TFrameEdit*>(row.Control) != nullptr && row.Height < 0;
    const int32_t controlRight = narrow ? left + ScaleX(kNumberWidth) : right;
    int32_t height = row.Height > 0 ? ScaleY(row.Height) : row.Control->GetPreferredHeight(controlRight - left);
    // A caption that wraps to more lines than its control is tall stretches the row, so it cannot
    // run into the next one.
    if (row.Caption) height = std::max(height, row.Caption->GetPreferredHeight(ScaleX(kCaptionWidth)));
    if (place) {
      row.Control->SetBounds(TRect{left, y, controlRight, y + height});
      if (row.Caption) {
        const int32_t h = row.Caption->GetPreferredHeight(ScaleX(kCaptionWidth));
        // Beside a tall control such as the note memo the caption stays near the top; in other
        // rows it is centred on the control.
        const int32_t top = row.Height > 0 ? y + ScaleY(3) : y + (height - h) / 2;
        row.Caption->SetBounds(TRect{ScaleX(kRowsLeft), top, ScaleX(kRowsLeft + kCaptionWidth), top + h});
      }
    }
    y += height + ScaleY(kRowGap);
  }
  // Takes back the gap added after the last row, so the bottom margin alone closes the group.
  return y - ScaleY(kRowGap) + ScaleY(kGroupBottom);
}

void TStyleGroupItem::AfterResize() {
  TFrameListItem::AfterResize();
  Layout(Width(), true);
}

int32_t TStyleGroupItem::GetPreferredWidth() { return ScaleX(kControlLeft + kNumberWidth + kCaptionWidth); }

// The list may ask for a height at a width the item does not have yet, so this must not place
// anything.
int32_t TStyleGroupItem::GetPreferredHeight(int32_t width) { return Layout(width, false); }

TStyleDescriptionItem::TStyleDescriptionItem(TFrameList* list, int32_t index) : TStyleGroupItem(list, index) {
  NameCaption = NewCaption();
  NameEdit = NewEdit();
  NameEdit->Name = "editname";
  AddRow(NameCaption, NameEdit, 0);
  CategoryCaption = NewCaption();
  CategoryEdit = NewEdit();
  CategoryEdit->Name = "editgroup";
  // The combo starts without entries here; FillCategories supplies them on each Refresh, when the
  // storage is known.
  Categories = AttachComboToEdit(this, CategoryEdit, true);
  AddRow(CategoryCaption, CategoryEdit, 0);
  AuthorCaption = NewCaption();
  AuthorEdit = NewEdit();
  AuthorEdit->Name = "editauthor";
  AddRow(AuthorCaption, AuthorEdit, 0);
  CommentCaption = NewCaption();
  CommentMemo = New<TFrameMemo>(CreateChildFrame());
  CommentMemo->Name = "editcomment";
  CommentMemo->SetWordWrap(true);
  // Tab moves on to the next field, as in the edits.
  CommentMemo->AcceptTab = false;
  AddRow(CommentCaption, CommentMemo, kNoteHeight);
}

TStyleAspectItem::TStyleAspectItem(TFrameList* list, int32_t index) : TStyleGroupItem(list, index) {
  AnyAspect = _AllocFrameRadioButton(CreateChildFrame(), nullptr);
  AnyAspect->Name = "aspectany";
  AddRow(nullptr, AnyAspect, 0);
  SameAspect = _AllocFrameRadioButton(CreateChildFrame(), nullptr);
  SameAspect->Name = "aspectcurrent";
  AddRow(nullptr, SameAspect, 0);
}

TStyleSlidesOptionItem::TStyleSlidesOptionItem(TFrameList* list, int32_t index) : TStyleGroupItem(list, index) {
  // The members come in by reference, so one call creates the controls, stores them and adds their
  // row. The order of the calls below is the order on the page.
  auto number = [this](TFrameCaption*& caption, TFrameEdit*& edit, const char* name) {
    caption = NewCaption();
    edit = NewEdit();
    edit->Name = name;
    TSpinEditHelper* spin = GetSpinEditHelper(edit);
    spin->SetMode(0);
    spin->Decimals = 0;
    // A negative height marks a number row: its edit stays narrow.
    AddRow(caption, edit, -1);
  };
  number(FirstCaption, FirstEdit, "startslide");
  number(CountCaption, CountEdit, "slidecount");
  number(FixedStartCaption, FixedStartEdit, "startfixed");
  number(FixedLastCaption, FixedLastEdit, "lastfixed");
  // These two are results and not input, so they are shown as captions that cannot be edited.
  auto value = [this](TFrameCaption*& caption, TFrameCaption*& shown, const char* name) {
    caption = NewCaption();
    shown = NewCaption();
    shown->Name = name;
    AddRow(caption, shown, 0);
  };
  value(PictureCountCaption, PictureCountValue, "mainimagecount");
  value(DurationCaption, DurationValue, "styletime");
}

// --- the pages -----------------------------------------------------------------------------------

TStyleWizardHelper::TStyleWizardHelper(TFrameControl* root) : Root(root) {
  SLM_ASSERT(root != nullptr, "SlmLib2\\styles\\kvStyleWizardHelper: no root");
  RawCategories = New<TStringList>();
  ListBox = CreateFrameListBox(root->Frame(), "listbox");
  // The items take the box's width.
  ListBox->ListFillsContent = true;
  ListBox->FitContentWidth = true;
  TFrameList* list = ListBox->List;
  list->SelectionFollowsFocus = false;
  list->NoThemePaint = true;
  DescriptionItem = New<TStyleDescriptionItem>(list, 0);
  AspectItem = New<TStyleAspectItem>(list, 1);
  SlidesItem = New<TStyleSlidesOptionItem>(list, 2);
  // The four edits share one handler; RangeEdited finds out by the sender which number was
  // changed.
  for (TFrameEdit* edit : {SlidesItem->FirstEdit, SlidesItem->CountEdit, SlidesItem->FixedStartEdit, SlidesItem->FixedLastEdit})
    edit->Events()->AddHandler(kCtlChange, this);
  DescriptionItem->Categories->OnSelect = [this](TComboHelper*, TFrameControl*, bool, const std::u16string& text) {
    DescriptionItem->CategoryEdit->SetText(text);
    DescriptionItem->CategoryEdit->TextControl()->SelectAll();
  };
  root->Events()->AddHandler(kCtlAfterResize, this);
  // Refresh sets the texts again, since the project and the lookups can be supplied after
  // construction.
  Localise();
  Layout();
}

void TStyleWizardHelper::Dispose() {
  // The base ends the subscriptions.
  if (ListBox) ListBox->Free();
  ListBox = nullptr;
  // The items belong to the list and went with the box, so their pointers are cleared without
  // freeing them. HandleEvent tests SlidesItem for this reason.
  DescriptionItem = nullptr;
  AspectItem = nullptr;
  SlidesItem = nullptr;
  if (RawCategories) RawCategories->Free();
  RawCategories = nullptr;
  TEventHandler::Dispose();
}

void TStyleWizardHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlAfterResize && sender == Root) {
    Layout();
  } else if (code == kCtlChange && SlidesItem && mHold == 0) {
    for (TFrameEdit* edit : {SlidesItem->FirstEdit, SlidesItem->CountEdit, SlidesItem->FixedStartEdit, SlidesItem->FixedLastEdit})
      if (sender == edit) RangeEdited(edit);
  }
  TEventHandler::HandleEvent(sender, code, param);
}

void TStyleWizardHelper::SetInfo(const std::u16string& name, const std::u16string& category, const std::u16string& author,
                                 const std::u16string& comment) {
  Name = name;
  Category = category;
  Author = author;
  Comment = comment;
}

// Takes a one-based slide number: SetRange(3, 4) stores index 2 and count 4. Nothing is checked
// against the project here; Refresh does that through Reset.
void TStyleWizardHelper::SetRange(int32_t first, int32_t count) {
  StartIndex = first - 1;
  SlideCount = count;
}

void TStyleWizardHelper::SetVisible(bool visible) {
  if (ListBox) ListBox->SetVisible(visible);
}

std::u16string TStyleWizardHelper::Text(const std::u16string& key, const std::u16string& def) const {
  // The default is in place before the lookup runs, so a lookup that leaves the text alone, or
  // none at all, still gives a caption.
  std::u16string text = def;
  if (TextLookup) TextLookup(key, def, text);
  return text;
}

std::u16string TStyleWizardHelper::ShownCategory(const std::u16string& category) const {
  std::u16string text = category;
  if (CategoryLookup) CategoryLookup(MakeLangKey(category), category, text);
  return text;
}

void TStyleWizardHelper::Localise() {
  TStyleDescriptionItem* d = DescriptionItem;
  d->SetTitle(Text(u"GroupName", u"?Name of the Style"));
  d->NameCaption->SetCaption(Text(u"StyleName", u"?Style Name"));
  d->CategoryCaption->SetCaption(Text(u"StyleType", u"?Style Category"));
  d->AuthorCaption->SetCaption(Text(u"StyleAuthor", u"?Style Author"));
  d->CommentCaption->SetCaption(Text(u"StyleComment", u"?Style Note"));
  AspectItem->SetTitle(Text(u"GroupAspect", u"?Aspect of the Style"));
  AspectItem->AnyAspect->CaptionControl()->SetCaption(Text(u"StyleAspectAny", u"?Style used with any aspect project"));
  AspectItem->SameAspect->CaptionControl()->SetCaption(
      ReplaceDoubleMark(Text(u"StyleAspectCurrent", u"?Style used with project has same aspect"), GetProjectAspect(Project)));
  TStyleSlidesOptionItem* s = SlidesItem;
  s->SetTitle(Text(u"GroupSettings", u"?Settings of the Style"));
  s->FirstCaption->SetCaption(Text(u"StartSlide", u"?Start Slide Index"));
  s->CountCaption->SetCaption(Text(u"SlideCount", u"?Style slide Count"));
  s->FixedStartCaption->SetCaption(Text(u"StartFixed", u"?Fixed Start Slides"));
  s->FixedLastCaption->SetCaption(Text(u"LastFixed", u"?Fixed Last Slides"));
  s->PictureCountCaption->SetCaption(Text(u"MainImageCount", u"?Main image count"));
  s->DurationCaption->SetCaption(Text(u"StyleTime", u"?Style Duration"));
}

void TStyleWizardHelper::Layout() {
  if (!ListBox || !Root) return;
  ListBox->SetBounds(TRect{0, 0, Root->Width(), Root->Height()});
}

int32_t TStyleWizardHelper::GetContentHeight() {
  if (!ListBox) return 0;
  // Before the first layout the box may have no width, and the root's width stands in so that the
  // rows are measured sensibly.
  const int32_t width = ListBox->Width() > 0 ? ListBox->Width() : Root->Width();
  return ListBox->List->GetPreferredHeight(width);
}

// RawCategories keeps the stored names while the combo gets the shown ones, both in the same
// order. StoredCategory later needs the raw list to find the way back from a shown text.
void TStyleWizardHelper::FillCategories() {
  RawCategories->Clear();
  if (TSLMStyleStorage* user = StorageHelper ? StorageHelper->GetUser() : nullptr) user->GetSubtypes(RawCategories);
  bool found = false;
  for (int32_t i = 0; i < RawCategories->GetCount() && !found; ++i)
    found = SameTextW(RawCategories->GetString(i), kDefaultCategory);
  // The default category is offered even when the user's storage is empty or there is none.
  if (!found) RawCategories->Add(kDefaultCategory);
  // Sorts the stored names by their shown form, so the combo is in order in the user's language.
  SortStringRange(
      RawCategories, 0, RawCategories->GetCount(), false,
      [](void* object, const std::u16string& key) { return static_cast<TStyleWizardHelper*>(object)->ShownCategory(key); },
      this, std::u16string());
  std::vector<std::u16string> shown;
  for (int32_t i = 0; i < RawCategories->GetCount(); ++i) shown.push_back(ShownCategory(RawCategories->GetString(i)));
  TComboHelper* combo = DescriptionItem->Categories;
  combo->Items->Clear();
  combo->AddItems(shown);
}

void TStyleWizardHelper::Refresh() {
  Localise();
  TStyleDescriptionItem* d = DescriptionItem;
  // A name that has a translation appears translated; BuildTemplate turns the default name back
  // before storing it.
  d->NameEdit->SetText(Text(MakeLangKey(Name), Name));
  d->CategoryEdit->SetText(ShownCategory(Category));
  d->AuthorEdit->SetText(Author);
  d->CommentMemo->SetText(Comment);
  FillCategories();
  AspectItem->AnyAspect->SetChecked(AnyAspect);
  AspectItem->SameAspect->SetChecked(!AnyAspect);
  const int32_t total = Project ? Project->ReadInteger(u"Times", u"opt_slidescount", 0) : 0;
  // Reset comes before ShowRange and ShowValues, which read mRange, and it also sets the fixed
  // slides back to 0.
  mRange.Reset(total, StartIndex, SlideCount);
  // At least 1, so that the spin ranges stay valid (1 to 1 and 0 to 0) for a project without
  // slides.
  const int32_t high = std::max(total, 1);
  GetSpinEditHelper(SlidesItem->FirstEdit)->SetRange(1, high);
  GetSpinEditHelper(SlidesItem->CountEdit)->SetRange(1, high);
  GetSpinEditHelper(SlidesItem->FixedStartEdit)->SetRange(0, high - 1);
  GetSpinEditHelper(SlidesItem->FixedLastEdit)->SetRange(0, high - 1);
  ShowRange();
  ShowValues();
  if (ListBox) {
    // The captions and the note may have changed the heights of the groups, so the old sizes are
    // dropped before the items are laid out.
    ListBox->List->InvalidateItemSizes();
    ListBox->List->LayoutItems();
    ListBox->FitList();
  }
  d->NameEdit->TextControl()->SetFocus();
  d->NameEdit->TextControl()->SelectAll();
}

void TStyleWizardHelper::ShowRange() {
  // A counter and not a flag, so nested holds would not end early. It must be lowered again on
  // leaving, or the edits would stop reacting.
  ++mHold;
  const int32_t values[4] = {mRange.First, mRange.Count, mRange.FixedStart, mRange.FixedLast};
  TFrameEdit* edits[4] = {SlidesItem->FirstEdit, SlidesItem->CountEdit, SlidesItem->FixedStartEdit, SlidesItem->FixedLastEdit};
  for (int32_t i = 0; i < 4; ++i) {
    const std::u16string text = IntToStrW(values[i]);
    // An edit that already shows the number is left alone, which spares the one being typed in.
    // Typing "05" still gets rewritten to "5", because the texts differ.
    if (edits[i]->GetText() != text) edits[i]->SetText(text);
    // Remembers what was written, so that a later caret move in this edit is not taken for a new
    // entry.
    mEditTexts[i] = text;
  }
  --mHold;
}

// Works both values out afresh from the project for the current range; without a project both sums
// are 0.
void TStyleWizardHelper::ShowValues() {
  SlidesItem->PictureCountValue->SetCaption(IntToStrW(CountStyleMainPictures(Project, mRange.First, mRange.Count)));
  const int64_t ms = StyleDurationMs(Project, mRange.First, mRange.Count);
  SlidesItem->DurationValue->SetCaption(FormatTimeMs(ms, 1, 3, true, true) + u" " + Text(u"Seconds1", u"?s"));
}

void TStyleWizardHelper::RangeEdited(TFrameEdit* edit) {
  // The order must match ShowRange, mEditTexts and the cases below, as the index ties them
  // together.
  TFrameEdit* edits[4] = {SlidesItem->FirstEdit, SlidesItem->CountEdit, SlidesItem->FixedStartEdit, SlidesItem->FixedLastEdit};
  int32_t which = 0;
  while (which < 4 && edits[which] != edit) ++which;
  // The edit also reports moves of its caret: only a new text counts.
  if (which == 4 || edit->GetText() == mEditTexts[which]) return;
  // Stored before the number is checked, so an unfinished text is not examined again at each caret
  // move.
  mEditTexts[which] = edit->GetText();
  int32_t value = 0;
  // An empty edit or a lone "-" leaves the range and the other edits as they are, so the user can
  // go on typing.
  if (!EditNumber(edit, value)) return;
  switch (which) {
    case 0: mRange.EnterFirst(value); break;
    case 1: mRange.EnterCount(value); break;
    case 2: mRange.EnterFixedStart(value); break;
    default: mRange.EnterFixedLast(value); break;
  }
  // One entry can change several numbers: with 10 slides and a count of 4, a start of 9 also turns
  // the count edit to 2.
  ShowRange();
  ShowValues();
}

// The way back from ShownCategory. If two stored names look the same when shown, the first in the
// sorted list wins; a category the user typed that matches none is returned as it stands and
// becomes a new one.
std::u16string TStyleWizardHelper::StoredCategory(const std::u16string& shown) {
  for (int32_t i = 0; i < RawCategories->GetCount(); ++i)
    if (ShownCategory(RawCategories->GetString(i)) == shown) return RawCategories->GetString(i);
  return shown;
}

// Describes the range as a "template" element and returns one reference that the caller must
// release. Given a document, it also adds the slide sections missing there. The range comes from
// mRange and the texts from the controls, not from Name, Category and the other stored fields.
TXMLElement* TStyleWizardHelper::BuildTemplate(TIniFile* document) {
  TStyleDescriptionItem* d = DescriptionItem;
  auto element = MakeRef<TNamedXMLElement>(xmlnames::kTemplate);
  element->SetAttribute(u"type", u"Slide");
  TSLMStyleStorage* user = StorageHelper ? StorageHelper->GetUser() : nullptr;
  std::u16string guid;
  // Draws again while the user's storage already knows the guid; without a storage the first one
  // is taken.
  do guid = GUIDToStrW(NewGUID());
  while (user && user->StyleExists(guid, kStyleKeyGuid));
  element->SetAttribute(u"guid", guid);
  std::u16string name = TrimBlanks(d->NameEdit->GetText());
  if (name.empty()) name = FirstFreeStyleName(StorageHelper ? StorageHelper->GetUser() : nullptr, kDefaultStyleName);
  else if (name == Text(MakeLangKey(kDefaultStyleName), kDefaultStyleName)) name = kDefaultStyleName;
  SetEscapedAttribute(element.Get(), u"name", name);
  SetEscapedAttribute(element.Get(), u"subtype", TrimBlanks(StoredCategory(d->CategoryEdit->GetText())));
  if (AspectItem->SameAspect->Checked) {
    const std::u16string aspect = GetProjectAspect(Project);
    // For a size outside the aspect table the attribute is left out, just as when any aspect is
    // chosen.
    if (!aspect.empty()) SetEscapedAttribute(element.Get(), u"aspect", aspect);
  }
  SetEscapedAttribute(element.Get(), u"author", d->AuthorEdit->GetText());
  SetEscapedAttribute(element.Get(), u"comment", d->CommentMemo->GetText());
  element->SetAttribute(u"Icon", u"");
  element->SetAttribute(u"filename", u"");
  TXMLElement* body = element->AddNew(xmlnames::kBody);
  for (int32_t i = 0; i < mRange.Count; ++i) {
    const std::u16string section = SlideSection(mRange.First + i);
    TXMLElement* slide = body->AddNew(xmlnames::kSlide);
    slide->SetAttribute(u"name", section);
    slide->SetAttribute(u"settime", u"True");
    // With First 3, Count 5 and one fixed slide at either end, i = 0 (Slide3) and i = 4 (Slide7)
    // are fixed and Slide4 to Slide6 repeat. FitFixed keeps the two fixed parts from overlapping
    // or filling the range.
    const bool fixed = i < mRange.FixedStart || i >= mRange.Count - mRange.FixedLast;
    slide->SetAttribute(u"repeat", fixed ? u"False" : u"True");
    slide->AddNew(xmlnames::kSectionLink)->SetAttribute(u"section", section);
    // The link just written names this section, so the document must hold it even if the project
    // did not.
    if (document) document->FindOrAddSection(section);
  }
  return element.Detach();
}

bool TStyleWizardHelper::CreateStyle(std::u16string& key) {
  key.clear();
  TSLMStyleStorage* user = StorageHelper ? StorageHelper->GetUser() : nullptr;
  // Total needs its own test, because Reset gives a Count of 1 even for a project without slides.
  if (Project == nullptr || user == nullptr || mRange.Total < 1 || mRange.Count < 1) return false;
  auto copy = MakeRef<TIniFile>();
  // BuildTemplate and ReduceToTransition change the document they are given, so they work on a
  // copy and the open project stays as it is.
  copy->Assign(Project);
  TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(BuildTemplate(copy.Get()));
  // The slides around the range keep what the style's own slides read of them: the transition.
  for (int32_t n = 1; n < mRange.First; ++n) ReduceToTransition(copy->FindSection(SlideSection(n)));
  // Starts right after the range, at Slide7 for First 3 and Count 4, and ends at the first number
  // without a section, not at Total.
  for (int32_t n = mRange.First + mRange.Count; TIniSection* section = copy->FindSection(SlideSection(n)); ++n)
    ReduceToTransition(section);
  // A refused style leaves key empty; the element and the project copy are released by their
  // references.
  if (user->AddStyle(element.Get(), copy.Get()) != kStyleDone) return false;
  element->GetAttribute(u"guid", key);
  return !key.empty();
}

}  // namespace slm
