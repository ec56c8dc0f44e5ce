// The classic progress-bar painter: a sunken well with coloured segments (colour kinds 0 to 2) or a
// continuous bar (kinds 3 and 4), gliding to a higher position over 200 ms and running a marquee
// block of five segments. One tick handler per painter steps all its drawers while any is left.
#pragma once
#include <cstdint>

#include "toolkit/painters/kvThemedProgressBarTheme.h"

namespace slm {

class TDirectBitmap;
class TProgressBarStdTheme;

// Colour kinds: 0 the styles' highlight, 1 red, 2 yellow, 3 blue, 4 red; 0..2 draw segments.
constexpr uint8_t kProgressKindCount = 5;
TArgbColor ProgressKindColour(TControlStyles* styles, uint8_t kind);
bool ProgressKindSegmented(uint8_t kind);

struct TProgressSegments {
  int32_t Width = 0;  // s
  int32_t Gap = 0;    // g
  int32_t Count = 0;  // n
};
// For a bar of w x h: none unless both sides exceed 8.
TProgressSegments ProgressSegmentLayout(int32_t width, int32_t height);
// (n + 5) x (s + g).
double ProgressMarqueePeriod(int32_t width, int32_t height);

class TStdProgressAnimator : public TProgressAnimator {
 public:
  TStdProgressAnimator() = default;
  // Glides only towards the growing side; otherwise jumps.
  void SetTarget(uint32_t duration, bool reverse, float target, bool& jumped) override;
  void StartMarquee(double period, double speed, bool reverse) override;
  float Value() override;
  double MarqueeOffset() override;
  bool IsAnimating() override { return MarqueeMode || Gliding; }

  bool Gliding = false;
  uint32_t StartTick = 0;
  float Target = 0;
  float StartValue = 0;
  uint32_t Duration = 0;
  double Period = 0;
  double Speed = 0;
  bool MarqueeMode = false;
  bool Reverse = false;

 protected:
  ~TStdProgressAnimator() override = default;
};

class TStdDrawer : public TProgressBarDrawer {
 public:
  // Takes over the animator's reference.
  TStdDrawer(TProgressBarStdTheme* theme, TProgressAnimator* animator);
  // Leaves the painter.
  void Dispose() override;
  void Tick() override;
  void SetSize(const TPoint& size) override;
  void SetKind(uint8_t kind) override;
  void StartMarquee(bool reverse) override;
  void SetPosition(bool reverse, bool& jumped, float position) override;
  TImage* GetImage() override;
  virtual void Render(TDirectBitmap* bitmap);
  // The amount drawn now differs from the one drawn last.
  bool NeedsRedraw() { return CurrentAmount() != LastDrawn; }
  void DropImage();

  TProgressAnimator* Animator;
  TProgressBarStdTheme* Theme;
  TDirectBitmap* Bitmap = nullptr;
  TImage* Image = nullptr;
  TPoint Size;
  uint8_t Kind = 0;
  float Position = 0;
  bool MarqueeMode = false;
  bool Reverse = false;
  int32_t LastDrawn = -1;

 protected:
  ~TStdDrawer() override = default;
  // Segments filled, pixels filled (continuous), or the marquee block's start.
  int32_t CurrentAmount();
  // The animator's value clamped to 0..1.
  float ShownValue();
};

// Steps the drawers of its painter on every display-refresh tick.
class TAnimateHandler : public TEventHandler {
 public:
  explicit TAnimateHandler(TProgressBarStdTheme* theme) : Theme(theme) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  TProgressBarStdTheme* Theme;

 protected:
  ~TAnimateHandler() override = default;
};

class TProgressBarStdTheme : public TProgressBarTheme {
 public:
  explicit TProgressBarStdTheme(TControlStyles* styles);
  void Dispose() override;
  // The first drawer subscribes the tick handler to the global refresh notifier.
  void AddDrawer(TProgressBarDrawer* drawer) override;
  TProgressBarDrawer* NewDrawer() override;
  void GetDefaultSize(TPoint& size) override { size = TPoint{kProgressDefaultWidth, kProgressDefaultHeight}; }
  // With no drawer left the handler unsubscribes; else every drawer ticks.
  void TickAll();
  bool Ticking() const { return mSubscribed; }

  TAnimateHandler* TickHandler = nullptr;

 protected:
  ~TProgressBarStdTheme() override = default;

 private:
  bool mSubscribed = false;
};

TProgressBarTheme* AllocProgressBarStdTheme(TControlStyles* styles);
// Puts the classic creator into AllocProgressBarTheme.
void InstallProgressBarStdTheme();

}  // namespace slm
