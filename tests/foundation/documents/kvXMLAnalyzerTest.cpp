/*
 * Checks the XML analyzer on three levels: raw tokens with their positions, the tree builder with
 * its error text and error position, and the analyzer fed by a stream reader. Text arrives through
 * a callback that fills a buffer and says whether more follows; InputOf makes one from a string,
 * the last test makes one from a TStreamReader. Tokens and ParseError turn a run into plain values
 * for the tables to compare. A reader needs its converter and a reset state before the first read,
 * which ReaderOn arranges.
 */
#include "foundation/documents/kvXMLAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvTextConverter.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// An input over a text that hands out at most piece characters per call.
TCharInput InputOf(const std::u16string& text, int32_t piece = 1 << 30) {
  auto pos = std::make_shared<size_t>(0);
  return [text, pos, piece](char16_t* buffer, int32_t capacity, int32_t& filled) {
    const size_t n = std::min({static_cast<size_t>(capacity), static_cast<size_t>(piece), text.size() - *pos});
    std::copy_n(text.data() + *pos, n, buffer);
    *pos += n;
    filled = static_cast<int32_t>(n);
    // False comes with the last piece itself, not with an empty call after it: three characters in
    // pieces of one give true, true, false, with filled at 1 each time.
    return *pos < text.size();
  };
}

struct TToken {
  int Kind;
  int64_t Position;
  std::string Text;  // tag name, attribute "name=value" or the raw text
  bool operator==(const TToken&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TToken& t) {
  return os << "{" << t.Kind << ", " << t.Position << ", \"" << t.Text << "\"}";
}

std::vector<TToken> Tokens(const std::u16string& text, int32_t piece = 1 << 30) {
  auto a = MakeRef<TXMLAnalyzer>(InputOf(text, piece));
  std::vector<TToken> tokens;
  // The cap turns an analyzer that never reaches the end into a wrong list instead of a hang.
  for (int guard = 0; guard < 1000; ++guard) {
    const int kind = a->NextToken();
    std::u16string s, v;
    if (a->GetTagName(s)) {
    } else if (a->ReadAttribute(s, v)) {
      s += u"=" + v;
    } else if (kind >= kTokenText) {
      auto node = MakeRef<TXMLText>();
      a->FillText(node.Get());
      s = node->RawText();
    }
    tokens.push_back({kind, a->TokenPosition(), WideToUTF8(s)});
    // An end tag and the end of the input share kTokenEnd, and the length tells them apart: in the
    // test below "</r>" at 84 does not stop the loop, the empty token at 88 does and is itself
    // recorded.
    if (kind == kTokenEnd && a->TokenLength() == 0) break;
  }
  return tokens;
}

TEST(XMLAnalyzer, TokenKindsAndPositions) {
  const std::u16string xml = u"<?xml v='1'?><!DOCTYPE r><r a = \"1\" b='x\"y'>t<!---->&amp;<![CDATA[c]]><e/><f g='2'/></r>";
  // Positions are offsets into the text: the processing instruction takes 13 characters, so the
  // declaration starts at 13 and, 12 characters on, the tag at 25. An empty element with
  // attributes closes with a token of its own at "/>" (82); one without them is a single
  // kTokenEmptyElement (70). Entities stay unresolved in the raw text.
  const std::vector<TToken> expected = {
      {kTokenProcessing, 0, "<?xml v='1'?>"},
      {kTokenDeclaration, 13, "<!DOCTYPE r>"},
      {kTokenStartTag, 25, "r"},
      {kTokenAttribute, 28, "a=1"},
      {kTokenAttribute, 36, "b=x\"y"},
      {kTokenText, 44, "t"},
      {kTokenComment, 45, "<!---->"},
      {kTokenText, 52, "&amp;"},
      {kTokenCDATA, 57, "<![CDATA[c]]>"},
      {kTokenEmptyElement, 70, "e"},
      {kTokenStartTag, 74, "f"},
      {kTokenAttribute, 77, "g=2"},
      {kTokenEnd, 82, ""},
      {kTokenEnd, 84, ""},
      {kTokenEnd, 88, ""},
  };
  EXPECT_EQ(Tokens(xml), expected);
  // Input arriving a character at a time gives the same tokens.
  EXPECT_EQ(Tokens(xml, 1), expected);
}

// IsEndOf answers for the token just read, so it is asked before the next NextToken. Nesting is
// not checked on this level: "</c>" has no start tag and is still delivered as an end.
TEST(XMLAnalyzer, IsEndOfMatchesTheTagThatWasClosed) {
  auto a = MakeRef<TXMLAnalyzer>(InputOf(u"<a x='1'/><b/></c><d>"));
  std::u16string name;
  EXPECT_EQ(a->NextToken(), kTokenStartTag);
  EXPECT_FALSE(a->IsEndOf(u"a"));
  EXPECT_EQ(a->NextToken(), kTokenAttribute);
  EXPECT_FALSE(a->GetTagName(name));
  EXPECT_EQ(a->NextToken(), kTokenEnd);  // the "/>" after the attributes
  EXPECT_TRUE(a->IsEndOf(u"a"));
  EXPECT_FALSE(a->IsEndOf(u"A"));
  EXPECT_EQ(a->NextToken(), kTokenEmptyElement);
  EXPECT_TRUE(a->IsEndOf(u"b"));
  EXPECT_EQ(a->NextToken(), kTokenEnd);
  EXPECT_TRUE(a->IsEndOf(u"c"));
  EXPECT_EQ(a->NextToken(), kTokenStartTag);
  EXPECT_EQ(a->NextToken(), kTokenEnd);  // the end of the input ends no element
  EXPECT_FALSE(a->IsEndOf(u"d"));
  EXPECT_EQ(a->NextToken(), kTokenEnd);
}

// Runs the tree builder over a text and returns the assertion message and the error position.
struct TErrorSeen {
  std::string Message;
  int64_t Position = -1;
};

// The error text is cut out of the abort message, from the first quote to the last "' (", and
// stays empty when those marks are missing. A text that parses leaves the position at -1.
TErrorSeen ParseError(const std::u16string& text) {
  test::CaptureReports capture;
  auto a = MakeRef<TXMLAnalyzer>(InputOf(text));
  auto root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"root"));
  TErrorSeen seen;
  try {
    a->Analyze(root.Get());
  } catch (const EAbort& e) {
    const std::string& m = e.Message();
    const size_t open = m.find('\'');
    const size_t close = m.rfind("' (");
    if (open != std::string::npos && close != std::string::npos) seen.Message = m.substr(open + 1, close - open - 1);
    seen.Position = a->ErrorPosition();
  }
  return seen;
}

// Messages are compared letter by letter, so the different spellings are distinct results. A wrong
// character is reported at its own offset: in "<r><1/></r>" the "<" is at 3 and the 1 at 4. Markup
// still open at the end is reported where it starts.
TEST(XMLAnalyzer, SyntaxErrorsReportTheirTextAndPosition) {
  // In the last row the open comment starts at 3 + 70000 + 3 + 70000 = 140006.
  const std::u16string longText(70000, u'x');
  const struct {
    std::u16string Xml;
    const char* Message;
    int64_t Position;
  } cases[] = {
      {u"<r><1/></r>", "Analyzer Error", 4},             // "<" followed by no name
      {u"<r>< r/></r>", "Analyzer Error", 4},            // a blank after "<"
      {u"<r></ r>", "Analyzer Error", 5},                // a blank after "</"
      {u"<r><a b></a></r>", "Analyzer Error", 7},        // attribute without "="
      {u"<r a=1/>", "Analyzer Error", 5},                // value without quotes
      {u"<r a='1' =>", "Analyzer Error", 9},             // markup where an attribute belongs
      {u"<r/ x>", "Analyzer Error", 4},                  // "/" not followed by ">"
      {u"<r a='1' / >", "Analyzer Error", 10},           // the same after attributes
      {u"</r x='1'>", "Analyzer Error", 4},              // an end tag with attributes
      {u"<r></r/>", "Analyzer Error", 6},                // an end tag closed as empty
      {u"<r><![CDAT x]]></r>", "Analyzer Error", 10},    // not "CDATA["
      {u"<r><!-x--></r>", "Analyzer Error", 6},          // "<!-" not followed by "-"
      {u"<r>text<", "Analyzer Error", 7},                // markup open at the end
      {u"<r><!-- open", "Analyzer Error", 3},            // where the open comment starts
      {u"<r><![CDATA[x", "Analyzer Error", 3},
      {u"<?xml version='1.0'", "Analyzer Error", 0},
      {u"<!DOCTYPE r [ <!ENTITY a 'b'>", "Analyzer Error", 0},
      {u"<r a='1", "Analyzer Error", 3},
      {u"<r a", "Analyzer Error", 3},
      {u"<ab$c/>", "Aalyzer Error", 3},                  // a name followed by "$"
      {u"<r><a</a></r>", "Aalyzer Error", 5},
      {u"<r><!1></r>", "Anayzer Error", 5},              // "<!" followed by a digit
      {u"<r><! DOCTYPE></r>", "Anayzer Error", 5},
      // Positions count UTF-16 units, and go on counting across window refills.
      {u"<r>\u043F\u0440\u0438\U0001F600<1/></r>", "Analyzer Error", 9},
      {u"<r>" + longText + u"<1/></r>", "Analyzer Error", 70004},
      {u"<r>" + longText + u"<a>" + longText + u"<!-- x", "Analyzer Error", 140006},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.Xml.substr(0, 40)));
    const TErrorSeen seen = ParseError(c.Xml);
    EXPECT_EQ(seen.Message, c.Message);
    EXPECT_EQ(seen.Position, c.Position);
  }
}

// The slash rule depends on attributes: "<e / >" is read here, whereas "/ >" after an attribute is
// an error in the table above.
TEST(XMLAnalyzer, LenientFormsThatAreRead) {
  // Attributes without blanks between them, blanks around "=", and "/" then blanks then ">".
  const std::u16string xml = u"<r a='1'b = \"2\"><e / ></r >";
  auto a = MakeRef<TXMLAnalyzer>(InputOf(xml));
  auto root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"root"));
  ASSERT_TRUE(a->Analyze(root.Get()));
  TXMLElement* r = root->FindChild(u"r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->AttributeCount(), 2);
  EXPECT_NE(r->FindChild(u"e"), nullptr);
  EXPECT_EQ(a->ErrorPosition(), -1);
}

// --- the reader -------------------------------------------------------------------------------

TRef<TStream> XmlStreamOf(const std::string& bytes) {
  TRef<TStream> s = TRef<TStream>::Adopt(New<TMemoryStream>());
  s->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position at the end; without the rewind the reader would start there.
  s->SetPosition(0);
  return s;
}

// Keeps the order a reader needs: detect the converter from the bytes, hand it over, then go back
// to the start of the text. The caller frees the detected converter right after SetConverter, so
// the reader must work without that object.
TRef<TStreamReader> ReaderOn(TStream* stream) {
  auto reader = MakeRef<TStreamReader>(stream);
  TCommonConverter* c = reader->DetectConverter();
  EXPECT_NE(c, nullptr);
  reader->SetConverter(c);
  Free(c);
  reader->SetState(TReaderState());
  return reader;
}

std::u16string ReadAll(TCustomReader* reader, int32_t piece) {
  std::u16string out;
  std::vector<char16_t> buffer(static_cast<size_t>(piece));
  for (int guard = 0; guard < 100000; ++guard) {
    int32_t filled = 0;
    const bool more = reader->Read(buffer.data(), piece, filled);
    out.append(buffer.data(), static_cast<size_t>(filled));
    if (!more) break;
  }
  return out;
}

TEST(XMLReader, ReadsTheTextWithoutTheByteOrderMarkInAnyPieceSize) {
  const std::string utf8 = "\xEF\xBB\xBF<a>\xC3\xA9\xF0\x9F\x98\x80z</a>";
  const std::u16string expected = u"<a>\u00E9\U0001F600z</a>";
  for (int32_t piece : {1, 2, 3, 7, 4096}) {
    SCOPED_TRACE(piece);
    TRef<TStream> s = XmlStreamOf(utf8);
    TRef<TStreamReader> reader = ReaderOn(s.Get());
    EXPECT_EQ(ReadAll(reader.Get(), piece), expected);
  }
}

TEST(XMLReader, SeekCharMovesByCharactersAndRestoresOnFailure) {
  // The literal is split because a hexadecimal escape takes in all hex digits that follow, so a
  // "b" or "c" right after one would become part of it. The characters take 1, 2, 1, 3 and 1
  // bytes, hence byte 4 after three of them.
  TRef<TStream> s = XmlStreamOf("a\xC3\xA9" "b\xE2\x82\xAC" "c");  // a é b € c
  TRef<TStreamReader> reader = ReaderOn(s.Get());
  ASSERT_TRUE(reader->SeekChar(3));
  EXPECT_EQ(reader->State().Bytes, 4);
  EXPECT_EQ(ReadAll(reader.Get(), 10), u"\u20ACc");
  ASSERT_TRUE(reader->SeekChar(1));  // behind: from the start again
  EXPECT_EQ(reader->State().Bytes, 1);
  EXPECT_EQ(ReadAll(reader.Get(), 1), u"\u00E9b\u20ACc");
  ASSERT_TRUE(reader->SeekChar(2));
  // The text has five characters, so 9 is out of reach, and the reader has to be back at character
  // 2 afterwards.
  EXPECT_FALSE(reader->SeekChar(9));
  EXPECT_EQ(reader->State().Chars, 2);
  EXPECT_EQ(ReadAll(reader.Get(), 10), u"b\u20ACc");
}

TEST(XMLReader, ReportsRawReadsAndClosesCleanly) {
  TRef<TStream> s = XmlStreamOf("<a/>");
  TRef<TStreamReader> reader = ReaderOn(s.Get());
  std::vector<int64_t> positions;
  // Set after ReaderOn, so reads made during detection are not recorded. The position is the one
  // after the read: 4 for a stream of 4 bytes.
  reader->SetRawReadCallback([&](TObject* source, int64_t position, int64_t size) {
    EXPECT_EQ(source, s.Get());
    EXPECT_EQ(size, 4);
    positions.push_back(position);
  });
  EXPECT_EQ(ReadAll(reader.Get(), 16), u"<a/>");
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.front(), 4);
  reader->Close();
  EXPECT_EQ(reader->Converter(), nullptr);
  EXPECT_EQ(reader->Stream(), nullptr);
  // Starts at 5 so that the 0 below must have been written by Read.
  int32_t filled = 5;
  char16_t c;
  EXPECT_FALSE(reader->Read(&c, 1, filled));
  EXPECT_EQ(filled, 0);
}

// The reader and the analyzer together, as LoadXMLDocument joins them: an error is reported at
// the same character position whether the bytes are UTF-8 or UTF-16LE.
TEST(XMLReader, SyntaxErrorPositionsAreTheSameInUTF8AndUTF16) {
  const struct {
    std::u16string Xml;
    const char* Message;
    int64_t Position;
  } cases[] = {
      {u"<r>\u00E9\U0001F600<a b></a></r>", "Analyzer Error", 10},
      {u"<?xml version='1.0'?>\n<\u00E9t\u00E9 a='\u65E5'>\u20AC<b$/></\u00E9t\u00E9>", "Aalyzer Error", 36},
      {u"<r>\U0001F600\U0001F600<!1></r>", "Anayzer Error", 9},
      {u"<r>" + std::u16string(70000, u'\u00E9') + u"<!-- open", "Analyzer Error", 70003},
  };
  for (const auto& c : cases) {
    std::string utf16{'\xFF', '\xFE'};
    for (char16_t u : c.Xml) {
      utf16 += static_cast<char>(u & 0xFF);
      utf16 += static_cast<char>(u >> 8);
    }
    // In the first row the ">" after "b" is unit 10 of the text but byte 13 in UTF-8, where the
    // accented letter takes two bytes and U+1F600 four. Both encodings must give 10, and the byte
    // order mark does not count.
    for (const std::string& bytes : {WideToUTF8(c.Xml), utf16}) {
      SCOPED_TRACE(WideToUTF8(c.Xml.substr(0, 40)) + (bytes == utf16 ? " UTF-16LE" : " UTF-8"));
      TRef<TStream> s = XmlStreamOf(bytes);
      TRef<TStreamReader> reader = ReaderOn(s.Get());
      TStreamReader* r = reader.Get();
      // The callback keeps a plain pointer, so the reader has to outlive the analyzer; the order
      // of declaration sees to that.
      auto a = MakeRef<TXMLAnalyzer>(
          [r](char16_t* buffer, int32_t capacity, int32_t& filled) { return r->Read(buffer, capacity, filled); });
      auto root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"root"));
      test::CaptureReports capture;
      std::string message;
      try {
        a->Analyze(root.Get());
      } catch (const EAbort& e) {
        message = e.Message();
      }
      EXPECT_NE(message.find("'" + std::string(c.Message) + "'"), std::string::npos) << message;
      EXPECT_EQ(a->ErrorPosition(), c.Position);
    }
  }
}

}  // namespace
}  // namespace slm
