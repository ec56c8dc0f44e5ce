// Composite audio descriptions on arbitrary text (the input as UTF-16 units, two bytes each, low
// byte first; the marker put in front when it is missing): reading, writing back and reading again, and the volume curves of music items.
// Refusing the text is the expected answer to damage, and a curve that is not whole numbers
// raises EConvertError; a crash, a hang, a sanitizer report, a leak, any other exception or a
// written text that reads back differently is a finding.
// Links: slm_media
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "foundation/text/kxWideStrUtils.h"
#include "media/playback/CompositeAudio.h"

using namespace slm;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAssertHook(&fuzz::AbortOnAssertion);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::u16string input(size / 2, u'\0');
  for (size_t i = 0; i < input.size(); ++i) input[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  TCompositeItem item;
  item.Duration = size > 0 ? data[0] * 100 : 0;
  try {
    item.ParseVolumeString(input, size > 1 ? data[1] * 10 : 0);
  } catch (const EConvertError&) {
  }
  item.Volumes.Prepare(item.Duration);
  const std::u16string text = IsCompositeText(input) ? input : std::u16string(kCompositeMarker) + input;
  TRef<TCompositeParams> params = MakeRef<TCompositeParams>();
  if (!params->Parse(text)) return 0;
  const std::u16string written = params->ToText();
  TRef<TCompositeParams> again = MakeRef<TCompositeParams>();
  if (!again->Parse(written)) fuzz::Finding("written description does not read back");
  if (again->Count() != params->Count() || again->Duration != params->Duration)
    fuzz::Finding("description changed in a round trip");
  for (int32_t i = 0; i < params->Count(); ++i) {
    params->Item(i)->Volumes.Prepare(params->Item(i)->Duration);
    if (again->Item(i)->FileName != params->Item(i)->FileName) fuzz::Finding("item changed in a round trip");
  }
  return 0;
}
