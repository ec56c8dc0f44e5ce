/*
 * Exercises a pool that lends render target textures of one size and kind. Get takes an idle
 * target or makes one and links it to the pool; Put, or Free on a lent target, brings it back for
 * the next Get. SetSize with a different size drops the idle targets, and a target lent before the
 * change no longer fits.
 */
#include "render/targets/Dev3DRTPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "foundation/core/kxExceptions.h"
#include "render/device/FakeDevice.h"

namespace slm {
namespace {

// Members are built in this order and destroyed in reverse, so the fake engine exists before the
// device, screen and pool and outlives them.
struct PoolFixture : ::testing::Test {
  test::FakeEngineScope engine;
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  TRef<T3DScreen> screen = MakeRef<T3DScreen>();
  TRef<TRenderTargetManager> pool = MakeRef<TRenderTargetManager>(false);
  PoolFixture() {
    device->SetBounds(TRect{0, 0, 1920, 1080}, TPoint{0, 0}, false);
    screen->Open(device.Get());
    screen->BeginScene();
  }
};

// Targets are textures of the output's own size: no pixel beyond it is cleared or drawn.
TEST_F(PoolFixture, TargetsHaveTheSizeAsked) {
  struct Case {
    int32_t w, h;
    TPoint size;
  };
  // The last case asks for 0 x -2, and each side is raised to 1. Each target goes back before the
  // next SetSize, because Put rejects a target of a former size.
  const Case cases[] = {{1920, 1080, {1920, 1080}}, {960, 540, {960, 540}}, {1, 3, {1, 3}}, {0, -2, {1, 1}}};
  for (const Case& c : cases) {
    pool->SetSize(c.w, c.h);
    EXPECT_EQ(pool->Size(), c.size) << c.w << "x" << c.h;
    TRenderTargetTexture* t = pool->Get(screen.Get());
    EXPECT_EQ(t->Size(), c.size) << c.w << "x" << c.h;
    EXPECT_EQ(t->TextureSize(), c.size) << c.w << "x" << c.h;
    pool->Put(t);
  }
}

TEST_F(PoolFixture, IdleTargetsStayWhileTheSizeIsTheSame) {
  pool->SetSize(1000, 1000);
  TRenderTargetTexture* t = pool->Get(screen.Get());
  EXPECT_EQ(t->Kind, 1);
  EXPECT_NE(t->DeviceTexture(), nullptr) << "made at once";
  pool->Put(t);
  pool->SetSize(1000, 1000);
  EXPECT_EQ(pool->IdleCount(), 1);
  pool->SetSize(1024, 1000);
  EXPECT_EQ(pool->IdleCount(), 0);
}

TEST_F(PoolFixture, TheLastTargetReturnedIsTheFirstHandedOut) {
  pool->SetSize(512, 512);
  TRenderTargetTexture* first = pool->Get(screen.Get());
  TRenderTargetTexture* second = pool->Get(screen.Get());
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Pool, pool.Get());
  // The target called first goes back last, so the next Get returns it. The null Put further down
  // adds nothing: the count stays at 2.
  pool->Put(second);
  pool->Put(first);
  EXPECT_EQ(first->Pool, nullptr);
  TRenderTargetTexture* again = pool->Get(screen.Get());
  EXPECT_EQ(again, first);
  pool->Put(again);
  pool->Put(nullptr);
  EXPECT_EQ(pool->IdleCount(), 2);
}

TEST_F(PoolFixture, ATargetReleasedWhileLentOutGoesBackWithItsTexture) {
  pool->SetSize(256, 256);
  TRenderTargetTexture* t = pool->Get(screen.Get());
  T3DTexture* device = t->DeviceTexture();
  t->Free();
  ASSERT_EQ(pool->IdleCount(), 1);
  TRenderTargetTexture* again = pool->Get(screen.Get());
  EXPECT_EQ(again, t);
  EXPECT_EQ(again->DeviceTexture(), device);
  again->Free();
  pool.Reset();  // frees the idle target for good
}

// A holder that keeps a target across frames lets it go after the output was resized: the target
// no longer fits the pool and goes away.
TEST_F(PoolFixture, ATargetReleasedAfterItsPoolWasResizedGoesAway) {
  // With assertions throwing, Free would fail here if it simply passed the 128 x 128 target to Put
  // of the resized pool; it has to notice the mismatch beforehand.
  auto raise = std::make_unique<test::AssertionsRaise>();
  pool->SetSize(128, 128);
  TRenderTargetTexture* t = pool->Get(screen.Get());
  pool->SetSize(256, 256);
  EXPECT_NO_THROW(t->Free());
  EXPECT_EQ(pool->IdleCount(), 0);
}

TEST_F(PoolFixture, PremultipliedPoolsLendTargetsWithAlpha) {
  auto premultiplied = MakeRef<TRenderTargetManager>(true);
  premultiplied->SetSize(64, 64);
  TRenderTargetTexture* t = premultiplied->Get(screen.Get());
  EXPECT_EQ(t->Kind, 2);
  EXPECT_TRUE(t->Premultiplied);
  premultiplied->Put(t);
}

TEST_F(PoolFixture, PuttingBackATargetOfAnotherSizeOrKindFails) {
  auto raise = std::make_unique<test::AssertionsRaise>();
  pool->SetSize(128, 128);
  TRenderTargetTexture* old = pool->Get(screen.Get());
  pool->SetSize(256, 256);
  EXPECT_THROW(pool->Put(old), std::logic_error);
  // This pool has the same 256 x 256 size, so the kind alone causes the second failure.
  auto other = MakeRef<TRenderTargetManager>(true);
  other->SetSize(256, 256);
  TRenderTargetTexture* premultiplied = other->Get(screen.Get());
  EXPECT_THROW(pool->Put(premultiplied), std::logic_error);
  raise.reset();
  other->Put(premultiplied);
  // With no pool set, Free destroys the target instead of trying to hand it back.
  old->Pool = nullptr;
  old->Free();
}

TEST(RenderTargetPool, HandsOutTargetsWithoutTexturesWhenNothingCanBeDrawn) {
  test::FakeEngineScope engine;
  engine->Renderable = false;
  TRef<T3DScreen> screen = MakeRef<T3DScreen>();
  auto pool = MakeRef<TRenderTargetManager>(false);
  pool->SetSize(64, 64);
  TRenderTargetTexture* t = pool->Get(screen.Get());
  // A target is lent even when nothing can be rendered, so users must test its texture and not the
  // pointer.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->DeviceTexture(), nullptr);
  pool->Put(t);
}

}  // namespace
}  // namespace slm
