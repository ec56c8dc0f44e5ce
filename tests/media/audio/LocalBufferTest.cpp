// The PCM buffer: growth keeps the contents, reads stop at a limit, an append that does not fit
// copies nothing, and its memory comes back to the pool.
#include "media/audio/LocalBuffer.h"

#include <gtest/gtest.h>

#include "foundation/streams/kvStream.h"

namespace slm::test {

TEST(LocalBuffer, GrowsReadsAppendsAndConsumes) {
  TRef<TLocalBuffer> a = MakeRef<TLocalBuffer>();
  EXPECT_EQ(a->Data(), nullptr);
  a->Put("abcdef", 6);
  a->Grow(10000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->Data()), 6), "abcdef");
  EXPECT_EQ(a->FreeSpace(), a->Capacity() - 6);
  a->Consume(2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->Data()), 4), "cdef");

  TRef<TLocalBuffer> small = MakeRef<TLocalBuffer>();
  small->Grow(3);
  EXPECT_THROW(small->Append(a.Get()), std::exception);
  EXPECT_EQ(small->Fill(), 0);
  EXPECT_EQ(a->Fill(), 4);
  small->Reserve(4);
  EXPECT_TRUE(small->Append(a.Get()));
  EXPECT_EQ(a->Fill(), 0);
  EXPECT_FALSE(small->Append(a.Get()));

  TRef<TStringStream> stream = MakeRef<TStringStream>(std::string(200, 'z'));
  TRef<TLocalBuffer> b = MakeRef<TLocalBuffer>();
  b->Grow(64);
  stream->SetPosition(40);
  EXPECT_FALSE(b->ReadFrom(stream.Get(), 40));  // at the limit: nothing
  EXPECT_FALSE(b->ReadFrom(stream.Get(), 30));  // past it
  EXPECT_EQ(b->Fill(), 0);
  EXPECT_TRUE(b->ReadFrom(stream.Get(), 50));
  EXPECT_EQ(b->Fill(), 10);
  EXPECT_TRUE(b->ReadFrom(stream.Get(), 1000));
  EXPECT_EQ(b->Fill(), 64);  // no more than the free space
}

TEST(LocalBuffer, MemoryGoesBackToThePool) {
  size_t block = 0;
  uint8_t* first = AcquireAudioBlock(300000, block);
  EXPECT_GE(block, 300000u);
  ReleaseAudioBlock(first, block);
  size_t again = 0;
  uint8_t* second = AcquireAudioBlock(290000, again);
  EXPECT_EQ(second, first);  // the same block, no fresh memory
  EXPECT_EQ(again, block);
  ReleaseAudioBlock(second, again);
}

}  // namespace slm::test
