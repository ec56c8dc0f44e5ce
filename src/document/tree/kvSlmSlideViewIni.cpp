/*
 * Builds new slide objects straight in the document tree and swaps the file of existing ones.
 * Pictures, videos, texts, boxes, buttons and mask containers share one path: GetInsertPlace picks
 * list and index, PlaceObject creates and inserts the node, InitObjectDefaults writes the common
 * keys and the first keyframe, then the keys of the kind follow. That order matters, because the
 * later writes override common defaults. ReplaceObjectFile sorts the new file by extension, prefix
 * and frame count, then either rewrites the file key or converts the object to the other kind.
 */
#include "document/tree/kvSlmSlideViewIni.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/codecs/kvFPReadGIF.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/pixels/kvImage.h"
#include "media/video/kvVideoSource.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {

namespace {

// Entries are lower case and without the dot, because HasExtension compares them with the
// lower-cased extension after its first character.
const char16_t* const kVideoExtensions[] = {u"avi", u"mpg", u"mpeg", u"mpe", u"mp2", u"mov", u"mp4", u"mkv",
                                            u"divx", u"xvid", u"3gp", u"wmv", u"flv", u"rm", u"ram", u"rmvb",
                                            u"mts", u"m2ts", u"m2v", u"m2t", u"f4v"};
const char16_t* const kPictureExtensions[] = {u"bmp", u"png", u"gif", u"jpeg", u"jpg", u"jpe", u"jfif", u"kvgfx"};

template <size_t N>
bool HasExtension(const std::u16string& fileName, const char16_t* const (&list)[N]) {
  std::u16string ext = LowerCaseW(ExtractFileExtW(fileName));
  // Must come before substr(1), which throws on an empty string.
  if (ext.empty()) return false;
  for (const char16_t* e : list)
    if (ext.substr(1) == e) return true;
  return false;
}

std::u16string ObjectText(const std::u16string& key) {
  std::u16string text;
  GetLocalTextMarked(u"Objects", key, text);
  return text;
}

bool StartsWithText(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && SameTextW(text.substr(0, prefix.size()), prefix);
}

// Creates the object at the insert place of parent.
TIniObject* PlaceObject(TIniList* parent, const std::u16string& name, const std::u16string& cls) {
  int32_t index = 0;
  TIniList* list = GetInsertPlace(parent, index);
  TIniObject* object = TIniObject::Create(nullptr, name, cls);
  // A refused insert leaves the object without a list that owns it, so it is freed here; callers
  // pass the null on.
  if (!list->Insert(index, object)) {
    object->Free();
    return nullptr;
  }
  return object;
}

// The root above (or at) the list, for the running numbers.
TIniList* RootOf(TIniList* list) {
  for (TIniList* node = list; node != nullptr; node = node->Parent())
    if (IsObjectOfClass(node, u"Root")) return node;
  // Without a Root object above, the running number is unique only below the given list.
  return list;
}

void WritePictureDefaults(TIniObject* object) {
  object->WriteString(u"EnableBorder", u"0");
  object->WriteString(u"EnableCrop", u"0");
  object->WriteString(u"EnableAspect", u"0");
  object->WriteString(u"BorderWidth", u"1.5");
  object->WriteString(u"BorderColor", u"255,255,255,255");
  object->WriteString(u"CropRect", u"0,0,0,0");
  object->WriteString(u"Aspect", u"0");
}

// Takes the highest number in use plus one and fills no gaps: with boxes numbered 1 and 4 the next
// gets 5. Callers evaluate it as an argument of PlaceObject, so the new object is not yet in the
// tree when the numbers are searched.
std::u16string NumberedName(TIniList* parent, const char16_t* textKey, int32_t kind) {
  int32_t index = 0;
  TIniList* list = GetInsertPlace(parent, index);
  return ObjectText(textKey) + IntToStrW(MaxObjectNumber(RootOf(list), kind) + 1);
}

// A preset descriptor is first turned into its translated title; any other text passes through
// PresetMaskTitle unchanged and is shortened to the file's base name.
std::u16string MaskName(const std::u16string& file) {
  return ObjectText(u"M_Obj_MaskName") + u" (" + FileBaseName(PresetMaskTitle(file)) + u")";
}

}  // namespace

int32_t VideoFileDurationMs(const std::u16string& fileName) {
  TVideoParams params;
  GetVideoFileParams(fileName, params);
  // Guards the division; a file without a usable frame rate counts as 0 ms. Otherwise 75 frames at
  // 25 per second give 3000.
  if (params.FrameRate <= 0) return 0;
  return static_cast<int32_t>(std::lround(params.FrameCount / params.FrameRate * 1000));
}

TIniList* GetInsertPlace(TIniList* node, int32_t& index) {
  // A splitter stands for a position, not for a container: the new object takes the splitter's own
  // index in the parent list. A splitter without a parent is handled like any other list.
  if (IsObjectOfClass(node, u"Splitter") && node->Parent() != nullptr) {
    index = node->Index();
    return node->Parent();
  }
  // For a section of five items whose last is neither a key nor a list, the index drops from 5 to
  // 4; if the last item is a key or an object it stays 5.
  index = node->Count();
  // Sections close with a blank item that stays last.
  if (dynamic_cast<TIniSection*>(node) != nullptr && index > 0 && !node->Items(index - 1)->IsKey() &&
      dynamic_cast<TIniList*>(node->Items(index - 1)) == nullptr)
    --index;
  return node;
}

void InitObjectDefaults(TIniObject* object) {
  SLM_ASSERT(object != nullptr, "InitObjectDefaults without an object");
  // The class has to be set on the object before this call, since shadow and scale depend on it.
  // Existing values are overwritten, so a caller's own settings must be written afterwards, as
  // NewButtonObject does when it turns its caption's shadow off again.
  const bool text = IsObjectOfClass(object, u"Text");
  const bool button = IsObjectOfClass(object, u"Button");
  object->WriteString(u"GUID", NewGuidText());
  object->WriteString(u"FitMode", u"PlaceInto");
  object->WriteString(u"PosMode", u"Percent");
  object->WriteString(u"CenterMode", u"Percent");
  object->WriteString(u"ShadowEnable", text || button ? u"1" : u"0");
  object->WriteString(u"ShadowSize", button ? u"13.23" : u"16");
  object->WriteString(u"ShadowColor", u"0,0,0");
  object->WriteString(u"ShadowOpacity", button ? u"27" : u"59");
  object->WriteString(u"ShadowDistance", button ? u"0" : u"1.5");
  object->WriteString(u"ShadowAngle", u"45");
  object->WriteString(u"ShadowSpreadIndex", u"0");
  object->WriteString(u"TreeNode", u"1");
  // Later code relies on this keyframe: NewButtonObject looks up KeyPoint1 of its caption and uses
  // it without a null test.
  TIniObject* key = TIniObject::Create(object, u"KeyPoint1", u"KeyPoint");
  key->WriteString(u"Origin", u"SlideBegin");
  // Texts start at 15 percent, buttons at 8.2, every other class at full size.
  const char16_t* scale = text ? u"15" : button ? u"8.2" : u"100";
  key->WriteString(u"ScaleX", scale);
  key->WriteString(u"ScaleY", scale);
  key->WriteString(u"Opacity", u"100");
}

bool GetGifAnimationInfo(const std::u16string& fileName, TAniInfo& info) {
  if (LowerCaseW(ExtractFileExtW(fileName)) != u".gif") return false;
  // The suffix after the extension is part of the name given to the loader and requests the frames
  // laid out in a grid, which the tiles tag then describes. The image reference has to live until
  // the tag has been read.
  TRef<TImage> image = TRef<TImage>::Adopt(LoadImageFile(ChangeFileExtW(fileName, u".gif|framesatlas")));
  TTilesTag* tag = image ? FindTilesTag(image.Get()) : nullptr;
  // On a false return info is left as the caller passed it.
  if (tag == nullptr) return false;
  info.Columns = tag->Columns;
  info.Rows = tag->Rows;
  info.FrameCount = tag->FrameCount;
  info.RepeatCount = tag->LoopCount;
  // Without a list of frame times, the average delay stands in as one number for all frames.
  info.Interval = tag->Delays.IsEmpty() ? std::to_string(tag->AverageDelay) : tag->Delays.ToStdString();
  return true;
}

namespace {

// A GIF with a single frame counts as a still picture. For a .gif name the answer costs loading
// the image; other extensions are turned down by name alone.
bool IsAnimatedGifFile(const std::u16string& fileName) {
  TAniInfo info;
  return GetGifAnimationInfo(fileName, info) && info.FrameCount > 1;
}

}  // namespace

TIniObject* NewImageObject(TIniList* parent, const std::u16string& fileName) {
  TIniObject* object = PlaceObject(parent, FileBaseName(fileName), u"Image");
  if (object == nullptr) return nullptr;
  InitObjectDefaults(object);
  object->WriteString(u"ImageName", fileName);
  object->WriteString(u"Antialiased", u"1");
  object->WriteString(u"Filtering", u"Default");
  object->WriteString(u"MipLodBias", u"-0.5");
  WritePictureDefaults(object);
  TAniInfo info;
  // Only the tiles tag is required here, not several frames, so a one-frame GIF that has the tag
  // gets the animation keys too.
  if (GetGifAnimationInfo(fileName, info)) {
    object->WriteString(u"AnimEnable", u"1");
    WriteInteger(object->FindOrAddKey(u"AnimColumns"), info.Columns);
    WriteInteger(object->FindOrAddKey(u"AnimRows"), info.Rows);
    WriteInteger(object->FindOrAddKey(u"AnimCount"), info.FrameCount);
    WriteInteger(object->FindOrAddKey(u"AnimRepCount"), info.RepeatCount);
    object->FindOrAddKey(u"AnimInterval")->SetRawValue(WideToByteString(std::u16string(info.Interval.begin(), info.Interval.end())));
    object->WriteString(u"AnimOffset", u"0");
  }
  // The nearest enclosing container decides. An image inside a MaskStencil gets RestoreAlpha; one
  // inside MaskContent climbs to the ViewPort and stops there, even if that ViewPort itself lies
  // in the stencil of an outer mask.
  for (TIniList* node = object->Parent(); node != nullptr; node = node->Parent()) {
    if (IsObjectOfClass(node, u"MaskStencil")) {
      object->WriteString(u"RestoreAlpha", u"1");
      break;
    }
    if (IsObjectOfClass(node, u"ViewPort")) break;
  }
  return object;
}

TIniObject* NewVideoObject(TIniList* parent, const std::u16string& fileName, int32_t durationMs) {
  TIniObject* object = PlaceObject(parent, FileBaseName(ObjectText(u"M_Obj_VideoName") + fileName), u"Video");
  if (object == nullptr) return nullptr;
  InitObjectDefaults(object);
  object->WriteString(u"FileName", fileName);
  // A positive duration from the caller saves opening the file to measure it.
  WriteInteger(object->FindOrAddKey(u"Duration"), durationMs > 0 ? durationMs : VideoFileDurationMs(fileName));
  object->WriteString(u"FPSMultiplier", u"1");
  object->WriteString(u"AntialiasedBorder", u"1");
  WritePictureDefaults(object);
  object->WriteString(u"DeinterlaceType", u"Auto");
  return object;
}

TIniObject* NewMediaObject(TIniList* parent, const std::u16string& fileName, int32_t durationMs) {
  if (fileName.empty()) return nullptr;
  // The extension is tested first, so a video name needs no look at the disk.
  if (HasExtension(fileName, kVideoExtensions)) return NewVideoObject(parent, fileName, durationMs);
  TFindData data;
  TSearchHandle search = FileAPI->FindFirst(fileName, data);
  // A file that is not found counts as size 0 and therefore becomes an image object.
  const int64_t size = search != kNoSearchHandle ? data.Size : 0;
  if (search != kNoSearchHandle) FileAPI->FindClose(search);
  // The size test comes first so that GIFs up to 1048576 bytes are not loaded just to count their
  // frames; they become images with animation keys. Larger ones become videos only if they have
  // more than one frame.
  if (size > 1048576 && IsAnimatedGifFile(fileName)) return NewVideoObject(parent, fileName, durationMs);
  return NewImageObject(parent, fileName);
}

TIniObject* AddMainObject(TIniList* root, const std::u16string& fileName, int32_t durationMs, std::u16string& identifier) {
  identifier.clear();
  TIniObject* object = NewMediaObject(root, fileName, durationMs);
  if (object == nullptr) return nullptr;
  // Makes the object findable by the lookups that search for the lowest ImageIndex. No existing
  // number is checked, so the root should have no numbered object yet.
  object->WriteString(u"ImageIndex", u"1");
  // The GUID was made by InitObjectDefaults; it is read back rather than generated a second time.
  identifier = object->ReadString(u"GUID", u"");
  return object;
}

TIniObject* NewTextObject(TIniList* parent) {
  TIniObject* object = PlaceObject(parent, NumberedName(parent, u"M_Obj_TextName", 1), u"Text");
  if (object == nullptr) return nullptr;
  InitObjectDefaults(object);
  object->FindOrAddKey(u"Text")->SetRawValue(EscapeIniValue(ObjectText(u"M_Obj_TextName")));
  for (const char16_t* key : {u"TextColor", u"TextColorHover", u"TextColorClick"}) object->WriteString(key, u"255,255,255");
  object->WriteString(u"FontName", u"Arial");
  object->WriteString(u"FontStyle", u"");
  object->WriteString(u"TextAlign", u"Center");
  object->WriteString(u"LineSpacing", u"0");
  object->WriteString(u"Filtering", u"Default");
  object->WriteString(u"MipLodBias", u"-0.5");
  return object;
}

TIniObject* NewBoxObject(TIniList* parent, int32_t width, int32_t height, bool isFrame) {
  int32_t index = 0;
  TIniList* list = GetInsertPlace(parent, index);
  bool inStencil = false;
  // Climbs to the Root without stopping at a ViewPort, unlike the search in NewImageObject, so a
  // box in a container nested inside a stencil also counts as lying in the stencil.
  for (TIniList* node = list; node != nullptr; node = node->Parent()) {
    if (IsObjectOfClass(node, u"MaskStencil")) inStencil = true;
    if (IsObjectOfClass(node, u"Root")) break;
  }
  TIniObject* object =
      PlaceObject(parent, NumberedName(parent, isFrame ? u"M_Obj_FrameName" : u"M_Obj_RectangleName", 0), u"Box");
  if (object == nullptr) return nullptr;
  InitObjectDefaults(object);
  object->WriteString(u"Size", IntToStrW(width) + u"," + IntToStrW(height));
  if (isFrame) {
    // A frame has a fully transparent fill: both colours have alpha 0 and both alpha keys are 0.
    object->WriteString(u"FillMode", u"Solid");
    object->WriteString(u"Color1", u"0,0,0,0");
    object->WriteString(u"Color2", u"0,0,0,0");
    object->WriteString(u"Alpha1", u"0");
    object->WriteString(u"Alpha2", u"0");
    object->WriteString(u"Antialiased", u"0");
  } else {
    // Inside a stencil the box is plain opaque white; elsewhere it starts as a vertical gradient
    // from blue to white.
    object->WriteString(u"FillMode", inStencil ? u"Solid" : u"VGradient");
    object->WriteString(u"Color1", inStencil ? u"255,255,255,255" : u"0,128,192,255");
    object->WriteString(u"Color2", u"255,255,255,255");
    object->WriteString(u"Antialiased", u"1");
  }
  return object;
}

TIniObject* NewButtonObject(TIniList* parent, const std::u16string& themesFolder, const std::u16string& theme) {
  TIniObject* object = PlaceObject(parent, NumberedName(parent, u"M_Obj_ButtonName", 2), u"Button");
  if (object == nullptr) return nullptr;
  InitObjectDefaults(object);
  auto themeDocument = MakeRef<TIniFile>();
  // A theme name is a name, never a path out of the themes folder.
  if (theme.find_first_of(u"/\\") == std::u16string::npos && theme != u".." && theme != u".")
    themeDocument->LoadFromFile(JoinPathW(IncludeTrailingBackslashW(themesFolder) + theme, u"btn.ini"));
  // The reads from this section each carry a fallback: an empty filter, opaque black for the
  // caption and an offset of 0.
  TIniSection* params = themeDocument->FindSection(u"TextParams");
  object->WriteString(u"Theme", theme);
  object->WriteString(u"Antialiased", u"1");
  object->WriteString(u"Filtering", ReadString(params, u"Filtering", u""));
  object->WriteString(u"MipLodBias", u"-0.5");
  for (const char16_t* key : {u"BtnOpacity", u"TxtOpacity", u"BtnOffsetX"}) object->WriteString(key, u"100");
  // The caption is a Text child of the button. MaxObjectNumber leaves such texts out, so captions
  // do not use up numbers of free-standing texts.
  TIniObject* caption = NewTextObject(object);
  caption->WriteString(u"Text", ObjectText(u"M_Obj_ButtonName"));
  caption->WriteString(u"TranspForClick", u"1");
  caption->WriteString(u"ShadowEnable", u"0");
  TArgbColor colour = TextToColorDef(GetRawValue(FindKey(params, u"Color")), 0xFF000000u);
  // Drops the alpha byte and writes the rest in decimal: 0xFF3366CC becomes "51,102,204". The
  // result replaces the white that NewTextObject wrote.
  std::u16string channels = IntToStrW((colour >> 16) & 255) + u"," + IntToStrW((colour >> 8) & 255) + u"," +
                            IntToStrW(colour & 255);
  for (const char16_t* key : {u"TextColor", u"TextColorHover", u"TextColorClick"}) caption->WriteString(key, channels);
  TIniObject* key = caption->FindObjectOfClass(u"KeyPoint1", u"KeyPoint");
  // The theme's offset is taken off full size: a BtnOffset of 20 scales the caption to 80 percent,
  // instead of the 15 percent a free text starts with.
  const double scale = 100 - ReadFloat(FindKey(params, u"BtnOffset"), 0);
  WriteFloat(key->FindOrAddKey(u"ScaleX"), scale);
  WriteFloat(key->FindOrAddKey(u"ScaleY"), scale);
  return object;
}

TIniObject* NewMaskContainer(TIniList* parent, int32_t width, int32_t height, const std::u16string& fileName) {
  TIniObject* container = PlaceObject(parent, NumberedName(parent, u"M_Obj_MaskContainerName", 3), u"ViewPort");
  if (container == nullptr) return nullptr;
  InitObjectDefaults(container);
  container->WriteString(u"Size", IntToStrW(width) + u"," + IntToStrW(height));
  // Content and stencil are objects of their own with separate GUIDs and keyframes; both are
  // direct children of the ViewPort.
  TIniObject* content = TIniObject::Create(container, ObjectText(u"M_Obj_MaskContentName"), u"MaskContent");
  InitObjectDefaults(content);
  TIniObject* stencil = TIniObject::Create(container, ObjectText(u"M_Obj_MaskStencilName"), u"MaskStencil");
  InitObjectDefaults(stencil);
  // The mask is created below the finished stencil, because NewImageObject climbs the parents to
  // decide on RestoreAlpha. With an empty file name the stencil stays empty and the container is
  // still returned.
  if (TIniObject* mask = NewMediaObject(stencil, fileName, 0)) mask->SetName(MaskName(fileName));
  return container;
}

TIniObject* NewPresetMaskObject(TIniList* parent, const std::u16string& descriptor) {
  TIniObject* object = NewImageObject(parent, descriptor);
  if (object == nullptr) return nullptr;
  // Written whatever the parent is, so a preset mask restores alpha even when the search in
  // NewImageObject met no stencil.
  object->WriteString(u"RestoreAlpha", u"1");
  object->SetName(MaskName(descriptor));
  return object;
}

TIniObject* NewSplitterObject(TIniList* list, TIniItem* firstSelected) {
  if (list == nullptr) return nullptr;
  TIniObject* splitter = TIniObject::Create(nullptr, u"Splitter", u"Splitter");
  splitter->WriteString(u"GUID", NewGuidText());
  // A selection from another list has an index that means nothing here, so it is treated like no
  // selection.
  int32_t index = firstSelected != nullptr && firstSelected->Parent() == list ? firstSelected->Index() : -1;
  if (index < 0) GetInsertPlace(list, index);
  if (!list->Insert(index, splitter)) {
    splitter->Free();
    return nullptr;
  }
  return splitter;
}

std::u16string PresetMaskTitle(const std::u16string& descriptor) {
  // The prefix has 13 characters. "PresetedMask:1:x" leaves "1:x", the part before the colon reads
  // as 1 and the title is Type2; any other or unreadable number gives Type1. Text without the
  // prefix is returned as it came.
  if (descriptor.size() < 13 || descriptor.substr(0, 13) != u"PresetedMask:") return descriptor;
  std::u16string rest = descriptor.substr(13);
  const int32_t type = StrToIntDefW(rest.substr(0, rest.find(u':')), 0) == 1 ? 1 : 0;
  std::u16string title;
  GetLocalTextMarked(u"AddMask", type == 1 ? u"Type2" : u"Type1", title);
  return title;
}

int32_t MaxObjectNumber(TIniList* node, int32_t kind) {
  // The position in this table is the kind number that callers pass, so the order must not change.
  static const char16_t* const kClasses[] = {u"Box", u"Text", u"Button", u"ViewPort"};
  if (kind < 0 || kind > 3 || node == nullptr) return 0;
  int32_t largest = 0;
  auto consider = [&](TIniList* object) {
    if (!IsObjectOfClass(object, kClasses[kind])) return;
    if (kind == 1 && IsObjectOfClass(object->Parent(), u"Button")) return;
    const std::u16string name = object->GetName();
    // Scans back over the digits at the end of the name: "Box 12" gives 12, a name without final
    // digits gives 0.
    size_t start = name.size();
    while (start > 0 && name[start - 1] >= u'0' && name[start - 1] <= u'9') --start;
    const int32_t number = start < name.size() ? StrToIntDefW(name.substr(start), 0) : 0;
    largest = std::max(largest, std::max(number, 0));
  };
  consider(node);
  std::function<void(TIniList*)> walk = [&](TIniList* list) {
    for (TIniObject* child = list->FirstObject(); child != nullptr; child = list->NextObject(child)) {
      consider(child);
      walk(child);
    }
  };
  walk(node);
  return largest;
}

void ConvertObjectToVideoFile(TIniObject* object, const std::u16string& fileName) {
  ConvertObjectToVideo(object, fileName, VideoFileDurationMs(fileName));
}

void ConvertObjectToImageFile(TIniObject* object, const std::u16string& fileName, bool isMask) {
  ConvertObjectToImage(object, fileName, isMask);
}

void ReplaceFileOfImageIndex(TIniList* node, const std::u16string& fileName, int32_t number) {
  // Matches are collected before anything is changed, since a replacement rewrites keys and
  // classes of the very nodes being walked.
  std::vector<TIniObject*> matches;
  std::function<void(TIniList*)> walk = [&](TIniList* list) {
    if (auto* object = dynamic_cast<TIniObject*>(list))
      if (ReadInteger(object->FindKey(u"ImageIndex"), INT32_MIN) == number) matches.push_back(object);
    for (TIniObject* child = list->FirstObject(); child != nullptr; child = list->NextObject(child)) walk(child);
  };
  if (node != nullptr) walk(node);
  // The null section and the false flag keep ReplaceObjectFile from calling back into this
  // function.
  for (TIniObject* object : matches) ReplaceObjectFile(object, fileName, nullptr, false);
}

int32_t ReplaceObjectFile(TIniObject* object, const std::u16string& fileName, TIniList* slideSection, bool allOfNumber) {
  if (object == nullptr) return 0;
  const bool animated = IsAnimatedGifFile(fileName);
  const bool video = HasExtension(fileName, kVideoExtensions);
  // The list contains "gif", so an animated file has to be excluded here; it is handled like a
  // video below.
  const bool picture = HasExtension(fileName, kPictureExtensions) && !animated;
  const bool mask = StartsWithText(fileName, u"PresetedMask:");
  const bool measured = StartsWithText(fileName, u"TextWithSize:");
  const bool still = !video && !animated;
  // A text only takes a new file if it is shown as a rendered picture, and then only a PNG.
  if (IsObjectOfClass(object, u"Text")) {
    if (ReadString(object, u"Rasterize", u"") != u"1" || LowerCaseW(ExtractFileExtW(fileName)) != u".png") return 0;
    object->WriteString(u"ImageName", fileName);
    return 1;
  }
  const bool isImage = IsObjectOfClass(object, u"Image");
  const bool isVideo = IsObjectOfClass(object, u"Video");
  if (!isImage && !isVideo) return 0;
  if (!picture && !video && !animated && !mask && !measured) return 0;
  const int32_t number = ReadInteger(object->FindKey(u"ImageIndex"), INT32_MIN);
  // Has to be read before any write, as the slide's name and the object's name are both compared
  // with the old file.
  const std::u16string old = ReadString(object, isImage ? u"ImageName" : u"FileName", u"");
  // The slide follows the file only while its SlideID is still the old base name and the object
  // carries the lowest number, that is, belongs to the main picture.
  if (slideSection != nullptr && SameTextW(ReadString(slideSection, u"SlideID", u""), FileBaseName(old)) &&
      number == GetMinImageIndex(slideSection))
    slideSection->WriteString(u"SlideID", FileBaseName(fileName));
  // A name the user chose differs from the file's base name and is kept.
  if (SameTextW(object->GetName(), FileBaseName(old))) object->SetName(FileBaseName(fileName));
  int32_t result = 0;
  if (isImage) {
    if (mask) object->SetName(MaskName(fileName));
    if (picture || measured || mask) {
      object->WriteString(u"ImageName", fileName);
      result = 1;
    } else if (video || animated) {
      ConvertObjectToVideoFile(object, fileName);
      result = 2;
    }
  } else if (still) {
    if (picture || mask) {
      ConvertObjectToImageFile(object, fileName, mask);
      result = 2;
    }
  } else {
    object->WriteString(u"FileName", fileName);
    // Start offset and duration belonged to the old file, so the offset returns to 0 and the
    // length is measured again.
    object->WriteString(u"StartVideoTime", u"0");
    WriteInteger(object->FindOrAddKey(u"Duration"), VideoFileDurationMs(fileName));
    result = 1;
  }
  // Runs the same replacement for the other objects under this number; 0, negative numbers and the
  // marker for a missing number are excluded.
  if (allOfNumber && number > 0 && number != INT32_MIN && slideSection != nullptr)
    ReplaceFileOfImageIndex(FindOrCreateRootObject(slideSection), fileName, number);
  return result;
}

}  // namespace slm
