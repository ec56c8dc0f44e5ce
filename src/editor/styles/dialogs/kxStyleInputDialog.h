// The one-line question of the Slide Styles dialog: a new name for a category, a new category for a
// style, a new name for a style. A prompt above an edit, and two buttons whose captions the caller
// sets; Enter answers OK, Esc (or closing the window) Cancel. The dialog comes back where the user
// left it (settings section "StyleInputDialog"). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/controls/forms/SimpleDialog.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameCaption;
class TFrameEdit;
class TFramePanel;
class TModalFormHelper;

// The prompt's caption above the edit: the edit spans the panel less a scaled margin on each side,
// the caption is as wide as its text but never wider than the edit; the caption sits one margin
// from the left and the top, the edit one margin below the caption.
class TFrameInputPanel : public TFrameControl {
 public:
  explicit TFrameInputPanel(TDrawFrame* frame);
  void AfterResize() override;
  // Caption and edit heights, two margins and a fifth of a margin.
  int32_t GetContentHeight();
  void SetPrompt(const std::u16string& text);
  void Layout();

  TFrameCaption* Caption = nullptr;
  TFrameEdit* Edit = nullptr;

 protected:
  ~TFrameInputPanel() override = default;
};

class TStyleInputDialog : public TClassicDialog {
 public:
  // The window (a dialog border), the box, the button bar and the input panel; then the stored
  // place, and the client size of 320 scaled pixels by the panel's content and the bar, also the
  // smallest size.
  TStyleInputDialog();
  void Dispose() override;
  // Activation gives the edit the focus with its whole text selected.
  void FireFormEvent(uint8_t kind) override;
  void Resized() override;
  void AdjustBounds(TRect& rect) override;

  // Captions of the two buttons; the bar lays out again.
  void SetButtons(const std::u16string& okCaption, const std::u16string& cancelCaption);
  void SetPrompt(const std::u16string& text);
  void SetText(const std::u16string& text);
  std::u16string GetText() const;
  // Runs modally over the owner (nil: over the task's windows); the modal result, mrOk or mrCancel.
  int32_t Execute(TKvForm* owner);
  // The box, the bar and the panel in their places.
  void Layout();

  TFramePanel* Box = nullptr;
  TFramePanel* ButtonPanel = nullptr;
  TModalFormHelper* Buttons = nullptr;
  TFrameInputPanel* InputPanel = nullptr;
  // The texts of the buttons before SetButtons (key, default, out text); the defaults without it.
  std::function<void(const std::u16string& key, const std::u16string& def, std::u16string& text)> TextLookup;

 protected:
  ~TStyleInputDialog() override = default;

 private:
  // Client width and height the content asks for.
  TPoint WantedClientSize();
  void FitClientSize();
};

}  // namespace slm
