// The show engine reads a show's music and comments through the project's music reader.
#pragma once

namespace slm {

// Fills the engine's music-reader hook with one over TMusicOptionsReader.
void InstallShowMusicReader();

}  // namespace slm
