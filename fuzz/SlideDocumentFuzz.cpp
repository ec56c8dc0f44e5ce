// The slide loader on arbitrary text: the input read as an extended-INI document (a project, or a
// lone slide section), and its first slide sections loaded as real slides of their index with the
// document's Main and Times sections, over a host whose accessor answers every picture name with a
// small picture (names whose last component begins with "x" give none) and every button theme with
// one fixed theme. Each slide is preloaded, drawn through a checking drawer at its start, within
// it, at its end and 100 hours into the show, clicked, and released.
// Findings: a crash, a sanitizer report, an assertion, an exception out of the load, the drawing or
// the clicks, a number that is no finite number reaching the drawer, a sprite cell outside its
// atlas, an object of negative or non-finite size, a sprite frame outside the grid, and a time-out.
// Half the mutations give one value of a "key=value" line a number from the edges that documents
// reach (turned signs, the int and single bounds, huge and tiny numbers); the others are libFuzzer's.
// Links: slm_slide slm_toolkit
// Fuzzer options: -entropic=0 -timeout=30
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "media/video/SysVideoPreviewLoader.h"
#include "slide/draw/kvDrawManager2.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmActionInfo.h"
#include "slide/objects/kvSlmImage.h"
#include "slide/objects/kvSlmSlide.h"
#include "toolkit/text/ToolkitTextServices.h"

using namespace slm;

namespace {

constexpr int32_t kScreenWidth = 160, kScreenHeight = 120;
constexpr int32_t kMaxSlides = 3;
constexpr double kHundredHours = 100.0 * 3600 * 1000;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Finding(what);
}

bool Finite(double v) { return std::isfinite(v); }
bool Finite(const TVec3& v) { return IsFiniteVec3(v); }
bool Finite(const TFloatPoint& p) { return IsFiniteFloatPoint(p); }
bool Finite(const TFloatRect& r) { return Finite(r.Left) && Finite(r.Top) && Finite(r.Right) && Finite(r.Bottom); }

// Every picture name gives a small picture of a size taken from the name, except names whose last
// component begins with "x"; generated names are the host's.
TImage* Pictures(void*, TFileSource*, const std::u16string& name) {
  if (IsGeneratedPictureName(name)) return nullptr;
  const std::u16string last = ExtractLastPathComponent(name);
  if (last.empty() || last[0] == u'x' || last[0] == u'X') return nullptr;
  const int32_t w = 2 + static_cast<int32_t>(name.size() % 61), h = 2 + static_cast<int32_t>(last.size() % 37);
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, w, h}, 0x80C06020u);
  return ImageFromBitmap(bitmap.Detach(), true, name);
}

// One button theme for every theme name: nine parts of one picture per state.
const std::string& ButtonTheme() {
  static const std::string theme = [] {
    std::string ini;
    for (const char* state : {"NormalState", "HoverState", "ClickState"}) {
      ini += std::string("[") + state + "]\r\n";
      for (const char* part : {"LeftTop", "Top", "RightTop", "Right", "RightBottom", "Bottom", "LeftBottom", "Left",
                               "Center"})
        ini += std::string(part) + "=parts.png,0,0,12,6\r\n";
    }
    return ini;
  }();
  return theme;
}

// No file but the button themes: pictures come from the provider above.
class TFuzzSource : public TFileSource {
 public:
  TStream* OpenStream(const std::u16string& name) override {
    if (name.size() < 7 || name.compare(name.size() - 7, 7, u"btn.ini") != 0) return nullptr;
    const std::string& theme = ButtonTheme();
    return fuzz::InputStream(reinterpret_cast<const uint8_t*>(theme.data()), theme.size());
  }

 protected:
  ~TFuzzSource() override = default;
};

// Checks what reaches it and draws nested items as the real drawer does.
class TCheckingDrawer : public TDeviceDrawer {
 public:
  TCheckingDrawer() { OutputRect = Viewport = FrameRect = TRect{0, 0, kScreenWidth, kScreenHeight}; }
  void BeginScene() override {}
  bool EndScene() override { return true; }
  bool IsReady() override { return true; }
  void Open(TDrawDevice*) override {}
  void Close() override {}
  void PrepareImage(TImage* image, const TImageDrawParams& params) override { CheckImage(image, params); }
  void ReleaseImage(TImage*) override {}
  void SetFrameSize(const TPoint&) override {}
  void ResetRenderStates() override {}
  void Clear(TArgbColor, bool) override {}
  void ClearRect(TArgbColor, const TRect&) override {}
  void DrawTransition(TDrawItem*, TDrawItem*, TFilterParams*) override {}
  void DrawImage(TImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                 const TVec3& axisY, const TImageDrawParams& params) override {
    if (!(Finite(position) && Finite(origin) && Finite(axisX) && Finite(axisY))) {
      std::fprintf(stderr, "picture at (%g, %g, %g), anchor (%g, %g), axes (%g, %g, %g) and (%g, %g, %g)\n", position.X,
                   position.Y, position.Z, origin.X, origin.Y, axisX.X, axisX.Y, axisX.Z, axisY.X, axisY.Y, axisY.Z);
      fuzz::Finding("a picture placed at no number");
    }
    CheckImage(image, params);
    if (params.Tiled && image != nullptr) {
      // A sprite cell, shifted past the atlas's one-pixel margins, lies within the atlas.
      const TFloatRect& r = params.SourceRect;
      Check(params.TileColumns >= 1 && params.TileRows >= 1, "a sprite grid below 1 x 1");
      Check(r.Left >= 0 && r.Top >= 0 && r.Left <= r.Right && r.Top <= r.Bottom &&
                r.Right <= image->Width() + 2.0 * params.TileColumns &&
                r.Bottom <= image->Height() + 2.0 * params.TileRows,
            "a sprite cell outside its atlas");
    }
    ++Draws;
  }
  void DrawBox(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
               const TBoxDrawParams& params) override {
    Check(Finite(position) && Finite(origin) && Finite(axisX) && Finite(axisY) && Finite(params.Width) &&
              Finite(params.Height) && Finite(params.Opacity),
          "a box at no number");
    ++Draws;
  }
  void DrawBorder(const TAffineFrame3D& placement, const TFloatPoint& origin, const TFloatPoint& borderWidths,
                  const TFloatPoint& size, TArgbColor, float opacity, bool) override {
    Check(Finite(placement.Origin) && Finite(placement.Axis1) && Finite(placement.Axis2) && Finite(origin) &&
              Finite(borderWidths) && Finite(size) && Finite(opacity),
          "a border at no number");
    ++Draws;
  }
  TYUVImage* CreateYUVImage(int32_t width, int32_t height, bool) override {
    Check(width > 0 && height > 0, "a video frame of no size");
    TVideoParams params;
    params.Width = width;
    params.Height = height;
    return New<TDirectYUVImage>(params);
  }
  void DrawYUVImage(TYUVImage*, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                    const TVec3& axisY, const TVideoDrawParams& params) override {
    Check(Finite(position) && Finite(origin) && Finite(axisX) && Finite(axisY) && Finite(params.Opacity) &&
              Finite(params.SourceRect),
          "a video frame at no number");
    ++Draws;
  }
  void FillRect(const TFloatPoint& corner, const TFloatPoint& opposite, TArgbColor) override {
    Check(Finite(corner) && Finite(opposite), "a filled rectangle at no number");
  }
  void DrawMasked(TDrawItem* mask, TDrawItem* content, TImage*, double opacity) override {
    Check(Finite(opacity), "a mask of no opacity");
    DrawItem(mask);
    DrawItem(content);
  }
  void BeginRenderToTexture() override {}
  void EndRenderToTexture(float) override {}
  bool CaptureToBitmap(TBitmap*) override { return false; }

  int64_t Draws = 0;

 protected:
  ~TCheckingDrawer() override = default;

 private:
  static void CheckImage(TImage* image, const TImageDrawParams& params) {
    Check(image == nullptr || (image->Width() > 0 && image->Height() > 0), "a picture of no size");
    Check(Finite(params.Opacity) && Finite(params.LodBias) && Finite(params.GradeMix) && Finite(params.SourceRect),
          "picture parameters of no number");
  }
};

// Sizes and sprite frames of every object of the tree.
void CheckTree(TSlmObject* object) {
  if (!(Finite(object->Size) && object->Size.X >= 0 && object->Size.Y >= 0)) {
    std::fprintf(stderr, "object \"%s\" of kind %d: %g x %g\n", object->NodeName.ToStdString().c_str(),
                 object->Props ? object->Props->Kind : -1, object->Size.X, object->Size.Y);
    fuzz::Finding("an object of negative or no size");
  }
  if (auto* image = dynamic_cast<TSlmImage*>(object)) {
    const int32_t frame = image->CurrentSpriteFrame();
    Check(frame >= 0 && frame < AnimationCellCount(image->Animation), "a sprite frame outside the grid");
  }
  for (int32_t i = 0; i < object->GetChildCount(); ++i) CheckTree(object->GetChild(i));
}

// The slide of the section's number ("Slide3" is slide 3), else 0.
int32_t SlideIndexOf(const std::u16string& name) {
  if (name.size() < 6 || name.compare(0, 5, u"Slide") != 0) return 0;
  int32_t index = 0;
  for (size_t i = 5; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9' || index > 100000) return 0;
    index = index * 10 + (name[i] - u'0');
  }
  return index;
}

void Exercise(TSlmSlideHost* host, TIniFile* document, TIniList* section) {
  const int32_t index = SlideIndexOf(section->GetName());
  auto slide = TRef<TSlmSlide>::Adopt(New<TSlmSlide>(host, 0));
  slide->Load(document->FindSection(u"Main"), section, document->FindSection(u"Times"), false, index, 500, 1000,
              false);
  auto drawer = MakeRef<TCheckingDrawer>();
  const double begin = slide->GetOriginTime(kOriginSlideBegin);
  const double end = slide->GetOriginTime(kOriginSlideEnd);
  slide->Update(true, begin);
  slide->Preload(drawer.Get());
  for (const double t : {begin, begin + 750.25, end, kHundredHours}) {
    slide->Update(true, t);
    CheckTree(slide.Get());
    drawer->DrawItem(slide.Get());
  }
  TSlmActionInfo action;
  for (const int32_t kind : {0, 1, 2})
    slide->HandleMouse(0, kScreenWidth / 2.0f, kScreenHeight / 3.0f, 1, kind, action, true);
  slide->ResetPointerStates();
  slide->ReleaseDeviceData(drawer.Get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAssertHook(&fuzz::AbortOnAssertion);
  fuzz::SilenceDebugOutput();
  InstallToolkitTextServices();
  InstallSlideImagingServices();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  auto document = MakeRef<TIniFile>();
  const bool read = document->LoadFromStream(stream);
  stream->Free();
  if (!read) return 0;
  auto source = MakeRef<TFuzzSource>();
  auto accessor = TRef<TFileAccessor>::Adopt(New<TFileAccessor>(source.Get()));
  auto host = TRef<TSlmSlideHost>::Adopt(
      New<TSlmSlideHost>(accessor.Get(), false, u"", StandaloneHostCallbacks(kScreenWidth, kScreenHeight)));
  host->ScreenWidth = kScreenWidth;
  host->ScreenHeight = kScreenHeight;
  auto pictures = TRef<TCallbackHandle>::Adopt(AddPictureProvider(source.Get(), Pictures, nullptr));
  int32_t slides = 0;
  for (int32_t i = 0; i < document->Sections()->Count() && slides < kMaxSlides; ++i) {
    TIniList* section = document->Sections()->GetSection(i);
    if (SameTextW(section->GetName(), u"Main") || SameTextW(section->GetName(), u"Times")) continue;
    Exercise(host.Get(), document.Get(), section);
    ++slides;
  }
  return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  // The places where a value begins: after "=", and after "," within a value.
  std::vector<size_t> starts;
  bool inValue = false;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\r' || data[i] == '\n') inValue = false;
    if (data[i] == '=' || (inValue && data[i] == ',')) {
      inValue = true;
      starts.push_back(i + 1);
    }
  }
  if (starts.empty()) return LLVMFuzzerMutate(data, size, maxSize);
  const size_t start = starts[random() % starts.size()];
  size_t end = start;
  while (end < size && data[end] != ',' && data[end] != '\r' && data[end] != '\n') ++end;
  const std::string old(reinterpret_cast<const char*>(data) + start, end - start);
  static const char* const kEdges[] = {"0",           "-1",          "-3",         "1",          "65536",
                                       "70000",       "2147483647",  "-2147483648", "2147483648", "4294967296",
                                       "3000000000",  "-5000000000", "1e15",       "1e39",       "-1e39",
                                       "3.4e38",      "1e308",       "1e-45",      "0.0001",     "999999999999"};
  std::string value;
  switch (random() % 4) {
    case 0: value = old.empty() || old[0] != '-' ? "-" + old : old.substr(1); break;
    case 1: value = old + "000000"; break;
    default: value = kEdges[random() % std::size(kEdges)]; break;
  }
  if (size - old.size() + value.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::string result(reinterpret_cast<const char*>(data), start);
  result += value;
  result.append(reinterpret_cast<const char*>(data) + end, size - end);
  std::memcpy(data, result.data(), result.size());
  return result.size();
}
