// Small services around the project that several editor subsystems share: tests of a file's kind
// by its extension, the sizes of pictures and videos, a new one-slide project, the one-slide
// preview project that shows a single picture, video or sound file, the navigation-bar and mouse
// defaults of preview projects, integer tables with text keys, and the built-in data items.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/kvHashUtils.h"
#include "foundation/text/kvByteString.h"

namespace slm {

class TIniFile;
class TIniList;
class TIniObject;
class TSlmProject;

// Extension lists: words without the point, separated by any characters up to code 32, compared
// ignoring case.
extern const char16_t* const kVideoExtList;         // "avi mpg mpeg ... f4v"
extern const char16_t* const kPictureExtList;       // "bmp png gif jpeg jpg jpe jfif kvgfx"
extern const char16_t* const kAudioExtList;         // "mp3 wma ogg wav"
extern const char16_t* const kEffectExtList;        // "slmeff"
extern const char16_t* const kEffectPackExtList;    // "slmf"
extern const char16_t* const kZipExtList;           // "zip"
extern const char16_t* const kProgramExtList;       // "exe"
extern const char16_t* const kProjectExtList;       // "slm"
extern const char16_t* const kScreenSaverExtList;   // "scr"
extern const char16_t* const kColorProfileExtList;  // "icc icm"

// Index of the file's extension (the text after the last point of the last path component) among
// the list's words: the first word of the same length equal under Unicode case folding; -1 when
// the name has no extension or the list lacks it.
int32_t ExtIndexInList(const std::u16string& fileName, const std::u16string& list);
// The next word of a list: steps over the word found last (position and length, both 0 at the
// start), skips characters up to code 32 and sets position and length to the following run of
// characters above 32. False when no word is left.
bool NextListWord(const std::u16string& list, size_t& position, size_t& length);
// "*.a;*.b" for the words a and b; empty for an empty list.
std::u16string ExtListToPatterns(const std::u16string& list);

// The filters of the open and save dialogs. A filter is caption "|" patterns; several are joined by
// "|". Captions come from the language texts, section "Messages".
enum TDialogFilterKind : uint8_t {
  kFilterAllFiles = 0,
  kFilterPictures = 1,
  kFilterAudio = 2,
  kFilterVideo = 3,
  kFilterAllSupported = 4,  // pictures and videos
  kFilterEffectPacks = 5,
  kFilterZip = 6,
  kFilterEffects = 7,
  kFilterAllEffectFiles = 8,  // archives, effect packs and effects
  kFilterPrograms = 9,
  kFilterProjects = 10,
  kFilterScreenSavers = 11,
  kFilterColorProfiles = 12,
};
// The filter of one kind; any kind without its own filter gives the all-files filter.
std::u16string GetDialogFilter(TDialogFilterKind kind);
// The filters of the kinds in their order; the all-files filter for no kinds.
std::u16string BuildDialogFilter(const std::vector<TDialogFilterKind>& kinds);
// Gives the missing-files dialog the filter of effect files.
void InstallDialogFilters();
bool IsVideoFileName(const std::u16string& fileName);
// A video, or an animated GIF.
bool IsVideoOrAnimatedGif(const std::u16string& fileName);
bool IsAudioFileName(const std::u16string& fileName);
bool IsPictureFileName(const std::u16string& fileName);
bool IsEffectFileName(const std::u16string& fileName);
bool IsGifFile(const std::u16string& fileName);
bool IsIcoFile(const std::u16string& fileName);

// Sizes read without decoding: the video's frame size, the picture header's size (0 x 0 when the
// header gives none).
void GetVideoFileSize(const std::u16string& fileName, int32_t& width, int32_t& height);
void GetPictureFileSize(const std::u16string& fileName, int32_t& width, int32_t& height);

// A new project (new-project defaults) with one slide of the duration and a TSlmUndo installed as
// the main window does it. The caller holds the project.
TSlmProject* NewOneSlideProject(int32_t durationMs);
// A new picture or video object for the file below parent (a video takes the length); its GUID
// goes to guid and its ImageIndex becomes 1. Null when no object is made.
TIniObject* AddMediaObjectWithGuid(TIniList* parent, const std::u16string& fileName, int32_t videoLengthMs,
                                   std::u16string& guid);
// Inside the Music object: "Options" (TMusicOptions, IsRepeat 0) and "Track1" (TMusicTrack) with
// "Item1" (TMusicItem) holding the file and its duration.
void AddSingleMusicTrack(TIniObject* music, const std::u16string& fileName, int32_t durationMs);

// What BuildFilePreviewProject fills; the caller gives the colour.
struct TFilePreviewInfo {
  int32_t Duration = 0;    // ms; 0 for a picture
  uint32_t BackColor = 0;  // a Windows colour value (red in the low byte)
  int32_t Width = 0;
  int32_t Height = 0;
  TIniFile* Document = nullptr;  // the caller frees it
};
// The sound-file duration call-back (file -> ms) that the music-times cache installs.
extern std::function<int32_t(const std::u16string& fileName)> MusicDurationHook;
// The media subsystem's video-support test (file -> playable); empty accepts every file.
extern std::function<bool(const std::u16string& fileName)> VideoSupportHook;
// A one-slide preview document for a picture, video or sound file; false (no document) for a
// missing file or a video the media subsystem refuses.
bool BuildFilePreviewProject(const std::u16string& fileName, TFilePreviewInfo& info, bool fullFixedSize);
// The navigation bar of previews (one pause button) in section "Main".
void SetPreviewNavBar(TIniFile* document);
// The editor's preview of a project: the navigation bar, full screen with fixed size, and the
// preview mouse and keys.
void SetPreviewDefaults(TIniFile* document);

// Integer tables with text keys (stored as UTF-8).
void IntHashInit(TIntHashList& list);
void IntHashSetW(TIntHashList& list, int32_t value, const std::u16string& key);
// The range of count characters of the text from start (1-based).
void IntHashSetRangeW(TIntHashList& list, int32_t value, const std::u16string& text, int32_t count, int32_t start);
bool IntHashRemoveW(TIntHashList& list, const std::u16string& key);
int32_t IntHashGetW(const TIntHashList& list, const std::u16string& key, int32_t def);
// Every group "{" .. "}" at the start of the text, one after another, is stored as a key (braces
// included; an unclosed group runs to the end). The 1-based position after the groups, 0 when
// nothing follows.
int32_t IntHashAddBraceGroups(TIntHashList& list, int32_t value, const std::u16string& text);

// The built-in data items: pictures (as encoded files) and, in the second set, the credits text
// first. Made on first use.
const std::vector<TByteString>& BuiltInDataItems1();
const std::vector<TByteString>& BuiltInDataItems2();

}  // namespace slm
