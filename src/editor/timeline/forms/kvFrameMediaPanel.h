// TFrameMediaPanel: a small horizontal player bar (a play button, an optional second button, the
// position as text, a slider and the duration as text) for the sound-track playlist's preview and
// the voice recording page. It shows times and reports slider moves; it plays nothing itself.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {

class TFrameMediaButton;
class TFrameMediaTracker;
class TFramePanel;
class TImage;

// Icons of the toolkit's media strip that owners put on the first button.
constexpr int32_t kMediaPanelGlyphPlay = 0;
constexpr int32_t kMediaPanelGlyphPause = 1;

// "mm:ss.mmm", or "mm:ss" without milliseconds: minutes have at least two digits and no upper
// limit (3,725,040 ms is "62:05.040"); negative times count as 0.
std::u16string FormatMediaTime(int64_t ms, bool withMs);

class TFrameMediaPanel : public TFrameControl {
 public:
  // Both buttons take the strip of the kind (kMediaStrip*); the first shows play.
  TFrameMediaPanel(TDrawFrame* frame, int32_t buttonKind);
  // Releases the cached background and clears the background list.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;

  // Stores both times (ms), moves the slider (0 while the duration is 0) without notifying,
  // shows both texts and fires Change.
  void SetTimes(int64_t duration, int64_t position);
  void Layout();
  // A clickable position label underlines while the mouse is over it and rewinds on a left press.
  void SetPositionClickable(bool on);
  void RemoveSecondButton();
  // Re-applies the size, which lays out again.
  void SetMargins(int32_t left, int32_t right);
  void SetShortPositionFormat(bool on);

  TFrameMediaButton* FirstButton() const { return mFirst; }
  // Nil once removed.
  TFrameMediaButton* SecondButton() const { return mSecond; }
  TFrameMediaTracker* Slider() const { return mSlider; }
  TFramePanel* PositionLabel() const { return mPositionLabel; }
  TFramePanel* DurationLabel() const { return mDurationLabel; }
  int64_t Duration() const { return mDuration; }
  int64_t Position() const { return mPosition; }
  bool PositionClickable() const { return mClickable; }
  bool PositionHot() const { return mHot; }

  // Nothing is painted: the parent shows through.
  bool Transparent = false;
  // Empty: the face colour with a light top row and a shadow bottom row.
  T9PatchList Background;

 protected:
  ~TFrameMediaPanel() override = default;

 private:
  void SetHot(bool hot);
  // Sizes a label to its text; true when its width changed.
  bool FitLabel(TFramePanel* label, const std::u16string& text);

  TFrameMediaButton* mFirst = nullptr;
  TFrameMediaButton* mSecond = nullptr;
  TFramePanel* mPositionLabel = nullptr;
  TFramePanel* mDurationLabel = nullptr;
  TFrameMediaTracker* mSlider = nullptr;
  int64_t mDuration = 0;
  int64_t mPosition = 0;
  int32_t mMarginLeft = 6;
  int32_t mMarginRight = 6;
  bool mClickable = false;
  bool mShortFormat = false;
  bool mHot = false;
  bool mLayingOut = false;
  TFontParams mNormalFont;
  TImage* mBackImage = nullptr;
};

// A new panel in a child frame of the parent, named.
TFrameMediaPanel* CreateFrameMediaPanel(TFrameControl* parent, const std::string& name, int32_t buttonKind);

}  // namespace slm
