// The text part of every single-line edit: TFrameEditText holds one line with a caret, a
// selection, horizontal scrolling, an optional password character, alignment, clipboard commands,
// a context menu and Alt+keypad character entry; TTextStore keeps its text, font and cached text
// element; TEditTextUndo is the undo interface it talks to and TStdUndo the standard history,
// which merges typing and repeated Backspace into single steps.
//
// Positions are caret positions 0..length (p lies before the (p + 1)-th character). Main thread
// only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/text/kvTextElement.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TEditTextUndo;
class TFrameEditText;
class TMenuDesc;
class TMultiTimerEvent;

class TTextStore : public TRefObject {
 public:
  // The frame must exist (assertion); the metrics come from it.
  TTextStore(TDrawFrame* frame, const TFontParams& font);
  void Dispose() override;

  void Draw(TDrawSurface* surface, const TPoint& origin, const TRect& clip);
  // The x of caret position p - 1: 0 for an empty text or p < 0, else the right edge of
  // character min(p - 1, length). CaretX(caret + 1) is where the caret stands.
  int32_t CaretX(int32_t p);
  // The advance width; 0 for an empty text.
  int32_t TextWidth();
  // Colours of the font and of the live element, without a new layout.
  void SetColors(TRgbColor text, TRgbColor back, uint8_t backMode);
  // Only colours differ: they are copied; otherwise the element goes and the metrics are read again.
  void SetFont(const TFontParams& font);
  // Deletes |length| characters from position + min(length, 0), inserts the text there and
  // answers the position after it.
  int32_t Replace(int32_t position, int32_t length, const std::u16string& text);
  void SetText(const std::u16string& text);
  // Codes below 32 mean none.
  void SetPasswordChar(char16_t c);
  // The element for the text (password characters in its place), made on demand.
  TTextElement* Element();

  TDrawFrame* Frame() const { return mFrame; }
  const TFontParams& Font() const { return mFont; }
  const std::u16string& Text() const { return mText; }
  int32_t Length() const { return static_cast<int32_t>(mText.size()); }
  const TTextFontMetrics& Metrics() const { return mMetrics; }
  char16_t PasswordChar() const { return mPasswordChar; }

 protected:
  ~TTextStore() override = default;

 private:
  void DropElement();

  TDrawFrame* mFrame;
  TFontParams mFont;
  std::u16string mText;
  TTextElement* mElement = nullptr;
  TTextFontMetrics mMetrics;
  char16_t mPasswordChar = 0;
};

// What the edit asks of an undo history.
class TEditTextUndo : public TRefObject {
 public:
  // The control must exist (assertion); the new object becomes its undo object and the previous
  // one is freed.
  explicit TEditTextUndo(TFrameEditText* control);
  // Before the selection is replaced by the text; false cancels the replacement.
  virtual bool BeforeReplace(const std::u16string& text) = 0;
  // Before caret and anchor take the new values.
  virtual void SelectionChanged(int32_t caret, int32_t anchor) = 0;
  virtual bool Undo(bool redo) = 0;
  virtual bool CanUndo(bool redo) = 0;
  // Drops whatever the history holds (a password character was set); nothing in the base.
  virtual void Forget() {}

  TFrameEditText* Control() const { return mControl; }

 protected:
  ~TEditTextUndo() override = default;
  TFrameEditText* mControl;
};

class TStdUndo : public TEditTextUndo {
 public:
  // Nested: the document's undo has a TUndoItem of its own.
  struct TUndoItem {
    int32_t Position = 0;  // start of the replaced range, negated when the caret was after the anchor
    int32_t Inserted = 0;
    std::u16string Removed;
  };

  explicit TStdUndo(TFrameEditText* control) : TEditTextUndo(control) {}
  bool BeforeReplace(const std::u16string& text) override;
  void SelectionChanged(int32_t caret, int32_t anchor) override;
  bool Undo(bool redo) override;
  bool CanUndo(bool redo) override;
  void Forget() override;

  const std::vector<TUndoItem>& Items() const { return mItems; }
  int32_t RedoDepth() const { return mRedoDepth; }
  uint8_t MergeMode() const { return mMergeMode; }

 protected:
  ~TStdUndo() override = default;

 private:
  // A password edit keeps nothing it could give back.
  bool Forgetting();

  std::vector<TUndoItem> mItems;
  int32_t mRedoDepth = 0;
  uint8_t mMergeMode = 0;  // 0 none, 1 typing continues, 2 a one-character Backspace is pending
  int32_t mRunning = 0;
};

// Alignment of a text narrower than its control.
constexpr uint8_t kEditAlignLeft = 0;
constexpr uint8_t kEditAlignRight = 1;
constexpr uint8_t kEditAlignCenter = 2;

// Commands of the edit context menu (they arrive with this tag).
enum : int32_t {
  kEditCmdUndo = 1,
  kEditCmdRedo = 2,
  kEditCmdCut = 3,
  kEditCmdCopy = 4,
  kEditCmdPaste = 5,
  kEditCmdDelete = 6,
  kEditCmdSelectAll = 7,
};
constexpr int32_t kEditMenuTag = 100;

class TFrameEditText : public TFrameControl {
 public:
  // The font from GetFont, the background from the styles (the global default ones for nil).
  TFrameEditText(TDrawFrame* frame, TControlStyles* styles);
  void Dispose() override;

  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  // Wheel records only while focused.
  int32_t HitTestMouse(TMouseData* mouse) override;
  void MouseEvent(TMouseData* mouse) override;
  // The height follows the font.
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  // The text rectangle, which the margins may take beyond the control.
  void Invalidate() override;
  void FocusChanged() override;
  void KeyEvent(TKeyboardData* key) override;
  void RefreshTick() override;
  void ParentFontChanged(bool& propagate) override;
  TControlStyles* GetStyles() override { return mStyles; }
  // The text's width plus the caret.
  int32_t GetPreferredWidth() override;
  // The line height.
  int32_t GetPreferredHeight(int32_t width) override;

  const std::u16string& GetText() const { return mStore->Text(); }
  void SetText(const std::u16string& text);
  void SetPasswordChar(char16_t c);
  char16_t PasswordChar() const { return mPasswordChar; }
  TFrameEditText* SetReadOnly(bool readOnly);
  bool ReadOnly() const { return mReadOnly; }
  // Takes over the caller's reference; hands back the previous object (the caller's now).
  TEditTextUndo* SetUndoObject(TEditTextUndo* undo);
  TEditTextUndo* UndoObject() const { return mUndo; }
  void SelectAll();
  // Clamps both to 0..length; true when they changed.
  bool SetCaretRange(int32_t caret, int32_t anchor);
  void SelectRange(int32_t start, int32_t length);
  void SetSelection(int32_t caret, int32_t anchor);
  // With Shift the anchor stays and the caret moves.
  void MoveCaret(uint8_t modifiers, int32_t position);
  void ReplaceSelection(const std::u16string& text);
  void ReplaceRange(int32_t start, int32_t length, std::u16string& oldText, const std::u16string& text);
  std::u16string GetSelText() const;
  // Empty while a password character is set.
  std::u16string GetSelTextForClipboard() const;
  bool Undo(bool redo);
  // The caret position nearest to x (control coordinates); may be -1 or length + 1.
  int32_t CharIndexAt(int32_t x);
  int32_t TextOffset();
  bool IsMenuItemEnabled(int32_t command);
  // Runs a context-menu command.
  void RunCommand(int32_t command);
  void ScrollCaretIntoView();
  void SetAlignment(uint8_t alignment);
  void SetMargins(const TMargins& margins);
  void SetBackgroundFill(bool fill, TArgbColor colour);

  int32_t Caret() const { return mCaret; }
  int32_t Anchor() const { return mAnchor; }
  bool HasSelection() const { return mCaret != mAnchor; }
  int32_t ScrollOffset() const { return mScroll; }
  int32_t CaretOffset() const { return mCaretOffset; }
  bool CaretShown() const { return mCaretShown; }
  uint8_t AltCodeState() const { return mAltState; }
  TTextStore* Store() const { return mStore; }
  TRect TextRect() const;
  // The caret the host form was last told about.
  bool ReportedFocus() const { return mReportFocused; }
  const TPoint& ReportedCaret() const { return mReportPoint; }

  bool UndoBypass = false;
  bool NotifyChanges = false;

 protected:
  ~TFrameEditText() override = default;

 private:
  TEditTextUndo* EnsureUndo();
  // Removes between the two positions (the caret one first) unless read-only.
  void RemoveRange(int32_t caret, int32_t anchor);
  // Ctrl+Right's target from the caret.
  int32_t NextWordCaret();
  int32_t PrevWordCaret();
  // A double click: the word under the point and the separators after it.
  void SelectWordAt(int32_t x);
  bool CopyToClipboard();
  bool PasteFromClipboard();
  void CutToClipboard();
  void ShowContextMenu(TMouseData* mouse);
  bool HandleKeyDown(TKeyboardData* key);
  bool HandleChar(TKeyboardData* key);
  // The Alt+keypad machine; true when it took the key.
  bool HandleAltCode(TKeyboardData* key);
  void ReportCaret();
  int32_t LineHeight();
  // The blink's own timer runs while focused, restarted with the blink.
  void RestartBlinkTimer();
  // Shows or hides the caret by the time since the blink started.
  void UpdateBlink();

  TControlStyles* mStyles = nullptr;
  TTextStore* mStore = nullptr;
  int32_t mCaret = 0;
  int32_t mAnchor = 0;
  bool mCaretShown = false;
  bool mLastFocused = false;
  uint32_t mBlinkStart = 0;
  TMultiTimerEvent* mBlinkTimer = nullptr;
  int32_t mScroll = 0;
  int32_t mCaretOffset = 0;
  TArgbColor mBackColor = 0;
  bool mBackFill = false;
  TEditTextUndo* mUndo = nullptr;
  TMargins mMargins;
  bool mReadOnly = false;
  bool mDragSuppressed = false;
  char16_t mPasswordChar = 0;
  int32_t mAltValue = 0;
  uint8_t mAltState = 0;
  char16_t mPendingHigh = 0;  // the first half of a typed surrogate pair
  bool mReportFocused = false;
  TPoint mReportPoint;
  TFontParams mReportFont;
  uint8_t mAlignment = kEditAlignLeft;
};

// The keypad digit of a key (NumLock off or on); -1 for other keys.
int32_t KeypadDigit(uint16_t key);
// The text of an Alt+keypad code: with a leading zero the character of the code (above 31);
// without, the code page 437 picture characters for 1..31, a space for 32 and the OEM code page
// for 33..255. Anything else gives nothing.
std::u16string AltCodeToText(int32_t code, bool leadingZero);

// The process-wide edit context menu (made on first use) and its release at the unit's end.
TMenuDesc* EditContextMenu();
void FreeEditContextMenu();

}  // namespace slm
