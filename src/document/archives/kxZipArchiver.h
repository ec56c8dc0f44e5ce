// The zip form of the archive model: reads a zip's directory from a stream, extracts selected
// entries through the call-back, and applies deletions and new entries in place (the cut is
// journalled, so a failed update leaves the stream byte for byte as it was).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/archives/kvArchive.h"
#include "document/archives/kvPackMethod.h"
#include "document/archives/kvUnpackMethod.h"
#include "document/archives/kvZipTypes.h"

namespace slm {

// Limits on what an archive from outside may make us extract.
struct TZipExtractLimits {
  int64_t MaxTotalSize = int64_t(64) << 30;  // plain bytes over one extraction
  int64_t MaxRatio = 2000;                   // plain bytes per compressed byte, above 1 MiB
};

class TZipArchive : public TArchive {
 public:
  TZipArchive();
  void Dispose() override;
  TStream* GetStream() override { return mStream; }
  void SetStream(TStream* stream) override { mStream = stream; }
  std::u16string GetFileName() override { return mFileName; }
  // Archives are streams only: stores the name, then the assertion "Zip Files are not supported,
  // use Streams".
  void SetFileName(const std::u16string& name) override;
  TArchItem* ReplaceItem(const std::u16string& path, int64_t value) override;
  // An empty stream has no entries. EArchiveAbort when the call-back stops it.
  void Open() override;
  // Entries whose names would leave a target folder (absolute, drive letter, "..") and links are
  // refused through the call-back's Error; so are entries beyond the limits.
  void ExtractSelected() override;
  // Level 0 or less stores, 1 to 5 deflate. Failures roll the stream back and are reported through
  // the call-back's Error; LastUpdateSucceeded tells the result.
  void ApplyChanges(int level) override;
  void Clear() override;

  // The entry of the item is written as made on Unix with these permission bits (a regular file,
  // or a folder for a folder item). Nothing for an item without entry.
  void SetUnixMode(TArchItem* item, uint32_t mode);
  bool LastUpdateSucceeded() const { return mLastUpdateOk; }
  TZipStructure* Structure() const { return mStructure.Get(); }
  TZipExtractLimits Limits;
  // Where the roll-back file of an update goes; empty for a new temporary folder.
  std::u16string RollBackFolder;

 protected:
  ~TZipArchive() override = default;

 private:
  TArchItem* AddEntryItem(const std::u16string& path, bool isFolder);
  TZipItem* EntryOf(TArchItem* item) const;
  int64_t LocalBlockSize(const TZipItem& entry);
  void WriteNewEntries(TZipStructure* target, int level);

  TRef<TZipStructure> mStructure;
  TStream* mStream = nullptr;
  std::u16string mFileName;
  int64_t mBytesDone = 0;
  bool mLastUpdateOk = true;
};

// True when an entry path ("\" or "/" separators) stays inside the folder it is extracted to.
bool IsSafeArchivePath(const std::u16string& path);

}  // namespace slm
