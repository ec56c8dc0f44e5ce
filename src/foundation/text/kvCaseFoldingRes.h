// The case-folding data: Unicode 6.1 simple case folding (status C, then S) as 5-byte run records.
// A running code point starts at 0 for each table; for each record it grows |Count| times by Step,
// and each code point reached folds to itself plus Delta (Count > 0) or minus Delta (Count < 0),
// within its plane.
#pragma once
#include <cstdint>

namespace slm {

#pragma pack(push, 1)
struct TFoldRecord {
  uint16_t Step;
  uint16_t Delta;
  int8_t Count;
};
#pragma pack(pop)
static_assert(sizeof(TFoldRecord) == 5);

extern const TFoldRecord CaseFoldingC[218];
extern const TFoldRecord CaseFoldingS[10];

}  // namespace slm
