#include "document/undo/SlmRecoveryProject.h"

#include <exception>
#include <map>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmShowPassword.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/app/SysLock.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniInterfaces.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

const char kSectionHeader[] = "[RecoveryData]\r\n";
// A copy being written has this after its name until it replaces the copy before it.
const char16_t kWritingSuffix[] = u".writing";

// A copy that a start has taken up has this after its name until that start deletes it.
const char16_t kReopenedSuffix[] = u".reopened";

bool HasSuffix(const std::u16string& name, const std::u16string& suffix) {
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool IsCopyBeingWritten(const std::u16string& name) { return HasSuffix(name, kWritingSuffix); }
bool IsReopenedCopy(const std::u16string& name) { return HasSuffix(name, kReopenedSuffix); }
// A copy larger than this is no copy of ours.
constexpr int64_t kMaxCopySize = int64_t{1} << 30;

std::string HexOf(const std::array<uint8_t, 32>& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : digest) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The SHA-256 of a file's bytes, empty when it cannot be read.
std::u16string FileDigest(const std::u16string& fileName) {
  if (fileName.empty() || !FileExistsW(fileName)) return {};
  auto stream = MakeRef<TMemoryStream>();
  if (!LoadStreamFromFile(fileName, stream.Get())) return {};
  return Wide(HexOf(Sha256(stream->Memory(), static_cast<size_t>(stream->GetSize()))));
}

std::vector<uint8_t> ReadWhole(TStream* stream) {
  std::vector<uint8_t> bytes(static_cast<size_t>(stream->GetSize()));
  stream->SetPosition(0);
  if (!bytes.empty() && stream->ReadBuf(bytes.data(), static_cast<int32_t>(bytes.size())) !=
                            static_cast<int32_t>(bytes.size()))
    throw EStreamReadError("The recovery copy could not be read");
  return bytes;
}

TIniFile* ParseBytes(const uint8_t* data, size_t size) {
  auto memory = MakeRef<TMemoryStream>();
  memory->WriteBuf(data, static_cast<int32_t>(size));
  memory->SetPosition(0);
  TRef<TIniFile> document = MakeRef<TIniFile>();
  if (!document->LoadFromStream(memory.Get())) return nullptr;
  return document.Detach();
}

enum class TCopyState { Busy, Empty, Damaged, Superseded, Failed, Offered };

struct TLeftover {
  TRef<TIniFile> Document;
  std::u16string OriginalFileName;
};

// The keys of the section that starts at header (its first value of each key), up to the next
// section.
std::map<std::string, std::string> TrailerKeys(const std::string& text, size_t header) {
  std::map<std::string, std::string> keys;
  size_t line = header + sizeof kSectionHeader - 1;
  while (line < text.size() && text[line] != '[') {
    size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(line, end - line);
    if (!entry.empty() && entry.back() == '\r') entry.pop_back();
    const size_t equals = entry.find('=');
    if (equals != std::string::npos) keys.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    line = end + 1;
  }
  return keys;
}

// Judges a left-over copy held open (locked) by the caller.
TCopyState Examine(TFileStream* file, TLeftover& leftover) {
  const int64_t size = file->GetSize();
  if (size == 0) return TCopyState::Empty;
  if (size < 0 || size > kMaxCopySize) return TCopyState::Damaged;
  const std::vector<uint8_t> bytes = ReadWhole(file);
  const std::string text(bytes.begin(), bytes.end());
  // The section closes the copy. A crash between writing a copy and cutting the file can leave
  // older bytes behind it (an older section too): the section whose size and hash fit is the one.
  std::map<std::string, std::string> keys;
  size_t header = text.size();
  bool verified = false;
  while (!verified && header > 0) {
    header = text.rfind(kSectionHeader, header - 1);
    if (header == std::string::npos) break;
    if (header > 0 && text[header - 1] != '\n') continue;
    keys = TrailerKeys(text, header);
    verified = keys["IsRecoveredProject"] == "1" && keys["TextSize"] == std::to_string(header) &&
               keys["TextHash"] == HexOf(Sha256(bytes.data(), header));
  }
  if (!verified) return TCopyState::Damaged;
  if (keys["Reopened"] == "1") return TCopyState::Failed;
  leftover.Document = TRef<TIniFile>::Adopt(ParseBytes(bytes.data(), header));
  if (!leftover.Document || leftover.Document->FindSection(u"Main") == nullptr ||
      leftover.Document->ReadString(u"Main", u"globalversion", u"") != u"1")
    return TCopyState::Damaged;
  leftover.OriginalFileName = UTF8ToWide(keys["OriginalFN"]);
  if (!leftover.OriginalFileName.empty() && FileExistsW(leftover.OriginalFileName) &&
      FileDigest(leftover.OriginalFileName) != UTF8ToWide(keys["SavedStamp"]))
    return TCopyState::Superseded;
  return TCopyState::Offered;
}

// Empties a held copy, then closes and deletes it: a start-up that finds it between the two finds
// nothing to offer.
void DeleteHeld(TFileStream*& file, const std::u16string& name) {
  try {
    file->SetSize(0);
  } catch (const std::exception&) {  // deleted all the same
  }
  FreeAndNil(file);
  try {
    if (FileExistsW(name)) ForceDeleteFile(name);
  } catch (const std::exception&) {  // an empty copy is never offered
  }
}

struct TRecoveryHolder {
  TSlmRecoveryProject* Object = nullptr;
  ~TRecoveryHolder() { FreeAndNil(Object); }
};

TRecoveryHolder& Holder() {
  static TRecoveryHolder holder;
  return holder;
}

}  // namespace

// --- TSlmRecoveryProject -------------------------------------------------------------------------

TSlmRecoveryProject::TSlmRecoveryProject(const std::u16string& folder) : mFolder(folder) {
  if (mFolder.empty()) {
    TSlmProgram* program = GetSlmProgram();
    mFolder = !program->RecoveryFolder.empty() ? program->RecoveryFolder : program->UserFolder + u"/RecoveredProjects";
  }
  mFolder = ExcludeTrailingBackslashW(mFolder);
  mFileName = mFolder + u"/" + GUIDToStrW(NewGUID()) + u".slm";
}

void TSlmRecoveryProject::Dispose() {
  Discard();
  TRefObject::Dispose();
}

void TSlmRecoveryProject::Write(TIniFile* document, [[maybe_unused]] bool force) {
  if (document == nullptr || !GetSlmProgram()->GetBool(u":Main:sav_autorecovery:1")) return;
  try {
    auto copy = MakeRef<TIniFile>();
    copy->Assign(document);
    if (TIniSection* old = copy->FindSection(u"RecoveryData")) old->Free();
    // The copy keeps the password as a saved project does: hashed, never in the clear.
    if (TIniItem* password = FindKey(copy->FindSection(u"Main"), u"opt_Pass")) {
      const std::u16string value = password->GetValue();
      if (!value.empty() && !IsShowPasswordHash(value)) {
        if (value != mPasswordClear) {
          mPasswordHash = HashShowPassword(value);
          mPasswordClear = value;
        }
        password->SetValue(mPasswordHash);
      }
    }
    auto saver = MakeRef<TBytesTextSaver>();
    saver->WriteBOM();
    copy->WriteTo(saver.Get(), 0);
    saver->Close();
    const TByteString text = saver->TakeResult();

    const std::u16string original = GetSlmProgram()->OpenProjectFile;
    auto trailer = MakeRef<TIniFile>();
    TIniSection* data = trailer->FindOrAddSection(u"RecoveryData");
    data->WriteString(u"IsRecoveredProject", u"1");
    data->WriteString(u"OriginalFN", original);
    data->WriteString(u"SavedStamp", FileDigest(original));
    data->WriteString(u"TextSize", Wide(std::to_string(text.Length())));
    data->WriteString(u"TextHash", Wide(HexOf(Sha256(text.Data(), static_cast<size_t>(text.Length())))));
    if (mUnsettled) data->WriteString(u"Reopened", u"1");
    auto tail = MakeRef<TBytesTextSaver>();
    trailer->WriteTo(tail.Get(), 0);
    tail->Close();
    const TByteString section = tail->TakeResult();

    // The new copy is written beside the old one and then takes its name, so that one whole copy
    // exists whenever the editor dies. The new file is held from its making on: at no time does
    // the name stand for a copy that nobody holds.
    ForceDirectoriesW(mFolder);
    const std::u16string next = mFileName + kWritingSuffix;
    TFileStream* file = TFileStream::CreateOpen(next, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    try {
      file->WriteBuf(text.Data(), text.Length());
      file->WriteBuf(section.Data(), section.Length());
      if (!file->Flush() || !ReplaceFileWith(next, mFileName)) throw EFileError(errno);
    } catch (const std::exception&) {
      FreeAndNil(file);
      FileAPI->DeleteFile(next);
      throw;
    }
    FreeAndNil(mFile);  // the old copy, no longer in the folder
    mFile = file;
  } catch (const std::exception&) {
    // A copy that cannot be written changes nothing else; the next write tries again.
  }
}

std::vector<std::u16string> TSlmRecoveryProject::ListRecoveryFiles() {
  std::vector<std::u16string> names;
  try {
    EnumFolder(nullptr, mFolder, u"*", [&](void*, int32_t, const TFileParams& params, bool&) {
      names.push_back(mFolder + u"/" + params.Name);
      return true;
    });
  } catch (const EFolderNotFound&) {
    names.clear();
  }
  return names;
}

std::u16string TSlmRecoveryProject::FindOrphan() {
  for (const std::u16string& name : ListRecoveryFiles()) {
    if (IsCopyBeingWritten(name) || IsReopenedCopy(name) || !FileExistsW(name)) continue;
    try {
      TFileStream* file = TFileStream::CreateOpen(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
      file->Free();
      return name;
    } catch (const std::exception&) {
      // Held by a running editor.
    }
  }
  return {};
}

void TSlmRecoveryProject::Settle(TIniFile* document) {
  if (!mUnsettled) return;
  mUnsettled = false;
  if (mFile != nullptr) Write(document, true);
}

void TSlmRecoveryProject::Discard() {
  mUnsettled = false;
  if (mFile != nullptr) {
    DeleteHeld(mFile, mFileName);
    return;
  }
  try {
    if (FileExistsW(mFileName)) ForceDeleteFile(mFileName);
  } catch (const std::exception&) {  // swallowed
  }
}

TSlmRecoveryProject* GetRecoveryProject() { return Holder().Object; }

void SetRecoveryProject(TSlmRecoveryProject* recovery) {
  TSlmRecoveryProject* previous = Holder().Object;
  Holder().Object = recovery;
  if (previous != recovery) slm::Free(previous);
}

// --- start-up ------------------------------------------------------------------------------------------

bool RecoverLeftoverProject(TSlmRecoveryProject* recovery, TSlmProject* project, TRecoveryReport& report) {
  report = TRecoveryReport();
  const std::vector<std::u16string> names = recovery->ListRecoveryFiles();
  // Copies whose writers died before they took their copies' names: the copies before them are
  // the whole ones.
  for (const std::u16string& name : names) {
    if (!IsCopyBeingWritten(name)) continue;
    try {
      TFileStream* file = TFileStream::CreateOpen(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
      DeleteHeld(file, name);
    } catch (const std::exception&) {
      // Being written by a running editor.
    }
  }
  for (const std::u16string& name : names) {
    if (name == recovery->GetFileName() || IsCopyBeingWritten(name) || !FileExistsW(name)) continue;
    if (IsReopenedCopy(name)) {
      // Taken up by a start that died before it settled, unless that start still runs.
      try {
        TFileStream* file = TFileStream::CreateOpen(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
        FreeAndNil(file);
        report.Failed.push_back(name);
      } catch (const std::exception&) {
      }
      continue;
    }
    TFileStream* file = nullptr;
    try {
      file = TFileStream::CreateOpen(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    } catch (const std::exception&) {
      continue;  // a running editor's copy
    }
    TLeftover leftover;
    TCopyState state = TCopyState::Damaged;
    try {
      state = Examine(file, leftover);
    } catch (const std::exception&) {
      state = TCopyState::Damaged;
    }
    if (state == TCopyState::Empty) {
      DeleteHeld(file, name);
      continue;
    }
    if (state != TCopyState::Offered) {
      (state == TCopyState::Superseded ? report.Superseded
                                       : state == TCopyState::Failed ? report.Failed : report.Damaged)
          .push_back(name);
      FreeAndNil(file);
      continue;
    }
    // Taken up before anything of it is loaded: should this start die, the copy is not offered
    // again.
    const std::u16string taken = name + kReopenedSuffix;
    if (!ReplaceFileWith(name, taken)) {
      report.Failed.push_back(name);
      FreeAndNil(file);
      continue;
    }
    TSlmProgram* program = GetSlmProgram();
    program->OpenProjectFile = leftover.OriginalFileName;
    if (!LoadProjectFromIni(leftover.Document.Get(), project)) {
      project->GetIniFile()->Clear();
      program->OpenProjectFile.clear();
      ReplaceFileWith(taken, name);
      report.Damaged.push_back(name);
      FreeAndNil(file);
      continue;
    }
    project->FileName = leftover.OriginalFileName;
    recovery->mUnsettled = true;
    recovery->Write(project->GetIniFile(), true);
    DeleteHeld(file, taken);
    report.Recovered = name;
    report.OriginalFileName = leftover.OriginalFileName;
    report.DisplayName = leftover.OriginalFileName.empty()
                             ? GetLangText(u"Messages", u"DefaultProjectName", u"Project1")
                             : FileBaseName(leftover.OriginalFileName);
    report.CaptionSuffix = u" " + GetLangText(u"Messages", u"RecoveredProject", u"(recovered)");
    return true;
  }
  return false;
}

}  // namespace slm
