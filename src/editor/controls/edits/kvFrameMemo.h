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
  void CreateElements();
  void Wrap();
  TBreak FindBreak(int32_t run, int32_t offset, int32_t width);
  // Width of characters [from, to) of a run (0-based inside it).
  int32_t PartWidth(int32_t run, int32_t from, int32_t to);
  // An element for a run's part: the run's own when whole, else a new one (the caller frees it).
  TTextElement* PartElement(int32_t run, int32_t from, int32_t to, bool& owned);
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
  std::vector<TLineInfo> mLines;
  bool mWordWrap = false;
  bool mRightToLeft = false;
  int32_t mLineHeight = -1;
};

}  // namespace slm
