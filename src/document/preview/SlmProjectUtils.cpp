/*
 * Tells file kinds by extension, makes dialog filters from the same extension lists, builds a
 * one-slide preview for a single file and wraps integer tables that have text keys. NextListWord
 * walks the lists for both the file tests and the filter patterns, so a change to a list reaches
 * both. A file preview starts as a temporary project, is turned into a document by BuildProjectIni
 * and then has its playback keys written straight into Main. The built-in data items are read from
 * the program's resources once and kept.
 */
#include "document/preview/SlmProjectUtils.h"

#include <iterator>

#include "document/files/SlmMissingFiles.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmSlideViewIni.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/codecs/kvImageFileSize.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/pixels/kvImage.h"
#include "media/video/GifVideoSource.h"
#include "media/video/kvVideoSource.h"

namespace slm {

// In these lists blanks separate the words, which carry no point. The order counts, because
// ExtIndexInList returns a word's place in its list.
const char16_t* const kVideoExtList =
    u"avi mpg mpeg mpe mp2 mov mp4 mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v m2t f4v";
const char16_t* const kPictureExtList = u"bmp png gif jpeg jpg jpe jfif kvgfx";
const char16_t* const kAudioExtList = u"mp3 wma ogg wav";
const char16_t* const kEffectExtList = u"slmeff";
const char16_t* const kEffectPackExtList = u"slmf";
const char16_t* const kZipExtList = u"zip";
const char16_t* const kProgramExtList = u"exe";
const char16_t* const kProjectExtList = u"slm";
const char16_t* const kScreenSaverExtList = u"scr";
const char16_t* const kColorProfileExtList = u"icc icm";

// While these hooks are empty, BuildFilePreviewProject takes 0 as the duration of a music file and
// accepts a video without asking.
std::function<int32_t(const std::u16string&)> MusicDurationHook;
std::function<bool(const std::u16string&)> VideoSupportHook;

namespace {

constexpr int32_t kPictureShowMs = 2500;
// A preview must last longer than this to get the navigation bar.
constexpr int32_t kNavBarFromMs = 3000;

std::u16string UpperExt(const std::u16string& fileName) { return UpperCaseW(ExtractFileExtW(fileName)); }

std::string Utf8(const std::u16string& text) { return WideToUTF8(text); }

}  // namespace

// --- file kinds -------------------------------------------------------------------------------------

bool NextListWord(const std::u16string& list, size_t& position, size_t& length) {
  // Works as a cursor: the caller starts with position and length at 0, and each call goes on
  // behind the word found last. For "bmp png" the calls give position 0 and length 3, then 4 and
  // 3, then false. A run of blanks counts as one separator, so no empty word comes out.
  size_t at = position + length;
  while (at < list.size() && list[at] <= u' ') ++at;
  size_t end = at;
  while (end < list.size() && list[end] > u' ') ++end;
  position = at;
  length = end - at;
  return length > 0;
}

int32_t ExtIndexInList(const std::u16string& fileName, const std::u16string& list) {
  const std::u16string path = DocumentPathW(fileName);
  const int extLength = FileExtLengthW(path) - 1;  // without the point
  // A name with nothing after the point, or with no point, matches no word.
  if (extLength <= 0) return -1;
  // For "a.png" the size 5 and the length 3 give 3, the place of "p" counted from 1. The position
  // in the list gets the same + 1 in the comparison.
  const int extStart = static_cast<int>(path.size()) - extLength + 1;  // 1-based, as the comparison counts
  int32_t index = 0;
  size_t position = 0;
  size_t length = 0;
  while (NextListWord(list, position, length)) {
    // Equal length is required first, so "mp" does not match the beginning of "mp4".
    if (static_cast<int>(length) == extLength &&
        CompareTextRangeW(path, extStart, extLength, list, static_cast<int>(position) + 1, extLength) == 0)
      return index;
    ++index;
  }
  return -1;
}

// Turns "png gif" into "*.png;*.gif"; an empty list gives an empty text.
std::u16string ExtListToPatterns(const std::u16string& list) {
  std::u16string patterns;
  size_t position = 0;
  size_t length = 0;
  while (NextListWord(list, position, length)) {
    if (!patterns.empty()) patterns += u';';
    patterns += u"*." + list.substr(position, length);
  }
  return patterns;
}

namespace {

// A filter's caption (language key and English text) and the lists whose patterns it joins.
struct TDialogFilterRow {
  const char16_t* Key;
  const char16_t* Caption;
  std::vector<const char16_t*> Lists;
};

// The kind is used directly as the index, so the rows must stand in the order of the
// TDialogFilterKind values, and a new kind needs its row at the same place. A kind beyond the
// table gets the row for all files.
const TDialogFilterRow& DialogFilterRow(TDialogFilterKind kind) {
  static const TDialogFilterRow kAllFiles{u"OpenDialogAllFiles", u"All Files", {}};
  static const TDialogFilterRow kRows[] = {
      kAllFiles,
      {u"OpenDialogImages", u"Graphic Files", {kPictureExtList}},
      {u"OpenDialogAudio", u"Audio Files", {kAudioExtList}},
      {u"OpenDialogVideo", u"Video Files", {kVideoExtList}},
      {u"OpenDialogAllFormats", u"All Supported", {kPictureExtList, kVideoExtList}},
      {u"OpenDialogEffects", u"Effect Files", {kEffectPackExtList}},
      {u"SaveDialogZip", u"Zip archives", {kZipExtList}},
      {u"OpenDialogEffects", u"Effect Files", {kEffectExtList}},
      {u"OpenDialogAllFormats", u"All Supported", {kZipExtList, kEffectPackExtList, kEffectExtList}},
      {u"OpenDialogApplicationFiles", u"Applications", {kProgramExtList}},
      {u"SaveDialogSlm", u"Slidemill Projects", {kProjectExtList}},
      {u"SaveDialogScr", u"ScreenSavers", {kScreenSaverExtList}},
      {u"OpenDialogColorProfiles", u"Color Profiles", {kColorProfileExtList}},
  };
  return kind < std::size(kRows) ? kRows[kind] : kAllFiles;
}

}  // namespace

// Gives one pair of caption and patterns, such as "Zip archives|*.zip" with the English caption. A
// row with several lists joins their patterns with ";", and a row without lists gives "*.*".
std::u16string GetDialogFilter(TDialogFilterKind kind) {
  const TDialogFilterRow& row = DialogFilterRow(kind);
  std::u16string patterns;
  for (const char16_t* list : row.Lists) patterns += (patterns.empty() ? u"" : u";") + ExtListToPatterns(list);
  std::u16string caption;
  GetLocalText(u"Messages", row.Key, row.Caption, caption);
  return caption + u"|" + (row.Lists.empty() ? u"*.*" : patterns);
}

// Joins the pairs with "|", so two kinds give caption, patterns, caption, patterns. Without any
// kind the filter shows all files, so the dialog does not get an empty text.
std::u16string BuildDialogFilter(const std::vector<TDialogFilterKind>& kinds) {
  if (kinds.empty()) return GetDialogFilter(kFilterAllFiles);
  std::u16string filter;
  for (TDialogFilterKind kind : kinds) {
    if (!filter.empty()) filter += u'|';
    filter += GetDialogFilter(kind);
  }
  return filter;
}

// The hook builds the filter anew on each call, so the caption is looked up at that moment and not
// when the hook is installed.
void InstallDialogFilters() {
  // The dialog counts a file as a missing transition by the effect list, so the filter shows that list.
  EffectFilesFilterHook = [] { return GetDialogFilter(kFilterEffects); };
}

bool IsVideoFileName(const std::u16string& fileName) { return ExtIndexInList(fileName, kVideoExtList) >= 0; }

bool IsVideoOrAnimatedGif(const std::u16string& fileName) {
  // The GIF check runs only for a name that is not in the video list.
  return IsVideoFileName(fileName) || IsAnimatedGifFile(DocumentPathW(fileName));
}

bool IsAudioFileName(const std::u16string& fileName) { return ExtIndexInList(fileName, kAudioExtList) >= 0; }
bool IsPictureFileName(const std::u16string& fileName) { return ExtIndexInList(fileName, kPictureExtList) >= 0; }
bool IsEffectFileName(const std::u16string& fileName) { return ExtIndexInList(fileName, kEffectExtList) >= 0; }
// The extension is compared together with its point and in upper case, so "a.gif" and "A.GIF" both
// match.
bool IsGifFile(const std::u16string& fileName) { return UpperExt(fileName) == u".GIF"; }
bool IsIcoFile(const std::u16string& fileName) { return UpperExt(fileName) == u".ICO"; }

void GetVideoFileSize(const std::u16string& fileName, int32_t& width, int32_t& height) {
  TVideoParams params;
  GetVideoFileParams(fileName, params);
  width = params.Width;
  height = params.Height;
}

void GetPictureFileSize(const std::u16string& fileName, int32_t& width, int32_t& height) {
  // The size is delivered in 16-bit values, hence the two locals. They start at 0, so a call that
  // sets nothing gives 0 by 0, which BuildFilePreviewProject takes as size unknown.
  uint16_t w = 0, h = 0;
  GetImageFileSize(fileName, w, h);
  width = w;
  height = h;
}

// --- projects ----------------------------------------------------------------------------------------

TSlmProject* NewOneSlideProject(int32_t durationMs) {
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  SetNewProjectDefaults(project.Get(), false);
  project->GetSlides()->AddSlide()->SetDuration(durationMs);
  InstallSlmUndo(project.Get());
  // The reference passes to the caller, who has to adopt it, as BuildFilePreviewProject does.
  return project.Detach();
}

TIniObject* AddMediaObjectWithGuid(TIniList* parent, const std::u16string& fileName, int32_t videoLengthMs,
                                   std::u16string& guid) {
  // Emptied before anything can fail, so a null result does not come with an old GUID.
  guid.clear();
  TIniObject* object = NewMediaObject(parent, fileName, videoLengthMs);
  if (object == nullptr) return nullptr;
  guid = ReadString(object, u"GUID", u"");
  object->WriteString(u"ImageIndex", u"1");
  return object;
}

// Builds the tree of one track with one item; the file name and the duration belong to the item,
// not to the track. A null music object is left alone.
void AddSingleMusicTrack(TIniObject* music, const std::u16string& fileName, int32_t durationMs) {
  if (music == nullptr) return;
  TIniObject::Create(music, u"Options", u"TMusicOptions")->WriteString(u"IsRepeat", u"0");
  TIniObject* track = TIniObject::Create(music, u"Track1", u"TMusicTrack");
  TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
  item->WriteString(u"FileName", fileName);
  WriteInteger(item->FindOrAddKey(u"Duration"), durationMs);
}

// Fills a temporary project according to the file kind, then writes it into a document and adjusts
// that. The result is false for a file that does not exist, a video the hook refuses or a failed
// build. In the first case info is not touched; in the other two its Document is null. On success
// the caller takes over the reference in Document.
bool BuildFilePreviewProject(const std::u16string& fileName, TFilePreviewInfo& info, bool fullFixedSize) {
  if (!FileExistsW(fileName)) return false;
  info.Duration = 0;
  info.Document = nullptr;
  TRef<TSlmProject> project;
  // This test has to come first: an animated GIF also has a picture extension and would otherwise
  // be shown as a still image. A GIF without animation goes to the other branch.
  if (IsVideoOrAnimatedGif(fileName)) {
    if (VideoSupportHook && !VideoSupportHook(fileName)) return false;
    TVideoParams params;
    GetVideoFileParams(fileName, params);
    const int32_t computed = VideoDurationMs(params);
    // The slide lasts for the loop duration when there is one, while the video object below gets
    // the computed length. With a computed length of 800 and a loop duration of 2400 the slide
    // takes 2400 ms and the object 800.
    const int32_t duration = params.LoopDuration > 0 ? params.LoopDuration : computed;
    project = TRef<TSlmProject>::Adopt(NewOneSlideProject(duration));
    NewVideoObject(project->GetSlides()->GetItem(0)->GetRootObject(), fileName, computed);
    // The number at the end of the path is the default and plays no part in a write; it counts
    // when the size is read back further down.
    project->SetInt(u"::opt_scr_width:1920", params.Width);
    project->SetInt(u"::opt_scr_height:1080", params.Height);
    project->SetString(u"::opt_repeat:Close", u"Stop");
    info.Duration = duration;
  } else {
    if (IsAudioFileName(fileName)) {
      const int32_t duration = MusicDurationHook ? MusicDurationHook(fileName) : 0;
      project = TRef<TSlmProject>::Adopt(NewOneSlideProject(duration));
      AddSingleMusicTrack(project->GetMusicObject(), fileName, duration);
      info.Duration = duration;
    } else {
      project = TRef<TSlmProject>::Adopt(NewOneSlideProject(kPictureShowMs));
    }
    project->SetString(u"::opt_repeat:Close", u"Stop");
    // Audio files pass through here as well. When neither way finds a size, the slide gets no
    // image and the project keeps its screen size.
    int32_t width = 0, height = 0;
    // For a GIF the sizes stay 0, so the decoded image below supplies them.
    if (!IsGifFile(fileName)) GetPictureFileSize(fileName, width, height);
    // Decoding the whole image is the fallback, used only when the size is still unknown.
    if (width <= 0 || height <= 0) {
      auto picture = TRef<TImage>::Adopt(LoadImageFile(fileName));
      if (picture) {
        width = picture->Width();
        height = picture->Height();
      }
    }
    if (width > 0 && height > 0) {
      NewImageObject(project->GetSlides()->GetItem(0)->GetRootObject(), fileName);
      project->SetInt(u"::opt_scr_width:1920", width);
      project->SetInt(u"::opt_scr_height:1080", height);
    }
  }
  project->GetSlides()->GetItem(0)->GetTransitionNode()->WriteString(u"ref", u"quick");
  project->SetBool(u"::opt_scr_fullfixedsize:0", fullFixedSize);
  project->SetInt(u"::opt_bstyle:1", 1);
  const auto backColor = static_cast<int32_t>(SwapRedBlue(info.BackColor));
  project->SetInt(u"::opt_bcolor:0", backColor);
  project->SetInt(u"::opt_scr_hidercolor:0", backColor);
  // Read back from the project and not taken from the file's values, so a file without a size
  // still reports a usable one: the stored screen size, or 1920 by 1080 when none is stored.
  info.Width = project->GetInt(u"::opt_scr_width:1920");
  info.Height = project->GetInt(u"::opt_scr_height:1080");

  TRef<TIniFile> document = MakeRef<TIniFile>();
  // The build has to come before the writes to Main below, which are meant to replace what the
  // project put there.
  if (!BuildProjectIni(document.Get(), u"", u"Save", project.Get(), 5)) return false;
  // A picture leaves Duration at 0 although its slide lasts 2500 ms, so it gets no bar; nor does a
  // clip of exactly 3000 ms.
  if (info.Duration <= kNavBarFromMs) document->WriteString(u"Main", u"opt_fcp", u"0");
  else SetPreviewNavBar(document.Get());
  // The profile stays empty without a colour transform factory, and the empty text is written all
  // the same, in place of any value from the project.
  std::u16string profile;
  if (ColorTransformFactory != nullptr) profile = DisplayColorProfile()->Name();
  document->WriteString(u"Main", u"ColorManagement", profile);
  document->WriteString(u"Main", u"opt_leftmouse", u"Pause");
  document->WriteString(u"Main", u"opt_rightmouse", u"Exit");
  document->WriteString(u"Main", u"opt_dblclick", u"Exit");
  document->WriteString(u"Main", u"opt_okey", u"1");
  // Set last, so Document is filled only when the result is true.
  info.Document = document.Detach();
  return true;
}

void SetPreviewNavBar(TIniFile* document) {
  if (document == nullptr) return;
  TIniSection* main = document->FindOrAddSection(u"Main");
  // The path is made from NavBarFolder at the time of the call, so the folder must be known before
  // a preview is built.
  const std::u16string navIni = GetSlmProgram()->NavBarFolder + u"/Video style.zt/NavBar.ini";
  const std::pair<const char16_t*, std::u16string> keys[] = {
      {u"opt_fcp", u"1"},          {u"opt_cp", u"Bottom"},         {u"opt_nav_inifile", navIni},
      {u"opt_nav_showbg", u"1"},   {u"opt_nav_viewscale", u"9"},   {u"opt_hidenavbar", u"1"},
      {u"opt_nav_offset", u"1.5"}, {u"opt_nav_hideinterval", u"3"}, {u"opt_nav_fadein", u"200"},
      {u"opt_nav_hidefadeout", u"300"}, {u"opt_nav_usevideoscale", u"0"}, {u"opt_newnavbuttons_count", u"1"},
      {u"opt_newnavbutton1", u"pause"}, {u"opt_nav_videoexit", u"1"}, {u"opt_nav_wndbottom", u"1"}};
  for (const auto& [key, value] : keys) main->WriteString(key, value);
}

void SetPreviewDefaults(TIniFile* document) {
  if (document == nullptr) return;
  SetPreviewNavBar(document);
  // A document whose opt_scr_full is not 0 keeps both screen keys as they are. A missing key reads
  // as 0, so it is treated like a stored 0 and both keys become 1.
  if (document->ReadInteger(u"Main", u"opt_scr_full", 0) == 0) {
    document->WriteString(u"Main", u"opt_scr_full", u"1");
    document->WriteString(u"Main", u"opt_scr_fullfixedsize", u"1");
  }
  document->WriteString(u"Main", u"opt_leftmouse", u"Pause");
  document->WriteString(u"Main", u"opt_rightmouse", u"Exit");
  document->WriteString(u"Main", u"opt_dblclick", u"Exit");
  document->WriteString(u"Main", u"opt_okey", u"1");
}

// --- integer tables with text keys -------------------------------------------------------------------

void IntHashInit(TIntHashList& list) { list.Clear(); }

// Keys are held as UTF-8, so setting, removing and reading must all go through the same conversion
// to meet the same entry.
void IntHashSetW(TIntHashList& list, int32_t value, const std::u16string& key) { list.SetValue(Utf8(key), value); }

// The start counts from 1: in "{a}{b}" start 4 and count 3 give the key "{b}". A count that runs
// past the end is cut to the rest of the text, and a start outside the text or a count below 1
// sets nothing.
void IntHashSetRangeW(TIntHashList& list, int32_t value, const std::u16string& text, int32_t count, int32_t start) {
  if (start < 1 || count <= 0 || static_cast<size_t>(start) > text.size()) return;
  list.SetValue(Utf8(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count))), value);
}

bool IntHashRemoveW(TIntHashList& list, const std::u16string& key) { return list.Delete(Utf8(key)); }

int32_t IntHashGetW(const TIntHashList& list, const std::u16string& key, int32_t def) {
  return list.GetValue(Utf8(key), def);
}

// Enters each group at the front of the text, braces included, with the same value. "{a}{b}x" adds
// "{a}" and "{b}" and returns 7, the place of "x" counted from 1; 0 means that nothing follows the
// groups.
int32_t IntHashAddBraceGroups(TIntHashList& list, int32_t value, const std::u16string& text) {
  size_t position = 0;
  while (position < text.size() && text[position] == u'{') {
    const size_t close = text.find(u'}', position);
    // A group without its closing brace takes the rest of the text as its key, which also ends the
    // loop.
    const size_t end = close == std::u16string::npos ? text.size() : close + 1;
    IntHashSetRangeW(list, value, text, static_cast<int32_t>(end - position), static_cast<int32_t>(position + 1));
    position = end;
  }
  return position < text.size() ? static_cast<int32_t>(position + 1) : 0;
}

namespace {

// The resources "DATAITEM" + set + "X" + 1 .. count, in order (an item that is missing stays empty).
std::vector<TByteString> LoadDataItems(int32_t set, int32_t count) {
  std::vector<TByteString> items;
  for (int32_t k = 1; k <= count; ++k) {
    const std::u16string name = u"DATAITEM" + IntToStrW(set) + u"X" + IntToStrW(k);
    auto stream = TRef<TResourceStream>::Adopt(OpenResourceStream(name, RT_RCDATA));
    // The empty entry for a resource that is not found keeps item k at index k - 1.
    items.push_back(stream ? BufferToByteString(stream->Memory(), 0, static_cast<int32_t>(stream->GetSize()))
                           : TByteString());
  }
  return items;
}

}  // namespace

const std::vector<TByteString>& BuiltInDataItems1() {
  // Loaded on the first call; later calls return the same list, so the reference stays valid while
  // the program runs.
  static const std::vector<TByteString> items = LoadDataItems(1, 8);
  return items;
}

const std::vector<TByteString>& BuiltInDataItems2() {
  // Kept apart from the first set, so asking for one does not load the other.
  static const std::vector<TByteString> items = LoadDataItems(2, 8);
  return items;
}

}  // namespace slm
