/*
 * Puts the background page and a transparency check box into the options list and moves their
 * values between the controls and a transition's keys. The base class decides when CreateRows
 * runs; Show loads the values straight afterwards, so BindTransition has to come first for the
 * rows to show that transition. Background is a page this helper frees itself, and it also watches
 * the page's destroy event in case the page goes earlier.
 */
#include "editor/styles/effecteditor/EffectCustomizeHelper.h"

#include "document/options/OptionsListCells.h"
#include "document/options/SlmLanguage.h"
#include "editor/styles/effecteditor/EffectOptionsStore.h"
#include "editor/styles/effects/SlmColorOptions.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

TEffectCustomizeHelper::TEffectCustomizeHelper(TFrameOptionsList* list) : TEffectTypeHelper(list) {}

void TEffectCustomizeHelper::Dispose() {
  ForgetBackground();
  if (Store != nullptr) {
    Store->Free();
    Store = nullptr;
  }
  TEffectTypeHelper::Dispose();
}

void TEffectCustomizeHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The same code also arrives for the block's first and last line, so the sender is compared
  // before the pointer is dropped; the base class handles the lines.
  if (code == kCtlDestroying && sender == Background) Background = nullptr;
  TEffectTypeHelper::HandleEvent(sender, code, param);
}

void TEffectCustomizeHelper::ForgetBackground() {
  ForgetRows();
  if (Background == nullptr) return;
  // The page lives beside the lines it belonged to; it goes with them.
  TBgFrameOptionsList* page = Background;
  // The field is cleared and the handler detached before the free, so a destroy event raised by it
  // no longer reaches this helper.
  Background = nullptr;
  page->Events()->DetachHandler(this);
  page->Free();
}

void TEffectCustomizeHelper::CreateRows() {
  List->AddLine(0);
  List->AddSectionHeader(GetLangText(u"FormAskSlideEffect", u"GroupBackground", u"Background of transition?"), -1);
  // This also forgets the block's lines, which does no harm here: Show sets FirstLine and LastLine
  // after CreateRows returns, from the line count taken before the call.
  ForgetBackground();
  Background = CreateFormComponent<TBgFrameOptionsList>(List->Content, false, true);
  Background->Events()->AddHandler(kCtlDestroying, this);
  Background->RadioFormat = 2;
  const int32_t margin = List->Scale(kEffectEditorMargin);
  Background->Margins.Left = 2 * margin + List->Scale(4);
  Background->Attach(List, true, false);
  BindBackgroundOptionPaths(Background, TBgOptionsOwner::TransitionEditor);
  List->AddLine(0);
  TOptionsLine* line = List->AddLine(0);
  TOptionsProp* check = line->AddProp(
      AllocCheckBoxProp, GetLangText(u"FormAskSlideEffect", u"TransparentBackground", u"Transparent background of slides?"),
      {});
  check->Name = "::TransparentBg:1";
  List->AddLine(0);
}

void TEffectCustomizeHelper::Show() {
  TEffectTypeHelper::Show();
  LoadOptions();
}

void TEffectCustomizeHelper::BindTransition(TEffectProp* effect) {
  if (Store == nullptr) Store = New<TEffectOptionsStore>();
  Store->Effect = effect;
}

void TEffectCustomizeHelper::LoadOptions() {
  if (Store == nullptr || List == nullptr) return;
  LoadOptionsList(Store, List);
  if (Background != nullptr) {
    Background->UpdateControls();
    LoadOptionsList(Store, Background);
  }
}

void TEffectCustomizeHelper::SaveOptionsTo(TEffectProp* effect) {
  if (Store == nullptr || List == nullptr || effect == nullptr) return;
  // Loading and saving share one store. If the bound transition were not put back, the next
  // LoadOptions would read from the save target.
  TEffectProp* bound = Store->Effect;
  Store->Effect = effect;
  SaveOptionsList(Store, List);
  if (Background != nullptr) SaveOptionsList(Store, Background);
  Store->Effect = bound;
}

}  // namespace slm
