/*
 * Runs the registry calls, the TRegistry wrapper over them and the code page font registration
 * against a key file in a temporary folder. The fixture points the registry at that file before a
 * test body and afterwards requires that no key is still open, so a test has to close what it
 * opens. Tests write through handles and read back by the same calls, from the raw text, or after
 * the file was replaced from outside. In the file a key path is a section and a value is a line
 * such as ".Theirs=sz:2".
 */
#include "toolkit/system/winRegistry2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/text/winFontSubstitute.h"

namespace slm {
namespace {

// Points the registry at a fresh file for the test and back at the user's one afterwards.
class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override { SetRegistryFile(dir.WPath("registry.ini")); }
  void TearDown() override {
    SetRegistryFile(u"");
    // The count is taken after the test body's locals are gone, so a TRef<TRegistry> left open
    // there must have closed its key on destruction. An ASSERT that ends a test before its
    // RegCloseKey shows up here as well.
    EXPECT_EQ(OpenRegistryKeyCount(), 0) << "a key was left open";
  }
  std::string FileText() const {
    std::ifstream in(dir / "registry.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Replaces the file as another process would: a new file renamed over the old one.
  void ReplaceFile(const std::string& text) {
    // Writing under a second name in the same folder lets the rename swap the whole text in at
    // once. Whatever the old file held is gone afterwards, including values the test had set.
    test::WriteBytes(dir / "other.ini", text);
    ASSERT_EQ(std::rename((dir / "other.ini").c_str(), (dir / "registry.ini").c_str()), 0);
  }
  // Parents are made along with the key: creating Software\Parent\Child also makes Parent, which
  // one test then opens. The caller owns the handle and must close it.
  HKEY Create(const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  void SetString(HKEY key, const char16_t* name, const std::u16string& text) {
    // The size is in bytes and includes the terminating zero, so n units are stored as (n + 1) * 2
    // bytes. The 20 units of "longer than one byte" make 42, the size the small-buffer case
    // expects.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                             static_cast<uint32_t>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
  }
  test::TempDir dir;
};

TEST_F(RegistryFile, ValuesOfEveryKindSurviveTheFileAndAwkwardNames) {
  struct Case {
    const char16_t* name;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  // Several names hold signs that an ini file gives a meaning of its own, such as "=", "[" and
  // ";", or begin with the dot that starts a value line. The nameless value and "@" must come back
  // as two separate values.
  const Case cases[] = {
      {u"Plain", REG_SZ, {'h', 0, 'i', 0, 0, 0}},
      {u"", REG_SZ, {'d', 0, 0, 0}},  // the default value
      {u"a=b [c]; d", REG_EXPAND_SZ, {'%', 0, 'x', 0, '%', 0, 0, 0}},
      {u"@", REG_DWORD, {1, 2, 3, 4}},
      {u".dot", REG_BINARY, {0, 255, 10, 13}},
      {u"Unterminated", REG_SZ, {'a', 0}},          // kept byte for byte
      {u"Inner zero", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}},
      {u"Empty", REG_BINARY, {}},
      {u"\u00e9t\u00e9 \u6f22", REG_SZ, {0xE9, 0, 0x20, 0, 0x22, 0x6F, 0, 0}},
  };
  HKEY key = Create(u"Software\\Slm Test");
  for (const Case& c : cases)
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())),
              ERROR_SUCCESS)
        << WideToUTF8(c.name);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_NE(FileText().find("sz:hi"), std::string::npos) << "whole strings stay readable:\n" << FileText();

  SetRegistryFile(dir.WPath("registry.ini"));  // forget the copy in memory
  // The path differs in case from the one created, so this open succeeds only if key names are
  // matched without regard to case.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\slm test", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const Case& c : cases) {
    uint32_t type = 99;
    uint32_t size = 0;
    // Null data asks for the size alone; the second call then fills a buffer of just that size.
    // For the value without bytes the size is 0, and the type must still replace the 99.
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << WideToUTF8(c.name);
    std::vector<uint8_t> data(size);
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type) << WideToUTF8(c.name);
    EXPECT_EQ(data, c.data) << WideToUTF8(c.name);
  }
  std::vector<std::u16string> names;
  char16_t name[64];
  uint32_t length = 64;
  // The length goes in as the buffer's capacity and comes back as the name's length, so it is set
  // to 64 again before the next call; left alone, a short name would leave too little room for a
  // longer one. A status other than success ends the loop, which is why the number of names is
  // checked before their order.
  for (uint32_t i = 0; RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, length = 64)
    names.emplace_back(name, length);
  ASSERT_EQ(names.size(), std::size(cases));
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], cases[i].name) << i;
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryFile, FailuresAnswerTheSystemsStatus) {
  HKEY key = Create(u"Software\\Parent\\Child");
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Parent", 0, KEY_READ, &parent), ERROR_SUCCESS);
  HKEY missing = reinterpret_cast<HKEY>(&key);
  // Tells the query that the buffer has room for one byte; the failing call replaces it with the
  // size needed.
  uint32_t size = 1;
  uint8_t small[1];
  SetString(key, u"Long", u"longer than one byte");
  struct Case {
    const char* what;
    int32_t status;
    int32_t expected;
  };
  // The calls run while the table is built, from top to bottom, so the loop below only compares
  // stored statuses. By then the small-buffer query has already changed size.
  const Case cases[] = {
      {"open a missing key", RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nothing", 0, KEY_READ, &missing),
       ERROR_FILE_NOT_FOUND},
      {"write through a reading handle", RegSetValueExW(parent, u"x", 0, REG_BINARY, small, 1), ERROR_ACCESS_DENIED},
      {"create below a reading handle",
       RegCreateKeyExW(parent, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &missing, nullptr), ERROR_ACCESS_DENIED},
      {"delete a key with subkeys", RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Parent"), ERROR_ACCESS_DENIED},
      {"delete a missing key", RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Nothing"), ERROR_FILE_NOT_FOUND},
      {"query a missing value", RegQueryValueExW(key, u"None", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND},
      {"query into a small buffer", RegQueryValueExW(key, u"Long", nullptr, nullptr, small, &size), ERROR_MORE_DATA},
      {"delete a missing value", RegDeleteValueW(key, u"None"), ERROR_FILE_NOT_FOUND},
      {"close a handle never opened", RegCloseKey(reinterpret_cast<HKEY>(&size)), ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  EXPECT_EQ(size, 42u) << "the size the value needs";
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
  // Deleting works although a handle to the key is still open. That handle then answers "not
  // found" to writes, yet it must still be closed once, and only the second close finds it
  // invalid.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Parent\\Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_BINARY, small, 1), ERROR_FILE_NOT_FOUND) << "the key is gone";
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "closed twice";
}

TEST_F(RegistryFile, ChangesOfAnotherProcessAreSeenAndKept) {
  HKEY key = Create(u"Software\\Shared");
  SetString(key, u"Mine", u"1");
  ReplaceFile("[HKEY_CURRENT_USER\\Software\\Shared]\n.Theirs=sz:2\n");
  std::u16string text;
  TRef<TRegistry> reg = CreateRegistry();
  ASSERT_TRUE(reg->OpenKey(HKEY_CURRENT_USER, u"Software\\Shared", 0));
  EXPECT_FALSE(reg->ReadString(u"Mine", text)) << "the replaced file no longer has it";
  ASSERT_TRUE(reg->ReadString(u"Theirs", text));
  EXPECT_EQ(text, u"2");
  // The write goes through a handle opened before the file was replaced. It has to add to the text
  // now on disk; saving an older copy from memory would drop the Theirs value.
  SetString(key, u"Mine", u"3");
  const std::string file = FileText();
  EXPECT_NE(file.find(".Theirs=sz:2"), std::string::npos) << file;
  EXPECT_NE(file.find(".Mine=sz:3"), std::string::npos) << file;
  reg->Close();
  RegCloseKey(key);
}

TEST_F(RegistryFile, AnUnreadableFileIsNeverWrittenOver) {
  ASSERT_EQ(::mkdir((dir / "registry.ini").c_str(), 0700), 0);  // not a file that can be read
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_WRITE_FAULT);
  EXPECT_EQ(key, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "registry.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(RegistryFile, SubkeysComeOnceInFileOrderWithoutRegardToCase) {
  // Top has no section of its own here. Beta and beta are one key, listed at its first place and
  // in its first spelling; Topper shares the letters but is not below Top; %5D is read back as a
  // closing bracket.
  ReplaceFile(
      "[HKEY_CURRENT_USER\\Top\\Beta\\x]\n[HKEY_CURRENT_USER\\Top\\Alpha]\n[HKEY_CURRENT_USER\\TOP\\beta\\y]\n"
      "[HKEY_CURRENT_USER\\Topper\\No]\n[HKEY_CURRENT_USER\\Top\\with%5Dbracket]\n");
  TRef<TRegistry> reg = CreateRegistry();
  ASSERT_TRUE(reg->OpenKey(HKEY_CURRENT_USER, u"Top", 0)) << "a key exists through its subkeys";
  std::vector<std::u16string> names;
  std::u16string name;
  for (uint32_t i = 0; reg->EnumSubKey(i, name); ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Beta", u"Alpha", u"with]bracket"}));
}

TEST_F(RegistryFile, SavedKeyHoldsItsSubtreeFromItsOwnName) {
  HKEY key = Create(u"Software\\Saved\\Sub");
  SetString(key, u"V", u"w");
  RegCloseKey(key);
  key = Create(u"Software\\Saved");
  TRef<TRegistry> reg = CreateRegistry();
  EXPECT_TRUE(reg->SaveKey(key, dir.WPath("copy.ini")));
  EXPECT_FALSE(reg->SaveKey(key, dir.WPath("copy.ini"))) << "an existing file stays";
  TRef<TIniFile> copy = MakeRef<TIniFile>();
  ASSERT_TRUE(copy->LoadFromFile(dir.WPath("copy.ini")));
  // The saved key holds no values itself but still gets a section, named from Saved on and without
  // the path above it.
  EXPECT_NE(copy->FindSection(u"Saved"), nullptr);
  EXPECT_EQ(copy->ReadString(u"Saved\\Sub", u".V", u"?"), u"sz:w");
  RegCloseKey(key);
}

// Counts what the wrapper closes.
class TCountingRegistry : public TRegistry {
 public:
  int32_t CloseKey(HKEY key) override {
    // The handle is noted first and then really closed by the base class, so the open-key count
    // stays right.
    Closed.push_back(key);
    return TRegistry::CloseKey(key);
  }
  std::vector<HKEY> Closed;
};

TEST_F(RegistryFile, WrapperReadsStringsAndKeepsOneKeyOpen) {
  const std::u16string longName(300, u'k');
  HKEY key = Create((u"Software\\W\\" + longName).c_str());
  RegCloseKey(key);
  key = Create(u"Software\\W");
  SetString(key, u"Text", u"value");
  SetString(key, u"", u"default");
  SetString(key, u"Empty", u"");
  RegCloseKey(key);

  TRef<TCountingRegistry> reg = MakeRef<TCountingRegistry>();
  EXPECT_EQ(reg->ValueSize(u"Text"), -1) << "no key open";
  std::u16string text = u"x";
  EXPECT_FALSE(reg->EnumSubKey(0, text));
  ASSERT_TRUE(reg->OpenKey(HKEY_CURRENT_USER, u"Software\\W", 0));
  const HKEY first = reg->CurrentKey();
  struct Case {
    const char16_t* name;
    bool ok;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"Text", true, u"value"}, {u"", true, u"default"}, {u"Empty", true, u""}, {u"Missing", false, u""}};
  for (const Case& c : cases) {
    // Junk goes in before each read, so a missing value passes only if the call clears the text as
    // well as answering false.
    text = u"junk";
    EXPECT_EQ(reg->ReadString(c.name, text), c.ok) << WideToUTF8(c.name);
    EXPECT_EQ(text, c.text) << WideToUTF8(c.name);
  }
  // An empty string still stores its terminating zero of two bytes, unlike the -1 answered while
  // no key was open.
  EXPECT_EQ(reg->ValueSize(u"Empty"), 2);
  reg->ReadStringDefault(u"Missing", u"fallback", text);
  EXPECT_EQ(text, u"fallback");
  ASSERT_TRUE(reg->EnumSubKey(0, text));
  EXPECT_EQ(text, longName) << "read whole on the second call";

  ASSERT_TRUE(reg->OpenKey(HKEY_CURRENT_USER, u"Software", 0));
  EXPECT_EQ(reg->Closed, std::vector<HKEY>{first});
  EXPECT_EQ(OpenRegistryKeyCount(), 1);
  // A failed open does not keep the previous key: Software is closed too, and the count falls from
  // 1 to 0.
  EXPECT_FALSE(reg->OpenKey(HKEY_CURRENT_USER, u"Software\\Missing", 0));
  EXPECT_FALSE(reg->IsOpen());
  EXPECT_EQ(OpenRegistryKeyCount(), 0);
}

TEST_F(RegistryFile, CodePageFontsRegisterFromTheTableAndNothingWithoutIt) {
  TRef<TFontReplacer> replacer = MakeRef<TFontReplacer>();
  RegisterCodePageFonts(replacer.Get());
  EXPECT_EQ(replacer->FallbackCount(), 0) << "no table here: no entries";

  // Code page 1252 names two fonts, 1253 none and 65001 one, which gives the three entries
  // expected below. The same replacer is used again, so the second call has to read the new file.
  ReplaceFile(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\MIME\\Database\\Codepage\\1252]\n"
      ".FixedWidthFont=sz:Liberation%20Mono\n.ProportionalFont=sz:Liberation%20Sans\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\MIME\\Database\\Codepage\\1253]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\MIME\\Database\\Codepage\\65001]\n"
      ".ProportionalFont=sz:DejaVu%20Sans\n");
  RegisterCodePageFonts(replacer.Get());
  const TFontParams mono = MakeFontParams(u"Liberation Mono", 0, true, 12.0f, TRgbColor{}, TRgbColor{});
  EXPECT_NE(replacer->FindFontItem(mono), nullptr);
  // In table order; the fixed-width font is there for fixed-width runs.
  struct Case {
    const char16_t* name;
    uint8_t proportional;
  };
  const Case cases[] = {{u"Liberation Mono", 0}, {u"Liberation Sans", 1}, {u"DejaVu Sans", 1}};
  ASSERT_EQ(replacer->FallbackCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(replacer->FallbackItem(i)->Font.Name, cases[i].name) << i;
    EXPECT_EQ(replacer->FallbackItem(i)->Font.Size, 12.0f) << i;
    EXPECT_EQ(replacer->FallbackItem(i)->Proportional, cases[i].proportional) << i;
  }
}

TEST(RegistryCreatorHook, AnswersWrapperObjectsByDefault) {
  EXPECT_EQ(RegistryCreator, &CreateRegistry);
  TRef<TRegistry> reg = RegistryCreator();
  ASSERT_TRUE(reg);
  EXPECT_FALSE(reg->IsOpen());
  struct Case {
    uint8_t kind;
    REGSAM rights;
  };
  for (const Case& c : {Case{0, 0x20019}, Case{1, 0x20006}, Case{2, 0xF003F}})
    EXPECT_EQ(RegistryAccess(c.kind), c.rights) << int(c.kind);
  EXPECT_NE(GetRegistryFile().find(u"slidemill/registry.ini"), std::u16string::npos);
}

}  // namespace
}  // namespace slm
