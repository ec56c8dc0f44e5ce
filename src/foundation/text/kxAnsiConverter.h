// Decoding in the ANSI or OEM code page (the process settings, defaults 1252 and 437): a table per
// code page built once from the code-page converter, and the choice between them for a sample,
// by counting invalid byte pairs for multi-byte code pages or by a letter-frequency test.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/kvLists.h"
#include "foundation/text/kvTextConverter.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

// A code page as a map of UTF-16 units: entries 0 to 127 are the identity, 128 to 255 the single
// bytes, and for a lead byte L and a trail byte T the entry T * 256 + L the pair. Whatever the
// code page does not define holds the default character.
class TANSITable : public TRefObject {
 public:
  static constexpr char16_t kDefaultChar = 0xFFFD;

  // The table of the ANSI (selector 0) or OEM (selector 1) code page setting; null when the code
  // page is unknown, or has characters of more than one byte but no lead bytes (UTF-8, stateful
  // and four-byte encodings).
  static TANSITable* Build(uint16_t selector);
  // The same for a code page given by number.
  static TANSITable* BuildForCodePage(int codePage, uint16_t selector);

  const TCharSet& LeadBytes() const { return mLeadBytes; }
  bool HasLeadBytes() const { return mHasLeadBytes; }
  char16_t DefaultChar() const { return mDefaultChar; }
  uint16_t CodePageSelector() const { return mSelector; }
  int CodePage() const { return mCodePage; }
  char16_t Map(uint32_t index) const { return index < mMap.size() ? mMap[index] : mDefaultChar; }
  char16_t Pair(uint8_t lead, uint8_t trail) const { return mMap[static_cast<size_t>(trail) * 256 + lead]; }
  // Same lead bytes and the same map.
  bool SameMap(const TANSITable* other) const;

  TANSITable() = default;

 protected:
  ~TANSITable() override = default;

 private:
  TCharSet mLeadBytes;
  bool mHasLeadBytes = false;
  char16_t mDefaultChar = kDefaultChar;
  uint16_t mSelector = 0;
  int mCodePage = 0;
  std::vector<char16_t> mMap;
};

// Expected frequency of a letter in text: 0 never, 1 rare, 2 common, 3 frequent.
enum TLetterFrequency : uint8_t { lfNever = 0, lfRare = 1, lfCommon = 2, lfFrequent = 3 };

// The tables of the ANSI and OEM code pages (the OEM one only when its map differs) and the
// expected frequency class of every UTF-16 unit. Owns its tables.
class TANSITableList : public TList {
 public:
  TANSITableList();
  void Dispose() override;
  // Drops the tables and builds them from the current code-page settings.
  void Build();

  TANSITable* Table(int32_t index) const { return static_cast<TANSITable*>(GetItem(index)); }
  uint8_t ExpectedClass(char16_t c) const { return mExpected[c]; }
  // The ANSI code page has characters of more than one byte.
  bool AnsiMultiByte() const { return mAnsiMultiByte; }

  // The index of the table that suits a sample data[start .. end - 1] best, -1 without tables.
  // With a multi-byte ANSI code page: the table with lead bytes that finds the fewest invalid
  // places, when they are at most 0.5% of the sample; otherwise the lowest letter-frequency score
  // over the high bytes of the first 32768 bytes, when some table reads them as letters whose
  // frequency is known. Else, and on equal counts or scores, the earlier table.
  int32_t Choose(const uint8_t* data, int32_t start, int32_t end) const;
  // Invalid places of a sample in a table with lead bytes: lead bytes whose pair the code page does
  // not define, and control bytes outside pairs.
  int32_t InvalidPlaces(const TANSITable* table, const uint8_t* data, int32_t start, int32_t end) const;
  // The letter-frequency score of a table for the histogram of the bytes 128 to 255 (lower is
  // better).
  int32_t Score(const TANSITable* table, const std::vector<uint32_t>& histogram) const;

 protected:
  ~TANSITableList() override = default;

 private:
  std::vector<uint8_t> mExpected;
  bool mAnsiMultiByte = false;
};

// The process's tables, built on first use.
TANSITableList* AnsiTables();
// Builds them again after the code-page settings changed.
void RebuildAnsiTables();

// Decodes through the code-page table chosen for the sample by Prepare. Without a table, Read
// produces nothing.
class TANSIConverter : public TCustomConverter {
 public:
  static TConverterClass Class();
  TConverterClass ConverterClass() const override { return Class(); }
  void Dispose() override;
  void Prepare(const uint8_t* data, int32_t start, int32_t end) override;
  bool Read(char16_t* units, int32_t count, int32_t& done) override;

  TANSITable* Table() const { return mTable; }
  void SetTable(TANSITable* table);

 protected:
  ~TANSIConverter() override = default;

 private:
  TANSITable* mTable = nullptr;
};

}  // namespace slm
