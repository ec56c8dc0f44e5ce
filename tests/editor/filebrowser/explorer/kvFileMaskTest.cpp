/*
 * Checks how file masks are parsed and matched. Text given to SetMask is either turned into linked
 * chains of masks and their elements, which Matches then tries against a name, or refused with an
 * EFileMaskParsing carrying the message. Most tests run a table of cases, while the later ones
 * look into the chains, set one object twice, or compare results with fnmatch.
 */
#include "editor/filebrowser/explorer/kvFileMask.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// The tables hold UTF-8 bytes, so "\xc3\x84" reaches the mask as the single unit U+00C4 and can be
// case folded against U+00E4.
std::u16string W(const std::string& s) { return UTF8ToWide(s); }

// Builds a new mask on each call, so no row depends on the text set by an earlier one.
bool CompoundMatches(const std::string& mask, const std::string& name) {
  auto m = MakeRef<TCompoundFileMask>();
  m->SetMask(W(mask));
  return m->Matches(W(name));
}

TEST(FileMask, MatchesWholeNamesAsTheTableSays) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  // Dots have rules of their own: "*.*" takes "readme" although it has no dot, and "*." takes only
  // names without an extension. Excludes win over includes: "thumb1.jpg" fits "*.jpg" but is
  // refused by "|thumb*". Quotes keep blanks that would otherwise be dropped.
  const Case cases[] = {
      {"*.*", "readme", true},
      {"*.*", "a.b", true},
      {"*.", "abc", true},
      {"*.", "a.", true},
      {"*.", "a.b", false},
      {"*.jpg", "Photo.JPG", true},
      {"*.jpg", "a.b.jpg", true},
      {"*.jpg", "jpg", false},
      {"*.jpg", "x.jpgx", false},
      {"*.jp?g", "a.jpeg", true},
      {"*.jp?g", "a.jpg", false},
      {"a?c", "abc", true},
      {"a?c", "a.c", true},
      {"a?c", "ac", false},
      {"a?c", "abcd", false},
      {"?", "x", true},
      {"?", "", false},
      {"a*b*", "axxbyy", true},
      {"a*b*", "axx", false},
      {"**.txt", "notes.txt", true},
      {"readme", "README", true},
      {"readme", "readme.txt", false},
      {"*.tar.gz", "x.tar.gz", true},
      {"*.tar.gz", "x.tar", false},
      {"|*.tmp", "a.txt", true},
      {"|*.tmp", "a.TMP", false},
      {"*.jpg;*.png|thumb*", "x.png", true},
      {"*.jpg;*.png|thumb*", "thumb1.jpg", false},
      {"*.jpg;*.png|thumb*", "x.gif", false},
      {"*.jpg,,;*.png", "y.png", true},
      {"*.jpg,*.jpeg;*.png,*.bmp,*.gif", "P.GIF", true},
      {"\"my file\".jpg", "my file.jpg", true},
      {"\"my file\".jpg", "myfile.jpg", false},
      {"\" lead\"*", " leading", true},
      {"\" lead\"*", "lead", false},
      {"x ;y", "x", true},  // trailing blanks of a mask are dropped
      {"\xc3\x84*.txt", "\xc3\xa4ha.TXT", true},
      {"", "anything", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompoundMatches(c.mask, c.name), c.matches) << "mask '" << c.mask << "' name '" << c.name << "'";
}

TEST(FileMask, ParseErrorsGiveTheirTextsAndPositions) {
  struct Case {
    const char* mask;
    const char* message;
  };
  // Positions count from 1 over the whole text, not within one mask. In "*.a|*.b|*.c" the first
  // bar is character 4 and the second, the duplicate, is character 8.
  const Case cases[] = {
      {";*.jpg", "Incorrect separator \";\" at pos: 1"},
      {"|,*.jpg", "Incorrect separator \",\" at pos: 2"},
      {"*.a; ;*.b", "Incorrect separator \";\" at pos: 6"},
      {"*.a;|*.b", "Incorrect Exclude File Mask Prefix \"|\" at pos: 5"},
      {"*.a|*.b|*.c", "Duplicate Exclude File Mask Prefix \"|\" at pos: 8"},
      {"*.jpg; ", "File Mask Expected"},
      {"   ", "File Mask Expected"},
      {"\"a*\"", " Incorrect File Mask: Brace hasn't been closed "},
      {"\"a?", " Incorrect File Mask: Brace hasn't been closed "},
      {"\"a.b\"", " Incorrect File Mask: Brace hasn't been closed "},
  };
  for (const Case& c : cases) {
    auto m = MakeRef<TCompoundFileMask>();
    try {
      m->SetMask(W(c.mask));
      // Reached only when SetMask returned normally, so a missing exception fails the row.
      ADD_FAILURE() << "no error for '" << c.mask << "'";
    } catch (const EFileMaskParsing& e) {
      EXPECT_EQ(e.Message(), c.message) << "mask '" << c.mask << "'";
    }
  }
}

TEST(FileMask, AcceptedTextsKeepTheirListsApart) {
  struct Case {
    const char* mask;
    int includes;
    int excludes;
  };
  // A closing separator is accepted, as in "*.jpg;", though the same text with a blank after it is
  // an error in the table above. Repeated separators after a mask add no empty masks, so
  // "*.jpg,,;*.png" gives two.
  const Case cases[] = {
      {"*.jpg;", 1, 0},  {"*.jpg,,;*.png", 2, 0}, {"|*.tmp", 0, 1}, {"*.a;*.b|x*,y*", 2, 2},
      {"|", 0, 0},       {"", 0, 0},             {" *.a", 1, 0},
  };
  // An empty list is a null first mask, which counts as 0.
  auto count = [](TSingleFileMask* m) {
    int n = 0;
    for (; m; m = m->Next.Get()) ++n;
    return n;
  };
  for (const Case& c : cases) {
    auto m = MakeRef<TCompoundFileMask>();
    EXPECT_NO_THROW(m->SetMask(W(c.mask))) << c.mask;
    EXPECT_EQ(count(m->FirstInclude()), c.includes) << c.mask;
    EXPECT_EQ(count(m->FirstExclude()), c.excludes) << c.mask;
  }
}

TEST(FileMask, StarsCollapseAndElementsFollowTheText) {
  auto m = MakeRef<TSingleFileMask>();
  m->SetMask(u"**.TXT");
  TMaskPart* p = m->First();
  ASSERT_NE(dynamic_cast<TAnyChars*>(p), nullptr);
  p = p->Next.Get();
  ASSERT_NE(dynamic_cast<TDotChar*>(p), nullptr);
  p = p->Next.Get();
  auto* literal = dynamic_cast<TEqualPart*>(p);
  ASSERT_NE(literal, nullptr);
  // Literals are stored in lower case, so "TXT" becomes "txt".
  EXPECT_EQ(literal->Text, u"txt");
  EXPECT_EQ(p->Next.Get(), nullptr);

  // A second text replaces the chain, so p has to start again from First(). Only neighbouring
  // stars collapse; these two stay apart.
  m->SetMask(u"a*b*");
  int stars = 0;
  for (p = m->First(); p; p = p->Next.Get()) stars += dynamic_cast<TAnyChars*>(p) != nullptr;
  EXPECT_EQ(stars, 2);
}

TEST(FileMask, SingleMaskRefusesSeparatorsAndKeepsWhatItMade) {
  auto m = MakeRef<TSingleFileMask>();
  try {
    m->SetMask(u"*.jpg;*.png");
    ADD_FAILURE() << "no error";
  } catch (const EFileMaskParsing& e) {
    EXPECT_EQ(e.Message(), "Incorrect Single File Mask Format at pos: 6");
  }
  EXPECT_EQ(m->Mask(), u"*.jpg;*.png");
  // The elements made before the refused separator stay in use, so the mask still works as
  // "*.jpg".
  EXPECT_TRUE(m->Matches(u"a.jpg"));
  // The same text again does nothing, so it raises nothing.
  EXPECT_NO_THROW(m->SetMask(u"*.jpg;*.png"));
  // A single mask that was never set matches nothing, unlike a compound mask with empty text.
  auto empty = MakeRef<TSingleFileMask>();
  EXPECT_FALSE(empty->Matches(u""));
}

TEST(FileMask, SettingTheSameTextTwiceDoesNotParseAgain) {
  auto m = MakeRef<TCompoundFileMask>();
  m->SetMask(u"*.a;*.b");
  TSingleFileMask* first = m->FirstInclude();
  m->SetMask(u"*.a;*.b");
  EXPECT_EQ(m->FirstInclude(), first);
  // A failed text stays current and is not parsed again either.
  EXPECT_THROW(m->SetMask(u";x"), EFileMaskParsing);
  // The exception comes only once for a given text, so a caller must act on the first one.
  EXPECT_NO_THROW(m->SetMask(u";x"));
}

// Without dots in the mask, "*" and "?" mean what they mean to the C library's matcher (no
// special leading dot, case folded).
TEST(FileMask, DotlessMasksAgreeWithTheCLibraryMatcher) {
  const char* masks[] = {"*", "a*", "*b", "a?c", "*x*y*", "??", "?*?", "ab*ab", "*ab*ab*"};
  // "abab.ab" against "ab*ab" needs a retry: stopping the star at the second "ab" leaves ".ab"
  // over, so it must stretch to the last one.
  const char* names[] = {"", "a", "ab", "abc", "a.c", "xay", "ABAB", "abxab", ".x.y", "b", "xxyyx", "abab.ab"};
  for (const char* mask : masks) {
    auto m = MakeRef<TSingleFileMask>();
    m->SetMask(W(mask));
    for (const char* name : names)
      EXPECT_EQ(m->Matches(W(name)), fnmatch(mask, name, FNM_CASEFOLD) == 0)
          << "mask '" << mask << "' name '" << name << "'";
  }
}

TEST(FileMask, LongMasksAndNamesAreHandled) {
  std::u16string mask;
  // Alternating a letter with "?" keeps the literals from joining, so the chain grows with the
  // 400,000 characters.
  for (int i = 0; i < 200000; ++i) mask += u"a?";
  auto m = MakeRef<TSingleFileMask>();
  m->SetMask(mask);
  EXPECT_FALSE(m->Matches(u"ab"));
  m.Reset();  // a long chain is released without nesting
}

}  // namespace
}  // namespace slm
