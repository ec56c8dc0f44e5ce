/*
 * Checks two stream wrappers that stand on top of another stream: TPartialStream, which exposes a
 * bounded window of its source, and TCryptStream, which XORs bytes with a repeating key on their
 * way to and from its source. Most tests build a memory stream from a known pattern, work through
 * the wrapper, then look at the source directly to see which bytes were really touched. Wrapper
 * and source share the underlying data, and the source must outlive a wrapper that does not own
 * it. Small TMemoryStream subclasses stand in for sources whose disposal or refusal to write has
 * to be observed.
 */
#include "foundation/streams/kvStreamUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

using test::Content;
using test::MemoryOf;
using test::Pattern;




// Only EStreamError is turned into text; an exception of another type passes through and fails the
// test. The fallback text makes a missing exception show up as a plain string mismatch.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EStreamError& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// Tells when it is disposed.
class TWatchedStream : public TMemoryStream {
 public:
  explicit TWatchedStream(bool* disposed) : mDisposed(disposed) {}
  // The flag is set before the base class does its part, so mDisposed is read while the object is
  // still whole.
  void Dispose() override {
    *mDisposed = true;
    TMemoryStream::Dispose();
  }

 protected:
  ~TWatchedStream() override = default;

 private:
  // Not owned: the bool must outlive the stream, so the tests declare it before creating the
  // stream.
  bool* mDisposed;
};

// Takes no writes.
class TLockedStream : public TMemoryStream {
 public:
  // Reports zero bytes taken whatever is asked, while SetSize still works, so a window can be laid
  // over the stream before a write falls short.
  int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }

 protected:
  ~TLockedStream() override = default;
};

// --- TPartialStream ---------------------------------------------------------------------------

TEST(kvStreamUtilsPartial, WindowLimitsReads) {
  std::vector<uint8_t> data = Pattern(200);
  auto source = MemoryOf(data);
  auto w = MakeRef<TPartialStream>(source.Get(), 50, 120, false);
  EXPECT_EQ(w->GetSize(), 120);
  EXPECT_EQ(w->GetPosition(), 0);
  // Creating the window already moves the source to the window's start.
  EXPECT_EQ(source->GetPosition(), 50);

  std::vector<uint8_t> buf(100, 0);
  w->SetPosition(90);
  // From 90 only 120 - 90 = 30 bytes remain, which are source bytes 140 to 169.
  EXPECT_EQ(w->Read(buf, 0, 100), 30);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 30),
            std::vector<uint8_t>(data.begin() + 140, data.begin() + 170));
  EXPECT_EQ(w->GetPosition(), 120);
  EXPECT_EQ(w->Read(buf, 0, 100), 0);
  EXPECT_EQ(w->GetRemaining(), 0);

  // An offset into the caller's buffer, and a count the buffer cannot hold.
  w->SetPosition(0);
  EXPECT_EQ(w->Read(buf, 95, 100), 5);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 95, buf.end()),
            std::vector<uint8_t>(data.begin() + 50, data.begin() + 55));

  // A start equal to the source size is accepted when the window is empty, since 200 + 0 does not
  // exceed 200.
  auto empty = MakeRef<TPartialStream>(source.Get(), 200, 0, false);
  EXPECT_EQ(empty->GetSize(), 0);
  EXPECT_EQ(empty->Read(buf, 0, 10), 0);
}

TEST(kvStreamUtilsPartial, PositionsAndSizeAreChecked) {
  auto source = MemoryOf(Pattern(200));
  auto w = MakeRef<TPartialStream>(source.Get(), 50, 120, false);
  w->SetPosition(120);  // the end of the window is allowed
  EXPECT_EQ(w->GetPosition(), 120);
  EXPECT_EQ(MessageOf([&] { w->SetPosition(121); }), "Incorrect Position");
  EXPECT_EQ(MessageOf([&] { w->SetPosition(-1); }), "Incorrect Position");
  EXPECT_EQ(MessageOf([&] { w->SetSize(10); }), "Stream Cannot be resized");
  // 81 + 120 = 201 is one byte too many for the 200-byte source; the accepted case at the end of
  // this test, 80 + 120, fits exactly.
  EXPECT_EQ(MessageOf([&] { MakeRef<TPartialStream>(source.Get(), 81, 120, false); }), "Insufficient Source Size");
  EXPECT_EQ(MessageOf([&] { MakeRef<TPartialStream>(source.Get(), -1, 10, false); }), "Insufficient Source Size");
  // Start plus size would overflow int64_t here, so the range check must reject this without
  // relying on a wrapped sum.
  EXPECT_EQ(MessageOf([&] { MakeRef<TPartialStream>(source.Get(), 10, INT64_MAX, false); }),
            "Insufficient Source Size");
  EXPECT_NO_THROW(MakeRef<TPartialStream>(source.Get(), 80, 120, false));
}

TEST(kvStreamUtilsPartial, WritesStopAtTheWindowEnd) {
  std::vector<uint8_t> data = Pattern(200);
  auto source = MemoryOf(data);
  auto w = MakeRef<TPartialStream>(source.Get(), 50, 120, false);
  std::vector<uint8_t> block(50, 0xEE);
  w->SetPosition(100);
  EXPECT_EQ(w->Write(block, 0, 50), 20);
  std::vector<uint8_t> expected = data;
  std::fill(expected.begin() + 150, expected.begin() + 170, 0xEE);
  EXPECT_EQ(Content(source.Get()), expected);
  // At the window's end Write returns a short count, but WriteByte raises, and the source must
  // stay as it was.
  EXPECT_THROW(w->WriteByte(1), EStreamWriteError);
  EXPECT_EQ(Content(source.Get()), expected);
}

TEST(kvStreamUtilsPartial, CopyFromStopsAtTheWindowEnd) {
  std::vector<uint8_t> data = Pattern(200);
  std::vector<uint8_t> incoming = Pattern(500, 9);
  // Copying with and without a callback must give the same bytes, counts and positions.
  for (bool withCallback : {false, true}) {
    auto source = MemoryOf(data);
    auto from = MemoryOf(incoming);
    auto w = MakeRef<TPartialStream>(source.Get(), 50, 120, false);
    int chunks = 0;
    if (withCallback) {
      w->SetChunkCallback(16, [&](TStream* sender) {
        EXPECT_EQ(sender, w.Get());
        ++chunks;
      });
    }
    w->SetPosition(100);
    EXPECT_EQ(w->CopyFrom(from.Get(), kCopyAll), 20);
    std::vector<uint8_t> expected = data;
    std::copy(incoming.begin(), incoming.begin() + 20, expected.begin() + 150);
    EXPECT_EQ(Content(source.Get()), expected) << withCallback;  // nothing beyond the window, no growth
    EXPECT_EQ(source->GetSize(), 200);
    // The incoming stream advances only by the 20 bytes that fitted, not by a whole chunk read
    // ahead.
    EXPECT_EQ(from->GetPosition(), 20);
    EXPECT_EQ(w->CopyFrom(from.Get(), 10), 0);
    EXPECT_EQ(chunks, withCallback ? 4 : 0);  // chunks of 16 and 4 bytes, each before and after writing
  }
}

TEST(kvStreamUtilsPartial, CopyFromInsideTheWindowAndShortWrites) {
  auto locked = MakeRef<TLockedStream>();
  locked->SetSize(100);
  auto lw = MakeRef<TPartialStream>(locked.Get(), 0, 100, false);
  auto some = MemoryOf(Pattern(10));
  // The window has room for all 10 bytes, so a source that takes fewer is an error, unlike
  // reaching the window's end, which just shortens the count.
  EXPECT_THROW(lw->CopyFrom(some.Get(), 10), EStreamWriteError);

  auto source = MemoryOf(Pattern(100000));
  auto from = MemoryOf(Pattern(80000, 5));
  auto w = MakeRef<TPartialStream>(source.Get(), 1000, 90000, false);
  w->SetPosition(5000);
  EXPECT_EQ(w->CopyFrom(from.Get(), 70000), 70000);
  std::vector<uint8_t> c = Content(source.Get());
  std::vector<uint8_t> f = Pattern(80000, 5);
  // Window position 5000 lies at source offset 1000 + 5000 = 6000.
  EXPECT_TRUE(std::equal(f.begin(), f.begin() + 70000, c.begin() + 6000));
  EXPECT_EQ(w->GetPosition(), 75000);
}

TEST(kvStreamUtilsPartial, ChunkCallbackRunsPerChunk) {
  auto source = MemoryOf(Pattern(100000));
  auto w = MakeRef<TPartialStream>(source.Get(), 0, 100000, false);
  int calls = 0;
  w->SetChunkCallback(4096, [&](TStream*) { ++calls; });
  // The requested 4096 comes out as 256, whereas the 16 requested in the copy test above is used
  // as it is.
  EXPECT_EQ(w->ChunkSize(), 256);
  std::vector<uint8_t> buf(1000);
  EXPECT_EQ(w->Read(buf, 0, 1000), 1000);
  // 1000 bytes are read as 256 + 256 + 256 + 232, with one call for each chunk.
  EXPECT_EQ(calls, 4);
  w->SetChunkCallback(0, [&](TStream*) { ++calls; });
  EXPECT_EQ(w->ChunkSize(), 1);  // at least one byte per chunk

  // Without a callback the chunks are larger: the 70000 bytes below need 32768 + 32768 + 4464, so
  // the read has to join several chunks correctly.
  w->SetChunkCallback(4096, nullptr);
  EXPECT_EQ(w->ChunkSize(), 32768);
  calls = 0;
  std::vector<uint8_t> big(70000);
  w->SetPosition(0);
  EXPECT_EQ(w->Read(big, 0, 70000), 70000);
  EXPECT_EQ(calls, 0);
  std::vector<uint8_t> p = Pattern(100000);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), p.begin()));
}

TEST(kvStreamUtilsPartial, OwnedSourceIsFreedWithTheWindow) {
  bool disposed = false;
  auto* source = New<TWatchedStream>(&disposed);
  source->WriteBuf("abcdef", 6);
  auto* w = New<TPartialStream>(source, 1, 4, true);
  EXPECT_EQ(w->ReadByte(), 'b');
  // The window owns its source here, so this also disposes the source, and the test must not free
  // it again.
  w->Free();
  EXPECT_TRUE(disposed);

  disposed = false;
  auto* kept = New<TWatchedStream>(&disposed);
  kept->WriteBuf("abc", 3);
  New<TPartialStream>(kept, 0, 3, false)->Free();
  EXPECT_FALSE(disposed);
  kept->Free();
  EXPECT_TRUE(disposed);
}

TEST(kvStreamUtilsPartial, LoadFromStreamReadsOnlyTheWindow) {
  std::vector<uint8_t> data = Pattern(5000);
  auto source = MemoryOf(data);
  auto w = MakeRef<TPartialStream>(source.Get(), 1234, 2000, false);
  w->SetPosition(700);
  auto m = MakeRef<TMemoryStream>();
  m->LoadFromStream(w.Get());
  EXPECT_EQ(Content(m.Get()), std::vector<uint8_t>(data.begin() + 1234, data.begin() + 3234));
  // The load takes the whole window from its start, not from 700, and puts the window's position
  // back afterwards.
  EXPECT_EQ(w->GetPosition(), 700);
}

// --- TCryptStream -----------------------------------------------------------------------------

TEST(kvStreamUtilsCrypt, BytesAreCombinedWithTheKeyByAbsolutePosition) {
  // Six bytes, two of them above 0x7F, so a sign-extended key byte would show up in the
  // comparison.
  const std::string key = "K3y!\x80\xFF";
  std::vector<uint8_t> plain = Pattern(1000, 11);
  auto target = MakeRef<TMemoryStream>();
  auto c = MakeRef<TCryptStream>(target.Get(), false, key);
  c->WriteBuf("0123456789", 10);  // plain lead-in, also scrambled
  std::vector<uint8_t> copy = plain;
  EXPECT_EQ(c->Write(plain, 0, 1000), 1000);
  EXPECT_EQ(plain, copy);  // the caller's buffer is unchanged
  std::vector<uint8_t> stored = Content(target.Get());
  ASSERT_EQ(stored.size(), 1010u);
  // The lead-in moves the data to absolute position 10, so plain[0] meets key[10 % 6], which is
  // key[4], rather than key[0].
  for (size_t i = 0; i < 1000; ++i)
    ASSERT_EQ(stored[10 + i], plain[i] ^ static_cast<uint8_t>(key[(10 + i) % key.size()])) << i;
  EXPECT_EQ(c->GetSize(), 1010);
  EXPECT_EQ(c->GetPosition(), 1010);
}

TEST(kvStreamUtilsCrypt, RandomAccessReadsBackWhatWasWritten) {
  const std::string key = "secret key of 17b";
  std::vector<uint8_t> plain = Pattern(5000, 3);
  auto target = MakeRef<TMemoryStream>();
  auto c = MakeRef<TCryptStream>(target.Get(), false, key);
  std::mt19937 rng(42);
  // Written in pieces at scattered positions, read back in other pieces at other positions.
  for (int round = 0; round < 200; ++round) {
    int32_t at = static_cast<int32_t>(rng() % 4900);
    int32_t n = static_cast<int32_t>(1 + rng() % 100);
    // Clamping to the current size avoids gaps. Each piece is taken from plain at the offset where
    // it is stored, so overlapping writes agree and the target stays a prefix of plain.
    c->SetPosition(std::min<int64_t>(at, c->GetSize()));
    int64_t pos = c->GetPosition();
    c->Write(plain, static_cast<int32_t>(pos), n);
  }
  c->SetPosition(c->GetSize());
  // The count goes past the end of plain, so the write is cut to exactly the bytes still missing
  // up to 5000.
  c->Write(plain, static_cast<int32_t>(c->GetSize()), 5000);
  ASSERT_EQ(c->GetSize(), 5000);
  for (int round = 0; round < 200; ++round) {
    int32_t at = static_cast<int32_t>(rng() % 5000);
    int32_t n = static_cast<int32_t>(1 + rng() % 300);
    // Three spare bytes in front make the buffer offset differ from the stream position; the key
    // must follow the latter.
    std::vector<uint8_t> buf(static_cast<size_t>(n) + 3, 0);
    c->SetPosition(at);
    int32_t got = c->Read(buf, 3, n);
    // Reads near the end come back short: at 4900 with n = 300, got is 100.
    ASSERT_EQ(got, std::min(n, 5000 - at));
    ASSERT_TRUE(std::equal(buf.begin() + 3, buf.begin() + 3 + got, plain.begin() + at)) << at;
  }
}

TEST(kvStreamUtilsCrypt, ReadingAtAnotherPositionDoesNotDescramble) {
  auto target = MakeRef<TMemoryStream>();
  target->SetSize(64);
  auto c = MakeRef<TCryptStream>(target.Get(), false, "abcdefg");
  std::vector<uint8_t> block = Pattern(32, 2);
  c->SetPosition(5);
  c->Write(block, 0, 32);
  std::vector<uint8_t> back(32);
  c->SetPosition(5);
  EXPECT_EQ(c->Read(back, 0, 32), 32);
  EXPECT_EQ(back, block);
  // The stored bytes shifted by one, read at 6, meet other key bytes.
  target->SetPosition(5);
  std::vector<uint8_t> raw(32);
  target->Read(raw, 0, 32);
  // The move goes through target itself, so the stored bytes are not scrambled again. The first
  // was XORed with 'f' (key[5]) and is now read with 'g' (key[6]), which gives block[0] ^ 1.
  target->SetPosition(6);
  target->Write(raw, 0, 32);
  c->SetPosition(6);
  c->Read(back, 0, 32);
  EXPECT_NE(back, block);
}

TEST(kvStreamUtilsCrypt, AssertionsOnBadArguments) {
  test::CaptureReports reports;
  auto target = MakeRef<TMemoryStream>();
  auto c = MakeRef<TCryptStream>(target.Get(), false, "k");
  uint8_t eight[8] = {};
  // An offset beyond the 8-byte buffer is refused, and so are an offset equal to its length with a
  // byte requested and a negative one; an excessive count from a valid offset is merely cut, as 8
  // - 6 = 2 shows below.
  EXPECT_THROW(c->Write(std::span<const uint8_t>(eight), 10, 1), EAbort);
  EXPECT_THROW(c->Read(std::span<uint8_t>(eight), 8, 1), EAbort);
  EXPECT_THROW(c->Read(std::span<uint8_t>(eight), -1, 1), EAbort);
  EXPECT_EQ(target->GetSize(), 0);
  EXPECT_EQ(c->Write(std::span<const uint8_t>(eight), 6, 10), 2);  // cut to the buffer
  EXPECT_THROW(MakeRef<TCryptStream>(nullptr, false, "k"), EAbort);
  EXPECT_THROW(MakeRef<TCryptStream>(target.Get(), false, ""), EAbort);
  // Must stop the test when nothing was captured, because back() needs a non-empty list.
  ASSERT_FALSE(reports.DebugLines().empty());
  EXPECT_NE(reports.DebugLines().back().find("Assertion failure"), std::string::npos);
  EXPECT_NE(reports.DebugLines().back().find("kvStreamUtils"), std::string::npos);
}

TEST(kvStreamUtilsCrypt, OwnedSourceIsFreed) {
  bool disposed = false;
  auto* source = New<TWatchedStream>(&disposed);
  // Ownership is the second argument here, while TPartialStream takes it last. The source is
  // disposed even though nothing passed through the wrapper.
  New<TCryptStream>(source, true, "key")->Free();
  EXPECT_TRUE(disposed);
}

}  // namespace
}  // namespace slm
