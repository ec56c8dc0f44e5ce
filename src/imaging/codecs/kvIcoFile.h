// Icon files and the icons of program files: TIcoFile reads .ico and .cur files and picks the entry
// that suits a size; TPEResourceList lists the resources of a PE32 or PE32+ program file;
// BuildIconFromGroup rebuilds an .ico file from one of its group icons; LoadIconFile serves an icon
// location ("file", "file,index" or "file,-name"). Program files are only read, never changed.
//
// Icon and program files come from browsed folders and are untrusted: counts, offsets and sizes
// are checked against the file and capped, and the resource tree is read three levels deep only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TStream;
class TImage;

struct TIcoEntry {
  uint8_t Width = 0;  // 0 stands for a large image
  uint8_t Height = 0;
  uint8_t ColorCount = 0;
  uint8_t Reserved = 0;
  uint16_t Planes = 0;        // a cursor's hot spot x
  uint16_t BitsPerPixel = 0;  // a cursor's hot spot y
  uint32_t Size = 0;
  uint32_t Offset = 0;  // from the start of the file
};

// Entry images larger than this are refused (a 256-pixel 32-bit DIB with its mask is 270 KB).
constexpr uint32_t kMaxIconImageSize = 16u << 20;
// Entries are at most 256 pixels wide by their format; a picture whose header claims sides above
// this is refused before it is decoded (a small PNG can claim gigabytes of pixels).
constexpr int32_t kMaxIconSide = 1024;

class TIcoFile : public TRefObject {
 public:
  // The stream's position is the start of the file. Reads reserved, type and count; a file whose
  // reserved word is not 0, type not 1 or 2, or count 0 has no entries. EStreamReadError when the
  // stream ends inside the directory. Asserts the stream; takes over the caller's reference when
  // owns is set (also when it raises).
  TIcoFile(TStream* stream, const std::u16string& name, bool ownsStream);
  void Dispose() override;

  int32_t Count() const { return static_cast<int32_t>(mEntries.size()); }
  const TIcoEntry& Entry(int32_t index) const { return mEntries[static_cast<size_t>(index)]; }
  const std::u16string& Name() const { return mName; }

  // The entry's picture (a PNG entry or an icon DIB), or nil. The caller's reference.
  TImage* GetImage(int32_t index);
  // The entry that suits width x height, loaded; with reduce, mip levels down towards the size.
  // nil when there are no entries or nothing loads. The caller's reference.
  TImage* PickImage(int32_t width, int32_t height, bool reduce);
  // The index PickImage loads, or -1.
  int32_t PickIndex(int32_t width, int32_t height) const;

 protected:
  ~TIcoFile() override = default;

 private:
  TStream* mStream;
  bool mOwnsStream;
  int64_t mStart = 0;
  std::u16string mName;
  std::vector<TIcoEntry> mEntries;
};

class TPEResourceList;

class TPEResourceItem : public TRefObject {
 public:
  TPEResourceList* List = nullptr;  // not owned
  std::u16string TypeText;          // "14" group icon, "3" icon, or a name
  std::u16string NameText;
  std::u16string LanguageText;
  int64_t Position = 0;  // of the data in the file
  uint32_t Size = 0;
  uint32_t CodePage = 0;

 protected:
  ~TPEResourceItem() override = default;
};

struct TPEFileHeader {
  uint16_t Machine = 0;
  uint16_t NumberOfSections = 0;
  uint32_t TimeDateStamp = 0;
  uint32_t PointerToSymbolTable = 0;
  uint32_t NumberOfSymbols = 0;
  uint16_t SizeOfOptionalHeader = 0;
  uint16_t Characteristics = 0;
};

struct TPESectionHeader {
  uint8_t Name[8] = {};
  uint32_t VirtualSize = 0;
  uint32_t VirtualAddress = 0;
  uint32_t SizeOfRawData = 0;
  uint32_t PointerToRawData = 0;
};

// Caps on what one program file may make us read.
constexpr int32_t kMaxPEResourceItems = 16384;
constexpr int32_t kMaxPEDirectoryEntries = 65536;  // visited in the whole tree

class TPEResourceList : public TRefObject {
 public:
  TPEResourceList() = default;
  void Dispose() override;

  // True when the stream is a program file with a resource section whose resources were listed.
  // Never raises; the list is cleared first.
  bool Load(TStream* stream);
  int32_t Count() const { return static_cast<int32_t>(mItems.size()); }
  TPEResourceItem* GetItem(int32_t index) const { return mItems[static_cast<size_t>(index)].Get(); }
  // The first item with exactly these type and name texts, or nil.
  TPEResourceItem* FindItem(const std::u16string& typeText, const std::u16string& nameText) const;

  const TPEFileHeader& FileHeader() const { return mFileHeader; }
  const TPESectionHeader& ResourceSection() const { return mSection; }

 protected:
  ~TPEResourceList() override = default;

 private:
  bool ReadDirectory(TStream* stream, int64_t offset, int level, std::u16string texts[3]);
  std::u16string ReadEntryText(TStream* stream, uint32_t nameOrId);

  std::vector<TRef<TPEResourceItem>> mItems;
  TPEFileHeader mFileHeader;
  TPESectionHeader mSection;
  int64_t mSectionStart = 0;  // pointer to raw data
  int64_t mStreamSize = 0;
  int32_t mVisited = 0;
};

// Writes the .ico file of a group icon ("14") to the target. False unless both streams are given,
// the item is a group icon and every member icon ("3") is listed with its data inside the program
// file. The program stream's position is restored; EStreamReadError on a truncated group.
bool BuildIconFromGroup(TStream* program, TStream* target, TPEResourceItem* group);

// ".ico" or ".cur", without regard to case.
bool IsIconFileName(const std::u16string& extension);

// The icon file an icon location names: an icon file itself, or a group icon of a program file
// ("MAINICON" without index; ",n" the n-th group icon; ",-name" the group named so). nil when there
// is none. The caller's reference; the icon file owns its stream.
TIcoFile* LoadIconFile(const std::u16string& location);
// PickImage of LoadIconFile's icon file; nil when there is none. The caller's reference.
TImage* LoadIconPicture(const std::u16string& location, int32_t width, int32_t height, bool reduce);

// The number of the older shell library's icon that matches a number of the newer library.
int32_t MapImageresIconId(int32_t number);

// Frees the system icon library kept open by LoadIconFile; the next use opens it again.
void ReleaseSystemIconLibrary();

}  // namespace slm
