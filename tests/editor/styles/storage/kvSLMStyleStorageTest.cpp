// The style storage over real style folders in a styles root of the test's own: the index (keys,
// reading, refreshing, the byte-order mark), deleting, renaming and re-categorising, packages made
// and checked by zip, unzip and Python at test time, crafted packages and indexes that try to
// reach outside the root, and saving a project as a style (numbering, placeholders, copies,
// replacing, failures) with "style.xml" checked by xmllint.
#include "editor/styles/storage/kvSLMStyleStorage.h"

#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "editor/styles/StylePackTestSupport.h"
#include "editor/styles/StyleStorageTestSupport.h"
#include "editor/styles/StyleTestSupport.h"
#include "editor/styles/templates/kvXMLTemplates.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "media/video/FFMpegVideoSource.h"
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

using test::IndexText;
using test::kGuidA;
using test::kGuidB;
using test::kGuidC;
using test::OutlineOf;
using test::TEntry;
using test::TreeOf;
using StyleStorage = test::TStylesRootTest;

// --- keys and names --------------------------------------------------------------------------------

TEST_F(StyleStorage, KeysJoinTheChosenPartsAlike) {
  // One style can be described by an index section, a TStyleInfo or a template element, and all
  // three must give the same key, or a key built from one would not be found through another. The
  // file t.xml repeats the second entry, which is why the loop compares the XML only for section
  // 1.
  auto storage = UserStorage({{kGuidA, "", "Travel", "16:9"}, {kGuidB, "Beach", "", "4:3"}});
  test::WriteBytes(mDir / "t.xml", "<template name=\"Beach\" guid=\"" + kGuidB + "\" aspect=\"4:3\"><body/></template>");
  TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(LoadTemplateElement(mDir.WPath("t.xml")));
  ASSERT_TRUE(element);
  struct Case {
    int32_t Section;
    int32_t Parts;
    const char* Key;
  };
  // The parts come in the order name, subtype, aspect, GUID. Once a name is there, an empty part
  // still keeps its colon: "Beach", an empty subtype and "4:3" give "Beach::4:3". A key cannot be
  // split back at its colons, because the aspect has one of its own.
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
  // Capitals do not matter in a lookup, but the aspect does: the same name with 16:9 is another
  // style.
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
  // The small final "a" is accepted. The refused rows are one digit short, empty, a climb without
  // and within braces, a GUID without braces, and one with G, which is no hexadecimal digit. The
  // text becomes a folder name, so a loose check here would let a path through.
  const Case cases[] = {
      {u"{A0000000-0000-0000-0000-00000000000a}", true}, {u"{A0000000-0000-0000-0000-00000000000}", false},
      {u"", false},  {u"..", false}, {u"{..\\..\\x}", false}, {u"A0000000-0000-0000-0000-00000000000A", false},
      {u"{G0000000-0000-0000-0000-00000000000A}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStyleGuid(c.Text), c.Guid) << U8(c.Text);
  const std::u16string name = NewStyleFolderName();
  // "%styles%\" is nine characters long, so everything from position 9 on is the GUID.
  EXPECT_EQ(name.substr(0, 9), u"%styles%\\");
  EXPECT_TRUE(IsStyleGuid(name.substr(9)));
  EXPECT_EQ(ExpandStylePath(name), mDir.WPath("user/" + U8(name.substr(9))));
  // Existing names are passed over, in the folder as written.
  test::WriteBytes(User("source.slm"), "");
  test::WriteBytes(User("source_1.slm"), "");
  // With source.slm and source_1.slm taken, the next number is 2; a name that is still free, like
  // style.xml below, gets no number. The result keeps the form of the folder it was given: the
  // placeholder stays unexpanded with a backslash, a real path goes on with a slash, and a final
  // slash is not doubled.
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
  // A path need not exist to count, as {X} shows. "{X}/../../elsewhere" goes back to user, then to
  // its parent, and ends outside. A root itself does not count: deleting a style removes the
  // folder of its template, and for a root that would take all the styles along.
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
  // The index still names the third style, but its template is gone from the disk. The storage is
  // made anew below so that it meets this state while reading.
  fs::remove_all(User(kGuidC));
  storage = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  // GetCount counts the usable styles only, GetIndexCount all sections. Here one is too new and
  // one has no files, which leaves 1 of 3. Code that walks the sections by number must use the
  // second.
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
  // In the index a line break is written as \n and a backslash as two, so that a comment fits on
  // one line. Read back, the break becomes a carriage return and a line feed.
  EXPECT_EQ(info.Comment, u"two\r\nlines \\ here");
  EXPECT_EQ(info.Tags.Count(), 2);
  EXPECT_EQ(info.Tags.GetWide(1), u"sun");
  EXPECT_EQ(info.Count, 3);
  EXPECT_TRUE(info.Fixed);
  EXPECT_EQ(info.HighPriority, 7);
  // Position 3 is one past the last section. The info still holds the values of style 1 from
  // above, so this shows that the fields are reset and do not stay as they were.
  storage->GetStyleInfo(3, info);
  EXPECT_EQ(info.Count, 0);
  EXPECT_FALSE(info.Fixed);
  EXPECT_TRUE(info.Guid.empty());
  auto subtypes = MakeRef<TStringList>();
  subtypes->Add(u"travel");
  // The result is 0 although the list holds one text: it tells what was added. "travel" and
  // "Travel" count as the same category.
  EXPECT_EQ(storage->GetSubtypes(subtypes.Get()), 0);  // "Future" is too new, "Travel" known
  EXPECT_EQ(subtypes->GetCount(), 1);
}

TEST_F(StyleStorage, RefreshFollowsOtherWritersOnly) {
  auto storage = UserStorage({{kGuidA, "One", "Travel", ""}});
  EXPECT_FALSE(storage->Refresh());  // nothing changed since it was read
  ASSERT_TRUE(storage->SaveIndex());
  // The storage has to remember the state of the file after its own write, or each save would look
  // like a change made by somebody else.
  EXPECT_FALSE(storage->Refresh());  // its own write
  EXPECT_EQ(test::ReadBytes(User("userstyles_v9.ini")).substr(0, 3), "\xEF\xBB\xBF");
  // Another editor writes an index of the very same size and time: a new file all the same.
  const std::string before = test::ReadBytes(User("userstyles_v9.ini"));
  struct stat old {};
  ASSERT_EQ(::stat(User("userstyles_v9.ini").c_str(), &old), 0);
  std::string other = before;
  // "name=One" and "name=Two" are both eight characters long, so the size stays the same.
  other.replace(other.find("name=One"), 8, "name=Two");
  test::WriteBytes(User("other.ini"), other);
  const struct timespec times[2] = {old.st_atim, old.st_mtim};
  // With size and both times copied from the old file, a check of these alone would see no change.
  // The rename then puts a different file in place under the old name, and that is what Refresh
  // has to notice.
  ASSERT_EQ(::utimensat(AT_FDCWD, User("other.ini").c_str(), times, 0), 0);
  fs::rename(User("other.ini"), User("userstyles_v9.ini"));
  EXPECT_TRUE(storage->Refresh());
  TStyleInfo info;
  storage->GetStyleInfo(0, info);
  EXPECT_EQ(info.Name, u"Two");
  fs::remove(User("userstyles_v9.ini"));
  // False here does not mean that nothing happened: with the index file gone, the storage gives up
  // its entries as well.
  EXPECT_FALSE(storage->Refresh());
  EXPECT_EQ(storage->GetCount(), 0);
  EXPECT_EQ(storage->GetIndexCount(), 0);
}

TEST_F(StyleStorage, AnEntryWritesItsKeysInOrder) {
  auto storage = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  fs::create_directories(User(kGuidA));
  test::TStyleOutline outline = OutlineOf({kGuidA, "Sea & Sun", "Travel", "16:9"}, 3);
  outline.Slides[0].Repeat = false;
  outline.Slides[1].Slots = 2;
  // The character reference is a line feed inside the attribute. It has to come out as \n in the
  // index, and the single backslash as two, or reading the entry back would give another comment.
  outline.TemplateAttributes += " author=\"Ann\" tags=\"sea,sun\" comment=\"one&#x0A;two \\ three\"";
  test::WriteTestStyle(User(kGuidA), outline);
  TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(LoadTemplateElement(UTF8ToWide(User(kGuidA + "/style.xml"))));
  ASSERT_TRUE(element);
  // The path is stored with the placeholder and not as a full path, so the entry stays valid
  // wherever the styles folder lies.
  storage->AddIndexEntry(element.Get(), u"%styles%\\" + UTF8ToWide(kGuidA) + u"\\style.xml");
  ASSERT_TRUE(storage->SaveIndex());
  // Compared byte for byte: the mark at the start, the order of the keys, the line ends and the
  // blank line that closes the section. The count of 4 is more than the three slides, since the
  // second slide has two slots.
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
  // The index text grows with each round, so its length gives every added section a name of its
  // own. The second file lies directly in the styles root: its folder is the root, and deleting
  // that would take the index and all other styles. The third one climbs back out to the victim
  // folder.
  for (const std::string& file :
       {(mDir / "victim/style.xml"), std::string("%styles%\\style.xml"), std::string("%styles%\\..\\victim\\style.xml")})
    index += "[{D" + std::to_string(index.size()) + "}]\r\nfilename=" + file + "\r\nname=Bad\r\nsubtype=Travel\r\n\r\n";
  test::WriteBytes(User("userstyles_v9.ini"), index);
  storage = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  // The name matches three entries, and all three leave the index, which falls from five sections
  // to two. Their folders stay, as the checks after this show. An entry that points to a wrong
  // place can thus still be removed from the list.
  EXPECT_TRUE(storage->DeleteStyle(u"Bad", kStyleKeyName, true));
  EXPECT_TRUE(test::Exists(mDir / "victim/style.xml"));
  EXPECT_TRUE(test::Exists(User("userstyles_v9.ini")));
  EXPECT_TRUE(test::Exists(User("shared/style.xml")));
  EXPECT_EQ(storage->GetIndexCount(), 2);
  EXPECT_TRUE(storage->DeleteStyle(UTF8ToWide(kGuidA), kStyleKeyGuid, true));
  // For an entry with a proper folder of its own, the files go together with the entry.
  EXPECT_FALSE(test::Exists(User(kGuidA)));
  EXPECT_TRUE(test::Exists(User(kGuidB + "/style.xml")));
  EXPECT_FALSE(storage->DeleteStyle(u"Nothing", kStyleKeyName, true));
  // No SaveIndex was called here, so a fresh storage finding one entry proves that DeleteStyle
  // writes the index itself.
  EXPECT_EQ(MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath())->GetIndexCount(), 1);  // saved
}

TEST_F(StyleStorage, RenamingWalksEverySectionAndRewritesStyleXml) {
  SLM_REQUIRE_TOOLS("xmllint");
  // The first entry is too new: counting usable entries would stop before the last one.
  auto storage = UserStorage({{kGuidA, "Future", "Travel", "", "minorversion=34\r\n"},
                              {kGuidB, "Beach", "Travel", ""},
                              {kGuidC, "Hills", "Travel", ""}});
  ASSERT_EQ(storage->GetCount(), 2);
  // Loaded before the change on purpose: the storage keeps templates it has given out, and a kept
  // one must not go on telling the old name and category later in this test.
  ASSERT_NE(storage->GetTemplate(UTF8ToWide(kGuidC)), nullptr);
  // The new category holds an ampersand, quotes and angle brackets, which break an XML attribute
  // unless they are escaped. The index stores the same text unescaped, and xmllint checks the
  // other side further down.
  EXPECT_TRUE(storage->SetSubtype(u"Travel", kStyleKeySubtype, u"Holidays & \"Trips\" <2024>"));
  // The key already uses the new category, because the step before has changed it for all three
  // styles.
  EXPECT_TRUE(storage->RenameStyle(u"Hills:Holidays & \"Trips\" <2024>", u"Hills\tat dawn"));
  auto reread = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  // The loop includes the style that is too new. It cannot be used, but it belongs to the category
  // and has to move with it in both the index and its style.xml.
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
  // The lambda holds "agree" by reference, so the answer can be changed later without setting a
  // new handler. It receives the name of the style that would be replaced.
  storage->OnConfirmReplace = [&](TSLMStyleStorage*, const std::u16string& name) {
    asked.push_back(name);
    return agree;
  };
  // A refusal changes nothing: the same key "Hills:Travel" still finds the style for the second
  // try.
  EXPECT_FALSE(storage->RenameStyle(u"Hills:Travel", u"Beach"));
  EXPECT_EQ(asked, std::vector<std::u16string>{u"Beach"});
  EXPECT_TRUE(test::Exists(User(kGuidA + "/style.xml")));
  agree = true;
  EXPECT_TRUE(storage->RenameStyle(u"Hills:Travel", u"Beach"));
  EXPECT_FALSE(test::Exists(User(kGuidA)));  // the one it replaced went with its folder
  TStyleInfo info;
  // The key ends in a colon because the aspect is part of it and is empty here.
  ASSERT_TRUE(storage->FindStyle(u"Beach:Travel:", info, kStyleKeySame));
  EXPECT_EQ(U8(info.Guid), kGuidB);
  // A change of letter case is a rename of the style itself, not a clash with itself.
  EXPECT_TRUE(storage->RenameStyle(u"Beach:Travel", u"BEACH"));
  EXPECT_TRUE(test::Exists(User(kGuidB + "/style.xml")));
  // Two questions for three renames: the last one, which only changes capitals, must find no other
  // style in its way.
  EXPECT_EQ(asked.size(), 2u);
}

// --- packages ------------------------------------------------------------------------------------

TEST_F(StyleStorage, ACategoryExportHoldsOneFolderPerStyle) {
  SLM_REQUIRE_TOOLS("unzip", "zipinfo");
  auto storage = UserStorage({{kGuidA, "Beach", "Travel", ""}, {kGuidB, "Cake", "Party", ""}, {kGuidC, "Hills", "Travel", ""}});
  // One of them lies in the shipped folder: each folder still goes under its own name.
  fs::rename(User(kGuidC), mDir / ("builtin/" + kGuidC));
  fs::create_directories(mDir / ("builtin/" + kGuidC + "/pictures"));
  test::WriteBytes(mDir / ("builtin/" + kGuidC + "/pictures/sky.jpg"), "sky");
  // An entry whose template lies outside the styles folders is not packed.
  fs::create_directories(mDir / "private");
  test::WriteBytes(mDir / "private/style.xml", "<template/>");
  test::WriteBytes(mDir / "private/secret.txt", "secret");
  // The entry is added by hand with a full path. It shares the category "Travel", so the export
  // selects it and must then leave it out because of where it lies.
  test::WriteBytes(User("userstyles_v9.ini"), test::ReadBytes(User("userstyles_v9.ini")) +
                                                  "[{D0000000-0000-0000-0000-00000000000D}]\r\nfilename=" +
                                                  (mDir / "private/style.xml") + "\r\nsubtype=Travel\r\n\r\n");
  storage = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  // Neither "out" nor "new folder" exists yet, so the export has to make both.
  const std::string package = mDir / "out/new folder/travel.slmstyle";
  ASSERT_TRUE(storage->ExportPackage(u"Travel", kStyleKeySubtype, UTF8ToWide(package)));
  EXPECT_EQ(test::RunTool({"unzip", "-t", package}), 0);
  std::string listing = test::RunOutput({"zipinfo", "-1", package});
  std::vector<std::string> names;
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find('\n', at);
    // The last name counts even when the output does not end in a line break.
    if (end == std::string::npos) end = listing.size();
    names.push_back(listing.substr(at, end - at));
    at = end + 1;
  }
  std::sort(names.begin(), names.end());
  // Files only: zipinfo would show a folder entry with a slash at its end, so the package must not
  // hold any. The style of the category "Party" is missing as well.
  EXPECT_EQ(names, (std::vector<std::string>{kGuidA + "/source.slm", kGuidA + "/style.xml", kGuidC + "/pictures/sky.jpg",
                                             kGuidC + "/source.slm", kGuidC + "/style.xml"}));
  // When no style matches, the export fails without leaving an empty package behind.
  EXPECT_FALSE(storage->ExportPackage(u"Nothing", kStyleKeySubtype, UTF8ToWide(mDir / "none.slmstyle")));
  EXPECT_FALSE(test::Exists(mDir / "none.slmstyle"));
}

TEST_F(StyleStorage, PackagesMadeByZipImport) {
  SLM_REQUIRE_TOOLS("zip");
  auto storage = UserStorage({});
  fs::create_directories(mDir / "pack/" + kGuidA + "/media");
  test::WriteTestStyle(mDir / ("pack/" + kGuidA), OutlineOf({kGuidA, "Beach", "Travel", "16:9"}));
  test::WriteBytes(mDir / ("pack/" + kGuidA + "/media/sea.jpg"), "sea");
  // This style lies one folder deeper than the other. Styles are found at any of these depths, and
  // each lands directly in the root under its GUID.
  fs::create_directories(mDir / "pack/nested/" + kGuidB);
  test::WriteTestStyle(mDir / ("pack/nested/" + kGuidB), OutlineOf({kGuidB, "Cake", "Party", ""}));
  ASSERT_EQ(test::RunTool({"sh", "-c", "cd \"$1\" && zip -qr ../two.slmstyle .", "sh", mDir / "pack"}), 0);
  std::u16string key;
  const int32_t result = storage->ImportPackage(mDir.WPath("two.slmstyle"), key);
  EXPECT_EQ(result, kStyleDone);
  // Only one key comes back for two styles. Which one it is depends on the order in which the
  // unpacked folders are listed, so both are accepted.
  EXPECT_TRUE(key == UTF8ToWide(kGuidA) || key == UTF8ToWide(kGuidB)) << U8(key);
  EXPECT_EQ(test::ReadBytes(User(kGuidA + "/media/sea.jpg")), "sea");
  EXPECT_TRUE(test::Exists(User(kGuidB + "/style.xml")));
  // The unpacked copy is gone: the root holds the two styles and the index.
  EXPECT_EQ(mDir.Names().count("user"), 1u);
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(User(""))) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"userstyles_v9.ini", kGuidA, kGuidB}));
  // A fresh storage reads the index from the disk, which shows that the import has saved it.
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
    test::WriteTestStyle(mDir / ("pack/" + e.Guid), OutlineOf(e));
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
  // Stopping ends the import at the first question: one call for two styles, with positions
  // counted from 0. The code given as the answer comes back as the result.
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
    // The first style is skipped with 0, the second replaced. Which style comes first depends on
    // the listing, so the checks below take the name from the question instead of expecting
    // "Beach" or "Cake".
    return ++calls == 1 ? 0 : kStyleReplace;
  };
  const int32_t last = storage->ImportPackage(mDir.WPath("two.slmstyle"), key);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].Position, 1);
  // The result tells what happened to the last style, so a successful import does not always end
  // with kStyleDone.
  EXPECT_EQ(last, kStyleReplace);
  auto reread = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  // Still two: one old style was skipped over and stays, the other gave its place to the imported
  // one.
  EXPECT_EQ(reread->GetIndexCount(), 2);
  const std::u16string replacedName = asked[1].Name;
  TStyleInfo info;
  ASSERT_TRUE(reread->FindStyle(replacedName, info, kStyleKeyName));
  // The key returned belongs to the style that was really imported, not to the skipped one.
  EXPECT_EQ(info.Guid, key);
  EXPECT_TRUE(test::Exists(User(U8(key) + "/style.xml")));
}

TEST_F(StyleStorage, CraftedPackagesWriteNothingOutsideTheRoot) {
  SLM_REQUIRE_TOOLS("python3");
  auto storage = UserStorage({});
  const std::string good = test::StyleXmlText(OutlineOf({kGuidA, "Good", "Travel", ""}));
  const std::string project = test::StyleProjectText(OutlineOf({kGuidA, "Good", "Travel", ""}));
  struct Case {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Entries;  // name, content; "->" + target for a link
    bool Imports;
  };
  // Used as a folder name, this would climb three levels out of the styles root. The import is
  // expected to go through all the same, but under a real GUID made for it.
  const std::string badGuid = "name=\"Bad\" guid=\"..\\..\\..\\escaped\" subtype=\"x\"";
  test::TStyleOutline bad = OutlineOf({kGuidB, "Bad", "x", ""});
  bad.TemplateAttributes = badGuid;
  test::TStyleOutline outside = OutlineOf({kGuidC, "Outside", "x", ""});
  // The picture's path leads to a file outside the package. Copying it would carry a private file
  // into the style, so this package has to be refused.
  outside.Slides[0].Objects = "  object Leak:Image\r\n    ImageName=" + (mDir / "secret.jpg") + "\r\n  end\r\n";
  // The rows with "true" hold a good style beside one bad entry or value, which is dropped while
  // the style arrives. In the rows with "false" the style itself refers to something outside its
  // package, and nothing of it may be imported.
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
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the content begins with "->". The two characters are cut off and the rest is the link's
    // target.
    for (const auto& [name, content] : c.Entries)
      entries.push_back(content.rfind("->", 0) == 0 ? test::TCraftedEntry{name, content.substr(2), true}
                                                      : test::TCraftedEntry{name, content, false});
    ASSERT_TRUE(test::CraftZip(zip, entries));
    // Listed after the package was written, so the package itself is in both lists and makes no
    // difference.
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
    // Everything under "user" is left out, since an import may write there. The shipped folder and
    // all the rest of the test's folder stay in the comparison.
    auto notUser = [](const std::string& p) { return p.rfind("user", 0) == 0; };
    now.erase(std::remove_if(now.begin(), now.end(), notUser), now.end());
    before.erase(std::remove_if(before.begin(), before.end(), notUser), before.end());
    EXPECT_EQ(now, before);
    if (!c.Imports) continue;
    // The style's folder is a real GUID of its own, below the root, without links.
    EXPECT_TRUE(IsStyleGuid(key)) << U8(key);
    EXPECT_TRUE(test::Exists(User(U8(key) + "/style.xml")));
    for (const std::string& name : TreeOf(User(U8(key)))) EXPECT_FALSE(fs::is_symlink(User(U8(key) + "/" + name))) << name;
    // Most rows bring the same style. Without removing it, the next import would meet a style of
    // the same name and end in a conflict instead of kStyleDone.
    storage->DeleteStyle(key, kStyleKeyGuid, true);
  }
}

TEST_F(StyleStorage, TooNewStylesAreRefusedAndTold) {
  SLM_REQUIRE_TOOLS("zip");
  auto storage = UserStorage({});
  test::TStyleOutline outline = OutlineOf({kGuidA, "Later", "Travel", ""});
  // The version is one above the 33 that the storage still accepts.
  outline.TemplateAttributes = "name=\"Later\" guid=\"" + kGuidA + "\" minorversion=\"34\"";
  fs::create_directories(mDir / "pack/s");
  test::WriteTestStyle(mDir / "pack/s", outline);
  ASSERT_EQ(test::RunTool({"sh", "-c", "cd \"$1\" && zip -qr ../new.slmstyle .", "sh", mDir / "pack"}), 0);
  std::vector<int32_t> codes;
  storage->OnImportConflict = [&](TSLMStyleStorage*, int32_t code, const std::u16string& name, int32_t, int32_t) {
    codes.push_back(code);
    EXPECT_EQ(name, u"Later");
    // Answering "replace" must not help: for a style that is too new the question only tells the
    // user, and the result stays "skipped".
    return kStyleReplace;
  };
  std::u16string key;
  EXPECT_EQ(storage->ImportPackage(mDir.WPath("new.slmstyle"), key), kStyleTooNewSkipped);
  EXPECT_EQ(codes, std::vector<int32_t>{kStyleTooNew});
  EXPECT_TRUE(key.empty());
  EXPECT_EQ(storage->GetIndexCount(), 0);
  // A missing package comes back as a code and not as an exception, so a caller has to look at the
  // result.
  EXPECT_EQ(storage->ImportPackage(mDir.WPath("missing.slmstyle"), key), kStyleCopyFailed);
}

// --- saving a project as a style ---------------------------------------------------------------

std::string ImageObject(const std::string& name, const std::string& file, const std::string& index = "",
                        const std::string& cls = "Image") {
  // A video keeps its file under FileName, other classes under ImageName. An empty index leaves
  // the ImageIndex line out altogether, which is how the tests write an unnumbered picture.
  return "  object " + name + ":" + cls + "\r\n    " + (cls == "Video" ? "FileName=" : "ImageName=") + file +
         "\r\n" + (index.empty() ? "" : "    ImageIndex=" + index + "\r\n") + "  end\r\n";
}

// A project whose slides hold these objects in their root objects (and these keys before them).
std::string ProjectText(const std::string& projectFile, const std::vector<std::string>& slides,
                        const std::vector<std::string>& slideKeys = {}, const std::string& mainExtra = "") {
  // The extra text lands inside [Main], before [Times] begins. The slides follow each other every
  // 4000: slide 1 gets 4000, slide 2 gets 8000.
  std::string text = "[Main]\r\nMinorVersion=33\r\nopt_scr_width=1280\r\nopt_scr_height=720\r\n"
                     "ProjectFilePath=" + projectFile + "\r\n" + mainExtra + "\r\n[Times]\r\nopt_slidescount=" +
                     std::to_string(slides.size()) + "\r\n";
  for (size_t i = 0; i < slides.size(); ++i)
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string((i + 1) * 4000) + "\r\n";
  text += "\r\n";
  // The list of keys may be shorter than the list of slides; slides past its end get none.
  for (size_t i = 0; i < slides.size(); ++i)
    text += "[Slide" + std::to_string(i + 1) + "]\r\n" + (i < slideKeys.size() ? slideKeys[i] : "") +
            "object Container:Root\r\n" + slides[i] + "end\r\n\r\n";
  return text;
}

// A "template" element linking the first slides of the project, one "slide" each.
TRef<TXMLElement> StyleElement(const std::string& folder, const std::string& attributes, int32_t linked) {
  // The element is written to a file and loaded again, so it passes through the real reader. A
  // second call in the same folder overwrites element.xml. Slides beyond "linked" get no slide
  // template, which the saving tests use to see what happens to them.
  std::string text = "<template " + attributes + "><body>";
  for (int32_t i = 1; i <= linked; ++i) text += "<slide repeat=\"True\"><sectionlink section=\"Slide" + std::to_string(i) + "\"/></slide>";
  test::WriteBytes(folder + "/element.xml", text + "</body></template>");
  return TRef<TXMLElement>::Adopt(LoadTemplateElement(UTF8ToWide(folder + "/element.xml")));
}

TIniObject* ObjectOf(TIniFile* document, int32_t slide, const std::u16string& name) {
  // Goes from the section through its root object to the named one and gives null as soon as a
  // step is missing. Only direct children of the root are found, and callers have to check the
  // result before they use it.
  TIniSection* section = document->FindSection(u"Slide" + IntToStrW(slide));
  TIniObject* root = section ? section->FindObject(u"Container") : nullptr;
  return root ? root->FindObject(name) : nullptr;
}

// "W:H" of a picture as ImageMagick reads it.
std::string SizeOf(const std::string& file) { return test::RunOutput({"identify", "-format", "%w:%h", file}); }

// Within a slide the numbers are given anew from 1 without gaps, in the order of the old numbers,
// with one number for each file. Pictures without a number take no part. The files under /p do not
// exist, so the numbering works on names alone.
TEST_F(StyleStorage, PicturesAreNumberedAnewPerSlide) {
  struct Case {
    const char* What;
    std::string Objects;
    std::vector<std::pair<std::u16string, std::u16string>> Expected;  // object -> ImageIndex
  };
  // In "old order kept" the numbers are 9, x and 4. The text that is no number comes first, then
  // 4, then 9, so B, C and A become 1, 2 and 3. In "one file one number" A and B differ only in
  // capitals and share the 1, while C with its 4 comes after A's 2 and gets 2.
  const Case cases[] = {
      {"gaps close", ImageObject("A", "/p/a.jpg", "3") + ImageObject("B", "/p/b.jpg", "7"), {{u"A", u"1"}, {u"B", u"2"}}},
      {"one file one number", ImageObject("A", "/p/a.jpg", "2") + ImageObject("B", "/p/A.JPG", "5") +
                                  ImageObject("C", "/p/c.jpg", "4"),
       {{u"A", u"1"}, {u"B", u"1"}, {u"C", u"2"}}},
      {"old order kept", ImageObject("A", "/p/a.jpg", "9") + ImageObject("B", "/p/b.jpg", "x") +
                             ImageObject("C", "/p/c.jpg", "4"),
       {{u"B", u"1"}, {u"C", u"2"}, {u"A", u"3"}}},
      {"two files of one number keep both", ImageObject("A", "/p/a.jpg", "2") + ImageObject("B", "/p/b.jpg", "2"),
       {{u"A", u"1"}, {u"B", u"2"}}},
      {"unnumbered stay", ImageObject("A", "/p/a.jpg") + ImageObject("B", "/p/b.jpg", "6"), {{u"A", u""}, {u"B", u"1"}}},
      {"a video becomes its picture", ImageObject("V", "/p/v.mp4", "4", "Video") + ImageObject("B", "/p/b.jpg", "8"),
       {{u"V", u"1"}, {u"B", u"2"}}},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(ProjectText("/p/show.slm", {c.Objects})));
    auto parser = MakeRef<TStyleParser>();
    parser->NumberPictures(document.Get());
    for (const auto& [name, index] : c.Expected) {
      TIniObject* object = ObjectOf(document.Get(), 1, name);
      ASSERT_NE(object, nullptr) << c.What;
      EXPECT_EQ(ReadString(object, u"ImageIndex", u""), index) << c.What << " " << U8(name);
    }
    if (TIniObject* video = ObjectOf(document.Get(), 1, u"V")) {
      // Both have to change together: the class becomes Image, and the file moves to the key that
      // this class reads.
      EXPECT_EQ(video->GetValue(), u"Image");
      EXPECT_EQ(ReadString(video, u"ImageName", u""), u"/p/v.mp4");
    }
    // The spelling first met names the file for every node of its number.
    if (TIniObject* b = ObjectOf(document.Get(), 1, u"B"); b && c.Objects.find("A.JPG") != std::string::npos) {
      EXPECT_EQ(ReadString(b, u"ImageName", u""), u"/p/a.jpg");
    }
  }
}

TEST_F(StyleStorage, PicturesBecomeSizesAndReferences) {
  SLM_REQUIRE_TOOLS("convert", "identify", "ffmpeg");
  ASSERT_EQ(test::RunTool({"convert", "-size", "640x480", "xc:red", mDir / "first.jpg"}), 0);
  ASSERT_EQ(test::RunTool({"convert", "-size", "300x500", "xc:blue", mDir / "second.png"}), 0);
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=5", "-frames:v", "5", mDir / "clip.mp4"}));
  const std::string first = mDir / "first.jpg", second = mDir / "second.png", clip = mDir / "clip.mp4";
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(ProjectText(
      mDir / "show.slm",
      {ImageObject("First", first, "1") + ImageObject("Second", second, "2") + ImageObject("Clip", clip, "3", "Video"),
       ImageObject("Other", mDir / "missing.jpg"), ImageObject("Again", second) + ImageObject("Moving", clip, "", "Video")})));
  auto parser = MakeRef<TStyleParser>();
  parser->MakePlaceholders(document.Get());
  struct Case {
    int32_t Slide;
    std::u16string Object;  // as named afterwards
    std::string File;       // the placeholder, or the file name kept
  };
  // Slide 3 shows two files again that slide 1 has already turned into placeholders. They are
  // renamed to point back: "-2,3" means two slides earlier, 3 - 2 = 1, and there the picture with
  // number 3, the clip. The picture of slide 2 has no number and does not repeat another one, so
  // it keeps its file name.
  const Case cases[] = {
      {1, u"First", "TextWithSize:" + SizeOf(first)},
      {1, u"Second", "TextWithSize:" + SizeOf(second)},
      {1, u"Clip", "TextWithSize:320:240:3"},
      {2, u"Other", mDir / "missing.jpg"},
      {3, u"%reference%-2,2", "TextWithSize:" + SizeOf(second)},
      {3, u"%reference%-2,3", "TextWithSize:320:240:"},
  };
  for (const Case& c : cases) {
    TIniObject* object = ObjectOf(document.Get(), c.Slide, c.Object);
    ASSERT_NE(object, nullptr) << U8(c.Object);
    std::u16string value = ReadString(object, u"ImageName", u"");
    // A node that is still a video would hold its file under the other key, so both are tried.
    if (value.empty()) value = ReadString(object, u"FileName", u"");
    EXPECT_EQ(U8(value), c.File) << U8(c.Object);
  }
  EXPECT_EQ(ObjectOf(document.Get(), 3, u"%reference%-2,3")->GetValue(), u"Image");
}

// The user's project for a style: three linked slides and one more, pictures of two folders.
struct TSavedStyle {
  std::string Project;       // its text
  std::string ProjectFile;   // its file name
};

// Adds pictures on disk and a project that uses them. A.JPG and a.jpg lie in different folders
// with different content, but their names collide once capitals are ignored, so copying both into
// one style folder needs a second name.
class StyleSaving : public StyleStorage {
 protected:
  void SetUp() override {
    StyleStorage::SetUp();
    fs::create_directories(mDir / "Pics");
    fs::create_directories(mDir / "Other");
    fs::create_directories(mDir / "project");
    mHaveTools = test::HaveTools({"convert", "identify", "xmllint"});
    // Without the tools the pictures are not made. The flag lets each test of this class decide at
    // its start, which it has to do before it uses Project.
    if (!mHaveTools) return;
    test::RunTool({"convert", "-size", "64x48", "xc:red", mDir / "Pics/A.JPG"});
    test::RunTool({"convert", "-size", "32x32", "xc:green", mDir / "Other/a.jpg"});
    test::RunTool({"convert", "-size", "80x60", "xc:blue", mDir / "Pics/img_0042.jpg"});
  }
  std::string Project(const std::string& extraSlide1 = "") {
    const std::string a = mDir / "Pics/A.JPG";
    // Each object stands for one rule. "Main" has a number and becomes a placeholder; "Deco" has
    // none, appears on three slides and is copied once. "Green" collides with it by name, "Ghost"
    // has no file and "Made" names no file at all. The fourth slide is not linked when the element
    // is built with 3, and the music belongs to the project only.
    return ProjectText(mDir / "project/show.slm",
                       {ImageObject("Main", mDir / "Pics/img_0042.jpg", "1") + ImageObject("Deco", a) + extraSlide1,
                        ImageObject("Deco", a) + ImageObject("Green", mDir / "Other/a.jpg") +
                            ImageObject("Ghost", mDir / "gone.jpg") + ImageObject("Made", "Shadow: made here"),
                        ImageObject("Deco", a),
                        ImageObject("Unlinked", mDir / "Pics/img_0042.jpg")},
                       {"SlideID=IMG_0042\r\n", "SlideID=keep\r\n"},
                       "object Music:Music\r\n  object Track:TMusicItem\r\n    FileName=" + (mDir / "song.mp3") +
                           "\r\n  end\r\nend\r\n");
  }
  bool mHaveTools = false;
};

TEST_F(StyleSaving, AProjectBecomesAStyleWithItsOwnCopies) {
  SLM_REQUIRE(mHaveTools, "ImageMagick or xmllint missing");
  auto storage = UserStorage({});
  TRef<TIniFile> project = TRef<TIniFile>::Adopt(test::LoadIniText(Project()));
  const std::string before = test::IniText(project.Get());
  // The GUID given here is no real one, so AddStyle must make one and write it back into the
  // element, where the test reads it below.
  TRef<TXMLElement> element =
      StyleElement(mDir.Path(), "name=\"Red &amp; Green\" subtype=\"Tests\" author=\"Ann\tB\" guid=\"not a guid\"", 3);
  ASSERT_TRUE(element);
  ASSERT_EQ(storage->AddStyle(element.Get(), project.Get()), kStyleDone);
  EXPECT_EQ(test::IniText(project.Get()), before);  // the caller's project is left as it was
  std::u16string guid, version;
  element->GetAttribute(u"guid", guid);
  ASSERT_TRUE(IsStyleGuid(guid)) << U8(guid);
  element->GetAttribute(u"minorversion", version);
  EXPECT_EQ(version, u"33");  // the project's
  const std::string folder = User(U8(guid));
  // Copies get names in small letters: A.JPG becomes a.jpg, and the a.jpg of the other folder then
  // has to become a_1.jpg. The picture img_0042.jpg is not copied, because only its size is kept.
  EXPECT_EQ(TreeOf(folder), (std::vector<std::string>{"a.jpg", "a_1.jpg", "source.slm", "style.xml"}));
  EXPECT_EQ(test::ReadBytes(folder + "/a.jpg"), test::ReadBytes(mDir / "Pics/A.JPG"));
  EXPECT_EQ(test::ReadBytes(folder + "/a_1.jpg"), test::ReadBytes(mDir / "Other/a.jpg"));
  EXPECT_EQ(test::RunTool({"xmllint", "--noout", folder + "/style.xml"}), 0);
  ASSERT_TRUE(storage->SaveIndex());
  EXPECT_EQ(test::ReadBytes(User("userstyles_v9.ini")).substr(0, 3), "\xEF\xBB\xBF");

  auto saved = MakeRef<TIniFile>();
  ASSERT_TRUE(saved->LoadFromFile(UTF8ToWide(folder + "/source.slm")));
  const std::u16string stored = u"%styles%\\" + guid + u"\\";
  EXPECT_EQ(saved->ReadString(u"Main", u"ProjectFilePath", u""), stored + u"source.slm");
  // The picture is 80 by 60, so its file name has turned into "TextWithSize:80:60". The user's own
  // picture does not travel with the style.
  EXPECT_EQ(ReadString(ObjectOf(saved.Get(), 1, u"Main"), u"ImageName", u""), u"TextWithSize:" + UTF8ToWide(SizeOf(mDir / "Pics/img_0042.jpg")));
  for (int32_t slide : {1, 2, 3}) {
    TIniObject* deco = ObjectOf(saved.Get(), slide, u"Deco");
    ASSERT_NE(deco, nullptr) << slide;
    EXPECT_EQ(ReadString(deco, u"ImageName", u""), stored + u"a.jpg") << slide;
  }
  EXPECT_EQ(ReadString(ObjectOf(saved.Get(), 2, u"Green"), u"ImageName", u""), stored + u"a_1.jpg");
  // A missing file is named in the style all the same; a generated picture keeps its name.
  EXPECT_EQ(ReadString(ObjectOf(saved.Get(), 2, u"Ghost"), u"ImageName", u""), stored + u"gone.jpg");
  EXPECT_EQ(ReadString(ObjectOf(saved.Get(), 2, u"Made"), u"ImageName", u""), u"Shadow: made here");
  // This SlideID spells the file name of the slide's picture, apart from capitals, and that
  // picture is no longer part of the style. It is emptied, while an unrelated ID stays.
  EXPECT_EQ(saved->ReadString(u"Slide1", u"SlideID", u"?"), u"");
  EXPECT_EQ(saved->ReadString(u"Slide2", u"SlideID", u"?"), u"keep");
  // What no slide template shows is gone from the style's copy only.
  EXPECT_EQ(saved->FindSection(u"Slide4")->Count() <= 1, true);
  EXPECT_EQ(saved->FindSection(u"Main")->FindObject(u"Music"), nullptr);

  TRootTemplate* style = storage->GetTemplate(guid);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->GetName(), u"Red & Green");
  EXPECT_EQ(style->GetAuthor(), u"Ann\tB");
  auto* slides = dynamic_cast<TSlmTemplate*>(style);
  ASSERT_NE(slides, nullptr);
  EXPECT_EQ(slides->GetSlideCount(), 3);
  EXPECT_NE(slides->GetProject(), nullptr);
  TStyleInfo info;
  ASSERT_TRUE(storage->FindStyle(guid, info, kStyleKeyGuid));
  EXPECT_EQ(info.FileName, stored + u"style.xml");
  // One, although the style has three slides: only "Main" became a placeholder. The decorations
  // belong to the style and are not counted.
  EXPECT_EQ(info.Count, 1);

  // A style saved here travels: exported, deleted and imported again, it comes back whole.
  ASSERT_TRUE(storage->ExportPackage(guid, kStyleKeyGuid, mDir.WPath("saved.slmstyle")));
  ASSERT_TRUE(storage->DeleteStyle(guid, kStyleKeyGuid, true));
  EXPECT_FALSE(test::Exists(folder));
  std::u16string key;
  ASSERT_EQ(storage->ImportPackage(mDir.WPath("saved.slmstyle"), key), kStyleDone);
  // The GUID is free again after the deletion, so the import keeps it and the style returns to the
  // same folder.
  EXPECT_EQ(key, guid);
  EXPECT_EQ(TreeOf(folder), (std::vector<std::string>{"a.jpg", "a_1.jpg", "source.slm", "style.xml"}));
  ASSERT_NE(storage->GetTemplate(guid), nullptr);
}

TEST_F(StyleSaving, ReplacingKeepsThePicturesOfTheOldFolderAndAsksFirst) {
  SLM_REQUIRE(mHaveTools, "ImageMagick or xmllint missing");
  auto storage = UserStorage({});
  TRef<TIniFile> project = TRef<TIniFile>::Adopt(test::LoadIniText(Project()));
  TRef<TXMLElement> element = StyleElement(mDir.Path(), "name=\"Trip\" subtype=\"Tests\" aspect=\"16:9\"", 3);
  ASSERT_EQ(storage->AddStyle(element.Get(), project.Get()), kStyleDone);
  std::u16string guid;
  element->GetAttribute(u"guid", guid);
  const std::string folder = User(U8(guid));
  // Remembered now, because the replacement below has to bring the same picture out of the folder
  // that it replaces.
  const std::string red = test::ReadBytes(folder + "/a.jpg");

  // A project made from the style: its pictures lie in the style's own folder.
  const std::string inStyle = "%styles%\\" + U8(guid) + "\\a.jpg";
  TRef<TIniFile> second = TRef<TIniFile>::Adopt(test::LoadIniText(
      ProjectText(mDir / "project/again.slm", {ImageObject("Deco", inStyle), ImageObject("Deco", inStyle)})));
  // Name and category differ from the first style in capitals only, so this counts as the same
  // style and leads to the question.
  TRef<TXMLElement> again = StyleElement(mDir.Path(), "name=\"trip\" subtype=\"TESTS\" aspect=\"16:9\"", 2);
  std::vector<std::u16string> asked;
  storage->OnConfirmReplace = [&](TSLMStyleStorage*, const std::u16string& name) {
    asked.push_back(name);
    return false;
  };
  const std::vector<std::string> kept = TreeOf(User(""));
  // A refusal gives kStyleExists, and the full listing of the root shows that no half-built folder
  // stays behind.
  EXPECT_EQ(storage->AddStyle(again.Get(), second.Get()), kStyleExists);
  EXPECT_EQ(asked, std::vector<std::u16string>{u"Trip"});
  EXPECT_EQ(TreeOf(User("")), kept);

  storage->OnConfirmReplace = [](TSLMStyleStorage*, const std::u16string&) { return true; };
  ASSERT_EQ(storage->AddStyle(again.Get(), second.Get()), kStyleDone);
  std::u16string newGuid;
  again->GetAttribute(u"guid", newGuid);
  EXPECT_EQ(newGuid, guid);  // the replaced style's place
  // The old a_1.jpg is gone: the folder is replaced as a whole, not merged with the new files.
  EXPECT_EQ(TreeOf(folder), (std::vector<std::string>{"a.jpg", "source.slm", "style.xml"}));
  EXPECT_EQ(test::ReadBytes(folder + "/a.jpg"), red);
  EXPECT_EQ(storage->GetIndexCount(), 1);
  TRootTemplate* style = storage->GetTemplate(guid);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->GetName(), u"trip");
  // Nothing of the building is left beside the style.
  EXPECT_EQ(TreeOf(User("")).size(), TreeOf(folder).size() + 2);
}

TEST_F(StyleSaving, AReplaceThatFailsMidwayLeavesTheOldStyleUsable) {
  SLM_REQUIRE(mHaveTools, "ImageMagick or xmllint missing");
  auto storage = UserStorage({});
  TRef<TIniFile> project = TRef<TIniFile>::Adopt(test::LoadIniText(Project()));
  TRef<TXMLElement> element = StyleElement(mDir.Path(), "name=\"Trip\" subtype=\"Tests\"", 3);
  ASSERT_EQ(storage->AddStyle(element.Get(), project.Get()), kStyleDone);
  ASSERT_TRUE(storage->SaveIndex());
  std::u16string guid;
  element->GetAttribute(u"guid", guid);
  const std::string index = test::ReadBytes(User("userstyles_v9.ini"));
  const std::vector<std::string> files = TreeOf(User(""));
  const std::string xml = test::ReadBytes(User(U8(guid) + "/style.xml"));
  storage->OnConfirmReplace = [](TSLMStyleStorage*, const std::u16string&) { return true; };
  // Checks that a failed replacement has left files, index and template as they were. The index on
  // disk is compared first and once more after a save: the save writes what the storage holds in
  // memory, so the second comparison would show an entry changed there only.
  auto expectOldStyle = [&](const char* what) {
    EXPECT_EQ(TreeOf(User("")), files) << what;
    EXPECT_EQ(test::ReadBytes(User(U8(guid) + "/style.xml")), xml) << what;
    EXPECT_EQ(test::ReadBytes(User("userstyles_v9.ini")), index) << what;
    TRootTemplate* style = storage->GetTemplate(guid);
    ASSERT_NE(style, nullptr) << what;
    EXPECT_EQ(style->GetName(), u"Trip") << what;
    ASSERT_TRUE(storage->SaveIndex());
    EXPECT_EQ(test::ReadBytes(User("userstyles_v9.ini")), index) << what;
  };
  // A picture held by another program (an exclusive lock that shares no reads, which holds for
  // every user) cannot be copied halfway through.
  {
    const std::string held = mDir / "Other/a.jpg";
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Such a lock belongs to the opened file and not to the process, so it also holds against a
    // second opening within this test. Closing the file releases it. The locked picture is the one
    // that would become a_1.jpg, beside the first copy a.jpg.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    TRef<TXMLElement> again = StyleElement(mDir.Path(), "name=\"Trip\" subtype=\"Tests\"", 3);
    EXPECT_EQ(storage->AddStyle(again.Get(), project.Get()), kStyleCopyFailed);
    ::close(fd);
    expectOldStyle("held picture");
  }
  // A styles folder that may not be written: root writes anyway, so this part needs a plain user.
  if (::geteuid() != 0) {
    // With 0555 the folder can be listed and entered, but nothing can be made or renamed in it.
    ASSERT_EQ(::chmod(User("").c_str(), 0555), 0);
    TRef<TXMLElement> again = StyleElement(mDir.Path(), "name=\"Trip\" subtype=\"Tests\"", 3);
    EXPECT_EQ(storage->AddStyle(again.Get(), project.Get()), kStyleCopyFailed);
    // The right to write must come back before the check, which saves the index into this folder.
    ASSERT_EQ(::chmod(User("").c_str(), 0755), 0);
    expectOldStyle("read-only folder");
  } else {
    std::cout << "[ NOTE     ] the read-only styles folder is not tried as root, who may write it\n";
  }
}

// --- sorting --------------------------------------------------------------------------------------

TEST(StyleSorting, NamesSortNaturallyByTheirShownTexts) {
  auto list = MakeRef<TStringList>();
  for (const char16_t* name : {u"zeta", u"Style 10", u"style 9", u"Alpha_b", u"keep", u"Style 9", u"alpha a"}) list->Add(name);
  std::vector<std::u16string> asked;
  // The shown text of "keep" sorts it first; the others show their own key.
  auto shown = [&](void*, const std::u16string& key) {
    asked.push_back(key);
    return key == u"x:keep" ? std::u16string(u"0") : key;
  };
  // The numbers are the first position and a count, so "zeta" at position 0 stays where it is and
  // the six names after it are sorted.
  EXPECT_EQ(SortStringRange(list.Get(), 1, 6, false, shown, nullptr, u"x:"), 6);
  std::vector<std::u16string> sorted;
  for (int32_t i = 0; i < list->GetCount(); ++i) sorted.push_back(list->GetString(i));
  // Numbers within the names are compared by value, so 9 comes before 10. "style 9" and "Style 9"
  // are equal when capitals are ignored and keep the order they had in the list.
  EXPECT_EQ(sorted, (std::vector<std::u16string>{u"zeta", u"keep", u"alpha a", u"Alpha_b", u"style 9", u"Style 9",
                                                  u"Style 10"}));
  // One call for each name and not one for each comparison: the shown texts are fetched once,
  // before sorting.
  EXPECT_EQ(asked.size(), 6u);
  // Escaped, the key function sees language keys.
  asked.clear();
  SortStringRange(list.Get(), 0, 2, true, shown, nullptr, u"");
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"zeta", u"keep"}));
  SortStringRange(list.Get(), 2, 2, true, shown, nullptr, u"a b_");
  // A space becomes an underscore in such a key, so a real underscore has to be written
  // differently, as "&005P", to stay distinct. The prefix "a b_" is escaped together with the
  // name: it gives "a_b&005P", followed by "Alpha&005Pb".
  EXPECT_EQ(asked.back(), u"a_b&005PAlpha&005Pb");
}

}  // namespace
}  // namespace slm
