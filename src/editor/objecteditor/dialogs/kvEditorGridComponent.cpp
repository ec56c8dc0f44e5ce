/*
 * Builds and runs the modal form that edits a slide view's grid settings. ShowGridDialog makes the
 * host form, copies the view's grid into Options, lets LoadControls fill the controls, sizes the
 * form to its lines and runs it. From then on a change of a control reaches HandleEvent, and
 * ApplyControls reads the controls back into a fresh settings value that goes to Options, the view
 * and OnChange. The Loading flag keeps the two directions apart, so filling the controls does not
 * count as editing them. Controls are created once in CreateContent and may be null, which is why
 * the other methods test them first.
 */
#include "editor/objecteditor/dialogs/kvEditorGridComponent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "document/options/SlmLanguage.h"
#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/app/kvInputTypes.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

TGridDialogModalHook GridDialogModalHook = nullptr;

namespace {

constexpr char16_t kEscapeKey = 27;
// The columns of the two-value lines, design pixels: caption, first value, second value.
constexpr int32_t kColumns[] = {170, 240, 310};
// Must stay equal to the last entry of kColumns: ShowGridDialog derives the form's width from it,
// 310 + 70 = 380 design pixels before margins.
constexpr int32_t kLastColumn = 310;
constexpr int32_t kColumnWidth = 70;

std::u16string GridText(const std::u16string& key) { return GetLangText(u"Objects", key, u"!" + key); }

std::u16string Decimal(int64_t value) {
  // to_string yields only digits and a minus sign, so widening byte by byte gives correct UTF-16.
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// The whole text (blanks around it aside) as a whole number; def when it is none.
int32_t WholeNumber(const std::u16string& text, int32_t def) {
  std::string bytes;
  for (char16_t c : text) {
    // Refused before the narrowing cast, which could otherwise turn a foreign character into a
    // digit: U+0131 would become 0x31, the digit 1.
    if (c > 127) return def;
    bytes += static_cast<char>(c);
  }
  const size_t first = bytes.find_first_not_of(" \t");
  if (first == std::string::npos) return def;
  const size_t last = bytes.find_last_not_of(" \t");
  const char* begin = bytes.data() + first;
  const char* end = bytes.data() + last + 1;
  // from_chars takes a minus but no plus, so a plus is stepped over by hand; a lone "+" then
  // leaves nothing to read and gives def.
  if (*begin == '+') ++begin;
  int32_t value = 0;
  const auto [at, error] = std::from_chars(begin, end, value);
  // The number must reach the end of the trimmed text: "12px" stops at the p and gives def, as
  // does a value outside int32_t.
  return error == std::errc() && at == end ? value : def;
}

// A Windows colour value (red in the low byte) and back; the dialog's cells speak it.
std::u16string WindowsColourText(TArgbColor colour) {
  // Red 0x12, green 0x34 and blue 0x56 give 0x563412, written as "5649426". Alpha is dropped here
  // and set to full by OpaqueFromWindowsText on the way back.
  return Decimal(static_cast<int64_t>(RedOf(colour)) | (GreenOf(colour) << 8) | (BlueOf(colour) << 16));
}

TArgbColor OpaqueFromWindowsText(const std::u16string& text, TArgbColor def) {
  const TArgbColor read = TextToColorDef(std::string(text.begin(), text.end()), def);
  // Alpha is forced to 255 on the default too, so a translucent def comes back opaque.
  return read | 0xFF000000u;
}

TFrameEdit* GridEditOf(TOptionsProp* prop) { return prop ? dynamic_cast<TFrameEdit*>(prop->Control()) : nullptr; }

// The pop-up slider of a whole-number edit.
void AttachSlider(TFrameControl* owner, TFrameEdit* edit, double min, double max) {
  if (edit == nullptr) return;
  if (TScrollHelper* slider = AttachEditSlider(owner, edit)) {
    // The range binds the slider only; WholeNumber accepts typed numbers outside it.
    slider->Min = min;
    slider->Max = max;
    slider->SetDecimals(0);
  }
}

}  // namespace

void TEditorGridComponent::CreateContent() {
  List = CreateFormComponent<TFrameOptionsList>(this, false, true);
  // The dialog is sized to its lines.
  List->NoScroll = true;
  // Format 1 starts from format 0's columns and clamp, then gains the three kColumns positions,
  // scaled to the form.
  TOptionsLineFormat* format = List->GetLineFormat(1);
  format->Columns = List->GetLineFormat(0)->Columns;
  format->Clamp = List->GetLineFormat(0)->Clamp;
  for (int32_t x : kColumns) format->AddColumn(ScaleX(x));

  TOptionsLine* colours = List->AddLine(1);
  colours->AddProp(AllocLinkCaptionProp, GridText(u"LabelColor"), {});
  // Without a colour control both cells stay null; LoadControls then skips them and ApplyControls
  // keeps the colours already in Options.
  if (AllocColorProp) {
    ColorCell = colours->AddProp(AllocColorProp, u"Color_INT", {});
    Color2Cell = colours->AddProp(AllocColorProp, u"Color_INT", {});
  }

  TOptionsLine* cells = List->AddLine(1);
  InPixelsBox = cells->AddProp(AllocCheckBoxProp, GridText(u"Button_GridInPixels"), {});
  TOptionsProp* cellProp = cells->AddProp(AllocEditProp, {}, {});
  CellEdit = GridEditOf(cellProp);
  VertCountEdit = GridEditOf(cells->AddProp(AllocEditProp, {}, {}));
  // The horizontal count sits on the cell-size edit's place, shown instead of it.
  HorCountEdit = CreateFrameEdit(cells->CreateChildFrame(), nullptr);
  // Both the cell and the edit inside it are watched, because PlaceHorCountEdit adds their two
  // positions; a move of either one would leave the count edit behind.
  if (cellProp) cellProp->Events()->AddHandlers({kCtlAfterResize, kCtlAfterMove}, this);
  if (CellEdit) CellEdit->Events()->AddHandlers({kCtlAfterResize, kCtlAfterMove}, this);
  AttachSlider(this, CellEdit, 1, 200);
  AttachSlider(this, HorCountEdit, 1, 20);
  AttachSlider(this, VertCountEdit, 1, 20);

  MagnetismBox = List->AddLine(0)->AddProp(AllocCheckBoxProp, GridText(u"Button_GridMagnetism"), {});

  TOptionsLine* offsets = List->AddLine(1);
  offsets->AddProp(AllocLinkCaptionProp, GridText(u"LabelCellOffset"), {});
  OffsetXEdit = GridEditOf(offsets->AddProp(AllocEditProp, {}, {}));
  OffsetYEdit = GridEditOf(offsets->AddProp(AllocEditProp, {}, {}));
  AttachSlider(this, OffsetXEdit, -100, 100);
  AttachSlider(this, OffsetYEdit, -100, 100);

  for (TOptionsProp* prop : {ColorCell, Color2Cell, InPixelsBox, MagnetismBox})
    if (TFrameControl* control = PropControl(prop)) control->Events()->AddHandler(kCtlChange, this);
  for (TFrameEdit* edit : {CellEdit, HorCountEdit, VertCountEdit, OffsetXEdit, OffsetYEdit})
    if (edit) edit->Events()->AddHandler(kCtlChange, this);
  // AfterResize does nothing while List is null, so a resize that came before this point has to be
  // made up for here.
  AfterResize();
}

void TEditorGridComponent::AfterResize() {
  TFormComponent::AfterResize();
  if (List == nullptr) return;
  // The max calls keep the right and bottom edges from falling before the left and top ones when
  // the component is smaller than its margins.
  List->SetBounds(TRect{ScaleX(3), ScaleY(15), std::max(ScaleX(3), Width() - ScaleX(10)),
                        std::max(ScaleY(15), Height() - ScaleY(10))});
  List->UpdateLayout(0);
  PlaceHorCountEdit();
}

// The edit's bounds are relative to its parent, so the parent's corner is added: a cell at 170
// holding an edit at 2 puts the count edit at 172.
void TEditorGridComponent::PlaceHorCountEdit() {
  if (HorCountEdit == nullptr || CellEdit == nullptr || CellEdit->Parent() == nullptr) return;
  const TRect cell = CellEdit->Parent()->BoundsRect();
  const TRect edit = CellEdit->BoundsRect();
  HorCountEdit->SetBounds(TRect{cell.Left + edit.Left, cell.Top + edit.Top, cell.Left + edit.Right, cell.Top + edit.Bottom});
}

void TEditorGridComponent::ShowCellMode(bool inPixels) {
  // The cell-size edit and the horizontal count share one place, so they get opposite visibility.
  if (CellEdit) CellEdit->SetVisible(inPixels);
  if (HorCountEdit) HorCountEdit->SetVisible(!inPixels);
  if (VertCountEdit) VertCountEdit->SetVisible(!inPixels);
  PlaceHorCountEdit();
}

void TEditorGridComponent::LoadControls() {
  // Without the flag, a change event from the first cell filled would run ApplyControls on edits
  // not yet filled and overwrite Options halfway through the load.
  Loading = true;
  if (ColorCell) ColorCell->SetValueText(WindowsColourText(Options.Color));
  if (Color2Cell) Color2Cell->SetValueText(WindowsColourText(Options.Color2));
  if (InPixelsBox) InPixelsBox->SetValueText(Options.SizeInPixels ? u"1" : u"0");
  ShowCellMode(Options.SizeInPixels != 0);
  // The edits hold whole numbers and lround takes halves away from zero: a size of 12.5 shows as
  // 13, and the next ApplyControls stores 13.
  if (CellEdit) CellEdit->SetText(Decimal(std::lround(Options.CellSize)));
  if (HorCountEdit) HorCountEdit->SetText(Decimal(Options.HorCellNumber));
  if (VertCountEdit) VertCountEdit->SetText(Decimal(Options.VertCellNumber));
  if (MagnetismBox) MagnetismBox->SetValueText(Options.Magnetism ? u"1" : u"0");
  if (OffsetXEdit) OffsetXEdit->SetText(Decimal(std::lround(Options.OffsetX)));
  if (OffsetYEdit) OffsetYEdit->SetText(Decimal(std::lround(Options.OffsetY)));
  Loading = false;
}

void TEditorGridComponent::ApplyControls() {
  TEditorGridSettings options;
  options.Color = ColorCell ? OpaqueFromWindowsText(ColorCell->GetValueText(), Options.Color) : Options.Color;
  options.Color2 = Color2Cell ? OpaqueFromWindowsText(Color2Cell->GetValueText(), Options.Color2) : Options.Color2;
  options.SizeInPixels = InPixelsBox && InPixelsBox->GetValueText() == u"1" ? 1 : 0;
  options.Magnetism = MagnetismBox && MagnetismBox->GetValueText() == u"1" ? 1 : 0;
  options.CellSize = static_cast<float>(WholeNumber(CellEdit ? CellEdit->GetText() : u"", 100));
  options.HorCellNumber = std::max(1, WholeNumber(HorCountEdit ? HorCountEdit->GetText() : u"", 10));
  options.VertCellNumber = std::max(1, WholeNumber(VertCountEdit ? VertCountEdit->GetText() : u"", 10));
  options.OffsetX = static_cast<float>(WholeNumber(OffsetXEdit ? OffsetXEdit->GetText() : u"", 0));
  options.OffsetY = static_cast<float>(WholeNumber(OffsetYEdit ? OffsetYEdit->GetText() : u"", 0));
  // Stored before the view and OnChange are told, so a callback that reads Options finds the new
  // values.
  Options = options;
  if (View) View->SetGrid(options, true);
  if (OnChange) OnChange(options);
}

void TEditorGridComponent::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFormComponent::HandleEvent(sender, code, param);
  // Handled ahead of the Loading test, so the count edit follows its place even while the controls
  // are being filled.
  if (code == kCtlAfterResize || code == kCtlAfterMove) {
    PlaceHorCountEdit();
    return;
  }
  if (Loading || code != kCtlChange) return;
  if (InPixelsBox && sender == PropControl(InPixelsBox)) ShowCellMode(InPixelsBox->GetValueText() == u"1");
  ApplyControls();
}

void TEditorGridComponent::UnhandledKey(TKeyboardData* key) {
  if (key && !key->Handled && key->Key == kEscapeKey &&
      (key->Kind == kKeyRecordDown || key->Kind == kKeyRecordChar) && Services()) {
    // Marked before CloseForm, with a return right after it, so neither the key nor the component
    // is used once the form closes. The false result takes nothing back, as the view already has
    // the changes.
    key->Handled = true;
    Services()->CloseForm(false);
    return;
  }
  TFormComponent::UnhandledKey(key);
}

bool ShowGridDialog(TFormServices* owner, TSlideView3D* view, int32_t x, int32_t y) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TEditorGridComponent>(root, true, true);
      },
      kHostDialog);
  // Adopt takes over the reference AllocHostForm handed out, so the form is released on every
  // return below, the early one included.
  auto services = TRef<TFormServices>::Adopt(made);
  auto* dialog = static_cast<TEditorGridComponent*>(object);
  if (dialog == nullptr || !services) return false;
  // The host form holds the dialog until the services go: no reference is taken on it, which
  // would make the form's closing free it twice.
  services->SetCaption(GridText(u"Button_GridCaption"));
  dialog->View = view;
  // Options must be set before LoadControls reads it; without a view the dialog shows the default
  // settings.
  if (view) dialog->Options = view->Grid;
  dialog->LoadControls();
  // Laid out once at room enough, then sized to the offset line: the last column's cell is as wide
  // as the ones before it.
  dialog->SetSize(dialog->ScaleX(600), dialog->ScaleY(400));
  // At scale 1 the form's width comes to 380 plus the list's left edge, its left margin and the 25
  // added in Resize. The 150 below serves as the bottom only when there is no list.
  int32_t right = dialog->ScaleX(kLastColumn + kColumnWidth);
  int32_t bottom = dialog->ScaleY(150);
  if (TFrameOptionsList* list = dialog->List) {
    right += list->BoundsRect().Left + list->MarginLeft;
    bottom = list->BoundsRect().Top + list->UpdateLayout(0);
  }
  services->Resize(right + dialog->ScaleX(25), bottom + dialog->ScaleY(40));
  services->MoveTo(x, y);
  if (GridDialogModalHook) return GridDialogModalHook(dialog, services.Get(), owner);
  return services->ShowModal(owner);
}

}  // namespace slm
