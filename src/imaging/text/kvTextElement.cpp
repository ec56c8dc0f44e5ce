/*
 * Supplies the shared part of measured text, with the layout itself left to virtual methods that a
 * descendant implements. Font keys are built and parsed here. The element methods derive fitting,
 * caret hits and rectangles from the virtual measurements and keep range widths until the
 * character count changes. The font thread publishes its list inside its monitor, and GetFontNames
 * waits in that same monitor until a list appears or the worker can no longer deliver one.
 * Vectorizers and font threads are created through two atomic hooks that may be unset.
 */
#include "imaging/text/kvTextElement.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>

#include "foundation/text/kvStrings.h"

namespace slm {

namespace {

std::atomic<TCreateVectorizerProc> gCreateVectorizer{nullptr};
std::atomic<TCreateFontThreadProc> gCreateFontThread{nullptr};

// The index is the bit number in the style byte, for building as well as for parsing, so a changed
// order would give existing keys another meaning.
const char16_t* const kStyleWords[4] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};

}  // namespace

// Style bits 0 and 1 on "Arial" give "Arial:Bold,Italic". The colon is added even without a style,
// and bits above the fourth leave no trace in the key.
std::u16string MakeFontKey(const std::u16string& faceName, uint8_t style) {
  std::u16string key = faceName + u":";
  bool first = true;
  for (int bit = 0; bit < 4; ++bit) {
    if ((style & (1u << bit)) == 0) continue;
    if (!first) key += u',';
    key += kStyleWords[bit];
    first = false;
  }
  return key;
}

void ParseFontKey(const std::u16string& fontKey, std::u16string& faceName, uint8_t& style) {
  style = 0;
  const size_t colon = fontKey.find(u':');
  // Without a colon, find gives npos and substr(0, npos) takes the whole key as the face name.
  faceName = fontKey.substr(0, colon);
  if (colon == std::u16string::npos) return;
  std::u16string word;
  // The comparison is exact, case included. An empty word matches nothing, so "Arial:" or a
  // doubled comma adds no style.
  auto flush = [&] {
    for (int bit = 0; bit < 4; ++bit)
      if (word == kStyleWords[bit]) style |= static_cast<uint8_t>(1u << bit);
    word.clear();
  };
  for (size_t i = colon + 1; i < fontKey.size(); ++i) {
    const char16_t c = fontKey[i];
    if (c == u',') flush();
    else if (c != u' ' && c != u'\t') word += c;
  }
  // No comma follows the last word, so it is still pending when the loop ends.
  flush();
}

// --- TTextElement ------------------------------------------------------------------------------

TTextElement::TTextElement(const TFontParams& font, int32_t flags) : mFlags(flags), mFontParams(font) {}

void TTextElement::Dispose() {
  mPrefixWidths = {};
  mSuffixWidths = {};
  TRefObject::Dispose();
}

void TTextElement::SetCharCount(int32_t count) {
  count = std::max(count, 0);
  if (count == mCharCount) return;
  mCharCount = count;
  mPrefixWidths = {};
  mSuffixWidths = {};
}

int32_t TTextElement::GetTextWidth() {
  TTextExtent extent;
  GetExtent(extent);
  return extent.AdvanceWidth;
}

// The whole text is answered from the extent. A stored width of zero or less counts as unknown, so
// such ranges are measured again on each call.
int32_t TTextElement::MeasureRangeCached(int32_t start, int32_t count) {
  const int32_t n = mCharCount;
  if (start <= 1 && count == n) return GetTextWidth();
  // The n slots stand for counts 0 to n - 1, since the full count was answered above. Both vectors
  // are sized together, so testing one is enough.
  if (static_cast<int32_t>(mPrefixWidths.size()) != n) {
    mPrefixWidths.assign(static_cast<size_t>(n), -1);
    mSuffixWidths.assign(static_cast<size_t>(n), -1);
  }
  // Only ranges shorter than the text have a slot; other ranges are simply measured.
  const bool slot = count >= 0 && count < n;
  const bool prefix = slot && start == 1;
  // The range ends at the last character: with n = 10, start 8 and count 3 give 11 = n + 1. The
  // 64-bit sum cannot overflow for a large start.
  const bool suffix = slot && static_cast<int64_t>(start) + count == static_cast<int64_t>(n) + 1;
  if (prefix && mPrefixWidths[count] > 0) return mPrefixWidths[count];
  if (suffix && mSuffixWidths[count] > 0) return mSuffixWidths[count];
  const int32_t width = MeasureRange(start, count);
  if (prefix) mPrefixWidths[count] = width;
  if (suffix) mSuffixWidths[count] = width;
  return width;
}

// A start outside the text is pulled to its first or last character. With 10 characters and start
// 4, the first count tried is 7, and each round measures a strictly smaller one, down to 0 at the
// lowest.
int32_t TTextElement::FitRange(int32_t start, int32_t width, const TFitStepFunc& step, intptr_t data) {
  const int32_t n = mCharCount;
  if (n <= 0) return 0;
  const int32_t c = start <= 0 ? 1 : std::min(start, n);
  int32_t r = n - c + 1;
  if (r != 0 && (c != 1 || width < GetTextWidth())) {
    while (r > 0 && width < MeasureRangeCached(c, r)) {
      int32_t next = step ? step(this, r, data) : r - 1;
      // A step that does not shorten would never end.
      if (next >= r) next = r - 1;
      r = std::max(next, 0);
    }
  }
  return r;
}

// Both edges of each position are compared. With characters at 0..10 and 10..20, x = 12 gives 1
// and x = 16 gives 2. The strict comparison lets the lower index win a tie, as at an edge two
// characters share.
bool TTextElement::HitTestCaret(int32_t x, int32_t& index) {
  index = 0;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (int32_t i = 0; i <= mCharCount; ++i) {
    int32_t left = 0, right = 0;
    GetCharBounds(i, left, right);
    const int64_t dl = std::llabs(static_cast<int64_t>(x) - left);
    if (dl < best) {
      best = dl;
      index = i;
    }
    const int64_t dr = std::llabs(static_cast<int64_t>(x) - right);
    if (dr < best) {
      best = dr;
      index = i;
    }
  }
  return true;
}

void TTextElement::GetDrawRect(const TPoint& origin, TRect& rect) {
  TTextFontMetrics metrics;
  GetFontMetrics(metrics);
  rect.Top = origin.Y;
  rect.Bottom = origin.Y + metrics.Height;
  TTextExtent e;
  GetExtent(e);
  const bool lines = (mFontParams.Style & (kFontUnderline | kFontStrikeOut)) != 0;
  // Only the ink matters when neither a background nor a line is drawn. With origin 100, InkLeft
  // 2, InkWidth 50 and TrailingSpace 3 this gives 102..152, and the other branch gives 100..155,
  // both before the extra pixel.
  if (mFontParams.BackMode != kFontBackOpaque && !lines) {
    rect.Left = origin.X + e.InkLeft;
    rect.Right = rect.Left + e.InkWidth;
  } else {
    const int32_t inkEnd = origin.X + e.InkLeft + e.InkWidth;
    rect.Left = std::min(origin.X, origin.X + e.InkLeft);
    rect.Right = std::max(inkEnd, inkEnd + e.TrailingSpace);
  }
  rect.Right += 1;
  // The position is subtracted from the baseline, so a negative one lies below it: ascent 20,
  // position -3 and size 1 reach down to origin.Y + 24.
  if (mFontParams.Style & kFontUnderline)
    rect.Bottom = std::max(rect.Bottom, origin.Y + metrics.Ascent - GetUnderlinePosition() +
                                            GetUnderlineSize());
}

void TTextElement::GetTextRect(const TPoint& origin, TRect& rect) {
  TTextFontMetrics metrics;
  GetFontMetrics(metrics);
  rect.Left = origin.X;
  rect.Top = origin.Y;
  rect.Right = origin.X + GetTextWidth();
  rect.Bottom = origin.Y + metrics.Height;
}

// --- TFontThread -------------------------------------------------------------------------------

void TFontThread::ReleaseFontObjects() {
  if (!mFontList) return;
  for (int32_t i = 0; i < mFontList->GetCount(); ++i) {
    if (auto* ref = dynamic_cast<TRefObject*>(mFontList->GetObject(i))) {
      // The entry is cleared before the reference goes, so the list never points to an object that
      // may be gone.
      mFontList->SetObject(i, nullptr);
      ref->Free();
    }
  }
}

void TFontThread::Dispose() {
  ReleaseFontObjects();
  FreeAndNil(mFontList);
  TActiveMonitor::Dispose();
}

void TFontThread::StopAndWait() {
  Terminate();
  WaitFor();
}

void TFontThread::SetFontList(TStringList* list) {
  Enter();
  try {
    if (mFontList) {
      ReleaseFontObjects();
      mFontList->Clear();
    } else {
      // Even a null argument leaves an empty list instead of nil, which makes the wait condition
      // in GetFontNames false.
      mFontList = New<TStringList>();
    }
    if (list) {
      mFontList->Assign(list);
      for (int32_t i = 0; i < mFontList->GetCount(); ++i)
        if (auto* ref = dynamic_cast<TRefObject*>(mFontList->GetObject(i))) ref->AddRef();
    }
  } catch (...) {
    Leave();
    throw;
  }
  Leave();
}

int32_t GetFontNames(TFontThread* thread, IStrings* target, bool scalableOnly, bool includeFixedPitch) {
  if (thread == nullptr || target == nullptr) return 0;
  int32_t added = 0;
  thread->Enter();
  try {
    // A worker that ended (or never started) without a list would leave us waiting for ever.
    auto waiting = [thread] {
      const uint8_t state = thread->State();
      return !thread->Terminated() && thread->FontList() == nullptr &&
             (state == TActiveMonitor::kStateLocked || state == TActiveMonitor::kStateRunning);
    };
    while (waiting()) thread->Wait();
    if (TStringList* list = thread->FontList()) {
      for (int32_t i = 0; i < list->GetCount(); ++i) {
        if (auto* info = dynamic_cast<TFontInfo*>(list->GetObject(i))) {
          if (scalableOnly && !info->Scalable) continue;
          if (!includeFixedPitch && info->FixedPitch) continue;
        }
        target->Add(list->GetString(i));
        ++added;
      }
    }
  } catch (...) {
    thread->Leave();
    throw;
  }
  thread->Leave();
  return added;
}

// --- hooks -------------------------------------------------------------------------------------

TVectorizer* CreateVectorizer() {
  // The hook is read once, so the test and the call use the same value even if another thread
  // exchanges it in between.
  const TCreateVectorizerProc proc = gCreateVectorizer.load(std::memory_order_acquire);
  return proc ? proc() : nullptr;
}

TFontThread* CreateFontThread() {
  const TCreateFontThreadProc proc = gCreateFontThread.load(std::memory_order_acquire);
  return proc ? proc() : nullptr;
}

TCreateVectorizerProc SetCreateVectorizerHook(TCreateVectorizerProc hook) {
  return gCreateVectorizer.exchange(hook, std::memory_order_acq_rel);
}

TCreateFontThreadProc SetCreateFontThreadHook(TCreateFontThreadProc hook) {
  return gCreateFontThread.exchange(hook, std::memory_order_acq_rel);
}

}  // namespace slm
