// The chroma key dialog of a video object: the key colour picked from the video with a pipette
// (kept as luma and the two colour differences, fractions of 1), the tolerance in percent, a
// preview of the frame at the editor's time and a slider through the video. Every change is written
// into the object's own node at once; Cancel writes back the values from opening. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/controls/colours/kvFramePipette.h"
#include "editor/objecteditor/video/SlmVideoTimesFrame.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {

class TFramePanel;

// The key of a picked colour (components 0 .. 255) as luma Y, blue difference Cb and red
// difference Cr, each a fraction.
struct TChromaKeyColour {
  float Y = 0;
  float Cb = 0;
  float Cr = 0;
};
TChromaKeyColour ChromaKeyOfColour(uint8_t red, uint8_t green, uint8_t blue);
// The colour a key shows in the swatch (opaque; the inverse works in video-range luma, so it can
// differ slightly from the colour once picked).
TArgbColor ChromaKeyDisplayColour(const TChromaKeyColour& key);
// "Chromakey" as stored: the three values with 16 decimals, joined by ",".
std::u16string FormatChromaKey(const TChromaKeyColour& key);
// 0, 0, 0 unless the text holds exactly three numbers.
TChromaKeyColour ParseChromaKey(const std::u16string& text);

// The video slider: a media tracker whose thumb suits the screen scale; its changes go to
// OnPosition with the position (0 .. 1).
class TVideoPolzun : public TFrameMediaTracker {
 public:
  TVideoPolzun(TDrawFrame* frame, TControlStyles* styles);
  void Change(void* param) override;
  std::function<void(float position)> OnPosition;

 protected:
  ~TVideoPolzun() override = default;
};

// The pipette of the dialog: while the mouse is captured and at the release it reports the colour
// under the cursor, read from the screen, or from the fallback (the panel's preview) where the
// screen cannot be read.
class TFramePipetteEx : public TFramePipette {
 public:
  explicit TFramePipetteEx(TDrawFrame* frame) : TFramePipette(frame) {}
  void MouseEvent(TMouseData* mouse) override;
  // The colour (0x00RRGGBB) at the screen point; false when neither the screen nor the fallback
  // answers.
  bool ColourAt(const TPoint& screenPoint, TArgbColor& colour);

  std::function<void(TArgbColor colour)> OnColour;
  std::function<bool(const TPoint& screenPoint, TArgbColor& colour)> Fallback;

 protected:
  ~TFramePipetteEx() override = default;
};

class TChromakeyComponent : public TFormComponent {
 public:
  TChromakeyComponent(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void CreateContent() override;
  void UnhandledKey(TKeyboardData* key) override;

  // Reads the key and tolerance of the object and opens the file of its data node for the
  // preview at the slide time (ms); false when the file cannot be opened (the key and tolerance
  // still load and can be edited).
  bool LoadObject(TSlmProject* project, TIniObject* video, double slideTime);
  void RestoreOpening();

  void ColourPicked(TArgbColor colour);
  void ToleranceEdited();
  void SliderMoved(float position);
  void FrameArrived(TYUVWrapper* wrapper);
  // The preview's pixel at a screen point.
  bool PreviewColourAt(const TPoint& screenPoint, TArgbColor& colour);

  TFrameCaption* Label = nullptr;
  TFramePipetteEx* Pipette = nullptr;
  TFramePanel* Swatch = nullptr;
  TFrameEdit* ToleranceEdit = nullptr;
  TFrameImage* Preview = nullptr;
  TVideoPolzun* Slider = nullptr;
  TSimpleExtractor* Extractor = nullptr;  // owned

  TIniObject* ObjectNode = nullptr;
  TIniObject* DataNode = nullptr;
  std::u16string FileName;
  double Length = 0;
  double PreviewPosition = 0;
  TChromaKeyColour Key;
  double Delta = 0;
  int32_t FramesShown = 0;
  bool Guard = false;
  TSavedItem Opening[2];  // "Chromakey", "ChromaDelta"
  std::function<void(TChromakeyComponent* panel)> OnChange;

 protected:
  ~TChromakeyComponent() override = default;

 private:
  void StopExtractor();
  double ReadTolerance();
  void Store();
};

using TChromakeyModalHook = bool (*)(TChromakeyComponent* panel, TFormServices* services, TFormServices* owner);
extern TChromakeyModalHook ChromakeyModalHook;

// The modal dialog "Objects"/"Chromakey_Options" for the video object at the slide time, placed as
// the video times dialog. On Cancel the key and tolerance from opening are written back and the
// callback runs. True for OK. Object and project are required (assertions).
bool ShowChromakeyDialog(TFormServices* owner, TIniObject* video, TSlmProject* project, TFrameControl* anchor,
                         std::function<void(TChromakeyComponent* panel)> onChange, double slideTime);

}  // namespace slm
