// What the bare OpenGL loops of the rendering benchmarks share: they measure what the same drawing
// costs with no device layer in between, so they set up and run plain GL themselves.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "imaging/pixels/SysBitmap.h"
#include "platform/gl/GlApi.h"
#include "render/device/Dev3DCore.h"

namespace slm::bench {

// A 1920 x 1080 picture ("A8R8G8B8", the caller holds it) whose pixels differ from one to the next,
// so that sampling and blending do real work; opaque ones get alpha 255.
inline TSysBitmap* RandomPicture(uint32_t seed, bool opaque) {
  TSysBitmap* b = CreateDirectSysBitmap(1920, 1080, FormatA8R8G8B8);
  std::mt19937 random(seed);
  const uint32_t alpha = opaque ? 0xFF000000u : 0;
  for (int32_t y = 0; y < b->Height(); ++y)
    for (int32_t x = 0; x < b->Width(); ++x) b->ScanLine32(y)[x] = random() | alpha;
  return b;
}

// A program of the two stages (compile and link errors show as a program that draws nothing).
inline GLuint LinkProgram(const char* vertexSource, const char* fragmentSource) {
  auto stage = [](GLenum type, const char* source) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
  };
  const GLuint vs = stage(GL_VERTEX_SHADER, vertexSource), fs = stage(GL_FRAGMENT_SHADER, fragmentSource);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

// A linearly filtered texture of the size with the picture's row y in texture row firstRow + y.
inline GLuint UploadPicture(TSysBitmap* picture, int32_t width, int32_t height, int32_t firstRow) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  for (int32_t y = 0; y < picture->Height(); ++y)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow + y, picture->Width(), 1, GL_BGRA, GL_UNSIGNED_BYTE,
                    picture->ScanLine(y));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return texture;
}

// A target texture of the size and its framebuffer; false when the framebuffer is not complete.
inline bool MakeTarget(int32_t width, int32_t height, GLuint& target, GLuint& framebuffer) {
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
}

// Clears the target to opaque black and sets the program with straight alpha blending.
inline void BeginBareFrame(GLuint framebuffer, int32_t width, int32_t height, GLuint program) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
}

// Waits for the drawing (one pixel read back) and leaves the target.
inline void EndBareFrame() {
  uint8_t pixel[4];
  glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, pixel);
  benchmark::DoNotOptimize(pixel[0]);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Deletes what MakeTarget and the loop made.
inline void DeleteBare(GLuint program, GLuint vertexArray, GLuint buffer, GLuint target, GLuint framebuffer) {
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &target);
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteProgram(program);
}

// Waits for the device's drawing: one pixel of the back buffer read back, as EndBareFrame does.
inline void ReadOnePixel(T3DRenderer* renderer) {
  T3DSurface* back = nullptr;
  renderer->GetBackBuffer(back);
  TSysBitmap* pixel = back->Lock(TRect{0, 0, 1, 1}, true);
  benchmark::DoNotOptimize(pixel->ScanLine(0)[0]);
  back->Unlock(pixel);
}

// Runs the measured frame and the bare one alternately in every iteration (each given the
// iteration's number) and sets the counters "<measured>_per_s" and "<bare>_per_s" (units per
// second, units per frame given) and "ratio", the measured rate divided by the bare one.
template <class TMeasured, class TBare>
void RunAgainstBare(benchmark::State& state, TMeasured measured, TBare bare, const std::string& measuredName,
                    const std::string& bareName, double unitsPerFrame = 1) {
  double measuredSeconds = 0, bareSeconds = 0;
  int64_t i = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    measured(i);
    auto middle = std::chrono::steady_clock::now();
    bare(i);
    bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - middle).count();
    measuredSeconds += std::chrono::duration<double>(middle - start).count();
    ++i;
  }
  const double units = double(state.iterations()) * unitsPerFrame;
  const double measuredRate = measuredSeconds > 0 ? units / measuredSeconds : 0;
  const double bareRate = bareSeconds > 0 ? units / bareSeconds : 0;
  state.counters[measuredName + "_per_s"] = measuredRate;
  state.counters[bareName + "_per_s"] = bareRate;
  state.counters["ratio"] = bareRate > 0 ? measuredRate / bareRate : 0;
}

}  // namespace slm::bench
