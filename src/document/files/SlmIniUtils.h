// Questions publishing asks of a show document and the one change it makes to its sound: whether
// a slide is static, a slide's sync position, whether the show is wide-screen, and the whole sound
// replaced by one prepared sound file.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TIniFile;
class TIniList;

// True for a null section; else when no object below it has more than one keyframe and, unless
// delta times are ignored, none has a non-zero DeltaTime1 or DeltaTime2.
bool IsStaticSlide(TIniList* section, bool ignoreDeltaTimes);
// 0 for n = 0; else the integer "Times" "opt_synchpos" + n (0 when missing).
int32_t GetSyncPos(int32_t n, TIniFile* document);
// ratio := opt_scr_width (640) / opt_scr_height (480) of "Main"; true within 0.01 of 1.67, 1.6 or
// 1.78. A height of 0 gives ratio 0 and false. A null document is an assertion failure.
bool IsWideScreenShow(TIniFile* document, double& ratio);
// Frees the section's first object of class Music.
void RemoveMusicObject(TIniList* section);
// Every slide section loses its Music object and its videos are muted; "Main" gets one Music
// object holding the file as its only item, and every video clip of "Tracks" is muted.
void ReplaceShowSound(TIniFile* document, const std::u16string& soundFile, int32_t durationMs);

}  // namespace slm
