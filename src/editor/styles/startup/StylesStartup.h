// The style units at program start: the media answers that saving a project as a style needs (which
// files are pictures or videos, and their sizes) over the editor's picture loaders and the video
// library's frame sources. The Slide Styles dialog and the Create Style form both rely on it; it
// starts once however often it is asked for.
#pragma once

namespace slm {

void StartStylesUnits();

}  // namespace slm
