// The first slide of a slide document on its own, as the show's slide producer places it: a host
// for a screen of the given size over a file accessor, the slide loaded from the document's
// "Main", "Slide0" and "Times" sections and centred on the screen.
#pragma once
#include <cstdint>

#include "foundation/documents/kvIni.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm::test {

class TStandaloneSlide {
 public:
  TStandaloneSlide() = default;
  ~TStandaloneSlide() { Release(); }
  TStandaloneSlide(const TStandaloneSlide&) = delete;
  TStandaloneSlide& operator=(const TStandaloneSlide&) = delete;

  void Load(TIniFile* ini, int32_t width, int32_t height) {
    Accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
    Host = TRef<TSlmSlideHost>::Adopt(
        New<TSlmSlideHost>(Accessor.Get(), false, u"", StandaloneHostCallbacks(width, height)));
    Host->ScreenWidth = width;
    Host->ScreenHeight = height;
    Slide = TRef<TSlmSlide>::Adopt(New<TSlmSlide>(Host.Get(), 0));
    Slide->Load(ini->FindSection(u"Main"), ini->FindSection(u"Slide0"), ini->FindSection(u"Times"), false, 0, 0, 0,
                false);
    Slide->ScreenPos = TFloatPoint{width / 2.0f, height / 2.0f};
  }
  // The slide goes before its host, the host before the accessor.
  void Release() {
    Slide.Reset();
    Host.Reset();
    Accessor.Reset();
  }

  TRef<TFileAccessor> Accessor;
  TRef<TSlmSlideHost> Host;
  TRef<TSlmSlide> Slide;
};

}  // namespace slm::test
