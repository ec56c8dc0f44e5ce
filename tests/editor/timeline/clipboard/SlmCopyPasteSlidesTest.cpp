/*
 * Checks copying slides to the clipboard as text and pasting them into a project, using the
 * fixture's source project and small target projects. Most tests go the whole way through
 * CopySlides or PasteSlides; two work on the document itself through BuildSlidesDocument, and one
 * of these hands it to PasteSlidesDocument to check the place. Pasted slides are recognised by
 * their CopiedSlideID key or by being selected. What the user would be told is read from the
 * warnings the fixture's host collects, so a host has to come from the fixture for these to be
 * seen.
 */
#include "editor/timeline/clipboard/SlmCopyPasteSlides.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmSlides.h"
#include "document/timing/kvSlmMusicUtils.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/timeline/clipboard/SlideClipboardTestSupport.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "slide/SlideTestSupport.h"
#include "toolkit/system/winClipbrd.h"

namespace slm {
namespace {

class SlideClipboard : public test::TSlideClipboardRig {};
using namespace test;

// Reads the clipboard anew at each call, so a test can compare its text before and after an
// action.
std::u16string ClipboardText() {
  std::u16string text;
  GetClipboardText(text);
  return text;
}

TEST_F(SlideClipboard, CopyWithoutSelectionLeavesTheClipboardAlone) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(SourceProject());
  project->GetSlides()->SetAllSelected(false);
  // A known text is put there first: a copy that emptied or overwrote the clipboard before finding
  // nothing to do would show.
  SetClipboardText(u"kept", 4);
  EXPECT_FALSE(CopySlides(Host(project.Get())));
  EXPECT_EQ(ClipboardText(), u"kept");
  // The second way to have nothing to copy: a project without any slide.
  TRef<TSlmProject> empty = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({}));
  EXPECT_FALSE(CopySlides(Host(empty.Get())));
  EXPECT_EQ(ClipboardText(), u"kept");
}

// The text is the header line and the document: sections in the order made, each slide's copy
// marked with its source, the clips and the effect it uses, its linked items only.
TEST_F(SlideClipboard, CopiedTextHoldsTheSlidesAndWhatTheyDependOn) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(SourceProject());
  // The first and the third slide leave a gap on purpose. The copy numbers its sections anew, so
  // the third slide arrives as Slide2 and there is no Slide3.
  SelectOnly(project.Get(), {0, 2});
  ASSERT_TRUE(CopySlides(Host(project.Get())));
  const std::u16string text = ClipboardText();
  // The header has 30 characters and the line break two, so the document starts at character 32. A
  // header of another length needs both numbers changed.
  ASSERT_EQ(text.substr(0, 32), std::u16string(kSlidesClipboardHeader) + u"\r\n");
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(WideToUTF8(text.substr(32))));
  ASSERT_TRUE(document);
  // Has to stop the test when it fails, as the lines below take sections by index.
  ASSERT_GE(document->Count(), 4);
  EXPECT_EQ(static_cast<TIniList*>(document->Items(0))->GetName(), u"Tracks");
  EXPECT_EQ(static_cast<TIniList*>(document->Items(1))->GetName(), u"Slide1");
  EXPECT_EQ(static_cast<TIniList*>(document->Items(2))->GetName(), u"Slide2");
  EXPECT_EQ(document->FindSection(u"Slide3"), nullptr);

  TIniSection* first = document->FindSection(u"Slide1");
  // The transition into the second slide (800 ms) belongs to the first one's full time.
  test::ExpectKeyValues(first, {{u"CopiedSlideID", u"first"}, {u"CopiedSlideTime", u"3000"},
                                {u"meta_FullTime", u"3800"}, {u"undoid", u""}});
  // The source slide gives the same 3800 (3000 of its own and the 800 of the transition), so the
  // copied key agrees with the project. The empty undoid above means that the source's undoid=5
  // does not travel.
  EXPECT_EQ(project->GetSlides()->GetItem(0)->GetMetaFullTime(), 3800);
  TIniObject* linked = first->FindObjectOfClass(u"Linked", u"Music");
  ASSERT_NE(linked, nullptr);
  std::vector<std::u16string> guids;
  // Collects every music item below the linked object, at whatever depth. The list must be the
  // voice item alone; the loose item in the same source track stays out.
  WalkObjects(linked, true, [&](TIniObject* o) {
    if (IsObjectOfClass(o, u"TMusicItem")) guids.push_back(KeyText(o, u"GUID"));
  });
  EXPECT_EQ(guids, std::vector<std::u16string>{kVoiceGuid});
  // The third slide has no LinkedAudio, so its copy gets no music object at all, not even an empty
  // one.
  EXPECT_EQ(FindObjectOfClass(document->FindSection(u"Slide2"), u"Linked", u"Music"), nullptr);

  TIniSection* clips = document->FindSection(u"Tracks");
  EXPECT_NE(FindVideoClipByGuid(clips, kClipGuid), nullptr);
  EXPECT_EQ(FindVideoClipByGuid(clips, kOtherClipGuid), nullptr) << "slide 2 is not copied";
  EXPECT_NE(FindEffectDefinition(document.Get(), u"glow"), nullptr);
  EXPECT_EQ(Warnings(), std::vector<std::u16string>{});
}

// Where a slide's effect definition is looked for: the project, the shipped store, the user's
// library; found nowhere, the slide goes without it and the user is told (once per slide).
TEST_F(SlideClipboard, EffectsAreLookedUpInTheProjectThenTheLibraries) {
  struct Case {
    const char* name;
    const char16_t* effect;
    bool found;
  };
  const Case cases[] = {
      {"in the project", u"glow", true},
      {"in the shipped store", u"storeswirl", true},
      {"in the user's library", u"userwipe", true},
      {"nowhere", u"ghost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture; without this the "nowhere" count would include earlier
    // warnings.
    ClearWarnings();
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(SourceProject());
    // Index 1 is the second slide, which already has an effect reference to overwrite. It is the
    // only one copied, so its section in the document is Slide1.
    WriteString(project->GetEffectManager()->GetSlideEffect(1), u"ref", c.effect);
    SelectOnly(project.Get(), {1});
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(BuildSlidesDocument(Host(project.Get())));
    ASSERT_TRUE(document);
    TIniObject* reference = FindOrAddEffectObject(document->FindSection(u"Slide1"), false);
    EXPECT_EQ(FindEffectDefinition(document.Get(), c.effect) != nullptr, c.found);
    // A definition that is not found leaves the reference reading "default", not the missing name,
    // so the pasted slide never points at something the document lacks.
    EXPECT_EQ(ReadString(reference, u"ref", u""), c.found ? std::u16string(c.effect) : u"default");
    EXPECT_EQ(Warnings().size(), c.found ? 0u : 1u);
    // The size check above does not stop the test, so the list is tested again before its first
    // entry is read.
    if (!c.found && !Warnings().empty()) EXPECT_NE(Warnings()[0].find(u"ghost"), std::u16string::npos);
  }
}

// Pasted into another project: the slides come selected after the current one's place, their
// objects and linked items under new GUIDs, the items in the target's tracks; a second paste
// gets fresh keys again.
TEST_F(SlideClipboard, PastedSlidesGetNewGuidsEachTime) {
  TRef<TSlmProject> source = TRef<TSlmProject>::Adopt(SourceProject());
  SelectOnly(source.Get(), {0});
  ASSERT_TRUE(CopySlides(Host(source.Get())));

  // The target has two slides of its own and neither the clip, the effect nor the voice item, so
  // whatever is found there later came with the paste. Each paste adds one slide: 3, then 4.
  TRef<TSlmProject> target = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({4000, 4000}));
  TSlides* slides = target->GetSlides();
  ASSERT_TRUE(PasteSlides(Host(target.Get())));
  ASSERT_EQ(slides->GetCount(), 3);
  ASSERT_TRUE(PasteSlides(Host(target.Get())));
  ASSERT_EQ(slides->GetCount(), 4);

  std::vector<std::u16string> objectGuids, linkGuids;
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    TSlide* slide = slides->GetItem(i);
    // The target's own slides lack this key and are passed over; two slides are left, one from
    // each paste.
    if (ReadString(slide->GetSection(), u"CopiedSlideID", u"") != u"first") continue;
    // The slide gets its own 3000 ms back, not the 3800 of the full time, which includes the
    // transition into a neighbour that was not copied.
    EXPECT_EQ(slide->GetDuration(), 3000);
    EXPECT_EQ(FindMusicObject(slide->GetSection()), nullptr) << "the items live in the tracks";
    WalkObjects(slide->GetRootObject(), false, [&](TIniObject* o) {
      if (IsObjectOfClass(o, u"Video")) objectGuids.push_back(KeyText(o, u"GUID"));
    });
    linkGuids.push_back(slide->GetLinkedAudio());
  }
  ASSERT_EQ(objectGuids.size(), 2u);
  ASSERT_EQ(linkGuids.size(), 2u);
  // New keys have to differ from each other as well as from the source's. Comparing with the
  // source alone would miss a second paste that reuses the first one's keys.
  EXPECT_NE(objectGuids[0], objectGuids[1]);
  for (const std::u16string& guid : objectGuids) EXPECT_NE(guid, kVideoObjectGuid);
  EXPECT_NE(linkGuids[0], linkGuids[1]);
  for (const std::u16string& guid : linkGuids) {
    // A GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_NE(guid, kVoiceGuid);
  }
  // Each pasted slide's item is in the target's sound track, linked to it.
  TRef<TTrackListAuto> tracks = TRef<TTrackListAuto>::Adopt(slides->GetLinkedAudioTracks());
  for (const std::u16string& guid : linkGuids) {
    int32_t slide = -1, start = 0;
    // Resolve gives the slide's index through its argument. That slide must name the same GUID, so
    // the link is checked from the track to the slide and back.
    EXPECT_TRUE(tracks->Resolve(guid, slide, start));
    EXPECT_EQ(slides->GetItem(slide)->GetLinkedAudio(), guid);
  }
  EXPECT_NE(FindVideoClipByGuid(target->GetTracksSection(), kClipGuid), nullptr);
  int32_t clipCount = 0;
  // Counts by GUID over the whole section, each match adding 1. Both pastes bring the same clip,
  // and unlike the objects it keeps its GUID, so the second paste has to find it there.
  for (TIniObject* o = target->GetTracksSection()->FirstObject(); o; o = target->GetTracksSection()->NextObject(o))
    clipCount += KeyText(o, u"ClipGUID") == kClipGuid;
  EXPECT_EQ(clipCount, 1) << "the clip is added once";
  EXPECT_NE(target->GetEffectManager()->FindEffect(u"glow"), nullptr);
  // The second paste selects its own slide and drops the selection of the first; otherwise this
  // would be 2.
  EXPECT_EQ(slides->GetSelectedCount(), 1);
}

TEST_F(SlideClipboard, OtherTextsPasteNothing) {
  struct Case {
    const char* name;
    std::u16string text;
    // The expected result of PasteSlides. True means that the text was taken as a slide text, not
    // that slides were added: the header alone gives true, and the slide count stays 1 in every
    // case.
    bool pasted;
  };
  const std::u16string header = kSlidesClipboardHeader;
  // The header decides. Without it, or with a differing one, a text is refused even though it has
  // a slide section.
  const Case cases[] = {
      {"no text", u"", false},
      {"another text", u"[Slide1]\r\nSlideID=x\r\n", false},
      {"another header", u";Slidemill-Slides-Clipboard-V8\r\n[Slide1]\r\n", false},
      {"the header alone", header, true},
      {"no slide section", header + u"\r\n[Tracks]\r\n[Main]\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000}));
    SetClipboardText(c.text, c.text.size());
    EXPECT_EQ(PasteSlides(Host(project.Get())), c.pasted);
    EXPECT_EQ(project->GetSlides()->GetCount(), 1);
  }
}

// A pasted slide whose effect neither the text nor the project defines arrives without it, and
// the user is told; one the project defines keeps it.
TEST_F(SlideClipboard, PastedSlidesWithUnknownEffectsArriveWithoutThem) {
  // The text has an empty Tracks section and defines no effect at all. "glow" can therefore only
  // come from the target, which here is the source project, and "ghost" from nowhere.
  const std::u16string clip = std::u16string(kSlidesClipboardHeader) +
                              u"\r\n[Tracks]\r\n\r\n[Slide1]\r\nCopiedSlideTime=2000\r\n"
                              u"object TheEffect:AnEffect\r\n  ref=ghost\r\nend\r\n\r\n"
                              u"[Slide2]\r\nCopiedSlideTime=2000\r\nobject TheEffect:AnEffect\r\n  ref=glow\r\nend\r\n";
  SetClipboardText(clip, clip.size());
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(SourceProject());
  ASSERT_TRUE(PasteSlides(Host(project.Get())));
  TSlides* slides = project->GetSlides();
  // Three slides of the project and two pasted ones.
  ASSERT_EQ(slides->GetCount(), 5);
  std::vector<std::u16string> refs;
  // After a paste only the new slides are selected, so the selection picks them out, in their
  // order in the text.
  for (int32_t i = 0; i < slides->GetCount(); ++i)
    if (slides->GetItem(i)->IsSelected())
      refs.push_back(ReadString(FindOrAddEffectObject(slides->GetItem(i)->GetSection(), false), u"ref", u""));
  EXPECT_EQ(refs, (std::vector<std::u16string>{u"default", u"glow"}));
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_NE(Warnings()[0].find(u"ghost"), std::u16string::npos);
}

// The pasted slides' place: at the time position while the timeline shows, else before the
// current slide when it is the only one selected, else at the end.
TEST_F(SlideClipboard, PastedSlidesGoWhereThePanelSays) {
  struct Case {
    const char* name;
    bool timeline;
    std::vector<int32_t> selected;
    int32_t current;
    int32_t timeMs;
    int32_t expectedIndex;
  };
  // The target has three slides of 4 s. One selected: the paste takes the current slide's index 1
  // and pushes it back. Two selected: the end, index 3. At 5000 ms the position lies in the second
  // slide (4000 to 8000), and the paste goes behind it, to index 2.
  const Case cases[] = {
      {"one selected", false, {1}, 1, 0, 1},
      {"two selected", false, {0, 1}, 1, 0, 3},
      {"timeline at 5 s", true, {0}, 0, 5000, 2},
  };
  TRef<TSlmProject> source = TRef<TSlmProject>::Adopt(SourceProject());
  SelectOnly(source.Get(), {0});
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(BuildSlidesDocument(Host(source.Get())));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({4000, 4000, 4000}));
    TSlides* slides = project->GetSlides();
    slides->SetCurrentIndex(c.current, false);
    SelectOnly(project.Get(), c.selected);
    slides->SetTimePosition(c.timeMs, false);
    TSlideClipboardHost host = Host(project.Get());
    host.TimelineShown = c.timeline;
    // Each case pastes a clone of its own, so no case depends on what an earlier paste did to the
    // document.
    TRef<TIniFile> copy = TRef<TIniFile>::Adopt(static_cast<TIniFile*>(document->Clone()));
    // The result is the number of slides pasted. The lines below need it to be 1, or there would
    // be no index to look at.
    ASSERT_EQ(PasteSlidesDocument(host, copy.Get()), 1);
    int32_t at = -1;
    for (int32_t i = 0; i < slides->GetCount(); ++i)
      if (!ReadString(slides->GetItem(i)->GetSection(), u"CopiedSlideID", u"").empty()) at = i;
    EXPECT_EQ(at, c.expectedIndex);
    EXPECT_TRUE(slides->GetItem(at)->IsSelected());
  }
}

// A pasted text may name any file as an effect's picture: only files inside the effect folders
// are copied into the project; other references are dropped.
TEST_F(SlideClipboard, PastedEffectFilesComeOnlyFromTheEffectFolders) {
  // Lies in the test folder but beside the effect folders, not inside them.
  const std::string secret = dir / "home/secret.png";
  PutFile(secret, "private");
  PutFile(dir / "effects/pasted/ok.png", "effect picture");
  const std::u16string header = kSlidesClipboardHeader;
  // Four references, one of them allowed: a picture inside the effects folder. The secret file is
  // named three ways: as the effect's own bfn, as a picture with its full path, and through a
  // macro path that begins in the effects folder and climbs out with "..".
  const std::string text =
      "[Tracks]\r\n\r\n[Slide1]\r\nCopiedSlideTime=2000\r\nobject TheEffect:AnEffect\r\n  ref=pasted\r\nend\r\n\r\n"
      "[Main]\r\nobject TheEffect:AnEffect\r\n  time=1000\r\n  object pasted:custom\r\n    slide_1=pv\r\n"
      "    bstyle=2\r\n    bfn=" + secret + "\r\n  end\r\nend\r\n\r\n"
      "[effect_pv]\r\nobject Container:Root\r\n"
      "  object a:Image\r\n    ImageName=" + (dir / "effects/pasted/ok.png") + "\r\n  end\r\n"
      "  object b:Image\r\n    ImageName=" + secret + "\r\n  end\r\n"
      "  object c:Image\r\n    ImageName=%effects%/../home/secret.png\r\n  end\r\nend\r\n";
  const std::u16string clip = header + u"\r\n" + UTF8ToWide(text);
  SetClipboardText(clip, clip.size());
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000}));
  // Refused files do not stop the paste: it succeeds and the slide arrives.
  ASSERT_TRUE(PasteSlides(Host(project.Get())));
  ASSERT_EQ(project->GetSlides()->GetCount(), 2);

  std::vector<std::string> copied;
  const std::filesystem::path resources = WideToUTF8(project->GetResourceFolder(false));
  // The folder need not exist, and the iterator throws on a missing one.
  if (std::filesystem::exists(resources))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(resources))
      if (entry.is_regular_file()) copied.push_back(test::ReadBytes(entry.path().string()));
  EXPECT_EQ(copied, std::vector<std::string>{"effect picture"});
  // The reference has to be gone as well as the file: the saved project must not even name the
  // secret path.
  const std::string saved = test::SavedProjectText(project.Get());
  EXPECT_EQ(saved.find("secret"), std::string::npos) << saved;
}

}  // namespace
}  // namespace slm
