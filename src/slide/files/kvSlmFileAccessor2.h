// The file accessor: every media file a show uses is reached through a TFileAccessor, which turns a
// name written in a project into an open stream or a decoded picture. It expands the path macros
// ("%styles%", "%effects%"), falls back to the project folder, lets registered picture providers
// answer generated-picture names ("Text: ", "Shadow: " ...), and shares decoded pictures between
// all users of one file through one process-wide picture cache.
//
// Names from documents never leave their folder: a name with a ".." component (after "\" became
// "/") or a NUL is refused (OpenStream and OpenFileStream give nil, LoadImage the missing-picture
// image naming the refusal, CheckDocumentName raises EDocumentNameError). Absolute names are the
// user's own files and open as they stand through a real file source; a pack source answers only
// what the pack holds, and nothing here asks the file system on its behalf. Generated-picture
// names are answered by the providers and never opened as files.
//
// File pictures are cached under their resolved path (so "A.png" and "a.png" of one folder stay two
// pictures, while a name whose letter case differs from the only file on disk finds that file and
// shares its decode); generated names under their text as written, the picture a mask or a shadow
// is made from resolved as a file picture is (so "Mask: A.png" and "Mask: a.png" share a decode
// exactly when "A.png" and "a.png" do).
//
// Every operation may be called from any thread. Lock order: a handle's lock, then its source's
// lock, then the macro lock; the picture-cache lock is never held while another is taken.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"
#include "imaging/cache/RotationsLib2.h"

namespace slm {

class TBitmapStore;
class TImage;
class TStream;
class TFileSource;
class TCallbackHandle;

// A name from a document that would leave its folder.
class EDocumentNameError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

// (data, source, name) -> a new picture (the caller holds the reference) or nil.
using TPictureProvider = TImage* (*)(void* data, TFileSource* source, const std::u16string& name);

// Where the streams of an accessor come from: the file system, or a packed show.
class TFileSource : public TRefObject {
 public:
  // Draws the serial under the picture-cache lock.
  TFileSource();
  // Frees the provider handles still registered (they no longer point here).
  void Dispose() override;

  // A stream over the named item, or nil; never raises.
  virtual TStream* OpenStream(const std::u16string& name) = 0;
  // Whether the name is an item of the source. False in the base.
  virtual bool FileExists(const std::u16string& name);
  // A stream for OpenFileStream of a resolved name; OpenStream in the base.
  virtual TStream* OpenPlainStream(const std::u16string& name);
  // The picture-cache key of a file name: its upper-cased text in the base.
  virtual std::u16string CacheKeyOf(const std::u16string& name);

  uint32_t Serial() const { return mSerial; }
  // Held while the source opens a stream.
  std::recursive_mutex Lock;
  // Registered providers in order (no references: a handle removes itself when freed).
  std::vector<TCallbackHandle*> Providers;
  // The loader callback handed to the image loaders with every picture this source opens.
  TAccessorRotationCallback LoaderCallback;

 protected:
  ~TFileSource() override = default;

 private:
  uint32_t mSerial = 0;
};

// The file system: names are expanded (path macros), converted from document form ("\") and, when
// the exact name is missing, looked up case-insensitively in their folder.
class TRealFileSource : public TFileSource {
 public:
  // The part before a "|" is opened; generated and refused names give nil.
  TStream* OpenStream(const std::u16string& name) override;
  bool FileExists(const std::u16string& name) override;
  TStream* OpenPlainStream(const std::u16string& name) override;
  // The resolved path (with any "|" part), or the name as written when no file answers.
  std::u16string CacheKeyOf(const std::u16string& name) override;

  // The existing file a name stands for: the "|" part dropped, macros expanded, "\" converted and
  // letter case looked up. False when there is none or the name is refused.
  static bool ResolveExisting(const std::u16string& name, std::u16string& path);

 protected:
  ~TRealFileSource() override = default;
};

// A file stream whose Read reports 0 bytes instead of raising.
class TFileStreamEx : public TFileStream {
 public:
  using TFileStream::TFileStream;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;

 protected:
  ~TFileStreamEx() override = default;
};

// One registration of a picture provider; freeing it unregisters it.
class TCallbackHandle : public TRefObject {
 public:
  TCallbackHandle(TFileSource* source, TPictureProvider callback, void* data);
  void Dispose() override;

  TFileSource* Source = nullptr;  // not counted
  TPictureProvider Callback = nullptr;
  void* Data = nullptr;

 protected:
  ~TCallbackHandle() override = default;
};

class TFileAccessor : public TRefObject {
 public:
  // Asserts a source; takes a reference on it.
  explicit TFileAccessor(TFileSource* source);
  void Dispose() override;
  // A new accessor over the same source with the same base folder (the caller holds it).
  virtual TFileAccessor* Clone();

  // A stream over the named item of the source, or nil. Neither the base folder nor
  // ResolveFileName is used.
  TStream* OpenStream(const std::u16string& name);
  // True and the name kept when the item exists; else the name with its macros expanded, else the
  // base folder joined with the name's last component, when that exists. False otherwise.
  bool ResolveFileName(std::u16string& name);
  // ResolveFileName, then a stream opened for reading; nil when nothing resolves or opens.
  TStream* OpenFileStream(const std::u16string& name);
  // A picture from the picture cache (the caller holds it): a provider's, the file's, or the
  // missing-picture image. Nil only when even that cannot be made.
  TImage* LoadImage(const std::u16string& name);

  TFileSource* Source() const { return mSource; }
  std::u16string BaseFolder() const;
  void SetBaseFolder(const std::u16string& folder);

 protected:
  ~TFileAccessor() override = default;

 private:
  // Providers first, then the file, then the missing-picture image; nil only when all fail.
  TBitmapStore* LoadStore(const std::u16string& name, bool generated);

  TFileSource* mSource = nullptr;
  mutable std::mutex mFolderLock;
  std::u16string mBaseFolder;
};

// A new accessor over a new real file source (the caller holds it); the base folder is the
// process-wide accessor's.
TFileAccessor* CreateFileAccessor();
// The process-wide accessor (made at start-up; its source carries the rotation callback).
TFileAccessor* SharedFileAccessor();
// Makes sure the unit has started: the macro list, the process-wide accessor with the rotation
// callback, and imaging's path-macro hook. Programs call it (InstallSlideImagingServices does).
void InitFileAccessorUnit();

// Registers a provider with the source (the caller holds the handle).
TCallbackHandle* AddPictureProvider(TFileSource* source, TPictureProvider callback, void* data);
// The source's OpenStream under its lock, wrapped in a window that reports progress to the
// load-progress hook with the source as sender; nil when nothing opened.
TStream* OpenSourceStream(TFileSource* source, const std::u16string& name);

// Picture handles alive (for tests and shutdown).
int32_t LiveImageHandleCount();

// --- the missing-picture image ---------------------------------------------------------------

enum class TMissingText : uint8_t { PictureMissing, PictureUnreadable, VideoMissing, VideoUnreadable, NameRefused };
// The host may replace the texts ("Image not found", "Image load error:", "Video not found",
// "Video load error:", "Name outside its folder:").
void SetMissingText(TMissingText which, const std::u16string& text);
std::u16string GetMissingText(TMissingText which);
// Two lines, " message " and " last component of the name ", light grey on dark grey at scale 0.5
// in the rasteriser's default font, named message + " " + name; a plain grey picture when no
// vectorizer is installed.
TImage* MakeMissingImage(const std::u16string& message, const std::u16string& name);

// --- names -------------------------------------------------------------------------------------

// Whether the name begins with one of the generated-picture prefixes (compared exactly).
bool IsGeneratedPictureName(const std::u16string& name);
// Whether a document name stays inside its folder (no ".." component, no NUL).
bool IsNameInsideFolder(const std::u16string& name);
// Raises EDocumentNameError naming the name when it would leave its folder.
void CheckDocumentName(const std::u16string& name);
// A single file or folder name (a theme): not empty, no "/" or "\", not "." or "..", no NUL.
bool IsPlainFileName(const std::u16string& name);

// --- path macros ---------------------------------------------------------------------------------

struct TPathModifierItem {
  std::u16string Macro;   // case-folded, with its "%" signs
  std::u16string Folder;  // without a trailing "/"
  bool UseEvenWhenMissing = false;
};
using TPathModifiersList = std::vector<TPathModifierItem>;

// Appends an item and returns its index: the macro case-folded; the folder converted from document
// form, one trailing separator dropped, a leading system macro expanded, and a relative folder
// taken from the program folder.
int32_t AddPathModifier(TPathModifiersList& list, const std::u16string& macro, const std::u16string& folder,
                        bool useEvenWhenMissing);
void ClearPathModifiers(TPathModifiersList& list);
// The process-wide list becomes a copy of the given one.
void SetPathModifiers(const TPathModifiersList& list);
// The list is replaced by a copy of the process-wide one.
void GetPathModifiers(TPathModifiersList& list);
// The four start-up items: "%styles%" in "All/Themes" of the program folder and the user's data
// folder ".../Korvell/Styles" (used even when missing), "%effects%" likewise with "Effects".
void ResetPathModifiers();
// The name with its macros replaced: for each "%...%" token the first item whose folder holds the
// file wins, else the last item marked use even when missing, else the token stays.
void ExpandSlidePathModifiers(const std::u16string& name, std::u16string& result);
std::u16string ExpandedPathModifiers(const std::u16string& name);
// Whether the expanded name is an existing file.
bool PathModifiedFileExists(const std::u16string& name);

// --- name utilities --------------------------------------------------------------------------------

// The last component; one trailing separator ignored; "\" and "/" both separate.
std::u16string ExtractLastPathComponent(const std::u16string& path);
// Everything before the last component, with or without the separator before it.
std::u16string ExtractParentFolder(const std::u16string& path, bool withBackslash);
// Removes one pair of enclosing double quotation marks; true when it did.
bool StripQuotes(std::u16string& text);
// The name without quotation marks; only its last component when its folder is the reference
// file's folder (compared upper-cased).
void MakeNameRelativeToFile(const std::u16string& referenceFile, const std::u16string& name, std::u16string& result);
// The first token of a command line resolved against the reference file's folder.
void ResolveCommandFile(const std::u16string& referenceFile, const std::u16string& commandLine, std::u16string& result);
// Adds the names of the folder's sub-folders holding the file to the list; index receives the
// list index of the newest of them (by creation time; the first on ties), -1 when none.
void FindNewestSubfolderWithFile(const std::u16string& folder, const std::u16string& fileName,
                                 std::vector<std::u16string>& list, int32_t& index);

}  // namespace slm
