#include "editor/controls/edits/kvFrameMemo.h"

#include <algorithm>

#include "foundation/core/kxExceptions.h"
#include "imaging/text/kvBiDiUtils.h"

namespace slm {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

TBiDiRun BiDiOf(const TMemoRun& r) { return TBiDiRun{r.Level, r.Kind, r.InitialKind}; }

}  // namespace

TFrameMultiline::TFrameMultiline(TDrawFrame* frame) : TFrameControl(frame) {
  if (TControlStyles* styles = GetStyles()) mFont = styles->DefaultFont;
}

TFrameMultiline::~TFrameMultiline() = default;

void TFrameMultiline::Dispose() {
  FreeElements();
  TFrameControl::Dispose();
}

void TFrameMultiline::FreeElements() {
  for (TTextElement* e : mElements)
    if (e) e->Free();
  mElements.clear();
}

void TFrameMultiline::SetText(const std::u16string& text) {
  mText = text;
  mSelStart = mSelEnd = 1;
  BuildRuns();
  Wrap();
  Invalidate();
}

int32_t TFrameMultiline::LineHeight() {
  if (mLineHeight < 0) {
    TTextFontMetrics metrics;
    if (TDrawFrame* f = Frame()) f->GetFontMetrics(mFont, metrics);
    mLineHeight = metrics.Height;
  }
  return mLineHeight;
}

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

void TFrameMultiline::ReplaceSelection(const std::u16string& text, std::u16string& removed) {
  removed = GetSelectedText();
  mText.replace(static_cast<size_t>(mSelStart - 1), static_cast<size_t>(mSelEnd - mSelStart), text);
  mSelEnd = mSelStart;
  BuildRuns();
  Wrap();
  Invalidate();
}

void TFrameMultiline::SetFont(const TFontParams& font) {
  mFont = font;
  mLineHeight = -1;
  CreateElements();
  Wrap();
  Invalidate();
}

void TFrameMultiline::SetWordWrap(bool wrap) {
  if (wrap == mWordWrap) return;
  mWordWrap = wrap;
  Wrap();
  Invalidate();
}

void TFrameMultiline::SetRightToLeft(bool rtl) {
  if (rtl == mRightToLeft) return;
  mRightToLeft = rtl;
  BuildRuns();
  Wrap();
  Invalidate();
}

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
  r.Class = BiDiCharClass(self->mText[static_cast<size_t>(start - 1)]) == kBiDiWS ? kRunClassSpace : 0;
  self->mRuns.push_back(r);
}

void TFrameMultiline::BuildRuns() {
  FreeElements();
  mRuns.clear();
  mBiDi.clear();
  if (mText.empty()) return;
  SplitBiDiRuns(mText, 1, Length(), &AddRunCallback, this);
  // A surrogate pair's halves are classed apart by the unit table: keep them in one run.
  for (size_t i = 1; i < mRuns.size();) {
    const char16_t first = mText[static_cast<size_t>(mRuns[i].Start - 1)];
    if (IsLowSurrogate(first) && IsHighSurrogate(mText[static_cast<size_t>(mRuns[i].Start - 2)])) {
      mRuns[i - 1].Length += mRuns[i].Length;
      mRuns.erase(mRuns.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (const TMemoRun& r : mRuns) mBiDi.push_back(BiDiOf(r));
  if (ResolveBiDiLevels(mBiDi, 0, mRightToLeft ? kBiDiRightToLeft : kBiDiLeftToRight, RunCount()) > 0) {
    for (size_t i = 0; i < mRuns.size(); ++i) {
      mRuns[i].Level = mBiDi[i].Level;
      mRuns[i].Kind = mBiDi[i].BiDiType;
      mRuns[i].InitialKind = mBiDi[i].InitialType;
    }
  }
  CreateElements();
}

void TFrameMultiline::CreateElements() {
  FreeElements();
  TDrawFrame* f = Frame();
  if (!f) return;
  mElements.resize(mRuns.size(), nullptr);
  for (size_t i = 0; i < mRuns.size(); ++i) {
    TMemoRun& r = mRuns[i];
    const uint8_t direction = static_cast<uint8_t>(RunOverride(BiDiOf(r)));
    mElements[i] = f->CreateTextElement(mFont, direction, mText.substr(static_cast<size_t>(r.Start - 1), static_cast<size_t>(r.Length)));
    r.Width = mElements[i]->GetTextWidth();
  }
}

bool TFrameMultiline::IsRightToLeftRun(int32_t run) const {
  return run >= 0 && run < RunCount() && IsOddLevel(mRuns[static_cast<size_t>(run)].Level);
}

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

int32_t TFrameMultiline::LineOfChar(int32_t index) const {
  if (mLines.empty()) return -1;
  auto it = std::upper_bound(mLines.begin(), mLines.end(), index,
                             [](int32_t i, const TLineInfo& l) { return i < l.FirstChar; });
  return std::max<int32_t>(0, static_cast<int32_t>(it - mLines.begin()) - 1);
}

// --- wrapping -------------------------------------------------------------------------------------

int32_t TFrameMultiline::PartWidth(int32_t run, int32_t from, int32_t to) {
  const TMemoRun& r = mRuns[static_cast<size_t>(run)];
  if (from <= 0 && to >= r.Length) return r.Width;
  if (to <= from) return 0;
  TTextElement* e = mElements[static_cast<size_t>(run)];
  SLM_ASSERT(e, "kvFrameMemo: inconsistent runs");
  return e->MeasureRangeCached(from + 1, to - from);
}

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
      found = TBreak{r + 1, 0, x};
    }
    if (x + w > width) break;
    x += w;
  }
  if (r >= count) return TBreak{count, 0, x};
  if (haveBreak) {
    if (found.Run >= count) found = TBreak{count, 0, found.Width};
    return found;
  }
  // Cut inside the run that did not fit.
  SLM_ASSERT(mElements[static_cast<size_t>(r)], "kvFrameMemo: inconsistent runs");
  const TMemoRun& info = mRuns[static_cast<size_t>(r)];
  const int32_t from = r == run ? offset : 0;
  const int32_t room = width - x;
  int32_t fit = 0;
  while (from + fit < info.Length && PartWidth(r, from, from + fit + 1) <= room) ++fit;
  // Never between the halves of a surrogate pair.
  if (fit > 0 && from + fit < info.Length && IsLowSurrogate(mText[static_cast<size_t>(info.Start - 1 + from + fit)])) --fit;
  if (fit == 0 && r == run) {
    // Not even one character fits at the line's start: it takes one anyway.
    fit = 1;
    if (from + 1 < info.Length && IsHighSurrogate(mText[static_cast<size_t>(info.Start - 1 + from)]) &&
        IsLowSurrogate(mText[static_cast<size_t>(info.Start + from)]))
      fit = 2;
  }
  TBreak cut{r, from + fit, width};
  if (cut.Offset >= info.Length) cut = TBreak{r + 1, 0, width};
  if (cut.Run >= count) cut.Run = count, cut.Offset = 0;
  return cut;
}

void TFrameMultiline::Wrap() {
  mLastWidth = mWidth;
  mLines.clear();
  if (mWidth <= 0 || mRuns.empty()) return;
  const int32_t count = RunCount();
  int32_t run = 0, offset = 0;
  for (;;) {
    SLM_ASSERT(run < count, "kvFrameMemo: inconsistent runs");
    TLineInfo line;
    line.FirstChar = mRuns[static_cast<size_t>(run)].Start + offset;
    line.FirstRun = run;
    line.Offset = offset;
    const TBreak b = FindBreak(run, offset, mWidth);
    line.Width = b.Width;
    const int32_t last = b.Offset > 0 ? b.Run : b.Run - 1;
    for (int32_t r = run; r <= last && r < count; ++r) {
      const int32_t from = r == run ? offset : 0;
      const int32_t to = r == b.Run ? b.Offset : mRuns[static_cast<size_t>(r)].Length;
      line.PartWidths.push_back(PartWidth(r, from, to));
    }
    mLines.push_back(std::move(line));
    if (b.Run >= count) break;
    run = b.Run;
    offset = b.Offset;
  }
}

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
  const TLineInfo& l = mLines[static_cast<size_t>(line)];
  from = run == l.FirstRun ? l.Offset : 0;
  to = mRuns[static_cast<size_t>(run)].Length;
  if (line + 1 < LineCount()) {
    const TLineInfo& next = mLines[static_cast<size_t>(line + 1)];
    if (run == next.FirstRun) to = next.Offset;
  }
}

std::vector<int32_t> TFrameMultiline::VisualRuns(int32_t line) const {
  const TLineInfo& l = mLines[static_cast<size_t>(line)];
  std::vector<int32_t> order;
  ReorderBiDiRuns(mBiDi, l.FirstRun, static_cast<int32_t>(l.PartWidths.size()), order);
  return order;
}

int32_t TFrameMultiline::PartLeft(int32_t line, int32_t run) const {
  const TLineInfo& l = mLines[static_cast<size_t>(line)];
  int32_t x = 0;
  for (int32_t r : VisualRuns(line)) {
    if (r == run) break;
    x += l.PartWidths[static_cast<size_t>(r - l.FirstRun)];
  }
  return x;
}

TTextElement* TFrameMultiline::PartElement(int32_t run, int32_t from, int32_t to, bool& owned) {
  const TMemoRun& r = mRuns[static_cast<size_t>(run)];
  TTextElement* e = mElements[static_cast<size_t>(run)];
  owned = false;
  if (!e || (from == 0 && to == r.Length)) return e;
  owned = true;
  return Frame()->CreateTextElement(mFont, static_cast<uint8_t>(RunOverride(BiDiOf(r))),
                                    mText.substr(static_cast<size_t>(r.Start - 1 + from), static_cast<size_t>(to - from)));
}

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
  bool owned = false;
  TTextElement* e = PartElement(run, from, to, owned);
  SLM_ASSERT(e, "kvFrameMemo: inconsistent runs");
  const int32_t inPart = index - mRuns[static_cast<size_t>(run)].Start - from + 1;  // 1-based
  int32_t a = 0, b = 0;
  if (index > Length()) {
    e->GetCharBounds(to - from, a, b);
    a = b;
  } else {
    e->GetCharBounds(inPart, a, b);
  }
  if (owned) e->Free();
  rect.Left = left + std::min(a, b);
  rect.Right = left + std::max(a, b);
  if (mWordWrap) {
    rect.Left = std::clamp(rect.Left, 0, mWidth);
    rect.Right = std::clamp(rect.Right, 0, mWidth);
  }
  return rect;
}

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
  const std::vector<int32_t> order = VisualRuns(line);
  // The part containing x, else the one whose nearer edge is closest.
  int32_t best = -1, bestLeft = 0, bestDistance = INT32_MAX;
  int32_t x = lineLeft;
  for (int32_t r : order) {
    const int32_t w = l.PartWidths[static_cast<size_t>(r - l.FirstRun)];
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
  bool owned = false;
  TTextElement* e = PartElement(best, from, to, owned);
  int32_t caret = 0;
  if (e) e->HitTestCaret(point.X - bestLeft, caret);
  if (owned) e->Free();
  position = mRuns[static_cast<size_t>(best)].Start - 1 + from + caret;
  const int32_t lastRun = l.FirstRun + static_cast<int32_t>(l.PartWidths.size()) - 1;
  pastEnd = best == lastRun && from + caret == to && position < Length();
  return true;
}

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
  bool owned = false;
  TTextElement* e = PartElement(run, from, to, owned);
  if (!e) return;
  SLM_ASSERT(e->CharCount() >= to - from, "kvFrameMemo: inconsistent runs");
  const TMemoRun& r = mRuns[static_cast<size_t>(run)];
  const int32_t h = LineHeight();
  const int32_t w = e->GetTextWidth();
  const int32_t partStart = r.Start + from;  // 1-based
  const int32_t partEnd = partStart + (to - from);
  const TRect whole{x, y, x + w, y + h};
  const int32_t selFrom = std::max(mSelStart, partStart), selTo = std::min(mSelEnd, partEnd);
  if (selFrom >= selTo) {
    surface->DrawTextElement(e, TPoint{x, y}, whole);
  } else {
    int32_t a0, a1, b0, b1;
    e->GetCharBounds(selFrom - partStart + 1, a0, a1);
    if (selTo < partEnd) {
      e->GetCharBounds(selTo - partStart + 1, b0, b1);
    } else {
      e->GetCharBounds(to - from, b1, b0);  // the part's last character's second edge
    }
    const int32_t left = x + std::min(a0, b0), right = x + std::max(a0, b0);
    surface->DrawTextElement(e, TPoint{x, y}, TRect{x, y, left, y + h});
    surface->DrawTextElement(e, TPoint{x, y}, TRect{right, y, x + w, y + h});
    const TFontParams saved = e->FontParams();
    TControlStyles* styles = GetStyles();
    e->SetFontColors(styles->SelectionFont.TextColor, Color32ToRGB24(styles->HighlightColor), kFontBackOpaque);
    surface->FillRect(TRect{left, y, right, y + h}, styles->HighlightColor);
    surface->DrawTextElement(e, TPoint{x, y}, TRect{left, y, right, y + h});
    e->SetFontColors(saved.TextColor, saved.BackColor, saved.BackMode);
  }
  if (owned) e->Free();
}

void TFrameMultiline::Paint(TDrawSurface* surface) {
  const int32_t h = LineHeight();
  for (int32_t line = 0; line < LineCount(); ++line) {
    const TLineInfo& l = mLines[static_cast<size_t>(line)];
    int32_t x = 0;
    for (int32_t r : VisualRuns(line)) {
      DrawRun(surface, line, r, x, line * h);
      x += l.PartWidths[static_cast<size_t>(r - l.FirstRun)];
    }
  }
}

}  // namespace slm
