// The texts, the time arithmetic, the category column and the style list of the style lists.
#include "editor/styles/lists/kvStyleListPanel.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmLanguage.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "editor/styles/lists/kvFrameWizardThemeList.h"
#include "foundation/core/kvLists.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kvWideStringUtils.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {

// Read again on each request, so a lookup installed later changes only the texts fetched after it;
// captions already set keep their text until they are set again.
TStyleTextLookup StyleGeneralLookup;
TStyleTextLookup StyleNameLookup;
TStyleTextLookup StyleOptionsLookup;

namespace {

// Calling an empty std::function throws, so it is tested first and the default stands in.
std::u16string LookUp(const TStyleTextLookup& lookup, const std::u16string& key, const std::u16string& def) {
  return lookup ? lookup(key, def) : def;
}

// The built-in storage's categories find their language texts under this prefix.
constexpr char16_t kBuiltInCategoryPrefix[] = u"korVell-";
constexpr int32_t kListSpacer = 5;
constexpr int32_t kItemBackgroundHeight = 30;
constexpr int32_t kItemExtraHeight = 7;
constexpr int32_t kCountRightInset = 10;
constexpr float kNameFontSize = 10;

}  // namespace

std::u16string StyleGeneralText(const std::u16string& key, const std::u16string& def) {
  return LookUp(StyleGeneralLookup, key, def);
}
std::u16string StyleNameText(const std::u16string& key, const std::u16string& def) {
  return LookUp(StyleNameLookup, key, def);
}
std::u16string StyleOptionsText(const std::u16string& key, const std::u16string& def) {
  return LookUp(StyleOptionsLookup, key, def);
}

// The size test keeps a lone quotation mark from counting as both ends. Only one pair goes: ""a""
// becomes "a", and a text of just two marks becomes empty.
std::u16string DropQuotes(const std::u16string& text) {
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') return text.substr(1, text.size() - 2);
  return text;
}

std::u16string ReplaceCountMark(const std::u16string& text, int32_t count) {
  return ReplaceDoubleMark(text, UTF8ToWide(std::to_string(count)));
}

// --- time settings arithmetic --------------------------------------------------------------------

double StyleSpeedFromDuration(int32_t baseMs, int32_t durationMs) {
  if (durationMs == 0) return 100;
  // The factor 10000.0 makes the product a double, so a base of 300000 ms does not overflow 32
  // bits. Truncation falls on the second decimal: base 3000 and duration 7000 give 4285.7, cut to
  // 4285, which is 42.85 %.
  return std::trunc(10000.0 * baseMs / durationMs) / 100;
}

// Not an exact inverse of StyleSpeedFromDuration, because both truncate: 3000 ms at 42.85 % gives
// 7001, not the 7000 that speed came from. A value sent through both can therefore drift.
int32_t StyleDurationFromSpeed(int32_t baseMs, double speed) {
  if (speed == 0) speed = 100;
  return static_cast<int32_t>(std::trunc(baseMs / (speed / 100)));
}

// Each quarter of the slider covers one doubling of the speed: 25 to 50, 50 to 100, 100 to 200,
// 200 to 400. Within a quarter the place is linear, so 300 % lies at 0.75 + 100 / 800 = 0.875.
// StyleSpeedFromSlider uses the same breakpoints, and the two must change together.
double StyleSliderFromSpeed(double speed) {
  if (speed <= 25) return 0;
  if (speed <= 50) return (speed - 25) / 100;
  if (speed <= 100) return 0.25 + (speed - 50) / 200;
  if (speed <= 200) return 0.5 + (speed - 100) / 400;
  if (speed <= 400) return 0.75 + (speed - 200) / 800;
  return 1;
}

// Places outside 0 to 1 are held at 25 and 400. Place 0.875 gives 200 + 800 * 0.125 = 300, the
// speed StyleSliderFromSpeed put there.
int32_t StyleSpeedFromSlider(double position) {
  double speed;
  if (position <= 0) speed = 25;
  else if (position <= 0.25) speed = 25 + 100 * position;
  else if (position <= 0.5) speed = 50 + 200 * (position - 0.25);
  else if (position <= 0.75) speed = 100 + 400 * (position - 0.5);
  else if (position <= 1) speed = 200 + 800 * (position - 0.75);
  else speed = 400;
  // A place computed from a whole speed lands a hair below it: the speed must come back whole.
  return static_cast<int32_t>(std::trunc(speed + 1e-9));
}

// The factor grows as the duration shrinks: a base of 5000 ms cut to 2000 gives 2.5. The floor
// keeps it above zero even for a base of 0.
double StyleTimeFactor(int32_t baseMs, int32_t durationMs) {
  if (durationMs <= 0) return 1;
  return std::max(0.01, double(baseMs) / durationMs);
}

// A range of 0 to 100 steps by 5, while 0 to 10 would give 0.5 and steps by 1. An empty or
// reversed range also gives 1.
double StyleNumberStep(double a, double b) {
  const double step = 0.05 * (b - a);
  return step < 1 ? 1 : step;
}

// --- names ---------------------------------------------------------------------------------------

std::u16string TStyleNameLocalizator::SortName(const std::u16string& guid) {
  TStyleInfo info;
  // Without a storage or a matching style the identifier itself is the key, so the sort still has
  // something to compare.
  if (!Storage || !Storage->FindStyle(guid, info, kStyleKeyGuid)) return guid;
  return StyleNameText(MakeLangKey(info.Name), info.Name);
}

std::u16string TStyleNameLocalizator::DisplayName(const std::u16string& name) {
  return Localize ? StyleNameText(MakeLangKey(name), name) : name;
}

TListTheme_NoMargins::TListTheme_NoMargins(TControlStyles* styles) : TListTheme(styles) { Margins = TMargins{}; }

TListTheme_NoMargins* CreateNoMarginsListTheme(TControlStyles* styles) {
  auto* theme = New<TListTheme_NoMargins>(styles);
  // The theme list's creation reference becomes the caller's.
  styles->ThemeList()->Remove(theme);
  return theme;
}

// --- categories ----------------------------------------------------------------------------------

TFrameSLMStyleCategoryPanel::TFrameSLMStyleCategoryPanel(TDrawFrame* frame,
                                                         const std::vector<TSLMStyleStorage*>& storages)
    : TFrameControl(frame) {
  mThemeList = New<TFrameWizardThemeList>(CreateChildFrame());
  mThemeList->OnClick = [this](TFrameWizardThemeList*) {
    if (OnContextRequest) OnContextRequest(this);
  };
  // Places in mStorages have a meaning for Fill, which treats the first two differently from the
  // rest. Nulls and repeats are left out, and the storages behind them move up.
  for (TSLMStyleStorage* storage : storages)
    if (storage && std::find(mStorages.begin(), mStorages.end(), storage) == mStorages.end()) mStorages.push_back(storage);
  Fill();
}

void TFrameSLMStyleCategoryPanel::Dispose() {
  // Clearing mThemeList makes the other methods, which test it, do nothing once disposal has
  // begun. The callback captures this and the tab list knows this as a handler, so both ties are
  // cut before the pointer is lost.
  if (!Released() && mThemeList) {
    mThemeList->OnClick = nullptr;
    if (mThemeList->TabList) mThemeList->TabList->Events()->DetachHandler(this);
    mThemeList = nullptr;
  }
  TFrameControl::Dispose();
}

void TFrameSLMStyleCategoryPanel::AfterResize() {
  TFrameControl::AfterResize();
  if (mThemeList) mThemeList->SetBounds(TRect{0, 0, mWidth, mHeight});
}

int32_t TFrameSLMStyleCategoryPanel::GetPreferredWidth() { return mThemeList ? mThemeList->GetPreferredWidth() : 0; }

void TFrameSLMStyleCategoryPanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (mThemeList && sender == mThemeList->TabList && code == kCtlFocusedChildChanged && OnSelectionChanged)
    OnSelectionChanged(this);
  TFrameControl::HandleEvent(sender, code, param);
}

// A storage already present keeps its index and causes no refill. A new one refills at once, so
// OnSelectionChanged runs before this returns.
int32_t TFrameSLMStyleCategoryPanel::AddStorage(TSLMStyleStorage* storage) {
  if (!storage) return -1;
  const auto at = std::find(mStorages.begin(), mStorages.end(), storage);
  if (at != mStorages.end()) return static_cast<int32_t>(at - mStorages.begin());
  mStorages.push_back(storage);
  Fill();
  return static_cast<int32_t>(mStorages.size()) - 1;
}

// Null covers three cases: no active tab, a tab without a theme tag, and data of another class.
// GetCategory and GetSelectedStorage rest on that.
TCategoryTag* TFrameSLMStyleCategoryPanel::SelectedTag() {
  TFrameTabList* list = mThemeList ? mThemeList->TabList : nullptr;
  return list ? dynamic_cast<TCategoryTag*>(TFrameWizardThemeList::TabData(list->GetActiveTab())) : nullptr;
}

std::u16string TFrameSLMStyleCategoryPanel::GetCategory() {
  TCategoryTag* tag = SelectedTag();
  return tag ? tag->Category : std::u16string();
}

TSLMStyleStorage* TFrameSLMStyleCategoryPanel::GetSelectedStorage() {
  TCategoryTag* tag = SelectedTag();
  return tag ? tag->Storage : nullptr;
}

// Two storages may hold a category of the same name, so the storage has to match as well. The new
// focus is reported through HandleEvent, except during Fill, when the list's handler is detached.
bool TFrameSLMStyleCategoryPanel::SelectCategory(const std::u16string& category, TSLMStyleStorage* storage) {
  TFrameTabList* list = mThemeList ? mThemeList->TabList : nullptr;
  if (!list) return false;
  for (int32_t i = 0; i < list->GetTabCount(); ++i) {
    TFrameTab* tab = list->GetTab(i);
    auto* tag = dynamic_cast<TCategoryTag*>(TFrameWizardThemeList::TabData(tab));
    if (tag && tag->Storage == storage && SameTextNormalized(tag->Category, category)) {
      list->SetFocusedChild(tab);
      return true;
    }
  }
  return false;
}

bool TFrameSLMStyleCategoryPanel::SelectNext(bool forward) {
  TFrameTabList* list = mThemeList ? mThemeList->TabList : nullptr;
  if (!list) return false;
  return forward ? list->FocusNextTab(true) : list->FocusPreviousTab(true);
}

void TFrameSLMStyleCategoryPanel::FillStorage(TSLMStyleStorage* storage, const std::u16string& prefix) {
  auto categories = MakeRef<TStringList>();
  storage->GetSubtypes(categories.Get());
  SortStringRange(
      categories.Get(), 0, categories->GetCount(), true,
      [](void*, const std::u16string& key) { return StyleGeneralText(key, key); }, nullptr, prefix);
  for (int32_t i = 0; i < categories->GetCount(); ++i) {
    const std::u16string category = categories->GetString(i);
    const std::u16string caption = StyleGeneralText(MakeLangKey(prefix + category), category);
    // The tab owns the tag by AddTab's default, and AddTab also frees it when no tab could be
    // made. AddTab names the tab after its caption, so the name is then replaced by the category,
    // which does not depend on the language.
    const int32_t at = mThemeList->AddTab(caption, new TCategoryTag(category, storage), -1);
    if (TFrameTab* tab = at >= 0 ? mThemeList->TabList->GetTab(at) : nullptr) tab->Name = WideToUTF8(category);
  }
}

// Rebuilds the tabs and keeps the selection where it can. The category is copied out first,
// because the tag that holds it goes with its tab. The list's handler is off while the tabs
// change, so the focus moves on the way stay silent and the single OnSelectionChanged call near
// the end stands for them all.
void TFrameSLMStyleCategoryPanel::Fill() {
  if (!mThemeList) return;
  TFrameTabList* list = mThemeList->TabList;
  const std::u16string category = GetCategory();
  TSLMStyleStorage* storage = GetSelectedStorage();
  list->Events()->DetachHandler(this);
  while (list->GetTabCount() > 0) mThemeList->DeleteTab(0);
  // The tabs do not follow the storage order: storages 0, 1, 2, 3 appear as 0, 2, 3, 1. The second
  // storage is the user's, and its categories close the column.
  if (!mStorages.empty()) FillStorage(mStorages[0], kBuiltInCategoryPrefix);
  for (size_t i = 2; i < mStorages.size(); ++i) FillStorage(mStorages[i], u"");
  if (mStorages.size() > 1) FillStorage(mStorages[1], u"");
  bool selected = storage && SelectCategory(category, storage);
  // Reached when nothing was selected before or the remembered category has no tab any more; the
  // first selectable tab then takes the focus.
  if (!selected) {
    for (int32_t i = 0; i < list->GetTabCount() && !selected; ++i)
      if (list->GetTab(i)->IsSelectable()) {
        list->SetFocusedChild(list->GetTab(i));
        selected = true;
      }
  }
  mThemeList->Relayout();
  if (OnSelectionChanged) OnSelectionChanged(this);
  // Attached only after the callback, so a selection the callback itself makes in this list is not
  // reported again.
  list->Events()->AddHandler(kCtlFocusedChildChanged, this);
}

// --- style list items ----------------------------------------------------------------------------

std::u16string TFrameStyleListItem::Guid() const { return UTF8ToWide(Name); }

// The taller of the strip and the name with its margins counts, plus the extra height. At a scale
// of 1, a text of 16 with vertical margins of 4 gives max(30, 20) + 7 = 37. An item that has no
// helper yet counts its text as 0.
int32_t TFrameStyleListItem::GetPreferredHeight(int32_t width) {
  (void)width;
  TMargins margins;
  GetMargins(margins);
  auto* helper = FindTag<TStyleListItemHelper>();
  const int32_t text = helper && helper->NameCaption ? helper->NameCaption->GetPreferredHeight(0) : 0;
  return std::max(Scale(kItemBackgroundHeight), text + MarginsVert(margins)) + kItemExtraHeight;
}

// Counts other than 0 and 1 share the N text, so 12 turns "?## images" into "?12 images".
std::u16string StyleImageCountText(int32_t count) {
  if (count == 0) return StyleGeneralText(u"MinMainImageCount0", u"?0 image");
  if (count == 1) return StyleGeneralText(u"MinMainImageCount1", u"?1 image");
  return ReplaceCountMark(StyleGeneralText(u"MinMainImageCountN", u"?## images"), count);
}

TStyleListItemHelper::TStyleListItemHelper(TFrameStyleListItem* item) : mItem(item) {
  Background = CreateFramePanel(item->CreateChildFrame(), nullptr);
  Background->SetColor(0);
  Background->MouseMode = 0;
  NameCaption = CreateFrameCaption(item->CreateChildFrame());
  TFontParams font;
  font.Size = kNameFontSize;
  NameCaption->SetFontOverride(font, kFontPartSize);
  CountCaption = CreateFrameCaption(item->CreateChildFrame());
  // The resize event is what keeps the three parts in place when the item changes size. The tag
  // list entry below lets FindTag find this helper again and holds it for the item.
  item->Events()->AddHandler(kCtlAfterResize, this);
  item->TagList()->Add(this);
}

void TStyleListItemHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == mItem && code == kCtlAfterResize) Relayout();
  TEventHandler::HandleEvent(sender, code, param);
}

void TStyleListItemHelper::SetStyleInfo(const TStyleInfo& info, bool localize) {
  // The first style wins: the style panel's Fill calls this for each variant that shares the item,
  // and later variants must not replace its name and count.
  if (Filled) return;
  Filled = true;
  NameCaption->SetCaption(localize ? StyleNameText(MakeLangKey(info.Name), info.Name) : info.Name);
  CountCaption->SetCaption(StyleImageCountText(info.Count));
  Relayout();
}

// The count is placed first, from the right, and the name gets what is left. At a scale of 1, with
// a width of 200, no margins and a count 50 wide, the count ends at 190, starts at 140, and the
// name takes 0 to 140. In a narrow item the name's width stops at 0.
void TStyleListItemHelper::Relayout() {
  TMargins margins;
  mItem->GetMargins(margins);
  const int32_t width = mItem->Width();
  Background->SetBounds(TRect{0, 0, width, mItem->Scale(kItemBackgroundHeight)});
  const int32_t countWidth = CountCaption->GetPreferredWidth();
  const int32_t countRight = width - margins.Right - mItem->Scale(kCountRightInset);
  const int32_t nameWidth = std::max(0, countRight - countWidth - margins.Left);
  const int32_t nameHeight = NameCaption->GetPreferredHeight(nameWidth);
  const int32_t nameTop = (mItem->Height() - nameHeight) / 2;
  NameCaption->SetBounds(TRect{margins.Left, nameTop, margins.Left + nameWidth, nameTop + nameHeight});
  // The count stands on the name's baseline.
  TTextFontMetrics nameMetrics, countMetrics;
  NameCaption->GetTextMetrics(nameMetrics);
  CountCaption->GetTextMetrics(countMetrics);
  const int32_t countHeight = CountCaption->GetPreferredHeight(countWidth);
  // Ascent is the distance from the top to the baseline. A name at 10 with an ascent of 12 has its
  // baseline at 22, so a count with an ascent of 9 starts at 13.
  const int32_t countTop = nameTop + nameMetrics.Ascent - countMetrics.Ascent;
  CountCaption->SetBounds(TRect{countRight - countWidth, countTop, countRight, countTop + countHeight});
}

TStyleListItemHelper* GetStyleListItemHelper(TFrameStyleListItem* item) {
  if (!item) return nullptr;
  if (auto* helper = item->FindTag<TStyleListItemHelper>()) return helper;
  // The constructor enters the helper in the tag list, so the next call finds it and the item
  // keeps a single helper.
  return New<TStyleListItemHelper>(item);  // the item's tags hold it
}

// --- style list ----------------------------------------------------------------------------------

TFrameSLMStylePanel::TFrameSLMStylePanel(TDrawFrame* frame) : TFrameControl(frame) {
  ListBox = CreateFrameListBox(Frame(), "listbox");
  // The items take the list's width.
  ListBox->ListFillsContent = true;
  ListBox->FitContentWidth = true;
  // Only focus changes come from the list itself; the items get their mouse handler one by one in
  // Fill.
  ListBox->List->Events()->AddHandler(kCtlFocusedChildChanged, this);
}

void TFrameSLMStylePanel::AfterResize() {
  TFrameControl::AfterResize();
  if (ListBox) ListBox->SetBounds(TRect{0, 0, mWidth, mHeight});
}

// Positions here are not list indexes: the spacers fail the cast, so after Fill the item at list
// index 1 is element 0.
std::vector<TFrameStyleListItem*> TFrameSLMStylePanel::StyleItems() const {
  std::vector<TFrameStyleListItem*> items;
  for (int32_t i = 0; i < ListBox->List->Count(); ++i)
    if (auto* item = dynamic_cast<TFrameStyleListItem*>(ListBox->List->GetItem(i))) items.push_back(item);
  return items;
}

std::u16string TFrameSLMStylePanel::GetSelectedGuid() {
  auto* item = dynamic_cast<TFrameStyleListItem*>(ListBox->List->FocusedItem());
  // Focus alone is not enough: an item that has the focus without being selected gives an empty
  // identifier.
  return item && item->Selected ? item->Guid() : std::u16string();
}

void TFrameSLMStylePanel::SelectItem(TFrameStyleListItem* item) {
  ListBox->List->SetFocusedChild(item);
  if (item) ListBox->ScrollFocusedIntoView();
}

// An item carries the identifier of the first variant it was made for. The identifier of another
// variant merged into it finds nothing here.
bool TFrameSLMStylePanel::SelectGuid(const std::u16string& guid) {
  for (TFrameStyleListItem* item : StyleItems())
    if (SameTextNormalized(item->Guid(), guid)) {
      SelectItem(item);
      return true;
    }
  return false;
}

// Collects the category's styles, sorts them by name with high-priority ones in front, and makes
// one item for each run of equal names. The selected identifier is read before the list is
// cleared, since it lives in the items. While mFilling is set, HandleEvent ignores focus changes,
// so the owner hears of the new content once, at the end.
void TFrameSLMStylePanel::Fill(const std::u16string& category, TSLMStyleStorage* storage, bool localize) {
  const std::u16string remembered = GetSelectedGuid();
  mFilling = true;
  TFrameList* list = ListBox->List;
  list->BeginUpdate();
  list->SetFocusedChild(nullptr);
  list->Clear();
  if (storage) {
    list->InsertDivider(0, kListSpacer);
    auto guids = MakeRef<TStringList>();
    int32_t priority = 0;
    for (int32_t i = 0; i < storage->GetIndexCount(); ++i) {
      TStyleInfo info;
      storage->GetStyleInfo(i, info);
      if (info.Guid.empty() || !SameTextNormalized(info.Subtype, category)) continue;
      // A style of a newer version than this program reads is not offered.
      if (!IsStyleEntrySupported(storage->IndexDocument()->FindSection(info.Guid))) continue;
      // Keeps the high-priority styles together at the front, with priority as the border between
      // the two groups. Inserting at 0 reverses their order, which does not matter because the
      // group is sorted below.
      if (info.HighPriority >= 1) {
        guids->Insert(0, info.Guid);
        ++priority;
      } else {
        guids->Add(info.Guid);
      }
    }
    // The sort callback receives this object as a plain pointer, so it has to outlive both sort
    // calls.
    TStyleNameLocalizator names(storage, localize);
    const TSortKeyFunction byName = [](void* object, const std::u16string& guid) {
      return static_cast<TStyleNameLocalizator*>(object)->SortName(guid);
    };
    // The groups are sorted apart so that names never cross the border. With two high-priority
    // styles among five, the ranges are 2 from index 0 and 3 from index 2.
    SortStringRange(guids.Get(), 0, priority, false, byName, &names, u"");
    SortStringRange(guids.Get(), priority, guids->GetCount() - priority, false, byName, &names, u"");
    TFrameStyleListItem* previous = nullptr;
    std::u16string previousName;
    for (int32_t i = 0; i < guids->GetCount(); ++i) {
      TStyleInfo info;
      if (!storage->FindStyle(guids->GetString(i), info, kStyleKeyGuid)) continue;
      TFrameStyleListItem* item = previous;
      // Variants are merged only when they stand next to each other, which the sort by name brings
      // about. Fade, Zoom, Zoom gives two items, and the second carries the identifier of the
      // first Zoom. Variants on both sides of the priority border can still get an item each.
      if (!previous || !SameTextNormalized(info.Name, previousName)) {
        item = New<TFrameStyleListItem>(list, list->Count());
        item->Name = WideToUTF8(info.Guid);
        item->Events()->AddHandler(kCtlMouse, this);
        previous = item;
        previousName = info.Name;
      }
      GetStyleListItemHelper(item)->SetStyleInfo(info, localize);
    }
    list->InsertDivider(list->Count(), kListSpacer);
  }
  list->EndUpdate();
  ListBox->FitList();
  if (!SelectGuid(remembered)) {
    // Index 0 is the leading spacer, so the first style stands at 1. With no styles, index 1 is
    // the closing spacer, the cast gives null and the selection is cleared; without a storage the
    // list is empty and the result is the same.
    TFrameListItem* first = list->Count() > 1 ? list->GetItem(1) : nullptr;
    SelectItem(first && first->IsSelectable() ? dynamic_cast<TFrameStyleListItem*>(first) : nullptr);
  }
  mFilling = false;
  // The items are new: their owner reads the selection again even when it kept its identifier.
  mLastSelected = GetSelectedGuid();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

// A press or double click with a modifier held is left to the base handling that follows in
// HandleEvent.
void TFrameSLMStylePanel::ItemMouse(TFrameStyleListItem* item, TMouseData* mouse) {
  if (mouse->Modifiers() != 0) return;
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonRight) {
    // The selection moves before the request goes out, so whoever answers it and asks for the
    // selected identifier gets the item under the mouse.
    if (!item->Selected) SelectItem(item);
    ListBox->ScrollFocusedIntoView();
    if (OnContextRequest) OnContextRequest(this);
  } else if (mouse->Kind == kMouseDouble && mouse->Button == kButtonLeft) {
    if (OnDoubleClick) OnDoubleClick(this);
  }
}

void TFrameSLMStylePanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlMouse && param) {
    if (auto* item = dynamic_cast<TFrameStyleListItem*>(sender)) ItemMouse(item, static_cast<TMouseData*>(param));
  } else if (code == kCtlFocusedChildChanged && ListBox && sender == ListBox->List && !mFilling) {
    // The focus event is compared by identifier, so a focus change that ends on the same style
    // does not make the owner load it again. Fill sets mLastSelected itself, which keeps this
    // comparison right after a rebuild.
    const std::u16string now = GetSelectedGuid();
    if (now != mLastSelected) {
      mLastSelected = now;
      if (OnSelectionChanged) OnSelectionChanged(this);
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

}  // namespace slm
