/*
 * Builds, loads and runs the modal editor for a drop shadow, keeps its paired controls in step and
 * stores the result in INI lists. ShowShadowDialog drives one run: CreateShadowDialog builds the
 * form, SetList fills the cells through TShadowSerializer, HandleEvent mirrors an edit to its
 * partner control and reports it through OnChange, and StoreToLists writes the cells back. Presets
 * travel beside this path as TDropShadowWrapper values, copied between the cells and
 * TDSPresetList, and reach disk when that list is disposed. The methods that set cells share the
 * Updating counter: while it is above zero, change events are ignored.
 */
#include "editor/objecteditor/dialogs/SlmShadowFrame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "document/options/OptionsListCells.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/controls/dialogs/MessageBoxExUnit.h"
#include "editor/controls/dialogs/kvFrameInputBox.h"
#include "editor/controls/pickers/kvFrameRoundAngle.h"
#include "editor/objecteditor/geometry/kvExpValueUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/colour/CurvesUnit.h"
#include "imaging/pixels/kvColorTypes.h"
#include "slide/generated/DropShadow2.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

TShadowModalHook ShadowModalHook = nullptr;

namespace {

constexpr char16_t kShadowSection[] = u"DropShadowFrame";
constexpr const char* kShadowUnit = "Slm\\Main\\SlmShadowFrame";
// Alpha steps per percent of opacity: 100 % gives 255, and 59 % gives 150.45, rounded to 150.
constexpr double kAlphaPerPercent = 2.55;
// Format of the lines: one column; caption and value; caption, track and edit.
constexpr int32_t kShadowFormatPair = 1;
constexpr int32_t kShadowFormatTriple = 2;

std::u16string ShadowText(const char16_t* key, const char16_t* def) { return GetLangText(kShadowSection, key, def); }

// The cell's text as a number; def when it is none.
double CellNumber(TOptionsProp* cell, double def) {
  // The finite check matters for the opacity: a NaN passes through std::clamp unchanged, and
  // casting it to uint8_t in AlphaOfPercent would be undefined.
  double value = 0;
  if (cell == nullptr || !ParseLocalNumber(cell->GetValueText(), value) || !std::isfinite(value)) return def;
  return value;
}

std::u16string Fixed(double value, int32_t decimals) { return FloatToStrW(decimals, value); }

// Rounds to the nearest step and clamps, so percentages below 0 or above 100 end at 0 or 255
// instead of wrapping in the cast.
uint8_t AlphaOfPercent(double percent) {
  return static_cast<uint8_t>(std::clamp(std::nearbyint(percent * kAlphaPerPercent), 0.0, 255.0));
}

// Adapters between the curve's callbacks, which pass UTF-8 names and an untyped document, and
// TIniFile with its wide names. The pointer handed along must be exactly a TIniFile*, because the
// cast from void* checks nothing.
int32_t ReadIniInt(void* document, const std::string& section, const std::string& key, int32_t def) {
  return static_cast<TIniFile*>(document)->ReadInteger(UTF8ToWide(section), UTF8ToWide(key), def);
}
void WriteIniInt(void* document, const std::string& section, const std::string& key, int32_t value) {
  static_cast<TIniFile*>(document)->WriteInteger(UTF8ToWide(section), UTF8ToWide(key), value);
}

// Track positions 0..100 and values: the distance up to 1000, the size up to 100.
TExpValueScale DistanceScale() {
  TExpValueScale scale;
  scale.Init(100, 1000, 0, 7.3890461584);
  scale.SetDecimals(1, 7);
  return scale;
}
TExpValueScale SizeScale() {
  TExpValueScale scale;
  scale.Init(100, 100, 0, 2.71828);
  scale.SetDecimals(2, 7);
  return scale;
}

// The colour text's colour with the alpha of the opacity percent.
TArgbColor ColourWithOpacity(const std::u16string& colourText, double percent) {
  const TArgbColor colour = TextToColorDef(WideToByteString(colourText), 0xFF000000u);
  return (colour & 0xFFFFFFu) | (static_cast<TArgbColor>(AlphaOfPercent(percent)) << 24);
}

}  // namespace

void ShadowKeyPrefix(int32_t kind, std::u16string& prefix) {
  // Any kind other than 1 and 2 falls back to the objects' prefix.
  prefix = kind == 1 ? u"opt_global_Shadow" : kind == 2 ? u"Comment_Shadow" : u"Shadow";
}

// --- serializer ----------------------------------------------------------------------------------

void TShadowSerializer::ReadOne(TIniList* list, const std::u16string& key, TByteString& value) {
  // ShdColorA is no stored key. It is composed from Color and Opacity, so the colour cell gets
  // both in one text; a missing opacity counts as 59 %, which is alpha 150.
  if (key == u"ShdColorA") {
    const TArgbColor colour = TextToColorDef(GetRawValue(list->FindKey(Prefix + u"Color")), 0xFF000000u);
    const double opacity = ReadFloat(list->FindKey(Prefix + u"Opacity"), 59);
    const TArgbColor withAlpha = (colour & 0xFFFFFFu) | (static_cast<TArgbColor>(AlphaOfPercent(opacity)) << 24);
    value = ColorToText(withAlpha, 1, true);
    return;
  }
  value = GetRawValue(list->FindKey(Prefix + key));
}

void TShadowSerializer::ReadValue(const std::u16string&, const std::u16string& key, TByteString& value) {
  value.Clear();
  if (Lists.empty()) return;
  // The first list sets the value and the others are compared with it as they are stored, before
  // the distance is scaled. The first difference ends the search.
  ReadOne(Lists.front(), key, value);
  for (size_t i = 1; i < Lists.size(); ++i) {
    TByteString other;
    ReadOne(Lists[i], key, other);
    if (other.Compare(value) != 0) {
      // Returning here also keeps the Mixed mark out of the distance conversion below, which would
      // turn it into the default number.
      value = Mixed;
      return;
    }
  }
  if (key == u"Distance") {
    // An empty or unreadable distance counts as 1.5 and so shows as 15.
    const double stored = value.IsEmpty() ? 1.5 : value.ToFloatDef(1.5);
    value = WideToByteString(FloatToStrW(16, stored * 10));
  }
}

void TShadowSerializer::WriteValue(const std::u16string&, const std::u16string& key, const TByteString& value) {
  for (TIniList* list : Lists) {
    // The reverse of ReadOne: one colour text is split into an opaque part for Color and a
    // percentage for Opacity. Alpha 150 is written as 150 / 2.55, about 58.82, which rounds back
    // to 150 when read.
    if (key == u"ShdColorA") {
      const TArgbColor colour = TextToColorDef(value, 0xFF000000u);
      list->WriteString(Prefix + u"Color", ColorToText(colour, 2, false).ToWide());
      WriteFloat(list->FindOrAddKey(Prefix + u"Opacity"), AlphaOf(colour) / kAlphaPerPercent);
    } else if (key == u"Distance") {
      // Undoes the factor of ten from ReadValue: a shown 15 is stored as 1.5. Change both places
      // together, or the distance drifts with each load and store.
      WriteFloat(list->FindOrAddKey(Prefix + u"Distance"), value.ToFloatDef(15) * 0.1);
    } else {
      list->FindOrAddKey(Prefix + key)->SetRawValue(value);
    }
  }
}

void TShadowSerializer::LoadProp(TOptionsCell* cell) {
  const std::string name = cell->CellName();
  if (name.empty()) return;
  TByteString value;
  GetValue(UTF8ToWide(name), value);
  // Mixed must become an empty text here, because StoreProp skips empty cells; shown as it is, the
  // mark would be written into every list.
  cell->SetValueText(value.Compare(Mixed) == 0 ? std::u16string() : value.ToWide());
}

void TShadowSerializer::StoreProp(TOptionsCell* cell) {
  const std::string name = cell->CellName();
  if (name.empty()) return;
  const std::u16string text = cell->GetValueText();
  if (text.empty()) return;
  SetString(UTF8ToWide(name), text);
}

void TShadowSerializer::SaveColors() {
  SavedColors.clear();
  // The values are kept by position, so Lists must keep its order and length until RestoreColors.
  for (TIniList* list : Lists) SavedColors.push_back(GetRawValue(list->FindKey(Prefix + u"Color")));
}

void TShadowSerializer::RestoreColors() {
  SLM_ASSERT(SavedColors.size() == Lists.size(), "Slm\\Main\\SlmShadowFrame");
  for (size_t i = 0; i < Lists.size(); ++i) Lists[i]->FindOrAddKey(Prefix + u"Color")->SetRawValue(SavedColors[i]);
}

// --- presets -------------------------------------------------------------------------------------

TDSPreset::TDSPreset() : Shadow(New<TDropShadowWrapper>()) {}

void TDSPreset::Dispose() {
  if (Shadow) Shadow->Free();
  Shadow = nullptr;
  TRefObject::Dispose();
}

TDSPresetList::TDSPresetList(const std::u16string& fileName) : FileName(fileName) {}

void TDSPresetList::Dispose() {
  // Saving has to come before the presets are freed, since Save walks Items.
  Save();
  for (TDSPreset* preset : Items) preset->Free();
  Items.clear();
  Current = nullptr;
  TRefObject::Dispose();
}

// Appends to Items without clearing them, so it is meant to run once on a fresh list. An empty
// file name or a failed read leaves the list and MaxShown as they are.
void TDSPresetList::Load() {
  auto ini = MakeRef<TIniFile>();
  if (FileName.empty() || !ini->LoadFromFile(FileName)) return;
  const int32_t count = ini->ReadInteger(u"General", u"Count", 0);
  MaxShown = ini->ReadInteger(u"General", u"ItemsCount", 10);
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string section = IntToStrW(i);
    if (ini->FindSection(section) == nullptr) break;
    // Held by a reference until it is complete: a break on a bad curve releases the half-read
    // preset, while Detach below hands ownership to Items.
    auto preset = MakeRef<TDSPreset>();
    TCurvesData& curve = preset->Shadow->Shadow()->Curves();
    if (!curve.ReadFromIni(&ReadIniInt, ini.Get(), WideToUTF8(section))) break;
    preset->Name = ini->ReadString(section, u"Name", u"");
    // The colour goes through a signed integer in the file, so an alpha of 128 or more appears as
    // a negative number: 0xFF000000 is stored as -16777216 and cast back to the same bits.
    preset->Shadow->Color = static_cast<uint32_t>(ini->ReadInteger(section, u"Color", static_cast<int32_t>(0xFF000000u)));
    preset->Shadow->Angle = ini->ReadFloat(section, u"Angle", 45);
    preset->Shadow->Distance = ini->ReadFloat(section, u"Distance", 15);
    preset->Shadow->Shadow()->SetSize(ini->ReadFloat(section, u"Size", 16));
    Items.push_back(preset.Detach());
  }
}

// Sections are numbered by the present position in Items, so an earlier Sort also decides the
// order in the file. Without a file name nothing is written and the result is false.
bool TDSPresetList::Save() {
  if (FileName.empty()) return false;
  auto ini = MakeRef<TIniFile>();
  ini->WriteInteger(u"General", u"Count", static_cast<int32_t>(Items.size()));
  ini->WriteInteger(u"General", u"ItemsCount", MaxShown);
  for (size_t i = 0; i < Items.size(); ++i) {
    const std::u16string section = IntToStrW(static_cast<int32_t>(i));
    TDSPreset* preset = Items[i];
    ini->WriteString(section, u"Name", preset->Name);
    ini->WriteInteger(section, u"Color", static_cast<int32_t>(preset->Shadow->Color));
    ini->WriteFloat(section, u"Angle", preset->Shadow->Angle);
    ini->WriteFloat(section, u"Distance", preset->Shadow->Distance);
    ini->WriteFloat(section, u"Size", preset->Shadow->Shadow()->GetSize());
    preset->Shadow->Shadow()->Curves().WriteToIni(&WriteIniInt, ini.Get(), WideToUTF8(section));
  }
  return ini->SaveToFile(FileName);
}

void TDSPresetList::Sort() {
  // Only the pointers move, so Current stays valid, but an index taken before the sort may now
  // mean another preset. Equal names keep their order.
  std::stable_sort(Items.begin(), Items.end(),
                   [](TDSPreset* a, TDSPreset* b) { return CompareNamesNatural(a->Name, b->Name) < 0; });
}

// Copies the values instead of keeping the wrapper, so the caller may release it afterwards. Null
// values leave the new preset's shadow as it was constructed.
TDSPreset* TDSPresetList::Add(const std::u16string& name, TDropShadowWrapper* values) {
  auto preset = MakeRef<TDSPreset>();
  preset->Name = name;
  if (values) {
    preset->Shadow->Color = values->Color;
    preset->Shadow->Angle = values->Angle;
    preset->Shadow->Distance = values->Distance;
    preset->Shadow->Shadow()->SetSize(values->Shadow()->GetSize());
    const TCurvesData& from = values->Shadow()->Curves();
    TCurvesData& to = preset->Shadow->Shadow()->Curves();
    // A built-in curve is reloaded by its number. A custom one has a negative number and must be
    // copied point by point, with the table built last, once every point is in.
    if (from.PresetIndex >= 0) {
      to.LoadPreset(from.PresetIndex);
    } else {
      to.Reset();
      to.FirstPoint = from.FirstPoint;
      to.LastPoint = from.LastPoint;
      for (int32_t i = 0; i < from.PointCount(); ++i) to.AddPoint(from.Point(i)->X, from.Point(i)->Y);
      to.PresetIndex = -1;
      to.BuildTable();
    }
  }
  Items.push_back(preset.Detach());
  Current = Items.back();
  return Current;
}

void TDSPresetList::Remove(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Items.size())) return;
  TDSPreset* preset = Items[static_cast<size_t>(index)];
  // Current doesn't own its preset, so it must be cleared before the Free below, or it could point
  // to a released object.
  if (preset == Current) Current = nullptr;
  Items.erase(Items.begin() + index);
  preset->Free();
}

// --- the dialog ----------------------------------------------------------------------------------

void TSlmShadowFrame::Dispose() {
  if (Presets) Presets->Free();
  Presets = nullptr;
  if (Serializer) Serializer->Free();
  Serializer = nullptr;
  // Drops whatever the callback has captured together with the dialog.
  OnChange = nullptr;
  TFrameDialogForm::Dispose();
}

void TSlmShadowFrame::CreateContent() {
  TFrameDialogForm::CreateContent();
  Serializer = New<TShadowSerializer>();
  for (int32_t i = 0; i < kCurvePresetCount; ++i)
    SpreadNames.push_back(u"   " + GetLangText(u"Spreads", IntToStrW(i), IntToStrW(i)));

  OptionsList = CreateOptionsList(ClientPanel());
  OptionsList->NoScroll = true;
  OptionsList->BackgroundColor = ClientPanel()->GetColor();
  OptionsList->Content->SetColor(OptionsList->BackgroundColor);
  // Both formats start from a copy of format 0's columns and add their own, so any change to
  // format 0 has to be made before this.
  TOptionsLineFormat* pair = OptionsList->GetLineFormat(kShadowFormatPair);
  pair->Columns = OptionsList->GetLineFormat(0)->Columns;
  pair->AddColumn(ScaleX(140));
  TOptionsLineFormat* triple = OptionsList->GetLineFormat(kShadowFormatTriple);
  triple->Columns = OptionsList->GetLineFormat(0)->Columns;
  triple->AddColumn(ScaleX(140));
  triple->AddColumn(ScaleX(230));

  TOptionsLine* colour = OptionsList->AddLine(kShadowFormatPair);
  colour->AddProp(AllocLinkCaptionProp, ShadowText(u"1", u"Color"), {});
  // Falls back to a plain edit when no colour cell creator is registered. The handlers work with
  // the cell's text, so they serve either kind.
  ColorCell = colour->AddProp(AllocColorProp ? AllocColorProp : AllocEditProp, u"Color_RGB,usealpha", {});
  SetControlName(ColorCell, u"::ShdColorA:0");

  // A caption, a track bar or the dial, and the edit bound to its path.
  const auto addTriple = [this](const std::u16string& caption, TOptionsPropCreator middle, const char16_t* middleSetup,
                                const char16_t* editSetup, const char16_t* path, TOptionsProp*& edit) {
    TOptionsLine* line = OptionsList->AddLine(kShadowFormatTriple);
    line->AddProp(AllocLinkCaptionProp, caption, {});
    TOptionsProp* between = line->AddProp(middle, middleSetup, {});
    edit = line->AddProp(AllocFloatEditProp, editSetup, {});
    // Only the edit gets a path. The middle control is bound to no key and takes its state from
    // the edit in SyncTracks.
    SetControlName(edit, path);
    return between;
  };
  OpacityTrack = addTriple(ShadowText(u"7", u"Opacity"), AllocTrackBarProp, u"max:100;dec:1", u"max:100;dec:1;def:59",
                           u"::Opacity:59", OpacityEdit);

  TOptionsProp* dial = addTriple(ShadowText(u"2", u"Angle"), CreateAngleDialCell, u"", u"max:360;dec:1;def:45",
                                 u"::Angle:45", AngleEdit);
  // Null when the cell's control is not a dial, hence the checks on AngleDial elsewhere.
  AngleDial = dynamic_cast<TFrameRoundAngle*>(PropControl(dial));
  DistanceTrack = addTriple(ShadowText(u"3", u"Distance"), AllocTrackBarProp, u"min:0;max:100;dec:7",
                            u"min:0;max:1000;dec:1;def:15", u"::Distance:15", DistanceEdit);
  SizeTrack = addTriple(ShadowText(u"5", u"Size"), AllocTrackBarProp, u"min:0;max:100;dec:7",
                        u"min:0;max:100;dec:2;def:16", u"::Size:16", SizeEdit);

  std::u16string items;
  for (const std::u16string& name : SpreadNames) items += (items.empty() ? u"" : u"|") + name;
  SpreadCombo = OptionsList->AddLine(0)->AddProp(AllocComboProp, items, u"0");
  SetControlName(SpreadCombo, u"::SpreadIndex:0");

  PresetButton = OptionsList->AddLine(0)->AddProp(AllocButtonProp, GetLangText(u"DropShadowPreset", u"4", u"Presets"), {});
  PropControl(PresetButton)->Events()->AddHandler(kCtlClick, this);
  Shadow3DCheck = OptionsList->AddLine(0)->AddProp(AllocCheckBoxProp, GetLangText(u"Objects", u"M_Obj_3DShadow", u"3D"), {});
  Shadow3DLine = Shadow3DCheck->Line;

  AddOkButton(GetLangText(u"Common", u"BtnOK", u""));
  AddCancelButton(GetLangText(u"Common", u"BtnCancel", u""));

  // The dial is not in this list because it reports through its own OnChange, set below.
  for (TOptionsProp* prop : {ColorCell, OpacityEdit, OpacityTrack, AngleEdit, DistanceEdit, DistanceTrack, SizeEdit,
                             SizeTrack, SpreadCombo})
    if (TFrameControl* control = PropControl(prop)) control->Events()->AddHandler(kCtlChange, this);
  AskPresetName = [this](std::u16string& name) {
    return FrameInputBox(Services(), name, {}, GetLangText(u"DropShadowPreset", u"3", u""),
                         GetLangText(u"DropShadowPreset", u"2", u""), {}, {}, false);
  };
  Confirm = [this](const std::u16string& text) {
    // The result is the index of the pressed button, so 0 stands for OK and anything else counts
    // as a refusal.
    return MessageBoxEx(Services(), text, GetLangText(u"Messages", u"Caption_Confirm", u""),
                        {GetLangText(u"Common", u"BtnOK", u"OK"), GetLangText(u"Common", u"BtnCancel", u"Cancel")}, 0,
                        1, 2) == 0;
  };
  if (AngleDial) {
    AngleDial->OnChange = [this](double radians) {
      // SyncTracks and HandleEvent turn the dial with Updating raised, so a report caused by them
      // ends here and doesn't rewrite the edit.
      if (Updating > 0) return;
      ++Updating;
      // The dial works in radians and the edit in degrees: a quarter of pi becomes 45.00. Updating
      // is raised around the write so that the edit's own change event doesn't turn the dial
      // again, and Changed reports the step once.
      SetCell(AngleEdit, Fixed(radians * 180 / std::numbers::pi, 2));
      --Updating;
      Changed();
    };
  }
  AfterResize();
}

void TSlmShadowFrame::AfterResize() {
  TFrameDialogForm::AfterResize();
  // OptionsList is null until CreateContent has made it, and a resize may come earlier.
  if (OptionsList) OptionsList->SetBounds(TRect{0, 0, ClientPanel()->Width(), ClientPanel()->Height()});
}

void TSlmShadowFrame::SetCell(TOptionsProp* cell, const std::u16string& text) {
  if (cell) cell->SetValueText(text);
}

void TSlmShadowFrame::Changed() {
  if (OnChange) OnChange(UserData, this);
}

void TSlmShadowFrame::SetList(TIniList* list) {
  ClearLists();
  AddList(list);
  LoadFromLists();
}

void TSlmShadowFrame::ClearLists() { Serializer->Lists.clear(); }

void TSlmShadowFrame::AddList(TIniList* node) {
  if (node) Serializer->Lists.push_back(node);
}

// Takes the edits as the source and derives the other controls from them. It doesn't raise
// Updating itself, so a caller must, as LoadFromLists and SetPresetValues do; otherwise the new
// track positions would be handled as user input.
void TSlmShadowFrame::SyncTracks() {
  const TExpValueScale distance = DistanceScale(), size = SizeScale();
  std::u16string position;
  if (OpacityEdit && OpacityTrack) OpacityTrack->SetValueText(OpacityEdit->GetValueText());
  if (AngleDial) AngleDial->SetAngle(CellNumber(AngleEdit, 45) * std::numbers::pi / 180);
  if (DistanceEdit && DistanceTrack) {
    distance.ValueTextToPositionText(DistanceEdit->GetValueText(), position);
    DistanceTrack->SetValueText(position);
  }
  if (SizeEdit && SizeTrack) {
    size.ValueTextToPositionText(SizeEdit->GetValueText(), position);
    SizeTrack->SetValueText(position);
  }
}

void TSlmShadowFrame::LoadFromLists() {
  // The colours are kept before anything can be edited, and for exactly the lists being loaded, so
  // the counts match in RestoreColors.
  Serializer->SaveColors();
  // Loading is silent: the change events are ignored and Changed isn't called. A caller that wants
  // a report must make it, as ShowShadowDialog does after Cancel.
  ++Updating;
  LoadOptionsList(Serializer, OptionsList);
  SyncTracks();
  --Updating;
}

void TSlmShadowFrame::StoreToLists() { SaveOptionsList(Serializer, OptionsList); }

// Uses a temporary serializer with the same prefix, so the dialog's own Lists stay untouched.
// Empty cells are skipped here too, so their keys are not added to the list.
void TSlmShadowFrame::StoreToList(TIniList* list) {
  auto store = MakeRef<TShadowSerializer>();
  store->Prefix = Serializer->Prefix;
  store->Lists.push_back(list);
  SaveOptionsList(store.Get(), OptionsList);
}

void TSlmShadowFrame::SetShadow3DVisible(bool visible) {
  if (Shadow3DLine) Shadow3DLine->SetVisible(visible);
  // The layout is refreshed because hiding the line changes the height that CreateShadowDialog
  // measures.
  if (OptionsList) OptionsList->UpdateLayout(0);
}

int32_t TSlmShadowFrame::SpreadIndex() {
  if (SpreadCombo == nullptr) return -1;
  const std::u16string text = SpreadCombo->GetValueText();
  for (size_t i = 0; i < SpreadNames.size(); ++i)
    if (text == SpreadNames[i] || text == IntToStrW(static_cast<int32_t>(i))) return static_cast<int32_t>(i);
  return -1;
}

// Reads the cells only and leaves the dialog unchanged. The distance is taken in the shown scale,
// ten times the one in the lists, and a spread that matches no name becomes curve 0.
void TSlmShadowFrame::GetPresetValues(TDropShadowWrapper* shadow) {
  if (shadow == nullptr) return;
  shadow->Color = ColourWithOpacity(ColorCell ? ColorCell->GetValueText() : u"", CellNumber(OpacityEdit, 59));
  shadow->Angle = CellNumber(AngleEdit, 45);
  shadow->Distance = CellNumber(DistanceEdit, 1.5);
  shadow->Shadow()->Curves().LoadPreset(std::max(0, SpreadIndex()));
  shadow->Shadow()->SetSize(CellNumber(SizeEdit, 16));
}

void TSlmShadowFrame::SetPresetValues(TDropShadowWrapper* shadow) {
  if (shadow == nullptr) return;
  ++Updating;
  const int32_t spread = shadow->Shadow()->Curves().PresetIndex;
  // A custom curve has the index -1 and shows as the first spread.
  SetCell(SpreadCombo, IntToStrW(std::max(0, spread)));
  // The colour cell gets the opaque colour, while the alpha goes to the opacity edit as a
  // percentage: alpha 150 becomes 58.8.
  SetCell(ColorCell, ColorToText(shadow->Color | 0xFF000000u, 2, false).ToWide());
  SetCell(OpacityEdit, Fixed(AlphaOf(shadow->Color) * 100.0 / 255, 1));
  SetCell(AngleEdit, Fixed(shadow->Angle, 1));
  SetCell(DistanceEdit, Fixed(shadow->Distance, 1));
  SetCell(SizeEdit, Fixed(shadow->Shadow()->GetSize(), 2));
  SyncTracks();
  --Updating;
  // Called after Updating is lowered, so a whole preset is reported as one change and not cell by
  // cell.
  Changed();
}

TMenuDesc* TSlmShadowFrame::BuildPresetMenu() {
  TMenuDesc* menu = New<TMenuDesc>(u"PresetSelect");
  menu->AddItem(GetLangText(u"DropShadowPreset", u"0", u""), "save", true);
  const bool any = Presets != nullptr && !Presets->Items.empty();
  if (any) {
    // Sorting comes before the keys are made, because the choice handlers use positions and "item"
    // numbers as indexes into Items. The list must therefore not change between building the menu
    // and the choice.
    Presets->Sort();
    menu->AddItem(GetLangText(u"DropShadowPreset", u"6", u""), "delete", true);
  }
  menu->AddSeparator();
  if (!any) return menu;
  // A negative MaxShown is raised to 0 first; cast directly to size_t it would become a huge
  // limit.
  const size_t shown = std::min(Presets->Items.size(), static_cast<size_t>(std::max(0, Presets->MaxShown)));
  TMenuDesc* deletes = New<TMenuDesc>(u"PresetSelect");
  for (size_t i = 0; i < shown; ++i) {
    const std::string key = "item" + std::to_string(i);
    menu->AddItem(Presets->Items[i]->Name, key, true);
    deletes->AddItem(Presets->Items[i]->Name, key, true);
  }
  // Attached to the "delete" item, which stands at position 1 after "save".
  menu->SetSubMenu(deletes, 1);
  return menu;
}

void TSlmShadowFrame::PresetChosen(int32_t position) {
  if (position == 0) {
    SavePreset();
    return;
  }
  // Save, delete and the separator take positions 0 to 2, so position 4 means preset 1. Positions
  // 1 and 2 give a negative index and are ignored.
  const int32_t index = position - 3;
  if (Presets == nullptr || index < 0 || index >= static_cast<int32_t>(Presets->Items.size())) return;
  Presets->Current = Presets->Items[static_cast<size_t>(index)];
  SetPresetValues(Presets->Current->Shadow);
}

void TSlmShadowFrame::PresetDeleteChosen(const std::string& key) {
  if (Presets == nullptr || key.rfind("item", 0) != 0) return;
  int32_t index = -1;
  const auto [end, error] = std::from_chars(key.data() + 4, key.data() + key.size(), index);
  // The whole rest of the key must be a number: "item12" gives 12, while "item", "item1x" and a
  // number too large for int32_t are refused.
  if (error != std::errc() || end != key.data() + key.size()) return;
  if (index < 0 || index >= static_cast<int32_t>(Presets->Items.size())) return;
  // The index is checked before the question, so the user is never asked about a preset that isn't
  // there. With no Confirm set, the preset is removed without asking.
  if (Confirm && !Confirm(GetLangText(u"DropShadowPreset", u"AskDelete", u""))) return;
  Presets->Remove(index);
}

void TSlmShadowFrame::SavePreset() {
  if (Presets == nullptr) return;
  // With two presets and none current, the proposed name is "Preset 3".
  std::u16string name = Presets->Current ? Presets->Current->Name
                                         : u"Preset " + IntToStrW(static_cast<int32_t>(Presets->Items.size()) + 1);
  if (!AskPresetName || !AskPresetName(name) || name.empty()) return;
  if (Presets->Current && Presets->Current->Name == name) {
    if (Confirm && !Confirm(GetLangText(u"DropShadowPreset", u"AskReplace", u""))) return;
    // Current is always found in Items, because Add sets it to an item it has just appended and
    // Remove clears it. The replacement is a removal followed by Add, so the preset moves to the
    // end until the next sort.
    const auto at = std::find(Presets->Items.begin(), Presets->Items.end(), Presets->Current);
    Presets->Remove(static_cast<int32_t>(at - Presets->Items.begin()));
  }
  auto values = MakeRef<TDropShadowWrapper>();
  GetPresetValues(values.Get());
  // This changes the list in memory only; the file follows when the list is disposed, whether the
  // dialog ends with OK or Cancel.
  Presets->Add(name, values.Get());
}

void TSlmShadowFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameDialogForm::HandleEvent(sender, code, param);
  if (auto* menu = dynamic_cast<TMenuDesc*>(sender); menu != nullptr && code == kMenuChosen) {
    const std::string key = menu->GetSelectedKey();
    // The main menu and the delete sub-menu share the name "PresetSelect", so the first item tells
    // them apart: the main menu begins with "save". The count is tested before Item(0) is read.
    if (menu->Name() == u"PresetSelect" && key.rfind("item", 0) == 0 && menu->ChosenIndex() >= 0 &&
        menu->Count() > 0 && menu->Item(0).Key != "save") {
      PresetDeleteChosen(key);
    } else {
      PresetChosen(menu->ChosenIndex());
    }
    return;
  }
  if (code == kCtlClick && sender == PropControl(PresetButton)) {
    TMenuDesc* menu = BuildPresetMenu();
    menu->AddHandler(this, true, kMenuChosen);
    TFrameControl* button = PropControl(PresetButton);
    TPoint below;
    button->ClientToScreen(0, button->Height(), below);
    PopupMenuAt(Services(), menu, below.X, below.Y, true);
    return;
  }
  // Ends the echo: a cell set below raises its own change event, which arrives here while Updating
  // is above zero and goes no further.
  if (code != kCtlChange || Updating > 0) return;
  const TExpValueScale distance = DistanceScale(), size = SizeScale();
  std::u16string text;
  ++Updating;
  if (sender == PropControl(ColorCell)) {
    const TArgbColor colour = TextToColorDef(WideToByteString(ColorCell->GetValueText()), 0xFF000000u);
    // The picked alpha becomes the percentage, so alpha 128 shows as 50.2. One decimal is enough
    // for the same alpha to come back: 50.2 x 2.55 rounds to 128.
    SetCell(OpacityEdit, Fixed(AlphaOf(colour) / kAlphaPerPercent, 1));
    SetCell(OpacityTrack, OpacityEdit->GetValueText());
  } else if (sender == PropControl(OpacityEdit) || sender == PropControl(OpacityTrack)) {
    // Edit and track both hold a plain percentage, so the text is copied without a scale. The edit
    // must be up to date before the colour below is built from it.
    if (sender == PropControl(OpacityEdit)) SetCell(OpacityTrack, OpacityEdit->GetValueText());
    else SetCell(OpacityEdit, OpacityTrack->GetValueText());
    // The colour's alpha follows the opacity.
    SetCell(ColorCell, ColorToText(ColourWithOpacity(ColorCell->GetValueText(), CellNumber(OpacityEdit, 59)), 2, true).ToWide());
  } else if (sender == PropControl(DistanceEdit)) {
    distance.ValueTextToPositionText(DistanceEdit->GetValueText(), text);
    SetCell(DistanceTrack, text);
  } else if (sender == PropControl(DistanceTrack)) {
    distance.PositionTextToValueText(DistanceTrack->GetValueText(), text);
    SetCell(DistanceEdit, text);
  } else if (sender == PropControl(SizeEdit)) {
    size.ValueTextToPositionText(SizeEdit->GetValueText(), text);
    SetCell(SizeTrack, text);
  } else if (sender == PropControl(SizeTrack)) {
    size.PositionTextToValueText(SizeTrack->GetValueText(), text);
    SetCell(SizeEdit, text);
  } else if (sender == PropControl(AngleEdit)) {
    if (AngleDial) AngleDial->SetAngle(CellNumber(AngleEdit, 45) * std::numbers::pi / 180);
  }
  --Updating;
  // Also reached by senders with no partner control, such as the spread combo, whose change only
  // has to be reported.
  Changed();
}

TSlmShadowFrame* CreateShadowDialog(int32_t kind, TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmShadowFrame>(root, true, true);
      },
      kHostDialog);
  services = TRef<TFormServices>::Adopt(made);
  // The cast is valid because the creator above makes a TSlmShadowFrame, or returns null.
  auto* dialog = static_cast<TSlmShadowFrame*>(object);
  if (dialog == nullptr || !services) {
    services.Reset();
    return nullptr;
  }
  services->SetCaption(GetLangText(u"Objects", u"M_Obj_ShadowCaption", u"Shadow Dialog"));
  // Without a program the file name is empty, which makes both Load and the later Save do nothing,
  // so presets last only as long as the dialog.
  dialog->Presets = New<TDSPresetList>(GetSlmProgram() ? GetSlmProgram()->ShadowPresetsFile : std::u16string());
  dialog->Presets->Load();
  // The prefix must be set before any list is loaded or stored, since every key is built from it.
  ShadowKeyPrefix(kind, dialog->Serializer->Prefix);
  dialog->SetShadow3DVisible(kind == 0);
  const int32_t width = dialog->ScaleX(294);
  // The width is set first and the 3D line shown or hidden before that, because the height
  // measured next depends on both.
  dialog->SetSize(width, dialog->Height());
  const int32_t height = dialog->OptionsList->UpdateLayout(0) + dialog->ButtonsPanel()->GetPreferredHeight(width);
  services->Resize(width, height + dialog->ScaleY(30));
  dialog->SetSize(width, height + dialog->ScaleY(30));
  return dialog;
}

bool ShowShadowDialog(TFormServices* owner, int32_t kind, TIniList* section,
                      const std::function<void(void* userData, TSlmShadowFrame* dialog)>& onChange, void* userData) {
  if (section == nullptr) AssertFailed("Assertion failure", kShadowUnit, 222);
  TRef<TFormServices> services;
  TSlmShadowFrame* dialog = CreateShadowDialog(kind, services);
  if (dialog == nullptr) return false;
  // The host form holds the dialog until the services go: no reference is taken on it, which
  // would make the form's closing free it twice.
  auto before = MakeRef<TIniFile>();
  dialog->SetList(section);
  // Takes the snapshot from the freshly loaded cells, so it has to come after SetList and before
  // the modal run. It holds only the bound keys, not a copy of the whole section.
  dialog->StoreToList(before.Get());
  if (owner) {
    TRect area;
    SafeGetBounds(owner, area);
    services->CenterOn(area);
  } else {
    services->CenterOnScreen();
  }
  dialog->OnChange = onChange;
  dialog->UserData = userData;
  const bool ok = ShadowModalHook ? ShadowModalHook(dialog, services.Get(), owner) : services->ShowModal(owner);
  if (!ok) {
    // Loads the old values into the cells. From here the serializer points at the snapshot, so the
    // section has to be put back below before storing.
    dialog->SetList(before.Get());
    if (onChange) onChange(userData, dialog);
  }
  // SetList would be wrong here: it reloads the cells from the section, which would discard the
  // edits after OK. Swapping the list alone keeps the cells, and StoreToLists writes them for both
  // outcomes.
  dialog->ClearLists();
  dialog->AddList(section);
  dialog->StoreToLists();
  // The callback and its user data belong to the caller, so the dialog must not call them after
  // this function has returned.
  dialog->OnChange = nullptr;
  return ok;
}

}  // namespace slm
