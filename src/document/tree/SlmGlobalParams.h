// The project-wide defaults of a slide's main object (the numbered picture or video with the lowest
// ImageIndex): fit mode, zoom and drop shadow. The main window applies them to every new slide and
// the converter of old projects applies the zoom and the shadow while it converts slides. Only a
// main object that is still simple, with exactly one keyframe, is changed: an animation the user
// made is never overwritten. A null root or a slide without a main object changes nothing.
#pragma once
#include <cstdint>

namespace slm {

class TIniList;
class TIniObject;

// The main object of the tree below the list; null when nothing is numbered.
TIniObject* FindMainImageObject(TIniList* objects);
// The direct children of class "KeyPoint" (any case) and the first of them; 0 and null for null.
int32_t CountKeyPoints(TIniList* object, TIniObject*& first);

// "FitMode" of the main object: "Cover" for mode 1, "PlaceInto" for any other.
void ApplyGlobalFitModeToMainObject(TIniList* root, int32_t mode);
// "ScaleX" and "ScaleY" of the main object's keyframe become the percentage.
void ApplyGlobalZoomToMainObject(TIniList* root, int32_t percent);
// The seven shadow keys of the main object take the raw texts of the section's keys of the same
// name with "opt_global_" before it; a key the section lacks gives an empty value.
void ApplyGlobalShadowToMainObject(TIniList* root, TIniList* mainSection);

}  // namespace slm
