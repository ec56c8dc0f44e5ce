#include "render/gl/RenderServices.h"

#include "render/device/Dev3DApp2.h"
#include "render/device/Dev3DBinding.h"
#include "render/device/kxScreen.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/gl/DXDev3D.h"
#include "render/proxy/winProxyConfig.h"
#include "render/targets/ColorGradeGenerator.h"
#include "toolkit/text/winTextVectorizer.h"

namespace slm {

void InstallRenderServices() {
  LoadD3D9();
  // Read on the starting thread, so that drawing threads find the displays without asking.
  kxscreen::ListDisplays();
  kxscreen::InstallScreenWorkAreas();
  EngineCreator = &CreateEngine9;
  SetDirect3DProbe(&ProbeDirect3DHardware);
  InstallDrawProxyCreator();
  InstallDrawerGradeHooks();
}

void FinalizeRender() {
  FinalizeEngine();
  FinalizeColorGrades();
  kxscreen::FinalizeScreen();
}

}  // namespace slm
