#include "render/gl/Shaders.h"

#include <map>

namespace slm {

// GLSL sources (in a named namespace: their text is not C++).
namespace glsl {

// Shared by every source: the inputs of the vertex stage and the one output.
const char* const kHeader = R"(#version 330 core
in vec4 v0;
in vec2 t0;
in vec2 t1;
out vec4 oC0;
const float kCubeScale = 0.96875;
const float kCubeOffset = 0.015625;
const float kCurveScale = 0.99609375;
const float kCurveOffset = 0.001953125;
)";

// The luminance of a plane sample (grey textures read (L, L, L, 1)).
const char* const kVideoCommon = R"(
uniform sampler2D s0;   // Y
uniform sampler2D s1;   // U
uniform sampler2D s2;   // V
uniform sampler3D s3;   // table A
uniform sampler3D s4;   // table B
// The two tables of the frame's colour: conversion to RGB and grading.
vec3 GradeYuv(float y, float u, float v, float t) {
  vec3 q = vec3(v, u, y) * kCubeScale + kCubeOffset;
  return mix(texture(s3, q).rgb, texture(s4, q).rgb, t);
}
// The luminance from one field: rows are taken in pairs from offsy, the rows between them blended.
float FieldLuma(vec2 p, float height, vec2 offsy) {
  float yy = p.y * height + offsy.y;
  float a = 2.0 * floor(yy * 0.5) + 0.5;
  float k = (yy - a) * 0.5;
  float first = texture(s0, vec2(p.x, (a + offsy.x) / height)).r;
  float second = texture(s0, vec2(p.x, (a + offsy.x + 2.0) / height)).r;
  return mix(first, second, k);
}
// Pixels near the key colour fade out quadratically. The distance is the Euclidean one in the
// chroma plane, halved as the threshold expects.
float KeyAlpha(float u, float v, vec2 key, vec2 deltas) {
  float e = length(vec2(u, v) - key) * 0.5;
  if (e >= deltas.x) return 1.0;
  float f = e * deltas.y;
  return f * f;
}
)";

// The seven-tap blur along kAxis: s0; data1 (c0: w3, w2, w1, w0), data2 (c1.x: the step).
const char* const kGaussBody = R"(
uniform sampler2D s0;
uniform vec4 c[2];
vec4 At(float n) { return texture(s0, clamp(t0 + kAxis * (n * c[1].x), 0.0, 1.0)); }
void main() {
  vec4 w = c[0];
  oC0 = w.x * (At(-3.0) + At(3.0)) + w.y * (At(-2.0) + At(2.0)) + w.z * (At(-1.0) + At(1.0)) + w.w * At(0.0);
}
)";

const std::map<std::string, std::string>& Sources() {
  static const std::map<std::string, std::string> sources = {
      // samp (s0); invsize (c0.xy), Threshold (c1.x), amount (c2.x).
      {"unsharp", R"(
uniform sampler2D s0;
uniform vec4 c[3];
void main() {
  vec2 d = c[0].xy;
  vec2 p = t0;
  vec4 s = texture(s0, p);
  vec4 blur = (4.0 * s +
               2.0 * (texture(s0, p - vec2(d.x, 0.0)) + texture(s0, p + vec2(d.x, 0.0)) +
                      texture(s0, p - vec2(0.0, d.y)) + texture(s0, p + vec2(0.0, d.y))) +
               texture(s0, p - d) + texture(s0, p + vec2(d.x, -d.y)) + texture(s0, p + vec2(-d.x, d.y)) +
               texture(s0, p + d)) / 16.0;
  vec3 diff = s.rgb - blur.rgb;
  vec3 sharp = s.rgb + diff * c[2].x;
  oC0 = vec4(mix(s.rgb, sharp, vec3(greaterThanEqual(abs(diff), vec3(c[1].x)))), s.a);
}
)"},
      // Y (s0); invert (c0.x).
      {"videomask", R"(
uniform sampler2D s0;
uniform vec4 c[1];
void main() {
  float l = (texture(s0, t0).r - 0.0625) * 1.164384;
  float v = c[0].x + l * (1.0 - 2.0 * c[0].x);
  oC0 = vec4(v, v, v, v * v0.a);
}
)"},
      // s0 the picture, s1 and s2 (volumes) the tables; t (c0.x).
      {"color_grading", R"(
uniform sampler2D s0;
uniform sampler3D s1;
uniform sampler3D s2;
uniform vec4 c[1];
void main() {
  vec4 p = texture(s0, t0) * v0;
  vec3 q = p.rgb * kCubeScale + kCubeOffset;
  oC0 = vec4(mix(texture(s1, q).rgb, texture(s2, q).rgb, c[0].x), p.a);
}
)"},
      // s0 the picture, s1 curves A, s2 curves B; t (c0.x).
      {"color_grade_linear", R"(
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform vec4 c[1];
vec3 Curves(sampler2D curves, vec3 q) {
  return vec3(texture(curves, vec2(q.r, q.r)).r, texture(curves, vec2(q.g, q.g)).g, texture(curves, vec2(q.b, q.b)).b);
}
void main() {
  vec4 p = texture(s0, t0) * v0;
  vec3 q = p.rgb * kCurveScale + kCurveOffset;
  oC0 = vec4(mix(Curves(s1, q), Curves(s2, q), c[0].x), p.a);
}
)"},
      // Planes Y, U, V (s0 .. s2), tables (s3, s4); t (c0.x).
      {"color_grade_video", std::string(kVideoCommon) + R"(
uniform vec4 c[1];
void main() {
  oC0 = vec4(GradeYuv(texture(s0, t0).r, texture(s1, t0).r, texture(s2, t0).r, c[0].x), v0.a);
}
)"},
      // As color_grade_video; srcsizey (c1.x), offsy (c2.xy).
      {"color_grade_deinter", std::string(kVideoCommon) + R"(
uniform vec4 c[3];
void main() {
  float y = FieldLuma(t0, c[1].x, c[2].xy);
  oC0 = vec4(GradeYuv(y, texture(s1, t0).r, texture(s2, t0).r, c[0].x), v0.a);
}
)"},
      // As color_grade_video; deltas (c3.xy: threshold, its reciprocal), chromakey (c4.xy: U, V).
      {"color_grade_chromakey", std::string(kVideoCommon) + R"(
uniform vec4 c[5];
void main() {
  float u = texture(s1, t0).r;
  float v = texture(s2, t0).r;
  oC0 = vec4(GradeYuv(texture(s0, t0).r, u, v, c[0].x), v0.a * KeyAlpha(u, v, c[4].xy, c[3].xy));
}
)"},
      // The field of color_grade_deinter and the key of color_grade_chromakey.
      {"color_grade_chroma_deinter", std::string(kVideoCommon) + R"(
uniform vec4 c[5];
void main() {
  float u = texture(s1, t0).r;
  float v = texture(s2, t0).r;
  float y = FieldLuma(t0, c[1].x, c[2].xy);
  oC0 = vec4(GradeYuv(y, u, v, c[0].x), v0.a * KeyAlpha(u, v, c[4].xy, c[3].xy));
}
)"},
      // s0, s1: their product, colour divided by its alpha.
      {"premul", R"(
uniform sampler2D s0;
uniform sampler2D s1;
void main() {
  vec4 p = texture(s0, t0) * texture(s1, t1);
  oC0 = vec4(p.a > 0.0 ? p.rgb / p.a : vec3(0.0), p.a);
}
)"},
      // s0, s1: the second's colour divided by its alpha, then the product.
      {"premul2", R"(
uniform sampler2D s0;
uniform sampler2D s1;
void main() {
  vec4 b = texture(s1, t1);
  b.rgb = b.a > 0.0 ? b.rgb / b.a : vec3(0.0);
  oC0 = texture(s0, t0) * b;
}
)"},
      // The mask s0 tints and covers the premultiplied content s1.
      {"premul3", R"(
uniform sampler2D s0;
uniform sampler2D s1;
void main() {
  vec4 m = texture(s0, t0);
  vec4 c = texture(s1, t1);
  float g = (1.0 - abs(m.r - m.g)) * (1.0 - abs(m.g - m.b)) * (1.0 - abs(m.b - m.r));
  vec3 tint = mix(m.rgb, vec3(1.0), g);
  float coverage = max(m.r, max(m.g, m.b));
  vec4 r = c * vec4(tint, coverage);
  oC0 = vec4(c.a > 0.0 ? r.rgb / c.a : vec3(0.0), r.a * v0.a);
}
)"},
      // s0; data1 (c0: w3, w2, w1, w0), data2 (c1.x: the step).
      {"gauss_blur_h7", "const vec2 kAxis = vec2(1.0, 0.0);\n" + std::string(kGaussBody)},
      {"gauss_blur_v7", "const vec2 kAxis = vec2(0.0, 1.0);\n" + std::string(kGaussBody)},
      // Big (s0), Small (s1); alpha (c0.x).
      {"gauss_mix", R"(
uniform sampler2D s0;
uniform sampler2D s1;
uniform vec4 c[1];
void main() { oC0 = mix(texture(s0, t0), texture(s1, t1), c[0].x); }
)"},
      // The wrapper's output shaders. Line n (from 1 at the top) = floor(y * TxSz.y + 0.501).
      {"copy", R"(
uniform sampler2D s0;
void main() { oC0 = texture(s0, t0); }
)"},
      // s0, s1; TxSz (c0.xy).
      {"weave", R"(
uniform sampler2D s0;
uniform sampler2D s1;
uniform vec4 c[1];
void main() {
  float n = floor(t0.y * c[0].y + 0.501);
  oC0 = mod(n, 2.0) >= 1.0 ? texture(s0, t0) : texture(s1, t0);
}
)"},
      // s0; offs (c1.xy), Bounds (c2.xy).
      {"line_blend", R"(
uniform sampler2D s0;
uniform vec4 c[3];
void main() {
  vec2 below = min(vec2(t0.x, t0.y + c[1].y), c[2].xy);
  oC0 = (texture(s0, t0) + texture(s0, below)) * 0.5;
}
)"},
      // s0, s1; TxSz (c0.xy), offs (c1.xy), Bounds (c2.xy).
      {"blended_weave", R"(
uniform sampler2D s0;
uniform sampler2D s1;
uniform vec4 c[3];
void main() {
  float n = floor(t0.y * c[0].y + 0.501);
  vec2 below = min(vec2(t0.x, t0.y + c[1].y), c[2].xy);
  oC0 = mod(n, 2.0) >= 1.0 ? (texture(s0, t0) + texture(s0, below)) * 0.5
                           : (texture(s1, t0) + texture(s1, below)) * 0.5;
}
)"},
      // s0: full range to video levels.
      {"video_levels", R"(
uniform sampler2D s0;
void main() { oC0 = vec4(texture(s0, t0).rgb * 0.862745106 + 0.05859375, 1.0); }
)"},
  };
  return sources;
}

}  // namespace glsl

TByteString LoadShaderCode(const std::string& name) {
  const auto& sources = glsl::Sources();
  auto it = sources.find(name);
  TByteString code;
  if (it == sources.end()) return code;
  const std::string text = std::string(glsl::kHeader) + it->second;
  code.AssignBytes(MakeDynByteArray(text.data(), static_cast<int32_t>(text.size())));
  return code;
}

const std::vector<std::string>& DrawerShaderNames() {
  static const std::vector<std::string> names = {
      "unsharp",   "videomask", "color_grading", "color_grade_linear", "color_grade_video", "color_grade_deinter",
      "color_grade_chromakey", "color_grade_chroma_deinter", "premul", "premul2", "premul3", "gauss_blur_h7",
      "gauss_blur_v7", "gauss_mix"};
  return names;
}

const std::vector<std::string>& WrapperShaderNames() {
  static const std::vector<std::string> names = {"copy", "weave", "line_blend", "blended_weave", "video_levels"};
  return names;
}

}  // namespace slm
