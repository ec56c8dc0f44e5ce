// The wizard builder over real "style.xml" styles and their projects: the slides it plans for a
// number of pictures (the fixed, the repeating and the place-less templates), what it writes into
// the built project (pictures and placeholders, times, key points, property values, names,
// references, captions, transitions), the shared clip of a video (made by ffmpeg) used on several
// slides, and the builds it refuses.
#include "editor/styles/builder/kvWizardBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/timing/SlmTextComments2.h"
#include "document/tree/kvSlmUtils.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "editor/styles/StyleTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "media/video/FFMpegVideoSource.h"
#include "render/effects/SlmEffManager.h"
#include "slide/objects/kvSlmSlide.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::Slide;
using test::TStyleSlide;
using test::TStyleOutline;
using test::U8;

// Fills in the name and the aspect alone; whatever else a record holds keeps its default. Tests
// that need a caption, an aspect of their own or offsets change the records afterwards and then
// build by hand instead of through Prepared.
std::vector<TPictureInfo> Pictures(const std::vector<std::string>& files) {
  std::vector<TPictureInfo> pictures;
  for (const std::string& file : files) {
    TPictureInfo p;
    p.FileName = UTF8ToWide(file);
    p.Aspect = 1.5;
    pictures.push_back(p);
  }
  return pictures;
}

// The names count from 1 while the builder's picture indexes count from 0, so the picture with
// index 4 is p5.jpg. A count of 0 gives an empty list, which the planning cases use for a style
// without pictures.
std::vector<std::string> NumberedFiles(int32_t count) {
  std::vector<std::string> files;
  for (int32_t i = 1; i <= count; ++i) files.push_back("/pictures/p" + std::to_string(i) + ".jpg");
  return files;
}

// A style in its own folder, read back.
struct TStyleFolder {
  explicit TStyleFolder(const TStyleOutline& outline) : Style(test::LoadTestStyle(test::WriteTestStyle(Dir.Path(), outline))) {}
  // Must stay declared before Style: members are initialised in declaration order, and Style's
  // initialiser already writes into this folder. Destruction runs the other way, so the style is
  // released before its folder.
  test::TempDir Dir;
  TRef<TXMLSLMTemplate> Style;
};

// Brings a builder to the state BuildProject needs. The order matters: the scale has to be set
// before PrepareSlides, because a prepared builder ignores SetScaleTime. The style is passed as a
// plain pointer, so callers keep their TStyleFolder in scope while they work with the builder.
TRef<TWizardBuilder> Prepared(TSlmTemplate* style, const std::vector<std::string>& files, double scale = 1.0,
                              int32_t lastEffect = 0) {
  auto builder = MakeRef<TWizardBuilder>(style);
  const std::vector<TPictureInfo> pictures = Pictures(files);
  builder->AddPictures(pictures, static_cast<int32_t>(pictures.size()));
  builder->SetScaleTime(scale);
  builder->PrepareSlides(lastEffect);
  return builder;
}

// For builds that must succeed. A failed build is recorded but does not stop the test, and the
// document is returned in either case. Callers hold the returned reference as long as they use
// sections or objects found in it, since those are plain pointers into the document.
TRef<TIniFile> Build(TWizardBuilder* builder) {
  auto document = MakeRef<TIniFile>();
  EXPECT_TRUE(builder->BuildProject(document.Get()));
  return document;
}

// The number counts from 1, as the section names do, while GetSlide of the builder counts from 0:
// GetSlide(0) is written to Slide1. The result is null when there is no such section, which tests
// use to show where a build ended.
TIniSection* SlideOf(TIniFile* document, int32_t number) { return document->FindSection(u"Slide" + IntToStrW(number)); }

// The files of a built slide's pictures and videos, in document order.
std::vector<std::string> PlacedFiles(TIniFile* document, int32_t number) {
  // A picture keeps its file under ImageName and a video under FileName, so the class decides
  // which key is read. An object without the key still adds an empty string; the list therefore
  // shows the number of objects too, not just the files found.
  std::vector<std::string> files;
  WalkObjects(SlideOf(document, number), false, [&](TIniObject* object) {
    if (IsObjectOfClass(object, u"Image")) files.push_back(U8(KeyText(object, u"ImageName")));
    else if (IsObjectOfClass(object, u"Video")) files.push_back(U8(KeyText(object, u"FileName")));
  });
  return files;
}

TIniObject* ObjectNamed(TIniList* node, const std::u16string& name) {
  TIniObject* found = nullptr;
  WalkObjects(node, true, [&](TIniObject* object) {
    // The walk goes on after a hit, so the null test is what makes the first match win over later
    // objects of the same name.
    if (found == nullptr && object->GetName() == name) found = object;
  });
  return found;
}

// Gives the position where slide n ends, counting n from 1. The default of -1 keeps a key that was
// never written apart from a real position of 0.
int32_t SynchPos(TIniFile* document, int32_t n) {
  return document->ReadInteger(u"Times", u"opt_synchpos" + IntToStrW(n), -1);
}

// --- planning ------------------------------------------------------------------------------------

TEST(WizardPlanning, SlidesForTheNumberOfPictures) {
  struct Case {
    const char* Name;
    std::vector<TStyleSlide> Slides;
    int32_t Pictures;
    // Parallel to FirstPictures: entry i of both lists describes planned slide i. A template index
    // may occur several times, once for each round or block it is used in.
    std::vector<int32_t> Templates;  // the template slide of each planned slide
    // Index of the first picture place of the slide, counted over the whole plan. It can lie past
    // the last picture: with 5 pictures the fixed style still gets slides starting at 6 and 7,
    // whose places stay empty.
    std::vector<int32_t> FirstPictures;
  };
  // Fixed styles repeat as a whole: 2 + 1 + 1 places hold 4 pictures, so 5 need two rounds. With
  // repeating slides, the fixed places are taken off first: 7 pictures less lead and tail leave 5,
  // and blocks of two places make that three blocks. In the case with templates 0, 1, 3, 1, 3, 2,
  // 3, the 3 remaining pictures need two blocks, and slide 3 comes once more after the tail, so 7
  // places are planned for 5 pictures.
  const Case cases[] = {
      {"fixed with 2, 1 and 1 places, 5 pictures: two rounds",
       {Slide(2, false), Slide(1, false), Slide(1, false)}, 5, {0, 1, 2, 0, 1, 2}, {0, 2, 3, 4, 6, 7}},
      {"a lead, a block of two and a tail with 7 pictures",
       {Slide(1, false), Slide(1, true), Slide(1, true), Slide(1, false)}, 7, {0, 1, 2, 1, 2, 1, 2, 3},
       {0, 1, 2, 3, 4, 5, 6, 7}},
      {"the same with no pictures", {Slide(1, false), Slide(1, true), Slide(1, true), Slide(1, false)}, 0, {0, 1, 2, 3},
       {0, 1, 2, 3}},
      {"fixed with no pictures", {Slide(1, false), Slide(1, false)}, 0, {}, {}},
      {"fixed without places, 3 pictures: one round", {Slide(0, false), Slide(0, false)}, 3, {0, 1}, {0, 0}},
      {"fixed without places, no pictures", {Slide(0, false)}, 0, {}, {}},
      {"repeating slides after the tail begins repeat there too",
       {Slide(1, false), Slide(1, true), Slide(1, false), Slide(1, true)}, 5, {0, 1, 3, 1, 3, 2, 3},
       {0, 1, 2, 3, 4, 5, 6}},
      {"repeating slides without places: one round", {Slide(1, false), Slide(0, true)}, 4, {0, 1}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStyleOutline outline;
    outline.Slides = c.Slides;
    TStyleFolder folder(outline);
    ASSERT_TRUE(folder.Style);
    TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), NumberedFiles(c.Pictures));
    ASSERT_TRUE(builder->IsPrepared());
    std::vector<int32_t> templates, firsts;
    for (int32_t i = 0; i < builder->GetSlideCount(); ++i) {
      TWizardSlide* slide = builder->GetSlide(i);
      EXPECT_EQ(slide->Index(), i);
      templates.push_back(slide->SlideTemplate()->Index());
      firsts.push_back(slide->FirstPicture());
    }
    EXPECT_EQ(templates, c.Templates);
    EXPECT_EQ(firsts, c.FirstPictures);
    // Places are summed over the planned slides, not over the templates or the pictures. The first
    // case plans 2 + 1 + 1 twice, so 8 places are expected for 5 pictures.
    int32_t slots = 0;
    for (int32_t t : c.Templates) slots += c.Slides[static_cast<size_t>(t)].Slots;
    EXPECT_EQ(builder->GetSlotCount(), slots);
    // One past the last slide answers null instead of failing. For the cases that plan nothing
    // this is GetSlide(0).
    EXPECT_EQ(builder->GetSlide(builder->GetSlideCount()), nullptr);
  }
}

TEST(WizardPlanning, AFixedStyleWithoutPlacesBuildsOneRound) {
  TStyleOutline outline;
  outline.Slides = {Slide(0, false, 3000), Slide(0, false, 2000)};
  TStyleFolder folder(outline);
  TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), NumberedFiles(4));
  ASSERT_EQ(builder->GetSlideCount(), 2);
  TRef<TIniFile> doc = Build(builder.Get());
  EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_slidescount", 0), 2);
  // Four pictures were given, but a slide without places takes none of them, and no picture object
  // is added to make room.
  EXPECT_EQ(PlacedFiles(doc.Get(), 1), std::vector<std::string>{});
}

TEST(WizardPlanning, AddingPicturesAfterPreparingStartsOver) {
  TStyleOutline outline;
  outline.Slides = {Slide(1)};
  TStyleFolder folder(outline);
  TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), NumberedFiles(3));
  EXPECT_EQ(builder->GetParams()->ReadString(u"", u"TemplateGUID", u""), u"{11111111-2222-3333-4444-555555555555}");
  // Set here so that the restart below has a value to throw away.
  SetPropertyValues(builder->GetPropertyObject(u"speed"), {u"5"});
  builder->SetScaleTime(2);  // ignored once prepared
  EXPECT_EQ(builder->GetScaleTime(), 1.0);
  EXPECT_EQ(builder->GetSlideCount(), 3);
  // The new list replaces the old one: the count becomes 1, not 4. The plan made for the three
  // earlier pictures no longer fits, so the builder drops it and has to be prepared again.
  builder->AddPictures(Pictures({"/a.jpg"}), 1);
  EXPECT_FALSE(builder->IsPrepared());
  EXPECT_EQ(builder->GetPictureCount(), 1);
  EXPECT_EQ(builder->GetSlideCount(), 0);
  // Property values entered before the restart are gone, while the style's GUID in the parameters
  // is still there afterwards.
  EXPECT_EQ(ReadString(builder->GetPropertyObject(u"speed"), u"propvalue0", u""), u"");
  EXPECT_EQ(builder->GetParams()->ReadString(u"", u"TemplateGUID", u""), u"{11111111-2222-3333-4444-555555555555}");
  builder->PrepareSlides(0);
  EXPECT_EQ(builder->GetSlideCount(), 1);
  // Asking for more records than given is a fault of the caller.
  test::CaptureReports reports;
  EXPECT_THROW(builder->AddPictures(Pictures({"/a.jpg"}), 2), EAbort);
}

// --- the built project ---------------------------------------------------------------------------

TEST(WizardBuild, PicturesFillThePlacesAndTheRestKeepNumberedPlaceholders) {
  TStyleOutline outline;
  outline.Slides = {Slide(2, false), Slide(1, false), Slide(1, false)};
  TStyleFolder folder(outline);
  TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), NumberedFiles(5));
  TRef<TIniFile> doc = Build(builder.Get());
  EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_slidescount", 0), 6);
  // Six slides with 8 places for 5 pictures. In the fourth slide p5 takes place 1 and the second
  // place keeps its placeholder; the number appended to TextWithSize is that of the place within
  // its slide, so it starts again at 1 on the next slides.
  const std::vector<std::vector<std::string>> expected = {
      {"/pictures/p1.jpg", "/pictures/p2.jpg"}, {"/pictures/p3.jpg"}, {"/pictures/p4.jpg"},
      {"/pictures/p5.jpg", "TextWithSize:800:600:2"}, {"TextWithSize:800:600:1"}, {"TextWithSize:800:600:1"}};
  // The slide's own Picture key names the file in its first place. With no picture there, it gets
  // the aspect of the 800 by 600 placeholder (1.333) and the index of the slide's first place in
  // the plan: 6 for the fifth slide and 7 for the sixth, counted from 0.
  const char* const pictureKeys[] = {"/pictures/p1.jpg", "/pictures/p3.jpg", "/pictures/p4.jpg",
                                     "/pictures/p5.jpg", "noimage:1.333,6",   "noimage:1.333,7"};
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(PlacedFiles(doc.Get(), i + 1), expected[static_cast<size_t>(i)]);
    TIniSection* section = SlideOf(doc.Get(), i + 1);
    EXPECT_EQ(U8(ReadString(section, u"Picture", u"")), pictureKeys[i]);
    EXPECT_EQ(ReadString(section, u"ref", u""), u"default");
    // Objects are named after their files; GUIDs are new.
    TIniObject* first = FindNextObjectOfClass(FindOrCreateRootObject(section), u"Image", nullptr);
    ASSERT_NE(first, nullptr);
    // The first slide uses up two pictures, so from the second slide on the file number is one
    // ahead of the slide number: i = 1 starts with p3, i = 3 with p5. The last two slides hold
    // placeholders and have no file to be named after.
    if (i < 4) {
      EXPECT_EQ(U8(first->GetName()), "p" + std::to_string(i == 0 ? 1 : i + 2));
    }
    const std::u16string guid = KeyText(first, u"GUID");
    // A GUID as text is 36 characters and two braces.
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_NE(guid, u"{00000000-0000-0000-0000-000000000001}");
  }
  EXPECT_EQ(SlideOf(doc.Get(), 7), nullptr);
}

TEST(WizardBuild, SlideTimesTransitionsAndTheMainSection) {
  TStyleOutline outline;
  // The second slide's transition (2000) is longer than its own share of the time (500).
  outline.Slides = {Slide(1, false, 4000, 1000), Slide(1, false, 500, 2000)};
  // One object and one plain key in the template's main section: the key has to survive the build,
  // the music object must not be carried over.
  outline.MainKeys = "object Music:Music\r\n  FileName=song.mp3\r\nend\r\nKeep=1\r\n";
  outline.DefaultEffectMs = 1500;
  // At half time the same sums are made with halved values: Pos1 = 1000 + 2000 - 1000 = 2000. The
  // second slide would last 250, which is shorter than its transition of 1000, so the transition
  // counts and Pos2 = 3000.
  struct Case {
    double Scale;
    int32_t Pos1, Pos2, Effect1, Effect2, DefaultEffect, After, Total;
  };
  // Pos1 = next transition (2000) + slide (4000) - next slide's transition (2000); Pos2 = its own
  // transition, as 0 + 500 - 0 is shorter. The total runs at the template's own times.
  const Case cases[] = {{1.0, 4000, 6000, 1000, 2000, 1500, 0, 4500}, {0.5, 2000, 3000, 500, 1000, 750, 0, 5500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scale);
    TStyleFolder folder(outline);
    TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), NumberedFiles(2), c.Scale);
    builder->SetScreenSize(1280, 720);
    TRef<TIniFile> doc = Build(builder.Get());
    EXPECT_EQ(SynchPos(doc.Get(), 1), c.Pos1);
    EXPECT_EQ(SynchPos(doc.Get(), 2), c.Pos2);
    // Reads the transitions back through the effect manager, which numbers slides from 0, while
    // the sections and synch positions of the same document count from 1.
    auto effects = MakeRef<TSLMEffectManager>(doc.Get(), -1, -1);
    EXPECT_EQ(effects->GetSlideEffectTime(0), c.Effect1);
    EXPECT_EQ(effects->GetSlideEffectTime(1), c.Effect2);
    EXPECT_EQ(effects->GetDefaultTime(), c.DefaultEffect);
    EXPECT_EQ(doc->ReadInteger(u"Main", u"aftereffecttime", -1), c.After);
    EXPECT_EQ(doc->ReadInteger(u"Main", u"opt_scr_width", 0), 1280);
    EXPECT_EQ(doc->ReadInteger(u"Main", u"opt_scr_height", 0), 720);
    // Neither this key nor the screen size stands in the style's main keys above; the build adds
    // them beside the keys it keeps.
    EXPECT_EQ(doc->ReadString(u"Main", u"opt_repeat", u""), u"repeat");
    EXPECT_EQ(doc->ReadString(u"Main", u"Keep", u""), u"1");
    EXPECT_EQ(FindNextObjectOfClass(doc->FindSection(u"Main"), u"Music", nullptr), nullptr);
    EXPECT_EQ(builder->GetTotalTime(), c.Total);
  }
}

TEST(WizardBuild, KeyPointsTakeTheScaledTimesAndTheirLandmarks) {
  // A key point that falls on the end of the incoming transition is tied to PrevEffectEnd with
  // time 0. SlideEnd stays as it is, and the others are counted from SlideBegin. NextEffectBegin
  // 500 lies 500 after the 4000 of the slide, hence 4500; at half time NextEffectBegin 0 becomes
  // 2000. A missing or unknown origin is read as SlideBegin. Times are scaled and rounded before
  // the comparison: 1001 gives 500.5, rounds to 500 and so meets the halved transition, while 1003
  // gives 501.5 and rounds to 502.
  struct Case {
    int32_t Effect;  // the transition into the slide
    double Scale;
    const char* Origin;  // null: none written
    int32_t Time;
    const char* NewOrigin;
    int32_t NewTime;
  };
  // The slide lasts 4000 ms; the next transition is 2000 ms.
  const Case cases[] = {
      {1000, 1.0, "PrevEffectEnd", 0, "PrevEffectEnd", 0},
      {1000, 1.0, "SlideBegin", 1000, "PrevEffectEnd", 0},  // lands on the end of the incoming transition
      {1000, 1.0, "SlideEnd", 0, "SlideEnd", 0},
      {1000, 1.0, "NextEffectBegin", 500, "SlideBegin", 4500},
      {1000, 1.0, nullptr, 300, "SlideBegin", 300},
      {1000, 1.0, "Bogus", 200, "SlideBegin", 200},
      {0, 1.0, "SlideBegin", 0, "SlideBegin", 0},  // no transition: no PrevEffectEnd
      {1000, 0.5, "PrevEffectEnd", 0, "PrevEffectEnd", 0},
      {1000, 0.5, "SlideBegin", 1001, "PrevEffectEnd", 0},  // 500.5 rounds to the even 500
      {1000, 0.5, "SlideBegin", 1003, "SlideBegin", 502},
      {1000, 0.5, "NextEffectBegin", 0, "SlideBegin", 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Origin ? c.Origin : "(none)") + " " + std::to_string(c.Time) + " at " +
                 std::to_string(c.Scale) + ", transition " + std::to_string(c.Effect));
    TStyleOutline outline;
    // One picture fills just the first slide, but a fixed round is planned whole. The second slide
    // is therefore there to supply the next transition of 2000.
    outline.Slides = {Slide(1, false, 4000, c.Effect), Slide(1, false, 3000, 2000)};
    // With a null origin the line is left out altogether, which differs from the unknown name of
    // the Bogus case: there the key exists but means nothing.
    outline.Slides[0].Objects = std::string("  object Title:Text\r\n    object KeyPoint1:KeyPoint\r\n") +
                             (c.Origin ? std::string("      Origin=") + c.Origin + "\r\n" : "") +
                             "      Time=" + std::to_string(c.Time) + "\r\n    end\r\n  end\r\n";
    TStyleFolder folder(outline);
    TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), NumberedFiles(1), c.Scale);
    TRef<TIniFile> doc = Build(builder.Get());
    TIniObject* key = ObjectNamed(SlideOf(doc.Get(), 1), u"KeyPoint1");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(U8(ReadString(key, u"Origin", u"")), c.NewOrigin);
    EXPECT_EQ(ReadInteger(FindKey(key, u"Time"), -1), c.NewTime);
  }
  // A slide in scale mode keeps its key points.
  TStyleOutline outline;
  outline.Slides = {Slide(1, false, 4000, 1000)};
  outline.Slides[0].SlideKeys = "ScaleMode=1\r\n";
  outline.Slides[0].Objects = "  object T:Text\r\n    object KeyPoint1:KeyPoint\r\n      Origin=SlideEnd\r\n      Time=-5\r\n    end\r\n  end\r\n";
  TStyleFolder folder(outline);
  // The builder is a temporary that lives to the end of this statement, long enough for the build;
  // the document is held by its own reference. Half time is chosen so that scaled key points would
  // show up as changed values.
  TRef<TIniFile> doc = Build(Prepared(folder.Style.Get(), NumberedFiles(1), 0.5).Get());
  TIniObject* key = ObjectNamed(SlideOf(doc.Get(), 1), u"KeyPoint1");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(ReadString(key, u"Origin", u""), u"SlideEnd");
  EXPECT_EQ(ReadString(key, u"Time", u""), u"-5");
}

TEST(WizardBuild, PropertyValuesReachTheirKeys) {
  TStyleOutline outline;
  // These three belong to the whole style. The first slide below declares its own speed as well,
  // so one GUID exists on both levels.
  outline.BodyInside =
      "<properties><prop guid=\"speed\" subtype=\"function\"/><prop guid=\"title\" subtype=\"text\"/>"
      "<prop guid=\"blank\" subtype=\"function\"/></properties>";
  outline.Slides = {Slide(1, false), Slide(1, false)};
  // The odd spaces in the lists are deliberate: a list that is taken apart for a subfield comes
  // back without them, so the result shows which lists were rewritten.
  outline.Slides[0].Objects =
      "  object Frame:Box\r\n    Colors=1, 2,3\r\n    Spare=4, 5\r\n    Blank=keep\r\n    Gamma=old\r\n"
      "    object Inner:Text\r\n      Text=hi\r\n    end\r\n  end\r\n";
  // Each key tries one rule. A copy property with fields brings over just those, one without
  // brings all its values. Subfields count from 0, so subfield 1 of "1, 2,3" is the 2. Subfield 7
  // of a list of two changes no value but still drops the space. An empty value leaves the old
  // text, and a key whose property does not exist is skipped.
  outline.Slides[0].XmlInside =
      "<properties><prop guid=\"look\" subtype=\"copy\"/><prop guid=\"all\" subtype=\"copy\"/>"
      "<prop guid=\"speed\" subtype=\"function\"/></properties>"
      "<subst><key guid=\"title\" name=\"Frame:Inner:Text\"/><key guid=\"look\" name=\"Frame\" fields=\"Alpha, Beta\"/>"
      "<key guid=\"all\" name=\"Frame:Inner\"/><key guid=\"blank\" name=\"Frame:Blank\"/>"
      "<key guid=\"speed\" name=\"Frame:Colors\" subfield=\"1\"/><key guid=\"title\" name=\"Frame:Spare\" subfield=\"7\"/>"
      "<key guid=\"nothing\" name=\"Frame:Colors\"/><key guid=\"title\" name=\"Missing:Made\"/></subst>";
  outline.Slides[1].Objects = "  object Frame:Box\r\n    Colors=1, 2,3\r\n  end\r\n";
  TStyleFolder folder(outline);
  TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), NumberedFiles(2));
  // "speed" is also a property of the first slide: that slide's own value counts there.
  SetPropertyValues(builder->GetPropertyObject(u"SPEED"), {u"8"});
  // The key takes the first value alone: Colors becomes 1,9,3 and the second value shows up
  // nowhere.
  SetPropertyValues(builder->GetSlide(0)->GetPropertyObject(u"speed"), {u"9", u"ignored"});
  SetPropertyValues(builder->GetPropertyObject(u"title"), {u"Hello"});
  SetPropertyValues(builder->GetPropertyObject(u"blank"), {u""});
  // A copy property holds real key names instead of numbered values, so its object is written to
  // directly. Gamma is set too although the key's fields do not list it: the frame has to keep its
  // old Gamma.
  TIniObject* look = builder->GetSlide(0)->GetPropertyObject(u"look");
  look->WriteString(u"Alpha", u"50");
  look->WriteString(u"Beta", u"7");
  look->WriteString(u"Gamma", u"new");
  builder->GetSlide(0)->GetPropertyObject(u"all")->WriteString(u"FontName", u"Serif");
  EXPECT_EQ(builder->GetSlide(0)->GetPropertyObject(u"LOOK"), look);
  TRef<TIniFile> doc = Build(builder.Get());
  TIniObject* frame = ObjectNamed(SlideOf(doc.Get(), 1), u"Frame");
  ASSERT_NE(frame, nullptr);
  test::ExpectKeyValues(frame, {{u"Colors", u"1,9,3"}, {u"Spare", u"4,5"}, {u"Blank", u"keep"}, {u"Alpha", u"50"},
                                {u"Beta", u"7"}, {u"Gamma", u"old"}});
  TIniObject* inner = ObjectNamed(frame, u"Inner");
  ASSERT_NE(inner, nullptr);
  test::ExpectKeyValues(inner, {{u"Text", u"Hello"}, {u"FontName", u"Serif"}});
  // A text key below objects that do not exist is made where the path ends.
  EXPECT_EQ(ReadString(FindOrCreateRootObject(SlideOf(doc.Get(), 1)), u"Missing:Made", u""), u"Hello");
  // The second slide has no keys.
  EXPECT_EQ(ReadString(ObjectNamed(SlideOf(doc.Get(), 2), u"Frame"), u"Colors", u""), u"1, 2,3");
}

TEST(WizardBuild, ReferencesNamesAndCaptions) {
  TStyleOutline outline;
  outline.Slides = {Slide(1, false), Slide(1, false)};
  // With one place on each slide, reference 1,1 on the first slide takes the picture of the
  // second. The offset 2000000000 lies close to the upper end of a 32-bit integer and far beyond
  // the plan, so it has to end as a placeholder rather than as some valid index. Plain has a real
  // file and is left alone.
  outline.Slides[0].Objects =
      "  object %reference%1,1:Image\r\n    ImageName=TextWithSize:640:480\r\n  end\r\n"
      "  object %reference%2000000000,1:Image\r\n    ImageName=TextWithSize:10:10\r\n  end\r\n"
      "  object Plain:Image\r\n    ImageName=/decor/frame.png\r\n  end\r\n"
      "  object Note:Text\r\n    IsComment=1\r\n    Text=\"old\"\r\n  end\r\n";
  // The negative offset looks back: from the second slide, -1,1 finds the picture of the first.
  // Bare has a place but no file, and so adds the empty string at the end of the expected lists.
  outline.Slides[1].Objects =
      "  object %reference%-1,1:Image\r\n    ImageName=TextWithSize:640:480\r\n  end\r\n"
      "  object Bare:Video\r\n    ImageIndex=2\r\n  end\r\n";
  struct Case {
    int32_t Pictures;
    std::vector<std::string> Slide1, Slide2;
  };
  // With one picture the second slide has none to lend. The first reference then keeps its
  // placeholder with its own numbers added, 640:480:1,1, and is not given the nearest picture
  // instead; the look back to the first slide still finds p1.
  const Case cases[] = {
      {2,
       {"/pictures/p1.jpg", "/pictures/p2.jpg", "TextWithSize:10:10:2000000000,1", "/decor/frame.png"},
       {"/pictures/p2.jpg", "/pictures/p1.jpg", ""}},
      {1,
       {"/pictures/p1.jpg", "TextWithSize:640:480:1,1", "TextWithSize:10:10:2000000000,1", "/decor/frame.png"},
       {"TextWithSize:800:600:1", "/pictures/p1.jpg", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pictures);
    TStyleFolder folder(outline);
    auto builder = MakeRef<TWizardBuilder>(folder.Style.Get());
    std::vector<TPictureInfo> pictures = Pictures(NumberedFiles(c.Pictures));
    // The bar separates lines of the caption. The two lines replace the "old" text of the Note
    // object, which is marked with IsComment.
    pictures[0].Text = u"Hello|World";
    builder->AddPictures(pictures, c.Pictures);
    builder->PrepareSlides(0);
    TRef<TIniFile> doc = Build(builder.Get());
    EXPECT_EQ(PlacedFiles(doc.Get(), 1), c.Slide1);
    EXPECT_EQ(PlacedFiles(doc.Get(), 2), c.Slide2);
    TIniObject* root = FindOrCreateRootObject(SlideOf(doc.Get(), 1));
    std::vector<std::u16string> names;
    for (TIniObject* o = root->FirstObject(); o != nullptr; o = root->NextObject(o)) names.push_back(o->GetName());
    // References are renamed to the same words whether they found a picture or not, so this list
    // is the same in both cases.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"p1", u"Reference Image", u"Reference Image", u"Plain", u"Note"}));
    // An object with a place and no file is the main image.
    EXPECT_NE(ObjectNamed(SlideOf(doc.Get(), 2), u"MainImage"), nullptr);
    std::vector<std::u16string> lines;
    ReadTextCommentLines(root, &lines);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"Hello", u"World"}));
  }
}

TEST(WizardBuild, AVideoUsedOnThreeSlidesSharesOneClip) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  InstallFrameSources();
  test::TempDir media;
  // The space in the name is carried through to the clip's name and caption, which are checked
  // below.
  const std::string clip = media / "Holiday Clip.mp4";
  // The clip lasts one second, which is where the 1000 in the slide times and durations below
  // comes from.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4", clip}));
  TStyleOutline outline;
  // With this attribute the slides follow the length of the video: they end 1000 apart, although
  // the style gives them 4000.
  outline.TemplateAttributes += " autotime=\"True\"";
  // A repeating slide with one place, so that each use of the file gets a slide of its own: three
  // uses, three slides.
  outline.Slides = {Slide(1, true, 4000, 1000)};
  struct Case {
    int32_t Uses;
    int32_t Clips;
  };
  // A file used three times shares one clip; a file used once needs none.
  for (const Case& c : {Case{3, 1}, Case{1, 0}}) {
    SCOPED_TRACE(c.Uses);
    TStyleFolder folder(outline);
    TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), std::vector<std::string>(size_t(c.Uses), clip));
    TRef<TIniFile> doc = Build(builder.Get());
    ASSERT_EQ(doc->ReadInteger(u"Times", u"opt_slidescount", 0), c.Uses);
    std::vector<TIniObject*> videos;
    for (int32_t n = 1; n <= c.Uses; ++n) {
      WalkObjects(SlideOf(doc.Get(), n), false, [&](TIniObject* o) {
        if (IsObjectOfClass(o, u"Video")) videos.push_back(o);
      });
      // Each slide lasts as long as the video; its transition (1000) makes no slide shorter.
      EXPECT_EQ(SynchPos(doc.Get(), n), 1000 * n);
    }
    // Has to stop the case on a mismatch, as the first and last entries are used below without
    // another check.
    ASSERT_EQ(videos.size(), size_t(c.Uses));
    std::vector<TIniObject*> clips;
    TIniSection* tracks = doc->FindSection(u"Tracks");
    // The section may be missing when no clip was made, so a null section counts as an empty one.
    for (TIniObject* o = tracks ? tracks->FirstObject() : nullptr; o != nullptr; o = tracks->NextObject(o))
      if (IsObjectOfClass(o, u"VideoClip")) clips.push_back(o);
    ASSERT_EQ(clips.size(), size_t(c.Clips));
    // Without a clip the video object carries the duration itself and refers to no clip. The rest
    // of the round reads the first clip, so it has to be left out here.
    if (c.Clips == 0) {
      EXPECT_EQ(KeyText(videos[0], u"ClipGUID"), u"");
      EXPECT_EQ(ReadInteger(FindKey(videos[0], u"Duration"), 0), 1000);
      continue;
    }
    TIniObject* shared = clips[0];
    EXPECT_EQ(shared->GetName(), u"VidClip_Holiday Clip");
    // StartSlideIdx counts from 0: 2 is the last of the three slides, the same slide whose video
    // is the master.
    test::ExpectKeyValues(shared, {{u"FileName", UTF8ToWide(clip).c_str()}, {u"Duration", u"1000"},
                                   {u"StartVideoTime", u"0"}, {u"StartSLMTime", u"0"}, {u"LoadFromDisk", u"0"},
                                   {u"Mute", u"0"}, {u"ClipCaption", u"Holiday Clip"}, {u"StartSlideIdx", u"2"}});
    const std::u16string guid = KeyText(shared, u"ClipGUID");
    EXPECT_EQ(guid.size(), 38u);
    for (TIniObject* video : videos) {
      EXPECT_EQ(KeyText(video, u"ClipGUID"), guid);
      EXPECT_EQ(KeyText(video, u"FileName"), UTF8ToWide(clip));
    }
    // The last object with a place is the clip's master.
    EXPECT_EQ(KeyText(shared, u"MasterID"), KeyText(videos.back(), u"GUID"));
  }
}

TEST(WizardBuild, RefusedBuildsWriteNothing) {
  TStyleOutline old;
  // This version is turned down by the build, not by loading or planning: the builder can still be
  // prepared, and only BuildProject answers false.
  old.MinorVersion = 32;
  old.Slides = {Slide(1)};
  TStyleFolder folder(old);
  TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), NumberedFiles(2));
  auto doc = MakeRef<TIniFile>();
  EXPECT_FALSE(builder->BuildProject(doc.Get()));
  // Sections and keys outside sections are counted apart, so both have to be zero for an untouched
  // document. The same document serves the later refusals and is checked again at the end.
  EXPECT_EQ(GetCount(doc->Sections()), 0);
  EXPECT_EQ(doc->Count(), 0);
  // Not prepared.
  auto unprepared = MakeRef<TWizardBuilder>(folder.Style.Get());
  EXPECT_FALSE(unprepared->BuildProject(doc.Get()));
  EXPECT_EQ(unprepared->GetTotalTime(), 0);
  // No project beside the style.
  TStyleOutline outline;
  outline.Slides = {Slide(1)};
  test::TempDir alone;
  // Writes the style file by itself, without the project that WriteTestStyle puts beside it for
  // the other tests.
  test::WriteBytes(alone / "style.xml", test::StyleXmlText(outline));
  auto lonely = test::LoadTestStyle(alone / "style.xml");
  EXPECT_FALSE(Prepared(lonely.Get(), NumberedFiles(1))->BuildProject(doc.Get()));
  EXPECT_EQ(GetCount(doc->Sections()), 0);
}

TEST(WizardBuild, AStopAfterTheFirstSlideEndsTheBuild) {
  TStyleOutline outline;
  outline.Slides = {Slide(1)};
  TStyleFolder folder(outline);
  TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), NumberedFiles(3));
  int asked = 0;
  builder->OnProgress = [&](TWizardBuilder* sender, bool& stop) {
    EXPECT_EQ(sender, builder.Get());
    // The handler answers through the reference. True after the first question means the slide
    // just written stays in the document, although the build returns false: a stopped build leaves
    // a partial result behind.
    stop = ++asked == 1;
  };
  auto doc = MakeRef<TIniFile>();
  EXPECT_FALSE(builder->BuildProject(doc.Get()));
  EXPECT_EQ(asked, 1);
  EXPECT_NE(SlideOf(doc.Get(), 1), nullptr);
  EXPECT_EQ(SlideOf(doc.Get(), 2), nullptr);
  // Unstopped, it asks after every slide of the first two passes.
  asked = 0;
  // The handler never touches the flag, so the build must pass it in as false. Three slides in two
  // passes give 6 questions. The builder stopped before is used again here with a new document, so
  // a stop leaves its plan intact.
  builder->OnProgress = [&](TWizardBuilder*, bool&) { ++asked; };
  Build(builder.Get());
  EXPECT_EQ(asked, 6);
}

TEST(WizardBuild, ASlideWithoutDurationFailsWithAnError) {
  test::CaptureReports reports;
  TStyleOutline outline;
  // Both slides repeat, so two pictures use each of them once and the build reaches the one with
  // duration 0.
  outline.Slides = {Slide(1, true, 4000), Slide(1, true, 0)};
  TStyleFolder folder(outline);
  TRef<TWizardBuilder> builder = Prepared(folder.Style.Get(), NumberedFiles(2));
  auto doc = MakeRef<TIniFile>();
  EXPECT_THROW(builder->BuildProject(doc.Get()), EStyleTemplateError);
  // The total time is worked out from the same slides and fails in the same way, without a build.
  EXPECT_THROW(builder->GetTotalTime(), EStyleTemplateError);
  // The exception is all the caller gets: nothing is written to the debug output and no message
  // box is raised, so showing the error is left to the caller.
  EXPECT_TRUE(reports.DebugLines().empty());
  EXPECT_TRUE(reports.Boxes().empty());
}

TEST(WizardBuild, PictureAspectsReachTheirObjects) {
  TStyleOutline outline;
  outline.Slides = {Slide(1, false), Slide(1, false)};
  // Own shares place 1 with the slide's regular picture, so the second slide shows /b.png twice:
  // three pictures are checked for two files.
  outline.Slides[1].Objects =
      "  object Own:Image\r\n    ImageIndex=1\r\n    EnableAspect=1\r\n    AspectParams=2,100,0,0\r\n  end\r\n";
  TStyleFolder folder(outline);
  auto builder = MakeRef<TWizardBuilder>(folder.Style.Get());
  std::vector<TPictureInfo> pictures = Pictures({"/a.png", "/b.png"});
  // Scale and offsets are written as percentages: 1.5 becomes 150, and 0.1 and -0.2 become 10 and
  // -20. The offsets are floats that cannot hold these fractions exactly, yet the text has to show
  // whole numbers. For Own this turns 2,100,0,0 into 2,150,10,-20.
  for (TPictureInfo& p : pictures) {
    p.CustomAspect = true;
    p.Aspect = 1.25;
    p.Scale = 1.5;
    p.Offsets[0] = 0.1f;
    p.Offsets[1] = -0.2f;
  }
  builder->AddPictures(pictures, 2);
  builder->PrepareSlides(0);
  TRef<TIniFile> doc = Build(builder.Get());
  // The picture's own aspect; an object with its own keeps it and takes the scale and offsets.
  std::vector<std::u16string> params;
  for (int32_t n : {1, 2})
    WalkObjects(SlideOf(doc.Get(), n), false, [&](TIniObject* o) {
      if (IsObjectOfClass(o, u"Image")) params.push_back(KeyText(o, u"AspectParams"));
    });
  EXPECT_EQ(params, (std::vector<std::u16string>{u"1.25,150,10,-20", u"1.25,150,10,-20", u"2,150,10,-20"}));
}

TEST(WizardKeys, TheTemplatesValueOfAKey) {
  TStyleOutline outline;
  outline.Slides = {Slide(1)};
  outline.Slides[0].Objects = "  object Frame:Box\r\n    Colors=1, 2,3\r\n  end\r\n";
  outline.Slides[0].XmlInside =
      "<subst><key guid=\"a\" name=\"Frame:Colors\"/><key guid=\"b\" name=\"Frame:Colors\" subfield=\"1\"/>"
      "<key guid=\"c\" name=\"Frame:Colors\" subfield=\"3\"/><key guid=\"d\" name=\"Frame:None\"/></subst>";
  TStyleFolder folder(outline);
  TSlideTemplate* slide = folder.Style->GetSlide(0);
  // The whole value comes back as written, spaces included, but a single subfield is trimmed:
  // subfield 1 gives "2". Subfields count from 0, so subfield 3 of three entries is past the end
  // and empty, just like a key that is not in the project.
  const char16_t* expected[] = {u"1, 2,3", u"2", u"", u""};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(GetKeyValue(slide->GetKey(i)), expected[i]) << i;
  EXPECT_EQ(GetKeyValue(nullptr), u"");
  auto ini = TRef<TIniFile>::Adopt(test::LoadIniText("[S]\r\nobject P:properties\r\n  old=1\r\nend\r\n"));
  TIniObject* values = ini->FindSection(u"S")->FirstObject();
  // An empty list is no request to clear: the old key stays. The next call, with two values, first
  // removes what was there and then numbers the new ones from 0.
  SetPropertyValues(values, {});
  EXPECT_EQ(ReadString(values, u"old", u""), u"1");
  SetPropertyValues(values, {u"x", u"y"});
  EXPECT_EQ(test::IniText(ini.Get()).find("old"), std::string::npos);
  test::ExpectKeyValues(values, {{u"propvalue0", u"x"}, {u"propvalue1", u"y"}});
  // A missing property object is accepted and ignored, so the result of a failed lookup can be
  // passed on directly. The test passes by getting through this call.
  SetPropertyValues(nullptr, {u"x"});
}

}  // namespace
}  // namespace slm
