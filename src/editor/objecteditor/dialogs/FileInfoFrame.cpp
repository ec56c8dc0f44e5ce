/*
 * Turns what can be read from a picture, sound or video file into an ordered list of rows and
 * shows them in a modal dialog. ShowFileInfo expands and checks the path, sets FileName and Kind
 * on a new dialog and calls BuildContent, which fetches the rows from BuildFileInfoRows and makes
 * one list line of each. The row builders share one TRowWriter that appends to a single vector, so
 * the order of their calls is the order on screen. Files, media and the video library are held
 * only while the rows are built, not while the dialog is open.
 */
#include "editor/objecteditor/dialogs/FileInfoFrame.h"

#include <charconv>
#include <numeric>

#include "document/options/SlmLanguage.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProjectDefaults.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/locale/kvTime.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/kvImageFileSize.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvLcms2.h"
#include "media/video/FFMpegDll.h"
#include "slide/files/IPTCData.h"
#include "slide/files/JpegExif.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

// Read on each ShowFileInfo call; null runs the normal modal loop. A hook only borrows its
// pointers: ShowFileInfo keeps the reference on the services and drops it after the hook returns.
TFileInfoModalHook FileInfoModalHook = nullptr;

namespace {

constexpr char16_t kFileInfoSection[] = u"FileInfoFormEx";
constexpr char kCloseButtonName[] = "btn_close";
constexpr uint16_t kFileInfoEscapeKey = 27;

// The English texts stand in when the language files lack a key.
struct TFileInfoText {
  const char16_t* Key;
  const char16_t* Text;
};
// The keys are shared between groups: "15" captions both the picture size and the video size, "18"
// both the video and the audio codec. Changing a text here therefore changes each row that uses
// its key.
constexpr TFileInfoText kFileInfoTexts[] = {
    {u"0", u"Properties of"}, {u"1", u"General"}, {u"2", u"File name"}, {u"3", u"Type"}, {u"4", u"Folder"},
    {u"5", u"Size"}, {u"6", u"Created"}, {u"7", u"Modified"}, {u"8", u"Video"}, {u"9", u"Sound"},
    {u"10", u"Picture"}, {u"11", u"File"}, {u"12", u"Container"}, {u"13", u"Video stream"},
    {u"14", u"Duration"}, {u"15", u"Size"}, {u"16", u"Frame rate"}, {u"17", u"Audio stream"},
    {u"18", u"Codec"}, {u"19", u"Channels"}, {u"20", u"Sample rate"}, {u"21", u"Scan"},
    {u"22", u"Progressive"}, {u"23", u"Interlaced"}, {u"24", u"Language"}, {u"25", u"Title"},
    {u"26", u"Author"}, {u"27", u"Copyright"}, {u"28", u"Comment"}, {u"29", u"Album"}, {u"30", u"Year"},
    {u"31", u"Track"}, {u"32", u"Genre"}, {u"33", u"Tags"}, {u"34", u"Picture"}, {u"35", u"Hz"},
    {u"36", u"Bit rate"}, {u"37", u"kbit/s"}, {u"38", u"Aspect ratio"}, {u"39", u"Unknown"},
    {u"Profile", u"Colour profile"}, {u"99", u"EXIF"}, {u"100", u"Description"}, {u"101", u"Camera make"},
    {u"102", u"Camera model"}, {u"103", u"Orientation"}, {u"104", u"Copyright"}, {u"105", u"Date and time"},
    {u"106", u"Taken"}, {u"107", u"Digitized"}, {u"108", u"User comment"}, {u"109", u"Software"},
    {u"110", u"Artist"}, {u"111", u"Exposure time"}, {u"112", u"Focal length"},
    {u"113", u"Exposure program"}, {u"114", u"F number"}, {u"115", u"Shutter speed"}, {u"116", u"Aperture"},
    {u"117", u"Maximum aperture"}, {u"118", u"Compressed bits per pixel"}, {u"121", u"Horizontal resolution"},
    {u"122", u"Vertical resolution"}, {u"124", u"Light source"}, {u"125", u"Flash"}, {u"126", u"ISO speed"},
    {u"127", u"Landscape"}, {u"128", u"Portrait"}, {u"200", u"IPTC"}, {u"201", u"Object name"},
    {u"202", u"Special instructions"}, {u"203", u"By-line"}, {u"204", u"By-line title"}, {u"205", u"City"},
    {u"206", u"Sub-location"}, {u"207", u"Province or state"}, {u"208", u"Country"},
    {u"209", u"Transmission reference"}, {u"210", u"Headline"}, {u"211", u"Credit"}, {u"212", u"Source"},
    {u"213", u"Copyright notice"}, {u"214", u"Caption"}, {u"215", u"Caption writer"},
};

// Finds the English text first and hands it to GetLangText as the fallback. A key missing from the
// table has an empty fallback, so a new row needs an entry there too.
std::u16string InfoText(const std::u16string& key) {
  const char16_t* fallback = u"";
  for (const TFileInfoText& text : kFileInfoTexts)
    if (key == text.Key) fallback = text.Text;
  return GetLangText(kFileInfoSection, key, fallback);
}

std::u16string InfoNumberText(int64_t value) { return UTF8ToWide(std::to_string(value)); }

// Appends to a vector it only refers to, so the vector must outlive the writer. Leaving out empty
// values here lets the builders pass each field on without testing it first.
class TRowWriter {
 public:
  explicit TRowWriter(std::vector<TFileInfoRow>& rows) : mRows(rows) {}
  // The suffix goes into the caption alone. Key stays the plain language key, so the headings of
  // several audio streams share the key "17" and differ only in their text.
  void Group(const std::u16string& key, const std::u16string& suffix = {}) {
    mRows.push_back(TFileInfoRow{true, key, InfoText(key) + suffix, {}});
  }
  // A line only for a value (always with force).
  void Text(const std::u16string& key, const std::u16string& value, bool force = false) {
    if (value.empty() && !force) return;
    mRows.push_back(TFileInfoRow{false, key, InfoText(key), value});
  }
  // Zero counts as "not given" and adds no row; a year of 0 is left out, while 1999 becomes the
  // text "1999".
  void Number(const std::u16string& key, int64_t value) {
    if (value != 0) Text(key, InfoNumberText(value));
  }

 private:
  std::vector<TFileInfoRow>& mRows;
};

std::u16string DateTimeText(const TSystemTime& time) {
  std::u16string date;
  FormatLocalDate(time, true, date);
  return date + u"  " + FormatTimeOfDayW(time, kTimeHours | kTimeMinutes | kTimeSeconds);
}

// The type row follows the kind passed in, not the file's contents. Size and both times are
// forced, so this group has the same three rows at its end whether or not the file could be
// queried.
void AddGeneralRows(TRowWriter& out, const std::u16string& fileName, uint8_t kind) {
  out.Group(u"1");
  out.Text(u"2", ExtractFileNameW(fileName));
  out.Text(u"3", InfoText(kind == kFileInfoVideo ? u"8" : kind == kFileInfoAudio ? u"9" : u"10"));
  out.Text(u"4", ExtractFilePathW(fileName, false));
  // A file that went away or cannot be asked keeps its rows, empty.
  TFileParams params;
  const bool known = GetFileParams(fileName, params);
  std::string size;
  if (known) ByteSizeText(size, params.Size);
  out.Text(u"5", UTF8ToWide(size), true);
  out.Text(u"6", known ? DateTimeText(params.Created) : std::u16string(), true);
  out.Text(u"7", known ? DateTimeText(params.Written) : std::u16string(), true);
}

std::u16string SizeText(int32_t width, int32_t height) { return InfoNumberText(width) + u" x " + InfoNumberText(height); }

void AddPictureRows(TRowWriter& out, const std::u16string& fileName) {
  out.Group(u"34");
  // Both start at zero and are used again below for the orientation row, so they must be read
  // before the EXIF group is written.
  uint16_t width = 0, height = 0;
  GetImageFileSize(fileName, width, height);
  out.Text(u"15", SizeText(width, height), true);
  TRef<TColorProfile> profile;
  // Only the toolkit's Exception is absorbed here, so a profile that cannot be read costs its own
  // row and the EXIF and IPTC groups still follow.
  try {
    profile = TRef<TColorProfile>::Adopt(ReadColorProfileOfFile(fileName));
  } catch (const Exception&) {
    // A damaged profile is no profile to describe.
  }
  if (profile) {
    std::u16string description;
    GetIccProfileDescription(profile->Bytes(), description);
    // The profile's own name stands in when it carries no description; if that is empty as well,
    // no row is added.
    out.Text(u"Profile", description.empty() ? profile->Name() : description);
  }

  TExif exif;
  exif.LoadFromFile(fileName);
  if (exif.HasExif) {
    out.Group(u"99");
    out.Text(u"100", exif.Description);
    out.Text(u"101", exif.Make);
    out.Text(u"102", exif.Model);
    // Orientation is worked out from the pixel size, not from an EXIF field: 3000 x 4000 gives
    // "Portrait", 4000 x 3000 "Landscape", and a square picture counts as landscape.
    out.Text(u"103", InfoText(width < height ? u"128" : u"127"), true);
    out.Text(u"104", exif.Copyright);
    out.Text(u"105", exif.DateTime);
    out.Text(u"106", exif.DateTimeOriginal);
    out.Text(u"107", exif.DateTimeDigitized);
    out.Text(u"108", exif.UserComment);
    out.Text(u"109", exif.Software);
    out.Text(u"110", exif.Artist);
    out.Text(u"111", exif.ExposureTime);
    out.Text(u"112", exif.FocalLength);
    out.Text(u"113", exif.ExposureProgramName);
    out.Text(u"114", exif.FNumber);
    out.Text(u"115", exif.ShutterSpeed);
    out.Text(u"116", exif.Aperture);
    out.Text(u"117", exif.MaxAperture);
    out.Text(u"118", exif.CompressedBitsPerPixel);
    out.Number(u"121", exif.XResolution);
    out.Number(u"122", exif.YResolution);
    out.Text(u"124", exif.LightSourceName);
    out.Text(u"125", exif.FlashName);
    std::u16string iso;
    exif.IsoText(iso);
    // Forced, so the ISO row appears in each EXIF group, with an empty value when there is no
    // speed to show.
    out.Text(u"126", iso, true);
  }

  TIPTCData iptc;
  // When the file does not open, iptc stays as constructed and is still asked for data below. The
  // hold releases the stream at the end of this block, once the read is done or has thrown.
  if (TStream* stream = OpenFileForRead(fileName)) {
    auto hold = TRef<TStream>::Adopt(stream);
    iptc.Read(stream);
  }
  if (iptc.HasData()) {
    struct TDataSetRow {
      const char16_t* Key;
      uint8_t DataSet;
    };
    // The array order is the display order. Each entry pairs a caption key with the data set whose
    // value it shows, and data sets without a value leave no row.
    constexpr TDataSetRow kIptcRows[] = {
        {u"215", kIptcCaptionWriter}, {u"201", kIptcDocumentTitle},     {u"210", kIptcHeadline},
        {u"214", kIptcCaptionDescription}, {u"202", kIptcSpecialInstructions}, {u"203", kIptcAuthorByline},
        {u"204", kIptcAuthorTitle},   {u"211", kIptcCredits},           {u"212", kIptcSource},
        {u"213", kIptcCopyright},     {u"208", kIptcCountry},           {u"205", kIptcCity},
        {u"206", kIptcSublocation},   {u"207", kIptcProvinceState},     {u"209", kIptcOTR},
    };
    out.Group(u"200");
    for (const TDataSetRow& row : kIptcRows) out.Text(row.Key, iptc.Value(row.DataSet));
  }
}

// Gives the rate with three decimals: 30000 / 1001 becomes "29.970" and 25 / 1 becomes "25.000". A
// zero numerator or denominator, a negative rate or one above 100 gives the "Unknown" text
// instead. That upper limit also keeps the result at 7 characters at most, well within the buffer.
std::u16string FrameRateText(int32_t num, int32_t den) {
  const double rate = den != 0 ? double(num) / den : 0.0;
  if (num == 0 || den == 0 || rate > 100 || rate < 0) return InfoText(u"39");
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, rate, std::chars_format::fixed, 3);
  return UTF8ToWide(std::string(buffer, result.ptr));
}

// The video library's binding for one dialog; nothing when the library is missing.
class TLibraryHold {
 public:
  // Only EVideoLibraryError means "no library" and leaves a null pointer; other exceptions pass on
  // to the caller.
  TLibraryHold() {
    try {
      mDll = AcquireFFMpegDll(std::u16string());
    } catch (const EVideoLibraryError&) {
      mDll = nullptr;
    }
  }
  ~TLibraryHold() {
    if (mDll) ReleaseFFMpegDll(mDll);
  }
  // A copy would release the same binding a second time, so copying is ruled out.
  TLibraryHold(const TLibraryHold&) = delete;
  TLibraryHold& operator=(const TLibraryHold&) = delete;
  TFFMpegDll* Dll() const { return mDll; }

 private:
  TFFMpegDll* mDll = nullptr;
};

void AddMediaRows(TRowWriter& out, const std::u16string& fileName) {
  // Declared before the closer below on purpose of order: locals are destroyed in reverse, so the
  // media is closed while the library is still bound.
  TLibraryHold library;
  TFFMpegDll* dll = library.Dll();
  if (!dll) return;
  TMediaRecord* media = dll->OpenMediaFileByName(fileName);
  if (!media) return;
  // Closes the media on each way out of the function, including an exception from one of the
  // readers below.
  struct TCloser {
    TFFMpegDll* Dll;
    TMediaRecord* Media;
    ~TCloser() { Dll->CloseMedia(Media); }
  } closer{dll, media};

  // A negative index means there is no video stream. The container row belongs to this branch, so
  // a pure sound file shows neither the container nor the video group and goes straight to its
  // audio streams.
  if (media->VideoStream >= 0) {
    out.Group(u"11");
    out.Text(u"12", ContainerDisplayName(dll->ReadFormatName(media)));
    out.Group(u"13");
    out.Text(u"18", UTF8ToWide(GetCodecName(media->VideoCodec)));
    out.Text(u"14", FormatTimeHMS(media->Duration / 1000));
    out.Text(u"15", SizeText(media->Width, media->Height));
    out.Text(u"16", FrameRateText(media->FrameRateNum, media->FrameRateDen));
    bool upperFirst = false;
    out.Text(u"21", InfoText(dll->DetectInterlace(media, upperFirst) ? u"23" : u"22"));
    out.Text(u"38", AspectDisplayText(TFFMpegDll::GetAspectCode(media), media->Width, media->Height));
  }

  // HasAudio is used as the number of audio streams. With 2 the headings end in " 1" and " 2";
  // with 1 no number is added; with 0 the loop does not run.
  const int32_t streams = media->HasAudio;
  for (int32_t i = 0; i < streams; ++i) {
    platform::TAudioInfo info;
    dll->ReadAudioInfo(media, i, info);
    out.Group(u"17", streams > 1 ? u" " + InfoNumberText(i + 1) : std::u16string());
    // Takes the whole fixed-size array and then cuts it at the first NUL, so a code that fills the
    // array without a terminator is read correctly and nothing past its end is touched.
    std::string language(info.Language, sizeof info.Language);
    language.resize(language.find('\0') == std::string::npos ? language.size() : language.find('\0'));
    // "und" is the ISO 639 code for an undetermined language, so it is treated like an empty one
    // and gets no row.
    if (language != "und") out.Text(u"24", UTF8ToWide(language));
    out.Text(u"18", UTF8ToWide(GetCodecName(info.Codec)));
    // Whole thousands only: 128000 shows as 128 and 127999 as 127. A rate of zero or less adds no
    // row.
    if (info.BitRate > 0) out.Text(u"36", InfoNumberText(info.BitRate / 1000) + u" " + InfoText(u"37"));
    out.Text(u"19", InfoNumberText(info.Channels), true);
    out.Text(u"20", InfoNumberText(info.SampleRate) + u" " + InfoText(u"35"), true);
    platform::TMediaTags tags;
    // Tags are shown only for a file with exactly one audio stream, so the tag group can appear at
    // most once and follows that stream's rows.
    if (streams != 1 || !platform::GetMediaTags(media, tags)) continue;
    // Checked before the heading is written, because Group adds its row unconditionally and would
    // otherwise leave a heading with nothing under it.
    const bool any = !tags.Title.empty() || !tags.Author.empty() || !tags.Copyright.empty() || !tags.Comment.empty() ||
                     !tags.Album.empty() || tags.Year != 0 || tags.Track != 0 || !tags.Genre.empty();
    if (!any) continue;
    out.Group(u"33");
    out.Text(u"26", UTF8ToWide(tags.Author));
    out.Text(u"29", UTF8ToWide(tags.Album));
    out.Number(u"30", tags.Year);
    out.Text(u"25", UTF8ToWide(tags.Title));
    out.Number(u"31", tags.Track);
    out.Text(u"32", UTF8ToWide(tags.Genre));
    out.Text(u"28", UTF8ToWide(tags.Comment));
    out.Text(u"27", UTF8ToWide(tags.Copyright));
  }
}

}  // namespace

std::u16string ContainerDisplayName(const std::string& formatName) {
  // The comma in the prefix test accepts a list of names that starts with this one, such as
  // "matroska,webm", but not a longer word that merely begins the same way.
  if (formatName == "matroska" || formatName.rfind("matroska,", 0) == 0) return u"MKV";
  // So "avi" becomes "AVI" and "flac" becomes "FLAC", while "mov,mp4,m4a" is shown unchanged. The
  // loop below raises ASCII letters only and does not depend on the locale.
  if (formatName.size() > 4) return UTF8ToWide(formatName);
  std::string upper = formatName;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return UTF8ToWide(upper);
}

std::u16string AspectDisplayText(int32_t aspectClass, int32_t width, int32_t height) {
  if (aspectClass == 1) return u"16 : 9";
  if (aspectClass == 2) return u"4 : 3";
  // Must come before the division: for 0 x 0 the greatest common divisor is 0. With positive sizes
  // it is at least 1, and 1920 x 800 divides by 160 to give "12 : 5".
  if (width <= 0 || height <= 0) return {};
  const int32_t divisor = std::gcd(width, height);
  return InfoNumberText(width / divisor) + u" : " + InfoNumberText(height / divisor);
}

// Video is asked first, so a name that both tests accept counts as video. A name that neither
// accepts, whatever it is, becomes a picture.
uint8_t FileInfoKindOf(const std::u16string& fileName) {
  if (IsVideoFileName(fileName)) return kFileInfoVideo;
  if (IsAudioFileName(fileName)) return kFileInfoAudio;
  return kFileInfoPicture;
}

// The general group is written before the contents are examined, so it is there even when the
// later readers find nothing. Every kind other than picture takes the media path; pass one of the
// three constants.
std::vector<TFileInfoRow> BuildFileInfoRows(const std::u16string& fileName, uint8_t kind) {
  std::vector<TFileInfoRow> rows;
  if (fileName.empty()) return rows;
  TRowWriter out(rows);
  AddGeneralRows(out, fileName, kind);
  if (kind == kFileInfoPicture) AddPictureRows(out, fileName);
  else AddMediaRows(out, fileName);
  return rows;
}

// --- the dialog ------------------------------------------------------------------------------

void TSlmFileInfo::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Without services there is nothing to close through, so the click goes to the base class like
  // other events. After CloseForm the method returns at once and uses no member of the dialog.
  if (code == kCtlClick && sender == CloseButton && Services()) {
    Services()->CloseForm(false);
    return;
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

void TSlmFileInfo::UnhandledKey(TKeyboardData* key) {
  if (key->Kind == kKeyRecordDown && key->Key == kFileInfoEscapeKey && Services()) {
    // Marked as handled before the form is closed, and the base class does not see this key.
    key->Handled = true;
    Services()->CloseForm(false);
    return;
  }
  TFrameDialogForm::UnhandledKey(key);
}

// FileName and Kind must be set before this call, since caption and rows are made from them. Call
// it once per dialog: it creates the list and the button anew each time. Without services the
// window is not sized or captioned, but the content is still built.
void TSlmFileInfo::BuildContent() {
  if (TFormServices* services = Services()) {
    services->Resize(Scale(385), Scale(647));
    services->SetMinSize(TPoint{Scale(300), Scale(400)});
    services->SetCaption(InfoText(u"0") + u" " + ExtractFileNameW(FileName));
  }
  mRows = BuildFileInfoRows(FileName, Kind);
  InfoList = CreateFormComponent<TFrameOptionsList>(ClientPanel(), true, true);
  InfoList->MarginLeft = InfoList->MarginRight = Scale(10);
  InfoList->MarginTop = InfoList->MarginBottom = Scale(8);
  InfoList->BackgroundColor = ClientPanel()->GetColor();
  InfoList->Content->SetColor(InfoList->BackgroundColor);
  // Format 1: captions where the group texts start, values from 180 scaled pixels on.
  const std::vector<int32_t>& plain = InfoList->GetLineFormat(0)->Columns;
  // The first column is taken from format 0, which the section headers use, so captions line up
  // with the headings; it falls back to 0 when that format has no columns.
  InfoList->GetLineFormat(1)->Columns = {plain.empty() ? 0 : plain.front(), Scale(180)};
  for (const TFileInfoRow& row : mRows) {
    if (row.Group) {
      InfoList->AddSectionHeader(row.Caption, 0);
      continue;
    }
    TOptionsLine* line = InfoList->AddLine(1);
    TOptionsProp* caption = line->AddProp(AllocLinkCaptionProp, {}, {});
    if (caption->Caption) caption->Caption->SetCaption(row.Caption);
    TOptionsProp* value = line->AddProp(AllocEditProp, {}, {});
    // The values sit in edit controls set to read-only, so they are shown in an edit field without
    // being changeable by typing.
    if (auto* edit = dynamic_cast<TFrameEdit*>(value->Control())) edit->TextControl()->SetReadOnly(true);
    value->SetValueText(row.Value);
  }
  CloseButton = ButtonsPanel()->AddButton(GetLangText(u"Common", u"BtnClose", u"Close"), kCloseButtonName, this);
  CloseButton->SetCancel(true);
  // Runs after the last line is added, so the layout covers the complete list.
  InfoList->UpdateLayout(0);
}

// True means the dialog was shown and has been closed again; it says nothing about what could be
// read from the file.
bool ShowFileInfo(const std::u16string& fileName, uint8_t kind, TFormServices* owner) {
  const std::u16string file = ExpandedPathModifiers(fileName);
  if (file.empty() || !FileExistsW(file)) return false;
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TSlmFileInfo>(root, true, true); },
      kHostSizeableNoIcons);
  // Takes over the reference that AllocHostForm returned through made, so the services are
  // released on the early return below as well as at the end.
  auto services = TRef<TFormServices>::Adopt(made);
  // The cast is unchecked and relies on the callback above creating a TSlmFileInfo; change both
  // together.
  auto* dialog = static_cast<TSlmFileInfo*>(object);
  if (!dialog || !services) return false;
  // The host form holds the dialog until the services go: no reference is taken on it, which
  // would make the form's closing free it twice.
  dialog->FileName = file;
  dialog->Kind = kind;
  dialog->BuildContent();
  services->CenterOnScreen();
  if (FileInfoModalHook) FileInfoModalHook(dialog, services.Get(), owner);
  else services->ShowModal(owner);
  return true;
}

}  // namespace slm
