/*
 * Checks comma lists, byte-string lists, property-list parsing, line stepping and callback-driven
 * sorting against results worked out independently. Comma lists are compared with a plain search
 * for separators, and sorts with std::stable_sort. The parser tests reuse one output list across
 * calls, so leftovers of an earlier parse would show up. The sorts see only indexes: CallbacksFor
 * binds them to a vector that the test keeps and inspects afterwards. The random tests use fixed
 * seeds, so a failing round comes back on the next run.
 */
#include "foundation/text/kvByteStringLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::B;
using test::S;

// --- comma lists ------------------------------------------------------------------------------

// Field bounds computed the plain way: [start, end) of each field.
std::vector<std::pair<int32_t, int32_t>> ReferenceFields(const std::string& text, char sep) {
  // "a,b" gives [0,1) and [2,3), and "5," gives [0,1) and [2,2): a trailing separator opens one
  // more, empty field. Empty text has to leave early, because the loop would report a single field
  // [0,0) for it.
  std::vector<std::pair<int32_t, int32_t>> out;
  if (text.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(sep, start);
    out.emplace_back(static_cast<int32_t>(start), static_cast<int32_t>(end == std::string::npos ? text.size() : end));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// Holds for the packed and the unpacked form alike, so callers check IsPacked themselves. The
// count is an ASSERT because the loop below indexes the reference fields by the list's own count.
void ExpectSameAsReference(const TCommaList& list, const std::string& text, char sep) {
  const auto fields = ReferenceFields(text, sep);
  ASSERT_EQ(list.Count(), static_cast<int32_t>(fields.size()));
  int32_t start = -1, length = -1;
  for (int32_t n = 0; n < list.Count(); ++n) {
    const auto [s, e] = fields[static_cast<size_t>(n)];
    // The result says whether the field has any bytes, not whether it exists: an empty field
    // returns false but still sets its true start.
    EXPECT_EQ(list.FieldBounds(n, start, length), e > s);
    EXPECT_EQ(start, s);
    EXPECT_EQ(length, e - s);
    EXPECT_EQ(S(list.GetBytes(n)), text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
  }
  // Outside the list the bounds are still written: an index past the end gives the text size, a
  // negative one gives 0, both with length 0.
  EXPECT_FALSE(list.FieldBounds(list.Count(), start, length));
  EXPECT_EQ(start, static_cast<int32_t>(text.size()));
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(list.FieldBounds(-1, start, length));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 0);
}

TEST(CommaList, PackedAndArrayForms) {
  // Both limits matter on their own. "a,b,c,d,e,f,g" is short but has six separators, while
  // "1,2,", sixty 3s and ",4" has only three, the last of them at byte 64. A separator at byte 62
  // still fits.
  const struct {
    std::string Text;
    bool Packed;
  } cases[] = {
      {"", true},
      {"a", true},
      {"a,b,c,d,e,f", true},    // five separators below byte 63
      {"a,b,c,d,e,f,g", false}, // a sixth one
      {std::string(62, 'x').append(",y"), true},
      {std::string(63, 'x').append(",y"), false},  // a separator at byte 63
      {",,,,,", true},
      {",,,,,,", false},
      {std::string("1,2,").append(60, '3').append(",4"), false},
      {std::string(200, ','), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TCommaList list;
    list.Split(B(c.Text));
    EXPECT_EQ(list.IsPacked(), c.Packed);
    ExpectSameAsReference(list, c.Text, ',');
  }
}

TEST(CommaList, RandomTextsInBothForms) {
  std::mt19937 rng(99);
  int packed = 0, unpacked = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int len = static_cast<int>(rng() % 90);
    // With up to 89 bytes, 4 percent gives about three separators at most on average, and 25
    // percent soon passes five.
    const unsigned percent = round % 2 ? 25 : 4;  // few separators often stay packed
    for (int i = 0; i < len; ++i) {
      const unsigned r = rng() % 100;
      // The separator here is the semicolon, so the commas are ordinary bytes and must not split
      // anything.
      text += r < percent ? ';' : r < 60 ? 'a' : ',';
    }
    TCommaList list;
    list.Split(B(text), ';');
    (list.IsPacked() ? packed : unpacked)++;
    SCOPED_TRACE(text);
    ExpectSameAsReference(list, text, ';');
    // A copy shares the text and answers alike.
    const TCommaList copy = list;
    EXPECT_TRUE(SameByteStringRef(copy.Text(), list.Text()));
    EXPECT_EQ(copy.Count(), list.Count());
  }
  // Without these counts the test could pass while one of the two forms was hardly ever reached.
  EXPECT_GT(packed, 100);
  EXPECT_GT(unpacked, 100);
}

TEST(CommaList, FieldReaders) {
  TCommaList list;
  // Two fields exist, both empty, so FieldBounds is false for each although Count is 2.
  list.Split(B(","));
  EXPECT_EQ(list.Count(), 2);
  int32_t start, length;
  EXPECT_FALSE(list.FieldBounds(0, start, length));
  EXPECT_FALSE(list.FieldBounds(1, start, length));
  list.Split(B("5,"));
  // The default 7 stands in for an empty field, an index past the end and a negative index alike.
  EXPECT_EQ(list.GetInt(0, 7), 5);
  EXPECT_EQ(list.GetInt(1, 7), 7);
  EXPECT_EQ(list.GetInt(2, 7), 7);
  EXPECT_EQ(list.GetInt(-1, 7), 7);

  // Fields 0 to 7 are the umlaut word, " 2.5 " with its blanks, 1, 0, x, -12, an empty one and a
  // character that needs a surrogate pair.
  list.SplitWide(u"\u00C4pfel, 2.5 ,1,0,x,-12,,\U0001F600");
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(list.GetWide(0), u"\u00C4pfel");
  EXPECT_EQ(list.GetWide(7), u"\U0001F600");
  EXPECT_EQ(list.GetWide(6), u"");
  EXPECT_EQ(list.GetWideDef(6, u"def"), u"def");
  EXPECT_EQ(list.GetWideDef(9, u"def"), u"def");
  EXPECT_EQ(list.GetWideDef(4, u"def"), u"x");
  EXPECT_EQ(list.GetFloat(1, 9.0), 9.0);  // a blank after the number
  EXPECT_EQ(list.GetFloat(5, 9.0), -12.0);
  // For "1" and "0" the default is the opposite of the expected result, so the answer must come
  // from the text.
  EXPECT_TRUE(list.GetBool(2, false));
  EXPECT_FALSE(list.GetBool(3, true));
  EXPECT_TRUE(list.GetBool(4, true));
  EXPECT_FALSE(list.GetBool(6, false));
  EXPECT_TRUE(list.GetBool(5, true));
  EXPECT_EQ(list.GetInt(5, 0), -12);
  // An empty field hands back the shared EmptyByteString itself, not merely some string of length
  // zero.
  EXPECT_TRUE(SameByteStringRef(list.GetBytes(6), EmptyByteString));
  EXPECT_TRUE(list.GetBytes(20).IsEmpty());
  // A single field is the whole text: shared, not copied.
  list.Split(B("whole"));
  EXPECT_TRUE(SameByteStringRef(list.GetBytes(0), list.Text()));

  TCommaList empty;
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.GetInt(0, 3), 3);
  // Splitting an empty string leaves no fields, the same state as a list that was never split.
  empty.Split(TByteString());
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_FALSE(empty.FieldBounds(0, start, length));
}

TEST(CommaList, SetCommaField) {
  // A field past the end is reached by adding separators: "a,b" has fields 0 and 1, so setting
  // field 3 adds an empty field 2 and gives "a,b,,x". Emptying the last field keeps its separator,
  // as in "a,".
  const struct {
    const char* Text;
    int32_t Field;
    const char* Value;
    const char* Result;
  } cases[] = {
      {"a,b", 0, "z", "z,b"},   {"a,b", 1, "z", "a,z"},     {"a,b", 2, "z", "a,b,z"},
      {"a,b", 3, "x", "a,b,,x"}, {"", 0, "x", "x"},         {"", 2, "x", ",,x"},
      {"a,,c", 1, "B", "a,B,c"}, {"a,b", 1, "", "a,"},      {",", 0, "q", "q,"},
      {"abc", 0, "", ""},        {"a,bb,c", 1, "xyz", "a,xyz,c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " / " + std::to_string(c.Field));
    TByteString text = B(c.Text);
    EXPECT_TRUE(SetCommaField(text, c.Field, B(c.Value)));
    EXPECT_EQ(S(text), c.Result);
  }
  TByteString text = B("a;b");
  EXPECT_TRUE(SetCommaField(text, 1, B("c"), ';'));
  EXPECT_EQ(S(text), "a;c");
  // A negative field is refused with false and the text stays as it was.
  EXPECT_FALSE(SetCommaField(text, -1, B("c"), ';'));
  EXPECT_EQ(S(text), "a;c");
}

// --- byte-string lists and property lists -----------------------------------------------------

TEST(ByteStringList, GrowthAndAccess) {
  // The first entry allocates 16 places. Entries 0 to 15 fill them, and the seventeenth doubles
  // the capacity to 32.
  TByteStringList list;
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.AddEmpty(), 0);
  EXPECT_EQ(list.Capacity(), 16);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(list.Add(IntToByteString(i)), i);
  EXPECT_EQ(list.Capacity(), 16);
  EXPECT_EQ(list.Add(B("x")), 16);
  EXPECT_EQ(list.Capacity(), 32);
  EXPECT_TRUE(list.Get(0).IsEmpty());
  EXPECT_EQ(S(list.Get(15)), "15");
  // Count is 17 here, so 17 is the first index outside the list; reading there gives the shared
  // empty string.
  EXPECT_TRUE(SameByteStringRef(list.Get(17), EmptyByteString));
  EXPECT_TRUE(list.Get(-1).IsEmpty());
  // Entry 2 held "2" before the cut, so a stale value would be visible once the count goes back to
  // 3.
  list.SetCount(2);
  EXPECT_EQ(list.Count(), 2);
  list.SetCount(3);
  EXPECT_TRUE(list.Get(2).IsEmpty());  // entries beyond a cut come back empty
}

// The order of the names matters: items in a text must follow the slot order, though names may be
// left out.
TPListParser Parser() {
  TPListParser p;
  p.AddName(u"name", 0);
  p.AddName(u"id", 1);
  p.AddName(u"type", 2);
  p.AddName(u"range", 3);
  return p;
}

TEST(PListParser, Parse) {
  const TPListParser parser = Parser();
  TByteStringList list;
  // The result counts the items found, while the list gets one entry per slot. The missing id
  // leaves slot 1 empty, so three items give four entries.
  EXPECT_EQ(parser.Parse(list, B("name: Brightness; type: 1; range: 0,100,50")), 3);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(S(list.Get(0)), "Brightness");
  EXPECT_TRUE(list.Get(1).IsEmpty());
  EXPECT_EQ(S(list.Get(2)), "1");
  EXPECT_EQ(S(list.Get(3)), "0,100,50");

  // A negative result is minus the byte offset of the bad item, less one. The offset counts from
  // just after the separator: in "id: 3; name: x" the second item starts at byte 6, giving -7. The
  // extra one keeps an error at byte 0, as in ":x", apart from 0 items. One trailing separator is
  // accepted, an empty item before it is not.
  const struct {
    const char* Text;
    int32_t Result;
  } cases[] = {
      {"", 0},
      {"name: x", 1},
      {"  NAME :  two words  ;Id:\t7\t", 2},  // names ignore case; blanks and controls trimmed
      {"name: x;", 1},
      {"name: x; type: ", 2},
      {"id: 3; name: x", -7},       // out of order: the item starting at byte 6
      {"name: x;; ", -9},           // an empty item
      {"name: x; bogus", -9},       // no name separator
      {"name: x; colour: red", -9}, // an unknown name
      {"type: 1; range", -9},
      {":x", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(parser.Parse(list, B(c.Text)), c.Result);
    // The list has one entry per slot even when the text is empty or parsing fails.
    EXPECT_EQ(list.Count(), 4);
  }
  EXPECT_EQ(parser.Parse(list, B("  NAME :  two words  ;Id:\t7\t")), 2);
  EXPECT_EQ(S(list.Get(0)), "two words");
  EXPECT_EQ(S(list.Get(1)), "7");
  // Entries left from an earlier parse are emptied.
  EXPECT_EQ(parser.Parse(list, B("name: x; type: ")), 2);
  EXPECT_EQ(S(list.Get(0)), "x");
  EXPECT_TRUE(list.Get(1).IsEmpty());
  EXPECT_TRUE(list.Get(2).IsEmpty());
  // Other separators.
  EXPECT_EQ(parser.Parse(list, B("id=4|range=a;b"), '|', '='), 2);
  // With '|' between items, the semicolon in "a;b" is just part of the value.
  EXPECT_EQ(S(list.Get(1)), "4");
  EXPECT_EQ(S(list.Get(3)), "a;b");
}

TEST(PListParser, SlotsAndOutputSize) {
  // Slots may leave gaps. The slot count is the highest slot plus one, here 6 for three names, and
  // SlotOf turns the index of a name into its slot.
  TPListParser p;
  p.AddName(u"a", 0);
  p.AddName(u"b", 2);
  p.AddName(u"\u00C4rger", 5);
  EXPECT_EQ(p.SlotCount(), 6);
  EXPECT_EQ(p.SlotOf(0), 0);
  EXPECT_EQ(p.SlotOf(1), 2);
  TByteStringList list;
  // Nine old entries are more than the six slots, so the parse must both empty the unused slots
  // and cut the list.
  for (int i = 0; i < 9; ++i) list.Add(B("old"));
  EXPECT_EQ(p.Parse(list, B("a: 1; \303\244RGER: 3")), 2);  // non-ASCII names fold too
  EXPECT_EQ(list.Count(), 6);  // surplus entries cut off
  EXPECT_EQ(S(list.Get(0)), "1");
  EXPECT_TRUE(list.Get(2).IsEmpty());
  EXPECT_TRUE(list.Get(4).IsEmpty());
  EXPECT_EQ(S(list.Get(5)), "3");

  // Many names with slots apart from their indexes (past the first capacity of the names).
  TPListParser many;
  // The letters run from A to h, so "nA" and "na" differ only in case. Since names ignore case,
  // item 32 must match the later name in slot 64; taking slot 0 again would be out of order.
  std::string text;
  for (int i = 0; i < 40; ++i) {
    many.AddName(u"n" + std::u16string(1, char16_t('A' + i)), i * 2);
    text += "n" + std::string(1, char('A' + i)) + ":" + std::to_string(i) + ";";
  }
  EXPECT_EQ(many.Parse(list, B(text)), 40);
  // The last name has slot 39 * 2 = 78, which makes 79 entries. Item 10 lands in slot 20, and the
  // odd slots have no name.
  EXPECT_EQ(list.Count(), 79);
  EXPECT_EQ(S(list.Get(78)), "39");
  EXPECT_EQ(S(list.Get(20)), "10");
  EXPECT_TRUE(list.Get(21).IsEmpty());

  test::CaptureReports quiet;
  // Slots must rise strictly: the last one is 5, so 5 and 4 are both refused, as is a negative
  // slot for a first name.
  EXPECT_THROW(p.AddName(u"c", 5), EAbort);
  EXPECT_THROW(p.AddName(u"c", 4), EAbort);
  TPListParser first;
  EXPECT_THROW(first.AddName(u"c", -1), EAbort);
}

// --- lines ------------------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
  // Collects the lines by stepping. The start and length of one line are the input for finding the
  // next, so they must be passed on unchanged.
  const TByteString s = B(text);
  std::vector<std::string> out;
  int32_t start = 0, length = 0;
  bool more = ByteStringFirstLine(s, start, length);
  while (more) {
    out.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(length)));
    more = ByteStringNextLine(s, start, length);
  }
  // When no line is left, the position rests at the end of the text with length 0.
  EXPECT_EQ(start, static_cast<int32_t>(text.size()));
  EXPECT_EQ(length, 0);
  return out;
}

TEST(ByteStringLines, Stepping) {
  using V = std::vector<std::string>;
  // CR LF and LF CR each count as one break, but two equal characters are two breaks with an empty
  // line between them. A break at the end opens a last empty line, whereas empty text has no lines
  // at all.
  EXPECT_EQ(Lines("a\r\n\r\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(Lines(""), V{});
  EXPECT_EQ(Lines("a"), (V{"a"}));
  EXPECT_EQ(Lines("a\n"), (V{"a", ""}));
  EXPECT_EQ(Lines("a\r"), (V{"a", ""}));
  EXPECT_EQ(Lines("\r\n"), (V{"", ""}));
  EXPECT_EQ(Lines("a\r\rb"), (V{"a", "", "b"}));
  EXPECT_EQ(Lines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(Lines("a\n\rb"), (V{"a", "b"}));
  EXPECT_EQ(Lines("x\r\n\n"), (V{"x", "", ""}));
  EXPECT_EQ(Lines("one\ntwo\r\nthree"), (V{"one", "two", "three"}));

  // Preset to a wrong value, to show that a failed call still sets the length to 0.
  int32_t length = 9;
  EXPECT_FALSE(ByteStringFirstLine(B("ab"), 2, length));
  EXPECT_EQ(length, 0);
  // A negative start counts as 0. A start inside a line measures only the rest of it, so from byte
  // 1 of "ab" the length is 1.
  EXPECT_TRUE(ByteStringFirstLine(B("ab\ncd"), -4, length));
  EXPECT_EQ(length, 2);
  EXPECT_TRUE(ByteStringFirstLine(B("ab\ncd"), 1, length));
  EXPECT_EQ(length, 1);

  test::CaptureReports quiet;
  // Start 0 and length 1 point at the 'b', which is neither a break nor the end of the text.
  int32_t start = 0;
  length = 1;
  EXPECT_THROW(ByteStringNextLine(B("ab\n"), start, length), EAbort);  // not at a break
}

// --- sort callbacks ---------------------------------------------------------------------------

struct Item {
  // Only Key is compared. Order holds the index at creation, which shows whether equal keys kept
  // their sequence.
  int Key;
  int Order;
};

// The callbacks hold a reference to items and the exchanges pointer, so both must outlive the
// returned object. The range lo to hi includes both ends, and an index outside it is reported as a
// failure.
TSortCallbacks CallbacksFor(std::vector<Item>& items, int32_t lo, int32_t hi, int64_t* exchanges = nullptr) {
  TSortCallbacks cb;
  InitSortCallbacks(
      cb,
      [&items, lo, hi](int32_t i, int32_t j) {
        EXPECT_TRUE(i >= lo && i <= hi && j >= lo && j <= hi) << i << " " << j;
        const int a = items[static_cast<size_t>(i)].Key, b = items[static_cast<size_t>(j)].Key;
        return a < b ? -1 : a > b ? 1 : 0;
      },
      [&items, lo, hi, exchanges](int32_t i, int32_t j) {
        EXPECT_TRUE(i >= lo && i <= hi && j >= lo && j <= hi) << i << " " << j;
        std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
        if (exchanges) ++*exchanges;
      });
  return cb;
}

// Keys fall in 0 to keys - 1, so a small value of keys forces many duplicates.
std::vector<Item> RandomItems(std::mt19937& rng, int n, int keys) {
  std::vector<Item> items;
  for (int i = 0; i < n; ++i) items.push_back({static_cast<int>(rng() % static_cast<unsigned>(keys)), i});
  return items;
}

std::vector<Item> StableSorted(std::vector<Item> items, int32_t lo, int32_t hi) {
  // Covers an empty vector too, where the callers pass hi as -1.
  if (hi <= lo) return items;
  std::stable_sort(items.begin() + static_cast<ptrdiff_t>(lo), items.begin() + static_cast<ptrdiff_t>(hi) + 1,
                   [](const Item& a, const Item& b) { return a.Key < b.Key; });
  return items;
}

TEST(SortCallbacks, SortMatchesStableSortOnRandomData) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 600; ++round) {
    // The first hundred rounds run through the lengths 0 to 99, so the small sizes are all
    // covered; later ones go up to 2999.
    const int n = round < 100 ? round : static_cast<int>(rng() % 3000);
    const int keys = round % 3 == 0 ? 3 : round % 3 == 1 ? 100 : 1000000;
    std::vector<Item> items = RandomItems(rng, n, keys);
    if (round % 10 == 0) std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.Key > b.Key; });
    // Odd rounds leave up to two items out at either end, to check that a partial range is
    // respected.
    const int32_t lo = n > 4 && round % 2 ? static_cast<int32_t>(rng() % 3) : 0;
    const int32_t hi = n > 4 && round % 2 ? n - 1 - static_cast<int32_t>(rng() % 3) : n - 1;
    const std::vector<Item> expected = StableSorted(items, lo, hi);
    SortWithCallbacks(CallbacksFor(items, lo, hi), lo, hi);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
      // Inside the range only keys are compared, since this sort need not keep equal keys in
      // sequence. Outside it Order must match too, which proves those items were not moved.
      ASSERT_EQ(items[i].Key, expected[i].Key) << "n=" << n << " at " << i;
      if (static_cast<int32_t>(i) < lo || static_cast<int32_t>(i) > hi) {
        EXPECT_EQ(items[i].Order, expected[i].Order);
      }
    }
  }
}

TEST(SortCallbacks, SortSurvivesAnAdversary) {
  // An adversary that decides values only when they are compared, to drive the quicksort into
  // its worst case. Undecided items count as the greatest values (long right parts) or as the
  // smallest (long left parts, which use up the depth budget and end in the heap sort).
  for (bool gasIsGreatest : {true, false}) {
    for (int n : {200, 1000, 5000}) {
      // The undecided value lies beyond all decided ones: for n = 200 it is 200 against 0, 1, 2
      // and so on, or -1 against 200, 199 and so on.
      const int gas = gasIsGreatest ? n : -1;
      std::vector<int> value(static_cast<size_t>(n), gas);
      // Maps positions to items. Exchanges change only this table, so a value stays with its item
      // wherever that moves.
      std::vector<int> at(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) at[static_cast<size_t>(i)] = i;
      int solid = gasIsGreatest ? 0 : n, candidate = 0;
      // Each newly decided value lies between the earlier ones and the undecided value, so answers
      // already given stay true.
      auto freeze = [&](int x) { value[static_cast<size_t>(x)] = gasIsGreatest ? solid++ : solid--; };
      TSortCallbacks cb;
      InitSortCallbacks(
          cb,
          [&](int32_t i, int32_t j) {
            EXPECT_TRUE(i >= 0 && i < n && j >= 0 && j < n);
            const int x = at[static_cast<size_t>(i)], y = at[static_cast<size_t>(j)];
            // Two undecided items would compare equal, so one is fixed first. The candidate, the
            // undecided item seen last, is preferred because it is probably the pivot; fixing it
            // puts it at one extreme of what remains and makes the split lopsided.
            if (value[static_cast<size_t>(x)] == gas && value[static_cast<size_t>(y)] == gas)
              freeze(x == candidate ? x : y);
            if (value[static_cast<size_t>(x)] == gas) candidate = x;
            else if (value[static_cast<size_t>(y)] == gas) candidate = y;
            // Values stay within -1 to n, so the difference cannot overflow.
            return value[static_cast<size_t>(x)] - value[static_cast<size_t>(y)];
          },
          [&](int32_t i, int32_t j) { std::swap(at[static_cast<size_t>(i)], at[static_cast<size_t>(j)]); });
      SortWithCallbacks(cb, 0, n - 1);
      for (int i = 1; i < n; ++i)
        ASSERT_LE(value[static_cast<size_t>(at[static_cast<size_t>(i - 1)])],
                  value[static_cast<size_t>(at[static_cast<size_t>(i)])])
            << n << " at " << i;
    }
  }
}

TEST(SortCallbacks, ShakerSortIsStableAndCountsInversions) {
  std::mt19937 rng(77);
  for (int round = 0; round < 300; ++round) {
    const int n = round < 40 ? round : static_cast<int>(rng() % 400);
    std::vector<Item> items = RandomItems(rng, n, round % 2 ? 5 : 1000);
    const int32_t lo = n > 4 ? static_cast<int32_t>(rng() % 3) : 0;
    const int32_t hi = n > 4 ? n - 1 - static_cast<int32_t>(rng() % 3) : n - 1;
    // Counted before sorting, as pairs with the greater key first: keys 3, 1, 2 have two, (3,1)
    // and (3,2), and need two adjacent exchanges.
    int64_t inversions = 0;
    for (int32_t i = lo; i <= hi; ++i)
      for (int32_t j = i + 1; j <= hi; ++j)
        if (items[static_cast<size_t>(i)].Key > items[static_cast<size_t>(j)].Key) ++inversions;
    const std::vector<Item> expected = StableSorted(items, lo, hi);
    int64_t exchanges = 0;
    // The returned number must agree with the calls that the exchange callback counted.
    EXPECT_EQ(ShakerSortWithCallbacks(CallbacksFor(items, lo, hi, &exchanges), lo, hi), exchanges);
    // Each adjacent exchange of a pair out of order removes exactly one inversion.
    EXPECT_EQ(exchanges, inversions);
    for (size_t i = 0; i < items.size(); ++i) {
      ASSERT_EQ(items[i].Key, expected[i].Key);
      // Equal keys must keep their sequence here, so Order is compared as well.
      ASSERT_EQ(items[i].Order, expected[i].Order);
    }
    // A sorted range needs no exchange.
    EXPECT_EQ(ShakerSortWithCallbacks(CallbacksFor(items, lo, hi), lo, hi), 0);
  }
}

TEST(SortCallbacks, EmptyRangesAndMissingCallbacks) {
  // A range of one item or none returns before a callback is needed, so unset callbacks are
  // accepted there. With two items a comparison is due, and the sorts raise EAbort.
  TSortCallbacks none;
  SortWithCallbacks(none, 3, 3);
  SortWithCallbacks(none, 5, 1);
  EXPECT_EQ(ShakerSortWithCallbacks(none, 0, 0), 0);
  test::CaptureReports quiet;
  EXPECT_THROW(SortWithCallbacks(none, 0, 1), EAbort);
  EXPECT_THROW(ShakerSortWithCallbacks(none, 0, 1), EAbort);
}

}  // namespace
}  // namespace slm
