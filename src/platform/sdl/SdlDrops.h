// Drops from other programs onto our windows, as the system's drop targets have them: a window is
// registered with a target, which hears the drag enter, move, leave and drop at the pointer and
// answers the effect it would take. Under X11 the drag speaks XDND with a proxy window of ours on
// a connection of its own (SDL's own handling must never answer for us); elsewhere SDL's drop,
// which comes only with the release, is offered at the pointer then.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/WindowLayer.h"

union SDL_Event;

namespace slm::platform {

// Effect bits.
constexpr uint32_t DROPEFFECT_NONE = 0;
constexpr uint32_t DROPEFFECT_COPY = 1;
constexpr uint32_t DROPEFFECT_MOVE = 2;
constexpr uint32_t DROPEFFECT_LINK = 4;
// The key state of a drag: MK_SHIFT, MK_CONTROL and the buttons as in mouse messages; Alt only here.
constexpr uint32_t MK_ALT = 0x0020;

enum class TDropFormat { Files, Text };

// What a drag offers. The content of an offer from another program arrives with the drop: before
// it, Offers answers what the source announced and the Get functions answer false.
class IDropData {
 public:
  virtual ~IDropData() = default;
  virtual bool Offers(TDropFormat format) const = 0;
  // Appends the dropped file names in order; false when there are none.
  virtual bool GetFiles(std::vector<std::u16string>& names) const = 0;
  // False when no text was dropped.
  virtual bool GetText(std::u16string& text) const = 0;
};

// A window's drop target; every call comes on the thread that runs the event loop. The data is
// borrowed for the call (and, from enter, until leave or drop).
class IDropTarget {
 public:
  virtual ~IDropTarget() = default;
  // The answer is the one effect the target would take, DROPEFFECT_NONE to refuse.
  virtual uint32_t DragEnter(IDropData* data, uint32_t keyState, TPoint screen, uint32_t allowed) = 0;
  virtual uint32_t DragOver(uint32_t keyState, TPoint screen, uint32_t allowed) = 0;
  virtual void DragLeave() = 0;
  virtual uint32_t Drop(IDropData* data, uint32_t keyState, TPoint screen, uint32_t allowed) = 0;
};

// The target is borrowed until RevokeDragDrop (or the window's end). False for a window that is
// not one, or is registered already.
bool RegisterDragDrop(HWND window, IDropTarget* target);
// False when the window was not registered. A drag over it in progress is left first.
bool RevokeDragDrop(HWND window);
// The registered window at a screen point of a top-level window: the deepest window there or its
// nearest registered parent; null when none.
HWND DropWindowAt(HWND topLevel, TPoint screen);

// Takes SDL's drop events (the event backend hands them on); true when the event was a drop's.
bool HandleSdlDropEvent(const SDL_Event& event);
// Under X11 the drags come on a connection of the drops' own, opened with the first registered
// window or the clipboard's watch below: its descriptor for the event loop's wait (-1 before),
// whether events wait in its queue already, and the handling of all it has.
int SdlDropsConnectionFd();
bool SdlDropsPending();
void PumpSdlDrops();
// Under X11, every change of the CLIPBOARD's owner (another program's copy too) reaches the
// clipboard viewers through that connection; SDL tells only when we lose it.
void WatchSdlClipboardOwner();

}  // namespace slm::platform
