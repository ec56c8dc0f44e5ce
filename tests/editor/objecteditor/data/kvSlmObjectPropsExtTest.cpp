/*
 * Covers copying, pasting, deleting and reordering selected slide objects, plus the rule for
 * adding a splitter. Each test writes a slide as document text, loads states over its nodes and
 * runs an operation on the states. The result is read back from the document nodes, or from a
 * clipboard kept in memory. Operations change the nodes, so a test that goes on with a changed
 * slide reloads its states first where the new content matters.
 */
#include "editor/objecteditor/data/kvSlmObjectPropsExt.h"

#include <gtest/gtest.h>

#include <string>

#include "document/tree/kvSlmUtils.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/system/winClipbrd.h"

namespace slm {
namespace {

// An object block: "object name:cls", its GUID "g-name" (unless the keys give one), the keys and
// the children (keys first). A name starting with "*" is selected.
std::string Block(std::string name, const std::string& cls, const std::string& body = "") {
  std::string keys;
  if (!name.empty() && name[0] == '*') {
    name = name.substr(1);
    // In TreeNode, bit 2 marks the selection, so 3 means selected. Names tests the same bit and
    // takes 1, not selected, when the key is absent.
    keys = "TreeNode=3\n";
  }
  // A GUID of the caller's is recognised only at the very start of the body; further down, the
  // block would get a second GUID key.
  if (body.rfind("GUID=", 0) != 0) keys += "GUID=g-" + name + "\n";
  return "object " + name + ":" + cls + "\n" + keys + body + "end\n";
}
std::string KeyPoint(const std::string& guid) { return "object KeyPoint1:KeyPoint\nTime=0\nGUID=" + guid + "\nend\n"; }

// A slide of the objects text with its states, the process clipboard in memory.
class ObjectsClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The null backend detaches the clipboard from the system's text clipboard, and the previous
    // backend is kept for TearDown.
    mSavedBackend = platform::SetClipboardTextBackend(nullptr);
    InstallClipboard();
    dynamic_cast<TClipboard*>(Clipbrd())->Clear();
  }
  // The process's clipboard outlives the test: the next one finds it empty.
  void TearDown() override {
    // Clearing has to come before the uninstall, as Clipbrd() must still return the clipboard
    // installed in SetUp.
    dynamic_cast<TClipboard*>(Clipbrd())->Clear();
    UninstallClipboard();
    platform::SetClipboardTextBackend(mSavedBackend);
  }
  TSlmObjectProps* Load(const std::string& objects) {
    // The document stays in a member because the states refer to its nodes.
    ini = TRef<TIniFile>::Adopt(test::LoadIniText("[Slide1]\nobject Container:Root\n" + objects + "end\n"));
    root = MakeRef<TSlmObjectProps>();
    root->Load(RootNode(), TSlmTiming{10000, 0, 0});
    return root.Get();
  }
  // After a change of the document the editor reloads its states.
  void Reload() { root->Load(RootNode(), TSlmTiming{10000, 0, 0}); }
  TIniObject* RootNode() { return ini->FindSection(u"Slide1")->FindObject(u"Container"); }
  // Searches depth first and returns the first state of that name, or null. After a paste several
  // objects can share a name, and this finds the earliest.
  TSlmObjectProps* State(const std::string& name, TSlmObjectProps* under = nullptr) {
    if (under == nullptr) under = root.Get();
    for (TSlmObjectProps* child : under->Children.Items()) {
      if (child->Name.ToStdString() == name) return child;
      if (TSlmObjectProps* hit = State(name, child)) return hit;
    }
    return nullptr;
  }
  // The child blocks of a node (keyframes left out), "*" before selected ones.
  static std::string Names(TIniList* node) {
    std::string names;
    for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
      if (IsObjectOfClass(child, u"KeyPoint")) continue;
      if (!names.empty()) names += ",";
      if ((ReadInteger(child->FindKey(u"TreeNode"), 1) & 2) != 0) names += "*";
      names += child->RawName().ToStdString();
    }
    return names;
  }
  static std::string Clip() {
    std::u16string text;
    Clipbrd()->GetText(text);
    return WideToUTF8(text);
  }
  static void PutClip(const std::string& utf8) { Clipbrd()->SetText(UTF8ToWide(utf8)); }

  TRef<TIniFile> ini;
  TRef<TSlmObjectProps> root;
  std::shared_ptr<platform::IClipboardTextBackend> mSavedBackend;
};

// A selected object below a selected parent is not copied separately, since the parent's block
// already contains it.
TEST_F(ObjectsClipboard, CopyPutsTheHeaderAndTheWholeBlocksOfTopSelectedObjects) {
  Load(Block("*Frame1", "Frame", Block("*Inner", "Image", "ImageName=a.jpg\n" + KeyPoint("k1"))) + Block("Back", "Box") +
       Block("V", "Viewport", Block("*Stencil", "MaskStencil") + Block("Content", "MaskContent")) + Block("*Caption", "Text"));
  ASSERT_TRUE(CopySelectedObjects(root.Get()));
  const std::string text = Clip();
  // Searching backwards from position 0 can match only at the start, so this checks that the text
  // begins with the header, the section and the first block.
  EXPECT_EQ(text.rfind(";SLM Clipboard V9\r\n[CopiedObjects]\r\nobject Frame1:Frame\r\n", 0), 0u) << text;
  // The child travels inside its parent, with its keyframes; a selected mask part is not copied.
  EXPECT_NE(text.find("  object Inner:Image\r\n    TreeNode=3\r\n    GUID=g-Inner\r\n    ImageName=a.jpg\r\n"
                      "    object KeyPoint1:KeyPoint\r\n"),
            std::string::npos)
      << text;
  // The first and last occurrence coincide, so Inner is in the text exactly once.
  EXPECT_EQ(text.find("object Inner:Image"), text.rfind("object Inner:Image")) << text;
  EXPECT_EQ(text.find("Stencil"), std::string::npos) << text;
  EXPECT_NE(text.find("object Caption:Text\r\n"), std::string::npos) << text;
  EXPECT_TRUE(ClipboardHasObjects());
  // The result counts the visited objects. With mask parts left out and handled objects not
  // entered, these are Frame1 and Caption. Descending with mask parts included adds Inner and
  // Stencil, which makes 4.
  EXPECT_EQ(ForEachSelectedObject(nullptr, root.Get(), [](TIniList*, TSlmObjectProps*) { return kWalkHandled; }, true), 2);
  EXPECT_EQ(ForEachSelectedObject(nullptr, root.Get(), [](TIniList*, TSlmObjectProps*) { return kWalkDescend; }, false), 4);
}

TEST_F(ObjectsClipboard, CopyWithNothingSelectedLeavesTheClipboardAlone) {
  // The one selected object is a mask part, which does not count as a selection for copying.
  Load(Block("A", "Box") + Block("M", "Viewport", Block("*S", "MaskStencil")));
  PutClip("kept");
  EXPECT_FALSE(HasSelectedObjects(root.Get()));
  EXPECT_FALSE(CopySelectedObjects(root.Get()));
  EXPECT_EQ(Clip(), "kept");
  EXPECT_FALSE(ClipboardHasObjects());
}

TEST_F(ObjectsClipboard, TextsThatAreNoObjectsPasteNothingAndKeepTheSelection) {
  struct Case {
    const char* Name;
    std::string Text;
    bool Pastes;
  };
  const std::string body = "[CopiedObjects]\r\nobject P:Box\r\nGUID=old\r\nend\r\n";
  // The header is compared regardless of case but has to be followed by a line break; a lone line
  // feed is enough. The CopiedObjects section must exist and contain at least one object.
  const Case cases[] = {
      {"lower-case header", ";slm clipboard v9\r\n" + body, true},
      {"line feed after the header", ";SLM Clipboard V9\n" + body, true},
      {"section right after the header", ";SLM Clipboard V9" + body, false},
      {"no header", body, false},
      {"other header", ";SLM Clipboard V8\r\n" + body, false},
      {"header only", ";SLM Clipboard V9", false},
      {"no section", ";SLM Clipboard V9\r\n[Other]\r\nobject P:Box\r\nend\r\n", false},
      {"empty section", ";SLM Clipboard V9\r\n[CopiedObjects]\r\nkey=1\r\n", false},
  };
  for (const Case& c : cases) {
    Load(Block("*A", "Box") + Block("B", "Box"));
    PutClip(c.Text);
    // The stale text shows that a refused paste clears the GUID.
    std::u16string guid = u"stale";
    EXPECT_EQ(PasteObjects(root.Get(), guid), c.Pastes) << c.Name;
    // A successful paste deselects A. P is not marked either, because its block has no TreeNode
    // key. A refused paste leaves the selection of A untouched.
    EXPECT_EQ(Names(RootNode()), c.Pastes ? "A,B,P" : "*A,B") << c.Name;
    if (!c.Pastes) {
      EXPECT_EQ(guid, u"") << c.Name;
    }
  }
}

TEST_F(ObjectsClipboard, PastingTwiceGivesNewObjectGuidsAndKeepsKeyframeGuids) {
  Load(Block("*Pic", "Image", KeyPoint("kf-1")) + Block("Other", "Box"));
  ASSERT_TRUE(CopySelectedObjects(root.Get()));
  std::u16string first, second;
  ASSERT_TRUE(PasteObjects(root.Get(), first));
  // The second paste must start from states that include the first copy, which then loses its
  // selection.
  Reload();
  ASSERT_TRUE(PasteObjects(root.Get(), second));
  // The pasted ones come selected at the end of the slide (on top), under their own names.
  EXPECT_EQ(Names(RootNode()), "Pic,Other,Pic,*Pic");
  // The walk also enters the objects and meets their keyframes, so the GUIDs are sorted into two
  // lists. The objects come in slide order: the original, Other, then the two copies.
  std::vector<std::u16string> guids, keyFrames;
  WalkObjects(RootNode(), true, [&](TIniObject* o) {
    (IsObjectOfClass(o, u"KeyPoint") ? keyFrames : guids).push_back(KeyText(o, u"GUID"));
  });
  ASSERT_EQ(guids.size(), 4u);
  EXPECT_EQ(guids[0], u"g-Pic");
  EXPECT_NE(guids[2], u"g-Pic");
  EXPECT_NE(guids[2], guids[3]);
  EXPECT_EQ(guids[2], first);
  EXPECT_EQ(guids[3], second);
  // Object GUIDs are renewed by a paste, whereas the keyframes of the original and both copies all
  // keep kf-1.
  EXPECT_EQ(keyFrames, (std::vector<std::u16string>{u"kf-1", u"kf-1", u"kf-1"}));
}

TEST_F(ObjectsClipboard, TextBeyondTheBasicPlaneSurvivesCopyAndPaste) {
  // This character takes four bytes in UTF-8 and two code units in UTF-16, so the conversions on
  // the way must keep the pair together.
  Load(Block("*T", "Text", "Text=a\xF0\x9F\x98\x80z\n"));
  ASSERT_TRUE(CopySelectedObjects(root.Get()));
  EXPECT_NE(Clip().find("Text=a\xF0\x9F\x98\x80z\r\n"), std::string::npos) << Clip();
  std::u16string guid;
  ASSERT_TRUE(PasteObjects(root.Get(), guid));
  TIniObject* pasted = RootNode()->FindObject(u"T");
  EXPECT_EQ(KeyText(pasted, u"Text"), u"a\U0001F600z");
}

TEST_F(ObjectsClipboard, SplittersPasteOnlyWhereTheSlideHasNone) {
  // Two splitters surround a box, so one paste shows both whether the first is accepted and
  // whether the second is then refused.
  const std::string clip = ";SLM Clipboard V9\r\n[CopiedObjects]\r\n" + Block("S", "Splitter") + Block("P", "Box") +
                           Block("S2", "Splitter");
  struct Case {
    const char* Name;
    std::string Objects;
    const char* Target;  // empty: the slide
    const char* Slide;
    const char* InTarget;
  };
  // An empty slide position for a splitter is filled once: S goes in and S2 stays out. Pasting
  // onto the splitter X puts P before X instead of at the end. A frame takes the box after its own
  // children but no splitter.
  const Case cases[] = {
      {"slide without splitter", Block("A", "Box"), "", "A,S,P", ""},
      {"slide with a splitter", Block("A", "Box") + Block("X", "Splitter") + Block("B", "Box"), "", "A,X,B,P", ""},
      {"onto the splitter", Block("A", "Box") + Block("X", "Splitter") + Block("B", "Box"), "X", "A,P,X,B", ""},
      {"into a frame", Block("F", "Frame", Block("C", "Box")), "F", "F", "C,P"},
  };
  for (const Case& c : cases) {
    Load(c.Objects);
    PutClip(clip);
    TSlmObjectProps* target = *c.Target ? State(c.Target) : root.Get();
    std::u16string guid;
    ASSERT_TRUE(PasteObjects(target, guid)) << c.Name;
    EXPECT_EQ(Names(RootNode()), c.Slide) << c.Name;
    if (*c.InTarget) {
      EXPECT_EQ(Names(target->Node), c.InTarget) << c.Name;
    }
    // The GUID of the section's last block, though that splitter stayed out.
    EXPECT_NE(guid, u"g-S2") << c.Name;
    // A GUID in braces has 32 digits, 4 hyphens and 2 braces, 38 characters in all, so the
    // returned text is a newly made one.
    EXPECT_EQ(guid.size(), 38u) << c.Name;
  }
  Load(Block("A", "Box"));
  EXPECT_TRUE(test::AssertsWith([&] {
    std::u16string guid;
    PasteObjectsText(nullptr, UTF8ToWide(clip), guid);
  }, "PasteObjects: no target"));
}

TEST_F(ObjectsClipboard, PastedPictureIndexesFollowTheSlide) {
  struct Case {
    const char* Name;
    std::string Slide;
    const char* File;
    int32_t Expected;
  };
  // The slide uses index 5 for a.jpg and index 2 for b.mp4, and every pasted block arrives with
  // index 2.
  const std::string shows = Block("A", "Image", "ImageName=a.jpg\nImageIndex=5\n") +
                            Block("B", "Video", "FileName=b.mp4\nImageIndex=2\n");
  // An index that is free in the slide is kept, even if the same file is there under another one.
  // If it is taken, a file the slide already shows gets that file's index, so a.jpg becomes 5. A
  // new file gets one more than the highest: 5 + 1 = 6.
  const Case cases[] = {
      {"same picture under another index", shows, "a.jpg", 5},
      {"index free in the slide", Block("A", "Image", "ImageName=a.jpg\nImageIndex=5\n"), "a.jpg", 2},
      {"same file and index", shows, "b.mp4", 2},
      {"new picture, index taken", shows, "c.jpg", 6},
  };
  for (const Case& c : cases) {
    Load(c.Slide);
    const std::string cls = std::string(c.File).find(".mp4") != std::string::npos ? "Video" : "Image";
    const std::string key = cls == "Video" ? "FileName=" : "ImageName=";
    PutClip(";SLM Clipboard V9\r\n[CopiedObjects]\r\n" + Block("P", cls, key + c.File + "\nImageIndex=2\n"));
    std::u16string guid;
    ASSERT_TRUE(PasteObjects(root.Get(), guid)) << c.Name;
    // Pasted objects are appended, so the last child of the slide is the pasted one.
    TIniObject* last = nullptr;
    for (TIniObject* o = RootNode()->FirstObject(); o != nullptr; o = RootNode()->NextObject(o)) last = o;
    EXPECT_EQ(ReadInteger(last->FindKey(u"ImageIndex"), 0), c.Expected) << c.Name;
  }
}

TEST_F(ObjectsClipboard, DeleteFreesSelectedBlocksButNotMaskPartsAlone) {
  // F goes together with its selected child C. The selected mask part S stays, since deleting it
  // alone would leave the viewport without its stencil.
  Load(Block("*F", "Frame", Block("*C", "Box")) + Block("K", "Box") + Block("V", "Viewport", Block("*S", "MaskStencil")));
  EXPECT_TRUE(HasSelectedObjects(root.Get()));
  EXPECT_TRUE(DeleteSelectedObjects(root.Get()));
  EXPECT_EQ(Names(RootNode()), "K,V");
  EXPECT_EQ(Names(RootNode()->FindObject(u"V")), "*S");
  Reload();
  // After the reload S is the only object still selected, and a mask part alone gives nothing to
  // delete.
  EXPECT_FALSE(DeleteSelectedObjects(root.Get()));
  // Deselecting does reach mask parts, unlike deleting.
  DeselectAllObjects(root.Get());
  EXPECT_EQ(Names(RootNode()->FindObject(u"V")), "S");
}

TEST_F(ObjectsClipboard, SelectedObjectsMoveWithinTheirParents) {
  struct Case {
    const char* Name;
    std::string Objects;
    bool TowardEnd;
    bool OneStep;
    bool Moves;
    const char* Slide;
  };
  const std::string abcd = Block("*A", "Box") + Block("B", "Box") + Block("*C", "Box") + Block("D", "Box");
  // Selected objects pass unselected neighbours but not each other, so their order is kept. One
  // step toward the end takes C past D and A past B. Toward the start A is already first and C
  // passes B, so one step and the whole way give the same result. Keys and keyframes between
  // objects do not count as a step.
  const Case cases[] = {
      {"one step toward the end", abcd, true, true, true, "B,*A,D,*C"},
      {"all the way toward the end", abcd, true, false, true, "B,D,*A,*C"},
      {"one step toward the start", abcd, false, true, true, "*A,*C,B,D"},
      {"all the way toward the start", abcd, false, false, true, "*A,*C,B,D"},
      {"two adjacent at the end", Block("A", "Box") + Block("*B", "Box") + Block("*C", "Box"), true, true, false, "A,*B,*C"},
      {"nothing selected", Block("A", "Box") + Block("B", "Box"), true, false, false, "A,B"},
      {"a key and a keyframe between them",
       Block("*A", "Box") + "Key=1\n" + KeyPoint("k") + Block("B", "Box"), true, true, true, "B,*A"},
  };
  for (const Case& c : cases) {
    Load(c.Objects);
    EXPECT_EQ(MoveSelectedObjects(root.Get(), c.TowardEnd, c.OneStep), c.Moves) << c.Name;
    EXPECT_EQ(Names(RootNode()), c.Slide) << c.Name;
  }
  // Twice one step toward the end for two adjacent objects at the end changes nothing.
  Load(Block("A", "Box") + Block("*B", "Box") + Block("*C", "Box"));
  EXPECT_FALSE(MoveSelectedObjects(root.Get(), true, true));
  Reload();
  EXPECT_FALSE(MoveSelectedObjects(root.Get(), true, true));

  // A button's caption stays first and is not passed; a viewport keeps its order; children of
  // other parents move too.
  Load(Block("Btn", "Button", Block("Cap", "Text") + Block("X", "Box") + Block("*Y", "Box")) +
       Block("VP", "Viewport", Block("M1", "MaskStencil") + Block("*M2", "MaskContent")) + Block("F", "Frame", Block("*P", "Box") + Block("Q", "Box")));
  // Y passes X but stops behind the caption Cap. P is already first in its frame, so the move in
  // the button alone makes the result true.
  EXPECT_TRUE(MoveSelectedObjects(root.Get(), false, false));
  EXPECT_EQ(Names(RootNode()->FindObject(u"Btn")), "Cap,*Y,X");
  EXPECT_EQ(Names(RootNode()->FindObject(u"VP")), "M1,*M2");
  EXPECT_EQ(Names(RootNode()->FindObject(u"F")), "*P,Q");
  // Toward the end P passes Q in its own frame; objects do not leave their parent.
  EXPECT_TRUE(MoveSelectedObjects(root.Get(), true, false));
  EXPECT_EQ(Names(RootNode()->FindObject(u"F")), "Q,*P");
}

TEST_F(ObjectsClipboard, OnlyASlideWithoutSplitterTakesOne) {
  // The slide has no splitter yet, so its root may take one, while the frame in it and a null
  // target may not.
  Load(Block("A", "Box") + Block("F", "Frame"));
  EXPECT_TRUE(CanAddSplitter(root.Get()));
  EXPECT_FALSE(CanAddSplitter(State("F")));
  EXPECT_FALSE(CanAddSplitter(nullptr));
  Load(Block("A", "Box") + Block("S", "Splitter"));
  EXPECT_FALSE(CanAddSplitter(root.Get()));
}

}  // namespace
}  // namespace slm
