// The editor's multi-line text: TFrameMultiline is one paragraph as a frame control, cut into
// runs of one bidirectional class, each measured as a text element, wrapped into lines of the
// control's width and drawn in visual order with a selection; it maps characters to pixels and
// back. Character indexes are 1-based, selections end-exclusive. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/text/kvTextElement.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

// The break class of a run that starts with a space: lines may wrap after it.
constexpr uint8_t kRunClassSpace = 4;

struct TBiDiRun;

struct TMemoRun {
  uint16_t Level = 0;       // resolved embedding level
  uint8_t Kind = 0;         // resolved bidirectional class
  uint8_t InitialKind = 0;  // class of its characters
  int32_t Width = 0;    // of the whole run
  int32_t Start = 0;    // first character, 1-based
  int32_t Length = 0;
  uint8_t Class = 0;    // kRunClassSpace or 0
};

struct TLineInfo {
  int32_t FirstChar = 1;            // 1-based
  int32_t FirstRun = 0;
  int32_t Offset = 0;               // characters of the first run before the line
  int32_t Width = 0;
  std::vector<int32_t> PartWidths;  // of the runs' parts on the line, logical order
};

// Paragraph alignment (only the hit test applies it).
constexpr uint8_t kMemoAlignCenter = 0;
constexpr uint8_t kMemoAlignLeft = 1;
constexpr uint8_t kMemoAlignRight = 2;

class TFrameMultiline : public TFrameControl {
 public:
  // The styles' default font, left alignment, no word wrap.
  explicit TFrameMultiline(TDrawFrame* frame);
  void Dispose() override;

  void Paint(TDrawSurface* surface) override;
  // The sum of the runs' widths.
  int32_t GetPreferredWidth() override;
  // One line without word wrap; else the lines the width gives (at least one).
  int32_t GetPreferredHeight(int32_t width) override;
  void GetFont(TFontParams& font) override { font = mFont; }
  void AfterResize() override;

  const std::u16string& Text() const { return mText; }
  int32_t Length() const { return static_cast<int32_t>(mText.size()); }
  // Replaces the whole text (no line breaks expected); the selection is emptied at the start.
  void SetText(const std::u16string& text);
  int32_t LineHeight();
  // start clamped to 1..length + 1, end = min(length + 1, start + length).
  void SetSelection(int32_t start, int32_t length);
  int32_t SelStart() const { return mSelStart; }
  int32_t SelEnd() const { return mSelEnd; }
  std::u16string GetSelectedText() const;
  // Deletes the selection and inserts the text at its start; the callers set the selection.
  void ReplaceSelection(const std::u16string& text, std::u16string& removed);
  void SetFont(const TFontParams& font);
  void SetWordWrap(bool wrap);
  bool WordWrap() const { return mWordWrap; }
  // The paragraph's base direction.
  void SetRightToLeft(bool rtl);
  bool RightToLeft() const { return mRightToLeft; }
  uint8_t Alignment = kMemoAlignLeft;
  // Inside a memo the mouse goes to the memo.
  bool MouseTransparent = false;
  int32_t PtInControl(int32_t x, int32_t y) override { return MouseTransparent ? 0 : TFrameControl::PtInControl(x, y); }

  // Rectangle of the character at a 1-based index (length + 1: a rectangle without width after
  // the last); empty without lines.
  TRect GetCharRect(int32_t index);
  // The 0-based character position at a point of the control's coordinates; past end is set when
  // the hit is at the end of a line that is not the paragraph's last. False without lines.
  bool HitTest(const TPoint& point, int32_t& position, bool& pastEnd);
  // The same with the point clamped into the paragraph: left of a line its first character,
  // right of it its last.
  bool HitTestClamped(const TPoint& point, int32_t& position);

  int32_t RunCount() const { return static_cast<int32_t>(mRuns.size()); }
  const TMemoRun& Run(int32_t index) const { return mRuns[static_cast<size_t>(index)]; }
  // The laid-out text of a run; kept across edits while the run's text and direction stay.
  TTextElement* RunElement(int32_t index) const { return mElements[static_cast<size_t>(index)]; }
  int32_t LineCount() const { return static_cast<int32_t>(mLines.size()); }
  const TLineInfo& Line(int32_t index) const { return mLines[static_cast<size_t>(index)]; }
  // The line holding a 1-based character (the last line for length + 1); -1 without lines.
  int32_t LineOfChar(int32_t index) const;
  // The run holding a 1-based character (the last run for length + 1); -1 without runs.
  int32_t RunOfChar(int32_t index) const;
  int32_t NextRun(int32_t run) const { return run + 1 < RunCount() ? run + 1 : -1; }
  int32_t PrevRun(int32_t run) const { return run > 0 ? run - 1 : -1; }
  int32_t NextRunOfChar(int32_t index) const;
  int32_t PrevRunOfChar(int32_t index) const;
  bool IsRightToLeftRun(int32_t run) const;
  // How many characters the line starting at a 1-based character would hold for the width.
  int32_t MeasureLine(int32_t index, int32_t width);
  // The runs of a line in visual order, left to right.
  std::vector<int32_t> VisualRuns(int32_t line) const;
  // The character range [from, to) of a run's part on a line, 0-based inside the run.
  void PartRange(int32_t line, int32_t run, int32_t& from, int32_t& to) const;

 protected:
  ~TFrameMultiline() override;

 private:
  struct TBreak {
    int32_t Run = 0;     // where the next line starts
    int32_t Offset = 0;
    int32_t Width = 0;
  };
  void BuildRuns();
  void FreeElements();
  // Lays out the runs, taking the elements of the previous runs whose text and direction match
  // at the start and at the end (an edit changes the runs between).
  void CreateElements();
  void Wrap();
  TBreak FindBreak(int32_t run, int32_t offset, int32_t width);
  // Width of characters [from, to) of a run (0-based inside it).
  int32_t PartWidth(int32_t run, int32_t from, int32_t to);
  // An element for a run's part: the run's own when whole, else one laid out for the part, kept
  // until the lines or the runs change.
  TTextElement* PartElement(int32_t run, int32_t from, int32_t to);
  void FreePartElements();
  // VisualRuns into one buffer, valid until the next call.
  const std::vector<int32_t>& VisualOrder(int32_t line) const;
  // The x where a line's run part begins, in the line's coordinates.
  int32_t PartLeft(int32_t line, int32_t run) const;
  void DrawRun(TDrawSurface* surface, int32_t line, int32_t run, int32_t x, int32_t y);
  static void AddRunCallback(void* data, int32_t start, int32_t length, uint32_t run);

  std::u16string mText;
  TFontParams mFont;
  int32_t mLastWidth = -1;
  int32_t mSelStart = 1;
  int32_t mSelEnd = 1;
  std::vector<TMemoRun> mRuns;
  std::vector<TBiDiRun> mBiDi;  // the runs' records, as the reordering wants them
  std::vector<TTextElement*> mElements;
  // What the elements were laid out from, for reuse: the text then, each element's characters
  // in it and direction; the Old vectors keep their memory for the next edit.
  struct TElementKey {
    int32_t Start = 0;  // 1-based
    int32_t Length = 0;
    uint8_t Direction = 0;
  };
  std::u16string mLaidText;
  std::vector<TElementKey> mElementKeys;
  std::vector<TTextElement*> mOldElements;
  std::vector<TElementKey> mOldKeys;
  struct TPartElement {
    int32_t Run, From, To;
    TTextElement* Element;
  };
  std::vector<TPartElement> mPartElements;
  std::vector<TLineInfo> mLines;
  std::vector<std::vector<int32_t>> mSpareWidths;
  mutable std::vector<int32_t> mOrder;  // part-width arrays of former lines, reused
  bool mWordWrap = false;
  bool mRightToLeft = false;
  int32_t mLineHeight = -1;
};

}  // namespace slm

namespace slm {

class TFrameBorder;
class TFrameMemo;
class TStream;
class TFrameScrollBox;
class TTrasparent;

// A place in a memo: X the character offset inside paragraph Y (0..length).
struct TMemoPos {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TMemoPos&, const TMemoPos&) = default;
  friend bool operator<(const TMemoPos& a, const TMemoPos& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; }
};

// A memo's history: each step keeps where it starts, the caret after it and the text its range
// held before; undo and redo swap that text back, so one step serves both ways. Typing goes on
// into one step, and so do repeated one-character deletions in one direction.
class TMemoUndo : public TRefObject {
 public:
  explicit TMemoUndo(TFrameMemo* memo);
  // Before the selection is replaced by text.
  void InDel(const std::u16string& text);
  // After the change: the memo's caret becomes the last step's.
  void StoreCaret();
  // The next change starts a new step.
  void BreakGroup() { mState = 0; }
  // False when busy or there is nothing to take back (forward).
  bool UndoRedo(bool redo);
  bool CanUndo(bool redo) const;
  bool Busy = false;
  int32_t StepCount() const { return mCount; }
  int32_t RedoCount() const { return mRedo; }

 protected:
  ~TMemoUndo() override = default;

 private:
  struct TStep {
    TMemoPos Start;
    TMemoPos Caret;
    std::u16string Text;
  };
  TStep& Append(const TMemoPos& start);

  std::vector<TStep> mSteps{TStep{}};  // step 0 is a base that is never undone
  int32_t mCount = 1;
  int32_t mRedo = 0;
  uint8_t mState = 0;  // 0 none, 1 insertion, 2 undo or redo, 3 backward deletion, 4 forward deletion
  TFrameMemo* mMemo;
};

// The memo's caret: draws itself while the memo is focused and moves it by keys and the mouse.
class TFrameMemoCaret : public TFrameControl {
 public:
  TFrameMemoCaret(TDrawFrame* frame, TFrameMemo* memo);
  void Paint(TDrawSurface* surface) override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

  TMemoPos CaretPos() const;
  TMemoPos TextStart() const { return TMemoPos{}; }
  TMemoPos TextEnd() const;
  TMemoPos PrevChar(const TMemoPos& p) const;
  TMemoPos NextChar(const TMemoPos& p) const;
  TMemoPos WordLeft(const TMemoPos& p) const;
  TMemoPos WordRight(const TMemoPos& p) const;
  TMemoPos LineStart(const TMemoPos& p) const;
  TMemoPos LineEnd(const TMemoPos& p) const;
  // One line (or a page) above or below, aiming at the goal's x.
  TMemoPos LineUp(bool page);
  TMemoPos LineDown(bool page);
  // Handles the navigation keys of a key-down record; true when it took it.
  bool KeyDown(TKeyboardData* key);
  void MouseInput(TMouseData* mouse);
  // Places the caret at the memo's caret position.
  void UpdatePosition();
  // Where the caret stands in the memo's container.
  TPoint CaretPoint() const { return mAt; }
  bool Shown() const { return mShown; }
  // Acts only while the memo is focused.
  void SetShown(bool shown);
  // On, off, on ... 500 ms each from the last move, while the memo is focused.
  void RefreshTick() override;
  void ResetBlink();
  // Tells the host form where typed text starts (for an input method), or that it does not.
  void UpdateIME();
  // The word (run) before the point's character becomes the selection.
  void SelectRunAt(const TPoint& containerPoint);

 protected:
  ~TFrameMemoCaret() override = default;

 private:
  TMemoPos PositionAtContainerPoint(const TPoint& p) const;
  TMemoPos Vertical(int32_t dy);

  void MouseDown(TMouseData* mouse, const TPoint& local);

  TFrameMemo* mMemo;
  TMemoPos mGoal;
  uint32_t mDoubleTime = 0;
  TPoint mDoublePoint;
  int32_t mClicks = -1;
  bool mKeepGoal = false;
  uint32_t mBlinkStart = 0;
  bool mShown = false;
  TPoint mAt;
};

class TFrameMemo : public TFrameControl {
 public:
  // A sunken border, word wrap off, Tab accepted, margins (5, 5).
  explicit TFrameMemo(TDrawFrame* frame);
  void Dispose() override;

  // The styles' window colour behind the text.
  void Paint(TDrawSurface* surface) override;
  void KeyEvent(TKeyboardData* key) override;
  void MouseEvent(TMouseData* mouse) override;
  // Wheel records only while focused.
  int32_t HitTestMouse(TMouseData* mouse) override;
  void AfterResize() override;
  void FocusChanged() override;
  void Change(void* param) override;
  void GetFont(TFontParams& font) override { font = mFont; }

  int32_t ParagraphCount() const { return static_cast<int32_t>(mParagraphs.size()); }
  // Makes paragraph 0 in an empty memo; nil out of range.
  TFrameMultiline* GetParagraph(int32_t index);
  std::u16string GetParagraphText(int32_t index) const;
  // Paragraphs joined by CR LF.
  std::u16string GetText() const;
  std::u16string GetSelectedText() const;
  // Replaces everything (one undo step).
  void SetText(const std::u16string& text);
  // Replaces the selection (CR, LF, CR LF and LF CR break paragraphs) and puts the caret after it.
  void ReplaceSelection(const std::u16string& text, std::u16string& removed);
  void ReplaceSelection(const std::u16string& text) {
    std::u16string removed;
    ReplaceSelection(text, removed);
  }
  bool InsertParagraph(int32_t index, const std::u16string& text);
  void Clear();
  void SelectAll();
  void ResetPosition() { SetSelection(TMemoPos{}, TMemoPos{}); }
  // Clamped into the text; a real change ends the undo group.
  void SetSelection(const TMemoPos& anchor, const TMemoPos& caret);
  const TMemoPos& Anchor() const { return mAnchor; }
  const TMemoPos& Caret() const { return mCaret; }
  bool HasSelection() const { return !(mAnchor == mCaret); }
  bool Undo(bool redo);
  void SetWordWrap(bool wrap);
  bool WordWrap() const { return mWordWrap; }
  // Passed to every paragraph.
  void SetAlignment(uint8_t alignment);
  // Design pixels around the text inside the border.
  void SetMargins(int32_t x, int32_t y);
  void SetBorderWidth(int32_t width);
  void SetBackgroundColor(TArgbColor colour);
  // UTF-8, paragraphs joined by CR LF, after an optional byte-order mark.
  void SaveToStream(TStream* stream, bool byteOrderMark);
  // With AutoHeight the preferred height holds all the text.
  int32_t GetPreferredHeight(int32_t width) override;
  // Moves the content one page step per wheel record: towards the start for a positive value.
  void WheelScroll(int32_t value, bool vertical);
  void SetUndoLocked(bool locked);
  void BeginUpdate();
  void EndUpdate();
  // Characters before the position, a paragraph break counting one.
  int32_t TextOffset(const TMemoPos& p) const;
  TMemoPos OffsetToPosition(int32_t offset) const;
  TMemoPos ClampPos(const TMemoPos& p) const;
  // Copy, cut, paste; false without a clipboard.
  bool CopyToClipboard();
  bool CutToClipboard();
  bool PasteFromClipboard();
  void ScrollToCaret();
  // Context-menu commands (kEditCmdUndo ...): whether one is available, and running it.
  bool IsMenuItemEnabled(int32_t command);
  void RunCommand(int32_t command);
  // The edit context menu at a screen point, through the host form; false without one.
  bool ShowContextMenu(const TPoint& screen);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The paragraph under a point of the container (above all the first, below all the last).
  int32_t ParagraphAt(int32_t y) const;

  TMemoUndo* UndoObject() const { return mUndo; }
  TFrameMemoCaret* CaretControl() const { return mCaretControl; }
  TTrasparent* Container() const { return mContainer; }
  TFrameScrollBox* ScrollBox() const { return mScrollBox; }
  TFrameBorder* Border() const { return mBorder; }
  bool ReadOnly = false;
  bool AcceptTab = true;
  // The memo takes the height of its text.
  bool AutoHeight = false;
  uint8_t AltCodeState() const { return mAltState; }

 protected:
  ~TFrameMemo() override = default;

 private:
  friend class TMemoUndo;
  friend class TFrameMemoCaret;
  TFrameMultiline* NewParagraph(int32_t index, const std::u16string& text);
  void DeleteRange(const TMemoPos& start, const TMemoPos& end, std::u16string& removed);
  int32_t InsertText(TMemoPos at, const std::u16string& text);
  void UpdateSelection();
  void Relayout();
  bool IsBackwardChar() const;
  bool IsForwardChar() const;
  bool HandleKeyDown(TKeyboardData* key);
  bool HandleChar(TKeyboardData* key);
  bool HandleAltCode(TKeyboardData* key);
  void DeleteSelectionOrChar(bool backward);

  std::vector<TFrameMultiline*> mParagraphs;
  TTrasparent* mContainer = nullptr;
  TFrameScrollBox* mScrollBox = nullptr;
  TPoint mMargins{5, 5};
  TFrameBorder* mBorder = nullptr;
  bool mWordWrap = false;
  uint8_t mAlignment = kMemoAlignLeft;
  TArgbColor mBackColor = 0;
  bool mOwnBackColor = false;
  TMemoPos mAnchor;
  TMemoPos mCaret;
  TFontParams mFont;
  TFrameMemoCaret* mCaretControl = nullptr;
  TMemoUndo* mUndo = nullptr;
  int32_t mUpdates = 0;  // magnitude: open updates; negative: a change waits for the last
  uint8_t mAltState = 0;
  int32_t mAltValue = 0;
  int32_t mRelayingOut = 0;
};

// Where a scroll box's content goes (its position, 0 or negative) so that a rectangle of the
// content comes into the viewport, a margin from its edges; small leftovers of a margin snap to
// the content's ends. Unchanged when the rectangle is inside the viewport already.
struct TScrollView {
  TPoint Position;   // of the content now
  TPoint Viewport;   // width and height
  TPoint Content;    // width and height
  bool ScrollsX = true;
  bool ScrollsY = true;
};
TPoint ScrollPositionForRect(const TScrollView& view, const TRect& rect, int32_t marginX, int32_t marginY);
// The same on a scroll box, the rectangle in screen coordinates; the content moves.
void ScrollRectIntoView(TFrameScrollBox* box, const TRect& screenRect, int32_t marginX, int32_t marginY);

// Pasted text as the memo takes it: NUL characters dropped, a surrogate without its partner
// replaced by U+FFFD.
std::u16string CleanPastedText(const std::u16string& text);

}  // namespace slm
