/*
 * Turns mask text into linked chains of elements and tests file names against them by recursion.
 * The compound mask walks its text and hands each stretch to a single mask's Parse, which returns
 * where it stopped so that the walk goes on from there. In a match each element checks the name at
 * its position and passes the rest to Next; the last one decides whether the name may end there.
 * One TCheckParams travels through the whole match, and positions are 1-based throughout.
 */
#include "editor/filebrowser/explorer/kvFileMask.h"

#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

// Releases a chain one link at a time, so a long mask does not nest one Dispose per element.
template <class T>
void ReleaseChain(TRef<T>& head) {
  TRef<T> link = std::move(head);
  // A link that someone else still holds ends the walk: the rest of the chain stays with that
  // holder.
  while (link && link->RefCount() == 1) {
    // Next is taken out before the link goes, so the link's own Dispose finds nothing left to
    // release.
    TRef<T> after = std::move(link->Next);
    link = std::move(after);
  }
}

bool IsSeparator(char16_t c) { return c == u',' || c == u';' || c == u'|'; }

// name[position], position 1-based.
char16_t At(const std::u16string& name, int position) { return name[static_cast<size_t>(position - 1)]; }

// The copy is not keyed by name, so one TCheckParams serves a single name. Positions counted on
// the name index this copy too, which relies on lower-casing keeping the length.
const std::u16string& LowerName(const std::u16string& name, TCheckParams& check) {
  if (!check.LowerMade) {
    check.LowerName = LowerCaseW(name);
    check.LowerLength = static_cast<int>(check.LowerName.size());
    check.LowerMade = true;
  }
  return check.LowerName;
}

[[noreturn]] void RaiseAt(const std::string& what, char16_t c, int position) {
  throw EFileMaskParsing(what + "\"" + WideToUTF8(std::u16string(1, c)) + "\" at pos: " + std::to_string(position));
}

}  // namespace

void TMaskPart::Dispose() {
  ReleaseChain(Next);
  TRefObject::Dispose();
}

bool TEqualPart::Match(const std::u16string& name, TCheckParams& check, int dotsPassed, int position) const {
  const int n = check.NameLength;
  // Also keeps compare within the string, since a dot that matched nothing passes on position n +
  // 2.
  if (n - position + 1 < Length) return false;
  const std::u16string& lower = LowerName(name, check);
  if (lower.compare(static_cast<size_t>(position - 1), static_cast<size_t>(Length), Text) != 0) return false;
  if (!Next) return position + Length - 1 == n;
  return Next->Match(name, check, dotsPassed, position + Length);
}

bool TAnyChars::Match(const std::u16string& name, TCheckParams& check, int dotsPassed, int position) const {
  if (!Next) return true;
  const int n = check.NameLength;
  // Tries the shortest run first. n + 1 is included so that a following dot can still match at the
  // end of the name.
  for (int p = position; p <= n + 1; ++p) {
    if (Next->Match(name, check, dotsPassed, p)) return true;
    // Dots swallowed here count for a later TDotChar: "*." matches "ab", but not "a.b", where one
    // dot has passed by the time the end is reached.
    if (p <= n && At(name, p) == u'.') ++dotsPassed;
  }
  return false;
}

bool TSingleChar::Match(const std::u16string& name, TCheckParams& check, int dotsPassed, int position) const {
  const int n = check.NameLength;
  if (position > n) return false;
  if (!Next) return position == n;
  return Next->Match(name, check, dotsPassed + (At(name, position) == u'.' ? 1 : 0), position + 1);
}

bool TDotChar::Match(const std::u16string& name, TCheckParams& check, int dotsPassed, int position) const {
  const int n = check.NameLength;
  if (position == n + 1) {
    // A name without an extension matches "*." and "*.*": the first dot of the mask may stand for
    // nothing at the end, unless the name had a dot already.
    if (Ordinal == 0 && dotsPassed > 0) return false;
    if (!Next) return true;
    // A later dot may stand for nothing only as the last element: "a.b." matches "a.b", "a.b.*"
    // does not.
    if (Ordinal != 0) return false;
    // Position n + 2 lies beyond the end, where only a closing "*" still matches: "a.*" accepts
    // "a" this way.
    return Next->Match(name, check, dotsPassed + 1, position + 1);
  }
  if (position > n || At(name, position) != u'.') return false;
  if (!Next) return position == n;
  return Next->Match(name, check, dotsPassed + 1, position + 1);
}

void TSingleFileMask::Dispose() {
  ReleaseChain(mFirst);
  ReleaseChain(Next);
  TRefObject::Dispose();
}

void TSingleFileMask::SetMask(const std::u16string& text) {
  if (text == mText) return;
  // Parse appends to the elements already present, so the old chain must go first.
  ReleaseChain(mFirst);
  mText = text;
  const int stop = Parse(text, 1);
  if (stop <= static_cast<int>(text.size()))
    throw EFileMaskParsing("Incorrect Single File Mask Format at pos: " + std::to_string(stop));
}

int TSingleFileMask::Parse(const std::u16string& text, int start) {
  const int length = static_cast<int>(text.size());
  int position = start;
  int runStart = start;
  bool quoted = false;
  int dots = 0;
  TMaskPart* last = nullptr;
  for (TMaskPart* p = mFirst.Get(); p; p = p->Next.Get()) last = p;

  auto append = [&](TRef<TMaskPart> part) {
    TMaskPart* raw = part.Get();
    if (last)
      last->Next = std::move(part);
    else
      mFirst = std::move(part);
    last = raw;
  };
  // Makes a literal of the run before the current position; the next run starts after it.
  auto flush = [&](bool trim) {
    int end = position - 1;
    // Only the run that ends the mask is trimmed; spaces before a wildcard or a quote stay part of
    // the literal.
    if (trim)
      while (end >= runStart && text[static_cast<size_t>(end - 1)] == u' ') --end;
    if (end >= runStart) append(MakeRef<TEqualPart>(LowerCaseRangeW(text, runStart, end - runStart + 1)));
    runStart = position + 1;
  };
  auto wildcard = [&]() {
    if (quoted) throw EFileMaskParsing(" Incorrect File Mask: Brace hasn't been closed ");
    flush(false);
  };

  for (; position <= length; ++position) {
    const char16_t c = At(text, position);
    if (IsSeparator(c)) break;
    if (c == u'"') {
      // The quote itself is dropped and splits the run: "ab"c becomes the literals ab and c,
      // matched one after the other.
      flush(false);
      quoted = !quoted;
    } else if (c == u'*') {
      wildcard();
      // Adjacent stars collapse into one element, which spares the match needless backtracking.
      if (!dynamic_cast<TAnyChars*>(last)) append(MakeRef<TAnyChars>());
    } else if (c == u'?') {
      wildcard();
      append(MakeRef<TSingleChar>());
    } else if (c == u'.') {
      wildcard();
      append(MakeRef<TDotChar>(dots++));
    }
  }
  flush(true);
  // A mask of a compound list keeps its own part of the text.
  if (mText.empty()) mText = text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(position - start));
  return position;
}

bool TSingleFileMask::Matches(const std::u16string& name) const {
  if (!mFirst) return false;
  TCheckParams check;
  check.NameLength = static_cast<int>(name.size());
  return mFirst->Match(name, check, 0, 1);
}

void TCompoundFileMask::Dispose() {
  Clear();
  TRefObject::Dispose();
}

void TCompoundFileMask::Clear() {
  ReleaseChain(mIncludes);
  ReleaseChain(mExcludes);
}

void TCompoundFileMask::SetMask(const std::u16string& text) {
  if (text == mText) return;
  Clear();
  mText = text;
  const int length = static_cast<int>(text.size());
  // These flags say what may come next. In "*.jpg;*.png|thumb*" the first Parse stops at 6, the
  // second at 12, where "|" switches to excludes, and the third at 19, past the end.
  bool maskExpected = length > 0;
  bool prefixAllowed = true;
  bool separatorAllowed = false;
  bool excluding = false;
  TSingleFileMask* lastInclude = nullptr;
  TSingleFileMask* lastExclude = nullptr;
  int position = 1;
  while (position <= length) {
    const char16_t c = At(text, position);
    if (c == u' ') {
      ++position;
    } else if (c == u',' || c == u';') {
      if (!separatorAllowed) RaiseAt("Incorrect separator ", c, position);
      while (position <= length && (At(text, position) == u',' || At(text, position) == u';')) ++position;
      // A separator that ends the text asks for no further mask, so "*.jpg;" is accepted.
      maskExpected = position <= length;
      prefixAllowed = separatorAllowed = false;
    } else if (c == u'|') {
      if (!prefixAllowed) RaiseAt("Incorrect Exclude File Mask Prefix ", c, position);
      if (excluding) RaiseAt("Duplicate Exclude File Mask Prefix ", c, position);
      excluding = true;
      ++position;
      maskExpected = position <= length;
      prefixAllowed = separatorAllowed = false;
    } else {
      if (!maskExpected) RaiseAt("Incorrect char ", c, position);
      auto mask = MakeRef<TSingleFileMask>();
      TSingleFileMask* raw = mask.Get();
      TRef<TSingleFileMask>& head = excluding ? mExcludes : mIncludes;
      TSingleFileMask*& tail = excluding ? lastExclude : lastInclude;
      if (tail)
        tail->Next = std::move(mask);
      else
        head = std::move(mask);
      tail = raw;
      // The mask is linked in before parsing, so its elements survive an exception. Parse moves at
      // least one character on, as c is no separator.
      position = raw->Parse(text, position);
      maskExpected = false;
      prefixAllowed = separatorAllowed = true;
    }
  }
  if (maskExpected) throw EFileMaskParsing("File Mask Expected");
}

bool TCompoundFileMask::Matches(const std::u16string& name) const {
  for (TSingleFileMask* m = mExcludes.Get(); m; m = m->Next.Get())
    if (m->Matches(name)) return false;
  // With excludes alone, as in "|thumb*", every name not excluded matches.
  if (!mIncludes) return true;
  for (TSingleFileMask* m = mIncludes.Get(); m; m = m->Next.Get())
    if (m->Matches(name)) return true;
  return false;
}

}  // namespace slm
