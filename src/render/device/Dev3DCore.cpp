/*
 * Defines the engine creator hook, empty until filled, and the default CanRender answer.
 */
#include "render/device/Dev3DCore.h"

#include <algorithm>

namespace slm {

T3DEngineCreator EngineCreator = nullptr;

// --- T3DEngine, T3DRenderer ------------------------------------------------------------------------

bool T3DEngine::CanRender() { return true; }


}  // namespace slm
