/*
 * Opens shows from their documents and keeps what belongs to them: the locator, the file map and
 * picture turns, and the colour hook of the imaging layer. OpenProjectShow builds source, accessor
 * and locator in that order; the locator's constructor loads the document and lets a mapped source
 * read its tables, then base folder, path modifiers and colour management follow. PushLocator only
 * stacks a locator, and PopLocator makes the last one current and applies its colour management.
 * The stack and the colour state are shared by the whole process.
 */
#include "engine/show/kvSlmLoader2.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/timing/kvSlmSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/cache/RotationsLib2.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvLcms2.h"

namespace slm {
namespace {

std::vector<TSlmShowLocator*>& Locators() {
  // Allocated on first use and not deleted, so the list stays usable while other static objects
  // are destroyed at exit.
  static std::vector<TSlmShowLocator*>* list = new std::vector<TSlmShowLocator*>;
  return *list;
}

// The whole stream as bytes; nil when it cannot be read.
TDynByteArray ReadAll(TStream* stream) {
  if (stream == nullptr) return nullptr;
  const int64_t size = stream->GetSize();
  // Profiles are small; anything this large is not one.
  if (size <= 0 || size > (64 << 20)) return nullptr;
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
  stream->SetPosition(0);
  // A short read counts as a failure, so a partly filled array is not returned. The limit of 64 <<
  // 20 (67108864) keeps the cast to int32_t from overflowing.
  if (stream->ReadBuf(bytes->data(), static_cast<int32_t>(size)) != size) return nullptr;
  return bytes;
}

TDynByteArray ReadFileBytes(TFileAccessor* accessor, const std::u16string& path) {
  // Without an accessor the path is opened directly as a file. A failed open needs no check here,
  // since ReadAll turns a nil stream into nil.
  TRef<TStream> stream = TRef<TStream>::Adopt(accessor != nullptr ? accessor->OpenStream(path) : OpenReadStream(path));
  return ReadAll(stream.Get());
}

// Trimmed of blanks, then one pair of enclosing quotation marks dropped.
std::u16string Unquoted(const std::u16string& text) {
  std::u16string part = TrimSpacesW(text);
  // The length check keeps a lone quotation mark, which is both front and back, from being cut.
  // Blanks inside the marks stay.
  if (part.size() >= 2 && part.front() == u'"' && part.back() == u'"') part = part.substr(1, part.size() - 2);
  return part;
}

}  // namespace

// --- the show's tables --------------------------------------------------------------------------

std::u16string IniItemText(TIniItem* item) {
  if (item == nullptr) return u"";
  const std::u16string name = item->GetName();
  // Joined again with "=", so that the line parsers see the whole text and find the separator by
  // their own quoting rules.
  return name.empty() ? item->GetValue() : name + u"=" + item->GetValue();
}

// For ;"a=b.png"=c.png the scan starts at 1, passes over the "=" at 3 because it is inside the
// marks, and splits at 10: name a=b.png, target c.png. Use the results only when this returns
// true, since a line with one empty side has already overwritten them.
bool ParseFileMapLine(const std::u16string& line, std::u16string& name, std::u16string& target) {
  size_t start = !line.empty() && line[0] == u';' ? 1 : 0;
  bool quoted = false;
  size_t equals = std::u16string::npos;
  for (size_t i = start; i < line.size(); ++i) {
    if (line[i] == u'"') quoted = !quoted;
    else if (line[i] == u'=' && !quoted) {
      equals = i;
      break;
    }
  }
  if (equals == std::u16string::npos || equals + 1 == line.size()) return false;
  name = Unquoted(line.substr(start, equals - start));
  target = Unquoted(line.substr(equals + 1));
  return !name.empty() && !target.empty();
}

bool ParseRotationLine(const std::u16string& line, std::u16string& name, uint8_t& orientation) {
  if (line.size() < 2 || line[0] != u';' || line[1] != u'"') return false;
  const size_t close = line.find(u"\"=", 2);
  // The search starts behind the opening mark, so a hit at 2 means an empty name, as in ;""=6.
  if (close == std::u16string::npos || close == 2) return false;
  const std::u16string number = line.substr(close + 2);
  // The whole rest of the line is compared, so "16" or a trailing blank is refused and the first
  // character alone gives the value below.
  if (number != u"1" && number != u"3" && number != u"6" && number != u"8") return false;
  name = line.substr(2, close - 2);
  orientation = static_cast<uint8_t>(number[0] - u'0');
  return true;
}

// --- the mapped file source ----------------------------------------------------------------------

TMappedFileSource::TMappedFileSource() { InstallRotationCallback(&LoaderCallback); }

bool TMappedFileSource::MappedName(const std::u16string& name, std::u16string& target) const {
  if (FileMap.empty()) return false;
  // The keys are stored through UpperCaseW as well, which makes the lookup independent of case.
  const auto found = FileMap.find(UpperCaseW(name));
  if (found == FileMap.end() || found->second.empty()) return false;
  target = found->second.front();
  return true;
}

TStream* TMappedFileSource::OpenStream(const std::u16string& name) {
  std::u16string target;
  // A replacement is not mapped again: a map naming itself must not recurse.
  if (MappedName(name, target)) return TRealFileSource::OpenStream(target);
  return TRealFileSource::OpenStream(name);
}

bool TMappedFileSource::FileExists(const std::u16string& name) {
  std::u16string target;
  // Asks about the same name OpenStream would open; a missing replacement does not fall back to
  // the original name.
  return TRealFileSource::FileExists(MappedName(name, target) ? target : name);
}

// Adds to the tables without clearing them. For a name listed twice, the first FileMap line stays
// in use, because MappedName takes the front of the list, while the last RotationState line wins.
void TMappedFileSource::ReadShowTables(TIniFile* document) {
  if (document == nullptr) return;
  if (TIniSection* section = document->FindSection(u"FileMap")) {
    std::u16string name, target;
    for (int32_t i = 0; i < section->Count(); ++i)
      if (ParseFileMapLine(IniItemText(section->Items(i)), name, target)) FileMap[UpperCaseW(name)].push_back(target);
  }
  if (TIniSection* section = document->FindSection(u"RotationState")) {
    std::u16string name;
    uint8_t orientation = 1;
    for (int32_t i = 0; i < section->Count(); ++i)
      if (ParseRotationLine(IniItemText(section->Items(i)), name, orientation)) Rotations[UpperCaseW(name)] = orientation;
  }
  if (!Rotations.empty()) {
    // Routine and Data belong together: RotationFor casts Data back to this source. Without
    // recorded turns the callback is left as it was.
    LoaderCallback.Routine = RotationFor;
    LoaderCallback.Data = this;
  }
}

// A picture of 4000 x 3000 recorded with 6 leaves here as 3000 x 4000 with the right turn. The
// value 1, which ParseRotationLine accepts, ends in the default branch and means no turn.
TLevelProcessor TMappedFileSource::RotationFor(void* data, TImageParams& params) {
  auto* source = static_cast<TMappedFileSource*>(data);
  const auto found = source->Rotations.find(UpperCaseW(params.Name));
  if (found == source->Rotations.end()) return nullptr;
  switch (found->second) {
    case 3:
      return Rotate180Processor;
    case 6:
      std::swap(params.Size.X, params.Size.Y);
      return RotateRightProcessor;
    case 8:
      std::swap(params.Size.X, params.Size.Y);
      return RotateLeftProcessor;
    default:
      return nullptr;
  }
}

// --- the locator ----------------------------------------------------------------------------------

TIniFile* LoadDocumentFromAccessor(TFileAccessor* accessor, const std::u16string& name) {
  TRef<TStream> stream = TRef<TStream>::Adopt(accessor->OpenStream(name));
  if (!stream) return nullptr;
  auto document = MakeRef<TIniFile>();
  try {
    // A refusal and an exception both end as nil, and the reference held by document releases the
    // half-read object.
    if (!document->LoadFromStream(stream.Get())) return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  return document.Detach();
}

// The document comes ready loaded, so Version and the mapped source's tables are not filled here,
// unlike in the other constructor.
TSlmShowLocator::TSlmShowLocator(TFileAccessor* accessor, bool ownsAccessor, TIniFile* document)
    : Accessor(accessor), OwnsAccessor(ownsAccessor), Document(document) {}

TSlmShowLocator::TSlmShowLocator(TFileAccessor* accessor, const std::u16string& documentName, bool ownsAccessor)
    : Accessor(accessor), OwnsAccessor(ownsAccessor), DocumentName(documentName) {
  SLM_ASSERT(accessor != nullptr, "Assertion failure (kvSlmLoader2)");
  Document = LoadDocumentFromAccessor(accessor, documentName);
  // The locator exists even when loading failed, so a caller has to test Document, as
  // OpenProjectShow does.
  if (Document == nullptr) return;
  Version = Document->ReadString(u"Main", u"SlmVersion", u"");
  if (auto* mapped = dynamic_cast<TMappedFileSource*>(accessor->Source())) mapped->ReadShowTables(Document);
}

TSlmSource* TSlmShowLocator::GetSource() {
  // The locator keeps the source and frees it in Dispose, so callers only borrow it. The result is
  // nil while there is no document.
  if (mSource == nullptr && Document != nullptr) mSource = New<TSlmSource>(Accessor, Document, false);
  return mSource;
}

// The source works over the accessor and the document without owning them, so it has to go first.
void TSlmShowLocator::Dispose() {
  FreeAndNil(mSource);
  FreeAndNil(Document);
  if (OwnsAccessor) slm::Free(Accessor);
  Accessor = nullptr;
  TRefObject::Dispose();
}

TShowColorState& ShowColorState() {
  static TShowColorState* state = new TShowColorState;
  return *state;
}

TColorProfile* LoadProfileFile(TSlmShowLocator* locator, const std::u16string& fileName) {
  std::u16string name = fileName;
  std::replace(name.begin(), name.end(), u'\\', u'/');
  name = ExtractFileNameW(name);
  if (!IsPlainFileName(name)) return nullptr;
  std::vector<std::pair<TFileAccessor*, std::u16string>> candidates;
  if (locator != nullptr && locator->Accessor != nullptr) {
    const std::u16string base = locator->Accessor->BaseFolder();
    if (!base.empty()) candidates.emplace_back(locator->Accessor, JoinPathW(base, name));
  }
  std::u16string system;
  GetColorDirectory(system);
  for (const std::u16string& folder : {UserColorDirectory(), system})
    if (!folder.empty()) candidates.emplace_back(nullptr, JoinPathW(folder, name));
  // The first candidate whose bytes can be read decides: if it holds no profile the result is nil,
  // and later folders are not tried.
  for (const auto& [accessor, path] : candidates) {
    const TDynByteArray bytes = ReadFileBytes(accessor, path);
    if (bytes) return CreateColorProfile(bytes, path);
  }
  return nullptr;
}

void ApplyColorManagement(TSlmShowLocator* locator) {
  TShowColorState& state = ShowColorState();
  // Cleared first, so that each early return below leaves it false; only the last line sets it.
  state.ColorManaged = false;
  TIniFile* document = locator != nullptr ? locator->Document : nullptr;
  std::u16string value = document != nullptr ? document->ReadString(u"Main", u"ColorManagement", u"") : u"";
  if (state.ColorManagementSwitchedOff || value.empty()) {
    // The check matters when two shows without colour management follow each other: the second
    // finds the hook already nil and must not overwrite the factory kept by the first.
    if (ColorTransformFactory != nullptr) state.SuspendedFactory = ColorTransformFactory;
    ColorTransformFactory = nullptr;
    return;
  }
  // A show before this one may have switched colour management off.
  if (ColorTransformFactory == nullptr && state.SuspendedFactory != nullptr) {
    ColorTransformFactory = state.SuspendedFactory;
    state.SuspendedFactory = nullptr;
  }
  EnsureColorProfiles();
  // ColorManaged stays false on this path, the state in which CreateViewerColorTransform answers a
  // packed show from its prepared lattices. A forced profile takes precedence over "*" and goes on
  // below.
  if (value == u"*" && state.ForcedProfile == nullptr) {
    SetDisplayColorProfile(VozadIREProfile, false);
    return;
  }
  // An unset callback counts as not available; calling an empty std::function would throw.
  if (!state.ColorManagementAvailable || !state.ColorManagementAvailable(locator)) return;
  if (state.ForcedProfile != nullptr) {
    SetDisplayColorProfile(state.ForcedProfile, false);
  } else {
    if (value == u"?") value = state.DefaultProfileName;
    // Built-in names come first, so a profile file with the same name is not looked up.
    TColorProfile* profile = BuiltInColorProfile(value);
    if (profile == nullptr) profile = LoadProfileFile(locator, value);
    SetDisplayColorProfile(profile, true);
  }
  state.ColorManaged = true;
}

// --- opening in file mode ------------------------------------------------------------------------

bool ExeNameReplacement(const std::u16string& fileName, std::u16string& target) {
  const TShowColorState& state = ShowColorState();
  if (state.ExeNameSource.empty() || state.ExeNameTarget.empty()) return false;
  if (!SameFileNameW(state.ExeNameSource, fileName)) return false;
  target = state.ExeNameTarget;
  return true;
}

TSlmShowLocator* OpenProjectShow(const std::u16string& fileName) {
  auto source = MakeRef<TMappedFileSource>();
  // The accessor is made for this locator alone and handed over with ownership, so the nil return
  // below needs no cleanup of its own.
  auto locator = TRef<TSlmShowLocator>::Adopt(New<TSlmShowLocator>(New<TFileAccessor>(source.Get()), fileName, true));
  if (locator->Document == nullptr) return nullptr;
  TIniFile* document = locator->Document;
  const std::u16string exeName = document->ReadString(u"Main", u"opt_exefn", u"");
  // Must be set before ApplyColorManagement, because LoadProfileFile looks in this folder first
  // and skips it when it is empty.
  locator->Accessor->SetBaseFolder(exeName.empty() ? u"" : ExtractFilePathW(DocumentPathW(exeName), true));
  if (document->FindSection(u"PathModifiers") != nullptr) {
    TPathModifiersList list;
    // A Count of 2 reads Env0, Path0, Def0 and Env1, Path1, Def1. Without Count the list stays
    // empty but is still installed; without the section the modifiers are not touched.
    const int32_t count = document->ReadInteger(u"PathModifiers", u"Count", 0);
    for (int32_t i = 0; i < count; ++i) {
      const std::u16string n = UTF8ToWide(std::to_string(i));
      AddPathModifier(list, document->ReadString(u"PathModifiers", u"Env" + n, u""),
                      document->ReadString(u"PathModifiers", u"Path" + n, u""),
                      document->ReadBool(u"PathModifiers", u"Def" + n, false));
    }
    SetPathModifiers(list);
  }
  ApplyColorManagement(locator.Get());
  return locator.Detach();
}

void PushLocator(TSlmShowLocator* locator) {
  // Nil is kept out, since PopLocator would otherwise report success with no current locator.
  // Neither the current locator nor the colours change here.
  if (locator != nullptr) Locators().push_back(locator);
}

// After pushing A and then B, the calls make B current, then A, then free A and return false. That
// last call leaves the colour management as A set it.
bool PopLocator() {
  TShowColorState& state = ShowColorState();
  FreeAndNil(state.CurrentLocator);
  std::vector<TSlmShowLocator*>& list = Locators();
  if (list.empty()) return false;
  state.CurrentLocator = list.back();
  list.pop_back();
  ApplyColorManagement(state.CurrentLocator);
  return true;
}

void FinalizeShowLocators() {
  TShowColorState& state = ShowColorState();
  while (PopLocator()) {
  }
  for (TSlmShowLocator* locator : Locators()) slm::Free(locator);
  Locators().clear();
  // Freed only after the loop, because each successful pop applies colour management, which may
  // still use the forced profile.
  FreeAndNil(state.ForcedProfile);
  state.DefaultProfileName.clear();
  state.ExeNameSource.clear();
  state.ExeNameTarget.clear();
}

}  // namespace slm
