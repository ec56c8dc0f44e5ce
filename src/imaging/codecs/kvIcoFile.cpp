/*
 * Loads icons and cursors: a directory of entries is read from a stream, the entry that best suits
 * a wanted size is picked, and its PNG or bitmap body is decoded. Icons inside programs take a
 * longer way: the resource tree is flattened into a list, a group icon is sought in it, and the
 * group and its members are rewritten in memory as an ordinary icon file, so that TIcoFile reads
 * both kinds. LoadIconFile chooses the way from the location text, and LoadIconPicture adds the
 * choice of size. Requests for the system icon library share one parsed list and one open file
 * under a lock until ReleaseSystemIconLibrary drops them.
 */
#include "imaging/codecs/kvIcoFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "foundation/core/kvLists.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/codecs/kvBitmapLoader.h"
#include "imaging/codecs/winPNGUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

namespace {

constexpr uint8_t kIconPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint16_t kMZSignature = 23117;
// Both signatures are words as read in little-endian order: 17744 is 0x4550, the bytes "PE", and
// 23117 is 0x5A4D, the bytes "MZ".
constexpr uint16_t kPESignature = 17744;
constexpr int kResourceLevels = 3;  // type, name, language

// Resource types and names are compared as text, so numeric ids become decimal text here: 14 gives
// "14". The longest 64-bit value takes 20 characters with its sign, so the buffer always suffices
// and the error code needs no test.
std::u16string ResourceNumberText(int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::u16string(buffer, end);
}

// The bytes [position, position + size) as a stream of their own, so that a reader can never go
// past them; nil when they do not lie inside the stream.
TMemoryStream* CopyEntryBytes(TStream* stream, int64_t position, uint32_t size) {
  const int64_t total = stream->GetSize();
  // Testing position against total first keeps the subtraction from going negative. With 1000
  // bytes in all, position 900 and size 200 are refused because 200 exceeds the 100 left. The size
  // limit also bounds what the copy below can allocate.
  if (position < 0 || size == 0 || size > kMaxIconImageSize || total < 0 || position > total ||
      int64_t(size) > total - position)
    return nullptr;
  auto copy = MakeRef<TMemoryStream>();
  stream->SetPosition(position);
  if (copy->CopyFrom(stream, size) != size) return nullptr;
  copy->SetPosition(0);
  return copy.Detach();
}

}  // namespace

// --- TIcoFile ----------------------------------------------------------------------------------

TIcoFile::TIcoFile(TStream* stream, const std::u16string& name, bool ownsStream)
    : mStream(stream), mOwnsStream(ownsStream), mName(name) {
  SLM_ASSERT(stream != nullptr, "kvIcoFile");
  try {
    // Offsets in the directory count from this position, not from the start of the stream, so an
    // icon that begins further inside a stream still resolves; GetImage adds it back.
    mStart = stream->GetPosition();
    const uint16_t reserved = stream->ReadWord();
    const uint16_t type = stream->ReadWord();
    const uint16_t count = stream->ReadWord();
    // Anything that is neither icon (1) nor cursor (2) does not raise: the object stays usable
    // with no entries, so PickIndex gives -1 and GetImage nil.
    if (reserved != 0 || (type != 1 && type != 2) || count == 0) return;
    // Checked before anything is allocated: a count the file cannot hold raises like a short read.
    if (int64_t(count) * 16 > stream->GetRemaining()) throw EStreamReadError("icon directory cut short");
    mEntries.resize(count);
    for (TIcoEntry& e : mEntries) {
      uint8_t bytes[16];
      stream->ReadBuf(bytes, 16);
      e.Width = bytes[0];
      e.Height = bytes[1];
      e.ColorCount = bytes[2];
      e.Reserved = bytes[3];
      e.Planes = uint16_t(bytes[4] | bytes[5] << 8);
      e.BitsPerPixel = uint16_t(bytes[6] | bytes[7] << 8);
      // The 32-bit fields are copied in the machine's own byte order, which must be little-endian
      // as in the file; the words above are assembled byte by byte.
      std::memcpy(&e.Size, bytes + 8, 4);
      std::memcpy(&e.Offset, bytes + 12, 4);
    }
  } catch (...) {
    // The constructor's failure must not leak the stream it was handed.
    if (mOwnsStream) FreeAndNil(mStream);
    throw;
  }
}

void TIcoFile::Dispose() {
  if (mOwnsStream) FreeAndNil(mStream);
  TRefObject::Dispose();
}

// Decodes one entry from a private copy of its bytes, told apart by the PNG signature: with it the
// copy goes to the PNG loader, without it the bytes are read as a bitmap. An index out of range,
// an entry outside the stream, sides beyond the limit or a stream error give nil.
TImage* TIcoFile::GetImage(int32_t index) {
  if (index < 0 || index >= Count()) return nullptr;
  const TIcoEntry& e = mEntries[static_cast<size_t>(index)];
  // The stream is shared by all entries and perhaps with the caller, so its position is put back
  // after the read.
  const int64_t saved = mStream->GetPosition();
  TImage* result = nullptr;
  try {
    auto data = TRef<TMemoryStream>::Adopt(CopyEntryBytes(mStream, mStart + e.Offset, e.Size));
    if (data && data->GetSize() >= 8 && std::memcmp(data->Memory(), kIconPngSignature, 8) == 0) {
      // The sides of the header chunk, big-endian, before the decoder sees them.
      const uint8_t* m = data->Memory();
      // Width lies at bytes 16 to 19 and height at 20 to 23, hence the minimum of 24 bytes.
      // Compared as unsigned, a value with the top bit set fails the limit instead of passing as
      // negative.
      const bool sane = data->GetSize() >= 24 && (uint32_t(m[16]) << 24 | m[17] << 16 | m[18] << 8 | m[19]) <= uint32_t(kMaxIconSide) &&
                        (uint32_t(m[20]) << 24 | m[21] << 16 | m[22] << 8 | m[23]) <= uint32_t(kMaxIconSide);
      if (sane) result = LoadImageFromStream(data.Detach(), u".png", true);
    } else if (data && data->GetSize() >= 12) {
      int32_t side[2];  // the header's width and double height
      std::memcpy(side, data->Memory() + 4, 8);
      // The stored height covers the colour rows and the mask rows, so a 32 by 32 icon has 32 and
      // 64 here and the height limit is doubled. Negative values are let through to the reader
      // within the same bounds, as a bitmap height may be negative for top-down rows.
      const bool sane = side[0] >= -kMaxIconSide && side[0] <= kMaxIconSide && side[1] >= -2 * kMaxIconSide &&
                        side[1] <= 2 * kMaxIconSide;
      TDirectBitmap* bitmap = sane ? ReadIconDib(data.Get()) : nullptr;
      if (bitmap) result = ImageFromBitmap(bitmap, true, mName);
    }
  } catch (const EStreamError&) {
    result = nullptr;
  }
  mStream->SetPosition(saved);
  return result;
}

// One pass keeps two candidates: the best entry below the wanted size and the best that reaches it
// on at least one side. Asked for 32 by 32 among 16, 48 and 0 (taken as 255) of equal depth, 16
// becomes the small one and 48 the large one, which 255 does not displace; the index of 48 is
// returned.
int32_t TIcoFile::PickIndex(int32_t width, int32_t height) const {
  int32_t small = -1, large = -1;
  int32_t sw = 0, sh = 0, sb = 0, lw = 0, lh = 0, lb = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TIcoEntry& e = mEntries[static_cast<size_t>(i)];
    // A byte of 0 counts as 255: large entries compare as the largest.
    const int32_t w = e.Width ? e.Width : 255, h = e.Height ? e.Height : 255, b = e.BitsPerPixel;
    if (w < width && h < height) {
      // One better measure is enough to replace the candidate, so a greater depth wins even
      // against a better size, and the order of the entries can decide the result.
      if (small < 0 || w > sw || h > sh || b > sb) small = i, sw = w, sh = h, sb = b;
    } else if (large < 0 || w < lw || h < lh || b > lb) {
      large = i, lw = w, lh = h, lb = b;
    }
  }
  // An entry that must be shrunk is preferred to one that must be enlarged; -1 comes only from an
  // empty directory.
  return large >= 0 ? large : small;
}

// Without reduce the picked entry is returned at its own size. With it, the picture's mip levels
// are followed downwards as long as the current size is at least twice the wanted one on both
// sides, so no level is taken from a picture already close to the target.
TImage* TIcoFile::PickImage(int32_t width, int32_t height, bool reduce) {
  const int32_t index = PickIndex(width, height);
  if (index < 0) return nullptr;
  auto picture = TRef<TImage>::Adopt(GetImage(index));
  if (!picture || !reduce) return picture.Detach();
  int32_t level = 0, w = picture->Width(), h = picture->Height();
  TBitmap* bitmap = nullptr;
  try {
    // With levels that halve, a 256 picture wanted at 32 goes through 128 and 64 to 32 and stops,
    // as 64 exceeds 32. The doubling is done in 64 bits so that a huge wanted size cannot
    // overflow.
    while (int64_t(2) * width <= w && int64_t(2) * height <= h) {
      TBitmap* next = picture->Store()->GetMipLevel(level + 1, nullptr, nullptr);
      // A level that does not shrink ends the loop, which would otherwise run on for a wanted size
      // of 0, where the loop condition always holds.
      if (next == nullptr || (next->Width() >= w && next->Height() >= h)) break;
      bitmap = next;
      ++level;
      w = next->Width();
      h = next->Height();
    }
  } catch (const EImageDecodeError&) {
    return nullptr;  // a damaged PNG entry: no picture
  } catch (const EPngError&) {
    return nullptr;
  }
  if (bitmap == nullptr) return picture.Detach();
  auto reduced = TRef<TImage>::Adopt(ImageFromBitmap(bitmap, false, mName));
  if (!reduced) return picture.Detach();
  // The level belongs to the first picture's store: the new picture keeps it alive.
  reduced->GetTags()->Add(picture.Detach());
  return reduced.Detach();
}

// --- TPEResourceList ---------------------------------------------------------------------------

void TPEResourceList::Dispose() {
  mItems.clear();
  TRefObject::Dispose();
}

// The match is exact, including case, and ignores the language: of several language versions the
// first in tree order is returned.
TPEResourceItem* TPEResourceList::FindItem(const std::u16string& typeText, const std::u16string& nameText) const {
  for (const auto& item : mItems)
    if (item->TypeText == typeText && item->NameText == nameText) return item.Get();
  return nullptr;
}

// The top bit marks a name, whose offset from the section start is in the other 31 bits: a length
// word, then that many UTF-16 units. A name that is empty or cannot be read falls back to the
// whole value as a number, so 0x80000010 gives "2147483664". This moves the stream, so callers
// must seek again afterwards.
std::u16string TPEResourceList::ReadEntryText(TStream* stream, uint32_t nameOrId) {
  if ((nameOrId & 0x80000000u) == 0) return ResourceNumberText(nameOrId);
  std::u16string text;
  try {
    const int64_t at = mSectionStart + (nameOrId & 0x7FFFFFFFu);
    if (at + 2 <= mStreamSize) {
      stream->SetPosition(at);
      const uint16_t length = stream->ReadWord();
      // The length is checked against the bytes left before the text is sized.
      if (int64_t(length) * 2 <= stream->GetRemaining()) {
        text.resize(length);
        for (char16_t& c : text) c = stream->ReadWord();
      }
    }
  } catch (const EStreamError&) {
    text.clear();
  }
  return text.empty() ? ResourceNumberText(nameOrId) : text;
}

// Walks one directory and, through recursion, those below it. False means that a limit was hit and
// unwinds the whole walk; a directory outside the stream is merely skipped with True. The texts
// array is shared by the levels, each writing its own slot, so at a leaf it holds the path of
// type, name and language.
bool TPEResourceList::ReadDirectory(TStream* stream, int64_t offset, int level, std::u16string texts[3]) {
  const int64_t at = mSectionStart + offset;
  if (at < 0 || at + 16 > mStreamSize) return true;
  stream->SetPosition(at + 12);
  const uint16_t named = stream->ReadWord();
  const uint16_t numbered = stream->ReadWord();
  const int32_t count = int32_t(named) + numbered;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t entryAt = at + 16 + int64_t(i) * 8;
    if (entryAt + 8 > mStreamSize) break;
    // A looping or vast tree stops here rather than running on.
    if (++mVisited > kMaxPEDirectoryEntries || Count() >= kMaxPEResourceItems) return false;
    // The name lookup, the recursion and the leaf below all move the stream, so every entry starts
    // with its own seek, and both words are read before the name is fetched.
    stream->SetPosition(entryAt);
    const uint32_t nameOrId = stream->ReadCardinal();
    const uint32_t target = stream->ReadCardinal();
    texts[level] = ReadEntryText(stream, nameOrId);
    // The top bit of the target means a subdirectory. One below the language level is ignored,
    // which bounds the recursion at three levels, and so is a leaf above that level.
    if (target & 0x80000000u) {
      if (level + 1 < kResourceLevels && !ReadDirectory(stream, target & 0x7FFFFFFFu, level + 1, texts)) return false;
    } else if (level + 1 == kResourceLevels) {
      const int64_t dataAt = mSectionStart + target;
      if (dataAt + 16 <= mStreamSize) {
        stream->SetPosition(dataAt);
        const uint32_t address = stream->ReadCardinal();
        const uint32_t size = stream->ReadCardinal();
        const uint32_t codePage = stream->ReadCardinal();
        auto item = MakeRef<TPEResourceItem>();
        // BuildIconFromGroup goes from a group to its icons through this reference.
        item->List = this;
        item->TypeText = texts[0];
        item->NameText = texts[1];
        item->LanguageText = texts[2];
        // The leaf gives a memory address, turned here into a file position: address 0x5200 in a
        // section loaded at 0x5000 and stored at 0x3000 gives 0x3200. The result may be negative
        // or past the end for damaged data, so it has to be checked before use, as
        // BuildIconFromGroup does.
        item->Position = int64_t(address) - mSection.VirtualAddress + mSection.PointerToRawData;
        item->Size = size;
        item->CodePage = codePage;
        mItems.push_back(std::move(item));
      }
    }
  }
  return true;
}

// Follows the headers from the "MZ" word through the offset at byte 60 to the "PE" signature, the
// file header and the section table, then walks the resource section. A repeated call starts
// afresh. A stream error empties the list, so False never leaves a half-read one.
bool TPEResourceList::Load(TStream* stream) {
  mItems.clear();
  mVisited = 0;
  if (stream == nullptr) return false;
  try {
    mStreamSize = stream->GetSize();
    stream->SetPosition(0);
    if (stream->ReadWord() != kMZSignature) return false;
    stream->SetPosition(60);
    const uint32_t peAt = stream->ReadCardinal();
    if (int64_t(peAt) + 4 > mStreamSize) return false;
    stream->SetPosition(peAt);
    if (stream->ReadWord() != kPESignature || stream->GetRemaining() <= 2) return false;
    stream->SetPosition(stream->GetPosition() + 2);
    uint8_t header[20];
    if (stream->Read(header, 0, 20) != 20) return false;
    auto word = [&](int at) { return uint16_t(header[at] | header[at + 1] << 8); };
    auto cardinal = [&](int at) { uint32_t v; std::memcpy(&v, header + at, 4); return v; };
    mFileHeader = {word(0), word(2), cardinal(4), cardinal(8), cardinal(12), word(16), word(18)};
    if (mFileHeader.SizeOfOptionalHeader != 0) {
      const int64_t optionalAt = stream->GetPosition();
      uint8_t optional[24 + 84];
      if (stream->Read(optional, 0, 24) != 24) return false;
      const int32_t more = uint16_t(optional[0] | optional[1] << 8) == 267 ? 72 : 84;
      if (stream->Read(optional, 24, more) != more) return false;
      // The optional header's values are not kept. The section table starts where the declared
      // size ends, which need not be where the reads stopped, so the stream is placed explicitly.
      stream->SetPosition(optionalAt + mFileHeader.SizeOfOptionalHeader);
    }
    // At most as many section headers as the file holds.
    if (int64_t(mFileHeader.NumberOfSections) * 40 > stream->GetRemaining()) return false;
    bool found = false;
    for (int32_t i = 0; i < mFileHeader.NumberOfSections; ++i) {
      uint8_t s[40];
      if (stream->Read(s, 0, 40) != 40) return false;
      const bool rsrc = std::memcmp(s, ".rsrc\0\0\0", 8) == 0 || std::memcmp(s, ".rsrc$", 6) == 0;
      uint32_t pointer;
      std::memcpy(&pointer, s + 20, 4);
      // A section that starts past the end of the file is passed over. The loop does not stop at a
      // match, so the last usable resource section counts.
      if (!rsrc || pointer >= mStreamSize) continue;
      std::memcpy(mSection.Name, s, 8);
      std::memcpy(&mSection.VirtualSize, s + 8, 4);
      std::memcpy(&mSection.VirtualAddress, s + 12, 4);
      std::memcpy(&mSection.SizeOfRawData, s + 16, 4);
      mSection.PointerToRawData = pointer;
      found = true;
    }
    if (!found) return false;
    mSectionStart = mSection.PointerToRawData;
    std::u16string texts[kResourceLevels];
    // The result is not used: when the walk stops at a limit, the items gathered until then stay
    // and the load still succeeds.
    ReadDirectory(stream, 0, 0, texts);
    return true;
  } catch (const EStreamError&) {
    mItems.clear();
    return false;
  }
}

// --- group icons -------------------------------------------------------------------------------

bool BuildIconFromGroup(TStream* program, TStream* target, TPEResourceItem* group) {
  if (program == nullptr || target == nullptr || group == nullptr || group->TypeText != u"14" ||
      group->List == nullptr)
    return false;
  const int64_t saved = program->GetPosition();
  struct TRestore {
    TStream* Stream;
    int64_t Position;
    ~TRestore() {
      try {
        Stream->SetPosition(Position);
      } catch (...) {
        // A position that was valid before stays valid; nothing to report from a destructor.
      }
    }
  } restore{program, saved};
  // Members are checked against the size of the whole file, since their positions come unchecked
  // from the resource tree.
  const int64_t programSize = program->GetSize();
  if (group->Position < 0 || group->Position > programSize) return false;
  program->SetPosition(group->Position);
  const uint16_t reserved = program->ReadWord();
  const uint16_t type = program->ReadWord();
  const uint16_t count = program->ReadWord();
  if (int64_t(count) * 14 > program->GetRemaining()) throw EStreamReadError("group icon cut short");
  // The first icon of each name, as FindItem would give it, looked up once for all entries.
  std::unordered_map<std::u16string, TPEResourceItem*> icons;
  // Going backwards lets the earlier items overwrite the later ones, which leaves the first of
  // each name in the map.
  for (int32_t i = group->List->Count() - 1; i >= 0; --i) {
    TPEResourceItem* item = group->List->GetItem(i);
    if (item->TypeText == u"3") icons[item->NameText] = item;
  }
  std::vector<TPEResourceItem*> members;
  std::vector<uint8_t> directory;
  // Image data begins after the 6-byte header and 16 bytes per entry. For two members it starts at
  // 38, and if the first takes 1000 bytes the second lies at 1038.
  uint32_t offset = 6 + 16u * count;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t e[14];
    program->ReadBuf(e, 14);
    // A group entry is 14 bytes long and ends in the number of an icon resource, where an icon
    // file has a 4-byte offset. One number without an icon fails the whole group.
    const uint16_t number = uint16_t(e[12] | e[13] << 8);
    auto found = icons.find(ResourceNumberText(number));
    if (found == icons.end()) return false;
    TPEResourceItem* icon = found->second;
    // A member whose data lies outside the file, or that would make the icon file too large.
    if (icon->Position < 0 || icon->Size > kMaxIconImageSize || icon->Position > programSize ||
        int64_t(icon->Size) > programSize - icon->Position || uint64_t(offset) + icon->Size > (64u << 20))
      return false;
    // The first 8 bytes are the same in both formats. The size is taken from the resource found
    // rather than from the group entry, so that it agrees with the bytes copied below.
    directory.insert(directory.end(), e, e + 8);
    for (uint32_t v : {icon->Size, offset})
      for (int shift = 0; shift < 32; shift += 8) directory.push_back(uint8_t(v >> shift));
    offset += icon->Size;
    members.push_back(icon);
  }
  // Nothing is written until every member has passed its checks, so a refused group leaves the
  // target untouched; only a failed copy below can leave it partly filled.
  target->WriteWord(reserved);
  target->WriteWord(type);
  target->WriteWord(count);
  if (!directory.empty()) target->WriteBuf(directory.data(), int32_t(directory.size()));
  for (TPEResourceItem* icon : members) {
    program->SetPosition(icon->Position);
    if (target->CopyFrom(program, icon->Size) != icon->Size) return false;
  }
  return true;
}

bool IsIconFileName(const std::u16string& extension) {
  const std::u16string e = LowerCaseW(extension);
  return e == u".ico" || e == u".cur";
}

// Turns an icon number of imageres.dll into the one used when shell32.dll stands in for it: 15
// becomes 1, and a number not listed becomes 5.
int32_t MapImageresIconId(int32_t number) {
  switch (number) {
    case 2: case 15: return 1;
    case 23: return 116;
    case 28: case 29: return 6;
    case 30: case 37: return 12;
    case 31: return 11;
    case 32: case 36: case 75: return 9;
    case 33: return 10;
    case 34: return 13;
    case 35: return 8;
    case 143: return 172;
    case 174: return 4;
    default: return 5;
  }
}

namespace {

// The whole text as a decimal number.
bool ParseResourceNumber(const std::u16string& text, int32_t& value) {
  const std::string digits = WideToUTF8(text);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end test refuses trailing characters, so "12a" fails although 12 was parsed and stored;
  // callers must not use the value after False.
  return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
}

// Paths of registry values use "\"; ours "/".
std::u16string ExpandedIconPath(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  ExpandPathMacros(path, false);
  return path;
}

// The system's icon library: parsed once per process from a memory copy, its file kept open for
// the icon data. Made and read only under the lock.
struct TSystemLibrary {
  std::mutex Lock;
  bool Tried = false;
  bool Translate = false;
  TRef<TStream> Stream;
  TRef<TPEResourceList> List;
};

TSystemLibrary& SystemLibrary() {
  static TSystemLibrary library;
  return library;
}

void OpenSystemLibrary(TSystemLibrary& lib) {
  // Set before anything can fail, so that a missing or unreadable library is not tried again on
  // every request.
  lib.Tried = true;
  // Sysnative leads a 32-bit process to the native system directory and does not exist for a
  // 64-bit one, which therefore takes the second path.
  std::u16string path = ExpandedIconPath(u"%SystemRoot%\\Sysnative\\imageres.dll");
  if (!FileExistsW(path)) path = ExpandedIconPath(u"%SystemRoot%\\system32\\imageres.dll");
  auto stream = TRef<TStream>::Adopt(OpenReadStream(path));
  if (!stream) {
    stream = TRef<TStream>::Adopt(OpenReadStream(ExpandedIconPath(u"%SystemRoot%\\system32\\shell32.dll")));
    lib.Translate = true;
  }
  if (!stream) return;
  auto copy = MakeRef<TMemoryStream>();
  try {
    copy->LoadFromStream(stream.Get());
  } catch (const EStreamError&) {
    return;
  }
  auto list = MakeRef<TPEResourceList>();
  if (!list->Load(copy.Get())) return;
  // Both are set only after a successful parse, so a list implies a stream. Positions found in the
  // memory copy hold for the file, whose bytes are the same.
  lib.Stream = stream;
  lib.List = list;
}

// The group icon sought: by name when byName, else the index-th group icon.
TPEResourceItem* FindGroup(TPEResourceList* list, bool byName, const std::u16string& name, int32_t index) {
  int32_t seen = 0;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TPEResourceItem* item = list->GetItem(i);
    if (item->TypeText != u"14") continue;
    if (byName ? item->NameText == name : seen == index) return item;
    // Only group icons are counted, so index 0 is the first group in tree order, whatever other
    // resources come before it.
    ++seen;
  }
  return nullptr;
}

TIcoFile* IconFromGroup(TStream* program, TPEResourceList* list, bool byName, const std::u16string& name,
                        int32_t index) {
  TPEResourceItem* group = FindGroup(list, byName, name, index);
  if (group == nullptr) return nullptr;
  auto target = MakeRef<TMemoryStream>();
  if (!BuildIconFromGroup(program, target.Get(), group)) return nullptr;
  target->SetPosition(0);
  // The icon owns its memory stream and no longer needs the program's stream or list, which
  // callers may release at once.
  return New<TIcoFile>(target.Detach(), group->NameText, true);
}

}  // namespace

// Accepts "a.ico", "a.dll" for the group named MAINICON, "a.dll,2" for the third group and
// "a.dll,-15" for the group named "15"; the text after the minus may also be a real name. A bare
// minus or an unreadable number means the first group. The last comma is the one that separates.
// Files that cannot be read give nil.
TIcoFile* LoadIconFile(const std::u16string& location) {
  std::u16string path = location, name;
  bool byName = true;
  int32_t index = 0;
  const size_t comma = location.rfind(u',');
  if (comma == std::u16string::npos) {
    if (IsIconFileName(ExtractFileExtW(ExpandedIconPath(path)))) {
      try {
        TStream* stream = OpenReadStream(ExpandedIconPath(path));
        return stream ? New<TIcoFile>(stream, location, true) : nullptr;
      } catch (const EStreamError&) {
        return nullptr;
      }
    }
    name = u"MAINICON";
  } else {
    path = location.substr(0, comma);
    const std::u16string rest = location.substr(comma + 1);
    if (!rest.empty() && rest[0] == u'-') {
      name = rest.substr(1);
      if (name.empty()) byName = false;
    } else {
      byName = false;
      if (!ParseResourceNumber(rest, index) || index < 0) index = 0;
    }
  }
  path = ExpandedIconPath(path);
  try {
    if (SameFileNameW(path, ExpandedIconPath(u"%SystemRoot%\\system32\\imageres.dll"))) {
      TSystemLibrary& lib = SystemLibrary();
      // Held until the icon is built, since reading the group moves the position of the shared
      // stream.
      std::lock_guard<std::mutex> guard(lib.Lock);
      if (!lib.Tried) OpenSystemLibrary(lib);
      if (!lib.List) return nullptr;
      // The older library numbers its icons otherwise.
      int32_t number = 0;
      if (lib.Translate && byName && ParseResourceNumber(name, number)) name = ResourceNumberText(MapImageresIconId(number));
      return IconFromGroup(lib.Stream.Get(), lib.List.Get(), byName, name, index);
    }
    auto stream = TRef<TStream>::Adopt(OpenReadStream(path));
    if (!stream) return nullptr;
    auto list = MakeRef<TPEResourceList>();
    if (!list->Load(stream.Get())) return nullptr;
    return IconFromGroup(stream.Get(), list.Get(), byName, name, index);
  } catch (const EStreamError&) {
    return nullptr;
  }
}

TImage* LoadIconPicture(const std::u16string& location, int32_t width, int32_t height, bool reduce) {
  auto icon = TRef<TIcoFile>::Adopt(LoadIconFile(location));
  return icon ? icon->PickImage(width, height, reduce) : nullptr;
}

// The next request for the system library opens and parses it again. Translate has to be cleared
// too, because OpenSystemLibrary only ever sets it: left on, it would renumber icons of an
// imageres.dll found later.
void ReleaseSystemIconLibrary() {
  TSystemLibrary& lib = SystemLibrary();
  std::lock_guard<std::mutex> guard(lib.Lock);
  lib.List.Reset();
  lib.Stream.Reset();
  lib.Tried = false;
  lib.Translate = false;
}

}  // namespace slm
