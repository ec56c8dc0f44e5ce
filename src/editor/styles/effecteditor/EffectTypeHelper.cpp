/*
 * Builds a block of option lines on the first Show and afterwards only switches its visibility.
 * Subclasses just append lines in CreateRows; Show finds the block's range by comparing the line
 * counts before and after. The first line's destroy event makes HasRows false, which is what lets
 * a later Show build the block again.
 */
#include "editor/styles/effecteditor/EffectTypeHelper.h"

#include "document/options/SlmLanguage.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {

std::u16string NewVariantName() { return GUIDToStrW(NewGUID()); }

std::u16string EffectEditorText(const char16_t* key, const char16_t* def) { return GetLangText(u"Effects", key, def); }

TEffectTypeHelper::TEffectTypeHelper(TFrameOptionsList* list) : List(list) {}

void TEffectTypeHelper::Dispose() {
  ForgetRows();
  TEventHandler::Dispose();
}

void TEffectTypeHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlDestroying) {
    if (sender == FirstLine) FirstLine = nullptr;
    if (sender == LastLine) LastLine = nullptr;
    // A block without its first line is gone.
    if (FirstLine == nullptr && LastLine != nullptr) {
      // LastLine still exists at this point, since its own destruction would have cleared the
      // pointer, so its handler has to be taken off before it is forgotten.
      LastLine->Events()->DetachHandler(this);
      LastLine = nullptr;
    }
  }
  TEventHandler::HandleEvent(sender, code, param);
}

void TEffectTypeHelper::ForgetRows() {
  if (FirstLine != nullptr) FirstLine->Events()->DetachHandler(this);
  if (LastLine != nullptr) LastLine->Events()->DetachHandler(this);
  FirstLine = LastLine = nullptr;
}

void TEffectTypeHelper::SetBlockVisible(bool visible) {
  if (List == nullptr || FirstLine == nullptr) return;
  // The indexes are read from the lines at each call, so the range stays right when lines above
  // the block come or go.
  const int32_t to = LastLine != nullptr ? LastLine->Index : FirstLine->Index;
  for (int32_t i = FirstLine->Index; i <= to && i < List->LineCount(); ++i) List->Line(i)->SetVisible(visible);
}

void TEffectTypeHelper::Show() {
  if (List == nullptr) return;
  if (!HasRows()) {
    ForgetRows();
    const int32_t before = List->LineCount();
    CreateRows();
    if (List->LineCount() > before) {
      FirstLine = List->Line(before);
      LastLine = List->Line(List->LineCount() - 1);
      FirstLine->Events()->AddHandler(kCtlDestroying, this);
      // A block of one line would otherwise register the same handler twice.
      if (LastLine != FirstLine) LastLine->Events()->AddHandler(kCtlDestroying, this);
    }
  }
  SetBlockVisible(true);
  if (FirstLine != nullptr) List->UpdateLayout(FirstLine->Index);
}

void TEffectTypeHelper::Hide() {
  SetBlockVisible(false);
  if (List != nullptr) List->UpdateLayout(FirstLine != nullptr ? FirstLine->Index : 0);
}

}  // namespace slm
