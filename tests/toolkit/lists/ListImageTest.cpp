// Painted lists against a committed reference picture: a framed list box with a focused item, a
// divider and a disabled item, and a tree whose nodes sit at three depths. The reference is
// tests/toolkit/data/lists_scene.png; run with SLM_UPDATE_LIST_REFERENCES=1 to rewrite it (then
// look at it before committing). The expander arrows are the tests' stand-in triangles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/lists/ListTestSupport.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/lists/kvFrameTree2.h"

namespace slm {
namespace {

using test::TStandaloneTree;

class ListImage : public test::TreesTest {};

TEST_F(ListImage, MatchesTheReference) {
  constexpr int32_t kWidth = 220, kHeight = 160;
  test::Picture actual;
  {
    TStandaloneTree tree(kWidth, kHeight);
    test::AddPanel(tree.Root, TRect{0, 0, kWidth, kHeight}, Styles()->FaceColor);
    TListBoxFrame* frame = CreateListBoxFrame(tree.Frame, "frame");
    frame->SetBounds(TRect{8, 8, 212, 76});
    auto* box = New<TFrameListBox>(frame->CreateChildFrame(), nullptr);
    TFrameList* list = box->List;
    for (const char16_t* name : {u"Music 2", u"Music 10", u"-", u"Pictures", u"Videos", u"Voices"}) {
      if (std::u16string(name) == u"-") list->InsertDivider(list->Count(), -1);
      else list->AddItem(name);
    }
    list->GetItem(4)->SetEnabled(false);
    list->SetFocus();
    list->SetFocusedChild(list->GetItem(1));

    TFrameList* outline = CreateFrameList(tree.Frame, "tree");
    outline->SetBounds(TRect{8, 84, 212, 152});
    auto node = [&](TTreeItem* parent, const char16_t* text) {
      auto* n = New<TTreeItem>(parent, "n");
      n->SetText(text);
      n->SetListItem(outline->AddItem(u""));
      return n;
    };
    TTreeItem* slides = node(nullptr, u"Slides");
    TTreeItem* intro = node(slides, u"Intro");
    node(intro, u"Title");
    TTreeItem* outro = node(slides, u"Outro");
    node(outro, u"Credits");
    slides->SetExpandState(kTreeExpanded);
    intro->SetExpandState(kTreeExpanded);
    TTreeItem::AssignListIndices(slides, 0);
    outline->SetFocusedChild(intro->ListItem);  // inactive list: the light colour

    tree.Frame->BuildInvalidRegion();
    auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(kWidth, kHeight, FormatR8G8B8));
    tree.Surface()->CopyTo(bitmap.Get(), 0, 0);
    TRef<TImage> image = TRef<TImage>::Adopt(ImageFromBitmap(bitmap.Detach(), true, u""));
    actual = test::PictureOf(image.Get());
    slides->Free();
  }
  const char* update = std::getenv("SLM_UPDATE_LIST_REFERENCES");
  // Text edges may move by a shade between font builds; a few pixels may differ.
  test::ExpectMatchesReference(actual, "lists_scene.png", update != nullptr && std::string(update) == "1",
                               "list-image-actual", 48, 0.01, 3);
}

}  // namespace
}  // namespace slm
