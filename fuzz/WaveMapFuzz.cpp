// The wave-map reader on arbitrary bytes written to a ".WMC" file: the header check and peak
// queries of every level over starts and counts near the ends of both levels. Refusing the file
// or a query is the expected answer to damage; a crash, a hang, a sanitizer report, a leak or any
// exception is a finding.
// Links: slm_media
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "foundation/text/kvUTF8.h"
#include "media/waves/WaveMapper.h"

using namespace slm;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAssertHook(&fuzz::AbortOnAssertion);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceDebugOutput();
  if (size > (16u << 20)) return 0;
  static const std::string path = [] {
    std::string pattern = "/tmp/slm-fuzz-wmc-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/map.WMC";
  }();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  TWaveMapper mapper;
  int32_t s0 = 0;
  if (!mapper.Open(UTF8ToWide(path), s0)) return 0;
  const int64_t bytes = int64_t{mapper.S0()};
  for (int32_t level = 0; level <= kWaveMapMaxLevel + 1; ++level) {
    for (int64_t start : {int64_t{0}, bytes / 2, bytes - 4, bytes, bytes + 4096}) {
      for (int32_t count : {1, 7, 300}) {
        const int8_t* minima = nullptr;
        const int8_t* maxima = nullptr;
        if (!mapper.GetPeaks(minima, maxima, start, count, level)) continue;
        volatile int32_t sum = 0;
        for (int32_t i = 0; i < 2 * count; ++i) sum = sum + minima[i] + maxima[i];
      }
    }
  }
  mapper.Close();
  return 0;
}
