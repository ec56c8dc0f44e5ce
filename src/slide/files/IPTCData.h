// TIPTCData: the IPTC record of a JPEG file (the "Photoshop 3.0" APP13 segments and their "8BIM"
// resource 0x0404), as the text objects' picture macros read it: the datasets of the application
// record (2) in file order.
//
// The block is outside input: every marker, resource and dataset length is checked against the
// data that remains, and reading never raises. A damaged block keeps the datasets read before the
// damage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

class TStream;

struct TIPTCItem {
  uint8_t DataSet = 0;
  std::u16string Value;
};

class TIPTCData {
 public:
  // Clears the datasets and reads the record of the JPEG stream from its start; the stream's
  // position is left wherever reading stopped.
  void Read(TStream* stream);
  // The datasets of an IIM block (the data of resource 0x0404) are appended.
  void ReadBlock(const uint8_t* data, size_t size);
  void Clear();
  bool HasData() const { return !Items.empty(); }
  // The first value of a dataset, trimmed of blanks; empty when missing.
  std::u16string Value(uint8_t dataSet) const;
  // Every value of a repeatable dataset, each trimmed, joined with ", ".
  std::u16string Values(uint8_t dataSet) const;

  std::vector<TIPTCItem> Items;  // record 2 only
  bool Utf8 = false;             // record 1 declared UTF-8 (ESC % G)
};

// IPTC dataset numbers of the application record the macros read.
constexpr uint8_t kIptcDocumentTitle = 5;
constexpr uint8_t kIptcSpecialInstructions = 40;
constexpr uint8_t kIptcAuthorByline = 80;
constexpr uint8_t kIptcAuthorTitle = 85;
constexpr uint8_t kIptcCity = 90;
constexpr uint8_t kIptcSublocation = 92;
constexpr uint8_t kIptcProvinceState = 95;
constexpr uint8_t kIptcCountry = 101;
constexpr uint8_t kIptcOTR = 103;
constexpr uint8_t kIptcHeadline = 105;
constexpr uint8_t kIptcCredits = 110;
constexpr uint8_t kIptcSource = 115;
constexpr uint8_t kIptcCopyright = 116;
constexpr uint8_t kIptcCaptionDescription = 120;
constexpr uint8_t kIptcCaptionWriter = 122;

}  // namespace slm
