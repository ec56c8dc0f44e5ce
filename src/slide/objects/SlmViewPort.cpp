/*
 * Creates and draws masked slide objects: the creator link builds the three kinds, loading gives
 * both masks their parent's size, and each draw hands the chosen stencil and content subtrees to
 * the drawer. Draw picks the children afresh and DrawContent only uses that choice, so DrawContent
 * does nothing before a Draw has found both.
 */
#include "slide/objects/SlmViewPort.h"

#include <mutex>

#include "foundation/documents/kvIni.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmBox.h"

namespace slm {

namespace {

// Set once by InitSlmViewPortUnit; while it is null, kinds other than the three here yield
// nullptr.
TSlmObjectCreator gPreviousCreator = nullptr;

TSlmObject* ViewPortObject(uint8_t kind, TSlmObject* parent, TSlmObjectProps* state) {
  switch (kind) {
    case kKindViewport: return CreateSlmObject<TSlmViewPort>(parent, state);
    case kKindMaskStencil: return CreateSlmObject<TSlmMaskStencil>(parent, state);
    case kKindMaskContent: return CreateSlmObject<TSlmMaskContent>(parent, state);
    default: return gPreviousCreator ? gPreviousCreator(kind, parent, state) : nullptr;
  }
}

// Masks take their parent's size and let clicks through unless told otherwise.
void LoadMask(TSlmObject* mask, TSlmObjectProps* state) {
  if (mask->Parent != nullptr) mask->Size = mask->Parent->Size;
  mask->TranspForClick = ReadInteger(state->FindObjectKey(u"TranspForClick"), 1) != 0;
}

}  // namespace

void InitSlmViewPortUnit() {
  static std::once_flag once;
  std::call_once(once, [] { gPreviousCreator = InstallSlmObjectCreator(ViewPortObject); });
}

void TSlmViewPort::Load(TSlmObjectProps* state, bool existed) {
  // The size is set before the base load, so everything that load does already sees it.
  Size = ReadObjectSize(state);
  TSlmObject::Load(state, existed);
}

void TSlmViewPort::Draw(TDeviceDrawer* drawer) {
  // Cleared first so that a child removed since the last draw is not kept as a stale pointer.
  Stencil = nullptr;
  Content = nullptr;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    TSlmObject* child = GetChild(i);
    if (dynamic_cast<TSlmMaskStencil*>(child) != nullptr) Stencil = child;
    if (dynamic_cast<TSlmMaskContent*>(child) != nullptr) Content = child;
  }
  if (Stencil == nullptr || Content == nullptr) return;
  TSlmSlideHost* host = GetHost();
  // The placeholder stands in only for a content without children.
  MaskPlaceholder = Content->GetChildCount() > 0 || host == nullptr ? nullptr : host->MaskPlaceholder;
  bool facing = false;
  if (VisibleAtTime && !HiddenByParent) {
    try {
      facing = IsFacingVisible();
    } catch (const std::exception&) {
      facing = false;
    }
  }
  if (facing) {
    try {
      DrawContent(drawer);
    } catch (const std::exception&) {
      // One broken object must not stop the frame.
    }
    // Also reached when DrawContent threw, so a failed draw is cached like a finished one.
    CacheState(false);
  } else {
    // The children were not drawn, but their change flags are cleared all the same.
    CacheState(true);
  }
}

void TSlmViewPort::DrawContent(TDeviceDrawer* drawer) {
  if (Stencil == nullptr || Content == nullptr) return;
  drawer->DrawMasked(Stencil, Content, MaskPlaceholder, GetOpacity());
}

void TSlmMaskStencil::Load(TSlmObjectProps* state, bool existed) {
  TSlmObject::Load(state, existed);
  // Runs after the base load, so the parent's size has the last word.
  LoadMask(this, state);
}

void TSlmMaskContent::Load(TSlmObjectProps* state, bool existed) {
  TSlmObject::Load(state, existed);
  LoadMask(this, state);
}

}  // namespace slm
