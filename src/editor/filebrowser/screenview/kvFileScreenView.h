// The full-screen file view: a second file list on a whole monitor, for picking pictures as slides
// on a big surface. TFileScreenView builds it in a borderless host form (a top-level window that
// covers the monitor) with a thin border and a bottom bar; TModalFileViewHelper is the bar: Close,
// the project's slide count, "Add Slide", the names check box and the zoom slider. The view starts
// from the file pane's list and hands its folder and entries back when it closes. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/controls/colours/kvFrameColorHelper.h"
#include "foundation/app/kvEvents.h"

namespace slm {

class TFormServices;
class TFrameBorder;
class TFrameButton;
class TFrameCheckBox;
class TFrameControl;
class TFrameFileListHelper;
class TFrameMediaTracker;
class TFramePanel;
class TKeyboardData;
class TSLMFileViewManager;

// The zoom range the slider covers, percent.
constexpr double kScreenViewMinZoom = 30.0;
constexpr double kScreenViewZoomSpan = 420.0;

// The slider's fraction 0..1 for a zoom and back.
double ScreenViewSliderFromZoom(double zoom);
double ScreenViewZoomFromSlider(double position);

class TModalFileViewHelper : public TModalFormHelper {
 public:
  // Made on the bar with the Close button only (the default button).
  explicit TModalFileViewHelper(TFrameControl* bar);
  void Dispose() override;
  // Close "BtnClose", the count "Label1", "Add Slide" "Button2", the check box "Label2".
  void Localise() override;
  // Close at the left; slider, check box, Add Slide and the count from the right edge.
  void Layout() override;
  // The count's label shows the "Label1" text, a space and the number.
  void SetSlideCount(int32_t count);

  TFrameButton* CloseButton() const { return OkButton; }
  TFramePanel* CountLabel = nullptr;
  TFrameButton* AddButton = nullptr;
  TFrameCheckBox* NamesCheck = nullptr;
  TFrameMediaTracker* ZoomSlider = nullptr;

 protected:
  ~TModalFileViewHelper() override = default;

 private:
  std::u16string Text(const char16_t* key, const char16_t* def);
  int32_t mSlideCount = 0;
};

class TFileScreenView : public TEventHandler {
 public:
  // Builds the view in a new host form (full screen, no border); nil without host forms.
  static TFileScreenView* Create();
  // Builds the view in the services' root control; it keeps a reference to the services.
  explicit TFileScreenView(TFormServices* host);
  // Frees the used-file marking and the host form.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // The bar's texts, then its layout.
  void Localize();
  // The pane's list's mask, order, shown attributes and names flag, its folder, then its entries
  // and selection (the listing of the folder the copy asked for is dropped).
  void CopyFromPane(TFrameFileListHelper* pane);
  void SetSlideCount(int32_t count);
  // Covers the monitor sharing most of the form's bounds and runs the form modally; true when it
  // closed with OK.
  bool ShowModal(TFormServices* owner);
  // The host's text for the key (the default without OnGetText).
  void GetText(const std::u16string& key, const std::u16string& def, std::u16string& text);

  // The zoom from the slider's position, and the slider from the zoom, without echoing.
  void ZoomFromSlider();
  void SliderFromZoom();
  void AddSlides();
  // A file activated in the list (Enter or a double click) adds the selection as slides.
  void FileActivated();
  // An unhandled key-down of the form: F3 closes with OK, others go to OnKey.
  void HandleKey(TKeyboardData* key);
  void EndModal(bool ok);
  void Layout();

  // The full rectangle of the monitor sharing the largest area with the bounds, else the first.
  static TRect BestMonitor(const TRect& bounds);

  TFormServices* Host = nullptr;
  TFrameFileListHelper* FileList = nullptr;
  TFrameBorder* Border = nullptr;
  TFrameControl* Bar = nullptr;
  TModalFileViewHelper* BarHelper = nullptr;
  TSLMFileViewManager* Manager = nullptr;

  // The host adds the view's selected files as slides.
  std::function<void(TFileScreenView* view)> OnAddSlides;
  // The host's language lookup.
  std::function<void(const std::u16string& key, const std::u16string& def, std::u16string& text)> OnGetText;
  // A key the view does not take; the answer says whether it was handled.
  std::function<bool(TFileScreenView* view, uint8_t modifiers, uint16_t key)> OnKey;

 protected:
  ~TFileScreenView() override = default;

 private:
  void CreateManager();
  // The keyboard focus lies in the file list.
  bool ListHasFocus() const;

  TFrameControl* mRoot = nullptr;
  // Set while the view moves the zoom or the slider itself, so that it does not hear the echo.
  bool mSettingZoom = false;
  bool mSettingSlider = false;
};

}  // namespace slm
