/*
 * Writes and reads the one-line text that carries an encoding job to the encoder process, and
 * works out the numbers and names that go into it. JoinEncoderString and ParseEncoderString have
 * to agree on the position of the fields; escaping keeps a "|" inside a text from shifting those
 * after it. Number texts pass through EncoderNumber, so a bad one becomes a default instead of an
 * exception. The output name functions test folders on the disk against the TOutputPlaces they are
 * given.
 */
#include "publish/video/SlmEncoderString.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "document/options/SlmProgram.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"

namespace slm {

namespace {

// An empty text gives one empty field, and a text that itself ends in "|" gives an empty last one:
// "a|" becomes "a" and "".
std::vector<std::u16string> SplitFields(const std::u16string& text) {
  std::vector<std::u16string> fields;
  size_t start = 0;
  // A final "|" is appended: a text without one still ends its last field.
  const std::u16string all = text + u"|";
  for (size_t at = all.find(u'|'); at != std::u16string::npos; at = all.find(u'|', start)) {
    fields.push_back(all.substr(start, at - start));
    start = at + 1;
  }
  return fields;
}

std::u16string Num(int32_t n) { return IntToStrW(n); }

// The folder as a prefix, one "/" at its end, folded for comparison.
std::u16string FolderKey(const std::u16string& folder) {
  return LowerCaseW(IncludeTrailingBackslashW(folder));
}

// The path with its links resolved as far as it exists: a folder reached through a link (the
// program's data folder often is one) is still the same folder.
std::u16string Resolved(const std::u16string& path) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::path(WideToUTF8(path)), error);
  return error ? path : UTF8ToWide(real.string());
}

// Folder and path are compared both as written and with links resolved, four pairings in all. The
// "/" at the end of the key keeps /data/show2 from counting as inside /data/show, while the folder
// itself does count.
bool LiesIn(const std::u16string& path, const std::u16string& folder) {
  if (folder.empty() || path.empty()) return false;
  for (const std::u16string& f : {folder, Resolved(folder)}) {
    const std::u16string key = FolderKey(f);
    for (const std::u16string& p : {path, Resolved(path)})
      if (FolderKey(p).compare(0, key.size(), key) == 0) return true;
  }
  return false;
}

}  // namespace

int32_t EncoderNumber(const std::u16string& text, int32_t def) {
  int32_t value = 0;
  // StrToIntW reports a bad text by throwing; turning that into the default lets callers pass
  // whatever an edit box or an ini holds.
  try {
    value = StrToIntW(TrimSpacesW(text));
  } catch (const EConvertError&) {
    return def;
  }
  return value;
}

// The "%" has to be escaped along with the "|": a name holding "%7C" is written as "%257C" and
// comes back as "%7C", not as "|".
std::u16string EscapeEncoderField(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'%') out += u"%25";
    else if (c == u'|') out += u"%7C";
    else out += c;
  }
  return out;
}

std::u16string UnescapeEncoderField(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  // One pass from left to right, where i skips the two code characters so that a "%" just produced
  // is not read again: "%257C" gives "%" and then the plain "7C". A "%" with fewer than two
  // characters after it is copied as it stands.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size()) {
      const std::u16string code = UpperCaseW(text.substr(i + 1, 2));
      if (code == u"25") {
        out += u'%';
        i += 2;
        continue;
      }
      if (code == u"7C") {
        out += u'|';
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::u16string JoinEncoderString(const TEncoderParams& p) {
  const bool service = p.Kind == kVideoService;
  const bool page = p.Kind == kVideoHtml5;
  // The position in this list is the field number, which ParseEncoderString uses as an index, so
  // both must change together. Fields 3 and 4 have two uses: the login and an empty text for a
  // service, the player's size for HTML5. For the other kinds they are empty.
  const std::u16string fields[kEncoderFieldCount] = {
      EscapeEncoderField(p.ProjectFile),
      Num(p.Kind),
      EscapeEncoderField(p.OutputFile),
      service ? EscapeEncoderField(p.Login) : page ? Num(p.PlayerWidth) : std::u16string(),
      // The password travels by its own channel, never on a command line.
      page ? Num(p.PlayerHeight) : std::u16string(),
      EscapeEncoderField(p.Title),
      EscapeEncoderField(p.Description),
      EscapeEncoderField(p.Keywords),
      EscapeEncoderField(p.Category),
      Num(p.Width),
      Num(p.Height),
      EscapeEncoderField(p.AudioCodec),
      EscapeEncoderField(p.VideoCodec),
      Num(p.VideoRate),
      Num(p.Fps),
      Num(p.AudioBitRate),
      Num(p.SampleRate),
      Num(p.PreviewSeconds),
      Num(p.Flags),
      EscapeEncoderField(p.CmdLine),
      EscapeEncoderField(p.Summary),
  };
  std::u16string text;
  for (int32_t i = 0; i < kEncoderFieldCount; ++i) {
    if (i > 0) text += u'|';
    text += fields[i];
  }
  return text;
}

TEncoderParams ParseEncoderString(const std::u16string& text) {
  std::vector<std::u16string> f = SplitFields(text);
  // The final "|" made one empty field more; missing fields read as empty texts.
  f.resize(kEncoderFieldCount + 1);
  TEncoderParams p;
  const auto str = [&](int32_t i) { return UnescapeEncoderField(f[i]); };
  p.ProjectFile = str(0);
  // The kind must be known before fields 3 and 4, whose meaning depends on it. Kinds 0 to 2 write
  // both empty, so the player's size keeps its 854 x 480.
  p.Kind = EncoderNumber(f[1], p.Kind);
  p.OutputFile = str(2);
  if (p.Kind == kVideoService) {
    p.Login = str(3);
    p.Password = str(4);
  } else {
    p.PlayerWidth = EncoderNumber(f[3], p.PlayerWidth);
    p.PlayerHeight = EncoderNumber(f[4], p.PlayerHeight);
  }
  p.Title = str(5);
  p.Description = str(6);
  p.Keywords = str(7);
  p.Category = str(8);
  p.Width = EncoderNumber(f[9], p.Width);
  p.Height = EncoderNumber(f[10], p.Height);
  p.AudioCodec = str(11);
  p.VideoCodec = str(12);
  p.VideoRate = EncoderNumber(f[13], p.VideoRate);
  p.Fps = EncoderNumber(f[14], p.Fps);
  p.AudioBitRate = EncoderNumber(f[15], p.AudioBitRate);
  p.SampleRate = EncoderNumber(f[16], p.SampleRate);
  p.PreviewSeconds = EncoderNumber(f[17], p.PreviewSeconds);
  p.Flags = EncoderNumber(f[18], p.Flags);
  p.CmdLine = str(19);
  p.Summary = str(20);
  return p;
}

std::string EncoderStringProblem(bool given, const std::u16string& text) {
  const std::string needed = std::to_string(kEncoderFieldCount) + " fields separated by \"|\"";
  if (!given) return "-encoder needs the encoder string, " + needed;
  // A string that is given but empty counts as one field, so it is reported as too short rather
  // than as not given.
  const size_t count = SplitFields(text).size();
  if (count < static_cast<size_t>(kEncoderFieldCount))
    return "the encoder string has " + std::to_string(count) + (count == 1 ? " field" : " fields") + ", it needs " + needed;
  return std::string();
}

int32_t AviBitrate(double quality, int32_t width, int32_t height, int32_t fps) {
  // Two straight lines that meet at quality 50: 2000 at 0, 6000 at 50, 12000 at 100. At 1280 x 720
  // and 25 frames the factor is 23040000 / 23592960, so quality 100 gives 11718.75, rounded to
  // 11719. The product below is taken in double, where large sizes do not overflow.
  const double q = quality < 50 ? quality / 50 * 4000 + 2000 : (quality - 50) / 50 * 6000 + 6000;
  // 23592960 is 1024 x 768 x 30: the rate is scaled from that size.
  return RoundHalfEven(double(width) * height * fps * q / 23592960.0);
}

int32_t QualityRateValue(double quality, int32_t lo, int32_t hi) {
  // Quality 0 gives lo x 10 and quality 100 gives hi x 10. The cut goes towards zero, also for the
  // negative product of a falling range: with 34 and 20, quality 43 gives trunc(-60.2) + 340 =
  // 280.
  return static_cast<int32_t>(std::trunc(quality * (hi - lo) * 0.1)) + lo * 10;
}

int32_t FpsFromText(const std::u16string& text) { return EncoderNumber(text.substr(0, 2), 30); }

// "HD (1280x720)" gives "1280" and "720". Without an "x" the width takes the whole text and the
// height is empty, which ParseSize reads as 1080.
void SplitSizeText(const std::u16string& text, std::u16string& width, std::u16string& height) {
  std::u16string size = text;
  const size_t open = text.find(u'(');
  if (open != std::u16string::npos) {
    const size_t close = text.find(u')', open + 1);
    size = text.substr(open + 1, close == std::u16string::npos ? std::u16string::npos : close - open - 1);
  }
  const size_t x = size.find(u'x');
  width = size.substr(0, x);
  height = x == std::u16string::npos ? std::u16string() : size.substr(x + 1);
}

void ParseSize(const std::u16string& widthText, const std::u16string& heightText, int32_t& width, int32_t& height) {
  width = EncoderNumber(widthText, 1920);
  height = EncoderNumber(heightText, 1080);
}

void SizeOfText(const std::u16string& text, int32_t& width, int32_t& height) {
  std::u16string w, h;
  SplitSizeText(text, w, h);
  ParseSize(w, h, width, height);
}

TOutputPlaces ProgramOutputPlaces() {
  TOutputPlaces places;
  TSlmProgram* program = GetSlmProgram();
  places.TempFolder = program->GetTempFolder();
  places.SampleFolder = ExtractFilePathW(program->SampleProject, false);
  places.VideosFolder = GetMediaFolder(3, false);
  return places;
}

bool UsableOutputFolder(const std::u16string& folder, const TOutputPlaces& places) {
  // A folder below the sample project's is refused too, since LiesIn looks at the whole path.
  return !folder.empty() && DirectoryExistsW(folder) && !LiesIn(folder, places.SampleFolder);
}

std::u16string DefaultVideoOutputName(const std::u16string& outputFolder, const std::u16string& projectFile,
                                      const std::u16string& ext, const TOutputPlaces& places) {
  // The name loses its extension here, so that base can take the " (n)" before the new extension
  // is added.
  const std::u16string name = ChangeFileExtW(ExtractFileNameW(projectFile), u"");
  std::u16string base;
  if (UsableOutputFolder(outputFolder, places))
    base = JoinPathW(outputFolder, name);
  else if (!LiesIn(projectFile, places.TempFolder))
    base = ChangeFileExtW(projectFile, u"");
  else
    base = JoinPathW(places.VideosFolder, name);
  const std::u16string point = u"." + (ext.empty() ? std::u16string(u"mp4") : ext);
  std::u16string result = base + point;
  // With show.mp4 present the next try is "show (2).mp4". A folder of that name blocks it just as
  // a file does.
  for (int32_t n = 2; FileExistsW(result) || DirectoryExistsW(result); ++n) result = base + u" (" + Num(n) + u")" + point;
  return result;
}

std::u16string CheckedVideoOutputName(const std::u16string& typed, const std::u16string& outputFolder,
                                      const std::u16string& projectFile, const std::u16string& ext,
                                      const TOutputPlaces& places) {
  // A typed name is not numbered, so it is kept even when such a file exists. Its extension gives
  // way to ext: show.avi becomes show.mp4 when ext is empty. A text without a file name, or one in
  // a folder that cannot take outputs, falls through to the default name.
  if (!typed.empty() && ExtractFileNameW(typed) != u"" && UsableOutputFolder(ExtractFilePathW(typed, false), places))
    return ChangeFileExtW(typed, u"." + (ext.empty() ? std::u16string(u"mp4") : ext));
  return DefaultVideoOutputName(outputFolder, projectFile, ext, places);
}

}  // namespace slm
