/*
 * Exercises the functions and helpers through which the editor reads and changes object
 * properties: actions, comment text, picture indexes, file names, aspect, crop, border and
 * keyframe geometry. Most tests load a slide from node text, change a property through an object's
 * state and compare the text stored in the node. Helpers get the slide through a callback and must
 * be bound to a state before they convert anything. Pixel values depend on the picture's size, so
 * those tests write real bitmap files first.
 */
#include "editor/objecteditor/data/kvSlmObjectPropUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmActionInfo.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

using test::Narrow;

// A slide of 1920 x 1080 with the object nodes of the text; the objects' states are the slide's.
class ObjectProps : public ::testing::Test {
 protected:
  // Returns the state of the slide itself, which is the root above the states of its objects.
  TSlmObjectProps* Load(const std::string& objects) {
    F.Load(objects);
    return F.Slide->Props;
  }
  // Gives null for an unknown name. Key uses the result unchecked, so its name must exist in the
  // loaded slide.
  TSlmObjectProps* State(const std::string& name) {
    TSlmObject* object = F.Find(name);
    return object ? object->Props : nullptr;
  }
  std::string Key(const std::string& name, const char16_t* key) { return Narrow(State(name)->ReadObjectText(key, u"")); }
  // The callback reads F.Slide each time it is called, so the helper asks for the current slide
  // rather than keeping the one present at its creation.
  TRef<TSlmSimplePropHelper> Simple(const std::string& name) {
    auto helper = MakeRef<TSlmSimplePropHelper>([this] { return static_cast<TSlmObject*>(F.Slide.Get()); });
    helper->Bind(State(name));
    return helper;
  }
  // Writes a bitmap of w x h and returns the node text that shows it. The keys go in as they are,
  // so each needs its own line end.
  std::string Picture(const std::string& name, const std::string& file, int32_t w, int32_t h,
                      const std::string& keys = "") {
    test::WriteBmp(F.File(file), w, h, TRgbColor{10, 20, 30});
    return "  object " + name + ":Image\n    ImageName=" + F.File(file) + "\n" + keys + "  end\n";
  }

  test::TSlideFixture F{1920, 1080};
};

// ReadAction splits the stored text into name and parameter and returns the kind. Kind 0 covers an
// empty text as well as names such as NextSlide and Print.
TEST_F(ObjectProps, ActionsReadAsKindNameAndParameter) {
  struct Case {
    const char* Value;
    int32_t Kind;
    const char* Name;
    const char* Parameter;
  };
  // Kind 5 takes its parameter bare, the other kinds between two quotation marks, so
  // "OpenDialog('2)" has none. Names are matched regardless of case but returned as spelled:
  // "runapp" gives kind 2 and stays "runapp". An empty action reads as "None".
  const Case cases[] = {
      {"GoToSlide(12)", 5, "GoToSlide", "12"},
      {"OpenWebsite(www)", 3, "OpenWebsite", ""},  // no quotation marks: no parameter
      {"OpenWebsite('www.example.org')", 3, "OpenWebsite", "www.example.org"},
      {"NextSlide", 0, "NextSlide", ""},
      {"", 0, "None", ""},
      {"runapp('a b')", 2, "runapp", "a b"},
      {"RunPresentationAndReturn('x.slm')", 1, "RunPresentationAndReturn", "x.slm"},
      {"WriteEmail('me')", 4, "WriteEmail", "me"},
      {"OpenDialog('2')", 6, "OpenDialog", "2"},
      {"OpenDialog('2)", 6, "OpenDialog", ""},
      {"Print(3)", 0, "Print", ""},
      {"GoToSlide)", 5, "GoToSlide", ""},  // no "(": the name is all but the ")"
      {"GoToSlide(", 0, "GoToSlide(", ""},  // no final ")": the whole text names no action
  };
  for (const Case& c : cases) {
    Load("  object B:Box\n    Action=" + std::string(c.Value) + "\n  end\n");
    TSlmObjectProps* box = State("B");
    std::u16string name, parameter;
    EXPECT_EQ(ReadAction(box, name, parameter), c.Kind) << c.Value;
    EXPECT_EQ(Narrow(name), c.Name) << c.Value;
    EXPECT_EQ(Narrow(parameter), c.Parameter) << c.Value;
    EXPECT_EQ(Narrow(GetActionName(box)), c.Name) << c.Value;
  }
}

// WriteAction chooses the stored form by the kind of the name: quoted in parentheses, bare in
// parentheses for GoToSlide, or the name alone for kind 0.
TEST_F(ObjectProps, ActionsAreWrittenInTheShapeOfTheirKind) {
  struct Case {
    const char16_t* Name;
    const char16_t* Parameter;
    const char* Stored;
  };
  // "None" clears the action and drops its parameter, while lower-case "none" is stored as given.
  // A kind with a parameter keeps its quotation marks even when it is empty, as in "RunApp('')".
  const Case cases[] = {
      {u"OpenDialog", u"2", "OpenDialog('2')"}, {u"None", u"anything", ""},
      {u"GoToSlide", u"7", "GoToSlide(7)"},     {u"NextSlide", u"x", "NextSlide"},
      {u"none", u"", "none"},                   {u"RunApp", u"", "RunApp('')"},
  };
  Load("  object B:Box\n    Action=Print\n  end\n");
  for (const Case& c : cases) {
    WriteAction(State("B"), c.Name, c.Parameter);
    EXPECT_EQ(Key("B", u"Action"), c.Stored) << c.Stored;
    // What is written reads back.
    std::u16string name, parameter;
    ReadAction(State("B"), name, parameter);
    // Kind 0 stores no parameter, so the "x" given with NextSlide is gone and cannot be compared.
    if (*c.Stored != 0 && ActionKind(c.Name) != 0) {
      EXPECT_EQ(parameter, c.Parameter) << c.Stored;
    }
  }
}

// Whatever a path or address holds, the saved project reads back with the one object and its
// one action: a line break in the parameter cannot add keys, objects or actions.
TEST_F(ObjectProps, ActionParametersCannotAddActionsToTheSavedProject) {
  // The first parameter holds quotation marks and parentheses, the second holds text that would
  // end the block and start an object E, and the third would start a section Slide9 if its line
  // breaks were stored.
  const char16_t* parameters[] = {u"C:\\a b')(x.exe",
                                  u"a.exe')\r\nend\r\nobject E:Button\r\nAction=RunApp('evil.exe",
                                  u"me\nend\nend\n[Slide9]\n"};
  for (const char16_t* parameter : parameters) {
    const std::string label = Narrow(parameter);
    Load("  object B:Box\n    Action=Print\n  end\n");
    WriteAction(State("B"), u"RunApp", parameter);
    // The document is turned into text and parsed again, because a stored line break becomes a
    // separate line only in the text form.
    TRef<TIniFile> again = TRef<TIniFile>::Adopt(test::LoadIniText(test::IniText(F.Ini.Get())));
    EXPECT_EQ(again->FindSection(u"Slide9"), nullptr) << label;
    TIniObject* root = again->FindSection(u"Slide0")->FindObject(u"Container");
    ASSERT_NE(root->FindObject(u"B"), nullptr) << label;
    // B being the first object, with no next one after it, proves that the container holds nothing
    // else.
    EXPECT_EQ(root->FindObject(u"B"), root->FirstObject()) << label;
    EXPECT_EQ(root->NextObject(root->FirstObject()), nullptr) << label;
    TSlmActionInfo action;
    ParseObjectAction(root->FindObject(u"B")->ReadString(u"Action", u""), action);
    EXPECT_EQ(action.Kind, kActionRunApp) << label;
  }
}

// The editor's ReadAction and the show's ParseObjectAction must find the same parameter in the
// stored text.
TEST_F(ObjectProps, ActionParametersReadBackInTheShowAsWritten) {
  struct Case {
    const char16_t* Name;
    const char16_t* Parameter;
    const char16_t* Read;
    uint8_t Kind;
  };
  // The parameter ends at the last quotation mark, so "x') & ('y" comes back whole. Control
  // characters are dropped when writing: "a\tb" becomes "ab", and the line break before
  // "Action=Exit" disappears while the words stay in the parameter.
  const Case cases[] = {
      {u"RunApp", u"C:\\a (1)\\it's.exe", u"C:\\a (1)\\it's.exe", kActionRunApp},
      {u"RunAppAndExit", u"x') & ('y", u"x') & ('y", kActionRunAppAndExit},
      {u"OpenWebsite", u"http://a/?q=')(", u"http://a/?q=')(", kActionOpenWebSite},
      {u"GoToSlide", u"Intro (2))", u"Intro (2))", kActionGotoSlide},
      {u"RunApp", u"a')\r\nAction=Exit", u"a')Action=Exit", kActionRunApp},
      {u"WriteEmail", u"a\tb", u"ab", kActionWriteEmail},
  };
  Load("  object B:Box\n  end\n");
  for (const Case& c : cases) {
    WriteAction(State("B"), c.Name, c.Parameter);
    const std::u16string stored = State("B")->ReadObjectText(u"Action", u"");
    // No code unit below the space may reach the stored text, which rules out tabs and line
    // breaks.
    EXPECT_TRUE(std::none_of(stored.begin(), stored.end(), [](char16_t ch) { return ch < u' '; })) << Narrow(c.Read);
    TSlmActionInfo action;
    ParseObjectAction(stored, action);
    EXPECT_EQ(action.Kind, c.Kind) << Narrow(c.Read);
    EXPECT_EQ(Narrow(action.Text), Narrow(c.Read));
    std::u16string name, parameter;
    ReadAction(State("B"), name, parameter);
    EXPECT_EQ(Narrow(parameter), Narrow(c.Read));
  }
}

// Setting the comment text clears the mark on the slide's other texts, even when the new one lies
// inside a frame.
TEST_F(ObjectProps, OneTextOfASlideIsTheCommentText) {
  Load("  object T1:Text\n    IsComment=1\n  end\n  object F:Frame\n    object T2:Text\n    end\n  end\n"
       "  object B:Box\n  end\n");
  SetCommentText(State("T2"), true);
  EXPECT_EQ(Key("T1", u"IsComment"), "0");
  EXPECT_EQ(Key("T2", u"IsComment"), "1");
  EXPECT_EQ(Key("B", u"IsComment"), "");  // not a text
  // A box is refused without writing the key, so reading it still gives the empty default.
  SetCommentText(State("B"), true);
  EXPECT_EQ(Key("B", u"IsComment"), "");
  SetCommentText(State("T2"), false);
  EXPECT_EQ(Key("T2", u"IsComment"), "0");
}

TEST_F(ObjectProps, TheMainIndexAdoptsTheFileOfTheLastPictureWithIt) {
  test::WriteBmp(F.File("b.bmp"), 20, 10, TRgbColor{1, 2, 3});
  // The walk goes into the frame before it goes on: A, F, P, Q, R. P and Q share index 3 and Q
  // comes later, so A takes q.bmp.
  Load(Picture("A", "a.bmp", 20, 10) + "  object F:Frame\n" + Picture("P", "p.bmp", 20, 10, "    ImageIndex=3\n") +
       "  end\n" + Picture("Q", "q.bmp", 20, 10, "    ImageIndex=3\n") + Picture("R", "r.bmp", 20, 10, "    ImageIndex=4\n"));
  SetMainObjectIndex(State("A"), 3);
  EXPECT_EQ(Key("A", u"ImageIndex"), "3");
  EXPECT_EQ(Key("A", u"ImageName"), F.File("q.bmp"));  // the last in walk order
  SetMainObjectIndex(State("A"), 9);  // no other has it: the file stays
  EXPECT_EQ(Key("A", u"ImageName"), F.File("q.bmp"));
  EXPECT_EQ(Key("A", u"ImageIndex"), "9");
}

// The search goes by GUID along the chain of parents, and the slide's own state leads to the slide
// object itself.
TEST_F(ObjectProps, RuntimeObjectsAreFoundByGuidUnderTheirParents) {
  Load("  object F:Frame\n    GUID=f\n    object B:Box\n      GUID=b\n    end\n  end\n  object C:Box\n    GUID=c\n  end\n");
  EXPECT_EQ(FindRuntimeObject(F.Slide.Get(), State("B")), F.Find("B"));
  EXPECT_EQ(FindRuntimeObject(F.Slide.Get(), F.Slide->Props), F.Slide.Get());
  EXPECT_EQ(FindRuntimeObject(F.Slide.Get(), nullptr), nullptr);
  // A state whose GUID the slide does not show.
  auto stray = TRef<TSlmObjectProps>::Adopt(New<TSlmObjectProps>());
  // The parent F exists in the slide but has no child with GUID "x", so the search ends with null
  // instead of returning F.
  stray->Parent = State("F");
  stray->GUID = WideToByteString(u"x");
  EXPECT_EQ(FindRuntimeObject(F.Slide.Get(), stray.Get()), nullptr);
}

TEST_F(ObjectProps, FilesOfObjectsFollowTheirKind) {
  struct Case {
    const char* Node;
    bool Has;
    const char* File;
  };
  // Images use ImageName and videos FileName. A text has a file only with Rasterize set, and a box
  // has none even if the key is present. A ClipGUID needs a project to look it up in, so with a
  // null project the video fails despite its FileName.
  const Case cases[] = {
      {"  object X:Image\n    ImageName=/p/a.jpg\n  end\n", true, "/p/a.jpg"},
      {"  object X:Text\n    ImageName=/p/t.png\n  end\n", false, ""},
      {"  object X:Text\n    Rasterize=1\n    ImageName=/p/t.png\n  end\n", true, "/p/t.png"},
      {"  object X:Video\n    FileName=/p/v.mp4\n  end\n", true, "/p/v.mp4"},
      {"  object X:Video\n    FileName=/p/v.mp4\n    ClipGUID={c}\n  end\n", false, ""},  // no project
      {"  object X:Box\n    ImageName=/p/a.jpg\n  end\n", false, ""},
  };
  for (const Case& c : cases) {
    Load(c.Node);
    // The preset text shows that a failed lookup empties the name rather than leaving the old one.
    std::u16string name = u"old";
    EXPECT_EQ(GetObjectFileName(nullptr, State("X"), name), c.Has) << c.Node;
    EXPECT_EQ(Narrow(name), c.File) << c.Node;
  }
}

// A text is either a pair "w:h" or a single number, and only a positive ratio counts.
TEST(AspectTexts, RatiosParseFromPairsAndNumbers) {
  struct Case {
    const char16_t* Text;
    bool Parses;
    double Value;
  };
  // Both comma and point work as decimal separator. "-4:-3" passes because its quotient is
  // positive, whereas "-4:3" and "0:3" fail.
  const Case cases[] = {
      {u"4:3", true, 4.0 / 3}, {u"0:3", false, 0}, {u"1,5", true, 1.5}, {u"1.5", true, 1.5}, {u"abc", false, 0},
      {u"16:", false, 0},      {u"-4:-3", true, 4.0 / 3}, {u"-4:3", false, 0}, {u"x:3", false, 0}, {u"", false, 0},
  };
  for (const Case& c : cases) {
    // Starting at 99 shows that a failed parse sets the value to 0.
    double value = 99;
    EXPECT_EQ(ParseAspectText(c.Text, value), c.Parses) << Narrow(c.Text);
    EXPECT_DOUBLE_EQ(value, c.Value) << Narrow(c.Text);
  }
  // GetAspectTable returns the number of entries; AspectTable gives the entries, ordered from the
  // widest ratio to the tallest.
  ASSERT_EQ(GetAspectTable(), 13);
  const char* names[13] = {"16:9", "15:9", "16:10", "3:2", "4:3", "5:4", "1:1", "4:5", "3:4", "2:3", "10:16", "9:15", "9:16"};
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(Narrow(AspectTable()[static_cast<size_t>(i)].Name), names[i]) << i;
    double value = 0;
    ParseAspectText(AspectTable()[static_cast<size_t>(i)].Name, value);
    // Each table value must be exactly the number that its name parses to.
    EXPECT_EQ(AspectTable()[static_cast<size_t>(i)].Value, value) << i;
  }
}

TEST_F(ObjectProps, AspectsShowAsTableNamesOrNumbers) {
  struct Case {
    const char* Aspect;
    const char* Text;
  };
  // A ratio close to a table entry shows that entry's name: 1.77779 differs from 16/9 by about
  // 0.00001 and reads "16:9". 1.7 is near none and is printed with six decimals. 0 stands for the
  // picture's 300 / 200 = 1.5, hence "3:2".
  const Case cases[] = {
      {"1.25", "5:4"}, {"0.5625", "9:16"}, {"1.7", "1.700000"}, {"1.77779", "16:9"}, {"0", "3:2"},  // 0: the picture's own
  };
  // The separator is shared by the whole process and affects the printed number, so it is set for
  // the loop and put back afterwards.
  const char16_t saved = LocalFormats().DecimalSeparator;
  LocalFormats().DecimalSeparator = u'.';
  for (const Case& c : cases) {
    Load(Picture("P", "p.bmp", 300, 200, "    EnableAspect=1\n    Aspect=" + std::string(c.Aspect) + "\n"));
    auto helper = Simple("P");
    EXPECT_EQ(helper->GetContentSize(), (TPoint{300, 200})) << c.Aspect;
    EXPECT_EQ(Narrow(helper->GetAspectText()), c.Text) << c.Aspect;
  }
  LocalFormats().DecimalSeparator = saved;

  // The picture of the last case is still loaded, so its own ratio is 1.5.
  auto helper = Simple("P");
  helper->SetAspectText(u"9:16");
  EXPECT_EQ(Key("P", u"Aspect"), "0.5625");
  helper->SetAspectText(u"nonsense");  // the picture's own
  EXPECT_EQ(Key("P", u"Aspect"), "1.5");
  // Switching the aspect off stores 0, and switching it on again stores the picture's own ratio,
  // not the one set earlier.
  helper->SetAspectEnabled(false);
  EXPECT_EQ(Key("P", u"EnableAspect"), "0");
  EXPECT_EQ(Key("P", u"Aspect"), "0");
  helper->SetAspectEnabled(true);
  EXPECT_EQ(Key("P", u"Aspect"), "1.5");
}

TEST_F(ObjectProps, CropSidesGiveWayToEachOther) {
  // CropRect holds left, top, right and bottom in percent, and the side numbers 0 to 3 follow that
  // order. Opposite sides may not exceed 100 together: a left of 70 pushes the right from 40 to
  // 30.
  Load(Picture("P", "p.bmp", 2000, 1000, "    CropRect=0,10,40,20\n"));
  auto helper = Simple("P");
  helper->SetCropSide(0, 0, 70);
  EXPECT_FLOAT_EQ(helper->GetCropSide(0, 0), 70);
  EXPECT_FLOAT_EQ(helper->GetCropSide(0, 2), 30);
  EXPECT_EQ(Key("P", u"CropRect"), "70,10,30,20");
  helper->SetCropSide(0, 3, 150);  // held to 100; the top gives way entirely
  EXPECT_EQ(Key("P", u"CropRect"), "70,0,30,100");
  // A negative side is held to 0, so nothing changes here.
  helper->SetCropSide(0, 1, -5);
  EXPECT_EQ(Key("P", u"CropRect"), "70,0,30,100");
  // In pixels: a side is a percentage of the picture, or of the frame a narrower aspect cuts.
  helper->SetCropSide(1, 0, 500);  // 25 % of 2000 px
  EXPECT_EQ(Key("P", u"CropRect"), "25,0,30,100");
  // The right side is 30 % of 2000 px = 600, and the bottom 100 % of 1000 px.
  EXPECT_FLOAT_EQ(helper->GetCropSide(1, 2), 600);
  EXPECT_FLOAT_EQ(helper->GetCropSide(1, 3), 1000);

  struct Case {
    const char* Aspect;
    float Left, Top;  // pixels of 10 % on each side
  };
  // The aspect cuts a frame out of the 2000 x 1000 picture, and 10 % refers to that frame: aspect
  // 1 gives 1000 x 1000, so 100 and 100; aspect 4 gives 2000 x 500, so 200 and 50; aspect 2 leaves
  // the picture whole.
  const Case cases[] = {{"1", 100, 100}, {"4", 200, 50}, {"2", 200, 100}};
  for (const Case& c : cases) {
    Load(Picture("P", "p.bmp", 2000, 1000, "    CropRect=10,10,10,10\n    Aspect=" + std::string(c.Aspect) + "\n"));
    auto scaled = Simple("P");
    EXPECT_FLOAT_EQ(scaled->GetCropSide(1, 0), c.Left) << c.Aspect;
    EXPECT_FLOAT_EQ(scaled->GetCropSide(1, 1), c.Top) << c.Aspect;
  }
  // Any count but four numbers reads as no crop.
  Load(Picture("P", "p.bmp", 2000, 1000, "    CropRect=10,10,10\n"));
  EXPECT_FLOAT_EQ(Simple("P")->GetCropSide(0, 0), 0);
}

TEST_F(ObjectProps, BorderWidthsInPixelsReferToTheFrameHeight) {
  // Without a BorderWidth key the width is 3.4 % of the height, which is 34 px for a picture 1000
  // px high.
  Load(Picture("P", "p.bmp", 1500, 1000));
  auto helper = Simple("P");
  EXPECT_FLOAT_EQ(helper->GetBorderWidth(0), 3.4f);
  EXPECT_FLOAT_EQ(helper->GetBorderWidth(1), 34);
  // The key stores percent: 5000 px of 1000 px is 500. Values are held to 1000 in either unit, so
  // 20000 px, which would be 2000 %, is stored as 1000.
  helper->SetBorderWidth(1, 5000);
  EXPECT_EQ(Key("P", u"BorderWidth"), "500");
  helper->SetBorderWidth(1, 20000);
  EXPECT_EQ(Key("P", u"BorderWidth"), "1000");
  helper->SetBorderWidth(0, 2500);
  EXPECT_EQ(Key("P", u"BorderWidth"), "1000");
  EXPECT_EQ(helper->GetBorderColor(), 0xFFFFFFFFu);
  // The number carries alpha in its top byte, then red, green and blue. The key lists red, green,
  // blue and alpha: 0x80102030 becomes 16,32,48,128.
  helper->SetBorderColor(0x80102030);
  EXPECT_EQ(Key("P", u"BorderColor"), "16,32,48,128");
  EXPECT_EQ(helper->GetBorderColor(), 0x80102030u);
  EXPECT_FALSE(helper->GetBorderEnabled());
  helper->SetBorderEnabled(true);
  EXPECT_TRUE(helper->GetBorderEnabled());

  // A frame narrower than the picture: its height is width / aspect.
  Load(Picture("P", "p.bmp", 1500, 1000, "    Aspect=3\n    BorderWidth=10\n"));
  // 1500 / 3 gives a frame 500 px high, and 10 % of it is 50 px.
  EXPECT_FLOAT_EQ(Simple("P")->GetBorderWidth(1), 50);
}

TEST_F(ObjectProps, PixelConversionsOfAPictureWithoutSizeAreRefused) {
  // The box has a Size key but no picture file, so its content size is zero and there is nothing
  // to relate pixels to.
  Load("  object B:Box\n    Size=100,100\n  end\n");
  auto helper = Simple("B");
  EXPECT_EQ(helper->GetContentSize(), TPoint{});
  // AssertionOf returns the text of the assertion raised, so a text that is not empty means the
  // call was refused.
  EXPECT_FALSE(test::AssertionOf([&] { helper->GetBorderWidth(1); }).empty());
  EXPECT_FALSE(test::AssertionOf([&] { helper->GetCropSide(1, 0); }).empty());
  EXPECT_FLOAT_EQ(helper->GetCropSide(0, 0), 0);  // percentages need no size
  // Both helpers refuse a null slide callback on construction, before any Bind.
  EXPECT_FALSE(test::AssertionOf([] { MakeRef<TSlmSimplePropHelper>(nullptr); }).empty());
  EXPECT_FALSE(test::AssertionOf([] { MakeRef<TSlmObjectPropHelper>(nullptr); }).empty());
}

// The slide stands at 1000 while the bound keyframe lies at 5000. The helper has to give the
// values at 5000 and leave the object's current time and position as they were.
TEST_F(ObjectProps, KeyframePositionsAndSizesAreReadAndWrittenAtTheKeyframesTime) {
  Load("  object B:Box\n    Size=400,300\n    object K1:KeyPoint\n      Time=0\n      Position=0,0\n    end\n"
       "    object K2:KeyPoint\n      Time=5000\n      Position=50,-50\n      ScaleX=50\n      ScaleY=50\n    end\n  end\n");
  F.Update(1000);
  TSlmObject* box = F.Find("B");
  const double before = box->Props->CurrentTime;
  const TFloatPoint valueBefore = box->GetPosition();
  auto helper = MakeRef<TSlmObjectPropHelper>([this] { return static_cast<TSlmObject*>(F.Slide.Get()); });
  // The index counts the object's keyframes from 0, so 1 binds K2.
  helper->Bind(State("B"), 1);
  ASSERT_EQ(helper->Object(), box);
  // 400 x 300 placed into 1920 x 1080 and halved: 720 x 540, its origin a quarter of the slide off centre.
  EXPECT_EQ(helper->GetSize(0), (TFloatPoint{720, 540}));
  // Keyframe positions are percentages of half the slide, measured from its centre: 50 % of 960 is
  // 480 and -50 % of 540 is -270.
  EXPECT_EQ(helper->GetPosition(1), (TFloatPoint{480, -270}));
  // Unit 0 gives the top left corner in slide pixels: the centre plus the offset minus half the
  // object's size, here (1080, 0).
  EXPECT_EQ(helper->GetPosition(0), (TFloatPoint{960 + 480 - 360, 540 - 270 - 270}));
  // With true the result is the ratio of the shown size, 720 / 540; with false it is 1 for K2's
  // equal scales of 50 and 50.
  EXPECT_DOUBLE_EQ(helper->GetAspect(true, 0), 720.0 / 540);
  EXPECT_DOUBLE_EQ(helper->GetAspect(false, 0), 1);
  // The object stands where it stood.
  EXPECT_EQ(box->Props->CurrentTime, before);
  EXPECT_EQ(box->GetPosition(), valueBefore);

  // -96 / 960 and 54 / 540 are stored as -10 and 10 percent.
  helper->SetPosition(1, TFloatPoint{-96, 54});
  // Unit 1 is percent of the picture's own 400 x 300, so this asks for 400 x 150 px. Scale 100 is
  // the fitted size of 1440 x 1080, which gives about 27.78 and 13.89.
  helper->SetSize(1, TFloatPoint{100, 50});  // the picture's own width, half its height
  TSlmKeyFrame* k2 = box->Props->KeyFrames[1];
  float x = 0, y = 0;
  ASSERT_TRUE(TryKeyFrameFieldValue(k2, kFieldPosX, x));
  TryKeyFrameFieldValue(k2, kFieldPosY, y);
  EXPECT_FLOAT_EQ(x, -10);
  EXPECT_FLOAT_EQ(y, 10);
  TryKeyFrameFieldValue(k2, kFieldScaleX, x);
  TryKeyFrameFieldValue(k2, kFieldScaleY, y);
  EXPECT_NEAR(x, 400.0 / 1440 * 100, 1e-4);
  EXPECT_NEAR(y, 150.0 / 1080 * 100, 1e-4);
  EXPECT_EQ(box->Props->CurrentTime, before);
  helper->Bind(State("B"), 1);
  EXPECT_NEAR(helper->GetSize(0).X, 400, 1e-3);
  // Without a runtime object every conversion is refused.
  helper->Bind(nullptr, 0);
  EXPECT_FALSE(test::AssertionOf([&] { helper->GetPosition(0); }).empty());
}

}  // namespace
}  // namespace slm
