#include "document/archives/kxZipArchiver.h"

#include <filesystem>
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

TRef<TFileStream> OpenZip(const std::string& path) {
  return TRef<TFileStream>::Adopt(TFileStream::CreateReadWrite(UTF8ToWide(path)));
}

// Adds (or replaces) entries in the zip at path; the update's result.
bool AddEntries(const std::string& path, const TEntries& entries, int level, std::vector<std::string> remove = {},
                bool failWriting = false) {
  auto file = OpenZip(path);
  auto archive = MakeRef<TZipArchive>();
  auto callBack = MakeRef<TDefaultCallBack>();
  callBack->OnError = [](TArchItem*, const std::u16string&) {};
  archive->CallBack = callBack.Get();
  archive->SetStream(file.Get());
  archive->Open();
  for (const std::string& name : remove) {
    std::u16string w = UTF8ToWide(name);
    std::replace(w.begin(), w.end(), u'/', u'\\');
    TArchItem* item = archive->FindOrAddItem(w, TArchive::FindOnly);
    if (item) item->MarkDeleted();
  }
  std::map<TArchItem*, std::string> data;
  for (const auto& [name, content] : entries) {
    std::u16string w = UTF8ToWide(name);
    std::replace(w.begin(), w.end(), u'/', u'\\');
    TArchItem* item = archive->ReplaceItem(w, static_cast<int64_t>(content.size()));
    item->LastWritten = test::SystemTimeOf(2024, 5, 17, 13, 45, 30);
    data[item] = content;
  }
  callBack->OnWriteItemData = [&](TArchItem* item, TStream* stream) {
    const std::string& c = data[item];
    if (failWriting) throw EStreamWriteError("disk full");
    if (!c.empty()) stream->WriteBuf(c.data(), static_cast<int32_t>(c.size()));
  };
  archive->ApplyChanges(level);
  return archive->LastUpdateSucceeded();
}

struct TReadResult {
  TEntries Entries;
  std::vector<std::string> Errors;
};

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
    result.Errors.push_back((item ? WideToUTF8(item->FullPath()) : std::string()) + ": " + WideToUTF8(message));
  };
  callBack->OnWarning = callBack->OnError;
  callBack->OnExtractItemData = [&](TArchItem* item, TStream* stream) {
    std::string content;
    std::vector<uint8_t> buffer(65536);
    for (int32_t got; (got = stream->Read(buffer, 0, 65536)) > 0;) content.append(buffer.begin(), buffer.begin() + got);
    std::string name = WideToUTF8(item->FullPath());
    std::replace(name.begin(), name.end(), '\\', '/');
    result.Entries[name] = content;
  };
  archive->MarkSelected();
  archive->ExtractSelected();
  return result;
}

const TEntries kSample = {
    {"readme.txt", "Slides and sounds\r\n"},
    {"pictures/big.bin", test::PatternText(300000, 5)},
    {"pictures/text.txt", std::string(200000, 'a') + "tail"},
    {"Grüße/über.txt", "non-ASCII name"},
    {"empty.dat", ""},
};

TEST(ZipWrite, OurZipsPassOutsideCheckers) {
  SLM_REQUIRE(test::HaveTools({"unzip", "zipinfo", "python3"}), "unzip or python3 missing");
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
    std::filesystem::remove(z);
    ASSERT_EQ(std::system(("cd '" + dir / "src" + "' && " + c.command).c_str()), 0) << c.what;
    TReadResult r = ReadAll(z);
    EXPECT_TRUE(r.Errors.empty()) << c.what << ": " << (r.Errors.empty() ? "" : r.Errors[0]);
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
  ASSERT_TRUE(AddEntries(zip, {{"one.txt", "first"}, {"two.bin", test::PatternText(50000, 8)}, {"three.txt", "third"}}, 0));
  const auto before = std::filesystem::file_size(zip);
  ASSERT_TRUE(AddEntries(zip, {}, 0, {"two.bin"}));
  // Its local header (30 + 7 name bytes), data and its central entry (46 + 7) are gone.
  EXPECT_EQ(std::filesystem::file_size(zip), before - (30 + 7 + 50000) - (46 + 7));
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
  EXPECT_FALSE(AddEntries(zip, {{"d.txt", "dee"}}, 3, {"a.bin"}, /*failWriting=*/true));
  EXPECT_EQ(test::ReadBytes(zip), original);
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
  TReadResult r = ReadAll(zip, 100);
  std::vector<std::string> names;
  for (const auto& e : r.Entries) names.push_back(e.first + "=" + e.second.substr(0, 10));
  EXPECT_EQ(names, std::vector<std::string>{"fine.txt=ok"});
  EXPECT_EQ(r.Errors.size(), 6u);

  // A damaged end record: the entries are found from their local headers.
  const std::string good = dir / "good.zip";
  ASSERT_TRUE(AddEntries(good, {{"x.txt", "ex"}, {"y/z.txt", "zed"}}, 3));
  std::string bytes = test::ReadBytes(good);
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
  flipped[60] ^= 0x55;
  const Case cases[] = {{"cut in the data", bytes.substr(0, 5000)}, {"flipped data", flipped}, {"nothing zip", "hello"}};
  for (const Case& c : cases) {
    test::WriteBytes(zip, c.bytes);
    try {
      TReadResult r = ReadAll(zip);
      EXPECT_TRUE(r.Entries.empty() || !r.Errors.empty()) << c.what;
    } catch (const Exception&) {
      // A clear error is an acceptable outcome too.
    }
  }
}

TEST(FileZipper, ZipsFoldersAndWritesNothingForAnEmptyOne) {
  SLM_REQUIRE(test::HaveTools({"unzip"}), "unzip missing");
  TempDir dir;
  std::filesystem::create_directories(dir / "show/empty");
  auto zipper = MakeRef<TFileZipper>();
  EXPECT_FALSE(zipper->ZipFolder(UTF8ToWide(dir / "out.zip"), UTF8ToWide(dir / "show/empty"), true));
  EXPECT_FALSE(test::Exists(dir / "out.zip"));
  test::WriteBytes(dir / "show/a.txt", "a");
  std::filesystem::create_directories(dir / "show/media");
  test::WriteBytes(dir / "show/media/b.bin", test::PatternText(70000, 4));
  std::filesystem::create_symlink("/etc/passwd", dir / "show/link");
  int calls = 0;
  zipper->OnProgress = [&](TFileZipper*, const std::string&, bool&, int32_t count, int32_t) {
    ++calls;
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

}  // namespace
}  // namespace slm
