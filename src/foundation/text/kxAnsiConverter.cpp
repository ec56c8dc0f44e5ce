#include "foundation/text/kxAnsiConverter.h"

#include <algorithm>

#include "foundation/text/kvUnicodeCharInfo.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

// Code pages whose characters may take more than one byte without lead bytes in the two-byte
// sense: the Unicode forms, GB 18030, and the stateful ISO-2022, HZ and ISCII encodings.
bool HasCharsWithoutLeadBytes(int codePage) {
  switch (codePage) {
    case 1200: case 1201: case 12000: case 12001: case 65000: case 65001: case 54936: case 52936:
      return true;
    default:
      return (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011);
  }
}

int ResolveSelector(uint16_t selector) { return selector == 1 ? OemCodePage() : AnsiCodePage(); }

// One character of a few bytes, or U+FFFD when they are not exactly one defined unit.
char16_t ConvertOne(const uint8_t* bytes, int count, int codePage) {
  std::u16string s = CodePageToWide(bytes, count - 1, 0, count, codePage);
  return s.size() == 1 ? s[0] : TANSITable::kDefaultChar;
}

// Expected frequency classes of the Cyrillic capitals U+0410 to U+042F (the small letters U+0430
// to U+044F have the same).
constexpr uint8_t kCyrillicFrequency[32] = {3, 1, 2, 1, 2, 3, 1, 1, 3, 1, 2, 2, 2, 3, 3, 2,
                                            2, 2, 3, 2, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1};

// Penalty of a high byte: [observed class of its character][expected class of the letter].
constexpr int kPenalty[4][4] = {
    {0, +1, +3, +3},
    {+1, -1, +2, +2},
    {+2, +1, -1, +1},
    {+3, +3, +1, -1},
};

constexpr int32_t kHistogramBytes = 32768;

int ObservedClass(uint64_t count, uint64_t total) {
  const double share = static_cast<double>(count) / static_cast<double>(total);
  if (share > 0.06) return 3;
  if (share > 0.025) return 2;
  if (share > 0) return 1;
  return 0;
}

}  // namespace

// --- TANSITable ------------------------------------------------------------------------------

TANSITable* TANSITable::Build(uint16_t selector) { return BuildForCodePage(ResolveSelector(selector), selector); }

TANSITable* TANSITable::BuildForCodePage(int codePage, uint16_t selector) {
  const uint8_t probe = 'A';
  if (CodePageToWide(&probe, 0, 0, 1, codePage).empty()) return nullptr;  // unknown code page
  if (HasCharsWithoutLeadBytes(codePage)) return nullptr;

  TRef<TANSITable> table = TRef<TANSITable>::Adopt(New<TANSITable>());
  table->mSelector = selector;
  table->mCodePage = codePage;
  table->mMap.assign(65536, kDefaultChar);
  for (uint32_t c = 0; c < 128; ++c) table->mMap[c] = static_cast<char16_t>(c);
  for (uint32_t b = 128; b < 256; ++b) {
    uint8_t bytes[2] = {static_cast<uint8_t>(b), 0};
    const char16_t single = ConvertOne(bytes, 1, codePage);
    if (single != kDefaultChar) {
      table->mMap[b] = single;
      continue;
    }
    // Not a character by itself: a lead byte when some trail byte completes it.
    bool lead = false;
    for (uint32_t t = 1; t < 256; ++t) {
      bytes[1] = static_cast<uint8_t>(t);
      const char16_t pair = ConvertOne(bytes, 2, codePage);
      if (pair == kDefaultChar) continue;
      table->mMap[t * 256 + b] = pair;
      lead = true;
    }
    if (lead) {
      table->mLeadBytes.Include(b);
      table->mHasLeadBytes = true;
    }
  }
  return table.Detach();
}

bool TANSITable::SameMap(const TANSITable* other) const {
  return other != nullptr && mHasLeadBytes == other->mHasLeadBytes && mMap == other->mMap &&
         std::equal(std::begin(mLeadBytes.Bits), std::end(mLeadBytes.Bits), std::begin(other->mLeadBytes.Bits));
}

// --- TANSITableList --------------------------------------------------------------------------

TANSITableList::TANSITableList() : mExpected(65536, lfNever) {
  for (int i = 0; i < 32; ++i) {
    mExpected[0x0410 + i] = kCyrillicFrequency[i];
    mExpected[0x0430 + i] = kCyrillicFrequency[i];
  }
}

void TANSITableList::Dispose() {
  FreeItems();
  TList::Dispose();
}

void TANSITableList::Build() {
  FreeItems();
  TANSITable* ansi = TANSITable::Build(0);
  TANSITable* oem = TANSITable::Build(1);
  if (ansi != nullptr) Add(ansi);
  if (oem != nullptr && oem->SameMap(ansi)) FreeAndNil(oem);
  if (oem != nullptr) Add(oem);
  mAnsiMultiByte = HasCharsWithoutLeadBytes(AnsiCodePage()) || (ansi != nullptr && ansi->HasLeadBytes());
}

int32_t TANSITableList::InvalidPlaces(const TANSITable* table, const uint8_t* data, int32_t start,
                                      int32_t end) const {
  int32_t invalid = 0;
  for (int32_t i = start; i < end;) {
    const uint8_t b = data[i];
    if (table->LeadBytes().Contains(b)) {
      if (i + 1 < end && table->Pair(b, data[i + 1]) == table->DefaultChar()) ++invalid;
      i += 2;
    } else {
      if (IsTextControlByte(b)) ++invalid;
      ++i;
    }
  }
  return invalid;
}

int32_t TANSITableList::Score(const TANSITable* table, const std::vector<uint32_t>& histogram) const {
  uint64_t total = 0;
  for (uint32_t b = 128; b < 256; ++b) total += histogram[b];
  if (total == 0) return 0;
  // Counters of the characters the high bytes stand for, in both cases. At most 256 distinct
  // characters occur, so they are kept in a small list rather than a table of all units.
  std::vector<std::pair<char16_t, uint64_t>> counters;
  auto counter = [&counters](char16_t c) -> uint64_t& {
    for (auto& entry : counters)
      if (entry.first == c) return entry.second;
    counters.emplace_back(c, 0);
    return counters.back().second;
  };
  for (uint32_t b = 128; b < 256; ++b) {
    if (histogram[b] == 0) continue;
    const TWideCharInfo& info = WideCharInfo(table->Map(b));
    counter(info.Upper) += histogram[b];
    if (info.Lower != info.Upper) counter(info.Lower) += histogram[b];
  }
  int32_t score = 0;
  for (uint32_t b = 128; b < 256; ++b) {
    const char16_t c = table->Map(b);
    uint64_t seen = 0;
    for (const auto& entry : counters)
      if (entry.first == c) seen = entry.second;
    score += kPenalty[ObservedClass(seen, total)][mExpected[WideCharInfo(c).Upper]];
  }
  return score;
}

int32_t TANSITableList::Choose(const uint8_t* data, int32_t start, int32_t end) const {
  if (Count() == 0) return -1;
  if (data == nullptr || start < 0 || end <= start) return 0;
  if (mAnsiMultiByte) {
    int32_t best = -1, fewest = 0;
    for (int32_t i = 0; i < Count(); ++i) {
      const TANSITable* t = Table(i);
      if (!t->HasLeadBytes()) continue;
      const int32_t invalid = InvalidPlaces(t, data, start, end);
      if (best < 0 || invalid < fewest) {
        best = i;
        fewest = invalid;
      }
    }
    const int32_t allowed = static_cast<int32_t>((end - start) * 0.005);
    return best >= 0 && fewest <= allowed ? best : 0;
  }
  std::vector<uint32_t> histogram(256, 0);
  const int32_t last = end - start > kHistogramBytes ? start + kHistogramBytes : end;
  bool high = false;
  for (int32_t i = start; i < last; ++i) {
    if (data[i] >= 128) {
      ++histogram[data[i]];
      high = true;
    }
  }
  if (!high) return 0;
  // The expected frequencies describe Cyrillic letters only. When no table reads any high byte of
  // the sample as such a letter, the scores tell nothing about the language (they would merely
  // count case pairs, and pick the OEM page for plain Western text): the ANSI table stays.
  bool evidence = false;
  for (int32_t i = 0; i < Count() && !evidence; ++i)
    for (uint32_t b = 128; b < 256 && !evidence; ++b)
      evidence = histogram[b] > 0 && mExpected[WideCharInfo(Table(i)->Map(b)).Upper] != lfNever;
  if (!evidence) return 0;
  int32_t best = 0, bestScore = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t score = Score(Table(i), histogram);
    if (i == 0 || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

TANSITableList* AnsiTables() {
  // Kept for the whole run, like the converters that hold its tables.
  static TANSITableList* const tables = [] {
    TANSITableList* list = New<TANSITableList>();
    list->Build();
    return list;
  }();
  return tables;
}

void RebuildAnsiTables() { AnsiTables()->Build(); }

// --- TANSIConverter --------------------------------------------------------------------------

namespace {

int TestAnsi(const uint8_t* data, int32_t start, int32_t end) {
  if (data == nullptr || start < 0 || end <= start) return 1;
  int32_t controls = 0;
  bool high = false;
  for (int32_t i = start; i < end; ++i) {
    if (IsTextControlByte(data[i])) ++controls;
    if (data[i] >= 128) high = true;
  }
  if (static_cast<double>(controls) / (end - start) >= 0.005) return 0;
  return high ? 2 : 1;
}

TCommonConverter* CreateAnsi() { return New<TANSIConverter>(); }

const TConverterClassInfo kAnsiClass = {"TANSIConverter", CreateAnsi, TestAnsi};

}  // namespace

TConverterClass TANSIConverter::Class() { return &kAnsiClass; }

void TANSIConverter::Dispose() {
  FreeAndNil(mTable);
  TCustomConverter::Dispose();
}

void TANSIConverter::SetTable(TANSITable* table) {
  if (table == mTable) return;
  slm::AddRef(table);
  slm::Free(mTable);
  mTable = table;
}

void TANSIConverter::Prepare(const uint8_t* data, int32_t start, int32_t end) {
  TANSITableList* tables = AnsiTables();
  const int32_t i = tables->Choose(data, start, end);
  SetTable(i >= 0 ? tables->Table(i) : nullptr);
}

bool TANSIConverter::Read(char16_t* units, int32_t count, int32_t& done) {
  if (units == nullptr || mTable == nullptr) return true;
  const TANSITable& t = *mTable;
  while (done < count) {
    if (!Need(1)) break;
    const uint8_t b = mBuffer[static_cast<size_t>(mPos)];
    if (t.HasLeadBytes() && t.LeadBytes().Contains(b)) {
      if (!Need(2)) {
        // A lead byte that ends the input stands for nothing the code page defines.
        units[done++] = t.DefaultChar();
        ++mCharacters;
        Consume(1);
        continue;
      }
      units[done++] = t.Pair(b, mBuffer[static_cast<size_t>(mPos + 1)]);
      ++mCharacters;
      Consume(2);
    } else {
      units[done++] = t.Map(b);
      ++mCharacters;
      Consume(1);
    }
  }
  return true;
}

}  // namespace slm
