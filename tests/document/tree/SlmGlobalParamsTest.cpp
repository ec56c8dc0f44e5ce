/*
 * Checks how show-wide defaults for fit mode, zoom and shadow reach the main picture of a slide.
 * FindMainImageObject picks the picture by its number, CountKeyPoints tells whether it is
 * animated, and the three Apply functions change it when it has exactly one keyframe. Fit mode and
 * shadow are written to the picture itself, the zoom to its keyframe. The tests use small slides
 * built from text and compare single keys or the whole document's text, and the last one opens an
 * old project to see the same results after conversion.
 */
#include "document/tree/SlmGlobalParams.h"

#include <gtest/gtest.h>

#include <string>

#include "document/convert/ConvertTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

// A slide whose numbered picture has the given keyframes; a text object with a lower number would
// not count, and the unnumbered picture before it is not the main object.
constexpr char kSlide[] =
    "[Slide1]\n"
    "object Root:Root\n"
    "  object Loose:Image\n    ImageName=loose.jpg\n    object KeyPoint1:KeyPoint\n    end\n  end\n"
    "  object Title:Text\n    ImageIndex=0\n  end\n"
    "  object Photo:Image\n    ImageIndex=1\n    ImageName=photo.jpg\n%KEYS%  end\n"
    "end\n";

std::string SlideWithKeys(int keys) {
  std::string k;
  // The type is in lower case here and KeyPoint elsewhere, so counting has to ignore case.
  for (int i = 1; i <= keys; ++i) k += "    object KeyPoint" + std::to_string(i) + ":keypoint\n    end\n";
  std::string text = kSlide;
  // 6 is the length of the marker. With no keys it is replaced by nothing, which leaves a picture
  // without keyframes.
  text.replace(text.find("%KEYS%"), 6, k);
  return text;
}

// Document owns the tree; Root and Photo point into it and are valid while the reference is held,
// so they travel together.
struct TSlide {
  TRef<TIniFile> Document;
  TIniList* Root = nullptr;
  TIniObject* Photo = nullptr;
};

TSlide MakeSlide(int keys) {
  TSlide s;
  s.Document = TRef<TIniFile>::Adopt(test::LoadIniText(SlideWithKeys(keys)));
  s.Root = test::NodeAt(s.Document->FindSection(u"Slide1"), u"Root");
  s.Photo = test::NodeAt(s.Root, u"Photo");
  return s;
}

// Tells a missing key from one that is stored empty, a difference the shadow test depends on.
std::string Key(TIniList* node, const char16_t* key) {
  TIniItem* item = FindKey(node, key);
  return item == nullptr ? "<none>" : WideToUTF8(item->GetValue());
}

TEST(MainObjectDefaults, TheNumberedPictureWithOneKeyframeIsTheOneChanged) {
  TSlide s = MakeSlide(1);
  ASSERT_NE(s.Photo, nullptr);
  // Loose comes first but has no number, and Title has the lower number but is a text, so Photo
  // with number 1 is chosen.
  EXPECT_EQ(FindMainImageObject(s.Root), s.Photo);
  TIniObject* first = nullptr;
  EXPECT_EQ(CountKeyPoints(s.Photo, first), 1);
  EXPECT_EQ(first, test::NodeAt(s.Photo, u"KeyPoint1"));

  struct Case {
    int32_t Mode;
    const char* FitMode;
  };
  // Mode 1 alone means Cover; 0, 2 and a value out of range such as -7 give PlaceInto.
  for (const Case c : {Case{1, "Cover"}, Case{2, "PlaceInto"}, Case{0, "PlaceInto"}, Case{-7, "PlaceInto"}}) {
    ApplyGlobalFitModeToMainObject(s.Root, c.Mode);
    EXPECT_EQ(Key(s.Photo, u"FitMode"), c.FitMode) << "mode " << c.Mode;
  }
  ApplyGlobalZoomToMainObject(s.Root, 60);
  EXPECT_EQ(Key(first, u"ScaleX"), "60");
  EXPECT_EQ(Key(first, u"ScaleY"), "60");
  // Nothing else took the defaults.
  TIniObject* loose = test::NodeAt(s.Root, u"Loose");
  EXPECT_EQ(Key(loose, u"FitMode"), "<none>");
  EXPECT_EQ(Key(test::NodeAt(loose, u"KeyPoint1"), u"ScaleX"), "<none>");
}

TEST(MainObjectDefaults, ShadowKeysAreCopiedAsStoredAndMissingOnesComeEmpty) {
  TSlide s = MakeSlide(1);
  TRef<TIniFile> project = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\nopt_global_ShadowEnable=1\nopt_global_ShadowSize=7.50\nopt_global_ShadowOpacity=80\n"
      "opt_global_ShadowDistance=3\nopt_global_ShadowAngle=-45\nopt_global_ShadowSpreadIndex=2\n"));
  // The project has no shadow colour, so this red must be gone afterwards: a missing key is copied
  // as an empty text and does not leave the old value.
  s.Photo->WriteString(u"ShadowColor", u"255,0,0");
  ApplyGlobalShadowToMainObject(s.Root, project->FindSection(u"Main"));
  struct Case {
    const char16_t* Key;
    const char* Value;
  };
  // Values are copied as text and not as numbers, so "7.50" keeps its last zero.
  const Case cases[] = {{u"ShadowEnable", "1"},   {u"ShadowSize", "7.50"},  {u"ShadowColor", ""},
                        {u"ShadowOpacity", "80"}, {u"ShadowDistance", "3"}, {u"ShadowAngle", "-45"},
                        {u"ShadowSpreadIndex", "2"}};
  for (const Case& c : cases) EXPECT_EQ(Key(s.Photo, c.Key), c.Value) << WideToUTF8(c.Key);
}

TEST(MainObjectDefaults, AnimatedOrMissingMainObjectsAreLeftAlone) {
  TRef<TIniFile> project = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\nopt_global_ShadowEnable=1\n"));
  // The numbers on either side of the single keyframe that the defaults need: none and two.
  for (int keys : {0, 2}) {
    TSlide s = MakeSlide(keys);
    // Comparing the whole text catches a write to any object, not just to the picture.
    const std::string before = test::IniText(s.Document.Get());
    ApplyGlobalFitModeToMainObject(s.Root, 1);
    ApplyGlobalZoomToMainObject(s.Root, 60);
    ApplyGlobalShadowToMainObject(s.Root, project->FindSection(u"Main"));
    EXPECT_EQ(test::IniText(s.Document.Get()), before) << keys << " keyframes";
  }
  // No numbered picture or video: nothing is the main object.
  TRef<TIniFile> plain = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Slide1]\nobject Root:Root\n  object Loose:Image\n    object KeyPoint1:KeyPoint\n    end\n  end\nend\n"));
  TIniList* root = test::NodeAt(plain->FindSection(u"Slide1"), u"Root");
  const std::string before = test::IniText(plain.Get());
  EXPECT_EQ(FindMainImageObject(root), nullptr);
  ApplyGlobalZoomToMainObject(root, 60);
  ApplyGlobalFitModeToMainObject(root, 1);
  EXPECT_EQ(test::IniText(plain.Get()), before);
  // A missing root or project section is accepted and does nothing.
  ApplyGlobalZoomToMainObject(nullptr, 60);
  ApplyGlobalShadowToMainObject(nullptr, nullptr);
  TIniObject* none = nullptr;
  // Counting without an object gives 0 and leaves the output pointer null.
  EXPECT_EQ(CountKeyPoints(nullptr, none), 0);
  EXPECT_EQ(none, nullptr);
}

// The whole road of an old project: the file opens through the converters, and the show-wide zoom
// and shadow of the oldest format reach each slide's picture.
TEST(MainObjectDefaults, OldProjectsOpenWithTheShowZoomAndShadowOnTheirPictures) {
  // The percent of 80 becomes the scale of both axes in the keyframe, and the global shadow keys
  // become the picture's own. The second slide has no ShowPic key and must get the same defaults
  // as the first.
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=3\r\nopt_slidescount=2\r\nopt_scr_full=1\r\nopt_scrpercent=80\r\nopt_Shadow=1\r\n"
      "opt_global_ShadowSize=6\r\nopt_global_ShadowColor=0,0,0\r\n\r\n"
      "[Slide1]\r\nShowPic=1\r\nPicture=a.jpg\r\n\r\n[Slide2]\r\nPicture=b.jpg\r\n");
  ASSERT_TRUE(opened.Document);
  EXPECT_TRUE(opened.Converted);
  for (const char16_t* name : {u"Slide1", u"Slide2"}) {
    TIniSection* slide = opened.Document->FindSection(name);
    ASSERT_NE(slide, nullptr);
    // The search starts from the section here, not from the root object as in the tests above.
    TIniObject* main = FindMainImageObject(slide);
    ASSERT_NE(main, nullptr) << WideToUTF8(name) << ": the slide's picture is not its main object";
    TIniObject* key = nullptr;
    // Checked first because the scales below are read from this keyframe.
    ASSERT_EQ(CountKeyPoints(main, key), 1);
    EXPECT_EQ(Key(key, u"ScaleX"), "80") << WideToUTF8(name);
    EXPECT_EQ(Key(key, u"ScaleY"), "80") << WideToUTF8(name);
    EXPECT_EQ(Key(main, u"ShadowSize"), "6") << WideToUTF8(name);
    EXPECT_EQ(Key(main, u"ShadowColor"), "0,0,0") << WideToUTF8(name);
  }
}

}  // namespace
}  // namespace slm
