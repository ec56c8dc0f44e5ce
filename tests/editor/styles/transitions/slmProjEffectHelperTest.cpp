// The transitions page's helper over a real project, a real effects folder and the chooser in a
// frame tree of its own (a small host in place of the options dialogs): packs made by zip and by
// Python's zipfile (crafted names, links) imported and applied to slides, export checked by unzip,
// the menu's enabling, removal, the groups section, and the preview's restart and loop on a fake
// clock with the real refresh ticks.
#include "editor/styles/transitions/slmProjEffectHelper.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/styles/StylePackTestSupport.h"
#include "editor/styles/effects/EffectsTestSupport.h"
#include "editor/styles/transitions/ProjEffectTestSupport.h"
#include "editor/styles/transitions/slmEffectHelper3.h"
#include "engine/show/kvSlmDrawController.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/WindowTestSupport.h"
#include "render/effects/SlmEffManager.h"
#include "support/ToolTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/native/NativeToolkitServices.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Joins the project, the helper and a frame tree for it to live in. A test calls MakeProject, then
// MakeHelper, and then drives the helper through its commands. File choosers and message boxes are
// replaced by hooks, so nothing waits for a user.
class ProjectTransitions : public test::TransitionProjectFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    TransitionProjectFixture::SetUp();
    // The hooks are global, so the earlier ones are kept for TearDown to put back.
    previousDrawer = ShowDrawerHooks;
    // The preview's engine runs without a drawer: nothing here looks at its pictures.
    ShowDrawerHooks = TShowDrawerHooks{};
    ShowDrawerHooks.Create = []() -> TDeviceDrawer* { return nullptr; };
    tree = std::make_unique<test::TStandaloneTree>(640, 480);
    host = New<TFrameControl>(tree->Root->CreateChildFrame());
    host->SetBounds(TRect{0, 0, 640, 480});
  }
  void TearDown() override {
    // The helper goes first, since it was made with the host and the project. The tree and the
    // project follow, and the global hooks are put back before the base class cleans up.
    helper.Reset();
    tree.reset();
    project.Reset();
    ShowDrawerHooks = previousDrawer;
    TransitionProjectFixture::TearDown();
  }
  // Needs a project, so MakeProject comes first. With single set, the helper allows editing as for
  // one slide; without it only the commands for several slides remain. ReloadEffectList runs last
  // and fills the chooser from the library files, so these must be on disk before.
  void MakeHelper(bool single) {
    helper = MakeRef<TSLMProjEffectHelper>(host, project.Get(), single);
    helper->EditingAllowed = single;
    // Notes the text of each message and answers with the number of a button, counted from 0, in
    // place of a user.
    helper->MessageBoxHook = [this](const std::u16string& text, const std::u16string&, int32_t,
                                    const std::vector<std::u16string>&) {
      messages.push_back(text);
      return answer;
    };
    helper->ReloadEffectList();
  }
  std::u16string Import(const std::string& file) {
    // The file name is copied into the hook, because the hook stays in the helper after this
    // method has returned.
    helper->OpenFilesHook = [file](std::vector<std::u16string>& files) {
      files = {UTF8ToWide(file)};
      return true;
    };
    // The command returns the name of the imported transition, or an empty text when nothing was
    // imported.
    return helper->RunCommand("Menu_ImportTransition");
  }
  TEffectProp* SlideEffect(int32_t slide) {
    // A new manager reads the project's document directly. What it finds was really applied there
    // and is not just the state of the chooser.
    auto effects = MakeRef<TSLMEffectManager>(project->GetIniFile(), 0, 0);
    TEffectProp* effect = effects->GetSlideEffect(slide);
    names.push_back(effect ? effect->GetName() : u"");
    // The effect belongs to its manager. Without this reference the manager would go at the end of
    // the method and leave the caller with a dead pointer.
    kept.push_back(effects);
    return effect;
  }

  test::TViewerDeviceInstall devices;
  TShowDrawerHooks previousDrawer;
  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameControl* host = nullptr;
  TRef<TSLMProjEffectHelper> helper;
  std::vector<std::u16string> messages;
  // The button the next message box reports: 0 is the first one, which confirms. A test sets it
  // before it runs the command.
  int32_t answer = 0;
  std::vector<std::u16string> names;
  std::vector<TRef<TSLMEffectManager>> kept;
};

TEST_F(ProjectTransitions, AZippedPackImportsUnderANewNameAndReachesTwoSlides) {
  SLM_REQUIRE(test::HaveTools({"zip", "convert"}), "zip or ImageMagick missing");
  test::PutFile(dir / "pack/wipe.slmf", test::PackText("packfx", "pic.png"));
  ASSERT_EQ(test::RunTool({"convert", "-size", "32x24", "xc:red", dir / "pack/pic.png"}), 0);
  // "-j" drops the folders, so the pack and its picture both lie at the root of the archive.
  ASSERT_EQ(test::RunTool({"zip", "-qj", dir / "wipe.slmeff", dir / "pack/wipe.slmf", dir / "pack/pic.png"}), 0);
  // Slides count from 0 here: 1 and 2 are selected, and slide 0 shows later that the others are
  // left alone.
  MakeProject({1, 2});
  MakeHelper(true);

  const std::u16string name = Import(dir / "wipe.slmeff");
  ASSERT_FALSE(name.empty());
  EXPECT_NE(name, u"packfx") << "an imported transition is named by the library";
  EXPECT_TRUE(messages.empty());
  ASSERT_NE(helper->Chooser->FocusedEffect(), nullptr);
  EXPECT_EQ(helper->Chooser->FocusedEffect()->GetName(), name);
  EXPECT_TRUE(helper->IsModified());
  // The duration the user gives in the transition's rows.
  helper->Chooser->FocusedEffect()->WriteValue(u"time", u"1500");

  // Applying writes the transition into the project, saving writes the user's library to disk, and
  // the groups go into the project's document last. The test takes the three steps in this order.
  helper->ApplyTransitions();
  ASSERT_TRUE(helper->SaveUserEffects());
  helper->WriteEffectGroups();

  TIniFile* document = project->GetIniFile();
  for (int32_t slide : {1, 2}) {
    SCOPED_TRACE(slide);
    TEffectProp* effect = SlideEffect(slide);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetName(), name);
    EXPECT_EQ(effect->GetTime(), 1500);
    // False only looks the section up. With true it would be created, and the check for missing
    // content could not fail.
    TIniSection* variant = effect->GetVariantSection(0, false);
    ASSERT_NE(variant, nullptr) << "the slides' transition carries its content";
    // The section has to be in the project's own document, so that the project still plays where
    // the user's library is missing.
    EXPECT_NE(document->FindSection(variant->GetName()), nullptr);
    TIniObject* pic = FindObject(variant->FindObjectOfClass(u"Container", u"Root"), u"Pic");
    ASSERT_NE(pic, nullptr);
    // The path no longer names the place the pack was read from. It starts at the effects
    // placeholder and goes through the new name, and the same file is looked for under that name
    // in the project's folder below.
    EXPECT_EQ(pic->ReadString(u"ImageName", u""), u"%effects%/" + name + u"/pic.png");
  }
  EXPECT_EQ(SlideEffect(0)->GetName(), u"default") << "an unselected slide keeps its transition";
  const std::string copy = WideToUTF8(project->GetResourceFolder(false)) + "/Transitions/" + WideToUTF8(name) + "/pic.png";
  // Comparing the bytes shows that the picture was copied whole and not just named.
  EXPECT_EQ(test::ReadBytes(copy), test::ReadBytes(dir / "pack/pic.png"));

  // The user's library keeps it under its new name, with its content and picture in its folder.
  const std::string folder = Effects() + "/" + WideToUTF8(name);
  EXPECT_TRUE(test::Exists(folder + "/" + WideToUTF8(name) + ".effsrc"));
  EXPECT_EQ(test::ReadBytes(folder + "/pic.png"), test::ReadBytes(dir / "pack/pic.png"));
  EXPECT_FALSE(test::Exists(Effects() + "/packfx"));
  // Read from disk again, so the check sees what was saved and not what the chooser still holds in
  // memory.
  auto user = MakeRef<TIniFile>();
  ASSERT_TRUE(user->LoadFromFile(WEffects("effectuser.ini")));
  EXPECT_NE(FindLibraryEffect(user.Get(), name), nullptr);
}

// Both packs hold an "fx.slmf" with a transition "fx" and differ only in their picture. If the
// imports shared a name or a content section, the second would replace the picture of the first.
TEST_F(ProjectTransitions, TwoPacksWithTheSameNamesKeepTheirOwnContent) {
  SLM_REQUIRE(test::HaveTools({"zip"}), "zip missing");
  for (const char* which : {"one", "two"}) {
    const std::string folder = dir / which;
    test::PutFile(folder + "/fx.slmf", test::PackText("fx", std::string(which) + ".png"));
    // The picture is plain text here. The test looks only at its name, so no real image is needed.
    test::PutFile(folder + "/" + which + ".png", which);
    // The shell gets the folder as $1 and the name as $2; the "sh" before them fills $0. Changing
    // into the folder first keeps folder names out of the archive.
    ASSERT_EQ(test::RunTool({"sh", "-c", "cd \"$1\" && zip -q ../$2.zip *", "sh", folder, which}), 0);
  }
  MakeProject({0});
  MakeHelper(true);
  // Both are imported before anything is saved, so the second name has to differ from one that is
  // so far only in memory.
  const std::u16string first = Import(dir / "one.zip");
  const std::u16string second = Import(dir / "two.zip");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  struct Case {
    const std::u16string* name;
    const char* picture;
  };
  const Case cases[] = {{&first, "one.png"}, {&second, "two.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    TEffectProp* effect = helper->Chooser->FindEffect(*c.name);
    ASSERT_NE(effect, nullptr);
    TIniSection* variant = effect->GetVariantSection(0, false);
    ASSERT_NE(variant, nullptr);
    TIniObject* pic = FindObject(variant->FindObjectOfClass(u"Container", u"Root"), u"Pic");
    ASSERT_NE(pic, nullptr);
    // Only the last part of the path is compared, because the folder depends on the name the
    // library has given.
    EXPECT_EQ(fs::path(WideToUTF8(pic->ReadString(u"ImageName", u""))).filename(), c.picture);
  }
}

TEST_F(ProjectTransitions, ExportWritesAnArchiveWithThePackAndItsMediaAtTheRoot) {
  SLM_REQUIRE(test::HaveTools({"unzip", "convert"}), "unzip or ImageMagick missing");
  fs::create_directories(dir / "media");
  ASSERT_EQ(test::RunTool({"convert", "-size", "16x16", "xc:blue", dir / "media/photo.png"}), 0) << "convert";
  MakeProject({0});
  MakeHelper(true);
  TEffectProp* effect = helper->Chooser->GlobalEffects->NewCustomEffect();
  ASSERT_NE(effect, nullptr);
  effect->WriteValue(u"caption", u"My Wipe");
  TIniSection* variant = effect->GetVariantSection(0, true);
  ASSERT_NE(variant, nullptr);
  // The container named Root, which the next statement adds the picture to, comes from this call.
  FillDefaultCustomVariant(variant);
  // The picture is named by its full path outside the effects folder, so the export has to fetch
  // it from there.
  TIniObject::Create(variant->FindObjectOfClass(u"Container", u"Root"), u"Photo", u"Image")
      ->WriteString(u"ImageName", dir.WPath("media/photo.png"));
  // The name is taken now because the reload below ends the life of effect and variant. After it
  // the transition is found by name only.
  const std::u16string name = effect->GetName();
  helper->Chooser->MarkEffect(name, true);
  helper->Chooser->ReloadList();  // the handles of the library go
  ASSERT_TRUE(helper->Chooser->SelectEffect(name));

  std::u16string proposed;
  // Notes the name the helper proposes, then answers with a path that ends in ".zip", as a user
  // might type it.
  helper->SaveFileHook = [&](std::u16string& file) {
    proposed = file;
    file = dir.WPath("out/" + WideToUTF8(file) + ".zip");
    return true;
  };
  fs::create_directories(dir / "out");
  EXPECT_TRUE(helper->RunCommand("Menu_ExportTransition").empty());
  EXPECT_EQ(proposed, u"My Wipe");
  // The archive's own extension is added behind the one typed: "My Wipe.zip" becomes "My
  // Wipe.zip.slmeff".
  const std::string archive = dir / "out/My Wipe.zip.slmeff";
  ASSERT_TRUE(test::Exists(archive)) << "the extension is always the transition archive's";
  bool ok = false;
  // "-t" makes unzip check the stored sums of the entries; ok holds whether it ended without
  // error.
  test::RunOutput({"unzip", "-tq", archive}, &ok);
  EXPECT_TRUE(ok) << "unzip -t";
  // "-Z1" prints bare names, one on each line, so a folder in front of an entry would show. The
  // pack inside is named after the archive, not after the caption.
  const std::string listing = test::RunOutput({"unzip", "-Z1", archive}, &ok);
  EXPECT_EQ(listing, "My Wipe.zip.slmf\nphoto.png");

  // Imported again it brings the picture along.
  const std::u16string back = Import(archive);
  ASSERT_FALSE(back.empty());
  TIniSection* read = helper->Chooser->FindEffect(back)->GetVariantSection(0, false);
  ASSERT_NE(read, nullptr);
  const std::string picture =
      WideToUTF8(FindObject(read->FindObjectOfClass(u"Container", u"Root"), u"Photo")->ReadString(u"ImageName", u""));
  EXPECT_EQ(fs::path(picture).filename(), "photo.png");
  // The path read back is opened as it stands, so it must point to a file that really exists after
  // the import.
  EXPECT_EQ(test::ReadBytes(picture), test::ReadBytes(dir / "media/photo.png"));
}

TEST_F(ProjectTransitions, CraftedPacksInstallNothingOutsideTheEffectsFolder) {
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  // An entry is a name, a content and a flag. With the flag set the entry is a symbolic link, and
  // the content is its target.
  struct Case {
    const char* what;
    std::vector<test::TCraftedEntry> entries;
  };
  // A pack without anything odd in it. Where it is used, only the entry's name or kind or the
  // other entry is unusual, which ties a result to that one thing.
  const std::string good = test::PackText("fx", "pic.png");
  const Case cases[] = {
      {"climbing pack", {{"../../evil.slmf", good}, {"pic.png", "picture"}}},
      {"climbing picture", {{"fx.slmf", test::PackText("fx", "../../../outside.png")}, {"../../../outside.png", "x"}}},
      {"slash in the picture", {{"fx.slmf", test::PackText("fx", "/tmp/../etc/x.png")}, {"pic.png", "picture"}}},
      {"linked pack", {{"fx.slmf", "/etc/passwd", true}}},
      {"linked picture", {{"fx.slmf", good}, {"pic.png", "/etc/passwd", true}}},
      {"climbing name", {{"fx.slmf", test::PackText("..", "pic.png")}, {"pic.png", "picture"}}},
  };
  MakeProject({0});
  MakeHelper(true);
  // Taken after the project is made, so that its files count as already there and not as something
  // an import left behind.
  const auto before = test::TreeOf(dir.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = dir / ("packs/" + std::string(c.what) + ".zip");
    fs::create_directories(dir / "packs");
    ASSERT_TRUE(test::CraftZip(zip, c.entries));
    messages.clear();
    const std::u16string name = Import(zip);
    // An import may be refused or may succeed under another name. Both are accepted here, as long
    // as the name is not "..".
    if (!name.empty()) EXPECT_NE(name, u"..");
    // Applying and saving write files as well, so each pack goes through the whole path and not
    // just through the import.
    helper->ApplyTransitions();
    ASSERT_TRUE(helper->SaveUserEffects());
  }
  // Only the packs and the user's library changed in the test's folder.
  for (const std::string& entry : test::TreeOf(dir.Path())) {
    if (std::find(before.begin(), before.end(), entry) != before.end()) continue;
    // rfind with position 0 asks whether the entry begins with the text. A new file has to lie in
    // the packs or effects folder, and the next check refuses links even there.
    EXPECT_TRUE(entry.rfind("packs", 0) == 0 || entry.rfind("effects/", 0) == 0) << entry;
    EXPECT_FALSE(fs::is_symlink(dir / entry)) << entry;
  }
  for (const std::string& entry : test::TreeOf(Effects()))
    EXPECT_EQ(entry.find(".."), std::string::npos) << entry;
}

// The three files fail in different ways: a text without pack, an archive name with content that
// is no archive, and a file that does not exist. They are gathered and reported together.
TEST_F(ProjectTransitions, AFileThatGivesNothingIsNamedOnce) {
  test::PutFile(dir / "notes.txt", "text");
  test::PutFile(dir / "only-pictures.slmeff", "PK not really");
  MakeProject({0});
  MakeHelper(true);
  helper->OpenFilesHook = [this](std::vector<std::u16string>& files) {
    files = {dir.WPath("notes.txt"), dir.WPath("only-pictures.slmeff"), dir.WPath("missing.slmf")};
    return true;
  };
  EXPECT_TRUE(helper->RunCommand("Menu_ImportTransition").empty());
  // One box for three files, so the user is not asked to close one after the other.
  ASSERT_EQ(messages.size(), 1u);
  // Files are named without their folder and in the order they were chosen.
  EXPECT_EQ(messages[0], u"Some transition files could not be loaded:notes.txt,only-pictures.slmeff,missing.slmf");
}

// --- the menu and the libraries ----------------------------------------------------------------------

class ProjectTransitionMenu : public ProjectTransitions {
 protected:
  void SetUp() override {
    ProjectTransitions::SetUp();
    // The files are written before a test makes its helper, because MakeHelper loads the
    // libraries.
    test::PutFile(Effects() + "/effectstore.ini", test::EffectLibraryText(test::CustomDefinition("storefx")));
    test::PutFile(Effects() + "/effectuser.ini", test::EffectLibraryText(test::CustomDefinition("userfx")));
  }
  // The project carries "projfx" and its slide 1 uses it.
  void MakeProjectWithOwn() {
    MakeProject({0});
    // Works on the project's document directly, so the transition is already there when a helper
    // is made for the project.
    auto effects = MakeRef<TSLMEffectManager>(project->GetIniFile(), 0, 0);
    TEffectProp* own = effects->NewCustomEffect();
    own->Rename(u"projfx", u"custom");
    own->WriteValue(u"caption", u"projfx");
    own->WriteValue(u"group", u"GroupProject");
    FillDefaultCustomVariant(own->GetVariantSection(0, true));
  }
  // Builds the menu afresh and returns the keys of its enabled entries in menu order, without
  // separators. The order is therefore part of what the test compares.
  std::vector<std::string> Enabled() {
    auto menu = MakeRef<TMenuDesc>(u"menu");
    helper->BuildMenu(menu.Get());
    std::vector<std::string> keys;
    for (int32_t i = 0; i < menu->Count(); ++i)
      if (!menu->Item(i).Disabled && menu->Item(i).Caption != u"-") keys.push_back(menu->Item(i).Key);
    return keys;
  }
};

TEST_F(ProjectTransitionMenu, CommandsFollowTheLibraryAndTheDialog) {
  struct Case {
    const char* focused;
    bool single;
    std::vector<std::string> enabled;
  };
  // A store transition can be neither changed nor moved nor removed. The user's can move to the
  // project and the project's to the user's library, so only one direction is enabled. Without
  // single, creating, settings, copying and exporting go, while moving and removing stay.
  const Case cases[] = {
      {"storefx", true, {"Menu_CreateTransition", "Menu_ImportTransition"}},
      {"userfx", true,
       {"Menu_CreateTransition", "Menu_TransitionSettings", "Menu_CopyTransition", "Menu_ImportTransition",
        "Menu_ExportTransition", "Menu_MoveToLocal", "RemoveTransition"}},
      {"projfx", true,
       {"Menu_CreateTransition", "Menu_TransitionSettings", "Menu_CopyTransition", "Menu_ImportTransition",
        "Menu_ExportTransition", "Menu_MoveToGlobal", "RemoveTransition"}},
      {"storefx", false, {"Menu_ImportTransition"}},
      {"userfx", false, {"Menu_ImportTransition", "Menu_MoveToLocal", "RemoveTransition"}},
      {"projfx", false, {"Menu_ImportTransition", "Menu_MoveToGlobal", "RemoveTransition"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focused) + (c.single ? " single" : " multiple"));
    // The helper works on the project of the case before, so it goes before that project is
    // replaced.
    helper.Reset();
    MakeProjectWithOwn();
    MakeHelper(c.single);
    ASSERT_TRUE(helper->Chooser->SelectEffect(UTF8ToWide(c.focused)));
    EXPECT_EQ(Enabled(), c.enabled);
  }
}

// The commands change the lists in memory at once, while the files wait for the calls that stand
// for OK. The test looks at both sides of that point.
TEST_F(ProjectTransitionMenu, MovingAndRemovingReachTheLibrariesOnlyOnOk) {
  struct Case {
    bool single;
    const char16_t* fallback;
  };
  // The transition that has the focus after the removal. It depends on whether one slide or
  // several are edited.
  const Case cases[] = {{true, u"defowntime"}, {false, u"dissolve"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.single ? "single" : "multiple");
    helper.Reset();
    // The round before removed "userfx" and saved "projfx" into this library, so the files are
    // written anew for each case.
    test::PutFile(Effects() + "/effectuser.ini", test::EffectLibraryText(test::CustomDefinition("userfx")));
    test::PutFile(Effects() + "/userfx/userfx.effsrc", "[Main]\r\nMinorVersion=33\r\n[effect_userfx]\r\nCoverMode=1\r\n");
    MakeProjectWithOwn();
    MakeHelper(c.single);

    // The project's transition goes to the global library.
    ASSERT_TRUE(helper->Chooser->SelectEffect(u"projfx"));
    EXPECT_EQ(helper->RunCommand("Menu_MoveToGlobal"), u"projfx");
    // The move has taken place in the two lists already, before anything is written.
    EXPECT_EQ(helper->Chooser->LocalEffects->IndexOfEffect(u"projfx"), -1);
    EXPECT_GE(helper->Chooser->GlobalEffects->IndexOfEffect(u"projfx"), 0);

    // A refused question keeps the transition; the first button removes it.
    ASSERT_TRUE(helper->Chooser->SelectEffect(u"userfx"));
    // The second button refuses. The command then returns the name that still has the focus, so
    // its result alone does not show a removal.
    answer = 1;
    EXPECT_EQ(helper->RunCommand("RemoveTransition"), u"userfx");
    EXPECT_NE(helper->Chooser->FindEffect(u"userfx"), nullptr);
    answer = 0;
    EXPECT_EQ(helper->RunCommand("RemoveTransition"), c.fallback);
    EXPECT_EQ(helper->Chooser->FindEffect(u"userfx"), nullptr);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), u"Do you want to delete the transition?");
    EXPECT_TRUE(test::Exists(Effects() + "/userfx/userfx.effsrc")) << "nothing is deleted before OK";

    helper->ApplyTransitions();
    ASSERT_TRUE(helper->SaveUserEffects());
    // No slide uses the moved transition: it and its content leave the project.
    EXPECT_EQ(FindLibraryEffect(project->GetIniFile(), u"projfx"), nullptr);
    // The content sections have names that begin with "effect_". None may stay behind in the
    // project once its only transition has moved away.
    TSectionList* sections = project->GetIniFile()->Sections();
    for (int32_t i = 0; i < GetCount(sections); ++i)
      EXPECT_NE(WideToUTF8(sections->GetSection(i)->GetName()).rfind("effect_", 0), 0u);
    auto user = MakeRef<TIniFile>();
    ASSERT_TRUE(user->LoadFromFile(WEffects("effectuser.ini")));
    EXPECT_EQ(FindLibraryEffect(user.Get(), u"userfx"), nullptr);
    EXPECT_NE(FindLibraryEffect(user.Get(), u"projfx"), nullptr) << "moved to the user's library";
    // The removed transition loses its whole folder at this point, and the moved one gets its
    // content file in a folder of its own.
    EXPECT_FALSE(test::Exists(Effects() + "/userfx"));
    EXPECT_TRUE(test::Exists(Effects() + "/projfx/projfx.effsrc"));
  }
}

TEST_F(ProjectTransitionMenu, CreatingEditingAndCloningMarkTheirTransition) {
  struct Case {
    const char* what;
    const char* command;
    bool ok;
    // 0 is the user's library and 1 the project.
    int32_t library;  // the library the editor returns
    bool inProject;   // where the transition is afterwards
  };
  // The last case edits a transition of the user's library and gets the project back from the
  // editor, so that one changes its place as well as its caption.
  const Case cases[] = {
      {"created in the user's library", "Menu_CreateTransition", true, 0, false},
      {"created in the project", "Menu_CreateTransition", true, 1, true},
      {"creation cancelled", "Menu_CreateTransition", false, 0, false},
      {"the user's changed and moved", "Menu_TransitionSettings", true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    helper.Reset();
    MakeProjectWithOwn();
    MakeHelper(true);
    ASSERT_TRUE(helper->Chooser->SelectEffect(u"userfx"));
    // Counted before the command, to see below that a cancelled creation leaves no transition
    // behind.
    const int32_t before = helper->Chooser->GlobalEffects->CountEffects(false);
    TEditTransitionRequest asked;
    std::u16string edited;
    // Stands for the editor dialog. It notes the request, changes the caption as a user would, and
    // hands back the library through the reference and OK or Cancel as its result.
    helper->EditDialogHook = [&](const TEditTransitionRequest& request, TEffectProp* effect, int32_t& library) {
      asked = request;
      edited = effect->GetName();
      effect->WriteValue(u"caption", u"Edited");
      library = c.library;
      return c.ok;
    };
    const std::u16string name = helper->RunCommand(c.command);
    EXPECT_EQ(asked.Groups, (std::vector<std::u16string>{u"GroupCustom", u"GroupProject"}));
    EXPECT_EQ(asked.StorePlaces, (std::vector<std::u16string>{u"EffStore_User", u"EffStore_Project"}));
    EXPECT_EQ(asked.CreateMode, std::string(c.command) == "Menu_CreateTransition");
    // On Cancel the command returns no name, and there is no transition to check any further.
    if (!c.ok) {
      EXPECT_TRUE(name.empty());
      EXPECT_EQ(helper->Chooser->GlobalEffects->CountEffects(false), before) << "the new one goes again";
      continue;
    }
    EXPECT_EQ(name, edited);
    // The mark records that this transition was changed.
    EXPECT_EQ(helper->Marks->ReadString(name, u""), u"1");
    // Both sides are true or false together, so a transition that wrongly stayed in the project
    // fails as well as one that did not get there.
    EXPECT_EQ(helper->Chooser->LocalEffects->IndexOfEffect(name) >= 0, c.inProject);
    TEffectProp* effect = helper->Chooser->FindEffect(name);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->ReadValue(u"caption"), u"Edited");
    EXPECT_FALSE(effect->ReadValue(u"revision").empty()) << "stamped";
    EXPECT_EQ(helper->Chooser->FocusedEffect(), effect);
  }

  // A clone gets a name and variants of its own and the caption with the language's word.
  ASSERT_TRUE(helper->Chooser->SelectEffect(u"projfx"));
  const std::u16string clone = helper->RunCommand("Menu_CopyTransition");
  ASSERT_FALSE(clone.empty());
  EXPECT_NE(clone, u"projfx");
  TEffectProp* copy = helper->Chooser->FindEffect(clone);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ReadValue(u"caption"), u"projfx copy");
  // With the same variant value, both transitions would share their content and an edit of the
  // copy would change the original.
  EXPECT_NE(copy->GetVariantItem(0)->GetValue(), helper->Chooser->FindEffect(u"projfx")->GetVariantItem(0)->GetValue());
}

// The document holds one collapsed group that no longer exists, one that is stored as open, and
// one that is collapsed and still in use. Only the last may stay, together with the group
// collapsed during the test.
TEST_F(ProjectTransitionMenu, CollapsedGroupsThatVanishedLeaveTheEffectsSection) {
  MakeProjectWithOwn();
  TIniFile* document = project->GetIniFile();
  TIniSection* section = document->FindOrAddSection(u"Effects");
  TIniObject* global = TIniObject::Create(section, u"global", u"group");
  global->WriteString(u"GroupGone", u"1");
  global->WriteString(u"GroupOpen", u"0");
  TIniObject::Create(section, u"local", u"group")->WriteString(u"GroupProject", u"1");
  // The stored states have to be in the document before the helper is made, since it takes them
  // over then.
  MakeHelper(false);
  // The user collapses a group of the list.
  helper->Chooser->GroupStates->FindObject(u"global")->WriteString(u"GroupCustom", u"1");
  helper->WriteEffectGroups();
  EXPECT_EQ(ReadString(section->FindObject(u"global"), u"GroupCustom", u""), u"1");
  EXPECT_EQ(FindKey(section->FindObject(u"global"), u"GroupGone"), nullptr);
  // An open group is the normal state and needs no entry, so a "0" is dropped like the group that
  // is gone.
  EXPECT_EQ(FindKey(section->FindObject(u"global"), u"GroupOpen"), nullptr);
  // This group still has a transition, "projfx", so its state survives the writing.
  EXPECT_EQ(ReadString(section->FindObject(u"local"), u"GroupProject", u""), u"1");
}

// --- the preview ---------------------------------------------------------------------------------------

TEST_F(ProjectTransitions, ThePreviewRestartsAfterTheLastChangeAndLoopsAroundTheTransition) {
  test::PutFile(Effects() + "/effectuser.ini", test::EffectLibraryText(test::CustomDefinition("userfx")));
  struct Case {
    int32_t slide;
    int32_t start;  // the loop: 800 ms before the transition into the slide (0 for a first slide)
    int32_t end;    // to 800 ms after it
  };
  // Slides of 4000, 5000 and 6000 ms; the preview plays the slide before and the current one.
  const Case cases[] = {{0, 0, 1000 + 800}, {1, 4000 - 800, 4000 + 1000 + 800}, {2, 5000 - 800, 5000 + 1000 + 800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slide);
    helper.Reset();
    MakeProject({c.slide});
    MakeHelper(true);
    helper->SetPreviewVisible(true);
    ASSERT_NE(helper->Viewer, nullptr);
    ASSERT_NE(helper->PreviewDocument.Get(), nullptr);
    ASSERT_TRUE(helper->Chooser->SelectEffect(u"userfx"));
    // A value that no loop can have. As long as it stands, the preview has not been restarted.
    helper->PreviewEnd = -1;
    auto* notifier = static_cast<TTimeRefreshNotifier*>(tree->Root->RefreshNotifier());
    ASSERT_NE(notifier, nullptr) << "the change subscribed to the display ticks";
    EXPECT_TRUE(helper->RefreshSubscribed);
    clock.Advance(150);
    // 150 ms after the selection the wait is not over yet, so this tick must leave the preview
    // alone.
    notifier->Tick();
    // The user sets the duration: the wait starts again.
    helper->Chooser->FocusedEffect()->WriteValue(u"time", u"1000");
    // Writing the value does not tell the chooser; this call does, and it starts the wait again.
    helper->Chooser->Change(nullptr);
    // By now 349 ms have passed since the selection but only 199 since the change. A wait counted
    // from the first change would already have ended.
    clock.Advance(199);
    notifier->Tick();
    EXPECT_EQ(helper->PreviewEnd, -1) << "not yet: 199 ms after the last change";
    clock.Advance(1);
    notifier->Tick();
    // The restart happens on the tick at 200 ms, and the helper then leaves the display ticks, so
    // an idle page costs nothing.
    EXPECT_FALSE(helper->RefreshSubscribed);
    EXPECT_EQ(helper->PreviewStart, c.start);
    EXPECT_EQ(helper->PreviewEnd, c.end);
    EXPECT_TRUE(helper->IsModified());
    // The preview's document holds the slide before as Slide1 and the current one as Slide2. For
    // the first slide there is none before, so the current one is Slide1.
    TIniSection* played = helper->PreviewDocument->FindSection(c.slide == 0 ? u"Slide1" : u"Slide2");
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(ReadString(played->FindObjectOfClass(u"TheEffect", u"AnEffect"), u"ref", u""), u"userfx");

    // The bar shows the position within the loop, not within the slides. For slide 1 the middle is
    // (3200 + 5800) / 2 = 4500, which is half.
    helper->OnPreviewPosition((helper->PreviewStart + helper->PreviewEnd) / 2);
    EXPECT_NEAR(helper->ProgressBar->Fraction(), 0.5, 0.01);
    // The engine may report a position a little past the end before it jumps back. The bar stays
    // full then and does not go over 1.
    helper->OnPreviewPosition(helper->PreviewEnd + 40);
    EXPECT_DOUBLE_EQ(helper->ProgressBar->Fraction(), 1.0);
  }
}

}  // namespace
}  // namespace slm
