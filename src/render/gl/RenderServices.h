// What the rendering library gives the layers below it at start-up: the 3D engine creator, the
// real probe behind the toolkit's 3D-hardware check and the monitors' work areas. Programs (and tests) call the installer once.
#pragma once

namespace slm {

// Starts the 3D binding, fills the engine creator hook with the OpenGL engine, the 3D-hardware
// probe with a real probe of this device and the form layer's work areas with the screen's.
// Calling it again is harmless.
void InstallRenderServices();
// Frees the engine, the display cubes and the screen object (the program's end).
void FinalizeRender();

}  // namespace slm
