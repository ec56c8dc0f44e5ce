/*
 * Copies show-wide defaults for fit mode, zoom and shadow into the keys of one slide's main
 * object. Each Apply function goes through SimpleMainObject, which finds the object by its lowest
 * ImageIndex and accepts it only with a single keyframe. Fit mode and shadow are written to the
 * object itself, the zoom to its keyframe.
 */
#include "document/tree/SlmGlobalParams.h"

#include "document/tree/kvSlmUtils.h"
#include "foundation/documents/kvIni.h"

namespace slm {

namespace {

// In the order the object stores them.
constexpr const char16_t* kShadowKeys[] = {u"ShadowEnable",   u"ShadowSize",  u"ShadowColor",      u"ShadowOpacity",
                                           u"ShadowDistance", u"ShadowAngle", u"ShadowSpreadIndex"};

// The main object below the root when it has exactly one keyframe (which goes to key), else null.
TIniObject* SimpleMainObject(TIniList* root, TIniObject*& key) {
  key = nullptr;
  if (root == nullptr) return nullptr;
  TIniObject* main = FindMainImageObject(root);
  // With two or more keyframes key still holds the first one, so callers must test the returned
  // object and not key.
  if (CountKeyPoints(main, key) != 1) return nullptr;
  return main;
}

}  // namespace

TIniObject* FindMainImageObject(TIniList* objects) {
  // Index -1 asks for the lowest number; when several objects share it, the last one in tree order
  // is returned.
  return objects == nullptr ? nullptr : FindObjectsByImageIndex(objects, -1, nullptr);
}

int32_t CountKeyPoints(TIniList* object, TIniObject*& first) {
  first = nullptr;
  if (object == nullptr) return 0;
  int32_t count = 0;
  for (TIniObject* child = object->FirstObject(); child != nullptr; child = object->NextObject(child)) {
    if (!IsObjectOfClass(child, u"KeyPoint")) continue;
    if (count++ == 0) first = child;
  }
  return count;
}

void ApplyGlobalFitModeToMainObject(TIniList* root, int32_t mode) {
  TIniObject* key = nullptr;
  if (TIniObject* main = SimpleMainObject(root, key)) main->WriteString(u"FitMode", mode == 1 ? u"Cover" : u"PlaceInto");
}

void ApplyGlobalZoomToMainObject(TIniList* root, int32_t percent) {
  TIniObject* key = nullptr;
  if (SimpleMainObject(root, key) == nullptr) return;
  WriteInteger(key->FindOrAddKey(u"ScaleX"), percent);
  WriteInteger(key->FindOrAddKey(u"ScaleY"), percent);
}

void ApplyGlobalShadowToMainObject(TIniList* root, TIniList* mainSection) {
  TIniObject* key = nullptr;
  TIniObject* main = SimpleMainObject(root, key);
  if (main == nullptr) return;
  for (const char16_t* name : kShadowKeys)
    main->FindOrAddKey(name)->SetRawValue(GetRawValue(FindKey(mainSection, std::u16string(u"opt_global_") + name)));
}

}  // namespace slm
