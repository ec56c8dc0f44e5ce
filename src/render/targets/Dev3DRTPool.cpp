#include "render/targets/Dev3DRTPool.h"

#include <algorithm>
#include <utility>

#include "foundation/core/kxExceptions.h"

namespace slm {

TRenderTargetTexture::TRenderTargetTexture(T3DScreen* screen, bool premultiplied, const TPoint& size)
    : TCustomTexture(screen) {
  SetSizes(size, size);
  Kind = premultiplied ? 2 : 1;
  SetPremultiplied(premultiplied);
}

void TRenderTargetTexture::Dispose() {
  TRenderTargetManager* pool = std::exchange(Pool, nullptr);
  // One of a size the pool no longer lends (the output was resized meanwhile) simply goes.
  if (pool && pool->Size() == Size() && pool->Premultiplied() == Premultiplied) {
    // The last reference went while lent out: the target lives on in its pool, device texture and all.
    AddRef();
    pool->Put(this);
    TRefObject::Dispose();
    return;
  }
  TCustomTexture::Dispose();
}

void TRenderTargetManager::Dispose() {
  Clear();
  TRefObject::Dispose();
}

void TRenderTargetManager::SetSize(int32_t width, int32_t height) {
  const TPoint size{std::max(width, 1), std::max(height, 1)};
  if (size == mSize) return;
  Clear();
  mSize = size;
}

TRenderTargetTexture* TRenderTargetManager::Get(T3DScreen* screen) {
  TRenderTargetTexture* target;
  if (!mIdle.empty()) {
    target = mIdle.back();
    mIdle.pop_back();
  } else {
    target = New<TRenderTargetTexture>(screen, mPremultiplied, mSize);
  }
  target->Pool = this;
  target->GetTexture();
  return target;
}

void TRenderTargetManager::Put(TRenderTargetTexture* target) {
  if (!target) return;
  SLM_ASSERT(target->Size() == mSize, "TRenderTargetManager.Put: a target of another size");
  SLM_ASSERT(target->Premultiplied == mPremultiplied, "TRenderTargetManager.Put: a target of another kind");
  target->Pool = nullptr;
  mIdle.push_back(target);
}

void TRenderTargetManager::Clear() {
  std::vector<TRenderTargetTexture*> idle = std::move(mIdle);
  mIdle.clear();
  for (TRenderTargetTexture* t : idle) t->Free();
}

}  // namespace slm
