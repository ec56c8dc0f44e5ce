// Drag and drop between the windowless controls of the editor, inside one window and across the
// windows of the process. The source control decides when a drag begins and calls StartFrameDrag;
// from then on the one TDragDropManager follows the mouse through the events of the watched
// control, finds the TDragDropHelper under the mouse in the registered windows (the window focused
// last first), keeps the drag image under the mouse and ends the drag by a drop or a cancel.
// What is dragged is a TDragDropData: named memory streams, the source control and the image.
// Main thread only; everything runs inside the controls' event handling.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/frames/kvRememberedControl.h"

namespace slm {

class IStrings;
class TDragDropData;
class TDragDropHelper;
class TDragDropManager;
class TFrameForm;
class TImage;
class TMemoryStream;
class TRootControl;
class TStream;

// The format name of file-name lists ("DragDrop_FileList"); writable, cleared by FinalizeDragDrop.
extern std::string DragDropFileList;
// Kinds that tell apart lists of the same name.
constexpr uint8_t kDragDropKindFiles = 1;   // file browser, slide panel
constexpr uint8_t kDragDropKindSlides = 4;  // slide list, slide table

// States of TDragDropHelper::DragOver.
constexpr int32_t kDragEnter = 0;
constexpr int32_t kDragMoveOver = 1;
constexpr int32_t kDragLeave = 2;

namespace kvdragdrop {

// A mouse record whose Assign copies every field, the local point and the cursor too.
class TMouseDataEx : public TMouseData {
 public:
  TMouseDataEx() = default;
  void Assign(const TMouseData* other);

 protected:
  ~TMouseDataEx() override = default;
};

}  // namespace kvdragdrop

// One format carried: a stream owned by the data (nil for an item added without one), its name
// and its kind. Name and kind together identify a format.
struct TDragDropStream {
  TMemoryStream* Stream = nullptr;
  std::string Name;
  uint8_t Kind = 0;
};

// The target control (nil without target), the data, the mouse record, cancelled.
using TDragDropEvent =
    std::function<void(TFrameControl* target, TDragDropData* data, TMouseData* mouse, bool cancelled)>;
// The target control (nil without target), the data, the mouse record, the target's accept code
// (0 refuses or no target).
using TDragOverEvent =
    std::function<void(TFrameControl* target, TDragDropData* data, TMouseData* mouse, int32_t accept)>;

class TDragDropData : public TRefObject {
 public:
  TDragDropData() = default;
  // Clears the items and releases the image (which closes the drag window).
  void Dispose() override;

  // A new item, with a new memory stream when asked; returns its index. The array grows to 4,
  // then doubles.
  int32_t AddItem(bool withStream);
  // A new item with a stream, the name and the kind; returns the stream (owned by the data).
  TMemoryStream* AddFormat(const std::string& name, uint8_t kind);
  // The first item of exactly this name (case-sensitive) and kind; -1 when none.
  int32_t IndexOfFormat(const std::string& name, uint8_t kind) const;
  // The stream of that format, or nil.
  TMemoryStream* FindFormat(const std::string& name, uint8_t kind) const;
  // Stores the position (screen, the image's top-left at the start); a different image releases
  // the old one, takes a reference to the new one and calls OnImageChanged.
  void SetDragImage(TImage* image, const TPoint& position);
  // Frees the streams and empties the array.
  void Clear();

  int32_t Count() const { return mCount; }
  // Length of the item array (spare capacity included).
  int32_t Capacity() const { return static_cast<int32_t>(mItems.size()); }
  const TDragDropStream& Item(int32_t index) const { return mItems[static_cast<size_t>(index)]; }
  TDragDropStream& Item(int32_t index) { return mItems[static_cast<size_t>(index)]; }
  // Nil once the source was destroyed: a list made anew at its address is no source.
  TFrameControl* Source() const { return mSource; }
  void SetSource(TFrameControl* source) { mSource = source; }
  TImage* Image() const { return mImage; }
  const TPoint& ImagePos() const { return mImagePos; }

  // Set by the manager to its DragImageChanged.
  std::function<void(TDragDropData* data)> OnImageChanged;

 protected:
  ~TDragDropData() override = default;

 private:
  std::vector<TDragDropStream> mItems;
  int32_t mCount = 0;
  TRememberedControl<TFrameControl> mSource;
  TImage* mImage = nullptr;
  TPoint mImagePos;
};

// The data object the manager makes for each drag.
class TDragDropDataEx : public TDragDropData {
 public:
  TDragDropDataEx() = default;

 protected:
  ~TDragDropDataEx() override = default;
};

// A drop target attached to one control: it sits in the control's tag list (so
// FindTag<TDragDropHelper>() finds it) and lives as long as the control. Subclasses fill in the
// three operations.
class TDragDropHelper : public TEventHandler {
 public:
  // A nil manager is an assertion; joins the control's tags and registers with the manager.
  TDragDropHelper(TDragDropManager* manager, TFrameControl* control);
  // Unregisters first, then leaves the control's tags.
  void Dispose() override;

  // True when this target takes the data at the mouse position.
  virtual bool CanAccept(TDragDropData* data, TMouseData* mouse) = 0;
  // Feedback for kDragEnter, kDragMoveOver, kDragLeave; the accept code is handed to the
  // on-drag-over callback as it is: 0 refuses, any other value accepts (negative: the target draws
  // its own feedback). The result of kDragLeave is ignored.
  virtual int32_t DragOver(TDragDropData* data, TMouseData* mouse, int32_t state) = 0;
  // The drag ended over this target: drop the data unless cancelled; remove the feedback always.
  virtual void DragDrop(TDragDropData* data, TMouseData* mouse, bool cancelled) = 0;

  TFrameControl* Control() const { return mControl; }
  TDragDropManager* Manager() const { return mManager; }

 protected:
  ~TDragDropHelper() override = default;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

 private:
  friend class TDragDropManager;
  TDragDropManager* mManager;
  TFrameControl* mControl;
};

class TDragDropManager : public TEventHandler {
 public:
  TDragDropManager() = default;
  // Ends a running drag as cancelled and forgets helpers and windows.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // StartDragDrop with the source as the watched control.
  TDragDropData* StartDrag(TFrameControl* source, TMouseData* mouse, TDragOverEvent onDragOver, TDragDropEvent onDrop);
  // Begins a drag (a running one is an assertion) and returns its data, which the caller fills at
  // once; the manager owns it. The watched control (the one holding the mouse capture; nil: none)
  // feeds the drag with its mouse, key, focus and destroy events.
  TDragDropData* StartDragDrop(TFrameControl* source, TFrameControl* watched, TMouseData* mouse,
                               TDragOverEvent onDragOver, TDragDropEvent onDrop);
  // Ends the drag (nothing when idle): unsubscribes from the control when given, tells the target
  // and the on-drop callback, then always closes the image and frees the data. Exceptions of the
  // target or the callback propagate once the manager is idle again.
  void EndDragDrop(TFrameControl* control, bool cancelled);
  // Finds the target under the mouse, sends leave before enter, moves the drag window and calls
  // on-drag-over.
  void DoDragMove(TFrameControl* control, TMouseData* mouse);
  // Only helpers of this manager with a control; the helper's window joins the window list.
  void RegisterHelper(TDragDropHelper* helper);
  void UnregisterHelper(TDragDropHelper* helper);
  // The accepting helper at the mouse in the control's subtree: children first (bottom-most
  // first), then the control itself when visible and hit; nil when none.
  TDragDropHelper* FindTarget(TFrameControl* control, TMouseData* mouse);
  // The accepting helper at the mouse over all registered windows, searched in list order.
  TDragDropHelper* FindTargetAt(TMouseData* mouse);
  // Opens, places or closes the drag window after the data's image changed.
  void DragImageChanged(TDragDropData* data);

  bool Dragging() const { return mData != nullptr; }
  TDragDropData* Data() const { return mData; }
  TDragDropHelper* Target() const { return mTarget; }
  bool Moved() const { return mMoved; }
  int32_t AcceptCode() const { return mAccept; }
  TFrameControl* Watched() const { return mWatched; }
  const std::vector<TDragDropHelper*>& Helpers() const { return mHelpers; }
  // Root controls of the windows holding helpers, in search order.
  const std::vector<TRootControl*>& Windows() const { return mWindows; }
  TFrameForm* DragWindow() const { return mDragWindow; }
  TMouseData* StartMouse() const;
  TMouseData* LastMouse() const;

 protected:
  ~TDragDropManager() override = default;
  void DoMouse(TMouseData* mouse);
  void DoKey(TKeyboardData* key);

 private:
  void CloseDragWindow();
  void PlaceDragWindow(TMouseData* mouse);
  // Leaves the watched control's events.
  void Unwatch();
  // A copy of the record whose local point is in the helper's control.
  TMouseData* Localised(TDragDropHelper* helper, TMouseData* mouse);

  std::vector<TDragDropHelper*> mHelpers;
  std::vector<TRootControl*> mWindows;
  TDragDropHelper* mTarget = nullptr;
  TDragDropData* mData = nullptr;
  TFrameControl* mWatched = nullptr;
  TDragDropEvent mOnDrop;
  TDragOverEvent mOnDragOver;
  kvdragdrop::TMouseDataEx* mStartMouse = nullptr;
  kvdragdrop::TMouseDataEx* mLastMouse = nullptr;
  kvdragdrop::TMouseDataEx* mProbe = nullptr;
  TFrameForm* mDragWindow = nullptr;
  int32_t mAccept = 0;
  bool mMoved = false;
};

// The process-wide manager, made on the first call.
TDragDropManager* GetDragDropManager();
// The manager's StartDrag and StartDragDrop; either callback may be empty.
TDragDropData* StartFrameDrag(TFrameControl* source, TMouseData* mouse, TDragOverEvent onDragOver,
                              TDragDropEvent onDrop);
TDragDropData* StartFrameDragEx(TFrameControl* source, TFrameControl* watched, TMouseData* mouse,
                                TDragOverEvent onDragOver, TDragDropEvent onDrop);
// Ends a running drag as cancelled.
void CancelFrameDrag(TFrameControl* control);

// Writes each non-empty string as a little-endian 16-bit length (1..65535 UTF-16 units) and its
// UTF-16LE text, then a zero word; returns the strings written. A string longer than 65535 units
// raises EStreamWriteError before anything is written.
int32_t WriteDragDropStrings(TStream* stream, IStrings* list);
// Reads such a list from the current position and appends it; returns the strings read, or -1
// when fewer than 2 bytes remain at the start or a string runs past the end. A list without its
// zero word raises EStreamReadError.
int32_t ReadDragDropStrings(TStream* stream, IStrings* list);

// The unit's end: frees the manager and clears DragDropFileList.
void FinalizeDragDrop();

}  // namespace slm
