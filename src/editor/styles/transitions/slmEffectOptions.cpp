/*
 * Builds the rows that show and edit a transition's options, and converts between the stored
 * option texts and the controls. BuildEffectOptionRows picks a builder by the transition's name;
 * the builder adds lines, creates each value cell with an Alloc creator, names it by its option
 * key and hands it the stored text. The cell's converter puts that text into the control and reads
 * the control back in the same form. Names outside the family table get rows described by the
 * transition's own userprops. Ranges, items and button layouts must be in place before the value
 * is set.
 */
#include "editor/styles/transitions/slmEffectOptions.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <vector>

#include "editor/controls/buttons/kvFrameButtonTable.h"
#include "editor/controls/edits/kvFrameSpinEditHelper.h"
#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/styles/transitions/slmEffectIcons.h"
#include "editor/styles/transitions/slmEffectPresets.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/kvImage.h"
#include "render/effects/SlmEffManager.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {

// A layout text for ReadButtonTableText: col and row give the grid, used holds a digit per cell in
// row order (0 hidden, 1 shown, 2 shown as the "all" button), and icons holds a strip index per
// cell. These eight cells take icons 8 to 15, the second row of the direction strip, and have no
// "all" button.
const char16_t kGateDirections[] = u"col:4;row:2;used:11111111;icons:8-9-10-11-12-13-14-15";
const char16_t kEightDirections[] = u"col:3;row:3;used:111121111;icons:0-1-2-3--4-5-6-7";
// Same cells as kEightDirections with the icons in opposite order: the first cell shows icon 7
// instead of 0. The digits of the stored value still follow the cells, not the icons.
const char16_t kEightDirectionsReversed[] = u"col:3;row:3;used:111121111;icons:7-6-5-4--3-2-1-0";
// Only the cross of a 3 x 3 grid is shown. The empty entries between the dashes stand for cells
// without a picture, so cells 1, 3, 5 and 7 get icons 1, 3, 4 and 6, and cell 4 is the "all"
// button.
const char16_t kFourDirections[] = u"col:3;row:3;used:010121010;icons:-1--3--4--6-";

namespace {

// The 8 x 3 cells of the direction strip; icon indexes run from 0 to 23.
constexpr int32_t kStripIconCount = 24;
constexpr int32_t kPercentDecimals = 3;
constexpr int32_t kSecondsDecimals = 3;
// Design pixels.
constexpr int32_t kCheckListWidth = 200;
constexpr int32_t kChoiceExtraMargin = 10;
constexpr int32_t kWideColumn = 300;
constexpr int32_t kCaptionGap = 20;
// User properties read at most: a transition file asking for billions must not stall the dialog.
constexpr int32_t kMaxUserProps = 1000;

std::u16string Narrowable(const std::u16string& text) {
  std::u16string t = text;
  std::replace(t.begin(), t.end(), u',', u'.');
  return t;
}

// Accepts a comma as decimal point, blanks around the number and a leading plus, which from_chars
// would refuse. The whole text must be one finite number: "1,5" gives 1.5, while "12abc",
// "1.234,5" and "inf" fail. After a failure value may already hold a partial result (12 for
// "12abc"), so callers must use it only on true.
bool ParseNumber(const std::u16string& text, double& value) {
  std::string bytes;
  for (char16_t c : Narrowable(text)) {
    if (c > 127) return false;
    bytes += static_cast<char>(c);
  }
  const size_t first = bytes.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = bytes.find_last_not_of(" \t");
  const char* begin = bytes.data() + first;
  const char* end = bytes.data() + last + 1;
  if (*begin == '+') ++begin;
  const auto [at, error] = std::from_chars(begin, end, value);
  return error == std::errc() && at == end && std::isfinite(value);
}

TFrameEdit* EditOf(TFrameControl* control) { return dynamic_cast<TFrameEdit*>(control); }

// An edit without a slider counts as having no decimals, so NumberValue then rounds to whole
// numbers.
int32_t SliderDecimals(TFrameControl* control) {
  TScrollHelper* slider = FindEditSlider(control);
  return slider ? slider->Decimals() : 0;
}

void ShowText(TFrameEdit* edit, const std::u16string& text) {
  if (edit && edit->GetText() != text) edit->SetText(text);
}

// Radio items of a check list keep one checked: the one checked last.
class TRadioKeeper : public TEventHandler {
 public:
  explicit TRadioKeeper(TFrameCheckList* list) : mList(list) { list->Events()->AddHandler(kCtlChange, this); }
  // Compares the present checks with those remembered and lets the first newly checked radio item
  // win, unchecking the others. With 10 remembered and the second item checked, the state is 11;
  // the first item is cleared and 01 is remembered. Unchecking an item starts nothing, so a list
  // may end up with none checked. Check box items never win, which leaves ordinary check lists
  // alone.
  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    if (code == kCtlChange && sender == mList) {
      std::vector<bool> now;
      for (int32_t i = 0; i < mList->Count(); ++i) now.push_back(mList->IsChecked(i));
      for (int32_t i = 0; i < mList->Count(); ++i) {
        const bool was = static_cast<size_t>(i) < mLast.size() && mLast[static_cast<size_t>(i)];
        if (!now[static_cast<size_t>(i)] || was || !dynamic_cast<TFrameRadioButton*>(mList->GetItem(i))) continue;
        for (int32_t j = 0; j < mList->Count(); ++j)
          if (j != i && now[static_cast<size_t>(j)]) {
            mList->SetChecked(j, false);
            now[static_cast<size_t>(j)] = false;
          }
        break;
      }
      mLast = now;
    }
    TEventHandler::HandleEvent(sender, code, param);
  }
  // Needed after items were added or a value was written by code: the next change is then compared
  // with that state and not with an older one, which would make loaded checks look new.
  void Remember() {
    mLast.clear();
    for (int32_t i = 0; i < mList->Count(); ++i) mLast.push_back(mList->IsChecked(i));
  }

 protected:
  ~TRadioKeeper() override = default;

 private:
  TFrameCheckList* mList;
  std::vector<bool> mLast;
};

// Builds the cell for durations and for counts. A duration is edited in seconds with steps of 0.5,
// a count in whole steps from a starting text of 0. Both ranges begin at 0; a caller that needs
// another lower limit sets it afterwards, as MosaicRows does.
TOptionsProp* NewSpinProp(TDrawFrame* frame, TOptionsValueFunc convert, bool duration) {
  TOptionsPropProxy* prop = duration ? static_cast<TOptionsPropProxy*>(New<TOptionsPropProxy_>(frame, convert))
                                     : New<TOptionsPropProxy>(frame, convert);
  TFrameEdit* edit = CreateFrameEdit(prop->CreateChildFrame(), nullptr);
  edit->SetSize(prop->Scale(kOptionCellWidth), edit->Height());
  TSpinEditHelper* spin = GetSpinEditHelper(edit);
  spin->SetRange(0, 2147483647.0);
  spin->Separator = u'.';
  if (duration) {
    spin->StepSize = 0.5;
    spin->SetMode(1);
    spin->Decimals = 1;
  } else {
    edit->SetText(u"0");
    spin->StepSize = 1;
    spin->SetMode(0);
  }
  prop->SetControls(edit, nullptr);
  return prop;
}

// The range and decimals given here are those of the creator and hold until SetSliderRange
// replaces them. If no slider could be attached, the cell remains a plain edit.
TOptionsProp* NewSliderProp(TDrawFrame* frame, TOptionsValueFunc convert, double min, double max, int32_t decimals) {
  auto* prop = New<TOptionsPropProxy>(frame, convert);
  TFrameEdit* edit = CreateFrameEdit(prop->CreateChildFrame(), nullptr);
  edit->SetSize(prop->Scale(kOptionCellWidth), edit->Height());
  if (TScrollHelper* slider = AttachEditSlider(prop, edit)) {
    slider->Separator = u'.';
    slider->Min = min;
    slider->Max = max;
    slider->SetDecimals(decimals);
  }
  prop->SetControls(edit, nullptr);
  return prop;
}

// A fixed table of one strip kind; the button's edge is the base plus the margin times the scale.
TOptionsProp* NewFixedTableProp(TDrawFrame* frame, TEffectIconStrip strip, int32_t columns, int32_t rows,
                                int32_t baseExtra, int32_t margin) {
  // The strip is a single row of icons whatever the grid: the nine pivot icons lie side by side
  // but fill a 3 x 3 table, cell i taking icon i.
  auto* prop = New<TOptionsPropProxyEx>(frame, &TableValue);
  TFrameButtonTable* table = CreateFrameButtonTable(prop->CreateChildFrame());
  table->SetGrid(columns, rows);
  std::vector<int32_t> cells(static_cast<size_t>(columns * rows));
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<int32_t>(i);
  table->SetImageStrip(LoadEffectIconStrips(strip), columns * rows, 1, cells);
  const double s = table->GetStyles()->ScaleX;
  // Asked only after the strips are set, since the button size must match the strip in use; a
  // negative level counts as 0. For the turn table at level 0 the base is 20 + 10 = 30, and at
  // scale 1 the margin of 10 makes the button 40 wide.
  const int32_t level = std::max(table->AppliedLevel(), 0);
  const int32_t base = EffectIconEdge(level) + baseExtra;
  // The table scales the margin itself (truncated); its buttons are square.
  table->SetButtonGeometry(TPoint{base, base}, TPoint{margin, margin});
  // Rounded to whole pixels, ties to the even number in the default rounding mode: scale 1.25
  // gives 3.75 and so 4, scale 1.5 gives 4.5 and also 4. The gap must be set before the table is
  // measured.
  table->SetGap(static_cast<int32_t>(std::nearbyint(3 * s)));
  table->SetSize(table->GetPreferredWidth(), table->GetPreferredHeight(0));
  prop->SetControls(table, nullptr);
  return prop;
}

TOptionsLine* AddLine(TFrameOptionsList* list, int32_t format) { return list->AddLine(format); }

TOptionsProp* AddCaption(TOptionsLine* line, const std::u16string& text) {
  return line->AddProp(AllocLinkCaptionProp, text, {});
}

// A value cell named by the key, showing the value (also an empty one, as its converter shows it).
TOptionsProp* AddValue(TOptionsLine* line, TOptionsPropCreator creator, const std::u16string& name,
                       const std::u16string& value, const std::u16string& setup = {}) {
  TOptionsProp* prop = line->AddProp(creator, setup, {});
  if (!prop) return nullptr;
  // The name is the option key under which the row's value is stored again, so it must equal the
  // key the value was read from.
  prop->SetControlName(name);
  prop->SetValueText(value);
  return prop;
}

std::u16string Read(TEffectProp* effect, const char16_t* key) { return ReadValue(effect, key); }

void AddHeader(TFrameOptionsList* list, const TEffectTranslator& tr, const std::u16string& key, const std::u16string& def) {
  list->AddSectionHeader(tr(key, def), -1);
}

void AddSpacer(TFrameOptionsList* list) { AddLine(list, kFormatFull)->AddProp(AllocSpacerProp, {}, {}); }

// A check box cell named by the key: "1" checked.
TOptionsProp* AddCheck(TOptionsLine* line, const std::u16string& caption, const std::u16string& name,
                       const std::u16string& value) {
  // The caption travels as the cell's setup text, the value as its checked state.
  TOptionsProp* prop = AddValue(line, AllocCheckBoxProp, name, value, caption);
  if (auto* box = dynamic_cast<TFrameCheckBox*>(PropControl(prop))) box->SetAutoSize(true);
  return prop;
}

// A table cell alone on a format-2 line; single choice disables its "all" button.
TOptionsProp* AddTable(TFrameOptionsList* list, TOptionsPropCreator creator, const std::u16string& name,
                       const std::u16string& value, bool single, const std::u16string& preset = {}) {
  TOptionsLine* line = AddLine(list, kFormatCaptioned);
  const std::u16string setup = single ? u"1" : u"";
  TOptionsProp* prop = line->AddProp(creator, setup, {});
  if (!prop) return nullptr;
  // A preset table has no buttons of its own until the layout is read. Reading it enables every
  // button and only then chooses the "all" button, so Setup has to run afterwards to disable that
  // button in single choice. The line is laid out again because the table's size changed after the
  // cell was added. The value comes last, as TableValue assigns its digits to the visible buttons.
  if (!preset.empty()) {
    ReadButtonTableText(dynamic_cast<TFrameButtonTable*>(prop->Control()), preset);
    prop->Setup(setup);
    if (auto* table = dynamic_cast<TFrameButtonTable*>(prop->Control()))
      table->SetSize(table->GetPreferredWidth(), table->GetPreferredHeight(0));
    line->LayoutProps();
  }
  prop->SetControlName(name);
  prop->SetValueText(value);
  return prop;
}

TOptionsProp* AddCheckList(TFrameOptionsList* list, int32_t format, const std::u16string& name,
                           const std::u16string& value, bool single, const std::vector<std::u16string>& captions) {
  TOptionsProp* prop = AddLine(list, format)->AddProp(AllocCheckListProp, {}, {});
  // The items must exist before the value is set: CheckListValue writes only to items already in
  // the list and would drop the digits of later ones.
  AddCheckListItems(prop, captions, single);
  prop->SetControlName(name);
  prop->SetValueText(value);
  return prop;
}

TOptionsProp* AddSlider(TOptionsLine* line, TOptionsPropCreator creator, const std::u16string& name,
                        const std::u16string& value, double min, double max, int32_t decimals) {
  TOptionsProp* prop = line->AddProp(creator, {}, {});
  // The decimals must be set before the value. NumberValue rounds to the slider's decimals, and
  // the number creator starts with none, so a 3dvolume of 0.25 would be shown and read back as 0.
  SetSliderRange(prop, min, max, decimals);
  prop->SetControlName(name);
  prop->SetValueText(value);
  return prop;
}

// --- family builders ----------------------------------------------------------------------------

int32_t Counted(TFrameOptionsList* list, int32_t before) { return list->LineCount() - before; }

// Like the other builders, returns the number of lines without the closing spacer, which here
// leaves 0 although a line was added.
int32_t NothingRows(TEffectProp*, TFrameOptionsList* list, bool, const TEffectTranslator&, TFrameControl*) {
  AddSpacer(list);
  return 0;
}

int32_t DurationRows(TEffectProp* effect, TFrameOptionsList* list, bool, const TEffectTranslator& tr, TFrameControl*) {
  const int32_t n = AddDurationRows(effect, list, tr);
  AddSpacer(list);
  return n;
}

int32_t HourhandRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr,
                     TFrameControl*) {
  const int32_t before = list->LineCount();
  AddCommonRows(effect, list, tr);
  AddHeader(list, tr, u"Directions", u"Directions?");
  // The action digits belong to the two turn buttons and the direction digits to the pivot
  // buttons. The offset below is stored as a fraction and edited as a percentage: 0.25 appears as
  // 25.
  AddTable(list, AllocTwoIconTableProp, u"action", Read(effect, u"action"), single);
  AddHeader(list, tr, u"Variants", u"Variants?");
  AddTable(list, AllocPivotTableProp, u"direction", Read(effect, u"direction"), single);
  AddHeader(list, tr, u"Offset", u"Offset?");
  TOptionsLine* line = AddLine(list, kFormatColumns);
  AddValue(line, AllocPercentSliderProp, u"offset", Read(effect, u"offset"));
  AddCaption(line, u"%");
  const int32_t n = Counted(list, before);
  AddSpacer(list);
  return n;
}

int32_t ShapesRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr,
                   TFrameControl*) {
  const int32_t before = list->LineCount();
  AddCommonRows(effect, list, tr);
  AddHeader(list, tr, u"Directions", u"Directions?");
  AddCheckList(list, kFormatCaptioned, u"action", Read(effect, u"action"), single,
               {tr(u"ToCenter", u"To the center?"), tr(u"FromCenter", u"From the center?")});
  AddHeader(list, tr, u"shapes", u"Shapes?");
  AddTable(list, AllocShapeTableProp, u"direction", Read(effect, u"direction"), single);
  AddHeader(list, tr, u"CenterOfEffect", u"Center of effect?");
  TOptionsLine* line = AddLine(list, kFormatColumns);
  // Both centre coordinates keep the creator's own range of 0 to 100 without decimals, as AddValue
  // sets no other.
  AddValue(line, AllocNumberSliderProp, u"centerx", Read(effect, u"centerx"));
  AddCaption(line, u"x");
  AddValue(line, AllocNumberSliderProp, u"centery", Read(effect, u"centery"));
  const int32_t n = Counted(list, before);
  AddSpacer(list);
  return n;
}

int32_t PresetFamilyRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr,
                         const char16_t* preset, bool common) {
  const int32_t before = list->LineCount();
  // The common block holds the smoothing line besides the duration; families without that option
  // get the duration alone.
  if (common) AddCommonRows(effect, list, tr);
  else AddDurationRows(effect, list, tr);
  AddHeader(list, tr, u"Directions", u"Directions?");
  AddTable(list, AllocPresetTableProp, u"direction", Read(effect, u"direction"), single, preset);
  const int32_t n = Counted(list, before);
  AddSpacer(list);
  return n;
}

int32_t GatesRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr, TFrameControl*) {
  return PresetFamilyRows(effect, list, single, tr, kGateDirections, true);
}

int32_t PageRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr, TFrameControl*) {
  return PresetFamilyRows(effect, list, single, tr, kEightDirections, true);
}

int32_t PushRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr, TFrameControl*) {
  return PresetFamilyRows(effect, list, single, tr, kFourDirections, false);
}

int32_t SlideRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr,
                  TFrameControl* chooser) {
  // The count comes from PushRows, so neither its spacer nor the second one added here is part of
  // it.
  const int32_t n = PushRows(effect, list, single, tr, chooser);
  AddSpacer(list);
  return n;
}

int32_t MosaicRows(TEffectProp* effect, TFrameOptionsList* list, bool, const TEffectTranslator& tr, TFrameControl*) {
  const int32_t before = list->LineCount();
  AddDurationRows(effect, list, tr);
  AddHeader(list, tr, u"Parts", u"Parts?");
  TOptionsLine* line = AddLine(list, kFormatColumns);
  // The two counts share one line and read as "cols x rows": the caption follows only the key that
  // begins with c. The lower limit is raised to 1 because the count creator allows 0.
  for (const char16_t* key : {u"cols", u"rows"}) {
    TOptionsProp* count = AddValue(line, AllocCountProp, key, Read(effect, key));
    if (auto* edit = EditOf(PropControl(count))) GetSpinEditHelper(edit)->SetRange(1, 2147483647.0);
    if (key[0] == u'c') AddCaption(line, u"x");
  }
  AddHeader(list, tr, u"Appearance", u"Appearence?");
  // The key's spelling is that of the stored option and serves as control name too; changing it in
  // one place would part the row from its value.
  AddSlider(AddLine(list, kFormatColumns), AllocNumberSliderProp, u"appearence", Read(effect, u"appearence"), 1, 100, 0);
  const int32_t n = Counted(list, before);
  AddSpacer(list);
  return n;
}

int32_t CurlingRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr,
                    TFrameControl*) {
  const int32_t before = list->LineCount();
  AddDurationRows(effect, list, tr);
  AddHeader(list, tr, u"Action", u"Action?");
  AddCheckList(list, kFormatColumns, u"action", Read(effect, u"action"), single,
               {tr(u"Unfolding", u"Unfolding?"), tr(u"Folding", u"Folding?")});
  AddHeader(list, tr, u"Directions", u"Directions?");
  AddTable(list, AllocPresetTableProp, u"direction", Read(effect, u"direction"), single, kEightDirectionsReversed);
  AddHeader(list, tr, u"Options", u"Options?");
  TOptionsProp* pipe = AddLine(list, kFormatWide)->AddProp(AllocChoiceProp, {}, {});
  // The items go in before the value, which is the one-based number of an item: a pipe value of 2
  // selects the second entry.
  AddChoiceItems(pipe, {tr(u"RollingPipe", u"Rolling up to pipe?"), tr(u"ParallelMotion", u"Parallel motion?"),
                        tr(u"BothVariants", u"Both variants?")});
  pipe->SetControlName(u"pipe");
  pipe->SetValueText(Read(effect, u"pipe"));
  TOptionsLine* radius = AddLine(list, kFormatTable);
  AddCaption(radius, tr(u"Radius", u"Radius?"));
  AddValue(radius, AllocPercentSliderProp, u"radius", Read(effect, u"radius"));
  AddCaption(radius, u"%");
  TOptionsLine* colour = AddLine(list, kFormatTable);
  AddCheck(colour, tr(u"BackSideColor", u"Color of the Back Side?"), u"usecolor", Read(effect, u"usecolor"));
  // AllocColorProp is a creator held in a variable and may be unset; the line then keeps just its
  // check box.
  if (AllocColorProp) AddValue(colour, AllocColorProp, u"color", Read(effect, u"color"), u"Color_HEX");
  TOptionsLine* volume = AddLine(list, kFormatTable);
  AddCheck(volume, tr(u"Volume3D", u"3D Volume?"), u"usevolume", Read(effect, u"usevolume"));
  AddSlider(volume, AllocNumberSliderProp, u"3dvolume", Read(effect, u"3dvolume"), 0.05, 0.5, 2);
  const int32_t n = Counted(list, before);
  AddSpacer(list);
  // Has to follow the last table line, since the column positions come from the widths of the
  // cells of all such lines.
  SetupTableColumns(list);
  return n;
}

int32_t FlipRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr,
                 TFrameControl* chooser) {
  const int32_t before = list->LineCount();
  // PushRows closes with a spacer of its own. It lies between the two blocks here and is therefore
  // counted, unlike the spacer added at the end.
  PushRows(effect, list, single, tr, chooser);
  AddHeader(list, tr, u"Options", u"Options?");
  TOptionsLine* volume = AddLine(list, kFormatTable);
  AddCaption(volume, tr(u"Volume3D", u"3D Volume?"));
  AddSlider(volume, AllocNumberSliderProp, u"3dvolume", Read(effect, u"3dvolume"), 0.05, 0.5, 2);
  AddCheck(AddLine(list, kFormatFull), tr(u"RotationAxisMiddleSlide", u"Rotation axis in the middle of slide?"),
           u"spin_center", Read(effect, u"spin_center"));
  AddCheck(AddLine(list, kFormatFull), tr(u"NonLinearSpeed", u"Non-linear speed?"), u"nonlinear_speed",
           Read(effect, u"nonlinear_speed"));
  const int32_t n = Counted(list, before);
  AddSpacer(list);
  SetupTableColumns(list);
  return n;
}

int32_t SwapRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr,
                 TFrameControl* chooser) {
  const int32_t before = list->LineCount();
  PushRows(effect, list, single, tr, chooser);
  AddHeader(list, tr, u"Options", u"Options?");
  struct TSlider {
    const char16_t* Caption;
    const char16_t* Key;
    double Min, Max;
    int32_t Decimals;
  };
  // One table line per option, each slider with its own range and decimals: distance runs from 0.5
  // to 3 in hundredths, depth and angle in whole numbers. The caption text is also the language
  // key, and with "?" added the fallback, as in "Depth?".
  for (const TSlider& s : {TSlider{u"Depth", u"depth", 1, 10, 0}, TSlider{u"Distance", u"distance", 0.5, 3, 2},
                           TSlider{u"Angle", u"angle", 0, 90, 0}}) {
    TOptionsLine* line = AddLine(list, kFormatTable);
    AddCaption(line, tr(s.Caption, std::u16string(s.Caption) + u"?"));
    AddSlider(line, AllocNumberSliderProp, s.Key, Read(effect, s.Key), s.Min, s.Max, s.Decimals);
  }
  const int32_t n = Counted(list, before);
  AddSpacer(list);
  SetupTableColumns(list);
  return n;
}

int32_t CustomRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr,
                   TFrameControl*) {
  const int32_t before = list->LineCount();
  AddDurationRows(effect, list, tr);
  AddUserPropRows(effect, list, single, tr);
  const int32_t n = Counted(list, before);
  AddSpacer(list);
  return n;
}

// Measures by means of a real caption control on a temporary child frame of the list, so that the
// list's own text settings can apply. The control is freed again; without a frame the width is 0.
int32_t MeasureCaption(TFrameOptionsList* list, const std::u16string& text) {
  TDrawFrame* frame = list->CreateChildFrame();
  if (!frame) return 0;
  TFrameCaption* caption = CreateFrameCaption(frame);
  caption->SetCaption(text);
  const int32_t width = caption->GetPreferredWidth();
  caption->Free();
  return width;
}

void SetColumns(TFrameOptionsList* list, int32_t format, const std::vector<int32_t>& columns) {
  TOptionsLineFormat* f = list->GetLineFormat(format);
  f->Columns = columns;
}

}  // namespace

// --- numbers ------------------------------------------------------------------------------------

std::u16string OptionNumberText(double value, int32_t decimals) {
  // Decimals are held within 0 to 18 whatever a definition asks for. A rounded negative value can
  // come out as "-0", which would differ as text from "0" though the number is the same.
  std::u16string text = FloatToStrW(std::clamp(decimals, 0, 18), value);
  if (text == u"-0") text = u"0";
  return text;
}

double ReadOptionNumber(const std::u16string& text) {
  // ParseNumber may have stored the readable start of a bad text, so its result decides: "12abc"
  // gives 0, not 12.
  double value = 0;
  return ParseNumber(text, value) ? value : 0.0;
}

// --- converters ---------------------------------------------------------------------------------

void SecondsValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  // The converters share one contract. With write they first put newText into the control; in
  // either case they then read the control and return its state in current, so the caller gets the
  // normalised text and not its own. A control of the wrong type is left alone and current stays
  // as it was.
  TFrameEdit* edit = EditOf(control);
  if (!edit) return;
  if (write) {
    // The option is stored in whole milliseconds and shown in seconds: 1500 appears as 1.5. Three
    // decimals are enough to keep each millisecond. A text that is no integer counts as 0.
    const int32_t ms = StrToIntDefW(newText, 0);
    ShowText(edit, OptionNumberText(ms * 0.001, kSecondsDecimals));
  }
  const double seconds = ReadOptionNumber(edit->GetText());
  // Rounding comes before the conversion because 1000 times a decimal fraction may fall just below
  // the whole number. The clamp keeps the cast within 32 bits: 3000000 seconds would be 3000000000
  // ms and become 2147483647.
  const double ms = std::nearbyint(seconds * 1000.0);
  current = IntToStrW(static_cast<int32_t>(std::clamp(ms, -2147483648.0, 2147483647.0)));
}

// The text passes through an integer both ways, so anything unreadable is shown and returned as 0.
void IntegerValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  TFrameEdit* edit = EditOf(control);
  if (!edit) return;
  if (write) ShowText(edit, IntToStrW(StrToIntDefW(newText, 0)));
  current = IntToStrW(StrToIntDefW(edit->GetText(), 0));
}

// Display and result use the slider's decimals, which makes them part of the stored precision:
// with none, 2.4 is stored as 2.
void NumberValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  TFrameEdit* edit = EditOf(control);
  if (!edit) return;
  const int32_t decimals = SliderDecimals(control);
  if (write) ShowText(edit, OptionNumberText(ReadOptionNumber(newText), decimals));
  current = OptionNumberText(ReadOptionNumber(edit->GetText()), decimals);
}

// Stores a fraction and shows a percentage, each with three decimals. 0.25 appears as 25 and
// returns as 0.25. The fraction sets the precision: 12.34 entered is read back as 0.123, a tenth
// of a percent being the smallest step that survives.
void PercentValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  TFrameEdit* edit = EditOf(control);
  if (!edit) return;
  if (write) ShowText(edit, OptionNumberText(ReadOptionNumber(newText) * 100.0, kPercentDecimals));
  current = OptionNumberText(ReadOptionNumber(edit->GetText()) * 0.01, kPercentDecimals);
}

// The value holds a digit per visible button, leaving out hidden cells and the "all" button, so
// positions in the text are not cell numbers. With kFourDirections the visible buttons are cells
// 1, 3, 5 and 7, and "0110" presses cells 3 and 5. Missing digits count as 0, surplus ones are
// ignored. The "all" button goes down only when every counted button is down, and never for a
// table without any.
void TableValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* table = dynamic_cast<TFrameButtonTable*>(control);
  if (!table) return;
  TFrameButton* all = table->GetMasterButton();
  std::vector<TFrameButton*> counted;
  for (int32_t i = 0; i < table->ButtonCount(); ++i)
    if (TFrameButton* b = table->GetButton(i); b && b != all && b->IsVisible()) counted.push_back(b);
  if (write) {
    bool every = !counted.empty();
    for (size_t k = 0; k < counted.size(); ++k) {
      const bool down = k < newText.size() && newText[k] == u'1';
      counted[k]->SetDown(down);
      every = every && down;
    }
    if (all) all->SetDown(every);
  }
  current.clear();
  for (TFrameButton* b : counted) current += b->Down ? u'1' : u'0';
}

void CheckListValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* list = dynamic_cast<TFrameCheckList*>(control);
  if (!list) return;
  if (write) {
    for (int32_t k = 0; k < list->Count(); ++k)
      list->SetChecked(k, static_cast<size_t>(k) < newText.size() && newText[static_cast<size_t>(k)] == u'1');
    // The written checks become the keeper's starting point, so the next click is judged against
    // the loaded value.
    if (auto* keeper = list->FindTag<TRadioKeeper>()) keeper->Remember();
  }
  current.clear();
  for (int32_t k = 0; k < list->Count(); ++k) current += list->IsChecked(k) ? u'1' : u'0';
}

// The value is the one-based number of the item whose text the button shows. An empty value keeps
// a caption already there; otherwise an unreadable, zero or negative number selects item 1. With
// three items, "2" shows the second and "7" clears the caption, which then reads back as an empty
// value.
void ChoiceValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* button = dynamic_cast<TFrameButton*>(control);
  TComboHelper* combo = button ? FindComboHelper(button) : nullptr;
  if (!combo || !combo->Items) return;
  TStringList* items = combo->Items;
  if (write) {
    const std::u16string& shown = button->Caption()->Text;
    if (!(newText.empty() && !shown.empty())) {
      int32_t index = StrToIntDefW(newText, 1);
      if (index <= 0) index = 1;
      button->Caption()->SetCaption(index <= items->GetCount() ? items->GetString(index - 1) : std::u16string());
    }
  }
  current.clear();
  const std::u16string& caption = button->Caption()->Text;
  // The caption is the only record of the choice, so the number is found by comparing texts; of
  // two items with equal text the first is returned.
  for (int32_t i = 0; i < items->GetCount(); ++i)
    if (items->GetString(i) == caption) {
      current = IntToStrW(i + 1);
      break;
    }
}

// --- cells ----------------------------------------------------------------------------------------

void TOptionsPropProxyEx::Setup(const std::u16string& text) {
  TOptionsPropProxy::Setup(text);
  // "1" marks single choice, where pressing all directions at once makes no sense for one
  // transition. The table must already have its "all" button, which is why AddTable calls Setup
  // again after reading a layout.
  if (text != u"1") return;
  if (auto* table = dynamic_cast<TFrameButtonTable*>(Control()))
    if (TFrameButton* all = table->GetMasterButton()) all->SetEnabled(false);
}

TOptionsProp* AllocDurationProp(TDrawFrame* frame) { return NewSpinProp(frame, &SecondsValue, true); }
TOptionsProp* AllocCountProp(TDrawFrame* frame) { return NewSpinProp(frame, &IntegerValue, false); }
TOptionsProp* AllocNumberSliderProp(TDrawFrame* frame) { return NewSliderProp(frame, &NumberValue, 0, 100, 0); }
TOptionsProp* AllocPercentSliderProp(TDrawFrame* frame) { return NewSliderProp(frame, &PercentValue, 0, 100, 0); }
// The limits are percentages with one decimal, so the stored thickness lies between 0.001 and 2.
TOptionsProp* AllocSmoothLineProp(TDrawFrame* frame) { return NewSliderProp(frame, &PercentValue, 0.1, 200, 1); }

TOptionsProp* AllocTwoIconTableProp(TDrawFrame* frame) {
  return NewFixedTableProp(frame, TEffectIconStrip::Turn, 2, 1, 10, 10);
}
TOptionsProp* AllocPivotTableProp(TDrawFrame* frame) {
  // Nine icons of a one-row strip arranged as 3 x 3; the button's size is the icon's edge without
  // an addition, plus the scaled margin.
  return NewFixedTableProp(frame, TEffectIconStrip::Pivot, 3, 3, 0, 10);
}
TOptionsProp* AllocShapeTableProp(TDrawFrame* frame) {
  return NewFixedTableProp(frame, TEffectIconStrip::Shape, 3, 1, 0, 20);
}

TOptionsProp* AllocCheckListProp(TDrawFrame* frame) {
  auto* prop = New<TOptionsPropProxyEx>(frame, &CheckListValue);
  TFrameCheckList* list = CreateFrameCheckList(prop->CreateChildFrame());
  // The keeper points back to this list and hangs on the list's own tags, where CheckListValue and
  // AddCheckListItems look it up. It is attached to each list, as radio or check items are decided
  // only when they are added.
  list->TagList()->Add(New<TRadioKeeper>(list));
  prop->SetControls(list, nullptr);
  return prop;
}

// The table starts without grid and pictures; ReadButtonTableText supplies both, followed by Setup
// and the value.
TOptionsProp* AllocPresetTableProp(TDrawFrame* frame) {
  auto* prop = New<TOptionsPropProxyEx>(frame, &TableValue);
  TFrameButtonTable* table = CreateFrameButtonTable(prop->CreateChildFrame());
  table->SetGap(static_cast<int32_t>(std::nearbyint(3 * table->GetStyles()->ScaleX)));
  prop->SetControls(table, nullptr);
  return prop;
}

TOptionsProp* AllocChoiceProp(TDrawFrame* frame) {
  auto* prop = New<TOptionsPropProxyEx>(frame, &ChoiceValue);
  TFrameButton* button = AllocFrameButton(prop->CreateChildFrame(), nullptr);
  button->SetWidthFlags(0);
  button->Caption()->SetAlignment(kCaptionAlignLeft);
  TFrameControl* root = GetRootControl(prop);
  // A cell with no root control above it is passed in the root's place.
  AttachComboToButton(root ? static_cast<TFrameControl*>(root) : prop, button, true);
  prop->SetControls(button, button->Caption());
  // Room for the drop-down arrow beyond the caption.
  prop->MarginRight += prop->Scale(kChoiceExtraMargin);
  return prop;
}

// The first item becomes the caption if none is shown yet. ChoiceValue relies on this: an empty
// value keeps the caption, so a fresh choice without a stored value reads back as "1". Called
// after the value was set, the items would come too late, as the number could not be matched to a
// text.
void AddChoiceItems(TOptionsProp* choice, const std::vector<std::u16string>& items) {
  auto* button = dynamic_cast<TFrameButton*>(PropControl(choice));
  TComboHelper* combo = button ? FindComboHelper(button) : nullptr;
  if (!combo) return;
  combo->AddItems(items);
  if (button->Caption()->Text.empty() && !items.empty()) button->Caption()->SetCaption(items.front());
}

void SetSliderRange(TOptionsProp* prop, double min, double max, int32_t decimals) {
  // Does nothing for a cell without a slider. The text already shown is not converted again, so
  // the call belongs before SetValueText.
  if (TScrollHelper* slider = FindEditSlider(PropControl(prop))) {
    slider->Min = min;
    slider->Max = max;
    slider->SetDecimals(decimals);
  }
}

// All captions of one call become items of the same kind. The list is then sized to its content
// but at least 200 design pixels wide, and its line, if the cell is on one, is laid out again for
// the new size. The keeper takes over the unchecked items so that its memory has the right length.
void AddCheckListItems(TOptionsProp* prop, const std::vector<std::u16string>& captions, bool radio) {
  auto* list = dynamic_cast<TFrameCheckList*>(PropControl(prop));
  if (!list) return;
  for (const std::u16string& caption : captions) {
    if (radio) list->AddRadioButton()->CaptionControl()->SetCaption(caption);
    else list->AddCheckBox()->CaptionControl()->SetCaption(caption);
  }
  list->SetSize(std::max(list->GetPreferredWidth(), list->Scale(kCheckListWidth)), list->GetPreferredHeight(0));
  if (auto* keeper = list->FindTag<TRadioKeeper>()) keeper->Remember();
  if (prop->Line) prop->Line->LayoutProps();
}

// Turns a layout text into a grid of direction buttons. False means only that the text was empty;
// a nil table still gives true with nothing done. The earlier state is replaced throughout,
// disabled buttons included, so the caller has to repeat Setup and write the value again.
bool ReadButtonTableText(TFrameButtonTable* table, const std::u16string& text) {
  if (text.empty()) return false;
  if (!table) return true;
  const TButtonTableCells cells = ReadButtonTableCells(text);
  // The old "all" button is dropped before the grid changes, since its cell may not exist in the
  // new one or may be an ordinary button there.
  table->SetMasterButton(-1, -1);
  table->SetGrid(cells.Columns, cells.Rows);
  const int32_t count = table->ButtonCount();
  const std::u16string used = ReadLayoutField(text, u"used");
  int32_t all = -1;
  for (int32_t k = 0; k < count; ++k) {
    TFrameButton* button = table->GetButton(k);
    if (!button) continue;
    // Cells beyond the end of the digits are hidden, as are those with any digit other than 1 or
    // 2. Should several cells carry a 2, the last becomes the "all" button.
    const char16_t digit = static_cast<size_t>(k) < used.size() ? used[static_cast<size_t>(k)] : u'0';
    button->SetVisible(digit == u'1' || digit == u'2');
    button->SetEnabled(true);
    if (digit == u'2') all = k;
  }
  std::vector<int32_t> icons(static_cast<size_t>(count));
  // Without an icons field the cells take the strip's icons in order, starting again at 0 after
  // 23.
  for (int32_t k = 0; k < count; ++k) icons[static_cast<size_t>(k)] = k % kStripIconCount;
  const std::u16string list = ReadLayoutField(text, u"icons");
  if (!list.empty()) {
    const std::vector<std::u16string> entries = SplitOptionItems(list, u'-');
    // The entries replace the default cell by cell: an empty, unreadable or out-of-range one means
    // no icon, while cells past the end of the list keep the default. In "0-1-2-3--4-5-6-7" the
    // fifth entry is empty, so the centre of the 3 x 3 grid has no picture and the next cell takes
    // icon 4.
    for (size_t k = 0; k < entries.size() && k < icons.size(); ++k) {
      const int32_t index = entries[k].empty() ? -1 : StrToIntDefW(entries[k], -1);
      icons[k] = index >= 0 && index < kStripIconCount ? index : -1;
    }
  }
  // A button without icon shows none rather than the picture of an earlier layout.
  for (int32_t k = 0; k < count; ++k)
    if (icons[static_cast<size_t>(k)] < 0) {
      const TPoint at = table->CellOf(k);
      table->SetButtonImage(at.X, at.Y, nullptr);
    }
  table->SetImageStrip(LoadEffectIconStrips(TEffectIconStrip::Directions), kStripColumns, kStripRows, icons);
  if (all >= 0) {
    const TPoint at = table->CellOf(all);
    table->SetMasterButton(at.X, at.Y);
  }
  // The size is measured last because it depends on the grid, the strips and the gap.
  table->SetGap(static_cast<int32_t>(std::nearbyint(3 * table->GetStyles()->ScaleX)));
  table->SetSize(table->GetPreferredWidth(), table->GetPreferredHeight(0));
  return true;
}

// --- rows -------------------------------------------------------------------------------------------

int32_t AddDurationRows(TEffectProp* effect, TFrameOptionsList* list, const TEffectTranslator& tr) {
  const int32_t before = list->LineCount();
  // The duration stands under a header of its own here, whereas AddCommonRows puts the same words
  // beside the field. Both name the cell "time", so a transition's rows should contain only one of
  // the two blocks.
  AddHeader(list, tr, u"TransitionEffectDuration", u"Transition effect duration?");
  TOptionsLine* line = AddLine(list, kFormatColumns);
  const std::u16string time = Read(effect, u"time");
  AddValue(line, AllocDurationProp, u"time", time, time);
  AddCaption(line, tr(u"Seconds1", u"s?"));
  return Counted(list, before);
}

// The two captions fill the first column of the captioned format, whose width
// SetupOptionLineFormats takes from exactly these texts. A longer caption added here has to be
// measured there too.
int32_t AddCommonRows(TEffectProp* effect, TFrameOptionsList* list, const TEffectTranslator& tr) {
  const int32_t before = list->LineCount();
  AddHeader(list, tr, u"CommonOptions", u"Common options?");
  TOptionsLine* time = AddLine(list, kFormatCaptioned);
  AddCaption(time, tr(u"TransitionEffectDuration", u"Transition effect duration?"));
  AddValue(time, AllocDurationProp, u"time", Read(effect, u"time"));
  TOptionsLine* smooth = AddLine(list, kFormatCaptioned);
  AddCaption(smooth, tr(u"ThicknessOfSmoothingLine", u"Thickness of smoothing line?"));
  AddValue(smooth, AllocSmoothLineProp, u"smoothline", Read(effect, u"smoothline"));
  return Counted(list, before);
}

// Returns what lies between the first and the second colon of the first field with that key:
// "type:group:Title" gives "group" for type. The key must be all the text before the first colon,
// so the separator decides what can be found; a key following ";" is not seen when splitting at
// ",". A missing key and an empty value both give an empty text.
std::u16string ReadDefinitionField(const std::u16string& definition, const std::u16string& key, char16_t separator) {
  for (const std::u16string& field : SplitOptionItems(definition, separator)) {
    const size_t first = field.find(u':');
    if (first == std::u16string::npos || !SameTextW(field.substr(0, first), key)) continue;
    const size_t second = field.find(u':', first + 1);
    return field.substr(first + 1, second == std::u16string::npos ? std::u16string::npos : second - first - 1);
  }
  return {};
}

int32_t AddUserPropRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& tr) {
  if (!effect || !list) return 0;
  const int32_t before = list->LineCount();
  // The count comes from the transition's data. The upper limit bounds the loop, and a negative or
  // unreadable count gives no rows.
  const int32_t count = std::min(StrToIntDefW(Read(effect, u"userprops"), 0), kMaxUserProps);
  for (int32_t i = 1; i <= count; ++i) {
    const std::u16string definition = ReadValue(effect, u"prop" + IntToStrW(i));
    // The type and the id are separated by ";", unlike most of the settings that AddUserPropRow
    // reads from the same definition. Gaps are allowed: an entry without a type is passed over and
    // the numbering goes on.
    const std::u16string type = ReadDefinitionField(definition, u"type", u';');
    if (type.empty()) continue;
    const std::u16string id = ReadDefinitionField(definition, u"id", u';');
    TOptionsProp* row = AddUserPropRow(list, single, type, {}, definition, tr);
    // Group headers and unknown types have no value cell. A header's line is nevertheless part of
    // the returned count.
    if (!row) continue;
    // The id replaces any name the row was given, such as the "action" of a list. The row was
    // built with its default and now receives the transition's value; without an id it keeps the
    // default and an empty name.
    row->SetControlName(id);
    if (!id.empty()) row->SetValueText(ReadValue(effect, id));
  }
  return Counted(list, before);
}

// Adds the lines of one user property and returns its value cell, which may not be the last line
// added, as lists and button tables end with a spacer. An empty value selects the definition's
// default for sliders, edits and choices; lists and button tables get it as it is.
TOptionsProp* AddUserPropRow(TFrameOptionsList* list, bool single, const std::u16string& type,
                             const std::u16string& value, const std::u16string& definition,
                             const TEffectTranslator& tr) {
  if (!list) return nullptr;
  auto field = [&](const char16_t* key, char16_t separator) { return ReadDefinitionField(definition, key, separator); };
  // A missing or unreadable number gives the default. The parsed x is used only on success because
  // a failed parse may have changed it.
  auto number = [&](const char16_t* key, double def) {
    double x = def;
    const std::u16string text = field(key, u',');
    return !text.empty() && ParseNumber(text, x) ? x : def;
  };
  // A captioned row puts the caption in the first column.
  auto captioned = [&]() {
    const std::u16string caption = field(u"caption", u',');
    if (caption.empty()) return list->AddLine(kFormatColumns);
    TOptionsLine* line = list->AddLine(kFormatCaptioned);
    AddCaption(line, tr(caption, caption));
    return line;
  };
  const auto shown = [&](const std::u16string& def) { return value.empty() ? def : value; };

  if (SameTextW(type, u"floatslider")) {
    TOptionsLine* line = captioned();
    TOptionsProp* prop = line->AddProp(AllocNumberSliderProp, {}, {});
    // Set before the value, which would otherwise be rounded to the creator's zero decimals.
    // Without settings the slider runs from 0 to 100 with two decimals.
    SetSliderRange(prop, number(u"minvalue", 0), number(u"maxvalue", 100), static_cast<int32_t>(number(u"decimal", 2)));
    prop->SetValueText(shown(field(u"default", u',')));
    return prop;
  }
  if (SameTextW(type, u"editint")) {
    TOptionsLine* line = captioned();
    const std::u16string decimal = field(u"decimal", u',');
    // A missing field means whole numbers, while a field that is present but unreadable counts as
    // two decimals. Negative results are raised to 0 in the setup text.
    const int32_t decimals = decimal.empty() ? 0 : static_cast<int32_t>(number(u"decimal", 2));
    const std::u16string setup = u"min: " + OptionNumberText(number(u"minvalue", 0), 6) +
                                 u"; max: " + OptionNumberText(number(u"maxvalue", 100), 6) +
                                 u"; dec: " + IntToStrW(std::max(decimals, 0)) + u"; def: " +
                                 OptionNumberText(number(u"default", 0), 6);
    TOptionsProp* prop = line->AddProp(AllocFloatEditProp, setup, {});
    prop->SetValueText(shown(field(u"default", u',')));
    return prop;
  }
  if (SameTextW(type, u"edit")) {
    TOptionsLine* line = captioned();
    TOptionsProp* prop = line->AddProp(AllocEditProp, {}, {});
    // The starting text of this type is kept in the field "edit", not in "default".
    prop->SetValueText(shown(field(u"edit", u',')));
    return prop;
  }
  if (SameTextW(type, u"combo")) {
    TOptionsProp* prop = list->AddLine(kFormatWide)->AddProp(AllocChoiceProp, {}, {});
    std::vector<std::u16string> items;
    // Each item's text is both the language key and the fallback, so an item without a translation
    // appears as written in the definition.
    for (const std::u16string& item : SplitOptionItems(field(u"items", u','), u'|')) items.push_back(tr(item, item));
    AddChoiceItems(prop, items);
    std::u16string def = field(u"default", u',');
    // Choices count from 1, so this selects the first item.
    if (def.empty()) def = u"1";
    prop->SetValueText(shown(def));
    return prop;
  }
  if (SameTextW(type, u"list")) {
    AddHeader(list, tr, u"Variants", u"Variants?");
    std::vector<std::u16string> captions;
    // Split at ";" rather than ",", which lets the item texts contain commas; the items themselves
    // are divided by "|".
    for (const std::u16string& item : SplitOptionItems(field(u"items", u';'), u'|')) captions.push_back(tr(item, item));
    TOptionsProp* prop = AddCheckList(list, kFormatColumns, u"action", value, single, captions);
    AddSpacer(list);
    return prop;
  }
  if (SameTextW(type, u"buttons")) {
    AddHeader(list, tr, u"Directions", u"Directions?");
    // The whole definition serves as the layout text: ReadButtonTableText picks its grid, used and
    // icons fields out of it. The cell is left without a name for the caller to set.
    TOptionsProp* prop = AddTable(list, AllocPresetTableProp, {}, value, single, definition);
    AddSpacer(list);
    return prop;
  }
  if (SameTextW(type, u"group")) {
    // The title is the part after the definition field's second ":".
    std::u16string title;
    for (const std::u16string& f : SplitOptionItems(definition, u';')) {
      const std::vector<std::u16string> parts = SplitOptionItems(f, u':');
      if (parts.size() >= 2 && SameTextW(parts[0], u"type")) {
        if (parts.size() >= 3) title = parts[2];
        break;
      }
    }
    list->AddSectionHeader(title.empty() ? std::u16string() : tr(title, title), -1);
    // Nil because a header holds no value; callers must not take it for a row that failed.
    return nullptr;
  }
  return nullptr;
}

// Never returns nil: a name outside the table gets CustomRows, which shows the duration and
// whatever rows the transition describes in its userprops. A new family needs an entry here, or
// its options appear only as far as userprops define them.
TEffectRowsBuilder FindEffectRowsBuilder(const std::u16string& name) {
  struct TFamily {
    const char16_t* Name;
    TEffectRowsBuilder Builder;
  };
  static const TFamily kFamilies[] = {
      {u"default", &NothingRows},      {u"quick", &NothingRows},     {u"defowntime", &DurationRows},
      {u"dissolve", &DurationRows},    {u"hourhand", &HourhandRows}, {u"shapes", &ShapesRows},
      {u"gates", &GatesRows},          {u"page", &PageRows},         {u"mosaic", &MosaicRows},
      {u"push", &PushRows},            {u"slide", &SlideRows},       {u"curling", &CurlingRows},
      {u"flip", &FlipRows},            {u"swap", &SwapRows},
  };
  for (const TFamily& family : kFamilies)
    if (SameTextW(name, family.Name)) return family.Builder;
  return &CustomRows;
}

int32_t BuildEffectOptionRows(TEffectProp* effect, TFrameOptionsList* list, bool single,
                              const TEffectTranslator& translate, TFrameControl* chooser) {
  if (!effect || !list) return 0;
  // The builders read the transition and the list without checking them, so nil has to be stopped
  // here; the builder itself is always found.
  return FindEffectRowsBuilder(effect->GetName())(effect, list, single, translate, chooser);
}

// --- formats ----------------------------------------------------------------------------------------

void SetupOptionLineFormats(TFrameOptionsList* list, const TEffectTranslator& tr) {
  if (!list) return;
  const int32_t m = list->Scale(kOptionMargin), w = list->Scale(kOptionCellWidth);
  SetColumns(list, kFormatFull, {m});
  // Four columns for a value, a short caption such as "x" or "%", a second value and what follows
  // it. The 20 design pixels between the cells are the room for that short caption.
  SetColumns(list, kFormatColumns, {m, m + w, m + w + list->Scale(kCaptionGap), m + 2 * w + list->Scale(kCaptionGap)});
  // The value column starts behind the wider of the two captions of AddCommonRows. They are
  // measured translated and at the current scale, so the formats have to be set up again when
  // either changes.
  const int32_t t = std::max(MeasureCaption(list, tr(u"TransitionEffectDuration", u"Transition effect duration?")),
                             MeasureCaption(list, tr(u"ThicknessOfSmoothingLine", u"Thickness of smoothing line?")));
  SetColumns(list, kFormatCaptioned, {m, 2 * m + t, 2 * m + t + w});
  SetColumns(list, kFormatWide, {m, list->Scale(kWideColumn)});
  SetupTableColumns(list);
}

// Aligns the cells of all table lines: each column is as wide as its widest cell with margins, but
// at least one option cell. With a cell width of 60 and widest cells of 120 and 40, the columns
// begin at m, m + 120 and m + 180, the last being the end of the second column. Without table
// lines only the left margin remains.
void SetupTableColumns(TFrameOptionsList* list) {
  if (!list) return;
  const int32_t m = list->Scale(kOptionMargin), w = list->Scale(kOptionCellWidth);
  std::vector<int32_t> widths;
  for (TOptionsLine* line : list->Lines) {
    if (line->FormatIndex != kFormatTable) continue;
    for (int32_t k = 0; k < line->PropCount(); ++k) {
      TOptionsProp* prop = line->Prop(k);
      const int32_t width = prop->GetPreferredWidth() + prop->MarginLeft + prop->MarginRight;
      if (static_cast<size_t>(k) >= widths.size()) widths.resize(static_cast<size_t>(k) + 1, 0);
      widths[static_cast<size_t>(k)] = std::max(widths[static_cast<size_t>(k)], width);
    }
  }
  std::vector<int32_t> columns{m};
  for (int32_t width : widths) columns.push_back(columns.back() + std::max(width, w));
  SetColumns(list, kFormatTable, columns);
  // The lines were placed with the former columns when their cells were added, so the layout has
  // to be done again.
  list->UpdateLayout(0);
}

}  // namespace slm
