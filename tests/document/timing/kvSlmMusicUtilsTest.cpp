/*
 * Checks the sound tracks of a show: where items start, how tracks and options are stored, and how
 * items follow slides. Loading turns each item's duration, overlap or pause into a start time,
 * counted from the end of the item before it or from a linked slide. Saving works the other way
 * and derives overlap and pause from the starts, so most tests save and load again and compare the
 * starts. TTrackListAuto adds the slide times and links, which are set here before the items are
 * loaded so that GUIDs can be matched. Renewing GUIDs works on the stored objects without a track
 * list.
 */
#include "document/timing/kvSlmMusicUtils.h"

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

// A Music object read from its stored children.
TIniFile* MusicDocument(const std::string& children) {
  return test::LoadIniText("[Main]\r\nobject Music:Music\r\n" + children + "end\r\n\r\n");
}

TIniObject* MusicOf(TIniFile* document) { return document->FindSection(u"Main")->FirstObject(); }

// The callback could supply two numbers for a file; by returning false it declines, so the lengths
// come from the stored Duration keys and no sound file is needed. The caller adopts the list.
TTrackList* PlainTracks() {
  return New<TTrackList>([](const std::u16string&, int32_t&, int32_t&) { return false; });
}

// The name serves as object name and file name, so a test can find an item in the tree by the
// letter it gave.
std::string Item(const std::string& name, const std::string& keys) {
  return "    object " + name + ":TMusicItem\r\n      FileName=/s/" + name + ".mp3\r\n" + keys + "    end\r\n";
}

std::vector<int32_t> StartsOf(TTrackFileList* track) {
  std::vector<int32_t> starts;
  for (const TTrackFile& item : track->Items) starts.push_back(item.Start);
  return starts;
}

TEST(SoundTracks, ItemsFollowEachOtherWithPausesAndOverlaps) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(MusicDocument(
      "  object Comments:TMusicTrack\r\n" + Item("a", "      Duration=3000\r\n") + "  end\r\n"
      "  object Comments:TMusicTrack\r\n" +
      Item("b", "      Duration=4000\r\n      Cross=9000\r\n") +               // overlaps more than there is
      Item("c", "      Duration=2000\r\n      Cross=1000\r\n") +
      Item("d", "      Duration=1000\r\n      CrossMode=1\r\n      Pause=500\r\n") + "  end\r\n"));
  TRef<TTrackList> tracks = TRef<TTrackList>::Adopt(PlainTracks());
  EXPECT_TRUE(tracks->LoadFromIni(MusicOf(document.Get()), false));
  ASSERT_EQ(tracks->Count(), 2);
  EXPECT_TRUE(tracks->GetTrack(0)->IsComments);
  EXPECT_FALSE(tracks->GetTrack(1)->IsComments);  // only the first comments track counts
  // Nothing precedes b, so its overlap has no effect and it starts at 0. It ends at 4000, c starts
  // 1000 earlier at 3000 and ends at 5000, and d waits 500 and starts at 5500.
  EXPECT_EQ(StartsOf(tracks->GetTrack(1)), (std::vector<int32_t>{0, 3000, 5500}));
  // The end of d, 5500 + 1000; the other track ends at 3000.
  EXPECT_EQ(tracks->LongestEnd, 6500);
  EXPECT_EQ(tracks->GetTrack(1)->Items[0].Volume, 100);

  // Saved and loaded again, every item keeps its start; an item that follows without a gap is
  // written without CrossMode, Cross or Pause.
  tracks->SaveToIni(MusicOf(document.Get()));
  // Saving names tracks and items by their index, so Comments and c from the loaded text are now
  // Track1 and Item1.
  TIniObject* saved = MusicOf(document.Get())->FindObject(u"Track1");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->FindObject(u"Item1")->FindKey(u"Cross")->GetValue(), u"1000");
  TRef<TTrackList> again = TRef<TTrackList>::Adopt(PlainTracks());
  EXPECT_TRUE(again->LoadFromIni(MusicOf(document.Get()), false));
  EXPECT_EQ(StartsOf(again->GetTrack(1)), (std::vector<int32_t>{0, 3000, 5500}));
  TIniObject* first = saved->FindObject(u"Item0");
  for (const char16_t* key : {u"CrossMode", u"Cross", u"Pause"}) EXPECT_EQ(first->FindKey(key), nullptr);

  // Leaving out the second of three places the third relative to the end of the first.
  tracks->SaveToIni(MusicOf(document.Get()), [](TTrackFileList* track, int32_t item) {
    return track->IsComments || item != 1;
  });
  TRef<TTrackList> filtered = TRef<TTrackList>::Adopt(PlainTracks());
  filtered->LoadFromIni(MusicOf(document.Get()), false);
  EXPECT_EQ(StartsOf(filtered->GetTrack(1)), (std::vector<int32_t>{0, 5500}));
}

TEST(SoundTracks, OptionsAreWrittenOnlyWhenSet) {
  struct Case {
    bool Repeat;
    int32_t MuteVolume;
    bool Written;
  };
  // No repeat and a mute volume of 100 are the defaults, and just that pair writes no Options
  // object. A volume of 0 is a real setting and has to be written.
  const Case cases[] = {{true, 30, true}, {false, 100, false}, {false, 0, true}, {true, 100, true}};
  for (const Case& c : cases) {
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(MusicDocument(""));
    TRef<TTrackList> tracks = TRef<TTrackList>::Adopt(PlainTracks());
    tracks->Repeat = c.Repeat;
    tracks->MuteVolume = c.MuteVolume;
    tracks->SaveToIni(MusicOf(document.Get()));
    TIniObject* options = MusicOf(document.Get())->FindObject(u"Options");
    EXPECT_EQ(options != nullptr, c.Written) << c.MuteVolume;
    // Read into a fresh list, so the case without an Options object shows the defaults coming
    // back.
    TRef<TTrackList> read = TRef<TTrackList>::Adopt(PlainTracks());
    EXPECT_TRUE(read->LoadFromIni(MusicOf(document.Get()), false));
    EXPECT_EQ(read->Repeat, c.Repeat) << c.MuteVolume;
    EXPECT_EQ(read->MuteVolume, c.MuteVolume);
  }
}

TEST(SoundTracks, EmptyTracksAreRemovedByMode) {
  struct Case {
    int32_t Mode;
    int32_t Removed;
    int32_t Left;
  };
  // Tracks 1, 3 and 4 are empty. Mode 0 removes all three, mode 1 leaves one of them, and mode 2
  // removes nothing.
  const Case cases[] = {{1, 2, 3}, {0, 3, 2}, {2, 0, 5}};
  for (const Case& c : cases) {
    TRef<TTrackList> tracks = TRef<TTrackList>::Adopt(PlainTracks());
    for (int32_t k = 0; k < 5; ++k) {
      TTrackFileList* track = tracks->AddTrack();
      if (k == 0 || k == 2) track->AddItem();
    }
    EXPECT_EQ(tracks->RemoveEmptyTracks(c.Mode), c.Removed) << c.Mode;
    EXPECT_EQ(tracks->Count(), c.Left) << c.Mode;
  }
}

TEST(SoundTracks, LinkedItemsStartWithTheirSlides) {
  TRef<TTrackListAuto> tracks = MakeRef<TTrackListAuto>();
  tracks->SetSlideCount(3);
  tracks->SetSlideTimes({0, 4000, 9000}, 3);
  // The result tells whether the slide's text changed: setting an empty text on slide 0, which had
  // none, gives false.
  EXPECT_TRUE(tracks->SetSlideLinks(1, u"{B}"));
  EXPECT_TRUE(tracks->SetSlideLinks(2, u"no brace"));  // no link, but the slide's text
  EXPECT_EQ(tracks->GetSlideLinks(2), u"no brace");
  EXPECT_FALSE(tracks->SetSlideLinks(0, u""));
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(MusicDocument(
      "  object Track0:TMusicTrack\r\n" + Item("a", "      GUID={A}\r\n      Duration=1000\r\n") +
      Item("b", "      GUID={B}\r\n      Duration=2000\r\n      CrossMode=1\r\n      Pause=250\r\n") +
      Item("c", "      GUID=no brace\r\n      Duration=500\r\n") + "  end\r\n"));
  EXPECT_TRUE(tracks->LoadFromIni(MusicOf(document.Get()), false));
  TTrackFileList* track = tracks->GetTrack(0);
  // The link puts b at the start of slide 1 plus its pause, 4000 + 250; after a alone it would be
  // at 1250. It lasts 2000, so c follows at 6250. The GUID of c equals the text of slide 2, but
  // without a brace it is no link.
  EXPECT_EQ(StartsOf(track), (std::vector<int32_t>{0, 4250, 6250}));
  EXPECT_EQ(track->Items[1].LinkedSlide, 1);
  EXPECT_EQ(track->Items[2].LinkedSlide, -1);
  EXPECT_TRUE(tracks->HasLinked);

  // Unlinked, the item keeps its start: its offset becomes a pause after the item before it.
  EXPECT_TRUE(tracks->RelinkItem(track, 1, -1));
  EXPECT_EQ(track->Items[1].LinkedSlide, -1);
  EXPECT_EQ(track->Items[1].Start, 4250);
  EXPECT_EQ(track->Items[1].CrossMode, 1);
  // The start of 4250 less the end of a at 1000.
  EXPECT_EQ(track->Items[1].Pause, 3250);
  // Linked to the last slide, it starts there and the item after it follows.
  EXPECT_TRUE(tracks->RelinkItem(track, 1, 2));
  tracks->RecomputeTrack(track);
  EXPECT_EQ(track->Items[1].LinkedSlide, 2);
  // The start is still the 4250 from before the relink, although slide 2 begins at 9000; c follows
  // 2000 later.
  EXPECT_EQ(track->Items[1].Start, 4250);
  EXPECT_EQ(track->Items[2].Start, 6250);
}

TEST(SoundTracks, GuidsAreRenewedAndNamesCompareInAsciiUpperCase) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(MusicDocument(
      "  object Track0:TMusicTrack\r\n" + Item("a", "      GUID={A}\r\n") + Item("b", "      GUID={B}\r\n") + "  end\r\n"));
  const std::u16string guids = RenewMusicItemGuids(MusicOf(document.Get()));
  // Two GUIDs of 38 characters run together without a separator, in the order of the items.
  EXPECT_EQ(guids.size(), 76u);
  TIniObject* track = MusicOf(document.Get())->FindObject(u"Track0");
  EXPECT_NE(ReadString(track->FindObject(u"a"), u"GUID", u""), u"{A}");
  EXPECT_EQ(guids.substr(0, 38), ReadString(track->FindObject(u"a"), u"GUID", u""));
  // The accented letter is two bytes in UTF-8, and each byte outside ASCII is replaced, hence two
  // question marks.
  EXPECT_EQ(UpperCaseAscii("TMusic\xc3\xa9", '?'), "TMUSIC??");
  EXPECT_TRUE(SameUpperAscii("TMUSICITEM", "TMusicItem"));
  // Equal up to the last letter: the length has to match too.
  EXPECT_FALSE(SameUpperAscii("TMUSICITEM", "TMusicItems"));
  test::InstallTextServices();  // the PNG loader
  ASSERT_NE(GetMusicIconImage(), nullptr);
}

}  // namespace
}  // namespace slm
