/*
 * Exercises the archive's item tree, its marks and its call-back rules through an archive class
 * whose stream and file name are stubs. The tests build trees from backslash-separated paths, then
 * check which items are found, added, refused or purged. Items are held as plain pointers, so the
 * tests rely on the archive staying alive.
 */
#include "document/archives/kvArchive.h"

#include <gtest/gtest.h>

namespace slm {
namespace {

// The model alone: a format that does nothing itself.
class TPlainArchive : public TArchive {
 public:
  TStream* GetStream() override { return nullptr; }
  void SetStream(TStream*) override {}
  std::u16string GetFileName() override { return u""; }
  void SetFileName(const std::u16string&) override {}

 protected:
  ~TPlainArchive() override = default;
};

TEST(ArchiveTree, FindOrAddModesBuildAndRefuseAsDescribed) {
  auto archive = MakeRef<TPlainArchive>();
  EXPECT_EQ(archive->FindOrAddItem(u"a\\b\\c.txt", TArchive::FindOnly), nullptr);
  EXPECT_EQ(archive->GetCount(), 0);
  TArchItem* file = archive->FindOrAddItem(u"a\\b\\c.txt", TArchive::AddNew);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->FullPath(), u"a\\b\\c.txt");
  EXPECT_EQ(file->GetParent()->FullPath(), u"a\\b");
  EXPECT_TRUE(file->GetParent()->IsFolder());
  EXPECT_EQ(archive->FolderCount(), 1);
  EXPECT_EQ(archive->FindOrAddItem(u"A\\B\\C.TXT", TArchive::FindOnly), file);  // case ignored
  // AddNew does not look for an existing name: it makes a second "c.txt", hence the count of 2 on
  // the next line.
  EXPECT_NE(archive->FindOrAddItem(u"a\\b\\c.txt", TArchive::AddNew), file);
  EXPECT_EQ(file->GetParent()->GetCount(), 2);
  EXPECT_EQ(archive->FindOrAddItem(u"a\\b", TArchive::AddFolder), file->GetParent());
  try {
    // The failure line is reached only if nothing is thrown; the handler then compares the message
    // character for character.
    archive->FindOrAddItem(u"a\\b\\c.txt", TArchive::AddUnique);
    ADD_FAILURE() << "no error for an existing name";
  } catch (const TCommonException& e) {
    EXPECT_STREQ(e.what(), "\"a\\b\\c.txt\" is already exsits, delete it first");
  }
  // Marking alone leaves the folder in the tree, so the next call still finds it and must refuse
  // to add below it.
  archive->FindOrAddItem(u"a", TArchive::FindOnly)->MarkDeleted();
  try {
    archive->FindOrAddItem(u"a\\new.txt", TArchive::AddUnique);
    ADD_FAILURE() << "no error for a folder being deleted";
  } catch (const TCommonException& e) {
    EXPECT_STREQ(e.what(), "cannot add the item to \"a\" folder  being deleted");
  }
}

TEST(ArchiveTree, MarksSpreadOverSubtreesAndPurgeFreesDeleted) {
  auto archive = MakeRef<TPlainArchive>();
  TArchItem* kept = archive->FindOrAddItem(u"keep.txt", TArchive::AddNew);
  TArchItem* inner = archive->FindOrAddItem(u"dir\\sub\\x.txt", TArchive::AddNew);
  // Set here so that the later deletion can be seen to remove it: an item is not both replaced and
  // deleted.
  inner->MarkReplace(5);
  TArchItem* dir = archive->FindOrAddItem(u"dir", TArchive::FindOnly);
  dir->MarkSelected();
  EXPECT_TRUE(inner->HasMark(kArchSelected));
  EXPECT_FALSE(kept->HasMark(kArchSelected));
  dir->ClearMark(kArchSelected);
  EXPECT_FALSE(inner->HasMark(kArchSelected));
  dir->MarkDeleted();
  EXPECT_TRUE(inner->HasMark(kArchDeleted));
  EXPECT_FALSE(inner->HasMark(kArchReplace));
  // Takes "dir" out with everything below it; inner and dir must not be used after this.
  archive->PurgeDeletedDeep();
  EXPECT_EQ(archive->GetCount(), 1);
  EXPECT_EQ(archive->FolderCount(), 0);
  EXPECT_EQ(archive->FindOrAddItem(u"dir\\sub\\x.txt", TArchive::FindOnly), nullptr);
  // The surviving item is the same object, so pointers to kept items outlast a purge.
  EXPECT_EQ(archive->GetItem(0), kept);
}

TEST(ArchiveCallBack, OperationsNeedOneAndDefaultsAbortOnErrors) {
  auto archive = MakeRef<TPlainArchive>();
  try {
    // Even an archive with nothing to read refuses to open until a call-back is set.
    archive->Open();
    ADD_FAILURE() << "no error without a call-back";
  } catch (const EArchiveError& e) {
    EXPECT_STREQ(e.what(), "CallBack must be assigned to perform the operation");
  }
  auto callBack = MakeRef<TDefaultCallBack>();
  archive->CallBack = callBack.Get();
  archive->Open();
  // No such item exists yet, so it is created, flagged as new and marked for replacement in one
  // call.
  TArchItem* item = archive->ReplaceItem(u"new.txt", 7);
  EXPECT_TRUE(item->Attributes() & kArchNew);
  EXPECT_TRUE(item->HasMark(kArchReplace));
  // The default call-back answers a warning by asking for an abort and remembers the item
  // concerned.
  callBack->Warning(item, u"w");
  EXPECT_TRUE(callBack->Abort);
  EXPECT_EQ(callBack->Current, item);

  TArchiveProgress* progress = callBack->OverallProgress();
  int changes = 0;
  progress->OnChange = [&](TArchiveProgress*) { ++changes; };
  progress->SetTotal(100);
  progress->SetDone(40);
  // Finish raises the done value from 40 to the total of 100.
  progress->Finish();
  EXPECT_EQ(progress->Done(), 100);
  progress->SetDone(150);
  progress->Finish();
  EXPECT_EQ(progress->Done(), 150);  // never down
  // Five calls give four notices; the last Finish leaves the value at 150.
  EXPECT_EQ(changes, 4);
}

}  // namespace
}  // namespace slm
