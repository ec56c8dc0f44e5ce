/*
 * Checks the string list in its unsorted, sorted and case-ignoring forms, and the TStrings holder
 * that keeps a list inside. The tests change small lists and read them back through one helper
 * that copies the texts into a vector, so a whole list is compared at once. Live counts and
 * deletion flags show who frees what: the list releases its items, while attached objects stay
 * with the caller unless ClearObjects is told to release them. The item counter is global, so a
 * test that uses it sets it to zero first.
 */
#include "foundation/text/kvStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// Goes through GetString, so a null slot comes out as empty text and no item is created by
// looking.
std::vector<std::u16string> Texts(TStringList* list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list->Count(); ++i) out.push_back(list->GetString(i));
  return out;
}

// Counts the items alive, to see what the list releases.
int gLiveItems = 0;
// The destructor is protected, so a test can't delete an item directly; the counter drops only
// when the list lets one go.
class TCountedItem : public TStringItem {
 public:
  TCountedItem() { ++gLiveItems; }
  int32_t Slot = -1;

 protected:
  ~TCountedItem() override { --gLiveItems; }
};
class TCountedList : public TStringList {
 public:
  // The list comes here when a slot needs an item. The null-slot test relies on this for its cast
  // and reads Slot to see which index was asked for.
  TStringItem* NewItem(int32_t index) override {
    auto* item = New<TCountedItem>();
    item->Slot = index;
    return item;
  }

 protected:
  ~TCountedList() override = default;
};

// A plain object (not reference-counted) that reports its deletion.
struct TPlain : TObject {
  // The flag belongs to the test and must outlive the object, because the destructor writes
  // through the pointer.
  explicit TPlain(bool* gone) : Gone(gone) {}
  ~TPlain() override { *Gone = true; }
  bool* Gone;
};

TEST(StringList, UnsortedBasics) {
  auto list = MakeRef<TStringList>();
  EXPECT_EQ(list->Add(u"b"), 0);
  EXPECT_EQ(list->Add(u"a"), 1);
  EXPECT_EQ(list->Add(u"b"), 2);
  // An index equal to the count appends: 3 is accepted while the list holds three texts. With five
  // texts, 6 and -1 are refused and nothing changes.
  EXPECT_TRUE(list->Insert(3, u"end"));
  EXPECT_TRUE(list->Insert(0, u"first"));
  EXPECT_FALSE(list->Insert(6, u"x"));
  EXPECT_FALSE(list->Insert(-1, u"x"));
  EXPECT_EQ(Texts(list.Get()), (std::vector<std::u16string>{u"first", u"b", u"a", u"b", u"end"}));
  EXPECT_EQ(list->IndexOf(u"b"), 1);
  EXPECT_EQ(list->IndexOf(u"B"), -1);
  list->SetIgnoreCase(true);
  EXPECT_EQ(list->IndexOf(u"B"), 1);
  EXPECT_EQ(list->GetString(9), u"");
  EXPECT_EQ(list->GetString(-1), u"");
  EXPECT_EQ(list->GetItem(5), nullptr);
  EXPECT_EQ(list->GetObject(7), nullptr);
  list->SetString(2, u"c");
  EXPECT_EQ(list->GetString(2), u"c");

  bool gone = false;
  auto* plain = new TPlain(&gone);
  list->SetObject(1, plain);
  EXPECT_EQ(list->GetObject(1), plain);
  EXPECT_EQ(list->Delete(1), plain);  // handed back, not freed
  EXPECT_FALSE(gone);
  // Index 1 now holds c, which has no object. The call still removes it, so a null result doesn't
  // mean that nothing was deleted.
  EXPECT_EQ(list->Delete(1), nullptr);
  EXPECT_EQ(list->ExtractObject(10), nullptr);
  EXPECT_EQ(Texts(list.Get()), (std::vector<std::u16string>{u"first", u"b", u"end"}));
  delete plain;
}

TEST(StringList, NullSlotsAfterSetCount) {
  gLiveItems = 0;
  {
    // The inner block drops the last reference to the list before the final count is taken.
    auto list = MakeRef<TCountedList>();
    list->Add(u"x");
    list->SetCount(4);
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(gLiveItems, 1);
    EXPECT_EQ(list->Items()->GetItem(2), nullptr);
    EXPECT_EQ(list->GetString(2), u"");  // reading text creates nothing
    EXPECT_EQ(gLiveItems, 1);
    EXPECT_EQ(list->IndexOf(u""), 1);  // a null slot matches an empty text
    // Reaching a slot through GetItem creates it with the descendant's item.
    auto* item = static_cast<TCountedItem*>(list->GetItem(3));
    EXPECT_EQ(item->Slot, 3);
    EXPECT_EQ(gLiveItems, 2);
    // An object needs an item to hold it, so null slot 2 is filled and the counter goes from 2 to
    // 3.
    list->SetObject(2, list.Get());
    EXPECT_EQ(gLiveItems, 3);
    // Null slots sort first.
    list->SetString(3, u"a");
    // The slots go from x, null, an item with empty text, a to null, empty text, a, x.
    list->Sort();
    EXPECT_EQ(list->Items()->GetItem(0), nullptr);
    EXPECT_EQ(list->GetString(2), u"a");
    EXPECT_EQ(list->GetString(3), u"x");
    // The one slot kept is the null one, so all three items are released.
    list->SetCount(1);
    EXPECT_EQ(gLiveItems, 0);
    list->Add(u"y");
    list->Add(u"z");
  }
  EXPECT_EQ(gLiveItems, 0);  // Dispose released the rest
}

TEST(StringList, SortedOrderAndLookup) {
  auto list = MakeRef<TStringList>();
  list->SetSorted(true);
  for (const char16_t* s : {u"b", u"a", u"B", u"ab", u"", u"A", u"b"}) list->Add(s);
  // Code-unit order: capitals before small letters; duplicates stay.
  EXPECT_EQ(Texts(list.Get()), (std::vector<std::u16string>{u"", u"A", u"B", u"a", u"ab", u"b", u"b"}));
  EXPECT_EQ(list->IndexOf(u"ab"), 4);
  EXPECT_EQ(list->IndexOf(u"AB"), -1);
  EXPECT_EQ(list->IndexOf(u""), 0);
  int32_t index;
  // A failed search leaves the place for an insertion: aa belongs between a at 3 and ab at 4, and
  // zz after all seven texts.
  EXPECT_FALSE(list->FindText(u"aa", index));
  EXPECT_EQ(index, 4);
  EXPECT_FALSE(list->FindText(u"zz", index));
  EXPECT_EQ(index, 7);
  // The bounds are clipped to the list. A search from 4 can't reach the a at 3 and answers the
  // start of its range.
  EXPECT_TRUE(list->FindTextRange(u"a", -10, 100, index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list->FindTextRange(u"a", 4, 100, index));
  EXPECT_EQ(index, 4);

  list->SetIgnoreCase(true);  // re-sorts by folded text: "", A a, ab, B b b
  EXPECT_EQ(list->IndexOf(u"AB"), 3);
  int32_t a;
  ASSERT_TRUE(list->FindText(u"a", a));
  // Both texts are equal when case is ignored, so either may be found.
  EXPECT_TRUE(list->GetString(a) == u"a" || list->GetString(a) == u"A");
  EXPECT_EQ(list->AddObject(u"AA", nullptr), 3);
  auto ic = MakeRef<TStringList>();
  ic->SetIgnoreCase(true);
  ic->SetSorted(true);
  ic->Add(u"abc");
  ic->Add(u"\U00010428");  // Deseret small letter
  EXPECT_EQ(ic->IndexOf(u"ABC"), 0);
  EXPECT_EQ(ic->IndexOf(u"\U00010400"), 1);
  EXPECT_EQ(ic->IndexOf(u"\u00C4"), -1);
}

TEST(StringList, SortedInsertKeepsOrderOnRandomData) {
  // The fixed seed repeats the same texts in each run. At most three letters from a small alphabet
  // make duplicates and texts that differ only in case frequent.
  std::mt19937 rng(7);
  const std::u16string alphabet = u"aAbBzZ\u00E4\u00C4\u03C3\u03A3";
  for (bool ignoreCase : {false, true}) {
    auto list = MakeRef<TStringList>();
    list->SetIgnoreCase(ignoreCase);
    list->SetSorted(true);
    std::vector<std::u16string> added;
    for (int i = 0; i < 400; ++i) {
      std::u16string s;
      for (int n = static_cast<int>(rng() % 4); n > 0; --n) s += alphabet[rng() % alphabet.size()];
      if (rng() % 7 == 0) s += u"\U0001F600";
      added.push_back(s);
      list->Add(s);
    }
    const auto less = [&](const std::u16string& x, const std::u16string& y) {
      return ignoreCase ? CompareTextRangeW(x, 1, 999, y, 1, 999) < 0 : x < y;
    };
    std::vector<std::u16string> got = Texts(list.Get());
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), less));
    std::vector<std::u16string> expected = added;
    std::stable_sort(expected.begin(), expected.end(), less);
    // Texts equal without case may stand in either order, so both sides are sorted by code units
    // before the contents are compared. The list's own order was checked above.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    for (const std::u16string& s : added) {
      const int32_t at = list->IndexOf(s);
      ASSERT_GE(at, 0);
      EXPECT_EQ(list->CompareStrings(list->GetString(at), s), 0);
    }
  }
}

TEST(StringList, SwitchingSortedOnSortsAtOnce) {
  auto list = MakeRef<TStringList>();
  for (const char16_t* s : {u"c", u"a", u"b"}) list->Add(s);
  list->SetSorted(true);
  EXPECT_EQ(Texts(list.Get()), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // A changed text moves to its sorted place, so z leaves index 0 for the end. The index given to
  // Insert is not kept either: y lands between c and z.
  list->SetString(0, u"z");
  EXPECT_EQ(Texts(list.Get()), (std::vector<std::u16string>{u"b", u"c", u"z"}));
  EXPECT_TRUE(list->Insert(0, u"y"));
  EXPECT_EQ(Texts(list.Get()), (std::vector<std::u16string>{u"b", u"c", u"y", u"z"}));
}

TEST(StringList, ClearObjects) {
  bool gone = false;
  bool kept = false;
  auto list = MakeRef<TStringList>();
  auto* ref = New<TStringList>();  // any reference-counted object
  // The extra reference lets ClearObjects drop one while the test can still read the count.
  ref->AddRef();
  auto* plain = new TPlain(&kept);
  list->AddObject(u"ref", ref);
  list->AddObject(u"plain", plain);
  list->Add(u"none");
  list->Clear();  // objects stay the caller's
  EXPECT_EQ(ref->RefCount(), 2);
  EXPECT_FALSE(kept);
  delete plain;
  list->AddObject(u"ref", ref);
  list->AddObject(u"plain", new TPlain(&gone));
  // With true, the counted object goes from 2 references to 1 and the plain one is deleted; with
  // false, below, the count stays at 1.
  list->ClearObjects(true);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(ref->RefCount(), 1);
  EXPECT_TRUE(gone);
  list->AddObject(u"ref", ref);
  list->ClearObjects(false);
  EXPECT_EQ(ref->RefCount(), 1);
  ref->Free();
}

TEST(StringList, AssignAddAndLoad) {
  // The marker lives on the stack, so this test may only use calls that leave attached objects
  // alive.
  TObject marker;
  auto a = MakeRef<TStringList>();
  a->AddObject(u"one", &marker);
  a->Add(u"two");
  a->SetCount(3);  // a null slot copies as empty text
  auto b = MakeRef<TStringList>();
  b->Add(u"old1");
  b->AddObject(u"old2", &marker);
  b->Add(u"old3");
  b->Add(u"old4");
  b->Assign(a.Get());
  EXPECT_EQ(Texts(b.Get()), (std::vector<std::u16string>{u"one", u"two", u""}));
  EXPECT_EQ(b->GetObject(0), &marker);
  EXPECT_EQ(b->GetObject(1), nullptr);
  b->AddList(b.Get());  // adding itself doubles it
  EXPECT_EQ(Texts(b.Get()), (std::vector<std::u16string>{u"one", u"two", u"", u"one", u"two", u""}));
  EXPECT_EQ(b->GetObject(3), &marker);

  // LoadStrings replaces the content of a string list and appends to TStrings.
  auto strings = MakeRef<TStrings>();
  strings->Add(u"s1");
  IStrings* target = b.Get();
  target->LoadStrings(strings.Get());
  EXPECT_EQ(Texts(b.Get()), (std::vector<std::u16string>{u"s1"}));
  EXPECT_EQ(b->GetObject(0), &marker);  // the item keeps its object; only texts are taken
  IStrings* holder = strings.Get();
  holder->LoadStrings(a.Get());
  EXPECT_EQ(Texts(strings->List()), (std::vector<std::u16string>{u"s1", u"one", u"two", u""}));
  // Loading itself doubles the four texts to eight, so index 5 repeats index 1 and index 7 repeats
  // the empty text at 3.
  holder->LoadStrings(holder);
  EXPECT_EQ(holder->GetCount(), 8);
  EXPECT_EQ(holder->GetString(7), u"");
  EXPECT_EQ(holder->GetString(5), u"one");
  EXPECT_TRUE(holder->Insert(0, u"zero"));
  EXPECT_EQ(holder->Delete(0), nullptr);
  holder->SetString(0, u"S1");
  holder->SetCount(1);
  EXPECT_EQ(holder->GetString(0), u"S1");
  holder->Clear();
  EXPECT_EQ(holder->GetCount(), 0);

  // Sorted targets re-sort after bulk changes.
  auto sorted = MakeRef<TStringList>();
  sorted->SetSorted(true);
  sorted->Add(u"m");
  sorted->AddStrings(a.Get());
  EXPECT_EQ(Texts(sorted.Get()), (std::vector<std::u16string>{u"", u"m", u"one", u"two"}));
  sorted->AssignStrings(a.Get());
  EXPECT_EQ(Texts(sorted.Get()), (std::vector<std::u16string>{u"", u"one", u"two"}));
}

TEST(StringList, IndexesOutOfRangeAreReported) {
  test::CaptureReports quiet;
  auto list = MakeRef<TStringList>();
  // Unlike the getters, which answer empty text or null out of range, the setters throw, and they
  // don't grow the list.
  EXPECT_THROW(list->SetString(0, u"x"), EAbort);
  EXPECT_THROW(list->SetObject(-1, nullptr), EAbort);
  EXPECT_EQ(list->Count(), 0);
}

}  // namespace
}  // namespace slm
