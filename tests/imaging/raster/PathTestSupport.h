// The elements a path holds (its first Count), for comparing paths in tests.
#pragma once
#include <vector>

#include "imaging/raster/kvRasterizerTypes.h"

namespace slm::test {

inline std::vector<TPathElement> PathElements(const TPath& path) {
  return std::vector<TPathElement>(path.Elements.begin(), path.Elements.begin() + path.Count);
}

}  // namespace slm::test
