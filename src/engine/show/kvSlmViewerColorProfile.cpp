/*
 * Answers requests for colour transforms from lattices stored in a packed show.
 * InstallViewerColorTransform hooks the factory in; for each request the factory consults
 * ShowColorState and either loads the item through the current locator's accessor and wraps it in
 * a transform, or passes the request to the factory remembered at installation.
 */
#include "engine/show/kvSlmViewerColorProfile.h"

#include "engine/show/kvSlmLoader2.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "render/targets/ColorGradeGenerator.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {
namespace {

// Nil when nothing was installed before; requests passed on then get nil.
TColorTransformFactory gPreviousFactory = nullptr;
bool gInstalled = false;

// The lattice of the item: the picture plus the identity lattice, in the lookup format; nil when
// the item is missing or is not a 32 x 1024 picture.
TSysBitmap* LoadPreparedLattice(TFileAccessor* accessor, const std::u16string& itemName) {
  TStream* stream = accessor->OpenStream(itemName);
  if (stream == nullptr) return nullptr;
  TRef<TImage> picture;
  try {
    picture = TRef<TImage>::Adopt(LoadImageFromStream(stream, u".KVGFX", true));
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!picture || picture->Width() != 32 || picture->Height() != 1024) return nullptr;
  TBitmap* pixels = picture->GetBitmap();
  if (pixels == nullptr) return nullptr;
  auto lattice = TRef<TSysBitmap>::Adopt(CreateSysBitmap(32, 1024, FormatR8G8B8));
  if (!lattice) return nullptr;
  lattice->CopyFrom(pixels);
  // The item holds only the difference from the identity lattice. Adding has to follow the copy,
  // which would otherwise overwrite it.
  AddIdentityColorGradeLut(lattice.Get());
  return lattice.Detach();
}

}  // namespace

TSlmViewerColorTransform::TSlmViewerColorTransform(TColorProfile* source, TColorProfile* target, TSysBitmap* lookup)
    : TColorTransform(source, target), mLookup(lookup) {}

void TSlmViewerColorTransform::Dispose() {
  FreeAndNil(mLookup);
  TColorTransform::Dispose();
}

void TSlmViewerColorTransform::Transform(TSysBitmap* bitmap) {
  if (bitmap != nullptr && mLookup != nullptr) bitmap->CopyFrom(mLookup);
}

std::u16string ViewerColorItemName(const std::u16string& profileName) {
  // A profile named sRGB gives ColorSpaceExe_sRGB].KVGFX; the single bracket is part of the item's
  // name.
  return u"ColorSpaceExe_" + profileName + u"].KVGFX";
}

TColorTransform* CreateViewerColorTransform(TColorProfile* source, TColorProfile* target) {
  const TShowColorState& state = ShowColorState();
  TSlmShowLocator* locator = state.CurrentLocator;
  if (!state.ColorManaged && locator != nullptr && locator->IsPacked && locator->Accessor != nullptr) {
    if (source == nullptr) return nullptr;
    TSysBitmap* lattice = LoadPreparedLattice(locator->Accessor, ViewerColorItemName(source->Name()));
    // A missing lattice ends in nil and is not passed on to the previous factory.
    if (lattice == nullptr) return nullptr;
    return New<TSlmViewerColorTransform>(source, target, lattice);
  }
  return gPreviousFactory != nullptr ? gPreviousFactory(source, target) : nullptr;
}

void InstallViewerColorTransform() {
  // A second installation would record this factory as its own predecessor, and passing a request
  // on would then recurse without end.
  if (gInstalled) return;
  gInstalled = true;
  TShowColorState& state = ShowColorState();
  // A show without colour management may have taken the factory away for now: the viewer's takes
  // its place there and chains to it.
  if (ColorTransformFactory == nullptr && state.SuspendedFactory != nullptr) {
    gPreviousFactory = state.SuspendedFactory;
    // The hook itself stays nil until ApplyColorManagement restores the suspended factory for a
    // show that has colour management.
    state.SuspendedFactory = CreateViewerColorTransform;
    return;
  }
  gPreviousFactory = ColorTransformFactory;
  ColorTransformFactory = CreateViewerColorTransform;
}

}  // namespace slm
