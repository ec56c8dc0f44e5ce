// The multi-line editor of the selected slides' text comments: a text-macro link over a memo
// that starts with the current slide's comment, OK writing the lines into every selected slide,
// Cancel writing nothing. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFrameMemo;
class TSlmProject;
class TSlmTextMacrosMenu;

class TSlmCommentMultiLine : public TFrameDialogForm {
 public:
  TSlmCommentMultiLine(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  // Frees the macro menu.
  void Dispose() override;
  // The link opens the macro menu; OK writes and closes, Cancel closes.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // The link, the memo with the current slide's lines, OK and Cancel.
  void Build(TSlmProject* project);
  // The memo's paragraphs.
  std::vector<std::u16string> MemoLines() const;
  // The lines into every selected slide.
  void WriteLines();
  // The link at the top left, the memo below it down to the room above the dialog's bottom.
  void PlaceControls();

  TFrameCaption* MacroLink() const { return mLink; }
  TFrameMemo* Memo() const { return mMemo; }
  TFrameButton* OkButton() const { return mOk; }
  TFrameButton* CancelButton() const { return mCancel; }
  TSlmTextMacrosMenu* MacrosMenu() const { return mMacros; }

 protected:
  ~TSlmCommentMultiLine() override = default;

 private:
  TSlmProject* mProject = nullptr;
  TFrameCaption* mLink = nullptr;
  TFrameMemo* mMemo = nullptr;
  TFrameButton* mOk = nullptr;
  TFrameButton* mCancel = nullptr;
  TSlmTextMacrosMenu* mMacros = nullptr;
};

// Makes the dialog in a dialog host form, centres it on the screen and runs it modally over the
// owner; true when closed with OK.
bool RunCommentLinesDialog(TFormServices* owner, TSlmProject* project);
// Runs the modal loop in place of the host's own (tests); empty: ShowModal.
extern std::function<bool(TSlmCommentMultiLine* dialog, TFormServices* services, TFormServices* owner)>
    CommentDialogModalHook;

}  // namespace slm
