/*
 * Passes option values as raw bytes between the callers and the node of whichever transition
 * Effect points at, so the same store can serve a load from one transition and a save into
 * another.
 */
#include "editor/styles/effecteditor/EffectOptionsStore.h"

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "render/effects/SlmEffManager.h"

namespace slm {

void TEffectOptionsStore::WriteValue(const std::u16string&, const std::u16string& key, const TByteString& value) {
  if (Effect == nullptr || key.empty() || Effect->Manager() == nullptr || Effect->Manager()->ReadOnly) return;
  // The transition's slide takes the show's shape and always covers it.
  if (SameTextW(key, u"AspectRatio")) return;
  TIniItem* item = Effect->Node()->FindOrAddKey(key);
  if (item == nullptr) return;
  if (SameTextW(key, u"CoverMode")) item->SetValue(u"1");
  else item->SetRawValue(value);
}

void TEffectOptionsStore::ReadValue(const std::u16string&, const std::u16string& key, TByteString& value) {
  // Cleared first, so that a value left from an earlier read does not pass for this key's.
  value.Clear();
  if (Effect == nullptr || key.empty()) return;
  value = GetRawValue(Effect->Node()->FindKey(key));
}

}  // namespace slm
