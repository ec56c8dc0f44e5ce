/*
 * Checks the functions that create slide objects with default keys and those that exchange an
 * object's file. Each test loads a fresh one-slide document with an empty Root container, adds
 * objects below that root and reads the written keys back. The defaults live as text in the tree,
 * so numbers and colours are compared as strings. Names are checked as well, because they depend
 * on siblings, on the file or on the shipped language texts.
 */
#include "document/tree/kvSlmSlideViewIni.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using test::LoadIniText;

class ObjectDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgram();  // the shipped language texts name the objects
    ini = TRef<TIniFile>::Adopt(LoadIniText("[Slide1]\r\nobject Container:Root\r\nend\r\n\r\n"));
    root = FindOrCreateRootObject(ini->FindSection(u"Slide1"));
  }
  // Holds the tree; root and the objects the tests work with are plain pointers into it.
  TRef<TIniFile> ini;
  TIniObject* root = nullptr;
};

TEST_F(ObjectDefaultsTest, TextsTakeTheNextRunningNumber) {
  TIniObject::Create(root, u"Text3", u"Text");
  TIniObject::Create(root, u"Caption", u"Text");
  TIniObject* button = TIniObject::Create(root, u"Button1", u"Button");
  // Lies below the button, so its 9 does not count: among the root's own children the highest text
  // is Text3, and the new one becomes Text4.
  TIniObject::Create(button, u"Text9", u"Text");
  TIniObject* text = NewTextObject(root);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetName(), u"Text4");
  EXPECT_EQ(ReadString(text, u"Text", u""), u"Text");
  EXPECT_EQ(ReadString(text, u"ShadowEnable", u""), u"1");
  EXPECT_EQ(ReadString(text->FindObject(u"KeyPoint1"), u"ScaleX", u""), u"15");
  EXPECT_EQ(MaxObjectNumber(root, 1), 4);
}

TEST_F(ObjectDefaultsTest, BoxesInsideAStencilAreSolidWhiteButFramesStayClear) {
  TIniObject* container = NewMaskContainer(root, 640, 480, u"");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetName(), u"Mask container1");
  TIniObject* stencil = container->FindObjectOfClass(u"Mask stencil", u"MaskStencil");
  ASSERT_NE(stencil, nullptr);
  TIniObject* rectangle = NewBoxObject(stencil, 10, 20, false);
  EXPECT_EQ(ReadString(rectangle, u"FillMode", u""), u"Solid");
  EXPECT_EQ(ReadString(rectangle, u"Color1", u""), u"255,255,255,255");
  TIniObject* frame = NewBoxObject(stencil, 10, 20, true);
  EXPECT_EQ(ReadString(frame, u"Color1", u""), u"0,0,0,0");
  // The number does not run per kind: the first frame made here already gets 2, after the
  // rectangle.
  EXPECT_EQ(frame->GetName(), u"Frame2");
  TIniObject* outside = NewBoxObject(root, 10, 20, false);
  EXPECT_EQ(ReadString(outside, u"FillMode", u""), u"VGradient");
  EXPECT_EQ(ReadString(outside, u"Size", u""), u"10,20");
}

TEST_F(ObjectDefaultsTest, ReplacingFilesChangesKindsWhereNeeded) {
  TIniObject* image = NewImageObject(root, u"/pics/beach.jpg");
  image->WriteString(u"ImageIndex", u"1");
  ini->FindSection(u"Slide1")->WriteString(u"SlideID", u"beach");
  // The result tells what happened: 0 means the file does not fit and was not taken, 1 that it was
  // exchanged within the same kind, 2 that the class changed between Image and Video too.
  EXPECT_EQ(ReplaceObjectFile(image, u"/pics/notes.txt", ini->FindSection(u"Slide1"), false), 0);
  EXPECT_EQ(ReplaceObjectFile(image, u"/pics/sea.png", ini->FindSection(u"Slide1"), false), 1);
  EXPECT_EQ(image->GetName(), u"sea");
  // The slide was named beach like the picture, so its name follows the new file.
  EXPECT_EQ(ReadString(ini->FindSection(u"Slide1"), u"SlideID", u""), u"sea");
  EXPECT_EQ(ReplaceObjectFile(image, u"/v/clip.mp4", nullptr, false), 2);
  EXPECT_EQ(image->GetValue(), u"Video");
  EXPECT_EQ(ReadString(image, u"Duration", u""), u"0");  // no such file: no frames
  EXPECT_EQ(ReplaceObjectFile(image, u"/pics/back.JPG", nullptr, false), 2);
  EXPECT_EQ(image->GetValue(), u"Image");
  TIniObject* text = NewTextObject(root);
  text->WriteString(u"Rasterize", u"1");
  // A rasterized text takes a PNG but no JPEG; the case of the extension does not matter.
  EXPECT_EQ(ReplaceObjectFile(text, u"/t/rendered.PNG", nullptr, false), 1);
  EXPECT_EQ(ReplaceObjectFile(text, u"/t/rendered.jpg", nullptr, false), 0);
}

TEST_F(ObjectDefaultsTest, VideosTakeTheGivenDuration) {
  TIniObject* video = NewVideoObject(root, u"/v/clip.mp4", 5000);
  EXPECT_EQ(ReadString(video, u"Duration", u""), u"5000");
  EXPECT_EQ(ReadString(video, u"FPSMultiplier", u""), u"1");
  EXPECT_EQ(video->GetName(), u"clip");  // the base name of the text and the file joined
  EXPECT_EQ(NewMediaObject(root, u"", 0), nullptr);
  EXPECT_EQ(NewMediaObject(root, u"/v/a.MKV", 1)->GetValue(), u"Video");
  EXPECT_EQ(NewMediaObject(root, u"/p/a.gif", 1)->GetValue(), u"Image");
}

TEST_F(ObjectDefaultsTest, SplittersGoBeforeTheSelectionAndObjectsBeforeSplitters) {
  TIniObject* a = NewImageObject(root, u"/a.jpg");
  TIniObject* splitter = NewSplitterObject(root, a);
  EXPECT_EQ(splitter->Index() + 1, a->Index());
  // The splitter is passed as the parent, yet the picture becomes its sibling, directly in front
  // of it.
  TIniObject* b = NewImageObject(splitter, u"/b.jpg");
  EXPECT_EQ(b->Index() + 1, splitter->Index());
  // The number after the first colon picks the title, 1 for Shape and 0 for Gradient; other text
  // comes back unchanged.
  EXPECT_EQ(PresetMaskTitle(u"PresetedMask:1:x"), u"Shape");
  EXPECT_EQ(PresetMaskTitle(u"other"), u"other");
  TIniObject* mask = NewPresetMaskObject(root, u"PresetedMask:0:y");
  EXPECT_EQ(mask->GetName(), u"Mask (Gradient)");
  EXPECT_EQ(ReadString(mask, u"RestoreAlpha", u""), u"1");
}

TEST_F(ObjectDefaultsTest, ButtonsReadTheirTheme) {
  test::TempDir themes;
  ASSERT_EQ(::mkdir((themes / "Blue").c_str(), 0700), 0);
  test::WriteBytes(themes / "Blue/btn.ini", "[TextParams]\r\nFiltering=Linear\r\nColor=#102030\r\nBtnOffset=20\r\n");
  TIniObject* button = NewButtonObject(root, themes.WPath(), u"Blue");
  EXPECT_EQ(button->GetName(), u"Button1");
  EXPECT_EQ(ReadString(button, u"Filtering", u""), u"Linear");
  TIniObject* caption = button->FindObjectOfClass(u"Text1", u"Text");
  ASSERT_NE(caption, nullptr);
  // The theme's hexadecimal #102030 is stored in decimal: 10, 20 and 30 become 16, 32 and 48.
  EXPECT_EQ(ReadString(caption, u"TextColor", u""), u"16,32,48");
  EXPECT_EQ(ReadString(caption->FindObject(u"KeyPoint1"), u"ScaleX", u""), u"80");
  TIniObject* escaped = NewButtonObject(root, themes.WPath(), u"../Blue");  // no theme outside the folder
  // With ? as the default, an empty result shows that the key was written without a value; a
  // missing key would give ?.
  EXPECT_EQ(ReadString(escaped, u"Filtering", u"?"), u"");
}

}  // namespace
}  // namespace slm
