/*
 * Runs the 3D screen, its triangle batch, its textures and its edge grids against a fake engine
 * whose renderer records clears, draws, transforms and viewports, so a check reads what would have
 * reached the device. The usual path is fixed: the device gets its bounds, the screen opens on it,
 * BeginScene makes the renderer ready, drawing calls fill the batch, and a flush turns the batch
 * into recorded draws. Changing the device's bounds or the device itself replaces the renderer,
 * and its records go with it. Expected positions are worked out in output pixels and compared in
 * normalised device coordinates.
 */
#include "render/device/Dev3DApp2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "foundation/core/kxExceptions.h"
#include "imaging/geometry/SysBilinearUtils.h"
#include "render/RenderTestSupport.h"
#include "render/device/FakeDesktop.h"
#include "render/device/FakeDevice.h"
#include "render/device/kxScreen.h"

namespace slm {
namespace {

using test::AssertionsRaise;
using test::FakeEngineScope;
using test::LogCapture;
using test::TFakeRenderer;
using test::TPaintedTexture;

// A screen open on a windowless device of the given bounds, with a fake engine behind it.
struct ScreenFixture : ::testing::Test {
  // Declared first so that it is destroyed last: the screen and the device may still reach the
  // fake engine while they are torn down.
  FakeEngineScope engine;
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  TRef<T3DScreen> screen = MakeRef<T3DScreen>();

  // The bounds go in before the screen opens, because opening makes the renderer for the size the
  // device has at that moment.
  void Open(const TRect& bounds, bool fullScreen = false) {
    device->SetBounds(bounds, TPoint{0, 0}, fullScreen);
    screen->Open(device.Get());
  }
  // The cast is unchecked and holds because the fake engine makes the renderers here. Call it
  // again after a change of bounds or device; a pointer kept from before belongs to the replaced
  // renderer.
  TFakeRenderer* Renderer() const { return static_cast<TFakeRenderer*>(screen->Renderer()); }
};

// Row vector times row-major matrix.
void Transform(const float* m, const double in[4], double out[4]) {
  // With row vectors the translation sits in the fourth row, elements 12 to 14, and is added in
  // full when in[3] is 1.
  for (int c = 0; c < 4; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
}

// Where an output pixel point lands in normalised device coordinates, through the batch's clip
// mapping and the three transforms the screen set.
void PixelToNdc(const T3DScreen& screen, const TFakeRenderer& r, double x, double y, double z, double& nx, double& ny) {
  // Repeats the mapping the batch applies to its vertices. With a clip starting at 0 and a
  // reciprocal width of 1/800, x = 0 gives -1 and x = 800 gives 1; y runs the other way, since
  // pixels count downwards. Depth is scaled by the height as well, so z = height becomes 1.
  const TRect clip = screen.ClipRect();
  double v[4] = {2 * (x - clip.Left) * screen.RecipWidth() - 1, 1 - 2 * (y - clip.Top) * screen.RecipHeight(),
                 z * screen.RecipHeight(), 1};
  double a[4], b[4], c[4];
  // The order matters: the vector is multiplied from the left, so transform 0 has to act first and
  // transform 2 last.
  Transform(r.Transforms[0].data(), v, a);
  Transform(r.Transforms[1].data(), a, b);
  Transform(r.Transforms[2].data(), b, c);
  // The perspective divide. The fourth component grows with depth, which is what draws deeper
  // points towards the centre.
  nx = c[0] / c[3];
  ny = c[1] / c[3];
}

TEST_F(ScreenFixture, OpeningTheSameDeviceAgainKeepsTheRendererAndAChangedRectangleMakesANewOne) {
  Open(TRect{0, 0, 800, 600});
  ASSERT_TRUE(screen->IsReady());
  T3DRenderer* first = screen->Renderer();
  // Nothing about the device has changed, so this second call must be a no-op; the pointer and the
  // count of renderers made both show it.
  screen->Open(device.Get());
  EXPECT_EQ(screen->Renderer(), first);
  EXPECT_EQ(engine->RenderersMade, 1);
  device->SetBounds(TRect{0, 0, 640, 480}, TPoint{0, 0}, false);
  screen->Open(device.Get());
  EXPECT_EQ(engine->RenderersMade, 2);
  EXPECT_EQ(screen->Width(), 640);
}

// Each case creates a texture on one renderer, forces a second renderer, and looks at whether the
// device texture survived the swap.
TEST_F(ScreenFixture, ResourcesAreReleasedForFullScreenAndDeviceChangesOnly) {
  struct Case {
    const char* name;
    bool fullScreenBefore;
    bool fullScreenAfter;
    bool otherDevice;
    bool released;
  };
  const Case cases[] = {{"windowed, new rectangle", false, false, false, false},
                        {"becoming full screen", false, true, false, true},
                        {"leaving full screen", true, false, false, true},
                        {"windowed, other device", false, false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRef<TDrawDevice> d = MakeRef<TDrawDevice>(nullptr);
    TRef<T3DScreen> s = MakeRef<T3DScreen>();
    d->SetBounds(TRect{0, 0, 100, 100}, TPoint{0, 0}, c.fullScreenBefore);
    s->Open(d.Get());
    auto texture = MakeRef<TPaintedTexture>(s.Get());
    texture->SetSize(TPoint{16, 16});
    // GetTexture creates the device texture on demand, whereas DeviceTexture further down just
    // reports what exists. Asking with GetTexture there would make a new one and hide the release.
    ASSERT_NE(texture->GetTexture(), nullptr);
    // Lives outside the branch so that it outlasts the check; a device destroyed earlier would
    // leave the screen without one.
    TRef<TDrawDevice> other = MakeRef<TDrawDevice>(nullptr);
    if (c.otherDevice) {
      other->SetBounds(TRect{0, 0, 50, 50}, TPoint{0, 0}, false);
      s->Open(other.Get());
    } else {
      // The screen is not opened again here: BeginScene has to notice the changed bounds by itself
      // and replace the renderer.
      d->SetBounds(TRect{0, 0, 200, 100}, TPoint{0, 0}, c.fullScreenAfter);
      s->BeginScene();
    }
    // One renderer from opening and one from the change. The count is set back to zero below
    // because the engine is shared by the cases.
    EXPECT_EQ(engine->RenderersMade, 2);
    engine->RenderersMade = 0;
    EXPECT_EQ(texture->DeviceTexture() == nullptr, c.released);
  }
}

TEST_F(ScreenFixture, WithoutRenderingEveryAttemptLogsCantInit) {
  // Capturing starts before Open because the first of the three messages comes from there; the two
  // BeginScene calls add the others. Once rendering becomes possible, BeginScene alone recovers,
  // with no further Open.
  LogCapture log;
  engine->Renderable = false;
  Open(TRect{0, 0, 100, 100});
  EXPECT_FALSE(screen->IsReady());
  screen->BeginScene();
  screen->BeginScene();
  EXPECT_EQ(log.Count(u"Can't init"), 3);
  EXPECT_EQ(engine->RenderersMade, 0);
  engine->Renderable = true;
  screen->BeginScene();
  EXPECT_TRUE(screen->IsReady());
}

// A 320 x 200 screen is cleared from -1 to 321 and from -1 to 201. The second argument of Clear
// adds the depth buffer to the flags. ClearRect passes its rectangle on unchanged and uses depth 0
// where Clear uses 1.
TEST_F(ScreenFixture, ClearCoversOnePixelBeyondEachEdge) {
  Open(TRect{0, 0, 320, 200});
  screen->BeginScene();
  screen->Clear(0xFF112233u, false);
  screen->Clear(0xFF112233u, true);
  screen->ClearRect(0x80FFFFFFu, TRect{5, 6, 7, 8});
  const auto& clears = Renderer()->Clears;
  ASSERT_EQ(clears.size(), 3u);
  EXPECT_EQ(clears[0].Rect, (TRect{-1, -1, 321, 201}));
  EXPECT_EQ(clears[0].Flags, k3DClearTarget);
  EXPECT_EQ(clears[0].Z, 1.0f);
  EXPECT_EQ(clears[1].Flags, k3DClearTarget | k3DClearDepth);
  EXPECT_EQ(clears[2].Rect, (TRect{5, 6, 7, 8}));
  EXPECT_EQ(clears[2].Z, 0.0f);
}

TEST_F(ScreenFixture, ProjectionPutsPixelsOnTheirPlaceAndDepthTowardsTheCentre) {
  Open(TRect{0, 0, 800, 600});
  screen->BeginScene();
  // The last case traced: without depth, (200, 450) lies at 2 * 200 / 800 - 1 = -0.5 and 1 - 2 *
  // 450 / 600 = -0.5. At z = 600 both are halved to -0.25.
  struct Case {
    double x, y, z, nx, ny;
  };
  // z = height lies one eye distance behind the screen: half size towards the centre.
  const Case cases[] = {{0, 0, 0, -1, 1},     {800, 600, 0, 1, -1}, {400, 300, 0, 0, 0},
                        {0, 0, 600, -0.5, 0.5}, {200, 450, 600, -0.25, -0.25}};
  for (const Case& c : cases) {
    double nx, ny;
    PixelToNdc(*screen, *Renderer(), c.x, c.y, c.z, nx, ny);
    EXPECT_NEAR(nx, c.nx, 1e-6) << c.x << "," << c.y << "," << c.z;
    EXPECT_NEAR(ny, c.ny, 1e-6) << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(ScreenFixture, PixelCentreOffsetMovesPointsByHalfAPixel) {
  // The hook must be in place before Open, since that is when the renderer is created and its
  // pixel centre is read afterwards.
  engine->OnCreate = [](TFakeRenderer* r) { r->PixelCenter = TFloatPoint{0.5f, 0.5f}; };
  Open(TRect{0, 0, 100, 50});
  screen->BeginScene();
  double nx, ny;
  // (50, 25) is the middle of the screen and would land on (0, 0). Half a pixel is 0.5 * 2 / 100 =
  // 0.01 to the left and 0.5 * 2 / 50 = 0.02 upwards.
  PixelToNdc(*screen, *Renderer(), 50, 25, 0, nx, ny);
  EXPECT_NEAR(nx, -1.0 / 100, 1e-6);
  EXPECT_NEAR(ny, 1.0 / 50, 1e-6);
}

TEST_F(ScreenFixture, ProjectionWithASizeOfZeroLeavesTheTransforms) {
  Open(TRect{0, 0, 100, 100});
  screen->BeginScene();
  // Counting the calls rather than comparing matrices also catches a projection that sets the same
  // values again.
  const int before = Renderer()->TransformSets;
  screen->SetProjection(0, 0, 0, 100, 100, 100);
  screen->SetProjection(0, 0, 100, 100, 100, 0);
  EXPECT_EQ(Renderer()->TransformSets, before);
}

TEST_F(ScreenFixture, RenderTargetsTakeTheOutputPlaneUnderThem) {
  Open(TRect{0, 0, 1000, 1000});
  screen->BeginScene();
  auto target = MakeRef<TPaintedTexture>(screen.Get());
  target->SetKind(2);
  target->SetSize(TPoint{256, 256});
  // The target covers the output from (100, 200) to (356, 456), its own 256 pixels further on, so
  // those two points must become opposite corners of NDC. Callers thus keep using output
  // coordinates while drawing into it. The depth is 2 because the back buffer already holds the
  // first entry.
  screen->PushRenderTarget(target.Get(), 100, 200);
  EXPECT_EQ(screen->GetTargetDepth(), 2);
  EXPECT_EQ(Renderer()->Viewports.back(), (TRect{0, 0, 256, 256}));
  double nx, ny;
  PixelToNdc(*screen, *Renderer(), 100, 200, 0, nx, ny);
  EXPECT_NEAR(nx, -1, 1e-5);
  EXPECT_NEAR(ny, 1, 1e-5);
  PixelToNdc(*screen, *Renderer(), 356, 456, 0, nx, ny);
  EXPECT_NEAR(nx, 1, 1e-5);
  EXPECT_NEAR(ny, -1, 1e-5);
  // Pushing null pops: the target's entry goes and the back buffer is selected again.
  screen->PushRenderTarget(nullptr, 0, 0);
  EXPECT_EQ(screen->GetTargetDepth(), 1);
  EXPECT_EQ(Renderer()->Target, Renderer()->BackBuffer);
  // Popping the last entry keeps it and selects it again.
  screen->PushRenderTarget(nullptr, 0, 0);
  EXPECT_EQ(screen->GetTargetDepth(), 1);
  EXPECT_EQ(Renderer()->TargetHistory.back(), Renderer()->BackBuffer);
  // The projection has to return with the target, or output pixel (0, 0) would still be mapped
  // relative to (100, 200).
  PixelToNdc(*screen, *Renderer(), 0, 0, 0, nx, ny);
  EXPECT_NEAR(nx, -1, 1e-6);
}

TEST_F(ScreenFixture, OutputRectangleClipsWithoutMovingPixels) {
  Open(TRect{0, 0, 400, 300});
  screen->BeginScene();
  screen->SetOutputRect(TRect{100, 50, 300, 250}, 0, 1);
  TRect clip;
  screen->GetClipRect(clip);
  EXPECT_EQ(clip, (TRect{100, 50, 300, 250}));
  // The viewport maps NDC onto the rectangle: pixel (150, 100) must land where the viewport puts it.
  double nx, ny;
  // Pixel 150 lies 50 into a rectangle 200 wide, so nx should be -0.5, and 100 + 0.5 / 2 * 200
  // gives 150 again. Vertically, 50 of 200 gives ny = 0.5 and 50 + 0.5 / 2 * 200 = 100.
  PixelToNdc(*screen, *Renderer(), 150, 100, 0, nx, ny);
  EXPECT_NEAR(100 + (nx + 1) / 2 * 200, 150, 1e-4);
  EXPECT_NEAR(50 + (1 - ny) / 2 * 200, 100, 1e-4);
}

TEST_F(ScreenFixture, ProjectAndUnprojectAreInverse) {
  Open(TRect{0, 0, 800, 600});
  screen->BeginScene();
  // The eye stands over the middle of the 800 x 600 screen, one screen height in front of it.
  const TVec3 eye{400, 300, -600};
  // AxisX has length 1 (0.64 + 0.36), so u measures real distance along the plane: u = 250 gives x
  // = 100 + 200 and z = 200 + 150. AxisY is the plain y axis, which is why v is simply added to Y
  // below.
  const T3DPlane plane{TVec3{100, 50, 200}, TVec3{0.8f, 0, 0.6f}, TVec3{0, 1, 0}};
  for (float u : {0.0f, 37.5f, 250.0f})
    for (float v : {0.0f, 99.0f}) {
      const TVec3 p{plane.Origin.X + plane.AxisX.X * u, plane.Origin.Y + v, plane.Origin.Z + plane.AxisX.Z * u};
      TFloatPoint s;
      screen->ProjectToScreen(p, eye, s);
      TVec3 back;
      screen->UnprojectFromScreen(s, plane, eye, back);
      EXPECT_NEAR(back.X, p.X, 1e-2);
      EXPECT_NEAR(back.Y, p.Y, 1e-2);
      EXPECT_NEAR(back.Z, p.Z, 1e-2);
    }
  // Makes a failed assertion throw std::logic_error for the rest of the scope, so that
  // EXPECT_THROW can see it. The eye passed below has z = 0 and so lies in the screen plane
  // itself.
  AssertionsRaise raise;
  TVec3 out;
  EXPECT_THROW(screen->UnprojectFromScreen(TFloatPoint{1, 1}, plane, TVec3{0, 0, 0}, out), std::logic_error);
}

TEST(TextureSize, IsAPowerOfTwoOfAtLeast32) {
  struct Case {
    int32_t value, size;
  };
  // Zero and negative sizes give 0 and are not lifted to the minimum of 32. A size that is already
  // a power of two stays, while one more moves up: 32 stays 32, 33 becomes 64.
  const Case cases[] = {{1, 32}, {32, 32}, {33, 64}, {200, 256}, {1080, 2048}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) EXPECT_EQ(TextureSizeFor(c.value), c.size) << c.value;
}

// When a render target cannot be created, managed textures are freed from the end of the list in
// halves, with a new attempt after each step. Ten textures go as indices 9 to 5, 4 to 2, 1, and 0,
// because the start of each range is the remaining count halved: 5, 2, 1, 0.
TEST_F(ScreenFixture, RenderTargetsThatDoNotFitFreeManagedTexturesHalfAListAtATime) {
  Open(TRect{0, 0, 64, 64});
  screen->BeginScene();
  std::vector<TRef<TPaintedTexture>> managed;
  for (int i = 0; i < 10; ++i) {
    managed.push_back(MakeRef<TPaintedTexture>(screen.Get()));
    managed.back()->SetSize(TPoint{32, 32});
    ASSERT_NE(managed.back()->GetTexture(), nullptr);
  }
  // Capturing begins after the managed textures exist, because the log is compared as a whole and
  // in order.
  LogCapture log;
  // Refuses just the two kinds used for render targets, so managed textures can still be created.
  Renderer()->FailTexture = [](uint8_t kind) { return kind == 1 || kind == 2; };
  auto target = MakeRef<TPaintedTexture>(screen.Get());
  target->SetKind(1);
  target->SetSize(TPoint{64, 64});
  EXPECT_EQ(target->GetTexture(), nullptr);
  for (const auto& t : managed) EXPECT_EQ(t->DeviceTexture(), nullptr);
  const std::vector<std::u16string> expected = {
      u"Rt Create First Attempt Ok= False", u"tmpTexListcount= 10",
      u"Released Managed Texs from 9 to 5; Rt Create 1nd Attempt Ok= False",
      u"Released Managed Texs from 4 to 2; Rt Create 2nd Attempt Ok= False",
      u"Released Managed Texs from 1 to 1; Rt Create 3nd Attempt Ok= False",
      u"Released Managed Texs from 0 to 0; Rt Create 4nd Attempt Ok= False"};
  EXPECT_EQ(log.Lines, expected);
  // A target that fits after the first half went keeps the rest.
  int attempts = 0;
  // The counter stands behind &&, so requests for other kinds do not advance it. The first request
  // for a target fails and the next succeeds, which is after indices 9 to 5 have gone.
  Renderer()->FailTexture = [&attempts](uint8_t kind) { return (kind == 1 || kind == 2) && attempts++ == 0; };
  // The first part freed the device textures, so they are made again to give the second round
  // something to free or keep.
  for (const auto& t : managed) t->GetTexture();
  target->Release();
  EXPECT_NE(target->GetTexture(), nullptr);
  for (size_t i = 0; i < managed.size(); ++i) EXPECT_EQ(managed[i]->DeviceTexture() == nullptr, i >= 5) << i;
}

// --- the batch ---------------------------------------------------------------------------------------

TEST_F(ScreenFixture, FlushChoosesTheStagesByTexturesAndModulation) {
  Open(TRect{0, 0, 100, 100});
  screen->BeginScene();
  auto plain = MakeRef<TPaintedTexture>(screen.Get());
  plain->SetSize(TPoint{32, 32});
  auto premultiplied = MakeRef<TPaintedTexture>(screen.Get());
  premultiplied->SetSize(TPoint{32, 32});
  premultiplied->SetPremultiplied(true);
  struct Case {
    const char* name;
    std::vector<TCustomTexture*> textures;
    bool full;
    uint32_t flags;
  };
  // A premultiplied texture reaches the same flags as full modulation without the caller asking
  // for it. A second texture changes the choice again, to 1.
  const Case cases[] = {{"no texture", {}, false, 6},
                        {"one texture", {plain.Get()}, false, 5},
                        {"full modulation", {plain.Get()}, true, 7},
                        {"premultiplied", {premultiplied.Get()}, false, 7},
                        {"two textures", {plain.Get(), plain.Get()}, false, 1}};
  TVertexBuffer* batch = screen->Batch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batch->Begin(c.textures, int32_t(c.textures.size()));
    batch->FullModulation = c.full;
    // One coordinate for each texture in use; AddTriangle checks the span lengths against its
    // texture count.
    std::vector<TFloatPoint> uv(c.textures.size(), TFloatPoint{16, 16});
    batch->AddTriangle(TVec3{0, 0, 0}, TVec3{10, 0, 0}, TVec3{0, 10, 0}, uv, uv, uv, 0xFFFFFFFFu, 0xFFFFFFFFu,
                       0xFFFFFFFFu, int32_t(c.textures.size()));
    batch->Flush();
    batch->FullModulation = false;
    ASSERT_FALSE(Renderer()->Draws.empty());
    EXPECT_EQ(Renderer()->Draws.back().Flags, c.flags);
  }
  // The last case has already been flushed, so the batch is empty here and another flush must not
  // add a draw.
  const size_t draws = Renderer()->Draws.size();
  batch->Flush();
  EXPECT_EQ(Renderer()->Draws.size(), draws) << "an empty batch draws nothing";
}

// Mip levels are read only where a draw shrinks its texture (or a positive bias asks for them), and
// anisotropically only where it shrinks one side more than the other.
TEST_F(ScreenFixture, DrawsSampleMipLevelsOnlyWhereTheyShrinkTheirTexture) {
  Open(TRect{0, 0, 400, 300});
  screen->BeginScene();
  auto texture = MakeRef<TPaintedTexture>(screen.Get());
  texture->SetSize(TPoint{64, 64});
  texture->SetMipMaps(true);
  struct Case {
    const char* Name;
    TVec3 AxisX, AxisY;
    float Bias;
    bool Target;  // drawn into a render target
    bool Mip, Anisotropic;
  };
  // A turn by 0.6 radians leaves both axes at length 1: the edges are no longer parallel to the
  // pixels, yet the texture is not shrunk.
  const float c = std::cos(0.6f), s = std::sin(0.6f);
  // Half size shrinks both sides alike, so mip levels suffice. Squeezed keeps 64 pixels across but
  // puts 64 rows on 16, and so needs anisotropic reading. Slanted away reaches a depth of 3 * 64 =
  // 192 at its far edge, where the scale is 300 / (300 + 192), about 0.61.
  const Case cases[] = {
      {"same size", {1, 0, 0}, {0, 1, 0}, 0, false, false, false},
      {"larger", {3, 0, 0}, {0, 2, 0}, 0, false, false, false},
      {"turned, same size", {c, s, 0}, {-s, c, 0}, 0, false, false, false},
      {"same size into a target", {1, 0, 0}, {0, 1, 0}, 0, true, false, false},
      {"same size with a positive bias", {1, 0, 0}, {0, 1, 0}, 0.5f, false, true, false},
      {"half size", {0.5f, 0, 0}, {0, 0.5f, 0}, 0, false, true, false},
      {"squeezed", {1, 0, 0}, {0, 0.25f, 0}, 0, false, true, true},
      {"slanted away", {1, 0, 0}, {0, 1, 3}, 0, false, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    // The texture is shared by the cases, so the bias is written each time; otherwise 0.5 would
    // carry over into the cases that follow.
    texture->LodBias = k.Bias;
    auto target = MakeRef<TPaintedTexture>(screen.Get());
    target->SetSize(TPoint{400, 300});
    target->SetKind(1);
    if (k.Target) screen->SetTargetTexture(target.Get());
    TCustomTexture* const textures[1] = {texture.Get()};
    const TFloatRect rect{0, 0, 64, 64};
    screen->DrawTexturedQuad(textures, 1, TVec3{100, 50, 0}, TFloatPoint{0, 0}, k.AxisX, k.AxisY, {&rect, 1},
                             0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    if (k.Target) screen->SetTargetTexture(nullptr);
    // The sampling choice is left on the fake device texture by the draw, so it must be read
    // before the next case draws with the same texture.
    auto* device = static_cast<test::TFakeTexture*>(texture->DeviceTexture());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Mip, k.Mip);
    // Without mip levels the anisotropic flag is left unchecked.
    if (k.Mip) {
      EXPECT_EQ(device->Anisotropic, k.Anisotropic);
    }
  }
}

TEST_F(ScreenFixture, TrianglesMapToClipSpaceAndTexelsToTextureCoordinates) {
  Open(TRect{0, 0, 200, 100});
  screen->BeginScene();
  auto texture = MakeRef<TPaintedTexture>(screen.Get());
  texture->SetSize(TPoint{40, 60});  // a 64 x 64 texture
  texture->SetPremultiplied(true);
  TVertexBuffer* batch = screen->Batch();
  TCustomTexture* const textures[1] = {texture.Get()};
  batch->Begin(textures, 1);
  // Coordinates are given in texels and divided by the allocated size, not the painted one: 32 /
  // 64 = 0.5 and 16 / 64 = 0.25, although the painted part is 40 x 60.
  const TFloatPoint uv[1] = {TFloatPoint{32, 16}};
  batch->AddTriangle(TVec3{50, 25, 100}, TVec3{200, 100, 0}, TVec3{0, 0, 0}, uv, uv, uv, 0x80FF8040u, 0xFFFFFFFFu,
                     0x00FFFFFFu, 1);
  batch->Flush();
  const T3DVertex& v = Renderer()->Draws.back().Vertices[0];
  // X is 2 * 50 / 200 - 1 and Y is 1 - 2 * 25 / 100. Z is divided by the height, 100 / 100;
  // dividing by the width would give 0.5.
  EXPECT_FLOAT_EQ(v.X, -0.5f);
  EXPECT_FLOAT_EQ(v.Y, 0.5f);
  EXPECT_FLOAT_EQ(v.Z, 1.0f);
  EXPECT_FLOAT_EQ(v.Tex[0][0], 0.5f);
  EXPECT_FLOAT_EQ(v.Tex[0][1], 0.25f);
  // Premultiplied texture: the colour is premultiplied by its alpha, truncated.
  EXPECT_EQ(v.Diffuse, (0x80u << 24) | (0x80u << 16) | (0x40u << 8) | 0x20u);
  // Alpha 0 wipes out the white too, so a transparent vertex adds no light when blended
  // premultiplied.
  EXPECT_EQ(Renderer()->Draws.back().Vertices[2].Diffuse, 0u);
}

TEST_F(ScreenFixture, AFullBatchFlushesAndGoesOnWithOneTextureButNotWithTwo) {
  Open(TRect{0, 0, 100, 100});
  screen->BeginScene();  // a limit of 32 triangles
  TVertexBuffer* batch = screen->Batch();
  EXPECT_EQ(batch->Limit(), 32);
  batch->Begin({}, 0);
  // The 33rd triangle finds the batch full, which sends the first 32 off as one draw; the final
  // flush sends the other 8.
  for (int i = 0; i < 40; ++i)
    batch->AddTriangle(TVec3{0, 0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, {}, {}, {}, 0, 0, 0, 0);
  batch->Flush();
  ASSERT_EQ(Renderer()->Draws.size(), 2u);
  EXPECT_EQ(Renderer()->Draws[0].Triangles, 32);
  EXPECT_EQ(Renderer()->Draws[1].Triangles, 8);
  auto texture = MakeRef<TPaintedTexture>(screen.Get());
  texture->SetSize(TPoint{32, 32});
  TCustomTexture* const two[2] = {texture.Get(), texture.Get()};
  batch->Begin(two, 2);
  const TFloatPoint uv[2] = {};
  // Fills the batch exactly to its limit. That is still allowed with two textures; the triangle
  // after it raises instead of flushing.
  for (int i = 0; i < 32; ++i) batch->AddTriangle(TVec3{}, TVec3{}, TVec3{}, uv, uv, uv, 0, 0, 0, 2);
  AssertionsRaise raise;
  EXPECT_THROW(batch->AddTriangle(TVec3{}, TVec3{}, TVec3{}, uv, uv, uv, 0, 0, 0, 2), std::logic_error);
  EXPECT_THROW(batch->AddTriangle(TVec3{}, TVec3{}, TVec3{}, {uv, 1}, uv, uv, 0, 0, 0, 2), std::logic_error);
  batch->Release();
}

// The screen is never opened here, so there is no renderer and no vertex list. Adding a triangle
// must neither raise nor leave anything behind.
TEST_F(ScreenFixture, BatchWithoutRendererDropsTriangles) {
  TVertexBuffer* batch = screen->Batch();
  batch->Begin({}, 0);
  batch->AddTriangle(TVec3{}, TVec3{}, TVec3{}, {}, {}, {}, 0, 0, 0, 0);
  batch->Flush();
  EXPECT_EQ(batch->TriangleCount(), 0);
}

TEST_F(ScreenFixture, ALostVertexListComesBackAtTheNextScene) {
  Open(TRect{0, 0, 100, 100});
  screen->BeginScene();
  TVertexBuffer* batch = screen->Batch();
  ASSERT_NE(batch->VertexList(), nullptr);
  // Calls the list's own free callback by hand, as if the device had dropped it. The limit falls
  // to 0, so nothing can be added, while the capacity stays at 32, and the next BeginScene
  // provides a new list.
  batch->VertexList()->OnFree(batch->VertexList());
  EXPECT_EQ(batch->VertexList(), nullptr);
  EXPECT_EQ(batch->Limit(), 0);
  EXPECT_EQ(batch->Capacity(), 32);
  screen->BeginScene();
  EXPECT_NE(batch->VertexList(), nullptr);
}

// --- quads and grids ------------------------------------------------------------------------------------

TEST_F(ScreenFixture, TexturedQuadsTakeTheirCornersFromThePlane) {
  Open(TRect{0, 0, 100, 100});
  screen->BeginScene();
  auto texture = MakeRef<TPaintedTexture>(screen.Get());
  texture->SetSize(TPoint{32, 32});
  const TFloatRect source{0, 0, 32, 16};
  TCustomTexture* const textures[1] = {texture.Get()};
  // The pivot (16, 8) of the source lands on (10, 20) and offsets from it are scaled by the axes:
  // left = 10 - 16 * 2 = -22, right = 10 + 16 * 2 = 42, top = 20 - 8 = 12, bottom = 20 + 8 = 28.
  // The colours 1 to 4 serve as labels that show which corner a vertex came from.
  screen->DrawTexturedQuad(textures, 1, TVec3{10, 20, 0}, TFloatPoint{16, 8}, TVec3{2, 0, 0}, TVec3{0, 1, 0},
                           {&source, 1}, 1, 2, 3, 4);
  ASSERT_EQ(Renderer()->Draws.size(), 1u);
  const test::TDrawCall& call = Renderer()->Draws[0];
  EXPECT_EQ(call.Flags, 7u) << "quads modulate colour and alpha";
  ASSERT_EQ(call.Vertices.size(), 6u);
  // (left, bottom) = (10 - 32, 20 + 8), colour 1; (left, top) = (-22, 12), colour 2.
  EXPECT_FLOAT_EQ(call.Vertices[0].X, 2 * (-22.0f) / 100 - 1);
  EXPECT_FLOAT_EQ(call.Vertices[0].Y, 1 - 2 * 28.0f / 100);
  EXPECT_EQ(call.Vertices[0].Diffuse, 1u);
  EXPECT_FLOAT_EQ(call.Vertices[1].Y, 1 - 2 * 12.0f / 100);
  EXPECT_EQ(call.Vertices[1].Diffuse, 2u);
  EXPECT_EQ(call.Vertices[5].Diffuse, 4u);
  EXPECT_FLOAT_EQ(call.Vertices[5].X, 2 * 42.0f / 100 - 1);
  // The quad switches full modulation on for its own draw and must switch it off again, or later
  // batches would be drawn with the wrong stages.
  EXPECT_FALSE(screen->Batch()->FullModulation);
}

TEST_F(ScreenFixture, RenderTargetsAreDrawnWhiteAtTheirOpacity) {
  Open(TRect{0, 0, 100, 100});
  screen->BeginScene();
  auto target = MakeRef<TPaintedTexture>(screen.Get());
  target->SetSize(TPoint{32, 32});
  // Opacity becomes the alpha of a white vertex colour. At 0 the draw is skipped altogether, so no
  // draw call may be recorded.
  target->Opacity = 0;
  const TFloatRect source{0, 0, 32, 32};
  screen->DrawRenderTarget(target.Get(), TVec3{}, TFloatPoint{}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, source);
  EXPECT_TRUE(Renderer()->Draws.empty());
  target->Opacity = 0x40;
  screen->DrawRenderTarget(target.Get(), TVec3{}, TFloatPoint{}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, source);
  ASSERT_EQ(Renderer()->Draws.size(), 1u);
  EXPECT_EQ(Renderer()->Draws[0].Vertices[0].Diffuse, 0x40FFFFFFu);
}

TEST_F(ScreenFixture, GridsDrawTheCentreAndTheCellsOfFeatheredEdges) {
  Open(TRect{0, 0, 400, 300});
  screen->BeginScene();
  TEdgeGrid grid;
  const TFloatRect source{0, 0, 100, 50};
  struct Case {
    uint8_t flags;
    int32_t triangles;
  };
  // The grid has 4 x 4 points and so 9 cells of two triangles. An edge brings in its whole row or
  // column of three: left alone is 3 cells plus the centre, 8 triangles. Left and top share a
  // corner cell, so they make 3 + 3 - 1 + 1 = 6 cells, 12 triangles.
  const Case cases[] = {{0, 2},
                        {kEdgeLeft, 8},
                        {kEdgeTop, 8},
                        {kEdgeLeft | kEdgeTop, 12},
                        {kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom, 18}};
  for (const Case& c : cases) {
    // Dropping earlier records keeps the count to this case. After the loop, the records and the
    // grid both belong to the last case, with four feathered edges, which the checks below rely
    // on.
    Renderer()->Draws.clear();
    screen->BuildEdgeGrid(TVec3{100, 100, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, source, c.flags, grid);
    screen->DrawGrid({}, 0, grid, 0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, c.flags);
    int32_t triangles = 0;
    for (const auto& d : Renderer()->Draws) triangles += d.Triangles;
    EXPECT_EQ(triangles, c.triangles) << int(c.flags);
  }
  // Every vertex takes the colour of its quadrant; only the quad's own corners keep their alpha.
  const uint32_t quadrant[4] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
  int matched = 0;
  // Reads just the last draw and expects 54 vertices in the end, so the full grid has to arrive in
  // a single draw.
  for (const T3DVertex& v : Renderer()->Draws.back().Vertices) {
    for (int i = 0; i < 16; ++i) {
      // The grid lies at z = 0, so its points map to NDC without any perspective. Neighbouring
      // points are at least a pixel apart, 2 / 400 = 0.005, far more than the tolerance, so a
      // vertex cannot match the wrong point.
      const float x = 2 * grid.Points[i].X / 400 - 1, y = 1 - 2 * grid.Points[i].Y / 300;
      if (std::fabs(v.X - x) > 1e-5 || std::fabs(v.Y - y) > 1e-5) continue;
      // Row i / 4 and column i % 4 select the quadrant. Point 6 is row 1, column 2 and takes
      // colour 1; point 9 is row 2, column 1 and takes colour 2.
      const uint32_t colour = quadrant[(i / 4 < 2 ? 0 : 2) + (i % 4 < 2 ? 0 : 1)];
      // The inner four points are the quad's own corners. The ring around them has alpha 0, and
      // that fall from opaque to transparent is the feathering.
      const bool corner = i == 5 || i == 6 || i == 9 || i == 10;
      EXPECT_EQ(v.Diffuse, corner ? colour : colour & 0x00FFFFFFu) << i;
      ++matched;
      break;
    }
  }
  EXPECT_EQ(matched, 18 * 3);
}

TEST_F(ScreenFixture, FeatheredEdgesLieOnePixelOutsideAQuadFacingTheCamera) {
  Open(TRect{0, 0, 400, 300});
  screen->BeginScene();
  TEdgeGrid grid;
  // The pivot equals the top left of the source, so that corner lands on (100, 80), and a source
  // of 100 x 50 puts the opposite one on (200, 130). Points 0 and 15 step out by a pixel in both
  // directions, points such as 1 and 4 in one.
  screen->BuildEdgeGrid(TVec3{100, 80, 0}, TFloatPoint{10, 20}, TVec3{1, 0, 0}, TVec3{0, 1, 0},
                        TFloatRect{10, 20, 110, 70}, kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom, grid);
  struct Case {
    int index;
    float x, y;
  };
  const Case cases[] = {{5, 100, 80}, {6, 200, 80}, {9, 100, 130}, {10, 200, 130}, {0, 99, 79},
                        {1, 100, 79}, {4, 99, 80},  {3, 201, 79},  {15, 201, 131}, {14, 200, 131}};
  for (const Case& c : cases) {
    EXPECT_NEAR(grid.Points[c.index].X, c.x, 1e-3) << c.index;
    EXPECT_NEAR(grid.Points[c.index].Y, c.y, 1e-3) << c.index;
    EXPECT_NEAR(grid.Points[c.index].Z, 0, 1e-3) << c.index;
  }
  // Texture coordinates follow the plane: the ring samples just outside the source rectangle.
  EXPECT_NEAR(grid.Tex[0].X, 9, 1e-3);
  EXPECT_NEAR(grid.Tex[0].Y, 19, 1e-3);
  EXPECT_NEAR(grid.Tex[10].X, 110, 1e-3);
  EXPECT_NEAR(grid.Tex[10].Y, 70, 1e-3);
}

TEST_F(ScreenFixture, AQuadSeenNearlyEdgeOnIsNotFeathered) {
  Open(TRect{0, 0, 400, 300});
  screen->BeginScene();
  const TVec3 eye{200, 150, -300};
  const uint8_t all = kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom;
  // How far each ring vertex lies from its corner on the screen.
  auto ringOffsets = [&](const TVec3& axisY) {
    TEdgeGrid grid;
    screen->BuildEdgeGrid(TVec3{100, 140, 0}, TFloatPoint{}, TVec3{1, 0, 0}, axisY, TFloatRect{0, 0, 200, 400}, all,
                          grid);
    // Pairs a ring vertex with the corner it was pushed out from. The diagonal ring points 0, 3,
    // 12 and 15 are left out, because they move along two directions at once.
    const std::pair<int, int> ring[] = {{1, 5}, {4, 5}, {2, 6}, {7, 6}, {8, 9}, {13, 9}, {11, 10}, {14, 10}};
    std::vector<float> offsets;
    for (auto [outer, corner] : ring) {
      TFloatPoint a, b;
      screen->ProjectToScreen(grid.Points[outer], eye, a);
      screen->ProjectToScreen(grid.Points[corner], eye, b);
      offsets.push_back(std::hypot(a.X - b.X, a.Y - b.Y));
    }
    return offsets;
  };
  // A floor almost in line with the eye: the side edges meet the near edge at about 7 degrees.
  const float flat = 0.5f * 3.14159265f / 180;
  for (float d : ringOffsets(TVec3{0, std::sin(flat), std::cos(flat)})) EXPECT_LT(d, 0.01f);
  // Tilted enough, the same quad is feathered by a pixel.
  const float tilted = 45 * 3.14159265f / 180;
  for (float d : ringOffsets(TVec3{0, std::sin(tilted), std::cos(tilted)})) EXPECT_NEAR(d, 1, 0.5f);
}

// --- textures ------------------------------------------------------------------------------------------

TEST(DownsampleBox2x2, AveragesBlocksOrResizesBilinearly) {
  // 4 x 3 is exactly half of 8 x 6, so each target pixel averages one 2 x 2 block. Each channel is
  // summed and shifted by two, cutting off the remainder: 1 + 2 + 2 + 2 = 7 gives 1.
  TRef<TSysBitmap> source = test::PatternBitmap(8, 6, 3);
  TRef<TSysBitmap> half = test::NewBitmap(4, 3);
  DownsampleBox2x2(source.Get(), half.Get());
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x)
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += (test::PixelAt(source.Get(), 2 * x + dx, 2 * y + dy) >> shift) & 0xFF;
        EXPECT_EQ((test::PixelAt(half.Get(), x, y) >> shift) & 0xFF, sum >> 2) << x << "," << y << "," << shift;
      }
  // 3 x 3 is not half of 8 x 6, so the result must equal the bilinear stretch with no tolerance.
  TRef<TSysBitmap> odd = test::NewBitmap(3, 3);
  TRef<TSysBitmap> reference = test::NewBitmap(3, 3);
  DownsampleBox2x2(source.Get(), odd.Get());
  StretchBilinear(reference.Get(), source.Get());
  EXPECT_TRUE(test::SamePixels(odd.Get(), [&](int32_t x, int32_t y) { return test::PixelAt(reference.Get(), x, y); }, 0));
  AssertionsRaise raise;
  // The size would fit the fast path, so the pixel format is what makes the call raise.
  TRef<TSysBitmap> rgb = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(4, 3, FormatR8G8B8));
  EXPECT_THROW(DownsampleBox2x2(source.Get(), rgb.Get()), std::logic_error);
}

TEST_F(ScreenFixture, UploadLocksTheBottomRowsOfEveryLevel) {
  Open(TRect{0, 0, 100, 100});
  screen->BeginScene();
  auto texture = MakeRef<TPaintedTexture>(screen.Get());
  texture->SetSize(TPoint{40, 20});  // 64 x 32
  texture->SetMipMaps(true);
  auto* device = static_cast<test::TFakeTexture*>(texture->GetTexture());
  ASSERT_NE(device, nullptr);
  // One painting serves the whole chain; the smaller levels must not ask the texture to paint
  // again.
  EXPECT_EQ(texture->Paints, 1);
  ASSERT_EQ(device->Levels, 7);
  // The image sits at the bottom of each level: 20 rows of 32 start at row 12, 10 of 16 at 6, 5 of
  // 8 at 3. Sizes are halved rounding down but kept at 1 or more, so level 3 has 20 >> 3 = 2 rows
  // of 4, and level 5 still has one where 20 >> 5 would be 0.
  const TRect expected[] = {{0, 12, 40, 32}, {0, 6, 20, 16}, {0, 3, 10, 8}, {0, 2, 5, 4},
                            {0, 1, 2, 2},    {0, 0, 1, 1},   {0, 0, 1, 1}};
  for (int level = 0; level < 7; ++level) {
    ASSERT_EQ(device->Surfaces[size_t(level)]->Locks.size(), 1u) << level;
    EXPECT_EQ(device->Surfaces[size_t(level)]->Locks[0], expected[level]) << level;
  }
}

TEST_F(ScreenFixture, ShadersAreMadeAgainForEveryRenderer) {
  Open(TRect{0, 0, 100, 100});
  screen->BeginScene();
  TByteString code;
  auto shader = MakeRef<TShader>(screen.Get(), code, false);
  EXPECT_NE(shader->DeviceShader(), nullptr);
  EXPECT_EQ(Renderer()->ShadersMade, 1);
  device->SetBounds(TRect{0, 0, 50, 50}, TPoint{0, 0}, false);
  screen->BeginScene();
  EXPECT_TRUE(screen->ShadersLoaded());
  // The count belongs to the new renderer and starts from nothing, so 1 means the existing shader
  // object was made again there, with no new TShader.
  EXPECT_EQ(Renderer()->ShadersMade, 1) << "the new renderer made it once";
  EXPECT_NE(shader->DeviceShader(), nullptr);
}

TEST(Screen, ADisposedDeviceLeavesTheScreenWithoutDevice) {
  FakeEngineScope engine;
  TRef<T3DScreen> screen = MakeRef<T3DScreen>();
  {
    // The block holds the device's only lasting reference: opening the screen does not keep the
    // device alive, and the screen's pointer must turn null when the block ends.
    TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
    device->SetBounds(TRect{0, 0, 10, 10}, TPoint{0, 0}, false);
    screen->Open(device.Get());
    EXPECT_EQ(screen->DrawDevice(), device.Get());
  }
  EXPECT_EQ(screen->DrawDevice(), nullptr);
  screen->BeginScene();  // the renderer of the old device stays until the screen drops it
  AssertionsRaise raise;
  EXPECT_THROW(screen->Open(nullptr), std::logic_error);
}

TEST(Screen, FullScreenTakesTheMonitorTheDeviceOverlapsMost) {
  FakeEngineScope engine;
  // Static so that the lambda below can return it without capturing anything.
  static const std::vector<platform::TDisplayInfo> displays = {
      {TRect{0, 0, 1920, 1080}, TRect{0, 0, 1920, 1040}, 60}, {TRect{1920, 0, 3200, 1024}, TRect{1920, 0, 3200, 1024}, 75}};
  test::TFakeDesktop desktop([] { return displays; });
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  // The window spans x from 1800 to 2600, with 120 pixels on the first monitor and 680 on the
  // second, so full screen takes the second monitor's whole rectangle. In windowed mode the bounds
  // come back as they were set, without the origin added.
  device->SetBounds(TRect{0, 0, 800, 600}, TPoint{1800, 100}, true);
  EXPECT_EQ(T3DScreen::DeviceScreenRect(device.Get()), (TRect{1920, 0, 3200, 1024}));
  device->SetBounds(TRect{0, 0, 800, 600}, TPoint{1800, 100}, false);
  EXPECT_EQ(T3DScreen::DeviceScreenRect(device.Get()), (TRect{0, 0, 800, 600}));
}

}  // namespace
}  // namespace slm
