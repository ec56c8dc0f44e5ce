// The time ruler: tick marks and time labels in the header panel of a track list. It keeps no time
// of its own: it draws from the scale its owner gives it and from the owner's horizontal scroll
// offset, and picks which tick levels to draw and label from the zoom. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {

class TFrameTrackList;

class TScrollBoxTimeLine : public TStyledControl {
 public:
  // The owner is required (assertion); the ruler sits in its header panel with its styles.
  explicit TScrollBoxTimeLine(TFrameTrackList* owner);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  // Recomputes the height and the two label widths; repaints when a width changed.
  void SettingsChanged() override;

  void SetScale(double pixelsPerMs);
  // Negative values become 0; only a change acts.
  void SetBottomStrip(int32_t height, TArgbColor colour);
  void SetTopGap(int32_t pixels);
  // One level of ticks every step ms whose bottoms stand at bottom; labels in the font when it is
  // given. 0 when at most one tick position is in view, else 2 when labels fit and 1 when not.
  int32_t DrawTickLevel(TDrawSurface* surface, const TFontParams* font, TArgbColor colour, int32_t bottom,
                        int32_t length, int32_t step, int32_t offset);

  TFrameTrackList* Owner = nullptr;
  double Scale = 0;
  int32_t ShortLabelWidth = 0;
  int32_t LongLabelWidth = 0;
  int32_t TopGap = 7;
  int32_t BottomStripHeight = 0;
  TArgbColor BottomStripColour = 0;
  TArgbColor BackgroundColour = 0;
  int32_t LabelGap = 0;

 protected:
  ~TScrollBoxTimeLine() override = default;
  // Draws one label (a seam for tests that read what was labelled).
  virtual void DrawLabel(TDrawSurface* surface, TTextElement* element, const std::u16string& text,
                         const TPoint& at, const TRect& clip);

 private:
  void UpdateHeight();
  bool UpdateLabelWidths();
  void FollowHeader();
  int32_t MeasureText(const std::u16string& text);
};

// The label of tick time t (ms) at a level of that step: "0" or "3m" for minute steps; "1:05"
// for steps of a second up to a minute, nothing on whole minutes; "0:01.250" below a second,
// nothing on whole seconds or on multiples of ten steps.
std::u16string RulerLabel(int64_t t, int32_t step);

}  // namespace slm
