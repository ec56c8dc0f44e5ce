// The objects editor's slide view while an object is dragged on a 1080p slide of 20 objects
// (pictures and gradient boxes, some turned): each view redraw moves the object by writing its
// keyframe, updates the slide and draws it with the dragged object's outline and handles, as the
// drag tool does for every mouse move. Against it, in the same run and alternating within each
// iteration, the player's frame of the same slide: the slide updated to the frame's time and drawn
// full screen at 1080p. "ratio" is view redraws per second over player frames per second (goal
// 0.9). Both read one pixel back per frame, so that the renderer has finished it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BareGl.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/SysBitmapLoader.h"
#include "imaging/codecs/kvBitmapSaver.h"
#include "imaging/pixels/kvBitmap.h"
#include "render/device/Dev3DApp2.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/gl/RenderServices.h"
#include "slide/StandaloneSlide.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/FakeTimerSupport.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/native/winFrames.h"

using namespace slm;

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int kObjects = 20;
constexpr const char16_t* kDragged = u"O9";  // a picture in the middle of the stack

// A landscape of gradients with a sun and hills, as BMP.
void WritePicture(const std::string& path, int32_t w, int32_t h) {
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatR8G8B8));
  for (int32_t y = 0; y < h; ++y) {
    TRgbColor* row = bitmap->Row24(y);
    for (int32_t x = 0; x < w; ++x) {
      int32_t r = 60 + 150 * x / w, g = 90 + 120 * y / h, b = 200 - 120 * y / h;
      const int32_t dx = x - w * 2 / 3, dy = y - h / 3;
      if (dx * dx + dy * dy < (h / 6) * (h / 6)) r = 250, g = 220, b = 90;
      if (y > h * 3 / 4 - (x % 97) / 4) r /= 2, g = std::min(255, g + 40), b /= 3;
      row[x] = TRgbColor{uint8_t(b), uint8_t(g), uint8_t(r)};
    }
  }
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  if (!SaveBitmapAsBMP(bitmap.Get(), stream.Get()) || !SaveStreamToFile(stream.Get(), UTF8ToWide(path))) std::abort();
}

// Twenty objects spread over the slide: every other one a picture, the rest gradient boxes.
std::string SlideDocument(const std::string& dir) {
  std::string text = "[Main]\nopt_scr_width=1920\nopt_scr_height=1080\n"
                     "[Times]\nopt_slidescount=1\nopt_synchpos0=0\nopt_synchpos1=10000\n"
                     "[Slide0]\nbstyle=3\nbcolorstyle=1\nbcolor1=#203050\nbcolor2=#101810\n"
                     "object Container:Root\n";
  for (int i = 0; i < kObjects; ++i) {
    const int x = -75 + (i % 5) * 37, y = -60 + (i / 5) * 40, angle = (i % 3) * 15;
    const std::string position = std::to_string(x) + "," + std::to_string(y);
    if (i % 2 == 1) {
      text += "  object O" + std::to_string(i) + ":Image\n    ImageName=" + dir + "/picture.bmp\n";
    } else {
      text += "  object O" + std::to_string(i) +
              ":Box\n    Size=400,300\n    FillMode=HGradient\n    Color1=#E04030\n    Color2=#FFFFFF\n";
    }
    text += "    object K:KeyPoint\n      Time=0\n      Position=" + position +
            "\n      ScaleX=25\n      ScaleY=25\n      Angle=" + std::to_string(angle) + "\n    end\n  end\n";
  }
  return text + "end\n";
}

struct TSlideDocument {
  TSlideDocument() {
    InstallSlideImagingServices();
    static volatile const void* const loader = reinterpret_cast<const void*>(&OpenBmpStore);
    (void)loader;
    std::string pattern = std::filesystem::temp_directory_path().string() + "/slm-view-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    Dir = pattern;
    WritePicture(Dir + "/picture.bmp", 800, 533);
    TRef<TStringStream> text = MakeRef<TStringStream>("\xEF\xBB\xBF" + SlideDocument(Dir));
    Ini = MakeRef<TIniFile>();
    if (!Ini->LoadFromStream(text.Get())) std::abort();
  }
  ~TSlideDocument() {
    Ini.Reset();
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  std::string Dir;
  TRef<TIniFile> Ini;
};

// The player's frame: the slide on a host of its own, drawn full screen off screen.
struct TPlayerLoop {
  explicit TPlayerLoop(TIniFile* ini) {
    Device = MakeRef<TDrawDevice>(nullptr);
    Device->SetBounds(TRect{0, 0, kWidth, kHeight}, TPoint{0, 0}, false);
    Drawer = MakeRef<T3DDrawer>();
    Drawer->Open(Device.Get());
    Drawer->Offscreen = 1;
    Loaded.Load(ini, kWidth, kHeight);
  }
  ~TPlayerLoop() {
    Loaded.Release();
    if (Drawer->IsReady()) Drawer->Close();
  }
  void Frame(double ms) {
    Loaded.Slide->Update(true, ms);
    Drawer->DrawItem(Loaded.Slide.Get());
    bench::ReadOnePixel(Drawer->Screen()->Renderer());
  }
  TRef<TDrawDevice> Device;
  TRef<T3DDrawer> Drawer;
  test::TStandaloneSlide Loaded;
};

// The view in a window-less tree of 1920 x 1080, the slide fitted, the dragged object outlined with
// its handles.
struct TViewLoop {
  explicit TViewLoop(TIniFile* ini) : Ini(ini) {
    Frame = New<TRootFrame>();
    Root = New<TRootControl>(Frame);
    Frame->SetBounds(0, 0, kWidth, kHeight);
    Root->SetSize(kWidth, kHeight);
    View = CreateFormComponent<TSlideView3D>(Root, true, true);
    View->SectionCallback = [this](const std::u16string& name, TSlideView3D*) -> TIniList* {
      return Ini->FindSection(name == u"Slide1" ? u"Slide0" : name);
    };
    View->SetShowSize(kWidth, kHeight);
    if (View->Drawer == nullptr) return;
    View->Drawer->Offscreen = 1;
    View->OpenSlide(0, 1, 0, 0, TEditorSlideTimes{10000, 0, 0});
    Dragged = View->FindObjectProps(kDragged);
    if (Dragged == nullptr || Dragged->KeyFrames.empty()) return;
    Dragged->SetSelected(true);
    View->OutlineSingle(kDragged, true);
    StartX = Dragged->Values[kFieldPosX];
    Ready = View->Drawer->IsReady();
  }
  ~TViewLoop() {
    Root->Free();
    FreeDeferredControls();
  }
  // One mouse move of the drag: the keyframe written, the slide updated, the view drawn.
  void Redraw(int64_t i) {
    Dragged->KeyFrames[0]->SetFieldValue(kFieldPosX, StartX + double(i % 40) - 20);
    View->GetSlide()->Update(true, 0);
    View->Redraw(false);
    bench::ReadOnePixel(View->Drawer->Screen()->Renderer());
  }
  TIniFile* Ini;
  test::FakeTimers Timers;
  test::TViewerDeviceInstall Devices;
  TRootFrame* Frame = nullptr;
  TRootControl* Root = nullptr;
  TSlideView3D* View = nullptr;
  TSlmObjectProps* Dragged = nullptr;
  float StartX = 0;
  bool Ready = false;
};

void BM_SlideViewDrag1080p(benchmark::State& state) {
  InstallRenderServices();
  TSlideDocument document;
  TPlayerLoop player(document.Ini.Get());
  TViewLoop view(document.Ini.Get());
  if (!player.Drawer->IsReady() || !view.Ready) {
    state.SkipWithError("no OpenGL 3.3 device or no dragged object");
    return;
  }
  // The drag must move what is drawn.
  const TVec3 before = view.View->FindObject(kDragged)->Frame.Origin;
  view.Redraw(7);
  if (view.View->FindObject(kDragged)->Frame.Origin.X == before.X) {
    state.SkipWithError("the keyframe write does not move the object");
    return;
  }
  player.Frame(0);  // first use uploads the pictures and makes the programs
  bench::RunAgainstBare(state, [&](int64_t i) { view.Redraw(i); },
                        [&](int64_t i) { player.Frame(double(i % 50) * 40); }, "view_redraws", "player_frames");
}
BENCHMARK(BM_SlideViewDrag1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
