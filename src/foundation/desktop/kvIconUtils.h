// The icon hooks: the icon location of a path, and an icon image for a location. The platform's
// icon unit of the control toolkit fills them at start-up; until then each reports that the unit
// is missing and answers nothing.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TImage;

// Stores the icon location of a path in location (empty when it has none).
using TGetIconLocationProc = void (*)(const std::u16string& path, std::u16string& location);
// A new image of the icon at a location at width x height, or null; the caller holds the reference.
using TLoadIconImageProc = TImage* (*)(const std::u16string& location, int32_t index, int32_t width,
                                       int32_t height);

// Calls the installed hook. Both may run on any thread. The picture's call is named after its
// hook, apart from the list controls' LoadIconImage variable, so that one unit can see both.
void GetIconLocation(const std::u16string& path, std::u16string& location);
TImage* LoadIconImageHook(const std::u16string& location, int32_t index, int32_t width, int32_t height);

// Install a hook and return the previous one; null puts the default back.
TGetIconLocationProc SetGetIconLocationHook(TGetIconLocationProc hook);
TLoadIconImageProc SetLoadIconImageHook(TLoadIconImageProc hook);

}  // namespace slm
