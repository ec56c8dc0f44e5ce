// The shadow dialog over INI lists: the serializer's conversions (distance shown x 10, opacity as
// the colour's alpha, mixed lists), the modal run that restores the section on Cancel, and the
// presets file that survives a failed write.
#include "editor/objecteditor/dialogs/SlmShadowFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "document/DialogTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/DocumentTestSupport.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/colour/CurvesUnit.h"
#include "slide/generated/DropShadow2.h"
#include "support/FileTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

using test::Narrow;

// An expectation and not an assertion, because gtest's ASSERT macros need a function that returns
// void.
TRef<TIniFile> IniOf(const std::string& text) {
  auto ini = MakeRef<TIniFile>();
  auto stream = MakeRef<TStringStream>(text);
  EXPECT_TRUE(ini->LoadFromStream(stream.Get()));
  return ini;
}

std::string Read(TShadowSerializer* store, const char16_t* path) { return Narrow(store->GetString(path)); }

TEST(ShadowSerializer, ShowsTheDistanceTimesTenAndTheOpacityAsTheColoursAlpha) {
  // Section A leaves out the angle, so that a default has to be used; section B is there but
  // empty, so that FindSection still finds it.
  auto ini = IniOf("[A]\nShadowColor=0,0,0\nShadowOpacity=59\nShadowDistance=1.5\nShadowSize=20\n[B]\n");
  auto store = MakeRef<TShadowSerializer>();
  store->Lists.push_back(ini->FindSection(u"A"));
  EXPECT_EQ(Read(store.Get(), u"::Distance:15"), "15");
  EXPECT_EQ(Read(store.Get(), u"::ShdColorA:0"), "#000000,150") << "59 x 2.55 = 150.45";
  EXPECT_EQ(Read(store.Get(), u"::Opacity:59"), "59");
  EXPECT_EQ(Read(store.Get(), u"::Angle:45"), "45") << "missing: the default";
  // The way back divides by ten: 20 shown is stored as 2.
  store->SetString(u"::Distance:15", u"20");
  EXPECT_EQ(ini->ReadFloat(u"A", u"ShadowDistance", 0), 2);
  // One value is written to two keys: the colour part as decimal numbers, FF 80 00 becoming
  // 255,128,0, and the alpha as a percentage. 128 / 2.55 is about 50.2 and is stored unrounded.
  store->SetString(u"::ShdColorA:0", u"#FF8000,128");
  EXPECT_EQ(Narrow(ini->ReadString(u"A", u"ShadowColor", u"")), "255,128,0");
  EXPECT_NEAR(ini->ReadFloat(u"A", u"ShadowOpacity", 0), 128 / 2.55, 1e-9);
  // An empty section reads the defaults: 1.5 stored shows 15, black at 59 %.
  store->Lists = {ini->FindSection(u"B")};
  EXPECT_EQ(Read(store.Get(), u"::Distance:15"), "15");
  EXPECT_EQ(Read(store.Get(), u"::ShdColorA:0"), "#000000,150");
  // The prefixes of the three kinds.
  struct Case {
    int32_t Kind;
    const char* Prefix;
  };
  // These are the numbers ShowShadowDialog takes as its second argument; they decide which keys of
  // the section are read and written.
  for (const Case& c : {Case{0, "Shadow"}, Case{1, "opt_global_Shadow"}, Case{2, "Comment_Shadow"}}) {
    std::u16string prefix;
    ShadowKeyPrefix(c.Kind, prefix);
    EXPECT_EQ(Narrow(prefix), c.Prefix) << c.Kind;
  }
}

TEST(ShadowSerializer, ListsThatDifferReadMixedAndAnEmptyCellWritesNothing) {
  // The two sections differ in colour and agree in size, so one value must read as mixed and the
  // other as usual.
  auto ini = IniOf("[A]\nShadowColor=255,0,0\nShadowSize=16\n[B]\nShadowColor=0,0,255\nShadowSize=16\n");
  auto store = MakeRef<TShadowSerializer>();
  store->Lists = {ini->FindSection(u"A"), ini->FindSection(u"B")};
  EXPECT_EQ(Read(store.Get(), u"::ShdColorA:0"), "?");
  EXPECT_EQ(Read(store.Get(), u"::Size:16"), "16");
  // A minimal cell whose name is the path of the value. It starts as "untouched", so an empty text
  // after LoadProp proves that the cell was written to.
  struct TCell : TOptionsCell {
    std::string Name;
    std::u16string Value = u"untouched";
    std::string CellName() override { return Name; }
    std::u16string GetValueText() override { return Value; }
    void SetValueText(const std::u16string& text) override { Value = text; }
  } cell;
  cell.Name = "::ShdColorA:0";
  store->LoadProp(&cell);
  EXPECT_TRUE(cell.Value.empty()) << "a mixed value shows as an empty cell";
  // Storing the empty cell must leave each section its own colour; writing any single value would
  // have made them equal.
  store->StoreProp(&cell);
  EXPECT_EQ(Narrow(ini->ReadString(u"A", u"ShadowColor", u"")), "255,0,0");
  EXPECT_EQ(Narrow(ini->ReadString(u"B", u"ShadowColor", u"")), "0,0,255");
  // Saved colours go back.
  store->SaveColors();
  store->SetString(u"::ShdColorA:0", u"#00FF00");
  store->RestoreColors();
  EXPECT_EQ(Narrow(ini->ReadString(u"B", u"ShadowColor", u"")), "0,0,255");
}

TEST(ShadowPresets, SurviveAFailedWriteAndStopAtAnInvalidCurve) {
  test::TempDir dir;
  const std::u16string file = UTF8ToWide(dir / "nvo_shadows.ini");
  {
    auto presets = MakeRef<TDSPresetList>(file);
    auto values = MakeRef<TDropShadowWrapper>();
    // The top byte is the alpha: 0x96 is 150, the same value that an opacity of 59 % gives.
    values->Color = 0x96102030u;
    values->Angle = 30;
    values->Distance = 12.5;
    values->Shadow()->SetSize(8);
    values->Shadow()->Curves().LoadPreset(3);
    presets->Add(u"Soft", values.Get());
    presets->Add(u"Hard", values.Get());
    ASSERT_TRUE(presets->Save());
  }
  const std::string saved = test::ReadBytes(dir / "nvo_shadows.ini");
  // The file is held by an opener that shares no writes: the write fails, the file stays whole.
  {
    auto presets = MakeRef<TDSPresetList>(file);
    presets->Load();
    ASSERT_EQ(presets->Items.size(), 2u);
    // Removing a preset makes the list differ from the file, so a write that did go through would
    // show in the byte comparison.
    presets->Remove(0);
    // FILE_SHARE_READ lets others read but not write, so Save cannot open the file while this
    // handle lives.
    TRef<TFileStream> held = TRef<TFileStream>::Adopt(
        TFileStream::CreateOpen(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
    ASSERT_TRUE(held);
    EXPECT_FALSE(presets->Save());
    // Freeing a list saves it to its file. Locals are destroyed in reverse order, so the handle is
    // released first, and without this line the shortened list would then be written over the
    // file.
    presets->FileName.clear();
  }
  EXPECT_EQ(test::ReadBytes(dir / "nvo_shadows.ini"), saved);
  auto again = MakeRef<TDSPresetList>(file);
  again->Load();
  ASSERT_EQ(again->Items.size(), 2u);
  EXPECT_EQ(Narrow(again->Items[0]->Name), "Soft");
  EXPECT_EQ(again->Items[0]->Shadow->Color, 0x96102030u);
  EXPECT_DOUBLE_EQ(again->Items[0]->Shadow->Distance, 12.5);
  EXPECT_DOUBLE_EQ(again->Items[0]->Shadow->Shadow()->GetSize(), 8);
  EXPECT_EQ(again->Items[0]->Shadow->Shadow()->Curves().PresetIndex, 3);
  again->FileName.clear();  // nothing more to save
  again.Reset();

  // A curve of one point is invalid: loading ends there.
  std::ofstream(dir / "bad.ini") << "[General]\nCount=3\n[0]\nName=A\ncdCount=-1\ncdIndex=1\n[1]\nName=B\ncdCount=1\n"
                                    "cd0X=0\ncd0Y=0\n[2]\nName=C\ncdCount=-1\ncdIndex=2\n";
  auto bad = MakeRef<TDSPresetList>(UTF8ToWide(dir / "bad.ini"));
  bad->Load();
  // Count says 3, and the last section is as well formed as the first, but loading stops at the
  // middle one and keeps just A.
  EXPECT_EQ(bad->Items.size(), 1u);
  bad->FileName.clear();
}

// What the test does while the dialog stands; its answer is the modal result.
std::function<bool(TSlmShadowFrame*)> gShadowAct;
// Passes the call on to gShadowAct, so that a test can use a lambda that captures its own
// variables. gShadowAct must be set before the dialog is shown, as calling an empty std::function
// throws.
bool ActOnShadowDialog(TSlmShadowFrame* dialog, TFormServices*, TFormServices*) { return gShadowAct(dialog); }

class ShadowDialog : public test::DialogsTest {
 protected:
  void SetUp() override {
    test::DialogsTest::SetUp();
    InstallOptionsColorProp();
    test::ResetProgram();
    ShadowModalHook = &ActOnShadowDialog;
  }
  void TearDown() override {
    ShadowModalHook = nullptr;
    // The lambda holds references to locals of the finished test, so it must not stay callable.
    gShadowAct = nullptr;
    test::DialogsTest::TearDown();
  }
};

TEST_F(ShadowDialog, ShowsTheStoredValuesAndCancelRestoresThemAfterLiveChanges) {
  auto ini = IniOf("[Main]\nopt_global_ShadowDistance=1.5\nopt_global_ShadowOpacity=59\nopt_global_ShadowColor=0,0,0\n");
  TIniList* section = ini->FindSection(u"Main");
  int32_t changes = 0;
  std::string liveDistance;
  // Behaves like a caller that applies changes live: it writes the dialog's values into the very
  // section that Cancel has to restore, and notes the text that was stored.
  const auto onChange = [&](void*, TSlmShadowFrame* dialog) {
    ++changes;
    dialog->StoreToList(section);
    liveDistance = Narrow(ini->ReadString(u"Main", u"opt_global_ShadowDistance", u""));
  };
  gShadowAct = [&](TSlmShadowFrame* d) {
    EXPECT_EQ(Narrow(d->DistanceEdit->GetValueText()), "15");
    EXPECT_EQ(Narrow(d->OpacityEdit->GetValueText()), "59");
    EXPECT_FALSE(d->Shadow3DLine->IsVisible()) << "the 3D switch is the objects'";
    auto preset = MakeRef<TDropShadowWrapper>();
    d->GetPresetValues(preset.Get());
    // 59 x 2.55 = 150.45, cut to 150.
    EXPECT_EQ(preset->Color >> 24, 150u);
    // A preset holds the distance as shown, 15, and not the stored 1.5.
    EXPECT_DOUBLE_EQ(preset->Distance, 15);
    // Setting the value calls onChange before it returns, which is why liveDistance can be checked
    // on the next line.
    d->DistanceEdit->SetValueText(u"20");
    EXPECT_EQ(liveDistance, "2") << "a change goes out at once";
    // False stands for Cancel, true for OK.
    return false;
  };
  changes = 0;
  EXPECT_FALSE(ShowShadowDialog(nullptr, 1, section, onChange, nullptr));
  EXPECT_GE(changes, 2) << "the live change and the one after Cancel";
  EXPECT_EQ(ini->ReadFloat(u"Main", u"opt_global_ShadowDistance", 0), 1.5);
  // onChange is called once more after the section is restored, so a caller that had applied 2
  // gets 1.5 again.
  EXPECT_EQ(liveDistance, "1.5") << "Cancel gave the caller the old values";

  gShadowAct = [](TSlmShadowFrame* d) {
    d->DistanceEdit->SetValueText(u"20");
    return true;
  };
  // No change callback this time, so the 2 in the section was put there by the dialog itself.
  EXPECT_TRUE(ShowShadowDialog(nullptr, 1, section, nullptr, nullptr));
  EXPECT_EQ(ini->ReadFloat(u"Main", u"opt_global_ShadowDistance", 0), 2);
  // A null section is a caller's mistake and must raise the assertion.
  EXPECT_TRUE(test::AssertsWith([&] { ShowShadowDialog(nullptr, 1, nullptr, nullptr, nullptr); }, "Assertion failure"));
}

TEST_F(ShadowDialog, PresetsAreSavedAppliedReplacedAndDeletedThroughTheirMenu) {
  test::TempDir dir;
  // Must be set before the dialog is shown, as the dialog takes its presets from this file.
  GetSlmProgram()->ShadowPresetsFile = UTF8ToWide(dir / "nvo_shadows.ini");
  auto ini = IniOf("[Main]\nShadowDistance=1.5\nShadowAngle=30\n");
  TIniList* section = ini->FindSection(u"Main");
  gShadowAct = [&](TSlmShadowFrame* d) {
    std::vector<std::u16string> names;
    int32_t asked = 0;
    // Notes the name offered and accepts it, except on the second call, where it answers "Long".
    d->AskPresetName = [&](std::u16string& name) {
      names.push_back(name);
      if (names.size() == 2) name = u"Long";
      return true;
    };
    d->Confirm = [&](const std::u16string&) {
      ++asked;
      return true;
    };
    // Whoever builds the menu frees it, and it has to be built again to show later changes to the
    // presets.
    TMenuDesc* menu = d->BuildPresetMenu();
    EXPECT_EQ(menu->Count(), 2) << "save and a separator";
    menu->Free();
    d->PresetChosen(0);  // saved as "Preset 1"
    d->DistanceEdit->SetValueText(u"40");
    d->PresetChosen(0);  // the current name offered; saved as "Long"
    // The first offer is a fresh name, the second the name of the preset just saved. Answering
    // "Long" made a new preset, so no question about replacing was asked.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Preset 1", u"Preset 1"}));
    EXPECT_EQ(asked, 0);
    d->AskPresetName = [](std::u16string&) { return true; };  // keeps the offered "Long"
    d->PresetChosen(0);
    EXPECT_EQ(asked, 1) << "the current preset's own name asks to replace it";
    menu = d->BuildPresetMenu();
    std::vector<std::string> items;
    for (const TMenuItemDesc& item : menu->Items) items.push_back(Narrow(item.Caption == u"-" ? u"-" : item.Caption));
    // Five entries: saving at 0, a submenu at 1 with one entry for each preset, and the presets
    // from 3 on. "Long" stands before "Preset 1" although it was saved later.
    EXPECT_EQ(items.size(), 5u);
    EXPECT_EQ(items[3], "Long");
    EXPECT_EQ(items[4], "Preset 1");
    EXPECT_EQ(menu->Item(1).SubMenu->Count(), 2);
    menu->Free();
    // Applying the first preset brings its distance back.
    d->PresetChosen(4);
    // "Preset 1" was saved while the dialog showed 15, before 40 was typed.
    EXPECT_EQ(Narrow(d->DistanceEdit->GetValueText()), "15");
    // The number after "item" is the preset's index. Index 0 is "Long", so "Preset 1" is the one
    // left, and the deletion raises the count of questions to 2.
    d->PresetDeleteChosen("item0");
    EXPECT_EQ(d->Presets->Items.size(), 1u);
    EXPECT_EQ(asked, 2);
    // No number follows "item", so nothing is deleted.
    d->PresetDeleteChosen("itemx");
    EXPECT_EQ(d->Presets->Items.size(), 1u);
    // Cancel restores the section's values, but the changes to the presets stay and reach the
    // file.
    return false;
  };
  EXPECT_FALSE(ShowShadowDialog(nullptr, 0, section, nullptr, nullptr));
  // Freed with the dialog, the presets went to their file.
  auto saved = MakeRef<TDSPresetList>(UTF8ToWide(dir / "nvo_shadows.ini"));
  saved->Load();
  ASSERT_EQ(saved->Items.size(), 1u);
  EXPECT_EQ(Narrow(saved->Items[0]->Name), "Preset 1");
  // Without a file name, freeing this list writes nothing.
  saved->FileName.clear();
}

}  // namespace
}  // namespace slm
