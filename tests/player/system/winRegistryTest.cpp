/*
 * These tests run the registry class against a registry kept in a file, so keys made under
 * HKEY_LOCAL_MACHINE land in the test's own folder. The fixture switches to that file before each
 * test and, afterwards, shuts the API gate, switches back and counts the handles still open. Keys
 * are made through the raw API first, because OpenKey on a missing key fails instead of making it.
 */
#include "player/system/winRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "toolkit/system/winRegistryStore.h"

namespace slm::winreg {
namespace {

// The registry in a fresh file for each test, the user's one afterwards.
class PlayerRegistry : public ::testing::Test {
 protected:
  void SetUp() override { SetRegistryFile(dir.WPath("registry.ini")); }
  // The gate is shut before the registry file is changed, and the handles are counted last, so a
  // key still held by then fails the test that left it.
  void TearDown() override {
    FinalizeRegApiGate();
    SetRegistryFile(u"");
    EXPECT_EQ(OpenRegistryKeyCount(), 0) << "a key was left open";
  }
  // A failed ASSERT leaves just this helper and not the calling test. The handle is closed at
  // once, or TearDown would count it as left open.
  void MakeKey(const char16_t* path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  test::TempDir dir;
};

TEST_F(PlayerRegistry, ValuesRoundTripAndTheLastCharacterOfAStringSurvives) {
  MakeKey(u"SOFTWARE\\Driver");
  EXPECT_TRUE(TRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Driver"));
  EXPECT_FALSE(TRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nothing"));
  TRef<TRegistry> reg = MakeRef<TRegistry>();
  ASSERT_TRUE(reg->OpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Driver", kAccessAll));
  const std::vector<uint8_t> bytes{146, 82, 146, 96};
  EXPECT_TRUE(reg->WriteBinary(u"_Show.scr:D3D_60461791", bytes));
  EXPECT_TRUE(reg->WriteString(u"Device Description", u"Display \U0001F600 adapter"));
  EXPECT_EQ(reg->GetDataSize(u"_Show.scr:D3D_60461791"), 4);
  // "Display " and " adapter" have 8 units each and the emoji is a surrogate pair: 8 + 2 + 8 = 18
  // units of two bytes.
  EXPECT_EQ(reg->GetDataSize(u"Device Description"), 2 * 18);  // no terminating zero is written
  std::vector<uint8_t> read;
  EXPECT_TRUE(reg->ReadBinary(u"_Show.scr:D3D_60461791", read));
  EXPECT_EQ(read, bytes);
  std::u16string text;
  ASSERT_TRUE(reg->ReadString(u"Device Description", text));
  EXPECT_EQ(text, u"Display \U0001F600 adapter");
  // A value written with its terminating zero reads without it.
  const std::u16string zeroEnded(u"NV\0", 3);
  // Six bytes are the units N, V and zero. The string was built with an explicit length of 3,
  // since a plain literal would stop at the zero.
  ASSERT_TRUE(reg->WriteValue(u"Zero", REG_SZ, 6, reinterpret_cast<const uint8_t*>(zeroEnded.data())));
  ASSERT_TRUE(reg->ReadString(u"Zero", text));
  EXPECT_EQ(text, u"NV");
  EXPECT_TRUE(reg->ValueExists(u"Zero"));
  EXPECT_TRUE(reg->DeleteValue(u"Zero"));
  EXPECT_FALSE(reg->ValueExists(u"Zero"));
  EXPECT_FALSE(reg->DeleteValue(u"Zero"));
  EXPECT_FALSE(reg->ReadString(u"Zero", text));
  // The variable still held "NV" from the read above, so this shows that a failed read empties its
  // output.
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(reg->ReadBinary(u"Zero", read));
  EXPECT_TRUE(read.empty());
  // A missing value answers -1, which no real size can be.
  EXPECT_EQ(reg->GetDataSize(u"Zero"), -1);
  // Written values are in the file: a new object on a new gate reads them.
  reg->CloseKey();
  FinalizeRegApiGate();
  ASSERT_TRUE(reg->OpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Driver", kAccessRead));
  EXPECT_TRUE(reg->ReadBinary(u"_Show.scr:D3D_60461791", read));
  EXPECT_EQ(read, bytes);
  // Read access refuses changes.
  EXPECT_FALSE(reg->WriteBinary(u"other", bytes));
}

TEST_F(PlayerRegistry, WithoutAnOpenKeyEverythingAnswersFailure) {
  TRef<TRegistry> reg = MakeRef<TRegistry>();
  EXPECT_FALSE(reg->OpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", kAccessRead));
  EXPECT_FALSE(reg->IsOpen());
  std::u16string text;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(reg->GetDataSize(u"x"), -1);
  EXPECT_FALSE(reg->ReadString(u"x", text));
  EXPECT_FALSE(reg->ReadBinary(u"x", bytes));
  EXPECT_FALSE(reg->WriteString(u"x", u"y"));
  EXPECT_FALSE(reg->WriteBinary(u"x", {1}));
  EXPECT_FALSE(reg->DeleteValue(u"x"));
  EXPECT_FALSE(reg->ValueExists(u"x"));
  // Closing with no key open has to be accepted too.
  reg->CloseKey();
}

TEST_F(PlayerRegistry, OpeningAnotherKeyClosesTheFirst) {
  MakeKey(u"A");
  MakeKey(u"B");
  TRef<TRegistry> reg = MakeRef<TRegistry>();
  ASSERT_TRUE(reg->OpenKey(HKEY_LOCAL_MACHINE, u"A", kAccessAll));
  EXPECT_EQ(OpenRegistryKeyCount(), 1);
  ASSERT_TRUE(reg->OpenKey(HKEY_LOCAL_MACHINE, u"B", kAccessWrite));
  EXPECT_EQ(OpenRegistryKeyCount(), 1);
  EXPECT_TRUE(reg->WriteString(u"v", u"b"));
  // C was never made, so this open fails, yet it has already closed B: the count drops to 0 and
  // the object is left without a key.
  EXPECT_FALSE(reg->OpenKey(HKEY_LOCAL_MACHINE, u"C", kAccessAll));
  EXPECT_EQ(OpenRegistryKeyCount(), 0);
}

}  // namespace
}  // namespace slm::winreg
