/*
 * Supplies the GL groundwork for drawing: pixel-format descriptions, reusable staging memory,
 * shader compiling and linking, and cached programs for fixed-function style draws. A fixed
 * program is built on first use: its bit set becomes fragment source, which is compiled, linked
 * with one shared vertex shader and kept. The staging pool and the program cache are process-wide,
 * each behind its own mutex. Compiling and linking need a GL context already current on the
 * calling thread, while the delete functions try to make one current themselves.
 */
#include "render/gl/GlPipeline.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "imaging/pixels/kvBitmap.h"
#include "platform/gl/GlApi.h"
#include "platform/gl/GlContext.h"
#include "render/device/Dev3DBinding.h"

namespace slm {

// GLSL sources (in a named namespace: their text is not C++).
namespace glsl {

// With w = 1, a y of 1 becomes -1, the framebuffer's first row, and a z of 0..1 becomes -1..1.
// Outputs v0 and t0 must keep the names the fragment sources declare, or linking fails.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 4) in vec2 aTex0;
layout(location = 5) in vec2 aTex1;
layout(location = 6) in vec2 aTex2;
layout(location = 7) in vec2 aTex3;
layout(location = 8) in vec2 aTex4;
layout(location = 9) in vec2 aTex5;
layout(location = 10) in vec2 aTex6;
layout(location = 11) in vec2 aTex7;
uniform mat4 uTransform;
out vec4 v0;
out vec4 v1;
out vec2 t0, t1, t2, t3, t4, t5, t6, t7;
void main() {
  vec4 p = uTransform * vec4(aPosition, 1.0);
  // Rows lie in memory top first, and depth runs 0..w as the transforms expect.
  gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
  v0 = aDiffuse;
  v1 = aSpecular;
  t0 = aTex0; t1 = aTex1; t2 = aTex2; t3 = aTex3; t4 = aTex4; t5 = aTex5; t6 = aTex6; t7 = aTex7;
}
)";

}  // namespace glsl

namespace {

// --- formats -----------------------------------------------------------------------------------------

TGlFormat MakeFormat(GLenum internalFormat, GLenum format, GLenum type, int32_t bytes, uint32_t d3dFormat,
                     GLint r, GLint g, GLint b, GLint a) {
  TGlFormat f;
  f.InternalFormat = internalFormat;
  f.Format = format;
  f.Type = type;
  f.BytesPerPixel = bytes;
  f.D3DFormat = d3dFormat;
  f.Swizzle[0] = r;
  f.Swizzle[1] = g;
  f.Swizzle[2] = b;
  f.Swizzle[3] = a;
  // Follows from the swizzle: sampled alpha is always one here, whatever the storage holds.
  f.OpaqueAlpha = a == GL_ONE;
  return f;
}

// --- staging memory ----------------------------------------------------------------------------------

// Idle blocks beyond this many bytes are freed (largest first) when a block comes back.
constexpr size_t kMaxIdleBytes = size_t(96) << 20;

// Idle blocks keyed by their size; a multimap, since several may have the same size. IdleBytes
// stays equal to the sum of the keys, and both change only under Lock.
struct TStagingPool {
  std::mutex Lock;
  std::multimap<size_t, std::unique_ptr<uint8_t[]>> Idle;
  size_t IdleBytes = 0;
};

TStagingPool& Pool() {
  static TStagingPool* pool = new TStagingPool();  // lives to the end: leases may return late
  return *pool;
}

// --- programs ----------------------------------------------------------------------------------------


std::string FixedFragmentSource(uint32_t bits) {
  std::string s = "#version 330 core\nin vec4 v0;\nin vec2 t0;\nuniform sampler2D s0;\nout vec4 oC0;\nvoid main() {\n";
  // Lighting drops the vertex colour to black but keeps its alpha, so with kFixedModColor the
  // result is a black shape with the vertex's transparency.
  s += (bits & kFixedLighting) ? "  vec4 d = vec4(0.0, 0.0, 0.0, v0.a);\n" : "  vec4 d = v0;\n";
  // A stage without a texture passes white, so untextured draws take the vertex colour.
  s += (bits & kFixedTexture) ? "  vec4 t = texture(s0, t0);\n" : "  vec4 t = vec4(1.0);\n";
  s += (bits & kFixedModColor) ? "  vec3 rgb = t.rgb * d.rgb;\n" : "  vec3 rgb = t.rgb;\n";
  // kFixedAlphaDiffuse counts only together with kFixedModAlpha; without the latter, alpha comes
  // from the texture alone.
  if (bits & kFixedModAlpha)
    s += (bits & kFixedAlphaDiffuse) ? "  float a = d.a;\n" : "  float a = t.a * d.a;\n";
  else
    s += "  float a = t.a;\n";
  s += "  oC0 = vec4(rgb, a);\n}\n";
  return s;
}

struct TProgramCache {
  std::mutex Lock;
  uint32_t VertexShader = 0;
  bool VertexTried = false;
  std::map<uint32_t, TGlProgram> Fixed;
};

TProgramCache& Programs() {
  static TProgramCache* cache = new TProgramCache();  // GL objects of the share group: kept to the end
  return *cache;
}

// Name 0 is skipped, and so is the deletion when no context can be made current on this thread.
void DeleteWith(void (*del)(uint32_t), uint32_t name) {
  if (name != 0 && platform::MakeThreadGlCurrent()) del(name);
}

}  // namespace

const TGlFormat& GlFormatOfKind(uint8_t kind) {
  static const TGlFormat formats[] = {
      MakeFormat(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, D3DFMT_A8R8G8B8, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA),
      MakeFormat(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, D3DFMT_X8R8G8B8, GL_RED, GL_GREEN, GL_BLUE, GL_ONE),
      MakeFormat(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, D3DFMT_A8R8G8B8, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA),
      MakeFormat(GL_R16, GL_RED, GL_UNSIGNED_BYTE, 1, D3DFMT_L8, GL_RED, GL_RED, GL_RED, GL_ONE),
      MakeFormat(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, D3DFMT_R5G6B5, GL_RED, GL_GREEN, GL_BLUE, GL_ONE),
  };
  static const TGlFormat volume =
      MakeFormat(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, D3DFMT_A8R8G8B8, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA);
  if (kind == kVolumeKind) return volume;
  // The kind is the table index, so the order of the entries matters. Kinds past the end fall back
  // to entry 4, the 16-bit format.
  return formats[std::min<uint8_t>(kind, 4)];
}

// Formats with the same pixel layout share one answer, so X8R8G8B8 cannot be told from A8R8G8B8
// afterwards. Unlisted formats give null.
TPixelFormat* PixelFormatOfD3DFormat(uint32_t format) {
  EnsurePixelFormats();
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return FormatA8R8G8B8;
    case D3DFMT_R5G6B5:
      return FormatB5G6R5;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return FormatB5G5R5X1;
    case D3DFMT_A8:
    case D3DFMT_L8:
      return FormatA8;
    default:
      return nullptr;
  }
}

// --- TStagingLease -------------------------------------------------------------------------------------

TStagingLease* TStagingLease::Take(size_t size) {
  size = std::max<size_t>(size, 16);
  TStagingPool& pool = Pool();
  {
    std::lock_guard lock(pool.Lock);
    // The smallest idle block that fits, unless it is far larger than asked.
    auto it = pool.Idle.lower_bound(size);
    // Asking for 1000 bytes accepts an idle block of 3000 but not one of 5000, which would tie up
    // more than four times the need; a new block is made instead.
    if (it != pool.Idle.end() && it->first <= size * 4) {
      const size_t blockSize = it->first;
      std::unique_ptr<uint8_t[]> data = std::move(it->second);
      pool.Idle.erase(it);
      pool.IdleBytes -= blockSize;
      // The lease carries the block's real size, not the size asked for, so that Dispose adds back
      // exactly what was subtracted here.
      return New<TStagingLease>(std::move(data), blockSize);
    }
  }
  // Left uninitialised: every user overwrites what it reads.
  return New<TStagingLease>(std::unique_ptr<uint8_t[]>(new uint8_t[size]), size);
}

void TStagingLease::Dispose() {
  if (mData) {
    TStagingPool& pool = Pool();
    std::lock_guard lock(pool.Lock);
    pool.IdleBytes += mSize;
    pool.Idle.emplace(mSize, std::move(mData));
    // With 50 and 40 MiB idle, a returning 20 MiB block makes 110, over the limit of 96; the 50 is
    // freed and 60 remain. The returning block itself goes first if it is the largest.
    while (pool.IdleBytes > kMaxIdleBytes && !pool.Idle.empty()) {
      auto largest = std::prev(pool.Idle.end());
      pool.IdleBytes -= largest->first;
      pool.Idle.erase(largest);
    }
  }
  TRefObject::Dispose();
}

size_t StagingPoolIdleBytes() {
  TStagingPool& pool = Pool();
  std::lock_guard lock(pool.Lock);
  return pool.IdleBytes;
}

// --- programs --------------------------------------------------------------------------------------------

uint32_t CompileGlShader(uint32_t stage, const std::string& source, std::string& log) {
  log.clear();
  const GLuint shader = glCreateShader(stage);
  if (shader == 0) {
    log = "no shader object";
    return 0;
  }
  const char* text = source.c_str();
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  GLint logLength = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
  // At least one character, so the buffer is never empty even when the driver reports no log. The
  // log must be read before the shader is deleted.
  log.assign(static_cast<size_t>(std::max(logLength, 1)), '\0');
  glGetShaderInfoLog(shader, logLength, nullptr, log.data());
  glDeleteShader(shader);
  return 0;
}

TGlProgram LinkGlProgram(uint32_t vertexShader, uint32_t fragmentShader, std::string& log) {
  log.clear();
  TGlProgram p;
  if (vertexShader == 0 || fragmentShader == 0) {
    log = "missing stage";
    return p;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  // Takes effect only at the next link, so it must precede glLinkProgram.
  glBindFragDataLocation(program, 0, "oC0");
  glLinkProgram(program);
  // The linked program no longer needs its stages. Detaching leaves them free for other programs
  // and lets a later glDeleteShader take effect at once.
  glDetachShader(program, vertexShader);
  glDetachShader(program, fragmentShader);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint logLength = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    log.assign(static_cast<size_t>(std::max(logLength, 1)), '\0');
    glGetProgramInfoLog(program, logLength, nullptr, log.data());
    glDeleteProgram(program);
    return p;
  }
  p.Program = program;
  p.Transform = glGetUniformLocation(program, "uTransform");
  // Finds an array's location and active length. GL lists arrays under their name with "[0]",
  // hence the names passed in. The length can be below the declared one, as the linker may trim
  // unused trailing elements; an unused array gives -1 and 0.
  auto arrayOf = [&](const char* name, int32_t& location, int32_t& count) {
    location = glGetUniformLocation(program, name);
    count = 0;
    if (location < 0) return;
    GLint uniforms = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    const std::string wanted = std::string(name);
    for (GLint i = 0; i < uniforms; ++i) {
      char buffer[64];
      GLsizei nameLength = 0;
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(program, static_cast<GLuint>(i), sizeof buffer, &nameLength, &size, &type, buffer);
      if (std::string(buffer, static_cast<size_t>(nameLength)) == wanted) count = size;
    }
  };
  arrayOf("c[0]", p.Constants, p.ConstantCount);
  arrayOf("vc[0]", p.VertexConstants, p.VertexConstantCount);
  // glUniform1i writes to the program in use, so it is bound first. Sampler sN reads unit N from
  // then on; the caller's own program binding is lost.
  glUseProgram(program);
  for (int unit = 0; unit < 8; ++unit) {
    const std::string name = "s" + std::to_string(unit);
    const GLint location = glGetUniformLocation(program, name.c_str());
    if (location >= 0) glUniform1i(location, unit);
  }
  glUseProgram(0);
  return p;
}

uint32_t FixedVertexShader() {
  TProgramCache& cache = Programs();
  std::lock_guard lock(cache.Lock);
  if (!cache.VertexTried) {
    // Set before compiling, so a failed compile is not repeated: later calls return 0.
    cache.VertexTried = true;
    std::string log;
    cache.VertexShader = CompileGlShader(GL_VERTEX_SHADER, glsl::kVertexShader, log);
  }
  return cache.VertexShader;
}

const TGlProgram& FixedProgram(uint32_t bits) {
  // Fetched before the lock is taken, because FixedVertexShader locks the same non-recursive mutex
  // and would deadlock inside it.
  const uint32_t vertexShader = FixedVertexShader();
  TProgramCache& cache = Programs();
  std::lock_guard lock(cache.Lock);
  auto it = cache.Fixed.find(bits);
  if (it != cache.Fixed.end()) return it->second;
  std::string log;
  const GLuint fragment = CompileGlShader(GL_FRAGMENT_SHADER, FixedFragmentSource(bits), log);
  // A failed result is cached too, so bad bits are not rebuilt on every draw. Holding the lock
  // throughout keeps two threads from building the same bits twice.
  TGlProgram program = LinkGlProgram(vertexShader, fragment, log);
  program.FragmentShader = fragment;
  // The reference stays valid after the lock is released, since map entries do not move and none
  // are erased here.
  return cache.Fixed.emplace(bits, program).first->second;
}

void DeleteGlTexture(uint32_t texture) {
  DeleteWith([](uint32_t n) { glDeleteTextures(1, &n); }, texture);
}
void DeleteGlBuffer(uint32_t buffer) {
  DeleteWith([](uint32_t n) { glDeleteBuffers(1, &n); }, buffer);
}
void DeleteGlShader(uint32_t shader) {
  DeleteWith([](uint32_t n) { glDeleteShader(n); }, shader);
}
void DeleteGlProgram(uint32_t program) {
  DeleteWith([](uint32_t n) { glDeleteProgram(n); }, program);
}

}  // namespace slm
