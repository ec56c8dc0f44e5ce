// The template model's own rules: lists built once (a list that cannot be built counts 0), the
// transition into the following slide template, and the media hooks, empty and installed (sizes of
// files made by ImageMagick and ffmpeg).
#include "editor/styles/templates/kvTemplates.h"

#include <gtest/gtest.h>

#include "editor/styles/StyleTestSupport.h"
#include "foundation/core/kvLists.h"
#include "media/video/FFMpegVideoSource.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

// Counts how often its lists are asked to be built. The properties come back as null, the keys as
// a list holding one item that is not a key, so the test can tell a failed build from a useless
// item.
class TCountingTemplate : public TBaseTemplate {
 public:
  TList* CreateProps() override {
    ++PropBuilds;
    return nullptr;
  }
  TList* CreateKeys() override {
    ++KeyBuilds;
    auto list = MakeRef<TList>();
    list->Add(New<TList>());  // an item of another class
    // Detach hands the reference over to the caller; without it the list would be released on
    // return.
    return list.Detach();
  }
  int PropBuilds = 0;
  int KeyBuilds = 0;

 protected:
  ~TCountingTemplate() override = default;
};

TEST(TemplateModel, ListsAreBuiltOnceAndForeignItemsAreNone) {
  auto t = MakeRef<TCountingTemplate>();
  EXPECT_EQ(t->PropCount(), 0);
  EXPECT_EQ(t->GetProp(0), nullptr);
  EXPECT_EQ(t->FindProp(u"x"), nullptr);
  // Asked again after a build that gave null: the count of builds must still be 1, so having tried
  // is remembered apart from the list.
  EXPECT_EQ(t->PropCount(), 0);
  EXPECT_EQ(t->PropBuilds, 1);
  // The foreign item is counted, yet asking for it as a key gives null and a search passes over
  // it.
  EXPECT_EQ(t->KeyCount(), 1);
  EXPECT_EQ(t->GetKey(0), nullptr);
  EXPECT_EQ(t->GetKey(-1), nullptr);
  EXPECT_EQ(t->FindKey(u"x"), nullptr);
  EXPECT_EQ(t->KeyBuilds, 1);
}

TEST(TemplateModel, TheNextTransitionIsTheFollowingSlideTemplatesOwn) {
  test::TempDir dir;
  test::TStyleOutline outline;
  outline.Slides = {test::Slide(1, true, 3000, 400), test::Slide(1, true, 3000, 900)};
  auto style = test::LoadTestStyle(test::WriteTestStyle(dir.Path(), outline));
  ASSERT_TRUE(style);
  TSlideTemplate* first = style->GetSlide(0);
  TSlideTemplate* last = style->GetSlide(1);
  // The qualified name calls the base class's version directly, past any override in the loaded
  // style's slides. 900 is the second slide's transition; the last slide has none after it and
  // gives 0.
  EXPECT_EQ(first->TSlideTemplate::GetNextEffectTime(), 900);
  EXPECT_EQ(last->TSlideTemplate::GetNextEffectTime(), 0);
  EXPECT_EQ(style->GetFolder(), UTF8ToWide(dir.Path() + "/"));
  EXPECT_TRUE(style->GetStrings() != nullptr && style->GetStrings() == style->GetStrings());
}

class StyleMediaHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of the list must match the members of the struct: image, video, picture size,
    // video size.
    saved = {StyleImageFileHook, StyleVideoFileHook, StylePictureSizeHook, StyleVideoSizeHook};
    StyleImageFileHook = nullptr;
    StyleVideoFileHook = nullptr;
    StylePictureSizeHook = nullptr;
    StyleVideoSizeHook = nullptr;
  }
  // Runs also after a failed ASSERT, so the global hooks are back for the tests that follow.
  void TearDown() override {
    StyleImageFileHook = saved.Image;
    StyleVideoFileHook = saved.Video;
    StylePictureSizeHook = saved.PictureSize;
    StyleVideoSizeHook = saved.VideoSize;
  }
  struct {
    TStyleFileTestHook Image, Video;
    TStyleFileSizeHook PictureSize, VideoSize;
  } saved{};
  test::TempDir dir;
};

TEST_F(StyleMediaHooks, WithoutHooksNothingIsAPictureOrAVideo) {
  SLM_REQUIRE_TOOLS("convert");
  ASSERT_EQ(test::RunTool({"convert", "-size", "64x48", "xc:red", dir / "a.png"}), 0);
  // Starts at -1 so that the zeros below prove that the call wrote them.
  int32_t w = -1, h = -1;
  EXPECT_FALSE(IsStyleImageFile(dir.WPath("a.png")));
  EXPECT_FALSE(IsStyleVideoFile(u"clip.mp4"));
  GetStylePictureSize(dir.WPath("a.png"), w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  w = h = -1;
  GetStyleVideoSize(u"clip.mp4", w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(StyleMediaHooks, InstalledHooksAnswerFromTheFiles) {
  SLM_REQUIRE_TOOLS("convert", "ffmpeg");
  InstallFrameSources();
  InstallStyleMediaHooks();
  ASSERT_EQ(test::RunTool({"convert", "-size", "640x360", "xc:blue", dir / "wide.JPG"}), 0);
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x176:rate=25:duration=1", "-c:v", "mpeg4", dir / "clip.mp4"}));
  struct Case {
    const char* Name;
    bool Picture, Video;
    int32_t Width, Height;
  };
  // The kind goes by the name, whatever its case, and the size by the file: "missing.png" counts
  // as a picture although it does not exist, and its size is 0 by 0.
  const Case cases[] = {
      {"wide.JPG", true, false, 640, 360},
      {"clip.mp4", false, true, 320, 176},
      {"missing.png", true, false, 0, 0},
      {"notes.txt", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::u16string file = dir.WPath(c.Name);
    EXPECT_EQ(IsStyleImageFile(file), c.Picture);
    EXPECT_EQ(IsStyleVideoFile(file), c.Video);
    int32_t w = -1, h = -1;
    if (c.Video) GetStyleVideoSize(file, w, h);
    else GetStylePictureSize(file, w, h);
    EXPECT_EQ(w, c.Width);
    EXPECT_EQ(h, c.Height);
  }
}

}  // namespace
}  // namespace slm
