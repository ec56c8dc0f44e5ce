// The pieces of the section undo history: a section's undo id (its key "undoid"), the list of
// sections an owner passes in, the section-name list of a state and its stored form, the stored
// copy of one section (its record), and ReplaceNumberedSections, which makes numbered sections of
// a document be given sections.
//
// Stored forms, at absolute stream positions:
// - a record: varint L, then L bytes: the section's children as extended-INI text (UTF-8, CR LF,
//   indent 0) without the header line;
// - a name list: varint count, then per name either varint L (L >= 1) and L bytes, or the bytes
//   0 0 for an empty name, or byte 0 and varint n (n >= 1): n names that continue the previous
//   one, each its prefix (the bytes before its trailing decimal digits) followed by the decimal
//   text of its number plus 1, plus 2, ... plus n.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/undo/kvMaps.h"
#include "document/undo/kvProtoUtils.h"
#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"

namespace slm {

class TBytesTextSaver;
class TIniFile;
class TIniItem;
class TIniList;
class TIniSection;
class TStream;

// A history stream that breaks its format or contradicts itself. Nothing is changed when it is
// raised.
class EIniUndoError : public EProtoError {
 public:
  using EProtoError::EProtoError;
};

// Raises EIniUndoError naming what was damaged and where.
[[noreturn]] void RaiseUndoDamage(const std::string& what, int64_t position);

// The "undoid" value, empty for null or a section without one.
TByteString GetSectionUndoId(TIniList* section);
// An empty id removes the key, any other sets it (the key made when missing).
void SetSectionUndoId(TIniList* section, const TByteString& id);

// Sections passed in by the owner (not owned), and a lookup by undo id filled lazily.
struct TIniSectionList {
  std::vector<TIniSection*> Sections;
  int32_t ScanIndex = 0;
  TObjMap Map;

  int32_t Count() const { return static_cast<int32_t>(Sections.size()); }
  void Add(TIniSection* section);
  // Null for an empty id or an empty list; else the newest listed section with that id (exact
  // bytes).
  TIniSection* FindByUndoId(const TByteString& id);
};

struct TSectionInfo {
  TByteString Name;
  TIniItem* Key = nullptr;          // the section's "undoid" item once a commit looked at it
  TIniSection* Section = nullptr;
  bool Changed = false;
};

// The names of a state's sections, in document order.
class TSectionNameList : public TRefObject {
 public:
  TSectionNameList() = default;

  int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
  // Brings the entries in line with the document's sections (names compared by code point); each
  // entry refers to its section with key and mark cleared. True when a name was replaced, added or
  // cut; Changed becomes that answer.
  bool Sync(TIniFile* document);
  // Writes the list at the stream's position; Position becomes it (0 for an empty list) and
  // Changed is cleared. Short writes raise EStreamWriteError.
  void Write(TStream* stream);
  // Replaces the names by those given (sections and keys cleared).
  void SetNames(const std::vector<TByteString>& names, int64_t position);

  std::vector<TSectionInfo> Entries;
  int64_t Position = 0;
  bool Changed = false;

 protected:
  ~TSectionNameList() override = default;
};

// Reads the name list at position, which must hold exactly count names and end before end;
// EIniUndoError otherwise (the stream position is then undefined).
std::vector<TByteString> ReadSectionNames(TStream* stream, int64_t position, int64_t end, uint32_t count);
// Writes names in the stored form (a name list without its count).
void WriteSectionNames(TStream* stream, const std::vector<TByteString>& names);

// One stored section of the current state.
class TUndoItem : public TRefObject {
 public:
  TUndoItem();
  void Dispose() override;
  // Writes the copy's record at the stream's position; Position and UndoId follow it.
  void Write(TStream* stream, TBytesTextSaver* saver);

  TIniSection* Copy = nullptr;  // owned; made empty with its closing blank item
  int64_t Position = -1;        // where the record starts, -1 while it is not written
  TByteString UndoId;
  TUndoItem* Link = nullptr;    // the next item of its bucket
  bool InUse = false;

 protected:
  ~TUndoItem() override = default;
};

// The record at position (which must lie before end) parsed into a new section (the caller holds
// it); EIniUndoError when it is damaged.
TIniSection* ReadSectionRecord(TStream* stream, int64_t position, int64_t end);

// Makes the sections named prefix + first .. prefix + (first + n - 1) be the n given sections'
// stand-ins, in order, matching by undo id: a section whose name and id already fit stays, one
// found elsewhere under the wanted id moves there, else a new empty one (with the wanted id) takes
// the place. Sections prefix + (first + n) .. prefix + oldLast are taken out; those that end up
// unused are freed.
void ReplaceNumberedSections(TIniFile* document, const std::u16string& prefix, int32_t first,
                             TIniSectionList& sections, int32_t oldLast);

// Splits a name into the bytes before its trailing decimal digits and the digits; false without
// digits.
bool SplitTrailingNumber(const TByteString& name, std::string& prefix, std::string& digits);
// The decimal text of the digits' value plus one, without leading zeros.
std::string NextDecimal(const std::string& digits);

}  // namespace slm
