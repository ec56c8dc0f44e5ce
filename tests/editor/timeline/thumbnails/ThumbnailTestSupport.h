// Helpers of the thumbnail tests: an application whose main thread is the test's, and renderers
// that collect what they deliver.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/timeline/thumbnails/kvAsyncSlideRenderer.h"
#include "foundation/app/kvApplication.h"
#include "imaging/pixels/kvImage.h"
#include "slide/SlideTestSupport.h"

namespace slm::test {

// One delivery of a renderer.
struct TDelivery {
  TAsyncSlideRenderer* Renderer = nullptr;
  std::string Key;
  TRef<TImage> Picture;  // nil for a failed job
};

// The application for one test; renderers made through Renderer deliver into Delivered and are
// stopped before the application goes.
class ThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetApplication(), nullptr);
    App = New<TPumpApplication>();
  }
  void TearDown() override {
    for (TRef<TAsyncSlideRenderer>& renderer : Renderers) renderer->Stop();
    Renderers.clear();
    App->Free();
  }
  TAsyncSlideRenderer* Renderer(TSlmProject* project, TAsyncSlideRenderer::TRendererCreator creator = nullptr) {
    TRef<TAsyncSlideRenderer> renderer = MakeRef<TAsyncSlideRenderer>(project, std::move(creator));
    renderer->OnDone = [this](TAsyncSlideRenderer* from, const std::string& key, TImage*& picture) {
      Delivered.push_back({from, key, TRef<TImage>::Share(picture)});
    };
    Renderers.push_back(renderer);
    return renderer.Get();
  }
  // Pumps until that many results arrived in all (false after the hang limit).
  bool WaitForDeliveries(size_t count) {
    return App->PumpUntil([&] { return Delivered.size() >= count; });
  }
  // Starts a job on a renderer as soon as it is free, and pumps until its result arrived.
  TDelivery Render(TAsyncSlideRenderer* renderer, const std::string& key, int32_t index, int32_t width,
                   int32_t height, bool pictureOnly = false) {
    const size_t before = Delivered.size();
    EXPECT_TRUE(App->PumpUntil([&] { return !renderer->IsBusy(); })) << key;
    EXPECT_TRUE(renderer->StartJob(key, index, pictureOnly, width, height)) << key;
    if (!WaitForDeliveries(before + 1)) return {};
    return Delivered.back();
  }

  TPumpApplication* App = nullptr;
  std::vector<TRef<TAsyncSlideRenderer>> Renderers;
  std::vector<TDelivery> Delivered;
};

}  // namespace slm::test
