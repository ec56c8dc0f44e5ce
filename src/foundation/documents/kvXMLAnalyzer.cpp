/*
 * Turns the bytes of a stream into UTF-16 characters and cuts these into XML tokens. On the reader
 * side, Read asks the converter for characters, and the converter calls back into ReadRaw for its
 * bytes; mState mirrors the converter's counts. The analyzer pulls characters through mInput into
 * a sliding window, where NextToken picks a Scan method by the first characters and Finish records
 * the token. The accessors, such as ReadAttribute and FillText, read the token from the window, so
 * they must be called before the next NextToken.
 */
#include "foundation/documents/kvXMLAnalyzer.h"

#include <algorithm>
#include <cstring>

#include "foundation/documents/kvDOM.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvTextConverter.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

// --- readers ----------------------------------------------------------------------------------

namespace {
constexpr int32_t kDetectionSample = 512;
constexpr int32_t kSeekPiece = 65536;
constexpr char16_t kByteOrderMark = 0xFEFF;
}  // namespace

void TCustomReader::Dispose() {
  Close();
  TRefObject::Dispose();
}

void TCustomReader::Close() {
  SetConverter(nullptr);
  mState = TReaderState();
}

void TCustomReader::SetConverter(TCommonConverter* converter) {
  if (converter == mConverter) return;
  slm::AddRef(converter);
  TCommonConverter* old = mConverter;
  mConverter = converter;
  // The callback set below captures this reader. A converter that someone else still holds must
  // lose it here, or it could call a reader that is gone.
  if (old != nullptr) old->SetReader(nullptr);
  slm::Free(old);
  if (mConverter != nullptr)
    mConverter->SetReader([this](uint8_t* buffer, int32_t capacity, int32_t offset) -> int32_t {
      // The first offset bytes of the buffer stay untouched: with capacity 4096 and offset 3, at
      // most 4093 bytes are read, to buffer + 3.
      if (buffer == nullptr || offset < 0 || offset >= capacity) return 0;
      return ReadRaw(buffer + offset, capacity - offset);
    });
}

bool TCustomReader::ReadConverted(char16_t* buffer, int32_t capacity, int32_t& filled, bool& invalid) {
  const bool atStart = mState.Chars == 0;
  const int32_t before = filled;
  auto convert = [&] {
    invalid = !mConverter->Read(buffer, capacity, filled);
    mState.Chars = mConverter->Characters();
    mState.Bytes = mConverter->BytesConsumed();
    mState.Pending = mConverter->PendingSurrogate() ? 1 : 0;
  };
  convert();
  // The byte-order mark belongs to the encoding, not to the text.
  if (atStart && filled > before && buffer[before] == kByteOrderMark) {
    std::memmove(buffer + before, buffer + before + 1, static_cast<size_t>(filled - before - 1) * sizeof(char16_t));
    --filled;
    // Dropping the mark frees one place. Read takes a short buffer for the end of the input, so a
    // second pass must fill that place.
    if (!invalid) convert();
  }
  return !invalid;
}

// Bytes the converter cannot decode: detection again from there, without that converter's class.
bool TCustomReader::SwitchConverter() {
  // Pending is set to 0 because a held-back surrogate half belongs to the converter that failed.
  const TReaderState state{mState.Chars, mState.Bytes, 0};
  const TConverterClass failed = mConverter->ConverterClass();
  // Puts the source back at the first byte not yet consumed, since detection samples from the
  // current position.
  SetState(state);
  const bool disabled = DisableConverter(failed);
  TCommonConverter* next = nullptr;
  try {
    next = DetectConverter();
  } catch (...) {
    // The class is enabled again only if this call disabled it, and also when detection throws;
    // otherwise it would stay out of later detections.
    if (disabled) EnableConverter(failed);
    throw;
  }
  if (disabled) EnableConverter(failed);
  if (next == nullptr) return false;
  // SetConverter takes its own reference, so the one from DetectConverter is released right after.
  // The state is then set again so that the new converter counts on from the same character and
  // byte.
  SetConverter(next);
  next->Free();
  SetState(state);
  return true;
}

bool TCustomReader::Read(char16_t* buffer, int32_t capacity, int32_t& filled) {
  filled = 0;
  if (mConverter == nullptr || buffer == nullptr || capacity <= 0) return false;
  bool invalid = false;
  ReadConverted(buffer, capacity, filled, invalid);
  // Retried once; a later call switches again, and a call that gives nothing ends the input.
  if (invalid && SwitchConverter()) ReadConverted(buffer, capacity, filled, invalid);
  // Characters decoded before the bad bytes are still delivered: the result is true if there are
  // some, and the caller must use filled.
  if (invalid) return filled > 0;
  // A converter stops short of the capacity only at the end of its input.
  return filled == capacity;
}

TStreamReader::TStreamReader(TStream* stream) : mStream(stream) {}

void TStreamReader::SetState(const TReaderState& state) {
  mState = state;
  if (mConverter != nullptr) mConverter->SetState(state.Chars, state.Bytes, state.Pending != 0);
  if (mStream != nullptr) mStream->SetPosition(state.Bytes);
}

void TStreamReader::Close() {
  TCustomReader::Close();
  mStream = nullptr;
}

int32_t TStreamReader::ReadRaw(uint8_t* buffer, int32_t count) {
  if (mStream == nullptr || buffer == nullptr || count <= 0) return 0;
  const int32_t n = mStream->Read(std::span<uint8_t>(buffer, static_cast<size_t>(count)), 0, count);
  if (mRawRead) mRawRead(mStream, mStream->GetPosition(), mStream->GetSize());
  return n < 0 ? 0 : n;
}

TCommonConverter* TStreamReader::DetectConverter() {
  if (mStream == nullptr) return nullptr;
  const int64_t position = mStream->GetPosition();
  uint8_t sample[kDetectionSample];
  int32_t n = mStream->Read(std::span<uint8_t>(sample, sizeof sample), 0, kDetectionSample);
  if (n < 0) n = 0;
  // The sampled bytes are part of the text and must be read again by the converter.
  mStream->SetPosition(position);
  TCommonConverter* shared = DetectTextConverter(sample, 0, n);
  if (shared == nullptr) return nullptr;
  // A converter of its own: the shared instance would tie every reader of the process together.
  TConverterClass converterClass = shared->ConverterClass();
  shared->Free();
  TCommonConverter* own = converterClass->Create();
  if (own != nullptr) own->Prepare(sample, 0, n);
  return own;
}

// Characters may take different numbers of bytes, so a position is reached only by decoding up to
// it. Going back restarts from zero: from 100000 to 70000 the loop reads 65536 characters and then
// 4464, and throws them away. If the input ends or fails before the position, the saved state is
// restored.
bool TStreamReader::SeekChar(int64_t position) {
  if (mConverter == nullptr || position < 0) return false;
  const TReaderState saved = mState;
  if (position < mState.Chars) SetState(TReaderState());
  std::vector<char16_t> piece(static_cast<size_t>(kSeekPiece));
  while (mState.Chars < position) {
    const auto want = static_cast<int32_t>(std::min<int64_t>(kSeekPiece, position - mState.Chars));
    int32_t done = 0;
    const int64_t before = mState.Chars;
    const bool ok = mConverter->Read(piece.data(), want, done);
    mState.Chars = mConverter->Characters();
    mState.Bytes = mConverter->BytesConsumed();
    mState.Pending = mConverter->PendingSurrogate() ? 1 : 0;
    if (!ok || mState.Chars == before) break;
  }
  if (mState.Chars == position) return true;
  SetState(saved);
  return false;
}

// --- analyzers --------------------------------------------------------------------------------

void TAnalyzer::NotifyProgress(TObject* source, int64_t position, int64_t size) {
  if (mProgress) mProgress(source, position, size);
}

namespace {

constexpr int32_t kInitialWindow = 65536;
// One token longer than this is refused rather than growing the window without end.
constexpr int32_t kMaxWindow = 1 << 27;

bool IsXmlBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool IsLatinNameStart(char16_t c) {
  return c == u':' || c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || (c >= 248 && c <= 255);
}

// Beyond Latin-1 a name may start with any character up to the end of the Hangul syllables.
bool IsNameStart(char16_t c) { return c < 256 ? IsLatinNameStart(c) : c <= 55203; }

bool IsNameChar(char16_t c) {
  // Surrogate halves pass here but not in IsNameStart, so a character beyond 0xFFFF can continue a
  // name but not begin one.
  if (c >= 256) return true;
  return IsLatinNameStart(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 183;
}

}  // namespace

TXMLAnalyzer::TXMLAnalyzer(TCharInput input)
    : mWindow(static_cast<size_t>(kInitialWindow)), mInput(std::move(input)) {}

bool TXMLAnalyzer::Analyze(TXMLElement* element) { return element != nullptr && element->Load(this); }

// Refill moves the same amount from mTokenStart to mDropped, so the sum stays right when the
// window slides.
int64_t TXMLAnalyzer::TokenPosition() { return mDropped + mTokenStart; }

int32_t TXMLAnalyzer::TokenLength() { return mTokenLength; }

// Adds characters behind mFill and tells whether any came. The token in hand slides to the front
// first: with mTokenStart 60000 and mFill 65536, 5536 characters move to index 0 and mDropped
// grows by 60000. Offsets from mTokenStart stay valid, while window indexes and pointers held
// across a call don't.
bool TXMLAnalyzer::Refill() {
  if (mInputEnded || !mInput) return false;
  // Characters before the token in hand are no longer needed.
  if (mTokenStart > 0) {
    std::memmove(mWindow.data(), mWindow.data() + mTokenStart,
                 static_cast<size_t>(mFill - mTokenStart) * sizeof(char16_t));
    mFill -= mTokenStart;
    mPos -= mTokenStart;
    mDropped += mTokenStart;
    mTokenStart = 0;
  }
  // Still full after the slide means that the token alone fills the window, so only growing helps.
  // Doubling from 65536 meets kMaxWindow exactly, after 11 steps.
  if (mFill == static_cast<int32_t>(mWindow.size())) {
    if (mWindow.size() >= static_cast<size_t>(kMaxWindow)) Fail("Analyzer Error", 0);
    mWindow.resize(mWindow.size() * 2);
  }
  const int32_t room = static_cast<int32_t>(mWindow.size()) - mFill;
  int32_t filled = 0;
  const bool more = mInput(mWindow.data() + mFill, room, filled);
  filled = std::clamp(filled, 0, room);
  mFill += filled;
  // An input that gives nothing has nothing more to give.
  if (!more || filled == 0) mInputEnded = true;
  return filled > 0;
}

// Must return true for an offset before At reads it, as At makes no check. It refills as often as
// needed, so false means that the input has ended.
bool TXMLAnalyzer::HasAt(int32_t offset) {
  while (mTokenStart + offset >= mFill)
    if (!Refill()) return false;
  return true;
}

void TXMLAnalyzer::Fail(const char* message, int32_t offset) {
  // Stored first, because SLM_FAIL does not return.
  mErrorPosition = mDropped + mTokenStart + offset;
  SLM_FAIL(message);
}

std::u16string TXMLAnalyzer::TokenText(int32_t offset, int32_t count) const {
  return std::u16string(mWindow.data() + mTokenStart + offset, static_cast<size_t>(count));
}

// Sets mPos behind the token but leaves mTokenStart on it, which keeps its characters in the
// window until NextToken moves on.
int TXMLAnalyzer::Finish(int kind, int32_t length) {
  mKind = kind;
  mTokenLength = length;
  mPos = mTokenStart + length;
  return kind;
}

// Gives an empty token of kind kTokenEnd; mAtEnd tells it from a real end tag. Calling NextToken
// again at the end gives the same result.
int TXMLAnalyzer::EndOfInput() {
  mInTag = false;
  mAtEnd = true;
  mTokenStart = mPos;
  return Finish(kTokenEnd, 0);
}

// When more comes back false, the returned offset lies behind the last character and must not be
// passed to At.
int32_t TXMLAnalyzer::SkipBlanks(int32_t offset, bool& more) {
  while ((more = HasAt(offset)) && IsXmlBlank(At(offset))) ++offset;
  return offset;
}

// The offset just past the first occurrence of terminator at or after offset; the markup is
// left open (an error) when the input ends first.
int32_t TXMLAnalyzer::FindTerminator(int32_t offset, const char16_t* terminator) {
  const auto n = static_cast<int32_t>(std::char_traits<char16_t>::length(terminator));
  for (;; ++offset) {
    // Stepping by one finds a terminator that overlaps a near match: in "]]]>" offset 0 fails,
    // offset 1 matches "]]>", and the result is 4.
    if (!HasAt(offset + n - 1)) Fail("Analyzer Error", 0);
    bool match = true;
    for (int32_t k = 0; k < n && match; ++k) match = At(offset + k) == terminator[k];
    if (match) return offset + n;
  }
}

// mInTag carries the state between calls: while it is set, only attributes, ">" and "/>" are
// accepted. For <a b="1">x</a> the tokens are the start tag "<a ", the attribute, the text "x" and
// the end tag.
int TXMLAnalyzer::NextToken() {
  mAttrValueLength = -1;
  mAtEnd = false;
  for (;;) {
    mTokenStart = mPos;
    if (mInTag) {
      while (HasAt(0) && IsXmlBlank(At(0))) mTokenStart = ++mPos;
      if (!HasAt(0)) return EndOfInput();
      const char16_t c = At(0);
      if (c == u'>') {
        // The ">" after attributes gives no token of its own; the loop goes on with the content
        // behind it.
        mInTag = false;
        ++mPos;
        continue;
      }
      if (c == u'/') {
        if (!HasAt(1)) Fail("Analyzer Error", 0);
        if (At(1) != u'>') Fail("Analyzer Error", 1);
        // mTagName still holds the name of the open start tag, as attributes don't change it, so
        // IsEndOf recognizes this "/>" as its end.
        mInTag = false;
        return Finish(kTokenEnd, 2);
      }
      if (IsNameStart(c)) return ScanAttribute();
      Fail("Analyzer Error", 0);
    }
    if (!HasAt(0)) return EndOfInput();
    if (At(0) != u'<') return ScanText();
    if (!HasAt(1)) Fail("Analyzer Error", 0);
    const char16_t c = At(1);
    if (c == u'!') return ScanBang();
    if (c == u'?') return ScanProcessing();
    if (c == u'/' || IsNameStart(c)) return ScanTag();
    Fail("Analyzer Error", 1);
  }
}

int TXMLAnalyzer::ScanText() {
  int32_t n = 0;
  bool windowFull = false;
  for (;;) {
    if (mTokenStart + n >= mFill) {
      // A run that fills the whole window arrives in pieces; otherwise the window is refilled
      // (without growing) so that the run stays in one piece.
      if (mTokenStart == 0 && mFill == static_cast<int32_t>(mWindow.size())) {
        // If the input has ended, nothing can follow the full window and the run is complete, so
        // no cut is needed.
        windowFull = !mInputEnded;
        break;
      }
      if (!Refill()) break;
      continue;
    }
    if (At(n) == u'<') break;
    ++n;
  }
  if (windowFull) {
    // Cut before a reference or a surrogate pair that the window splits: each text node decodes
    // its references by itself.
    int32_t cut = n;
    // Searches back for a "&" with no ";" after it. A window ending in "x&am" is cut after "x",
    // and the next piece starts with "&am"; meeting ";" first means the last reference is whole.
    for (int32_t i = n; i-- > 0;) {
      if (At(i) == u';') break;
      if (At(i) == u'&') {
        cut = i;
        break;
      }
    }
    if (cut == n && n > 1 && At(n - 1) >= 0xD800 && At(n - 1) <= 0xDBFF) cut = n - 1;
    // A cut at 0 would give an empty token and no progress, so the full window is delivered
    // instead.
    if (cut > 0) n = cut;
  }
  return Finish(kTokenText, n);
}

int TXMLAnalyzer::ScanBang() {
  // At "<!".
  if (!HasAt(2)) Fail("Analyzer Error", 0);
  const char16_t c = At(2);
  if (c == u'-') {
    if (!HasAt(3)) Fail("Analyzer Error", 0);
    if (At(3) != u'-') Fail("Analyzer Error", 3);
    // Ends at two or more "-" followed by ">".
    for (int32_t i = 4;;) {
      if (!HasAt(i + 1)) Fail("Analyzer Error", 0);
      if (At(i) == u'-' && At(i + 1) == u'-') {
        // In "<!--a--->" the dashes start at 5, j stops at 8 on ">" and the length is 9. Dashes
        // followed by something else are content, and the scan goes on behind them.
        int32_t j = i + 2;
        while (HasAt(j) && At(j) == u'-') ++j;
        if (!HasAt(j)) Fail("Analyzer Error", 0);
        if (At(j) == u'>') return Finish(kTokenComment, j + 1);
        i = j;
      } else {
        ++i;
      }
    }
  }
  if (c == u'[') {
    static const char16_t kOpen[] = u"[CDATA[";
    for (int32_t k = 0; k < 7; ++k) {
      if (!HasAt(2 + k)) Fail("Analyzer Error", 0);
      if (At(2 + k) != kOpen[k]) Fail("Analyzer Error", 2 + k);
    }
    // The opening "<![CDATA[" is 9 characters long, and the offset past "]]>" is also the token's
    // length.
    return Finish(kTokenCDATA, FindTerminator(9, u"]]>"));
  }
  if (!IsNameStart(c)) Fail("Anayzer Error", 2);
  // A declaration ends at the first ">" outside square brackets; inside them it may hold nested
  // declarations, comments and processing instructions. Quoted literals are skipped whole.
  int32_t depth = 0;
  for (int32_t i = 3;;) {
    if (!HasAt(i)) Fail("Analyzer Error", 0);
    const char16_t d = At(i);
    if (d == u'"' || d == u'\'') {
      int32_t j = i + 1;
      while (HasAt(j) && At(j) != d) ++j;
      if (!HasAt(j)) Fail("Analyzer Error", 0);
      i = j + 1;
    } else if (d == u'<' && HasAt(i + 3) && At(i + 1) == u'!' && At(i + 2) == u'-' && At(i + 3) == u'-') {
      // Skipped whole so that a quote, bracket or ">" inside the comment does not count.
      i = FindTerminator(i + 4, u"-->");
    } else if (d == u'<' && HasAt(i + 1) && At(i + 1) == u'?') {
      i = FindTerminator(i + 2, u"?>");
    } else if (d == u'[') {
      // In <!DOCTYPE a [<!ENTITY b "c">]> the first ">" is met at depth 1 and passed over; "]"
      // brings the depth back to 0 and the last ">" ends the token.
      ++depth;
      ++i;
    } else if (d == u']') {
      if (depth > 0) --depth;
      ++i;
    } else if (d == u'>' && depth == 0) {
      return Finish(kTokenDeclaration, i + 1);
    } else {
      ++i;
    }
  }
}

int TXMLAnalyzer::ScanProcessing() { return Finish(kTokenProcessing, FindTerminator(2, u"?>")); }

int TXMLAnalyzer::ScanTag() {
  // At "<" followed by "/" or a name start.
  int32_t i = 1;
  const bool endTag = At(1) == u'/';
  if (endTag) {
    i = 2;
    if (!HasAt(i)) Fail("Analyzer Error", 0);
    if (!IsNameStart(At(i))) Fail("Analyzer Error", i);
  }
  const int32_t nameStart = i;
  while (HasAt(i) && IsNameChar(At(i))) ++i;
  if (!HasAt(i)) Fail("Analyzer Error", 0);
  const char16_t after = At(i);
  if (!IsXmlBlank(after) && after != u'/' && after != u'>') Fail("Aalyzer Error", i);
  std::u16string name = TokenText(nameStart, i - nameStart);
  bool more = false;
  i = SkipBlanks(i, more);
  if (!more) Fail("Analyzer Error", 0);
  int kind;
  const char16_t c = At(i);
  if (c == u'/') {
    if (endTag) Fail("Analyzer Error", i);
    i = SkipBlanks(i + 1, more);
    if (!more) Fail("Analyzer Error", 0);
    if (At(i) != u'>') Fail("Analyzer Error", i);
    ++i;
    kind = kTokenEmptyElement;
  } else if (c == u'>') {
    ++i;
    kind = endTag ? kTokenEnd : kTokenStartTag;
  } else if (IsNameStart(c)) {
    if (endTag) Fail("Analyzer Error", i);
    // The token stops just before the first attribute name, and this flag sends the next NextToken
    // to ScanAttribute.
    mInTag = true;
    kind = kTokenStartTag;
  } else {
    Fail("Analyzer Error", i);
  }
  // Set only once the tag is accepted. End tags set it too, which is what IsEndOf compares with.
  mTagName = std::move(name);
  return Finish(kind, i);
}

int TXMLAnalyzer::ScanAttribute() {
  int32_t i = 0;
  while (HasAt(i) && IsNameChar(At(i))) ++i;
  mAttrNameLength = i;
  bool more = false;
  i = SkipBlanks(i, more);
  if (!more) Fail("Analyzer Error", 0);
  if (At(i) != u'=') Fail("Analyzer Error", i);
  i = SkipBlanks(i + 1, more);
  if (!more) Fail("Analyzer Error", 0);
  const char16_t quote = At(i);
  if (quote != u'"' && quote != u'\'') Fail("Analyzer Error", i);
  const int32_t valueStart = ++i;
  while (HasAt(i) && At(i) != quote) ++i;
  if (!HasAt(i)) Fail("Analyzer Error", 0);
  // Kept relative to the token start, because a refill may slide the window. For b = "12" the name
  // length is 1, the value offset 5, the value length 2 and the token length 8.
  mAttrValueOffset = valueStart;
  mAttrValueLength = i - valueStart;
  return Finish(kTokenAttribute, i + 1);
}

bool TXMLAnalyzer::GetTagName(std::u16string& name) {
  if (mKind != kTokenStartTag && mKind != kTokenEmptyElement) {
    name.clear();
    return false;
  }
  name = mTagName;
  return true;
}

bool TXMLAnalyzer::IsEndOf(const std::u16string& name) {
  // mTagName outlives its tag, so without this test an input that breaks off inside an element
  // would look like that element's end.
  if (mKind == kTokenEnd && mAtEnd) return false;
  return (mKind == kTokenEnd || mKind == kTokenEmptyElement) && name == mTagName;
}

bool TXMLAnalyzer::ReadAttribute(std::u16string& name, std::u16string& value) {
  name.clear();
  value.clear();
  if (mKind != kTokenAttribute) return false;
  if (mAttrValueLength < 0) SLM_FAIL(" Attribute Error ");
  name = TokenText(0, mAttrNameLength);
  value = TokenText(mAttrValueOffset, mAttrValueLength);
  return true;
}

// The text is the whole token: comments and CDATA sections arrive with their opening and closing
// marks.
void TXMLAnalyzer::FillText(TXMLText* node) {
  if (node != nullptr) node->SetRawText(TokenText(0, mTokenLength));
}

void TXMLAnalyzer::FillComment(TXMLText* node) { FillText(node); }

void TXMLAnalyzer::FillCDATA(TXMLText* node) { FillText(node); }

// A refusal leaves the depth unchanged, so LeaveElement may be called only after a true result.
bool TXMLAnalyzer::EnterElement() {
  if (mDepth >= kMaxDepth) return false;
  ++mDepth;
  return true;
}

void TXMLAnalyzer::LeaveElement() {
  if (mDepth > 0) --mDepth;
}

}  // namespace slm
