// What the OpenGL device builds its objects from: the GL forms of the texture kinds, the vertex
// stage every program shares (the fixed transform of row vectors, flipped so that rows lie in
// memory top first, as the device layer's surfaces do), the programs that stand in for the fixed
// texture stages, the programs made from pixel-shader code, and the pooled memory that locks and
// read-backs go through.
//
// Shader code is GLSL 3.30. A pixel shader reads the vertex colours v0 (diffuse) and v1 (specular)
// and the texture coordinates t0 .. t7, samples s0 .. s7 (stage i is texture unit i; declare
// sampler3D for a volume texture) and the constant registers c[], and writes oC0. A vertex shader
// receives aPosition, aDiffuse, aSpecular and aTex0 .. aTex7, the registers vc[] and the
// transform uTransform, and writes what pixel shaders read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TPixelFormat;

// GL form of a texture kind (and of the volume texture, kind kVolumeKind).
struct TGlFormat {
  uint32_t InternalFormat = 0;
  uint32_t Format = 0;
  uint32_t Type = 0;
  int32_t BytesPerPixel = 0;
  uint32_t D3DFormat = 0;
  int32_t Swizzle[4] = {0, 0, 0, 0};  // GL_RED .. GL_ONE per channel
  bool OpaqueAlpha = false;           // the alpha channel reads as 255
};
constexpr uint8_t kVolumeKind = 255;
const TGlFormat& GlFormatOfKind(uint8_t kind);
// The shared pixel format of a format code ("A8R8G8B8", "B5G6R5", "B5G5R5X1", "A8"); nil for a
// code outside the table.
TPixelFormat* PixelFormatOfD3DFormat(uint32_t format);

// Bytes of a locked row: whole pixels, padded to 4 bytes.
inline int32_t StagingPitch(int32_t width, int32_t bytesPerPixel) { return (width * bytesPerPixel + 3) & ~3; }

// Memory for locks and read-backs, kept for reuse: the same sizes come back frame after frame, and
// fresh pages are expensive. Thread-safe.
class TStagingLease : public TRefObject {
 public:
  // A block of at least size bytes (its content is whatever the last user left).
  static TStagingLease* Take(size_t size);
  uint8_t* Data() const { return mData.get(); }
  size_t Size() const { return mSize; }
  // Gives the block back to the pool.
  void Dispose() override;
  TStagingLease(std::unique_ptr<uint8_t[]> data, size_t size) : mData(std::move(data)), mSize(size) {}

 protected:
  ~TStagingLease() override = default;

 private:
  std::unique_ptr<uint8_t[]> mData;
  size_t mSize;
};
// Bytes the pool keeps idle (tests and benchmarks watch it).
size_t StagingPoolIdleBytes();

// A linked program and what the device sets on it.
struct TGlProgram {
  uint32_t Program = 0;
  uint32_t FragmentShader = 0;  // kept for programs that pair it with another vertex stage
  int32_t Transform = -1;       // uTransform
  int32_t Constants = -1;       // c[0]
  int32_t ConstantCount = 0;
  int32_t VertexConstants = -1; // vc[0]
  int32_t VertexConstantCount = 0;
};

// Compiles one stage; 0 with the compiler's log on failure.
uint32_t CompileGlShader(uint32_t stage, const std::string& source, std::string& log);
// Links a program from a vertex and a fragment shader and binds its samplers to their units;
// Program 0 with the linker's log on failure.
TGlProgram LinkGlProgram(uint32_t vertexShader, uint32_t fragmentShader, std::string& log);
// The shared vertex stage; 0 when it does not compile (a broken GL).
uint32_t FixedVertexShader();

// Bits of the fixed texture stages a draw asks for.
constexpr uint32_t kFixedTexture = 1;      // stage 0 samples a texture
constexpr uint32_t kFixedModColor = 2;     // colour = texture x diffuse
constexpr uint32_t kFixedModAlpha = 4;     // alpha from the diffuse alpha ...
constexpr uint32_t kFixedAlphaDiffuse = 8; // ... alone (else texture alpha x diffuse alpha)
constexpr uint32_t kFixedLighting = 16;    // lighting without lights: the diffuse colour is black
// The program of a set of bits, made once per process (the programs are shared by every context).
const TGlProgram& FixedProgram(uint32_t bits);

// Deletes GL objects; makes the calling thread's context current first (objects of the share
// group can be deleted from any of its contexts).
void DeleteGlTexture(uint32_t texture);
void DeleteGlBuffer(uint32_t buffer);
void DeleteGlShader(uint32_t shader);
void DeleteGlProgram(uint32_t program);

// A GL texture name, deleted when the last holder lets go: a texture and the surfaces of its
// levels share it, so a surface still set as a render target keeps the texture's storage alive.
class TGlTextureObject {
 public:
  TGlTextureObject(uint32_t name, uint32_t target) : Name(name), Target(target) {}
  ~TGlTextureObject() { DeleteGlTexture(Name); }
  TGlTextureObject(const TGlTextureObject&) = delete;
  TGlTextureObject& operator=(const TGlTextureObject&) = delete;
  const uint32_t Name;
  const uint32_t Target;  // GL_TEXTURE_2D or GL_TEXTURE_3D
  bool HasContent = false;  // written or drawn into since it was made
};
using TGlTextureRef = std::shared_ptr<TGlTextureObject>;

}  // namespace slm
