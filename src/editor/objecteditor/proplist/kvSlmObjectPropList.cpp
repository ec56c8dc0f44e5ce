/*
 * Turns a configuration table into the rows of an object property list and carries values between
 * those rows and the selected slide objects. A selection enters through SetObjects;
 * ApplyStaticRows shows the rows common to the selected kinds, and each shown row reads the
 * objects, merges their values and fills its cells. An edit goes the other way: CellChanged takes
 * the cell's value, RowChanged writes it to the objects and reloads them in the view, and Report
 * tells the owner. The counters Showing, Typing, UpdateCounter and MemoCounter keep a filled cell
 * from being taken for an edit and an edit from being overwritten by a refresh. Rows must be built
 * in table order before they are linked, because row ids serve as indexes.
 */
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/tree/kvSlmSlideViewIni.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/controls/dialogs/MessageBoxExUnit.h"
#include "editor/controls/dialogs/kvFrameInputBox.h"
#include "editor/controls/edits/kvFloatEditHelper.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
#include "editor/objecteditor/controls/SlmTextMacrosMenu.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "editor/objecteditor/data/kvSlmObjectPropUtils.h"
#include "editor/objecteditor/dialogs/SlmShadowFrame.h"
#include "editor/objecteditor/dialogs/kvAddMaskComponent.h"
#include "editor/objecteditor/drag/kvSlmSlideViewDragdrop.h"
#include "editor/objecteditor/proplist/kvSlmAnimatedProps.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/pixels/kvColorTypes.h"
#include "platform/window/WindowMessages.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

namespace {

constexpr const char* kListUnitPath = "SlmLib2\\ObjectEditor\\kvSlmObjectPropList";

// Shared by the lists of the whole process: TabChanged stores the tab here and a newly created
// list opens on it.
int32_t gLastTab = 0;

// Line formats.
constexpr int32_t kFormatPlain = 0;
// These numbers index the list's line formats, whose columns UpdateLineFormats computes. It also
// fills formats 2, 3, 4, 9 and 10 by plain number, so a new constant must not reuse those.
constexpr int32_t kFormatStyle = 6;
constexpr int32_t kFormatPair = 7;
constexpr int32_t kFormatCaption = 5;
constexpr int32_t kFormatWideCaption = 8;

bool HasCaption(const std::u16string& caption) { return !caption.empty(); }

// The index counts from 0, while callers hold a row's Param, which counts from 1, and pass Param -
// 1. An index outside the list gives an empty text.
std::u16string Element(const std::u16string& list, int32_t index) {
  const std::vector<std::u16string> items = SplitOptionItems(list, u',');
  return index >= 0 && index < static_cast<int32_t>(items.size()) ? items[static_cast<size_t>(index)] : std::u16string();
}

std::u16string ReplaceElement(const std::u16string& list, int32_t index, const std::u16string& value) {
  std::vector<std::u16string> items = SplitOptionItems(list, u',');
  if (index < 0) return list;
  // A short list is padded with empty items up to the index: "5" with index 2 and value "7"
  // becomes "5,,7".
  if (static_cast<int32_t>(items.size()) <= index) items.resize(static_cast<size_t>(index) + 1);
  items[static_cast<size_t>(index)] = value;
  std::u16string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i > 0 ? u"," : u"") + items[i];
  return text;
}

// A null object reads as empty, so callers can pass the answer of PropTextObject without testing
// it first.
std::u16string Raw(TSlmObjectProps* object, const std::u16string& key) {
  return object ? object->ReadObjectText(key, u"") : std::u16string();
}

// A null object is ignored, the counterpart of Raw, so a write to an object without a text child
// does nothing.
void Put(TSlmObjectProps* object, const std::u16string& key, const std::u16string& value) {
  if (object != nullptr)
    if (TIniItem* item = object->ObtainObjectKey(key)) item->SetValue(value);
}

int64_t IntegerOf(const std::u16string& text, int64_t def) {
  const TByteString bytes = WideToByteString(TrimSpacesW(text));
  return bytes.ToInt64Def(def);
}

// A number typed with "." or ","; def when none.
double TypedFloat(const std::u16string& text, double def) {
  std::u16string t = TrimSpacesW(text);
  std::replace(t.begin(), t.end(), u',', u'.');
  if (t.empty()) return def;
  // NaN marks a text that is no number, so the caller's default is used for it while a typed
  // number equal to the default still counts as typed. "1,5" gives 1.5.
  const double value = WideToByteString(t).ToFloatDef(std::nan(""));
  return std::isnan(value) ? def : value;
}

// "#RRGGBB,alpha" of a stored decimal colour and alpha.
std::u16string HexWithAlpha(TArgbColor colour, int32_t alpha) {
  // The colour's own top byte is dropped and the clamped alpha takes its place. Without the clamp
  // an alpha above 255 would lose its high bits in the shift; 300 becomes 255 here.
  const TArgbColor c = (colour & 0x00FFFFFFu) | (static_cast<TArgbColor>(std::clamp(alpha, 0, 255)) << 24);
  std::u16string text = ColorToText(c, 1, false).ToWide();
  return text + u"," + IntToStrW(std::clamp(alpha, 0, 255));
}

// The name trimmed: characters below "!" off the front, cut at the first control character, blanks
// off the end.
std::u16string TrimmedName(const std::u16string& text) {
  // For two blanks, "Logo", a blank, a tab and "x", the front blanks are skipped, the scan stops
  // at the tab and the blank before it is dropped, which leaves "Logo". A text of blanks gives an
  // empty name.
  size_t start = 0;
  while (start < text.size() && text[start] < u'!') ++start;
  size_t end = start;
  while (end < text.size() && text[end] >= u' ') ++end;
  while (end > start && text[end - 1] == u' ') --end;
  return text.substr(start, end - start);
}

// This and the next two answer null when the cell holds a control of another class, so their
// callers test the result before use.
TFrameEdit* EditOf(TOptionsProp* cell) { return dynamic_cast<TFrameEdit*>(PropControl(cell)); }
TFrameCheckBox* CheckOf(TOptionsProp* cell) { return dynamic_cast<TFrameCheckBox*>(PropControl(cell)); }
TFrameButton* ButtonOf(TOptionsProp* cell) { return dynamic_cast<TFrameButton*>(PropControl(cell)); }

// AccessValue both reads and writes; its flag picks the direction, false here and true in
// SetCellText.
std::u16string CellText(TOptionsProp* cell) {
  if (cell == nullptr) return {};
  std::u16string text;
  cell->AccessValue(u"", false, text);
  return text;
}

void SetCellText(TOptionsProp* cell, const std::u16string& text) {
  if (cell == nullptr) return;
  std::u16string current;
  cell->AccessValue(text, true, current);
}

// The memo cell holds its text escaped on one line.
std::u16string MemoText(TOptionsProp* cell) {
  const std::u16string text = CellText(cell);
  // BuildRow falls back to a plain edit when no memo allocator is set. Such an edit holds the text
  // as it is, so unescaping it would alter typed backslash sequences.
  if (dynamic_cast<TFrameMemo*>(PropControl(cell)) == nullptr) return text;
  return UnescapeIniText(WideToByteString(text));
}

void SetMemoText(TOptionsProp* cell, const std::u16string& text) {
  // The mirror of MemoText: escape for a real memo, leave the text alone for the fallback edit.
  // Both must test the control in the same way or text would change on a round trip.
  if (dynamic_cast<TFrameMemo*>(PropControl(cell)) == nullptr) SetCellText(cell, text);
  else SetCellText(cell, EscapeIniValue(text).ToWide());
}

// The picture's own sprite values: a GIF's frames, else one still cell.
struct TOwnAnimation {
  int32_t Columns = 1;
  int32_t Rows = 1;
  int32_t Count = 1;
  int32_t RepCount = 0;
  // Empty unless the picture supplied an interval; WriteObject then stores "50".
  std::u16string Interval;
};

TOwnAnimation OwnAnimation(const std::u16string& fileName) {
  TOwnAnimation own;
  if (fileName.empty()) return own;
  // The GIF's keys are written into a throwaway node, so reading a picture's own frames never
  // touches the slide object. Adopt takes over the created reference and frees the node on return.
  TRef<TIniObject> scratch = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"s", u"Image"));
  WriteGifAnimationKeys(scratch.Get(), fileName);
  // Without AnimColumns after the call, the file supplied no frames and the defaults of a single
  // still cell stand.
  if (scratch->FindKey(u"AnimColumns") == nullptr) return own;
  own.Columns = ReadInteger(scratch->FindKey(u"AnimColumns"), 1);
  own.Rows = ReadInteger(scratch->FindKey(u"AnimRows"), 1);
  own.Count = ReadInteger(scratch->FindKey(u"AnimCount"), 1);
  own.RepCount = ReadInteger(scratch->FindKey(u"AnimRepCount"), 0);
  own.Interval = scratch->ReadString(u"AnimInterval", u"");
  return own;
}

// Rows fading from clear to the colour (down: from the colour to clear); row i of n weighs
// round(256 / (n - 1) * i) of 256, premultiplied.
TImage* MakeFadePicture(int32_t width, int32_t height, TArgbColor colour, bool down) {
  // An empty size gives no picture, and AddBands then makes no band for it.
  if (width <= 0 || height <= 0) return nullptr;
  TRef<TDirectBitmap> bitmap = MakeRef<TDirectBitmap>(width, height, FormatA8R8G8B8Premul);
  for (int32_t r = 0; r < height; ++r) {
    // Turning the row index round is the whole difference between the two directions: with down,
    // the top row gets the full weight.
    const int32_t i = down ? height - 1 - r : r;
    // With a height of 5 the weights are 0, 64, 128, 192 and 256, and a channel of 255 becomes 0,
    // 63, 127, 191 and 255. The scale is 256 rather than 255 so that the division at full weight
    // gives the channel back unchanged. A height of 1 would divide by zero and takes the full
    // weight.
    const auto weight = height > 1 ? static_cast<uint32_t>(std::lround(256.0 / (height - 1) * i)) : 256u;
    TArgbColor row = 0;
    // Alpha is scaled together with the colour channels. That yields correct premultiplied pixels
    // because AddBands passes an opaque colour; a colour with a lower alpha would first have to be
    // multiplied by it.
    for (int shift = 0; shift < 32; shift += 8) row |= ((((colour >> shift) & 0xFFu) * weight / 256) & 0xFFu) << shift;
    std::fill_n(bitmap->Row32(r), width, row);
  }
  return ImageFromBitmap(bitmap.Detach(), true, u"");
}

// A show to run is checked against the editor's version; the user is told, and the file taken.
void CheckChosenShow(TFormServices* services, const std::u16string& fileName) {
  TSlmProgram* program = GetSlmProgram();
  // Check 0 stays silent, 1 picks the first message and other values the second. Without a program
  // object an empty version is passed on.
  const int32_t check = CheckShowVersion(fileName, program ? program->Version : std::u16string());
  if (check == 0) return;
  const std::u16string breaks = u"\r\n\r\n";
  const std::u16string text =
      GetLangText(u"ProjectOptions", check == 1 ? u"RunApp_Error1" : u"RunApp_Error2", u"") + breaks +
      GetLangText(u"ProjectOptions", u"RunApp_Error3", u"") + breaks + GetLangText(u"ProjectOptions", u"RunApp_Error4", u"") + breaks;
  MessageBoxEx(services, text, GetLangText(u"CommonDialogs", u"Information", u"!Information"),
               {GetLangText(u"CommonDialogs", u"OK", u"Ok")}, 0, 0, 4);
}

// The visibility rule LinkDependents gives to a dependent row that names none. Selected objects
// with different master values merge to an empty text, which hides the row as "0" does.
bool ShownByDefault(const std::u16string& master) { return master == u"1"; }

}  // namespace

int32_t LastPropListTab() { return gLastTab; }

// The item's key, not its label, is what TSimplePropHelper::HandleEvent puts into the edit. For
// the names "Intro" and "" the items are "1. Intro" with key "Intro", and "2." plus the no-name
// text with key "2", so an unnamed entry is referred to by its position. An empty list gives a
// single item with an empty key.
TMenuDesc* BuildPropNameMenu(const std::vector<std::u16string>& names) {
  TMenuDesc* menu = New<TMenuDesc>(u"names");
  if (names.empty()) {
    menu->AddItem(GetLangText(u"Objects", u"EmptyList", u"!empty list"), std::string(), false);
    return menu;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const std::u16string number = IntToStrW(static_cast<int32_t>(i) + 1);
    if (names[i].empty()) menu->AddItem(number + u". " + GetLangText(u"Objects", u"NoItemName", u"!no name"), WideToUTF8(number), true);
    else menu->AddItem(number + u". " + names[i], WideToUTF8(names[i]), true);
  }
  return menu;
}

// --- a row ------------------------------------------------------------------------------------------

TSimplePropHelper::TSimplePropHelper(TSlmObjectPropList* list, TPropCfg* row) : List(list), Row(row) {}

// The focus can sit on a control nested inside the cell's own, such as the text control of an
// edit, so the chain of focused children is followed down. CellChanged uses the answer to tell
// typing from other changes.
bool TSimplePropHelper::CellFocused() {
  auto focused = [](TOptionsProp* cell) {
    for (TFrameControl* c = PropControl(cell); c != nullptr; c = c->FocusedChild())
      if (c->Focused()) return true;
    return false;
  };
  if (focused(ValueCell) || focused(SecondCell)) return true;
  return std::any_of(SubCells.begin(), SubCells.end(), focused);
}

// Gives one object's value as the text the row shows. The order of tests matters: callback rows
// first, then an item of a comma list, then rows with a key, and last the rows without one, whose
// source follows from cell kind and handler. WriteObject makes the same choices in reverse, so a
// case changed here needs its counterpart there. An empty answer stands for no value.
std::u16string TSimplePropHelper::ReadObject(TSlmObjectProps* object) {
  TPropCfg* r = Row;
  std::u16string value;
  if (r->Handler == kPropCallback) {
    if (!ReadPropCfgValue(r, List->Store, object, value)) value.clear();
    return value;
  }
  // A key together with a positive Param means one item of a comma-separated value; Param 1 is the
  // first item.
  if (!r->Key.empty() && r->Param > 0) return Element(Raw(object, r->Key), r->Param - 1);
  if (!r->Key.empty()) {
    switch (r->CellKind) {
      case kPropCellCheckButton:
        if (r->Handler == kPropMainIndex) {
          value = Raw(object, u"ImageIndex");
          // A missing index reads as "0", the same value that WriteObject turns back into an empty
          // ImageIndex.
          return value.empty() ? u"0" : value;
        }
        if (r->Handler == kPropTextChild) return Raw(PropTextObject(object), r->Key);
        return Raw(object, r->Key);
      case kPropCellCombo:
        if (r->Handler == kPropAction) return GetActionName(object);
        value = Raw(object, r->Key);
        // A combo shows the table's default when the object stores nothing, so it does not look
        // like a mixed selection.
        return value.empty() ? GetPropCfgDefault(r) : value;
      case kPropCellColorAlpha:
        // On a colour cell this handler means the colour of the text child, with the object itself
        // as fallback. WriteObject has to pick the same target.
        if (r->Handler == kPropAction) {
          TSlmObjectProps* text = PropTextObject(object);
          return Raw(text ? text : object, r->Key);
        }
        return Raw(object, r->Key);
      case kPropCellInteger: {
        const int64_t stored = IntegerOf(Raw(object, r->Key), 0);
        // This key is stored as a distance back from the slide's end but shown as a time from its
        // start. With a full time of 10000, a stored 2000 shows as 8000, and typing 8000 stores
        // 2000 again.
        if (r->Key == u"DeltaTime2") return Int64ToStrW(List->SlideFullTime() - stored);
        return Int64ToStrW(stored);
      }
      case kPropCellEdit:
        if (r->Handler == kPropAction) {
          std::u16string name;
          // Reading also sets ActionKind, which ShowValue and Clicked rely on for the edit's
          // visibility, its button and what that button opens. The kind is that of the object read
          // last.
          ActionKind = ReadAction(object, name, value);
          return value;
        }
        break;
      default:
        break;
    }
    if (r->Handler == kPropTextChild) return Raw(PropTextObject(object), r->Key);
    return Raw(object, r->Key);
  }
  // From here on the row has no key, and its value comes from the node, the text child or the
  // picture helper.
  TSlmObjectProps* text = PropTextObject(object);
  switch (r->CellKind) {
    case kPropCellName:
      return object->Node ? object->Node->GetName() : std::u16string();
    case kPropCellEdit:
      if (r->Handler == kPropAspect) {
        TSlmSimplePropHelper* pictures = List->PictureHelper(object);
        if (pictures && pictures->GetAspectEnabled()) return pictures->GetAspectText();
      }
      return {};
    case kPropCellCheck: {
      TSlmSimplePropHelper* pictures = List->PictureHelper(object);
      if (pictures == nullptr) return {};
      if (r->Handler == kPropBorder) return pictures->GetBorderEnabled() ? u"1" : u"0";
      if (r->Handler == kPropAspect) return pictures->GetAspectEnabled() ? u"1" : u"0";
      if (r->Handler == kPropCrop) return pictures->GetCropEnabled() ? u"1" : u"0";
      return {};
    }
    case kPropCellFile:
      return List->GetImageName ? List->GetImageName(object) : std::u16string();
    case kPropCellMemo: {
      if (text == nullptr) return {};
      TTextLines lines;
      // The stored text is escaped and holds its lines quoted; both layers come off here and the
      // lines are joined by CR LF. The list's HandleEvent puts the layers back in the opposite
      // order when the memo changes.
      SplitQuotedLines(UnescapeIniText(GetRawValue(text->FindObjectKey(u"Text"))), lines);
      for (size_t i = 0; i < lines.size(); ++i) value += (i > 0 ? u"\r\n" : u"") + lines[i];
      return value;
    }
    case kPropCellColorAlpha:
      if (r->Handler == kPropBorder) {
        TSlmSimplePropHelper* pictures = List->PictureHelper(object);
        if (pictures && pictures->GetBorderEnabled()) {
          const TArgbColor c = pictures->GetBorderColor();
          return HexWithAlpha(c, AlphaOf(c));
        }
        return {};
      }
      if (r->Handler == kPropFill) {
        // A solid fill uses one colour, so the row of Color2 reads empty.
        if (r->Param == 2 && Raw(object, u"FillMode") == u"Solid") return {};
        const std::u16string n = IntToStrW(r->Param);
        const TArgbColor c = TextToColor(Raw(object, u"Color" + n));
        // A missing alpha counts as opaque, which is why WriteObject stores 255 as an empty text.
        return HexWithAlpha(c, ReadInteger(object->FindObjectKey(u"Alpha" + n), 255));
      }
      return {};
    case kPropCellFont:
      return Raw(text, u"FontName");
    case kPropCellStyle: {
      if (text == nullptr) return {};
      const uint8_t style = FontStyleFromItem(text->FindObjectKey(u"FontStyle"));
      for (int32_t bit = 0; bit < 3; ++bit) value += ((style >> bit) & 1) ? u"1|" : u"0|";
      return value + Raw(text, u"TextColor");
    }
    case kPropCellNumber: {
      TSlmSimplePropHelper* pictures = List->PictureHelper(object);
      if (pictures == nullptr) return {};
      if (r->Handler == kPropBorder && pictures->GetBorderEnabled()) {
        // Units[3] is the unit of the border width and Units[2] that of the crop sides; mode 1
        // asks the helper for pixels. Reading and writing must use the same mode, or a shown
        // number would be stored in the other unit.
        const int32_t mode = List->Units[3] == kUnitPixels ? 1 : 0;
        return FloatToStrW(r->Decimals, pictures->GetBorderWidth(mode));
      }
      if (r->Handler == kPropCrop && pictures->GetCropEnabled()) {
        const int32_t mode = List->Units[2] == kUnitPixels ? 1 : 0;
        return FloatToStrW(r->Decimals, pictures->GetCropSide(mode, r->Param));
      }
      return {};
    }
    default:
      return {};
  }
}

// Stores a row's text into one object, following the same order of cases as ReadObject. It neither
// refreshes rows nor reports; RowChanged does that after the last object is written.
void TSimplePropHelper::WriteObject(TSlmObjectProps* object, const std::u16string& value) {
  if (object == nullptr || object->Node == nullptr) return;
  TPropCfg* r = Row;
  if (r->Handler == kPropCallback) {
    std::u16string v = value;
    WritePropCfgValue(r, List->Store, object, v);
    return;
  }
  if (!r->Key.empty() && r->Param > 0) {
    // The list is read again from each object and one item replaced, so the other items keep that
    // object's own values in a selection of several.
    Put(object, r->Key, ReplaceElement(Raw(object, r->Key), r->Param - 1, value));
    return;
  }
  if (!r->Key.empty()) {
    if (r->CellKind == kPropCellColorAlpha && r->Handler == kPropAction) {
      TSlmObjectProps* text = PropTextObject(object);
      Put(text ? text : object, r->Key, value);
      return;
    }
    if (r->CellKind == kPropCellInteger) {
      const int64_t typed = IntegerOf(value, 0);
      const int64_t stored = r->Key == u"DeltaTime2" ? List->SlideFullTime() - typed : typed;
      if (TIniItem* item = object->ObtainObjectKey(r->Key)) item->WriteInt64(stored);
      // The handler is called without a text, unlike the memo's call, which passes the new one:
      // here the spacing changed and not the words.
      if (r->Handler == kPropLineSpacing && List->OnTextChange) List->OnTextChange(nullptr, {object});
      return;
    }
    switch (r->Handler) {
      case kPropTextChild:
        Put(PropTextObject(object), r->Key, value);
        return;
      case kPropMainIndex:
        // An empty value names no index and leaves the object as it is; "0" is what clears the
        // index.
        if (value.empty()) return;
        if (value == u"0") Put(object, u"ImageIndex", u"");
        else Put(object, u"ImageIndex", value);
        return;
      case kPropAction:
        if (r->CellKind == kPropCellEdit) {
          // The parameter is stored together with the action's name, which comes from the combo
          // row. When the selection has different actions the combo's value is empty and nothing
          // is written. Choosing another action, the branch below, starts it with an empty
          // parameter.
          const std::u16string name = List->ActionCombo ? List->ActionCombo->Value : std::u16string();
          if (!name.empty()) WriteAction(object, name, value);
        } else {
          WriteAction(object, value, u"");
        }
        return;
      case kPropSprite: {
        // Writing fills in the whole set of animation keys, so a value that did not change is left
        // before that happens.
        if (value == Raw(object, r->Key)) return;
        const TOwnAnimation own = OwnAnimation(List->GetImageName ? List->GetImageName(object) : std::u16string());
        // Taken before the row's own key is written, so the choice of source rests on the state
        // before this edit.
        const bool enabled = object->ReadObjectBool(u"AnimEnable", false);
        auto number = [&](const char16_t* key, int32_t def) {
          // With the animation on, the object's stored numbers are kept and gaps are filled from
          // the picture; with it off, leftover stored numbers are ignored in favour of the
          // picture's own.
          return enabled ? ReadInteger(object->FindObjectKey(key), def) : def;
        };
        std::u16string interval = enabled ? Raw(object, u"AnimInterval") : own.Interval;
        if (interval.empty()) interval = u"50";
        object->ObtainObjectKey(u"AnimColumns")->WriteInteger(number(u"AnimColumns", own.Columns));
        object->ObtainObjectKey(u"AnimRows")->WriteInteger(number(u"AnimRows", own.Rows));
        object->ObtainObjectKey(u"AnimCount")->WriteInteger(number(u"AnimCount", own.Count));
        object->ObtainObjectKey(u"AnimRepCount")->WriteInteger(number(u"AnimRepCount", own.RepCount));
        Put(object, u"AnimInterval", interval);
        Put(object, r->Key, value);
        // The keys just written can decide the object's kind, and the kind decides which rows
        // apply. RowChanged therefore runs ApplyStaticRows after a row of this handler rather than
        // a plain refresh.
        object->Kind = object->ReadKind();
        if (List->View) TSlideViewDragDropHelper::ReloadObject(List->View, object);
        return;
      }
      default:
        Put(object, r->Key, value);
        return;
    }
  }
  TSlmObjectProps* text = PropTextObject(object);
  switch (r->CellKind) {
    case kPropCellName: {
      // The node and the object each hold the name, so both get the same trimmed text.
      const std::u16string name = TrimmedName(value);
      object->Node->SetName(name);
      object->Name = WideToByteString(name);
      return;
    }
    case kPropCellEdit:
      if (r->Handler == kPropAspect)
        if (TSlmSimplePropHelper* pictures = List->PictureHelper(object))
          if (pictures->GetAspectEnabled()) pictures->SetAspectText(value);
      return;
    case kPropCellCheck: {
      TSlmSimplePropHelper* pictures = List->PictureHelper(object);
      if (pictures == nullptr) return;
      const bool on = value == u"1";
      if (r->Handler == kPropBorder) pictures->SetBorderEnabled(on);
      else if (r->Handler == kPropAspect) pictures->SetAspectEnabled(on);
      else if (r->Handler == kPropCrop) pictures->SetCropEnabled(on);
      return;
    }
    case kPropCellFile: {
      // The slide's section holds the object tree.
      TIniList* section = object->Node;
      while (section->Parent() != nullptr) section = section->Parent();
      ReplaceObjectFile(object->Node, value, section, true);
      return;
    }
    case kPropCellColorAlpha: {
      if (r->Handler == kPropBorder) {
        // A text that is no colour gives opaque white.
        if (TSlmSimplePropHelper* pictures = List->PictureHelper(object))
          if (pictures->GetBorderEnabled()) pictures->SetBorderColor(TextToColorDef(WideToUTF8(value), 0xFFFFFFFFu));
        return;
      }
      if (r->Handler == kPropFill) {
        const TArgbColor c = TextToColorDef(WideToUTF8(value), 0xFFFFFFFFu);
        const std::u16string n = IntToStrW(r->Param);
        Put(object, u"Color" + n, ColorToText(c, 0, false).ToWide());
        Put(object, u"Alpha" + n, AlphaOf(c) == 255 ? std::u16string() : IntToStrW(AlphaOf(c)));
      }
      return;
    }
    case kPropCellFont:
      if (text != nullptr) Put(text, u"FontName", value);
      return;
    case kPropCellStyle: {
      if (text == nullptr) return;
      const std::vector<std::u16string> parts = SplitOptionItems(value, u'|');
      // Starts from the object's own style, so a flag with an empty part keeps its value. With
      // "1||0|" an object of style 2 gets bit 0 set, keeps bit 1 and has bit 2 cleared, which
      // gives 3; the empty colour part leaves its TextColor alone.
      uint8_t style = FontStyleFromItem(text->FindObjectKey(u"FontStyle"));
      for (int32_t bit = 0; bit < 3 && bit < static_cast<int32_t>(parts.size()); ++bit) {
        if (parts[static_cast<size_t>(bit)].empty()) continue;
        if (parts[static_cast<size_t>(bit)] == u"1") style = static_cast<uint8_t>(style | (1 << bit));
        else style = static_cast<uint8_t>(style & ~(1 << bit));
      }
      std::u16string words;
      FontStyleToText(style, words);
      Put(text, u"FontStyle", words);
      if (parts.size() > 3 && !parts[3].empty()) Put(text, u"TextColor", parts[3]);
      return;
    }
    case kPropCellNumber: {
      TSlmSimplePropHelper* pictures = List->PictureHelper(object);
      if (pictures == nullptr) return;
      // A text that is no number writes the row's reset value. The border width is then held at 0
      // or above, while a crop side may be negative.
      const float v = static_cast<float>(TypedFloat(value, r->ResetValue));
      if (r->Handler == kPropBorder && pictures->GetBorderEnabled())
        pictures->SetBorderWidth(List->Units[3] == kUnitPixels ? 1 : 0, std::max(v, 0.0f));
      else if (r->Handler == kPropCrop && pictures->GetCropEnabled())
        pictures->SetCropSide(List->Units[2] == kUnitPixels ? 1 : 0, r->Param, v);
      return;
    }
    default:
      return;
  }
}

// Merges the values of the selected objects and shows the result; true means that lines appeared
// or vanished and the caller must lay the list out again. Unequal values merge to an empty text,
// which the rest of the class takes as mixed.
bool TSimplePropHelper::ReadValues(const std::vector<TSlmObjectProps*>& objects) {
  if (Row->CellKind == kPropCellFile) {
    // The two flags are kept for Clicked, which chooses the file dialog's filter from them.
    HasPictures = HasVideo = false;
    for (TSlmObjectProps* o : objects) {
      HasPictures = HasPictures || o->Kind == kKindImage || o->Kind == kKindAniImage;
      HasVideo = HasVideo || o->Kind == kKindVideo;
    }
  }
  std::u16string merged = objects.empty() ? std::u16string() : ReadObject(objects.front());
  const bool split = Row->CellKind == kPropCellStyle;
  for (size_t i = 1; i < objects.size() && !merged.empty(); ++i) {
    const std::u16string other = ReadObject(objects[i]);
    if (!split) {
      if (other != merged) merged.clear();
      continue;
    }
    // A style row is merged part by part: "1|0|0|A" and "1|1|0|B" give "1||0|", where the empty
    // parts are the mixed ones. If no part agrees, the result is wholly empty rather than "|||",
    // so that an empty Value means nothing in common.
    std::vector<std::u16string> a = SplitOptionItems(merged, u'|');
    const std::vector<std::u16string> b = SplitOptionItems(other, u'|');
    bool common = false;
    for (size_t k = 0; k < a.size(); ++k) {
      if (k >= b.size() || a[k] != b[k]) a[k].clear();
      common = common || !a[k].empty();
    }
    merged.clear();
    if (!common) break;
    for (size_t k = 0; k < a.size(); ++k) merged += (k > 0 ? u"|" : u"") + a[k];
  }
  Value = merged;
  return ShowValue(merged);
}

bool TSimplePropHelper::ShowValue(const std::u16string& value) {
  // RowChanged can refresh the rows in the middle of an edit; filling the focused cell then would
  // replace the user's half-typed text and move the caret.
  if (Typing > 0) return false;
  // Filling a cell can make its control report a change, and CellChanged ignores changes while
  // this counter is up.
  ++Showing;
  ShownValue = value;
  TPropCfg* r = Row;
  if (r->CellKind == kPropCellButton) {
    // A command button keeps its row's caption; only a callback row shows a value on it.
    if (r->Handler == kPropCallback)
      if (TFrameButton* button = ButtonOf(ValueCell)) button->Caption()->SetCaption(value);
  } else if (r->CellKind == kPropCellEdit && r->Handler == kPropAction) {
    // The combo's Value must already belong to the current selection here. Rows are read in table
    // order, so the action combo's row has to stand before its parameter row.
    const bool shown = List->ActionCombo && !List->ActionCombo->Value.empty() && ActionKind != 0;
    MasterShown = shown;
    // Passing KindShown back unchanged looks idle, but it applies the new MasterShown to the row's
    // lines.
    SetVisible(KindShown);
    if (TFrameEdit* edit = EditOf(ValueCell)) {
      // Kinds 1 and 2 open a file dialog and kinds 5 and 6 a menu of names. Clicked has the
      // matching branches, and a kind added here needs one there.
      const bool browse = ActionKind == 1 || ActionKind == 2 || ActionKind == 5 || ActionKind == 6;
      edit->SetButtonCount(browse ? 1 : 0);
      edit->SetText(value);
    }
  } else if (r->CellKind == kPropCellCheckButton && r->Handler == kPropMainIndex) {
    const bool on = !(value.empty() || value == u"0");
    if (TFrameCheckBox* check = CheckOf(ValueCell)) check->SetChecked(on);
    if (TFrameButton* button = ButtonOf(SecondCell)) {
      button->Caption()->SetCaption(on ? value : u"");
      button->SetEnabled(on);
    }
  } else if (r->CellKind == kPropCellCheckButton) {
    ValueCell->SetValueText(value);
    if (TFrameButton* button = ButtonOf(SecondCell))
      if (TFrameCheckBox* check = CheckOf(ValueCell)) button->SetEnabled(check->IsChecked());
  } else if (r->CellKind == kPropCellCombo) {
    if (value.empty()) {
      // For a mixed value just the button's caption is blanked; no item of the combo is chosen.
      if (auto* combo = dynamic_cast<TComboProp*>(ValueCell)) combo->Button()->Caption()->SetCaption(u"");
    } else {
      ValueCell->SetValueText(value);
    }
  } else if (r->CellKind == kPropCellColor || r->CellKind == kPropCellColorAlpha) {
    const bool enabled = PropControl(ValueCell) == nullptr || PropControl(ValueCell)->IsEnabled();
    // A disabled colour cell is emptied; an enabled one without a value shows opaque white.
    SetCellText(ValueCell, !enabled ? std::u16string() : value.empty() ? std::u16string(u"#FFFFFF,255") : value);
  } else if (r->CellKind == kPropCellMemo) {
    TOptionsProp* memo = List->Memo;
    // The list's HandleEvent takes a change as typed text while Memo is set. Clearing it during
    // the fill keeps the shown text from being written straight back to the objects.
    List->Memo = nullptr;
    SetMemoText(ValueCell, value);
    List->Memo = memo;
  } else if (!SubCells.empty()) {
    const std::vector<std::u16string> parts = SplitOptionItems(value, u'|');
    for (size_t i = 0; i < SubCells.size(); ++i) {
      const std::u16string part = i < parts.size() ? parts[i] : std::u16string();
      // A button has no mixed look, so a mixed flag shows as not pressed. TakeCellValue compares
      // with Value later to tell it from a flag that is really off.
      if (i < 3) SetCellText(SubCells[i], part == u"1" ? u"1" : u"0");
      else SetCellText(SubCells[i], part);
    }
  } else if (ValueCell != nullptr) {
    ValueCell->SetValueText(value);
  }
  bool changed = false;
  for (TSimplePropHelper* dependent : Dependents) {
    TPropVisibilityFunc visible = dependent->Row->Visibility;
    if (visible == nullptr) AssertFailed("invalid vis_slave link", kListUnitPath, __LINE__);
    // The lines are touched only where a dependent's visibility really changes, so an unchanged
    // selection causes no new layout.
    const bool was = dependent->IsShown();
    dependent->MasterShown = visible(value);
    if (was != dependent->IsShown()) {
      dependent->SetVisible(dependent->KindShown);
      changed = true;
    }
  }
  --Showing;
  return changed;
}

// Turns the cells' present state into the text WriteObject expects. For most rows this is the
// cell's own value text; the main index and the style row need more than their cells show.
void TSimplePropHelper::TakeCellValue(std::u16string& value) {
  TPropCfg* r = Row;
  if (r->CellKind == kPropCellCheckButton && r->Handler == kPropMainIndex) {
    TFrameCheckBox* check = CheckOf(ValueCell);
    TFrameButton* button = ButtonOf(SecondCell);
    if (check == nullptr || !check->IsChecked()) {
      value = u"0";
      // Unticked means no main index, whatever number the button still carries.
      return;
    }
    if (button != nullptr && button->Caption()->Text.empty()) {
      // The next free main-object index of the slide.
      int32_t highest = 0;
      // Runs when the box was just ticked and the button has no number yet. The walk looks at
      // images and videos and takes the highest index plus one: with 1 and 4 in use the answer is
      // 5, and with none it is 1.
      std::function<void(TSlmObjectProps*)> walk = [&](TSlmObjectProps* s) {
        if (s == nullptr) return;
        if (s->Kind == kKindImage || s->Kind == kKindAniImage || s->Kind == kKindVideo)
          highest = std::max(highest, ReadInteger(s->FindObjectKey(u"ImageIndex"), 0));
        for (TSlmObjectProps* c : s->Children.Items()) walk(c);
      };
      // One selected object is enough to climb to the top of its tree, hence the break after the
      // first.
      for (TSlmObjectProps* o : List->Objects) {
        TSlmObjectProps* top = o;
        while (top->Parent) top = top->Parent;
        walk(top);
        break;
      }
      button->Caption()->SetCaption(IntToStrW(highest + 1));
    }
    value = button ? button->Caption()->Text : u"1";
    return;
  }
  if (r->CellKind == kPropCellButton) {
    value.clear();
    return;
  }
  if (!SubCells.empty()) {
    const std::vector<std::u16string> merged = SplitOptionItems(Value, u'|');
    value.clear();
    for (size_t i = 0; i < SubCells.size(); ++i) {
      std::u16string part = CellText(SubCells[i]);
      // A mixed flag stays mixed until it is clicked.
      if (i < 3 && part == u"0" && (i >= merged.size() || merged[i].empty()) && !Value.empty()) part.clear();
      // With nothing in common, only pressed flags are passed on; an unpressed one stays open, so
      // it does not clear that flag in objects that have it.
      if (i < 3 && part == u"0" && Value.empty()) part.clear();
      value += (i > 0 ? u"|" : u"") + part;
    }
    return;
  }
  if (r->CellKind == kPropCellMemo) {
    value = MemoText(ValueCell);
    return;
  }
  if (r->CellKind == kPropCellEdit && r->Handler == kPropAction) {
    value = CellText(ValueCell);
    return;
  }
  value = ValueCell ? ValueCell->GetValueText() : std::u16string();
}

void TSimplePropHelper::WriteValueToAll(const std::vector<TSlmObjectProps*>& objects) {
  for (TSlmObjectProps* object : objects) WriteObject(object, Value);
}

void TSimplePropHelper::ShowCells(bool visible) {
  for (TOptionsProp* cell : {CaptionCell, ValueCell, SecondCell})
    if (cell) cell->SetVisible(visible);
}

// Records whether the row suits the selection and applies the combined result of IsShown. The list
// is not laid out here; callers gather such changes and call UpdateLayout once.
void TSimplePropHelper::SetVisible(bool visible) {
  KindShown = visible;
  const bool shown = IsShown();
  // The second row of a pair has no lines of its own. Hiding the line would take the first row's
  // cells with it, so just this row's cells are switched.
  if (FirstLine < 0) {
    ShowCells(shown);
    return;
  }
  SetLinesVisible(List->StaticList, FirstLine, EndLine, shown);
}

void TSimplePropHelper::CellChanged(TObject* sender) {
  // Changes that come from filling the cells, from an empty selection or from a hidden row are no
  // edits.
  if (Showing > 0 || List->Objects.empty() || !IsShown()) return;
  std::u16string value;
  TakeCellValue(value);
  // Done before the comparison below, so the button follows the tick even when the value is not a
  // new one.
  if (Row->CellKind == kPropCellCheckButton)
    if (TFrameButton* button = ButtonOf(SecondCell))
      if (TFrameCheckBox* check = CheckOf(ValueCell)) button->SetEnabled(check->IsChecked());
  // An equal value stops here, so a control that repeats its change event does not cause another
  // write and report.
  if (value == ShownValue) return;
  (void)sender;
  Value = value;
  ShownValue = value;
  // The counter is raised just when the focus is in this row. A change made without focus, such as
  // one set by a menu, may be shown again at once in its stored form.
  const bool typing = CellFocused();
  if (typing) ++Typing;
  List->RowChanged(this, false);
  if (typing) --Typing;
  // Choosing an action can reveal the parameter row below the visible part of the list.
  if (this == List->ActionCombo && List->ActionParameter && List->ActionParameter->IsShown()) {
    TOptionsLine* line = List->StaticList->Line(List->ActionParameter->FirstLine);
    if (line) line->ScrollIntoView();
  }
}

void TSimplePropHelper::Clicked(TObject* sender) {
  if (List->Objects.empty()) return;
  TFrameControl* first = PropControl(ValueCell);
  TFrameControl* second = PropControl(SecondCell);
  // Command rows carry a command number in Param and leave the work to the owner. The number
  // counts for a plain button, or for the button beside a check box but not the box itself.
  if (Row->Param > 0 && ((Row->CellKind == kPropCellButton && sender == first) ||
                         (Row->CellKind == kPropCellCheckButton && sender == second))) {
    if (List->OnCommand) {
      // Set for the length of the call, so that the handler can find the pressed button; null at
      // other times.
      List->CommandButton = Row->CellKind == kPropCellButton ? first : second;
      List->OnCommand(Row->Param);
      List->CommandButton = nullptr;
    }
    return;
  }
  TFormServices* services = GetControlFormServices(List);
  if (Row->Handler == kPropMainIndex && sender == second) {
    auto* button = ButtonOf(SecondCell);
    std::u16string value = button ? button->Caption()->Text : std::u16string();
    if (!FrameInputBox(services, value, u"", GetLangText(u"Objects", u"M_Obj_MainObjectIndex", u"Main object Index:"),
                       GetLangText(u"Objects", u"M_Obj_MainObject", u"!Move Marks"), u"", u"", false))
      return;
    const int32_t index = StrToIntDefW(TrimSpacesW(value), 0);
    // A number outside 1 to 1000000, or a text that is none, ends the action without a change.
    if (index < 1 || index > 1000000) return;
    bool changed = false;
    for (TSlmObjectProps* o : List->Objects)
      if (o->Kind == kKindImage || o->Kind == kKindAniImage || o->Kind == kKindVideo) {
        SetMainObjectIndex(o, index);
        changed = true;
      }
    if (!changed) return;
    // Value and ShownValue are set by hand because SetMainObjectIndex did the writing and
    // RowChanged is not involved. The caption then matches ShownValue, and a change event that
    // follows finds nothing new.
    Value = ShownValue = IntToStrW(index);
    if (button) button->Caption()->SetCaption(Value);
    List->Report(kPropChangeStatic);
    return;
  }
  if (Row->CellKind == kPropCellLink && sender == first && Row->Param == 1) {
    // The text macros, under the link; the chosen one goes into the text at the caret.
    if (List->MacrosMenu == nullptr) List->MacrosMenu = New<TSlmTextMacrosMenu>();
    TSlmObjectPropList* list = List;
    // The handler keeps a plain pointer to the list, which holds because the list owns the menu
    // and frees it in Dispose. The memo is looked up when a macro is chosen, not when the menu
    // opens.
    List->MacrosMenu->Insert = [list](const std::u16string& macro) {
      if (auto* memo = list->Memo ? dynamic_cast<TFrameMemo*>(list->Memo->Control()) : nullptr) {
        memo->SetFocus();
        memo->ReplaceSelection(macro);
      }
    };
    List->MacrosMenu->Rebuild();
    TPoint below;
    first->ClientToScreen(0, first->Height(), below);
    List->MacrosMenu->Popup(services, below.X, below.Y);
    return;
  }
  if (Row->Key == u"ShadowEnable" && sender == second) {
    // Row 47 edits the shadow of the text child. LinkDependents demands that ids equal table
    // positions, so a row inserted before it changes this number too.
    List->RunShadowDialog(Row->Id == 47);
    return;
  }
  auto* edit = dynamic_cast<TFrameEdit*>(sender);
  // Only a press on the edit's button opens something; a click into its text reports part 0 or
  // less and ends here.
  if (edit == nullptr || edit != first || edit->PressedPart() < 1) return;
  std::vector<std::u16string> files;
  if (Row->Handler == kPropAction) {
    if ((ActionKind == 5 || ActionKind == 6) && List->GetNameList) {
      TMenuDesc* menu = BuildPropNameMenu(List->GetNameList(ActionKind == 5 ? 0 : 1));
      // The choice comes back as kMenuChosen to this helper's HandleEvent, which puts the key into
      // the edit.
      menu->AddHandler(this, false, kMenuChosen);
      TPoint below;
      edit->ClientToScreen(0, edit->Height(), below);
      PopupMenuAt(services, menu, below.X, below.Y, true);
    } else if ((ActionKind == 1 || ActionKind == 2) && RunOpenFileDialog(services, files, u"", GetDialogFilter(kFilterPrograms))) {
      std::u16string path = files.empty() ? std::u16string() : files.front();
      if (ActionKind == 1) CheckChosenShow(services, path);
      // The path is stored in double quotes, which keeps one with blanks together, and a path
      // already quoted is not quoted twice. The length test comes first, so front and back are not
      // called on an empty text, and a lone quote does not pass for a quoted path.
      if (path.size() < 2 || path.front() != u'"' || path.back() != u'"') path = u"\"" + path + u"\"";
      edit->SetText(path);
    }
    return;
  }
  if (Row->CellKind == kPropCellFile) {
    // A preset mask is a key and not a file, so its own dialog edits it instead of the file
    // dialog.
    if (IsPresetMaskKey(edit->GetText())) {
      std::u16string text = edit->GetText();
      if (ShowAddMaskDialog(services, text, true)) edit->SetText(text);
      return;
    }
    const TDialogFilterKind filter = HasPictures && HasVideo ? kFilterAllSupported : HasVideo ? kFilterVideo : kFilterPictures;
    if (RunOpenFileDialog(services, files, edit->GetText(), GetDialogFilter(filter)) && !files.empty())
      edit->SetText(files.front());
  }
}

void TSimplePropHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (auto* menu = dynamic_cast<TMenuDesc*>(sender); menu != nullptr && code == kMenuChosen) {
    // A chosen name (or number) becomes the parameter.
    if (auto* edit = EditOf(ValueCell)) edit->SetText(UTF8ToWide(menu->GetSelectedKey()));
  } else if (code == kCtlChange) {
    CellChanged(sender);
  } else if (code == kCtlClick) {
    Clicked(sender);
  } else if (code == kCtlFocusChanged) {
    // Leaving an edit shows the stored value again.
    auto* control = dynamic_cast<TFrameControl*>(sender);
    // This replaces an entry that was refused or changed on the way, for example a name that lost
    // its outer blanks. Typing has to be 0, so that a focus event during a write does not reset
    // the cell.
    if (control && !control->Focused() && Typing == 0 && !List->Objects.empty() && IsShown()) ReadValues(List->Objects);
  } else if (code == kCtlKey) {
    auto* key = static_cast<TKeyboardData*>(param);
    // Return shows the stored form at once, without leaving the edit.
    if (key && key->Kind == kKeyRecordDown && key->Key == platform::VK_RETURN && !List->Objects.empty() && IsShown())
      ReadValues(List->Objects);
  }
  TEventHandler::HandleEvent(sender, code, param);
}

// --- fade bands -----------------------------------------------------------------------------------

TGradHider::TGradHider(TDrawFrame* frame, TFrameControl* covered, int32_t placement, TImage* picture)
    : TFrameControl(frame), Covered(covered), Placement(placement), Picture(picture) {
  // The band follows the covered control's moves and resizes, and hears of its end so that the
  // pointer can be dropped.
  if (Covered) Covered->Events()->AddHandlers({kCtlAfterResize, kCtlAfterMove, kCtlDestroying}, this);
  Follow();
}

// The band owns the picture's reference and frees it here. The Released test keeps a second call
// from detaching and freeing again.
void TGradHider::Dispose() {
  if (!Released()) {
    if (Covered) Covered->Events()->DetachHandler(this);
    Covered = nullptr;
    if (Picture) Picture->Free();
    Picture = nullptr;
  }
  TFrameControl::Dispose();
}

void TGradHider::Follow() {
  if (Covered == nullptr || Picture == nullptr) return;
  TRect r;
  Covered->GetBoundsRect(r);
  const int32_t h = Picture->Height();
  // The band keeps the picture's height and takes the covered control's width. Placement 3 puts it
  // at the lower edge: bounds from 0 to 400 and a picture 20 high give 380 to 400. Other
  // placements use the upper edge.
  SetBounds(TRect{r.Left, Placement == 3 ? r.Bottom - h : r.Top, r.Right, Placement == 3 ? r.Bottom : r.Top + h});
}

void TGradHider::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == Covered) {
    if (code == kCtlDestroying) Covered = nullptr;
    else Follow();
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TGradHider::Paint(TDrawSurface* surface) {
  if (Picture == nullptr || mWidth <= 0) return;
  // The rows of the picture have one colour throughout, so repeating it sideways leaves no seam
  // and its own width does not matter.
  surface->TileBitmap(TRect{0, 0, mWidth, mHeight}, Picture, TPoint{0, 0});
}

// --- the list ---------------------------------------------------------------------------------------

TSlmObjectPropList::TSlmObjectPropList(TDrawFrame* frame) : TFrameControl(frame) {}

TSlmObjectPropList* CreateObjectPropList(TDrawFrame* frame) {
  // The list is held by a TRef while it is built, so an exception on the way releases it; Detach
  // at the end hands the reference to the caller.
  TRef<TSlmObjectPropList> list = TRef<TSlmObjectPropList>::Adopt(New<TSlmObjectPropList>(frame));
  TSlmObjectPropList* l = list.Get();
  // A list holds the table: another editor's list may drop the shared one first.
  l->Config = GetPropCfgList();
  l->Config->AddRef();
  l->Tabs = New<TFrameLiteTabs>(l->CreateChildFrame());
  l->Tabs->AddTab()->SetCaption(GetLangText(u"Objects", u"Tab_StaticProps", u"!Properties"));
  l->Tabs->AddTab()->SetCaption(GetLangText(u"Objects", u"Tab_AnimatedProps", u"!Animation"));
  l->Panel = CreateFramePanel(l->CreateChildFrame(), nullptr);
  l->StaticList = CreateOptionsList(l->Panel);
  l->AnimatedList = CreateOptionsList(l->Panel);
  for (TFrameOptionsList* options : {l->StaticList, l->AnimatedList}) {
    const int32_t m = l->Scale(8);
    options->MarginLeft = options->MarginTop = options->MarginRight = options->MarginBottom = m;
    options->Events()->AddHandler(kCtlAfterResize, l);
  }
  l->BuildStaticTab();
  l->Animated = New<TSlmAnimatedTab>(l);
  l->Animated->Build();
  // TabChanged takes the first two bands as those of the static list, so this order must stay.
  l->AddBands(l->StaticList);
  l->AddBands(l->AnimatedList);
  // The tab is set before the change handler is attached, and TabChanged is then called once by
  // hand to bring the two lists and the bands in line.
  l->Tabs->SetActiveTab(gLastTab);
  l->Tabs->Events()->AddHandler(kCtlChange, l);
  l->TabChanged();
  l->SetKeyFrames({});
  return list.Detach();
}

void TSlmObjectPropList::AddBands(TFrameOptionsList* list) {
  // The bands are meant to melt into the panel, so its colour is used with full alpha. Placement 1
  // is the upper band, solid at the top, and 3 the lower one, solid at the bottom.
  const TArgbColor colour = 0xFF000000u | (Panel->GetColor() & 0x00FFFFFFu);
  for (int32_t placement : {1, 3})
    if (TImage* picture = MakeFadePicture(Scale(200), Scale(20), colour, placement == 1))
      Bands.push_back(New<TGradHider>(Panel->CreateChildFrame(), list, placement, picture));
}

void TSlmObjectPropList::Dispose() {
  if (!Released()) {
    // The row helpers point into the configuration table, so they go before the table's references
    // are dropped.
    for (TSimplePropHelper* row : Rows) row->Free();
    Rows.clear();
    VisibleRows.clear();
    if (Pictures) Pictures->Free();
    Pictures = nullptr;
    if (Animated) Animated->Free();
    Animated = nullptr;
    // Gives up the shared table. This list's own reference, released next, keeps the table alive
    // until then.
    FreePropCfgList();
    if (Config) Config->Free();
    Config = nullptr;
    if (MacrosMenu) MacrosMenu->Free();
    MacrosMenu = nullptr;
  }
  TFrameControl::Dispose();
}

int32_t TSlmObjectPropList::GetTab() const { return Tabs ? Tabs->ActiveTab() : 0; }

void TSlmObjectPropList::SetTab(int32_t tab) {
  if (Tabs) Tabs->SetActiveTab(tab);
  TabChanged();
}

void TSlmObjectPropList::TabChanged() {
  gLastTab = GetTab();
  StaticList->SetVisible(gLastTab == 0);
  AnimatedList->SetVisible(gLastTab == 1);
  // Bands 0 and 1 lie over the static list and the later ones over the animated list; a band shows
  // with its own list.
  for (size_t i = 0; i < Bands.size(); ++i) Bands[i]->SetVisible((i < 2) == (gLastTab == 0));
  if (OnTabChange) OnTabChange();
}

void TSlmObjectPropList::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == Tabs && code == kCtlChange) {
    TabChanged();
  } else if (code == kCtlChange && (sender == UnitLabels[2] || sender == UnitLabels[3])) {
    const int32_t index = sender == UnitLabels[2] ? 2 : 3;
    // A new unit does not change the objects. The rows are read again and the same width or crop
    // appears as another number.
    Units[index] = UnitLabels[index]->UnitIndex;
    if (UpdateCounter == 0) RefreshStaticValues();
  } else if ((sender == StaticList || sender == AnimatedList) && code == kCtlAfterResize) {
    UpdateLineFormats();
  } else if (Memo && sender == PropControl(Memo) && code == kCtlChange && UpdateCounter == 0 && !Objects.empty()) {
    // The memo's text goes to the selected text objects.
    ++MemoCounter;
    // MemoCounter is up from before this read until the report is done. RefreshStaticValues
    // returns at once meanwhile, so a refresh set off by the change cannot reset the memo under
    // the caret.
    const std::u16string text = MemoText(Memo);
    // With a handler set, it takes over writing, reloading and reporting; otherwise the same is
    // done below.
    if (OnTextChange) {
      OnTextChange(&text, Objects);
    } else {
      TTextLines lines;
      SplitQuotedLines(text, lines);
      std::u16string joined;
      JoinQuotedLines(lines, joined);
      for (TSlmObjectProps* object : Objects)
        if (TSlmObjectProps* t = PropTextObject(object)) {
          t->ObtainObjectKey(u"Text")->SetRawValue(EscapeIniValue(joined));
          if (View) TSlideViewDragDropHelper::ReloadObject(View, t);
        }
      Report(kPropChangeStatic);
    }
    --MemoCounter;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TSlmObjectPropList::AfterResize() {
  const int32_t tabHeight = Scale(24);
  if (Tabs) {
    Tabs->SetPosition(0, 0);
    Tabs->SetSize(mWidth, tabHeight);
  }
  if (Panel) {
    Panel->SetPosition(0, tabHeight);
    // A list lower than its tabs gives the panel a height of 0 rather than a negative one.
    Panel->SetSize(mWidth, std::max(mHeight - tabHeight, 0));
    for (TFrameOptionsList* options : {StaticList, AnimatedList})
      if (options) {
        options->SetPosition(0, 0);
        options->SetSize(Panel->Width(), Panel->Height());
      }
  }
  TFrameControl::AfterResize();
}

void TSlmObjectPropList::UpdateLineFormats() {
  for (int32_t i = 0; i < 2; ++i) {
    TFrameOptionsList* options = i == 0 ? StaticList : AnimatedList;
    if (options == nullptr) continue;
    TPoint client;
    options->GetClientSize(client);
    // Laying the lines out can bring further resize events; an unchanged width ends that chain and
    // spares the work.
    if (client.X == LastContentWidth[i]) continue;
    LastContentWidth[i] = client.X;
    const int32_t b = options->GetLineFormat(0)->Count() > 0 ? options->GetLineFormat(0)->Columns[0] : 0;
    // With b = 10, a client width of 310 and unscaled g = 18 and k = 26, u is 300, t1 is 110 and
    // t2 is 210. A caption line then starts its cells at 10 and 128, a pair line at 10, 128, 210
    // and 228, and the style line at 11, 37, 63, 89 and 128. The value cells of the three line up
    // at 128.
    const int32_t u = client.X - b, g = Scale(18), k = Scale(26);
    const int32_t t1 = b + u / 3, t2 = b + 2 * u / 3;
    auto set = [&](int32_t format, std::vector<int32_t> columns) { options->GetLineFormat(format)->Columns = std::move(columns); };
    set(3, {b, b + g, t1, t1 + g, t2, t2 + g});
    set(2, {b, t2});
    set(4, {b, t1 + g, t2});
    set(10, {b, t1 + g, (t2 + g + client.X) / 2});
    set(kFormatCaption, {b, t1 + g});
    set(kFormatWideCaption, {b, t2 + g});
    set(kFormatPair, {b, t1 + g, t2, t2 + g});
    set(9, {b, b + g, t1, t1 + g, t2});
    set(kFormatStyle, {b + 1, b + 1 + k, b + 1 + 2 * k, b + 1 + 3 * k, t1 + g});
    // Changing a format's columns does not move cells already placed, so the lines are laid out
    // again before the list is.
    for (TOptionsLine* line : options->Lines) line->LayoutProps();
    options->UpdateLayout(0);
  }
}

void TSlmObjectPropList::BuildStaticTab() {
  StaticList->AddLine(kFormatPlain);
  for (TPropCfg* row : Config->Rows) {
    // A row without a kind would never be counted for a selection and so could never show.
    if (row->KindMask == 0) AssertFailed("Assertion failure", kListUnitPath, __LINE__);
    auto* helper = New<TSimplePropHelper>(this, row);
    Rows.push_back(helper);
    BuildRow(helper);
  }
  // Linking needs the complete row vector, because a row's master is found by its index.
  LinkDependents();
  UpdateLineFormats();
}

void TSlmObjectPropList::BuildRow(TSimplePropHelper* helper) {
  TPropCfg* row = helper->Row;
  TFrameOptionsList* list = StaticList;
  // Taken before the section header is added, so the header belongs to the row's lines and hides
  // together with it.
  const int32_t firstLine = list->LineCount();
  if (!row->GroupCaption.empty()) list->AddSectionHeader(TranslatePropCaption(row->GroupCaption), kFormatPlain);
  const std::u16string caption = TranslatePropCaption(row->Caption);
  TOptionsLine* line = nullptr;
  const uint8_t cell = row->CellKind;
  // These cell kinds share a line with their caption, and the line is made here; the other kinds
  // make theirs in the switch. The default case uses the line without making one, so a new kind
  // that ends up there must be listed here, or it would use a null line.
  const bool captionLine = cell == kPropCellCombo || cell == kPropCellMemo || cell == kPropCellColor ||
                           cell == kPropCellColorAlpha || cell == kPropCellFont || cell == kPropCellNumber ||
                           cell == kPropCellName || cell == kPropCellEdit || cell == kPropCellFile ||
                           cell == kPropCellInteger;
  if (captionLine) {
    if (row->PairPosition == 2) {
      // The second row of a pair joins the line added last, so it must directly follow the first
      // row of that pair in the table.
      line = list->LastLine();
    } else if (row->PairPosition == 1) {
      line = list->AddLine(kFormatPair);
    } else if (HasCaption(row->Caption)) {
      line = list->AddLine(kFormatCaption);
    } else {
      line = list->AddLine(kFormatPlain);
    }
    if (HasCaption(row->Caption)) {
      helper->CaptionCell = line->AddProp(AllocLinkCaptionProp, caption, {});
      if (row->PairPosition == 2)
        if (auto* text = dynamic_cast<TFrameCaption*>(PropControl(helper->CaptionCell))) text->SetAlignment(kCaptionAlignCentre);
    }
  }
  switch (cell) {
    case kPropCellButton:
      line = list->AddLine(kFormatPlain);
      helper->ValueCell = line->AddProp(AllocButtonProp, caption, {});
      PropControl(helper->ValueCell)->Events()->AddHandler(kCtlClick, helper);
      break;
    case kPropCellCheck: {
      line = list->AddLine(kFormatPlain);
      helper->ValueCell = line->AddProp(AllocCheckBoxProp, caption, {});
      if (!row->ChoiceValues.empty()) helper->ValueCell->SetValueList(row->ChoiceValues);
      if (row->Handler == kPropBorder || row->Handler == kPropCrop) {
        // The unit of the border width or of the crop sides, percent or pixels.
        const int32_t index = row->Handler == kPropBorder ? 3 : 2;
        TMeasureLabel* label = CreateMeasureLabel(PropControl(helper->ValueCell), u"%");
        label->SetUnits({u"%", u"px"}, 2);
        label->SelectUnit(Units[index]);
        label->Events()->AddHandler(kCtlChange, this);
        UnitLabels[index] = label;
      }
      break;
    }
    case kPropCellCheckButton: {
      line = list->AddLine(row->Handler == kPropMainIndex ? kFormatWideCaption : kFormatCaption);
      helper->ValueCell = line->AddProp(AllocCheckBoxProp, caption, {});
      helper->SecondCell = line->AddProp(AllocButtonProp, TranslatePropCaption(row->ChoiceCaptions), {});
      // Stays disabled until ShowValue finds the box ticked.
      PropControl(helper->SecondCell)->SetEnabled(false);
      PropControl(helper->SecondCell)->Events()->AddHandler(kCtlClick, helper);
      break;
    }
    case kPropCellCombo:
      helper->ValueCell = line->AddProp(AllocComboProp, TranslatePropCaptions(row->ChoiceCaptions), {});
      helper->ValueCell->SetValueList(row->ChoiceValues);
      if (row->Handler == kPropAction) ActionCombo = helper;
      break;
    case kPropCellMemo:
      helper->ValueCell = line->AddProp(AllocMemoProp ? AllocMemoProp : AllocEditProp, {}, {});
      if (TFrameControl* memo = PropControl(helper->ValueCell)) memo->SetSize(memo->Width(), Scale(100));
      line->LayoutProps();
      Memo = helper->ValueCell;
      // The memo reports to the list and not to its helper, because its text takes another path to
      // the objects. The loop that attaches the helper below skips it for the same reason.
      PropControl(Memo)->Events()->AddHandler(kCtlChange, this);
      break;
    case kPropCellColor:
    case kPropCellColorAlpha:
      helper->ValueCell = line->AddProp(AllocColorProp ? AllocColorProp : AllocEditProp,
                                        cell == kPropCellColorAlpha ? u"Color_HEX,usealpha" : u"Color_HEX", {});
      break;
    case kPropCellFont:
      helper->ValueCell = line->AddProp(AllocButtonProp, {}, {});
      break;
    case kPropCellStyle: {
      line = list->AddLine(kFormatStyle);
      for (const char16_t* letter : {u"B", u"I", u"U"}) helper->SubCells.push_back(line->AddProp(AllocSpeedButtonProp, letter, {}));
      // Fills the fourth column, so that the colour cell falls on the fifth and lines up with the
      // value cells of other rows.
      line->AddProp(AllocSpacerProp, {}, {});
      helper->SubCells.push_back(line->AddProp(AllocColorProp ? AllocColorProp : AllocEditProp, u"Color_HEX", {}));
      // The colour cell is both the last sub-cell and the value cell. The common loop gives it the
      // helper's handler, and the sub-cell loop leaves it out so that one change does not arrive
      // twice.
      helper->ValueCell = helper->SubCells.back();
      break;
    }
    case kPropCellLink:
      line = list->AddLine(kFormatPlain);
      helper->ValueCell = line->AddProp(AllocLinkCaptionProp, caption, {});
      // Option-list captions start as inactive links that let the mouse through; this one is clicked.
      if (auto* text = dynamic_cast<TFrameCaption*>(PropControl(helper->ValueCell))) GetHyperlinkHelper(text)->SetInactive(false);
      PropControl(helper->ValueCell)->Events()->AddHandler(kCtlClick, helper);
      break;
    default: {
      helper->ValueCell = line->AddProp(AllocEditProp, {}, {});
      TFrameEdit* edit = EditOf(helper->ValueCell);
      if (cell == kPropCellFile && edit) edit->SetButtonCount(1);
      if ((cell == kPropCellInteger || cell == kPropCellNumber) && edit) {
        auto* label = helper->CaptionCell ? dynamic_cast<TFrameCaption*>(PropControl(helper->CaptionCell)) : nullptr;
        // With a caption the number helper is tied to it as well; a row without one gets a helper
        // on the edit alone.
        TFloatEditHelper* number = label ? AttachFloatEditToCaption(edit, label, 0, 0, true) : GetFloatEditHelper(edit, true, nullptr);
        number->SetRange(row->EditOptions, row->Minimum, row->Maximum);
        number->Default = row->ResetValue;
        number->Decimals = cell == kPropCellInteger ? 0 : row->Decimals;
      }
      if (row->Handler == kPropAction) ActionParameter = helper;
      break;
    }
  }
  for (TOptionsProp* cellProp : {helper->ValueCell, helper->SecondCell}) {
    if (cellProp == nullptr || cellProp == Memo) continue;
    TFrameControl* control = PropControl(cellProp);
    if (control == nullptr) continue;
    control->Events()->AddHandlers({kCtlChange, kCtlFocusChanged}, helper);
    // Focus and keys of an edit occur in the text control inside it, so the helper listens there
    // too; HandleEvent needs them to show the stored value again.
    if (TFrameEdit* edit = dynamic_cast<TFrameEdit*>(control)) edit->TextControl()->Events()->AddHandlers({kCtlFocusChanged, kCtlKey}, helper);
  }
  for (TOptionsProp* sub : helper->SubCells)
    if (sub != helper->ValueCell && PropControl(sub)) PropControl(sub)->Events()->AddHandler(kCtlChange, helper);
  if (row->PairPosition == 2 && list->LineCount() == firstLine) {
    // The row lives on the previous row's line: it shows and hides its own cells.
    helper->FirstLine = helper->EndLine = -1;
  } else {
    helper->FirstLine = firstLine;
    helper->EndLine = list->LineCount() - 1;
  }
  helper->KindShown = true;
  // Rows start hidden. ApplyStaticRows compares with KindShown, so the first selection shows just
  // the rows it needs.
  helper->SetVisible(false);
}

void TSlmObjectPropList::LinkDependents() {
  for (size_t i = 0; i < Rows.size(); ++i) {
    TPropCfg* row = Rows[i]->Row;
    // An id must equal the row's position, since the ids from KindRows and MasterId are used as
    // indexes into Rows without a search.
    if (row->Id != static_cast<int32_t>(i)) AssertFailed("Assertion failure", kListUnitPath, __LINE__);
    if (row->MasterOffset == 0) continue;
    const int32_t master = row->MasterId();
    if (master < 0 || master >= static_cast<int32_t>(Rows.size())) AssertFailed("Assertion failure", kListUnitPath, __LINE__);
    // The default goes into the table row itself, which satisfies the assertion in ShowValue.
    if (row->Visibility == nullptr) row->Visibility = ShownByDefault;
    Rows[static_cast<size_t>(master)]->Dependents.push_back(Rows[i]);
  }
}

TSlmSimplePropHelper* TSlmObjectPropList::PictureHelper(TSlmObjectProps* object) {
  if (View == nullptr) return nullptr;
  // The helper captures the view it was made for, so another view needs a new one.
  if (Pictures == nullptr || PicturesView != View) {
    if (Pictures) Pictures->Free();
    TSlideView3D* view = View;
    Pictures = New<TSlmSimplePropHelper>([view]() { return view->GetSlide(); });
    PicturesView = View;
  }
  // One helper serves the whole list and is bound anew on each call. The answer is good for this
  // object until the next call, so it must not be kept while another object is handled.
  Pictures->Bind(object);
  return Pictures;
}

int32_t TSlmObjectPropList::SlideFullTime() { return View ? View->Timing.FullDuration : 0; }

void TSlmObjectPropList::SetObjects(const std::vector<TSlmObjectProps*>& objects) {
  // Unbound before the selection changes, so the helper does not keep pointing at an object that
  // may go away.
  if (Pictures) Pictures->Bind(nullptr);
  Objects = objects;
  ApplyStaticRows();
}

// Decides which rows the selection shows. Each distinct kind adds one to the rows it has, and a
// row shows when its count equals the number of kinds. With an image and a text selected, a row of
// both counts 2 and shows, while one of images alone counts 1 and hides.
void TSlmObjectPropList::ApplyStaticRows() {
  std::vector<uint8_t> kinds;
  for (TSlmObjectProps* o : Objects)
    if (std::find(kinds.begin(), kinds.end(), o->Kind) == kinds.end()) kinds.push_back(o->Kind);
  for (uint8_t kind : kinds)
    for (int32_t id : Config->KindRows(kind)) ++Rows[static_cast<size_t>(id)]->KindCount;
  ++UpdateCounter;
  int32_t firstChanged = -1;
  VisibleRows.clear();
  for (TSimplePropHelper* helper : Rows) {
    const bool shown = !Objects.empty() && helper->KindCount == static_cast<int32_t>(kinds.size());
    // Back to zero for the next selection, as the counts are kept in the rows.
    helper->KindCount = 0;
    if (shown != helper->KindShown) {
      helper->SetVisible(shown);
      if (helper->FirstLine >= 0 && (firstChanged < 0 || helper->FirstLine < firstChanged)) firstChanged = helper->FirstLine;
    }
    // Filled in table order, which the refresh relies on when a row needs a value read by an
    // earlier one.
    if (shown) VisibleRows.push_back(helper);
  }
  if (VisibleRows.size() > Rows.size()) AssertFailed("Assertion failure", kListUnitPath, __LINE__);
  if (firstChanged >= 0) {
    // From the first changed line, moved up past hidden lines before it.
    while (firstChanged > 0 && !StaticList->Line(firstChanged - 1)->IsVisible()) --firstChanged;
    StaticList->UpdateLayout(firstChanged);
  }
  --UpdateCounter;
  // Runs after the counter is down and the lines are laid out; values are read even when no row
  // changed its visibility, since the objects are new.
  RefreshStaticValues();
}

void TSlmObjectPropList::RefreshStaticValues() {
  if (MemoCounter > 0) return;
  ++UpdateCounter;
  bool relayout = false;
  for (TSimplePropHelper* helper : VisibleRows)
    if (helper->ReadValues(Objects)) relayout = true;
  // One layout after the last row, however many of them showed or hid dependents.
  if (relayout) StaticList->UpdateLayout(0);
  --UpdateCounter;
}

void TSlmObjectPropList::SetKeyFrames(const std::vector<TSlmKeyFrame*>& keyFrames) {
  if (Animated == nullptr) {
    KeyFrames = keyFrames;
    return;
  }
  Animated->SetKeyFrames(keyFrames);
  // The list takes over the set the animation tab ended up with, and Report passes on that set.
  KeyFrames = Animated->KeyFrames;
}

void TSlmObjectPropList::RefreshAnimated() {
  if (Animated) Animated->RefreshAnimated();
}

void TSlmObjectPropList::RefreshKeyFrameTime() {
  if (Animated) Animated->RefreshKeyFrameTime();
}

// Carries an edit through in a fixed order: write to the objects, reload them in the view, refresh
// the rows that depend on the value, then report. Reporting last lets the owner find objects and
// rows up to date. A preview writes nothing.
void TSlmObjectPropList::RowChanged(TSimplePropHelper* helper, bool preview) {
  if (!helper->IsShown() || Objects.empty()) return;
  if (preview) {
    Report(kPropChangeNothing);
    return;
  }
  helper->WriteValueToAll(Objects);
  if (View)
    for (TSlmObjectProps* object : Objects) TSlideViewDragDropHelper::ReloadObject(View, object);
  if (helper->Row->Handler == kPropSprite) ApplyStaticRows();
  else if (!helper->Dependents.empty() || helper == ActionCombo) RefreshStaticValues();
  Report(kPropChangeStatic);
}

void TSlmObjectPropList::RunShadowDialog(bool textChild) {
  if (Objects.empty()) return;
  TRef<TFormServices> services;
  TSlmShadowFrame* dialog = CreateShadowDialog(0, services);
  if (dialog == nullptr) return;
  // The host form holds the dialog until the services go: no reference is taken on it, which
  // would make the form's closing free it twice.
  std::vector<TIniList*> nodes;
  for (TSlmObjectProps* object : Objects) {
    TIniObject* node = object->Node;
    if (textChild && node && object->Kind != kKindText) {
      // A button's text is its child.
      TIniObject* child = node->FirstObject();
      while (child && child->GetValue() != u"Text") child = node->NextObject(child);
      // An object without a text child keeps its own node, so its shadow is edited instead.
      if (child) node = child;
    }
    if (node) nodes.push_back(node);
  }
  if (nodes.empty()) return;
  dialog->ClearLists();
  for (TIniList* node : nodes) dialog->AddList(node);
  dialog->LoadFromLists();
  // This check box is read and written here, beside the dialog's own lists. It shows the first
  // node's value, and confirming writes the box's state to all the nodes.
  if (dialog->Shadow3DCheck)
    dialog->Shadow3DCheck->SetValueText(ReadString(nodes.front(), u"3DShadow", u"0") == u"1" ? u"1" : u"0");
  TFormServices* owner = GetControlFormServices(this);
  if (owner) {
    TRect area;
    SafeGetBounds(owner, area);
    services->CenterOn(area);
  }
  // A hook, when set, stands in for the modal run and its answer counts as the user's.
  const bool ok = ShadowModalHook ? ShadowModalHook(dialog, services.Get(), owner) : services->ShowModal(owner);
  if (!ok) {
    // Cancelling still reports, with the kind that says nothing changed, and the nodes stay as
    // they were.
    Report(kPropChangeNothing);
    return;
  }
  dialog->StoreToLists();
  const std::u16string is3D = dialog->Shadow3DCheck ? dialog->Shadow3DCheck->GetValueText() : u"0";
  for (TIniList* node : nodes) node->WriteString(u"3DShadow", is3D == u"1" ? u"1" : u"0");
  if (View) {
    for (TSlmObjectProps* object : Objects) TSlideViewDragDropHelper::ReloadObject(View, object);
    View->Redraw(false);
  }
  Report(kPropChangeStatic);
}

void TSlmObjectPropList::Report(uint8_t kind, const std::u16string& text1, const std::u16string& text2) {
  if (!OnChange) return;
  // The other kinds concern keyframes and are dropped when none is selected.
  if (kind != kPropChangeStatic && kind != kPropChangeNothing && KeyFrames.empty()) return;
  TPropChangeInfo info;
  info.Kind = kind;
  info.Text1 = text1;
  info.Text2 = text2;
  // Points at the list's own vector and not at a copy, so a handler that changes the selection
  // also changes what it is reading.
  info.KeyFrames = &KeyFrames;
  info.Count = static_cast<int32_t>(KeyFrames.size());
  OnChange(info);
}

// The lock flag comes first and the units follow in index order, so Units[i] is field i + 1;
// SetPropModes reads the same layout.
std::u16string TSlmObjectPropList::GetPropModes() {
  std::u16string text = Locked == 1 ? u"1" : u"0";
  for (int32_t unit : Units) text += u"," + IntToStrW(unit);
  return text;
}

void TSlmObjectPropList::SetPropModes(const std::u16string& text) {
  const std::vector<std::u16string> fields = SplitOptionItems(text, u',');
  // A field that is missing or is no number keeps the present setting, so a shorter text changes
  // just the fields it has.
  auto field = [&](size_t i, int32_t def) { return i < fields.size() ? StrToIntDefW(TrimSpacesW(fields[i]), def) : def; };
  Locked = field(0, Locked) == 1 ? 1 : 0;
  if (Animated) Animated->SetLocked(Locked == 1);
  for (int32_t i = 0; i < kUnitLabelCount; ++i) {
    const int32_t unit = field(static_cast<size_t>(i) + 1, Units[i]);
    // A unit outside the known range is ignored. The label is compared afterwards in either case,
    // so it also catches up with a unit that was set before the label existed.
    if (unit >= kUnitPercent && unit <= kUnitPoints) Units[i] = unit;
    if (UnitLabels[i] != nullptr && Units[i] != UnitLabels[i]->UnitIndex) UnitLabels[i]->SelectUnit(Units[i]);
  }
}

}  // namespace slm
