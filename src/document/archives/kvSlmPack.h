// The packed-show container and its writer. Items lie back to back (stored, raw-deflated or
// scrambled with the container key), followed by the deflated index document, the index position,
// the end tag ".dne" and the container length. The key is obscurity, not protection.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"
#include "foundation/streams/kvStream.h"

namespace slm {

class TIniFile;
class TIniSection;
class TSafeFileStream;

constexpr const char* kSlmPackDefaultKey = "D4F7E3A0B62C9D8E1F5A7C3B0E9D2F6A";
// The container key setting shared by writer and reader (default kSlmPackDefaultKey); an empty
// key is refused.
const std::string& SlmPackKey();
void SetSlmPackKey(const std::string& key);

// "[" -> "<", "]" -> ">", characters below 32 -> "#" and two upper-case hexadecimal digits.
std::u16string EscapePackItemName(const std::u16string& name);

class TSlmPack;
using TSlmPackProgress = std::function<void(TSlmPack* sender, int64_t done, int64_t total, bool& cancel)>;

class TSlmPack : public TRefObject {
 public:
  // Writes beside the target and renames over it in Finish; EFileOpenError when it cannot.
  TSlmPack(const std::u16string& fileName, const std::u16string& version, const std::string& key = SlmPackKey());
  void Dispose() override;

  // Adds the whole file; its open error propagates. nil and a failed pack when it is cut short.
  TIniSection* AddFile(const std::u16string& fileName, const std::u16string& itemName, int method);
  // Method 0 stored, 1 raw deflate, 2 scrambled. The item's index section, or nil when fewer bytes
  // than the stream holds could be copied (cancel included): nothing is recorded and the pack has
  // failed. The stream's position is restored.
  TIniSection* AddStream(TStream* stream, const std::u16string& itemName, int method);
  int64_t CopyData(TStream* target, TStream* source, int64_t count);
  // Writes the index and trailer and puts the file in place; a failed pack leaves no file. Runs once,
  // at the latest when the object is freed.
  void Finish();
  // Gives the pack up: Finish then leaves no file and the target as it was.
  void Abandon() { mFailed = true; }

  bool Failed() const { return mFailed; }
  bool AllowModify = false;
  int64_t BytesDone = 0;
  TSlmPackProgress OnProgress;

 protected:
  ~TSlmPack() override = default;

 private:
  TIniSection* AppendItem(TStream* stream, const std::u16string& itemName, int method, bool record);

  TRef<TSafeFileStream> mFile;
  TRef<TIniFile> mIndex;
  std::u16string mVersion;
  std::u16string mFileName;
  std::string mKey;
  bool mFailed = false;
};

}  // namespace slm
