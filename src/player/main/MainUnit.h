// The player's main window: it finds and opens the show the command line names,
// drives the show viewer, turns keys, clicks, the wheel and the show's own
// actions into navigation, opens linked shows (remembering the calling show to
// return to), and decides when the player closes. Main thread only.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TSlmSource;

// --- slide timing of a show (times in ms)
// ----------------------------------------------------------

// The show does not repeat and the index is one past its last slide.
bool IsPastLastSlide(TSlmSource *source, int32_t index);
// The start of the slide's transition (an index below 0 counts as 0), one more
// when the slide has no transition and is a slide of the show.
int32_t SlideStartTime(TSlmSource *source, int32_t index);
// The next slide after the time: the start of its transition, plus the
// transition's length when paused (so that a paused show shows the whole
// slide); one past the start for a slide without transition.
int32_t NextSlideTime(TSlmSource *source, int32_t time, bool paused);
// The moment the previous slide became fully visible; one slide further back
// when that moment lies less than 500 ms before the time; 0 from the first two
// slides.
int32_t PrevSlideTime(TSlmSource *source, int32_t time);
// The first slide whose name is exactly the text, else -1.
int32_t SlideIndexByName(TSlmSource *source, const std::u16string &name);
// The slide shown at the time (0 without a source or slides).
int32_t SlideIndexAt(TSlmSource *source, int32_t time);

// --- show files
// ------------------------------------------------------------------------------------

// A bundle's name (".app") gives its "Contents/Resources/slideshow.dat" when
// that exists, else the name as a ".slmshow" file; the exe-name replacement's
// source and every other name stay as given.
std::u16string ResolveShowFile(const std::u16string &name, const std::u16string &replacedExe = u"");

}  // namespace slm
