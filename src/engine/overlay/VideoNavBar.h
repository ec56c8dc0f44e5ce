// The navigation bar in the style of a video player: play/pause, optional backward and forward
// buttons, a seek track with a knob, the time (position / length), a sound button with a volume
// track, and the exit button as a second small picture. Sizes come from its definition and are
// scaled to fit; a bar that cannot fit is collapsed and shows nothing.
//
// A picture that cannot be loaded leaves its part undrawn; a missing knob picture gives a knob as
// wide and high as the track.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/overlay/CustomNavBar.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {

class TImage;
class TSysBitmap;

// The parts of a redraw.
constexpr uint32_t kVideoPartPlay = 1;
constexpr uint32_t kVideoPartExtra = 2;
constexpr uint32_t kVideoPartTrack = 4;
constexpr uint32_t kVideoPartSound = 8;
constexpr uint32_t kVideoPartVolume = 16;
constexpr uint32_t kVideoPartExit = 32;

// The faces of the button textures, side by side.
constexpr int32_t kFacePlay = 0;
constexpr int32_t kFacePause = 1;
constexpr int32_t kFaceSound = 2;
constexpr int32_t kFaceMuted = 3;
constexpr int32_t kFaceBackward = 4;
constexpr int32_t kFaceExit = 6;

class TVideoNavBar : public TCustomNavBar {
 public:
  void Dispose() override;

  // Asserts a folder ending in a path delimiter ("Path delimiter nof found!").
  void Load(TIniFile* document, const std::u16string& folder) override;
  void Build(const std::vector<int32_t>& selected) override;
  void MouseEvent(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t kind) override;
  void UpdateState(double time) override;
  void SetVolume(double volume) override;
  void SetWidth(int32_t pixels) override { Width = pixels; }
  void FitHeight(int32_t pixels) override;
  void SetScale(float scale) override;

  void Redraw(uint32_t parts);
  double PositionFromX(int32_t x) const;
  double VolumeFromX(int32_t x) const;

  // The layout at the current scale.
  int32_t Scaled(int32_t value) const;
  int32_t BarHeight() const { return Scaled(UnscaledHeight); }
  int32_t ButtonWidth() const { return Scaled(ButtonSize.X); }
  int32_t ButtonHeight() const { return Scaled(ButtonSize.Y); }
  int32_t KnobWidth() const { return Scaled(KnobSize.X); }
  int32_t KnobHeight() const { return Scaled(KnobSize.Y); }
  int32_t TrackStart() const;
  int32_t TrackEnd() const;
  int32_t DigitsEnd() const;
  int32_t SoundLeft() const { return DigitsEnd() + DigitsSoundSpace; }
  int32_t VolumeStart() const { return Width - RightSpace - Scaled(VolumeLength); }
  int32_t VolumeEnd() const { return Width - RightSpace; }
  int32_t KnobCentre() const;
  int32_t VolumeKnobCentre() const;
  double LoopPosition() const;

  std::u16string Folder;
  int32_t Width = 0;
  int32_t UnscaledHeight = 0;
  float Scale = 1;
  TPoint ButtonSize;
  TPoint DigitSize;
  int32_t TrackHeight = 0;
  int32_t VolumeLength = 0;
  TPoint KnobSize;
  int32_t LeftSpace = 0;
  int32_t ButtonsTrackSpace = 0;
  int32_t TrackDigitsSpace = 0;
  int32_t DigitsSoundSpace = 0;
  int32_t SoundTrackSpace = 0;
  int32_t RightSpace = 0;
  T9Patch Background;
  T9Patch TrackLine;
  T9Patch Knob;
  T9Patch Faces[3][7];  // normal, hover, pressed
  double Position = -1;
  double Length = 0;
  double Volume = -1;
  double VolumeBeforeMute = 0;
  bool DraggingKnob = false;
  bool DraggingVolume = false;
  int32_t KnobGrab = 0;
  int32_t VolumeGrab = 0;
  uint8_t PlayState = 0;
  uint8_t SoundState = 0;
  uint8_t ExitState = 0;
  std::vector<uint8_t> ExtraStates;
  bool Paused = false;
  bool PausedBeforeDrag = false;
  bool ShowHours = false;
  int32_t LastKnobX = -1;
  int64_t LastShownSeconds = -1;
  bool Collapsed = false;

 protected:
  ~TVideoNavBar() override = default;

 private:
  void Fit();
  int32_t ExtraCount() const { return static_cast<int32_t>(Selected.size()); }
  void RestoreBackground(int32_t left, int32_t right);
  void DrawFace(TSysBitmap* target, uint8_t state, int32_t face, const TRect& rect);
  void DrawTime();
  bool InTrackBand(int32_t y) const;
  bool InButtonBand(int32_t y) const;
  TRect ExitFaceRect() const;
  // The parts of the controls that are not normal (or, for an up, pressed); all become normal.
  uint32_t ResetStates(bool pressedOnly);

  TSysBitmap* mStretchedBackground = nullptr;
  TSysBitmap* mTrackImage = nullptr;
  std::vector<TImage*> mGlyphs;  // "0".."9", ":", " / "
};

// The creator NavBarCreator starts with: the video bar for "video", else the classic bar.
TCustomNavBar* CreateStandardNavBar(const std::u16string& kind);

}  // namespace slm
