#include "toolkit/options/kvFrameOptionsProps.h"

#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kxWideStrUtils.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {

namespace {

void RadioButtonValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* radio = static_cast<TFrameRadioButton*>(control);
  current = radio->Checked ? u"1" : u"0";
  if (write && newText != current) radio->SetChecked(newText == u"1");
}

void CheckBoxValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* check = static_cast<TFrameCheckBox*>(control);
  current = check->IsChecked() ? u"1" : u"0";
  if (write && newText != current) check->SetChecked(newText == u"1");
}

void EditValue(TFrameControl* control, const std::u16string& newText, bool write, std::u16string& current) {
  auto* edit = static_cast<TFrameEdit*>(control);
  current = edit->GetText();
  if (write && newText != current) edit->SetText(newText);
}

}  // namespace

void TOptionsPropProxy::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  if (mControl == nullptr || ValueFunc == nullptr) {
    current.clear();
    return;
  }
  ValueFunc(mControl, newText, write, current);
}

TComboProp::TComboProp(TDrawFrame* frame) : TOptionsProp(frame) {
  mButton = AllocFrameButton(CreateChildFrame(), nullptr);
  mButton->SetWidthFlags(0);
  mButton->Caption()->SetAlignment(kCaptionAlignLeft);
  SetControls(mButton, mButton->Caption());
  TFrameControl* root = GetRootControl(this);
  mCombo = AttachComboToButton(root != nullptr ? static_cast<TFrameControl*>(root) : this, mButton, true);
}

void TComboProp::Setup(const std::u16string& text) {
  mSetup = text;
  mItems = SplitOptionItems(text, u'|');
  mCombo->Items->Clear();
  mCombo->AddItems(mItems);
}

void TComboProp::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  current = IntToStrW(GetComboItemIndex(mCombo, mButton));
  if (!write || newText == current) return;
  const int32_t index = StrToIntDefW(newText, -1);
  mButton->Caption()->SetCaption(index >= 0 && index < static_cast<int32_t>(mItems.size())
                                     ? mItems[static_cast<size_t>(index)]
                                     : std::u16string());
}

namespace {

// A radio button or check box from its factory hook, captioned by the setup text, unchecked.
template <class T>
TOptionsProp* AllocCheckedProp(TDrawFrame* frame, T* (*alloc)(TDrawFrame* frame, TControlStyles* styles),
                               TOptionsValueFunc valueFunc) {
  auto* prop = New<TOptionsPropProxy>(frame, valueFunc);
  T* control = alloc(prop->CreateChildFrame(), nullptr);
  control->SetAutoSize(false);
  // A radio that takes the focus checks itself; a new cell starts unchecked.
  control->SetChecked(false);
  control->CaptionControl()->SetAlignment(kCaptionAlignLeft);
  prop->SetControls(control, control->CaptionControl());
  return prop;
}

}  // namespace

TOptionsProp* AllocRadioButtonProp(TDrawFrame* frame) {
  return AllocCheckedProp(frame, _AllocFrameRadioButton, &RadioButtonValue);
}

TOptionsProp* AllocCheckBoxProp(TDrawFrame* frame) { return AllocCheckedProp(frame, _AllocFrameCheckBox, &CheckBoxValue); }

TOptionsProp* AllocEditProp(TDrawFrame* frame) {
  auto* prop = New<TOptionsPropProxy>(frame, &EditValue);
  prop->SetControls(CreateFrameEdit(prop->CreateChildFrame(), nullptr), nullptr);
  return prop;
}

TOptionsProp* AllocComboProp(TDrawFrame* frame) { return New<TComboProp>(frame); }

}  // namespace slm
