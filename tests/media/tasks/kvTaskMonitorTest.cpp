/*
 * Follows a task's values from memory to task.info and back, and checks who may hold the file
 * meanwhile. Changes made under a write lock reach the file at Unlock, and a second TTask on the
 * same folder sees them with ReadAll. Comparing the known stamps of two objects tells whether the
 * file was written in between.
 */
#include "media/tasks/kvTaskMonitor.h"

#include <gtest/gtest.h>

#include "support/FileTestSupport.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

TEST(Task, WrittenValuesReachTheFile) {
  test::TempDir dir;
  auto task = MakeRef<TTask>(nullptr, 0, dir.WPath());
  ASSERT_TRUE(task->Valid());
  ASSERT_TRUE(task->LockForWrite(1000));
  task->SetWide("in", u"/v/clip \u00e9.mp4");
  task->SetInt("state", kTaskPaused);
  EXPECT_TRUE(task->Modified());
  task->Unlock();
  auto other = MakeRef<TTask>(nullptr, 0, dir.WPath());
  ASSERT_TRUE(other->ReadAll(1000));
  EXPECT_EQ(other->GetWide("in"), u"/v/clip \u00e9.mp4");
  EXPECT_EQ(other->GetInt("state"), kTaskPaused);
  // Text that is not a number reads as 0.
  EXPECT_EQ(other->GetInt("in"), 0);
  EXPECT_EQ(other->KnownStamp(), task->KnownStamp());
  // Setting the value it has changes nothing: the file keeps its stamp.
  ASSERT_TRUE(other->LockForWrite(1000));
  other->SetInt("state", kTaskPaused);
  EXPECT_FALSE(other->Modified());
  other->Unlock();
  ASSERT_TRUE(task->ReadAll(1000));
  EXPECT_EQ(task->KnownStamp(), other->KnownStamp());
  // A shorter rewrite leaves no old bytes behind.
  const size_t before = test::ReadBytes(dir / "task.info").size();
  ASSERT_TRUE(task->LockForWrite(1000));
  // An emptied value is left out of the file, so the rewrite must come out shorter.
  task->SetText("in", "");
  task->Unlock();
  EXPECT_LT(test::ReadBytes(dir / "task.info").size(), before);
}

// A writer holds the file against readers and writers; readers share it.
TEST(Task, LocksExcludeLikeShareModes) {
  test::TempDir dir;
  auto writer = MakeRef<TTask>(nullptr, 0, dir.WPath());
  // All three objects live in one process and open the same folder, so the lock has to exclude
  // between objects and not just between processes.
  auto reader = MakeRef<TTask>(nullptr, 0, dir.WPath());
  auto second = MakeRef<TTask>(nullptr, 0, dir.WPath());
  ASSERT_TRUE(writer->LockForWrite(0));
  EXPECT_FALSE(reader->Lock(30, false));
  EXPECT_FALSE(second->LockForWrite(30));
  writer->Unlock();
  ASSERT_TRUE(reader->Lock(0, false));
  ASSERT_TRUE(second->Lock(0, false));
  // One writer needs both readers gone. The failed attempt must leave nothing held, or the last
  // lock below could not succeed.
  EXPECT_FALSE(writer->LockForWrite(30));
  reader->Unlock();
  second->Unlock();
  EXPECT_TRUE(writer->LockForWrite(0));
  writer->Unlock();
}

TEST(Task, AFolderThatIsNotThereIsNoTask) {
  test::TempDir dir;
  auto task = MakeRef<TTask>(nullptr, 0, dir.WPath("missing"));
  EXPECT_FALSE(task->Valid());
  EXPECT_FALSE(task->ReadAll(0));
  EXPECT_FALSE(test::Exists(dir / "missing"));
}

}  // namespace
}  // namespace slm
