/*
 * Reads packs back through TSlmUnpack, from files made by TSlmPack and from damaged or hand-built
 * ones. The container is located from the end of the file, so bytes in front of it show up as
 * Shift, and the positions that FindItem returns already include that shift. FindItem's position,
 * method and size are handed on to OpenItemStream, which yields the plain bytes. Ordinary failures
 * appear as IsOpen, ErrorText or a false result, while an oversized index makes the constructor
 * throw.
 */
#include "document/archives/kvSlmUnpack.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "foundation/streams/kxFileStream.h"
#include "imaging/codecs/kvZStreams.h"
#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

// Looks the item up, opens it and reads from the given offset to its end. An absent item gives a
// marker text, because an empty string is also what an empty item returns. The offset must not
// exceed the item's size, and the size has to fit the 32-bit count of ReadBuf.
std::string ReadItem(TSlmUnpack* unpack, const std::u16string& name, int64_t from = 0) {
  int64_t position = 0, size = 0;
  int method = 0;
  if (!unpack->FindItem(name, position, method, size)) return "<missing>";
  // The opened stream belongs to the caller; Adopt takes it over so that it is released on return.
  auto stream = TRef<TStream>::Adopt(unpack->OpenItemStream(method, position, size));
  stream->SetPosition(from);
  std::string out(static_cast<size_t>(stream->GetSize() - from), '\0');
  if (!out.empty()) stream->ReadBuf(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

// Stores one item with each of the methods 1, 2 and 0. The pack is released when the function
// returns, so the file is complete by the time a caller opens it.
void WritePack(const std::u16string& file, bool allowModify, const std::string& a, const std::string& b) {
  auto pack = MakeRef<TSlmPack>(file, u"9.0.1");
  pack->AllowModify = allowModify;
  pack->AddStream(test::MemoryOf(a).Get(), u"Project.slm", 1);
  pack->AddStream(test::MemoryOf(b).Get(), u"pictures/[1].jpg", 2);
  pack->AddStream(test::MemoryOf(a).Get(), u"stored", 0);
}

TEST(SlmUnpack, ItemsOfEveryMethodReadBackAlsoFromTheMiddle) {
  TempDir dir;
  const std::string a = std::string(200000, 'a') + "end", b = test::PatternText(90000, 6);
  WritePack(dir.WPath("show.slmshow"), false, a, b);
  auto unpack = MakeRef<TSlmUnpack>(dir.WPath("show.slmshow"));
  ASSERT_TRUE(unpack->IsOpen()) << WideToUTF8(unpack->ErrorText);
  EXPECT_EQ(unpack->Version, u"9.0.1");
  EXPECT_EQ(unpack->Shift, 0);
  EXPECT_EQ(ReadItem(unpack.Get(), u"Project.slm"), a);
  // The lookup ignores case and accepts the name as it was added, brackets included, although the
  // index holds it in escaped form.
  EXPECT_EQ(ReadItem(unpack.Get(), u"PICTURES/[1].JPG"), b);
  // Method 2 combines each byte with a key byte chosen by its offset in the item, so a read from
  // 12345 has to resume at the matching place in the key.
  EXPECT_EQ(ReadItem(unpack.Get(), u"pictures/[1].jpg", 12345), b.substr(12345));
  EXPECT_EQ(ReadItem(unpack.Get(), u"stored"), a);
  EXPECT_EQ(ReadItem(unpack.Get(), u"absent"), "<missing>");
  std::u16string version;
  EXPECT_TRUE(ReadShowVersion(dir.WPath("show.slmshow"), version));
  EXPECT_EQ(version, u"9.0.1");
}

TEST(SlmUnpack, APackAfterAProgramIsFoundFromItsEnd) {
  TempDir dir;
  const std::string stub = test::PatternText(1000, 9);
  for (bool allowModify : {false, true}) {
    WritePack(dir.WPath("show.slmshow"), allowModify, "project", "picture");
    // The trailer stays at the very end, and file size - 8 - container length gives 1000, the
    // start of the container behind the stub.
    test::WriteBytes(dir / "program", stub + test::ReadBytes(dir / "show.slmshow"));
    auto unpack = MakeRef<TSlmUnpack>(dir.WPath("program"));
    // A pack that does not allow modification is refused once it has been moved, with an error
    // text and no exception.
    if (!allowModify) {
      EXPECT_FALSE(unpack->IsOpen());
      EXPECT_EQ(unpack->ErrorText, u"Slide-show File Modified");
      continue;
    }
    ASSERT_TRUE(unpack->IsOpen()) << WideToUTF8(unpack->ErrorText);
    EXPECT_EQ(unpack->Shift, 1000);
    EXPECT_EQ(ReadItem(unpack.Get(), u"pictures/[1].jpg"), "picture");
    auto own = TRef<TFileStream>::Adopt(unpack->ReopenFile());
    ASSERT_TRUE(own);
  }
}

TEST(SlmUnpack, FilesWithoutAContainerAreReportedNeverRaised) {
  TempDir dir;
  WritePack(dir.WPath("good"), false, "p", "q");
  const std::string good = test::ReadBytes(dir / "good");
  // Takes the bytes by value, so the good pack stays intact for the next case, and overwrites
  // eight of them in little-endian order. Offset size - 8 is the container length and size - 20
  // the index position. A length of size + 100 would put the container's start at -108.
  auto with64 = [&](std::string bytes, size_t at, int64_t v) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"short", "abc"},
      {"only the tag", ".dne"},
      {"text", "Just a text file\r\nwith lines\r\n"},
      {"negative length", with64(good, good.size() - 8, -5)},
      {"length beyond the file", with64(good, good.size() - 8, int64_t(good.size()) + 100)},
      {"negative index position", with64(good, good.size() - 20, -1)},
      {"index position beyond the trailer", with64(good, good.size() - 20, int64_t(good.size()))},
  };
  for (const Case& c : cases) {
    test::WriteBytes(dir / "bad", c.bytes);
    std::u16string version;
    EXPECT_FALSE(ReadShowVersion(dir.WPath("bad"), version)) << c.what;
  }
  std::u16string version;
  EXPECT_FALSE(ReadShowVersion(dir.WPath("missing"), version));
  // Constructing on a missing file does not throw; the reason is left in ErrorText.
  auto missing = MakeRef<TSlmUnpack>(dir.WPath("missing"));
  EXPECT_EQ(missing->ErrorText, u"Slideshow File not Found");
}

// A container written by hand after stub bytes: the raw-deflated index text at the container's
// start, then the index position 0, the end tag and the container length.
std::string HandMadeContainer(const std::string& stub, const std::string& indexText) {
  // The deflate stream is released at the end of the inner scope, which completes the deflated
  // data; packed may be read only after that.
  auto packed = MakeRef<TMemoryStream>();
  {
    auto deflate = MakeRef<TDeflateStream>(packed.Get(), kZLevelDefault);
    deflate->WriteBuf(indexText.data(), static_cast<int32_t>(indexText.size()));
  }
  std::string container(reinterpret_cast<const char*>(packed->Memory()), static_cast<size_t>(packed->GetSize()));
  auto put64 = [&](int64_t v) {
    for (int i = 0; i < 8; ++i) container += static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
  };
  put64(0);
  container += ".dne";
  // The size is taken before put64 appends anything, so the length counts index, position and tag
  // but not its own eight bytes.
  put64(static_cast<int64_t>(container.size()));
  return stub + container;
}

TEST(SlmUnpack, AnIndexThatInflatesFarBeyondAnyIndexIsRefusedWhileItemsThatLargeStillRead) {
  TempDir dir;
  // 24 MiB of index lines deflate to some 60 KB: more than any show's index, less than an item may be.
  std::string lines;
  for (int i = 0; lines.size() < (24u << 20); ++i) lines += "[item" + std::to_string(i % 1000) + "]\r\n_ps=0\r\n_sz=1\r\n";
  test::WriteBytes(dir / "bomb", HandMadeContainer("", lines));
  std::u16string version;
  EXPECT_FALSE(ReadShowVersion(dir.WPath("bomb"), version));
  // The two entry points differ: ReadShowVersion turns the refusal into false, while the
  // constructor lets the exception out.
  EXPECT_THROW(MakeRef<TSlmUnpack>(dir.WPath("bomb")), EZDecompressionError);

  {
    auto pack = MakeRef<TSlmPack>(dir.WPath("large"), u"9.0.1");
    pack->AddStream(test::MemoryOf(lines).Get(), u"Project.slm", 1);
  }
  auto unpack = MakeRef<TSlmUnpack>(dir.WPath("large"));
  ASSERT_TRUE(unpack->IsOpen());
  // Comparing inside EXPECT_TRUE keeps a failure from printing both 24 MiB texts.
  EXPECT_TRUE(ReadItem(unpack.Get(), u"Project.slm") == lines);
}

TEST(SlmUnpack, ItemPositionsThatOverflowWhenMovedAreNotFound) {
  TempDir dir;
  // The four stub bytes shift each position by 4: "near" moves from 0 to 4, while "far" is at 2^63
  // - 1 already and would overflow. Without allowmodify=1 the moved container would be refused
  // before any lookup.
  const std::string index =
      "\xef\xbb\xbf[far]\r\n_ps=9223372036854775807\r\n_sz=1\r\n[near]\r\n_ps=0\r\n_sz=4\r\n"
      "[$protection$]\r\nstrucpos=0\r\nallowmodify=1\r\n";
  test::WriteBytes(dir / "moved", HandMadeContainer("stub", index));
  auto unpack = MakeRef<TSlmUnpack>(dir.WPath("moved"));
  ASSERT_TRUE(unpack->IsOpen()) << WideToUTF8(unpack->ErrorText);
  EXPECT_EQ(unpack->Shift, 4);
  int64_t position = 0, size = 0;
  int method = 0;
  EXPECT_FALSE(unpack->FindItem(u"far", position, method, size));
  ASSERT_TRUE(unpack->FindItem(u"near", position, method, size));
  EXPECT_EQ(position, 4);
}

}  // namespace
}  // namespace slm
