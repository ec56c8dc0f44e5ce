// The editor's colour dialog and the colour buttons that open it. TModalFormHelper gives a modal
// frame form its OK and Cancel buttons (Enter, Esc anywhere); TFrameColorDlgPanel combines the hue
// and value pages, the preset grid, the pipette, the recent colours, the new/old comparison and the
// numeric edits and keeps them in step; RunColorDialog shows it modally and, on OK, records the
// colour among the recent ones (TColorCache, kept with the program settings). A colour button is
// any frame button with a TColorDlgHelper inside: it paints the button's colour and runs the dialog
// on a click. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/app/kvEvents.h"
#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {

class TColorSamplePanel;
class TFormServices;
class TFrameButton;
class TFrameCheckBox;
class TFrameColorList;
class TFrameColorPage;
class TFrameColorPanel_Edits;
class TFrameColorSamplePanel;
class TFramePipette;
class TFramePage;
class TFrameTabControl;
class TImage;

// Buttons of TModalFormHelper.
constexpr uint8_t kModalOkButton = 1;
constexpr uint8_t kModalCancelButton = 2;
// Results.
constexpr int32_t kModalResultOk = 1;
constexpr int32_t kModalResultCancel = 2;

class TModalFormHelper : public TEventHandler {
 public:
  // Makes the buttons the flags ask for on the host (OK the default button, Cancel the cancel
  // button), follows the host's size, the root's unhandled keys and the buttons' clicks, then
  // localises and lays out.
  TModalFormHelper(TFrameControl* host, uint8_t buttons);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // OK "BtnOK_nohotkey" ("Ok"), Cancel "BtnCancel_nohotkey" ("Cancel") through OnTranslate.
  virtual void Localise();
  // From the right edge inwards (RightAligned) or from the left: margin, Cancel, margin, OK; each
  // vertically centred in the host.
  virtual void Layout();
  // The taller button plus two margins.
  int32_t GetButtonsHeight();

  TFrameControl* Host = nullptr;
  TFrameButton* OkButton = nullptr;
  TFrameButton* CancelButton = nullptr;
  bool RightAligned = true;
  std::function<void(TModalFormHelper* helper, int32_t result)> OnResult;
  std::function<void(const std::u16string& key, const std::u16string& def, std::u16string& text)> OnTranslate;

 protected:
  ~TModalFormHelper() override = default;
  virtual void Result(int32_t result);

 private:
  void Unsubscribe();
  TFrameControl* mRoot = nullptr;
};

class TFrameColorDlgPanel;

// The colour dialog's buttons: OK closes the host form with OK and records the panel's colour in
// the colour cache, anything else closes it with Cancel.
class TColorModalHelper : public TModalFormHelper {
 public:
  TColorModalHelper(TFrameControl* host, TFormServices* services, TFrameColorDlgPanel* panel);

  TFormServices* Services;
  TFrameColorDlgPanel* Panel;

 protected:
  ~TColorModalHelper() override = default;
  void Result(int32_t result) override;
};

class TFrameColorDlgPanel : public TFramePanel {
 public:
  // Sheets of the tab control.
  static constexpr int32_t kHueSheet = 0;
  static constexpr int32_t kValueSheet = 1;
  static constexpr int32_t kPresetSheet = 2;
  // How many recent colours the dialog shows.
  static constexpr int32_t kRecentCount = 16;

  explicit TFrameColorDlgPanel(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // The initial colour: the comparison's old colour too; every part shows it.
  void SetColor(TArgbColor colour);
  TArgbColor Color() const { return mColor; }
  // Shows or hides the alpha field and fills the recent colours again.
  void SetUseAlpha(bool flag);
  bool UseAlpha() const { return mUseAlpha; }
  // The tab names and the comparison's captions in the current language.
  void Localise();
  // The sheet shown, -1 without one.
  int32_t ActiveSheet();
  // Colour management of every part that shows or reads colours.
  void ApplyColorManaged(bool managed);

  // The dialog offers its colour-management check box (when the display needs it); on by default.
  static bool& OfferColorManagement();
  // The check box's state for the rest of the run (checked at start).
  static bool& ColorManagedChoice();

  TFrameTabControl* Tabs = nullptr;
  TFramePage* Sheets[3] = {nullptr, nullptr, nullptr};
  TFrameColorPage* HuePage = nullptr;
  TFrameColorPage* ValuePage = nullptr;
  TFrameColorSamplePanel* Presets = nullptr;
  TFramePipette* Pipette = nullptr;
  TFrameColorList* RecentList = nullptr;
  TColorSamplePanel* Comparison = nullptr;
  TFrameColorPanel_Edits* Edits = nullptr;
  TFrameCheckBox* ManageCheck = nullptr;
  // Called after every change of the colour with the panel.
  std::function<void(TFrameColorDlgPanel* panel)> OnLiveChange;

 protected:
  ~TFrameColorDlgPanel() override = default;

 private:
  void Layout();
  void FillRecentList();
  TArgbColor Alpha() const { return mColor & 0xFF000000u; }
  bool AlphaShown() const;
  // A colour taken from a part: every other part follows.
  void TakeFromPage(TFrameColorPage* page);
  void TakeFromPresets();
  void TakeFromEdits();
  void TakeWhole(TArgbColor colour, TFrameControl* source);
  void ShowInEdits(TArgbColor colour);
  void ShowHSVInEdits(double hue, double saturation, double value, TArgbColor alpha);
  void LeaveSheet(int32_t sheet);
  void Changed();
  void FitSheetContent(TFramePage* sheet);

  TArgbColor mColor = 0xFFFF0000u;
  bool mUseAlpha = false;
  int32_t mUpdating = 0;
  int32_t mSheet = -1;
};

// Shows the dialog modally over the caller's form with the colour; true on OK, the colour then
// replaced. Without caller services (or host forms) nothing happens.
bool RunColorDialog(TFormServices* caller, TArgbColor& colour, bool useAlpha,
                    const std::function<void(TFrameColorDlgPanel* panel)>& liveChange);

// Dialog states of TColorDlgHelper.
constexpr int32_t kColorDialogIdle = 0;
constexpr int32_t kColorDialogRunning = 1;
constexpr int32_t kColorDialogAccepted = 2;
constexpr int32_t kColorDialogCancelled = 3;

// Lives in a child frame of its button and paints the swatch; a click of the button runs the
// dialog. Fires its change (and the button its change with the helper as parameter) when the
// dialog set the colour and on every live change.
class TColorDlgHelper : public TFrameControl {
 public:
  explicit TColorDlgHelper(TFrameButton* button);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  int32_t HitTestMouse(TMouseData*) override { return 0; }
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;

  // DefaultColor when empty; else the colour, opaque unless UseAlpha.
  TArgbColor GetColor() const;
  // Not empty from now on; opaque unless UseAlpha.
  void SetColor(TArgbColor colour);
  void SetEmpty(bool empty);
  bool IsEmpty() const { return mEmpty; }
  void SetUseAlpha(bool flag) { UseAlpha = flag; }
  // The dialog over the button's form (or OnGetServices' form); nothing without one.
  void RunDialog();
  // The swatch's picture (nil without an area); no reference is added.
  TImage* Swatch() const { return mSwatch; }

  TFrameButton* Button;
  TArgbColor DefaultColor = 0xFFFFFFFFu;
  bool UseAlpha = false;
  bool LivePreview = false;
  int32_t DialogState = kColorDialogIdle;
  std::function<TFormServices*()> OnGetServices;

 protected:
  ~TColorDlgHelper() override = default;

 private:
  void LayoutSwatch();
  void RebuildSwatch();
  void FireChanged();

  TArgbColor mColor = 0xFFFFFFFFu;
  bool mEmpty = false;
  TImage* mSwatch = nullptr;
};

// The helper among the button's child controls, made when there is none.
TColorDlgHelper* GetColorDlgHelper(TFrameButton* button);

}  // namespace slm
