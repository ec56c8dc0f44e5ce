// Small projects that show a transition: the two slides around a transition cut out of a project,
// or two placeholder slides whose pictures are the effect buffers.
//
// A preview document holds "Main" (the project's, with the preview options, without its Music
// object, with an effect object "TheEffect"), "Times", "Slide1" (and "Slide2") and every
// "effect_" section of the project. Copied slides lose their Music object and their end action, and
// every video below them is muted.
#pragma once
#include <cstdint>

namespace slm {

class TIniFile;
class TIniList;
class TIniObject;

// The transition into slide a + 1 between slides a and a + 1 (a > 0), or the first slide's own
// (a = 0). The caller holds the document; duration receives the first slide's part.
TIniFile* BuildTransitionPreviewProject(TIniFile* document, int32_t slide, TIniObject* effect, int32_t& duration);
// Two slides whose pictures are the effect buffers; the caller holds the document.
TIniFile* BuildEffectPreviewProject(TIniFile* document, int32_t duration);
// The preview options in Main, the slide count in Times, Main's Music object removed and its effect
// object made when missing.
void SetPreviewOptions(TIniList* main, TIniList* times, int32_t slideCount);
// The slide's effect object (made when missing), a copy of the given one when given.
void SetSlideEffect(TIniList* slideSection, TIniObject* effect);
// The slide's effect object emptied to ref "quick", stdidx 3 (or "default", 0).
void SetQuickTransition(TIniList* slideSection);
void SetDefaultTransition(TIniList* slideSection);
// Every section of the source named "effect_..." copied into the target.
void CopyEffectSections(TIniFile* source, TIniFile* target);

}  // namespace slm
