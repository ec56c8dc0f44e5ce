/*
 * Builds a property tab that shows and edits the animated values of the selected keyframes. Build
 * lays out a block of switch, value fields and modifier rows for each group, and SetKeyFrames
 * fills it for a selection, so Build has to run first. Events from the controls arrive in
 * HandleEvent, which passes them to a method that writes the keyframes directly or through a
 * measuring helper and then reports to the list. Units and the scale lock live in the list. The
 * Updating counter marks changes made by the tab itself, so they are not taken for user input.
 */
#include "editor/objecteditor/proplist/kvSlmAnimatedProps.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmLanguage.h"
#include "editor/controls/edits/kvFloatEditHelper.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorRes.h"
#include "editor/objecteditor/data/kvSlmObjectPropUtils.h"
#include "editor/objecteditor/drag/kvSlmSlideViewDragdrop.h"
#include "editor/objecteditor/proplist/kvSlmObjectEditorMods.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "slide/animation/kvSlmKeyFrameEdit.h"
#include "slide/objects/kvSlmSlide.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

namespace {

// Passed to AssertFailed as the unit path together with a fixed number, so these asserts do not
// report this file's own path and line.
constexpr const char* kTabUnitPath = "SlmLib2\\ObjectEditor\\kvSlmObjectPropList";

// Line formats of the tab (their columns are set by the list for its width).
constexpr int32_t kTabPlainFormat = 0;
constexpr int32_t kTabGroupFormat = 2;
constexpr int32_t kTabValuesFormat = 3;
constexpr int32_t kTabScaleFormat = 9;
constexpr int32_t kTabTimeFormat = 10;

constexpr TArgbColor kSeparatorColour = 0x80D6E5FFu;
constexpr TArgbColor kTintedLines = 0x04000000u;

// Values of several keyframes closer than this count as equal, so 50 and 50.00005 are shown as one
// value. PercentRatio also uses it as the limit below which a scale is too small to divide by.
constexpr double kSame = 0.0001;

bool IsPosField(int32_t field) { return field == kFieldPosX || field == kFieldPosY; }
bool IsScaleField(int32_t field) { return field == kFieldScaleX || field == kFieldScaleY; }
bool IsFrameShift(int32_t field) { return field == kFieldFrameX || field == kFieldFrameY; }

// Frame.X and Frame.Y are shown and typed the other way round; 0 stays 0.
double Negated(double value) { return value == 0 ? 0.0 : -value; }

// The pixel mode of a unit: "px" mode 0, "pt" mode 1.
int32_t ModeOf(int32_t unit) { return unit == kUnitPixels ? 0 : 1; }

// A number typed with "." or ","; false while there is none yet ("", "-", "1e").
bool ParseNumber(const std::u16string& text, double& value) {
  // Works on a copy, so the text in the edit keeps its comma: "1,5" is parsed as 1.5 and still
  // reads "1,5".
  std::u16string t = TrimSpacesW(text);
  std::replace(t.begin(), t.end(), u',', u'.');
  // Without a digit there is no number, so "-" or "" ends here and value stays as the caller set
  // it.
  if (std::none_of(t.begin(), t.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) return false;
  // NaN is the default for text that does not parse, so the isfinite test below rejects both such
  // text and infinite results.
  value = WideToByteString(t).ToFloatDef(std::nan(""));
  return std::isfinite(value);
}

// A whole number and nothing else (a sign allowed); false for anything else.
bool ParseWholeNumber(const std::u16string& text, int64_t& value) {
  const std::u16string t = TrimSpacesW(text);
  if (t.empty()) return false;
  size_t i = t[0] == u'-' || t[0] == u'+' ? 1 : 0;
  // A sign alone is not a number.
  if (i == t.size()) return false;
  for (size_t j = i; j < t.size(); ++j)
    if (t[j] < u'0' || t[j] > u'9') return false;
  // Eighteen digits fit in 64 bits, whose largest value has nineteen, so the conversion below
  // cannot overflow. Leading zeros count as digits here.
  if (t.size() - i > 18) return false;
  value = WideToByteString(t).ToInt64Def(0);
  return true;
}

// Gives null when the control of the cell is no check box, so callers test the result before using
// it.
TFrameCheckBox* SwitchOf(TOptionsProp* cell) { return dynamic_cast<TFrameCheckBox*>(PropControl(cell)); }

// A cell of a given height without margins (spacers and the separator line).
TOptionsProp* AddGap(TOptionsLine* line, int32_t height) {
  // The margins are cleared before the line is laid out, so that the given height is all the cell
  // asks for. With 0 as its width, only the height counts.
  TOptionsProp* gap = line->AddProp(AllocSpacerProp, {}, {});
  gap->MarginLeft = gap->MarginTop = gap->MarginRight = gap->MarginBottom = 0;
  gap->SetSize(0, height);
  line->LayoutProps();
  return gap;
}

// Original size of texts and buttons in percent (their scale is a font-like size).
bool OriginalPercent(const TSlmKeyFrame* keyFrame, double& value) {
  // A missing keyframe or owner counts as no kind and gives false. On false the value is left
  // alone, and ScaleChoice then takes the box size instead of a percentage.
  const uint8_t kind = keyFrame && keyFrame->Owner ? keyFrame->Owner->Kind : kKindNone;
  if (kind == kKindText) value = 15;
  else if (kind == kKindButton) value = 8.2;
  else return false;
  return true;
}

}  // namespace

// --- TAutoCaption ----------------------------------------------------------------------------------

TAutoCaption::TAutoCaption(TDrawFrame* frame, TSlmAnimatedTab* tab) : TFrameCaption(frame), Tab(tab) {
  // The caption acts as a button, so it has to receive the mouse itself for MouseEvent to see the
  // press.
  MouseTransparent = false;
}

// The menu is created by the first Click and belongs to the caption. Clearing the pointer after
// Free keeps a repeated Dispose from freeing it twice.
void TAutoCaption::Dispose() {
  if (!Released() && Menu) {
    Menu->Free();
    Menu = nullptr;
  }
  TFrameCaption::Dispose();
}

void TAutoCaption::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The field -1 tells ScaleChoice to set both scales at once. Tab is cleared when the tab is
  // disposed, so a choice that arrives after that is ignored.
  if (code == kMenuChosen && sender == Menu && Tab) Tab->ScaleChoice(-1, Menu->GetSelectedKey() == "orig");
  TFrameCaption::HandleEvent(sender, code, param);
}

// Opens the menu on the press, not on the release, and only for the left button while the caption
// is enabled.
void TAutoCaption::MouseEvent(TMouseData* mouse) {
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && IsEnabled()) Click();
  TFrameCaption::MouseEvent(mouse);
}

void TAutoCaption::Click() {
  // The menu and its handler are made once and used again for later clicks. Adding the handler
  // each time would deliver one choice several times.
  if (Menu == nullptr) {
    Menu = New<TMenuDesc>(u"autoscale");
    Menu->AddItem(u"100%", "100", true);
    Menu->AddItem(GetLangText(u"Objects", u"M_ZoomSetOriginal", u"!Original Size"), "orig", true);
    Menu->AddHandler(this, false, 0);
  }
  // The menu opens at the lower left corner of the caption.
  TPoint at;
  ClientToScreen(0, mHeight, at);
  PopupMenuAt(GetControlFormServices(this), Menu, at.X, at.Y, false);
  TFrameCaption::Click();
}

// Stretches the caption from its own left edge to the right edge of the list. With a client width
// of 300 and the caption at 180 it becomes 120 wide, and past the edge it becomes 0. The position
// must be set before this call, because the width is derived from it.
void TAutoCaption::Fit() {
  TFrameControl* line = Parent();
  if (line == nullptr || Tab == nullptr) return;
  TPoint at;
  GetPosition(at);
  TPoint client{line->Width(), line->Height()};
  if (Tab->List->AnimatedList) Tab->List->AnimatedList->GetClientSize(client);
  SetSize(std::max(client.X - at.X, 0), line->Height());
}

// --- TSlmAnimatedTab ------------------------------------------------------------------------------

TSlmAnimatedTab::TSlmAnimatedTab(TSlmObjectPropList* list) : List(list) {}

// The helpers are created in SetKeyFrames and owned here. The callbacks cleared below hold a plain
// pointer to the tab, so a new callback added in Build has to be cleared here as well.
void TSlmAnimatedTab::Dispose() {
  for (TSlmObjectPropHelper* helper : Helpers) helper->Free();
  Helpers.clear();
  // The controls outlive the tab by a little: nothing of theirs may call back into it.
  for (TSlmModPropsList* mods : ModLists)
    if (mods) mods->OnChange = nullptr;
  for (TFloatEditHelper* field : Fields)
    if (field) {
      field->OnFillMenu = nullptr;
      field->OnMenuChoice = nullptr;
      field->OnReset = nullptr;
    }
  if (AutoCaption) AutoCaption->Tab = nullptr;
  TEventHandler::Dispose();
}

// The units are kept in the list, index 0 for positions and 1 for scales. HandleEvent stores a new
// choice there when a unit label changes.
int32_t TSlmAnimatedTab::PositionUnit() const { return List->Units[0]; }
int32_t TSlmAnimatedTab::ScaleUnit() const { return List->Units[1]; }

// Helper i belongs to KeyFrames[i]. The vector does not shrink with the selection, so entries past
// KeyFrames.size() may still be bound to an earlier keyframe.
TSlmObjectPropHelper* TSlmAnimatedTab::Helper(size_t keyFrame) {
  return keyFrame < Helpers.size() ? Helpers[keyFrame] : nullptr;
}

// Closes one section and starts the next. The first gap still takes the old background, and the
// new one is set before the last gap. The caller keeps the flag between calls: starting with
// false, the first block is clear, the second tinted, the third clear again.
void TSlmAnimatedTab::AddSeparator(bool& tinted) {
  TFrameOptionsList* l = List->AnimatedList;
  const int32_t s = List->Scale(6);
  AddGap(l->AddLine(kTabPlainFormat), s);
  l->NewSection();
  TOptionsLine* rule = l->AddLine(kTabPlainFormat);
  rule->SetColor(kSeparatorColour);
  AddGap(rule, 1);
  // Sections alternate between clear and faintly tinted lines.
  tinted = !tinted;
  l->BackgroundColor = tinted ? kTintedLines : 0;
  AddGap(l->AddLine(kTabPlainFormat), s);
}

// Creates one value field: a centred caption, an edit and the number helper that joins them. The
// three are stored under the field number, which is how FieldOf finds the field of an event later.
// Only options 3 gives a slider and a clamped range.
void TSlmAnimatedTab::AddFieldCell(TOptionsLine* line, int32_t field, const char16_t* caption, double min, double max,
                                   int32_t options, int32_t decimals) {
  TOptionsProp* captionCell = line->AddProp(AllocLinkCaptionProp, caption, {});
  auto* label = dynamic_cast<TFrameCaption*>(PropControl(captionCell));
  if (label) label->SetAlignment(kCaptionAlignCentre);
  TOptionsProp* editCell = line->AddProp(AllocEditProp, {}, {});
  auto* edit = dynamic_cast<TFrameEdit*>(PropControl(editCell));
  // The code below and the later field methods use the edit without testing it, so a cell of
  // another type has to stop here.
  SLM_ASSERT(edit != nullptr, "Assertion failure");
  editCell->SetControlName(u"field" + IntToStrW(field));
  // The helper is attached to the caption when there is one, and to the edit alone otherwise.
  TFloatEditHelper* number = label ? AttachFloatEditToCaption(edit, label, 0, 0, true) : GetFloatEditHelper(edit, true, nullptr);
  number->SetRange(options == 3 ? (kFloatRangeSlider | kFloatRangeClamp) : 0, min, max);
  // Options 0 keep the range for the default menu only.
  number->Min = min;
  number->Max = max;
  // The reset value is 0 when the range contains it, else the end nearest to 0: -100 to 100 gives
  // 0, while a range starting at 100 gives 100.
  number->Default = min > 0 ? min : (max < 0 ? max : 0);
  number->Decimals = decimals;
  number->OnFillMenu = [this](TFloatEditHelper* helper, TMenuDesc* menu) { FillFieldMenu(helper, menu); };
  number->OnMenuChoice = [this](TFloatEditHelper* helper, TMenuDesc* menu) { FieldMenuChosen(helper, menu); };
  // Positions and scales are reset through the choice methods, which write 0 % and 100 % to the
  // keyframes whatever unit is shown. Setting the helper's value instead would read those numbers
  // in the current unit.
  number->OnReset = [this, field](TFloatEditHelper* helper) {
    if (field >= kFieldPosX && field <= kFieldPosZ) PositionChoice(field, "0");
    else if (IsScaleField(field)) ScaleChoice(field, false);
    else helper->SetValue(helper->Default);
  };
  // Changes come from the edit, but focus and keys come from the text control inside it, so both
  // need the handler. FieldOf accepts either as sender.
  edit->Events()->AddHandler(kCtlChange, this);
  edit->TextControl()->Events()->AddHandlers({kCtlFocusChanged, kCtlKey}, this);
  Fields[field] = number;
  FieldEdits[field] = edit;
  FieldCaptions[field] = label;
}

// Builds the head line of a group: the switch, an optional unit label and the link that adds a
// modifier. unitLabel is an index into the list's units, or -1 for a group without a choice of
// units.
void TSlmAnimatedTab::BuildBlock(int32_t group, const char16_t* key, const char16_t* def, int32_t unitLabel) {
  if (group < 0) AssertFailed("Assertion failure", kTabUnitPath, 1276);
  TFrameOptionsList* l = List->AnimatedList;
  TOptionsLine* line = l->AddLine(kTabGroupFormat);
  GroupLines[group] = line;
  GroupCaptions[group] = GetLangText(u"Objects", key, def);
  Switches[group] = line->AddProp(AllocCheckBoxProp, GroupCaptions[group], {});
  if (TFrameCheckBox* check = SwitchOf(Switches[group])) {
    // The third state is needed for a selection in which only some keyframes hold the group.
    check->AllowGrayed = true;
    check->Events()->AddHandler(kCtlChange, this);
  }
  if (unitLabel >= 0) {
    // The switch keeps to its caption, so the unit label stands right after it.
    Switches[group]->Events()->AddHandler(kCtlAfterResize, this);
    TMeasureLabel* label = CreateMeasureLabel(PropControl(Switches[group]), u"%");
    // The position of a name in this list becomes the UnitIndex that HandleEvent stores in
    // List->Units, so the order has to match the unit constants.
    label->SetUnits({u"%", u"px", u"pt"}, 3);
    // The stored unit is selected before the change handler is added, so that restoring it is not
    // taken for a choice by the user.
    label->SelectUnit(List->Units[unitLabel]);
    label->Name = "measure" + std::to_string(unitLabel);
    label->Events()->AddHandler(kCtlChange, this);
    List->UnitLabels[unitLabel] = label;
  }
  Links[group] = line->AddProp(AllocLinkCaptionProp, GetLangText(u"Objects", u"AddMod", u"?add mod..."), {});
  Links[group]->SetControlName(u"filter:" + IntToStrW(group));
  if (THyperlinkHelper* link = GetHyperlinkHelper(PropControl(Links[group]))) link->SetInactive(false);
  PropControl(Links[group])->Events()->AddHandler(kCtlClick, this);
}

// Creates all lines of the tab. The lines of a block must follow each other, from the switch line
// to the modifier line, because enabling a group walks the line indices from GroupLines to
// GroupEnd.
void TSlmAnimatedTab::Build() {
  TFrameOptionsList* l = List->AnimatedList;
  const int32_t s = List->Scale(6);
  l->BackgroundColor = 0;
  AddGap(l->AddLine(kTabPlainFormat), 2 * s);
  bool tinted = false;
  struct TBlock {
    int32_t Group;
    const char16_t* Key;
    const char16_t* Default;
    int32_t UnitLabel;
  };
  // The order here is the order on screen. The group number in each entry is what indexes the
  // member arrays, so blocks can be moved without touching other code.
  const TBlock blocks[] = {{kGroupPos, u"M_Pan", u"?Pan", 0},          {kGroupScale, u"M_Zoom", u"?Zoom", 1},
                           {kGroupAngle, u"M_Rotate", u"?Rotate", -1}, {kGroupCenter, u"M_Center", u"?Center", -1},
                           {kGroupFrame, u"M_Framing", u"?Zoom & Shift", -1}, {kGroupOpacity, u"M_Opacity", u"?Opacity", -1}};
  for (const TBlock& block : blocks) {
    const int32_t g = block.Group;
    BuildBlock(g, block.Key, block.Default, block.UnitLabel);
    TOptionsLine* values = l->AddLine(g == kGroupScale ? kTabScaleFormat : kTabValuesFormat);
    ValueLines[g] = values;
    switch (g) {
      case kGroupPos:
        AddFieldCell(values, kFieldPosX, u"X", -100, 100, 0, 3);
        AddFieldCell(values, kFieldPosY, u"Y", -100, 100, 0, 3);
        AddFieldCell(values, kFieldPosZ, u"Z", -100, 100, 0, 3);
        break;
      case kGroupScale: {
        AddFieldCell(values, kFieldScaleX, u"X", 0, 200, 0, 3);
        AddFieldCell(values, kFieldScaleY, u"Y", 0, 200, 0, 3);
        // The cell only reserves room for the lock button. The "100%" caption is a child of the
        // line and not a cell, so the list does not place it; HandleEvent does so whenever this
        // cell moves or changes size.
        TOptionsProp* lockCell = values->AddProp(AllocSpacerProp, {}, {});
        LockButton = New<TFrameImage>(lockCell->CreateChildFrame());
        LockButton->Name = "lock";
        LockButton->HitAlpha = 0;  // the whole button takes the click
        LockButton->Events()->AddHandler(kCtlMouse, this);
        AutoCaption = New<TAutoCaption>(values->CreateChildFrame(), this);
        AutoCaption->SetCaption(u"100%");
        AutoCaption->Name = "autoscale";
        lockCell->Events()->AddHandlers({kCtlAfterResize, kCtlAfterMove}, this);
        ShowLockPicture();
        break;
      }
      case kGroupAngle:
        AddFieldCell(values, kFieldAngle, u"C", -360, 360, 0, 3);
        AddFieldCell(values, kFieldAngleY, u"Y", -360, 360, 0, 3);
        AddFieldCell(values, kFieldAngleX, u"X", -360, 360, 0, 3);
        break;
      case kGroupCenter:
        AddFieldCell(values, kFieldCenterX, u"X", -100, 100, 0, 3);
        AddFieldCell(values, kFieldCenterY, u"Y", -100, 100, 0, 3);
        break;
      // The zoom and the two shifts take two lines. ValueLines keeps only the first, but the
      // second lies before the modifier line and so is still switched with the group.
      case kGroupFrame: {
        AddFieldCell(values, kFieldFrameS, u"S", 100, 2147483647.0, 3, 3);
        TOptionsLine* shift = l->AddLine(kTabValuesFormat);
        AddFieldCell(shift, kFieldFrameX, u"X", -100, 100, 3, 3);
        AddFieldCell(shift, kFieldFrameY, u"Y", -100, 100, 3, 3);
        break;
      }
      case kGroupOpacity:
        AddFieldCell(values, kFieldOpacity, u"A", 0, 100, 3, 1);
        break;
      default:
        break;
    }
    TOptionsLine* modLine = l->AddLine(kTabPlainFormat);
    TOptionsProp* modCell = modLine->AddProp(CreateModProp, {}, {});
    ModLines[g] = modLine;
    ModLists[g] = ModPropList(modCell);
    if (ModLists[g]) {
      ModLists[g]->SpeedOnly = true;
      // The group number is captured by value, since the callback runs long after this loop has
      // ended.
      ModLists[g]->OnChange = [this, g](int32_t kind, TSlmModProps* row, int32_t param) {
        TFrameOptionsList* options = List->AnimatedList;
        switch (kind) {
          // Rows that grow or shrink move the lines below them, so the layout is updated from this
          // line on, and the row is then scrolled into view at its new place.
          case kModChangeHeight:
            ModLines[g]->LayoutProps();
            options->UpdateLayout(ModLines[g]->Index);
            if (row) options->ScrollControlIntoView(row);
            break;
          case kModChangeFocus:
            if (row) options->ScrollControlIntoView(row);
            break;
          case kModChangeCommitted:
            if (List->View) List->View->Invalidate();
            break;
          case kModChangeEditing: {
            // The parameter and the modifier by its "id", which tells it from others of its name.
            std::u16string name, modifier;
            if (row && param >= 0 && param < static_cast<int32_t>(row->Params.size())) name = row->Params[static_cast<size_t>(param)].Key.ToWide();
            // A node without an "id" is reported by its node name instead.
            if (row && row->Filter && row->Filter->Node) {
              modifier = row->Filter->Node->ReadString(u"id", u"");
              if (modifier.empty()) modifier = row->Filter->Node->GetName();
            }
            List->Report(kPropChangeModifiers, name, modifier);
            break;
          }
          case kModChangeColorCancel:
            List->Report(kPropChangeNothing);
            break;
          case kModChangeStructure:
            // The keyframe has to read its modifiers again first, because RefreshModLines fills
            // the rows from the chains held by the keyframe.
            if (KeyFrames.size() == 1) ReloadModifiers(KeyFrames[0]);
            RefreshModLines();
            List->Report(kPropChangeModifiers);
            break;
          default:
            break;
        }
      };
    }
    // Modifier lines start hidden. RefreshModLines shows them once a single keyframe with
    // modifiers in this group is selected.
    SetLinesVisible(l, modLine->Index, modLine->Index, false);
    GroupEnd[g] = modLine->Index;
    AddSeparator(tinted);
  }
  AddGap(l->AddLine(kTabPlainFormat), 2 * s);
  // The time line stands after the last block and belongs to no group, so its state is set by
  // RefreshKeyFrameTime and not by a switch.
  TimeLine = l->AddLine(kTabTimeFormat);
  TimeLine->AddProp(AllocLinkCaptionProp, GetLangText(u"Objects", u"M_KeypointTime", u"?KeyFrame time"), {});
  TOptionsProp* timeCell = TimeLine->AddProp(AllocEditProp, {}, {});
  timeCell->SetControlName(u"keytime");
  TimeEdit = dynamic_cast<TFrameEdit*>(PropControl(timeCell));
  SLM_ASSERT(TimeEdit != nullptr, "Assertion failure");
  TFloatEditHelper* spin = GetFloatEditHelper(TimeEdit, true, nullptr);
  // Times are edited as whole milliseconds, in steps of 10 or 100.
  spin->Decimals = 0;
  spin->Step = 10;
  spin->BigStep = 100;
  TimeEdit->Events()->AddHandler(kCtlChange, this);
  TimeEdit->TextControl()->Events()->AddHandlers({kCtlFocusChanged, kCtlKey}, this);
  TimeLine->AddProp(AllocLinkCaptionProp, GetLangText(u"Common", u"Milliseconds1", u"ms."), {});
  AddGap(l->AddLine(kTabPlainFormat), s);
}

// Picks the picture by lock state and screen scale. At 125 % the small one is drawn at 1.25. At
// 150 % the large one needs 1.5 * 2 / 3 = 1, so no transform is set, and at 200 % it is drawn at
// about 1.33.
void TSlmAnimatedTab::ShowLockPicture() {
  if (LockButton == nullptr) return;
  const double scale = List->Scale(100) / 100.0;
  const bool large = scale >= 1.5;
  TPasRes* stream = List->Locked == 1 ? (large ? ResLinked150() : ResLinked100()) : (large ? ResUnlinked150() : ResUnlinked100());
  TImage* picture = stream ? LoadImageFromStream(reinterpret_cast<TStream*>(stream), u".png", true) : nullptr;
  LockButton->SetImage(picture, true, kImageSizeToImage, 255);
  // The large pictures are drawn at two thirds of the screen scale.
  const double drawScale = large ? scale * 2 / 3 : scale;
  if (picture != nullptr && std::fabs(drawScale - 1) > 0.001) LockButton->SetScaleTransform(0, 0, static_cast<float>(drawScale));
}

void TSlmAnimatedTab::SetLocked(bool locked) {
  List->Locked = locked ? 1 : 0;
  ShowLockPicture();
  // Locked writes take their proportion from the helpers, so what they have cached is dropped
  // whenever the lock changes.
  ResetHelperCaches();
}

void TSlmAnimatedTab::ResetHelperCaches() {
  for (TSlmObjectPropHelper* helper : Helpers) helper->ResetCache();
}

// Takes over a new selection. Keyframes without an owner are left out here, which is why the other
// methods use Owner without a test. Splitters and mask objects are left out too, so the tab may
// end up empty although keyframes were passed in.
void TSlmAnimatedTab::SetKeyFrames(const std::vector<TSlmKeyFrame*>& keyFrames) {
  KeyFrames.clear();
  for (TSlmKeyFrame* k : keyFrames) {
    if (k == nullptr || k->Owner == nullptr) continue;
    const uint8_t kind = k->Owner->Kind;
    if (kind == kKindSplitter || kind == kKindMaskStencil || kind == kKindMaskContent) continue;
    KeyFrames.push_back(k);
  }
  // all_of is true for an empty list, so emptiness is tested separately. A single keyframe of
  // another kind disables the frame group for the whole selection.
  FrameAllowed = !KeyFrames.empty() && std::all_of(KeyFrames.begin(), KeyFrames.end(), [](TSlmKeyFrame* k) {
    return k->Owner->Kind == kKindImage || k->Owner->Kind == kKindVideo;
  });
  TSlmObjectPropList* list = List;
  // Helpers are only added, never removed, and are bound anew for each selection. Their callback
  // asks the view for its slide at the time of the call and holds the list, not the tab.
  while (Helpers.size() < KeyFrames.size())
    Helpers.push_back(New<TSlmObjectPropHelper>([list]() -> TSlmObject* { return list->View ? static_cast<TSlmObject*>(list->View->GetSlide()) : nullptr; }));
  for (size_t i = 0; i < KeyFrames.size(); ++i) Helpers[i]->Bind(KeyFrames[i]->Owner, KeyFrames[i]->Index);
  RefreshAnimated();
}

// Reads a field in the unit shown. Percentages and all other fields come from the keyframe, but
// positions and scales in px or pt are measured through the helper and need its object. False
// means that the group is not held or that nothing can be read.
bool TSlmAnimatedTab::ReadField(size_t keyFrame, int32_t field, double& value) {
  TSlmKeyFrame* k = keyFrame < KeyFrames.size() ? KeyFrames[keyFrame] : nullptr;
  if (k == nullptr || !k->HoldsGroup(AnimatedField(field).Group)) return false;
  const int32_t posUnit = PositionUnit(), scaleUnit = ScaleUnit();
  if ((IsPosField(field) && posUnit != kUnitPercent) || (IsScaleField(field) && scaleUnit != kUnitPercent)) {
    TSlmObjectPropHelper* helper = Helper(keyFrame);
    if (helper == nullptr || helper->Object() == nullptr) return false;
    const TFloatPoint p = IsPosField(field) ? helper->GetPosition(ModeOf(posUnit)) : helper->GetSize(ModeOf(scaleUnit));
    value = field == kFieldPosX || field == kFieldScaleX ? p.X : p.Y;
    return true;
  }
  float stored = 0;
  if (!TryKeyFrameFieldValue(k, field, stored)) return false;
  // A stored shift of 25 is shown as -25. WriteField turns the sign back.
  value = IsFrameShift(field) ? Negated(stored) : stored;
  return true;
}

// Finds the value shared by all keyframes that hold the group of the field; the others are
// skipped. Each value is compared with the first one found, so 50 and 50 give 50, while 50 and 60
// give false and ShowField empties the edit.
bool TSlmAnimatedTab::CommonValue(int32_t field, double& value) {
  if (field < 0 || field >= kFieldCount) AssertFailed("Assertion failure", kTabUnitPath, 1787);
  bool found = false;
  for (size_t i = 0; i < KeyFrames.size(); ++i) {
    double v = 0;
    if (!ReadField(i, field, v)) {
      if (KeyFrames[i]->HoldsGroup(AnimatedField(field).Group)) return false;  // no object to measure
      continue;
    }
    if (!found) {
      value = v;
      found = true;
    } else if (std::fabs(v - value) > kSame) {
      return false;
    }
  }
  return found;
}

// Gives the proportion of X to Y for a locked percentage. Without an object it comes from the
// stored scales, so 120 and 80 give 1.5, and a scale that is zero, negative or tiny gives 1.
double TSlmAnimatedTab::PercentRatio(size_t keyFrame) {
  TSlmObjectPropHelper* helper = Helper(keyFrame);
  if (helper != nullptr && helper->Object() != nullptr) return helper->GetAspect(false, 0);
  float x = 0, y = 0;
  TryKeyFrameFieldValue(KeyFrames[keyFrame], kFieldScaleX, x);
  TryKeyFrameFieldValue(KeyFrames[keyFrame], kFieldScaleY, y);
  return x <= kSame || y <= kSame ? 1.0 : static_cast<double>(x) / y;
}

// Writes one scale and derives the other. With a ratio of 1.5, X = 90 gives Y = 60, and Y = 40
// gives X = 60. The ratio is X over Y and must not be 0.
void TSlmAnimatedTab::WritePercentLocked(size_t keyFrame, int32_t field, double value, double ratio) {
  TSlmKeyFrame* k = KeyFrames[keyFrame];
  k->SetFieldValue(field, value);
  if (field == kFieldScaleX) k->SetFieldValue(kFieldScaleY, value / ratio);
  else k->SetFieldValue(kFieldScaleX, value * ratio);
}

// Writes one value, given in the unit shown, to each keyframe that holds the group. It is the
// counterpart of ReadField and must choose between helper and keyframe in the same way, or a typed
// value would read back differently.
void TSlmAnimatedTab::WriteField(int32_t field, double value, bool locked) {
  if (field < 0 || field >= kFieldCount) AssertFailed("Assertion failure", kTabUnitPath, 1823);
  const int32_t group = AnimatedField(field).Group;
  const int32_t posUnit = PositionUnit(), scaleUnit = ScaleUnit();
  for (size_t i = 0; i < KeyFrames.size(); ++i) {
    TSlmKeyFrame* k = KeyFrames[i];
    if (!k->HoldsGroup(group)) continue;
    TSlmObjectPropHelper* helper = Helper(i);
    const bool measured = helper != nullptr && helper->Object() != nullptr;
    if (IsPosField(field) && posUnit != kUnitPercent) {
      if (!measured) continue;
      const int32_t mode = ModeOf(posUnit);
      // The helper sets both coordinates together, so the current point is read first and only one
      // half of it is replaced.
      TFloatPoint p = helper->GetPosition(mode);
      (field == kFieldPosX ? p.X : p.Y) = static_cast<float>(value);
      helper->SetPosition(mode, p);
    } else if (IsScaleField(field) && scaleUnit != kUnitPercent) {
      if (!measured) continue;
      const int32_t mode = ModeOf(scaleUnit);
      TFloatPoint size;
      if (locked) {
        // The proportion is taken for each keyframe on its own, so objects of different shapes all
        // keep theirs. With r = 2, a width of 100 gives a height of 50.
        const double r = helper->GetAspect(true, mode);
        size = field == kFieldScaleX ? TFloatPoint{float(value), float(r > 0 ? value / r : value)}
                                     : TFloatPoint{float(value * r), float(value)};
      } else {
        size = helper->GetSize(mode);
        (field == kFieldScaleX ? size.X : size.Y) = static_cast<float>(value);
      }
      helper->SetSize(mode, size);
    } else if (IsScaleField(field) && locked) {
      // The ratio is worked out before the call writes anything, so it still describes the old
      // proportions.
      WritePercentLocked(i, field, value, PercentRatio(i));
    } else {
      k->SetFieldValue(field, IsFrameShift(field) ? Negated(value) : value);
    }
  }
}

// Follows each write of a field. Pixel positions are measured and not stored, so they are shown
// again after a change to any field from scale to centre; the test relies on the order of the
// field constants. The report comes last, when the values are in place.
void TSlmAnimatedTab::AfterFieldWrite(int32_t field, bool dragging) {
  if (field >= kFieldScaleX && field <= kFieldCenterY && PositionUnit() == kUnitPixels) {
    ShowField(kFieldPosX);
    ShowField(kFieldPosY);
  }
  // Objects are not reloaded at every step of a drag, only by a write outside one.
  if (IsScaleField(field) && !dragging && List->View)
    for (TSlmKeyFrame* k : KeyFrames) TSlideViewDragDropHelper::ReloadObject(List->View, k->Owner);
  List->Report(kPropChangeField, u"field" + IntToStrW(field));
}

// Handles a change in a value edit. The text is parsed only to see whether it holds a number yet;
// the value written is the helper's.
void TSlmAnimatedTab::FieldEdited(int32_t field) {
  if (Updating > 0 || KeyFrames.empty()) return;
  TFloatEditHelper* helper = Fields[field];
  double typed = 0;
  if (!ParseNumber(FieldEdits[field]->GetText(), typed)) return;  // nothing to write yet
  const double v = helper->GetValue();
  double common = 0;
  const bool has = CommonValue(field, common);
  // A value the keyframes already share is not written or reported again, unless the helper marks
  // it as final.
  if (has && std::fabs(v - common) <= kSame && !helper->Final()) return;
  ++Updating;
  const bool locked = List->Locked == 1;
  if (!locked || !IsScaleField(field)) {
    WriteField(field, v, false);
  } else if (helper->IsDragging() && helper->DragModifiers() == ssShift) {
    // Shift while dragging changes this scale alone.
    WriteField(field, v, false);
    // The proportions have just changed, so a later locked write must not use cached ones.
    ResetHelperCaches();
  } else {
    WriteField(field, v, true);
    // Only the other scale is shown again. Rewriting the edited field would replace the text while
    // the user is still typing.
    ShowField(field == kFieldScaleX ? kFieldScaleY : kFieldScaleX);
  }
  --Updating;
  AfterFieldWrite(field, helper->IsDragging());
}

// Puts the stored value into the edit, or empties it when the keyframes differ or hold none.
// Updating is a counter and not a flag, so this can be called from code that has already raised
// it.
void TSlmAnimatedTab::ShowField(int32_t field) {
  TFloatEditHelper* helper = Fields[field];
  if (helper == nullptr) return;
  ++Updating;
  double value = 0;
  if (CommonValue(field, value)) helper->SetValue(value);
  else FieldEdits[field]->SetText(std::u16string());
  --Updating;
}

void TSlmAnimatedTab::ShowFields() {
  for (int32_t f = 0; f < kFieldCount; ++f) ShowField(f);
}

// Fills and shows the modifier rows, which exist only for a single selected keyframe. It tests
// whether the group line is enabled, so RefreshAnimated has to set that state before calling it.
void TSlmAnimatedTab::RefreshModLines() {
  TFrameOptionsList* l = List->AnimatedList;
  bool changed = false;
  for (int32_t g = 0; g < kGroupCount; ++g) {
    if (ModLines[g] == nullptr || ModLists[g] == nullptr) continue;
    TSlmKeyFrame* k = KeyFrames.size() == 1 ? KeyFrames[0] : nullptr;
    const bool lineOn = GroupLines[g]->IsEnabled();
    const bool show = lineOn && k != nullptr && (k->GroupMods.HasModAt(g) || HasModifierOnGroup(k, g));
    if (show) {
      ModLists[g]->Clear();
      // The chain of the whole group comes first, then the chains of its fields. The range from
      // GroupFieldRange does not include its end.
      ModLists[g]->AddFilterChain(k->GroupMods.ModAt(g), kModRowSpeed);
      int32_t first = 0, end = 0;
      GroupFieldRange(g, first, end);
      for (int32_t f = first; f < end; ++f) ModLists[g]->AddFilterChain(k->FieldMods.ModAt(f), kModRowValue);
      // Rows that were filled again may differ in height even if the line was visible before, so
      // the layout is always redone.
      changed = true;
    } else if (ModLists[g]->RowCount() > 0) {
      ModLists[g]->Clear();
    }
    if (ModLines[g]->IsVisible() != show) {
      SetLinesVisible(l, ModLines[g]->Index, ModLines[g]->Index, show);
      changed = true;
    }
  }
  if (changed) {
    // The layout is done once after the loop and not for every group.
    for (TOptionsLine* line : l->Lines) line->LayoutProps();
    l->UpdateLayout(0);
  }
}

// Brings the whole tab in line with the selection. Group lines are enabled first, then the
// modifier rows that depend on them, then the values. Both counters stay raised meanwhile, so that
// setting the controls writes nothing back.
void TSlmAnimatedTab::RefreshAnimated() {
  ++Updating;
  ++List->UpdateCounter;
  ResetHelperCaches();
  const size_t n = KeyFrames.size();
  for (int32_t g = 0; g < kGroupCount; ++g) {
    if (GroupLines[g] == nullptr) continue;
    const bool disabled = g == kGroupFrame && !FrameAllowed;
    const bool enabled = n > 0 && !disabled;
    GroupLines[g]->SetEnabled(enabled);
    // A modifier can be added to one keyframe only, so the link is off for a multiple selection.
    PropControl(Links[g])->SetEnabled(n == 1 && !disabled);
    size_t animating = 0;
    for (TSlmKeyFrame* k : KeyFrames)
      if (k->HoldsGroup(g)) ++animating;
    // With three keyframes, none holding the group gives an empty switch, all three a checked one,
    // and one or two a mixed one. Testing for 0 first leaves the switch empty, not checked, when
    // nothing is selected.
    const uint8_t state = animating == 0 ? kCheckUnchecked : (animating == n ? kCheckChecked : kCheckGrayed);
    if (TFrameCheckBox* check = SwitchOf(Switches[g])) check->SetState(state);
    // The lines after the switch follow it (a mixed switch leaves them on).
    for (int32_t i = GroupLines[g]->Index + 1; i <= GroupEnd[g]; ++i)
      List->AnimatedList->Line(i)->SetEnabled(enabled && state != kCheckUnchecked);
  }
  RefreshModLines();
  ShowFields();
  RefreshKeyFrameTime();
  --List->UpdateCounter;
  --Updating;
}

// Shows the time shared by the keyframes, compared after rounding: 1000 and 1000.3 show 1000,
// while 1000 and 1500 empty the edit. TimeKnown tells KeyFrameTimeTyped whether LastTime is valid.
void TSlmAnimatedTab::RefreshKeyFrameTime() {
  if (TimeLine == nullptr) return;
  ++Updating;
  TimeLine->SetEnabled(!KeyFrames.empty());
  TimeKnown = !KeyFrames.empty();
  int64_t time = 0;
  for (size_t i = 0; i < KeyFrames.size() && TimeKnown; ++i) {
    const auto t = static_cast<int64_t>(std::nearbyint(KeyFrames[i]->Time));
    if (i == 0) time = t;
    else if (t != time) TimeKnown = false;
  }
  if (TimeKnown) LastTime = time;
  TimeEdit->SetText(TimeKnown ? IntToStrW(static_cast<int32_t>(time)) : std::u16string());
  --Updating;
}

void TSlmAnimatedTab::KeyFrameTimeTyped() {
  if (Updating > 0 || KeyFrames.empty()) return;
  int64_t time = 0;
  // Text that is no whole number moves nothing; leaving the edit shows the stored time again.
  if (!ParseWholeNumber(TimeEdit->GetText(), time)) return;
  // When the times differ, any number counts as new, even one equal to an old LastTime.
  if (TimeKnown && time == LastTime) return;
  TimeKnown = true;
  LastTime = time;
  // Each owner is listed once, so an object with several selected keyframes is updated once, after
  // all of them have their new time.
  std::vector<TSlmObjectProps*> owners;
  for (TSlmKeyFrame* k : KeyFrames) {
    k->SetTime(static_cast<double>(time));
    if (std::find(owners.begin(), owners.end(), k->Owner) == owners.end()) owners.push_back(k->Owner);
  }
  // The keyframes keep their order and their nodes their times.
  for (TSlmObjectProps* owner : owners) {
    owner->KeyFramesChanged(true);
    owner->WriteTimes(false);
  }
  // The helpers are bound by owner and index, so they are bound again once the owners have dealt
  // with the new times.
  for (size_t i = 0; i < KeyFrames.size(); ++i) Helpers[i]->Bind(KeyFrames[i]->Owner, KeyFrames[i]->Index);
  List->Report(kPropChangeKeyTime);
}

void TSlmAnimatedTab::GroupSwitched(int32_t group) {
  TFrameCheckBox* check = SwitchOf(Switches[group]);
  if (check == nullptr) return;
  const bool on = check->State != kCheckUnchecked;
  // The lines follow the switch even while the tab itself sets it, so this comes before the
  // Updating test. A mixed switch counts as on.
  for (int32_t i = GroupLines[group]->Index + 1; i <= GroupEnd[group]; ++i)
    List->AnimatedList->Line(i)->SetEnabled(GroupLines[group]->IsEnabled() && on);
  if (Updating > 0 || KeyFrames.empty()) return;
  // A click never leaves the switch mixed.
  if (check->State == kCheckGrayed) check->SetState(kCheckChecked);
  // An edit that loses the focus here shows its stored value again through HandleEvent, before the
  // groups change.
  if (TFrameControl* root = List->TopControl()) root->SetFocusedChild(nullptr);
  // Each group has one bit in Groups, so group 2 uses the value 4. The bits of the other groups
  // stay as they are.
  const uint32_t bit = 1u << group;
  for (TSlmKeyFrame* k : KeyFrames) k->SetGroups(check->IsChecked() ? (k->Groups | bit) : (k->Groups & ~bit));
  ++Updating;
  ShowFields();
  --Updating;
  List->Report(kPropChangeGroups);
}

void TSlmAnimatedTab::AddModClicked(int32_t group) {
  if (KeyFrames.size() != 1 || Links[group] == nullptr) return;
  TMenuDesc* menu = BuildModsMenu(group, GroupCaptions[group], true);
  // The choice arrives later as an event that carries only a key, so the group has to be
  // remembered for AddModChosen.
  MenuGroup = group;
  menu->AddHandler(this, true, 0);
  TFrameControl* link = PropControl(Links[group]);
  TPoint at;
  link->ClientToScreen(0, link->Height(), at);
  PopupMenuAt(GetControlFormServices(link), menu, at.X, at.Y, true);
}

void TSlmAnimatedTab::AddModChosen(const std::string& key) {
  if (KeyFrames.empty() || MenuGroup < 0 || key.empty()) return;
  std::u16string id;
  const std::u16string name = AddModFromKey(KeyFrames[0], UTF8ToWide(key), id);
  // An empty name means that nothing was added, so neither the groups nor the display are touched.
  if (name.empty()) return;
  // The group is switched on along with its new modifier, and RefreshAnimated then updates the
  // switch and shows the row.
  const uint32_t bit = 1u << MenuGroup;
  for (TSlmKeyFrame* k : KeyFrames) k->SetGroups(k->Groups | bit);
  RefreshAnimated();
  List->Report(kPropChangeModifiers, std::u16string(), name);
}

// Applies a position from the menu or a reset. The key "px" puts the measured position at 0
// pixels; any other key is a whole percentage written to the keyframe, so "-100" stores -100 even
// while pixels are shown.
void TSlmAnimatedTab::PositionChoice(int32_t field, const std::string& key) {
  if (KeyFrames.empty()) return;
  if (key == "px") {
    for (size_t i = 0; i < KeyFrames.size(); ++i) {
      TSlmObjectPropHelper* helper = Helper(i);
      if (!KeyFrames[i]->HoldsGroup(kGroupPos) || helper == nullptr || helper->Object() == nullptr) continue;
      TFloatPoint p = helper->GetPosition(0);
      (field == kFieldPosX ? p.X : p.Y) = 0;
      helper->SetPosition(0, p);
    }
  } else {
    const double value = StrToIntDefW(UTF8ToWide(key), 0);
    for (TSlmKeyFrame* k : KeyFrames)
      if (k->HoldsGroup(kGroupPos)) k->SetFieldValue(field, value);
  }
  ++Updating;
  ShowField(field);
  --Updating;
  AfterFieldWrite(field, false);
}

// Sets the scale to 100 % or to the original size, for one field or, with a negative field, for
// both. Texts and buttons have an original size in percent, while other objects get a size of 100
// through the helper.
void TSlmAnimatedTab::ScaleChoice(int32_t field, bool original) {
  if (KeyFrames.empty()) return;
  const bool both = field < 0;
  const bool locked = List->Locked == 1;
  for (size_t i = 0; i < KeyFrames.size(); ++i) {
    TSlmKeyFrame* k = KeyFrames[i];
    if (!k->HoldsGroup(kGroupScale)) continue;
    double percent = 100;
    const bool byPercent = !original || OriginalPercent(k, percent);
    if (byPercent) {
      if (both) {
        k->SetFieldValue(kFieldScaleX, percent);
        k->SetFieldValue(kFieldScaleY, percent);
      } else if (locked) {
        WritePercentLocked(i, field, percent, PercentRatio(i));
      } else {
        k->SetFieldValue(field, percent);
      }
      // Scales set as a percentage are done at this point; the code below is only for sizes set
      // through the helper.
      continue;
    }
    // The object's own box size.
    TSlmObjectPropHelper* helper = Helper(i);
    if (helper == nullptr || helper->Object() == nullptr) continue;
    TFloatPoint size = helper->GetSize(1);
    if (both) {
      size = TFloatPoint{100, 100};
    } else if (locked) {
      const double r = helper->GetAspect(true, 1);
      // As in WriteField, the lock derives the other side: with r = 2, X gives 100 by 50 and Y
      // gives 200 by 100.
      size = field == kFieldScaleX ? TFloatPoint{100, float(r > 0 ? 100 / r : 100)} : TFloatPoint{float(100 * r), 100};
    } else {
      (field == kFieldScaleX ? size.X : size.Y) = 100;
    }
    helper->SetSize(1, size);
  }
  ResetHelperCaches();
  ++Updating;
  ShowField(kFieldScaleX);
  ShowField(kFieldScaleY);
  --Updating;
  // A choice for both scales is reported once, under the X field.
  AfterFieldWrite(both ? kFieldScaleX : field, false);
}

// Finds the field for a helper, its edit or the text control inside the edit. Any other sender
// gives -1, which callers have to test before using it as an index.
int32_t TSlmAnimatedTab::FieldOf(TObject* sender) const {
  for (int32_t f = 0; f < kFieldCount; ++f)
    if (Fields[f] != nullptr && (sender == Fields[f] || sender == FieldEdits[f] ||
                                 (FieldEdits[f] && sender == FieldEdits[f]->TextControl())))
      return f;
  return -1;
}

void TSlmAnimatedTab::FillFieldMenu(TFloatEditHelper* helper, TMenuDesc* menu) {
  const int32_t field = FieldOf(helper);
  if (field >= kFieldPosX && field <= kFieldPosZ) {
    menu->AddItem(u"0%", "0", true);
    // Z gets no pixel entry, because PositionChoice treats every field but X as Y for that key.
    if (field != kFieldPosZ) menu->AddItem(u"0 px", "px", true);
    menu->AddItem(u"-100%", "-100", true);
    menu->AddItem(u"+100%", "100", true);
  } else if (IsScaleField(field)) {
    menu->AddItem(u"100%", "100", true);
    menu->AddItem(GetLangText(u"Objects", u"M_ZoomSetOriginal", u"!Original Size"), "orig", true);
  } else if (field >= kFieldAngle && field <= kFieldAngleY) {
    for (int32_t v : {-360, -180, -90, 0, 90, 180, 360}) menu->AddItem(IntToStrW(v) + u"\u00B0", std::to_string(v), true);
  } else {
    // The default values: minimum, reset value and maximum, rising.
    double last = 0;
    bool first = true;
    for (double v : {helper->Min, helper->Default, helper->Max}) {
      const double r = std::nearbyint(v);
      if (!first && r <= last) continue;
      menu->AddItem(IntToStrW(static_cast<int32_t>(std::clamp(r, -2147483647.0, 2147483647.0))), std::to_string(static_cast<long long>(r)), true);
      last = r;
      first = false;
    }
  }
}

void TSlmAnimatedTab::FieldMenuChosen(TFloatEditHelper* helper, TMenuDesc* menu) {
  const int32_t field = FieldOf(helper);
  const std::string key = menu->GetSelectedKey();
  if (field >= kFieldPosX && field <= kFieldPosZ) {
    PositionChoice(field, key);
  } else if (IsScaleField(field)) {
    ScaleChoice(field, key == "orig");
  } else {
    // The keys of these menus are whole numbers, so an integer conversion is enough.
    helper->SetValue(StrToIntDefW(UTF8ToWide(key), 0));
  }
}

// Receives the events of all controls in the tab. The first matching branch takes the event, so
// the general change and click branches come last. The base handler is called afterwards in every
// case.
void TSlmAnimatedTab::HandleEvent(TObject* sender, int32_t code, void* param) {
  const int32_t field = FieldOf(sender);
  if (auto* menu = dynamic_cast<TMenuDesc*>(sender); menu != nullptr && code == kMenuChosen) {
    AddModChosen(menu->GetSelectedKey());
  } else if (field >= 0 && code == kCtlChange && sender == FieldEdits[field]) {
    FieldEdited(field);
  } else if (field >= 0 && (code == kCtlFocusChanged || code == kCtlKey)) {
    // Leaving the edit, or Enter, shows the stored value again.
    auto* key = code == kCtlKey ? static_cast<TKeyboardData*>(param) : nullptr;
    const bool enter = key && key->Kind == kKeyRecordDown && key->Key == platform::VK_RETURN;
    // The focus event comes for gaining as well as losing the focus, so the text control is asked
    // which it was. Text that could not be read is replaced by the stored value here.
    if ((code == kCtlFocusChanged && !FieldEdits[field]->TextControl()->Focused()) || enter) ShowField(field);
  } else if (TimeEdit && sender == TimeEdit && code == kCtlChange) {
    KeyFrameTimeTyped();
  } else if (TimeEdit && sender == TimeEdit->TextControl() && (code == kCtlFocusChanged || code == kCtlKey)) {
    auto* key = code == kCtlKey ? static_cast<TKeyboardData*>(param) : nullptr;
    const bool enter = key && key->Kind == kKeyRecordDown && key->Key == platform::VK_RETURN;
    if ((code == kCtlFocusChanged && !TimeEdit->TextControl()->Focused()) || enter) RefreshKeyFrameTime();
  } else if (sender == LockButton && code == kCtlMouse) {
    auto* mouse = static_cast<TMouseData*>(param);
    if (mouse && mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) SetLocked(List->Locked != 1);
  } else if ((code == kCtlAfterResize || code == kCtlAfterMove) && LockButton && sender == LockButton->Parent()) {
    // The lock button at the start of its cell, the "100%" caption after it.
    auto* cell = static_cast<TFrameControl*>(sender);
    // Centres the button in the cell: a height of 24 and a button of 16 give 4. A button taller
    // than the cell starts at 0.
    LockButton->SetPosition(0, std::max((cell->Height() - LockButton->Height()) / 2, 0));
    TPoint at;
    cell->GetPosition(at);
    if (TFrameControl* line = cell->Parent()) {
      // The caption belongs to the line, so the position of the cell is added. Fit must come after
      // this, because it measures from the caption's left edge.
      AutoCaption->SetPosition(at.X + LockButton->Width() + List->Scale(4), 0);
      AutoCaption->SetSize(AutoCaption->Width(), line->Height());
      AutoCaption->Fit();
    }
  } else if (code == kCtlAfterResize && (sender == Switches[kGroupPos] || sender == Switches[kGroupScale])) {
    auto* cell = static_cast<TOptionsProp*>(sender);
    if (auto* check = dynamic_cast<TFrameCheckBox*>(PropControl(cell))) {
      int32_t width = cell->Width();
      if (TFrameCaption* text = check->CaptionControl()) {
        TPoint at;
        text->GetPosition(at);
        // Narrows the check box to its text, so the unit label can stand right behind it. In a
        // cell of 200, a text at 20 that is 60 wide gives 80 plus the small gap, and a long text
        // stops at the cell's width.
        width = std::min(width, at.X + text->GetPreferredWidth() + List->Scale(2));
      }
      check->SetSize(width, check->Height());
      // The labels are placed after the check box has its new size, as they stand beside it.
      for (TMeasureLabel* label : {List->UnitLabels[0], List->UnitLabels[1]})
        if (label && label->Control == check) label->Place();
    }
  } else if (code == kCtlChange) {
    for (int32_t g = 0; g < kGroupCount; ++g)
      if (Switches[g] && sender == PropControl(Switches[g])) GroupSwitched(g);
    for (int32_t i = 0; i < 2; ++i)
      if (sender == List->UnitLabels[i]) {
        // A new unit changes only how values are shown and typed. The keyframes stay as they are,
        // and RefreshAnimated reads them again in the new unit.
        List->Units[i] = List->UnitLabels[i]->UnitIndex;
        ResetHelperCaches();
        if (Updating == 0) RefreshAnimated();
      }
  } else if (code == kCtlClick) {
    for (int32_t g = 0; g < kGroupCount; ++g)
      if (Links[g] && sender == PropControl(Links[g])) AddModClicked(g);
  }
  TEventHandler::HandleEvent(sender, code, param);
}

}  // namespace slm
