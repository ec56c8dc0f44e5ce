/*
 * Checks the lists and file lookups that the object editor reads from a project, and the
 * comparison of a packed show's version with a given one. Projects are built in memory with
 * numbered dialog sections, tracks and slide objects. Real files in a temporary directory serve
 * the version check. Missing entries, null projects and missing files are covered along with the
 * normal cases.
 */
#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/archives/kvSlmPack.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/data/kvSlmObjectPropUtils.h"
#include "foundation/documents/kvIni.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

// The returned object belongs to the parent list; most callers here ignore it.
TIniObject* AddObject(TIniList* parent, const std::u16string& name, const std::u16string& kind,
                      const std::vector<std::pair<std::u16string, std::u16string>>& keys) {
  TIniObject* object = TIniObject::Create(parent, name, kind);
  for (const auto& [key, value] : keys) object->FindOrAddKey(key)->SetValue(value);
  return object;
}

TEST(ObjectPropLists, DialogIdsAndSlideNamesComeFromTheProject) {
  test::ResetProgram();
  auto project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000, 1000, 1000}));
  TIniFile* document = project->GetIniFile();
  document->FindOrAddSection(GetDialogSectionName(0))->FindOrAddKey(u"SlideID")->SetValue(u"Intro");
  document->FindOrAddSection(GetDialogSectionName(1))->FindOrAddKey(u"SlideID")->SetValue(u"Menu");
  // Index 2 is left out, so the list must end at the gap: "AfterAGap" at index 3 is not reached.
  document->FindOrAddSection(GetDialogSectionName(3))->FindOrAddKey(u"SlideID")->SetValue(u"AfterAGap");
  const std::vector<std::u16string> ids = GetDialogIdList(project.Get());
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], u"Intro");
  EXPECT_EQ(ids[1], u"Menu");

  TSlides* slides = project->GetSlides();
  slides->GetItem(0)->SetSlideName(u"Title");
  // A slide without a name takes that of its picture file, without directory and extension:
  // "/p/holiday.jpg" gives "holiday". The third slide has neither and yields an empty entry, so
  // list positions still match slide indexes.
  AddObject(slides->GetItem(1)->GetRootObject(), u"P", u"Image", {{u"ImageName", u"/p/holiday.jpg"}, {u"ImageIndex", u"1"}});
  const std::vector<std::u16string> names = GetSlideNameList(project.Get());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], u"Title");
  EXPECT_EQ(names[1], u"holiday");
  EXPECT_EQ(names[2], u"");
  EXPECT_TRUE(GetDialogIdList(nullptr).empty());
  EXPECT_TRUE(GetSlideNameList(nullptr).empty());
}

TEST(ObjectPropLists, AVideoLinkedToAClipShowsTheClipsFile) {
  test::ResetProgram();
  auto project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000}));
  AddObject(project->GetTracksSection(), u"C", u"VideoClip", {{u"ClipGUID", u"{clip}"}, {u"FileName", u"/v/clip.mp4"}});
  TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
  // "{CLIP}" must find the clip "{clip}": GUIDs match regardless of case, and the clip's file wins
  // over the video's own.
  AddObject(root, u"V", u"Video", {{u"FileName", u"/v/own.mp4"}, {u"ClipGUID", u"{CLIP}"}});
  // No clip has this GUID, so the lookup fails and empties the name instead of falling back to
  // own.mp4.
  AddObject(root, u"W", u"Video", {{u"FileName", u"/v/own.mp4"}, {u"ClipGUID", u"{gone}"}});
  auto state = TRef<TSlmObjectProps>::Adopt(New<TSlmObjectProps>());
  state->Load(root, TSlmTiming{1000, 0, 0});
  ASSERT_EQ(state->Children.Count(), 2);
  std::u16string name;
  EXPECT_TRUE(GetObjectFileName(project.Get(), state->Children.Get(0), name));
  EXPECT_EQ(name, u"/v/clip.mp4");
  EXPECT_FALSE(GetObjectFileName(project.Get(), state->Children.Get(1), name));
  EXPECT_EQ(name, u"");
}

TEST(ObjectPropLists, ShowVersionsCompareWithThePackedShow) {
  test::TempDir dir;
  {
    // The inner block releases the pack before the checks open the file by its path.
    auto pack = MakeRef<TSlmPack>(dir.WPath("show.slmshow"), u"9.0.1");
    pack->AddStream(test::MemoryOf(std::string("project")).Get(), u"Project.slm", 1);
  }
  test::WriteBytes(dir / "plain.txt", "no show here");
  // The results are 0 for the same version, 2 for a different one, and 1 for a file that is absent
  // or holds no show.
  EXPECT_EQ(CheckShowVersion(dir.WPath("show.slmshow"), u"9.0.1"), 0);
  EXPECT_EQ(CheckShowVersion(dir.WPath("show.slmshow"), u"9.0.2"), 2);
  EXPECT_EQ(CheckShowVersion(dir.WPath("plain.txt"), u"9.0.1"), 1);
  EXPECT_EQ(CheckShowVersion(dir.WPath("missing"), u"9.0.1"), 1);
}

}  // namespace
}  // namespace slm
