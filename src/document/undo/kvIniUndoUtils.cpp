/*
 * Provides what the undo history writes and reads back: the undo id of a section, the section
 * names in a short form, and the records with the sections' bodies. Names and bodies are stored
 * apart, so a renamed section can keep its record. The readers take the end of the permitted range
 * and check each count and position against it, raising EIniUndoError on damage. TSectionNameList
 * ties the names to the document's sections by index between commits. ReplaceNumberedSections
 * works on the document itself, reordering a numbered group of sections by undo id.
 */
#include "document/undo/kvIniUndoUtils.h"

#include <algorithm>
#include <set>

#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniInterfaces.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/streams/kvStream.h"

namespace slm {

namespace {

const char16_t kUndoIdKey[] = u"undoid";

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Names that continue a run are at most this long before their number grows: a damaged count
// cannot make a reader build long names by the million.
constexpr size_t kMaxRunNameLength = 255;

// The previous name can start or continue a run.
bool CanContinue(const TByteString& name, std::string& prefix, std::string& digits) {
  // Writer and reader both decide with this test whether a run may follow a name, so they must
  // keep sharing it. When it fails, prefix and digits keep their old values and must not be used.
  return name.Length() <= static_cast<int32_t>(kMaxRunNameLength) && SplitTrailingNumber(name, prefix, digits);
}

TByteString ToByteString(const std::string& bytes) {
  return BufferToByteString(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
}

// Reads exactly count bytes at the stream's position.
std::string ReadBytes(TStream* stream, int64_t count, int64_t end, const char* what) {
  // The count is compared with what is left before the string is allocated, so a damaged length
  // cannot ask for more memory than the range holds.
  const int64_t position = stream->GetPosition();
  if (count < 0 || count > end - position) RaiseUndoDamage(what, position);
  std::string bytes(static_cast<size_t>(count), '\0');
  if (count > 0 &&
      stream->ReadBuf(bytes.data(), static_cast<int32_t>(count)) != static_cast<int32_t>(count))
    RaiseUndoDamage(what, position);
  return bytes;
}

// The number must start before the end; one the varint reader rejects is reported as damage at its
// first byte.
uint32_t ReadCount(TStream* stream, int64_t end, const char* what) {
  const int64_t position = stream->GetPosition();
  if (position >= end) RaiseUndoDamage(what, position);
  try {
    return ReadVarInt32(stream);
  } catch (const EProtoError&) {
    RaiseUndoDamage(what, position);
  }
}

}  // namespace

void RaiseUndoDamage(const std::string& what, int64_t position) {
  throw EIniUndoError("Damaged undo history: " + what + " at " + std::to_string(position));
}

// --- undo ids -----------------------------------------------------------------------------------------

TByteString GetSectionUndoId(TIniList* section) { return GetRawValue(FindKey(section, kUndoIdKey)); }

// An empty id removes the key instead of storing an empty value; a null section is ignored.
void SetSectionUndoId(TIniList* section, const TByteString& id) {
  if (section == nullptr) return;
  if (id.IsEmpty()) {
    if (TIniItem* key = section->FindKey(kUndoIdKey)) key->Free();
    return;
  }
  if (TIniItem* key = section->FindOrAddKey(kUndoIdKey)) key->SetRawValue(id);
}

// --- TIniSectionList -------------------------------------------------------------------------------

void TIniSectionList::Add(TIniSection* section) { Sections.push_back(section); }

TIniSection* TIniSectionList::FindByUndoId(const TByteString& id) {
  // The map is filled on demand. ScanIndex remembers how far the list has been entered, so
  // sections added after one lookup are picked up by the next. An id is read once, when the scan
  // passes its section; changing it later does not update the map.
  if (id.IsEmpty() || Sections.empty()) return nullptr;
  for (; ScanIndex < Count(); ++ScanIndex) {
    TIniSection* section = Sections[static_cast<size_t>(ScanIndex)];
    TByteString sectionId = GetSectionUndoId(section);
    if (!sectionId.IsEmpty()) Map.Add(sectionId, section);
  }
  return static_cast<TIniSection*>(Map.Find(id));
}

// --- names --------------------------------------------------------------------------------------------

bool SplitTrailingNumber(const TByteString& name, std::string& prefix, std::string& digits) {
  // "Slide12" gives "Slide" and "12", and "2024" gives an empty prefix. Leading zeros stay in the
  // digits. Without a digit at the end the outputs are left untouched.
  const std::string text = name.ToStdString();
  size_t start = text.size();
  while (start > 0 && IsDigit(static_cast<uint8_t>(text[start - 1]))) --start;
  if (start == text.size()) return false;
  prefix = text.substr(0, start);
  digits = text.substr(start);
  return true;
}

std::string NextDecimal(const std::string& digits) {
  // Leading zeros are dropped before counting: "007" gives "8", "099" gives "100" and "000" gives
  // "1". After "S01" the next name in a run is therefore "S2"; "S02" does not continue it and is
  // written in full.
  size_t first = digits.find_first_not_of('0');
  std::string value = first == std::string::npos ? std::string("0") : digits.substr(first);
  // Decimal arithmetic on the text: no number is too long to continue.
  for (size_t i = value.size(); i-- > 0;) {
    if (value[i] != '9') {
      ++value[i];
      return value;
    }
    // A nine turns to zero and carries to the left; when the carry leaves the front, a new 1 is
    // put there, so "99" becomes "100".
    value[i] = '0';
  }
  return "1" + value;
}

void WriteSectionNames(TStream* stream, const std::vector<TByteString>& names) {
  // A name is stored as its length and bytes, or as part of a run: a zero byte and the number of
  // names that count on from the previous one. The names S1, S2, S3, an empty name and T become 2
  // "S1", 0 2, 0 0, 1 "T".
  std::string prefix;
  std::string number;       // the number of the previous name, when it has one
  bool previousHasNumber = false;
  uint32_t run = 0;
  auto flush = [&] {
    // An empty run must not be written: zero followed by zero stands for an empty name.
    if (run == 0) return;
    const uint8_t zero = 0;
    WriteAllBytes(stream, &zero, 1);
    WriteVarInt(stream, run);
    run = 0;
  };
  for (const TByteString& name : names) {
    if (previousHasNumber) {
      const std::string next = prefix + NextDecimal(number);
      if (name.Length() == static_cast<int32_t>(next.size()) && name.ToStdString() == next) {
        ++run;
        number = NextDecimal(number);
        continue;
      }
    }
    // The pending run belongs before this name, since the reader rebuilds the list strictly in
    // order.
    flush();
    if (name.IsEmpty()) {
      const uint8_t empty[2] = {0, 0};
      WriteAllBytes(stream, empty, 2);
      previousHasNumber = false;
      continue;
    }
    WriteVarInt(stream, static_cast<uint64_t>(name.Length()));
    WriteAllBytes(stream, name.Data(), name.Length());
    previousHasNumber = CanContinue(name, prefix, number);
  }
  flush();
}

std::vector<TByteString> ReadSectionNames(TStream* stream, int64_t position, int64_t end, uint32_t count) {
  if (position < 0 || position >= end) RaiseUndoDamage("name list position", position);
  stream->SetPosition(position);
  const uint32_t stored = ReadCount(stream, end, "name count");
  // The count is stored here and in the block's header; both must agree before names are matched
  // to records by index.
  if (stored != count) RaiseUndoDamage("name count " + std::to_string(stored) + " for " + std::to_string(count) + " sections", position);
  std::vector<TByteString> names;
  // The count is not yet backed by data, so room is reserved for 4096 names at most and the vector
  // grows as names really arrive.
  names.reserve(std::min<uint32_t>(count, 4096));
  std::string prefix;
  std::string number;
  bool previousHasNumber = false;
  while (names.size() < count) {
    const int64_t entry = stream->GetPosition();
    // Length zero is the escape: the number after it is a run, or again zero for an empty name.
    const uint32_t length = ReadCount(stream, end, "name length");
    if (length > 0) {
      TByteString name = ToByteString(ReadBytes(stream, length, end, "name"));
      previousHasNumber = CanContinue(name, prefix, number);
      names.push_back(name);
      continue;
    }
    const uint32_t run = ReadCount(stream, end, "name run");
    if (run == 0) {
      names.emplace_back();
      previousHasNumber = false;
      continue;
    }
    if (!previousHasNumber) RaiseUndoDamage("name run after a name without number", entry);
    // Checked before the loop, as a few damaged bytes could otherwise ask for billions of names.
    if (run > count - names.size()) RaiseUndoDamage("name run longer than the list", entry);
    for (uint32_t k = 0; k < run; ++k) {
      // Repeats the writer's step exactly, including the loss of leading zeros. The number stays
      // current, so a literal name is needed again only where the counting breaks off.
      number = NextDecimal(number);
      if (prefix.size() + number.size() > 2 * kMaxRunNameLength) RaiseUndoDamage("name run", entry);
      names.push_back(ToByteString(prefix + number));
    }
  }
  return names;
}

// --- TSectionNameList -------------------------------------------------------------------------------

bool TSectionNameList::Sync(TIniFile* document) {
  // Entries are matched to sections by index alone. Inserting a section at the front therefore
  // shifts the names behind it, and the whole list counts as changed.
  bool changed = false;
  const int32_t count = GetCount(document->Sections());
  for (int32_t i = 0; i < count; ++i) {
    TIniSection* section = document->Sections()->GetSection(i);
    if (i < Count()) {
      TSectionInfo& entry = Entries[static_cast<size_t>(i)];
      if (entry.Name.Compare(section->RawName()) != 0) {
        entry.Name = section->RawName();
        changed = true;
      }
      // Commit fills in the key later. The entry's flag speaks of the section's content, while the
      // list's own flag speaks of the names.
      entry.Key = nullptr;
      entry.Changed = false;
      entry.Section = section;
    } else {
      Entries.push_back(TSectionInfo{section->RawName(), nullptr, section, false});
      changed = true;
    }
  }
  if (Count() > count) {
    Entries.resize(static_cast<size_t>(count));
    changed = true;
  }
  // The flag is replaced, not added to: a change still waiting to be written would be forgotten,
  // so the names must be written before the next Sync.
  Changed = changed;
  return changed;
}

void TSectionNameList::Write(TStream* stream) {
  const int64_t position = stream->GetPosition();
  WriteVarInt(stream, static_cast<uint64_t>(Count()));
  std::vector<TByteString> names;
  names.reserve(Entries.size());
  for (const TSectionInfo& entry : Entries) names.push_back(entry.Name);
  WriteSectionNames(stream, names);
  // An empty list still writes its count, but its position is recorded as 0, the header's value
  // for a state without sections.
  Position = Entries.empty() ? 0 : position;
  Changed = false;
}

void TSectionNameList::SetNames(const std::vector<TByteString>& names, int64_t position) {
  // The entries have names but no sections until the next Sync. The changed flag is not touched
  // here; Clear and GoToState reset it themselves.
  Entries.clear();
  Entries.reserve(names.size());
  for (const TByteString& name : names) Entries.push_back(TSectionInfo{name, nullptr, nullptr, false});
  Position = position;
}

// --- records ------------------------------------------------------------------------------------------

TUndoItem::TUndoItem() : Copy(New<TIniSection>(true)) {}

void TUndoItem::Dispose() {
  FreeAndNil(Copy);
  TRefObject::Dispose();
}

void TUndoItem::Write(TStream* stream, TBytesTextSaver* saver) {
  // The text is complete before anything goes to the stream, so a section that cannot be written
  // fails the assertion with the stream unchanged.
  const bool written = saver->WriteChildren(Copy);
  saver->Close();
  TByteString text = saver->TakeResult();
  SLM_ASSERT(written, "A section of the undo history could not be written");
  const int64_t position = stream->GetPosition();
  WriteVarInt(stream, static_cast<uint64_t>(text.Length()));
  WriteAllBytes(stream, text.Data(), text.Length());
  // Set after both writes have succeeded. An item whose write raised keeps -1 and is written again
  // with the next block.
  Position = position;
  // StoredSection may have given the copy a new id, which the item takes over at this point.
  UndoId = GetSectionUndoId(Copy);
}

TIniSection* ReadSectionRecord(TStream* stream, int64_t position, int64_t end) {
  // The record may begin anywhere before end, which lets a state use records from earlier blocks.
  // The returned section has the body but no name; that comes from the name list, and the caller
  // owns the section.
  if (position < 0 || position >= end) RaiseUndoDamage("record position", position);
  stream->SetPosition(position);
  const uint32_t length = ReadCount(stream, end, "record length");
  const std::string bytes = ReadBytes(stream, length, end, "record");
  auto section = TRef<TIniSection>::Adopt(New<TIniSection>(false));
  // Read as the body of a section of a document: an "end" line at the top is text, and a
  // section header (which a record never holds) lands in the scratch document.
  auto scratch = MakeRef<TIniFile>();
  TIniParserParams state;
  state.Init(ToByteString(bytes));
  ParseText(section.Get(), state, scratch.Get());
  if (GetCount(scratch->Sections()) > 0) RaiseUndoDamage("section header inside a record", position);
  return section.Detach();
}

// --- ReplaceNumberedSections ------------------------------------------------------------------------

void ReplaceNumberedSections(TIniFile* document, const std::u16string& prefix, int32_t first,
                             TIniSectionList& sections, int32_t oldLast) {
  // Makes the numbered sections follow the ids in the list, moving and renaming sections the
  // document already has. With S1, S2, S3 holding the ids a, b, c and a list asking for c, a: S3
  // is surplus and parked, c takes the place of S1, a that of S2, and b is freed at the end. A
  // slot whose id is not found gets a new section that holds nothing but the id.
  const int32_t n = sections.Count();
  auto nameOf = [&](int32_t number) { return prefix + IntToStrW(number); };
  std::vector<TIniSection*> parked;  // out of the document; each holds the reference Detach gave
  auto park = [&](TIniSection* section) {
    section->Detach();
    section->SetRawName(TByteString());
    parked.push_back(section);
  };
  for (int32_t number = first + n; number <= oldLast; ++number)
    if (TIniSection* surplus = document->FindSection(nameOf(number))) park(surplus);

  // Where the next section goes: at the document's end until a numbered section is met, after that
  // right behind the one handled last.
  int32_t insert = document->Count();
  bool mapped = false;
  TObjMap byId;
  std::set<TIniSection*> used;
  for (int32_t i = 0; i < n; ++i) {
    const std::u16string name = nameOf(first + i);
    const TByteString wanted = GetSectionUndoId(sections.Sections[static_cast<size_t>(i)]);
    TIniSection* named = document->FindSection(name);
    // The section already stands under its number with the right id, so it stays. It is entered in
    // used as the last condition, so a mismatch leaves it free for another slot.
    if (named != nullptr && !wanted.IsEmpty() && GetSectionUndoId(named).Compare(wanted) == 0 &&
        used.insert(named).second) {
      insert = named->Index() + 1;
      continue;
    }
    // The map is built at the first mismatch, so an unchanged group costs no lookup table. Later
    // numbers must be entered now, while they can still be found by their old names.
    if (!mapped) {
      mapped = true;
      auto enter = [&](TIniSection* section) {
        if (section == nullptr || section->FindKey(kUndoIdKey) == nullptr) return;
        byId.Add(GetSectionUndoId(section), section);
      };
      enter(named);
      for (int32_t k = i + 1; k < n; ++k) enter(document->FindSection(nameOf(first + k)));
      for (TIniSection* section : parked) enter(section);
    }
    // The holder of the name makes room, and the new section goes to its index. It is parked, not
    // freed, because a later slot may ask for its id.
    if (named != nullptr && used.count(named) == 0) {
      insert = named->Index();
      park(named);
    }
    TIniSection* section = wanted.IsEmpty() ? nullptr : static_cast<TIniSection*>(byId.Find(wanted));
    // When the list asks for one id twice, the first slot takes the section and the second gets a
    // new one.
    if (section != nullptr && !used.insert(section).second) section = nullptr;
    bool inPlace = false;
    if (section == nullptr) {
      section = New<TIniSection>(true);
      SetSectionUndoId(section, wanted);
      used.insert(section);
    } else if (section->Parent() != nullptr) {
      // After a deletion the next section has often moved up to the right spot already: with a, b,
      // c and a list of b, c, parking a leaves b at the insert index, and renaming is enough.
      if (section->Index() == insert) {
        inPlace = true;
      } else {
        // Taking out a section that stands earlier moves the target down by one: with the section
        // at 2 and insert at 5, the place becomes 4.
        if (section->Index() < insert) --insert;
        section->Detach();
      }
    } else {
      // Taken off the list so that the final loop does not free a section that is back in the
      // document.
      parked.erase(std::find(parked.begin(), parked.end(), section));
    }
    // The name is free by now, as a section with another id that held it has been parked.
    section->SetName(name);
    if (!inPlace && !document->Insert(insert, section)) {
      section->Free();
      SLM_FAIL("A numbered section could not be placed");
    }
    ++insert;
  }
  // Freed at the very end, since the map points at parked sections while slots are being filled.
  for (TIniSection* section : parked) section->Free();
}

}  // namespace slm
