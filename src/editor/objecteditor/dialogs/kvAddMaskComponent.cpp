/*
 * Lets the user describe a mask as a generated shape or as a file, and turns that choice into one
 * text and back. LoadText fills the cells from a text, and ResultText builds the text from the
 * cells. In between, HandleEvent passes changes on to UpdateMode, which shows the lines of the
 * current mode, and to UpdatePreview, which draws the mask again. The Loading flag, shared by
 * LoadText and HandleEvent, mutes events while code sets cells. CreateContent has to run before
 * LoadText, whose closing UpdateMode brings the first layout by mode and the first preview.
 */
#include "editor/objecteditor/dialogs/kvAddMaskComponent.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "document/options/SlmLanguage.h"
#include "document/preview/SlmProjectUtils.h"
#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "editor/objecteditor/geometry/kvExpValueUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

TAddMaskModalHook AddMaskModalHook = nullptr;

namespace {

constexpr char16_t kMaskSection[] = u"AddMask";
// Line formats and their column starts, design pixels.
constexpr int32_t kMaskFormatModes = 1;
constexpr int32_t kMaskFormatFile = 2;
constexpr int32_t kMaskFormatSize = 3;
constexpr int32_t kMaskFormatPercent = 4;
// The preview's height and its gap below the last line, design pixels; the mask's eighth shows.
constexpr int32_t kPreviewHeight = 130;
constexpr int32_t kPreviewGap = 10;
// Each level halves the sides, so level 3 shows a 1024 mask at 1024 / 8 = 128 pixels, which just
// fits the 130 of the preview's height.
constexpr int32_t kPreviewMipLevel = 3;

std::u16string MaskText(const char16_t* key) { return GetLangText(kMaskSection, key, u""); }

// The whole text (blanks around it aside) as a whole number; false when it is none.
bool ReadMaskWholeNumber(const std::u16string& text, int64_t& value) {
  std::string bytes;
  for (char16_t c : text) {
    // Anything outside ASCII is refused before the cast to char, which would otherwise cut the
    // character down to a different one.
    if (c > 127) return false;
    bytes += static_cast<char>(c);
  }
  const size_t first = bytes.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = bytes.find_last_not_of(" \t");
  const char* begin = bytes.data() + first;
  const char* end = bytes.data() + last + 1;
  // std::from_chars takes a leading minus but no plus, so a plus is skipped by hand.
  if (*begin == '+') ++begin;
  const auto [at, error] = std::from_chars(begin, end, value);
  // Both tests are needed: "12px" parses as 12 but stops before the end, and a number too big for
  // 64 bits comes back as an error.
  return error == std::errc() && at == end;
}

// A side of the mask: 1024 when no number, else within 1 .. 1024 (a huge size would make a huge
// picture before anything clamps it).
int32_t MaskSide(TFrameEdit* edit) {
  int64_t value = 0;
  // Text that is no number gives the largest side, while a number out of range goes to the nearest
  // bound: "" gives 1024, "0" and "-3" give 1, "5000" gives 1024.
  if (edit == nullptr || !ReadMaskWholeNumber(edit->GetText(), value)) return kMaxMaskSide;
  return static_cast<int32_t>(std::clamp<int64_t>(value, 1, kMaxMaskSide));
}

float MaskPercent(TFrameEdit* edit, float def) {
  double value = 0;
  if (edit == nullptr || !ParseLocalNumber(edit->GetText(), value) || !std::isfinite(value)) return def;
  return static_cast<float>(value);
}

// Up to two decimals, trailing zeros dropped.
std::u16string MaskPercentText(double value) {
  // 50 goes from "50.00" to "50." to "50", and 12.5 becomes "12.5". The point stops the stripping
  // of zeros, so "100.00" ends as "100" and not as "1". A tiny negative value such as -0.001 would
  // leave "-0", which is turned into "0".
  std::u16string text = FormatFixed(value, 2, u'.');
  while (!text.empty() && text.back() == u'0') text.pop_back();
  if (!text.empty() && text.back() == u'.') text.pop_back();
  return text == u"-0" ? u"0" : text;
}

// Gives null when the cell is missing or its control is no edit; the code that uses the edits
// checks for that.
TFrameEdit* MaskEditOf(TOptionsProp* prop) { return prop ? dynamic_cast<TFrameEdit*>(prop->Control()) : nullptr; }

void AttachMaskSlider(TFrameControl* owner, TFrameEdit* edit, double min, double max, int32_t decimals) {
  if (edit == nullptr) return;
  if (TScrollHelper* slider = AttachEditSlider(owner, edit)) {
    slider->Min = min;
    slider->Max = max;
    slider->SetDecimals(decimals);
  }
}

// Each format starts from a copy of format 0's columns and clamp and adds its own column starts,
// scaled from design pixels here, so callers pass unscaled numbers.
void SetMaskFormat(TFrameOptionsList* list, int32_t index, std::initializer_list<int32_t> columns, TFrameControl* scale) {
  TOptionsLineFormat* format = list->GetLineFormat(index);
  format->Columns = list->GetLineFormat(0)->Columns;
  format->Clamp = list->GetLineFormat(0)->Clamp;
  for (int32_t x : columns) format->AddColumn(scale->ScaleX(x));
}

bool IsPropChecked(TOptionsProp* prop) { return prop != nullptr && prop->GetValueText() == u"1"; }

}  // namespace

// Searching backwards from position 0 can match only at the very start, so a file name that merely
// contains the prefix is not taken for a key.
bool IsPresetMaskKey(const std::u16string& text) { return text.rfind(kPresetMaskPrefix, 0) == 0; }

// Only the generator, the bitmap and the callback are released here by hand. The pointers are set
// to null, so a second call finds nothing left to free.
void TAddMaskComponent::Dispose() {
  if (Generator) Generator->Free();
  Generator = nullptr;
  if (PreviewBitmap) PreviewBitmap->Free();
  PreviewBitmap = nullptr;
  ChooseFile = nullptr;
  TFormComponent::Dispose();
}

void TAddMaskComponent::CreateContent() {
  List = CreateFormComponent<TFrameOptionsList>(this, false, true);
  List->NoScroll = true;
  SetMaskFormat(List, kMaskFormatModes, {150, 320}, this);
  SetMaskFormat(List, kMaskFormatFile, {220, 320}, this);
  SetMaskFormat(List, kMaskFormatSize, {150, 220, 250, 320}, this);
  SetMaskFormat(List, kMaskFormatPercent, {150, 220, 250}, this);

  Lines[0] = List->AddLine(kMaskFormatModes);
  PresetRadio = Lines[0]->AddProp(AllocRadioButtonProp, MaskText(u"Radio1a"), u"1");
  FileRadio = Lines[0]->AddProp(AllocRadioButtonProp, MaskText(u"Radio2b"), u"0");

  Lines[1] = List->AddLine(kMaskFormatModes);
  Lines[1]->AddProp(AllocLinkCaptionProp, MaskText(u"Label1"), {});
  // The cell's value is the index of the chosen entry as text: "0" is the rounded rectangle, the
  // one kind that uses the corner radius, and "1" is the other.
  KindCell = Lines[1]->AddProp(AllocComboProp, MaskText(u"Type1") + u"|" + MaskText(u"Type2"), u"1");

  Lines[2] = List->AddLine(kMaskFormatFile);
  FileEdit = MaskEditOf(Lines[2]->AddProp(AllocEditProp, {}, {}));
  BrowseButton = Lines[2]->AddProp(AllocButtonProp, GetLangText(u"SoundRecForm", u"15", u""), {});

  Lines[3] = List->AddLine(kMaskFormatSize);
  Lines[3]->AddProp(AllocLinkCaptionProp, MaskText(u"Label2"), {});
  WidthEdit = MaskEditOf(Lines[3]->AddProp(AllocEditProp, {}, u"1024"));
  ProportionsToggle = Lines[3]->AddProp(AllocSpeedButtonProp, {}, u"0");
  if (auto* toggle = dynamic_cast<TFrameSpeedButton*>(PropControl(ProportionsToggle))) {
    toggle->SetAutoWidth(false);
    if (TImage* lock = GetLockPicture()) {
      lock->AddRef();
      toggle->CaptionControl()->AddImage(lock, true);
    }
  }
  HeightEdit = MaskEditOf(Lines[3]->AddProp(AllocEditProp, {}, u"1024"));
  AttachMaskSlider(this, WidthEdit, 1, kMaxMaskSide, 0);
  AttachMaskSlider(this, HeightEdit, 1, kMaxMaskSide, 0);

  Lines[4] = List->AddLine(kMaskFormatPercent);
  Lines[4]->AddProp(AllocLinkCaptionProp, MaskText(u"Label4"), {});
  SoftnessEdit = MaskEditOf(Lines[4]->AddProp(AllocEditProp, {}, u"50"));
  Lines[4]->AddProp(AllocLinkCaptionProp, u"%", {});
  Lines[5] = List->AddLine(kMaskFormatPercent);
  Lines[5]->AddProp(AllocLinkCaptionProp, MaskText(u"Label5"), {});
  RadiusEdit = MaskEditOf(Lines[5]->AddProp(AllocEditProp, {}, u"50"));
  Lines[5]->AddProp(AllocLinkCaptionProp, u"%", {});
  AttachMaskSlider(this, SoftnessEdit, 0, 100, 2);
  AttachMaskSlider(this, RadiusEdit, 0, 100, 2);
  if (FileEdit) FileEdit->SetText({});

  Preview = CreateFrameImage(CreateChildFrame());

  // Handlers are attached after the cells got their starting values, so filling the dialog does
  // not reach HandleEvent.
  for (TOptionsProp* prop : {PresetRadio, FileRadio, KindCell})
    if (TFrameControl* control = PropControl(prop)) control->Events()->AddHandler(kCtlChange, this);
  for (TFrameEdit* edit : {WidthEdit, HeightEdit, SoftnessEdit, RadiusEdit, FileEdit})
    if (edit) edit->Events()->AddHandler(kCtlChange, this);
  if (TFrameControl* browse = PropControl(BrowseButton)) browse->Events()->AddHandler(kCtlClick, this);

  ChooseFile = [this](std::u16string& file) {
    std::vector<std::u16string> files;
    const std::u16string filter = BuildDialogFilter({kFilterAllSupported, kFilterPictures, kFilterVideo});
    if (!RunOpenFileDialog(Services(), files, file, filter) || files.empty()) return false;
    file = files.front();
    return true;
  };
  AfterResize();
}

void TAddMaskComponent::AfterResize() {
  TFormComponent::AfterResize();
  // A resize can arrive before CreateContent has made the list.
  if (List == nullptr) return;
  // The max calls keep the rectangle from turning inside out in a very small window: at a width of
  // 8 and no scaling, 8 - 10 = -2 is raised to the left edge, 3.
  List->SetBounds(TRect{ScaleX(3), ScaleY(15), std::max(ScaleX(3), Width() - ScaleX(10)),
                        std::max(ScaleY(15), Height() - ScaleY(10))});
  List->UpdateLayout(0);
  if (Preview && Lines[5]) {
    const TRect list = List->BoundsRect();
    const TRect last = Lines[5]->BoundsRect();
    const int32_t top = list.Top + last.Bottom + ScaleY(kPreviewGap);
    Preview->SetBounds(TRect{list.Left, top, list.Right, top + ScaleY(kPreviewHeight)});
  }
  // The preview is as wide as the list.
  if (PreviewBitmap && PreviewBitmap->Width() != List->Width()) {
    // The options have not changed, so UpdatePreview would return early and keep the bitmap of the
    // old width. In file mode it returns anyway, and the cleared flag makes it draw on the return
    // to preset mode.
    HasPreview = false;
    UpdatePreview();
  }
}

// Decided by the file radio alone, so a missing or unset radio means preset mode.
bool TAddMaskComponent::PresetMode() { return !IsPropChecked(FileRadio); }

void TAddMaskComponent::SetOfferPreset(bool offer) {
  if (Lines[0]) Lines[0]->SetVisible(offer);
  UpdateMode();
}

void TAddMaskComponent::ReadOptions(TPresetMaskParams& options) {
  options.Shape = KindCell && KindCell->GetValueText() == u"0" ? 0 : 1;
  options.Width = MaskSide(WidthEdit);
  options.Height = MaskSide(HeightEdit);
  options.Softness = MaskPercent(SoftnessEdit, 0.01f);
  options.CornerRadius = MaskPercent(RadiusEdit, 0);
}

std::u16string TAddMaskComponent::ResultText() {
  if (!PresetMode()) return FileEdit ? FileEdit->GetText() : std::u16string();
  TPresetMaskParams options;
  ReadOptions(options);
  std::u16string key;
  BuildPresetMaskName(options, key);
  return key;
}

void TAddMaskComponent::LoadText(const std::u16string& text) {
  // Several cells are set in a row. Unmuted, each could switch the mode or make a mask from
  // half-loaded options, and with the proportions toggle down the width would be copied over the
  // height. One UpdateMode at the end does the work once.
  Loading = true;
  if (!IsPresetMaskKey(text)) {
    // The expanded path serves only for the existence test; the edit gets the text as it came,
    // with its modifiers, and ResultText later returns it in that form.
    if (!text.empty() && FileExistsW(ExpandedPathModifiers(text))) {
      if (FileRadio) FileRadio->SetValueText(u"1");
      if (PresetRadio) PresetRadio->SetValueText(u"0");
      if (FileEdit) FileEdit->SetText(text);
    }
  } else {
    TPresetMaskParams options;
    ParsePresetMaskName(text, options);
    if (PresetRadio) PresetRadio->SetValueText(u"1");
    if (FileRadio) FileRadio->SetValueText(u"0");
    if (KindCell) KindCell->SetValueText(options.Shape == 1 ? u"1" : u"0");
    if (SoftnessEdit) SoftnessEdit->SetText(MaskPercentText(options.Softness));
    if (RadiusEdit) RadiusEdit->SetText(MaskPercentText(options.CornerRadius));
    if (WidthEdit) WidthEdit->SetText(IntToStrW(options.Width));
    if (HeightEdit) HeightEdit->SetText(IntToStrW(options.Height));
  }
  Loading = false;
  UpdateMode();
}

// The order matters: visibility decides where the lines lie, AfterResize places the preview from
// that, and only then is it drawn. If AfterResize has drawn it already, the second call finds the
// same options and returns.
void TAddMaskComponent::UpdateMode() {
  const bool preset = PresetMode();
  for (int32_t i : {1, 3, 4, 5})
    if (Lines[i]) Lines[i]->SetVisible(preset);
  if (Lines[2]) Lines[2]->SetVisible(!preset);
  // The corner radius belongs to the rounded rectangle.
  if (Lines[5]) Lines[5]->SetEnabled(KindCell && KindCell->GetValueText() == u"0");
  if (Preview) Preview->SetVisible(preset);
  AfterResize();
  UpdatePreview();
}

void TAddMaskComponent::UpdatePreview() {
  if (Preview == nullptr || !PresetMode() || List == nullptr) return;
  TPresetMaskParams options;
  ReadOptions(options);
  if (HasPreview && SamePresetMaskParams(options, Previewed)) return;
  if (Generator == nullptr) Generator = New<TMaskGenerator>();
  const int32_t width = std::max(1, List->Width());
  const int32_t height = ScaleY(kPreviewHeight);
  if (PreviewBitmap == nullptr || PreviewBitmap->Width() != width || PreviewBitmap->Height() != height) {
    if (PreviewBitmap) PreviewBitmap->Free();
    PreviewBitmap = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
  }
  // The options are noted before the mask is made, so if none comes back, the bare background
  // stays until an option changes instead of a new try at every event.
  Previewed = options;
  HasPreview = true;
  ++Previews;
  auto mask = TRef<TImage>::Adopt(Generator->Make(options));
  TControlStyles* styles = GetStyles();
  // The bitmap is reused between draws, so it is wiped in full; otherwise a smaller mask would
  // leave the edges of a larger one around it.
  PreviewBitmap->FillRect(TRect{0, 0, width, height}, styles ? DialogBackgroundColor(styles) : 0xFFF0F0F0u);
  if (mask) {
    // A small mask has fewer levels than three, so the level is capped by the one at which it has
    // shrunk to 1 by 1. A 1024 by 512 mask is drawn as 128 by 64.
    const int32_t level = std::min(kPreviewMipLevel, MipLevelForSize(mask->Size(), 1, 1));
    if (TBitmap* eighth = mask->Store()->GetMipLevel(level, nullptr, nullptr))
      PreviewBitmap->CopyRect(TRect{0, 0, eighth->Width(), eighth->Height()}, eighth, TPoint{0, 0});
  }
  Preview->SetImage(ImageFromBitmap(PreviewBitmap, false, u""), true, kImageKeepSize, 255);
}

void TAddMaskComponent::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFormComponent::HandleEvent(sender, code, param);
  if (Loading) return;
  if (code == kCtlClick && sender == PropControl(BrowseButton)) {
    std::u16string file = FileEdit ? FileEdit->GetText() : std::u16string();
    if (ChooseFile && ChooseFile(file) && FileEdit) FileEdit->SetText(file);
    return;
  }
  if (code != kCtlChange) return;
  if (sender == PropControl(PresetRadio) || sender == PropControl(FileRadio)) {
    UpdateMode();
    return;
  }
  // The toggle makes both sides equal by copying the text: typing 300 as the width sets the height
  // to 300. Loading mutes the event of the copy, so it does not come back here, and the one
  // UpdatePreview at the end sees both new values.
  if (IsPropChecked(ProportionsToggle) && (sender == WidthEdit || sender == HeightEdit)) {
    TFrameEdit* other = sender == WidthEdit ? HeightEdit : WidthEdit;
    auto* edit = static_cast<TFrameEdit*>(sender);
    if (other && other->GetText() != edit->GetText()) {
      Loading = true;
      other->SetText(edit->GetText());
      Loading = false;
    }
  }
  // A change of kind does not go through UpdateMode, so the radius line is switched here too.
  if (sender == PropControl(KindCell) && Lines[5]) Lines[5]->SetEnabled(KindCell->GetValueText() == u"0");
  UpdatePreview();
}

bool ShowAddMaskDialog(TFormServices* owner, std::u16string& text, bool offerPreset) {
  TRef<TFormServices> services;
  TFrameDialogForm* form = NewEditorDialog(services, MaskText(u"Caption"));
  if (form == nullptr) return false;
  // The host form holds the dialog until the services go: no reference is taken on it, which
  // would make the form's closing free it twice.
  auto* dialog = CreateFormComponent<TAddMaskComponent>(form->ClientPanel(), true, true);
  dialog->LoadText(text);
  if (!offerPreset) dialog->SetOfferPreset(false);
  // The preview's room below the lines is not scaled.
  const int32_t width = form->ScaleX(330), height = form->ScaleY(236) + 147;
  services->Resize(width, height);
  // Laid out at once; the root takes the window's client size once the window has handled it.
  form->SetSize(width, height);
  services->CenterOnScreen();
  const bool ok = AddMaskModalHook ? AddMaskModalHook(dialog, services.Get(), owner) : services->ShowModal(owner);
  // The answer is read while services still holds the host form, and with it the dialog. After a
  // cancel the caller's text stays untouched.
  if (ok) text = dialog->ResultText();
  return ok;
}

}  // namespace slm
