// Button faces: a theme is a folder with "btn.ini" and pictures holding the nine parts of a button
// (corners, edges, centre) in three states. TButtonProducer composes the face of one width, state
// and colour shift, widening the edges and the centre by repeating one column; the height is always
// the theme's. A face is named by a "Button: " name, made on whichever thread loads it.
//
// Part pictures are shared through one process-wide part cache, guarded by a lock (faces are made
// on several loader threads at once). Part rectangles read from "btn.ini" are clipped to their
// picture and to the face, so a damaged theme composes what it can instead of reading or writing
// outside a bitmap.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"
#include "slide/generated/DropShadow2.h"

namespace slm {

class TImage;
class TStream;
class TTextProducer;

inline constexpr char16_t kButtonNamePrefix[] = u"Button: ";

struct TBtnIniString {
  std::u16string Picture;  // relative to the theme folder
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;   // exclusive
  int32_t Bottom = 0;  // exclusive
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
};

// Part indexes within a state, and the states.
enum TButtonPart : int32_t { kPartLeftTop, kPartTop, kPartRightTop, kPartRight, kPartRightBottom, kPartBottom,
                             kPartLeftBottom, kPartLeft, kPartCenter, kPartCount };
constexpr int32_t kButtonStateCount = 3;  // normal, hover, clicked

// (part file name as built: theme + "\" + file) -> the part's picture (the caller holds it) or nil.
using TButtonPartLoader = std::function<TImage*(const std::u16string& name)>;

struct TButtonNameParams {
  std::u16string Theme;
  int32_t State = 0;
  int32_t Width = 0;
  int32_t Hue = 0;
  int32_t Saturation = 0;
  int32_t Lightness = 0;
};
// "Button: " theme:state:width:hue:saturation:lightness.
void BuildButtonName(const TButtonNameParams& params, std::u16string& name);
// An unreadable number gives 0.
void ParseButtonName(const std::u16string& name, TButtonNameParams& params);

class TButtonProducer : public TRefObject {
 public:
  TButtonProducer();
  void Dispose() override;

  // Reads "btn.ini" from the stream (its parts and text settings); false, leaving the producer
  // unloaded, when the stream holds no document.
  bool LoadTheme(TStream* stream, const std::u16string& theme);
  // The face (the caller holds it): "Incorrect Image: " + file when a part picture is not theme
  // width x theme height or cannot be had.
  TImage* MakeButton(int32_t state, int32_t width, int32_t hue, int32_t saturation, int32_t lightness);
  // One line in the default font, yellow on blue, at scale 1 (a plain picture without fonts).
  TImage* MakeMessagePicture(const std::u16string& text);

  TBtnIniString Parts[kButtonStateCount * kPartCount];
  TRgbColor TextColor{0, 0, 0};
  float BtnOffset = 0;
  float BtnMinWidth = 0;
  uint8_t Filtering = 2;  // 0 nearest, 1 bilinear, 2 default
  int32_t ThemeWidth = 0;
  int32_t ThemeHeight = 0;
  std::u16string Theme;
  bool Loaded = false;
  TButtonPartLoader PartLoader;
  TStopCheck Stop;

 protected:
  ~TButtonProducer() override = default;

 private:
  TTextProducer* mTextProducer = nullptr;
};

class TButtonProducerHost : public TRefObject {
 public:
  TButtonProducerHost(TButtonPartLoader loader, TStopCheck stop);
  void Dispose() override;
  // The theme's producer (searched from the last), or a new one appended.
  TButtonProducer* GetProducer(const std::u16string& theme);

 private:
  std::mutex mLock;
  std::vector<TButtonProducer*> mProducers;  // owned
  TButtonPartLoader mLoader;
  TStopCheck mStop;

 protected:
  ~TButtonProducerHost() override = default;
};

// Empties the process-wide part cache (programs at exit, tests between themes).
void ClearButtonPartCache();
int32_t ButtonPartCacheCount();

}  // namespace slm
