/*
 * Builds what a project is published as: a program, a zip with player and show, a Mac bundle, or
 * the preview's document. Each starts with BuildShowProject, which turns the project into a
 * document. The published forms reach it through BuildShowPack, which also gathers the document's
 * files and writes everything as items of one TSlmPack. The zip and Mac builders have that pack
 * written into a folder they prepare, then zip the folder or move it into place. The expected pack
 * size is kept in one counter for the whole process, so two builds must not overlap. Failures
 * mostly travel as exceptions, and destructors clear the work folders.
 */
#include "publish/builder/BuildExecutable.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "document/archives/ResourceUtils.h"
#include "document/archives/kvFileZipper.h"
#include "document/archives/kvSlmPack.h"
#include "document/files/GetProjFiles.h"
#include "document/files/ObjectUtils.h"
#include "document/files/SlmIniUtils.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kvFileCopyUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/cache/CacheConvertor.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/text/kvGlyphCache.h"
#include "media/soundtrack/ConvertAudioTracksToMP3.h"
#include "render/targets/ColorGradeGenerator.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/generated/kvSlmTextThread.h"

namespace slm {

namespace {

// BuildShowPack resets and sums this before packing. Its progress lambda captures nothing and
// reads the total back through BuildByteCounter.
int64_t gBuildByteCounter = 0;

// A folder of one build in the per-user temporary root, removed with all it holds when the build
// ends, however it ends. Its path ends in "/".
class TBuildWorkFolder {
 public:
  TBuildWorkFolder() : Path(CreateTempFolder(true)) {}
  ~TBuildWorkFolder() {
    if (!Path.empty()) ReleaseTempFolder(Path);
  }
  // Two copies would hold the same path, and the first one destroyed would remove the folder while
  // the other still needed it.
  TBuildWorkFolder(const TBuildWorkFolder&) = delete;
  TBuildWorkFolder& operator=(const TBuildWorkFolder&) = delete;
  // Const, so the destructor releases the very folder the constructor received; an empty path
  // means there is nothing to release.
  const std::u16string Path;
};

std::u16string BuildText(const char16_t* key, const char16_t* def) { return GetLangText(u"Messages", key, def); }

// The error of a file that could not be written, with the usual advice.
[[noreturn]] void RaiseWriteError(const std::u16string& file) {
  // Leaves by exception in each case, so callers need no return after it.
  throw EBuildError(WideToUTF8(BuildText(u"BuildWriteError", u"The file could not be written:") + u"\r" + file +
                               u"\r\r" + BuildText(u"CantCreatePreview1b", u"Check that the project files exist") +
                               u"\r" + BuildText(u"CantCreatePreview1c", u"and that there is enough free disk space.")));
}

// The mode is replaced, not added to: all rights for the owner make 7, read and execute make 5 for
// group and others, giving 0755 whatever the file had before.
void MakeExecutable(const std::u16string& file) {
  namespace fs = std::filesystem;
  // With an error code the failure comes back as a value and can be raised as an EBuildError, like
  // the other write errors here.
  std::error_code error;
  fs::permissions(WideToUTF8(file),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  error);
  if (error) RaiseWriteError(file);
}

int64_t SizeOfExisting(const std::u16string& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(WideToUTF8(file), error);
  // The error is tested before the size is used, because file_size answers a failure with the
  // largest unsigned value, which would become -1 here. Counting 0 is enough, since the sizes only
  // feed the progress total.
  return error ? 0 : static_cast<int64_t>(size);
}

bool IsPlain7Bit(const std::u16string& text) {
  // Tests UTF-16 units, not characters. Both halves of a surrogate pair lie above 0x80, so
  // characters beyond the basic plane are caught too. An empty text passes.
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// A stream item; a short copy (a full disk) fails the build.
void AddPackStream(TSlmPack* pack, TStream* stream, const std::u16string& itemName, int32_t method,
                   const std::u16string& output) {
  if (pack->AddStream(stream, itemName, method) == nullptr) RaiseWriteError(output);
}

// The colour lookup tables of the show: for the built-in video and sRGB profiles and each embedded
// profile of the listed files, the lattice converted into the target profile, stored minus the
// identity so that it packs small.
void PackColorTables(TSlmPack* pack, const std::vector<std::u16string>& files, const std::u16string& output) {
  EnsureColorProfiles();
  // The same setting and value choose between "?" and "*" in BuildShowProject, so the two tests
  // must change together or the document and its tables would disagree.
  const bool toSRGB = GetSlmProgram()->GetInt(u":Main:sav_colormanagement_mode:0") == 4;
  TColorProfile* target = toSRGB ? SRGBProfile : DisplayColorProfile();
  // Without a target there is nothing to convert into: the show gets no tables and the build goes
  // on.
  if (target == nullptr) return;
  std::vector<TRef<TColorProfile>> sources;
  sources.push_back(TRef<TColorProfile>::Share(YUVSRGBProfile));
  sources.push_back(TRef<TColorProfile>::Share(SRGBProfile));
  // A file without an embedded profile gives null and adds no source.
  for (const std::u16string& file : files)
    if (TColorProfile* embedded = ReadColorProfileOfFile(ExpandedFileName(TFilesCache::FilePart(file))))
      sources.push_back(TRef<TColorProfile>::Adopt(embedded));
  for (const TRef<TColorProfile>& source : sources) {
    if (!source) continue;
    auto transform = TRef<TColorTransform>::Adopt(CreateColorTransform(source.Get(), target));
    // A profile that cannot be turned into a transform loses its table but does not fail the
    // build.
    if (!transform) continue;
    // The cube is laid out flat, one slice below the other. With a side of 16, say, the bitmap
    // would be 16 x 256, and its 4096 pixels are the 16 x 16 x 16 lattice points.
    auto lattice = TRef<TSysBitmap>::Adopt(CreateSysBitmap(kCubeSize, kCubeSize * kCubeSize, FormatR8G8B8));
    if (!lattice) throw EBuildError("No memory for a colour table");
    // The video profile starts from a lattice of its own; other sources start from the identity,
    // where each point holds its own coordinates as a colour.
    if (source.Get() == YUVSRGBProfile)
      FillYuvLutRGB(lattice.Get());
    else
      FillIdentityColorGradeLut(lattice.Get());
    // The transform must come first: it works on colours, and after the subtraction the lattice
    // holds differences. Where source and target agree closely, the differences are near zero.
    transform->Transform(lattice.Get());
    SubtractIdentityLut(lattice.Get());
    auto stored = MakeRef<TDirectBitmap>(kCubeSize, kCubeSize * kCubeSize, FormatR8G8B8);
    stored->CopyFrom(lattice.Get());
    const std::u16string name = u"ColorSpaceExe_" + source->Name() + u"].KVGFX";
    auto stream = TRef<TMemoryStream>::Adopt(TCacheConvertor::WriteContainer(stored.Get(), name));
    LogWrite("jpeg profile kvgfx size= " + std::to_string(stream->GetSize()));
    AddPackStream(pack, stream.Get(), name, 0, output);
  }
}

// The prepared outlines of every text of the show, then the glyph caches of their fonts.
void PackVectorTexts(TSlmPack* pack, const std::vector<std::u16string>& keys, const std::u16string& output) {
  std::set<std::u16string> packed;
  for (const std::u16string& key : keys) {
    // The escaped key names the item and also decides what counts as a repeat, while the outlines
    // are made from the text UnmarkTextCase gives back.
    const std::u16string itemName = EscapeIniValue(key).ToWide();
    // A text met twice needs its outlines once.
    if (!packed.insert(itemName).second) continue;
    std::u16string plain;
    UnmarkTextCase(key, plain);
    auto stream = TRef<TMemoryStream>::Adopt(BuildVectorTextStream(plain));
    // Unlike a profile without a transform, a text without outlines stops the build.
    if (!stream) throw EBuildError("The outlines of a text could not be made: " + WideToUTF8(key));
    AddPackStream(pack, stream.Get(), itemName, 0, output);
    LogWrite(u"vecttext_stream_add: " + key);
  }
  // BuildShowPack empties the font cache before packing, so this has to follow the loop above:
  // making the outlines is what fills the caches saved here.
  TFontCache* fonts = FontCache();
  for (int32_t i = 0; i < fonts->Count(); ++i) {
    TGlyphCache* cache = fonts->GetCache(i);
    auto stream = MakeRef<TMemoryStream>();
    cache->SaveToStream(stream.Get());
    AddPackStream(pack, stream.Get(), std::u16string(kGlyphCacheEntryPrefix) + cache->Name(), 0, output);
  }
}

}  // namespace

void ReportBuildProgress(int32_t kind, int32_t percent) {
  percent = std::clamp(percent, 0, 100);
  std::u16string text;
  switch (kind) {
    case 0:
    case 3:
      text = BuildText(u"creating", u"Creating");
      break;
    case 1:
      text = BuildText(u"CreatingEncodingMP3", u"Encoding the sound track to MP3...");
      break;
    case 4:
      text = BuildText(u"Packing", u"Packing...");
      break;
    // An unlisted kind still reports its percent, with an empty text.
    default:
      break;
  }
  // The hook may be unset, in which case the build runs on without showing progress.
  if (ProgramProgressHook) ProgramProgressHook(text, percent);
}

int64_t& BuildByteCounter() { return gBuildByteCounter; }

void ProjectUsesWmaOgg(TSlmProject* project, bool& usesWma, bool& usesOgg) {
  // Both answers are cleared first, so a project without music gives false for both, whatever the
  // caller's variables held.
  usesWma = usesOgg = false;
  TObjectFilesScanner scanner(nullptr, nullptr);
  // The scan covers the music object alone; a .wma or .ogg used elsewhere in the project does not
  // count.
  for (const std::u16string& file : scanner.CollectFiles(project->GetMusicObject())) {
    const std::u16string extension = LowerCaseW(ExtractFileExtW(file));
    if (extension == u".wma") usesWma = true;
    if (extension == u".ogg") usesOgg = true;
  }
}

void BuildShowProject(TIniFile* document, TSlmProject* project, TCacheConvertor* cache, int32_t kind) {
  (void)cache;
  TSlmProgram* program = GetSlmProgram();
  // This and the decoder options are set before BuildProjectIni is handed the project; set later,
  // they would miss the document.
  project->SetString(u"::opt_synchtime:0", IntToStrW(project->GetTotalDuration()));
  if (kind != kBuildMacShow) {
    bool usesWma = false, usesOgg = false;
    ProjectUsesWmaOgg(project, usesWma, usesOgg);
    // Written on each build of these kinds, also when empty, so the decoder path of an earlier
    // build goes away once the music no longer needs it.
    project->SetString(u"::opt_wmapath:", usesWma ? program->WmaDecoder : std::u16string());
    project->SetString(u"::opt_oggpath:", usesOgg ? program->OggDecoder : std::u16string());
  }
  BuildProjectIni(document, program->PreviewProject, u"Viewer", project, kind);
  project->SetBool(u"::IsTemplate:0", false);
  TIniSection* main = document->FindSection(u"Main");
  SLM_ASSERT(main != nullptr, "BuildShowProject: no Main section");
  std::u16string management;
  if (program->GetBool(u":Main:sav_colormanagement_enabled:1")) {
    if (kind == kBuildPreview) {
      EnsureColorProfiles();
      TColorProfile* display = DisplayColorProfile();
      // The fallback keeps the name from being empty, which would read as colour management
      // switched off.
      if (display == nullptr) display = BuiltInColorProfile(u"sRGB");
      SLM_ASSERT(display != nullptr, "BuildShowProject: no display profile");
      management = display->Name();
    } else {
      management = program->GetInt(u":Main:sav_colormanagement_mode:0") == 4 ? u"?" : u"*";
    }
  }
  // Written even when empty, so that no earlier value of the key stands while colour management is
  // off.
  main->WriteString(u"ColorManagement", management);
}

void BuildPreviewIni(TIniFile* document, TSlmProject* project, TGetProjFiles* files, int32_t flags,
                     TBuildCallback* callback, TCacheConvertor* cache) {
  (void)flags, (void)callback;
  ReportBuildProgress(0, 0);
  BuildShowProject(document, project, cache, kBuildPreview);
  // The preview has no pack, so its document gets the path modifiers that BuildShowPack does not
  // write.
  WritePathModifiers(document);
  if (files != nullptr) WriteFileMap(files->UniqueFiles, document, cache);
}

void BuildWindowsProgram(TSlmProject* project, const std::u16string& output, TGetProjFiles* files,
                         TBuildCallback* callback, TCacheConvertor* cache) {
  (void)files;
  ReportBuildProgress(0, 0);
  // The kind is what puts the stub ahead of the show and makes the finished file executable.
  BuildShowPack(project, output, cache, callback, kBuildProgram);
}

bool MakeIconStub(TSlmProject* project, const std::u16string& stub, const std::u16string& target) {
  // False is not an error here: BuildShowPack then copies the plain stub instead.
  if (!project->GetBool(u"::opt_useicon:0") || !FileExistsW(stub)) return false;
  const std::u16string icon = ExpandedFileName(project->GetString(u"::opt_iconfn1:"));
  if (icon.empty() || !FileExistsW(icon) || ExtractFileExtW(icon) != u".ico") return false;
  // With any old target gone, the existence check at the end can be met only by a file
  // CopyExeWithIcon has just made.
  if (FileExistsW(target)) ForceDeleteFile(target);
  return CopyExeWithIcon(stub, target, icon) && FileExistsW(target);
}

std::u16string CheckLatinFileName(const std::u16string& name, TBuildCallback* callback) {
  // An empty name counts as plain and comes back empty, which the builders take for a refusal.
  if (IsPlain7Bit(name)) return name;
  TRef<TBuildCallback> silent;
  // The raw pointer does not keep the object alive; the reference declared outside the condition
  // does, until the function ends. The builders below use the same pattern.
  if (callback == nullptr) callback = (silent = MakeRef<TSilentBuildCallback>()).Get();
  const std::u16string text = u"\"" + name + u"\"\r\r" +
                              BuildText(u"nonlatinsymbols2", u"The name holds characters outside plain Latin letters.");
  return callback->Ask(text, u"Slidemill") ? u"Slideshow" : std::u16string();
}

void PackFileItem(TSlmPack* pack, const std::u16string& file, const std::u16string& itemName, TBuildCallback* callback,
                  TCacheConvertor* cache, int32_t method) {
  (void)callback;
  std::u16string name = file;
  // Pictures go in as the document's file map names them: BMP files only when the setting has
  // them converted.
  const bool bmp = GetSlmProgram()->GetBool(u":Main:sav_compressbmp:1");
  // Without a cache, pictures go in unconverted.
  if (cache != nullptr && IsConvertibleToCache(ExpandedFileName(file), bmp)) {
    std::u16string converted;
    cache->GetCachedFile(ExpandedFileName(file), converted);
    // Packing the original instead would store it under a name the document's file map does not
    // give for this picture.
    if (converted.empty()) throw EBuildError("The picture could not be converted: " + WideToUTF8(file));
    name = converted;
  }
  // The item name keeps its path macros as written; only the path used for reading is expanded.
  const std::u16string item = itemName.empty() ? name : itemName;
  const std::u16string source = ExpandedFileName(name);
  if (pack->AddFile(source, item, method) == nullptr) RaiseWriteError(source);
}

void BuildShowPack(TSlmProject* project, const std::u16string& output, TCacheConvertor* cache,
                   TBuildCallback* callback, int32_t kind) {
  TRef<TBuildCallback> silent;
  if (callback == nullptr) callback = (silent = MakeRef<TSilentBuildCallback>()).Get();
  TSlmProgram* program = GetSlmProgram();
  // Declared before the pack and so destroyed after it: the stub copy and the exported sound stay
  // on disk for as long as the pack exists.
  TBuildWorkFolder work;

  // 1-4: the document, its sound and its files.
  const std::u16string keptFcp = project->GetString(u"::opt_fcp:1");
  auto document = MakeRef<TIniFile>();
  BuildShowProject(document.Get(), project, cache, kind);
  // The sound is replaced before the files are collected, so the list is made from a document that
  // already names the united track.
  if (project->GetBool(u"::opt_exportaudiotracks:0")) {
    const std::u16string sound = work.Path + u"UnitedAudio.mp3";
    // The option counts thousands of bits: its default of 256 reaches the converter as 256000.
    const int32_t bitRate = project->GetInt(u"::opt_exportaudiotracksbitrate:256");
    const int32_t duration = ConvertProjectSound(document.Get(), sound, false, bitRate * 1000,
                                                 [](TWaveSlmSource*, int64_t done, bool&, int64_t all) {
                                                   // Multiplied in 64 bits before narrowing: 30 of 120
                                                   // gives 25, and an unknown total of 0 gives 0
                                                   // instead of a division by zero.
                                                   ReportBuildProgress(1, all > 0 ? int32_t(done * 100 / all) : 0);
                                                 });
    // Without a positive duration the document keeps its own tracks.
    if (duration > 0) ReplaceShowSound(document.Get(), sound, duration);
  }
  // The list is made afresh from this document, which is why the builders ignore the one they are
  // given.
  auto files = MakeRef<TGetProjFiles>(document.Get());
  files->FrameAtlas = true;
  files->Collect(true, document.Get(), nullptr);
  // Needs the collected files and changes the document, so it belongs between Collect and the
  // saving of the document's text.
  WriteFileMap(files->UniqueFiles, document.Get(), cache);
  // Only a value that changed goes back: writing the default out would turn the navigation bar on
  // for the next build of a project that never stored the option.
  if (project->GetString(u"::opt_fcp:1") != keptFcp) project->SetString(u"::opt_fcp:1", keptFcp);

  // 5: the stub, for a program.
  std::u16string stubCopy;
  // For the other kinds stubCopy stays empty, and the later steps take that as having no stub to
  // count or pack.
  if (kind == kBuildProgram) {
    stubCopy = work.Path + u"TempSlmViewer";
    const std::u16string& stub = EditorProgramState().StubPath;
    // The plain copy is tried only when no icon was applied; both ways write the same file, so the
    // steps below need not know which one was used.
    if (!MakeIconStub(project, stub, stubCopy) && CopyOneFile(stub, stubCopy, true, false, true) != kCopyDone)
      throw EBuildError("The player could not be copied: " + WideToUTF8(stub));
  }

  // 6-9: the document's text, the expected size, the texts' keys and the show's identifier.
  auto documentStream = MakeRef<TMemoryStream>();
  // The document is fixed from here on: changes made after this point would not reach the pack.
  if (!document->SaveToStream(documentStream.Get(), true)) throw EBuildError("The show document could not be made");
  int64_t& expected = BuildByteCounter();
  expected = 0;
  // Only an estimate: it takes the listed files at their original size, though pictures may go in
  // converted, and leaves out the outlines, glyph caches and colour tables. The progress below
  // therefore has to be capped.
  for (const std::u16string& file : files->UniqueFiles) expected += SizeOfExisting(ExpandedFileName(TFilesCache::FilePart(file)));
  if (!stubCopy.empty()) expected += SizeOfExisting(stubCopy);
  expected += documentStream->GetSize();
  const std::vector<std::u16string> keys = CollectShowTextKeys(document.Get());
  // Drops glyphs left from earlier work, so that the caches PackVectorTexts saves belong to this
  // show's texts.
  FontCache()->Clear();
  // Made new for each pack, so two builds of an unchanged project still carry different
  // identifiers.
  const std::u16string guid = GUIDToStrW(NewGUID());

  // 10-12: the pack. It is written beside the output and takes its place only when complete.
  auto pack = MakeRef<TSlmPack>(output, program->GetVersionText(true));
  // With 50 MB expected and 60 MB done the quotient is 120, shown as 100. The cap is applied while
  // the value still has 64 bits, so the narrowing cannot overflow.
  pack->OnProgress = [](TSlmPack* sender, int64_t, int64_t, bool&) {
    const int64_t total = BuildByteCounter();
    ReportBuildProgress(3, total > 0 ? static_cast<int32_t>(std::min<int64_t>(sender->BytesDone * 100 / total, 100)) : 0);
  };
  try {
    // The stub must be the first item, because the system looks for an executable's header at the
    // very start of the file.
    if (!stubCopy.empty()) {
      if (pack->AddFile(stubCopy, stubCopy, 0) == nullptr) RaiseWriteError(output);
    }
    AddPackStream(pack.Get(), documentStream.Get(), u"Project.slm", 1, output);
    // The decoders, the video library and the colour library are linked into the player: a show
    // carries none of them.
    for (const std::u16string& file : files->UniqueFiles) PackFileItem(pack.Get(), file, u"", callback, cache, 2);
    auto identifier = MakeRef<TMemoryStream>();
    // The length goes ahead of the text and counts UTF-16 units, not bytes.
    identifier->WriteInteger(static_cast<int32_t>(guid.size()));
    identifier->WriteWide(guid);
    AddPackStream(pack.Get(), identifier.Get(), u"ExeGUID", 0, output);
    PackVectorTexts(pack.Get(), keys, output);
    // The same switch, with the same default, as in BuildShowProject: tables go in just when the
    // document's "ColorManagement" is filled.
    if (program->GetBool(u":Main:sav_colormanagement_enabled:1")) PackColorTables(pack.Get(), files->UniqueFiles, output);
    pack->Finish();
  } catch (...) {
    // Abandon has to come before Finish, which would otherwise complete the partial pack like a
    // good one. The cache is then unlocked and the original error goes on unchanged.
    pack->Abandon();
    pack->Finish();
    if (cache != nullptr) cache->Unlock();
    throw;
  }
  // Unlocked after Finish, when the converted pictures are no longer needed, and before the check
  // below, which may raise.
  if (cache != nullptr) cache->Unlock();
  // A failure while finishing may show up here and not as an exception, so this check must stay
  // ahead of reporting success.
  if (pack->Failed()) RaiseWriteError(output);
  if (kind == kBuildProgram) MakeExecutable(output);
}

bool BuildProgramZip(TSlmProject* project, const std::u16string& zip, TGetProjFiles* files, TBuildCallback* callback,
                     TCacheConvertor* cache) {
  (void)files;
  TRef<TBuildCallback> silent;
  if (callback == nullptr) callback = (silent = MakeRef<TSilentBuildCallback>()).Get();
  ReportBuildProgress(0, 0);
  const std::u16string name = CheckLatinFileName(ExtractFileNameW(zip), callback);
  if (name.empty()) return false;
  TBuildWorkFolder work;
  // "Trip.zip" gives the base "Trip", and the work folder then holds Trip/Trip and
  // Trip/Trip.slmshow. With "Slideshow" as the agreed name only these inner names change; the zip
  // keeps the name the caller gave.
  const std::u16string base = ChangeFileExtW(name, u"");
  const std::u16string showFolder = work.Path + base;
  const std::u16string showFile = showFolder + u"/" + base + u".slmshow";
  const std::u16string program = showFolder + u"/" + base;
  if (!ForceDirectoriesW(showFolder)) return false;
  const std::u16string& player = EditorProgramState().PlayerPath;
  if (CopyOneFile(player, program, false, true, true) != kCopyDone)
    throw EBuildError("The player could not be copied: " + WideToUTF8(player));
  // The mode is set on the copy before the folder is zipped, so the zipper meets a file that is
  // already executable.
  MakeExecutable(program);
  BuildShowPack(project, showFile, cache, callback, kBuildZipShow);
  const std::u16string zipFolder = ExtractFilePathW(zip, false);
  // The zip's folder is made only once the show is built, so a build that fails earlier leaves no
  // empty folder behind.
  if (!zipFolder.empty() && !ForceDirectoriesW(zipFolder)) RaiseWriteError(zip);
  auto zipper = MakeRef<TFileZipper>();
  zipper->OnProgress = [](TFileZipper*, const std::string&, bool&, int32_t count, int32_t index) {
    // Whole-number percent: file 3 of 8 gives 37, and an empty list gives 0.
    ReportBuildProgress(4, count > 0 ? index * 100 / count : 0);
  };
  // The zip is written beside its name and replaces an old one only when complete.
  if (!zipper->ZipFolder(zip, showFolder, true)) {
    // The zipper's own reason goes to the log, because the error raised next names just the file
    // and the usual advice.
    LogWrite(u"BuildProgramZip: " + zipper->LastError);
    RaiseWriteError(zip);
  }
  return true;
}

bool BuildMacApp(TSlmProject* project, const std::u16string& target, TGetProjFiles* files, TBuildCallback* callback,
                 TCacheConvertor* cache) {
  (void)files;
  namespace fs = std::filesystem;
  TRef<TBuildCallback> silent;
  if (callback == nullptr) callback = (silent = MakeRef<TSilentBuildCallback>()).Get();
  ReportBuildProgress(0, 0);
  const bool zipping = LowerCaseW(ExtractFileExtW(target)) == u".zip";
  TBuildWorkFolder work;
  // The bundle is made complete in a folder of its own and only then takes the target's place.
  std::u16string finalFolder, name;
  if (zipping) {
    // Takes off ".zip" and no more: "Trip.app.zip" becomes the folder "Trip.app", and the base
    // made from it below is "Trip".
    name = CheckLatinFileName(ChangeFileExtW(ExtractFileNameW(target), u""), callback);
    if (name.empty()) return false;
  } else {
    // With a separator left at the end, the file name taken from the path would be empty.
    finalFolder = ExcludeTrailingBackslashW(target);
    name = ExtractFileNameW(finalFolder);
  }
  // For a zip the name has already passed the check, so no second question comes up. For a folder
  // only the names inside follow the answer; the folder keeps its own.
  const std::u16string base = CheckLatinFileName(ChangeFileExtW(name, u""), callback);
  if (base.empty()) return false;
  // The new folder lies beside the target, so the later renames stay within one parent folder and
  // copy nothing. The fresh GUID keeps it from meeting the leavings of another build. For a zip it
  // lies in the work folder instead.
  const std::u16string bundle =
      zipping ? work.Path + name : ExtractFilePathW(finalFolder, true) + u"." + GUIDToStrW(NewGUID()) + u".new";
  // Removes the half-made bundle on any return or exception. The path is empty for a zip, where
  // the work folder takes care of it.
  struct TStaging {
    std::u16string Path;
    ~TStaging() {
      if (!Path.empty() && DirectoryExistsW(Path)) DeleteFolderTree(Path);
    }
  } staging{zipping ? std::u16string() : bundle};
  if (!ForceDirectoriesW(bundle)) RaiseWriteError(zipping ? target : finalFolder);
  const std::u16string& player = GetSlmProgram()->MacBundle;
  if (DirectoryExistsW(player) && !CopyFolderTree(player, bundle + u"/" + base + u".app", true, false, true))
    throw EBuildError("The Mac player could not be copied: " + WideToUTF8(player));
  BuildShowPack(project, bundle + u"/" + base + u".slmshow", cache, callback, kBuildMacShow);

  if (zipping) {
    auto zipper = MakeRef<TFileZipper>();
    zipper->OnProgress = [](TFileZipper*, const std::string&, bool&, int32_t count, int32_t index) {
      ReportBuildProgress(4, count > 0 ? index * 100 / count : 0);
    };
    if (!zipper->ZipFolder(target, bundle, true)) {
      LogWrite(u"BuildMacApp: " + zipper->LastError);
      RaiseWriteError(target);
    }
    return true;
  }
  // The old bundle moves aside first, so that a failure can put it back.
  std::u16string old;
  std::error_code error;
  // The link itself is examined, not what it points to: a link at the target, even a dangling one,
  // counts as existing and is moved aside, leaving its destination alone.
  if (fs::exists(fs::symlink_status(WideToUTF8(finalFolder), error))) {
    old = ExtractFilePathW(finalFolder, true) + u"." + GUIDToStrW(NewGUID()) + u".old";
    fs::rename(WideToUTF8(finalFolder), WideToUTF8(old), error);
    // Nothing has changed at the target yet, so this ends with a message and false, and the
    // staging object removes the new bundle.
    if (error) {
      callback->ShowError(BuildText(u"CanNotDeleteMacFolder1", u"The folder could not be replaced:") + u"\r" +
                              finalFolder + u"\r\r" + BuildText(u"CanNotDeleteMacFolder2", u""),
                          BuildText(u"Caption_Error", u"Error"));
      return false;
    }
  }
  fs::rename(WideToUTF8(bundle), WideToUTF8(finalFolder), error);
  // The old bundle is moved back to its name before the error is raised; the new one is still in
  // its staging folder and goes with it.
  if (error) {
    if (!old.empty()) fs::rename(WideToUTF8(old), WideToUTF8(finalFolder), error);
    RaiseWriteError(finalFolder);
  }
  // The bundle now lives under its final name, so the staging object has nothing left to remove.
  staging.Path.clear();
  // The new bundle is already in place, so an old one that cannot be deleted is noted in the log
  // and the build still counts as done.
  if (!old.empty() && !DeleteFolderTree(old)) LogWrite(u"BuildMacApp: the old bundle stays at " + old);
  return true;
}

}  // namespace slm
