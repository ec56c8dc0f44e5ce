// Finds the decoder plug-ins and the video library for the editor, once per process.
#pragma once
#include <string>

namespace slm {

// The plug-ins "wma.dll" and "ogg.dll" of the folder "Common" beside the program's folder, then
// the video library. A plug-in that is not there is reported as an assertion ("<path> file does
// not exists.") and ends the search.
void LocateMusicExtensions();
// Where a plug-in of the folder "Common" lies.
std::string MusicExtensionPath(const char* fileName);

}  // namespace slm
