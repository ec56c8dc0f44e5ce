// The cursor kinds of the frame engine: 1..8 the sizing, text, hand, cross and move cursors, -1 none
// (setting it changes nothing), from 1000 registered cursors (made from images or loaded by name)
// and the numbers given to them, anything else the arrow. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm {

class TImage;

constexpr int32_t kFirstRegisteredCursor = 1000;

// The kind of an already registered cursor handle, else a new kind for it (not owned).
int32_t RegisterCursorHandle(uintptr_t cursor);
// A cursor made from the image's pixels with the hot spot (owned); 0 when it cannot be made.
int32_t CursorFromImage(TImage* image, const TPoint& hotSpot);
// Names are cached. "@name" would be a program resource, which does not exist here; other names are
// picture files read by the image loaders. 0 when loading fails.
int32_t CursorFromName(const std::u16string& name);
// Makes the number (from kFirstRegisteredCursor) show the registered kind's cursor, which keeps
// owning it; false for other numbers or an unknown kind.
bool AssignCursorNumber(int32_t number, int32_t kind);
// The handle a kind shows (0 for -1 and unknown registered kinds give the arrow).
uintptr_t CursorHandleOfKind(int32_t kind);
// True when the kind's cursor already is the current one or was set.
bool SetCursorKind(int32_t kind);
// Destroys owned cursors and forgets every registration, number and name.
void ClearCursors();
// Installs CursorFromName and CursorFromImage into the form layer's cursor hooks.
void InstallCursorHooks();

}  // namespace slm
