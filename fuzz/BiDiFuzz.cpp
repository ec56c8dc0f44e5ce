// The suite's own bidi resolver on arbitrary mixes of every class it knows.
//
// Input: the first byte chooses the direction (automatic, left to right, right to left, forced
// either way); each further byte chooses a character of one class (letters of both directions,
// digits, separators, terminators, marks, boundary neutrals, white space, the embedding and
// override codes). The text is split into runs, resolved and reordered. A resolution that fails
// (returns 0) although the text nests no deeper than the resolver's limit, an order that is not a
// permutation of the runs, a level outside the limit, and any assertion but the one that refuses
// too deep a nesting are findings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/text/kvBiDiUtils.h"

using namespace slm;

namespace {

// One character of each class, several of the common ones.
constexpr char16_t kCharacters[] = {
    u'a',    u'Z',    0x05D0, 0x05D1, 0x0627, 0x0628, u'1',    u'9',    0x0660, 0x06F1, u',',
    u'.',    u':',    u'+',   u'-',   u'%',   u'$',   u'#',    0x0300, 0x0301, 0x200B, 0x00AD,
    u' ',    u'\t',   u'!',   u'(',   0x202A, 0x202B, 0x202C,  0x202D, 0x202E, u'\n',
};
constexpr size_t kCharacterCount = sizeof kCharacters / sizeof kCharacters[0];

struct TSplit {
  std::vector<TBiDiRun> Runs;
};

void AddRun(void* data, int32_t, int32_t, uint32_t value) {
  static_cast<TSplit*>(data)->Runs.push_back(BiDiRunFromValue(value));
}

// Nesting deeper than the resolver's limit is refused with an assertion (the call then gives 0);
// anywhere else an assertion is a finding.
bool gDeep = false;

[[noreturn]] void OnAssertion(const std::string& message, const char*, int) {
  if (!gDeep) std::abort();
  throw std::runtime_error(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  static const TAssertHook previous = SetAssertHook(OnAssertion);
  (void)previous;
  const int32_t direction = data[0] % 5;
  std::u16string text;
  int embeddings = 0;
  for (size_t i = 1; i < size; ++i) {
    const char16_t c = kCharacters[data[i] % kCharacterCount];
    if (c >= 0x202A && c <= 0x202E) ++embeddings;
    text.push_back(c);
  }
  gDeep = embeddings > 30;
  TSplit split;
  SplitBiDiRuns(text, 1, static_cast<int32_t>(text.size()), AddRun, &split);
  const int32_t count = static_cast<int32_t>(split.Runs.size());
  const int32_t resolved = ResolveBiDiLevels(split.Runs, 0, direction, count);
  // Thirty codes (sixty levels at most) always fit; deeper nesting may be refused.
  if (embeddings <= 30 && resolved != count) std::abort();
  if (resolved == 0) return 0;
  for (const TBiDiRun& run : split.Runs)
    if (run.Level > 64) std::abort();  // 62 explicit, 2 more implicit
  std::vector<int32_t> order;
  if (ReorderBiDiRuns(split.Runs, 0, count, order) != count) std::abort();
  std::vector<int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i < count; ++i)
    if (sorted[static_cast<size_t>(i)] != i) std::abort();
  return 0;
}
