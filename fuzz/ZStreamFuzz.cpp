// The zlib streams on arbitrary bytes. As compressed data: the zlib-wrapped reader, the raw
// reader of a packed item (with a restart at 0, which must read the same bytes again) and the
// one-call inflater into a target that takes at most 1 MiB. As plain data: compression with each
// level, zlib-wrapped and raw, must read back to the input. The first byte chooses the level and
// the declared size of the raw item. Damaged data may only raise the zlib errors (or a read error
// where a target takes no more): anything else, an assertion, or a round trip that changes the
// data is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"
#include "imaging/codecs/kvZStreams.h"

using namespace slm;

namespace {

constexpr int32_t kMaxOutput = 1 << 20;

// A memory stream that takes no more than kMaxOutput bytes: inflating a bomb ends in an error.
class TCappedStream : public TMemoryStream {
 public:
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    if (GetPosition() + count > kMaxOutput) count = std::max<int32_t>(0, kMaxOutput - static_cast<int32_t>(GetPosition()));
    return TMemoryStream::Write(buffer, offset, count);
  }

 protected:
  ~TCappedStream() override = default;
};

// Reads up to kMaxOutput bytes in uneven pieces; the zlib errors end the reading.
std::vector<uint8_t> ReadAll(TStream* stream) {
  std::vector<uint8_t> out;
  uint8_t buffer[7919];
  try {
    for (int32_t piece = 1; static_cast<int32_t>(out.size()) < kMaxOutput; piece = piece % 7919 + 1013) {
      const int32_t n = stream->Read(std::span<uint8_t>(buffer, sizeof buffer), 0, piece);
      if (n < 0 || n > piece) fuzz::Finding("a read returned more than asked for");
      if (n == 0) break;
      out.insert(out.end(), buffer, buffer + n);
    }
  } catch (const EZLibError&) {
  }
  return out;
}

void Inflate(const uint8_t* data, size_t size, int64_t declared) {
  TRef<TMemoryStream> source = TRef<TMemoryStream>::Adopt(fuzz::InputStream(data, size));
  {
    TRef<TZDecompressionStream> z;
    try {
      z = MakeRef<TZDecompressionStream>(source.Get());
    } catch (const EZLibError&) {
      return;
    }
    ReadAll(z.Get());
  }
  source->SetPosition(0);
  TRef<TInflateStream> raw = MakeRef<TInflateStream>(source.Get(), declared);
  const std::vector<uint8_t> once = ReadAll(raw.Get());
  // SetPosition with the last position set changes nothing on this stream: a restart is a seek.
  try {
    raw->Seek(0, TZDecompressionStream::TSeekOrigin::Beginning);
  } catch (const EZLibError&) {
    return;
  }
  if (ReadAll(raw.Get()) != once) fuzz::Finding("a restart read other bytes");
  source->SetPosition(0);
  TRef<TCappedStream> target = MakeRef<TCappedStream>();
  TRef<TInflator> inflator = MakeRef<TInflator>();
  try {
    inflator->Inflate(source.Get(), target.Get());
  } catch (const EZLibError&) {
  } catch (const EStreamError&) {
  }
}

// Compresses and reads back; the data must come back whole.
void RoundTrip(const uint8_t* data, size_t size, int level, bool rawDeflate) {
  TRef<TMemoryStream> packed = MakeRef<TMemoryStream>();
  {
    TRef<TZCompressionStream> z = rawDeflate ? TRef<TZCompressionStream>(MakeRef<TDeflateStream>(packed.Get(), level))
                                             : MakeRef<TZCompressionStream>(packed.Get(), level);
    for (size_t done = 0; done < size;) {
      const auto n = static_cast<int32_t>(std::min<size_t>(size - done, 3001));
      if (z->Write(std::span<const uint8_t>(data + done, static_cast<size_t>(n)), 0, n) != n) fuzz::Finding("a write was cut");
      done += static_cast<size_t>(n);
    }
  }  // the last reference finishes the data
  packed->SetPosition(0);
  std::vector<uint8_t> back;
  if (rawDeflate) {
    TRef<TInflateStream> in = MakeRef<TInflateStream>(packed.Get(), static_cast<int64_t>(size));
    back = ReadAll(in.Get());
  } else {
    TRef<TZDecompressionStream> in = MakeRef<TZDecompressionStream>(packed.Get());
    back = ReadAll(in.Get());
  }
  if (back.size() != size || (size > 0 && std::memcmp(back.data(), data, size) != 0))
    fuzz::Finding("compressed data did not read back to the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  static const bool hooked = (SetAssertHook(&fuzz::AbortOnAssertion), true);
  (void)hooked;
  const uint8_t selector = data[0];
  ++data;
  --size;
  const int64_t declared = (selector & 0x80) ? -1 : static_cast<int64_t>(size) * (selector & 0x0F);
  Inflate(data, size, declared);
  RoundTrip(data, size, selector % 4, (selector & 0x10) != 0);
  return 0;
}
