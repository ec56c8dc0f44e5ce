// The used-file marks on the file list itself: the rows of used files are bold, also the rows
// made again by a new order, mode or listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"
#include "editor/filebrowser/lists/kvListView3Tiles.h"
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

class UsedFileMarksOnFileList : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(400, 300);
    list = new TFrameFileListHelper(tree->Root->CreateChildFrame());
    list->AfterConstruction();
    list->SetSize(400, 300);
    list->SetViewMode(kFileViewDetails);
  }
  void TearDown() override {
    manager.Reset();
    tree.reset();
    test::ControlsTest::TearDown();
  }
  void Show(const std::vector<std::string>& names) {
    list->Entries().NewRequestId();
    TRef<TThreadFileList> listing = test::NamesListing(u"/show", list->Entries().RequestId(), names);
    TObject* object = listing.Get();
    list->ListingArrived(kFolderListedCode, object);
  }
  // The names of the bold rows, in row order.
  std::string BoldRows() {
    std::string out;
    TFrameList* rows = list->ListBox()->List;
    for (int32_t i = 0; i < rows->Count(); ++i) {
      auto* row = static_cast<TFrameFileListItem*>(rows->GetItem(i));
      row->Realize();
      if (!(row->Font.Style & kFontBold)) continue;
      // What the row draws, not only what it was told.
      TFontParams drawn;
      if (row->NameCaption) row->NameCaption->GetFont(drawn);
      EXPECT_TRUE(drawn.Style & kFontBold) << i;
      out += (out.empty() ? "" : " ") + WideToUTF8(row->Entry->FileName);
    }
    return out;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameFileListHelper* list = nullptr;
  TRef<TSLMFileViewManager> manager;
};

TEST_F(UsedFileMarksOnFileList, UsedFilesAreBoldUntilTheirLastUseGoes) {
  list->Entries().SetFolder(u"/show");
  Show({"sub/", "a.jpg", "b.jpg", "c.jpg"});
  manager = MakeRef<TSLMFileViewManager>(list);
  manager->Add(u"/show/a.jpg");
  manager->Add(u"/show/a.jpg");
  manager->Add(u"/show/C.JPG");
  manager->Add(u"/show/sub/");  // folders are never marked
  EXPECT_EQ(BoldRows(), "a.jpg c.jpg");
  manager->Remove(u"/show/a.jpg");
  EXPECT_EQ(BoldRows(), "a.jpg c.jpg") << "one use of a.jpg is left";
  manager->Remove(u"/show/a.jpg");
  EXPECT_EQ(BoldRows(), "c.jpg");

  // Rows made again keep their marks: a new order, a new mode, a new listing.
  list->SetSortAscending(false);
  EXPECT_EQ(BoldRows(), "c.jpg");
  list->SetViewMode(kFileViewList);
  EXPECT_EQ(BoldRows(), "c.jpg");
  Show({"sub/", "a.jpg", "b.jpg", "c.jpg", "d.jpg"});
  manager->Add(u"/show/d.jpg");
  EXPECT_EQ(BoldRows(), "d.jpg c.jpg");
  manager->Clear();
  EXPECT_EQ(BoldRows(), "");
}

TEST_F(UsedFileMarksOnFileList, ThumbnailTilesOfUsedFilesShowBoldCaptions) {
  list->SetViewMode(kFileViewThumbnails);
  list->Entries().SetFolder(u"/show");
  Show({"a.jpg", "b.jpg"});
  manager = MakeRef<TSLMFileViewManager>(list);
  manager->Add(u"/show/b.jpg");
  auto boldTiles = [&] {
    std::string out;
    for (int32_t i = 0; i < list->ItemCount(); ++i) {
      kvlistview3::TFrameSlideItem* tile = list->ThumbTile(i);
      if (!tile || !(tile->Theme()->Font.Style & kFontBold)) continue;
      out += (out.empty() ? "" : " ") + WideToUTF8(list->GetItem(i)->FileName);
    }
    return out;
  };
  EXPECT_EQ(boldTiles(), "b.jpg");
  // Tiles made again by a new listing keep the mark; a removed use takes it away.
  Show({"a.jpg", "b.jpg", "c.jpg"});
  manager->Add(u"/show/c.jpg");
  EXPECT_EQ(boldTiles(), "b.jpg c.jpg");
  list->SetSortAscending(false);
  EXPECT_EQ(boldTiles(), "c.jpg b.jpg");
  manager->Remove(u"/show/b.jpg");
  EXPECT_EQ(boldTiles(), "c.jpg");
}

}  // namespace
}  // namespace slm
