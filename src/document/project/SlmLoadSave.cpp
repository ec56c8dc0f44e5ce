/*
 * Turns a project into an INI document for saving and fills a project from such a document. Saving
 * works on a copy of the project's document: slide sections and times are put in from the live
 * slides, temporary keys are removed, and publishing keys are added for any mode but "Save".
 * Loading runs the other way and needs its order: the version and slide count are checked before
 * any slide is made, and times are applied once the slides exist. Start times link both
 * directions, since durations are worked out from them on reading.
 */
#include "document/project/SlmLoadSave.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "document/files/ObjectUtils.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmShowPassword.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"

namespace slm {

std::function<void(const std::u16string&, const std::u16string&)> ErrorReportHook;

namespace {

// The sizes the slide table shows are those of the files as they were when the project was opened.
void MeasureMainFiles(TSlides* slides) {
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    TSlide* slide = slides->GetItem(i);
    const std::u16string main = slide->GetMainFileName();
    // No main file, a file that is gone and a negative answer from the size query all count as 0.
    slide->MainFileSize = main.empty() || !FileExistsW(main) ? 0 : std::max<int64_t>(GetFileSize64(main), 0);
  }
}

// The message key is also the fallback text, so a language without the entry shows the key itself,
// such as "er_incorrectver".
void ReportError(const std::u16string& messageKey) {
  if (ErrorReportHook)
    ErrorReportHook(GetLangText(u"Messages", messageKey, messageKey), GetLangText(u"Messages", u"Caption_Error", u"Error"));
}

void WritePublishingKeys(TIniList* main, TSlmProject* project, int32_t publishKind) {
  auto fileNameOf = [](const std::u16string& path) { return ExtractFileNameW(DocumentPathW(path)); };
  if (publishKind == 4) main->WriteString(u"opt_exefn", ChangeFileExtW(project->GetString(u"::opt_macfolder:"), u".exe"));
  std::u16string exe = project->GetString(u"::opt_exefn:");
  std::u16string zip = project->GetString(u"::opt_exezipfn:");
  // The project's own name stands when it is set and there is no zip name. Otherwise the zip path
  // gives it, "C:\out\show.zip" becoming "show.exe", and a non-empty opt_scrfn replaces that.
  if (exe.empty() || !zip.empty()) {
    if (!zip.empty()) exe = ChangeFileExtW(fileNameOf(zip), u".exe");
    std::u16string scr = project->GetString(u"::opt_scrfn:");
    if (!scr.empty()) exe = scr;
    main->WriteString(u"opt_exefn", exe);
  }
  // A caption the project already has is left alone. An empty one becomes the project's exe name
  // without its extension, "show.exe" giving "show", or the default project name when there is no
  // exe name.
  if (project->GetString(u"::opt_scr_caption:").empty()) {
    std::u16string caption = fileNameOf(project->GetString(u"::opt_exefn:"));
    if (caption.empty()) caption = GetLangText(u"Messages", u"DefaultProjectName", u"Project1");
    main->WriteString(u"opt_scr_caption", ChangeFileExtW(caption, u""));
  }
  TSlmProgram* program = GetSlmProgram();
  main->WriteString(u"opt_newpausemode", program->PauseMode ? u"1" : u"0");
  std::u16string navIni;
  if (project->GetBool(u"::opt_fcp:1"))
    navIni = program->NavBarFolder + u"/" + project->GetString(u"::opt_nav_schema:Video style") + u".zt/NavBar.ini";
  // Written even when empty, so that with opt_fcp off no path from the copied document stays
  // behind.
  main->WriteString(u"opt_nav_inifile", navIni);
  std::vector<std::u16string> fonts = CollectFontNames(project);
  // Sorting makes the numbering independent of the order in which the fonts were collected.
  std::sort(fonts.begin(), fonts.end());
  WriteInteger(main->FindOrAddKey(u"FontNamesCount"), static_cast<int32_t>(fonts.size()));
  for (size_t i = 0; i < fonts.size(); ++i)
    main->WriteString(u"FontNames" + IntToStrW(static_cast<int32_t>(i + 1)), fonts[i]);
}

bool IsTempKey(TIniItem* item) {
  const TByteString& name = item->RawName();
  // The length test comes first because an empty name has no byte 0.
  return name.Length() > 0 && (name.GetByte(0) == '$' || name.CompareWideText(u"undoid") == 0);
}

// "X:\..." as a document may hold it: longer than 3, ":" second and "\" third.
bool IsAbsoluteDocumentPath(const std::u16string& value) {
  // "C:\" alone is too short, and relative paths, network paths and paths with forward slashes
  // fail the test, so relinking leaves them alone.
  return value.size() > 3 && value[1] == u':' && value[2] == u'\\';
}

void RelinkList(TIniList* list, const std::u16string& base) {
  for (int32_t i = 0; i < list->Count(); ++i) {
    TIniItem* item = list->Items(i);
    if (auto* child = dynamic_cast<TIniList*>(item)) {
      // A keypoint object is passed over with everything below it. For other lists only the
      // content is searched, not the list item's own value.
      if (!IsObjectOfClass(child, u"keypoint")) RelinkList(child, base);
      continue;
    }
    if (!item->IsKey()) continue;
    std::u16string value = item->GetValue();
    if (!IsAbsoluteDocumentPath(value) || FileExistsW(value)) continue;
    // Only the file name is kept: with base "E:\show\" the value "D:\old\pics\a.jpg" is looked for
    // as "E:\show\a.jpg". When that file is missing too, the old path stays.
    std::u16string moved = base + ExtractFileNameW(DocumentPathW(value));
    if (FileExistsW(moved)) item->SetValue(moved);
  }
}

// True when the bytes hold a surrogate written as its own three-byte sequence (the older form of
// characters above U+FFFF, which strict decoders refuse).
bool HasSurrogateForm(const TByteString& text) {
  const uint8_t* p = text.Data();
  // In standard UTF-8 the byte after ED is at most 9F, because U+D7FF is the last character before
  // the surrogates; A0 to BF there can only be half of a pair. The bound keeps p[i + 1] inside the
  // text.
  for (int32_t i = 0; i + 1 < text.Length(); ++i)
    if (p[i] == 0xED && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF) return true;
  return false;
}

// Rewrites such names and values in the standard four-byte form.
void NormalizeSurrogateForms(TIniList* list) {
  for (int32_t i = 0; i < list->Count(); ++i) {
    TIniItem* item = list->Items(i);
    // The trip through UTF-16 joins the two halves: U+1F600 held as ED A0 BD ED B8 80 becomes F0
    // 9F 98 80. Text without this form keeps its exact bytes.
    if (HasSurrogateForm(item->RawName())) item->SetRawName(WideToByteString(item->RawName().ToWide()));
    if (HasSurrogateForm(item->GetRawValue())) item->SetRawValue(WideToByteString(item->GetRawValue().ToWide()));
    if (auto* child = dynamic_cast<TIniList*>(item)) NormalizeSurrogateForms(child);
  }
}

// Every slide's section stands in the document as "Slide" + its number, in slide order after
// "Main"; sections of slides that are gone go too. Slides made or moved in memory thus reach the
// file whatever the undo store has bound so far.
void PlaceSlideSections(TIniFile* target, TSlmProject* project) {
  TSlides* slides = project->GetSlides();
  TIniFile* own = project->GetIniFile();
  TIniList* previous = target->FindSection(u"Main");
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    const std::u16string name = u"Slide" + IntToStrW(i + 1);
    TIniList* section = slides->GetItem(i)->GetSection();
    TIniSection* placed = target->FindSection(name);
    // A slide bound to the section of its own number needs no work, as the copy of the document
    // already holds it. Others are read from the project and written to target, so two swapped
    // slides cannot overwrite each other's source. This needs target to be a different document
    // from the project's.
    if (section != nullptr && section != own->FindSection(name)) {
      if (placed == nullptr) {
        placed = New<TIniSection>(false);
        placed->SetName(name);
        if (!target->Insert(previous != nullptr ? previous->Index() + 1 : target->Count(), placed)) {
          // A section that was not inserted still belongs to this routine and is released here;
          // the one used instead is found or made by name.
          placed->Free();
          placed = target->FindOrAddSection(name);
        }
      }
      placed->Assign(section);
    }
    // A slide without any section leaves the mark where it was, so the next one is inserted after
    // the last section found.
    if (placed != nullptr) previous = placed;
  }
  // Leftover numbers are taken to run without a gap: with 3 slides, "Slide4" and "Slide5" go, and
  // the first missing number ends the walk.
  for (int32_t k = slides->GetCount() + 1;; ++k) {
    TIniSection* stale = target->FindSection(u"Slide" + IntToStrW(k));
    if (stale == nullptr) break;
    stale->Free();
  }
}

}  // namespace

void StripTempKeys(TIniList* list) {
  // Runs from the end because freeing an item shortens the list and moves the later ones down. A
  // list with a temporary name goes whole, without a visit to its content.
  for (int32_t i = list->Count() - 1; i >= 0; --i) {
    TIniItem* item = list->Items(i);
    if (IsTempKey(item)) item->Free();
    else if (auto* child = dynamic_cast<TIniList*>(item)) StripTempKeys(child);
  }
}

void WriteProjectTimes(TIniList* section, TSlmProject* project) {
  section->Clear();
  // The blank line that closes a section; keys go before it.
  section->Add(New<TIniItem>());
  TSlides* slides = project->GetSlides();
  const int32_t n = slides->GetCount();
  // Key i holds the end of slide i, which is the start of the next. Slides of 5000, 7000 and 4000
  // give 5000 and 12000 here and 16000 as the last key; the first start, 0, is not written.
  for (int32_t i = 1; i < n; ++i) WriteInteger(section->FindOrAddKey(u"opt_synchpos" + IntToStrW(i)), slides->GetStartTime(i));
  if (n > 0) WriteInteger(section->FindOrAddKey(u"opt_synchpos" + IntToStrW(n)), project->GetTotalDuration());
  WriteInteger(section->FindOrAddKey(u"opt_slidescount"), n);
}

void ReadProjectTimes(TIniList* section, TSlmProject* project, bool apply) {
  TSlides* slides = project->GetSlides();
  // A stored count above the number of slides is cut down, so GetItem below is asked only for
  // slides that exist.
  const int32_t n = std::min(ReadInteger(FindKey(section, u"opt_slidescount"), 0), slides->GetCount());
  // Durations run from the start the slides reach so far, which equals the previous time unless
  // the times lie further apart than a duration can hold: every start stays a time.
  int32_t start = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t value = ReadInteger(FindNumberedKey(section, u"opt_synchpos", i), 0);
    // Times 5000, 12000 and 16000 give back 5000, 7000 and 4000. The subtraction is done in 64
    // bits: from -2000000000 to 2000000000 is 4000000000, cut to 2147483647, and start then
    // becomes 147483647 without overflow.
    const int32_t duration = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t(value) - start, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    if (apply) slides->GetItem(i - 1)->SetDurationValue(duration);
    start += duration;
  }
}

bool BuildProjectIni(TIniFile* target, const std::u16string& fileName, const std::u16string& mode,
                     TSlmProject* project, int32_t publishKind) {
  try {
    target->Assign(project->GetIniFile());
    PlaceSlideSections(target, project);
    // The copied times are dropped and written anew from the slides, so no key of a longer show
    // survives.
    if (TIniSection* old = target->FindSection(u"Times")) old->Free();
    WriteProjectTimes(target->FindOrAddSection(u"Times"), project);
    for (int32_t i = 0; i < GetCount(target->Sections()); ++i) StripTempKeys(target->Sections()->GetSection(i));
    // The loop above cleans inside the sections; this pass covers the document's own items, so a
    // section whose name begins with "$" goes as a whole.
    StripTempKeys(target);
    NormalizeSurrogateForms(target);
  } catch (const std::exception&) {
    // Target may be half built at this point. SaveProjectFile drops it and leaves the file on disk
    // untouched.
    return false;
  }
  if (TIniSection* recovery = target->FindSection(u"RecoveryData")) recovery->Free();
  TIniSection* main = target->FindOrAddSection(u"Main");
  // Loading takes the project's FileName from this key, not from the path the document was read
  // from.
  main->WriteString(u"ProjectFilePath", fileName);
  // The show password never reaches a file in the clear.
  if (TIniItem* password = main->FindKey(u"opt_Pass")) {
    std::u16string value = password->GetValue();
    // A value that is already a hash is kept; hashing it again at each save would make the
    // password stop matching.
    if (!value.empty() && !IsShowPasswordHash(value)) password->SetValue(HashShowPassword(value));
  }
  if (mode != u"Save") WritePublishingKeys(main, project, publishKind);
  return true;
}

bool SaveIniViaTempFile(TIniFile* document, const std::u16string& fileName) {
  // The safe writer refuses a read-only target: the attribute goes first, and comes back when the
  // old file stays.
  const int32_t attributes = FileAPI->GetAttributes(fileName);
  // An attribute value of -1 means none could be read, as for a new file. Folders are left alone.
  const bool readOnly = attributes != -1 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                        (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) FileAPI->SetAttributes(fileName, FILE_ATTRIBUTE_NORMAL);
  const bool saved = document->SaveToFile(fileName);
  if (!saved && readOnly) FileAPI->SetAttributes(fileName, FILE_ATTRIBUTE_READONLY);
  return saved;
}

bool SaveProjectFile(const std::u16string& fileName, const std::u16string& mode, const std::u16string& overlapResourcePath,
                     TSlmProject* project, int32_t publishKind) {
  auto document = MakeRef<TIniFile>();
  if (!BuildProjectIni(document.Get(), fileName, mode, project, publishKind)) return false;
  // Goes into the saved document only, not into the project. UpdatePathModifiersForDocument reads
  // it as the resource folder.
  if (!overlapResourcePath.empty()) document->WriteString(u"Main", u"OverlapResourcePath", overlapResourcePath);
  return SaveIniViaTempFile(document.Get(), fileName);
}

bool LoadProjectFromIni(TIniFile* document, TSlmProject* project) {
  TIniFile* own = project->GetIniFile();
  // The project's document is replaced before the checks, so after a refusal the project holds the
  // refused document but no slides.
  own->Assign(document);
  if (own->ReadString(u"Main", u"globalversion", u"") != u"1") {
    ReportError(u"er_incorrectver");
    return false;
  }
  TIniSection* times = own->FindOrAddSection(u"Times");
  const int32_t count = ReadInteger(times->FindKey(u"opt_slidescount"), 0);
  // A slide count is outside input: no more slides than the document has sections and times for.
  if (count > GetCount(own->Sections()) + times->Count()) {
    ReportError(u"er_damagedproject");
    return false;
  }
  project->FileName = own->ReadString(u"Main", u"ProjectFilePath", u"");
  std::u16string folder = DocumentPathW(project->FileName);
  GetSlmProgram()->CurrentProjectFolder = folder.empty() ? u"" : ExtractFilePathW(folder, true);
  TSlides* slides = project->GetSlides();
  // A missing section is handed on as null and the slide is still made, so slide numbers and times
  // stay in step.
  for (int32_t i = 1; i <= count; ++i) slides->AddSlide()->SetSection(own->FindSection(u"Slide" + IntToStrW(i)));
  ReadProjectTimes(times, project, true);
  ResolveProjectFiles(project);
  MeasureMainFiles(slides);
  WriteProjectHeader(project);
  // The callback finds slides by their number, so this has to come after the slides have been
  // made.
  RemoveOrphanVideoClips([project](const std::u16string& name) { return ResolveProjectObjectRoot(project, name); });
  return true;
}

void RelinkMovedFiles(TIniFile* document, const std::u16string& fileName) {
  // Documents with minorversion 9 or lower, or without the key, are not relinked.
  if (document == nullptr || !FileExistsW(fileName) || document->ReadInteger(u"Main", u"minorversion", 0) <= 9) return;
  try {
    const std::u16string base = ExtractFilePathW(fileName, true);
    for (int32_t i = 0; i < GetCount(document->Sections()); ++i) RelinkList(document->Sections()->GetSection(i), base);
  } catch (const std::exception&) {
    // A document that cannot be relinked stays as it was read.
  }
}

}  // namespace slm
