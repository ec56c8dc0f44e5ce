// An option store over the keys of one transition's own node (the section of an option path is
// not consulted): the transition editor's background rows read and write through it. "AspectRatio"
// is never written and "CoverMode" is always written as "1"; any other key is made when missing.
// Nothing is written into a library that cannot change. Main thread only.
#pragma once
#include <string>

#include "document/options/kvOptionsStore.h"

namespace slm {

class TEffectProp;

class TEffectOptionsStore : public TOptionsStore {
 public:
  TEffectOptionsStore() = default;
  void WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) override;
  // The raw value of the key; empty when absent or without a transition.
  void ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) override;

  TEffectProp* Effect = nullptr;  // not held

 protected:
  ~TEffectOptionsStore() override = default;
};

}  // namespace slm
