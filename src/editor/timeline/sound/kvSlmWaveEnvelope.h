// The volume envelope editor that lies over a sound clip of the timeline: a line of key points
// giving the clip's gain along the time of its file, and two handles setting the clip's fade-in and
// fade-out. A press on the line adds a point, points and handles are dragged, the right button
// deletes a point; hints show the time and gain under the mouse.
//
// Points are (time, level): time in 1/44100 s from the beginning of the file, level the gain times
// 65536 (unity 65536, at most 131072). A lone point with a negative time stands for a constant
// level over the whole clip. Stored form: "time:level" pairs joined by ",", the text the composite
// audio reads as a volume curve; the empty text means no envelope (the clip's volume applies).
//
// The editor draws and hit-tests the band from x = -4 to width + 4 and y = -5 to height + 5, so its
// parent must not clip it to its own rectangle. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/timeline/sound/kvGraphPointList.h"
#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {

class TImage;
class TSlideEventsCaller;
class TTextElement;

// Display settings shared by every envelope editor of one timeline.
class TEnvelopeParams : public TRefObject {
 public:
  std::u16string FadeInLabel = u"Fade In";
  std::u16string FadeOutLabel = u"Fade Out";
  // Levels in dB when set, in percent otherwise.
  bool DbMode = false;

 protected:
  ~TEnvelopeParams() override = default;
};

// The hint panel: a first text and, right after it, a second one in brown.
class TPointHint : public TFramePanel {
 public:
  TPointHint(TDrawFrame* frame, TControlStyles* styles);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  int32_t HitTestMouse(TMouseData*) override { return 0; }
  // Replaces both texts and sizes the panel to them.
  void SetTexts(const std::u16string& first, const std::u16string& second);

  std::u16string FirstText;
  std::u16string SecondText;
  static constexpr TRgbColor kSecondColour{0, 66, 131};  // B, G, R

 protected:
  ~TPointHint() override = default;

 private:
  TTextElement* mFirst = nullptr;
  TTextElement* mSecond = nullptr;
};

// One cached tile of the rendered envelope.
struct TEnvItem {
  TImage* Image = nullptr;
  int32_t Tile = 0;
};
using TEnvItemArray = std::vector<TEnvItem>;

// Hit codes of the editor.
enum : int32_t {
  kEnvHitNone = 0,
  kEnvHitPoint = 1,
  kEnvHitSegment = 2,
  kEnvHitFadeIn = 3,
  kEnvHitFadeOut = 4,
};

class TWaveEnvelope : public TFrameControl {
 public:
  // The control with an empty point list; line width and point radius follow the scale factor.
  explicit TWaveEnvelope(TDrawFrame* frame);
  // Frees the point list, the hint and the tiles.
  void Dispose() override;
  void MouseEvent(TMouseData* mouse) override;
  // Hides the hover disc and the hint; a drag goes on.
  void MouseLeave() override;
  void Invalidate() override;
  int32_t HitTestMouse(TMouseData* mouse) override;
  void Paint(TDrawSurface* surface) override;

  // Key points, line and shading; drops the cached tiles.
  void SetColors(TArgbColor point, TArgbColor line, TArgbColor shading);
  // Replaces the points by the text's, levels times factor (volume percent / 100). The empty text
  // gives one constant point at the factor. Reading stops silently at the first pair that does not
  // parse.
  void LoadText(const std::string& text, double factor);
  // The stored form and the clip's volume factor: a constant level gives the empty text and that
  // level as the factor; an envelope gives its text and factor 1.
  void SaveText(double& factor, std::string& text);
  // Timeline scale in pixels per ms; sets the point list's scales, the visible band and the tiles.
  void SetScale(double scale);
  // Point index, -1 fade-in, -2 fade-out; any other value hides the hint.
  void ShowHint(int32_t index);

  TGraphPointList* Points() const { return mPoints.Get(); }
  int32_t HighestLevel() const { return mHighest; }
  int32_t DragState() const { return mDragState; }
  int32_t ChangeCount() const { return mChanges; }
  TPointHint* Hint() const { return mHint; }
  bool HoverShown() const { return mHoverShown; }
  const TPoint& HoverPos() const { return mHoverPos; }
  // Band of the visible tiles and the ring holding them.
  int32_t BandLeft() const { return mBandLeft; }
  int32_t BandWidth() const { return mBandWidth; }
  const TEnvItemArray& Tiles() const { return mTiles; }
  int32_t FadeInX() const { return mFadeInX; }
  int32_t FadeOutX() const { return mFadeOutX; }
  // The point's pixel in the control.
  TFloatPoint PointPixel(int32_t index) const;
  double ScaleFactor();

  // Given by the clip before the first paint; read back by the change callback.
  int32_t FadeIn = 0;
  int32_t FadeOut = 0;
  TSlideEventsCaller* EventsCaller = nullptr;  // not held
  TRef<TEnvelopeParams> Params;
  TFrameControl* ScrollBox = nullptr;          // not held
  // Mouse records the editor does not use (the wheel).
  std::function<void(TWaveEnvelope*, TMouseData*)> OnClipMouse;
  // The mouse x relative to the scroll box while something is dragged.
  std::function<void(TWaveEnvelope*, int32_t x)> OnPosition;
  // The scale in pixels per ms; gives the clip's start on the time axis and its offset into the file.
  std::function<double(TWaveEnvelope*, int32_t& startMs, int32_t& offsetMs)> OnTiming;
  // The envelope or a fade changed and is to be stored.
  std::function<void(TWaveEnvelope*)> OnChange;

  static constexpr int32_t kMaxLevel = 131072;
  static constexpr int32_t kUnity = 65536;
  static constexpr int32_t kEmptyTime = -67108863;
  static constexpr int32_t kDeletedTime = -2147483647;

 protected:
  ~TWaveEnvelope() override = default;

 private:
  void DropTiles();
  TPoint AbsolutePos() const;
  void ResizeRing(int32_t size);
  void UpdateBand();
  void RecomputeHighest();
  int32_t HitTest(int32_t x, int32_t y);
  // The time and level where the segment's parameter puts the mouse.
  void SegmentPoint(int32_t segment, double t, int32_t& time, int32_t& level) const;
  void DragPoint(int32_t x, int32_t y);
  void DragHandle(int32_t x);
  // Commits what the drag changed and lets a paused preview play on.
  void EndDrag();
  // Start, offset and the offset in pixels from the timing callback; its scale.
  double UpdateTiming();
  void UpdateHandles(double scale);
  void ShowHover(int32_t segment, double t);
  void HideHover();
  void PausePlayback();
  void ReportPosition(int32_t x);
  void RunChange();
  // The fade handle's square and the width of its bars.
  int32_t HandleSize();
  int32_t HandleBar();
  TImage* HandleImage(bool fadeOut);
  TImage* HoverImage();

  TRef<TGraphPointList> mPoints;
  double mScale = 0;        // timeline pixels per ms
  double mXs = 0;           // pixels per time unit
  double mYs = 0;           // pixels per level unit
  int32_t mStartMs = 0;     // the clip's start on the time axis
  int32_t mOffsetMs = 0;    // the clip's start into the file
  int32_t mOffsetPx = 0;    // the file position of the left edge
  int32_t mFadeInX = 0;
  int32_t mFadeOutX = 0;
  int32_t mBandLeft = -4;
  int32_t mBandWidth = 0;
  TEnvItemArray mTiles;
  int32_t mHighest = kUnity;

  int32_t mDragState = 0;  // 0 idle, 1 point, 2 fade handle
  int32_t mDragIndex = 0;  // the point, or -1 fade-in, -2 fade-out
  TPoint mPressPos;
  TPoint mLastPos;
  TPoint mLastAbs;  // the mouse on the screen at the last press or move
  TFloatPoint mGrab;
  uint8_t mShift = 0;
  int32_t mChanges = 0;
  bool mWasPlaying = false;

  int32_t mHitIndex = 0;
  double mHitParam = 0;
  TFloatPoint mHitGrab;

  TPointHint* mHint = nullptr;
  TImage* mHover = nullptr;
  TArgbColor mHoverColour = 0;
  bool mHoverShown = false;
  TPoint mHoverPos;
};

// Texts of the hints: ms as minutes:seconds.milliseconds, and as seconds.milliseconds with the
// minutes only when there are any; a gain (1.0 unity) in percent or dB.
std::u16string EnvelopeLongTime(int64_t ms);
std::u16string EnvelopeShortTime(int64_t ms);
std::u16string EnvelopeGainText(double gain, bool db);

}  // namespace slm
