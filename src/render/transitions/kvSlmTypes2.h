// A slide's transition: the descriptor of its effect (the library entry reduced to the numbers a
// transition filter needs) and the transition parameters the drawer's DrawTransition acts on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "render/transitions/kvDrawFilter.h"
#include "slide/draw/kvDrawManager2.h"

namespace slm {

class TIniSection;

class TSlmEffect : public TRefObject {
 public:
  explicit TSlmEffect(uint32_t family = 0);
  // Values below 0.1 are stored as 0.001.
  void SetSmoothLine(double value);
  // Releases Section.
  void Dispose() override;

  double SmoothLine = 0.001;  // soft edge as a fraction of the output width
  uint32_t Family = 0;
  int32_t VariantCount = 0;  // variants switched on; a descriptor with none is discarded
  std::vector<int32_t> IntParams;
  std::vector<float> FloatParams;
  std::vector<bool> Flags;
  std::u16string Name;
  TRef<TIniSection> Section;  // a custom effect's definition, or nil

 protected:
  ~TSlmEffect() override;
};

class TSlmFilter : public TFilterParams {
 public:
  // Frees Effect and Filter.
  void Dispose() override;

  TRef<TSlmEffect> Effect;
  double Duration = 0;  // milliseconds
  float SmoothLine = 0;
  double Time = 0;  // milliseconds since the transition began
  TRef<TDrawFilter> Filter;  // made by the first DrawTransition

 protected:
  ~TSlmFilter() override = default;
};

// Shifts a time in place (repeated slides of a show).
void AddTimeOffset(double& time, double offset);

}  // namespace slm
