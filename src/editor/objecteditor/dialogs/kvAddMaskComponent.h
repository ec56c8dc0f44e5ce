// The add-mask dialog: asks for a mask's picture, either a generated preset mask (a rounded
// rectangle or an ellipse with its size, softness and corner radius, shown in a live preview) or a
// picture or video file. The answer is a text: the preset key "PresetedMask:" + fields, which the
// slide objects resolve by generating the mask, or the file name. Main thread only; modal.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "slide/generated/MaskGenerator.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TDirectBitmap;
class TFrameEdit;
class TFrameImage;
class TFrameOptionsList;
class TOptionsLine;
class TOptionsProp;

// The first 13 characters of the text are "PresetedMask:".
bool IsPresetMaskKey(const std::u16string& text);

// Masks are generated at most this wide and high; typed sizes are clamped into 1 .. this.
constexpr int32_t kMaxMaskSide = 1024;

class TAddMaskComponent : public TFormComponent {
 public:
  TAddMaskComponent(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}
  void Dispose() override;
  // The option list with its six lines and the preview control.
  void CreateContent() override;
  void AfterResize() override;
  // Changes redraw the preview (the width and height follow each other while the proportions
  // toggle is down); the browse button runs the open dialog; the mode radios switch the lines.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // A preset key shows its options in preset mode; another text is expanded and, when that file
  // exists, shown in file mode; anything else leaves the preset defaults.
  void LoadText(const std::u16string& text);
  // The options the cells show: the kind from the kind cell; width and height whole numbers in
  // 1 .. 1024 (1024 when no number); the softness 0.01 and the radius 0 when no number.
  void ReadOptions(TPresetMaskParams& options);
  // The preset lines and the preview in preset mode, the file line in file mode.
  void UpdateMode();
  // In preset mode: the mask made again when the options changed, its eighth drawn at the
  // preview's top left over the theme's background.
  void UpdatePreview();
  bool PresetMode();
  // The dialog's answer: the preset key of the options in preset mode, else the file edit's text.
  std::u16string ResultText();
  // Hides or shows the line of the two mode radios.
  void SetOfferPreset(bool offer);

  TFrameOptionsList* List = nullptr;
  TOptionsLine* Lines[6] = {};
  TOptionsProp* PresetRadio = nullptr;
  TOptionsProp* FileRadio = nullptr;
  TOptionsProp* KindCell = nullptr;
  TFrameEdit* FileEdit = nullptr;
  TOptionsProp* BrowseButton = nullptr;
  TFrameEdit* WidthEdit = nullptr;
  TOptionsProp* ProportionsToggle = nullptr;
  TFrameEdit* HeightEdit = nullptr;
  TFrameEdit* SoftnessEdit = nullptr;
  TFrameEdit* RadiusEdit = nullptr;
  TFrameImage* Preview = nullptr;
  // Made on first use.
  TMaskGenerator* Generator = nullptr;
  TDirectBitmap* PreviewBitmap = nullptr;
  TPresetMaskParams Previewed;
  bool HasPreview = false;
  int32_t Previews = 0;  // masks made, for tests
  bool Loading = false;
  // The open dialog (in: the starting file; true with the chosen file); tests replace it.
  std::function<bool(std::u16string& file)> ChooseFile;

 protected:
  ~TAddMaskComponent() override = default;
};

// What ShowAddMaskDialog runs in place of the modal run while set; tests act on the dialog there.
using TAddMaskModalHook = bool (*)(TAddMaskComponent* dialog, TFormServices* services, TFormServices* owner);
extern TAddMaskModalHook AddMaskModalHook;

// The dialog captioned "AddMask"/"Caption" with OK and Cancel, loaded from the text, sized 330 by
// 383 design pixels and centred on the primary monitor's work area; on OK the text becomes the
// dialog's answer. Without offerPreset the mode radios are hidden. The modal result.
bool ShowAddMaskDialog(TFormServices* owner, std::u16string& text, bool offerPreset);

}  // namespace slm
