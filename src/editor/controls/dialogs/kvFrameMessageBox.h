// The editor's modal message box, built from frame controls in a dialog host form: a message with
// an optional icon and any number of caller-named buttons; FrameMessageDlg answers the index of the
// button pressed. The box is the toolkit's frame dialog (content panel over a right-aligned button
// row) with its own layout: lines cut at carriage returns and wrapped by words at 420 scaled
// pixels, at least 250 scaled pixels wide. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFrameButton;
class TFrameCaption;
class TFrameImage;

// Icon kinds; 1 to 4 name the shell's message-box icons.
using TDlgIconType = uint8_t;
constexpr TDlgIconType kDlgIconNone = 0;
constexpr TDlgIconType kDlgIconError = 1;
constexpr TDlgIconType kDlgIconWarning = 2;
constexpr TDlgIconType kDlgIconQuestion = 3;
constexpr TDlgIconType kDlgIconInformation = 4;

// An icon and the size it is shown at; no image means no icon.
struct TDialogIcon {
  TRef<TImage> Image;
  int32_t Width = 0;
  int32_t Height = 0;
};

// The icon of the kind at the default size (32 at 96 DPI); the empty record for kind 0 and for an
// icon that cannot be loaded. Another kind is an assertion ("Unknown TDlgIconType").
TDialogIcon GetDialogIconImage(TDlgIconType kind);

class TFrameMessageBox : public TFrameDialogForm {
 public:
  TFrameMessageBox(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  // A click of one of the box's buttons ends the modal run with OK and that index; the host's
  // resize lays the box out again.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The panels in their colours, the icon control, and the host's resize followed.
  void CreateContent() override;

  // A button as wide as its caption (ampersands removed), never below the theme's minimum.
  TFrameButton* AddButton(const std::u16string& caption);
  // Adds the text (ampersands removed) as lines no wider than maxWidth, cut before the last words
  // that do not fit; a single word wider than maxWidth keeps a line of its own at full width.
  // Answers the first line added.
  TFrameCaption* AddTextLine(const std::u16string& text, int32_t maxWidth);
  // Nil out of range.
  TFrameButton* GetButton(int32_t index) const;
  // Shows the icon at its natural size, scaled to the record's size where that differs.
  void SetIcon(const TDialogIcon& icon);
  // Places icon, lines and buttons, and sizes the box and the host's client area to fit them.
  void Layout();

  int32_t ButtonCount() const { return static_cast<int32_t>(mButtons.size()); }
  const std::vector<TFrameCaption*>& TextLines() const { return mLines; }
  TFrameImage* IconImage() const { return mIcon; }
  // The index of the button pressed; -1 while none was.
  int32_t ResultIndex = -1;

 protected:
  ~TFrameMessageBox() override = default;

 private:
  std::vector<TFrameButton*> mButtons;  // the frame tree owns them
  std::vector<TFrameCaption*> mLines;
  TFrameImage* mIcon = nullptr;
  bool mInLayout = false;
};

// The text cut into the pieces FrameMessageDlg shows as lines: at each carriage return (a line
// feed after it stays at the start of the next piece); the text whole when it has none.
std::vector<std::u16string> MessageLinePieces(const std::u16string& text);

// Shows the box modally over the owner (centred on it; on the primary work area without one, and
// owned then by the window BoxOwnerWindow picks, so that it never hides under the program) and
// answers the index of the button pressed, or cancelIndex when the box was closed otherwise. No
// buttons give one "Ok" button. With exactly one button it is also the cancel button (Esc). The
// default button (Enter) takes the focus and is never the cancel button. Without a host-form factory
// nothing is shown: cancelIndex.
int32_t FrameMessageDlg(TFormServices* owner, const std::u16string& text, const std::u16string& caption,
                        const std::vector<std::u16string>& buttons, const TDialogIcon& icon, int32_t defaultIndex,
                        int32_t cancelIndex);

}  // namespace slm
