// The toolkit's option list as the option stores see it: every cell of a TFrameOptionsList is a
// TOptionsCell named by its own Name (the option path it is bound to) and exchanging its value
// text. LoadOptionsList, SaveOptionsList and IsOptionsListModified bind a whole list to a store.
#pragma once
#include <functional>

#include "document/options/kvOptionsStore.h"

namespace slm {

class TFrameOptionsList;

class TOptionsListCells : public TOptionsCellList {
 public:
  explicit TOptionsListCells(TFrameOptionsList* list) : mList(list) {}
  bool ForEachProp(bool onlyWithValues, const std::function<void(TOptionsCell* cell, bool& stop)>& visit) override;

 private:
  TFrameOptionsList* mList;
};

// Each cell with a value and a name takes the store's text of its path.
bool LoadOptionsList(TOptionsStore* store, TFrameOptionsList* list);
// Each cell with a value and a name writes its text to its path.
bool SaveOptionsList(TOptionsStore* store, TFrameOptionsList* list);
// True when a named cell's text differs from the store's (case-sensitive).
bool IsOptionsListModified(TOptionsStore* store, TFrameOptionsList* list);

}  // namespace slm
