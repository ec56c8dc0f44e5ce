// New slide objects with their default parameters, made directly in the project document, and the
// replacement of an existing object's file. Names come from the language texts of section
// "Objects" (a missing text shows as "?key@section") and, for most kinds, a running number.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TIniItem;
class TIniList;
class TIniObject;

struct TAniInfo {
  int32_t Columns = 0;
  int32_t Rows = 0;
  int32_t FrameCount = 0;
  int32_t RepeatCount = 0;
  std::string Interval;  // the per-frame times, or one number
};

// The common defaults and the first keyframe; a null object is an assertion failure.
void InitObjectDefaults(TIniObject* object);
TIniObject* NewImageObject(TIniList* parent, const std::u16string& fileName);
// A duration of 0 or less takes the file's own.
TIniObject* NewVideoObject(TIniList* parent, const std::u16string& fileName, int32_t durationMs);
// Null for an empty name; a video for video extensions and for animated GIFs above 1 MiB.
TIniObject* NewMediaObject(TIniList* parent, const std::u16string& fileName, int32_t durationMs);
// The main object of a new slide for the file (NewMediaObject below the root) with "ImageIndex" 1;
// identifier receives its GUID (empty, with null, for an empty name).
TIniObject* AddMainObject(TIniList* root, const std::u16string& fileName, int32_t durationMs, std::u16string& identifier);
TIniObject* NewTextObject(TIniList* parent);
TIniObject* NewBoxObject(TIniList* parent, int32_t width, int32_t height, bool isFrame);
TIniObject* NewButtonObject(TIniList* parent, const std::u16string& themesFolder, const std::u16string& theme);
TIniObject* NewMaskContainer(TIniList* parent, int32_t width, int32_t height, const std::u16string& fileName);
TIniObject* NewPresetMaskObject(TIniList* parent, const std::u16string& descriptor);
// Placed before the first selected object of the list, or appended without a selection.
TIniObject* NewSplitterObject(TIniList* list, TIniItem* firstSelected);

// 0 nothing changed, 1 the file was replaced, 2 the object changed its kind.
int32_t ReplaceObjectFile(TIniObject* object, const std::u16string& fileName, TIniList* slideSection, bool allOfNumber);
void ReplaceFileOfImageIndex(TIniList* node, const std::u16string& fileName, int32_t number);
void ConvertObjectToVideoFile(TIniObject* object, const std::u16string& fileName);
void ConvertObjectToImageFile(TIniObject* object, const std::u16string& fileName, bool isMask);
bool GetGifAnimationInfo(const std::u16string& fileName, TAniInfo& info);
std::u16string PresetMaskTitle(const std::u16string& descriptor);
// kind 0 Box, 1 Text outside buttons, 2 Button, 3 ViewPort.
int32_t MaxObjectNumber(TIniList* node, int32_t kind);
TIniList* GetInsertPlace(TIniList* node, int32_t& index);
// The file's duration in ms (frame count / frames per second).
int32_t VideoFileDurationMs(const std::u16string& fileName);

}  // namespace slm
