/*
 * Tests the INI document tree from reading bytes, through lookups and edits, to writing it back.
 * LoadRaw and LoadIni turn bytes into a TIniFile, Save and Written turn a document or a single
 * item back into bytes, and DumpIni prints the tree so that two readings can be compared. Many
 * tests rest on one property: the written form, read again, gives the same tree. Tests that open
 * files by name need a FileHooks object alive meanwhile, and the corpus tests read their documents
 * from the test data folder.
 */
#include "foundation/documents/kvIni.h"

#include <gtest/gtest.h>

#include "support/FileTestSupport.h"
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// The UTF-8 mark. LoadIni puts it in front of its text, because without it the reader takes the
// bytes as ANSI code page text.
const std::string kBOM = "\xEF\xBB\xBF";

using test::B;
using test::S;

// A file that cannot be opened gives an empty string, not an error, so callers that depend on the
// file have to check for content. Binary mode keeps the line breaks as they are.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is closed on return, so the bytes can be read back through another stream right
// afterwards.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads raw bytes as a file would be read (no mark: the ANSI code page).
TRef<TIniFile> LoadRaw(const std::string& bytes) {
  auto ini = MakeRef<TIniFile>();
  auto stream = MakeRef<TStringStream>(bytes);
  // EXPECT and not ASSERT: the ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_TRUE(ini->LoadFromStream(stream.Get()));
  return ini;
}

// Reads UTF-8 text.
TRef<TIniFile> LoadIni(const std::string& utf8) { return LoadRaw(kBOM + utf8); }

std::string Save(TIniFile* ini, bool withBOM = false) {
  auto stream = MakeRef<TMemoryStream>();
  EXPECT_TRUE(ini->SaveToStream(stream.Get(), withBOM));
  // Copies the bytes out before the stream, and the memory it owns, is released on return.
  return std::string(reinterpret_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->GetSize()));
}

// Writes one item with its children and no document around it; an object comes with its own header
// and end line, a section with its header.
std::string Written(TIniItem* item) {
  auto saver = MakeRef<TBytesTextSaver>();
  item->WriteTo(saver.Get());
  saver->Close();
  return S(saver->TakeResult());
}

// The tree as text: one line per node, class letter, name and value, two blanks per level.
void DumpTo(TIniList* list, int depth, std::string& out) {
  for (int32_t i = 0; i < list->Count(); ++i) {
    TIniItem* item = list->Items(i);
    // The order of the casts matters: sections and objects are lists too, so the test for a plain
    // list has to come after them, or they would be shown as 'L'.
    const char kind = dynamic_cast<TIniFile*>(item) ? 'F'
                      : dynamic_cast<TIniSection*>(item) ? 'S'
                      : dynamic_cast<TIniObject*>(item)  ? 'O'
                      : dynamic_cast<TIniList*>(item)    ? 'L'
                                                         : 'I';
    // A line without a name shows an empty name, "I |; c", and an object shows its class as the
    // value, "O O|C".
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + kind + ' ' + S(item->RawName()) + '|' +
           S(item->GetRawValue()) + '\n';
    // The recursion goes as deep as the tree, which the reader holds to kMaxIniObjectDepth nested
    // objects.
    if (auto* child = dynamic_cast<TIniList*>(item)) DumpTo(child, depth + 1, out);
  }
}

std::string DumpIni(TIniList* list) {
  std::string out;
  DumpTo(list, 0, out);
  return out;
}

// Lets platform-neutral code open files by name for the duration of a test.
class FileHooks {
 public:
  // ReadFile and WriteFile are shared variables outside this class. The previous hooks are kept
  // first and put back by the destructor, also when a failed ASSERT leaves the test early.
  FileHooks() : mRead(ReadFile), mWrite(WriteFile) {
    ReadFile = OpenReadStream;
    WriteFile = CreateFileStream;
  }
  ~FileHooks() {
    ReadFile = mRead;
    WriteFile = mWrite;
  }

 private:
  TReadFileHook mRead;
  TWriteFileHook mWrite;
};


// Widens byte by byte, which is right for ASCII alone: a UTF-8 character would become several
// wrong ones. The corpus folder goes through here too, so its path has to be ASCII as well.
std::u16string WidePath(const fs::path& path) {
  const std::string s = path.string();
  return std::u16string(s.begin(), s.end());  // the temporary paths are ASCII
}

// --- the corpus -------------------------------------------------------------------------------

fs::path CorpusFolder() { return fs::path(SLM_TEST_DATA_DIR) / "ini"; }

// The length is compared first, since the unsigned subtraction would wrap around for a string
// shorter than the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// With inputs set, gives the "*.input.ini" files, otherwise the other ".ini" files. The latter
// include the "*.expected.ini" files, which therefore also have to survive the byte-for-byte test.
std::vector<fs::path> CorpusFiles(bool inputs) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(CorpusFolder())) {
    const std::string name = entry.path().filename().string();
    if (!EndsWith(name, ".ini")) continue;
    if (EndsWith(name, ".input.ini") == inputs) files.push_back(entry.path());
  }
  // A directory is listed in no defined order; sorting keeps the order of the checks the same
  // between runs.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(IniCorpus, WrittenFormsComeBackByteForByte) {
  const auto files = CorpusFiles(false);
  // Without a lower bound the test would pass on an empty folder, as the loop would check nothing.
  ASSERT_GE(files.size(), 8u);
  FileHooks hooks;
  test::TempDir folder;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = ReadBytes(path);
    // The mark is not part of the tree, so the test notes whether the file had one and asks for
    // the same on saving.
    const bool withBOM = bytes.compare(0, 3, kBOM) == 0;
    auto ini = MakeRef<TIniFile>();
    ASSERT_TRUE(ini->LoadFromFile(WidePath(path)));
    EXPECT_EQ(Save(ini.Get(), withBOM), bytes);
    // The same through the file layer, which always writes the mark.
    if (withBOM) {
      const fs::path copy = fs::path(folder.Path()) / path.filename();
      ASSERT_TRUE(ini->SaveToFile(WidePath(copy)));
      EXPECT_EQ(ReadBytes(copy), bytes);
    }
  }
}

TEST(IniCorpus, InputsGiveTheExpectedWrittenFormAndAStableTree) {
  const auto inputs = CorpusFiles(true);
  ASSERT_GE(inputs.size(), 3u);
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    std::string stem = path.filename().string();
    // Takes off the 10 characters of ".input.ini", so "x.input.ini" is paired with
    // "x.expected.ini".
    stem.resize(stem.size() - std::string(".input.ini").size());
    const std::string expected = ReadBytes(CorpusFolder() / (stem + ".expected.ini"));
    // ReadBytes gives an empty string for a missing file, so this also catches an input without
    // its expected partner.
    ASSERT_FALSE(expected.empty());

    auto first = LoadRaw(ReadBytes(path));
    const std::string written = Save(first.Get(), true);
    EXPECT_EQ(written, expected);
    // The written form has to be a fixed point: reading it gives the first tree again, and saving
    // that gives the same bytes.
    auto second = LoadRaw(written);
    EXPECT_EQ(DumpIni(second.Get()), DumpIni(first.Get()));
    EXPECT_EQ(Save(second.Get(), true), written);
  }
}

// Watches over the corpus and not the reader: it counts the syntax forms that occur, so that
// removing or changing a file cannot quietly take a form out of the other corpus tests.
TEST(IniCorpus, CoversEverySyntaxForm) {
  // Indexed directly by line kind and by line break, so both sets of constants have to run from 0
  // to 4.
  std::vector<int> kinds(5), breaks(5);
  int withMark = 0, withoutMark = 0, utf16 = 0, escapes = 0, nested = 0, upperKeywords = 0;
  for (bool inputs : {false, true}) {
    for (const auto& path : CorpusFiles(inputs)) {
      const std::string bytes = ReadBytes(path);
      if (bytes.compare(0, 3, kBOM) == 0) ++withMark;
      else if (bytes.compare(0, 2, "\xFF\xFE") == 0) ++utf16;
      else ++withoutMark;
      if (bytes.find("\\n") != std::string::npos && bytes.find("\\\\") != std::string::npos) ++escapes;
      if (bytes.find("OBJECT") != std::string::npos || bytes.find("END") != std::string::npos) ++upperKeywords;
      // The line parser works on single bytes, so a UTF-16 file is counted by its mark and then
      // left out.
      if (bytes.compare(0, 2, "\xFF\xFE") == 0) continue;
      TIniParserParams state;
      state.Init(B(bytes));
      int depth = 0;
      while (!state.AtEnd()) {
        const int kind = ParseIniLine(state);
        ++kinds[static_cast<size_t>(kind)];
        ++breaks[state.LineBreak];
        // The depth rises at an object line and falls at an end line; three open objects count as
        // nested. End lines outside an object do not take it below 0.
        if (kind == kIniObjectLine && ++depth >= 3) ++nested;
        if (kind == kIniEndLine && depth > 0) --depth;
      }
    }
  }
  for (int kind = 0; kind < 5; ++kind) EXPECT_GT(kinds[static_cast<size_t>(kind)], 0) << "line kind " << kind;
  for (int b = 0; b < 5; ++b) EXPECT_GT(breaks[static_cast<size_t>(b)], 0) << "line break " << b;
  EXPECT_GT(withMark, 0);
  EXPECT_GT(withoutMark, 0);
  EXPECT_GT(utf16, 0);
  EXPECT_GT(escapes, 0);
  EXPECT_GT(nested, 0);
  EXPECT_GT(upperKeywords, 0);
}

TEST(IniCorpus, SettingsDocumentReadsAsWritten) {
  FileHooks hooks;
  auto ini = MakeRef<TIniFile>();
  ASSERT_TRUE(ini->LoadFromFile(WidePath(CorpusFolder() / "settings.ini")));
  const struct {
    std::u16string Section, Key, Value;
  } reads[] = {
      {u"", u"Version", u"5"},
      {u"", u"Theme", u"dark"},
      {u"Params", u"Config", u"%APPDATA%\\Slidemill"},
      {u"PARAMS", u"EmptyValue", u""},
      {u"params", u"Expr", u"a=b=c"},
      {u"Params", u"CAPTION", u"the later of two equal names"},
      {u"Params", u"Multi", u"first line\\nsecond line\\\\with a backslash"},
      {u"Main", u"Title", u"Holiday"},
      {u"Main", u"Key", u"a key after the object"},
      {u"Main", u"Slide1", u"<default>"},  // an object, not a key
      {u"", u"Orphan", u"<default>"},       // the empty section name means the document itself
      {u"Missing", u"Title", u"<default>"},
  };
  // Section and key names match without regard to case, and the last of equal names wins. Values
  // come back raw: Multi still holds its backslash escapes here and is unescaped in a separate
  // step below.
  for (const auto& r : reads) {
    SCOPED_TRACE(std::string(r.Section.begin(), r.Section.end()) + ":" + std::string(r.Key.begin(), r.Key.end()));
    EXPECT_EQ(ini->ReadString(r.Section, r.Key, u"<default>"), r.Value);
  }
  EXPECT_EQ(UnescapeIniText(GetRawValue(ini->FindSection(u"Params")->FindKey(u"Multi"))),
            u"first line\r\nsecond line\\with a backslash");
  // Items counts the children of the list as they stand, from 0, so a line added to or removed
  // from Params in the corpus file shifts this index.
  EXPECT_EQ(ini->FindSection(u"Params")->Items(4)->GetValue(), u"\u00C9t\u00E9 \u2014 \u4E2D\u6587 \U0001F600");
  EXPECT_EQ(GetCount(ini->Sections()), 3);
  // The third section has an empty name. FindSection with an empty name gives the document itself,
  // so this section is reached by its index.
  EXPECT_EQ(ini->Sections()->GetSection(2)->GetName(), u"");
  EXPECT_EQ(ini->Sections()->GetSection(2)->ReadString(u"Orphan", u""), u"1");

  const struct {
    std::u16string Path, Value;
  } paths[] = {
      {u"Main:Slide1:Duration", u"5000"},
      {u"Main:Slide1::File", u"photo.jpg"},  // the first object of Slide1 is unnamed
      {u"Main:Slide1::Keys:Key2", u"5000,0,50"},
      {u"Main:Slide1:Caption:Text", u"Second"},  // the last of two equal names
  };
  // ResolvePath creates what it does not find, so a wrong path would show as an empty value here
  // and not as a null item.
  for (const auto& p : paths) EXPECT_EQ(GetValue(ini->ResolvePath(p.Path)), p.Value);

  TIniObject* slide = ini->FindSection(u"Main")->FindObject(u"slide1");
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->GetValue(), u"TSlide");
  std::vector<std::u16string> names;
  // FirstObject and NextObject walk the objects in document order and pass over the keys between
  // them.
  for (TIniObject* o = slide->FirstObject(); o != nullptr; o = slide->NextObject(o)) names.push_back(o->GetName());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"Caption", u"Caption", u"", u"Name:With:Colons", u"OnlyName"}));
  // Name and class both have to match, again without regard to case. Index 2 is the second of the
  // two objects named Caption; the next line shows that a matching name with another class finds
  // nothing.
  EXPECT_EQ(slide->FindObjectOfClass(u"caption", u"ttext"), slide->Objects()->Get(2));
  EXPECT_EQ(slide->FindObjectOfClass(u"Caption", u"TPicture"), nullptr);
  // The number is joined to the prefix, so this looks for the key "slide12".
  EXPECT_EQ(FindNumberedKey(ini->FindSection(u"Main"), u"slide", 12)->GetValue(), u"numbered");
}

TEST(IniCorpus, EscapedDocumentInsideAValue) {
  FileHooks hooks;
  auto outer = MakeRef<TIniFile>();
  ASSERT_TRUE(outer->LoadFromFile(WidePath(CorpusFolder() / "escaped-document.ini")));
  const TByteString escaped = GetRawValue(FindKey(outer->FindSection(u"Clipboard"), u"Slide"));
  ASSERT_FALSE(escaped.IsEmpty());
  auto inner = MakeRef<TIniFile>();
  ASSERT_TRUE(inner->LoadFromEscapedBytes(escaped));
  EXPECT_EQ(inner->ReadString(u"Slide1", u"Path", u""), u"C:\\dir\\file.jpg");
  // Two levels of escaping meet here. A break in this value is \n in the inner document and \\n in
  // the outer value; LoadFromEscapedBytes undoes the outer level and UnescapeIniText the inner
  // one.
  EXPECT_EQ(UnescapeIniText(GetRawValue(inner->ResolvePath(u"Slide1:Text1:Text"))), u"line one\r\nline two");
  TByteString again;
  EXPECT_TRUE(inner->SaveToEscapedBytes(again));
  EXPECT_EQ(S(again), S(escaped));
}

// --- reading ----------------------------------------------------------------------------------

TEST(IniRead, TreeShapes) {
  // The rules behind the trees: sections of equal name merge into the first one, whatever their
  // case, but unnamed sections stay apart. Objects left open end with the text. A section header
  // inside an object opens no section and just closes the innermost object: after "[S]", A and B,
  // the line "[T]" closes B, so k lands in A, the end line closes A, and j lands in S. An end line
  // with no open object is kept as text, spelled "end".
  const struct {
    std::string Text;
    std::string Tree;
  } cases[] = {
      {"", ""},
      {"\r\n\n\r\r", "I |\nI |\nI |\n"},
      {"  a  =  b  ", "I a|b\n"},
      {"; c\r\n[S]\r\nk=v", "I |; c\nS S|\n  I k|v\n"},
      {"[S]\r\na=1\r\n[T]\r\nb=2\r\n[s]\r\nc=3", "S S|\n  I a|1\n  I c|3\nS T|\n  I b|2\n"},
      {"[ S ]x\r\n[   ]\r\nk=1\r\n[]\r\nj=2", "S S|\nS |\n  I k|1\nS |\n  I j|2\n"},
      {"object O:C\r\n  k=v\r\nend", "O O|C\n  I k|v\n"},
      {"object\r\nend", "O |\n"},
      {"object A\r\nobject B\r\nk=1", "O A|\n  O B|\n    I k|1\n"},
      {"[S]\r\nobject A\r\nobject B\r\n[T]\r\nk=1\r\nend\r\nj=2",
       "S S|\n  O A|\n    O B|\n    I k|1\n  I j|2\n"},
      {"END junk\r\n[S]\r\nEnd", "I |end\nS S|\n  I |end\n"},
      {"object=1\r\nend=2\r\nObjectX\r\nendless", "I object|1\nI end|2\nI |ObjectX\nI |endless\n"},
      {"[S\r\n=x\r\n;y", "I |[S\nI |=x\nI |;y\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    auto ini = LoadIni(c.Text);
    EXPECT_EQ(DumpIni(ini.Get()), c.Tree);
  }
}

TEST(IniRead, WrittenForms) {
  // Children of an object are indented by two blanks per level, children of a section not at all.
  // Blanks around names and values, text behind a header and the old indent are lost, and every
  // break becomes CR LF. The colon in "object a:b:" has to stay, because the last colon splits
  // name from class: without it the name would be read back as "a" with class "b".
  const struct {
    std::string Text;
    std::string Written;
  } cases[] = {
      {"\n\n", "\r\n\r\n"},
      {"  name  =  value  \n", "name=value\r\n"},
      {"key=\n", "key=\r\n"},
      {"[S]\n   ; indented\n", "[S]\r\n; indented\r\n"},
      {"object O\n      ; indented\nend\n", "object O\r\n  ; indented\r\nend\r\n"},
      {"[  ]\n", "[]\r\n"},
      {"[S]\na=1\n[T]\n[s]\nb=2\n", "[S]\r\na=1\r\nb=2\r\n[T]\r\n"},
      {"  object   N  :  C  \n k=1\n   end\n", "object N:C\r\n  k=1\r\nend\r\n"},
      {"object :C\n", "object :C\r\nend\r\n"},
      {"object a:b:\n", "object a:b:\r\nend\r\n"},  // a name holding ":" keeps its colon
      {"object\nobject\nobject\n", "object\r\n  object\r\n    object\r\n    end\r\n  end\r\nend\r\n"},
      {"object O\n[X]\nk=1\n", "object O\r\nend\r\nk=1\r\n"},
      {"END\n", "end\r\n"},
      {"[S] comment\n", "[S]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    auto ini = LoadIni(c.Text);
    const std::string written = Save(ini.Get());
    EXPECT_EQ(written, c.Written);
    auto again = LoadIni(written);
    EXPECT_EQ(DumpIni(again.Get()), DumpIni(ini.Get()));
  }
}

TEST(IniRead, EncodingsAndMarks) {
  // UTF-8 with mark, UTF-16LE with mark, code page 1252 without.
  auto utf8 = LoadRaw(kBOM + "k=\xC3\xA9");
  EXPECT_EQ(utf8->ReadString(u"", u"k", u""), u"\u00E9");
  // The length is given because the bytes hold zeros; without it the string would end after the
  // "k".
  auto utf16 = LoadRaw(std::string("\xFF\xFEk\0=\0\xE9\0", 8));
  EXPECT_EQ(utf16->ReadString(u"", u"k", u""), u"\u00E9");
  auto ansi = LoadRaw("k=\xE9");
  EXPECT_EQ(ansi->ReadString(u"", u"k", u""), u"\u00E9");
  // UTF-8 written without the mark comes back as code-page text.
  auto doc = MakeRef<TIniFile>();
  doc->WriteString(u"S", u"k", u"\u00E9");
  // The character is saved as the two bytes C3 A9, and without a mark each of them is read as a
  // character of its own.
  auto reread = LoadRaw(Save(doc.Get(), false));
  EXPECT_EQ(reread->ReadString(u"S", u"k", u""), u"\u00C3\u00A9");
}

TEST(IniRead, DamagedTextReadsAsFarAsItCan) {
  // Bytes that form no UTF-8 character are read in the ANSI code page (1252 here), so the
  // characters survive and the document saves as valid UTF-8.
  auto ini = LoadIni("[S\xFF]\r\nk\xC3=v\xE0\x80\r\n");
  TIniSection* section = ini->Sections()->GetSection(0);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->GetName(), u"S\u00FF");
  EXPECT_EQ(section->Items(0)->GetValue(), u"v\u00E0\u20AC");
  // Names are held as UTF-8: the stray byte FF was read as U+00FF and is found as C3 BF, and the
  // C3 in the key became U+00C3, which is C3 83.
  EXPECT_EQ(ini->FindSectionBytes(B("S\xC3\xBF")), section);
  EXPECT_NE(FindKeyBytes(section, B("k\xC3\x83")), nullptr);
  EXPECT_EQ(Save(ini.Get()), "[S\xC3\xBF]\r\nk\xC3\x83=v\xC3\xA0\xE2\x82\xAC\r\n");

  // A stream that cannot tell its size cannot be read as text: the document stays empty.
  class TNoSizeStream : public TMemoryStream {
   public:
    int64_t GetSize() override { return -1; }
  };
  // The document starts with content, so the zero counts below show that a failed load empties it
  // and does not leave the old tree.
  auto doc = LoadIni("[Old]\r\nk=1");
  auto stream = MakeRef<TNoSizeStream>();
  EXPECT_FALSE(doc->LoadFromStream(stream.Get()));
  EXPECT_EQ(doc->Count(), 0);
  EXPECT_EQ(GetCount(doc->Sections()), 0);
  EXPECT_FALSE(doc->LoadFromStream(nullptr));
}

// Nested(2) gives two object lines, k=1 and two end lines, so the key belongs to the innermost
// object.
std::string Nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "object\r\n";
  text += "k=1\r\n";
  for (int i = 0; i < levels; ++i) text += "end\r\n";
  return text;
}

// Follows the first object on each level and no siblings. A loop and not a recursion, so the depth
// costs no stack.
int32_t ObjectDepth(TIniList* list) {
  int32_t depth = 0;
  while (TIniObject* child = list->FirstObject()) {
    list = child;
    ++depth;
  }
  return depth;
}

TEST(IniRead, DeepNestingIsKeptAsTextBeyondTheLimit) {
  // A hostile depth reads (and is released) without exhausting the stack.
  auto deep = LoadIni(Nested(200000));
  EXPECT_EQ(ObjectDepth(deep.Get()), kMaxIniObjectDepth);
  // Releases the deep tree here, within the part of the test that is about the stack.
  deep.Reset();

  const int levels = kMaxIniObjectDepth + 300;
  auto ini = LoadIni(Nested(levels));
  EXPECT_EQ(ObjectDepth(ini.Get()), kMaxIniObjectDepth);
  TIniList* innermost = ini.Get();
  while (TIniObject* child = innermost->FirstObject()) innermost = child;
  // The innermost object holds the deeper lines as text, then the key.
  ASSERT_EQ(innermost->Count(), 2 * (levels - kMaxIniObjectDepth) + 1);
  // With 300 levels too many the innermost object holds 601 children: "object" 300 times at 0 to
  // 299, the key at 300 and "end" 300 times from 301 on.
  EXPECT_EQ(innermost->Items(0)->GetValue(), u"object");
  EXPECT_EQ(innermost->Items(levels - kMaxIniObjectDepth)->GetName(), u"k");
  EXPECT_EQ(innermost->Items(levels - kMaxIniObjectDepth + 1)->GetValue(), u"end");
  const std::string written = Save(ini.Get());
  // On the second reading the extra object lines meet the same limit at the same depth, so they
  // stay text and the tree does not change.
  auto again = LoadIni(written);
  EXPECT_EQ(DumpIni(again.Get()), DumpIni(ini.Get()));
  EXPECT_EQ(Save(again.Get()), written);
}

TEST(IniRead, RandomTextsSettleAfterOneWrite) {
  // Whatever is read, the written form reads back as the same tree and the same bytes.
  std::mt19937 rng(160);
  // Chosen to meet at awkward places: keywords with and without a blank behind them, both orders
  // of the two-character break, bytes that form no UTF-8 character, and the mark in the middle of
  // a text.
  const std::vector<std::string> pieces = {
      "[", "]", "=", ";", ":", " ", "\t", "\r", "\n", "\r\n", "\n\r", "object", "OBJECT ", "end", "End ",
      "a", "Key", "x1", "_", "\\", "\\n", "\xC3\xA9", "\xFF", "\xE0\x80", "\xEF\xBB\xBF", "\x01", "\x7F",
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
    SCOPED_TRACE(testing::PrintToString(text));
    auto first = LoadIni(text);
    // Written with the mark, so that LoadRaw reads it as UTF-8 and not in the code page.
    const std::string written = Save(first.Get(), true);
    auto second = LoadRaw(written);
    ASSERT_EQ(DumpIni(second.Get()), DumpIni(first.Get()));
    ASSERT_EQ(Save(second.Get(), true), written);
    TByteString escaped;
    ASSERT_TRUE(first->SaveToEscapedBytes(escaped));
    auto third = MakeRef<TIniFile>();
    ASSERT_TRUE(third->LoadFromEscapedBytes(escaped));
    ASSERT_EQ(DumpIni(third.Get()), DumpIni(first.Get()));
    // Random bytes as escaped text either fail cleanly or read as a document.
    auto fourth = MakeRef<TIniFile>();
    // Either outcome is allowed, since a random text may happen to hold valid escapes; what is
    // fixed is that a refused text leaves an empty document.
    if (!fourth->LoadFromEscapedBytes(B(text))) {
      EXPECT_EQ(fourth->Count(), 0);
    }
  }
}

// --- tree operations --------------------------------------------------------------------------

TEST(IniTree, LookupsOnMissingThingsGiveDefaults) {
  auto ini = LoadIni("[S]\r\nobject Obj\r\nend\r\nk=1\r\n");
  TIniSection* section = ini->FindSection(u"S");
  EXPECT_EQ(FindKey(nullptr, u"k"), nullptr);
  EXPECT_EQ(section->FindKey(u""), nullptr);
  EXPECT_EQ(section->FindKey(u"Obj"), nullptr);  // held only by an object
  // FindItem looks for a name among items of the given type, so the object is found as a TIniItem
  // but not as a TIniSection.
  EXPECT_NE(section->FindItem<TIniItem>(u"Obj"), nullptr);
  EXPECT_EQ(section->FindItem<TIniSection>(u"Obj"), nullptr);
  EXPECT_EQ(ini->ReadInteger(u"Missing", u"k", 42), 42);
  EXPECT_EQ(ini->ReadInteger(u"S", u"missing", 43), 43);
  EXPECT_EQ(ini->ReadInteger(u"s", u"K", 0), 1);
  // The free functions accept null and pass a null or the default on, so lookups can be chained
  // without a check between the steps.
  EXPECT_EQ(ReadInteger(FindKey(FindSection(ini.Get(), u"Nope"), u"k"), 7), 7);
  EXPECT_EQ(ReadString(nullptr, u"k", u"d"), u"d");
  EXPECT_EQ(GetValue(nullptr), u"");
  EXPECT_EQ(ResolvePath(nullptr, u"a:b"), nullptr);
  EXPECT_EQ(GetCount(nullptr), 0);
  EXPECT_EQ(GetObject(nullptr, 0), nullptr);
  EXPECT_EQ(GetObject(section->Objects(), 1), nullptr);
  EXPECT_EQ(GetObject(section->Objects(), -1), nullptr);
  TCommaList list;
  ReadList(nullptr, ';', list);
  EXPECT_EQ(list.Count(), 0);
  WriteString(nullptr, u"k", u"v");  // nothing happens
  SetValue(nullptr, u"v");
  EXPECT_FALSE(Detach(nullptr));
}

TEST(IniTree, EqualNamesFindTheLastAndAllAreWritten) {
  auto ini = LoadIni("[S]\r\nColor=red\r\ncolor=blue\r\nCOLOR=\r\nother=1\r\n");
  TIniSection* section = ini->FindSection(u"s");
  // The last of the three equal names has an empty value. It is still the one found; the lookup
  // does not fall back to "blue".
  TIniItem* last = section->Items(2);
  for (const char16_t* name : {u"Color", u"color", u"COLOR", u"cOlOr"}) EXPECT_EQ(section->FindKey(name), last);
  EXPECT_EQ(Save(ini.Get()), "[S]\r\nColor=red\r\ncolor=blue\r\nCOLOR=\r\nother=1\r\n");
  // Unicode case folding, also beyond ASCII and the basic plane.
  auto unicode = LoadIni("\xC3\x84pfel=1\r\n\xF0\x90\x90\x80=2\r\n");  // Äpfel, DESERET CAPITAL LONG I
  EXPECT_EQ(unicode->ReadString(u"", u"\u00E4PFEL", u""), u"1");
  EXPECT_EQ(unicode->ReadString(u"", u"\U00010428", u""), u"2");
}

TEST(IniTree, WriteStringOnANewSection) {
  auto ini = MakeRef<TIniFile>();
  ini->WriteString(u"Main", u"A", u"1");
  ini->WriteString(u"Main", u"B", u"2");
  // Writing an existing key changes its value in place, so A stays in front of B. The empty key
  // name on the next line writes nothing.
  ini->WriteInteger(u"Main", u"A", 3);
  ini->WriteString(u"Main", u"", u"ignored");
  EXPECT_EQ(Save(ini.Get()), "[Main]\r\nA=3\r\nB=2\r\n\r\n");
  ini->WriteBool(u"Next", u"On", true);
  ini->WriteFloat(u"Next", u"F", 2.5);
  ini->WriteString(u"", u"Top", u"t");
  // A section created by writing ends with a blank line, and new keys go in front of it. A key of
  // the document itself goes before the first section, since behind a header it would belong to
  // that section.
  EXPECT_EQ(Save(ini.Get()), "Top=t\r\n[Main]\r\nA=3\r\nB=2\r\n\r\n[Next]\r\nOn=1\r\nF=2.5\r\n\r\n");
  EXPECT_EQ(ini->FindSection(u""), ini.Get());
  EXPECT_EQ(ini->FindOrAddSection(u""), ini.Get());
}

TEST(IniTree, NewKeysGoAfterTheLastKey) {
  auto ini = LoadIni("[S]\r\nA=1\r\n; comment\r\nobject O\r\nend\r\n\r\n");
  TIniSection* section = ini->FindSection(u"S");
  // The insert position lies right behind the last key, A at 0, and so before the comment.
  EXPECT_EQ(section->KeyInsertPos(), 1);
  section->FindOrAddKey(u"B")->SetValue(u"2");
  EXPECT_EQ(Save(ini.Get()), "[S]\r\nA=1\r\nB=2\r\n; comment\r\nobject O\r\nend\r\n\r\n");
  // Removing a key before the insert position, then adding one.
  section->FindKey(u"A")->Free();
  // Adding B moved the position to 2, and removing A at 0 brings it back to 1, still right behind
  // B.
  EXPECT_EQ(section->KeyInsertPos(), 1);
  section->WriteString(u"C", u"3");
  EXPECT_EQ(Save(ini.Get()), "[S]\r\nB=2\r\nC=3\r\n; comment\r\nobject O\r\nend\r\n\r\n");
  // A new object goes after the last object, or at the insert position.
  TIniObject::Create(section, u"P", u"TP");
  EXPECT_EQ(section->Objects()->Get(1)->GetName(), u"P");
  // The children are now B, C, the comment, O, P and the blank line: P stands right behind O at 4,
  // and the blank line stays last.
  EXPECT_EQ(section->Objects()->Get(1)->Index(), 4);
  auto empty = LoadIni("[E]\r\nk=1\r\n\r\n");
  TIniObject::Create(empty->FindSection(u"E"), u"", u"TBox");
  // With no object in the section the new one takes the insert position, behind k and before the
  // closing blank line.
  EXPECT_EQ(Save(empty.Get()), "[E]\r\nk=1\r\nobject :TBox\r\nend\r\n\r\n");
}

TEST(IniTree, Renaming) {
  auto ini = LoadIni("[S]\r\nA=1\r\nB=2\r\n; c\r\n");
  TIniSection* section = ini->FindSection(u"S");
  TIniItem* a = section->FindKey(u"A");
  a->SetName(u"a");
  EXPECT_EQ(a->Index(), 0);
  // The position depends on the last key, B at 1, so renaming A does not move it.
  EXPECT_EQ(section->KeyInsertPos(), 2);
  EXPECT_EQ(a->GetName(), u"a");
  a->SetName(u"Zed");
  EXPECT_EQ(a->Index(), 0);
  EXPECT_EQ(section->KeyInsertPos(), 2);
  EXPECT_EQ(section->FindKey(u"zed"), a);
  EXPECT_EQ(section->FindKey(u"A"), nullptr);
  // A value-only line given a name becomes a key in its place.
  TIniItem* comment = section->Items(2);
  comment->SetName(u"Named");
  EXPECT_EQ(comment->Index(), 2);
  EXPECT_EQ(section->FindKey(u"named"), comment);
  // The former comment is now the last key, at 2, which moves the insert position from 2 to 3.
  EXPECT_EQ(section->KeyInsertPos(), 3);
  EXPECT_EQ(Save(ini.Get()), "[S]\r\nZed=1\r\nB=2\r\nNamed=; c\r\n");
  // A renamed section is found under its new name.
  section->SetName(u"T");
  EXPECT_EQ(ini->FindSection(u"S"), nullptr);
  EXPECT_EQ(ini->FindSection(u"t"), section);
  EXPECT_EQ(ini->Sections()->GetSection(0), section);
}

TEST(IniTree, InsertAndMoveRules) {
  auto ini = LoadIni("[S]\r\nA=1\r\nB=2\r\nC=3\r\nobject O\r\n  object P\r\n  end\r\nend\r\n");
  TIniSection* section = ini->FindSection(u"S");
  TIniItem* a = section->Items(0);
  const std::string before = Save(ini.Get());
  // Placing A before itself or before its direct neighbour leaves it where it is. Both calls
  // succeed and change nothing.
  EXPECT_TRUE(section->Insert(0, a));
  EXPECT_TRUE(section->Insert(1, a));
  EXPECT_EQ(Save(ini.Get()), before);
  // The section has four children, so 4 would be the last valid position.
  EXPECT_FALSE(section->Insert(5, a));   // past Count
  EXPECT_FALSE(section->Insert(-1, a));
  EXPECT_FALSE(section->Insert(0, nullptr));
  EXPECT_EQ(section->Add(nullptr), -1);
  // Moving within the list: the index counts before the item leaves.
  EXPECT_TRUE(section->Insert(3, a));
  // Position 3 meant "before the object". Once A has left its old place at 0, that is index 2.
  EXPECT_EQ(Save(ini.Get()), "[S]\r\nB=2\r\nC=3\r\nA=1\r\nobject O\r\n  object P\r\n  end\r\nend\r\n");
  // A list into itself or below itself is refused, also while empty.
  TIniObject* o = section->FindObject(u"O");
  TIniObject* p = o->FindObject(u"P");
  EXPECT_FALSE(p->Insert(0, o));
  EXPECT_FALSE(o->Insert(0, o));
  EXPECT_FALSE(p->Insert(0, p));
  // Add gives back the index of the item, which stays 3 for the object behind B, C and A.
  EXPECT_EQ(section->Add(o), 3);  // already the last: nothing changes
  // Moving to another list hands the reference along.
  const int32_t refs = a->RefCount();
  EXPECT_TRUE(p->Insert(0, a));
  EXPECT_EQ(a->Parent(), p);
  // The count is unchanged because the new list takes over the reference the old one held.
  EXPECT_EQ(a->RefCount(), refs);
  EXPECT_EQ(section->FindKey(u"A"), nullptr);
  EXPECT_EQ(p->FindKey(u"a"), a);
  // Sections live only in a document: the lists stay as they were.
  TIniSection* stray = New<TIniSection>(false);
  EXPECT_THROW(o->Add(stray), EInvalidCast);
  EXPECT_EQ(o->Count(), 1);
  // The refused section still belongs to the caller, who has to release it.
  stray->Free();
  auto freeObject = TRef<TIniObject>::Adopt(New<TIniObject>());
  EXPECT_THROW(freeObject->Add(section), EInvalidCast);
  // The refusal comes before the section is taken out of its document, so nothing has to be put
  // back.
  EXPECT_EQ(section->Parent(), ini.Get());
  EXPECT_EQ(ini->Sections()->GetSection(0), section);
  // NextObject wants a child of the list.
  test::CaptureReports capture;
  // P is a child of O and not of the section, and the call is refused with an error instead of a
  // null result.
  EXPECT_THROW(section->NextObject(p), EAbort);
}

TEST(IniTree, ReleasingAnItemInAListRemovesIt) {
  auto ini = LoadIni("[S]\r\nA=1\r\nB=2\r\nobject O\r\nend\r\n");
  TIniSection* section = ini->FindSection(u"S");
  // Free on an item in a list gives up the list's reference and takes the item out, so the
  // following items move up: B goes from 1 to 0.
  section->FindKey(u"A")->Free();
  EXPECT_EQ(section->Count(), 2);
  EXPECT_EQ(section->Items(0)->GetName(), u"B");
  EXPECT_EQ(section->Items(0)->Index(), 0);
  section->FindObject(u"O")->Free();
  EXPECT_EQ(section->Count(), 1);
  EXPECT_EQ(section->FirstObject(), nullptr);
  ini->FindSection(u"S")->Free();
  EXPECT_EQ(GetCount(ini->Sections()), 0);
  EXPECT_EQ(ini->Count(), 0);

  // Detach hands the list's reference to the caller.
  auto doc = LoadIni("k=1\r\n");
  TIniItem* k = doc->FindKey(u"k");
  EXPECT_TRUE(k->Detach());
  EXPECT_EQ(doc->Count(), 0);
  EXPECT_FALSE(k->Detach());
  // After Detach the reference belongs to the caller, so the item has to be released here. The
  // second Detach returned false because there was no list left to leave.
  k->Free();

  // An item held elsewhere outlives the list's clearing and is free afterwards.
  auto held = LoadIni("[S]\r\nk=1\r\n");
  TIniSection* s = held->FindSection(u"S");
  // The extra reference keeps the section alive through Clear. It loses its parent but keeps its
  // own children.
  s->AddRef();
  held->Clear();
  EXPECT_EQ(s->Parent(), nullptr);
  EXPECT_EQ(s->Count(), 1);
  s->Free();
}

TEST(IniTree, ItemValues) {
  auto item = MakeRef<TIniItem>();
  const struct {
    std::string Value;
    bool Bool;  // ReadBool(true) when not "0"
    int32_t Int;
  } reads[] = {
      {"1", true, 1},  {"0", false, 0},      {"", true, -1},      {" 1", true, 1},     {"10", true, 10},
      {"yes", true, -1}, {"  42", true, 42}, {"42a", true, -1},   {"-7", true, -7},    {"+7", true, 7},
      {"2147483648", true, -1}, {"-2147483648", true, INT32_MIN},
  };
  // The rows fix when the default is returned. Booleans accept just the exact texts "0" and "1",
  // so " 1" and "10" give the default. Integers allow leading blanks and a sign, but trailing
  // text, an empty value or a number beyond 32 bits gives the default: 2147483648 reads as -1
  // here.
  for (const auto& r : reads) {
    SCOPED_TRACE(r.Value);
    item->SetRawValue(B(r.Value));
    EXPECT_EQ(item->ReadBool(true), r.Bool);
    EXPECT_EQ(item->ReadBool(false), r.Value == "1");
    EXPECT_EQ(item->ReadInteger(-1), r.Int);
  }
  const struct {
    double Value;
    std::string Text;
  } floats[] = {{2.5, "2.5"}, {3.0, "3"}, {0.1, "0.1"}, {-0.25, "-0.25"}, {1e20, "100000000000000000000"}, {0.0, "0"}};
  for (const auto& f : floats) {
    item->WriteFloat(f.Value);
    EXPECT_EQ(S(item->GetRawValue()), f.Text);
    // Compared for exact equality: the written text has to hold enough digits to give the same
    // double back. It also avoids exponents, as 1e20 shows.
    EXPECT_EQ(item->ReadFloat(-1), f.Value);
  }
  item->WriteInt64(-9000000000000000000);
  EXPECT_EQ(S(item->GetRawValue()), "-9000000000000000000");
  EXPECT_EQ(item->ReadInt64(0), -9000000000000000000);
  item->WriteBool(false);
  EXPECT_EQ(S(item->GetRawValue()), "0");
  item->SetValue(u"Linear");
  // The flag here means "case counts", while the flag of ValueIndex below means "case is ignored".
  // Take care not to mix them up when copying calls.
  EXPECT_TRUE(item->ValueEquals(u"linear", false));
  EXPECT_FALSE(item->ValueEquals(u"linear", true));
  // Without regard to case the first match is "LINEAR" at 1; with exact comparison it is "Linear"
  // at 2. With no match the last argument is returned.
  EXPECT_EQ(item->ValueIndex({u"Step", u"LINEAR", u"Linear"}, true, -1), 1);
  EXPECT_EQ(item->ValueIndex({u"Step", u"LINEAR", u"Linear"}, false, -1), 2);
  EXPECT_EQ(item->ValueIndex({u"Step"}, true, 9), 9);
  item->SetValue(u"1;2;;4");
  TCommaList list;
  item->ReadList(';', list);
  // An empty part between two separators counts as an entry, so "1;2;;4" has four and the 4 stands
  // at index 3.
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetInt(3, 0), 4);
}

TEST(IniTree, FindNumberedKey) {
  // The literal is split after \x84, because a hex escape takes in all following hex digits and
  // would swallow "bc7".
  auto ini = LoadIni("Slide1=a\r\nslide12=b\r\nSlide-3=c\r\n\xC3\x84" "bc7=d\r\nSlide12x=e\r\n12=f\r\nobject Slide5\r\nend\r\n");
  const struct {
    std::u16string Prefix;
    int32_t N;
    std::u16string Value;  // empty: not found
  } cases[] = {
      {u"Slide", 12, u"b"}, {u"SLIDE", 1, u"a"},    {u"Slide1", 2, u"b"}, {u"slide", -3, u"c"},
      {u"\u00E4BC", 7, u"d"}, {u"Slide", 2, u""},   {u"Slide", 5, u""},   {u"", 12, u"f"},
      {u"Slide12", 0, u""},
  };
  // Prefix and number together have to give the whole key name, so "Slide1" with 2 finds slide12,
  // while "Slide12" with 0 asks for "Slide120" and finds nothing. Slide5 is an object and no key,
  // so it is not found either.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.N);
    EXPECT_EQ(GetValue(ini->FindNumberedKey(c.Prefix, c.N)), c.Value);
  }
}

TEST(IniTree, ResolvePath) {
  // On a document, a first part followed by a colon names a section, middle parts name objects,
  // and the last part names a key unless an object or section of that name exists. One leading
  // colon is skipped, and an empty part stands for an unnamed object. Missing parts are created:
  // "S:O:P:x" adds O in S, P in O and the key x in P.
  const struct {
    std::string Text;
    std::u16string Path;
    std::string Result;   // class letter, name and value of the result
    std::string After;    // the document written afterwards
  } cases[] = {
      {"[S]\r\nk=1\r\n", u"", "F |", "[S]\r\nk=1\r\n"},
      {"[S]\r\nk=1\r\n", u"S:k", "I k|1", "[S]\r\nk=1\r\n"},
      {"[S]\r\nk=1\r\n", u":S:k", "I k|1", "[S]\r\nk=1\r\n"},
      {"[S]\r\nk=1\r\n", u"s:K", "I k|1", "[S]\r\nk=1\r\n"},
      {"[S]\r\nk=1\r\n", u"S", "S S|", "[S]\r\nk=1\r\n"},
      {"[S]\r\nk=1\r\n", u"S:", "S S|", "[S]\r\nk=1\r\n"},
      {"[S]\r\nk=1\r\n", u"T:", "S T|", "[S]\r\nk=1\r\n[T]\r\n\r\n"},
      {"[S]\r\nk=1\r\n", u"T:x", "I x|", "[S]\r\nk=1\r\n[T]\r\nx=\r\n\r\n"},
      {"[S]\r\nk=1\r\n", u"S::x", "I x|", "[S]\r\nk=1\r\nobject\r\n  x=\r\nend\r\n"},
      {"[S]\r\nk=1\r\n", u"S::", "O |", "[S]\r\nk=1\r\nobject\r\nend\r\n"},
      {"[S]\r\nk=1\r\n", u"S:O:P:x", "I x|",
       "[S]\r\nk=1\r\nobject O\r\n  object P\r\n    x=\r\n  end\r\nend\r\n"},
      {"[S]\r\nobject O:A\r\nend\r\nobject o:B\r\n  x=2\r\nend\r\n", u"S:O:x", "I x|2",
       "[S]\r\nobject O:A\r\nend\r\nobject o:B\r\n  x=2\r\nend\r\n"},
      {"[S]\r\nobject :A\r\n  x=1\r\nend\r\nobject N\r\nend\r\n", u"S::x", "I x|1",
       "[S]\r\nobject :A\r\n  x=1\r\nend\r\nobject N\r\nend\r\n"},
      {"[S]\r\nobject O\r\nend\r\n", u"S:O", "O O|", "[S]\r\nobject O\r\nend\r\n"},
      {"top=1\r\n[S]\r\n", u"top", "I top|1", "top=1\r\n[S]\r\n"},
      {"[S]\r\n", u"new", "I new|", "new=\r\n[S]\r\n"},
      {"[S]\r\n", u"::k", "I k|", "k=\r\n[S]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text) + " " + std::string(c.Path.begin(), c.Path.end()));
    auto ini = LoadIni(c.Text);
    TIniItem* result = ini->ResolvePath(c.Path);
    ASSERT_NE(result, nullptr);
    const char kind = dynamic_cast<TIniFile*>(result) ? 'F'
                      : dynamic_cast<TIniSection*>(result) ? 'S'
                      : dynamic_cast<TIniObject*>(result)  ? 'O'
                                                           : 'I';
    EXPECT_EQ(kind + std::string(" ") + S(result->RawName()) + "|" + S(result->GetRawValue()), c.Result);
    // The saved document shows what the call created, and that a path which was found changed
    // nothing.
    EXPECT_EQ(Save(ini.Get()), c.After);
  }
  // Below the document a first part names an object, never a section.
  auto ini = LoadIni("[S]\r\n");
  TIniSection* section = ini->FindSection(u"S");
  // The same path that finds a key from the document creates an object named S, with a key k,
  // inside section S.
  EXPECT_EQ(section->ResolvePath(u"S:k")->Parent()->GetName(), u"S");
  EXPECT_NE(dynamic_cast<TIniObject*>(section->ResolvePath(u"S:k")->Parent()), nullptr);
}

TEST(IniTree, CloneIsIndependent) {
  auto ini = LoadIni("top=1\r\n[A]\r\nk=1\r\nobject O:C\r\n  x=1\r\nend\r\n[B]\r\nj=2\r\n");
  // Clone hands a new reference to the caller; Adopt takes it over without adding another one.
  auto copy = TRef<TIniFile>::Adopt(dynamic_cast<TIniFile*>(ini->Clone()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(Save(copy.Get()), Save(ini.Get()));
  ASSERT_EQ(GetCount(copy->Sections()), 2);
  EXPECT_EQ(copy->Sections()->GetSection(0)->Parent(), copy.Get());
  // The copy's lookup has to lead to its own section. If it still pointed into the original,
  // releasing B below would damage the original.
  EXPECT_EQ(copy->FindSection(u"B"), copy->Sections()->GetSection(1));
  EXPECT_EQ(copy->KeyInsertPos(), ini->KeyInsertPos());
  copy->WriteString(u"A", u"k", u"changed");
  copy->FindSection(u"B")->Free();
  ini->ResolvePath(u"A:O:x")->SetValue(u"mine");
  // Edits were made on both sides, one in the copy and one in the original, so a shared item would
  // show in one of the two directions.
  EXPECT_EQ(ini->ReadString(u"A", u"k", u""), u"1");
  EXPECT_EQ(GetCount(ini->Sections()), 2);
  EXPECT_EQ(GetValue(copy->ResolvePath(u"A:O:x")), u"1");
  // Clone of a section keeps its children, the closing blank item included, and makes no new one.
  auto section = TRef<TIniSection>::Adopt(New<TIniSection>(true));
  section->WriteString(u"k", u"v");
  auto sectionCopy = TRef<TIniList>::Adopt(section->Clone());
  EXPECT_EQ(Written(sectionCopy.Get()), "[]\r\nk=v\r\n\r\n");
}

TEST(IniTree, Assign) {
  auto source = LoadIni("[S]\r\nk=1\r\nobject O\r\n  x=2\r\nend\r\n");
  auto target = LoadIni("[Old]\r\nold=1\r\n");
  target->Assign(source.Get());
  EXPECT_EQ(Save(target.Get()), Save(source.Get()));
  EXPECT_EQ(target->FindSection(u"Old"), nullptr);
  ASSERT_EQ(GetCount(target->Sections()), 1);
  target->Assign(nullptr);
  EXPECT_EQ(target->Count(), 0);
  target->Assign(target.Get());  // assigning itself changes nothing
  EXPECT_EQ(target->Count(), 0);

  // A list keeps its own name and value and takes the children.
  TIniObject* o = source->FindSection(u"S")->FindObject(u"O");
  auto list = TRef<TIniObject>::Adopt(New<TIniObject>(B("Mine"), B("TMine")));
  list->Assign(source->FindSection(u"S"));
  EXPECT_EQ(Written(list.Get()), "object Mine:TMine\r\n  k=1\r\n  object O\r\n    x=2\r\n  end\r\nend\r\n");
  // Assigning an ancestor's part: a descendant as source survives the clearing.
  o->Assign(o->Items(0));
  // The source is a child of the very list being emptied, so it has to stay alive until it has
  // been copied.
  EXPECT_EQ(Written(o), "object O\r\n  x=2\r\nend\r\n");

  // Writers that are not lists go through their text.
  class TLines : public TTextWriter {
   public:
    // Holds its text as it stands; WriteTo passes it on as bytes in one piece, so the assigning
    // side has to parse it.
    explicit TLines(std::string text) : mText(std::move(text)) {}
    void WriteTo(TTextSaver* saver) override {
      saver->WriteBytes(reinterpret_cast<const uint8_t*>(mText.data()), 0, static_cast<int32_t>(mText.size()));
    }

   protected:
    ~TLines() override = default;

   private:
    std::string mText;
  };
  // A document takes the whole text. An object takes one body: it skips comments and blank lines
  // at the start, then reads the contents of a leading header, or the keys themselves, up to the
  // first end line. So "j=2" behind the end line is dropped, and a text that starts with "end"
  // gives no children.
  const struct {
    std::string Text;
    std::string AsDocument;
    std::string AsList;  // the children of an object
  } texts[] = {
      {"; c\r\n\r\nk=1\r\nend\r\nj=2", "; c\r\n\r\nk=1\r\nend\r\nj=2\r\n", "  k=1\r\n"},
      {"; c\r\n[S]\r\nk=1\r\nend\r\nj=2", "; c\r\n[S]\r\nk=1\r\nend\r\nj=2\r\n", "  k=1\r\n"},
      {"object A\r\n  k=1\r\nend\r\nj=2", "object A\r\n  k=1\r\nend\r\nj=2\r\n", "  k=1\r\n"},
      {"end\r\nk=1", "end\r\nk=1\r\n", ""},
      {"; only comments\r\n", "; only comments\r\n", ""},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.Text);
    auto writer = MakeRef<TLines>(t.Text);
    auto doc = MakeRef<TIniFile>();
    doc->Assign(writer.Get());
    EXPECT_EQ(Save(doc.Get()), t.AsDocument);
    auto object = TRef<TIniObject>::Adopt(New<TIniObject>(B("O"), EmptyByteString));
    object->Assign(writer.Get());
    EXPECT_EQ(Written(object.Get()), "object O\r\n" + t.AsList + "end\r\n");
  }
  // A single key assigned to a document or a list.
  auto key = MakeRef<TIniItem>(B("Key"), B("Value"));
  auto doc = MakeRef<TIniFile>();
  doc->Assign(key.Get());
  EXPECT_EQ(doc->ReadString(u"", u"key", u""), u"Value");
}

// A section that counts the copies alive, so that a clone left behind shows.
class TCountedSection : public TIniSection {
 public:
  explicit TCountedSection(int* alive) : mAlive(alive) { ++*mAlive; }
  // Gives the clone the same counter, so that copies are counted along with the original.
  TIniList* NewEmpty() override { return New<TCountedSection>(mAlive); }
  void Dispose() override {
    // Counts down before the base call, since the object may no longer exist after it.
    --*mAlive;
    TIniSection::Dispose();
  }

 private:
  int* mAlive;
};

TEST(IniTree, AListThatRefusesASectionKeepsNoClone) {
  int alive = 0;
  {
    auto source = MakeRef<TIniFile>();
    auto section = TRef<TCountedSection>::Adopt(New<TCountedSection>(&alive));
    section->SetName(u"S");
    ASSERT_GE(source->Add(section.Get()), 0);
    // The list has taken over the reference, so the TRef has to give it up without releasing it.
    // This is the Detach of the TRef, called with a dot; the item's own Detach would take the
    // section out of the list.
    section.Detach();
    ASSERT_EQ(alive, 1);
    // Only a document takes sections: an object refuses the clone with an error.
    auto object = TRef<TIniObject>::Adopt(New<TIniObject>(B("O"), EmptyByteString));
    EXPECT_THROW(object->Assign(source.Get()), EInvalidCast);
    EXPECT_EQ(object->Count(), 0);
    // A clone made for the object and then refused has to be released on the way out of the
    // exception, which leaves the original as the single section alive.
    EXPECT_EQ(alive, 1) << "the refused clone is still alive";
    // A document takes it, and a clone of the document copies it once more.
    auto copy = MakeRef<TIniFile>();
    copy->Assign(source.Get());
    EXPECT_EQ(alive, 2);
    auto cloned = TRef<TIniList>::Adopt(source->Clone());
    EXPECT_EQ(alive, 3);
  }
  // The block has released the source, the copy and the clone, so the counter has to be back at 0.
  // It is declared outside because the sections write to it while they are released.
  EXPECT_EQ(alive, 0);
}

TEST(IniTree, IndexesStayConsistentUnderRandomEdits) {
  std::mt19937 rng(1161);
  // Pairs that differ in case alone, one of them beyond ASCII, produce many equal names, and the
  // empty name turns keys into plain lines.
  const std::vector<std::u16string> names = {u"a", u"A", u"b", u"B", u"c", u"\u00E9", u"\u00C9", u""};
  auto ini = MakeRef<TIniFile>();
  TIniSection* section = ini->FindOrAddSection(u"S");
  // Neither the section nor this object is ever a child of the two edited lists, so the random
  // removals below cannot release them and both pointers stay valid.
  TIniObject* other = TIniObject::Create(ini->FindOrAddSection(u"T"), u"other", u"");
  auto randomName = [&] { return names[rng() % names.size()]; };
  for (int step = 0; step < 4000; ++step) {
    // One step in four, on average, works on the object and the others on the section.
    TIniList* list = rng() % 4 == 0 ? static_cast<TIniList*>(other) : section;
    const int32_t count = list->Count();
    switch (rng() % 7) {
      case 0:
        list->FindOrAddKey(randomName());
        break;
      case 1: {
        TIniItem* item = New<TIniItem>(WideToByteString(randomName()), B("v"));
        // A successful Insert takes over the new item's reference; after a refusal it is still
        // ours to release.
        if (!list->Insert(static_cast<int32_t>(rng() % (count + 1)), item)) item->Free();
        break;
      }
      case 2:
        TIniObject::Create(list, randomName(), u"");
        break;
      case 3:
        // The check for an empty list also keeps the remainder from dividing by zero.
        if (count > 0) list->Items(static_cast<int32_t>(rng() % count))->Free();
        break;
      case 4:
        if (count > 0) list->Items(static_cast<int32_t>(rng() % count))->SetName(randomName());
        break;
      case 5:
        // Moves an item within its own list, where the position counts before the item leaves.
        if (count > 0) list->Insert(static_cast<int32_t>(rng() % (count + 1)), list->Items(static_cast<int32_t>(rng() % count)));
        break;
      default: {
        // Moves between the two lists.
        TIniList* from = list == section ? static_cast<TIniList*>(other) : section;
        if (from->Count() > 0) list->Insert(static_cast<int32_t>(rng() % (count + 1)), from->Items(from->Count() - 1));
        break;
      }
    }
    // After each step both lists are compared with a plain walk over their children, so an index
    // that was not brought up to date fails at the step that caused it.
    for (TIniList* l : {static_cast<TIniList*>(section), static_cast<TIniList*>(other)}) {
      int32_t named = 0;
      std::vector<TIniList*> objects;
      for (int32_t i = 0; i < l->Count(); ++i) {
        TIniItem* item = l->Items(i);
        ASSERT_EQ(item->Parent(), l);
        ASSERT_EQ(item->Index(), i);
        // NamedCount covers objects with a name as well as keys.
        if (!item->RawName().IsEmpty()) ++named;
        if (auto* o = dynamic_cast<TIniObject*>(item)) objects.push_back(o);
      }
      ASSERT_EQ(l->NamedCount(), named);
      ASSERT_EQ(GetCount(l->Objects()), static_cast<int32_t>(objects.size()));
      for (size_t i = 0; i < objects.size(); ++i) {
        ASSERT_EQ(l->Objects()->Get(static_cast<int32_t>(i)), objects[i]);
        // ListIndex is the place among the objects of the list, while Index counts all children.
        ASSERT_EQ(objects[i]->ListIndex(), static_cast<int32_t>(i));
      }
      ASSERT_GE(l->KeyInsertPos(), 0);
      ASSERT_LE(l->KeyInsertPos(), l->Count());
      for (const auto& name : names) {
        TIniItem* lastKey = nullptr;
        TIniItem* lastObject = nullptr;
        // For the empty name the walk is skipped, so both lookups are expected to give null even
        // when unnamed objects are present.
        for (int32_t i = 0; i < l->Count() && !name.empty(); ++i) {
          TIniItem* item = l->Items(i);
          if (!SameTextW(item->GetName(), name)) continue;
          // Later matches overwrite earlier ones: the model keeps the last key and the last object
          // of each name apart, as the two lookups do.
          if (item->IsKey()) lastKey = item;
          if (dynamic_cast<TIniObject*>(item)) lastObject = item;
        }
        ASSERT_EQ(l->FindKey(name), lastKey);
        ASSERT_EQ(l->FindObject(name), lastObject);
      }
    }
  }
}

// --- writing ----------------------------------------------------------------------------------

// A memory stream that accepts only so many bytes.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int32_t room) : mRoom(room) {}
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    // Writes what still fits and reports that smaller number; once the room is used up, 0 bytes
    // are written. The saver has to notice the short count.
    const int32_t n = std::min(count, mRoom);
    mRoom -= n;
    return TMemoryStream::Write(buffer, offset, n);
  }

 private:
  int32_t mRoom;
};

TEST(IniWrite, FailedWritesReportFalse) {
  auto small = LoadIni("[S]\r\nk=1\r\n");
  EXPECT_FALSE(small->SaveToStream(nullptr, true));
  // The whole text fits the saver's buffer: the failure shows at the final flush.
  auto stream = MakeRef<TShortStream>(5);
  // With the mark the text has 13 bytes, more than the 5 that fit.
  EXPECT_FALSE(small->SaveToStream(stream.Get(), true));
  // A larger text fails while writing.
  auto large = MakeRef<TIniFile>();
  // The letter and the number of x's together make each name unique: 0 gives "Keyax", 25 "Keyzx"
  // and 26 "Keyaxx". Equal names would overwrite each other and leave the text too small.
  for (int i = 0; i < 5000; ++i) large->WriteInteger(u"S", u"Key" + std::u16string(1, u'a' + i % 26) + std::u16string(i / 26 + 1, u'x'), i);
  // More than one buffer of 32768 bytes but far less than the document, so the first write passes
  // and a later one falls short.
  auto stream2 = MakeRef<TShortStream>(40000);
  EXPECT_FALSE(large->SaveToStream(stream2.Get(), false));
  auto full = MakeRef<TMemoryStream>();
  EXPECT_TRUE(large->SaveToStream(full.Get(), false));
  EXPECT_GT(full->GetSize(), 65536);
  TByteString escaped;
  large->SaveToEscapedBytes(escaped);
  // The stream path and the escaped path agree (no backslashes in this document).
  std::string viaStream(reinterpret_cast<const char*>(full->Memory()), static_cast<size_t>(full->GetSize()));
  std::string viaBytes = S(escaped);
  // The search goes on 2 bytes further, behind the CR LF just put in. The replacement has the same
  // length as the escape, so other positions do not shift.
  for (size_t at = viaBytes.find("\\n"); at != std::string::npos; at = viaBytes.find("\\n", at + 2)) {
    viaBytes.replace(at, 2, "\r\n");
  }
  EXPECT_EQ(viaBytes, viaStream);
}

TEST(IniWrite, SaveToFileReplacesTheFileWhole) {
  FileHooks hooks;
  test::TempDir folder;
  const fs::path target = fs::path(folder.Path()) / "settings.ini";
  // The old file is much longer than the new text, so old bytes left behind the new ones would
  // show.
  WriteBytes(target, std::string(5000, 'x'));
  auto ini = LoadIni("[S]\r\nk=\xC3\xA9\r\n");
  ASSERT_TRUE(ini->SaveToFile(WidePath(target)));
  EXPECT_EQ(ReadBytes(target), kBOM + "[S]\r\nk=\xC3\xA9\r\n");
  // The folder holds the target and nothing else, so a temporary file used for saving has been
  // renamed or removed.
  EXPECT_EQ(folder.Names(), std::set<std::string>{"settings.ini"});
  auto back = MakeRef<TIniFile>();
  ASSERT_TRUE(back->LoadFromFile(WidePath(target)));
  EXPECT_EQ(back->ReadString(u"S", u"k", u""), u"\u00E9");

  // Failures leave the old file and no temporary file.
  EXPECT_FALSE(ini->SaveToFile(WidePath(fs::path(folder.Path()) / "missing" / "x.ini")));
  // A folder stands in the place of the target and cannot be replaced by a file, so the save has
  // to fail and leave it alone.
  fs::create_directory(fs::path(folder.Path()) / "folder.ini");
  EXPECT_FALSE(ini->SaveToFile(WidePath(fs::path(folder.Path()) / "folder.ini")));
  EXPECT_TRUE(fs::is_directory(fs::path(folder.Path()) / "folder.ini"));
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"folder.ini", "settings.ini"}));
  EXPECT_FALSE(back->LoadFromFile(WidePath(fs::path(folder.Path()) / "nothing.ini")));
  // The document was filled by the earlier load, so this shows that a missing file empties it as
  // well.
  EXPECT_EQ(back->Count(), 0);
}

TEST(IniWrite, EscapedFormRoundTrip) {
  auto ini = LoadIni("[Paths]\r\nA=C:\\dir\\\r\nB=\\\\server\\share\r\nC=\\n is text\r\nobject O\r\n  D=\\\r\nend\r\n");
  TByteString bytes;
  ASSERT_TRUE(ini->SaveToEscapedBytes(bytes));
  const std::string escaped = S(bytes);
  EXPECT_EQ(escaped.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(escaped.compare(0, 26, "[Paths]\\nA=C:\\\\dir\\\\\\nB=\\\\"), 0);
  auto back = MakeRef<TIniFile>();
  ASSERT_TRUE(back->LoadFromEscapedBytes(bytes));
  EXPECT_EQ(Save(back.Get()), Save(ini.Get()));
  EXPECT_EQ(back->ReadString(u"Paths", u"B", u""), u"\\\\server\\share");
  // A bad escape leaves the document empty.
  EXPECT_FALSE(back->LoadFromEscapedBytes(B("[S]\\nk=\\x")));
  EXPECT_EQ(back->Count(), 0);
  EXPECT_FALSE(back->LoadFromEscapedBytes(B("k=1\\")));
  // An empty text is no error; it stands for an empty document.
  EXPECT_TRUE(back->LoadFromEscapedBytes(EmptyByteString));
}

TEST(IniWrite, ListBodiesThroughBytesAndStreamRanges) {
  auto ini = LoadIni("[S]\r\nobject O:C\r\n  k=1\r\n  object P\r\n    j=2\r\n  end\r\nend\r\n");
  TIniObject* o = ini->FindSection(u"S")->FindObject(u"O");
  auto saver = MakeRef<TBytesTextSaver>();
  ASSERT_TRUE(saver->WriteChildren(o));
  saver->Close();
  const std::string body = S(saver->TakeResult());
  // The children come without the object's header and end line, and the indent starts again at 0.
  EXPECT_EQ(body, "k=1\r\nobject P\r\n  j=2\r\nend\r\n");

  // Read back from the middle of a stream; an end line at the top ends the body.
  auto stream = MakeRef<TStringStream>("xx" + body + "end\r\nafter=1\r\n");
  stream->SetPosition(2);
  auto list = TRef<TIniObject>::Adopt(New<TIniObject>());
  // Something to replace: the expected text below no longer holds this key.
  list->WriteString(u"old", u"1");
  // A count beyond the end of the stream is allowed when the stream can tell its size.
  ASSERT_TRUE(list->LoadFromStreamRange(stream.Get(), 1000));
  EXPECT_EQ(Written(list.Get()), "object\r\n  k=1\r\n  object P\r\n    j=2\r\n  end\r\nend\r\n");
  // Only count bytes are read.
  stream->SetPosition(2);
  ASSERT_TRUE(list->LoadFromStreamRange(stream.Get(), 5));
  EXPECT_EQ(Written(list.Get()), "object\r\n  k=1\r\nend\r\n");
  // Started at 2 and read the 5 bytes of "k=1" with its break. The rest stays in the stream for
  // the next reader.
  EXPECT_EQ(stream->GetPosition(), 7);
  // A stream that cannot tell its size and runs short.
  class TNoSizeStream : public TStringStream {
   public:
    using TStringStream::TStringStream;
    int64_t GetSize() override { return -1; }
  };
  auto unsized = MakeRef<TNoSizeStream>("k=1\r\n");
  // Without a size the count cannot be checked in advance. The stream ends after 5 bytes, which
  // makes the call fail and leaves the list empty.
  EXPECT_FALSE(list->LoadFromStreamRange(unsized.Get(), 1 << 30));
  EXPECT_EQ(list->Count(), 0);
  EXPECT_FALSE(list->LoadFromStreamRange(nullptr, 10));
}

TEST(IniWrite, SaversEncodeText) {
  auto saver = MakeRef<TBytesTextSaver>();
  saver->WriteLine(u"a\u00E9\u4E2D\U0001F600\\");
  saver->WriteIndent(3);
  // The start counts from 1 and the count is cut at the end of the text, so 2 and 5 give "yz".
  saver->WriteText(u"xyz", 2, 5);
  saver->WriteBOM();
  saver->Close();
  saver->Close();  // a second Close keeps the result
  EXPECT_EQ(S(saver->TakeResult()), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\\\r\n   yz\xEF\xBB\xBF");

  auto value = MakeRef<TValueTextSaver>();
  value->WriteLine(u"C:\\dir");
  const uint8_t raw[] = {'a', '\\', '\\', 'b'};
  // Here the offset counts from 0: the last three bytes are two backslashes and b. Raw bytes are
  // escaped like text, so four backslashes come out.
  value->WriteBytes(raw, 1, 3);
  value->NewLine();
  value->Close();
  EXPECT_EQ(S(value->TakeResult()), "C:\\\\dir\\n\\\\\\\\b\\n");

  // Many three-byte characters across the 32768-byte buffer of the stream saver.
  std::u16string text(30000, u'\u4E2D');
  text += u"\U0001F600";
  auto stream = MakeRef<TMemoryStream>();
  {
    // Closed by leaving the block and not by a call: what is still in the buffer has to reach the
    // stream when the saver is released.
    auto streamSaver = MakeRef<TStreamTextSaver>(stream.Get(), false);
    streamSaver->WriteText(text);
    streamSaver->WriteLine(u"!");
  }
  // 30000 characters of 3 bytes, one of 4 bytes, and "!" with CR LF. As 32768 is no multiple of 3,
  // characters fall across the edge of the buffer and must not be torn or lost.
  ASSERT_EQ(stream->GetSize(), 90000 + 4 + 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->Memory()), 90007), S(WideToByteString(text + u"!\r\n")));

  // An owned stream is released on Close.
  TMemoryStream* owned = New<TMemoryStream>();
  // The saver gives up one reference on Close; this second one keeps the stream alive for the
  // checks below and is released at the end.
  owned->AddRef();
  auto ownedSaver = MakeRef<TStreamTextSaver>(owned, true);
  ownedSaver->WriteLine(u"x");
  ownedSaver->Close();
  EXPECT_EQ(owned->RefCount(), 1);
  EXPECT_EQ(owned->GetSize(), 3);
  // The saver also forgets the stream, so it cannot reach it after giving up its reference.
  EXPECT_EQ(ownedSaver->Stream(), nullptr);
  owned->Free();
}

}  // namespace
}  // namespace slm
