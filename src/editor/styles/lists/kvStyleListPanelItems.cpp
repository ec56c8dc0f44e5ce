// The property panel of the style lists and its items: time settings, style information, style
// options with their number and text items, and the author.
#include <algorithm>
#include <cmath>

#include "document/options/SlmLanguage.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/controls/edits/kvSpinHelper.h"
#include "editor/controls/layout/kvFrameGroupPanel.h"
#include "editor/styles/builder/kvWizardBuilder.h"
#include "editor/styles/lists/kvStyleListPanel.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "foundation/core/kvLists.h"
#include "foundation/documents/kvIni.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kxWideStrUtils.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

constexpr int32_t kSpacing = 10;
constexpr int32_t kEditWidth = 75;
constexpr int32_t kRowHeight = 23;
// Design units, like the sizes above: each is passed through Scale() where it is used.
constexpr int32_t kCaptionMaxWidth = 240;
constexpr int32_t kPanelSpacer = 5;
const TRgbColor kGroupColour = {0xAA, 0x67, 0x25};          // #2567AA
const TRgbColor kDisabledGroupColour = {0xD5, 0xDF, 0xE5};  // #E5DFD5
const TRgbColor kAuthorColour = {128, 128, 128};
constexpr char16_t kNoAuthor[] = u"Korvell";

// A caption that is a link: a left click fires Click.
TFrameCaption* MakeLink(TFrameControl* owner, TEventHandler* listener) {
  TFrameCaption* link = CreateFrameCaption(owner->CreateChildFrame());
  // Called only for its effect on the caption; the helper it returns is not needed here.
  GetHyperlinkHelper(link);
  link->Events()->AddHandler(kCtlClick, listener);
  return link;
}

TFrameCaption* MakeCaption(TFrameControl* owner) { return CreateFrameCaption(owner->CreateChildFrame()); }

// A caption's width as laid out: its text, at most the design maximum.
int32_t CaptionWidth(TFrameControl* owner, TFrameCaption* caption) {
  // Long translated captions are cut off at the scaled maximum, so they cannot push the edits out
  // of their columns.
  return std::min(caption->GetPreferredWidth(), owner->Scale(kCaptionMaxWidth));
}

// Vertically centred in a row.
void PlaceInRow(TFrameControl* control, int32_t left, int32_t top, int32_t width, int32_t rowHeight) {
  // The height stays between 1 and the row height. With a row of 23 and a preferred height of 17,
  // the control starts 3 below the row's top and ends 3 above its bottom.
  const int32_t height = std::min(rowHeight, std::max(control->GetPreferredHeight(width), 1));
  control->SetBounds(TRect{left, top + (rowHeight - height) / 2, left + width, top + (rowHeight - height) / 2 + height});
}

// A whole number with an optional sign (blanks around allowed); false for anything else.
bool ReadWholeValue(const std::u16string& text, double& value) {
  // On false, value is left as it was, so callers may set their own fallback.
  const std::u16string t = TrimBlanks(text);
  size_t i = t.size() > 0 && (t[0] == u'-' || t[0] == u'+') ? 1 : 0;
  // Covers both an empty text and a lone sign: in each case no digit is left to read.
  if (i == t.size()) return false;
  double result = 0;
  for (size_t k = i; k < t.size(); ++k) {
    // The size check runs before each further digit, which keeps the result bounded however long
    // the text is.
    if (t[k] < u'0' || t[k] > u'9' || result > 1e9) return false;
    result = result * 10 + (t[k] - u'0');
  }
  value = t[0] == u'-' ? -result : result;
  return true;
}

// A number with "." or "," as the point.
bool ReadAnyNumber(const std::u16string& text, double& value) {
  std::u16string point = TrimBlanks(text);
  // Both marks become a point, so a comma is never a thousands separator: "1,5" gives 1.5 and
  // "1,000" gives 1.
  std::replace(point.begin(), point.end(), u',', u'.');
  if (point.empty()) return false;
  try {
    value = StrToFloatW(point);
  } catch (const EConvertError&) {
    return false;
  }
  // Value may already have been written when this returns false, so callers must look at the
  // result first.
  return std::isfinite(value);
}


}  // namespace

// --- item bases ----------------------------------------------------------------------------------

TFrameStylePropListItem::TFrameStylePropListItem(TFrameList* list, int32_t index) : TFrameListItem(list, index) {
  Selectable = false;
}

// Items are always as wide as their list, which is why layouts fit their controls to a given width
// instead of asking for one.
int32_t TFrameStylePropListItem::GetPreferredWidth() { return List ? List->Width() : mWidth; }

TStyleGroupListItem::TStyleGroupListItem(TFrameList* list, int32_t index) : TFrameStylePropListItem(list, index) {
  Group = CreateFrameGroupPanel(CreateChildFrame());
  TFontParams font = GetStyles()->DefaultFont;
  font.TextColor = kGroupColour;
  Group->SetFont(font);
}

// Measuring also places the children, because LayoutContent does both in one pass. The total is
// the group caption, half a spacing, the content and a full spacing; for two-row content of 51 at
// scale 1 that is the caption height plus 66.
int32_t TStyleGroupListItem::GetPreferredHeight(int32_t width) {
  // The item can be asked for its size before the constructor has made the group.
  if (!Group) return 0;
  const int32_t top = Group->CaptionHeight() + Scale(kSpacing) / 2;
  return top + LayoutContent(top, width) + Scale(kSpacing);
}

void TStyleGroupListItem::AfterResize() {
  TFrameStylePropListItem::AfterResize();
  // Placing children can resize the item again, so mLayingOut stops the layout from entering
  // itself.
  if (mLayingOut || !Group) return;
  mLayingOut = true;
  // The group panel covers only its caption strip; the content lies below it as children of the
  // item, not of the group.
  Group->SetBounds(TRect{0, 0, mWidth, std::max(Group->CaptionHeight(), 1)});
  // The top must be the same as in GetPreferredHeight, or the content would no longer fit the
  // measured height.
  LayoutContent(Group->CaptionHeight() + Scale(kSpacing) / 2, mWidth);
  mLayingOut = false;
}

// --- time settings -------------------------------------------------------------------------------

TStyleTimeListItem::TStyleTimeListItem(TFrameList* list, int32_t index) : TStyleGroupListItem(list, index) {
  SpeedLink = MakeLink(this, this);
  Slider = CreateFrameMediaTracker(CreateChildFrame(), nullptr, 1.0, 1.0);
  Slider->Events()->AddHandler(kCtlChange, this);
  SpeedEdit = CreateFrameEdit(CreateChildFrame(), nullptr);
  SpeedEdit->Name = "speed";
  // The spin buttons work within 1 to 100000 percent; typed text is checked separately in
  // SpeedEdited.
  if (TSpinHelper* spin = GetSpinHelper(SpeedEdit, 0)) spin->SetRange(1, 100000, true);
  SpeedEdit->Events()->AddHandler(kCtlChange, this);
  PercentCaption = MakeCaption(this);
  PercentCaption->SetCaption(u"%");
  DurationLink = MakeLink(this, this);
  DurationEdit = CreateFrameTimeEdit(CreateChildFrame(), "duration");
  DurationEdit->TrimZeros = true;
  DurationEdit->Events()->AddHandler(kCtlChange, this);
  // Must stay the last child made: LayoutContent takes a non-null SecondsCaption as the sign that
  // all the others exist.
  SecondsCaption = MakeCaption(this);
  Relabel();
}

void TStyleTimeListItem::Relabel() {
  Group->SetCaption(StyleGeneralText(u"Group_Time", u"?Time Settings"));
  SpeedLink->SetCaption(StyleGeneralText(u"TimeLabel", u"?Speed"));
  DurationLink->SetCaption(StyleGeneralText(u"TimeDuration", u"?Style duration"));
  SecondsCaption->SetCaption(StyleGeneralText(u"Seconds1", u"?s"));
  MarkSizesStale();
}

int32_t TStyleTimeListItem::LayoutContent(int32_t top, int32_t width) {
  if (!SecondsCaption) return 0;  // still being made: children resize the item as they come
  const int32_t s = Scale(kSpacing), row = Scale(kRowHeight), edit = Scale(kEditWidth);
  // Both rows share the wider caption and the wider unit, so the edits and units line up in
  // columns.
  const int32_t caption = std::max(CaptionWidth(this, SpeedLink), CaptionWidth(this, DurationLink));
  const int32_t unit = std::max(PercentCaption->GetPreferredWidth(), SecondsCaption->GetPreferredWidth());
  int32_t x = s;
  PlaceInRow(SpeedLink, x, top, caption, row);
  PlaceInRow(DurationLink, x, top + row + s / 2, caption, row);
  x += caption + s;
  // Edits are aligned to the right but never closer than one spacing to the slider's start. At
  // scale 1 with width 400, captions of 80 and units of 12, x is 100, the edits start at 298 and
  // the slider gets 188.
  const int32_t editLeft = std::max(x + s, width - s - unit - s / 2 - edit);
  PlaceInRow(Slider, x, top, std::max(editLeft - s - x, 1), row);
  PlaceInRow(SpeedEdit, editLeft, top, edit, row);
  PlaceInRow(DurationEdit, editLeft, top + row + s / 2, edit, row);
  PlaceInRow(PercentCaption, editLeft + edit + s / 2, top, unit, row);
  PlaceInRow(SecondsCaption, editLeft + edit + s / 2, top + row + s / 2, unit, row);
  return 2 * row + s / 2;
}

// Worked out from the two durations each time, so it cannot drift from mDuration when the speed
// edit holds unfinished text.
double TStyleTimeListItem::GetSpeed() const { return StyleSpeedFromDuration(mBase, mDuration); }

// The stored factor is a speed: the duration is the base divided by it, so 12000 ms with a factor
// of 1.5 gives 8000 ms. A factor of zero or less counts as 1. Without a positive base there is
// nothing to scale, so the item shows 0 and is disabled. Listeners are not notified.
void TStyleTimeListItem::Fill(int32_t baseMs, double storedFactor) {
  mBase = baseMs;
  const double factor = storedFactor > 0 ? storedFactor : 1;
  const int32_t duration = baseMs > 0 ? static_cast<int32_t>(std::lround(baseMs / factor)) : 0;
  const bool enabled = baseMs > 0;
  SetEnabled(enabled);
  TFontParams font = GetStyles()->DefaultFont;
  font.TextColor = enabled ? kGroupColour : kDisabledGroupColour;
  Group->SetFont(font);
  Show(duration, StyleSpeedFromDuration(baseMs, duration), nullptr);
}

// The single place where the duration and its controls are set. The control named as source is
// left alone, so that text being typed or a slider being dragged is not rewritten under the user;
// null updates all three.
void TStyleTimeListItem::Show(int32_t durationMs, double speed, TFrameControl* source) {
  // Writing to the controls can raise their change events; the edit handlers return at once while
  // this is set.
  mUpdating = true;
  mDuration = durationMs;
  if (source != DurationEdit) DurationEdit->SetValue(durationMs);
  // Read back from the control instead of using durationMs, since the edit may hold the value in
  // its own form. DurationEdited compares with this to drop events that change nothing.
  mLastDuration = DurationEdit->GetValue();
  if (source != SpeedEdit) SpeedEdit->SetText(UTF8ToWide(std::to_string(std::lround(speed))));
  mLastSpeedText = SpeedEdit->GetText();
  if (source != Slider) Slider->SetPosition(static_cast<float>(StyleSliderFromSpeed(speed)));
  mUpdating = false;
}

// Sets the duration from code or from a link click and notifies. It does not look at mLocked;
// callers that must respect the lock check it themselves, as HandleEvent does.
void TStyleTimeListItem::SetDuration(int32_t durationMs) {
  Show(durationMs, StyleSpeedFromDuration(mBase, durationMs), nullptr);
  Notify(kStyleDurationChanged, nullptr);
}

void TStyleTimeListItem::SpeedEdited() {
  if (mUpdating || mLocked || SpeedEdit->GetText() == mLastSpeedText) return;
  // Remembered before the text is checked, so the same unusable text is not examined again on the
  // next event.
  mLastSpeedText = SpeedEdit->GetText();
  double speed = 0;
  // While the text is empty, a lone sign or below 1, the last good duration stays in force and
  // nobody is notified.
  if (!ReadWholeValue(mLastSpeedText, speed) || speed < 1) return;
  // The typed speed is passed on as it is, not recomputed from the rounded duration, so the slider
  // matches the text in the edit.
  Show(StyleDurationFromSpeed(mBase, speed), speed, SpeedEdit);
  Notify(kStyleDurationChanged, nullptr);
}

void TStyleTimeListItem::DurationEdited() {
  if (mUpdating || mLocked || DurationEdit->GetValue() == mLastDuration) return;
  const int64_t value = DurationEdit->GetValue();
  // Source is null in this branch, so the emptied edit is itself refilled with the base duration;
  // in the other branch it keeps what the user typed.
  if (value == 0) {
    // An empty duration means the style's own.
    Show(mBase, 100, nullptr);
  } else {
    // The edit's value is 64 bits wide and mDuration 32, so it is limited before the cast.
    const int32_t duration = static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
    Show(duration, StyleSpeedFromDuration(mBase, duration), DurationEdit);
  }
  Notify(kStyleDurationChanged, nullptr);
}

void TStyleTimeListItem::SliderMoved() {
  if (mUpdating || mLocked) return;
  const int32_t speed = StyleSpeedFromSlider(Slider->Position);
  // The speed edit gets the speed converted from the slider position, while the slider itself is
  // not moved to match it.
  Show(StyleDurationFromSpeed(mBase, speed), speed, Slider);
  Notify(kStyleDurationChanged, nullptr);
}

// Locking covers every way a user can change the time: the edits become read-only, the slider is
// disabled, and mLocked makes the handlers and the links do nothing.
void TStyleTimeListItem::Lock(bool locked) {
  mLocked = locked;
  if (TFrameEditText* text = SpeedEdit->TextControl()) text->SetReadOnly(locked);
  if (TFrameEditText* text = DurationEdit->TextControl()) text->SetReadOnly(locked);
  Slider->SetEnabled(!locked);
}

void TStyleTimeListItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange) {
    if (sender == SpeedEdit) SpeedEdited();
    else if (sender == DurationEdit) DurationEdited();
    else if (sender == Slider) SliderMoved();
  } else if (code == kCtlClick && (sender == SpeedLink || sender == DurationLink) && !mLocked && mBase > 0) {
    SetDuration(mBase);
  }
  TStyleGroupListItem::HandleEvent(sender, code, param);
}

// --- style information ---------------------------------------------------------------------------

std::u16string StyleImageCountsText(int32_t used, int32_t needed) {
  // A style that needs no images is always reported as using none, whatever the caller counted.
  if (needed == 0) used = 0;
  std::u16string need, use;
  // Zero, one and many have separate texts because languages form them differently; only the
  // "many" texts carry a count mark. Needed 3 and used 1 joins StyleImageNeedN, with 3 filled in,
  // and StyleImageUsed1.
  if (needed == 0) need = StyleGeneralText(u"StyleImageNeed0", u"?Style doesn't used images");
  else if (needed == 1) need = StyleGeneralText(u"StyleImageNeed1", u"?Style needs one image");
  else need = ReplaceCountMark(StyleGeneralText(u"StyleImageNeedN", u"?Style needs ## images"), needed);
  if (used == 0) use = StyleGeneralText(u"StyleImageUsed0", u"?You don't used images");
  else if (used == 1) use = StyleGeneralText(u"StyleImageUsed1", u"?You used one image");
  else use = ReplaceCountMark(StyleGeneralText(u"StyleImageUsedN", u"?You used ## images"), used);
  return need + u". " + use;
}

TPropInfoListItem::TPropInfoListItem(TFrameList* list, int32_t index, const std::u16string& aspect)
    : TStyleGroupListItem(list, index), Aspect(aspect) {
  CountsCaption = MakeCaption(this);
  CountsCaption->Name = "counts";
  Relabel();
}

void TPropInfoListItem::Relabel() {
  Group->SetCaption(StyleGeneralText(u"Group_Info", u"?Style Information"));
  CountsCaption->SetCaption(StyleImageCountsText(Used, Needed));
  MarkSizesStale();
}

void TPropInfoListItem::SetImageCounts(int32_t used, int32_t needed) {
  Needed = needed;
  // The corrected count is stored, so a later Relabel builds the same text. Sizes need no refresh,
  // as LayoutContent gives the caption the full width and one fixed row whatever it says.
  Used = needed == 0 ? 0 : used;
  CountsCaption->SetCaption(StyleImageCountsText(Used, Needed));
}

int32_t TPropInfoListItem::LayoutContent(int32_t top, int32_t width) {
  // Null until the constructor has made the caption; a layout before that has no content to place.
  if (!CountsCaption) return 0;
  const int32_t s = Scale(kSpacing), row = Scale(kRowHeight);
  PlaceInRow(CountsCaption, s, top, std::max(1, width - 2 * s), row);
  return row;
}

// --- style options -------------------------------------------------------------------------------

TStyleFunctionItem::TStyleFunctionItem(TFrameList* list, int32_t index, TBaseProp* prop,
                                       const std::u16string& defaultValue)
    : TFrameStylePropListItem(list, index), Prop(prop), DefaultValue(defaultValue) {
  // The property's GUID identifies the option: it names the item and the edit and is the key used
  // in the settings.
  Name = WideToUTF8(prop->GetGuid());
  // Attributes "a" and "b" are the ends of the slider's range; one that is absent or not a whole
  // number counts as 0.
  if (!ReadWholeValue(prop->GetAttribute(u"a"), A)) A = 0;
  if (!ReadWholeValue(prop->GetAttribute(u"b"), B)) B = 0;
  Link = MakeLink(this, this);
  Edit = CreateFrameEdit(CreateChildFrame(), nullptr);
  Edit->Name = Name;
  Slider = AttachEditSlider(this, Edit);
  if (Slider) {
    Slider->Min = A;
    Slider->Max = B;
    Slider->SetDecimals(0);
    Slider->Step = Step();
    Slider->Live = true;
    // The slider writes the edit itself, so a drag gives one change when it ends.
    Slider->OnChange = [this](TScrollHelper* helper, TFrameControl*, int32_t, const std::u16string& text) {
      // mSetting keeps HandleEvent from reporting this write, so the only notification is the one
      // below, sent when no drag is going on. During a drag the edit already shows the new value
      // although listeners have not heard of it.
      mSetting = true;
      Edit->SetText(text);
      mSetting = false;
      if (!helper->IsTracking()) Notify(kStyleOptionChanged, nullptr);
    };
  }
  Edit->Events()->AddHandler(kCtlChange, this);
  // Made last, and AfterResize relies on that: a non-null Measure means that the link and the edit
  // exist too.
  Measure = MakeCaption(this);
  Relabel();
}

void TStyleFunctionItem::Relabel() {
  // The property's own caption serves both as the source of the lookup key and as the fallback
  // text.
  Link->SetCaption(StyleOptionsText(MakeLangKey(Prop->GetCaption()), Prop->GetCaption()));
  const std::u16string measure = Prop->GetMeasure();
  Measure->SetCaption(measure.empty() ? measure : StyleOptionsText(MakeLangKey(measure), measure));
  MarkSizesStale();
}

// The edit takes the text unchanged, even if it is not a number; only the slider needs a number
// and falls back to A. Nothing is notified, so callers acting for the user must call Notify
// afterwards.
void TStyleFunctionItem::SetValue(const std::u16string& value) {
  mSetting = true;
  Edit->SetText(value);
  double number = 0;
  if (Slider) Slider->SetValue(ReadAnyNumber(value, number) ? number : A);
  mSetting = false;
}

std::u16string TStyleFunctionItem::GetValue() const { return Edit->GetText(); }

int32_t TStyleFunctionItem::GetPreferredHeight(int32_t width) {
  (void)width;
  return Scale(kRowHeight) + Scale(kSpacing) / 2;
}

void TStyleFunctionItem::AfterResize() {
  TFrameStylePropListItem::AfterResize();
  if (!Measure) return;
  const int32_t s = Scale(kSpacing), row = Scale(kRowHeight), edit = Scale(kEditWidth);
  const int32_t measure = Measure->GetPreferredWidth();
  // Laid out from the right: measure, edit, then the link in what remains. At scale 1 with width
  // 300 and a measure of 20, the edit starts at 190 and the link gets at most 170, which leaves a
  // gap of 10.
  const int32_t editLeft = std::max(s, mWidth - s - measure - s / 2 - edit);
  PlaceInRow(Link, s, 0, std::max(1, std::min(CaptionWidth(this, Link), editLeft - 2 * s)), row);
  PlaceInRow(Edit, editLeft, 0, edit, row);
  PlaceInRow(Measure, editLeft + edit + s / 2, 0, std::max(measure, 1), row);
}

void TStyleFunctionItem::MouseEvent(TMouseData* mouse) {
  // The wheel over the item scrolls the list, unless the value is being edited.
  if (mouse->Kind == kMouseWheel && Edit->TextControl() && Edit->TextControl()->Focused()) return;
  TFrameStylePropListItem::MouseEvent(mouse);
}

void TStyleFunctionItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Only typing by the user is reported here. Writes from SetValue and the slider are masked by
  // mSetting, and changes during a drag wait for the slider's OnChange.
  if (sender == Edit && code == kCtlChange && !mSetting && !(Slider && Slider->IsTracking())) {
    Notify(kStyleOptionChanged, nullptr);
  } else if (sender == Link && code == kCtlClick) {
    // A click on the caption restores the style's default, not the value stored in the settings.
    SetValue(DefaultValue);
    Notify(kStyleOptionChanged, nullptr);
  }
  TFrameStylePropListItem::HandleEvent(sender, code, param);
}

// The initial text is kept as given for the link to restore; SetValue strips its quotes for
// display.
TStyleTextItem::TStyleTextItem(TFrameList* list, int32_t index, const std::u16string& initialText)
    : TFrameStylePropListItem(list, index), InitialText(initialText) {
  Name = "Text";
  Link = MakeLink(this, this);
  Edit = CreateFrameEdit(CreateChildFrame(), nullptr);
  Edit->Name = "Text";
  Edit->Events()->AddHandler(kCtlChange, this);
  SetValue(initialText);
  Relabel();
}

void TStyleTextItem::Relabel() {
  Link->SetCaption(StyleOptionsLookup ? StyleOptionsText(u"Caption", u"?Text Comment") : u"Text Comment");
  MarkSizesStale();
}

void TStyleTextItem::SetValue(const std::u16string& value) {
  mSetting = true;
  // The edit shows bare text. The quotes belong to the stored form and are put back by
  // TStyleOptionsItem when it writes or returns the value.
  Edit->SetText(DropQuotes(value));
  mSetting = false;
}

std::u16string TStyleTextItem::GetValue() const { return Edit->GetText(); }

int32_t TStyleTextItem::GetPreferredHeight(int32_t width) {
  (void)width;
  return Scale(kRowHeight) + Scale(kSpacing) / 2;
}

void TStyleTextItem::AfterResize() {
  TFrameStylePropListItem::AfterResize();
  // The link is made before the edit, so this one check covers both.
  if (!Edit) return;
  const int32_t s = Scale(kSpacing), row = Scale(kRowHeight);
  const int32_t caption = CaptionWidth(this, Link);
  PlaceInRow(Link, s, 0, caption, row);
  PlaceInRow(Edit, 2 * s + caption, 0, std::max(1, mWidth - 3 * s - caption), row);
}

void TStyleTextItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == Edit && code == kCtlChange && !mSetting) {
    Notify(kStyleOptionChanged, nullptr);
  } else if (sender == Link && code == kCtlClick) {
    SetValue(InitialText);
    Notify(kStyleOptionChanged, nullptr);
  }
  TFrameStylePropListItem::HandleEvent(sender, code, param);
}

// Builds one row for each "function" property that has a key in the style, then a text row if the
// first slide has a text comment. The rows live in an inner list with no theme painting, and
// Numbers and TextItem point to them.
TStyleOptionsItem::TStyleOptionsItem(TFrameList* list, int32_t index, TSlmTemplate* style, TIniSection* settings)
    : TStyleGroupListItem(list, index), Style(style) {
  auto theme = TRef<TListTheme_NoMargins>::Adopt(CreateNoMarginsListTheme(GetStyles()));
  Inner = New<TFrameList>(CreateChildFrame(), theme.Get());
  Inner->NoThemePaint = true;
  for (int32_t i = 0; i < style->PropCount(); ++i) {
    TBaseProp* prop = style->GetProp(i);
    // Properties of other subtypes get no row, and neither do those without a key, since the key
    // supplies the default value.
    if (!prop || prop->GetSubtype() != u"function") continue;
    TBaseKey* key = style->FindKey(prop->GetGuid());
    if (!key) continue;
    auto* number = New<TStyleFunctionItem>(Inner, Inner->Count(), prop, GetKeyValue(key));
    // The default goes in first and a stored setting then replaces it. DefaultValue itself stays
    // the style's own, so a click on the link can still return to it.
    number->SetValue(number->DefaultValue);
    if (TIniItem* stored = settings ? settings->FindKey(prop->GetGuid()) : nullptr) number->SetValue(stored->GetValue());
    number->Events()->AddHandler(kStyleOptionChanged, this);
    Numbers.push_back(number);
  }
  TSlideTemplate* first = style->GetSlide(0);
  if (first && first->HasTextComment()) {
    // The joined comment is looked up as a language key, and is itself the text when there is no
    // translation.
    const std::u16string joined = JoinWithBars(first->GetTextComment());
    TextItem = New<TStyleTextItem>(Inner, Inner->Count(), StyleGeneralText(MakeLangKey(joined), joined));
    if (TIniItem* stored = settings ? settings->FindKey(u"Text") : nullptr) TextItem->SetValue(stored->GetValue());
    TextItem->Events()->AddHandler(kStyleOptionChanged, this);
  }
  Relabel();
}

void TStyleOptionsItem::Relabel() {
  Group->SetCaption(StyleGeneralText(u"Group_Properties", u"?Style Options"));
  for (TStyleFunctionItem* number : Numbers) number->Relabel();
  if (TextItem) TextItem->Relabel();
  // The rows have changed captions, so the inner list must measure them again before this item's
  // own height is asked for.
  Inner->InvalidateItemSizes();
  MarkSizesStale();
}

int32_t TStyleOptionsItem::LayoutContent(int32_t top, int32_t width) {
  if (!Inner) return 0;
  Inner->SetPosition(0, top);
  // The width has to be set before the rows are laid out; the content height is read after that
  // and becomes the list's height, so the inner list shows all its rows without scrolling.
  Inner->SetSize(width, Inner->Height());
  Inner->LayoutItems();
  const int32_t height = Inner->ContentHeight;
  Inner->SetSize(width, height);
  return height;
}

void TStyleOptionsItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Changes in a row are passed on with this item as the sender, which is what the panel checks
  // for. Its own events are excluded, so that it does not answer itself.
  if (code == kStyleOptionChanged && sender != this) Notify(kStyleOptionChanged, nullptr);
  TStyleGroupListItem::HandleEvent(sender, code, param);
}

// Uses the same keys the constructor reads: each number under its property's GUID and the text
// under "Text". The text abc is written as "abc" with quotes, and SetValue removes them on the
// next load.
void TStyleOptionsItem::WriteSettings(TIniSection* section) {
  if (!section) return;
  for (TStyleFunctionItem* number : Numbers) section->WriteString(number->Prop->GetGuid(), number->GetValue());
  if (TextItem) section->WriteString(u"Text", u"\"" + TextItem->GetValue() + u"\"");
}

// Returns values in the form WriteSettings stores, so the text comes with its quotes. An unknown
// name gives false and leaves value unchanged.
bool TStyleOptionsItem::GetValue(const std::u16string& name, std::u16string& value) {
  for (TStyleFunctionItem* number : Numbers)
    if (number->Prop->GetGuid() == name) {
      value = number->GetValue();
      return true;
    }
  if (TextItem && name == u"Text") {
    value = u"\"" + TextItem->GetValue() + u"\"";
    return true;
  }
  return false;
}

// --- author --------------------------------------------------------------------------------------

TStyleInfoListItem::TStyleInfoListItem(TFrameList* list, int32_t index, const std::u16string& author,
                                       const std::u16string& comment)
    : TStyleGroupListItem(list, index) {
  // Rows are made only for texts that are not empty; LayoutContent skips a null row, so it takes
  // no space.
  if (!author.empty()) {
    AuthorRow = MakeCaption(this);
    AuthorRow->Name = "author";
    TFontParams font;
    font.Style = kFontBold;
    font.TextColor = kAuthorColour;
    font.BackMode = kFontBackTransparent;
    // Only the style and the colours are overridden; face and size still come from the normal
    // font.
    AuthorRow->SetFontOverride(font, kFontPartStyle | kFontPartColors);
    AuthorRow->SetCaption(author);
  }
  if (!comment.empty()) {
    CommentRow = New<TFrameMemo>(CreateChildFrame());
    CommentRow->Name = "comment";
    CommentRow->ReadOnly = true;
    CommentRow->SetWordWrap(true);
    CommentRow->AutoHeight = true;
    CommentRow->SetText(comment);
  }
  Relabel();
}

void TStyleInfoListItem::Relabel() {
  Group->SetCaption(StyleGeneralText(u"group_author", u"author?"));
  MarkSizesStale();
}

int32_t TStyleInfoListItem::LayoutContent(int32_t top, int32_t width) {
  const int32_t s = Scale(kSpacing), row = Scale(kRowHeight);
  const int32_t inner = std::max(1, width - 2 * s);
  int32_t y = top;
  if (AuthorRow) {
    PlaceInRow(AuthorRow, s, y, inner, row);
    y += row;
  }
  if (CommentRow) {
    // The memo wraps, so its height depends on the inner width and has to be asked for again at
    // each layout. It never gets less than one row.
    const int32_t height = std::max(row, CommentRow->GetPreferredHeight(inner));
    CommentRow->SetBounds(TRect{s, y, s + inner, y + height});
    y += height;
  }
  // The height used, not the bottom edge: zero when neither row exists, as during construction.
  return y - top;
}

// --- the panel -----------------------------------------------------------------------------------

TFrameStylePropertyPanel::TFrameStylePropertyPanel(TDrawFrame* frame) : TFrameControl(frame) {
  ListBox = CreateFrameListBox(Frame(), "listbox");
  ListBox->ListFillsContent = true;
  ListBox->FitContentWidth = true;
  ListBox->List->NoThemePaint = true;
  // The vertical bar only: the items take the list's width.
}

void TFrameStylePropertyPanel::Paint(TDrawSurface* surface) { surface->FillRect(TRect{0, 0, mWidth, mHeight}, Color); }

void TFrameStylePropertyPanel::AfterResize() {
  TFrameControl::AfterResize();
  // Row heights depend on the width, so the list box is sized first, then the rows are measured
  // and laid out, and the scrolled list is fitted last.
  ListBox->SetBounds(TRect{0, 0, mWidth, mHeight});
  ListBox->List->InvalidateItemSizes();
  ListBox->List->LayoutItems();
  ListBox->FitList();
}

// Rebuilds the whole list for a style; a null style leaves it empty. Settings may be null, in
// which case the speed factor is 1 and the options show their defaults. The updates are bracketed,
// and the layout runs once at the end.
void TFrameStylePropertyPanel::Fill(TRootTemplate* style, int32_t baseMs, TIniSection* settings) {
  TFrameList* list = ListBox->List;
  list->BeginUpdate();
  list->Clear();
  // These point to items of the list just cleared, and must not be used again; the other methods
  // take null as "no such item".
  TimeItem = nullptr;
  InfoItem = nullptr;
  OptionsItem = nullptr;
  AuthorItem = nullptr;
  if (style) {
    list->InsertDivider(0, kPanelSpacer);
    InfoItem = New<TPropInfoListItem>(list, list->Count(), style->GetAspect());
    TimeItem = New<TStyleTimeListItem>(list, list->Count());
    // Key "time" holds a speed factor, not milliseconds; WriteSettings stores it in the same form.
    TimeItem->Fill(baseMs, settings ? ReadFloat(settings->FindKey(u"time"), 1) : 1);
    TimeItem->Events()->AddHandler(kStyleDurationChanged, this);
    // Only TSlmTemplate styles have properties and slides to show; for other kinds the options
    // group is left out.
    auto* slm = dynamic_cast<TSlmTemplate*>(style);
    TSlideTemplate* first = slm ? slm->GetSlide(0) : nullptr;
    if (slm && (slm->PropCount() > 0 || (first && first->HasTextComment()))) {
      OptionsItem = New<TStyleOptionsItem>(list, list->Count(), slm, settings);
      OptionsItem->Events()->AddHandler(kStyleOptionChanged, this);
    }
    const std::u16string author = style->GetAuthor();
    const std::u16string comment = style->GetComment();
    // An author equal to kNoAuthor does not call for the group by itself. If there is a comment,
    // the group is made and the author is passed along with it as it stands.
    if ((!author.empty() && author != kNoAuthor) || !comment.empty())
      AuthorItem = New<TStyleInfoListItem>(list, list->Count(), author, comment);
  }
  // The filled duration counts as already known, so only a later difference is reported. With no
  // time item, -1 stands for none.
  ReportedDuration = TimeItem ? TimeItem->GetDuration() : -1;
  list->EndUpdate();
  list->InvalidateItemSizes();
  list->LayoutItems();
  ListBox->FitList();
}

void TFrameStylePropertyPanel::Relabel() {
  TFrameList* list = ListBox->List;
  // The list also holds the divider put in by Fill, so each item's type is checked before the
  // call.
  for (int32_t i = 0; i < list->Count(); ++i)
    if (auto* item = dynamic_cast<TFrameStylePropListItem*>(list->GetItem(i))) item->Relabel();
  list->InvalidateItemSizes();
  list->LayoutItems();
}

bool TFrameStylePropertyPanel::GetValue(const std::u16string& name, std::u16string& value) {
  // Only style options are looked up here; the speed is available from GetTimeFactor.
  return OptionsItem && OptionsItem->GetValue(name, value);
}

// With no style shown the factor is 1, which leaves a duration unchanged.
double TFrameStylePropertyPanel::GetTimeFactor() { return TimeItem ? TimeItem->GetTimeFactor() : 1; }

void TFrameStylePropertyPanel::SetImageCounts(int32_t used, int32_t needed) {
  if (InfoItem) InfoItem->SetImageCounts(used, needed);
}

void TFrameStylePropertyPanel::LockTimes(bool locked) {
  // Acts on the present time item only. Fill makes a new one and does not call Lock on it.
  if (TimeItem) TimeItem->Lock(locked);
}

void TFrameStylePropertyPanel::WriteSettings(TIniSection* section) {
  if (!section) return;
  section->FindOrAddKey(u"time")->WriteFloat(GetTimeFactor());
  if (OptionsItem) OptionsItem->WriteSettings(section);
}

void TFrameStylePropertyPanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kStyleOptionChanged && sender == OptionsItem && OptionsItem) {
    Notify(kStyleOptionChanged, nullptr);
  } else if (code == kStyleDurationChanged && sender == TimeItem && TimeItem) {
    // The time item notifies on every accepted input, even if the duration comes out the same,
    // such as a link click when it already equals the base. Comparing with ReportedDuration passes
    // on real changes only.
    if (TimeItem->GetDuration() != ReportedDuration) {
      // Stored before notifying, so a listener that causes another event with the same duration
      // does not set off a second report.
      ReportedDuration = TimeItem->GetDuration();
      Notify(kStyleDurationChanged, nullptr);
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

}  // namespace slm
