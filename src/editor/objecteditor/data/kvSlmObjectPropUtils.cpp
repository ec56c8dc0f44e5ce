/*
 * Reads and writes single properties of slide objects as text keys of their document nodes, and
 * converts between the stored form and the values an editor works with. Free functions split and
 * build action texts, keep the comment flag unique, share image indexes and look up runtime
 * objects and files. Two helper classes keep a bound object: one moves it to a keyframe's time
 * around each position or size call, the other turns stored border and crop percentages into
 * pixels. Both find their object in the running slide during Bind, so Bind has to come before the
 * geometry calls. The second helper also caches aspect and crop, and reloads them when its dirty
 * flags are set.
 */
#include "editor/objecteditor/data/kvSlmObjectPropUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "document/archives/kvSlmUnpack.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmSlideViewIni.h"
#include "editor/objecteditor/geometry/kvExpValueUtils.h"
#include "editor/objecteditor/geometry/kvSlmObjectUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvByteString.h"
#include "slide/objects/SlmVideoObject.h"
#include "slide/objects/kvSlmImage.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmObjects4.h"

namespace slm {

namespace {

constexpr int32_t kGoToSlide = 5;
constexpr float kMaxBorderWidth = 1000;

// A null object reads as empty text, the same as the default passed for the key, so callers need
// no null check of their own.
std::u16string ReadKey(TSlmObjectProps* props, const char16_t* key) {
  return props ? props->ReadObjectText(key, u"") : std::u16string();
}

// The write is dropped without a sign when the object is null or ObtainObjectKey gives no item.
void WriteKey(TSlmObjectProps* props, const char16_t* key, const std::u16string& value) {
  if (props != nullptr)
    if (TIniItem* item = props->ObtainObjectKey(key)) item->SetValue(value);
}

void WriteFloatKey(TSlmObjectProps* props, const char16_t* key, double value) {
  if (props != nullptr)
    if (TIniItem* item = props->ObtainObjectKey(key)) item->WriteFloat(value);
}

double ReadFloatKey(TSlmObjectProps* props, const char16_t* key, double def) {
  return props ? ReadFloat(props->FindObjectKey(key), def) : def;
}

// The argument is dereferenced at once, so callers must have ruled out null first.
TSlmObjectProps* Topmost(TSlmObjectProps* props) {
  while (props->Parent != nullptr) props = props->Parent;
  return props;
}

// Reads an integer field of an aspect text; a missing or bad one counts 0.
int64_t AspectField(const std::u16string& text) {
  // Blanks are dropped wherever they stand, so "1 6" reads as 16. A character outside ASCII
  // becomes "?", which the number parser refuses, so such a field counts 0.
  std::string bytes;
  for (char16_t c : text)
    if (c != u' ') bytes.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  const char* begin = bytes.data();
  // std::from_chars takes a leading minus but no plus, so the plus is stepped over by hand.
  if (!bytes.empty() && bytes[0] == '+') ++begin;
  int64_t value = 0;
  const auto result = std::from_chars(begin, bytes.data() + bytes.size(), value);
  // The parser has to reach the end of the field: "16x" stops early and counts 0, as does a number
  // too large for 64 bits.
  return result.ec == std::errc() && result.ptr == bytes.data() + bytes.size() ? value : 0;
}

std::u16string NumberText(double value) { return FloatToByteString(16, value).ToWide(); }

}  // namespace

// --- actions -----------------------------------------------------------------------------------

int32_t ActionKind(const std::u16string& name) {
  struct TKindName {
    const char16_t* Name;
    int32_t Kind;
  };
  // Two names can share a kind, so the kind alone does not lead back to the name; callers that
  // store an action must keep the name too.
  static const TKindName kKinds[] = {
      {u"RunPresentation", 1}, {u"RunPresentationAndReturn", 1}, {u"RunApp", 2}, {u"RunAppAndExit", 2},
      {u"OpenWebsite", 3},     {u"WriteEmail", 4},               {u"GoToSlide", 5}, {u"OpenDialog", 6},
  };
  for (const TKindName& k : kKinds)
    if (SameTextW(name, k.Name)) return k.Kind;
  return 0;
}

std::u16string GetActionName(TSlmObjectProps* props) {
  std::u16string name, parameter;
  ReadAction(props, name, parameter);
  return name;
}

// For example "GoToSlide(3)" gives the name GoToSlide, the parameter 3 and kind 5, while
// "RunApp('a b')" gives the parameter a b and kind 2.
int32_t ReadAction(TSlmObjectProps* props, std::u16string& name, std::u16string& parameter) {
  const std::u16string value = ReadKey(props, u"Action");
  parameter.clear();
  if (value.empty()) {
    name = u"None";
    return 0;
  }
  // Without a closing bracket at the very end the whole value is the name, so "RunApp(x" matches
  // no known name and has kind 0.
  if (value.back() != u')') {
    name = value;
    return ActionKind(name);
  }
  const size_t open = value.find(u'(');
  // With no opening bracket just the final ")" is cut off: "RunApp)" still reads as RunApp, with
  // an empty parameter.
  name = value.substr(0, open == std::u16string::npos ? value.size() - 1 : open);
  const int32_t kind = ActionKind(name);
  if (kind == 0 || open == std::u16string::npos) return kind;
  // The text between "(" and the final ")".
  const std::u16string inner = value.substr(open + 1, value.size() - open - 2);
  if (kind == kGoToSlide) {
    parameter = inner;
  } else if (inner.size() >= 2 && inner.front() == u'\'' && inner.back() == u'\'') {
    // The size test above keeps a single quotation mark from counting as both the first and the
    // last one. Marks further inside stay part of the parameter.
    parameter = inner.substr(1, inner.size() - 2);
  }
  return kind;
}

void WriteAction(TSlmObjectProps* props, const std::u16string& name, const std::u16string& parameter) {
  if (props == nullptr) return;
  if (name == u"None") {
    // The key stays with an empty value, which ReadAction turns back into "None".
    WriteKey(props, u"Action", u"");
    return;
  }
  const int32_t kind = ActionKind(name);
  // A control character would end the document's line and start another key there; the player
  // takes everything between the brackets, so no quotation mark or bracket needs escaping.
  std::u16string clean;
  for (char16_t c : parameter)
    if (c >= u' ') clean += c;
  // An unknown name loses its parameter here. ReadAction reports none for kind 0 either, so both
  // directions agree.
  if (kind == 0) {
    WriteKey(props, u"Action", name);
  } else if (kind == kGoToSlide) {
    WriteKey(props, u"Action", name + u"(" + clean + u")");
  } else {
    WriteKey(props, u"Action", name + u"('" + clean + u"')");
  }
}

// --- comment texts and the main object ------------------------------------------------------

void ClearCommentTexts(TSlmObjectProps* props) {
  if (props == nullptr) return;
  // Objects of other kinds get no "IsComment" key, but their children are still visited, since a
  // text may sit deeper in the tree.
  if (props->Kind == kKindText) WriteKey(props, u"IsComment", u"0");
  for (TSlmObjectProps* child : props->Children.Items()) ClearCommentTexts(child);
}

void SetCommentText(TSlmObjectProps* props, bool flag) {
  if (props == nullptr || props->Kind != kKindText) return;
  // Clearing has to come before the write below: it also sets this object to 0, so in the reverse
  // order the new flag would be lost.
  if (flag) ClearCommentTexts(Topmost(props));
  WriteKey(props, u"IsComment", flag ? u"1" : u"0");
}

namespace {

// Depth first in child order; an object that has the index and a file is not descended into.
void FindFileOfIndex(TSlmObjectProps* props, TSlmObjectProps* target, int32_t index, std::u16string& file) {
  // The file is overwritten by each later match, which is why the last one in walk order wins. The
  // target itself is passed over, yet its children are searched. The default for index 4 is 4 ^ 1
  // = 5, for index 5 it is 4.
  for (TSlmObjectProps* child : props->Children.Items()) {
    // The default differs from the index, so a missing or unreadable key never matches.
    if (child != target && ReadInteger(child->FindObjectKey(u"ImageIndex"), index ^ 1) == index) {
      std::u16string own;
      if (child->Kind == kKindImage || child->Kind == kKindAniImage) own = ReadKey(child, u"ImageName");
      if (child->Kind == kKindVideo) own = ReadKey(child, u"FileName");
      // A matching object without a file name does not end the search there; the walk goes on into
      // its children.
      if (!own.empty()) {
        file = own;
        continue;
      }
    }
    FindFileOfIndex(child, target, index, file);
  }
}

}  // namespace

void SetMainObjectIndex(TSlmObjectProps* props, int32_t index) {
  if (props == nullptr) return;
  WriteKey(props, u"ImageIndex", IntToByteString(index).ToWide());
  TSlmObjectProps* root = Topmost(props);
  std::u16string file;
  FindFileOfIndex(root, props, index, file);
  // With no other object holding a file for this index, the new index is stored and the object's
  // file stays as it is.
  if (!file.empty() && props->Node != nullptr) ReplaceObjectFile(props->Node, file, root->Node, false);
}

// --- lists of the project ----------------------------------------------------------------------

std::vector<std::u16string> GetDialogIdList(TSlmProject* project) {
  std::vector<std::u16string> ids;
  if (project == nullptr || project->GetIniFile() == nullptr) return ids;
  for (int32_t i = 0;; ++i) {
    TIniSection* section = project->GetIniFile()->FindSection(GetDialogSectionName(i));
    if (section == nullptr) break;
    // A section without "SlideID" adds an empty entry, so a position in the list still equals the
    // number passed to GetDialogSectionName.
    ids.push_back(ReadString(section, u"SlideID", u""));
  }
  return ids;
}

std::vector<std::u16string> GetSlideNameList(TSlmProject* project) {
  std::vector<std::u16string> names;
  if (project == nullptr || project->GetSlides() == nullptr) return names;
  TSlides* slides = project->GetSlides();
  // One entry per slide in slide order, so a position in the list is also the slide's index.
  for (int32_t i = 0; i < slides->GetCount(); ++i) names.push_back(slides->GetItem(i)->GetCaption(-1));
  return names;
}

// The recursion climbs to the topmost state first and then matches one level at a time on the way
// back. A level without a match makes the whole result null.
TSlmObject* FindRuntimeObject(TSlmObject* slide, TSlmObjectProps* props) {
  if (slide == nullptr || props == nullptr) return nullptr;
  // The topmost state is paired with the given slide without comparing GUIDs, so the caller must
  // pass the slide that belongs to this tree.
  if (props->Parent == nullptr) return slide;
  TSlmObject* parent = FindRuntimeObject(slide, props->Parent);
  if (parent == nullptr) return nullptr;
  for (int32_t i = 0; i < parent->GetChildCount(); ++i) {
    TSlmObject* child = parent->GetChild(i);
    if (child != nullptr && child->Props != nullptr && child->Props->GUID.Compare(props->GUID) == 0) return child;
  }
  return nullptr;
}

bool GetObjectFileName(TSlmProject* project, TSlmObjectProps* props, std::u16string& name) {
  name.clear();
  if (props == nullptr) return false;
  switch (props->Kind) {
    case kKindImage:
    case kKindAniImage: name = ReadKey(props, u"ImageName"); break;
    case kKindText:
      // A text counts as showing a file when "Rasterize" is exactly "1"; otherwise the name stays
      // empty and the result is false.
      if (ReadKey(props, u"Rasterize") == u"1") name = ReadKey(props, u"ImageName");
      break;
    case kKindVideo: {
      const std::u16string clip = ReadKey(props, u"ClipGUID");
      // The clip link takes precedence: once "ClipGUID" is set, the object's own "FileName" is not
      // consulted, even when no project is given or no clip record is found.
      if (clip.empty()) {
        name = ReadKey(props, u"FileName");
      } else if (project != nullptr) {
        if (TIniObject* record = FindVideoClipByGuid(project->GetTracksSection(), clip))
          name = ReadString(record, u"FileName", u"");
      }
      break;
    }
    default: break;
  }
  return !name.empty();
}

int32_t CheckShowVersion(const std::u16string& fileName, const std::u16string& version) {
  std::u16string stored;
  if (!ReadShowVersion(fileName, stored)) return 1;
  // The versions are compared as plain text, so "1.0" and "1.00" count as different and give 2.
  return stored == version ? 0 : 2;
}

// --- aspect ratios -----------------------------------------------------------------------------

const std::vector<TAspItem>& AspectTable() {
  static const std::vector<TAspItem> table = [] {
    static const char16_t* const kNames[] = {u"16:9", u"15:9", u"16:10", u"3:2", u"4:3", u"5:4", u"1:1"};
    std::vector<TAspItem> items(13);
    for (int i = 0; i < 7; ++i) items[static_cast<size_t>(i)].Name = kNames[i];
    // The turned names are filled in from the back: i = 0 puts "9:16" at index 12 and i = 5 puts
    // "4:5" at index 7. "1:1" at index 6 is its own mirror and is left out.
    for (int i = 0; i < 6; ++i) {
      const std::u16string& name = items[static_cast<size_t>(i)].Name;
      const size_t colon = name.find(u':');
      items[static_cast<size_t>(12 - i)].Name = name.substr(colon + 1) + u":" + name.substr(0, colon);
    }
    // The values come from the same parser as typed text, so a typed "16:9" gives exactly the
    // value of its table entry.
    for (TAspItem& item : items) ParseAspectText(item.Name, item.Value);
    return items;
  }();
  return table;
}

int32_t GetAspectTable() { return static_cast<int32_t>(AspectTable().size()); }

bool ParseAspectText(const std::u16string& text, double& value) {
  value = 0;
  const size_t colon = text.find(u':');
  if (colon != std::u16string::npos) {
    const int64_t a = AspectField(text.substr(0, colon));
    const int64_t b = AspectField(text.substr(colon + 1));
    // One test catches a zero on either side and two different signs. "16:9:1" fails here as well,
    // because its second field "9:1" is no integer and counts 0.
    if (a * b <= 0) return false;
    value = static_cast<double>(a) / static_cast<double>(b);
    return true;
  }
  double number = 0;
  if (!ParseLocalNumber(text, number)) return false;
  value = number;
  return true;
}

// --- TSlmObjectPropHelper ----------------------------------------------------------------------

TSlmObjectPropHelper::TSlmObjectPropHelper(TRunningSlideFn slide) : mSlide(std::move(slide)) {
  SLM_ASSERT(mSlide != nullptr, "Property helper without a slide view");
}

// -1 marks an empty slot. GetAspect stores positive ratios, so its test for 0 or more tells a
// filled slot from an empty one.
void TSlmObjectPropHelper::ResetCache() { std::fill(std::begin(mAspectCache), std::end(mAspectCache), -1.0); }

void TSlmObjectPropHelper::Bind(TSlmObjectProps* props, int32_t keyFrameIndex) {
  ResetCache();
  // The slide source is asked once per Bind and a plain pointer is kept, so the helper has to be
  // bound again after the running slide's objects are replaced.
  mObject = FindRuntimeObject(mSlide(), props);
  // The GUID stays empty when no runtime object was found. The keyframe index is stored unchecked;
  // AtKeyFrame asserts its range later.
  mGuid = mObject != nullptr && props != nullptr ? props->GUID.ToWide() : std::u16string();
  mKeyFrameIndex = keyFrameIndex;
}

// The conversions in geometry code work on the object's present state, so they are run as a step
// while the object stands at the keyframe.
void TSlmObjectPropHelper::AtKeyFrame(const std::function<void()>& step) {
  SLM_ASSERT(mObject != nullptr && mObject->Props != nullptr, "Property helper without a runtime object");
  TSlmObjectProps* state = mObject->Props;
  SLM_ASSERT(mKeyFrameIndex >= 0 && mKeyFrameIndex < static_cast<int32_t>(state->KeyFrames.size()),
             "Property helper without its keyframe");
  // Keyframe times count from the slide's begin, while SetTime takes that begin added in. With a
  // begin of 2000 and a keyframe at 500 the object is set to 2500, then put back to 2000 plus the
  // saved time.
  const double begin = mObject->GetOriginTime(kOriginSlideBegin);
  const double saved = state->CurrentTime;
  mObject->SetTime(false, begin + state->KeyFrames[static_cast<size_t>(mKeyFrameIndex)]->Time);
  // A step that throws must not leave the object at the keyframe's time, so the old time is
  // restored before the exception goes on.
  try {
    step();
  } catch (...) {
    mObject->SetTime(false, begin + saved);
    throw;
  }
  mObject->SetTime(false, begin + saved);
}

// Relies on the Y field's number following the X field's directly, so the order of the field
// constants matters. The index is not checked here because the callers run inside AtKeyFrame.
void TSlmObjectPropHelper::WriteFieldPair(int32_t first, double x, double y) {
  TSlmKeyFrame* keyFrame = mObject->Props->KeyFrames[static_cast<size_t>(mKeyFrameIndex)];
  keyFrame->SetFieldValue(first, x);
  keyFrame->SetFieldValue(first + 1, y);
}

TFloatPoint TSlmObjectPropHelper::GetPosition(int32_t mode) {
  TFloatPoint point;
  AtKeyFrame([&] { point = mode == 0 ? TopLeftInParent(mObject) : OriginFromParentCentre(mObject); });
  return point;
}

void TSlmObjectPropHelper::SetPosition(int32_t mode, const TFloatPoint& point) {
  AtKeyFrame([&] {
    TFloatPoint pos;
    const bool done = mode == 0 ? PositionFromTopLeft(mObject, point, pos) : PositionFromCentreOffset(mObject, point, pos);
    // When the conversion reports failure the keyframe keeps its old values, and the caller is not
    // told.
    if (done) WriteFieldPair(kFieldPosX, pos.X, pos.Y);
  });
}

TFloatPoint TSlmObjectPropHelper::GetSize(int32_t mode) {
  TFloatPoint size;
  AtKeyFrame([&] { size = mode == 0 ? ScaledSize(mObject) : ScalePercentOfBox(mObject); });
  return size;
}

// Either mode ends in the keyframe's scale pair. A ratio already cached by GetAspect is not
// dropped here; it stays until ResetCache or Bind.
void TSlmObjectPropHelper::SetSize(int32_t mode, const TFloatPoint& size) {
  AtKeyFrame([&] {
    double scaleX = 0, scaleY = 0;
    const bool done = mode == 0 ? SizeToScale(mObject, scaleX, scaleY, size.X, size.Y)
                                : PercentOfBoxToScale(mObject, scaleX, scaleY, size.X, size.Y);
    if (done) WriteFieldPair(kFieldScaleX, scaleX, scaleY);
  });
}

double TSlmObjectPropHelper::GetAspect(bool bySize, int32_t mode) {
  // Slot 0 holds the scale ratio, slot 1 the ratio of the pixel size and slot 2 that of the
  // percent size, so the modes do not overwrite each other.
  double& cached = mAspectCache[bySize ? (mode == 0 ? 1 : 2) : 0];
  if (cached >= 0) return cached;
  SLM_ASSERT(mObject != nullptr && mObject->Props != nullptr, "Property helper without a runtime object");
  double width = 0, height = 0;
  if (bySize) {
    const TFloatPoint size = GetSize(mode);
    width = size.X;
    height = size.Y;
  } else {
    const std::vector<TSlmKeyFrame*>& frames = mObject->Props->KeyFrames;
    const TSlmKeyFrame* keyFrame =
        mKeyFrameIndex >= 0 && mKeyFrameIndex < static_cast<int32_t>(frames.size()) ? frames[static_cast<size_t>(mKeyFrameIndex)]
                                                                                     : nullptr;
    // This path reads the keyframe's fields without moving the object in time. Both start at 0, so
    // fields that are not filled in lead to the ratio 1 below.
    float x = 0, y = 0;
    TryKeyFrameFieldValue(keyFrame, kFieldScaleX, x);
    TryKeyFrameFieldValue(keyFrame, kFieldScaleY, y);
    width = x;
    height = y;
  }
  // The limit avoids dividing by almost nothing and also turns negative sizes into 1, which keeps
  // the cached value positive. A size of 1920 by 1080 gives about 1.7778.
  cached = width <= 0.0001 || height <= 0.0001 ? 1.0 : width / height;
  return cached;
}

// --- TSlmSimplePropHelper ----------------------------------------------------------------------

TSlmSimplePropHelper::TSlmSimplePropHelper(TRunningSlideFn slide) : mSlide(std::move(slide)) {
  SLM_ASSERT(mSlide != nullptr, "Property helper without a slide view");
}

void TSlmSimplePropHelper::ReadContentSize(TPoint& size) {
  // Objects that are neither picture nor video keep this (0, 0), on which FrameHeight, LoadAspect
  // and CropScale assert.
  size = TPoint{};
  if (mObject == nullptr) return;
  if (dynamic_cast<TSlmImage*>(mObject) == nullptr && dynamic_cast<TSlmVideo*>(mObject) == nullptr) return;
  TFloatPoint content;
  mObject->GetContentSize(content);
  size = TPoint{static_cast<int32_t>(content.X), static_cast<int32_t>(content.Y)};
}

void TSlmSimplePropHelper::Bind(TSlmObjectProps* props) {
  // Binding the same object again with an unchanged size returns early, so a loaded aspect and
  // crop survive repeated calls.
  if (props == mProps) {
    TPoint size;
    ReadContentSize(size);
    if (size == mContent) return;
    mContent = size;
  } else {
    mProps = props;
    mObject = FindRuntimeObject(mSlide(), props);
    ReadContentSize(mContent);
  }
  // The aspect may be derived from the content size, so a new size makes the cached one invalid
  // just as a new object does.
  mAspectDirty = true;
  mCropDirty = true;
}

TPoint TSlmSimplePropHelper::GetContentSize() { return mContent; }

TArgbColor TSlmSimplePropHelper::GetBorderColor() {
  return TextToColorDef(WideToByteString(ReadKey(mProps, u"BorderColor")), 0xFFFFFFFF);
}

void TSlmSimplePropHelper::SetBorderColor(TArgbColor colour) {
  WriteKey(mProps, u"BorderColor", ColorToText(colour, 2, true).ToWide());
}

bool TSlmSimplePropHelper::GetBorderEnabled() { return mProps != nullptr && mProps->ReadObjectBool(u"EnableBorder", false); }

void TSlmSimplePropHelper::SetBorderEnabled(bool on) { WriteKey(mProps, u"EnableBorder", on ? u"1" : u"0"); }

double TSlmSimplePropHelper::FrameHeight(int line) {
  if (mAspectDirty) LoadAspect();
  const double w = mContent.X, h = mContent.Y;
  SLM_ASSERT(h > 0, "Border width of a picture without size (line " + std::to_string(line) + ")");
  // The height of the largest frame with this aspect that fits the picture. For 1600 by 900 and
  // 4:3 the picture is wider, so it is 900; for an aspect of 2 it is 1600 / 2 = 800.
  return w / h >= mAspect ? h : w / mAspect;
}

float TSlmSimplePropHelper::GetBorderWidth(int32_t mode) {
  // 3.4 percent stands in when no border width is stored. Modes other than 1 return the percentage
  // itself.
  const double stored = ReadFloatKey(mProps, u"BorderWidth", 3.4);
  if (mode != 1) return static_cast<float>(stored);
  return static_cast<float>(FrameHeight(795) * stored * 0.01);
}

void TSlmSimplePropHelper::SetBorderWidth(int32_t mode, float value) {
  double stored = value;
  // The reverse of GetBorderWidth: 45 pixels on a frame height of 900 are stored as 5. The upper
  // limit below applies to this percentage, not to the pixels.
  if (mode == 1) stored = value / FrameHeight(804) * 100;
  WriteFloatKey(mProps, u"BorderWidth", std::min<double>(stored, kMaxBorderWidth));
}

bool TSlmSimplePropHelper::GetAspectEnabled() { return mProps != nullptr && mProps->ReadObjectBool(u"EnableAspect", false); }

void TSlmSimplePropHelper::SetAspectEnabled(bool on) {
  WriteKey(mProps, u"EnableAspect", on ? u"1" : u"0");
  if (on) {
    // The ratio must be loaded before it is written; without a stored one this starts from the
    // picture's own proportions.
    if (mAspectDirty) LoadAspect();
    WriteFloatKey(mProps, u"Aspect", mAspect);
  } else {
    WriteFloatKey(mProps, u"Aspect", 0);
    // The stored 0 means "no forced aspect", so the next LoadAspect falls back to the picture's
    // proportions.
    mAspectDirty = true;
  }
}

void TSlmSimplePropHelper::LoadAspect() {
  SLM_ASSERT(mContent.Y > 0, "Aspect of a picture without size (line 641)");
  mAspect = ReadFloatKey(mProps, u"Aspect", 0);
  // A stored value of 0.001 or less counts as unset: 1600 by 900 then gives about 1.7778. The cast
  // keeps this from being an integer division.
  if (mAspect <= 0.001) mAspect = static_cast<double>(mContent.X) / mContent.Y;
  mAspectDirty = false;
}

std::u16string TSlmSimplePropHelper::GetAspectText() {
  if (mAspectDirty) LoadAspect();
  // A picture of 1920 by 1080 reads as "16:9". One of 1366 by 768 has the ratio 1.778646, which is
  // too far from 1.777778, and is shown as a number.
  if (std::fabs(mAspect) > 0.0001)
    for (const TAspItem& item : AspectTable())
      if (std::fabs(item.Value - mAspect) <= 0.0001) return item.Name;
  return FormatFixed(mAspect, 6, LocalFormats().DecimalSeparator);
}

void TSlmSimplePropHelper::SetAspectText(const std::u16string& text) {
  if (mAspectDirty) LoadAspect();
  double value = 0;
  // Text that is no ratio resets the aspect to the picture's proportions instead of keeping the
  // previous one. "EnableAspect" is not touched here.
  if (!ParseAspectText(text, value)) {
    SLM_ASSERT(mContent.Y > 0, "Aspect of a picture without size (line 729)");
    value = static_cast<double>(mContent.X) / mContent.Y;
  }
  mAspect = value;
  WriteFloatKey(mProps, u"Aspect", mAspect);
}

bool TSlmSimplePropHelper::GetCropEnabled() { return mProps != nullptr && mProps->ReadObjectBool(u"EnableCrop", false); }

void TSlmSimplePropHelper::SetCropEnabled(bool on) { WriteKey(mProps, u"EnableCrop", on ? u"1" : u"0"); }

void TSlmSimplePropHelper::LoadCropRect() {
  std::fill(std::begin(mCrop), std::end(mCrop), 0.0f);
  const std::u16string text = ReadKey(mProps, u"CropRect");
  std::vector<std::u16string> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(u',', start);
    // Empty fields are kept, so "5,,0,0" still has four. A missing key gives one empty field, and
    // all sides stay 0.
    fields.push_back(text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  // With any other number of fields the whole value is ignored; a single unreadable field leaves
  // just its own side at 0.
  if (fields.size() == 4) {
    for (size_t i = 0; i < 4; ++i) {
      double v = 0;
      if (ParseLocalNumber(fields[i], v)) mCrop[i] = static_cast<float>(v);
    }
  }
  mCropDirty = false;
}

// For 1600 by 900 and 4:3 the frame is 1200 wide, so left and right use 12 pixels per percent and
// top and bottom 9. With an aspect of 2 the frame is 800 high, and top and bottom use 8.
double TSlmSimplePropHelper::CropScale(int32_t side) {
  const double w = mContent.X, h = mContent.Y;
  SLM_ASSERT(w > 0 && h > 0, side % 2 == 0 ? "Crop of a picture without size (line 832)"
                                            : "Crop of a picture without size (line 853)");
  if (mAspectDirty) LoadAspect();
  const double a = mAspect, e = w / h;
  const bool horizontal = side % 2 == 0;
  // With a forced aspect the frame, not the whole picture, is what the percentages refer to.
  if (std::fabs(a) > 0.001) {
    if (horizontal && a < e) return h * a / 100;
    if (!horizontal && a > e) return w / a / 100;
  }
  return (horizontal ? w : h) / 100;
}

float TSlmSimplePropHelper::GetCropSide(int32_t mode, int32_t side) {
  SLM_ASSERT(side >= 0 && side <= 3, "Crop side out of range");
  if (mCropDirty) LoadCropRect();
  const double scale = mode == 1 ? CropScale(side) : 1.0;
  return static_cast<float>(scale * mCrop[side]);
}

void TSlmSimplePropHelper::SetCropSide(int32_t mode, int32_t side, float value) {
  SLM_ASSERT(side >= 0 && side <= 3, "Crop side out of range");
  if (mCropDirty) LoadCropRect();
  const double scale = mode == 1 ? CropScale(side) : 1.0;
  // In mode 1 at 12 pixels per percent, 120 pixels become 10. The limits apply after the division,
  // so they hold for both modes.
  const float v = static_cast<float>(std::clamp(value / scale, 0.0, 100.0));
  mCrop[side] = v;
  const int32_t opposite = (side + 2) % 4;
  // Opposite sides are two apart, 0 with 2 and 1 with 3. Setting left to 70 cuts a right side of
  // 50 down to 30, so the two never add up to more than 100.
  mCrop[opposite] = std::min(100 - v, mCrop[opposite]);
  std::u16string text;
  // The whole list is rewritten in the order LoadCropRect reads it. The cached sides already hold
  // the new values, so the crop is not marked dirty.
  for (int i = 0; i < 4; ++i) text += (i ? u"," : u"") + NumberText(mCrop[i]);
  WriteKey(mProps, u"CropRect", text);
}

}  // namespace slm
