/*
 * Asks how far, and in which direction, to shift points. ShowShiftPointsDialog creates the form,
 * lets Build fill it and runs it modally. The pressed half of the button pair is tracked in mLeft;
 * on OK, HandleEvent combines it with the edit's time into the signed Result, negative for left.
 * Cancelling returns 0, the same as a shift of nothing.
 */
#include "publish/dialogs/SlmSynchActionsFrame.h"

#include <algorithm>
#include <limits>

#include "document/options/SlmDialogHosts.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "foundation/locale/kvLocal.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

namespace {

std::u16string Text(const char16_t* section, const char16_t* key, const char16_t* def) {
  std::u16string text;
  GetLocalText(section, key, def, text);
  return text;
}

}  // namespace

void TSlmSynchActions::Dispose() {
  mPair = nullptr;
  mEdit = nullptr;
  mOk = mCancel = nullptr;
  TFrameDialogForm::Dispose();
}

void TSlmSynchActions::Build(int32_t mode) {
  Mode = mode;
  TFramePanel* client = ClientPanel();
  TFrameCaption* heading = CreateFrameCaption(client->CreateChildFrame());
  TFontParams font;
  font.Name = u"Tahoma";
  font.Size = 8;
  // Only the name and size are flagged as overridden, so the other fields of the font do not
  // count.
  heading->SetFontOverride(font, static_cast<uint8_t>(kFontPartName | kFontPartSize));
  heading->SetCaption(Text(u"SynchWindow", u"Label27", u"Shift the points by"));
  heading->SetBounds(TRect{Scale(8), Scale(12), Scale(311 - 8), Scale(12) + heading->GetPreferredHeight(0)});
  mPair = CreateFrameLeftRightButton(client->CreateChildFrame());
  mPair->SetBounds(TRect{Scale(8), Scale(40), Scale(8 + 46), Scale(65)});
  mPair->Events()->AddHandler(kCtlClick, this);
  mEdit = CreateFrameTimeEdit(client->CreateChildFrame(), "time");
  mEdit->SetBounds(TRect{Scale(60), Scale(40), Scale(140), Scale(65)});
  mEdit->SetValue(0);
  // The dialog starts with the right half down, a positive shift.
  PressHalf(false);
  mOk = ButtonsPanel()->AddButton(CommonLanguageText("BtnOK", u"OK"), "btn_ok", this);
  mOk->SetDefault(true);
  mCancel = ButtonsPanel()->AddButton(CommonLanguageText("BtnCancel", u"Cancel"), "btn_cancel", this);
  mCancel->SetCancel(true);
  Layout();
}

// Keeps the halves exclusive: one goes down as the other comes up, and mLeft follows.
void TSlmSynchActions::PressHalf(bool left) {
  mLeft = left;
  if (!mPair) return;
  if (TFrameSpeedButton* b = mPair->LeftButton()) b->SetDown(left);
  if (TFrameSpeedButton* b = mPair->RightButton()) b->SetDown(!left);
}

void TSlmSynchActions::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlClick) {
    if (mPair && sender == mPair) {
      // Both halves report through the pair as sender, so the pending button tells which was
      // clicked; with none, the direction stays.
      if (TFrameSpeedButton* pressed = mPair->PendingButton()) PressHalf(pressed == mPair->LeftButton());
      return;
    }
    if (mOk && sender == mOk && Services()) {
      // The lower bound is -2147483647 rather than the smallest int32, so that negating the value
      // for a left shift still fits. With left pressed, 1500 gives -1500.
      const int64_t ms = std::clamp<int64_t>(mEdit ? mEdit->GetValue() : 0, -std::numeric_limits<int32_t>::max(),
                                             std::numeric_limits<int32_t>::max());
      Result = static_cast<int32_t>(mLeft ? -ms : ms);
      Services()->CloseForm(true);
      return;
    }
    if (mCancel && sender == mCancel && Services()) {
      Services()->CloseForm(false);
      return;
    }
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

int32_t ShowShiftPointsDialog(TFormServices* owner, int32_t mode) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmSynchActions>(root, true, true);
      },
      kHostDialog);
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* dialog = static_cast<TSlmSynchActions*>(object);
  if (!dialog || !services) return 0;
  TRef<TSlmSynchActions> keep = TRef<TSlmSynchActions>::Share(dialog);
  dialog->Build(mode);
  services->SetCaption(mode != 0 ? Text(u"SynchWindow", u"Label26a", u"Shift Selected Points")
                                 : Text(u"SynchWindow", u"Label26", u"Shift Points..."));
  services->SetClientSize(dialog->Scale(311), dialog->Scale(176));
  // Centred only after the client size is set, so the final size counts.
  if (owner) {
    TRect area;
    SafeGetBounds(owner, area);
    services->CenterOn(area);
  }
  dialog->Result = 0;
  if (!services->ShowModal(owner)) return 0;
  return dialog->Result;
}

}  // namespace slm
