/*
 * Maps files, extensions, folders and mounts to icon locations, and loads the picture of a
 * location at a wanted size. A name goes through the glob tables to a MIME type, from there to an
 * icon name the theme has, and then to the path of one of that icon's pictures; folders try the
 * mount table and the user's places before the plain folder icon. The tables sit in one static
 * object behind one mutex, are read on the first lookup and dropped by SetShellIconPaths. Helpers
 * that take a TIconTables& expect the lock to be held, while IconLocation and the public lookups
 * in the tables take it themselves and must not be called under it.
 */
#include "editor/controls/services/winIconUtils.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "foundation/desktop/kvIconUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/codecs/kvIcoFile.h"
#include "imaging/geometry/SysBitmapResize.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapAlphaUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/lists/kvIconUtils.h"

namespace slm {

namespace {

namespace fs = std::filesystem;

// The size a location names its theme picture at; LoadShellIconImage picks the size it needs.
constexpr int32_t kLocationSize = 48;
// The last resort of ShellPathIconLocation and LoadShellIconImage when nothing closer has a
// picture.
constexpr char kGenericFileIcon[] = "application-x-generic";
constexpr char kProgramIcon[] = "application-x-executable";
// What a GTK window shows for a folder: the first name of the folder type the theme has.
constexpr char kFolderIcon[] = "inode-directory";
// Shown for "/", for fixed and memory mounts, and for any drive kind whose own icon the theme
// lacks.
constexpr char kDriveIcon[] = "drive-harddisk";

struct TGlob {
  int32_t Weight = 0;
  // Counts the whole pattern with its star, so "*.tar.gz" has 8 and "*.gz" has 4; it settles ties
  // of weight in TypeOfName.
  size_t Length = 0;
  std::string Type;
};

// One file of a theme icon. Size comes from the name of the size folder, not from the picture
// itself.
struct TThemePicture {
  int32_t Size;
  std::string Path;
};

// Everything read from the theme and the MIME tables, and the extension cache; under Lock.
struct TIconTables {
  std::mutex Lock;
  TShellIconPaths Paths;
  // False until the first lookup after the start or after SetShellIconPaths.
  bool Loaded = false;
  // The key is the pattern without its star: "*.TAR.GZ" is filed as ".tar.gz", the form TypeOfName
  // cuts from a file name.
  std::unordered_map<std::string, TGlob> Globs;           // "*.ext" folded to lower case
  std::unordered_map<std::string, TGlob> CaseGlobs;       // case-sensitive ones, as written
  std::unordered_map<std::string, std::string> Icons;     // MIME type -> icon name
  std::unordered_map<std::string, std::string> Generic;   // MIME type -> generic icon name
  std::unordered_map<std::string, std::vector<TThemePicture>> Theme;  // name -> pictures by size
  // Holds found locations only. Its paths point into the theme folder, so it has to be emptied
  // together with the tables.
  std::unordered_map<std::string, std::u16string> ExtensionCache;
};

// The function-local static is built once even when several threads arrive together; the members
// still need Lock.
TIconTables& IconTables() {
  static TIconTables tables;
  return tables;
}

// Folds A to Z only and leaves other bytes alone, so UTF-8 sequences stay intact and the locale
// has no say.
std::string IconAsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

void ReadMimeTypeMap(const std::string& file, std::unordered_map<std::string, std::string>& map) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(':');
    // Splits at the first colon; emplace keeps the first line of a type, so a later duplicate
    // changes nothing.
    if (colon != std::string::npos && !line.empty() && line[0] != '#') map.emplace(line.substr(0, colon), line.substr(colon + 1));
  }
}

// globs2: "weight:type:pattern[:flags]"; only patterns "*.suffix" name extensions.
void ReadGlobs(TIconTables& t) {
  // A file that cannot be opened yields no lines: the tables stay empty and lookups by name answer
  // "".
  std::ifstream in(t.Paths.MimeFolder + "/globs2");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // In "50:text/plain:*.txt" a is 2 and b is 13, which gives weight 50, the type between the
    // colons and the pattern from 14 on. A line with fewer than two colons is skipped.
    const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const size_t c = line.find(':', b + 1);
    std::string pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
    const bool caseSensitive = c != std::string::npos && line.find("cs", c) != std::string::npos;
    // Needs a star, a point and at least one more character. The search starts at 1 to pass over
    // the leading star; a second wildcard would make the suffix useless as a plain map key.
    if (pattern.size() < 3 || pattern[0] != '*' || pattern[1] != '.' ||
        pattern.find_first_of("*?[", 1) != std::string::npos)
      continue;
    TGlob glob;
    // A weight that is no number leaves the 0 from the initializer, so such a glob loses to any
    // with a positive weight.
    std::from_chars(line.data(), line.data() + a, glob.Weight);
    glob.Type = line.substr(a + 1, b - a - 1);
    glob.Length = pattern.size();
    const std::string key = caseSensitive ? pattern.substr(1) : IconAsciiLower(pattern.substr(1));
    auto& map = caseSensitive ? t.CaseGlobs : t.Globs;
    // The file lists the heaviest first; keep the first of a suffix.
    map.emplace(key, glob);
  }
}

// Pictures of the theme: "<size>x<size>/<context>/<name>.png", symbolic ones left out.
void ReadTheme(TIconTables& t) {
  std::error_code ec;
  // The error_code form gives an empty range when a folder cannot be opened, so a missing theme or
  // a stray file among the folders is passed over instead of throwing here.
  for (const auto& sizeDir : fs::directory_iterator(t.Paths.ThemeFolder, ec)) {
    const std::string dirName = sizeDir.path().filename().string();
    int32_t size = 0;
    auto [end, err] = std::from_chars(dirName.data(), dirName.data() + dirName.size(), size);
    // "48x48" parses to 48 and stops at the x. "scalable" has no leading number and a bare "48"
    // has no x, so both are skipped; the end test comes before *end is read.
    if (err != std::errc() || end == dirName.data() + dirName.size() || *end != 'x' || size <= 0) continue;
    for (const auto& context : fs::directory_iterator(sizeDir.path(), ec))
      for (const auto& file : fs::directory_iterator(context.path(), ec)) {
        const std::string name = file.path().filename().string();
        // At least five characters, so that something is left as the name once ".png" is cut off.
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0 || name.find(".symbolic") != std::string::npos)
          continue;
        // The context folder is not part of the key: equal names from different contexts and sizes
        // gather in one list.
        t.Theme[name.substr(0, name.size() - 4)].push_back({size, file.path().string()});
      }
  }
  // PathOfIcon relies on rising sizes. The path as second key makes the choice between equal sizes
  // independent of the order in which the folders are listed.
  for (auto& [name, pictures] : t.Theme)
    std::sort(pictures.begin(), pictures.end(), [](const TThemePicture& a, const TThemePicture& b) {
      return a.Size != b.Size ? a.Size < b.Size : a.Path < b.Path;
    });
}

// The tables, read on first use; the caller holds the lock.
TIconTables& LoadedTables(std::unique_lock<std::mutex>& guard) {
  TIconTables& t = IconTables();
  // The lock moves into the caller's guard and lasts as long as that does. The mutex is not
  // recursive, so a caller must end the guard's scope before it calls anything that comes here
  // again.
  guard = std::unique_lock<std::mutex>(t.Lock);
  if (!t.Loaded) {
    // Set before reading, so tables that turn out empty are not read again on every lookup.
    t.Loaded = true;
    ReadGlobs(t);
    ReadMimeTypeMap(t.Paths.MimeFolder + "/icons", t.Icons);
    ReadMimeTypeMap(t.Paths.MimeFolder + "/generic-icons", t.Generic);
    ReadTheme(t);
  }
  return t;
}

// Tries every suffix that starts at a point and returns the type of the heaviest glob, or "" when
// none matches. The heavier glob wins even when it is shorter; length decides only between equal
// weights.
std::string TypeOfName(TIconTables& t, const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  const TGlob* best = nullptr;
  // "a.tar.gz" is looked up as ".tar.gz" and then as ".gz"; with equal weights the first wins by
  // its greater length.
  for (size_t dot = file.find('.'); dot != std::string::npos; dot = file.find('.', dot + 1)) {
    const std::string suffix = file.substr(dot);
    // The case-sensitive glob comes first and the comparison below is strict, so it also wins a
    // full tie with the folded one. The count before each [] keeps the lookup from inserting
    // entries.
    for (const TGlob* g : {t.CaseGlobs.count(suffix) ? &t.CaseGlobs[suffix] : nullptr,
                           t.Globs.count(IconAsciiLower(suffix)) ? &t.Globs[IconAsciiLower(suffix)] : nullptr})
      if (g && (!best || g->Weight > best->Weight || (g->Weight == best->Weight && g->Length > best->Length))) best = g;
  }
  return best ? best->Type : std::string();
}

// Gathers two candidates, the type's own name and its generic one, and returns the first the theme
// has. Without table entries "text/plain" tries "text-plain" and then "text-x-generic".
std::string IconNameOfType(TIconTables& t, const std::string& type) {
  if (type.empty()) return {};
  std::vector<std::string> names;
  auto own = t.Icons.find(type);
  std::string dashed = type;
  std::replace(dashed.begin(), dashed.end(), '/', '-');
  names.push_back(own != t.Icons.end() ? own->second : dashed);
  auto generic = t.Generic.find(type);
  names.push_back(generic != t.Generic.end() ? generic->second : type.substr(0, type.find('/')) + "-x-generic");
  for (const std::string& n : names)
    if (t.Theme.count(n)) return n;
  return {};
}

// Picks the smallest picture that is not below the size, else the largest there is. With 16, 24
// and 48 present, 32 gives 48 and so does 64.
std::u16string PathOfIcon(TIconTables& t, const std::string& name, int32_t size) {
  auto it = t.Theme.find(name);
  if (it == t.Theme.end() || it->second.empty()) return {};
  for (const TThemePicture& p : it->second)
    if (p.Size >= size) return UTF8ToWide(p.Path);
  return UTF8ToWide(it->second.back().Path);
}

std::u16string IconLocation(const std::string& name) {
  std::unique_lock<std::mutex> guard;
  TIconTables& t = LoadedTables(guard);
  return PathOfIcon(t, name, kLocationSize);
}

// The theme name of a picture path inside the theme, else "".
std::string ThemeNameOf(TIconTables& t, const std::u16string& location) {
  const std::string path = WideToUTF8(location);
  const std::string root = t.Paths.ThemeFolder + "/";
  // The root ends in a slash, so a sibling folder whose name merely begins like the theme's does
  // not match.
  if (path.compare(0, root.size(), root) != 0 || path.size() < 5 || path.compare(path.size() - 4, 4, ".png") != 0)
    return {};
  const size_t slash = path.find_last_of('/');
  // The 5 is the slash and ".png": in "/t/48x48/a/x.png" the slash is at 10 and the length is 16,
  // which leaves 1 character, "x".
  const std::string name = path.substr(slash + 1, path.size() - slash - 5);
  return t.Theme.count(name) ? name : std::string();
}

// The standard locations of the shell library that have fixed names here.
std::string StandardIconName(const std::u16string& location) {
  // The order must follow kDefaultIconLocations, since the index found there selects the name
  // here.
  static const char* const kNames[kDefaultIconLocationCount] = {
      "dialog-error", "dialog-warning", "dialog-question", "dialog-information", kProgramIcon, kGenericFileIcon,
      kFolderIcon};
  for (int32_t i = 0; i < kDefaultIconLocationCount; ++i)
    if (SameTextW(location, kDefaultIconLocations[i])) return kNames[i];
  return {};
}

bool IsProgramExtension(const std::u16string& ext) {
  const std::u16string e = LowerCaseW(ext);
  return e == u".exe" || e == u".scr";
}

// The icon of one of the user's places, or "".
std::string PlaceIconName(const std::u16string& folder) {
  std::u16string f = folder;
  while (f.size() > 1 && f.back() == u'/') f.pop_back();
  // Tested before the places, so a user folder that is set to the home folder itself still shows
  // the home icon.
  if (!f.empty() && f == GetHomeFolder()) return "user-home";
  struct TPlace {
    TXdgUserDir Dir;
    const char* Icon;
  };
  static const TPlace kPlaces[] = {{TXdgUserDir::Desktop, "user-desktop"},      {TXdgUserDir::Documents, "folder-documents"},
                                   {TXdgUserDir::Download, "folder-download"},  {TXdgUserDir::Music, "folder-music"},
                                   {TXdgUserDir::Pictures, "folder-pictures"},  {TXdgUserDir::Videos, "folder-videos"},
                                   {TXdgUserDir::Templates, "folder-templates"}, {TXdgUserDir::PublicShare, "folder-publicshare"}};
  for (const TPlace& p : kPlaces) {
    const std::u16string place = GetXdgUserFolder(p.Dir);
    // A place without a folder comes back empty and must not match an empty argument.
    if (!place.empty() && place == f) return p.Icon;
  }
  return {};
}

// The drive icon of a folder that is a mount point, or "".
std::string MountIconName(const std::u16string& folder) {
  std::string path = WideToUTF8(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Mount points are compared as absolute paths, so a relative or empty one is turned away before
  // the mount table is read.
  if (path.empty() || path[0] != '/') return {};
  // The table is small and changes under us (media come and go): read it when asked.
  for (const TMountEntry& mount : ReadMountTable())
    if (mount.MountPoint == path) return DriveIconName(mount);
  return {};
}

std::u16string FolderLocation(const std::u16string& folder) {
  if (folder == u"/") return IconLocation(kDriveIcon);
  // Drives go before places: a documents folder that is its own mount shows the drive. A mount
  // that is no drive gives "" and falls through to the places.
  const std::string drive = MountIconName(folder);
  if (!drive.empty()) {
    // A theme without a picture for the kind shows a disk.
    const std::u16string location = IconLocation(drive);
    return location.empty() ? IconLocation(kDriveIcon) : location;
  }
  std::string name = PlaceIconName(folder);
  std::u16string location = name.empty() ? std::u16string() : IconLocation(name);
  return location.empty() ? IconLocation(kFolderIcon) : location;
}

// Turns a location into a picture near the size, or null. Standard locations and theme paths are
// first reduced to an icon name, so a location that names the 48 picture can still load the 16
// one.
TImage* LoadAtSize(const std::u16string& location, int32_t width, int32_t height) {
  if (location.empty()) return nullptr;
  // The larger side decides, so a request for 16 x 32 looks for a picture of 32.
  const int32_t size = std::max(width, height);
  std::u16string picture;
  {
    // The lock covers only the choice of the path; the picture is read from disk after this block
    // has released it.
    std::unique_lock<std::mutex> guard;
    TIconTables& t = LoadedTables(guard);
    std::string name = StandardIconName(location);
    if (name.empty()) name = ThemeNameOf(t, location);
    if (!name.empty()) picture = PathOfIcon(t, name, size);
  }
  if (!picture.empty()) return LoadImageFile(picture);
  // Neither a standard location nor a picture of the theme: the location is handed on as it
  // stands, with an index such as ",0" still in it.
  return LoadIconPicture(location, width, height, true);
}

// The picture at exactly width x height. Resampled premultiplied, so that the colour of
// transparent pixels does not bleed into the edges, and handed back straight.
TImage* StretchedIcon(TImage* image, int32_t width, int32_t height) {
  TSysBitmap* source = GetImageSysBitmap(image, true, false);  // the store's
  if (source == nullptr) return nullptr;
  auto premultiplied = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(source->Width(), source->Height(), FormatA8R8G8B8));
  auto target = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(width, height, FormatA8R8G8B8));
  // Returning here is enough, since the TRefs release whichever of the two bitmaps was made.
  if (!premultiplied || !target) return nullptr;
  premultiplied->CopyRect(TRect{0, 0, source->Width(), source->Height()}, source, TPoint{0, 0}, 255);
  StretchBitmap32Bilinear(target.Get(), premultiplied.Get(), TRect{0, 0, width, height},
                          TRect{0, 0, source->Width(), source->Height()});
  UnpremultiplyBitmap(target.Get(), 0);
  return ImageFromBitmap(target.Detach(), true, image->Name());
}

// The hook forms.
std::u16string ExtensionHook(const std::u16string& ext) { return ShellExtensionIconLocation(ext); }
std::u16string PathHook(const std::u16string& path) { return ShellPathIconLocation(path); }
std::u16string FolderHook(const std::u16string& folder) { return ShellFolderIconLocation(folder); }
std::u16string PathAndTipHook(const std::u16string& path, std::u16string& tip) {
  // Emptied so that the caller does not go on showing the tip of an earlier path.
  tip.clear();
  return ShellPathIconLocation(path);
}
// Folders here name themselves by their file names.
bool FolderTextHook(const std::u16string&, std::u16string& text) {
  text.clear();
  return false;
}
TImage* ListImageHook(const std::u16string& location, int32_t exact, int32_t width, int32_t height) {
  return LoadShellIconImage(location, exact != 0, width, height);
}
void DesktopLocationHook(const std::u16string& path, std::u16string& location) { location = ShellPathIconLocation(path); }
// The desktop's callers (the places) pass 1 for a picture of exactly the size, as the lists do.
TImage* DesktopImageHook(const std::u16string& location, int32_t exact, int32_t width, int32_t height) {
  return LoadShellIconImage(location, exact != 0, width, height);
}

}  // namespace

std::string DriveIconName(const TMountEntry& mount) {
  switch (ClassifyMount(mount, false)) {
    case TMountClass::Floppy:
    case TMountClass::Removable:
      return "drive-removable-media";
    case TMountClass::Optical:
      return "drive-optical";
    case TMountClass::Network:
      return "folder-remote";
    case TMountClass::Fixed:
    case TMountClass::Memory:
      return kDriveIcon;
    // Mounts that are no drives answer "", which lets FolderLocation treat the folder as an
    // ordinary one.
    case TMountClass::None:
      break;
  }
  return {};
}

void SetShellIconPaths(const TShellIconPaths& paths) {
  TIconTables& t = IconTables();
  std::lock_guard<std::mutex> guard(t.Lock);
  t.Paths = paths;
  // The next lookup reads from the new paths. The clearing below is needed as well: the readers
  // only add, so old entries would win over new ones and theme lists would grow.
  t.Loaded = false;
  t.Globs.clear();
  t.CaseGlobs.clear();
  t.Icons.clear();
  t.Generic.clear();
  t.Theme.clear();
  t.ExtensionCache.clear();
}

std::string MimeTypeOfName(const std::u16string& name) {
  std::unique_lock<std::mutex> guard;
  TIconTables& t = LoadedTables(guard);
  return TypeOfName(t, WideToUTF8(name));
}

std::string MimeIconName(const std::string& mimeType) {
  std::unique_lock<std::mutex> guard;
  TIconTables& t = LoadedTables(guard);
  return IconNameOfType(t, mimeType);
}

std::u16string ThemeIconPath(const std::string& name, int32_t size) {
  std::unique_lock<std::mutex> guard;
  TIconTables& t = LoadedTables(guard);
  return PathOfIcon(t, name, size);
}

// Unlike ShellPathIconLocation this has no generic fallback: an extension without a type or a
// picture gives an empty location.
std::u16string ShellExtensionIconLocation(const std::u16string& extension) {
  // Answered before the guard exists, because IconLocation takes the same lock.
  if (IsProgramExtension(extension)) return IconLocation(kProgramIcon);
  std::unique_lock<std::mutex> guard;
  TIconTables& t = LoadedTables(guard);
  const std::string key = IconAsciiLower(WideToUTF8(extension));
  auto cached = t.ExtensionCache.find(key);
  if (cached != t.ExtensionCache.end()) return cached->second;
  const std::string name = IconNameOfType(t, TypeOfName(t, "x" + WideToUTF8(extension)));
  std::u16string location = name.empty() ? std::u16string() : PathOfIcon(t, name, kLocationSize);
  // Empty answers are not kept, so an unknown extension is worked out again each time.
  if (!location.empty()) t.ExtensionCache.emplace(key, location);
  return location;
}

std::u16string ShellPathIconLocation(const std::u16string& path) {
  // Folders first, so a folder named "old.exe" gets a folder icon and not a program's.
  if (DirectoryExistsW(path)) return FolderLocation(path);
  const std::u16string ext = ExtractFileExtW(path);
  // A file that exists is its own location, and LoadShellIconImage reads the icon out of it; a
  // missing one shows the program icon.
  if (IsProgramExtension(ext) || IsIconFileName(ext)) return FileExistsW(path) ? path : IconLocation(kProgramIcon);
  // Names with several points ("a.tar.gz") are matched whole.
  const size_t slash = path.find_last_of(u'/');
  const std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
  std::u16string location;
  {
    std::unique_lock<std::mutex> guard;
    TIconTables& t = LoadedTables(guard);
    const std::string name = IconNameOfType(t, TypeOfName(t, WideToUTF8(file)));
    if (!name.empty()) location = PathOfIcon(t, name, kLocationSize);
  }
  // The block above has ended, so the lock is free for IconLocation to take.
  return location.empty() ? IconLocation(kGenericFileIcon) : location;
}

std::u16string ShellFolderIconLocation(const std::u16string& folder) { return FolderLocation(folder); }

TImage* LoadShellIconImage(const std::u16string& location, bool stretch, int32_t width, int32_t height) {
  // No picture has an empty size, and the resampling below relies on positive sides.
  if (width <= 0 || height <= 0) return nullptr;
  auto image = TRef<TImage>::Adopt(LoadAtSize(location, width, height));
  // Second try for a location that gave no picture: a program falls back to the theme's program
  // icon, a .dll to its icon 0. A comma means that the location already carries an index, so it is
  // left out.
  if (!image && location.find(u',') == std::u16string::npos) {
    const std::u16string ext = ExtractFileExtW(location);
    if (IsProgramExtension(ext)) image = TRef<TImage>::Adopt(LoadAtSize(IconLocation(kProgramIcon), width, height));
    else if (SameTextW(ext, u".dll")) image = TRef<TImage>::Adopt(LoadAtSize(location + u",0", width, height));
  }
  // Whatever failed before, the generic file icon stands in; null remains only when that cannot be
  // loaded either.
  if (!image) image = TRef<TImage>::Adopt(LoadAtSize(IconLocation(kGenericFileIcon), width, height));
  // Without stretch the picture keeps its own size, which may differ from the request. Detach
  // hands the reference to the caller.
  if (!image || !stretch || (image->Width() == width && image->Height() == height)) return image.Detach();
  return StretchedIcon(image.Get(), width, height);
}

// Only sets the function pointers and hooks. No table is read until the first lookup, so
// SetShellIconPaths may be called before or after this.
void InstallShellIcons() {
  ExtensionIconLocation = &ExtensionHook;
  PathIconLocation = &PathHook;
  FolderIconLocation = &FolderHook;
  PathIconLocationAndTip = &PathAndTipHook;
  FolderInfoText = &FolderTextHook;
  LoadIconImage = &ListImageHook;
  SetGetIconLocationHook(&DesktopLocationHook);
  SetLoadIconImageHook(&DesktopImageHook);
}

}  // namespace slm
