/*
 * Exercises the icon helpers through replaceable function pointers. A recording loader logs the
 * location, exact flag and size of each request and answers with a bitmap made on the spot, so the
 * fallback and sizing cases need no real icons. The fixture saves the pointers before each test
 * and puts them back afterwards; the log is shared by the whole file, so the table-driven tests
 * clear it before each case.
 */
#include "toolkit/lists/kvIconUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/desktop/winExtCommon.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

struct TLoadCall {
  std::u16string Location;
  int32_t Exact, Width, Height;
};
std::vector<TLoadCall> gIconLoads;
// Locations naming "none" load nothing; others give an image of the asked size.
TImage* RecordingLoader(const std::u16string& location, int32_t exact, int32_t width, int32_t height) {
  gIconLoads.push_back({location, exact, width, height});
  if (location.find(u"none") != std::u16string::npos) return nullptr;
  // A zero side becomes 16 here, while the log above keeps the size as it was asked.
  return ImageFromBitmap(New<TDirectBitmap>(width == 0 ? 16 : width, height == 0 ? 16 : height, FormatA8R8G8B8),
                         true, u"");
}
// The "none" in the result makes RecordingLoader return null, so the lookup by path is logged but
// fails and the extension gets its turn.
std::u16string PathLocationNone(const std::u16string& path) { return u"none:" + path; }
std::u16string ExtensionLocation(const std::u16string& ext) { return u"ext:" + ext; }

class IconUtils : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    mLoad = LoadIconImage;
    mPath = PathIconLocation;
    mExt = ExtensionIconLocation;
    gIconLoads.clear();
  }
  void TearDown() override {
    LoadIconImage = mLoad;
    PathIconLocation = mPath;
    ExtensionIconLocation = mExt;
    // The sizes test ends at 120 dpi, which would otherwise carry over into later tests.
    SetScreenPixelsPerInch(96);
    test::ControlsTest::TearDown();
  }

 private:
  TLoadIconImageFunc mLoad;
  TIconLocationFunc mPath, mExt;
};

TEST_F(IconUtils, WithoutAPlatformUnitTheHelpersAnswerEmpty) {
  EXPECT_EQ(PathIconLocation(u"/x"), u"");
  EXPECT_EQ(LoadIconImage(u"x,1", 0, 16, 16), nullptr);
  // Starts non-empty to prove that a failed call clears the text.
  std::u16string text = u"stale";
  EXPECT_FALSE(FolderInfoText(u"/x", text));
  EXPECT_EQ(text, u"");
  EXPECT_EQ(PathIconLocationAndTip, nullptr);
  EXPECT_EQ(std::u16string(kDefaultIconLocations[0]), u"%SystemRoot%\\system32\\imageres.dll,-98");
  EXPECT_EQ(std::u16string(kDefaultIconLocations[6]), u"%SystemRoot%\\system32\\imageres.dll,-4");
}

TEST_F(IconUtils, FileIconsFallBackToTheExtensionOfAnExistingFile) {
  test::TempDir dir;
  test::WriteBytes(dir / "photo.jpg", "x");
  test::WriteBytes(dir / "README", "x");
  LoadIconImage = &RecordingLoader;
  PathIconLocation = &PathLocationNone;
  ExtensionIconLocation = &ExtensionLocation;
  struct Case {
    const char* Name;
    std::u16string File;
    int32_t Width, Height;
    bool WantImage;
    size_t WantLoads;
  };
  // WantLoads shows how far the lookup gets: 2 is the path and then the extension, 1 is the path
  // alone because the file is missing or has no extension, and 0 means an empty size was turned
  // away before any load.
  const Case cases[] = {
      {"existing file with an extension", dir.WPath("photo.jpg"), 16, 16, true, 2},
      {"missing file", dir.WPath("gone.jpg"), 16, 16, false, 1},
      {"no extension", dir.WPath("README"), 16, 16, false, 1},
      {"zero width", dir.WPath("photo.jpg"), 0, 16, false, 0},
      {"zero height", dir.WPath("photo.jpg"), 16, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    gIconLoads.clear();
    TImage* image = FileIconImage(c.File, c.Width, c.Height);
    EXPECT_EQ(image != nullptr, c.WantImage);
    // Must stop the test on a mismatch, since the check below indexes the second entry.
    ASSERT_EQ(gIconLoads.size(), c.WantLoads);
    for (const TLoadCall& call : gIconLoads) EXPECT_EQ(call.Exact, 1);
    if (c.WantLoads == 2) {
      EXPECT_EQ(gIconLoads[1].Location, u"ext:.jpg");
    }
    if (image) image->Free();
  }
}

TEST_F(IconUtils, IconSizesDefaultToTheScreen) {
  LoadIconImage = &RecordingLoader;
  struct Case {
    const char* Name;
    std::u16string Location;
    int32_t Dpi, Width, Height;
    int32_t WantLoadW, WantLoadH, WantW, WantH;
  };
  // The default side is 32 at 96 dpi and grows with the resolution: 32 * 144 / 96 = 48 and 32 *
  // 120 / 96 = 40. A width of -1 counts as not given, like 0.
  const Case cases[] = {
      {"given sizes", u"a,1", 96, 20, 24, 20, 24, 20, 24},
      {"default at 96 dpi", u"a,1", 96, 0, 0, 32, 32, 32, 32},
      {"default at 144 dpi", u"a,1", 144, -1, 0, 48, 48, 48, 48},
      {"height follows the width", u"a,1", 96, 20, 0, 20, 20, 20, 20},
      {"nothing loaded keeps the asked size", u"none", 120, 0, 0, 40, 40, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Has to come before GetIconImage, which takes its default size from the current resolution.
    SetScreenPixelsPerInch(c.Dpi);
    gIconLoads.clear();
    TIconImageInfo info;
    GetIconImage(c.Location, c.Width, c.Height, info);
    ASSERT_EQ(gIconLoads.size(), 1u);
    EXPECT_EQ(gIconLoads[0].Exact, 0);
    EXPECT_EQ(gIconLoads[0].Width, c.WantLoadW);
    EXPECT_EQ(gIconLoads[0].Height, c.WantLoadH);
    EXPECT_EQ(info.Width, c.WantW);
    EXPECT_EQ(info.Height, c.WantH);
    if (info.Image) info.Image->Free();
  }
}

}  // namespace
}  // namespace slm
