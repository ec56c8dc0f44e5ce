/*
 * Checks the helpers that search and repair a project's document tree: option names, root and
 * effect objects, video clips and their masters, file references, picture numbers, object kinds,
 * sound and toolbar profiles. Each test parses a small INI text, calls the helper on the tree and
 * compares keys or the whole text written out again. The helpers change the tree in place, so a
 * later check in a test often builds on an earlier call. The toolbar merge is different and
 * returns a new document.
 */
#include "document/tree/kvSlmUtils.h"

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

using test::IniText;
using test::LoadIniText;

// Returns a reference the caller must take over, which is why the tests wrap each result in
// TRef::Adopt.
TIniFile* Doc(const std::string& text) { return LoadIniText(text); }

TEST(ProjectTree, FileBaseNamesAndOptionNames) {
  // Only the last extension is cut, so b.c.jpg keeps b.c; both kinds of slash end the folder part.
  EXPECT_EQ(FileBaseName(u"C:\\a\\b.c.jpg"), u"b.c");
  EXPECT_EQ(FileBaseName(u"/pics/noext"), u"noext");
  EXPECT_EQ(FileBaseName(u"beach.jpg"), u"beach");
  const std::vector<std::u16string> names = {u"", u"timer", u"pause", u"loop"};
  struct Case {
    const char16_t* Value;
    const char16_t* Name;
  };
  // Numbers outside the list and text that is no number give an empty name, not an error.
  const Case toName[] = {{u"2", u"pause"}, {u"7", u""}, {u"-1", u""}, {u"x", u""}, {u"3", u"loop"}};
  for (const Case& c : toName) EXPECT_EQ(IndexTextToName(c.Value, names, 4), c.Name) << WideToUTF8(c.Value);
  EXPECT_EQ(IndexTextToName(u"3", names, 3), u"");  // the limit counts
  // Without a list of names there is nothing to translate, and the text passes through unchanged.
  EXPECT_EQ(IndexTextToName(u"5", {}, 4), u"5");
  EXPECT_EQ(NameToIndexText(u"pause", names, 4), u"2");
  EXPECT_EQ(NameToIndexText(u"Pause", names, 4), u"");
  // The empty name does stand in the list at 0, yet it gives empty text and not 0.
  EXPECT_EQ(NameToIndexText(u"", names, 4), u"");
  EXPECT_EQ(NameToIndexText(u"loop", names, -1), u"");
}

TEST(ProjectTree, RootAndTransitionObjectsAreMadeOnce) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(Doc("[Slide1]\r\nSlideID=\r\n\r\n"));
  TIniSection* slide = ini->FindSection(u"Slide1");
  TIniObject* root = FindOrCreateRootObject(slide);
  EXPECT_EQ(FindOrCreateRootObject(slide), root);
  // With false the call only looks, so it must leave the slide without an effect object; with true
  // it adds one.
  EXPECT_EQ(FindOrAddEffectObject(slide, false), nullptr);
  TIniObject* effect = FindOrAddEffectObject(slide, true);
  EXPECT_EQ(FindOrAddEffectObject(slide, true), effect);
  // The whole text is compared to show that repeated calls added no second object and that the
  // effect got its default keys behind the root.
  EXPECT_EQ(IniText(ini.Get()),
            "[Slide1]\r\nSlideID=\r\nobject Container:Root\r\nend\r\nobject TheEffect:AnEffect\r\n  ref=default\r\n"
            "  stdidx=0\r\nend\r\n\r\n");
}

// Four clips for four situations. C1 is used on slide 1 and names its master V1. C2 is used on
// slide 3 by V3 but names no master yet. C3 names a master that does not exist. C4 names V3, which
// plays C2 instead.
const char kClips[] =
    "[Main]\r\n\r\n[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=4000\r\nopt_synchpos2=9000\r\nopt_synchpos3=12000\r\n\r\n"
    "[Slide1]\r\nobject Container:Root\r\n  object v1:Video\r\n    GUID={V1}\r\n    ClipGUID={C1}\r\n  end\r\nend\r\n\r\n"
    "[Slide2]\r\n\r\n"
    "[Slide3]\r\nobject Container:Root\r\n  object v3:Video\r\n    GUID={V3}\r\n    ClipGUID={C2}\r\n    Master=1\r\n"
    "  end\r\nend\r\n\r\n"
    "[Tracks]\r\nobject c1:VideoClip\r\n  ClipGUID={C1}\r\n  MasterID={V1}\r\nend\r\n"
    "object c2:VideoClip\r\n  ClipGUID={C2}\r\n  FileName=/v/two.mp4\r\nend\r\n"
    "object orphan:VideoClip\r\n  ClipGUID={C3}\r\n  MasterID={GONE}\r\nend\r\n"
    "object stolen:VideoClip\r\n  ClipGUID={C4}\r\n  MasterID={V3}\r\nend\r\n\r\n";

TEST(ProjectTree, ClipStartTimesComeFromTheFirstSlideThatUsesThem) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(Doc(kClips));
  EXPECT_EQ(GetClipStartTime(ini.Get(), u"{C1}"), 0);
  // Slide 3 starts where slide 2 ends, at opt_synchpos2=9000; slide 1 starts at 0. A clip used on
  // no slide gives -1, which keeps it apart from a start at 0.
  EXPECT_EQ(GetClipStartTime(ini.Get(), u"{C2}"), 9000);
  EXPECT_EQ(GetClipStartTime(ini.Get(), u"{C3}"), -1);
}

TEST(ProjectTree, OwnersAreWrittenAndOrphanClipsRemoved) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(Doc(kClips));
  // The helpers reach the tree only through this callback: Tracks yields the section that holds
  // the clips, a slide yields its root object, and an unknown name yields null.
  TSectionProvider provider = [&](const std::u16string& name) -> TIniList* {
    if (name == u"Tracks") return ini->FindSection(name);
    TIniSection* slide = ini->FindSection(name);
    return slide ? FindOrCreateRootObject(slide) : nullptr;
  };
  EXPECT_TRUE(UpdateVideoClipMasters(provider));
  TIniSection* tracks = ini->FindSection(u"Tracks");
  EXPECT_EQ(ReadString(FindVideoClipByGuid(tracks, u"{C2}"), u"MasterID", u""), u"{V3}");
  // The stored slide index counts from 0, so Slide3 becomes 2.
  EXPECT_EQ(ReadString(FindVideoClipByGuid(tracks, u"{C2}"), u"StartSlideIdx", u""), u"2");
  EXPECT_TRUE(RemoveOrphanVideoClips(provider));
  std::u16string guid, caption;
  std::vector<std::u16string> left;
  // The clips are read without a count: an index past the last clip comes back with an empty guid,
  // which ends the loop.
  for (int32_t n = 0;; ++n) {
    GetVideoClipInfo(tracks, n, guid, caption);
    if (guid.empty()) break;
    left.push_back(guid);
  }
  // The clip whose master is gone and the one whose master plays another clip are removed.
  EXPECT_EQ(left, (std::vector<std::u16string>{u"{C1}", u"{C2}"}));
  // The result says whether something was removed, so a second run over the cleaned tracks gives
  // false.
  EXPECT_FALSE(RemoveOrphanVideoClips(provider));
}

TEST(ProjectTree, TheScannerVisitsFileReferencesAndRenamesTheirObjects) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(Doc(
      "[Slide1]\r\nobject Container:Root\r\n"
      "  object beach:Image\r\n    ImageName=C:\\pics\\beach.jpg\r\n  end\r\n"
      "  object Beach:Image\r\n    ImageName=C:\\pics\\beach.jpg\r\n  end\r\n"
      "  object m:Image\r\n    ImageName=presetedmask:0:1\r\n  end\r\n"
      "  object t:Text\r\n    ImageName=/t.png\r\n  end\r\n"
      "  object r:Text\r\n    ImageName=/r.png\r\n    Rasterize=1\r\n  end\r\n"
      "  object v:Video\r\n    FileName=/v.mp4\r\n    ClipGUID={c2}\r\n    ImageIndex=1\r\n  end\r\n"
      "end\r\n\r\n[Tracks]\r\nobject c:VideoClip\r\n  ClipGUID={C2}\r\n  FileName=/clip.mp4\r\n  LoadFromDisk=1\r\nend\r\n"));
  // Each visit is recorded as object name, file name and the two flags, so the order and the
  // skipped objects show in one comparison.
  std::vector<std::string> visits;
  TRef<TSlmFileScanner> scanner = MakeRef<TSlmFileScanner>(
      [&](TSlmFileScanner*, TIniObject* node, std::u16string& name, bool& changed, bool fromDisk, bool numbered) {
        visits.push_back(WideToUTF8(node->GetName() + u" " + name) + (fromDisk ? " disk" : "") + (numbered ? " numbered" : ""));
        // The callback asks for a new file by changing name and setting changed; the scanner then
        // writes the key and renames the object if it was named after the old file.
        if (name == u"C:\\pics\\beach.jpg") {
          name = u"D:\\new\\sea.png";
          changed = true;
        }
      });
  scanner->Scan(FindOrCreateRootObject(ini->FindSection(u"Slide1")), ini->FindSection(u"Tracks"));
  // The preset mask and the text without Rasterize are skipped. The video is visited through its
  // clip, found although {c2} and {C2} differ in case: disk comes from the clip's LoadFromDisk,
  // numbered from the video's ImageIndex=1.
  EXPECT_EQ(visits, (std::vector<std::string>{"beach C:\\pics\\beach.jpg", "Beach C:\\pics\\beach.jpg", "r /r.png",
                                              "c /clip.mp4 disk numbered"}));
  TIniObject* root = FindOrCreateRootObject(ini->FindSection(u"Slide1"));
  EXPECT_NE(root->FindObject(u"sea"), nullptr);
  EXPECT_EQ(ReadString(root->FindObject(u"sea"), u"ImageName", u""), u"D:\\new\\sea.png");
  // Beach pointed to the same file but differs from the base name beach in its first letter, so it
  // keeps its name.
  EXPECT_NE(FindObjectOfClass(root, u"Beach", u"Image"), nullptr);  // names compare exactly
}

TEST(ProjectTree, PictureNumbersFindTheMainFile) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(Doc(
      "[S]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageName=/a.jpg\r\n    ImageIndex=2\r\n  end\r\n"
      "  object b:Video\r\n    FileName=/b.mp4\r\n    ImageIndex=1\r\n  end\r\n"
      "  object c:Image\r\n    ImageName=/c.jpg\r\n    ImageIndex=x\r\n  end\r\nend\r\n"));
  TIniObject* root = FindOrCreateRootObject(ini->FindSection(u"S"));
  // The numbers are 2, 1 and the unreadable x, which does not count. The lowest belongs to the
  // video, so its file is the main one.
  EXPECT_EQ(GetMinImageIndex(root), 1);
  EXPECT_EQ(GetMainImageFileName(root, nullptr), u"/b.mp4");
  TRef<TIniFile> empty = TRef<TIniFile>::Adopt(Doc("[S]\r\n"));
  // Without a numbered picture the result is the largest 32-bit value, so a comparison with a real
  // number still finds the lower one.
  EXPECT_EQ(GetMinImageIndex(empty->FindSection(u"S")), 2147483647);
  EXPECT_EQ(GetMainImageFileName(empty->FindSection(u"S"), nullptr), u"");
}

TEST(ProjectTree, PastedPictureNumbersFitTheTarget) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(Doc(
      "[T]\r\nobject a:Image\r\n  ImageName=a.jpg\r\n  ImageIndex=1\r\nend\r\n"
      "object z:Image\r\n  ImageName=z.jpg\r\n  ImageIndex=4\r\nend\r\n\r\n"
      "[P]\r\nobject a:Image\r\n  ImageName=a.jpg\r\n  ImageIndex=1\r\nend\r\n"
      "object b:Image\r\n  ImageName=b.jpg\r\n  ImageIndex=1\r\nend\r\n"
      "object b2:Image\r\n  ImageName=b.jpg\r\n  ImageIndex=1\r\nend\r\n"
      "object n:Image\r\n  ImageName=n.jpg\r\n  ImageIndex=7\r\nend\r\n"));
  TIniSection* pasted = ini->FindSection(u"P");
  MergeImageIndexes(pasted, ini->FindSection(u"T"));
  struct Case {
    const char16_t* Name;
    const char16_t* Index;
  };
  // a keeps 1 because the target has the same file under that number. b clashes with it and gets
  // 5, one above the target's highest number 4; b2 shows the same file and must share the 5.
  // Nobody in the target uses 7, so n keeps it.
  const Case cases[] = {{u"a", u"1"}, {u"b", u"5"}, {u"b2", u"5"}, {u"n", u"7"}};
  for (const Case& c : cases) EXPECT_EQ(ReadString(pasted->FindObject(c.Name), u"ImageIndex", u""), c.Index) << WideToUTF8(c.Name);
}

TEST(ProjectTree, ObjectKindsChangeWithTheirKeys) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(Doc(
      "[S]\r\nobject v:Video\r\n  FileName=/v.mp4\r\n  Mute=1\r\n  Duration=5\r\n  Keep=1\r\nend\r\n"));
  TIniObject* object = ini->FindSection(u"S")->FindObject(u"v");
  ConvertObjectToImage(object, u"/p.png", true);
  EXPECT_EQ(object->GetValue(), u"Image");
  // Keys that belong to videos go with the change of kind, while an unrelated key such as Keep
  // stays.
  EXPECT_EQ(object->FindKey(u"FileName"), nullptr);
  EXPECT_EQ(object->FindKey(u"Mute"), nullptr);
  EXPECT_EQ(ReadString(object, u"IsMask", u""), u"1");
  EXPECT_EQ(ReadString(object, u"Keep", u""), u"1");
  // The object had no GUID before; the new one has 36 characters and two braces.
  EXPECT_EQ(ReadString(object, u"GUID", u"").size(), 38u);
  ConvertObjectToVideo(object, u"/w.mp4", 1234);
  EXPECT_EQ(object->GetValue(), u"Video");
  EXPECT_EQ(ReadString(object, u"Duration", u""), u"1234");
  EXPECT_EQ(object->FindKey(u"ImageName"), nullptr);
  EXPECT_EQ(object->FindKey(u"IsMask"), nullptr);
  // Mute=1 was dropped by the change to a picture, so the object is audible again as a video.
  EXPECT_TRUE(HasAudibleVideo(ini->FindSection(u"S")));
  MuteAllVideos(ini->FindSection(u"S"));
  EXPECT_FALSE(HasAudibleVideo(ini->FindSection(u"S")));
  EXPECT_EQ(MakeExtractorKey(u"{G}", 3), u"3:{G}");
  // Only the part up to the first colon is cut off, so an id that contains colons itself stays
  // whole.
  EXPECT_EQ(ExtractorKeyId(u"3:{G}:x"), u"{G}:x");
}

TEST(ProjectTree, MusicIsAudibleWithAVoicedTrack) {
  struct Case {
    const char* Track;
    bool Audible;
  };
  // Sound needs an item in a track that is not muted, and the item's volume must not be 0; a track
  // without items is silent.
  const Case cases[] = {{"  object t:TMusicTrack\r\n    object i:TMusicItem\r\n    end\r\n  end\r\n", true},
                        {"  object t:TMusicTrack\r\n    IsMute=1\r\n    object i:TMusicItem\r\n    end\r\n  end\r\n", false},
                        {"  object t:TMusicTrack\r\n    object i:TMusicItem\r\n      Volume=0\r\n    end\r\n  end\r\n", false},
                        {"  object t:TMusicTrack\r\n  end\r\n", false}};
  for (const Case& c : cases) {
    TRef<TIniFile> ini = TRef<TIniFile>::Adopt(Doc(std::string("[Main]\r\nobject Music:Music\r\n") + c.Track + "end\r\n"));
    EXPECT_EQ(HasAudibleMusic(ini.Get()), c.Audible) << c.Track;
  }
}

TEST(ProjectTree, ToolbarProfilesFollowTheDefaultButtons) {
  TRef<TIniFile> loaded = TRef<TIniFile>::Adopt(Doc("[top-left]\r\nitem1=open,1\r\nitem2=gone,1\r\nitem3=save,0\r\n"));
  TRef<TIniFile> defaults =
      TRef<TIniFile>::Adopt(Doc("[top-left]\r\nitem1=open,1\r\nitem2=save,1\r\nitem3=new,1\r\n[statusbar-left]\r\nitem1=zoom,1\r\n"));
  TRef<TIniFile> merged = TRef<TIniFile>::Adopt(MergeToolbarProfile(loaded.Get(), defaults.Get()));
  // The defaults decide which buttons exist and in what order, the loaded profile only whether
  // they are on. So save keeps its 0, gone disappears, new comes in with its default, and the
  // absent status bar section is taken over whole.
  EXPECT_EQ(IniText(merged.Get()),
            "[top-left]\r\nitem1=open,1\r\nitem2=save,0\r\nitem3=new,1\r\n[statusbar-left]\r\nitem1=zoom,1\r\n\r\n");
}

}  // namespace
}  // namespace slm
