/*
 * Hands the installers of the render services and draw proxies to StartProgramUnit as callbacks.
 */
#include "render/gl/RenderStartup.h"

#include "foundation/app/kxUnitStartup.h"
#include "render/gl/RenderServices.h"
#include "render/proxy/winProxyConfig.h"

namespace slm {

void StartRenderUnits() {
  StartProgramUnit("RenderServices", {"the render services"}, [] { InstallRenderServices(); });
  // InstallRenderServices makes this call too, so the installer must stay repeatable.
  StartProgramUnit("winProxyConfig", {"the draw proxy creator"}, [] { InstallDrawProxyCreator(); });
}

}  // namespace slm
