// A slide loaded from a slide document written here: a gradient background, a bordered picture
// graded from neutral to warm, a turning badge fading in, a group of boxes that sharpens out of a
// blur, and a view port showing a sliding picture through a mask of a soft window and a grey bar.
// Every position is relative to the slide, so the same document serves the reference frames
// (small) and the benchmark (1080p). The pictures are made here as BMP files in a folder of their
// own, so nothing but the small references is committed.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/SysBitmapLoader.h"
#include "imaging/codecs/kvBitmapSaver.h"
#include "imaging/pixels/kvBitmap.h"
#include "slide/StandaloneSlide.h"
#include "slide/files/SlideImagingServices.h"

namespace slm::test {

class TDocumentSlide : public TStandaloneSlide {
 public:
  // Textured quads one frame draws (pictures, border, the mask's passes and the blur's passes).
  static constexpr int kTexturedQuads = 10;

  TDocumentSlide(int32_t width, int32_t height) {
    InstallSlideImagingServices();
    // Referenced so that the BMP loader (and its registration) is linked.
    static volatile const void* const loader = reinterpret_cast<const void*>(&OpenBmpStore);
    (void)loader;
    std::string pattern = std::filesystem::temp_directory_path().string() + "/slm-slide-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    mDir = pattern;
    WritePicture(mDir + "/landscape.bmp", 240, 135, false);
    WritePicture(mDir + "/badge.bmp", 100, 100, true);
    {
      std::ofstream(mDir + "/slide.ini", std::ios::binary) << Document();
    }
    Ini = MakeRef<TIniFile>();
    TRef<TStringStream> text = MakeRef<TStringStream>(ReadFile(mDir + "/slide.ini"));
    if (!Ini->LoadFromStream(text.Get())) std::abort();
    Load(Ini.Get(), width, height);
  }
  ~TDocumentSlide() {
    Release();
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }
  TDocumentSlide(const TDocumentSlide&) = delete;
  TDocumentSlide& operator=(const TDocumentSlide&) = delete;

  // Milliseconds into the slide.
  void SetTime(double ms) { Slide->Update(true, ms); }

  TRef<TIniFile> Ini;

 private:
  std::string Document() const {
    return "[Times]\nopt_slidescount=1\nopt_synchpos0=0\nopt_synchpos1=10000\n"
           "[Slide0]\nbstyle=3\nbcolorstyle=1\nbcolor1=#203050\nbcolor2=#101810\n"
           "object Container:Root\n"
           // The landscape, framed, graded from neutral to warm over two seconds.
           "  object Land:Image\n    ImageName=" + mDir + "/landscape.bmp\n"
           "    EnableBorder=1\n    BorderWidth=6\n    BorderColor=#F0E0C0\n"
           "    object K1:KeyPoint\n      Time=0\n      Position=-40,-30\n      ScaleX=45\n      ScaleY=45\n    end\n"
           "    object K2:KeyPoint\n      Time=2000\n      Position=-40,-30\n      ScaleX=45\n      ScaleY=45\n"
           "      object Colorization:Filter\n        Color=#FF8020\n        Amount=60\n      end\n    end\n"
           "  end\n"
           // The badge turns and fades in.
           "  object Badge:Image\n    ImageName=" + mDir + "/badge.bmp\n"
           "    object K1:KeyPoint\n      Time=0\n      Position=60,-40\n      ScaleX=30\n      ScaleY=30\n"
           "      Opacity=40\n    end\n"
           "    object K2:KeyPoint\n      Time=2000\n      Position=60,-40\n      ScaleX=30\n      ScaleY=30\n"
           "      Angle=45\n      Opacity=100\n    end\n  end\n"
           // Boxes in a frame that sharpens out of a blur.
           "  object Group:Frame\n    Size=400,300\n    Alpha1=0\n    Alpha2=0\n"
           "    object K1:KeyPoint\n      Time=0\n      Position=40,40\n      ScaleX=40\n      ScaleY=40\n"
           "      Blur=20\n    end\n"
           "    object K2:KeyPoint\n      Time=2000\n      Position=40,40\n      ScaleX=40\n      ScaleY=40\n"
           "      Blur=0\n    end\n" +
           Box("Red", "#E04030", -40, -40) + Box("Green", "#30C060", 0, 0) + Box("Blue", "#4060E0", 40, 40) +
           "  end\n"
           // The view port: the landscape sliding behind a soft window and a grey bar.
           "  object View:Viewport\n    Size=400,300\n"
           "    object K1:KeyPoint\n      Time=0\n      Position=-40,50\n      ScaleX=50\n      ScaleY=50\n"
           "      Opacity=90\n    end\n"
           "    object Shape:MaskStencil\n"
           "      object Window:Box\n        Size=300,180\n        Color1=#FFFFFF\n"
           "        object K:KeyPoint\n          Position=0,-10\n          ScaleX=75\n          ScaleY=75\n"
           "        end\n      end\n"
           "      object Bar:Box\n        Size=300,20\n        Color1=#808080\n"
           "        object K:KeyPoint\n          Position=0,80\n          ScaleX=75\n          ScaleY=75\n"
           "        end\n      end\n"
           "    end\n"
           "    object Inside:MaskContent\n"
           "      object Slider:Image\n        ImageName=" + mDir + "/landscape.bmp\n"
           "        object K1:KeyPoint\n          Time=0\n          Position=-20,0\n        end\n"
           "        object K2:KeyPoint\n          Time=2000\n          Position=20,0\n        end\n"
           "      end\n    end\n  end\n"
           "end\n";
  }
  static std::string Box(const char* name, const char* colour, int x, int y) {
    return std::string("    object ") + name + ":Box\n      Size=160,120\n      FillMode=HGradient\n" +
           "      Color1=" + colour + "\n      Color2=#FFFFFF\n      FitMode=None\n" +
           "      object K:KeyPoint\n        Position=" + std::to_string(x) + "," + std::to_string(y) +
           "\n      end\n    end\n";
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return "\xEF\xBB\xBF" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A landscape of gradients with a sun and hills, or a round badge on white.
  static void WritePicture(const std::string& path, int32_t w, int32_t h, bool round) {
    auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatR8G8B8));
    for (int32_t y = 0; y < h; ++y) {
      TRgbColor* row = bitmap->Row24(y);
      for (int32_t x = 0; x < w; ++x) {
        int32_t r = 60 + 150 * x / w, g = 90 + 120 * y / h, b = 200 - 120 * y / h;
        const int32_t dx = x - w * 2 / 3, dy = y - h / 3;
        if (dx * dx + dy * dy < (h / 6) * (h / 6)) r = 250, g = 220, b = 90;         // a sun
        if (y > h * 3 / 4 - (x % 97) / 4) r /= 2, g = std::min(255, g + 40), b /= 3;  // hills
        if (round) {
          const int32_t cx = x - w / 2, cy = y - h / 2;
          if (cx * cx + cy * cy > (w / 2) * (w / 2)) r = g = b = 250;
        }
        row[x] = TRgbColor{uint8_t(b), uint8_t(g), uint8_t(r)};
      }
    }
    TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
    if (!SaveBitmapAsBMP(bitmap.Get(), stream.Get()) || !SaveStreamToFile(stream.Get(), UTF8ToWide(path)))
      std::abort();
  }

  std::string mDir;
};

}  // namespace slm::test
