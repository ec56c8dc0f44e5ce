// The keys the slide list works by: a slide's lasting identity ("$slideid", never saved) and the
// render key that tells when its thumbnail is out of date.
#pragma once
#include <string>

namespace slm {

class TSlide;
class TSlmProject;

// The slide's key: the stored "$slideid" unless fresh or missing; a new one is a GUID written to
// the slide's section and to the undo history's copy of it, so that it never counts as a change.
std::string GetSlideKey(TSlide* slide, bool fresh);
// ":" + value for each display option of "Main" that changes how every slide looks.
std::string DisplaySignature(TSlmProject* project);
// The slide's undo id, the signature and its own duration: a thumbnail is out of date exactly
// when this changes.
std::string RenderKeyOf(TSlide* slide, const std::string& signature);

}  // namespace slm
