// Modifiers and filters of keyframes: the add-modifier menus built from the shipped catalogue and
// from small ones, the nodes a chosen item makes (and whether their formulas run), the copy of a
// keyframe's modifiers, and the rows that switch off, reorder and expand them.
#include "editor/objecteditor/proplist/kvSlmObjectEditorMods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/convert/OpenSlmProject.h"
#include "document/options/SlmLanguage.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

using test::Narrow;

// The data folder of the source tree. The language files are read from it, and the converter test
// takes its Buttons folder from here.
const std::u16string kDataFolder = UTF8ToWide(SLM_SOURCE_DIR "/data");

// "caption=key" of each item, sub-menus as "caption>{...}", separators "-".
std::string Describe(TMenuDesc* menu) {
  // Sub-menus are described by recursion, so one string holds the whole tree and a single
  // comparison covers order, nesting, captions and keys. The caption "-" is tested first, because
  // a separator has neither a key nor a sub-menu to print.
  std::string text;
  for (int32_t i = 0; i < menu->Count(); ++i) {
    const TMenuItemDesc& item = menu->Item(i);
    if (!text.empty()) text += " ";
    if (item.Caption == u"-") {
      text += "-";
    } else if (item.SubMenu) {
      text += Narrow(item.Caption) + ">{" + Describe(item.SubMenu) + "}";
    } else {
      text += Narrow(item.Caption) + "=" + item.Key;
    }
  }
  return text;
}

// Builds a menu, checks its name in passing and returns its description. The name carries the
// group number, as in "filter:3", and has to be right even when the menu is empty, so
// BuildModsMenu must return a menu object for groups that do not exist too.
std::string MenuOf(int32_t group, const std::u16string& caption, bool speedOnly) {
  TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(BuildModsMenu(group, caption, speedOnly));
  EXPECT_EQ(Narrow(menu->Name()), "filter:" + std::to_string(group));
  return Describe(menu.Get());
}

// Every item key of a menu and its sub-menus.
void CollectKeys(TMenuDesc* menu, std::vector<std::string>& keys) {
  // Goes depth first, so keys come out in the order they are shown. Separators and other items
  // without a key are passed over.
  for (int32_t i = 0; i < menu->Count(); ++i) {
    if (menu->Item(i).SubMenu) CollectKeys(menu->Item(i).SubMenu, keys);
    else if (!menu->Item(i).Key.empty()) keys.push_back(menu->Item(i).Key);
  }
}

// Two keyframes 1000 apart with different positions, scales and opacities, so without a modifier
// the fraction between them runs evenly: 0.25 at time 250 and 0.5 at 500.
const char* const kTwoKeyFrames = R"(
object A:Image
  object K1:KeyPoint
    Time=0
    Position=0,0
    ScaleX=100
    ScaleY=100
    Opacity=100
  end
  object K2:KeyPoint
    Time=1000
    Position=100,50
    ScaleX=50
    ScaleY=50
    Opacity=0
  end
end
)";

// Loads the two keyframes afresh for each test and lets it choose between the shipped catalogue
// and one of its own. The catalogue file and the language documents are program-wide settings, so
// they are reset both before and after a test; otherwise one test's small catalogue would show up
// in the next one's menus.
class ModCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgram();
    FreeLanguageDocuments();
    // An empty path selects the shipped catalogue.
    SetModsCatalogFile({});
    ini = TRef<TIniFile>::Adopt(test::LoadIniText(kTwoKeyFrames));
    state = MakeRef<TSlmObjectProps>();
    state->Load(ini->FindObject(u"A"), TSlmTiming{2000, 0, 0});
  }
  void TearDown() override {
    SetModsCatalogFile({});
    FreeLanguageDocuments();
  }
  // A catalogue of the text for this test.
  void UseCatalogue(const std::string& text) {
    // Every call writes to the same path, so a test that uses several catalogues relies on the
    // menus being built from the file's present text and not from a copy remembered under that
    // name.
    test::WriteBytes(dir / "mods.ini", text);
    SetModsCatalogFile(UTF8ToWide(dir / "mods.ini"));
  }
  TSlmKeyFrame* Key(int32_t index) { return state->KeyFrames[static_cast<size_t>(index)]; }

  test::TempDir dir;
  // The keyframes' nodes live in this document. It is declared before the state that refers to
  // them, so the state is destroyed first.
  TRef<TIniFile> ini;
  TRef<TSlmObjectProps> state;
};

TEST_F(ModCatalogue, TheShippedMenusOfferSpeedModifiersFirstThenValueModifiersOrFilters) {
  LoadLanguageDocuments("English", {kDataFolder});
  const std::string speed = "Speed>{Ease in and out=Speed.Speed.Objects#SpeedEaseInOut:Pos.t Ease in=Speed.Speed.Objects#SpeedEaseIn:Pos.t "
                            "Ease out=Speed.Speed.Objects#SpeedEaseOut:Pos.t Soft start and stop=Speed.Speed.Objects#SpeedSoft:Pos.t} "
                            "Steps=Speed.Steps:Pos.t Bounce=Speed.Bounce:Pos.t";
  // The objects editor always asks for speed modifiers only: every group gets them, aimed at it.
  EXPECT_EQ(MenuOf(kGroupPos, u"Position", true), speed);
  // Six keys are expected for each group: four under the Speed sub-menu, then Steps and Bounce.
  // The part after the colon is the target, which has to be the group's name followed by ".t".
  for (int32_t g = 0; g < kGroupCount; ++g) {
    TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(BuildModsMenu(g, u"G", true));
    std::vector<std::string> keys;
    CollectKeys(menu.Get(), keys);
    ASSERT_EQ(keys.size(), 6u) << g;
    for (const std::string& key : keys) EXPECT_EQ(key.substr(key.find(':') + 1), Narrow(GroupName(g)) + ".t") << g;
  }
  // Without the flag value modifiers follow: one sub-menu per field of a group of several.
  const std::string values = MenuOf(kGroupPos, u"Position", false);
  // Asserted, not merely expected, because the next check cuts the string at this length and would
  // compare nonsense if the beginning differed.
  ASSERT_EQ(values.substr(0, speed.size()), speed);
  EXPECT_EQ(values.substr(speed.size()),
            " - Position.X>{Waves>{Wave=Valuemods.Waves.Wave:Pos.X Pulse=Valuemods.Waves.Pulse:Pos.X} Shake=Valuemods.Shake:Pos.X "
            "Offset=Valuemods.Offset:Pos.X Multiply=Valuemods.Multiply:Pos.X} "
            "Position.Y>{Waves>{Wave=Valuemods.Waves.Wave:Pos.Y Pulse=Valuemods.Waves.Pulse:Pos.Y} Shake=Valuemods.Shake:Pos.Y "
            "Offset=Valuemods.Offset:Pos.Y Multiply=Valuemods.Multiply:Pos.Y} "
            "Position.Z>{Waves>{Wave=Valuemods.Waves.Wave:Pos.Z Pulse=Valuemods.Waves.Pulse:Pos.Z} Shake=Valuemods.Shake:Pos.Z "
            "Offset=Valuemods.Offset:Pos.Z Multiply=Valuemods.Multiply:Pos.Z}");
  // A group of one field gets the value modifiers at the top; Color gets the filters.
  const std::string opacity = MenuOf(kGroupOpacity, u"Opacity", false);
  // Opacity has one field, so no level named after a field comes between, and Waves stands
  // directly behind the separator.
  EXPECT_NE(opacity.find(" - Waves>{Wave=Valuemods.Waves.Wave:Opacity Pulse=Valuemods.Waves.Pulse:Opacity}"), std::string::npos)
      << opacity;
  const std::string colour = MenuOf(kGroupColor, u"Color", false);
  EXPECT_NE(colour.find(" - Brightness and Contrast=Filters.BrightContrast Hue, Saturation, Lightness=Filters.HSL "
                        "Levels=Filters.Levels Invert=Filters.Invert Colorization>{Grayscale=Filters.Colorization.ColorCorrect#GrayScale "
                        "Sepia=Filters.Colorization.ColorCorrect#Sepia Cyan=Filters.Colorization.ColorCorrect#Cyan "
                        "Custom=Filters.Colorization.ColorCorrect#Custom} Tint=Filters.Colorisation2 Strong Tint=Filters.Colorisation3"),
            std::string::npos)
      << colour;
  // Neither 8 nor -1 is a group, and both give an empty menu, whichever way the speed flag is set.
  EXPECT_EQ(MenuOf(8, u"X", false), "");
  EXPECT_EQ(MenuOf(-1, u"X", true), "");
}

TEST_F(ModCatalogue, EveryShippedModifierRunsOnceAddedToAKeyframe) {
  // Each speed modifier bends the fraction from 0 to 1; each value modifier leaves a value.
  TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(BuildModsMenu(kGroupPos, u"Position", false));
  std::vector<std::string> keys;
  CollectKeys(menu.Get(), keys);
  // Six speed modifiers, and for each of the three position fields five value modifiers: Wave,
  // Pulse, Shake, Offset and Multiply. That makes 21 keys.
  ASSERT_EQ(keys.size(), 6u + 3u * 5u);
  for (const std::string& key : keys) {
    // Every key starts from a new document and state, so the modifier under test is the only one
    // in its chain and a result cannot come from the one before.
    ini = TRef<TIniFile>::Adopt(test::LoadIniText(kTwoKeyFrames));
    state = MakeRef<TSlmObjectProps>();
    state->Load(ini->FindObject(u"A"), TSlmTiming{2000, 0, 0});
    std::u16string id;
    const std::u16string name = AddModFromKey(Key(0), UTF8ToWide(key), id);
    ASSERT_FALSE(name.empty()) << key;
    EXPECT_EQ(id.size(), 38u) << key;  // a GUID in braces
    const bool speed = key.rfind("Speed.", 0) == 0;
    // A speed modifier hangs on the whole group and a value modifier on a single field, so they
    // are looked up in different places. For "Valuemods.Shake:Pos.Y" the text after the colon,
    // "Pos.Y", names the field.
    TSlmObjectMod* mod = speed ? Key(0)->GroupMods.ModAt(kGroupPos) : Key(0)->FieldMods.ModAt(FieldByName(UTF8ToWide(key.substr(key.find(':') + 1))));
    ASSERT_NE(mod, nullptr) << key;
    EXPECT_TRUE(mod->IsCompiled()) << key;
    EXPECT_GT(mod->ParamCount(), 0) << key;
    if (speed) {
      // From the first keyframe's place, never beyond the next one's.
      state->ComputeAt(false, 0);
      EXPECT_NEAR(state->Cursors[kGroupPos].Fraction, 0, 1e-9) << key;
      // 999 is the last moment tried before the second keyframe at 1000, where a curve that
      // overshoots would go past 1.
      for (double t : {250.0, 500.0, 750.0, 999.0}) {
        state->ComputeAt(false, t);
        EXPECT_GE(state->Cursors[kGroupPos].Fraction, 0) << key << " at " << t;
        EXPECT_LE(state->Cursors[kGroupPos].Fraction, 1) << key << " at " << t;
      }
    }
  }
  // The presets that ease in and out both ways pass the middle at the middle.
  std::u16string id;
  // Aimed at Scale, which none of the keys above touched, so this preset works alone there.
  ASSERT_EQ(AddModFromKey(Key(0), u"Speed.Speed.Objects#SpeedEaseInOut:Scale.t", id), u"Speed");
  state->ComputeAt(false, 500);
  EXPECT_NEAR(state->Cursors[kGroupScale].Fraction, 0.5, 1e-9);
  state->ComputeAt(false, 250);
  // An even run would give exactly 0.25 at a quarter of the time; easing in has to stay below it.
  EXPECT_LT(state->Cursors[kGroupScale].Fraction, 0.25);
}

TEST_F(ModCatalogue, TheShippedSpeedPresetsAreTheOnesTheProjectConverterReads) {
  // The converter takes the first three children of the object "Speed" in section "Speed", with
  // their ease values and preset names, and copies the first as a keyframe's "Speed" modifier.
  TRef<TIniFile> catalogue = TRef<TIniFile>::Adopt(LoadModsCatalog());
  ASSERT_TRUE(catalogue);
  TIniObject* presets = FindObject(catalogue->FindSection(u"Speed"), u"Speed");
  ASSERT_NE(presets, nullptr);
  int32_t n = 0;
  // Ends after three children or when there are no more. The count is checked below, so a
  // catalogue with fewer than three presets fails instead of passing with fewer checks.
  for (TIniObject* p = presets->FirstObject(); p && n < 3; p = presets->NextObject(p), ++n) {
    EXPECT_TRUE(SameTextW(p->GetValue(), u"Mod")) << n;
    EXPECT_NE(p->FindKey(u"x1"), nullptr) << n;
    EXPECT_NE(p->FindKey(u"x2"), nullptr) << n;
    EXPECT_FALSE(p->ReadString(u"Preset", u"").empty()) << n;
  }
  EXPECT_EQ(n, 3);
}

TEST_F(ModCatalogue, AnOldProjectsSpeedCurveBecomesAModifierOfTheShippedCatalogueThatRuns) {
  // The converter finds the catalogue beside the shipped buttons and copies its first preset.
  const std::string path = dir / "Old.slm";
  // A project of minor version 27 whose image keeps its speed curve in the ZoomSpeed key.
  // Conversion has to turn that key into a Speed modifier inside the first keyframe, K0.
  test::WriteBytes(path,
                   "[Main]\r\nMinorVersion=27\r\nobject TheEffect:AnEffect\r\n  time=1000\r\nend\r\n\r\n"
                   "[times]\r\nopt_synchpos1=5000\r\n\r\n[Slide1]\r\nobject Container:Root\r\n"
                   "  object Z:Image\r\n    ZoomSpeed=1;x;1;0;1;0.25;0.75\r\n"
                   "    object K0:KeyPoint\r\n      Time=0\r\n      ScaleX=0\r\n    end\r\n"
                   "    object K1:KeyPoint\r\n      Time=1000\r\n      ScaleX=100\r\n    end\r\n  end\r\nend\r\n");
  bool converted = false, newer = false;
  std::vector<std::u16string> warnings;
  TRef<TIniFile> opened = TRef<TIniFile>::Adopt(OpenProjectFile(UTF8ToWide(path), kDataFolder + u"/Buttons/", u"9.01", false,
                                                                converted, newer, false, &warnings));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(converted);
  // Each warning counts as a failure and is printed, so a catalogue that the converter could not
  // find would show here and not just as a missing node further down.
  for (const std::u16string& warning : warnings) ADD_FAILURE() << Narrow(warning);
  TIniObject* z = FindObject(FindObject(opened->FindSection(u"Slide1"), u"Container"), u"Z");
  ASSERT_NE(z, nullptr);
  TIniObject* speed = FindObject(FindObject(z, u"K0"), u"Speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_TRUE(SameTextW(speed->GetValue(), u"Mod"));
  // The curve belonged to the zoom, so the modifier has to act on the Scale group.
  EXPECT_EQ(Narrow(speed->ReadString(u"dst", u"")), "Scale.t");
  auto image = MakeRef<TSlmObjectProps>();
  // Loads the converted object as the program would, which shows that the copied formula compiles
  // and bends the time, beyond the node merely being there.
  image->Load(z, TSlmTiming{5000, 0, 0});
  TSlmObjectMod* mod = image->KeyFrames[0]->GroupMods.ModAt(kGroupScale);
  ASSERT_NE(mod, nullptr);
  EXPECT_TRUE(mod->IsCompiled());
  // Easing in and out: slow at both ends, the middle at the middle.
  image->ComputeAt(false, 100);
  // An even run would have reached 0.1 at this time.
  EXPECT_LT(image->Cursors[kGroupScale].Fraction, 0.1);
  image->ComputeAt(false, 500);
  EXPECT_NEAR(image->Cursors[kGroupScale].Fraction, 0.5, 0.05);
}

TEST_F(ModCatalogue, SmallCataloguesFollowTheMenuRules) {
  LoadLanguageDocuments("English", {kDataFolder});
  struct Case {
    const char* Name;
    const char* Catalogue;
    int32_t Group;
    bool SpeedOnly;
    const char* Menu;
  };
  // SpeedOnly is no hard limit: when the Speed section is there but empty, value modifiers are
  // offered, or filters in the case of Color. Classes are matched without regard to case, as
  // "Ok:mod" shows, and a class that does not belong in its section is dropped, such as a Mod
  // among the Filters. A group with nothing usable inside disappears together with its empty
  // sub-groups.
  const Case cases[] = {
      {"an empty Speed section offers value modifiers", "[Speed]\n[Valuemods]\nobject Wave:Mod\nend\n", kGroupBlur, true,
       "Wave=Valuemods.Wave:Blur"},
      {"an empty Speed section offers filters for Color", "[Speed]\n[Filters]\nobject Invert:Filter\nend\nobject Wave:Mod\nend\n",
       kGroupColor, true, "Invert=Filters.Invert"},
      {"a language reference is the caption", "[Speed]\nobject Objects#M_Pan:Mod\nend\n", kGroupAngle, true,
       "Pan=Speed.Objects#M_Pan:Angle.t"},
      {"an untranslated reference shows as it stands", "[Speed]\nobject Nowhere#Nothing:Mod\nend\n", kGroupAngle, true,
       "Nowhere#Nothing=Speed.Nowhere#Nothing:Angle.t"},
      {"other classes, keys and empty groups are left out",
       "[Speed]\nx=1\nobject Odd:Filter\nend\nobject Empty:Group\n  object Deep:Group\n  end\nend\nobject Ok:mod\nend\n", kGroupPos,
       true, "Ok=Speed.Ok:Pos.t"},
      {"groups nest", "[Valuemods]\nobject A:Group\n  object B:Group\n    object C:Mod\n    end\n  end\nend\n", kGroupCenter, false,
       "Center.X>{A>{B>{C=Valuemods.A.B.C:Center.X}}} Center.Y>{A>{B>{C=Valuemods.A.B.C:Center.Y}}}"},
      {"a section that is not there gives nothing", "[Other]\n", kGroupPos, false, ""},
  };
  for (const Case& c : cases) {
    UseCatalogue(c.Catalogue);
    // The same caption is passed for every case, but it appears just where value modifiers are
    // split by field, as in "Center.X" and "Center.Y".
    EXPECT_EQ(MenuOf(c.Group, GetLangText(u"Objects", u"M_Center", u""), c.SpeedOnly), c.Menu) << c.Name;
  }
  // A path that leads to no file gives an empty menu; there is no falling back to the shipped
  // catalogue.
  SetModsCatalogFile(UTF8ToWide(dir / "missing.ini"));
  EXPECT_EQ(MenuOf(kGroupPos, u"Pan", true), "") << "a missing catalogue";
}

TEST_F(ModCatalogue, AChosenEntryBecomesANodeOfTheKeyframe) {
  UseCatalogue(
      "[Filters]\nobject Colorization:Group\n  object ColorCorrect#Sepia:Filter\n    Color=#9B8263\n    Amount=80\n"
      "    object Inner:Detail\n      a=1\n    end\n  end\nend\n"
      "[Valuemods]\nobject Wave:Mod\n  fn=value+Amp\n  Amp=3\nend\n");
  std::u16string id;
  // The node of a language-named entry is named after its group, with all the entry's content.
  EXPECT_EQ(AddModFromKey(Key(1), u"filters.COLORIZATION.colorcorrect#sepia", id), u"Colorization");
  TIniObject* filter = Key(1)->Node->FindObject(u"Colorization");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(Narrow(filter->GetValue()), "Filter");
  EXPECT_EQ(Narrow(filter->ReadString(u"Color", u"")), "#9B8263");
  // The id handed back is the one written into the node, so a caller can find the new modifier by
  // it later.
  EXPECT_EQ(Narrow(filter->ReadString(u"id", u"")), Narrow(id));
  // The key had no target after a colon, and so the filter gets no dst.
  EXPECT_EQ(filter->FindKey(u"dst"), nullptr);
  ASSERT_NE(filter->FindObject(u"Inner"), nullptr);
  EXPECT_NE(Key(1)->Filters, nullptr) << "the keyframe reads its filters again";
  // A value modifier is aimed at its field and runs.
  EXPECT_EQ(AddModFromKey(Key(0), u"Valuemods.Wave:Pos.X", id), u"Wave");
  EXPECT_EQ(Narrow(Key(0)->Node->FindObject(u"Wave")->ReadString(u"dst", u"")), "Pos.X");
  state->ComputeAt(false, 0);
  // The formula is value+Amp: Position.X is 0 at the first keyframe and Amp is 3.
  EXPECT_FLOAT_EQ(state->Values[kFieldPosX], 3);
  // Keys that lead nowhere make nothing.
  const int32_t before = Key(0)->Node->Count();
  // In turn: nothing at all, a section without an entry, an unknown entry, an unknown section, a
  // target without a path, and a path that goes on below a modifier as if it were a group. The id
  // still holds the last GUID when the loop starts, so a failed call has to empty it.
  for (const char16_t* bad : {u"", u"Valuemods", u"Valuemods.Nothing:Pos.X", u"Nowhere.Wave", u":Pos.X", u"Valuemods.Wave.Deeper"}) {
    EXPECT_TRUE(AddModFromKey(Key(0), bad, id).empty()) << Narrow(bad);
    EXPECT_TRUE(id.empty()) << Narrow(bad);
  }
  EXPECT_EQ(Key(0)->Node->Count(), before);
}

TEST_F(ModCatalogue, CopiedKeyframesTakeEveryModifierAndFilter) {
  UseCatalogue("[Valuemods]\nobject Wave:Mod\n  fn=value+Amp\n  Amp=3\nend\n[Filters]\nobject Invert:Filter\nend\n");
  std::u16string id;
  AddModFromKey(Key(0), u"Valuemods.Wave:Opacity", id);
  AddModFromKey(Key(0), u"Filters.Invert", id);
  // The target comes first and the source second: the modifiers of K1 go to K2.
  CopyModsAndFilters(Key(1), Key(0));
  ASSERT_NE(Key(1)->Node->FindObject(u"Wave"), nullptr);
  EXPECT_EQ(Narrow(Key(1)->Node->FindObject(u"Wave")->ReadString(u"dst", u"")), "Opacity");
  EXPECT_NE(Key(1)->Node->FindObject(u"Invert"), nullptr);
  // The nodes alone would not be enough; the target's loaded modifiers and filters have to be up
  // to date right after the copy.
  EXPECT_TRUE(Key(1)->FieldMods.HasModAt(kFieldOpacity));
  EXPECT_NE(Key(1)->Filters, nullptr);
  // Only modifiers and filters are taken over, and the keyframe keeps its own time.
  EXPECT_DOUBLE_EQ(Key(1)->Time, 1000);
}

// --- rows --------------------------------------------------------------------------------------

const char* const kModRows = R"(
object A:Image
  object K1:KeyPoint
    Time=0
    object Speed:Mod
      dst=Pos.t
      fn=T*T
      x1=10
      pcount=1
      pinfo0=name: EaseIn; id: x1; type: Int; range: 0,50,0
    end
    object Second:Mod
      dst=Pos.t
      fn=T
      state=0
      pcount=1
      pinfo0=name: Amp; id: Amp; type: Float; range: 0,10,1
    end
    object WaveX:Mod
      dst=Pos.X
      fn=value
    end
    object WaveY:Mod
      dst=Pos.Y
      fn=value
    end
  end
  object K2:KeyPoint
    Time=1000
  end
end
)";

// Shows the four modifiers of one keyframe as rows of a standalone list, without the editor around
// it. Row commands change the keyframe's nodes at once and are noted in kinds, while the rows
// themselves are brought back in step by Fill.
class ModRows : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    ini = TRef<TIniFile>::Adopt(test::LoadIniText(kModRows));
    state = MakeRef<TSlmObjectProps>();
    state->Load(ini->FindObject(u"A"), TSlmTiming{2000, 0, 0});
    tree = std::make_unique<test::TStandaloneTree>(300, 400);
    list = New<TSlmModPropsList>(tree->Root->CreateChildFrame());
    // Set before the rows are made, since it decides that value modifiers appear greyed.
    list->SpeedOnly = true;
    list->SetSize(300, 0);
    list->OnChange = [this](int32_t kind, TSlmModProps*, int32_t) { kinds.push_back(kind); };
    Fill();
  }
  void TearDown() override {
    // The controls go first: the rows point at modifiers owned by the state, and the tree has to
    // be gone before the base class takes down the control services.
    tree.reset();
    state.Reset();
    test::ControlsTest::TearDown();
  }
  TSlmKeyFrame* Key() { return state->KeyFrames[0]; }
  // Reads the modifiers again from the nodes and then builds all rows anew, the speed chain first
  // and the value chains after it in field order. Position.Z has no modifier and adds no row.
  // After a command that moves or deletes nodes, call this before using row numbers again.
  void Fill() {
    ReloadModifiers(Key());
    list->Clear();
    list->AddFilterChain(Key()->GroupMods.ModAt(kGroupPos), kModRowSpeed);
    for (int32_t f : {kFieldPosX, kFieldPosY, kFieldPosZ}) list->AddFilterChain(Key()->FieldMods.ModAt(f), kModRowValue);
  }
  std::vector<std::string> NodeOrder() {
    // Reads the keyframe's children in document order, which is the order the modifiers are
    // applied and saved in, independent of the rows on screen.
    std::vector<std::string> names;
    for (TIniObject* o = Key()->Node->FirstObject(); o; o = Key()->Node->NextObject(o)) names.push_back(Narrow(o->GetName()));
    return names;
  }
  // The enabled option ids of a row's menu.
  std::vector<int32_t> EnabledOptions(int32_t row) {
    // The ids are returned in menu order, from the top down. Separators are left out along with
    // the disabled items.
    TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(list->Row(row)->BuildOptionsMenu());
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < menu->Count(); ++i)
      if (menu->Item(i).Caption != u"-" && !menu->Item(i).Disabled) ids.push_back(menu->Item(i).Command);
    return ids;
  }

  TRef<TIniFile> ini;
  TRef<TSlmObjectProps> state;
  std::unique_ptr<test::TStandaloneTree> tree;
  TSlmModPropsList* list = nullptr;
  std::vector<int32_t> kinds;
};

TEST_F(ModRows, RowsShowTheModifiersInDocumentOrderWithTheirState) {
  ASSERT_EQ(list->RowCount(), 4);
  const char* names[] = {"Speed", "Second", "WaveX", "WaveY"};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Narrow(list->Row(i)->Filter->Node->GetName()), names[i]) << i;
  // State is 2 for an expanded row, 1 for a collapsed one and 0 for a row that has nothing to
  // expand. Speed has a parameter and no "state" key, so it starts open.
  EXPECT_EQ(list->Row(0)->State, 2);
  EXPECT_EQ(list->Row(1)->State, 1) << "\"state\" 0 starts collapsed";
  EXPECT_EQ(list->Row(2)->State, 0) << "no parameters, no expander";
  // Value modifiers are greyed where only speed modifiers count.
  EXPECT_FALSE(list->Row(0)->Greyed);
  EXPECT_TRUE(list->Row(2)->Greyed);
  // Expanding shows the parameter panel and writes the state.
  const int32_t collapsed = list->Row(1)->Height();
  list->Row(1)->ToggleState();
  EXPECT_EQ(list->Row(1)->State, 2);
  EXPECT_EQ(Narrow(list->Row(1)->Filter->Node->ReadString(u"state", u"")), "1");
  EXPECT_GT(list->Row(1)->Height(), collapsed);
  EXPECT_TRUE(list->Row(1)->Panels[0]->IsVisible());
  // Expanding changes the height and nothing else. As the list is compared whole, it also proves
  // that filling the rows in SetUp reported no change.
  EXPECT_EQ(kinds, (std::vector<int32_t>{kModChangeHeight}));
  // Hovering the caption lights it and the expander up; leaving keeps it bold.
  TSlmModProps* row = list->Row(0);
  // A hand-made mouse move given straight to the row's handler, so no pointer position or hit test
  // is involved.
  TRef<TMouseData> move = MakeRef<TMouseData>();
  move->Kind = kMouseMove;
  row->HandleEvent(row->Caption, kCtlMouse, move.Get());
  EXPECT_TRUE(row->Expander->IsHot());
  row->HandleEvent(row->Caption, kCtlMouseLeave, nullptr);
  EXPECT_FALSE(row->Expander->IsHot());
  EXPECT_EQ(row->Caption->Font.Style & kFontBold, kFontBold);
}

TEST_F(ModRows, RowsMoveOnlyWithinTheirBlock) {
  // The numbers are the menu's command ids: 6 switches a modifier on or off, 5 deletes it, and 4
  // to 1 move it. The first row of a block can only go back (4 and 3), the last only forward (2
  // and 1).
  struct Case {
    int32_t Row;
    std::vector<int32_t> Enabled;
  };
  // Speed rows 0-1 form one block, the value rows 2-3 the other.
  const Case cases[] = {{0, {6, 5, 4, 3}}, {1, {6, 5, 2, 1}}, {2, {6, 5, 4, 3}}, {3, {6, 5, 2, 1}}};
  for (const Case& c : cases) EXPECT_EQ(EnabledOptions(c.Row), c.Enabled) << c.Row;
  list->Row(3)->RunOption(1);  // WaveY to the front of its block
  EXPECT_EQ(NodeOrder(), (std::vector<std::string>{"Speed", "Second", "WaveY", "WaveX"}));
  // The nodes have changed places, so the rows are rebuilt before the next command picks one by
  // number.
  Fill();
  list->Row(0)->RunOption(4);  // Speed one back
  EXPECT_EQ(NodeOrder(), (std::vector<std::string>{"Second", "Speed", "WaveY", "WaveX"}));
  // A refused move returns false and reports nothing, which is why just the two earlier moves are
  // found in kinds.
  EXPECT_FALSE(list->MoveRow(2, 2)) << "the first value modifier cannot join the speed block";
  EXPECT_EQ(kinds, (std::vector<int32_t>{kModChangeStructure, kModChangeStructure}));
}

TEST_F(ModRows, SwitchingOffTwiceLeavesNoMarkAndDeletingTakesTheNode) {
  TIniObject* node = static_cast<TIniObject*>(list->Row(0)->Filter->Node);
  // Each switch has to raise the revision by one, so after going off and on again it stands two
  // higher, although the node reads as it did at the start.
  const int64_t revision = list->Row(0)->Filter->Revision;
  list->Row(0)->RunOption(6);
  EXPECT_EQ(Narrow(node->ReadString(u"Disable", u"")), "1");
  list->Row(0)->RunOption(6);
  // Switching on again removes the key instead of writing 0, so the document ends up without a
  // trace of the detour.
  EXPECT_EQ(node->FindKey(u"Disable"), nullptr);
  EXPECT_EQ(list->Row(0)->Filter->Revision, revision + 2);
  // Deletes "Second". Its row stays in the list with an empty node pointer until Fill rebuilds the
  // rows, and then three remain.
  list->Row(1)->RunOption(5);
  EXPECT_EQ(NodeOrder(), (std::vector<std::string>{"Speed", "WaveX", "WaveY"}));
  EXPECT_EQ(list->Row(1)->Filter->Node, nullptr) << "the row lets go of the freed node";
  Fill();
  EXPECT_EQ(list->RowCount(), 3);
}

TEST_F(ModRows, ATypedParameterGoesToTheNode) {
  TPropPanel* panel = list->Row(0)->Panels[0];
  // The panel belongs to x1, whose pinfo allows 0 to 50, so 25 is stored as typed and the 80 below
  // becomes 50.
  panel->Edit->SetText(u"25");
  EXPECT_EQ(Narrow(list->Row(0)->Filter->Node->ReadString(u"x1", u"")), "25");
  EXPECT_EQ(kinds.back(), kModChangeEditing);
  // A value beyond the parameter's range is held to it.
  panel->Edit->SetText(u"80");
  EXPECT_EQ(Narrow(list->Row(0)->Filter->Node->ReadString(u"x1", u"")), "50");
}

}  // namespace
}  // namespace slm
