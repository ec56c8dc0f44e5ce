/*
 * Keeps the button layout of a custom transition as one digit, icon and name per grid cell, and
 * carries it between its text form and the controls. CreateRows builds the controls and Load fills
 * the cells from a text without touching the controls, so Refresh has to follow it. GetText and
 * GetVariants read the cells, not the controls. User input reaches HandleEvent, which changes the
 * cells through the size edits or the cell pop-up, whose answer goes to ApplyCellChoice. The
 * Updating counter, raised while the code itself changes controls, keeps the change events this
 * causes from being taken for user input.
 */
#include "editor/styles/effecteditor/EffectButtonTypeHelper.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "editor/controls/buttons/kvFrameButtonTable.h"
#include "editor/controls/edits/kvFrameSpinEditHelper.h"
#include "editor/styles/effecteditor/slmEffectEditDlg.h"
#include "editor/styles/transitions/slmEffectIcons.h"
#include "editor/styles/transitions/slmEffectOptions.h"
#include "editor/styles/transitions/slmEffectPresets.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

namespace {

// A boxed edit that takes whole numbers of 1 to 5 with arrows and the wheel.
TFrameEdit* AddSideEdit(TOptionsLine* line, const std::u16string& name) {
  TOptionsProp* prop = line->AddProp(AllocEditProp, {}, u"1");
  prop->SetControlName(name);
  auto* edit = dynamic_cast<TFrameEdit*>(prop->Control());
  if (edit == nullptr) return nullptr;
  TSpinEditHelper* spin = GetSpinEditHelper(edit);
  spin->SetMode(0);
  spin->SetRange(1, TEffectButtonTypeHelper::kGridSide);
  spin->Default = 1;
  return edit;
}

// The number of a column or row edit: false when its text is no number; else within 1 to 5.
bool SideOf(TFrameEdit* edit, int32_t& side) {
  if (edit == nullptr) return false;
  const std::u16string text = edit->GetText();
  const int32_t value = StrToIntDefW(text, -1);
  // Two defaults tell a failed parse from a real -1: "abc" gives -1 and then 0 and is refused,
  // while "-1" gives -1 both times and is clamped to 1. A "9" becomes 5.
  if (value == -1 && StrToIntDefW(text, 0) == 0) return false;
  side = std::clamp(value, 1, TEffectButtonTypeHelper::kGridSide);
  return true;
}

}  // namespace

// Starts as a 1 x 1 table whose single cell is a variant button without an icon. Digits holds
// characters, not numbers, so the fill value is u'0' and not 0.
TEffectButtonTypeHelper::TEffectButtonTypeHelper(TSLMNewEffectDlg* dialog)
    : TEffectTypeHelper(dialog != nullptr ? dialog->OptionsList : nullptr), Dialog(dialog) {
  Digits.fill(u'0');
  Digits[0] = u'1';
  Icons.fill(kNoIcon);
}

void TEffectButtonTypeHelper::Dispose() {
  // The callback captures this helper, so it is removed first: a close reported during Free would
  // otherwise apply a choice to a helper being taken down.
  if (CellPopup != nullptr) {
    CellPopup->OnClose = nullptr;
    CellPopup->Free();
    CellPopup = nullptr;
  }
  ColumnEdit = RowEdit = nullptr;
  Table = nullptr;
  PresetButton = nullptr;
  AddPresetLink = nullptr;
  Presets = nullptr;
  TEffectTypeHelper::Dispose();
}

bool TEffectButtonTypeHelper::InsideTable(int32_t cell) const {
  // The column is tested apart from the index: cell 7 is column 2, row 1, so it is inside a 3 x 2
  // table but outside a 2 x 2 one.
  return cell >= 0 && cell < kCellCount && cell % kGridSide < Columns && cell / kGridSide < Rows;
}

void TEffectButtonTypeHelper::Load(const std::u16string& text, const std::vector<std::u16string>& names, bool assign) {
  const TButtonTableCells cells = ReadButtonTableCells(text);
  // The grid is five wide: a text asking for more is cut to it.
  Columns = std::clamp(cells.Columns, 1, kGridSide);
  Rows = std::clamp(cells.Rows, 1, kGridSide);
  size_t name = 0;
  for (int32_t cell = 0; cell < kCellCount; ++cell) {
    if (!InsideTable(cell)) {
      Digits[cell] = u'0';
      Icons[cell] = kNoIcon;
      if (assign) Names[cell].clear();
      continue;
    }
    // The text's cells run row by row over its own columns.
    const size_t at = static_cast<size_t>(cell / kGridSide) * static_cast<size_t>(cells.Columns) +
                      static_cast<size_t>(cell % kGridSide);
    // The index above steps by the text's column count, not by five: with 3 columns, cell 6 (row
    // 1, column 1) reads entry 4. A list that is too short gives cells without a button.
    const uint8_t used = at < cells.Used.size() ? cells.Used[at] : kCellNoButton;
    Digits[cell] = used == kCellVariant ? u'1' : used == kCellAll ? u'2' : u'0';
    const int32_t icon = at < cells.Icons.size() ? cells.Icons[at] : kNoIcon;
    Icons[cell] = icon >= 0 && icon <= kAllIcon ? icon : kNoIcon;
    if (assign) {
      // Only digit 1 uses up a name. Digits 1, 2, 1 with the names A and B give A to the first
      // cell, none to the second and B to the third. A variant left without a name gets one later
      // from CellVariantName.
      if (Digits[cell] == u'1' && name < names.size()) Names[cell] = names[name++];
      else Names[cell].clear();
    }
  }
}

std::u16string TEffectButtonTypeHelper::GetText() {
  TButtonTableCells cells;
  cells.Columns = Columns;
  cells.Rows = Rows;
  for (int32_t row = 0; row < Rows; ++row)
    for (int32_t column = 0; column < Columns; ++column) {
      const int32_t cell = column + kGridSide * row;
      // Turns the digit character back into its number, u'2' into 2.
      cells.Used.push_back(static_cast<uint8_t>(Digits[cell] - u'0'));
      cells.Icons.push_back(Icons[cell]);
    }
  return ButtonTableText(cells);
}

std::vector<std::u16string> TEffectButtonTypeHelper::GetVariants() {
  std::vector<std::u16string> names;
  for (int32_t row = 0; row < Rows; ++row)
    for (int32_t column = 0; column < Columns; ++column) {
      const int32_t cell = column + kGridSide * row;
      // This walk must keep the order of GetText and Load, because names are matched to the digits
      // 1 by position alone.
      if (Digits[cell] == u'1') names.push_back(CellVariantName(cell));
    }
  return names;
}

std::u16string TEffectButtonTypeHelper::CellVariantName(int32_t cell) {
  if (cell < 0 || cell >= kCellCount) return {};
  // The new name is stored, so later calls for the cell return the same one.
  if (Names[cell].empty()) Names[cell] = NewVariantName();
  return Names[cell];
}

void TEffectButtonTypeHelper::CreateRows() {
  TFrameOptionsList* list = List;
  // The preset pop-up and the number of presets it offers.
  TOptionsLine* line = list->AddLine(16);
  line->AddProp(AllocLinkCaptionProp, EffectEditorText(u"presetlabel", u"List of presets"), {});
  TOptionsProp* prop = line->AddProp(AllocButtonProp, EffectEditorText(u"presetbtn", u"Choose preset"), {});
  prop->SetControlName(u"transitionpreset");
  PresetButton = dynamic_cast<TFrameButton*>(prop->Control());
  TOptionsProp* count = line->AddProp(AllocLinkCaptionProp, {}, {});
  count->SetControlName(u"transitionpresetcount");
  if (PresetButton != nullptr) {
    Presets = New<TPresetHelper>();
    // The button's tag list owns the preset helper from here on; Presets is only a borrowed
    // pointer and is dropped together with PresetButton.
    PresetButton->TagList()->Add(Presets);
    Presets->SetColor(PresetButton->GetStyles()->WindowColor);
    Presets->OnPresetChosen = [this](TPresetHelper* helper) { ApplyPreset(helper->ChosenText); };
    Presets->Bind(PresetButton);
    PresetButton->Events()->AddHandler(kCtlDestroying, this);
    if (count->Caption != nullptr) count->Caption->SetCaption(IntToStrW(Presets->GetCount()));
  }

  line = list->AddLine(18);
  line->AddProp(AllocLinkCaptionProp, EffectEditorText(u"tablesizelabel", u"Table Size"), {});
  ColumnEdit = AddSideEdit(line, u"tablecol");
  line->AddProp(AllocLinkCaptionProp, u"x", {});
  RowEdit = AddSideEdit(line, u"tablerow");
  // The destroying event is subscribed along with the change event so that ForgetControl can clear
  // the pointer before anything uses a dead edit.
  for (TFrameEdit* edit : {ColumnEdit, RowEdit})
    if (edit != nullptr) edit->Events()->AddHandlers({kCtlChange, kCtlDestroying}, this);

  line = list->AddLine(1);
  line->AddProp(AllocSpacerProp, {}, {});
  prop = line->AddProp(AllocPresetTableProp, {}, {});
  prop->SetControlName(u"btntable");
  Table = dynamic_cast<TFrameButtonTable*>(prop->Control());
  if (Table != nullptr) Table->Events()->AddHandlers({kCtlChange, kCtlDestroying}, this);

  line = list->AddLine(1);
  line->AddProp(AllocSpacerProp, {}, {});
  prop = line->AddProp(AllocLinkCaptionProp, EffectEditorText(u"addpresetlabel", u"Add to preset"), {});
  prop->SetControlName(u"transitionpresetadd");
  AddPresetLink = prop->Control();
  if (AddPresetLink != nullptr) {
    GetHyperlinkHelper(AddPresetLink)->SetInactive(false);
    AddPresetLink->Events()->AddHandlers({kCtlClick, kCtlDestroying}, this);
  }
  list->AddLine(0);
  list->AddLine(0);
  // Shows the cells as they are now, which may come from a Load made before the controls existed.
  Refresh();
}

void TEffectButtonTypeHelper::Refresh() {
  ++Updating;
  for (auto [edit, value] : {std::pair{ColumnEdit, Columns}, std::pair{RowEdit, Rows}}) {
    if (edit == nullptr) continue;
    const std::u16string text = IntToStrW(value);
    // Written only when different, so an edit whose text is already right is left alone while the
    // user types in it.
    if (edit->GetText() != text) edit->SetText(text);
  }
  if (Table != nullptr) {
    std::vector<int32_t> icons;
    std::u16string used;
    for (int32_t row = 0; row < Rows; ++row)
      for (int32_t column = 0; column < Columns; ++column) {
        const int32_t cell = column + kGridSide * row;
        // Packs the visible cells without the grid's gaps: in a 3 x 2 table, entry 3 is grid cell
        // 5.
        icons.push_back(Icons[cell]);
        used += Digits[cell];
      }
    TRef<TImage> strip = TRef<TImage>::Adopt(LoadDirectionStrip(Table->GetStyles()->ScaleX));
    BuildButtonTable(Table, Columns, Rows, icons, used, strip.Get());
    AttachTableMouseHelper(Table);
  }
  // A counter and not a flag, since Refresh also runs inside HandleEvent, which must stay guarded
  // after this returns.
  --Updating;
}

void TEffectButtonTypeHelper::ForgetControl(TObject* control) {
  if (control == ColumnEdit) ColumnEdit = nullptr;
  if (control == RowEdit) RowEdit = nullptr;
  if (control == Table) Table = nullptr;
  // The preset helper goes with the button that owns it, so both pointers are cleared together.
  if (control == PresetButton) {
    PresetButton = nullptr;
    Presets = nullptr;
  }
  if (control == AddPresetLink) AddPresetLink = nullptr;
}

void TEffectButtonTypeHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEffectTypeHelper::HandleEvent(sender, code, param);
  // Handled before the Updating test: a control can be destroyed in the middle of an update, and
  // its pointer must be cleared even then.
  if (code == kCtlDestroying) {
    ForgetControl(sender);
    return;
  }
  if (Updating > 0) return;
  ++Updating;
  if (code == kCtlChange && (sender == ColumnEdit || sender == RowEdit)) {
    ColumnsOrRowsEdited(static_cast<TFrameEdit*>(sender));
  } else if (code == kCtlChange && sender == Table && Table != nullptr) {
    for (int32_t i = 0; i < Table->ButtonCount(); ++i) {
      TFrameButton* button = Table->GetButton(i);
      if (button == nullptr || !button->Down) continue;
      const TPoint at = Table->CellOf(i);
      // The table numbers its buttons by its own layout, so the position is converted to a grid
      // cell: column 2, row 1 gives 7.
      OpenCellPopup(at.X + kGridSide * at.Y);
      break;
    }
  } else if (code == kCtlClick && sender == AddPresetLink && Presets != nullptr) {
    // The preset is made from GetText, so it holds the visible cells' digits and icons but no
    // variant names.
    Presets->AddPreset(Presets->GetCount(), GetText(), true);
  }
  --Updating;
}

void TEffectButtonTypeHelper::ColumnsOrRowsEdited(TFrameEdit* edit) {
  int32_t side = 0;
  // An edit that is empty or holds no number leaves the table as it was.
  if (!SideOf(edit, side)) return;
  if (edit == ColumnEdit) Columns = side;
  else Rows = side;
  // Writes a clamped number back into the edit and rebuilds the table. The cell arrays are not
  // touched, so going from 5 columns to 2 and back shows the old buttons again.
  Refresh();
  if (edit == RowEdit && Dialog != nullptr) Dialog->LayoutFromCommonRows();
}

void TEffectButtonTypeHelper::OpenCellPopup(int32_t cell) {
  if (Table == nullptr || !InsideTable(cell)) return;
  TFrameButton* button = Table->GetButtonAt(cell % kGridSide, cell / kGridSide);
  if (button == nullptr) return;
  if (CellPopup == nullptr) {
    TFrameControl* root = GetRootControl(Table);
    CellPopup = New<TBtnIconComboHelper>(root != nullptr ? root : static_cast<TFrameControl*>(Table));
    CellPopup->SetIconColor(Table->GetStyles()->WindowColor);
    CellPopup->OnClose = [this](TObject*) {
      // The cell is taken and reset before the choice is applied; a further close without a new
      // opening then passes -1, which ApplyCellChoice ignores.
      const int32_t at = PopupCell;
      PopupCell = -1;
      if (CellPopup != nullptr) ApplyCellChoice(at, CellPopup->ChosenCode);
    };
  }
  // Set before the pop-up opens, because the close callback learns the cell only from here.
  PopupCell = cell;
  CellPopup->CellPosition = IntToStrW(cell % kGridSide) + u";" + IntToStrW(cell / kGridSide);
  CellPopup->Popup(button);
  Refresh();
}

void TEffectButtonTypeHelper::ApplyCellChoice(int32_t cell, int32_t code) {
  if (cell < 0 || cell >= kCellCount) return;
  ++Updating;
  if (code == kNoIcon) {
    // The name stays, so a cell that becomes a variant button again later finds its former
    // variant.
    Icons[cell] = kNoIcon;
    Digits[cell] = u'0';
  } else if (code == kAllIcon) {
    Icons[cell] = kAllIcon;
    Digits[cell] = u'2';
  } else if (code == kCellPaste || code == kCellCopy || code == kCellEdit) {
    // These three act on the variant's section and leave digit and icon alone. Asking for the name
    // gives the cell one if it had none.
    TIniSection* section = Dialog != nullptr ? EffectVariantSection(Dialog->WorkEffect(), CellVariantName(cell)) : nullptr;
    if (section != nullptr) {
      if (code == kCellPaste) Dialog->PasteVariant(section);
      else if (code == kCellCopy) Dialog->CopyVariant(section);
      else Dialog->EditContent(section);
    }
  } else if (code >= 0 && code < kSelectableIcons) {
    Icons[cell] = code;
    Digits[cell] = u'1';
  }
  // HandleEvent opens the pop-up for the first button that is down, so one left down would be
  // picked in place of the next one clicked. Updating is still raised here, so releasing it opens
  // nothing.
  if (Table != nullptr)
    if (TFrameButton* button = Table->GetButtonAt(cell % kGridSide, cell / kGridSide)) button->SetDown(false);
  --Updating;
  Refresh();
}

void TEffectButtonTypeHelper::ApplyPreset(const std::u16string& text) {
  if (text.empty()) return;
  // Without assign the names stay with their cells, so variants already made remain reachable.
  // Assigning the empty list would clear every name.
  Load(text, {}, false);
  Refresh();
  if (Dialog != nullptr) Dialog->LayoutFromCommonRows();
}

}  // namespace slm
