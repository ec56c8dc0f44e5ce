/*
 * Checks a cache that maps names to image stores and leaves one tag on the store for each entry.
 * The tags tie the two lifetimes together: freeing a store removes its entries, and removing
 * entries or the cache removes the tags. The tests therefore compare the tag count with the entry
 * count after each kind of change.
 */
#include "toolkit/layout/kvImageCache.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/core/kvLists.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

TRef<TImage> CacheTestImage() {
  return TRef<TImage>::Adopt(ImageFromBitmap(New<TDirectBitmap>(2, 2, FormatA8R8G8B8), true, u"cached"));
}

TEST(ImageCache, EntriesLiveAsLongAsTheirStore) {
  auto cache = MakeRef<TImageCache>();
  TRef<TImage> first = CacheTestImage(), second = CacheTestImage();
  cache->PutImage("a", first.Get());
  cache->PutImage("b", first.Get());
  EXPECT_EQ(cache->Find("a"), first->Store());
  EXPECT_EQ(cache->Find("A"), nullptr) << "names compare exactly";
  EXPECT_EQ(first->Store()->GetTags()->Count(), 2);

  // Put under the same name with another store moves the entry.
  cache->Put("a", second->Store());
  EXPECT_EQ(cache->Find("a"), second->Store());
  EXPECT_EQ(first->Store()->GetTags()->Count(), 1);
  EXPECT_EQ(second->Store()->GetTags()->Count(), 1);

  TImage* again = cache->GetImage("a");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Store(), second->Store());
  // GetImage hands the caller an image to free, unlike Find, which returns the bare store.
  again->Free();
  EXPECT_EQ(cache->GetImage("none"), nullptr);

  // Freeing the store takes its entries out.
  first = nullptr;
  EXPECT_EQ(cache->Find("b"), nullptr);
  EXPECT_EQ(cache->Count(), 1);

  EXPECT_FALSE(cache->Remove("b"));
  // Putting a null image removes the entry, while Put with a null store throws.
  cache->PutImage("a", nullptr);
  EXPECT_EQ(cache->Count(), 0);
  EXPECT_EQ(second->Store()->GetTags()->Count(), 0);
  EXPECT_ANY_THROW(cache->Put("x", nullptr));
}

TEST(ImageCache, GrowsByDoublingAndClears) {
  auto cache = MakeRef<TImageCache>();
  TRef<TImage> image = CacheTestImage();
  for (int i = 0; i < 100; ++i) {
    cache->Put(std::to_string(i), image->Store());
    // The table doubles only when it is full: the 33rd entry (i = 32) takes it from 32 to 64
    // buckets, the 65th to 128.
    const int32_t expected = i < 32 ? 32 : i < 64 ? 64 : 128;
    ASSERT_EQ(cache->BucketCount(), expected) << i;
  }
  for (int i = 0; i < 100; ++i) ASSERT_EQ(cache->Find(std::to_string(i)), image->Store()) << i;
  EXPECT_EQ(image->Store()->GetTags()->Count(), 100);

  cache->Clear();
  EXPECT_EQ(cache->Count(), 0);
  EXPECT_EQ(cache->BucketCount(), 0);
  EXPECT_EQ(image->Store()->GetTags()->Count(), 0);
  // Clear has dropped the buckets to 0, so this Put has to build the table anew.
  cache->Put("again", image->Store());
  cache = nullptr;  // disposing clears: the store keeps no dangling tag
  EXPECT_EQ(image->Store()->GetTags()->Count(), 0);
}

}  // namespace
}  // namespace slm
