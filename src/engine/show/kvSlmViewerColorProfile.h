// The player's colour transform. A published show carries, for each source profile, the lookup
// lattice already converted into the display profile it was made for ("ColorSpaceExe_" + profile
// name + "].KVGFX", stored minus the identity lattice so that it packs small); while a packed show
// plays without colour management of its own, transforms come from that lattice instead of being
// computed. Every other request goes to the factory that was installed before.
#pragma once
#include <string>

#include "imaging/colour/kvColorProfile.h"

namespace slm {

class TSysBitmap;

class TSlmViewerColorTransform : public TColorTransform {
 public:
  // Takes the lattice over.
  TSlmViewerColorTransform(TColorProfile* source, TColorProfile* target, TSysBitmap* lookup);
  void Dispose() override;
  // Only ever asked to fill the 32 x 1024 lookup lattice: copies the prepared one over it.
  void Transform(TSysBitmap* bitmap) override;
  TSysBitmap* Lookup() const { return mLookup; }

 protected:
  ~TSlmViewerColorTransform() override = default;

 private:
  TSysBitmap* mLookup = nullptr;
};

// The pack item holding the prepared lattice of a source profile.
std::u16string ViewerColorItemName(const std::u16string& profileName);
// The factory: the prepared lattice while the current located show is packed and has no colour
// management of its own (nil when its item is missing or is no 32 x 1024 picture); otherwise the
// previous factory's answer.
TColorTransform* CreateViewerColorTransform(TColorProfile* source, TColorProfile* target);
// Puts the factory into the hook once, remembering what was there (or what a show without colour
// management suspended); further calls do nothing.
void InstallViewerColorTransform();

}  // namespace slm
