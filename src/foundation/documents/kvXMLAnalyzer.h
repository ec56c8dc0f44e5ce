// Reading XML: a reader that turns bytes into UTF-16 characters through a detected text
// converter, and an analyzer that turns characters into tokens for the tree of kvDOM.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TStream;
class TXMLElement;
class TXMLText;
class TCommonConverter;

// --- readers ----------------------------------------------------------------------------------

// Where a reader stands: characters delivered, the byte position of the next byte, and the
// characters a converter still holds back (the low half of a split surrogate pair).
struct TReaderState {
  int64_t Chars = 0;
  int64_t Bytes = 0;
  int32_t Pending = 0;
};

// (source, byte position, size of the source) after each raw read.
using TRawReadCallback = std::function<void(TObject* source, int64_t position, int64_t size)>;

// Turns a byte source into UTF-16 characters through a text converter.
class TCustomReader : public TRefObject {
 public:
  TCustomReader() = default;
  // Close, then the inherited Dispose.
  void Dispose() override;
  virtual void SetState(const TReaderState& state) = 0;
  // Releases the converter and zeroes the state.
  virtual void Close();
  // Moves to a character position; true only when it is reached exactly.
  virtual bool SeekChar(int64_t position) = 0;
  // Fills buffer[0, capacity) with characters; filled tells how many. False when nothing more
  // can come (the end, or bytes no converter can decode).
  virtual bool Read(char16_t* buffer, int32_t capacity, int32_t& filled);
  // Raw bytes of the source into buffer; the count read.
  virtual int32_t ReadRaw(uint8_t* buffer, int32_t count) = 0;
  // The converter for the bytes at the current position (one reference for the caller), or null.
  virtual TCommonConverter* DetectConverter() = 0;

  // Takes one reference on the converter (null allowed) and releases the previous one.
  void SetConverter(TCommonConverter* converter);
  TCommonConverter* Converter() const { return mConverter; }
  const TReaderState& State() const { return mState; }
  void SetRawReadCallback(TRawReadCallback callback) { mRawRead = std::move(callback); }

 protected:
  ~TCustomReader() override = default;
  TReaderState mState;
  TRawReadCallback mRawRead;
  TCommonConverter* mConverter = nullptr;

 private:
  // Reads with the current converter; false when it met bytes it cannot decode.
  bool ReadConverted(char16_t* buffer, int32_t capacity, int32_t& filled, bool& invalid);
  bool SwitchConverter();
};

// A reader over a stream it does not own.
class TStreamReader : public TCustomReader {
 public:
  explicit TStreamReader(TStream* stream);
  // Copies the state into the reader and its converter and puts the stream at the byte position.
  void SetState(const TReaderState& state) override;
  // Also forgets the stream.
  void Close() override;
  bool SeekChar(int64_t position) override;
  int32_t ReadRaw(uint8_t* buffer, int32_t count) override;
  // Looks at up to 512 bytes from the stream's position and puts the position back.
  TCommonConverter* DetectConverter() override;

  TStream* Stream() const { return mStream; }

 protected:
  ~TStreamReader() override = default;

 private:
  TStream* mStream;
};

// --- analyzers --------------------------------------------------------------------------------

// Token kinds of TXMLAnalyzer::NextToken.
constexpr int kTokenEnd = 0;           // "</name>", the "/>" after attributes, the end of the input
constexpr int kTokenStartTag = 1;      // "<name"; attributes may follow
constexpr int kTokenEmptyElement = 2;  // "<name/>"
constexpr int kTokenAttribute = 3;     // name="value" inside a start tag
constexpr int kTokenText = 4;          // character data up to the next "<"
constexpr int kTokenComment = 5;       // "<!--" ... "-->"
constexpr int kTokenCDATA = 6;         // "<![CDATA[" ... "]]>"
constexpr int kTokenDeclaration = 7;   // "<!" name ... ">"
constexpr int kTokenProcessing = 8;    // "<?" ... "?>"

// Appends characters to buffer[0, capacity): true while more may come; filled is the count.
using TCharInput = std::function<bool(char16_t* buffer, int32_t capacity, int32_t& filled)>;

class TAnalyzer : public TRefObject {
 public:
  TAnalyzer() = default;
  // The element's Load over this analyzer's tokens.
  virtual bool Analyze(TXMLElement* element) = 0;

  void SetProgress(TRawReadCallback callback) { mProgress = std::move(callback); }
  void NotifyProgress(TObject* source, int64_t position, int64_t size);

 protected:
  ~TAnalyzer() override = default;

 private:
  TRawReadCallback mProgress;
};

// Syntax errors are assertion failures with these texts: "Analyzer Error" (an unexpected
// character, a missing ">", markup where an attribute was expected, an attribute without "=" or
// quotes, markup left open at the end of the input), "Aalyzer Error" (a tag name followed by
// something other than a blank, "/" or ">"), "Anayzer Error" ("<!" followed by something other
// than "-", "[" or a name), " Attribute Error " (an attribute token without a value).
class TXMLAnalyzer : public TAnalyzer {
 public:
  explicit TXMLAnalyzer(TCharInput input);
  bool Analyze(TXMLElement* element) override;

  // Character position of the last token in the whole input, and its length.
  virtual int64_t TokenPosition();
  virtual int32_t TokenLength();
  virtual int NextToken();
  // True when the last token was a start tag or an empty element.
  virtual bool GetTagName(std::u16string& name);
  // True when name is the current tag name and the last token ended it: an end tag, the "/>"
  // after attributes, or an empty element. Never at the end of the input.
  virtual bool IsEndOf(const std::u16string& name);
  // True when the last token was an attribute; the value as written between the quotes.
  virtual bool ReadAttribute(std::u16string& name, std::u16string& value);
  // The last token's characters as the node's raw text.
  virtual void FillText(TXMLText* node);
  virtual void FillComment(TXMLText* node);
  virtual void FillCDATA(TXMLText* node);

  int TokenKind() const { return mKind; }
  // Where the last syntax error was found (character position in the whole input; for markup
  // left open at the end, where that markup starts); -1 when none was.
  int64_t ErrorPosition() const { return mErrorPosition; }

  // Element nesting, counted by the tree while it loads: false when one more level would pass
  // kMaxDepth (the tree then refuses the element instead of running out of stack).
  bool EnterElement();
  void LeaveElement();
  static constexpr int32_t kMaxDepth = 2048;

 protected:
  ~TXMLAnalyzer() override = default;

 private:
  std::vector<char16_t> mWindow;
  int32_t mFill = 0;
  int32_t mPos = 0;
  int64_t mDropped = 0;
  bool mInTag = false;
  bool mInputEnded = false;
  bool mAtEnd = false;  // the last token was the end of the input
  TCharInput mInput;
  std::u16string mTagName;
  int32_t mTokenStart = 0;
  int32_t mTokenLength = 0;
  int mKind = -1;
  // The last attribute, as offsets from the token start.
  int32_t mAttrNameLength = 0;
  int32_t mAttrValueOffset = 0;
  int32_t mAttrValueLength = -1;
  int64_t mErrorPosition = -1;
  int32_t mDepth = 0;

  bool Refill();
  bool HasAt(int32_t offset);
  char16_t At(int32_t offset) const { return mWindow[static_cast<size_t>(mTokenStart + offset)]; }
  [[noreturn]] void Fail(const char* message, int32_t offset);
  int Finish(int kind, int32_t length);
  int EndOfInput();
  int ScanText();
  int ScanBang();
  int ScanProcessing();
  int ScanTag();
  int ScanAttribute();
  int32_t SkipBlanks(int32_t offset, bool& more);
  int32_t FindTerminator(int32_t offset, const char16_t* terminator);
  std::u16string TokenText(int32_t offset, int32_t count) const;
};

}  // namespace slm
