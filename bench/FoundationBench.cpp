/*
 * Measures the conversions between UTF-16 and UTF-8 on a short and a long text of mixed scripts,
 * reporting throughput in bytes of the source encoding.
 */
#include <benchmark/benchmark.h>

#include "foundation/text/kvUTF8.h"

namespace {

std::u16string MixedText(size_t n) {
  std::u16string s;
  // One piece is 24 UTF-16 units and 32 UTF-8 bytes, covering sequences of one to four bytes.
  // Whole pieces are appended, so n = 64 gives 72 units.
  const std::u16string piece = u"Slide caption \u00E9t\u00E9 \u4E2D\u6587 \U0001F600 ";
  while (s.size() < n) s += piece;
  return s;
}

void BM_WideToUTF8(benchmark::State& state) {
  std::u16string s = MixedText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(slm::WideToUTF8(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size() * 2));
}
BENCHMARK(BM_WideToUTF8)->Arg(64)->Arg(64 * 1024);

void BM_UTF8ToWide(benchmark::State& state) {
  std::string u = slm::WideToUTF8(MixedText(static_cast<size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(slm::UTF8ToWide(u));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(u.size()));
}
BENCHMARK(BM_UTF8ToWide)->Arg(64)->Arg(64 * 1024);

}  // namespace
