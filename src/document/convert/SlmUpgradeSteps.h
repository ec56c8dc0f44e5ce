// The steps of the project upgrade pass and the helpers they share (internal to the converters).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace slm {
class TIniFile;
class TIniItem;
class TIniList;
class TIniObject;
class TIniSection;
}  // namespace slm

namespace slm::convert {

// What the pass works out at its start and what its steps share.
struct TUpgradeContext {
  TIniFile* Document = nullptr;
  std::u16string ProjectFile;
  std::u16string OldProjectFolder;
  std::u16string ButtonsFolder;
  std::u16string ModsFolder;
  TPoint Screen{0, 0};
  bool FullScreen = false;
  bool CustomEffectFile = false;
  bool FixedSize = false;
  int32_t StoredVersion = 0;
  // Times of the slide in work (speed curves).
  int32_t InTime = 0;
  int32_t OutTime = 0;
  int32_t Duration = 0;
  std::vector<std::u16string>* Warnings = nullptr;
};

// --- helpers --------------------------------------------------------------------------------------
void Warn(TUpgradeContext& ctx, const std::u16string& text);
int32_t RdInt(TIniList* node, const std::u16string& key, int32_t def);
// A decimal with "." or ",".
double RdFloat(TIniList* node, const std::u16string& key, double def);
std::u16string RdStr(TIniList* node, const std::u16string& key, const std::u16string& def = u"");
bool HasKey(TIniList* node, const std::u16string& key);
void WrInt(TIniList* node, const std::u16string& key, int64_t value);
void WrStr(TIniList* node, const std::u16string& key, const std::u16string& value);
// Decimal text of at most six decimals, trailing zeros removed.
std::u16string NumText(double value);
void WrNum(TIniList* node, const std::u16string& key, double value);
// Every key of that name.
void DeleteKey(TIniList* node, const std::u16string& key);
// Moves a key's value to another node under a new name (nothing when missing).
void MoveKey(TIniList* from, const std::u16string& key, TIniList* to, const std::u16string& newKey);
bool IsClass(TIniItem* item, const std::u16string& cls);
bool IsKeyFrame(TIniItem* item);
std::vector<TIniObject*> ChildObjects(TIniList* node);
std::vector<TIniObject*> KeyFrames(TIniList* node);
// Every object below the node, depth first; keyframes only with the flag.
std::vector<TIniObject*> AllObjects(TIniList* node, bool withKeyFrames);
TIniObject* FirstChildOfClass(TIniList* node, const std::u16string& cls);
std::vector<std::u16string> SplitText(const std::u16string& text, char16_t separator);
double TextToFloat(const std::u16string& text, double def);
int32_t TextToInt(const std::u16string& text, int32_t def);
std::u16string JoinTexts(const std::vector<std::u16string>& parts, const std::u16string& separator);
// "Slide1", "Slide2", ... up to the first missing one.
void ForEachSlide(TIniFile* document, const std::function<void(TIniSection* slide, int32_t n)>& visit);
// Removes an item from its list and releases it.
void RemoveItem(TIniItem* item);
// Moves an item to the end of another list.
void MoveItem(TIniItem* item, TIniList* target);
// The first object of class "Root" of a section, or null.
TIniObject* FirstRoot(TIniList* section);
// A Windows colour value (blue in the high byte) as "r,g,b".
std::u16string ColorRgbText(int64_t windowsColor);
// The pixel size of a node by its class (buttons from their theme, boxes and frames from "Size",
// texts from "BitmapSize", pictures from their file); (0, 0) when unknown.
TPoint GetOldObjectSize(TUpgradeContext& ctx, TIniObject* node);

// --- text measuring ------------------------------------------------------------------------------
struct TTextBlockParams {
  std::u16string FontName = u"Arial";
  int32_t FontSize = 18;
  uint8_t Style = 0;
  std::vector<std::u16string> Lines;
  int32_t LineSpacing = 0;
  int32_t Alignment = 1;
};
// Lines measured at twice the size, halves kept: width, height and line height of the block.
void MeasureTextBlock(const TTextBlockParams& params, int32_t& width, int32_t& height, int32_t& lineHeight);
// Old line-joined text ("^&" between lines, surrounding quotes) as lines.
void SplitCaretLines(const std::u16string& text, std::vector<std::u16string>& lines);
uint8_t FontStyleFromNames(const std::u16string& names);

// --- steps ---------------------------------------------------------------------------------------
// Geometry and small flags.
void Step11FitModes(TUpgradeContext& ctx);
void Step12ShadowSizes(TUpgradeContext& ctx);
void Step13ScreenKeys(TUpgradeContext& ctx);
void Step14ButtonScales(TUpgradeContext& ctx);
void Step15Crops(TUpgradeContext& ctx);
void Step16AnimatedPictures(TUpgradeContext& ctx);
void Step17ImageFiltering(TUpgradeContext& ctx);
void Step18ExclusiveMode(TUpgradeContext& ctx);
void Step21MainPictures(TUpgradeContext& ctx);
void Step27FrameAtlases(TUpgradeContext& ctx);
// Transitions and backgrounds.
void Step22Transitions(TUpgradeContext& ctx);
void Step22ShowTransitions(TUpgradeContext& ctx);
void Step24CustomEffects(TUpgradeContext& ctx);
void Step25EffectLibrary(TUpgradeContext& ctx);
// The effect file's slide as a section "effect_" + GUID of the document; false when not found.
bool EmbedCustomEffect(TUpgradeContext& ctx, const std::u16string& file, std::u16string& guid);
// The library node TheEffect:AnEffect of "Main", made when missing.
TIniObject* LibraryNode(TIniFile* document);
// Sound, comments, containers, times and dialogs.
void Step16MusicLists(TUpgradeContext& ctx);
void Step19MusicItems(TUpgradeContext& ctx);
void Step20SoundComments(TUpgradeContext& ctx);
void Step22CropsAndComments(TIniList* section);
void Step22ShowDefaults(TUpgradeContext& ctx);
void Step23Containers(TUpgradeContext& ctx);
void ContainerRewrite(TIniList* section);
void Step26Times(TUpgradeContext& ctx);
void Step30VideoTracks(TUpgradeContext& ctx);
void Step32Dialogs(TUpgradeContext& ctx);
// Keyframes, filters, masks, video and boxes.
void Step28SpeedCurves(TUpgradeContext& ctx);
void Step29ViewPorts(TUpgradeContext& ctx);
void Step31RestoreAlpha(TUpgradeContext& ctx);
void Step33Boxes(TUpgradeContext& ctx);
// The speed table cell of a row and column (0..100): acceleration and deceleration handles.
void SpeedTableCell(int32_t row, int32_t column, uint8_t& p, uint8_t& q);

// The 4.48-era converter.
void ConvertProject448(TUpgradeContext& ctx);

}  // namespace slm::convert
