// The music-duration cache file ("MusicTimes.dat") on arbitrary bytes: what loads must save and
// load back to the same entries. Refusing the header or stopping at a damaged record is the
// expected answer to damage; a crash, a hang, a sanitizer report, a leak, any exception or a
// round trip that changes the entries is a finding.
// Links: slm_media
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "media/audio/CacheMusicClass.h"

using namespace slm;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAssertHook(&fuzz::AbortOnAssertion);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (16u << 20)) return 0;
  TRef<TMusicTimeItems> items = MakeRef<TMusicTimeItems>();
  if (!items->LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string saved = items->SaveToBytes();
  TRef<TMusicTimeItems> again = MakeRef<TMusicTimeItems>();
  if (!again->LoadFromBytes(saved)) fuzz::Finding("saved cache does not load");
  if (again->Names() != items->Names()) fuzz::Finding("names changed in a round trip");
  for (const std::u16string& name : items->Names()) {
    const TMusicTimeItem* a = items->Find(name);
    const TMusicTimeItem* b = again->Find(name);
    if (a->Duration != b->Duration || a->ModifiedStamp != b->ModifiedStamp || a->LastUse != b->LastUse)
      fuzz::Finding("entry changed in a round trip");
  }
  return 0;
}
