// The file header every project document carries in "Main", the show options and transitions a new
// project starts with, two timeline commands and the time texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

class TOptionsStore;
class TSlmProject;

// Writes filetype, CreationTool, SlmVersion, globalversion, minorversion (33), type and
// PathToButtons into a store whose empty section means "Main".
void WriteProjectHeader(TOptionsStore* store);
// The header, the show options, not converted, no file name; the transitions "dissolve" and
// "default" for the user's project, else only "default".
void SetNewProjectDefaults(TSlmProject* project, bool forUser);
// Brings the named effects into the project's library from the shipped and the user's library
// (the files "effectstore.ini" and "effectuser.ini" of "%effects%") and checks them.
void ImportProjectEffects(TSlmProject* project, const std::vector<std::u16string>& names);
// Moves every slide but the first past max(total, time) + 2000 ms; false with fewer than 2 slides.
bool CutAllPoints(TSlmProject* project, int32_t time);
// The last slide ends at time; false without slides, for time 0 or before its start + 100.
bool SetLastSlideEnd(TSlmProject* project, int32_t time);

// Seconds (or minutes:seconds, or hours:minutes:seconds) and a fraction of minDigits to
// maxDigits digits, trailing zeros dropped down to minDigits.
std::u16string FormatTimeMs(int64_t ms, int32_t minDigits, int32_t maxDigits, bool withMinutes, bool withHours);
// "mm:ss", or "h:mm:ss" from one hour on; a negative value gets "-".
std::u16string FormatTimeHMS(int64_t ms);
std::u16string TwoDigits(int32_t n);

constexpr int32_t kProjectMinorVersion = 33;

}  // namespace slm
