// Colour filters of keyframes: the filter base TObjectFilter (bound to a "Filter" node of the
// document, with an identity, a revision and parameter descriptions), the registered filter
// classes ("Levels", "Colorization", "BrightContrast", "HSL", "Colorisation2", "Colorisation3",
// "Invert"), chains of filters, and the in-place hue/saturation/lightness shift of a bitmap.
//
// A chain is a colour mapping: the renderer runs it over a lookup image, a 256-pixel ramp for the
// per-channel filters (level 2) or a 32 x 32 x 32 cube for the colour-mixing ones (level 3).
// A keyframe's chain is linked from its last node back to the first: ApplyChain runs it from the
// far end, so in document order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"
#include "imaging/pixels/kvColorTypes.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TIniObject;
class TIniList;
class TDirectBitmap;
class TBitmap;

constexpr int32_t kFilterParamString = 0;
constexpr int32_t kFilterParamInt = 1;
constexpr int32_t kFilterParamFloat = 2;
constexpr int32_t kFilterParamColor = 3;
constexpr int32_t kFilterParamCombo = 4;

// Levels of a filter: a value modifier, a per-channel mapping, a colour-mixing mapping.
constexpr int32_t kFilterLevelValue = 1;
constexpr int32_t kFilterLevelChannel = 2;
constexpr int32_t kFilterLevelMixing = 3;

struct TFilterParamInfo {
  TByteString Key;
  std::u16string Caption;
  int32_t Type = kFilterParamString;
  double Min = 0;
  double Max = 100;
  double Default = 0;
  std::vector<std::u16string> ComboValues;
  std::vector<std::u16string> ComboCaptions;
};
using TFilterParamInfoArray = std::vector<TFilterParamInfo>;

class TObjectFilter : public TRefObject {
 public:
  // Frees the rest of the chain, then inherited.
  void Dispose() override;
  // Processes the first rows of a 32-bit image (width pixels each, bytes blue, green, red, alpha).
  // The base does nothing.
  virtual void Apply(TDirectBitmap* image, int32_t width, int32_t rows);
  // A value (modifiers); 0 in the base.
  virtual double Evaluate();
  // Reads the parameters from the node; true when ready.
  virtual bool Prepare() = 0;
  virtual int32_t Level();
  virtual int32_t ParamCount();
  virtual void GetParamInfo(TFilterParamInfoArray& info);
  virtual void GetCaption(std::u16string& text);
  // A parameter's value as text (a Combo shows the caption of its value); empty beyond the list.
  virtual void GetParamText(int32_t index, std::u16string& text);
  // Stores a parameter (a Combo caption becomes its value); positive when it changed, which bumps
  // the revision.
  virtual int32_t SetParamText(int32_t index, const std::u16string& text);

  TByteString Identity;
  TIniObject* Node = nullptr;  // belongs to the document
  TObjectFilter* Next = nullptr;  // owned
  int64_t Revision = 0;
  int64_t PreparedRevision = 0;  // Revision + 1 at the last preparation, 0 never
  std::u16string Caption;
  uint8_t Disabled = 0;

 protected:
  ~TObjectFilter() override = default;
};

// A filter made by the registry.
using TObjectFilterCreator = TObjectFilter* (*)();

class TFilterInfo : public TRefObject {
 public:
  TObjectFilterCreator Creator = nullptr;
  std::u16string Name;
  std::u16string Caption;
  TFilterInfo* Next = nullptr;
};

// Adds a registry entry (newest first); an empty caption is the name.
void RegisterObjectFilter(TObjectFilterCreator creator, const std::u16string& name, const std::u16string& caption);
// The registry's first entry (the built-in filters are registered on first use).
TFilterInfo* ObjectFilterRegistry();
// The registered filter named like the node (without case), captioned and bound; nil for an
// unregistered name.
TObjectFilter* CreateObjectFilter(TIniObject* node);
// Binds a filter to a node and prepares it when its revision is new; false when a filter that has
// an identity meets a node of another identity or revision (nothing changes then).
bool Bind(TObjectFilter* filter, TIniObject* node);
// The highest level along the chain, disabled filters skipped; a level 3 ends the walk. A level
// above 1 after a level 1 is an assertion ("Error: Value filters can`t be combined").
int32_t ChainLevel(TObjectFilter* chain);
// Applies the chain from its far end to its head, disabled filters skipped.
void ApplyChain(TObjectFilter* chain, TDirectBitmap* image, int32_t width, int32_t rows);
// The decimal sum of the chain's revisions; empty when it is 0.
void ChainRevisionKey(TObjectFilter* chain, std::u16string& text);
// Identity and decimal revision (empty for no filter); true when text had to change.
bool FilterRevisionKey(TObjectFilter* filter, std::u16string& text);
// Revision + 1, written to "$rev".
void BumpRevision(TObjectFilter* filter);
// The node's "state" key (1 when missing).
bool IsStateOn(TObjectFilter* filter);
void SetState(TObjectFilter* filter, bool on);
// The chain in the opposite order; returns the new head.
TObjectFilter* ReverseChain(TObjectFilter* chain);
// Detaches the head and answers it; chain becomes the rest.
TObjectFilter* TakeFirst(TObjectFilter*& chain);
// Frees the filter (and its chain) and clears the reference.
void FreeFilter(TObjectFilter*& filter);

// Removes a key of a document node (nothing when absent or no node).
void RemoveNodeKey(TIniList* node, const std::u16string& name);

// The colourisation presets: "GrayScale;#808080", "Sepia;155,130,99", "Cyan;#6B7E92", "Custom".
const std::vector<std::u16string>& ColorizationPresets();

// Per-channel filters: gain and offset per channel (blue, green, red).
class TLinearGenerator : public TObjectFilter {
 public:
  void Apply(TDirectBitmap* image, int32_t width, int32_t rows) override;
  float Gain[3] = {1, 1, 1};
  float Offset[3] = {0, 0, 0};
};

class TLevelsGenerator : public TObjectFilter {
 public:
  bool Prepare() override;
  void Apply(TDirectBitmap* image, int32_t width, int32_t rows) override;
  int32_t ParamCount() override;
  void GetParamInfo(TFilterParamInfoArray& info) override;
  int32_t Min = 0;
  int32_t Med = 0;
  int32_t Max = 255;
};

class TBrightContrastGenerator : public TLinearGenerator {
 public:
  bool Prepare() override;
  int32_t ParamCount() override;
  void GetParamInfo(TFilterParamInfoArray& info) override;
};

class TInvertColor : public TLinearGenerator {
 public:
  bool Prepare() override;
};

// Colour-mixing filters move each channel towards a target by Amount percent.
class TColorizationGenerator : public TObjectFilter {
 public:
  bool Prepare() override;
  void Apply(TDirectBitmap* image, int32_t width, int32_t rows) override;
  int32_t Level() override;
  int32_t ParamCount() override;
  void GetParamInfo(TFilterParamInfoArray& info) override;
  // Caption, then ": " and the localised preset when "Preset" is set.
  void GetCaption(std::u16string& text) override;
  // A changed parameter removes the node's "Preset".
  int32_t SetParamText(int32_t index, const std::u16string& text) override;
  TArgbColor Color = 0;
  int32_t Amount = 100;

 protected:
  // The target of channel value v whose filter channel is c; y is the pixel's luminance.
  virtual int32_t Target(int32_t v, int32_t c, int32_t y);
};

class TColorMultiply : public TColorizationGenerator {
 protected:
  int32_t Target(int32_t v, int32_t c, int32_t y) override;
};

class TDoubleColorMultiply : public TColorizationGenerator {
 protected:
  int32_t Target(int32_t v, int32_t c, int32_t y) override;
};

class THSLGenerator : public TObjectFilter {
 public:
  bool Prepare() override;
  void Apply(TDirectBitmap* image, int32_t width, int32_t rows) override;
  int32_t Level() override;
  int32_t ParamCount() override;
  void GetParamInfo(TFilterParamInfoArray& info) override;
  int32_t HueShift = 0;
  int32_t SaturationShift = 0;
  int32_t LightnessShift = 0;
};

// The luminance weights of "Colorization" (16.16 fixed point; they sum to 65536 so that white
// stays 255).
constexpr int32_t kLumaRed = 13933;
constexpr int32_t kLumaGreen = 46871;
constexpr int32_t kLumaBlue = 4732;

// Red, green, blue (0..255) to hue, saturation, lightness on 0..255 scales, and back.
void RGBToHSL255(int32_t r, int32_t g, int32_t b, int32_t& h, int32_t& s, int32_t& l);
void HSL255ToRGB(int32_t h, int32_t s, int32_t l, int32_t& r, int32_t& g, int32_t& b);

// Shifts hue (degrees), saturation and lightness (percent) of a rectangle of an "A8R8G8B8" bitmap
// in place; the rectangle is clipped to the bitmap. After each row the load-progress callback is
// asked with progressData; false stops. Nothing when all shifts are 0 or the format differs.
void AdjustBitmapHSL(TBitmap* bitmap, const TRect& rect, void* progressData, int32_t hue, int32_t saturation,
                     int32_t lightness);

}  // namespace slm
