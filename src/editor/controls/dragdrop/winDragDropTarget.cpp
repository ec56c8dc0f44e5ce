/*
 * Receives drags over a window and answers which drop effect applies. SetWindow registers the
 * target, and the registration keeps it alive through a reference. DragEnter and DragOver pass
 * through Answer, which asks the OnDragOver handler or falls back to the accepted effects, and
 * then updates the drag image. The data object is held from DragEnter until EndDrag, which both
 * DragLeave and Drop run last, so handlers can query it meanwhile.
 */
#include "editor/controls/dragdrop/winDragDropTarget.h"

#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvStrings.h"

namespace slm {

// Read only by the constructor, so a change affects targets created afterwards. Without a hook a
// target has no drag image.
std::function<std::unique_ptr<IDragImageHelper>()> DragImageHelperHook;

namespace {

// The effect's number is the position of its bit; a number outside copy to link gives no effect
// instead of a stray bit.
uint32_t EffectBit(int32_t effect) {
  return effect >= kEffectCopy && effect <= kEffectLink ? 1u << effect : platform::DROPEFFECT_NONE;
}

}  // namespace

// The keys must match exactly, so Ctrl+Shift means link and not copy. A wish that is not allowed
// falls through to move, then copy: Ctrl with only move allowed gives move. An empty set still
// ends in link, so callers must check for that themselves.
int32_t DefaultEffect(TDropEffects allowed, TShiftState modifiers) {
  const TShiftState keys = ShiftStateKeys(modifiers);
  if (keys == ssCtrl && (allowed & kDropCopy)) return kEffectCopy;
  if ((keys == ssAlt || keys == (ssCtrl | ssShift)) && (allowed & kDropLink)) return kEffectLink;
  if (allowed & kDropMove) return kEffectMove;
  if (allowed & kDropCopy) return kEffectCopy;
  return kEffectLink;
}

TShiftState ShiftStateOfDragKeys(uint32_t keyState) {
  TShiftState state = 0;
  if (keyState & platform::MK_SHIFT) state |= ssShift;
  if (keyState & platform::MK_ALT) state |= ssAlt;
  if (keyState & platform::MK_CONTROL) state |= ssCtrl;
  if (keyState & platform::MK_LBUTTON) state |= ssLeft;
  if (keyState & platform::MK_RBUTTON) state |= ssRight;
  if (keyState & platform::MK_MBUTTON) state |= ssMiddle;
  return state;
}

// Splits at CR, LF and either pairing of the two. "a\r\n\r\nb" gives "a", an empty line and "b",
// while a break at the very end adds no further line. A null character ends the text, and what
// stood before it is still added.
void AddTextLines(const std::u16string& text, IStrings& lines) {
  std::u16string line;
  bool open = false;  // a line has begun since the last break
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\0') break;
    if (c != u'\r' && c != u'\n') {
      line.push_back(c);
      open = true;
      continue;
    }
    lines.Add(line);
    line.clear();
    open = false;
    const char16_t partner = c == u'\r' ? u'\n' : u'\r';
    if (i + 1 < text.size() && text[i + 1] == partner) ++i;
  }
  if (open) lines.Add(line);
}

TDragDropTarget::TDragDropTarget(HWND window) {
  SetWindow(window);
  // The helper must exist before SetShowDragImage, which refuses to switch the image on without
  // one.
  if (DragImageHelperHook) mHelper = DragImageHelperHook();
  SetShowDragImage(true);
}

void TDragDropTarget::Dispose() {
  // The registration holds a reference: a target still registered is not disposed.
  mHelper.reset();
  TRefObject::Dispose();
}

void TDragDropTarget::SetWindow(HWND window) {
  if (window == mWindow) return;
  if (mWindow != nullptr) {
    const HWND old = mWindow;
    // Cleared before the revoke, so a call arriving during it already finds the target without a
    // window.
    mWindow = nullptr;
    platform::RevokeDragDrop(old);
    Free();
  }
  // The reference is taken only when registration succeeds; otherwise mWindow stays null, so no
  // later revoke or Free is done for it.
  if (window != nullptr && platform::RegisterDragDrop(window, this)) {
    AddRef();
    mWindow = window;
  }
}

HWND TDragDropTarget::Unregister() {
  const HWND previous = mWindow;
  // The last reference may be the registration's: the object must outlive the call.
  AddRef();
  SetWindow(nullptr);
  Free();
  return previous;
}

// mShowDragImage can be true only with a helper. Switching it on during a drag takes effect at the
// next Answer, which enters the helper then.
void TDragDropTarget::SetShowDragImage(bool show) {
  mShowDragImage = show && mHelper != nullptr;
  // Off during a drag: the image goes at once, not with the next move.
  if (!mShowDragImage && mHelperEntered) {
    mHelper->DragLeave();
    mHelperEntered = false;
  }
}

bool TDragDropTarget::HasFormat(int32_t kind) const {
  switch (kind) {
    case kDropFormatNone: return false;
    case kDropFormatFiles: return mData != nullptr && mData->Offers(platform::TDropFormat::Files);
    // Other programs' bitmaps do not come through the drops here.
    case kDropFormatBitmap: return false;
    case kDropFormatText: return mData != nullptr && mData->Offers(platform::TDropFormat::Text);
    default: SLM_FAIL("not implemented");
  }
}

// Text takes precedence: if it is offered but cannot be read, the files are not tried. Names are
// appended to the list without clearing it, and outside a drag the answer is false.
bool TDragDropTarget::GetFileNames(IStrings& list) const {
  if (mData == nullptr) return false;
  if (mData->Offers(platform::TDropFormat::Text)) {
    std::u16string text;
    if (!mData->GetText(text)) return false;
    AddTextLines(text, list);
    return true;
  }
  if (mData->Offers(platform::TDropFormat::Files)) {
    // Every name whole, however long: a cut name would be another file or none.
    std::vector<std::u16string> names;
    if (!mData->GetFiles(names)) return false;
    for (const std::u16string& name : names) list.Add(name);
    return true;
  }
  return false;
}

uint32_t TDragDropTarget::AskHandler(const TDragOverEvent& handler, uint32_t keyState, TPoint screen,
                                     TDropEffects allowed) {
  const TShiftState modifiers = ShiftStateOfDragKeys(keyState);
  int32_t effect = DefaultEffect(allowed, modifiers);
  TPoint client = screen;
  // Without a window, or when the conversion fails, the handler gets the client point (0, 0) along
  // with the real screen point.
  if (mWindow == nullptr || !platform::ScreenToClient(mWindow, client)) client = TPoint{0, 0};
  return handler(this, screen, effect, modifiers, allowed, client) ? EffectBit(effect) : platform::DROPEFFECT_NONE;
}

uint32_t TDragDropTarget::Answer(uint32_t keyState, TPoint screen, uint32_t allowedKeys) {
  // Keeps the three low bits, those of copy, move and link.
  const auto allowed = static_cast<TDropEffects>(allowedKeys & 7);
  uint32_t effect = platform::DROPEFFECT_NONE;
  // A handler decides alone and mAccepted is not consulted. Without one the two sets are
  // intersected first: copy and move allowed with only copy accepted gives copy, although move
  // would otherwise be preferred.
  if (OnDragOver) {
    effect = AskHandler(OnDragOver, keyState, screen, allowed);
  } else if (const TDropEffects left = allowed & mAccepted; left != 0) {
    effect = EffectBit(DefaultEffect(left, ShiftStateOfDragKeys(keyState)));
  }
  if (mHelper != nullptr) {
    // A difference between the wanted and the entered state means the image must enter or leave
    // now; only when both are true is it a plain move.
    if (mShowDragImage != mHelperEntered) {
      if (mShowDragImage)
        mHelper->DragEnter(mWindow, mData, screen, effect);
      else
        mHelper->DragLeave();
      mHelperEntered = mShowDragImage;
    } else if (mShowDragImage) {
      mHelper->DragOver(screen, effect);
    }
  }
  return effect;
}

uint32_t TDragDropTarget::DragEnter(platform::IDropData* data, uint32_t keyState, TPoint screen, uint32_t allowed) {
  // A handler may unregister the target and so drop the registration's reference; this one keeps
  // the object alive until the call returns.
  TRef<TDragDropTarget> keep = TRef<TDragDropTarget>::Share(this);
  mData = data;
  mState = kDragEntering;
  return Answer(keyState, screen, allowed);
}

uint32_t TDragDropTarget::DragOver(uint32_t keyState, TPoint screen, uint32_t allowed) {
  TRef<TDragDropTarget> keep = TRef<TDragDropTarget>::Share(this);
  mState = kDragMoving;
  return Answer(keyState, screen, allowed);
}

void TDragDropTarget::DragLeave() {
  TRef<TDragDropTarget> keep = TRef<TDragDropTarget>::Share(this);
  mState = kDragLeft;
  // The handler runs before EndDrag, so it can still query the dragged data.
  if (OnDragLeave) OnDragLeave(this);
  EndDrag();
}

uint32_t TDragDropTarget::Drop(platform::IDropData* data, uint32_t keyState, TPoint screen, uint32_t allowed) {
  TRef<TDragDropTarget> keep = TRef<TDragDropTarget>::Share(this);
  mData = data;
  mState = kDragDropping;
  // Without OnDrop the answer is no effect, even if mAccepted allowed one while hovering.
  const uint32_t effect =
      OnDrop ? AskHandler(OnDrop, keyState, screen, static_cast<TDropEffects>(allowed & 7)) : platform::DROPEFFECT_NONE;
  EndDrag();
  return effect;
}

void TDragDropTarget::EndDrag() {
  mData = nullptr;
  // The helper is told to leave only if it was entered, after a drop as well as after a leave, and
  // the next drag starts with a fresh enter.
  if (mHelper != nullptr && mHelperEntered) mHelper->DragLeave();
  mHelperEntered = false;
}

}  // namespace slm
