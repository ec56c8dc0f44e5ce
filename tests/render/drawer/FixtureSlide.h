// A slide of pictures, boxes, a masked view port, a blurred group and colour grades, drawn through
// the drawer at a show time. Its layout is given for 1920 x 1080 and scaled to the output, so the
// same slide serves the reference frames (small) and the benchmark (1080p). The pictures are made
// here, so nothing but the small references is committed.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/targets/ColorGradeGenerator.h"

namespace slm::test {

class TFixtureSlide : public TDrawItem {
 public:
  TFixtureSlide() {
    Landscape = MakePicture(480, 270, false);
    Badge = MakePicture(200, 200, true);
  }
  void Dispose() override {
    FreeAndNil(Warm);
    FreeAndNil(Identity);
    FreeAndNil(Landscape);
    FreeAndNil(Badge);
    TDrawItem::Dispose();
  }

  // Milliseconds into the slide.
  double Time = 0;
  // Textured quads one frame draws (pictures, the mask's passes and the blur's passes).
  static constexpr int kTexturedQuads = 9;

  void Draw(TDeviceDrawer* drawer) override {
    auto* d = static_cast<T3DDrawer*>(drawer);
    const float s = float(d->OutputRect.Right) / 1920.0f;
    const float t = float(Time) / 1000.0f;  // 0 .. 2 seconds
    MakeTables(d);
    // Background: a vertical gradient.
    TBoxDrawParams back;
    back.FillKind = 5;
    back.Color1 = 0xFF203050u;
    back.Color2 = 0xFF101810u;
    back.Width = 1920 * s;
    back.Height = 1080 * s;
    d->DrawBox(TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, back);
    // The landscape, graded from neutral to warm over two seconds, framed by a border.
    TImageDrawParams graded;
    graded.GradeMode = 1;
    graded.GradeTable1 = Identity;
    graded.GradeTable2 = Warm;
    graded.GradeMix = std::clamp(t / 2, 0.0f, 1.0f);
    const float k = 1.6f * s;
    d->DrawImage(Landscape, TVec3{120 * s, 100 * s, 0}, TFloatPoint{0, 0}, TVec3{k, 0, 0}, TVec3{0, k, 0}, graded);
    TAffineFrame3D frame;
    InitAffineFrame3D(frame, TVec3{120 * s, 100 * s, 0}, TVec3{k, 0, 0}, TVec3{0, k, 0}, TVec3{0, 0, 1});
    d->DrawBorder(frame, TFloatPoint{0, 0}, TFloatPoint{6, 6}, TFloatPoint{480, 270}, 0xFFF0E0C0u, 100, true);
    // The badge turns and fades in, with antialiased edges.
    const float angle = 0.4f * t, c = std::cos(angle) * s * 1.5f, n = std::sin(angle) * s * 1.5f;
    TImageDrawParams badge;
    badge.Antialiased = 1;
    badge.Opacity = std::min(100.0f, 40 + 40 * t);
    d->DrawImage(Badge, TVec3{1500 * s, 300 * s, 0}, TFloatPoint{100, 100}, TVec3{c, n, 0}, TVec3{-n, c, 0}, badge);
    // A group of boxes blurred less and less.
    TRef<BlurredGroup> group = MakeRef<BlurredGroup>(s, 16000 * (1.2f - 0.5f * t));
    d->DrawItem(group.Get());
    // A view port: the landscape sliding behind a mask of a soft bright window and a grey bar.
    TRef<ViewContent> content = MakeRef<ViewContent>(this, s, t);
    TRef<ViewMask> mask = MakeRef<ViewMask>(s);
    d->DrawMasked(mask.Get(), content.Get(), nullptr, 90);
  }

 protected:
  ~TFixtureSlide() override = default;

 private:
  // The parts drawn as items of their own (blur and mask passes).
  struct BlurredGroup : TDrawItem {
    BlurredGroup(float scale, float blur) : S(scale), Blur(blur) {}
    float GetBlur() override { return Blur; }
    void Draw(TDeviceDrawer* d) override {
      const uint32_t colours[3] = {0xFFE04030u, 0xFF30C060u, 0xFF4060E0u};
      for (int i = 0; i < 3; ++i) {
        TBoxDrawParams p;
        p.Color1 = colours[i];
        p.Color2 = 0xFFFFFFFFu;
        p.FillKind = 6;
        p.Width = 160 * S;
        p.Height = 120 * S;
        p.AntialiasLeft = p.AntialiasTop = p.AntialiasRight = p.AntialiasBottom = 1;
        d->DrawBox(TVec3{(1100 + 70.0f * i) * S, (620 + 50.0f * i) * S, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0},
                   TVec3{0, 1, 0}, p);
      }
    }
    float S, Blur;
  };
  struct ViewContent : TDrawItem {
    ViewContent(TFixtureSlide* slide, float scale, float time) : Slide(slide), S(scale), T(time) {}
    void Draw(TDeviceDrawer* d) override {
      TImageDrawParams p;
      const float k = 1.2f * S;
      d->DrawImage(Slide->Landscape, TVec3{(120 + 120 * T) * S, 640 * S, 0}, TFloatPoint{0, 0}, TVec3{k, 0, 0},
                   TVec3{0, k, 0}, p);
    }
    TFixtureSlide* Slide;
    float S, T;
  };
  struct ViewMask : TDrawItem {
    explicit ViewMask(float scale) : S(scale) {}
    void Draw(TDeviceDrawer* d) override {
      TBoxDrawParams p;
      p.Color1 = 0xFFFFFFFFu;
      p.Width = 520 * S;
      p.Height = 300 * S;
      p.AntialiasLeft = p.AntialiasTop = p.AntialiasRight = p.AntialiasBottom = 1;
      d->DrawBox(TVec3{160 * S, 660 * S, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
      p.Color1 = 0xFF808080u;
      p.Width = 520 * S;
      p.Height = 40 * S;
      d->DrawBox(TVec3{160 * S, 980 * S, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
    }
    float S;
  };

  static TImage* MakePicture(int32_t w, int32_t h, bool round) {
    TSysBitmap* b = CreateDirectSysBitmap(w, h, FormatA8R8G8B8);
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* row = b->ScanLine32(y);
      for (int32_t x = 0; x < w; ++x) {
        uint32_t r = uint32_t(60 + 150 * x / w), g = uint32_t(90 + 120 * y / h), bl = uint32_t(200 - 120 * y / h);
        const int32_t dx = x - w * 2 / 3, dy = y - h / 3;
        if (dx * dx + dy * dy < (h / 6) * (h / 6)) r = 250, g = 220, bl = 90;  // a sun
        if (y > h * 3 / 4 - (x % 97) / 4) r /= 2, g = std::min(255u, g + 40), bl /= 3;  // hills
        uint32_t a = 255;
        if (round) {
          const int32_t cx = x - w / 2, cy = y - h / 2;
          if (cx * cx + cy * cy > (w / 2) * (w / 2)) a = 0;
        }
        row[x] = a << 24 | r << 16 | g << 8 | bl;
      }
    }
    return ImageFromBitmap(b, true, round ? u"badge" : u"landscape");
  }

  void MakeTables(T3DDrawer* d) {
    if (Identity && Identity->Screen() == d->Screen()) return;
    FreeAndNil(Identity);
    FreeAndNil(Warm);
    Identity = New<TCustomColorGradeTexture>(d->Screen(), kColorGradeCube);
    Warm = New<TCustomColorGradeTexture>(d->Screen(), kColorGradeCube);
    TSysBitmap* warm = CreateDirectSysBitmap(kCubeSize, kCubeSize * kCubeSize, FormatA8R8G8B8);
    FillIdentityLutRGBA(warm);
    for (int32_t y = 0; y < warm->Height(); ++y) {
      uint8_t* p = warm->ScanLine(y);
      for (int32_t x = 0; x < kCubeSize; ++x, p += 4) {
        p[0] = uint8_t(p[0] * 3 / 4);                     // blue down
        p[2] = uint8_t(std::min(255, p[2] * 9 / 8 + 10));  // red up
      }
    }
    Warm->SetSource(warm, true);
  }

  TImage* Landscape = nullptr;
  TImage* Badge = nullptr;
  TCustomColorGradeTexture* Identity = nullptr;
  TCustomColorGradeTexture* Warm = nullptr;
};

}  // namespace slm::test
