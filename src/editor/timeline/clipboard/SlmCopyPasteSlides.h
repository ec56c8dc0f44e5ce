// The slide clipboard: the selected slides of a project go to the clipboard as one text (a header
// line, then an extended-INI document holding each slide's section with the transition effects,
// video clips and linked sound items it depends on) and come back from it into the same project
// or into another editor's. Main thread only.
//
// The pasted text comes from anywhere: an effect's files are taken only from inside the effect
// folders, and a slide whose effect cannot be found arrives without it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace slm {

class TIniFile;
class TSlmProject;

// The first line of every slide clipboard text.
extern const char16_t kSlidesClipboardHeader[];

// What the slide clipboard needs of the editor's slide panel: the active project (its selection
// is what is copied), whether the timeline is shown (pastes go to the time position then), and
// where warnings go.
struct TSlideClipboardHost {
  TSlmProject* Project = nullptr;
  bool TimelineShown = false;
  std::function<void(const std::u16string& text)> OnWarning;
};

// The clipboard's text begins with the prefix; false without text or when it cannot be read.
bool ClipboardStartsWith(const std::u16string& prefix);

// A new document (the caller's reference) of the selected slides; nil when the project has no
// slide or none is selected. Each slide's full time is written into the slide as well.
TIniFile* BuildSlidesDocument(const TSlideClipboardHost& host);
// The document of the selected slides on the clipboard; false (the clipboard untouched) when
// nothing is selected.
bool CopySlides(const TSlideClipboardHost& host);

// Inserts the slides of a clipboard document into the host's project, selected; the number
// inserted.
int32_t PasteSlidesDocument(const TSlideClipboardHost& host, TIniFile* document);
// False (nothing changed) when the clipboard holds no slide clipboard text; true otherwise, even
// when it held no slide.
bool PasteSlides(const TSlideClipboardHost& host);

}  // namespace slm
