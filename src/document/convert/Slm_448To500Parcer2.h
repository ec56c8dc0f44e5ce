// The converter of the oldest projects ("MinorVersion" 1 to 9): flat numbered slide keys become
// object nodes with one keyframe placed in per cent of the screen, comment lines a text comment,
// and slide times cumulative synchronisation points. It ends by writing "MinorVersion" 10.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm {

class TIniFile;

// Converts the document in place when its "MinorVersion" is below 10; the screen size is the
// show's design size in pixels.
void ConvertProject448(TIniFile* document, const std::u16string& projectFile, const TPoint& screen);
// The show-wide options, personal slide flags and timing (the converter's last stage).
void ConvertMainOptions448(TIniFile* document);
void ConvertTimingToSynchPoints(TIniFile* document);
void ApplyGlobalZoomAndShadow(TIniFile* document);

}  // namespace slm
