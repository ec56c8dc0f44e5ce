/*
 * Builds and interprets the shared table that describes the rows of the static property tab. The
 * first request for the table runs one long builder, which gives each row its caption, cell kind,
 * key, kind mask, range and optional master, then indexes the row ids per object kind. Rows with a
 * value callback read and write the selected object's keys as cell text, turning stored units into
 * shown ones and back. The table, the clip captions and the style name hook are unlocked globals,
 * so all of this belongs to one thread. The rest converts time texts and turns caption keys into
 * the language's texts.
 */
#include "editor/objecteditor/proplist/kvSlmObjectPropListCfg.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "editor/objecteditor/video/kvSlmVideoTrackHelper.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxWideStrUtils.h"
#include "slide/objects/kvSlmObjectProps.h"

namespace slm {

// Supplies the button style names. They are copied into the Theme row while the table is built, so
// the hook has to be set before the first GetPropCfgList; unset, it leaves that row's choices
// empty.
std::function<std::vector<std::u16string>()> ButtonStyleNamesHook;

namespace {

constexpr const char* kCfgUnitPath = "SlmLib2\\ObjectEditor\\kvSlmObjectPropListCfg";

// The module's own reference to the table, null until first use and again after FreePropCfgList.
TPropCfgList* gList = nullptr;

// Kind masks.
constexpr uint16_t kMaskAll = 4087;        // every kind but Splitter
constexpr uint16_t kMaskCommon = 1015;     // O F B I A T N V W
constexpr uint16_t kMaskShadow = 439;      // O F B I A N V
constexpr uint16_t kMaskFit = 823;         // O F B I A V W
constexpr uint16_t kMaskPictures = 304;    // I A V
constexpr uint16_t kMaskFrameBox = 6;      // F B
constexpr uint16_t kMaskSized = 518;       // F B W
constexpr uint16_t kMaskMasks = 1536;      // W S
constexpr uint16_t kMaskBiased = 240;      // I A T N
constexpr uint16_t kMaskFiltered = 176;    // I A N
constexpr uint16_t kMaskImages = 48;       // I A
constexpr uint16_t kMaskSprite = 32;       // A
constexpr uint16_t kMaskAntialias = 278;   // F B I V
constexpr uint16_t kMaskImageVideo = 272;  // I V
constexpr uint16_t kMaskVideo = 256;       // V
constexpr uint16_t kMaskTexts = 192;       // T N
constexpr uint16_t kMaskText = 64;         // T
constexpr uint16_t kMaskButton = 128;      // N
constexpr double kMaxInt = 2147483647.0;

// The order here is the order of the action combo. Captions and stored values are both generated
// from this array, so an entry's index is the same in both lists; "-" entries are passed through
// untranslated to keep it that way.
const char16_t* const kActionNames[] = {
    u"None",   u"-",        u"RunPresentation", u"RunPresentationAndReturn", u"RunApp",    u"RunAppAndExit",
    u"-",      u"Print",    u"Help",            u"OpenWebsite",              u"WriteEmail", u"-",
    u"NextSlide", u"PrevSlide", u"GoToFirstSlide", u"GoToSlide",             u"Pause",     u"Exit",
    u"-",      u"OpenDialog", u"CloseDialog"};

// Most actions find their caption under "type_" plus their own name, as Print does with
// type_Print. Only names whose language key is spelled differently need an entry in the table.
std::u16string ActionCaptionKey(const std::u16string& name) {
  struct TKey {
    const char16_t* Name;
    const char16_t* Key;
  };
  static const TKey kKeys[] = {
      {u"RunPresentation", u"type_Slideshow"}, {u"RunPresentationAndReturn", u"type_SlideshowAndReturn"},
      {u"RunApp", u"type_Run"},                {u"RunAppAndExit", u"type_Run1"},
      {u"OpenWebsite", u"type_Web"},           {u"WriteEmail", u"type_Email"},
      {u"NextSlide", u"type_Next"},            {u"PrevSlide", u"type_Prev"},
      {u"GoToFirstSlide", u"type_First"},      {u"GoToSlide", u"type_Ident"}};
  for (const TKey& k : kKeys)
    if (name == k.Name) return k.Key;
  return u"type_" + name;
}

std::u16string Join(const std::vector<std::u16string>& items, const std::u16string& separator) {
  std::u16string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    text += items[i];
  }
  return text;
}

// --- value callbacks ---------------------------------------------------------------------------

std::u16string KeyText(TSlmObjectProps* object, const std::u16string& key) { return object->ReadObjectText(key, u""); }

double KeyNumber(TSlmObjectProps* object, const std::u16string& key, double def) {
  return ReadFloat(object->FindObjectKey(key), def);
}

// The write is dropped without notice when the object hands out no item for the key.
void Store(TSlmObjectProps* object, const std::u16string& key, const std::u16string& value) {
  if (TIniItem* item = object->ObtainObjectKey(key)) item->SetValue(value);
}

void StoreNumber(TSlmObjectProps* object, const std::u16string& key, double value) {
  if (TIniItem* item = object->ObtainObjectKey(key)) item->WriteFloat(value);
}

// A typed number with "." or ","; def when it is none.
double TypedNumber(const std::u16string& text, double def) {
  // A comma is taken as a decimal point, not as a thousands separator: "1,5" gives 1.5 and "1,000"
  // gives 1.
  std::u16string t = TrimSpacesW(text);
  std::replace(t.begin(), t.end(), u',', u'.');
  if (t.empty()) return def;
  const TByteString bytes = WideToByteString(t);
  // NaN marks a failed conversion, because a typed 0 is a valid number and must not be replaced by
  // def.
  const double none = std::nan("");
  const double value = bytes.ToFloatDef(none);
  return std::isnan(value) ? def : value;
}

// The cell shows the stored bias times 200, so a typed 50 is stored as 0.25 and reads back as 50.
// A Button keeps the value on its first child, which has to be a Text; otherwise false is returned
// and nothing is read or written.
bool MipBias(TOptionsStore*, TPropCfg* row, TSlmObjectProps* object, bool write, std::u16string& value) {
  if (row->Key.empty()) AssertFailed("Assertion failure", kCfgUnitPath, __LINE__);
  TSlmObjectProps* target = object;
  if (object->Kind == kKindButton) {
    target = object->Children.Get(0);
    if (target == nullptr || target->Kind != kKindText) return false;
  }
  if (write) {
    // Text that is no number stores the row's reset value, here -100, which becomes -0.5. A
    // missing key, in contrast, reads as 0.
    StoreNumber(target, row->Key, TypedNumber(value, row->ResetValue) / 200.0);
  } else {
    value = IntToStrW(RoundHalfEven(KeyNumber(target, row->Key, 0) * 200.0));
  }
  return true;
}

bool VideoKey(TOptionsStore* store, TPropCfg* row, TSlmObjectProps* object, bool write, std::u16string& value) {
  if (row->Key.empty()) AssertFailed("Assertion failure", kCfgUnitPath, __LINE__);
  if (!write) {
    value = KeyText(object, row->Key);
    return true;
  }
  Store(object, row->Key, value);
  // The master's values are its clip's: the clip follows the edit.
  std::u16string caption;
  // The key is already written at this point; a store that is not a project only skips the clip
  // update.
  auto* project = dynamic_cast<TSlmProject*>(store);
  if (project != nullptr && object->Node != nullptr && GetVideoClipState(project, object->Node, caption) == kClipMaster)
    UpdateClipFromMaster(project, object->Node);
  return true;
}

bool TimeValue(TOptionsStore*, TPropCfg* row, TSlmObjectProps* object, bool write, std::u16string& value) {
  if (row->Key.empty()) AssertFailed("Assertion failure", kCfgUnitPath, __LINE__);
  // These rows have no choices, so ChoiceCaptions carries the name of the object's key that holds
  // the multiplier. An empty name, a missing key or a stored 0 all mean that the time is not
  // scaled.
  const double multiplier = row->ChoiceCaptions.empty() ? 0 : KeyNumber(object, row->ChoiceCaptions, 0);
  if (write) {
    int64_t ms = std::max<int64_t>(ParseTimeText(value), 0);
    // Stored time is shown time multiplied: with a multiplier of 1.5 a typed "0:02.000" is stored
    // as 3000, and reading divides it back to 2000. Negative and unreadable times have already
    // become 0.
    if (multiplier != 0) ms = static_cast<int64_t>(std::nearbyint(static_cast<double>(ms) * multiplier));
    if (TIniItem* item = object->ObtainObjectKey(row->Key)) item->WriteInt64(ms);
  } else {
    const double v = KeyNumber(object, row->Key, 0);
    value = FormatTimeText(static_cast<int64_t>(std::nearbyint(multiplier != 0 ? v / multiplier : v)));
  }
  return true;
}

bool Chroma(TOptionsStore*, TPropCfg*, TSlmObjectProps* object, bool write, std::u16string& value) {
  const bool on = object->ReadObjectBool(u"ChromaEnable", false);
  if (!write) {
    value = on ? u"1" : u"0";
    return true;
  }
  const bool wanted = value == u"1";
  // An unchanged state writes nothing, so the keys are touched only by a real switch.
  if (wanted == on) return true;
  Store(object, u"ChromaEnable", wanted ? u"1" : u"0");
  // The starting value is written only when none is stored, so a delta set earlier survives
  // switching off and on again.
  if (wanted && KeyText(object, u"ChromaDelta").empty()) Store(object, u"ChromaDelta", u"0.05");
  return true;
}

// The clip captions per language, made once for each.
struct TClipTexts {
  std::string Language;
  std::u16string Texts[3];
};
TClipTexts gClipTexts;

const std::u16string& ClipText(int32_t n) {
  // The texts are fetched again when the language name changes or after FreePropCfgList has
  // emptied the cache. The returned reference points into that cache and its text changes with the
  // next refill, so callers copy it at once.
  if (gClipTexts.Language != CurrentLanguageName() || gClipTexts.Texts[0].empty()) {
    gClipTexts.Language = CurrentLanguageName();
    gClipTexts.Texts[0] = GetLangText(u"Objects", u"ComboVideo1", u"!Own video");
    gClipTexts.Texts[1] = GetLangText(u"Objects", u"ComboVideo2", u"!Shared clip");
    gClipTexts.Texts[2] = GetLangText(u"Objects", u"ComboVideo3", u"!Clip of");
  }
  return gClipTexts.Texts[n];
}

bool ClipCaption(TOptionsStore* store, TPropCfg*, TSlmObjectProps* object, bool write, std::u16string& value) {
  // The caption is only derived from the clip's state, so a write is refused.
  if (write) return false;
  auto* project = dynamic_cast<TSlmProject*>(store);
  std::u16string caption;
  // Without a project or a node the state falls back to kClipNone, and the object is described as
  // having its own video.
  const int32_t state =
      project != nullptr && object->Node != nullptr ? GetVideoClipState(project, object->Node, caption) : kClipNone;
  if (state == kClipNone) value = ClipText(0);
  else if (state == kClipMaster) value = ClipText(1);
  else value = ClipText(2) + u": " + caption;
  return true;
}

// The first keyframe of a Button's text, or nil.
TSlmKeyFrame* ButtonTextKeyFrame(TSlmObjectProps* object) {
  // Each step can fail: the object may be no Button, its first child may be absent or no Text, or
  // that text may have no keyframes. TextOffset then reports that the object has no such value.
  if (object->Kind != kKindButton) return nullptr;
  TSlmObjectProps* text = object->Children.Get(0);
  if (text == nullptr || text->Kind != kKindText || text->KeyFrames.empty()) return nullptr;
  return text->KeyFrames.front();
}

bool TextOffset(TOptionsStore*, TPropCfg* row, TSlmObjectProps* object, bool write, std::u16string& value) {
  TSlmKeyFrame* keyFrame = ButtonTextKeyFrame(object);
  if (keyFrame == nullptr) return false;
  if (write) {
    const double v = TypedNumber(value, row->ResetValue);
    if (row->Param == kFieldScaleY) {
      // The scale row shows how much smaller the text is than the full 100 percent, and both axes
      // get the same scale: a typed 30 stores 70 in X and Y. The position rows store the typed
      // number as it is.
      keyFrame->SetFieldValue(kFieldScaleX, 100 - v);
      keyFrame->SetFieldValue(kFieldScaleY, 100 - v);
    } else {
      keyFrame->SetFieldValue(row->Param, v);
    }
    return true;
  }
  float v = 0;
  TryKeyFrameFieldValue(keyFrame, row->Param, v);
  double shown = v;
  // The clamp keeps the shown number within the row's range of 0 to 99: a stored scale of 120
  // would give -20 and shows 0, and a scale of 0 shows 99.
  if (row->Param == kFieldScaleY) shown = std::clamp(100.0 - v, 0.0, 99.0);
  value = FloatToStrW(2, shown);
  return true;
}

// Here the reset value also stands in for a missing key on reading, so an object without the key
// shows the same number that unreadable input would store.
bool NumberValue(TOptionsStore*, TPropCfg* row, TSlmObjectProps* object, bool write, std::u16string& value) {
  if (row->Key.empty()) AssertFailed("Assertion failure", kCfgUnitPath, __LINE__);
  if (write) StoreNumber(object, row->Key, TypedNumber(value, row->ResetValue));
  else value = FloatToStrW(16, KeyNumber(object, row->Key, row->ResetValue));
  return true;
}

bool HideBit(TOptionsStore*, TPropCfg* row, TSlmObjectProps* object, bool write, std::u16string& value) {
  if (row->Key.empty()) AssertFailed("Assertion failure", kCfgUnitPath, __LINE__);
  int32_t mode = ReadInteger(object->FindObjectKey(row->Key), 0);
  if (!write) {
    // The cell says "show" while the bit says "hide", so the two are opposite: a set bit reads as
    // "0".
    value = (mode & row->Param) != 0 ? u"0" : u"1";
    return true;
  }
  // Only the row's own bit changes, because the front and back rows share the HideMode key. With a
  // mode of 3, ticking the row whose Param is 2 leaves 1.
  mode = value == u"1" ? mode & ~row->Param : mode | row->Param;
  if (TIniItem* item = object->ObtainObjectKey(row->Key)) item->WriteInteger(mode);
  return true;
}

// --- visibility callbacks ------------------------------------------------------------------------

bool ShownWhenSet(const std::u16string& master) { return !master.empty(); }
// An empty master value also stands for selected objects that differ, so a dependent row hides for
// a mixed selection. For the fill row, Solid leaves the second colour hidden and every gradient
// mode shows it.
bool ShownWhenGradient(const std::u16string& master) { return !master.empty() && master != u"Solid"; }
bool ShownWhenAction(const std::u16string& master) { return !master.empty() && !SameTextW(master, u"None"); }

// --- the table -----------------------------------------------------------------------------------

TPropCfg* Range(TPropCfg* row, uint8_t options, double minimum, double maximum, double reset) {
  return SetPropCfgRange(row, options, minimum, maximum, reset);
}

// Positions 1 and 2 mark the left and right half of a shared line; in the table the two rows of a
// pair are added directly after each other.
TPropCfg* Pair(TPropCfg* row, uint8_t position) {
  row->PairPosition = position;
  return row;
}

// Row order is the display order and also sets the ids. CurrentMask stays in force for all rows
// until it is assigned again, while PendingGroup goes to the next added row only, so a row
// inserted at the start of a section takes over its heading.
void BuildTable(TPropCfgList* l) {
  l->CurrentMask = kMaskAll;
  AddPropCfg(l, u":M_Obj_Name", kPropCellName, u"");
  l->CurrentMask = kMaskPictures;
  AddPropCfg(l, u":M_Obj_Picture", kPropCellFile, u"");
  SetPropCfgHandler(AddPropCfg(l, u":M_Obj_MainObject", kPropCellCheckButton, u"ImageIndex"), kPropMainIndex);
  l->CurrentMask = kMaskFrameBox;
  TPropCfg* fill = AddPropCfg(l, u":LabelBoxFillMode", kPropCellCombo, u"FillMode");
  SetPropCfgChoices(fill,
                    u":LabelBoxFillMode_Solid|:LabelBoxFillMode_HGrad|:LabelBoxFillMode_VGrad|:LabelBoxFillMode_D1Grad|"
                    u":LabelBoxFillMode_D2Grad",
                    u"Solid,HGradient,VGradient,TLBRGradient,TRBLGradient");
  // Both colour rows have no key of their own; the shared handler tells them apart by Param, 1 or
  // 2.
  TPropCfg* colour1 = AddPropCfg(l, u":LabelColor", kPropCellColorAlpha, u"");
  SetPropCfgMasterRow(Pair(SetPropCfgParam(SetPropCfgHandler(colour1, kPropFill), 1), 1), fill, ShownWhenSet);
  TPropCfg* colour2 = AddPropCfg(l, u"-", kPropCellColorAlpha, u"");
  SetPropCfgMasterRow(Pair(SetPropCfgParam(SetPropCfgHandler(colour2, kPropFill), 2), 2), fill, ShownWhenGradient);
  l->CurrentMask = kMaskSized;
  // The leading dot makes AddPropCfg split the key: both halves get the key Size, with element 1
  // or 2 in Param. Calling SetPropCfgParam on such a row would overwrite the element number.
  Pair(Range(AddPropCfg(l, u":M_NativeSize", kPropCellInteger, u".Size.1"), 3, 0, kMaxInt, 0), 1);
  Pair(Range(AddPropCfg(l, u"x", kPropCellInteger, u".Size.2"), 3, 0, kMaxInt, 0), 2);
  l->CurrentMask = kMaskMasks;
  SetPropCfgParam(AddPropCfg(l, u":Button_AddShapeToMask", kPropCellButton, u""), 10);
  l->CurrentMask = kMaskBiased;
  Range(SetPropCfgCallback(AddPropCfg(l, u":M_Obj_LodBias", kPropCellInteger, u"MipLodBias"), MipBias), 1, -128, 128, -100);
  l->CurrentMask = kMaskFiltered;
  SetPropCfgChoices(AddPropCfg(l, u":M_Obj_Nearest", kPropCellCheck, u"Filtering"), u"", u"Default,Nearest");
  l->CurrentMask = kMaskImages;
  AddPropCfg(l, u":M_Obj_OptRestoreAlpha", kPropCellCheck, u"RestoreAlpha");
  SetPropCfgHandler(AddPropCfg(l, u":M_Obj_AniImage", kPropCellCheck, u"AnimEnable"), kPropSprite);
  l->CurrentMask = kMaskSprite;
  SetPropCfgHandler(Range(AddPropCfg(l, u"AdjustPicture:Label8", kPropCellInteger, u"AnimColumns"), 3, 1, 100, 1), kPropSprite);
  SetPropCfgHandler(Range(AddPropCfg(l, u"AdjustPicture:Label9", kPropCellInteger, u"AnimRows"), 3, 1, 100, 1), kPropSprite);
  SetPropCfgHandler(Range(AddPropCfg(l, u"AdjustPicture:Label12", kPropCellInteger, u"AnimCount"), 3, 1, 10000, 1), kPropSprite);
  SetPropCfgHandler(Range(AddPropCfg(l, u"AdjustPicture:Label11", kPropCellInteger, u"AnimRepCount"), 3, 0, kMaxInt, 0),
                    kPropSprite);
  SetPropCfgHandler(AddPropCfg(l, u"AdjustPicture:Label10", kPropCellEdit, u"AnimInterval"), kPropSprite);
  SetPropCfgHandler(Range(AddPropCfg(l, u"AdjustPicture:Label13", kPropCellInteger, u"AnimOffset"), 3, 0, kMaxInt, 0), kPropSprite);
  l->CurrentMask = kMaskAntialias;
  AddPropCfg(l, u":M_Obj_EdgeAntialiasing", kPropCellCheck, u"Antialiased");
  l->CurrentMask = kMaskImageVideo;
  TPropCfg* aspect = SetPropCfgHandler(AddPropCfg(l, u":EnableAspectCrop", kPropCellCheck, u""), kPropAspect);
  SetPropCfgMasterRow(SetPropCfgHandler(AddPropCfg(l, u"AdjustPicture:Label14", kPropCellEdit, u""), kPropAspect), aspect, nullptr);
  TPropCfg* crop = SetPropCfgHandler(AddPropCfg(l, u":EnableCanvasCrop", kPropCellCheck, u""), kPropCrop);
  const char16_t* const sides[] = {u"AdjustPicture:Label3", u"AdjustPicture:Label4", u"AdjustPicture:Label5",
                                   u"AdjustPicture:Label6"};
  // The side number goes into Param, since the four rows have no key and share one handler. All of
  // them hang on the crop switch just above, at offsets 1 to 4.
  for (int32_t side = 0; side < 4; ++side) {
    TPropCfg* row = AddPropCfg(l, sides[side], kPropCellNumber, u"");
    SetPropCfgDecimals(Range(SetPropCfgParam(SetPropCfgHandler(row, kPropCrop), side), 3, 0, kMaxInt, 0), 3);
    SetPropCfgMasterRow(row, crop, nullptr);
  }
  TPropCfg* border = SetPropCfgHandler(AddPropCfg(l, u":EnableBorder", kPropCellCheck, u""), kPropBorder);
  TPropCfg* width = AddPropCfg(l, u"AdjustPicture:Label1", kPropCellNumber, u"");
  SetPropCfgMasterRow(SetPropCfgDecimals(Range(SetPropCfgHandler(width, kPropBorder), 3, 0, kMaxInt, 0), 2), border, nullptr);
  SetPropCfgMasterRow(SetPropCfgHandler(AddPropCfg(l, u"AdjustPicture:Label2", kPropCellColorAlpha, u""), kPropBorder), border,
                      nullptr);

  l->PendingGroup = u":M_Video";
  l->CurrentMask = kMaskVideo;
  SetPropCfgCallback(AddPropCfg(l, u":CheckBoxVideoMute", kPropCellCheck, u"Mute"), VideoKey);
  SetPropCfgCallback(AddPropCfg(l, u":CheckBox_Video_LoadFromDisk", kPropCellCheck, u"LoadFromDisk"), VideoKey);
  SetPropCfgChoices(AddPropCfg(l, u":LabelDeinterlace", kPropCellCombo, u"DeinterlaceType"),
                    u":Combo_VideoDeinterlace_Auto|:Combo_VideoDeinterlace_Wave|:Combo_VideoDeinterlace_BobEven|"
                    u":Combo_VideoDeinterlace_BobOdd",
                    u"Auto,Wave,BobEven,BobOdd");
  // The choice captions are used here to pass TimeValue the multiplier's key. The start time
  // within the slide, further down, has none and so is stored unscaled.
  SetPropCfgChoices(SetPropCfgCallback(AddPropCfg(l, u":LabelVideoStartInFile", kPropCellEdit, u"StartVideoTime"), TimeValue),
                    u"FPSMultiplier", u"");
  SetPropCfgChoices(SetPropCfgCallback(AddPropCfg(l, u":LabelVideoDuration", kPropCellEdit, u"Duration"), TimeValue),
                    u"FPSMultiplier", u"");
  SetPropCfgParam(AddPropCfg(l, u":Button_AdjustTimeRange", kPropCellButton, u""), 52);
  SetPropCfgCallback(AddPropCfg(l, u":LabelVideoStartInSlide", kPropCellEdit, u"StartSLMTime"), TimeValue);
  TPropCfg* chroma = AddPropCfg(l, u":VideoChromaKey", kPropCellCheckButton, u"");
  SetPropCfgCallback(SetPropCfgParam(SetPropCfgChoices(chroma, u":M_Obj_ShadowBtn", u""), 53), Chroma);
  // The caption given here is a starting text; ClipCaption supplies the one that matches the
  // object's clip.
  SetPropCfgCallback(SetPropCfgParam(AddPropCfg(l, u":ComboVideo2", kPropCellButton, u""), 54), ClipCaption);

  l->PendingGroup = u":M_Obj_TextName";
  l->CurrentMask = kMaskTexts;
  AddPropCfg(l, u":M_Obj_FontName", kPropCellFont, u"");
  AddPropCfg(l, u"", kPropCellStyle, u"");
  // The hover and click colours follow the action row further down.
  TPropCfg* hover = Pair(SetPropCfgHandler(AddPropCfg(l, u":HoverClickColor", kPropCellColorAlpha, u"TextColorHover"), kPropAction), 1);
  TPropCfg* click = Pair(SetPropCfgHandler(AddPropCfg(l, u"/", kPropCellColorAlpha, u"TextColorClick"), kPropAction), 2);
  AddPropCfg(l, u"", kPropCellMemo, u"");
  SetPropCfgParam(AddPropCfg(l, u"TextEdit:Label3", kPropCellLink, u""), 1);
  l->CurrentMask = kMaskText;
  SetPropCfgChoices(AddPropCfg(l, u":M_Obj_Alignment", kPropCellCombo, u"TextAlign"),
                    u":M_Obj_Alignment_Left|:M_Obj_Alignment_Center|:M_Obj_Alignment_Right", u"Left,Center,Right");
  SetPropCfgHandler(Range(AddPropCfg(l, u":M_Obj_LineSpacing", kPropCellInteger, u"LineSpacing"), 1, -100, 200, 0), kPropLineSpacing);
  l->CurrentMask = kMaskTexts;
  SetPropCfgHandler(SetPropCfgChoices(AddPropCfg(l, u":M_Obj_TextShadow", kPropCellCheckButton, u"ShadowEnable"),
                                      u":M_Obj_ShadowBtn", u""),
                    kPropTextChild);

  l->PendingGroup = u":M_Obj_ButtonName";
  l->CurrentMask = kMaskButton;
  // Captions and values are taken from the same name list, so they match by index.
  SetPropCfgChoices(AddPropCfg(l, u":M_Obj_BtnStyle", kPropCellCombo, u"Theme"), GetButtonStyleListText(true),
                    GetButtonStyleListText(false));
  Range(AddPropCfg(l, u":M_Obj_Hue", kPropCellInteger, u"Hue"), 3, -180, 180, 0);
  Range(AddPropCfg(l, u":M_Obj_Saturation", kPropCellInteger, u"Saturation"), 3, -100, 100, 0);
  Range(AddPropCfg(l, u":M_Obj_Lightness", kPropCellInteger, u"Lightness"), 3, -100, 100, 0);
  SetPropCfgDecimals(Range(AddPropCfg(l, u":M_Obj_BorderOffsetX", kPropCellNumber, u"BtnOffsetX"), 3, 0, 400, 100), 2);
  TPropCfg* offsetY = SetPropCfgCallback(AddPropCfg(l, u":M_Obj_BorderOffsetY", kPropCellNumber, u""), TextOffset);
  // The range of 0 to 99 matches the clamp in TextOffset; unreadable input falls back to 50, which
  // sets both scales to 50.
  SetPropCfgDecimals(Range(SetPropCfgParam(offsetY, kFieldScaleY), 3, 0, 99, 50), 2);
  TPropCfg* minWidth = SetPropCfgCallback(AddPropCfg(l, u":M_Obj_MinWidth", kPropCellNumber, u"BtnMinWidth"), NumberValue);
  SetPropCfgDecimals(Range(minWidth, 3, 0, 1200, 0), 2);
  TPropCfg* textX = SetPropCfgCallback(AddPropCfg(l, u":M_Obj_BtnTextOffsetX", kPropCellNumber, u""), TextOffset);
  SetPropCfgDecimals(Range(SetPropCfgParam(textX, kFieldPosX), 1, -100, 100, 0), 2);
  TPropCfg* textY = SetPropCfgCallback(AddPropCfg(l, u":M_Obj_BtnTextOffsetY", kPropCellNumber, u""), TextOffset);
  SetPropCfgDecimals(Range(SetPropCfgParam(textY, kFieldPosY), 1, -100, 100, 0), 2);

  l->PendingGroup = u":M_TabCommon";
  l->CurrentMask = kMaskCommon;
  AddPropCfg(l, u":M_Obj_TranspForClick", kPropCellCheck, u"TranspForClick");
  SetPropCfgParam(SetPropCfgCallback(AddPropCfg(l, u"Editor3DCoords:ShowFront", kPropCellCheck, u"HideMode"), HideBit), 2);
  SetPropCfgParam(SetPropCfgCallback(AddPropCfg(l, u"Editor3DCoords:ShowBack", kPropCellCheck, u"HideMode"), HideBit), 1);
  AddPropCfg(l, u"Editor3DCoords:HideChildren", kPropCellCheck, u"ChildInvis");
  l->CurrentMask = kMaskShadow;
  SetPropCfgChoices(AddPropCfg(l, u":M_Obj_Shadow2", kPropCellCheckButton, u"ShadowEnable"), u":M_Obj_ShadowBtn", u"");
  l->CurrentMask = kMaskFit;
  SetPropCfgChoices(AddPropCfg(l, u":M_Obj_Mode", kPropCellCombo, u"FitMode"), u":M_Obj_ModeFit|:M_Obj_ModeCover",
                    u"PlaceInto,Cover");
  l->CurrentMask = kMaskCommon;
  Pair(Range(AddPropCfg(l, u":M_Appearance", kPropCellInteger, u"DeltaTime1"), 3, 0, kMaxInt, 0), 1);
  Pair(Range(AddPropCfg(l, u"\u2013", kPropCellInteger, u"DeltaTime2"), 3, 0, kMaxInt, 0), 2);

  l->PendingGroup = u":Section_Action";
  TPropCfg* action = AddPropCfg(l, u"", kPropCellCombo, u"Action");
  // The captions are translated here, at build time, unlike the ":" keys of other rows. The table
  // therefore keeps the language it was built in until it is freed and built again.
  SetPropCfgChoices(SetPropCfgHandler(action, kPropAction), GetActionListText(true, u'|'), GetActionListText(false, u','));
  // This edit cell works on the same key and handler as the combo before it; the cell kind is what
  // distinguishes the two rows.
  SetPropCfgHandler(AddPropCfg(l, u"", kPropCellEdit, u"Action"), kPropAction);
  // The link can be made only now, because it needs the action row's id. The master lies below its
  // dependents, so the offsets are negative: -24 for hover and -23 for click. The action row's
  // mask includes both text kinds, so the master is there wherever the dependents are.
  SetPropCfgMasterRow(hover, action, ShownWhenAction);
  SetPropCfgMasterRow(click, action, ShownWhenAction);
  // Has to come last, since rows added afterwards would be missing from the per-kind lists.
  BuildPropCfgIndex(l);
}

}  // namespace

// --- the list ------------------------------------------------------------------------------------

void TPropCfgList::Dispose() {
  // The list holds one reference to each row, taken over in AddPropCfg, and gives it back here.
  for (TPropCfg* row : Rows) row->Free();
  Rows.clear();
  TRefObject::Dispose();
}

TPropCfg* TPropCfgList::Row(int32_t id) const { return id >= 0 && id < Count() ? Rows[static_cast<size_t>(id)] : nullptr; }

const std::vector<int32_t>& TPropCfgList::KindRows(uint8_t kind) const {
  // A static empty list lets an out-of-range kind return a reference that stays valid.
  static const std::vector<int32_t> kNone;
  return kind < kPropKindCount ? KindIndex[kind] : kNone;
}

TPropCfgList* GetPropCfgList() {
  if (gList == nullptr) {
    // The local reference owns the table during the build, so an exception frees the partial table
    // and leaves gList null for another try. The pointer returned below is borrowed: whoever keeps
    // it past FreePropCfgList needs a reference of its own.
    TRef<TPropCfgList> list = MakeRef<TPropCfgList>();
    BuildTable(list.Get());
    gList = list.Detach();
  }
  return gList;
}

void FreePropCfgList() {
  // Gives back the module's reference only; a table still referenced elsewhere lives on, and the
  // next GetPropCfgList builds a new one.
  if (gList != nullptr) gList->Free();
  gList = nullptr;
  gClipTexts = TClipTexts{};
}

TPropCfg* AddPropCfg(TPropCfgList* list, const std::u16string& caption, uint8_t cellKind, const std::u16string& key) {
  // A row without a mask would apply to no kind, so the mask has to be set before the first row.
  if (list->CurrentMask == 0) AssertFailed("Assertion failure", kCfgUnitPath, __LINE__);
  TRef<TPropCfg> row = MakeRef<TPropCfg>();
  // The id is the row's index in Rows, which Row(id) and the master offsets rely on; rows must
  // therefore never be reordered or removed.
  row->Id = list->Count();
  row->Caption = caption;
  row->CellKind = cellKind;
  row->KindMask = list->CurrentMask;
  row->GroupCaption = list->PendingGroup;
  // Clearing the text makes the heading belong to this row alone.
  list->PendingGroup.clear();
  if (!key.empty() && key[0] == u'.') {
    // ".Name.n": element n of the comma list under Name.
    const size_t point = key.find(u'.', 1);
    // For ".Size.2" the second dot is at 5, so the key is the four characters "Size" and Param
    // becomes 2. Without a second dot the rest is the key and Param is left alone.
    row->Key = key.substr(1, point == std::u16string::npos ? std::u16string::npos : point - 1);
    if (point != std::u16string::npos) row->Param = StrToIntDefW(key.substr(point + 1), 0);
  } else {
    row->Key = key;
  }
  // The list takes over the reference; the returned pointer is borrowed and serves for chaining
  // the setters.
  list->Rows.push_back(row.Detach());
  return list->Rows.back();
}

TPropCfg* SetPropCfgChoices(TPropCfg* row, const std::u16string& captions, const std::u16string& values) {
  row->ChoiceCaptions = captions;
  row->ChoiceValues = values;
  return row;
}

TPropCfg* SetPropCfgRange(TPropCfg* row, uint8_t options, double minimum, double maximum, double resetValue) {
  row->EditOptions = options;
  row->Minimum = minimum;
  row->Maximum = maximum;
  row->ResetValue = resetValue;
  return row;
}

TPropCfg* SetPropCfgDecimals(TPropCfg* row, int32_t decimals) {
  row->Decimals = decimals;
  return row;
}

TPropCfg* SetPropCfgMaster(TPropCfg* row, int32_t offset, TPropVisibilityFunc visibility) {
  row->MasterOffset = offset;
  row->Visibility = visibility;
  return row;
}

TPropCfg* SetPropCfgMasterRow(TPropCfg* dependent, TPropCfg* master, TPropVisibilityFunc visibility) {
  // The master is stored as a distance, not as a pointer: a dependent with id 12 and a master with
  // id 10 get 2. Both rows must already be in the same list.
  return SetPropCfgMaster(dependent, dependent->Id - master->Id, visibility);
}

TPropCfg* SetPropCfgParam(TPropCfg* row, int32_t param) {
  row->Param = param;
  return row;
}

TPropCfg* SetPropCfgHandler(TPropCfg* row, uint8_t handler) {
  row->Handler = handler;
  return row;
}

TPropCfg* SetPropCfgCallback(TPropCfg* row, TPropValueFunc callback) {
  row->ValueFunc = callback;
  // Setting the callback also replaces the row's handler, so a later SetPropCfgHandler call would
  // take the row off the callback route.
  row->Handler = kPropCallback;
  return row;
}

void BuildPropCfgIndex(TPropCfgList* list) {
  // Clearing first allows the index to be rebuilt. Rows are visited in table order, so the ids in
  // each kind's list are ascending.
  for (std::vector<int32_t>& rows : list->KindIndex) rows.clear();
  for (TPropCfg* row : list->Rows)
    for (uint8_t kind = 0; kind < kPropKindCount; ++kind)
      if (row->AppliesTo(kind)) list->KindIndex[kind].push_back(row->Id);
  for (std::vector<int32_t>& rows : list->KindIndex) rows.shrink_to_fit();
}

bool ReadPropCfgValue(TPropCfg* row, TOptionsStore* store, TSlmObjectProps* object, std::u16string& value) {
  // False means either that the row has no callback or that its callback finds no such value on
  // this object; value should be used only after true.
  if (row->ValueFunc == nullptr) return false;
  return row->ValueFunc(store, row, object, false, value);
}

bool WritePropCfgValue(TPropCfg* row, TOptionsStore* store, TSlmObjectProps* object, std::u16string& value) {
  if (row->ValueFunc == nullptr) return false;
  return row->ValueFunc(store, row, object, true, value);
}

std::u16string GetPropCfgDefault(TPropCfg* row) {
  // The first choice is the default: "Solid,HGradient" gives "Solid". Without a comma the search
  // returns npos and the whole text is the result.
  const size_t comma = row->ChoiceValues.find(u',');
  return row->ChoiceValues.substr(0, comma);
}

// --- times ---------------------------------------------------------------------------------------

int64_t ParseTimeText(const std::u16string& text) {
  // Accepts an optional minus, then fields separated by colons and an optional fraction. "1:02.5"
  // is 500 for the fraction, 2000 for the seconds and 60000 for the minute, 62500 in all. Anything
  // unreadable gives 0, so callers cannot tell bad input from a zero time. Every character below
  // "!" counts as blank.
  auto blank = [](char16_t c) { return c < u'!'; };
  size_t end = text.size();
  while (end > 0 && blank(text[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && blank(text[begin])) ++begin;
  bool negative = false;
  if (begin < end && text[begin] == u'-') {
    negative = true;
    ++begin;
    while (begin < end && blank(text[begin])) ++begin;
  }
  int64_t total = 0;
  size_t fieldsEnd = end;
  // Only a dot that comes after the last colon starts a fraction. In "1.2:3" the last separator is
  // the colon, so the dot stays inside a field and makes the text invalid.
  const size_t point = text.find_last_of(u".:-", end == 0 ? 0 : end - 1);
  if (point != std::u16string::npos && point >= begin && point < end && text[point] == u'.') {
    // Up to three digits are milliseconds; the rest rounds them half up, once.
    size_t i = point + 1;
    while (i < end && blank(text[i])) ++i;
    int64_t ms = 0;
    int32_t digits = 0;
    bool up = false;
    for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
      // Only the fourth digit decides the rounding; later ones are skipped but still have to be
      // digits.
      if (digits < 3) ms = ms * 10 + (text[i] - u'0');
      else if (digits == 3) up = text[i] >= u'5';
    }
    if (i < end) return 0;
    // Short fractions are filled up to three digits, so ".5" is 500 and not 5.
    for (int32_t d = digits; d < 3; ++d) ms *= 10;
    // Rounding up may give 1000, which simply carries over in the sum: "1.9996" becomes 2000.
    total = ms + (up ? 1 : 0);
    fieldsEnd = point;
  }
  static constexpr int64_t kScale[] = {1000, 60000, 3600000, 86400000};
  size_t stop = fieldsEnd;
  // Fields are taken from the right, so the last one is the seconds whatever the number of fields.
  // They have no upper limit of 59: "90" is 90 seconds.
  for (int32_t field = 0;; ++field) {
    if (field > 4) return 0;
    size_t start = stop;
    while (start > begin && text[start - 1] != u':') --start;
    const size_t length = stop - start;
    // Nothing before the point (".5") is no seconds; an empty field elsewhere is no number.
    if (length == 0 && !(field == 0 && start == begin && fieldsEnd != end)) return 0;
    if (length > 15) return 0;
    int64_t x = 0;
    for (size_t i = start; i < stop; ++i) {
      if (text[i] < u'0' || text[i] > u'9') return 0;
      x = x * 10 + (text[i] - u'0');
    }
    // The four scales cover seconds to days. A fifth field must consist of digits but adds
    // nothing, and a sixth makes the result 0.
    if (field < 4) total += x * kScale[field];
    if (start == begin) break;
    // Steps over the colon. For ":30" this leaves an empty minutes field, which the length check
    // turns into 0.
    stop = start - 1;
  }
  return negative ? -total : total;
}

// Writes the form that ParseTimeText reads back: 62500 gives "1:02.500" and 3723004 gives
// "1:02:03.004". Hours appear only when they are not zero and are not split into days; minutes get
// a leading zero only after hours.
std::u16string FormatTimeText(int64_t milliseconds) {
  const bool negative = milliseconds < 0;
  // Negating as unsigned keeps the smallest int64_t value defined, which a signed negation would
  // overflow.
  const uint64_t ms = negative ? 0 - static_cast<uint64_t>(milliseconds) : static_cast<uint64_t>(milliseconds);
  const uint64_t hours = ms / 3600000;
  const uint64_t minutes = ms / 60000 % 60;
  const uint64_t seconds = ms / 1000 % 60;
  auto padded = [](uint64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return std::u16string(digits.begin(), digits.end());
  };
  std::u16string text = negative ? u"-" : u"";
  if (hours != 0) text += padded(hours, 1) + u":" + padded(minutes, 2);
  else text += padded(minutes, 1);
  return text + u":" + padded(seconds, 2) + u"." + padded(ms % 1000, 3);
}

// --- choice lists ----------------------------------------------------------------------------------

std::u16string GetActionListText(bool captions, char16_t separator) {
  // Both forms have one item per entry of kActionNames, so a caption's position finds its stored
  // value. An action without a translation is passed on with "!" before its name as the fallback.
  std::vector<std::u16string> items;
  for (const char16_t* name : kActionNames) {
    const std::u16string n = name;
    if (!captions || n == u"-") items.push_back(n);
    else items.push_back(GetLangText(u"objects", ActionCaptionKey(n), u"!" + n));
  }
  return Join(items, std::u16string(1, separator));
}

std::u16string GetButtonStyleListText(bool captions) {
  const std::vector<std::u16string> names = ButtonStyleNamesHook ? ButtonStyleNamesHook() : std::vector<std::u16string>();
  if (!captions) return Join(names, u",");
  std::vector<std::u16string> items;
  for (const std::u16string& name : names) {
    // Spaces are removed only for the language key; the stored value keeps the name as the hook
    // gave it.
    std::u16string compact;
    for (char16_t c : name)
      if (c != u' ') compact += c;
    const std::u16string text = GetLangText(u"objects", u":M_Obj_BtnStyle" + compact, u"");
    // A style without a translation shows its own name, so the captions never have fewer items
    // than the values.
    items.push_back(text.empty() ? name : text);
  }
  return Join(items, u"|");
}

std::u16string TranslatePropCaption(const std::u16string& caption) {
  const size_t colon = caption.find(u':');
  // The part before the colon is the language section: "AdjustPicture:Label8" looks up Label8 in
  // AdjustPicture, and a leading colon means Objects. Captions without a colon, such as "x", are
  // literal text.
  if (colon == std::u16string::npos) return caption;
  const std::u16string section = colon == 0 ? u"Objects" : caption.substr(0, colon);
  return GetLangText(section, caption.substr(colon + 1), caption);
}

std::u16string TranslatePropCaptions(const std::u16string& captions) {
  std::vector<std::u16string> items;
  size_t start = 0;
  for (;;) {
    const size_t bar = captions.find(u'|', start);
    // Each part is translated by itself, so the number and order of the choices stay the same; the
    // last part runs to the end of the text.
    items.push_back(TranslatePropCaption(captions.substr(start, bar == std::u16string::npos ? bar : bar - start)));
    if (bar == std::u16string::npos) break;
    start = bar + 1;
  }
  return Join(items, u"|");
}

TSlmObjectProps* PropTextObject(TSlmObjectProps* object) {
  if (object == nullptr) return nullptr;
  // A Text stands for itself and a Button for its first child, if that is a Text. Other kinds and
  // null give null, which callers have to expect.
  if (object->Kind == kKindText) return object;
  if (object->Kind != kKindButton) return nullptr;
  TSlmObjectProps* child = object->Children.Get(0);
  return child != nullptr && child->Kind == kKindText ? child : nullptr;
}

}  // namespace slm
