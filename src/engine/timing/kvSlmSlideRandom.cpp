/*
 * Resolves a slide index in steps: the project path selects a shared order list, the list gives
 * the slide's number, and the number names the section. One mutex guards both the registry map and
 * the contents of its lists. A document with an empty project path bypasses the registry and uses
 * the index itself as the number.
 */
#include "engine/timing/kvSlmSlideRandom.h"

#include <map>
#include <mutex>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"

namespace slm {
namespace {

// Lists live as long as the process: readers on other threads may still hold one while a show
// ends, and a project reopened later keeps its order.
struct TOrderRegistry {
  std::mutex Lock;
  std::map<std::u16string, TRef<TSlideRandomList>> Lists;
};

TOrderRegistry& OrderRegistry() {
  static TOrderRegistry* registry = new TOrderRegistry;
  return *registry;
}

}  // namespace

TSlideRandomList::TSlideRandomList(TIniFile* document) {
  SLM_ASSERT(document != nullptr && document->FindSection(u"Main") != nullptr, "Assertion failure");
  const int32_t count = document->ReadInteger(u"Times", u"opt_slidescount", 0);
  for (int32_t i = 0; i < count; ++i) mOrder.push_back(i);
}

// New entries map to themselves: index 5 on a list of three appends 3, 4 and 5. The index must not
// be negative; GetSlideSection filters that out before calling.
int32_t TSlideRandomList::SlideNumber(int32_t slideIndex) {
  std::lock_guard<std::mutex> lock(OrderRegistry().Lock);
  while (static_cast<int32_t>(mOrder.size()) <= slideIndex) mOrder.push_back(static_cast<int32_t>(mOrder.size()));
  return mOrder[static_cast<size_t>(slideIndex)];
}

int32_t TSlideRandomList::Count() {
  std::lock_guard<std::mutex> lock(OrderRegistry().Lock);
  return static_cast<int32_t>(mOrder.size());
}

TSlideRandomList* GetOrderList(TIniFile* document) {
  const std::u16string path = document->ReadString(u"Main", u"ProjectFilePath", u"");
  if (path.empty()) return nullptr;
  TOrderRegistry& registry = OrderRegistry();
  std::lock_guard<std::mutex> lock(registry.Lock);
  TRef<TSlideRandomList>& list = registry.Lists[path];
  // Only the first document with this path sets the initial length; later ones get the existing
  // list.
  if (!list) list = TRef<TSlideRandomList>::Adopt(New<TSlideRandomList>(document));
  return list.Get();
}

TIniSection* GetSlideSection(TIniFile* document, int32_t slideIndex) {
  SLM_ASSERT(document != nullptr, "Assertion failure");
  if (slideIndex < 0) return nullptr;
  int32_t number = slideIndex;
  // GetOrderList has released the registry mutex by now. SlideNumber locks it again, and
  // std::mutex is not recursive, so the two calls must not be nested under one lock.
  if (TSlideRandomList* list = GetOrderList(document)) number = list->SlideNumber(slideIndex);
  return document->FindSection(u"Slide" + IntToStrW(number + 1));
}

}  // namespace slm
