/*
 * Reads and writes the directory of a zip archive, turning its packed dates, attributes and names
 * into archive items and back. Reading starts at the end header and walks the central directory;
 * when that proves broken, the stream is searched for local headers instead. Both ways create
 * items through the caller's add function, and a completed read ends by working out how far the
 * data of each entry may reach. When writing, BuildLocalHeader gives the bytes that stand before
 * an entry's data, and WriteDirectory comes after all data, because it records the sizes, CRCs and
 * offsets the entries hold by then.
 */
#include "document/archives/kvZipTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/text/kvByteStringUtils.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

// Zip numbers are little-endian and unaligned, so they are put together byte by byte. The caller
// must make sure that the bytes exist.
uint16_t ZipGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t ZipGet32(const uint8_t* p) { return ZipGet16(p) | static_cast<uint32_t>(ZipGet16(p + 2)) << 16; }
uint64_t ZipGet64(const uint8_t* p) { return ZipGet32(p) | static_cast<uint64_t>(ZipGet32(p + 4)) << 32; }

// Appends the lowest bytes first: 0x1234 in 2 bytes gives 34 12. Higher bytes that do not fit are
// dropped silently, so callers cap or mark large values beforehand.
void ZipPut(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Plain ASCII reads the same with or without the UTF-8 flag; a single character from 0x80 up makes
// the flag necessary.
bool ZipNeedsUTF8(const std::u16string& s) {
  return std::any_of(s.begin(), s.end(), [](char16_t c) { return c >= 0x80; });
}

// A name flagged UTF-8 that is not is still a name: its bad bytes become U+FFFD.
std::u16string ZipDecodeName(const uint8_t* p, int32_t n, bool utf8) {
  if (n <= 0) return u"";
  if (utf8) return DecodeUTF8Lenient(p, n);
  return CodePageToWide(p, n - 1, 0, n, CP_OEMCP);
}

std::vector<uint8_t> ZipEncodeName(const std::u16string& s, bool utf8) {
  if (utf8) {
    std::string u = WideToUTF8(s);
    return std::vector<uint8_t>(u.begin(), u.end());
  }
  return WideToCodePageRange(s, 0, static_cast<int>(s.size()), CP_OEMCP);
}

// Reads exactly n bytes at pos; false on a short read.
bool ZipReadAt(TStream* stream, int64_t pos, uint8_t* buffer, int32_t n) {
  // Moves the stream's position and leaves it after the bytes read, so each caller passes an
  // absolute position.
  stream->SetPosition(pos);
  return stream->Read(std::span<uint8_t>(buffer, static_cast<size_t>(n)), 0, n) == n;
}

// The zip64 extra field's values replace the classic ones that hold FFFFFFFF.
void ZipApply64(const uint8_t* extra, int32_t length, uint64_t& size, uint64_t& compressed, uint64_t& offset) {
  // The field is a chain of blocks, each with a 2-byte id, a 2-byte length and its data. A block
  // that claims more than is left ends the walk.
  for (int32_t at = 0; at + 4 <= length;) {
    uint16_t id = ZipGet16(extra + at);
    int32_t n = ZipGet16(extra + at + 2);
    if (at + 4 + n > length) return;
    if (id == 1) {
      const uint8_t* p = extra + at + 4;
      int32_t left = n;
      for (uint64_t* v : {&size, &compressed, &offset}) {
        // Only values marked FFFFFFFF are present in the block, in this fixed order. If size and
        // offset are marked but compressed is not, the first 8 bytes go to size and the next 8 to
        // offset. A block that is too short leaves the remaining values marked.
        if (*v != 0xFFFFFFFFu) continue;
        if (left < 8) return;
        *v = ZipGet64(p);
        p += 8;
        left -= 8;
      }
      return;
    }
    at += 4 + n;
  }
}

// The UTF-8 name of the "Unicode Path" extra field (0x7075), written by tools that keep the
// classic name in the local code page; empty when absent.
std::string ZipUnicodePath(const uint8_t* extra, int32_t length) {
  for (int32_t at = 0; at + 4 <= length;) {
    uint16_t id = ZipGet16(extra + at);
    int32_t n = ZipGet16(extra + at + 2);
    if (at + 4 + n > length) break;
    // The data is a version byte, which must be 1, a 4-byte CRC and then the name. The name
    // therefore starts 9 bytes after the block (4 + 1 + 4) and is n - 5 bytes long.
    if (id == 0x7075 && n > 5 && extra[at + 4] == 1)
      return std::string(reinterpret_cast<const char*>(extra + at + 9), static_cast<size_t>(n - 5));
    at += 4 + n;
  }
  return std::string();
}

// The lead byte tells how many continuation bytes must follow, and a sequence cut off by the end
// fails: E2 82 with n = 2 wants two more bytes but has one. Empty and pure ASCII names pass.
bool ZipValidUTF8(const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n;) {
    int extra = p[i] < 0x80 ? 0 : (p[i] & 0xE0) == 0xC0 ? 1 : (p[i] & 0xF0) == 0xE0 ? 2 : (p[i] & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + extra >= n + (extra == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= extra; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

// Packs the date as 7 bits of year since 1980, 4 of month and 5 of day, and the time as 5 bits of
// hour, 6 of minute and 5 of half seconds. The year is clamped to what 7 bits hold, and a zero
// month or day becomes 1. 2024-05-17 13:45:31 gives 0x58B1 and 0x6DAF; the odd second is lost, so
// it reads back as :30.
void SystemTimeToDos(const TSystemTime& t, uint16_t& dosDate, uint16_t& dosTime) {
  int year = std::clamp<int>(t.wYear, 1980, 2107);
  dosDate = static_cast<uint16_t>((year - 1980) << 9 | (t.wMonth ? t.wMonth : 1) << 5 | (t.wDay ? t.wDay : 1));
  dosTime = static_cast<uint16_t>(t.wHour << 11 | t.wMinute << 5 | t.wSecond / 2);
}

// Only unpacks the bits and checks no ranges: a date of 0 gives year 1980 with month 0 and day 0.
TSystemTime DosToSystemTime(uint16_t dosDate, uint16_t dosTime) {
  TSystemTime t;
  t.wYear = static_cast<uint16_t>(1980 + (dosDate >> 9));
  t.wMonth = static_cast<uint16_t>(dosDate >> 5 & 15);
  t.wDay = static_cast<uint16_t>(dosDate & 31);
  t.wHour = static_cast<uint16_t>(dosTime >> 11);
  t.wMinute = static_cast<uint16_t>(dosTime >> 5 & 63);
  t.wSecond = static_cast<uint16_t>((dosTime & 31) * 2);
  return t;
}

uint16_t ZipAttributesFromHost(uint8_t host, uint32_t external) {
  // The low bits of the external attributes are taken as DOS bits only for these hosts. For any
  // other host the result is 0, and a folder is then recognised by the trailing slash of its name
  // in Adopt.
  if (host != 0 && host != 10 && host != 11 && host != 14) return 0;
  uint16_t a = 0;
  if (external & 0x10) a |= kArchFolder;
  if (external & 0x01) a |= kArchReadOnly;
  if (external & 0x02) a |= kArchHidden;
  if (external & 0x04) a |= kArchSystem;
  if (external & 0x20) a |= kArchArchive;
  return a;
}

// The reverse of the mapping in ZipAttributesFromHost. Bits without a DOS counterpart, such as
// kArchEncrypted, are left out; encryption is carried by the entry's flags instead.
uint32_t ZipAttributesToDos(uint16_t a) {
  uint32_t d = 0;
  if (a & kArchFolder) d |= 0x10;
  if (a & kArchReadOnly) d |= 0x01;
  if (a & kArchHidden) d |= 0x02;
  if (a & kArchSystem) d |= 0x04;
  if (a & kArchArchive) d |= 0x20;
  return d;
}

TZipStructure::TZipStructure() {
  // -1 means that no central directory has been located; ReadCentral and WriteDirectory set the
  // real position.
  Start = -1;
  Size = 0;
}

void TZipStructure::Dispose() {
  Entries.clear();
  TZipSimpleItem::Dispose();
}

// Makes the entry for an item that is to be written. Zip names use forward slashes, and a folder
// is marked by a trailing one, so the folder docs\img becomes docs/img/. The returned pointer is
// borrowed: Entries holds the reference.
TZipItem* TZipStructure::AddEntry(TArchItem* item) {
  auto entry = MakeRef<TZipItem>();
  entry->Item = item;
  entry->Name = item->FullPath();
  std::replace(entry->Name.begin(), entry->Name.end(), u'\\', u'/');
  if (item->IsFolder()) entry->Name += u'/';
  // One flag governs both name and comment, as WriteDirectory encodes the two alike. A non-ASCII
  // comment therefore switches an ASCII name to UTF-8 as well.
  if (UTF8 || ZipNeedsUTF8(entry->Name) || ZipNeedsUTF8(item->Comment)) entry->Flags |= kZipFlagUTF8;
  Entries.push_back(entry);
  return entry.Get();
}

// Makes the entry for a header that was read and asks add for its item. The name docs/img/ reaches
// add as docs\img with folder set, while the entry keeps the name with its slashes. The callers
// use the item straight away, so add must not return nil.
TZipItem* TZipStructure::Adopt(const TZipAddItem& add, const std::u16string& rawName, bool folder) {
  std::u16string path = rawName;
  std::replace(path.begin(), path.end(), u'/', u'\\');
  if (!path.empty() && path.back() == u'\\') {
    path.pop_back();
    folder = true;
  }
  auto entry = MakeRef<TZipItem>();
  entry->Name = rawName;
  entry->Item = add(path, folder);
  Entries.push_back(entry);
  return entry.Get();
}

// Replaces the current entries. A user abort passes through untouched, while a broken directory
// drops the entries read so far and starts the scan. An EArchiveBroken raised by the scan itself
// leaves this method, since it is thrown inside the handler.
void TZipStructure::ReadDirectory(TStream* stream, const TZipAddItem& add, TArchiveCallBack* callBack) {
  Entries.clear();
  try {
    ReadCentral(stream, add, callBack);
  } catch (const EArchiveAbort&) {
    throw;
  } catch (const EArchiveBroken&) {
    Entries.clear();
    ScanLocalHeaders(stream, add, callBack);
  }
}

void TZipStructure::ReadCentral(TStream* stream, const TZipAddItem& add, TArchiveCallBack* callBack) {
  const int64_t streamSize = stream->GetSize();
  // The end header is followed by a comment of variable length, so its place is not known in
  // advance. The tail is loaded once and searched backwards from the last spot where 22 bytes
  // still fit.
  const int32_t tailSize = static_cast<int32_t>(std::min<int64_t>(streamSize, kBufferSize));
  std::vector<uint8_t> tail(static_cast<size_t>(tailSize));
  if (tailSize < 22 || !ZipReadAt(stream, streamSize - tailSize, tail.data(), tailSize))
    throw EArchiveBroken("End header cannot be found");
  int32_t at = tailSize - 22;
  while (at >= 0 && ZipGet32(tail.data() + at) != kZipEndSig) --at;
  if (at < 0) throw EArchiveBroken("End header cannot be found");
  const uint8_t* end = tail.data() + at;
  const int64_t endPos = streamSize - tailSize + at;
  uint64_t count = ZipGet16(end + 10);
  uint64_t dirSize = ZipGet32(end + 12);
  uint64_t dirOffset = ZipGet32(end + 16);
  // The stated comment length is cut to the bytes that really follow the header in the tail.
  int32_t commentLength = std::min<int32_t>(ZipGet16(end + 20), tailSize - at - 22);
  Comment = ZipDecodeName(end + 22, commentLength, UTF8);
  // The raw bytes are kept beside the decoded text so that WriteDirectory can write an unchanged
  // comment back byte for byte.
  CommentBytes.assign(end + 22, end + 22 + std::max(commentLength, 0));
  int64_t dirEnd = endPos;
  // The zip64 end record, found through its locator just before the end record.
  if (at >= 20 && ZipGet32(end - 20) == kZip64LocatorSig) {
    uint8_t rec[56];
    int64_t recPos = static_cast<int64_t>(ZipGet64(end - 20 + 8));
    // If the record cannot be read or has the wrong signature, the values of the classic end
    // header stay in force.
    if (recPos >= 0 && recPos < streamSize && ZipReadAt(stream, recPos, rec, 56) && ZipGet32(rec) == kZip64EndSig) {
      count = ZipGet64(rec + 32);
      dirSize = ZipGet64(rec + 40);
      dirOffset = ZipGet64(rec + 48);
      // The zip64 record stands between the directory and the end header, so the directory ends
      // where the record begins.
      dirEnd = recPos;
    }
  }
  if ((dirSize == 0 && dirOffset != 0) || dirSize > static_cast<uint64_t>(dirEnd) ||
      dirOffset > static_cast<uint64_t>(streamSize))
    throw EArchiveBroken("Error in end of central dir header");
  // Each directory entry takes at least 46 bytes, and one entry of slack is allowed: a count of 3
  // needs a dirSize of at least 92. The count serves only this check; the loop below runs on the
  // bytes of the directory.
  if (count > static_cast<uint64_t>(kMaxEntries) || count * 46 > dirSize + 46)
    throw EArchiveBroken("Error in end of central dir header");
  // Bytes in front of the zip (a stub) move every offset by the same amount.
  const int64_t dirStart = dirEnd - static_cast<int64_t>(dirSize);
  // With a 512-byte stub, a directory of 100 bytes ending at 1612 starts at 1512. If the header
  // says 1000, the bias is 512, and an entry with offset 0 has its local header at 512. A negative
  // bias would mean that the directory starts before the place it claims.
  const int64_t bias = dirStart - static_cast<int64_t>(dirOffset);
  if (bias < 0) throw EArchiveBroken("Error in end of central dir header");
  Start = dirStart;
  Size = streamSize - dirStart;
  std::vector<uint8_t> dir(static_cast<size_t>(dirSize));
  TArchiveProgress* progress = callBack ? callBack->OverallProgress() : nullptr;
  if (progress) {
    progress->Stage = 4;
    progress->SetTotal(static_cast<int64_t>(dirSize));
  }
  if (dirSize > 0 && !ZipReadAt(stream, dirStart, dir.data(), static_cast<int32_t>(dirSize)))
    throw EArchiveBroken("Error in end of central dir header");
  size_t p = 0;
  while (p + 46 <= dir.size()) {
    const uint8_t* e = dir.data() + p;
    // The entries must follow each other without gaps. The error text gives the signature found in
    // hex and its offset within the directory.
    if (ZipGet32(e) != kZipCentralSig) {
      char text[32];
      std::snprintf(text, sizeof text, "%08X %zu", ZipGet32(e), p);
      throw EArchiveBroken(text);
    }
    size_t nameLength = ZipGet16(e + 28), extraLength = ZipGet16(e + 30), commentLen = ZipGet16(e + 32);
    // The three variable parts are checked together here, so the reads below that go past the 46
    // fixed bytes stay inside dir.
    if (p + 46 + nameLength + extraLength + commentLen > dir.size()) throw EArchiveBroken("Error in central dir entry");
    uint16_t flags = ZipGet16(e + 8);
    UTF8 = (flags & kZipFlagUTF8) != 0;
    uint64_t size = ZipGet32(e + 24), compressed = ZipGet32(e + 20), offset = ZipGet32(e + 42);
    // The extra field comes directly after the name, and the comment after the extra field.
    ZipApply64(e + 46 + nameLength, static_cast<int32_t>(extraLength), size, compressed, offset);
    uint8_t host = e[5];
    uint32_t external = ZipGet32(e + 38);
    uint16_t attributes = ZipAttributesFromHost(host, external);
    if (flags & kZipFlagEncrypted) attributes |= kArchEncrypted;
    std::u16string name = ZipDecodeName(e + 46, static_cast<int32_t>(nameLength), UTF8);
    // Unix tools store the file system's bytes, which are UTF-8 here, without the flag.
    if (!UTF8 && e[5] == 3 && ZipValidUTF8(e + 46, static_cast<int32_t>(nameLength)))
      name = ZipDecodeName(e + 46, static_cast<int32_t>(nameLength), true);
    // An explicit Unicode path wins over both the code page name and the Unix guess above, but is
    // looked at only when the UTF-8 flag is not set.
    if (!UTF8) {
      std::string unicode = ZipUnicodePath(e + 46 + nameLength, static_cast<int32_t>(extraLength));
      if (!unicode.empty())
        name = ZipDecodeName(reinterpret_cast<const uint8_t*>(unicode.data()), static_cast<int32_t>(unicode.size()), true);
    }
    TZipItem* entry = Adopt(add, name, (attributes & kArchFolder) != 0);
    // The undecoded bytes are kept because the name above may have come from another encoding or
    // from the extra field.
    entry->RawName.assign(e + 46, e + 46 + nameLength);
    entry->Method = ZipGet16(e + 10);
    entry->Host = host;
    entry->Flags = flags;
    entry->DosTime = ZipGet16(e + 12);
    entry->DosDate = ZipGet16(e + 14);
    entry->Crc = ZipGet32(e + 16);
    entry->ExternalAttributes = external;
    // A local header outside the stream is none: the entry reads as one whose header is missing.
    entry->Offset = offset < static_cast<uint64_t>(streamSize) ? static_cast<int64_t>(offset) + bias : -1;
    TArchItem* item = entry->Item;
    // Added to the attributes the item already has rather than replacing them, so whatever add has
    // set, such as a folder bit, survives.
    item->SetAttributes(static_cast<uint16_t>(item->Attributes() | attributes));
    item->LastWritten = item->LastAccessed = item->Created = DosToSystemTime(entry->DosDate, entry->DosTime);
    // The fields are signed, so a larger value is capped instead of turning negative.
    item->UncompressedSize = static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
    item->CompressedSize = static_cast<int64_t>(std::min<uint64_t>(compressed, INT64_MAX));
    item->Comment = ZipDecodeName(e + 46 + nameLength + extraLength, static_cast<int32_t>(commentLen), UTF8);
    p += 46 + nameLength + extraLength + commentLen;
    if (progress) progress->SetDone(static_cast<int64_t>(p));
    if (callBack && callBack->Abort) throw EArchiveAbort("User aborts");
  }
  // The data of the last entry can reach no further than the start of the directory.
  LimitEntries(dirStart);
}

// Rebuilds the entries without a directory by walking the stream for local headers and data
// descriptors. Start stays -1, as no directory is used. Local headers carry no attributes or
// comments, so items found here have neither from the zip. Leaving the loop early keeps what was
// found up to then.
void TZipStructure::ScanLocalHeaders(TStream* stream, const TZipAddItem& add, TArchiveCallBack* callBack) {
  Start = -1;
  Size = 0;
  const int64_t streamSize = stream->GetSize();
  TZipItem* previous = nullptr;
  // The signatures are searched in pieces of the buffer's size; a header found is read on its own.
  std::vector<uint8_t> piece;
  int64_t pieceStart = 0;
  auto loadPiece = [&](int64_t at) {
    pieceStart = at;
    piece.resize(static_cast<size_t>(std::min<int64_t>(kBufferSize, streamSize - at)));
    return ZipReadAt(stream, at, piece.data(), static_cast<int32_t>(piece.size()));
  };
  if (streamSize < 4 || !loadPiece(0)) return;
  for (int64_t pos = 0; pos + 4 <= streamSize;) {
    if (callBack && callBack->Abort) throw EArchiveAbort("User aborted");
    // A jump over an entry's data may land outside the loaded piece, or so near its end that the 4
    // signature bytes are cut. The piece is then reloaded to start at pos.
    if ((pos < pieceStart || pos + 4 > pieceStart + static_cast<int64_t>(piece.size())) && !loadPiece(pos)) break;
    const uint8_t* base = piece.data();
    const size_t n = piece.size();
    size_t at = static_cast<size_t>(pos - pieceStart);
    while (at + 4 <= n && !(base[at] == 'P' && base[at + 1] == 'K')) ++at;
    if (at + 4 > n) {
      // The last three bytes may begin a signature: the next piece starts with them.
      pos = pieceStart + static_cast<int64_t>(n) - 3;
      // When the piece already reaches the end of the stream, there is nothing more to load and
      // the search is over.
      if (pieceStart + static_cast<int64_t>(n) >= streamSize || !loadPiece(pos)) break;
      continue;
    }
    pos = pieceStart + static_cast<int64_t>(at);
    const uint32_t sig = ZipGet32(base + at);
    uint8_t h[30];
    if (sig == kZipLocalSig && pos + 30 <= streamSize && ZipReadAt(stream, pos, h, 30)) {
      if (static_cast<int64_t>(Entries.size()) >= kMaxEntries) throw EArchiveBroken("Too many entries");
      int32_t nameLength = ZipGet16(h + 26), extraLength = ZipGet16(h + 28);
      const int64_t dataStart = pos + 30 + nameLength + extraLength;
      if (dataStart > streamSize) break;
      // Holds the name and the extra field in one read; the extra field starts at nameLength.
      std::vector<uint8_t> name(static_cast<size_t>(nameLength + extraLength));
      if (!name.empty() && !ZipReadAt(stream, pos + 30, name.data(), static_cast<int32_t>(name.size()))) break;
      uint16_t flags = ZipGet16(h + 6);
      // Local headers hold no offset, so a zero stands in for it. Since zero is not the FFFFFFFF
      // mark, ZipApply64 takes no value for it from the extra field.
      uint64_t size = ZipGet32(h + 22), compressed = ZipGet32(h + 18), unused = 0;
      ZipApply64(name.data() + nameLength, extraLength, size, compressed, unused);
      // Nothing in a local header says that the entry is a folder, so false is passed and Adopt
      // decides by the trailing slash.
      TZipItem* entry = Adopt(add, ZipDecodeName(name.data(), nameLength, (flags & kZipFlagUTF8) != 0), false);
      entry->RawName.assign(name.begin(), name.begin() + nameLength);
      entry->Flags = flags;
      entry->Method = ZipGet16(h + 8);
      entry->DosTime = ZipGet16(h + 10);
      entry->DosDate = ZipGet16(h + 12);
      entry->Crc = ZipGet32(h + 14);
      entry->Offset = pos;
      entry->Item->UncompressedSize = static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
      entry->Item->CompressedSize = static_cast<int64_t>(std::min<uint64_t>(compressed, INT64_MAX));
      entry->Item->LastWritten = entry->Item->LastAccessed = entry->Item->Created =
          DosToSystemTime(entry->DosDate, entry->DosTime);
      if (flags & kZipFlagEncrypted) entry->Item->SetAttributes(entry->Item->Attributes() | kArchEncrypted);
      // Remembered so that a descriptor found later can fill in this entry's CRC and sizes.
      previous = entry;
      // With a data descriptor the sizes are unknown here: search on for the next signature. Data
      // said to run past the end leaves nothing after it to find.
      if (flags & kZipFlagDescriptor) pos = dataStart;
      else if (compressed >= static_cast<uint64_t>(streamSize - dataStart)) pos = streamSize;
      else pos = dataStart + static_cast<int64_t>(compressed);
      continue;
    }
    // A descriptor is 16 bytes: signature, CRC, compressed size and plain size. It belongs to the
    // header found last, and clearing previous makes sure that each header takes at most one.
    // Without a header before it, the signature is passed over like any other bytes.
    if (sig == kZipDescriptorSig && previous) {
      uint8_t d[16];
      if (ZipReadAt(stream, pos, d, 16)) {
        previous->Crc = ZipGet32(d + 4);
        previous->Item->CompressedSize = ZipGet32(d + 8);
        previous->Item->UncompressedSize = ZipGet32(d + 12);
      }
      previous = nullptr;
      pos += 16;
      continue;
    }
    // Some other PK pair, or a local signature too close to the end for a whole header: go on one
    // byte further.
    ++pos;
  }
  LimitEntries(streamSize);
}

// Sets for each entry the position its data must not pass: the next local header, or end for the
// last one. Offsets 0, 500, 500 and 900 with end 1200 give the limits 500, 500, 500 and 1200, so
// the two sharing a header get no room at all. Entries without a local header (offset -1) are left
// alone, and the order of Entries does not change.
void TZipStructure::LimitEntries(int64_t end) {
  std::vector<TZipItem*> placed;
  for (const auto& e : Entries)
    if (e->Offset >= 0) placed.push_back(e.Get());
  std::stable_sort(placed.begin(), placed.end(), [](const TZipItem* a, const TZipItem* b) { return a->Offset < b->Offset; });
  for (size_t i = 0; i < placed.size(); ++i) {
    TZipItem* e = placed[i];
    // Entries sharing one local header overlap whatever their sizes say.
    const bool shared = (i > 0 && placed[i - 1]->Offset == e->Offset) ||
                        (i + 1 < placed.size() && placed[i + 1]->Offset == e->Offset);
    e->DataLimit = shared ? e->Offset : i + 1 < placed.size() ? placed[i + 1]->Offset : end;
  }
}

// Builds the local header from the CRC and sizes the entry holds at the time of the call. The
// caller decides on zip64: without it only the low 4 bytes of each size are written, so sizes from
// 4 GB up need it.
std::vector<uint8_t> TZipStructure::BuildLocalHeader(const TZipItem& entry, bool zip64) const {
  std::vector<uint8_t> h;
  std::vector<uint8_t> name = ZipEncodeName(entry.Name, (entry.Flags & kZipFlagUTF8) != 0);
  const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(entry.Item->UncompressedSize, 0));
  const uint64_t compressed = static_cast<uint64_t>(std::max<int64_t>(entry.Item->CompressedSize, 0));
  ZipPut(h, kZipLocalSig, 4);
  ZipPut(h, zip64 ? 45 : 20, 2);
  // Only the UTF-8 bit is written. The CRC and sizes stand in this header, so no descriptor is
  // announced.
  ZipPut(h, entry.Flags & kZipFlagUTF8, 2);
  ZipPut(h, entry.Method, 2);
  ZipPut(h, entry.DosTime, 2);
  ZipPut(h, entry.DosDate, 2);
  ZipPut(h, entry.Crc, 4);
  ZipPut(h, zip64 ? 0xFFFFFFFFu : compressed, 4);
  ZipPut(h, zip64 ? 0xFFFFFFFFu : size, 4);
  ZipPut(h, name.size(), 2);
  // 20 bytes of extra field: 2 for the id, 2 for the length and 8 for each of the two sizes. The
  // header has the same length whatever the sizes are, which depends only on the name and zip64.
  ZipPut(h, zip64 ? 20 : 0, 2);
  h.insert(h.end(), name.begin(), name.end());
  if (zip64) {
    ZipPut(h, 1, 2);
    ZipPut(h, 16, 2);
    ZipPut(h, size, 8);
    ZipPut(h, compressed, 8);
  }
  return h;
}

// Writes the directory at the stream's current position, which must be just after the last entry's
// data, and then the end records. The offsets stored are those in the entries, so these must be
// set before the call.
void TZipStructure::WriteDirectory(TStream* stream, TArchiveCallBack* callBack) {
  std::vector<uint8_t> out;
  const int64_t dirStart = stream->GetPosition();
  TArchiveProgress* progress = callBack ? callBack->OverallProgress() : nullptr;
  auto flush = [&] {
    if (!out.empty()) stream->WriteBuf(out.data(), static_cast<int32_t>(out.size()));
    out.clear();
  };
  for (const auto& entryRef : Entries) {
    TZipItem& e = *entryRef;
    std::vector<uint8_t> name = ZipEncodeName(e.Name, (e.Flags & kZipFlagUTF8) != 0);
    e.RawName.assign(name.begin(), name.end());
    std::vector<uint8_t> comment = ZipEncodeName(e.Item->Comment, (e.Flags & kZipFlagUTF8) != 0);
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(e.Item->UncompressedSize, 0));
    const uint64_t compressed = static_cast<uint64_t>(std::max<int64_t>(e.Item->CompressedSize, 0));
    const uint64_t offset = static_cast<uint64_t>(e.Offset);
    std::vector<uint8_t> extra;
    // Only values that do not fit in 4 bytes go into the extra field, in the order ZipApply64
    // expects. For small sizes and an offset of 5 GB it holds 8 bytes plus a 4-byte head, the
    // version becomes 45, and just the offset is written as FFFFFFFF below.
    for (uint64_t v : {size, compressed, offset})
      if (v >= 0xFFFFFFFFu) ZipPut(extra, v, 8);
    if (!extra.empty()) {
      std::vector<uint8_t> head;
      ZipPut(head, 1, 2);
      ZipPut(head, extra.size(), 2);
      extra.insert(extra.begin(), head.begin(), head.end());
    }
    // Entries of Unix origin keep their host and permission bits (a program stays executable once
    // extracted); every other entry is written as made by MS-DOS.
    const bool unixHost = e.Host == kZipHostUnix;
    const uint16_t version = extra.empty() ? 20 : 45;
    ZipPut(out, kZipCentralSig, 4);
    ZipPut(out, unixHost ? (kZipHostUnix << 8 | version) : version, 2);  // made by
    ZipPut(out, version, 2);
    ZipPut(out, e.Flags, 2);
    ZipPut(out, e.Method, 2);
    ZipPut(out, e.DosTime, 2);
    ZipPut(out, e.DosDate, 2);
    ZipPut(out, e.Crc, 4);
    ZipPut(out, std::min<uint64_t>(compressed, 0xFFFFFFFFu), 4);
    ZipPut(out, std::min<uint64_t>(size, 0xFFFFFFFFu), 4);
    ZipPut(out, name.size(), 2);
    ZipPut(out, extra.size(), 2);
    ZipPut(out, comment.size(), 2);
    ZipPut(out, 0, 2);
    ZipPut(out, 0, 2);
    const uint32_t dos = ZipAttributesToDos(e.Item->Attributes());
    // The upper 16 bits carry the Unix mode; the lower ones are rebuilt from the item's current
    // attributes.
    ZipPut(out, unixHost ? (e.ExternalAttributes & 0xFFFF0000u) | dos : dos, 4);
    ZipPut(out, std::min<uint64_t>(offset, 0xFFFFFFFFu), 4);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), comment.begin(), comment.end());
    if (out.size() >= kBufferSize) flush();
    if (progress) progress->SetDone(progress->Done() + 46);
  }
  // The buffer must be empty before the position is read, or dirEnd would fall short of the real
  // end.
  flush();
  const int64_t dirEnd = stream->GetPosition();
  const uint64_t count = Entries.size();
  const uint64_t dirSize = static_cast<uint64_t>(dirEnd - dirStart);
  // A value equal to the largest one a classic field holds counts as too big, because that value
  // is the mark for zip64.
  const bool zip64 = count >= 0xFFFF || dirSize >= 0xFFFFFFFFu || static_cast<uint64_t>(dirStart) >= 0xFFFFFFFFu;
  if (zip64) {
    ZipPut(out, kZip64EndSig, 4);
    // The record's length without its first 12 bytes (signature and this field): 56 - 12 = 44.
    ZipPut(out, 44, 8);
    ZipPut(out, 45, 2);
    ZipPut(out, 45, 2);
    ZipPut(out, 0, 4);
    ZipPut(out, 0, 4);
    ZipPut(out, count, 8);
    ZipPut(out, count, 8);
    ZipPut(out, dirSize, 8);
    ZipPut(out, static_cast<uint64_t>(dirStart), 8);
    ZipPut(out, kZip64LocatorSig, 4);
    ZipPut(out, 0, 4);
    // The zip64 record begins right where the directory ends, so the locator points at dirEnd.
    ZipPut(out, static_cast<uint64_t>(dirEnd), 8);
    ZipPut(out, 1, 4);
  }
  std::vector<uint8_t> comment = CommentBytes;
  // The kept bytes are used as long as they still decode to Comment; only a changed text is
  // encoded anew.
  if (ZipDecodeName(comment.data(), static_cast<int32_t>(comment.size()), UTF8) != Comment)
    comment = ZipEncodeName(Comment, UTF8 || ZipNeedsUTF8(Comment));
  // The comment length has a 16-bit field. The directory entries are already in the stream when
  // this is raised.
  if (comment.size() > 0xFFFF) throw TCommonException("Buffer is too small");
  ZipPut(out, kZipEndSig, 4);
  ZipPut(out, 0, 4);
  ZipPut(out, std::min<uint64_t>(count, 0xFFFF), 2);
  ZipPut(out, std::min<uint64_t>(count, 0xFFFF), 2);
  ZipPut(out, std::min<uint64_t>(dirSize, 0xFFFFFFFFu), 4);
  ZipPut(out, std::min<uint64_t>(static_cast<uint64_t>(dirStart), 0xFFFFFFFFu), 4);
  ZipPut(out, comment.size(), 2);
  out.insert(out.end(), comment.begin(), comment.end());
  flush();
  // From here on the structure describes the directory just written, including its end records,
  // and the data limits follow the new offsets.
  Start = dirStart;
  Size = stream->GetPosition() - dirStart;
  LimitEntries(dirStart);
  if (progress) progress->SetDone(progress->Done() + 22);
}

}  // namespace slm
