/*
 * Checks the zip archiver in both directions against outside tools, and against damaged and
 * hostile archives built byte by byte. Two helpers carry most tests: AddEntries opens an archive,
 * marks removals and replacements and applies them in one update, and ReadAll extracts everything
 * into a map along with the reported messages. Both talk to the archive through a
 * TDefaultCallBack, whose handlers supply or receive the data while ApplyChanges or
 * ExtractSelected runs. Item paths use backslashes inside the archiver and are turned into slashes
 * at the edge of the helpers. The last tests cover TFileZipper, which zips whole folders.
 */
#include "document/archives/kxZipArchiver.h"

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/archives/kvFileZipper.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"
#include "support/TimeTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

using test::TempDir;
using TEntries = std::map<std::string, std::string>;  // name with "/" -> content

// Creates the file when it is missing and keeps the content of an existing one, so the same call
// serves new archives, updates and reading.
TRef<TFileStream> OpenZip(const std::string& path) {
  return TRef<TFileStream>::Adopt(TFileStream::CreateReadWrite(UTF8ToWide(path)));
}

// Adds (or replaces) entries in the zip at path; the update's result.
bool AddEntries(const std::string& path, const TEntries& entries, int level, std::vector<std::string> remove = {},
                bool failWriting = false, std::vector<std::string>* errors = nullptr) {
  // The order matters: the callback and the stream are attached first, then Open reads the
  // existing entries, and only then can items be found, marked or replaced. Until ApplyChanges
  // nothing but the item list changes.
  auto file = OpenZip(path);
  auto archive = MakeRef<TZipArchive>();
  auto callBack = MakeRef<TDefaultCallBack>();
  callBack->OnError = [errors](TArchItem*, const std::u16string& message) {
    if (errors) errors->push_back(WideToUTF8(message));
  };
  archive->CallBack = callBack.Get();
  archive->SetStream(file.Get());
  archive->Open();
  for (const std::string& name : remove) {
    std::u16string w = UTF8ToWide(name);
    std::replace(w.begin(), w.end(), u'/', u'\\');
    // FindOnly gives null for an unknown name instead of adding an item, so removing a name that
    // is not there does nothing.
    TArchItem* item = archive->FindOrAddItem(w, TArchive::FindOnly);
    if (item) item->MarkDeleted();
  }
  // Contents are not handed over with the item; they wait here, keyed by item, until the archive
  // asks for them during ApplyChanges. The map and the handler must therefore live until that call
  // returns.
  std::map<TArchItem*, std::string> data;
  for (const auto& [name, content] : entries) {
    std::u16string w = UTF8ToWide(name);
    std::replace(w.begin(), w.end(), u'/', u'\\');
    TArchItem* item = archive->ReplaceItem(w, static_cast<int64_t>(content.size()));
    // Zip's DOS time counts in steps of two seconds, so an even second survives the round trip
    // unchanged and the listings can be compared exactly.
    item->LastWritten = test::SystemTimeOf(2024, 5, 17, 13, 45, 30);
    data[item] = content;
  }
  callBack->OnWriteItemData = [&](TArchItem* item, TStream* stream) {
    const std::string& c = data[item];
    // Raised in the middle of the update, as a full disk would do. The archiver catches it, so the
    // outcome is read from LastUpdateSucceeded and no exception reaches the test.
    if (failWriting) throw EStreamWriteError("disk full");
    if (!c.empty()) stream->WriteBuf(c.data(), static_cast<int32_t>(c.size()));
  };
  archive->ApplyChanges(level);
  return archive->LastUpdateSucceeded();
}

// Entries are keyed with slashes. Errors holds "path: message" lines, and warnings are added to
// the same list.
struct TReadResult {
  TEntries Entries;
  std::vector<std::string> Errors;
};

// Selects and extracts every item, with the ratio limit set before extraction. The error and
// warning handlers are installed after Open, so the messages collected stem from the extraction.
TReadResult ReadAll(const std::string& path, int64_t maxRatio = TZipExtractLimits().MaxRatio) {
  TReadResult result;
  auto file = OpenZip(path);
  auto archive = MakeRef<TZipArchive>();
  archive->Limits.MaxRatio = maxRatio;
  auto callBack = MakeRef<TDefaultCallBack>();
  archive->CallBack = callBack.Get();
  archive->SetStream(file.Get());
  archive->Open();
  callBack->OnError = [&](TArchItem* item, const std::u16string& message) {
    // A message may come without an item; its line then starts with ": ".
    result.Errors.push_back((item ? WideToUTF8(item->FullPath()) : std::string()) + ": " + WideToUTF8(message));
  };
  callBack->OnWarning = callBack->OnError;
  callBack->OnExtractItemData = [&](TArchItem* item, TStream* stream) {
    std::string content;
    std::vector<uint8_t> buffer(65536);
    for (int32_t got; (got = stream->Read(buffer, 0, 65536)) > 0;) content.append(buffer.begin(), buffer.begin() + got);
    std::string name = WideToUTF8(item->FullPath());
    std::replace(name.begin(), name.end(), '\\', '/');
    // Stored only after the read loop has ended normally. If Read throws halfway, the entry is
    // missing from the result, so partly extracted data cannot pass for content; the tests on
    // damaged archives depend on this.
    result.Entries[name] = content;
  };
  archive->MarkSelected();
  archive->ExtractSelected();
  return result;
}

// Chosen to cover a name outside ASCII, an empty file for which the write handler writes nothing,
// long runs that deflate well, and entries with and without a folder.
const TEntries kSample = {
    {"readme.txt", "Slides and sounds\r\n"},
    {"pictures/big.bin", test::PatternText(300000, 5)},
    {"pictures/text.txt", std::string(200000, 'a') + "tail"},
    {"Grüße/über.txt", "non-ASCII name"},
    {"empty.dat", ""},
};

TEST(ZipWrite, OurZipsPassOutsideCheckers) {
  SLM_REQUIRE(test::HaveTools({"unzip", "zipinfo", "python3"}), "unzip or python3 missing");
  // Level 0 stores the data and level 3 deflates it, which the zipinfo text further down confirms.
  for (int level : {0, 3}) {
    TempDir dir;
    const std::string zip = dir / "ours.zip";
    ASSERT_TRUE(AddEntries(zip, kSample, level)) << "level " << level;
    bool ok = false;
    test::RunOutput({"unzip", "-t", zip}, &ok);
    EXPECT_TRUE(ok) << "unzip -t, level " << level;
    std::string info = test::RunOutput({"zipinfo", "-v", zip}, &ok);
    EXPECT_TRUE(ok) << "zipinfo -v, level " << level;
    EXPECT_NE(info.find(level ? "deflated" : "none (stored)"), std::string::npos) << info.substr(0, 2000);
    std::string script =
        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
        "for i in sorted(z.infolist(),key=lambda i:i.filename): print(i.filename, len(z.read(i)), i.date_time)";
    std::string listing = test::RunOutput({"python3", "-c", script, zip}, &ok);
    EXPECT_TRUE(ok) << listing;
    std::string expected;
    // The map iterates in the byte order of UTF-8, which agrees with the code point order of
    // Python's sort, so both listings line up: "Grüße" first, then "empty.dat", the pictures and
    // "readme.txt".
    for (const auto& [name, content] : kSample)
      expected += (expected.empty() ? "" : "\n") + name + " " + std::to_string(content.size()) + " (2024, 5, 17, 13, 45, 30)";
    EXPECT_EQ(listing, expected) << "level " << level;
    EXPECT_EQ(ReadAll(zip).Entries, kSample) << "level " << level;
  }
}

TEST(ZipRead, ZipsOfOutsideToolsReadBack) {
  SLM_REQUIRE(test::HaveTools({"zip", "7z", "bsdtar", "python3"}), "zip, 7z (p7zip-full) or bsdtar (libarchive-tools) missing");
  TempDir dir;
  std::filesystem::create_directories(dir / "src/sub");
  std::filesystem::create_directories(dir / "src/Grüße");
  TEntries files = {{"a.txt", "alpha\n"}, {"sub/b.bin", test::PatternText(150000, 3)},
                    {"sub/c.txt", std::string(100000, 'c')}, {"Grüße/ü.txt", "umlaut"}};
  for (const auto& [name, content] : files) test::WriteBytes(dir / ("src/" + name), content);
  struct Case {
    const char* what;
    std::string command;
    bool hasFolders;
  };
  const std::string z = dir / "made.zip";
  const std::string names = "a.txt sub/b.bin sub/c.txt Grüße/ü.txt";
  // Each case makes the reader take another path. The streamed zip is written to a pipe, so its
  // sizes follow the data. In the Python case the test 'b' in n deflates the two names under sub/
  // and stores the other two, and late.txt is then appended with zip64 fields. The last case puts
  // 5000 random bytes in front, so the offsets in the directory are 5000 too small.
  const Case cases[] = {
      {"zip deflated", "zip -q -r " + z + " .", true},
      {"zip stored", "zip -q -0 -r " + z + " .", true},
      {"zip streamed (data descriptors)", "zip -q - " + names + " > " + z, false},
      {"7z", "7z a -tzip -bd -bso0 " + z + " . ", true},
      {"bsdtar", "bsdtar --format zip -cf " + z + " a.txt sub Grüße", true},
      {"python zip64", "python3 -c \"import zipfile,os\nz=zipfile.ZipFile('" + z +
                           "','w',zipfile.ZIP_DEFLATED)\nfor n in '" + names +
                           "'.split():\n  z.write(n,n,compress_type=zipfile.ZIP_DEFLATED if 'b' in n else zipfile.ZIP_STORED)"
                           "\nz.close()\nz=zipfile.ZipFile('" + z + "','a')\nwith z.open('late.txt','w',force_zip64=True) as f: f.write(b'late')\"",
       false},
      {"after leading bytes", "zip -q -r " + dir / "plain.zip" + " . && head -c 5000 /dev/urandom > " + z + " && cat " +
                                  dir / "plain.zip" + " >> " + z,
       true},
  };
  for (const Case& c : cases) {
    // Some of these tools add to an existing archive, so the one left by the previous case has to
    // go first.
    std::filesystem::remove(z);
    ASSERT_EQ(std::system(("cd '" + dir / "src" + "' && " + c.command).c_str()), 0) << c.what;
    TReadResult r = ReadAll(z);
    EXPECT_TRUE(r.Errors.empty()) << c.what << ": " << (r.Errors.empty() ? "" : r.Errors[0]);
    // Looks for the expected files only: folder entries and late.txt may appear besides them. The
    // names found are gathered to make a failure readable.
    for (const auto& [name, content] : files) {
      auto it = r.Entries.find(name);
      std::string found;
      for (const auto& e : r.Entries) found += e.first + " ";
      ASSERT_NE(it, r.Entries.end()) << c.what << ": " << name << " among " << found;
      EXPECT_EQ(it->second, content) << c.what << ": " << name;
    }
  }
}

TEST(ZipUpdate, DeletesAndAdditionsKeepTheArchiveValid) {
  SLM_REQUIRE(test::HaveTools({"unzip", "python3"}), "unzip missing");
  TempDir dir;
  const std::string zip = dir / "u.zip";
  // Level 0 keeps the data at its plain size, so the space freed by the deletion can be computed
  // exactly: 50037 bytes of local entry and 53 of directory, 50090 in all.
  ASSERT_TRUE(AddEntries(zip, {{"one.txt", "first"}, {"two.bin", test::PatternText(50000, 8)}, {"three.txt", "third"}}, 0));
  const auto before = std::filesystem::file_size(zip);
  ASSERT_TRUE(AddEntries(zip, {}, 0, {"two.bin"}));
  // Its local header (30 + 7 name bytes), data and its central entry (46 + 7) are gone.
  EXPECT_EQ(std::filesystem::file_size(zip), before - (30 + 7 + 50000) - (46 + 7));
  // Adds a new entry and replaces an existing one in a single update at another level, while
  // three.txt has to come through untouched.
  ASSERT_TRUE(AddEntries(zip, {{"four/five.txt", "added later"}, {"one.txt", "first, replaced"}}, 5));
  bool ok = false;
  std::string out = test::RunOutput({"unzip", "-t", zip}, &ok);
  EXPECT_TRUE(ok) << out;
  TEntries expected = {{"three.txt", "third"}, {"four/five.txt", "added later"}, {"one.txt", "first, replaced"}};
  EXPECT_EQ(ReadAll(zip).Entries, expected);
}

TEST(ZipUpdate, AFailedUpdateLeavesTheFileByteForByte) {
  TempDir dir;
  const std::string zip = dir / "f.zip";
  ASSERT_TRUE(AddEntries(zip, {{"a.bin", test::PatternText(3000000, 1)}, {"b.txt", "bee"}, {"c.txt", "sea"}}, 3));
  const std::string original = test::ReadBytes(zip);
  // The large first entry is marked for deletion, so closing the gap would move everything behind
  // it. When the new entry then fails to write, whatever was moved or cut has to be put back.
  EXPECT_FALSE(AddEntries(zip, {{"d.txt", "dee"}}, 3, {"a.bin"}, /*failWriting=*/true));
  EXPECT_EQ(test::ReadBytes(zip), original);
}

// The end record names no encoding: a comment of bytes above 127 that was re-encoded on an update
// grew and changed.
TEST(ZipUpdate, TheArchiveCommentKeepsItsBytes) {
  SLM_REQUIRE(test::HaveTools({"zip", "python3"}), "zip or python3 missing");
  TempDir dir;
  const std::string zip = dir / "c.zip";
  // The literal is split before "ber" because a hex escape takes as many hex digits as follow, and
  // 'b' and 'e' are hex digits. The bytes above 127 do not form valid UTF-8, so any decoding and
  // encoding on the way would alter them.
  const std::string comment = "Caf\xe9 \xb0\xb1\xb2 \x81" "ber";
  test::WriteBytes(dir / "a.txt", "alpha");
  test::WriteBytes(dir / "comment", comment);
  ASSERT_EQ(std::system(("cd '" + dir.Path() + "' && zip -q -z c.zip a.txt < comment").c_str()), 0);
  ASSERT_TRUE(AddEntries(zip, {{"b.txt", "beta"}}, 3));
  bool ok = false;
  const std::string read = test::RunOutput(
      {"python3", "-c", "import sys,zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).comment)", zip}, &ok);
  ASSERT_TRUE(ok) << read;
  EXPECT_EQ(read, comment);
  EXPECT_EQ(ReadAll(zip).Entries, (TEntries{{"a.txt", "alpha"}, {"b.txt", "beta"}}));
}

TEST(ZipExtract, HostileEntriesExtractNothingAndDamageFallsBackToTheScan) {
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  TempDir dir;
  const std::string zip = dir / "evil.zip";
  std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                       "for n in ['../up.txt','/abs.txt','C:/drive.txt','a/../../b.txt']: z.writestr(n,'x')\n"
                       "i=zipfile.ZipInfo('link');i.create_system=3;i.external_attr=0o120777<<16;z.writestr(i,'/etc/passwd')\n"
                       "z.writestr('fine.txt','ok')\n"
                       "z.writestr('bomb.bin',b'\\0'*(5<<20),compress_type=zipfile.ZIP_DEFLATED)\nz.close()";
  bool ok = false;
  test::RunOutput({"python3", "-c", script, zip}, &ok);
  ASSERT_TRUE(ok);
  // Four names lead out of the target folder or are absolute, one entry is a symbolic link, and 5
  // MiB of zeros deflate at roughly 1000 to 1, far above the limit of 100 passed here. That makes
  // the six errors, with fine.txt the one entry that extracts.
  TReadResult r = ReadAll(zip, 100);
  std::vector<std::string> names;
  for (const auto& e : r.Entries) names.push_back(e.first + "=" + e.second.substr(0, 10));
  EXPECT_EQ(names, std::vector<std::string>{"fine.txt=ok"});
  EXPECT_EQ(r.Errors.size(), 6u);

  // A damaged end record: the entries are found from their local headers.
  const std::string good = dir / "good.zip";
  ASSERT_TRUE(AddEntries(good, {{"x.txt", "ex"}, {"y/z.txt", "zed"}}, 3));
  std::string bytes = test::ReadBytes(good);
  // An end record without a comment is 22 bytes long, so this overwrites the 'P' of its signature
  // and the directory can no longer be reached through it.
  bytes[bytes.size() - 22] = 'X';
  test::WriteBytes(good, bytes);
  EXPECT_EQ(ReadAll(good).Entries, (TEntries{{"x.txt", "ex"}, {"y/z.txt", "zed"}}));
}

TEST(ZipExtract, TruncatedAndCorruptZipsGiveErrorsNotCrashes) {
  TempDir dir;
  const std::string zip = dir / "t.zip";
  ASSERT_TRUE(AddEntries(zip, {{"a.bin", test::PatternText(100000, 2)}}, 3));
  std::string bytes = test::ReadBytes(zip);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string flipped = bytes;
  // The local header takes 30 bytes and the name 5, so the data starts at 35 and byte 60 lies
  // inside the deflated stream.
  flipped[60] ^= 0x55;
  const Case cases[] = {{"cut in the data", bytes.substr(0, 5000)}, {"flipped data", flipped}, {"nothing zip", "hello"}};
  for (const Case& c : cases) {
    test::WriteBytes(zip, c.bytes);
    try {
      TReadResult r = ReadAll(zip);
      // Either nothing was extracted or an error was reported with it; what must not happen is
      // content without a complaint. The library's own exceptions are accepted as well, while any
      // other type fails the test.
      EXPECT_TRUE(r.Entries.empty() || !r.Errors.empty()) << c.what;
    } catch (const Exception&) {
      // A clear error is an acceptable outcome too.
    }
  }
}

// A local header whose zip64 compressed size, added to its position, wraps the scan back to the
// header itself or below the file's start; no directory, so the scan of local headers reads it.
std::string WrappingLocalHeader(uint64_t compressed) {
  // The explicit lengths are needed because the pieces contain zero bytes. Both 32-bit sizes are
  // 0xFFFFFFFF, which sends the reader to the zip64 field: id 1, 16 bytes, first the plain size 0,
  // then the compressed size appended below. Header, name and extra field come to 51 bytes, and
  // filler brings the file to 266.
  std::string h = std::string("PK\3\4", 4) + std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0", 14) +
                  std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8) + std::string("\1\0\x14\0", 4) + "a" +
                  std::string("\1\0\x10\0", 4) + std::string(8, '\0');
  for (int i = 0; i < 8; ++i) h += static_cast<char>(compressed >> (8 * i));
  return h + std::string(266 - h.size(), 'x');
}

TEST(ZipRead, TheLocalHeaderScanStaysInsideTheFile) {
  TempDir dir;
  const std::string zip = dir / "wrap.zip";
  struct Case {
    const char* what;
    uint64_t compressed;
  };
  // The data starts at 51. The first size is 2^64 - 51, so the sum wraps to 0 and a scan that
  // trusted it would read the same header forever. The second wraps to -4950, and the third passes
  // the largest signed position by 51.
  const Case cases[] = {
      {"back onto the header", ~uint64_t(0) - 50},  // 30 + 1 + 20 bytes of header, name and extra
      {"below the file's start", ~uint64_t(0) - 5000},
      {"to the largest position", uint64_t(INT64_MAX)},
  };
  for (const Case& c : cases) {
    test::WriteBytes(zip, WrappingLocalHeader(c.compressed));
    ASSERT_EQ(test::ReadBytes(zip).size(), 266u);
    TReadResult r = ReadAll(zip);
    EXPECT_TRUE(r.Entries.empty()) << c.what;
    // Exactly one message: the header is seen once and the scan ends.
    EXPECT_EQ(r.Errors, std::vector<std::string>{"a: Overlapping entries"}) << c.what;
  }
}

// Zip bombs of entries that share their data (after the better zip bomb): every entry of the
// "shared" kind points at one local header; in the "quoted" kind each entry has its own header, and
// its data is a stored block quoting the next entry's header followed by that entry's data, down to
// one deflated kernel. The CRCs are right, so only the overlap gives them away.
std::string MakeZipBomb(const std::string& path, const std::string& kind, int entries, int kernelMiB) {
  // The quoted kind is built from the last entry backwards, since each header needs the CRC and
  // sizes of what follows it. Its 5 extra bytes per entry are a stored block's type byte, its
  // length and the complement of that length. With 200 entries and 1 MiB, f000.bin unpacks to 199
  // headers of 38 bytes plus the kernel, 1056138 bytes. Returns an empty string on success,
  // otherwise the script's output, so a caller's failed comparison shows the reason.
  const std::string script = R"PY(
import struct, sys, zlib
path, kind, n, mib = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
plain = b"\0" * (mib << 20)
c = zlib.compressobj(9, zlib.DEFLATED, -15)
kernel = c.compress(plain) + c.flush()
kcrc = zlib.crc32(plain)
def local(name, crc, csize, usize):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, csize, usize, len(name), 0) + name
def central(name, crc, csize, usize, offset):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, csize, usize, len(name), 0, 0, 0, 0, 0, offset) + name
names = [b"f%03d.bin" % i for i in range(n)]
if kind == "shared":
    body = local(b"kernel.bin", kcrc, len(kernel), len(plain)) + kernel
    entries = [(name, kcrc, len(kernel), len(plain), 0) for name in names]
else:
    headers, crcs, csizes, usizes = [None] * n, [0] * n, [0] * n, [0] * n
    prefix = b""
    for i in reversed(range(n)):
        if i == n - 1:
            crcs[i], csizes[i], usizes[i] = kcrc, len(kernel), len(plain)
        else:
            prefix = headers[i + 1] + prefix
            crcs[i] = zlib.crc32(plain, zlib.crc32(prefix))
            csizes[i] = 5 + len(headers[i + 1]) + csizes[i + 1]
            usizes[i] = len(prefix) + len(plain)
        headers[i] = local(names[i], crcs[i], csizes[i], usizes[i])
    body, entries = b"", []
    for i in range(n):
        entries.append((names[i], crcs[i], csizes[i], usizes[i], len(body)))
        body += headers[i]
        if i + 1 < n:
            body += b"\0" + struct.pack("<HH", len(headers[i + 1]), 0xFFFF ^ len(headers[i + 1]))
    body += kernel
directory = b"".join(central(*e) for e in entries)
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(directory), len(body), 0)
open(path, "wb").write(body + directory + end)
)PY";
  bool ok = false;
  std::string out = test::RunOutput({"python3", "-c", script, path, kind, std::to_string(entries), std::to_string(kernelMiB)}, &ok);
  return ok ? std::string() : out;
}

TEST(ZipExtract, EntriesThatShareTheirDataAreRefusedAsUnzipRefusesThem) {
  SLM_REQUIRE(test::HaveTools({"python3", "unzip"}), "python3 or unzip missing");
  TempDir dir;
  const std::string zip = dir / "bomb.zip";
  struct Case {
    const char* kind;
    size_t extracted;  // the last entry of the quoted kind is the kernel alone, which is sound
    const char* error;
  };
  // In the shared kind the one local header is named kernel.bin, so none of the 200 directory
  // names matches it. In the quoted kind the names agree and the overlap itself is what gets
  // reported, for 199 entries.
  const Case cases[] = {{"shared", 0, "Local and central names differ"}, {"quoted", 1, "Overlapping entries"}};
  for (const Case& c : cases) {
    ASSERT_EQ(MakeZipBomb(zip, c.kind, 200, 1), "") << c.kind;
    bool ok = true;
    std::string unzip = test::RunOutput({"unzip", "-t", zip}, &ok);
    EXPECT_FALSE(ok) << c.kind << ": unzip accepted it";
    EXPECT_NE(unzip.find("overlap"), std::string::npos) << c.kind << ": " << unzip.substr(0, 500);
    // Runs with the default ratio limit, under which the lone kernel, 1 MiB of zeros, still
    // extracts; the other entries therefore fail for sharing data and not for their ratio.
    TReadResult r = ReadAll(zip);
    EXPECT_EQ(r.Entries.size(), c.extracted) << c.kind;
    if (c.extracted == 1) {
      EXPECT_EQ(r.Entries["f199.bin"], std::string(1 << 20, '\0')) << c.kind;
    }
    ASSERT_EQ(r.Errors.size(), 200 - c.extracted) << c.kind;
    for (const std::string& e : r.Errors) EXPECT_NE(e.find(c.error), std::string::npos) << c.kind << ": " << e;
  }
}

TEST(ZipExtract, AnEntryOfTheLargestSizeAfterAnotherIsTooLarge) {
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  TempDir dir;
  const std::string zip = dir / "huge.zip";
  // The second entry's zip64 extra field says 2^63 - 1 plain bytes.
  const std::string script = R"PY(
import struct, sys, zlib
def entry(name, data, size):
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x21, zlib.crc32(data), len(data), len(data), len(name), 0)
    extra = struct.pack("<HHQQ", 1, 16, size, len(data)) if size != len(data) else b""
    small = 0xFFFFFFFF if extra else len(data)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0x21, zlib.crc32(data),
                          small, small, len(name), len(extra), 0, 0, 0, 0, 0)
    return local + name + data, central + name + extra
body, directory = b"", b""
for name, data, size in [(b"first.txt", b"one", 3), (b"huge.bin", b"abc", (1 << 63) - 1)]:
    local, central = entry(name, data, size)
    central = central[:42] + struct.pack("<I", len(body)) + central[46:]
    body += local
    directory += central
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(directory), len(body), 0)
open(sys.argv[1], "wb").write(body + directory + end)
)PY";
  bool ok = false;
  const std::string out = test::RunOutput({"python3", "-c", script, zip}, &ok);
  ASSERT_TRUE(ok) << out;
  TReadResult r = ReadAll(zip);
  EXPECT_EQ(r.Entries, (TEntries{{"first.txt", "one"}}));
  EXPECT_EQ(r.Errors, std::vector<std::string>{"huge.bin: Entry too large"});
}

TEST(ZipRead, DamagedNamesAndSizesGiveErrorsNotAssertions) {
  TempDir dir;
  const std::string zip = dir / "d.zip";
  // "é" is C3 A9 in UTF-8; its second byte becomes an "X", which no UTF-8 decoder accepts.
  ASSERT_TRUE(AddEntries(zip, {{"badé.txt", "named"}, {"good.txt", "fine"}}, 0));
  std::string bytes = test::ReadBytes(zip);
  // The name occurs in the local header and again in the directory, and both must be changed alike
  // or the names would differ. A patched place no longer matches, so searching on from the same
  // position finds the next one. The lone C3 is read as U+FFFD and the X after it survives.
  for (size_t at = bytes.find("bad\xc3\xa9"); at != std::string::npos; at = bytes.find("bad\xc3\xa9", at))
    bytes[at + 4] = 'X';
  test::WriteBytes(zip, bytes);
  TReadResult r = ReadAll(zip);
  EXPECT_EQ(r.Entries, (TEntries{{"bad\xef\xbf\xbdX.txt", "named"}, {"good.txt", "fine"}}));
  EXPECT_TRUE(r.Errors.empty()) << r.Errors[0];

  // The directory says the first entry runs far past the end of the file; deleting it in place
  // fails as a broken archive and leaves the file as it was.
  const std::string cut = dir / "cut.zip";
  ASSERT_TRUE(AddEntries(cut, {{"first.txt", "1"}, {"second.txt", "2"}}, 0));
  bytes = test::ReadBytes(cut);
  // The contents are single digits, so the first match is the directory record of first.txt. Its
  // compressed size, at offset 20, becomes 0x7FFFFFF0, about 2 GiB in a file of a few hundred
  // bytes.
  const size_t central = bytes.find("PK\1\2");
  ASSERT_NE(central, std::string::npos);
  bytes.replace(central + 20, 4, "\xf0\xff\xff\x7f");  // its compressed size
  test::WriteBytes(cut, bytes);
  std::vector<std::string> errors;
  // There is nothing to write in this update, so the failure can only come from removing the
  // entry.
  EXPECT_FALSE(AddEntries(cut, {}, 0, {"first.txt"}, false, &errors));
  EXPECT_EQ(errors, std::vector<std::string>{"Is Archive Broken"});
  EXPECT_EQ(test::ReadBytes(cut), bytes);
}

TEST(FileZipper, ZipsFoldersAndWritesNothingForAnEmptyOne) {
  SLM_REQUIRE(test::HaveTools({"unzip"}), "unzip missing");
  TempDir dir;
  std::filesystem::create_directories(dir / "show/empty");
  auto zipper = MakeRef<TFileZipper>();
  // The folder holds no files, so ZipFolder returns false and leaves no archive behind.
  EXPECT_FALSE(zipper->ZipFolder(UTF8ToWide(dir / "out.zip"), UTF8ToWide(dir / "show/empty"), true));
  EXPECT_FALSE(test::Exists(dir / "out.zip"));
  test::WriteBytes(dir / "show/a.txt", "a");
  std::filesystem::create_directories(dir / "show/media");
  test::WriteBytes(dir / "show/media/b.bin", test::PatternText(70000, 4));
  // The link must be neither followed nor stored: the count of 2 and the listing below leave it
  // out, along with the folder that is still empty.
  std::filesystem::create_symlink("/etc/passwd", dir / "show/link");
  int calls = 0;
  zipper->OnProgress = [&](TFileZipper*, const std::string&, bool&, int32_t count, int32_t) {
    ++calls;
    // The count is the total number of files and is known from the first report on; the handler
    // itself runs once per file.
    EXPECT_EQ(count, 2);
  };
  ASSERT_TRUE(zipper->ZipFolder(UTF8ToWide(dir / "out.zip"), UTF8ToWide(dir / "show"), true));
  EXPECT_EQ(calls, 2);
  bool ok = false;
  std::string listing = test::RunOutput({"unzip", "-Z1", dir / "out.zip"}, &ok);
  EXPECT_EQ(listing, "show/a.txt\nshow/media/b.bin");
  test::RunOutput({"unzip", "-t", dir / "out.zip"}, &ok);
  EXPECT_TRUE(ok);
}

// Files keep their permissions in the zip as Unix entries, so a program runs once extracted; an
// archive of MS-DOS entries that is updated keeps them as they were.
TEST(FileZipper, FilesKeepTheirUnixPermissions) {
  SLM_REQUIRE(test::HaveTools({"unzip", "zipinfo"}), "unzip or zipinfo missing");
  TempDir dir;
  std::filesystem::create_directories(dir / "show");
  test::WriteBytes(dir / "show/run", "#!/bin/sh\necho ran\n");
  test::WriteBytes(dir / "show/show.slmshow", "data");
  ASSERT_EQ(::chmod((dir / "show/run").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "show/show.slmshow").c_str(), 0644), 0);
  auto zipper = MakeRef<TFileZipper>();
  ASSERT_TRUE(zipper->ZipFolder(UTF8ToWide(dir / "out.zip"), UTF8ToWide(dir / "show"), true));
  bool ok = false;
  const std::string listing = test::RunOutput({"zipinfo", dir / "out.zip"}, &ok);
  ASSERT_TRUE(ok) << listing;
  // zipinfo's short form: mode, version, host, size, ..., name.
  std::istringstream lines(listing);
  // Only the lines for entries have nine words, which drops zipinfo's heading and summary. The
  // check for "unx" means that an entry written with another host would be missing from the map
  // and fail the comparison.
  std::map<std::string, std::string> modes;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.size() == 9 && w[2] == "unx") modes[w[8]] = w[0];
  }
  EXPECT_EQ(modes, (std::map<std::string, std::string>{{"show/run", "-rwxr-xr-x"}, {"show/show.slmshow", "-rw-r--r--"}}))
      << listing;
  std::filesystem::create_directories(dir / "out");
  test::RunOutput({"unzip", "-q", dir / "out.zip", "-d", dir / "out"}, &ok);
  ASSERT_TRUE(ok);
  // Starts the extracted file directly, which works only if unzip restored the execute permission
  // from the archive.
  EXPECT_EQ(test::RunOutput({dir / "out/show/run"}, &ok), "ran");
  EXPECT_TRUE(ok);
  // Ours, reading it, sees both entries; the update of an MS-DOS archive writes MS-DOS entries.
  EXPECT_EQ(ReadAll(dir / "out.zip").Entries.size(), 2u);
  ASSERT_TRUE(AddEntries(dir / "dos.zip", {{"a.txt", "a"}}, 0));
  // AddEntries gives its items no Unix permissions, so the first call makes an MS-DOS archive, and
  // this one shows that an update leaves both the old and the new entry in that form.
  ASSERT_TRUE(AddEntries(dir / "dos.zip", {{"b.txt", "b"}}, 0));
  const std::string dos = test::RunOutput({"zipinfo", dir / "dos.zip"}, &ok);
  EXPECT_EQ(dos.find(" unx "), std::string::npos) << dos;
  EXPECT_EQ((ReadAll(dir / "dos.zip").Entries), (TEntries{{"a.txt", "a"}, {"b.txt", "b"}}));
}

}  // namespace
}  // namespace slm
