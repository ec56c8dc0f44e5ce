/*
 * Checks option paths, the short strings that name a section, a key and a default, and the stores
 * that read and write ini documents through them. A path is split at colons, its first field must
 * be empty, and three or four fields are accepted. A key may also carry "=match", which turns the
 * option into a yes or no answer about the stored text. The same paths serve as cell names, so a
 * whole option list can be loaded, compared and saved in one call.
 */
#include "document/options/kvOptionsStore.h"

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using test::IniText;
using test::LoadIniText;

// One read: the store is built over Document, and Path must give Expected. Each case gets a fresh
// document, so cases do not affect each other.
struct ReadCase {
  const char* Document;  // the document before the read
  const char16_t* Path;
  const char* Expected;
};

TEST(OptionPaths, ReadAsTheTableOfCasesSays) {
  // With "=match" the result is "1" when the stored text equals the match and "0" when it differs;
  // the default counts only when the key is missing. So "::opt_runapponexitiflastslide=0:" over a
  // stored 0 gives "1", and over an empty document gives the empty default. Without a match, a key
  // stored with empty text also yields the default. A malformed path gives an empty text, even
  // where it holds a default.
  const ReadCase cases[] = {
      {"", u"::opt_runapponexitiflastslide=1:1", "1"},
      {"opt_runapponexitiflastslide=1\r\n", u"::opt_runapponexitiflastslide=1:1", "1"},
      {"opt_runapponexitiflastslide=0\r\n", u"::opt_runapponexitiflastslide=1:1", "0"},
      {"", u"::opt_runapponexitiflastslide=0:", ""},
      {"opt_runapponexitiflastslide=0\r\n", u"::opt_runapponexitiflastslide=0:", "1"},
      {"bstyle=Abc\r\n", u"::bstyle=abc:1", "0"},  // letter case counts
      {"", u"::bstyle=1", ""},
      {"", u"::bstyle=0:1", "1"},
      {"DefDuration=\r\n", u"::DefDuration:5000", "5000"},
      {"", u"::DefDuration:5000", "5000"},
      {"DefDuration=7000\r\n", u"::DefDuration:5000", "7000"},
      {"[Main]\r\nGfxEditorPath2=/usr/bin/gimp\r\n", u":Main:GfxEditorPath2", "/usr/bin/gimp"},
      {"[Main]\r\nsav_autorecovery=0\r\n", u":main:SAV_AUTORECOVERY:1", "0"},  // sections and keys ignore case
      {"", u":Main:sav_autorecovery:1", "1"},
      {"a=1\r\n", u"x::a:2", ""},          // first field not empty
      {"a=1\r\n", u"::a:2:3", ""},          // five fields: a default cannot hold ":"
      {"a=1\r\n", u":a", ""},               // two fields
      {"key=v \r\n", u"::  key  =  v :1", "1"},  // blanks around "=": match keeps its trailing blank
      {"key=v\r\n", u"::key = v :1", "0"},
      {"x=\xF0\x9F\x98\x80\r\n", u"::x=\U0001F600:0", "1"},  // code points, not units
  };
  for (const ReadCase& c : cases) {
    TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText(c.Document));
    TRef<TIniOptionsStore> store = MakeRef<TIniOptionsStore>(ini.Get());
    EXPECT_EQ(WideToUTF8(store->GetString(c.Path)), c.Expected) << WideToUTF8(c.Path) << " over " << c.Document;
  }
}

struct WriteCase {
  const char16_t* Path;
  const char16_t* Value;
  const char* Expected;  // the document afterwards
};

TEST(OptionPaths, WriteAsTheTableOfCasesSays) {
  // Writing "1" to a path with a match stores the match itself, so "::bstyle=3" leaves "bstyle=3";
  // in these cases other values leave the document empty. An empty value without a match is stored
  // as an empty key. Malformed paths and empty keys write nothing.
  const WriteCase cases[] = {
      {u"::bstyle=3", u"1", "bstyle=3\r\n"},
      {u"::bstyle=3", u"0", ""},
      {u"::bstyle=3", u"11", ""},
      {u"::bstyle=3:1", u"1", "bstyle=3\r\n"},
      {u":Main:sav_autorecovery:1", u"0", "[Main]\r\nsav_autorecovery=0\r\n\r\n"},
      {u"::DefDuration:5000", u"", "DefDuration=\r\n"},
      {u"x::a:2", u"5", ""},
      {u"::a:2:3", u"5", ""},
      {u"::", u"5", ""},  // empty key
      {u":Main:k = a b :1", u"1", "[Main]\r\nk=a b \r\n\r\n"},
  };
  for (const WriteCase& c : cases) {
    TRef<TIniFile> ini = MakeRef<TIniFile>();
    TRef<TIniOptionsStore> store = MakeRef<TIniOptionsStore>(ini.Get());
    store->SetString(c.Path, c.Value);
    EXPECT_EQ(IniText(ini.Get()), c.Expected) << WideToUTF8(c.Path) << " := " << WideToUTF8(c.Value);
  }
}

TEST(OptionPaths, TypedAccessorsConvertAsStated) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TIniOptionsStore> store = MakeRef<TIniOptionsStore>(ini.Get());
  struct Case {
    double Value;
    const char* Stored;
  };
  // Whole numbers are stored without a decimal point, and 1/3 keeps sixteen digits. All cases
  // overwrite the same key, so "f" holds the last one when it is read back further down.
  const Case floats[] = {{2.5, "2.5"}, {3.0, "3"}, {0.1, "0.1"}, {-1.25, "-1.25"}, {1.0 / 3, "0.3333333333333333"}};
  for (const Case& c : floats) {
    store->SetFloat(u"::f:", c.Value);
    EXPECT_EQ(GetRawValue(ini->FindKey(u"f")).ToStdString(), c.Stored) << c.Value;
  }
  store->SetBool(u"::b:", true);
  EXPECT_TRUE(store->GetBool(u"::b:"));
  store->SetString(u"::b:", u"yes");
  EXPECT_FALSE(store->GetBool(u"::b:"));  // only exactly "1"
  // The path's default of 7 is not used, because the key exists and holds "yes"; text that is no
  // number converts to 0.
  EXPECT_EQ(store->GetInt(u"::b:7"), 0);   // no number
  store->SetInt(u"::n:", -42);
  EXPECT_EQ(store->GetInt(u"::n:"), -42);
  EXPECT_EQ(store->GetInt(u"bad path"), 0);
  EXPECT_DOUBLE_EQ(store->GetFloat(u"::f:"), 0.3333333333333333);
  // InitOption stores the default from the path as the value, which is why the next read finds
  // "abc" although its own path has an empty default.
  store->InitOption(u"::seeded:abc");
  EXPECT_EQ(store->GetString(u"::seeded:"), u"abc");
}

TEST(OptionPaths, ParseAndSplitFollowTheFields) {
  std::u16string section = u"s", key = u"k", def = u"d";
  EXPECT_FALSE(ParseOptionPath(u"a:b:c", section, key, def));
  EXPECT_EQ(section, u"s");  // untouched on failure
  // Three fields are enough. The missing default is set to empty, replacing the "d" from before.
  EXPECT_TRUE(ParseOptionPath(u":Main:GfxEditorPath2", section, key, def));
  EXPECT_EQ(section, u"Main");
  EXPECT_EQ(key, u"GfxEditorPath2");
  EXPECT_EQ(def, u"");
  // Only the blanks touching "=" are cut: the key keeps its leading blank and the match its
  // trailing one.
  std::u16string k = u" a \t= \tb ", match;
  EXPECT_TRUE(SplitOptionKeyValue(k, match));
  EXPECT_EQ(k, u" a");
  EXPECT_EQ(match, u"b ");
  EXPECT_EQ(GetOptionPathDefaultText(u"::opt_scr_width:1920"), u"1920");
  // Five fields make the path malformed, so no default is taken from it.
  EXPECT_EQ(GetOptionPathDefaultText(u"::a:b:c"), u"");
}

TEST(OptionStores, ItemStoreTakesOnlyItsOwnSection) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText("[S]\r\nk=1\r\n"));
  TRef<TItemOptionsStore> store = MakeRef<TItemOptionsStore>(ini->FindSection(u"S"));
  EXPECT_EQ(store->GetString(u"::k:9"), u"1");
  // The section field must be empty here; even naming the store's own section is refused.
  EXPECT_EQ(store->GetString(u":S:k:9"), u"9");  // a section field: the default
  store->SetString(u":S:k", u"2");
  store->SetString(u"::j", u"3");
  EXPECT_EQ(IniText(ini.Get()), "[S]\r\nk=1\r\nj=3\r\n");
  // A store without a section drops writes and answers reads with the default.
  TRef<TItemOptionsStore> empty = MakeRef<TItemOptionsStore>();
  empty->SetString(u"::k", u"1");
  EXPECT_EQ(empty->GetString(u"::k:d"), u"d");
}

// An option list of named cells.
class TCells : public TOptionsCellList {
 public:
  // A cell gives its option path as its name; an empty name leaves it unbound. HasValue lets a
  // test hide it from passes that ask only for cells with values.
  struct TCell : TOptionsCell {
    std::string Name;
    std::u16string Value;
    bool HasValue = true;
    std::string CellName() override { return Name; }
    std::u16string GetValueText() override { return Value; }
    void SetValueText(const std::u16string& text) override { Value = text; }
  };
  std::vector<TCell> Cells;
  int Visited = 0;
  // Returns false when a visitor stopped the pass and true when it reached the end. Visited is
  // raised before the call, so the cell that stops the pass is counted, while skipped cells are
  // not.
  bool ForEachProp(bool onlyWithValues, const std::function<void(TOptionsCell*, bool&)>& visit) override {
    for (TCell& cell : Cells) {
      if (onlyWithValues && !cell.HasValue) continue;
      bool stop = false;
      ++Visited;
      visit(&cell, stop);
      if (stop) return false;
    }
    return true;
  }
};

TEST(OptionStores, CellsBindByTheirNames) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText("[Main]\r\na=1\r\nb=x\r\n"));
  TRef<TIniOptionsStore> store = MakeRef<TIniOptionsStore>(ini.Get());
  TCells list;
  list.Cells.resize(4);
  list.Cells[0].Name = ":Main:a";
  list.Cells[1].Name = "";  // not bound
  list.Cells[1].Value = u"keep";
  list.Cells[2].Name = ":Main:b";
  list.Cells[3].Name = ":Main:c";
  list.Cells[3].HasValue = false;
  EXPECT_TRUE(store->LoadOptionsList(&list));
  EXPECT_EQ(list.Cells[0].Value, u"1");
  EXPECT_EQ(list.Cells[1].Value, u"keep");
  EXPECT_EQ(list.Cells[2].Value, u"x");
  EXPECT_EQ(list.Cells[3].Value, u"");
  EXPECT_FALSE(store->IsOptionsListChanged(&list));
  list.Cells[1].Value = u"other";  // unbound: no difference
  EXPECT_FALSE(store->IsOptionsListChanged(&list));
  // The first cell now differs from the stored 1, so the comparison can end there without looking
  // at the others.
  list.Cells[0].Value = u"2";
  list.Visited = 0;
  EXPECT_TRUE(store->IsOptionsListChanged(&list));
  EXPECT_EQ(list.Visited, 1);  // stops at the first difference
  list.Cells[2].Value = u"X";
  EXPECT_TRUE(store->SaveOptionsList(&list));
  // Neither the unnamed cell nor the one without a value leaves a key behind, and a change of
  // letter case alone is saved.
  EXPECT_EQ(IniText(ini.Get()), "[Main]\r\na=2\r\nb=X\r\n");
}

}  // namespace
}  // namespace slm
