/*
 * Types style XML into the editor's memo, saves it and checks the outcome through the user's
 * storage, the files on disk and xmllint. Open builds the storage helper, then the control tree,
 * then the editor over both, so it has to run before Save or Stored. Style files and index files
 * that a test needs from the start are written before Open. Save returns the key under which the
 * style was stored, and that key leads to the index entry and to the style's folder.
 */
#include "editor/styles/wizard/kvStyleEditorHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/styles/StylePackTestSupport.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/storage/kvStyleStorageHelper.h"
#include "editor/styles/wizard/StyleWizardTestSupport.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
using test::TUserSlide;
using test::U8;

// A style of one slide as a user might type it; attributes go into "template".
std::string TypedStyle(const std::string& attributes) {
  // The attributes go in as given, so quotes and entities are up to the caller. The slide has to
  // be there, because a template without one is refused.
  return "<template " + attributes + ">\r\n  <body>\r\n    <slide repeat=\"True\">\r\n      <sectionlink section=\"Slide1\"/>\r\n"
         "    </slide>\r\n  </body>\r\n</template>";
}

class StyleEditor : public test::StyleWizardFixture {
 protected:
  // The editor goes first, as it was built on the tree's root and given the helper; the base
  // fixture comes last. The null checks cover a test that ended before Open.
  void TearDown() override {
    if (editor) editor->Free();
    editor = nullptr;
    delete tree;
    tree = nullptr;
    if (helper) helper->Free();
    helper = nullptr;
    test::StyleWizardFixture::TearDown();
  }
  // The editor over a project of two slides; its template from the file (none when empty).
  void Open(const std::string& styleXml = "") {
    helper = New<TStyleStorageHelper>(u"", u"");
    tree = new test::TStandaloneTree(640, 480);
    editor = New<TStyleEditorHelper>(tree->Root);
    editor->SetStorageHelper(helper);
    // Defaults in the order name, subtype, author, taken for attributes that the typed text leaves
    // out or empty. "My Style" ends up stored as "MyStyle".
    editor->SetInfo(u"My Style", u"User Style", u"Ann");
    project = Project({TUserSlide{4000, 1000, {Picture("a.jpg")}, ""}, TUserSlide{}});
    // The result is kept rather than asserted, since tests that open without a style file carry on
    // regardless.
    loaded = editor->Load(UTF8ToWide(styleXml.empty() ? mDir / "none/style.xml" : styleXml), project.Get());
    editor->Refresh();
  }
  // Saves the text; the key, empty when nothing was stored.
  std::u16string Save(const std::string& text) {
    editor->Memo->SetText(UTF8ToWide(text));
    // A start value that isn't empty lets the check below catch a failed Save that leaves the key
    // untouched: saved would be false while the key still held text.
    std::u16string key = u"left over";
    const bool saved = editor->Save(key);
    EXPECT_EQ(saved, !key.empty());
    return key;
  }
  // A key that isn't found records a failure but doesn't end the test, so the caller goes on with
  // whatever the info holds.
  TStyleInfo Stored(const std::u16string& key) {
    TStyleInfo info;
    EXPECT_TRUE(helper->GetUser()->FindStyle(key, info, kStyleKeyGuid)) << U8(key);
    return info;
  }

  TStyleStorageHelper* helper = nullptr;
  test::TStandaloneTree* tree = nullptr;
  TStyleEditorHelper* editor = nullptr;
  TRef<TIniFile> project;
  bool loaded = false;
};

TEST_F(StyleEditor, TheMemoShowsTheStyleOneTagPerLineWithoutEmptyLines) {
  fs::create_directories(User(test::kGuidA));
  const std::string xml = User(test::kGuidA + "/style.xml");
  test::WriteBytes(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template name=\"Sea &amp; Sun\" guid=\"" + test::kGuidA +
                            "\">\n   \n\t<body>\n\n  <slide repeat=\"False\">  <sectionlink section=\"Slide1\"/>\n"
                            "    </slide>   \n</body>\n</template>\n");
  Open(xml);
  ASSERT_TRUE(loaded);
  ASSERT_NE(editor->Template, nullptr);
  std::vector<std::string> lines;
  for (int32_t i = 0; i < editor->Memo->ParagraphCount(); ++i) lines.push_back(U8(editor->Memo->GetParagraphText(i)));
  // The seven are template, body, slide, sectionlink and the three closing tags; the XML
  // declaration is not among them. The assert guards the fixed indexes used below.
  ASSERT_EQ(lines.size(), 7u) << U8(editor->Memo->GetText());
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.find_first_not_of(" \t") == std::string::npos) << "a line of blanks shows";
    EXPECT_NE(line.back(), ' ') << line;
  }
  EXPECT_EQ(lines[0].rfind("<template", 0), 0u) << lines[0];
  EXPECT_EQ(lines[6], "</template>");
  // What the memo shows is a file xmllint reads, with the same name.
  test::WriteBytes(mDir / "shown.xml", U8(editor->Memo->GetText()));
  EXPECT_EQ(test::RunTool({"xmllint", "--noout", mDir / "shown.xml"}), 0);
  // xmllint decodes entities, so "Sea & Sun" comes out only if the memo kept the ampersand
  // escaped.
  EXPECT_EQ(test::XPath(mDir / "shown.xml", "string(/template/@name)"), "Sea & Sun");
  // A file that is no style shows nothing, but the project is still copied.
  test::WriteBytes(mDir / "nostyle.xml", "<other/>");
  EXPECT_FALSE(editor->Load(UTF8ToWide(mDir / "nostyle.xml"), project.Get()));
  // The template of the earlier successful Load is gone too, which leaves Refresh nothing to show.
  EXPECT_EQ(editor->Template, nullptr);
  ASSERT_NE(editor->Project, nullptr);
  EXPECT_EQ(test::IniText(editor->Project), test::IniText(project.Get()));
  editor->Refresh();
  EXPECT_EQ(U8(editor->Memo->GetText()), "");
  // A good style file is not enough: without a project Load fails as well.
  EXPECT_FALSE(editor->Load(UTF8ToWide(xml), nullptr));
}

TEST_F(StyleEditor, MissingAttributesTakeTheDefaults) {
  Open();
  // Covers both kinds of missing attribute: name and author are absent, subtype is present but
  // empty.
  const std::u16string first = Save(TypedStyle("subtype=\"\""));
  ASSERT_FALSE(first.empty());
  TStyleInfo info = Stored(first);
  EXPECT_EQ(U8(info.Name), "MyStyle") << "no blank in the editor's default name";
  EXPECT_EQ(U8(info.Subtype), "User Style");
  EXPECT_EQ(U8(info.Author), "Ann");
  // The next one without a name takes the next free default; given texts are trimmed.
  EXPECT_EQ(U8(Stored(Save(TypedStyle("name=\"\""))).Name), "MyStyle 2");
  info = Stored(Save(TypedStyle("name=\"  Dune \" subtype=\" Desert\" author=\"Bo\"")));
  EXPECT_EQ(U8(info.Name), "Dune");
  EXPECT_EQ(U8(info.Subtype), "Desert");
  EXPECT_EQ(U8(info.Author), "Bo");
  // No guid was typed here, so the folder's name has to come from the stored entry.
  const std::string xml = User(U8(info.Guid) + "/style.xml");
  EXPECT_EQ(test::RunTool({"xmllint", "--noout", xml}), 0);
  EXPECT_EQ(test::XPath(xml, "string(/template/@name)"), "Dune");
}

TEST_F(StyleEditor, TextThatIsNoStyleStoresNothingAndStaysInTheMemo) {
  Open();
  const char* texts[] = {
      "<template name=\"Broken\"><body>",  // unfinished
      "<template name=\"a\" name=\"b\"><body/></template>",
      "<root><other/></root>",
      "<template name=\"Empty\"/>",  // no slide: nothing to build
      "<template name=\"Empty\"><body></body></template>",
      "just words",
  };
  const std::vector<std::string> before = test::TreeOf(User());
  for (const char* text : texts) {
    EXPECT_TRUE(Save(text).empty()) << text;
    EXPECT_EQ(U8(editor->Memo->GetText()), text);
  }
  // One snapshot taken before the loop serves all six texts, so a leftover of any refused Save
  // shows up here.
  EXPECT_EQ(test::TreeOf(User()), before);
}

TEST_F(StyleEditor, ATypedGuidNamesTheFolderOnlyWhenItIsAFreeGuid) {
  // A style of another name holds kGuidA already.
  UserStorage({{test::kGuidA, "Theirs", "Travel", ""}});
  Open();
  const std::string theirs = test::ReadBytes(User(test::kGuidA + "/style.xml"));
  const std::string freeGuid = "{D0000000-0000-0000-0000-00000000000D}";
  struct Case {
    std::string Guid;
    // Whether the typed guid comes back as the key.
    bool Kept;
  };
  const Case cases[] = {
      {"..\\..\\..\\escaped", false},
      {"../../escaped", false},
      {"{../../../../escaped}", false},
      {mDir / "escaped", false},
      {"%styles%\\..\\escaped", false},
      {"{D0000000-0000-0000-0000-00000000000}", false},  // one digit short
      {test::kGuidA, false},
      {freeGuid, true},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Guid);
    // The names run from "Mine 1" to "Mine 8", so no case meets a style saved by an earlier one
    // under the same name.
    const std::u16string key = Save(TypedStyle("name=\"Mine " + std::to_string(++n) + "\" guid=\"" + c.Guid + "\""));
    ASSERT_TRUE(IsStyleGuid(key)) << U8(key);
    // A refused guid doesn't stop the save; the style goes under another valid guid. So kGuidA
    // must yield a different key, and the free guid exactly itself.
    EXPECT_EQ(U8(key) == c.Guid, c.Kept);
    const std::string folder = User(U8(key));
    EXPECT_TRUE(test::Exists(folder + "/style.xml"));
    EXPECT_TRUE(IsInsideStylesRoot(UTF8ToWide(folder)));
    // The index names the file by the %styles% placeholder with backslashes, while the checks on
    // disk use real paths with forward slashes.
    EXPECT_EQ(U8(Stored(key).FileName), "%styles%\\" + U8(key) + "\\style.xml");
  }
  EXPECT_FALSE(test::Exists(mDir / "escaped"));
  EXPECT_FALSE(test::Exists(mDir / "user/escaped"));
  EXPECT_EQ(test::ReadBytes(User(test::kGuidA + "/style.xml")), theirs) << "the other style stays as it was";
  // Only the style folders were added below the user's folder.
  for (const fs::directory_entry& entry : fs::directory_iterator(User()))
    EXPECT_TRUE(entry.path().filename() == "userstyles_v9.ini" || IsStyleGuid(UTF8ToWide(entry.path().filename().string())))
        << entry.path();
}

TEST_F(StyleEditor, OtherStoragesButTheBuiltInOneLetGoOfTheSavedStyle) {
  const std::string guid = "{E0000000-0000-0000-0000-00000000000E}";
  // The same style listed in the built-in index and in a third storage's.
  fs::create_directories(mDir / ("builtin/" + guid));
  test::WriteTestStyle(mDir / ("builtin/" + guid), test::OutlineOf({guid, "Shared", "Travel", ""}));
  test::WriteBytes(mDir / "builtin/styles.ini", test::IndexText({{guid, "Shared", "Travel", ""}}));
  test::WriteBytes(mDir / "builtin/pack.ini", test::IndexText({{guid, "Shared", "Travel", ""}}));
  Open();
  auto pack = MakeRef<TSLMStyleStorage>(u"%styles%\\pack.ini");
  helper->AddStorage(pack.Get());
  TStyleInfo info;
  // Both storages must list the style beforehand, or the lookups after the save would prove
  // nothing about what it removed or kept.
  ASSERT_TRUE(pack->FindStyle(UTF8ToWide(guid), info, kStyleKeyGuid));
  ASSERT_TRUE(helper->GetBuiltIn()->FindStyle(UTF8ToWide(guid), info, kStyleKeyGuid));
  // Name, subtype and guid all match the listed style, and the guid is kept although it is in use,
  // unlike kGuidA in the test above, which a style of another name held.
  const std::u16string key = Save(TypedStyle("name=\"Shared\" subtype=\"Travel\" guid=\"" + guid + "\""));
  ASSERT_EQ(U8(key), guid);
  EXPECT_FALSE(pack->FindStyle(key, info, kStyleKeyGuid));
  EXPECT_TRUE(test::Exists(mDir / ("builtin/" + guid + "/style.xml"))) << "its files stay";
  EXPECT_TRUE(helper->GetBuiltIn()->FindStyle(key, info, kStyleKeyGuid));
  // The guid is now listed twice, in the built-in storage and in the user's.
  EXPECT_TRUE(helper->GetUser()->FindStyle(key, info, kStyleKeyGuid));
}

}  // namespace
}  // namespace slm
