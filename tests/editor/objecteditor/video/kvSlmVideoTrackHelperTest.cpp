// Video clips shared by video objects on several slides: clips made from objects get unique
// captions, linking clears the master flag, making a master moves the flag across every slide,
// the master's edits reach its clip, the clip state follows the clip list, and the clips menu
// offers unlink, master and one entry per clip.
#include "editor/objecteditor/video/kvSlmVideoTrackHelper.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

using test::Narrow;

// Each test builds video objects by writing their keys on the slides of a fresh project, calls the
// clip functions on them and reads the keys those leave behind. A clip is a node in the project's
// tracks section; an object belongs to it when both carry the same "ClipGUID", and a "Master"
// value of "1" marks the object that leads the clip. Objects start without either key, so a test
// has to create or link a clip before it checks flags or states.
class VideoClips : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({5000, 5000, 5000}));
    InstallSlmUndo(project.Get());
  }
  // The node is created under the slide's root object, so tests don't free it. Its values differ
  // from the defaults a clip falls back on, such as 7500 against 10000 for "Duration", so a copied
  // value can be told from a default one.
  TIniObject* AddVideo(int32_t slide, const char16_t* name, const char16_t* file) {
    TIniObject* root = project->GetSlides()->GetItem(slide)->GetRootObject();
    TIniObject* video = TIniObject::Create(root, name, u"Video");
    video->WriteString(u"GUID", NewGuidText());
    video->WriteString(u"FileName", file);
    video->WriteString(u"Duration", u"7500");
    video->WriteString(u"StartVideoTime", u"1200.5");
    video->WriteString(u"Mute", u"1");
    return video;
  }
  std::u16string Key(TIniObject* node, const char16_t* key) { return KeyText(node, key); }

  TRef<TSlmProject> project;
};

TEST_F(VideoClips, AClipTakesTheObjectsValuesAndAUniqueCaption) {
  TIniObject* first = AddVideo(0, u"A", u"/media/one/holiday.mp4");
  // A drive path with backslashes must give its bare file name just as the slash path does. The
  // name differs from the first only in case, which forces the numbered caption.
  TIniObject* second = AddVideo(1, u"B", u"C:\\media\\two\\Holiday.avi");
  TIniObject* clip1 = CreateVideoClip(project.Get(), first, 0);
  TIniObject* clip2 = CreateVideoClip(project.Get(), second, 1);
  EXPECT_EQ(Narrow(Key(clip1, u"ClipCaption")), "holiday");
  // Captions compare without case.
  EXPECT_EQ(Narrow(Key(clip2, u"ClipCaption")), "Holiday (2)");
  // The node's name is built from the caption after numbering, so it stays unique as well.
  EXPECT_EQ(Narrow(clip2->GetName()), "VidClip_Holiday (2)");
  // "StartSLMTime", "FPSMultiplier" and "LoadFromDisk" were never written on the object and come
  // out as "0". "StartSlideIdx" is the slide index passed to the call.
  test::ExpectKeyValues(clip1, {{u"FileName", u"/media/one/holiday.mp4"},
                                {u"Duration", u"7500"},
                                {u"StartVideoTime", u"1200.5"},
                                {u"StartSLMTime", u"0"},
                                {u"FPSMultiplier", u"0"},
                                {u"LoadFromDisk", u"0"},
                                {u"Mute", u"1"},
                                {u"StartSlideIdx", u"0"}});
  EXPECT_EQ(Key(clip1, u"MasterID"), Key(first, u"GUID"));
  const std::u16string guid = Key(clip1, u"ClipGUID");
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(guid.size(), 38u);
  EXPECT_EQ(Key(first, u"ClipGUID"), guid);
  std::u16string caption;
  EXPECT_EQ(GetVideoClipState(project.Get(), first, caption), kClipMaster);
  EXPECT_EQ(Narrow(caption), "holiday");
  EXPECT_EQ(ListVideoClips(project.Get()), (std::vector<std::u16string>{u"holiday", u"Holiday (2)"}));
}

TEST_F(VideoClips, AnObjectWithoutDurationGivesTenSeconds) {
  TIniObject* video = AddVideo(0, u"A", u"clip.mp4");
  // The key itself is removed, since AddVideo always writes one.
  video->FindKey(u"Duration")->Free();
  EXPECT_EQ(Narrow(Key(CreateVideoClip(project.Get(), video, 0), u"Duration")), "10000");
}

TEST_F(VideoClips, LinkingClearsTheMasterFlagAndStatesFollowTheClipList) {
  TIniObject* master = AddVideo(0, u"A", u"clip.mp4");
  TIniObject* other = AddVideo(1, u"B", u"other.mp4");
  CreateVideoClip(project.Get(), master, 0);
  // Set by hand so that the "0" expected after relinking proves the flag was cleared.
  master->WriteString(u"Master", u"1");
  std::u16string caption;
  EXPECT_EQ(GetVideoClipState(project.Get(), other, caption), kClipNone);
  EXPECT_TRUE(caption.empty());

  // The last argument is the clip's position in the clip list, here the only one.
  LinkVideoToClip(project.Get(), other, 0);
  EXPECT_EQ(GetVideoClipState(project.Get(), other, caption), kClipLinked);
  EXPECT_EQ(Narrow(caption), "clip");
  // Linked again, the master loses its flag too.
  LinkVideoToClip(project.Get(), master, 0);
  EXPECT_EQ(Narrow(Key(master, u"Master")), "0");
  // A clip index past the list unlinks.
  LinkVideoToClip(project.Get(), other, 5);
  EXPECT_TRUE(Key(other, u"ClipGUID").empty());

  // A "ClipGUID" naming a deleted clip is no link.
  project->GetTracksSection()->FirstObject()->Free();
  // The caption still holds "clip" from the call above, so the state function has to empty it
  // itself when it finds no clip.
  EXPECT_EQ(GetVideoClipState(project.Get(), master, caption), kClipNone);
  EXPECT_TRUE(caption.empty());
  UnlinkVideoClip(master);
  EXPECT_TRUE(Key(master, u"ClipGUID").empty());
}

TEST_F(VideoClips, MakingAMasterClearsTheFlagOnEverySlide) {
  TIniObject* first = AddVideo(0, u"A", u"clip.mp4");
  CreateVideoClip(project.Get(), first, 0);
  first->WriteString(u"Master", u"1");
  // One object shares the master's slide and one sits two slides on, so the flag must be cleared
  // both within a slide and across slides.
  TIniObject* sameSlide = AddVideo(0, u"B", u"clip.mp4");
  TIniObject* thirdSlide = AddVideo(2, u"C", u"clip.mp4");
  // Linked in another case: identifiers compare without case.
  for (TIniObject* video : {sameSlide, thirdSlide}) {
    LinkVideoToClip(project.Get(), video, 0);
    std::u16string guid = Key(video, u"ClipGUID");
    // Adding 32 turns A to F into a to f, for example 65 into 97; digits, hyphens and braces stay.
    for (char16_t& c : guid) c = static_cast<char16_t>(c >= u'A' && c <= u'F' ? c + 32 : c);
    video->WriteString(u"ClipGUID", guid);
  }
  // It holds the flag for a different identifier, so clearing every "Master" in the project would
  // fail here.
  TIniObject* unrelated = AddVideo(1, u"D", u"else.mp4");
  unrelated->WriteString(u"ClipGUID", u"{00000000-0000-0000-0000-000000000000}");
  unrelated->WriteString(u"Master", u"1");

  MakeVideoMaster(project.Get(), thirdSlide, 2);
  EXPECT_EQ(Narrow(Key(thirdSlide, u"Master")), "1");
  EXPECT_EQ(Narrow(Key(first, u"Master")), "0") << "the master on another slide kept its flag";
  EXPECT_EQ(Narrow(Key(unrelated, u"Master")), "1") << "another clip's master lost its flag";
  // "MasterID" is the clip check's.
  EXPECT_EQ(Key(project->GetTracksSection()->FirstObject(), u"MasterID"), Key(first, u"GUID"));

  MakeVideoMaster(project.Get(), sameSlide, 0);
  EXPECT_EQ(Narrow(Key(sameSlide, u"Master")), "1");
  EXPECT_EQ(Narrow(Key(thirdSlide, u"Master")), "0");
  // On the current master nothing changes.
  MakeVideoMaster(project.Get(), sameSlide, 0);
  EXPECT_EQ(Narrow(Key(sameSlide, u"Master")), "1");
  // The objects were already linked, so moving the flag reused their clip.
  EXPECT_EQ(ListVideoClips(project.Get()).size(), 1u);
}

TEST_F(VideoClips, MakingAMasterWithoutAClipMakesOne) {
  TIniObject* video = AddVideo(1, u"A", u"/v/trip.mov");
  MakeVideoMaster(project.Get(), video, 1);
  std::u16string caption;
  EXPECT_EQ(GetVideoClipState(project.Get(), video, caption), kClipMaster);
  EXPECT_EQ(Narrow(caption), "trip");
  // The slide index passed to MakeVideoMaster reaches the new clip.
  EXPECT_EQ(Narrow(Key(project->GetTracksSection()->FirstObject(), u"StartSlideIdx")), "1");
}

TEST_F(VideoClips, TheMastersValuesReachItsClipAsTheyStand) {
  TIniObject* video = AddVideo(0, u"A", u"clip.mp4");
  TIniObject* clip = CreateVideoClip(project.Get(), video, 0);
  video->WriteString(u"Duration", u"3000.25");
  // The object had no such key when the clip was made, so a key added later must be carried over
  // too.
  video->WriteString(u"FPSMultiplier", u"2");
  video->WriteString(u"FileName", u"new.mp4");
  UpdateClipFromMaster(project.Get(), video);
  test::ExpectKeyValues(clip, {{u"Duration", u"3000.25"}, {u"FPSMultiplier", u"2"}, {u"FileName", u"new.mp4"}});
  // While linked, an object's video data lives in the clip; once unlinked, in the object itself.
  EXPECT_EQ(VideoDataNode(project.Get(), video), clip);
  UnlinkVideoClip(video);
  EXPECT_EQ(VideoDataNode(project.Get(), video), video);
}

TEST_F(VideoClips, TheMenuUnlinksMakesMastersAndLinksByCaption) {
  TIniObject* a = AddVideo(0, u"A", u"first.mp4");
  TIniObject* b = AddVideo(0, u"B", u"second.mp4");
  CreateVideoClip(project.Get(), a, 0);
  CreateVideoClip(project.Get(), b, 0);
  TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(BuildVideoClipsMenu(project.Get()));
  // Unlink, master, a separator and the two clips.
  ASSERT_EQ(menu->Count(), 5);
  EXPECT_EQ(menu->Name(), u"clips");
  EXPECT_EQ(menu->Item(0).Key, "-");
  EXPECT_EQ(menu->Item(1).Key, "+");
  // This is the separator's caption, not to be confused with the key "-", which unlinks.
  EXPECT_EQ(Narrow(menu->Item(2).Caption), "-");
  EXPECT_EQ(menu->Item(4).Key, "second");
  EXPECT_NE(menu->Item(4).Caption.find(u": second"), std::u16string::npos);

  // A clip is chosen by its caption, and a caption that matches none returns false.
  EXPECT_TRUE(ApplyVideoClipsChoice(project.Get(), a, 0, u"second"));
  EXPECT_EQ(Key(a, u"ClipGUID"), Key(b, u"ClipGUID"));
  EXPECT_FALSE(ApplyVideoClipsChoice(project.Get(), a, 0, u"no such clip"));
  EXPECT_TRUE(ApplyVideoClipsChoice(project.Get(), a, 0, u"-"));
  EXPECT_TRUE(Key(a, u"ClipGUID").empty());
  EXPECT_TRUE(ApplyVideoClipsChoice(project.Get(), a, 0, u"+"));
  // Unlinking left the first clip in the list, so "+" on the now unlinked object adds a third.
  EXPECT_EQ(ListVideoClips(project.Get()).size(), 3u);
}

TEST_F(VideoClips, MissingProjectOrObjectIsAnAssertionOfTheUnit) {
  TIniObject* video = AddVideo(0, u"A", u"clip.mp4");
  std::u16string caption;
  // The assertion text must name the unit, which shows that its own check stopped the call.
  EXPECT_NE(test::AssertionOf([&] { GetVideoClipState(nullptr, video, caption); }).find("kvSlmVideoTrackHelper"),
            std::string::npos);
  EXPECT_NE(test::AssertionOf([&] { MakeVideoMaster(project.Get(), nullptr, 0); }).find("kvSlmVideoTrackHelper"),
            std::string::npos);
}

}  // namespace
}  // namespace slm
