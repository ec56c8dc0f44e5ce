/*
 * Cuts byte ranges out of a stream in place and can undo the cut, and passes stream traffic
 * through while summing its CRC. RemoveBlocks and Rollback share the journal: a cut starts it
 * anew, and the undo replays it backwards and empties it, so only the latest cut can be undone.
 * Undo needs the roll-back stream set before the cut. The filter streams keep no position of their
 * own; the CRC stream adds a running register that Read, Write and direct Update calls all feed.
 */
#include "document/archives/kxStreamUtils.h"

#include <algorithm>
#include <array>

namespace slm {

TStreamUtil::TStreamUtil(TStream* working, TStream* rollBack) : mWorking(working), mRollBack(rollBack) {}

void TStreamUtil::Journal(uint8_t kind, int32_t size, int64_t from, int64_t to) {
  auto record = MakeRef<TRollBackBlock>();
  record->Kind = kind;
  record->Size = size;
  record->From = from;
  record->To = to;
  mJournal.push_back(record);
}

// A stop request counts only when canStop is set. Rollback passes false, so an undo once begun
// cannot be left half done by its progress handler.
void TStreamUtil::Report(const TStreamUtilProgress& handler, bool canStop) {
  if (!handler) return;
  bool stop = false;
  handler(stop, mTotal, mDone);
  if (stop && canStop) throw EStreamUtilAbort("Operation aborted");
}

// Saves every removed run first, then moves the kept runs down front to back: each move lands in
// bytes already saved or already moved, so at every step the journal can put everything back.
void TStreamUtil::RemoveBlocks(std::vector<TStreamBlock> blocks) {
  // Cleared even when nothing is left to cut, so a Rollback afterwards finds no records from an
  // earlier cut.
  mJournal.clear();
  std::erase_if(blocks, [](const TStreamBlock& b) { return b.Size <= 0; });
  if (blocks.empty()) return;
  std::sort(blocks.begin(), blocks.end(), [](const TStreamBlock& a, const TStreamBlock& b) { return a.Start < b.Start; });
  std::vector<TStreamBlock> merged;
  for (const TStreamBlock& b : blocks) {
    // The larger end wins: {10,5} and {12,8} become {10,10}, while {12,3} inside {10,10} changes
    // nothing.
    if (!merged.empty() && b.Start <= merged.back().Start + merged.back().Size)
      merged.back().Size = std::max(merged.back().Size, b.Start + b.Size - merged.back().Start);
    else
      merged.push_back(b);
  }
  const int64_t size = mWorking->GetSize();
  SLM_ASSERT(merged.front().Start >= 0 && merged.back().Start + merged.back().Size <= size,
             "size of blocks is large than stream");
  mFirstPosition = merged.front().Start;
  int64_t removed = 0;
  for (const TStreamBlock& b : merged) removed += b.Size;
  // Comes to every byte from the first block to the end: blocks {10,5} and {20,5} in 30 bytes give
  // 20, which mDone reaches as kept runs and blocks are added.
  mTotal = removed + (size - mFirstPosition - removed);
  mDone = 0;
  mBuffer.assign(kBufferSize, 0);
  // Frees the 1 MiB buffer on every way out, including the abort exception raised from Report.
  struct TRelease {
    std::vector<uint8_t>& buffer;
    ~TRelease() { buffer = {}; }
  } release{mBuffer};
  Report(OnCutProgress, true);

  auto copy = [&](TStream* from, int64_t fromPos, TStream* to, int64_t toPos, int32_t n) {
    from->SetPosition(fromPos);
    from->ReadBuf(mBuffer.data(), n);
    to->SetPosition(toPos);
    to->WriteBuf(mBuffer.data(), n);
  };
  // Without a roll-back stream the cut still runs, but its removed bytes are lost and Rollback
  // refuses.
  if (mRollBack) {
    for (const TStreamBlock& b : merged) {
      for (int64_t at = b.Start; at < b.Start + b.Size;) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(kBufferSize, b.Start + b.Size - at));
        int64_t saved = mRollBack->GetSize();
        copy(mWorking, at, mRollBack, saved, n);
        Journal(0, n, at, saved);
        at += n;
      }
    }
  }
  // Grows block by block. With {10,5} and {20,5} in 30 bytes, 15..19 move down by 5 to 10, then
  // 25..29 by 10 to 15, leaving 20 bytes.
  int64_t shift = 0;
  for (size_t i = 0; i < merged.size(); ++i) {
    shift += merged[i].Size;
    int64_t keepStart = merged[i].Start + merged[i].Size;
    int64_t keepEnd = i + 1 < merged.size() ? merged[i + 1].Start : size;
    for (int64_t at = keepStart; at < keepEnd;) {
      int32_t n = static_cast<int32_t>(std::min<int64_t>(kBufferSize, keepEnd - at));
      copy(mWorking, at, mWorking, at - shift, n);
      // Recorded before Report may throw, so a stop never leaves a finished move out of the
      // journal.
      Journal(1, n, at, at - shift);
      at += n;
      mDone += n;
      Report(OnCutProgress, true);
    }
    mDone += merged[i].Size;
  }
  mWorking->SetSize(size - removed);
  Report(OnCutProgress, true);
}

void TStreamUtil::Rollback() {
  if (!mRollBack) throw TCommonException("Rollback stream is not created");
  mBuffer.assign(kBufferSize, 0);
  struct TRelease {
    std::vector<uint8_t>& buffer;
    ~TRelease() { buffer = {}; }
  } release{mBuffer};
  mWorking->SetPosition(mFirstPosition);
  mTotal = mRollBack->GetSize();
  mDone = 0;
  Report(OnRollbackProgress, false);
  // Moves back last to first: a run's old place never holds bytes an earlier move still needs.
  for (auto it = mJournal.rbegin(); it != mJournal.rend(); ++it) {
    const TRollBackBlock& r = **it;
    // Kept runs go home before the removed bytes do, because their present places overlap the gaps
    // that the saved bytes will fill.
    if (r.Kind != 1) continue;
    mWorking->SetPosition(r.To);
    mWorking->ReadBuf(mBuffer.data(), r.Size);
    mWorking->SetPosition(r.From);
    mWorking->WriteBuf(mBuffer.data(), r.Size);
    Report(OnRollbackProgress, false);
  }
  for (auto it = mJournal.rbegin(); it != mJournal.rend(); ++it) {
    const TRollBackBlock& r = **it;
    if (r.Kind != 0) continue;
    mRollBack->SetPosition(r.To);
    mRollBack->ReadBuf(mBuffer.data(), r.Size);
    mWorking->SetPosition(r.From);
    mWorking->WriteBuf(mBuffer.data(), r.Size);
    // Records are read from the end, so each restored run can be cut off the roll-back stream at
    // once.
    mRollBack->SetSize(r.To);
    mDone += r.Size;
    Report(OnRollbackProgress, false);
  }
  mJournal.clear();
}

int32_t TFilterStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return mInner->Read(buffer, offset, count);
}

int32_t TFilterStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  return mInner->Write(buffer, offset, count);
}

const uint32_t* TCrc32Stream::Table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // One bit per round, lowest first: entry 128 shifts down to 1 in seven rounds and becomes
      // EDB88320 in the eighth.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table.data();
}

TCrc32Stream::TCrc32Stream(TStream* inner) : TFilterStream(inner) { Table(); }

// Continues from the current register, so data fed in pieces gives the same CRC as data fed at
// once.
void TCrc32Stream::Update(const uint8_t* data, size_t count) {
  const uint32_t* table = Table();
  uint32_t crc = mCrc;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  mCrc = crc;
}

int32_t TCrc32Stream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  int32_t got = mInner->Read(buffer, offset, count);
  if (got > 0) Update(buffer.data() + offset, static_cast<size_t>(got));
  return got;
}

int32_t TCrc32Stream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  // The count is settled first, so the register and the inner stream are given the same n bytes.
  int32_t n = TransferableBytes(buffer.size(), offset, count);
  if (n <= 0) return 0;
  Update(buffer.data() + offset, static_cast<size_t>(n));
  return mInner->Write(buffer, offset, n);
}

}  // namespace slm
