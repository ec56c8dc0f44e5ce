// The style storage over real style folders in a styles root of the test's own: the index (keys,
// reading, refreshing, the byte-order mark), deleting, renaming and re-categorising, packages made
// and checked by zip, unzip and Python at test time, crafted packages and indexes that try to
// reach outside the root, and saving a project as a style (numbering, placeholders, copies,
// replacing, failures) with "style.xml" checked by xmllint.
#include "editor/styles/storage/kvSLMStyleStorage.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "editor/styles/StylePackTestSupport.h"
#include "editor/styles/StyleTestSupport.h"
#include "editor/styles/templates/kvXMLTemplates.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
using test::U8;

const std::string kGuidA = "{A0000000-0000-0000-0000-00000000000A}";
const std::string kGuidB = "{B0000000-0000-0000-0000-00000000000B}";
const std::string kGuidC = "{C0000000-0000-0000-0000-00000000000C}";

// One index section as the storage writes them.
struct TEntry {
  std::string Guid;
  std::string Name;
  std::string Subtype;
  std::string Aspect;
  std::string Extra = std::string();  // more lines ("minorversion=34\r\n")
};

std::string IndexText(const std::vector<TEntry>& entries, const std::string& head = "") {
  std::string text = "\xEF\xBB\xBF" + head;
  for (const TEntry& e : entries)
    text += "[" + e.Guid + "]\r\nfilename=%styles%\\" + e.Guid + "\\style.xml\r\nname=" + e.Name + "\r\nGUID=" + e.Guid +
            "\r\nsubtype=" + e.Subtype + "\r\naspect=" + e.Aspect + "\r\n" + e.Extra + "\r\n";
  return text;
}

test::TStyleSpec SpecOf(const TEntry& e, int32_t slides = 2) {
  test::TStyleSpec spec;
  for (int32_t i = 0; i < slides; ++i) spec.Slides.push_back(test::Slide(1));
  spec.TemplateAttributes = "name=\"" + e.Name + "\" guid=\"" + e.Guid + "\" subtype=\"" + e.Subtype + "\" aspect=\"" +
                            e.Aspect + "\" minorversion=\"33\"";
  return spec;
}

using test::TreeOf;

// A "%styles%" of two folders: the shipped one (used only where a file exists) and the user's.
class StyleStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgram();
    ExpandedPathModifiers(u"");  // the accessor sets its own list once, first
    GetPathModifiers(mSaved);
    TPathModifiersList list;
    AddPathModifier(list, u"%styles%", mDir.WPath("builtin"), false);
    AddPathModifier(list, u"%styles%", mDir.WPath("user"), true);
    SetPathModifiers(list);
    fs::create_directories(mDir / "builtin");
    fs::create_directories(mDir / "user");
    InstallStyleMediaHooks();
  }
  void TearDown() override { SetPathModifiers(mSaved); }

  std::string User(const std::string& name = "") const { return mDir / ("user/" + name); }
  // Style folders and the user's index over them.
  TRef<TSLMStyleStorage> UserStorage(const std::vector<TEntry>& entries, const std::string& head = "") {
    for (const TEntry& e : entries) {
      fs::create_directories(User(e.Guid));
      test::WriteTestStyle(User(e.Guid), SpecOf(e));
    }
    test::WriteBytes(User("userstyles_v9.ini"), IndexText(entries, head));
    return MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  }

  test::TempDir mDir;
  TPathModifiersList mSaved;
};

// --- keys and names --------------------------------------------------------------------------------

TEST_F(StyleStorage, KeysJoinTheChosenPartsAlike) {
  auto storage = UserStorage({{kGuidA, "", "Travel", "16:9"}, {kGuidB, "Beach", "", "4:3"}});
  test::WriteBytes(mDir / "t.xml", "<template name=\"Beach\" guid=\"" + kGuidB + "\" aspect=\"4:3\"><body/></template>");
  TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(LoadTemplateElement(mDir.WPath("t.xml")));
  ASSERT_TRUE(element);
  struct Case {
    int32_t Section;
    int32_t Parts;
    const char* Key;
  };
  const Case cases[] = {
      {0, kStyleKeySame, "Travel:16:9"},  // no name: no colon before the subtype
      {0, kStyleKeyName, ""},
      {0, kStyleKeyGuid, "{A0000000-0000-0000-0000-00000000000A}"},
      {1, kStyleKeySame, "Beach::4:3"},
      {1, kStyleKeyName | kStyleKeySubtype, "Beach:"},
      {1, kStyleKeySame | kStyleKeyGuid, "Beach::4:3:{B0000000-0000-0000-0000-00000000000B}"},
  };
  for (const Case& c : cases) {
    TIniSection* section = storage->IndexDocument()->Sections()->GetSection(c.Section);
    TStyleInfo info;
    ReadStyleInfo(section, info);
    EXPECT_EQ(U8(StyleKeyFromIndex(section, c.Parts)), c.Key) << c.Section << "/" << c.Parts;
    EXPECT_EQ(U8(StyleKeyFromInfo(info, c.Parts)), c.Key) << c.Section << "/" << c.Parts;
    if (c.Section == 1) {
      EXPECT_EQ(U8(StyleKeyFromXML(element.Get(), c.Parts)), c.Key) << c.Parts;
    }
  }
  TStyleInfo info;
  EXPECT_TRUE(storage->FindStyle(u"BEACH::4:3", info, kStyleKeySame));
  EXPECT_EQ(U8(info.Guid), kGuidB);
  EXPECT_FALSE(storage->StyleExists(u"Beach::16:9", kStyleKeySame));
  EXPECT_EQ(storage->GetIndexName(), u"userstyles_v9");
  EXPECT_EQ(GetStylesIndexPath(), u"%styles%\\styles.ini");
}

TEST_F(StyleStorage, StyleFoldersTakeOnlyRealGuidsAndFreshNames) {
  struct Case {
    const char16_t* Text;
    bool Guid;
  };
  const Case cases[] = {
      {u"{A0000000-0000-0000-0000-00000000000a}", true}, {u"{A0000000-0000-0000-0000-00000000000}", false},
      {u"", false},  {u"..", false}, {u"{..\\..\\x}", false}, {u"A0000000-0000-0000-0000-00000000000A", false},
      {u"{G0000000-0000-0000-0000-00000000000A}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStyleGuid(c.Text), c.Guid) << U8(c.Text);
  const std::u16string name = NewStyleFolderName();
  EXPECT_EQ(name.substr(0, 9), u"%styles%\\");
  EXPECT_TRUE(IsStyleGuid(name.substr(9)));
  EXPECT_EQ(ExpandStylePath(name), mDir.WPath("user/" + U8(name.substr(9))));
  // Existing names are passed over, in the folder as written.
  test::WriteBytes(User("source.slm"), "");
  test::WriteBytes(User("source_1.slm"), "");
  EXPECT_EQ(MakeUniqueFileName(u"%styles%", u"source", u".slm"), u"%styles%\\source_2.slm");
  EXPECT_EQ(MakeUniqueFileName(mDir.WPath("user"), u"source", u".slm"), mDir.WPath("user/source_2.slm"));
  EXPECT_EQ(MakeUniqueFileName(mDir.WPath("user") + u"/", u"style", u".xml"), mDir.WPath("user/style.xml"));
}

TEST_F(StyleStorage, OnlyPathsBelowAStylesFolderCount) {
  fs::create_directories(User("real"));
  fs::create_directories(mDir / "elsewhere");
  fs::create_symlink(mDir / "elsewhere", User("link"));
  struct Case {
    std::string Path;
    bool Inside;
  };
  const Case cases[] = {
      {User("{X}"), true},
      {User("real/deep/file.jpg"), true},
      {mDir / "builtin/{Y}/style.xml", true},
      {User(""), false},  // a root itself
      {mDir / "user", false},
      {User("{X}/../../elsewhere"), false},
      {User("link/x"), false},  // through a link that leads out
      {mDir / "elsewhere/x", false},
      {"relative/x", false},
      {"/etc/passwd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideStylesRoot(UTF8ToWide(c.Path)), c.Inside) << c.Path;
}

// --- the index ---------------------------------------------------------------------------------

TEST_F(StyleStorage, TooNewAndMissingStylesAreNotUsableButStillFound) {
  auto storage = UserStorage({{kGuidA, "New", "Future", "", "minorversion=34\r\n"},
                              {kGuidB, "Old", "Travel", "", "minorversion=33\r\ncomment=two\\nlines \\\\ here\r\n"
                                                            "tags=sea,sun\r\ncount=3\r\nfixed=1\r\nhighpriority=7\r\n"},
                              {kGuidC, "Gone", "Travel", ""}},
                             "default=" + kGuidB + "\r\n");
  fs::remove_all(User(kGuidC));
  storage = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  EXPECT_EQ(storage->GetCount(), 1);
  EXPECT_EQ(storage->GetIndexCount(), 3);
  EXPECT_EQ(U8(storage->DefaultStyle()), kGuidB);
  EXPECT_EQ(storage->GetTemplate(UTF8ToWide(kGuidA)), nullptr);
  EXPECT_EQ(storage->GetTemplate(UTF8ToWide(kGuidC)), nullptr);
  TRootTemplate* style = storage->GetTemplate(UTF8ToWide(kGuidB));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style, storage->GetTemplate(UTF8ToWide(kGuidB)));  // kept
  EXPECT_EQ(style->GetName(), u"Old");
  TStyleInfo info;
  EXPECT_TRUE(storage->FindStyle(UTF8ToWide(kGuidA), info, kStyleKeyGuid));
  EXPECT_EQ(info.Name, u"New");
  storage->GetStyleInfo(1, info);
  EXPECT_EQ(info.Comment, u"two\r\nlines \\ here");
  EXPECT_EQ(info.Tags.Count(), 2);
  EXPECT_EQ(info.Tags.GetWide(1), u"sun");
  EXPECT_EQ(info.Count, 3);
  EXPECT_TRUE(info.Fixed);
  EXPECT_EQ(info.HighPriority, 7);
  storage->GetStyleInfo(3, info);
  EXPECT_EQ(info.Count, 0);
  EXPECT_FALSE(info.Fixed);
  EXPECT_TRUE(info.Guid.empty());
  auto subtypes = MakeRef<TStringList>();
  subtypes->Add(u"travel");
  EXPECT_EQ(storage->GetSubtypes(subtypes.Get()), 0);  // "Future" is too new, "Travel" known
  EXPECT_EQ(subtypes->GetCount(), 1);
}

TEST_F(StyleStorage, RefreshFollowsOtherWritersOnly) {
  auto storage = UserStorage({{kGuidA, "One", "Travel", ""}});
  EXPECT_FALSE(storage->Refresh());  // nothing changed since it was read
  ASSERT_TRUE(storage->SaveIndex());
  EXPECT_FALSE(storage->Refresh());  // its own write
  EXPECT_EQ(test::ReadBytes(User("userstyles_v9.ini")).substr(0, 3), "\xEF\xBB\xBF");
  // Another editor writes an index of the very same size and time: a new file all the same.
  const std::string before = test::ReadBytes(User("userstyles_v9.ini"));
  struct stat old {};
  ASSERT_EQ(::stat(User("userstyles_v9.ini").c_str(), &old), 0);
  std::string other = before;
  other.replace(other.find("name=One"), 8, "name=Two");
  test::WriteBytes(User("other.ini"), other);
  const struct timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, User("other.ini").c_str(), times, 0), 0);
  fs::rename(User("other.ini"), User("userstyles_v9.ini"));
  EXPECT_TRUE(storage->Refresh());
  TStyleInfo info;
  storage->GetStyleInfo(0, info);
  EXPECT_EQ(info.Name, u"Two");
  fs::remove(User("userstyles_v9.ini"));
  EXPECT_FALSE(storage->Refresh());
  EXPECT_EQ(storage->GetCount(), 0);
  EXPECT_EQ(storage->GetIndexCount(), 0);
}

TEST_F(StyleStorage, AnEntryWritesItsKeysInOrder) {
  auto storage = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  fs::create_directories(User(kGuidA));
  test::TStyleSpec spec = SpecOf({kGuidA, "Sea & Sun", "Travel", "16:9"}, 3);
  spec.Slides[0].Repeat = false;
  spec.Slides[1].Slots = 2;
  spec.TemplateAttributes += " author=\"Ann\" tags=\"sea,sun\" comment=\"one&#x0A;two \\ three\"";
  test::WriteTestStyle(User(kGuidA), spec);
  TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(LoadTemplateElement(UTF8ToWide(User(kGuidA + "/style.xml"))));
  ASSERT_TRUE(element);
  storage->AddIndexEntry(element.Get(), u"%styles%\\" + UTF8ToWide(kGuidA) + u"\\style.xml");
  ASSERT_TRUE(storage->SaveIndex());
  EXPECT_EQ(test::ReadBytes(User("userstyles_v9.ini")),
            "\xEF\xBB\xBF[" + kGuidA + "]\r\nfilename=%styles%\\" + kGuidA + "\\style.xml\r\nname=Sea & Sun\r\nGUID=" +
                kGuidA + "\r\nsubtype=Travel\r\nauthor=Ann\r\ntags=sea,sun\r\naspect=16:9\r\ncomment=one\\ntwo \\\\ three\r\n"
                "minorversion=33\r\ncount=4\r\nfixed=0\r\n\r\n");
  EXPECT_EQ(storage->GetCount(), 1);
  ASSERT_NE(storage->GetTemplate(UTF8ToWide(kGuidA)), nullptr);
  EXPECT_EQ(storage->GetTemplate(UTF8ToWide(kGuidA))->GetName(), u"Sea & Sun");
}

// --- deleting, renaming, re-categorising --------------------------------------------------------------

TEST_F(StyleStorage, DeletingNeverReachesOutsideTheStylesFolders) {
  fs::create_directories(mDir / "victim");
  test::WriteBytes(mDir / "victim/style.xml", "<template/>");
  fs::create_directories(User("shared"));
  test::WriteBytes(User("shared/style.xml"), "<template/>");
  auto storage = UserStorage({{kGuidA, "Mine", "Travel", ""}, {kGuidB, "Other", "Travel", ""}});
  // Entries whose template lies outside, or in a root itself, or climbs out.
  std::string index = test::ReadBytes(User("userstyles_v9.ini"));
  for (const std::string& file :
       {(mDir / "victim/style.xml"), std::string("%styles%\\style.xml"), std::string("%styles%\\..\\victim\\style.xml")})
    index += "[{D" + std::to_string(index.size()) + "}]\r\nfilename=" + file + "\r\nname=Bad\r\nsubtype=Travel\r\n\r\n";
  test::WriteBytes(User("userstyles_v9.ini"), index);
  storage = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  EXPECT_TRUE(storage->DeleteStyle(u"Bad", kStyleKeyName, true));
  EXPECT_TRUE(test::Exists(mDir / "victim/style.xml"));
  EXPECT_TRUE(test::Exists(User("userstyles_v9.ini")));
  EXPECT_TRUE(test::Exists(User("shared/style.xml")));
  EXPECT_EQ(storage->GetIndexCount(), 2);
  EXPECT_TRUE(storage->DeleteStyle(UTF8ToWide(kGuidA), kStyleKeyGuid, true));
  EXPECT_FALSE(test::Exists(User(kGuidA)));
  EXPECT_TRUE(test::Exists(User(kGuidB + "/style.xml")));
  EXPECT_FALSE(storage->DeleteStyle(u"Nothing", kStyleKeyName, true));
  EXPECT_EQ(MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath())->GetIndexCount(), 1);  // saved
}

TEST_F(StyleStorage, RenamingWalksEverySectionAndRewritesStyleXml) {
  SLM_REQUIRE_TOOLS("xmllint");
  // The first entry is too new: counting usable entries would stop before the last one.
  auto storage = UserStorage({{kGuidA, "Future", "Travel", "", "minorversion=34\r\n"},
                              {kGuidB, "Beach", "Travel", ""},
                              {kGuidC, "Hills", "Travel", ""}});
  ASSERT_EQ(storage->GetCount(), 2);
  ASSERT_NE(storage->GetTemplate(UTF8ToWide(kGuidC)), nullptr);
  EXPECT_TRUE(storage->SetSubtype(u"Travel", kStyleKeySubtype, u"Holidays & \"Trips\" <2024>"));
  EXPECT_TRUE(storage->RenameStyle(u"Hills:Holidays & \"Trips\" <2024>", u"Hills\tat dawn"));
  auto reread = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  for (const std::string& guid : {kGuidA, kGuidB, kGuidC}) {
    TStyleInfo info;
    ASSERT_TRUE(reread->FindStyle(UTF8ToWide(guid), info, kStyleKeyGuid)) << guid;
    EXPECT_EQ(U8(info.Subtype), "Holidays & \"Trips\" <2024>") << guid;
    const std::string xml = User(guid + "/style.xml");
    EXPECT_EQ(test::RunTool({"xmllint", "--noout", xml}), 0) << test::ReadBytes(xml);
  }
  // The template given out afterwards tells the new texts.
  TRootTemplate* hills = storage->GetTemplate(UTF8ToWide(kGuidC));
  ASSERT_NE(hills, nullptr);
  EXPECT_EQ(hills->GetName(), u"Hills\tat dawn");
  EXPECT_EQ(U8(hills->GetSubtype()), "Holidays & \"Trips\" <2024>");
  EXPECT_FALSE(storage->RenameStyle(u"Nobody:Holidays", u"x"));
}

TEST_F(StyleStorage, ARenameOntoAnotherStyleAsksFirst) {
  auto storage = UserStorage({{kGuidA, "Beach", "Travel", ""}, {kGuidB, "Hills", "Travel", ""}});
  std::vector<std::u16string> asked;
  bool agree = false;
  storage->OnConfirmReplace = [&](TSLMStyleStorage*, const std::u16string& name) {
    asked.push_back(name);
    return agree;
  };
  EXPECT_FALSE(storage->RenameStyle(u"Hills:Travel", u"Beach"));
  EXPECT_EQ(asked, std::vector<std::u16string>{u"Beach"});
  EXPECT_TRUE(test::Exists(User(kGuidA + "/style.xml")));
  agree = true;
  EXPECT_TRUE(storage->RenameStyle(u"Hills:Travel", u"Beach"));
  EXPECT_FALSE(test::Exists(User(kGuidA)));  // the one it replaced went with its folder
  TStyleInfo info;
  ASSERT_TRUE(storage->FindStyle(u"Beach:Travel:", info, kStyleKeySame));
  EXPECT_EQ(U8(info.Guid), kGuidB);
  // A change of letter case is a rename of the style itself, not a clash with itself.
  EXPECT_TRUE(storage->RenameStyle(u"Beach:Travel", u"BEACH"));
  EXPECT_TRUE(test::Exists(User(kGuidB + "/style.xml")));
  EXPECT_EQ(asked.size(), 2u);
}

// --- packages ------------------------------------------------------------------------------------

TEST_F(StyleStorage, ACategoryExportHoldsOneFolderPerStyle) {
  SLM_REQUIRE_TOOLS("unzip", "zipinfo");
  auto storage = UserStorage({{kGuidA, "Beach", "Travel", ""}, {kGuidB, "Cake", "Party", ""}, {kGuidC, "Hills", "Travel", ""}});
  fs::create_directories(User(kGuidC + "/pictures"));
  test::WriteBytes(User(kGuidC + "/pictures/sky.jpg"), "sky");
  // An entry whose template lies outside the styles folders is not packed.
  fs::create_directories(mDir / "private");
  test::WriteBytes(mDir / "private/style.xml", "<template/>");
  test::WriteBytes(mDir / "private/secret.txt", "secret");
  test::WriteBytes(User("userstyles_v9.ini"), test::ReadBytes(User("userstyles_v9.ini")) +
                                                  "[{D0000000-0000-0000-0000-00000000000D}]\r\nfilename=" +
                                                  (mDir / "private/style.xml") + "\r\nsubtype=Travel\r\n\r\n");
  storage = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  const std::string package = mDir / "out/new folder/travel.slmstyle";
  ASSERT_TRUE(storage->ExportPackage(u"Travel", kStyleKeySubtype, UTF8ToWide(package)));
  EXPECT_EQ(test::RunTool({"unzip", "-t", package}), 0);
  std::string listing = test::RunOutput({"zipinfo", "-1", package});
  std::vector<std::string> names;
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    names.push_back(listing.substr(at, end - at));
    at = end + 1;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{kGuidA + "/source.slm", kGuidA + "/style.xml", kGuidC + "/pictures/sky.jpg",
                                             kGuidC + "/source.slm", kGuidC + "/style.xml"}));
  EXPECT_FALSE(storage->ExportPackage(u"Nothing", kStyleKeySubtype, UTF8ToWide(mDir / "none.slmstyle")));
  EXPECT_FALSE(test::Exists(mDir / "none.slmstyle"));
}

TEST_F(StyleStorage, PackagesMadeByZipImport) {
  SLM_REQUIRE_TOOLS("zip");
  auto storage = UserStorage({});
  fs::create_directories(mDir / "pack/" + kGuidA + "/media");
  test::WriteTestStyle(mDir / ("pack/" + kGuidA), SpecOf({kGuidA, "Beach", "Travel", "16:9"}));
  test::WriteBytes(mDir / ("pack/" + kGuidA + "/media/sea.jpg"), "sea");
  fs::create_directories(mDir / "pack/nested/" + kGuidB);
  test::WriteTestStyle(mDir / ("pack/nested/" + kGuidB), SpecOf({kGuidB, "Cake", "Party", ""}));
  ASSERT_EQ(test::RunTool({"sh", "-c", "cd \"$1\" && zip -qr ../two.slmstyle .", "sh", mDir / "pack"}), 0);
  std::u16string key;
  const int32_t result = storage->ImportPackage(mDir.WPath("two.slmstyle"), key);
  EXPECT_EQ(result, kStyleDone);
  EXPECT_TRUE(key == UTF8ToWide(kGuidA) || key == UTF8ToWide(kGuidB)) << U8(key);
  EXPECT_EQ(test::ReadBytes(User(kGuidA + "/media/sea.jpg")), "sea");
  EXPECT_TRUE(test::Exists(User(kGuidB + "/style.xml")));
  // The unpacked copy is gone: the root holds the two styles and the index.
  EXPECT_EQ(mDir.Names().count("user"), 1u);
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(User(""))) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"userstyles_v9.ini", kGuidA, kGuidB}));
  auto reread = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  EXPECT_EQ(reread->GetCount(), 2);
  ASSERT_NE(reread->GetTemplate(UTF8ToWide(kGuidA)), nullptr);
  EXPECT_EQ(reread->GetTemplate(UTF8ToWide(kGuidA))->GetAspect(), u"16:9");
}

TEST_F(StyleStorage, ImportConflictsAskPerStyleAndStopping) {
  SLM_REQUIRE_TOOLS("zip");
  auto storage = UserStorage({{kGuidA, "Beach", "Travel", ""}, {kGuidB, "Cake", "Party", ""}});
  const std::string index = test::ReadBytes(User("userstyles_v9.ini"));
  // Two styles of the same names, categories and aspects under new GUIDs.
  for (const TEntry& e : {TEntry{"{E0000000-0000-0000-0000-00000000000E}", "Beach", "Travel", ""},
                          TEntry{"{F0000000-0000-0000-0000-00000000000F}", "Cake", "Party", ""}}) {
    fs::create_directories(mDir / ("pack/" + e.Guid));
    test::WriteTestStyle(mDir / ("pack/" + e.Guid), SpecOf(e));
  }
  ASSERT_EQ(test::RunTool({"sh", "-c", "cd \"$1\" && zip -qr ../two.slmstyle .", "sh", mDir / "pack"}), 0);
  struct TAsk {
    int32_t Code, Total, Position;
    std::u16string Name;
  };
  std::vector<TAsk> asked;
  int32_t answer = kStyleStopImport;
  storage->OnImportConflict = [&](TSLMStyleStorage*, int32_t code, const std::u16string& name, int32_t total,
                                  int32_t position) {
    asked.push_back({code, total, position, name});
    return answer;
  };
  std::u16string key;
  EXPECT_EQ(storage->ImportPackage(mDir.WPath("two.slmstyle"), key), kStyleStopImport);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Code, kStyleExists);
  EXPECT_EQ(asked[0].Total, 2);
  EXPECT_EQ(asked[0].Position, 0);
  EXPECT_EQ(test::ReadBytes(User("userstyles_v9.ini")), index);  // not saved
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(User(""))) top.push_back(e.path().filename().string());
  EXPECT_EQ(top.size(), 3u);  // the two styles and the index: the unpacked copy went
  // Skipping one and replacing the other.
  asked.clear();
  int32_t calls = 0;
  storage->OnImportConflict = [&](TSLMStyleStorage*, int32_t, const std::u16string& name, int32_t total,
                                  int32_t position) {
    asked.push_back({kStyleExists, total, position, name});
    return ++calls == 1 ? 0 : kStyleReplace;
  };
  const int32_t last = storage->ImportPackage(mDir.WPath("two.slmstyle"), key);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].Position, 1);
  EXPECT_EQ(last, kStyleReplace);
  auto reread = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  EXPECT_EQ(reread->GetIndexCount(), 2);
  const std::u16string replacedName = asked[1].Name;
  TStyleInfo info;
  ASSERT_TRUE(reread->FindStyle(replacedName, info, kStyleKeyName));
  EXPECT_EQ(info.Guid, key);
  EXPECT_TRUE(test::Exists(User(U8(key) + "/style.xml")));
}

TEST_F(StyleStorage, CraftedPackagesWriteNothingOutsideTheRoot) {
  SLM_REQUIRE_TOOLS("python3");
  auto storage = UserStorage({});
  const std::string good = test::StyleXmlText(SpecOf({kGuidA, "Good", "Travel", ""}));
  const std::string project = test::StyleProjectText(SpecOf({kGuidA, "Good", "Travel", ""}));
  struct Case {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Entries;  // name, content; "->" + target for a link
    bool Imports;
  };
  const std::string badGuid = "name=\"Bad\" guid=\"..\\..\\..\\escaped\" subtype=\"x\"";
  test::TStyleSpec bad = SpecOf({kGuidB, "Bad", "x", ""});
  bad.TemplateAttributes = badGuid;
  test::TStyleSpec outside = SpecOf({kGuidC, "Outside", "x", ""});
  outside.Slides[0].Objects = "  object Leak:Image\r\n    ImageName=" + (mDir / "secret.jpg") + "\r\n  end\r\n";
  const Case cases[] = {
      {"climbing", {{"../x", "climbed"}, {"s/style.xml", good}, {"s/source.slm", project}}, true},
      {"absolute", {{"/abs-style-test", "abs"}, {"s/style.xml", good}, {"s/source.slm", project}}, true},
      {"backslashes", {{"a\\..\\..\\..\\b", "climbed"}, {"s/style.xml", good}, {"s/source.slm", project}}, true},
      {"link", {{"s/style.xml", good}, {"s/source.slm", project}, {"s/up", "->../../.."}}, true},
      {"bad guid", {{"s/style.xml", test::StyleXmlText(bad)}, {"s/source.slm", project}}, true},
      {"project outside", {{"s/style.xml", "<template name=\"P\" guid=\"" + kGuidC + "\" filename=\"" +
                                               (mDir / "elsewhere.slm") + "\"><body/></template>"}},
       false},
      {"file outside", {{"s/style.xml", test::StyleXmlText(outside)}, {"s/source.slm", test::StyleProjectText(outside)}},
       false},
  };
  test::WriteBytes(mDir / "secret.jpg", "secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string zip = mDir / (std::string(c.What) + ".slmstyle");
    std::vector<test::TCraftedEntry> entries;
    for (const auto& [name, content] : c.Entries)
      entries.push_back(content.rfind("->", 0) == 0 ? test::TCraftedEntry{name, content.substr(2), true}
                                                      : test::TCraftedEntry{name, content, false});
    ASSERT_TRUE(test::CraftZip(zip, entries));
    const std::vector<std::string> outsideBefore = TreeOf(mDir.Path());
    std::u16string key;
    const int32_t result = storage->ImportPackage(UTF8ToWide(zip), key);
    EXPECT_EQ(result == kStyleDone, c.Imports) << result;
    EXPECT_FALSE(test::Exists("/abs-style-test"));
    EXPECT_FALSE(test::Exists(mDir / "x"));
    EXPECT_FALSE(test::Exists(mDir / "b"));
    EXPECT_FALSE(test::Exists(mDir / "escaped"));
    // Outside the user's styles folder nothing changed.
    std::vector<std::string> now = TreeOf(mDir.Path()), before = outsideBefore;
    auto notUser = [](const std::string& p) { return p.rfind("user", 0) == 0; };
    now.erase(std::remove_if(now.begin(), now.end(), notUser), now.end());
    before.erase(std::remove_if(before.begin(), before.end(), notUser), before.end());
    EXPECT_EQ(now, before);
    if (!c.Imports) continue;
    // The style's folder is a real GUID of its own, below the root, without links.
    EXPECT_TRUE(IsStyleGuid(key)) << U8(key);
    EXPECT_TRUE(test::Exists(User(U8(key) + "/style.xml")));
    for (const std::string& name : TreeOf(User(U8(key)))) EXPECT_FALSE(fs::is_symlink(User(U8(key) + "/" + name))) << name;
    storage->DeleteStyle(key, kStyleKeyGuid, true);
  }
}

TEST_F(StyleStorage, TooNewStylesAreRefusedAndTold) {
  SLM_REQUIRE_TOOLS("zip");
  auto storage = UserStorage({});
  test::TStyleSpec spec = SpecOf({kGuidA, "Later", "Travel", ""});
  spec.TemplateAttributes = "name=\"Later\" guid=\"" + kGuidA + "\" minorversion=\"34\"";
  fs::create_directories(mDir / "pack/s");
  test::WriteTestStyle(mDir / "pack/s", spec);
  ASSERT_EQ(test::RunTool({"sh", "-c", "cd \"$1\" && zip -qr ../new.slmstyle .", "sh", mDir / "pack"}), 0);
  std::vector<int32_t> codes;
  storage->OnImportConflict = [&](TSLMStyleStorage*, int32_t code, const std::u16string& name, int32_t, int32_t) {
    codes.push_back(code);
    EXPECT_EQ(name, u"Later");
    return kStyleReplace;
  };
  std::u16string key;
  EXPECT_EQ(storage->ImportPackage(mDir.WPath("new.slmstyle"), key), kStyleTooNewSkipped);
  EXPECT_EQ(codes, std::vector<int32_t>{kStyleTooNew});
  EXPECT_TRUE(key.empty());
  EXPECT_EQ(storage->GetIndexCount(), 0);
  EXPECT_EQ(storage->ImportPackage(mDir.WPath("missing.slmstyle"), key), kStyleCopyFailed);
}

}  // namespace
}  // namespace slm
