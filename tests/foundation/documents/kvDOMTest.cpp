/*
 * Tests the XML reader and its element tree, both with documents loaded from byte strings and with
 * trees built and changed by calls. LoadTree puts the bytes in a memory stream, reads them under a
 * fresh root and returns the result code with the tree, which keeps what was read before a
 * structural error. Dump turns a tree into indented text, so one string comparison covers nesting,
 * attributes and raw texts. Where XML files and python3 are installed, a second dump is compared
 * with what expat makes of the same files. The tree tests then cover sibling links, ownership by
 * reference, cloning and the empty flag.
 */
#include "foundation/documents/kvDOM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/documents/kvXMLAnalyzer.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/xmlEntity.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

// The position goes back to 0 after writing; otherwise reading would begin at the end and find an
// empty document.
TRef<TStream> StreamOf(const std::string& bytes) {
  TRef<TStream> s = TRef<TStream>::Adopt(New<TMemoryStream>());
  s->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  s->SetPosition(0);
  return s;
}

// UTF-16 bytes of a text, low byte first unless bigEndian, with the byte-order mark.
std::string UTF16Bytes(const std::u16string& text, bool bigEndian = false) {
  // Works on single UTF-16 units, so a surrogate pair keeps its high unit first in either byte
  // order.
  std::string out;
  auto put = [&](char16_t u) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  // The mark goes through the same function as the text and so tells the byte order: FF FE with
  // the low byte first, FE FF with the high byte first.
  put(0xFEFF);
  for (char16_t u : text) put(u);
  return out;
}

// Root holds the reference that keeps the tree alive, so element pointers taken from it are valid
// only as long as this struct. Result is -1 until a load has given its code.
struct TLoadedTree {
  int Result = -1;
  TRef<TNamedXMLElement> Root;
};

// Adopt takes over the reference that NewXMLRoot hands out, without adding one. If the load
// throws, the tree is lost with the local struct, so a test that wants to see it then has to make
// its own root.
TLoadedTree LoadTree(const std::string& bytes) {
  TLoadedTree l;
  l.Root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"root"));
  TRef<TStream> s = StreamOf(bytes);
  l.Result = LoadXMLDocument(s.Get(), l.Root.Get());
  return l;
}

using test::U8;

// The whole tree as text: classes, names, raw attributes and raw texts, nesting by indentation.
void Dump(TXMLElement* e, int depth, std::string& out) {
  // Two blanks per level: a root with one child gives "root\n  r a=[1]\n". Attribute values and
  // texts are shown raw, references undecoded, so a decoding mistake does not show up here but in
  // the tests of GetAttribute and GetText.
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + U8(e->GetName());
  for (int32_t i = 0; i < e->AttributeCount(); ++i) {
    TAttribute a;
    e->GetAttributeRecord(i, a);
    out += " " + U8(a.Name) + "=[" + U8(a.Value) + "]";
  }
  // Comments and CDATA sections are text nodes as well, and their raw text includes the markup, as
  // in "#comment {<!-- note -->}".
  if (auto* t = dynamic_cast<TXMLText*>(e)) out += " {" + U8(t->RawText()) + "}";
  out += "\n";
  for (int32_t i = 0; i < e->ChildCount(); ++i) Dump(e->GetChild(i), depth + 1, out);
}

std::string Dump(TXMLElement* e) {
  std::string out;
  Dump(e, 0, out);
  return out;
}

// --- reading a document --------------------------------------------------------------------

TEST(XMLDocument, DeclarationCommentAndBlanksBeforeTheDocumentElement) {
  TLoadedTree l = LoadTree("<?xml version=\"1.0\"?>\n<!-- note -->\n<template a=\"1\">x</template>");
  ASSERT_EQ(l.Result, kXMLLoaded);
  // The XML declaration leaves no node, so the first child is the line break behind it. The
  // children are text, comment, text and template, at 0 to 3.
  EXPECT_EQ(Dump(l.Root.Get()),
            "root\n"
            "  #text {\n}\n"
            "  #comment {<!-- note -->}\n"
            "  #text {\n}\n"
            "  template a=[1]\n"
            "    #text {x}\n");
  TXMLElement* t = l.Root->FindChild(u"template");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Parent(), l.Root.Get());
  EXPECT_EQ(t->PrevSibling(), l.Root->GetChild(2));
  EXPECT_EQ(t->NextSibling(), nullptr);
  EXPECT_EQ(l.Root->GetChild(1)->NextSibling(), l.Root->GetChild(2));
}

TEST(XMLDocument, EmptyElementsWithAndWithoutAttributes) {
  // The blank between slash and bracket in the third element is accepted. A start and end tag with
  // nothing between dump the same as an empty element.
  TLoadedTree l = LoadTree("<r><a x='1' y=\"2\"/><b/><c / ><d></d></r>");
  ASSERT_EQ(l.Result, kXMLLoaded);
  EXPECT_EQ(Dump(l.Root.Get()), "root\n  r\n    a x=[1] y=[2]\n    b\n    c\n    d\n");
  auto* b = dynamic_cast<TBaseXMLElement*>(l.Root->GetChild(0)->FindChild(u"b"));
  ASSERT_NE(b, nullptr);
  // Tells that the element was written as an empty one, which the dump does not show.
  EXPECT_TRUE(b->EmptyFlag());
}

// An element left open or closed by the wrong name makes the document incomplete, but what was
// read stays: the mismatched end tag adds nothing and its element remains. An empty document
// counts as loaded. The last case holds U+FFFF, which is kept as ordinary text and does not end
// the reading.
TEST(XMLDocument, StructuralErrorsGiveResultTwoAndKeepWhatWasRead) {
  const struct {
    const char* Xml;
    int Result;
    const char* Tree;
  } cases[] = {
      {"<r><a></b></r>", kXMLIncomplete, "root\n  r\n    a\n"},
      {"<r><a>text", kXMLIncomplete, "root\n  r\n    a\n      #text {text}\n"},
      {"<r a='1'", kXMLIncomplete, "root\n  r a=[1]\n"},
      {"<r>", kXMLIncomplete, "root\n  r\n"},
      // A stray end tag at the top ends the document: the rest is not read.
      {"<a/></x><b/>", kXMLLoaded, "root\n  a\n"},
      {"", kXMLLoaded, "root\n"},
      {"<r>\xEF\xBF\xBF</r>", kXMLLoaded, "root\n  r\n    #text {\xEF\xBF\xBF}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Xml);
    TLoadedTree l = LoadTree(c.Xml);
    EXPECT_EQ(l.Result, c.Result);
    EXPECT_EQ(Dump(l.Root.Get()), c.Tree);
  }
}

TEST(XMLDocument, ResultCodesForNoRootAndUnknownEncoding) {
  TRef<TStream> s = StreamOf("<r/>");
  EXPECT_EQ(LoadXMLDocument(s.Get(), nullptr), kXMLNoRoot);
  TRef<TNamedXMLElement> root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"root"));
  // A missing stream gives the same code as bytes that no converter takes.
  EXPECT_EQ(LoadXMLDocument(nullptr, root.Get()), kXMLUnknownEncoding);
  // UTF-16 without a byte-order mark has zero bytes: no converter takes it.
  std::string noMark = UTF16Bytes(u"<r>text</r>").substr(2);
  // Cutting two bytes removes the mark, so the document begins with 3C 00.
  TLoadedTree l = LoadTree(noMark);
  EXPECT_EQ(l.Result, kXMLUnknownEncoding);
  // The encoding is settled before any node is made, so the root stays bare.
  EXPECT_EQ(l.Root->ChildCount(), 0);
}

TEST(XMLDocument, AttributesDecodeReferencesOnRequest) {
  TLoadedTree l = LoadTree(
      "<r a='&amp;lt;' b='&#65;&#x41;&#X41;' c='&#xFf;&#xfF;' d='&#x1F600;' e='&#128512;' f='&unknown; &#x110000;'"
      " g='Tom &amp; Jerry & co' h='&#65abc;' i='&#;&#x;' j='&quot;&apos;&gt;' k='a&amp;b' k='last'/>");
  ASSERT_EQ(l.Result, kXMLLoaded);
  TXMLElement* r = l.Root->FindChild(u"r");
  ASSERT_NE(r, nullptr);
  // Decoding makes one pass: "&amp;lt;" becomes "&lt;" and not "<". Unknown names, numbers above
  // 10FFFF and references without digits stay as written. A decimal number ends at its first other
  // character and the rest up to the semicolon is dropped, so "&#65abc;" gives A. For a repeated
  // attribute the last value wins.
  const struct {
    const char16_t* Name;
    const char16_t* Value;
  } cases[] = {
      {u"a", u"&lt;"},
      {u"b", u"AAA"},
      {u"c", u"\u00FF\u00FF"},
      {u"d", u"\U0001F600"},
      {u"e", u"\U0001F600"},
      {u"f", u"&unknown; &#x110000;"},
      {u"g", u"Tom & Jerry & co"},
      {u"h", u"A"},
      {u"i", u"&#;&#x;"},
      {u"j", u"\"'>"},
      {u"k", u"last"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.Name));
    std::u16string v;
    EXPECT_TRUE(r->GetAttribute(c.Name, v));
    EXPECT_EQ(v, c.Value);
  }
  // The raw value stays as read; a repeated attribute keeps its first place.
  TAttribute a;
  ASSERT_TRUE(r->GetAttributeRecord(0, a));
  EXPECT_EQ(a.Value, u"&amp;lt;");
  // Twelve attributes are written, but k appears twice, which leaves eleven with k at 10.
  EXPECT_EQ(r->AttributeCount(), 11);
  EXPECT_EQ(r->AttributeIndex(u"k"), 10);
  // Filled beforehand to show that a failed lookup empties the text and does not leave the old
  // one.
  std::u16string v = u"old";
  EXPECT_FALSE(r->GetAttribute(u"missing", v));
  EXPECT_EQ(v, u"");
}

TEST(XMLDocument, TextOfAnElementIncludesCommentAndCDATAMarkup) {
  TLoadedTree l = LoadTree("<r>a &lt; b<!-- c -->d<![CDATA[<e>]]>&#x1F600;</r>");
  ASSERT_EQ(l.Result, kXMLLoaded);
  TXMLElement* r = l.Root->FindChild(u"r");
  // Text nodes are decoded, while comments and CDATA sections are added raw with their markup. The
  // five children alternate, which puts the comment at 1 and the CDATA section at 3.
  EXPECT_EQ(r->GetText(), u"a < b<!-- c -->d<![CDATA[<e>]]>\U0001F600");
  EXPECT_EQ(r->GetChild(1)->GetName(), u"#comment");
  EXPECT_EQ(r->GetChild(3)->GetName(), u"#CDATA");
  EXPECT_EQ(r->GetChild(0)->GetName(), u"#text");
}

TEST(XMLDocument, FindChildComparesWithCase) {
  TLoadedTree l = LoadTree("<r><Item n='1'/><item n='2'/><item n='3'/></r>");
  TXMLElement* r = l.Root->FindChild(u"r");
  // Item with a capital is passed over, so the first match is the element with n='2'.
  TXMLElement* first = r->FindChild(u"item");
  ASSERT_NE(first, nullptr);
  std::u16string n;
  first->GetAttribute(u"n", n);
  EXPECT_EQ(n, u"2");
  // The search goes on behind the given child, so handing back each match walks through all of
  // them.
  TXMLElement* second = r->FindNextChild(u"item", first);
  ASSERT_NE(second, nullptr);
  second->GetAttribute(u"n", n);
  EXPECT_EQ(n, u"3");
  EXPECT_EQ(r->FindNextChild(u"item", second), nullptr);
  EXPECT_EQ(r->FindChild(u"ITEM"), nullptr);
  EXPECT_EQ(l.Root->FindChild(u"R"), nullptr);
}

TEST(XMLDocument, DeclarationsAndProcessingInstructionsLeaveNoNode) {
  // Full of false endings: a bracket inside the quoted system identifier, and "]>" inside an
  // entity value, a comment and a processing instruction. The reader has to skip each of them as a
  // unit to find where the declaration really ends.
  TLoadedTree l = LoadTree(
      "<!DOCTYPE r SYSTEM \"urn:x>y\" [\n <!ENTITY e \"]>\">\n <!-- ]> -->\n <?pi ]>?>\n]>"
      "<r><?target data?>&e;</r>");
  ASSERT_EQ(l.Result, kXMLLoaded);
  EXPECT_EQ(Dump(l.Root.Get()), "root\n  r\n    #text {&e;}\n");
  // Declared entities are never expanded.
  EXPECT_EQ(l.Root->FindChild(u"r")->GetText(), u"&e;");
}

TEST(XMLDocument, NamesBeyondLatin1) {
  // Names of two-byte and three-byte characters have to match between start and end tag. When
  // changing the literals, mind that a hex escape swallows any hex digits behind it; the l and m
  // that follow here are none.
  TLoadedTree l = LoadTree("<\xD0\xBA\xD0\xBE\xD1\x80\xD0\xB5\xD0\xBD\xD1\x8C \xE5\x90\x8D='\xE5\x80\xA4'><\xC3\xA9l\xC3\xA9ment/></\xD0\xBA\xD0\xBE\xD1\x80\xD0\xB5\xD0\xBD\xD1\x8C>");
  ASSERT_EQ(l.Result, kXMLLoaded);
  EXPECT_EQ(Dump(l.Root.Get()), "root\n  \xD0\xBA\xD0\xBE\xD1\x80\xD0\xB5\xD0\xBD\xD1\x8C \xE5\x90\x8D=[\xE5\x80\xA4]\n    \xC3\xA9l\xC3\xA9ment\n");
}

// --- encodings ---------------------------------------------------------------------------------

const char16_t kSample[] =
    u"<?xml version=\"1.0\" encoding=\"whatever\"?>\r\n"
    u"<template name=\"Gr\u00FC\u00DFe &amp; \u65E5\u672C\" smile='\U0001F600'>\r\n"
    u"  <!-- \u00E9t\u00E9 -->\r\n"
    u"  <slide n=\"1\">\u041F\u0440\u0438\u0432\u0435\u0442 &#x1F601; \U0001F602</slide>\r\n"
    u"  <![CDATA[<\u00E0>]]>\r\n"
    u"</template>\r\n";

TEST(XMLDocument, UTF8AndUTF16CopiesGiveTheSameTree) {
  // The same text as the UTF-8 literal below, so a change to one has to be made in the other. The
  // declaration names an encoding "whatever" and every copy still loads, which shows that the
  // bytes decide and not that name.
  const std::u16string text = kSample;
  // The UTF-8 copy as the compiler encodes it, with and without the mark.
  const std::string utf8 = reinterpret_cast<const char*>(
      u8"<?xml version=\"1.0\" encoding=\"whatever\"?>\r\n"
      u8"<template name=\"Gr\u00FC\u00DFe &amp; \u65E5\u672C\" smile='\U0001F600'>\r\n"
      u8"  <!-- \u00E9t\u00E9 -->\r\n"
      u8"  <slide n=\"1\">\u041F\u0440\u0438\u0432\u0435\u0442 &#x1F601; \U0001F602</slide>\r\n"
      u8"  <![CDATA[<\u00E0>]]>\r\n"
      u8"</template>\r\n");
  TLoadedTree fromUTF8 = LoadTree(utf8);
  ASSERT_EQ(fromUTF8.Result, kXMLLoaded);
  const std::string expected = Dump(fromUTF8.Root.Get());
  // In this order: UTF-8 with its mark, UTF-16 low byte first, UTF-16 high byte first.
  for (const std::string& copy : {"\xEF\xBB\xBF" + utf8, UTF16Bytes(text), UTF16Bytes(text, true)}) {
    TLoadedTree l = LoadTree(copy);
    ASSERT_EQ(l.Result, kXMLLoaded);
    EXPECT_EQ(Dump(l.Root.Get()), expected);
  }
  TXMLElement* t = fromUTF8.Root->FindChild(u"template");
  ASSERT_NE(t, nullptr);
  std::u16string v;
  t->GetAttribute(u"name", v);
  EXPECT_EQ(v, u"Gr\u00FC\u00DFe & \u65E5\u672C");
  t->GetAttribute(u"smile", v);
  EXPECT_EQ(v, u"\U0001F600");
  EXPECT_EQ(t->FindChild(u"slide")->GetText(), u"\u041F\u0440\u0438\u0432\u0435\u0442 \U0001F601 \U0001F602");
}

TEST(XMLDocument, AStrayByteSwitchesToTheConverterDetectionPicksForTheRest) {
  // Valid UTF-8 well past the detection sample, then a lone E9 (an ANSI "e" with acute accent):
  // from there on the text is read as ANSI.
  const std::string padding(600, 'p');
  TLoadedTree l = LoadTree("<r a='\xC3\xBC'>" + padding + "caf\xE9 \xC3\xBC</r>");
  ASSERT_EQ(l.Result, kXMLLoaded);
  TXMLElement* r = l.Root->FindChild(u"r");
  ASSERT_NE(r, nullptr);
  std::u16string v;
  r->GetAttribute(u"a", v);
  EXPECT_EQ(v, u"\u00FC");
  // The bytes C3 BC give one character in the attribute, before the stray byte, and two characters
  // here behind it, where each byte is taken by itself.
  EXPECT_EQ(r->GetText(), UTF8ToWide(padding) + u"caf\u00E9 \u00C3\u00BC");
  // Detection itself sees the stray byte in a short document and reads it all as ANSI.
  TLoadedTree shortDoc = LoadTree("<r a='\xC3\xBC'>caf\xE9</r>");
  ASSERT_EQ(shortDoc.Result, kXMLLoaded);
  shortDoc.Root->FindChild(u"r")->GetAttribute(u"a", v);
  // The same attribute bytes as above, now two characters, because the whole document was taken as
  // ANSI from its start.
  EXPECT_EQ(v, u"\u00C3\u00BC");
}

// --- long input -------------------------------------------------------------------------------

TEST(XMLDocument, TokensLongerThanTheWindowAndReferencesAcrossIt) {
  std::string body;
  std::u16string expectedText;
  // Each round adds seven bytes that decode to three characters: 280000 bytes of source and 120000
  // characters of text.
  for (int i = 0; i < 40000; ++i) {
    body += "ab&amp;";
    expectedText += u"ab&";
  }
  // The x at either end keeps the dashes away from the markers, so the closing "-->" occurs once,
  // at the very end. The comment is 200008 characters long.
  const std::string comment = "<!--" + std::string(200000, '-').replace(0, 1, "x") + "x-->";
  const std::string value(150000, 'v');
  const std::string xml = "<r>" + body + "<c a='" + value + "'/>" + comment + "</r>";
  TLoadedTree l = LoadTree(xml);
  ASSERT_EQ(l.Result, kXMLLoaded);
  TXMLElement* r = l.Root->FindChild(u"r");
  ASSERT_NE(r, nullptr);
  // The long text may come in pieces, but no reference is cut.
  std::u16string text;
  int32_t i = 0;
  // Stops at the first child that is not text. That is the element c, so i stays on it and the
  // comment is found at i + 1.
  for (; i < r->ChildCount() && r->GetChild(i)->GetName() == u"#text"; ++i) text += r->GetChild(i)->GetText();
  EXPECT_EQ(text, expectedText);
  ASSERT_LT(i, r->ChildCount());
  std::u16string v;
  r->GetChild(i)->GetAttribute(u"a", v);
  // Comparing lengths keeps a failure from printing 150000 characters.
  EXPECT_EQ(v.size(), value.size());
  auto* c = dynamic_cast<TXMLText*>(r->GetChild(i + 1));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->RawText().size(), comment.size());
}

TEST(XMLDocument, NestingDeeperThanTheLimitIsRefusedWithoutCrashing) {
  // The element count is the depth, and the root made by the test does not count towards the
  // limit: kMaxDepth elements load and one more is refused.
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
  };
  EXPECT_EQ(LoadTree(nested(TXMLAnalyzer::kMaxDepth)).Result, kXMLLoaded);
  EXPECT_EQ(LoadTree(nested(TXMLAnalyzer::kMaxDepth + 1)).Result, kXMLIncomplete);
  // Far beyond the limit, where a reader that followed the nesting down by recursion would run out
  // of stack.
  EXPECT_EQ(LoadTree(nested(200000)).Result, kXMLIncomplete);
}

// --- syntax errors ----------------------------------------------------------------------------

TEST(XMLDocument, SyntaxErrorsAbortWithTheAnalyzersAssertion) {
  test::CaptureReports capture;
  // Made here and not by LoadTree, because the partly filled tree has to outlive the exception.
  TRef<TNamedXMLElement> root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"root"));
  // A name cannot begin with a digit. Unlike the structural errors above, this one throws and
  // gives no result code.
  TRef<TStream> s = StreamOf("<r><1/></r>");
  try {
    LoadXMLDocument(s.Get(), root.Get());
    ADD_FAILURE() << "no exception";
  } catch (const EAbort& e) {
    // Compared only up to the line number, which moves whenever the analyzer's source changes.
    EXPECT_NE(e.Message().find("'Analyzer Error' (kvXMLAnalyzer.cpp, line: "), std::string::npos) << e.Message();
  }
  ASSERT_FALSE(capture.DebugLines().empty());
  // Has to match the message letter for letter, its spelling included.
  EXPECT_NE(capture.DebugLines()[0].find("Asseertion with message: 'Analyzer Error'"), std::string::npos);
  // What was read before the error stays in the tree.
  EXPECT_EQ(Dump(root.Get()), "root\n  r\n");
}

// --- real documents ---------------------------------------------------------------------------

// Elements in document order: name, attributes and their own character data (comments left out),
// as Python's XML parser and ours see them.
void DumpForComparison(TXMLElement* e, std::string& out) {
  // Makes each element fit on one line: a line break in a text becomes a backslash and an n. The
  // backslash is doubled so that real and escaped breaks stay distinct. The Python script has the
  // same function, and the two must agree.
  auto esc = [](const std::u16string& s) {
    std::string r;
    for (char c : WideToUTF8(s)) {
      if (c == '\\') r += "\\\\";
      else if (c == '\n') r += "\\n";
      else if (c == '\t') r += "\\t";
      else if (c == '\r') r += "\\r";
      else r += c;
    }
    return r;
  };
  out += esc(e->GetName());
  for (int32_t i = 0; i < e->AttributeCount(); ++i) {
    TAttribute a;
    e->GetAttributeRecord(i, a);
    // Values stay as read here; an XML processor turns their blanks into spaces.
    std::u16string raw = a.Value;
    // Done on the raw value, before decoding, so a blank written as a reference such as "&#10;"
    // still comes out as a real line break, as it does from an XML processor.
    for (char16_t& c : raw)
      if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    out += "\t" + esc(a.Name) + "=" + esc(DecodeXMLText(e, raw));
  }
  std::u16string text;
  // Joins the pieces, because long text may be split over several nodes and a comment also divides
  // it.
  for (int32_t i = 0; i < e->ChildCount(); ++i) {
    TXMLElement* c = e->GetChild(i);
    if (c->GetName() == u"#text") text += c->GetText();
  }
  out += "\t#" + esc(text) + "\n";
  // Children come after their parent's complete line, the order in which the script writes them.
  for (int32_t i = 0; i < e->ChildCount(); ++i)
    if (dynamic_cast<TXMLText*>(e->GetChild(i)) == nullptr) DumpForComparison(e->GetChild(i), out);
}

// The XML files of this machine: fontconfig's configuration, the shared MIME database and the
// configuration of a few other packages, whichever are installed.
std::vector<std::string> SystemXMLFiles() {
  std::vector<std::string> files;
  // With the error code a missing folder gives an empty iteration and no exception. Directory
  // order is unspecified, so each folder's files are sorted to keep runs comparable.
  auto addFolder = [&](const char* folder, const char* extension) {
    std::error_code ec;
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
      if (e.path().extension() == extension && e.is_regular_file(ec)) found.push_back(e.path().string());
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  };
  if (std::filesystem::exists("/etc/fonts/fonts.conf")) files.push_back("/etc/fonts/fonts.conf");
  addFolder("/etc/fonts/conf.d", ".conf");
  addFolder("/usr/share/fontconfig/conf.avail", ".conf");
  addFolder("/usr/share/mime/packages", ".xml");
  addFolder("/etc/ImageMagick-6", ".xml");
  addFolder("/etc/xdg/openbox", ".xml");
  return files;
}

TEST(XMLDocument, SystemXMLFilesParseAsPythonsExpatParsesThem) {
  const std::vector<std::string> files = SystemXMLFiles();
  // Skips instead of failing, since which files exist depends on the machine.
  if (files.empty()) GTEST_SKIP() << "no XML files on this machine";

  // Expat without namespace processing and without attributes from declarations (which are not
  // read here), so that names stay as written; character data inside
  // CDATA sections is left out as the comparison leaves out our CDATA nodes.
  test::TempDir dir;
  // Writes one dump per input file, named by the file's index, in the line format of
  // DumpForComparison: name, attributes behind tabs, then a tab, "#" and the text. A change to
  // that format has to be made in both places. A file that expat rejects gets no output.
  const std::string script =
      "import sys, xml.parsers.expat as X\n"
      "def esc(s): return s.replace('\\\\','\\\\\\\\').replace('\\n','\\\\n').replace('\\t','\\\\t')"
      ".replace('\\r','\\\\r')\n"
      "def dump(e, out):\n"
      "  line = esc(e[0])\n"
      "  for k, v in zip(e[1][0::2], e[1][1::2]): line += '\\t' + esc(k) + '=' + esc(v)\n"
      "  out.write(line + '\\t#' + esc(''.join(e[2])) + '\\n')\n"
      "  for c in e[3]: dump(c, out)\n"
      "for i, name in enumerate(sys.argv[2:]):\n"
      "  p = X.ParserCreate(); p.ordered_attributes = True; p.specified_attributes = True\n"
      "  stack = []; top = []; cdata = [False]\n"
      "  def start(tag, attrs):\n"
      "    n = (tag, attrs, [], [])\n"
      "    (stack[-1][3] if stack else top).append(n); stack.append(n)\n"
      "  def text(t):\n"
      "    if stack and not cdata[0]: stack[-1][2].append(t)\n"
      "  def cd(on): cdata[0] = on\n"
      "  p.StartElementHandler = start; p.EndElementHandler = lambda tag: stack.pop()\n"
      "  p.CharacterDataHandler = text\n"
      "  p.StartCdataSectionHandler = lambda: cd(True); p.EndCdataSectionHandler = lambda: cd(False)\n"
      "  try:\n"
      "    with open(name, 'rb') as f: p.ParseFile(f)\n"
      "  except X.ExpatError: continue\n"
      "  with open(sys.argv[1] + '/' + str(i), 'w', encoding='utf-8', newline='') as out: dump(top[0], out)\n";
  // With -c, sys.argv[0] is "-c" itself, so the output folder is argv[1] and the files begin at
  // argv[2].
  std::vector<std::string> args{"python3", "-c", script, dir.Path()};
  args.insert(args.end(), files.begin(), files.end());
  const pid_t pid = test::Spawn(args);
  if (pid < 0 || test::ExitCodeOf(pid) != 0) GTEST_SKIP() << "python3 could not read the files";

  size_t compared = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    // Even an element without name parts to add writes a tab and "#", so a dump is never empty and
    // an empty result means that expat rejected the file.
    const std::string expected = test::ReadBytes(dir / std::to_string(i));
    if (expected.empty()) {
      // Not well-formed for expat: reading it must merely end cleanly.
      test::CaptureReports capture;
      try {
        LoadTree(test::ReadBytes(files[i]));
      } catch (const EAbort&) {
      }
      continue;
    }
    ++compared;
    TLoadedTree l = LoadTree(test::ReadBytes(files[i]));
    ASSERT_EQ(l.Result, kXMLLoaded);
    TXMLElement* top = nullptr;
    // Comments and blanks around the document element are text nodes; the first child of another
    // class is the element itself.
    for (int32_t k = 0; k < l.Root->ChildCount() && top == nullptr; ++k)
      if (dynamic_cast<TXMLText*>(l.Root->GetChild(k)) == nullptr) top = l.Root->GetChild(k);
    ASSERT_NE(top, nullptr);
    std::string ours;
    DumpForComparison(top, ours);
    // The first line that differs (a whole-text comparison of megabytes would make gtest diff them).
    std::istringstream a(ours), b(expected);
    std::string lineA, lineB;
    int line = 1;
    for (;; ++line) {
      // Both sides advance in every round before anything is compared, so a dump that merely stops
      // early is reported as "(end)" against the other's line.
      const bool moreA = static_cast<bool>(std::getline(a, lineA));
      const bool moreB = static_cast<bool>(std::getline(b, lineB));
      if (!moreA && !moreB) break;
      if (moreA != moreB || lineA != lineB) {
        ADD_FAILURE() << "line " << line << "\n ours:  " << (moreA ? lineA : "(end)") << "\n expat: " << (moreB ? lineB : "(end)");
        break;
      }
    }
  }
  // Without this the test would pass with every file rejected and nothing compared.
  EXPECT_GT(compared, 0u);
}

// --- building and changing trees ---------------------------------------------------------------

// An element that counts its disposals.
class TProbeElement : public TNamedXMLElement {
 public:
  // The counter is borrowed and has to outlive the element.
  TProbeElement(std::u16string name, int* disposed) : TNamedXMLElement(std::move(name)), mDisposed(disposed) {}
  void Dispose() override {
    ++*mDisposed;
    TNamedXMLElement::Dispose();
  }

 protected:
  ~TProbeElement() override = default;

 private:
  int* mDisposed;
};

TEST(XMLTree, InsertAndRemoveKeepSiblingLinks) {
  TRef<TNamedXMLElement> root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"root"));
  TXMLElement* b = root->AddNew(u"b");
  TXMLElement* d = root->AddNew(u"d");
  TXMLElement* a = root->InsertNew(0, u"a");
  // After a went in at 0 the children are a, b, d, so index 2 places c in front of d.
  TXMLElement* c = root->InsertNew(2, u"c");
  ASSERT_EQ(root->ChildCount(), 4);
  EXPECT_EQ(Dump(root.Get()), "root\n  a\n  b\n  c\n  d\n");
  EXPECT_EQ(a->PrevSibling(), nullptr);
  EXPECT_EQ(a->NextSibling(), b);
  EXPECT_EQ(b->NextSibling(), c);
  EXPECT_EQ(c->PrevSibling(), b);
  EXPECT_EQ(d->PrevSibling(), c);

  // Taken out: the caller gets the parent's reference and the links close over the gap.
  ASSERT_TRUE(root->RemoveChild(c));
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(c->NextSibling(), nullptr);
  EXPECT_EQ(b->NextSibling(), d);
  EXPECT_EQ(d->PrevSibling(), b);
  // It is no longer a child, so a second removal changes nothing and hands out no further
  // reference.
  EXPECT_FALSE(root->RemoveChild(c));
  // Releases the reference that came from the parent; without it the element would leak.
  c->Free();

  EXPECT_TRUE(root->RemoveChildByName(u"a", true));
  EXPECT_FALSE(root->RemoveChildByName(u"a", true));
  EXPECT_EQ(b->PrevSibling(), nullptr);
  EXPECT_EQ(Dump(root.Get()), "root\n  b\n  d\n");
}

TEST(XMLTree, InsertRefusesCyclesAndReportsBadIndexes) {
  TRef<TNamedXMLElement> root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"root"));
  TXMLElement* a = root->AddNew(u"a");
  TXMLElement* b = a->AddNew(u"b");
  // Any of these four would break the tree: a cycle in the first two, a child with two parents in
  // the third. They are refused with false, while a bad index below is reported and throws.
  EXPECT_FALSE(b->InsertChild(0, root.Get()));  // an ancestor
  EXPECT_FALSE(a->InsertChild(0, a));           // itself
  EXPECT_FALSE(root->InsertChild(0, b));        // has a parent
  EXPECT_FALSE(root->InsertChild(0, nullptr));
  test::CaptureReports capture;
  TRef<TNamedXMLElement> loose = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"x"));
  EXPECT_THROW(root->InsertChild(-1, loose.Get()), EAbort);
  // The root has one child, so 0 and 1 are valid, 1 meaning at the end, and 2 is the first index
  // out of range.
  EXPECT_THROW(root->InsertChild(2, loose.Get()), EAbort);
  ASSERT_EQ(capture.DebugLines().size(), 2u);
  EXPECT_NE(capture.DebugLines()[0].find("Child Insert Index is out of Range"), std::string::npos);
  // Text nodes take no children.
  TRef<TXMLText> text = TRef<TXMLText>::Adopt(New<TXMLText>(u"t"));
  EXPECT_FALSE(text->InsertChild(0, loose.Get()));
  EXPECT_EQ(loose->Parent(), nullptr);
}

TEST(XMLTree, DisposingATreeReleasesChildrenButSparesThoseHeldElsewhere) {
  int disposed = 0;
  TRef<TNamedXMLElement> root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"root"));
  // New gives one reference, which a successful insert hands to the parent, so the test does not
  // free either element for it.
  auto* kept = New<TProbeElement>(u"kept", &disposed);
  auto* dropped = New<TProbeElement>(u"dropped", &disposed);
  ASSERT_TRUE(root->InsertChild(0, kept));
  ASSERT_TRUE(root->InsertChild(1, dropped));
  dropped->AddNew(u"grandchild");
  // A second reference, held by the test, makes this child outlive the tree.
  kept->AddRef();
  root.Reset();
  // Only the element nobody else held is gone. The other one survives with its parent and sibling
  // links cleared, so it does not point into freed memory.
  EXPECT_EQ(disposed, 1);
  EXPECT_EQ(kept->Parent(), nullptr);
  EXPECT_EQ(kept->NextSibling(), nullptr);
  kept->Free();
  EXPECT_EQ(disposed, 2);
}

TEST(XMLTree, AssignClonesChildrenOfTheSameClass) {
  TLoadedTree l = LoadTree("<r a='1'><b x='&amp;'>t<!--c--></b><c/></r>");
  TXMLElement* r = l.Root->FindChild(u"r");
  TRef<TNamedXMLElement> copy = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"other"));
  copy->AddNew(u"old");
  copy->SetAttribute(u"old", u"1");
  // Replaces everything: the name "other", the attribute and the child that were there before all
  // go.
  copy->Assign(r);
  EXPECT_EQ(Dump(copy.Get()), Dump(r));
  EXPECT_NE(copy->GetChild(0), r->GetChild(0));  // a deep copy
  EXPECT_TRUE(dynamic_cast<TBaseXMLElement*>(copy->GetChild(1))->EmptyFlag());

  // A node of another class: attributes only.
  TRef<TBaseXMLElement> base = TRef<TBaseXMLElement>::Adopt(New<TBaseXMLElement>());
  base->AddText(u"gone");
  base->Assign(r);
  // The line starts with a blank because this class has no name. The old text child is gone and
  // none of the source's children were taken over.
  EXPECT_EQ(Dump(base.Get()), " a=[1]\n");

  // Assigning an element its own descendant.
  TXMLElement* b = copy->FindChild(u"b");
  // The source sits among the children that are being replaced, so it has to be copied before they
  // are released. Afterwards b must not be used any more.
  copy->Assign(b);
  EXPECT_EQ(Dump(copy.Get()), "b x=[&amp;]\n  #text {t}\n  #comment {<!--c-->}\n");
}

TEST(XMLTree, EmptyFlagAndTextNodes) {
  TRef<TNamedXMLElement> e = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"e"));
  EXPECT_TRUE(e->SetEmptyFlag(true));
  // An empty text makes no node, so the element still counts as empty.
  e->AddText(u"");
  EXPECT_EQ(e->ChildCount(), 0);
  e->AddText(u"x &amp; y");
  EXPECT_FALSE(e->EmptyFlag());  // inserting clears it
  // Refused as long as there is a child, which keeps the flag from contradicting the content.
  EXPECT_FALSE(e->SetEmptyFlag(true));
  EXPECT_EQ(e->GetText(), u"x & y");
  auto* t = dynamic_cast<TXMLText*>(e->GetChild(0));
  ASSERT_NE(t, nullptr);
  // On a text node this replaces the text, where on an element it adds a child.
  t->AddText(u"replaced");
  EXPECT_EQ(t->RawText(), u"replaced");
  EXPECT_EQ(t->AttributeMode(), -1);
  EXPECT_EQ(t->ChildCount(), 0);
  EXPECT_EQ(t->GetChild(0), nullptr);
}

TEST(XMLTree, DecodeXMLTextWithoutAnElementUsesTheSharedEntities) {
  // Hex 20AC and decimal 8364 are the same character. "&amp;amp;" is decoded once, to "&amp;", and
  // a lone ampersand stays as it is.
  EXPECT_EQ(DecodeXMLText(nullptr, u"&lt;a&gt; &amp;amp; &#x20AC;&#8364; &"), u"<a> &amp; \u20AC\u20AC &");
  EXPECT_EQ(DecodeXMLText(nullptr, u"no references"), u"no references");
  // Without the semicolon it is no reference and is left unchanged.
  EXPECT_EQ(DecodeXMLText(nullptr, u"&lt"), u"&lt");
}

}  // namespace
}  // namespace slm
