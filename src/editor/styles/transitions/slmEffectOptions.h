// The option rows of a transition: for every transition family the rows its options show in an
// options list, the cells they use and how each cell turns the stored option text into what it
// shows and back; the rows of a custom transition's user properties ("userprops", "prop1" ...);
// and the tables of icon buttons that pick directions. Every row with a value is named by the
// transition key it edits: storing a row writes its value text under that name into the
// transition. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

class TEffectProp;
class TFrameButtonTable;

// Caption lookup of the rows: (language key, default text) -> text.
using TEffectTranslator = std::function<std::u16string(const std::u16string& key, const std::u16string& def)>;

// --- cells ----------------------------------------------------------------------------------------

// Converters between the stored option text and a cell's control (TOptionsValueFunc): with write
// the stored text is shown, always the shown content comes back as stored text.
// Seconds on a spin edit: stored milliseconds shown as seconds with at most 3 decimals (empty or
// invalid shows 0); back as whole milliseconds, rounded.
void SecondsValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current);
// Integer on a spin edit (invalid shows 0).
void IntegerValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current);
// Number on an edit with a popup slider, with the slider's decimals ("," reads as ".").
void NumberValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current);
// Percent on the same: stored 0.35 shows 35; at most 3 decimals both ways.
void PercentValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current);
// Table on a button table: one "1" or "0" per visible button other than the "all" button, row by
// row; the "all" button is pressed exactly when all of them are.
void TableValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current);
// Check list: one "1" or "0" per item.
void CheckListValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current);
// Choice on a button with a drop-down list: a 1-based item index (0 or less, or no number, counts
// 1; an empty text keeps a caption already shown); back the caption's 1-based position, empty
// when it is none of the items.
void ChoiceValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current);

// Number texts: "." as separator, at most decimals decimals, trailing zeros and a bare point
// dropped. ReadOptionNumber reads "," as "." and gives 0 for a text that is no number.
std::u16string OptionNumberText(double value, int32_t decimals);
double ReadOptionNumber(const std::u16string& text);

// The cell of the tables and choices: the setup text "1" on a button table disables its "all"
// button (single choice).
class TOptionsPropProxyEx : public TOptionsPropProxy {
 public:
  using TOptionsPropProxy::TOptionsPropProxy;
  void Setup(const std::u16string& text) override;

 protected:
  ~TOptionsPropProxyEx() override = default;
};

// The cell of the duration.
class TOptionsPropProxy_ : public TOptionsPropProxy {
 public:
  using TOptionsPropProxy::TOptionsPropProxy;

 protected:
  ~TOptionsPropProxy_() override = default;
};

// Design pixels of the option rows: the standard margin and cell width.
constexpr int32_t kOptionMargin = 10;
constexpr int32_t kOptionCellWidth = 75;

// Seconds on a spin edit: 0 to 2147483647 by 0.5, one decimal, "." as separator.
TOptionsProp* AllocDurationProp(TDrawFrame* frame);
// A whole number on a spin edit from 0 up, starting at "0".
TOptionsProp* AllocCountProp(TDrawFrame* frame);
// A number on an edit 75 wide with a popup slider of 0 to 100 without decimals.
TOptionsProp* AllocNumberSliderProp(TDrawFrame* frame);
// A percent on the same.
TOptionsProp* AllocPercentSliderProp(TDrawFrame* frame);
// The smooth line in percent: 0.1 to 200 with one decimal.
TOptionsProp* AllocSmoothLineProp(TDrawFrame* frame);
// Fixed tables: clockwise and counter-clockwise (2 x 1), the pivot point (3 x 3), the shapes circle,
// diamond and square (3 x 1).
TOptionsProp* AllocTwoIconTableProp(TDrawFrame* frame);
TOptionsProp* AllocPivotTableProp(TDrawFrame* frame);
TOptionsProp* AllocShapeTableProp(TDrawFrame* frame);
// A check list, filled by the caller (radio items keep one checked).
TOptionsProp* AllocCheckListProp(TDrawFrame* frame);
// An empty table, set up by ReadButtonTableText.
TOptionsProp* AllocPresetTableProp(TDrawFrame* frame);
// A choice on a button with a drop-down list, filled with AddChoiceItems.
TOptionsProp* AllocChoiceProp(TDrawFrame* frame);
// The items of a choice cell; the button shows the first while it shows none.
void AddChoiceItems(TOptionsProp* choice, const std::vector<std::u16string>& items);
// The slider range and decimals of a number or percent cell.
void SetSliderRange(TOptionsProp* prop, double min, double max, int32_t decimals);
// The items of a check-list cell: radio items in single-choice mode, check boxes otherwise.
void AddCheckListItems(TOptionsProp* prop, const std::vector<std::u16string>& captions, bool radio);

// The button-table texts of the four direction presets.
extern const char16_t kGateDirections[];
extern const char16_t kEightDirections[];
extern const char16_t kEightDirectionsReversed[];
extern const char16_t kFourDirections[];

// Sets up a table from a button-table text: the grid, the visible buttons and the "all" button
// ("used" 0, 1, 2), the four direction strips with each button's icon (its position mod 24 until
// "icons" says otherwise; an empty entry or one above 23 shows none) and the spacing. False for
// an empty text.
bool ReadButtonTableText(TFrameButtonTable* table, const std::u16string& text);

// --- rows -------------------------------------------------------------------------------------------

// Line formats of the rows.
constexpr int32_t kFormatFull = 0;
constexpr int32_t kFormatColumns = 1;
constexpr int32_t kFormatCaptioned = 2;
constexpr int32_t kFormatTable = 3;
constexpr int32_t kFormatWide = 4;

// A family's rows: (transition, list, single choice, translator, chooser) -> the number of lines
// before its closing spacer.
using TEffectRowsBuilder = int32_t (*)(TEffectProp* effect, TFrameOptionsList* list, bool single,
                                       const TEffectTranslator& translate, TFrameControl* chooser);
// The builder of a transition name (without regard to case): "default" and "quick" show nothing
// but a spacer, "defowntime" and "dissolve" the duration, the ten families their rows, any other
// name the duration and the user properties.
TEffectRowsBuilder FindEffectRowsBuilder(const std::u16string& name);
int32_t BuildEffectOptionRows(TEffectProp* effect, TFrameOptionsList* list, bool single,
                              const TEffectTranslator& translate, TFrameControl* chooser);

// The duration: a header and the seconds of "time". Both answer the lines they added.
int32_t AddDurationRows(TEffectProp* effect, TFrameOptionsList* list, const TEffectTranslator& translate);
// Duration and smooth line under "Common options".
int32_t AddCommonRows(TEffectProp* effect, TFrameOptionsList* list, const TEffectTranslator& translate);
// The rows of the transition's user properties; the lines added.
int32_t AddUserPropRows(TEffectProp* effect, TFrameOptionsList* list, bool single, const TEffectTranslator& translate);
// One user property of a type ("floatslider", "editint", "edit", "combo", "list", "buttons",
// "group"), with the value (the definition's default when empty); the value cell, or nil.
TOptionsProp* AddUserPropRow(TFrameOptionsList* list, bool single, const std::u16string& type,
                             const std::u16string& value, const std::u16string& definition,
                             const TEffectTranslator& translate);
// The value of a definition's first field with the key (ignoring case): its text between the
// first and the second ":" of the field, fields split at the separator.
std::u16string ReadDefinitionField(const std::u16string& definition, const std::u16string& key, char16_t separator);

// Formats 0, 1, 2 and 4 for the list's scale (format 2 fits the wider of the duration and smooth
// line captions), then the table columns.
void SetupOptionLineFormats(TFrameOptionsList* list, const TEffectTranslator& translate);
// Format 3: column k as wide as the widest cell k of the format-3 lines, at least a cell width.
void SetupTableColumns(TFrameOptionsList* list);

}  // namespace slm
