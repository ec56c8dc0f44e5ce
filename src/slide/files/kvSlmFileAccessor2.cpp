/*
 * Opens files and loads pictures by document name, and shares decoded stores through one
 * process-wide cache. A load finds or makes a handle under the cache lock, then fills it once
 * under the handle's own lock: registered providers are asked first, then the source's file, and a
 * picture with a message stands in when both give nothing. The returned picture keeps the handle,
 * and so the store, alive. Opening and loading refuse file names with a ".." component. Path
 * macros are expanded from a separate list with its own lock.
 */
#include "slide/files/kvSlmFileAccessor2.h"

#include <algorithm>
#include <unordered_map>

#include "foundation/app/kxLoadCallBack.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kvLists.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/locale/kvTime.h"
#include "foundation/streams/kvFileUtils.h"
#include "foundation/streams/kvStreamUtils.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"
#include "imaging/text/kvTextProducer2.h"
#include "slide/generated/kvSlmTextParams.h"

namespace slm {

namespace {

// --- the picture cache ----------------------------------------------------------------------------

class TImageHandle;

// The table holds no references: a handle is listed only as long as a picture or a running load
// holds it. One key can have several handles, one for each source that uses it.
struct TPictureCache {
  // Re-entrant: a handle's last release (under the lock) removes it from its bucket.
  std::recursive_mutex Lock;
  std::unordered_map<std::u16string, std::vector<TImageHandle*>> Table;
  int32_t LiveHandles = 0;
  // Numbers the sources. A picture can outlive its source, and an address could then be taken by a
  // later source.
  uint32_t NextSerial = 0;
};

// Never freed: pictures released after the program's end still give their handles back.
TPictureCache& Cache() {
  static TPictureCache* cache = new TPictureCache;
  return *cache;
}

class TImageHandle : public TRefObject {
 public:
  TImageHandle(std::u16string key, uint32_t serial) : Key(std::move(key)), Serial(serial) {}

  // Runs under the cache lock (the last release happens there).
  void Dispose() override {
    // The handle leaves the table before its store is freed, and the lock is held throughout, so a
    // lookup in LoadImage cannot pick up a handle that is going away.
    TPictureCache& cache = Cache();
    auto bucket = cache.Table.find(Key);
    if (bucket != cache.Table.end()) {
      auto& list = bucket->second;
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
      // Empty buckets are dropped, so the table does not grow with every name that was ever
      // loaded.
      if (list.empty()) cache.Table.erase(bucket);
    }
    --cache.LiveHandles;
    FreeAndNil(Store);
    TRefObject::Dispose();
  }

  // Held while decoding in place of the cache lock: requests for other pictures go on, and those
  // for this one wait for its result.
  std::mutex LoadLock;
  std::u16string Key;
  TBitmapStore* Store = nullptr;
  // Kept apart from Store because a load may end without a store; threads that waited for it then
  // do not load again.
  bool Loaded = false;
  uint32_t Serial = 0;

 protected:
  ~TImageHandle() override = default;
};

// Every reference to a handle must be given back through here. Counting down outside the cache
// lock could end a handle just as LoadImage finds it in the table.
void ReleaseHandle(TImageHandle* handle) {
  std::lock_guard<std::recursive_mutex> lock(Cache().Lock);
  handle->Free();
}

// The unit's picture: holds one reference on its handle.
class TCachedImage : public TImage {
 public:
  // The base is built before the body runs, so a null handle must first pass as a null store to
  // reach the assertion.
  explicit TCachedImage(TImageHandle* handle) : TImage(handle ? handle->Store : nullptr), mHandle(handle) {
    SLM_ASSERT(handle != nullptr, "Assertion failure");
    handle->AddRef();
  }
  void Dispose() override {
    TImage::Dispose();
    ReleaseHandle(std::exchange(mHandle, nullptr));
  }
  // The clone takes another reference on the same handle; nothing is decoded again.
  TImage* Clone() override { return New<TCachedImage>(mHandle); }

 protected:
  ~TCachedImage() override = default;

 private:
  TImageHandle* mHandle;
};

// The store's progress hook: reports to the load-progress hook and always goes on.
bool StoreProgress(void* data, float fraction) {
  CallLoadCallBack(data, fraction);
  return true;
}

// --- names ---------------------------------------------------------------------------------------

const char16_t* const kGeneratedPrefixes[] = {u"Button: ",      u"Shadow: ",          u"Text: ",
                                               u"Mask: ",        u"PresetedMask:",     u"SlideEffectBuffer",
                                               u"EffectResource", u"TextWithSize:",    u"VectTxt2: ",
                                               u"VectTextCache: "};

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// What follows a bar is no part of the file's path: "a.jpg|2" names the file "a.jpg". The cache
// key keeps that ending.
std::u16string BeforeBar(const std::u16string& name) {
  const size_t bar = name.find(u'|');
  return bar == std::u16string::npos ? name : name.substr(0, bar);
}

// The picture-cache key of a name. A file is keyed as its source resolves it. A generated name is
// keyed as written, except that the picture a mask or a shadow is made from is keyed as that
// picture would be: two masks share a decode exactly when their files do.
std::u16string PictureCacheKey(TFileSource* source, const std::u16string& name) {
  constexpr size_t kShadowFields = 13;  // numbers before a shadow's source picture
  auto startsWith = [&](size_t at, std::u16string_view prefix) {
    return name.compare(at, prefix.size(), prefix) == 0;
  };
  size_t at = 0;
  // Steps over any nesting of masks and shadows until at stands on the innermost picture. For
  // "Mask: pics/a.jpg" at becomes 6, and the key is "Mask: " followed by the source's key of
  // "pics/a.jpg".
  for (;;) {
    if (startsWith(at, u"Mask: ")) {
      at += 6;
      continue;
    }
    if (!startsWith(at, u"Shadow: ")) break;
    size_t start = at + 8;
    // Each round moves start behind the next colon, so after 13 rounds it stands on the source
    // picture. With fewer colons the shadow is not stepped over, and the name is keyed as written.
    for (size_t field = 0; field < kShadowFields && start != std::u16string::npos; ++field) {
      start = name.find(u':', start);
      if (start != std::u16string::npos) ++start;
    }
    if (start == std::u16string::npos) break;
    at = start;
  }
  const std::u16string picture = name.substr(at);
  if (IsGeneratedPictureName(picture) || !IsNameInsideFolder(picture)) return name;
  return name.substr(0, at) + source->CacheKeyOf(picture);
}

void ReportRefused(const std::u16string& name) {
  GetLog()->Write(u"File accessor: refused \"" + name + u"\": the name leaves its folder");
}

// --- the message texts ----------------------------------------------------------------------------

std::mutex gTextLock;
// SetMissingText and GetMissingText index this array with the enum's value, so the order here must
// follow the enum.
std::u16string gTexts[5] = {u"Image not found", u"Image load error:", u"Video not found", u"Video load error:",
                            u"Name outside its folder:"};

// --- path macros ---------------------------------------------------------------------------------

std::mutex gMacroLock;
// Takes no lock itself: callers hold gMacroLock for as long as they use the reference.
TPathModifiersList& MacroList() {
  static TPathModifiersList* list = new TPathModifiersList;
  return *list;
}

// An existing file (not a folder) for a path in document form, letter case looked up.
bool ExistingFile(const std::u16string& path, std::u16string& resolved) {
  // System calls read a path up to its first null character, so a name with one inside could stand
  // for a different file than its full text says.
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return false;
  if (!FindExistingPathW(DocumentPathW(path), resolved)) return false;
  return FileExistsW(resolved) && !DirectoryExistsW(resolved);
}

TFileAccessor* gSharedAccessor = nullptr;
std::once_flag gUnitStarted;

void StartUnit() {
  {
    // The lock needs a block of its own: ResetPathModifiers takes gMacroLock again further down,
    // and this mutex is not re-entrant.
    std::lock_guard<std::mutex> lock(gMacroLock);
    MacroList().clear();
  }
  ResetPathModifiers();
  // The hook gets the function that does not start the unit. ExpandedPathModifiers would enter the
  // same call_once again if it were called during this start.
  ExpandPathModifiers = ExpandSlidePathModifiers;
  auto source = MakeRef<TRealFileSource>();
  gSharedAccessor = New<TFileAccessor>(source.Get());
  // The callback's address outlives the local reference because the shared accessor holds the
  // source.
  InstallRotationCallback(&source->LoaderCallback);
}

}  // namespace

// --- file sources ----------------------------------------------------------------------------------

TFileSource::TFileSource() {
  // The counter belongs to the cache, so it is read and raised under the cache lock.
  std::lock_guard<std::recursive_mutex> lock(Cache().Lock);
  mSerial = Cache().NextSerial++;
}

void TFileSource::Dispose() {
  std::vector<TCallbackHandle*> left;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    left.swap(Providers);
  }
  // Handles belong to those who registered them and may outlive the source. With Source cleared,
  // their own Dispose leaves the provider list alone.
  for (TCallbackHandle* handle : left) handle->Source = nullptr;
  TRefObject::Dispose();
}

bool TFileSource::FileExists(const std::u16string&) { return false; }
TStream* TFileSource::OpenPlainStream(const std::u16string& name) { return OpenStream(name); }
// Names that differ only in letter case share a key here; a source that can look up real paths
// overrides this.
std::u16string TFileSource::CacheKeyOf(const std::u16string& name) { return UpperCaseW(name); }

bool TRealFileSource::ResolveExisting(const std::u16string& name, std::u16string& path) {
  // The check applies to the name as the document writes it. Macro folders are put in afterwards
  // and may lie anywhere.
  if (IsGeneratedPictureName(name) || !IsNameInsideFolder(name)) return false;
  return ExistingFile(ExpandedPathModifiers(BeforeBar(name)), path);
}

TStream* TRealFileSource::OpenStream(const std::u16string& name) {
  // ResolveExisting turns such a name down as well, but silently; this test is here to log it.
  if (!IsGeneratedPictureName(name) && !IsNameInsideFolder(name)) {
    ReportRefused(name);
    return nullptr;
  }
  std::u16string path;
  if (!ResolveExisting(name, path)) return nullptr;
  try {
    // With these sharing flags other programs may still write, rename or delete the file while it
    // is open here.
    return New<TFileStreamEx>(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              OPEN_EXISTING);
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool TRealFileSource::FileExists(const std::u16string& name) {
  std::u16string path;
  // Takes the name literally: no macro is expanded and no bar is cut off, unlike in
  // ResolveExisting. ResolveFileName therefore expands macros itself and asks again.
  return !IsGeneratedPictureName(name) && IsNameInsideFolder(name) && ExistingFile(name, path);
}

TStream* TRealFileSource::OpenPlainStream(const std::u16string& name) {
  std::u16string path;
  if (!FileExists(name) || !ExistingFile(name, path)) return nullptr;
  try {
    // Read errors of this stream reach the caller, whereas the TFileStreamEx from OpenStream turns
    // them into 0 bytes read.
    return TFileStream::CreateOpen(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::u16string TRealFileSource::CacheKeyOf(const std::u16string& name) {
  std::u16string path;
  if (!ResolveExisting(name, path)) return name;
  const size_t bar = name.find(u'|');
  // The ending from the bar on stays in the key, so "a.jpg|1" and "a.jpg|2" are cached apart
  // although both open the same file.
  return bar == std::u16string::npos ? path : path + name.substr(bar);
}

int32_t TFileStreamEx::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  try {
    return TFileStream::Read(buffer, offset, count);
  } catch (const std::exception&) {
    // A failed read looks like the end of the data, so a reader works with what it got instead of
    // being broken off.
    return 0;
  }
}

// --- provider handles ------------------------------------------------------------------------------

TCallbackHandle::TCallbackHandle(TFileSource* source, TPictureProvider callback, void* data)
    : Source(source), Callback(callback), Data(data) {}

// Freeing the handle is what unregisters the provider. If the source went first, Source is null
// and there is no list to leave.
void TCallbackHandle::Dispose() {
  if (TFileSource* source = Source) {
    std::lock_guard<std::recursive_mutex> lock(source->Lock);
    auto& list = source->Providers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    Source = nullptr;
  }
  TRefObject::Dispose();
}

TCallbackHandle* AddPictureProvider(TFileSource* source, TPictureProvider callback, void* data) {
  SLM_ASSERT(source != nullptr && callback != nullptr, "Assertion failure");
  TCallbackHandle* handle = New<TCallbackHandle>(source, callback, data);
  std::lock_guard<std::recursive_mutex> lock(source->Lock);
  // The list takes no reference: the caller owns the handle and must keep it for as long as the
  // provider is to be asked.
  source->Providers.push_back(handle);
  return handle;
}

TStream* OpenSourceStream(TFileSource* source, const std::u16string& name) {
  TStream* stream = nullptr;
  {
    // The source's lock covers only the opening; later reads from the stream run without it.
    std::lock_guard<std::recursive_mutex> lock(source->Lock);
    stream = source->OpenStream(name);
  }
  if (stream == nullptr) return nullptr;
  try {
    auto window = MakeRef<TPartialStream>(stream, 0, stream->GetSize(), true);
    // The callback keeps the bare source pointer, so the source must live for as long as the
    // stream is read. The fraction reported from here is always 0.
    window->SetChunkCallback(32768, [source](TStream*) { CallLoadCallBack(source, 0); });
    return window.Detach();
  } catch (const std::exception&) {
    stream->Free();
    return nullptr;
  }
}

// --- the accessor --------------------------------------------------------------------------------

TFileAccessor::TFileAccessor(TFileSource* source) : mSource(source) {
  SLM_ASSERT(source != nullptr, "Assertion failure");
  // The accessor has its own reference, so StartUnit and CreateFileAccessor can let theirs go.
  source->AddRef();
}

void TFileAccessor::Dispose() {
  FreeAndNil(mSource);
  TRefObject::Dispose();
}

TFileAccessor* TFileAccessor::Clone() {
  // Both accessors use one source and so share providers, serial and cached pictures. The base
  // folder is copied and can differ from then on.
  TFileAccessor* copy = New<TFileAccessor>(mSource);
  copy->SetBaseFolder(BaseFolder());
  return copy;
}

std::u16string TFileAccessor::BaseFolder() const {
  std::lock_guard<std::mutex> lock(mFolderLock);
  return mBaseFolder;
}

void TFileAccessor::SetBaseFolder(const std::u16string& folder) {
  std::lock_guard<std::mutex> lock(mFolderLock);
  mBaseFolder = folder;
}

TStream* TFileAccessor::OpenStream(const std::u16string& name) { return OpenSourceStream(mSource, name); }

// Tries the name as written, then with macros expanded, then its last component in the base
// folder. The name is changed only when one of the later tries finds a file.
bool TFileAccessor::ResolveFileName(std::u16string& name) {
  if (name.empty() || IsGeneratedPictureName(name)) return false;
  if (!IsNameInsideFolder(name)) {
    ReportRefused(name);
    return false;
  }
  if (mSource->FileExists(name)) return true;
  const std::u16string expanded = ExpandedPathModifiers(name);
  if (expanded != name && mSource->FileExists(expanded)) {
    name = expanded;
    return true;
  }
  const std::u16string folder = BaseFolder();
  // Finds files of a document that was moved: with the base folder "E:/show", "D:\old\pic.jpg" is
  // looked for as "pic.jpg" in "E:/show".
  const std::u16string last = ExtractLastPathComponent(name);
  if (!folder.empty() && !last.empty()) {
    const std::u16string candidate = JoinPathW(DocumentPathW(folder), last);
    if (mSource->FileExists(candidate)) {
      name = candidate;
      return true;
    }
  }
  return false;
}

TStream* TFileAccessor::OpenFileStream(const std::u16string& name) {
  std::u16string resolved = name;
  if (!ResolveFileName(resolved)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mSource->Lock);
  return mSource->OpenPlainStream(resolved);
}

TImage* TFileAccessor::LoadImage(const std::u16string& name) {
  const bool generated = IsGeneratedPictureName(name);
  if (!generated && !IsNameInsideFolder(name)) {
    ReportRefused(name);
    return MakeMissingImage(GetMissingText(TMissingText::NameRefused), name);
  }
  // Made before the cache lock is taken, because resolving a name may go to the disk.
  const std::u16string key = PictureCacheKey(mSource, name);
  TPictureCache& cache = Cache();
  TImageHandle* handle = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(cache.Lock);
    // Makes the bucket when there is none. It gets a handle before the lock is released, so no
    // empty bucket stays behind.
    auto& bucket = cache.Table[key];
    // The key alone does not decide: two sources may have different providers for the same name,
    // so the serial must match too.
    for (TImageHandle* h : bucket)
      if (h->Serial == mSource->Serial()) {
        handle = h;
        // This reference belongs to the running call and keeps the handle alive while it waits for
        // LoadLock. A new handle starts with the same kind of reference.
        handle->AddRef();
        break;
      }
    if (handle == nullptr) {
      handle = New<TImageHandle>(key, mSource->Serial());
      bucket.push_back(handle);
      ++cache.LiveHandles;
    }
  }
  TImage* image = nullptr;
  try {
    {
      std::lock_guard<std::mutex> lock(handle->LoadLock);
      if (!handle->Loaded) {
        // If this throws, Loaded stays false and the next thread waiting for the handle tries
        // again.
        handle->Store = LoadStore(name, generated);
        handle->Loaded = true;
        // Set once, under the handle's lock: the store is shared by every later request.
        if (handle->Store != nullptr) handle->Store->SetProgress(TProgressMethod{StoreProgress, mSource});
      }
    }
    if (handle->Store != nullptr) image = New<TCachedImage>(handle);
  } catch (...) {
    ReleaseHandle(handle);
    throw;
  }
  // The picture took its own reference, so the call's can go. Without a picture this may be the
  // last one, which removes the entry and lets a later request start afresh.
  ReleaseHandle(handle);
  return image;
}

TBitmapStore* TFileAccessor::LoadStore(const std::u16string& name, bool generated) {
  std::vector<TCallbackHandle*> providers;
  {
    std::lock_guard<std::recursive_mutex> lock(mSource->Lock);
    // The providers are copied and referenced under the lock but called without it, so a slow
    // callback does not hold up the source, and a handle released meanwhile stays valid.
    providers = mSource->Providers;
    for (TCallbackHandle* p : providers) p->AddRef();
  }
  TBitmapStore* store = nullptr;
  std::exception_ptr failure;
  for (TCallbackHandle* p : providers) {
    // The first picture wins. The loop still runs to its end because every copied handle has to be
    // freed.
    if (store == nullptr && failure == nullptr) {
      try {
        if (TImage* picture = p->Callback(p->Data, mSource, name)) {
          store = picture->Store();
          // The store is referenced before the picture is freed, since the picture may hold the
          // last reference to it.
          store->AddRef();
          picture->Free();
        }
      } catch (const std::exception& e) {
        GetLog()->Write(u"File accessor: the picture \"" + name + u"\" could not be made: " + UTF8ToWide(e.what()));
      }
    }
    p->Free();
  }
  if (store != nullptr) return store;
  // Tells a file that opened but could not be decoded from one that was not found; the two get
  // different messages.
  bool opened = false;
  // A generated name has no file behind it, so only the providers can supply it.
  if (!generated) {
    if (TStream* stream = OpenSourceStream(mSource, name)) {
      opened = true;
      try {
        store = OpenImageStore(stream, name, true, mSource->LoaderCallback.Routine, mSource->LoaderCallback.Data);
      } catch (const std::exception&) {
        store = nullptr;
      }
    }
  }
  if (store != nullptr) return store;
  // The message picture's store goes into the handle like a decoded one, so requests for the same
  // name share it while it is in use.
  TImage* missing = MakeMissingImage(
      GetMissingText(opened ? TMissingText::PictureUnreadable : TMissingText::PictureMissing), name);
  if (missing == nullptr) return nullptr;
  store = missing->Store();
  store->AddRef();
  missing->Free();
  return store;
}

// --- the unit ------------------------------------------------------------------------------------

TFileAccessor* CreateFileAccessor() {
  InitFileAccessorUnit();
  // A new source brings a new serial, so this accessor shares no cached pictures with the others.
  // The base folder is copied once and does not follow later changes.
  auto source = MakeRef<TRealFileSource>();
  TFileAccessor* accessor = New<TFileAccessor>(source.Get());
  if (gSharedAccessor != nullptr) accessor->SetBaseFolder(gSharedAccessor->BaseFolder());
  return accessor;
}

TFileAccessor* SharedFileAccessor() {
  InitFileAccessorUnit();
  // The pointer is lent without a new reference; callers must not free it.
  return gSharedAccessor;
}

// Threads that arrive during the first start wait until StartUnit is done, so after this call the
// accessor and the macro list are ready.
void InitFileAccessorUnit() { std::call_once(gUnitStarted, StartUnit); }

int32_t LiveImageHandleCount() {
  std::lock_guard<std::recursive_mutex> lock(Cache().Lock);
  return Cache().LiveHandles;
}

void SetMissingText(TMissingText which, const std::u16string& text) {
  std::lock_guard<std::mutex> lock(gTextLock);
  gTexts[static_cast<size_t>(which)] = text;
}

std::u16string GetMissingText(TMissingText which) {
  std::lock_guard<std::mutex> lock(gTextLock);
  return gTexts[static_cast<size_t>(which)];
}

TImage* MakeMissingImage(const std::u16string& message, const std::u16string& name) {
  const std::u16string picture = message + u" " + name;
  if (HaveVectorizer()) {
    auto producer = MakeRef<TTextProducer>();
    // Two lines of text: the message and the last component of the name, without its folders.
    producer->SetText(CreateSimpleVectorText(DefaultFontParams(), {u" " + message + u" ",
                                                                  u" " + ExtractLastPathComponent(name) + u" "}),
                      true);
    return producer->ProduceEx(RGBAToColor32(230, 230, 230, 255), RGBAToColor32(100, 100, 100, 255), 0.5, false,
                               false, TFloatPoint{0, 0}, picture);
  }
  // Without fonts the message cannot be written: a plain tile in the message's background.
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(64, 32, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, 64, 32}, RGBAToColor32(100, 100, 100, 255));
  return ImageFromBitmap(bitmap.Detach(), true, picture);
}

// --- names ---------------------------------------------------------------------------------------

bool IsGeneratedPictureName(const std::u16string& name) {
  for (const char16_t* prefix : kGeneratedPrefixes)
    if (HasNamePrefix(name, prefix)) return true;
  return false;
}

// Only a whole component equal to ".." counts, with either separator: "a/../b" is refused and
// "a/..b" is accepted. Drive letters, leading separators and the text behind a bar are not looked
// at.
bool IsNameInsideFolder(const std::u16string& name) {
  if (name.find(u'\0') != std::u16string::npos) return false;
  size_t start = 0;
  const std::u16string path = BeforeBar(name);
  // start may equal the size, which is the empty component behind a final separator; the next step
  // then goes past the end and stops the loop.
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (path.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  return true;
}

void CheckDocumentName(const std::u16string& name) {
  if (!IsNameInsideFolder(name))
    throw EDocumentNameError("The name \"" + WideToUTF8(name) + "\" leaves its folder");
}

bool IsPlainFileName(const std::u16string& name) {
  // "." and ".." hold no separator but name folders, so they need their own test.
  if (name.empty() || name == u"." || name == u"..") return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) { return IsSeparator(c) || c == u'\0'; });
}

// --- path macros ---------------------------------------------------------------------------------

int32_t AddPathModifier(TPathModifiersList& list, const std::u16string& macro, const std::u16string& folder,
                        bool useEvenWhenMissing) {
  std::u16string path = DocumentPathW(folder);
  if (path.size() > 1 && path.back() == u'/') path.pop_back();
  ExpandPathMacros(path, true);
  // Expanding a macro can bring a new final slash, so it is cut a second time. A folder is stored
  // without one because the text behind the macro supplies it, as in "%styles%/a". A lone "/" is
  // kept.
  if (!path.empty() && path.back() == u'/' && path.size() > 1) path.pop_back();
  path = ExpandProgramRelativePath(path);
  // The macro is stored case-folded so that ExpandSlidePathModifiers can compare it with a token
  // directly.
  list.push_back(TPathModifierItem{FoldCaseW(macro, 1, static_cast<int>(macro.size())), path, useEvenWhenMissing});
  return static_cast<int32_t>(list.size()) - 1;
}

// Swapping with a temporary list also gives the memory back, which clear() need not do.
void ClearPathModifiers(TPathModifiersList& list) { TPathModifiersList().swap(list); }

void SetPathModifiers(const TPathModifiersList& list) {
  std::lock_guard<std::mutex> lock(gMacroLock);
  MacroList() = list;
}

void GetPathModifiers(TPathModifiersList& list) {
  std::lock_guard<std::mutex> lock(gMacroLock);
  list = MacroList();
}

// Each macro gets two folders in order of preference: the first is used only when the file exists
// there, the second even when it does not. The list is built aside and installed in one step, so
// no other thread sees half of it.
void ResetPathModifiers() {
  TPathModifiersList list;
  AddPathModifier(list, u"%styles%", u"All/Themes", false);
  AddPathModifier(list, u"%styles%", u"%LOCALAPPDATA%/Korvell/Styles", true);
  AddPathModifier(list, u"%effects%", u"All/Effects", false);
  AddPathModifier(list, u"%effects%", u"%LOCALAPPDATA%/Korvell/Effects", true);
  SetPathModifiers(list);
}

void ExpandSlidePathModifiers(const std::u16string& name, std::u16string& result) {
  TPathModifiersList items;
  // Works on a copy, so the lock is not held while files are looked up on the disk.
  GetPathModifiers(items);
  result = name;
  int32_t position = 1;
  std::u16string token;
  while (NextPercentToken(result, position, token, true)) {
    // position counts from 1 and stands behind the token. For "%styles%/a" the token has 8
    // characters and position is 9, which gives 0.
    const size_t at = static_cast<size_t>(position - 1) - token.size();
    // Every candidate is built from this text, so an item tried later replaces the macro itself
    // and not the folder of an earlier one.
    const std::u16string base = result;
    for (const TPathModifierItem& item : items) {
      if (item.Macro != token) continue;
      std::u16string candidate = base.substr(0, at) + item.Folder + base.substr(at + token.size());
      std::u16string found;
      const bool exists = ExistingFile(BeforeBar(candidate), found);
      if (exists || item.UseEvenWhenMissing) {
        result = std::move(candidate);
        // The search goes on behind the inserted folder, whose own text is not searched for
        // macros. With at 0 and a folder of 10 characters, position becomes 11.
        position = static_cast<int32_t>(at + item.Folder.size()) + 1;
      }
      // An existing file ends the search. A folder accepted without the file is only provisional,
      // and a later item can still replace it.
      if (exists) break;
    }
  }
}

std::u16string ExpandedPathModifiers(const std::u16string& name) {
  // The first call may come before the unit was started, and the macro list would still be empty.
  InitFileAccessorUnit();
  std::u16string result;
  ExpandSlidePathModifiers(name, result);
  return result;
}

bool PathModifiedFileExists(const std::u16string& name) {
  std::u16string found;
  return ExistingFile(ExpandedPathModifiers(name), found);
}

// --- name utilities --------------------------------------------------------------------------------

std::u16string ExtractLastPathComponent(const std::u16string& path) {
  size_t end = path.size();
  // One final separator is ignored, so "a/b/" and "a/b" both give "b".
  if (end > 0 && IsSeparator(path[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start, end - start);
}

std::u16string ExtractParentFolder(const std::u16string& path, bool withBackslash) {
  size_t end = path.size();
  if (end > 0 && IsSeparator(path[end - 1])) --end;
  while (end > 0 && !IsSeparator(path[end - 1])) --end;
  // Without a separator in front of the last component there is no parent. Otherwise "a/b" and
  // "a/b/" both give "a/", or "a" without the separator.
  if (end == 0) return std::u16string();
  return path.substr(0, withBackslash ? end : end - 1);
}

bool StripQuotes(std::u16string& text) {
  // At least two characters are needed, or a lone quote would count as both the opening and the
  // closing one.
  if (text.size() < 2 || text.front() != u'"' || text.back() != u'"') return false;
  text = text.substr(1, text.size() - 2);
  return true;
}

void MakeNameRelativeToFile(const std::u16string& referenceFile, const std::u16string& name, std::u16string& result) {
  result = name;
  StripQuotes(result);
  // The folders are compared as text without regard to letter case: "C:\Show\a.jpg" next to
  // "c:\show\b.x" becomes "a.jpg". In other cases the full name stays, without its quotes.
  if (UpperCaseW(ExtractParentFolder(result, false)) == UpperCaseW(ExtractParentFolder(referenceFile, false)))
    result = ExtractLastPathComponent(result);
}

void ResolveCommandFile(const std::u16string& referenceFile, const std::u16string& commandLine, std::u16string& result) {
  size_t i = 0;
  while (i < commandLine.size() && commandLine[i] <= u' ') ++i;
  std::u16string token;
  if (i < commandLine.size() && commandLine[i] == u'"') {
    const size_t close = commandLine.find(u'"', i + 1);
    // A quoted name may hold blanks: "C:\my app\x.exe" in quotes is taken whole and the arguments
    // behind it are dropped. When the closing quote is absent, the rest of the line is taken.
    token = commandLine.substr(i + 1, close == std::u16string::npos ? std::u16string::npos : close - i - 1);
  } else {
    size_t end = i;
    while (end < commandLine.size() && commandLine[end] > u' ') ++end;
    token = commandLine.substr(i, end - i);
  }
  // A relative name counts from the folder of the reference file, not from the current folder.
  result = ExpandPathFrom(DocumentPathW(ExtractParentFolder(referenceFile, true)), DocumentPathW(token));
}

void FindNewestSubfolderWithFile(const std::u16string& folder, const std::u16string& fileName,
                                 std::vector<std::u16string>& list, int32_t& index) {
  index = -1;
  auto entries = MakeRef<TList>();
  try {
    ListFolder(folder, entries.Get());
  } catch (const std::exception&) {
    // A listing that breaks off may have added entries already, and these have to be freed here
    // too.
    entries->FreeItems();
    return;
  }
  TSystemTime newest{};
  for (int32_t i = 0; i < entries->Count(); ++i) {
    auto* info = static_cast<TFileInfo*>(entries->GetItem(i));
    if (!info->Params.Folder) continue;
    const std::u16string sub = JoinPathW(folder, info->Params.Name);
    if (!FileExistsW(JoinPathW(sub, fileName))) continue;
    list.push_back(info->Params.Name);
    // Only a later creation time replaces the choice, so of equal times the first one listed
    // stays.
    if (index < 0 || CompareSystemTime(info->Params.Created, newest) > 0) {
      // Names are appended to what the caller's list already holds, so the index counts from the
      // start of the whole list.
      index = static_cast<int32_t>(list.size()) - 1;
      newest = info->Params.Created;
    }
  }
  entries->FreeItems();
}

}  // namespace slm
