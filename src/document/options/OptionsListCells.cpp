/*
 * Adapts the toolkit's option properties to the cell interface of the option stores. The load,
 * save and compare functions wrap the list in a TOptionsListCells, and the store then pulls the
 * cells through ForEachProp.
 */
#include "document/options/OptionsListCells.h"

#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {

namespace {

class TOptionsPropCell : public TOptionsCell {
 public:
  explicit TOptionsPropCell(TOptionsProp* prop) : mProp(prop) {}
  std::string CellName() override { return mProp->Name; }
  std::u16string GetValueText() override { return mProp->GetValueText(); }
  void SetValueText(const std::u16string& text) override { mProp->SetValueText(text); }
  TObject* CellObject() override { return mProp; }

 private:
  TOptionsProp* mProp;
};

}  // namespace

bool TOptionsListCells::ForEachProp(bool onlyWithValues, const std::function<void(TOptionsCell*, bool&)>& visit) {
  if (mList == nullptr || !visit) return false;
  return mList->ForEachProp(onlyWithValues, [&visit](TOptionsProp* prop, bool& stop) {
    // The cell lives on the stack for one visit only, so a visitor must not keep its pointer.
    TOptionsPropCell cell(prop);
    visit(&cell, stop);
  });
}

bool LoadOptionsList(TOptionsStore* store, TFrameOptionsList* list) {
  TOptionsListCells cells(list);
  // A null list is allowed: ForEachProp then visits nothing. A null store gives false.
  return store != nullptr && store->LoadOptionsList(&cells);
}

bool SaveOptionsList(TOptionsStore* store, TFrameOptionsList* list) {
  TOptionsListCells cells(list);
  return store != nullptr && store->SaveOptionsList(&cells);
}

bool IsOptionsListModified(TOptionsStore* store, TFrameOptionsList* list) {
  TOptionsListCells cells(list);
  return store != nullptr && store->IsOptionsListChanged(&cells);
}

}  // namespace slm
