// TSlideTimeEdit, the small in-place editor of a slide's time or transition time in the slide list:
// it shows milliseconds as short text (5.5, 1:05.25), takes typed times, steps by half a second with
// Up, Down and the wheel, and can be linked to the edits of other selected slides so that one typed
// value reaches all of them. TUndoProxy is its typing filter; the time texts are read and written
// by the functions of slidetime. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

// The slide list's time texts. Seconds below a minute as a plain number, else minutes ":" two-digit
// seconds (no hours); a fraction of one to three digits after ".".
namespace slidetime {

// 65 gives "1:05", 750 "12:30", 5 "5".
std::u16string FormatSeconds(int32_t seconds);
// 5000 gives "5.0", 5500 "5.5", 5050 "5.05", 5 "0.005", 65250 "1:05.25"; negative times show as 0.
std::u16string FormatTime(int32_t ms);
// Lenient reading of a text IsValidTimeText lets through: up to four fraction digits (the fourth
// rounds), "m:s", and parts that are not numbers count as 0 (".5" is 500, "1:" is 60000). Times
// beyond the 32-bit range are held at its top.
int32_t ParseTime(const std::string& text);
// Only characters below 128; digits, at most one ".", at most one ":" and only before the ".".
// The empty text is valid.
bool IsValidTimeText(const std::u16string& text);

}  // namespace slidetime

// The typing filter of a time edit's text: an insertion goes through (to the wrapped history) only
// when the text it would leave passes IsValidTimeText. Everything else goes to the wrapped object.
class TUndoProxy : public TEditTextUndo {
 public:
  // Takes the place of the control's undo object and owns it (a standard history when there was none).
  explicit TUndoProxy(TFrameEditText* control);
  void Dispose() override;
  bool BeforeReplace(const std::u16string& text) override;
  void SelectionChanged(int32_t caret, int32_t anchor) override;
  bool Undo(bool redo) override;
  bool CanUndo(bool redo) override;
  void Forget() override;

  TEditTextUndo* Inner() const { return mInner; }

 protected:
  ~TUndoProxy() override = default;

 private:
  TUndoProxy(TFrameEditText* control, TEditTextUndo* inner);
  TEditTextUndo* mInner = nullptr;
};

class TSlideTimeEdit : public TFrameControl {
 public:
  explicit TSlideTimeEdit(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  // Wheel records only while focused: otherwise they scroll the list under the edit.
  int32_t HitTestMouse(TMouseData* mouse) override;
  void MouseEvent(TMouseData* mouse) override;
  // Gaining the focus arms the typing filter; losing it commits the linked edits and then this
  // one. Listeners of the focus event hear of it afterwards.
  void FocusChanged() override;
  void UnhandledKey(TKeyboardData* key) override;

  // Shows the time; with the disabled look a value below 1 hides the edit.
  void SetValue(int32_t ms);
  int32_t Value() const { return mValue; }
  void SetDisabledLook(bool value);
  bool DisabledLook() const { return mDisabledLook; }
  // Pixels; 0 (or negative) for none.
  void SetMaxWidth(int32_t pixels);
  int32_t MaxWidth() const { return mMaxWidth; }
  // Joins other to the edits that take this one's typed text; answers its slot. While this edit
  // has the focus, other shows this edit's value at once.
  int32_t Link(TSlideTimeEdit* other);
  void UnlinkAll();
  int32_t LinkedCount() const { return static_cast<int32_t>(mLinked.size()); }
  TSlideTimeEdit* Linked(int32_t slot) const;
  // How many edits link this one; it draws in the linked colours while above 0.
  int32_t LinkCount() const { return mLinkCount; }
  // Wheel records while focused step by half a second per notch; true when handled.
  bool MouseWheel(TMouseData* mouse);
  // Adds delta to the typed time (held at 0) and shows it; the value follows at the commit.
  void Step(int32_t deltaMs);

  TFrameEditText* TextField() const { return mText; }
  const std::u16string& GetText() const { return mText->GetText(); }
  bool Accepting() const { return mAccept; }

  // Resizing keeps the right edge in place.
  bool RightAligned = false;

  // (frame, fill) pairs: normal, focused, linked.
  struct TColourPair {
    TArgbColor Frame = 0;
    TArgbColor Fill = 0;
  };
  TColourPair NormalColours, FocusedColours, LinkedColours;

 protected:
  ~TSlideTimeEdit() override = default;

 private:
  void TextChanged();
  void Commit();
  // Leaving through the parent: its focused child is cleared, which takes the focus from here.
  void Leave();
  void FocusLost();
  void ShowText(const std::u16string& text);
  void FitSize();
  void SetLinkCount(int32_t count);

  TFrameEditText* mText = nullptr;
  int32_t mValue = 0;
  bool mDisabledLook = false;
  bool mAccept = false;
  bool mWasFocused = false;
  int32_t mMaxWidth = 0;
  int32_t mLinkCount = 0;
  std::vector<TSlideTimeEdit*> mLinked;
  // The text last shown or typed: a change event that leaves it is a selection change.
  std::u16string mLastText;
  bool mWriting = false;
};

}  // namespace slm
