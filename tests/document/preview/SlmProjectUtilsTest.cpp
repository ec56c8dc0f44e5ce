/*
 * Checks helpers around projects: telling file kinds by extension, composing filters for file
 * dialogs, hash lists keyed by text, one-file preview projects and the built-in data items. File
 * kinds and dialog filters draw on the same extension lists, in which blanks separate the words. A
 * preview is built into a TFilePreviewInfo, whose Document the caller then owns and adopts.
 * Several tests replace global hooks for language, music duration or video support, and put the
 * earlier value back so that later tests are not affected.
 */
#include "document/preview/SlmProjectUtils.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/files/SlmMissingFiles.h"
#include "document/project/SlmSlides.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvUTF8.h"
#include "media/video/FFMpegVideoSource.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

TEST(ProjectUtils, FileKindsFollowTheExtensionLists) {
  struct Case {
    const char16_t* Name;
    bool Video, Audio, Picture, Gif;
  };
  // Only the extension of the last path part counts, in any letter case, so "/a.mp4/text.txt" is
  // no video. A gif is both a picture and a gif.
  const Case cases[] = {
      {u"/a/clip.MP4", true, false, false, false},   {u"/a/clip.m2ts", true, false, false, false},
      {u"/a/song.Mp3", false, true, false, false},   {u"/a/photo.JPEG", false, false, true, false},
      {u"/a/anim.gif", false, false, true, true},    {u"/a/noext", false, false, false, false},
      {u"/a.mp4/text.txt", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsVideoFileName(c.Name), c.Video) << WideToUTF8(c.Name);
    EXPECT_EQ(IsAudioFileName(c.Name), c.Audio) << WideToUTF8(c.Name);
    EXPECT_EQ(IsPictureFileName(c.Name), c.Picture) << WideToUTF8(c.Name);
    EXPECT_EQ(IsGifFile(c.Name), c.Gif) << WideToUTF8(c.Name);
  }
  EXPECT_TRUE(IsIcoFile(u"x.Ico"));
  EXPECT_TRUE(IsEffectFileName(u"glow.SLMEFF"));
  // The result is the zero-based position of the word in the list, or -1 when no word matches in
  // full.
  EXPECT_EQ(ExtIndexInList(u"a.mov", u"avi mpg mov"), 2);
  EXPECT_EQ(ExtIndexInList(u"a.mo", u"avi mpg mov"), -1);
}

TEST(DialogFilters, ExtensionIndexComparesWholeExtensionsIgnoringCase) {
  struct Case {
    const char16_t* Name;
    const char16_t* List;
    int32_t Index;
  };
  // An empty extension matches nothing, not even between two blanks, and a dot in a folder name is
  // not taken for one. The literal holding \x01 is split because the "c" after it would otherwise
  // be read as another hex digit. Comparison goes beyond ASCII: capital sigma matches the small
  // one.
  const Case cases[] = {
      {u"C:\\a\\Photo.JPG", kPictureExtList, 4},
      {u"C:\\a.b\\readme", kPictureExtList, -1},
      {u"C:\\a.b\\readme", kVideoExtList, -1},
      {u"x.", kAudioExtList, -1},
      {u"x.", u"a  b", -1},
      {u"x.mp", kAudioExtList, -1},  // lengths must agree: no prefix of mp3
      {u"x.mp33", kAudioExtList, -1},
      {u"/v/clip.F4V", kVideoExtList, 20},
      {u"/p/profile.ICM", kColorProfileExtList, 1},
      {u"x.b", u"  a \t\t b\r\nc ", 1},  // any run of characters up to code 32 separates
      {u"x.c", u"a\tb \x01" u"c", 2},
      {u"x.\u00c9T\u00c9", u"jpg \u00e9t\u00e9", 1},  // Unicode case folding
      {u"x.\u03a3", u"\u03c3", 0},
      {u"x.jpg", u"", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtIndexInList(c.Name, c.List), c.Index) << WideToUTF8(c.Name) << " in \"" << WideToUTF8(c.List) << "\"";
}

TEST(DialogFilters, ListWordsAndPatternsSkipEveryRunOfBlanks) {
  const std::u16string list = u"\t a  bc\r\n\x1f d ";
  std::vector<std::u16string> words;
  // Position and length carry the scan from one call to the next, so both start at zero and must
  // not be changed in between.
  size_t position = 0;
  size_t length = 0;
  while (NextListWord(list, position, length)) words.push_back(list.substr(position, length));
  EXPECT_EQ(words, (std::vector<std::u16string>{u"a", u"bc", u"d"}));
  // Asking again after the end still gives false.
  EXPECT_FALSE(NextListWord(list, position, length));
  EXPECT_EQ(ExtListToPatterns(list), u"*.a;*.bc;*.d");
  EXPECT_EQ(ExtListToPatterns(u"a b"), ExtListToPatterns(u"a \t  b"));
  // A list without words gives no pattern at all, so no stray "*." appears.
  EXPECT_EQ(ExtListToPatterns(u""), u"");
  EXPECT_EQ(ExtListToPatterns(u"  \t "), u"");
}

TEST(DialogFilters, EveryKindGivesItsCaptionAndPatterns) {
  struct Case {
    int Kind;
    const char16_t* Filter;
  };
  // A filter is a caption and its patterns with "|" between them. Kinds are cast from plain
  // numbers so that values without a filter of their own, such as 13 and 255, can be tried; they
  // fall back to all files.
  const Case cases[] = {
      {0, u"All Files|*.*"},
      {1, u"Graphic Files|*.bmp;*.png;*.gif;*.jpeg;*.jpg;*.jpe;*.jfif;*.kvgfx"},
      {2, u"Audio Files|*.mp3;*.wma;*.ogg;*.wav"},
      {3, u"Video Files|*.avi;*.mpg;*.mpeg;*.mpe;*.mp2;*.mov;*.mp4;*.mkv;*.divx;*.xvid;*.3gp;*.wmv;*.flv;*.rm;*.ram;"
          u"*.rmvb;*.mts;*.m2ts;*.m2v;*.m2t;*.f4v"},
      {4, u"All Supported|*.bmp;*.png;*.gif;*.jpeg;*.jpg;*.jpe;*.jfif;*.kvgfx;*.avi;*.mpg;*.mpeg;*.mpe;*.mp2;*.mov;"
          u"*.mp4;*.mkv;*.divx;*.xvid;*.3gp;*.wmv;*.flv;*.rm;*.ram;*.rmvb;*.mts;*.m2ts;*.m2v;*.m2t;*.f4v"},
      {5, u"Effect Files|*.slmf"},
      {6, u"Zip archives|*.zip"},
      {7, u"Effect Files|*.slmeff"},
      {8, u"All Supported|*.zip;*.slmf;*.slmeff"},
      {9, u"Applications|*.exe"},
      {10, u"Slidemill Projects|*.slm"},
      {11, u"ScreenSavers|*.scr"},
      {12, u"Color Profiles|*.icc;*.icm"},
      {13, u"All Files|*.*"},
      {255, u"All Files|*.*"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetDialogFilter(static_cast<TDialogFilterKind>(c.Kind)), c.Filter) << "kind " << c.Kind;
  // Several kinds are joined in the order given, as caption and pattern pairs.
  EXPECT_EQ(BuildDialogFilter({kFilterPictures, kFilterAllFiles}),
            u"Graphic Files|*.bmp;*.png;*.gif;*.jpeg;*.jpg;*.jpe;*.jfif;*.kvgfx|All Files|*.*");
  EXPECT_EQ(BuildDialogFilter({kFilterZip, kFilterAudio}), u"Zip archives|*.zip|Audio Files|*.mp3;*.wma;*.ogg;*.wav");
  // An empty list still gives a usable filter for all files.
  EXPECT_EQ(BuildDialogFilter({}), u"All Files|*.*");
}

TEST(DialogFilters, CaptionsComeFromTheLanguageTexts) {
  // The hook is global, and other tests here expect the English captions, so it is put back at the
  // end.
  TLanguageHook saved = LanguageHook;
  std::vector<std::u16string> asked;
  LanguageHook = [&](const std::u16string& section, const std::u16string& key, std::u16string& text,
                     const std::u16string& def) {
    asked.push_back(section + u"/" + key);
    text = key == u"OpenDialogVideo" ? u"Filme" : def;
  };
  EXPECT_EQ(BuildDialogFilter({kFilterVideo, kFilterProjects}).substr(0, 6), u"Filme|");
  // One caption is looked up for each kind, in order; the second lookup simply returns the
  // default.
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"Messages/OpenDialogVideo", u"Messages/SaveDialogSlm"}));
  LanguageHook = saved;
}

TEST(DialogFilters, MissingTransitionsAreLookedForAsEffectFiles) {
  auto saved = EffectFilesFilterHook;
  // This installs the hook through which the missing files get their filter, so it has to run
  // before DialogFilter is asked.
  InstallDialogFilters();
  TRef<TSlmMissingFiles> state =
      MakeRef<TSlmMissingFiles>(std::vector<std::u16string>{u"D:\\Fx\\Glow.SLMEFF", u"D:\\a.jpg"}, true);
  // Only the first file, index 0, belongs to the transitions; the jpg falls into another group.
  ASSERT_EQ(state->GroupFiles(kMissingTransition), std::vector<int32_t>{0});
  EXPECT_EQ(state->DialogFilter(0), u"Effect Files|*.slmeff");
  EffectFilesFilterHook = saved;
}

TEST(ProjectUtils, TextKeyedIntegersAndBraceGroups) {
  TIntHashList list;
  // A list has to be initialised before it is used.
  IntHashInit(list);
  IntHashSetW(list, 7, u"caf\u00e9");
  // Setting an existing key replaces its value, so 7 gives way to 8.
  IntHashSetW(list, 8, u"caf\u00e9");
  EXPECT_EQ(IntHashGetW(list, u"caf\u00e9", -1), 8);
  // The three numbers are all 3: the value, the start counted from one, and the length. Characters
  // 3 to 5 of "xxabcxx" are "abc".
  IntHashSetRangeW(list, 3, u"xxabcxx", 3, 3);
  EXPECT_EQ(IntHashGetW(list, u"abc", -1), 3);
  EXPECT_TRUE(IntHashRemoveW(list, u"abc"));
  EXPECT_FALSE(IntHashRemoveW(list, u"abc"));

  struct Case {
    const char16_t* Text;
    int32_t Result;
    std::vector<const char16_t*> Keys;
  };
  // The result is the position, counted from one, where the text after the leading groups begins:
  // the "r" of "rest" is character 7. It is 0 when the groups use up the whole text and 1 when the
  // text does not begin with a group. An unclosed group is taken up to the end as a key.
  const Case cases[] = {
      {u"{A}{B}rest", 7, {u"{A}", u"{B}"}},
      {u"{A}{B}", 0, {u"{A}", u"{B}"}},
      {u"x{A}", 1, {}},
      {u"{A}{unclosed", 0, {u"{A}", u"{unclosed"}},
  };
  for (const Case& c : cases) {
    TIntHashList groups;
    IntHashInit(groups);
    EXPECT_EQ(IntHashAddBraceGroups(groups, 5, c.Text), c.Result) << WideToUTF8(c.Text);
    for (const char16_t* key : c.Keys) EXPECT_EQ(IntHashGetW(groups, key, -1), 5) << WideToUTF8(key);
    // The "{A}" behind the "x" must not have been added, since only groups at the very beginning
    // count.
    if (c.Keys.empty()) {
      EXPECT_EQ(IntHashGetW(groups, u"{A}", -1), -1);
    }
  }
}

class FilePreviewTest : public ::testing::Test {
 protected:
  // The duration hook is saved here and restored in TearDown, so a test may replace it without
  // cleaning up itself.
  void SetUp() override {
    test::ResetProgram();
    test::InstallTextServices();
    mSavedDuration = MusicDurationHook;
  }
  void TearDown() override { MusicDurationHook = mSavedDuration; }
  TempDir dir;

 private:
  std::function<int32_t(const std::u16string&)> mSavedDuration;
};

TEST_F(FilePreviewTest, APictureShowsForTwoAndAHalfSecondsAtItsOwnSize) {
  test::WriteBmp(dir / "photo.bmp", 40, 30, TRgbColor{1, 2, 3});
  int32_t width = 0, height = 0;
  GetPictureFileSize(dir.WPath("photo.bmp"), width, height);
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 30);
  TFilePreviewInfo info;
  info.BackColor = 0x00332211;  // red 0x11 in the low byte
  ASSERT_TRUE(BuildFilePreviewProject(dir.WPath("photo.bmp"), info, true));
  // The builder hands the document over as a plain pointer that carries a reference; adopting it
  // makes sure it is released.
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(info.Document);
  // A picture has no playing time of its own, so Duration is 0 although the slide is shown for
  // 2500 milliseconds.
  EXPECT_EQ(info.Duration, 0);
  EXPECT_EQ(info.Width, 40);
  EXPECT_EQ(info.Height, 30);
  test::ExpectKeyValues(document->FindSection(u"Main"),
                        {{u"opt_fcp", u"0"}, {u"opt_leftmouse", u"Pause"}, {u"opt_rightmouse", u"Exit"},
                         {u"opt_dblclick", u"Exit"}, {u"opt_okey", u"1"}, {u"opt_repeat", u"Stop"},
                         {u"opt_scr_fullfixedsize", u"1"}});
  // Red and blue change places on the way into the document: 0x00332211 is written as 0x112233.
  EXPECT_EQ(document->ReadInteger(u"Main", u"opt_bcolor", 0), 0x112233);
  EXPECT_EQ(document->ReadString(u"Times", u"opt_synchpos1", u""), u"2500");

  TFilePreviewInfo missing;
  EXPECT_FALSE(BuildFilePreviewProject(dir.WPath("gone.bmp"), missing, false));
  // On failure no document is left behind, so there is nothing to adopt.
  EXPECT_EQ(missing.Document, nullptr);
}

TEST_F(FilePreviewTest, SoundsLongerThanThreeSecondsGetTheNavigationBar) {
  // The content does not matter: the extension makes it a sound, and the hook below supplies the
  // duration.
  test::WriteBytes(dir / "song.mp3", "not decoded here");
  MusicDurationHook = [](const std::u16string&) { return 4000; };
  TFilePreviewInfo info;
  ASSERT_TRUE(BuildFilePreviewProject(dir.WPath("song.mp3"), info, false));
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(info.Document);
  EXPECT_EQ(info.Duration, 4000);
  // At 4000 milliseconds the sound passes the limit of three seconds, so the bar is switched on,
  // with pause as its only button.
  EXPECT_EQ(document->ReadString(u"Main", u"opt_fcp", u""), u"1");
  EXPECT_EQ(document->ReadString(u"Main", u"opt_newnavbuttons_count", u""), u"1");
  EXPECT_EQ(document->ReadString(u"Main", u"opt_newnavbutton1", u""), u"pause");
  TIniObject* music = document->FindSection(u"Main")->FindObject(u"Music");
  ASSERT_NE(music, nullptr);
  // The sound is placed as an item on a track inside the Music object of Main, not on the slide.
  TIniObject* item = music->FindObject(u"Track1")->FindObject(u"Item1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(ReadString(item, u"FileName", u""), dir.WPath("song.mp3"));
  EXPECT_EQ(ReadString(item, u"Duration", u""), u"4000");
}

TEST_F(FilePreviewTest, AShortVideoPlaysWithoutTheNavigationBar) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  InstallFrameSources();
  const std::string clip = dir / "clip.mp4";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "2", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", clip}));
  TFilePreviewInfo info;
  ASSERT_TRUE(BuildFilePreviewProject(UTF8ToWide(clip), info, false));
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(info.Document);
  // The tolerance of 80 milliseconds is two frames at 25 frames per second.
  EXPECT_NEAR(info.Duration, 2000, 80);
  EXPECT_EQ(info.Width, 160);
  EXPECT_EQ(info.Height, 120);
  EXPECT_EQ(document->ReadString(u"Main", u"opt_fcp", u""), u"0");

  const auto saved = VideoSupportHook;
  // The same clip was accepted a moment ago, so a refusal now can come only from this hook.
  VideoSupportHook = [](const std::u16string&) { return false; };
  TFilePreviewInfo refused;
  EXPECT_FALSE(BuildFilePreviewProject(UTF8ToWide(clip), refused, false));
  VideoSupportHook = saved;
}

TEST(ProjectUtils, ANewOneSlideProjectHasItsHistoryStarted) {
  test::ResetProgram();
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(NewOneSlideProject(3000));
  ASSERT_EQ(project->GetSlides()->GetCount(), 1);
  EXPECT_EQ(project->GetSlides()->GetItem(0)->GetDuration(), 3000);
  EXPECT_NE(project->GetUndo(), nullptr);
}

TEST(ProjectUtils, TheBuiltInItemsArePicturesAndTheCreditsText) {
  struct Case {
    int32_t Set, Index;
    const char* Head;
  };
  // The expected heads are the PNG signature, the "BM" that opens a bitmap file and the UTF-8 byte
  // order mark that opens the text item.
  const Case cases[] = {{1, 0, "\x89PNG"}, {1, 1, "BM"}, {1, 7, "\x89PNG"}, {2, 0, "\xef\xbb\xbf"},
                        {2, 1, "BM"},       {2, 5, "BM"}, {2, 7, "\x89PNG"}};
  // The sizes are asserted first because the cases index up to 7 without a check of their own.
  ASSERT_EQ(BuiltInDataItems1().size(), 8u);
  ASSERT_EQ(BuiltInDataItems2().size(), 8u);
  for (const Case& c : cases) {
    const TByteString& item = (c.Set == 1 ? BuiltInDataItems1() : BuiltInDataItems2())[static_cast<size_t>(c.Index)];
    // Only as many bytes as the expected head has are compared, so the rest of the item may change
    // freely.
    EXPECT_EQ(item.ToStdString().substr(0, std::string(c.Head).size()), c.Head) << c.Set << "/" << c.Index;
  }
}

}  // namespace
}  // namespace slm
