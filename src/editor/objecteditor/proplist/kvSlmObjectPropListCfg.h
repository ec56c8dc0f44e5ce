// The rows of the property list's static tab as one table built in code: per row the object kinds
// that show it, its caption reference, the cell that edits it, the object key that stores it, its
// range, and how it is read and written where plain key access does not do (handlers, value
// callbacks). A row may depend on an earlier master row that shows or hides it. For each object
// kind the table keeps the rows that apply, so a selection finds its rows quickly.
//
// The table is built once on first use and shared; FreePropCfgList drops it. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TOptionsStore;
class TPropCfg;
class TSlmObjectProps;

// Cell kinds.
constexpr uint8_t kPropCellButton = 0;
constexpr uint8_t kPropCellName = 1;
constexpr uint8_t kPropCellEdit = 2;
constexpr uint8_t kPropCellCheck = 3;
constexpr uint8_t kPropCellCheckButton = 4;
constexpr uint8_t kPropCellCombo = 5;
constexpr uint8_t kPropCellFile = 6;
constexpr uint8_t kPropCellMemo = 7;
constexpr uint8_t kPropCellColor = 8;
constexpr uint8_t kPropCellColorAlpha = 9;
constexpr uint8_t kPropCellFont = 10;
constexpr uint8_t kPropCellStyle = 11;
constexpr uint8_t kPropCellInteger = 12;
constexpr uint8_t kPropCellNumber = 13;
constexpr uint8_t kPropCellLink = 14;

// Handler kinds.
constexpr uint8_t kPropPlain = 0;
constexpr uint8_t kPropCallback = 1;
constexpr uint8_t kPropTextChild = 2;
constexpr uint8_t kPropMainIndex = 3;
constexpr uint8_t kPropAction = 4;
constexpr uint8_t kPropBorder = 5;
constexpr uint8_t kPropAspect = 6;
constexpr uint8_t kPropCrop = 7;
constexpr uint8_t kPropFill = 8;
constexpr uint8_t kPropLineSpacing = 9;
constexpr uint8_t kPropSprite = 10;

// Float-edit options: dragging stays in range; typed values are clamped.
constexpr uint8_t kPropRangeDrag = 1;
constexpr uint8_t kPropRangeClamp = 2;

// Reads (write false) or writes (write true) the row's value of the object; false when it does not
// apply, and then a read leaves the value empty.
using TPropValueFunc = bool (*)(TOptionsStore* store, TPropCfg* row, TSlmObjectProps* object, bool write,
                                std::u16string& value);
// Whether a dependent row shows for its master's value.
using TPropVisibilityFunc = bool (*)(const std::u16string& masterValue);

class TPropCfg : public TRefObject {
 public:
  TPropCfg() = default;

  int32_t Id = 0;
  TPropValueFunc ValueFunc = nullptr;
  uint8_t CellKind = 0;
  uint16_t KindMask = 0;
  std::u16string GroupCaption;
  std::u16string Caption;
  std::u16string Key;
  int32_t Param = 0;
  std::u16string ChoiceCaptions;
  std::u16string ChoiceValues;
  uint8_t PairPosition = 0;
  double Minimum = 0;
  double Maximum = 0;
  uint8_t EditOptions = 0;
  double ResetValue = 0;
  int32_t Decimals = 0;
  uint8_t Handler = kPropPlain;
  int32_t MasterOffset = 0;
  TPropVisibilityFunc Visibility = nullptr;

  bool AppliesTo(uint8_t kind) const { return kind < 16 && ((KindMask >> kind) & 1u) != 0; }
  // The master's id, or -1.
  int32_t MasterId() const { return MasterOffset != 0 ? Id - MasterOffset : -1; }

 protected:
  ~TPropCfg() override = default;
};

constexpr int32_t kPropKindCount = 12;

class TPropCfgList : public TRefObject {
 public:
  TPropCfgList() = default;
  void Dispose() override;

  int32_t Count() const { return static_cast<int32_t>(Rows.size()); }
  // Nil outside the table.
  TPropCfg* Row(int32_t id) const;
  // The rows of an object kind in table order; none for a kind outside 0..11.
  const std::vector<int32_t>& KindRows(uint8_t kind) const;

  std::vector<TPropCfg*> Rows;  // owned
  std::vector<int32_t> KindIndex[kPropKindCount];
  uint16_t CurrentMask = 0;
  std::u16string PendingGroup;

 protected:
  ~TPropCfgList() override = default;
};

// The table, built on the first call (not a new reference).
TPropCfgList* GetPropCfgList();
void FreePropCfgList();

// Building. A key written ".Name.n" stores Name with element n in the parameter. Adding while the
// list's mask is 0 is an assertion.
TPropCfg* AddPropCfg(TPropCfgList* list, const std::u16string& caption, uint8_t cellKind, const std::u16string& key);
TPropCfg* SetPropCfgChoices(TPropCfg* row, const std::u16string& captions, const std::u16string& values);
TPropCfg* SetPropCfgRange(TPropCfg* row, uint8_t options, double minimum, double maximum, double resetValue);
TPropCfg* SetPropCfgDecimals(TPropCfg* row, int32_t decimals);
// Nil visibility: shown when the master's value is "1".
TPropCfg* SetPropCfgMaster(TPropCfg* row, int32_t offset, TPropVisibilityFunc visibility);
TPropCfg* SetPropCfgMasterRow(TPropCfg* dependent, TPropCfg* master, TPropVisibilityFunc visibility);
TPropCfg* SetPropCfgParam(TPropCfg* row, int32_t param);
TPropCfg* SetPropCfgHandler(TPropCfg* row, uint8_t handler);
// Also makes the handler kPropCallback.
TPropCfg* SetPropCfgCallback(TPropCfg* row, TPropValueFunc callback);
void BuildPropCfgIndex(TPropCfgList* list);

// Through the row's value callback; reading answers false without one or when it declines.
bool ReadPropCfgValue(TPropCfg* row, TOptionsStore* store, TSlmObjectProps* object, std::u16string& value);
bool WritePropCfgValue(TPropCfg* row, TOptionsStore* store, TSlmObjectProps* object, std::u16string& value);
// The first of the row's choice values.
std::u16string GetPropCfgDefault(TPropCfg* row);

// Times typed as [[[[d:]h:]m:]s][.fraction], a bare number being seconds, "-" in front negative;
// the fraction rounds half up to milliseconds. Text that is none of these gives 0.
int64_t ParseTimeText(const std::u16string& text);
// "m:ss.mmm", with hours "h:mm:ss.mmm".
std::u16string FormatTimeText(int64_t milliseconds);

// The 21 object actions as stored values joined by separator, or (captions) their translated
// captions ("-" stays "-").
std::u16string GetActionListText(bool captions, char16_t separator);
// The program's button styles, values joined by ",", captions by "|".
std::u16string GetButtonStyleListText(bool captions);
// The program's button-style names; the editor fills it at start-up (no styles without it).
extern std::function<std::vector<std::u16string>()> ButtonStyleNamesHook;

// A caption reference as shown: "section:key" is the language text (an empty section means
// "Objects") with the reference as default; text without a colon stays as it is.
std::u16string TranslatePropCaption(const std::u16string& caption);
// Each "|" item translated.
std::u16string TranslatePropCaptions(const std::u16string& captions);

// The text object of an object: itself for a Text, the first child of a Button when that is a
// Text, else nil.
TSlmObjectProps* PropTextObject(TSlmObjectProps* object);

}  // namespace slm
