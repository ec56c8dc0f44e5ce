// A handler that records every event it receives, for tests of event sources.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/app/kvEvents.h"

namespace slm::test {

class TCountingHandler : public TEventHandler {
 public:
  void HandleEvent(TObject* sender, int32_t tag, void* param) override {
    Senders.push_back(sender);
    Tags.push_back(tag);
    Params.push_back(param);
  }
  std::vector<TObject*> Senders;
  std::vector<int32_t> Tags;
  std::vector<void*> Params;

 protected:
  ~TCountingHandler() override = default;
};

}  // namespace slm::test
