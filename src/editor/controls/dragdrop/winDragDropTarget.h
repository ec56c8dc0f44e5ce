// A native window that takes drops from other programs (files, text): the window's drop target
// turns the drag into three events of its owner, chooses the effect from the modifier keys, keeps
// a drag-image helper informed and reads the dropped names. The slide panel owns one.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/app/kvInputTypes.h"
#include "foundation/core/SysObj2.h"
#include "platform/sdl/SdlDrops.h"

namespace slm {

class IStrings;

// Effect sets are bit sets over these; a single effect is an index (0 copy, 1 move, 2 link).
using TDropEffects = uint8_t;
constexpr TDropEffects kDropCopy = 1;
constexpr TDropEffects kDropMove = 2;
constexpr TDropEffects kDropLink = 4;
constexpr int32_t kEffectCopy = 0;
constexpr int32_t kEffectMove = 1;
constexpr int32_t kEffectLink = 2;

// HasFormat kinds.
constexpr int32_t kDropFormatNone = 0;
constexpr int32_t kDropFormatFiles = 1;
constexpr int32_t kDropFormatBitmap = 2;
constexpr int32_t kDropFormatText = 3;

// State while a drag is on.
constexpr uint8_t kDragLeft = 0;
constexpr uint8_t kDragEntering = 1;
constexpr uint8_t kDragMoving = 2;
constexpr uint8_t kDragDropping = 3;

// With only Ctrl held and copy allowed, copy; with only Alt, or Ctrl and Shift, and link allowed,
// link; otherwise move when allowed, else copy when allowed, else link. Mouse buttons do not count.
int32_t DefaultEffect(TDropEffects allowed, TShiftState modifiers);
// The modifier byte of a drag's key state (MK_ flags with MK_ALT).
TShiftState ShiftStateOfDragKeys(uint32_t keyState);
// The lines of dropped text: a line ends at CR, LF or NUL, NUL ends the text, CR LF and LF CR are one
// break (CR CR two); empty lines stay.
void AddTextLines(const std::u16string& text, IStrings& lines);

// Shows the picture of what is dragged over a window, where the system draws none itself (the
// source draws its own under X11, where none is installed).
class IDragImageHelper {
 public:
  virtual ~IDragImageHelper() = default;
  virtual void DragEnter(HWND window, platform::IDropData* data, TPoint screen, uint32_t effect) = 0;
  virtual void DragOver(TPoint screen, uint32_t effect) = 0;
  virtual void DragLeave() = 0;
};
// Makes the helper of a new target; empty (no helper) unless a platform fills it.
extern std::function<std::unique_ptr<IDragImageHelper>()> DragImageHelperHook;

class TDragDropTarget : public TRefObject, public platform::IDropTarget {
 public:
  // (sender, screen point, in/out single effect, modifiers, allowed effects, client point); true
  // accepts with the effect left in the argument.
  using TDragOverEvent = std::function<bool(TDragDropTarget* sender, TPoint screen, int32_t& effect,
                                            TShiftState modifiers, TDropEffects allowed, TPoint client)>;
  using TDragLeaveEvent = std::function<void(TDragDropTarget* sender)>;

  // Registers the window (none: registers nothing), makes the drag-image helper and shows the image.
  explicit TDragDropTarget(HWND window);
  void Dispose() override;

  HWND Window() const { return mWindow; }
  // Unregisters the old window and registers the new one; nothing when unchanged. While
  // registered the target holds a reference to itself.
  void SetWindow(HWND window);
  // SetWindow(none); the previous window. Owners call it before they let the target go.
  HWND Unregister();

  bool ShowDragImage() const { return mShowDragImage; }
  // Stored as wanted and a helper exists.
  void SetShowDragImage(bool show);

  // Over the drag in progress (false without one): kDropFormatFiles, kDropFormatBitmap (never
  // offered by other programs here), kDropFormatText, kDropFormatNone (false); other kinds are
  // an assertion failure.
  bool HasFormat(int32_t kind) const;
  // Appends the text's lines when text is offered, else the dropped file names, whole and in
  // order; false when there is neither.
  bool GetFileNames(IStrings& list) const;

  uint8_t State() const { return mState; }
  // The effects taken when there is no OnDragOver handler; none at first.
  TDropEffects AcceptedEffects() const { return mAccepted; }
  void SetAcceptedEffects(TDropEffects effects) { mAccepted = effects; }

  TDragOverEvent OnDragOver;
  TDragOverEvent OnDrop;
  TDragLeaveEvent OnDragLeave;

  // The drop target's side of the drag (the platform calls these).
  uint32_t DragEnter(platform::IDropData* data, uint32_t keyState, TPoint screen, uint32_t allowed) override;
  uint32_t DragOver(uint32_t keyState, TPoint screen, uint32_t allowed) override;
  void DragLeave() override;
  uint32_t Drop(platform::IDropData* data, uint32_t keyState, TPoint screen, uint32_t allowed) override;

 private:
  // The answer of enter and over (also the drag image's).
  uint32_t Answer(uint32_t keyState, TPoint screen, uint32_t allowed);
  // The handler's single effect as an effect bit; none when it refuses.
  uint32_t AskHandler(const TDragOverEvent& handler, uint32_t keyState, TPoint screen, TDropEffects allowed);
  void EndDrag();

  HWND mWindow = nullptr;
  std::unique_ptr<IDragImageHelper> mHelper;
  platform::IDropData* mData = nullptr;
  uint8_t mState = kDragLeft;
  bool mHelperEntered = false;
  bool mShowDragImage = false;
  TDropEffects mAccepted = 0;
};

}  // namespace slm
