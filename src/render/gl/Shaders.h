// The built-in pixel shaders of the drawer and of the off-line video wrapper, as GLSL code for the
// OpenGL device (see GlPipeline.h for what a shader reads and writes). Every shader samples stage i
// as sI and reads its constant registers as c[]; the comment above each source names the inputs.
#pragma once
#include <string>
#include <vector>

#include "foundation/text/kvByteString.h"

namespace slm {

// The code of a built-in shader; empty for an unknown name. The drawer's shaders: "unsharp",
// "videomask", "color_grading", "color_grade_linear", "color_grade_video", "color_grade_deinter",
// "color_grade_chromakey", "color_grade_chroma_deinter", "premul", "premul2", "premul3",
// "gauss_blur_h7", "gauss_blur_v7", "gauss_mix". The wrapper's output shaders: "copy", "weave",
// "line_blend", "blended_weave", "video_levels".
TByteString LoadShaderCode(const std::string& name);

// The drawer's shaders in the order it makes them, and the wrapper's.
const std::vector<std::string>& DrawerShaderNames();
const std::vector<std::string>& WrapperShaderNames();

// Coordinates of a colour-grade table: the centres of the first and last texel of a 32-texel and
// of a 256-texel table.
constexpr float kCubeScale = 0.96875f;
constexpr float kCubeOffset = 0.015625f;
constexpr float kCurveScale = 0.99609375f;
constexpr float kCurveOffset = 0.001953125f;

}  // namespace slm
