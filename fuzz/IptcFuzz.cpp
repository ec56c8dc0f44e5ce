// The IPTC reader on arbitrary bytes: the JPEG segment walk, the "Photoshop 3.0" resources and the
// datasets with their extended lengths, through a stream and as a bare block. Reading never
// raises, so any exception is a finding; a second read must give the same datasets.
// Links: slm_slide
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "foundation/streams/kvStream.h"
#include "slide/files/IPTCData.h"

using namespace slm;

namespace {

uint32_t Items(const TIPTCData& data) {
  uint32_t sum = static_cast<uint32_t>(data.Items.size()) + data.Utf8;
  for (const TIPTCItem& item : data.Items) {
    sum = sum * 31 + item.DataSet;
    for (char16_t c : item.Value) sum = sum * 7 + c;
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  volatile uint32_t sink = 0;
  TIPTCData iptc;
  iptc.Read(stream);
  const uint32_t first = Items(iptc);
  stream->SetPosition(static_cast<int64_t>(size / 2));
  iptc.Read(stream);
  if (Items(iptc) != first) __builtin_trap();
  TIPTCData block;
  block.ReadBlock(data, size);
  sink = sink + first + Items(block) + static_cast<uint32_t>(block.Values(kIptcCity).size());
  stream->Free();
  return 0;
}
