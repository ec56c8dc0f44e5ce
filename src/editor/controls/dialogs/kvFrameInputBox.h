// The editor's input box: a prompt over a one-line edit (masked for a password) or a drop-down of
// fixed items, with OK and Cancel, on the toolkit's frame dialog with its content in an option list.
// FrameInputBox shows it modally; callers that need a further check-box line make it with
// CreateInputBox and run it themselves. Main thread only.
#pragma once
#include <string>

#include "foundation/core/SysObj2.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TComboProp;
class TFrameOptionsList;
class TOptionsProp;

// The character a password edit shows for each one typed.
constexpr char16_t kPasswordChar = u'\u25CF';

class TInputBoxFrame : public TFrameDialogForm {
 public:
  TInputBoxFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  // The option list covers the content panel.
  void AfterResize() override;

  // The prompt line and the value line (a drop-down of the "|"-separated items, an edit without
  // items), then OK (Enter) and Cancel (Esc); empty button texts take the language's.
  void Build(const std::u16string& prompt, const std::u16string& items, const std::u16string& okText,
             const std::u16string& cancelText, bool password);
  // Shows the value, runs the host modally over the owner and, on OK, reads the value back.
  bool Execute(TFormServices* owner, std::u16string& value);
  // A further line with a check box (unchecked); the dialog grows by it. Read it through the cell.
  TOptionsProp* AddCheckBoxLine(const std::u16string& caption);
  // The drop-down's shown text, or the edit's text.
  void GetValue(std::u16string& text);
  // The drop-down shows the text (an item or not); the edit takes it wholly selected.
  void SetValue(const std::u16string& text);
  // Client area: 300 (drop-down) or 350 (edit) scaled pixels wide, as high as the lines and buttons.
  void FitSize();

  TFrameOptionsList* OptionsList() const { return mList; }
  TOptionsProp* ValueProp() const { return mValue; }
  TFrameButton* OkButton() const { return mOk; }
  TFrameButton* CancelButton() const { return mCancel; }

 protected:
  ~TInputBoxFrame() override = default;

 private:
  TComboProp* Combo() const;
  // The prompt's lines, wrapped to the lines' width in a box of that width.
  void AddPromptLines(const std::u16string& prompt, int32_t boxWidth);

  TFrameOptionsList* mList = nullptr;
  TOptionsProp* mValue = nullptr;
  TFrameButton* mOk = nullptr;
  TFrameButton* mCancel = nullptr;
};

// A new input box in a dialog host form, sized but not shown; services receives the reference to
// the host (releasing it frees the form and the box). Nil (and no services) without a host-form
// factory.
TInputBoxFrame* CreateInputBox(const std::u16string& caption, const std::u16string& prompt, const std::u16string& items,
                               const std::u16string& okText, const std::u16string& cancelText, bool password,
                               TRef<TFormServices>& services);

// Shows the box centred on the owner (where the host puts it without one). True when closed with
// OK, and value holds the entry; false leaves value as it was (also without host forms).
bool FrameInputBox(TFormServices* owner, std::u16string& value, const std::u16string& items,
                   const std::u16string& prompt, const std::u16string& caption, const std::u16string& okText,
                   const std::u16string& cancelText, bool password);

}  // namespace slm
