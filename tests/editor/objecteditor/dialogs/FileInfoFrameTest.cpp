// The file information rows against what outside tools say of the same files, made at test time:
// ffprobe for containers, codecs, durations, frame rates, sizes and audio streams, exiftool for the
// EXIF and IPTC fields it wrote. Files that cannot be read keep their rows empty.
#include "editor/objecteditor/dialogs/FileInfoFrame.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "document/project/SlmProjectDefaults.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

// The rows as "key=value" lines in order, groups as "[key caption]".
std::vector<std::string> Lines(const std::vector<TFileInfoRow>& rows) {
  // Serves the SCOPED_TRACE calls, so that a failed expectation prints the full list of rows with
  // it.
  std::vector<std::string> lines;
  for (const TFileInfoRow& row : rows)
    lines.push_back(row.Group ? "[" + WideToUTF8(row.Key) + " " + WideToUTF8(row.Caption) + "]"
                              : WideToUTF8(row.Key) + "=" + WideToUTF8(row.Value));
  return lines;
}

// The value of the first row of that key after the group of that key ("" for any group); "<none>".
std::string ValueOf(const std::vector<TFileInfoRow>& rows, const std::string& key, const std::string& group = "",
                    int32_t groupOccurrence = 1) {
  // With no group asked for, this starts true and stays true, so rows under any group count.
  bool inGroup = group.empty();
  int32_t seen = 0;
  for (const TFileInfoRow& row : rows) {
    if (row.Group) {
      // Each group row decides anew whether the rows after it count, so a different group ends the
      // match. For the second group "17", the first one raises seen to 1 and does not match, the
      // next raises it to 2 and does, and a third would not.
      if (!group.empty()) inGroup = WideToUTF8(row.Key) == group && ++seen == groupOccurrence;
      continue;
    }
    if (inGroup && WideToUTF8(row.Key) == key) return WideToUTF8(row.Value);
  }
  // Differs from an empty value on purpose: a check for "" fails when the row is missing
  // altogether.
  return "<none>";
}

int32_t GroupCount(const std::vector<TFileInfoRow>& rows, const std::string& key) {
  int32_t count = 0;
  for (const TFileInfoRow& row : rows) count += row.Group && WideToUTF8(row.Key) == key ? 1 : 0;
  return count;
}

// A codec name with case and punctuation set aside ("H.264" and ffprobe's "h264" agree).
std::string Plain(const std::string& name) {
  // The casts to unsigned char are needed because isalnum and tolower are undefined for negative
  // char values.
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// exiftool's values of the tags ("Tag: value" lines of "-s -s"), read at once.
std::map<std::string, std::string> Exiftool(const std::vector<std::string>& tags, const std::string& file) {
  std::vector<std::string> args{"exiftool", "-s", "-s"};
  for (const std::string& tag : tags) args.push_back("-" + tag);
  args.push_back(file);
  const std::string text = test::RunOutput(args);
  std::map<std::string, std::string> values;
  size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline runs to the end of the text; at then passes the size and the
    // loop ends.
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t colon = line.find(": ");
    // Split at the first colon followed by a space, so colons inside a value survive:
    // "DateTimeOriginal: 2020:01:02 03:04:05" keeps the whole date and time. Lines without that
    // separator are dropped.
    if (colon != std::string::npos) values[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return values;
}

class FileInfoRows : public ::testing::Test {
 protected:
  // Each test gets a fixture object of its own, and with it a directory of its own.
  test::TempDir dir;
};

TEST_F(FileInfoRows, VideoRowsEqualFfprobeAndTwoAudioStreamsShowTwoGroupsWithoutTags) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const std::string file = dir / "clip.mp4";
  // Three inputs, a test picture and two tones, are mapped one by one, because ffmpeg by default
  // keeps a single audio stream. The video becomes stream 0 and the tones streams 1 and 2. The
  // title is there so that the file has a tag that could be shown.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1440x1080:rate=5:duration=1", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=1", "-f", "lavfi", "-i", "sine=frequency=880:duration=1:sample_rate=48000",
                            "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                            "yuv420p", "-c:a", "aac", "-b:a", "96k", "-metadata:s:a:0", "language=eng",
                            "-metadata:s:a:1", "language=fra", "-metadata", "title=Holidays", file}));
  auto probe = test::Probe(file);
  const std::vector<TFileInfoRow> rows = BuildFileInfoRows(UTF8ToWide(file), kFileInfoVideo);
  SCOPED_TRACE(::testing::PrintToString(Lines(rows)));

  EXPECT_EQ(ValueOf(rows, "2", "1"), "clip.mp4");
  EXPECT_EQ(ValueOf(rows, "4", "1"), dir.Path());
  EXPECT_EQ(ValueOf(rows, "12", "11"), probe["format.format_name"]) << "a long container name stands as it is";
  EXPECT_EQ(Plain(ValueOf(rows, "18", "13")), Plain(probe["streams.stream.0.codec_name"]));
  // ffprobe gives seconds as text; "1.000000" becomes 1000 ms. Rounding keeps a binary fraction
  // just below a whole millisecond from losing one.
  const int64_t ms = std::llround(std::stod(probe["streams.stream.0.duration"]) * 1000);
  EXPECT_EQ(ValueOf(rows, "14", "13"), WideToUTF8(FormatTimeHMS(ms)));
  EXPECT_EQ(ValueOf(rows, "15", "13"), probe["streams.stream.0.width"] + " x " + probe["streams.stream.0.height"]);
  char rate[32];
  // ffprobe writes the rate as a fraction, while the row has three decimals: 5/1 must show as
  // 5.000.
  std::snprintf(rate, sizeof rate, "%.3f", test::RateOf(probe["streams.stream.0.r_frame_rate"]));
  EXPECT_EQ(ValueOf(rows, "16", "13"), rate);
  EXPECT_EQ(ValueOf(rows, "21", "13"), "Progressive");
  // Both sides divided by 360 give 4 and 3.
  EXPECT_EQ(ValueOf(rows, "38", "13"), "4 : 3") << "1440 x 1080";

  // An assertion rather than an expectation, because the checks of the single streams below need
  // both groups.
  ASSERT_EQ(GroupCount(rows, "17"), 2);
  int32_t group = 0;
  for (const TFileInfoRow& row : rows)
    if (row.Group && row.Key == u"17") {
      // Captions are numbered from 1 in row order; group is raised once for each audio group met.
      EXPECT_EQ(WideToUTF8(row.Caption), "Audio stream " + std::to_string(++group));
    }
  // The same number serves twice: as the occurrence of the audio group and as ffprobe's stream
  // index. That works because the video takes index 0.
  for (int32_t stream = 1; stream <= 2; ++stream) {
    SCOPED_TRACE(stream);
    const std::string prefix = "streams.stream." + std::to_string(stream) + ".";
    EXPECT_EQ(ValueOf(rows, "24", "17", stream), probe[prefix + "tags.language"]);
    EXPECT_EQ(Plain(ValueOf(rows, "18", "17", stream)), Plain(probe[prefix + "codec_name"]));
    EXPECT_EQ(ValueOf(rows, "19", "17", stream), probe[prefix + "channels"]);
    EXPECT_EQ(ValueOf(rows, "20", "17", stream), probe[prefix + "sample_rate"] + " Hz");
    // ffprobe reports bits per second, and the integer division cuts the rest off: 96500 would
    // show as 96 kbit/s.
    EXPECT_EQ(ValueOf(rows, "36", "17", stream), std::to_string(std::stoll(probe[prefix + "bit_rate"]) / 1000) + " kbit/s");
  }
  // The title written above makes this count: the file has a tag, and still no group for it
  // appears.
  EXPECT_EQ(GroupCount(rows, "33"), 0) << "no tag group beside two audio streams";
}

TEST_F(FileInfoRows, OneSoundStreamShowsItsTagsInTheDialogsOrder) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const std::string file = dir / "song.mp3";
  // The tags are given in a different order from the one expected below, so rows that merely
  // followed the command line would fail.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame", "-metadata",
                            "title=Evening", "-metadata", "artist=The Band", "-metadata", "album=Live",
                            "-metadata", "date=2021", "-metadata", "track=3", "-metadata", "genre=Jazz", file}));
  auto probe = test::Probe(file);
  const std::vector<TFileInfoRow> rows = BuildFileInfoRows(UTF8ToWide(file), kFileInfoAudio);
  SCOPED_TRACE(::testing::PrintToString(Lines(rows)));
  EXPECT_EQ(GroupCount(rows, "11"), 0) << "no video";
  EXPECT_EQ(ValueOf(rows, "3", "1"), "Sound");
  ASSERT_EQ(GroupCount(rows, "17"), 1);
  EXPECT_EQ(ValueOf(rows, "20", "17"), probe["streams.stream.0.sample_rate"] + " Hz");
  std::vector<std::string> tags;
  bool inTags = false;
  for (const TFileInfoRow& row : rows) {
    // Rows are gathered from the tag group up to the next group row. Comparing the whole list
    // checks the order and also that no further tag row slips in.
    if (row.Group) inTags = row.Key == u"33";
    else if (inTags) tags.push_back(WideToUTF8(row.Key) + "=" + WideToUTF8(row.Value));
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"26=" + probe["format.tags.artist"], "29=" + probe["format.tags.album"],
                                            "30=" + probe["format.tags.date"], "25=" + probe["format.tags.title"],
                                            "31=" + probe["format.tags.track"], "32=" + probe["format.tags.genre"]}));
}

TEST_F(FileInfoRows, PictureRowsEqualExiftoolsExifAndIptcFields) {
  SLM_REQUIRE_TOOLS("convert", "exiftool");
  const std::string file = dir / "photo.jpg";
  ASSERT_EQ(test::RunTool({"convert", "-size", "300x200", "xc:#336699", file}), 0);
  // The By-line is given twice to store a repeated dataset. Without -overwrite_original, exiftool
  // would leave a backup copy beside the picture.
  ASSERT_EQ(test::RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Acme", "-Model=Z 100", "-Artist=Ann Lee",
                           "-Copyright=(c) Ann", "-ImageDescription=Harbour", "-Software=Darkroom 2",
                           "-DateTimeOriginal=2020:01:02 03:04:05", "-ISO=200", "-ExposureTime=1/250", "-FNumber=5.6",
                           "-IPTC:Headline=Boats", "-IPTC:City=Porto", "-IPTC:By-line=Bob", "-IPTC:By-line=Carl",
                           "-IPTC:Country-PrimaryLocationName=Portugal", "-IPTC:Credit=Agency", file}),
            0);
  const std::vector<TFileInfoRow> rows = BuildFileInfoRows(UTF8ToWide(file), kFileInfoPicture);
  SCOPED_TRACE(::testing::PrintToString(Lines(rows)));
  // The format string has the same form as the row, so the two texts compare directly: 300 x 200.
  EXPECT_EQ(ValueOf(rows, "15", "34"), test::RunOutput({"identify", "-format", "%w x %h", file}));
  // Suffix is what the row adds to exiftool's value: an exposure of 1/250 must show as "1/250
  // seconds".
  struct Case {
    const char* Key;
    const char* Tag;
    const char* Suffix;
  };
  const Case exif[] = {{"101", "Make", ""},           {"102", "Model", ""},       {"110", "Artist", ""},
                       {"104", "Copyright", ""},      {"100", "ImageDescription", ""}, {"109", "Software", ""},
                       {"106", "DateTimeOriginal", ""}, {"126", "ISO", ""},     {"111", "ExposureTime", " seconds"},
                       {"114", "FNumber", ""}};
  std::vector<std::string> tags;
  for (const Case& c : exif) tags.push_back(c.Tag);
  // The By-line is left out here, since exiftool joins repeated values into one text while the row
  // shows the first; it is checked by itself at the end.
  for (const char* tag : {"Headline", "City", "Country-PrimaryLocationName", "Credit"}) tags.push_back(tag);
  std::map<std::string, std::string> told = Exiftool(tags, file);
  for (const Case& c : exif) EXPECT_EQ(ValueOf(rows, c.Key, "99"), told[c.Tag] + c.Suffix) << c.Tag;
  // No orientation was written to the file; the picture is 300 wide and 200 high.
  EXPECT_EQ(ValueOf(rows, "103", "99"), "Landscape");
  const Case iptc[] = {{"210", "Headline", ""}, {"205", "City", ""}, {"208", "Country-PrimaryLocationName", ""},
                       {"211", "Credit", ""}};
  for (const Case& c : iptc) EXPECT_EQ(ValueOf(rows, c.Key, "200"), told[c.Tag] + c.Suffix) << c.Tag;
  // A repeated dataset shows its first value.
  EXPECT_EQ(ValueOf(rows, "203", "200"), "Bob");
}

TEST_F(FileInfoRows, APictureWithoutMetadataShowsItsSizeAlone) {
  SLM_REQUIRE_TOOLS("convert");
  const std::string file = dir / "plain.jpg";
  // -strip removes profiles and comments, so neither the EXIF group nor the IPTC group has
  // anything to show.
  ASSERT_EQ(test::RunTool({"convert", "-size", "3000x2000", "xc:gray", "-strip", file}), 0);
  const std::vector<TFileInfoRow> rows = BuildFileInfoRows(UTF8ToWide(file), kFileInfoPicture);
  SCOPED_TRACE(::testing::PrintToString(Lines(rows)));
  EXPECT_EQ(ValueOf(rows, "15", "34"), "3000 x 2000");
  EXPECT_EQ(GroupCount(rows, "99"), 0);
  EXPECT_EQ(GroupCount(rows, "200"), 0);
  EXPECT_NE(ValueOf(rows, "7", "1"), "") << "the last-write time";
}

// A file gone by the time the rows are read, and files the video library cannot open: the
// general rows stay, empty where nothing could be read; nothing asserts.
TEST_F(FileInfoRows, FilesThatCannotBeReadKeepTheirRowsEmpty) {
  // The file is not created at any point, so the path leads nowhere.
  const std::vector<TFileInfoRow> gone = BuildFileInfoRows(UTF8ToWide(dir / "gone.jpg"), kFileInfoPicture);
  SCOPED_TRACE(::testing::PrintToString(Lines(gone)));
  for (const char* key : {"5", "6", "7"}) EXPECT_EQ(ValueOf(gone, key, "1"), "") << key;
  // The size row is the exception: it shows zeros instead of an empty text.
  EXPECT_EQ(ValueOf(gone, "15", "34"), "0 x 0");

  const std::string damaged = dir / "damaged.mp4";
  // 4096 equal bytes under a video extension: the file exists and has a length, but no container
  // can be recognised in it.
  test::WriteBytes(damaged, std::string(4096, '\x17'));
  const std::vector<TFileInfoRow> rows = BuildFileInfoRows(UTF8ToWide(damaged), kFileInfoVideo);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(GroupCount(rows, "1"), 1);
  // Counts cannot be negative, so a sum of 0 means that neither group is there.
  EXPECT_EQ(GroupCount(rows, "11") + GroupCount(rows, "17"), 0) << "nothing the library could not read";
  // This row was empty for the missing file. Here the file exists, so its general information is
  // filled in although the video library fails.
  EXPECT_EQ(ValueOf(rows, "5", "1").empty(), false);
}

TEST(FileInfoTexts, ContainerNamesAndAspects) {
  struct Case {
    const char* Format;
    const char16_t* Shown;
  };
  // Names without a short form pass through unchanged, lower case included, as mpegts and the long
  // list of the mov family show.
  const Case names[] = {{"matroska,webm", u"MKV"}, {"matroska", u"MKV"}, {"avi", u"AVI"}, {"mpegts", u"mpegts"},
                        {"flv", u"FLV"}, {"mov,mp4,m4a,3gp,3g2,mj2", u"mov,mp4,m4a,3gp,3g2,mj2"}};
  for (const Case& c : names) EXPECT_EQ(ContainerDisplayName(c.Format), c.Shown) << c.Format;
  // With 1 as the first argument the answer is 16 : 9 although the size is 4 : 3. With 0 the size
  // is reduced: 1280 x 720 divided by 80 gives 16 : 9, and 720 x 576 divided by 144 gives 5 : 4. A
  // width of 0 gives an empty text.
  EXPECT_EQ(AspectDisplayText(1, 1440, 1080), u"16 : 9");
  EXPECT_EQ(AspectDisplayText(0, 1440, 1080), u"4 : 3");
  EXPECT_EQ(AspectDisplayText(0, 1280, 720), u"16 : 9");
  EXPECT_EQ(AspectDisplayText(0, 720, 576), u"5 : 4");
  EXPECT_EQ(AspectDisplayText(0, 0, 576), u"");
}

TEST(FileInfoTexts, KindsFollowTheExtension) {
  // The upper-case extension checks that case does not matter.
  EXPECT_EQ(FileInfoKindOf(u"/a/b.MP4"), kFileInfoVideo);
  EXPECT_EQ(FileInfoKindOf(u"/a/b.mp3"), kFileInfoAudio);
  EXPECT_EQ(FileInfoKindOf(u"/a/b.jpg"), kFileInfoPicture);
}

}  // namespace
}  // namespace slm
