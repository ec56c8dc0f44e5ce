/*
 * Tests how a located show sets up colour management and file access. In the first half a locator
 * built from a ColorManagement value is applied, directly or through the locator stack, and the
 * resulting global display profile, transform factory and show state are checked. The middle part
 * feeds single lines to the two table parsers. The rest writes a project to a temporary folder,
 * opens it and reads files and pictures through the locator's accessor, which is where the tables
 * take effect. Much of this state is global, so the fixtures reset it after each test.
 */
#include "engine/show/kvSlmLoader2.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "engine/EngineTestSupport.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvICCColorProfile.h"
#include "imaging/pixels/kvImage.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

// A shipped profile that is not sRGB (CreateColorProfile answers the shared sRGB object for one).
const char* const kShippedProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Keeps the global colour state apart between tests: SetUp saves the transform factory and
// installs the ICC one, TearDown puts the saved one back. Setting a null display profile returns
// it to sRGB. The availability callback must agree, or ApplyColorManagement applies nothing.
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
    // The caller receives the reference made by New and must adopt it or pass it to PushLocator.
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
  // An empty value switches the transforms off. "*" selects VozadIREProfile and keeps the factory,
  // yet the show doesn't count as managed. Names match in any letter case, as "adobergb" shows. A
  // profile that can't be found leaves sRGB in place but still counts as managed.
  const Case cases[] = {
      {"", SRGBProfile, false, false},
      {"*", VozadIREProfile, false, true},
      {"adobergb", AdobeRGBProfile, true, true},
      {"VozadIRE", VozadIREProfile, true, true},
      {"missing.icc", SRGBProfile, true, true},
  };
  for (const Case& c : cases) {
    // An empty value leaves the factory null, so each round starts again from the ICC factory and
    // the default profile.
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
  // ForcedProfile is a plain assignment, so the reference it holds is counted by hand.
  AdobeRGBProfile->AddRef();
  TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(Locate(""));
  // The empty value is decisive before the forced profile is considered, so the factory ends up
  // null even though a profile is forced.
  ApplyColorManagement(locator.Get());
  EXPECT_EQ(ColorTransformFactory, nullptr);
  EXPECT_FALSE(ShowColorState().ColorManaged);

  TRef<TSlmShowLocator> other = TRef<TSlmShowLocator>::Adopt(Locate("sRGB"));
  ApplyColorManagement(other.Get());
  EXPECT_EQ(DisplayColorProfile(), AdobeRGBProfile) << "the forced profile wins";
  // Without the host's agreement nothing is applied.
  ShowColorState().ColorManagementAvailable = nullptr;
  // Clears the profile left by the previous call. Otherwise the check below would see AdobeRGB
  // whether or not this call applied anything.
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
  // The Windows path loads because its last part, "Show Profile.icc", lies in the show's folder.
  // The absolute path and the "../" path both point at a file that exists, but outside the show
  // and profile folders, so neither loads. ".." names no file at all.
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
    // A value that doesn't load leaves the display at sRGB, so any other profile means the file
    // was loaded. The show counts as managed either way.
    EXPECT_EQ(DisplayColorProfile() != SRGBProfile, c.loaded) << c.value;
    EXPECT_TRUE(ShowColorState().ColorManaged) << c.value;
  }
}

// Locators come back last in, first out. After pushing AdobeRGB and VozadIRE, the first pop
// applies VozadIRE and the second AdobeRGB. A pop with nothing left returns false and also clears
// CurrentLocator, so the last show doesn't stay current.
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

TEST_F(ShowColour, AShowWithoutColourManagementDoesNotSwitchItOffForTheNextShow) {
  ColorTransformFactory = ICCColorTransformFactory;
  TRef<TSlmShowLocator> plain = TRef<TSlmShowLocator>::Adopt(Locate(""));
  ApplyColorManagement(plain.Get());
  EXPECT_EQ(ColorTransformFactory, nullptr);
  TRef<TSlmShowLocator> managed = TRef<TSlmShowLocator>::Adopt(Locate("AdobeRGB"));
  ApplyColorManagement(managed.Get());
  // The plain show had set the factory to null, and nothing in the test restores it, so applying
  // the managed show must install it again.
  EXPECT_EQ(ColorTransformFactory, ICCColorTransformFactory);
  EXPECT_EQ(DisplayColorProfile(), AdobeRGBProfile);
}

// --- the show's tables ------------------------------------------------------------------------------

TEST(ShowTables, FileMapLinesSplitAtTheFirstEqualsOutsideQuotes) {
  struct Case {
    std::u16string line;
    bool valid;
    std::u16string name, target;
  };
  // The leading semicolon and the quotes are optional, and blanks around either part are dropped.
  // In ;"x=y.jpg"=item2.jpg the first equals sign is inside quotes, so the split falls at the
  // second and the name is x=y.jpg. An unclosed quote hides every later equals sign, which leaves
  // no split. An empty name or target makes the line invalid, even when the name is written as "".
  const Case cases[] = {
      {u";\"a b.jpg\"=\"item7.jpg\"", true, u"a b.jpg", u"item7.jpg"},
      {u"  plain.png = item1.png ", true, u"plain.png", u"item1.png"},
      {u";\"x=y.jpg\"=item2.jpg", true, u"x=y.jpg", u"item2.jpg"},
      {u";\"a.jpg\"=\"b=c.jpg\"", true, u"a.jpg", u"b=c.jpg"},
      {u";no-equals.jpg", false, u"", u""},
      {u";name.jpg=", false, u"", u""},
      {u";=target.jpg", false, u"", u""},
      {u"; \"\" =target.jpg", false, u"", u""},
      {u";\"unclosed=target.jpg", false, u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string name, target;
    EXPECT_EQ(ParseFileMapLine(c.line, name, target), c.valid) << WideToUTF8(c.line);
    if (!c.valid) continue;
    EXPECT_EQ(name, c.name) << WideToUTF8(c.line);
    EXPECT_EQ(target, c.target) << WideToUTF8(c.line);
  }
}

TEST(ShowTables, OnlyTheFourUprightTurnsCountInRotationLines) {
  struct Case {
    std::u16string line;
    bool valid;
    std::u16string name;
    uint8_t orientation;
  };
  // Stricter than the file map: the semicolon and the quotes around the name are both required.
  // The turn must be exactly 1, 3, 6 or 8, so 66 is refused rather than read as 6, and 2 is
  // refused although it is a single digit.
  const Case cases[] = {
      {u";\"a.jpg\"=6", true, u"a.jpg", 6},   {u";\"b b.png\"=3", true, u"b b.png", 3},
      {u";\"c.jpg\"=8", true, u"c.jpg", 8},   {u";\"d.jpg\"=1", true, u"d.jpg", 1},
      {u";\"e.jpg\"=2", false, u"", 0},       {u";\"f.jpg\"=66", false, u"", 0},
      {u";\"\"=6", false, u"", 0},            {u"\"g.jpg\"=6", false, u"", 0},
      {u";h.jpg=6", false, u"", 0},            {u";\"i.jpg\"=", false, u"", 0},
  };
  for (const Case& c : cases) {
    std::u16string name;
    uint8_t orientation = 0;
    EXPECT_EQ(ParseRotationLine(c.line, name, orientation), c.valid) << WideToUTF8(c.line);
    if (!c.valid) continue;
    EXPECT_EQ(name, c.name) << WideToUTF8(c.line);
    EXPECT_EQ(orientation, c.orientation) << WideToUTF8(c.line);
  }
}

// --- shows in file mode -------------------------------------------------------------------------------

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char can hold for non-ASCII bytes.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Opening a project can change the process-wide path macros as well as the show state, so TearDown
// resets both.
class ProjectShow : public ::testing::Test {
 protected:
  void SetUp() override { InstallSlideImagingServices(); }
  void TearDown() override {
    FinalizeShowLocators();
    ShowColorState() = TShowColorState{};
    ResetPathModifiers();
  }
  // The project "show.slm" of the folder with these Main keys and further sections.
  std::u16string WriteProject(const std::string& mainKeys, const std::string& sections = "") {
    test::WriteBytes(folder / "show.slm", "[Main]\nSlmVersion=9.2.0\n" + mainKeys + "\n" + sections);
    return folder.WPath("show.slm");
  }
  test::TempDir folder;
};

TEST_F(ProjectShow, MappedNamesOpenTheirReplacementsInAnyLetterCase) {
  test::WriteBytes(folder / "item7.jpg", "seven");
  test::WriteBytes(folder / "own.jpg", "own");
  test::WriteBytes(folder / "box.zip", "container");
  // Only the first line is a usable mapping. The other two lack an equals sign or a target, and
  // the project must still open with the good mapping in force.
  const std::u16string project = WriteProject("", "[FileMap]\n;\"" + (folder / "a b.jpg") + "\"=" +
                                                       (folder / "item7.jpg") + "\nbroken line\n;empty=\n");
  TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(OpenProjectShow(project));
  ASSERT_TRUE(locator);
  EXPECT_EQ(locator->Version, u"9.2.0");
  EXPECT_EQ(locator->DocumentName, project);
  EXPECT_FALSE(locator->IsPacked);
  struct Case {
    std::string name, bytes;
  };
  // "a b.jpg" is never written to disk, so "seven" can only come through the mapping to item7.jpg.
  // The upper-case variant changes the folder part too, so the whole path is compared without
  // regard to case. A name with "|" opens the container before the bar and yields the container's
  // own bytes. "<nil>" stands for no stream.
  const Case cases[] = {
      {folder / "a b.jpg", "seven"},
      {Upper(folder / "a b.jpg"), "seven"},
      {folder / "own.jpg", "own"},
      {folder / "box.zip|inner/picture.png", "container"},
      {folder / "missing.jpg", "<nil>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::TakeStreamText(locator->Accessor->OpenStream(UTF8ToWide(c.name))), c.bytes) << c.name;
  ASSERT_NE(locator->GetSource(), nullptr);
  EXPECT_EQ(locator->GetSource(), locator->GetSource()) << "made once";
}

TEST_F(ProjectShow, RecordedTurnsTurnPicturesAsTheyLoad) {
  // Under CI a missing convert fails the test, while elsewhere the next line skips it.
  ASSERT_TRUE(test::HaveTools({"convert"}) || !test::UnderCi()) << "ImageMagick is in scripts/install-deps.sh";
  if (!test::HaveTools({"convert"})) GTEST_SKIP() << "no ImageMagick";
  for (const char* name : {"turned.bmp", "half.bmp", "plain.bmp", "odd.bmp"})
    ASSERT_EQ(test::RunOutput({"convert", "-size", "400x300", "xc:red", folder / name}), "");
  // The table says TURNED.bmp while the file is turned.bmp, so this lookup ignores case too. The
  // value 2 for odd.bmp isn't an accepted turn, and its line has no effect.
  const std::u16string project = WriteProject("", "[RotationState]\n;\"" + (folder / "TURNED.bmp") + "\"=6\n;\"" +
                                                      (folder / "half.bmp") + "\"=3\n;\"" + (folder / "odd.bmp") + "\"=2\n");
  TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(OpenProjectShow(project));
  ASSERT_TRUE(locator);
  struct Case {
    const char* name;
    int32_t width, height;
  };
  // Turn 6 swaps the sides, so 400 by 300 loads as 300 by 400. Turn 3 is a half turn and keeps the
  // size.
  const Case cases[] = {{"turned.bmp", 300, 400}, {"half.bmp", 400, 300}, {"plain.bmp", 400, 300}, {"odd.bmp", 400, 300}};
  for (const Case& c : cases) {
    TRef<TImage> picture = TRef<TImage>::Adopt(locator->Accessor->LoadImage(UTF8ToWide(folder / c.name)));
    ASSERT_TRUE(picture) << c.name;
    EXPECT_EQ(picture->Width(), c.width) << c.name;
    EXPECT_EQ(picture->Height(), c.height) << c.name;
  }
}

TEST_F(ProjectShow, ThePublishedProgramsFolderAndPathMacrosComeFromTheProject) {
  test::WriteBytes(folder / "styles-here.txt", "x");
  const std::u16string project =
      WriteProject("opt_exefn=C:\\Shows\\Holiday\\holiday.exe",
                   "[PathModifiers]\nCount=1\nEnv0=%mine%\nPath0=" + folder.Path() + "\nDef0=1\n");
  TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(OpenProjectShow(project));
  ASSERT_TRUE(locator);
  // The base folder is the folder part of opt_exefn, with backslashes turned into slashes and a
  // closing slash kept, and not the folder where the project lies.
  EXPECT_EQ(WideToUTF8(locator->Accessor->BaseFolder()), "C:/Shows/Holiday/");
  EXPECT_EQ(test::TakeStreamText(locator->Accessor->OpenStream(u"%mine%/styles-here.txt")), "x");
  EXPECT_EQ(test::TakeStreamText(locator->Accessor->OpenStream(u"%styles%/styles-here.txt")), "<nil>")
      << "the project's list replaces the start-up macros";
}

TEST_F(ProjectShow, MissingOrUnreadableProjectsOpenNothing) {
  EXPECT_EQ(OpenProjectShow(folder.WPath("absent.slm")), nullptr);
  // A directory with a project's name exists but can't be read as a file, which is a different
  // failure from a missing one.
  std::filesystem::create_directory(folder / "folder.slm");
  EXPECT_EQ(OpenProjectShow(folder.WPath("folder.slm")), nullptr);
}

// The replacement is given only when the asked path equals ExeNameSource. With no source set, or
// for another program, the answer is false.
TEST_F(ProjectShow, ThePublishedProgramOfAProjectStandsForIt) {
  std::u16string target;
  EXPECT_FALSE(ExeNameReplacement(u"/shows/holiday", target));
  ShowColorState().ExeNameSource = u"/shows/holiday";
  ShowColorState().ExeNameTarget = u"/projects/holiday.slm";
  EXPECT_FALSE(ExeNameReplacement(u"/shows/other", target));
  ASSERT_TRUE(ExeNameReplacement(u"/shows/holiday", target));
  EXPECT_EQ(target, u"/projects/holiday.slm");
  FinalizeShowLocators();
  EXPECT_FALSE(ExeNameReplacement(u"/shows/holiday", target)) << "forgotten at the end";
}

}  // namespace
}  // namespace slm
