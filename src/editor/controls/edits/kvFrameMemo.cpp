/*
 * Implements a multi-paragraph text editor with right-to-left text, word wrap, undo and clipboard
 * commands. A paragraph cuts its text into BiDi runs, makes a text element per run, breaks the
 * runs into lines and answers hit tests and character rectangles from them. The memo keeps the
 * paragraph list and the anchor and caret, and its edits pass through ReplaceSelection, which
 * records an undo step, changes the paragraphs and asks for a new layout. The caret control turns
 * keys and mouse records into text positions and hands them back to the memo. Paragraphs index
 * characters from 1, while memo positions count the characters before the caret from 0, so calls
 * between the two add or subtract one.
 */
#include "editor/controls/edits/kvFrameMemo.h"

#include <algorithm>
#include <cmath>

#include "editor/controls/edits/kvFrameBorder.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/text/kvBiDiUtils.h"
#include "platform/window/WindowMessages.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/kvStream.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/scrolling/kvFrameScrollBox.h"
#include "toolkit/system/kvClipbrd.h"

namespace slm {

namespace {


// Packs a run's three BiDi fields into the form that the level resolver and RunOverride take.
TBiDiRun BiDiOf(const TMemoRun& r) { return TBiDiRun{r.Level, r.Kind, r.InitialKind}; }

}  // namespace

TFrameMultiline::TFrameMultiline(TDrawFrame* frame) : TFrameControl(frame) {
  if (TControlStyles* styles = GetStyles()) mFont = styles->DefaultFont;
}

TFrameMultiline::~TFrameMultiline() = default;

// The elements are held by raw pointer, so they are freed here; the defaulted destructor would not
// do it.
void TFrameMultiline::Dispose() {
  FreeElements();
  TFrameControl::Dispose();
}

// Elements and their keys go together, because CreateElements pairs an old element with the old
// key at the same index.
void TFrameMultiline::FreeElements() {
  FreePartElements();
  for (TTextElement* e : mElements)
    if (e) e->Free();
  mElements.clear();
  mElementKeys.clear();
}

// Part elements cover pieces of runs that a line break has cut. They are found again by run number
// and offsets alone, so whatever changes the runs or the breaks has to drop them; BuildRuns,
// CreateElements and Wrap do so.
void TFrameMultiline::FreePartElements() {
  for (const TPartElement& p : mPartElements) p.Element->Free();
  mPartElements.clear();
}

// The runs must be built before wrapping, since Wrap measures with the widths and elements that
// BuildRuns leaves behind.
void TFrameMultiline::SetText(const std::u16string& text) {
  mText = text;
  mSelStart = mSelEnd = 1;
  BuildRuns();
  Wrap();
  Invalidate();
}

// A negative mLineHeight means not measured yet. The result is kept until SetFont resets it.
int32_t TFrameMultiline::LineHeight() {
  if (mLineHeight < 0) {
    TTextFontMetrics metrics;
    if (TDrawFrame* f = Frame()) f->GetFontMetrics(mFont, metrics);
    mLineHeight = metrics.Height;
  }
  return mLineHeight;
}

// Start is 1-based and mSelEnd is exclusive, so Length() + 1 stands for the place after the last
// character. In a text of 5 characters, start 3 with length 10 is cut to end 6 and selects
// characters 3 to 5. A negative length selects nothing.
void TFrameMultiline::SetSelection(int32_t start, int32_t length) {
  const int32_t last = Length() + 1;
  start = std::clamp(start, 1, last);
  const int32_t end = std::clamp(start + std::max(length, 0), start, last);
  if (start == mSelStart && end == mSelEnd) return;
  mSelStart = start;
  mSelEnd = end;
  Invalidate();
}

std::u16string TFrameMultiline::GetSelectedText() const {
  return mText.substr(static_cast<size_t>(mSelStart - 1), static_cast<size_t>(mSelEnd - mSelStart));
}

// Leaves the selection collapsed in front of the inserted text; placing the caret after it is up
// to the caller. The removed string is written before text is read, so the two must not be the
// same object.
void TFrameMultiline::ReplaceSelection(const std::u16string& text, std::u16string& removed) {
  removed = GetSelectedText();
  mText.replace(static_cast<size_t>(mSelStart - 1), static_cast<size_t>(mSelEnd - mSelStart), text);
  mSelEnd = mSelStart;
  BuildRuns();
  Wrap();
  Invalidate();
}

// The runs do not depend on the font and stay as they are; the line height, the elements and the
// line breaks are made anew.
void TFrameMultiline::SetFont(const TFontParams& font) {
  mFont = font;
  mLineHeight = -1;
  // CreateElements reuses elements by comparing text and direction but not the font, so old ones
  // left here would live on.
  FreeElements();  // laid out for the old font
  CreateElements();
  Wrap();
  Invalidate();
}

// Runs and elements do not depend on wrapping, so just the line breaks are worked out again.
void TFrameMultiline::SetWordWrap(bool wrap) {
  if (wrap == mWordWrap) return;
  mWordWrap = wrap;
  Wrap();
  Invalidate();
}

// The paragraph direction feeds the level resolver, so the runs are rebuilt and not merely wrapped
// again.
void TFrameMultiline::SetRightToLeft(bool rtl) {
  if (rtl == mRightToLeft) return;
  mRightToLeft = rtl;
  BuildRuns();
  Wrap();
  Invalidate();
}

// Line breaks depend on the width alone. Wrap records the width it used in mLastWidth, so a change
// of height costs no new wrapping.
void TFrameMultiline::AfterResize() {
  TFrameControl::AfterResize();
  if (mWidth != mLastWidth) Wrap();
}

// --- runs -----------------------------------------------------------------------------------------

void TFrameMultiline::AddRunCallback(void* data, int32_t start, int32_t length, uint32_t run) {
  auto* self = static_cast<TFrameMultiline*>(data);
  TMemoRun r;
  const TBiDiRun b = BiDiRunFromValue(run);
  r.Level = b.Level;
  r.Kind = b.BiDiType;
  r.InitialKind = b.InitialType;
  r.Start = start;
  r.Length = length;
  // The first character decides the class of the whole run. Space runs are the places where
  // FindBreak may break a line and where the word moves of the caret stop. Start is 1-based, hence
  // the subtraction.
  r.Class = BiDiCharClass(self->mText[static_cast<size_t>(start - 1)]) == kBiDiWS ? kRunClassSpace : 0;
  self->mRuns.push_back(r);
}

// Splits the text into runs, joins cut surrogate pairs, resolves the levels and makes the
// elements. mRuns and mBiDi stay parallel, index for index, because VisualOrder applies run
// numbers to mBiDi. An empty text ends with no runs and no elements.
void TFrameMultiline::BuildRuns() {
  FreePartElements();
  mRuns.clear();
  mBiDi.clear();
  if (mText.empty()) {
    FreeElements();
    return;
  }
  SplitBiDiRuns(mText, 1, Length(), &AddRunCallback, this);
  // A surrogate pair's halves are classed apart by the unit table: keep them in one run.
  for (size_t i = 1; i < mRuns.size();) {
    // The loop starts at the second run, so there is a character in front of Start. With a pair at
    // characters 3 and 4 and a run starting at 4, this reads unit 3 (the low half) and the next
    // test reads unit 2 (the high half).
    const char16_t first = mText[static_cast<size_t>(mRuns[i].Start - 1)];
    if (IsLowSurrogate(first) && IsHighSurrogate(mText[static_cast<size_t>(mRuns[i].Start - 2)])) {
      // The whole run is joined to the one before it, which keeps its own class. The index stays
      // put, so that the run that moves into this place is tested as well.
      mRuns[i - 1].Length += mRuns[i].Length;
      mRuns.erase(mRuns.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (const TMemoRun& r : mRuns) mBiDi.push_back(BiDiOf(r));
  // The resolver works on mBiDi; its results are copied back to the runs when it reports a
  // positive count, and otherwise the runs keep the levels they were split with.
  if (ResolveBiDiLevels(mBiDi, 0, mRightToLeft ? kBiDiRightToLeft : kBiDiLeftToRight, RunCount()) > 0) {
    for (size_t i = 0; i < mRuns.size(); ++i) {
      mRuns[i].Level = mBiDi[i].Level;
      mRuns[i].Kind = mBiDi[i].BiDiType;
      mRuns[i].InitialKind = mBiDi[i].InitialType;
    }
  }
  CreateElements();
}

// Makes one element per run and reuses the old ones at both ends of the text, so an edit in the
// middle lays out little more than the runs it touched. Changing "one two" to "one twos" keeps the
// elements of "one" and the space and creates one for "twos". Without a frame no elements are
// kept.
void TFrameMultiline::CreateElements() {
  TDrawFrame* f = Frame();
  if (!f) {
    FreeElements();
    return;
  }
  FreePartElements();
  // Swapping moves the old elements and keys aside and lets the vectors keep their buffers from
  // one edit to the next.
  mOldElements.swap(mElements);
  mOldKeys.swap(mElementKeys);
  std::vector<TTextElement*>& old = mOldElements;
  const size_t n = mRuns.size(), m = old.size();
  mElements.assign(n, nullptr);
  mElementKeys.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const TMemoRun& r = mRuns[i];
    // The direction is part of the key, since the same characters need another element once their
    // run is laid out the other way.
    mElementKeys[i] = TElementKey{r.Start, r.Length, static_cast<uint8_t>(RunOverride(BiDiOf(r)))};
  }
  const std::u16string_view now(mText), then(mLaidText);
  // Compares the characters and not the start, because runs behind an edit have the same text at
  // shifted places. Each key is applied to the text it was made for: the new keys to mText, the
  // old ones to mLaidText.
  auto same = [&](size_t run, size_t previous) {
    const TElementKey &a = mElementKeys[run], &b = mOldKeys[previous];
    return old[previous] && a.Direction == b.Direction && a.Length == b.Length &&
           now.substr(static_cast<size_t>(a.Start - 1), static_cast<size_t>(a.Length)) ==
               then.substr(static_cast<size_t>(b.Start - 1), static_cast<size_t>(b.Length));
  };
  // Clearing the old slot passes ownership on; what is still set in it after both scans gets
  // freed.
  auto take = [&](size_t run, size_t previous) {
    mElements[run] = old[previous];
    old[previous] = nullptr;
  };
  size_t head = 0;
  while (head < n && head < m && same(head, head)) take(head, head), ++head;
  // Both limits subtract head, so the scan from the end never reaches runs that the scan from the
  // start has matched. If 2 new runs were both matched from the start, n - head is 0 and nothing
  // is taken here.
  for (size_t tail = 0; tail < n - head && tail < m - head && same(n - 1 - tail, m - 1 - tail); ++tail)
    take(n - 1 - tail, m - 1 - tail);
  for (TTextElement* e : old)
    if (e) e->Free();
  old.clear();
  // The next call needs the text that the current keys index. The view named then points into
  // mLaidText, so this assignment must follow the last comparison.
  mLaidText = mText;
  for (size_t i = 0; i < n; ++i) {
    TMemoRun& r = mRuns[i];
    if (!mElements[i])
      mElements[i] = f->CreateTextElement(mFont, mElementKeys[i].Direction,
                                          mText.substr(static_cast<size_t>(r.Start - 1), static_cast<size_t>(r.Length)));
    // The runs were built anew, so the width is fetched for reused elements too.
    r.Width = mElements[i]->GetTextWidth();
  }
}

// Run numbers out of range, such as the -1 that RunOfChar gives for an empty text, count as
// left-to-right.
bool TFrameMultiline::IsRightToLeftRun(int32_t run) const {
  return run >= 0 && run < RunCount() && IsOddLevel(mRuns[static_cast<size_t>(run)].Level);
}

// Finds the first run that starts after the index and steps back one. With runs starting at 1, 4
// and 5, index 4 finds the third run and yields run 1. An index past the end belongs to the last
// run, and an empty text gives -1.
int32_t TFrameMultiline::RunOfChar(int32_t index) const {
  if (mRuns.empty()) return -1;
  if (index > Length()) return RunCount() - 1;
  auto it = std::upper_bound(mRuns.begin(), mRuns.end(), index,
                             [](int32_t i, const TMemoRun& r) { return i < r.Start; });
  return std::max<int32_t>(0, static_cast<int32_t>(it - mRuns.begin()) - 1);
}

int32_t TFrameMultiline::NextRunOfChar(int32_t index) const {
  const int32_t r = RunOfChar(index);
  return r < 0 ? -1 : NextRun(r);
}

int32_t TFrameMultiline::PrevRunOfChar(int32_t index) const {
  const int32_t r = RunOfChar(index);
  return r < 0 ? -1 : PrevRun(r);
}

// Works like RunOfChar on the first characters of the lines. A character at a break belongs to the
// line it starts, and the place after the text belongs to the last line. Without lines the result
// is -1.
int32_t TFrameMultiline::LineOfChar(int32_t index) const {
  if (mLines.empty()) return -1;
  auto it = std::upper_bound(mLines.begin(), mLines.end(), index,
                             [](int32_t i, const TLineInfo& l) { return i < l.FirstChar; });
  return std::max<int32_t>(0, static_cast<int32_t>(it - mLines.begin()) - 1);
}

// --- wrapping -------------------------------------------------------------------------------------

int32_t TFrameMultiline::PartWidth(int32_t run, int32_t from, int32_t to) {
  // The range is 0-based within the run and excludes its end. A whole run takes its stored width;
  // a part is measured by the element, which counts characters from 1.
  const TMemoRun& r = mRuns[static_cast<size_t>(run)];
  if (from <= 0 && to >= r.Length) return r.Width;
  if (to <= from) return 0;
  TTextElement* e = mElements[static_cast<size_t>(run)];
  SLM_ASSERT(e, "kvFrameMemo: inconsistent runs");
  return e->MeasureRangeCached(from + 1, to - from);
}

// Finds where the line that starts at the given run and offset ends. The result names the place
// where the next line starts and the width of this one; Run equal to the run count means the text
// ends here. Without word wrap the line takes everything that is left.
TFrameMultiline::TBreak TFrameMultiline::FindBreak(int32_t run, int32_t offset, int32_t width) {
  const int32_t count = RunCount();
  TBreak result{count, 0, 0};
  if (!mWordWrap) {
    for (int32_t r = run; r < count; ++r)
      result.Width += PartWidth(r, r == run ? offset : 0, mRuns[static_cast<size_t>(r)].Length);
    return result;
  }
  int32_t x = 0;
  bool haveBreak = false;
  TBreak found;
  int32_t r = run;
  for (; r < count; ++r) {
    const TMemoRun& info = mRuns[static_cast<size_t>(r)];
    const int32_t w = PartWidth(r, r == run ? offset : 0, info.Length);
    // Spaces that begin within the width hang beyond it.
    if (info.Class == kRunClassSpace && x < width) {
      haveBreak = true;
      // The next line starts behind the spaces, and the width is that of the text before them.
      // With width 50 and runs "hello" 30, space 5 and "world" 30, x is 30 at the space, so the
      // break becomes run 2 with width 30, and it is used when "world" would reach 65.
      found = TBreak{r + 1, 0, x};
    }
    // This test follows the recording of the break, so a space run that is itself too wide still
    // ends the line behind it.
    if (x + w > width) break;
    x += w;
  }
  if (r >= count) return TBreak{count, 0, x};
  if (haveBreak) {
    // The space run that overflowed was the last one: the line takes it too, and the text ends
    // without an empty line after it.
    if (found.Run >= count) found = TBreak{count, 0, found.Width};
    return found;
  }
  // Cut inside the run that did not fit.
  SLM_ASSERT(mElements[static_cast<size_t>(r)], "kvFrameMemo: inconsistent runs");
  const TMemoRun& info = mRuns[static_cast<size_t>(r)];
  const int32_t from = r == run ? offset : 0;
  // No spaces offered a break, so a long word is cut by characters. With room 25 and characters 10
  // wide, the widths 10 and 20 fit and 30 does not, so fit becomes 2.
  const int32_t room = width - x;
  int32_t fit = 0;
  while (from + fit < info.Length && PartWidth(r, from, from + fit + 1) <= room) ++fit;
  // Never between the halves of a surrogate pair.
  if (fit > 0 && from + fit < info.Length && IsLowSurrogate(mText[static_cast<size_t>(info.Start - 1 + from + fit)])) --fit;
  // When the run is not the first on the line, a fit of 0 moves it whole to the next line. At the
  // line's start something must be taken, or Wrap would produce the same empty line forever.
  if (fit == 0 && r == run) {
    // Not even one character fits at the line's start: it takes one anyway.
    fit = 1;
    if (from + 1 < info.Length && IsHighSurrogate(mText[static_cast<size_t>(info.Start - 1 + from)]) &&
        IsLowSurrogate(mText[static_cast<size_t>(info.Start + from)]))
      fit = 2;
  }
  // A line cut inside a word reports the full width, even if its characters fill a little less.
  TBreak cut{r, from + fit, width};
  // A cut at the end of a run is turned into the start of the next one. An offset above 0
  // therefore means a break inside a run, which Wrap relies on.
  if (cut.Offset >= info.Length) cut = TBreak{r + 1, 0, width};
  if (cut.Run >= count) cut.Run = count, cut.Offset = 0;
  return cut;
}

// Rebuilds the lines from the runs for the current width. It needs the runs and their elements up
// to date, and leaves no lines when the width is not positive or the text is empty.
void TFrameMultiline::Wrap() {
  mLastWidth = mWidth;
  FreePartElements();
  // The width vectors of the old lines are emptied and set aside for the new ones, which saves
  // allocating them at each wrap.
  for (TLineInfo& l : mLines) {
    l.PartWidths.clear();
    mSpareWidths.push_back(std::move(l.PartWidths));
  }
  mLines.clear();
  if (mWidth <= 0 || mRuns.empty()) return;
  const int32_t count = RunCount();
  int32_t run = 0, offset = 0;
  for (;;) {
    SLM_ASSERT(run < count, "kvFrameMemo: inconsistent runs");
    TLineInfo line;
    if (!mSpareWidths.empty()) {
      line.PartWidths = std::move(mSpareWidths.back());
      mSpareWidths.pop_back();
    }
    line.FirstChar = mRuns[static_cast<size_t>(run)].Start + offset;
    line.FirstRun = run;
    line.Offset = offset;
    const TBreak b = FindBreak(run, offset, mWidth);
    line.Width = b.Width;
    // A break inside a run leaves that run on both lines. A break at run 2, offset 3 makes run 2
    // the last part here, up to 3, and the next line starts there; a break at run 2, offset 0
    // makes run 1 the last part.
    const int32_t last = b.Offset > 0 ? b.Run : b.Run - 1;
    for (int32_t r = run; r <= last && r < count; ++r) {
      const int32_t from = r == run ? offset : 0;
      const int32_t to = r == b.Run ? b.Offset : mRuns[static_cast<size_t>(r)].Length;
      // There is one entry per run from FirstRun on, so the part of run r is at r - FirstRun.
      // Hanging spaces are included, and the entries can add up to more than the line's Width.
      line.PartWidths.push_back(PartWidth(r, from, to));
    }
    mLines.push_back(std::move(line));
    if (b.Run >= count) break;
    run = b.Run;
    offset = b.Offset;
  }
}

// Counts the characters of a line that would start at index, leaving mLines untouched. If the
// break falls on a run starting at 7 with offset 2, the next line starts at 9, and a line from 1
// holds 8 characters. Bad input gives 0.
int32_t TFrameMultiline::MeasureLine(int32_t index, int32_t width) {
  const int32_t run = RunOfChar(index);
  if (run < 0 || index > Length() || width <= 0) return 0;
  const int32_t offset = index - mRuns[static_cast<size_t>(run)].Start;
  const TBreak b = FindBreak(run, offset, width);
  const int32_t end = b.Run >= RunCount() ? Length() + 1 : mRuns[static_cast<size_t>(b.Run)].Start + b.Offset;
  return end - index;
}

int32_t TFrameMultiline::GetPreferredWidth() {
  int32_t w = 0;
  for (const TMemoRun& r : mRuns) w += r.Width;
  return w;
}

// Uses the existing lines when they were made for this width and otherwise counts lines by
// measuring, without disturbing the layout. An empty paragraph still takes one line. The step of
// at least 1 keeps the count moving if MeasureLine returns 0.
int32_t TFrameMultiline::GetPreferredHeight(int32_t width) {
  const int32_t h = LineHeight();
  if (!mWordWrap) return h;
  if (width == mWidth && mLastWidth == mWidth) return h * std::max<int32_t>(1, LineCount());
  int32_t lines = 0;
  if (width > 0)
    for (int32_t index = 1; index <= Length(); ++lines) index += std::max(1, MeasureLine(index, width));
  return h * std::max(1, lines);
}

// --- lines in visual order ------------------------------------------------------------------------

void TFrameMultiline::PartRange(int32_t line, int32_t run, int32_t& from, int32_t& to) const {
  // Gives the piece of a run that lies on a line, as 0-based offsets with the end excluded. For a
  // run cut at 3 and 6 over three lines, the middle line starts at offset 3 and the next one at 6,
  // so the piece is 3 to 6.
  const TLineInfo& l = mLines[static_cast<size_t>(line)];
  from = run == l.FirstRun ? l.Offset : 0;
  to = mRuns[static_cast<size_t>(run)].Length;
  if (line + 1 < LineCount()) {
    const TLineInfo& next = mLines[static_cast<size_t>(line + 1)];
    if (run == next.FirstRun) to = next.Offset;
  }
}

std::vector<int32_t> TFrameMultiline::VisualRuns(int32_t line) const { return VisualOrder(line); }

// Returns a reference to the shared mOrder, which the next call overwrites. A loop over the result
// must not call this or PartLeft again; VisualRuns returns a copy instead.
const std::vector<int32_t>& TFrameMultiline::VisualOrder(int32_t line) const {
  const TLineInfo& l = mLines[static_cast<size_t>(line)];
  ReorderBiDiRuns(mBiDi, l.FirstRun, static_cast<int32_t>(l.PartWidths.size()), mOrder);
  return mOrder;
}

// Adds up the parts drawn to the left of the run. The order is the visual one, so in mixed text a
// run that comes later in the text may lie further left.
int32_t TFrameMultiline::PartLeft(int32_t line, int32_t run) const {
  const TLineInfo& l = mLines[static_cast<size_t>(line)];
  int32_t x = 0;
  for (int32_t r : VisualOrder(line)) {
    if (r == run) break;
    x += l.PartWidths[static_cast<size_t>(r - l.FirstRun)];
  }
  return x;
}

// A whole run uses its own element; a cut one gets an element for just that piece, made at the
// first request and kept in mPartElements. The paragraph keeps ownership, and the pointer is good
// until the next wrap or rebuild of the runs.
TTextElement* TFrameMultiline::PartElement(int32_t run, int32_t from, int32_t to) {
  const TMemoRun& r = mRuns[static_cast<size_t>(run)];
  TTextElement* e = mElements[static_cast<size_t>(run)];
  if (!e || (from == 0 && to == r.Length)) return e;
  for (const TPartElement& p : mPartElements)
    if (p.Run == run && p.From == from && p.To == to) return p.Element;
  e = Frame()->CreateTextElement(mFont, mElementKeys[static_cast<size_t>(run)].Direction,
                                 mText.substr(static_cast<size_t>(r.Start - 1 + from), static_cast<size_t>(to - from)));
  mPartElements.push_back(TPartElement{run, from, to, e});
  return e;
}

// Returns the rectangle in the paragraph's own coordinates. Index Length() + 1 gives a rectangle
// of no width at the far edge of the last character, which is where a caret at the end stands.
// Without lines the result is an empty rectangle.
TRect TFrameMultiline::GetCharRect(int32_t index) {
  if (mLines.empty()) return TRect{};
  index = std::clamp(index, 1, Length() + 1);
  const int32_t run = RunOfChar(index);
  const int32_t line = LineOfChar(index);
  const int32_t h = LineHeight();
  TRect rect{0, line * h, 0, (line + 1) * h};
  int32_t from, to;
  PartRange(line, run, from, to);
  const int32_t left = PartLeft(line, run);
  TTextElement* e = PartElement(run, from, to);
  SLM_ASSERT(e, "kvFrameMemo: inconsistent runs");
  // Turns the paragraph index into one within the part: with a run starting at 5 and a part from
  // offset 2, index 8 is the part's character 2.
  const int32_t inPart = index - mRuns[static_cast<size_t>(run)].Start - from + 1;  // 1-based
  int32_t a = 0, b = 0;
  if (index > Length()) {
    e->GetCharBounds(to - from, a, b);
    a = b;
  } else {
    e->GetCharBounds(inPart, a, b);
  }
  // The first edge of a right-to-left character may be the right one, so the two are sorted.
  rect.Left = left + std::min(a, b);
  rect.Right = left + std::max(a, b);
  // Spaces that hang beyond the wrap width would otherwise place the caret outside the paragraph.
  if (mWordWrap) {
    rect.Left = std::clamp(rect.Left, 0, mWidth);
    rect.Right = std::clamp(rect.Right, 0, mWidth);
  }
  return rect;
}

// Finds the caret position for a point, as the number of characters in front of it. pastEnd tells
// that the point hit the end of a line while the text goes on; that same position is also the
// start of the next line, so the caller has to choose.
bool TFrameMultiline::HitTest(const TPoint& point, int32_t& position, bool& pastEnd) {
  pastEnd = false;
  if (mLines.empty()) return false;
  const int32_t h = std::max(1, LineHeight());
  const int32_t y = std::clamp(point.Y, 0, std::max(0, mHeight - 1));
  const int32_t line = std::clamp(y / h, 0, LineCount() - 1);
  const TLineInfo& l = mLines[static_cast<size_t>(line)];
  int32_t lineLeft = 0;
  if (Alignment == kMemoAlignCenter) lineLeft = (mWidth - l.Width) / 2;
  else if (Alignment == kMemoAlignRight) lineLeft = mWidth - l.Width;
  const std::vector<int32_t>& order = VisualOrder(line);
  // The part containing x, else the one whose nearer edge is closest.
  int32_t best = -1, bestLeft = 0, bestDistance = INT32_MAX;
  int32_t x = lineLeft;
  for (int32_t r : order) {
    const int32_t w = l.PartWidths[static_cast<size_t>(r - l.FirstRun)];
    // The distance is 0 inside the part. For a part at 10 with width 20, X 5 gives 5 and X 30
    // gives 1: the right edge is excluded, so a point on it goes to the part that starts there, if
    // there is one.
    const int32_t distance = point.X < x ? x - point.X : point.X >= x + w ? point.X - (x + w) + 1 : 0;
    if (distance < bestDistance) {
      best = r;
      bestLeft = x;
      bestDistance = distance;
    }
    x += w;
  }
  if (best < 0) return false;
  int32_t from, to;
  PartRange(line, best, from, to);
  TTextElement* e = PartElement(best, from, to);
  int32_t caret = 0;
  if (e) e->HitTestCaret(point.X - bestLeft, caret);
  // A run starting at 5, an offset of 0 and a caret 2 characters into the part give 4 + 0 + 2 = 6,
  // the place in front of character 7.
  position = mRuns[static_cast<size_t>(best)].Start - 1 + from + caret;
  const int32_t lastRun = l.FirstRun + static_cast<int32_t>(l.PartWidths.size()) - 1;
  pastEnd = best == lastRun && from + caret == to && position < Length();
  return true;
}

// Unlike HitTest, the height is limited to the lines themselves and not to the control. Points
// left of a line give its start and points beyond its width its end.
bool TFrameMultiline::HitTestClamped(const TPoint& point, int32_t& position) {
  if (mLines.empty()) return false;
  const int32_t h = std::max(1, LineHeight());
  TPoint p{point.X, std::clamp(point.Y, 0, LineCount() * h - 1)};
  const int32_t line = p.Y / h;
  const TLineInfo& l = mLines[static_cast<size_t>(line)];
  if (p.X < 0) {
    position = l.FirstChar - 1;
    return true;
  }
  if (p.X >= l.Width) {
    // Before the line's break character; the last line to the paragraph's end.
    position = line + 1 < LineCount() ? mLines[static_cast<size_t>(line + 1)].FirstChar - 2 : Length();
    return true;
  }
  bool pastEnd = false;
  return HitTest(p, position, pastEnd);
}

// --- painting -------------------------------------------------------------------------------------

void TFrameMultiline::DrawRun(TDrawSurface* surface, int32_t line, int32_t run, int32_t x, int32_t y) {
  int32_t from, to;
  PartRange(line, run, from, to);
  if (to <= from) return;
  TTextElement* e = PartElement(run, from, to);
  if (!e) return;
  SLM_ASSERT(e->CharCount() >= to - from, "kvFrameMemo: inconsistent runs");
  const TMemoRun& r = mRuns[static_cast<size_t>(run)];
  const int32_t h = LineHeight();
  const int32_t w = e->GetTextWidth();
  const int32_t partStart = r.Start + from;  // 1-based
  const int32_t partEnd = partStart + (to - from);
  const TRect whole{x, y, x + w, y + h};
  // Cuts the selection down to this part; both ranges are 1-based with the end excluded. An empty
  // overlap is drawn in one go.
  const int32_t selFrom = std::max(mSelStart, partStart), selTo = std::min(mSelEnd, partEnd);
  if (selFrom >= selTo) {
    surface->DrawTextElement(e, TPoint{x, y}, whole);
  } else {
    int32_t a0, a1, b0, b1;
    e->GetCharBounds(selFrom - partStart + 1, a0, a1);
    if (selTo < partEnd) {
      e->GetCharBounds(selTo - partStart + 1, b0, b1);
    } else {
      // The output arguments are swapped on purpose: b0 must receive the edge where the selection
      // ends, which here is the second edge of the last character.
      e->GetCharBounds(to - from, b1, b0);  // the part's last character's second edge
    }
    // In right-to-left text the selection's start lies to the right of its end, so the edges are
    // sorted.
    const int32_t left = x + std::min(a0, b0), right = x + std::max(a0, b0);
    // The same element is drawn three times at the same origin with different clip rectangles. The
    // characters keep their places and shapes whatever is selected, which separate elements for
    // the pieces would not ensure.
    surface->DrawTextElement(e, TPoint{x, y}, TRect{x, y, left, y + h});
    surface->DrawTextElement(e, TPoint{x, y}, TRect{right, y, x + w, y + h});
    // The element is reused by later paints, so its colours are changed for the selected stretch
    // and put back afterwards.
    const TFontParams saved = e->FontParams();
    TControlStyles* styles = GetStyles();
    e->SetFontColors(styles->SelectionFont.TextColor, Color32ToRGB24(styles->HighlightColor), kFontBackOpaque);
    surface->FillRect(TRect{left, y, right, y + h}, styles->HighlightColor);
    surface->DrawTextElement(e, TPoint{x, y}, TRect{left, y, right, y + h});
    e->SetFontColors(saved.TextColor, saved.BackColor, saved.BackMode);
  }
}

// Walks the parts of each line from left to right and advances by the stored widths, the same ones
// that PartLeft and HitTest add up.
void TFrameMultiline::Paint(TDrawSurface* surface) {
  const int32_t h = LineHeight();
  for (int32_t line = 0; line < LineCount(); ++line) {
    const TLineInfo& l = mLines[static_cast<size_t>(line)];
    int32_t x = 0;
    for (int32_t r : VisualOrder(line)) {
      DrawRun(surface, line, r, x, line * h);
      x += l.PartWidths[static_cast<size_t>(r - l.FirstRun)];
    }
  }
}

// --- the memo -------------------------------------------------------------------------------------

namespace {

constexpr uint8_t kModShift = 2;
constexpr uint8_t kModAlt = 4;
constexpr uint8_t kModCtrl = 8;
constexpr uint8_t kMouseLeftHeld = 0x10;

// Alt-code states.
// The tag the memo's context-menu choices arrive with.
constexpr int32_t kMemoMenuTag = 116;

// HandleAltCode sets Started when Alt goes down. The first digit leads to LeadingZero or
// Collecting, a key that is no digit to Broken, and the release of Alt to Done.
constexpr uint8_t kAltNone = 0;
constexpr uint8_t kAltStarted = 1;
constexpr uint8_t kAltLeadingZero = 2;
constexpr uint8_t kAltCollecting = 3;
constexpr uint8_t kAltBroken = 4;
constexpr uint8_t kAltDone = 5;

// The index is 0-based and out of range values give false, so callers can probe two units before a
// caret or at the end of the text without a check of their own.
bool IsPairAt(const std::u16string& s, int32_t i) {
  return i >= 0 && i + 1 < static_cast<int32_t>(s.size()) && IsHighSurrogate(s[static_cast<size_t>(i)]) &&
         IsLowSurrogate(s[static_cast<size_t>(i + 1)]);
}

// Length of the line break at i (CR, LF, CR LF, LF CR), 0 for none.
int32_t LineBreakAt(const std::u16string& s, size_t i) {
  const char16_t c = s[i];
  if (c != u'\r' && c != u'\n') return 0;
  // Two different break characters in a row make one break, two equal ones make two. So CR LF
  // counts as one paragraph break, while LF LF leaves an empty paragraph between.
  if (i + 1 < s.size() && (s[i + 1] == u'\r' || s[i + 1] == u'\n') && s[i + 1] != c) return 2;
  return 1;
}

}  // namespace

// Drops null characters and replaces lone surrogate halves with U+FFFD, so that the text holds
// whole pairs only. Line breaks are left in place, since InsertText splits at them.
std::u16string CleanPastedText(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0) continue;
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      out += c;
      out += text[++i];
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      out += u'\uFFFD';
    } else {
      out += c;
    }
  }
  return out;
}

// --- undo -----------------------------------------------------------------------------------------

TMemoUndo::TMemoUndo(TFrameMemo* memo) : mMemo(memo) { mSteps.reserve(4); }

// The first mCount entries of mSteps can be undone and the mRedo entries behind them redone. A new
// step cuts off the latter: after two undos out of five steps, mCount 3 and mRedo 2 become 4 and
// 0.
TMemoUndo::TStep& TMemoUndo::Append(const TMemoPos& start) {
  mSteps.resize(static_cast<size_t>(mCount));
  mSteps.push_back(TStep{start, start, {}});
  ++mCount;
  mRedo = 0;
  return mSteps.back();
}

// Records a change just before it is made, while the memo still holds the old text and selection.
// Kind 1 is an insertion or the removal of a longer selection, 3 a deletion backwards by one
// character and 4 one forwards. A step holds the range from Start to Caret and the text to put in
// its place.
void TMemoUndo::InDel(const std::u16string& text) {
  if (Busy) return;
  const TMemoPos a = mMemo->Anchor(), c = mMemo->Caret();
  const TMemoPos start = std::min(a, c);
  uint8_t kind = 1;
  if (text.empty()) kind = mMemo->IsBackwardChar() ? 3 : mMemo->IsForwardChar() ? 4 : 1;
  // Typing goes on with an open typing step, and single deletions with an open deletion step in
  // either direction. BreakGroup and the state 2 set by UndoRedo keep the next change from
  // joining.
  const bool goesOn = (mState == 1 && kind == 1) || ((mState == 3 || mState == 4) && (kind == 3 || kind == 4));
  TStep& step = goesOn ? mSteps[static_cast<size_t>(mCount - 1)] : Append(start);
  const std::u16string selected = mMemo->GetSelectedText();
  switch (kind) {
    case 1:
      if (!(a == c)) step.Text = selected;
      break;
    case 3:
      // The deleted character stood in front of those gathered so far. Deleting backwards from the
      // end of "abc" collects "c" and then "bc", and Start moves left each time.
      step.Start = c;
      step.Text = selected + step.Text;
      break;
    case 4:
      // Deleting forwards leaves the caret where it is, so the characters are gathered in reading
      // order: "b", then "bc".
      step.Start = a;
      step.Text += selected;
      break;
    default:
      SLM_FAIL("TMemoUndo.InDel: case fState of...");
  }
  mState = kind;
}

// Closes the range of the step that InDel opened: the caret now stands behind the inserted text.
// It must be called after the change, with a step recorded.
void TMemoUndo::StoreCaret() {
  if (Busy) return;
  mSteps[static_cast<size_t>(mCount - 1)].Caret = mMemo->Caret();
}

// Undo needs more than one step, so the oldest one stays in place. Busy blocks both directions.
bool TMemoUndo::CanUndo(bool redo) const { return !Busy && (redo ? mRedo > 0 : mCount > 1); }

// Swaps the text of a step with what stands in the document, so the same step then serves the
// other direction. For "abc" typed at 0 the step covers 0 to 3 with an empty text; undo removes
// "abc" and stores it with caret 0, and redo inserts it again and restores caret 3.
bool TMemoUndo::UndoRedo(bool redo) {
  if (!CanUndo(redo)) return false;
  // ReplaceSelection calls InDel and StoreCaret again. Busy makes both return at once; a recorded
  // step would resize mSteps under the reference taken below.
  Busy = true;
  // Undo takes the last step of the undoable part, redo the first one behind it.
  TStep& step = mSteps[static_cast<size_t>(redo ? mCount : mCount - 1)];
  mMemo->SetSelection(step.Start, step.Caret);
  std::u16string removed;
  mMemo->ReplaceSelection(step.Text, removed);
  step.Text = removed;
  step.Caret = mMemo->Caret();
  mCount += redo ? 1 : -1;
  mRedo += redo ? -1 : 1;
  // State 2 matches no kind of change, so the next edit opens a step of its own.
  mState = 2;
  Busy = false;
  return true;
}

// --- caret ----------------------------------------------------------------------------------------

TFrameMemoCaret::TFrameMemoCaret(TDrawFrame* frame, TFrameMemo* memo) : TFrameControl(frame), mMemo(memo) {}

void TFrameMemoCaret::Paint(TDrawSurface* surface) {
  if (!mShown) return;
  const TArgbColor window = GetStyles() ? GetStyles()->WindowColor : 0xFFFFFFFF;
  // Draws a line one pixel wide in the middle of the control, in the inverse of the window colour
  // with full opacity. White 0xFFFFFFFF inverts to 0 and becomes opaque black.
  surface->FillRect(TRect{mWidth / 2, 0, mWidth / 2 + 1, mHeight}, 0xFF000000 | ~window);
}

// Without the focus the caret is hidden whatever the caller asks for.
void TFrameMemoCaret::SetShown(bool shown) {
  if (mMemo->Focused() && shown != mShown) {
    mShown = shown;
    Invalidate();
  } else if (!mMemo->Focused() && mShown) {
    mShown = false;
    Invalidate();
  }
  UpdateIME();
}

void TFrameMemoCaret::RefreshTick() {
  TFrameControl::RefreshTick();
  // The caret is shown in even half seconds since the last reset: from 0 to 499 ms on, from 500 to
  // 999 ms off.
  SetShown(((GetTickMs() - mBlinkStart) / 500) % 2 == 0);
}

// Restarts the blink with the visible half, so the caret does not vanish while it is being moved.
void TFrameMemoCaret::ResetBlink() {
  mBlinkStart = GetTickMs();
  SetShown(true);
}

// Reports the screen position of the selection's start, or a default point together with focused
// false.
void TFrameMemoCaret::UpdateIME() {
  TFormServices* services = GetControlFormServices(mMemo);
  if (!services || mMemo->ParagraphCount() == 0) return;
  const bool focused = mMemo->Focused();
  TPoint screen;
  if (focused) {
    const TMemoPos start = std::min(mMemo->Anchor(), mMemo->Caret());
    TFrameMultiline* para = mMemo->mParagraphs[static_cast<size_t>(start.Y)];
    const TRect r = para->GetCharRect(start.X + 1);
    para->ClientToScreen(r.Left, r.Top, screen);
  }
  services->SetPointerPosition(focused, screen);
}

// Selects the run holding the character in front of the point and starts the click count that
// MouseDown uses to tell a third click. At position 0 there is no such character, and the
// selection stays as it is.
void TFrameMemoCaret::SelectRunAt(const TPoint& local) {
  mDoubleTime = GetTickMs();
  mDoublePoint = local;
  mClicks = 0;
  const TMemoPos p = PositionAtContainerPoint(local);
  if (p.X == 0) return;
  TFrameMultiline* para = mMemo->mParagraphs[static_cast<size_t>(p.Y)];
  const TMemoRun& run = para->Run(para->RunOfChar(p.X));
  mMemo->SetSelection(TMemoPos{run.Start - 1, p.Y}, TMemoPos{run.Start - 1 + run.Length, p.Y});
}

void TFrameMemoCaret::MouseDown(TMouseData* mouse, const TPoint& local) {
  if (mouse->Button != kButtonLeft) return;
  const uint32_t now = GetTickMs();
  // Within 500 ms of a double click, a further click on the same spot selects all the text. One
  // elsewhere is counted and then places the caret as usual, and a click after that selects a run
  // again. A negative count switches this off.
  if (mClicks >= 0 && now - mDoubleTime < 500) {
    if (mClicks == 0) {
      if (local == mDoublePoint) {
        mMemo->SelectAll();
        mDoubleTime = now;
        ++mClicks;
        return;
      }
      mDoubleTime = now;
      ++mClicks;
    } else {
      SelectRunAt(local);
      return;
    }
  }
  TMemoPos p;
  TRect box;
  mMemo->mContainer->GetBoundsRect(box);
  // Points above the text go to its start and points below it to its end, regardless of X.
  if (local.Y < 0) {
    p = TMemoPos{};
  } else if (local.Y >= box.Bottom - box.Top) {
    p = TextEnd();
  } else {
    p = PositionAtContainerPoint(local);
  }
  // With Shift held the anchor stays, so the click extends the selection.
  mMemo->SetSelection((mouse->Shift & kModShift) ? mMemo->Anchor() : p, p);
  if (!mMemo->Focused()) mMemo->SetFocus();
}

TMemoPos TFrameMemoCaret::CaretPos() const { return mMemo->Caret(); }

TMemoPos TFrameMemoCaret::TextEnd() const {
  const int32_t n = mMemo->ParagraphCount();
  if (n == 0) return TMemoPos{};
  return TMemoPos{mMemo->mParagraphs.back()->Length(), n - 1};
}

// Steps over a surrogate pair as one character, and from the start of a paragraph to the end of
// the one before. At the start of the text it returns p unchanged, which DeleteSelectionOrChar
// takes as nothing to delete.
TMemoPos TFrameMemoCaret::PrevChar(const TMemoPos& p) const {
  if (p.X == 0) return p.Y == 0 ? p : TMemoPos{mMemo->mParagraphs[static_cast<size_t>(p.Y - 1)]->Length(), p.Y - 1};
  const std::u16string& s = mMemo->mParagraphs[static_cast<size_t>(p.Y)]->Text();
  return TMemoPos{IsPairAt(s, p.X - 2) ? p.X - 2 : p.X - 1, p.Y};
}

TMemoPos TFrameMemoCaret::NextChar(const TMemoPos& p) const {
  if (mMemo->ParagraphCount() == 0) return p;
  const std::u16string& s = mMemo->mParagraphs[static_cast<size_t>(p.Y)]->Text();
  if (p.X >= static_cast<int32_t>(s.size())) return p.Y + 1 < mMemo->ParagraphCount() ? TMemoPos{0, p.Y + 1} : p;
  return TMemoPos{IsPairAt(s, p.X) ? p.X + 2 : p.X + 1, p.Y};
}

// Walks back over spaces and then over runs that are not spaces until the next space. In "one
// two", position 7 leads to 4, and 4 leads over the space to 0. It stays within the paragraph
// unless p is at its start.
TMemoPos TFrameMemoCaret::WordLeft(const TMemoPos& p) const {
  if (p.X == 0) return PrevChar(p);
  TFrameMultiline* para = mMemo->mParagraphs[static_cast<size_t>(p.Y)];
  int32_t x = p.X;
  bool word = false;
  for (int32_t r = para->RunOfChar(p.X); r >= 0; --r) {
    const TMemoRun& run = para->Run(r);
    if (run.Class == kRunClassSpace) {
      if (word) return TMemoPos{x, p.Y};
      continue;
    }
    x = run.Start - 1;
    word = true;
  }
  return TMemoPos{0, p.Y};
}

// Skips the run that holds the next character, then looks for the first run after a space. In "one
// two", position 0 leads to 4. If no such run follows, it stops at the end of the paragraph.
TMemoPos TFrameMemoCaret::WordRight(const TMemoPos& p) const {
  if (mMemo->ParagraphCount() == 0) return p;
  TFrameMultiline* para = mMemo->mParagraphs[static_cast<size_t>(p.Y)];
  if (p.X >= para->Length()) return NextChar(p);
  bool space = false;
  for (int32_t r = para->RunOfChar(p.X + 1) + 1; r < para->RunCount(); ++r) {
    const TMemoRun& run = para->Run(r);
    if (run.Class == kRunClassSpace)
      space = true;
    else if (space)
      return TMemoPos{run.Start - 1, p.Y};
  }
  return TMemoPos{para->Length(), p.Y};
}

TMemoPos TFrameMemoCaret::LineStart(const TMemoPos& p) const {
  if (p.X == 0 || mMemo->ParagraphCount() == 0) return p;
  TFrameMultiline* para = mMemo->mParagraphs[static_cast<size_t>(p.Y)];
  const int32_t line = para->LineOfChar(p.X);
  if (line < 0) return TMemoPos{0, p.Y};
  return TMemoPos{para->Line(line).FirstChar - 1, p.Y};
}

TMemoPos TFrameMemoCaret::LineEnd(const TMemoPos& p) const {
  if (mMemo->ParagraphCount() == 0) return p;
  TFrameMultiline* para = mMemo->mParagraphs[static_cast<size_t>(p.Y)];
  if (p.X >= para->Length()) return p;
  const int32_t line = para->LineOfChar(p.X + 2);
  // The place in front of the next line's first character is already shown on the next line. So
  // the end of a line is taken one character earlier, before its last character.
  if (line >= 0 && line + 1 < para->LineCount()) return TMemoPos{para->Line(line + 1).FirstChar - 2, p.Y};
  return TMemoPos{para->Length(), p.Y};
}

TMemoPos TFrameMemoCaret::PositionAtContainerPoint(const TPoint& pt) const {
  const int32_t y = mMemo->ParagraphAt(pt.Y);
  if (y < 0) return TMemoPos{};
  TFrameMultiline* para = mMemo->mParagraphs[static_cast<size_t>(y)];
  TPoint at;
  para->GetPosition(at);
  int32_t pos = 0;
  bool past = false;
  // HitTest fails for a paragraph without lines, such as an empty one; the caret then goes to its
  // start.
  if (!para->HitTest(TPoint{pt.X - at.X, pt.Y - at.Y}, pos, past)) return TMemoPos{0, y};
  TMemoPos p{pos, y};
  // At a wrapped line's end the position found would show the caret on the next line, so it steps
  // back one character to stay on the line that was hit.
  return past ? PrevChar(p) : p;
}

// Moves the caret up or down by dy pixels, taking the height from the caret and the column from
// mGoal. The goal survives a series of vertical moves, so passing through a short line does not
// lose the column.
TMemoPos TFrameMemoCaret::Vertical(int32_t dy) {
  if (mMemo->ParagraphCount() == 0) return CaretPos();
  auto charPoint = [&](const TMemoPos& p) {
    TFrameMultiline* para = mMemo->mParagraphs[static_cast<size_t>(p.Y)];
    TPoint at;
    para->GetPosition(at);
    const TRect r = para->GetCharRect(p.X + 1);
    return TRect{r.Left + at.X, r.Top + at.Y, r.Right + at.X, r.Bottom + at.Y};
  };
  const TRect caret = charPoint(CaretPos());
  const TRect goal = charPoint(mGoal);
  const int32_t y = dy < 0 ? caret.Top + dy : caret.Top + dy;
  // Aims at the middle of the target line. A caret from 40 to 60 with dy -20 gives y 20 and a
  // probe at 30, halfway down the line from 20 to 40.
  return PositionAtContainerPoint(TPoint{goal.Left, y + (caret.Bottom - caret.Top) / 2});
}

// GetParagraph(0) creates an empty paragraph if there is none, so the line height is available. A
// page is the height of the visible area, but at least one line.
TMemoPos TFrameMemoCaret::LineUp(bool page) {
  const int32_t h = mMemo->GetParagraph(0)->LineHeight();
  const int32_t step = page ? std::max(h, mMemo->mScrollBox->ClipPanel->Height()) : h;
  return Vertical(-step);
}

TMemoPos TFrameMemoCaret::LineDown(bool page) {
  const int32_t h = mMemo->GetParagraph(0)->LineHeight();
  const int32_t step = page ? std::max(h, mMemo->mScrollBox->ClipPanel->Height()) : h;
  return Vertical(step);
}

bool TFrameMemoCaret::KeyDown(TKeyboardData* key) {
  namespace p = platform;
  // Keypad keys with Alt held type character codes.
  if (key->Kind != kKeyRecordDown || key->Modifiers == kModAlt) return false;
  const bool ctrl = (key->Modifiers & kModCtrl) != 0;
  const TMemoPos at = CaretPos();
  TMemoPos to;
  bool vertical = false;
  switch (key->Key) {
    case p::VK_PRIOR: to = LineUp(true), vertical = true; break;
    case p::VK_NEXT: to = LineDown(true), vertical = true; break;
    case p::VK_UP: to = LineUp(false), vertical = true; break;
    case p::VK_DOWN: to = LineDown(false), vertical = true; break;
    case p::VK_HOME: to = ctrl ? TextStart() : LineStart(at); break;
    case p::VK_END: to = ctrl ? TextEnd() : LineEnd(at); break;
    case p::VK_LEFT: to = ctrl ? WordLeft(at) : PrevChar(at); break;
    case p::VK_RIGHT: to = ctrl ? WordRight(at) : NextChar(at); break;
    default: return false;
  }
  // Must be set before SetSelection, which calls UpdatePosition; that would otherwise make the new
  // place the goal. ScrollToCaret updates the position as well, so the flag is cleared after it.
  mKeepGoal = vertical;
  if (key->Modifiers & kModShift)
    mMemo->SetSelection(mMemo->Anchor(), to);
  else
    mMemo->SetSelection(to, to);
  // SetSelection returns early when nothing changes, for example for Home at the start of a line,
  // and would leave the undo step open. A caret key ends it in either case.
  mMemo->UndoObject()->BreakGroup();
  mMemo->ScrollToCaret();
  mKeepGoal = false;
  return true;
}

void TFrameMemoCaret::MouseInput(TMouseData* mouse) {
  if (mMemo->ParagraphCount() == 0) return;
  TPoint screen, local;
  // The point arrives in the memo's coordinates while the container scrolls inside it, so it is
  // converted by way of the screen.
  mMemo->ClientToScreen(mouse->LocalPt.X, mouse->LocalPt.Y, screen);
  ScreenToControl(mMemo->mContainer, screen, local);
  switch (mouse->Kind) {
    case kMouseDown:
      MouseDown(mouse, local);
      break;
    case kMouseDouble:
      if (mouse->Button == kButtonLeft) SelectRunAt(local);
      break;
    case kMouseWheel:
      // The wheel scrolls vertically unless Alt alone is held, which makes it horizontal.
      mMemo->WheelScroll(mouse->WheelSteps, (mouse->Shift & 0x0F) != kModAlt);
      break;
    case kMouseMove:
      if (mouse->Buttons() & kMouseLeftHeld) mMemo->SetSelection(mMemo->Anchor(), PositionAtContainerPoint(local));
      break;
    default:
      break;
  }
}

// Puts the caret control at mCaret. It lies beside the container in the scroll box, so the places
// of the container and of the paragraph are both added.
void TFrameMemoCaret::UpdatePosition() {
  const TMemoPos c = CaretPos();
  TFrameMultiline* para = mMemo->ParagraphCount() ? mMemo->mParagraphs[static_cast<size_t>(c.Y)] : nullptr;
  if (!para) return;
  TPoint at, box;
  para->GetPosition(at);
  mMemo->mContainer->GetPosition(box);
  const TRect r = para->GetCharRect(c.X + 1);
  // The caret stands on the leading edge of the next character, which in a right-to-left run is
  // its right one. At the paragraph's end the rectangle has no width, so either side would do.
  const int32_t x = para->IsRightToLeftRun(para->RunOfChar(c.X + 1)) && c.X < para->Length() ? r.Right : r.Left;
  const int32_t w = std::max(1, Scale(3));
  mAt = TPoint{box.X + at.X + x, box.Y + at.Y + r.Top};
  // Centred so that the painted line falls on x: with w 3 the control starts at x - 1 and Paint
  // draws at offset 1.
  SetBounds(TRect{mAt.X - w / 2, mAt.Y, mAt.X - w / 2 + w, mAt.Y + para->LineHeight()});
  // A move that is not vertical sets a new goal column for later vertical ones.
  if (!mKeepGoal) mGoal = c;
  ResetBlink();
}

// --- memo -----------------------------------------------------------------------------------------

TFrameMemo::TFrameMemo(TDrawFrame* frame) : TFrameControl(frame) {
  if (TControlStyles* styles = GetStyles()) mFont = styles->DefaultFont;
  SetTabStop(true);
  mScrollBox = New<TFrameScrollBox>(CreateChildFrame());
  // The container takes no mouse records and the paragraphs are marked transparent, so positions
  // are worked out by the caret control from the records the memo passes to it.
  mContainer = New<TTrasparent>(mScrollBox->CreateChildFrame());
  mCaretControl = New<TFrameMemoCaret>(mScrollBox->CreateChildFrame(), this);
  mBorder = New<TFrameBorder>(CreateChildFrame());
  mBorder->SetStyle(kBorderSunken);
  mBorder->SetSides(kBorderAllSides);
  mBorder->SetFitParent(true);
  mUndo = New<TMemoUndo>(this);
}

void TFrameMemo::Dispose() {
  if (mUndo) mUndo->Free();
  mUndo = nullptr;
  mParagraphs.clear();  // the frame tree frees them
  TFrameControl::Dispose();
}

// The index must lie between 0 and the paragraph count. Font and wrapping are set while the text
// is still empty, so the elements are made once. Neither the layout nor the anchor and caret are
// adjusted here.
TFrameMultiline* TFrameMemo::NewParagraph(int32_t index, const std::u16string& text) {
  auto* p = New<TFrameMultiline>(mContainer->CreateChildFrame());
  p->MouseTransparent = true;
  p->Alignment = mAlignment;
  p->SetFont(mFont);
  p->SetWordWrap(mWordWrap);
  p->SetText(text);
  mParagraphs.insert(mParagraphs.begin() + index, p);
  return p;
}

// Asking for paragraph 0 of an empty memo creates it; other indexes out of range give null.
TFrameMultiline* TFrameMemo::GetParagraph(int32_t index) {
  if (mParagraphs.empty() && index == 0) NewParagraph(0, u"");
  return index >= 0 && index < ParagraphCount() ? mParagraphs[static_cast<size_t>(index)] : nullptr;
}

std::u16string TFrameMemo::GetParagraphText(int32_t index) const {
  return index >= 0 && index < ParagraphCount() ? mParagraphs[static_cast<size_t>(index)]->Text() : std::u16string();
}

std::u16string TFrameMemo::GetText() const {
  std::u16string text;
  for (size_t i = 0; i < mParagraphs.size(); ++i) {
    if (i) text += u"\r\n";
    text += mParagraphs[i]->Text();
  }
  return text;
}

// Joins the paragraphs with CR LF: the first from its start column, the last up to its end column
// and those between whole.
std::u16string TFrameMemo::GetSelectedText() const {
  const TMemoPos s = std::min(mAnchor, mCaret), e = std::max(mAnchor, mCaret);
  if (mParagraphs.empty() || s == e) return {};
  std::u16string text;
  for (int32_t y = s.Y; y <= e.Y; ++y) {
    const std::u16string& t = mParagraphs[static_cast<size_t>(y)]->Text();
    const int32_t from = y == s.Y ? s.X : 0, to = y == e.Y ? e.X : static_cast<int32_t>(t.size());
    if (y > s.Y) text += u"\r\n";
    text += t.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  }
  return text;
}

// Counts a paragraph break as one character. With paragraphs "ab" and "cde", column 2 of the
// second is 3 + 2 = 5. GetText writes two characters per break, so these offsets do not index its
// result.
int32_t TFrameMemo::TextOffset(const TMemoPos& p) const {
  int32_t offset = 0;
  for (int32_t y = 0; y < p.Y && y < ParagraphCount(); ++y) offset += mParagraphs[static_cast<size_t>(y)]->Length() + 1;
  return offset + p.X;
}

// The reverse of TextOffset: offset 5 in "ab" and "cde" is beyond 2, leaves 5 - 3 = 2 and gives
// column 2 of the second paragraph. Offsets past the end give the end of the text.
TMemoPos TFrameMemo::OffsetToPosition(int32_t offset) const {
  for (int32_t y = 0; y < ParagraphCount(); ++y) {
    const int32_t n = mParagraphs[static_cast<size_t>(y)]->Length();
    if (offset <= n) return TMemoPos{std::max(0, offset), y};
    offset -= n + 1;
  }
  return ClampPos(TMemoPos{INT32_MAX, INT32_MAX});
}

TMemoPos TFrameMemo::ClampPos(const TMemoPos& p) const {
  if (mParagraphs.empty()) return TMemoPos{};
  const int32_t y = std::clamp(p.Y, 0, ParagraphCount() - 1);
  return TMemoPos{std::clamp(p.X, 0, mParagraphs[static_cast<size_t>(y)]->Length()), y};
}

// Hands each paragraph its share of the selection in 1-based form, and an empty one to those
// outside it.
void TFrameMemo::UpdateSelection() {
  const TMemoPos s = std::min(mAnchor, mCaret), e = std::max(mAnchor, mCaret);
  for (int32_t y = 0; y < ParagraphCount(); ++y) {
    TFrameMultiline* p = mParagraphs[static_cast<size_t>(y)];
    if (y < s.Y || y > e.Y) {
      p->SetSelection(1, 0);
      continue;
    }
    const int32_t from = y == s.Y ? s.X : 0, to = y == e.Y ? e.X : p->Length();
    p->SetSelection(from + 1, to - from);
  }
}

// Clamps both ends to the text, then updates the paragraphs and the caret. A real change also
// closes the undo step, so edits that are meant to continue a step set mCaret directly.
void TFrameMemo::SetSelection(const TMemoPos& anchor, const TMemoPos& caret) {
  const TMemoPos a = ClampPos(anchor), c = ClampPos(caret);
  if (a == mAnchor && c == mCaret) return;
  mAnchor = a;
  mCaret = c;
  UpdateSelection();
  if (mCaretControl) mCaretControl->UpdatePosition();
  if (mUndo) mUndo->BreakGroup();
}

void TFrameMemo::SelectAll() { SetSelection(TMemoPos{}, mCaretControl->TextEnd()); }

void TFrameMemo::Clear() {
  SelectAll();
  ReplaceSelection(u"");
}

void TFrameMemo::SetText(const std::u16string& text) {
  SelectAll();
  ReplaceSelection(text);
}

// True if the caret stands exactly one character before the anchor, which is how a Backspace looks
// to the undo list. A surrogate pair or a paragraph break counts as one character.
bool TFrameMemo::IsBackwardChar() const { return !(mAnchor == mCaret) && mCaretControl->PrevChar(mAnchor) == mCaret; }
bool TFrameMemo::IsForwardChar() const { return !(mAnchor == mCaret) && mCaretControl->NextChar(mAnchor) == mCaret; }

// Needs start not after end. Over several paragraphs the first one takes the rest of the last, and
// the others are freed. Deleting from column 1 of "abc" over "de" to column 2 of "fgh" leaves "ah"
// and removes "bc", "de" and "fg" joined by CR, which InsertText can split again.
void TFrameMemo::DeleteRange(const TMemoPos& start, const TMemoPos& end, std::u16string& removed) {
  TFrameMultiline* first = mParagraphs[static_cast<size_t>(start.Y)];
  if (start.Y == end.Y) {
    first->SetSelection(start.X + 1, end.X - start.X);
    first->ReplaceSelection(u"", removed);
    return;
  }
  TFrameMultiline* last = mParagraphs[static_cast<size_t>(end.Y)];
  const std::u16string head = last->Text().substr(0, static_cast<size_t>(end.X));
  const std::u16string tail = last->Text().substr(static_cast<size_t>(end.X));
  first->SetSelection(start.X + 1, first->Length());
  first->ReplaceSelection(tail, removed);
  for (int32_t y = start.Y + 1; y < end.Y; ++y) removed += u"\r" + mParagraphs[static_cast<size_t>(y)]->Text();
  removed += u"\r" + head;
  for (int32_t y = start.Y + 1; y <= end.Y; ++y) mParagraphs[static_cast<size_t>(y)]->Free();
  mParagraphs.erase(mParagraphs.begin() + start.Y + 1, mParagraphs.begin() + end.Y + 1);
}

// Inserts text and starts a new paragraph at each line break. The result counts a break as one
// character, like TextOffset: "ab", CR LF, "cd" gives 5.
int32_t TFrameMemo::InsertText(TMemoPos at, const std::u16string& text) {
  int32_t inserted = 0;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = i;
    while (j < text.size() && LineBreakAt(text, j) == 0) ++j;
    TFrameMultiline* para = mParagraphs[static_cast<size_t>(at.Y)];
    std::u16string removed;
    para->SetSelection(at.X + 1, 0);
    para->ReplaceSelection(text.substr(i, j - i), removed);
    at.X += static_cast<int32_t>(j - i);
    inserted += static_cast<int32_t>(j - i);
    if (j >= text.size()) break;
    // The rest of the paragraph moves into a new one after it.
    para->SetSelection(at.X + 1, para->Length());
    para->ReplaceSelection(u"", removed);
    // What stood behind the insertion point goes along into the new paragraph, so the next piece
    // is inserted in front of it.
    NewParagraph(at.Y + 1, removed);
    at = TMemoPos{0, at.Y + 1};
    ++inserted;
    i = j + static_cast<size_t>(LineBreakAt(text, j));
  }
  return inserted;
}

// The common path for edits: records the step, deletes the selection, inserts the text and sets
// the caret behind it. removed receives the old text, which UndoRedo keeps for the way back.
void TFrameMemo::ReplaceSelection(const std::u16string& text, std::u16string& removed) {
  removed.clear();
  if (mParagraphs.empty()) NewParagraph(0, u"");
  const TMemoPos start = std::min(mAnchor, mCaret), end = std::max(mAnchor, mCaret);
  // Must come before the deletion, since it reads the old selection; StoreCaret must come after
  // mCaret is set.
  mUndo->InDel(text);
  BeginUpdate();
  if (!(start == end)) DeleteRange(start, end, removed);
  const int32_t inserted = text.empty() ? 0 : InsertText(start, text);
  // Goes through offsets because the insertion may have added paragraphs, which the returned count
  // covers.
  const TMemoPos p = OffsetToPosition(TextOffset(start) + inserted);
  mAnchor = mCaret = p;
  UpdateSelection();
  mUndo->StoreCaret();
  Change(nullptr);
  EndUpdate();
}

bool TFrameMemo::InsertParagraph(int32_t index, const std::u16string& text) {
  if (index < 0 || index > ParagraphCount()) return false;
  if (mParagraphs.empty()) {
    ReplaceSelection(text);
    return true;
  }
  BeginUpdate();
  NewParagraph(index, text);
  Change(nullptr);
  // A paragraph put in at or before the caret's own moves it down by one, so the caret stays with
  // its text.
  auto shift = [&](TMemoPos p) { return p.Y >= index ? TMemoPos{p.X, p.Y + 1} : p; };
  const TMemoPos a = shift(mAnchor), c = shift(mCaret);
  // No clamped position equals this one, so SetSelection cannot return early and passes the
  // selection on to the shifted paragraphs.
  mAnchor = mCaret = TMemoPos{-1, -1};
  SetSelection(a, c);
  EndUpdate();
  return true;
}

void TFrameMemo::SetWordWrap(bool wrap) {
  if (wrap == mWordWrap) return;
  mWordWrap = wrap;
  for (TFrameMultiline* p : mParagraphs) p->SetWordWrap(wrap);
  Relayout();
}

// Uses the same flag as a running undo: while it is set, changes are not recorded and CanUndo is
// false.
void TFrameMemo::SetUndoLocked(bool locked) { mUndo->Busy = locked; }

void TFrameMemo::SetAlignment(uint8_t alignment) {
  if (alignment == mAlignment) return;
  mAlignment = alignment;
  for (TFrameMultiline* p : mParagraphs) p->Alignment = alignment;
}

void TFrameMemo::SetMargins(int32_t x, int32_t y) {
  mMargins = TPoint{x, y};
  Relayout();
}

void TFrameMemo::SetBorderWidth(int32_t width) {
  mBorder->SetWidth(width);
  Relayout();
}

void TFrameMemo::SetBackgroundColor(TArgbColor colour) {
  mBackColor = colour;
  mOwnBackColor = true;
  Invalidate();
}

// Writes UTF-8 with paragraphs separated by CR LF. The byte order mark is written on request even
// for an empty text.
void TFrameMemo::SaveToStream(TStream* stream, bool byteOrderMark) {
  static const uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
  if (byteOrderMark) stream->WriteBuf(kBom, 3);
  const std::string text = WideToUTF8(GetText());
  if (!text.empty()) stream->WriteBuf(text.data(), static_cast<int32_t>(text.size()));
}

int32_t TFrameMemo::GetPreferredHeight(int32_t width) {
  if (!AutoHeight) return TFrameControl::GetPreferredHeight(width);
  const double scale = GetStyles() ? GetStyles()->ScaleX : 1.0;
  const int32_t mx = static_cast<int32_t>(std::lround(mMargins.X * scale));
  const int32_t my = static_cast<int32_t>(std::lround(mMargins.Y * scale));
  int32_t h = 2 * my;
  for (TFrameMultiline* p : mParagraphs) h += p->GetPreferredHeight(std::max(1, width - 2 * mx));
  return h;
}

// Only the sign of value counts; the distance comes from the scroll box. The content's position is
// 0 at the start and negative when scrolled: a viewport of 100 and a content of 300 allow -200 to
// 0, and a smaller content stays at 0.
void TFrameMemo::WheelScroll(int32_t value, bool vertical) {
  TFrameControl* content = mScrollBox->Content;
  if (!content || !mScrollBox->ClipPanel || value == 0) return;
  TPoint at;
  content->GetPosition(at);
  const int32_t step = vertical ? mScrollBox->VertSteps.Y : mScrollBox->HorzSteps.Y;
  const int32_t viewport = vertical ? mScrollBox->ClipPanel->Height() : mScrollBox->ClipPanel->Width();
  const int32_t size = vertical ? content->Height() : content->Width();
  int32_t& axis = vertical ? at.Y : at.X;
  axis = std::clamp(axis + (value > 0 ? step : -step), std::min(0, viewport - size), 0);
  content->SetPosition(at.X, at.Y);
}

// The size of mUpdates is the nesting depth, and a negative sign means a change is waiting. Begin,
// Change, Begin, End, End gives 1, -1, -2, -1, 0, and the last End runs the change.
void TFrameMemo::BeginUpdate() { mUpdates += mUpdates < 0 ? -1 : 1; }

void TFrameMemo::EndUpdate() {
  SLM_ASSERT(mUpdates != 0, "kvFrameMemo: unbalanced EndUpdate");
  // Read before counting, because at 0 the sign is lost.
  const bool deferred = mUpdates < 0;
  mUpdates += deferred ? 1 : -1;
  if (mUpdates == 0 && deferred) Change(nullptr);
}

// Within an update it just marks the change as waiting, so several edits cost one layout and one
// notice.
void TFrameMemo::Change(void* param) {
  if (mUpdates != 0) {
    if (mUpdates > 0) mUpdates = -mUpdates;
    return;
  }
  Relayout();
  TFrameControl::Change(param);
}

void TFrameMemo::AfterResize() {
  TFrameControl::AfterResize();
  Relayout();
  ScrollToCaret();
}

// The blink timer runs while the memo has the focus. ResetBlink serves both cases, as SetShown
// hides the caret when the focus is gone.
void TFrameMemo::FocusChanged() {
  TFrameControl::FocusChanged();
  if (Focused())
    StartRefreshTimer(mCaretControl);
  else
    StopRefreshTimer(mCaretControl);
  mCaretControl->ResetBlink();
}

bool TFrameMemo::IsMenuItemEnabled(int32_t command) {
  switch (command) {
    case kEditCmdUndo:
    case kEditCmdRedo:
      return !ReadOnly && mUndo->CanUndo(command == kEditCmdRedo);
    case kEditCmdCut:
    case kEditCmdDelete:
      return !ReadOnly && HasSelection();
    case kEditCmdCopy:
      return HasSelection();
    case kEditCmdPaste: {
      TClipbrd* clip = Clipbrd();
      if (ReadOnly || !clip) return false;
      std::u16string text;
      clip->GetText(text);
      return !text.empty();
    }
    case kEditCmdSelectAll:
      return !(mParagraphs.empty() || (ParagraphCount() == 1 && mParagraphs[0]->Length() == 0));
    default:
      return true;
  }
}

// Checks the command again, so a choice that is no longer allowed does nothing.
void TFrameMemo::RunCommand(int32_t command) {
  if (!IsMenuItemEnabled(command)) return;
  switch (command) {
    case kEditCmdUndo:
    case kEditCmdRedo:
      Undo(command == kEditCmdRedo);
      break;
    case kEditCmdCut:
      CutToClipboard();
      break;
    case kEditCmdCopy:
      CopyToClipboard();
      break;
    case kEditCmdPaste:
      PasteFromClipboard();
      break;
    case kEditCmdDelete:
      ReplaceSelection(u"");
      ScrollToCaret();
      break;
    case kEditCmdSelectAll:
      SelectAll();
      break;
    default:
      break;
  }
}

bool TFrameMemo::ShowContextMenu(const TPoint& screen) {
  TMenuDesc* menu = EditContextMenu();
  TFormServices* services = GetControlFormServices(this);
  if (!menu || !services) return false;
  // Works on a copy, so the disabled items and the handler do not stick to the menu that
  // EditContextMenu returned. The choice comes back through HandleEvent with kMemoMenuTag.
  TMenuDesc* copy = New<TMenuDesc>(menu->Name());
  copy->Assign(menu);
  for (TMenuItemDesc& item : copy->Items)
    if (item.Caption != u"-") item.Disabled = !IsMenuItemEnabled(item.Command);
  copy->AddHandler(this, false, kMemoMenuTag);
  return PopupMenuAt(services, copy, screen.X, screen.Y, true);
}

void TFrameMemo::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kMemoMenuTag) {
    if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) RunCommand(menu->GetSelectedCommand());
    return;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

// Sizes the scroll box first, because the wrap width comes from its clip panel. Then it stacks the
// paragraphs, fits the container and the content around them and places the caret last, from the
// finished layout. Paragraphs 20 and 40 high get tops 0 and 20, and the content is 60 plus both
// margins high.
void TFrameMemo::Relayout() {
  if (!mScrollBox) return;
  const double scale = GetStyles() ? GetStyles()->ScaleX : 1.0;
  const int32_t mx = static_cast<int32_t>(std::lround(mMargins.X * scale));
  const int32_t my = static_cast<int32_t>(std::lround(mMargins.Y * scale));
  const int32_t b = mBorder->BorderWidth();
  // The lower limit b keeps the rectangle from turning inside out when the memo is smaller than
  // its borders.
  mScrollBox->SetBounds(TRect{b, b, std::max(b, mWidth - b), std::max(b, mHeight - b)});
  const int32_t viewport = mScrollBox->ClipPanel ? mScrollBox->ClipPanel->Width() : mWidth;
  mContainer->SetPosition(mx, my);
  int32_t y = 0, widest = 0;
  for (TFrameMultiline* p : mParagraphs) {
    const int32_t w = mWordWrap ? std::max(1, viewport - 2 * mx) : std::max(1, p->GetPreferredWidth());
    // The height is asked for width w before the bounds are set; SetBounds then wraps the
    // paragraph if its width has changed.
    const int32_t h = p->GetPreferredHeight(w);
    p->SetBounds(TRect{0, y, w, y + h});
    y += h;
    widest = std::max(widest, w);
  }
  mContainer->SetSize(widest, y);
  if (mScrollBox->Content) mScrollBox->Content->SetSize(widest + 2 * mx, y + 2 * my);
  // SetSize leads back here through AfterResize, and the counter keeps that inner call from
  // resizing again.
  if (AutoHeight && !mRelayingOut) {
    // The memo grows to its content; the resize lays out once more.
    ++mRelayingOut;
    SetSize(mWidth, y + 2 * my + 2 * b);
    --mRelayingOut;
  }
  if (!mParagraphs.empty()) {
    TPoint steps = mScrollBox->VertSteps;
    steps.X = mParagraphs[0]->LineHeight();
    mScrollBox->SetVertSteps(steps);
  }
  mCaretControl->UpdatePosition();
}

// Takes a height in the container and relies on the paragraphs being stacked in order. Points
// above the first give 0, points below the last give the last, and -1 means there are no
// paragraphs.
int32_t TFrameMemo::ParagraphAt(int32_t y) const {
  if (mParagraphs.empty()) return -1;
  for (int32_t i = 0; i < ParagraphCount(); ++i) {
    TRect r;
    mParagraphs[static_cast<size_t>(i)]->GetBoundsRect(r);
    if (y < r.Bottom) return i;
  }
  return ParagraphCount() - 1;
}

// Refreshes the caret's bounds first, as the scroll target is read from them. The rectangle is
// handed over in screen coordinates, which ScrollRectIntoView expects.
void TFrameMemo::ScrollToCaret() {
  if (!mScrollBox->Content || !mScrollBox->ClipPanel) return;
  mCaretControl->UpdatePosition();
  TRect r;
  mCaretControl->GetBoundsRect(r);
  TPoint topLeft, bottomRight;
  mScrollBox->Content->ClientToScreen(r.Left, r.Top, topLeft);
  mScrollBox->Content->ClientToScreen(r.Right, r.Bottom, bottomRight);
  ScrollRectIntoView(mScrollBox, TRect{topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y}, mMargins.X, mMargins.Y);
}

// Works out the content position that makes rect visible, without touching a control. Positions
// are negative when scrolled, so at -50 a viewport of 100 shows 50 to 150. A rect already in view
// leaves the position alone.
TPoint ScrollPositionForRect(const TScrollView& view, const TRect& rect, int32_t marginX, int32_t marginY) {
  const TPoint& at = view.Position;
  const TRect visible{-at.X, -at.Y, -at.X + view.Viewport.X, -at.Y + view.Viewport.Y};
  if (rect.Left >= visible.Left && rect.Top >= visible.Top && rect.Right <= visible.Right && rect.Bottom <= visible.Bottom)
    return at;
  int32_t x = at.X, y = at.Y;
  // With a viewport of 100, a margin of 5 and a rect ending at 200, y becomes 100 - 10 - 200 =
  // -110. The view then ends at 210, two margins below the rect.
  if (rect.Bottom > visible.Bottom) y = view.Viewport.Y - 2 * marginY - rect.Bottom;
  // Comes after the test of the bottom edge, so for a rect that sticks out on both sides the top
  // wins.
  if (rect.Top < visible.Top) y = marginY - rect.Top;
  if (rect.Right > visible.Right) x = view.Viewport.X - 2 * marginX - rect.Right;
  if (rect.Left < visible.Left) x = marginX - rect.Left;
  // What is left of a margin at an end goes: the content's edge shows instead.
  if (x == -marginX) x = 0;
  if (y == -2 * marginY) y = 0;
  const int32_t farX = view.Viewport.X - view.Content.X;
  if (x == farX + marginX + 1) x = farX;
  // Places less than a margin from the start snap to it: with a margin of 5, -3 becomes 0.
  // Positive values, which would pull the content away from the edge, become 0 as well.
  if (x > -marginX) x = 0;
  if (y > -marginY) y = 0;
  // A content smaller than the viewport, or an axis without its scroll bar, is not scrolled.
  if (view.Content.X < view.Viewport.X || !view.ScrollsX) x = 0;
  if (view.Content.Y < view.Viewport.Y || !view.ScrollsY) y = 0;
  return TPoint{x, y};
}

// Gathers the scroll box's state for ScrollPositionForRect and moves the content if the answer
// differs. A null box or one without content or clip panel is ignored.
void ScrollRectIntoView(TFrameScrollBox* box, const TRect& screenRect, int32_t marginX, int32_t marginY) {
  TFrameControl* content = box ? box->Content : nullptr;
  if (!content || !box->ClipPanel) return;
  TPoint topLeft, bottomRight;
  ScreenToControl(content, TPoint{screenRect.Left, screenRect.Top}, topLeft);
  ScreenToControl(content, TPoint{screenRect.Right, screenRect.Bottom}, bottomRight);
  TScrollView view;
  content->GetPosition(view.Position);
  view.Viewport = TPoint{box->ClipPanel->Width(), box->ClipPanel->Height()};
  view.Content = TPoint{content->Width(), content->Height()};
  view.ScrollsX = (box->ScrollBars & kScrollHorz) != 0;
  view.ScrollsY = (box->ScrollBars & kScrollVert) != 0;
  const TPoint to = ScrollPositionForRect(view, TRect{topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y}, marginX, marginY);
  if (!(to == view.Position)) content->SetPosition(to.X, to.Y);
}

bool TFrameMemo::Undo(bool redo) {
  if (ReadOnly) return false;
  const bool done = mUndo->UndoRedo(redo);
  ScrollToCaret();
  return done;
}

bool TFrameMemo::CopyToClipboard() {
  TClipbrd* clip = Clipbrd();
  if (!clip) return false;
  clip->SetText(GetSelectedText());
  return true;
}

// Copies first, so nothing is deleted when there is no clipboard. A read-only memo copies and
// keeps its text.
bool TFrameMemo::CutToClipboard() {
  if (!CopyToClipboard()) return false;
  if (!ReadOnly && HasSelection()) {
    ReplaceSelection(u"");
    ScrollToCaret();
  }
  return true;
}

bool TFrameMemo::PasteFromClipboard() {
  TClipbrd* clip = Clipbrd();
  if (!clip) return false;
  if (ReadOnly) return true;
  std::u16string text;
  clip->GetText(text);
  ReplaceSelection(CleanPastedText(text));
  ScrollToCaret();
  return true;
}

// Without a selection it moves just the caret by one character and deletes what lies between. That
// leaves the anchor on the side from which IsBackwardChar and IsForwardChar tell the direction.
void TFrameMemo::DeleteSelectionOrChar(bool backward) {
  if (!HasSelection()) {
    // The caret alone moves, so that repeated deletions stay one undo step.
    const TMemoPos to = backward ? mCaretControl->PrevChar(mCaret) : mCaretControl->NextChar(mCaret);
    if (to == mCaret) return;
    mCaret = to;
    UpdateSelection();
  }
  ReplaceSelection(u"");
  ScrollToCaret();
}

// Returns true when the key is used up. Modifiers must match exactly, so Ctrl+Shift+C is not a
// copy. Some editing keys return false in a read-only memo and stay unhandled, others are
// swallowed.
bool TFrameMemo::HandleKeyDown(TKeyboardData* key) {
  namespace p = platform;
  const uint8_t mods = key->Modifiers & (kModCtrl | kModShift | kModAlt);
  const bool ctrl = mods == kModCtrl, shift = mods == kModShift;
  const uint16_t k = key->Key;
  if ((ctrl && (k == 'C' || k == p::VK_INSERT))) return CopyToClipboard(), true;
  if (ctrl && k == 'X') return CutToClipboard(), true;
  if (shift && k == p::VK_DELETE) return ReadOnly ? false : (CutToClipboard(), true);
  if (ctrl && k == 'V') return PasteFromClipboard(), true;
  if (shift && k == p::VK_INSERT) return ReadOnly ? false : (PasteFromClipboard(), true);
  if (ctrl && k == 'A') return SelectAll(), true;
  if (ctrl && k == 'Z') return ReadOnly ? false : (Undo(false), true);
  if ((ctrl && k == 'Y') || (mods == (kModCtrl | kModShift) && k == 'Z')) return ReadOnly ? false : (Undo(true), true);
  if (ctrl && (k == p::VK_BACK || k == p::VK_DELETE)) {
    if (!ReadOnly) {
      mCaret = k == p::VK_BACK ? mCaretControl->WordLeft(mCaret) : mCaretControl->WordRight(mCaret);
      UpdateSelection();
      ReplaceSelection(u"");
    }
    return true;
  }
  if (mods == 0 && (k == p::VK_BACK || k == p::VK_DELETE)) {
    if (!ReadOnly) DeleteSelectionOrChar(k == p::VK_BACK);
    return true;
  }
  if (mods == 0 && k == p::VK_RETURN) {
    // A lone CR is a full line break to InsertText, which splits the paragraph at the caret.
    if (!ReadOnly) ReplaceSelection(u"\r");
    return true;
  }
  if (mods == 0 && k == p::VK_TAB) return AcceptTab;
  return false;
}

bool TFrameMemo::HandleChar(TKeyboardData* key) {
  if ((key->Modifiers & (kModCtrl | kModShift | kModAlt)) == kModAlt) return false;
  const char16_t c = static_cast<char16_t>(key->Key);
  // Control characters are refused, except a tab when tabs are accepted; Enter and Backspace are
  // dealt with as keys in HandleKeyDown.
  if (c < 32 && !(c == u'\t' && AcceptTab)) return false;
  if (!ReadOnly) {
    ReplaceSelection(std::u16string(1, c));
    ScrollToCaret();
  }
  return true;
}

// Collects a character code typed on the keypad while Alt is held and inserts it when Alt is
// released. Alt, 0, 6, 5 goes through Started and LeadingZero to the value 65, and the leading
// zero is passed on to AltCodeToText.
bool TFrameMemo::HandleAltCode(TKeyboardData* key) {
  namespace p = platform;
  if (key->Kind == kKeyRecordDown && key->Modifiers == kModAlt) {
    if (key->Key == p::VK_MENU) {
      mAltState = kAltStarted;
      return true;
    }
    const int32_t digit = KeypadDigit(key->Key);
    if (digit < 0) {
      mAltState = kAltBroken;
      return false;
    }
    if (mAltState == kAltStarted) {
      mAltState = digit == 0 ? kAltLeadingZero : kAltCollecting;
      mAltValue = 0;
    }
    // Calculated in 64 bits and held at INT32_MAX, so a long row of digits cannot overflow.
    mAltValue = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{mAltValue} * 10 + digit));
    return true;
  }
  if (key->Kind == kKeyRecordUp && key->Key == p::VK_MENU && key->Modifiers == 0) {
    if (mAltState == kAltLeadingZero || mAltState == kAltCollecting) {
      const std::u16string text = AltCodeToText(mAltValue, mAltState == kAltLeadingZero);
      if (!text.empty() && text[0] >= 32 && !ReadOnly) {
        ReplaceSelection(text);
        ScrollToCaret();
      }
    }
    mAltState = kAltDone;
  }
  return false;
}

// Caret keys are tried before editing keys, and typed characters arrive as records of their own
// kind.
void TFrameMemo::KeyEvent(TKeyboardData* key) {
  TFrameControl::KeyEvent(key);
  if (!key->Handled) {
    if (key->Kind == kKeyRecordDown && mCaretControl->KeyDown(key))
      key->Handled = true;
    else if (key->Kind == kKeyRecordDown && HandleKeyDown(key))
      key->Handled = true;
    else if (key->Kind == kKeyRecordChar && HandleChar(key))
      key->Handled = true;
  }
  // Runs even for a record that is already handled, so the Alt state follows the keys without
  // gaps.
  if (HandleAltCode(key)) key->Handled = true;
}

void TFrameMemo::Paint(TDrawSurface* surface) {
  TControlStyles* styles = GetStyles();
  if (mOwnBackColor || styles) surface->FillRect(TRect{0, 0, mWidth, mHeight}, mOwnBackColor ? mBackColor : styles->WindowColor);
}

int32_t TFrameMemo::HitTestMouse(TMouseData* mouse) {
  // Without the focus the memo leaves the wheel to others, so it does not scroll just because the
  // pointer is over it.
  if (mouse->Kind == kMouseWheel && !Focused()) return 0;
  return TFrameControl::HitTestMouse(mouse);
}

void TFrameMemo::MouseEvent(TMouseData* mouse) {
  mouse->Cursor = 3;  // the I-beam
  if (mouse->Kind == kMouseUp && mouse->Button == kButtonRight) ShowContextMenu(mouse->ScreenPt);
  mCaretControl->MouseInput(mouse);
  TFrameControl::MouseEvent(mouse);
}

}  // namespace slm
