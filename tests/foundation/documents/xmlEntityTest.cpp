/*
 * Checks how entity references turn into text. Named entities are looked up in a storage by their
 * full spelling, with "&" and ";", while numeric references are computed and yield one shared
 * entity per character. Most tests use the process-wide EntityStorage(), also from several threads
 * at once; the test that changes a text makes a storage of its own, so the shared five stay as
 * they are.
 */
#include "foundation/documents/xmlEntity.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace slm {
namespace {

TEST(XMLEntities, TheSharedStorageHoldsExactlyThePredefinedFive) {
  std::set<std::u16string> names;
  EntityStorage()->ForEach([](void* data, THashList*, TKeyItem* item, bool&) {
    static_cast<std::set<std::u16string>*>(data)->insert(item->Key());
  }, &names);
  EXPECT_EQ(names, (std::set<std::u16string>{u"&lt;", u"&gt;", u"&amp;", u"&apos;", u"&quot;"}));
  const struct {
    const char16_t* Name;
    const char16_t* Text;
  } cases[] = {{u"&lt;", u"<"}, {u"&gt;", u">"}, {u"&amp;", u"&"}, {u"&apos;", u"'"}, {u"&quot;", u"\""}};
  for (const auto& c : cases) {
    TRef<TXMLEntity> e = EntityStorage()->FindNamed(c.Name);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Text(), c.Text);
  }
  // Names compare with case.
  EXPECT_FALSE(EntityStorage()->FindNamed(u"&LT;"));
}

TEST(XMLEntities, CharacterReferences) {
  TEntityStorage* s = EntityStorage();
  // Digits are read up to the first character that is none, so "&#65x;" is still 65, but at least
  // one is needed. The highest value is 0x10FFFF, decimal 1114111; the twenty nines must be
  // refused too, not wrapped into the valid range.
  const struct {
    const char16_t* Reference;
    const char16_t* Text;  // null: unknown
  } cases[] = {
      {u"&#65;", u"A"},          {u"&#x41;", u"A"},          {u"&#X41;", u"A"},
      {u"&#xfF;", u"\u00FF"},    {u"&#65x;", u"A"},          {u"&#xD7FF;", u"\uD7FF"},
      {u"&#x10000;", u"\U00010000"}, {u"&#x10FFFF;", u"\U0010FFFF"}, {u"&#1114111;", u"\U0010FFFF"},
      {u"&#x110000;", nullptr},  {u"&#99999999999999999999;", nullptr},
      {u"&#;", nullptr},         {u"&#x;", nullptr},         {u"&#", nullptr},
      {u"&nbsp;", nullptr},
  };
  for (const auto& c : cases) {
    const std::u16string ref = c.Reference;
    SCOPED_TRACE(std::string(ref.begin(), ref.end()));
    // The padding on both sides shows that start and length are honoured.
    TRef<TXMLEntity> e = s->FindEntity(u"xx" + ref + u"yy", 2, static_cast<int32_t>(ref.size()));
    if (c.Text == nullptr) {
      EXPECT_FALSE(e);
    } else {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->Text(), c.Text);
    }
  }
  // One entity per code unit, made once; its name is the decimal number.
  TRef<TXMLEntity> a = s->CharEntity(0x20AC), b = s->FindEntity(u"&#8364;", 0, 7);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(a->Name(), u"8364");
  // Out-of-range requests find nothing.
  EXPECT_FALSE(s->FindEntity(u"&lt;", 3, 5));
  EXPECT_FALSE(s->FindEntity(u"&lt;", -1, 4));
  EXPECT_TRUE(s->FindEntity(u"&lt;", 0, 99));
}

// The entity object stays the same, so a pointer taken before the second call sees the new text.
TEST(XMLEntities, AddingAnExistingNameReplacesItsText) {
  auto storage = MakeRef<TEntityStorage>();
  TXMLEntity* first = storage->AddEntity(u"&x;", u"1");
  TXMLEntity* second = storage->AddEntity(u"&x;", u"2");
  EXPECT_EQ(first, second);
  EXPECT_EQ(storage->FindEntity(u"&x;", 0, 3)->Text(), u"2");
}

TEST(XMLEntities, LookUpsFromSeveralThreads) {
  std::vector<std::thread> threads;
  // One counter per thread, so no lock is needed; they are read after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      for (uint32_t c = 32; c < 3000; ++c) {
        TRef<TXMLEntity> e = EntityStorage()->CharEntity(c);
        TRef<TXMLEntity> n = EntityStorage()->FindNamed(u"&amp;");
        if (!e || e->Text() != std::u16string(1, static_cast<char16_t>(c)) || !n) ++failures[static_cast<size_t>(t)];
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace slm
