// Archive stream tools: cutting byte ranges out of a stream in place with a journal that can undo
// the cut, a stream that passes everything to an inner stream, and the CRC-32 of the zip format
// computed over every byte that passes through.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"

namespace slm {

class EStreamUtilAbort : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

struct TStreamBlock {
  int64_t Start = 0;
  int64_t Size = 0;
};

// Setting stop makes the running cut raise EStreamUtilAbort.
using TStreamUtilProgress = std::function<void(bool& stop, int64_t total, int64_t done)>;

// One journal record: kind 0 a removed run saved at RollBackPos of the roll-back stream, kind 1 a
// run of kept bytes moved from From to To.
class TRollBackBlock : public TRefObject {
 public:
  uint8_t Kind = 0;
  int32_t Size = 0;
  int64_t From = 0;  // kind 0: the run's position in the working stream
  int64_t To = 0;    // kind 0: where its bytes were saved in the roll-back stream

 protected:
  ~TRollBackBlock() override = default;
};

class TStreamUtil : public TRefObject {
 public:
  static constexpr int32_t kBufferSize = 1048576;
  // Neither stream is owned; either may be set later.
  TStreamUtil(TStream* working, TStream* rollBack);
  void SetWorking(TStream* stream) { mWorking = stream; }
  void SetRollBack(TStream* stream) { mRollBack = stream; }

  // Cuts the blocks out: every kept byte moves down by the removed bytes before it and the stream
  // shrinks by the bytes removed. The removed bytes go to the end of the roll-back stream. Touching
  // and overlapping blocks are merged; blocks past the end are an assertion.
  void RemoveBlocks(std::vector<TStreamBlock> blocks);
  // Undoes the last cut, also one stopped part-way; the caller first gives the working stream its
  // old size back. TCommonException "Rollback stream is not created" without a roll-back stream.
  void Rollback();

  TStreamUtilProgress OnCutProgress;
  TStreamUtilProgress OnRollbackProgress;

 protected:
  ~TStreamUtil() override = default;

 private:
  void Journal(uint8_t kind, int32_t size, int64_t from, int64_t to);
  void Report(const TStreamUtilProgress& handler, bool canStop);

  TStream* mWorking;
  TStream* mRollBack;
  std::vector<TRef<TRollBackBlock>> mJournal;
  std::vector<uint8_t> mBuffer;
  int64_t mFirstPosition = 0;
  int64_t mTotal = 0;
  int64_t mDone = 0;
};

// Passes position, size, Read and Write to the inner stream (not owned; it may be exchanged).
class TFilterStream : public TStream {
 public:
  explicit TFilterStream(TStream* inner) : mInner(inner) {}
  int64_t GetPosition() override { return mInner->GetPosition(); }
  void SetPosition(int64_t position) override { mInner->SetPosition(position); }
  int64_t GetSize() override { return mInner->GetSize(); }
  void SetSize(int64_t size) override { mInner->SetSize(size); }
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  virtual void Reset() = 0;
  TStream* Inner() const { return mInner; }
  void SetInner(TStream* inner) { mInner = inner; }

 protected:
  ~TFilterStream() override = default;
  TStream* mInner;
};

// The reflected CRC-32 (polynomial EDB88320) of every byte actually read or written.
class TCrc32Stream : public TFilterStream {
 public:
  explicit TCrc32Stream(TStream* inner);
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  void Reset() override { mCrc = 0xFFFFFFFFu; }
  // The finished CRC (the register inverted).
  uint32_t GetCrc() const { return ~mCrc; }
  void SetCrc(uint32_t value) { mCrc = value; }
  // Runs bytes through the register.
  void Update(const uint8_t* data, size_t count);
  static const uint32_t* Table();

 protected:
  ~TCrc32Stream() override = default;
  uint32_t mCrc = 0xFFFFFFFFu;
};

}  // namespace slm
