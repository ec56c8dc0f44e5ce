// Pools of identical off-screen render targets: blurs, sharpening, layers, masks and transitions
// need some every frame, and making them is slow and may fail when video memory is short. A pool
// hands out its most recently returned idle target (so a frame that takes and returns targets in
// nested order keeps reusing the same few) or makes a new one.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "render/device/Dev3DApp2.h"

namespace slm {

class TRenderTargetManager;

// A render target of a pool: a texture of exactly its size. Kind 2 (with alpha) when premultiplied,
// else 1 (opaque); it paints and uploads nothing. Released while lent out, it goes back to its pool
// instead of going away, unless the pool's size changed meanwhile.
class TRenderTargetTexture : public TCustomTexture {
 public:
  TRenderTargetTexture(T3DScreen* screen, bool premultiplied, const TPoint& size);
  void Dispose() override;
  void PaintLevel(TSysBitmap* /*bitmap*/) override {}
  void Upload() override {}

  // The pool it is lent from; nil while idle or outside any pool.
  TRenderTargetManager* Pool = nullptr;

 protected:
  ~TRenderTargetTexture() override = default;
};

class TRenderTargetManager : public TRefObject {
 public:
  explicit TRenderTargetManager(bool premultiplied) : mPremultiplied(premultiplied) {}
  void Dispose() override;

  // The size of every target (at least 1 x 1): the output's, so that no pixel more is cleared or
  // drawn than shows; a change frees the idle targets.
  void SetSize(int32_t width, int32_t height);
  // An idle target or a new one (its device texture made now; it may have none when creation
  // failed). The caller holds it.
  TRenderTargetTexture* Get(T3DScreen* screen);
  // Takes the caller's reference back; nothing for nil. A target of another size or premultiplied
  // state is an assertion failure.
  void Put(TRenderTargetTexture* target);
  // Frees the idle targets.
  void Clear();

  const TPoint& Size() const { return mSize; }
  bool Premultiplied() const { return mPremultiplied; }
  int32_t IdleCount() const { return static_cast<int32_t>(mIdle.size()); }

 protected:
  ~TRenderTargetManager() override = default;

 private:
  std::vector<TRenderTargetTexture*> mIdle;  // held
  TPoint mSize;
  bool mPremultiplied;
};

}  // namespace slm
