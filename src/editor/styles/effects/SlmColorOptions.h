// Two option-list parts the slide options, the project options and the transition editor share.
//
// TBgFrameOptionsList, the background page: a column of mode radios (default, solid colour,
// gradient, image, from slide) added to the owner's option list, and beside them this page, a
// small option list of its own showing the settings of the checked mode. The owner makes the page
// as a form component in the content of its list, may set RadioFormat and Margins, then calls
// Attach; it binds the cells to its option paths (BindBackgroundOptionPaths gives each owner's
// table) and loads and saves both lists itself: the page stores nothing.
//
// TTimeEditOptionsProp, an option cell editing a time in milliseconds with a time edit.
// Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {

class TFrameTimeEdit;

// The page's own line formats.
constexpr int32_t kBgSolidFormat = 100;
constexpr int32_t kBgGradientFormat = 101;
constexpr int32_t kBgChoiceFormat = 102;
constexpr int32_t kBgImageFormat = 103;
constexpr int32_t kBgImageSizeFormat = 104;

class TBgFrameOptionsList : public TFrameOptionsList {
 public:
  TBgFrameOptionsList(TFrameControl* host, bool fitToHost);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // Adds the radio lines to the owner (an assertion without one) and builds the page's lines,
  // only the solid colour's shown; the page is anchored beside the solid radio's line.
  void Attach(TFrameOptionsList* owner, bool allowFromSlide, bool allowDefault);
  // Enables the radios (but the default one) and the shown lines as the owner's check box
  // "chk_pers_fon" says (enabled without one) and shows the lines of the checked mode.
  void UpdateControls();
  // Picks the picture file for the edit "edit_bg_image" through the owner's form services.
  void Browse();

  TFrameOptionsList* OwnerList = nullptr;
  bool AllowFromSlide = false;
  bool AllowDefault = false;
  TOptionsProp* DefaultRadio = nullptr;
  TOptionsProp* SolidRadio = nullptr;
  TOptionsProp* GradientRadio = nullptr;
  TOptionsProp* ImageRadio = nullptr;
  TOptionsProp* FromSlideRadio = nullptr;
  TOptionsProp* SolidColor = nullptr;
  TOptionsProp* GradientColor1 = nullptr;
  TOptionsProp* GradientColor2 = nullptr;
  TOptionsProp* GradientStyle = nullptr;
  TOptionsProp* ImageFile = nullptr;
  TOptionsProp* ImageSize = nullptr;
  TOptionsProp* FromSlideKind = nullptr;
  TOptionsLine* SolidLine = nullptr;
  TOptionsLine* GradientLine = nullptr;
  TOptionsLine* GradientStyleLine = nullptr;
  TOptionsLine* ImageLine = nullptr;
  TOptionsLine* ImageSizeLine = nullptr;
  TOptionsLine* FromSlideLine = nullptr;
  // Line format of the radio lines in the owner; other than 0 the page's formats are compact.
  int32_t RadioFormat = 0;
  // Left, top, right, bottom distances from the solid radio's line, in design pixels.
  TRect Margins{174, -4, 35, 0};

 protected:
  ~TBgFrameOptionsList() override = default;

 private:
  TOptionsProp* AddRadio(const std::u16string& section, const std::u16string& key, const char16_t* defaultText,
                         const std::u16string& controlName);
  // The columns follow the page's width; then the page takes its lines' height.
  void FollowWidth();
  bool mLayingOut = false;
};

// The owners of the page and their option paths.
enum class TBgOptionsOwner { SlideOptions, ProjectOptions, TransitionEditor };
// Names every offered cell of an attached page by the owner's option path (the radios "::bstyle=1"
// and the like, "::bcolor:0", ...); the transition editor's gradient direction stores "1" and "2".
void BindBackgroundOptionPaths(TBgFrameOptionsList* page, TBgOptionsOwner owner);

class TTimeEditOptionsProp : public TOptionsProp {
 public:
  // A time edit showing seconds and milliseconds (minutes and hours when not 0), trailing zeros
  // of the milliseconds dropped; value 0.
  explicit TTimeEditOptionsProp(TDrawFrame* frame);
  // The value is the time in milliseconds as decimal text, empty while the edit is empty. Written:
  // an empty text empties the edit, a decimal 64-bit number other than the shown time is shown,
  // anything else changes nothing.
  void AccessValue(const std::u16string& newText, bool write, std::u16string& current) override;
  bool HasValue() override { return true; }

  TFrameTimeEdit* TimeEdit = nullptr;

 protected:
  ~TTimeEditOptionsProp() override = default;
};

// For TOptionsLine::AddProp.
TOptionsProp* AllocTimeEditProp(TDrawFrame* frame);

}  // namespace slm
