/*
 * Opens a packed container from its end: the trailer gives the index position, the index is
 * inflated and read, and its own record of that position shows whether the container has been
 * moved. FindItem turns a name into position, method and size, and OpenItemStream turns those into
 * a readable stream. Shift, worked out once while opening, corrects every item position, so
 * positions taken straight from the index must not be used without it.
 */
#include "document/archives/kvSlmUnpack.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStreamUtils.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/kvZStreams.h"

namespace slm {

namespace {

// Succeeds only when all n bytes arrive; a negative position is refused, so callers may subtract
// from the file size without checking first. Leaves the file's position moved.
bool UnpackReadAt(TStream* file, int64_t pos, void* buffer, int32_t n) {
  if (pos < 0) return false;
  file->SetPosition(pos);
  return file->Read(std::span<uint8_t>(static_cast<uint8_t*>(buffer), static_cast<size_t>(n)), 0, n) == n;
}

int64_t UnpackInt64(const uint8_t* p) {
  uint64_t v = 0;
  // The lowest byte comes first in the file, so the loop runs from the last: bytes 0, 1 and then
  // zeros give 256.
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

bool UnpackParseInt64(const std::u16string& text, int64_t& value) {
  std::string s = WideToUTF8(text);
  // The whole text must be a number. For "12x" the result is false but the value has already
  // become 12, which is why callers set their default again after a failure.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

}  // namespace

TUnpackStruc::TUnpackStruc(TStream* stream) : mIndex(MakeRef<TIniFile>()) {
  // An index that fails to load is emptied, so no half-read sections are found later.
  if (!mIndex->LoadFromStream(stream)) mIndex->Clear();
}

TIniSection* TUnpackStruc::FindSection(const std::u16string& itemName) {
  return mIndex->FindSection(EscapePackItemName(itemName));
}

bool FindPackTrailer(TStream* file, int64_t& endPos, int64_t& startOffset) {
  const int64_t size = file->GetSize();
  char tag[4];
  if (size < 4) return false;
  // Two endings are accepted: the tag as the last 4 bytes, or the tag followed by an 8-byte
  // length. In both cases endPos is the place just after the tag.
  if (UnpackReadAt(file, size - 4, tag, 4) && std::memcmp(tag, ".dne", 4) == 0) {
    endPos = size;
    startOffset = 0;
    return true;
  }
  uint8_t tail[12];
  if (size < 12 || !UnpackReadAt(file, size - 12, tail, 12) || std::memcmp(tail, ".dne", 4) != 0) return false;
  endPos = size - 8;
  const int64_t length = UnpackInt64(tail + 4);
  // The length covers at least the index position and the tag, and no more than the file holds.
  if (length < 12 || length > endPos) return false;
  // Other bytes may precede the container. With a length of 5012 in a file of 6020 bytes, endPos
  // is 6012 and the container starts at 1000.
  startOffset = endPos - length;
  return true;
}

// Method 1 returns a complete copy in memory, positioned at 0; method 2 and stored items return a
// stream that reads from the file as it is used. An unknown method is treated as stored.
TStream* OpenPackItemStream(TStream* file, int method, bool ownsFile, const std::string& key, int64_t start, int64_t size,
                            int64_t inflatedLimit) {
  if (!file) return nullptr;
  auto window = MakeRef<TPartialStream>(file, start, size, ownsFile);
  if (method == 1) {
    window->SetPosition(0);
    auto plain = MakeRef<TMemoryStream>();
    auto inflate = MakeRef<TInflateStream>(window.Get(), -1);
    std::vector<uint8_t> buffer(65536);
    for (int32_t got; (got = inflate->Read(buffer, 0, static_cast<int32_t>(buffer.size()))) > 0;) {
      // Checked before the piece is added, because a small packed item can inflate to a size far
      // beyond its own.
      if (plain->GetSize() + got > inflatedLimit) throw EZDecompressionError("Item too large to unpack");
      plain->WriteBuf(buffer.data(), got);
    }
    plain->SetPosition(0);
    return plain.Detach();
  }
  if (method == 2) return New<TCryptStream>(window.Detach(), true, key);
  return window.Detach();
}

TSlmUnpack::TSlmUnpack(const std::u16string& fileName, const std::string& key) : mFileName(fileName), mKey(key) {
  mFile = TRef<TFileStream>::Adopt(OpenFileForRead(fileName));
  if (!mFile) {
    // A file that cannot be opened raises nothing; the object stays closed and carries the text.
    ErrorText = u"Slideshow File not Found";
    return;
  }
  bool ok = false;
  try {
    // Whether opening is refused or raises, the file and index are released, so no half-open state
    // remains.
    ok = Open();
  } catch (...) {
    Close();
    throw;
  }
  if (!ok) Close();
}

void TSlmUnpack::Dispose() {
  Close();
  TRefObject::Dispose();
}

void TSlmUnpack::Close() {
  mStructure.Reset();
  mFile.Reset();
}

bool TSlmUnpack::Open() {
  int64_t startOffset = 0;
  if (!mFile || !FindPackTrailer(mFile.Get(), EndPos, startOffset)) return false;
  uint8_t raw[8];
  // The 8-byte index position stands right before the 4-byte tag. A file holding only the tag
  // gives -8 here, which UnpackReadAt refuses.
  if (!UnpackReadAt(mFile.Get(), EndPos - 12, raw, 8)) return false;
  const int64_t s = UnpackInt64(raw);
  // The position counts from the container's start and may not reach past the trailer.
  if (s < 0 || s > EndPos - 12 - startOffset) return false;
  const int64_t indexPos = s + startOffset;
  auto index = TRef<TStream>::Adopt(
      OpenPackItemStream(mFile.Get(), 1, false, mKey, indexPos, EndPos - 12 - indexPos, kMaxInflatedPackIndex));
  mStructure = MakeRef<TUnpackStruc>(index.Get());
  TIniFile* ini = mStructure->Index();
  const std::u16string strucpos = ini->ReadString(u"$protection$", u"strucpos", u"");
  // Written as the full position, or by older writers as its low 32 bits, signed.
  const std::u16string full = UTF8ToWide(std::to_string(indexPos));
  // For 3000000000 the short form is -1294967296.
  const std::u16string low = UTF8ToWide(std::to_string(static_cast<int32_t>(static_cast<uint32_t>(indexPos))));
  if (!strucpos.empty() && strucpos != full && strucpos != low) {
    if (ini->ReadString(u"$protection$", u"allowmodify", u"") != u"1") {
      ErrorText = u"Slide-show File Modified";
      return false;
    }
    int64_t v = 0;
    if (!UnpackParseInt64(strucpos, v) || v > indexPos || v < 0) {
      ErrorText = u"Slide-show File Damaged";
      return false;
    }
    // If the index lies at 6000 but records 5000, everything has moved by 1000, and an item noted
    // at 200 is read at 1200. A recorded position behind the actual one was refused above, so the
    // shift is not negative.
    Shift = indexPos - v;
  }
  Version = ini->ReadString(u"$protection$", u"slmversion", u"");
  return true;
}

TStream* TSlmUnpack::OpenItemStream(int method, int64_t start, int64_t size) {
  return OpenPackItemStream(mFile.Get(), method, false, mKey, start, size);
}

TFileStream* TSlmUnpack::ReopenFile() {
  if (!mFile) return nullptr;
  // A second handle has its own reading position, independent of mFile.
  return OpenFileForRead(mFileName);
}

bool TSlmUnpack::FindItem(const std::u16string& itemName, int64_t& position, int& method, int64_t& size) {
  if (!mFile || !mStructure) return false;
  TIniSection* section = itemName.empty() ? mStructure->Index() : mStructure->FindSection(itemName);
  if (!section) return false;
  int64_t ps = -1, sz = -1;
  if (!UnpackParseInt64(section->ReadString(u"_ps", u""), ps)) ps = -1;
  if (!UnpackParseInt64(section->ReadString(u"_sz", u""), sz)) sz = -1;
  // Besides missing or negative values this refuses a position whose sum with the shift would
  // overflow.
  if (ps < 0 || sz < 0 || ps > INT64_MAX - Shift) return false;
  int64_t pm = 0;
  // The writer leaves the method out for stored items, so a missing key means 0.
  if (!UnpackParseInt64(section->ReadString(u"_pm", u"0"), pm)) pm = 0;
  position = ps + Shift;
  size = sz;
  // Only the low byte counts: 258 is taken as method 2.
  method = static_cast<int>(pm & 0xFF);
  return true;
}

bool ReadShowVersion(const std::u16string& fileName, std::u16string& version) {
  try {
    auto unpack = MakeRef<TSlmUnpack>(fileName);
    if (!unpack->IsOpen()) return false;
    // The caller's string is changed only when the container opened.
    version = unpack->Version;
    return true;
  } catch (...) {
    // Anything that is no packed show, however broken, is simply not one.
    return false;
  }
}

}  // namespace slm
