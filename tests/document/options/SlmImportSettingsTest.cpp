#include "document/options/SlmImportSettings.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// Data folders of installed versions side by side, as the per-user application data holds them.
class ImportSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    AllUsersVersionsFolder = [this] { return UTF8ToWide(mRoot / "all-users"); };
    ChooseSettingsFolderHook = [this](const std::vector<std::u16string>& folders, int32_t& chosen) {
      mOffered = folders;
      ++mAsked;
      chosen = mPick < 0 ? static_cast<int32_t>(folders.size()) - 1 : mPick;
      return mAnswer;
    };
  }
  void TearDown() override {
    ChooseSettingsFolderHook = nullptr;
    AllUsersVersionsFolder = nullptr;
  }
  std::string Version(const std::string& name, const std::string& versionLine = "", const std::string& root = "") {
    const std::string folder = (root.empty() ? mRoot.Path() : root) + "/" + name;
    std::filesystem::create_directories(folder + "/sub");
    test::WriteBytes(folder + "/apr.ini", "[Main]\r\nfrom=" + name + "\r\n");
    test::WriteBytes(folder + "/toolbar.ini", "t");
    test::WriteBytes(folder + "/sub/version", "deep");
    std::filesystem::create_directories(folder + "/convertedimages");
    test::WriteBytes(folder + "/convertedimages/a.bin", "x");
    std::filesystem::create_directories(folder + "/ClipProbeCache");
    if (!versionLine.empty()) test::WriteBytes(folder + "/Version", versionLine + "\r\nrest");
    return folder;
  }
  std::vector<std::string> OfferedNames() const {
    std::vector<std::string> names;
    for (const std::u16string& f : mOffered) names.push_back(std::filesystem::path(WideToUTF8(f)).filename().string());
    return names;
  }

  test::TempDir mRoot;
  std::vector<std::u16string> mOffered;
  int mAsked = 0;
  int32_t mPick = -1;
  bool mAnswer = true;
};

TEST_F(ImportSettings, NothingIsOfferedWithoutEarlierFoldersOrWithSettingsAlreadyThere) {
  ImportEarlierSettings(UTF8ToWide(mRoot / "Photavia 9.0"), u"9.0", u"");
  EXPECT_EQ(mAsked, 0);
  Version("Photavia 8.0");
  std::filesystem::create_directories(mRoot / "Photavia 9.0");
  test::WriteBytes(mRoot / "Photavia 9.0/apr.ini", "mine");
  ImportEarlierSettings(UTF8ToWide(mRoot / "Photavia 9.0"), u"9.0", u"");
  EXPECT_EQ(mAsked, 0);
  EXPECT_EQ(test::ReadBytes(mRoot / "Photavia 9.0/apr.ini"), "mine");
}

TEST_F(ImportSettings, VersionsAreOfferedOldestFirstAndNewerOnesNot) {
  Version("9.0");
  Version("9.0 Beta 2");
  Version("9.0 Beta 10");
  Version("10.0 Beta 1", "10.0");
  Version("8.5 Developer");
  std::filesystem::create_directories(mRoot / "all-users");
  const std::string shared = mRoot / "all-users";
  std::filesystem::create_directories(shared + "/7.0");
  test::WriteBytes(shared + "/7.0/apr.ini", "x");
  std::filesystem::create_directories(mRoot / "no settings");
  mAnswer = false;
  ImportEarlierSettings(UTF8ToWide(mRoot / "Photavia 9.0.1"), u"9.0", u"");
  ASSERT_EQ(mAsked, 1);
  EXPECT_EQ(OfferedNames(), (std::vector<std::string>{"8.5 Developer", "7.0", "9.0 Beta 2", "9.0 Beta 10", "9.0"}));
  EXPECT_FALSE(test::Exists(mRoot / "Photavia 9.0.1/apr.ini"));
}

TEST_F(ImportSettings, TheChosenFolderIsCopiedWithoutCachesAndVersionFile) {
  struct Case {
    const char* Label;
    const char* Source;
    const char16_t* Beta;
    bool Toolbar;
  };
  const Case cases[] = {
      {"release build", "9.0 Beta 3", u"", false},
      {"beta of the same version", "9.0 Beta 3", u"9.0 Beta", true},
      {"beta of another version", "8.0 Beta 3", u"9.0 Beta", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string root = mRoot / ("case" + std::to_string(++n));
    Version(c.Source, "8.0", root);
    const std::string target = root + "/Photavia 9.0";
    ImportEarlierSettings(UTF8ToWide(target), u"9.0", c.Beta);
    EXPECT_EQ(test::ReadBytes(target + "/apr.ini"), std::string("[Main]\r\nfrom=") + c.Source + "\r\n") << c.Label;
    EXPECT_EQ(test::Exists(target + "/toolbar.ini"), c.Toolbar) << c.Label;
    EXPECT_FALSE(test::Exists(target + "/convertedimages")) << c.Label;
    EXPECT_FALSE(test::Exists(target + "/ClipProbeCache")) << c.Label;
    EXPECT_FALSE(test::Exists(target + "/Version")) << c.Label;
    EXPECT_EQ(test::ReadBytes(target + "/sub/version"), "deep") << c.Label;
  }
}

TEST(ImportSettingsOrder, NaturalOrderAndVersionFiles) {
  struct Case {
    const char16_t* A;
    const char16_t* B;
    int32_t Expected;
  };
  const Case cases[] = {{u"a2", u"a10", -1}, {u"A10", u"a9", 1}, {u"abc", u"ABC", 0}, {u"x007", u"x7", 0},
                        {u"9.0 Beta 2", u"9.0 Beta 1000000", -1}, {u"b", u"a1", 1}};
  for (const Case& c : cases)
    EXPECT_EQ(CompareNaturalText(c.A, c.B), c.Expected) << WideToUTF8(c.A) << " " << WideToUTF8(c.B);
  test::TempDir dir;
  struct VersionCase {
    const char* Line;
    bool Newer;
  };
  const VersionCase versions[] = {{"10.0", true}, {"9.0", false}, {"8.1", false}, {"9.1 Beta", true}, {"garbage", false}};
  for (const VersionCase& v : versions) {
    test::WriteBytes(dir / "Version", std::string(v.Line) + "\n");
    EXPECT_EQ(IsNewerVersionFolder(u"9.0", UTF8ToWide(dir / "Version")), v.Newer) << v.Line;
  }
  EXPECT_FALSE(IsNewerVersionFolder(u"9.0", UTF8ToWide(dir / "missing")));
}

}  // namespace
}  // namespace slm
