// The form both message boxes of the editor's own dialogs are built on: the toolkit's frame dialog
// with a white client area holding an icon, the text wrapped into lines, an optional check box, and
// a button row right-aligned on a panel of the button face colour. The boxes place each part
// themselves; a click on one of the row's buttons ends the box with that button's index. A box
// that may not be cancelled refuses every other way to close (Esc, the title bar's close).
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFrameCaption;
class TFrameCheckBox;
class TFrameImage;

class TMessageBoxForm : public TFrameDialogForm {
 public:
  TMessageBoxForm(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // White client area, button-face row.
  void CreateContent() override;

  // The icon of the kind at (x, y), ScaleForDpi(32) pixels square, drawn over the client colour
  // and resampled to that size; kind 0 shows none. Answers the icon's rectangle (empty for none).
  TRect SetIcon(TDlgIconType kind, int32_t x, int32_t y);
  // The text as lines no wider than wrapWidth (cut at line breaks, then between words) at
  // (left, top); the label's rectangle is wrapWidth wide and as high as its lines.
  TRect SetText(const std::u16string& text, int32_t left, int32_t top, int32_t wrapWidth);
  // Moves the label's lines to a new top.
  void MoveText(int32_t top);
  // The check box with the caption and state at (left, top), width wide; answers its rectangle.
  TRect SetCheckBox(const std::u16string& caption, bool checked, int32_t left, int32_t top, int32_t width);
  // The width of the text in the box's font (the check box's and the buttons' captions).
  int32_t TextWidth(const std::u16string& text);
  // A button of the row (the first added is the leftmost), width x height.
  TFrameButton* AddBoxButton(const std::u16string& caption, int32_t width, int32_t height);
  // The row: margins, gap and height around the buttons; then the box takes the client size.
  void Finish(int32_t clientWidth, int32_t rowTop, int32_t rowHeight, int32_t rightMargin, int32_t gap);

  TFrameImage* IconImage() const { return mIcon; }
  const std::vector<TFrameCaption*>& TextLines() const { return mLines; }
  TFrameCheckBox* CheckBox() const { return mCheck; }
  int32_t ButtonCount() const { return static_cast<int32_t>(mButtons.size()); }
  // Nil out of range.
  TFrameButton* GetButton(int32_t index) const;

  // No close but by a button of the row.
  bool NoCancel = false;
  // The index of the button pressed; -1 while none was.
  int32_t Pressed = -1;

 protected:
  ~TMessageBoxForm() override = default;

 private:
  TFrameImage* mIcon = nullptr;
  std::vector<TFrameCaption*> mLines;
  TFrameCheckBox* mCheck = nullptr;
  std::vector<TFrameButton*> mButtons;  // the frame tree owns them
};

// Makes the box in a dialog host form, lets build fill it, shows it modally for the owner in the
// middle of the screen and answers the index of the button pressed, -1 when
// it was closed otherwise or no host form could be made. afterClose sees the box before it goes.
int32_t RunMessageBoxForm(TFormServices* owner, const std::u16string& caption,
                          const std::function<void(TMessageBoxForm* box)>& build,
                          const std::function<void(TMessageBoxForm* box)>& afterClose);

// The screen's width in pixels.
int32_t MessageBoxScreenWidth();

}  // namespace slm
