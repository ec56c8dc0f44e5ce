// Helpers of the suite's index files: escaping of paths used as INI keys and values, waiting for
// a file to disappear, and the hook through which the slide subsystem expands path macros.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

// Blank, "%", ";", "=", "[" and "]" become "%" and two upper-case hexadecimal digits of their code
// (a blank %20, ";" %3B). Control characters (below U+0020, and U+007F) are escaped the same way,
// since file names here may hold line breaks that would split an INI line.
void EscapeCacheKey(const std::u16string& text, std::u16string& result);
// Each "%" followed by two hexadecimal digits (either case) becomes the character of that code;
// any other "%" stays.
void UnescapeCacheKey(const std::u16string& text, std::u16string& result);
std::u16string EscapedCacheKey(const std::u16string& text);
std::u16string UnescapedCacheKey(const std::u16string& text);

// Returns when the file no longer exists, looking every pollMs milliseconds (500 by default).
void WaitForFileGone(const std::u16string& path);
extern uint32_t FileGonePollMs;

// Replaces the registered path macros ("%styles%", "%effects%") of a path. The slide subsystem,
// which registers them, fills the hook at start-up (InstallSlideImagingServices); until then a
// path comes back unchanged.
using TExpandPathModifiersHook = void (*)(const std::u16string& path, std::u16string& result);
extern TExpandPathModifiersHook ExpandPathModifiers;
// The default of the hook: the path itself.
void ExpandPathModifiersIdentity(const std::u16string& path, std::u16string& result);
// ExpandPathModifiers as a function of the path.
std::u16string ExpandedPath(const std::u16string& path);

}  // namespace slm
