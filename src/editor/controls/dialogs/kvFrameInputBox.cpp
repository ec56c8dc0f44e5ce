/*
 * Builds and runs a modal dialog that asks for one value, typed or picked from a list.
 * CreateInputBox makes the host form, has Build fill the option list and FitSize set the size;
 * Execute then puts the value in, runs the form and reads the entry back. The value cell is a
 * drop-down or an edit depending on whether items were given, and later calls tell the two apart
 * by the cell's type. Build must come before the methods that add lines or fit the size, since
 * they use the list it creates.
 */
#include "editor/controls/dialogs/kvFrameInputBox.h"

#include <algorithm>
#include <vector>

#include "document/options/SlmDialogHosts.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/vclMessageBox.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

// The pointers are cleared before the base is disposed, so a resize arriving during teardown finds
// no list and skips it.
void TInputBoxFrame::Dispose() {
  mList = nullptr;
  mValue = nullptr;
  mOk = mCancel = nullptr;
  TFrameDialogForm::Dispose();
}

TComboProp* TInputBoxFrame::Combo() const { return dynamic_cast<TComboProp*>(mValue); }

void TInputBoxFrame::AddPromptLines(const std::u16string& prompt, int32_t boxWidth) {
  // A caption shows one line: the prompt wraps between words into a line of its own per piece, as
  // the application's message box wraps, without a gap between its lines.
  TOptionsProp* first = mList->AddLine(0)->AddProp(AllocLinkCaptionProp, {}, {});
  // At scale 1 an edit box of 350 with list margins of 15 on both sides leaves 320, less the
  // cell's own margins. The lower bound of 1 keeps the wrap width positive in a very narrow box.
  const int32_t width =
      std::max(1, boxWidth - mList->MarginLeft - mList->MarginRight - first->MarginLeft - first->MarginRight);
  TFrameCaption* probe = first->Caption;
  const auto measure = [probe](const std::u16string& piece) {
    probe->SetCaption(piece);
    return probe->GetPreferredWidth();
  };
  const std::vector<std::u16string> lines = WrapTextLine(prompt, width, width, measure);
  TOptionsProp* prop = first;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      // The bottom margin of the line above and the top margin of the new one both go, so a
      // wrapped prompt reads as one paragraph while its outer margins stay.
      prop->MarginBottom = 0;
      prop = mList->AddLine(0)->AddProp(AllocLinkCaptionProp, {}, {});
      prop->MarginTop = 0;
    }
    // The text as it stands: a setup text would lose its ampersands.
    prop->Caption->SetCaption(lines[i]);
  }
}

void TInputBoxFrame::Build(const std::u16string& prompt, const std::u16string& items, const std::u16string& okText,
                           const std::u16string& cancelText, bool password) {
  // The margins are the lines' own: the list itself covers the whole content panel.
  mList = CreateOptionsList(ClientPanel());
  mList->MarginLeft = mList->MarginRight = Scale(15);
  mList->MarginTop = mList->MarginBottom = ScaleY(15);
  mList->BackgroundColor = ClientPanel()->GetColor();
  mList->Content->SetColor(mList->BackgroundColor);
  // One cell per line, across the whole width.
  mList->GetLineFormat(0)->Columns.clear();
  // These widths must match the ones in FitSize: the prompt is wrapped here once and is not
  // wrapped again when the box gets its size.
  AddPromptLines(prompt, Scale(items.empty() ? 350 : 300));
  if (!items.empty()) {
    mValue = mList->AddLine(0)->AddProp(AllocComboProp, items, u"0");
  } else {
    mValue = mList->AddLine(0)->AddProp(AllocEditProp, {}, {});
    // The cast relies on the cell having been made by AllocEditProp just above; SetValue relies on
    // the same.
    TFrameEditText* edit = static_cast<TFrameEdit*>(mValue->Control())->TextControl();
    if (password) edit->SetPasswordChar(kPasswordChar);
    edit->SetFocus();
  }
  mOk = AddOkButton(okText);
  mCancel = AddCancelButton(cancelText);
  // The list was created after the panel, so it is given the panel's bounds now instead of waiting
  // for the next resize.
  AfterResize();
}

void TInputBoxFrame::AfterResize() {
  TFrameDialogForm::AfterResize();
  if (mList) mList->SetBounds(TRect{0, 0, ClientPanel()->Width(), ClientPanel()->Height()});
}

// The drop-down is read from its button's caption, the same place SetValue writes to, so a text
// that is not among the items comes back unchanged. Before Build the result is empty.
void TInputBoxFrame::GetValue(std::u16string& text) {
  if (TComboProp* combo = Combo()) text = combo->Button()->Caption()->Text;
  else text = mValue ? mValue->GetValueText() : std::u16string();
}

void TInputBoxFrame::SetValue(const std::u16string& text) {
  if (TComboProp* combo = Combo()) {
    combo->Button()->Caption()->SetCaption(text);
  } else if (mValue) {
    mValue->SetValueText(text);
    static_cast<TFrameEdit*>(mValue->Control())->TextControl()->SelectAll();
  }
}

// value is written only after the modal run ends with OK, so cancelling or having no host leaves
// the caller's text as it was.
bool TInputBoxFrame::Execute(TFormServices* owner, std::u16string& value) {
  if (!Services()) return false;
  SetValue(value);
  if (!Services()->ShowModal(owner)) return false;
  GetValue(value);
  return true;
}

TOptionsProp* TInputBoxFrame::AddCheckBoxLine(const std::u16string& caption) {
  TOptionsProp* prop = mList->AddLine(0)->AddProp(AllocCheckBoxProp, caption, {});
  FitSize();
  return prop;
}

void TInputBoxFrame::FitSize() {
  const int32_t width = Scale(Combo() ? 300 : 350);
  // The lines are measured at the width they get.
  SetSize(width, Height());
  const int32_t linesHeight = mList->UpdateLayout(0);
  // The client height is the sum of the lines and the button row, so a line added later needs
  // another FitSize, as AddCheckBoxLine does.
  SetDialogClientSize(this, Services(), width, linesHeight + ButtonsPanel()->GetPreferredHeight(width));
}

TInputBoxFrame* CreateInputBox(const std::u16string& caption, const std::u16string& prompt, const std::u16string& items,
                               const std::u16string& okText, const std::u16string& cancelText, bool password,
                               TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TInputBoxFrame>(root, true, true);
      },
      kHostDialog);
  // Adopt takes over the reference that came with the new host, so from here on releasing services
  // is the only cleanup needed.
  services = TRef<TFormServices>::Adopt(made);
  auto* box = static_cast<TInputBoxFrame*>(object);
  if (!box || !services) {
    services.Reset();
    return nullptr;
  }
  box->Build(prompt, items, okText, cancelText, password);
  services->SetCaption(caption);
  box->FitSize();
  return box;
}

bool FrameInputBox(TFormServices* owner, std::u16string& value, const std::u16string& items,
                   const std::u16string& prompt, const std::u16string& caption, const std::u16string& okText,
                   const std::u16string& cancelText, bool password) {
  // Declared before keep and therefore destroyed after it: the extra reference to the box goes
  // first, then the host form.
  TRef<TFormServices> services;
  TInputBoxFrame* box = CreateInputBox(caption, prompt, items, okText, cancelText, password, services);
  if (!box) return false;
  if (owner) {
    TRect area;
    SafeGetBounds(owner, area);
    services->CenterOn(area);
  }
  // The box lives until its host form is gone, which releasing the services does.
  TRef<TInputBoxFrame> keep = TRef<TInputBoxFrame>::Share(box);
  return box->Execute(owner, value);
}

}  // namespace slm
