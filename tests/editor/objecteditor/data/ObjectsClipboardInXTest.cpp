// The objects clipboard under an X server of the test's own: what the editor copies, xclip reads;
// what xclip puts there, the editor pastes.
#include <gtest/gtest.h>

#include <string>

#include "document/tree/kvSlmUtils.h"
#include "editor/objecteditor/data/kvSlmObjectPropsExt.h"
#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "support/ToolTestSupport.h"
#include "toolkit/system/XClipboardSupport.h"
#include "toolkit/system/winClipbrd.h"

namespace slm {
namespace {

// The copied text comes from a document with plain line feeds and must still reach other programs
// with CR LF. The pasted text goes the other way with plain line feeds, so both endings must be
// readable.
TEST(ObjectsClipboardX, CopiedObjectsReadWithXclipAndXclipTextPastes) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xclip"}), "Xvfb or xclip missing");
  // The name must equal this test's suite and name, and has to change with them. The calling
  // process stops here when the call returns true.
  if (test::RunXChild("ObjectsClipboardX.CopiedObjectsReadWithXclipAndXclipTextPastes")) return;
  test::TXClipboardSession x;
  ASSERT_TRUE(x.Ready) << SDL_GetError();
  InstallClipboard();
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Slide1]\nobject Container:Root\n"
      "object Pic:Image\nGUID=g-pic\nTreeNode=3\nText=\xF0\x9F\x98\x80\nend\n"
      "object Other:Box\nGUID=g-other\nend\n"
      "end\n"));
  TIniObject* node = ini->FindSection(u"Slide1")->FindObject(u"Container");
  auto root = MakeRef<TSlmObjectProps>();
  root->Load(node, TSlmTiming{10000, 0, 0});

  ASSERT_TRUE(CopySelectedObjects(root.Get()));
  const std::string shown = x.ReadWithXclip();
  // Searching backwards from position 0 can only match at the start, so this checks the beginning
  // of the text.
  EXPECT_EQ(shown.rfind(";SLM Clipboard V9\r\n[CopiedObjects]\r\nobject Pic:Image\r\n", 0), 0u) << shown;
  // Beyond the basic plane as one four-byte character.
  EXPECT_NE(shown.find("Text=\xF0\x9F\x98\x80\r\n"), std::string::npos) << shown;

  const std::string typed = ";SLM Clipboard V9\n[CopiedObjects]\nobject Typed:Box\nGUID=g-typed\nend\n";
  ASSERT_TRUE(x.WriteWithXclip(typed, Clipbrd(), UTF8ToWide(shown)));
  EXPECT_TRUE(ClipboardHasObjects());
  std::u16string guid;
  ASSERT_TRUE(PasteObjects(root.Get(), guid));
  TIniObject* typedNode = node->FindObject(u"Typed");
  ASSERT_NE(typedNode, nullptr);
  // The pasted object gets a new GUID, the same in its node and in the returned value. Keeping
  // "g-typed" would give two objects one identity when a text is pasted twice.
  EXPECT_EQ(KeyText(typedNode, u"GUID"), guid);
  EXPECT_NE(guid, u"g-typed");
  UninstallClipboard();
}

}  // namespace
}  // namespace slm
