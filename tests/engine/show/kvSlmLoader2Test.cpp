#include "engine/show/kvSlmLoader2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/EngineTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvICCColorProfile.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// A shipped profile that is not sRGB (CreateColorProfile answers the shared sRGB object for one).
const char* const kShippedProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

class ShowColour : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureColorProfiles();
    savedFactory = ColorTransformFactory;
    ColorTransformFactory = ICCColorTransformFactory;
    SetDisplayColorProfile(nullptr, false);
    ShowColorState().ColorManagementAvailable = [](TSlmShowLocator*) { return true; };
  }
  void TearDown() override {
    FinalizeShowLocators();
    ShowColorState() = TShowColorState{};
    SetDisplayColorProfile(nullptr, false);
    ColorTransformFactory = savedFactory;
  }
  // A located show whose Main has the key; the accessor's base folder is the show's folder.
  TSlmShowLocator* Locate(const std::string& value) {
    TFileAccessor* accessor = CreateFileAccessor();
    accessor->SetBaseFolder(UTF8ToWide(folder.Path()));
    return New<TSlmShowLocator>(accessor, true, test::MakeShowDocument({1000}, "ColorManagement=" + value));
  }

  TColorTransformFactory savedFactory = nullptr;
  test::TempDir folder;
};

TEST_F(ShowColour, TheShowsValueChoosesTheDisplayProfile) {
  struct Case {
    const char* value;
    TColorProfile* profile;  // the display profile afterwards
    bool managed;
    bool switchedOn;
  };
  const Case cases[] = {
      {"", SRGBProfile, false, false},
      {"*", VozadIREProfile, false, true},
      {"adobergb", AdobeRGBProfile, true, true},
      {"VozadIRE", VozadIREProfile, true, true},
      {"missing.icc", SRGBProfile, true, true},
  };
  for (const Case& c : cases) {
    ColorTransformFactory = ICCColorTransformFactory;
    SetDisplayColorProfile(nullptr, false);
    TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(Locate(c.value));
    ApplyColorManagement(locator.Get());
    EXPECT_EQ(DisplayColorProfile(), c.profile) << c.value;
    EXPECT_EQ(ShowColorState().ColorManaged, c.managed) << c.value;
    EXPECT_EQ(ColorTransformFactory != nullptr, c.switchedOn) << c.value;
  }
}

TEST_F(ShowColour, AnEmptyValueSwitchesOffEvenWithAForcedProfile) {
  ShowColorState().ForcedProfile = AdobeRGBProfile;
  AdobeRGBProfile->AddRef();
  TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(Locate(""));
  ApplyColorManagement(locator.Get());
  EXPECT_EQ(ColorTransformFactory, nullptr);
  EXPECT_FALSE(ShowColorState().ColorManaged);

  TRef<TSlmShowLocator> other = TRef<TSlmShowLocator>::Adopt(Locate("sRGB"));
  ApplyColorManagement(other.Get());
  EXPECT_EQ(DisplayColorProfile(), AdobeRGBProfile) << "the forced profile wins";
  // Without the host's agreement nothing is applied.
  ShowColorState().ColorManagementAvailable = nullptr;
  SetDisplayColorProfile(nullptr, false);
  ApplyColorManagement(other.Get());
  EXPECT_EQ(DisplayColorProfile(), SRGBProfile);
  EXPECT_FALSE(ShowColorState().ColorManaged);
}

TEST_F(ShowColour, ProfileNamesResolveInsideTheShowOrTheProfileFoldersOnly) {
  ASSERT_TRUE(std::filesystem::exists(kShippedProfile)) << "icc-profiles-free is in scripts/install-deps.sh";
  std::filesystem::copy_file(kShippedProfile, std::filesystem::path(folder.Path()) / "Show Profile.icc");
  test::TempDir outside;
  std::filesystem::copy_file(kShippedProfile, std::filesystem::path(outside.Path()) / "Outside.icc");
  const std::string outsidePath = (std::filesystem::path(outside.Path()) / "Outside.icc").string();
  struct Case {
    std::string value;
    bool loaded;
  };
  const Case cases[] = {
      {"Show Profile.icc", true},
      {"C:\\Windows\\System32\\spool\\drivers\\color\\Show Profile.icc", true},
      {"compatibleWithAdobeRGB1998.icc", true},  // the system's profile folder
      {outsidePath, false},
      {"../" + std::filesystem::path(outside.Path()).filename().string() + "/Outside.icc", false},
      {"..", false},
  };
  for (const Case& c : cases) {
    SetDisplayColorProfile(nullptr, false);
    TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(Locate(c.value));
    ApplyColorManagement(locator.Get());
    EXPECT_EQ(DisplayColorProfile() != SRGBProfile, c.loaded) << c.value;
    EXPECT_TRUE(ShowColorState().ColorManaged) << c.value;
  }
}

TEST_F(ShowColour, PoppingALocatorAppliesTheNextOne) {
  EXPECT_FALSE(PopLocator());
  PushLocator(Locate("AdobeRGB"));
  PushLocator(Locate("VozadIRE"));
  EXPECT_TRUE(PopLocator());
  EXPECT_EQ(DisplayColorProfile(), VozadIREProfile);
  EXPECT_TRUE(PopLocator());
  EXPECT_EQ(DisplayColorProfile(), AdobeRGBProfile);
  EXPECT_NE(ShowColorState().CurrentLocator, nullptr);
  EXPECT_FALSE(PopLocator());
  EXPECT_EQ(ShowColorState().CurrentLocator, nullptr);
}

}  // namespace
}  // namespace slm
