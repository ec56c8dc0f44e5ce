// A slide open in a real slide view at a zoom (drawing off screen), for scripting drags in view
// pixels as the editor's mouse handling does.
#pragma once
#include <cmath>
#include <string>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/drag/kvSlmSlideViewDragdrop.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "render/drawer/DrawerTestSupport.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/FakeTimerSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm::test {

class TDragScene {
 public:
  // An 800 x 600 show in a 1000 x 700 view at the zoom.
  explicit TDragScene(float zoom) : Tree(1000, 700) {
    InstallTextServices();
    InstallRenderServices();
    View = CreateFormComponent<TSlideView3D>(Tree.Root, true, true);
    if (View->Drawer != nullptr) View->Drawer->Offscreen = 1;
    View->SectionCallback = [this](const std::u16string& name, TSlideView3D*) -> TIniList* {
      if (!Ini) return nullptr;
      if (name == u"Main" || name == u"Times") return Ini->FindSection(name);
      if (name == u"Slide1") return Ini->FindSection(u"Slide1");
      return nullptr;
    };
    View->SetShowSize(800, 600);
    View->SetZoom(zoom, 0, 0);
  }
  ~TDragScene() {
    View->CloseSlide();
    Tree.Root->DestroyChildren();
    FreeDeferredControls();
  }

  // A slide whose Root holds the object nodes, at local time 0; the named object (when not empty)
  // is selected.
  void Load(const std::string& objects, const std::string& selected) {
    Ini = TRef<TIniFile>::Adopt(LoadIniText("[Main]\nopt_scr_width=800\nopt_scr_height=600\n[Times]\n"
                                            "opt_slidescount=1\nopt_synchpos0=0\nopt_synchpos1=10000\n"
                                            "[Slide1]\nobject Container:Root\n" +
                                            objects + "end\n"));
    View->OpenSlide(0, 1, 0, 0, TEditorSlideTimes{10000, 0, 0});
    if (!selected.empty()) {
      TSlmObject* object = Find(selected);
      SLM_ASSERT(object != nullptr, "no such object");
      object->Props->SetSelected(true);
    }
  }
  TSlmSlide* Slide() const { return View->GetSlide(); }
  TSlmObject* Find(const std::string& name) const { return View->FindObject(UTF8ToWide(name)); }
  TRef<TSlideViewDragDropHelper> NewTool() { return MakeRef<TSlideViewDragDropHelper>(View); }
  // Tests speak in show pixels: (0, 0) is the slide's top-left corner in its screen plane.
  TFloatPoint Offset() const {
    TFloatPoint corners[4];
    Slide()->GetProjectedOutline(corners, 3, 0);
    return corners[0];
  }
  TFloatPoint ShowPoint(const TVec3& world) const {
    const TFloatPoint p = ProjectToScreenPlane(world, Eye()), o = Offset();
    return TFloatPoint{p.X - o.X, p.Y - o.Y};
  }
  // The projected outline corners of an object (top-left clockwise) in show pixels.
  void Corners(TSlmObject* object, TFloatPoint (&corners)[4]) const {
    object->GetProjectedOutline(corners, 3, 0);
    const TFloatPoint o = Offset();
    for (TFloatPoint& c : corners) c = TFloatPoint{c.X - o.X, c.Y - o.Y};
  }
  // The view pixel of a show point, rounded as a mouse position is.
  TPoint ViewPoint(const TFloatPoint& point) const {
    const TFloatPoint o = Offset();
    const TFloatPoint v = View->ScreenPlaneToView(TFloatPoint{point.X + o.X, point.Y + o.Y});
    return TPoint{static_cast<int32_t>(std::nearbyint(v.X)), static_cast<int32_t>(std::nearbyint(v.Y))};
  }
  // The slide at the view's time, as the editor shows it after each move.
  void Update() { View->SetTime(View->LocalTime); }
  void SetTime(double localTime) { View->SetTime(localTime); }
  TVec3 Eye() const {
    TVec3 eye;
    View->GetEyePoint(eye);
    return eye;
  }
  std::string SlideText() const { return IniText(Ini.Get()); }

  FakeTimers Timers;
  TViewerDeviceInstall Devices;
  TStandaloneTree Tree;
  TRef<TIniFile> Ini;
  TSlideView3D* View = nullptr;
};

}  // namespace slm::test
