// The expression evaluator on arbitrary formulas.
//
// Input: the formula text. It is compiled with a resolver that knows "x" and "T" (getters of
// values this target sets) and the animated-field names of a state, then run at a few values of
// x. Compile errors and failed runs are the declared results; any crash, sanitizer report,
// assertion or other exception, or a run that does not end, is a finding.
// Links: slm_slide
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "slide/expressions/kvCalc.h"
#include "slide/objects/kvSlmObjectProps.h"

using namespace slm;

namespace {

class TValue : public TParamGetter {
 public:
  TValue(const char* name, double* value)
      : TParamGetter(BufferToByteString(name, 0, static_cast<int32_t>(strlen(name))), value, 0) {}
  double GetValue() override { return *static_cast<double*>(Owner); }
  void SetValue(double v) override { *static_cast<double*>(Owner) = v; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static TSlmObjectProps* state = New<TSlmObjectProps>();
  double x = 0;
  double t = 0;
  TExpressionParser parser;
  parser.Text = BufferToByteString(data, 0, static_cast<int32_t>(size));
  const bool ok = Compile(parser, 0, kToEnd, [&](const TByteString& text, int32_t start, int32_t length) -> TCalcFunc* {
    if (length == 1 && text.GetByte(start) == 'x') return New<TValue>("x", &x);
    if (length == 1 && text.GetByte(start) == 'T') return New<TValue>("T", &t);
    return ResolveAnimName(state, BytesToByteString(text.ToBytes(start, length, true)), false);
  });
  if (!ok) return 0;
  TCalcStack stack;
  for (double v : {0.0, 0.25, 1.0, -3.5, 1e6}) {
    x = v;
    t = v / 2;
    stack.Clear();
    Run(parser.Commands, stack);
  }
  return 0;
}
