/*
 * Makes the value cells of an options list and translates between an option's text and the state
 * of the control that shows it. Plain controls share one proxy cell driven by a small value
 * function, while the combo, track bar, float edit and list box have cell classes of their own
 * whose Setup takes items or ranges. Setup has to come before the value, because the items and
 * ranges decide how the text is read. On a write, AccessValue gives back the value from before it,
 * since the old state is read first.
 */
#include "toolkit/options/kvFrameOptionsProps.h"

#include <algorithm>

#include "foundation/core/kxSysUtils.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kxWideStrUtils.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/popups/kvFrameMediaControls.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {

namespace {

// The value is "1" or "0"; on a write every text but "1", the empty one included, unchecks. As in
// the other value functions, current is filled before newText is used, so the two must not be the
// same string.
void RadioButtonValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* radio = static_cast<TFrameRadioButton*>(control);
  current = radio->Checked ? u"1" : u"0";
  if (write && newText != current) radio->SetChecked(newText == u"1");
}

// Has a third state, "2" for grayed, which is tested first so that it is never reported as plain
// checked or unchecked.
void CheckBoxValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* check = static_cast<TFrameCheckBox*>(control);
  current = check->State == kCheckGrayed ? u"2" : check->IsChecked() ? u"1" : u"0";
  if (!write || newText == current) return;
  if (newText == u"2") check->SetState(kCheckGrayed);
  else check->SetChecked(newText == u"1");
}

// The text passes through unchanged; writing what the edit already holds leaves the control alone.
void EditValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* edit = static_cast<TFrameEdit*>(control);
  current = edit->GetText();
  if (write && newText != current) edit->SetText(newText);
}

void EditTextValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* edit = static_cast<TFrameEditText*>(control);
  current = edit->GetText();
  if (write && newText != current) edit->SetText(newText);
}

// The value is the button's own caption, the same text the base Setup fills, so whichever of setup
// and value comes last is shown. Unlike its neighbours it sets the caption even when the text is
// equal.
void ButtonCaptionValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  TFrameCaption* caption = static_cast<TFrameButton*>(control)->Caption();
  current = caption->Text;
  if (write) caption->SetCaption(newText);
}

void SpeedButtonValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* button = static_cast<TFrameSpeedButton*>(control);
  current = button->Down ? u"1" : u"0";
  if (write && newText != current) button->SetDown(newText == u"1");
}

// The first occurrence of from replaced by to.
std::u16string WithFirstReplaced(std::u16string text, char16_t from, char16_t to) {
  const size_t at = text.find(from);
  if (at != std::u16string::npos) text[at] = to;
  return text;
}

// A locale without a separator (0) falls back to the point, so callers can put the result into a
// text unchecked.
char16_t ProgramDecimalSeparator() {
  const char16_t separator = LocalFormats().DecimalSeparator;
  return separator != 0 ? separator : u'.';
}

// Parameter ids of the number cells.
constexpr int32_t kParamMin = 0;
constexpr int32_t kParamMax = 1;
constexpr int32_t kParamDecimals = 2;
constexpr int32_t kParamDefault = 3;

// "Dec" and "Decimals" share one id, so a setup text may use either spelling.
void AddRangeParams(TParamInfoList& list) {
  AddParamInfo(list, u"Min", kParamMin);
  AddParamInfo(list, u"Max", kParamMax);
  AddParamInfo(list, u"Dec", kParamDecimals);
  AddParamInfo(list, u"Decimals", kParamDecimals);
}

// The parameter names, shared by every cell of a kind; built with the first cell.
TParamInfoList& TrackBarParams() {
  static TParamInfoList list;
  if (ParamInfoCount(list) == 0) AddRangeParams(list);
  return list;
}

TParamInfoList& FloatEditParams() {
  static TParamInfoList list;
  // The count guards the static list, so the names are added once and not again for each new cell.
  if (ParamInfoCount(list) == 0) {
    AddRangeParams(list);
    AddParamInfo(list, u"Def", kParamDefault);
    AddParamInfo(list, u"Default", kParamDefault);
  }
  return list;
}

TByteString ParamBytes(const std::string& value) {
  return TByteString{MakeDynByteArray(value.data(), static_cast<int32_t>(value.size()))};
}

// Min, Max and Decimals of the number cells; false for another id.
bool ApplyRangeParam(int32_t id, const std::string& value, double& min, double& max, int32_t& decimals) {
  switch (id) {
    case kParamMin: min = ParamBytes(value).ToFloat(); return true;
    case kParamMax: max = ParamBytes(value).ToFloat(); return true;
    case kParamDecimals: decimals = ParamBytes(value).ToInt(); return true;
    default: return false;
  }
}

}  // namespace

void TOptionsPropProxy::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  // Without a control or a function the value reads as empty and a write is dropped.
  if (mControl == nullptr || ValueFunc == nullptr) {
    current.clear();
    return;
  }
  ValueFunc(mControl, newText, write, current);
}

TComboProp::TComboProp(TDrawFrame* frame) : TOptionsProp(frame) {
  mButton = AllocFrameButton(CreateChildFrame(), nullptr);
  mButton->SetWidthFlags(0);
  mButton->Caption()->SetAlignment(kCaptionAlignLeft);
  // The button's caption doubles as the cell's caption and as the place where the chosen item is
  // kept; AccessValue finds the value by that text.
  SetControls(mButton, mButton->Caption());
  TFrameControl* root = GetRootControl(this);
  mCombo = AttachComboToButton(root != nullptr ? static_cast<TFrameControl*>(root) : this, mButton, true);
}

void TComboProp::Setup(const std::u16string& text) {
  mSetup = text;
  // mItems and the combo's items are filled from the same list, so an index means the same entry
  // in both. "Low|Mid|High" shows "Low" and reads as "0"; an empty setup text leaves the caption
  // as it was.
  mItems = SplitOptionItems(text, u'|');
  mCombo->Items->Clear();
  mCombo->AddItems(mItems);
  if (!mItems.empty()) mButton->Caption()->SetCaption(mItems[0]);
}

void TComboProp::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  // Exact comparison; of equal items the last one counts.
  const std::u16string& shown = mButton->Caption()->Text;
  current.clear();
  // Searches from the end: with "A|B|A" a shown "A" reads as "2", even after "0" was written. A
  // caption that matches no item reads as empty.
  for (size_t i = mItems.size(); i-- > 0;)
    if (mItems[i] == shown) {
      current = IntToStrW(static_cast<int32_t>(i));
      break;
    }
  if (!write) return;
  // A text that is no integer reads as both defaults.
  const int32_t index = StrToIntDefW(newText, -1);
  // Tells a real -1 from a text that is no integer: "abc" gives -1 and then 0, so the write is
  // ignored, while "-1" gives -1 both times and goes on. Like any index outside the items, it then
  // blanks the caption.
  if (index == -1 && StrToIntDefW(newText, 0) == 0) return;
  mButton->Caption()->SetCaption(index >= 0 && index < static_cast<int32_t>(mItems.size())
                                     ? mItems[static_cast<size_t>(index)]
                                     : std::u16string());
}

namespace {

// A radio button or check box from its factory hook, captioned by the setup text, unchecked.
template <class T>
TOptionsProp* AllocCheckedProp(TDrawFrame* frame, T* (*alloc)(TDrawFrame* frame, TControlStyles* styles),
                               TOptionsValueFunc valueFunc) {
  // The control is made on a child frame of the cell, so the cell has to exist first.
  auto* prop = New<TOptionsPropProxy>(frame, valueFunc);
  T* control = alloc(prop->CreateChildFrame(), nullptr);
  control->SetAutoSize(false);
  // A radio that takes the focus checks itself; a new cell starts unchecked.
  control->SetChecked(false);
  control->CaptionControl()->SetAlignment(kCaptionAlignLeft);
  prop->SetControls(control, control->CaptionControl());
  return prop;
}

}  // namespace

TOptionsProp* AllocRadioButtonProp(TDrawFrame* frame) {
  return AllocCheckedProp(frame, _AllocFrameRadioButton, &RadioButtonValue);
}

TOptionsProp* AllocCheckBoxProp(TDrawFrame* frame) { return AllocCheckedProp(frame, _AllocFrameCheckBox, &CheckBoxValue); }

TOptionsProp* AllocEditProp(TDrawFrame* frame) {
  auto* prop = New<TOptionsPropProxy>(frame, &EditValue);
  prop->SetControls(CreateFrameEdit(prop->CreateChildFrame(), nullptr), nullptr);
  return prop;
}

TOptionsProp* AllocComboProp(TDrawFrame* frame) { return New<TComboProp>(frame); }

TOptionsProp* AllocEditTextProp(TDrawFrame* frame) {
  auto* prop = New<TOptionsPropProxy>(frame, &EditTextValue);
  prop->SetControls(CreateFrameEditText(prop->CreateChildFrame(), nullptr), nullptr);
  return prop;
}

TOptionsProp* AllocButtonProp(TDrawFrame* frame) {
  auto* prop = New<TOptionsPropProxy>(frame, &ButtonCaptionValue);
  TFrameButton* button = AllocFrameButton(prop->CreateChildFrame(), nullptr);
  button->SetWidthFlags(0);
  prop->SetControls(button, button->Caption());
  return prop;
}

TOptionsProp* AllocSpeedButtonProp(TDrawFrame* frame) {
  auto* prop = New<TOptionsPropProxy>(frame, &SpeedButtonValue);
  TFrameSpeedButton* button = _AllocFrameSpeedButton(prop->CreateChildFrame(), nullptr);
  button->Toggle = true;
  prop->SetControls(button, button->CaptionControl());
  return prop;
}

// Variables, not functions like the other creators: they start out null and have to be assigned
// before they can make a cell.
TOptionsPropCreator AllocColorProp = nullptr;
TOptionsPropCreator AllocMultilineProp = nullptr;
TOptionsPropCreator AllocMemoProp = nullptr;

// --- track bar -----------------------------------------------------------------------------------

TOptionsPropTrackBar::TOptionsPropTrackBar(TDrawFrame* frame) : TOptionsProp(frame) {
  AssignParamInfoList(Params, TrackBarParams());
  SetControls(CreateFrameMediaTracker(CreateChildFrame(), nullptr, 1.0, 1.0), nullptr);
}

TFrameMediaTracker* TOptionsPropTrackBar::Slider() const { return static_cast<TFrameMediaTracker*>(mControl); }

// Only the parameters named in the text change; the others keep their present values, as nothing
// is reset first.
void TOptionsPropTrackBar::Setup(const std::u16string& text) {
  ParseParamText(Params, text, [this](int32_t id, const std::string& value) { return ApplyTextParam(id, value); });
}

bool TOptionsPropTrackBar::ApplyTextParam(int32_t id, const std::string& value) {
  return ApplyRangeParam(id, value, Min, Max, Decimals);
}

// The slider holds a fraction of the range and the text the number: with Min 10 and Max 20, "15"
// sets position 0.5, which reads back as 10 + 0.5 * 10 = 15.
void TOptionsPropTrackBar::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  const double p = Slider()->Position;
  // Position 0 is ambiguous: it is either Min or no value at all, and HasNumber tells which.
  // Reading a position above 0 sets the flag, so a slider later moved back to 0 reads as Min and
  // not as empty.
  if (HasNumber || p > 0) {
    current = FloatToStrW(std::max(Decimals, 0), Min + p * (Max - Min));
    HasNumber = true;
  } else {
    current.clear();
  }
  if (!write || newText == current) return;
  double x = 0;
  // Max > Min is tested before the division below, so an empty or reversed range never reaches it.
  // Such a range, an empty text or one that is no number puts the slider at 0 and makes the value
  // empty.
  HasNumber = !newText.empty() && Max > Min && StrToFloatAnySep(newText, x);
  Slider()->SetPositionEx(false, HasNumber ? static_cast<float>((x - Min) / (Max - Min)) : 0.0f);
}

// --- float edit ----------------------------------------------------------------------------------

TOptionsPropFloatEdit::TOptionsPropFloatEdit(TDrawFrame* frame) : TOptionsProp(frame) {
  AssignParamInfoList(Params, FloatEditParams());
  Edit = CreateFrameEdit(CreateChildFrame(), nullptr);
  SetControls(Edit, nullptr);
  // Focus changes need a handler of their own, because HandleEvent rewrites the shown text on
  // them.
  Edit->Events()->AddHandler(kCtlFocusChanged, this);
}

void TOptionsPropFloatEdit::Setup(const std::u16string& text) {
  // Resets everything first, so a second setup does not inherit settings from the one before.
  // Equal Min and Max mean no range, and Decimals of -1 means the text is kept as typed.
  Min = 0.0;
  Max = 0.0;
  Default = 0.0;
  Decimals = -1;
  ParseParamText(Params, text, [this](int32_t id, const std::string& value) { return ApplyTextParam(id, value); });
}

bool TOptionsPropFloatEdit::ApplyTextParam(int32_t id, const std::string& value) {
  if (id == kParamDefault) {
    Default = ParamBytes(value).ToFloat();
    return true;
  }
  return ApplyRangeParam(id, value, Min, Max, Decimals);
}

// A text that does not parse becomes Default, and Default is clamped too: with Min 1, Max 10 and
// Default 0, "abc" gives 1. Without Min < Max the number is left unbounded.
double TOptionsPropFloatEdit::Clamp(const std::u16string& text) const {
  double x = 0;
  if (!StrToFloatAnySep(text, x)) x = Default;
  if (Min < Max) x = std::clamp(x, Min, Max);
  return x;
}

void TOptionsPropFloatEdit::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  const char16_t separator = ProgramDecimalSeparator();
  // Free text: no parsing, range or rounding, only the first separator is swapped. With a comma as
  // separator, "1,5" in the edit reads as "1.5", and a written "1.5" is shown as "1,5".
  if (Decimals < 0) {
    current = WithFirstReplaced(Edit->GetText(), separator, u'.');
    if (write) Edit->SetText(WithFirstReplaced(newText, u'.', separator));
    return;
  }
  // Once a number has been there the flag stays set, so an edit emptied by the user is passed
  // through Clamp like other text instead of reading as empty. Only writing an empty text clears
  // it.
  HasNumber = HasNumber || !Edit->GetText().empty();
  if (HasNumber) current = FloatToStrW(Decimals, Clamp(Edit->GetText()));
  else current.clear();
  if (!write) return;
  HasNumber = !newText.empty();
  std::u16string shown;
  // The edit shows the clamped number and not newText: with Min 0 and Max 10, writing "25" shows
  // 10.
  if (HasNumber) FloatToStrSep(Clamp(newText), Decimals, separator, shown);
  Edit->SetText(shown);
}

void TOptionsPropFloatEdit::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Notes typed text as it appears, so that clearing the edit before the next read still counts as
  // having had a number.
  if (code == kCtlChange && Edit != nullptr && !Edit->GetText().empty()) HasNumber = true;
  // Reading and writing back the value brings the shown text into line with it: with Decimals set,
  // an out-of-range entry is replaced by the clamped number when the focus changes.
  if (code == kCtlFocusChanged && sender == Edit) SetValueText(GetValueText());
  TOptionsProp::HandleEvent(sender, code, param);
}

// --- list box ------------------------------------------------------------------------------------

TOptionsPropListBox::TOptionsPropListBox(TDrawFrame* frame) : TOptionsProp(frame) {
  // The box makes its own frame below the parent frame it is given.
  ListBox = CreateFrameListBox(Frame(), std::string());
  ListBox->ListFillsContent = true;
  ListBox->LimitContentWidth = true;
  SetControls(ListBox, nullptr);
}

// The inner list gives the height, so the cell asks for what its items need at that width.
int32_t TOptionsPropListBox::GetPreferredHeight(int32_t width) { return ListBox->List->GetPreferredHeight(width); }

void TOptionsPropListBox::Setup(const std::u16string& text) {
  mSetup = text;
  Items = SplitOptionItems(text, u'|');
  ListBox->List->Clear();
  // Items are added in the order of the text, so a list position is also the index stored as the
  // value.
  for (const std::u16string& item : Items) ListBox->List->AddItem(item);
}

void TOptionsPropListBox::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  TFrameList* list = ListBox->List;
  current.clear();
  // The first selected item counts; with none selected the value is empty. If several are
  // selected, writing the index of the first returns early and leaves the others selected.
  for (int32_t i = 0; i < list->Count(); ++i)
    if (list->GetItem(i)->Selected) {
      current = IntToStrW(i);
      break;
    }
  if (!write || newText == current) return;
  list->DeselectAll();
  const int32_t index = StrToIntDefW(newText, -1);
  // The old selection is already gone here, so when the index yields no item the list ends up with
  // nothing selected.
  if (TFrameListItem* item = list->GetItem(index)) item->SetSelected(true);
}

TOptionsProp* AllocTrackBarProp(TDrawFrame* frame) { return New<TOptionsPropTrackBar>(frame); }
TOptionsProp* AllocFloatEditProp(TDrawFrame* frame) { return New<TOptionsPropFloatEdit>(frame); }
TOptionsProp* AllocListBoxProp(TDrawFrame* frame) { return New<TOptionsPropListBox>(frame); }

}  // namespace slm
