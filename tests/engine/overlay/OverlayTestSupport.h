// Navigation-bar definitions written at test time: textures drawn by ImageMagick in a temporary
// folder with a "NavBar.ini" beside them, and a drawer that records the pictures it is given.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "engine/overlay/CustomNavBar.h"
#include "engine/overlay/ScreenDpi.h"
#include "engine/overlay/SlmNavigationPanel3.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/winPNGLoader.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "render/RenderTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/text/ToolkitTextServices.h"

namespace slm::test {

// The PNG loader linked in and the text rasteriser installed (the time display needs it).
inline void PrepareBarServices() {
  static volatile const void* const loader = reinterpret_cast<const void*>(&OpenPngStore);
  (void)loader;
  InstallToolkitTextServices();
}

// ImageMagick: a transparent w x h PNG with the given draw commands ("fill red rectangle 0,0 9,9").
inline bool DrawPng(const std::string& path, int32_t width, int32_t height, const std::vector<std::string>& draws) {
  std::vector<std::string> args = {"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:none"};
  for (const std::string& d : draws) {
    const size_t space = d.find(' ', 5);
    args.insert(args.end(), {"-fill", d.substr(5, space - 5), "-draw", d.substr(space + 1)});
  }
  args.push_back("PNG32:" + path);
  bool ok = false;
  RunOutput(args, &ok);
  return ok;
}

// A classic bar: three cells of 10 x 10 (blue), the buttons in the middle one with offsets
// 2, 1, 2, 1; button faces 20 x 20 (normal red, hover green, pressed yellow) on backgrounds of
// 24 x 20 (grey, half transparent). Offered: "pause" (with play faces, blue) and "exit"; the extra
// INI text goes at the end.
inline std::string ClassicBarIni(const std::string& extra = "") {
  return "[Common]\r\nVideoStyle=0\r\nColsCount=3\r\nRowsCount=1\r\n"
         "[CellWithObjects]\r\nCell=2,1\r\nLeftOffset=2\r\nTopOffset=1\r\nRightOffset=2\r\nBottomOffset=1\r\n"
         "[Cell(1:1)]\r\nBounds=0,0,10,10\r\nflnm_Texture=cells.png\r\n"
         "[Cell(2:1)]\r\nBounds=0,0,10,10\r\nflnm_Texture=cells.png\r\n"
         "[Cell(3:1)]\r\nBounds=0,0,10,10\r\nflnm_Texture=cells.png\r\n"
         "[Objects]\r\nCount=5\r\n[Object1]\r\nSpace=4\r\nShiftPressed=2\r\n[Object2]\r\nSpace=4\r\n"
         "[ACTION-pause]\r\nBtnTextureNormalBounds=0,0,20,20\r\nflnm_BtnTextureNormal=faces.png\r\n"
         "BtnTextureHoverBounds=20,0,20,20\r\nBtnTexturePressedBounds=40,0,20,20\r\n"
         "flnm_BtnTextureNormalPlay=play.png\r\n"
         "BgTextureNormalBounds=0,0,24,20\r\nflnm_BgTextureNormal=bg.png\r\n"
         "[Action-exit]\r\nBtnTextureNormalBounds=0,0,20,20\r\nflnm_BtnTextureNormal=faces.png\r\n"
         "BgTextureNormalBounds=0,0,24,20\r\nflnm_BgTextureNormal=bg.png\r\n"
         "[Action-rewind]\r\nBtnTextureNormalBounds=0,0,20,20\r\n" +
         extra;
}

// The INI text with the lines added right after the section's header (made at the end when
// missing).
inline std::string WithKeys(std::string ini, const std::string& section, const std::string& lines) {
  const std::string header = "[" + section + "]\r\n";
  const size_t at = ini.find(header);
  if (at == std::string::npos) return ini + header + lines;
  ini.insert(at + header.size(), lines);
  return ini;
}

// The classic textures in the folder; false when ImageMagick failed.
inline bool WriteClassicTextures(const TempDir& dir) {
  return DrawPng(dir / "cells.png", 10, 10, {"fill blue rectangle 0,0 9,9"}) &&
         DrawPng(dir / "faces.png", 60, 20,
                 {"fill red rectangle 0,0 19,19", "fill lime rectangle 20,0 39,19", "fill yellow rectangle 40,0 59,19"}) &&
         DrawPng(dir / "play.png", 60, 20, {"fill blue rectangle 0,0 59,19"}) &&
         DrawPng(dir / "bg.png", 24, 20, {"fill rgba(128,128,128,0.5) rectangle 0,0 23,19"});
}

// A video bar 400 x 40: buttons 30 x 30, digits 8 x 12, track 10 high, volume 60 long, spaces
// 5, 6, 7, 8, 9, 10; a knob of 10 x 10. The seven faces of each state are coloured by index.
inline std::string VideoBarIni(const std::string& extra = "") {
  return "[Common]\r\nVideoStyle=1\r\nflnm_back=back.png\r\nBgLeft=4\r\nBgRight=4\r\n"
         "[Pixel positions]\r\nBarSize=400,40\r\nTrackHeight=10\r\nVolumeControlLength=60\r\nBtnSize=30,30\r\n"
         "DigitSize=8,12\r\nLeftSpace=5\r\nButtonsTrackSpace=6\r\nTrackDigitsSpace=7\r\nDigitsSoundBtnSpace=8\r\n"
         "SoundBtnTrackSpace=9\r\nRightSpace=10\r\n"
         "[Trackbar]\r\nflnm_Line=line.png\r\nflnm_Polzun=knob.png\r\n"
         "[Buttons]\r\nflnm_Normal=normal.png\r\nflnm_Hover=hover.png\r\nflnm_Click=click.png\r\n" +
         extra;
}

inline bool WriteVideoTextures(const TempDir& dir) {
  std::vector<std::string> faces;
  const char* colours[] = {"red", "lime", "blue", "yellow", "cyan", "magenta", "white"};
  for (int i = 0; i < 7; ++i)
    faces.push_back(std::string("fill ") + colours[i] + " rectangle " + std::to_string(i * 30) + ",0 " +
                    std::to_string(i * 30 + 29) + ",29");
  return DrawPng(dir / "back.png", 20, 40, {"fill rgb(40,40,40) rectangle 0,0 19,39"}) &&
         DrawPng(dir / "line.png", 10, 10, {"fill rgb(200,200,200) rectangle 0,0 9,9"}) &&
         DrawPng(dir / "knob.png", 10, 10, {"fill orange rectangle 0,0 9,9"}) && DrawPng(dir / "normal.png", 210, 30, faces) &&
         DrawPng(dir / "hover.png", 210, 30, faces) && DrawPng(dir / "click.png", 210, 30, faces);
}

// The drawer of the engine tests that also keeps every picture it is asked to draw.
class TOverlayDrawer : public TEngineRecordingDrawer {
 public:
  struct TImageCall {
    TImage* Image;  // not held
    TVec3 Position;
    TVec3 AxisX;
    TVec3 AxisY;
    TImageDrawParams Params;
  };
  std::vector<TImageCall> Images;
  void DrawImage(TImage* image, const TVec3& position, const TFloatPoint&, const TVec3& axisX, const TVec3& axisY,
                 const TImageDrawParams& params) override {
    Images.push_back(TImageCall{image, position, axisX, axisY, params});
    Calls.push_back("DrawImage");
  }

 protected:
  ~TOverlayDrawer() override = default;
};

// A panel over the real files of a temporary folder, placed in the centre of an area of
// 400 x 220 at view scale 10 (a classic bar of 22 pixels shows 1:1) at 96 dots per inch. It keeps
// the pictures handed to the overlay.
struct TPanelRig {
  explicit TPanelRig(const TRect& area = TRect{0, 0, 400, 220}) {
    PrepareBarServices();
    SetScreenDpi(96, 96);
    Panel->Accessor = Accessor.Get();
    Panel->OnIsPlaying = [this] { return Playing; };
    Panel->OnSetBarImage = [this](TImage*, const TImageDrawParams&, int32_t, const TRect& rect) {
      BarRects.push_back(rect);
      return 0;
    };
    Panel->OnSetSecondBarImage = [this](TImage*, const TImageDrawParams&, int32_t, const TRect& rect) {
      SecondRects.push_back(rect);
      return 1;
    };
    Panel->Place(TFloatPoint{0, 0}, TFloatPoint{0, 0}, area, 10);
  }
  // Writes NavBar.ini and loads it with the named buttons.
  void Load(const std::string& ini, const std::vector<std::u16string>& buttons, bool useVideoScale = false,
            bool videoExit = true, double volume = 0.5, double length = 60000) {
    WriteBytes(Dir / "NavBar.ini", ini);
    Panel->ButtonNames = buttons;
    Panel->LoadBar(Dir.WPath("NavBar.ini"), useVideoScale, videoExit, volume, length);
  }

  TempDir Dir;
  TRef<TFileAccessor> Accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  TRef<TNavPanel> Panel = MakeRef<TNavPanel>();
  bool Playing = true;
  std::vector<TRect> BarRects;
  std::vector<TRect> SecondRects;
};

}  // namespace slm::test
