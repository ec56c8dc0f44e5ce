/*
 * Checks the zlib streams and the inflator against Python's zlib module and against each other.
 * Sample builds repeatable plain data, Compress packs it in uneven pieces, and the Inflate helpers
 * unpack it by three different routes, so that each result can be compared byte for byte. The
 * ZStreams fixture gives each test a folder through which files pass to a Python program, whose
 * printed verdict or output files are the reference. Damaged inputs are judged by Python first,
 * and the classes must then agree. A compressing stream has to be released before its target is
 * read, because the release writes the end of the deflate data.
 */
#include "imaging/codecs/kvZStreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/streams/kvStreamUtils.h"

namespace slm {
namespace {

using test::Content;
using test::MemoryOf;

using ZBytes = std::vector<uint8_t>;

// Text-like runs that compress well, then noise that does not: both block kinds appear.
ZBytes Sample(size_t n, uint32_t seed = 1) {
  // The bytes depend on n and seed alone, since each value of the generator follows from the one
  // before. A failing test can therefore be repeated with the same data.
  ZBytes v;
  v.reserve(n);
  const std::string words[] = {"slide ", "show ", "picture ", "transition ", "music ", "\r\n", "12345 "};
  while (v.size() < n) {
    seed = seed * 1103515245u + 12345u;
    // The top four bits choose the branch: 0 to 10, eleven values of sixteen, append a word, while
    // 11 to 15 append 64 bytes of noise.
    if ((seed >> 28) < 11) {
      const std::string& w = words[(seed >> 8) % 7];
      v.insert(v.end(), w.begin(), w.end());
    } else {
      for (int i = 0; i < 64; ++i) {
        seed = seed * 1103515245u + 12345u;
        v.push_back(static_cast<uint8_t>(seed >> 16));
      }
    }
  }
  // The loop stops only after a whole word or noise run, so it may pass n. Cutting here makes the
  // size exact, which the tests rely on when they declare it.
  v.resize(n);
  return v;
}



// Compresses through our streams, written in pieces of changing size.
ZBytes Compress(const ZBytes& plain, int levelIndex, bool raw) {
  auto target = MakeRef<TMemoryStream>();
  // The raw class is used through a pointer to the wrapped one, so the writing loop below is the
  // same for both.
  TZCompressionStream* z = raw ? New<TDeflateStream>(target.Get(), levelIndex)
                               : New<TZCompressionStream>(target.Get(), levelIndex);
  size_t at = 0, step = 1;
  while (at < plain.size()) {
    int32_t n = static_cast<int32_t>(std::min(step, plain.size() - at));
    EXPECT_EQ(z->Write(plain, static_cast<int32_t>(at), n), n);
    at += static_cast<size_t>(n);
    // The pieces grow as 1, 4, 13, 40, 121 and so on up to 88573. The next would be 265720, which
    // is over the limit, so the size falls back to 7. Both tiny writes and writes larger than a
    // 65536-byte buffer occur this way.
    step = step * 3 + 1;
    if (step > 100000) step = 7;
  }
  // The release flushes what is still buffered and ends the deflate data, so the target must not
  // be read before it.
  z->Free();
  return Content(target.Get());
}

// With declared at -1 the stream has no known size and LoadFromStream takes whatever can be
// decoded. With a size given, input that yields fewer bytes makes the load raise EStreamError.
ZBytes InflateWithStream(const ZBytes& packed, int64_t declared = -1) {
  auto source = MemoryOf(packed);
  auto in = MakeRef<TInflateStream>(source.Get(), declared);
  auto out = MakeRef<TMemoryStream>();
  out->LoadFromStream(in.Get());
  return Content(out.Get());
}

// Reads in small pieces, so that the end of the input often meets a match cut by the caller's buffer.
ZBytes InflateInPieces(const ZBytes& packed, int32_t piece) {
  auto source = MemoryOf(packed);
  auto in = MakeRef<TInflateStream>(source.Get(), -1);
  // One buffer of exactly piece bytes serves all reads. Only the first n bytes of it are kept each
  // time, because a read near the end may fill less than was asked for.
  ZBytes out, buf(static_cast<size_t>(piece));
  int32_t n;
  while ((n = in->Read(buf, 0, piece)) > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  return out;
}

// Unlike the stream helpers, this one turns the whole input into output in a single call, and it
// raises when the input ends too early instead of returning the part it could decode.
ZBytes InflateWithInflator(const ZBytes& packed) {
  auto source = MemoryOf(packed);
  auto out = MakeRef<TMemoryStream>();
  MakeRef<TInflator>()->Inflate(source.Get(), out.Get());
  return Content(out.Get());
}

// Only EZLibError and its descendants are turned into text. Any other exception leaves the helper
// and fails the test, unless the test itself expects it.
std::string ZMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const EZLibError& e) {
    return e.Message();
  }
  // This text matches no expected message, so a call that wrongly succeeds shows up as a readable
  // mismatch.
  return "(nothing raised)";
}

// Takes only so many bytes in all.
class TLimitedStream : public TMemoryStream {
 public:
  explicit TLimitedStream(int32_t room) : mRoom(room) {}
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    // With room for 100, a first write of 65536 bytes stores 100 and returns 100, and every later
    // write returns 0. The shortage is told by the returned count alone, without an exception, so
    // the caller has to compare it with what it asked for.
    int32_t n = std::min(count, mRoom);
    mRoom -= n;
    return n > 0 ? TMemoryStream::Write(buffer, offset, n) : 0;
  }

 protected:
  ~TLimitedStream() override = default;

 private:
  int32_t mRoom;
};

// A deflate stream whose memory a test can return after a release that failed.
class TTestDeflateStream : public TDeflateStream {
 public:
  using TDeflateStream::TDeflateStream;
  // The destructor is protected, so a test cannot delete the object directly, but a static member
  // of the class may.
  static void Destroy(TTestDeflateStream* s) { delete s; }

 protected:
  ~TTestDeflateStream() override = default;
};

// Each test gets its own folder for the files it exchanges with Python.
class ZStreams : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = testing::TempDir() + "kvZStreamsTest_XXXXXX";
    // mkdtemp creates the folder and overwrites the six X characters in place, so tmpl holds the
    // real name only after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    mDir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw for file system errors, so a folder that
    // cannot be removed does not fail the test.
    std::filesystem::remove_all(mDir, ec);
  }

  std::string Path(const std::string& name) const { return mDir + "/" + name; }
  // The binary mode matters because the samples contain CR LF pairs and arbitrary bytes, which
  // must reach Python unchanged.
  void Save(const std::string& name, const ZBytes& bytes) const {
    std::ofstream f(Path(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ZBytes Load(const std::string& name) const {
    std::ifstream f(Path(name), std::ios::binary);
    return ZBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Runs a Python program with arguments (file names in this folder); its output, or a failure.
  std::string Python(const std::string& program, const std::string& args) {
    Save("program.py", ZBytes(program.begin(), program.end()));
    // The arguments are left unquoted so that the shell splits them at blanks into several file
    // names, which therefore must not contain blanks themselves. Error output is merged in, so a
    // Python traceback appears in the failed comparison.
    std::string command = "cd '" + mDir + "' && python3 program.py " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "popen failed";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    // The added text makes the output differ from any expected one, so a program that printed the
    // right lines and then failed is still noticed.
    if (status != 0) out += "\n(exit status " + std::to_string(status) + ")";
    return out;
  }

  std::string mDir;
};

// --- agreement with Python's zlib -------------------------------------------------------------

const char* kPyInflate = R"PY(
import sys, zlib
plain = open(sys.argv[1], 'rb').read()
for name in sys.argv[3:]:
    d = zlib.decompressobj(int(sys.argv[2]))
    out = d.decompress(open(name, 'rb').read()) + d.flush()
    print(name, 'ok' if out == plain and d.eof and not d.unused_data else 'MISMATCH')
)PY";

// Python receives the plain file, the window bits and then the packed files. Window bits of -15
// mean raw deflate and 15 means a zlib header and checksum. Its program also asks that the end of
// the data was reached and that no bytes follow it, so a missing final block or a stray tail is a
// MISMATCH even when the content is right.
TEST_F(ZStreams, PythonInflatesWhatWeDeflate) {
  ZBytes plain = Sample(300000);
  std::string names;
  // These are indices into the level table of the streams, not zlib's own levels 0 to 9.
  for (int level = 0; level <= 3; ++level) {
    std::string raw = "raw" + std::to_string(level) + ".bin";
    Save(raw, Compress(plain, level, true));
    names += " " + raw;
  }
  Save("plain.bin", plain);
  Save("empty.bin", {});
  // No Write takes place for empty input, so everything in this file comes from the release.
  Save("raw-empty.bin", Compress({}, kZLevelDefault, true));
  EXPECT_EQ(Python(kPyInflate, "plain.bin -15" + names),
            "raw0.bin ok\nraw1.bin ok\nraw2.bin ok\nraw3.bin ok\n");
  EXPECT_EQ(Python(kPyInflate, "empty.bin -15 raw-empty.bin"), "raw-empty.bin ok\n");

  std::string wrapped;
  for (int level : {0, 2, 3}) {
    std::string name = "zlib" + std::to_string(level) + ".bin";
    Save(name, Compress(plain, level, false));
    wrapped += " " + name;
  }
  EXPECT_EQ(Python(kPyInflate, "plain.bin 15" + wrapped), "zlib0.bin ok\nzlib2.bin ok\nzlib3.bin ok\n");
}

// The indices 0 to 3 are the valid ones, so 4 and -1 are the nearest values beyond either end. The
// refusal comes from the constructor, before anything could be written.
TEST_F(ZStreams, ALevelIndexOutsideTheTableIsRefused) {
  auto target = MakeRef<TMemoryStream>();
  EXPECT_EQ(ZMessage([&] { New<TDeflateStream>(target.Get(), 4); }), "stream error");
  EXPECT_EQ(ZMessage([&] { New<TZCompressionStream>(target.Get(), -1); }), "stream error");
}

const char* kPyDeflate = R"PY(
import sys, zlib
plain = open(sys.argv[1], 'rb').read()
for level in (0, 1, 6, 9):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    open('py%d.bin' % level, 'wb').write(c.compress(plain) + c.flush())
open('pyzlib.bin', 'wb').write(zlib.compress(plain, 6))
c = zlib.compressobj(6, zlib.DEFLATED, -15)
open('pyempty.bin', 'wb').write(c.compress(b'') + c.flush())
print('done')
)PY";

TEST_F(ZStreams, WeInflateWhatPythonDeflates) {
  ZBytes plain = Sample(250000, 7);
  Save("plain.bin", plain);
  ASSERT_EQ(Python(kPyDeflate, "plain.bin"), "done\n");
  // Level 0 gives stored blocks and the others compressed ones, so the decoders meet both forms
  // from an encoder that is not ours.
  for (int level : {0, 1, 6, 9}) {
    ZBytes packed = Load("py" + std::to_string(level) + ".bin");
    EXPECT_EQ(InflateWithStream(packed), plain) << level;
    // The true size must change nothing. Only a declared size that the data does not reach makes a
    // difference.
    EXPECT_EQ(InflateWithStream(packed, static_cast<int64_t>(plain.size())), plain) << level;
    EXPECT_EQ(InflateWithInflator(packed), plain) << level;
  }
  EXPECT_EQ(InflateWithStream(Load("pyempty.bin")), ZBytes{});
  EXPECT_EQ(InflateWithInflator(Load("pyempty.bin")), ZBytes{});

  // This file has a zlib header and trailer, which TZDecompressionStream expects. The stream
  // signals its end with a count of 0, as the loop requires.
  auto source = MemoryOf(Load("pyzlib.bin"));
  auto z = MakeRef<TZDecompressionStream>(source.Get());
  ZBytes out(plain.size() + 10);
  int32_t got = 0, n;
  while ((n = z->Read(out, got, 1000)) > 0) got += n;
  EXPECT_EQ(got, static_cast<int32_t>(plain.size()));
  out.resize(static_cast<size_t>(got));
  EXPECT_EQ(out, plain);
}

TEST_F(ZStreams, RawAndWrappedClassesDoNotReadEachOther) {
  ZBytes plain = Sample(20000, 3);
  ZBytes raw = Compress(plain, kZLevelDefault, true);
  ZBytes wrapped = Compress(plain, kZLevelDefault, false);
  auto rawSource = MemoryOf(raw);
  auto z = MakeRef<TZDecompressionStream>(rawSource.Get());
  ZBytes out(plain.size());
  // The wrapped class looks for a zlib header first, and the start of this raw data does not pass
  // as one.
  EXPECT_EQ(ZMessage([&] { z->Read(out, 0, static_cast<int32_t>(out.size())); }), "data error");
  // A zlib header read as raw deflate: either refused or something else than the data.
  bool same = false;
  try {
    same = InflateWithStream(wrapped) == plain;
  } catch (const EZDecompressionError&) {
  }
  EXPECT_FALSE(same);
}

// --- truncated and corrupt input --------------------------------------------------------------

// For each damaged input: "data" when zlib refuses it, "short" when it ends before the deflate
// data does, else "ok"; the bytes it produced go to <name>.out.
const char* kPyOracle = R"PY(
import sys, zlib
wbits = int(sys.argv[1])
for name in sys.argv[2:]:
    d = zlib.decompressobj(wbits)
    try:
        out = d.decompress(open(name, 'rb').read())
    except zlib.error:
        print('data'); continue
    open(name + '.out', 'wb').write(out)
    print('ok' if d.eof else 'short')
)PY";

// Name also serves as the file name in the test's folder, and Python writes what it could decode
// to the same name with .out added.
struct Damage {
  std::string Name;
  ZBytes Data;
};

// Gives 34 copies: 7 cut short and 27 with one byte altered. The input must be longer than 40
// bytes, since offset 40 is altered without a check.
std::vector<Damage> DamagedCopies(const ZBytes& packed) {
  std::vector<Damage> out;
  size_t n = packed.size();
  for (size_t cut : {size_t(0), size_t(1), size_t(2), n / 3, n / 2, n - 2, n - 1})
    out.push_back({"cut" + std::to_string(cut), ZBytes(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(cut))});
  int i = 0;
  // The offsets cover the block header at the start, the middle of the data and the last bytes,
  // where a wrapped stream keeps its checksum.
  for (size_t at : {size_t(0), size_t(1), size_t(3), size_t(40), n / 5, n / 2, n * 3 / 4, n - 3, n - 1}) {
    // The masks turn over all eight bits, only the lowest, or only bit 6. None is zero, so each
    // copy really differs from the original.
    for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x40)}) {
      ZBytes d = packed;
      d[at] ^= mask;
      // The number tells both choices: divided by three it gives the offset's place in the list,
      // and the remainder gives the mask. So flip7 is offset 3 with mask 0x01.
      out.push_back({"flip" + std::to_string(i++), std::move(d)});
    }
  }
  return out;
}

// Python's verdict decides what is expected of each copy, because whether a flipped bit breaks raw
// deflate data depends on where it falls. The inflator must raise for refused and for short data,
// while the stream raises only for refused data.
TEST_F(ZStreams, DamagedRawInputFailsCleanlyAsZlibJudgesIt) {
  ZBytes plain = Sample(150000, 11);
  ZBytes packed = Compress(plain, kZLevelDefault, true);
  std::vector<Damage> damaged = DamagedCopies(packed);
  std::string names;
  for (const Damage& d : damaged) {
    Save(d.Name, d.Data);
    names += " " + d.Name;
  }
  std::istringstream verdicts(Python(kPyOracle, "-15" + names));
  // Counts the verdicts in the order data, short, ok.
  int kinds[3] = {0, 0, 0};
  for (const Damage& d : damaged) {
    std::string verdict;
    // Python prints one line for each file in the order of its arguments, so verdicts pair up with
    // the copies by position. A missing line ends the test instead of shifting the pairs.
    ASSERT_TRUE(std::getline(verdicts, verdict)) << d.Name;
    SCOPED_TRACE(d.Name + ": " + verdict);
    if (verdict == "data") {
      ++kinds[0];
      EXPECT_EQ(ZMessage([&] { InflateWithInflator(d.Data); }), "data error");
      EXPECT_EQ(ZMessage([&] { InflateWithStream(d.Data); }), "data error");
    } else if (verdict == "short") {
      ++kinds[1];
      EXPECT_EQ(ZMessage([&] { InflateWithInflator(d.Data); }), "buffer error");
      // The stream delivers what could be decoded; an exact size then finds it short.
      ZBytes decodable = Load(d.Name + ".out");
      EXPECT_EQ(InflateWithStream(d.Data), decodable);
      // Whatever the size of the reads, down to a single byte, the bytes before the break must all
      // arrive.
      for (int32_t piece : {1, 3, 100}) EXPECT_EQ(InflateInPieces(d.Data, piece), decodable) << piece;
      // A cut near the end may lose only the end marker, with every plain byte still decodable.
      // The declared size is then satisfied and no error may follow.
      if (decodable.size() < plain.size())
        EXPECT_THROW(InflateWithStream(d.Data, static_cast<int64_t>(plain.size())), EStreamError);
      else  // the declared size is there, only the end of the deflate data is missing
        EXPECT_EQ(InflateWithStream(d.Data, static_cast<int64_t>(plain.size())),
                  ZBytes(decodable.begin(), decodable.begin() + static_cast<ptrdiff_t>(plain.size())));
    } else {
      ASSERT_EQ(verdict, "ok");
      ++kinds[2];
      // Raw deflate has no checksum, so an altered file can decode without an error to other
      // bytes. The reference is therefore Python's output and not the plain data.
      EXPECT_EQ(InflateWithInflator(d.Data), Load(d.Name + ".out"));
      EXPECT_EQ(InflateWithStream(d.Data), Load(d.Name + ".out"));
    }
  }
  // The set must really exercise refused and cut-short data.
  EXPECT_GT(kinds[0], 0);
  EXPECT_GT(kinds[1], 0);
}

// Same scheme with a zlib header and trailer, whose Adler-32 checksum also catches changes that
// leave the deflate data readable.
TEST_F(ZStreams, DamagedWrappedInputFailsCleanly) {
  ZBytes plain = Sample(100000, 13);
  ZBytes packed = Compress(plain, kZLevelDefault, false);
  std::vector<Damage> damaged = DamagedCopies(packed);
  std::string names;
  for (const Damage& d : damaged) {
    Save(d.Name, d.Data);
    names += " " + d.Name;
  }
  std::istringstream verdicts(Python(kPyOracle, "15" + names));
  for (const Damage& d : damaged) {
    std::string verdict;
    ASSERT_TRUE(std::getline(verdicts, verdict)) << d.Name;
    SCOPED_TRACE(d.Name + ": " + verdict);
    auto source = MemoryOf(d.Data);
    auto z = MakeRef<TZDecompressionStream>(source.Get());
    auto out = MakeRef<TMemoryStream>();
    if (verdict == "data") {
      EXPECT_EQ(ZMessage([&] { out->CopyFrom(z.Get(), kCopyAll); }), "data error");
    } else {
      // Short and complete data take the same path here: the stream hands over what it could
      // decode without raising, and the bytes are compared with Python's.
      EXPECT_NO_THROW(out->CopyFrom(z.Get(), kCopyAll));
      EXPECT_EQ(Content(out.Get()), Load(d.Name + ".out"));
    }
  }
}

TEST_F(ZStreams, InflatorNeedsTheWholeInput) {
  EXPECT_EQ(ZMessage([&] { InflateWithInflator({}); }), "buffer error");
  ZBytes packed = Compress(Sample(5000), kZLevelMax, true);
  // Even one missing byte counts as an incomplete input for the inflator.
  EXPECT_EQ(ZMessage([&] { InflateWithInflator(ZBytes(packed.begin(), packed.end() - 1)); }), "buffer error");

  // A target that takes fewer bytes than inflated.
  auto source = MemoryOf(packed);
  // The 5000 inflated bytes do not fit into 100, and the inflator reports the short write with the
  // same message as a short input.
  auto target = MakeRef<TLimitedStream>(100);
  EXPECT_EQ(ZMessage([&] { MakeRef<TInflator>()->Inflate(source.Get(), target.Get()); }), "buffer error");
}

// --- positions and seeking --------------------------------------------------------------------

TEST_F(ZStreams, DecompressingSeeksGoForwardOrStartOver) {
  ZBytes plain = Sample(60000, 5);
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "TInflateStream" : "TZDecompressionStream");
    ZBytes packed = Compress(plain, kZLevelDefault, raw);
    ZBytes framed(17, 0xAA);  // the data does not start at 0 of its source
    framed.insert(framed.end(), packed.begin(), packed.end());
    auto source = MemoryOf(framed);
    // The stream takes the source's position at its creation as the start of the packed data. The
    // 17 filler bytes would not decode if it began at 0 instead.
    source->SetPosition(17);
    TRef<TZDecompressionStream> z = raw ? TRef<TZDecompressionStream>(MakeRef<TInflateStream>(source.Get(), -1))
                                        : MakeRef<TZDecompressionStream>(source.Get());
    ZBytes buf(10);
    ASSERT_EQ(z->Read(buf, 0, 10), 10);
    EXPECT_EQ(buf, ZBytes(plain.begin(), plain.begin() + 10));
    // Going forward means decoding and dropping the bytes between, here those from 10 to 4999.
    z->SetPosition(5000);
    ASSERT_EQ(z->Read(buf, 0, 10), 10);
    EXPECT_EQ(buf, ZBytes(plain.begin() + 5000, plain.begin() + 5010));
    EXPECT_EQ(ZMessage([&] { z->SetPosition(5); }), "Invalid ZStream operation!");
    if (raw) {
      // The refused position 5 was not stored either, so 5000 is still the last one set.
      EXPECT_EQ(z->GetPosition(), 5000);  // the last position set, not the bytes delivered
      EXPECT_NO_THROW(z->SetPosition(5000));  // the same position again is ignored
    } else {
      EXPECT_EQ(z->GetPosition(), 5010);
      EXPECT_EQ(ZMessage([&] { z->SetPosition(5000); }), "Invalid ZStream operation!");
    }
    // Seek counts from the bytes delivered in both classes: 5000 skipped or read, plus the 10 read
    // since.
    EXPECT_EQ(z->Seek(0, TZDecompressionStream::TSeekOrigin::Current), 5010);
    source->SetPosition(3);  // whoever shares the source moved it
    // Starting over has to move the source back to 17, the remembered start, and must not trust
    // where the source stands now.
    z->SetPosition(0);
    ASSERT_EQ(z->Read(buf, 0, 10), 10);
    EXPECT_EQ(buf, ZBytes(plain.begin(), plain.begin() + 10));
  }
}

TEST_F(ZStreams, ADictionaryRequestIsCorruptData) {
  // A valid zlib header announcing a preset dictionary, then more bytes: never satisfiable.
  ZBytes data = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x4B, 0x4C, 0x4A, 0x06, 0x00};
  auto source = MemoryOf(data);
  auto z = MakeRef<TZDecompressionStream>(source.Get());
  ZBytes buf(100);
  // For such a header zlib asks for the dictionary instead of reporting an error. Nobody can
  // supply one, so the stream has to turn that answer into an error itself.
  EXPECT_EQ(ZMessage([&] { z->Read(buf, 0, 100); }), "data error");
}

TEST_F(ZStreams, InvalidSeeksOfTheWrappedStream) {
  ZBytes plain = Sample(20000, 5);
  auto source = MemoryOf(Compress(plain, kZLevelDefault, false));
  auto z = MakeRef<TZDecompressionStream>(source.Get());
  using O = TZDecompressionStream::TSeekOrigin;
  ZBytes buf(10);
  z->Read(buf, 0, 10);
  z->SetPosition(5000);
  EXPECT_EQ(z->GetPosition(), 5000);
  EXPECT_EQ(ZMessage([&] { z->SetPosition(5); }), "Invalid ZStream operation!");
  // Setting the position it already has is refused as well. For SetPosition a target must lie
  // strictly ahead or be 0.
  EXPECT_EQ(ZMessage([&] { z->SetPosition(5000); }), "Invalid ZStream operation!");
  EXPECT_EQ(ZMessage([&] { z->Seek(-1, O::Current); }), "Invalid ZStream operation!");
  // The end is only known once everything is decoded, so an offset back from it cannot be served.
  // Offset 0 is allowed and gives the size, 20000, further down.
  EXPECT_EQ(ZMessage([&] { z->Seek(-10, O::End); }), "Invalid ZStream operation!");
  EXPECT_EQ(z->Seek(100, O::Current), 5100);
  // The target of 105100 lies past the 20000 bytes there are. This is a read error and not a zlib
  // one, so ZMessage would not catch it.
  EXPECT_THROW(z->Seek(100000, O::Current), EStreamReadError);  // beyond the data
  EXPECT_EQ(z->Seek(0, O::End), 20000);
  // Starting over still works after the end was reached and after a failed seek.
  z->SetPosition(0);
  EXPECT_EQ(z->GetPosition(), 0);
  ASSERT_EQ(z->Read(buf, 0, 10), 10);
  EXPECT_EQ(buf, ZBytes(plain.begin(), plain.begin() + 10));
  EXPECT_EQ(z->GetSize(), -1);
  z->SetSize(5);  // ignored
  EXPECT_EQ(ZMessage([&] { z->WriteByte(1); }), "Invalid ZStream operation!");
}

TEST_F(ZStreams, InflateStreamRestartsAtZeroOnlyWhenAnotherPositionWasSet) {
  ZBytes plain = Sample(30000, 8);
  auto source = MemoryOf(Compress(plain, kZLevelDefault, true));
  auto in = MakeRef<TInflateStream>(source.Get(), 30000);
  EXPECT_EQ(in->GetSize(), 30000);
  in->SetPosition(20000);
  // Zero differs from the 20000 set just before, so the request is not ignored, and the next read
  // must deliver the first bytes.
  in->SetPosition(0);
  ZBytes buf(10);
  ASSERT_EQ(in->Read(buf, 0, 10), 10);
  EXPECT_EQ(buf, ZBytes(plain.begin(), plain.begin() + 10));
  EXPECT_EQ(ZMessage([&] { in->SetSize(1); }), "Invalid ZStream operation!");
}

TEST_F(ZStreams, InflateStreamOverAWindowLoadsTheWholeItem) {
  ZBytes plain = Sample(200000, 21);
  ZBytes packed = Compress(plain, kZLevelDefault, true);
  ZBytes file(1000, 0x55);
  file.insert(file.end(), packed.begin(), packed.end());
  file.insert(file.end(), 500, 0x66);  // the next item of the container
  auto container = MemoryOf(file);
  // The window shows only the packed bytes from offset 1000 on. The 500 bytes behind them must
  // never reach the decoder.
  auto window = MakeRef<TPartialStream>(container.Get(), 1000, static_cast<int64_t>(packed.size()), false);
  for (int64_t declared : {int64_t(-1), static_cast<int64_t>(plain.size())}) {
    // The previous round left the window at its end, and the stream would take that as the start
    // of its data.
    window->SetPosition(0);
    auto in = MakeRef<TInflateStream>(window.Get(), declared);
    int refills = 0;
    in->SetOnProgress([&](TCustomZStream* sender) {
      EXPECT_EQ(sender, in.Get());
      ++refills;
    });
    auto out = MakeRef<TMemoryStream>();
    out->LoadFromStream(in.Get());
    EXPECT_EQ(Content(out.Get()), plain) << declared;
    // The division rounds up: 65536 packed bytes take one refill and 65537 take two. Had the data
    // been decoded twice, for instance to find its size, the count would be higher.
    EXPECT_EQ(refills, static_cast<int>((packed.size() + 65535) / 65536)) << declared;  // decoding never restarted
  }
}

// --- compressing streams ----------------------------------------------------------------------

TEST_F(ZStreams, CompressingStreamPositions) {
  auto target = MakeRef<TMemoryStream>();
  auto* z = New<TDeflateStream>(target.Get(), kZLevelDefault);
  z->WriteAnsi("hello, hello, hello");
  // The position counts the 19 plain characters written and not the packed bytes in the target.
  EXPECT_EQ(z->GetPosition(), 19);
  // Setting the current position is accepted without effect, while every other one is refused.
  EXPECT_NO_THROW(z->SetPosition(19));
  EXPECT_EQ(ZMessage([&] { z->SetPosition(0); }), "Invalid ZStream operation!");
  EXPECT_EQ(ZMessage([&] { z->SetSize(0); }), "Invalid ZStream operation!");
  EXPECT_EQ(ZMessage([&] { z->ReadByte(); }), "Invalid ZStream operation!");
  EXPECT_EQ(z->GetSize(), -1);
  z->Free();
  ZBytes packed = Content(target.Get());
  const std::string text = "hello, hello, hello";
  EXPECT_EQ(InflateWithInflator(packed), ZBytes(text.begin(), text.end()));
}

TEST_F(ZStreams, EmptyDeflateStreamIsComplete) {
  auto target = MakeRef<TMemoryStream>();
  target->WriteAnsi("head");
  New<TDeflateStream>(target.Get(), kZLevelDefault)->Free();
  ZBytes packed = Content(target.Get());
  ASSERT_GT(packed.size(), 4u);
  // The packed data follows the four bytes already in the target, which are taken off so that
  // decoding starts at the deflate data.
  packed.erase(packed.begin(), packed.begin() + 4);
  EXPECT_EQ(InflateWithInflator(packed), ZBytes{});
  EXPECT_EQ(InflateWithStream(packed), ZBytes{});
}

TEST_F(ZStreams, ProgressFollowsTheBuffers) {
  ZBytes plain = Sample(300000, 4);
  auto target = MakeRef<TMemoryStream>();
  // Without compression the output is about as large as the 300000 bytes put in, so it surely
  // fills four buffers of 65536, or 262144 bytes.
  auto* z = New<TDeflateStream>(target.Get(), kZLevelNone);
  int flushes = 0;
  z->SetOnProgress([&](TCustomZStream*) {
    ++flushes;
    // The callback comes after a full buffer has reached the target, so the size is a multiple of
    // 65536 each time.
    EXPECT_EQ(target->GetSize() % 65536, 0);
  });
  z->Write(plain, 0, static_cast<int32_t>(plain.size()));
  z->Free();
  // The last, partly filled buffer written by the release is not reported.
  EXPECT_LE(flushes, static_cast<int>(target->GetSize() / 65536));
  EXPECT_GE(flushes, 4);

  auto source = MemoryOf(Content(target.Get()));
  auto out = MakeRef<TMemoryStream>();
  auto inflator = MakeRef<TInflator>();
  int calls = 0;
  inflator->SetOnProgress([&](TInflator* sender) {
    EXPECT_EQ(sender, inflator.Get());
    ++calls;
  });
  inflator->Inflate(source.Get(), out.Get());
  EXPECT_EQ(Content(out.Get()), plain);
  // Both full input and full output buffers of 32768 bytes must be reported. The plain side alone
  // gives 300000 / 32768, so 9 calls.
  EXPECT_GE(calls, static_cast<int>(source->GetSize() / 32768) + static_cast<int>(plain.size() / 32768));
}

TEST_F(ZStreams, FailingTargetRaisesFromWriteAndRelease) {
  test::CaptureReports reports;
  auto target = MakeRef<TLimitedStream>(100);
  auto* z = New<TTestDeflateStream>(target.Get(), kZLevelNone);
  // Stored without compression, 70000 bytes exceed the 65536-byte output buffer. The target is
  // therefore written to, and found full, within Write itself and not only at the release.
  ZBytes plain = Sample(70000);
  EXPECT_THROW(z->Write(plain, 0, 70000), EStreamWriteError);
  // The release still ends zlib's state (the sanitizer build would see it leak otherwise).
  EXPECT_THROW(z->Free(), EAbort);
  // Free raised before the object was deleted, so the test has to return the memory itself.
  TTestDeflateStream::Destroy(z);
}

TEST_F(ZStreams, ErrorsFromCallbacksComeBackThroughTheInflator) {
  auto source = MemoryOf(Compress(Sample(100000), kZLevelDefault, true));
  auto out = MakeRef<TMemoryStream>();
  auto inflator = MakeRef<TInflator>();
  // The exception must reach the caller of Inflate with its own type, and not as a zlib error.
  inflator->SetOnProgress([](TInflator*) { throw EAbort("stop"); });
  EXPECT_THROW(inflator->Inflate(source.Get(), out.Get()), EAbort);
}

}  // namespace
}  // namespace slm
